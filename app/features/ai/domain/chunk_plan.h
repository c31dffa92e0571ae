#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// How chapter text is cut for AI requests: chunks of whole paragraphs (trimmed non-blank lines) joined by a
// blank line, sized in UTF-16 code units (paragraphs plus 2 for every join). A paragraph longer than the limit
// is a chunk of its own and is never cut.

// 4000 for text dominated by kana, CJK ideographs or Hangul (judged on its first 2000 units), else 6000.
int aiChunkLimitFor(const QString &text);
// The whole chapter packed with its aiChunkLimitFor, for translation in the background.
QStringList chunkParagraphs(const QString &text);

// The chunks of the chapter open in the reader, and the order they are translated in.
struct ReaderChunks {
    QStringList chunks;
    QList<int> order;
};
// Small first chunks so the first lines arrive soon: 1000 for the first, 2000 for the next two, 4000 after.
ReaderChunks chunkForReader(const QString &text);

// Only image lines: such a chunk is kept as it is, never sent to a model.
bool isImageChunk(const QString &chunk);
// Translated chunks as one text: each trimmed, empty ones dropped, joined by a blank line.
QString joinChunks(const QStringList &texts);
// A chunk in two halves of about equal length at a blank line; one element when it has no blank line.
QStringList splitChunk(const QString &chunk);
// The request id of one chunk request within a job: the same for a repeat, different for the insisting one.
QString aiChunkJobKey(const QString &jobSalt, const QString &chunk, bool digestWanted, bool insist,
                      const QString &instructions);
