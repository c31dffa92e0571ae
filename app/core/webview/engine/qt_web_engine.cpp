// The web engine library (libweb.so): the classes of core/webview/web_engine.h over Qt WebEngine and Qt
// WebChannel. It links nothing of the application; what it needs of it (the log) comes with the entry call.

#include "core/webview/web_engine.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QKeyEvent>
#include <QPointer>
#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEngineFileSystemAccessRequest>
#include <QWebEngineFullScreenRequest>
#include <QWebEngineHistory>
#include <QWebEngineHttpRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineRegisterProtocolHandlerRequest>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <QtWebEngineCore/qtwebenginecoreglobal.h>

// The engine's own start-up step (exported by Qt WebEngine Core, declared in its private headers): it makes the
// shared OpenGL context the engine's pages draw through, unless the application has one already.
namespace QtWebEngineCore {
Q_DECL_IMPORT void initialize();
}

namespace {

using namespace velmora::web;

const QString kTag = QStringLiteral("WebView2");
const QString kBridgeObject = QStringLiteral("velmoraBridge");
const QString kBridgeScriptName = QStringLiteral("velmora_bridge");

EngineHost g_host;

void log(const QString &message)
{
    if (g_host.log)
        g_host.log(kTag, message);
}

// The page side of the host messages: a frozen, non-enumerable `window.__velmoraHost` whose `post(name, text)`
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
            log(QStringLiteral("web channel library missing"));
        return QStringLiteral("(function(){if(window.__velmoraHost)return;"
                              "if(!window.qt||!window.qt.webChannelTransport)return;")
            + library
            + QStringLiteral(";var host=null,queue=[],transport=window.qt.webChannelTransport;"
                             "var channel=new QWebChannel(transport,function(ch){"
                             "host=ch.objects.") + kBridgeObject + QStringLiteral(";"
                             "for(var i=0;i<queue.length;i++)host.post(queue[i][0],queue[i][1]);queue=null;});"
                             // The host's channel outlives a document: an answer to a call the document before
                             // this one made (a post just before it went) reaches this one, which has no callback
                             // for it, and the channel library threw a TypeError into the page. Such answers go.
                             "var handle=transport.onmessage;transport.onmessage=function(m){var d=m.data;"
                             "try{if(typeof d==='string')d=JSON.parse(d);}catch(e){d=null;}"
                             "if(d&&d.type===10&&!(d.id in channel.execCallbacks))return;handle(m);};"
                             "Object.defineProperty(window,'__velmoraHost',{value:Object.freeze({post:function(n,m){"
                             "if(host)host.post(n,m);else queue.push([n,m]);}}),enumerable:false,"
                             "configurable:false,writable:false});})();");
    }();
    return script;
}

class QtProfile final : public Profile
{
public:
    explicit QtProfile(QWebEngineProfile *profile) : m_profile(profile) {}
    ~QtProfile() override { delete m_profile; }
    QWebEngineProfile *profile() const { return m_profile; }

private:
    QWebEngineProfile *m_profile;
};

// The host's end of the web channel: one object per page, called by `window.__velmoraHost.post`.
class ChannelHost : public QObject
{
    Q_OBJECT
public:
    explicit ChannelHost(const PageEvents &events, QObject *parent) : QObject(parent), m_events(events) {}

    Q_INVOKABLE void post(const QJsonValue &name, const QJsonValue &message)
    {
        if (!name.isString() || !m_events.hostMessage)
            return;
        QString text;
        if (message.isString())
            text = message.toString();
        else if (!message.isNull() && !message.isUndefined())
            text = QString::fromUtf8(QJsonDocument(QJsonArray{message}).toJson(QJsonDocument::Compact).mid(1).chopped(1));
        const auto callback = m_events.hostMessage;
        callback(name.toString(), text);
    }

private:
    const PageEvents &m_events;
};

// Navigation requests go through the owner's rule; file picking and new windows are refused.
class BridgePage : public QWebEnginePage
{
public:
    BridgePage(QWebEngineProfile *profile, const PageEvents &events) : QWebEnginePage(profile), m_events(events) {}

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool isMainFrame) override
    {
        return !m_events.acceptNavigation || m_events.acceptNavigation(url, isMainFrame);
    }
    QStringList chooseFiles(FileSelectionMode, const QStringList &, const QStringList &) override { return {}; }
    QWebEnginePage *createWindow(WebWindowType) override { return nullptr; }

private:
    const PageEvents &m_events;
};

class QtPage final : public Page
{
public:
    QtPage(QWebEngineProfile *profile, PageEvents events) : m_events(std::move(events))
    {
        auto *page = new BridgePage(profile, m_events);
        m_page = page;

        QWebEngineSettings *settings = page->settings();
        settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
        settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
        settings->setAttribute(QWebEngineSettings::LocalStorageEnabled, true);
        // Reading the clipboard is a setting here, not a permission request: off, as every permission is.
        settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
        settings->setAttribute(QWebEngineSettings::JavascriptCanPaste, false);

        auto *host = new ChannelHost(m_events, page);
        auto *channel = new QWebChannel(page);
        channel->registerObject(kBridgeObject, host);
        page->setWebChannel(channel, QWebEngineScript::MainWorld);

        QWebEngineScript bridge;
        bridge.setName(kBridgeScriptName);
        bridge.setSourceCode(bridgeScript());
        bridge.setInjectionPoint(QWebEngineScript::DocumentCreation);
        bridge.setWorldId(QWebEngineScript::MainWorld);
        bridge.setRunsOnSubFrames(false);
        page->scripts().insert(bridge);

        // Pages get nothing of the device: camera, microphone, screen capture, location, notifications and
        // pointer lock are refused, whoever uses the page.
        QObject::connect(page, &QWebEnginePage::featurePermissionRequested, page,
                         [page](const QUrl &origin, QWebEnginePage::Feature feature) {
                             page->setFeaturePermission(origin, feature, QWebEnginePage::PermissionDeniedByUser);
                         });
        QObject::connect(page, &QWebEnginePage::fullScreenRequested, page,
                         [](QWebEngineFullScreenRequest request) { request.reject(); });
        QObject::connect(page, &QWebEnginePage::registerProtocolHandlerRequested, page,
                         [](QWebEngineRegisterProtocolHandlerRequest request) { request.reject(); });
        QObject::connect(page, &QWebEnginePage::fileSystemAccessRequested, page,
                         [](QWebEngineFileSystemAccessRequest request) { request.reject(); });

        QObject::connect(page, &QWebEnginePage::loadingChanged, page, [this](const QWebEngineLoadingInfo &info) {
            if (!m_events.loadingChanged)
                return;
            LoadEvent event;
            switch (info.status()) {
            case QWebEngineLoadingInfo::LoadStartedStatus: event.status = LoadStatus::Started; break;
            case QWebEngineLoadingInfo::LoadSucceededStatus: event.status = LoadStatus::Succeeded; break;
            case QWebEngineLoadingInfo::LoadStoppedStatus: event.status = LoadStatus::Stopped; break;
            case QWebEngineLoadingInfo::LoadFailedStatus: event.status = LoadStatus::Failed; break;
            }
            event.url = info.url();
            event.httpStatusFailure = info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain;
            event.errorString = info.errorString();
            const auto callback = m_events.loadingChanged;
            callback(event);
        });
        QObject::connect(page, &QWebEnginePage::loadProgress, page, [this](int percent) {
            if (m_events.loadProgress)
                m_events.loadProgress(percent);
        });
        QObject::connect(page, &QWebEnginePage::urlChanged, page, [this](const QUrl &url) {
            if (m_events.urlChanged)
                m_events.urlChanged(url);
        });

        page->setUrl(QUrl(QStringLiteral("about:blank")));
    }

    // Evaluations in flight are answered empty as the page goes.
    ~QtPage() override { delete m_page.data(); }

    void load(const QUrl &url, bool post, const QMap<QString, QString> &headers) override
    {
        QWebEngineHttpRequest http(url, post ? QWebEngineHttpRequest::Post : QWebEngineHttpRequest::Get);
        for (auto it = headers.cbegin(); it != headers.cend(); ++it)
            http.setHeader(it.key().toUtf8(), it.value().toUtf8());
        m_page->load(http);
    }
    void trigger(PageAction action) override
    {
        switch (action) {
        case PageAction::Reload: m_page->triggerAction(QWebEnginePage::Reload); break;
        case PageAction::Back: m_page->triggerAction(QWebEnginePage::Back); break;
        case PageAction::Forward: m_page->triggerAction(QWebEnginePage::Forward); break;
        }
    }
    bool canGoBack() const override { return m_page->history()->canGoBack(); }
    bool canGoForward() const override { return m_page->history()->canGoForward(); }
    void clearHistory() override { m_page->history()->clear(); }
    QUrl url() const override { return m_page->url(); }
    void runJavaScript(const QString &script, std::function<void(const QVariant &)> done) override
    {
        m_page->runJavaScript(script, QWebEngineScript::MainWorld, std::move(done));
    }
    bool hasDocumentScript(const QString &name) const override { return !m_page->scripts().find(name).isEmpty(); }
    void addDocumentScript(const QString &name, const QString &source) override
    {
        QWebEngineScript script;
        script.setName(name);
        script.setSourceCode(source);
        script.setInjectionPoint(QWebEngineScript::DocumentCreation);
        // The page's own world: capture scripts posting through a channel need the page's objects.
        script.setWorldId(QWebEngineScript::MainWorld);
        script.setRunsOnSubFrames(false);
        m_page->scripts().insert(script);
    }
    void removeDocumentScripts(const QString &name) override
    {
        QWebEngineScriptCollection &scripts = m_page->scripts();
        for (const QWebEngineScript &script : scripts.find(name))
            scripts.remove(script);
    }
    void setJavaScriptEnabled(bool enabled) override
    {
        m_page->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, enabled);
    }
    void setBackgroundColor(const QColor &color) override { m_page->setBackgroundColor(color); }
    void setVisible(bool visible) override { m_page->setVisible(visible); }
    QObject *engineObject() const override { return m_page.data(); }

    QWebEnginePage *page() const { return m_page.data(); }

private:
    // Declared first: the page and its channel host refer to it until the page is gone.
    PageEvents m_events;
    QPointer<QWebEnginePage> m_page;
};

// The view's frame: the engine hands a key the page did not take to the view's parent widget, so the view
// sits in a frame of its own that passes such keys on to whoever shows the page. Escape never comes back
// that way (the engine keeps it), so the frame watches the page's own widgets and takes Escape first: in this
// program it always means back.
class KeyFrame final : public QWidget
{
public:
    std::function<void(const QKeyEvent &)> unhandled;

    void watch(QObject *child)
    {
        if (child->isWidgetType())
            child->installEventFilter(this);
    }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if (unhandled)
            unhandled(*event);
        event->accept();
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::ChildAdded)
            watch(static_cast<QChildEvent *>(event)->child());
        if (event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier && unhandled) {
                unhandled(*key);
                return true;
            }
        }
        return QWidget::eventFilter(watched, event);
    }
};

class QtView final : public View
{
public:
    QtView()
    {
        auto *layout = new QVBoxLayout(&m_frame);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(&m_view);
        m_frame.watch(&m_view);
    }
    QWidget *widget() override { return &m_frame; }
    void setPage(Page *page) override
    {
        m_shown = page;
        m_view.setPage(page ? static_cast<QtPage *>(page)->page() : nullptr);
    }
    Page *page() const override { return m_shown; }
    void setUnhandledKeyHandler(std::function<void(const QKeyEvent &)> handler) override
    {
        m_frame.unhandled = std::move(handler);
    }

private:
    // The frame first: the view is its child and leaves it before it goes.
    KeyFrame m_frame;
    QWebEngineView m_view;
    Page *m_shown = nullptr;
};

class QtEngine final : public Engine
{
public:
    QString chromiumVersion() const override { return QString::fromLatin1(qWebEngineChromiumVersion()); }

    std::unique_ptr<Profile> createProfile(const QString &name, const QString &folder) override
    {
        if (folder.isEmpty())
            return std::make_unique<QtProfile>(new QWebEngineProfile);
        auto *profile = new QWebEngineProfile(name);
        profile->setPersistentStoragePath(folder);
        profile->setCachePath(folder + QStringLiteral("/cache"));
        profile->setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);
        return std::make_unique<QtProfile>(profile);
    }

    std::unique_ptr<Page> createPage(Profile &profile, PageEvents events) override
    {
        return std::make_unique<QtPage>(static_cast<QtProfile &>(profile).profile(), std::move(events));
    }

    std::unique_ptr<View> createView() override { return std::make_unique<QtView>(); }
};

} // namespace

extern "C" __attribute__((visibility("default"))) Engine *velmora_web_engine(int interfaceVersion, const EngineHost &host)
{
    if (interfaceVersion != kInterfaceVersion)
        return nullptr;
    g_host = host;
    // Loaded after the application object exists, the engine's start-up hook no longer runs at its construction.
    // The host program sets Qt::AA_ShareOpenGLContexts before it, which makes the context and leaves this step
    // nothing to do; without it (a test's application) the first page would crash on the missing context.
    QtWebEngineCore::initialize();
    static QtEngine engine;
    return &engine;
}

#include "qt_web_engine.moc"
