/*
 * Declares the MOBI parser's entry points, from a path, a file or bytes in memory, along with the
 * record table, header and decoding steps they are built from. The header's metadata entries point
 * into the database's bytes, so both must be kept together.
 */
#pragma once

#include "features/books/data/book_parse_limits.h"
#include "features/books/data/local_import_result.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QCoroTask>
#include <QList>
#include <QMap>

// The Palm database around a MOBI or PRC book: record offsets into the file's bytes.
struct PalmDb
{
    // Backs every view that record() returns; keep it alive and unchanged while they are in use.
    QByteArray bytes;
    // Ascending, with repeats allowed, and none past the end of bytes; record() relies on this.
    QList<qint64> recordOffsets;

    static PalmDb parse(const QByteArray &bytes);  // MobiMalformedError on a broken header
    QByteArrayView record(qint64 index) const;     // a view, no copy
};

// Defaults apply to fields that record 0 is too short to hold.
struct MobiHeader
{
    quint32 compression = 0;
    quint32 textRecordCount = 0;
    quint32 textRecordSize = 4096;
    quint32 encryption = 0;
    quint32 textEncoding = 1252;
    // A record number; 0 turns off both the cover and the pictures in the text.
    quint32 firstImageIndex = 0;
    QString fullName;
    quint32 extraDataFlags = 0;
    // Values by entry type in file order, as views into record 0.
    QMap<quint32, QList<QByteArrayView>> exth;

    static MobiHeader parse(QByteArrayView record0);
    std::optional<QString> exthString(quint32 type) const;
    std::optional<quint32> exthUint32(quint32 type) const;
};

// `cancelled` is asked between text records and picture references (ImportCancelledError).
QCoro::Task<LocalImportResult> parseMobiAtPath(QString path, QString fallbackTitle,
                                               BookParseLimits limits = BookParseLimits::defaults(),
                                               BookParseCancelled cancelled = {});
LocalImportResult parseMobiFile(const QString &path, const QString &fallbackTitle,
                                const BookParseLimits &limits = BookParseLimits::defaults(),
                                const BookParseCancelled &cancelled = {});
LocalImportResult parseMobiBytes(const QByteArray &bytes, const QString &fallbackTitle,
                                 const BookParseLimits &limits = BookParseLimits::defaults(),
                                 const BookParseCancelled &cancelled = {});

// The result lies between 0 and the record's length.
qint64 trailingEntrySize(QByteArrayView record, quint32 flags);
// Throws MobiMalformedError on a bad back-reference or when the output grows past limit.
QByteArray palmDocDecompress(QByteArrayView input, qint64 limit);
QString decodeMobiText(QByteArrayView bytes, quint32 codePage);
