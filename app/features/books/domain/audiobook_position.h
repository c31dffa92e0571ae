#pragma once

#include "features/books/data/audio/audiobook_probe_types.h"

#include <QList>
#include <QString>

#include <optional>

// One playable piece of an audiobook's timeline: its local file (present or not yet), where it starts in the
// book, its length, and the address it streams from while its file is missing (none for a file part).
struct AudiobookPart
{
    QString path;
    qint64 startMs = 0;
    qint64 durationMs = 0;
    std::optional<QString> url;
    bool operator==(const AudiobookPart &) const = default;
    QString toString() const;
};
size_t qHash(const AudiobookPart &part, size_t seed = 0);

struct AudiobookPartOffset
{
    int index = 0;
    qint64 offsetMs = 0;
    bool operator==(const AudiobookPartOffset &) const = default;
};
struct AudiobookProgress
{
    int chapter = 0;
    double fraction = 0.0;
};

// Positions are milliseconds from the start of the book; chapter and part lists are ordered by start.
// The chapter holding a position: the last one starting at or before it (0 before the first, or for none).
int chapterIndexAt(const QList<AudiobookChapter> &chapters, qint64 positionMs);
// The chapter and how much of it lies before the position (0..1; 0 for an empty chapter).
AudiobookProgress progressAt(const QList<AudiobookChapter> &chapters, qint64 positionMs);
// The part holding a position and the offset into it, clamped to the part's length.
AudiobookPartOffset partAt(const QList<AudiobookPart> &parts, qint64 positionMs);
// A saved chapter and fraction back to a position (index and fraction clamped; a non-finite fraction is 0).
qint64 positionFromProgress(const QList<AudiobookChapter> &chapters, int chapter, double fraction);
