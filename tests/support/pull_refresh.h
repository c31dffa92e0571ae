#pragma once

#include "shared/components/pull_actions_controller.h"
#include "support/wait_until.h"

#include <QObject>
#include <functional>

// What a pull past the top of a list did: whether the refresh it asked for ended, whether the pull's indicator
// showed meanwhile, and whether it has gone again.
struct PullRefreshSeen {
    bool ended = false;
    bool indicatorShown = false;
    bool indicatorGone = false;
};

// Pulls the list of `controller` past its top and lets go, as a user's drag does, then waits for `ended` (the
// refresh's own end) and for the indicator to leave.
inline PullRefreshSeen pullToRefresh(PullActionsController &controller, const std::function<bool()> &ended)
{
    PullRefreshSeen seen;
    const QMetaObject::Connection watch = QObject::connect(&controller, &PullActionsController::viewChanged, &controller,
                                                           [&] { seen.indicatorShown = seen.indicatorShown || controller.refreshing(); });
    controller.scrollStart(true, true);
    controller.overscroll(-120, true, false);
    controller.scrollEnd();
    seen.ended = waitUntil(ended);
    seen.indicatorGone = waitUntil([&] { return !controller.refreshing(); });
    QObject::disconnect(watch);
    return seen;
}
