/*
 * Checks how reader marks (highlights, bookmarks and chapter notes) are stored, matched to titles,
 * grouped, searched and filtered. The database tests write rows with raw SQL or through
 * ChapterNoteActions, then read them back through MarksQueries and plain selects, so both the
 * columns and the query results are covered. Database work is a task that runTask() must finish
 * before the next line may count on its effect. Grouping and filtering are also tested on
 * hand-built lists that need no database.
 */
#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/database_service.h"
#include "core/state/app_scope.h"
#include "core/storage/app_paths.h"
#include "features/marks/data/marks_store.h"
#include "support/run_task.h"
#include "support/temp_data_dir.h"

#include <gtest/gtest.h>

namespace {

// Gives each database test its own data directory and scope, which is why exact row counts hold.
// It sets no fake clock, so a test that checks a stamp first writes a known value into the row.
class MarksDb : public ::testing::Test
{
protected:
    // Runs after the members below are built, so the temporary directory and the scope exist
    // before the paths are reset and the database is initialised.
    void SetUp() override
    {
        AppPaths::resetForTests();
        runTask(DatabaseService::instance().init());
    }
    AppDatabase &db() { return DatabaseService::instance().db(); }
    // The job holds its own copies of the statement and its values, so it does not depend on the
    // caller's temporaries.
    void exec(const QString &sql, const QList<SqlValue> &args = {})
    {
        runTask(db().run([sql, args](SqlConnection &c) { c.execute(sql, args); }));
    }
    QList<SqlRow> rows(const QString &sql)
    {
        return runTask(db().run([sql](SqlConnection &c) { return c.select(sql); }));
    }
    // Hands back whatever type f returns. The callers' lambdas return lists and strings by value,
    // so the result outlives the connection f was given.
    template <class F>
    auto read(F f)
    {
        return runTask(db().run(std::move(f)));
    }
    // Declared before the scope, so it is destroyed after it: the directory is still there while
    // the scope is torn down.
    TempDataDir data;
    ScopedAppScope scope;
};

// Gives -1 for NULL or any other type, so a wrong column type shows up as a failed comparison
// instead of an exception from std::get.
qint64 integerOf(const SqlValue &v)
{
    return std::holds_alternative<qint64>(v) ? std::get<qint64>(v) : -1;
}

} // namespace

// The steps build on one another: the note of chapter 3 is saved, left alone, deleted and revived,
// and a single row has to carry it through.
TEST_F(MarksDb, ChapterNoteSaveRules)
{
    ChapterNoteActions notes(db());
    const QString key = QStringLiteral("moon");

    // Trimmed, then cut to 5,000 units.
    runTask(notes.save(QStringLiteral("  ") + QString(5001, QLatin1Char('a')) + QStringLiteral("  "), 3, key));
    // The input is 2 + 5001 + 2 = 5005 units. Trimming first leaves 5001, cut to 5000; cutting
    // first would have kept two leading spaces and ended at 4998.
    EXPECT_EQ(runTask(notes.bodyOf(3, key)).size(), 5000);
    // A character of two units at the cut is not split.
    EXPECT_EQ(ChapterNoteActions::storedBody(QString(4999, QLatin1Char('a')) + QStringLiteral("\U0001F600")).size(), 4999);

    // The same text writes nothing: the change stamp stays where it was.
    runTask(notes.save(QStringLiteral("Tide turns"), 3, key));
    // Sets a stamp far in the past. Two saves within one second could otherwise carry equal stamps
    // and hide a needless write.
    exec(QStringLiteral("UPDATE chapter_notes SET client_updated_at = 1000, created_at = 1000"));
    runTask(notes.save(QStringLiteral("  Tide turns \n"), 3, key));
    QList<SqlRow> r = rows(QStringLiteral("SELECT * FROM chapter_notes"));
    ASSERT_EQ(r.size(), 1);
    EXPECT_EQ(integerOf(r[0].value(u"client_updated_at")), 1000);
    // Kept to prove further down that reviving the note updates this row rather than inserting
    // another.
    const qint64 id = integerOf(r[0].value(u"id"));

    // Blank on a live note soft-deletes it; every list drops it.
    runTask(notes.save(QStringLiteral("   "), 3, key));
    r = rows(QStringLiteral("SELECT * FROM chapter_notes"));
    ASSERT_EQ(r.size(), 1);
    EXPECT_FALSE(isSqlNull(r[0].value(u"deleted_at")));
    // std::get throws on NULL, so this also checks that a deleted note's body is empty text and
    // not NULL.
    EXPECT_EQ(std::get<QString>(r[0].value(u"body")), QString());
    EXPECT_EQ(runTask(notes.bodyOf(3, key)), QString());
    EXPECT_TRUE(read([key](SqlConnection &c) { return MarksQueries::chapterNotesOf(c, key); }).isEmpty());
    EXPECT_TRUE(read([key](SqlConnection &c) { return MarksQueries::chapterNoteIndexesOf(c, key); }).isEmpty());

    // Blank where there is no live note writes nothing.
    runTask(notes.save(QString(), 4, key));
    // The select has no filter on deleted_at, so the one row is the deleted note of chapter 3;
    // chapter 4 has not even left a tombstone.
    EXPECT_EQ(rows(QStringLiteral("SELECT id FROM chapter_notes")).size(), 1);

    // A save over the deleted note revives the same row as new.
    runTask(notes.save(QStringLiteral("Again"), 3, key));
    r = rows(QStringLiteral("SELECT * FROM chapter_notes"));
    ASSERT_EQ(r.size(), 1);
    EXPECT_EQ(integerOf(r[0].value(u"id")), id);
    EXPECT_TRUE(isSqlNull(r[0].value(u"deleted_at")));
    // created_at was forced to 1000 above, so a larger value shows that the revived note got a new
    // creation time.
    EXPECT_GT(integerOf(r[0].value(u"created_at")), 1000);
    EXPECT_TRUE(isSqlNull(r[0].value(u"synced_at")));
}

// A highlight finds its owner by key: "moon" in novels, "book:salt" as book_key "salt" in
// user_books. "book:tie" is in both tables, and the novels row wins.
TEST_F(MarksDb, OwnersTitlesAndChapterTitles)
{
    exec(QStringLiteral("INSERT INTO novels (novel_key, title, custom_title, cover_url, author, added_at, last_read_at) VALUES "
                        "('moon', 'Moon', '', 'http://c/moon.jpg', '', 0, 0), ('book:tie', 'Novel Wins', NULL, '', '', 0, 0)"));
    exec(QStringLiteral("INSERT INTO user_books (book_key, title, custom_title, source, format, created_at) VALUES "
                        "('salt', 'salt.epub', ' Salt & Iron ', 'local', 'epub', 0), ('tie', 'Book Loses', NULL, 'local', 'epub', 0)"));
    exec(QStringLiteral("INSERT INTO chapters (novel_key, idx, title, custom_title, cached_at) VALUES ('moon', 0, 'Stored', '  ', 0)"));
    exec(QStringLiteral("INSERT INTO book_sections (book_key, section_idx, title, cached_at) VALUES ('salt', 2, 'Harbour', 0)"));
    // The placeholders are, in order, novel_key, chapter_idx, created_at, snippet, uuid and
    // deleted_at. An empty SqlValue in the last place makes a live highlight.
    const QString insert = QStringLiteral("INSERT INTO highlights (novel_key, chapter_idx, start_offset, end_offset, "
                                          "color, note, created_at, snippet, uuid, deleted_at) VALUES (?,?,0,4,'gold','',?,?,?,?)");
    exec(insert, {QStringLiteral("moon"), qint64(0), qint64(100), QStringLiteral("quiet water"), QStringLiteral("u1"), SqlValue()});
    exec(insert, {QStringLiteral("book:salt"), qint64(2), qint64(200), QStringLiteral("iron"), QStringLiteral("u2"), SqlValue()});
    exec(insert, {QStringLiteral("book:tie"), qint64(0), qint64(150), QStringLiteral("tie"), QStringLiteral("u3"), SqlValue()});
    exec(insert, {QStringLiteral("gone"), qint64(0), qint64(900), QStringLiteral("newest"), QStringLiteral("u4"), SqlValue()});
    // With created_at 950 this would be the newest mark, so a query that forgot deleted_at would
    // return five entries instead of four.
    exec(insert, {QStringLiteral("moon"), qint64(0), qint64(950), QStringLiteral("tomb"), QStringLiteral("u5"), qint64(960)});

    const auto all = read([](SqlConnection &c) { return MarksQueries::allHighlights(c); });
    ASSERT_EQ(all.size(), 4); // the tombstone never comes back
    // Keyed by snippet, since the order of the query is not checked here. The snippets must stay
    // distinct or one entry would replace another.
    QHash<QString, MarkEntry<MarkHighlightItem>> by;
    for (const auto &e : all)
        by.insert(e.item.snippet, e);
    EXPECT_EQ(by["quiet water"].owner.title, QStringLiteral("Moon"));
    EXPECT_EQ(by["quiet water"].item.chapterTitle, QStringLiteral("Stored")); // a blank custom title is skipped
    EXPECT_EQ(by["iron"].owner.title, QStringLiteral("Salt & Iron"));
    EXPECT_EQ(by["iron"].owner.source, QStringLiteral("local"));
    EXPECT_EQ(by["iron"].item.chapterTitle, QStringLiteral("Harbour"));
    EXPECT_EQ(by["tie"].owner.title, QStringLiteral("Novel Wins"));
    EXPECT_FALSE(by["newest"].owner.title.has_value());

    // The newest mark has no owner: its group still comes last.
    const auto groups = groupMarks(all, QString());
    // By newest mark alone the order would be gone (900), salt (200), tie (150), moon (100).
    // Putting the ownerless group last makes it salt, tie, moon, gone.
    ASSERT_EQ(groups.size(), 4);
    EXPECT_EQ(groups[0].owner->novelKey, QStringLiteral("book:salt"));
    EXPECT_FALSE(groups[3].owner.has_value());

    EXPECT_EQ(read([](SqlConnection &c) { return MarksQueries::libraryTitleOf(c, QStringLiteral("book:salt")); }),
              QStringLiteral("Salt & Iron"));
    EXPECT_EQ(read([](SqlConnection &c) { return MarksQueries::libraryTitleOf(c, QStringLiteral("gone")); }), std::nullopt);
}

TEST(GroupMarks, SearchOrderAndGroups)
{
    const auto at = [](int s) { return QDateTime::fromSecsSinceEpoch(s); };
    const MarkOwner moon{QStringLiteral("moon"), QStringLiteral("Moon River"), {}, {}, {}, {}};
    const MarkOwner salt{QStringLiteral("book:salt"), QStringLiteral("Salt"), {}, {}, {}, {}};
    // Listed oldest first, so the expected newest-first result cannot come from simply keeping the
    // input order.
    QList<MarkEntry<BookmarkItem>> entries{
        {moon, {1, moon.novelKey, 0, 0.1, QStringLiteral("Old tide"), at(10)}},
        {salt, {2, salt.novelKey, 0, 0.1, QString(), at(20)}},
        {moon, {3, moon.novelKey, 0, 0.1, QStringLiteral("Harbour"), at(30)}},
    };
    // Groups follow their newest mark; entries stay newest first.
    auto groups = groupMarks(entries, QString());
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups[0].owner->novelKey, QStringLiteral("moon"));
    EXPECT_EQ(groups[0].entries[0].item.id, 3);
    EXPECT_EQ(groups[0].entries[1].item.id, 1);

    struct Case {
        QString query;
        // The ids are those left after the search, read group by group, so each list checks the
        // matches and their order at once.
        QList<qint64> ids;
    } cases[] = {
        {QStringLiteral("  TIDE "), {1}},       // trimmed, any case
        {QStringLiteral("salt"), {2}},          // an unlabelled bookmark is found through its owner's title
        {QStringLiteral("river"), {3, 1}},      // owner titles count for every entry
        {QStringLiteral("nothing"), {}},
    };
    for (const Case &c : cases) {
        QList<qint64> ids;
        for (const auto &g : groupMarks(entries, c.query))
            for (const auto &e : g.entries)
                ids << e.item.id;
        EXPECT_EQ(ids, c.ids) << c.query.toStdString();
    }

    // A note is ordered by its last change.
    const ChapterNoteItem note{7, moon.novelKey, 1, QStringLiteral("b"), at(50), std::nullopt};
    // createdAt() returns the note's change time, so notes can be ordered through the same call as
    // highlights and bookmarks.
    EXPECT_EQ(MarkEntry<ChapterNoteItem>({moon, note}).createdAt(), at(50));
}

TEST(HighlightFilter, ChapterColourNoteAndOrder)
{
    const auto at = [](qint64 s) { return QDateTime::fromSecsSinceEpoch(s); };
    // The input order 1, 2, 3, 4 matches neither sort order, so an unsorted result fails.
    const QList<MarkHighlightItem> all{
        {1, "n", 2, 50, 60, "gold", "", at(30), "", {}, false},
        {2, "n", 0, 10, 20, "blue", "why", at(10), "", {}, false},
        {3, "n", 2, 5, 9, "gold", "yes", at(20), "", {}, false},
        {4, "n", 0, 0, 5, "Gold", "", at(40), "", {}, false},
    };
    const auto ids = [](const QList<MarkHighlightItem> &items) {
        QList<qint64> out;
        for (const MarkHighlightItem &h : items)
            out << h.id;
        return out;
    };
    struct Case { HighlightFilter filter; QList<qint64> expected; bool active; };
    // The filter's values are chapter, colour key, notes only and sort order. Chapter -1 means any
    // chapter, because 0 is a real one. Conditions add up: {0, "blue", true} leaves just id 2. A
    // filter that matches nothing, such as chapter 5, still counts as active.
    const QList<Case> cases{
        {{}, {4, 2, 3, 1}, false},                                        // reading order: chapter, then offset
        {{-1, {}, false, HighlightSort::dateDesc}, {4, 1, 3, 2}, false},  // the order is not a filter
        {{2}, {3, 1}, true},
        {{-1, "gold"}, {3, 1}, true},                                     // the key exactly ("Gold" is another)
        {{-1, {}, true}, {2, 3}, true},
        {{0, "blue", true}, {2}, true},
        {{5}, {}, true},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ids(applyHighlightFilter(all, c.filter)), c.expected);
        EXPECT_EQ(c.filter.active(), c.active);
    }
    // Chapters 2, 0, 2, 0 come back once each in ascending order, while the colours below keep the
    // order of their first appearance and stay case-sensitive.
    EXPECT_EQ(highlightChapters(all), (QList<int>{0, 2}));
    EXPECT_EQ(highlightColorKeys(all), (QStringList{"gold", "blue", "Gold"}));
}

// One novel's highlight list (notebook, bookmark sheet, export) names a chapter by its stored title; only the
// library-wide marks list and the chapter notes take the user's own chapter title.
TEST_F(MarksDb, ANovelsHighlightsKeepTheStoredChapterTitleWhereTheLibraryListTakesTheRenamedOne)
{
    exec(QStringLiteral("INSERT INTO novels (novel_key, title, cover_url, author, added_at, last_read_at) VALUES "
                        "('moon', 'Moon', '', '', 0, 0)"));
    // The spaces around the custom title check that it is trimmed as well as preferred.
    exec(QStringLiteral("INSERT INTO chapters (novel_key, idx, title, custom_title, cached_at) VALUES "
                        "('moon', 0, 'Stored', ' Renamed ', 0)"));
    exec(QStringLiteral("INSERT INTO highlights (novel_key, chapter_idx, start_offset, end_offset, color, created_at, "
                        "snippet, uuid) VALUES ('moon', 0, 0, 4, 'gold', 100, 'tide', 'u1')"));
    exec(QStringLiteral("INSERT INTO chapter_notes (novel_key, chapter_idx, body, created_at) VALUES ('moon', 0, 'x', 100)"));

    const auto mine = read([](SqlConnection &c) { return MarksQueries::highlightsOf(c, QStringLiteral("moon")); });
    // Stops the test here on a wrong count, since indexing an empty list below would be invalid.
    ASSERT_EQ(mine.size(), 1);
    EXPECT_EQ(mine[0].chapterTitle, QStringLiteral("Stored"));
    const auto all = read([](SqlConnection &c) { return MarksQueries::allHighlights(c); });
    ASSERT_EQ(all.size(), 1);
    EXPECT_EQ(all[0].item.chapterTitle, QStringLiteral("Renamed"));
    const auto notes = read([](SqlConnection &c) { return MarksQueries::chapterNotesOf(c, QStringLiteral("moon")); });
    ASSERT_EQ(notes.size(), 1);
    EXPECT_EQ(notes[0].chapterTitle, QStringLiteral("Renamed"));
}
