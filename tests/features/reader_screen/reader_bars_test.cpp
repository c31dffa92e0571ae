// The bars' rules, the in-place editor of the action row (on a fake clock) and the toolbar-buttons sheet's
// writes through the reader settings.
#include "features/reader/screen/bars/reader_action_row.h"
#include "features/reader/screen/bars/reader_actions_sheet_model.h"
#include "features/reader/screen/bars/reader_bar_rules.h"
#include "features/reader/screen/reader_screen_seams.h"
#include "features/reader_screen/reader_screen_view_support.h"
#include "support/fake_clock.h"
#include "support/run_task.h"
#include "support/temp_data_dir.h"
#include "support/wait_until.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <limits>

using namespace ReaderBarRules;
using A = ReaderAction;

namespace {

QList<A> all()
{
    QList<A> out;
    for (int i = 0; i <= int(A::display); ++i)
        out << A(i);
    return out;
}

QList<A> bookActions()
{
    QList<A> out = all();
    out.removeAll(A::comments);
    out.removeAll(A::download);
    return out;
}

} // namespace

TEST(ReaderBarRules, SleepLabelCreaseAndCluster)
{
    for (const auto &[seconds, text] : QList<std::pair<int, QString>>{
             {125, "2:05"}, {59, "0:59"}, {61, "1:01"}, {3600, "60:00"}, {0, "0:00"}})
        EXPECT_EQ(sleepRemaining(seconds), text) << seconds;

    // A crease splits the top bar only when vertical and more than 160 px from both edges.
    EXPECT_FALSE(topBarSplitsAt(QRectF(150, 0, 20, 800), 1000));
    EXPECT_TRUE(topBarSplitsAt(QRectF(161, 0, 20, 800), 342));
    EXPECT_FALSE(topBarSplitsAt(QRectF(161, 0, 20, 800), 341)); // 160 px on the right
    EXPECT_FALSE(topBarSplitsAt(QRectF(0, 400, 1000, 20), 1000));
    EXPECT_FALSE(topBarSplitsAt(QRectF(), 1000));

    struct Case {
        bool available, scroll, running;
        MetaCluster expected;
    };
    for (const Case &c : QList<Case>{{false, false, false, MetaCluster::none},
                                     {true, false, false, MetaCluster::speedRead},
                                     {true, true, false, MetaCluster::both},
                                     {true, true, true, MetaCluster::autoScroll},
                                     {false, true, false, MetaCluster::autoScroll}})
        EXPECT_EQ(metaCluster(c.available, c.scroll, c.running), c.expected)
            << c.available << c.scroll << c.running;
}

TEST(ReaderBarRules, ActionMenuPlacement)
{
    // A 300 px screen: 268 px wide, kept 16 px from the side.
    const MenuPlacement narrow = actionMenuPlacement(300, 800, 0, 0, QRectF(4, 760, 36, 36));
    EXPECT_EQ(narrow.width, 268);
    EXPECT_EQ(narrow.left, 16);
    EXPECT_EQ(narrow.bottom, 800 - 760 + 8);
    // Wide: 340 px centred over the button, 8 px above it.
    EXPECT_EQ(actionMenuPlacement(1400, 900, 0, 0, QRectF(600, 850, 40, 40)), (MenuPlacement{340, 450, 58}));
    // A button near the top of a short window: the menu's bottom edge stays 120 px below the top inset, even
    // though it then covers the button.
    const MenuPlacement shortWindow = actionMenuPlacement(800, 200, 24, 10, QRectF(100, 20, 36, 36));
    EXPECT_EQ(shortWindow.bottom, 200 - 24 - 120);
    // Near the bottom, the bottom inset keeps it clear.
    EXPECT_EQ(actionMenuPlacement(800, 600, 0, 30, QRectF(100, 590, 36, 36)).bottom, 38);
}

TEST(ReaderBarRules, StripFoldsAndOrdersItsButtons)
{
    // Three utilities and four actions need 54 + 156 + 16 + 192 = 418 px.
    EXPECT_EQ(stripNeededHeight(3, 4), 418);
    EXPECT_FALSE(stripFoldsUtilities(3, 4, 418));
    EXPECT_TRUE(stripFoldsUtilities(3, 4, 417.5));
    EXPECT_FALSE(stripFoldsUtilities(1, 4, 10)); // one utility never folds
    EXPECT_TRUE(stripFoldsUtilities(2, 0, std::numeric_limits<double>::quiet_NaN()));
    EXPECT_EQ(stripNeededHeight(0, 0), 70);

    EXPECT_EQ(stripActions({A::tts, A::bookmark, A::toc}, true), (QList<A>{A::bookmark, A::toc, A::display, A::tts}));
    EXPECT_EQ(stripActions({A::display, A::tts, A::bookmark}, false), (QList<A>{A::display, A::bookmark, A::tts}));
    EXPECT_EQ(stripActions({A::bookmark}, false), (QList<A>{A::bookmark}));
}

TEST(ReaderBarRules, SheetRowsAndReorder)
{
    const QList<A> stored{A::bookmark, A::comments, A::tts, A::display};
    const SheetRows book = actionsSheetRows(stored, bookActions());
    EXPECT_EQ(book.shown, (QList<A>{A::bookmark, A::tts, A::display}));
    EXPECT_EQ(book.shownCount, 2);
    EXPECT_FALSE(book.hidden.contains(A::comments));
    EXPECT_FALSE(book.hidden.contains(A::display));
    EXPECT_EQ(book.hidden.first(), A::ai);

    // Reordering on a book moves the stored comments behind the available actions.
    EXPECT_EQ(sheetReorder(stored, bookActions(), 0, 2), (QList<A>{A::tts, A::bookmark, A::display, A::comments}));
    // Display dragged to the top is stored first.
    EXPECT_EQ(sheetReorder(stored, all(), 3, 0), (QList<A>{A::display, A::bookmark, A::comments, A::tts}));
    // Dropped where it was: nothing to write.
    EXPECT_FALSE(sheetReorder(stored, all(), 1, 2).has_value());
    EXPECT_FALSE(sheetReorder(stored, all(), 1, 1).has_value());

    // Every offered action shown: no hidden rows.
    const QList<A> few{A::bookmark, A::display};
    EXPECT_TRUE(actionsSheetRows({A::bookmark, A::display}, few).hidden.isEmpty());
}

namespace {

// A row over the default bar with a fake clock; every write lands in `saved` and becomes the stored list.
struct RowStage {
    FakeClock clock;
    ReaderActionRowModel row;
    QList<QList<A>> saved;
    QList<bool> editing;
    QStringList menus;
    QVariantList centres{20, 60, 100, 140, 180};

    explicit RowStage(const QList<A> &stored = {A::bookmark, A::comments, A::tts, A::toc, A::display},
                      const QList<A> &available = all())
    {
        row.setClock(&clock);
        row.writer = [this, available](const QList<A> &next) {
            saved << next;
            setStored(next, available);
        };
        row.setAvailable(readerActionKeysOf(available));
        setStored(stored, available);
        QObject::connect(&row, &ReaderActionRowModel::editing, [this](bool on) { editing << on; });
        QObject::connect(&row, &ReaderActionRowModel::menuRequested, [this](const QString &a) { menus << a; });
    }
    void setStored(const QList<A> &stored, const QList<A> &available)
    {
        row.setStored(readerActionKeysOf(stored));
        row.setRendered(readerActionKeysOf(renderedReaderActions(stored, available)));
    }
    void hold(const QString &action, double x) { row.holdStart(action, x, 500, centres); }
};

} // namespace

TEST(ReaderActionRow, AHoldOpensTheMenuAtReleaseOrAfter300ms)
{
    {
        RowStage s;
        s.hold("comments", 60);
        s.clock.advance(std::chrono::milliseconds(200));
        EXPECT_TRUE(s.menus.isEmpty());
        s.row.holdEnd();
        EXPECT_EQ(s.menus, QStringList{"comments"});
        EXPECT_TRUE(s.row.menuOpen());
        EXPECT_EQ(s.editing, QList<bool>{true}); // the bars stay until the menu closes
        s.row.menuClosed();
        EXPECT_EQ(s.editing, (QList<bool>{true, false}));
        EXPECT_TRUE(s.saved.isEmpty());
    }
    {
        RowStage s;
        s.hold("comments", 60);
        s.clock.advance(std::chrono::milliseconds(300));
        EXPECT_EQ(s.menus, QStringList{"comments"}); // while the finger is down
        s.row.holdEnd();
        EXPECT_EQ(s.menus, QStringList{"comments"}); // the release adds nothing
        s.row.menuClosed();
        EXPECT_EQ(s.editing, (QList<bool>{true, false}));
    }
}

TEST(ReaderActionRow, SlidingTwelvePixelsDragsAndSavesTheNewOrder)
{
    {
        // 11 px sideways (and any distance up) is still a hold: the menu opens.
        RowStage s;
        s.hold("bookmark", 20);
        s.row.holdMove(31);
        s.row.holdEnd();
        EXPECT_EQ(s.menus, QStringList{"bookmark"});
    }
    {
        RowStage s;
        s.hold("bookmark", 20);
        s.row.holdMove(32);
        s.clock.advance(std::chrono::milliseconds(400));
        EXPECT_TRUE(s.menus.isEmpty()); // dragging cancelled the menu timer
        s.row.holdMove(141);
        EXPECT_EQ(s.row.order(), (QStringList{"comments", "tts", "toc", "bookmark", "display"}));
        EXPECT_EQ(s.row.held(), "bookmark");
        s.row.holdEnd();
        ASSERT_EQ(s.saved.size(), 1);
        EXPECT_EQ(s.saved[0], (QList<A>{A::comments, A::tts, A::toc, A::bookmark, A::display}));
        EXPECT_EQ(s.editing, (QList<bool>{true, false}));
        EXPECT_TRUE(s.row.held().isEmpty());
    }
    {
        // Out and back to its own slot: nothing saved.
        RowStage s;
        s.hold("tts", 100);
        s.row.holdMove(180);
        s.row.holdMove(101);
        s.row.holdEnd();
        EXPECT_TRUE(s.saved.isEmpty());
        EXPECT_TRUE(s.menus.isEmpty());
    }
    {
        // Cancelled by another gesture mid-drag: nothing saved, the edit ends.
        RowStage s;
        s.hold("tts", 100);
        s.row.holdMove(180);
        s.row.holdCancel();
        EXPECT_TRUE(s.saved.isEmpty());
        EXPECT_EQ(s.editing, (QList<bool>{true, false}));
        EXPECT_EQ(s.row.order(), s.row.rendered());
    }
}

TEST(ReaderActionRow, ADragOnABookKeepsCommentsInItsStoredSlot)
{
    RowStage s({A::bookmark, A::comments, A::tts, A::toc, A::display}, bookActions());
    s.centres = {20, 60, 100, 140};
    EXPECT_EQ(s.row.rendered(), (QStringList{"bookmark", "tts", "toc", "display"}));
    s.hold("bookmark", 20);
    s.row.holdMove(150);
    s.row.holdEnd();
    ASSERT_EQ(s.saved.size(), 1);
    EXPECT_EQ(s.saved[0], (QList<A>{A::tts, A::comments, A::toc, A::display, A::bookmark}));
}

TEST(ReaderActionRow, MenuChoices)
{
    RowStage s;
    // Display: nothing to change it to and never removed.
    EXPECT_TRUE(s.row.candidates("display").isEmpty());
    s.row.remove("display");
    EXPECT_EQ(s.saved.last(), (QList<A>{A::bookmark, A::comments, A::tts, A::toc, A::display}));
    EXPECT_EQ(s.row.candidates("bookmark"),
              (QStringList{"ai", "download", "terms", "ambience", "search", "story", "rsvp"}));
    EXPECT_FALSE(s.row.canMoveLeft("bookmark"));
    EXPECT_TRUE(s.row.canMoveRight("bookmark"));
    EXPECT_FALSE(s.row.canMoveRight("display"));

    s.row.moveBy("bookmark", 1);
    EXPECT_EQ(s.saved.last(), (QList<A>{A::comments, A::bookmark, A::tts, A::toc, A::display}));
    const qsizetype writes = s.saved.size();
    s.row.moveBy("comments", -1); // already first
    EXPECT_EQ(s.saved.size(), writes);
    s.row.changeTo("tts", "search");
    EXPECT_EQ(s.saved.last(), (QList<A>{A::comments, A::bookmark, A::search, A::toc, A::display}));
    s.row.remove("toc");
    EXPECT_EQ(s.saved.last(), (QList<A>{A::comments, A::bookmark, A::search, A::display}));

    // Every offered action on the bar: no candidates.
    RowStage full({A::bookmark, A::tts, A::display}, {A::bookmark, A::tts, A::display});
    EXPECT_TRUE(full.row.candidates("tts").isEmpty());

    // From a right click or accessibility: the bars stay shown until the menu closes.
    RowStage menu;
    menu.row.openMenuFor("toc");
    EXPECT_EQ(menu.menus, QStringList{"toc"});
    menu.row.menuClosed();
    EXPECT_EQ(menu.editing, (QList<bool>{true, false}));
}

TEST(ReaderActionsSheetModel, SwitchesAndResetThroughTheSettings)
{
    TempDataDir data;
    ScopedAppScope scope;
    openPrefs(scope);
    ReaderPrefsNotifier &prefs = ReaderPrefsNotifier::instance();
    const auto waitFor = [&](const QList<A> &expected) {
        return waitUntil([&] { return prefs.state().visibleReaderActions == expected; });
    };

    ReaderActionsSheetModel sheet;
    sheet.setAvailable(readerActionKeysOf(bookActions()));
    EXPECT_EQ(sheet.shown(), (QStringList{"bookmark", "tts", "toc", "display"}));
    EXPECT_EQ(sheet.shownCount(), 3);
    EXPECT_TRUE(sheet.canTurnOn());

    // The stored list counts comments too: four besides display, so turning another on is refused although
    // its switch is enabled in a book.
    QSignalSpy changed(&sheet, &ReaderActionsSheetModel::changed);
    sheet.toggle("search", true);
    QTest::qWait(200);
    settleUntil([&] { return prefs.state().visibleReaderActions == defaultReaderActions(); });
    EXPECT_EQ(prefs.state().visibleReaderActions, defaultReaderActions());

    sheet.toggle("toc", false);
    ASSERT_TRUE(waitFor({A::bookmark, A::comments, A::tts, A::display}));
    EXPECT_GE(changed.count(), 1);
    sheet.toggle("search", true);
    ASSERT_TRUE(waitFor({A::bookmark, A::comments, A::tts, A::search, A::display}));
    EXPECT_TRUE(sheet.canTurnOn()); // three shown in a book, yet the stored list is full
    sheet.toggle("story", true);
    QTest::qWait(200);
    settleUntil([&] { return !(sheet.shown().contains("story")); });
    EXPECT_FALSE(sheet.shown().contains("story"));

    sheet.reset();
    ASSERT_TRUE(waitFor(defaultReaderActions()));

    // The two-finger tap's day / night action switches the theme.
    installReaderScreenActions();
    const QString day = prefs.state().theme;
    EXPECT_TRUE(ReaderScreenHooks::instance().runAction(QStringLiteral("nightDay")));
    EXPECT_TRUE(waitUntil([&] { return prefs.state().theme != day; }));
}
