/*
 * Runs the chapter service against a fake CDN and a fake API, with a real database and real
 * chapter files in a temporary directory. A read tries the body named by the chapter's row, then
 * the CDN, then the API endpoint, and writes what it fetched back to the file and the row. The
 * tests look at the row with their own SQL and at the file through the chapter store, so both
 * halves of the stored state are checked. Chapter indexes count from 0 in the code and the
 * database but from 1 in request paths and made-up titles.
 */
#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/database_service.h"
#include "core/database/tables/generated/chapters_table.h"
#include "core/database/tables/generated/novels_table.h"
#include "core/config/preference_store.h"
#include "core/logging/log.h"
#include "core/network/dio_client.h"
#include "core/platform/clock.h"
#include "core/state/app_scope.h"
#include "core/storage/app_paths.h"
#include "core/storage/chapter_storage.h"
#include "features/books/seams/book_reader_links.h"
#include "features/reader/data/chapter_service.h"
#include "features/reader/data/downloaded_chapter_source.h"
#include "features/reader/domain/chapter_parse.h"
#include "features/byo/domain/client_fetch.h"
#include "support/fake_api_server.h"
#include "support/await_task.h"
#include "support/fake_clock.h"
#include "support/run_task.h"
#include "support/shared_client_setup.h"
#include "support/temp_data_dir.h"
#include "support/wait_until.h"

#include <QFile>
#include "support/trickle_server.h"

#include <QTest>
#include <QJsonArray>
#include <gtest/gtest.h>

namespace {

// Members are destroyed in reverse order, so the service, declared last, goes before the servers,
// the scope and the temporary directory it works with. Keep it last when adding members.
class ChapterServiceTest : public ::testing::Test
{
protected:
    ChapterServiceTest() : m_api(1)
    {
        m_scope.scope().set<Clock>(std::make_unique<FakeClock>());
        AppPaths::resetForTests();
        // The store's root and the paths are set before the database opens and the service is
        // built, so that nothing resolves a path against an earlier test's directory.
        ChapterStorage::setRootForTests(m_data.filePath("chapters"));
        runTask(DatabaseService::instance().init());
        startSharedClientAgainst(m_api);
        useFakeCdn(m_cdn);
        ChapterService::Options options;
        // Short, because the silent CDN case has to sit through it before the endpoint is asked.
        // The deadline for a whole answer is twice this, 800 ms, which the trickling test waits
        // for.
        options.cdnTimeout = std::chrono::milliseconds(400);
        m_service = std::make_unique<ChapterService>(DioClient::instance().dio(), nullptr, options);
    }

    AppDatabase &db() { return DatabaseService::instance().db(); }
    // Goes round the service to the table itself. An absent row comes back as nullopt, which the
    // tests tell apart from a row with an empty path.
    std::optional<ChapterLocal> row(const QString &key, int idx)
    {
        auto task = db().run([table = db().chapters(), key, idx](SqlConnection &c) {
            const auto rows = c.selectRows(table, "SELECT * FROM chapters WHERE novel_key = ? AND idx = ?", {key, qint64(idx)});
            return rows.isEmpty() ? std::nullopt : std::optional<ChapterLocal>(rows.first());
        });
        return runTask(task);
    }
    void exec(const QString &sql, const QList<SqlValue> &args = {}) { runTask(db().execute(sql, args)); }
    // An empty body writes no file and leaves an empty path, giving a row that knows its title but
    // has no text. The downloaded flag starts at 0 even with a body, so tests that need it set run
    // an UPDATE afterwards. Without a variant the column is null.
    void storeRow(const QString &key, int idx, const QString &title, const QString &body,
                  std::optional<QString> variant = std::nullopt)
    {
        const QString path = body.isEmpty() ? QString() : runTask(ChapterStorage::write(key, idx, body));
        exec("INSERT INTO chapters (novel_key, idx, title, content_path, is_downloaded, cached_at, variant) VALUES (?,?,?,?,0,0,?)",
             {key, qint64(idx), title, path, variant ? SqlValue(*variant) : SqlValue()});
    }
    void chapterAnswer(const QString &path, const QJsonObject &answer)
    {
        m_api.on("GET", path, [answer](const FakeHttpRequest &) { return FakeHttpReply::json(answer); });
    }
    int apiRequests() const { return m_api.totalRequests(); }

    TempDataDir m_data;
    ScopedAppScope m_scope;
    FakeApiServer m_api;
    FakeCdnServer m_cdn;
    std::unique_ptr<ChapterService> m_service;
};

} // namespace

TEST_F(ChapterServiceTest, CdnFirstThenEndpointAndStoredBodiesOpenWithoutRequests)
{
    // Index 4 is the fifth chapter, so its file is 00005.txt. The CDN sends bare text without a
    // title and no row exists yet, which is why the result is titled "Chapter 5".
    m_cdn.put("/chapters/abc/00005.txt", "from the cdn");
    const ChapterResult fetched = runTask(m_service->getContent("abc", 4));
    EXPECT_EQ(fetched, (ChapterResult{"from the cdn", false, "Chapter 5"}));
    EXPECT_EQ(apiRequests(), 0);
    const auto stored = row("abc", 4);
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->isDownloaded);
    EXPECT_FALSE(stored->variant.has_value());

    // Puts the row out of step with its file: the body is there but the flag says otherwise. The
    // next read must still open the file without a request, and the flag is then put right.
    exec("UPDATE chapters SET is_downloaded = 0");
    m_cdn.clearRequests();
    EXPECT_EQ(runTask(m_service->getContent("abc", 4)), (ChapterResult{"from the cdn", true, "Chapter 5"}));
    EXPECT_EQ(m_cdn.requestCount(), 0);
    EXPECT_EQ(apiRequests(), 0);
    // The flag may be corrected after getContent has already returned, so the event loop gets time
    // to run before the row is checked.
    QCoreApplication::processEvents();
    QTest::qWait(50);
    settleUntil([&] { return row("abc", 4)->isDownloaded; });
    EXPECT_TRUE(row("abc", 4)->isDownloaded);

    // Another variant is fetched again into the same file.
    chapterAnswer("/chapters/abc/5", QJsonObject{{"content", "plus text"}, {"title", "The Gate"}});
    // The CDN still holds its text for this chapter, yet the answer is the endpoint's: the stored
    // body does not satisfy a request for webplus, and the variant travels to the API as a query
    // item.
    EXPECT_EQ(runTask(m_service->getContent("abc", 4, ContentVariant::webplus)).content, "plus text");
    EXPECT_EQ(row("abc", 4)->variant, "webplus");
    EXPECT_EQ(m_api.requests(0).last().query.queryItemValue("variant"), "webplus");
    EXPECT_EQ(runTask(ChapterStorage::read(row("abc", 4)->contentPath)), "plus text");
}

TEST_F(ChapterServiceTest, CdnMissesAskTheEndpoint)
{
    struct Case {
        const char *name;
        FakeHttpReply reply;
    };
    const Case cases[] = {
        {"404", FakeHttpReply::text("", 404)},
        {"empty 200", FakeHttpReply::text("", 200)},
        {"silence", FakeHttpReply::hangForever()},
    };
    // Each case gets a novel key of its own; with a shared key the second case would be answered
    // from the body stored by the first.
    int n = 0;
    for (const Case &c : cases) {
        const QString key = QStringLiteral("novel%1").arg(n++);
        // The handler keeps its own copy of the reply, because the server belongs to the fixture
        // and outlives the local array of cases.
        m_cdn.route("GET", QStringLiteral("/chapters/%1/00001.txt").arg(key), [reply = c.reply](const FakeHttpRequest &) { return reply; });
        chapterAnswer(QStringLiteral("/chapters/%1/1").arg(key), QJsonObject{{"content", "api text"}});
        EXPECT_EQ(runTask(m_service->getContent(key, 0)).content, "api text") << c.name;
    }
    // One endpoint request for each of the three misses: an error status, an empty body and a
    // time-out all lead to the endpoint, and to a single call.
    EXPECT_EQ(apiRequests(), 3);
}

TEST_F(ChapterServiceTest, EndpointAnswersAndTitleMerging)
{
    m_cdn.put("/texts/3.txt", "url text");
    // The answer carries both inline text and a url, with different bodies, to show that the url's
    // text wins. Its title also replaces the stored "Chapter 3", which is only a number and names
    // nothing.
    chapterAnswer("/chapters/k/4", QJsonObject{{"cached", true}, {"content", "inline"}, {"url", m_cdn.base() + "/texts/3.txt"},
                                               {"title", "Chapter 3: The Gate"}});
    storeRow("k", 3, "Chapter 3", "");
    EXPECT_EQ(runTask(m_service->getContent("k", 3)), (ChapterResult{"url text", false, "Chapter 3: The Gate"}));

    // With neither content nor url the call does not fail: it returns an empty body, logs a
    // warning and leaves a row with an empty path that is not marked as downloaded.
    chapterAnswer("/chapters/k/2", QJsonObject{{"title", "Chapter 2"}});
    LogCapture log;
    EXPECT_EQ(runTask(m_service->getContent("k", 1)).content, "");
    EXPECT_TRUE(log.contains("[ChapterService] WARNING: no content and no url in response"));
    EXPECT_EQ(row("k", 1)->contentPath, "");
    EXPECT_FALSE(row("k", 1)->isDownloaded);

    struct Merge {
        std::optional<QString> stored, incoming;
        QString result;
    };
    // A title with a name beats a bare number whichever side it comes from, so "The Gate" survives
    // an incoming "Chapter 3". A blank incoming title counts as none; with nothing stored either,
    // index 3 gives "Chapter 4".
    for (const Merge &m : {Merge{"Chapter 3", "Chapter 3: The Gate", "Chapter 3: The Gate"}, {"The Gate", "Chapter 3", "The Gate"},
                           {"Chapter 3", std::nullopt, "Chapter 3"}, {std::nullopt, "  ", "Chapter 4"}})
        EXPECT_EQ(mergeChapterTitle(m.stored, 3, m.incoming), m.result);
    // Generic means a number with at most a chapter word, sign or trailing colon around it, in
    // several scripts. The word "Chapter" without a number is not generic, and neither is a number
    // followed by a name.
    for (const char *generic : {"Chapter 12", "ch. 3", "#7", "12.5", "12-1", "第3章", "3화", "Chapter 3:", "ГЛАВА 5"})
        EXPECT_TRUE(isGenericChapterTitle(QString::fromUtf8(generic))) << generic;
    for (const char *named : {"Chapter 3: The Gate", "Prologue", "Chapter"})
        EXPECT_FALSE(isGenericChapterTitle(named)) << named;
}

// A replace whose answer has no body (or a fetch of another variant that finds none) changes nothing: the row
// keeps pointing at the stored body, straight away and after a download's commit.
TEST_F(ChapterServiceTest, AFetchWithoutABodyKeepsTheStoredOne)
{
    // The last case needs no refetch: asking for web while webplus is stored is enough to make the
    // service fetch. The batched case takes the same replace through the download path, where the
    // row is written at the commit.
    struct Case {
        const char *name;
        std::optional<QString> storedVariant;
        bool refetch;
        bool batched;
    };
    const Case cases[] = {
        {"replace", std::nullopt, true, false},
        {"replace in a download", std::nullopt, true, true},
        {"other variant stored", QStringLiteral("webplus"), false, false},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString key = QStringLiteral("keep%1").arg(n++);
        storeRow(key, 0, "Zero", "old body", c.storedVariant);
        exec("UPDATE chapters SET is_downloaded = 1 WHERE novel_key = ?", {key});
        const QString stored = row(key, 0)->contentPath;
        // The empty CDN answer sends the service on to the endpoint, whose content is empty too,
        // so both sources have been asked and neither has a body.
        m_cdn.route("GET", QStringLiteral("/chapters/%1/00001.txt").arg(key),
                    [](const FakeHttpRequest &) { return FakeHttpReply::text("", 200); });
        chapterAnswer(QStringLiteral("/chapters/%1/1").arg(key), QJsonObject{{"content", ""}});
        if (c.batched) {
            auto batch = std::make_shared<ChapterWriteBatch>();
            EXPECT_EQ(runTask(m_service->getContentInto(batch, key, 0, ContentVariant::web, true)).content, "");
            runTask(m_service->commitWrites(batch));
        } else {
            // The caller gets the empty result of the fetch, not the old text, even though the old
            // text stays in the store.
            EXPECT_EQ(runTask(m_service->getContent(key, 0, ContentVariant::web, c.refetch)).content, "");
        }
        EXPECT_EQ(row(key, 0)->contentPath, stored);
        EXPECT_TRUE(row(key, 0)->isDownloaded);
        EXPECT_EQ(runTask(ChapterStorage::read(stored)), "old body");
    }
}

// A row whose body the store no longer holds, refetched without a body, stops claiming a stored chapter: the
// chapter lists would otherwise mark it downloaded with nothing behind it.
TEST_F(ChapterServiceTest, AFetchWithoutABodyForAnEvictedFileClearsTheRow)
{
    storeRow("gone", 0, "Zero", "old body");
    exec("UPDATE chapters SET is_downloaded = 1 WHERE novel_key = 'gone'");
    // Deletes the file behind the service's back, so that the path and the downloaded flag in the
    // row point at nothing.
    ASSERT_TRUE(QFile::remove(ChapterStorage::resolve(row("gone", 0)->contentPath)));
    m_cdn.route("GET", "/chapters/gone/00001.txt", [](const FakeHttpRequest &) { return FakeHttpReply::text("", 200); });
    chapterAnswer("/chapters/gone/1", QJsonObject{{"content", ""}});

    EXPECT_EQ(runTask(m_service->getContent("gone", 0)).content, "");
    EXPECT_EQ(row("gone", 0)->contentPath, "");
    EXPECT_FALSE(row("gone", 0)->isDownloaded);
}

TEST_F(ChapterServiceTest, KeysAreEncodedInEveryPath)
{
    // A slash, question mark or hash left as it is would split the path or cut it short, and a
    // bare percent sign could be read as an escape. The colon after the source stays as it is in
    // API paths.
    EXPECT_EQ(novelKeyPathSegment("src:a/b?c#d%e f"), "src:a%2Fb%3Fc%23d%25e%20f");
    chapterAnswer("/chapters/src:a%2Fb%3Fx/1", QJsonObject{{"content", "ok"}});
    EXPECT_EQ(runTask(m_service->getContent("src:a/b?x", 0)).content, "ok");
    const QList<FakeHttpRequest> cdn = m_cdn.requests();
    ASSERT_FALSE(cdn.isEmpty());
    // The CDN path encodes the colon as well, as %3A, so the two servers see different spellings
    // of the same key.
    EXPECT_EQ(cdn.last().path, "/chapters/src%3Aa%2Fb%3Fx/00001.txt");
}

TEST_F(ChapterServiceTest, EndpointErrorsPropagateAndWriteNothing)
{
    // The CDN has nothing for this key, so the read reaches the endpoint and meets the failure
    // prepared there. The error goes through to the caller, and no half-filled row is left behind.
    m_api.failNext(0, FakeApiServer::needsClientHtml(QJsonObject{{"code", "needs_client_html"}, {"source_url", "https://x"}}));
    EXPECT_THROW(runTask(m_service->getContent("n", 0)), HttpRequestError);
    EXPECT_FALSE(row("n", 0).has_value());
}

TEST_F(ChapterServiceTest, StoredPathsOutsideTheStoreAreNeverReadOrDeleted)
{
    // The store's root is the chapters directory beside this file, so the stored path
    // ../secret.txt leads exactly here.
    const QString outside = m_data.filePath("secret.txt");
    QFile file(outside);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("private");
    file.close();
    exec("INSERT INTO chapters (novel_key, idx, title, content_path, is_downloaded, cached_at) VALUES ('e', 0, 't', '../secret.txt', 1, 0)");
    m_cdn.put("/chapters/e/00001.txt", "real");
    // The row claims a downloaded body, but its path leaves the store, so it is treated as having
    // none and the text comes from the CDN.
    EXPECT_EQ(runTask(m_service->getContent("e", 0)).content, "real");
    EXPECT_FALSE(runTask(m_service->hasLocalContent("e", 1)));

    // The read above stored a new body and path, so the outside path has to be put back before the
    // drop is tried. The drop then clears the row but leaves the file alone.
    exec("UPDATE chapters SET content_path = '../secret.txt' WHERE novel_key = 'e'");
    runTask(m_service->dropLocalBody("e", 0));
    EXPECT_TRUE(QFile::exists(outside));
    EXPECT_EQ(row("e", 0)->contentPath, "");
}

TEST_F(ChapterServiceTest, AStoredBodyIsTheOneItsRowNames)
{
    storeRow("m", 2, "Two", "usual body");
    EXPECT_EQ(runTask(m_service->getContent("m", 2)).content, "usual body");
    // A path from another installation still names the usual place.
    exec("UPDATE chapters SET content_path = '/elsewhere/chapters/m/2.txt' WHERE idx = 2");
    EXPECT_EQ(runTask(m_service->getContent("m", 2)).content, "usual body");
    // The row names another file: that file, not the one at the usual place.
    const QString other = runTask(ChapterStorage::write("m", 9, "other body"));
    exec("UPDATE chapters SET content_path = ? WHERE idx = 2", {other});
    // The text comes from the file written for index 9, while the title still comes from the row
    // for index 2. None of the three reads has sent a request.
    EXPECT_EQ(runTask(m_service->getContent("m", 2)), (ChapterResult{"other body", true, "Two"}));
    EXPECT_EQ(apiRequests(), 0);
    EXPECT_EQ(m_cdn.requestCount(), 0);
}

TEST_F(ChapterServiceTest, ParsedBodiesNeighboursDropsTitlesAndReportContext)
{
    storeRow("h", 6, "Chapter 7", "");
    exec("UPDATE chapters SET source_chapter_url = 'https://old' WHERE idx = 6");
    // The three addresses are the chapter's own, the next one's and the previous one's. Saving
    // chapter 5 therefore also touches its neighbours: row 6 has its old address replaced, and row
    // 4 is created with the title "Chapter 5" and no body.
    runTask(m_service->persistFromParseBody({"h", 5, "body", "Five", "https://h/5", "https://h/6", "https://h/4",
                                             ContentVariant::web, "recipe:h.com:7"}));
    EXPECT_EQ(row("h", 5)->contentSource, "recipe:h.com:7");
    EXPECT_EQ(row("h", 6)->sourceChapterUrl, "https://h/6");
    EXPECT_EQ(row("h", 4)->title, "Chapter 5");
    EXPECT_FALSE(row("h", 4)->isDownloaded);
    // The first chapter has no index before it, so its previous link must not create a row at -1.
    runTask(m_service->persistFromParseBody({"h", 0, "zero", std::nullopt, std::nullopt, std::nullopt, "https://h/-1",
                                             ContentVariant::web, std::nullopt}));
    EXPECT_FALSE(row("h", -1).has_value());

    // The order of the entries is part of the check. The chapter index is reported counting from
    // 1, so index 5 appears as 6.
    const auto context = runTask(m_service->reportContext("h", 5));
    QStringList keys;
    for (const auto &entry : context)
        keys << entry.first;
    EXPECT_EQ(keys, (QStringList{"novel_key", "chapter_idx", "content_source", "chapter_url", "loaded"}));
    EXPECT_EQ(context[1].second.toInt(), 6);
    // Nothing was ever stored for index 40: its source falls back to "server", it is not loaded,
    // and the list is one entry shorter.
    const auto never = runTask(m_service->reportContext("h", 40));
    EXPECT_EQ(never[2].second.toString(), "server");
    EXPECT_FALSE(never.last().second.toBool());
    EXPECT_EQ(never.size(), 4);

    // Dropping a body hands back the source tag it clears from the row, so a caller can still
    // learn how the text came. Without a row there is nothing to hand back.
    EXPECT_EQ(runTask(m_service->dropLocalBody("h", 5)), "recipe:h.com:7");
    EXPECT_FALSE(row("h", 5)->contentSource.has_value());
    EXPECT_EQ(runTask(m_service->dropLocalBody("h", 99)), std::nullopt);

    runTask(m_service->setCustomTitle("h", 5, "  Mine  "));
    EXPECT_EQ(row("h", 5)->customTitle, "Mine");
    // A title of spaces alone removes the custom title instead of storing an empty one.
    runTask(m_service->setCustomTitle("h", 5, "   "));
    EXPECT_FALSE(row("h", 5)->customTitle.has_value());
}

// A reload drops the stored body and what was known of it: a recipe body leaves its version as a forced failure
// for the next extraction (1 when the tag carries no number), a service body keeps the chapter off the recipe
// path, the novel's pins go; the chapter fetched at once comes back from the pipeline.
TEST_F(ChapterServiceTest, ReloadDropsTheBodyAndRemembersHowItCame)
{
    for (const auto &[idx, tag] : {std::pair{2, QStringLiteral("recipe:h.com:7")}, std::pair{3, QStringLiteral("recipe:h.com:x")}})
        runTask(m_service->persistFromParseBody({"r", idx, "old body", "Old", "https://h/p", std::nullopt, std::nullopt,
                                                 ContentVariant::web, tag}));
    storeRow("r", 4, "Four", "service body");
    ChapterParseException pinned;
    pinned.reason = ChapterParseFailure::emptyBody;
    ChapterParseFailureCache::instance().record("r", 9, pinned);
    // The key "rr" begins with "r", so this pin shows that the reload matches the whole key and
    // not just its beginning.
    ChapterParseFailureCache::instance().record("rr", 9, pinned);
    // Taken before the reload, which empties the path in the row; afterwards the old file could
    // not be found from it.
    const QString oldPath = ChapterStorage::resolve(row("r", 2)->contentPath);

    RecipeChapterResolver &resolver = RecipeChapterResolver::instance();
    runTask(reloadChapterFromServer("r", 2, *m_service));
    EXPECT_EQ(row("r", 2)->contentPath, "");
    EXPECT_FALSE(row("r", 2)->contentSource.has_value());
    EXPECT_EQ(row("r", 2)->title, "Old");
    EXPECT_FALSE(QFile::exists(oldPath));
    // If no failure was left behind, the empty object gives version 0 and the check fails with a
    // readable value instead of throwing.
    EXPECT_EQ(resolver.consumeForcedFailure("r", 2).value_or(QJsonObject()).value("version").toInt(), 7);
    EXPECT_FALSE(ChapterParseFailureCache::instance().get("r", 9).has_value());
    EXPECT_TRUE(ChapterParseFailureCache::instance().get("rr", 9).has_value());

    runTask(reloadChapterFromServer("r", 3, *m_service));
    const QJsonObject forced = resolver.consumeForcedFailure("r", 3).value_or(QJsonObject());
    EXPECT_EQ(forced.value("version").toInt(), 1);
    EXPECT_EQ(forced.value("reason").toString(), "user_reload");

    m_cdn.put("/chapters/r/00005.txt", "fresh text");
    EXPECT_TRUE(runTask(reloadChapterNow("r", 4, *m_service)));
    EXPECT_TRUE(resolver.fellBack("r", 4));
    EXPECT_EQ(runTask(ChapterStorage::read(row("r", 4)->contentPath)), "fresh text");
    // A chapter without a row: nothing to drop, the fallback is marked, and the fetch creates the row.
    m_cdn.put("/chapters/r/00031.txt", "new chapter");
    EXPECT_TRUE(runTask(reloadChapterNow("r", 30, *m_service)));
    EXPECT_TRUE(resolver.fellBack("r", 30));
    ASSERT_TRUE(row("r", 30).has_value());
    EXPECT_TRUE(row("r", 30)->isDownloaded);
    // Dropping the old body fails (the store cannot be read): that failure reaches the caller; only a failed
    // fetch is the refetch line and false.
    exec("ALTER TABLE chapters RENAME TO chapters_gone");
    LogCapture log;
    EXPECT_ANY_THROW(runTask(reloadChapterNow("r", 4, *m_service)));
    // Without the refetch line in the log, the exception must have come from dropping the body and
    // not from a failed fetch.
    EXPECT_FALSE(log.contains("[chapterReload] refetch r#4 failed: "));
    exec("ALTER TABLE chapters_gone RENAME TO chapters");
}

TEST_F(ChapterServiceTest, ChapterListsFromEndpointCacheAndRows)
{
    int listRequests = 0;
    m_api.on("GET", "/novels/web/chapters", [&](const FakeHttpRequest &) {
        // Counts the calls to show that the second list comes from the cache. The server's idx 1
        // becomes index 0, and a null title becomes plain "Chapter" without a number.
        ++listRequests;
        return FakeHttpReply::json(QJsonObject{{"chapters", QJsonArray{QJsonObject{{"idx", 1}, {"title", "One"}},
                                                                       QJsonObject{{"idx", 2}, {"title", QJsonValue()}},
                                                                       QJsonObject{{"idx", 3}, {"title", "Three"}}}}});
    });
    const QList<ChapterInfo> expected{{0, "One", false}, {1, "Chapter", false}, {2, "Three", false}};
    EXPECT_EQ(runTask(m_service->getChapterList("web")), expected);
    EXPECT_EQ(runTask(m_service->getChapterList("web")), expected);
    EXPECT_EQ(listRequests, 1);
    EXPECT_EQ(runTask(ChapterStorage::readMeta("web"))->value("total_chapters").toInt(), 3);

    // The novel states five chapters but has rows for two. The list is filled up to the stated
    // count, so index 1 becomes "Chapter 2", and a custom title, trimmed, goes before the stored
    // one.
    exec("INSERT INTO novels (novel_key, title, author, chapter_count, added_at, last_read_at) VALUES ('hostile', 'H', 'A', 5, 0, 0)");
    storeRow("hostile", 0, "Zero", "");
    storeRow("hostile", 2, "Two", "");
    exec("UPDATE chapters SET source_chapter_url = 'https://s', custom_title = '  Custom  ' WHERE novel_key = 'hostile' AND idx = 2");
    const QList<ChapterInfo> rows = runTask(m_service->getChapterList("hostile"));
    QStringList titles;
    for (const ChapterInfo &info : rows)
        titles << info.title;
    EXPECT_EQ(titles, (QStringList{"Zero", "Chapter 2", "Custom", "Chapter 4", "Chapter 5"}));

    // A novel whose page the client must fetch itself gives an empty list, while an ordinary
    // server error such as 500 is thrown to the caller.
    m_api.failNext(0, FakeApiServer::needsClientHtml(QJsonObject{{"code", "needs_client_html"}, {"source_url", "https://x"}}));
    EXPECT_TRUE(runTask(m_service->getChapterList("blocked")).isEmpty());
    m_api.failNext(0, FakeHttpReply::json(QJsonObject(), 500));
    EXPECT_THROW(runTask(m_service->getChapterList("broken")), HttpRequestError);
    EXPECT_TRUE(runTask(m_service->getChapterList("local:none")).isEmpty());

    // A book's list is the book repository's sections, each marked when its text is stored, and no request
    // for a novel's chapters leaves for it (the reader's contents of a PDF once asked the server and showed an
    // error).
    struct Sections : BookSectionPrefetch {
        QCoro::Task<QList<SectionEntry>> sections(QString bookKey) override
        {
            if (bookKey != QLatin1String("b1"))
                co_return {};
            co_return QList<SectionEntry>{{0, "1. Introduction"}, {1, "1.1. Version"}, {2, "Section 3"}};
        }
    };
    m_scope.scope().set<BookSectionPrefetch>(std::make_unique<Sections>());
    // The rows are inserted out of order and section 2 has none. Order and titles come from the
    // repository; the table adds just the stored mark, which is false where a row is missing.
    exec("INSERT INTO book_sections (book_key, section_idx, title, is_downloaded, cached_at) VALUES "
         "('b1', 1, '1.1. Version', 0, 0), ('b1', 0, '1. Introduction', 1, 0)");
    // Left waiting on purpose: a request to the API for the book's list would meet this 500 and
    // throw, as it did for "broken".
    m_api.failNext(0, FakeHttpReply::json(QJsonObject(), 500));
    const QList<ChapterInfo> sections{{0, "1. Introduction", true}, {1, "1.1. Version", false}, {2, "Section 3", false}};
    EXPECT_EQ(runTask(m_service->getChapterList("book:b1")), sections);
    EXPECT_TRUE(runTask(m_service->getChapterList("book:none")).isEmpty());
}

TEST_F(ChapterServiceTest, DownloadedChaptersAndFlatText)
{
    // Four rows that differ in one respect each: a plain body, another variant, a blank title
    // without a body, and a variant the code does not know.
    storeRow("d", 0, "Zero", "zero");
    storeRow("d", 1, "One", "one", "webplus");
    storeRow("d", 2, "   ", "");
    storeRow("d", 3, "Three", "three", "nonsense");
    exec("UPDATE chapters SET is_downloaded = 1 WHERE novel_key = 'd' AND idx IN (0, 2, 3)");
    DownloadedChapterSource source;
    // Both the flag and a body are needed: row 1 has text but no flag, row 2 the flag but no text.
    // The search below goes by the body alone, so without a variant it finds three files, and for
    // web it counts a null or unknown variant as web.
    EXPECT_EQ(runTask(source.downloadedIndexes("d")), (QList<int>{0, 3}));
    QList<int> web;
    for (const auto &file : runTask(source.searchableFiles("d", ContentVariant::web)))
        web << file.idx;
    EXPECT_EQ(web, (QList<int>{0, 3}));
    EXPECT_EQ(runTask(source.searchableFiles("d")).size(), 3);
    // Index 2 has a blank title and index 9 no row; both are left out of the map instead of being
    // given a made-up title.
    const QMap<int, QString> titles = runTask(source.chapterTitles("d", {0, 2, 9}));
    EXPECT_EQ(titles, (QMap<int, QString>{{0, "Zero"}}));
    EXPECT_EQ(runTask(source.readChapter("d", 1)), "one");
    QFile::remove(ChapterStorage::resolve(row("d", 1)->contentPath));
    EXPECT_EQ(runTask(source.readChapter("d", 1)), std::nullopt);

    // Text is flat when it has more than 2000 characters and no line break inside. Breaks and
    // spaces at the ends do not count, so 2001 characters between blank lines are flat, while two
    // long paragraphs are not.
    EXPECT_FALSE(chapterLooksFlat(QString(2000, 'a')));
    EXPECT_TRUE(chapterLooksFlat("\n " + QString(2001, 'a') + " \n"));
    EXPECT_FALSE(chapterLooksFlat(QString(3000, 'a') + "\n" + QString(3000, 'a')));
}

// The chapter CDN's client ends a trickling answer at its deadline (twice the time-out), though every byte restarts
// the receive time-out.
TEST_F(ChapterServiceTest, ATricklingCdnAnswerEndsAtItsDeadline)
{
    TrickleServer crawl(100000, 1, 50);
    auto outcome = awaitTask(m_service->cdn().get(crawl.url(QStringLiteral("/chapter.json"))));
    ASSERT_TRUE(outcome.errorAs<HttpRequestError>());
    // The outer error is the usual one for a failed request. The cause inside it shows that the
    // deadline ended the transfer, and not the receive time-out or a closed connection.
    EXPECT_NE(outcome.errorAs<HttpRequestError>()->errorAs<TransferDeadlineError>(), nullptr);
}
