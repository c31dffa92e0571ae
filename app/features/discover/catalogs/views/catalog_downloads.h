#pragma once

#include "features/books/domain/import_download_runs.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <memory>
#include <stdexcept>

class AppScope;
struct CatalogBook;

// A public-domain book whose feed names no EPUB file.
class CatalogNoEpubError : public std::runtime_error
{
public:
    CatalogNoEpubError() : std::runtime_error("no EPUB") {}
};

// The public-domain catalogue's downloads, by ebook number: the illustrated EPUB the book's feed names (the plain
// edition when the feed cannot be read), imported with the origin "catalog" and the book's page address.
class CatalogDownloads : public ImportDownloadRuns
{
    Q_OBJECT
public:
    using ImportDownloadRuns::ImportDownloadRuns;
    static CatalogDownloads &instance();
    static std::unique_ptr<CatalogDownloads> create(AppScope &scope);

    QCoro::Task<Result> add(CatalogBook book);

private:
    QCoro::Task<Result> download(CatalogBook book);
};

// The text a failed catalogue download shows: the connection message for network errors, the no-ebook message,
// else the import's own wording for a link.
QString catalogDownloadErrorText(std::exception_ptr error);
