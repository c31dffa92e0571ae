// The importer's routes in: the temporary copy each one makes (a picked file, bytes, a fill, a link) and the
// size limit that copy keeps.
#include "features/books/data/local_book_importer.h"

#include "core/network/http_types.h"
#include "core/storage/app_paths.h"
#include "core/storage/book_storage.h"
#include "features/book_links/data/book_link_download.h"
#include "features/books/data/book_file_io.h"
#include "features/books/data/book_formats.h"
#include "features/books/data/comic/local_comic_parser.h"
#include "features/books/data/comic/unrar_extractor.h"
#include "features/books/data/local_book_import_shared.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <atomic>
#include <chrono>
#include <coroutine>
#include <memory>

namespace {

constexpr qint64 kCopyChunk = 1 << 20;

[[noreturn]] void throwFileTooLarge() { throw BookFileError("file too large"); }

// Copies the stream into `target` chunk by chunk, refusing more than `maxBytes` and stopping between chunks when
// `cancelled` answers true; the target is flushed and closed also when the stream fails.
void writeStreamToFile(QIODevice &stream, const QString &target, qint64 maxBytes, const BookParseCancelled &cancelled)
{
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw BookFileError((QStringLiteral("cannot create ") + target + QStringLiteral(": ") + out.errorString()).toStdString());
    auto finish = [&out] {
        out.flush();
        out.close();
    };
    try {
        // A retried task reads its file again from the start.
        if (stream.isOpen() && !stream.isSequential())
            stream.seek(0);
        if (!stream.isOpen() && !stream.open(QIODevice::ReadOnly))
            throw BookFileError((QStringLiteral("cannot open the picked file: ") + stream.errorString()).toStdString());
        if (!stream.isSequential() && stream.size() > maxBytes)
            throwFileTooLarge();
        QByteArray chunk(kCopyChunk, Qt::Uninitialized);
        qint64 copied = 0;
        for (;;) {
            throwIfParseCancelled(cancelled);
            const qint64 got = stream.read(chunk.data(), chunk.size());
            if (got < 0)
                throw BookFileError((QStringLiteral("read failed: ") + stream.errorString()).toStdString());
            if (got == 0)
                break;
            // A file that grows while it is copied, or a stream that did not tell its size.
            copied += got;
            if (copied > maxBytes)
                throwFileTooLarge();
            if (out.write(chunk.constData(), got) != got)
                throw BookFileError((QStringLiteral("write failed: ") + out.errorString()).toStdString());
        }
    } catch (...) {
        finish();
        stream.close();
        throw;
    }
    finish();
    stream.close();
}

} // namespace

QString LocalBookImporter::newTempPath()
{
    const QString dir = BookStorage::hasRoot() ? BookStorage::root()
                                               : AppPaths::documentsPath() + QStringLiteral("/books");
    AppPaths::makeDirectory(dir);
    static std::atomic<int> counter{0};
    QString path;
    do {
        // Two imports in the same microsecond (never from the queue, which runs one at a time) get a suffix.
        const int n = counter.fetch_add(1);
        const qint64 micros = std::chrono::duration_cast<std::chrono::microseconds>(
                                  std::chrono::system_clock::now().time_since_epoch())
                                  .count();
        path = dir + u'/' + tempFilePrefix() + QString::number(micros + n % 1000) + QStringLiteral(".bin");
    } while (QFileInfo::exists(path));
    return path;
}

// Fills a new temporary file in a worker; on any failure the file is removed and the failure passed on.
QCoro::Task<QString> LocalBookImporter::writeTempFile(std::function<void(const QString &)> fill)
{
    checkCancelled();
    const QString temp = newTempPath();
    auto writing = runBookWorker([fill, temp]() {
        // The worker removes what it wrote itself when it stops: once the exit has begun nobody waits for it, and
        // the file it may still be creating would outlive the removal on the UI thread.
        try {
            throwIfParseCancelled({});
            fill(temp);
            throwIfParseCancelled({});
        } catch (...) {
            removeTempFile(temp);
            throw;
        }
        return true;
    });
    std::exception_ptr failure;
    try {
        co_await writing;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        removeTempFile(temp);
        std::rethrow_exception(failure);
    }
    co_return temp;
}

QCoro::Task<Book> LocalBookImporter::import(ImportFile file, ImportIsCancelled isCancelled, ImportOnProgress onProgress)
{
    if (!file.stream)
        throw UnsupportedFormatError(
            QStringLiteral("the picked file has no byte stream: the file dialog must be asked to provide one"));
    checkCancelled(isCancelled);
    // A pipe or a device is never opened: its read could wait for a writer for good, or never end.
    if (!file.path.isEmpty()) {
        const QFileInfo info(file.path);
        if (info.exists() && !info.isFile())
            throw NotRegularFileError(file.name.isEmpty() ? info.fileName() : file.name, info.isDir());
    }
    // One worker takes a picked file from its volume set to the start of its parse: a return to the UI thread
    // between the steps would wait for whatever that thread is doing meanwhile (at the program's start, building
    // its first screen), and the parse would start only after it.
    struct Picked
    {
        RarVolumeSet volumes;
        QString name;
        std::shared_ptr<HeadStart> head;
    };
    auto picked = std::make_shared<Picked>();
    const BookParseLimits limits = m_limits;
    const WorkerCancelFlag cancelFlag(isCancelled);
    const BookParseCancelled cancelled = cancelFlag.asked();
    auto copy = writeTempFile([file, picked, limits, cancelled,
                               request = readRequest(std::nullopt, cancelled)](const QString &temp) mutable {
        // A RAR volume set is read from its first volume (copied in as every file is) and the later volumes beside
        // it, found by their names; the reader tells whether one after them is missing. A later volume picked with
        // its first beside it stands for the set: it is never a comic of its own, and picking every volume brings
        // the set in once (the others come out as duplicates of it).
        ImportFile source = file;
        if (!source.path.isEmpty()) {
            picked->volumes = rarVolumeSetOf(source.path);
            if (!picked->volumes.first.isEmpty()) {
                source = ImportFile::fromPath(QFileInfo(source.path).absolutePath() + u'/' + picked->volumes.first);
                picked->volumes = rarVolumeSetOf(source.path);
            }
        }
        // Nothing is copied of a file no reader would take: one its name gives a format to is held to that
        // format's cap, and told so by name.
        const std::optional<BookFormat> named = bookFormatOfFileName(source.name.isEmpty() ? source.path : source.name);
        const qint64 namedCap = named ? bookFormatFileCap(limits, *named) : 0;
        if (namedCap > 0 && source.size > namedCap)
            throw BookFileTooLargeError(bookFormatLabel(*named), namedCap);
        const qint64 maxBytes = namedCap > 0 ? namedCap : limits.maxAnyFileBytes();
        if (source.size > maxBytes)
            throwFileTooLarge();
        writeStreamToFile(*source.stream, temp, maxBytes, cancelled);
        // A volume set is named as the work, not as its first volume ("Saga.part1.cbr" is "Saga").
        picked->name = source.name;
        if (!picked->volumes.following.isEmpty()) {
            static const QRegularExpression volumeNumber(QStringLiteral("\\.part\\d+(?=\\.[^.]+$)"),
                                                         QRegularExpression::CaseInsensitiveOption);
            picked->name.remove(volumeNumber);
        }
        request.fallbackTitle = titleFromSourceName(picked->name);
        picked->head = startHeadStart(temp, std::move(request));
    });
    const QString temp = co_await copy;
    report(onProgress, 0.02);
    report(onProgress, 0.05);
    auto core = importOwnCopy(temp, isCancelled, onProgress, picked->name, QStringLiteral("file"), std::nullopt,
                              std::nullopt, picked->volumes, picked->head);
    Book book = co_await core;
    co_return book;
}

QCoro::Task<Book> LocalBookImporter::importFromBytes(QByteArray bytes, ImportIsCancelled isCancelled,
                                                     ImportOnProgress onProgress, QString origin,
                                                     std::optional<QString> sourceUrl)
{
    report(onProgress, 0.1);
    auto write = writeTempFile([bytes](const QString &temp) {
        QFile out(temp);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size() || !out.flush())
            throw BookFileError((QStringLiteral("cannot write ") + temp + QStringLiteral(": ") + out.errorString()).toStdString());
    });
    const QString temp = co_await write;
    auto core = importFromTempFile(temp, isCancelled, onProgress, std::nullopt, origin, sourceUrl);
    Book book = co_await core;
    co_return book;
}

QCoro::Task<Book> LocalBookImporter::importFetched(ImportFill fill, ImportIsCancelled isCancelled,
                                                   ImportOnProgress onProgress, QString origin,
                                                   std::optional<QString> displayName,
                                                   std::optional<QString> sourceUrl, ImportDownloadHooks hooks)
{
    checkCancelled(isCancelled);
    report(onProgress, 0.02);
    const QString temp = newTempPath();
    std::exception_ptr failure;
    try {
        auto filling = fill(temp);
        co_await filling;
        if (hooks.awaitTurn) {
            auto turn = hooks.awaitTurn();
            co_await turn;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        removeTempFile(temp);
        std::rethrow_exception(failure);
    }
    report(onProgress, 0.05);
    auto core = importFromTempFile(temp, isCancelled, onProgress, displayName, origin, sourceUrl);
    Book book = co_await core;
    co_return book;
}

QCoro::Task<Book> LocalBookImporter::importFromUrl(QString url, CancelToken *token, ImportIsCancelled isCancelled,
                                                   ImportOnProgress onProgress, QString origin,
                                                   std::optional<QString> sourceUrl, ImportDownloadHooks hooks)
{
    checkCancelled(isCancelled);
    report(onProgress, 0.0);
    const QString temp = newTempPath();
    ImportOnProgress onDownload = onProgress;
    if (hooks.onReceived)
        onDownload = [onReceived = hooks.onReceived](double p) { onReceived(p / 0.1); };
    try {
        auto download = downloadBookLink(url, temp, token, onDownload, BookLinkDownloadSettings::current());
        co_await download;
    } catch (const LinkGivesNoBookError &error) {
        throw UnsupportedFormatError(error.reason);
    }
    if (hooks.awaitTurn) {
        std::exception_ptr ended;
        try {
            auto turn = hooks.awaitTurn();
            co_await turn;
        } catch (...) {
            ended = std::current_exception();
        }
        if (ended) {
            removeTempFile(temp);
            std::rethrow_exception(ended);
        }
    }
    report(onProgress, 0.1);
    // The title falls back to the name in the link passed in, not in the address a redirect led to.
    const std::optional<QString> displayName = lastPathSegmentOfLink(url);
    auto core = importFromTempFile(temp, isCancelled, onProgress, displayName, origin, sourceUrl);
    Book book = co_await core;
    co_return book;
}
