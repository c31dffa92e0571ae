/*
 * Keeps one novel's AI settings in its novel_ai_prefs row and follows that row live. The watched
 * value and the write both read through readNovelAiSettings, so they agree on defaults. A setter
 * only describes its change as an edit; persist applies it to the stored row inside a transaction,
 * and the new value comes back through the watch, not from the setter. Edits also say whether the
 * metadata switch moved, which stamps it for sync in the same transaction and calls
 * onMetadataSwitchChanged afterwards.
 */
#include "features/ai/data/novel_ai_settings_store.h"

#include "core/database/app_database_jobs.h"
#include "core/database/database_service.h"
#include "core/database/tables/generated/novel_ai_prefs_table.h"
#include "core/platform/clock.h"
#include "core/state/app_scope.h"
#include "features/auth/domain/metadata_switch_stamp.h"

#include <algorithm>

NovelAiSettings readNovelAiSettings(SqlConnection &conn, const QString &novelKey)
{
    // The values are read by position below, from 0 for auto_translate to 7 for ai_instructions,
    // so the column order here and those indexes must change together.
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
    // Null means one chapter ahead. A stored number is taken as it is; the 0 to 3 range is kept by
    // the setter.
    s.autoTranslateAhead = isSqlNull(v.at(1)) ? 1 : int(text(1).toLongLong());
    s.layout = translationLayoutFromName(text(2));
    s.translationFirst = flag(3, false);
    // Null leaves the switch unset, which differs from off: setAutoTranslate treats an unset
    // switch as following autoTranslate.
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
    // Tells real settings from the defaults that value() gives before the first read.
    return m_watch->hasValue();
}

NovelAiSettings NovelAiSettingsNotifier::value() const
{
    return m_watch->value();
}

QCoro::Task<bool> NovelAiSettingsNotifier::persist(Edit edit)
{
    // The change is made to the row as it stands inside the write, so quick changes in a row never undo each
    // other (the watched value may not have caught up with the previous one yet).
    const QDateTime now = AppScope::instance().clock().now();
    auto writing = m_db.runInTransaction([key = m_novelKey, edit = std::move(edit), now](SqlConnection &conn) {
        NovelAiSettings next = readNovelAiSettings(conn, key);
        const std::optional<bool> marksSwitch = edit(next);
        if (!marksSwitch)
            return false; // nothing to change
        // The companion starts as a new row and gets all eight settings below; the upsert on
        // novel_key turns it into an update when the row exists.
        NovelAiPrefsCompanion row = NovelAiPrefsCompanion::insert(key, now);
        row.autoTranslate = Value<bool>(next.autoTranslate);
        row.autoTranslateAhead = Value<qint64>(next.autoTranslateAhead);
        row.translationLayout = Value<QString>(translationLayoutName(next.layout));
        row.translationFirst = Value<bool>(next.translationFirst);
        row.translateMetadata = Value<bool>(next.translateMetadata);
        row.glossaryEnabled = Value<bool>(next.glossary);
        row.textMode = Value<QString>(aiTextModeName(next.textMode));
        row.aiInstructions = Value<QString>(next.instructions);
        const NovelAiPrefsTable table;
        conn.execute(table.upsert(row, {QStringLiteral("novel_key")}));
        // The account's other devices learn of the switch with the next push.
        if (*marksSwitch)
            TranslatedMetadataSync::markSwitchChanged(conn, key, now.toUTC());
        return *marksSwitch;
    });
    // A failed transaction throws here, so the hook runs only once the row and its stamp are
    // stored.
    const bool switchMoved = co_await writing;
    if (switchMoved && onMetadataSwitchChanged)
        onMetadataSwitchChanged(m_novelKey);
    co_return switchMoved;
}

namespace {

// A write of one field that never marks the metadata switch.
template <class F>
NovelAiSettingsNotifier::Edit plainEdit(F change)
{
    // Answering false rather than none means the row is written even when the value is the same.
    return [change](NovelAiSettings &s) -> std::optional<bool> {
        change(s);
        return false;
    };
}

} // namespace

QCoro::Task<> NovelAiSettingsNotifier::setAutoTranslate(bool on)
{
    // Marked when the switch follows autoTranslate and so changes with it.
    auto edit = [on](NovelAiSettings &s) -> std::optional<bool> {
        // Must compare before the assignment below. With the switch unset and autoTranslate off,
        // turning autoTranslate on moves the switch; once the switch has its own value,
        // autoTranslate no longer moves it.
        const bool moves = !s.translateMetadata.has_value() && s.autoTranslate != on;
        s.autoTranslate = on;
        return moves;
    };
    auto writing = persist(edit);
    co_await writing;
}

QCoro::Task<> NovelAiSettingsNotifier::setAutoTranslateAhead(int chapters)
{
    // Out-of-range numbers are pulled in, not refused: 5 is stored as 3 and -1 as 0.
    auto writing = persist(plainEdit([chapters](NovelAiSettings &s) { s.autoTranslateAhead = std::clamp(chapters, 0, 3); }));
    co_await writing;
}

QCoro::Task<> NovelAiSettingsNotifier::setLayout(TranslationLayout layout)
{
    auto writing = persist(plainEdit([layout](NovelAiSettings &s) { s.layout = layout; }));
    co_await writing;
}

QCoro::Task<> NovelAiSettingsNotifier::setTranslationFirst(bool on)
{
    auto writing = persist(plainEdit([on](NovelAiSettings &s) { s.translationFirst = on; }));
    co_await writing;
}

QCoro::Task<> NovelAiSettingsNotifier::setTranslateMetadata(bool on)
{
    // The same value writes nothing and marks nothing.
    auto edit = [on](NovelAiSettings &s) -> std::optional<bool> {
        // An unset switch equals neither true nor false, so the first explicit choice is written
        // and marked even when autoTranslate already gave the same result.
        if (s.translateMetadata == on)
            return std::nullopt;
        s.translateMetadata = on;
        return true;
    };
    auto writing = persist(edit);
    co_await writing;
}

QCoro::Task<> NovelAiSettingsNotifier::setGlossary(bool on)
{
    auto writing = persist(plainEdit([on](NovelAiSettings &s) { s.glossary = on; }));
    co_await writing;
}

QCoro::Task<> NovelAiSettingsNotifier::setTextMode(AiTextMode mode)
{
    auto writing = persist(plainEdit([mode](NovelAiSettings &s) { s.textMode = mode; }));
    co_await writing;
}

QCoro::Task<> NovelAiSettingsNotifier::setInstructions(QString text)
{
    // Trimmed before the cut, so surrounding blanks do not use up the allowed length.
    const QString kept = text.trimmed().left(kInstructionsMaxLength);
    auto writing = persist(plainEdit([kept](NovelAiSettings &s) { s.instructions = kept; }));
    co_await writing;
}

NovelAiSettingsFamily::NovelAiSettingsFamily()
    : m_live([](const QString &key) {
          // The database is looked up when a notifier is made, not when the family is.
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
