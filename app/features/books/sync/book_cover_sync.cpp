/*
 * Moves book covers both ways between this device and the account. Going up, uploadPending picks
 * local books whose cover_uploaded_at says work is due, shrinks each cover to a small JPEG and
 * sends it, or deletes the server's copy. Coming down, noteRemote queues addresses in memory;
 * fetchPending drains that queue with a few workers, files each picture, points the remote_books
 * row at it and then sweeps. The queue, the refused keys and the two shared runs are globals of
 * the process, so all BookCoverSync objects share them.
 */
#include "features/books/sync/book_cover_sync.h"

#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/tables/generated/remote_books_table.h"
#include "core/database/tables/generated/user_books_table.h"
#include "core/logging/log.h"
#include "core/network/http_client.h"
#include "core/network/shared_run.h"
#include "core/platform/clock.h"
#include "core/state/app_scope.h"
#include "core/storage/cover_storage.h"
#include "features/books/data/book_file_io.h"
#include "features/books/data/book_repository.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QMutex>
#include <QUrl>
#include <cmath>
#include <deque>
#include <vector>

namespace {

const QString kCoverTag = QStringLiteral("BookCoverSync");

struct Note
{
    QString url;
    QDateTime time;
};

// Guards the next two together: both hold the same keys, and the list gives the order in which
// covers are fetched.
QMutex g_pendingLock;
QList<QString> g_pendingOrder;
QHash<QString, Note> g_pending;
// Keys whose cover gave no thumbnail or was turned down with 413 or 415. Held in memory only, so
// these books are skipped until the process ends or resetForTests clears the set.
QSet<QString> g_refused;
SharedRun<int> g_upload;
SharedRun<bool> g_fetch;

// The key is percent-encoded to stay a single path segment: a key of a/b gives
// /library/books/a%2Fb/cover.
QString coverPath(const QString &bookKey)
{
    return QStringLiteral("/library/books/") + QString::fromLatin1(QUrl::toPercentEncoding(bookKey))
           + QStringLiteral("/cover");
}

QString statusText(const HttpRequestError &error)
{
    return error.statusCode() > 0 ? QString::number(error.statusCode()) : QStringLiteral("null");
}

// Also tests each redirect in fetchOne, so a web address cannot lead on to another scheme such as
// file.
bool isWebAddress(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

std::unique_ptr<HttpClient> defaultPlainClient()
{
    BaseOptions options;
    options.connectTimeout = std::chrono::seconds(15);
    options.receiveTimeout = std::chrono::seconds(30);
    options.limits = TransferLimits::smallRequest(std::chrono::seconds(60));
    // Enforced while the answer arrives, so a huge answer is never held.
    options.maxBodyBytes = BookCoverSync::kRemoteCoverMaxBytes;
    return std::make_unique<HttpClient>(options);
}

struct Attempt
{
    int width;
    int quality;
};
// Tried in order until a result fits kThumbMaxBytes. A 600 by 900 cover becomes 240 by 360 at
// quality 80, then the same size at 62, then 180 by 270 at 60.
constexpr Attempt kAttempts[] = {{240, 80}, {240, 62}, {180, 60}};

} // namespace

// runUpload and runFetch call through these two replaceable functions; resetForTests puts the
// defaults back.
std::function<QCoro::Task<std::optional<QByteArray>>(QString)> BookCoverSync::thumbnailer =
    &BookCoverSync::makeBookCoverThumbnail;
std::function<std::unique_ptr<HttpClient>()> BookCoverSync::plainClientFactory = &defaultPlainClient;

BookCoverSync::BookCoverSync(AppDatabase &db) : m_db(db) {}

QDateTime BookCoverSync::coverNeedsDelete() { return BookSyncFacts::coverNeedsDelete(); }

std::optional<QString> BookCoverSync::coverFileOf(const UserBookLocal &row) { return BookSyncFacts::coverFileOf(row); }

// A second note for a book replaces the first and moves to the end, so a key is queued once and
// only its latest address is fetched.
void BookCoverSync::noteRemote(const QString &bookKey, const QString &url, const QDateTime &coverTime)
{
    QMutexLocker lock(&g_pendingLock);
    if (g_pending.contains(bookKey))
        g_pendingOrder.removeAll(bookKey);
    g_pendingOrder.append(bookKey);
    g_pending.insert(bookKey, Note{url, coverTime});
}

void BookCoverSync::forgetPending()
{
    QMutexLocker lock(&g_pendingLock);
    g_pendingOrder.clear();
    g_pending.clear();
}

int BookCoverSync::pendingCount()
{
    QMutexLocker lock(&g_pendingLock);
    return int(g_pending.size());
}

void BookCoverSync::resetForTests()
{
    forgetPending();
    g_refused.clear();
    thumbnailer = &BookCoverSync::makeBookCoverThumbnail;
    plainClientFactory = &defaultPlainClient;
}

std::optional<QByteArray> BookCoverSync::bookCoverThumbnailOf(const QByteArray &bytes)
{
    const QImage image = QImage::fromData(bytes);
    if (image.isNull())
        return std::nullopt;
    for (const Attempt &attempt : kAttempts) {
        // Each attempt scales from the full image, not from the step before, and a narrower cover
        // is not enlarged. The minimum of 1 keeps a very flat picture valid: 5000 by 5 would round
        // to a height of 0 at width 240.
        QImage step = image;
        if (image.width() > attempt.width) {
            const int height = std::max(1, int(std::lround(double(image.height()) * attempt.width / image.width())));
            step = image.scaled(attempt.width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        }
        QByteArray encoded;
        QBuffer buffer(&encoded);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setQuality(attempt.quality);
        // JPEG has no alpha channel, so the pixels become plain RGB first. A failed encode ends
        // the search; only a result that is too large moves on to the next attempt.
        if (!writer.write(step.convertToFormat(QImage::Format_RGB32)))
            return std::nullopt;
        if (encoded.size() <= kThumbMaxBytes)
            return encoded;
    }
    return std::nullopt;
}

// Reading, decoding and encoding go to the book worker. An unreadable file, a file that is no
// picture and an exception in there all come back as none, which runUpload treats as a refusal.
QCoro::Task<std::optional<QByteArray>> BookCoverSync::makeBookCoverThumbnail(QString path)
{
    auto making = runBookWorker([path]() -> std::optional<QByteArray> {
        try {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                return std::nullopt;
            return bookCoverThumbnailOf(file.readAll());
        } catch (...) {
            return std::nullopt;
        }
    });
    co_return co_await making;
}

// The run keeps plain pointers to this object and the client, so both must outlive it.
QCoro::Task<int> BookCoverSync::uploadPending(HttpClient &api)
{
    HttpClient *client = &api;
    return g_upload.run([this, client] { return runUpload(*client); });
}

QCoro::Task<int> BookCoverSync::runUpload(HttpClient &api)
{
    // cover_uploaded_at has three meanings here: NULL is not uploaded, this marker time asks for
    // the server's copy to be deleted, and any other time is done and not selected. The query also
    // wants entry_synced_at set, so a cover waits until the book's shelf entry has been
    // acknowledged.
    const qint64 marker = coverNeedsDelete().toSecsSinceEpoch();
    auto reading = m_db.run([marker](SqlConnection &conn) {
        return conn.selectRows(UserBooksTable(),
                               QStringLiteral("SELECT * FROM user_books WHERE source = 'local' AND (cover_uploaded_at IS NULL "
                                              "OR cover_uploaded_at = ?) AND entry_synced_at IS NOT NULL"),
                               {SqlValue{marker}});
    });
    const QList<UserBookLocal> rows = co_await reading;
    AppDatabase &db = m_db;
    int uploaded = 0;
    for (const UserBookLocal &row : rows) {
        const QString key = row.bookKey;
        if (g_refused.contains(key))
            continue;
        const std::optional<QString> path = coverFileOf(row);
        const bool needsDelete = row.coverUploadedAt && row.coverUploadedAt->toSecsSinceEpoch() == marker;
        // A cover file wins over the delete marker: the PUT goes out and the upload time
        // overwrites the marker. With neither file nor marker the row needs no request.
        if (path) {
            std::optional<QByteArray> thumb;
            try {
                auto making = thumbnailer(*path);
                thumb = co_await making;
            } catch (...) {
                // A thrown failure is not remembered, so a later run tries this book again, unlike
                // an empty result below.
                logLine(kCoverTag, QStringLiteral("thumbnail failed ") + key + QStringLiteral(": ")
                                  + describeException(std::current_exception()));
                continue;
            }
            if (!thumb) {
                g_refused.insert(key);
                continue;
            }
            RequestOptions put;
            put.method = QStringLiteral("PUT");
            put.path = coverPath(key);
            put.rawBody = *thumb;
            put.headers.set(QStringLiteral("content-type"), QStringLiteral("image/jpeg"));
            put.headers.set(QStringLiteral("content-length"), QString::number(thumb->size()));
            try {
                auto sending = api.fetch(put);
                co_await sending;
            } catch (const HttpRequestError &error) {
                const int status = error.statusCode();
                // The row stays as it was, so a later run selects this book again.
                if (status == 404)
                    continue;
                // The same picture would be turned down again, so the book is set aside and the
                // run goes on. Any other status ends the whole run.
                if (status == 413 || status == 415) {
                    g_refused.insert(key);
                    continue;
                }
                logLine(kCoverTag, QStringLiteral("PUT cover stopped status=") + statusText(error));
                co_return uploaded; // the run ends here, without its closing line
            }
            ++uploaded;
            // Marked book by book, so a run that stops halfway keeps a record of what it has sent.
            const qint64 now = AppScope::instance().clock().nowUtc().toSecsSinceEpoch();
            auto marking = db.runInTransaction([key, now](SqlConnection &conn) {
                conn.execute(QStringLiteral("UPDATE user_books SET cover_uploaded_at = ? WHERE book_key = ?"), {now, key});
            });
            co_await marking;
        } else if (needsDelete) {
            try {
                auto deleting = api.del(coverPath(key));
                co_await deleting;
            } catch (const HttpRequestError &error) {
                // The marker is still in the row, so a later run tries the delete again.
                logLine(kCoverTag, QStringLiteral("DELETE cover stopped status=") + statusText(error));
                co_return uploaded;
            }
            // NULL ends the delete state. The query still selects the row, but nothing is sent
            // until the book has a cover file.
            auto clearing = db.runInTransaction([key](SqlConnection &conn) {
                conn.execute(QStringLiteral("UPDATE user_books SET cover_uploaded_at = NULL WHERE book_key = ?"), {key});
            });
            co_await clearing;
        }
    }
    if (uploaded > 0)
        logLine(kCoverTag, QStringLiteral("↑ thumbnails ×") + QString::number(uploaded));
    co_return uploaded;
}

QCoro::Task<> BookCoverSync::fetchPending()
{
    // A pass under way took its notes at the start and would miss later ones, so this waits for it
    // and then runs another. The function passed here does no work; the call serves only to wait.
    if (g_fetch.isRunning()) {
        auto waiting = g_fetch.run([]() -> QCoro::Task<bool> { co_return true; });
        co_await waiting;
    }
    auto running = g_fetch.run([this]() -> QCoro::Task<bool> {
        auto fetching = runFetch();
        co_await fetching;
        co_return true;
    });
    co_await running;
}

QCoro::Task<> BookCoverSync::runFetch()
{
    // With nowhere to file covers, the notes are dropped, not kept for later.
    if (!RemoteBookCoverStorage::hasRoot()) {
        forgetPending();
        co_return;
    }
    std::deque<std::pair<QString, Note>> queue;
    {
        // The whole queue is taken at once and the lock released before the first wait. Notes made
        // after this belong to the next pass, and a cover that fails is not put back.
        QMutexLocker lock(&g_pendingLock);
        for (const QString &key : std::as_const(g_pendingOrder))
            queue.emplace_back(key, g_pending.value(key));
        g_pendingOrder.clear();
        g_pending.clear();
    }
    if (!queue.empty()) {
        std::unique_ptr<HttpClient> plain = plainClientFactory();
        auto worker = [](BookCoverSync *self, HttpClient *client,
                         std::deque<std::pair<QString, Note>> *work) -> QCoro::Task<> {
            // No wait lies between this check and pop_front, so workers resumed on one thread
            // cannot take the same book.
            while (!work->empty()) {
                const std::pair<QString, Note> next = work->front();
                work->pop_front();
                auto fetching = self->fetchOne(*client, next.first, next.second.url, next.second.time);
                co_await fetching;
            }
        };
        std::vector<QCoro::Task<>> workers;
        // QCoro tasks start when they are created, so the downloads overlap although they are
        // awaited one by one below. The workers hold pointers to queue and plain and must finish
        // before those go out of scope.
        for (int i = 0; i < kFetchWorkers; ++i)
            workers.push_back(worker(this, plain.get(), &queue));
        for (QCoro::Task<> &running : workers)
            co_await running;
    }
    // Comes after the workers, because a file written but not yet recorded in remote_books would
    // be missing from the set to keep. It also runs when nothing was queued.
    auto sweeping = sweep();
    co_await sweeping;
}

QCoro::Task<> BookCoverSync::fetchOne(HttpClient &plain, QString bookKey, QString url, QDateTime coverTime)
{
    const QUrl address(url);
    // Covers come only from web addresses and never with the account's token (the plain client has none).
    if (!isWebAddress(address)) {
        logLine(kCoverTag, QStringLiteral("↓ cover ") + bookKey + QStringLiteral(" failed: not a web address"));
        co_return;
    }
    QByteArray bytes;
    try {
        RequestOptions get;
        get.method = QStringLiteral("GET");
        get.path = address.toString(QUrl::FullyEncoded);
        get.responseType = ResponseType::Bytes;
        get.maxBodyBytes = kRemoteCoverMaxBytes;
        get.allowRedirect = [](const QUrl &to) { return isWebAddress(to); };
        auto getting = plain.fetch(get);
        const HttpResponse response = co_await getting;
        bytes = response.body;
    } catch (const HttpRequestError &error) {
        // An answer over the size limit is dropped without a log line.
        if (!error.errorAs<BodyTooLargeError>())
            logLine(kCoverTag, QStringLiteral("↓ cover ") + bookKey + QStringLiteral(" failed: ") + error.toString());
        co_return;
    } catch (...) {
        logLine(kCoverTag, QStringLiteral("↓ cover ") + bookKey + QStringLiteral(" failed: ")
                          + describeException(std::current_exception()));
        co_return;
    }
    if (bytes.isEmpty() || bytes.size() > kRemoteCoverMaxBytes)
        co_return;
    // Only a picture is filed.
    auto decoding = runBookWorker([bytes] { return !QImage::fromData(bytes).isNull(); });
    if (!co_await decoding) {
        logLine(kCoverTag, QStringLiteral("↓ cover ") + bookKey + QStringLiteral(" failed: not a picture"));
        co_return;
    }
    // Milliseconds scaled to microseconds for the file name: 1500 becomes 1500000.
    const qint64 micros = AppScope::instance().clock().nowUtc().toMSecsSinceEpoch() * 1000;
    const QString fileName = RemoteBookCoverStorage::fileNameFor(bookKey, micros);
    // The file is written before the row names it, so a failed write leaves the row with its old
    // cover.
    try {
        auto writing = RemoteBookCoverStorage::write(fileName, bytes);
        co_await writing;
    } catch (...) {
        logLine(kCoverTag, QStringLiteral("could not file cover ") + bookKey + QStringLiteral(": ")
                          + describeException(std::current_exception()));
        co_return;
    }
    // Tells whether the row now names the new file, and which file it named before.
    struct Taken
    {
        bool taken = false;
        std::optional<QString> oldPath;
    };
    const qint64 coverSecs = coverTime.toSecsSinceEpoch();
    auto recording = m_db.runInTransaction([bookKey, fileName, coverSecs](SqlConnection &conn) {
        const QList<RemoteBookLocal> rows = conn.selectRows(
            RemoteBooksTable(), QStringLiteral("SELECT * FROM remote_books WHERE book_key = ?"), {SqlValue{bookKey}});
        Taken out;
        // The book may have left the shelf while its cover was downloading.
        if (rows.isEmpty())
            return out;
        const RemoteBookLocal &row = rows.first();
        // Compared inside the transaction, against the row as it is now. With a stored time of 500
        // and a path, a note of 500 or earlier loses and 501 wins; without a path any time is
        // taken.
        if (row.coverUpdatedAt && row.coverPath && coverSecs <= row.coverUpdatedAt->toSecsSinceEpoch())
            return out;
        out.taken = true;
        out.oldPath = row.coverPath;
        conn.execute(QStringLiteral("UPDATE remote_books SET cover_updated_at = ?, cover_path = ? WHERE book_key = ?"),
                     {coverSecs, fileName, bookKey});
        return out;
    });
    const Taken taken = co_await recording;
    // The file that the row does not name is removed: the new one if it lost, otherwise the old
    // one. Equal names are left alone, or the cover just written would be deleted.
    if (!taken.taken) {
        auto removing = RemoteBookCoverStorage::remove(fileName);
        co_await removing;
    } else if (taken.oldPath && !taken.oldPath->isEmpty() && *taken.oldPath != fileName) {
        auto removing = RemoteBookCoverStorage::remove(*taken.oldPath);
        co_await removing;
    }
}

QCoro::Task<> BookCoverSync::sweep()
{
    if (!RemoteBookCoverStorage::hasRoot())
        co_return;
    auto reading = m_db.run([](SqlConnection &conn) {
        return conn.selectTextSet(QStringLiteral("SELECT cover_path FROM remote_books WHERE cover_path IS NOT NULL"));
    });
    // File names that remote_books still refers to, handed to the storage as the ones to keep.
    QSet<QString> keep = co_await reading;
    auto sweeping = RemoteBookCoverStorage::sweep(std::move(keep));
    co_await sweeping;
}
