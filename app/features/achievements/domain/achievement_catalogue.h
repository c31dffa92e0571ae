#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

// The fixed list of achievement families: what each one measures, its tiers and how its badges are named.

enum class AchievementGroup { reading, habits, explore, notes, hidden };
inline constexpr std::array<AchievementGroup, 5> kAchievementGroups{AchievementGroup::reading, AchievementGroup::habits,
                                                                   AchievementGroup::explore, AchievementGroup::notes,
                                                                   AchievementGroup::hidden};

// One picture per family, in family order.
enum class AchievementGlyph {
    book, finish, stack, flame, calendar, moon, dawn, compass, globe, tray, files, temple, headphones, marker, quill,
    letters, hourglass, spark, returning, lantern, snowflake, cat, leap, cake, bolt, candle, shelf, rainbow, moonrise,
    waves
};

// One measured quantity per family, in family order.
enum class AchievementMetric {
    wordsRead, booksFinished, chaptersInOneNovel, longestStreak, activeDays, nightDays, dawnDays, genres, sources,
    imports, formats, classicsFinished, listenHours, highlights, notes, savedWords, chaptersInOneDay, newYearDays,
    longestBreak, halloweenDays, christmasDays, fridayThirteenthDays, leapDays, anniversaryDays, booksInOneDay,
    longestTitleSpan, titlesInOneDay, highlightColors, nightIntoDawnDays, wordsInOneDay
};
inline constexpr int kAchievementMetricCount = 30;

enum class BadgeState { earned, locked, hidden };

// A family of the catalogue. Entries live for the whole process and are compared by address.
struct AchievementFamily {
    QString id;
    AchievementGroup group;
    AchievementGlyph glyph;
    AchievementMetric metric;
    QList<qint64> thresholds; // strictly ascending, tier 1 first
    bool hidden = false;

    int tierCount() const { return int(thresholds.size()); }
    bool singleTier() const { return thresholds.size() == 1; }
    // The bare id for a one-tier family (whatever the tier), else id + "_" + tier.
    QString badgeId(int tier) const;
    QStringList badgeIds() const;
    // Its position in the catalogue.
    int index() const;
};

const std::array<AchievementFamily, 30> &achievementFamilies();
// The number of badges of the whole catalogue (every tier of every family).
int achievementBadgeCount();
const AchievementFamily *achievementFamilyById(const QString &id);

struct BadgeRef {
    const AchievementFamily *family = nullptr;
    int tier = 0;
    bool operator==(const BadgeRef &) const = default;
};
// The family and tier a badge id names; none for anything else (a bare multi-tier id, a tier out of range, spaces).
std::optional<BadgeRef> parseBadgeId(const QString &id);

// The metal of a badge: one-tier families count as gold (3), others their tier clamped to 1..4.
int badgeMetalTier(const AchievementFamily &family, int tier);
