#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class AppDatabase;
class HttpClient;
struct UserBookLocal;

// Covers travel beside the book shelf: each device sends a small JPEG thumbnail of a local book's cover to
// the service (PUT /library/books/<key>/cover, DELETE when the cover went), and downloads the covers of the
// books it knows only from the account's shelf (remote_books) into the remote-cover store.
//
// What is waiting for download, what is refused for this run of the program and the running upload and
// download are shared by every object; an object holds only the database. UI thread only, except
// `noteRemote` and `forgetPending`, which the shelf apply calls on the database worker.
class BookCoverSync
{
public:
    static constexpr int kThumbMaxBytes = 102'400;
    static constexpr qint64 kRemoteCoverMaxBytes = 262'144;
    static constexpr int kFetchWorkers = 3;

    explicit BookCoverSync(AppDatabase &db);

    // Thumbnails of every local book whose cover changed since it was sent (only books the server already
    // lists); deletes of covers that went. The number uploaded. One run at a time: a caller meanwhile shares it.
    QCoro::Task<int> uploadPending(HttpClient &api);
    // Downloads the noted covers, three at a time, then sweeps the store. A caller waits for a run under way
    // and then starts its own.
    QCoro::Task<> fetchPending();
    // Deletes stored remote covers no remote_books row names.
    QCoro::Task<> sweep();

    // A later note for the same key replaces the earlier one.
    static void noteRemote(const QString &bookKey, const QString &url, const QDateTime &coverTime);
    static void forgetPending();
    static int pendingCount();

    // The stored in cover_uploaded_at: the server's cover must be deleted.
    static QDateTime coverNeedsDelete();
    static std::optional<QString> coverFileOf(const UserBookLocal &row);

    // A JPEG of at most 240 px width and kThumbMaxBytes, or nothing when the bytes are no picture or no
    // encoding fits.
    static std::optional<QByteArray> bookCoverThumbnailOf(const QByteArray &bytes);
    // The same from a file, in a worker thread; nothing for a missing file or any failure.
    static QCoro::Task<std::optional<QByteArray>> makeBookCoverThumbnail(QString path);

    // Hooks (tests): the thumbnail maker and the plain client of cover downloads (no base address, no
    // interceptors, so no account token).
    static std::function<QCoro::Task<std::optional<QByteArray>>(QString)> thumbnailer;
    static std::function<std::unique_ptr<HttpClient>()> plainClientFactory;
    // Tests: forget the refused keys and the notes.
    static void resetForTests();

private:
    QCoro::Task<int> runUpload(HttpClient &api);
    QCoro::Task<> runFetch();
    QCoro::Task<> fetchOne(HttpClient &plain, QString bookKey, QString url, QDateTime coverTime);

    AppDatabase &m_db;
};
