/*
 * Two chained watches keep translated titles current. The first follows the target language in the
 * reader preferences; each new language builds a second watch that queries the stored translations
 * and turns the rows into a map. Results land in the map, flag and error text of the owning
 * object, which then emits changed(). The row queries are plain functions on a connection, and the
 * subclasses only choose the tables, the query and the map type.
 */
#include "features/library/data/translated_titles_watch.h"

#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/tables/sql_reads.h"

#include <functional>

namespace {
// Keeps null apart from false: 0 is false, another integer is true, and a non-integer gives none.
std::optional<bool> boolOf(const SqlValue &v)
{
    if (const auto *i = std::get_if<qint64>(&v))
        return *i != 0;
    return std::nullopt;
}

// Watches the reader's target language; `onLanguage` runs with the first value and with each change after it.
std::unique_ptr<QueryWatcherBase> watchTargetLanguage(AppDatabase &db, QObject *context,
                                                      std::function<void(const QString &)> onLanguage)
{
    // The query runs again for any change of the preferences table, also when another column
    // changed, so the handler below filters out repeats.
    auto watch = db.watch<QString>({QStringLiteral("reader_prefs")}, [](SqlConnection &conn) {
        return sqlTextOf(conn.selectValue(QStringLiteral("SELECT translate_target_lang FROM reader_prefs WHERE id = 1")));
    });
    auto *raw = watch.get();
    // The lambda holds the raw watcher, which is also the sender, so the connection ends with it;
    // `context` ends it as well when the receiver goes first.
    QObject::connect(raw, &QueryWatcherBase::updated, context,
                     [raw, onLanguage = std::move(onLanguage), known = false, last = QString()]() mutable {
                         const QString lang = raw->value();
                         // `known` is needed because the first language may be empty and would
                         // equal the initial `last`; without it the first value would be
                         // swallowed.
                         if (known && lang == last)
                             return;
                         known = true;
                         last = lang;
                         onLanguage(lang);
                     });
    return watch;
}

// Takes a watched map into `map`: `changed` goes out for the first value, for a different one, and for a failure
// (the map then keeps its last value).
template <class Map, class Watch>
void followMap(Watch *raw, TranslatedTitlesWatch *owner, Map &map, bool &hasValue, QString &error)
{
    // The references point at members of the owner. Having the owner as the receiver ties the
    // connection to its lifetime.
    QObject::connect(raw, &QueryWatcherBase::updated, owner, [raw, owner, &map, &hasValue, &error] {
        error.clear();
        // The first result counts as different even when it is an empty map, so listeners learn
        // that loading has finished.
        const bool differs = !hasValue || raw->value() != map;
        map = raw->value();
        hasValue = true;
        if (differs)
            emit owner->changed();
    });
    QObject::connect(raw, &QueryWatcherBase::failed, owner, [owner, &error](const QString &failure) {
        error = failure;
        emit owner->changed();
    });
}
} // namespace

// Both joins are inner: a translation whose novel has no row, or no row in novel_ai_prefs, is left
// out. Novel titles are stored under chapter index -1. Rows come in ascending id, so of several
// for one novel the highest id comes last.
QList<TranslatedTitleRow> sqlTranslatedTitleRows(SqlConnection &conn, const QString &lang)
{
    QList<TranslatedTitleRow> rows;
    SqlConnection::StatementUse statementUse = conn.prepare(QStringLiteral(
        "SELECT a.novel_key, a.content_text, a.source_hash, n.title, n.custom_title, p.translate_metadata, p.auto_translate "
        "FROM ai_chapter_artifacts a JOIN novels n ON n.novel_key = a.novel_key "
        "JOIN novel_ai_prefs p ON p.novel_key = a.novel_key "
        "WHERE a.kind = 'novel_title' AND a.chapter_idx = -1 AND a.lang = ? ORDER BY a.id"));
    SqlConnection::Statement &statement = *statementUse;
    statement.bindAll({sqlText(lang)});
    while (statement.step()) {
        TranslatedTitleRow row;
        row.novelKey = sqlTextOf(statement.column(0));
        row.translation = sqlTextOf(statement.column(1));
        row.sourceHash = sqlTextOf(statement.column(2));
        row.sourceTitle = sqlTextOf(statement.column(3));
        // A null custom title leaves the field unset, while an empty text is passed on as a set
        // value.
        const SqlValue custom = statement.column(4);
        if (std::holds_alternative<QString>(custom))
            row.customTitle = std::get<QString>(custom);
        // A null here stays none, so "not chosen" can be told from "off"; a null autoTranslate
        // simply counts as false.
        row.translateMetadata = boolOf(statement.column(5));
        row.autoTranslate = boolOf(statement.column(6)).value_or(false);
        rows.append(row);
    }
    return rows;
}

QList<TranslatedChapterTitleRow> sqlTranslatedChapterTitleRows(SqlConnection &conn, const QString &novelKey,
                                                               const QString &lang)
{
    QList<TranslatedChapterTitleRow> rows;
    SqlConnection::StatementUse statementUse = conn.prepare(QStringLiteral(
        "SELECT a.chapter_idx, a.content_text, a.source_hash, c.title, c.custom_title "
        "FROM ai_chapter_artifacts a JOIN chapters c ON c.novel_key = a.novel_key AND c.idx = a.chapter_idx "
        "WHERE a.novel_key = ? AND a.kind = 'chapter_title' AND a.lang = ? ORDER BY a.id"));
    SqlConnection::Statement &statement = *statementUse;
    statement.bindAll({sqlText(novelKey), sqlText(lang)});
    while (statement.step()) {
        TranslatedChapterTitleRow row;
        const SqlValue idx = statement.column(0);
        // A cell that is not an integer becomes -1, which is the index novel titles use and not a
        // chapter position.
        row.chapterIdx = std::holds_alternative<qint64>(idx) ? int(std::get<qint64>(idx)) : -1;
        row.translation = sqlTextOf(statement.column(1));
        row.sourceHash = sqlTextOf(statement.column(2));
        row.chapterTitle = sqlTextOf(statement.column(3));
        const SqlValue custom = statement.column(4);
        if (std::holds_alternative<QString>(custom))
            row.customTitle = std::get<QString>(custom);
        rows.append(row);
    }
    return rows;
}

TranslatedTitlesWatch::TranslatedTitlesWatch(AppDatabase &db, QObject *parent) : QObject(parent), m_db(db) {}

// Defined here because the header only declares QueryWatcherBase, and destroying the unique_ptr
// members needs the complete type.
TranslatedTitlesWatch::~TranslatedTitlesWatch() = default;

// Called from the subclass constructors, not from the base one: watchLanguage is pure virtual and
// has no implementation to reach until the subclass part is being built.
void TranslatedTitlesWatch::followLanguage()
{
    m_langWatch = watchTargetLanguage(m_db, this, [this](const QString &lang) {
        // Set before the new watch is made, so language() already names the new language when its
        // first result is announced.
        m_lang = lang;
        watchLanguage(lang);
    });
}

TranslatedNovelTitles::TranslatedNovelTitles(AppDatabase &db, QObject *parent) : TranslatedTitlesWatch(db, parent)
{
    followLanguage();
}

void TranslatedNovelTitles::watchLanguage(const QString &lang)
{
    auto watch = m_db.watch<QHash<QString, QString>>(
        {QStringLiteral("ai_chapter_artifacts"), QStringLiteral("novels"), QStringLiteral("novel_ai_prefs")},
        [lang](SqlConnection &conn) { return translatedTitleMap(sqlTranslatedTitleRows(conn, lang)); });
    // Connected through the typed pointer before the move, since m_rowsWatch keeps only the base
    // type and could not give value() as a map.
    followMap(watch.get(), this, m_titles, m_hasValue, m_error);
    // Replacing the old watcher destroys it and its connections, so a late result for the previous
    // language cannot overwrite the map. Until the new query answers, the previous titles stay.
    m_rowsWatch = std::move(watch);
}

TranslatedChapterTitles::TranslatedChapterTitles(AppDatabase &db, QString novelKey, QObject *parent)
    : TranslatedTitlesWatch(db, parent), m_key(std::move(novelKey))
{
    if (m_key.startsWith(QLatin1String("book:"))) {
        // Marks the empty map as loaded, so a caller that waits for a value does not wait forever;
        // no watch is started and language() stays empty.
        m_hasValue = true;
        return;
    }
    followLanguage();
}

void TranslatedChapterTitles::watchLanguage(const QString &lang)
{
    auto watch = m_db.watch<QHash<int, QString>>(
        {QStringLiteral("ai_chapter_artifacts"), QStringLiteral("chapters")}, [key = m_key, lang](SqlConnection &conn) {
            return translatedChapterTitleMap(sqlTranslatedChapterTitleRows(conn, key, lang));
        });
    followMap(watch.get(), this, m_titles, m_hasValue, m_error);
    m_rowsWatch = std::move(watch);
}
