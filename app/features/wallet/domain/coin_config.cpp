/*
 * Builds the record of coin rules from the remote configuration and derives rewards and prices
 * from it. Reading replaces every field, so no compiled-in default survives in the result. The
 * derived values cope with an empty reward list, tier lists of unequal length and a negative cap.
 */
#include "features/wallet/domain/coin_config.h"

#include "core/remote_config/remote_config_manager.h"

#include <algorithm>

CoinConfig CoinConfig::from(const RemoteConfigManager &config)
{
    const auto number = [&config](const QString &key) { return int(config.getInt(key)); };
    CoinConfig c;
    c.dailyLoginAmount = number(QStringLiteral("coin_daily_login_amount"));
    c.adAmount = number(QStringLiteral("coin_ad_amount"));
    c.adDailyCap = number(QStringLiteral("coin_ad_daily_cap"));
    c.downloadPricePerChapter = number(QStringLiteral("coin_download_price_per_chapter"));
    c.downloadBatchCap = number(QStringLiteral("coin_download_batch_cap"));
    // The record starts with seven default rewards; without the clear, the delivered ones would
    // land behind them.
    c.streakDayCoins.clear();
    for (int day = 1; day <= 7; ++day)
        c.streakDayCoins.append(number(QStringLiteral("streak_day_%1_coins").arg(day)));
    c.streakGraceHours = number(QStringLiteral("streak_grace_hours"));
    c.readingTierMinutes.clear();
    c.readingTierCoins.clear();
    for (int tier = 1; tier <= 3; ++tier) {
        c.readingTierMinutes.append(number(QStringLiteral("reading_tier_%1_minutes").arg(tier)));
        c.readingTierCoins.append(number(QStringLiteral("reading_tier_%1_coins").arg(tier)));
    }
    c.signupBonusAmount = number(QStringLiteral("coin_signup_bonus_amount"));
    c.firstLoginBonusAmount = number(QStringLiteral("coin_first_login_bonus_amount"));
    c.walletOpenBonusAmount = number(QStringLiteral("coin_wallet_open_bonus_amount"));
    c.guestLoginNudgeThreshold = number(QStringLiteral("coin_guest_login_nudge_threshold"));
    return c;
}

CoinConfig CoinConfig::current()
{
    return from(RemoteConfigManager::instance());
}

int CoinConfig::rewardForStreak(int streakDay) const
{
    if (streakDayCoins.isEmpty())
        return dailyLoginAmount;
    // Day 8 gives index 7, and 7 % 7 = 0 is the first reward again; day 0 and below count as day
    // 1.
    const int index = std::clamp(streakDay - 1, 0, 9999);
    return streakDayCoins.at(index % int(streakDayCoins.size()));
}

int CoinConfig::readingTierCount() const
{
    // The shorter list decides, so a tier index below the count is valid in both.
    return int(std::min(readingTierMinutes.size(), readingTierCoins.size()));
}

int CoinConfig::batchPrice(int chapters) const
{
    // Multiplied in 64 bits so a large batch cannot overflow before the clamp: 150 chapters at 1
    // coin under a cap of 100 cost 100.
    const qint64 price = qint64(chapters) * downloadPricePerChapter;
    return int(std::clamp<qint64>(price, 0, std::max(0, downloadBatchCap)));
}
