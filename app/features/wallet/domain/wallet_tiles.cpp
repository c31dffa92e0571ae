/*
 * Turns ledger entries, reading time and the streak into ready-to-draw values, without reading any
 * stored state. A ledger entry's reason picks its label and icon, and a reference that parses as a
 * chapter range adds the chapters to the label. The milestone and calendar builders take the
 * reward lists as arguments and tolerate lists shorter than expected.
 */
#include "features/wallet/domain/wallet_tiles.h"

#include "l10n/app_localizations.h"
#include "l10n/gen/keys/coins.h"
#include "l10n/gen/keys/settings.h"

#include <QRegularExpression>
#include <algorithm>

std::optional<DownloadRef> DownloadRef::tryParse(const std::optional<QString> &refId)
{
    if (!refId || refId->isEmpty())
        return std::nullopt;
    // The key part is greedy and may itself contain colons: "refund:novel:a:b:ch3-12" gives the
    // key "a:b" and chapters 3 to 12, a count of 10.
    static const QRegularExpression pattern(QStringLiteral("^(?:refund:)?novel:(.+):ch(\\d+)-(\\d+)$"));
    const QRegularExpressionMatch match = pattern.match(*refId);
    if (!match.hasMatch())
        return std::nullopt;
    // The pattern admits any number of digits, so a number too large for 64 bits is rejected here.
    bool firstOk = false, lastOk = false;
    const qint64 first = match.captured(2).toLongLong(&firstOk);
    const qint64 last = match.captured(3).toLongLong(&lastOk);
    if (!firstOk || !lastOk)
        return std::nullopt;
    return DownloadRef{match.captured(1), first, last};
}

// Reasons are matched whole, so "rewarded_ad:capped" needs its own case. Only downloads, unlocks
// and refunds return the parsed range; the other reasons drop it even when the reference parses.
TransactionLook transactionLook(const QString &reason, const std::optional<QString> &refId)
{
    const std::optional<DownloadRef> ref = DownloadRef::tryParse(refId);
    const auto plain = [](QString label, const char *icon) { return TransactionLook{std::move(label), QString::fromLatin1(icon), std::nullopt}; };
    if (reason == QLatin1String("daily_login"))
        return plain(L10n::coinsTransDaily(), "calendar_today");
    if (reason == QLatin1String("rewarded_ad"))
        return plain(L10n::coinsTransAd(), "play_circle_outline");
    if (reason == QLatin1String("rewarded_ad:capped"))
        return plain(L10n::coinsTransAdCapped(), "play_circle_outline");
    if (reason == QLatin1String("reading_time"))
        return plain(L10n::coinsTransReading(), "menu_book");
    if (reason == QLatin1String("signup_bonus"))
        return plain(L10n::settingsAccountMetaWelcomeBonus(), "card_giftcard");
    if (reason == QLatin1String("first_login_bonus"))
        return plain(L10n::coinsTransFirstLogin(), "celebration");
    if (reason == QLatin1String("wallet_open_bonus"))
        return plain(L10n::coinsTransWalletOpen(), "account_balance_wallet");
    if (reason == QLatin1String("batch_download") || reason == QLatin1String("download_spend")) {
        // An entry whose reference is absent or does not parse still gets the same icon, with a
        // label that names no chapters.
        if (ref)
            return {L10n::coinsTransDownloaded(ref->count(), ref->first, ref->last), QStringLiteral("download"), ref};
        return plain(L10n::coinsTransDownload(), "download");
    }
    if (reason == QLatin1String("chapter_unlock")) {
        if (ref)
            return {L10n::coinsTransUnlocked(ref->first), QStringLiteral("lock_open"), ref};
        return plain(L10n::coinsTransUnlock(), "lock_open");
    }
    if (reason == QLatin1String("tts_synthesis"))
        return plain(L10n::coinsTransTts(), "record_voice_over");
    if (reason == QLatin1String("ad_free"))
        return plain(L10n::coinsTransAdFree(), "visibility_off");
    if (reason == QLatin1String("progress_reward"))
        return plain(L10n::coinsTransProgressReward(), "military_tech");
    if (reason == QLatin1String("refund")) {
        if (ref)
            return {L10n::coinsTransRefund(ref->count(), ref->first, ref->last), QStringLiteral("undo"), ref};
        return plain(L10n::coinsTransRefundGeneric(), "undo");
    }
    // An unlisted reason is shown as its raw text, so a new kind of entry stays visible until it
    // gets a case above.
    return TransactionLook{reason, QStringLiteral("monetization_on"), std::nullopt};
}

ReadingMilestones readingMilestones(qint64 secondsToday, qint64 claimedMask, const QList<int> &tierMinutes,
                                    const QList<int> &tierCoins, int tierCount)
{
    ReadingMilestones m;
    // Bounded by both lists, so the `at` calls below stay in range whatever count is passed.
    const int count = std::clamp(tierCount, 0, int(std::min(tierMinutes.size(), tierCoins.size())));
    // Bit i of the mask stands for tier i. The limit keeps the shift clear of the sign bit; tiers
    // from 63 up read as unclaimed.
    const auto claimed = [claimedMask](int i) { return i < 63 && (claimedMask & (qint64(1) << i)) != 0; };
    m.minutesRead = secondsToday / 60;
    // Picks the first unpaid tier, reached or not. With tiers of 10, 30 and 60 minutes, mask 1 and
    // 1200 seconds read, that is index 1, and the progress is 1200 / 1800, about 0.67.
    for (int i = 0; i < count; ++i) {
        if (!claimed(i)) {
            m.nextTier = i;
            break;
        }
    }
    if (m.nextTier) {
        m.targetMinutes = tierMinutes.at(*m.nextTier);
        m.targetCoins = tierCoins.at(*m.nextTier);
    }
    for (int i = 0; i < count; ++i)
        m.totalCoins += tierCoins.at(i);
    // All tiers paid, or a target of zero minutes or less, shows a full bar; the latter also
    // avoids dividing by zero.
    if (!m.nextTier)
        m.progress = 1;
    else if (m.targetMinutes > 0)
        m.progress = std::clamp(double(secondsToday) / (double(m.targetMinutes) * 60.0), 0.0, 1.0);
    else
        m.progress = 1;
    for (int i = 0; i < count; ++i)
        m.chips.append({tierMinutes.at(i), tierCoins.at(i), claimed(i), secondsToday >= qint64(tierMinutes.at(i)) * 60});
    return m;
}

StreakCalendar streakCalendar(int streak, const QList<int> &rewards, bool claimedToday)
{
    StreakCalendar c;
    // Places the streak within its week: 7 stays at position 7, 8 starts again at 1, and a streak
    // of 0 also stands at 1.
    c.position = streak > 0 ? ((streak - 1) % 7) + 1 : 1;
    const int today = c.position - 1;
    // Before today's claim, `streak` is read as the day still to be earned: 10 gives position 3
    // with 2 stops completed, and 3 once claimed.
    c.completed = c.position - (claimedToday ? 0 : 1);
    // The line joins the completed stops, so it spans one slot fewer than their number: 3
    // completed give 2.0, and a single one gives no line.
    c.lineSlots = c.completed > 1 ? 6.0 * (c.completed - 1) / 6.0 : 0.0;
    for (int i = 0; i < 7; ++i)
        c.stops.append({i + 1, i < rewards.size() ? rewards.at(i) : 0, i < c.completed, i == today});
    return c;
}
