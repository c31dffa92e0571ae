/*
 * Compares, hashes and measures the current read. Equality and hash pass fraction and scroll
 * through the same rounding, so tiny progress changes do not count as a new value and equal values
 * hash alike.
 */
#include "features/library/domain/current_read.h"

#include <QHashFunctions>
#include <algorithm>
#include <cmath>

namespace {
// Half percents, rounded half away from zero.
qint64 halfPercents(double value)
{
    // For example 0.501 gives 100.2 and so 100, the same as 0.5, while 0.504 gives 100.8 and so
    // 101.
    return qint64(std::round(value * 200.0));
}
} // namespace

bool isComicFormat(const QString &format)
{
    return format == QLatin1String("cbz") || format == QLatin1String("cbt") || format == QLatin1String("cbr");
}

bool CurrentRead::isComic() const
{
    return isBook && isComicFormat(format);
}

bool CurrentRead::operator==(const CurrentRead &o) const
{
    return isBook == o.isBook && key == o.key && title == o.title && author == o.author
        && halfPercents(fraction) == halfPercents(o.fraction) && halfPercents(scroll) == halfPercents(o.scroll)
        && position == o.position && total == o.total && coverUrl == o.coverUrl && cdnCoverUrl == o.cdnCoverUrl
        && customCoverAbsPath == o.customCoverAbsPath && format == o.format && source == o.source
        && customCoverPath == o.customCoverPath;
}

size_t qHash(const CurrentRead &v, size_t seed)
{
    // A field added here must also be compared in operator==, or equal values could hash
    // differently. The last-read time is in neither.
    seed = qHashMulti(seed, v.isBook, v.key, v.title, v.author, halfPercents(v.fraction), halfPercents(v.scroll),
                      v.position, v.total);
    // An absent text hashes like an empty one although the two are unequal; that costs a
    // collision, not a wrong answer.
    return qHashMulti(seed, v.coverUrl.value_or(QString()), v.cdnCoverUrl.value_or(QString()),
                      v.customCoverAbsPath.value_or(QString()), v.format, v.source, v.customCoverPath.value_or(QString()));
}

double readFraction(qint64 index, qint64 count, double scroll)
{
    if (count < 1)
        return 0.0;
    // Index 4 of 10 with scroll 0.5 gives 0.45. The inner clamp keeps a stray scroll from spilling
    // into the next chapter, the outer one caps an index beyond the count at 1.
    return std::clamp((double(index) + std::clamp(scroll, 0.0, 1.0)) / double(count), 0.0, 1.0);
}
