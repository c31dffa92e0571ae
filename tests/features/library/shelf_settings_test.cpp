/*
 * Checks the small rules behind the shelf's settings, category rail, random pick and add panel.
 * Most tests call a function directly, often with a table of cases, and the random ones use seeded
 * generators so that a failure can be repeated. The ShelfPrefs tests go through a temporary data
 * directory and an app scope. They imitate a restart by building a new notifier over the same
 * preferences, or catch a late read by changing a stored value behind a live one.
 */
#include "core/config/preference_store.h"
#include "core/logging/log.h"
#include "core/state/app_scope.h"
#include "features/library/presentation/providers/shelf_notifiers.h"
#include "support/temp_data_dir.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

TEST(CategoryColor, parsesStoredTexts)
{
    // Six digits get full alpha and eight carry their own alpha first; the # and outer spaces are
    // optional. Fewer digits are read as a plain number, so #ABC becomes 0x00000ABC with alpha 0.
    // Text that is no hex number, is empty, has a sign or runs past eight digits gives the default
    // 0xFFD4A574.
    const struct {
        const char *text;
        QRgb rgba;
    } cases[] = {
        {"#D4A574", 0xFFD4A574}, {"d4a574", 0xFFD4A574},  {"#80D4A574", 0x80D4A574}, {" #112233 ", 0xFF112233},
        {"#ABC", 0x00000ABC},    {"red", 0xFFD4A574},     {"", 0xFFD4A574},          {"#-12345", 0xFFD4A574},
        {"#123456789", 0xFFD4A574}, {"#D4A57", 0x000D4A57},
    };
    for (const auto &c : cases)
        EXPECT_EQ(categoryColor(QString::fromLatin1(c.text)).rgba(), c.rgba) << c.text;
}

TEST(LibrarySelectionTest, changesAndTheirNotifications)
{
    LibrarySelection selection;
    QSignalSpy changed(&selection, &LibrarySelection::changed);
    selection.clear();
    EXPECT_EQ(changed.size(), 0); // already empty: nobody told

    selection.toggle("a");
    selection.toggle("b");
    selection.toggle("a");
    EXPECT_EQ(selection.keys(), QStringList{"b"});

    // Keys keep the order of their first appearance, and the second c is dropped.
    selection.selectAll({"c", "b", "c", "d"});
    EXPECT_EQ(selection.keys(), (QStringList{"c", "b", "d"}));
    const int before = int(changed.size());
    // The list may name keys that are not selected: e is not added, and since b, c and d all stay,
    // no signal is sent.
    selection.retainOnly({"b", "c", "d", "e"});
    EXPECT_EQ(changed.size(), before); // nothing dropped: no rebuild
    selection.retainOnly({"d"});
    EXPECT_EQ(selection.keys(), QStringList{"d"});

    // The toggle line names the key as it is, also one made from an escaped address.
    LogCapture log;
    // The key contains %3A and %2F, which chained QString::arg calls would take for the place
    // markers %3 and %2. The count is 2 because d is still selected.
    selection.toggle("web:https%3A%2F%2Fex.org%2Fn1");
    EXPECT_TRUE(log.contains("toggle(web:https%3A%2F%2Fex.org%2Fn1) → 2 selected")) << qPrintable(log.lines().join('\n'));
}

// Members are built in the order they are declared and destroyed in reverse, so the data directory
// exists before the scope and outlives it.
class ShelfPrefs : public ::testing::Test
{
protected:
    TempDataDir m_data;
    ScopedAppScope m_scope;
    PreferenceStore &prefs() { return AppScope::instance().prefs(); }
    // Puts a newly created notifier into the scope in place of the old one. References taken from
    // instance() earlier must not be used afterwards, so the tests fetch it again.
    void recreate()
    {
        m_scope.scope().set<LibraryShelfKindNotifier>(LibraryShelfKindNotifier::create(m_scope.scope()));
    }
};

TEST_F(ShelfPrefs, shelfKindFollowsTheSidebarOnlyUntilAChoiceExists)
{
    // With books in the sidebar and no stored choice the shelf shows novels only; load reports the
    // missing choice as nullopt.
    LibraryShelfKindNotifier::setSidebarHasBooks([] { return true; });
    EXPECT_EQ(LibraryShelfKindNotifier::load(prefs()), std::nullopt);
    EXPECT_EQ(LibraryShelfKindNotifier::instance().kind(), LibraryShelfKind::novels);

    LibraryShelfKindNotifier::instance().select(LibraryShelfKind::books);
    EXPECT_EQ(prefs().getString("library_shelf_kind_v1"), QStringLiteral("books"));
    // The key is removed behind the notifier's back. If selecting the same kind wrote again, the
    // key would come back.
    prefs().remove("library_shelf_kind_v1");
    LibraryShelfKindNotifier::instance().select(LibraryShelfKind::books); // already in force: no write
    EXPECT_FALSE(prefs().containsKey("library_shelf_kind_v1"));
    recreate();
    EXPECT_EQ(LibraryShelfKindNotifier::instance().kind(), LibraryShelfKind::books); // the latest choice

    prefs().setString("library_shelf_kind_v1", "shelves");
    EXPECT_EQ(LibraryShelfKindNotifier::load(prefs()), std::nullopt); // unknown id counts as absent
    // With no sidebar function set and only an unknown id stored, the shelf falls back to showing
    // all kinds.
    LibraryShelfKindNotifier::setSidebarHasBooks({});
    recreate();
    EXPECT_EQ(LibraryShelfKindNotifier::instance().kind(), LibraryShelfKind::all);
}

TEST_F(ShelfPrefs, revealWidensOnlyAShelfThatHidesTheKind)
{
    // A shelf that already shows the kind stays as it is; one that hides it widens to all, never
    // straight to the other kind. Revealing all from novels widens as well.
    const struct {
        LibraryShelfKind state;
        LibraryShelfKind reveal;
        LibraryShelfKind after;
    } cases[] = {
        {LibraryShelfKind::books, LibraryShelfKind::novels, LibraryShelfKind::all},
        {LibraryShelfKind::novels, LibraryShelfKind::novels, LibraryShelfKind::novels},
        {LibraryShelfKind::all, LibraryShelfKind::novels, LibraryShelfKind::all},
        {LibraryShelfKind::novels, LibraryShelfKind::books, LibraryShelfKind::all},
        {LibraryShelfKind::novels, LibraryShelfKind::all, LibraryShelfKind::all},
    };
    auto &kind = LibraryShelfKindNotifier::instance();
    for (const auto &c : cases) {
        // All cases share one notifier, so each sets its own starting kind first and does not
        // depend on the row before it.
        kind.select(c.state);
        kind.reveal(c.reveal);
        EXPECT_EQ(kind.kind(), c.after) << shelfKindId(c.state).toStdString() << " reveal " << shelfKindId(c.reveal).toStdString();
    }
}

TEST_F(ShelfPrefs, columnsOutsideTheChoicesAreAutomaticAndTheUserWins)
{
    // The stored 7 is kept in value() as read, but it is not among the choices. columnsFor
    // therefore gives nothing and columns() gives 0, which means automatic.
    prefs().setInt("shelf_columns_landscape", 7);
    ShelfColumnsNotifier columns;
    columns.restore();
    EXPECT_EQ(columns.value().landscape, 7);
    EXPECT_EQ(columns.value().columnsFor(ShelfColumns::Orientation::landscape), std::nullopt);
    EXPECT_EQ(columns.columns(), 0);

    columns.choose(4);
    prefs().setInt("shelf_columns_landscape", 8);
    columns.restore(); // a late read does not override the choice
    EXPECT_EQ(columns.columns(), 4);
    // Going back to automatic is stored as 0, not by removing the key.
    columns.choose(0);
    EXPECT_EQ(prefs().getInt("shelf_columns_landscape"), 0);
}

TEST_F(ShelfPrefs, onlyTheCustomBooksSortSurvivesARestart)
{
    BooksSort sort;
    // This sort lasts only as long as the object: nothing is stored, so the next one starts with
    // lastRead.
    sort.select("titleAZ");
    EXPECT_FALSE(prefs().containsKey("books_sort_custom"));
    BooksSort restarted;
    restarted.restore();
    EXPECT_EQ(restarted.sort(), QStringLiteral("lastRead"));
    restarted.select("custom");
    BooksSort again;
    again.restore();
    EXPECT_EQ(again.sort(), QStringLiteral("custom"));
}

} // namespace

#include "features/library/domain/category_rail.h"

namespace {

TEST(CategoryRail, swipeSteps)
{
    // Either measure is enough: a distance of 64 or a speed of 250, while 63.9 with 249 does
    // nothing. A leftward swipe, which is negative, steps forward, and right-to-left layout flips
    // the sign. At 80 with -300 both limits are reached in opposite directions, so they cancel to
    // 0.
    const struct {
        double distance, velocity;
        bool rtl;
        int step;
    } cases[] = {
        {-64, 0, false, 1},   {-63.9, -249, false, 0}, {64, 0, false, -1},  {0, -250, false, 1},
        {80, -300, false, 0}, {-64, 0, true, -1},      {10, 250, true, 1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(categorySwipeStep(c.distance, c.velocity, c.rtl), c.step) << c.distance << " " << c.velocity;
}

TEST(CategoryRail, movesAlongTheRailAndOverflowsAtItsEnds)
{
    // All is not part of the rail. It is written as nullopt and sits before the first category.
    const QStringList rail{"a", "__uncategorized__", "b"};
    auto move = categorySwipeMove(true, rail, std::nullopt, 1);
    EXPECT_EQ(move.kind, CategorySwipeMove::Kind::select);
    EXPECT_EQ(move.target, std::optional<QString>("a"));
    move = categorySwipeMove(true, rail, QString("a"), -1);
    EXPECT_EQ(move.kind, CategorySwipeMove::Kind::select);
    EXPECT_EQ(move.target, std::nullopt); // back to All
    move = categorySwipeMove(true, rail, QString("b"), 1);
    EXPECT_EQ(move.kind, CategorySwipeMove::Kind::overflow);
    EXPECT_EQ(move.direction, 1);
    // All is the front end, so a step back from it overflows with direction -1.
    EXPECT_EQ(categorySwipeMove(true, rail, std::nullopt, -1).direction, -1);
    // A category that is not on the rail has no neighbours to step to.
    EXPECT_EQ(categorySwipeMove(true, rail, QString("gone"), 1).kind, CategorySwipeMove::Kind::nothing);
    EXPECT_EQ(categorySwipeMove(false, {}, std::nullopt, 1).kind, CategorySwipeMove::Kind::overflow);
}

} // namespace

#include "features/library/domain/shelf_pick.h"

namespace {

TEST(ShelfPick, picksRunThroughEveryItemOncePerCycleAndNeverRepeat)
{
    for (quint32 seed : {1u, 2u, 3u, 99u}) {
        QRandomGenerator rng(seed);
        QSet<int> seen;
        std::optional<int> last;
        QList<int> picks;
        // Three items and five picks make one full cycle and the start of the next. Both last and
        // seen must be carried from call to call.
        for (int i = 0; i < 5; ++i) {
            last = pickNextIndex(3, last, rng, seen);
            picks << *last;
        }
        EXPECT_EQ(QSet<int>(picks.begin(), picks.begin() + 3).size(), 3) << seed;
        // This pick opens a new cycle, where each item is allowed again; only the last index keeps
        // it from repeating the one just shown.
        EXPECT_NE(picks[3], picks[2]) << seed;
        EXPECT_NE(picks[4], picks[3]) << seed;
    }
}

TEST(ShelfPick, ringHoldsTheTargetAtItsSlotAndTheOthersAround)
{
    QRandomGenerator rng(5);
    // Arguments are the item count, the generator, the target and its slot. With two items the
    // single other one has to fill the remaining 11 of 12 slots.
    const QList<int> two = ringSlots(2, rng, 1, 4);
    ASSERT_EQ(two.size(), 12);
    EXPECT_EQ(two[4], 1);
    EXPECT_EQ(two.count(0), 11);
    const QList<int> many = ringSlots(20, rng, 7, 0);
    EXPECT_EQ(many[0], 7);
    EXPECT_EQ(QSet<int>(many.begin() + 1, many.end()).size(), 11); // the first eleven shuffled others
}

TEST(ShelfPick, theRingWindsUpSpinsDownOvershootsAndStopsAtItsEnd)
{
    // Twelve slots make 30 degrees each, so this is seven slots plus three full turns: 1290
    // degrees.
    const double end = 7 * 30 + 1080;
    EXPECT_DOUBLE_EQ(ringAngleAt(0, end), 0);
    EXPECT_NEAR(ringAngleAt(240, end), -8, 1e-9) << "backed off by 8 degrees at the end of the wind-up";
    EXPECT_NEAR(ringAngleAt(kRingSpinMs, end), end, 1e-9);
    EXPECT_NEAR(ringAngleAt(kRingSpinMs + 500, end), end, 1e-9) << "it stays stopped";
    // Over the last quarter it runs past the stop and comes back.
    double highest = 0;
    // Samples every 10 ms. The peak must lie past the stop, but by no more than 4.5 degrees.
    for (int ms = 2000; ms <= kRingSpinMs; ms += 10)
        highest = std::max(highest, ringAngleAt(ms, end));
    EXPECT_GT(highest, end);
    EXPECT_LE(highest, end + 4.5);
    EXPECT_LT(ringAngleAt(1000, end), ringAngleAt(2000, end));
}

TEST(ShelfPick, stageGeometry)
{
    // The expected numbers follow from the window: 163.8 is 0.42 of the width 390, 245.7 is 1.5
    // times that, and 122.96 is the 47 passed in plus 0.09 of the height 844.
    const ShelfPickStage phone = shelfPickStage({390, 844}, 47, 34);
    EXPECT_NEAR(phone.heroRect.width(), 163.8, 1e-9);
    EXPECT_NEAR(phone.heroRect.height(), 245.7, 1e-9);
    EXPECT_NEAR(phone.heroRect.top(), 122.96, 1e-9);
    EXPECT_NEAR(phone.cardSize.width(), 104.832, 1e-9);
    EXPECT_DOUBLE_EQ(phone.uiScale, 1);
    // Here the height sets the limit: 240 is 0.3 of 800, where 0.42 of the width would be 537.6.
    const ShelfPickStage laptop = shelfPickStage({1280, 800}, 0, 0);
    EXPECT_DOUBLE_EQ(laptop.heroWidth, 240);
    EXPECT_DOUBLE_EQ(laptop.heroRect.top(), 72);
    EXPECT_NEAR(laptop.uiScale, 1.2101, 1e-4);
    // 0.3 of 1080 would be 324, but the hero stops at 300.
    const ShelfPickStage wide = shelfPickStage({1920, 1080}, 0, 0);
    EXPECT_DOUBLE_EQ(wide.heroWidth, 300);
    EXPECT_NEAR(wide.heroRect.top(), 97.2, 1e-9);
    EXPECT_DOUBLE_EQ(wide.uiScale, 1.35);
    // 0.09 of 400 would put the top at 36, yet it stays at 56.
    const ShelfPickStage tiny = shelfPickStage({300, 400}, 0, 0);
    EXPECT_DOUBLE_EQ(tiny.heroWidth, 120);
    EXPECT_DOUBLE_EQ(tiny.heroRect.top(), 56);
}

} // namespace

#include "features/library/presentation/screens/library_add_panel.h"

namespace {

TEST(LibraryAddPanelRules, linksAndEntrance)
{
    // Outer spaces are ignored. Plain words and a file link get an empty door, so neither opens as
    // a novel.
    EXPECT_EQ(LibraryAddPanelDoors::classifyLink("  https://site.com/novel/1 ").value("door").toString(), "novel");
    EXPECT_EQ(LibraryAddPanelDoors::classifyLink("dragon harbor").value("door").toString(), "");
    EXPECT_EQ(LibraryAddPanelDoors::classifyLink("file:///etc/passwd").value("door").toString(), "");

    // The field hands typed or pasted text on trimmed, blank text not at all; a title without a link is the
    // share handling's to route (a search), not nothing.
    QStringList handed;
    LibraryAddPanelDoors::setLinkSubmitter([&](const QString &text) -> QVariantMap {
        handed << text;
        return {{"door", ""}, {"handled", true}, {"close", true}};
    });
    EXPECT_EQ(LibraryAddPanelDoors::submitLink("   ").value("door").toString(), "");
    EXPECT_TRUE(LibraryAddPanelDoors::submitLink("  dragon harbor \n").value("handled").toBool());
    EXPECT_EQ(handed, QStringList{"dragon harbor"});
    // The submitter is shared state and holds a reference to the local list, so it has to be taken
    // out before the test ends. Without one, submitLink classifies the link itself.
    LibraryAddPanelDoors::setLinkSubmitter({});
    EXPECT_EQ(LibraryAddPanelDoors::submitLink(" https://site.com/novel/1").value("door").toString(), "novel");
    // Item 0 runs from 90 to 310 on a scale of 340.
    const QVariantMap first = LibraryAddPanelDoors::itemIn(0);
    EXPECT_NEAR(first.value("begin").toDouble(), 90.0 / 340, 1e-9);
    EXPECT_NEAR(first.value("end").toDouble(), 310.0 / 340, 1e-9);
    // Late items are held to 0.9 and 1.0, so the begin stays before the end however long the list
    // is.
    const QVariantMap late = LibraryAddPanelDoors::itemIn(7);
    EXPECT_DOUBLE_EQ(late.value("begin").toDouble(), 0.9);
    EXPECT_DOUBLE_EQ(late.value("end").toDouble(), 1.0);
}

} // namespace

TEST(ShelfPick, theEyebrowNamesTheCategoryThePickRunsIn)
{
    LibraryCategoryLocal fiction;
    fiction.uuid = QStringLiteral("c1");
    fiction.name = QStringLiteral("Fiction");
    const QList<LibraryCategoryLocal> categories{fiction};
    const QString none = QStringLiteral("Uncategorized");
    EXPECT_EQ(shelfPickShelfName(QStringLiteral("c1"), categories, none), QStringLiteral("Fiction"));
    EXPECT_EQ(shelfPickShelfName(QStringLiteral("__uncategorized__"), categories, none), none);
    // No category, the id for all and an id that is not in the list give no name, not the
    // uncategorized label.
    for (const std::optional<QString> &id : {std::optional<QString>(), std::optional<QString>(QStringLiteral("__all__")),
                                             std::optional<QString>(QStringLiteral("gone"))})
        EXPECT_FALSE(shelfPickShelfName(id, categories, none).has_value()) << id.value_or(QStringLiteral("(none)")).toStdString();
    EXPECT_FALSE(shelfPickShelfName(QStringLiteral("c1"), {}, none).has_value()) << "a list not loaded yet counts as empty";
}
