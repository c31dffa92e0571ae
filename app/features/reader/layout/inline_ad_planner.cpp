/*
 * Spaces ads by counting characters: text is fed in, an ad is due once a whole interval has
 * accrued, and placing it takes one interval off. The remainder travels from chapter to chapter as
 * a carry, which callers pass in and store again.
 */
#include "features/reader/layout/inline_ad_planner.h"

#include <algorithm>

InlineAdPlanner::InlineAdPlanner(int carryIn, int interval)
    : m_interval(interval), m_accrued(interval >= 1 ? std::clamp(carryIn, 0, interval) : 0)
{
}

void InlineAdPlanner::feed(int n)
{
    if (m_interval > 0)
        m_accrued += n;
}

void InlineAdPlanner::place()
{
    // With an interval of 1000 and 2700 accrued, 1700 would remain and is capped at 1000, so one
    // more ad is due at once, but not two.
    if (m_interval > 0)
        m_accrued = std::min(m_accrued - m_interval, m_interval);
}

int InlineAdPlanner::carryOut() const
{
    return m_interval < 1 ? 0 : std::clamp(m_accrued, 0, m_interval);
}

ParagraphAdPlan planInlineAdsAfterParagraphs(const QList<ParagraphSlice> &slices, int carryIn, int interval)
{
    // The carry passes through unchanged here, whereas a disabled planner would report 0.
    if (interval < 1)
        return {{}, carryIn};
    InlineAdPlanner planner(carryIn, interval);
    ParagraphAdPlan plan;
    for (int i = 0; i < slices.size(); ++i) {
        if (slices.at(i).isTranslationLine)
            continue;
        planner.feed(slices.at(i).text.size());
        if (i != slices.size() - 1 && planner.accrued() >= interval) {
            plan.afterParagraphs.insert(i);
            planner.place();
        }
    }
    plan.carryOut = planner.carryOut();
    return plan;
}

bool rsvpChapterOwesAd(ReaderAdCarry &budget, int characters, int interval)
{
    if (interval < 1)
        return false;
    InlineAdPlanner planner(budget.rsvpCarry, interval);
    planner.feed(characters);
    const bool owed = planner.due();
    if (owed)
        planner.place();
    budget.rsvpCarry = planner.carryOut();
    return owed;
}
