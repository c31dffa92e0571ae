#include "app/root_view.h"

#include "app/splash_gate.h"
#include "app/window_control_theme.h"
#include "core/desktop/exported_file_delivery.h"
#include "core/router/app_router.h"
#include "features/auth/presentation/account_views.h"
#include "shared/navigation/navigation_requests.h"

#include "app/qml_modules.h"
#include "core/logging/log.h"
#include "l10n/localizations.h"

#include <QCoreApplication>
#include <QMetaProperty>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>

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
    delete m_root.data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_engine.reset();
    m_splash.reset();
}

bool RootView::load()
{
    // Before anything is made in the window, so that every popup on its overlay finds the window's theme.
    QObject *windowTheme = m_window ? windowControlTheme(*m_engine, *m_window) : nullptr;
    QQmlComponent component(m_engine.get(), QUrl(QStringLiteral("qrc:/qt/qml/Velmora/App/Root.qml")));
    QObject *created = component.create();
    auto *item = qobject_cast<QQuickItem *>(created);
    if (!item) {
        logLine(QStringLiteral("RootView"), QStringLiteral("the root view failed to load: ") + component.errorString());
        delete created;
        return false;
    }
    m_root = item;
    if (m_window) {
        item->setParentItem(m_window->contentItem());
        item->setSize(m_window->contentItem()->size());
        QObject::connect(m_window->contentItem(), &QQuickItem::widthChanged, item,
                         [item, this] { item->setWidth(m_window->contentItem()->width()); });
        QObject::connect(m_window->contentItem(), &QQuickItem::heightChanged, item,
                         [item, this] { item->setHeight(m_window->contentItem()->height()); });
        followControlTheme(windowTheme, *item);
    }
    return true;
}
