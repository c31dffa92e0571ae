#pragma once

#include "app/shell_rules.h"

#include <QObject>
#include <memory>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class AppScope;
class QQmlEngine;
class QQuickItem;
class QJSEngine;

// The state of the tab shell that its views bind to: the bar order and the active position, the layout for a
// window width, the page classes of the current route, every way of switching tabs, the one-time hint about
// the customisable slots and the collapsing of the floating dock.
class RootShell : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QVariantList barTabs READ barTabs NOTIFY barChanged)
    Q_PROPERTY(QVariantList allTabs READ allTabs NOTIFY barChanged)
    Q_PROPERTY(int activeSlot READ activeSlot NOTIFY barChanged)
    Q_PROPERTY(int currentBranch READ currentBranch NOTIFY barChanged)
    Q_PROPERTY(bool classic READ classic NOTIFY preferencesChanged)
    Q_PROPERTY(bool sidebarPreferenceCollapsed READ sidebarPreferenceCollapsed NOTIFY preferencesChanged)
    Q_PROPERTY(bool swipeTabs READ swipeTabs NOTIFY preferencesChanged)
    Q_PROPERTY(bool pullSearch READ pullSearch NOTIFY preferencesChanged)
    Q_PROPERTY(bool atTabRoot READ atTabRoot NOTIFY routeFlagsChanged)
    Q_PROPERTY(bool onChromePage READ onChromePage NOTIFY routeFlagsChanged)
    Q_PROPERTY(bool onImmersivePage READ onImmersivePage NOTIFY routeFlagsChanged)
    Q_PROPERTY(bool onFloatingPage READ onFloatingPage NOTIFY routeFlagsChanged)
    Q_PROPERTY(int sheetCount READ sheetCount NOTIFY sheetCountChanged)
    // Novels or books are selected on the library's shelves.
    Q_PROPERTY(bool selectionActive READ selectionActive NOTIFY selectionChanged)
    Q_PROPERTY(bool collapsed READ collapsed NOTIFY collapsedChanged)
    Q_PROPERTY(QString hintText READ hintText NOTIFY textsChanged)
    Q_PROPERTY(QString hintAction READ hintAction NOTIFY textsChanged)
    Q_PROPERTY(QString searchActionText READ searchActionText NOTIFY textsChanged)
    Q_PROPERTY(QString changeTabActionText READ changeTabActionText NOTIFY textsChanged)
public:
    static RootShell &instance();
    static RootShell *create(QQmlEngine *, QJSEngine *);
    // Made by the application scope only (not default-constructible, so QML takes the scope's instance).
    static std::unique_ptr<RootShell> create(AppScope &);
    ~RootShell() override;

    QVariantList barTabs() const;
    QVariantList allTabs() const;
    int activeSlot() const;
    int currentBranch() const;
    bool classic() const;
    bool sidebarPreferenceCollapsed() const { return m_sidebarCollapsedPreference; }
    void setSidebarPreferenceCollapsed(bool collapsed);
    // Inverts the collapse choice: it takes effect at once and is then stored ("desktop_sidebar_collapsed_v1");
    // a store that cannot be written leaves the choice in effect for this session.
    void toggleSidebarCollapsed();
    bool swipeTabs() const;
    bool pullSearch() const;
    bool atTabRoot() const { return m_atTabRoot; }
    bool onChromePage() const { return m_chrome; }
    bool onImmersivePage() const { return m_immersive; }
    bool onFloatingPage() const { return m_floating; }
    int sheetCount() const;
    bool selectionActive() const;
    bool collapsed() const;
    QString hintText() const;
    QString hintAction() const;
    QString searchActionText() const;
    QString changeTabActionText() const;

    // "desktop", "classic" or "docked". The style is passed in (views give `classic`) so that a binding follows
    // a newly chosen style as well as the width.
    Q_INVOKABLE QString layoutFor(double windowWidth, bool classic) const;
    // The sidebar shows icons only: below the width that has room for labels, or by the stored choice. The choice
    // is passed in (views give `sidebarPreferenceCollapsed`) so that a binding follows it as well as the width.
    Q_INVOKABLE bool sidebarCollapsed(double windowWidth, bool preferenceCollapsed) const;
    // { dockBottom, stackBase, extra, stackTop, reservedInset, labelWidth }
    Q_INVOKABLE QVariantMap dockGeometry(double windowWidth, double bottomInset, bool dockShown, bool pillShown,
                                         bool sheetOpen, bool audiobookActive, double miniPlayerHeight) const;

    // A bar cell was activated; a quick second tap on discover opens the search instead.
    Q_INVOKABLE void tap(int position, bool accessibleNavigation = false);
    Q_INVOKABLE void openSearch();
    // A customisable cell asks to change its tab.
    Q_INVOKABLE void changeTab(int position);
    // The gesture layer's swipe (+1 next, -1 previous); true when the tab changed.
    Q_INVOKABLE bool swipe(int offset);
    Q_INVOKABLE void selectFromSidebar(int branch, bool keepCategory = false);
    Q_INVOKABLE void setCollapsed(bool collapsed);
    // A vertical scroll update of the branch content's outermost scrollable.
    Q_INVOKABLE void scrolled(double delta, double offset);
    // Pushes the tab bar settings (the hint's action).
    Q_INVOKABLE void openTabBarSettings();
    // The root screen's pane key: a key press whose chord the bindings give to `switchPane` (in any scope)
    // moves the keyboard focus to the other pane: to `content` when `sidebar` holds it, else to `sidebar`;
    // inside that pane to the focusable item nearest its top, then its left. False for every other key.
    Q_INVOKABLE bool switchPane(int key, int modifiers, QQuickItem *sidebar, QQuickItem *content);

    // Recomputes the route flags now (the router's changes arrive after the frame).
    void updateRouteFlags();

signals:
    void barChanged();
    void preferencesChanged();
    void routeFlagsChanged();
    void sheetCountChanged();
    void selectionChanged();
    void collapsedChanged();
    void textsChanged();
    // Show the customisable-tabs hint as a message with an action.
    void hintRequested();
    // Open the slot picker of slot 1 or 2.
    void slotPickerRequested(int slot);

private:
    RootShell();
    void select(int position, const QString &via);
    // Switches to the branch; leaving the current one ends a book selection.
    void switchBranch(int branch);
    QCoro::Task<> maybeShowHint(AppTab tab);
    void onTabsChanged();

    TabDoubleTapDetector m_taps;
    ChromeScrollCollapse m_scroll;
    bool m_atTabRoot = true;
    bool m_chrome = false;
    bool m_immersive = false;
    bool m_floating = false;
    bool m_sidebarCollapsedPreference = false;
    NavTabsConfig m_lastTabs;
    bool m_routeUpdateQueued = false;
};

// Which view shows a screen. Each area registers its screens; a screen nobody registered opens a plain page
// that names its location and parameters.
class ScreenRegistry : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    static ScreenRegistry &instance();
    static ScreenRegistry *create(QQmlEngine *, QJSEngine *);
    static std::unique_ptr<ScreenRegistry> create(AppScope &);
    void registerScreen(const QString &screen, const QUrl &component) { m_screens.insert(screen, component); }
    void registerScreens(const QList<QPair<QString, QUrl>> &screens)
    {
        for (const auto &[screen, component] : screens)
            registerScreen(screen, component);
    }
    Q_INVOKABLE QUrl urlFor(const QString &screen) const { return m_screens.value(screen); }

private:
    ScreenRegistry() = default;
    QHash<QString, QUrl> m_screens;
};
