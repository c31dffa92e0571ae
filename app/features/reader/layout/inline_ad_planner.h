#pragma once

#include "features/reader/layout/paragraph_slice.h"

#include <QSet>

// The ad spacing state of one reading, shared by both reading surfaces and speed reading. Ads are disabled for
// every user in this build, so the surfaces plan with an interval of 0; the planner still keeps its rule.
struct ReaderAdCarry {
    int inlineCarry = 0; // characters read since the last inline ad or ad page
    int rsvpCarry = 0;   // the same for speed reading
};

// Counts text characters (UTF-16 code units) between ads; the excess over one interval stays counted but never
// more than one whole interval.
class InlineAdPlanner
{
public:
    InlineAdPlanner(int carryIn, int interval);

    int interval() const { return m_interval; }
    int accrued() const { return m_accrued; }
    void feed(int n);
    bool due() const { return m_interval >= 1 && m_accrued >= m_interval; }
    void place();
    int carryOut() const;

private:
    int m_interval;
    int m_accrued;
};

struct ParagraphAdPlan {
    QSet<int> afterParagraphs;
    int carryOut = 0;
};

// Ads after paragraphs (continuous reader); never after the last paragraph of a chapter.
ParagraphAdPlan planInlineAdsAfterParagraphs(const QList<ParagraphSlice> &slices, int carryIn, int interval);

// Whether a speed-read chapter of `characters` text characters ends with an ad due; stores the new carry.
bool rsvpChapterOwesAd(ReaderAdCarry &budget, int characters, int interval);
