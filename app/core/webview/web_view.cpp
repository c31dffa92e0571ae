/*
 * Drives a web page through coroutine operations that wait until the page is open, and passes the
 * page's events on to a delegate and to named message channels. The environment supplies the
 * engine and a profile, from which each controller makes its page; the end of the page's first
 * load marks it ready and resumes the queued operations in order. State that both sides need lives
 * in Shared, which waiting operations keep alive, so that one resumed after the controller's end
 * sees it disposed and fails with WebViewError instead of touching the page.
 */
#include "core/webview/web_view.h"

#include "core/logging/log.h"
#include "core/state/app_scope.h"
#include "core/storage/app_paths.h"
#include "core/webview/web_engine.h"
#include "core/webview/web_engine_library.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <coroutine>

namespace {

using velmora::web::LoadEvent;
using velmora::web::LoadStatus;
using velmora::web::PageAction;

// Gives a quoted, escaped literal that can be spliced into a script. A JSON document holds an
// array or an object but no bare string, so the text is wrapped in an array and the brackets are
// cut off: a"b becomes ["a\"b"] and then "a\"b".
QString jsonString(const QString &text)
{
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

// Awaits one script evaluation. The page calls back with no value when it goes away first.
struct ScriptAwaiter
{
    velmora::web::Page *page;
    QString script;
    QVariant result;

    // Without a page there is no suspension, and the result stays an invalid value.
    bool await_ready() const noexcept { return page == nullptr; }
    void await_suspend(std::coroutine_handle<> handle)
    {
        page->runJavaScript(script, [this, handle](const QVariant &value) {
            // The result is stored before resuming because await_resume() reads it. Resuming comes
            // last: the coroutine may finish and take this awaiter, which lives in its frame, with
            // it.
            result = value;
            handle.resume();
        });
    }
    QVariant await_resume() { return result; }
};

// Brings a script's value into a form callers can use: no value becomes the text null, strings,
// booleans and numbers pass unchanged, and lists and maps become compact JSON text, so a list of 1
// and 2 gives [1,2].
QVariant convertScriptResult(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return QStringLiteral("null");
    switch (value.typeId()) {
    case QMetaType::QString:
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return value;
    default:
        break;
    }
    const QJsonValue json = QJsonValue::fromVariant(value);
    if (json.isArray())
        return QString::fromUtf8(QJsonDocument(json.toArray()).toJson(QJsonDocument::Compact));
    if (json.isObject())
        return QString::fromUtf8(QJsonDocument(json.toObject()).toJson(QJsonDocument::Compact));
    return value.toString();
}

} // namespace

// ---------------------------------------------------------------------------------------------------------

WebViewEnvironment::WebViewEnvironment(QObject *parent) : QObject(parent) {}

WebViewEnvironment::~WebViewEnvironment() = default;

WebViewEnvironment &WebViewEnvironment::instance()
{
    return AppScope::instance().get<WebViewEnvironment>();
}

velmora::web::Engine *WebViewEnvironment::engine()
{
    // The choice is made once. A setEngine() call that comes first also sets the flag, and the
    // library is then not loaded from here.
    if (!m_engineChosen) {
        m_engineChosen = true;
        WebEngineLibrary &library = WebEngineLibrary::process();
        m_engine = library.engine();
        m_unavailable = library.errorString();
    }
    return m_engine;
}

void WebViewEnvironment::setEngine(velmora::web::Engine *engine, const QString &reason)
{
    // An existing profile is left alone, so a replacement belongs before the first profile() call:
    // a page needs a profile made by its own engine.
    m_engineChosen = true;
    m_engine = engine;
    m_unavailable = engine ? QString() : reason;
}

// Null only when there is no engine. A profile in the folder is kept once made; a failure leaves
// m_profile empty, which is what lets a later call try again.
velmora::web::Profile *WebViewEnvironment::profile()
{
    if (m_profile)
        return m_profile.get();
    velmora::web::Engine *web = engine();
    if (!web)
        return nullptr;
    try {
        const QString folder = AppPaths::documentsPath() + QStringLiteral("/webview2");
        AppPaths::makeDirectory(folder);
        m_profile = web->createProfile(QStringLiteral("webview2"), folder);
        m_dataFolder = folder;
        logLine(QStringLiteral("WebView2"), QStringLiteral("runtime %1, data %2").arg(web->chromiumVersion(), folder));
    } catch (const std::exception &error) {
        // The next request tries again; meanwhile pages use a profile that keeps nothing.
        logLine(QStringLiteral("WebView2"), QStringLiteral("environment failed: %1").arg(QString::fromUtf8(error.what())));
        // Kept in a member of its own because a profile must outlive its pages: those made from it
        // still need it after a later call gets the folder to work.
        if (!m_fallback)
            m_fallback = web->createProfile(QStringLiteral("webview2"), QString());
        return m_fallback.get();
    }
    return m_profile.get();
}

// ---------------------------------------------------------------------------------------------------------

// What outlives the controller for the operations still waiting: they find the view disposed and fail.
struct WebViewController::Shared
{
    // Both flags go from false to true once and never back: ready when the start document ends,
    // disposed in the controller's destructor.
    bool ready = false;
    bool disposed = false;
    // Why the engine could not be had, when it could not.
    std::optional<QString> unavailable;
    std::vector<std::coroutine_handle<>> waiting; // in the order the operations were issued

    void settle()
    {
        // The list is emptied before anything resumes. A resumed operation may destroy the
        // controller, whose destructor calls settle() again: that inner call finds no handle to
        // resume twice, and the rest of this loop resumes operations that now see disposed.
        std::vector<std::coroutine_handle<>> resume;
        resume.swap(waiting);
        for (std::coroutine_handle<> handle : resume)
            handle.resume();
    }
};

namespace {

// Suspends only while the outcome is open. It holds its own reference to Shared, as the controller
// may go during the wait, and reports nothing itself: whenReady() has to look at disposed
// afterwards.
struct ReadyAwaiter
{
    std::shared_ptr<WebViewController::Shared> shared;
    bool await_ready() const noexcept { return shared->ready || shared->disposed || shared->unavailable; }
    void await_suspend(std::coroutine_handle<> handle) { shared->waiting.push_back(handle); }
    void await_resume() const noexcept {}
};

} // namespace

WebViewController::WebViewController(QObject *parent)
    : QObject(parent), m_shared(std::make_shared<Shared>())
{
    WebViewEnvironment &environment = WebViewEnvironment::instance();
    velmora::web::Profile *profile = environment.profile();
    if (!profile) {
        // The controller stays without a page for good. Operations then throw from whenReady(),
        // and the plain setters do nothing.
        m_shared->unavailable = environment.unavailableReason();
        return;
    }
    velmora::web::PageEvents events;
    // The callbacks capture this, which holds because the controller owns the page and destroys it
    // in its own destructor.
    events.acceptNavigation = [this](const QUrl &url, bool isMainFrame) { return allowNavigation(url, isMainFrame); };
    events.hostMessage = [this](const QString &name, const QString &text) { onChannelMessage(name, text); };
    events.loadingChanged = [this](const LoadEvent &event) {
        if (!m_shared->ready) {
            // The first, empty document opens the page for the queued operations.
            if (event.status != LoadStatus::Started) {
                m_shared->ready = true;
                emit readyChanged();
                // A resumed operation may destroy the controller and its m_shared, so settle()
                // runs on a reference held here.
                const std::shared_ptr<Shared> shared = m_shared;
                shared->settle();
            }
            return;
        }
        // The copy keeps the delegate alive if one of its callbacks installs another through
        // setNavigationDelegate().
        const auto delegate = m_delegate;
        const QString url = event.url.toString();
        if (!m_refusedMainFrameUrl.isEmpty() && url == m_refusedMainFrameUrl) {
            // Both events of a refused load are dropped. Started leaves the mark in place for the
            // ending that follows; the ending clears it, so a later permitted load of the same
            // address is reported again.
            if (event.status != LoadStatus::Started)
                m_refusedMainFrameUrl.clear();
            return;
        }
        switch (event.status) {
        case LoadStatus::Started:
            // urlChanged sets this again when the address changes. If it is still false at
            // success, as after a reload, the branch below reports the address itself.
            m_urlReportedSinceStart = false;
            if (delegate && delegate->onPageStarted)
                delegate->onPageStarted(url);
            break;
        case LoadStatus::Succeeded:
        case LoadStatus::Stopped:
        case LoadStatus::Failed:
            // The empty start document is not a place to go back to.
            if (std::exchange(m_forgetStartPage, false))
                m_page->clearHistory();
            // An HTTP error status is no resource error here, since a document did arrive; such a
            // load goes straight on to onPageFinished.
            if (event.status == LoadStatus::Failed && !event.httpStatusFailure && delegate && delegate->onWebResourceError)
                delegate->onWebResourceError(WebViewResourceError{event.errorString, true});
            // A reload commits the same address again without a URL change: the history was still updated.
            if (event.status == LoadStatus::Succeeded && !m_urlReportedSinceStart) {
                m_urlReportedSinceStart = true;
                if (delegate && delegate->onUrlChange)
                    delegate->onUrlChange(url.isEmpty() ? std::nullopt : std::optional<QString>(url));
            }
            // Runs for every ending, failed and stopped ones included, and after any error or
            // address report of the same load.
            if (delegate && delegate->onPageFinished)
                delegate->onPageFinished(url);
            break;
        }
    };
    events.loadProgress = [this](int percent) {
        if (m_shared->ready && m_delegate && m_delegate->onProgress)
            m_delegate->onProgress(percent);
    };
    events.urlChanged = [this](const QUrl &url) {
        if (!m_shared->ready)
            return;
        m_urlReportedSinceStart = true;
        const auto delegate = m_delegate;
        if (delegate && delegate->onUrlChange)
            delegate->onUrlChange(url.isEmpty() ? std::nullopt : std::optional<QString>(url.toString()));
    };
    m_page = environment.engine()->createPage(*profile, std::move(events));
}

WebViewController::~WebViewController()
{
    // The order matters. disposed is set first so that the operations resumed by settle() throw,
    // and the delegate is dropped so that nothing more reaches it. The page goes last but still
    // inside this body, while the other members exist for whatever its evaluations resume.
    m_shared->disposed = true;
    m_delegate.reset();
    // Operations waiting for readiness resume here and fail; evaluations in flight are answered empty by the
    // page as it goes.
    const std::shared_ptr<Shared> shared = m_shared;
    shared->settle();
    m_page.reset();
}

bool WebViewController::isReady() const
{
    return m_shared->ready && !m_shared->disposed;
}

bool WebViewController::isAvailable() const
{
    // Also true while the page is still opening; isReady() tells the two apart.
    return !m_shared->unavailable;
}

QString WebViewController::unavailableError() const
{
    return m_shared->unavailable ? QStringLiteral("Web engine unavailable: ") + *m_shared->unavailable : QString();
}

velmora::web::Page *WebViewController::page() const
{
    return m_shared->disposed ? nullptr : m_page.get();
}

// The gate in front of every operation that uses the page: it returns only when the page is open
// and throws otherwise. After the wait only the local reference is read, as the controller may be
// gone by then. unavailable needs no second look because only the constructor sets it.
QCoro::Task<> WebViewController::whenReady()
{
    const std::shared_ptr<Shared> shared = m_shared;
    if (shared->unavailable)
        throw WebViewError(unavailableError());
    if (shared->disposed)
        throw WebViewError(QStringLiteral("WebView disposed"));
    ReadyAwaiter ready{shared};
    co_await ready;
    if (shared->disposed)
        throw WebViewError(QStringLiteral("WebView disposed"));
}

// The request is taken by value since the caller's object may be gone when the wait ends. m_page
// can be used after the wait because whenReady() throws for a missing page or a disposed
// controller; the operations below rely on the same.
QCoro::Task<> WebViewController::loadRequest(WebViewLoadRequest request)
{
    auto ready = whenReady();
    co_await ready;
    // The method's case does not matter, and anything other than POST is sent as a GET.
    m_page->load(request.uri, request.method.toUpper() == QStringLiteral("POST"), request.headers);
}

QCoro::Task<> WebViewController::reload()
{
    auto ready = whenReady();
    co_await ready;
    m_page->trigger(PageAction::Reload);
}

QCoro::Task<> WebViewController::goBack()
{
    auto ready = whenReady();
    co_await ready;
    m_page->trigger(PageAction::Back);
}

QCoro::Task<> WebViewController::goForward()
{
    auto ready = whenReady();
    co_await ready;
    m_page->trigger(PageAction::Forward);
}

QCoro::Task<bool> WebViewController::canGoBack()
{
    auto ready = whenReady();
    co_await ready;
    // Read after the wait, so the answer is about the history at that moment and not at the time
    // of the call.
    co_return m_page->canGoBack();
}

QCoro::Task<bool> WebViewController::canGoForward()
{
    auto ready = whenReady();
    co_await ready;
    co_return m_page->canGoForward();
}

QCoro::Task<std::optional<QString>> WebViewController::currentUrl()
{
    auto ready = whenReady();
    co_await ready;
    const QUrl url = m_page->url();
    if (url.isEmpty())
        co_return std::nullopt;
    co_return url.toString();
}

// Drops the value but not the failure: a disposed or unavailable view still throws. A script that
// throws ends normally, as its missing value is converted to text.
QCoro::Task<> WebViewController::runJavaScript(QString script)
{
    auto run = runJavaScriptReturningResult(std::move(script));
    co_await run;
}

QCoro::Task<QVariant> WebViewController::runJavaScriptReturningResult(QString script)
{
    // Taken before the first wait, because the check after the evaluation may run when the
    // controller is already being destroyed.
    const std::shared_ptr<Shared> shared = m_shared;
    auto ready = whenReady();
    co_await ready;
    ScriptAwaiter evaluation{m_page.get(), std::move(script), {}};
    const QVariant value = co_await evaluation;
    // A page that goes away answers with no value, just like a script that has none; the flag
    // tells the two apart.
    if (shared->disposed)
        throw WebViewError(QStringLiteral("WebView disposed"));
    co_return convertScriptResult(value);
}

// Builds the script that gives the page an object called name, whose postMessage() sends its
// argument as text to the host. An object that already carries the marker is left as it is, so
// running the script twice in one document changes nothing.
QString WebViewController::channelShimJs(const QString &name)
{
    return QStringLiteral("(function(){var n=") + jsonString(name)
        + QStringLiteral(";if(window[n]&&window[n].__ondrelShim)return;window[n]={__ondrelShim:true,"
                         "postMessage:function(m){")
        + QStringLiteral("window.__velmoraHost&&window.__velmoraHost.post(n,String(m));")
        + QStringLiteral("}};})();");
}

QString WebViewController::shimGroup(const QString &name)
{
    return QStringLiteral("ondrel_channel_") + name;
}

QCoro::Task<> WebViewController::addJavaScriptChannel(WebViewJavaScriptChannel channel)
{
    // Copied out before the channel is moved into the map; the name is needed after the waits.
    const QString name = channel.name;
    // Registered before the wait, so the callback is in place when the first message comes. Adding
    // a name again replaces its callback at once, while the script in the page stays.
    m_channels.insert(name, std::move(channel));
    auto ready = whenReady();
    co_await ready;
    // One page script per name: the same script twice would not be removed cleanly later.
    if (!m_page->hasDocumentScript(shimGroup(name)))
        m_page->addDocumentScript(shimGroup(name), channelShimJs(name));
    // The document script serves only documents created later; this run covers the one already
    // open.
    auto run = runJavaScript(channelShimJs(name));
    co_await run;
}

QCoro::Task<> WebViewController::removeJavaScriptChannel(QString name)
{
    // Removed before the wait, so messages the page still posts under this name are ignored from
    // now on.
    m_channels.remove(name);
    auto ready = whenReady();
    co_await ready;
    m_page->removeDocumentScripts(shimGroup(name));
    auto run = runJavaScript(QStringLiteral("try{delete window[") + jsonString(name) + QStringLiteral("];}catch(e){}"));
    co_await run;
}

void WebViewController::setJavaScriptMode(JavaScriptMode mode)
{
    if (m_page)
        m_page->setJavaScriptEnabled(mode == JavaScriptMode::Unrestricted);
}

void WebViewController::setBackgroundColor(const QColor &color)
{
    // Only opacity counts, and the colour itself is not passed on: a half transparent red gives a
    // transparent page, an opaque red a white one.
    if (m_page)
        m_page->setBackgroundColor(color.alphaF() < 1.0 ? QColor(Qt::transparent) : QColor(Qt::white));
}

void WebViewController::setNavigationDelegate(std::shared_ptr<WebViewNavigationDelegate> delegate)
{
    m_delegate = std::move(delegate);
}

void WebViewController::setShownWithoutView(bool shown)
{
    if (m_page)
        m_page->setVisible(shown);
}

void WebViewController::onChannelMessage(const QString &name, const QString &text)
{
    if (m_shared->disposed)
        return;
    const auto it = m_channels.constFind(name);
    if (it == m_channels.constEnd() || !it->onMessage)
        return;
    // Copied because the callback may remove or replace its own channel, which would destroy the
    // function while it runs.
    const auto callback = it->onMessage;
    callback(text);
}

// Wraps the decision to remember a refused main-frame address for the loading callback. An allowed
// main-frame navigation clears the memory; one in a sub-frame leaves it alone.
bool WebViewController::allowNavigation(const QUrl &url, bool isMainFrame)
{
    const bool allowed = decideNavigation(url, isMainFrame);
    // The engine reports a refused main-frame navigation as a load that started and stopped: that load is
    // not the delegate's, who refused it and whose page stays where it was.
    if (isMainFrame)
        m_refusedMainFrameUrl = allowed ? QString() : url.toString();
    return allowed;
}

bool WebViewController::decideNavigation(const QUrl &url, bool isMainFrame)
{
    // Web content never reaches local files, whatever a delegate decides.
    if (url.isLocalFile() || url.scheme() == QStringLiteral("file"))
        return false;
    // Before readiness the start document has to get through, and the delegate is not asked about
    // it.
    if (m_shared->disposed || !m_shared->ready)
        return true;
    const auto delegate = m_delegate;
    if (!delegate || !delegate->onNavigationRequest)
        return true;
    // Without a delegate navigation is allowed, and with one only an explicit Prevent stops it.
    return delegate->onNavigationRequest(WebViewNavigationRequest{url.toString(), isMainFrame})
        != NavigationDecision::Prevent;
}

