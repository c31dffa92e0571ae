#pragma once

#include "features/books/data/book_parse_limits.h"
#include "features/books/data/local_import_result.h"

#include <QCoroTask>
#include <QStringList>

struct TxtParseResult
{
    LocalImportResult result;
    QString encoding;  // as decodeText named it
};

struct TxtTitlePage
{
    QString title;
    std::optional<QString> author;
    qsizetype bodyStart = 0;
};

// Reads, decodes and parses a plain-text book in a worker thread. A file above the size cap is refused
// with BookFileError ("too large"); unreadable files throw BookFileError.
// `cancelled` is asked between the stages and every few thousand lines (ImportCancelledError).
QCoro::Task<TxtParseResult> parseTxtAtPath(QString path, QString fallbackTitle,
                                           BookParseLimits limits = BookParseLimits::defaults(),
                                           BookParseCancelled cancelled = {});
TxtParseResult parseTxtFile(const QString &path, const QString &fallbackTitle,
                            const BookParseLimits &limits = BookParseLimits::defaults(),
                            const BookParseCancelled &cancelled = {});
// Throws TextEmptyError when no readable paragraph is left.
LocalImportResult parseTxtString(const QString &text, const QString &fallbackTitle,
                                 const BookParseCancelled &cancelled = {});

QStringList txtLines(const QString &text);
TxtTitlePage txtTitlePage(const QStringList &lines, const QString &fallbackTitle);
QStringList txtParagraphs(const QStringList &lines, const BookParseCancelled &cancelled = {});
bool isHardWrapped(const QStringList &nonEmptyLines);
