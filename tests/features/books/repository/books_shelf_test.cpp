/*
 * Checks how the books shelf turns database rows into a sorted, filtered and counted list, first
 * on rows built in memory, then against a real database file. The database tests share a fixture
 * that works in a temporary directory and aims the HTTP client at a local fake server. Rows go in
 * through the tables and come back by query or through BooksShelfState, which picks up table
 * changes by itself. That pick-up arrives later, so waits stand between a change and the checks
 * that depend on it.
 */
#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/tables/generated/book_categories_table.h"
#include "core/database/tables/generated/book_progresses_table.h"
#include "core/database/tables/generated/library_categories_table.h"
#include "core/database/tables/generated/user_books_table.h"
#include "core/logging/log.h"
#include "core/network/http_client.h"
#include "core/config/preference_store.h"
#include "core/state/app_scope.h"
#include "core/storage/book_storage.h"
#include "core/storage/chapter_storage.h"
#include "features/books/data/book_repository.h"
#include "features/books/data/book_shelf_queries.h"
#include "features/books/domain/book_shelf.h"
#include "features/books/presentation/books_shelf_state.h"
#include "features/library/presentation/providers/shelf_notifiers.h"
#include "support/fake_http_server.h"
#include "support/run_task.h"
#include "support/temp_data_dir.h"
#include "support/wait_until.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <gtest/gtest.h>

namespace {

// Minutes after a fixed start, so a larger number is a later time and the orders below can be
// worked out from the small numbers alone.
QDateTime at(int minutes) { return QDateTime::fromSecsSinceEpoch(1'700'000'000 + minutes * 60); }

// The title equals the key, the status stays unset and the book has ten sections, which the
// progress sums rely on. Leaving out read gives a book that was never opened.
UserBookLocal row(const QString &key, const QString &format = QStringLiteral("epub"), int added = 0,
                  std::optional<int> read = std::nullopt)
{
    UserBookLocal r;
    r.bookKey = key;
    r.title = key;
    r.format = format;
    r.sectionCount = 10;
    r.source = QStringLiteral("local");
    r.createdAt = at(added);
    if (read)
        r.lastReadAt = at(*read);
    return r;
}

QStringList keys(const QList<UserBookLocal> &rows)
{
    QStringList out;
    for (const UserBookLocal &r : rows)
        out << r.bookKey;
    return out;
}

QStringList keys(const QList<BookLibraryItem> &items)
{
    QStringList out;
    for (const BookLibraryItem &i : items)
        out << i.book.bookKey;
    return out;
}

TEST(BookShelfRules, ProgressFromTheProgressRow)
{
    // Progress is (section + scroll) / sections, limited to 1: (3 + 0.5) / 10 is 0.35, and 12 / 10
    // stops at 1.0 while currentSection stays 12. Zero sections give 0 instead of a division by
    // zero. A scroll of 0.01 in section 0 is enough for started, a row at 0 and 0 is not.
    struct Case {
        int sections;
        std::optional<std::pair<int, double>> at;
        double progress;
        int section;
        bool started;
    } cases[] = {
        {10, std::pair{3, 0.5}, 0.35, 3, true},
        {10, std::pair{0, 0.0}, 0.0, 0, false},
        {10, std::pair{0, 0.01}, 0.001, 0, true},
        {0, std::pair{3, 0.5}, 0.0, 3, true},
        {10, std::pair{12, 0.0}, 1.0, 12, true},
        {10, std::nullopt, 0.0, 0, false},
    };
    for (const Case &c : cases) {
        UserBookLocal r = row(QStringLiteral("b"));
        r.sectionCount = c.sections;
        std::optional<BookProgressLocal> p;
        if (c.at) {
            p = BookProgressLocal{};
            p->bookKey = r.bookKey;
            p->sectionIdx = c.at->first;
            p->scrollPct = c.at->second;
        }
        const BookLibraryItem item = bookLibraryItem(r, p);
        EXPECT_NEAR(item.progress, c.progress, 1e-9) << c.sections;
        EXPECT_EQ(item.currentSection, c.section);
        EXPECT_EQ(item.started, c.started);
    }
}

TEST(BookShelfRules, SortsFiltersAndFacets)
{
    // Activity order as read: b (read 50), a (read 10), c and d never opened (d added later).
    UserBookLocal a = row(QStringLiteral("a"), QStringLiteral("epub"), 5, 10);
    // In upper case, yet grouped with d's pdf in the format sort and counted with it in the
    // facets.
    UserBookLocal b = row(QStringLiteral("b"), QStringLiteral("PDF"), 1, 50);
    UserBookLocal c = row(QStringLiteral("c"), QStringLiteral("epub"), 40);
    UserBookLocal d = row(QStringLiteral("d"), QStringLiteral("pdf"), 60);
    a.title = QStringLiteral("Zebra");
    a.customTitle = QStringLiteral("   ");  // blank: sorts by its own title
    b.customTitle = QStringLiteral("apple");
    c.title = QStringLiteral("Mango");
    d.title = QStringLiteral("banana");
    c.readingStatus = QStringLiteral("finished");
    // The opened books come first by reading time, then the unopened ones by adding time. The
    // format sort ranks differently: there an unopened book's adding time competes directly with
    // reading times.
    const QList<UserBookLocal> rows{b, a, d, c};

    // Names are compared without case: apple, banana, Mango, Zebra. Comparing raw character codes
    // would put Mango and Zebra first.
    EXPECT_EQ(keys(BookShelf::sortRows(rows, BookShelf::kSortTitle)), (QStringList{"b", "d", "c", "a"}));
    EXPECT_EQ(keys(BookShelf::sortRows(rows, BookShelf::kSortDateAdded)), (QStringList{"d", "c", "a", "b"}));
    // Format, then most recent activity: c (added 40) before a (read 10); d (added 60) before b (read 50).
    EXPECT_EQ(keys(BookShelf::sortRows(rows, BookShelf::kSortFormat)), (QStringList{"c", "a", "d", "b"}));
    EXPECT_EQ(keys(BookShelf::sortRows(rows, QStringLiteral("whatever"))), keys(rows));
    UserBookLocal placed = a;
    placed.shelfPosition = 1.0;
    // Books without a position lead, latest added first: c (added 40) comes before b (added 1)
    // although b was read at 50. The placed book follows.
    EXPECT_EQ(keys(BookShelf::sortRows({placed, b, c}, BookShelf::kSortCustom)), (QStringList{"c", "b", "a"}));

    BookShelfFilters filters;
    // The value none stands for books with no reading status, so hiding it leaves c, the one row
    // that has a status.
    filters.hiddenStatuses = {QStringLiteral("none")};
    EXPECT_EQ(keys(BookShelf::filterRows(rows, filters)), QStringList{"c"});
    filters.hiddenStatuses = {QStringLiteral("finished")};
    filters.formats = {QStringLiteral("epub")};
    EXPECT_EQ(keys(BookShelf::filterRows(rows, filters)), QStringList{"a"});

    // Equal counts list EPUB before PDF; format names in lower case.
    EXPECT_EQ(BookShelf::formatFacets(rows),
              (QList<BookFormatFacet>{{QStringLiteral("epub"), 2}, {QStringLiteral("pdf"), 2}}));
}

class BooksShelfDbTest : public ::testing::Test
{
protected:
    BooksShelfDbTest()
    {
        QDir(m_data.path()).mkpath(QStringLiteral("books"));
        // Both stores take their root from process-wide settings, so the temporary paths must be
        // in place before a test reaches the stores, and the destructor has to clear them again.
        BookStorage::setRootForTests(m_data.filePath(QStringLiteral("books")));
        ChapterStorage::setRootForTests(m_data.filePath(QStringLiteral("chapters")));
        m_db = std::make_unique<AppDatabase>(m_data.filePath(AppDatabase::fileName()));
        BaseOptions options;
        options.baseUrl = m_api.origin();
        m_client = std::make_unique<HttpClient>(options);
        m_repo = std::make_unique<BookRepository>(*m_db, *m_client);
    }
    ~BooksShelfDbTest() override
    {
        // The repository was built on the database and goes first. Both are gone before m_data,
        // which is declared first and so destroyed last.
        m_repo.reset();
        m_db.reset();
        BookStorage::setRootForTests(QString());
        ChapterStorage::setRootForTests(QString());
    }

    void exec(const SqlStatement &s) { runTask(m_db->execute(s.sql, s.args)); }
    void add(const UserBookLocal &r) { exec(m_db->userBooks().insert(r)); }
    void category(const QString &uuid, bool hidden)
    {
        exec(m_db->libraryCategories().insert(
            LibraryCategoriesCompanion::insert(uuid, uuid, QStringLiteral("#fff"), 0, at(0)).withIsHidden(hidden)));
    }
    void member(const QString &key, const QString &uuid)
    {
        exec(m_db->bookCategories().insert(BookCategoriesCompanion::insert(key, uuid, at(0))));
    }
    // T has to be named at the call, as it cannot be deduced from a lambda or function pointer
    // through std::function.
    template <class T>
    T read(std::function<T(SqlConnection &)> job)
    {
        return runTask(m_db->run(job));
    }
    // The leading :: reaches the global helper; without it the name would find this method and
    // call itself endlessly.
    static bool waitUntil(const std::function<bool()> &done) { return ::waitUntil(done); }

    TempDataDir m_data;
    FakeHttpServer m_api;
    std::unique_ptr<AppDatabase> m_db;
    std::unique_ptr<HttpClient> m_client;
    std::unique_ptr<BookRepository> m_repo;
};

TEST_F(BooksShelfDbTest, CategoriesAndHiddenCategories)
{
    add(row(QStringLiteral("plain"), QStringLiteral("epub"), 1));
    add(row(QStringLiteral("inA"), QStringLiteral("pdf"), 2));
    add(row(QStringLiteral("secret"), QStringLiteral("epub"), 3));
    category(QStringLiteral("A"), false);
    category(QStringLiteral("H"), true);
    member(QStringLiteral("inA"), QStringLiteral("A"));
    member(QStringLiteral("secret"), QStringLiteral("H"));

    auto visible = [&](std::optional<QString> cat) {
        return keys(read<QList<UserBookLocal>>(
            [cat](SqlConnection &conn) { return BookShelfQueries::visibleRows(conn, cat); }));
    };
    // Without a category the answer leaves out secret, because its category H is hidden, and lists
    // the rest newest first. Asking for H directly still returns it, and it does not count as
    // uncategorized.
    EXPECT_EQ(visible(std::nullopt), (QStringList{"inA", "plain"}));
    EXPECT_EQ(visible(QStringLiteral("A")), QStringList{"inA"});
    EXPECT_EQ(visible(QStringLiteral("H")), QStringList{"secret"});
    EXPECT_EQ(visible(BookShelfFilters::kUncategorized), QStringList{"plain"});

    const auto counts = read<QHash<QString, int>>(&BookShelfQueries::categoryCounts);
    EXPECT_EQ(counts.value(QStringLiteral("A")), 1);
    EXPECT_EQ(counts.value(QStringLiteral("H")), 1);
    EXPECT_EQ(read<int>(&BookShelfQueries::uncategorizedCount), 1);
}

TEST_F(BooksShelfDbTest, LibraryAllShelfBooks)
{
    UserBookLocal a = row(QStringLiteral("a"), QStringLiteral("epub"), 1, 30);
    a.readingStatus = QStringLiteral("finished");
    UserBookLocal b = row(QStringLiteral("b"), QStringLiteral("epub"), 2, 20);
    b.shelfPosition = 1.0;
    UserBookLocal c = row(QStringLiteral("c"), QStringLiteral("pdf"), 3);
    for (const auto &r : {a, b, c})
        add(r);
    auto shelf = [&](QString sort, QSet<QString> hidden, bool sources) {
        return read<LibraryShelfBooks>([=](SqlConnection &conn) {
            return BookShelfQueries::libraryShelfBooks(conn, std::nullopt, sort, hidden, sources);
        });
    };
    const auto plain = shelf(QStringLiteral("titleAZ"), {}, false);
    EXPECT_EQ(keys(plain.items), (QStringList{"a", "b", "c"}));  // activity order; the library merges
    EXPECT_EQ(plain.total, 3);
    // c and a have no position and come first, latest added first (3, then 1), ahead of the placed
    // b. Reading time plays no part, or a would lead.
    EXPECT_EQ(keys(shelf(QStringLiteral("custom"), {}, false).items), (QStringList{"c", "a", "b"}));
    EXPECT_EQ(keys(shelf(QStringLiteral("lastRead"), {QStringLiteral("finished")}, false).items),
              (QStringList{"b", "c"}));
    EXPECT_EQ(keys(shelf(QStringLiteral("lastRead"), {QStringLiteral("none")}, false).items), QStringList{"a"});
    // With the last argument true the list is empty, but the total still counts the three books.
    const auto sourced = shelf(QStringLiteral("lastRead"), {}, true);
    EXPECT_TRUE(sourced.items.isEmpty());
    EXPECT_EQ(sourced.total, 3);
}

TEST_F(BooksShelfDbTest, StateFollowsTablesAndFilters)
{
    add(row(QStringLiteral("e1"), QStringLiteral("epub"), 1));
    add(row(QStringLiteral("p1"), QStringLiteral("pdf"), 2));
    // Captures from before the state exists, so a change line written while it starts up would be
    // counted in the check for exactly one line.
    LogCapture changes;
    BooksSort sort;
    BooksShelfState state(*m_db, *m_repo, sort);
    ASSERT_TRUE(waitUntil([&] { return state.hasItems() && state.hasFacets(); }));
    EXPECT_EQ(keys(state.items()), (QStringList{"p1", "e1"}));
    // The books table's contents at start are no change; a new book is, with the table's new row count.
    add(row(QStringLiteral("t1"), QStringLiteral("txt"), 0));
    ASSERT_TRUE(waitUntil([&] { return state.items().size() == 3; }));
    ASSERT_TRUE(waitUntil([&] { return changes.contains(QStringLiteral("[_userBooksSignal] table changed (rows=3)")); }));
    // Has to be checked before the deletion below, which changes the same table again.
    EXPECT_EQ(changes.lines().filter(QStringLiteral("[_userBooksSignal]")).size(), 1);
    exec(m_db->userBooks().deleteWhere(SqlFilter::equals(m_db->userBooks().bookKey(), SqlValue{QStringLiteral("t1")})));
    ASSERT_TRUE(waitUntil([&] { return state.items().size() == 2; }));

    // A progress row changes the item without any filter change.
    BookProgressLocal p;
    p.bookKey = QStringLiteral("e1");
    // Section 5 of 10 gives 0.5, which passes the 0.4 bound awaited below. The size test there
    // comes first because last() needs a non-empty list.
    p.sectionIdx = 5;
    p.updatedAt = at(3);
    exec(m_db->bookProgresses().insert(p));
    ASSERT_TRUE(waitUntil([&] { return state.items().size() == 2 && state.items().last().progress > 0.4; }));

    // The format filter narrows the list but not the facets.
    state.setFormatFilter({QStringLiteral("pdf")});
    EXPECT_EQ(state.items().size(), 2);  // the previous answer stands until the new one arrives
    ASSERT_TRUE(waitUntil([&] { return state.hasItems() && keys(state.items()) == QStringList{"p1"}; }));
    EXPECT_EQ(state.facets().size(), 2);

    // deleteMany goes on past a failed key (the service refuses to remove the server book).
    UserBookLocal server = row(QStringLiteral("s1"), QStringLiteral("pdf"), 3);
    // The server source makes deletion go through the service, which the route below answers with
    // 500. As a pdf the book passes the format filter that is still set, so it shows up in the
    // final list.
    server.source = QStringLiteral("server");
    add(server);
    m_api.route("DELETE", QStringLiteral("/books/s1"), [](const FakeHttpRequest &) { return FakeHttpReply::empty(500); });
    LogCapture log;
    // s1 stands between the other two keys, so the removal of p1 shows that the loop went on after
    // the failure.
    runTask(state.deleteMany({QStringLiteral("e1"), QStringLiteral("s1"), QStringLiteral("p1")}));
    EXPECT_EQ(log.lines().filter(QStringLiteral("[BooksLibrary] deleteMany: ")).size(), 1);
    EXPECT_TRUE(log.contains(QStringLiteral("[BooksLibrary] deleteMany: s1 failed: ")));
    ASSERT_TRUE(waitUntil([&] { return keys(state.items()) == QStringList{"s1"}; }));
}

TEST_F(BooksShelfDbTest, CustomSortSurvivesARestartOfTheShelf)
{
    // Position 0.0 counts as placed. The two orders differ for these rows: reading puts older
    // first, the custom order puts newer first because it has no position.
    UserBookLocal older = row(QStringLiteral("older"), QStringLiteral("epub"), 1, 50);
    older.shelfPosition = 0.0;
    add(older);
    add(row(QStringLiteral("newer"), QStringLiteral("epub"), 2));
    // Acts out a fresh start with a new scope and a new shelf per call. The state is declared
    // after the scope and so is destroyed before it. The check inside is EXPECT, since ASSERT's
    // bare return does not compile in a lambda that returns a value.
    const auto shelfAfterStart = [&] {
        ScopedAppScope scope;
        auto state = std::make_unique<BooksShelfState>(*m_db, *m_repo, BooksSort::instance());
        EXPECT_TRUE(waitUntil([&] { return state->hasItems(); }));
        return std::pair{state->filters().sort, keys(state->items())};
    };
    // Activity order at first: the opened book leads.
    EXPECT_EQ(shelfAfterStart(), (std::pair{QStringLiteral("lastRead"), QStringList{"older", "newer"}}));
    {
        ScopedAppScope scope;
        BooksShelfState state(*m_db, *m_repo, BooksSort::instance());
        state.setSort(QStringLiteral("custom"));
        EXPECT_EQ(state.filters().sort, QStringLiteral("custom"));
        EXPECT_EQ(AppScope::instance().prefs().getBool(QStringLiteral("books_sort_custom")), true);
    }
    // The next start opens in the custom order: the unplaced book first.
    EXPECT_EQ(shelfAfterStart(), (std::pair{QStringLiteral("custom"), QStringList{"newer", "older"}}));
    {
        ScopedAppScope scope;
        BooksShelfState state(*m_db, *m_repo, BooksSort::instance());
        state.setSort(QStringLiteral("titleAZ"));
        // Choosing titleAZ removes the key instead of storing false, and is not remembered itself:
        // the next start falls back to lastRead.
        EXPECT_FALSE(AppScope::instance().prefs().containsKey(QStringLiteral("books_sort_custom")));
    }
    EXPECT_EQ(shelfAfterStart().first, QStringLiteral("lastRead"));
}

TEST_F(BooksShelfDbTest, FinishedServerImportFetchesThenDownloads)
{
    LogCapture log;
    // The failed fetch is logged and the task still ends normally; with no book there is nothing
    // to download, so no download may be in flight.
    m_api.route("GET", QStringLiteral("/books/gone"), [](const FakeHttpRequest &) { return FakeHttpReply::empty(500); });
    runTask(finishServerImport(*m_repo, QStringLiteral("gone")));
    EXPECT_TRUE(log.contains(QStringLiteral("[importJobTracker] post-import get(gone) failed: ")));
    EXPECT_TRUE(m_repo->downloadsInFlight().isEmpty());

    m_api.route("GET", QStringLiteral("/books/new"), [](const FakeHttpRequest &) {
        return FakeHttpReply::json(QJsonObject{{QStringLiteral("book_key"), QStringLiteral("new")},
                                               {QStringLiteral("title"), QStringLiteral("New")},
                                               {QStringLiteral("section_count"), 2}});
    });
    runTask(finishServerImport(*m_repo, QStringLiteral("new")));
    // The download can go on after the import task returns, hence the wait. No route serves the
    // sections, so index 1 fails, yet the done line still appears: a failed section does not end
    // the run.
    ASSERT_TRUE(waitUntil([&] { return log.contains(QStringLiteral("downloadAllSections(new) done in ")); }));
    EXPECT_TRUE(log.contains(QStringLiteral("auto-download new idx=1 failed: ")));
}

} // namespace
