#pragma once

#include "features/novel/page/data/novel_quick_links.h"

// An alternate source with only what the page's chip reads: its chapter count and its source status.
inline NovelAlternate alternateOf(int chapterCount, const QString &sourceStatus)
{
    NovelAlternate a;
    a.chapterCount = chapterCount;
    if (!sourceStatus.isEmpty())
        a.sourceStatus = sourceStatus;
    return a;
}
