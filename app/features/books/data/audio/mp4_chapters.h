#pragma once

#include "features/books/data/audio/audiobook_probe_types.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>

// What an MP4 file says about its chapters: whether a track points at a chapter track ("chap" reference),
// and the Nero chapter list ("chpl" under the movie's user data), each chapter with end -1.
struct Mp4ChapterSources
{
    bool hasChapterTrack = false;
    QList<AudiobookChapter> nero;
    bool operator==(const Mp4ChapterSources &) const = default;
};

// One child box inside a buffer: body (after the header; "meta" skips its version and flags too), end (one past
// its last byte) and type.
struct Mp4Box
{
    qsizetype body = 0;
    qsizetype end = 0;
    QByteArray type;
};

// The child boxes between `start` and `end` of `buffer`. A malformed box ends the list quietly.
QList<Mp4Box> mp4Children(QByteArrayView buffer, qsizetype start, qsizetype end);

// The chapters of a Nero chapter atom's body, in file order.
QList<AudiobookChapter> parseChpl(QByteArrayView body);

// The chapter sources of the movie box held in `moov` (its body).
Mp4ChapterSources mp4ChapterSourcesOfMovie(QByteArrayView moov);

// The body of the top-level "moov" box, reading only box headers before it; none when there is none or the
// structure is broken before it. Throws BookFileError when the file cannot be opened or read.
std::optional<QByteArray> readMp4MovieBox(const QString &path);

// readMp4MovieBox + mp4ChapterSourcesOfMovie; the empty result without a movie box.
Mp4ChapterSources readMp4ChapterSources(const QString &path);
