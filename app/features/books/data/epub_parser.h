#pragma once

#include "features/books/data/book_parse_limits.h"
#include "features/books/data/local_import_result.h"

#include <QCoroTask>

// Reads an EPUB file into the parsed-book model in a worker thread. Errors: EpubMalformedError,
// EpubEmptyError, EpubDrmError; BookFileError when the file cannot be read; ImportCancelledError once
// `cancelled` says so (asked between documents, sections and picture references).
QCoro::Task<LocalImportResult> parseEpubAtPath(QString path, BookParseLimits limits = BookParseLimits::defaults(),
                                               BookParseCancelled cancelled = {});
LocalImportResult parseEpubFile(const QString &path, const BookParseLimits &limits = BookParseLimits::defaults(),
                                const BookParseCancelled &cancelled = {});
LocalImportResult parseEpubBytes(const QByteArray &bytes, const BookParseLimits &limits = BookParseLimits::defaults(),
                                 const BookParseCancelled &cancelled = {});
