#include "core/webview/web_view.h"

#include "core/logging/log.h"
#include "core/state/app_scope.h"
#include "core/storage/app_paths.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QWebChannel>
#include <QWebEngineFileSystemAccessRequest>
#include <QWebEngineFullScreenRequest>
#include <QWebEngineHistory>
#include <QWebEngineRegisterProtocolHandlerRequest>
#include <QWebEngineHttpRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QtWebEngineCore/qtwebenginecoreglobal.h>


#include <coroutine>

namespace {

const QString kBridgeObject = QStringLiteral("velmoraBridge");
const QString kBridgeScriptName = QStringLiteral("velmora_bridge");

// The page side of the host handlers: a frozen, non-enumerable `window.__velmoraHost` whose `post(name, text)`
// reaches the host over the web channel. Messages posted before the channel is up are kept and sent in order.
// The channel library is wrapped in the function so the page's own globals stay untouched.
QString bridgeScript()
{
    static const QString script = [] {
        QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
        QString library;
        if (file.open(QIODevice::ReadOnly))
            library = QString::fromUtf8(file.readAll());
        else
            logLine(QStringLiteral("WebView2"), QStringLiteral("web channel library missing"));
        return QStringLiteral("(function(){if(window.__velmoraHost)return;"
                              "if(!window.qt||!window.qt.webChannelTransport)return;")
            + library
            + QStringLiteral(";var host=null,queue=[];"
                             "new QWebChannel(window.qt.webChannelTransport,function(ch){"
                             "host=ch.objects.") + kBridgeObject + QStringLiteral(";"
                             "for(var i=0;i<queue.length;i++)host.post(queue[i][0],queue[i][1]);queue=null;});"
                             "Object.defineProperty(window,'__velmoraHost',{value:Object.freeze({post:function(n,m){"
                             "if(host)host.post(n,m);else queue.push([n,m]);}}),enumerable:false,"
                             "configurable:false,writable:false});})();");
    }();
    return script;
}

QString jsonString(const QString &text)
{
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

// Awaits one script evaluation. The page calls back with no value when it goes away first.
struct ScriptAwaiter
{
    QPointer<QWebEnginePage> page;
    QString script;
    QVariant result;

    bool await_ready() const noexcept { return page.isNull(); }
    void await_suspend(std::coroutine_handle<> handle)
    {
        page->runJavaScript(script, QWebEngineScript::MainWorld, [this, handle](const QVariant &value) {
            result = value;
            handle.resume();
        });
    }
    QVariant await_resume() { return result; }
};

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

WebViewEnvironment::~WebViewEnvironment()
{
    delete m_profile;
}

WebViewEnvironment &WebViewEnvironment::instance()
{
    return AppScope::instance().get<WebViewEnvironment>();
}

QWebEngineProfile *WebViewEnvironment::profile()
{
    if (m_profile)
        return m_profile;
    try {
        const QString folder = AppPaths::documentsPath() + QStringLiteral("/webview2");
        AppPaths::makeDirectory(folder);
        auto *profile = new QWebEngineProfile(QStringLiteral("webview2"));
        profile->setPersistentStoragePath(folder);
        profile->setCachePath(folder + QStringLiteral("/cache"));
        profile->setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);
        m_profile = profile;
        m_dataFolder = folder;
        logLine(QStringLiteral("WebView2"), QStringLiteral("runtime %1, data %2")
                                                .arg(QString::fromLatin1(qWebEngineChromiumVersion()), folder));
    } catch (const std::exception &error) {
        // The next request tries again; meanwhile pages use a profile that keeps nothing.
        logLine(QStringLiteral("WebView2"), QStringLiteral("environment failed: %1").arg(QString::fromUtf8(error.what())));
        static QWebEngineProfile *fallback = nullptr;
        if (!fallback)
            fallback = new QWebEngineProfile(this);
        return fallback;
    }
    return m_profile;
}

// ---------------------------------------------------------------------------------------------------------

// What outlives the controller for the operations still waiting: they find the view disposed and fail.
struct WebViewController::Shared
{
    bool ready = false;
    bool disposed = false;
    std::vector<std::coroutine_handle<>> waiting; // in the order the operations were issued

    void settle()
    {
        std::vector<std::coroutine_handle<>> resume;
        resume.swap(waiting);
        for (std::coroutine_handle<> handle : resume)
            handle.resume();
    }
};

namespace {

struct ReadyAwaiter
{
    std::shared_ptr<WebViewController::Shared> shared;
    bool await_ready() const noexcept { return shared->ready || shared->disposed; }
    void await_suspend(std::coroutine_handle<> handle) { shared->waiting.push_back(handle); }
    void await_resume() const noexcept {}
};

} // namespace

// The host handlers' end of the web channel: one object per page, called by `window.__velmoraHost.post`.
class WebViewChannelHost : public QObject
{
    Q_OBJECT
public:
    explicit WebViewChannelHost(WebViewController *owner) : QObject(owner), m_owner(owner) {}

    Q_INVOKABLE void post(const QJsonValue &name, const QJsonValue &message)
    {
        if (!name.isString())
            return;
        QString text;
        if (message.isString())
            text = message.toString();
        else if (!message.isNull() && !message.isUndefined())
            text = QJsonDocument(QJsonArray{message}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
        m_owner->onChannelMessage(name.toString(), text);
    }

private:
    WebViewController *m_owner;
};

// The page: navigation requests, permission and file requests go through the controller's rules.
class WebViewBridgePage : public QWebEnginePage
{
public:
    WebViewBridgePage(QWebEngineProfile *profile, WebViewController *owner)
        : QWebEnginePage(profile, owner), m_owner(owner)
    {
    }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool isMainFrame) override
    {
        return m_owner->allowNavigation(url, isMainFrame);
    }
    // Web content never picks local files.
    QStringList chooseFiles(FileSelectionMode, const QStringList &, const QStringList &) override { return {}; }
    // Nor opens windows of its own.
    QWebEnginePage *createWindow(WebWindowType) override { return nullptr; }

private:
    WebViewController *m_owner;
};

WebViewController::WebViewController(QObject *parent)
    : QObject(parent), m_shared(std::make_shared<Shared>())
{
    auto *page = new WebViewBridgePage(WebViewEnvironment::instance().profile(), this);
    m_page = page;

    QWebEngineSettings *settings = page->settings();
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalStorageEnabled, true);
    // Reading the clipboard is a setting here, not a permission request: off, as every permission is.
    settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanPaste, false);

    m_channelHost = new WebViewChannelHost(this);
    m_channel = new QWebChannel(this);
    m_channel->registerObject(kBridgeObject, m_channelHost);
    page->setWebChannel(m_channel, QWebEngineScript::MainWorld);

    QWebEngineScript bridge;
    bridge.setName(kBridgeScriptName);
    bridge.setSourceCode(bridgeScript());
    bridge.setInjectionPoint(QWebEngineScript::DocumentCreation);
    bridge.setWorldId(QWebEngineScript::MainWorld);
    bridge.setRunsOnSubFrames(false);
    page->scripts().insert(bridge);

    // Pages get nothing of the device: camera, microphone, screen capture, location, notifications and pointer
    // lock are refused, whoever uses the view.
    connect(page, &QWebEnginePage::featurePermissionRequested, page,
            [page](const QUrl &origin, QWebEnginePage::Feature feature) {
                page->setFeaturePermission(origin, feature, QWebEnginePage::PermissionDeniedByUser);
            });
    connect(page, &QWebEnginePage::fullScreenRequested, this,
            [](QWebEngineFullScreenRequest request) { request.reject(); });
    connect(page, &QWebEnginePage::registerProtocolHandlerRequested, this,
            [](QWebEngineRegisterProtocolHandlerRequest request) { request.reject(); });
    connect(page, &QWebEnginePage::fileSystemAccessRequested, this,
            [](QWebEngineFileSystemAccessRequest request) { request.reject(); });

    connect(page, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo &info) {
        if (!m_shared->ready) {
            // The first, empty document opens the page for the queued operations.
            if (info.status() != QWebEngineLoadingInfo::LoadStartedStatus) {
                m_shared->ready = true;
                emit readyChanged();
                const std::shared_ptr<Shared> shared = m_shared;
                shared->settle();
            }
            return;
        }
        const auto delegate = m_delegate;
        const QString url = info.url().toString();
        if (!m_refusedMainFrameUrl.isEmpty() && url == m_refusedMainFrameUrl) {
            if (info.status() != QWebEngineLoadingInfo::LoadStartedStatus)
                m_refusedMainFrameUrl.clear();
            return;
        }
        switch (info.status()) {
        case QWebEngineLoadingInfo::LoadStartedStatus:
            m_urlReportedSinceStart = false;
            if (delegate && delegate->onPageStarted)
                delegate->onPageStarted(url);
            break;
        case QWebEngineLoadingInfo::LoadSucceededStatus:
        case QWebEngineLoadingInfo::LoadStoppedStatus:
        case QWebEngineLoadingInfo::LoadFailedStatus:
            // The empty start document is not a place to go back to.
            if (std::exchange(m_forgetStartPage, false))
                m_page->history()->clear();
            if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus
                && info.errorDomain() != QWebEngineLoadingInfo::HttpStatusCodeDomain && delegate
                && delegate->onWebResourceError)
                delegate->onWebResourceError(WebViewResourceError{info.errorString(), true});
            // A reload commits the same address again without a URL change: the history was still updated.
            if (info.status() == QWebEngineLoadingInfo::LoadSucceededStatus && !m_urlReportedSinceStart) {
                m_urlReportedSinceStart = true;
                if (delegate && delegate->onUrlChange)
                    delegate->onUrlChange(url.isEmpty() ? std::nullopt : std::optional<QString>(url));
            }
            if (delegate && delegate->onPageFinished)
                delegate->onPageFinished(url);
            break;
        }
    });
    connect(page, &QWebEnginePage::loadProgress, this, [this](int percent) {
        if (m_shared->ready && m_delegate && m_delegate->onProgress)
            m_delegate->onProgress(percent);
    });
    connect(page, &QWebEnginePage::urlChanged, this, [this](const QUrl &url) {
        if (!m_shared->ready)
            return;
        m_urlReportedSinceStart = true;
        const auto delegate = m_delegate;
        if (delegate && delegate->onUrlChange)
            delegate->onUrlChange(url.isEmpty() ? std::nullopt : std::optional<QString>(url.toString()));
    });

    page->setUrl(QUrl(QStringLiteral("about:blank")));
}

WebViewController::~WebViewController()
{
    m_shared->disposed = true;
    m_delegate.reset();
    // Operations waiting for readiness resume here and fail; evaluations in flight are answered empty by the
    // page as it goes.
    const std::shared_ptr<Shared> shared = m_shared;
    shared->settle();
    delete m_page.data();
}

bool WebViewController::isReady() const
{
    return m_shared->ready && !m_shared->disposed;
}

QWebEnginePage *WebViewController::page() const
{
    return m_shared->disposed ? nullptr : m_page.data();
}

QCoro::Task<> WebViewController::whenReady()
{
    const std::shared_ptr<Shared> shared = m_shared;
    if (shared->disposed)
        throw WebViewError(QStringLiteral("WebView disposed"));
    ReadyAwaiter ready{shared};
    co_await ready;
    if (shared->disposed)
        throw WebViewError(QStringLiteral("WebView disposed"));
}

QCoro::Task<> WebViewController::loadRequest(WebViewLoadRequest request)
{
    const std::shared_ptr<Shared> shared = m_shared;
    auto ready = whenReady();
    co_await ready;
    const QString method = request.method.toUpper();
    QWebEngineHttpRequest http(request.uri, method == QStringLiteral("POST") ? QWebEngineHttpRequest::Post
                                                                             : QWebEngineHttpRequest::Get);
    for (auto it = request.headers.cbegin(); it != request.headers.cend(); ++it)
        http.setHeader(it.key().toUtf8(), it.value().toUtf8());
    m_page->load(http);
}

QCoro::Task<> WebViewController::reload()
{
    auto ready = whenReady();
    co_await ready;
    m_page->triggerAction(QWebEnginePage::Reload);
}

QCoro::Task<> WebViewController::goBack()
{
    auto ready = whenReady();
    co_await ready;
    m_page->triggerAction(QWebEnginePage::Back);
}

QCoro::Task<> WebViewController::goForward()
{
    auto ready = whenReady();
    co_await ready;
    m_page->triggerAction(QWebEnginePage::Forward);
}

QCoro::Task<bool> WebViewController::canGoBack()
{
    auto ready = whenReady();
    co_await ready;
    co_return m_page->history()->canGoBack();
}

QCoro::Task<bool> WebViewController::canGoForward()
{
    auto ready = whenReady();
    co_await ready;
    co_return m_page->history()->canGoForward();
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

QCoro::Task<> WebViewController::runJavaScript(QString script)
{
    auto run = runJavaScriptReturningResult(std::move(script));
    co_await run;
}

QCoro::Task<QVariant> WebViewController::runJavaScriptReturningResult(QString script)
{
    const std::shared_ptr<Shared> shared = m_shared;
    auto ready = whenReady();
    co_await ready;
    ScriptAwaiter evaluation{m_page, std::move(script), {}};
    const QVariant value = co_await evaluation;
    if (shared->disposed)
        throw WebViewError(QStringLiteral("WebView disposed"));
    co_return convertScriptResult(value);
}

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
    const QString name = channel.name;
    m_channels.insert(name, std::move(channel));
    auto ready = whenReady();
    co_await ready;
    // One page script per name: the same script twice would not be removed cleanly later.
    QWebEngineScriptCollection &scripts = m_page->scripts();
    if (scripts.find(shimGroup(name)).isEmpty()) {
        QWebEngineScript shim;
        shim.setName(shimGroup(name));
        shim.setSourceCode(channelShimJs(name));
        shim.setInjectionPoint(QWebEngineScript::DocumentCreation);
        // The page's own world: capture scripts posting through the channel need the page's objects.
        shim.setWorldId(QWebEngineScript::MainWorld);
        shim.setRunsOnSubFrames(false);
        scripts.insert(shim);
    }
    auto run = runJavaScript(channelShimJs(name));
    co_await run;
}

QCoro::Task<> WebViewController::removeJavaScriptChannel(QString name)
{
    m_channels.remove(name);
    auto ready = whenReady();
    co_await ready;
    QWebEngineScriptCollection &scripts = m_page->scripts();
    for (const QWebEngineScript &script : scripts.find(shimGroup(name)))
        scripts.remove(script);
    auto run = runJavaScript(QStringLiteral("try{delete window[") + jsonString(name) + QStringLiteral("];}catch(e){}"));
    co_await run;
}

void WebViewController::setJavaScriptMode(JavaScriptMode mode)
{
    if (m_page)
        m_page->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, mode == JavaScriptMode::Unrestricted);
}

void WebViewController::setBackgroundColor(const QColor &color)
{
    if (m_page)
        m_page->setBackgroundColor(color.alphaF() < 1.0 ? QColor(Qt::transparent) : QColor(Qt::white));
}

void WebViewController::setNavigationDelegate(std::shared_ptr<WebViewNavigationDelegate> delegate)
{
    m_delegate = std::move(delegate);
}

void WebViewController::onChannelMessage(const QString &name, const QString &text)
{
    if (m_shared->disposed)
        return;
    const auto it = m_channels.constFind(name);
    if (it == m_channels.constEnd() || !it->onMessage)
        return;
    const auto callback = it->onMessage;
    callback(text);
}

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
    if (m_shared->disposed || !m_shared->ready)
        return true;
    const auto delegate = m_delegate;
    if (!delegate || !delegate->onNavigationRequest)
        return true;
    return delegate->onNavigationRequest(WebViewNavigationRequest{url.toString(), isMainFrame})
        != NavigationDecision::Prevent;
}

#include "web_view.moc"
