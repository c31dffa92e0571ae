/*
 * Turns the rule sets of all novels into one snapshot for upload and merges a pulled map back into
 * the table. TermRuleSetsSetting does the database side: read builds the snapshot, applyRemote
 * merges set by set, and stampSynced records what has been uploaded. Two columns carry the state
 * between them: updated_at decides which side wins a merge, and synced_at tells whether a set
 * still has to go up. TermRulesSync hands the setting to SettingSyncService and starts that work
 * on account changes and after rule edits.
 */
#include "features/glossary/data/term_rules_sync.h"

#include "core/database/app_database_jobs.h"
#include "core/database/database_service.h"
#include "core/database/tables/generated/term_rule_sets_table.h"
#include "core/logging/log.h"
#include "core/platform/clock.h"
#include "core/state/app_scope.h"
#include "core/state/owner_guard.h"
#include "features/auth/domain/account_state.h"
#include "features/glossary/domain/term_rule.h"

#include <QJsonArray>
#include <QJsonObject>
#include <algorithm>

namespace {

const QString kTag = QStringLiteral("TermRulesSync");

// Drops the fraction, so a remote 12:00:05.900 equals a stored 12:00:05. Without this a set that
// came back from the server could look newer than its own stored copy and be applied again.
qint64 secondsOf(const QDateTime &time)
{
    return time.toSecsSinceEpoch();
}

QString isoUtc(const QDateTime &time)
{
    return time.toUTC().toString(Qt::ISODateWithMs);
}

// Tries the form with milliseconds first, then the plain ISO one. A missing, empty or unreadable
// time gives nullopt, and the merge then skips that entry.
std::optional<QDateTime> parseTime(const QJsonValue &value)
{
    if (!value.isString() || value.toString().isEmpty())
        return std::nullopt;
    QDateTime time = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
    if (!time.isValid())
        time = QDateTime::fromString(value.toString(), Qt::ISODate);
    if (!time.isValid())
        return std::nullopt;
    return time;
}

struct MergeCounts {
    int applied = 0;
    int acknowledged = 0;
    int kept = 0;
};

} // namespace

QCoro::Task<SettingSyncSnapshot> TermRuleSetsSetting::read() const
{
    // Carries the overflow count out of the database job together with the snapshot, so that it
    // can be logged after the await.
    struct Read {
        SettingSyncSnapshot snapshot;
        int leftOver = 0;
    };
    auto select = m_db.run([](SqlConnection &conn) -> Read {
        const TermRuleSetsTable table;
        QList<TermRuleSetLocal> rows = conn.selectRows(table, QStringLiteral("SELECT * FROM term_rule_sets"));
        Read out;
        // With no rows the value is an empty object and neither time is set. The early return also
        // protects the rows.first() call further down.
        if (rows.isEmpty()) {
            out.snapshot.value = QJsonObject();
            return out;
        }
        // Newest first: both the cut at the cap and the use of the first row's time as the
        // snapshot time depend on this order.
        std::stable_sort(rows.begin(), rows.end(),
                         [](const TermRuleSetLocal &a, const TermRuleSetLocal &b) { return a.updatedAt > b.updatedAt; });
        // With 230 rows, 30 are left over; with 150 the difference is negative and is raised to 0.
        out.leftOver = std::max(0, int(rows.size()) - kUploadCap);
        rows = rows.mid(0, kUploadCap);
        QJsonObject value;
        bool pending = false;
        std::optional<QDateTime> latestSynced;
        for (const TermRuleSetLocal &row : std::as_const(rows)) {
            QJsonArray rules;
            for (const TermRule &rule : TermRule::decodeList(row.rulesJson))
                rules.append(rule.toJson());
            value.insert(row.novelKey, QJsonObject{{QStringLiteral("rules"), rules},
                                                   {QStringLiteral("updated_at"), isoUtc(row.updatedAt)}});
            // A set is pending when it was never stamped or has changed since its stamp. One
            // pending set leaves the snapshot's syncedAt unset; otherwise it is the latest stamp,
            // so stamps of 10:00 and 10:05 give 10:05. Only the sets within the cap are looked at.
            if (!row.syncedAt || *row.syncedAt < row.updatedAt)
                pending = true;
            else if (!latestSynced || *row.syncedAt > *latestSynced)
                latestSynced = row.syncedAt;
        }
        out.snapshot.value = value;
        out.snapshot.clientUpdatedAt = rows.first().updatedAt;
        if (!pending)
            out.snapshot.syncedAt = latestSynced;
        return out;
    });
    const Read read = co_await select;
    if (read.leftOver > 0)
        logLine(kTag, QStringLiteral("%1 novel(s) over the %2 cap stay device-local this push").arg(read.leftOver).arg(kUploadCap));
    co_return read.snapshot;
}

// The first time is unnamed because it is not used: each entry's own updated_at decides whether
// that set is taken.
QCoro::Task<> TermRuleSetsSetting::applyRemote(QDateTime, QDateTime serverTime, QJsonValue value) const
{
    if (!value.isObject()) {
        logLine(kTag, QStringLiteral("server value is not a map — skipping merge"));
        co_return;
    }
    auto merge = m_db.runInTransaction([object = value.toObject(), serverTime](SqlConnection &conn) {
        const TermRuleSetsTable table;
        // Local times are read once, inside the same transaction as the writes, so no edit can
        // slip in between the comparison and the upsert. Object keys are unique, so the map need
        // not be updated as entries are applied.
        QHash<QString, QDateTime> local;
        for (const TermRuleSetLocal &row : conn.selectRows(table, QStringLiteral("SELECT * FROM term_rule_sets")))
            local.insert(row.novelKey, row.updatedAt);
        MergeCounts counts;
        for (auto it = object.begin(); it != object.end(); ++it) {
            const QString key = it.key();
            // A malformed entry is passed over without being counted, and the rest of the map is
            // still merged.
            if (key.isEmpty() || !it.value().isObject())
                continue;
            const QJsonObject entry = it.value().toObject();
            const std::optional<QDateTime> remoteTime = parseTime(entry.value(QStringLiteral("updated_at")));
            const QJsonValue rules = entry.value(QStringLiteral("rules"));
            if (!remoteTime || !rules.isArray())
                continue;
            const auto stored = local.constFind(key);
            if (stored == local.constEnd() || secondsOf(*stored) < secondsOf(*remoteTime)) {
                // The row takes the remote change time, not the current time. Using the current
                // time would make a merely pulled set look like a newer local edit in the next
                // comparison.
                TermRuleSetsCompanion row = TermRuleSetsCompanion::insert(key, *remoteTime);
                row.rulesJson = Value<QString>(TermRule::encodeList(TermRule::fromJsonArray(rules)));
                row.syncedAt = Value<QDateTime>(serverTime);
                conn.execute(table.upsert(row, {QStringLiteral("novel_key")}));
                ++counts.applied;
            } else if (secondsOf(*stored) == secondsOf(*remoteTime)) {
                // Both sides hold the same change, so only synced_at is written; rules and
                // updated_at stay as they are.
                TermRuleSetsCompanion change;
                change.syncedAt = Value<QDateTime>(serverTime);
                conn.execute(table.update(change, SqlFilter::equals(table.novelKey(), sqlText(key))));
                ++counts.acknowledged;
            } else {
                // The local set is newer. It is left alone, stamp included, so an edit that was
                // pending still counts as pending in read.
                ++counts.kept;
            }
        }
        return counts;
    });
    const MergeCounts counts = co_await merge;
    logLine(kTag, QStringLiteral("merged server map: %1 applied, %2 acked, %3 local-newer kept")
                      .arg(counts.applied)
                      .arg(counts.acknowledged)
                      .arg(counts.kept));
}

QCoro::Task<> TermRuleSetsSetting::stampSynced(QDateTime clientTime) const
{
    const QDateTime now = AppScope::instance().clock().now();
    auto write = m_db.run([clientTime, now](SqlConnection &conn) {
        // The bound on updated_at leaves out edits made during the upload: with a snapshot time of
        // 10:00, a set changed at 10:01 is not stamped and stays pending.
        return conn.execute(QStringLiteral("UPDATE term_rule_sets SET synced_at = ? WHERE updated_at <= ?"),
                            {FieldCodec::toSql(now), FieldCodec::toSql(clientTime)});
    });
    co_await write;
}

TermRulesSync::TermRulesSync()
{
    connect(&AccountStateSource::instance(), &AccountStateSource::changed, this, &TermRulesSync::onAccountChanged);
}

TermRulesSync &TermRulesSync::instance()
{
    return AppScope::instance().get<TermRulesSync>();
}

std::unique_ptr<TermRulesSync> TermRulesSync::create(AppScope &)
{
    return std::make_unique<TermRulesSync>();
}

void TermRulesSync::onAccountChanged(const AppAuthState &previous, const AppAuthState &next)
{
    // A sign-in from no account or a guest syncs through the account's catch-up; a switch between two signed-in
    // users does not run one, so it is started here.
    if (previous.signedIn() && next.signedIn() && previous.userId != next.userId) {
        auto syncing = sync();
        Q_UNUSED(syncing);
    }
}

QCoro::Task<> TermRulesSync::sync()
{
    if (!AccountStateSource::instance().current().signedIn())
        co_return;
    // onAccountChanged drops the task, so nobody would see an exception from it; it is caught and
    // logged here. The setting is a local of this coroutine and therefore outlives the awaited
    // call.
    try {
        const TermRuleSetsSetting setting(DatabaseService::instance().db());
        auto syncing = SettingSyncService::instance().sync(setting);
        co_await syncing;
    } catch (const std::exception &e) {
        logLine(kTag, QStringLiteral("sync failed: ") + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<> TermRulesSync::push()
{
    if (!AccountStateSource::instance().current().signedIn())
        co_return;
    try {
        const TermRuleSetsSetting setting(DatabaseService::instance().db());
        auto pushing = SettingSyncService::instance().push(setting);
        co_await pushing;
    } catch (const std::exception &e) {
        logLine(kTag, QStringLiteral("push failed: ") + QString::fromUtf8(e.what()));
    }
}

void TermRulesSync::startPush()
{
    // A QCoro task starts running when it is called and goes on after its handle is dropped, so
    // the push finishes without an awaiter.
    auto pushing = push();
    Q_UNUSED(pushing);
}
