// What the importer's own source files (local_book_importer.cpp, local_book_import_*.cpp) share: the parse
// result, the keys of the imports running now and the small helpers of every route. No other file includes it.
#pragma once

#include "features/books/data/local_book_importer.h"

#include "core/database/tables/generated/user_books_table.h"
#include "core/logging/log.h"
#include "core/storage/app_paths.h"
#include "core/storage/book_storage.h"
#include "features/books/data/book_file_io.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QTimer>

#include <atomic>
#include <memory>

#include <coroutine>
#include <exception>

struct LocalBookImporter::Parsed
{
    std::optional<QString> encoding;
    QString format;
    LocalImportResult parsed;
};

struct LocalBookImporter::HeadStart
{
    std::optional<QString> key;
    std::optional<SniffResult> sniff;
    std::optional<QFuture<BookWorkerOutcome<BookReadResult>>> reading;
    // Set once the import will not take the parse (a duplicate, a failure, a cancel, its end): a parse still
    // running stops at its next check.
    std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);
};

namespace local_book_import_detail {

// Keys of the imports running now. Taken on the UI thread; the start-up sweep asks from its worker.
extern QMutex g_keysMutex;
extern QSet<QString> g_keysInFlight;

// A local book's meta.json, its fields in their fixed order: book_key, source, format, the encoding when one was
// detected, sections, the page count of a comic, last_updated.
QByteArray localBookMetaJson(const QString &key, const QString &format, const std::optional<QString> &encoding,
                             const QJsonArray &sections, std::optional<int> pages = std::nullopt);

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

// Removes a file or a directory tree in a worker (on this thread once the exit has begun: no worker's answer
// would come back); a failure is only logged ("<what> cleanup failed: …").
inline QCoro::Task<> removeLogged(QString path, QString what)
{
    std::exception_ptr failure;
    try {
        if (bookWorkExitBegun()) {
            const QFileInfo info(path);
            if (info.exists() && !(info.isDir() ? QDir(path).removeRecursively() : QFile::remove(path)))
                throw BookFileError(("cannot remove " + path).toStdString());
            co_return;
        }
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

// Removes the directory of a book whose import failed (at once once the exit has begun); a failure is only
// logged.
inline QCoro::Task<> removeOrphan(QString key)
{
    std::exception_ptr failure;
    try {
        if (bookWorkExitBegun()) {
            const QString base = BookStorage::root();
            const QString dir = BookStorage::dirFor(AppPaths::dirName(key));
            const QFileInfo info(dir);
            if (info.isSymLink())
                QFile::remove(dir);  // the link itself; what it points to is not ours
            else if (info.isDir())
                AppPaths::removeTree(AppPaths::confine(base, dir));
            co_return;
        }
        auto removal = BookStorage::deleteAll(key);
        co_await removal;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        logLine(kTag, QStringLiteral("orphan cleanup failed: ") + describeException(failure));
}

// Also true once the process has begun to exit: an import then stops at its next step.
inline void checkCancelled(const ImportIsCancelled &isCancelled = {})
{
    if (bookWorkExitBegun() || (isCancelled && isCancelled()))
        throw ImportCancelledError();
}

// What a worker thread asks in place of `isCancelled` (a function of the UI thread): a flag the UI thread
// refreshes from it every 50 ms while this object lives. The exit is seen at once.
class WorkerCancelFlag
{
public:
    explicit WorkerCancelFlag(const ImportIsCancelled &isCancelled)
    {
        m_poll.setInterval(50);
        QObject::connect(&m_poll, &QTimer::timeout, [flag = m_flag, isCancelled] {
            if (isCancelled && isCancelled())
                flag->store(true);
        });
        m_poll.start();
    }
    BookParseCancelled asked() const
    {
        return [flag = m_flag] { return flag->load() || bookWorkExitBegun(); };
    }

private:
    std::shared_ptr<std::atomic<bool>> m_flag = std::make_shared<std::atomic<bool>>(false);
    QTimer m_poll;
};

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
