/*
 * Ties the tab bar, the sidebar and the gestures of the root view to the router, the stored
 * navigation preferences and the library selections, and fills the screen registry together with
 * the doors and hooks that join one feature area to another. Taps and swipes go through select,
 * the sidebar goes to switchBranch, and both end in the router. The router's signals come back
 * through a queued update that works out the page flags and the collapsed state of the bar. Most
 * getters keep no copy and read the shared notifiers, whose change signals are passed on as the
 * shell's own.
 */
#include "app/root_shell.h"

#include "app/feature_screens.h"

#include "features/library/presentation/providers/shelf_notifiers.h"
#include "features/library/presentation/screens/library_add_panel.h"
#include "features/library/presentation/screens/novel_edit_door.h"
#include "features/library/presentation/providers/library_source_favicons.h"
#include "features/discover/data/discover_sources.h"

#include "core/analytics/analytics_service.h"
#include "core/platform/clock.h"
#include "core/router/app_router.h"
#include "core/router/branch_sheets.h"
#include "core/state/app_scope.h"
#include "core/state/owner_guard.h"
#include "core/state/qml_singleton.h"
#include "features/onboarding/presentation/onboarding_flow.h"
#include "features/onboarding/presentation/ftue_controller.h"
#include "features/onboarding/presentation/onboarding_slides.h"
#include "features/add_novel/presentation/add_novel_sheet_model.h"
#include "shared/app_info/language_sheet.h"
#include "features/books/presentation/screens/books_tab_controller.h"
#include "features/book_intake/domain/shared_content.h"
#include "features/book_intake/presentation/book_intake_hub.h"
#include "features/discover/data/picker_catalogue.h"
#include "features/discover/presentation/source_browser_model.h"
#include "features/reader/screen/reader_screen_seams.h"
#include "features/marks/presentation/marks_qml.h"
#include "features/novel/page/presentation/novel_page_doors.h"
#include "l10n/gen/keys/discover.h"
#include "l10n/gen/keys/settings.h"
#include "l10n/localizations.h"
#include "shared/components/ui_switches.h"

#include "core/shortcuts/shortcut_bindings_notifier.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

RootShell &RootShell::instance()
{
    return AppScope::instance().get<RootShell>();
}

// QML is given the object the application scope holds, so bindings and C++ callers of instance()
// work on the same state.
RootShell *RootShell::create(QQmlEngine *, QJSEngine *)
{
    return qmlSingleton(instance());
}

std::unique_ptr<RootShell> RootShell::create(AppScope &)
{
    return std::unique_ptr<RootShell>(new RootShell());
}

RootShell::RootShell()
{
    // The starting point for onTabsChanged, which needs the tabs from before a change to tell
    // whether the current branch has just lost its slot.
    m_lastTabs = NavTabsNotifier::instance().state();
    AppRouter &router = AppRouter::instance();
    // Route changes are taken after the frame in which they happened, never during a build.
    const auto queueRoute = [this] {
        // One navigation can change both the location and the branch; the flag folds such signals
        // into a single update.
        if (m_routeUpdateQueued)
            return;
        m_routeUpdateQueued = true;
        QTimer::singleShot(0, this, [this] {
            // Cleared before the update and not after it, so that a route change caused by the
            // update itself queues another run instead of being swallowed.
            m_routeUpdateQueued = false;
            updateRouteFlags();
        });
    };
    connect(&router, &AppRouter::locationChanged, this, queueRoute);
    connect(&router, &AppRouter::currentBranchChanged, this, queueRoute);
    connect(&router, &AppRouter::currentBranchChanged, this, &RootShell::barChanged);
    connect(&NavTabsNotifier::instance(), &NavTabsNotifier::stateChanged, this, &RootShell::onTabsChanged);
    // The classic bar does not collapse, so a bar that was collapsed in the floating style has to
    // be opened when the style changes. The bar is open before preferencesChanged goes out.
    connect(&NavStyleNotifier::instance(), &NavStyleNotifier::stateChanged, this, [this] {
        if (classic())
            setCollapsed(false);
        emit preferencesChanged();
    });
    connect(&HomeGesturesNotifier::instance(), &HomeGesturesNotifier::stateChanged, this,
            &RootShell::preferencesChanged);
    connect(&BranchSheetCount::instance(), &BranchSheetCount::changed, this, &RootShell::sheetCountChanged);
    LibrarySelections &selections = LibrarySelections::instance();
    connect(selections.novels(), &LibrarySelection::changed, this, &RootShell::selectionChanged);
    connect(selections.books(), &LibrarySelection::changed, this, &RootShell::selectionChanged);
    // The collapsed state lives in UiSwitches, so the signal comes from there. It reports a change
    // of whatever UiSwitches announces, and collapsedChanged may therefore arrive with the value
    // as it was.
    connect(&UiSwitches::instance(), &UiSwitches::changed, this, &RootShell::collapsedChanged);
    // The tab maps carry labels and descriptions already turned into text, so a new language makes
    // the bar's data stale as well as the shell's own strings.
    connect(&CurrentLocalizations::instance(), &CurrentLocalizations::languageChanged, this, [this] {
        emit textsChanged();
        emit barChanged();
    });
}

RootShell::~RootShell() = default;

namespace {

// Turns a tab into the plain map that QML reads. The texts are fixed in the language of the
// moment, so a map must be fetched again after barChanged. The library and settings tabs are the
// two marked as not changeable.
QVariantMap tabMap(AppTab tab, int position)
{
    const AppLocalizations &l10n = AppLocalizations::of();
    return {{QStringLiteral("id"), AppTabs::id(tab)},
            {QStringLiteral("branch"), AppTabs::branch(tab)},
            {QStringLiteral("position"), position},
            {QStringLiteral("label"), AppTabs::label(tab, l10n)},
            {QStringLiteral("description"), AppTabs::description(tab, l10n)},
            {QStringLiteral("icon"), AppTabs::icon(tab)},
            {QStringLiteral("selectedIcon"), AppTabs::selectedIcon(tab)},
            {QStringLiteral("discover"), tab == AppTab::discover},
            {QStringLiteral("changeable"), tab != AppTab::library && tab != AppTab::settings}};
}

} // namespace

QVariantList RootShell::barTabs() const
{
    QVariantList out;
    const QList<AppTab> tabs = NavTabsNotifier::instance().state().tabs();
    for (int i = 0; i < tabs.size(); ++i)
        out.append(tabMap(tabs[i], i));
    return out;
}

QVariantList RootShell::allTabs() const
{
    QVariantList out;
    // These are the tabs there are to choose from, not the slots of the bar, so each carries the
    // position -1.
    for (AppTab tab : AppTabs::all())
        out.append(tabMap(tab, -1));
    return out;
}

// Negative when the current branch has no slot in the bar, which can happen because the sidebar
// selects by branch. Callers have to check for it before using the result as an index.
int RootShell::activeSlot() const
{
    return activeSlotFor(NavTabsNotifier::instance().state().tabs(), currentBranch());
}

int RootShell::currentBranch() const
{
    return AppRouter::instance().currentBranch();
}

bool RootShell::classic() const
{
    return NavStyleNotifier::instance().state() == NavStyle::classic;
}

// Changes the value for this session only and does not write it to the preferences;
// toggleSidebarCollapsed does that. A repeated value sends no signal.
void RootShell::setSidebarPreferenceCollapsed(bool collapsed)
{
    if (m_sidebarCollapsedPreference == collapsed)
        return;
    m_sidebarCollapsedPreference = collapsed;
    emit preferencesChanged();
}

void RootShell::toggleSidebarCollapsed()
{
    // Worked out before the setter runs, because the setter changes the member it is derived from.
    // The view follows at once, and the write comes second so that a failing store does not hold
    // the sidebar back.
    const bool collapsed = !m_sidebarCollapsedPreference;
    setSidebarPreferenceCollapsed(collapsed);
    try {
        AppScope::instance().prefs().setBool(QStringLiteral("desktop_sidebar_collapsed_v1"), collapsed);
    } catch (...) {
        // Stays in effect for this session.
    }
}

bool RootShell::swipeTabs() const
{
    return HomeGesturesNotifier::instance().state().swipeTabs;
}

bool RootShell::pullSearch() const
{
    return HomeGesturesNotifier::instance().state().pullSearch;
}

int RootShell::sheetCount() const
{
    return BranchSheetCount::instance().value();
}

bool RootShell::selectionActive() const
{
    return LibrarySelections::instance().any();
}

bool RootShell::collapsed() const
{
    return UiSwitches::instance().navChromeCollapsed();
}

// This text and the three below are looked up on each call and not kept, so a binding that reads
// them again after textsChanged gets the new language.
QString RootShell::hintText() const
{
    return AppLocalizations::of().text(L10n::settingsTabBarLongPressTip);
}

QString RootShell::hintAction() const
{
    return AppLocalizations::of().text(L10n::settingsTabBarCustomize);
}

QString RootShell::searchActionText() const
{
    return AppLocalizations::of().text(L10n::discoverSearchNovels);
}

QString RootShell::changeTabActionText() const
{
    return AppLocalizations::of().text(L10n::settingsTabBarChangeAction);
}

QString RootShell::layoutFor(double windowWidth, bool classic) const
{
    switch (shellLayoutFor(windowWidth, classic ? NavStyle::classic : NavStyle::floating)) {
    case ShellLayout::desktop: return QStringLiteral("desktop");
    case ShellLayout::classic: return QStringLiteral("classic");
    case ShellLayout::docked: return QStringLiteral("docked");
    }
    // Every layout named above returns from inside the switch, so this line only serves a value
    // outside them. With no default case, a compiler can still warn when a new layout is not
    // handled.
    return QStringLiteral("docked");
}

bool RootShell::sidebarCollapsed(double windowWidth, bool preferenceCollapsed) const
{
    return sidebarCollapsedFor(windowWidth, preferenceCollapsed);
}

// All the measures come from one calculation over the same inputs and are returned together, so
// the view does not mix a dock position from one state with an inset from another.
QVariantMap RootShell::dockGeometry(double windowWidth, double bottomInset, bool dockShown, bool pillShown,
                                    bool sheetOpen, bool audiobookActive, double miniPlayerHeight) const
{
    const DockedGeometry g =
        dockedGeometry({windowWidth, bottomInset, dockShown, pillShown, sheetOpen, audiobookActive, miniPlayerHeight});
    return {{QStringLiteral("dockBottom"), g.dockBottom}, {QStringLiteral("stackBase"), g.stackBase},
            {QStringLiteral("extra"), g.extra},           {QStringLiteral("stackTop"), g.stackTop},
            {QStringLiteral("reservedInset"), g.reservedInset}, {QStringLiteral("labelWidth"), g.labelWidth}};
}

// A position outside the current tabs is ignored, which covers a tap that arrives after the tabs
// changed. The first tap on Discover selects it and a quick second one opens the search. With
// accessible navigation the second tap is treated as a plain selection.
void RootShell::tap(int position, bool accessibleNavigation)
{
    const QList<AppTab> tabs = NavTabsNotifier::instance().state().tabs();
    if (position < 0 || position >= tabs.size())
        return;
    const AppTab tab = tabs[position];
    // Registered for every valid tap, not just those on Discover, and keyed by branch rather than
    // by position, since a slot can be given another tab.
    const bool doubleTap = m_taps.registerTap(AppTabs::branch(tab), AppScope::instance().clock().monotonicMs());
    if (doubleTap && tab == AppTab::discover && !accessibleNavigation) {
        openSearch();
        return;
    }
    select(position, QStringLiteral("tap"));
}

void RootShell::openSearch()
{
    AppRouter &router = AppRouter::instance();
    // Keeps further quick taps from stacking a second search page on the first.
    if (router.path() == QLatin1String("/discover/search"))
        return;
    router.push(QStringLiteral("/discover/search"));
}

void RootShell::changeTab(int position)
{
    if (position == 1 || position == 2)
        emit slotPickerRequested(position);
}

// The position is used as an index without a check, so callers must pass one that lies within the
// tabs. Tapping the tab already in front is neither logged nor answered with a hint, but it still
// reaches the router.
void RootShell::select(int position, const QString &via)
{
    const QList<AppTab> tabs = NavTabsNotifier::instance().state().tabs();
    const AppTab tab = tabs[position];
    // Has to be compared before switchBranch, after which the current branch would be the new one
    // and no selection would be logged.
    if (AppTabs::branch(tab) != currentBranch()) {
        AnalyticsService::instance().logTabSelect(AppTabs::id(tab), position, via);
        // The task is not awaited: the branch switches without waiting for the claim, and the hint
        // may follow later.
        maybeShowHint(tab);
    }
    switchBranch(AppTabs::branch(tab));
}

void RootShell::switchBranch(int branch)
{
    // A book selection belongs to the shelf it was made on; the novel selection stays with the library.
    if (branch != currentBranch())
        LibrarySelections::instance().books()->clear();
    // Comes after the comparison above, which needs the branch being left. Selecting the same
    // branch again keeps the book selection.
    AppRouter::instance().selectBranch(branch);
}

// Offers the tip about customising the bar, and only for a tab that can be changed while the bar
// still has its default tabs. These tests come before the claim, so a visit to the library or a
// bar already customised does not use it up.
QCoro::Task<> RootShell::maybeShowHint(AppTab tab)
{
    if (tab == AppTab::library || tab == AppTab::settings || !NavTabsNotifier::instance().state().isDefault())
        co_return;
    // The shell may be destroyed while the claim is pending. The guard is asked after the wait,
    // before the signal touches the object.
    const OwnerGuard self(this);
    bool claimed = false;
    try {
        auto claim = NavTabsHint::claim();
        claimed = co_await claim;
    } catch (...) {
        co_return; // a failed claim simply shows no hint
    }
    if (self && claimed)
        emit hintRequested();
}

// Returns whether there was a tab to move to. From slot 2 an offset of 1 gives 3 and selects it;
// from slot 3 it gives 4 and returns false, as does an offset of -1 from slot 0. There is no
// wrapping round, and nothing happens while the current branch has no slot.
bool RootShell::swipe(int offset)
{
    const int active = activeSlot();
    if (active < 0 || active + offset < 0 || active + offset > 3)
        return false;
    select(active + offset, QStringLiteral("swipe"));
    return true;
}

void RootShell::selectFromSidebar(int branch, bool keepCategory)
{
    Q_UNUSED(keepCategory); // the library's category selection belongs to the library area
    // Logged with the position -1 because a sidebar entry has no slot in the bar. A branch that
    // belongs to no tab is still switched to, just not logged, and the customising hint is not
    // offered on this way.
    if (branch != currentBranch())
        if (const std::optional<AppTab> tab = AppTabs::byBranch(branch))
            AnalyticsService::instance().logTabSelect(AppTabs::id(*tab), -1, QStringLiteral("sidebar"));
    switchBranch(branch);
}

void RootShell::setCollapsed(bool collapsed)
{
    // Applied here, where the scroll and route updates both pass, so that neither can collapse the
    // classic bar.
    if (classic())
        collapsed = false;
    // No signal is sent from here: the change comes back through UiSwitches, which the constructor
    // connected to collapsedChanged.
    if (UiSwitches::instance().navChromeCollapsed() != collapsed)
        UiSwitches::instance().setNavChromeCollapsed(collapsed);
}

void RootShell::scrolled(double delta, double offset)
{
    // An empty result means that this scroll step gives no reason to change, and the bar stays as
    // it is. Whether the page is a chrome page goes in as well, from the last route update.
    if (const std::optional<bool> next = m_scroll.onScroll(delta, offset, m_chrome))
        setCollapsed(*next);
}

void RootShell::openTabBarSettings()
{
    AppRouter::instance().push(QStringLiteral("/settings/tab-bar"));
}

void RootShell::onTabsChanged()
{
    const NavTabsConfig now = NavTabsNotifier::instance().state();
    const int branch = currentBranch();
    // Read from the old tabs, so it must come before m_lastTabs is overwritten. Only a branch that
    // had a slot and lost it is sent to branch 0; one that was opened without a slot, from the
    // sidebar for example, stays where it is.
    const bool wasInBar = activeSlotFor(m_lastTabs.tabs(), branch) >= 0;
    m_lastTabs = now;
    // Goes straight to the router and past select, because the user did not pick this tab: it is
    // not logged as a tab selection and brings no hint.
    if (wasInBar && activeSlotFor(now.tabs(), branch) < 0)
        AppRouter::instance().selectBranch(0);
    emit barChanged();
}

void RootShell::updateRouteFlags()
{
    AppRouter &router = AppRouter::instance();
    // At the root of a tab the three page flags below are all false, whatever the path says; they
    // describe only pages opened on top of it.
    const bool atRoot = !router.branchCanPop(router.currentBranch());
    const QString path = router.path();
    const bool chrome = !atRoot && isChromePagePath(path);
    const bool immersive = !atRoot && isImmersivePagePath(path);
    const bool floating = !atRoot && isFloatingPagePath(path);
    // All four values are stored before the single signal, so a listener never reads a mix of the
    // old page and the new one.
    if (atRoot != m_atTabRoot || chrome != m_chrome || immersive != m_immersive || floating != m_floating) {
        m_atTabRoot = atRoot;
        m_chrome = chrome;
        m_immersive = immersive;
        m_floating = floating;
        emit routeFlagsChanged();
    }
    // Done on every route update, even when no flag changed. Going from one chrome page to another
    // leaves the flags alike, yet the new page must start with a collapsed bar and without the
    // scroll distance of the last one. Back at a tab's root m_chrome is false, and the bar opens
    // again.
    m_scroll.reset();
    setCollapsed(m_chrome);
}

// Besides registering the screens, this is where the areas are joined: each door, opener or hook
// set below lets one area open something of another without including it. The lambdas handed out
// capture no local state of this function, since they are called long after it has returned.
std::unique_ptr<ScreenRegistry> ScreenRegistry::create(AppScope &)
{
    auto registry = std::unique_ptr<ScreenRegistry>(new ScreenRegistry());
    // The areas' screens, by the names the route table gives them.
    for (const auto screens : featureScreenLists())
        registry->registerScreens(screens());
    // The source picker and the browser read the Discover sources (catalogue, favourites, custom sources).
    installDiscoverSources();
    registry->registerScreen(QStringLiteral("ResetPasswordScreen"),
                             QUrl(QStringLiteral("qrc:/qt/qml/Velmora/Auth/presentation/ResetPasswordScreen.qml")));
    registry->registerScreen(QStringLiteral("NovelDetailScreen"),
                             QUrl(QStringLiteral("qrc:/qt/qml/Velmora/Novel/Page/NovelDetailScreen.qml")));
    // The novel page's "Open source page" goes to the in-app browser, "Categories" to the library's sheet.
    NovelPageDoors::setDoor(QStringLiteral("inAppBrowser"),
                            QUrl(QStringLiteral("qrc:/qt/qml/Velmora/SourceBrowser/InAppBrowserDoor.qml")));
    // Its bookmarks and notebook belong to the marks area, as do a book's bookmarks on the Books tab.
    BooksTabController::bookmarksOpener() = [](const QString &key) { openBookmarksOutsideReader(key); };
    NovelPageDoors::setDoor(QStringLiteral("bookmarks"), QUrl(QStringLiteral("qrc:/qt/qml/Velmora/Marks/BookmarksDoor.qml")));
    NovelPageDoors::setDoor(QStringLiteral("notebook"), QUrl(QStringLiteral("qrc:/qt/qml/Velmora/Marks/NotebookDoor.qml")));
    NovelPageDoors::setDoor(QStringLiteral("category"),
                            QUrl(QStringLiteral("qrc:/qt/qml/Velmora/Library/NovelCategoryDoor.qml")));
    // The shelf's sheets show the sources' own icons from the catalogue.
    const auto fillFavicons = [] {
        // Built anew each time and swapped in whole, so a source that is gone loses its icon too.
        // Sources without an icon are left out, and when two share a host the later one wins.
        QHash<QString, QString> byHost;
        for (const SourceModel &source : DiscoverSources::instance().visibleSources())
            if (source.faviconUrl)
                byHost.insert(source.host, *source.faviconUrl);
        LibrarySourceFavicons::instance().setFavicons(std::move(byHost));
    };
    // The signal covers later changes only, so the map is also filled once directly below.
    QObject::connect(&DiscoverSources::instance(), &DiscoverSources::changed, &LibrarySourceFavicons::instance(), fillFavicons);
    fillFavicons();
    // The add panel's link field is read as shared content: a web-novel page opens the panel's novel door,
    // anything else (a title to search for, a book download, ...) goes where a share of it would.
    LibraryAddPanelDoors::setLinkSubmitter([](const QString &text) -> QVariantMap {
        SharedContent content;
        content.text = text;
        // Classified here only to decide what the panel does next. For a novel page nothing is
        // handed on: the panel gets the address and opens its own door.
        const ShareAction action = classifyShare(content);
        if (const auto *page = std::get_if<ShareNovelPage>(&action))
            return {{QStringLiteral("door"), QStringLiteral("novel")}, {QStringLiteral("url"), page->url}};
        BookIntakeHub::instance().shares().handle(content);
        // An empty door tells the panel that the text was dealt with elsewhere. The panel is asked
        // to close in every case but one: text classified as ShareOwnLink returns close as false.
        return {{QStringLiteral("door"), QString()},
                {QStringLiteral("handled"), true},
                {QStringLiteral("close"), !std::holds_alternative<ShareOwnLink>(action)}};
    });
    // The shelf item menu's "Download all" and "Save as EPUB" open the downloads area's sheets.
    NovelEditDoor::setDownloads(QUrl(QStringLiteral("qrc:/qt/qml/Velmora/Downloads/NovelDownloadsDoor.qml")));
    // What the library's add panel shows behind its two doors: the add-novel flow and the book import.
    LibraryAddPanelDoors::instance().setNovelBody(QUrl(QStringLiteral("qrc:/qt/qml/Velmora/AddNovel/AddNovelPanelDoor.qml")));
    LibraryAddPanelDoors::instance().setBookBody(QUrl(QStringLiteral("qrc:/qt/qml/Velmora/BookIntake/BookImportPanelDoor.qml")));
    // First-time use: the first-novel quest above the shelf, its reward after an add from the sheet, the
    // browser's one-time hints asked of the onboarding row, and the welcome slide's language pill.
    LibraryAddPanelDoors::instance().setShelfBanner(QUrl(QStringLiteral("qrc:/qt/qml/Velmora/Onboarding/FirstNovelQuestBanner.qml")));
    FtueController::instance().openAddNovelSheet = [] { BookIntakeHub::instance().showAddNovelSheet(QString(), true); };
    // The add-novel sheet's "Add to category" opens the same category sheet as the novel page.
    AddNovelSheetHooks::instance().categoryDoor = QUrl(QStringLiteral("qrc:/qt/qml/Velmora/Library/NovelCategoryDoor.qml"));
    AddNovelSheetHooks::instance().afterAdded = [](QString novelKey) {
        return FtueController::instance().maybeAwardFirstNovel(std::move(novelKey));
    };
    // The one-time hints of the source browser and the reader, asked of the onboarding row.
    const auto hintPending = [](const QString &id) { return FtueController::instance().isPending(id); };
    // The caller gets no result to wait for: the marking runs on its own, and the text given with
    // it introduces the log line if it fails.
    const auto markHintShown = [](const QString &id, const QString &screen) {
        OnboardingFlow::startLogged(FtueController::instance().markShown(id, screen), QStringLiteral("hint mark failed: "));
    };
    // The browser and the reader receive the same two functions, so their hints are kept in one
    // record, told apart by id.
    SourceBrowserSeams::instance().hintPending = hintPending;
    SourceBrowserSeams::instance().markHintShown = markHintShown;
    ReaderScreenHooks::instance().hintPending.install(hintPending);
    ReaderScreenHooks::instance().markHintShown.install(markHintShown);
    WelcomeSlideState::languageSheetOpener() = [] { AppLanguage::instance().openSheet(); };
    return registry;
}

ScreenRegistry &ScreenRegistry::instance()
{
    return AppScope::instance().get<ScreenRegistry>();
}

ScreenRegistry *ScreenRegistry::create(QQmlEngine *, QJSEngine *)
{
    return qmlSingleton(instance());
}

namespace {

// The item the keyboard reaches first inside a pane: among the shown, enabled items that take the focus by Tab,
// the one with the smallest top edge, ties to the smallest left edge.
QQuickItem *firstFocusableIn(QQuickItem *pane)
{
    // Stays null when nothing in the pane can take the focus. The pane itself is not a candidate,
    // only what lies inside it.
    QQuickItem *best = nullptr;
    QPointF bestAt;
    // A std::function because the visit calls itself for each level of children, which a plain
    // lambda cannot do by its own name.
    const std::function<void(QQuickItem *)> visit = [&](QQuickItem *item) {
        for (QQuickItem *child : item->childItems()) {
            // Skips the whole subtree, since whatever lies inside a hidden or disabled item cannot
            // be used either.
            if (!child->isVisible() || !child->isEnabled())
                continue;
            if (child->activeFocusOnTab()) {
                // Scene coordinates, because the candidates have different parents and their own x
                // and y could not be compared. Of items at (10, 40), (200, 12) and (80, 12), the
                // last is taken: 12 is the smallest top edge and 80 the smaller left one. At
                // exactly the same point the item found first stays.
                const QPointF at = child->mapToScene(QPointF(0, 0));
                if (!best || at.y() < bestAt.y() || (at.y() == bestAt.y() && at.x() < bestAt.x())) {
                    best = child;
                    bestAt = at;
                }
            }
            visit(child);
        }
    };
    visit(pane);
    return best;
}

} // namespace

// The result says whether the key was the pane shortcut, not whether the focus moved. Once the
// chord matches, the key counts as used even if a pane is missing or hidden, so it does not go on
// to mean something else.
bool RootShell::switchPane(int key, int modifiers, QQuickItem *sidebar, QQuickItem *content)
{
    const std::optional<ShortcutChord> chord = ShortcutChord::fromKey(key, Qt::KeyboardModifiers(modifiers));
    // Asks the current bindings instead of comparing with a fixed key, so a shortcut the user has
    // reassigned works here as well.
    if (!chord || ShortcutBindingsNotifier::instance().bindings().actionFor(*chord) != AppShortcut::switchPane)
        return false;
    if (!sidebar || !content)
        return true;
    QQuickWindow *window = sidebar->window();
    QQuickItem *focused = window ? window->activeFocusItem() : nullptr;
    // The pane is compared separately because an item is not its own ancestor. Focus that is
    // nowhere, or outside both panes, counts as not in the sidebar, and the first press then leads
    // into it.
    const bool inSidebar = focused && (focused == sidebar || sidebar->isAncestorOf(focused));
    QQuickItem *target = inSidebar ? content : sidebar;
    if (!target->isVisible())
        return true;
    // With nothing to focus in the target, the focus stays where it was. The shortcut reason makes
    // Qt Quick controls show their keyboard focus mark, as they do after Tab.
    if (QQuickItem *first = firstFocusableIn(target))
        first->forceActiveFocus(Qt::ShortcutFocusReason);
    return true;
}
