// Long pages walked by a screen reader: each page's entries sit in stops of their own, a plain entry read as one
// stop carrying its texts, a card whose controls matter keeping each control a stop inside its own.
#include "app/qml_modules.h"
#include "core/database/database_service.h"
#include "core/state/app_scope.h"
#include "core/storage/app_paths.h"
#include "support/database_closer.h"
#include "support/run_task.h"
#include "support/quick_items.h"
#include "support/temp_data_dir.h"
#include "support/wait_until.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <cctype>
#include <gtest/gtest.h>

namespace {

QAccessibleInterface *stopAround(QQuickItem *root, const QString &name)
{
    for (QQuickItem *up = findItemByName(root, name); up; up = up->parentItem())
        if (QByteArray(up->metaObject()->className()).startsWith("ScreenReaderWalkStop"))
            return QAccessible::queryAccessibleInterface(up);
    return nullptr;
}

struct PageCase {
    const char *label;
    const char *screenType; // the page, made in a window of its own
    const char *module;
    const char *setUp; // how the page is put in the window, when not filling it
    const char *merged;       // an item inside an entry read as one stop
    const char *mergedText;   // a text that stop carries
    QAccessible::Role mergedRole;
    const char *separate;     // an item inside a card whose controls stay stops (or none)
};

// One data folder and scope for every page: what a closed page leaves for a later turn still finds them.
class ScreenReaderPages : public ::testing::TestWithParam<PageCase>
{
protected:
    static void SetUpTestSuite()
    {
        dataDir = new TempDataDir;
        scope = new ScopedAppScope;
        AppPaths::resetForTests();
        runTask(DatabaseService::instance().init());
        registerQmlModules();
    }
    static void TearDownTestSuite()
    {
        closeAppDatabase();
        delete scope;
        delete dataDir;
    }
    static inline TempDataDir *dataDir = nullptr;
    static inline ScopedAppScope *scope = nullptr;
};

TEST_P(ScreenReaderPages, EntriesAreStopsAndCardsKeepTheirControls)
{
    const PageCase &c = GetParam();
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData(QStringLiteral("import QtQuick\nimport QtQuick.Controls\nimport %1\n"
                                     "ApplicationWindow { width: 1000; height: 820; %2 { %3 } }\n")
                          .arg(QLatin1String(c.module), QLatin1String(c.screenType),
                               QLatin1String(c.setUp ? c.setUp : "width: parent.width; height: parent.height"))
                          .toUtf8(),
                      QUrl(QStringLiteral("qrc:/test/Page.qml")));
    std::unique_ptr<QObject> made(component.create());
    ASSERT_TRUE(made) << component.errorString().toStdString();
    auto *window = qobject_cast<QQuickWindow *>(made.get());
    ASSERT_TRUE(window);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, kPatienceMs));
    QQuickItem *root = window->contentItem();
    const QString mergedText = QString::fromUtf8(c.mergedText);
    QAccessibleInterface *merged = nullptr;
    settleUntil([&] {
        merged = stopAround(root, QString::fromLatin1(c.merged));
        return merged && merged->text(QAccessible::Name).contains(mergedText);
    });
    ASSERT_TRUE(merged) << c.label << ": no stop around " << c.merged << " (item "
                        << (findItemByName(root, QString::fromLatin1(c.merged)) ? "found" : "missing") << ")";
    EXPECT_TRUE(merged->text(QAccessible::Name).contains(mergedText))
        << c.label << ": " << merged->text(QAccessible::Name).toStdString();
    EXPECT_EQ(merged->role(), c.mergedRole) << c.label;
    EXPECT_EQ(merged->childCount(), 0) << c.label << ": a merged stop reads as one";
    if (c.separate) {
        QAccessibleInterface *card = stopAround(root, QString::fromLatin1(c.separate));
        ASSERT_TRUE(card) << c.label << ": no stop around " << c.separate;
        EXPECT_EQ(card->role(), QAccessible::Grouping) << c.label;
        EXPECT_NE(card, merged);
        EXPECT_TRUE(card->text(QAccessible::Name).isEmpty()) << c.label << ": the card is not read as one";
    }
    made.reset();
    QTest::qWait(50);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, ScreenReaderPages,
    ::testing::Values(
        // The reminder reads as one switch, with its state; the export card keeps its buttons as stops.
        PageCase{"backup", "BackupScreen", "Velmora.Backup", nullptr, "reminderSwitch", "Remind me to back up",
                 QAccessible::CheckBox, "exportStart"},
        // The section headers are stops of their own, read as one.
        PageCase{"update status", "LibraryUpdateStatusScreen", "Velmora.LibraryUpdates", nullptr, "autoSectionHeader",
                 "CHECKED AUTOMATICALLY", QAccessible::StaticText, nullptr},
        PageCase{"update status header", "LibraryUpdateStatusScreen", "Velmora.LibraryUpdates", nullptr, "manualSectionHeader",
                 "NEEDS MANUAL CHECKING", QAccessible::StaticText, nullptr},
        // The level line reads as one; the rank rewards keep their lines.
        PageCase{"progress", "ProgressScreen", "Velmora.Cultivation", nullptr, "levelTitle", "", QAccessible::StaticText, "rewardsNote"},
        PageCase{"achievements", "AchievementsScreen", "Velmora.Achievements",
                 "width: 1000; height: 820; visible: true; model: AchievementsModel {}", "earnedOf", "",
                 QAccessible::StaticText, nullptr}),
    [](const ::testing::TestParamInfo<PageCase> &info) {
        std::string name;
        for (const char *p = info.param.label; *p; ++p)
            if (std::isalnum(static_cast<unsigned char>(*p)))
                name += *p;
        return name;
    });

} // namespace
