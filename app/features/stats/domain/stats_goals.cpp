/*
 * Measures the reading in a history already built against a personal target, and supplies the
 * targets to offer for each kind.
 */
#include "features/stats/domain/stats_goals.h"

#include "core/database/day_key.h"

std::optional<GoalProgress> statsGoalProgress(bool enabled, const QString &kind, int target,
                                              const StatsHistory *history, const QDate &today)
{
    if (!enabled || kind == QLatin1String("off") || target <= 0 || !history)
        return std::nullopt;
    const qint64 todayKey = DayKey::of(today);
    // Minutes round down, so 599 seconds count as 9; a day without an entry gives 0.
    if (kind == QLatin1String("dailyMinutes"))
        return GoalProgress{history->byDay().value(todayKey).seconds / 60, kind, target};
    // Any other kind counts chapters of the current week: on a Thursday (4) this goes back three
    // days.
    const QDate monday = today.addDays(-(today.dayOfWeek() - 1));
    return GoalProgress{history->total(DayKey::of(monday), todayKey).chapters, kind, target};
}

QList<int> goalTargetChoices(const QString &kind)
{
    if (kind == QLatin1String("dailyMinutes"))
        return {10, 15, 20, 30, 45, 60, 90};
    if (kind == QLatin1String("weeklyChapters"))
        return {5, 10, 20, 30, 50, 100};
    return {};
}

int goalDefaultTarget(const QString &kind)
{
    return kind == QLatin1String("off") ? 0 : 20;
}
