/*
 * Checks the services that send pages to the server, keep the web view alive, space out jobs per
 * host and fetch pages directly. The page tests share a fixture in which requests end at a fake
 * server, and they judge the service by the JSON bodies recorded there as well as by its answers.
 * The other tests open their own ScopedAppScope and, where a fetcher or clock is needed, put it
 * there before the tested object uses it. Time is real in the keep-alive test and stepped by hand
 * in the throttle test.
 */
#include "core/config/preference_store.h"
#include "core/network/http_client.h"
#include "core/network/json_read.h"
#include "core/platform/clock.h"
#include "core/state/app_scope.h"
#include "features/byo/data/byo_keep_alive.h"
#include "features/byo/data/html_snoop.h"
#include "features/byo/data/recipe_host_throttle.h"
#include "features/byo/domain/client_fetch.h"
#include "support/fake_api_server.h"
#include "support/fake_clock.h"
#include "support/fake_http_server.h"
#include "support/gunzip.h"
#include "support/run_task.h"
#include "support/shared_client_setup.h"
#include "support/temp_data_dir.h"
#include "support/wait_until.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The length is given because the literal holds zero bytes: 8 signature bytes, 4 length bytes and
// IHDR make 16. Without it QByteArray would stop at the first zero.
const QByteArray kPng("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16);

class ByoServiceTest : public ::testing::Test
{
protected:
    ByoServiceTest() : m_api(1)
    {
        // The service is handed no address of its own; its requests reach m_api through the shared
        // client.
        startSharedClientAgainst(m_api);
        // The novel key k/1 travels percent-encoded, so its slash does not split the path.
        m_api.on("POST", "/chapters/k%2F1/3/parse-body", [this](const FakeHttpRequest &r) {
            // Recorded before the refusal is decided, so a refused request counts in m_bodies too.
            m_bodies << r.json().toObject();
            if (m_refusePacked && r.json().toObject().contains("html_b64"))
                return FakeHttpReply::json(QJsonObject{{"detail", QJsonObject{{"code", "bad_payload"}}}}, 400);
            // The title is blank on purpose: the service has to report it as no title at all.
            return FakeHttpReply::json(QJsonObject{{"content", "text"}, {"chapterUrl", "u"}, {"title", "  "}, {"nextUrl", "n"}});
        });
    }

    TempDataDir m_data;
    ScopedAppScope m_scope;
    ByoHtmlService m_service;
    FakeApiServer m_api;
    QList<QJsonObject> m_bodies;
    bool m_refusePacked = false;
};

} // namespace

TEST_F(ByoServiceTest, ParseBodyPacksLargePagesAndResendsRawOnce)
{
    // 4095 characters still go out raw, while the 7600 characters below (19 times 400) are packed.
    // The test pins only these two sizes, not the exact limit.
    const QString small(4095, QLatin1Char('a'));
    const ParseBodyResponse answer = runTask(m_service.parseBody(3, "https://s.example/c/3", small, "k/1", "https://s.example/n", std::nullopt));
    EXPECT_EQ(answer.content, "text");
    EXPECT_EQ(answer.chapterUrl, "u");
    EXPECT_FALSE(answer.title);
    EXPECT_EQ(answer.nextUrl, "n");
    EXPECT_EQ(m_bodies.last().value("html").toString(), small);
    EXPECT_FALSE(m_bodies.last().contains("html_b64"));

    const QString large = QString("<p>chapter text</p>").repeated(400);
    const QJsonObject failure{{"version", 2}, {"reason", "user_reload"}};
    runTask(m_service.parseBody(3, "https://s.example/c/3", large, "k/1", "https://s.example/n", failure));
    const QJsonObject packed = m_bodies.last();
    EXPECT_EQ(packed.value("encoding").toString(), "gzip");
    EXPECT_FALSE(packed.contains("html"));
    // Undoing base64 and then gzip must give the UTF-8 bytes of the page, which fixes the order in
    // which the service packs.
    EXPECT_EQ(gunzip(QByteArray::fromBase64(packed.value("html_b64").toString().toLatin1())), large.toUtf8());
    EXPECT_EQ(packed.value("recipe_failure").toObject(), failure);
    EXPECT_EQ(packed.value("source_url").toString(), "https://s.example/n");

    m_refusePacked = true;
    // Cleared so that the count below covers this one call: the packed try, refused with
    // bad_payload, and the raw resend.
    m_bodies.clear();
    EXPECT_EQ(runTask(m_service.parseBody(3, "https://s.example/c/3", large, "k/1", "s", std::nullopt)).content, "text");
    ASSERT_EQ(m_bodies.size(), 2);
    EXPECT_TRUE(m_bodies[0].contains("html_b64"));
    EXPECT_EQ(m_bodies[1].value("html").toString(), large);

    // Other failures are passed on without a resend.
    m_bodies.clear();
    // The prepared 500 answers in place of the handler, so it records no body. A resend would
    // reach the handler and leave one.
    m_api.failNext(0, FakeHttpReply::json(QJsonObject{{"detail", "nope"}}, 500));
    EXPECT_THROW(runTask(m_service.parseBody(3, "https://s.example/c/3", large, "k/1", "s", std::nullopt)), HttpRequestError);
    EXPECT_TRUE(m_bodies.isEmpty());

    // A page over the cap never leaves.
    const int before = m_api.totalRequests();
    // One character over the cap is enough, and the unchanged request count shows that the length
    // is checked before sending.
    EXPECT_THROW(runTask(m_service.parseMeta(QString(ByoHtmlService::kMaxHtmlChars + 1, 'x'), "s")), std::length_error);
    EXPECT_EQ(m_api.totalRequests(), before);
}

TEST_F(ByoServiceTest, ChapterListAndMeta)
{
    QJsonObject listBody;
    m_api.on("POST", "/novels/k%2F1/parse-chapter-list", [&](const FakeHttpRequest &r) {
        listBody = r.json().toObject();
        return FakeHttpReply::json(QJsonObject{{"chapterCount", 40}, {"received", 2}, {"assembled", 2}, {"isComplete", true},
                                               {"chapters", QJsonArray{QJsonObject{{"idx", 1}, {"title", "A"}, {"url", " u1 "}}}}});
    });
    const ParseChapterListResponse list = runTask(m_service.parseChapterListResponse("<ul/>", "k/1", 2, "https://s.example/n"));
    EXPECT_EQ(list.chapterCount, 40);
    EXPECT_TRUE(list.isComplete);
    ASSERT_TRUE(list.chapters);
    // The address comes back trimmed, and the field the server left out is an empty string.
    EXPECT_EQ(list.chapters->first(), (ChapterListingEntry{1, "A", "u1", ""}));
    // The whole object is compared, so an additional key fails too. is_complete is sent as true
    // although the call does not mention it.
    EXPECT_EQ(listBody, (QJsonObject{{"source_url", "https://s.example/n"}, {"page_num", 2}, {"html", "<ul/>"}, {"is_complete", true}}));
    // A chapters value that is not an array reads as no list, but an array entry holding only a
    // title throws.
    EXPECT_FALSE(ByoHtmlService::readChapterList(QJsonObject{{"chapters", "none"}}).chapters);
    EXPECT_THROW(ByoHtmlService::readChapterList(QJsonObject{{"chapters", QJsonArray{QJsonObject{{"title", "x"}}}}}), JsonTypeError);

    QJsonObject metaBody;
    m_api.on("POST", "/novels/parse-meta", [&](const FakeHttpRequest &r) {
        metaBody = r.json().toObject();
        return FakeHttpReply::json(QJsonObject{{"novel_key", "k"}, {"title", "T"}});
    });
    EXPECT_EQ(runTask(m_service.parseMeta("<html/>", "https://s.example/n")).title(), "T");
    // The one address passed in is sent under two keys, source_url and url.
    EXPECT_EQ(metaBody, (QJsonObject{{"source_url", "https://s.example/n"}, {"url", "https://s.example/n"}, {"html", "<html/>"}}));
}

TEST_F(ByoServiceTest, UploadCoverNeverThrows)
{
    FakeHttpRequest seen;
    QJsonObject answer{{"cdn_cover_url", ""}, {"cover_url", "https://cdn.example/c.png"}};
    // answer is captured by reference, so assigning to it later changes the reply without
    // registering the route again.
    m_api.on("POST", "/novels/k/cover", [&](const FakeHttpRequest &r) {
        seen = r;
        return FakeHttpReply::json(answer);
    });
    // An empty cdn_cover_url counts as absent and cover_url is taken; when both are filled, as
    // below, cdn_cover_url wins.
    EXPECT_EQ(runTask(m_service.uploadCover("k", kPng)), "https://cdn.example/c.png");
    EXPECT_TRUE(seen.header("content-type").startsWith("multipart/form-data; boundary="));
    EXPECT_TRUE(seen.body.contains("name=\"image\""));
    EXPECT_TRUE(seen.body.contains(kPng));

    answer = QJsonObject{{"cdn_cover_url", "https://cdn.example/a.png"}, {"cover_url", "b"}};
    EXPECT_EQ(runTask(m_service.uploadCover("k", kPng)), "https://cdn.example/a.png");
    // A reply without an address and a server error both end in an empty result, not in an
    // exception.
    answer = QJsonObject{};
    EXPECT_FALSE(runTask(m_service.uploadCover("k", kPng)));
    m_api.failNext(0, FakeHttpReply::json(QJsonObject{}, 500));
    EXPECT_FALSE(runTask(m_service.uploadCover("k", kPng)));

    const int before = m_api.totalRequests();
    EXPECT_FALSE(runTask(m_service.uploadCover("k", "<html>not an image</html>")));
    // This one starts like a real PNG but is 16 bytes over the cap, so it is the size that stops
    // it.
    EXPECT_FALSE(runTask(m_service.uploadCover("k", kPng + QByteArray(ByoHtmlService::kMaxCoverBytes, '\0'))));
    EXPECT_EQ(m_api.totalRequests(), before);
}

TEST(ByoKeepAliveTest, ShutsDownAfterTheLastHolderOnce)
{
    ScopedAppScope scope;
    struct CountingFetcher : HtmlFetcher {
        int shutdowns = 0;
        void shutdown() override { ++shutdowns; }
    };
    auto fetcher = std::make_unique<CountingFetcher>();
    // The pointer is taken before the move because the scope owns the fetcher from then on. It
    // stays valid as long as scope does.
    CountingFetcher *counting = fetcher.get();
    scope.scope().set<HtmlFetcher>(std::move(fetcher));

    ByoWebviewKeepAlive keepAlive(std::chrono::milliseconds(30));
    auto releaseA = keepAlive.acquire("novel-page");
    // Holders are counted by name: two acquires of novel-page and one of reader make 2. The three
    // releases of novel-page then take away one holder in total.
    auto releaseA2 = keepAlive.acquire("novel-page");
    auto releaseB = keepAlive.acquire("reader");
    EXPECT_EQ(keepAlive.holderCount(), 2);
    releaseA();
    releaseA();
    releaseA2(); // the same holder, already gone
    EXPECT_EQ(keepAlive.holderCount(), 1);
    releaseB();
    // The last release only starts the 30 ms wait, and an acquire within that time calls the
    // shutdown off.
    EXPECT_TRUE(keepAlive.shutdownPending());
    auto releaseC = keepAlive.acquire("reader");
    EXPECT_FALSE(keepAlive.shutdownPending());
    releaseC();
    ASSERT_TRUE(waitUntil([&] { return counting->shutdowns == 1; }));
    // Twice the delay, so that a second shutdown, say from the wait that was called off, would
    // have time to show up in the count.
    QTest::qWait(60);
    settleUntil([&] { return counting->shutdowns == 1; });
    EXPECT_EQ(counting->shutdowns, 1);
}

TEST(RecipeHostThrottleTest, OneHostWaitsOthersDoNot)
{
    ScopedAppScope scope;
    auto clock = std::make_unique<FakeClock>();
    FakeClock *fake = clock.get();
    scope.scope().set<Clock>(std::move(clock));
    // With a callable that returns 0 the gap is exactly 500 ms, which the steps of 499 and 1 below
    // rely on.
    RecipeHostThrottle throttle([] { return qint64(0); });
    QStringList started;
    const auto job = [&](QString name) {
        // Captures of a coroutine lambda live in the function object, not in the coroutine frame,
        // so that object must outlive the use of started and name.
        return std::function<QCoro::Task<int>()>([&started, name]() -> QCoro::Task<int> {
            started << name;
            co_return 1;
        });
    };
    auto a1 = throttle.run<int>("a.example", job("a1"));
    // The host differs only in case, so a2 has to queue behind a1.
    auto a2 = throttle.run<int>("A.example", job("a2"));
    auto b1 = throttle.run<int>("b.example", job("b1"));
    QCoreApplication::processEvents();
    EXPECT_EQ(started, (QStringList{"a1", "b1"}));
    fake->advance(std::chrono::milliseconds(499));
    QCoreApplication::processEvents();
    EXPECT_EQ(started.size(), 2);
    fake->advance(std::chrono::milliseconds(1));
    QCoreApplication::processEvents();
    EXPECT_EQ(started.last(), "a2");
    EXPECT_EQ(runTask(a2), 1);

    // A failing task lets the next one of its host run.
    auto failing = throttle.run<int>("c.example", std::function<QCoro::Task<int>()>([]() -> QCoro::Task<int> {
        // The co_return after the throw is never reached, but it makes the lambda a coroutine, so
        // the exception ends up in the task and not in the caller.
        throw std::runtime_error("boom");
        co_return 0;
    }));
    EXPECT_THROW(runTask(failing), std::runtime_error);
    auto after = throttle.run<int>("c.example", job("c2"));
    // c2 is second on its host even though the first job failed, so the clock has to move on
    // before it may run.
    fake->advance(std::chrono::milliseconds(500));
    EXPECT_EQ(runTask(after), 1);
}

TEST(HtmlSnoopTest, OnlyUsableTextPages)
{
    ScopedAppScope scope;
    FakeHttpServer site;
    site.route("GET", "/page", [](const FakeHttpRequest &) { return FakeHttpReply::text("<html>ok</html>", 200, "text/html"); });
    site.route("GET", "/missing", [](const FakeHttpRequest &) { return FakeHttpReply::text("gone", 404, "text/html"); });
    site.route("GET", "/image", [](const FakeHttpRequest &) { return FakeHttpReply::text(kPng, 200, "image/png"); });
    // Status and content type are fine here; only the title shows that this is a waiting page.
    site.route("GET", "/check", [](const FakeHttpRequest &) {
        return FakeHttpReply::text("<html><head><title>Just a moment...</title></head></html>", 200, "text/html");
    });
    // Each hop points to the next, so hop3 reaches hop7 after four redirects and hop0 would need
    // seven, which is refused.
    for (int i = 0; i < 7; ++i) {
        site.route("GET", QStringLiteral("/hop%1").arg(i), [i](const FakeHttpRequest &) {
            FakeHttpReply reply = FakeHttpReply::text("", 302, "text/html");
            reply.headers << qMakePair(QByteArray("Location"), QStringLiteral("/hop%1").arg(i + 1).toUtf8());
            return reply;
        });
    }
    site.route("GET", "/hop7", [](const FakeHttpRequest &) { return FakeHttpReply::text("<html>end</html>", 200, "text/html"); });
    HtmlSnoop snoop;
    EXPECT_EQ(runTask(snoop.tryFetch(site.origin() + "page")), "<html>ok</html>");
    EXPECT_EQ(runTask(snoop.tryFetch(site.origin() + "hop3")), "<html>end</html>"); // four redirects
    for (const char *path : {"missing", "image", "check", "hop0"})
        EXPECT_FALSE(runTask(snoop.tryFetch(site.origin() + path))) << path;
    const int requests = site.requestCount();
    // The address is refused for its scheme, without a request to the site.
    EXPECT_FALSE(runTask(snoop.tryFetch("file:///etc/hostname")));
    EXPECT_EQ(site.requestCount(), requests);
}
