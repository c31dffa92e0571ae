/*
 * Counts finished chapters in the preference store and decides when a rating prompt is owed. A
 * read chapter feeds the daily statistics and, if the caller says so, the rating counts; a chapter
 * listened to feeds the rating counts alone. Each rating count runs through a chain of checks, and
 * only one that passes them all marks a prompt as owed.
 */
#include "features/settings/prefs/rate_app.h"

#include "core/config/preference_store.h"
#include "core/network/app_review_service.h"
#include "core/platform/clock.h"
#include "core/state/app_scope.h"

namespace {
// These are stored names: changing one makes its value read as missing, so a count would start
// again from zero.
const QString kInlineCompleted = QStringLiteral("rate_inline_completed_rc3");
const QString kFirstSeen = QStringLiteral("rate_first_seen_ts");
const QString kCompletedCount = QStringLiteral("rate_completed_count_rc3");
const QString kLastMilestone = QStringLiteral("rate_last_milestone_rc3");
const QString kLastPrompt = QStringLiteral("rate_last_prompt_ts_rc3");
const QString kSoftDismiss = QStringLiteral("rate_soft_dismiss_ts_rc3");
const QString kNativeInvoked = QStringLiteral("rate_native_invoked_rc3");
const QString kInlineDismissed = QStringLiteral("rate_inline_dismissed_ts_rc3");
const QString kReviewLinkDone = QStringLiteral("rate_review_link_done_rc3");
// In milliseconds: one day, 30 days and 7 days. The 30-day value exceeds a signed 32-bit integer,
// hence qint64.
constexpr qint64 kGraceMs = 86'400'000;
constexpr qint64 kPromptCooldownMs = 2'592'000'000;
constexpr qint64 kSoftDismissCooldownMs = 604'800'000;

qint64 nowMs()
{
    return AppScope::instance().clock().nowUtc().toMSecsSinceEpoch();
}
} // namespace

std::optional<int> rateMilestoneCrossed(int count, int lastMilestone)
{
    std::optional<int> candidate;
    // In rising order the last match wins: count 40 with last milestone 0 gives 30, not 5.
    for (int milestone : {5, 30, 100}) {
        if (count >= milestone && lastMilestone < milestone)
            candidate = milestone;
    }
    if (count >= 300) {
        // Rounds down to the series 300, 500, 700: for 450, (450 - 100) % 200 is 150, which gives
        // 300. If the last milestone is already 300, nothing new is crossed.
        const int step = count - (count - 100) % 200;
        if (step > lastMilestone)
            return step;
    }
    return candidate;
}

QString dailyChapterKey(const QDate &day)
{
    return QStringLiteral("stats_ch_%1_%2_%3").arg(day.year()).arg(day.month()).arg(day.day());
}

PreferenceStore &RateAppCounter::store() const
{
    // A store passed in is not owned and must outlive this object; with null, the scope's store is
    // looked up on each call.
    return m_store ? *m_store : AppScope::instance().prefs();
}

qint64 RateAppCounter::readInt(const QString &key) const
{
    return store().getInt(key).value_or(0);
}

void RateAppCounter::onChapterCompleted(bool countsForPrompt, const QString &familyKey, int wordCount)
{
    const QString key = dailyChapterKey(AppScope::instance().clock().now().date());
    store().setInt(key, readInt(key) + 1);
    DailyChapterStats::instance().bumpDailyChapters(familyKey, wordCount);
    if (countsForPrompt)
        countForRating();
}

void RateAppCounter::onChapterListened()
{
    countForRating();
}

void RateAppCounter::countForRating()
{
    // Raised before the checks, so it grows even when they refuse a prompt.
    store().setInt(kInlineCompleted, readInt(kInlineCompleted) + 1);
    // The inline card would re-evaluate at the fifth chapter; it is hidden on this build.
    if (evaluatePromptEligibility())
        m_owed = true;
}

bool RateAppCounter::evaluatePromptEligibility()
{
    if (store().getBool(kNativeInvoked).value_or(false))
        return false;
    if (AppReviewService::instance().inReview())
        return false;
    const qint64 now = nowMs();
    const qint64 firstSeen = readInt(kFirstSeen);
    // The first chapter to get this far only sets the starting time. Neither it nor chapters in
    // the following day raise the completed count.
    if (firstSeen <= 0) {
        store().setInt(kFirstSeen, now);
        return false;
    }
    if (now - firstSeen < kGraceMs)
        return false;
    const int count = int(readInt(kCompletedCount) + 1);
    // Stored before the milestone and cooldown checks, so chapters finished during a cooldown
    // still count.
    store().setInt(kCompletedCount, count);
    const std::optional<int> milestone = rateMilestoneCrossed(count, int(readInt(kLastMilestone)));
    if (!milestone)
        return false;
    const qint64 lastPrompt = readInt(kLastPrompt);
    // A stored time of 0 means there was no prompt yet, so no cooldown applies.
    if (lastPrompt > 0 && now - lastPrompt < kPromptCooldownMs)
        return false;
    const qint64 softDismiss = readInt(kSoftDismiss);
    if (softDismiss > 0 && now - softDismiss < kSoftDismissCooldownMs)
        return false;
    m_owedMilestone = milestone;
    m_owedCount = count;
    return true;
}

void RateAppCounter::debugShowPrompt()
{
    // The prompt is owed; showing it does nothing on this build.
    m_owed = true;
}

QCoro::Task<> RateAppCounter::debugForceShowInlineCard()
{
    store().setBool(kNativeInvoked, false);
    store().remove(kReviewLinkDone);
    store().remove(kInlineDismissed);
    // Lifts a low count to 5 and leaves a higher one alone.
    if (readInt(kInlineCompleted) < 5)
        store().setInt(kInlineCompleted, 5);
    co_return;
}

void RateAppCounter::install()
{
    // Built without a store, so it uses the scope's preferences.
    AppScope::instance().set<RateAppService>(std::make_unique<RateAppCounter>());
}
