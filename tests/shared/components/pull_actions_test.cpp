/*
 * Drives a PullActionsController through synthetic scroll calls and checks when a pull turns into
 * a refresh or a search. A pull opens with scrollStart, grows with negative deltas sent through
 * overscroll or scrollUpdate, and runs its action on release. The two delta paths have different
 * thresholds, so the tests exercise both.
 */
#include "core/logging/log.h"
#include "shared/components/pull_actions_controller.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {
// Pulls a controller down by `distance` through overscroll (clamping list) or plain scroll updates.
void pull(PullActionsController &c, double distance, bool overscroll, double step = 5)
{
    // Tracking begins only for a drag that starts at the top, so both flags must be true before
    // the deltas count.
    c.scrollStart(true, true);
    // The last step is shortened to land exactly on the distance: 59 is eleven steps of 5 and one
    // of 4, which keeps it just under the threshold of 60.
    for (double d = 0; d < distance; d += step) {
        if (overscroll)
            c.overscroll(-std::min(step, distance - d), true, false);
        else
            c.scrollUpdate(-std::min(step, distance - d), true, false);
    }
}
} // namespace

TEST(PullActions, ThresholdsWithRefreshAndSearch)
{
    // The last two fields are expected signal counts. A pull long enough for search runs search
    // alone, never refresh as well.
    struct Case {
        double distance;
        bool overscroll;
        int refreshes, searches;
    } cases[] = {
        {80, true, 0, 0}, {95, true, 1, 0}, {200, true, 0, 1}, // the overscrolling list
        {59, false, 0, 0}, {60, false, 1, 0}, {130, false, 0, 1},
    };
    // Each case needs its own controller, because one that has started a refresh refuses new pulls
    // until finishRefresh.
    for (const Case &c : cases) {
        PullActionsController controller;
        controller.setHasRefresh(true);
        controller.setHasSearch(true);
        QSignalSpy refresh(&controller, &PullActionsController::refreshRequested);
        QSignalSpy search(&controller, &PullActionsController::searchRequested);
        pull(controller, c.distance, c.overscroll);
        controller.scrollEnd();
        EXPECT_EQ(refresh.count(), c.refreshes) << c.distance << " " << c.overscroll;
        EXPECT_EQ(search.count(), c.searches) << c.distance << " " << c.overscroll;
        EXPECT_FALSE(controller.tracking());
        EXPECT_DOUBLE_EQ(controller.distance(), 0);
    }
}

TEST(PullActions, StagesTextsAndHaptics)
{
    PullActionsController c;
    c.setHasRefresh(true);
    c.setHasSearch(true);
    QSignalSpy haptics(&c, &PullActionsController::haptic);
    c.scrollStart(true, true);
    c.overscroll(-85, true, false);
    EXPECT_EQ(c.stage(), PullActionsController::Pulling);
    // True while the stage is still Pulling: it tells that search is on offer, not that the pull
    // has reached it.
    EXPECT_TRUE(c.searchArmed());
    c.overscroll(-5, true, false); // 90: refresh arms with a selection click
    EXPECT_EQ(c.stage(), PullActionsController::Refresh);
    EXPECT_DOUBLE_EQ(c.progress(), 1.0);
    c.overscroll(-100, true, false); // 190: search arms with a light impact
    EXPECT_EQ(c.stage(), PullActionsController::Search);
    // 190 - 50 leaves 140, between the refresh point at 90 and the search point at 190.
    c.overscroll(50, true, false); // back to refresh: no haptic
    EXPECT_EQ(c.stage(), PullActionsController::Refresh);
    // An assertion, since the next lines index into the spy.
    ASSERT_EQ(haptics.count(), 2);
    EXPECT_EQ(haptics[0][0].toString(), QStringLiteral("selection"));
    EXPECT_EQ(haptics[1][0].toString(), QStringLiteral("light"));
}

TEST(PullActions, SearchOnlyBorrowingAndResets)
{
    PullActionsController home;
    home.setHasSearch(true);
    QSignalSpy homeSearch(&home, &PullActionsController::searchRequested);
    home.scrollStart(true, true);
    home.scrollUpdate(-40, true, false);
    EXPECT_DOUBLE_EQ(home.progress(), 0.5); // progress runs up to the search threshold (80)
    home.scrollUpdate(-40, true, false);
    EXPECT_EQ(home.stage(), PullActionsController::Search);
    // The false second argument acts as the release, so search fires without scrollEnd.
    home.scrollUpdate(-1, false, false); // a fling after the finger lifted releases
    EXPECT_EQ(homeSearch.count(), 1);

    // A shelf with refresh inside the home tabs borrows their search when the home allows it.
    PullActionsController shelf;
    shelf.setHasRefresh(true);
    shelf.setParentController(&home);
    shelf.scrollStart(true, true);
    // The shelf has no search of its own; the request comes out of the parent's signal, which is
    // why homeSearch counts it.
    shelf.scrollUpdate(-130, true, false);
    EXPECT_EQ(shelf.stage(), PullActionsController::Search);
    shelf.scrollEnd();
    EXPECT_EQ(homeSearch.count(), 2);
    home.setSearchAllowed(false);
    shelf.scrollStart(true, true);
    // Well past the 130 that reached search before, yet it stays at refresh because the parent now
    // disallows search.
    shelf.scrollUpdate(-200, true, false);
    EXPECT_EQ(shelf.stage(), PullActionsController::Refresh);
    EXPECT_FALSE(shelf.searchArmed());
    shelf.scrollUpdate(250, true, true); // pushed back up into the list: reset, nothing runs
    EXPECT_FALSE(shelf.tracking());
    shelf.scrollEnd();
    EXPECT_EQ(homeSearch.count(), 2);

    PullActionsController refreshOnly;
    refreshOnly.setHasRefresh(true);
    refreshOnly.scrollStart(true, false); // not at the top: nothing
    EXPECT_FALSE(refreshOnly.tracking());
    refreshOnly.scrollStart(false, true); // not a drag
    EXPECT_FALSE(refreshOnly.tracking());
    refreshOnly.scrollStart(true, true, true); // reversed list
    EXPECT_FALSE(refreshOnly.tracking());

    // With neither action set, even a valid start is not tracked.
    PullActionsController nothing;
    nothing.scrollStart(true, true);
    EXPECT_FALSE(nothing.tracking());
}

TEST(PullActions, RefreshRunsOnceAndLogsFailures)
{
    PullActionsController c;
    c.setHasRefresh(true);
    QSignalSpy refresh(&c, &PullActionsController::refreshRequested);
    pull(c, 70, false);
    c.scrollEnd();
    EXPECT_TRUE(c.refreshing());
    c.scrollStart(true, true); // no new pull while refreshing
    EXPECT_FALSE(c.tracking());
    // The capture must exist before finishRefresh, which writes the log line.
    LogCapture log;
    c.finishRefresh(QStringLiteral("offline"));
    EXPECT_TRUE(log.contains(QStringLiteral("[PullActions] refresh failed: offline")));
    EXPECT_FALSE(c.refreshing());
    EXPECT_DOUBLE_EQ(c.distance(), 0);
    // Still one: the start refused during the refresh added no second request.
    EXPECT_EQ(refresh.count(), 1);
}
