/*
 * Checks the HTML fetcher by letting it load pages from a local fake HTTP server through the real
 * browser engine. A test registers routes, starts a fetch as a coroutine task, runs the task to
 * its end with runTask and compares the result or the exception with what the route handlers
 * recorded. The fixture supplies the server, the data directory, the app scope and a fetcher with
 * short limits; tests that need other limits build a second fetcher against the same server.
 * Fetches through the visible dialog get a presenter lambda in place of a window, and that lambda
 * counts the dialogs or answers them. The environment variables have to be set before the first
 * page starts the browser.
 */
#include "core/state/app_scope.h"
#include "features/byo/webview/web_html_fetcher.h"
#include "support/fake_http_server.h"
#include "support/run_task.h"
#include "support/temp_data_dir.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// The explicit length of 16 keeps the zero bytes: built from the literal alone, the array would
// end at the first zero, after 8 bytes. This is just the start of a picture, which is enough
// because the image test compares bytes and draws nothing.
const QByteArray kPng("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16);

// GoogleTest builds a new fixture object for each test, so routes, recorded values and warm hosts
// of one test do not reach the fetcher object of the next.
class WebHtmlFetcherTest : public ::testing::Test
{
protected:
    // Runs once, before the first fixture object and therefore before the first fetcher exists.
    // Moved into the constructor, the variables would be set again for each test although a
    // running browser no longer reads them.
    static void SetUpTestSuite()
    {
        // The browser's sandbox refuses to start as root.
        if (geteuid() == 0)
            qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        // The site fixtures answer for the real host names (on the fixture server's port), so the site tests
        // of the fetcher see the addresses they expect. Read once, when the browser starts.
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--host-resolver-rules=\"MAP novelupdates.com 127.0.0.1,MAP *.novelupdates.com 127.0.0.1,"
                                              "MAP wtr-lab.com 127.0.0.1,MAP *.wtr-lab.com 127.0.0.1\"");
    }
    // The limits are given by position, so a field added in front of these would shift them. The
    // third one, 3000 ms, is what the image test meets again as "timeout after 3s".
    WebHtmlFetcherTest()
        : m_fetcher(WebHtmlFetcher::Limits{std::chrono::milliseconds(15000), std::chrono::milliseconds(50),
                                           std::chrono::milliseconds(3000)})
    {
        // Without this call a hidden fetch ends in std::logic_error, as the fetcher without an
        // overlay shows further down.
        m_fetcher.setOverlayAvailable(true);
        // This page has two uses: it is fetched for its own text, and it is the page from inside
        // which the list API and raw requests are sent.
        m_site.route("GET", "/page", [](const FakeHttpRequest &) {
            return FakeHttpReply::text("<html><body><p id=x>hello</p></body></html>", 200, "text/html");
        });
        m_site.route("GET", "/cover.png", [](const FakeHttpRequest &) { return FakeHttpReply::text(kPng, 200, "image/png"); });
        // The 404 comes with a readable HTML body, so a fetch that ignored the status would hand
        // that body on as image bytes.
        m_site.route("GET", "/gone.png", [](const FakeHttpRequest &) { return FakeHttpReply::text("<html><body>not found</body></html>", 404, "text/html"); });
    }
    // The path is joined straight onto the origin, which ends in a slash, so callers write
    // at("page") without one. on() below puts the path right behind the port and needs the slash:
    // on("localhost", "/page").
    QString at(const char *path) const { return m_site.origin() + QLatin1String(path); }
    // The fixture server under a site's own host name.
    QString on(const char *host, const char *path) const
    {
        return QStringLiteral("http://%1:%2%3").arg(QLatin1String(host)).arg(QUrl(m_site.origin()).port()).arg(QLatin1String(path));
    }
    static FakeHttpReply html(const QByteArray &body) { return FakeHttpReply::text(body, 200, "text/html"); }
    // A visible dialog nobody sees: the fetch runs in its own page all the same.
    static void presentUnseen(WebHtmlFetcher &fetcher, int *shown)
    {
        // The returned object must not be null, since a presenter that returns nothing means there
        // is no window. The lambda keeps the bare pointer, so the counter has to be alive whenever
        // a visible fetch starts.
        fetcher.setVisibleDialogPresenter([shown](VisiblePageFetch &, QObject *) {
            ++*shown;
            return std::make_unique<QObject>();
        });
    }

    // Members are destroyed in reverse order: the fetcher goes first, while the server it talks
    // to, the app scope and the data directory are still there. Reordering them changes that.
    TempDataDir m_data;
    ScopedAppScope m_scope;
    FakeHttpServer m_site;
    WebHtmlFetcher m_fetcher;
};

// Takes the task by value, so the coroutine stays alive until runTask is done with it. A task that
// succeeds gives the text "no failure" instead of failing here, and the caller's comparison then
// shows it beside the expected message.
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

// QCoro tasks start running when they are called, so both fetches are under way before either is
// awaited. Only the fetcher's own queue can then hold the second request back.
TEST_F(WebHtmlFetcherTest, HiddenFetchesQueueAndWarmTheirHost)
{
    qint64 slowAnswered = 0;
    qint64 secondAsked = 0;
    QElapsedTimer clock;
    clock.start();
    m_site.route("GET", "/slow", [&](const FakeHttpRequest &) {
        FakeHttpReply reply = FakeHttpReply::text("<html><body>slow</body></html>", 200, "text/html");
        reply.delayMs = 300;
        // The handler runs before the delay, so the moment of the answer is worked out ahead.
        // Asked at 120 ms, the slow page is answered at 420 ms, and the second request may not
        // arrive before that; loaded side by side it would come at about 120 ms too.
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
    // This path was not fetched in the test. It counts as warm because two other pages of the same
    // host were, so warmth belongs to the host and not to the address.
    EXPECT_TRUE(m_fetcher.hasWarmCookiesFor(at("page")));
}

// Three refusals with three exception types: a page that is a site check, an address that is not a
// web address, and a fetcher that was not given an overlay.
TEST_F(WebHtmlFetcherTest, ChallengesOversizeAndRefusedAddresses)
{
    m_site.route("GET", "/check", [](const FakeHttpRequest &) {
        // The status is 200, so the content of the page has to mark it as a site check.
        return FakeHttpReply::text("<html><head><title>Just a moment...</title></head><body></body></html>", 200, "text/html");
    });
    auto check = m_fetcher.fetchHidden(at("check"));
    try {
        runTask(check);
        // FAIL returns from the test at once. The loops and longer tests below use ADD_FAILURE
        // instead, which records the failure and lets the remaining cases run.
        FAIL() << "no failure";
    } catch (const CloudflareChallengeException &e) {
        EXPECT_EQ(e.kind, "autoStuck");
    }
    // The page did load, but a check that was not passed leaves the host cold.
    EXPECT_FALSE(m_fetcher.hasWarmCookiesFor(at("check")));
    EXPECT_THROW(runTask(m_fetcher.fetchHidden("file:///etc/hostname")), std::invalid_argument);

    WebHtmlFetcher noOverlay;
    EXPECT_THROW(runTask(noOverlay.fetchHidden(at("page"))), std::logic_error);
}

TEST_F(WebHtmlFetcherTest, ImageBytesAndTheirFailures)
{
    EXPECT_EQ(runTask(m_fetcher.fetchImageBytes(at("cover.png"))), kPng);
    EXPECT_EQ(failureOf(m_fetcher.fetchImageBytes(at("gone.png"))), "Image fetch failed: http_404");
    // The server never answers, so nothing but the fetcher's own limit can end this task; the test
    // therefore takes about three seconds.
    m_site.route("GET", "/never.png", [](const FakeHttpRequest &) { return FakeHttpReply::hangForever(); });
    EXPECT_EQ(failureOf(m_fetcher.fetchImageBytes(at("never.png"))), "fetchImageBytes timeout after 3s");
}

TEST_F(WebHtmlFetcherTest, ListApiRunsInsideThePageAndShutdownSupersedes)
{
    // Without a JSON content type the body goes as form fields (what the sites behind these calls expect); with
    // one, as JSON text. No method means POST.
    QByteArray seenForm;
    // The handlers write to these locals by reference. That works because the requests arrive
    // while runTask below is still running in the same scope.
    QByteArray seenHeader;
    m_site.route("POST", "/api/list", [&](const FakeHttpRequest &r) {
        seenForm = r.body;
        seenHeader = r.header("x-probe");
        return FakeHttpReply::json(QJsonObject{{"chapters", 3}});
    });
    // A quote and a closing script tag would end a string literal or a script element if the body
    // were pasted unescaped into the page's script. The comparison below shows that the value
    // arrives as plain data.
    const QJsonObject body{{"q", "\"</script><script>alert(1)</script>"}};
    // The method is written in lower case and still reaches the POST route. The header value is
    // four characters, a digit, both kinds of quote and a backslash, for the same reason as the
    // body.
    const QString text = runTask(m_fetcher.fetchListApiHidden(at("page"), at("api/list"), "post", {{"x-probe", "1'\"\\"}}, body));
    EXPECT_EQ(text, R"({"chapters":3})");
    // Form fields travel percent-encoded, so the value is read fully decoded before it is compared
    // with the original.
    EXPECT_EQ(QUrlQuery(QString::fromUtf8(seenForm)).queryItemValue("q", QUrl::FullyDecoded), body.value("q").toString());
    EXPECT_EQ(seenHeader, "1'\"\\");

    QJsonValue seenJson;
    m_site.route("POST", "/api/json", [&](const FakeHttpRequest &r) {
        seenJson = r.json();
        return FakeHttpReply::json(QJsonObject{{"chapters", 4}});
    });
    // The empty method reaches a POST route, and the content type alone switches the same body
    // from form fields to JSON text.
    EXPECT_EQ(runTask(m_fetcher.fetchListApiHidden(at("page"), at("api/json"), "", {{"Content-Type", "application/json"}}, body)),
              R"({"chapters":4})");
    EXPECT_EQ(seenJson.toObject(), body);

    // An answer with nothing in it is a failed call, not an empty chapter list.
    m_site.route("POST", "/api/empty", [](const FakeHttpRequest &) { return FakeHttpReply::text(" 0 "); });
    // The answer is a zero between two blanks, not zero bytes, and it still has to be reported as
    // empty_response.
    try {
        runTask(m_fetcher.fetchListApiHidden(at("page"), at("api/empty"), "POST", {}, body));
        ADD_FAILURE() << "no failure";
    } catch (const ListApiException &e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), "list api failed: empty_response");
    }

    // The delay of 1500 ms is far longer than the 100 ms waited below, so this fetch is still
    // running when the shutdown comes.
    m_site.route("GET", "/long", [](const FakeHttpRequest &) {
        FakeHttpReply reply = FakeHttpReply::text("<html>late</html>", 200, "text/html");
        reply.delayMs = 1500;
        return reply;
    });
    auto running = m_fetcher.fetchHidden(at("long"));
    auto queued = m_fetcher.fetchHidden(at("page"));
    // Gives the first fetch time to start while the second waits in the queue, so that the
    // shutdown meets one task of each kind.
    QTest::qWait(100);
    m_fetcher.shutdown();
    // Both tasks have to end with an exception. A queued one that was merely dropped would leave
    // its caller waiting.
    for (auto *task : {&running, &queued}) {
        try {
            runTask(*task);
            ADD_FAILURE() << "no failure";
        } catch (const HtmlFetchCancelledException &e) {
            EXPECT_EQ(e.reason(), "superseded");
        }
    }
    // A shutdown ends the fetches of that moment, not the fetcher: a new one is accepted
    // afterwards and returns the page.
    EXPECT_TRUE(runTask(m_fetcher.fetchHidden(at("page"))).contains("hello"));
}

// NovelUpdates: the chapter list is requested from inside the series page with its post id; a page without one,
// or a site check, fails the way the reader escalates on. Chapter links are followed off the site (a script
// move and a plain redirect), hidden and in the visible dialog.
TEST_F(WebHtmlFetcherTest, NovelUpdatesChapterListsAndChapterLinks)
{
    QString form;
    QList<int> refusals; // statuses the list request answers first, one each
    m_site.route("GET", "/series/x/", [](const FakeHttpRequest &) {
        return html("<html><body><h1>Series</h1><input type=hidden id=mypostid value=\"42\"></body></html>");
    });
    m_site.route("POST", "/wp-admin/admin-ajax.php", [&](const FakeHttpRequest &r) {
        // Recorded before the refusal is decided, so the form holds the latest request whether or
        // not it was refused.
        form = QString::fromUtf8(r.body);
        // One status is used up per request: with {429, 500} the first request gets 429, the
        // second 500 and the third the list.
        if (!refusals.isEmpty())
            return FakeHttpReply::text("busy", refusals.takeFirst(), "text/plain");
        return html("<ol><li class=\"sp_li_chp\"><a href=\"//www.novelupdates.com/extnu/5/\">c5</a></li></ol>");
    });
    m_site.route("GET", "/series/bare/", [](const FakeHttpRequest &) { return html("<html><body>no id</body></html>"); });
    m_site.route("GET", "/series/check/", [](const FakeHttpRequest &) {
        return html("<html><head><title>Just a moment...</title></head><body></body></html>");
    });
    const QString list = runTask(m_fetcher.fetchNovelUpdatesChapterListHidden(on("www.novelupdates.com", "/series/x/")));
    EXPECT_TRUE(list.contains("sp_li_chp"));
    EXPECT_TRUE(form.contains("action=nd_getchapters")) << form.toStdString();
    // The 42 stands nowhere but in the hidden input of the series page, so finding it in the form
    // proves that the page was read before the list was requested.
    EXPECT_TRUE(form.contains("mypostid=42")) << form.toStdString();
    try {
        runTask(m_fetcher.fetchNovelUpdatesChapterListHidden(on("www.novelupdates.com", "/series/bare/")));
        ADD_FAILURE() << "no failure";
    } catch (const NovelUpdatesChapterListException &e) {
        EXPECT_EQ(e.message, "no_post_id");
    }
    EXPECT_THROW(runTask(m_fetcher.fetchNovelUpdatesChapterListHidden(on("www.novelupdates.com", "/series/check/"))),
                 CloudflareChallengeException);

    // The same server under its numeric host, so to the browser the chapter lies on another site
    // than the link that leads to it.
    const QString chapter = at("tl/c5");
    // The interim page finishes loading and moves on 150 ms later. A fetch that took the first
    // finished load would return "Redirecting" and the link's own address.
    m_site.route("GET", "/extnu/5/", [chapter](const FakeHttpRequest &) {
        return html(QStringLiteral("<html><body>Redirecting<script>setTimeout(function(){location.replace(%1)},150)</script></body></html>")
                        .arg(QStringLiteral("\"") + chapter + QStringLiteral("\""))
                        .toUtf8());
    });
    // Here the server itself redirects, so the browser never shows a page at the link's address.
    m_site.route("GET", "/extnu/7/", [this](const FakeHttpRequest &) {
        FakeHttpReply reply = FakeHttpReply::empty(302);
        reply.headers.append({"Location", at("tl/c7").toUtf8()});
        return reply;
    });
    m_site.route("GET", "/tl/c5", [](const FakeHttpRequest &) { return html("<html><body><p>chapter five</p></body></html>"); });
    m_site.route("GET", "/tl/c7", [](const FakeHttpRequest &) { return html("<html><body><p>chapter seven</p></body></html>"); });
    const FetchedPage five = runTask(m_fetcher.fetchExtnuChapterHidden(on("www.novelupdates.com", "/extnu/5/")));
    EXPECT_EQ(five.finalUrl, chapter);
    EXPECT_TRUE(five.html.contains("chapter five"));
    const FetchedPage seven = runTask(m_fetcher.fetchExtnuChapterHidden(on("www.novelupdates.com", "/extnu/7/")));
    EXPECT_EQ(seven.finalUrl, at("tl/c7"));
    // Following the link warms the host where the chapter was found, not just the host of the
    // link.
    EXPECT_TRUE(m_fetcher.hasWarmCookiesFor(at("tl/c7")));

    int shown = 0;
    presentUnseen(m_fetcher, &shown);
    const FetchedPage visible = runTask(m_fetcher.fetchVisibleExtnuChapter(on("www.novelupdates.com", "/extnu/5/")));
    EXPECT_EQ(visible.finalUrl, chapter);
    EXPECT_TRUE(visible.html.contains("chapter five"));
    EXPECT_TRUE(runTask(m_fetcher.fetchVisibleNovelUpdatesChapterList(on("www.novelupdates.com", "/series/x/"))).contains("sp_li_chp"));
    // Two visible fetches ran, one chapter link and one chapter list, and each asked for its
    // dialog once.
    EXPECT_EQ(shown, 2);

    // In the visible dialog a refused list request is told there and waits for Retry or Cancel.
    QStringList told;
    bool retryNext = true;
    m_fetcher.setVisibleDialogPresenter([&](VisiblePageFetch &fetch, QObject *) {
        // Shared because the presenter returns long before the signals arrive; a plain local
        // captured by reference would be gone by then.
        auto asked = std::make_shared<bool>(false);
        QObject::connect(&fetch, &VisiblePageFetch::changed, &fetch, [&fetch, &told, &retryNext, asked] {
            // Once for each failure shown, however often the dialog's state changes meanwhile.
            const bool asking = fetch.phase() == QLatin1String("afterFailed");
            // The flag falls back to false as soon as the phase is another one, so after a Retry
            // the next failure is told again.
            if (!asking || *asked) {
                *asked = asking;
                return;
            }
            *asked = true;
            told << fetch.failureText();
            // Deferred to the event loop so the fetch is not retried or cancelled from within its
            // own changed signal. With the fetch as context, the call is dropped if the fetch is
            // gone by then.
            QTimer::singleShot(0, &fetch, [&fetch, &retryNext] { retryNext ? fetch.retry() : fetch.cancel(); });
        });
        return std::make_unique<QObject>();
    });
    // Two refusals and two retries, then the third request gets the list. The 429 has a sentence
    // of its own; the 500 is told by its code.
    refusals = {429, 500};
    EXPECT_TRUE(runTask(m_fetcher.fetchVisibleNovelUpdatesChapterList(on("www.novelupdates.com", "/series/x/"))).contains("sp_li_chp"));
    EXPECT_EQ(told.join(" | ").toStdString(), "NovelUpdates is rate-limiting requests. Wait a moment and click Retry. | Couldn't read chapter list: http_500");
    told.clear();
    retryNext = false;
    refusals = {503};
    try {
        runTask(m_fetcher.fetchVisibleNovelUpdatesChapterList(on("www.novelupdates.com", "/series/x/")));
        ADD_FAILURE() << "no failure";
    } catch (const NovelUpdatesChapterListException &e) {
        // Cancel ends the task with the failure the dialog was showing, so the caller learns the
        // status and not merely that someone gave up.
        EXPECT_EQ(e.message, "http_503");
    }
    EXPECT_EQ(told.join(" | ").toStdString(), "Couldn't read chapter list: http_503");
}

// A page the dialog cannot take is told there, in the words of what the dialog was for (a page, or a chapter the
// reader waits for); Retry loads it again, Cancel ends as the failure.
TEST_F(WebHtmlFetcherTest, AVisibleCaptureThatFailsIsToldInTheDialog)
{
    WebHtmlFetcher::Limits limits{std::chrono::milliseconds(15000), std::chrono::milliseconds(50), std::chrono::milliseconds(3000)};
    // The third value is the most characters the dialog accepts from a page. The page below is 433
    // characters as served: 400 letters and 33 of tags, so each capture fails.
    limits.visible = VisiblePageFetch::Limits{std::chrono::milliseconds(100), std::chrono::milliseconds(8000), 300};
    WebHtmlFetcher fetcher(limits);
    fetcher.setOverlayAvailable(true);
    const QByteArray big = "<html><body><p>" + QByteArray(400, 'x') + "</p></body></html>";
    // Counts how often the server delivers the page, which is how a Retry that really loads again
    // is told from one that reads the old page once more.
    int loads = 0;
    m_site.route("GET", "/big", [&](const FakeHttpRequest &) {
        ++loads;
        return html(big);
    });
    // Leads to the same oversized page by way of a chapter link, so the two fetches below differ
    // only in what the dialog was for.
    m_site.route("GET", "/extnu/9/", [this](const FakeHttpRequest &) {
        FakeHttpReply reply = FakeHttpReply::empty(302);
        reply.headers.append({"Location", at("big").toUtf8()});
        return reply;
    });
    QStringList told;
    fetcher.setVisibleDialogPresenter([&told](VisiblePageFetch &fetch, QObject *) {
        auto asked = std::make_shared<bool>(false);
        QObject::connect(&fetch, &VisiblePageFetch::changed, &fetch, [&fetch, &told, asked] {
            const bool asking = fetch.phase() == QLatin1String("captureFailed");
            if (!asking || *asked) {
                *asked = asking;
                return;
            }
            *asked = true;
            told << fetch.failureText();
            // Retry the first time, Cancel the second.
            const bool again = told.size() % 2 == 1;
            // After the first failure the list holds one entry and the answer is Retry; after the
            // second it holds two and the answer is Cancel.
            QTimer::singleShot(0, &fetch, [&fetch, again] { again ? fetch.retry() : fetch.cancel(); });
        });
        return std::make_unique<QObject>();
    });
    EXPECT_THROW(runTask(fetcher.fetchVisible(at("big"))), std::length_error);
    // One load for the fetch and one for the Retry; Cancel adds none.
    EXPECT_EQ(loads, 2);
    ASSERT_EQ(told.size(), 2);
    // The number of characters is left open, since the browser writes the document out in its own
    // form and the length can differ from the bytes served.
    EXPECT_TRUE(told[0].startsWith("Couldn't extract page: document of ")) << told[0].toStdString();
    EXPECT_TRUE(told[0].endsWith(" characters is oversized")) << told[0].toStdString();
    EXPECT_EQ(told[1], told[0]);
    told.clear();
    EXPECT_THROW(runTask(fetcher.fetchVisibleExtnuChapter(on("www.novelupdates.com", "/extnu/9/"))), std::length_error);
    ASSERT_EQ(told.size(), 2);
    EXPECT_TRUE(told[0].startsWith("Couldn't capture chapter: document of ")) << told[0].toStdString();
}

// wtr-lab: the chapter counts once its text has rendered; a locked chapter and a sign-in wall come back at once
// without the visible dialog; other gates wait out the limit and then go to the dialog only when allowed.
TEST_F(WebHtmlFetcherTest, WtrLabRenderingAndGates)
{
    WebHtmlFetcher::Limits limits{std::chrono::milliseconds(15000), std::chrono::milliseconds(50), std::chrono::milliseconds(3000)};
    // Chapter 1 fills its text after 300 ms, inside this limit; chapter 5 needs 2500 ms and misses
    // it, but fits the 8000 ms of the visible dialog.
    limits.wtrLabPage = std::chrono::milliseconds(1500);
    limits.wtrLabSettle = std::chrono::milliseconds(100);
    limits.visible = VisiblePageFetch::Limits{std::chrono::milliseconds(100), std::chrono::milliseconds(8000)};
    WebHtmlFetcher fetcher(limits);
    fetcher.setOverlayAvailable(true);
    int shown = 0;
    presentUnseen(fetcher, &shown);
    QString query;
    // The chapter element is there from the start and stays empty until the timer fires, so
    // finding the element is not enough to call the chapter rendered.
    const auto renderAfter = [](int ms) {
        return html(QStringLiteral("<html><body><div class=\"chapter-body\"></div><script>setTimeout(function(){"
                                   "document.querySelector('.chapter-body').textContent='The rendered chapter.'},%1)</script></body></html>")
                        .arg(ms)
                        .toUtf8());
    };
    m_site.route("GET", "/en/novel/1/chapter-1", [&](const FakeHttpRequest &r) {
        query = r.query.toString();
        return renderAfter(300);
    });
    m_site.route("GET", "/en/novel/1/chapter-2", [](const FakeHttpRequest &) {
        return html("<html><body><div class=\"chapter-locked\">This chapter is locked</div><div class=\"chapter-body\"></div></body></html>");
    });
    m_site.route("GET", "/en/novel/1/chapter-3", [](const FakeHttpRequest &) {
        return html("<html><body><div class=\"login-required\">Please sign in to read</div></body></html>");
    });
    m_site.route("GET", "/en/novel/1/chapter-4", [](const FakeHttpRequest &) {
        return html("<html><body><div class=\"cf-turnstile\"></div></body></html>");
    });
    m_site.route("GET", "/en/novel/1/chapter-5", [&](const FakeHttpRequest &) { return renderAfter(2500); });
    m_site.route("GET", "/warm", [](const FakeHttpRequest &) { return html("<html><body>warm</body></html>"); });
    // The browser engine starts with the first page; its start is not what the short page limits below measure.
    runTask(fetcher.fetchHidden(on("wtr-lab.com", "/warm")));

    EXPECT_TRUE(runTask(fetcher.fetchWtrLabRenderedHtml(on("wtr-lab.com", "/en/novel/1/chapter-1"), false)).contains("The rendered chapter."));
    // The address in the test has no query; the fetcher adds this one itself.
    EXPECT_EQ(query, "service=web");
    struct Case {
        const char *path;
        bool allowVisible;
        WtrLabGate gate;
    };
    // The first two cases allow the dialog and must not use it, which the count of zero after the
    // loop confirms. The last two forbid it, so their limit runs out and the gate is reported.
    for (const Case &c : {Case{"/en/novel/1/chapter-2", true, WtrLabGate::chapterLocked}, {"/en/novel/1/chapter-3", true, WtrLabGate::notLoggedIn},
                          {"/en/novel/1/chapter-4", false, WtrLabGate::turnstile}, {"/en/novel/1/chapter-5", false, WtrLabGate::unknown}}) {
        try {
            runTask(fetcher.fetchWtrLabRenderedHtml(on("wtr-lab.com", c.path), c.allowVisible));
            ADD_FAILURE() << c.path;
        } catch (const WtrLabNotRenderedException &e) {
            EXPECT_EQ(e.gate, c.gate) << c.path;
        }
    }
    EXPECT_EQ(shown, 0);
    // Allowed: the dialog keeps reading the page until the text has rendered.
    QString hint;
    fetcher.setVisibleDialogPresenter([&](VisiblePageFetch &fetch, QObject *) {
        ++shown;
        hint = fetch.hint();
        return std::make_unique<QObject>();
    });
    // The second argument is left out, and its default allows the dialog: the same chapter that
    // failed above as unknown now succeeds.
    EXPECT_TRUE(runTask(fetcher.fetchWtrLabRenderedHtml(on("wtr-lab.com", "/en/novel/1/chapter-5"))).contains("The rendered chapter."));
    EXPECT_EQ(shown, 1);
    // The dialog tells the reader the chapter loads by itself once the check is passed.
    EXPECT_EQ(hint, "Complete the verification above to keep reading \u2014 we'll load the chapter automatically once it's solved.");

    // The sign-in question: declined, or no window to ask in.
    fetcher.setWtrLabPromptPresenter([](PromptAnswer &answer, QObject *) {
        // The answer is given before the presenter has returned its dialog, so the waiting task
        // must accept an answer that is already there.
        answer.give(false);
        return std::make_unique<QObject>();
    });
    EXPECT_FALSE(runTask(fetcher.promptAndOpenWtrLabLogin()));
    // With a null dialog nobody will ever answer, and the task has to end as declined instead of
    // waiting.
    fetcher.setWtrLabPromptPresenter([](PromptAnswer &, QObject *) { return std::unique_ptr<QObject>(); });
    EXPECT_FALSE(runTask(fetcher.promptAndOpenWtrLabLogin()));
}

// Waiting for a selector: found once its element holds text; a missing or malformed selector waits out its limit.
TEST_F(WebHtmlFetcherTest, WaitForSelectorAndVisibleListApi)
{
    WebHtmlFetcher::Limits limits{std::chrono::milliseconds(15000), std::chrono::milliseconds(50), std::chrono::milliseconds(3000)};
    // The element fills after 300 ms and is found well within this limit, while each selector that
    // matches nothing costs the full two seconds.
    limits.waitForSelector = std::chrono::milliseconds(2000);
    limits.visible = VisiblePageFetch::Limits{std::chrono::milliseconds(100), std::chrono::milliseconds(8000)};
    WebHtmlFetcher fetcher(limits);
    fetcher.setOverlayAvailable(true);
    m_site.route("GET", "/late", [](const FakeHttpRequest &) {
        return html("<html><body><div id=late></div><script>setTimeout(function(){document.getElementById('late').textContent='here'},300)"
                    "</script></body></html>");
    });
    const WaitedPage found = runTask(fetcher.fetchHiddenWaitFor("#late", at("late")));
    EXPECT_TRUE(found.found);
    EXPECT_TRUE(found.html.contains("here")) << found.html.toStdString();
    // The second selector holds a quote and brackets that would end a script's string if pasted in
    // unescaped. Both selectors come back as not found, without an exception.
    for (const char *selector : {".never", "\"]);alert(1);//"})
        EXPECT_FALSE(runTask(fetcher.fetchHiddenWaitFor(selector, at("late"))).found) << selector;

    QJsonValue seenBody;
    m_site.route("POST", "/api/list", [&](const FakeHttpRequest &r) {
        seenBody = r.json();
        return FakeHttpReply::json(QJsonObject{{"chapters", 2}});
    });
    int shown = 0;
    presentUnseen(fetcher, &shown);
    // The header name is in lower case and the type carries a charset, and the body is still sent
    // as JSON.
    EXPECT_EQ(runTask(fetcher.fetchVisibleListApi(at("page"), at("api/list"), "POST", {{"content-type", "application/json; charset=utf-8"}},
                                                  QJsonObject{{"p", 1}})),
              R"({"chapters":2})");
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(seenBody.toObject(), (QJsonObject{{"p", 1}}));
    EXPECT_EQ(shown, 1);
}

// The hidden page has no view; its scripts' timers still run at their own pace (a background tab's would run
// about once a second, and this page would need some ten seconds).
TEST_F(WebHtmlFetcherTest, TheHiddenPagesTimersAreNotSlowed)
{
    WebHtmlFetcher::Limits limits{std::chrono::milliseconds(15000), std::chrono::milliseconds(50), std::chrono::milliseconds(3000)};
    limits.waitForSelector = std::chrono::milliseconds(4000);
    WebHtmlFetcher fetcher(limits);
    fetcher.setOverlayAvailable(true);
    m_site.route("GET", "/ticks", [](const FakeHttpRequest &) {
        // Twenty ticks of 10 ms take about 200 ms, far inside the limit of 4000 ms. The text also
        // records document.hidden, so the check below shows that the page takes itself for a
        // visible one.
        return html("<html><body><div id=t></div><script>var n=0;setInterval(function(){if(++n==20)"
                    "document.getElementById('t').textContent=document.hidden?'hidden':'shown';},10)</script></body></html>");
    });
    const WaitedPage page = runTask(fetcher.fetchHiddenWaitFor("#t", at("ticks")));
    EXPECT_TRUE(page.found);
    EXPECT_TRUE(page.html.contains("shown"));
}

// A raw request from inside a loaded page: method, body and the page's own headers go through, headers the
// browser owns do not; the bytes come back unchanged with status, address and type; an answer from another site
// is refused.
TEST_F(WebHtmlFetcherTest, RawRequestsFromInsideAPage)
{
    QByteArray seenBody, seenProbe, seenAgent, seenCookie;
    // The length is given because of the zero byte inside. The 0xff byte cannot occur in UTF-8, so
    // a body that passed through text decoding on its way, as its declared charset suggests, would
    // not compare equal.
    const QByteArray bytes("\x1f\x8b\0\xff<p>caf\xc3\xa9</p>", 14);
    m_site.route("POST", "/search", [&](const FakeHttpRequest &r) {
        seenBody = r.body;
        seenProbe = r.header("x-probe");
        seenAgent = r.header("user-agent");
        seenCookie = r.header("cookie");
        return FakeHttpReply::text(bytes, 200, "text/html; charset=utf-8");
    });
    m_site.route("GET", "/missing", [](const FakeHttpRequest &) { return FakeHttpReply::text("gone", 404, "text/html"); });
    m_site.route("GET", "/away", [this](const FakeHttpRequest &) {
        FakeHttpReply reply = FakeHttpReply::empty(302);
        reply.headers << qMakePair(QByteArray("Location"), on("localhost", "/page").toUtf8());
        return reply;
    });

    // The body is already encoded and has to arrive letter for letter: the %20 stays a %20.
    const WebViewRawResponse ok = runTask(m_fetcher.fetchRawFromPageContext(
        QString("keyword=a%20b"), {{"X-Probe", "1"}, {"User-Agent", "Evil/1.0"}, {"Cookie", "planted=1"}}, "post", at("page"), at("search")));
    EXPECT_EQ(ok.status, 200);
    EXPECT_EQ(ok.body, bytes);
    EXPECT_EQ(ok.finalUrl, at("search"));
    EXPECT_EQ(ok.contentType.value_or(""), "text/html; charset=utf-8");
    EXPECT_EQ(seenBody, "keyword=a%20b");
    EXPECT_EQ(seenProbe, "1");
    // The value the browser sends instead is not fixed here, only that the caller's header did not
    // replace it.
    EXPECT_NE(seenAgent, "Evil/1.0");
    EXPECT_FALSE(seenCookie.contains("planted"));

    // An error status is an ordinary result here, unlike the image fetch, which turns a 404 into
    // an exception.
    EXPECT_EQ(runTask(m_fetcher.fetchRawFromPageContext(std::nullopt, {}, "GET", at("page"), at("missing"))).status, 404);
    EXPECT_THROW(runTask(m_fetcher.fetchRawFromPageContext(std::nullopt, {}, "GET", at("page"), at("away"))), WebViewRawFetchException);
}
