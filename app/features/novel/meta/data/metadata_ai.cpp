#include "features/novel/meta/data/metadata_ai.h"

#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/database_service.h"
#include "core/database/tables/generated/novel_ai_prefs_table.h"
#include "core/platform/clock.h"
#include "core/state/app_scope.h"
#include "features/ai/data/ai_keys.h"
#include "features/auth/domain/metadata_switch_stamp.h"
#include "features/library/domain/translated_titles.h"
#include "features/reader/presentation/providers/reader_prefs_notifier.h"

namespace {

const QString kTitleKind = QStringLiteral("novel_title");
const QString kSynopsisKind = QStringLiteral("novel_synopsis");

// The text of a cached row when it still translates the given source.
std::optional<QString> matching(const QList<SqlRow> &rows, const QString &source)
{
    if (rows.isEmpty())
        return std::nullopt;
    const QString text = sqlValueText(rows.first().values().at(0));
    const SqlValue hashValue = rows.first().values().at(1);
    const QString hash = isSqlNull(hashValue) ? QString() : sqlValueText(hashValue);
    if (text.isEmpty() || (!hash.isEmpty() && hash != aiSourceHash(source.trimmed())))
        return std::nullopt;
    return text;
}

} // namespace

MetadataAi &MetadataAi::instance()
{
    return AppScope::instance().get<MetadataAi>();
}

std::unique_ptr<MetadataAi> MetadataAi::create(AppScope &)
{
    auto made = std::make_unique<MetadataAi>();
    MetadataAi *self = made.get();
    ReaderPrefsNotifier *prefs = nullptr;
    try {
        // Made here when nobody needed it yet, so that a later language change is followed.
        prefs = &AppScope::instance().get<ReaderPrefsNotifier>();
    } catch (const std::exception &) {
        prefs = nullptr; // no database: the default language stays
    }
    // The chosen provider's key, read again whenever the settings change.
    AiKeyNotifier &keys = AiServices::instance().keys();
    QObject::connect(&keys, &AiKeyNotifier::keyChanged, self, &MetadataAi::keyChanged);
    if (prefs) {
        auto last = std::make_shared<QString>(prefs->state().translateTargetLang);
        QObject::connect(prefs, &ReaderPrefsNotifier::prefsChanged, self, [self, prefs, last] {
            if (prefs->state().translateTargetLang == *last)
                return;
            *last = prefs->state().translateTargetLang;
            emit self->targetLanguageChanged();
        });
    }
    return made;
}

QCoro::Task<NovelAiSettings> MetadataAi::settings(QString novelKey)
{
    auto reading = DatabaseService::instance().db().select(
        QStringLiteral("SELECT auto_translate, translate_metadata FROM novel_ai_prefs WHERE novel_key = ?"),
        {sqlText(novelKey)});
    const QList<SqlRow> rows = co_await reading;
    NovelAiSettings s;
    if (!rows.isEmpty()) {
        const auto &v = rows.first().values();
        s.autoTranslate = !isSqlNull(v.at(0)) && sqlValueText(v.at(0)).toLongLong() != 0;
        if (!isSqlNull(v.at(1)))
            s.translateMetadata = sqlValueText(v.at(1)).toLongLong() != 0;
    }
    co_return s;
}

QCoro::Task<> MetadataAi::setTranslateMetadata(QString novelKey, std::optional<bool> on)
{
    auto reading = settings(novelKey);
    const NovelAiSettings current = co_await reading;
    if (current.translateMetadata == on)
        co_return;
    NovelAiPrefsCompanion row = NovelAiPrefsCompanion::insert(novelKey, AppScope::instance().clock().nowUtc());
    row.translateMetadata = Value<bool>(on);
    NovelAiPrefsCompanion change;
    change.translateMetadata = row.translateMetadata;
    change.updatedAt = row.updatedAt;
    const QDateTime now = AppScope::instance().clock().nowUtc();
    auto writing = DatabaseService::instance().db().runInTransaction([row, change, novelKey, now](SqlConnection &conn) {
        const NovelAiPrefsTable table;
        conn.execute(table.upsert(row, {QStringLiteral("novel_key")}, change));
        // The account's other devices learn of the switch with the next push.
        TranslatedMetadataSync::markSwitchChanged(conn, novelKey, now);
    });
    co_await writing;
    emit settingsChanged(novelKey);
}

QString MetadataAi::targetLanguage() const
{
    if (ReaderPrefsNotifier *prefs = AppScope::instance().find<ReaderPrefsNotifier>())
        return prefs->state().translateTargetLang;
    return ReaderPrefs().translateTargetLang;
}

QCoro::Task<std::optional<QString>> MetadataAi::aiKey()
{
    auto loading = AiServices::instance().keys().ensureLoaded();
    co_return co_await loading;
}

AiConfig MetadataAi::buildConfig(const std::optional<QString> &key) const
{
    ReaderPrefs prefs;
    if (ReaderPrefsNotifier *notifier = AppScope::instance().find<ReaderPrefsNotifier>())
        prefs = notifier->state();
    return buildAiConfig(key, prefs);
}

QCoro::Task<NovelTextTranslation> MetadataAi::cachedNovelText(QString lang, QString novelKey, QString synopsis,
                                                              QString title)
{
    AppDatabase &db = DatabaseService::instance().db();
    const QString sql = QStringLiteral("SELECT content_text, source_hash FROM ai_chapter_artifacts "
                                       "WHERE novel_key = ? AND chapter_idx = -1 AND kind = ? AND lang = ?");
    NovelTextTranslation out;
    if (!title.trimmed().isEmpty()) {
        auto reading = db.select(sql, {sqlText(novelKey), sqlText(kTitleKind), sqlText(lang)});
        const QList<SqlRow> rows = co_await reading;
        out.title = matching(rows, title);
    }
    if (!synopsis.trimmed().isEmpty()) {
        auto reading = db.select(sql, {sqlText(novelKey), sqlText(kSynopsisKind), sqlText(lang)});
        const QList<SqlRow> rows = co_await reading;
        out.synopsis = matching(rows, synopsis);
    }
    co_return out;
}

QCoro::Task<QHash<int, QString>> MetadataAi::cachedChapterTitles(QList<int> indices, QString lang, QString novelKey,
                                                                 QHash<int, QString> sourceHashByIdx)
{
    QHash<int, QString> out;
    if (indices.isEmpty())
        co_return out;
    AppDatabase &db = DatabaseService::instance().db();
    // In chunks, so a long chapter list never exceeds the statement's parameter limit.
    for (qsizetype start = 0; start < indices.size(); start += 500) {
        const QList<int> chunk = indices.mid(start, 500);
        QStringList marks;
        QList<SqlValue> args{sqlText(novelKey), sqlText(lang)};
        for (int idx : chunk) {
            marks << QStringLiteral("?");
            args << sqlInt(idx);
        }
        auto reading = db.select(QStringLiteral("SELECT chapter_idx, content_text, source_hash FROM ai_chapter_artifacts "
                                                "WHERE novel_key = ? AND kind = 'chapter_title' AND lang = ? "
                                                "AND chapter_idx IN (%1)")
                                     .arg(marks.join(u',')),
                                 args);
        const QList<SqlRow> rows = co_await reading;
        for (const SqlRow &row : rows) {
            const auto &v = row.values();
            const int idx = int(sqlValueText(v.at(0)).toLongLong());
            const QString text = isSqlNull(v.at(1)) ? QString() : sqlValueText(v.at(1));
            const QString stored = isSqlNull(v.at(2)) ? QString() : sqlValueText(v.at(2));
            const QString wanted = sourceHashByIdx.value(idx);
            if (text.isEmpty() || (!wanted.isEmpty() && !stored.isEmpty() && stored != wanted))
                continue;
            out.insert(idx, text);
        }
    }
    co_return out;
}

QCoro::Task<NovelTextTranslation> MetadataAi::translateNovelText(AiConfig, CancelledTest, QString lang,
                                                                 QString novelKey, QString synopsis, QString title)
{
    auto cached = cachedNovelText(lang, novelKey, synopsis, title);
    co_return co_await cached;
}

QCoro::Task<QHash<int, QString>> MetadataAi::translateChapterTitles(AiConfig, CancelledTest, QString lang,
                                                                    QString novelKey, QHash<int, QString> titles)
{
    QHash<int, QString> hashes;
    for (auto it = titles.cbegin(); it != titles.cend(); ++it)
        hashes.insert(it.key(), aiSourceHash(it.value()));
    auto cached = cachedChapterTitles(titles.keys(), lang, novelKey, hashes);
    co_return co_await cached;
}

void MetadataAi::bump(const QString &novelKey)
{
    m_revisions[novelKey] += 1;
    emit revisionChanged(novelKey);
}
