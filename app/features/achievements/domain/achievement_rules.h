#pragma once

#include "features/achievements/domain/achievement_catalogue.h"

#include "core/database/tables/generated/achievement_unlocks_table.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <optional>

// Day keys are year × 10000 + month × 100 + day of the local calendar date; the rules take them as plain dates,
// so no daylight-saving shift ever enters a count of days.
qint64 achievementDaysBetween(qint64 from, qint64 to);

// Over the days with any reading.
int longestRun(const QSet<qint64> &days);
int longestBreak(const QSet<qint64> &days);
int newYearDays(const QSet<qint64> &days);
int daysOn(const QSet<qint64> &days, int month, int day);
int fridayThirteenthDays(const QSet<qint64> &days);
int anniversaryDays(const QSet<qint64> &days);

// The chapters credited to one title on one day.
struct CreditRecord {
    qint64 chapters = 0;
    qint64 dayKey = 0;
    QString title;
};
int titlesInOneDay(const QList<CreditRecord> &records);
qint64 longestTitleSpan(const QList<CreditRecord> &records);
// Finished titles of ten chapters or more whose whole count was credited on a single day.
int booksInOneDay(const QList<CreditRecord> &records, const QHash<QString, qint64> &finished);

// The thirty metric values; a metric never set reads 0.
struct AchievementSnapshot {
    std::array<qint64, kAchievementMetricCount> values{};
    qint64 value(AchievementMetric m) const { return values[size_t(m)]; }
    void set(AchievementMetric m, qint64 v) { values[size_t(m)] = v; }
    bool operator==(const AchievementSnapshot &) const = default;
};

// Every badge the values reach, in catalogue order and tiers ascending (a higher tier brings the lower ones).
QStringList qualifyingBadges(const AchievementSnapshot &snapshot);

// Where one family stands: its value and the highest tier that has an unlock row.
struct FamilyStanding {
    const AchievementFamily *family = nullptr;
    qint64 value = 0;
    int tier = 0;

    bool complete() const { return tier >= family->tierCount(); }
    std::optional<qint64> nextThreshold() const;
    // Towards the next threshold, measured from zero.
    double progress() const;
};
QList<FamilyStanding> familyStandings(const AchievementSnapshot &snapshot, const QSet<QString> &unlocked);

// "night" for 00:00 to 03:59 local, "dawn" for 04:00 to 06:59, none otherwise.
std::optional<QString> timeOfDayKind(const QDateTime &at);

// The standings with the unlock rows, as every achievement screen reads them.
class AchievementsView
{
public:
    AchievementsView() = default;
    AchievementsView(QList<FamilyStanding> standings, QHash<QString, AchievementUnlockLocal> unlocksById)
        : m_standings(std::move(standings)), m_unlocks(std::move(unlocksById))
    {
    }
    static AchievementsView of(const AchievementSnapshot &snapshot, const QList<AchievementUnlockLocal> &unlocks);

    const QList<FamilyStanding> &standings() const { return m_standings; }
    const QHash<QString, AchievementUnlockLocal> &unlocksById() const { return m_unlocks; }
    FamilyStanding standingOf(const AchievementFamily &family) const;
    // When the current tier was earned; none before any tier and for a tier the first-run backfill recorded.
    std::optional<QDateTime> earnedAt(const FamilyStanding &standing) const;
    int earnedCount() const;
    int total() const { return achievementBadgeCount(); }
    bool isNew(const FamilyStanding &standing) const;
    // The earned standings, the most recently filed tier first (higher tiers first on a tie, then catalogue order).
    QList<FamilyStanding> recent() const;

private:
    QList<FamilyStanding> m_standings;
    QHash<QString, AchievementUnlockLocal> m_unlocks;
};

// One celebrated badge: a family and its tier (1 for a one-tier family).
struct DisplayEntry {
    const AchievementFamily *family = nullptr;
    int tier = 1;
    bool operator==(const DisplayEntry &) const = default;
};
// One entry per family (its highest tier), the highest metal first, then catalogue order; unknown ids dropped.
QList<DisplayEntry> earnedForDisplay(const QStringList &ids);
