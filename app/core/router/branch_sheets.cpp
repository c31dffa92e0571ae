/*
 * Turns what the branch navigators report about their routes into one shared count of open sheets
 * and dialogs, which the observers change through the instance kept in the app scope.
 */
#include "core/router/branch_sheets.h"

#include "core/state/app_scope.h"

BranchSheetCount &BranchSheetCount::instance()
{
    return AppScope::instance().get<BranchSheetCount>();
}

void BranchSheetCount::add(int delta)
{
    // The clamp absorbs an unmatched pop: at 0, add(-1) computes 0 again, so no signal goes out.
    const int next = std::max(0, m_value + delta);
    if (next == m_value)
        return;
    m_value = next;
    emit changed();
}

void BranchSheetObserver::didPush(BranchRouteKind route)
{
    if (counts(route))
        BranchSheetCount::instance().add(1);
}

void BranchSheetObserver::didPop(BranchRouteKind route)
{
    if (counts(route))
        BranchSheetCount::instance().add(-1);
}

void BranchSheetObserver::didRemove(BranchRouteKind route)
{
    didPop(route);
}

void BranchSheetObserver::didReplace(BranchRouteKind oldRoute, BranchRouteKind newRoute)
{
    if (counts(oldRoute))
        BranchSheetCount::instance().add(-1);
    if (counts(newRoute))
        BranchSheetCount::instance().add(1);
}
