#pragma once

#include "features/books/data/audio/audiobook_probe_types.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// One part of a parts-form audiobook: its file relative to the book's directory ("parts/007.mp3"), the address
// it is fetched from, where it starts in the book and its length.
struct AudioInfoPart
{
    QString file;
    QString url;
    qint64 startMs = 0;
    qint64 durationMs = 0;
    bool operator==(const AudioInfoPart &) const = default;
};

// The content of an audiobook's audio.json: the single-file form names `file` and has no parts; the parts form
// has parts (and chapter i covering part i).
struct AudioInfo
{
    std::optional<QString> file;
    QList<AudioInfoPart> parts;
    qint64 durationMs = 0;
    QList<AudiobookChapter> chapters;
};

// The key of an audiobook of parts: made from the address its parts are listed at ("local-" and the first 32 hex
// digits of the address's SHA-256), where a book of one file is keyed by the bytes of that file.
QString audioPartsBookKey(const QString &sourceUrl);
// Whether a book's row is that of an audiobook of parts (an audio format, keyed by its address as the parts
// import keys it) rather than of one sound file. Its section rows are then its parts, part i for section i;
// a book of one file has its chapters as its sections.
bool isAudioPartsBookRow(const QString &bookKey, const QString &format, const std::optional<QString> &sourceUrl);

// "parts/" + the one-based number in three digits + "." + extension ("mp3" or "m4a").
QString audioPartFileName(int index, const QString &extension);
// A relative path that stays inside the book's directory: not empty, not absolute, no "..", no backslash.
bool isBookRelativePath(const QString &path);

QJsonObject singleFileAudioInfoJson(const QString &format, qint64 durationMs, const QList<AudiobookChapter> &chapters);
QJsonObject partsAudioInfoJson(const QList<AudioInfoPart> &parts, const QList<AudiobookChapter> &chapters);
QJsonObject audioInfoJson(const AudioInfo &info);

// Reads audio.json for playing (times are numbers with any fraction dropped; a chapter's "title" and a part's
// "url" may be missing or null, read as empty). None when it is unusable: no positive "duration_ms", a chapter
// without its times, a part without a string "file" or its times, a value of the wrong kind, or any file name
// leading outside the book's directory (then nothing of the book may be read, moved or written through it).
std::optional<AudioInfo> parseAudioInfo(const QJsonObject &json);

// meta.json of an audiobook: key, source "local", format, the sections by index and title, the local time.
QJsonObject audiobookMetaJson(const QString &bookKey, const QString &format, const QList<AudiobookChapter> &sections);
