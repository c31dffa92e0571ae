/*
 * Downloads an ebook by first asking the catalogue's record for the best EPUB address and then
 * passing that address to the import queue. The book's number, as text, identifies the run
 * throughout.
 */
#include "catalog_downloads.h"

#include "core/logging/log.h"
#include "core/network/http_types.h"
#include "core/state/app_scope.h"
#include "features/book_intake/domain/import_error_copy.h"
#include "features/books/domain/local_import_queue.h"
#include "features/discover/catalogs/gutenberg_catalog.h"
#include "l10n/gen/keys/catalog.h"



CatalogDownloads &CatalogDownloads::instance()
{
    return AppScope::instance().get<CatalogDownloads>();
}

std::unique_ptr<CatalogDownloads> CatalogDownloads::create(AppScope &)
{
    return std::make_unique<CatalogDownloads>(LocalImportQueue::instance());
}

QCoro::Task<ImportDownloadRuns::Result> CatalogDownloads::add(CatalogBook book)
{
    QCoro::Task<Result> result = run(QString::number(book.id), [this, book] { return download(book); });
    co_return co_await result;
}

QCoro::Task<ImportDownloadRuns::Result> CatalogDownloads::download(CatalogBook book)
{
    GutenbergCatalog &catalog = GutenbergCatalog::instance();
    const QString key = QString::number(book.id);
    // The plain edition's address is set first, as the fallback if the record can't be read.
    QString address = book.plainEpubUrl(catalog.origin());
    try {
        QCoro::Task<CatalogBookDetails> details = catalog.details(book.id);
        const CatalogBookDetails found = co_await details;
        // A record that was read and names no EPUB is final, so it throws instead of trying the
        // fallback.
        if (!found.hasEpub)
            throw CatalogNoEpubError();
        address = found.epubUrl.value_or(address);
    } catch (const CatalogNoEpubError &) {
        // Passed on here, since the catch-all below would otherwise swallow it and continue with
        // the plain edition.
        throw;
    } catch (...) {
        // Any other failure is only logged, and the download continues with the fallback address.
        logLine(QStringLiteral("CatalogDownloads"), QStringLiteral("no record for %1: %2")
                                                        .arg(book.id)
                                                        .arg(describeException(std::current_exception())));
    }
    QCoro::Task<Result> followed = enqueueLink(key, address, book.title, QStringLiteral("catalog"), book.pageUrl(catalog.origin()));
    co_return co_await followed;
}

QString catalogDownloadErrorText(std::exception_ptr error)
{
    try {
        // Thrown again to sort it by type; the pointer must not be null.
        std::rethrow_exception(error);
    } catch (const HttpRequestError &) {
        return L10n::catalogDownloadFailed();
    } catch (const CatalogNoEpubError &) {
        return L10n::catalogNoEpub();
    } catch (...) {
        return importErrorCopy(AppLocalizations::of(), error, true).message;
    }
}
