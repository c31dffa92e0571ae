/*
 * Lets settings sync read and write the speech filter rules held in row 1 of reader_prefs. read
 * returns the rules with their two stamps, applyRemote replaces all three, and stampSynced sets
 * only the synced stamp. The writes fill in just those fields of the companion, so the other
 * settings in the row are not part of the update.
 */
#include "features/reader/data/tts_filter_rules_setting.h"

#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/tables/generated/reader_prefs_table.h"
#include "core/platform/clock.h"
#include "core/state/app_scope.h"
#include "features/reader/domain/reader_prefs.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// Reuses the encoder of the stored column, so the synced rules and the stored ones have the same
// form.
QJsonArray rulesToArray(const TtsFilterRuleList &rules)
{
    return QJsonDocument::fromJson(ReaderPrefs::encodeTtsFilterRules(rules).toUtf8()).array();
}

} // namespace

QCoro::Task<SettingSyncSnapshot> TtsFilterRulesSetting::read() const
{
    auto select = m_db.run([table = m_db.readerPrefs()](SqlConnection &conn) -> SettingSyncSnapshot {
        const QList<ReaderPrefsLocal> rows =
            conn.selectRows(table, QStringLiteral("SELECT * FROM reader_prefs WHERE id = 1"));
        // Without a row there are no rules and no stamps, which is not treated as an error.
        if (rows.isEmpty())
            return {QJsonArray(), std::nullopt, std::nullopt};
        const ReaderPrefsLocal &row = rows.first();
        return {rulesToArray(ReaderPrefs::decodeTtsFilterRules(row.ttsFilterRulesJson)), row.ttsFilterRulesUpdatedAt,
                row.ttsFilterRulesSyncedAt};
    });
    SettingSyncSnapshot snapshot = co_await select;
    co_return snapshot;
}

QCoro::Task<> TtsFilterRulesSetting::applyRemote(QDateTime clientTime, QDateTime serverTime, QJsonValue value) const
{
    if (!value.isArray())
        co_return;
    TtsFilterRuleList rules;
    for (const QJsonValue &element : value.toArray()) {
        if (const auto rule = ttsFilterRuleFromJson(element))
            rules << *rule;
    }
    ReaderPrefsCompanion change;
    // The column gets the re-encoded rules, not the received JSON, so it holds only what
    // ttsFilterRuleFromJson could read.
    change.ttsFilterRulesJson = ReaderPrefs::encodeTtsFilterRules(rules);
    change.ttsFilterRulesUpdatedAt = clientTime;
    change.ttsFilterRulesSyncedAt = serverTime;
    const ReaderPrefsTable &table = m_db.readerPrefs();
    // This is an update, not an insert: if row 1 does not exist, nothing is stored.
    const SqlStatement statement = table.update(change, SqlFilter::equals(table.id(), SqlValue(qint64(1))));
    auto write = m_db.run([statement](SqlConnection &conn) { return conn.execute(statement); });
    co_await write;
}

QCoro::Task<> TtsFilterRulesSetting::stampSynced(QDateTime clientTime) const
{
    const QDateTime now = AppScope::instance().clock().nowUtc().toLocalTime();
    // The check and the update share one transaction so that an edit of the rules cannot land
    // between them.
    auto write = m_db.runInTransaction([table = m_db.readerPrefs(), clientTime, now](SqlConnection &conn) {
        const QList<ReaderPrefsLocal> rows =
            conn.selectRows(table, QStringLiteral("SELECT * FROM reader_prefs WHERE id = 1"));
        // If rules stamped 10:00 were sent and the user edited them at 10:05, the stamps differ
        // and the row stays unsynced. A row without a change stamp does not match either.
        if (rows.isEmpty() || rows.first().ttsFilterRulesUpdatedAt != std::optional<QDateTime>(clientTime))
            return 0;
        ReaderPrefsCompanion change;
        change.ttsFilterRulesSyncedAt = now;
        return conn.execute(table.update(change, SqlFilter::equals(table.id(), SqlValue(qint64(1)))));
    });
    co_await write;
}
