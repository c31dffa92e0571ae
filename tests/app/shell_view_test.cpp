// Renders the shell at 420, 800 and 1400 logical pixels wide in dark and light, and fails on any QML warning.
// The pictures land in $VELMORA_SHELL_DIR (default: shell/ beside the test binary); run under xvfb-run for the
// GPU path (blur, shadows).
#include <QtQuickTest/quicktest.h>
#include "shared/app_info/language_sheet.h"
#include "app/lifecycle_conductor.h"
#include "app/qml_modules.h"
#include "app/root_shell.h"
#include "core/router/nav_prefs.h"
#include "app/tab_cell_access.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include "app/root_view.h"
#include "app/splash_gate.h"
#include "app/startup/app_main.h"
#include "shared/app_info/whats_new.h"
#include "shared/app_info/whats_new_sheet.h"
#include "core/config/preference_store.h"
#include "core/network/dio_client.h"
#include "core/desktop/overlay_popups.h"
#include "core/desktop/sidebar_layout.h"
#include "features/book_intake/presentation/book_intake_hub.h"
#include "features/discover/catalogs/views/audiobook_catalog_views.h"
#include "core/shortcuts/app_shortcuts_host.h"
#include "features/ambience/ui/ambience_service.h"
#include "features/reader/presentation/providers/reader_prefs_notifier.h"
#include "features/downloads/data/client_batch_orchestrator.h"
#include "features/library/data/category_queries.h"
#include "features/library/presentation/providers/shelf_notifiers.h"
#include "features/library/presentation/screens/library_shelf_route.h"
#include "features/onboarding/presentation/ftue_controller.h"
#include "features/onboarding/presentation/onboarding_notifier.h"
#include "features/onboarding/domain/welcome_novel.h"
#include "core/storage/chapter_storage.h"
#include "features/stats/presentation/stats_card_share.h"
#include "features/library/presentation/providers/shelf_notifiers.h"
#include "core/router/app_tab.h"
#include "core/router/route_table.h"
#include "core/database/database_service.h"
#include "core/router/app_router.h"
#include "core/router/branch_sheets.h"
#include "core/router/onboarding_status.h"
#include "core/state/app_scope.h"
#include "core/storage/app_paths.h"
#include "core/logging/log.h"

#include <QEasingCurve>
#include <QQmlContext>
#include <cmath>
#include "core/theme/theme_mode.h"
#include "core/theme/app_theme.h"
#include "l10n/gen/keys/common.h"
#include "l10n/gen/keys/desktop.h"
#include "l10n/gen/keys/settings.h"
#include "l10n/gen/keys/tts.h"
#include "l10n/localizations.h"
#include "shared/components/app_notices.h"
#include "shared/components/cover_zoom.h"
#include "shared/components/now_playing.h"
#include "shared/components/ui_switches.h"
#include "support/find_named.h"
#include "support/database_closer.h"
#include "support/message_collector.h"
#include "support/quick_items.h"
#include "support/shared_client_setup.h"
#include "support/shown_root.h"
#include "support/qml_fixture.h"
#include "support/run_task.h"
#include "support/temp_data_dir.h"
#include "support/shot_directory.h"
#include "support/sheet_sizes.h"
#include "support/wait_until.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>
#include <functional>
#include <memory>
#include <QFontInfo>
#include <gtest/gtest.h>

namespace {

QString shotDirectory()
{
    return shotDirectory("VELMORA_SHELL_DIR", QStringLiteral("shell"));
}

QQuickItem *findByType(QQuickItem *item, const char *typeName)
{
    if (QString::fromLatin1(item->metaObject()->className()).startsWith(QLatin1String(typeName)))
        return item;
    for (QQuickItem *child : item->childItems())
        if (QQuickItem *found = findByType(child, typeName))
            return found;
    return nullptr;
}

// A root view on the library in a narrow window, in a fresh data folder, onboarding done (not shown yet).
struct LibraryRootView {
    TempDataDir dataDir;
    ScopedAppScope scope;
    QQuickWindow window;
    std::unique_ptr<RootView> view;
    LibraryRootView()
    {
        OnboardingStatus::instance().setRow(true);
        AppRouter::instance().go(QStringLiteral("/"));
        window.resize(420, 820);
        view = std::make_unique<RootView>(&window);
    }
};

// A novel read last, the welcome done, the library in front: the shell shows the pill of what was read.
void startAtTheLibraryAfterAReading()
{
    CurrentReadInfo read;
    read.key = QStringLiteral("lantern-keeper");
    read.title = QStringLiteral("The Lantern Keeper");
    read.position = 3;
    read.total = 9;
    NowPlayingHub::instance().setCurrentRead(read);
    OnboardingStatus::instance().setRow(true);
    AppRouter::instance().go(QStringLiteral("/"));
}
} // namespace

// Every screen the route table names opens a QML file that the program carries: a wrong resource path leaves a
// route (the password-reset link's, for one) on an empty window.
TEST(ShellView, EveryRoutedScreenNamesAFileInTheResources)
{
    TempDataDir dataDir;
    ScopedAppScope scope;
    QStringList missing;
    for (const RouteDef &route : RouteTable::routes()) {
        if (route.screen.isEmpty() || !route.redirectTo.isEmpty())
            continue;
        const QUrl url = ScreenRegistry::instance().urlFor(route.screen);
        // Screens that areas register as they start are not known here; the ones named at creation are.
        if (!url.isEmpty() && url.scheme() == QLatin1String("qrc") && !QFile::exists(QLatin1Char(':') + url.path()))
            missing << route.pattern + QStringLiteral(" → ") + url.toString();
    }
    EXPECT_TRUE(missing.isEmpty()) << missing.join('\n').toStdString();
}

TEST(ShellView, RendersEveryLayoutInDarkAndLightWithoutWarnings)
{
    TempDataDir dataDir;
    ScopedAppScope scope;
    const QString outDir = shotDirectory();

    CurrentReadInfo read;
    read.key = QStringLiteral("lantern-keeper");
    read.title = QStringLiteral("The Lantern Keeper");
    read.author = QStringLiteral("Mira Sol");
    read.position = 11;
    read.total = 48;
    read.chapterProgress = 0.62;
    read.overallFraction = 0.24;
    NowPlayingHub::instance().setCurrentRead(read);

    OnboardingStatus::instance().setRow(true);
    AppRouter::instance().go(QStringLiteral("/"));

    MessageCollector collector;
    QQuickWindow window;
    window.resize(420, 820);
    RootView view(&window);
    ASSERT_TRUE(showRootView(window, view, 500));
    EXPECT_TRUE(waitUntil([&] { return !view.splash()->present(); })) << "the splash fades and leaves";

    const struct {
        const char *name;
        AppThemeModeNotifier::Mode mode;
    } themes[] = {{"dark", AppThemeModeNotifier::Dark}, {"light", AppThemeModeNotifier::Light}};
    for (const auto &theme : themes) {
        AppThemeModeNotifier::instance().setMode(theme.mode);
        for (int width : {420, 800, 1400}) {
            window.resize(width, 820);
            QTest::qWait(450);
            QQuickItem *root = view.rootItem();
            QQuickItem *dock = findByType(root, "FloatingDock");
            QQuickItem *sidebar = findByType(root, "DesktopSidebar");
            ASSERT_TRUE(dock && sidebar);
            EXPECT_EQ(shownOnScreen(dock), width < 600) << width;
            EXPECT_EQ(shownOnScreen(sidebar), width >= 600) << width;
            if (width == 800) {
                EXPECT_LT(sidebar->width(), 100) << "collapsed below 960";
            }
            if (width == 1400) {
                EXPECT_GT(sidebar->width(), 200);
            }
            saveShot(window, outDir + QStringLiteral("/shell-%1-%2.png").arg(width).arg(QLatin1String(theme.name)));
        }
    }
    // A page above the shell and a page inside a branch.
    AppRouter::instance().push(QStringLiteral("/settings/reader-prefs"));
    QTest::qWait(450);
    saveShot(window, outDir + QStringLiteral("/shell-1400-light-settings-page.png"));
    window.resize(420, 820);
    AppRouter::instance().push(QStringLiteral("/novel/abc/reader/3?listen=1"));
    QTest::qWait(450);
    saveShot(window, outDir + QStringLiteral("/shell-420-light-reader-placeholder.png"));

    if (QQuickItem *focused = window.activeFocusItem())
        focused->setFocus(false);
    EXPECT_TRUE(collector.messages().isEmpty()) << collector.messages().join('\n').toStdString();
}

// In the docked layout the content keeps free what the audiobook's bar reports through its size probe, and only
// while no sheet is open. The probe reports once per change, never for a layout that kept the size.
TEST(ShellView, TheDockedShellReservesTheReportedMiniPlayerWhileAnAudiobookIsActive)
{
    LibraryRootView root;
    QQuickWindow &window = root.window;
    RootView &view = *root.view;
    ASSERT_TRUE(showRootView(window, view, 500));

    QQmlComponent component(view.engine());
    component.setData("import QtQuick\nimport Velmora.App\nItem {\n"
                      "  property var heights: []\n  property alias inner: inner\n"
                      "  ReportSize { width: 200; onSize: v => heights = heights.concat([v.height])\n"
                      "    Rectangle { id: inner; implicitHeight: 40 } }\n}\n",
                      QUrl(QStringLiteral("qrc:/test/Probe.qml")));
    std::unique_ptr<QObject> probeRoot(component.create());
    ASSERT_TRUE(probeRoot) << component.errorString().toStdString();
    const auto heights = [&] { return probeRoot->property("heights").toList(); };
    settleUntil([&] { return heights().size() == 1; });
    EXPECT_EQ(heights(), (QVariantList{40.0})) << "the first layout reports";
    QObject *inner = probeRoot->property("inner").value<QObject *>();
    inner->setProperty("implicitHeight", 64);
    inner->setProperty("implicitHeight", 72);
    settleUntil([&] { return heights().size() == 2; });
    inner->setProperty("implicitHeight", 72);
    QTest::qWait(50);
    EXPECT_EQ(heights(), (QVariantList{40.0, 72.0})) << "one report for changes in one turn, none without a change";

    QQuickItem *shell = findByType(view.rootItem(), "RootShellView");
    QQuickItem *probe = findItemByName(view.rootItem(), QStringLiteral("dockedMiniPlayer"));
    ASSERT_TRUE(shell && probe);
    const auto inset = [&] { return shell->property("geometry").toMap().value(QStringLiteral("reservedInset")).toDouble(); };
    const double idle = inset();
    // The bar's reported height becomes the shell's own and is reserved above the dock.
    NowPlayingHub::instance().setAudiobook(true, QStringLiteral("b1"));
    probe->setHeight(72);
    settleUntil([&] { return shell->property("miniPlayerHeight").toDouble() == 72; });
    EXPECT_EQ(shell->property("miniPlayerHeight").toDouble(), 72);
    EXPECT_DOUBLE_EQ(inset(), idle + 72);
    // Not while a sheet is open, and not once the audiobook is gone.
    BranchSheetCount::instance().add(1);
    EXPECT_DOUBLE_EQ(inset(), 0) << "a sheet hides the dock, and the bar fades out with it";
    BranchSheetCount::instance().add(-1);
    EXPECT_DOUBLE_EQ(inset(), idle + 72);
    NowPlayingHub::instance().setAudiobook(false, QString());
    EXPECT_DOUBLE_EQ(inset(), idle);
}

// Each layout has its place for the now-playing bar; only the place shown builds one, so a window that stays in
// one layout holds one bar, and a move across the layouts' boundary hands it to the other place.
TEST(ShellView, OnlyTheLayoutShownBuildsTheNowPlayingBar)
{
    TempDataDir dataDir;
    ScopedAppScope scope;
    OnboardingStatus::instance().setRow(true);
    AppRouter::instance().go(QStringLiteral("/"));
    QQuickWindow window;
    window.resize(1400, 820);
    RootView view(&window);
    ASSERT_TRUE(showRootView(window, view, 500));
    NowPlayingHub::instance().setAudiobook(true, QStringLiteral("b1"));
    const auto bars = [&] {
        return view.rootItem()->findChildren<QQuickItem *>(QStringLiteral("audiobookMiniPlayer")).size();
    };
    settleUntil([&] { return bars() > 0; });
    EXPECT_EQ(bars(), 1) << "the desktop layout's bar alone";
    QPointer<QQuickItem> desktopBar = view.rootItem()->findChild<QQuickItem *>(QStringLiteral("audiobookMiniPlayer"));
    window.resize(420, 820);
    settleUntil([&] { return desktopBar.isNull() && bars() == 1; });
    EXPECT_TRUE(desktopBar.isNull()) << "the layout left lets its bar go";
    EXPECT_EQ(bars(), 1) << "the docked layout's bar alone";
    NowPlayingHub::instance().setAudiobook(false, QString());
}

// A narrow window changes between the floating dock and the classic bar the moment the style is chosen, not at
// the next resize.
TEST(ShellView, TheNarrowLayoutFollowsTheChosenStyleAtOnce)
{
    LibraryRootView root;
    ASSERT_TRUE(showRootView(root.window, *root.view, 500));
    QQuickItem *shell = findByType(root.view->rootItem(), "RootShellView");
    ASSERT_TRUE(shell);
    EXPECT_EQ(shell->property("layout").toString(), QStringLiteral("docked"));
    auto classic = NavStyleNotifier::instance().setStyle(NavStyle::classic);
    settleUntil([&] { return shell->property("layout").toString() == QLatin1String("classic"); });
    EXPECT_EQ(shell->property("layout").toString(), QStringLiteral("classic")) << "with no resize";
    auto floating = NavStyleNotifier::instance().setStyle(NavStyle::floating);
    settleUntil([&] { return shell->property("layout").toString() == QLatin1String("docked"); });
    EXPECT_EQ(shell->property("layout").toString(), QStringLiteral("docked"));
}

// Screen readers meet each tab of the dock and of the classic bar as one button with the tab's label: only the
// discover tab offers "Search novels", only the two customisable slots offer "Change this tab", and the library
// and settings tabs offer nothing beyond the press.
TEST(ShellView, TabCellsOfferTheirCustomActionsToScreenReaders)
{
    LibraryRootView root;
    ASSERT_TRUE(showRootView(root.window, *root.view, 500));
    for (NavStyle style : {NavStyle::floating, NavStyle::classic}) {
        SCOPED_TRACE(navStyleId(style).toStdString());
        auto chosen = NavStyleNotifier::instance().setStyle(style);
        const auto cells = [&] {
            QList<TabCellAccess *> shown;
            std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
                if (auto *cell = qobject_cast<TabCellAccess *>(item); cell && cell->isVisible())
                    shown << cell;
                for (QQuickItem *child : item->childItems())
                    walk(child);
            };
            walk(root.view->rootItem());
            return shown;
        };
        settleUntil([&] { return cells().size() == 4; });
        ASSERT_EQ(cells().size(), 4);
        QHash<QString, QStringList> offered;
        for (TabCellAccess *cell : cells()) {
            QAccessibleInterface *access = QAccessible::queryAccessibleInterface(cell);
            ASSERT_TRUE(access);
            EXPECT_EQ(access->role(), QAccessible::Button);
            ASSERT_TRUE(access->actionInterface());
            QStringList names;
            for (const QString &action : access->actionInterface()->actionNames())
                if (action != QAccessibleActionInterface::pressAction())
                    names << access->actionInterface()->localizedActionName(action);
            offered.insert(access->text(QAccessible::Name), names);
        }
        EXPECT_EQ(offered.value(QStringLiteral("Library")), QStringList());
        EXPECT_EQ(offered.value(QStringLiteral("Settings")), QStringList());
        EXPECT_EQ(offered.value(QStringLiteral("Discover")),
                  (QStringList{QStringLiteral("Search novels"), QStringLiteral("Change this tab")}));
        EXPECT_EQ(offered.value(QStringLiteral("Stats")), QStringList{QStringLiteral("Change this tab")});

        for (TabCellAccess *cell : cells()) {
            QAccessibleInterface *access = QAccessible::queryAccessibleInterface(cell);
            if (access->text(QAccessible::Name) == QLatin1String("Discover"))
                access->actionInterface()->doAction(TabCellAccess::searchAction());
        }
        settleUntil([&] { return AppRouter::instance().location() == QLatin1String("/discover/search"); });
        EXPECT_EQ(AppRouter::instance().location(), QStringLiteral("/discover/search")) << "the search action opens it";
        AppRouter::instance().go(QStringLiteral("/"));
        settleUntil([&] { return AppRouter::instance().location() == QLatin1String("/"); });
    }
    auto floating = NavStyleNotifier::instance().setStyle(NavStyle::floating);
}

// Beside the sidebar the pill of what was read last stands centred at the foot of the content pane, at a tab root
// only, and the pane's content keeps its height free; it hides over a pushed page and while a sheet is open.
// A dock cell's highlight comes and goes with the same ease-in-out as its change of width.
TEST(ShellView, TheDockCellsHighlightEasesInAndOut)
{
    LibraryRootView root;
    ASSERT_TRUE(showRootView(root.window, *root.view, 500));
    auto chosen = NavStyleNotifier::instance().setStyle(NavStyle::floating);
    settleUntil([&] { return findItemByName(root.view->rootItem(), QStringLiteral("dockCellBackground")) != nullptr; });
    QQuickItem *background = findItemByName(root.view->rootItem(), QStringLiteral("dockCellBackground"));
    ASSERT_TRUE(background);
    QQmlContext *context = qmlContext(background);
    ASSERT_TRUE(context);
    QObject *animation = context->objectForName(QStringLiteral("highlightFade"));
    ASSERT_TRUE(animation);
    EXPECT_EQ(animation->property("duration").toInt(), 260);
    EXPECT_EQ(animation->property("easing").value<QEasingCurve>().type(), QEasingCurve::InOutCubic);
}

TEST(ShellView, TheDesktopLayoutShowsTheReadingPillAtATabRoot)
{
    TempDataDir dataDir;
    ScopedAppScope scope;
    startAtTheLibraryAfterAReading();
    QQuickWindow window;
    window.resize(1200, 820);
    RootView view(&window);
    ASSERT_TRUE(showRootView(window, view, 500));
    QQuickItem *shell = findByType(view.rootItem(), "RootShellView");
    ASSERT_TRUE(shell);
    settleUntil([&] { return findItemByName(view.rootItem(), QStringLiteral("desktopPill")) != nullptr; });
    QQuickItem *pill = findItemByName(view.rootItem(), QStringLiteral("desktopPill"));
    ASSERT_TRUE(pill) << "the desktop layout has a pill";
    const auto shown = [&] { return pill->isVisible() && pill->isEnabled(); };
    settleUntil(shown);
    EXPECT_TRUE(shown()) << "at the library's first page";
    QQuickItem *sidebar = findItemByName(view.rootItem(), QStringLiteral("desktop-sidebar"));
    ASSERT_TRUE(sidebar);
    const double pane = shell->width() - sidebar->width();
    EXPECT_DOUBLE_EQ(pill->width(), std::min(pane - 32, 480.0));
    EXPECT_DOUBLE_EQ(pill->height(), 56);
    EXPECT_DOUBLE_EQ(pill->x() + pill->width() / 2, sidebar->width() + pane / 2) << "centred in the pane";
    // Its glass frosts the pages it floats over: the content pane, which does not hold the pill.
    auto *backdrop = pill->property("backdrop").value<QQuickItem *>();
    ASSERT_TRUE(backdrop) << "the pill's glass is given what lies under it";
    EXPECT_EQ(backdrop, findItemByName(view.rootItem(), QStringLiteral("desktop-content")));
    EXPECT_FALSE(backdrop->isAncestorOf(pill));
    EXPECT_DOUBLE_EQ(shell->property("desktopReserved").toDouble(), 56 + 12 + 4 + 12);

    BranchSheetCount::instance().add(1);
    EXPECT_FALSE(pill->isEnabled()) << "a sheet hides it";
    BranchSheetCount::instance().add(-1);
    EXPECT_TRUE(pill->isEnabled());

    AppRouter::instance().push(QStringLiteral("/settings/backup"));
    settleUntil([&] { return !pill->isEnabled(); });
    EXPECT_FALSE(pill->isEnabled()) << "not over a pushed page";
    NowPlayingHub::instance().setCurrentRead(std::nullopt);
}

// Under the floating dock the pill hides as the mini player does: it fades and slides down by 40 % of its height.
TEST(ShellView, TheDockedPillSlidesDownAsItHides)
{
    TempDataDir dataDir;
    ScopedAppScope scope;
    startAtTheLibraryAfterAReading();
    QQuickWindow window;
    window.resize(420, 820);
    RootView view(&window);
    ASSERT_TRUE(showRootView(window, view, 500));
    settleUntil([&] { return findItemByName(view.rootItem(), QStringLiteral("dockedPill")) != nullptr; });
    QQuickItem *pill = findItemByName(view.rootItem(), QStringLiteral("dockedPill"));
    ASSERT_TRUE(pill);
    settleUntil([&] { return pill->isVisible() && pill->isEnabled(); });
    QQuickItem *shell = findByType(view.rootItem(), "RootShellView");
    ASSERT_TRUE(shell);
    // Where the pill stands over the stack's base (the dock goes with the sheet, so the base moves too).
    const auto restingY = [&] {
        const double base = shell->property("geometry").toMap().value(QStringLiteral("stackBase")).toDouble();
        return pill->parentItem()->height() - base - pill->height();
    };
    QTest::qWait(400);
    EXPECT_NEAR(pill->y(), restingY(), 0.5);
    BranchSheetCount::instance().add(1);
    QTest::qWait(400);
    EXPECT_FALSE(pill->isEnabled());
    EXPECT_NEAR(pill->y(), restingY() + pill->height() * 0.4, 0.5) << "hidden, it sits 40 % of its height lower";
    BranchSheetCount::instance().add(-1);
    QTest::qWait(400);
    EXPECT_NEAR(pill->y(), restingY(), 0.5);
    NowPlayingHub::instance().setCurrentRead(std::nullopt);
}

namespace {

// A popup on the window's overlay is outside the root item: it gets the root's control theme through the
// window, also after a switch between light and dark.
TEST(ShellView, PopupsOnTheOverlayTakeTheRootsControlTheme)
{
    LibraryRootView root;
    QQuickWindow &window = root.window;
    RootView &view = *root.view;
    ASSERT_TRUE(showRootView(window, view, 500));

    QQmlComponent component(view.engine());
    component.setData("import QtQuick\nimport QtQuick.Controls\nimport QtQuick.Controls.Material\n"
                      "Popup { parent: Overlay.overlay; property alias button: button\n"
                      "  property int buttonTheme: button.Material.theme\n"
                      "  Button { id: button; text: \"Go\" } }",
                      QUrl(QStringLiteral("qrc:/test/OverlayPopup.qml")));
    // Declared in a screen's item, like the application's popups.
    std::unique_ptr<QObject> popup(component.beginCreate(view.engine()->rootContext()));
    ASSERT_TRUE(popup) << component.errorString().toStdString();
    popup->setParent(view.rootItem());
    component.completeCreate();
    QMetaObject::invokeMethod(popup.get(), "open");
    const int dark = 1; // Material.Dark
    for (const auto mode : {AppThemeModeNotifier::Dark, AppThemeModeNotifier::Light, AppThemeModeNotifier::Dark}) {
        AppThemeModeNotifier::instance().setMode(mode);
        QCoreApplication::processEvents();
        EXPECT_EQ(popup->property("buttonTheme").toInt() == dark, mode == AppThemeModeNotifier::Dark);
    }
}

namespace {
// An object made from `qml` in the root view's engine and laid under `under`; null (with the errors printed)
// when it does not build.
std::unique_ptr<QObject> madeInView(RootView &view, const QByteArray &qml, const char *file, QQuickItem *under)
{
    QQmlComponent component(view.engine());
    component.setData(qml, QUrl(QStringLiteral("qrc:/test/") + QLatin1String(file)));
    std::unique_ptr<QObject> object(component.create(view.engine()->rootContext()));
    if (!object) {
        ADD_FAILURE() << component.errorString().toStdString();
        return nullptr;
    }
    qobject_cast<QQuickItem *>(object.get())->setParentItem(under);
    return object;
}
} // namespace

// A press, a key or the wheel puts every tooltip away (a press on its own button too, so a button that opens a
// sheet leaves no tooltip over it); the collapsed sidebar's tooltips stand beside their row, clear of the page.
TEST(ShellView, TooltipsGoOnAPressOrAKeyAndTheSidebarsStandBesideTheirRow)
{
    TempDataDir dataDir;
    ScopedAppScope scope;
    OnboardingStatus::instance().setRow(true);
    AppRouter::instance().go(QStringLiteral("/"));
    QQuickWindow window;
    window.resize(800, 820);
    RootView view(&window);
    ASSERT_TRUE(showRootView(window, view, 500));

    std::unique_ptr<QObject> object = madeInView(view,
        "import QtQuick\nimport QtQuick.Controls\nimport Velmora.App\n"
        "Item { x: 10; y: 300; width: 48; height: 40; property bool shown: false\n"
        "  ToolTip.visible: shown; ToolTip.delay: 0; ToolTip.text: \"Open the sheet\"\n"
        "  property alias side: side\n"
        "  SidebarToolTip { id: side; shown: parent.shown; delay: 0; text: \"Books\" } }",
        "TipButton.qml", window.contentItem());
    ASSERT_TRUE(object);
    auto *button = qobject_cast<QQuickItem *>(object.get());
    QObject *side = object->property("side").value<QObject *>();
    ASSERT_TRUE(side);
    object->setProperty("shown", true); // the pointer arrives
    const auto shared = [&] { return view.engine()->property("_q_QQuickToolTip").value<QObject *>(); };
    const auto shownTip = [&] { return shared() && shared()->property("visible").toBool(); };
    ASSERT_TRUE(waitUntil(shownTip));
    ASSERT_TRUE(waitUntil([&] { return side->property("visible").toBool(); }));
    EXPECT_EQ(side->property("x").toDouble(), button->width() + 6) << "beside the row, not over the page";
    EXPECT_NEAR(side->property("y").toDouble() + side->property("height").toDouble() / 2, button->height() / 2, 1)
        << "at the row's height, below the page's header band";

    // A press on the button itself (which opens a sheet): the tooltip goes, and stays gone while the pointer
    // stays, also when the hover comes back to the button as the sheet closes.
    QTest::mouseMove(&window, QPoint(30, 320));
    QTest::mousePress(&window, Qt::LeftButton, {}, QPoint(30, 320));
    QTest::mouseRelease(&window, Qt::LeftButton, {}, QPoint(30, 320));
    EXPECT_TRUE(waitUntil([&] { return !shownTip(); }));
    object->setProperty("shown", false);
    object->setProperty("shown", true);
    QTest::qWait(150);
    EXPECT_FALSE(shownTip()) << "the sheet closed, the pointer never left the button";
    // Shown again once the pointer has left and come back; a key puts it away too.
    QTest::mouseMove(&window, QPoint(400, 600));
    object->setProperty("shown", false);
    QTest::mouseMove(&window, QPoint(30, 320));
    object->setProperty("shown", true);
    ASSERT_TRUE(waitUntil(shownTip));
    QTest::keyClick(&window, Qt::Key_Shift);
    EXPECT_TRUE(waitUntil([&] { return !shownTip(); }));

    // The sidebar's own: gone while its row is pressed, back once the pointer has left and returned.
    side->setProperty("pressed", true);
    side->setProperty("pressed", false);
    EXPECT_TRUE(waitUntil([&] { return !side->property("visible").toBool(); }));
    QTest::qWait(50);
    EXPECT_FALSE(side->property("visible").toBool()) << "stays away while the pointer stays";
    side->setProperty("shown", false);
    side->setProperty("shown", true);
    EXPECT_TRUE(waitUntil([&] { return side->property("visible").toBool(); }));

    // A row level with the page's header (the search row at the sidebar's top): its tooltip is just under the
    // header band, off the page title.
    side->setProperty("shown", false);
    EXPECT_TRUE(waitUntil([&] { return !side->property("visible").toBool(); }));
    button->setY(8);
    side->setProperty("shown", true);
    ASSERT_TRUE(waitUntil([&] { return side->property("visible").toBool(); }));
    EXPECT_GE(button->y() + side->property("y").toDouble(), side->property("headerBand").toDouble());
}

// What a screen left behind goes once the moves settle: an object only the script engine held (a grab, a
// model) is freed then, not whenever the engine's own heap next fills.
// A move to another screen closes the popovers and menus open over the one left (a press beside them would
// have closed them too); a sheet and a notice that closes only by its own hand stay.
TEST(ShellView, PopoversAndMenusCloseWhenTheScreenUnderThemChanges)
{
    TempDataDir dataDir;
    ScopedAppScope scope;
    OnboardingStatus::instance().setRow(true);
    AppRouter::instance().go(QStringLiteral("/"));
    QQuickWindow window;
    window.resize(800, 820);
    RootView view(&window);
    ASSERT_TRUE(showRootView(window, view, 500));

    std::unique_ptr<QObject> object = madeInView(view,
        "import QtQuick\nimport QtQuick.Controls\n"
        "Item { width: 200; height: 200\n"
        "  property alias popover: popover; property alias menu: menu\n"
        "  property alias sheet: sheet; property alias notice: notice; property alias inner: inner\n"
        "  Popup { id: popover; width: 80; height: 40\n"
        "    contentItem: Item { Menu { id: inner; MenuItem { text: \"Inner\" } } } }\n"
        "  Menu { id: menu; MenuItem { text: \"Rename\" } }\n"
        "  Popup { id: sheet; modal: true; width: 80; height: 40 }\n"
        "  Popup { id: notice; closePolicy: Popup.NoAutoClose; width: 80; height: 40 } }",
        "PopoverHost.qml", view.rootItem());
    ASSERT_TRUE(object);
    struct Case { const char *name; bool closes; };
    const Case cases[] = {{"popover", true}, {"menu", true}, {"inner", true}, {"sheet", false}, {"notice", false}};
    const auto popup = [&](const char *name) { return object->property(name).value<QObject *>(); };
    const auto shown = [&](const char *name) { return popup(name)->property("opened").toBool(); };
    // The notice and the sheet first: a modal popup opened later would close the others below it.
    for (const char *name : {"notice", "popover", "inner", "menu", "sheet"})
        QMetaObject::invokeMethod(popup(name), "open");
    for (const Case &c : cases)
        ASSERT_TRUE(waitUntil([&] { return shown(c.name); })) << c.name;

    AppRouter::instance().push(QStringLiteral("/settings"));
    for (const Case &c : cases) {
        if (c.closes)
            EXPECT_TRUE(waitUntil([&] { return !popup(c.name)->property("visible").toBool(); })) << c.name;
    }
    for (const Case &c : cases) {
        if (!c.closes)
            EXPECT_TRUE(shown(c.name)) << c.name << " stays over the new screen";
    }
}

TEST(ShellView, ScriptObjectsAScreenLeftGoOnceTheMovesSettle)
{
    LibraryRootView root;
    QQuickWindow &window = root.window;
    RootView &view = *root.view;
    ASSERT_TRUE(showRootView(window, view, 500));

    QPointer<QObject> left;
    {
        QJSValue held = view.engine()->newQObject(new QObject);
        left = held.toQObject();
    }
    ASSERT_TRUE(left);
    AppRouter::instance().go(QStringLiteral("/settings"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return left.isNull(); }, RootView::kScreensLeftSettle + 2000));
}

// The window's drawing state of screens left goes at the same settle: once after the last move of a burst,
// not once per move (each release makes the screen in front build its pipelines again on its next frame).
TEST(ShellView, TheWindowsDrawingStateIsReleasedOnceABurstOfMovesSettles)
{
    LibraryRootView root;
    QQuickWindow &window = root.window;
    RootView &view = *root.view;
    ASSERT_TRUE(showRootView(window, view, RootView::kScreensLeftSettle + 500));

    LogCapture log;
    const auto releases = [&] { return log.lines().filter(QStringLiteral("released the window's drawing state")).size(); };
    // Times are taken where they happen, not assumed from the waits: on a loaded machine a move's own build
    // can take most of the settle, and a release after a gap that long is right.
    QElapsedTimer clock;
    clock.start();
    qint64 lastMoveAt = 0;
    int sinceLastMove = 0;
    int seen = 0;
    // A coarse timer may fire up to a twentieth early.
    const qint64 settleAtLeast = RootView::kScreensLeftSettle * 95 / 100;
    const auto account = [&] {
        const int now = releases();
        if (now == seen)
            return;
        EXPECT_GE(clock.elapsed() - lastMoveAt, settleAtLeast) << "released before the moves settled";
        sinceLastMove += now - seen;
        seen = now;
    };
    QObject::connect(&AppRouter::instance(), &AppRouter::locationChanged, &window, [&] {
        account();
        lastMoveAt = clock.elapsed();
        sinceLastMove = 0;
    });
    const auto watch = [&](int forMs) {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < forMs) {
            QTest::qWait(10);
            account();
        }
    };
    for (const char *location : {"/settings", "/tab/books", "/settings"}) {
        AppRouter::instance().go(QString::fromLatin1(location));
        watch(RootView::kScreensLeftSettle / 3);
    }
    watch(2 * RootView::kScreensLeftSettle + 500);
    EXPECT_EQ(sinceLastMove, 1) << "one release once the last move settled";
}

// A sheet closed is a screen left too: with no move at all, its going from the window's overlay brings the
// same release once it has settled.
TEST(ShellView, TheWindowsDrawingStateIsReleasedOnceAClosedSheetSettles)
{
    LibraryRootView root;
    QQuickWindow &window = root.window;
    RootView &view = *root.view;
    ASSERT_TRUE(showRootView(window, view, RootView::kScreensLeftSettle + 500));

    QQmlComponent component(view.engine());
    component.setData("import QtQuick\nimport QtQuick.Controls\nPopup { width: 200; height: 200 }", QUrl());
    QObject *sheet = component.createWithInitialProperties({{QStringLiteral("parent"),
                                                             QVariant::fromValue<QObject *>(window.contentItem())}});
    ASSERT_TRUE(sheet) << qPrintable(component.errorString());
    QMetaObject::invokeMethod(sheet, "open");
    ASSERT_TRUE(waitUntil([&] { return sheet->property("opened").toBool(); }));
    // Whatever the root's build left to release has gone before the sheet closes.
    QTest::qWait(RootView::kScreensLeftSettle + 500);

    LogCapture log;
    const auto releases = [&] { return log.lines().filter(QStringLiteral("released the window's drawing state")).size(); };
    delete sheet;
    EXPECT_TRUE(QTest::qWaitFor([&] { return releases() == 1; }, RootView::kScreensLeftSettle + 2000));
}

// A cold start draws the launch screen alone first and builds the root under it after that frame; the splash
// waits for that build.
TEST(ShellView, AColdStartShowsTheLaunchScreenFirstAndBuildsTheRootUnderIt)
{
    TempDataDir dataDir;
    ScopedAppScope scope;
    AppPaths::resetForTests();
    runTask(DatabaseService::instance().init());
    OnboardingStatus::instance().setRow(true);
    AppRouter::instance().go(QStringLiteral("/"));
    QQuickWindow window;
    window.resize(800, 600);
    RootView view(&window);
    int built = 0;
    view.loadUnderSplash([&] { ++built; });
    EXPECT_EQ(view.rootItem(), nullptr) << "nothing of the root is made before the first frame";
    EXPECT_TRUE(view.splash()->contentHeld());
    bool rootInFirstFrame = true;
    QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&] { rootInFirstFrame = view.rootItem() != nullptr; },
                     Qt::ConnectionType(Qt::SingleShotConnection | Qt::QueuedConnection));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, kPatienceMs));
    view.splash()->animationComplete();
    ASSERT_TRUE(waitUntil([&] { return built == 1; }));
    EXPECT_FALSE(rootInFirstFrame);
    ASSERT_NE(view.rootItem(), nullptr);
    EXPECT_TRUE(findByType(view.rootItem(), "RootNavigator"));
    QQuickItem *layer = nullptr;
    for (QQuickItem *child : window.contentItem()->childItems())
        if (child != view.rootItem() && findByType(child, "SplashLayer"))
            layer = child;
    ASSERT_NE(layer, nullptr);
    // The brand letter is set in its own bundled face, semibold italic.
    if (QQuickItem *letter = findItemByName(layer, QStringLiteral("launchMarkLetter"))) {
        const QFontInfo face(letter->property("font").value<QFont>());
        EXPECT_EQ(face.family(), QStringLiteral("Playfair Display"));
        EXPECT_TRUE(face.italic());
        EXPECT_EQ(face.weight(), QFont::DemiBold);
    } else {
        ADD_FAILURE() << "no launch mark letter";
    }
    EXPECT_GT(layer->z(), view.rootItem()->z()) << "the launch screen lies over the root";
    EXPECT_EQ(layer->size(), window.contentItem()->size());
    const QPointer<QQuickItem> shown = layer;
    LogCapture log;
    EXPECT_TRUE(waitUntil([&] { return !view.splash()->present(); })) << "released once built, the splash goes";
    EXPECT_TRUE(waitUntil([&] { return shown.isNull(); })) << "its items go with it, not only hidden";
    // With no move at all, what the start made is released once the launch screen's going has settled.
    EXPECT_TRUE(QTest::qWaitFor([&] { return log.lines().filter(QStringLiteral("released the window's drawing state")).size() == 1; },
                                RootView::kScreensLeftSettle + 2000));
}

void clickItem(QQuickWindow &window, QQuickItem *item)
{
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(&window, Qt::LeftButton, {}, centre.toPoint());
}

// Parameters, not lambda captures: the coroutine outlives the expression that starts it.
QCoro::Task<> showAndFlag(QList<WhatsNewRelease> releases, QList<WhatsNewRelease> all, bool *done)
{
    auto sheet = WhatsNewSheet::instance().show(std::move(releases), std::move(all));
    co_await sheet;
    *done = true;
}

} // namespace

// The release notes over the shell, in dark and light; "See earlier versions" appends, "Got it" closes and
// completes the show.
TEST(ShellView, WhatsNewSheetRendersExpandsAndCloses)
{
    TempDataDir dataDir;
    ScopedAppScope scope;
    const QString outDir = shotDirectory();
    OnboardingStatus::instance().setRow(true);
    AppRouter::instance().go(QStringLiteral("/"));

    MessageCollector collector;
    QQuickWindow window;
    window.resize(800, 820);
    RootView view(&window);
    ASSERT_TRUE(showRootView(window, view, 400));
    ASSERT_TRUE(WhatsNewSheet::instance().presenterReady());

    const QList<WhatsNewRelease> all = whatsNewReleasesFor(whatsNewAllReleases(), QStringLiteral("windows"));
    for (const char *theme : {"dark", "light"}) {
        AppThemeModeNotifier::instance().setMode(QLatin1String(theme) == QLatin1String("dark")
                                                     ? AppThemeModeNotifier::Dark
                                                     : AppThemeModeNotifier::Light);
        bool done = false;
        auto showing = showAndFlag({all[0]}, all, &done);
        QTest::qWait(400);
        settleUntil([&] { return WhatsNewSheet::instance().isOpen(); });
        ASSERT_TRUE(WhatsNewSheet::instance().isOpen());
        saveShot(window, outDir + QStringLiteral("/whats-new-800-%1.png").arg(QLatin1String(theme)));

        QQuickItem *overlay = window.contentItem();
        QQuickItem *earlier = findItemByName(overlay, QStringLiteral("whatsNewSeeEarlier"));
        QQuickItem *gotIt = findItemByName(overlay, QStringLiteral("whatsNewGotIt"));
        ASSERT_TRUE(earlier && gotIt);
        EXPECT_EQ(findItemByName(overlay, QStringLiteral("whatsNewReleaseLabel"))->isVisible(), false);
        clickItem(window, earlier);
        QTest::qWait(200);
        settleUntil([&] { return WhatsNewSheet::instance().expanded(); });
        EXPECT_TRUE(WhatsNewSheet::instance().expanded());
        EXPECT_FALSE(earlier->isVisible());
        saveShot(window, outDir + QStringLiteral("/whats-new-800-%1-expanded.png").arg(QLatin1String(theme)));
        // The expanded list is long: only the releases scroll, between a header and a "Got it" that stay on
        // screen however far the list is scrolled.
        QQuickItem *title = findItemByName(overlay, QStringLiteral("whatsNewTitle"));
        QQuickItem *list = findItemByName(overlay, QStringLiteral("whatsNewList"));
        ASSERT_TRUE(title && list);
        const auto onScreen = [&](QQuickItem *item) {
            const QRectF r = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
            return r.top() >= 0 && r.bottom() <= window.height();
        };
        EXPECT_TRUE(onScreen(gotIt)) << "Got it is reachable without scrolling";
        EXPECT_GT(list->property("contentHeight").toReal(), list->height());
        const QPointF titleAt = title->mapToScene(QPointF(0, 0));
        list->setProperty("contentY", list->property("contentHeight").toReal() - list->height());
        QTest::qWait(100);
        EXPECT_EQ(title->mapToScene(QPointF(0, 0)), titleAt) << "the header does not scroll with the notes";
        EXPECT_TRUE(onScreen(gotIt));
        saveShot(window, outDir + QStringLiteral("/whats-new-800-%1-end.png").arg(QLatin1String(theme)));
        clickItem(window, gotIt);
        QTest::qWait(400);
        settleUntil([&] { return done; });
        EXPECT_TRUE(done) << "closing the sheet completes the show";
        EXPECT_FALSE(WhatsNewSheet::instance().isOpen());
        runTask(showing);
    }
    EXPECT_TRUE(collector.messages().isEmpty()) << collector.messages().join('\n').toStdString();
}

// QML must reach the very objects C++ drives: a type QML could build on its own would give the view a
// second, silent copy.
class ShellSingletons : public QmlFixture
{
protected:
    void registerModules() override { registerQmlModules(); }
};

TEST_F(ShellSingletons, QmlSeesTheScopesInstances)
{
    QObject *probe = loadObject(R"(
        import QtQml
        import Velmora.App
        import Velmora.AppInfo
        QtObject {
            property var shell: RootShell
            property var screens: ScreenRegistry
            property var conductor: LifecycleConductor
            property var language: AppLanguage
            property var whatsNew: WhatsNewSheet
        }
    )");
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe->property("shell").value<QObject *>(), &RootShell::instance());
    EXPECT_EQ(probe->property("screens").value<QObject *>(), &ScreenRegistry::instance());
    EXPECT_EQ(probe->property("conductor").value<QObject *>(), &LifecycleConductor::instance());
    EXPECT_EQ(probe->property("language").value<QObject *>(), &AppLanguage::instance());
    EXPECT_EQ(probe->property("whatsNew").value<QObject *>(), &WhatsNewSheet::instance());
}

// The launch screen starts after its first frame. With animations disabled it then shows its final picture at
// once: the curve under the mark drawn to its end at (132, 148), and completion reported once, with no error on
// the way or on the screen's removal.
TEST_F(ShellSingletons, TheLaunchScreensFinalPictureDrawsTheWholeCurve)
{
    UiSwitches::instance().setAnimationsDisabled(true);
    QQuickWindow window;
    window.resize(400, 400);
    QObject *object = loadObject("import QtQuick\nimport Velmora.App\nLaunchScreen { width: 400; height: 400 }\n");
    auto *screen = qobject_cast<QQuickItem *>(object);
    ASSERT_TRUE(screen);
    QSignalSpy completed(screen, SIGNAL(completed()));
    screen->setParentItem(window.contentItem());
    // Nothing moves and nothing is reported before the screen's first frame has been drawn.
    QTest::qWait(300);
    EXPECT_EQ(completed.size(), 0) << "reported before any frame";
    EXPECT_EQ(screen->property("progress").toDouble(), 0.0);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, kPatienceMs));
    ASSERT_TRUE(waitUntil([&] { return completed.size() >= 1; }));
    EXPECT_EQ(screen->property("progress").toDouble(), 1.0);
    QTest::qWait(100);
    EXPECT_EQ(completed.size(), 1);
    QObject *segment = screen->findChild<QObject *>(QStringLiteral("launchCurveSegment"));
    ASSERT_TRUE(segment);
    EXPECT_DOUBLE_EQ(segment->property("x").toDouble(), 132.0);
    EXPECT_DOUBLE_EQ(segment->property("y").toDouble(), 148.0);
    EXPECT_DOUBLE_EQ(segment->property("controlX").toDouble(), 90.0);
    EXPECT_DOUBLE_EQ(segment->property("controlY").toDouble(), 160.0);
    UiSwitches::instance().setAnimationsDisabled(false);
}

// The areas' services that QML reaches through create(): a type C++ can also build without arguments would be
// built by the engine itself instead, whatever its create() answers, and the screens would watch a copy.
TEST_F(ShellSingletons, QmlSeesTheAreasServicesNotCopies)
{
    const struct {
        const char *module;
        const char *type;
        std::function<QObject *()> instance;
    } cases[] = {
        {"Velmora.Onboarding", "OnboardingNotifier", [] { return &OnboardingNotifier::instance(); }},
        {"Velmora.Onboarding", "FtueController", [] { return &FtueController::instance(); }},
        {"Velmora.Stats", "StatsCardShareService", [] { return &StatsCardShareService::instance(); }},
        {"Velmora.Catalogs", "AudiobookCatalogHub", [] { return &AudiobookCatalogHub::instance(); }},
    };
    // As at start-up: the database opens before the engine loads anything.
    AppPaths::resetForTests();
    runTask(DatabaseService::instance().init());
    DatabaseCloser closer;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type);
        QObject *probe = loadObject(QStringLiteral("import QtQml\nimport %1\nQtObject { property var seen: %2 }\n")
                                        .arg(QLatin1String(c.module), QLatin1String(c.type))
                                        .toUtf8());
        ASSERT_TRUE(probe);
        EXPECT_EQ(probe->property("seen").value<QObject *>(), c.instance());
    }
}

namespace {

QCoro::Task<> showLanguageAndFlag(bool *done)
{
    auto sheet = AppLanguage::instance().showSheet();
    co_await sheet;
    *done = true;
}

} // namespace

// The language sheet in dark and light; choosing a language switches the interface at once, stores the
// choice and closes the sheet.
TEST(ShellView, LanguageSheetRendersAndSwitchesTheInterfaceLive)
{
    TempDataDir dataDir;
    ScopedAppScope scope;
    const QString outDir = shotDirectory();
    OnboardingStatus::instance().setRow(true);
    AppRouter::instance().go(QStringLiteral("/"));
    CurrentLocalizations::instance().setChosenLanguage(QString());
    CurrentLocalizations::instance().setSystemLocale(L10nLocale{QStringLiteral("en"), {}, {}});

    MessageCollector collector;
    QQuickWindow window;
    window.resize(800, 820);
    RootView view(&window);
    ASSERT_TRUE(showRootView(window, view, 400));

    for (const char *theme : {"dark", "light"}) {
        AppThemeModeNotifier::instance().setMode(QLatin1String(theme) == QLatin1String("dark")
                                                     ? AppThemeModeNotifier::Dark
                                                     : AppThemeModeNotifier::Light);
        bool done = false;
        auto showing = showLanguageAndFlag(&done);
        QTest::qWait(400);
        settleUntil([&] { return AppLanguage::instance().sheetOpen(); });
        ASSERT_TRUE(AppLanguage::instance().sheetOpen());
        saveShot(window, outDir + QStringLiteral("/language-800-%1.png").arg(QLatin1String(theme)));
        QQuickItem *title = findItemByName(window.contentItem(), QStringLiteral("languageSheetTitle"));
        ASSERT_TRUE(title);
        EXPECT_EQ(title->property("text").toString(), QStringLiteral("Language"));
        QQuickItem *system = findItemByName(window.contentItem(), QStringLiteral("languageRow-system"));
        ASSERT_TRUE(system);
        EXPECT_TRUE(system->property("selected").toBool());
        if (QLatin1String(theme) == QLatin1String("light")) {
            QQuickItem *german = findItemByName(window.contentItem(), QStringLiteral("languageRow-de"));
            ASSERT_TRUE(german);
            clickItem(window, german);
        } else {
            QTest::keyClick(&window, Qt::Key_Escape);
        }
        QTest::qWait(400);
        settleUntil([&] { return done; });
        EXPECT_TRUE(done) << theme << ": closing the sheet completes the show";
        runTask(showing);
    }
    // The interface follows at once; the choice is stored.
    EXPECT_EQ(AppLocalizations::of().localeName(), QStringLiteral("de"));
    EXPECT_EQ(AppScope::instance().prefs().getString(QStringLiteral("app_locale")), QStringLiteral("de"));
    EXPECT_EQ(AppLanguage::instance().title(), QStringLiteral("Sprache"));
    bool reopenedDone = false;
    auto reopened = showLanguageAndFlag(&reopenedDone);
    QTest::qWait(400);
    settleUntil([&] { return findItemByName(window.contentItem(), QStringLiteral("languageSheetTitle"))->property("text").toString() == QStringLiteral("Sprache"); });
    EXPECT_EQ(findItemByName(window.contentItem(), QStringLiteral("languageSheetTitle"))->property("text").toString(),
              QStringLiteral("Sprache"));
    EXPECT_TRUE(findItemByName(window.contentItem(), QStringLiteral("languageRow-de"))->property("selected").toBool());
    saveShot(window, outDir + QStringLiteral("/language-800-light-german.png"));
    // The sheet is capped at 80 % of the window; the list scrolls under a header that stays put.
    QQuickItem *list = findItemByName(window.contentItem(), QStringLiteral("languageSheetList"));
    ASSERT_TRUE(list);
    QQuickItem *sheet = list->parentItem();
    EXPECT_LE(sheet->height(), window.height() * 0.8 + 0.5);
    const QQuickItem *heading = findItemByName(window.contentItem(), QStringLiteral("languageSheetTitle"));
    const QPointF titleAt = heading->mapToScene(QPointF());
    if (list->property("contentHeight").toReal() > list->height()) {
        list->setProperty("contentY", 40.0);
        EXPECT_EQ(heading->mapToScene(QPointF()), titleAt);
        list->setProperty("contentY", 0.0);
    }
    QQuickItem *system = findItemByName(window.contentItem(), QStringLiteral("languageRow-system"));
    clickItem(window, system);
    QTest::qWait(400);
    runTask(reopened);
    EXPECT_EQ(AppScope::instance().prefs().getString(QStringLiteral("app_locale")), QStringLiteral("system"));
    EXPECT_EQ(AppLocalizations::of().localeName(), QStringLiteral("en"));
    EXPECT_TRUE(collector.messages().isEmpty()) << collector.messages().join('\n').toStdString();
}

namespace {

QObject *makePopup(QQmlEngine *engine, QQuickItem *owner)
{
    QQmlComponent component(engine);
    component.setData("import QtQuick\nimport QtQuick.Controls\nPopup { modal: true; width: 200; height: 120 }",
                      QUrl(QStringLiteral("qrc:/test/Popup.qml")));
    QObject *popup = component.beginCreate(engine->rootContext());
    EXPECT_TRUE(popup) << component.errorString().toStdString();
    popup->setParent(owner);
    component.completeCreate();
    return popup;
}

} // namespace

// A modal sheet opened from a branch page counts as an open sheet while it is open; one opened from outside
// the branches does not.
TEST(ShellView, SheetsFromBranchPagesReportToTheOpenSheetCount)
{
    LibraryRootView root;
    QQuickWindow &window = root.window;
    RootView &view = *root.view;
    ASSERT_TRUE(showRootView(window, view, 300));
    QQuickItem *branch = findItemByName(view.rootItem(), QStringLiteral("branchNavigator"));
    ASSERT_TRUE(branch);

    QObject *fromBranch = makePopup(view.engine(), branch);
    QObject *fromRoot = makePopup(view.engine(), view.rootItem());
    QMetaObject::invokeMethod(fromRoot, "open");
    QTest::qWait(300);
    EXPECT_EQ(BranchSheetCount::instance().value(), 0);
    QMetaObject::invokeMethod(fromBranch, "open");
    QTest::qWait(300);
    settleUntil([&] { return BranchSheetCount::instance().value() == 1; });
    EXPECT_EQ(BranchSheetCount::instance().value(), 1);
    EXPECT_EQ(RootShell::instance().sheetCount(), 1);
    QMetaObject::invokeMethod(fromBranch, "close");
    QTest::qWait(500);
    EXPECT_EQ(BranchSheetCount::instance().value(), 0);
    QMetaObject::invokeMethod(fromBranch, "open");
    QTest::qWait(300);
    settleUntil([&] { return BranchSheetCount::instance().value() == 1; });
    EXPECT_EQ(BranchSheetCount::instance().value(), 1);
    delete fromBranch;
    QTest::qWait(100);
    EXPECT_EQ(BranchSheetCount::instance().value(), 0) << "a popup destroyed while open no longer counts";
    delete fromRoot;
}

// A start that opens on another tab than the first (files named on the command line move to the Books tab while
// the views are still being made) shows that tab's pages, not an empty area.
TEST(ShellView, TheTabInFrontWhenTheShellIsMadeShowsItsPages)
{
    TempDataDir dataDir;
    ScopedAppScope scope;
    OnboardingStatus::instance().setRow(true);
    AppRouter::instance().go(QStringLiteral("/tab/books"));
    QQuickWindow window;
    window.resize(1200, 820);
    RootView view(&window);
    ASSERT_TRUE(showRootView(window, view, 300));
    QList<QQuickItem *> navigators;
    std::function<void(QQuickItem *)> collect = [&](QQuickItem *item) {
        if (item->objectName() == QLatin1String("branchNavigator"))
            navigators << item;
        for (QQuickItem *child : item->childItems())
            collect(child);
    };
    collect(view.rootItem());
    QQuickItem *books = nullptr;
    for (QQuickItem *nav : navigators)
        if (nav->property("branch").toInt() == 4)
            books = nav;
    ASSERT_TRUE(books) << "the Books tab's navigator is made";
    EXPECT_EQ(books->property("depth").toInt(), 1);
    EXPECT_TRUE(books->isVisible());
}

// Resizing the window across the boundary between the desktop layout and the dock keeps the branch's pages,
// and so the sheet a page has open (and whatever was typed in it).
TEST(ShellView, ResizingAcrossTheLayoutsKeepsThePagesAndTheirSheets)
{
    TempDataDir dataDir;
    ScopedAppScope scope;
    OnboardingStatus::instance().setRow(true);
    AppRouter::instance().go(QStringLiteral("/"));
    QQuickWindow window;
    window.resize(800, 820);
    RootView view(&window);
    ASSERT_TRUE(showRootView(window, view, 300));
    QPointer<QQuickItem> branch = findItemByName(view.rootItem(), QStringLiteral("branchNavigator"));
    ASSERT_TRUE(branch);
    QPointer<QObject> sheet = makePopup(view.engine(), branch);
    QMetaObject::invokeMethod(sheet, "open");
    QTest::qWait(300);
    for (int width : {420, 1400, 599, 600}) {
        SCOPED_TRACE(width);
        window.resize(width, 820);
        QTest::qWait(200);
        settleUntil([&] { return branch; });
        ASSERT_TRUE(branch);
        ASSERT_TRUE(sheet);
        EXPECT_TRUE(sheet->property("visible").toBool());
        EXPECT_TRUE(branch->isVisible());
        EXPECT_GT(branch->width(), 0);
    }
    delete sheet;
}

// The search route opens its own page over the shell, which stays drawn below it.
namespace {

// The shell's hooks are process-wide: each test that installs them leaves none behind for the next.
struct InstalledShellHooks {
    InstalledShellHooks() { AppMain::installShellHooks(); }
    ~InstalledShellHooks()
    {
        AppShortcutsHooks::instance() = AppShortcutsHooks{};
        LibraryShelfKindNotifier::setSidebarHasBooks({});
    }
};

} // namespace

// The application shortcuts that open the root's sheets reach them: the import chord opens the import sheet, and
// an address pasted outside a text field opens the add-novel sheet with the address in its field.
TEST(ShellView, TheShortcutHostOpensTheRootsImportAndAddNovelSheets)
{
    TempDataDir dataDir;
    ScopedAppScope scope;
    OnboardingStatus::instance().setRow(true);
    AppRouter::instance().go(QStringLiteral("/"));
    InstalledShellHooks hooks;
    EXPECT_FALSE(AppShortcutsRules::run(AppShortcut::importBook)) << "nowhere to show it before the root view";

    QQuickWindow window;
    window.resize(1200, 820);
    RootView view(&window);
    ASSERT_TRUE(showRootView(window, view, 300));
    DatabaseCloser closer;

    EXPECT_TRUE(AppShortcutsRules::run(AppShortcut::importBook));
    settleUntil([&] { return findByType(window.contentItem(), "ImportSheet") != nullptr; });
    EXPECT_TRUE(findByType(window.contentItem(), "ImportSheet")) << "the import sheet opened";

    EXPECT_TRUE(AppShortcutsRules::pasteLink(QStringLiteral("  https://novels.invalid/book/7  ")));
    QQuickItem *field = nullptr;
    settleUntil([&] {
        field = findItemByName(window.contentItem(), QStringLiteral("addNovelAddress"));
        return field && field->isVisible();
    });
    ASSERT_TRUE(field) << "the add-novel sheet opened";
    EXPECT_EQ(field->property("text").toString(), "https://novels.invalid/book/7");
    QObject *sheet = view.rootItem()->property("addNovelSheet").value<QObject *>();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->property("opened").toBool() || sheet->property("visible").toBool());
}

// With no stored shelf kind, the library starts on novels alone while the sidebar has a books row, and on
// everything once books have no row; a stored choice wins over both.
TEST(ShellView, TheFirstShelfKindFollowsTheSidebarsBooksRow)
{
    struct Case {
        const char *name;
        bool booksInSidebar;
        const char *stored;
        LibraryShelfKind expected;
    };
    const Case cases[] = {
        {"books row, everything stored", true, "all", LibraryShelfKind::all},
        {"books row, nothing stored", true, nullptr, LibraryShelfKind::novels},
        {"no books row, nothing stored", false, nullptr, LibraryShelfKind::all},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDataDir dataDir;
        ScopedAppScope scope;
        InstalledShellHooks hooks;
        if (c.stored)
            AppScope::instance().prefs().setString(QStringLiteral("library_shelf_kind_v1"), QLatin1String(c.stored));
        LibraryShelfKindNotifier::load(AppScope::instance().prefs());
        if (!c.booksInSidebar)
            SidebarLayoutNotifier::instance().hide(SidebarEntry::books);
        EXPECT_EQ(LibraryShelfKindNotifier::instance().kind(), c.expected);
        EXPECT_EQ(LibraryShelfKindNotifier::sidebarHasBooks(), c.booksInSidebar);
    }
}

TEST(ShellView, LibrarySearchOpensOverTheShell)
{
    TempDataDir dataDir;
    ScopedAppScope scope;
    AppPaths::resetForTests();
    runTask(DatabaseService::instance().init());
    DatabaseCloser closer;
    runTask(DatabaseService::instance().db().execute(
        "INSERT INTO novels (novel_key, title, author, added_at, last_read_at) VALUES "
        "('a', 'Dragon Harbor', 'Mira Sol', 0, 0), ('b', 'Harbour of Élan', '', 0, 0)"));
    OnboardingStatus::instance().setRow(true);
    AppRouter::instance().go(QStringLiteral("/"));

    QQuickWindow window;
    window.resize(420, 820);
    RootView view(&window);
    ASSERT_TRUE(showRootView(window, view, 500));

    AppRouter::instance().push(QStringLiteral("/library-search?q=harbor"));
    QTest::qWait(600);
    QQuickItem *root = view.rootItem();
    QQuickItem *page = findByType(root, "LibrarySearchPage");
    ASSERT_TRUE(page) << "the registered page, not the placeholder";
    QQuickItem *shell = findByType(root, "RootShellView");
    EXPECT_TRUE(shell->isVisible()) << "the shell stays drawn below";
    EXPECT_DOUBLE_EQ(shell->opacity(), 1.0) << "not faded out under the see-through page";
    EXPECT_DOUBLE_EQ(shell->x(), 0.0) << "in its place under the see-through page, not slid half a window aside";
    auto *controller = page->property("controller").value<QObject *>();
    ASSERT_TRUE(controller);
    EXPECT_EQ(controller->property("text").toString(), "harbor");
    QQuickItem *field = nullptr;
    for (QQuickItem *item : page->findChildren<QQuickItem *>(QStringLiteral("librarySearchField")))
        field = item;
    ASSERT_TRUE(field);
    EXPECT_EQ(field->property("text").toString(), "harbor") << "the initial query shows in the field";
    EXPECT_TRUE(field->hasActiveFocus()) << "typing goes to the field as soon as the search opens";
    // Frosted: the shell below blurred under a half-opaque fill, a still picture at rest; the lite tier keeps a
    // plain, nearly opaque fill without the blur.
    QQuickItem *blur = page->findChild<QQuickItem *>(QStringLiteral("librarySearchBlur"));
    QQuickItem *fill = page->findChild<QQuickItem *>(QStringLiteral("librarySearchBackdrop"));
    ASSERT_TRUE(blur && fill);
    EXPECT_EQ(page->property("pageBelow").value<QQuickItem *>(), shell);
    EXPECT_TRUE(blur->isVisible());
    EXPECT_DOUBLE_EQ(fill->opacity(), 0.5);
    settleUntil([&] { return blur->property("cached").toBool(); });
    EXPECT_TRUE(blur->property("cached").toBool()) << "at rest the blur is a still picture";
    UiSwitches::instance().setLiteTier(true);
    EXPECT_FALSE(blur->isVisible());
    EXPECT_DOUBLE_EQ(fill->opacity(), 0.92);
    UiSwitches::instance().setLiteTier(false);

    const QString outDir = qEnvironmentVariable("VELMORA_SHELL_DIR");
    for (const auto mode : {AppThemeModeNotifier::Light, AppThemeModeNotifier::Dark}) {
        AppThemeModeNotifier::instance().setMode(mode);
        for (int width : {420, 1200}) {
            window.resize(width, 820);
            QTest::qWait(300);
            if (!outDir.isEmpty())
                saveShot(window, QStringLiteral("%1/search-%2-%3.png")
                                     .arg(outDir, mode == AppThemeModeNotifier::Dark ? "dark" : "light")
                                     .arg(width));
        }
    }
    AppRouter::instance().pop();
    ASSERT_TRUE(waitUntil([&] { return bool(!findByType(view.rootItem(), "LibrarySearchPage")); }));
    // Closing the search shows the shell again (it stayed faded out: a blank window).
    EXPECT_TRUE(shell->isVisible());
    EXPECT_DOUBLE_EQ(shell->opacity(), 1.0);
}

// An opened database with onboarding done, at the library.
struct ShellAtTheLibrary : ::testing::Test {
    TempDataDir dataDir;
    ScopedAppScope scope;
    DatabaseCloser closer;
    ShellAtTheLibrary()
    {
        AppPaths::resetForTests();
        runTask(DatabaseService::instance().init());
        OnboardingStatus::instance().setRow(true);
        AppRouter::instance().go(QStringLiteral("/"));
    }
};

// The page host of the root stack at or under `item` (branch pages have hosts of their own).
QQuickItem *rootPageHost(QQuickItem *item)
{
    if (QString::fromLatin1(item->metaObject()->className()).startsWith(QLatin1String("PageHost"))
        && item->property("overShell").toBool())
        return item;
    for (QQuickItem *child : item->childItems())
        if (QQuickItem *found = rootPageHost(child))
            return found;
    return nullptr;
}

// A framed page pushed over the shell keeps the desktop sidebar beside it from 600 wide (collapsed below 960),
// with the page at most 760 wide; a tab picked there closes the page first.
TEST_F(ShellAtTheLibrary, FramedPagesKeepTheSidebarBesideThem)
{

    QQuickWindow window;
    window.resize(1400, 820);
    RootView view(&window);
    ASSERT_TRUE(showRootView(window, view, 500));

    AppRouter::instance().push(QStringLiteral("/notifications"));
    QTest::qWait(500);
    const auto rootHost = [&] { return rootPageHost(view.rootItem()); };
    const auto frameSidebarOf = [&]() -> QQuickItem * {
        QQuickItem *host = rootHost();
        QQuickItem *loader = host ? findItemByName(host, QStringLiteral("pageFrameSidebar")) : nullptr;
        return loader ? qvariant_cast<QQuickItem *>(loader->property("item")) : nullptr;
    };
    ASSERT_TRUE(rootHost());
    const QString outDir = qEnvironmentVariable("VELMORA_SHELL_DIR");
    const struct {
        int width;
        bool sidebar;
        bool collapsed;
    } cases[] = {{599, false, false}, {600, true, true}, {959, true, true}, {960, true, false}, {1400, true, false}};
    for (const auto &c : cases) {
        window.resize(c.width, 820);
        QTest::qWait(350);
        SCOPED_TRACE(c.width);
        QQuickItem *sidebar = frameSidebarOf();
        EXPECT_EQ(sidebar != nullptr, c.sidebar);
        if (sidebar) {
            EXPECT_EQ(sidebar->property("collapsed").toBool(), c.collapsed);
        }
        QQuickItem *page = findByType(rootHost(), "NotificationsScreen");
        ASSERT_TRUE(page);
        const double room = c.width - (sidebar ? sidebar->width() : 0);
        EXPECT_DOUBLE_EQ(page->width(), c.sidebar ? std::min(room, 760.0) : double(c.width));
        if (!outDir.isEmpty())
            saveShot(window, QStringLiteral("%1/page-frame-%2.png").arg(outDir).arg(c.width));
    }

    QQuickItem *sidebar = frameSidebarOf();
    ASSERT_TRUE(sidebar);
    const QVariant tabRow = QVariantMap{{"branch", 1}, {"route", QString()}, {"inShell", false}};
    QMetaObject::invokeMethod(sidebar, "open", Q_ARG(QVariant, tabRow));
    QTest::qWait(300);
    settleUntil([&] { return AppRouter::instance().entries(-1).size() == 1; });
    EXPECT_EQ(AppRouter::instance().entries(-1).size(), 1) << "the page above the shell closed";
    EXPECT_EQ(AppRouter::instance().currentBranch(), 1);

    // The settings row below the places does the same, clicked as a user clicks it, also when the settings tab
    // is the one under the page (a page opened from settings).
    for (const int under : {1, 3}) {
        SCOPED_TRACE(under);
        AppRouter::instance().selectBranch(under);
        AppRouter::instance().push(QStringLiteral("/notifications"));
        QTest::qWait(500); // the page's entrance ends
        QQuickItem *row = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            QQuickItem *frame = frameSidebarOf();
            row = frame ? findItemByName(frame, QStringLiteral("sidebarSettingsRow")) : nullptr;
            return row && shownOnScreen(row);
        }));
        const QPointF centre = row->mapToScene(QPointF(row->width() / 2, row->height() / 2));
        QTest::mouseClick(&window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
        EXPECT_TRUE(waitUntil([] { return AppRouter::instance().entries(-1).size() == 1; }))
            << "the page above the shell closed";
        EXPECT_EQ(AppRouter::instance().currentBranch(), 3);
        EXPECT_EQ(AppRouter::instance().path(), RouteTable::branchRoot(3));
    }
}

// The collapse switch (Ctrl+\\) changes the sidebar at once, beside the shell and beside a framed page, without
// waiting for the window to be resized; the choice is stored, and toggling again restores both.
TEST_F(ShellAtTheLibrary, TheSidebarSwitchTakesEffectAtOnce)
{
    QQuickWindow window;
    window.resize(1400, 820);
    RootView view(&window);
    ASSERT_TRUE(showRootView(window, view, 500));
    QQuickItem *sidebar = findByType(view.rootItem(), "DesktopSidebar");
    ASSERT_TRUE(sidebar);
    ASSERT_FALSE(sidebar->property("collapsed").toBool());

    PreferenceStore &prefs = AppScope::instance().prefs();
    RootShell::instance().toggleSidebarCollapsed();
    EXPECT_TRUE(sidebar->property("collapsed").toBool()) << "collapsed with no resize";
    EXPECT_TRUE(waitUntil([&] { return sidebar->width() < 100; }));
    EXPECT_EQ(prefs.getBool(QStringLiteral("desktop_sidebar_collapsed_v1")), std::optional<bool>(true));

    AppRouter::instance().push(QStringLiteral("/notifications"));
    QQuickItem *frame = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        QQuickItem *host = rootPageHost(view.rootItem());
        QQuickItem *loader = host ? findItemByName(host, QStringLiteral("pageFrameSidebar")) : nullptr;
        frame = loader ? qvariant_cast<QQuickItem *>(loader->property("item")) : nullptr;
        return frame != nullptr;
    }));
    EXPECT_TRUE(frame->property("collapsed").toBool());
    RootShell::instance().toggleSidebarCollapsed();
    EXPECT_FALSE(frame->property("collapsed").toBool()) << "the framed page's sidebar follows too";
    EXPECT_FALSE(sidebar->property("collapsed").toBool());
    EXPECT_EQ(prefs.getBool(QStringLiteral("desktop_sidebar_collapsed_v1")), std::optional<bool>(false));
    // Below the width with room for labels the sidebar stays collapsed whatever the choice.
    window.resize(800, 820);
    EXPECT_TRUE(waitUntil([&] { return sidebar->property("collapsed").toBool(); }));
}

// A wide window starts with its sidebar at the width it lays out (240), not narrow and widening from the collapsed
// 64: only a change after the first picture moves it.
TEST_F(ShellAtTheLibrary, AWideWindowStartsWithItsSidebarExpanded)
{
    QQuickWindow window;
    window.resize(1200, 820);
    RootView view(&window);
    ASSERT_TRUE(view.load());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    view.splash()->animationComplete();
    QQuickItem *sidebar = nullptr;
    QList<double> widths;
    ASSERT_TRUE(waitUntil([&] { return (sidebar = findByType(view.rootItem(), "DesktopSidebar")) != nullptr; }));
    widths.append(sidebar->width());
    QObject::connect(sidebar, &QQuickItem::widthChanged, sidebar, [&] { widths.append(sidebar->width()); });
    QTest::qWait(400);
    widths.append(sidebar->width());
    for (const double w : widths)
        EXPECT_DOUBLE_EQ(w, 240) << "drawn narrow while the window was wide";

    RootShell::instance().toggleSidebarCollapsed();
    EXPECT_TRUE(waitUntil([&] { return sidebar->width() < 100; }));
    widths.clear();
    RootShell::instance().toggleSidebarCollapsed();
    EXPECT_TRUE(waitUntil([&] { return sidebar->width() == 240; }));
    EXPECT_GT(widths.size(), 2) << "a switch by the user still moves it";
}

// The sidebar's rows tell what they stand for: the library row reads "Novels" only while the shelf shows novels
// alone beside a books row, the downloads row counts the running jobs in the accent colour, and a secondary
// click beside the rows offers adding and editing where one on a row offers that row's menu.
TEST_F(ShellAtTheLibrary, SidebarRowsNameTheirPlaceCountDownloadsAndOfferMenus)
{
    QQuickWindow window;
    window.resize(1400, 820);
    RootView view(&window);
    ASSERT_TRUE(showRootView(window, view, 500));
    QQuickItem *sidebar = findByType(view.rootItem(), "DesktopSidebar");
    ASSERT_TRUE(sidebar);
    // Rows are delegates of repeaters: they hang in the item tree, not the object tree.
    std::function<QQuickItem *(QQuickItem *, const QString &)> rowIn = [&](QQuickItem *item, const QString &label) {
        if (item->property("sidebarRow").toBool() && item->isVisible() && item->property("label").toString() == label)
            return item;
        for (QQuickItem *child : item->childItems())
            if (QQuickItem *found = rowIn(child, label))
                return found;
        return static_cast<QQuickItem *>(nullptr);
    };
    const auto rowLabelled = [&](const QString &label) { return rowIn(sidebar, label); };
    const AppLocalizations &l10n = AppLocalizations::of();
    const QString library = AppTabs::label(AppTab::library, l10n);
    const QString novels = l10n.text(L10n::desktopSidebarNovels);

    // The default layout places books beside the library.
    LibraryShelfKindNotifier::instance().selectId(QStringLiteral("all"));
    EXPECT_TRUE(waitUntil([&] { return rowLabelled(library) != nullptr; }));
    EXPECT_FALSE(rowLabelled(novels));
    LibraryShelfKindNotifier::instance().selectId(QStringLiteral("novels"));
    EXPECT_TRUE(waitUntil([&] { return rowLabelled(novels) != nullptr; }));
    SidebarLayoutNotifier::instance().hide(SidebarEntry::books);
    EXPECT_TRUE(waitUntil([&] { return rowLabelled(library) != nullptr; })) << "no books row: the library again";
    SidebarLayoutNotifier::instance().reset();
    LibraryShelfKindNotifier::instance().selectId(QStringLiteral("all"));

    // Downloads: the row's count follows the engine's, and goes once no job is left.
    QQuickItem *downloads = rowLabelled(AppTabs::label(AppTab::downloads, l10n));
    ASSERT_TRUE(downloads);
    EXPECT_EQ(downloads->property("trailing").toString(), QString());
    ClientBatchOrchestrator &engine = ClientBatchOrchestrator::instance();
    QStringList jobs;
    for (const char *key : {"one", "two", "three"})
        jobs << runTask(engine.enqueue(QString::fromLatin1(key), 0, 0, {false, ContentVariant::web, {}}));
    const int active = engine.activeCount();
    ASSERT_GT(active, 0);
    EXPECT_EQ(downloads->property("trailing").toString(),
              l10n.text(L10n::desktopSidebarActive, qint64(active)));
    EXPECT_TRUE(downloads->property("trailingAccent").toBool());
    for (const QString &job : jobs)
        runTask(engine.cancel(job));
    EXPECT_TRUE(waitUntil([&] { return engine.activeCount() == 0; }));
    EXPECT_EQ(downloads->property("trailing").toString(), QString());

    // Menus: below the last row there is only the list's empty area.
    auto *menu = sidebar->findChild<QObject *>(QStringLiteral("sidebarMenu"));
    ASSERT_TRUE(menu);
    const auto rightClick = [&](QPointF at) {
        const QPoint point = at.toPoint();
        QTest::mouseMove(&window, point);
        QTest::mouseClick(&window, Qt::RightButton, Qt::NoModifier, point);
    };
    const auto closeMenu = [&] {
        QMetaObject::invokeMethod(menu, "close");
        ASSERT_TRUE(waitUntil([&] { return !menu->property("visible").toBool(); }));
    };
    QQuickItem *first = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (first = rowLabelled(library)) != nullptr; }));
    rightClick(first->mapToScene(QPointF(first->width() / 2, first->height() / 2)));
    ASSERT_TRUE(waitUntil([&] { return menu->property("opened").toBool(); }));
    EXPECT_EQ(menu->property("entries").toList().size(), 6) << "the row's own menu";
    closeMenu();
    const QPointF blank = sidebar->mapToScene(QPointF(sidebar->width() / 2, sidebar->height() - 120));
    rightClick(blank);
    ASSERT_TRUE(waitUntil([&] { return menu->property("opened").toBool(); }));
    const QVariantList entries = menu->property("entries").toList();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].toMap().value("label").toString(), l10n.text(L10n::desktopSidebarAdd));
    EXPECT_EQ(entries[1].toMap().value("label").toString(), l10n.text(L10n::desktopSidebarEdit));
    closeMenu();
}

// Edit mode's own measures: "Reset to default" stands 14 below the last "Add…" row (after the 2 every row keeps
// below it), and the Done button's text and the search key cap are drawn at the sizes the theme gives 12.5 and 10.5.
TEST_F(ShellAtTheLibrary, TheSidebarsEditModeKeepsItsMeasures)
{
    QQuickWindow window;
    window.resize(1400, 820);
    RootView view(&window);
    ASSERT_TRUE(showRootView(window, view, 500));
    QQuickItem *sidebar = findByType(view.rootItem(), "DesktopSidebar");
    ASSERT_TRUE(sidebar);
    const AppLocalizations &l10n = AppLocalizations::of();
    const auto textFont = [](QQuickItem *item) { return item->property("font").value<QFont>(); };
    std::function<QList<QQuickItem *>(QQuickItem *)> shownWithText = [&](QQuickItem *item) {
        QList<QQuickItem *> found;
        if (item->isVisible() && item->property("text").typeId() == QMetaType::QString)
            found << item;
        for (QQuickItem *child : item->childItems())
            found << shownWithText(child);
        return found;
    };
    const auto textItem = [&](const QString &text) -> QQuickItem * {
        for (QQuickItem *item : shownWithText(sidebar))
            if (item->property("text").toString() == text && shownOnScreen(item))
                return item;
        return nullptr;
    };
    QQuickItem *hint = textItem(QStringLiteral("Ctrl+K"));
    ASSERT_TRUE(hint);
    EXPECT_EQ(textFont(hint).pixelSize(), makeTextStyle(QString(), 10.5, 400, 0, QColor()).font.pixelSize());

    SidebarLayoutNotifier::instance().setEditing(true);
    ASSERT_TRUE(QQuickTest::qWaitForPolish(&window));
    QQuickItem *done = textItem(l10n.text(L10n::commonDone));
    ASSERT_TRUE(done);
    EXPECT_EQ(textFont(done).pixelSize(), makeTextStyle(QString(), 12.5, 600, 0, QColor()).font.pixelSize());
    QQuickItem *reset = findItemByName(sidebar, QStringLiteral("sidebarResetRow"));
    ASSERT_TRUE(reset && shownOnScreen(reset));
    QQuickItem *lastAdd = nullptr;
    std::function<void(QQuickItem *)> addRows = [&](QQuickItem *item) {
        if (item->property("sidebarRow").toBool() && item->isVisible()
            && item->property("label").toString() == l10n.text(L10n::desktopSidebarAddHere)
            && (!lastAdd || item->mapToScene(QPointF()).y() > lastAdd->mapToScene(QPointF()).y()))
            lastAdd = item;
        for (QQuickItem *child : item->childItems())
            addRows(child);
    };
    addRows(sidebar);
    ASSERT_TRUE(lastAdd);
    const qreal addBottom = lastAdd->mapToScene(QPointF(0, lastAdd->height())).y();
    EXPECT_EQ(reset->mapToScene(QPointF()).y() - addBottom, 2 + 14);
    SidebarLayoutNotifier::instance().setEditing(false);
}

// The places of the sidebar's own name draw their outlined face, the tab rows the font's glyphs; the settings row's
// tune is outlined until the settings are the place shown.
TEST_F(ShellAtTheLibrary, SidebarIconsTakeTheirFaces)
{
    QQuickWindow window;
    window.resize(1400, 820);
    RootView view(&window);
    ASSERT_TRUE(showRootView(window, view, 500));
    QQuickItem *sidebar = findByType(view.rootItem(), "DesktopSidebar");
    ASSERT_TRUE(sidebar);
    const AppLocalizations &l10n = AppLocalizations::of();
    std::function<QQuickItem *(QQuickItem *, const QString &)> rowIn = [&](QQuickItem *item, const QString &label) {
        if (item->property("sidebarRow").toBool() && item->isVisible() && item->property("label").toString() == label)
            return item;
        for (QQuickItem *child : item->childItems())
            if (QQuickItem *found = rowIn(child, label))
                return found;
        return static_cast<QQuickItem *>(nullptr);
    };
    const auto outlinedFace = [&](const QString &label) -> std::optional<bool> {
        QQuickItem *row = rowIn(sidebar, label);
        QQuickItem *glyph = row ? findItemByName(row, QStringLiteral("sidebarRowGlyph")) : nullptr;
        if (!glyph)
            return std::nullopt;
        return glyph->property("drawnOutlined").toBool();
    };
    EXPECT_EQ(outlinedFace(l10n.text(L10n::ttsVoicesTitle)), std::optional<bool>(true)) << "record voice over (outlined)";
    EXPECT_EQ(outlinedFace(AppTabs::label(AppTab::discover, l10n)), std::optional<bool>(false)) << "the tab's glyph";
    SidebarLayoutNotifier::instance().add(SidebarEntry::storage);
    EXPECT_TRUE(waitUntil([&] { return outlinedFace(l10n.text(L10n::settingsStorageTitle)).has_value(); }));
    EXPECT_EQ(outlinedFace(l10n.text(L10n::settingsStorageTitle)), std::optional<bool>(false)) << "storage (rounded)";
    SidebarLayoutNotifier::instance().reset();

    const QString settings = AppTabs::label(AppTab::settings, l10n);
    EXPECT_EQ(outlinedFace(settings), std::optional<bool>(true)) << "not the place shown";
    AppRouter::instance().go(QStringLiteral("/settings"));
    EXPECT_TRUE(waitUntil([&] { return outlinedFace(settings) == std::optional<bool>(false); })) << "filled once shown";
}

namespace {

// The screen item of that QML type shown on screen anywhere in the window (pages, popups), or null.
QQuickItem *shownOfType(QQuickItem *item, const QString &typeName)
{
    if (QString::fromLatin1(item->metaObject()->className()).startsWith(typeName) && shownOnScreen(item))
        return item;
    for (QQuickItem *child : item->childItems())
        if (QQuickItem *found = shownOfType(child, typeName))
            return found;
    return nullptr;
}

// The back arrow shown on screen at or under `item`; a close cross only where the page shows no arrow (a search
// field's clearing cross is no way back).
QQuickItem *shownBackArrow(QQuickItem *item, const QStringList &icons)
{
    for (const char *property : {"icon", "name"}) {
        const QVariant value = item->property(property);
        if (value.typeId() == QMetaType::QString && icons.contains(value.toString()) && shownOnScreen(item))
            return item;
    }
    for (QQuickItem *child : item->childItems())
        if (QQuickItem *found = shownBackArrow(child, icons))
            return found;
    return nullptr;
}

QQuickItem *shownBackArrow(QQuickItem *item)
{
    if (QQuickItem *arrow = shownBackArrow(item, {QStringLiteral("arrow_back"), QStringLiteral("arrow_back_ios_new")}))
        return arrow;
    return shownBackArrow(item, {QStringLiteral("close")});
}

QList<QQuickItem *> sidebarRows(QQuickItem *item)
{
    QList<QQuickItem *> rows;
    if (QString::fromLatin1(item->metaObject()->className()).startsWith(QLatin1String("SidebarRow"))
        && item->property("modelData").isValid())
        rows << item;
    for (QQuickItem *child : item->childItems())
        rows << sidebarRows(child);
    return rows;
}

} // namespace

// The soundscape's pill stands in the content's bottom-right corner above the dock while the shell shows, and
// over a page pushed above the shell (a web novel's reader with speech idle) at the window's corner.
TEST_F(ShellAtTheLibrary, TheSoundscapePillFloatsOverThePagesAboveTheShell)
{
    qputenv("VELMORA_AUDIO_OUTPUT", "null");
    runTask(ReaderPrefsNotifier::instance().whenLoaded());
    if (!DioClient::instance().isInitialised())
        DioClient::instance().init();
    AmbienceController &controller = AmbienceService::instance().controller();
    QQuickWindow window;
    window.resize(420, 820);
    RootView view(&window);
    ASSERT_TRUE(showRootView(window, view, 500));
    auto choosing = controller.selectTrack(AmbienceBed::ambient, QStringLiteral("rain"));
    ASSERT_TRUE(waitUntil([&] { return controller.state().ambient.enabled; }));
    QQuickItem *pill = findItemByName(view.rootItem(), QStringLiteral("ambiencePill"));
    ASSERT_TRUE(pill);
    ASSERT_TRUE(waitUntil([&] { return pill->isVisible() && pill->height() > 0; }));
    const auto corner = [&] { return pill->mapToScene(QPointF(pill->width(), pill->height())); };
    QQuickItem *dock = findByType(view.rootItem(), "FloatingDock");
    ASSERT_TRUE(dock);
    EXPECT_DOUBLE_EQ(corner().x(), 420);
    EXPECT_LE(corner().y(), dock->mapToScene(QPointF(0, 0)).y()) << "above the dock";

    AppRouter::instance().push(QStringLiteral("/novel/abc/reader/3"));
    QQuickItem *shell = findByType(view.rootItem(), "RootShellView");
    ASSERT_TRUE(shell);
    ASSERT_TRUE(waitUntil([&] { return rootPageHost(view.rootItem()) && !shell->isVisible(); }));
    EXPECT_TRUE(pill->isVisible()) << "over the reader while speech is idle";
    EXPECT_DOUBLE_EQ(corner().x(), 420);
    EXPECT_DOUBLE_EQ(corner().y(), 820 - 6);

    AppRouter::instance().pop();
    ASSERT_TRUE(waitUntil([&] { return shell->isVisible(); }));
    EXPECT_LE(corner().y(), dock->mapToScene(QPointF(0, 0)).y());
    auto stopping = controller.fadeOutAll();
    runTask(std::move(stopping));
    EXPECT_TRUE(waitUntil([&] { return !pill->isVisible(); }));
    controller.dispose();
}

// A page's bottom-anchored actions keep the soundscape's pill off their buttons: while such a bar shows in the
// pill's corner the pill stands above it, and it goes back down when the bar goes.
TEST_F(ShellAtTheLibrary, TheSoundscapePillStandsAboveABottomBarsButtons)
{
    qputenv("VELMORA_AUDIO_OUTPUT", "null");
    runTask(ReaderPrefsNotifier::instance().whenLoaded());
    if (!DioClient::instance().isInitialised())
        DioClient::instance().init();
    AmbienceController &controller = AmbienceService::instance().controller();
    QQuickWindow window;
    window.resize(1200, 820);
    RootView view(&window);
    ASSERT_TRUE(showRootView(window, view, 500));
    auto choosing = controller.selectTrack(AmbienceBed::ambient, QStringLiteral("rain"));
    ASSERT_TRUE(waitUntil([&] { return controller.state().ambient.enabled; }));
    QQuickItem *pill = findItemByName(view.rootItem(), QStringLiteral("ambiencePill"));
    ASSERT_TRUE(pill);
    ASSERT_TRUE(waitUntil([&] { return pill->isVisible() && pill->height() > 0; }));
    const auto bottom = [&] { return pill->mapToScene(QPointF(0, pill->height())).y(); };
    const double resting = bottom();
    QQuickItem *navigator = findByType(view.rootItem(), "RootNavigator");
    ASSERT_TRUE(navigator);

    const char *bars[] = {
        "import Velmora.Settings.Account\nAccountSaveBar { shown: true }",
        // Centred, the message bar meets the pill only in a narrow page: here it is put in the corner.
        "import Velmora.Settings.Account\nAccountMessageBar { anchors.horizontalCenter: undefined; anchors.right: parent.right;"
        " Component.onCompleted: showError(\"Too many attempts.\") }",
        "import Velmora.Components\nDetailActionBar { label: \"Read\"; anchors.bottom: parent.bottom }",
        "import Velmora.Library\nShelfSelectionBar { width: 520; anchors.right: parent.right; anchors.bottom: parent.bottom;"
        " actions: [{ icon: \"delete\", label: \"Delete\", destructive: true }] }",
    };
    for (const char *bar : bars) {
        SCOPED_TRACE(bar);
        QQmlComponent component(qmlEngine(view.rootItem()));
        component.setData(QByteArray("import QtQuick\n") + bar, QUrl(QStringLiteral("qrc:/test/Bar.qml")));
        std::unique_ptr<QQuickItem> item(qobject_cast<QQuickItem *>(component.beginCreate(qmlContext(navigator))));
        ASSERT_TRUE(item) << component.errorString().toStdString();
        item->setParentItem(navigator);
        component.completeCreate();
        item->setZ(1);
        QTest::qWait(900);
        ASSERT_TRUE(item->isVisible());
        // The control the bar carries: its box with the buttons (a selection bar's glass sits inside a taller fade).
        QQuickItem *box = item.get();
        for (QQuickItem *child : item->childItems())
            if (QString::fromLatin1(child->metaObject()->className()).startsWith(QLatin1String("GlassSurface")))
                box = child;
        const QRectF boxRect = box->mapRectToScene(QRectF(0, 0, box->width(), box->height()));
        ASSERT_TRUE(boxRect.intersects(pill->mapRectToScene(QRectF(0, 0, pill->width(), pill->height() + 400))))
            << "the bar lies in the pill's column";
        EXPECT_LE(bottom(), boxRect.top() + 0.5) << "the pill stands above the bar";
        item.reset();
        EXPECT_TRUE(waitUntil([&] { return std::abs(bottom() - resting) < 0.5; })) << "and back in its corner after it";
    }
    auto stopping = controller.fadeOutAll();
    runTask(std::move(stopping));
    controller.dispose();
}

// Whatever a page draws above its own top (a list scrolled past it does not clip) stays under the window's title
// strip, which has no fill of its own.
TEST_F(ShellAtTheLibrary, NothingAPageDrawsReachesTheTitleStrip)
{
    QQuickWindow window;
    window.resize(1000, 700);
    RootView view(&window);
    ASSERT_TRUE(showRootView(window, view, 500));
    QQuickItem *page = findByType(view.rootItem(), "RootNavigator");
    ASSERT_TRUE(page);
    QQmlComponent component(qmlEngine(view.rootItem()));
    component.setData("import QtQuick\nRectangle { y: -200; width: 1000; height: 400; color: \"red\" }", QUrl());
    std::unique_ptr<QQuickItem> red(qobject_cast<QQuickItem *>(component.create()));
    ASSERT_TRUE(red) << component.errorString().toStdString();
    red->setParentItem(page);
    red->setZ(1000);
    QTest::qWait(200);
    const QImage shot = window.grabWindow();
    EXPECT_EQ(shot.pixelColor(500, 100), QColor(Qt::red)) << "the page itself";
    EXPECT_NE(shot.pixelColor(500, 16), QColor(Qt::red)) << "the title strip";
}

// A page that names its backdrop (the comic reader: black) stands on that colour, in either theme, so that it
// need not fill the window again itself; any other page stands on the theme's background. Once the page is in,
// the colour is the window's clear colour and the host paints no fill of its own under it.
TEST_F(ShellAtTheLibrary, TheHostPaintsThePagesBackdrop)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("BackdropPage.qml"));
    {
        QFile page(file);
        ASSERT_TRUE(page.open(QIODevice::WriteOnly));
        page.write("import QtQuick\nItem { readonly property color pageBackdrop: \"black\" }\n");
    }
    ScreenRegistry::instance().registerScreen(QStringLiteral("BookReaderRoute"), QUrl::fromLocalFile(file));

    QQuickWindow window;
    window.resize(1000, 700);
    RootView view(&window);
    ASSERT_TRUE(showRootView(window, view, 500));
    QQuickItem *navigator = findByType(view.rootItem(), "RootNavigator");
    ASSERT_TRUE(navigator);
    // The page in front once the stack's move is over: the only page host of the root stack (one popped a moment
    // ago is still there while it slides out), with no transition running (a loaded machine draws it for longer
    // than any fixed wait).
    const auto pageIn = [&]() -> QQuickItem * {
        if (navigator->property("busy").toBool())
            return nullptr;
        QList<QQuickItem *> hosts;
        QList<QQuickItem *> pending{view.rootItem()};
        while (!pending.isEmpty()) {
            QQuickItem *item = pending.takeFirst();
            if (QString::fromLatin1(item->metaObject()->className()).startsWith(QLatin1String("PageHost"))
                && item->property("overShell").toBool())
                hosts << item;
            pending << item->childItems();
        }
        return hosts.size() == 1 ? hosts.first() : nullptr;
    };
    const auto colorOf = [](QQuickItem *host) { return host->property("color").value<QColor>(); };
    for (const auto mode : {AppThemeModeNotifier::Light, AppThemeModeNotifier::Dark}) {
        SCOPED_TRACE(mode == AppThemeModeNotifier::Dark ? "dark" : "light");
        AppThemeModeNotifier::instance().setMode(mode);
        AppRouter::instance().push(QStringLiteral("/book/local-k"));
        QQuickItem *reader = nullptr;
        ASSERT_TRUE(waitUntil([&] { return reader = pageIn(); }));
        EXPECT_EQ(colorOf(reader), QColor(Qt::black));
        EXPECT_FALSE(reader->property("paintsBackdrop").toBool());
        EXPECT_EQ(window.color(), QColor(Qt::black));
        // The shell below, cleared in another colour, keeps its own fill (seen while a page moves over it).
        EXPECT_EQ(findByType(view.rootItem(), "RootShellView")->property("color").value<QColor>().alpha(), 255);
        EXPECT_EQ(window.grabWindow().pixelColor(500, 350), QColor(Qt::black));
        AppRouter::instance().pop();
        AppRouter::instance().push(QStringLiteral("/notifications"));
        QQuickItem *inbox = nullptr;
        ASSERT_TRUE(waitUntil([&] { return inbox = pageIn(); }));
        EXPECT_NE(colorOf(inbox), QColor(Qt::black));
        EXPECT_EQ(window.color(), colorOf(inbox));
        // Under a page the shell fills again, even where the window is cleared in its colour (a see-through page
        // draws a copy of it).
        EXPECT_EQ(findByType(view.rootItem(), "RootShellView")->property("color").value<QColor>().alpha(), 255);
        AppRouter::instance().pop();
        // Back at the shell, with no page over it, before the next theme.
        ASSERT_TRUE(waitUntil([&] { return rootPageHost(view.rootItem()) == nullptr; }));
        // There the window is cleared with the theme's background, and the shell paints no fill of its own over it.
        QQuickItem *shell = findByType(view.rootItem(), "RootShellView");
        ASSERT_TRUE(shell);
        EXPECT_EQ(window.color(), navigator->property("backdrop").value<QColor>());
        EXPECT_EQ(shell->property("color").value<QColor>().alpha(), 0);
    }
    AppThemeModeNotifier::instance().setMode(AppThemeModeNotifier::Light);
}

// A page over the shell goes as the stack lets it go, popped or reset away, with no collection of the script
// engine: left to the collector it lived on with its screen, and at exit went inside the engine's teardown.
// The branch navigator at or under `item` that mirrors `branch`.
static QQuickItem *branchNavigatorOf(QQuickItem *item, int branch)
{
    if (item->objectName() == QLatin1String("branchNavigator") && item->property("branch").toInt() == branch)
        return item;
    for (QQuickItem *child : item->childItems())
        if (QQuickItem *found = branchNavigatorOf(child, branch))
            return found;
    return nullptr;
}

// A launch that lands on another tab before the root is built (a file handed over at start lands on the Books
// tab and opens its reader above it) still makes that tab's pages: leaving the page above showed an empty pane
// beside the sidebar.
// On a narrow window a tab's own page collapses the floating dock to its current tab when its list is scrolled
// down past its first rows, and expands it again when scrolled back up: the wheel turned over the settings page.
TEST_F(ShellAtTheLibrary, ScrollingATabsPageCollapsesTheDockAndScrollingBackExpandsIt)
{
    AppMain::registerScreens();
    AppRouter::instance().go(QStringLiteral("/settings"));
    QQuickWindow window;
    window.resize(420, 520);
    RootView view(&window);
    // The page is built and its list found.
    ASSERT_TRUE(showRootView(window, view, 2500));
    const auto collapsed = [] { return UiSwitches::instance().navChromeCollapsed(); };
    ASSERT_FALSE(collapsed());

    const QPointF over(200, 250);
    for (int i = 0; i < 12 && !collapsed(); ++i)
        turnWheel(&window, over, -120);
    EXPECT_TRUE(waitUntil(collapsed)) << "a run down past 120 collapses the dock";
    for (int i = 0; i < 12 && collapsed(); ++i)
        turnWheel(&window, over, 120);
    EXPECT_TRUE(waitUntil([&] { return !collapsed(); })) << "scrolling back up expands it";
}

TEST_F(ShellAtTheLibrary, TheTabALaunchLandsOnShowsItsPagesUnderThePageAbove)
{
    const int books = static_cast<int>(AppTab::books);
    ASSERT_EQ(RouteTable::branchRoot(books), QStringLiteral("/tab/books"));
    AppRouter::instance().go(QStringLiteral("/tab/books"));
    AppRouter::instance().push(QStringLiteral("/notifications"));
    QQuickWindow window;
    window.resize(1200, 820);
    RootView view(&window);
    ASSERT_TRUE(showRootView(window, view, 500));
    ASSERT_TRUE(QTest::qWaitFor([&] { return rootPageHost(view.rootItem()) != nullptr; }, 20000));
    AppRouter::instance().pop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return rootPageHost(view.rootItem()) == nullptr; }, 20000));
    QPointer<QQuickItem> nav;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (nav = branchNavigatorOf(view.rootItem(), books)) != nullptr; }, 20000));
    EXPECT_TRUE(nav->isVisible());
    EXPECT_GT(nav->width(), 0);
    EXPECT_EQ(nav->property("depth").toInt(), 1);
    // Moving to another tab and back keeps the branch made, with its page.
    AppRouter::instance().selectBranch(0);
    AppRouter::instance().selectBranch(books);
    QTest::qWait(100);
    ASSERT_TRUE(nav);
    EXPECT_TRUE(nav->isVisible());
}

TEST_F(ShellAtTheLibrary, PagesOverTheShellGoWhenTheStackLetsThemGo)
{
    QQuickWindow window;
    window.resize(1200, 820);
    RootView view(&window);
    ASSERT_TRUE(showRootView(window, view, 500));
    for (const bool reset : {false, true}) {
        SCOPED_TRACE(reset ? "reset" : "popped");
        AppRouter::instance().push(QStringLiteral("/notifications"));
        QPointer<QQuickItem> host;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (host = rootPageHost(view.rootItem())) != nullptr; }, 20000));
        if (reset)
            AppRouter::instance().go(QStringLiteral("/"));
        else
            AppRouter::instance().pop();
        EXPECT_TRUE(QTest::qWaitFor([&] { return host.isNull(); }, 20000));
        EXPECT_EQ(rootPageHost(view.rootItem()), nullptr);
    }
}

// A sheet belongs to the page in front when it opened, whether the page made it or the root made it for that page:
// a move that puts another page in front (another tab, a page over the shell) closes it; a resize that keeps the
// page keeps the sheet.
TEST_F(ShellAtTheLibrary, SheetsLeaveWithThePageTheyWereOpenedFor)
{
    QQuickWindow window;
    window.resize(1200, 820);
    RootView view(&window);
    ASSERT_TRUE(showRootView(window, view, 500));
    const auto openSheet = [&]() -> QObject * {
        const QList<QObject *> shown = OverlayPopups::stack(window);
        for (auto it = shown.crbegin(); it != shown.crend(); ++it)
            if ((*it)->property("modal").toBool())
                return *it;
        return nullptr;
    };
    const auto library = [&] { return findItemByName(view.rootItem(), QStringLiteral("libraryScreen")); };
    struct Opener {
        const char *name;
        std::function<void()> open;
    };
    const Opener openers[] = {
        {"the library's add panel", [&] { QMetaObject::invokeMethod(library(), "openAddPanel"); }},
        {"the add-novel sheet", [] { BookIntakeHub::instance().showAddNovelSheet(QStringLiteral("https://novels.invalid/book/7")); }},
        {"the import sheet", [] { BookIntakeHub::instance().showImportSheet(); }},
    };
    const struct {
        bool push;
        const char *location;
    } moves[] = {{false, "/settings"}, {true, "/notifications"}};
    for (const Opener &opener : openers) {
        for (const auto &move : moves) {
            SCOPED_TRACE(std::string(opener.name) + " " + move.location);
            AppRouter::instance().go(QStringLiteral("/"));
            ASSERT_TRUE(waitUntil([&] { return library() && library()->isVisible() && !openSheet(); }));
            opener.open();
            QPointer<QObject> sheet;
            ASSERT_TRUE(waitUntil([&] { return (sheet = openSheet()) && sheet->property("opened").toBool(); }));
            for (const int width : {500, 1200}) {
                window.resize(width, 820);
                QTest::qWait(200);
            }
            ASSERT_TRUE(sheet && sheet->property("visible").toBool()) << "the page is still in front";
            if (move.push)
                AppRouter::instance().push(QString::fromLatin1(move.location));
            else
                AppRouter::instance().go(QString::fromLatin1(move.location));
            EXPECT_TRUE(waitUntil([&] { return !sheet || !sheet->property("visible").toBool(); }))
                << "the sheet stayed over the page in front now";
        }
    }
}

// An object made from `qml` in the root view's engine, its parent the view's root item.
static std::unique_ptr<QObject> makeOnRoot(RootView &view, const QByteArray &qml)
{
    QQmlComponent component(qmlEngine(view.rootItem()));
    component.setData(qml, QUrl());
    std::unique_ptr<QObject> made(component.createWithInitialProperties(
        {{QStringLiteral("parent"), QVariant::fromValue(view.rootItem())}}));
    EXPECT_TRUE(made) << qPrintable(component.errorString());
    return made;
}

// A page over the whole root whose taps beneath everything count in `below`, with a modal `sheet` over it made
// of `sheetBody`.
static std::unique_ptr<QObject> tappedPageUnderASheet(RootView &view, const QByteArray &sheetBody)
{
    return makeOnRoot(view, "import QtQuick\nimport QtQuick.Controls\n"
                            "Item { id: page; anchors.fill: parent; z: 100; property int below: 0; property int inside: 0\n"
                            "  TapHandler { onTapped: page.below++ }\n"
                            "  property Popup sheet: Popup { parent: page.Overlay.overlay; modal: true; "
                                + sheetBody + " }\n}\n");
}

// A click inside a modal sheet goes to the sheet only: the tap handlers of the page's rows beneath it (a settings
// switch under a sheet's choice) took it too. Without a sheet the page has its clicks again.
TEST_F(ShellAtTheLibrary, AClickInAModalSheetReachesNothingBeneathIt)
{
    QQuickWindow window;
    window.resize(1000, 700);
    RootView view(&window);
    ASSERT_TRUE(showRootView(window, view, 500));
    std::unique_ptr<QObject> page = tappedPageUnderASheet(
        view, "x: 100; y: 100; width: 300; height: 200; Item { anchors.fill: parent; TapHandler { onTapped: page.inside++ } }");
    ASSERT_TRUE(page);
    auto *sheet = page->property("sheet").value<QObject *>();
    QMetaObject::invokeMethod(sheet, "open");
    ASSERT_TRUE(waitUntil([&] { return sheet->property("opened").toBool(); }));
    QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(250, 200));
    EXPECT_TRUE(waitUntil([&] { return page->property("inside").toInt() == 1; }));
    QTest::qWait(100);
    EXPECT_EQ(page->property("below").toInt(), 0) << "the row beneath the sheet was tapped too";

    QMetaObject::invokeMethod(sheet, "close");
    ASSERT_TRUE(waitUntil([&] { return !sheet->property("visible").toBool(); }));
    QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(250, 200));
    EXPECT_TRUE(waitUntil([&] { return page->property("below").toInt() == 1; }));
}

// A page pushed over the shell takes the keyboard focus, so its own keys answer at once: the audiobook player's
// Escape leaves it, also when the focus was nowhere before (a file handed over while the window sat idle).
TEST_F(ShellAtTheLibrary, APageShownOverTheShellTakesTheKeyboard)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("KeyedPage.qml"));
    {
        QFile page(file);
        ASSERT_TRUE(page.open(QIODevice::WriteOnly));
        page.write("import QtQuick\nFocusScope { property var args; property int escapes: 0\n"
                   "    Keys.onEscapePressed: escapes++ }\n");
    }
    ScreenRegistry::instance().registerScreen(QStringLiteral("AudiobookPlayerScreen"), QUrl::fromLocalFile(file));

    QQuickWindow window;
    window.resize(1000, 700);
    RootView view(&window);
    ASSERT_TRUE(showRootView(window, view, 500));
    if (QQuickItem *focused = window.activeFocusItem())
        focused->setFocus(false);
    AppRouter::instance().push(QStringLiteral("/audiobook/local-k"));
    QQuickItem *page = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (page = findByType(view.rootItem(), "KeyedPage")) != nullptr; }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return page->hasActiveFocus(); }, 3000));
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_EQ(page->property("escapes").toInt(), 1);
    AppRouter::instance().pop();

    // Reached by replacing the stack (the router's go, as a link or the launch's resume does), it takes the
    // keyboard too.
    ASSERT_TRUE(waitUntil([&] { return !findByType(view.rootItem(), "KeyedPage"); }));
    AppRouter::instance().go(QStringLiteral("/audiobook/local-k"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return (page = findByType(view.rootItem(), "KeyedPage")) != nullptr; }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return page->hasActiveFocus(); }, 3000));
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_EQ(page->property("escapes").toInt(), 1);
    AppRouter::instance().go(QStringLiteral("/"));
}

// A notice given while a sheet is open shows above the sheet's scrim, not dimmed under it, and its action takes
// the click: the overlay handed that press to the sheet as a press outside it, so the sheet closed (or swallowed
// it) and the notice's undo never ran; a press beside the notice is still the sheet's. Once the notice has gone,
// the window's overlay keeps only its popups again.
TEST_F(ShellAtTheLibrary, ANoticeGivenUnderAnOpenSheetShowsAboveItAndTakesItsClick)
{
    QQuickWindow window;
    window.resize(1000, 700);
    RootView view(&window);
    ASSERT_TRUE(showRootView(window, view, 500));
    std::unique_ptr<QObject> sheet = makeOnRoot(view, "import QtQuick.Controls\nPopup { modal: true; width: 300; height: 200 }");
    ASSERT_TRUE(sheet);
    QMetaObject::invokeMethod(sheet.get(), "open");
    ASSERT_TRUE(waitUntil([&] { return sheet->property("opened").toBool(); }));
    QQuickItem *snack = findItemByName(view.rootItem(), QStringLiteral("appSnackBar"));
    ASSERT_TRUE(snack);
    const auto onOverlay = [&] {
        for (QQuickItem *up = snack->parentItem(); up; up = up->parentItem())
            if (up->inherits("QQuickOverlay"))
                return true;
        return false;
    };
    EXPECT_FALSE(onOverlay());

    AppNotices::instance().showText(QStringLiteral("Saved to your notebook"));
    ASSERT_TRUE(waitUntil([&] { return snack->property("showing").toBool(); }));
    ASSERT_TRUE(onOverlay());
    QQuickItem *layer = snack->parentItem();
    while (layer->parentItem() && !layer->parentItem()->inherits("QQuickOverlay"))
        layer = layer->parentItem();
    auto *popupItem = sheet->property("contentItem").value<QQuickItem *>()->parentItem();
    EXPECT_GT(layer->z(), popupItem->z()) << "above the sheet";

    QQuickItem *action = findItemByName(snack, QStringLiteral("appSnackAction"));
    ASSERT_TRUE(action);
    int undone = 0;
    AppNotices::instance().show(QStringLiteral("1 rule added"), QStringLiteral("Undo"), std::chrono::seconds(6),
                                [&undone] { ++undone; });
    ASSERT_TRUE(waitUntil([&] { return action->isVisible() && action->width() > 0; }));
    QTest::qWait(50); // laid out where it shows
    const QPoint at = action->mapToScene(QPointF(action->width() / 2, action->height() / 2)).toPoint();
    QTest::mouseClick(&window, Qt::LeftButton, {}, at);
    EXPECT_TRUE(waitUntil([&] { return undone == 1; })) << "the click did not reach the notice's action";
    EXPECT_TRUE(sheet->property("opened").toBool()) << "the sheet took the click as a press outside it";

    // Beside the notice (its row at the window's bottom, left of the box) the press is the sheet's again.
    AppNotices::instance().show(QStringLiteral("1 rule added"), QStringLiteral("Undo"), std::chrono::seconds(6),
                                [&undone] { ++undone; });
    ASSERT_TRUE(waitUntil([&] { return action->isVisible(); }));
    QTest::qWait(50);
    const QPoint beside(100, action->mapToScene(QPointF(0, action->height() / 2)).toPoint().y());
    QTest::mouseClick(&window, Qt::LeftButton, {}, beside);
    EXPECT_TRUE(waitUntil([&] { return !sheet->property("visible").toBool(); })) << "a press beside the notice";
    EXPECT_EQ(undone, 1);
    AppNotices::instance().hideCurrent();
    ASSERT_TRUE(waitUntil([&] { return !snack->property("showing").toBool(); }));
    EXPECT_FALSE(onOverlay());
}

// A press anywhere on a notice is the notice's: its action runs and the page's rows beneath (shelf cards with
// tap handlers) never hear of it, also for a click that lands at once, with no move over the notice first,
// while the sheet it was given from is still fading out.
TEST_F(ShellAtTheLibrary, APressOnANoticeNeverReachesThePageBeneath)
{
    QQuickWindow window;
    window.resize(1000, 700);
    RootView view(&window);
    ASSERT_TRUE(showRootView(window, view, 500));
    std::unique_ptr<QObject> page = tappedPageUnderASheet(
        view, "width: 300; height: 200; exit: Transition { NumberAnimation { property: \"opacity\"; to: 0; duration: 300 } }");
    ASSERT_TRUE(page);
    QQuickItem *snack = findItemByName(view.rootItem(), QStringLiteral("appSnackBar"));
    ASSERT_TRUE(snack);
    QQuickItem *box = findItemByName(snack, QStringLiteral("appSnackBox"));
    QQuickItem *action = findItemByName(snack, QStringLiteral("appSnackAction"));
    ASSERT_TRUE(box && action);
    int undone = 0;
    const auto show = [&] {
        AppNotices::instance().show(QStringLiteral("Novel marked Reading"), QStringLiteral("Undo"), std::chrono::seconds(6),
                                    [&undone] { ++undone; });
        return waitUntil([&] { return action->isVisible() && action->width() > 0 && box->height() > 0; });
    };
    const auto centre = [](QQuickItem *item) { return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint(); };

    auto *sheet = page->property("sheet").value<QObject *>();
    QMetaObject::invokeMethod(sheet, "open");
    ASSERT_TRUE(waitUntil([&] { return sheet->property("opened").toBool(); }));
    QMetaObject::invokeMethod(sheet, "close");
    ASSERT_TRUE(show());
    ASSERT_TRUE(sheet->property("visible").toBool()) << "still fading out";
    QTest::mouseClick(&window, Qt::LeftButton, {}, centre(action));
    EXPECT_TRUE(waitUntil([&] { return undone == 1; })) << "the click did not reach the notice's action";
    ASSERT_TRUE(waitUntil([&] { return !sheet->property("visible").toBool(); }));

    // Anywhere on the box: its text, its edges, just beside the action.
    for (const QPointF at : {QPointF(0.1, 0.5), QPointF(0.5, 0.5), QPointF(0.02, 0.05), QPointF(0.98, 0.95)}) {
        ASSERT_TRUE(show());
        QTest::qWait(50);
        const QPoint point = box->mapToScene(QPointF(box->width() * at.x(), box->height() * at.y())).toPoint();
        QTest::mouseClick(&window, Qt::LeftButton, {}, point);
        QTest::qWait(100);
        EXPECT_EQ(page->property("below").toInt(), 0) << "a press on the notice at " << at.x() << "," << at.y();
    }
    AppNotices::instance().hideCurrent();
    ASSERT_TRUE(waitUntil([&] { return !snack->property("showing").toBool(); }));
    QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(500, 600));
    EXPECT_TRUE(waitUntil([&] { return page->property("below").toInt() == 1; })) << "the page has its clicks again";
}

// The window's notices stand above a page's bottom action bar while it shows, however tall it is, and go back
// to their place above the shell's bottom chrome once it has gone.
TEST_F(ShellAtTheLibrary, NoticesStandAboveAPagesActionBar)
{
    QQuickWindow window;
    window.resize(1000, 700);
    RootView view(&window);
    ASSERT_TRUE(showRootView(window, view, 500));
    std::unique_ptr<QObject> bar = makeOnRoot(
        view, "import QtQuick\nimport Velmora.Components\n"
              "Rectangle { anchors.left: parent.left; anchors.right: parent.right; anchors.bottom: parent.bottom\n"
              "  height: 160; z: 100; FloatingClearanceArea {} }\n");
    ASSERT_TRUE(bar);
    auto *barItem = qobject_cast<QQuickItem *>(bar.get());
    QQuickItem *box = findItemByName(view.rootItem(), QStringLiteral("appSnackBox"));
    ASSERT_TRUE(box);
    AppNotices::instance().show(QStringLiteral("Refresh failed"), QString(), std::chrono::seconds(6), nullptr);
    ASSERT_TRUE(waitUntil([&] { return box->isVisible() && box->height() > 0; }));
    const auto bottom = [&] { return box->mapToScene(QPointF(0, box->height())).y(); };
    const qreal barTop = barItem->mapToScene(QPointF(0, 0)).y();
    EXPECT_TRUE(waitUntil([&] { return bottom() <= barTop; })) << bottom() << " over the bar at " << barTop;
    bar.reset();
    EXPECT_TRUE(waitUntil([&] { return bottom() > barTop; })) << "back above the shell's chrome only";
    AppNotices::instance().hideCurrent();
}

// The pane key (F6) moves the keyboard from the page to the sidebar's topmost control (the search button, or
// the edit header's Done) and back to the page; what the keyboard reached works with Enter.
TEST_F(ShellAtTheLibrary, ThePaneKeyMovesTheKeyboardBetweenSidebarAndPage)
{
    QQuickWindow window;
    window.resize(1400, 820);
    RootView view(&window);
    ASSERT_TRUE(showRootView(window, view, 500));
    int palettes = 0;
    AppShortcutsHooks::instance().showCommandPalette = [&palettes] { ++palettes; };
    QQuickItem *sidebar = findItemByName(view.rootItem(), QStringLiteral("desktop-sidebar"));
    QQuickItem *content = findItemByName(view.rootItem(), QStringLiteral("desktop-content"));
    ASSERT_TRUE(sidebar && content);
    const auto focusIn = [&](QQuickItem *pane) {
        QQuickItem *focused = window.activeFocusItem();
        return focused && pane->isAncestorOf(focused);
    };

    QTest::keyClick(&window, Qt::Key_F6);
    ASSERT_TRUE(QTest::qWaitFor([&] { return focusIn(sidebar); }, 2000));
    EXPECT_EQ(window.activeFocusItem()->objectName(), QStringLiteral("sidebarSearch")) << "the topmost control, not the list";
    QTest::keyClick(&window, Qt::Key_Return);
    EXPECT_EQ(palettes, 1) << "Enter on the search button opens the palette";
    QTest::keyClick(&window, Qt::Key_F6);
    EXPECT_TRUE(QTest::qWaitFor([&] { return focusIn(content); }, 2000)) << "back on the page";

    QTest::keyClick(&window, Qt::Key_F6);
    ASSERT_TRUE(focusIn(sidebar));
    QTest::keyClick(&window, Qt::Key_Tab); // Novels,
    QTest::keyClick(&window, Qt::Key_Tab); // then Books
    QTest::keyClick(&window, Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return AppRouter::instance().currentBranch() == 4; }, 2000))
        << "Enter opened the books row";

    SidebarLayoutNotifier::instance().setEditing(true);
    // The sidebar's column places the edit header at its next polish, as before a frame a user could press in.
    ASSERT_TRUE(QQuickTest::qWaitForPolish(&window));
    QTest::keyClick(&window, Qt::Key_F6);
    if (!focusIn(sidebar))
        QTest::keyClick(&window, Qt::Key_F6);
    ASSERT_TRUE(QTest::qWaitFor([&] { return focusIn(sidebar); }, 2000));
    EXPECT_EQ(window.activeFocusItem()->objectName(), QStringLiteral("sidebarEditDone"));
    QTest::keyClick(&window, Qt::Key_Return);
    EXPECT_FALSE(SidebarLayoutNotifier::instance().editing()) << "Enter on Done ends the edit mode";
}

// Every place the sidebar can hold, put in it and clicked as a user clicks it, lands on its route and shows its
// screen: a tab's branch root and a page's own route; Collections, with no category yet, shows no row.
TEST_F(ShellAtTheLibrary, EverySidebarEntryLandsOnItsScreen)
{
    // The pages that reach the network (books, discover, voices) do it through the shared client, on loopback.
    FakeApiServer api(1);
    startSharedClientAgainst(api, {}, std::chrono::milliseconds(1000));
    AppMain::registerScreens(); // as the start-up does: the pages of the areas above the root view
    for (const SidebarEntryInfo &info : sidebarEntries())
        SidebarLayoutNotifier::instance().addById(QString::fromLatin1(info.id));

    QQuickWindow window;
    window.resize(1400, 1700); // every row on screen at once
    RootView view(&window);
    ASSERT_TRUE(showRootView(window, view, 500));

    // The wallet greets a first visit with a dialog that stays over whatever comes next: it is clicked last.
    QList<SidebarEntryInfo> order(sidebarEntries().begin(), sidebarEntries().end());
    std::stable_partition(order.begin(), order.end(), [](const SidebarEntryInfo &e) { return e.entry != SidebarEntry::wallet; });
    for (const SidebarEntryInfo &info : order) {
        const QString id = QString::fromLatin1(info.id);
        SCOPED_TRACE(id.toStdString());
        // Each click starts from the library with nothing above the shell (a page that was there has left).
        AppRouter::instance().go(QStringLiteral("/"));
        if (id == QLatin1String("tab:library")) // the library itself: start from another tab
            AppRouter::instance().selectBranch(1);
        QTest::qWait(500);
        QQuickItem *row = nullptr;
        for (QQuickItem *candidate : sidebarRows(view.rootItem()))
            if (!row && candidate->property("modelData").toMap().value("id").toString() == id && shownOnScreen(candidate))
                row = candidate;
        if (id == QLatin1String("collections")) {
            // With no category, Collections has no row: the categories are its rows.
            EXPECT_EQ(row, nullptr);
            continue;
        }
        ASSERT_TRUE(row) << "the row is in the sidebar";
        const QPointF centre = row->mapToScene(QPointF(row->width() / 2, row->height() / 2));
        QTest::mouseClick(&window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
        QTest::qWait(400);

        QString location;
        QString screen;
        if (info.tab) {
            location = RouteTable::branchRoot(AppTabs::branch(*info.tab));
            EXPECT_EQ(AppRouter::instance().currentBranch(), AppTabs::branch(*info.tab));
        } else if (info.route) {
            location = QString::fromLatin1(info.route);
        } else { // collections
            location = QStringLiteral("/");
            EXPECT_EQ(AppRouter::instance().currentBranch(), 0);
            EXPECT_TRUE(waitUntil([&] {
                QQuickItem *library = shownOfType(sceneRootOf(&window), QStringLiteral("LibraryScreen"));
                QObject *sheet = library ? library->findChild<QObject *>(QStringLiteral("libraryManageSheet")) : nullptr;
                return sheet && sheet->property("opened").toBool();
            })) << "the categories manager is open";
        }
        const std::optional<RouteMatch> match = RouteTable::match(location);
        ASSERT_TRUE(match && match->route);
        screen = match->route->screen;
        EXPECT_EQ(AppRouter::instance().path(), match->path);
        EXPECT_TRUE(waitUntil([&] { return shownOfType(sceneRootOf(&window), screen) != nullptr; }))
            << "shows " << screen.toStdString();
        // A page pushed over the shell shows a way back.
        if (info.route && AppRouter::instance().entries(-1).size() > 1) {
            QQuickItem *host = rootPageHost(view.rootItem());
            ASSERT_TRUE(host);
            EXPECT_TRUE(QTest::qWaitFor([&] { return shownBackArrow(host) != nullptr; }, 3000)) << "a way back";
        }
        // Escape closes what the click opened (the categories manager is a popup over the library, which never
        // takes the keyboard focus).
        if (QQuickItem *library = shownOfType(sceneRootOf(&window), QStringLiteral("LibraryScreen")))
            if (QObject *sheet = library->findChild<QObject *>(QStringLiteral("libraryManageSheet"))) {
                QTest::keyClick(&window, Qt::Key_Escape);
                EXPECT_TRUE(QTest::qWaitFor([&] { return !sheet->property("visible").toBool(); }, 3000))
                    << "Escape closes the categories manager";
            }
    }
}

namespace {

// The page a shown branch navigator holds in front, or null.
QQuickItem *shownBranchPage(QQuickItem *item)
{
    if (!shownOnScreen(item))
        return nullptr;
    if (item->objectName() == QLatin1String("branchNavigator"))
        return item->property("currentItem").value<QQuickItem *>();
    for (QQuickItem *child : item->childItems())
        if (QQuickItem *page = shownBranchPage(child))
            return page;
    return nullptr;
}

// A location of the route, with a made-up value in each parameter.
QString sampleLocation(const RouteDef &route)
{
    QStringList segments;
    for (const QString &segment : route.pattern.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        segments << (segment == QLatin1String(":status") ? QStringLiteral("reading")
                     : segment.startsWith(QLatin1Char(':')) ? QStringLiteral("sample-1") : segment);
    return QLatin1Char('/') + segments.join(QLatin1Char('/'));
}

} // namespace

// Every route of the table whose page shows a back arrow: the arrow's click and Escape, pressed on the window,
// land on the same place, in the narrow and in the wide shell. Escape did nothing on the pages without a key
// handler of their own (the system voices, my feedback, the free classics).
TEST_F(ShellAtTheLibrary, EscapeLeavesEveryPageWithABackArrowAsTheArrowDoes)
{
    FakeApiServer api(1);
    startSharedClientAgainst(api, {}, std::chrono::milliseconds(1000));
    AppMain::registerScreens();
    QQuickWindow window;
    RootView view(&window);
    window.resize(599, 820);
    ASSERT_TRUE(showRootView(window, view, 500));
    // Pages that are no page to go back from: the forced update and the first run hold the whole window; the
    // readers and the in-app browser keep Escape for their own order (their own tests drive it); the book route
    // only decides which reader opens. The two comment feeds are left to the community feed's own test below:
    // the comment lists are kept process-wide, and a feed made here, in this test's scope, left the next test's
    // feed a list of this scope's.
    const QStringList ownEscape{"/force-update", "/onboarding", "/novel/:key/reader/:idx", "/book/:key",
                                "/audiobook/:key", "/discover/browser", "/community", "/novel/:key/comments"};
    QStringList walked;
    QStringList withoutArrow;
    QStringList leftAtOnce;
    QStringList typedFirst;
    for (int width : {599, 1000}) {
        window.resize(width, 820);
        for (const RouteDef &route : RouteTable::routes()) {
            if (!route.redirectTo.isEmpty() || ownEscape.contains(route.pattern)
                || (route.branch >= 0 && route.pattern == RouteTable::branchRoot(route.branch)))
                continue; // a tab's first page has nothing to go back to
            const QString location = sampleLocation(route);
            SCOPED_TRACE((location + QStringLiteral(" at %1").arg(width)).toStdString());
            qInfo().noquote() << "escape walk:" << location << width;
            AppRouter::instance().go(route.branch > 0 ? RouteTable::branchRoot(route.branch) : QStringLiteral("/"));
            QTest::qWait(100);
            // The page shown: the top page of the root stack, else the top page of the tab in front.
            const auto shownPage = [&]() -> QQuickItem * {
                QQuickItem *host = nullptr;
                for (QQuickItem *page : view.rootItem()->findChildren<QQuickItem *>(QStringLiteral("routedPage")))
                    if (page->property("overShell").toBool() && shownOnScreen(page))
                        host = page;
                if (!host)
                    host = shownBranchPage(view.rootItem());
                return host && shownOnScreen(host) ? host : nullptr;
            };
            const auto showPage = [&]() -> QQuickItem * {
                AppRouter::instance().push(location);
                (void)waitUntil([&] { return AppRouter::instance().path() == location && shownPage(); }, 5000);
                QTest::qWait(250);
                // A dialog the page greets with (the wallet's first visit) takes Escape first, and the page stays.
                if (OverlayPopups::topmostBlocking(window)) {
                    QTest::keyClick(&window, Qt::Key_Escape);
                    EXPECT_TRUE(waitUntil([&] { return !OverlayPopups::topmostBlocking(window); })) << "closes the dialog";
                    EXPECT_EQ(AppRouter::instance().path(), location) << "and keeps the page";
                }
                return AppRouter::instance().path() == location ? shownPage() : nullptr;
            };
            QQuickItem *screen = showPage();
            if (!screen) {
                leftAtOnce << location; // a page that leaves by itself without its input (the rule-pack link's)
                continue;
            }
            QQuickItem *arrow = shownBackArrow(screen);
            if (!arrow) {
                withoutArrow << location;
                continue;
            }
            const QPointF centre = arrow->mapToScene(QPointF(arrow->width() / 2, arrow->height() / 2));
            QTest::mouseClick(&window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
            ASSERT_TRUE(waitUntil([&] { return AppRouter::instance().path() != location; }, 5000)) << "the arrow leaves";
            const QString landed = AppRouter::instance().location();
            QTest::qWait(300);

            screen = showPage();
            ASSERT_TRUE(screen);
            // A field that took the keyboard as its page opened (a search) keeps the first Escape: the typing
            // ends there, the page stays, and the next Escape leaves it.
            const auto inField = [&] {
                QQuickItem *focused = window.activeFocusItem();
                return focused && (focused->inherits("QQuickTextInput") || focused->inherits("QQuickTextEdit"))
                       && !focused->property("readOnly").toBool();
            };
            // A busy dialog the page shows while it loads (the account's) closes by itself.
            (void)waitUntil([&] { return !OverlayPopups::topmostBlocking(window); }, 3000);
            if (inField()) {
                QTest::keyClick(&window, Qt::Key_Escape);
                QTest::qWait(200);
                EXPECT_FALSE(inField()) << "the field gives up the keyboard";
                EXPECT_EQ(AppRouter::instance().path(), location) << "and the page stays";
                typedFirst << location;
            }
            QTest::keyClick(&window, Qt::Key_Escape);
            EXPECT_TRUE(waitUntil([&] { return AppRouter::instance().location() == landed; }))
                << "Escape stays on " << AppRouter::instance().location().toStdString() << ", the arrow went to "
                << landed.toStdString();
            walked << location;
        }
    }
    qInfo() << "Escape left" << walked.size() << "pages; no back arrow on" << withoutArrow << "; not staying"
            << leftAtOnce << "; a field first on" << typedFirst;
    EXPECT_GE(walked.size(), 120);
    for (const char *page : {"/tts-system-voices", "/settings/feedback", "/catalog", "/progress/style"})
        EXPECT_TRUE(walked.contains(QString::fromLatin1(page))) << page;
    AppRouter::instance().go(QStringLiteral("/"));
}

namespace {

// Where the shell's bottom chrome begins, in the window: the top of the highest of the dock, the pill and the band
// that fades the content out under them, among those shown.
double chromeTop(QQuickWindow &window, QQuickItem *root)
{
    double top = window.height();
    const auto take = [&](QQuickItem *item) {
        if (item && shownOnScreen(item) && item->isEnabled() && item->height() > 0)
            top = std::min(top, item->mapToScene(QPointF(0, 0)).y());
    };
    take(findItemByName(root, QStringLiteral("dockedPill")));
    take(findItemByName(root, QStringLiteral("desktopPill")));
    take(findByType(root, "FloatingDock"));
    for (QQuickItem *band : root->findChildren<QQuickItem *>(QStringLiteral("chromeFade")))
        take(band);
    return top;
}

// The lowest text shown in `item`'s subtree, in the window (a row's caption, a button's label); -1 without one.
double lowestText(QQuickItem *item)
{
    double bottom = -1;
    if (!shownOnScreen(item))
        return bottom;
    if (item->inherits("QQuickText") && !item->property("text").toString().isEmpty() && item->height() > 0)
        bottom = item->mapToScene(QPointF(0, item->height())).y();
    for (QQuickItem *child : item->childItems())
        bottom = std::max(bottom, lowestText(child));
    return bottom;
}

// The tallest flickable shown at or under `item`: a page's main scroll.
QQuickItem *mainFlickable(QQuickItem *item)
{
    QQuickItem *best = nullptr;
    std::function<void(QQuickItem *)> walk = [&](QQuickItem *i) {
        if (!shownOnScreen(i))
            return;
        if (i->inherits("QQuickFlickable") && i->property("contentHeight").toDouble() > 0
            && (!best || i->height() > best->height()))
            best = i;
        for (QQuickItem *child : i->childItems())
            walk(child);
    };
    walk(item);
    return best;
}

} // namespace

// With a book read last, so the pill shows over the tab roots: at 420, 599, 800 and 1200 px, a page scrolled to its
// end shows its last row, and a detail page its action bar, above the dock, the pill and the band that fades the
// content under them, and a root notice stands above them too. The notice covered the pill below 600 px, the
// novel page's bar lay in the band (its Read button tinted brown), and the shelf's and the Books tab's last rows
// stayed under the pill.
TEST_F(ShellAtTheLibrary, BottomBarsLastRowsAndNoticesStandAboveTheShellsChrome)
{
    FakeApiServer api(1);
    startSharedClientAgainst(api, {}, std::chrono::milliseconds(1000));
    AppMain::registerScreens();
    ChapterStorage::setRootForTests(dataDir.filePath("chapters"));
    WelcomeNovelSeeder::instance().setLocaleForTests(QStringLiteral("en"));
    runTask(WelcomeNovelSeeder::instance().seedIfNeeded());
    startAtTheLibraryAfterAReading();
    QQuickWindow window;
    window.resize(420, 640);
    RootView view(&window);
    ASSERT_TRUE(showRootView(window, view, 500));
    QQuickItem *root = view.rootItem();
    const QString welcome = QStringLiteral("/novel/") + locationSegment(WelcomeNovelSeeder::novelKey());
    const QStringList scrolled{"/", "/discover", "/downloads", "/settings", "/tab/books", "/tab/stats", "/tab/marks",
                               "/tab/vocabulary", "/settings/backup", "/settings/appearance", "/catalog", welcome};
    for (int width : {420, 599, 800, 1200}) {
        window.resize(width, 640);
        for (const QString &location : scrolled) {
            SCOPED_TRACE((location + QStringLiteral(" at %1").arg(width)).toStdString());
            AppRouter::instance().go(location);
            const QString path = RouteTable::match(location)->path;
            ASSERT_TRUE(waitUntil([&] { return AppRouter::instance().path() == path; }));
            QTest::qWait(700);
            QQuickItem *page = shownBranchPage(root);
            ASSERT_TRUE(page);
            if (QQuickItem *flick = mainFlickable(page)) {
                const double end = flick->property("contentHeight").toDouble() + flick->property("originY").toDouble()
                                   + flick->property("bottomMargin").toDouble() - flick->height();
                flick->setProperty("contentY", std::max(flick->property("originY").toDouble(), end));
                QTest::qWait(300);
            }
            const double top = chromeTop(window, root);
            const double last = lowestText(page);
            EXPECT_LE(last, top + 0.5) << "the last row ends at " << last << ", the chrome begins at " << top;
            if (location == welcome) {
                QQuickItem *bar = findItemByName(page, QStringLiteral("novelActionBar"));
                ASSERT_TRUE(bar && shownOnScreen(bar));
                EXPECT_LE(bar->mapToScene(QPointF(0, bar->height())).y(), top + 0.5) << "the action bar";
            }
        }
        // A notice at the library's first page stands above the pill and the dock.
        AppRouter::instance().go(QStringLiteral("/"));
        QTest::qWait(500);
        QQuickItem *box = findItemByName(root, QStringLiteral("appSnackBox"));
        ASSERT_TRUE(box);
        AppNotices::instance().show(QStringLiteral("Refresh failed"), QString(), std::chrono::seconds(6), nullptr);
        ASSERT_TRUE(waitUntil([&] { return box->isVisible() && box->height() > 0; }));
        QTest::qWait(300);
        double pillTop = window.height();
        for (const char *name : {"dockedPill", "desktopPill"})
            if (QQuickItem *pill = findItemByName(root, QString::fromLatin1(name)); pill && shownOnScreen(pill) && pill->isEnabled())
                pillTop = std::min(pillTop, pill->mapToScene(QPointF(0, 0)).y());
        EXPECT_LT(pillTop, window.height()) << "the pill shows at the library at " << width;
        EXPECT_LE(box->mapToScene(QPointF(0, box->height())).y(), pillTop) << "the notice over the pill at " << width;
        AppNotices::instance().hideCurrent();
    }
    NowPlayingHub::instance().setCurrentRead(std::nullopt);
    AppRouter::instance().go(QStringLiteral("/"));
    ChapterStorage::setRootForTests(QString());
}

// The community feed pushed over another page goes back to it, as a page hosted over the shell learns from its
// host whether it can go back; it went to the library instead.
TEST_F(ShellAtTheLibrary, TheCommunityFeedGoesBackToThePageBelowIt)
{
    FakeApiServer api(1);
    startSharedClientAgainst(api, {}, std::chrono::milliseconds(1000));
    AppMain::registerScreens();
    MessageCollector messages;
    QQuickWindow window;
    window.resize(1200, 820);
    RootView view(&window);
    ASSERT_TRUE(showRootView(window, view, 500));
    AppRouter::instance().push(QStringLiteral("/channels"));
    AppRouter::instance().push(QStringLiteral("/community"));
    QQuickItem *feed = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (feed = shownOfType(sceneRootOf(&window), QStringLiteral("CommunityFeedScreen"))) != nullptr; }));
    // Its entry cards keep 20 to either side of the column, the leaderboard's also 16 above it (on the progress
    // page that card keeps only its room above), at a narrow window and a wide one.
    auto *list = qobject_cast<QQuickItem *>(findNamed(feed, "communityFeedList"));
    ASSERT_TRUE(list);
    for (const int width : {420, 1200}) {
        window.resize(width, 820);
        QTest::qWait(200);
        for (const char *name : {"leaderboardCard", "lampsEntryCard"}) {
            QQuickItem *box = nullptr;
            ASSERT_TRUE(waitUntil([&] { return (box = qobject_cast<QQuickItem *>(findNamed(list, name))) != nullptr; })) << name;
            EXPECT_DOUBLE_EQ(box->mapToItem(list, QPointF(0, 0)).x(), 20) << name << " at " << width;
            EXPECT_DOUBLE_EQ(box->width(), list->width() - 40) << name << " at " << width;
        }
        EXPECT_DOUBLE_EQ(qobject_cast<QQuickItem *>(findNamed(list, "leaderboardCard"))->y(), 16) << width;
    }
    EXPECT_TRUE(feed->property("canGoBack").toBool());
    QMetaObject::invokeMethod(feed, "handleBack");
    EXPECT_TRUE(waitUntil([&] { return AppRouter::instance().location() == QLatin1String("/channels"); }))
        << AppRouter::instance().location().toStdString();
    // Escape goes back the same way (the walk over every page with a back arrow leaves this one out).
    AppRouter::instance().push(QStringLiteral("/community"));
    ASSERT_TRUE(waitUntil([&] { return shownOfType(sceneRootOf(&window), QStringLiteral("CommunityFeedScreen")) != nullptr; }));
    QTest::qWait(300);
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return AppRouter::instance().location() == QLatin1String("/channels"); }))
        << AppRouter::instance().location().toStdString();
    AppRouter::instance().go(QStringLiteral("/"));
    for (const QString &m : messages.messages())
        EXPECT_FALSE(m.contains(QLatin1String("read-only property"))) << m.toStdString();
}

// Collections in an expanded sidebar is one row per library category (its colour, name and count); a row shows
// that category on the library tab and is the selected place, and Novels goes back to every novel.
TEST_F(ShellAtTheLibrary, CollectionsAreTheLibrarysCategories)
{
    CategoryService categories(DatabaseService::instance().db());
    const QString fantasy = runTask(categories.createCategory(QStringLiteral("Fantasy"), QStringLiteral("#2E7D32")));
    const QString later = runTask(categories.createCategory(QStringLiteral("Later"), QStringLiteral("not a colour")));
    SidebarLayoutNotifier::instance().addById(QStringLiteral("collections"));

    QQuickWindow window;
    window.resize(1400, 900);
    RootView view(&window);
    ASSERT_TRUE(showRootView(window, view, 500));

    const auto rowsNamed = [&](const QString &objectName) {
        QList<QQuickItem *> rows;
        for (QQuickItem *row : sidebarRows(view.rootItem()))
            if (row->objectName() == objectName && shownOnScreen(row))
                rows << row;
        return rows;
    };
    const auto rowWithId = [&](const QString &id) -> QQuickItem * {
        for (QQuickItem *row : sidebarRows(view.rootItem()))
            if (row->property("modelData").toMap().value("id").toString() == id && shownOnScreen(row))
                return row;
        return nullptr;
    };
    ASSERT_TRUE(waitUntil([&] { return rowsNamed(QStringLiteral("sidebarCategoryRow")).size() == 2; }));
    const QList<QQuickItem *> rows = rowsNamed(QStringLiteral("sidebarCategoryRow"));
    EXPECT_EQ(rows[0]->property("label").toString(), QStringLiteral("Fantasy"));
    EXPECT_EQ(rows[1]->property("label").toString(), QStringLiteral("Later"));
    EXPECT_EQ(rows[0]->property("dot").value<QColor>(), QColor(QStringLiteral("#2E7D32")));
    EXPECT_GT(rows[1]->property("dot").value<QColor>().alpha(), 0) << "an unreadable colour still shows a dot";
    EXPECT_EQ(rowWithId(QStringLiteral("collections")), nullptr) << "the categories stand in for the one row";
    QQuickItem *books = rowWithId(QStringLiteral("tab:books"));
    ASSERT_TRUE(books);
    for (QQuickItem *row : rows) {
        EXPECT_EQ(row->mapToScene(QPointF()).x(), books->mapToScene(QPointF()).x() + 14) << "categories stand indented";
        EXPECT_EQ(row->mapToScene(QPointF(row->width(), 0)).x(), books->mapToScene(QPointF(books->width(), 0)).x());
    }

    AppRouter::instance().selectBranch(1);
    const QPointF centre = rows[1]->mapToScene(QPointF(rows[1]->width() / 2, rows[1]->height() / 2));
    QTest::mouseClick(&window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    EXPECT_TRUE(waitUntil([&] { return LibraryCollectionsDoor::instance().selectedCategory() == later; }));
    EXPECT_EQ(AppRouter::instance().currentBranch(), 0);
    EXPECT_TRUE(waitUntil([&] { return rows[1]->property("selected").toBool(); }));
    EXPECT_FALSE(rows[0]->property("selected").toBool());
    QQuickItem *novels = rowWithId(QStringLiteral("tab:library"));
    ASSERT_TRUE(novels);
    EXPECT_FALSE(novels->property("selected").toBool()) << "the category is the place shown, not every novel";

    const QPointF novelsCentre = novels->mapToScene(QPointF(novels->width() / 2, novels->height() / 2));
    QTest::mouseClick(&window, Qt::LeftButton, Qt::NoModifier, novelsCentre.toPoint());
    EXPECT_TRUE(waitUntil([] { return LibraryCollectionsDoor::instance().selectedCategory().isEmpty(); }));
    EXPECT_TRUE(waitUntil([&] { return novels->property("selected").toBool(); }));
    EXPECT_FALSE(rows[1]->property("selected").toBool());
    // Collapsed, neither the categories nor a Collections row.
    window.resize(800, 900);
    EXPECT_TRUE(waitUntil([&] { return rowsNamed(QStringLiteral("sidebarCategoryRow")).isEmpty(); }));
    EXPECT_EQ(rowWithId(QStringLiteral("collections")), nullptr);
    Q_UNUSED(fantasy);
    LibraryCollectionsDoor::instance().publish({}); // the next test's library starts with none
}

// Beside the Books tab the category rows count that tab's books; beside a library of novels alone they count
// its novels.
TEST_F(ShellAtTheLibrary, TheCategoryRowsCountTheItemsOfTheTabBesideThem)
{
    LibraryShelfKindNotifier::instance().select(LibraryShelfKind::novels);
    CategoryService categories(DatabaseService::instance().db());
    const QString fantasy = runTask(categories.createCategory(QStringLiteral("Fantasy"), QStringLiteral("#2E7D32")));
    for (const char *key : {"b1", "b2"})
        runTask(DatabaseService::instance().db().execute(
            QStringLiteral("INSERT INTO user_books (book_key, title, format, source, created_at) VALUES (?, ?, 'epub', 'local', 0)"),
            {QString::fromLatin1(key), QString::fromLatin1(key)}));
    runTask(categories.setBooksCategories({QStringLiteral("b1"), QStringLiteral("b2")}, {fantasy}));
    SidebarLayoutNotifier::instance().addById(QStringLiteral("collections"));

    QQuickWindow window;
    window.resize(1400, 900);
    RootView view(&window);
    ASSERT_TRUE(showRootView(window, view, 500));
    const auto trailing = [&]() -> QString {
        for (QQuickItem *row : sidebarRows(view.rootItem()))
            if (row->objectName() == QLatin1String("sidebarCategoryRow") && shownOnScreen(row))
                return row->property("trailing").toString();
        return QStringLiteral("no row");
    };
    ASSERT_TRUE(waitUntil([&] { return trailing().isEmpty(); })) << trailing().toStdString();
    AppRouter::instance().selectBranch(AppTabs::branch(AppTab::books));
    EXPECT_TRUE(waitUntil([&] { return trailing() == QLatin1String("2"); })) << trailing().toStdString();
    AppRouter::instance().selectBranch(0);
    EXPECT_TRUE(waitUntil([&] { return trailing().isEmpty(); })) << trailing().toStdString();
    LibraryCollectionsDoor::instance().publish({});
    LibraryCollectionsDoor::instance().publishBooks({});
    LibraryShelfKindNotifier::instance().select(LibraryShelfKind::all);
}

// The expanded sidebar's gaps: 6 between the search button and the first section, whose title stands 16 below
// that and 6 above its first row; 2 below every row, 16 above the next title.
TEST_F(ShellAtTheLibrary, TheSidebarsSectionTitlesKeepTheirGaps)
{
    QQuickWindow window;
    window.resize(1400, 820);
    RootView view(&window);
    ASSERT_TRUE(showRootView(window, view, 500));
    QQuickItem *sidebar = findByType(view.rootItem(), "DesktopSidebar");
    ASSERT_TRUE(sidebar);
    QQuickItem *search = findItemByName(sidebar, QStringLiteral("sidebarSearch"));
    ASSERT_TRUE(search);
    std::function<QQuickItem *(QQuickItem *, const QString &)> shownText = [&](QQuickItem *item, const QString &text) {
        if (item->isVisible() && item->property("text").toString() == text && shownOnScreen(item))
            return item;
        for (QQuickItem *child : item->childItems())
            if (QQuickItem *found = shownText(child, text))
                return found;
        return static_cast<QQuickItem *>(nullptr);
    };
    const AppLocalizations &l10n = AppLocalizations::of();
    QQuickItem *libraryTitle = shownText(sidebar, AppTabs::label(AppTab::library, l10n).toUpper());
    QQuickItem *findTitle = shownText(sidebar, l10n.text(L10n::desktopSidebarFind).toUpper());
    ASSERT_TRUE(libraryTitle && findTitle);
    const auto top = [](QQuickItem *item) { return item->mapToScene(QPointF()).y(); };
    const auto bottom = [](QQuickItem *item) { return item->mapToScene(QPointF(0, item->height())).y(); };
    EXPECT_EQ(top(libraryTitle) - bottom(search), 6 + 16);
    QList<QQuickItem *> rows;
    for (QQuickItem *row : sidebarRows(view.rootItem()))
        if (shownOnScreen(row) && sidebar->isAncestorOf(row))
            rows << row;
    std::sort(rows.begin(), rows.end(), [&](QQuickItem *a, QQuickItem *b) { return top(a) < top(b); });
    const auto firstRowBelow = [&](QQuickItem *title) -> QQuickItem * {
        for (QQuickItem *row : rows)
            if (top(row) > top(title))
                return row;
        return nullptr;
    };
    QQuickItem *firstLibraryRow = firstRowBelow(libraryTitle);
    QQuickItem *firstFindRow = firstRowBelow(findTitle);
    ASSERT_TRUE(firstLibraryRow && firstFindRow);
    EXPECT_EQ(top(firstLibraryRow) - bottom(libraryTitle), 6);
    EXPECT_EQ(top(firstFindRow) - bottom(findTitle), 6);
    QQuickItem *lastLibraryRow = nullptr;
    for (QQuickItem *row : rows)
        if (top(row) < top(findTitle))
            lastLibraryRow = row;
    ASSERT_TRUE(lastLibraryRow);
    EXPECT_EQ(top(findTitle) - bottom(lastLibraryRow), 2 + 16);
}

// The settings pane beside a settings page titles its groups as the sidebar does: 10.5, weight 600, spaced 0.8.
TEST_F(ShellAtTheLibrary, TheSettingsPanesGroupTitlesTakeTheirSize)
{
    AppMain::registerScreens();
    QQuickWindow window;
    window.resize(1400, 820);
    RootView view(&window);
    ASSERT_TRUE(showRootView(window, view, 500));
    AppRouter::instance().go(QStringLiteral("/settings/storage"));
    std::function<QQuickItem *(QQuickItem *)> title = [&](QQuickItem *item) -> QQuickItem * {
        if (item->objectName() == QLatin1String("settingsNavSection") && item->isVisible() && shownOnScreen(item))
            return item;
        for (QQuickItem *child : item->childItems())
            if (QQuickItem *found = title(child))
                return found;
        return nullptr;
    };
    QQuickItem *first = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (first = title(sceneRootOf(&window))) != nullptr; }));
    const QFont font = first->property("font").value<QFont>();
    const QFont wanted = makeTextStyle(QString(), 10.5, 600, 0.8, QColor()).font;
    EXPECT_EQ(font.pixelSize(), wanted.pixelSize());
    EXPECT_DOUBLE_EQ(font.pointSizeF(), wanted.pointSizeF());
    EXPECT_EQ(font.weight(), wanted.weight());
    EXPECT_DOUBLE_EQ(font.letterSpacing(), wanted.letterSpacing());
    AppRouter::instance().go(QStringLiteral("/"));
}

// A selection on the library's shelves owns the bottom of the window: the dock steps away (it would cover the
// selection's action bar), a swipe or a pull cannot leave the tab under it, and moving to another tab ends the
// book selection (the novel selection stays with its shelf).
TEST_F(ShellAtTheLibrary, AShelfSelectionHidesTheDockAndLeavingTheTabEndsTheBookSelection)
{
    QQuickWindow window;
    window.resize(420, 820);
    RootView view(&window);
    ASSERT_TRUE(showRootView(window, view, 300));
    QQuickItem *root = view.rootItem();
    QQuickItem *dock = findByType(root, "FloatingDock");
    QQuickItem *gestures = findByType(root, "HomeGestureLayer");
    ASSERT_TRUE(dock && gestures);
    ASSERT_TRUE(waitUntil([&] { return dock->isEnabled(); }));
    EXPECT_TRUE(gestures->property("swipeEnabled").toBool());
    EXPECT_TRUE(gestures->property("searchAllowed").toBool());

    LibrarySelection &books = *LibrarySelections::instance().books();
    LibrarySelection &novels = *LibrarySelections::instance().novels();
    const struct {
        const char *name;
        LibrarySelection *selection;
    } selections[] = {{"books", &books}, {"novels", &novels}};
    for (const auto &selected : selections) {
        SCOPED_TRACE(selected.name);
        selected.selection->toggle(QStringLiteral("k1"));
        EXPECT_TRUE(waitUntil([&] { return !dock->isEnabled(); })) << "the dock steps away while selecting";
        EXPECT_FALSE(gestures->property("swipeEnabled").toBool());
        EXPECT_FALSE(gestures->property("searchAllowed").toBool());
        selected.selection->clear();
        EXPECT_TRUE(waitUntil([&] { return dock->isEnabled(); })) << "and comes back when the selection ends";
        EXPECT_TRUE(gestures->property("swipeEnabled").toBool());
    }

    // Leaving the tab, by the bar or by the sidebar, ends a book selection; staying on it does not.
    books.toggle(QStringLiteral("b1"));
    novels.toggle(QStringLiteral("n1"));
    RootShell::instance().tap(0);
    EXPECT_EQ(books.count(), 1) << "the tab already shown keeps its selection";
    RootShell::instance().tap(1);
    EXPECT_EQ(AppRouter::instance().currentBranch(), 1);
    EXPECT_EQ(books.count(), 0);
    EXPECT_EQ(novels.count(), 1);
    books.toggle(QStringLiteral("b2"));
    RootShell::instance().selectFromSidebar(0);
    EXPECT_EQ(AppRouter::instance().currentBranch(), 0);
    EXPECT_EQ(books.count(), 0);
    novels.clear();
}

// The cover zoom pushed by the router: the page opened from a cover carries its tag, grows out of that cover (the
// cover hidden meanwhile, the page below drawn under the flight), stands alone once it has arrived, and shrinks
// back into the cover before it goes. With no such cover on screen it grows from 90 % about the centre; with the
// motion off it is an ordinary page at once.
TEST_F(ShellAtTheLibrary, APageOpenedFromACoverZoomsOutOfItAndBack)
{
    const QString outDir = shotDirectory();
    QQuickWindow window;
    window.resize(1000, 700);
    RootView view(&window);
    ASSERT_TRUE(showRootView(window, view, 500));
    std::unique_ptr<QObject> cover = makeOnRoot(view, R"(
        import QtQuick
        import Velmora.Components
        CoverZoomSource {
            tag: "book:local-k"
            x: 300; y: 200; z: 10; width: 100; height: 150
            Rectangle { anchors.fill: parent; color: "#C04020" }
        })");
    ASSERT_TRUE(cover);
    auto *source = qobject_cast<QQuickItem *>(cover.get());
    CoverZoomRegistry &zoom = CoverZoomRegistry::instance();
    const QString tag = QStringLiteral("book:local-k");
    auto zoomPageOf = [](QQuickItem *host) { return host ? findByType(host, "CoverZoomPage") : nullptr; };

    AppRouter::instance().push(QStringLiteral("/book/local-k"), QVariantMap{{QStringLiteral("coverZoomTag"), tag}});
    QQuickItem *host = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (host = rootPageHost(view.rootItem())) != nullptr; }));
    EXPECT_EQ(host->property("zoomTag").toString(), tag) << "the push's tag reaches the page";
    EXPECT_TRUE(host->property("zoomed").toBool());
    QQuickItem *page = zoomPageOf(host);
    ASSERT_TRUE(page);
    EXPECT_EQ(zoom.holdCount(tag), 1) << "the cover is hidden while its page is in flight";
    EXPECT_TRUE(waitUntil([&] { return source->opacity() == 0; }));
    ASSERT_TRUE(waitUntil([&] { return page->property("value").toDouble() > 0.05; }));
    const QVariantMap early = page->property("frame").toMap();
    EXPECT_LT(early.value("width").toDouble(), 1000) << "early in the flight the page is still small";
    EXPECT_GT(early.value("x").toDouble(), 0);
    ASSERT_TRUE(waitUntil([&] { return page->property("completed").toBool(); }));
    if (shotsWanted()) {
        // Moments of the flight, held still for the picture.
        for (const double value : {0.02, 0.1, 0.3, 0.6}) {
            page->setProperty("completed", false);
            page->setProperty("value", value);
            QTest::qWait(100);
            saveShot(window, outDir + QStringLiteral("/zoom-in-%1.png").arg(int(value * 100)));
        }
        page->setProperty("value", 1.0);
        page->setProperty("completed", true);
    }
    const QVariantMap settled = page->property("frame").toMap();
    EXPECT_EQ(settled.value("width").toDouble(), 1000) << "the page is shown whole when the zoom ends";
    EXPECT_EQ(settled.value("pageOpacity").toDouble(), 1);
    saveShot(window, outDir + QStringLiteral("/zoom-arrived.png"));

    QPointer<QQuickItem> leaving = host;
    AppRouter::instance().pop();
    EXPECT_TRUE(leaving) << "it shrinks back first";
    EXPECT_TRUE(waitUntil([&] { return page->property("value").toDouble() < 0.8; }));
    saveShot(window, outDir + QStringLiteral("/zoom-out.png"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return leaving.isNull(); }, 5000));
    EXPECT_EQ(zoom.holdCount(tag), 0);
    EXPECT_TRUE(waitUntil([&] { return source->opacity() == 1; })) << "the cover shows again";

    // A page of a tab's own stack (the book page in the Books tab) flies the same way, over that tab's page.
    AppRouter::instance().push(QStringLiteral("/books/local-k"), QVariantMap{{QStringLiteral("coverZoomTag"), tag}});
    QQuickItem *branchPage = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (branchPage = findByType(view.rootItem(), "CoverZoomPage")) != nullptr; }));
    ASSERT_TRUE(waitUntil([&] { return branchPage->property("value").toDouble() > 0.02; }));
    QQuickItem *branchHost = branchPage->parentItem() ? branchPage->parentItem()->parentItem() : nullptr;
    ASSERT_TRUE(branchHost);
    auto *tabPage = branchHost->property("below").value<QQuickItem *>();
    ASSERT_TRUE(tabPage);
    QTest::qWait(50);
    EXPECT_TRUE(tabPage->isVisible()) << "the tab's page, where the cover is, stays drawn under the flight";
    EXPECT_EQ(tabPage->position(), QPointF(0, 0)) << "and in its place";
    EXPECT_EQ(tabPage->opacity(), 1);
    const QVariantMap branchEarly = branchPage->property("frame").toMap();
    EXPECT_LT(branchEarly.value("width").toDouble(), 600) << "it starts from the cover";
    EXPECT_DOUBLE_EQ(branchEarly.value("pageOpacity").toDouble(), 1);
    ASSERT_TRUE(waitUntil([&] { return branchPage->property("completed").toBool(); }));
    EXPECT_TRUE(waitUntil([&] { return !tabPage->isVisible(); })) << "arrived, the page stands alone";
    // Swiped from its leading edge the page shrinks over the tab's page, which is drawn again beneath it; let go
    // short of the threshold, the page settles back and stands alone once more.
    const QPointF edge = branchPage->mapToScene(QPointF(8, branchPage->height() / 2));
    QTest::mousePress(&window, Qt::LeftButton, {}, edge.toPoint());
    for (int dx = 20; dx <= 200; dx += 20)
        QTest::mouseMove(&window, (edge + QPointF(dx, 0)).toPoint(), 16);
    ASSERT_TRUE(waitUntil([&] { return branchPage->property("dragging").toBool(); }));
    QTest::qWait(50);
    EXPECT_TRUE(tabPage->isVisible()) << "the tab's page shows beneath the swiped page";
    for (int dx = 180; dx >= 40; dx -= 20)
        QTest::mouseMove(&window, (edge + QPointF(dx, 0)).toPoint(), 16);
    QTest::qWait(200);
    QTest::mouseRelease(&window, Qt::LeftButton, {}, (edge + QPointF(40, 0)).toPoint());
    ASSERT_TRUE(waitUntil([&] { return !branchPage->property("dragging").toBool(); }));
    EXPECT_TRUE(branchPage->property("completed").toBool()) << "a short, slow swipe settles back";
    EXPECT_TRUE(waitUntil([&] { return !tabPage->isVisible(); })) << "settled, the page stands alone again";
    QPointer<QQuickItem> branchLeaving = branchPage;
    AppRouter::instance().pop();
    EXPECT_TRUE(QTest::qWaitFor([&] { return branchLeaving.isNull(); }, 5000));
    EXPECT_EQ(zoom.holdCount(tag), 0);

    // No cover of that tag on screen: from 90 % about the centre, fading in.
    AppRouter::instance().push(QStringLiteral("/book/elsewhere"),
                               QVariantMap{{QStringLiteral("coverZoomTag"), QStringLiteral("book:elsewhere")}});
    ASSERT_TRUE(waitUntil([&] { return (host = rootPageHost(view.rootItem())) != nullptr; }));
    page = zoomPageOf(host);
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitUntil([&] { return page->property("value").toDouble() > 0.05; }));
    const QVariantMap centred = page->property("frame").toMap();
    EXPECT_NEAR(centred.value("x").toDouble() + centred.value("width").toDouble() / 2, 500, 1);
    EXPECT_GE(centred.value("width").toDouble(), 900);
    leaving = host;
    AppRouter::instance().pop();
    EXPECT_TRUE(QTest::qWaitFor([&] { return leaving.isNull(); }, 5000));

    // A launch from a place that is not a registered cover (the pick's hero): the flight starts there, once.
    zoom.launch(tag, QRectF(600, 100, 120, 180), 8, nullptr);
    AppRouter::instance().push(QStringLiteral("/book/local-k"), QVariantMap{{QStringLiteral("coverZoomTag"), tag}});
    ASSERT_TRUE(waitUntil([&] { return (host = rootPageHost(view.rootItem())) != nullptr; }));
    page = zoomPageOf(host);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->property("launchRect").toRectF(), QRectF(600, 100, 120, 180));
    EXPECT_TRUE(zoom.takeLaunch(tag).isEmpty()) << "a launch serves one page";
    leaving = host;
    AppRouter::instance().pop();
    EXPECT_TRUE(QTest::qWaitFor([&] { return leaving.isNull(); }, 5000));

    // The motion off: no flight and the cover left alone; the page fades in, whole and in place, over the
    // entry's 440 ms.
    UiSwitches::instance().setAnimationsDisabled(true);
    AppRouter::instance().push(QStringLiteral("/book/local-k"), QVariantMap{{QStringLiteral("coverZoomTag"), tag}});
    ASSERT_TRUE(waitUntil([&] { return (host = rootPageHost(view.rootItem())) != nullptr; }));
    page = zoomPageOf(host);
    ASSERT_TRUE(page);
    EXPECT_EQ(zoom.holdCount(tag), 0);
    ASSERT_TRUE(waitUntil([&] { return page->property("value").toDouble() > 0.02; }));
    const QVariantMap fading = page->property("frame").toMap();
    EXPECT_EQ(fading.value("x").toDouble(), 0);
    EXPECT_EQ(fading.value("y").toDouble(), 0);
    EXPECT_EQ(fading.value("width").toDouble(), 1000);
    EXPECT_LT(fading.value("pageOpacity").toDouble(), 1) << "it fades in";
    ASSERT_TRUE(waitUntil([&] { return page->property("completed").toBool(); }));
    EXPECT_EQ(source->opacity(), 1);
    leaving = host;
    AppRouter::instance().pop();
    EXPECT_TRUE(QTest::qWaitFor([&] { return leaving.isNull(); }, 5000));
    UiSwitches::instance().setAnimationsDisabled(false);
}
