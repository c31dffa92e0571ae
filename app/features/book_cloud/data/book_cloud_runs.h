#pragma once

#include "core/network/shared_run.h"
#include "features/backup/data/presigned_transfer.h"
#include "features/book_cloud/domain/book_cloud_types.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class AppDatabase;
class BookCloudClient;
struct BookSectionLocal;
struct UserBookLocal;

// Creates the directory for archives in transit, private to this user (0700); returns it.
QString ensureBookCloudTransitDir(const QString &path);

// Gives every eligible imported book a cloud copy, one book at a time, within the service's limits. One run at a
// time: callers during a run share it. Every collaborator is given, so tests drive it without the application.
class BookCloudUploader : public QObject
{
    Q_OBJECT
public:
    struct Deps
    {
        std::function<bool()> allowed;
        BookCloudClient *client = nullptr;
        AppDatabase *db = nullptr;
        std::function<QCoro::Task<QSet<QString>>()> excluded;
        std::function<QCoro::Task<bool>()> networkAllowed;
        std::function<QCoro::Task<QString>(UserBookLocal, QList<BookSectionLocal>, QString)> pack;
        std::function<QString()> tempDir;
        std::function<void()> onUploaded;
    };
    explicit BookCloudUploader(Deps deps, QObject *parent = nullptr);
    ~BookCloudUploader() override;

    QCoro::Task<BookCloudRunResult> run();
    // A run 30 s after the last call (on the application's clock).
    void schedule();
    bool isScheduled() const { return m_scheduled; }
    BookCloudUploadProgress progress() const { return m_progress; }
    // Books too large for the service, not tried again by this uploader.
    const QSet<QString> &skipped() const { return m_skipped; }

    static constexpr int kScheduleSeconds = 30;

signals:
    void progressChanged();

private:
    struct One
    {
        std::optional<qint64> bytes;
        std::optional<BookCloudErrorKind> error;
    };
    QCoro::Task<BookCloudRunResult> runOnce();
    QCoro::Task<BookCloudRunResult> uploadAll(QList<UserBookLocal> books, qint64 used, BookCloudListing listing);
    QCoro::Task<One> uploadOne(UserBookLocal book, BookCloudListing listing, qint64 used);
    QCoro::Task<> fireAfter(quint64 generation);
    void setProgress(BookCloudUploadProgress next);

    Deps m_deps;
    SharedRun<BookCloudRunResult> m_run;
    BookCloudUploadProgress m_progress;
    QSet<QString> m_skipped;
    quint64 m_generation = 0;
    bool m_scheduled = false;
};

// Brings one book back from its cloud copy: download to a file in transit, restore, then (best effort) its
// reading place and its marks' anchors.
class BookCloudRestorer
{
public:
    BookCloudRestorer(AppDatabase &db, BookCloudClient &client, std::function<QString()> tempDir);
    QCoro::Task<> restore(QString bookKey, std::function<void(double)> onProgress = {});

private:
    AppDatabase &m_db;
    BookCloudClient &m_client;
    std::function<QString()> m_tempDir;
};

// Downloads the account's cloud-only books: passes over every waiting book, and single downloads the user asks
// for (one per book, shared by a pass that meets it). Publishes each book's progress while it is under way.
class BookCloudDownloader : public QObject
{
    Q_OBJECT
public:
    struct Deps
    {
        std::function<bool()> allowed;
        BookCloudClient *client = nullptr;
        AppDatabase *db = nullptr;
        std::function<QCoro::Task<bool>()> networkAllowed;
        std::function<void()> afterDownloads;
        std::function<QCoro::Task<>(QString, std::function<void(double)>)> restore;
    };
    explicit BookCloudDownloader(Deps deps, QObject *parent = nullptr);

    QCoro::Task<BookCloudDownloadOutcome> run();
    QCoro::Task<> download(QString bookKey);
    bool isDownloading(const QString &bookKey) const { return m_progress.contains(bookKey); }
    // Book key → fraction (none until the size is known), exactly while the book is under way.
    const QMap<QString, std::optional<double>> &progress() const { return m_progress; }

signals:
    void progressChanged();

private:
    QCoro::Task<BookCloudDownloadOutcome> pass();
    QCoro::Task<bool> runDownload(QString bookKey);
    QCoro::Task<QStringList> waitingBooks();
    QCoro::Task<bool> stillWaiting(QString bookKey);

    Deps m_deps;
    SharedRun<BookCloudDownloadOutcome> m_pass;
    QHash<QString, std::shared_ptr<SharedRun<bool>>> m_inFlight;
    QMap<QString, std::optional<double>> m_progress;
    int m_restoredInPass = 0;
};

// One library pull 3 s after the last of a burst of restored books; pulls never overlap.
class BookCloudPullDebouncer : public QObject
{
    Q_OBJECT
public:
    explicit BookCloudPullDebouncer(std::function<QCoro::Task<>()> action, QObject *parent = nullptr);
    void schedule();
    bool isPending() const { return m_pending; }

    static constexpr int kDelaySeconds = 3;

private:
    QCoro::Task<> fire(quint64 generation);

    std::function<QCoro::Task<>()> m_action;
    SharedRun<bool> m_running;
    quint64 m_generation = 0;
    bool m_pending = false;
};
