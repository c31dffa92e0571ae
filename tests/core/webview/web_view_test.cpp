/*
 * Drives WebViewController against a real web engine: scripts, message channels, navigation,
 * permissions, and what happens when the controller or the engine is gone. Operations are started
 * as tasks and finished with runTask, while page events and channel messages arrive on their own
 * and are awaited with waitUntil. Each test makes its own controller in a fresh scope over a
 * temporary data directory. Callbacks and signal spies have to be in place before the load or
 * script that triggers them.
 */
#include "core/logging/log.h"
#include "core/state/app_scope.h"
#include "core/webview/web_engine.h"
#include "core/webview/web_engine_library.h"
#include "core/webview/web_view.h"
#include "support/run_task.h"
#include "support/temp_data_dir.h"
#include "support/wait_until.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryFile>
#include <QTest>
#include <QWebEnginePage>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// Percent-encoding keeps characters such as # and % in the body from being read as part of the
// URL's syntax. Its output is plain ASCII, so fromLatin1 loses nothing, and the encoded bytes are
// UTF-8 as the header says.
QUrl htmlPage(const QString &body)
{
    return QUrl(QStringLiteral("data:text/html;charset=utf-8,") + QString::fromLatin1(QUrl::toPercentEncoding(body)));
}

class WebViewTest : public ::testing::Test
{
protected:
    // Runs once before the first test of the suite, because the engine reads this variable when it
    // starts.
    static void SetUpTestSuite()
    {
        // The browser's sandbox refuses to start as root.
        if (geteuid() == 0)
            qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }

    // Loads a page and returns once it has finished. It takes over the controller's delegate and
    // leaves none behind: the callback writes to a local variable, so it must be detached before
    // this method returns. A test that needs its own delegate therefore loads by itself.
    void load(WebViewController &controller, const QUrl &url)
    {
        bool finished = false;
        auto delegate = std::make_shared<WebViewNavigationDelegate>();
        delegate->onPageFinished = [&](const QString &) { finished = true; };
        controller.setNavigationDelegate(delegate);
        runTask(controller.loadRequest(WebViewLoadRequest{url, QStringLiteral("get"), {}}));
        ASSERT_TRUE(waitUntil([&] { return finished; }));
        controller.setNavigationDelegate(nullptr);
    }

    QVariant eval(WebViewController &controller, const QString &script)
    {
        return runTask(controller.runJavaScriptReturningResult(script));
    }

    // The directory comes before the scope so that it exists when the scope opens and is removed
    // only after the scope has closed.
    TempDataDir dataDir;
    ScopedAppScope scope;
};

TEST_F(WebViewTest, OperationsIssuedBeforeReadinessRunInOrderAndResultsConvert)
{
    LogCapture log;
    WebViewController controller;
    // The test means something only if the controller is not ready yet: the three operations below
    // then have to be queued.
    ASSERT_FALSE(controller.isReady());
    // Either script can create the array, so a wrong order would show up as "b,a" or a length of
    // 2, not as a script error.
    auto first = controller.runJavaScriptReturningResult(QStringLiteral("window.o=(window.o||[]);o.push('a');o.length"));
    auto second = controller.runJavaScript(QStringLiteral("window.o=(window.o||[]);o.push('b')"));
    auto third = controller.runJavaScriptReturningResult(QStringLiteral("o.join(',')"));
    // The last operation is awaited first; by the time it answers, the two before it must have
    // run.
    EXPECT_EQ(runTask(third), QVariant(QStringLiteral("a,b")));
    EXPECT_EQ(runTask(first).toInt(), 1);
    runTask(second);

    // The persistent profile lives under the base directory.
    EXPECT_EQ(WebViewEnvironment::instance().dataFolder(), dataDir.path() + QStringLiteral("/webview2"));
    EXPECT_TRUE(QDir(dataDir.path() + QStringLiteral("/webview2")).exists());
    EXPECT_TRUE(log.contains(QStringLiteral("[WebView2] runtime ")));

    struct Case
    {
        const char *script;
        QVariant expected;
    };
    // Undefined, null and a thrown error all come back as the text "null". Strings arrive without
    // quotes, and objects and arrays as compact JSON text.
    const Case cases[] = {
        {"undefined", QStringLiteral("null")},
        {"null", QStringLiteral("null")},
        {"(function(){})()", QStringLiteral("null")},
        {"'text'", QStringLiteral("text")},
        {"42", 42.0},
        {"2.5", 2.5},
        {"true", true},
        {"({a:1,b:[2,'x']})", QStringLiteral("{\"a\":1,\"b\":[2,\"x\"]}")},
        {"[1,'two']", QStringLiteral("[1,\"two\"]")},
        {"throw new Error('boom')", QStringLiteral("null")},
    };
    for (const Case &c : cases) {
        const QVariant got = eval(controller, QString::fromUtf8(c.script));
        if (c.expected.typeId() == QMetaType::Double)
            EXPECT_DOUBLE_EQ(got.toDouble(), c.expected.toDouble()) << c.script;
        else
            EXPECT_EQ(got, c.expected) << c.script;
    }
}

TEST_F(WebViewTest, ChannelsCarryMainFrameMessagesInOrderToRegisteredNames)
{
    WebViewController controller;
    QStringList received;
    // The prefix tells which registration's callback received a message once the name is
    // registered again below.
    auto channel = controller.addJavaScriptChannel({QStringLiteral("Capture"), [&](const QString &m) { received << QStringLiteral("1:") + m; }});
    runTask(channel);
    // Evaluated into the current page at once.
    runTask(controller.runJavaScript(QStringLiteral("Capture.postMessage('one');Capture.postMessage(2);Capture.postMessage({})")));
    // Messages travel separately from the script's result, so a finished script does not mean they
    // have arrived. Arguments become strings as JavaScript converts them: 2 gives "2" and {} gives
    // "[object Object]".
    ASSERT_TRUE(waitUntil([&] { return received.size() == 3; }));
    EXPECT_EQ(received, (QStringList{"1:one", "1:2", "1:[object Object]"}));

    // Every later main-frame document has it; a child frame of another origin has neither it nor the host.
    load(controller, htmlPage(QStringLiteral(
        "<script>window.addEventListener('message',function(e){window.frameReport=e.data;});</script>"
        "<iframe src=\"data:text/html,<script>parent.postMessage(typeof Capture+','+typeof __velmoraHost+','+"
        "typeof qt,'*')</script>\"></iframe>")));
    // The frame reports through postMessage, since the parent cannot read into a document of
    // another origin. Until the report comes the script yields an empty string, which keeps the
    // wait going.
    ASSERT_TRUE(waitUntil([&] { return eval(controller, "window.frameReport||''").toString() != QString(); }));
    EXPECT_EQ(eval(controller, "window.frameReport").toString(), QStringLiteral("undefined,undefined,undefined"));

    // A second registration replaces the callback; the page object stays the same one.
    runTask(controller.runJavaScript(QStringLiteral("Capture.marker=7")));
    received.clear();
    auto again = controller.addJavaScriptChannel({QStringLiteral("Capture"), [&](const QString &m) { received << QStringLiteral("2:") + m; }});
    runTask(again);
    // The marker was set on the page's object before the second registration; building a new
    // object would have lost it.
    EXPECT_EQ(eval(controller, "Capture.marker").toInt(), 7);
    // Names nobody registered are dropped.
    runTask(controller.runJavaScript(QStringLiteral("__velmoraHost.post('Other','x');Capture.postMessage('three')")));
    ASSERT_TRUE(waitUntil([&] { return received.size() == 1; }));
    // The expected message is already here; the extra time lets a wrongly delivered message for
    // the other name show itself.
    QTest::qWait(200);
    settleUntil([&] { return received == QStringList{"2:three"}; });
    EXPECT_EQ(received, QStringList{"2:three"});

    // Removed: gone from the page and from later documents, and late messages are dropped.
    runTask(controller.removeJavaScriptChannel(QStringLiteral("Capture")));
    EXPECT_EQ(eval(controller, "typeof Capture").toString(), QStringLiteral("undefined"));
    // The check above covers the page that was open at removal. A new document shows that the
    // channel is no longer injected either.
    load(controller, htmlPage(QStringLiteral("<p>next</p>")));
    EXPECT_EQ(eval(controller, "typeof Capture").toString(), QStringLiteral("undefined"));
}

TEST_F(WebViewTest, NavigationEventsDecisionsAndNoLocalFiles)
{
    WebViewController controller;
    // The callbacks share ownership of the list, so it stays alive as long as any of them does.
    auto events = std::make_shared<QStringList>();
    auto delegate = std::make_shared<WebViewNavigationDelegate>();
    bool finished = false;
    // Starts at -1, so a missing report cannot be mistaken for a progress of 0.
    int progress = -1;
    delegate->onPageStarted = [events](const QString &) { *events << QStringLiteral("started"); };
    delegate->onPageFinished = [&, events](const QString &) { *events << QStringLiteral("finished"); finished = true; };
    delegate->onProgress = [&](int p) { progress = p; };
    // Keeps the first 15 characters, exactly "data:text/html;", so each page made by htmlPage logs
    // the same entry and can be counted.
    delegate->onUrlChange = [events](const std::optional<QString> &url) { *events << QStringLiteral("url:") + url.value_or("none").left(15); };
    // Letters survive percent-encoding, so the word in the page body can be found in its data URL.
    delegate->onNavigationRequest = [](const WebViewNavigationRequest &request) {
        return request.url.contains(QStringLiteral("blocked")) ? NavigationDecision::Prevent : NavigationDecision::Navigate;
    };
    controller.setNavigationDelegate(delegate);

    const QUrl first = htmlPage(QStringLiteral("<p>first</p>"));
    runTask(controller.loadRequest({first, QStringLiteral("get"), {}}));
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    EXPECT_EQ(events->first(), QStringLiteral("started"));
    EXPECT_EQ(events->last(), QStringLiteral("finished"));
    EXPECT_EQ(events->count(QStringLiteral("url:data:text/html;")), 1);
    EXPECT_EQ(progress, 100);

    // A reload updates the history again.
    events->clear();
    // Must be cleared before the reload; left true from the first load, it would end the wait
    // below at once.
    finished = false;
    runTask(controller.reload());
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    EXPECT_EQ(events->count(QStringLiteral("url:data:text/html;")), 1);

    // Prevented, and a local file even with no delegate: the page stays where it was.
    runTask(controller.loadRequest({htmlPage(QStringLiteral("<p>blocked</p>")), QStringLiteral("get"), {}}));
    // Without a delegate nothing outside the controller can refuse the next request, so the
    // refusal of the local file has to come from the controller's side.
    controller.setNavigationDelegate(nullptr);
    QTemporaryFile local;
    // The file really exists, so a page that stays put is not explained by a missing file.
    ASSERT_TRUE(local.open());
    runTask(controller.loadRequest({QUrl::fromLocalFile(local.fileName()), QStringLiteral("get"), {}}));
    QTest::qWait(500);
    settleUntil([&] { return runTask(controller.currentUrl()) == std::optional<QString>(first.toString()); });
    EXPECT_EQ(runTask(controller.currentUrl()), std::optional<QString>(first.toString()));
    // Neither refused request nor the reload may leave a history entry to go back to.
    EXPECT_FALSE(runTask(controller.canGoBack()));
}

// Whatever a page asks of the device is refused by the bridge itself, whoever uses the controller.
TEST_F(WebViewTest, EveryPermissionAPageAsksForIsDenied)
{
    WebViewController controller;
    // Awaiting any script guarantees that the page exists before page() is asked for it.
    runTask(controller.runJavaScript(QStringLiteral("0")));
    ASSERT_TRUE(controller.page());
    auto *page = qobject_cast<QWebEnginePage *>(controller.page()->engineObject());
    ASSERT_TRUE(page);
    // Both spies are attached before setHtml, so neither signal can be missed.
    QSignalSpy asked(page, &QWebEnginePage::featurePermissionRequested);
    QSignalSpy loaded(page, &QWebEnginePage::loadFinished);
    // A secure origin, where the page may ask at all.
    page->setHtml(QStringLiteral("<p>asks</p>"), QUrl(QStringLiteral("http://localhost/")));
    ASSERT_TRUE(loaded.wait(15000));
    // Browsers treat localhost as secure even over http, and the clipboard interface exists only
    // in a secure context.
    ASSERT_EQ(eval(controller, QStringLiteral("window.isSecureContext")), QVariant(true));
    // (Camera, microphone and location cannot be asked for on a machine without devices or a positioning
    // service: the engine answers those without asking.)
    runTask(controller.runJavaScript(QStringLiteral(R"JS(
        window.r = {};
        Notification.requestPermission().then(p => r.notifications = p);
        navigator.clipboard.readText().then(() => r.clipboard = 'granted', e => r.clipboard = e.name);
    )JS")));
    QVariant result;
    // The two promises settle in no fixed order, so the wait is for both keys, and the JSON is
    // built with its keys in a fixed order. If the wait runs out, the message shows which answer
    // did come.
    ASSERT_TRUE(waitUntil([&] {
        result = eval(controller, QStringLiteral("Object.keys(r).length === 2 ? JSON.stringify({notifications: r.notifications, clipboard: r.clipboard}) : ''"));
        return !result.toString().isEmpty();
    })) << eval(controller, QStringLiteral("JSON.stringify(r)")).toString().toStdString();
    EXPECT_EQ(result.toString(), QStringLiteral(R"({"notifications":"denied","clipboard":"NotAllowedError"})"));
    ASSERT_EQ(asked.size(), 1) << "the notification request reached the bridge";
    // The signal carries the origin first and the feature second, hence index 1.
    EXPECT_EQ(asked[0][1].value<QWebEnginePage::Feature>(), QWebEnginePage::Notifications);
}

TEST_F(WebViewTest, OperationsWaitingWhenTheControllerGoesFailDisposed)
{
    // Made on the heap so that it can be deleted while its operation waits. The event loop does
    // not turn in between, so the operation has no chance to finish first.
    auto *controller = new WebViewController;
    auto pending = controller->runJavaScriptReturningResult(QStringLiteral("1"));
    delete controller;
    try {
        runTask(pending);
        FAIL() << "expected the operation to fail";
    } catch (const WebViewError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("WebView disposed"));
    }
}

// Without the engine library nothing waits for a page that never comes: every operation fails at once with why,
// the failure is logged once, and the library is not tried again.
TEST_F(WebViewTest, WithoutTheEngineLibraryEveryOperationFailsSayingWhy)
{
    LogCapture log;
    WebEngineLibrary missing(dataDir.path() + QStringLiteral("/no-such-libweb.so"));
    EXPECT_EQ(missing.engine(), nullptr);
    EXPECT_FALSE(missing.errorString().isEmpty());
    // Asking again still gives null, and the single log line counted below shows that the failure
    // was not reported twice.
    EXPECT_EQ(missing.engine(), nullptr);
    EXPECT_EQ(log.lines().filter(QStringLiteral("[WebView2] web engine unavailable: ")).size(), 1);
    EXPECT_TRUE(log.contains(QStringLiteral("no-such-libweb.so")));

    // Done before the controller is built, so the controller starts out without an engine and with
    // the reason to report.
    WebViewEnvironment::instance().setEngine(nullptr, missing.errorString());
    WebViewController controller;
    EXPECT_FALSE(controller.isAvailable());
    EXPECT_EQ(controller.page(), nullptr);
    // Settings are no-ops, not crashes.
    controller.setJavaScriptMode(JavaScriptMode::Unrestricted);
    controller.setBackgroundColor(Qt::transparent);
    controller.setShownWithoutView(true);
    auto load = controller.loadRequest({htmlPage(QStringLiteral("<p>x</p>")), QStringLiteral("get"), {}});
    auto script = controller.runJavaScriptReturningResult(QStringLiteral("1"));
    auto channel = controller.addJavaScriptChannel({QStringLiteral("Capture"), [](const QString &) {}});
    // All three are ready without the event loop having turned, which shows that the failure is
    // immediate and not the end of a timeout.
    EXPECT_TRUE(load.isReady() && script.isReady() && channel.isReady());
    try {
        runTask(script);
        FAIL() << "expected the operation to fail";
    } catch (const WebViewError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("Web engine unavailable: ") + missing.errorString());
    }
    EXPECT_THROW(runTask(load), WebViewError);
    EXPECT_THROW(runTask(channel), WebViewError);
}

} // namespace
