#pragma once

#include "features/books/data/audio/audio_container_sniffer.h"
#include "features/books/data/audio/audiobook_probe_types.h"

#include <functional>

// A clean chapter list covering 0..totalMs: chapters outside the book dropped, sorted, one per start, titles
// trimmed, the first starting at 0 and each ending where the next starts. One untitled chapter when none is left.
QList<AudiobookChapter> normalizeChapters(QList<AudiobookChapter> chapters, qint64 totalMs);

// Reads an audio file as the sniffed container (never as what its name says): playability, exact length,
// chapters, title, author and (when `wantCover`) the embedded cover. Synchronous and slow for MP3 files without a
// length header (the whole stream is scanned): run it on a worker. The demuxer may only open this one local file
// as the sniffed container. Fails with AudiobookProbeException; a file-system error of the MP4 chapter reader
// propagates as BookFileError. A scan of the whole stream asks `cancelled` as it goes (ImportCancelledError).
AudiobookInfo probeAudiobook(const QString &path, AudioContainer container, bool wantCover,
                             const std::function<bool()> &cancelled = {});
