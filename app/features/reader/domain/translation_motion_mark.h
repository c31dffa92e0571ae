#pragma once

#include <QHash>
#include <QSet>

// The paragraphs of one chapter the reader animates while a translation arrives: those being translated now,
// and those revealed lately (paragraph ordinal → the reveal's time in ms since the epoch; entries older than
// 1.1 s are dropped at the next mark). Ordinals count the chapter's source paragraphs, translation lines of
// the bilingual layout left out.
struct TranslationMotionMark {
    int chapterIdx = -1;
    QSet<int> inFlight;
    QHash<int, qint64> revealed;
    bool operator==(const TranslationMotionMark &) const = default;
};
