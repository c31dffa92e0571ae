/*
 * Follows one pull at a time: `scrollStart` opens it and fixes whose search it may run, each
 * movement changes the distance and re-evaluates the stage, and a release or a return into the
 * list ends it. Pull state is kept apart from the `m_view` copies, which change only through
 * `publish`.
 */
#include "shared/components/pull_actions_controller.h"

#include "core/logging/log.h"

#include <algorithm>

PullActionsController::PullActionsController(QObject *parent)
    : QObject(parent)
{
}

PullActionsController *PullActionsController::findSearchOwner(bool atStart)
{
    if (!m_hasSearch)
        return m_parent ? m_parent->findSearchOwner(atStart) : nullptr;
    // A controller that has a search but may not offer it ends the climb, so no ancestor's search
    // is borrowed in its place.
    if (atStart && !m_searchAllowed)
        return nullptr;
    return this;
}

void PullActionsController::publish(double distance, double progress, Stage stage, bool search)
{
    m_viewDistance = std::max(0.0, distance);
    m_viewProgress = progress;
    m_viewStage = stage;
    m_viewSearch = search;
    emit viewChanged();
}

void PullActionsController::scrollStart(bool byDrag, bool atTop, bool reversed)
{
    if (m_tracking || !byDrag || reversed || !atTop || m_refreshing)
        return;
    PullActionsController *owner = findSearchOwner(true);
    if (!owner && !m_hasRefresh)
        return;
    m_tracking = true;
    m_overscroll = false;
    m_distance = 0;
    m_stage = Pulling;
    m_searchOwner = owner;
}

void PullActionsController::scrollUpdate(double delta, bool byDrag, bool offTop)
{
    if (!m_tracking)
        return;
    // Movement without a drag means the finger has let go, so the stage armed so far runs and this
    // delta is not counted.
    if (!byDrag) {
        release();
        return;
    }
    m_distance -= delta;
    afterChange(offTop);
}

void PullActionsController::overscroll(double amount, bool byDrag, bool offTop)
{
    if (!m_tracking)
        return;
    if (!byDrag) {
        release();
        return;
    }
    // Stays set for the rest of the pull and raises the thresholds: a refresh armed at 70 (limit
    // 60) disarms if 5 of overscroll makes it 75 (limit 90).
    m_overscroll = true;
    m_distance -= amount;
    afterChange(offTop);
}

void PullActionsController::scrollEnd()
{
    if (m_tracking)
        release();
}

void PullActionsController::afterChange(bool offTop)
{
    if (m_distance <= 0 && offTop) {
        reset();
        return;
    }
    advance();
}

void PullActionsController::advance()
{
    Stage next = Pulling;
    if (m_searchOwner && m_distance >= searchThreshold(m_overscroll, m_hasRefresh))
        next = Search;
    else if (m_hasRefresh && m_distance >= refreshThreshold(m_overscroll))
        next = Refresh;
    // Relies on the order of `Stage`. A jump from 50 to 140 ticks once, for search; falling back
    // is silent.
    if (next > m_stage) {
        if (next == Search)
            emit haptic(QStringLiteral("light"));
        else if (next == Refresh)
            emit haptic(QStringLiteral("selection"));
    }
    m_stage = next;
    const double full = m_hasRefresh ? refreshThreshold(m_overscroll) : searchThreshold(m_overscroll, false);
    publish(m_distance, std::clamp(m_distance / full, 0.0, 1.0), m_stage, !m_searchOwner.isNull());
}

void PullActionsController::reset()
{
    m_tracking = false;
    m_distance = 0;
    m_stage = Pulling;
    m_searchOwner.clear();
    publish(0, 0, Pulling, false);
}

void PullActionsController::release()
{
    const Stage stage = m_stage;
    // Copied first because `reset` clears both; handlers then find the pull already ended.
    const QPointer<PullActionsController> owner = m_searchOwner;
    reset();
    if (stage == Search && owner) {
        emit owner->searchRequested();
    } else if (stage == Refresh && m_hasRefresh && !m_refreshing) {
        // Set before the signal, so a handler that calls `finishRefresh` at once is not ignored.
        m_refreshing = true;
        publish(0, 0, Pulling, false);
        emit refreshRequested();
    }
}

void PullActionsController::finishRefresh(const QString &error)
{
    if (!m_refreshing)
        return;
    if (!error.isEmpty())
        logLine(QStringLiteral("PullActions"), QStringLiteral("refresh failed: ") + error);
    m_refreshing = false;
    publish(0, 0, Pulling, false);
}
