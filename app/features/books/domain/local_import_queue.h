#pragma once

#include "features/books/data/local_book_importer.h"
#include "features/books/domain/book.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class AppScope;
class CancelToken;

enum class LocalImportStatus { queued, running, done, failed, cancelled };
enum class LocalImportKind { file, url };

// One import as the progress cards and the Books tab see it. Changed by copying.
struct LocalImportTask
{
    QString id;  // "li-" + µs since the epoch + "-" + the queue's counter
    QString displayName;
    LocalImportKind kind = LocalImportKind::file;
    LocalImportStatus status = LocalImportStatus::queued;
    double progress = 0;
    std::optional<Book> book;  // once done
    std::exception_ptr error;  // once failed
    std::optional<QString> url;
    // While a download runs with a known size: the fraction of its bytes received.
    std::optional<double> received;
    // The name of the library server a download comes from.
    std::optional<QString> peer;

    bool isTerminal() const
    {
        return status != LocalImportStatus::queued && status != LocalImportStatus::running;
    }
    // An argument left out keeps the current value: an error or a book once set is never cleared.
    LocalImportTask copyWith(std::optional<LocalImportStatus> status = std::nullopt,
                             std::optional<double> progress = std::nullopt, std::optional<Book> book = std::nullopt,
                             std::exception_ptr error = nullptr) const;
    // The kept error as E, or nullptr when there is none or it is another class.
    template <class E>
    const E *errorAs() const
    {
        if (!error)
            return nullptr;
        try {
            std::rethrow_exception(error);
        } catch (const E &e) {
            return &e;  // the exception object lives as long as `error`
        } catch (...) {
            return nullptr;
        }
    }
    // The key of the book a finished task added; empty otherwise (a refused duplicate is a failure).
    QString addedBookKey() const;
    // The error's text form ("" when none).
    QString errorText() const;
};

// Pending bytes of a link fetched through the in-app browser, or nothing when it cannot fetch.
using WebViewFallback = std::function<std::optional<QCoro::Task<QByteArray>>(const QString &url)>;

// Whether a file task is kept across a quit: a kept one is listed in the kept-imports file beside the database
// (keptFilePath) until it settles, and is queued again at the next start, in its order.
enum class ImportKeep { thisRun, untilImported };

// The one place imports run, with progress, cancel, retry and dismiss. Two lanes: files (and everything that is
// no download) run one after another in queue order; network downloads (links, library servers, catalogues) run
// beside them, a few at once in queue order, so a slow download never holds a file. Books are stored one at a
// time whatever their lane: a download that has its bytes waits for its turn, taken in the order it was asked
// for, so two imports never race for the same book or the importer's files. Every visible change of the task
// list emits `changed`. UI thread only.
class LocalImportQueue : public QObject
{
    Q_OBJECT
public:
    // One import: called with onProgress, isCancelled and the task's cancel token; returns the book.
    using Work = std::function<QCoro::Task<Book>(ImportOnProgress, ImportIsCancelled, CancelToken *)>;

    explicit LocalImportQueue(LocalBookImporter &importer, QObject *parent = nullptr);
    ~LocalImportQueue() override;

    // The application's queue, over the application's importer (tests set their own in their scope).
    static LocalImportQueue &instance();
    static std::unique_ptr<LocalImportQueue> create(AppScope &scope);

    // A kept file whose path is already queued or importing as a kept file gives that task's id.
    QString enqueueFile(ImportFile file, ImportKeep keep = ImportKeep::thisRun);
    QString enqueueUrl(QString url, QString displayName, QString origin = QStringLiteral("file"),
                       std::optional<QString> sourceUrl = std::nullopt, WebViewFallback webViewFallback = {});
    QString enqueueFetched(QString displayName, ImportFill fill, QString origin,
                           std::optional<QString> sourceUrl = std::nullopt);
    // A book fetched over the network: it downloads in the download lane, its bytes received shown on its card.
    // `peer`: the name of the library server it comes from, for the words of its failure.
    QString enqueueDownload(QString displayName, ImportDownloadFill fill, QString origin,
                            std::optional<QString> sourceUrl = std::nullopt, std::optional<QString> peer = std::nullopt);
    // Downloads that may run at once.
    static constexpr int kDownloadsAtOnce = 3;
    // A URL task that downloads every part of a remote recording into one audiobook (a resumable retry).
    QString enqueueAudioParts(QString displayName, std::optional<QString> author, QString coverUrl,
                              QList<AudioPartSource> parts, QString sourceUrl, QString title);
    // Any work under a name (the audiobook and other routes queue theirs here).
    QString enqueueWork(QString displayName, LocalImportKind kind, Work work,
                        std::optional<QString> url = std::nullopt);

    void cancel(const QString &id);
    bool isCancelling(const QString &id) const;
    // Why a live task waits, when it waits: the import it waits for.
    struct Wait
    {
        QString behind;         // the name of the import being stored now, which it waits to follow
        int downloadsFull = 0;  // or: the downloads running, every place of the download lane taken
    };
    std::optional<Wait> waitOf(const QString &id) const;
    // A new id for a terminal task whose work is still known, else nothing.
    std::optional<QString> retry(const QString &id);
    // Removes a terminal task; a kept copy of a password-protected comic goes with it.
    void dismiss(const QString &id);
    // For a task that failed on a password-protected comic with a kept copy: replaces it with a new task (same
    // name and address) that imports the copy with the password; the new id, or nothing for any other task.
    std::optional<QString> unlock(const QString &id, QString password);
    // Completes with the task once terminal; an unknown or forgotten id gives the cancelled placeholder.
    QCoro::Task<LocalImportTask> waitFor(QString id);
    // At the exit: files this run was given but never queued (it ended before it took them in) are kept for the
    // next start as an interrupted import's files are, without an import starting now.
    void keepForNextStart(const QList<ImportFile> &files);
    // At the exit, while the event loop still turns: every wait still on ends now with the cancelled placeholder
    // (a task queued just before the quit never settles, and its waiter stayed suspended past the last turn), and
    // so does every later one.
    void endWaitsForExit();
    // The paths of the given kept tasks' files that are not safe from a quit: the kept-imports file could not be
    // written. A caller says "queued" for the others and means that a quit loses nothing.
    QCoro::Task<QStringList> whenKept(QStringList ids);
    // Queues again the kept files an earlier run left unimported, in their order and ahead of anything queued
    // while they are read; nothing runs until they are in. Files an older version left in the import jobs table
    // (rows of status "queued" under the file's address, a status outside the server jobs' four) are moved into
    // the kept-imports file once and their rows deleted. A kept file that is gone is dropped with a log line.
    // The number queued.
    QCoro::Task<int> resumeKept();
    // The kept-imports file: a JSON object whose "files" array lists {"path", "name"} in queue order.
    QString keptFilePath() const;
    // The import jobs row id an older version gave a kept file.
    static QString keptJobId(const QString &path);
    static inline const QString kKeptStatus = QStringLiteral("queued");
    std::optional<LocalImportTask> byId(const QString &id) const;
    QList<LocalImportTask> tasks() const { return m_tasks; }

    static LocalImportTask placeholder(const QString &id);

signals:
    void changed();
    // Internal: a task settled or was forgotten (the waiters listen).
    void waiterDone(const QString &id);
    // Internal: the turn to store a book passed on, or a task waiting for it was cancelled.
    void turnMoved(const QString &holder);

private:
    // A work as the queue runs it: a download's also gets its hooks.
    using Job = std::function<QCoro::Task<Book>(ImportOnProgress, ImportIsCancelled, CancelToken *, ImportDownloadHooks)>;
    enum class Lane { files, downloads };
    QString enqueue(QString displayName, LocalImportKind kind, Job job, std::optional<QString> url, int insertAt = -1,
                    Lane lane = Lane::files, std::optional<QString> peer = std::nullopt);
    static Job jobOf(Work work);
    QString queueFile(ImportFile file, ImportKeep keep, int insertAt);
    void startPump();
    QCoro::Task<> pump();
    void startDownloads();
    QCoro::Task<> runDownload(QString id);
    bool isDownload(const QString &id) const { return m_downloads.contains(id); }
    int downloadsRunning() const;
    // Waits until `id` may store its book (false: it no longer wants to, as it was cancelled, or the run ends).
    QCoro::Task<bool> takeTurn(QString id);
    void releaseTurn(const QString &id);
    struct KeptFile
    {
        QString path;
        QString name;
    };
    void loadKept();
    bool saveKept();
    void writeKept(const QString &id, const QString &path, const QString &name);
    void dropKept(const QString &path);
    void releaseKept(const QString &id);
    QCoro::Task<> run(QString id);
    void settle(const QString &id, LocalImportStatus status, std::optional<Book> book = std::nullopt,
                std::exception_ptr error = nullptr);
    int indexOf(const QString &id) const;
    void forget(const QString &id);
    void discardKeptCopy(const LocalImportTask &task);
    QCoro::Task<Book> runUrlImport(QString url, QString origin, std::optional<QString> sourceUrl,
                                   WebViewFallback fallback, ImportOnProgress onProgress,
                                   ImportIsCancelled isCancelled, CancelToken *token, ImportDownloadHooks hooks);

    LocalBookImporter &m_importer;
    bool m_endingWaits = false;
    QList<LocalImportTask> m_tasks;
    QHash<QString, Job> m_work;
    QSet<QString> m_downloads;     // ids of the download lane
    QString m_turnHolder;          // the task storing its book now
    QStringList m_turnWaiters;     // tasks waiting for the turn, in the order they asked
    QHash<QString, std::shared_ptr<CancelToken>> m_cancelTokens;
    QSet<QString> m_cancelling;
    QSet<QString> m_waiting;  // ids with a pending waitFor
    QHash<QString, LocalImportTask> m_settledForWaiters;
    bool m_pumping = false;
    bool m_resuming = false;
    bool m_holdPump = false;  // a task being queued is not run until it is wholly in
    qint64 m_seq = 0;
    std::optional<QCoro::Task<>> m_pumpTask;
    QHash<QString, QString> m_keptPaths;  // task id → the kept file's path
    QList<KeptFile> m_keptFiles;          // the kept-imports file's list, in order
    bool m_keptLoaded = false;
    QHash<QString, QString> m_keepFailed; // id → path, for the rows that could not be written
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
