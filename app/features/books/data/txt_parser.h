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
QCoro::Task<TxtParseResult> parseTxtAtPath(QString path, QString fallbackTitle,
                                           BookParseLimits limits = BookParseLimits::defaults());
TxtParseResult parseTxtFile(const QString &path, const QString &fallbackTitle,
                            const BookParseLimits &limits = BookParseLimits::defaults());
// Throws TextEmptyError when no readable paragraph is left.
LocalImportResult parseTxtString(const QString &text, const QString &fallbackTitle);

QStringList txtLines(const QString &text);
TxtTitlePage txtTitlePage(const QStringList &lines, const QString &fallbackTitle);
QStringList txtParagraphs(const QStringList &lines);
bool isHardWrapped(const QStringList &nonEmptyLines);
