#include "core/database/database_service.h"
#include "core/state/app_scope.h"
#include "core/storage/app_paths.h"
#include "core/theme/theme_mode.h"
#include "core/theme/theme_qml.h"
#include "core/webview/view/web_page_host.h"
#include "core/webview/web_view.h"
#include "features/add_novel/presentation/add_novel_qml.h"
#include "features/byo/webview/web_html_fetcher.h"
#include "features/discover/domain/web_ad_block.h"
#include "features/discover/presentation/source_browser_model.h"
#include "l10n/localizations.h"
#include "shared/components/ui_switches.h"
#include "support/fake_api_server.h"
#include "support/fake_http_server.h"
#include "support/shared_client_setup.h"
#include "support/run_task.h"
#include "support/temp_data_dir.h"

#include <QDir>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

void qml_register_types_Velmora_WebView();
void qml_register_types_Velmora_ByoWeb();
void qml_register_types_Velmora_SourceBrowser();

namespace {

bool onScreen()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

QString shotDirectory()
{
    const QString dir = qEnvironmentVariableIsSet("VELMORA_WEB_SHOTS") ? qEnvironmentVariable("VELMORA_WEB_SHOTS")
                                                                       : QCoreApplication::applicationDirPath() + QStringLiteral("/web_shots");
    QDir().mkpath(dir);
    return dir;
}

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
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QQuickWindow> window;
    explicit QmlWindow(const QByteArray &qml, QSize size = {800, 600})
    {
        registerModules();
        engine = std::make_unique<QQmlEngine>();
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(engine.get());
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
    template <class T> T *find(const char *name) const { return window->findChild<T *>(QString::fromLatin1(name)); }
};

class WebPagesOnScreen : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!onScreen())
            GTEST_SKIP() << "needs a display: run under xvfb-run with QT_QPA_PLATFORM=xcb";
        m_site.route("GET", "/page", [](const FakeHttpRequest &) {
            return FakeHttpReply::text("<html><body style='background:#2a6;margin:0'><h1>Fixture page</h1></body></html>", 200, "text/html");
        });
        m_site.route("GET", "/check", [](const FakeHttpRequest &) {
            // A site check the "user" passes after a moment: the check page moves on to the real page.
            return FakeHttpReply::text("<html><head><title>Just a moment...</title></head><body><div class='cf-turnstile'>check</div>"
                                       "<script>setTimeout(function(){location.href='/page'},700)</script></body></html>",
                                       200, "text/html");
        });
        m_site.route("GET", "/stuck", [](const FakeHttpRequest &) {
            return FakeHttpReply::text("<html><head><title>Just a moment...</title></head><body><div class='cf-turnstile'>check</div></body></html>",
                                       200, "text/html");
        });
        m_site.route("GET", "/books", [](const FakeHttpRequest &) {
            return FakeHttpReply::text("<html><body style='font:18px sans-serif;padding:16px'><h2>Free books</h2>"
                                       "<p><a href='/f/Alice.epub'>Alice in Wonderland (EPUB)</a></p>"
                                       "<p><a href='/f/Alice.pdf'>Alice in Wonderland (PDF)</a></p></body></html>",
                                       200, "text/html");
        });
    }
    QString at(const char *path) const { return m_site.origin() + QLatin1String(path); }

    TempDataDir m_data;
    ScopedAppScope m_scope;
    FakeHttpServer m_site;
};

} // namespace

TEST_F(WebPagesOnScreen, HostKeepsThePageOverItsItemAndStepsAsideForPopups)
{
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
})");
    ASSERT_TRUE(w.window);
    auto *host = w.find<WebPageHost>("host");
    ASSERT_TRUE(host);
    EXPECT_FALSE(host->pageShown()); // no controller yet
    host->setController(&controller);
    ASSERT_TRUE(QTest::qWaitFor([&] { return host->pageShown(); }, 5000));
    EXPECT_EQ(host->nativeGeometry(), QRect(30, 35, 300, 200));
    ASSERT_TRUE(host->nativeView());
    EXPECT_EQ(host->nativeView()->windowHandle()->parent(), w.window.get());

    // Moves and resizes follow; hidden, suspended and covered by a popup it leaves the screen.
    host->parentItem()->setX(60);
    host->setHeight(150);
    ASSERT_TRUE(QTest::qWaitFor([&] { return host->nativeGeometry() == QRect(70, 35, 300, 150); }, 3000));
    host->setVisible(false);
    EXPECT_FALSE(host->pageShown());
    EXPECT_FALSE(host->nativeView()->isVisible());
    host->setVisible(true);
    EXPECT_TRUE(host->pageShown());
    host->setSuspended(true);
    EXPECT_FALSE(host->pageShown());
    host->setSuspended(false);
    QMetaObject::invokeMethod(w.window->property("popup").value<QObject *>(), "open");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !host->pageShown(); }, 3000));
    QMetaObject::invokeMethod(w.window->property("popup").value<QObject *>(), "close");
    ASSERT_TRUE(QTest::qWaitFor([&] { return host->pageShown(); }, 3000));

    // The picture of the window carries the page.
    QTest::qWait(500);
    const QImage picture = WebPageHost::grabWithPages(w.window.get());
    const QColor inside = picture.pixelColor(int(200 * picture.devicePixelRatio()), int(160 * picture.devicePixelRatio()));
    EXPECT_EQ(inside, QColor(0x22, 0xaa, 0x66)) << inside.name().toStdString();

    // Without its view the page still works.
    delete host;
    EXPECT_EQ(runTask(controller.runJavaScriptReturningResult(QStringLiteral("document.querySelector('h1').textContent"))),
              QVariant(QStringLiteral("Fixture page")));
}

TEST_F(WebPagesOnScreen, VisibleDialogCapturesThePageAfterTheCheckAndWarmsTheHost)
{
    QmlWindow w(R"(
import QtQuick
import QtQuick.Controls
ApplicationWindow { Item { objectName: "root"; anchors.fill: parent } })",
                QSize(800, 700));
    ASSERT_TRUE(w.window);
    WebHtmlFetcher::Limits limits{std::chrono::milliseconds(15000), std::chrono::milliseconds(50), std::chrono::milliseconds(3000),
                                  VisiblePageFetch::Limits{std::chrono::milliseconds(200), std::chrono::milliseconds(1500)}};
    WebHtmlFetcher fetcher(limits);
    fetcher.setOverlayHost(w.window.get());

    EXPECT_FALSE(fetcher.hasWarmCookiesFor(at("page")));
    auto passed = fetcher.fetchVisible(at("check"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return fetcher.visibleFetch() != nullptr; }, 5000));
    auto *page = w.window->findChild<WebPageHost *>(QStringLiteral("verifyPage"));
    ASSERT_TRUE(page);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->pageShown(); }, 5000));
    const QString html = runTask(passed);
    EXPECT_TRUE(html.contains(QStringLiteral("Fixture page")));
    EXPECT_TRUE(fetcher.hasWarmCookiesFor(at("page")));
    QTest::qWait(100);
    EXPECT_FALSE(w.window->findChild<WebPageHost *>(QStringLiteral("verifyPage")));

    // At the limit it offers Retry and Cancel; Retry starts again, Cancel ends as "user_cancelled".
    auto stuck = fetcher.fetchVisible(at("stuck"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return fetcher.visibleFetch() && fetcher.visibleFetch()->phase() == QLatin1String("timedOut"); }, 8000));
    const QString dir = shotDirectory();
    for (const auto mode : {AppThemeModeNotifier::Light, AppThemeModeNotifier::Dark}) {
        AppThemeModeNotifier::instance().setMode(mode);
        for (const int width : {420, 800, 1400}) {
            w.window->resize(width, 700);
            QTest::qWait(600);
            WebPageHost::grabWithPages(w.window.get())
                .save(dir + QStringLiteral("/verify_dialog_timed_out_%1_%2.png")
                                .arg(mode == AppThemeModeNotifier::Light ? QStringLiteral("light") : QStringLiteral("dark"))
                                .arg(width));
        }
    }
    fetcher.visibleFetch()->retry();
    EXPECT_NE(fetcher.visibleFetch()->phase(), QStringLiteral("timedOut"));
    fetcher.visibleFetch()->cancel();
    try {
        runTask(stuck);
        ADD_FAILURE() << "a cancelled dialog gave a page";
    } catch (const HtmlFetchCancelledException &e) {
        EXPECT_EQ(e.reason(), QStringLiteral("user_cancelled"));
    }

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
        QMetaObject::invokeMethod(signIn, "clicked");
        EXPECT_TRUE(answer.isGiven());
        EXPECT_TRUE(answer.yes());
        question.reset();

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
        fetch.cancel();
        dialog.reset();
        QTest::qWait(100);
    }
}

TEST_F(WebPagesOnScreen, ScreensLightAndDark)
{
    FakeApiServer api(1);
    AppPaths::resetForTests();
    runTask(DatabaseService::instance().init());
    startSharedClientAgainst(api, {}, std::chrono::milliseconds(1500));
    auto &seams = SourceBrowserSeams::instance();
    const SourceBrowserSeams saved = seams;
    seams.readLastUrl = []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
    seams.writeLastUrl = [](const QString &) {};
    const QString dir = shotDirectory();
    struct Palette {
        const char *name;
        AppThemeModeNotifier::Mode mode;
    };
    const Palette palettes[] = {{"light", AppThemeModeNotifier::Light}, {"dark", AppThemeModeNotifier::Dark}};
    for (const Palette &palette : palettes) {
        AppThemeModeNotifier::instance().setMode(palette.mode);
        for (const int width : {420, 800, 1400}) {
            QmlWindow w(QStringLiteral(R"(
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
                            .arg(at("books"))
                            .toUtf8(),
                        QSize(width, 800));
            ASSERT_TRUE(w.window);
            auto *screen = w.window->findChild<QQuickItem *>(QStringLiteral("sourceBrowserScreen"));
            ASSERT_TRUE(screen);
            auto *model = qobject_cast<SourceBrowserModel *>(screen->property("model").value<QObject *>());
            ASSERT_TRUE(model);
            ASSERT_TRUE(QTest::qWaitFor([&] { return !model->loading() && model->bookLinks().size() == 2; }, 15000));
            QTest::qWait(700);
            WebPageHost::grabWithPages(w.window.get())
                .save(dir + QStringLiteral("/browser_%1_%2.png").arg(QLatin1String(palette.name)).arg(width));
            if (width == 800) {
                // A notice under the page, and a dialog (the page steps aside for it).
                emit model->notice(QStringLiteral("Blocked a jump to an ad (ads.example)"), QStringLiteral("Open anyway"),
                                   QStringLiteral("openBlocked"));
                QTest::qWait(300);
                WebPageHost::grabWithPages(w.window.get())
                    .save(dir + QStringLiteral("/browser_notice_%1.png").arg(QLatin1String(palette.name)));
                model->runAction();
                QTest::qWait(600);
                WebPageHost::grabWithPages(w.window.get())
                    .save(dir + QStringLiteral("/browser_import_dialog_%1.png").arg(QLatin1String(palette.name)));
            }
        }
    }
    seams = saved;
}
