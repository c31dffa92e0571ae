/*
 * Turns the devices' days and the stored state row into the values a progress display reads.
 * buildProgressView gets the combined, capped worth of each day, sums these into the total behind
 * the standing, and collects the days with experience for the streak. Settings come from the state
 * row, or from its defaults when there is none.
 */
#include "features/cultivation/domain/progress_view.h"

#include "features/stats/domain/stats_history.h"

ProgressStyle parseProgressStyle(const QString &text)
{
    return text == QLatin1String("cultivation") ? ProgressStyle::cultivation : ProgressStyle::journey;
}

QString progressStyleName(ProgressStyle style)
{
    return style == ProgressStyle::cultivation ? QStringLiteral("cultivation") : QStringLiteral("journey");
}

ProgressView buildProgressView(const CultivationConfig &config, const QList<DeviceDay> &days,
                               const std::optional<CultivationStateRow> &state, qint64 today,
                               std::optional<int> todayMultiplierPct)
{
    const CultivationStateRow row = state.value_or(CultivationStateRow{});
    const std::vector<DayWorth> worths =
        progressDayWorths(days, config.dailyXpCap, row.combinedThrough, parseExcludedDevices(row.excludedDevices));
    qint64 total = 0;
    QSet<qint64> active;
    ProgressView view;
    for (const DayWorth &w : worths) {
        total += w.xp;
        if (w.xp > 0)
            active.insert(w.dayKey);
        if (w.dayKey == today)
            view.todayXp = w.xp;
    }
    const int streak = streakLengthFor(today, active);
    view.config = config;
    view.standing = Standing::of(total, config);
    // Without experience today the shown streak is one less than the length the multiplier uses: a
    // length of 3 shows as 2, while the multiplier, unless one is stored for today, is still that
    // for 3.
    view.streakDays = active.contains(today) ? streak : streak - 1;
    view.multiplierPct = todayMultiplierPct.value_or(config.multiplierPctFor(streak));
    view.style = row.style;
    view.enabled = config.enabled && row.enabled;
    view.revealed = row.revealed;
    view.celebratedOrdinal = row.celebratedOrdinal;
    view.equippedTitle = row.equippedTitle;
    view.equippedFrame = row.equippedFrame;
    view.hideInCommunity = row.hideInCommunity;
    view.showGainInReader = row.showGainInReader;
    view.activeDays = int(active.size());
    return view;
}
