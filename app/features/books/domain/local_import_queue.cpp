/*
 * Queues book imports as tasks, runs them in two lanes, and tells the rest of the program how they
 * ended. File tasks are run one after another by pump, while downloads run several at once, up to
 * kDownloadsAtOnce. The two lanes meet at a single turn: a file holds it for its whole run, and a
 * download takes it when its work calls the awaitTurn hook. Each run ends in settle, which stores
 * the outcome and wakes waitFor through waiterDone. Files marked to be kept are also written to a
 * JSON list, from which resumeKept queues them again at a later start. Coroutines hold a copy of
 * m_alive and must test it after each wait before touching the queue.
 */
#include "features/books/domain/local_import_queue.h"

#include "core/logging/log.h"
#include "core/network/http_types.h"
#include "core/platform/signal_wait.h"
#include "core/state/app_scope.h"
#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/tables/generated/import_jobs_table.h"
#include "core/storage/app_paths.h"

#include <QDateTime>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <algorithm>
#include <utility>

namespace {

const QString kQueueTag = QStringLiteral("LocalImportQueue");

} // namespace

// An empty optional or a null error means "leave as it is", so this can replace a field but not
// clear one. That is why settle resets `received` directly on the stored task.
LocalImportTask LocalImportTask::copyWith(std::optional<LocalImportStatus> newStatus, std::optional<double> newProgress,
                                          std::optional<Book> newBook, std::exception_ptr newError) const
{
    LocalImportTask t = *this;
    if (newStatus)
        t.status = *newStatus;
    if (newProgress)
        t.progress = *newProgress;
    if (newBook)
        t.book = std::move(newBook);
    if (newError)
        t.error = newError;
    return t;
}

QString LocalImportTask::addedBookKey() const
{
    return status == LocalImportStatus::done && book ? book->bookKey : QString();
}

// Rethrowing is the way to learn the type behind an exception_ptr. The two caught types bring
// their own text; anything else goes through describeException.
QString LocalImportTask::errorText() const
{
    if (!error)
        return QString();
    try {
        std::rethrow_exception(error);
    } catch (const BookParseError &e) {
        return e.toString();
    } catch (const HttpRequestError &e) {
        return e.toString();
    } catch (...) {
        return describeException(std::current_exception());
    }
}

LocalImportQueue::LocalImportQueue(LocalBookImporter &importer, QObject *parent)
    : QObject(parent), m_importer(importer)
{
}

LocalImportQueue::~LocalImportQueue()
{
    *m_alive = false;
    // A running work ends through its cancel flag; nothing of this object is touched after this point.
    for (const auto &token : std::as_const(m_cancelTokens))
        token->cancel(QStringLiteral("user cancelled import"));
}

LocalImportQueue &LocalImportQueue::instance() { return AppScope::instance().get<LocalImportQueue>(); }

// The task returned by resumeKept is not awaited: it runs to its first wait and goes on by itself.
// Tasks added meanwhile are listed, but startPump holds them back until the resume has ended.
std::unique_ptr<LocalImportQueue> LocalImportQueue::create(AppScope &scope)
{
    auto queue = std::make_unique<LocalImportQueue>(scope.get<LocalBookImporter>());
    // The files an earlier run was given and did not import come first.
    queue->resumeKept();
    return queue;
}

// The answer of waitFor when the task has left the list or the program is exiting. It carries a
// terminal status, so a caller can treat it like any ended task.
LocalImportTask LocalImportQueue::placeholder(const QString &id)
{
    LocalImportTask t;
    t.id = id;
    t.kind = LocalImportKind::file;
    t.status = LocalImportStatus::cancelled;
    t.progress = 0;
    return t;
}

QString LocalImportQueue::keptJobId(const QString &path)
{
    return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
}

QString LocalImportQueue::enqueueFile(ImportFile file, ImportKeep keep)
{
    return queueFile(std::move(file), keep, -1);
}

// An insertAt of -1 appends. For a kept file whose path already belongs to a live task, the answer
// is that task's id, its place in the list does not change, and the new request is dropped.
QString LocalImportQueue::queueFile(ImportFile file, ImportKeep keep, int insertAt)
{
    const QString path = file.path;
    if (keep == ImportKeep::untilImported && !path.isEmpty()) {
        // A kept file that is already queued or importing is that task: a later start that hands it over again
        // (its first answer lost as the copy that kept it ended) or a resumed row that names it adds no second
        // import of the same file. A row that could not be written is written again.
        for (auto it = m_keptPaths.cbegin(); it != m_keptPaths.cend(); ++it) {
            // An id can outlive its task's active state, so only a task still in the list and not
            // terminal counts as the same import. After a failed or cancelled one, the file may be
            // queued anew.
            const int i = it.value() == path ? indexOf(it.key()) : -1;
            if (i < 0 || m_tasks[i].isTerminal())
                continue;
            const QString id = it.key();
            if (m_keepFailed.remove(id))
                writeKept(id, path, m_tasks[i].displayName);
            return id;
        }
    }
    LocalBookImporter *importer = &m_importer;
    const QString name = file.name;
    Job work = [importer, file](ImportOnProgress onProgress, ImportIsCancelled isCancelled, CancelToken *,
                                ImportDownloadHooks) -> QCoro::Task<Book> {
        auto task = importer->import(file, isCancelled, onProgress);
        Book book = co_await task;
        co_return book;
    };
    // Listed as kept before it can run: a file that fails at once (a pipe, a folder) settles within the start of
    // its run, and its settling then drops it from the list again.
    const bool holding = std::exchange(m_holdPump, true);
    // With m_holdPump set, the startPump inside enqueue returns at once, so the id can be entered
    // in m_keptPaths before the work starts. Otherwise an instant failure would reach releaseKept
    // while it still had no path for this id.
    const QString id = enqueue(name, LocalImportKind::file, std::move(work), std::nullopt, insertAt);
    if (keep == ImportKeep::untilImported && !path.isEmpty()) {
        m_keptPaths.insert(id, path);
        writeKept(id, path, name);
    }
    // The earlier value is put back rather than false, so a hold set by an outer caller stays in
    // force. The start that enqueue skipped is then made up for.
    m_holdPump = holding;
    startPump();
    return id;
}

// Only writes the list and queues nothing; the files are picked up by resumeKept. A failed write
// is noted under the keptJobId of the path, so whenKept can be asked with that id.
void LocalImportQueue::keepForNextStart(const QList<ImportFile> &files)
{
    for (const ImportFile &file : files) {
        if (!file.path.isEmpty())
            writeKept(keptJobId(file.path), file.path, file.name);
    }
}

QString LocalImportQueue::keptFilePath() const
{
    // Beside the database: the data folder, unless the database was given a file of its own.
    const QString database = m_importer.database().filePath();
    // A database at "/data/app.db" puts the list at "/data/import_queue_kept.json"; an empty
    // database path falls back to the documents folder.
    const QString folder = database.isEmpty() ? AppPaths::documentsPath() : QFileInfo(database).absolutePath();
    return folder + QStringLiteral("/import_queue_kept.json");
}

void LocalImportQueue::loadKept()
{
    // The flag is set before the read, so the file is read at most once per queue, whether that
    // succeeds or not. From then on m_keptFiles is the working copy that each save writes out
    // whole.
    if (std::exchange(m_keptLoaded, true))
        return;
    std::optional<QJsonObject> stored;
    try {
        stored = AppPaths::readJsonObject(keptFilePath(), kQueueTag, QStringLiteral("kept imports"));
    } catch (...) {
        logLine(kQueueTag, QStringLiteral("kept imports not read: ") + describeException(std::current_exception()));
    }
    if (!stored)
        return;
    // A missing or wrongly typed "files" value converts to an empty array, and an entry without a
    // path is skipped, so malformed content adds nothing to the list.
    const QJsonArray files = stored->value(QLatin1String("files")).toArray();
    for (const QJsonValue &entry : files) {
        const QString path = entry.toObject().value(QLatin1String("path")).toString();
        const QString name = entry.toObject().value(QLatin1String("name")).toString();
        const bool known = std::any_of(m_keptFiles.cbegin(), m_keptFiles.cend(),
                                       [&](const KeptFile &kept) { return kept.path == path; });
        if (!path.isEmpty() && !known)
            m_keptFiles.append({path, name});
    }
}

// Writes the whole list in its current order, which is also the order of a later resume. There is
// no false result: callers treat an exception as the failure.
bool LocalImportQueue::saveKept()
{
    QJsonArray files;
    for (const KeptFile &kept : std::as_const(m_keptFiles))
        files.append(QJsonObject{{QStringLiteral("path"), kept.path}, {QStringLiteral("name"), kept.name}});
    AppPaths::writeFileAtomically(keptFilePath(),
                                  QJsonDocument(QJsonObject{{QStringLiteral("files"), files}}).toJson(QJsonDocument::Compact));
    return true;
}

// When the save fails, the entry stays in m_keptFiles, so a later save writes it too, and the id
// goes into m_keepFailed for whenKept to report. A path already listed also keeps its earlier
// name.
void LocalImportQueue::writeKept(const QString &id, const QString &path, const QString &name)
{
    loadKept();
    // A file already listed (resumed from an earlier run) keeps its place in the order.
    const bool known = std::any_of(m_keptFiles.cbegin(), m_keptFiles.cend(),
                                   [&](const KeptFile &kept) { return kept.path == path; });
    if (!known)
        m_keptFiles.append({path, name});
    try {
        saveKept();
        m_keepFailed.remove(id);
    } catch (...) {
        logLine(kQueueTag, QStringLiteral("could not keep ") + name + QStringLiteral(" for a later start: ")
                               + describeException(std::current_exception()));
        m_keepFailed.insert(id, path);
    }
}

void LocalImportQueue::dropKept(const QString &path)
{
    loadKept();
    // The size before and after tells whether the path was listed at all; if not, the file is not
    // rewritten.
    const qsizetype before = m_keptFiles.size();
    m_keptFiles.removeIf([&](const KeptFile &kept) { return kept.path == path; });
    if (m_keptFiles.size() == before)
        return;
    try {
        saveKept();
    } catch (...) {
        logLine(kQueueTag, QStringLiteral("could not forget a kept import: ") + describeException(std::current_exception()));
    }
}

void LocalImportQueue::releaseKept(const QString &id)
{
    // Taking the id out first means the loop below sees only other tasks. If tasks 1 and 2 both
    // name the same path and 1 ends while 2 is queued, the row stays; when 2 ends, it is dropped.
    const QString path = m_keptPaths.take(id);
    if (path.isEmpty())
        return;
    // The same file queued twice keeps its row while the other is still to run.
    for (auto it = m_keptPaths.cbegin(); it != m_keptPaths.cend(); ++it) {
        if (it.value() == path) {
            const int i = indexOf(it.key());
            if (i >= 0 && !m_tasks[i].isTerminal())
                return;
        }
    }
    dropKept(path);
}

// The writes were already made inside writeKept, so there is nothing left to wait for. The answer
// lists each path whose write failed once, and is empty when all the given ids were kept.
QCoro::Task<QStringList> LocalImportQueue::whenKept(QStringList ids)
{
    QStringList unkept;
    for (const QString &id : std::as_const(ids)) {
        const QString path = m_keepFailed.value(id);
        if (!path.isEmpty() && !unkept.contains(path))
            unkept << path;
    }
    co_return unkept;
}

// Joins the kept list with the older database rows and queues the result ahead of files handed
// over during the read. Until m_resuming is cleared neither lane starts anything, so the order is
// complete before the first import runs.
QCoro::Task<int> LocalImportQueue::resumeKept()
{
    const std::shared_ptr<bool> alive = m_alive;
    m_resuming = true;
    // Ahead of whatever is queued while the older rows are read (files handed over at this start come after).
    const int insertAt = int(m_tasks.size());
    loadKept();
    const qsizetype earlier = m_keptFiles.size();
    QList<ImportJobLocal> rows;
    try {
        auto reading = m_importer.database().run([](SqlConnection &conn) {
            return conn.selectRows(ImportJobsTable(), QStringLiteral("SELECT * FROM import_jobs WHERE status = 'queued' "
                                                                     "AND job_id LIKE 'file:%' ORDER BY rowid"));
        });
        rows = co_await reading;
    } catch (...) {
        logLine(kQueueTag, QStringLiteral("kept imports not read: ") + describeException(std::current_exception()));
    }
    // The queue may have been destroyed during the read. Only the local copy of the flag can be
    // tested here, since the members would be gone.
    if (!*alive)
        co_return 0;
    // An older version's rows join the list after the files it already holds and before this run's; the rows go
    // only once the list that holds them is written.
    qsizetype at = earlier;
    // Suppose the list held A and B, C was handed over during the read, and a row names D. D goes
    // in at 2, giving A, B, D, C, and `at` becomes 3. The resume then takes A, B and D, as C
    // already has its own task.
    for (const ImportJobLocal &row : std::as_const(rows)) {
        const QString path = QUrl(row.jobId).toLocalFile();
        const bool known = std::any_of(m_keptFiles.cbegin(), m_keptFiles.cend(),
                                       [&](const KeptFile &kept) { return kept.path == path; });
        if (!path.isEmpty() && !known)
            m_keptFiles.insert(at++, {path, row.sourceName.value_or(QString())});
    }
    if (!rows.isEmpty()) {
        bool moved = false;
        try {
            moved = saveKept();
        } catch (...) {
            logLine(kQueueTag, QStringLiteral("kept imports not moved: ") + describeException(std::current_exception()));
        }
        if (moved) {
            try {
                // If the delete fails, the rows are read again at the next start, where paths
                // still in the list are recognised and not added twice.
                auto deleting = m_importer.database().execute(
                    QStringLiteral("DELETE FROM import_jobs WHERE status = 'queued' AND job_id LIKE 'file:%'"));
                co_await deleting;
            } catch (...) {
                logLine(kQueueTag, QStringLiteral("kept imports not moved: ") + describeException(std::current_exception()));
            }
            if (!*alive)
                co_return 0;
        }
    }
    int queued = 0;
    // A copy is walked because dropKept and queueFile can both change m_keptFiles during the loop.
    const QList<KeptFile> kept = m_keptFiles.mid(0, at);
    for (const KeptFile &entry : kept) {
        // Checked again at each start: a path that has vanished or now names a folder would fail
        // on every start, so its entry is removed instead of queued.
        if (const QFileInfo info(entry.path); !info.isFile()) {
            logLine(kQueueTag, (info.exists() ? QStringLiteral("a kept import is no regular file and is dropped: ")
                                              : QStringLiteral("a kept import is gone: "))
                                   + entry.path);
            dropKept(entry.path);
            continue;
        }
        ImportFile file = ImportFile::fromPath(entry.path);
        if (!entry.name.isEmpty())
            file.name = entry.name;
        // queueFile returns an id in both cases, so only the list's size shows whether a task was
        // added. The next insert position moves on only for an added one.
        const qsizetype before = m_tasks.size();
        queueFile(file, ImportKeep::untilImported, insertAt + queued);
        // A file handed over again at this start before the list was read is already queued.
        if (m_tasks.size() > before)
            ++queued;
    }
    // Must be cleared before startPump, which otherwise returns at once and leaves the resumed
    // tasks standing.
    m_resuming = false;
    if (queued > 0)
        logLine(kQueueTag, QStringLiteral("%1 imports an earlier run left queued go on").arg(queued));
    startPump();
    co_return queued;
}

QString LocalImportQueue::enqueueUrl(QString url, QString displayName, QString origin, std::optional<QString> sourceUrl,
                                     WebViewFallback webViewFallback)
{
    // The work gets the hooks, so it can report its received share while loading and ask for the
    // turn only when its bytes are ready to be stored.
    Job work = [this, url, origin, sourceUrl, webViewFallback](ImportOnProgress onProgress,
                                                               ImportIsCancelled isCancelled, CancelToken *token,
                                                               ImportDownloadHooks hooks) -> QCoro::Task<Book> {
        auto task = runUrlImport(url, origin, sourceUrl, webViewFallback, onProgress, isCancelled, token, hooks);
        Book book = co_await task;
        co_return book;
    };
    return enqueue(displayName, LocalImportKind::url, std::move(work), url, -1, Lane::downloads);
}

QString LocalImportQueue::enqueueFetched(QString displayName, ImportFill fill, QString origin,
                                         std::optional<QString> sourceUrl)
{
    LocalBookImporter *importer = &m_importer;
    // The hooks are ignored here, so such a task shows no received share of its own and its work
    // asks for no turn.
    Job work = [importer, fill, origin, displayName, sourceUrl](ImportOnProgress onProgress,
                                                                ImportIsCancelled isCancelled, CancelToken *,
                                                                ImportDownloadHooks) -> QCoro::Task<Book> {
        auto task = importer->importFetched(fill, isCancelled, onProgress, origin, displayName, sourceUrl);
        Book book = co_await task;
        co_return book;
    };
    return enqueue(displayName, LocalImportKind::file, std::move(work), std::nullopt);
}

QString LocalImportQueue::enqueueDownload(QString displayName, ImportDownloadFill fill, QString origin,
                                          std::optional<QString> sourceUrl, std::optional<QString> peer)
{
    LocalBookImporter *importer = &m_importer;
    Job work = [importer, fill, origin, displayName, sourceUrl](ImportOnProgress onProgress,
                                                                ImportIsCancelled isCancelled, CancelToken *,
                                                                ImportDownloadHooks hooks) -> QCoro::Task<Book> {
        // importFetched expects a fill that takes only a target. This wrapper binds onReceived to
        // the download fill, and the hooks also go to the importer for the turn.
        const ImportFill plain = [fill, onReceived = hooks.onReceived](QString target) { return fill(target, onReceived); };
        auto task = importer->importFetched(plain, isCancelled, onProgress, origin, displayName, sourceUrl, hooks);
        Book book = co_await task;
        co_return book;
    };
    return enqueue(displayName, LocalImportKind::file, std::move(work), std::nullopt, -1, Lane::downloads,
                   std::move(peer));
}

QString LocalImportQueue::enqueueAudioParts(QString displayName, std::optional<QString> author, QString coverUrl,
                                           QList<AudioPartSource> parts, QString sourceUrl, QString title)
{
    LocalBookImporter *importer = &m_importer;
    // It downloads and stores each part as it comes, into a book of its own key: it runs in the download lane
    // without waiting for a turn.
    Job work = [importer, author, coverUrl, parts, sourceUrl, title](ImportOnProgress onProgress,
                                                                      ImportIsCancelled isCancelled, CancelToken *token,
                                                                      ImportDownloadHooks) -> QCoro::Task<Book> {
        auto task = importer->importAudioParts(author, token, coverUrl, isCancelled, onProgress, parts, sourceUrl,
                                               title);
        Book book = co_await task;
        co_return book;
    };
    return enqueue(displayName, LocalImportKind::url, std::move(work), sourceUrl, -1, Lane::downloads);
}

QString LocalImportQueue::enqueueWork(QString displayName, LocalImportKind kind, Work work, std::optional<QString> url)
{
    return enqueue(std::move(displayName), kind, jobOf(std::move(work)), std::move(url));
}

// Wraps a work that knows nothing of hooks. They are dropped here, so it can neither report a
// received share nor ask for the turn.
LocalImportQueue::Job LocalImportQueue::jobOf(Work work)
{
    return [work](ImportOnProgress onProgress, ImportIsCancelled isCancelled, CancelToken *token,
                  ImportDownloadHooks) { return work(onProgress, isCancelled, token); };
}

QString LocalImportQueue::enqueue(QString displayName, LocalImportKind kind, Job work, std::optional<QString> url,
                                  int insertAt, Lane lane, std::optional<QString> peer)
{
    // The counter keeps ids apart when several tasks are added in the same millisecond: at 5000 ms
    // with m_seq at 4 the id is "li-5000000-4", and the next one ends in "-5".
    const QString id = QStringLiteral("li-") + QString::number(QDateTime::currentMSecsSinceEpoch() * 1000)
        + u'-' + QString::number(m_seq++);
    LocalImportTask task;
    task.id = id;
    task.displayName = std::move(displayName);
    task.kind = kind;
    task.url = std::move(url);
    task.peer = std::move(peer);
    // A negative position, or one at or past the end, appends.
    if (insertAt >= 0 && insertAt < m_tasks.size())
        m_tasks.insert(insertAt, task);
    else
        m_tasks.append(task);
    // Stored before startPump because run reads it from here, possibly before this method returns.
    // It stays after the task has ended so that retry can run it again; forget removes it.
    m_work.insert(id, std::move(work));
    // The lane mark must also be set before the start: pump passes over marked tasks and
    // startDownloads picks only those.
    if (lane == Lane::downloads)
        m_downloads.insert(id);
    emit changed();
    startPump();
    return id;
}

// Can be called after any change to the list. A pump already in its loop finds new files by
// itself, so only an idle one is started, while the download lane is looked at on each call.
void LocalImportQueue::startPump()
{
    if (m_resuming || m_holdPump)
        return;
    if (!m_pumping)
        m_pumpTask.emplace(pump());
    startDownloads();
}

QCoro::Task<> LocalImportQueue::pump()
{
    if (m_pumping)
        co_return;
    m_pumping = true;
    const std::shared_ptr<bool> alive = m_alive;
    for (;;) {
        // The search begins at the front on each round, because tasks may have been added,
        // cancelled or removed during the last wait. For the same reason the id is copied out and
        // the iterator is not used after a co_await.
        auto next = std::find_if(m_tasks.cbegin(), m_tasks.cend(), [this](const LocalImportTask &t) {
            return t.status == LocalImportStatus::queued && !isDownload(t.id);
        });
        if (next == m_tasks.cend())
            break;
        const QString id = next->id;
        auto turn = takeTurn(id);
        const bool mine = co_await turn;
        if (!*alive)
            co_return;
        // At exit takeTurn refuses while the task stays queued, so going round again would find
        // the same task without end.
        if (!mine && m_endingWaits)
            break;
        // Outside of exit, a refusal means the task was cancelled or removed, so the next search
        // passes over it.
        if (!mine)
            continue;
        const int i = indexOf(id);
        // The task is looked up again now that the turn is held. If it can no longer run, the turn
        // must be handed back, or each later import would wait for it.
        if (i < 0 || m_tasks[i].status != LocalImportStatus::queued) {
            releaseTurn(id);
            continue;
        }
        auto running = run(id);
        co_await running;
        if (!*alive)
            co_return;
    }
    m_pumping = false;
}

// A download that has its bytes and waits for the turn still has the status running, so it keeps
// its place in the count.
int LocalImportQueue::downloadsRunning() const
{
    return int(std::count_if(m_tasks.cbegin(), m_tasks.cend(), [this](const LocalImportTask &t) {
        return t.status == LocalImportStatus::running && isDownload(t.id);
    }));
}

void LocalImportQueue::startDownloads()
{
    if (m_resuming)
        return;
    // A copy is walked because runDownload starts its work at once, which changes m_tasks and may
    // even finish and come back into this method. Each task is therefore looked up again, and the
    // running ones counted afresh, before a start.
    const QList<LocalImportTask> tasks = m_tasks;
    for (const LocalImportTask &task : tasks) {
        if (downloadsRunning() >= kDownloadsAtOnce)
            return;
        const int i = indexOf(task.id);
        if (i >= 0 && m_tasks[i].status == LocalImportStatus::queued && isDownload(task.id))
            runDownload(task.id);
    }
}

// Not awaited by startDownloads, so several run side by side. The end of one frees a place, and
// the next queued download is started from here.
QCoro::Task<> LocalImportQueue::runDownload(QString id)
{
    const std::shared_ptr<bool> alive = m_alive;
    auto running = run(id);
    co_await running;
    if (*alive)
        startDownloads();
}

// Hands out the single turn in order of arrival. True means the caller holds it until releaseTurn;
// false means the task was cancelled or removed, the program is exiting, or the queue is gone.
QCoro::Task<bool> LocalImportQueue::takeTurn(QString id)
{
    const auto wanted = [this, id] {
        const int i = indexOf(id);
        return !m_endingWaits && i >= 0 && !m_tasks[i].isTerminal() && !m_cancelling.contains(id);
    };
    // A free turn is taken at once only when nobody is in line, so a newcomer cannot overtake a
    // waiter that has not yet woken.
    if (m_turnHolder.isEmpty() && m_turnWaiters.isEmpty() && wanted()) {
        m_turnHolder = id;
        co_return true;
    }
    m_turnWaiters << id;
    emit changed();  // its card now says what it waits for
    const std::shared_ptr<bool> alive = m_alive;
    const QPointer<LocalImportQueue> self(this);
    for (;;) {
        // Leaving the line can make the next waiter first, so the signal is sent again. Without
        // it, a free turn could go unnoticed by those behind.
        if (!wanted()) {
            m_turnWaiters.removeAll(id);
            emit turnMoved(m_turnHolder);
            co_return false;
        }
        // Each move wakes all waiters. With B and C in line, C sees that B is first and waits
        // again, whichever of them wakes first.
        if (m_turnHolder.isEmpty() && m_turnWaiters.first() == id) {
            m_turnWaiters.removeFirst();
            m_turnHolder = id;
            co_return true;
        }
        auto moved = nextSignalValueOrGone<QString>(this, &LocalImportQueue::turnMoved);
        const std::optional<QString> holder = co_await moved;
        // An empty value means the queue went away during the wait, so the loop must end before
        // `wanted` reads any member.
        if (!holder || !self || !*alive)
            co_return false;
    }
}

void LocalImportQueue::releaseTurn(const QString &id)
{
    // run calls this for each task, including those that never took the turn, so an id that does
    // not hold it is ignored.
    if (m_turnHolder != id)
        return;
    // Cleared before the signal, because woken waiters take the turn only when they find the
    // holder empty.
    m_turnHolder.clear();
    emit turnMoved(QString());
}

// Tells what a task waits for. An empty name with a count means all download places are taken; a
// name with 0 means that book holds the turn. Nothing is returned for a task that is ended, being
// cancelled, unknown or holding the turn itself.
std::optional<LocalImportQueue::Wait> LocalImportQueue::waitOf(const QString &id) const
{
    const int i = indexOf(id);
    if (i < 0 || m_tasks[i].isTerminal() || m_cancelling.contains(id) || m_turnHolder == id)
        return std::nullopt;
    const bool queued = m_tasks[i].status == LocalImportStatus::queued;
    if (queued && isDownload(id)) {
        const int running = downloadsRunning();
        if (running < kDownloadsAtOnce)
            return std::nullopt;
        return Wait{QString(), running};
    }
    // A file waits while another book is stored; a download once its bytes are in.
    if ((queued || m_turnWaiters.contains(id)) && !m_turnHolder.isEmpty()) {
        const int holder = indexOf(m_turnHolder);
        if (holder >= 0)
            return Wait{m_tasks[holder].displayName, 0};
    }
    return std::nullopt;
}

// Runs one task from running to settled. The id must be in the list when this is called, since the
// index is used unchecked; pump and startDownloads both look it up just before.
QCoro::Task<> LocalImportQueue::run(QString id)
{
    const std::shared_ptr<bool> alive = m_alive;
    // The local pointer keeps the token alive for the work, which gets only a raw pointer, even if
    // the entry in the map is removed first.
    auto token = std::make_shared<CancelToken>();
    m_cancelTokens.insert(id, token);
    const int index = indexOf(id);
    m_tasks[index] = m_tasks[index].copyWith(LocalImportStatus::running);
    emit changed();

    // Shared so that all copies of the callback compare with the same value. Starting at -1 lets
    // the first report through, even one of 0.
    auto lastNotified = std::make_shared<double>(-1.0);
    ImportOnProgress onProgress = [this, alive, id, lastNotified](double p) {
        if (!*alive)
            return;
        p = std::clamp(p, 0.0, 1.0);
        const int i = indexOf(id);
        if (i < 0)
            return;
        m_tasks[i] = m_tasks[i].copyWith(std::nullopt, p);
        // Told on each whole percent the card can show: below 0.1 it shows the download's own percent (a tenth
        // of the whole), so there a step of 0.001 is one of its percents.
        const double step = p < 0.1 || *lastNotified < 0.1 ? 0.001 : 0.01;
        // After 0.05, a report of 0.0504 stays silent and 0.0512 is told; after 0.30, 0.305 stays
        // silent and 0.312 is told. A report of 1 is told regardless.
        if (std::abs(p - *lastNotified) < step && p < 1.0)
            return;
        *lastNotified = p;
        emit changed();
    };
    ImportIsCancelled isCancelled = [this, alive, id, token]() {
        // The alive flag is tested first because m_cancelling belongs to the queue and must not be
        // read once that is gone.
        return !*alive || token->isCancelled() || m_cancelling.contains(id);
    };
    ImportDownloadHooks hooks;
    // A file task has held the turn since pump took it, so its hooks stay empty. Asking again
    // would make it wait for itself.
    if (isDownload(id)) {
        hooks.onReceived = [this, alive, id, onProgress](double fraction) {
            if (!*alive)
                return;
            fraction = std::clamp(fraction, 0.0, 1.0);
            const int i = indexOf(id);
            if (i < 0)
                return;
            const std::optional<double> before = m_tasks[i].received;
            // Stored before onProgress so that a listener told from there sees both values agree:
            // half of the bytes gives a fraction of 0.5 and an overall progress of 0.05.
            m_tasks[i].received = fraction;
            // The whole task's share of it: the download is its first tenth.
            onProgress(fraction * 0.1);
            if (!before || std::abs(*before - fraction) >= 0.01 || fraction >= 1.0)
                emit changed();
        };
        // A refused turn is thrown as ImportCancelledError, which unwinds the work before it
        // stores anything and ends up in the catch below.
        hooks.awaitTurn = [this, alive, id]() -> QCoro::Task<> {
            if (!*alive)
                throw ImportCancelledError();
            const int i = indexOf(id);
            // The bytes are in, so the download's own share is cleared before the wait begins.
            if (i >= 0)
                m_tasks[i].received.reset();
            auto turn = takeTurn(id);
            const bool mine = co_await turn;
            if (!mine || !*alive)
                throw ImportCancelledError();
            emit changed();
        };
    }

    // A lambda coroutine reads its captures from the closure, not from its own frame. This copy
    // keeps the closure alive until the work has ended, even if m_work is gone by then.
    Job work = m_work.value(id);
    std::optional<Book> book;
    std::exception_ptr error;
    try {
        auto running = work(onProgress, isCancelled, token.get(), hooks);
        book = co_await running;
    } catch (...) {
        error = std::current_exception();
    }
    if (!*alive)
        co_return;
    // Given back before the outcome is looked at, so a failed or cancelled import lets the next
    // one go on just as a finished one does.
    releaseTurn(id);
    // A book that came through despite a late cancel counts as done, and settle clears the cancel
    // mark.
    if (book) {
        settle(id, LocalImportStatus::done, std::move(book));
    } else {
        // After a cancel, whatever error the work ended with counts as cancelled, since an
        // interrupted transfer may report its own kind of failure.
        bool cancelled = m_cancelling.contains(id);
        try {
            std::rethrow_exception(error);
        } catch (const ImportCancelledError &) {
            cancelled = true;
        } catch (...) {
        }
        if (cancelled) {
            settle(id, LocalImportStatus::cancelled);
        } else {
            LocalImportTask probe;
            probe.error = error;
            logLine(kQueueTag, QStringLiteral("import ") + id + QStringLiteral(" failed: ") + probe.errorText());
            settle(id, LocalImportStatus::failed, std::nullopt, error);
        }
    }
    m_cancelTokens.remove(id);
}

void LocalImportQueue::settle(const QString &id, LocalImportStatus status, std::optional<Book> book,
                              std::exception_ptr error)
{
    const int i = indexOf(id);
    if (i >= 0) {
        // Only a finished task is moved to 1; a failed or cancelled one keeps the progress it had
        // reached.
        std::optional<double> progress;
        if (status == LocalImportStatus::done)
            progress = 1.0;
        m_tasks[i] = m_tasks[i].copyWith(status, progress, std::move(book), error);
        m_tasks[i].received.reset();
    }
    m_cancelling.remove(id);
    m_cancelTokens.remove(id);
    // Settled: nothing is left to resume at a later start. A task that the quit itself ended, cancelled or failed
    // as the importer stops, is not one the user cancelled nor one that failed on its own: it goes on at the next
    // start.
    if (!(m_endingWaits && status != LocalImportStatus::done))
        releaseKept(id);
    // Sent after the new status is stored, because waitFor looks at the task again when woken and
    // would go back to waiting if it were not terminal.
    emit waiterDone(id);
    emit changed();
}

// The index holds only while the list is unchanged, so it must be looked up again after a co_await
// or a removal.
int LocalImportQueue::indexOf(const QString &id) const
{
    for (int i = 0; i < m_tasks.size(); ++i) {
        if (m_tasks[i].id == id)
            return i;
    }
    return -1;
}

// A running task is only marked and its token cancelled; run settles it once the work has really
// stopped. A queued one has no work to stop and is settled here.
void LocalImportQueue::cancel(const QString &id)
{
    const int i = indexOf(id);
    if (i < 0 || m_tasks[i].isTerminal())
        return;
    m_cancelling.insert(id);
    if (auto token = m_cancelTokens.value(id))
        token->cancel(QStringLiteral("user cancelled import"));
    if (m_tasks[i].status == LocalImportStatus::running)
        emit changed();
    else
        settle(id, LocalImportStatus::cancelled);
    // A task waiting for its turn to store its book stops waiting.
    if (m_turnWaiters.contains(id))
        emit turnMoved(m_turnHolder);
}

bool LocalImportQueue::isCancelling(const QString &id) const
{
    const int i = indexOf(id);
    return m_cancelling.contains(id) && i >= 0 && !m_tasks[i].isTerminal();
}

// Puts the same work back as a new task with a new id at the end of the list. Nothing is returned
// for a task that is unknown, not yet ended or without stored work.
std::optional<QString> LocalImportQueue::retry(const QString &id)
{
    const int i = indexOf(id);
    if (i < 0 || !m_tasks[i].isTerminal() || !m_work.contains(id))
        return std::nullopt;
    const LocalImportTask old = m_tasks[i];
    // The work and the lane must be read before forget, which removes both.
    Job work = m_work.value(id);
    const Lane lane = isDownload(id) ? Lane::downloads : Lane::files;
    m_tasks.removeAt(i);
    forget(id);
    // The work starts from its source again: a copy kept for a password is no longer needed.
    discardKeptCopy(old);
    return enqueue(old.displayName, old.kind, std::move(work), old.url, -1, lane, old.peer);
}

// Replaces a failed task with one that imports the kept locked copy using the password. Unlike
// retry, it leaves that copy in place, because the new work reads it.
std::optional<QString> LocalImportQueue::unlock(const QString &id, QString password)
{
    const int i = indexOf(id);
    if (i < 0 || m_tasks[i].status != LocalImportStatus::failed)
        return std::nullopt;
    const ComicEncryptedError *encrypted = m_tasks[i].errorAs<ComicEncryptedError>();
    if (!encrypted || !encrypted->locked)
        return std::nullopt;
    // Copied while the list still holds the task whose error `encrypted` points into.
    const LockedComicFile locked = *encrypted->locked;
    const LocalImportTask old = m_tasks[i];
    m_tasks.removeAt(i);
    forget(id);
    LocalBookImporter *importer = &m_importer;
    Job work = [importer, locked, password](ImportOnProgress onProgress, ImportIsCancelled isCancelled,
                                            CancelToken *, ImportDownloadHooks) -> QCoro::Task<Book> {
        auto task = importer->importLocked(locked, password, isCancelled, onProgress);
        Book book = co_await task;
        co_return book;
    };
    return enqueue(old.displayName, old.kind, std::move(work), old.url);
}

void LocalImportQueue::discardKeptCopy(const LocalImportTask &task)
{
    const ComicEncryptedError *encrypted = task.errorAs<ComicEncryptedError>();
    if (!encrypted || !encrypted->locked)
        return;
    // Nobody waits for this coroutine, so it has no captures: the locked file is passed by value
    // and lives in the coroutine's own frame until the discard has ended.
    [](LocalBookImporter &importer, LockedComicFile locked) -> QCoro::Task<> {
        auto discarding = importer.discardLocked(std::move(locked));
        co_await discarding;
    }(m_importer, *encrypted->locked);
}

void LocalImportQueue::dismiss(const QString &id)
{
    const int i = indexOf(id);
    if (i < 0)
        return;
    // A task that has not ended is only cancelled and stays in the list; a further dismiss after
    // it has settled removes it.
    if (!m_tasks[i].isTerminal()) {
        cancel(id);
        return;
    }
    const LocalImportTask old = m_tasks[i];
    m_tasks.removeAt(i);
    forget(id);
    discardKeptCopy(old);
    emit changed();
}

// Callers take the task out of m_tasks first. The signal at the end then makes waitFor find no
// such id and answer with the placeholder.
void LocalImportQueue::forget(const QString &id)
{
    releaseKept(id);
    m_keepFailed.remove(id);
    m_work.remove(id);
    m_downloads.remove(id);
    m_cancelTokens.remove(id);
    m_cancelling.remove(id);
    // A waiter still waiting gets the placeholder.
    emit waiterDone(id);
}

// The flag is set before the signals so that each woken wait sees it: waitFor answers with the
// placeholder and takeTurn with false. It also makes settle keep the rows of tasks that did not
// finish.
void LocalImportQueue::endWaitsForExit()
{
    m_endingWaits = true;
    emit waiterDone(QString());
    emit turnMoved(m_turnHolder);
}

QCoro::Task<LocalImportTask> LocalImportQueue::waitFor(QString id)
{
    for (;;) {
        // Looked at before any wait, so a task that has already settled is answered at once.
        const int i = indexOf(id);
        if (i < 0 || (m_endingWaits && !m_tasks[i].isTerminal()))
            co_return placeholder(id);
        if (m_tasks[i].isTerminal()) {
            // A copy: GCC 12 moves from an lvalue named in co_return, which would empty the stored task.
            LocalImportTask task = m_tasks[i];
            co_return task;
        }
        // Any settled task wakes the wait and the task is looked at again: two tasks settling in one turn of the
        // event loop wake it once.
        const QPointer<LocalImportQueue> self(this);
        auto signal = nextSignalOrGone(this, &LocalImportQueue::waiterDone);
        co_await signal;
        if (!self)
            co_return placeholder(id);
    }
}

std::optional<LocalImportTask> LocalImportQueue::byId(const QString &id) const
{
    const int i = indexOf(id);
    if (i < 0)
        return std::nullopt;
    return m_tasks[i];
}

// Tries the direct fetch first and turns to the fallback on an unsupported format or a failed
// request. Other exceptions go straight out to run.
QCoro::Task<Book> LocalImportQueue::runUrlImport(QString url, QString origin, std::optional<QString> sourceUrl,
                                                 WebViewFallback fallback, ImportOnProgress onProgress,
                                                 ImportIsCancelled isCancelled, CancelToken *token,
                                                 ImportDownloadHooks hooks)
{
    // C++ allows no co_await inside a catch handler, so the error is kept here and the second
    // attempt is made after the try block.
    std::exception_ptr failure;
    QString failureText;
    try {
        auto task = m_importer.importFromUrl(url, token, isCancelled, onProgress, origin, sourceUrl, hooks);
        Book book = co_await task;
        co_return book;
    } catch (const UnsupportedFormatError &e) {
        failure = std::current_exception();
        failureText = e.toString();
    } catch (const HttpRequestError &e) {
        failure = std::current_exception();
        failureText = e.toString();
        // A cancelled request must not be tried again through the fallback.
        if (e.isCancelled())
            throw ImportCancelledError();
    }
    std::optional<QCoro::Task<QByteArray>> pending;
    if (fallback)
        pending = fallback(url);
    // With no fallback set, or one that declines by returning no task, the first error is the one
    // reported.
    if (!pending)
        std::rethrow_exception(failure);
    logLine(kQueueTag, QStringLiteral("fetch failed (") + failureText + QStringLiteral(") — retry via WebView"));
    if (onProgress)
        onProgress(0);
    QByteArray bytes = co_await std::move(*pending);
    // importFromBytes gets no hooks, so the turn for storing is taken here, after the bytes have
    // arrived.
    if (hooks.awaitTurn) {
        auto turn = hooks.awaitTurn();
        co_await turn;
    }
    auto task = m_importer.importFromBytes(bytes, isCancelled, onProgress, origin, sourceUrl);
    Book book = co_await task;
    co_return book;
}
