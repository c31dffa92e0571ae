#pragma once

// The embedded browser the application uses for web pages (the source browser, the client-side page fetcher,
// downloads through a web page). One persistent profile per process; each `WebViewController` owns one page
// that loads, runs scripts, raises events and carries channels with no view shown. The engine itself is a
// library of its own (web_engine.h), loaded when the first controller is made.
//
// Everything runs on the UI thread. Operations issued before the page is ready wait and then run in the order
// they were issued; the channel map and the settings change at the call, before any waiting.

#include <QColor>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace velmora::web {
class Engine;
class Page;
class Profile;
} // namespace velmora::web

// Failure of a controller operation: "WebView disposed" once the controller is gone, "Web engine unavailable:
// <why>" when the engine library could not be loaded.
class WebViewError : public std::runtime_error
{
public:
    explicit WebViewError(const QString &message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

// The process-wide browser profile: persistent, stored under the base directory's "webview2" folder, created
// on first use (scope service). It lives longer than every controller made from it.
class WebViewEnvironment : public QObject
{
    Q_OBJECT
public:
    explicit WebViewEnvironment(QObject *parent = nullptr);
    ~WebViewEnvironment() override;

    static WebViewEnvironment &instance();

    // The engine, loaded on the first call (the process's library unless `setEngine` chose another); null when
    // it is unavailable, `unavailableReason()` then says why.
    velmora::web::Engine *engine();
    QString unavailableReason() const { return m_unavailable; }
    // The engine to use instead of the process's library, null for none at all (`reason` then says why).
    void setEngine(velmora::web::Engine *engine, const QString &reason = {});

    // The profile; made on the first call, null without an engine. Logs "[WebView2] runtime <version>, data
    // <folder>".
    velmora::web::Profile *profile();
    // The storage folder ("<base>/webview2"), empty before the profile exists.
    QString dataFolder() const { return m_dataFolder; }

private:
    bool m_engineChosen = false;
    velmora::web::Engine *m_engine = nullptr;
    QString m_unavailable;
    std::unique_ptr<velmora::web::Profile> m_profile;
    std::unique_ptr<velmora::web::Profile> m_fallback;
    QString m_dataFolder;
};

enum class JavaScriptMode { Disabled, Unrestricted };

// A page request. Only the method's name and the headers are sent; a body never is.
struct WebViewLoadRequest
{
    QUrl uri;
    QString method = QStringLiteral("get");
    QMap<QString, QString> headers;
};

struct WebViewNavigationRequest
{
    QString url;
    bool isMainFrame = true;
};

enum class NavigationDecision { Navigate, Prevent };

struct WebViewResourceError
{
    QString description;
    bool isForMainFrame = true;
};

// The callbacks a caller wants; each is optional. Events without a delegate, or without the callback, are
// dropped (navigation is then allowed).
struct WebViewNavigationDelegate
{
    std::function<NavigationDecision(const WebViewNavigationRequest &)> onNavigationRequest;
    std::function<void(const QString &url)> onPageStarted;
    std::function<void(const QString &url)> onPageFinished;
    std::function<void(int percent)> onProgress;
    std::function<void(const WebViewResourceError &)> onWebResourceError;
    std::function<void(const std::optional<QString> &url)> onUrlChange;
};

// A JavaScript channel: the page gets a global object `name` whose `postMessage(text)` hands the text of its
// argument to `onMessage`, in the order the page posted.
struct WebViewJavaScriptChannel
{
    QString name;
    std::function<void(const QString &message)> onMessage;
};

// One embedded page. Owned by its creator; destroying it disposes the page, and operations still waiting
// fail with "WebView disposed".
class WebViewController : public QObject
{
    Q_OBJECT
public:
    explicit WebViewController(QObject *parent = nullptr);
    ~WebViewController() override;

    // True once the page has opened its first, empty document; queued operations run from then on.
    bool isReady() const;
    // False when the engine could not be loaded: every operation then fails with "Web engine unavailable: <why>".
    bool isAvailable() const;
    // That failure's text, empty while the engine is there.
    QString unavailableError() const;

    // Queued operations.
    QCoro::Task<> loadRequest(WebViewLoadRequest request);
    QCoro::Task<> reload();
    QCoro::Task<> goBack();
    QCoro::Task<> goForward();
    QCoro::Task<bool> canGoBack();
    QCoro::Task<bool> canGoForward();
    QCoro::Task<std::optional<QString>> currentUrl();
    // Evaluates `script` in the page's own world; the result is discarded.
    QCoro::Task<> runJavaScript(QString script);
    // No value gives the text "null"; a text, number or boolean comes back as it is; a list or an object as
    // its JSON text. A script that throws yields no value.
    QCoro::Task<QVariant> runJavaScriptReturningResult(QString script);

    // Stored at once (a second channel of the same name replaces the callback), then queued: the page script
    // that makes the global object in every later main-frame document, and the object in the current page.
    QCoro::Task<> addJavaScriptChannel(WebViewJavaScriptChannel channel);
    // Forgotten at once (its messages are dropped from then on), then queued: the page script removed and the
    // global object deleted from the current page.
    QCoro::Task<> removeJavaScriptChannel(QString name);

    // Settings: applied at once, never fail.
    void setJavaScriptMode(JavaScriptMode mode);
    // Only transparency matters: a colour with alpha below 1 makes the page background transparent.
    void setBackgroundColor(const QColor &color);

    void setNavigationDelegate(std::shared_ptr<WebViewNavigationDelegate> delegate);
    // Whether the page counts as shown while no view shows it: a hidden page is treated as a background tab
    // whose timers run about once a second.
    void setShownWithoutView(bool shown);

    // The page itself, for a view that shows it. Null once disposed, and without an engine.
    velmora::web::Page *page() const;

    // The page script that makes the channel object `name` (marked so a second run leaves it alone).
    static QString channelShimJs(const QString &name);
    // The group name of a channel's page script.
    static QString shimGroup(const QString &name);

    // What the controller shares with its waiting operations (internal).
    struct Shared;

signals:
    void readyChanged();

private:
    QCoro::Task<> whenReady();
    void onChannelMessage(const QString &name, const QString &text);
    bool allowNavigation(const QUrl &url, bool isMainFrame);
    bool decideNavigation(const QUrl &url, bool isMainFrame);

    std::shared_ptr<Shared> m_shared;
    std::unique_ptr<velmora::web::Page> m_page;
    QMap<QString, WebViewJavaScriptChannel> m_channels;
    std::shared_ptr<WebViewNavigationDelegate> m_delegate;
    bool m_urlReportedSinceStart = false;
    bool m_forgetStartPage = true;
    QString m_refusedMainFrameUrl;
};
