#pragma once

#include "features/settings/seams/reading_habits.h"

#include <QDate>
#include <QString>
#include <optional>

class PreferenceStore;

// The milestone a count of counted chapters has crossed since `lastMilestone`: the largest of 5, 30, 100 not
// above the count and above the last, or from 300 on the largest of 100 + 200k; none otherwise.
std::optional<int> rateMilestoneCrossed(int count, int lastMilestone);
// "stats_ch_2024_5_1": the per-day chapter counter of a local date, without leading zeros.
QString dailyChapterKey(const QDate &day);

enum class RateInlineCardMode { hidden, ask, writeReview };

// Counts finished chapters: the per-day counter the daily statistics are backfilled from, the day's statistics
// row, and the counts behind the rating prompt and the inline card. Asking is switched off on this build: no
// prompt shows, the store listing is not opened and the inline card stays hidden; the counting runs.
class RateAppCounter : public RateAppService
{
public:
    explicit RateAppCounter(PreferenceStore *store = nullptr) : m_store(store) {}

    void onChapterCompleted(bool countsForPrompt, const QString &familyKey, int wordCount) override;
    void onChapterListened() override;
    void debugShowPrompt() override;
    QCoro::Task<> debugForceShowInlineCard() override;

    // Always hidden here: the platform offers neither the card nor the write-review form.
    RateInlineCardMode inlineCardMode() const { return RateInlineCardMode::hidden; }
    bool promptOwed() const { return m_owed; }
    std::optional<int> owedMilestone() const { return m_owedMilestone; }

    // Replaces the scope's inert service with this one.
    static void install();

private:
    PreferenceStore &store() const;
    qint64 readInt(const QString &key) const;
    void countForRating();
    bool evaluatePromptEligibility();
    PreferenceStore *m_store;
    bool m_owed = false;
    std::optional<int> m_owedMilestone;
    int m_owedCount = 0;
};
