/*
 * Joins a novel's translated title, synopsis and chapter titles to the AI services, the settings
 * database and the reader's preferences. create() wires the outside changes, so that a new key,
 * stored setting or target language comes out as a signal of this object. For a translation, the
 * key from aiKey() goes into canRun() and buildConfig(), and the resulting configuration into one
 * of the translate calls; the cached calls need neither. Per-novel revision numbers let listeners
 * notice that something about a novel has changed.
 */
#include "features/novel/meta/data/metadata_ai.h"

#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/database_service.h"
#include "core/database/tables/generated/novel_ai_prefs_table.h"
#include "core/platform/clock.h"
#include "core/state/app_scope.h"
#include "features/ai/data/ai_keys.h"
#include "features/ai/data/novel_ai_settings_store.h"
#include "features/ai/data/title_translator.h"
#include "features/ai/domain/chapter_text_artifacts.h"
#include "features/auth/domain/metadata_switch_stamp.h"
#include "features/library/domain/translated_titles.h"
#include "features/reader/presentation/providers/reader_prefs_notifier.h"

MetadataAi &MetadataAi::instance()
{
    return AppScope::instance().get<MetadataAi>();
}

std::unique_ptr<MetadataAi> MetadataAi::create(AppScope &)
{
    auto made = std::make_unique<MetadataAi>();
    // The object stays at this address when the unique_ptr is returned, so the connections may use
    // the raw pointer. Being their receiver or context, it ends them when it is destroyed.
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
    // Every writer of a novel's AI settings (this area's menu, the AI sheet, the account sync) is followed: the
    // row is read again by whoever shows it.
    try {
        // The signal names tables, not rows, so the novel is unknown and the key is sent empty. A
        // listener has to take an empty key as possibly meaning its own novel.
        QObject::connect(&DatabaseService::instance().db(), &AppDatabase::tablesChanged, self,
                         [self](const QSet<QString> &tables) {
                             if (tables.contains(QStringLiteral("novel_ai_prefs")))
                                 emit self->settingsChanged(QString());
                         });
    } catch (const std::exception &) {
        // no database: nothing is stored, so nothing changes
    }
    if (prefs) {
        // prefsChanged comes for other preferences too, so the last language is kept for
        // comparison: "en" to "en" says nothing, "en" to "fr" is announced once. It sits behind a
        // shared pointer because a lambda that is not mutable cannot assign to its own captured
        // copy.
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
    // The key is copied into the lambda, so the query does not depend on a reference into this
    // coroutine.
    auto reading = DatabaseService::instance().db().run(
        [novelKey](SqlConnection &conn) { return readNovelAiSettings(conn, novelKey); });
    co_return co_await reading;
}

// The switch has three states: on, off, and none for no choice made for this novel.
QCoro::Task<> MetadataAi::setTranslateMetadata(QString novelKey, std::optional<bool> on)
{
    auto reading = settings(novelKey);
    const NovelAiSettings current = co_await reading;
    // An unchanged choice, including none to none, writes nothing, so neither the row's time nor
    // the mark for the account sync is touched.
    if (current.translateMetadata == on)
        co_return;
    NovelAiPrefsCompanion row = NovelAiPrefsCompanion::insert(novelKey, AppScope::instance().clock().nowUtc());
    row.translateMetadata = Value<bool>(on);
    // The full row is for a novel that has none yet. On a conflict just these two columns are
    // updated, so the novel's other AI settings in an existing row survive.
    NovelAiPrefsCompanion change;
    change.translateMetadata = row.translateMetadata;
    change.updatedAt = row.updatedAt;
    const QDateTime now = AppScope::instance().clock().nowUtc();
    // Both statements share one transaction: the switch is never stored without its sync mark, nor
    // the mark without the switch.
    auto writing = DatabaseService::instance().db().runInTransaction([row, change, novelKey, now](SqlConnection &conn) {
        const NovelAiPrefsTable table;
        conn.execute(table.upsert(row, {QStringLiteral("novel_key")}, change));
        // The account's other devices learn of the switch with the next push.
        TranslatedMetadataSync::markSwitchChanged(conn, novelKey, now);
    });
    co_await writing;
    // Sent after the transaction has been awaited, so a listener that reads the settings again
    // gets the new value. A failed write throws before this point and announces nothing.
    emit settingsChanged(novelKey);
}

// Looks for existing preferences without making them. If there are none, a default-constructed
// ReaderPrefs supplies the language, and buildConfig() and canRun() fall back in the same way.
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

// Does not load the key itself, since that needs a wait: the caller passes what aiKey() returned.
AiConfig MetadataAi::buildConfig(const std::optional<QString> &key) const
{
    ReaderPrefs prefs;
    if (ReaderPrefsNotifier *notifier = AppScope::instance().find<ReaderPrefsNotifier>())
        prefs = notifier->state();
    return buildAiConfig(key, prefs);
}

// Judges the same preferences and key that buildConfig() would use, so the answer fits a
// configuration built at the same moment.
bool MetadataAi::canRun(const std::optional<QString> &key) const
{
    ReaderPrefs prefs;
    if (ReaderPrefsNotifier *notifier = AppScope::instance().find<ReaderPrefsNotifier>())
        prefs = notifier->state();
    return aiCanRun(prefs, key);
}

// Takes no configuration and passes no service on, unlike translateNovelText(), so it can be
// called without a key.
QCoro::Task<NovelTextTranslation> MetadataAi::cachedNovelText(QString lang, QString novelKey, QString synopsis,
                                                              QString title)
{
    auto reading = NovelMetadataTranslator::cached(lang, novelKey, synopsis, title);
    const TranslatedNovelText found = co_await reading;
    co_return NovelTextTranslation{found.title, found.synopsis};
}

QCoro::Task<QHash<int, QString>> MetadataAi::cachedChapterTitles(QList<int> indices, QString lang, QString novelKey,
                                                                 QHash<int, QString> sourceHashByIdx)
{
    // An empty expected fingerprint checks nothing.
    sourceHashByIdx.removeIf([](const auto &entry) { return entry.value().isEmpty(); });
    // The map is this call's own copy, so the removal above does not reach the caller's. With
    // fingerprints {3: "ab", 4: ""}, chapters 3 and 4 are both looked up if listed, but only 3 has
    // its source compared.
    auto reading = AiCacheService::instance().getChapterTitles(novelKey, indices, lang, sourceHashByIdx);
    co_return co_await reading;
}

QCoro::Task<NovelTextTranslation> MetadataAi::translateNovelText(AiConfig config, CancelledTest cancelled, QString lang,
                                                                 QString novelKey, QString synopsis, QString title)
{
    // The configuration's preset decides which service answers, so the two cannot disagree. The
    // service is used across the wait and has to live until the translation ends.
    AiService &service = AiServices::instance().serviceFor(config.preset.kind);
    auto asking = NovelMetadataTranslator::ensureNovelText(config, cancelled, lang, novelKey, &service, synopsis, title);
    const TranslatedNovelText found = co_await asking;
    co_return NovelTextTranslation{found.title, found.synopsis};
}

QCoro::Task<QHash<int, QString>> MetadataAi::translateChapterTitles(AiConfig config, CancelledTest cancelled,
                                                                    QString lang, QString novelKey,
                                                                    QHash<int, QString> titles)
{
    AiService &service = AiServices::instance().serviceFor(config.preset.kind);
    auto asking = TitleTranslator::ensureTitles(config, cancelled, lang, novelKey, &service, titles);
    co_return co_await asking;
}

void MetadataAi::bump(const QString &novelKey)
{
    // A novel not seen before starts from 0, so its first bump gives 1. The number is raised
    // before the signal, so a listener that reads it gets the new one.
    m_revisions[novelKey] += 1;
    emit revisionChanged(novelKey);
}
