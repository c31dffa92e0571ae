#pragma once

#include <QList>

class RemoteConfigManager;

// Every tunable number of the coin economy, read from the remote configuration as delivered (no range check:
// each use decides what a zero or negative value does).
struct CoinConfig {
    int dailyLoginAmount = 5;
    int adAmount = 30;
    int adDailyCap = 5;
    int downloadPricePerChapter = 1;
    int downloadBatchCap = 100;
    QList<int> streakDayCoins{5, 8, 12, 15, 20, 25, 40};
    int streakGraceHours = 48;
    QList<int> readingTierMinutes{10, 30, 60};
    QList<int> readingTierCoins{5, 10, 15};
    int signupBonusAmount = 30;
    int firstLoginBonusAmount = 30;
    int walletOpenBonusAmount = 20;
    int guestLoginNudgeThreshold = 100;

    // The compiled-in values, for callers that pass no configuration.
    static CoinConfig defaults() { return {}; }
    // A new record from the configuration's current values (nothing is kept between reads).
    static CoinConfig from(const RemoteConfigManager &config);
    static CoinConfig current();

    // The coins of the claim that makes the streak `streakDay` days long; the rewards cycle every week.
    int rewardForStreak(int streakDay) const;
    int readingTierCount() const;
    // The price of downloading `chapters` chapters in one batch, clamped to 0..downloadBatchCap.
    int batchPrice(int chapters) const;

    bool operator==(const CoinConfig &) const = default;
};
