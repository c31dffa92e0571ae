/*
 * Joins the parts of the book cloud for the application and decides when they run. The client,
 * uploader, restorer, downloader and pull debouncer are built together on first use and share one
 * client and one database. Signing in, a resume, a changed shelf and newly arrived remote books
 * lead to upload or download runs; uploads refresh the listing, and downloads schedule a library
 * pull. The last listing and the last read of remote books are kept for display. Account state is
 * asked for again where it matters, because it can change while a coroutine waits.
 */
#include "features/book_cloud/presentation/book_cloud_service.h"

#include "core/config/preference_store.h"
#include "core/database/app_database_jobs.h"
#include "core/database/database_service.h"
#include "core/database/sql_connection.h"
#include "core/logging/log.h"
#include "core/network/connectivity_guard.h"
#include "core/network/dio_client.h"
#include "core/platform/app_data_dir.h"
#include "core/platform/clock.h"
#include "core/state/app_scope.h"
#include "features/auth/domain/account_state.h"
#include "features/auth/domain/library_sync.h"
#include "features/book_cloud/data/book_archive.h"
#include "features/book_cloud/data/book_cloud_client.h"
#include "features/book_cloud/data/book_cloud_runs.h"
#include "features/reader/presentation/providers/reader_prefs_notifier.h"

#include <QPointer>
#include <QStandardPaths>

// A list that was never saved and one that cannot be read both give an empty set, so callers have
// no error to handle.
QSet<QString> BookCloudSettingsStore::excluded(PreferenceStore &prefs)
{
    try {
        const QStringList keys = prefs.getStringList(kKey).value_or(QStringList());
        return QSet<QString>(keys.begin(), keys.end());
    } catch (const std::exception &) {
        return {};
    }
}

// Adds to the stored list and keeps its order; a key already there is not added twice. A failure
// is only logged, so the caller cannot tell that the exclusion was not saved.
void BookCloudSettingsStore::exclude(PreferenceStore &prefs, const QString &bookKey)
{
    try {
        QStringList keys = prefs.getStringList(kKey).value_or(QStringList());
        if (!keys.contains(bookKey))
            keys << bookKey;
        prefs.setStringList(kKey, keys);
    } catch (const std::exception &failure) {
        logBookCloud(QStringLiteral("could not save an exclusion: ") + QString::fromUtf8(failure.what()));
    }
}

// Lists remote books without a local counterpart, newest first. A catalogue book also counts as
// present when a local catalogue book has the same source address, even under another key. The IS
// NOT NULL is needed: in SQL, NOT IN over a list holding a NULL is never true, so one local row
// without an address would hide every catalogue book.
QList<RemoteBookLocal> readRemoteBooks(SqlConnection &conn)
{
    return conn.selectRows(RemoteBooksTable(), QStringLiteral(
        "SELECT r.* FROM remote_books r WHERE NOT EXISTS (SELECT 1 FROM user_books u WHERE u.book_key = r.book_key) "
        "AND (r.origin != 'catalog' OR r.source_url NOT IN "
        "(SELECT source_url FROM user_books WHERE origin = 'catalog' AND source_url IS NOT NULL)) "
        "ORDER BY r.added_at DESC"));
}

BookCloud &BookCloud::instance()
{
    return AppScope::instance().get<BookCloud>();
}

std::unique_ptr<BookCloud> BookCloud::create(AppScope &)
{
    return std::make_unique<BookCloud>();
}

BookCloud::BookCloud()
{
    // Recorded before connecting, so the first change is compared with the state at construction.
    m_wasAvailable = available();
    connect(&AccountStateSource::instance(), &AccountStateSource::changed, this, [this] { onAccountChanged(m_wasAvailable); });
}

BookCloud::~BookCloud() = default;

bool BookCloud::available()
{
    return AccountStateSource::instance().current().signedIn();
}

QCoro::Task<bool> BookCloud::networkAllowed()
{
    auto probe = ConnectivityGuard::hasNetwork();
    if (!co_await std::move(probe))
        co_return false;
    // Without reader preferences in the scope the switch counts as off, and any network will do.
    ReaderPrefsNotifier *prefs = AppScope::instance().find<ReaderPrefsNotifier>();
    // The switch is the downloads' own, "Download on unmetered networks only": a wired desktop, or a platform
    // that cannot name its connection, moves books as it downloads chapters; only a metered link waits.
    const bool wifiOnly = prefs ? prefs->state().downloadWifiOnly : false;
    co_return wifiOnly ? ConnectivityGuard::isOnUnmeteredNetwork() : true;
}

// Only names the folder and does not create it. Where the platform reports no cache location, a
// folder below the application's data takes its place.
QString BookCloud::transitDir()
{
    QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (cache.isEmpty())
        cache = appDataDirectory() + QStringLiteral("/cache");
    return cache + QStringLiteral("/book_cloud");
}

// m_client marks whether everything has been built. The order matters: the uploader and downloader
// keep plain pointers to the client, and the downloader's callbacks also hold the restorer and the
// debouncer, so those must exist first and must not be replaced on their own. m_api and m_db, when
// set, stand in for the application's own.
void BookCloud::ensureClient()
{
    if (m_client)
        return;
    m_client = std::make_unique<BookCloudClient>(m_api ? *m_api : DioClient::instance().dio());
    AppDatabase &db = m_db ? *m_db : DatabaseService::instance().db();
    m_restorer = std::make_unique<BookCloudRestorer>(db, *m_client, &BookCloud::transitDir);

    BookCloudUploader::Deps up;
    up.allowed = &BookCloud::available;
    up.client = m_client.get();
    up.db = &db;
    up.excluded = []() -> QCoro::Task<QSet<QString>> { co_return BookCloudSettingsStore::excluded(AppScope::instance().prefs()); };
    up.networkAllowed = &BookCloud::networkAllowed;
    up.pack = [](UserBookLocal row, QList<BookSectionLocal> sections, QString target) { return packBookArchive(std::move(row), std::move(target), std::move(sections)); };
    up.tempDir = &BookCloud::transitDir;
    up.onUploaded = [self = QPointer<BookCloud>(this)] {
        if (self) {
            // Started and not awaited: a QCoro task begins at once and runs on after its handle is
            // dropped. refreshListing logs a failed request itself.
            auto refresh = self->refreshListing();
            Q_UNUSED(refresh);
        }
    };
    m_uploader = std::make_unique<BookCloudUploader>(std::move(up));

    m_pull = std::make_unique<BookCloudPullDebouncer>([]() -> QCoro::Task<> {
        auto pull = LibrarySyncService::instance().pullFull();
        co_await std::move(pull);
    });

    BookCloudDownloader::Deps down;
    down.allowed = &BookCloud::available;
    down.client = m_client.get();
    down.db = &db;
    down.networkAllowed = &BookCloud::networkAllowed;
    down.afterDownloads = [pull = m_pull.get()] { pull->schedule(); };
    down.restore = [restorer = m_restorer.get()](QString key, std::function<void(double)> onProgress) {
        return restorer->restore(std::move(key), std::move(onProgress));
    };
    m_downloader = std::make_unique<BookCloudDownloader>(std::move(down));
    // Both directions end in one signal, so a listener has to read the upload and the download
    // progress again.
    connect(m_uploader.get(), &BookCloudUploader::progressChanged, this, &BookCloud::progressChanged);
    connect(m_downloader.get(), &BookCloudDownloader::progressChanged, this, &BookCloud::progressChanged);
}

// Does not build the client: before first use it reports an inactive 0 of 0.
BookCloudUploadProgress BookCloud::uploadProgress() const
{
    return m_uploader ? m_uploader->progress() : BookCloudUploadProgress{};
}

QMap<QString, std::optional<double>> BookCloud::downloadProgress() const
{
    return m_downloader ? m_downloader->progress() : QMap<QString, std::optional<double>>{};
}

// Like the accessors below, builds all the parts on first use. Later calls return the same object,
// as ensureClient never replaces one.
BookCloudClient &BookCloud::client()
{
    ensureClient();
    return *m_client;
}

BookCloudUploader &BookCloud::uploader()
{
    ensureClient();
    return *m_uploader;
}

BookCloudDownloader &BookCloud::downloader()
{
    ensureClient();
    return *m_downloader;
}

BookCloudRestorer &BookCloud::restorer()
{
    ensureClient();
    return *m_restorer;
}

BookCloudPullDebouncer &BookCloud::pullAfterDownloads()
{
    ensureClient();
    return *m_pull;
}

// Shared by both directions, each with its own lastResumed, so an upload resume does not hold back
// a download. The reference must outlive the run, which is why members are passed; run and
// failureLine are taken by value and live in the coroutine's frame. Failures are logged and not
// passed on, so callers may drop the task.
QCoro::Task<> BookCloud::kick(std::optional<qint64> &lastResumed, bool resume, std::function<QCoro::Task<>()> run, QString failureLine)
{
    try {
        // Tested before the time is recorded, so a resume while signed out does not delay a later
        // one.
        if (!available())
            co_return;
        if (resume) {
            // Tested and recorded before anything is awaited, so of two quick resumes only the first runs.
            const qint64 now = AppScope::instance().clock().monotonicMs();
            // The first resume has no earlier time and passes, as does one exactly kResumeGapMs
            // later. A refused resume leaves the time alone, so frequent resumes cannot put off
            // the next run for ever. Kicks that are no resumes neither test nor move it.
            if (lastResumed && now - *lastResumed < kResumeGapMs)
                co_return;
            lastResumed = now;
        }
        auto running = run();
        co_await std::move(running);
    } catch (const std::exception &failure) {
        logBookCloud(failureLine + QString::fromUtf8(failure.what()));
    }
}

QCoro::Task<> BookCloud::kickUpload(bool resume)
{
    std::function<QCoro::Task<>()> run = [this]() -> QCoro::Task<> {
        // The uploader is fetched inside the lambda, so nothing is built until kick has found the
        // cloud available.
        auto task = uploader().run();
        co_await std::move(task);
    };
    return kick(m_lastUploadKick, resume, std::move(run), QStringLiteral("run failed: "));
}

QCoro::Task<> BookCloud::kickDownload(bool resume)
{
    std::function<QCoro::Task<>()> run = [this]() -> QCoro::Task<> {
        auto task = downloader().run();
        co_await std::move(task);
    };
    return kick(m_lastDownloadKick, resume, std::move(run), QStringLiteral("download pass failed: "));
}

// While signed out this neither builds the uploader nor schedules a run. Repeated calls are
// gathered by the uploader's own delay.
void BookCloud::shelfChanged()
{
    if (available())
        uploader().schedule();
}

QCoro::Task<> BookCloud::refreshListing()
{
    // The latest call wins: if a second call raises the count from 1 to 2 while the first waits,
    // the first finds 2 on its return and drops its answer. Signing out raises it too, so a late
    // answer cannot bring a listing back.
    const quint64 generation = ++m_listingGeneration;
    QPointer<BookCloud> self = this;
    if (!available()) {
        m_listing.reset();
        m_listingFailed = false;
        emit listingChanged();
        co_return;
    }
    std::optional<BookCloudListing> fetched;
    bool failed = false;
    try {
        auto request = client().list();
        fetched = co_await std::move(request);
    } catch (const std::exception &failure) {
        logBookCloud(QStringLiteral("listing failed: ") + QString::fromUtf8(failure.what()));
        failed = true;
    }
    // The service may be gone after the wait, so self is tested before any member is read.
    if (!self || generation != self->m_listingGeneration)
        co_return;
    // The account may have signed out during the request. After a failure fetched is empty, so the
    // old listing is cleared and m_listingFailed tells why there is none.
    self->m_listing = available() ? fetched : std::nullopt;
    self->m_listingFailed = failed;
    emit self->listingChanged();
}

// The earlier state comes by value, so it survives the update of m_wasAvailable. The listing is
// refreshed on every change, but runs start only on the step from unavailable to available.
void BookCloud::onAccountChanged(bool wasAvailable)
{
    const bool now = available();
    m_wasAvailable = now;
    auto refresh = refreshListing();
    Q_UNUSED(refresh);
    // The lambda captures nothing and takes self as a parameter: the closure is gone once the
    // coroutine first suspends, while parameters live on in its frame.
    if (now && !wasAvailable) {
        // The cloud just became usable: upload what is missing, then fetch what waits.
        [](QPointer<BookCloud> self) -> QCoro::Task<> {
            if (!self)
                co_return;
            auto up = self->kickUpload(false);
            co_await std::move(up);
            // The upload may outlast the service, so self is tested again. A failed upload is
            // logged in kick, so the download still follows.
            if (!self)
                co_return;
            auto down = self->kickDownload(false);
            co_await std::move(down);
        }(QPointer<BookCloud>(this));
    }
}

void BookCloud::watchRemoteBooks()
{
    if (m_remoteWatch)
        return;
    AppDatabase &db = m_db ? *m_db : DatabaseService::instance().db();
    // user_books is watched too, because adding or removing a local book changes which remote ones
    // the query returns.
    m_remoteWatch = db.watch<QList<RemoteBookLocal>>({QStringLiteral("remote_books"), QStringLiteral("user_books")}, &readRemoteBooks);
    connect(m_remoteWatch.get(), &QueryWatcherBase::updated, this, [this] {
        const QList<RemoteBookLocal> next = m_remoteWatch->value();
        bool arrived = false;
        // The first read only sets the baseline, so books already listed at the start are no
        // arrivals. Later, going from A, B to A, B, C starts a download pass, while going from A,
        // B to A does not.
        if (m_remoteRead) {
            QSet<QString> before;
            for (const RemoteBookLocal &row : m_remoteBooks)
                before.insert(row.bookKey);
            for (const RemoteBookLocal &row : next)
                arrived = arrived || !before.contains(row.bookKey);
        }
        // Stored before the signal, so listeners that ask for the books get the new list.
        m_remoteBooks = next;
        m_remoteRead = true;
        emit remoteBooksChanged();
        if (arrived) {
            auto kick = kickDownload(false);
            Q_UNUSED(kick);
        }
    });
    // A row that cannot be read (a time stored as text, say) fails the whole list: the shelves keep what they
    // showed last, and the cause is told here rather than lost.
    connect(m_remoteWatch.get(), &QueryWatcherBase::failed, this, [](const QString &error) {
        logBookCloud(QStringLiteral("remote books could not be read: ") + error);
    });
}
