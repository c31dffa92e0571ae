/*
 * Checks the built-in source browser: its ad rules, the addresses it opens, the book links it
 * catches, adding a novel from a page, queued book imports, first-use hints and the action button.
 * Most tests use a real SourceBrowserModel whose web view loads pages from a local FakeHttpServer,
 * with the calls to the rest of the application replaced through SourceBrowserSeams. Questions and
 * notices leave the model as signals, which spies record, and the test plays the user by calling
 * the answer method. Loads and scripts finish later, so the tests wait for a state, and where
 * something must not happen they let time pass first.
 */
#include "core/database/app_database.h"
#include "core/database/database_service.h"
#include "core/logging/log.h"
#include "core/network/http_types.h"
#include "core/platform/signal_wait.h"
#include "core/state/app_scope.h"
#include "shared/components/app_notices.h"
#include "core/storage/app_paths.h"
#include "core/webview/web_view.h"
#include "features/add_novel/domain/browser_rules.h"
#include "features/add_novel/presentation/source_picker_model.h"
#include "features/books/data/local_book_importer.h"
#include "features/books/domain/local_import_queue.h"
#include "features/discover/domain/web_ad_block.h"
#include "features/discover/presentation/book_import_progress.h"
#include "features/discover/presentation/source_browser_model.h"
#include "shared/navigation/navigation_requests.h"
#include "support/fake_http_server.h"
#include "support/run_task.h"
#include "support/temp_data_dir.h"
#include "support/wait_until.h"

#include <QCoro/QCoroTimer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using BrowserRules::Mode;

TEST(WebAdBlockRules, NavigationTestAndStyleSheet)
{
    // The target is judged together with the page it is opened from, because moving about inside
    // one ad network's own site is not treated as an ad.
    struct Case {
        const char *target;
        const char *current;
        bool ad;
    };
    const Case cases[] = {
        {"https://ads.doubleclick.net/x", "https://novel.example/1", true},          // subdomain of a listed domain
        {"https://doubleclick.net/", "", true},                                     // the domain itself
        {"https://notdoubleclick.net/", "https://novel.example/", false},            // only ends with its letters
        {"https://www.taboola.com/a", "https://cdn.taboola.com/b", false},           // inside the ad network's own site
        {"https://www.outbrain.com/a", "https://cdn.taboola.com/b", true},           // another ad network
        {"https://challenges.cloudflare.com/turnstile", "https://novel.example/", false},
        {"not a url", "https://novel.example/", false},
        {"https://novel.example/chapter-2", "https://novel.example/chapter-1", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(WebAdBlock::isWebAdNavigation(QString::fromLatin1(c.target), QString::fromLatin1(c.current)), c.ad) << c.target;

    EXPECT_EQ(WebAdBlock::adDomains().size(), 51);
    // Putting the list into a set keeps the number at 51, which proves that no domain is listed
    // twice.
    EXPECT_EQ(QSet<QString>(WebAdBlock::adDomains().begin(), WebAdBlock::adDomains().end()).size(), 51);
    const QString css = WebAdBlock::css();
    EXPECT_TRUE(css.startsWith(QStringLiteral("ins.adsbygoogle,[data-ad-client],")));
    EXPECT_TRUE(css.endsWith(QStringLiteral("iframe[src*=\"ezodn.com\"]{display:none!important;visibility:hidden!important;}")));
    // Selectors are joined by commas and the declarations have none, so the commas are one fewer
    // than the selectors: 12 fixed ones and one for each of the 51 domains make 63, hence 62. A
    // new domain changes this sum and the sizes above.
    EXPECT_EQ(css.count(u','), 12 + 51 - 1);
    EXPECT_FALSE(css.contains(u' '));
}

TEST(WebAdBlockRules, SwitchStartsOnAndSurvivesARestart)
{
    TempDataDir dataDir;
    ScopedAppScope scope;
    // The switch is cached outside this test's data directory. Dropping the cache makes the first
    // read come from the fresh directory, where nothing has been stored and the default applies.
    WebAdBlockNotifier::resetCache();
    EXPECT_TRUE(WebAdBlockNotifier::state());
    WebAdBlockNotifier::set(false);
    WebAdBlockNotifier::resetCache(); // a new run reads the stored value
    EXPECT_FALSE(WebAdBlockNotifier::state());
    WebAdBlockNotifier::set(true);
}

TEST(InAppBrowser, OnlyWebAddressesWithAHostOpen)
{
    EXPECT_EQ(inAppBrowserLocation(QStringLiteral("  www.example.com/a b ")),
              QStringLiteral("/discover/browser?browseOnly=true&url=https%3A%2F%2Fwww.example.com%2Fa%20b"));
    // The page's own "&" has to become "%26". Left as it is, "z=2" would be read as a parameter of
    // the browser screen and lost from the address.
    EXPECT_EQ(inAppBrowserLocation(QStringLiteral("http://site.example/x?y=1&z=2")),
              QStringLiteral("/discover/browser?browseOnly=true&url=http%3A%2F%2Fsite.example%2Fx%3Fy%3D1%26z%3D2"));
    for (const char *refused : {"javascript:alert(1)", "file:///etc/passwd", "ftp://site.example/a", "mailto:a@b.c",
                                "about:blank", "no host at all", "", "https://",
                                // only a lower-case "www." is taken for a web address, as in the reader's links
                                "WWW.example.com/a"})
        EXPECT_FALSE(inAppBrowserLocation(QString::fromLatin1(refused))) << refused;
}

namespace {

// Gives each test its own data directory, scope and site, and replaces the stored last address by
// a member. Seams are shared by the whole process, so they are copied first and put back at the
// end.
class SourceBrowserTest : public ::testing::Test
{
protected:
    SourceBrowserTest()
    {
        WebAdBlockNotifier::resetCache();
        auto &seams = SourceBrowserSeams::instance();
        m_savedSeams = seams;
        // This lambda is a coroutine and reaches "this" through the stored closure, so the seam
        // must not be replaced while a read is still under way.
        seams.readLastUrl = [this]() -> QCoro::Task<std::optional<QString>> { co_return std::optional<QString>(m_lastUrl); };
        // Keeps the history of writes apart from the current value, so a test can clear the
        // history and still have an address that could be restored.
        seams.writeLastUrl = [this](const QString &url) {
            m_writes << url;
            m_lastUrl = url;
        };
        // A page with one element for each rule: the same PDF linked twice and once with a
        // fragment, an EPUB3 and an audio link, a link to an ad domain, and an ad slot for the
        // style sheet to hide.
        m_site.route("GET", "/links", [](const FakeHttpRequest &) {
            return FakeHttpReply::text(
                "<html><head><title>Links</title></head><body>"
                "<a id=pdf href='/files/Big%20Book.PDF'>pdf</a><a id=pdf2 href='/files/Big%20Book.PDF'>again</a>"
                "<a id=frag href='/files/Big%20Book.PDF#p2'>fragment</a>"
                "<a id=e3 href='/files/story.epub3'>epub3</a><a id=mp3 href='/files/talk.mp3'>audio</a>"
                "<a id=ad href='https://ads.doubleclick.net/click'>ad</a><ins id=ins class=adsbygoogle>slot</ins>"
                "</body></html>",
                200, "text/html");
        });
        m_site.route("GET", "/plain", [](const FakeHttpRequest &) {
            return FakeHttpReply::text("<html><body><p>plain</p></body></html>", 200, "text/html");
        });
        // Any other path gets an ordinary page. A book link that is followed and not caught
        // therefore ends in a finished load that can be waited for.
        m_site.setFallback([](const FakeHttpRequest &) { return FakeHttpReply::text("<html><body>other</body></html>", 200, "text/html"); });
    }
    // Runs before the members are destroyed, so the lambdas that use m_lastUrl and m_writes are
    // gone from the seams by the time those members are.
    ~SourceBrowserTest() override { SourceBrowserSeams::instance() = m_savedSeams; }

    // Joins the two parts as they are, without adding a slash. Callers pass paths without a
    // leading one.
    QString at(const char *path) const { return m_site.origin() + QLatin1String(path); }

    void waitLoaded(SourceBrowserModel &model, const QString &url)
    {
        // The address is part of the condition because the page before may also be fully loaded.
        // For a reload of the same address that does not help, so such a test has to pause first.
        // A failed assertion leaves only this helper, and the calling test goes on.
        ASSERT_TRUE(waitUntil([&] { return !model.loading() && model.progress() == 1.0 && model.currentUrl() == url; }))
            << model.currentUrl().toStdString();
    }
    // The application's import queue (its importer needs the database).
    LocalImportQueue &importQueue()
    {
        // Opens the database at the first use only, as most tests here do without it. Tests must
        // get the queue through this method, or its importer would have no database.
        if (!m_databaseOpen) {
            AppPaths::resetForTests();
            runTask(DatabaseService::instance().init());
            m_databaseOpen = true;
        }
        return LocalImportQueue::instance();
    }
    QVariant eval(SourceBrowserModel &model, const QString &script)
    {
        return runTask(model.controller().runJavaScriptReturningResult(script));
    }

    TempDataDir m_data;
    ScopedAppScope m_scope;
    FakeHttpServer m_site;
    std::optional<QString> m_lastUrl;
    QStringList m_writes;
    SourceBrowserSeams m_savedSeams;
    bool m_databaseOpen = false;
};

} // namespace

TEST_F(SourceBrowserTest, RestoresTheLastAddressAndSavesOnlyOutsideEpubOnlyMode)
{
    m_lastUrl = at("plain");
    {
        SourceBrowserModel model;
        model.setTimings(50, 100);
        model.open({}); // no url: the last address
        waitLoaded(model, at("plain"));
        model.submitAddress(at("links"));
        waitLoaded(model, at("links"));
        // The address is written some time after the page has loaded, so the write is waited for
        // before the model is destroyed.
        ASSERT_TRUE(waitUntil([&] { return m_writes.contains(at("links")); }));
    }
    // Clears the record of writes only. The last address is still the links page, so opening the
    // default home page next really shows that the stored address was ignored.
    m_writes.clear();
    {
        SourceBrowserModel model;
        model.setTimings(50, 100);
        model.open({{QStringLiteral("epubOnly"), true}});
        // Nothing is restored: the default home page.
        ASSERT_TRUE(waitUntil([&] { return model.address() == BrowserRules::defaultHomePage(); }));
        model.submitAddress(at("plain"));
        waitLoaded(model, at("plain"));
        // Waits well beyond both values given to setTimings, so that a delayed write would have
        // happened by now. Closing follows before the check, as it must not write the address
        // either.
        QTest::qWait(400);
        model.close();
        EXPECT_TRUE(m_writes.isEmpty()) << m_writes.join(u' ').toStdString();
    }
}

TEST_F(SourceBrowserTest, BookLinksAreFoundAndInterceptedByMode)
{
    SourceBrowserModel model;
    model.setTimings(50, 5000);
    QSignalSpy confirms(&model, &SourceBrowserModel::confirmBookImport);
    model.open({{QStringLiteral("target"), at("links")}});
    waitLoaded(model, at("links"));
    // One link for the same address twice; a fragment makes another link; audio only in EPUB-only mode.
    ASSERT_TRUE(waitUntil([&] { return !model.bookLinks().isEmpty(); }));
    // The list keeps the order of the page and the addresses as encoded there. The repeated PDF
    // appears once, and the audio link is missing in this mode.
    EXPECT_EQ(model.bookLinks(), (QStringList{at("files/Big%20Book.PDF"), at("files/Big%20Book.PDF#p2"), at("files/story.epub3")}));
    EXPECT_EQ(model.action(), QStringLiteral("bookLinks"));

    // ".PDF" anywhere: intercepted and asked about; the page stays.
    eval(model, QStringLiteral("document.getElementById('pdf').click()"));
    ASSERT_TRUE(waitUntil([&] { return confirms.size() == 1; }));
    // Compared as QUrl, so the check does not depend on how the address is written out as text.
    // The name beside it is the decoded last part of the path, with a real space.
    EXPECT_EQ(QUrl(confirms.at(0).at(0).toString()), QUrl(at("files/Big%20Book.PDF")));
    EXPECT_EQ(confirms.at(0).at(1).toString(), QStringLiteral("Big Book.PDF"));
    // A second tap while the question is open is ignored.
    eval(model, QStringLiteral("document.getElementById('pdf2').click()"));
    // Gives a second question time to arrive. Checking at once would pass even if the tap were not
    // ignored.
    QTest::qWait(300);
    settleUntil([&] { return confirms.size() == 1; });
    EXPECT_EQ(confirms.size(), 1);
    // Ends the open question. Until this call the model ignores further book links.
    model.bookImportAnswered();
    EXPECT_EQ(model.currentUrl(), at("links"));

    // Outside EPUB-only mode ".epub3" on an ordinary site and ".mp3" are followed.
    eval(model, QStringLiteral("document.getElementById('mp3').click()"));
    // The site's fallback answers this path with a page, so reaching the address shows that the
    // click was followed and no question was asked.
    waitLoaded(model, at("files/talk.mp3"));
    model.submitAddress(at("links"));
    waitLoaded(model, at("links"));
    eval(model, QStringLiteral("document.getElementById('e3').click()"));
    waitLoaded(model, at("files/story.epub3"));
    EXPECT_EQ(confirms.size(), 1);

    SourceBrowserModel epubOnly;
    QSignalSpy epubConfirms(&epubOnly, &SourceBrowserModel::confirmBookImport);
    epubOnly.open({{QStringLiteral("target"), at("links")}, {QStringLiteral("epubOnly"), true}});
    waitLoaded(epubOnly, at("links"));
    // The three links from before and the audio file, which counts as a book in this mode.
    ASSERT_TRUE(waitUntil([&] { return epubOnly.bookLinks().size() == 4; }));
    for (const char *id : {"e3", "mp3"}) {
        eval(epubOnly, QStringLiteral("document.getElementById('%1').click()").arg(QLatin1String(id)));
        ASSERT_TRUE(waitUntil([&] { return !epubConfirms.isEmpty(); })) << id;
        // Each question has to be answered before the next click, which would be ignored
        // otherwise. The spy is then emptied so that the next wait cannot be satisfied by the old
        // signal.
        epubOnly.bookImportAnswered();
        epubConfirms.clear();
    }
    EXPECT_EQ(epubOnly.currentUrl(), at("links"));
}

TEST_F(SourceBrowserTest, AdBlockInstallsOneStyleAndOpenAnywayWorksOnce)
{
    LogCapture log;
    SourceBrowserModel model;
    QSignalSpy notices(&model, &SourceBrowserModel::notice);
    model.open({{QStringLiteral("target"), at("links")}});
    waitLoaded(model, at("links"));
    model.reload();
    // Right after reload the old page still looks finished at the same address. The pause lets the
    // new load begin, so waitLoaded waits for the right one.
    QTest::qWait(200);
    waitLoaded(model, at("links"));
    QTest::qWait(200);
    settleUntil([&] { return eval(model, QStringLiteral("document.querySelectorAll('#ondrel-adblock').length")).toInt() == 1; });
    EXPECT_EQ(eval(model, QStringLiteral("document.querySelectorAll('#ondrel-adblock').length")).toInt(), 1);
    // Running the script again changes nothing.
    runTask(model.controller().runJavaScript(WebAdBlock::script()));
    EXPECT_EQ(eval(model, QStringLiteral("document.querySelectorAll('style#ondrel-adblock').length")).toInt(), 1);
    // Shows that the style is applied and not merely present: the slot on the page ends up hidden.
    EXPECT_EQ(eval(model, QStringLiteral("getComputedStyle(document.getElementById('ins')).display")).toString(), QStringLiteral("none"));

    // Counts only the notices whose action is "openBlocked", as opening the ad address for real
    // may bring other notices, such as one about a failed load.
    auto blockedCount = [&] {
        int count = 0;
        for (const auto &n : notices)
            count += n.at(2).toString() == QLatin1String("openBlocked");
        return count;
    };
    eval(model, QStringLiteral("document.getElementById('ad').click()"));
    ASSERT_TRUE(waitUntil([&] { return blockedCount() == 1; }));
    EXPECT_EQ(model.blockedTarget(), QStringLiteral("https://ads.doubleclick.net/click"));
    EXPECT_TRUE(notices.last().at(0).toString().contains(QStringLiteral("ads.doubleclick.net")));
    // The action names what it does; the text beside it already says what was stopped.
    EXPECT_EQ(notices.last().at(1).toString(), QStringLiteral("Open anyway"));
    EXPECT_EQ(model.currentUrl(), at("links"));

    // "Open anyway" lets that one navigation through; the next one is blocked again.
    model.openBlockedAnyway();
    // The log line is enough to show the navigation was let through. The ad host itself need not
    // answer, so the test does not wait for its page.
    ASSERT_TRUE(waitUntil([&] { return log.contains(QStringLiteral("[SourceBrowser] load host=ads.doubleclick.net")); }));
    QTest::qWait(500);
    settleUntil([&] { return blockedCount() == 1; });
    EXPECT_EQ(blockedCount(), 1);
    model.submitAddress(at("links"));
    waitLoaded(model, at("links"));
    eval(model, QStringLiteral("document.getElementById('ad').click()"));
    // The permission was used up by the one navigation, so the same link is stopped again and the
    // count goes from 1 to 2.
    ASSERT_TRUE(waitUntil([&] { return blockedCount() == 2; }));
}

TEST_F(SourceBrowserTest, AddingAPageCapturesItsHtmlUnlessOversized)
{
    // The text alone is 10 × 1024 × 1024 = 10485760 characters, and the tags around it make the
    // captured HTML larger still.
    m_site.route("GET", "/huge", [](const FakeHttpRequest &) {
        return FakeHttpReply::text("<html><body><pre>" + QByteArray(10485760, 'a') + "</pre></body></html>", 200, "text/html");
    });
    SourceBrowserModel model;
    QSignalSpy ready(&model, &SourceBrowserModel::addNovelReady);
    // An escaped character in the address ("%3F") stays in the log line as it is.
    const QString page = at("novel/the-long-road%3Fpart-1");
    model.open({{QStringLiteral("target"), page}});
    waitLoaded(model, page);
    EXPECT_EQ(model.action(), QStringLiteral("addToLibrary"));
    LogCapture addLog;
    model.addToLibrary();
    model.addToLibrary(); // a second tap while the first is under way does nothing
    ASSERT_TRUE(waitUntil([&] { return ready.size() == 1; }));
    // The expected text stops before the number of bytes, because the browser may write the page's
    // HTML out differently from what the site sent.
    EXPECT_TRUE(addLog.contains(QStringLiteral("[SourceBrowser] _tryAddNovel sourceUrl=") + page + QStringLiteral(" isNu=false outerHtmlBytes=")))
        << addLog.lines().join('\n').toStdString();
    ASSERT_TRUE(model.capturedHtml().has_value());
    EXPECT_TRUE(model.capturedHtml()->contains(QStringLiteral("other")));
    // The button stays busy after the page has been captured, for as long as the sheet is open.
    // Only addNovelFinished releases it.
    EXPECT_TRUE(model.actionBusy());
    model.addNovelFinished();
    EXPECT_FALSE(model.actionBusy());

    LogCapture log;
    model.submitAddress(at("huge"));
    waitLoaded(model, at("huge"));
    model.addToLibrary();
    ASSERT_TRUE(waitUntil([&] { return ready.size() == 2; }));
    // A page that is too large does not stop the add: the signal comes as usual, and only the HTML
    // is missing.
    EXPECT_FALSE(model.capturedHtml().has_value()); // the sheet opens without HTML
    EXPECT_TRUE(log.contains(QStringLiteral("[SourceBrowser] HTML too large (")));
}

// On a page that looks like a single chapter, Add to Library is busy before it asks: a second tap meanwhile
// asks nothing more; "Go back" ends the add with nothing captured, "Add anyway" captures the page asked about.
TEST_F(SourceBrowserTest, AChapterPageIsAskedAboutWhileTheAddIsBusy)
{
    SourceBrowserModel model;
    QSignalSpy asked(&model, &SourceBrowserModel::chapterPageQuestion);
    QSignalSpy ready(&model, &SourceBrowserModel::addNovelReady);
    const QString chapter = at("novel/long-road/chapter-12");
    model.open({{QStringLiteral("target"), chapter}});
    waitLoaded(model, chapter);
    model.addToLibrary();
    // The question is asked within the call itself, so no wait is needed, and the busy state is
    // already set.
    EXPECT_EQ(asked.size(), 1);
    EXPECT_TRUE(model.actionBusy());
    model.addToLibrary();
    EXPECT_EQ(asked.size(), 1);
    model.answerChapterPage(false);
    EXPECT_FALSE(model.actionBusy());
    model.answerChapterPage(true); // no question open: nothing
    // Leaves time for an add that should not start. The answer above came with no question open,
    // so it must have no effect.
    QTest::qWait(100);
    EXPECT_TRUE(ready.isEmpty());

    // Declining does not settle the matter for this page: another tap asks again.
    model.addToLibrary();
    EXPECT_EQ(asked.size(), 2);
    model.answerChapterPage(true);
    ASSERT_TRUE(waitUntil([&] { return ready.size() == 1; }));
    EXPECT_EQ(ready.first().first().toString(), chapter);
    EXPECT_TRUE(model.actionBusy());
    model.addNovelFinished();
    EXPECT_FALSE(model.actionBusy());
}

// On a NovelUpdates page, Add to Library also captures the chapter list in the browser's own page; a failed
// capture is logged and the sheet opens without it.
TEST_F(SourceBrowserTest, AddingANovelUpdatesPageCapturesItsChapterList)
{
    // The hidden field "mypostid" is what the capture needs to request the chapter list. The
    // second page leaves it out to make the capture fail.
    m_site.route("GET", "/series/x/", [](const FakeHttpRequest &) {
        return FakeHttpReply::text("<html><body><h1>X</h1><input type=hidden id=mypostid value=7></body></html>", 200, "text/html");
    });
    m_site.route("GET", "/series/bare/", [](const FakeHttpRequest &) {
        return FakeHttpReply::text("<html><body><h1>No id</h1></body></html>", 200, "text/html");
    });
    m_site.route("POST", "/wp-admin/admin-ajax.php", [](const FakeHttpRequest &) {
        return FakeHttpReply::text("<ol><li class=\"sp_li_chp\"><a href=\"//www.novelupdates.com/extnu/1/\">c1</a></li></ol>", 200, "text/html");
    });
    const QString port = QString::number(QUrl(m_site.origin()).port());
    // The page is treated specially because of its host, so the test uses the real name with the
    // fake server's port. The name has to resolve to that server for the routes above to answer.
    const QString series = QStringLiteral("http://www.novelupdates.com:%1/series/x/").arg(port);
    SourceBrowserModel model;
    QSignalSpy ready(&model, &SourceBrowserModel::addNovelReady);
    LogCapture log;
    model.open({{QStringLiteral("target"), series}});
    waitLoaded(model, series);
    model.addToLibrary();
    ASSERT_TRUE(waitUntil([&] { return ready.size() == 1; }));
    ASSERT_TRUE(model.capturedChapterList().has_value());
    EXPECT_TRUE(model.capturedChapterList()->contains(QStringLiteral("sp_li_chp")));
    EXPECT_TRUE(log.contains(QStringLiteral("[SourceBrowser] NU AJAX capture returned %1 bytes").arg(model.capturedChapterList()->size())));
    // Ends the first add. Without it the button would still be busy and the second addToLibrary
    // would do nothing.
    model.addNovelFinished();

    const QString bare = QStringLiteral("http://www.novelupdates.com:%1/series/bare/").arg(port);
    model.submitAddress(bare);
    waitLoaded(model, bare);
    model.addToLibrary();
    ASSERT_TRUE(waitUntil([&] { return ready.size() == 2; }));
    // The second page has no id, so no list is requested. The add still reaches its signal, with
    // the list left empty and the reason in the log.
    EXPECT_FALSE(model.capturedChapterList().has_value());
    EXPECT_TRUE(log.contains(QStringLiteral("[SourceBrowser] NU chapter-list capture error: no_post_id")));
    EXPECT_TRUE(log.contains(QStringLiteral("[SourceBrowser] NU AJAX capture returned 0 bytes")));
}

TEST_F(SourceBrowserTest, BookFetchMessagesCountOnlyDuringThisPagesDownload)
{
    LogCapture log;
    SourceBrowserModel model;
    model.open({{QStringLiteral("target"), at("plain")}});
    waitLoaded(model, at("plain"));
    // Any page can post to this channel, so a "begin" message counts only while the browser itself
    // has a download running. Here there is none, and the message is dropped with a log line.
    eval(model, QStringLiteral("QuillNestEpubFetch.postMessage(JSON.stringify({s:'begin',total:3,n:1}))"));
    ASSERT_TRUE(waitUntil([&] { return log.contains(QStringLiteral("QuillNestEpubFetch message with no download in flight dropped")); }));
}

TEST_F(SourceBrowserTest, OnlyWebAddressesLoad)
{
    SourceBrowserModel model;
    QSignalSpy notices(&model, &SourceBrowserModel::notice);
    model.open({{QStringLiteral("target"), at("plain")}});
    waitLoaded(model, at("plain"));
    // Typed text without a scheme gets "https://" (its host logged); the page itself may not move to a file.
    LogCapture log;
    model.submitAddress(QStringLiteral("  127.0.0.1:1/x "));
    // Checked without waiting: the host is logged when the load starts, whether or not anything
    // answers at that address.
    EXPECT_TRUE(log.contains(QStringLiteral("[SourceBrowser] load host=127.0.0.1")));
    model.submitAddress(at("plain"));
    waitLoaded(model, at("plain"));
    eval(model, QStringLiteral("location.href='file:///etc/passwd'"));
    // Allows the page's own move to the file address to take effect, if it were let through,
    // before the address is checked.
    QTest::qWait(500);
    settleUntil([&] { return model.currentUrl() == at("plain"); });
    EXPECT_EQ(model.currentUrl(), at("plain"));
    SourceBrowserModel other;
    QSignalSpy refused(&other, &SourceBrowserModel::notice);
    other.open({{QStringLiteral("target"), QStringLiteral("javascript:alert(1)")}});
    // The refusal comes during open itself, so the notice is already there, and it names the
    // address that was turned down.
    ASSERT_EQ(refused.size(), 1);
    EXPECT_TRUE(refused.at(0).at(0).toString().contains(QStringLiteral("javascript:alert(1)")));
}

namespace {

// Both functions are taken by value because a coroutine goes on after its caller has returned. The
// copies live in its own frame, while references could point to objects that are gone.
QCoro::Task<Book> runOutcome(std::function<Book()> outcome, ImportIsCancelled isCancelled)
{
    // An empty function stands for an import that never ends by itself. It looks every 20 ms
    // whether it has been cancelled, and then ends with the error that tells the queue so.
    if (!outcome) {
        while (!isCancelled())
            co_await QCoro::sleepFor(std::chrono::milliseconds(20));
        throw ImportCancelledError();
    }
    // The short sleep makes the work pause at least once, so it cannot finish while it is still
    // being started.
    co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    co_return outcome();
}

// A queued import that ends the way the case says: a book, a thrown error, or waiting until it is cancelled.
LocalImportQueue::Work endsWith(std::function<Book()> outcome)
{
    // The lambda is not a coroutine itself: it hands copies to runOutcome. A coroutine lambda
    // would read "outcome" from its closure, which might no longer exist when it continues.
    return [outcome](ImportOnProgress, ImportIsCancelled isCancelled, CancelToken *) { return runOutcome(outcome, isCancelled); };
}

// The key given here is the one that the route "/book/local-0123" is built from in the checks
// below.
Book storedBook()
{
    Book book;
    book.bookKey = QStringLiteral("local-0123");
    book.title = QStringLiteral("Big Book");
    book.format = QStringLiteral("epub");
    return book;
}

} // namespace

TEST_F(SourceBrowserTest, AFollowedBookImportEndsWithTheMessageOfItsOutcome)
{
    LocalImportQueue &queue = importQueue();
    SourceBrowserModel model;
    QSignalSpy notices(&model, &SourceBrowserModel::notice);
    QSignalSpy pushes(&NavigationRequests::instance(), &NavigationRequests::pushRequested);
    const QString url = QStringLiteral("https://books.example/files/Big%20Book.epub");

    // One way for the import to end, the answer with which its dialog closes, and the notice that
    // should follow.
    struct Case {
        const char *name;
        std::function<Book()> outcome; // none: still running when the dialog closes
        const char *answer;
        QString notice;                // "" for none
    };
    const Case cases[] = {
        {"in background while running", {}, "background", QStringLiteral("Importing “Big Book.epub” — it will appear in your Books tab.")},
        {"in background once done", storedBook, "background", QString()},
        {"duplicate", []() -> Book { throw DuplicateBookError(QStringLiteral("local-0123")); }, "ended",
         QStringLiteral("This book is already in your library.")},
        {"failed download",
         []() -> Book { throw HttpRequestError(HttpErrorKind::BadResponse, RequestOptions{}, std::nullopt, QStringLiteral("403")); },
         "ended", QStringLiteral("Couldn't import this book. Please try again.")},
        {"cancelled", []() -> Book { throw ImportCancelledError(); }, "ended", QString()},
    };
    LogCapture log;
    for (const Case &c : cases) {
        notices.clear();
        const QString id = queue.enqueueWork(QStringLiteral("Big Book.epub"), LocalImportKind::url, endsWith(c.outcome), url);
        // The dialog must close in the right state: after the end for a case with an outcome, and
        // while the import is really running for the one without.
        if (c.outcome)
            runTask(queue.waitFor(id));
        else
            ASSERT_TRUE(waitUntil([&] { return queue.byId(id)->status == LocalImportStatus::running; }));
        model.importDialogClosed(id, QString::fromLatin1(c.answer));
        QTest::qWait(50);
        if (c.notice.isEmpty()) {
            EXPECT_TRUE(notices.isEmpty()) << c.name << ": " << notices.value(0).value(0).toString().toStdString();
        } else {
            ASSERT_EQ(notices.size(), 1) << c.name;
            EXPECT_EQ(notices.at(0).at(0).toString(), c.notice) << c.name;
        }
        if (!c.outcome)
            queue.cancel(id);
    }
    EXPECT_TRUE(log.contains(QStringLiteral("[SourceBrowser] EPUB import FAILED for url=") + url));
    EXPECT_TRUE(log.contains(QStringLiteral("[SourceBrowser] HTTP error type=")));
    // None of the cases opens a book, not even the one that was stored, since its dialog had been
    // sent to the background.
    EXPECT_TRUE(pushes.isEmpty());

    // A finished book opens at once (the reading preference's default), or is offered in a lasting notice.
    const QString done = queue.enqueueWork(QStringLiteral("Big Book.epub"), LocalImportKind::url, endsWith(storedBook), url);
    runTask(queue.waitFor(done));
    model.importDialogClosed(done, QStringLiteral("ended"));
    ASSERT_TRUE(waitUntil([&] { return pushes.size() == 1; }));
    EXPECT_EQ(pushes.at(0).at(0).toString(), QStringLiteral("/book/local-0123"));
    // Row 1 holds the reader's preferences. Turning this one off makes the same finished import
    // lead to a notice instead of opening the book.
    runTask(DatabaseService::instance().db().execute(
        QStringLiteral("INSERT OR REPLACE INTO reader_prefs (id, open_book_after_import) VALUES (1, 0)")));
    notices.clear();
    model.importDialogClosed(done, QStringLiteral("ended"));
    ASSERT_TRUE(waitUntil([&] { return notices.size() == 1; }));
    EXPECT_EQ(notices.at(0).at(0).toString(), QStringLiteral("Added “Big Book” to your shelf"));
    EXPECT_EQ(notices.at(0).at(1).toString(), QStringLiteral("Open"));
    // Runs the action by the id that the notice carried, as the notice's button would, and the
    // book opens through the same route as before.
    model.runNoticeAction(notices.at(0).at(2).toString());
    ASSERT_EQ(pushes.size(), 2);
    EXPECT_EQ(pushes.at(1).at(0).toString(), QStringLiteral("/book/local-0123"));
}

TEST_F(SourceBrowserTest, TheProgressOfAQueuedLinkFollowsTheQueueAndCancels)
{
    LocalImportQueue &queue = importQueue();
    // This import runs until it is cancelled, which keeps the next one waiting in the queue for
    // the whole test.
    queue.enqueueWork(QStringLiteral("ahead"), LocalImportKind::file, endsWith({}));
    const QString id = queue.enqueueWork(QStringLiteral("Big Book.epub"), LocalImportKind::url, endsWith({}));
    BookImportProgress progress;
    progress.setTaskId(id);
    EXPECT_EQ(progress.name(), QStringLiteral("Big Book.epub"));
    EXPECT_TRUE(progress.active()); // queued behind another
    // Created after the task has been set, so only the signals caused by cancelling are recorded.
    QSignalSpy changed(&progress, &BookImportProgress::changed);
    progress.cancel();
    EXPECT_FALSE(progress.active());
    EXPECT_FALSE(changed.isEmpty());
    // An id the queue does not know is allowed and simply counts as not active.
    progress.setTaskId(QStringLiteral("li-unknown"));
    EXPECT_FALSE(progress.active());
    // The first task is the one that holds up the queue. It is cancelled because the queue is
    // shared and would otherwise stay occupied after this test.
    queue.cancel(queue.tasks().first().id);
}

TEST_F(SourceBrowserTest, PickedLinksAreAskedAboutSinglyOrAsABatch)
{
    SourceBrowserModel model;
    QSignalSpy one(&model, &SourceBrowserModel::confirmBookImport);
    QSignalSpy several(&model, &SourceBrowserModel::confirmBooksImport);
    QSignalSpy notices(&model, &SourceBrowserModel::notice);
    const QStringList links{QStringLiteral("https://books.example/a.epub"), QStringLiteral("https://books.example/b.pdf"),
                            QStringLiteral("https://books.example/c.mp3")};
    model.chooseBookLinks({});
    EXPECT_TRUE(one.isEmpty() && several.isEmpty());
    // The number of links decides the signal: two or more go out together as one list, while a
    // single link is asked about like a tapped one, with its file name.
    model.chooseBookLinks({links.at(0), links.at(2)});
    ASSERT_EQ(several.size(), 1);
    EXPECT_EQ(several.at(0).at(0).toStringList(), (QStringList{links.at(0), links.at(2)}));
    model.chooseBookLinks({links.at(1)});
    ASSERT_EQ(one.size(), 1);
    EXPECT_EQ(one.at(0).at(1).toString(), QStringLiteral("b.pdf"));
    model.bookImportAnswered();

    // A confirmed batch is queued in order, and the notice offers the Books tab.
    LocalImportQueue &queue = importQueue();
    // Keeps the confirmed links waiting, so none of them is really downloaded while the order is
    // checked.
    queue.enqueueWork(QStringLiteral("ahead"), LocalImportKind::file, endsWith({}));
    model.importBooks(links);
    QStringList queued;
    for (const LocalImportTask &task : queue.tasks())
        queued << task.url.value_or(QString());
    // The task ahead has no address and comes first, so it is skipped, and the rest must match the
    // links in the order they were picked.
    EXPECT_EQ(queued.mid(1), links);
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices.at(0).at(0).toString(), QStringLiteral("Importing 3 books in the background."));
    EXPECT_EQ(notices.at(0).at(1).toString(), QStringLiteral("View"));
    EXPECT_EQ(notices.at(0).at(2).toString(), QStringLiteral("viewBooks"));
    for (const LocalImportTask &task : queue.tasks())
        queue.cancel(task.id);
}

TEST_F(SourceBrowserTest, BackGoesThroughThePagesHistoryBeforeLeaving)
{
    SourceBrowserModel model;
    model.setTimings(20, 5000);
    model.open({{QStringLiteral("target"), at("plain")}});
    waitLoaded(model, at("plain"));
    QTest::qWait(100);
    settleUntil([&] { return !(model.back()); });
    EXPECT_FALSE(model.back()); // nothing behind: the screen closes
    model.submitAddress(at("links"));
    waitLoaded(model, at("links"));
    // The history state may arrive after the page has finished loading, so it is waited for
    // separately, here and again after going back.
    ASSERT_TRUE(waitUntil([&] { return model.canGoBack(); }));
    EXPECT_TRUE(model.back());
    waitLoaded(model, at("plain"));
    ASSERT_TRUE(waitUntil([&] { return !model.canGoBack(); }));
    EXPECT_FALSE(model.back());
}

TEST_F(SourceBrowserTest, FirstUseHintsShowOnlyWhenPendingAndRecordDismissal)
{
    auto &seams = SourceBrowserSeams::instance();
    QStringList asked;
    QStringList recorded;
    // Reports every hint as pending and notes each question, so the list shows both which hints
    // were asked about and how often.
    seams.hintPending = [&asked](const QString &id) -> QCoro::Task<bool> {
        asked << id;
        co_return true;
    };
    seams.markHintShown = [&recorded](const QString &id, const QString &screen) { recorded << id + u'@' + screen; };

    // On a chapter of a novel (two segments) the callout shows at once and the chapter warning waits behind it.
    {
        SourceBrowserModel model;
        model.setTimings(20, 5000);
        model.open({{QStringLiteral("target"), at("novel/long-road/chapter-12")}});
        waitLoaded(model, at("novel/long-road/chapter-12"));
        // The path has the two segments of a novel before the chapter, so neither hint has to wait
        // for the long delay.
        ASSERT_TRUE(waitUntil([&] { return model.showAddFabHint() && model.showPickNovelHint(); }));
        EXPECT_FALSE(model.chapterWarning());
        model.addToLibrary(); // starting an add dismisses the callout
        EXPECT_FALSE(model.showAddFabHint());
        // With the callout gone, the warning that was held back takes its place. One call to
        // addToLibrary therefore changes both.
        EXPECT_TRUE(model.chapterWarning());
        model.dismissPickNovelHint();
        model.dismissPickNovelHint(); // not shown any more: nothing recorded
        EXPECT_EQ(recorded, (QStringList{QStringLiteral("browser_add_fab@source_browser_screen"),
                                         QStringLiteral("browser_pick_novel_hint@source_browser_screen")}));
        // Each hint is asked about once per screen.
        model.submitAddress(at("novel/other-road"));
        waitLoaded(model, at("novel/other-road"));
        QTest::qWait(200);
        // The second novel page would qualify for the hints again, so a count that stays at 2
        // shows they are not asked about anew after each load.
        settleUntil([&] { return asked.size() == 2; });
        EXPECT_EQ(asked.size(), 2);
    }
    // Elsewhere the callout waits for its delay.
    asked.clear();
    {
        SourceBrowserModel model;
        // The third value is the callout's delay. At 600 ms the check after 200 ms falls clearly
        // before it, and the wait that follows covers the rest.
        model.setTimings(20, 5000, 600);
        model.open({{QStringLiteral("target"), at("plain")}});
        waitLoaded(model, at("plain"));
        QTest::qWait(200);
        settleUntil([&] { return !(model.showAddFabHint()); });
        EXPECT_FALSE(model.showAddFabHint());
        ASSERT_TRUE(waitUntil([&] { return model.showAddFabHint(); }));
    }
    // Never in EPUB-only or plain browsing.
    asked.clear();
    for (const char *mode : {"epubOnly", "plainBrowsing"}) {
        SourceBrowserModel model;
        model.setTimings(20, 5000, 50);
        model.open({{QStringLiteral("target"), at("novel/long-road")}, {QString::fromLatin1(mode), true}});
        waitLoaded(model, at("novel/long-road"));
        // Six times the delay of 50 ms, so a hint that was wrongly scheduled would have appeared.
        QTest::qWait(300);
        settleUntil([&] { return !(model.showAddFabHint() || model.showPickNovelHint()); });
        EXPECT_FALSE(model.showAddFabHint() || model.showPickNovelHint()) << mode;
    }
    // Both modes skip the question itself and not just the display: hintPending was never called.
    EXPECT_TRUE(asked.isEmpty());
}

TEST_F(SourceBrowserTest, TheFavouriteButtonGoesOnceTheSiteIsAPickerFavourite)
{
    SourceBrowserModel model;
    model.setTimings(50, 100);
    model.open({{QStringLiteral("target"), m_site.origin()}});
    ASSERT_TRUE(waitUntil([&] { return model.action() == QStringLiteral("addFavoriteSource"); }))
        << model.currentUrl().toStdString();
    QSignalSpy changes(&model, &SourceBrowserModel::stateChanged);
    // The host is given in capitals to show that the match ignores case. The browser listens to
    // the catalogue, so the signal and the new action are there as soon as the call returns.
    SourcePickerCatalogue::instance().toggleFavorite(QUrl(m_site.origin()).host().toUpper());
    EXPECT_FALSE(changes.isEmpty());
    EXPECT_EQ(model.action(), QString());
    // The second call takes the favourite away again. The button comes back, and the shared
    // catalogue is left as it was found.
    SourcePickerCatalogue::instance().toggleFavorite(QUrl(m_site.origin()).host().toUpper());
    EXPECT_EQ(model.action(), QStringLiteral("addFavoriteSource"));
}

TEST_F(SourceBrowserTest, TheFavouriteActionStaysBusyUntilItsSheetCloses)
{
    QTimer sheetClosed; // stands in for the add-source sheet's closing
    sheetClosed.setSingleShot(true);
    QStringList opened;
    // Notes two strings for each sheet, so two entries mean one opened sheet and four mean two.
    // The call then stays open until the timer fires, as a sheet does until it is closed.
    SourceBrowserSeams::instance().addSource = [&](const QString &origin, const QString &title) -> QCoro::Task<> {
        opened << origin << title;
        co_await nextSignal(&sheetClosed, &QTimer::timeout);
    };
    SourceBrowserModel model;
    model.setTimings(50, 100);
    model.open({{QStringLiteral("target"), at("")}});
    ASSERT_TRUE(waitUntil([&] { return model.action() == QStringLiteral("addFavoriteSource") && !model.loading(); }));
    model.runAction();
    EXPECT_TRUE(model.actionBusy());
    ASSERT_TRUE(waitUntil([&] { return opened.size() == 2; }));
    EXPECT_EQ(opened.at(0), m_site.origin());
    EXPECT_TRUE(model.actionBusy()); // the sheet is open: the button keeps its spinner
    model.runAction();               // and a second tap opens no second sheet
    QTest::qWait(20);
    EXPECT_EQ(opened.size(), 2);
    // A delay of zero fires on the next turn of the event loop, which happens inside the wait
    // below. The seam then finishes and the busy state ends.
    sheetClosed.start(0);
    ASSERT_TRUE(waitUntil([&] { return !model.actionBusy(); }));
    model.runAction(); // once closed, the action can be taken again
    ASSERT_TRUE(waitUntil([&] { return opened.size() == 4; }));
}

TEST_F(SourceBrowserTest, AddAllSourcesCountsThenClosesTheBrowser)
{
    auto &seams = SourceBrowserSeams::instance();
    // The way the sources are revealed, the number the count dialog should receive, and the
    // closing notice.
    struct Case {
        std::function<QCoro::Task<int>()> reveal;
        int shown; // -1: no count dialog
        const char *notice;
    };
    const Case cases[] = {
        {[]() -> QCoro::Task<int> {
             co_await QCoro::sleepFor(std::chrono::milliseconds(1));
             co_return 3;
         },
         3, "3 sources have been added."},
        {[]() -> QCoro::Task<int> {
             co_await QCoro::sleepFor(std::chrono::milliseconds(1));
             co_return 1;
         },
         1, "1 source has been added."},
        {[]() -> QCoro::Task<int> {
             co_await QCoro::sleepFor(std::chrono::milliseconds(1));
             // A failure still ends with the browser closing and a notice, but with no number
             // there is no count dialog and the wording is general.
             throw std::runtime_error("sources unavailable");
         },
         -1, "All sources have been added."},
    };
    for (const Case &c : cases) {
        // The seam has to be set before the action runs. Its short sleep keeps the call open long
        // enough for the busy state and the second tap to be checked.
        seams.revealAllSources = c.reveal;
        SourceBrowserModel model;
        QSignalSpy counts(&model, &SourceBrowserModel::sourcesCountReady);
        QSignalSpy closes(&model, &SourceBrowserModel::closeRequested);
        // The count is shown by the application's notice host, which outlives the closing browser.
        QSignalSpy notices(&AppNotices::instance(), &AppNotices::shown);
        model.open({{QStringLiteral("target"), QStringLiteral("https://github.com/velmora/sources")}});
        // The action comes from the address alone, so it is there right after open, without
        // waiting for the page to load.
        ASSERT_EQ(model.action(), QStringLiteral("addAllSources"));
        model.runAction();
        EXPECT_TRUE(model.actionBusy());
        model.runAction(); // a second tap while busy does nothing
        if (c.shown > 0) {
            ASSERT_TRUE(waitUntil([&] { return counts.size() == 1; }));
            EXPECT_EQ(counts.at(0).at(0).toInt(), c.shown);
            EXPECT_FALSE(model.actionBusy()); // cleared before the count shows
            EXPECT_TRUE(closes.isEmpty());
            // The browser waits for this call before it closes, so that the count can be read
            // first. In the failing case it closes without being told.
            model.sourcesCountShown(c.shown);
        }
        ASSERT_TRUE(waitUntil([&] { return closes.size() == 1; })) << c.notice;
        // Checked after the close, so the second tap would show up here as a second count.
        EXPECT_EQ(counts.size(), c.shown > 0 ? 1 : 0);
        ASSERT_EQ(notices.size(), 1);
        EXPECT_EQ(notices.at(0).at(1).toString(), QString::fromUtf8(c.notice));
    }
}
