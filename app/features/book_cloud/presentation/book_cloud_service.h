#pragma once

#include "core/database/query_watcher.h"
#include "core/database/tables/generated/remote_books_table.h"
#include "features/book_cloud/domain/book_cloud_types.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class AppDatabase;
class AppScope;
class HttpClient;
class BookCloudClient;
class BookCloudDownloader;
class BookCloudPullDebouncer;
class BookCloudRestorer;
class BookCloudUploader;
class PreferenceStore;

// The user's removals from the cloud, under "book_cloud_excluded": the uploader never sends those books again.
namespace BookCloudSettingsStore {
inline const QString kKey = QStringLiteral("book_cloud_excluded");
// Empty when missing or unreadable.
QSet<QString> excluded(PreferenceStore &prefs);
// Adds the key once, the others kept in their order; a failure is logged.
void exclude(PreferenceStore &prefs, const QString &bookKey);
} // namespace BookCloudSettingsStore

class SqlConnection;
// The cloud-only books of the account's shelf that are not on this device: no local book has the key, and a
// free-catalogue book is left out when a catalogue book here came from the same page. Newest added first.
QList<RemoteBookLocal> readRemoteBooks(SqlConnection &conn);

// The book cloud of the application: one client, uploader, restorer and downloader over the shared API client
// and the database, the cached listing the screens read, and the two kicks the lifecycle conductor calls.
// Everything runs only while the account is signed in (not a guest), tested afresh each time.
class BookCloud : public QObject
{
    Q_OBJECT
public:
    static BookCloud &instance();
    static std::unique_ptr<BookCloud> create(AppScope &);
    BookCloud();
    ~BookCloud() override;

    static bool available();
    // A network, and Wi-Fi when the reader's settings keep downloads to Wi-Fi.
    static QCoro::Task<bool> networkAllowed();
    // The private (0700) directory of archives in transit, below the application's cache.
    static QString transitDir();

    BookCloudClient &client();
    BookCloudUploader &uploader();
    BookCloudDownloader &downloader();
    BookCloudRestorer &restorer();
    BookCloudPullDebouncer &pullAfterDownloads();
    // The runners' published progress, idle or empty while they have not been made.
    BookCloudUploadProgress uploadProgress() const;
    QMap<QString, std::optional<double>> downloadProgress() const;

    // An upload run (with `resume`: at most one per 15 minutes); never throws.
    QCoro::Task<> kickUpload(bool resume = false);
    // A download pass (with `resume`: at most one per 15 minutes); never throws.
    QCoro::Task<> kickDownload(bool resume = false);
    // The shelf changed: an upload 30 s after the last change, while available.
    void shelfChanged();

    // The listing last fetched (none while unavailable, loading or after a failure).
    const std::optional<BookCloudListing> &listing() const { return m_listing; }
    bool listingFailed() const { return m_listingFailed; }
    // Fetches the listing again (or clears it while unavailable).
    QCoro::Task<> refreshListing();

    // The API client and database to use instead of the application's (tests); before the first use.
    void useForTests(HttpClient &api, AppDatabase &db)
    {
        m_api = &api;
        m_db = &db;
    }

    static constexpr qint64 kResumeGapMs = 900'000;

    // Follows the account's cloud-only books from now on (the shelves read them; a key that was not there
    // before starts a download pass).
    void watchRemoteBooks();
    // The cloud-only books not on this device, newest added first; empty until the first read.
    const QList<RemoteBookLocal> &remoteBooks() const { return m_remoteBooks; }

signals:
    void listingChanged();
    void progressChanged();
    void remoteBooksChanged();

private:
    void ensureClient();
    QCoro::Task<> kick(std::optional<qint64> &lastResumed, bool resume, std::function<QCoro::Task<>()> run, QString failureLine);
    void onAccountChanged(bool wasAvailable);

    std::unique_ptr<BookCloudClient> m_client;
    std::unique_ptr<BookCloudRestorer> m_restorer;
    std::unique_ptr<BookCloudUploader> m_uploader;
    std::unique_ptr<BookCloudDownloader> m_downloader;
    std::unique_ptr<BookCloudPullDebouncer> m_pull;
    std::optional<BookCloudListing> m_listing;
    bool m_listingFailed = false;
    quint64 m_listingGeneration = 0;
    std::optional<qint64> m_lastUploadKick;
    std::optional<qint64> m_lastDownloadKick;
    bool m_wasAvailable = false;
    std::unique_ptr<QueryWatcher<QList<RemoteBookLocal>>> m_remoteWatch;
    QList<RemoteBookLocal> m_remoteBooks;
    bool m_remoteRead = false;
    HttpClient *m_api = nullptr;
    AppDatabase *m_db = nullptr;
};
