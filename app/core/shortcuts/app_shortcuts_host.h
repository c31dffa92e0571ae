#pragma once

#include "core/shortcuts/shortcuts.h"

#include <QObject>
#include <QPointer>
#include <QPointF>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

class QQmlEngine;
class AppScope;
class QJSEngine;
class QQuickWindow;

// What the shortcut host asks of areas built elsewhere; each is empty until its area fills it. The palette,
// the import sheet, the add-novel sheet and the no-voice prompt are shown without waiting for them.
struct AppShortcutsHooks
{
    std::function<void()> showCommandPalette;
    // False when there is nowhere to show the sheet yet (no root view).
    std::function<bool()> showImportSheet;
    std::function<void(const QString &url)> showAddNovelSheet;
    std::function<void()> showTtsNoVoicePrompt;
    std::function<void()> toggleSidebar;

    static AppShortcutsHooks &instance();
};

// The rules of the application-wide shortcut host, apart from any view: which key presses it acts on and what
// each `app` action does.
class AppShortcutsRules
{
public:
    // Handles a key press that nothing inside handled. Repeats are never acted on; in a text field only
    // chords with Ctrl or Win go on; outside one, Ctrl+V alone pastes an http(s) address into the add-novel
    // sheet; a plain Escape leaves the page shown, as its back arrow does. Returns whether the event is handled.
    static bool handleKey(int qtKey, Qt::KeyboardModifiers modifiers, bool autoRepeat, bool inTextField,
                          const std::function<QString()> &clipboardText);
    // A key press in an editable text field, before the field sees it. The toolkit's text fields take a few
    // Ctrl letters of their own (Ctrl+K deletes to the end of the line, Ctrl+U the line); a chord with Ctrl or
    // Win on a letter, digit or sign that the user bound to an `app` action runs that action instead, and its
    // repeats go nowhere. The editing chords the fields keep (copy, paste, cut, select all, undo) cannot be
    // bound, and chords on the moving and deleting keys stay with the field. Returns whether the event is taken.
    static bool takeBeforeTextField(int qtKey, Qt::KeyboardModifiers modifiers, bool autoRepeat);
    // The `app` actions; every other action is declined (false).
    static bool run(AppShortcut shortcut);
    // Leaves the page in front as its back arrow does (the router's pop); false at a tab's first page, where
    // there is nothing to go back to.
    static bool leavePage();
    // Opens the add-novel sheet when the trimmed clipboard text is an http or https address.
    static bool pasteLink(const QString &clipboardText);

    // Every pointer press, for context menus placed at the pointer. None before the first press.
    static std::optional<QPointF> lastPointerDownPosition();
    static void recordPointerDown(const QPointF &windowPosition);
};

// Encloses every route and dialog: receives the key presses the focused element and the items between did
// not handle, records every pointer press, sends Escape and the mouse's back button to navigation, and is the `app`
// scope's handler for actions run by name. It also keeps the window's keyboard from dead ends: Escape closes
// the topmost popup on the window's overlay whether or not it holds the focus, and a key pressed while the
// focus is nowhere inside (a popup that closed took it with it) goes to the page again.
class AppShortcutsHost : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
public:
    explicit AppShortcutsHost(QQuickItem *parent = nullptr);
    ~AppShortcutsHost() override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool focusInTextField() const;
    // Every press in the window, on a page or inside a popup: its position, and the mouse's back button.
    void pointerDown(const QPointF &scenePosition, Qt::MouseButtons buttons);
    void watchWindow(QQuickWindow *window);
    bool windowKeyPress(QKeyEvent *event);
    std::function<void()> m_unregister;
    QPointer<QQuickWindow> m_watched;
    std::unique_ptr<QObject> m_pressWatcher;
};

// The QML face of the bindings: chord labels for tooltips, the palette and the sidebar.
class ShortcutsQml : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(Shortcuts)
    QML_SINGLETON
    Q_PROPERTY(int revision READ revision NOTIFY bindingsChanged)
public:
    // Made by the application scope only (not default-constructible, so QML takes the scope's instance).
    static std::unique_ptr<ShortcutsQml> create(AppScope &);
    static ShortcutsQml *create(QQmlEngine *, QJSEngine *);

    int revision() const { return m_revision; }
    // The label of the first chord bound to the action (by id), empty when none.
    Q_INVOKABLE QString firstLabel(const QString &actionId) const;
    // `message`, two spaces and the first chord's label; the message alone when the action has no chord.
    Q_INVOKABLE QString tooltipText(const QString &message, const QString &actionId) const;
    Q_INVOKABLE bool dispatch(const QString &actionId) const;

signals:
    void bindingsChanged();

private:
    ShortcutsQml();
    int m_revision = 0;
};
