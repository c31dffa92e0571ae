#pragma once

#include <QDateTime>
#include <optional>
#include <variant>

struct CoinWalletLocal;

// The wallet row as screens see it: the balance and the counters of the earning rules. Moments are local
// times; `adClaimsDayStart` and `readDayStart` hold a day key (localDayKey), never converted to local time.
struct WalletState {
    qint64 balance = 0;
    std::optional<QDateTime> dailyClaimedAt;
    int adClaimsToday = 0;
    std::optional<QDateTime> adClaimsDayStart;
    std::optional<QDateTime> lastSyncedAt;
    int streakCount = 0;
    int longestStreak = 0;
    qint64 readSecondsToday = 0;
    std::optional<QDateTime> readDayStart;
    qint64 readRewardsClaimedMask = 0;
    bool signupBonusClaimed = false;
    bool firstLoginBonusClaimed = false;
    bool walletOpenedBonusClaimed = false;
    bool loginNudgeShown = false;

    // No row is the zero state.
    static WalletState fromRow(const std::optional<CoinWalletLocal> &row);
    // UTC midnight of the local calendar date of `moment`.
    static QDateTime localDayKey(const QDateTime &moment);
    // The key's UTC date against the local date of `now`; false without a key.
    static bool isSameLocalDay(const std::optional<QDateTime> &key, const QDateTime &now);
    // The next local midnight after `now`.
    static QDateTime nextDailyReset(const QDateTime &now);

    bool isDailyClaimable(const QDateTime &now) const;
    // Alive until the local midnight that starts the last claim's date plus the grace hours.
    bool isStreakAlive(int graceHours, const QDateTime &now) const;
    int adsRemainingToday(int cap, const QDateTime &now) const;
    qint64 readSecondsTodayFresh(const QDateTime &now) const;
    qint64 readRewardsClaimedMaskFresh(const QDateTime &now) const;
    // The streak the next daily claim reaches.
    int nextStreak(int graceHours, const QDateTime &now) const;

    bool operator==(const WalletState &) const = default;
};

// A guest (or an account still loading) holding more than the threshold, never offered the nudge before.
bool loginNudgeDue(const WalletState &state, int threshold, bool signedIn);

struct SpendOk {
    qint64 newBalance = 0;
};
struct SpendInsufficient {
    qint64 needed = 0;
    qint64 balance = 0;
};
using SpendResult = std::variant<SpendOk, SpendInsufficient>;
