// One pass over every table of the schema: a row holding NULLs, empty lists, emoji, quotes and backslashes
// survives the database, its JSON form and its backup form (as text, the way the backup archive writes each
// line) unchanged. The rows are built from each table's own column list, so a table added to the schema is
// covered once it joins the list below (the first test refuses a list that misses one).

#include "core/database/tables/generated/app_database_schema.h"
#include "core/database/tables/generated/app_database_tables.h"
#include "memory_db.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

// Builds two sample rows for each listed table out of that table's own column list and checks that
// they come back unchanged. A default-constructed table object drives each pass: sampleRow fills
// an SqlRow through sampleValue and lets the table's readRow turn it into the typed row. That row
// then goes through a database or through JSON text and is compared with the original. A column's
// position in the list determines its sample value, so the JSON test can work out what to expect
// from the position alone.
template <typename... Tables>
struct TableTypes
{
    static QStringList names() { return {Tables::tableSpec().tableName...}; }
    // The comma fold calls f in list order with a temporary table each time. A failing ASSERT
    // inside the lambda returns from that one call only, so the tables after it are still visited.
    template <typename F>
    static void forEach(F &&f)
    {
        (f(Tables()), ...);
    }
};

using EveryTable = TableTypes<
    NovelsTable, ChaptersTable, ReadingProgressTable, DownloadJobsTable, HighlightsTable, ReaderPrefsTable,
    BookmarksTable, AudioBookmarksTable, OnboardingStateTable, CoinWalletTable, CoinTransactionsTable,
    DailyStatsTable, DailyHourStatsTable, NotificationPrefsTable, NotificationsTable, InstalledTtsModelsTable,
    UserBooksTable, BookSectionsTable, BookProgressesTable, ImportJobsTable, SourceFavoritesTable,
    LibrarySyncMetaTable, PendingLibraryRemovalsTable, LibraryCategoriesTable, NovelCategoriesTable,
    BookCategoriesTable, SavedWordsTable, AiChapterArtifactsTable, TermRuleSetsTable, NovelAiPrefsTable,
    NovelDownloadPrefsTable, ChapterReadsTable, BrowserSessionTable, CultivationDaysTable, CultivationCreditsTable,
    CultivationStateTable, ChapterNotesTable, LinkedFoldersTable, LinkedFolderFilesTable, NovelCastMembersTable,
    SpeakerOverridesTable, AchievementUnlocksTable, AchievementDaysTable, AchievementCountersTable,
    NovelGlossaryTermsTable, StoryQuestionsTable, StoryCodexProfilesTable, CharacterNotesTable, AiMetaSyncTable,
    RemoteBooksTable, PendingBookRemovalsTable, AdFreeStateTable>;

// Two shapes of the same row: every nullable column NULL and every list empty, or everything present.
enum class Shape { Sparse, Full };

// Quotes, backslashes, newline and tab need JSON escaping, the emoji are surrogate pairs in
// UTF-16, and the markup would show up any HTML escaping.
const QString kAwkwardText = QStringLiteral("She said \"no\" \u2014 it's C:\\path\\ \U0001F4DA\U0001F409 <b>&amp;</b>\n\ttab");

// The index goes into numbers, dates and texts so that two swapped columns of one kind no longer
// compare equal.
SqlValue sampleValue(const ColumnInfo &column, int index, Shape shape)
{
    // NOT NULL columns keep a real value in the sparse shape too, because readRow refuses NULL for
    // them.
    if (column.nullable && shape == Shape::Sparse)
        return sqlNull();
    switch (column.kind) {
    case ColumnKind::Integer:
        // Both signs occur: index 3 gives -1003, index 4 gives 1004.
        return sqlInt(index % 2 ? -(1000 + index) : 1000 + index);
    case ColumnKind::Real:
        // 0.1 has no exact binary form, so a conversion that drops digits changes the value.
        return sqlReal(0.1 + index);
    case ColumnKind::Text:
        return sqlText(kAwkwardText + QString::number(index));
    case ColumnKind::Boolean:
        // Across the two shapes a NOT NULL boolean is stored once as false and once as true.
        return sqlBool(shape == Shape::Full);
    case ColumnKind::DateTime:
        // Whole seconds, as every date-time read from the database has.
        return sqlInt(1714566600 + index); // 2024-05-01T12:30:00Z onwards
    case ColumnKind::StringList:
        // The raw string keeps its backslashes, so the list parser has to decode the escapes
        // itself. The last element is an empty string, which must not be dropped.
        return sqlText(shape == Shape::Sparse ? QStringLiteral("[]")
                                              : QStringLiteral(R"(["a \"quoted\" tag","\u00e9\ud83d\udcda",""])"));
    }
    return sqlNull();
}

// Going through readRow gives the table's own row type; the tests deduce that type from this
// return value.
template <typename Table>
auto sampleRow(const Table &table, Shape shape)
{
    SqlRow values;
    const QList<ColumnInfo> &columns = Table::tableSpec().columns;
    for (int i = 0; i < columns.size(); ++i)
        values.append(columns[i].sqlName, sampleValue(columns[i], i, shape));
    return table.readRow(values);
}

// True for row types with a static fromJson that accepts a serializer.
template <typename Row>
concept ReadsJson = requires(const QJsonObject &json) { Row::fromJson(json, backupValueSerializer()); };
// These asserts pin both answers. Without them a changed fromJson signature would turn the concept
// false and the restore check below would silently vanish.
static_assert(ReadsJson<HighlightLocal> && ReadsJson<ReaderPrefsLocal>);
static_assert(!ReadsJson<CoinWalletLocal> && !ReadsJson<AudioBookmarkLocal>);

// The JSON text of a row, parsed back: what a reader of the backup archive gets.
QJsonObject throughText(const OrderedJsonObject &json)
{
    // A parse failure yields an empty object, so the caller's comparison fails as well.
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json.toJsonText(), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << qPrintable(error.errorString());
    return document.object();
}

} // namespace

TEST(EveryTable, TheListCoversTheWholeSchemaInOrder)
{
    const AppDatabaseSchema schema;
    QStringList names;
    for (const GeneratedTable *table : schema.allTables())
        names << table->tableName();
    // List equality includes the order, so a table must be listed at its schema position.
    EXPECT_EQ(EveryTable::names(), names);
    EXPECT_EQ(names.size(), 52);
}

TEST(EveryTable, RowsSurviveTheDatabaseUnchanged)
{
    EveryTable::forEach([](const auto &table) {
        MemoryDb db;
        ASSERT_TRUE(db.run(table.createTableSql())) << qPrintable(db.lastError());
        for (const Shape shape : {Shape::Sparse, Shape::Full}) {
            SCOPED_TRACE(qPrintable(table.tableName() + (shape == Shape::Sparse ? QStringLiteral(" sparse") : QStringLiteral(" full"))));
            const auto row = sampleRow(table, shape);
            // Both shapes carry the same key values (an integer key at index 0 is 1000 in each),
            // so the second insert would collide without this delete.
            ASSERT_TRUE(db.run(QStringLiteral("DELETE FROM \"%1\"").arg(table.tableName())));
            ASSERT_TRUE(db.run(table.insert(row))) << qPrintable(db.lastError());
            const QList<SqlRow> stored = db.query(QStringLiteral("SELECT * FROM \"%1\"").arg(table.tableName()));
            ASSERT_EQ(stored.size(), 1);
            EXPECT_EQ(table.readRow(stored.first()), row) << qPrintable(table.readRow(stored.first()).toString());
        }
    });
}

TEST(EveryTable, JsonAndBackupFormsRoundTripNullsEmptyListsEmojiAndQuotes)
{
    EveryTable::forEach([](const auto &table) {
        using Row = std::decay_t<decltype(sampleRow(table, Shape::Full))>;
        const QList<ColumnInfo> &columns = std::decay_t<decltype(table)>::tableSpec().columns;
        for (const Shape shape : {Shape::Sparse, Shape::Full}) {
            SCOPED_TRACE(qPrintable(table.tableName() + (shape == Shape::Sparse ? QStringLiteral(" sparse") : QStringLiteral(" full"))));
            const Row row = sampleRow(table, shape);
            const OrderedJsonObject plain = row.toJson();
            const OrderedJsonObject backup = row.toJson(backupValueSerializer());

            // Every column, in column order, under its JSON key; values as the kinds say.
            QStringList keys;
            for (const ColumnInfo &column : columns)
                keys << column.jsonKey;
            ASSERT_EQ(plain.keys(), keys);
            ASSERT_EQ(backup.keys(), keys);
            for (int i = 0; i < columns.size(); ++i) {
                const ColumnInfo &column = columns[i];
                const QJsonValue p = plain.value(column.jsonKey), b = backup.value(column.jsonKey);
                // Checked ahead of the switch, since a NULL looks the same for every kind.
                if (column.nullable && shape == Shape::Sparse) {
                    EXPECT_TRUE(p.isNull() && b.isNull()) << qPrintable(column.jsonKey);
                    continue;
                }
                switch (column.kind) {
                case ColumnKind::Text:
                    EXPECT_EQ(p, QJsonValue(kAwkwardText + QString::number(i))) << qPrintable(column.jsonKey);
                    break;
                case ColumnKind::Boolean:
                    EXPECT_EQ(p, QJsonValue(shape == Shape::Full)) << qPrintable(column.jsonKey);
                    break;
                case ColumnKind::DateTime:
                    // Stored seconds become milliseconds in plain JSON: column 2 holds 1714566602
                    // and gives 1714566602000. The backup form of the same value is the text
                    // 2024-05-01T12:30:02.000Z.
                    EXPECT_EQ(p.toInteger(), (1714566600LL + i) * 1000) << qPrintable(column.jsonKey);
                    EXPECT_EQ(b, QJsonValue(QDateTime::fromSecsSinceEpoch(1714566600 + i, Qt::UTC)
                                                .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"))))
                        << qPrintable(column.jsonKey);
                    break;
                case ColumnKind::StringList:
                    EXPECT_EQ(p, shape == Shape::Sparse ? QJsonValue(QJsonArray())
                                                        : QJsonValue(QJsonArray{QStringLiteral("a \"quoted\" tag"),
                                                                                QStringLiteral("\u00e9\U0001F4DA"), QString()}))
                        << qPrintable(column.jsonKey);
                    break;
                // Integer and Real land here. Only the JSON type is checked; for rows with
                // fromJson the value itself is compared further down.
                default:
                    EXPECT_TRUE(p.isDouble()) << qPrintable(column.jsonKey);
                }
                // Date-times are the one kind whose two forms differ.
                if (column.kind != ColumnKind::DateTime) {
                    EXPECT_EQ(p, b) << qPrintable(column.jsonKey);
                }
            }

            // Written as text and parsed again, nothing changes.
            EXPECT_EQ(throughText(plain), plain.toObject());
            EXPECT_EQ(throughText(backup), backup.toObject());

            // The tables the backup restores read both forms back to the same row.
            if constexpr (ReadsJson<Row>) {
                // Row depends on the lambda's parameter, so this branch is not compiled for rows
                // without fromJson. The one serializer has to accept a date-time both as text and
                // as a number of milliseconds.
                EXPECT_EQ(Row::fromJson(throughText(backup), backupValueSerializer()), row);
                EXPECT_EQ(Row::fromJson(throughText(plain), backupValueSerializer()), row);
            }
        }
    });
}
