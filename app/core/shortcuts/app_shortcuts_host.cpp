#include "core/shortcuts/app_shortcuts_host.h"

#include "core/desktop/desktop_menu.h"
#include "core/desktop/desktop_window.h"
#include "core/router/app_router.h"
#include "core/desktop/overlay_popups.h"
#include "core/shortcuts/shortcut_bindings_notifier.h"
#include "core/state/app_scope.h"
#include "core/state/qml_singleton.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QQuickWindow>
#include <QUrl>

AppShortcutsHooks &AppShortcutsHooks::instance()
{
    return AppScope::instance().get<AppShortcutsHooks>();
}

bool AppShortcutsRules::handleKey(int qtKey, Qt::KeyboardModifiers modifiers, bool autoRepeat, bool inTextField,
                                  const std::function<QString()> &clipboardText)
{
    if (autoRepeat)
        return false;
    const auto chord = ShortcutChord::fromKey(qtKey, modifiers);
    if (!chord)
        return false;
    if (inTextField && !chord->control() && !chord->meta())
        return false;
    if (!inTextField && *chord == ShortcutChord::primary('v')) {
        pasteLink(clipboardText ? clipboardText() : QString());
        return true;
    }
    const auto action = ShortcutBindingsNotifier::instance().bindings().actionFor(*chord, ShortcutScope::app);
    if (action)
        return run(*action);
    // Escape that nothing on the page took (a sheet, a menu, a selection, a search field) leaves the page.
    if (qtKey == Qt::Key_Escape && modifiers == Qt::NoModifier)
        return leavePage();
    return false;
}

bool AppShortcutsRules::leavePage()
{
    AppRouter &router = AppRouter::instance();
    if (!router.canPop())
        return false;
    // Through the router, as every back arrow goes: a page that holds itself open (a job that must not be
    // left) stays.
    router.pop();
    return true;
}

bool AppShortcutsRules::takeBeforeTextField(int qtKey, Qt::KeyboardModifiers modifiers, bool autoRepeat)
{
    switch (qtKey) {
    case Qt::Key_Left: case Qt::Key_Right: case Qt::Key_Up: case Qt::Key_Down:
    case Qt::Key_Home: case Qt::Key_End: case Qt::Key_PageUp: case Qt::Key_PageDown:
    case Qt::Key_Backspace: case Qt::Key_Delete: case Qt::Key_Insert:
    case Qt::Key_Return: case Qt::Key_Enter: case Qt::Key_Tab: case Qt::Key_Backtab: case Qt::Key_Escape:
        return false;
    default:
        break;
    }
    const auto chord = ShortcutChord::fromKey(qtKey, modifiers);
    if (!chord || (!chord->control() && !chord->meta()))
        return false;
    const auto action = ShortcutBindingsNotifier::instance().bindings().actionFor(*chord, ShortcutScope::app);
    if (!action)
        return false;
    return autoRepeat || run(*action);
}

bool AppShortcutsRules::run(AppShortcut shortcut)
{
    AppShortcutsHooks &hooks = AppShortcutsHooks::instance();
    switch (shortcut) {
    case AppShortcut::searchEverything:
        if (hooks.showCommandPalette)
            hooks.showCommandPalette();
        return true;
    case AppShortcut::importBook:
        return hooks.showImportSheet ? hooks.showImportSheet() : false;
    case AppShortcut::openSettings:
        AppRouter::instance().go(QStringLiteral("/settings"));
        return true;
    case AppShortcut::showShortcuts:
        AppRouter::instance().go(QStringLiteral("/settings/shortcuts"));
        return true;
    case AppShortcut::toggleFullScreen:
        if (!DesktopWindow::instance().initialized())
            return false;
        DesktopWindow::instance().toggleFullScreen();
        return true;
    case AppShortcut::toggleSidebar:
        if (hooks.toggleSidebar)
            hooks.toggleSidebar();
        return true;
    default:
        // switchPane belongs to the root screen, the reader actions to the reader.
        return false;
    }
}

bool AppShortcutsRules::pasteLink(const QString &clipboardText)
{
    const QString text = clipboardText.trimmed();
    if (text.isEmpty())
        return false;
    const QUrl url(text, QUrl::TolerantMode);
    if (!url.isValid() || !url.scheme().startsWith(QLatin1String("http"), Qt::CaseInsensitive))
        return false;
    AppShortcutsHooks &hooks = AppShortcutsHooks::instance();
    if (!hooks.showAddNovelSheet)
        return false;
    hooks.showAddNovelSheet(text);
    return true;
}

std::optional<QPointF> AppShortcutsRules::lastPointerDownPosition()
{
    return DesktopMenus::lastPointerDown();
}

void AppShortcutsRules::recordPointerDown(const QPointF &windowPosition)
{
    DesktopMenus::recordPointerDown(windowPosition);
}

// ---------------------------------------------------------------------------------------------------------

namespace {

// Sees the window's presses before any filter of the window's own: a modal popup's overlay takes the presses
// on and around the popup at the window, so a filter there never learns of them.
class WindowPressWatcher : public QObject
{
public:
    using Handler = std::function<void(const QPointF &, Qt::MouseButtons)>;
    WindowPressWatcher(std::function<QQuickWindow *()> window, Handler handler)
        : m_window(std::move(window)), m_handler(std::move(handler))
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~WindowPressWatcher() override
    {
        if (QCoreApplication *app = QCoreApplication::instance())
            app->removeEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if ((type != QEvent::MouseButtonPress && type != QEvent::TouchBegin) || !watched->isWindowType()
            || watched != m_window())
            return false;
        const auto *pointer = static_cast<const QPointerEvent *>(event);
        // A press handed to the window again while it is being delivered (the modal popups' input) is one press.
        if (event == m_last && pointer->timestamp() == m_lastStamp)
            return false;
        m_last = event;
        m_lastStamp = pointer->timestamp();
        if (pointer->points().isEmpty())
            return false;
        const Qt::MouseButtons buttons =
            type == QEvent::MouseButtonPress ? static_cast<const QMouseEvent *>(event)->buttons() : Qt::NoButton;
        m_handler(pointer->points().first().scenePosition(), buttons);
        return false;
    }

private:
    std::function<QQuickWindow *()> m_window;
    Handler m_handler;
    const QEvent *m_last = nullptr;
    quint64 m_lastStamp = 0;
};

} // namespace

AppShortcutsHost::AppShortcutsHost(QQuickItem *parent) : QQuickItem(parent)
{
    setFlag(ItemIsFocusScope, true);
    setActiveFocusOnTab(false);
    setFocus(true);
    m_pressWatcher = std::make_unique<WindowPressWatcher>(
        [this] { return m_watched.data(); },
        [this](const QPointF &position, Qt::MouseButtons buttons) { pointerDown(position, buttons); });
    m_unregister = ShortcutDispatcher::instance().registerHandler(ShortcutScope::app, [](AppShortcut shortcut) {
        return AppShortcutsRules::run(shortcut);
    });
}

AppShortcutsHost::~AppShortcutsHost()
{
    watchWindow(nullptr);
    if (m_unregister && !AppScope::instance().isResetting())
        m_unregister();
}

void AppShortcutsHost::itemChange(ItemChange change, const ItemChangeData &value)
{
    if (change == ItemSceneChange)
        watchWindow(value.window);
    QQuickItem::itemChange(change, value);
}

void AppShortcutsHost::watchWindow(QQuickWindow *window)
{
    if (m_watched == window)
        return;
    if (m_watched)
        m_watched->removeEventFilter(this);
    m_watched = window;
    if (window)
        window->installEventFilter(this);
}

bool AppShortcutsHost::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_watched)
        return QQuickItem::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::KeyPress:
        return windowKeyPress(static_cast<QKeyEvent *>(event));
    // A tooltip belongs to the item under the pointer: it goes when the pointer is elsewhere or presses.
    case QEvent::MouseMove:
        OverlayPopups::hideStrayToolTips(*m_watched, static_cast<QMouseEvent *>(event)->scenePosition());
        break;
    case QEvent::MouseButtonPress:
    case QEvent::Wheel:
    case QEvent::Leave:
        OverlayPopups::hideStrayToolTips(*m_watched, std::nullopt);
        break;
    default:
        break;
    }
    return QQuickItem::eventFilter(watched, event);
}

bool AppShortcutsHost::windowKeyPress(QKeyEvent *event)
{
    QQuickWindow *view = m_watched;
    QQuickItem *focused = view->activeFocusItem();
    if (focusInTextField() && AppShortcutsRules::takeBeforeTextField(event->key(), event->modifiers(), event->isAutoRepeat()))
        return true;
    if (event->key() == Qt::Key_Escape) {
        if (QObject *popup = OverlayPopups::escapeTarget(*view)) {
            const QQuickItem *item = OverlayPopups::itemOf(*view, popup);
            // With the focus inside, the popup's own controls and its own Escape come first.
            if (item && focused && (item == focused || item->isAncestorOf(focused)))
                return false;
            OverlayPopups::closeByEscape(popup);
            return true;
        }
    }
    // The focus left with a popup that closed, or sits on the window's root: the page takes the key. A shown
    // view that a page lifted onto the overlay (a full-screen globe) holds the focus it was given.
    const QQuickItem *overlay = OverlayPopups::overlayOf(*view);
    const bool lifted = focused && overlay && focused->isVisible() && overlay->isAncestorOf(focused);
    const bool lost = !focused
                      || (focused != this && !isAncestorOf(focused) && !lifted && !OverlayPopups::insidePopup(*view, focused));
    if (lost && isVisible() && isEnabled())
        forceActiveFocus(Qt::OtherFocusReason);
    return false;
}

bool AppShortcutsHost::focusInTextField() const
{
    const QQuickWindow *view = window();
    const QQuickItem *focused = view ? view->activeFocusItem() : nullptr;
    if (!focused)
        return false;
    if (!focused->inherits("QQuickTextInput") && !focused->inherits("QQuickTextEdit"))
        return false;
    return !focused->property("readOnly").toBool();
}

void AppShortcutsHost::keyPressEvent(QKeyEvent *event)
{
    const bool inTextField = focusInTextField();
    bool handled = AppShortcutsRules::handleKey(event->key(), event->modifiers(), event->isAutoRepeat(), inTextField,
                                                [] {
                                                    const QClipboard *clipboard = QGuiApplication::clipboard();
                                                    return clipboard ? clipboard->text() : QString();
                                                });
    // Escape that a text field let through ends the typing there: the keyboard goes back to the page around the
    // field, so the next Escape leaves the page as everywhere else (a search field focused as its page opens
    // would otherwise keep the page for good).
    if (!handled && inTextField && event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier
        && !event->isAutoRepeat()) {
        if (QQuickItem *field = window() ? window()->activeFocusItem() : nullptr) {
            field->setFocus(false);
            handled = true;
        }
    }
    event->setAccepted(handled);
}

void AppShortcutsHost::pointerDown(const QPointF &scenePosition, Qt::MouseButtons buttons)
{
    AppShortcutsRules::recordPointerDown(scenePosition);
    if (!buttons.testFlag(Qt::BackButton) || !m_watched)
        return;
    // The top route is the dialog or sheet over the page, when one is open: back closes it as its own Escape
    // would, and one that keeps itself open (a busy progress) keeps the page beneath it too.
    if (OverlayPopups::topmostBlocking(*m_watched)) {
        if (QObject *popup = OverlayPopups::escapeTarget(*m_watched))
            OverlayPopups::closeByEscape(popup);
        return;
    }
    AppShortcutsRules::leavePage();
}

// ---------------------------------------------------------------------------------------------------------

std::unique_ptr<ShortcutsQml> ShortcutsQml::create(AppScope &)
{
    return std::unique_ptr<ShortcutsQml>(new ShortcutsQml());
}

ShortcutsQml::ShortcutsQml()
{
    connect(&ShortcutBindingsNotifier::instance(), &ShortcutBindingsNotifier::bindingsChanged, this, [this] {
        ++m_revision;
        emit bindingsChanged();
    });
}

ShortcutsQml *ShortcutsQml::create(QQmlEngine *, QJSEngine *)
{
    return qmlSingleton(AppScope::instance().get<ShortcutsQml>());
}

QString ShortcutsQml::firstLabel(const QString &actionId) const
{
    const auto shortcut = shortcutById(actionId);
    if (!shortcut)
        return {};
    const QList<ShortcutChord> chords = ShortcutBindingsNotifier::instance().bindings().chordsFor(*shortcut);
    return chords.isEmpty() ? QString() : chords.first().label();
}

QString ShortcutsQml::tooltipText(const QString &message, const QString &actionId) const
{
    const QString label = firstLabel(actionId);
    return label.isEmpty() ? message : message + QStringLiteral("  ") + label;
}

bool ShortcutsQml::dispatch(const QString &actionId) const
{
    const auto shortcut = shortcutById(actionId);
    return shortcut && ShortcutDispatcher::instance().dispatch(*shortcut);
}
