#include "features/ai/data/novel_ai_settings_store.h"

#include "core/database/app_database_jobs.h"
#include "core/database/database_service.h"
#include "core/database/tables/generated/novel_ai_prefs_table.h"
#include "core/platform/clock.h"
#include "core/state/app_scope.h"

#include <algorithm>

NovelAiSettings readNovelAiSettings(SqlConnection &conn, const QString &novelKey)
{
    const QList<SqlRow> rows = conn.select(
        QStringLiteral("SELECT auto_translate, auto_translate_ahead, translation_layout, translation_first, "
                       "translate_metadata, glossary_enabled, text_mode, ai_instructions FROM novel_ai_prefs WHERE "
                       "novel_key = ? LIMIT 1"),
        {sqlText(novelKey)});
    NovelAiSettings s;
    if (rows.isEmpty())
        return s;
    const QList<SqlValue> &v = rows.first().values();
    const auto text = [&v](int i) { return isSqlNull(v.at(i)) ? QString() : sqlValueText(v.at(i)); };
    const auto flag = [&v, &text](int i, bool fallback) { return isSqlNull(v.at(i)) ? fallback : text(i).toLongLong() != 0; };
    s.autoTranslate = flag(0, false);
    s.autoTranslateAhead = isSqlNull(v.at(1)) ? 1 : int(text(1).toLongLong());
    s.layout = translationLayoutFromName(text(2));
    s.translationFirst = flag(3, false);
    if (!isSqlNull(v.at(4)))
        s.translateMetadata = flag(4, false);
    s.glossary = flag(5, true);
    s.textMode = effectiveTextMode(aiTextModeFromName(text(6)));
    s.instructions = text(7);
    return s;
}

NovelAiSettingsNotifier::NovelAiSettingsNotifier(AppDatabase &db, QString novelKey)
    : m_db(db), m_novelKey(std::move(novelKey))
{
    m_watch = m_db.watch<NovelAiSettings>({QStringLiteral("novel_ai_prefs")},
                                          [key = m_novelKey](SqlConnection &conn) { return readNovelAiSettings(conn, key); },
                                          this);
    connect(m_watch.get(), &QueryWatcherBase::updated, this, &NovelAiSettingsNotifier::changed);
}

NovelAiSettingsNotifier::~NovelAiSettingsNotifier() = default;

bool NovelAiSettingsNotifier::loaded() const
{
    return m_watch->hasValue();
}

NovelAiSettings NovelAiSettingsNotifier::value() const
{
    return m_watch->value();
}

QCoro::Task<> NovelAiSettingsNotifier::persist(NovelAiSettings next)
{
    NovelAiPrefsCompanion row = NovelAiPrefsCompanion::insert(m_novelKey, AppScope::instance().clock().now());
    row.autoTranslate = Value<bool>(next.autoTranslate);
    row.autoTranslateAhead = Value<qint64>(next.autoTranslateAhead);
    row.translationLayout = Value<QString>(translationLayoutName(next.layout));
    row.translationFirst = Value<bool>(next.translationFirst);
    row.translateMetadata = Value<bool>(next.translateMetadata);
    row.glossaryEnabled = Value<bool>(next.glossary);
    row.textMode = Value<QString>(aiTextModeName(next.textMode));
    row.aiInstructions = Value<QString>(next.instructions);
    auto writing = m_db.runInTransaction([row](SqlConnection &conn) {
        const NovelAiPrefsTable table;
        conn.execute(table.upsert(row, {QStringLiteral("novel_key")}));
    });
    co_await writing;
}

QCoro::Task<> NovelAiSettingsNotifier::setAutoTranslate(bool on)
{
    NovelAiSettings next = value();
    const bool switchMoves = !next.translateMetadata && next.autoTranslate != on;
    next.autoTranslate = on;
    auto writing = persist(next);
    co_await writing;
    if (switchMoves && onMetadataSwitchChanged)
        onMetadataSwitchChanged(m_novelKey);
}

QCoro::Task<> NovelAiSettingsNotifier::setAutoTranslateAhead(int chapters)
{
    NovelAiSettings next = value();
    next.autoTranslateAhead = std::clamp(chapters, 0, 3);
    return persist(next);
}

QCoro::Task<> NovelAiSettingsNotifier::setLayout(TranslationLayout layout)
{
    NovelAiSettings next = value();
    next.layout = layout;
    return persist(next);
}

QCoro::Task<> NovelAiSettingsNotifier::setTranslationFirst(bool on)
{
    NovelAiSettings next = value();
    next.translationFirst = on;
    return persist(next);
}

QCoro::Task<> NovelAiSettingsNotifier::setTranslateMetadata(bool on)
{
    NovelAiSettings next = value();
    if (next.translateMetadata == on)
        co_return;
    next.translateMetadata = on;
    auto writing = persist(next);
    co_await writing;
    if (onMetadataSwitchChanged)
        onMetadataSwitchChanged(m_novelKey);
}

QCoro::Task<> NovelAiSettingsNotifier::setGlossary(bool on)
{
    NovelAiSettings next = value();
    next.glossary = on;
    return persist(next);
}

QCoro::Task<> NovelAiSettingsNotifier::setTextMode(AiTextMode mode)
{
    NovelAiSettings next = value();
    next.textMode = mode;
    return persist(next);
}

QCoro::Task<> NovelAiSettingsNotifier::setInstructions(QString text)
{
    NovelAiSettings next = value();
    next.instructions = text.trimmed().left(kInstructionsMaxLength);
    return persist(next);
}

NovelAiSettingsFamily::NovelAiSettingsFamily()
    : m_live([](const QString &key) {
          return std::make_unique<NovelAiSettingsNotifier>(DatabaseService::instance().db(), key);
      })
{
}

NovelAiSettingsFamily &NovelAiSettingsFamily::instance()
{
    return AppScope::instance().get<NovelAiSettingsFamily>();
}

std::unique_ptr<NovelAiSettingsFamily> NovelAiSettingsFamily::create(AppScope &)
{
    return std::make_unique<NovelAiSettingsFamily>();
}
