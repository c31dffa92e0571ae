#pragma once

#include "features/books/data/book_formats.h"

#include <QByteArrayView>
#include <QString>
#include <QStringList>

// What a file holds, judged by its bytes alone (never by its name).
struct SniffResult
{
    enum Kind { Book, LegacyOffice, Unknown };
    Kind kind = Unknown;
    BookFormat format = BookFormat::txt;  // meaningful for Book

    static SniffResult book(BookFormat f) { return {Book, f}; }
    static SniffResult legacyOffice() { return {LegacyOffice, BookFormat::txt}; }
    static SniffResult unknown() { return {}; }
    bool operator==(const SniffResult &o) const { return kind == o.kind && (kind != Book || format == o.format); }
};

inline constexpr qint64 kSniffHeadBytes = 8192;
inline constexpr qint64 kSniffZipTailBytes = 262144;

// Reads at most the 8,192-byte head and, for a ZIP, the 262,144-byte tail, then asks the formats' byte tests
// in their sniff order. Synchronous (short reads); the file is closed before it returns; a read error throws
// BookFileError.
SniffResult sniffBookFormat(const QString &path);

bool isMobiHeader(QByteArrayView head);
bool looksLikeText(QByteArrayView head);
bool looksLikeHtml(QByteArrayView bytes);
