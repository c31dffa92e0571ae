#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <optional>

// The novels of one source on the shelf and how many of them have downloaded chapters.
struct LibrarySourceFacet
{
    QString source; // source group key; "" for novels without a source host
    int novelCount = 0;
    int downloadedCount = 0;

    QString toString() const;
    bool operator==(const LibrarySourceFacet &) const = default;
};
size_t qHash(const LibrarySourceFacet &facet, size_t seed = 0);

// A novel's downloaded chapters and those of them at or after the reader's chapter.
struct NovelDownloadCount
{
    int downloaded = 0;
    int ahead = 0;
    bool operator==(const NovelDownloadCount &) const = default;
};

// A novel whose downloads do not cover the rest of the book from the chapter being read.
struct NovelBehindReader
{
    QString novelKey;
    int fromChapter = 0; // one-based number of the chapter being read
    int missing = 0;     // chapters from there to the end that are not downloaded
    bool operator==(const NovelBehindReader &) const = default;
};

// What novelsBehindReader needs of a library novel.
struct BehindReaderCandidate
{
    int chapterCount = 0;
    QString key;
    QDateTime lastReadAt;
};

// Facets sorted: the empty source last, then more novels first, then source name.
void sortFacets(QList<LibrarySourceFacet> &facets);

// The novels with downloads whose chapters from the reading position to the end are not all downloaded,
// most recently read first.
QList<NovelBehindReader> novelsBehindReader(const QHash<QString, NovelDownloadCount> &counts,
                                            const QList<BehindReaderCandidate> &novels,
                                            const QHash<QString, int> &readingIndexes);

// Whether a chapter reads as read: the user's override when there is one, else whether it lies before the
// chapter being read.
bool isChapterRead(std::optional<int> readingIndex, int index, const QMap<int, bool> &overrides);
// How many chapters count as read: those up to and including the one being read, corrected by overrides.
int readChapterCount(int chapterCount, std::optional<int> readingIndex, const QMap<int, bool> &overrides);
