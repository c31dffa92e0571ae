/*
 * These tests run the book repository against a real database in a temporary data folder, real
 * files, and two fake HTTP servers: one plays the book service, the other the CDN that holds the
 * section texts. The fixture wires these together and offers helpers that seed rows directly, so a
 * test can set up states the repository has to recover from. Each test then calls the repository
 * and compares its answer with the rows, files, log lines and requests left behind. The storage
 * roots are process-wide settings, so they must be set before the first file is written and
 * cleared when the fixture ends.
 */
#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/tables/generated/book_sections_table.h"
#include "core/database/tables/generated/pending_book_removals_table.h"
#include "core/database/tables/generated/user_books_table.h"
#include "core/logging/log.h"
#include "core/network/http_client.h"
#include "core/state/app_scope.h"
#include "core/storage/book_storage.h"
#include "core/storage/chapter_storage.h"
#include "features/books/data/book_repository.h"
#include "support/fake_clock.h"
#include "support/fake_http_server.h"
#include "support/run_task.h"
#include "support/temp_data_dir.h"
#include "support/wait_until.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>

namespace {

// Creates missing parent folders first, because opening a QFile for writing does not create them.
// The gtest ASSERT macro returns from the function it stands in, which needs a void return type;
// on failure it leaves only this helper and the calling test goes on. The bytes are flushed when
// the QFile is destroyed at the end of the function.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// gtest builds a new fixture for each test, so every test starts with an empty folder, a new
// database and servers with no routes and no recorded requests.
class BookRepositoryTest : public ::testing::Test
{
protected:
    BookRepositoryTest()
    {
        QDir(m_data.path()).mkpath(QStringLiteral("books"));
        // The storage classes are used through static calls, so the root is handed to them
        // globally instead of through the repository. It has to point into the temporary folder
        // before a test seeds a file.
        BookStorage::setRootForTests(booksRoot());
        ChapterStorage::setRootForTests(m_data.filePath(QStringLiteral("chapters")));
        m_db = std::make_unique<AppDatabase>(m_data.filePath(AppDatabase::fileName()));
        BaseOptions options;
        // Relative request paths such as "/books/srv" go to the fake service. Section texts are
        // fetched from the full address the service returns, which is how the second server comes
        // into play.
        options.baseUrl = m_api.origin();
        m_client = std::make_unique<HttpClient>(options);
        m_repo = std::make_unique<BookRepository>(*m_db, *m_client);
    }
    ~BookRepositoryTest() override
    {
        // The repository was built on references to the database and the client, so it goes first.
        // The client is left to the member destruction that follows this body, and the database is
        // closed before the temporary folder is removed.
        m_repo.reset();
        m_db.reset();
        BookStorage::setRootForTests(QString());
        ChapterStorage::setRootForTests(QString());
    }

    QString booksRoot() const { return m_data.filePath(QStringLiteral("books")); }
    BookRepository &repo() { return *m_repo; }
    AppDatabase &db() { return *m_db; }

    // Inserts straight into the table without the repository, so no signal, request or sync mark
    // comes from seeding. The title is derived from the key ("local-a" gives "Title local-a"),
    // which later checks rely on to see that a row was left alone. The adjust callback runs last
    // and can therefore override any column set here.
    void addBook(const QString &key, const QString &source, int sections,
                 std::function<UserBooksCompanion(UserBooksCompanion)> adjust = {})
    {
        UserBooksCompanion row = UserBooksCompanion::insert(key, QStringLiteral("Title ") + key, QStringLiteral("epub"),
                                                            QDateTime::currentDateTime())
                                     .withSource(source)
                                     .withSectionCount(qint64(sections));
        if (adjust)
            row = adjust(row);
        const SqlStatement s = db().userBooks().insert(row);
        runTask(db().execute(s.sql, s.args));
    }
    // Takes the path and the downloaded mark as given, without checking that a file exists, so
    // tests can store contradictory states. An empty title becomes "S" plus the index, for example
    // "S0" for section 0.
    void addSection(const QString &key, int idx, const QString &path, bool downloaded, const QString &title = {})
    {
        const SqlStatement s = db().bookSections().insert(
            BookSectionsCompanion::insert(key, idx, title.isEmpty() ? QStringLiteral("S") + QString::number(idx) : title,
                                          QDateTime::currentDateTime())
                .withContentPath(path)
                .withIsDownloaded(downloaded));
        runTask(db().execute(s.sql, s.args));
    }
    // Reads the row afresh from the database on each call, which makes it usable inside a polling
    // condition. The table, key and index are captured by value because the job runs on the
    // database worker. The result is empty when there is no row, so a test that dereferences it
    // directly expects the row to exist.
    std::optional<BookSectionLocal> section(const QString &key, int idx)
    {
        const auto rows = runTask(db().run([table = db().bookSections(), key, idx](SqlConnection &conn) {
            return conn.selectRows(table,
                                   QStringLiteral("SELECT * FROM book_sections WHERE book_key = ? AND section_idx = ?"),
                                   {SqlValue{key}, SqlValue{qint64(idx)}});
        }));
        return rows.isEmpty() ? std::nullopt : std::optional<BookSectionLocal>(rows.first());
    }
    // The same kind of direct lookup for the book row; an empty result is how the delete test sees
    // that a book is gone.
    std::optional<UserBookLocal> book(const QString &key)
    {
        const auto rows = runTask(db().run([table = db().userBooks(), key](SqlConnection &conn) {
            return conn.selectRows(table, QStringLiteral("SELECT * FROM user_books WHERE book_key = ?"),
                                   {SqlValue{key}});
        }));
        return rows.isEmpty() ? std::nullopt : std::optional<UserBookLocal>(rows.first());
    }
    // The service answers a section request with the CDN address of "/text/<idx>".
    void serveSections(const QString &key, const QByteArray &encodedKey = {})
    {
        // The route must match the path as it is sent, so a key with reserved characters is passed
        // in its encoded form as well. Without one, the plain key is used.
        const QString seg = encodedKey.isEmpty() ? key : QString::fromLatin1(encodedKey);
        // Indexes 0 to 11 are served, more than the ten sections of the largest book here. A
        // request past the end of such a book would thus be answered and show up in the CDN's
        // list.
        for (int i = 0; i < 12; ++i) {
            m_api.route("GET", QStringLiteral("/books/") + seg + QStringLiteral("/sections/") + QString::number(i),
                        [this, i](const FakeHttpRequest &) {
                            // The path is appended without a leading slash, while the CDN route
                            // below starts with one: the origin already ends in a slash.
                            return FakeHttpReply::json(QJsonObject{
                                {QStringLiteral("url"), m_cdn.origin() + QStringLiteral("text/") + QString::number(i)}});
                        });
            m_cdn.route("GET", QStringLiteral("/text/") + QString::number(i), [i](const FakeHttpRequest &) {
                return FakeHttpReply::text("text of " + QByteArray::number(i));
            });
        }
    }
    // Reduces the CDN requests to their section numbers, so "/text/7" becomes 7. Sorting makes the
    // list comparable although parallel downloads may arrive in any order. Duplicates are kept, so
    // a section fetched twice makes the comparison fail. A last segment that is not a number would
    // count as 0, so this only suits the "/text/<idx>" routes.
    QList<int> cdnIndexes() const
    {
        QList<int> out;
        for (const FakeHttpRequest &r : m_cdn.requests())
            out << r.path.section(u'/', -1).toInt();
        std::sort(out.begin(), out.end());
        return out;
    }

    // Declared first and so destroyed last: the database, client and servers are gone before the
    // folder is.
    TempDataDir m_data;
    FakeHttpServer m_api;
    FakeHttpServer m_cdn;
    std::unique_ptr<AppDatabase> m_db;
    std::unique_ptr<HttpClient> m_client;
    std::unique_ptr<BookRepository> m_repo;
};

// Covers three states of a local book's section row: right path without the mark, no path but a
// file in the canonical place, and a mark without any file. The first two are served and their
// rows corrected; the third is an error, since a local book has no service to fetch from.
TEST_F(BookRepositoryTest, StoredHealedAndMissingSections)
{
    addBook(QStringLiteral("local-a"), QStringLiteral("local"), 3);
    // 0: stored at its recorded path but not yet marked; 1: recorded path empty, canonical file present.
    const QString p0 = runTask(BookStorage::write(QStringLiteral("local-a"), 0, QStringLiteral("zero")));
    addSection(QStringLiteral("local-a"), 0, p0, false);
    runTask(BookStorage::write(QStringLiteral("local-a"), 1, QStringLiteral("one")));
    addSection(QStringLiteral("local-a"), 1, QString(), false);
    // The downloaded mark is set here although neither the recorded file nor the canonical one
    // exists, which shows that the mark alone does not count as proof of a stored text.
    addSection(QStringLiteral("local-a"), 2, QStringLiteral("gone/2.txt"), true);

    LogCapture log;
    const SectionResult zero = runTask(repo().sectionText(QStringLiteral("local-a"), 0));
    EXPECT_EQ(zero.text, QStringLiteral("zero"));
    EXPECT_EQ(zero.title, QStringLiteral("S0"));
    EXPECT_TRUE(zero.fromCache);
    EXPECT_TRUE(log.contains(QStringLiteral("[BookRepository] ✓ file cache hit — 4 chars total=")));

    const SectionResult one = runTask(repo().sectionText(QStringLiteral("local-a"), 1));
    EXPECT_EQ(one.text, QStringLiteral("one"));
    EXPECT_TRUE(one.fromCache);
    EXPECT_TRUE(log.contains(QStringLiteral("[BookRepository] ↻ healed stale section path bookKey=local-a idx=1")));
    // The row is polled because its correction may land after the read has already given its
    // answer.
    ASSERT_TRUE(waitUntil([&] { return section(QStringLiteral("local-a"), 1)->isDownloaded; }));
    EXPECT_EQ(section(QStringLiteral("local-a"), 1)->contentPath, BookStorage::relPathFor(QStringLiteral("local-a"), 1));
    ASSERT_TRUE(waitUntil([&] { return section(QStringLiteral("local-a"), 0)->isDownloaded; }));

    try {
        runTask(repo().sectionText(QStringLiteral("local-a"), 2));
        FAIL() << "a missing local file must fail";
    } catch (const BookStateError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Local book section file is missing — bookKey=local-a idx=2"));
    }
    // A key with no folder is refused before any read: never looked up, never asked of the service.
    EXPECT_THROW(runTask(repo().sectionText(QString(), 0)), StorageError);
    // Counts over the whole test: none of the reads, including the two that failed, turned to the
    // service.
    EXPECT_EQ(m_api.requestCount(), 0);
}

// A key without a row is the service's, whatever its shape: the section is asked of the service.
TEST_F(BookRepositoryTest, AKeyWithoutItsRowIsAServerBook)
{
    // The key has the look of an imported book's key, but no book row is added. The repository
    // must go by the row, not by the prefix.
    const QString key = QStringLiteral("local-0123456789abcdef0123456789abcdef");
    // The answer is a valid object without a "url", so the read gets as far as the service and
    // fails there, with a message naming the requested path.
    m_api.route("GET", QStringLiteral("/books/") + key + QStringLiteral("/sections/0"),
                [](const FakeHttpRequest &) { return FakeHttpReply::json(QJsonObject{}); });
    try {
        runTask(repo().sectionText(key, 0));
        FAIL() << "a section without an address must fail";
    } catch (const BookStateError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("No CDN url for /books/") + key + QStringLiteral("/sections/0"));
    }
    ASSERT_EQ(m_api.requestCount(), 1);
    EXPECT_EQ(m_api.requests().first().path, QStringLiteral("/books/") + key + QStringLiteral("/sections/0"));
}

// A read queued behind a busy database worker reads the row and the file in its own job; a stale path heals there.
TEST_F(BookRepositoryTest, ASectionReadWhileTheWorkerIsBusyHealsInItsJob)
{
    addBook(QStringLiteral("local-a"), QStringLiteral("local"), 1);
    runTask(BookStorage::write(QStringLiteral("local-a"), 0, QStringLiteral("zero")));
    // The recorded path leads nowhere while the text lies in the canonical place, so the read can
    // only succeed by healing the path.
    addSection(QStringLiteral("local-a"), 0, QStringLiteral("moved/0.txt"), true);

    // The job below holds a reference to this flag, so the flag must outlive the job; awaiting the
    // held task before the test ends ensures that.
    std::atomic<bool> release{false};
    auto held = db().run([&release](SqlConnection &) {
        while (!release.load())
            QThread::msleep(1);
        return 0;
    });
    LogCapture log;
    auto reading = repo().sectionText(QStringLiteral("local-a"), 0);
    // The worker must be let go before the held task is awaited. In the other order the loop would
    // never end and the test would hang.
    release.store(true);
    runTask(held);
    EXPECT_EQ(runTask(reading).text, QStringLiteral("zero"));
    EXPECT_TRUE(log.contains(QStringLiteral("[BookRepository] ↻ healed stale section path bookKey=local-a idx=0")));
    ASSERT_TRUE(waitUntil([&] {
        return section(QStringLiteral("local-a"), 0)->contentPath == BookStorage::relPathFor(QStringLiteral("local-a"), 0);
    }));
}

// Checks both sides of keeping section rows in memory: repeated reads do without the database, and
// a change made directly in the table is still seen by the next read.
TEST_F(BookRepositoryTest, ASectionReadAgainNeedsNoDatabaseAndFollowsEveryChangeOfItsRow)
{
    const QString key = QStringLiteral("local-r");
    addBook(key, QStringLiteral("local"), 3);
    const QString first = runTask(BookStorage::write(key, 0, QStringLiteral("first")));
    const QString third = runTask(BookStorage::write(key, 2, QStringLiteral("third")));
    // This file lies under the book root but in no book's folder. The row is later pointed at it
    // by a path relative to the root, and its different text shows which path was followed.
    writeFile(booksRoot() + QStringLiteral("/elsewhere.txt"), "second");
    addSection(key, 0, first, true, QStringLiteral("One"));
    addSection(key, 2, third, true, QStringLiteral("Three"));
    EXPECT_EQ(runTask(repo().sectionText(key, 0)).text, QStringLiteral("first"));

    // Read again while the database worker is held: the text comes without it, and so does the first read of
    // another section of the book (the first read took every row of the book).
    std::atomic<bool> release{false};
    std::atomic<bool> holding{false};
    auto held = db().run([&](SqlConnection &) {
        holding = true;
        while (!release)
            QThread::msleep(1);
    });
    // Without this wait the reads could reach the worker before the blocking job does, and would
    // pass even if they needed the database.
    ASSERT_TRUE(waitUntil([&] { return holding.load(); }));
    // The time limit turns a read that waits for the blocked worker into a failed outcome after
    // 2000 ms instead of a hang.
    const TaskOutcome<SectionResult> again = awaitTask(repo().sectionText(key, 0), 2000);
    const TaskOutcome<SectionResult> next = awaitTask(repo().sectionText(key, 2), 2000);
    // The worker is released before the outcomes are asserted. A failing ASSERT leaves the test at
    // once, and the blocked job would then go on looping over flags that no longer exist.
    release = true;
    runTask(held);
    ASSERT_TRUE(again.ok()) << "the second read waited for the database";
    EXPECT_EQ(again.value->text, QStringLiteral("first"));
    EXPECT_EQ(again.value->title, QStringLiteral("One"));
    EXPECT_TRUE(again.value->fromCache);
    ASSERT_TRUE(next.ok()) << "another section's first read waited for the database";
    EXPECT_EQ(next.value->text, QStringLiteral("third"));
    EXPECT_EQ(next.value->title, QStringLiteral("Three"));

    // Changes made by anyone else: a new path and title, then the row removed.
    runTask(db().execute(QStringLiteral("UPDATE book_sections SET content_path = 'elsewhere.txt', title = 'Uno' "
                                        "WHERE book_key = ? AND section_idx = 0"),
                         {SqlValue{key}}));
    // A row kept from before the update would give "first" and "One", so both values show that the
    // new row was used.
    const SectionResult moved = runTask(repo().sectionText(key, 0));
    EXPECT_EQ(moved.text, QStringLiteral("second"));
    EXPECT_EQ(moved.title, QStringLiteral("Uno"));
    runTask(db().execute(QStringLiteral("DELETE FROM book_sections WHERE book_key = ?"), {SqlValue{key}}));
    // Nothing here removed the file of section 0, yet the read fails: for a local book a file in
    // the canonical place is not enough without a section row.
    EXPECT_THROW(runTask(repo().sectionText(key, 0)), BookStateError);

    // A row not marked as downloaded is read from the database each time, so its mark is still made.
    const QString other = runTask(BookStorage::write(key, 1, QStringLiteral("other")));
    addSection(key, 1, other, false);
    EXPECT_EQ(runTask(repo().sectionText(key, 1)).text, QStringLiteral("other"));
    // Had the unmarked row been answered from memory, the step that sets the mark could have been
    // skipped and this wait would time out.
    ASSERT_TRUE(waitUntil([&] { return section(key, 1)->isDownloaded; }));
}

TEST_F(BookRepositoryTest, PathsOutsideTheRootAreNeverRead)
{
    // A row pointing at a file outside the book root: the file is not served; the book (local) reports its
    // section as missing instead.
    const QString outside = m_data.filePath(QStringLiteral("secret.txt"));
    writeFile(outside, "secret");
    addBook(QStringLiteral("local-b"), QStringLiteral("local"), 1);
    // An absolute path to a file that does exist, so the refusal comes from where the file lies
    // and not from its absence.
    addSection(QStringLiteral("local-b"), 0, outside, true);
    EXPECT_THROW(runTask(repo().sectionText(QStringLiteral("local-b"), 0)), BookStateError);

    // A key that looks like a path climbs out of neither the service path nor the book root.
    const QString key = QStringLiteral("../x");
    // Percent-encoding turns "../x" into "..%2Fx". The dots stay, but the slash is encoded, so the
    // key remains a single path segment. No book row is added, which makes this a server book.
    serveSections(key, QUrl::toPercentEncoding(key));
    const SectionResult fetched = runTask(repo().sectionText(key, 0));
    EXPECT_EQ(fetched.text, QStringLiteral("text of 0"));
    ASSERT_EQ(m_api.requestCount(), 1);
    EXPECT_EQ(m_api.requests().first().path, QStringLiteral("/books/..%2Fx/sections/0"));
    const QString stored = BookStorage::resolve(section(key, 0)->contentPath);
    // The slash is part of the prefix so that a sibling folder whose name merely begins like the
    // root's does not match.
    EXPECT_TRUE(stored.startsWith(QDir(booksRoot()).absolutePath() + u'/')) << stored.toStdString();
    // Joined unchanged to the book root, the key would mean "books/../x", which is "x" directly in
    // the data folder. Nothing may have been created there.
    EXPECT_FALSE(QFile::exists(m_data.filePath(QStringLiteral("x"))));
}

// No book row is seeded, so each section goes to the service first. The five cases are an empty
// text, a text without a title, a repeated read, an answer without an address, and an address that
// is not a web address.
TEST_F(BookRepositoryTest, ServerSectionsAreFetchedStoredAndTitled)
{
    const QString key = QStringLiteral("srv");
    m_api.route("GET", QStringLiteral("/books/srv/sections/0"), [this](const FakeHttpRequest &) {
        return FakeHttpReply::json(QJsonObject{{QStringLiteral("url"), m_cdn.origin() + QStringLiteral("empty")},
                                               {QStringLiteral("title"), QStringLiteral("Intro")}});
    });
    m_api.route("GET", QStringLiteral("/books/srv/sections/2"), [this](const FakeHttpRequest &) {
        return FakeHttpReply::json(QJsonObject{{QStringLiteral("url"), m_cdn.origin() + QStringLiteral("two")}});
    });
    m_api.route("GET", QStringLiteral("/books/srv/sections/3"),
                [](const FakeHttpRequest &) { return FakeHttpReply::json(QJsonObject{}); });
    m_api.route("GET", QStringLiteral("/books/srv/sections/4"), [](const FakeHttpRequest &) {
        return FakeHttpReply::json(QJsonObject{{QStringLiteral("url"), QStringLiteral("file:///etc/passwd")}});
    });
    m_cdn.route("GET", QStringLiteral("/empty"), [](const FakeHttpRequest &) { return FakeHttpReply::text(""); });
    m_cdn.route("GET", QStringLiteral("/two"), [](const FakeHttpRequest &) { return FakeHttpReply::text("Zwei"); });

    // An empty body is answered and recorded with an empty path, not as stored.
    const SectionResult empty = runTask(repo().sectionText(key, 0));
    EXPECT_EQ(empty.text, QString());
    EXPECT_EQ(empty.title, QStringLiteral("Intro"));
    EXPECT_FALSE(empty.fromCache);
    EXPECT_EQ(section(key, 0)->contentPath, QString());
    EXPECT_FALSE(section(key, 0)->isDownloaded);

    // No title in the answer and no row: the section's number.
    const SectionResult two = runTask(repo().sectionText(key, 2));
    // Indexes count from 0 and the shown numbers from 1, so index 2 becomes "Section 3".
    EXPECT_EQ(two.title, QStringLiteral("Section 3"));
    EXPECT_TRUE(section(key, 2)->isDownloaded);
    // Served from the store the second time, without the service.
    const int before = m_api.requestCount();
    EXPECT_TRUE(runTask(repo().sectionText(key, 2)).fromCache);
    // Compared with the count taken just before, as earlier reads in this test have already
    // reached the service.
    EXPECT_EQ(m_api.requestCount(), before);

    try {
        runTask(repo().sectionText(key, 3));
        FAIL();
    } catch (const BookStateError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("No CDN url for /books/srv/sections/3"));
    }
    EXPECT_THROW(runTask(repo().sectionText(key, 4)), BookStateError);
    // The refused address leaves no trace in the table, so a later read starts over instead of
    // finding a half-made row.
    EXPECT_FALSE(section(key, 4).has_value());
}

TEST_F(BookRepositoryTest, DownloadAllQueuesOnlyMissingSections)
{
    const QString key = QStringLiteral("srv");
    addBook(key, QStringLiteral("server"), 10);
    // Three of ten sections are stored, and not in one run, so the missing ones have to be found
    // one by one: 2, 3, 4, 6, 7, 8 and 9, the seven in the "7/10" of the log line.
    for (int i : {0, 1, 5}) {
        const QString p = runTask(BookStorage::write(key, i, QStringLiteral("have")));
        addSection(key, i, p, true);
    }
    serveSections(key);
    LogCapture log;
    runTask(repo().downloadAllSections(key));
    EXPECT_EQ(cdnIndexes(), (QList<int>{2, 3, 4, 6, 7, 8, 9}));
    EXPECT_TRUE(log.contains(QStringLiteral("[BookRepository] downloadAllSections(srv) — 7/10 sections, concurrency=4")));
    // Once the task has finished, no section may still be listed as being downloaded.
    EXPECT_TRUE(repo().downloadsInFlight().isEmpty());

    // Emptied so that the next check can only match a line from the second run.
    log.clear();
    runTask(repo().downloadAllSections(key));
    EXPECT_TRUE(log.contains(QStringLiteral("[BookRepository] downloadAllSections(srv) — already complete")));

    // A local book and a key without a row download nothing.
    addBook(QStringLiteral("local-c"), QStringLiteral("local"), 3);
    // The first download filled the CDN's request list; it is cleared so that the count below
    // covers just the two calls that follow.
    m_cdn.clearRequests();
    runTask(repo().downloadAllSections(QStringLiteral("local-c")));
    runTask(repo().downloadAllSections(QStringLiteral("nobody")));
    EXPECT_EQ(m_cdn.requestCount(), 0);
}

TEST_F(BookRepositoryTest, DownloadAllKeepsGoingPastAFailedSection)
{
    const QString key = QStringLiteral("srv");
    addBook(key, QStringLiteral("server"), 3);
    // Registered before serveSections adds its own route for the same path. The test relies on the
    // earlier route winning, so that section 1 answers with status 500.
    m_cdn.route("GET", QStringLiteral("/text/1"), [](const FakeHttpRequest &) { return FakeHttpReply::empty(500); });
    serveSections(key);
    LogCapture log;
    // The task itself completes without throwing although one section failed; the failure appears
    // only in the log and as a missing row.
    runTask(repo().downloadAllSections(key));
    EXPECT_TRUE(log.contains(QStringLiteral("[BookRepository] auto-download srv idx=1 failed: ")));
    EXPECT_TRUE(section(key, 0)->isDownloaded);
    EXPECT_TRUE(section(key, 2)->isDownloaded);
    // The failed section has no row at all, so a later download of the whole book still counts it
    // as missing.
    EXPECT_FALSE(section(key, 1).has_value());
}

// Reading ahead covers the two sections after the given one: from index 3 these are 4 and 5.
TEST_F(BookRepositoryTest, PrefetchReadsTheNextTwoMissingSections)
{
    const QString key = QStringLiteral("srv");
    addBook(key, QStringLiteral("server"), 10);
    serveSections(key);
    repo().prefetch(key, 3);
    // The call gives the test nothing to wait on, so the rows are polled until both sections are
    // stored.
    ASSERT_TRUE(waitUntil([&] { return section(key, 4).has_value() && section(key, 5).has_value(); }));
    // Gives events that are still pending a chance to run, so that an extra request is more likely
    // to be seen by the next check.
    QCoreApplication::processEvents();
    EXPECT_EQ(cdnIndexes(), (QList<int>{4, 5}));

    // Stored sections are not fetched again.
    m_cdn.clearRequests();
    repo().prefetch(key, 3);
    // From index 4 the window is 5 and 6. The call before it finds its whole window stored, so 6
    // is the only index the CDN may see.
    repo().prefetch(key, 4);  // 5 stored, 6 missing
    ASSERT_TRUE(waitUntil([&] { return section(key, 6).has_value(); }));
    EXPECT_EQ(cdnIndexes(), (QList<int>{6}));

    // At the end of an imported book there is nothing to read ahead: no failure is logged for the sections
    // after its last.
    addBook(QStringLiteral("local-a"), QStringLiteral("local"), 2);
    addSection(QStringLiteral("local-a"), 0, runTask(BookStorage::write(QStringLiteral("local-a"), 0, QStringLiteral("zero"))), true);
    addSection(QStringLiteral("local-a"), 1, runTask(BookStorage::write(QStringLiteral("local-a"), 1, QStringLiteral("one"))), true);
    LogCapture log;
    const int asked = m_api.requestCount();
    // Index 1 is the last of two sections, so the window would be 2 and 3, which do not exist.
    repo().prefetch(QStringLiteral("local-a"), 1);
    // There is no event that marks nothing happening, so the test runs the event loop for a fixed
    // time in which a wrong request or log line could appear.
    QTest::qWait(200);
    EXPECT_FALSE(log.contains(QStringLiteral("prefetch idx="))) << log.lines().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(m_api.requestCount(), asked);
}

TEST_F(BookRepositoryTest, GetServesLocalRowsAndStoresServerAnswers)
{
    addBook(QStringLiteral("local-a"), QStringLiteral("local"), 2);
    // Only the book row and this metadata file exist, with no section rows. The word count of 7
    // checked below can therefore only come from the file.
    runTask(BookStorage::writeMeta(
        QStringLiteral("local-a"),
        QJsonObject{{QStringLiteral("sections"),
                     QJsonArray{QJsonObject{{QStringLiteral("idx"), 0}, {QStringLiteral("title"), QStringLiteral("A")}},
                                QJsonObject{{QStringLiteral("idx"), 1}, {QStringLiteral("wordCount"), 7}}}}}));
    const BookDetail local = runTask(repo().get(QStringLiteral("local-a")));
    EXPECT_EQ(local.book.source, QStringLiteral("local"));
    ASSERT_EQ(local.sections.size(), 2);
    EXPECT_EQ(local.sections[1].wordCount, 7);
    EXPECT_EQ(m_api.requestCount(), 0);

    // The service answers under a key that is a local book: the local row is kept as it is.
    auto answer = [](const QString &key) {
        return QJsonObject{{QStringLiteral("book_key"), key},
                           {QStringLiteral("title"), QStringLiteral("From server")},
                           {QStringLiteral("format"), QStringLiteral("pdf")},
                           {QStringLiteral("section_count"), 2},
                           {QStringLiteral("created_at"), QStringLiteral("2024-01-02T03:04:05Z")},
                           {QStringLiteral("sections"),
                            QJsonArray{QJsonObject{{QStringLiteral("idx"), 0}, {QStringLiteral("title"), QStringLiteral("One")}},
                                       QJsonObject{{QStringLiteral("idx"), 1}}}}};
    };
    m_api.route("GET", QStringLiteral("/books/srv"),
                [&](const FakeHttpRequest &) { return FakeHttpReply::json(answer(QStringLiteral("srv"))); });
    // The request is for one key and the answer names another, that of the local book seeded
    // above.
    m_api.route("GET", QStringLiteral("/books/evil"),
                [&](const FakeHttpRequest &) { return FakeHttpReply::json(answer(QStringLiteral("local-a"))); });
    m_api.route("GET", QStringLiteral("/books/blank"), [](const FakeHttpRequest &) { return FakeHttpReply::empty(); });

    const BookDetail server = runTask(repo().get(QStringLiteral("srv")));
    EXPECT_EQ(server.book.title, QStringLiteral("From server"));
    ASSERT_TRUE(book(QStringLiteral("srv")).has_value());
    EXPECT_EQ(book(QStringLiteral("srv"))->source, QStringLiteral("server"));
    EXPECT_EQ(book(QStringLiteral("srv"))->sectionCount, 2);
    // The answer is also kept as the book's metadata file, with a "last_updated" value that the
    // service did not send.
    const auto meta = runTask(BookStorage::readMeta(QStringLiteral("srv")));
    ASSERT_TRUE(meta.has_value());
    EXPECT_EQ(meta->value(QStringLiteral("book_key")).toString(), QStringLiteral("srv"));
    EXPECT_EQ(meta->value(QStringLiteral("sections")).toArray().size(), 2);
    EXPECT_FALSE(meta->value(QStringLiteral("last_updated")).toString().isEmpty());
    const auto fromMeta = runTask(repo().sectionsFromMeta(QStringLiteral("srv")));
    ASSERT_TRUE(fromMeta.has_value());
    // The second section came without a title, so its shown title is made from index 1 as "Section
    // 2".
    EXPECT_EQ((*fromMeta)[1].displayTitle(), QStringLiteral("Section 2"));

    runTask(repo().get(QStringLiteral("evil")));
    // This is the title addBook made from the key. "From server" here would mean that the answer
    // had overwritten the local row.
    EXPECT_EQ(book(QStringLiteral("local-a"))->title, QStringLiteral("Title local-a"));
    EXPECT_EQ(book(QStringLiteral("local-a"))->source, QStringLiteral("local"));

    // An empty body cannot be turned into a book, so the call has to fail. The test leaves the
    // kind of exception open.
    EXPECT_THROW(runTask(repo().get(QStringLiteral("blank"))), std::exception);
    EXPECT_FALSE(runTask(repo().sectionsFromMeta(QStringLiteral("nothing"))).has_value());
}

// The service's answer decides what happens locally. Status 404 means the book is already gone
// there, so the local copy goes too; status 503 leaves row and files in place and the error
// reaches the caller.
TEST_F(BookRepositoryTest, DeleteFollowsTheServiceAnswer)
{
    auto seed = [&](const QString &key, const QString &source) {
        addBook(key, source, 1);
        const QString p = runTask(BookStorage::write(key, 0, QStringLiteral("t")));
        addSection(key, 0, p, true);
    };
    seed(QStringLiteral("gone"), QStringLiteral("server"));
    seed(QStringLiteral("down"), QStringLiteral("server"));
    seed(QStringLiteral("local-d"), QStringLiteral("local"));
    m_api.route("DELETE", QStringLiteral("/books/gone"), [](const FakeHttpRequest &) { return FakeHttpReply::empty(404); });
    m_api.route("DELETE", QStringLiteral("/books/down"), [](const FakeHttpRequest &) { return FakeHttpReply::empty(503); });
    int shelfSignals = 0;
    QObject::connect(&repo(), &BookRepository::shelfChanged, [&] { ++shelfSignals; });

    runTask(repo().deleteBook(QStringLiteral("gone")));
    EXPECT_FALSE(book(QStringLiteral("gone")).has_value());
    EXPECT_FALSE(section(QStringLiteral("gone"), 0).has_value());
    EXPECT_FALSE(QDir(BookStorage::dirFor(QStringLiteral("gone"))).exists());

    EXPECT_THROW(runTask(repo().deleteBook(QStringLiteral("down"))), HttpRequestError);
    EXPECT_TRUE(book(QStringLiteral("down")).has_value());
    EXPECT_TRUE(QDir(BookStorage::dirFor(QStringLiteral("down"))).exists());

    // A local book never reaches the service and is remembered for the sync, stamped by the application's clock.
    ScopedAppScope scope;
    const QDateTime now(QDate(2026, 3, 2), QTime(10, 0), Qt::UTC);
    // The clock must be in place before the delete, since the time stored with the removal is
    // compared exactly, in whole seconds since the epoch.
    scope.scope().set<Clock>(std::make_unique<FakeClock>(now));
    const int requests = m_api.requestCount();
    runTask(repo().deleteBook(QStringLiteral("local-d")));
    EXPECT_EQ(m_api.requestCount(), requests);
    EXPECT_FALSE(book(QStringLiteral("local-d")).has_value());
    const auto removals = runTask(db().select(QStringLiteral("SELECT book_key, client_updated_at FROM pending_book_removals")));
    // A single entry: the server book deleted earlier left none, because the service had already
    // been asked directly.
    ASSERT_EQ(removals.size(), 1);
    EXPECT_EQ(removals.first().value(u"book_key"), SqlValue{QStringLiteral("local-d")});
    EXPECT_EQ(removals.first().value(u"client_updated_at"), SqlValue{now.toSecsSinceEpoch()});
    // One signal for each of the two books that were really removed; the refused delete sends
    // none.
    EXPECT_EQ(shelfSignals, 2);
}

// Each call sets title, author, synopsis and tags together, so a value left out is cleared and not
// kept. Changing the synopsis or tags alone stamps only the custom data, while a changed title or
// author also stamps the entry.
TEST_F(BookRepositoryTest, CustomMetadataQueuesTheEntryOnlyForShownChanges)
{
    addBook(QStringLiteral("b"), QStringLiteral("local"), 1, [](UserBooksCompanion c) {
        return c.withCustomTitle(QStringLiteral("Mine"));
    });
    // The title is trimmed before it is compared: "  Mine " becomes "Mine", which is already
    // stored. The shown title is thus unchanged and the entry stays unstamped.
    runTask(repo().setCustomMetadata(QStringLiteral("b"), QStringLiteral("  Mine "), std::nullopt,
                                     QStringLiteral("  a synopsis  "), QStringList{QStringLiteral("t")}));
    auto row = book(QStringLiteral("b"));
    EXPECT_EQ(row->customTitle, QStringLiteral("Mine"));
    EXPECT_EQ(row->customSynopsis, QStringLiteral("a synopsis"));
    EXPECT_EQ(row->customTags, QStringList{QStringLiteral("t")});
    EXPECT_TRUE(row->customUpdatedAt.has_value());
    EXPECT_FALSE(row->entryUpdatedAt.has_value());

    // Drops the title and sets an author, so this time the entry is stamped. The empty synopsis is
    // stored as no value, just like the omitted tags.
    runTask(repo().setCustomMetadata(QStringLiteral("b"), std::nullopt, QStringLiteral("Someone"), QString(),
                                     std::nullopt));
    row = book(QStringLiteral("b"));
    EXPECT_FALSE(row->customTitle.has_value());
    EXPECT_EQ(row->customAuthor, QStringLiteral("Someone"));
    EXPECT_FALSE(row->customSynopsis.has_value());
    EXPECT_FALSE(row->customTags.has_value());
    EXPECT_TRUE(row->entryUpdatedAt.has_value());
}

TEST_F(BookRepositoryTest, CustomCoverReplacesAndClears)
{
    const QString key = QStringLiteral("local-c");
    // The row starts out as uploaded, so that the upload time being cleared by a new cover can be
    // seen.
    addBook(key, QStringLiteral("local"), 1, [](UserBooksCompanion c) {
        return c.withCoverUploadedAt(QDateTime::currentDateTimeUtc());
    });
    runTask(BookStorage::writeCustomCover(key, "img1", QStringLiteral("jpg"), 1));
    // The row holds the path relative to the book root; it is resolved to a full path only to look
    // at the file.
    const QString firstRel = BookStorage::relCustomCoverPathFor(key, 1, QStringLiteral("jpg"));
    const QString first = BookStorage::resolve(firstRel);
    ASSERT_TRUE(QFile::exists(first));
    runTask(repo().setCustomCover(key, firstRel));
    EXPECT_EQ(book(key)->customCoverPath, firstRel);
    EXPECT_FALSE(book(key)->coverUploadedAt.has_value());  // queued for upload

    // The same path again keeps its file.
    runTask(repo().setCustomCover(key, firstRel));
    // Replacing a cover removes the old file, so old and new path must be compared first.
    // Otherwise setting the same cover again would delete the file the row points to.
    EXPECT_TRUE(QFile::exists(first));

    // Marked uploaded, then cleared with no other cover: the server copy is to be deleted, the file is gone.
    const SqlStatement mark = db().userBooks().update(
        UserBooksCompanion{}.withCoverUploadedAt(QDateTime::currentDateTimeUtc()),
        SqlFilter::equals(db().userBooks().bookKey(), SqlValue{key}));
    runTask(db().execute(mark.sql, mark.args));
    runTask(repo().setCustomCover(key, std::nullopt));
    EXPECT_FALSE(book(key)->customCoverPath.has_value());
    // The column has three meanings here: empty asks for an upload, a time says the upload is
    // done, and this special value asks for the server copy to be deleted. Leaving it empty would
    // not tell the sync that a copy has to go.
    EXPECT_EQ(book(key)->coverUploadedAt, BookSyncFacts::coverNeedsDelete());
    EXPECT_FALSE(QFile::exists(first));
}

} // namespace
