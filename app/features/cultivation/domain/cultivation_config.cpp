/*
 * Loads the progression tunables and does the arithmetic on them: streak multipliers, the ladder
 * of ranks and levels, and streak lengths. loadCultivationConfig reads the remote values and lets
 * the two parsers accept or reject each list as a whole. The ladder functions build on one
 * another, rankStart feeding levelEnds and both feeding Standing::of. They rely on rank ends that
 * rise strictly, and the tier lookups on tiers sorted by days, which the parsers enforce.
 */
#include "features/cultivation/domain/cultivation_config.h"

#include "core/database/day_key.h"
#include "core/remote_config/remote_config_manager.h"

#include <QStringList>

int CultivationConfig::multiplierPctFor(int streak) const
{
    int pct = 100;
    // The last match wins, so tiers must rise by days. With the default tiers a streak of 8 passes
    // 3 and 7 and gives 120, and a streak of 2 stays at 100.
    for (const StreakTier &tier : streakTiers) {
        if (tier.days <= streak)
            pct = tier.pct;
    }
    return pct;
}

std::optional<StreakTier> CultivationConfig::nextStreakTier(int streak) const
{
    for (const StreakTier &tier : streakTiers) {
        if (tier.days > streak)
            return tier;
    }
    return std::nullopt;
}

std::optional<std::array<qint64, 9>> parseRankEnds(const QString &text)
{
    const QStringList pieces = text.split(QLatin1Char(','));
    if (pieces.size() != 9)
        return std::nullopt;
    std::array<qint64, 9> ends{};
    qint64 previous = 0;
    for (int i = 0; i < 9; ++i) {
        bool ok = false;
        const qint64 value = pieces[i].trimmed().toLongLong(&ok);
        // Starting from 0, this rejects a first end of 0 as well as equal or falling ends, so no
        // rank is empty.
        if (!ok || value <= previous)
            return std::nullopt;
        ends[size_t(i)] = previous = value;
    }
    return ends;
}

std::optional<QList<StreakTier>> parseStreakTiers(const QString &text)
{
    QList<StreakTier> tiers;
    for (const QString &piece : text.split(QLatin1Char(','))) {
        const QStringList parts = piece.split(QLatin1Char(':'));
        if (parts.size() != 2)
            return std::nullopt;
        bool daysOk = false, pctOk = false;
        const int days = parts[0].trimmed().toInt(&daysOk);
        const int pct = parts[1].trimmed().toInt(&pctOk);
        if (!daysOk || !pctOk || days < 1 || pct < 100)
            return std::nullopt;
        if (!tiers.isEmpty() && days <= tiers.last().days)
            return std::nullopt;
        tiers.append({days, pct});
    }
    if (tiers.isEmpty())
        return std::nullopt;
    return tiers;
}

CultivationConfig loadCultivationConfig()
{
    const RemoteConfigManager &remote = RemoteConfigManager::instance();
    CultivationConfig config;
    // Zero and negative values fall back too. The fallbacks repeat the defaults of
    // CultivationConfig, so change both together.
    const auto positive = [&remote](const char *key, qint64 fallback) {
        const qint64 value = remote.getInt(QString::fromLatin1(key));
        return value > 0 ? value : fallback;
    };
    config.enabled = remote.getBool(QStringLiteral("cultivation_enabled"));
    config.wordsPerXp = positive("cultivation_words_per_xp", 100);
    config.maxWpm = positive("cultivation_max_wpm", 900);
    config.dailyXpCap = positive("cultivation_daily_xp_cap", 2000);
    if (const auto ends = parseRankEnds(remote.getString(QStringLiteral("cultivation_rank_ends"))))
        config.rankEnds = *ends;
    if (const auto tiers = parseStreakTiers(remote.getString(QStringLiteral("cultivation_streak_tiers"))))
        config.streakTiers = *tiers;
    return config;
}

qint64 rankStart(const CultivationConfig &config, int rank)
{
    // Rank 2 starts at rankEnds[0]. Ranks above 10 are held at 10, which gives the end of rank 9,
    // so the index stays within 0 to 8.
    return rank <= 1 ? 0 : config.rankEnds[size_t(std::min(rank, 10) - 2)];
}

std::array<qint64, 9> levelEnds(const CultivationConfig &config, int rank)
{
    static constexpr int kWeights[9] = {9, 10, 11, 12, 13, 14, 15, 16, 17};
    rank = std::clamp(rank, 1, 9);
    const qint64 start = rankStart(config, rank);
    const qint64 end = config.rankEnds[size_t(rank - 1)];
    std::array<qint64, 9> ends{};
    qint64 weight = 0;
    for (int i = 0; i < 8; ++i) {
        weight += kWeights[i];
        // The weights add up to 117. Multiplying before dividing keeps the fraction until the
        // final rounding down: rank 1 with its default end of 1500 has level ends 115 (1500 * 9 /
        // 117) and 243 (1500 * 19 / 117).
        ends[size_t(i)] = start + (end - start) * weight / 117;
    }
    ends[8] = end;
    return ends;
}

Standing Standing::of(qint64 xp, const CultivationConfig &config)
{
    Standing s;
    s.xp = std::max<qint64>(xp, 0);
    // Must come before the rank search, which would otherwise run past the last rank end. xp keeps
    // any surplus, while the level counts as exactly full.
    if (s.xp >= config.rankEnds[8]) {
        const std::array<qint64, 9> last = levelEnds(config, 9);
        s.rank = 9;
        s.level = 9;
        s.maxed = true;
        s.xpIntoLevel = s.levelSpan = last[8] - last[7];
        return s;
    }
    int rank = 1;
    while (config.rankEnds[size_t(rank - 1)] <= s.xp)
        ++rank;
    const std::array<qint64, 9> ends = levelEnds(config, rank);
    int level = 1;
    // An end belongs to the next level, and levels that rounding left without width are skipped.
    // By default 200 xp passes 115 but not 243: level 2, 85 into a span of 128.
    while (ends[size_t(level - 1)] <= s.xp)
        ++level;
    const qint64 levelStart = level == 1 ? rankStart(config, rank) : ends[size_t(level - 2)];
    s.rank = rank;
    s.level = level;
    s.xpIntoLevel = s.xp - levelStart;
    s.levelSpan = ends[size_t(level - 1)] - levelStart;
    return s;
}

double Standing::levelProgress() const
{
    // The span check also covers a default-constructed Standing, whose span of 0 would otherwise
    // be divided by.
    if (maxed || levelSpan <= 0)
        return 1.0;
    return std::clamp(double(xpIntoLevel) / double(levelSpan), 0.0, 1.0);
}

int streakLengthFor(qint64 dayKey, const QSet<qint64> &activeDays)
{
    QDate day = DayKey::dateOf(dayKey);
    int length = 1;
    while (true) {
        // Steps back by calendar date, so month and year ends need no special care. The starting
        // day is not looked up: with the two days before it active and the third not, the result
        // is 3.
        day = day.addDays(-1);
        if (!activeDays.contains(DayKey::of(day)))
            return length;
        ++length;
    }
}
