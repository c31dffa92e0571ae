#include "core/state/app_scope.h"
#include "features/byo/webview/web_html_fetcher.h"
#include "support/fake_http_server.h"
#include "support/run_task.h"
#include "support/temp_data_dir.h"

#include <QElapsedTimer>
#include <QTest>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

const QByteArray kPng("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16);

class WebHtmlFetcherTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The browser's sandbox refuses to start as root.
        if (geteuid() == 0)
            qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }
    WebHtmlFetcherTest()
        : m_fetcher(WebHtmlFetcher::Limits{std::chrono::milliseconds(15000), std::chrono::milliseconds(50),
                                           std::chrono::milliseconds(3000)})
    {
        m_fetcher.setOverlayAvailable(true);
        m_site.route("GET", "/page", [](const FakeHttpRequest &) {
            return FakeHttpReply::text("<html><body><p id=x>hello</p></body></html>", 200, "text/html");
        });
        m_site.route("GET", "/cover.png", [](const FakeHttpRequest &) { return FakeHttpReply::text(kPng, 200, "image/png"); });
        m_site.route("GET", "/gone.png", [](const FakeHttpRequest &) { return FakeHttpReply::text("<html><body>not found</body></html>", 404, "text/html"); });
    }
    QString at(const char *path) const { return m_site.origin() + QLatin1String(path); }

    TempDataDir m_data;
    ScopedAppScope m_scope;
    FakeHttpServer m_site;
    WebHtmlFetcher m_fetcher;
};

QString failureOf(QCoro::Task<QByteArray> task)
{
    try {
        runTask(task);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
    return QStringLiteral("no failure");
}

} // namespace

TEST_F(WebHtmlFetcherTest, HiddenFetchesQueueAndWarmTheirHost)
{
    qint64 slowAnswered = 0;
    qint64 secondAsked = 0;
    QElapsedTimer clock;
    clock.start();
    m_site.route("GET", "/slow", [&](const FakeHttpRequest &) {
        FakeHttpReply reply = FakeHttpReply::text("<html><body>slow</body></html>", 200, "text/html");
        reply.delayMs = 300;
        slowAnswered = clock.elapsed() + 300;
        return reply;
    });
    m_site.route("GET", "/second", [&](const FakeHttpRequest &) {
        secondAsked = clock.elapsed();
        return FakeHttpReply::text("<html><body>second</body></html>", 200, "text/html");
    });
    EXPECT_FALSE(m_fetcher.hasWarmCookiesFor(at("page")));
    auto first = m_fetcher.fetchHidden(at("slow"));
    auto second = m_fetcher.fetchHidden(at("second"));
    EXPECT_TRUE(runTask(first).contains("slow"));
    EXPECT_TRUE(runTask(second).contains("second"));
    EXPECT_GE(secondAsked, slowAnswered);
    EXPECT_TRUE(m_fetcher.hasWarmCookiesFor(at("page")));
}

TEST_F(WebHtmlFetcherTest, ChallengesOversizeAndRefusedAddresses)
{
    m_site.route("GET", "/check", [](const FakeHttpRequest &) {
        return FakeHttpReply::text("<html><head><title>Just a moment...</title></head><body></body></html>", 200, "text/html");
    });
    auto check = m_fetcher.fetchHidden(at("check"));
    try {
        runTask(check);
        FAIL() << "no failure";
    } catch (const CloudflareChallengeException &e) {
        EXPECT_EQ(e.kind, "autoStuck");
    }
    EXPECT_FALSE(m_fetcher.hasWarmCookiesFor(at("check")));
    EXPECT_THROW(runTask(m_fetcher.fetchHidden("file:///etc/hostname")), std::invalid_argument);

    WebHtmlFetcher noOverlay;
    EXPECT_THROW(runTask(noOverlay.fetchHidden(at("page"))), std::logic_error);
}

TEST_F(WebHtmlFetcherTest, ImageBytesAndTheirFailures)
{
    EXPECT_EQ(runTask(m_fetcher.fetchImageBytes(at("cover.png"))), kPng);
    EXPECT_EQ(failureOf(m_fetcher.fetchImageBytes(at("gone.png"))), "Image fetch failed: http_404");
    m_site.route("GET", "/never.png", [](const FakeHttpRequest &) { return FakeHttpReply::hangForever(); });
    EXPECT_EQ(failureOf(m_fetcher.fetchImageBytes(at("never.png"))), "fetchImageBytes timeout after 3s");
}

TEST_F(WebHtmlFetcherTest, ListApiRunsInsideThePageAndShutdownSupersedes)
{
    QJsonValue seenBody;
    QByteArray seenHeader;
    m_site.route("POST", "/api/list", [&](const FakeHttpRequest &r) {
        seenBody = r.json();
        seenHeader = r.header("x-probe");
        return FakeHttpReply::json(QJsonObject{{"chapters", 3}});
    });
    const QJsonObject body{{"q", "\"</script><script>alert(1)</script>"}};
    const QString text = runTask(m_fetcher.fetchListApiHidden(at("page"), at("api/list"), "post", {{"x-probe", "1'\"\\"}}, body));
    EXPECT_EQ(text, R"({"chapters":3})");
    EXPECT_EQ(seenBody.toObject(), body);
    EXPECT_EQ(seenHeader, "1'\"\\");

    m_site.route("GET", "/long", [](const FakeHttpRequest &) {
        FakeHttpReply reply = FakeHttpReply::text("<html>late</html>", 200, "text/html");
        reply.delayMs = 1500;
        return reply;
    });
    auto running = m_fetcher.fetchHidden(at("long"));
    auto queued = m_fetcher.fetchHidden(at("page"));
    QTest::qWait(100);
    m_fetcher.shutdown();
    for (auto *task : {&running, &queued}) {
        try {
            runTask(*task);
            ADD_FAILURE() << "no failure";
        } catch (const HtmlFetchCancelledException &e) {
            EXPECT_EQ(e.reason(), "superseded");
        }
    }
    EXPECT_TRUE(runTask(m_fetcher.fetchHidden(at("page"))).contains("hello"));
}
