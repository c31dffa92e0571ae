#include "app/root_view.h"
#include "shared/components/tooltip_dismissal.h"

#include "app/splash_gate.h"
#include "app/window_control_theme.h"
#include "core/desktop/exported_file_delivery.h"
#include "core/desktop/overlay_popups.h"
#include "core/router/app_router.h"
#include "features/auth/presentation/account_views.h"
#include "shared/navigation/navigation_requests.h"

#include "app/qml_modules.h"
#include "core/logging/log.h"
#include "core/platform/freed_memory.h"
#include "core/platform/mapped_files.h"
#include "l10n/localizations.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMetaProperty>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTimer>

#include <memory>

namespace {

const QUrl kRootUrl(QStringLiteral("qrc:/qt/qml/Velmora/App/Root.qml"));
const QUrl kSplashLayerUrl(QStringLiteral("qrc:/qt/qml/Velmora/App/SplashLayer.qml"));

// Restarts `settled` each time an item leaves the window's overlay (the popups' layer, made with the first
// popup): a popup's own item goes from it when the popup is destroyed, and its dimmer when it closes.
void settleWhenPopupsLeave(QQuickWindow *window, QTimer *settled)
{
    if (!window)
        return;
    QQuickItem *content = window->contentItem();
    auto overlay = std::make_shared<QPointer<QQuickItem>>();
    auto watch = [content, settled, overlay] {
        if (*overlay)
            return;
        for (QQuickItem *child : content->childItems()) {
            if (!child->inherits("QQuickOverlay"))
                continue;
            *overlay = child;
            auto shown = std::make_shared<qsizetype>(child->childItems().size());
            QObject::connect(child, &QQuickItem::childrenChanged, settled, [child, settled, shown] {
                const qsizetype now = child->childItems().size();
                if (now < *shown)
                    settled->start();
                *shown = now;
            });
            return;
        }
    };
    QObject::connect(content, &QQuickItem::childrenChanged, settled, watch);
    watch();
}

} // namespace

// The root's build under the launch screen: its files are compiled off the UI thread while the launch screen
// animates, then the root is made in one go, as load() makes it. (Made in slices instead, the tree's Loaders and
// Repeaters would make their items out of order, which the tab shell's stack layout does not follow.)
class RootView::Build : public QObject
{
public:
    Build(RootView &view, QQmlEngine &engine) : m_view(view)
    {
        m_took.start();
        m_component = new QQmlComponent(&engine, kRootUrl, QQmlComponent::Asynchronous, this);
        if (m_component->isLoading())
            QObject::connect(m_component, &QQmlComponent::statusChanged, this, [this] { compiled(); });
        else
            QTimer::singleShot(0, this, [this] { compiled(); });
    }

private:
    void compiled()
    {
        if (m_component->isLoading() || m_finished)
            return;
        m_finished = true;
        QObject *created = m_component->isReady() ? m_component->create() : nullptr;
        logLine(QStringLiteral("RootView"), QStringLiteral("built under the launch screen in %1 ms").arg(m_took.elapsed()));
        // The root's life is the view's from here, as a root made by load().
        m_view.place(created, m_component->errorString());
        m_view.finishBuild();
    }

    RootView &m_view;
    QQmlComponent *m_component = nullptr;
    QElapsedTimer m_took;
    bool m_finished = false;
};

RootView::RootView(QQuickWindow *window, QStringList resumeStack) : m_window(window)
{
    m_splash = std::make_unique<SplashGate>();
    m_splash->setResumeStack(std::move(resumeStack));
    if (window) {
        // The resume is pushed after the frame in which the decision was made.
        m_splash->setAfterFrame([window](std::function<void()> action) {
            auto connection = std::make_shared<QMetaObject::Connection>();
            *connection = QObject::connect(window, &QQuickWindow::frameSwapped, window, [connection, action] {
                QObject::disconnect(*connection);
                action();
            }, Qt::QueuedConnection);
            window->update();
        });
    }
    qmlRegisterSingletonInstance("Velmora.App", 1, 0, "Router", &AppRouter::instance());
    qmlRegisterSingletonInstance("Velmora.App", 1, 0, "Splash", m_splash.get());
    // The reset-password screen's model and the post-sign-in banner (Velmora.Auth).
    registerAccountViewsQml();
    // The style can be chosen only before the first engine of the process loads controls.
    static const bool styled = [] {
        QQuickStyle::setStyle(QStringLiteral("Material"));
        return true;
    }();
    Q_UNUSED(styled);
    // Every area's QML module (this view's Velmora.App included); a new area needs no line here.
    registerQmlModules();
    m_engine = std::make_unique<QQmlEngine>();
    m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    TooltipDismissal::install(m_engine.get());
    // Texts the toolkit translates (qsTranslate) follow a change of the interface language.
    QObject::connect(&CurrentLocalizations::instance(), &CurrentLocalizations::languageChanged, m_engine.get(),
                     [engine = m_engine.get()] { engine->retranslate(); });

    // Shared views ask for navigation through the seam; the router does it and reports where it is.
    NavigationRequests &requests = NavigationRequests::instance();
    AppRouter &router = AppRouter::instance();
    QObject::connect(&requests, &NavigationRequests::pushRequested, m_engine.get(),
                     [](const QString &location) { AppRouter::instance().push(location); });
    QObject::connect(&requests, &NavigationRequests::pushOnRootRequested, m_engine.get(),
                     [](const QString &location) { AppRouter::instance().pushOnRoot(location); });
    QObject::connect(&requests, &NavigationRequests::pushCoverZoomRequested, m_engine.get(),
                     [](const QString &location, const QString &tag, const QRectF &rect, double radius) {
                         AppRouter::instance().push(location, QVariantMap{{QStringLiteral("coverZoomTag"), tag},
                                                                          {QStringLiteral("launchRect"), rect},
                                                                          {QStringLiteral("launchRadius"), radius}});
                     });
    QObject::connect(&requests, &NavigationRequests::backRequested, m_engine.get(), [] { AppRouter::instance().pop(); });
    QObject::connect(&requests, &NavigationRequests::goRequested, m_engine.get(),
                     [](const QString &location) { AppRouter::instance().go(location); });
    router.setPopGuard([](const QString &path) { return NavigationRequests::instance().allowLeaving(path); });
    // "Show in folder" on a saved file: the file manager's own call, else the folder opened.
    QObject::connect(&requests, &NavigationRequests::revealRequested, m_engine.get(),
                     [](const QString &path) { ExportedFiles::revealFileInFolder(path); });
    QObject::connect(&router, &AppRouter::locationChanged, m_engine.get(),
                     [] { NavigationRequests::instance().setCurrentLocation(AppRouter::instance().location()); });
    // A popover or menu belongs to the screen it was opened on: a move made by a shortcut, the palette or a
    // link closes it as a press elsewhere would have.
    QObject::connect(&router, &AppRouter::locationChanged, m_engine.get(), [window = m_window] {
        if (window)
            OverlayPopups::closePagePopovers(*window);
    });
    // What a screen left behind goes once the moves have settled: its script objects (each grab, model and
    // wrapper the script engine owns, which it frees only when its own heap fills, so a picture a grab held
    // stayed until then), the compiled screens no view uses any more, and the heap pages both freed. One
    // collection after the last move of a burst, never one per move. Libraries a screen loaded on its way
    // (the web engine, the player, the PDF renderer) are read as the host's own are, page by page.
    // The window's drawing state goes with them: the scene graph keeps a pipeline (and the driver the code it
    // generated for it) for every kind of item any screen ever drew, and the upload pools sized for the
    // largest screen; the screen in front makes the few it needs again on its next frame.
    auto *settled = new QTimer(m_engine.get());
    settled->setSingleShot(true);
    settled->setInterval(kScreensLeftSettle);
    QObject::connect(settled, &QTimer::timeout, m_engine.get(), [engine = m_engine.get(), window = m_window] {
        engine->collectGarbage();
        engine->trimComponentCache();
        if (window) {
            window->releaseResources();
            logLine(QStringLiteral("RootView"), QStringLiteral("released the window's drawing state of the screens left"));
        }
        FreedMemory::releaseWhenQuiet();
        readMappedFilesOnDemand();
    });
    QObject::connect(&router, &AppRouter::locationChanged, settled, qOverload<>(&QTimer::start));
    // A sheet or a side panel closed is a screen left as well (the reader's settings sheet draws every font's
    // name in its own face): the same release follows once it has gone from the window's overlay.
    settleWhenPopupsLeave(m_window, settled);
    // So is the launch screen once it has gone: a start that stays on its first screen (the onboarding, the
    // library) kept all that the start had made and touched until a first move.
    QObject::connect(m_splash.get(), &SplashGate::presentChanged, settled, [settled, splash = m_splash.get()] {
        if (!splash->present())
            settled->start();
    });
    requests.setCurrentLocation(router.location());
}

namespace {

// Popups shown on the window's overlay: a popup's own item sits in the overlay and the popup is its QObject
// parent.
QList<QPointer<QObject>> shownPopups(QQuickWindow *window)
{
    QList<QPointer<QObject>> popups;
    if (!window)
        return popups;
    for (QQuickItem *child : window->contentItem()->childItems()) {
        if (!child->inherits("QQuickOverlay"))
            continue;
        for (QQuickItem *item : child->childItems()) {
            QObject *popup = item->parent();
            if (popup && popup->inherits("QQuickPopup") && !popups.contains(popup))
                popups << popup;
        }
    }
    return popups;
}

// Closes a popup at once: without its exit transition it hides and takes its dimmer away now, while every
// object its bindings write to still exists.
void closeWithoutTransition(QObject *popup)
{
    const QMetaObject *meta = popup->metaObject();
    const int exit = meta->indexOfProperty("exit");
    if (exit >= 0) {
        const QMetaProperty property = meta->property(exit);
        property.write(popup, QVariant(property.metaType(), nullptr));
    }
    QMetaObject::invokeMethod(popup, "close");
}

} // namespace

RootView::~RootView()
{
    // In order: a popup destroyed while shown runs its exit through a dimmer or a binding whose object the
    // root's destruction has already taken, so every shown popup is closed first; then the root, whose
    // deferred deletions are carried out while the engine still exists; then the engine.
    for (const QPointer<QObject> &popup : shownPopups(m_window.data()))
        if (popup)
            closeWithoutTransition(popup);
    m_build.reset();
    delete m_splashLayer.data();
    delete m_root.data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_engine.reset();
    m_splash.reset();
}

bool RootView::load()
{
    // Before anything is made in the window, so that every popup on its overlay finds the window's theme.
    m_windowTheme = m_window ? windowControlTheme(*m_engine, *m_window) : nullptr;
    QQmlComponent component(m_engine.get(), kRootUrl);
    const bool placed = place(component.create(), component.errorString());
    loadSplashLayer();
    m_built = true;
    return placed;
}

void RootView::loadUnderSplash(std::function<void()> built)
{
    m_onBuilt = std::move(built);
    m_windowTheme = m_window ? windowControlTheme(*m_engine, *m_window) : nullptr;
    if (!m_window || !loadSplashLayer()) {
        // Nothing to build under: made at once, as load() does.
        QQmlComponent component(m_engine.get(), kRootUrl);
        place(component.create(), component.errorString());
        finishBuild();
        if (m_window)
            m_window->update();
        return;
    }
    m_splash->holdForContent();
    // Begun once the launch screen's first frame is out, so that nothing of the build holds that frame up.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(m_window, &QQuickWindow::frameSwapped, m_engine.get(), [this, connection] {
        // Frames swapped before this first call queue calls of their own, which find the build started.
        QObject::disconnect(*connection);
        if (!m_build && !m_built)
            m_build = std::make_unique<Build>(*this, *m_engine);
    }, Qt::QueuedConnection);
    m_window->update();
}

bool RootView::loadSplashLayer()
{
    QQmlComponent component(m_engine.get(), kSplashLayerUrl);
    auto *layer = qobject_cast<QQuickItem *>(component.create());
    if (!layer) {
        logLine(QStringLiteral("RootView"), QStringLiteral("the launch screen failed to load: ") + component.errorString());
        return false;
    }
    m_splashLayer = layer;
    // Gone once it has faded: hidden, it kept its items and the pictures its gradients and glow were drawn
    // into (a window-sized one among them) for the window's life. It never shows again.
    QObject::connect(m_splash.get(), &SplashGate::presentChanged, layer, [layer, splash = m_splash.get()] {
        if (!splash->present())
            layer->deleteLater();
    });
    // Over the root, under the popups' overlay.
    layer->setZ(1);
    fillWindow(*layer);
    return true;
}

void RootView::fillWindow(QQuickItem &item)
{
    if (!m_window)
        return;
    QQuickItem *content = m_window->contentItem();
    item.setParentItem(content);
    item.setSize(content->size());
    QObject::connect(content, &QQuickItem::widthChanged, &item, [&item, content] { item.setWidth(content->width()); });
    QObject::connect(content, &QQuickItem::heightChanged, &item, [&item, content] { item.setHeight(content->height()); });
}

bool RootView::place(QObject *created, const QString &errors)
{
    auto *item = qobject_cast<QQuickItem *>(created);
    if (!item) {
        logLine(QStringLiteral("RootView"), QStringLiteral("the root view failed to load: ") + errors);
        delete created;
        return false;
    }
    m_root = item;
    fillWindow(*item);
    if (m_window)
        followControlTheme(m_windowTheme, *item);
    return true;
}

void RootView::finishBuild()
{
    if (m_built)
        return;
    m_built = true;
    m_splash->contentBuilt();
    // A later turn: the build that reports this is not inside anything the caller may start or end.
    if (auto built = std::exchange(m_onBuilt, nullptr))
        QTimer::singleShot(0, m_engine.get(), std::move(built));
}
