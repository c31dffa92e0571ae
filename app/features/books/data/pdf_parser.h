#pragma once

#include "features/books/data/book_parse_limits.h"
#include "features/books/data/local_import_result.h"
#include "features/books/data/pdf_text_layout.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

struct PdfParseHooks
{
    // Asked between stages and before every page. Called on the parsing thread, so it must be safe to
    // call from there (an atomic flag, for example).
    std::function<bool()> isCancelled;
    // Fractions from 0 to 1. parsePdfAtPath delivers them on the calling thread; the synchronous entry
    // points call it on their own thread.
    std::function<void(double)> onProgress;
    // The title of an automatic part by its index; called on the parsing thread.
    std::function<QString(int)> labelFor;
    // Off for measuring the text path alone.
    bool renderCover = true;
};

// Reads a PDF with a text layer into the parsed-book model. Qt PDF runs its engine on the calling thread,
// so parsePdfAtPath runs the whole parse in a worker thread. Errors: PdfEncryptedError, PdfMalformedError,
// PdfScannedError, ImportCancelledError; BookFileError when the file cannot be read.
QCoro::Task<LocalImportResult> parsePdfAtPath(QString path, QString fallbackTitle, PdfParseHooks hooks = {},
                                              BookParseLimits limits = BookParseLimits::defaults());
LocalImportResult parsePdfFile(const QString &path, const QString &fallbackTitle, const PdfParseHooks &hooks = {},
                               const BookParseLimits &limits = BookParseLimits::defaults());
LocalImportResult parsePdfBytes(const QByteArray &bytes, const QString &fallbackTitle,
                                const PdfParseHooks &hooks = {});

// Exposed for tests.
std::optional<QString> pdfUsableTitle(const QString &text);
int pdfCoverHeight(double pageWidth, double pageHeight);  // 0 when the page has no width
