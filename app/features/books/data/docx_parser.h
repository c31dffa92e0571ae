#pragma once

#include "features/books/data/book_parse_limits.h"
#include "features/books/data/local_import_result.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

// Reads a Word document (Office Open XML package) into the parsed-book model in a worker thread. Headings
// styled level 1 or 2 open sections and table-of-contents entries; bookmarks, hyperlinks, hyperlink fields
// and note references become links; the cited notes are gathered into one closing section titled
// `notesTitle`. Errors: DocxMalformedError; BookFileError when the file cannot be read; ImportCancelledError
// once `cancelled` says so (asked as the paragraphs are walked).
QCoro::Task<LocalImportResult> parseDocxAtPath(QString path, QString fallbackTitle, QString notesTitle,
                                               BookParseLimits limits = BookParseLimits::defaults(),
                                               BookParseCancelled cancelled = {});
LocalImportResult parseDocxFile(const QString &path, const QString &fallbackTitle, const QString &notesTitle,
                                const BookParseLimits &limits = BookParseLimits::defaults(),
                                const BookParseCancelled &cancelled = {});
LocalImportResult parseDocxBytes(const QByteArray &bytes, const QString &fallbackTitle, const QString &notesTitle,
                                 const BookParseLimits &limits = BookParseLimits::defaults(),
                                 const BookParseCancelled &cancelled = {});

// Exposed for tests: the heading level a paragraph style id gives (0 for a title style, 1 or 2 for the
// first two heading levels), or nullopt.
std::optional<int> docxHeadingLevel(const QString &styleId);
