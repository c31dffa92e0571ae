/*
 * Makes stamps that strictly increase past any valid previous one, even if the clock stands still
 * or goes back; the shorter overload only supplies the time.
 */
#include "features/library/domain/sync_stamp.h"

#include "core/platform/clock.h"
#include "core/state/app_scope.h"

QDateTime nextSyncStamp(const std::optional<QDateTime> &previous, const QDateTime &nowUtc)
{
    QDateTime stamp = QDateTime::fromSecsSinceEpoch(nowUtc.toSecsSinceEpoch(), Qt::UTC);
    if (previous && previous->isValid()) {
        // Previous 10:00:05.400 with now 10:00:05.900 gives 10:00:06.400.
        const QDateTime after = previous->toUTC().addSecs(1);
        if (after > stamp)
            stamp = after; // keeps the previous stamp's fraction of a second
    }
    return stamp;
}

QDateTime nextSyncStamp(const std::optional<QDateTime> &previous)
{
    return nextSyncStamp(previous, AppScope::instance().clock().nowUtc());
}
