/*
 * Answers which chapters, and how much of the current one, count as read. storyHorizonOf builds
 * the value and the methods only read it. readPartOf cannot tell which chapter its text belongs
 * to, so callers must pass the horizon chapter's own.
 */
#include "features/story/domain/story_horizon.h"

#include <algorithm>
#include <cmath>

bool StoryHorizon::reaches(int i) const
{
    return i >= 0 && i <= chapterIdx;
}

bool StoryHorizon::allowsFirstSeen(std::optional<int> i) const
{
    return i && reaches(*i);
}

bool StoryHorizon::isFinished(int i) const
{
    return i >= 0 && (i < chapterIdx || (i == chapterIdx && readFraction >= 1.0));
}

int StoryHorizon::lastFinished() const
{
    // Without this, the empty horizon would give -2.
    if (chapterIdx < 0)
        return -1;
    return readFraction >= 1.0 ? chapterIdx : chapterIdx - 1;
}

QString StoryHorizon::readPartOf(const QString &text) const
{
    if (readFraction >= 1.0)
        return text;
    if (readFraction <= 0.0)
        return QString();
    // For "abc\ndefghi" at 0.5 the cut is 5, the last break before it is 3, and "abc" is returned.
    const qsizetype cut = std::clamp<qsizetype>(qsizetype(std::floor(double(text.size()) * readFraction)), 0,
                                                text.size());
    const qsizetype lineBreak = cut < text.size() && text.at(cut) == u'\n' ? cut : text.lastIndexOf(u'\n', cut);
    // A first line read only in part yields nothing.
    if (lineBreak < 0)
        return QString();
    QString part = text.left(lineBreak);
    while (!part.isEmpty() && part.back().isSpace())
        part.chop(1);
    return part;
}

size_t qHash(const StoryHorizon &horizon, size_t seed)
{
    return qHashMulti(seed, horizon.chapterIdx, horizon.readFraction);
}

QDebug operator<<(QDebug debug, const StoryHorizon &horizon)
{
    QDebugStateSaver saver(debug);
    debug.nospace() << "StoryHorizon(" << horizon.chapterIdx << ", " << horizon.readFraction << ')';
    return debug;
}

StoryHorizon storyHorizonOf(const QList<int> &credited, std::optional<int> progressIdx, double progressFraction)
{
    const int maxCredit = credited.isEmpty() ? -1 : *std::max_element(credited.begin(), credited.end());
    const int p = progressIdx.value_or(-1);
    if (p < 0 && maxCredit < 0)
        return StoryHorizon::none();
    // A tie goes to the credit: credit 5 with progress 5 at 0.3 gives chapter 5 finished, while
    // progress 6 at 0.3 gives 6 at 0.3.
    if (maxCredit < p)
        return {p, std::clamp(progressFraction, 0.0, 1.0)};
    return {maxCredit, 1.0};
}
