/*
 * Maps between a position on the book's timeline and the chapter or part that holds it. Both
 * lookups share one binary search, which relies on lists ordered by start, and
 * positionFromProgress() undoes progressAt().
 */
#include "features/books/domain/audiobook_position.h"

#include <QHashFunctions>

#include <algorithm>
#include <cmath>

namespace {

// The last index whose start is at or before the position; 0 when every start lies after it.
template <class List, class Start>
int lastStartingAtOrBefore(const List &items, qint64 positionMs, Start start)
{
    // Needs a non-empty list, which the callers check first: an empty one would give index 0.
    int low = 0;
    int high = int(items.size()) - 1;
    while (low < high) {
        // Rounding up lets `low = middle` always advance; rounding down would loop forever at low
        // 1, high 2. Starts 0, 1000, 2000 at 1500 try index 1, then 2, and end at 1.
        const int middle = (low + high + 1) / 2;
        if (start(items[middle]) > positionMs)
            high = middle - 1;
        else
            low = middle;
    }
    return low;
}

}  // namespace

QString AudiobookPart::toString() const
{
    return QStringLiteral("AudiobookPart(") + url.value_or(path) + QStringLiteral(" @ ") + QString::number(startMs) + u')';
}

size_t qHash(const AudiobookPart &p, size_t seed)
{
    // The has_value() flag separates a missing address from an empty one, as equality does.
    return qHashMulti(seed, p.path, p.startMs, p.durationMs, p.url.value_or(QString()), p.url.has_value());
}

int chapterIndexAt(const QList<AudiobookChapter> &chapters, qint64 positionMs)
{
    if (chapters.isEmpty())
        return 0;
    return lastStartingAtOrBefore(chapters, positionMs, [](const AudiobookChapter &c) { return c.startMs; });
}

AudiobookProgress progressAt(const QList<AudiobookChapter> &chapters, qint64 positionMs)
{
    if (chapters.isEmpty())
        return {};
    const int i = chapterIndexAt(chapters, positionMs);
    const AudiobookChapter &c = chapters[i];
    const qint64 span = c.endMs - c.startMs;
    if (span <= 0)
        return {i, 0.0};
    // A chapter from 1000 to 3000 at 1500 gives 0.25; a position past its end gives 1.
    return {i, std::clamp(double(positionMs - c.startMs) / double(span), 0.0, 1.0)};
}

AudiobookPartOffset partAt(const QList<AudiobookPart> &parts, qint64 positionMs)
{
    if (parts.isEmpty())
        return {};
    const int i = lastStartingAtOrBefore(parts, positionMs, [](const AudiobookPart &p) { return p.startMs; });
    // The inner max keeps the clamp's bounds in order if a duration is negative.
    return {i, std::clamp(positionMs - parts[i].startMs, qint64(0), std::max(qint64(0), parts[i].durationMs))};
}

qint64 positionFromProgress(const QList<AudiobookChapter> &chapters, int chapter, double fraction)
{
    if (chapters.isEmpty())
        return 0;
    const AudiobookChapter &c = chapters[std::clamp(chapter, 0, int(chapters.size()) - 1)];
    // NaN would pass through the clamp, so it is caught first.
    const double f = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
    return c.startMs + std::llround(double(c.endMs - c.startMs) * f);
}
