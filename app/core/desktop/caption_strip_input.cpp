/*
 * Gives a window caption strip its mouse behaviour through an event filter on the window that
 * holds the strip. setStrip and the strip's windowChanged signal keep the filter on the right
 * window; eventFilter passes mouse events to mouseEvent, which asks targetAt what lies under the
 * pointer. From a left press on the strip until its release, m_pressOnStrip claims the moves,
 * wherever the pointer goes.
 */
#include "core/desktop/caption_strip_input.h"

#include "core/desktop/desktop_window.h"

#include <QMouseEvent>
#include <QQuickWindow>

namespace {

struct Button {
    const char *objectName;
    const char *name;
};
// The second string of each pair is what targetAt returns and run compares against, so both must
// change together.
constexpr Button kButtons[] = {{"captionMinimize", "minimize"}, {"captionMaximize", "maximize"}, {"captionClose", "close"}};

QQuickItem *findStripChild(QQuickItem *root, const QString &name)
{
    for (QQuickItem *child : root->childItems()) {
        if (child->objectName() == name)
            return child;
        if (QQuickItem *found = findStripChild(child, name))
            return found;
    }
    return nullptr;
}

bool contains(const QQuickItem *item, const QPointF &scenePosition)
{
    return item && item->isVisible() && item->contains(item->mapFromScene(scenePosition));
}

} // namespace

CaptionStripInput::CaptionStripInput(QObject *parent) : QObject(parent) {}

CaptionStripInput::~CaptionStripInput() { watchWindow(nullptr); }

void CaptionStripInput::setStrip(QQuickItem *strip)
{
    if (m_strip == strip)
        return;
    // Without this, a replaced strip that changes windows would still move the event filter.
    if (m_strip)
        disconnect(m_strip, nullptr, this, nullptr);
    m_strip = strip;
    if (strip) {
        connect(strip, &QQuickItem::windowChanged, this, [this](QQuickWindow *window) { watchWindow(window); });
        // Hiding the strip in mid-press forgets the press, so the later release is left to others
        // and runs no button.
        connect(strip, &QQuickItem::visibleChanged, this, [this] {
            if (m_strip && !m_strip->isVisible()) {
                m_pressOnStrip = false;
                setState({}, {});
            }
        });
    }
    watchWindow(strip ? strip->window() : nullptr);
    emit stripChanged();
}

void CaptionStripInput::watchWindow(QQuickWindow *window)
{
    if (m_window == window)
        return;
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    if (window)
        window->installEventFilter(this);
}

QString CaptionStripInput::targetAt(const QPointF &scenePosition) const
{
    if (!m_strip || !m_strip->isVisible() || !contains(m_strip, scenePosition))
        return {};
    // A button that is missing or hidden does not match, so its area counts as bare strip.
    for (const Button &button : kButtons) {
        if (contains(findStripChild(m_strip.data(), QLatin1String(button.objectName)), scenePosition))
            return QLatin1String(button.name);
    }
    return QStringLiteral("strip");
}

bool CaptionStripInput::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_window)
        return false;
    switch (event->type()) {
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease:
        return mouseEvent(static_cast<QMouseEvent *>(event));
    // A held press survives the pointer leaving the window, so coming back to the button shows it
    // pressed again.
    case QEvent::Leave:
        if (!m_pressOnStrip)
            setState({}, {});
        return false;
    default:
        return false;
    }
}

bool CaptionStripInput::mouseEvent(QMouseEvent *event)
{
    const QString target = targetAt(event->scenePosition());
    const QString button = target == QLatin1String("strip") ? QString() : target;
    switch (event->type()) {
    case QEvent::MouseMove:
        if (m_pressOnStrip) {
            // Pressed on a button: it shows pressed only while the pointer stays on it.
            setState(button == m_pressed ? button : QString(), m_pressed);
            return true;
        }
        // A move with a button held belongs to a drag begun elsewhere: it lights nothing and
        // passes on.
        if (target.isEmpty() || event->buttons() != Qt::NoButton) {
            setState({}, {});
            return false;
        }
        setState(button, {});
        return true;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        if (target.isEmpty())
            return false;
        // Qt delivers the second press of a fast pair as a double click, so on a button it counts
        // as another press, while on the bare strip it toggles maximized. Other mouse buttons are
        // swallowed without effect.
        if (event->button() == Qt::LeftButton) {
            m_pressOnStrip = true;
            if (!button.isEmpty()) {
                setState(button, button);
            } else if (event->type() == QEvent::MouseButtonDblClick) {
                DesktopWindow::instance().toggleMaximized();
            } else {
                DesktopWindow::instance().startMove();
            }
        }
        return true;
    case QEvent::MouseButtonRelease: {
        // A press made elsewhere (a drag in a sheet) ends with whoever took it.
        if (!m_pressOnStrip)
            return false;
        if (event->button() != Qt::LeftButton)
            return true;
        m_pressOnStrip = false;
        // Copied because setState clears m_pressed. The button runs only if the release is on the
        // one pressed: press close, release on maximize, and nothing runs.
        const QString pressedButton = m_pressed;
        setState(button, {});
        if (!pressedButton.isEmpty() && pressedButton == button)
            run(pressedButton);
        return true;
    }
    default:
        return false;
    }
}

void CaptionStripInput::setState(const QString &hovered, const QString &pressed)
{
    // Mouse moves call this constantly, so the signal is sent only for a real change.
    if (hovered == m_hovered && pressed == m_pressed)
        return;
    m_hovered = hovered;
    m_pressed = pressed;
    emit stateChanged();
}

void CaptionStripInput::run(const QString &button)
{
    DesktopWindow &window = DesktopWindow::instance();
    if (button == QLatin1String("minimize"))
        window.minimize();
    else if (button == QLatin1String("maximize"))
        window.toggleMaximized();
    else if (button == QLatin1String("close"))
        window.close();
}
