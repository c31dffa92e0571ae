#pragma once

#include "features/book_cloud/domain/book_cloud_types.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

class AppDatabase;
struct BookSectionLocal;
struct UserBookLocal;

// Packs one imported book (its files and the facts of its rows) into a ".ondrelbook" archive at `target`, the
// compression on a thread of its own. A failure leaves neither the partial archive nor its staging directory.
// Throws BookArchiveException (incomplete when a section's text is missing).
QCoro::Task<QString> packBookArchive(UserBookLocal row, QString target, QList<BookSectionLocal> sections);

// Restores an archive of `bookKey` into book storage and the database: extracted into a hidden staging
// directory of the books root, checked, moved into place, then its rows written in one transaction that also
// takes over the shelf facts of the book's cloud-only entry and removes it. A failure leaves no directory and
// no row. Throws BookArchiveException.
QCoro::Task<BookArchiveManifest> restoreBookArchive(AppDatabase &db, QString archivePath, QString bookKey);

// The stored relative path each packed file had; the entry name is "books/" + it.
QString bookArchiveEntry(const QString &relativePath);
