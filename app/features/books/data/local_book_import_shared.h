// What the importer's own source files (local_book_importer.cpp, local_book_import_*.cpp) share: the parse
// result, the keys of the imports running now and the small helpers of every route. No other file includes it.
#pragma once

#include "features/books/data/local_book_importer.h"

#include "core/database/tables/generated/user_books_table.h"
#include "core/logging/log.h"
#include "core/storage/book_storage.h"
#include "features/books/data/book_file_io.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSet>
#include <QString>

#include <coroutine>
#include <exception>

struct LocalBookImporter::Parsed
{
    std::optional<QString> encoding;
    QString format;
    LocalImportResult parsed;
};

namespace local_book_import_detail {

// Keys of the imports running now. Taken on the UI thread; the start-up sweep asks from its worker.
extern QMutex g_keysMutex;
extern QSet<QString> g_keysInFlight;

} // namespace local_book_import_detail

namespace {

using local_book_import_detail::g_keysInFlight;
using local_book_import_detail::g_keysMutex;

const QString kTag = QStringLiteral("LocalBookImporter");

struct KeyInFlight
{
    QString key;
    ~KeyInFlight()
    {
        const QMutexLocker lock(&g_keysMutex);
        g_keysInFlight.remove(key);
    }
};

// Removes a file or a directory tree in a worker; a failure is only logged ("<what> cleanup failed: …").
inline QCoro::Task<> removeLogged(QString path, QString what)
{
    std::exception_ptr failure;
    try {
        auto removing = runBookWorker([path]() {
            const QFileInfo info(path);
            const bool gone = !info.exists() || (info.isDir() ? QDir(path).removeRecursively() : QFile::remove(path));
            if (!gone)
                throw BookFileError(("cannot remove " + path).toStdString());
            return true;
        });
        co_await removing;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        logLine(kTag, what + QStringLiteral(" cleanup failed: ") + describeException(failure));
}

// Removes the directory of a book whose import failed; a failure is only logged.
inline QCoro::Task<> removeOrphan(QString key)
{
    std::exception_ptr failure;
    try {
        auto removal = BookStorage::deleteAll(key);
        co_await removal;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        logLine(kTag, QStringLiteral("orphan cleanup failed: ") + describeException(failure));
}

inline void checkCancelled(const ImportIsCancelled &isCancelled)
{
    if (isCancelled && isCancelled())
        throw ImportCancelledError();
}

inline void report(const ImportOnProgress &onProgress, double p)
{
    if (onProgress)
        onProgress(p);
}

inline void removeTempFile(const QString &path)
{
    if (!QFileInfo::exists(path))
        return;
    QFile file(path);
    if (!file.remove())
        logLine(kTag, QStringLiteral("tmp cleanup failed: ") + file.errorString());
}

inline Book bookOfRow(const UserBookLocal &row)
{
    Book b;
    b.bookKey = row.bookKey;
    b.title = row.title;
    b.author = row.author;
    b.format = row.format;
    b.sectionCount = static_cast<int>(row.sectionCount);
    b.coverUrl = row.coverUrl;
    b.source = row.source;
    b.createdAt = row.createdAt;
    return b;
}

} // namespace
