/*
 * Builds the fixed list of tables that go into a backup and pages their rows out as JSON lines.
 * Each entry comes from one makeSpec call, which prepares the SQL text once and wraps it in a
 * fetchPage closure. The page mark passed from call to call is the only paging state, so one mark
 * must follow one table from its first page to its last. rowIsSelected then decides by the row's
 * key whether a partial backup takes it, while the rewrite works the other way, on lines read back
 * from an archive.
 */
#include "features/backup/domain/backup_tables.h"

#include "core/database/tables/generated/app_database_tables.h"
#include "core/database/sql_connection.h"
#include "features/backup/domain/backup_row_lines.h"

#include <sqlite3.h>

#include <stdexcept>

namespace {

using KeyKind = BackupTableSpec::KeyKind;

// A table's page order: its columns, each ascending.
struct PageOrder
{
    // Each name has to be a column of the table, because the position found for it is used
    // directly as an index.
    QStringList columns;
    bool unique = true; // the order columns are a key of the table, so the last row read marks the next page
};

// The SQL is composed here once per table, and the closure captures the finished strings by value
// because it outlives this call. Table supplies the schema and the row decoder. keyOf must read
// the same column as keyColumn below, since either one may deliver a row's key.
template <class Table, class KeyOf>
BackupTableSpec makeSpec(const QString &tableName, const QString &entry, const PageOrder &pageOrder, KeyKind kind,
                         KeyOf keyOf, const QString &filter = {},
                         std::function<QJsonObject(const QJsonObject &)> rewrite = {})
{
    BackupTableSpec spec;
    spec.tableName = tableName;
    spec.entryName = QStringLiteral("data/") + entry + QStringLiteral(".ndjson");
    // The SQL name comes from the table class and may differ from tableName, which is just the
    // name used for lookup.
    spec.sqlTable = Table().tableName();
    spec.keyKind = kind;
    spec.rewrite = std::move(rewrite);
    PageOrder order = pageOrder;
    // A NULL would compare as nothing and end the table early: only NOT NULL keys mark pages.
    for (const QString &column : order.columns)
        order.unique = order.unique && !Table::tableSpec().columns[Table::tableSpec().indexOf(column)].nullable;
    QStringList quotedColumns;
    QStringList marks;
    for (const QString &column : order.columns) {
        quotedColumns << QLatin1Char('"') + column + QLatin1Char('"');
        marks << QStringLiteral("?");
    }
    const QString orderBy = quotedColumns.join(QStringLiteral(", "));
    // One column gives "id" > ?. Two give ("day_key", "device_id") > (?, ?), a row value
    // comparison that goes left to right exactly as ORDER BY sorts, so no row is skipped or
    // repeated at a page border.
    const QString after = order.columns.size() == 1
                              ? orderBy + QStringLiteral(" > ?")
                              : QStringLiteral("(%1) > (%2)").arg(orderBy, marks.join(QStringLiteral(", ")));
    // The table's filter and the page condition are joined with AND, and WHERE is left out when
    // both are empty. All four arguments are filled in one pass, so text inside a filter is not
    // searched for placeholders.
    const auto select = [&](const QString &condition, const QString &tail) {
        QStringList where;
        if (!filter.isEmpty())
            where << filter;
        if (!condition.isEmpty())
            where << condition;
        return QStringLiteral("SELECT * FROM \"%1\"%2 ORDER BY %3 LIMIT ?%4")
            .arg(spec.sqlTable, where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND ")),
                 orderBy, tail);
    };
    // With a unique order the first page has no condition and later pages continue after the mark.
    // Otherwise one statement serves all pages and skips the rows already read with OFFSET.
    const QString first = select({}, order.unique ? QString() : QStringLiteral(" OFFSET ?"));
    const QString next = order.unique ? select(after, {}) : first;
    // The column that keyOf reads (a character note's family key stands for its novel).
    const QString keyColumn = kind == KeyKind::none   ? QString()
                              : kind == KeyKind::book ? QStringLiteral("book_key")
                              : tableName == u"character_notes" ? QStringLiteral("family_key")
                                                                : QStringLiteral("novel_key");
    spec.fetchPage = [first, next, order, kind, keyOf, keyColumn](SqlConnection &conn, int limit, BackupPageMark &mark) {
        static const BackupRowLines lines(Table::tableSpec());
        const Table table;
        QList<SqlValue> args;
        // Values are bound in the order of the question marks: the mark's values in WHERE come
        // first, then LIMIT, then OFFSET. On the first page the mark is empty and just the limit
        // is bound, which fits the first statement.
        if (order.unique)
            args = mark.after;
        args << sqlInt(limit);
        if (!order.unique)
            args << sqlInt(mark.offset);
        SqlConnection::StatementUse statement = conn.prepare(mark.after.isEmpty() ? first : next);
        statement->bindAll(args);
        sqlite3_stmt *raw = statement->raw();
        const StatementColumns columns = table.statementColumns(raw);
        // Positions are looked up in the running statement, because SELECT * returns columns in
        // the database's order, which need not be the order of the table specification.
        std::vector<int> orderAt;
        for (const QString &column : order.columns)
            orderAt.push_back(columns.positions[size_t(Table::tableSpec().indexOf(column))]);
        const int keyAt = keyColumn.isEmpty() ? -1 : columns.positions[size_t(Table::tableSpec().indexOf(keyColumn))];
        QList<BackupExportRow> out;
        while (statement->step()) {
            BackupExportRow exported;
            // The quick encoder writes the line straight from the statement. When it declines a
            // row, the row is decoded in full and serialized, and that assignment replaces
            // anything the encoder left in exported.json.
            if (lines.append(exported.json, raw, columns)) {
                // The fast line holds the key column as plain text.
                if (keyAt >= 0) {
                    // The text is fetched before its byte count, as SQLite advises, and copied at
                    // once because the next step invalidates the pointer. A NULL gives no bytes
                    // and so an empty key.
                    const char *key = reinterpret_cast<const char *>(sqlite3_column_text(raw, keyAt));
                    exported.key = QString::fromUtf8(key, sqlite3_column_bytes(raw, keyAt));
                }
            } else {
                const auto row = table.readRow(raw, columns);
                exported.json = row.toJson(backupValueSerializer()).toJsonText();
                if (kind != KeyKind::none)
                    exported.key = keyOf(row);
            }
            // Overwritten on each row, so after the loop the mark holds the order values of the
            // last one. An empty page leaves it as it was, and asking again at the end of the
            // table gives an empty page again.
            if (order.unique) {
                mark.after.clear();
                for (const int at : orderAt)
                    mark.after << columnValue(raw, at);
            }
            out << std::move(exported);
        }
        // Every row stepped over is also in out, so its size is the number of rows to skip next
        // time.
        mark.offset += out.size();
        return out;
    };
    return spec;
}

// Device-keyed statistics: a missing device id reads as this installation's, and every backed-up row is dirty.
std::function<QJsonObject(const QJsonObject &)> overDefaults(QJsonObject defaults)
{
    // The line's own values win over the defaults, but dirty is set last and wins over the line.
    // With the daily_stats defaults, a line holding listenSeconds 40 and no deviceId keeps 40 and
    // gets an empty deviceId.
    return [defaults](const QJsonObject &line) {
        QJsonObject out = defaults;
        for (auto it = line.begin(); it != line.end(); ++it)
            out.insert(it.key(), it.value());
        out.insert(QStringLiteral("dirty"), true);
        return out;
    };
}

// Fills the keyOf argument for tables without a key; with KeyKind::none the closure does not call
// it.
const auto none = [](const auto &) { return QString(); };

// The order of these calls is the order of the list. Each PageOrder should name a key of its
// table: if two rows could share the same order values, a page ending between them would lose the
// second.
QList<BackupTableSpec> buildTables()
{
    QList<BackupTableSpec> t;
    const auto novelKey = [](const auto &row) { return row.novelKey; };
    const auto bookKey = [](const auto &row) { return row.bookKey; };
    t << makeSpec<NovelsTable>("novels", "novels", PageOrder{{"id"}}, KeyKind::novel, novelKey);
    t << makeSpec<ChaptersTable>("chapters", "chapters", PageOrder{{"id"}}, KeyKind::novel, novelKey);
    t << makeSpec<ReadingProgressTable>("reading_progress", "reading_progress", PageOrder{{"id"}}, KeyKind::novel, novelKey);
    t << makeSpec<BookmarksTable>("bookmarks", "bookmarks", PageOrder{{"id"}}, KeyKind::novel, novelKey);
    t << makeSpec<HighlightsTable>("highlights", "highlights", PageOrder{{"id"}}, KeyKind::novel, novelKey);
    t << makeSpec<ChapterNotesTable>("chapter_notes", "chapter_notes", PageOrder{{"id"}}, KeyKind::novel, novelKey);
    t << makeSpec<SavedWordsTable>("saved_words", "saved_words", PageOrder{{"id"}}, KeyKind::novel, novelKey);
    t << makeSpec<LibraryCategoriesTable>("library_categories", "library_categories", PageOrder{{"id"}}, KeyKind::none, none);
    t << makeSpec<NovelCategoriesTable>("novel_categories", "novel_categories", PageOrder{{"id"}}, KeyKind::novel, novelKey);
    t << makeSpec<DailyStatsTable>("daily_stats", "daily_stats", PageOrder{{"day_key", "novel_key", "device_id"}}, KeyKind::novel,
                                   novelKey, {},
                                   overDefaults({{QStringLiteral("deviceId"), QString()},
                                                 {QStringLiteral("listenSeconds"), 0}}));
    t << makeSpec<DailyHourStatsTable>("daily_hour_stats", "daily_hour_stats", PageOrder{{"day_key", "hour"}}, KeyKind::none, none);
    t << makeSpec<CultivationDaysTable>("cultivation_days", "cultivation_days", PageOrder{{"day_key", "device_id"}}, KeyKind::none,
                                        none, {}, overDefaults({{QStringLiteral("deviceId"), QString()}}));
    // Although novel_key is part of the order, KeyKind::none puts these rows into every partial
    // backup. With no defaults given, the rewrite does nothing but set dirty.
    t << makeSpec<CultivationCreditsTable>("cultivation_credits", "cultivation_credits", PageOrder{{"novel_key", "idx"}},
                                           KeyKind::none, none, {}, overDefaults({}));
    t << makeSpec<AchievementUnlocksTable>("achievement_unlocks", "achievement_unlocks", PageOrder{{"id"}}, KeyKind::none, none);
    t << makeSpec<AchievementDaysTable>("achievement_days", "achievement_days", PageOrder{{"kind", "day_key"}}, KeyKind::none, none);
    // The achievement engine's own markers ("retro_done", "retro_intro") belong to one installation.
    t << makeSpec<AchievementCountersTable>("achievement_counters", "achievement_counters", PageOrder{{"key"}}, KeyKind::none,
                                            none, QStringLiteral("\"key\" NOT LIKE 'retro_%'"));
    t << makeSpec<SourceFavoritesTable>("source_favorites", "source_favorites", PageOrder{{"source_host"}}, KeyKind::none, none);
    t << makeSpec<InstalledTtsModelsTable>("installed_tts_models", "installed_tts_models", PageOrder{{"model_id"}}, KeyKind::none,
                                           none);
    t << makeSpec<UserBooksTable>("user_books", "user_books", PageOrder{{"book_key"}}, KeyKind::book, bookKey);
    t << makeSpec<BookSectionsTable>("book_sections", "book_sections", PageOrder{{"book_key", "section_idx"}}, KeyKind::book, bookKey);
    t << makeSpec<BookProgressesTable>("book_progress", "book_progress", PageOrder{{"book_key"}}, KeyKind::book, bookKey);
    t << makeSpec<BookCategoriesTable>("book_categories", "book_categories", PageOrder{{"id"}}, KeyKind::book, bookKey);
    // The archive entry is data/novel_cast.ndjson, while lookups use novel_cast_members.
    t << makeSpec<NovelCastMembersTable>("novel_cast_members", "novel_cast", PageOrder{{"novel_key", "character_id"}}, KeyKind::novel,
                                         novelKey);
    t << makeSpec<SpeakerOverridesTable>("speaker_overrides", "speaker_overrides", PageOrder{{"novel_key", "chapter_idx", "qid", "text_hash"}},
                                         KeyKind::novel, novelKey);
    t << makeSpec<NovelGlossaryTermsTable>("novel_glossary_terms", "novel_glossary_terms", PageOrder{{"novel_key", "lang", "source"}},
                                           KeyKind::novel, novelKey);
    t << makeSpec<CharacterNotesTable>("character_notes", "character_notes", PageOrder{{"family_key", "name_key"}}, KeyKind::novel,
                                       [](const CharacterNoteLocal &row) { return row.familyKey; });
    return t;
}

} // namespace

bool BackupTableSpec::rowIsSelected(const BackupExportRow &row, const std::optional<BackupSelection> &selection) const
{
    // No selection means a complete backup. With BackupSelection::noBooks() every row of a book
    // table is refused and every novel row passes.
    if (!selection)
        return true;
    switch (keyKind) {
    case KeyKind::book:
        return selection->allowsBook(row.key);
    case KeyKind::novel:
        return row.key.isEmpty() || selection->allowsNovel(row.key);
    case KeyKind::none:
        return true;
    }
    return true;
}

const QList<BackupTableSpec> &backupTables()
{
    // Built on the first call and kept until the program ends, so references to its entries stay
    // valid. The language makes this first construction happen once even when threads race for it.
    static const QList<BackupTableSpec> tables = buildTables();
    return tables;
}

const BackupTableSpec &backupTableSpec(const QString &tableName)
{
    for (const BackupTableSpec &spec : backupTables()) {
        if (spec.tableName == tableName)
            return spec;
    }
    throw std::out_of_range(("no backup table " + tableName).toStdString());
}

std::optional<QByteArray> readerPrefsJson(SqlConnection &conn)
{
    const ReaderPrefsTable table;
    // The id condition allows at most one row, so the first is the only one.
    const auto rows = conn.selectRows(table, QStringLiteral("SELECT * FROM reader_prefs WHERE id = 1"));
    if (rows.isEmpty())
        return std::nullopt;
    return rows.first().toJson(backupValueSerializer()).toJsonText();
}
