/*
 * Covers the path of a book from a saved server into the library, and of reading progress back to
 * the server. ServerDownloads gets a signed client from LibraryServers, fetches the file and
 * passes it to the import queue, which writes the book row. ServerProgressSync watches the
 * database, finds the server a comic came from by its source address, and sends the current page
 * there. The fixtures build on each other: the download fixture sets up the stores and a server
 * with a login, and the progress fixture swaps that server for a komga one.
 */
#include "../books/import/import_fixture.h"

#include "core/config/preference_store.h"
#include "core/config/secure_store.h"
#include "features/book_servers/data/library_servers.h"
#include "features/book_servers/data/opds_client.h"
#include "features/book_servers/data/server_downloads.h"
#include "features/book_servers/data/server_progress_sync.h"
#include "features/books/domain/local_import_queue.h"
#include "support/await_task.h"
#include "support/fake_http_server.h"
#include "support/wait_until.h"

namespace {

TEST(KomgaProgress, BookIdsServersAndBodies)
{
    // The id is the path segment after "books", with or without a trailing "/file". A path without
    // that segment gives no id.
    EXPECT_EQ(komgaBookId(QStringLiteral("http://nas:25600/opds/v1.2/books/0A1b/file")), QStringLiteral("0A1b"));
    EXPECT_EQ(komgaBookId(QStringLiteral("http://nas/books/77")), QStringLiteral("77"));
    EXPECT_FALSE(komgaBookId(QStringLiteral("http://nas/opds/series/3/file")));

    const LibraryServer komga{QStringLiteral("k"), QStringLiteral("K"), QUrl(QStringLiteral("http://nas:25600/opds/v1.2/catalog")),
                              QStringLiteral("komga"), std::nullopt};
    const LibraryServer other{QStringLiteral("o"), QStringLiteral("O"), QUrl(QStringLiteral("http://nas/opds")),
                              QStringLiteral("opds"), std::nullopt};
    // Both servers share the host name, so only the port tells them apart.
    EXPECT_EQ(serverForSource({other, komga}, QStringLiteral("http://nas:25600/opds/v1.2/books/0A1b/file"))->id, QStringLiteral("k"));
    // An explicit port 80 equals the default for http, so it matches the server saved without a
    // port.
    EXPECT_EQ(serverForSource({komga, other}, QStringLiteral("http://nas:80/x"))->id, QStringLiteral("o"));
    // The scheme is part of the match as well: same host and port over https is another server.
    EXPECT_FALSE(serverForSource({komga}, QStringLiteral("https://nas:25600/x")));
    // The API address keeps only the server's origin; the catalog path is replaced, not extended.
    EXPECT_EQ(komgaProgressUrl(komga, QStringLiteral("0A1b")),
              QUrl(QStringLiteral("http://nas:25600/api/v1/books/0A1b/read-progress")));

    // Sections count from zero and pages from one, so section 19 of 20 is page 20 and completed.
    // Section 25 is held to page 20, and a book with no sections reports page 1, not completed.
    struct Case {
        int section, count, page;
        bool completed;
    };
    for (const Case c : {Case{0, 20, 1, false}, Case{19, 20, 20, true}, Case{25, 20, 20, true}, Case{0, 0, 1, false}}) {
        const QJsonObject body = komgaProgressBody(c.section, c.count);
        EXPECT_EQ(body.value(QStringLiteral("page")).toInt(), c.page) << c.section << "/" << c.count;
        EXPECT_EQ(body.value(QStringLiteral("completed")).toBool(), c.completed) << c.section << "/" << c.count;
    }
}

class ServerDownloadsTest : public ImportFixture
{
protected:
    // Builds a small valid EPUB, serves it behind Basic sign-in, and saves the matching server so
    // that the id "s1" resolves to a client with a login.
    ServerDownloadsTest()
        : m_prefs(m_dir.filePath(QStringLiteral("p.ini"))),
          m_secrets(SecureStore::Backend::Memory),
          m_store(m_prefs, m_secrets),
          m_servers(m_store),
          m_queue(importer()),
          m_downloads(m_servers, m_queue)
    {
        EpubFixture epub;
        epub.title = QStringLiteral("From The Server");
        epub.docs = {{QStringLiteral("c1"), QStringLiteral("c1.xhtml"), QStringLiteral("<p>Hello there.</p>")}};
        m_epub = epub.build();
        m_http.setFallback([this](const FakeHttpRequest &r) {
            if (r.header("Authorization") != "Basic " + QByteArray("ann:pw").toBase64()) {
                FakeHttpReply reply = FakeHttpReply::empty(401);
                reply.headers = {{"WWW-Authenticate", "Basic realm=\"x\""}};
                return reply;
            }
            // Checked after the login, so the request left hanging is the signed one and a cancel
            // strikes during the real transfer.
            if (m_hold)
                return FakeHttpReply::hangForever();
            return FakeHttpReply::text(m_epub, 200, "application/epub+zip");
        });
        const LibraryServer server{QStringLiteral("s1"), QStringLiteral("Home"), QUrl(m_http.origin() + QStringLiteral("opds")),
                                   QStringLiteral("calibre"), QStringLiteral("ann")};
        EXPECT_TRUE(awaitTask(m_servers.save(server, QStringLiteral("pw"))).ok());
        m_entry.title = QStringLiteral("From The Server");
        m_entry.acquisitions = {{QUrl(m_http.origin() + QStringLiteral("get/1.epub")), QStringLiteral("application/epub+zip")}};
    }

    // Members are built in this order and most take earlier ones by reference, so the order must
    // not change. Destruction runs backwards, which ends the downloads before the queue and the
    // servers they use.
    QTemporaryDir m_dir;
    PreferenceStore m_prefs;
    SecureStore m_secrets;
    LibraryServerStore m_store;
    LibraryServers m_servers;
    LocalImportQueue m_queue;
    ServerDownloads m_downloads;
    FakeHttpServer m_http;
    QByteArray m_epub;
    bool m_hold = false;
    OpdsEntry m_entry;
};

TEST_F(ServerDownloadsTest, TwoRequestsImportOneBookRecordedFromTheServer)
{
    QList<QHash<QString, double>> seen;
    QObject::connect(&m_downloads, &ServerDownloads::progressChanged, [&] { seen << m_downloads.progress(); });
    // Both calls are made before either is awaited, so the second finds the first still running
    // and joins it.
    auto first = m_downloads.add(QStringLiteral("s1"), m_entry);
    auto second = m_downloads.add(QStringLiteral("s1"), m_entry);
    auto a = awaitTask(std::move(first));
    auto b = awaitTask(std::move(second));
    ASSERT_TRUE(a.ok()) << (a.error ? "failed" : "timed out");
    ASSERT_TRUE(b.ok());
    ASSERT_TRUE(a.value->has_value());
    // Both callers get the same result, and the queue below holds a single task, so the book was
    // imported once.
    EXPECT_EQ(**a.value, **b.value);
    EXPECT_EQ(m_queue.tasks().size(), 1);

    const QList<UserBookLocal> rows = bookRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].origin, QStringLiteral("server"));
    EXPECT_EQ(rows[0].sourceUrl, m_entry.acquisitions[0].url.toString());
    ASSERT_FALSE(seen.isEmpty());
    // The map is keyed by source address. The default of -1 keeps a missing key from passing as a
    // share of 0.0.
    EXPECT_EQ(seen.first().value(rows[0].sourceUrl.value_or(QString()), -1), 0.0);
    // No snapshot goes past 0.9, although the client's own callback ends at 1.0 for a complete
    // file. The end is shown by the entry leaving the map.
    for (const auto &map : seen)
        for (double share : map)
            EXPECT_LE(share, 0.9);
    EXPECT_TRUE(m_downloads.progress().isEmpty());
}

TEST_F(ServerDownloadsTest, NothingToFetchAndCancel)
{
    OpdsEntry picture;
    picture.acquisitions = {{QUrl(m_http.origin() + QStringLiteral("c.jpg")), QStringLiteral("image/jpeg")}};
    // The client itself reports an entry without a book format as an error; here it becomes a
    // successful outcome with no value, and nothing is queued.
    auto none = awaitTask(m_downloads.add(QStringLiteral("s1"), picture));
    ASSERT_TRUE(none.ok());
    EXPECT_FALSE(none.value->has_value());
    EXPECT_TRUE(m_queue.tasks().isEmpty());

    m_hold = true;
    auto running = m_downloads.add(QStringLiteral("s1"), m_entry);
    // Gives the signed request time to reach the server and hang there before it is cancelled.
    spinEventLoop(200);
    m_downloads.cancel(*serverEntryKey(m_entry));
    auto outcome = awaitTask(std::move(running));
    ASSERT_TRUE(outcome.ok());
    // A cancel also ends as success without a value, so callers need not treat it as a failure.
    EXPECT_FALSE(outcome.value->has_value());
    EXPECT_TRUE(m_downloads.progress().isEmpty());
    EXPECT_TRUE(bookRows().isEmpty());
}

TEST_F(ServerDownloadsTest, SavingAServerGivesAFreshClient)
{
    auto first = awaitTask(m_servers.client(QStringLiteral("s1")));
    ASSERT_TRUE(first.ok());
    EXPECT_TRUE((*first.value)->hasCredentials());
    // Without a save in between, the same client comes back, which keeps its sign-in state from
    // one call to the next.
    EXPECT_EQ(*awaitTask(m_servers.client(QStringLiteral("s1"))).value, *first.value);
    LibraryServer renamed = *m_servers.server(QStringLiteral("s1"));
    renamed.name = QStringLiteral("Renamed");
    ASSERT_TRUE(awaitTask(m_servers.save(renamed)).ok());
    // Even a change of name alone replaces the client, so no caller goes on with settings from
    // before the save.
    EXPECT_NE(*awaitTask(m_servers.client(QStringLiteral("s1"))).value, *first.value);
    // An unknown id still gives a usable client, just without a login.
    EXPECT_FALSE((*awaitTask(m_servers.client(QStringLiteral("unknown"))).value)->hasCredentials());
}

class ProgressSyncTest : public ServerDownloadsTest
{
protected:
    ProgressSyncTest()
    {
        // This route takes the PATCH before the fallback does, which matters because the fallback
        // would answer 401 to a server saved without a user.
        m_http.route("PATCH", QStringLiteral("/api/v1/books/0A1b/read-progress"), [this](const FakeHttpRequest &r) {
            m_patches << r.json().toObject();
            return FakeHttpReply::empty(204);
        });
        const LibraryServer komga{QStringLiteral("k"), QStringLiteral("Komga"), QUrl(m_http.origin() + QStringLiteral("opds/v1.2/catalog")),
                                  QStringLiteral("komga"), std::nullopt};
        // The first server on the comic's origin decides, so the calibre server of the base fixture goes.
        EXPECT_TRUE(awaitTask(m_servers.remove(QStringLiteral("s1"))).ok());
        EXPECT_TRUE(awaitTask(m_servers.save(komga)).ok());
        // The two rows share one source address and differ in format, so only the format can keep
        // the EPUB from sending progress.
        write(QStringLiteral("INSERT INTO user_books (book_key, title, format, section_count, origin, source_url, created_at) "
                             "VALUES ('c1', 'Comic', 'cbz', 20, 'server', ?, 0), ('e1', 'Book', 'epub', 20, 'server', ?, 0)"),
              {sqlText(m_http.origin() + QStringLiteral("opds/v1.2/books/0A1b/file")),
               sqlText(m_http.origin() + QStringLiteral("opds/v1.2/books/0A1b/file"))});
    }
    void write(const QString &sql, const QList<SqlValue> &args = {})
    {
        runTask(db().run([sql, args](SqlConnection &conn) { conn.execute(sql, args); }));
    }
    // Moves both books at once and overwrites an existing place, so a wrongly sent EPUB turn would
    // add to m_patches.
    void turnTo(int section)
    {
        write(QStringLiteral("INSERT INTO book_progresses (book_key, section_idx, updated_at) VALUES ('c1', ?, 0), ('e1', ?, 0) "
                             "ON CONFLICT(book_key) DO UPDATE SET section_idx = excluded.section_idx"),
              {sqlInt(section), sqlInt(section)});
    }
    QList<QJsonObject> m_patches;
};

TEST_F(ProgressSyncTest, TurnsInOneWindowSendOnePatchWithTheLastPage)
{
    ServerProgressSync sync(db(), m_servers, std::chrono::milliseconds(1000));
    // The three turns take about 120 ms, well inside the 1000 ms window, so only the last one
    // should be sent.
    for (int section : {3, 10, 19}) {
        turnTo(section);
        spinEventLoop(40);
    }
    // Waits past the end of the window, so that a second patch would have had time to arrive
    // before the count is checked.
    spinEventLoop(2000);
    settleUntil([&] { return m_patches.size() == 1; });
    ASSERT_EQ(m_patches.size(), 1);  // the book is not a comic and sends nothing
    EXPECT_EQ(m_patches[0].value(QStringLiteral("page")).toInt(), 20);
    EXPECT_TRUE(m_patches[0].value(QStringLiteral("completed")).toBool());
    // Accepted: the same place again sends nothing.
    write(QStringLiteral("UPDATE user_books SET title = 'Renamed' WHERE book_key = 'c1'"));
    // The update touches the comic's row without moving its place. The wait is longer than the
    // window because the condition below is already true and would return before an unwanted patch
    // could come in.
    spinEventLoop(1500);
    settleUntil([&] { return m_patches.size() == 1; });
    EXPECT_EQ(m_patches.size(), 1);
}

}  // namespace
