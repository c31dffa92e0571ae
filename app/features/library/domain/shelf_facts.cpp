/*
 * Computes small facts about the shelf from values passed in, without keeping state between calls.
 * It orders source facets, finds novels whose downloads leave gaps ahead of the reader, and
 * decides which chapters count as read. Manual overrides take precedence over the reading position
 * in the read checks.
 */
#include "features/library/domain/shelf_facts.h"

#include <algorithm>

QString LibrarySourceFacet::toString() const
{
    return QStringLiteral("LibrarySourceFacet(%1, %2, %3)").arg(source, QString::number(novelCount), QString::number(downloadedCount));
}

size_t qHash(const LibrarySourceFacet &facet, size_t seed)
{
    // Hashes the same three fields that equality compares, so equal facets get equal hashes.
    return qHashMulti(seed, facet.source, facet.novelCount, facet.downloadedCount);
}

void sortFacets(QList<LibrarySourceFacet> &facets)
{
    std::sort(facets.begin(), facets.end(), [](const LibrarySourceFacet &a, const LibrarySourceFacet &b) {
        // When just one source is empty, the other sorts first, whatever the counts.
        if (a.source.isEmpty() != b.source.isEmpty())
            return b.source.isEmpty();
        if (a.novelCount != b.novelCount)
            return a.novelCount > b.novelCount;
        return QString::compare(a.source, b.source, Qt::CaseSensitive) < 0;
    });
}

QList<NovelBehindReader> novelsBehindReader(const QHash<QString, NovelDownloadCount> &counts,
                                            const QList<BehindReaderCandidate> &novels,
                                            const QHash<QString, int> &readingIndexes)
{
    // Carries the read date alongside the result for sorting, since the result type has no date.
    struct Kept {
        NovelBehindReader value;
        QDateTime lastReadAt;
    };
    QList<Kept> kept;
    for (const BehindReaderCandidate &novel : novels) {
        const auto count = counts.constFind(novel.key);
        if (count == counts.constEnd() || count->downloaded == 0)
            continue;
        const auto reading = readingIndexes.constFind(novel.key);
        if (reading == readingIndexes.constEnd())
            continue;
        if (novel.chapterCount <= 0 || *reading >= novel.chapterCount)
            continue;
        const int clamped = std::clamp(*reading, 0, novel.chapterCount);
        // With 100 chapters, reading index 40 and 25 downloads ahead, 100 - 40 - 25 = 35 are
        // missing and the one-based start is 41. The floor at 0 covers a count ahead that is
        // larger than the remainder.
        const int missing = std::max(0, novel.chapterCount - clamped - count->ahead);
        if (missing == 0)
            continue;
        kept.append({NovelBehindReader{novel.key, *reading + 1, missing}, novel.lastReadAt});
    }
    std::sort(kept.begin(), kept.end(), [](const Kept &a, const Kept &b) { return a.lastReadAt > b.lastReadAt; });
    QList<NovelBehindReader> out;
    out.reserve(kept.size());
    for (const Kept &k : kept)
        out.append(k.value);
    return out;
}

bool isChapterRead(std::optional<int> readingIndex, int index, const QMap<int, bool> &overrides)
{
    const auto it = overrides.constFind(index);
    // An override decides both ways, read or unread. Without one, a missing reading index means
    // unread.
    if (it != overrides.constEnd())
        return *it;
    return readingIndex && index < *readingIndex;
}

int readChapterCount(int chapterCount, std::optional<int> readingIndex, const QMap<int, bool> &overrides)
{
    if (chapterCount < 1)
        return 0;
    const int base = readingIndex ? std::clamp(*readingIndex + 1, 0, chapterCount) : 0;
    int result = base;
    for (auto it = overrides.constBegin(); it != overrides.constEnd(); ++it) {
        if (it.key() < 0 || it.key() >= chapterCount)
            continue;
        // Only overrides that change the base count matter. With 10 chapters and index 4 the base
        // is 5; unread at 2 takes one off, read at 7 adds one, read at 1 changes nothing and 12 is
        // out of range, so the result is 5.
        if (it.value() && it.key() >= base)
            ++result;
        else if (!it.value() && it.key() < base)
            --result;
    }
    return std::clamp(result, 0, chapterCount);
}
