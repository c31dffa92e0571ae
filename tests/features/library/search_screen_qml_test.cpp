#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/platform/clock.h"
#include "core/theme/theme_qml.h"
#include "features/library/presentation/library_qml.h"
#include "features/library/presentation/library_rules.h"
#include "features/library/presentation/screens/library_search_controller.h"
#include "l10n/localizations.h"
#include "support/fake_clock.h"
#include "support/qml_fixture.h"
#include "support/run_task.h"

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
        registerLibraryQml();
    }
};

} // namespace

TEST_F(SearchScreenQmlTest, ShowsTheControllersRowsAndForwardsTyping)
{
    auto clock = std::make_unique<FakeClock>();
    FakeClock *fake = clock.get();
    scope.scope().set<Clock>(std::move(clock));
    AppDatabase db(dataDir.filePath(AppDatabase::fileName()));
    runTask(db.execute("INSERT INTO novels (novel_key, title, author, added_at, last_read_at) VALUES "
                       "('n', 'Dragon <b>Harbor</b>', 'A & B', 0, 0)"));
    LibrarySearchController controller(db);
    runTask(controller.open());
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
    fake->advance(std::chrono::milliseconds(500));
    QTest::qWait(50);
    EXPECT_GE(list->property("count").toInt(), 2); // the section label and the entry row
    controller.clearField();
    QTest::qWait(20);
    EXPECT_EQ(list->property("count").toInt(), 1); // the introduction
    objects.clear(); // the view goes before the controller it binds to
}

TEST_F(SearchScreenQmlTest, StatusButtonLabels)
{
    QObject *none = loadObject("import Velmora.Library\nReadingStatusButton { status: \"paused\" }");
    QObject *set = loadObject("import Velmora.Library\nReadingStatusButton { status: \" plan \" }");
    ASSERT_TRUE(none && set);
    EXPECT_FALSE(none->property("hasStatus").toBool());
    EXPECT_TRUE(set->property("hasStatus").toBool());
    EXPECT_EQ(LibraryRules::statusButtonA11y(" plan "), QStringLiteral("Reading status: Plan to read. Change"));
    EXPECT_EQ(LibraryRules::statusButtonA11y(""), QStringLiteral("Set status"));
}
