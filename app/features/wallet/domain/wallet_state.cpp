/*
 * Copies the stored wallet row into a plain value and answers the day-based questions of the
 * earning rules from it. The daily claim is a real moment and is compared by its local date, while
 * the ad and reading counters carry a day key whose UTC date is the local date. Those counters are
 * not reset here at midnight; the readers treat them as unused once their key names another day.
 */
#include "features/wallet/domain/wallet_state.h"

#include "core/database/tables/generated/coin_wallet_table.h"

#include <algorithm>

WalletState WalletState::fromRow(const std::optional<CoinWalletLocal> &row)
{
    if (!row)
        return {};
    WalletState s;
    s.balance = row->balance;
    s.dailyClaimedAt = row->dailyClaimedAt;
    s.adClaimsToday = int(row->adClaimsToday);
    s.adClaimsDayStart = row->adClaimsDayStart;
    s.lastSyncedAt = row->lastSyncedAt;
    s.streakCount = int(row->streakCount);
    s.longestStreak = int(row->longestStreak);
    s.readSecondsToday = row->readSecondsToday;
    s.readDayStart = row->readDayStart;
    s.readRewardsClaimedMask = row->readRewardsClaimedMask;
    s.signupBonusClaimed = row->signupBonusClaimed;
    s.firstLoginBonusClaimed = row->firstLoginBonusClaimed;
    s.walletOpenedBonusClaimed = row->walletOpenedBonusClaimed;
    s.loginNudgeShown = row->loginNudgeShown;
    return s;
}

QDateTime WalletState::localDayKey(const QDateTime &moment)
{
    // 23:30 on 5 March local time becomes 5 March 00:00 UTC, so the date stays the same if the
    // device's time zone changes later.
    return QDateTime(moment.toLocalTime().date(), QTime(0, 0), Qt::UTC);
}

bool WalletState::isSameLocalDay(const std::optional<QDateTime> &key, const QDateTime &now)
{
    return key && key->toUTC().date() == now.toLocalTime().date();
}

QDateTime WalletState::nextDailyReset(const QDateTime &now)
{
    // Adds a calendar day rather than 24 hours, so days with a clock change still end at midnight.
    return QDateTime(now.toLocalTime().date().addDays(1), QTime(0, 0), Qt::LocalTime);
}

bool WalletState::isDailyClaimable(const QDateTime &now) const
{
    return !dailyClaimedAt || dailyClaimedAt->toLocalTime().date() != now.toLocalTime().date();
}

bool WalletState::isStreakAlive(int graceHours, const QDateTime &now) const
{
    // Without an earlier claim nothing can have lapsed, so nextStreak goes on from `streakCount`.
    if (!dailyClaimedAt)
        return true;
    // Counted from the start of the claim's day, not its hour: with 48 grace hours, a claim at any
    // time on Monday lasts until Wednesday 00:00.
    const QDateTime dayStart(dailyClaimedAt->toLocalTime().date(), QTime(0, 0), Qt::LocalTime);
    return now < dayStart.addSecs(qint64(graceHours) * 3600);
}

int WalletState::adsRemainingToday(int cap, const QDateTime &now) const
{
    if (!isSameLocalDay(adClaimsDayStart, now))
        return cap;
    // A cap lowered to 3 after 5 claims gives -2, shown as 0; the inner max keeps the clamp's
    // bounds in order when the cap is negative.
    return std::clamp(cap - adClaimsToday, 0, std::max(cap, 0));
}

qint64 WalletState::readSecondsTodayFresh(const QDateTime &now) const
{
    return isSameLocalDay(readDayStart, now) ? readSecondsToday : 0;
}

qint64 WalletState::readRewardsClaimedMaskFresh(const QDateTime &now) const
{
    return isSameLocalDay(readDayStart, now) ? readRewardsClaimedMask : 0;
}

int WalletState::nextStreak(int graceHours, const QDateTime &now) const
{
    return isStreakAlive(graceHours, now) ? streakCount + 1 : 1;
}

bool loginNudgeDue(const WalletState &state, int threshold, bool signedIn)
{
    // A threshold of zero or below turns the nudge off, and a balance equal to it is not yet
    // enough.
    return !state.loginNudgeShown && threshold > 0 && state.balance > threshold && !signedIn;
}
