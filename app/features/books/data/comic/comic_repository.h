#pragma once

#include "features/books/data/comic/comic_manifest.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

class AppDatabase;

// What the comic reader opens with: the display title, the manifest and the first page (a valid index).
struct ComicSession
{
    QString title;
    ComicManifest manifest;
    int startPage = 0;
};

// Opens stored comics, keeps their reading place and tells their format.
class ComicRepository
{
public:
    explicit ComicRepository(AppDatabase &db) : m_db(db) {}
    // The application's repository, over the application's database.
    static ComicRepository &instance();

    // Nothing when the book has no row or no readable manifest with pages. The start page is `startPage` when
    // it is not negative, else the saved page, else 0, clamped to the pages.
    QCoro::Task<std::optional<ComicSession>> open(QString bookKey, std::optional<int> startPage = std::nullopt);
    // The page as the book's reading place (fraction 1.0 on the last page, else 0.0), then the book sync is
    // asked to send it.
    QCoro::Task<> savePage(QString bookKey, int page, int pageCount);
    // The stored format name ("cbz", "epub" ...), or nothing for an unknown book.
    QCoro::Task<std::optional<QString>> formatOf(QString bookKey);

private:
    AppDatabase &m_db;
};
