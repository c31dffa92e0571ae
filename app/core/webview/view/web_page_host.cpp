/*
 * Keeps an engine view's native window lined up with a Quick item. Changes of the item, its
 * window, its controller or the suspended flag, and each animated frame, end in sync(), which
 * decides whether the page should show, builds the view on first need and moves or hides it.
 * Hiding keeps the view for the next show, while dropView() destroys it when the controller or the
 * window changes. Hosts also register in a shared list, where grabWithPages() finds the pages to
 * paint.
 */
#include "core/webview/view/web_page_host.h"

#include "core/logging/log.h"
#include "core/webview/web_engine.h"
#include "core/webview/web_view.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QQuickWindow>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace {

// Every host alive, for pictures of a window with its pages.
QList<WebPageHost *> &liveHosts()
{
    static QList<WebPageHost *> hosts;
    return hosts;
}

bool widgetsAvailable()
{
    // Asked once and remembered, so the application object has to exist before the first call.
    static const bool available = qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr;
    static bool told = false;
    if (!available && !told) {
        // sync() comes here every frame while a page is wanted, so the message is limited to one
        // per process.
        told = true;
        logLine(QStringLiteral("WebView2"), QStringLiteral("no QApplication: web pages are not shown on screen"));
    }
    return available;
}

QQuickItem *overlayOf(QQuickWindow *window)
{
    if (!window || !window->contentItem())
        return nullptr;
    for (QQuickItem *child : window->contentItem()->childItems()) {
        // Matched by class name, which needs no Quick Controls header. Without an overlay the
        // result is null, which coveredByPopup() takes as uncovered.
        if (child->inherits("QQuickOverlay"))
            return child;
    }
    return nullptr;
}

} // namespace

WebPageHost::WebPageHost(QQuickItem *parent) : QQuickItem(parent)
{
    liveHosts().append(this);
}

WebPageHost::~WebPageHost()
{
    // The list holds plain pointers, so the host must leave it here. The window's hooks are cut
    // before the view goes, so no frame can call sync() on a host being destroyed.
    liveHosts().removeAll(this);
    QObject::disconnect(m_frameHook);
    QObject::disconnect(m_visibleHook);
    QObject::disconnect(m_screenHook);
    dropView();
}

void WebPageHost::setController(QObject *controller)
{
    if (controller == m_controller)
        return;
    dropView();
    if (m_controller)
        disconnect(m_controller, nullptr, this, nullptr);
    m_controller = controller;
    if (m_controller) {
        // The page goes with its controller: let go of it first.
        connect(m_controller, &QObject::destroyed, this, [this] { dropView(); });
    }
    emit controllerChanged();
    sync();
}

void WebPageHost::setSuspended(bool suspended)
{
    if (suspended == m_suspended)
        return;
    m_suspended = suspended;
    emit suspendedChanged();
    sync();
}

QRect WebPageHost::nativeGeometry() const
{
    // m_lastGeometry outlives a hide, so showing again at the same place needs no move; the flag
    // keeps that old rectangle from callers.
    return m_shown ? m_lastGeometry : QRect();
}

QWidget *WebPageHost::nativeView() const
{
    return m_view ? m_view->widget() : nullptr;
}

void WebPageHost::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickItem::itemChange(change, value);
    // The window is taken over before sync(), which reads m_window. Leaving a scene passes null.
    if (change == ItemSceneChange)
        watchWindow(value.window);
    if (change == ItemVisibleHasChanged || change == ItemParentHasChanged || change == ItemSceneChange)
        sync();
}

void WebPageHost::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    sync();
}

void WebPageHost::watchWindow(QQuickWindow *window)
{
    QObject::disconnect(m_frameHook);
    QObject::disconnect(m_visibleHook);
    QObject::disconnect(m_screenHook);
    // The view's native window is a child of the old window, so it is dropped on a change and
    // rebuilt by a later sync().
    if (m_window != window)
        dropView();
    m_window = window;
    if (!window)
        return;
    // Moves of an ancestor, popups opening and closing, screen changes: checked once per frame, which is
    // when any of them can show.
    m_frameHook = connect(window, &QQuickWindow::afterAnimating, this, &WebPageHost::sync);
    m_visibleHook = connect(window, &QWindow::visibleChanged, this, &WebPageHost::sync);
    m_screenHook = connect(window, &QWindow::screenChanged, this, [this] {
        // Forgetting the rectangle makes sync() apply it again even if its logical numbers are the
        // same on the new screen.
        m_lastGeometry = QRect();
        sync();
    });
}

bool WebPageHost::coveredByPopup() const
{
    QQuickItem *overlay = overlayOf(m_window);
    if (!overlay)
        return false;
    const QList<QQuickItem *> stacked = overlay->childItems();
    // A page inside a popup is covered only by what is stacked above that popup.
    qsizetype ownIndex = -1;
    for (qsizetype i = 0; i < stacked.size(); ++i) {
        if (stacked[i]->isAncestorOf(this))
            ownIndex = i;
    }
    const QRectF pageRect = mapRectToScene(QRectF(0, 0, width(), height()));
    for (qsizetype i = 0; i < stacked.size(); ++i) {
        QQuickItem *item = stacked[i];
        if (i == ownIndex || !item->isVisible() || item->opacity() <= 0.0 || item->width() <= 0 || item->height() <= 0)
            continue;
        // Any popup takes the page off screen; anything else kept over every popup (the window's caption strip)
        // hides the page only where the two meet, else the page would never show under it.
        if (!item->inherits("QQuickPopupItem") && !item->mapRectToScene(item->boundingRect()).intersects(pageRect))
            continue;
        if (ownIndex >= 0) {
            QQuickItem *own = stacked[ownIndex];
            // With equal z the later sibling is on top: if the page's popup has z 0 at index 1, an
            // item with z 0 at index 2 covers it, one with z 0 at index 0 does not, and one with z
            // 1 covers it from either side.
            const bool above = item->z() > own->z() || (item->z() == own->z() && i > ownIndex);
            if (!above)
                continue;
        }
        return true;
    }
    return false;
}

void WebPageHost::sync()
{
    auto *controller = qobject_cast<WebViewController *>(m_controller);
    velmora::web::Page *page = controller ? controller->page() : nullptr;
    const bool wanted = page && m_window && m_window->isVisible() && isVisible() && width() >= 1 && height() >= 1
                        && !m_suspended && !coveredByPopup();
    if (!wanted) {
        setShown(false);
        return;
    }
    if (!widgetsAvailable())
        return;
    if (!m_view) {
        // A page exists, so the engine does.
        m_view = WebViewEnvironment::instance().engine()->createView();
        QWidget *view = m_view->widget();
        view->setAttribute(Qt::WA_DontShowOnScreen, false);
        m_view->setPage(page);
        m_view->setUnhandledKeyHandler([this](const QKeyEvent &event) {
            if (event.matches(QKeySequence::Back) || event.matches(QKeySequence::Cancel) || event.key() == Qt::Key_Back)
                emit backKeyPressed();
        });
        // winId() forces the native window into being; without it windowHandle() could be null on
        // the next line.
        view->winId();
        view->windowHandle()->setParent(m_window);
        m_lastGeometry = QRect();
    } else if (m_view->page() != page) {
        m_view->setPage(page);
    }
    // Rounded outwards to whole pixels: x 10.4 with width 100.2 ends at 110.6 and becomes x 10,
    // width 101. Placing comes before setShown(), so the view does not appear at an old position.
    const QRect geometry = mapRectToScene(QRectF(0, 0, width(), height())).toAlignedRect();
    if (geometry != m_lastGeometry) {
        m_lastGeometry = geometry;
        m_view->widget()->setGeometry(geometry);
    }
    setShown(true);
}

void WebPageHost::setShown(bool shown)
{
    if (m_view) {
        QWidget *view = m_view->widget();
        if (shown && !view->isVisible()) {
            view->show();
            view->windowHandle()->raise();
        } else if (!shown && view->isVisible()) {
            view->hide();
        }
    }
    if (shown != m_shown) {
        // Stored before the signal, so a handler that reads pageShown gets the new value. Calls
        // without a change emit nothing, which matters as sync() runs every frame.
        m_shown = shown;
        emit pageShownChanged();
    }
}

void WebPageHost::dropView()
{
    if (!m_view)
        return;
    m_view->widget()->hide();
    m_view.reset();
    m_lastGeometry = QRect();
    if (m_shown) {
        m_shown = false;
        emit pageShownChanged();
    }
}

QImage WebPageHost::grabWithPages(QQuickWindow *window)
{
    QImage picture = window->grabWindow();
    QPainter painter(&picture);
    const qreal ratio = picture.devicePixelRatio() > 0 ? picture.devicePixelRatio() : 1.0;
    for (WebPageHost *host : liveHosts()) {
        if (host->m_window != window || !host->m_shown || !host->m_view)
            continue;
        const QPixmap page = host->m_view->widget()->grab();
        const QRect at = host->m_lastGeometry;
        painter.drawPixmap(QRectF(at.x() * ratio, at.y() * ratio, at.width() * ratio, at.height() * ratio).toRect(), page);
    }
    painter.end();
    return picture;
}
