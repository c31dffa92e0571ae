/*
 * Drives web pages inside real windows: the host item that lays a native web view over a Qt Quick
 * window, the verification and sign-in dialogs, and the source browser screen. The fixture serves
 * small HTML pages from a local fake server, and a test builds a window from QML text, finds items
 * by object name and waits on conditions while the event loop runs. Checks read the C++ models and
 * item properties; pictures taken through WebPageHost::grabWithPages go to a shot directory to be
 * looked at, with one pixel compared in code. Several singletons (the seams, the theme mode, the
 * chosen language, the web engine, the import queue) are shared by all tests in the process, so
 * what a test changes there outlives its window. The whole fixture is skipped unless Qt runs on
 * the xcb platform.
 */
#include "core/database/database_service.h"
#include "core/state/app_scope.h"
#include "core/storage/app_paths.h"
#include "core/theme/theme_mode.h"
#include "core/theme/theme_qml.h"
#include "core/webview/view/web_page_host.h"
#include "core/webview/web_view.h"
#include "features/add_novel/presentation/add_novel_qml.h"
#include "features/books/data/local_book_importer.h"
#include "features/books/domain/local_import_queue.h"
#include "features/byo/webview/web_html_fetcher.h"
#include "features/discover/domain/web_ad_block.h"
#include "features/discover/presentation/source_browser_model.h"
#include "l10n/localizations.h"
#include "shared/components/ui_switches.h"
#include "shared/navigation/navigation_requests.h"
#include "support/fake_api_server.h"
#include "support/fake_http_server.h"
#include "support/run_task.h"
#include "support/shared_client_setup.h"
#include "support/shot_directory.h"
#include "support/temp_data_dir.h"
#include "support/wait_until.h"

#include <QCoro/QCoroTimer>
#include <QDir>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <algorithm>

// Qt's registration functions for three QML modules, declared by hand so that registerModules()
// can call them directly.
void qml_register_types_Velmora_WebView();
void qml_register_types_Velmora_ByoWeb();
void qml_register_types_Velmora_SourceBrowser();

namespace {

// True for the xcb platform plugin alone. Other plugins, "offscreen" and "wayland" among them,
// count as no display here, and the fixture then skips its tests.
bool onScreen()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

// The call inside takes two arguments, so it reaches a different function and does not recurse.
// This function's own name hides a global one from ordinary lookup; it is the QString argument
// that brings the global namespace back in, so keep the second argument a QString.
QString shotDirectory()
{
    return shotDirectory("VELMORA_WEB_SHOTS", QStringLiteral("web_shots"));
}

// Makes the QML modules known to the type system before a window imports them. The QmlWindow
// constructor calls it each time; the static flag turns every call after the first in the process
// into a no-op, because type registration is global and not tied to one engine.
void registerModules()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    registerThemeQml();
    registerL10nQml();
    registerComponentsQml();
    registerAddNovelQml();
    qml_register_types_Velmora_WebView();
    qml_register_types_Velmora_ByoWeb();
    qml_register_types_Velmora_SourceBrowser();
}

// A window made from QML text, with the engine that made it.
struct QmlWindow {
    // Declared before the window on purpose: members are destroyed in reverse order, so the window
    // and its items go while the engine that runs their bindings still exists.
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QQuickWindow> window;
    // Builds the window synchronously from `qml` and returns once it is exposed, or once the wait
    // for that has run out. Failures are recorded with EXPECT because ASSERT cannot be used in a
    // constructor; `window` stays null when the text does not compile or its root is not a window,
    // so callers check it before going on.
    explicit QmlWindow(const QByteArray &qml, QSize size = {800, 600})
    {
        registerModules();
        engine = std::make_unique<QQmlEngine>();
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(engine.get());
        // The URL names the component in error messages and is the base for relative paths in the
        // text. The content itself comes from `qml`, so no such resource has to exist.
        component.setData(qml, QUrl(QStringLiteral("qrc:/test/Window.qml")));
        QObject *made = component.create();
        EXPECT_TRUE(made) << component.errorString().toStdString();
        window.reset(qobject_cast<QQuickWindow *>(made));
        if (window) {
            window->resize(size);
            window->show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        }
    }
    // Searches the whole object tree under the window by objectName and type, and gives null when
    // nothing matches. With several objects of the same name it returns just one of them, which
    // matters while a closed dialog is still waiting to be deleted.
    template <class T> T *find(const char *name) const { return window->findChild<T *>(QString::fromLatin1(name)); }
};

// What the source browser screen stands on: the database, the shared client against a stand-in of the service,
// and seams that keep no last address; the seams are put back as they were when it goes.
struct BrowserBackdrop {
    FakeApiServer api{1};
    // Copied by the member initializer, which runs before the constructor body, so it holds the
    // seams as they were before the replacements below.
    SourceBrowserSeams saved = SourceBrowserSeams::instance();
    // The paths are reset before the database is opened, and the client is started against the
    // fake service before a screen can use it. `hintsPending` becomes the answer for every
    // first-use hint: true shows them as on a first visit, false keeps them away from tests about
    // something else.
    explicit BrowserBackdrop(bool hintsPending)
    {
        AppPaths::resetForTests();
        runTask(DatabaseService::instance().init());
        startSharedClientAgainst(api, {}, std::chrono::milliseconds(1500));
        auto &seams = SourceBrowserSeams::instance();
        seams.readLastUrl = []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
        seams.writeLastUrl = [](const QString &) {};
        // Captured by value: the seam is called long after this constructor has returned and its
        // parameter is gone.
        seams.hintPending = [hintsPending](const QString &) -> QCoro::Task<bool> { co_return hintsPending; };
    }
    ~BrowserBackdrop() { SourceBrowserSeams::instance() = saved; }
};

// The source browser screen at `address` in a window of its own.
std::unique_ptr<QmlWindow> browserScreen(const QString &address, int width, int height = 800)
{
    return std::make_unique<QmlWindow>(QStringLiteral(R"(
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velmora.Theme
import Velmora.SourceBrowser
ApplicationWindow {
    Material.theme: AppTheme.materialTheme
    Material.accent: AppColors.accent
    SourceBrowserScreen { anchors.fill: parent; args: ({ target: "%1" }) }
})")
                                           .arg(address)
                                           .toUtf8(),
                                       QSize(width, height));
}

// Reaches the model through the screen's "model" property, since the window's root knows nothing
// of it. Gives null if the screen is not there or the property holds another type. The caller does
// not own the result and must not use it after the window is gone.
SourceBrowserModel *browserModelOf(QmlWindow &w)
{
    auto *screen = w.window->findChild<QQuickItem *>(QStringLiteral("sourceBrowserScreen"));
    return screen ? qobject_cast<SourceBrowserModel *>(screen->property("model").value<QObject *>()) : nullptr;
}

// The setting the tests share: a data directory, an app scope and a web server of their own for
// each test. Members are destroyed in reverse order, so the server goes first and the data
// directory last.
class WebPagesOnScreen : public ::testing::Test
{
protected:
    // GTEST_SKIP returns from here and GoogleTest then leaves out the test body, so no test has to
    // ask for a display itself. The routes below are the pages common to several tests; a page
    // needed by one test is added in that test.
    void SetUp() override
    {
        if (!onScreen())
            GTEST_SKIP() << "needs a display: run under xvfb-run with QT_QPA_PLATFORM=xcb";
        // The flat background #2a6, without a margin, gives a known colour at any point away from
        // the heading: the host test compares a pixel with #22aa66.
        m_site.route("GET", "/page", [](const FakeHttpRequest &) {
            return FakeHttpReply::text("<html><body style='background:#2a6;margin:0'><h1>Fixture page</h1></body></html>", 200, "text/html");
        });
        m_site.route("GET", "/check", [](const FakeHttpRequest &) {
            // A site check the "user" passes after a moment: the check page moves on to the real page.
            return FakeHttpReply::text("<html><head><title>Just a moment...</title></head><body><div class='cf-turnstile'>check</div>"
                                       "<script>setTimeout(function(){location.href='/page'},700)</script></body></html>",
                                       200, "text/html");
        });
        // The same check page without the script that moves on, so a fetch of it can end through
        // the time limit or a cancel but not by passing.
        m_site.route("GET", "/stuck", [](const FakeHttpRequest &) {
            return FakeHttpReply::text("<html><head><title>Just a moment...</title></head><body><div class='cf-turnstile'>check</div></body></html>",
                                       200, "text/html");
        });
        m_site.route("GET", "/novel/the-long-road", [](const FakeHttpRequest &) {
            return FakeHttpReply::text("<html><body style='font:18px sans-serif;padding:16px'><h2>The Long Road</h2>"
                                       "<p><a href='/novel/the-long-road/chapter-1'>Chapter 1</a></p></body></html>",
                                       200, "text/html");
        });
        // Has exactly two book links, the number the browser tests wait for before they go on; two
        // is also what makes the action open the picker.
        m_site.route("GET", "/books", [](const FakeHttpRequest &) {
            return FakeHttpReply::text("<html><body style='font:18px sans-serif;padding:16px'><h2>Free books</h2>"
                                       "<p><a href='/f/Alice.epub'>Alice in Wonderland (EPUB)</a></p>"
                                       "<p><a href='/f/Alice.pdf'>Alice in Wonderland (PDF)</a></p></body></html>",
                                       200, "text/html");
        });
    }
    // Joins origin and path with nothing between them. The tests pass paths without a leading
    // slash, "page" for the route "/page".
    QString at(const char *path) const { return m_site.origin() + QLatin1String(path); }

    TempDataDir m_data;
    ScopedAppScope m_scope;
    FakeHttpServer m_site;
};

} // namespace

// Follows one host item through its life: no page before it has a controller, then a native view
// that keeps to the item's place in the window, leaves the screen when something covers it, and
// can be destroyed without ending the page.
TEST_F(WebPagesOnScreen, HostKeepsThePageOverItsItemAndStepsAsideForPopups)
{
    // The controller is declared before the window, so it outlives the host that points to it. The
    // page is loaded before any view exists, which also shows that loading does not depend on a
    // host.
    WebViewController controller;
    runTask(controller.loadRequest(WebViewLoadRequest{QUrl(at("page")), QStringLiteral("get"), {}}));
    QmlWindow w(R"(
import QtQuick
import QtQuick.Controls
import Velmora.WebView
Window {
    property alias host: host
    property alias popup: popup
    Item {
        x: 20; y: 30
        WebPageHost { id: host; objectName: "host"; x: 10; y: 5; width: 300; height: 200 }
    }
    Popup { id: popup; x: 400; y: 400; width: 50; height: 50 }
    // Kept over every popup along the window's top edge, as the caption strip is.
    Rectangle { id: strip; objectName: "strip"; parent: Overlay.overlay; width: 600; height: 20; z: 1000000 }
})");
    ASSERT_TRUE(w.window);
    auto *host = w.find<WebPageHost>("host");
    ASSERT_TRUE(host);
    EXPECT_FALSE(host->pageShown()); // no controller yet
    host->setController(&controller);
    ASSERT_TRUE(waitUntil([&] { return host->pageShown(); }));
    // Geometry is in window coordinates, not relative to the parent item: 20 + 10 across and 30 +
    // 5 down give (30, 35).
    EXPECT_EQ(host->nativeGeometry(), QRect(30, 35, 300, 200));
    ASSERT_TRUE(host->nativeView());
    // The view has a native window of its own, parented to the Quick window. It is drawn above the
    // scene and not by it, which is why a popup in the scene could not cover it and the host has
    // to hide it instead.
    EXPECT_EQ(host->nativeView()->windowHandle()->parent(), w.window.get());

    // Moves and resizes follow; hidden, suspended and covered by a popup it leaves the screen.
    host->parentItem()->setX(60);
    host->setHeight(150);
    ASSERT_TRUE(waitUntil([&] { return host->nativeGeometry() == QRect(70, 35, 300, 150); }));
    // Hiding and suspending are checked without a wait, so both must take effect within the call.
    // Geometry and overlays are polled, as those may settle on a later turn of the event loop.
    host->setVisible(false);
    EXPECT_FALSE(host->pageShown());
    EXPECT_FALSE(host->nativeView()->isVisible());
    host->setVisible(true);
    EXPECT_TRUE(host->pageShown());
    host->setSuspended(true);
    EXPECT_FALSE(host->pageShown());
    host->setSuspended(false);
    // An item over the popups that leaves the page alone does not hide it; once it reaches the page it does.
    EXPECT_TRUE(host->pageShown());
    QQuickItem *strip = w.find<QQuickItem>("strip");
    ASSERT_TRUE(strip);
    // The strip runs from the window's top edge and the page starts at y = 35. At height 20 they
    // do not touch; at 50 the strip covers the page's first 15 rows, and the host must step aside.
    strip->setHeight(50);
    ASSERT_TRUE(waitUntil([&] { return !host->pageShown(); }));
    strip->setHeight(20);
    ASSERT_TRUE(waitUntil([&] { return host->pageShown(); }));
    // The popup at (400, 400) lies well clear of the page, which spans (70, 35) to (370, 185). An
    // open popup hides the page wherever it stands, unlike the strip, which has to reach it.
    QMetaObject::invokeMethod(w.window->property("popup").value<QObject *>(), "open");
    ASSERT_TRUE(waitUntil([&] { return !host->pageShown(); }));
    QMetaObject::invokeMethod(w.window->property("popup").value<QObject *>(), "close");
    ASSERT_TRUE(waitUntil([&] { return host->pageShown(); }));

    // The picture of the window carries the page.
    QTest::qWait(500);
    const QImage picture = WebPageHost::grabWithPages(w.window.get());
    // The picture is in device pixels, so the point is scaled: (200, 160) in the window is pixel
    // (400, 320) at a ratio of 2. It lies 130 across and 125 down from the page's corner, on plain
    // background below the heading.
    const QColor inside = picture.pixelColor(int(200 * picture.devicePixelRatio()), int(160 * picture.devicePixelRatio()));
    EXPECT_EQ(inside, QColor(0x22, 0xaa, 0x66)) << inside.name().toStdString();

    // Without its view the page still works.
    delete host;
    EXPECT_EQ(runTask(controller.runJavaScriptReturningResult(QStringLiteral("document.querySelector('h1').textContent"))),
              QVariant(QStringLiteral("Fixture page")));
}

// Takes one window through the ways a visible fetch can end: page captured, time limit, cancel,
// page too large, and no window at all. The parts run in order on the same window, so each ends
// its fetch before the next one looks up dialog items by name.
TEST_F(WebPagesOnScreen, VisibleDialogCapturesThePageAfterTheCheckAndWarmsTheHost)
{
    QmlWindow w(R"(
import QtQuick
import QtQuick.Controls
ApplicationWindow { Item { objectName: "root"; anchors.fill: parent } })",
                QSize(800, 700));
    ASSERT_TRUE(w.window);
    // The last value is the dialog's time limit, 1500 ms. The check page moves on after 700 ms and
    // so passes within it, while the stuck page runs into it without making the test slow.
    WebHtmlFetcher::Limits limits{std::chrono::milliseconds(15000), std::chrono::milliseconds(50), std::chrono::milliseconds(3000),
                                  VisiblePageFetch::Limits{std::chrono::milliseconds(200), std::chrono::milliseconds(1500)}};
    WebHtmlFetcher fetcher(limits);
    fetcher.setOverlayHost(w.window.get());

    EXPECT_FALSE(fetcher.hasWarmCookiesFor(at("page")));
    // A QCoro task starts running when it is called, so the dialog opens while the test waits
    // below; runTask() later only collects the result.
    auto passed = fetcher.fetchVisible(at("check"));
    ASSERT_TRUE(waitUntil([&] { return fetcher.visibleFetch() != nullptr; }));
    auto *page = w.window->findChild<WebPageHost *>(QStringLiteral("verifyPage"));
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitUntil([&] { return page->pageShown(); }));
    auto *nuBanner = w.find<QQuickItem>("verifyNuBanner");
    ASSERT_TRUE(nuBanner);
    EXPECT_FALSE(nuBanner->isVisible()) << "not on NovelUpdates";
    const QString html = runTask(passed);
    EXPECT_TRUE(html.contains(QStringLiteral("Fixture page")));
    // The same question was answered with false before the dialog ran. Passing the check is what
    // makes the host count as warm, and the answer holds for the host's other addresses too: the
    // check was at /check, the question is about /page.
    EXPECT_TRUE(fetcher.hasWarmCookiesFor(at("page")));
    QTest::qWait(100);
    // The closed dialog is deleted on a later turn of the event loop. The test lets it go first,
    // or the lookup after this would still find the old page item.
    settleUntil([&] { return !(w.window->findChild<WebPageHost *>(QStringLiteral("verifyPage"))); });
    EXPECT_FALSE(w.window->findChild<WebPageHost *>(QStringLiteral("verifyPage")));

    // At the limit it offers Retry and Cancel; Retry starts again, Cancel ends as "user_cancelled".
    auto stuck = fetcher.fetchVisible(at("stuck"));
    // visibleFetch() is null until the dialog is up, so the pointer is tested before the phase on
    // every poll.
    ASSERT_TRUE(waitUntil([&] { return fetcher.visibleFetch() && fetcher.visibleFetch()->phase() == QLatin1String("timedOut"); }));
    const QString dir = shotDirectory();
    for (const auto mode : {AppThemeModeNotifier::Light, AppThemeModeNotifier::Dark}) {
        AppThemeModeNotifier::instance().setMode(mode);
        for (const int width : {420, 800, 1400}) {
            // The dialog stays open in the timed-out state through all six pictures, so it is the
            // same dialog that has to follow each change of theme and width. The wait lets layout
            // and animations finish before the picture.
            w.window->resize(width, 700);
            QTest::qWait(600);
            WebPageHost::grabWithPages(w.window.get())
                .save(dir + QStringLiteral("/verify_dialog_timed_out_%1_%2.png")
                                .arg(mode == AppThemeModeNotifier::Light ? QStringLiteral("light") : QStringLiteral("dark"))
                                .arg(width));
        }
    }
    // Retry leaves the timed-out phase within the call. The task in `stuck` is still the same one
    // and still pending, so the cancel that follows ends it and not a new fetch.
    fetcher.visibleFetch()->retry();
    EXPECT_NE(fetcher.visibleFetch()->phase(), QStringLiteral("timedOut"));
    fetcher.visibleFetch()->cancel();
    try {
        runTask(stuck);
        // Reached only if the task returned normally. A cancelled fetch has to throw, since an
        // empty result could be taken for an empty page.
        ADD_FAILURE() << "a cancelled dialog gave a page";
    } catch (const HtmlFetchCancelledException &e) {
        EXPECT_EQ(e.reason(), QStringLiteral("user_cancelled"));
    }

    // A page it cannot take (here: larger than it takes) is told under the page, with Retry and Cancel, past the
    // limit too; Cancel ends with the failure.
    WebHtmlFetcher::Limits tight = limits;
    // The fixture page is far longer than 20 characters, so it loads normally and fails at the
    // capture. The other limits stay as they were, the 1500 ms one included.
    tight.visible.maxChars = 20;
    WebHtmlFetcher small(tight);
    small.setOverlayHost(w.window.get());
    auto big = small.fetchVisible(at("page"));
    ASSERT_TRUE(waitUntil([&] { return small.visibleFetch() && small.visibleFetch()->phase() == QLatin1String("captureFailed"); }));
    auto *hint = w.find<QQuickItem>("verifyHint");
    auto *retry = w.find<QQuickItem>("verifyRetry");
    ASSERT_TRUE(hint && retry);
    EXPECT_TRUE(hint->property("text").toString().startsWith(QStringLiteral("Couldn't extract page: document of ")))
        << hint->property("text").toString().toStdString();
    EXPECT_TRUE(retry->isVisible());
    // 1600 ms is just past the 1500 ms limit. The failure must keep its phase and text, and not be
    // replaced by the timed-out message.
    QTest::qWait(1600);
    EXPECT_EQ(small.visibleFetch()->phase(), QStringLiteral("captureFailed"));
    WebPageHost::grabWithPages(w.window.get()).save(dir + QStringLiteral("/verify_dialog_capture_failed.png"));
    small.visibleFetch()->cancel();
    // Cancel after a failed capture gives the caller the cause, a length error, and not the
    // cancelled exception a timed-out dialog gives.
    EXPECT_THROW(runTask(big), std::length_error);

    // On NovelUpdates the dialog tells, above the page, that the full chapter list needs a sign-in.
    m_site.route("GET", "/series/x/", [](const FakeHttpRequest &) {
        return FakeHttpReply::text("<html><body><h1>Series</h1></body></html>", 200, "text/html");
    });
    const QString chosen = CurrentLocalizations::instance().chosenLanguage();
    // With Thai chosen, the banner can match the text expected below only if it follows the
    // language setting. The earlier choice is kept and put back after the fetch, because the
    // setting is shared by the whole process.
    CurrentLocalizations::instance().setChosenLanguage(QStringLiteral("th"));
    // The banner depends on the host name, so the address carries the site's name with the port of
    // the fake server, and the route added above answers it.
    auto series = fetcher.fetchVisible(QStringLiteral("http://www.novelupdates.com:%1/series/x/").arg(QUrl(m_site.origin()).port()));
    ASSERT_TRUE(waitUntil([&] { return fetcher.visibleFetch() != nullptr; }));
    // The dialogs closed before may still be waiting to be deleted: the open one's banner is the visible one.
    QQuickItem *shownBanner = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (QQuickItem *banner : w.window->findChildren<QQuickItem *>(QStringLiteral("verifyNuBanner")))
            if (banner->isVisible())
                shownBanner = banner;
        return shownBanner != nullptr;
    }));
    EXPECT_EQ(shownBanner->property("text").toString(), QStringLiteral("NovelUpdates ต้องเข้าสู่ระบบ โปรดเข้าสู่ระบบเพื่อดูสารบัญตอนทั้งหมด"));
    QTest::qWait(400);
    WebPageHost::grabWithPages(w.window.get()).save(dir + QStringLiteral("/verify_dialog_novelupdates.png"));
    EXPECT_TRUE(runTask(series).contains(QStringLiteral("Series")));
    CurrentLocalizations::instance().setChosenLanguage(chosen);

    // Without a window to show it: "no_navigator".
    WebHtmlFetcher windowless(limits);
    windowless.setOverlayHost(nullptr);
    try {
        runTask(windowless.fetchVisible(at("page")));
        ADD_FAILURE() << "no window, yet a page";
    } catch (const HtmlFetchCancelledException &e) {
        EXPECT_EQ(e.reason(), QStringLiteral("no_navigator"));
    }
}

// The wtr-lab sign-in: the question (its answer comes from the button), then the visible dialog with the sign-in
// texts in place of the verification ones.
TEST_F(WebPagesOnScreen, WtrLabSignInQuestionAndDialog)
{
    QmlWindow w(R"(
import QtQuick
import QtQuick.Controls
ApplicationWindow { Item { objectName: "root"; anchors.fill: parent } })",
                QSize(800, 700));
    ASSERT_TRUE(w.window);
    const QString dir = shotDirectory();
    for (const auto mode : {AppThemeModeNotifier::Light, AppThemeModeNotifier::Dark}) {
        AppThemeModeNotifier::instance().setMode(mode);
        const QString palette = mode == AppThemeModeNotifier::Light ? QStringLiteral("light") : QStringLiteral("dark");
        // Declared before the question, which is given a reference to it, so the answer is still
        // there when the question is destroyed.
        PromptAnswer answer;
        std::unique_ptr<QObject> question = presentWtrLabLoginPrompt(answer, w.window.get());
        ASSERT_TRUE(question);
        for (const int width : {420, 800}) {
            w.window->resize(width, 700);
            QTest::qWait(400);
            WebPageHost::grabWithPages(w.window.get()).save(dir + QStringLiteral("/wtrlab_question_%1_%2.png").arg(palette).arg(width));
        }
        auto *signIn = w.window->findChild<QObject *>(QStringLiteral("wtrLabPromptSignIn"));
        ASSERT_TRUE(signIn);
        // Emits the button's signal directly instead of aiming a mouse click, so the test does not
        // depend on where the button stands at this width.
        QMetaObject::invokeMethod(signIn, "clicked");
        EXPECT_TRUE(answer.isGiven());
        EXPECT_TRUE(answer.yes());
        question.reset();

        // The limit is 30 s while the test waits 1.2 s, so the dialog cannot time out before the
        // picture. The plain fixture page has no check on it, so the ready test set below is what
        // keeps the fetch from finishing.
        VisiblePageFetch fetch(QUrl(at("page")), VisiblePageFetch::Limits{std::chrono::milliseconds(200), std::chrono::milliseconds(30000)},
                               &WebHtmlFetcher::challengeKind);
        fetch.setTexts(QStringLiteral("Sign in to wtr-lab"), QStringLiteral("Sign in with your wtr-lab account to read the AI translation."));
        // Never ready: the dialog stays up for the picture.
        fetch.setReadyTest([](const QString &, const QUrl &) { return false; }, std::chrono::milliseconds(500));
        std::unique_ptr<QObject> dialog = presentVisiblePageDialog(fetch, w.window.get());
        ASSERT_TRUE(dialog);
        fetch.start();
        QTest::qWait(1200);
        WebPageHost::grabWithPages(w.window.get()).save(dir + QStringLiteral("/wtrlab_signin_dialog_%1.png").arg(palette));
        EXPECT_FALSE(fetch.isDone());
        // Order matters: the fetch is ended while its dialog still exists, then the dialog goes,
        // then the event loop runs briefly so that deferred deletions are done before the next
        // theme. `fetch` itself is declared first and outlives the dialog that refers to it.
        fetch.cancel();
        dialog.reset();
        QTest::qWait(100);
    }
}

// Walks the browser through its states in two themes and three widths and saves a picture of each.
// Every round gives five pictures and the 800 px rounds three more, so a full run writes 6 * 5 + 2
// * 3 = 36 files. The checks in between mainly make sure that the state to be pictured has really
// been reached.
TEST_F(WebPagesOnScreen, ScreensLightAndDark)
{
    // Both first-use hints as a first visit shows them.
    BrowserBackdrop backdrop(true);
    const QString dir = shotDirectory();
    struct Palette {
        const char *name;
        AppThemeModeNotifier::Mode mode;
    };
    const Palette palettes[] = {{"light", AppThemeModeNotifier::Light}, {"dark", AppThemeModeNotifier::Dark}};
    auto screenAt = [](const QString &address, int width) { return browserScreen(address, width); };
    auto modelOf = [](QmlWindow &w) { return browserModelOf(w); };
    // The file name is built from state, theme and width, "browser_light_420.png" for one, so a
    // later run overwrites the same files.
    auto shoot = [&](QmlWindow &w, const QString &name, const Palette &palette, int width) {
        WebPageHost::grabWithPages(w.window.get())
            .save(dir + QStringLiteral("/%1_%2_%3.png").arg(name, QLatin1String(palette.name)).arg(width));
    };
    for (const Palette &palette : palettes) {
        AppThemeModeNotifier::instance().setMode(palette.mode);
        for (const int width : {420, 800, 1400}) {
            auto w = screenAt(at("books"), width);
            ASSERT_TRUE(w->window);
            SourceBrowserModel *model = modelOf(*w);
            ASSERT_TRUE(model);
            // Both conditions are needed: the links are taken from the loaded page, and the action
            // further down opens the picker only once the model knows of both.
            ASSERT_TRUE(waitUntil([&] { return !model->loading() && model->bookLinks().size() == 2; }));
            QTest::qWait(700);
            shoot(*w, QStringLiteral("browser"), palette, width);
            if (width == 800) {
                // A notice under the page.
                emit model->notice(QStringLiteral("Blocked a jump to an ad (ads.example)"), QStringLiteral("Open anyway"),
                                   QStringLiteral("openBlocked"));
                QTest::qWait(300);
                shoot(*w, QStringLiteral("browser_notice"), palette, width);
            }

            // Two links: the picker (the page steps aside for it), one of them ticked.
            model->runAction();
            QTest::qWait(400);
            settleUntil([&] { return bool(w->window->findChild<QObject *>(QStringLiteral("browserBookPicker"))); });
            auto *picker = w->window->findChild<QObject *>(QStringLiteral("browserBookPicker"));
            ASSERT_TRUE(picker);
            ASSERT_TRUE(picker->property("visible").toBool());
            // An untyped parameter of a QML function is a QVariant to the meta-object system.
            // Passing a plain int with Q_ARG would not match the signature, and the call would
            // fail with no more than a warning.
            QMetaObject::invokeMethod(picker, "toggle", Q_ARG(QVariant, 1));
            QTest::qWait(300);
            shoot(*w, QStringLiteral("browser_picker"), palette, width);
            QMetaObject::invokeMethod(picker, "close");
            QTest::qWait(300);
            if (width == 800) {
                // The questions before an import and before adding a chapter page.
                for (const char *name : {"browserImportDialog", "browserChapterDialog"}) {
                    auto *dialog = w->window->findChild<QObject *>(QString::fromLatin1(name));
                    ASSERT_TRUE(dialog) << name;
                    // The same line serves both dialogs: where a QObject declares no such
                    // property, setProperty() just stores a dynamic one and nothing on screen
                    // changes.
                    dialog->setProperty("name", QStringLiteral("Alice.epub"));
                    QMetaObject::invokeMethod(dialog, "open");
                    QTest::qWait(400);
                    shoot(*w, QString::fromLatin1(name), palette, width);
                    QMetaObject::invokeMethod(dialog, "close");
                    QTest::qWait(300);
                }
            }

            // A followed link's progress while it waits its turn in the queue.
            LocalImportQueue &queue = LocalImportQueue::instance();
            // Holds the queue so that the download below stays waiting: it does no work, looks
            // every 20 ms whether it was cancelled, and then throws. Without it the progress card
            // could be gone before the picture.
            const QString ahead = queue.enqueueWork(QStringLiteral("ahead"), LocalImportKind::file,
                                                    [](ImportOnProgress, ImportIsCancelled isCancelled, CancelToken *) -> QCoro::Task<Book> {
                                                        while (!isCancelled())
                                                            co_await QCoro::sleepFor(std::chrono::milliseconds(20));
                                                        throw ImportCancelledError();
                                                    });
            const QString id = queue.enqueueUrl(at("f/Alice%20in%20Wonderland%20-%20The%20Complete%20Illustrated%20Edition.epub"),
                                                QStringLiteral("Alice in Wonderland - The Complete Illustrated Edition.epub"));
            // The test put the work into the queue itself, past the model, so it has to announce
            // the id itself; the progress card appears in answer to this signal.
            emit model->importQueued(id, QString());
            QTest::qWait(500);
            shoot(*w, QStringLiteral("browser_import_progress"), palette, width);
            auto *progress = w->window->findChild<QObject *>(QStringLiteral("browserImportProgress"));
            ASSERT_TRUE(progress);
            // The waiting download is cancelled before the work ahead of it. The other way round,
            // its turn would come and it would ask the server for a file that has no route.
            queue.cancel(id);
            ASSERT_TRUE(waitUntil([&] { return !progress->property("visible").toBool(); })); // ends by itself
            queue.cancel(ahead);

            // The sources count half-way.
            emit model->sourcesCountReady(42);
            // Long enough for the count's animation to be well under way, but a fixed wait: the
            // exact number in the picture can differ from run to run.
            QTest::qWait(1200);
            shoot(*w, QStringLiteral("browser_sources_count"), palette, width);
            // Closes the first window before the second opens. `model`, `picker` and `progress`
            // point into it and are dead from here on.
            w.reset();

            // A novel page on a first visit: the pick-novel banner and the add-button callout.
            auto novel = screenAt(at("novel/the-long-road"), width);
            SourceBrowserModel *novelModel = modelOf(*novel);
            ASSERT_TRUE(novelModel);
            // Both hints show because the backdrop was made with hints pending; with false this
            // wait would run out.
            ASSERT_TRUE(waitUntil([&] { return novelModel->showAddFabHint() && novelModel->showPickNovelHint(); }));
            QTest::qWait(700);
            shoot(*novel, QStringLiteral("browser_hints"), palette, width);
        }
    }
}

// Back has two meanings: a step in the page's history while there is one, and leaving the browser
// when there is none. The spy on backRequested tells them apart, staying empty during the first
// and counting one for the second.
TEST_F(WebPagesOnScreen, BackKeyStepsBackInThePageThenClosesTheBrowser)
{
    auto &seams = SourceBrowserSeams::instance();
    // `seams` is a reference to the shared instance and this is a copy of it, so assigning the
    // copy back in the last line restores every seam at once.
    const SourceBrowserSeams saved = seams;
    seams.readLastUrl = []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
    seams.writeLastUrl = [](const QString &) {};
    QmlWindow w(QStringLiteral(R"(
import QtQuick
import QtQuick.Controls
import Velmora.SourceBrowser
ApplicationWindow { SourceBrowserScreen { anchors.fill: parent; args: ({ target: "%1" }) } })")
                    .arg(at("books"))
                    .toUtf8());
    ASSERT_TRUE(w.window);
    auto *screen = w.window->findChild<QQuickItem *>(QStringLiteral("sourceBrowserScreen"));
    ASSERT_TRUE(screen);
    auto *model = qobject_cast<SourceBrowserModel *>(screen->property("model").value<QObject *>());
    ASSERT_TRUE(model);
    // The first address must have settled before the second is submitted, or it might not become
    // an entry in the history and there would be nothing to go back to.
    ASSERT_TRUE(waitUntil([&] { return model->progress() == 1.0 && !model->loading() && model->currentUrl() == at("books"); }));
    model->submitAddress(at("page"));
    ASSERT_TRUE(waitUntil([&] { return !model->loading() && model->currentUrl() == at("page") && model->canGoBack(); }))
        << model->currentUrl().toStdString();
    QSignalSpy leaves(&NavigationRequests::instance(), &NavigationRequests::backRequested);

    // The keys go to the screen (the window is active, its focus not inside the page).
    w.window->requestActivate();
    // Shortcuts are matched for the active window, so a key sent before the window manager has
    // activated it could be lost.
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.window.get()));
    screen->forceActiveFocus();
    QTest::keyClick(w.window.get(), Qt::Key_Left, Qt::AltModifier);
    ASSERT_TRUE(waitUntil([&] { return !model->loading() && model->currentUrl() == at("books"); }));
    EXPECT_TRUE(leaves.isEmpty());

    // The same keys pressed while the page has the keyboard: the window's shortcuts never see them, the page
    // hands Alt+Left back, and Escape is taken before the page.
    auto *host = w.window->findChild<WebPageHost *>(QStringLiteral("browserPage"));
    ASSERT_TRUE(host && host->nativeView());
    // The view is made of nested widgets, and keys go to one that accepts focus. The loop keeps
    // the last such child; sending the key straight to it stands in for a user typing inside the
    // page.
    QWidget *inPage = nullptr;
    for (QWidget *child : host->nativeView()->findChildren<QWidget *>())
        if (child->focusPolicy() != Qt::NoFocus)
            inPage = child;
    ASSERT_TRUE(inPage);
    for (const auto &[key, modifiers] : {std::pair{Qt::Key_Left, Qt::AltModifier}, std::pair{Qt::Key_Escape, Qt::NoModifier}}) {
        // The step back of the round before used up the history, so each key gets a fresh entry:
        // books, then page, then back to books.
        model->submitAddress(at("page"));
        ASSERT_TRUE(waitUntil([&] { return !model->loading() && model->currentUrl() == at("page") && model->canGoBack(); }));
        QTest::keyClick(inPage, key, modifiers);
        ASSERT_TRUE(waitUntil([&] { return !model->loading() && model->currentUrl() == at("books"); }))
            << model->currentUrl().toStdString();
        EXPECT_TRUE(leaves.isEmpty());
    }

    // With no page to go back to, back closes the browser.
    ASSERT_TRUE(waitUntil([&] { return !model->canGoBack(); }));
    screen->forceActiveFocus();
    QTest::keyClick(w.window.get(), Qt::Key_Escape);
    EXPECT_EQ(leaves.size(), 1);
    seams = saved;
}

// Without the engine library the browser and the verification dialog say so where the page would be, at once,
// and nothing waits for a page that cannot come.
TEST_F(WebPagesOnScreen, WithoutTheEngineTheBrowserAndTheDialogSaySo)
{
    BrowserBackdrop backdrop(false);
    // Set before the window is made, so the screen finds no engine from its first moment. The text
    // given here is the reason that comes back in loadError() below.
    WebViewEnvironment::instance().setEngine(nullptr, QStringLiteral("libweb.so: cannot open shared object file"));

    const std::unique_ptr<QmlWindow> window = browserScreen(at("page"), 800, 700);
    QmlWindow &w = *window;
    ASSERT_TRUE(w.window);
    SourceBrowserModel *model = browserModelOf(w);
    ASSERT_TRUE(model);
    EXPECT_FALSE(model->pagesAvailable());
    auto *notice = w.find<QQuickItem>("browserUnavailable");
    ASSERT_TRUE(notice);
    EXPECT_TRUE(notice->isVisible());
    EXPECT_GT(notice->height(), 40);
    auto *page = w.find<WebPageHost>("browserPage");
    ASSERT_TRUE(page);
    QTest::qWait(300);
    EXPECT_FALSE(page->pageShown());
    WebPageHost::grabWithPages(w.window.get()).save(shotDirectory() + QStringLiteral("/browser_unavailable.png"));

    WebHtmlFetcher::Limits limits{std::chrono::milliseconds(15000), std::chrono::milliseconds(50), std::chrono::milliseconds(3000),
                                  VisiblePageFetch::Limits{std::chrono::milliseconds(200), std::chrono::milliseconds(60000)}};
    WebHtmlFetcher fetcher(limits);
    fetcher.setOverlayHost(w.window.get());
    // A hidden fetch has no dialog to tell the user anything, so the error goes straight to the
    // caller. The visible one below keeps its task pending and shows the reason instead.
    EXPECT_THROW(runTask(fetcher.fetchHidden(at("page"))), WebViewError);
    auto visible = fetcher.fetchVisible(at("page"));
    ASSERT_TRUE(waitUntil([&] { return fetcher.visibleFetch() != nullptr; }));
    // Read as soon as the fetch exists, with no further wait: the failure is already there when
    // the dialog opens.
    EXPECT_EQ(fetcher.visibleFetch()->phase(), QStringLiteral("loadFailed"));
    EXPECT_EQ(fetcher.visibleFetch()->loadError(), QStringLiteral("Web engine unavailable: libweb.so: cannot open shared object file"));
    QTest::qWait(300);
    WebPageHost::grabWithPages(w.window.get()).save(shotDirectory() + QStringLiteral("/verify_dialog_unavailable.png"));
    // A failure of the work done on a captured page shows its own text, with Retry and Cancel.
    fetcher.visibleFetch()->showFailure(QStringLiteral("Couldn't read chapter list: http_500"));
    auto *hint = w.find<QQuickItem>("verifyHint");
    auto *retry = w.find<QQuickItem>("verifyRetry");
    ASSERT_TRUE(hint && retry);
    EXPECT_EQ(hint->property("text").toString(), QStringLiteral("Couldn't read chapter list: http_500"));
    EXPECT_TRUE(retry->isVisible());
    QTest::qWait(300);
    WebPageHost::grabWithPages(w.window.get()).save(shotDirectory() + QStringLiteral("/verify_dialog_after_failed.png"));
    // The first cancel puts away the failure shown over the dialog and returns to "verifying",
    // with the fetch still alive. It takes the second to end the fetch and make the pending task
    // throw.
    fetcher.visibleFetch()->cancel();
    EXPECT_EQ(fetcher.visibleFetch()->phase(), QStringLiteral("verifying"));
    fetcher.visibleFetch()->cancel();
    EXPECT_THROW(runTask(visible), HtmlFetchCancelledException);
}

// On NovelUpdates the sign-in banner stands over the page, in the language of the rest of the screen.
TEST_F(WebPagesOnScreen, TheNovelUpdatesBannerSpeaksTheScreensLanguage)
{
    BrowserBackdrop backdrop(false);
    m_site.route("GET", "/series/x/", [](const FakeHttpRequest &) {
        return FakeHttpReply::text("<html><body><h1>Series</h1></body></html>", 200, "text/html");
    });
    const QString chosen = CurrentLocalizations::instance().chosenLanguage();
    CurrentLocalizations::instance().setChosenLanguage(QStringLiteral("de"));
    const QString series = QStringLiteral("http://www.novelupdates.com:%1/series/x/").arg(QUrl(m_site.origin()).port());
    {
        const std::unique_ptr<QmlWindow> window = browserScreen(series, 800, 700);
        ASSERT_TRUE(window->window);
        auto *banner = window->find<QQuickItem>("browserNuBanner");
        ASSERT_TRUE(banner);
        ASSERT_TRUE(waitUntil([&] { return banner->isVisible(); }));
        EXPECT_EQ(banner->property("text").toString().toStdString(), "NovelUpdates verlangt eine Anmeldung. Bitte melde dich an, um die ganze Kapitelliste zu sehen.");
    }
    CurrentLocalizations::instance().setChosenLanguage(chosen);
}

// Starts from whichever state the model is in and does not assume a default. Two rounds with a
// toggle after each show both states and leave the setting as it was found.
TEST_F(WebPagesOnScreen, TheShieldIsFilledWhileAdsAreBlockedAndOutlinedOtherwise)
{
    auto w = browserScreen(at("page"), 800);
    ASSERT_TRUE(w->window);
    SourceBrowserModel *model = browserModelOf(*w);
    ASSERT_TRUE(model);
    auto *icon = w->window->findChild<QQuickItem *>(QStringLiteral("browserAdBlockIcon"));
    ASSERT_NE(icon, nullptr);
    auto *filled = icon->findChild<QQuickItem *>(QStringLiteral("shieldFilled"));
    auto *outlined = icon->findChild<QQuickItem *>(QStringLiteral("shieldOutlined"));
    ASSERT_TRUE(filled && outlined);
    for (int round = 0; round < 2; ++round) {
        const bool on = model->adBlock();
        // Both icons are tested together, so a state in which both or neither show does not pass.
        // The poll allows for the change reaching the items after the model.
        EXPECT_TRUE(waitUntil([&] { return filled->isVisible() == on && outlined->isVisible() == !on; })) << on;
        WebPageHost::grabWithPages(w->window.get())
            .copy(QRect(0, 0, 800, 120))
            .save(shotDirectory() + (on ? QStringLiteral("/browser_shield_on.png") : QStringLiteral("/browser_shield_off.png")));
        model->toggleAdBlock();
    }
}

// On a chapter page the warning is an orange card along the bottom, 16 px in from each side, not a bare strip.
TEST_F(WebPagesOnScreen, TheChapterPageWarningIsACardInsetFromBothSides)
{
    BrowserBackdrop backdrop(false);
    m_site.route("GET", "/novel/the-long-road/chapter-3", [](const FakeHttpRequest &) {
        return FakeHttpReply::text("<html><body><h2>Chapter 3</h2></body></html>", 200, "text/html");
    });
    for (const int width : {800, 1100}) {
        auto w = browserScreen(at("novel/the-long-road/chapter-3"), width);
        ASSERT_TRUE(w->window);
        auto *warning = w->find<QQuickItem>("browserChapterWarning");
        ASSERT_TRUE(warning);
        ASSERT_TRUE(waitUntil([&] { return warning->isVisible() && warning->height() > 0; }));
        auto *card = w->find<QQuickItem>("browserChapterWarningCard");
        ASSERT_TRUE(card) << width;
        // The card's own x is relative to its parent, so the rectangle is mapped to the scene to
        // measure from the window's edges: 16 to 784 at width 800, 16 to 1084 at 1100. Two widths
        // show that the card stretches and keeps its inset. The name hides the function onScreen()
        // inside this loop.
        const QRectF onScreen = card->mapRectToScene(QRectF(0, 0, card->width(), card->height()));
        EXPECT_DOUBLE_EQ(onScreen.left(), 16.0) << width;
        EXPECT_DOUBLE_EQ(onScreen.right(), width - 16.0) << width;
        EXPECT_GT(card->property("radius").toReal(), 0.0) << width;
        EXPECT_EQ(card->property("color").value<QColor>(), QColor(QStringLiteral("#F57C00"))) << width;
        WebPageHost::grabWithPages(w->window.get()).save(shotDirectory() + QStringLiteral("/browser_chapter_warning_%1.png").arg(width));
    }
}

// The bars' icon buttons name themselves: close, back and next page. Between the book-link button and the
// primary button the bottom bar cross-fades (both are on screen for a moment), and it ends with the new one alone.
TEST_F(WebPagesOnScreen, TheBarsNameTheirButtonsAndTheActionCrossFades)
{
    BrowserBackdrop backdrop(false);
    auto w = browserScreen(at("books"), 800);
    ASSERT_TRUE(w->window);
    SourceBrowserModel *model = browserModelOf(*w);
    ASSERT_TRUE(model);
    // Finds the tooltip through the attached object that Qt Quick Controls makes as a child of the
    // button. Its class is private to Qt, hence the check by class name. A missing button and a
    // button without a tooltip both give an empty string, which fails the comparison.
    const auto tipOf = [&](const char *name) {
        auto *button = w->find<QQuickItem>(name);
        if (!button)
            return QString();
        for (QObject *child : button->children())
            if (child->inherits("QQuickToolTipAttached"))
                return child->property("text").toString();
        return QString();
    };
    EXPECT_EQ(tipOf("browserClose"), "Close");
    EXPECT_EQ(tipOf("browserBack"), "Back");
    EXPECT_EQ(tipOf("browserForward"), "Next page");

    auto *links = w->find<QQuickItem>("browserBookLinksAction");
    auto *primary = w->find<QQuickItem>("browserAction");
    ASSERT_TRUE(links && primary);
    // The fade must start from rest, with the link button fully shown and the other hidden;
    // otherwise steps of the opening animation would be recorded as part of the change.
    ASSERT_TRUE(waitUntil([&] { return links->opacity() == 1 && !primary->isVisible(); }));
    // Every step of both fades is recorded, so a slow frame cannot hide the moment both pills are half there.
    QList<QPair<qreal, qreal>> steps;
    // Takes both opacities whenever either one changes, so each entry is a pair from the same
    // moment.
    const auto note = [&] { steps.append({links->opacity(), primary->opacity()}); };
    QObject::connect(links, &QQuickItem::opacityChanged, links, note);
    QObject::connect(primary, &QQuickItem::opacityChanged, primary, note);
    model->submitAddress(at("novel/the-long-road"));
    EXPECT_TRUE(waitUntil([&] { return !links->isVisible() && primary->opacity() == 1; }));
    EXPECT_EQ(model->action(), "addToLibrary");
    // One pair with both values strictly between 0 and 1 proves the overlap: (0.6, 0.4) counts.
    // Fading one out completely before the other starts would give pairs such as (0.5, 0) and (0,
    // 0.5), and none of those does.
    EXPECT_TRUE(std::any_of(steps.cbegin(), steps.cend(), [](const QPair<qreal, qreal> &s) {
        return s.first > 0 && s.first < 1 && s.second > 0 && s.second < 1;
    }));
}
