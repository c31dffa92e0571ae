#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <array>
#include <optional>

// From this streak length on, a day's words count at `pct` percent.
struct StreakTier {
    int days = 1;
    int pct = 100;
    bool operator==(const StreakTier &) const = default;
};

// The tunables of crediting reading as experience: read afresh from the remote configuration at each use, every
// unusable value replaced by its compiled-in one, key by key.
struct CultivationConfig {
    bool enabled = true;
    qint64 wordsPerXp = 100;
    qint64 maxWpm = 900;
    qint64 dailyXpCap = 2000;
    // The cumulative total at which each of the nine ranks ends.
    std::array<qint64, 9> rankEnds{1500, 8000, 30000, 90000, 250000, 600000, 1300000, 2500000, 4500000};
    QList<StreakTier> streakTiers{{3, 110}, {7, 120}, {14, 130}, {30, 150}};

    // 100, or the pct of the last tier the streak has reached.
    int multiplierPctFor(int streak) const;
    // The first tier beyond the streak, none past the last.
    std::optional<StreakTier> nextStreakTier(int streak) const;
};

CultivationConfig loadCultivationConfig();
// Nine strictly increasing totals above 0, or none.
std::optional<std::array<qint64, 9>> parseRankEnds(const QString &text);
// "days:pct" pieces with days rising from 1 and pct at least 100, or none.
std::optional<QList<StreakTier>> parseStreakTiers(const QString &text);

// Where a total stands on the ladder of nine ranks of nine levels.
struct Standing {
    qint64 xp = 0;
    int rank = 1;
    int level = 1;
    qint64 xpIntoLevel = 0;
    qint64 levelSpan = 0;
    bool maxed = false;

    static Standing of(qint64 xp, const CultivationConfig &config);
    // 1..81 over the whole ladder: what the rank-up flow compares.
    int ordinal() const { return rank * 9 + level - 9; }
    double levelProgress() const;
    bool operator==(const Standing &) const = default;
};

// The first total of a rank: 0 for rank 1, else the end of the rank before.
qint64 rankStart(const CultivationConfig &config, int rank);
// The nine level ends of a rank, by the weights 9 to 17.
std::array<qint64, 9> levelEnds(const CultivationConfig &config, int rank);
// The run of active days ending on a day (the day itself always counts).
int streakLengthFor(qint64 dayKey, const QSet<qint64> &activeDays);
