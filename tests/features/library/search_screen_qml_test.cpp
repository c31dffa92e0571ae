/*
 * Loads the library's search screen, routed search page and reading status button as real QML and
 * checks what they draw and where their taps lead. The first test binds a screen to a controller
 * it owns and follows typed text from the controller to the list's row count and back to the
 * introduction. The route test lets the page make its own controller and follows that controller's
 * signals into the shared router, so the order of its pushes and pops matters. Time in the search
 * comes from a fake clock in the first test, while QML itself needs short real waits to catch up.
 */
#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/database_service.h"
#include "core/platform/clock.h"
#include "core/router/app_router.h"
#include "core/theme/theme_qml.h"
#include "features/library/presentation/library_qml.h"
#include "features/library/presentation/library_rules.h"
#include "features/library/presentation/screens/library_search_controller.h"
#include "features/library/presentation/screens/library_search_route.h"
#include "l10n/localizations.h"
#include "shared/components/ui_switches.h"
#include "support/fake_clock.h"
#include "support/qml_fixture.h"
#include "support/run_task.h"
#include "support/wait_until.h"

#include <QQmlContext>
#include <QQuickItem>
#include <QTest>

namespace {

class SearchScreenQmlTest : public QmlFixture
{
protected:
    void registerModules() override
    {
        registerThemeQml();
        registerL10nQml();
        registerComponentsQml();
        registerLibraryQml();
    }
};

} // namespace

TEST_F(SearchScreenQmlTest, ShowsTheControllersRowsAndForwardsTyping)
{
    auto clock = std::make_unique<FakeClock>();
    // The scope takes ownership of the clock on the next line, so this raw pointer is the test's
    // only handle for moving time, and it is valid only while the scope holds the clock.
    FakeClock *fake = clock.get();
    scope.scope().set<Clock>(std::move(clock));
    AppDatabase db(dataDir.filePath(AppDatabase::fileName()));
    // The searched word stands between tags in the title, so the match falls inside text that
    // holds markup characters.
    runTask(db.execute("INSERT INTO novels (novel_key, title, author, added_at, last_read_at) VALUES "
                       "('n', 'Dragon <b>Harbor</b>', 'A & B', 0, 0)"));
    LibrarySearchController controller(db);
    runTask(controller.open());
    // The property has to exist before loadObject(), because the binding "controller:
    // searchController" is evaluated while the screen is created.
    engine->rootContext()->setContextProperty(QStringLiteral("searchController"), &controller);
    QObject *screen = loadObject(R"(
        import QtQuick
        import Velmora.Library
        LibrarySearchScreen { width: 400; height: 600; controller: searchController }
    )");
    ASSERT_TRUE(screen);
    auto *list = screen->findChild<QQuickItem *>(QStringLiteral("librarySearchList"));
    ASSERT_TRUE(list);
    controller.textEdited(QStringLiteral("harbor"));
    // Typing starts a debounce that runs on the fake clock, so time is moved by hand. The real
    // wait after it lets the event loop bring the new rows to the list.
    fake->advance(std::chrono::milliseconds(500));
    QTest::qWait(50);
    settleUntil([&] { return list->property("count").toInt() >= 2; });
    EXPECT_GE(list->property("count").toInt(), 2); // the section label and the entry row
    // The field sits in its rounded box with the search icon; its clear button is drawn while there is text
    // and empties the search.
    ASSERT_TRUE(screen->findChild<QQuickItem *>(QStringLiteral("librarySearchBox")));
    auto *field = screen->findChild<QQuickItem *>(QStringLiteral("librarySearchField"));
    ASSERT_TRUE(field);
    // The query above went straight to the controller. The field gets its own text here, because
    // the clear button's visibility is checked against a field that holds something.
    field->setProperty("text", QStringLiteral("harbor"));
    auto *clear = screen->findChild<QQuickItem *>(QStringLiteral("librarySearchClear"));
    ASSERT_TRUE(clear);
    EXPECT_TRUE(clear->isVisible());
    auto *icon = qvariant_cast<QQuickItem *>(clear->property("contentItem"));
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->property("text").toString(), QStringLiteral("close"));
    // A width of zero would mean that the icon item exists with the right name but takes no space
    // on screen.
    EXPECT_GT(icon->width(), 0);
    // Raises the button's signal directly, without a mouse event, so this checks what the click
    // does and not where the button can be hit.
    QMetaObject::invokeMethod(clear, "clicked");
    QTest::qWait(20);
    settleUntil([&] { return list->property("count").toInt() == 1; });
    EXPECT_TRUE(controller.text().isEmpty());
    EXPECT_EQ(list->property("count").toInt(), 1); // the introduction
    EXPECT_FALSE(clear->isVisible());
    objects.clear(); // the view goes before the controller it binds to
}

TEST_F(SearchScreenQmlTest, StatusButtonLabels)
{
    // "paused" is not a known status id, so the button treats it like no status, while the padded
    // " plan " is still recognised.
    QObject *none = loadObject("import Velmora.Library\nReadingStatusButton { status: \"paused\" }");
    QObject *set = loadObject("import Velmora.Library\nReadingStatusButton { status: \" plan \" }");
    ASSERT_TRUE(none && set);
    EXPECT_FALSE(none->property("hasStatus").toBool());
    EXPECT_TRUE(set->property("hasStatus").toBool());
    // Without a status the set-status icon shows; with one, the status ribbon in its place.
    auto shown = [](QObject *button, const char *name) {
        // A missing item counts as not shown. Each of the two names is also expected to be visible
        // on one of the buttons, so a renamed item cannot slip through the negative checks.
        auto *item = button->findChild<QQuickItem *>(QString::fromLatin1(name));
        return item && item->isVisible();
    };
    EXPECT_TRUE(shown(none, "statusButtonSetIcon"));
    EXPECT_FALSE(shown(none, "statusButtonRibbon"));
    EXPECT_FALSE(shown(set, "statusButtonSetIcon"));
    EXPECT_TRUE(shown(set, "statusButtonRibbon"));
    // The spoken label is built from the same stored text, padding included: " plan " is read as
    // the plan status and named by its label, and an empty text gives the wording for setting one.
    EXPECT_EQ(LibraryRules::statusButtonA11y(" plan "), QStringLiteral("Reading status: Plan to read. Change"));
    EXPECT_EQ(LibraryRules::statusButtonA11y(""), QStringLiteral("Set status"));

    // In a column narrower than the pill the pill keeps to the column and its label is cut with an ellipsis.
    QObject *narrow = loadObject("import QtQuick\nimport Velmora.Library\nItem { width: 70; ReadingStatusButton { "
                                 "objectName: \"pill\"; status: \"marinating\" } }");
    ASSERT_TRUE(narrow);
    auto *pill = narrow->findChild<QQuickItem *>(QStringLiteral("pill"));
    auto *label = narrow->findChild<QQuickItem *>(QStringLiteral("statusButtonLabel"));
    ASSERT_TRUE(pill && label);
    EXPECT_EQ(pill->width(), 70);
    // implicitWidth is what the full label would need, so a smaller width means that the text is
    // really cut.
    EXPECT_LT(label->width(), label->implicitWidth());
    EXPECT_EQ(label->property("elide").toInt(), int(Qt::ElideRight));
    auto *wide = set->findChild<QQuickItem *>(QStringLiteral("statusButtonLabel"));
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->width(), wide->implicitWidth()) << "with room the whole label shows";
}

TEST_F(SearchScreenQmlTest, RouteRunsTheSearchAndSendsItsTapsToTheRouter)
{
    // The router is one instance for the whole process. Going to "/" first gives a known bottom of
    // the stack, which the last pop in this test has to reach.
    AppRouter &router = AppRouter::instance();
    router.go(QStringLiteral("/"));
    LibrarySearchRoute::openLibrarySearch();
    LibrarySearchRoute::openLibrarySearch(); // already on top: not pushed twice
    EXPECT_EQ(router.path(), "/library-search");
    // The page is handed no database by the test, so the shared service must be ready and hold the
    // novel before the page is loaded.
    runTask(DatabaseService::instance().init());
    AppDatabase &db = DatabaseService::instance().db();
    // The space in the key shows whether locations are encoded: "n k" has to appear as "n%20k" in
    // the router.
    runTask(db.execute("INSERT INTO novels (novel_key, title, author, added_at, last_read_at) VALUES "
                       "('n k', 'Dragon Harbor', 'A', 0, 0)"));

    // The page makes one controller from the route's initial query, once the host hands it the arguments.
    QObject *page = loadObject(R"(
        import QtQuick
        import Velmora.Library
        LibrarySearchPage { width: 420; height: 700; Component.onCompleted: args = { initialQuery: "  harbor " } }
    )");
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitUntil([&] { return bool(page->property("controller").value<QObject *>()); }));
    auto *controller = page->property("controller").value<LibrarySearchController *>();
    // The trimmed text and the matches are read only after loading has ended, since the initial
    // query runs as part of opening.
    ASSERT_TRUE(waitUntil([&] { return bool(controller->loaded()); }));
    QTest::qWait(20);
    // The short wait before this gives a second controller time to turn up among the page's
    // children, if handling the arguments made more than one.
    settleUntil([&] { return page->findChildren<LibrarySearchController *>().size() == 1; });
    EXPECT_EQ(page->findChildren<LibrarySearchController *>().size(), 1);
    EXPECT_EQ(controller->text(), "harbor");
    ASSERT_EQ(controller->entryMatches().size(), 1);

    // A chapter or a hit goes over the search; back returns to it.
    emit controller->navigate(QStringLiteral("/novel/n%20k/reader/0"));
    EXPECT_EQ(router.location(), "/novel/n%20k/reader/0");
    emit controller->closeRequested(); // not on top: nothing is popped
    EXPECT_EQ(router.location(), "/novel/n%20k/reader/0");
    router.pop();
    EXPECT_EQ(router.path(), "/library-search");

    // An entry replaces the search with the item's page.
    controller->openEntry(0);
    // The stack goes from "/", "/library-search" to "/", "/novel/n%20k". The pop below therefore
    // lands on "/" and not back on the search.
    EXPECT_EQ(router.location(), "/novel/n%20k");
    router.pop();
    EXPECT_EQ(router.path(), "/");
    objects.clear();
}

TEST_F(SearchScreenQmlTest, TheRegisteredScreensAreTheRoutedPages)
{
    // By the names the route table gives "/library-search", "/" and "/shelf/:status".
    const auto screens = libraryScreens();
    // The checks below read by position, so a wrong count has to stop the test before an index
    // goes out of range.
    ASSERT_EQ(screens.size(), 3);
    EXPECT_EQ(screens[0].first, "LibrarySearchScreen");
    EXPECT_EQ(screens[1].first, "LibraryScreen");
    EXPECT_EQ(screens[2].first, "StatusShelfScreen");
    for (const auto &[name, url] : screens) {
        // The component is only compiled and no screen is created, so neither a controller nor
        // route arguments are needed. A missing import or an unknown type still shows up as an
        // error.
        QQmlComponent component(engine.get(), url);
        EXPECT_FALSE(component.isError()) << name.toStdString() << component.errorString().toStdString();
    }
}
