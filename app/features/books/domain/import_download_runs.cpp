/*
 * Runs one download per key at a time and lets later callers for that key wait for the same
 * outcome. run() registers the key and starts drive(), which awaits the download, stores its
 * result or exception, clears the key's state and then finishes the outcome. A download may hand
 * its work to the import queue through enqueueAndFollow(), whose task id lets cancel() reach the
 * queue and onQueueChanged() copy progress back. A key is in the progress map only while its run
 * lasts.
 */
#include "features/books/domain/import_download_runs.h"

#include "features/books/domain/local_import_queue.h"

#include <cmath>
#include <stdexcept>

ImportDownloadRuns::ImportDownloadRuns(LocalImportQueue &queue, QObject *parent) : QObject(parent), m_queue(queue)
{
    connect(&m_queue, &LocalImportQueue::changed, this, &ImportDownloadRuns::onQueueChanged);
}

// A drive() still waiting shares this flag and, once it reads false, no longer touches the object.
ImportDownloadRuns::~ImportDownloadRuns()
{
    *m_alive = false;
}

void ImportDownloadRuns::publish(QHash<QString, double> progress)
{
    m_progress = std::move(progress);
    // Every row reads the map; its QML form is made once per change.
    m_progressMap.clear();
    for (auto it = m_progress.cbegin(); it != m_progress.cend(); ++it)
        m_progressMap.insert(it.key(), it.value());
    // Emitted last, so a slot that reads either map finds the new values.
    emit progressChanged();
}

void ImportDownloadRuns::cancel(const QString &key)
{
    // A mark for a key that is not running would stay behind and cancel that key's next run.
    if (!m_running.contains(key))
        return;
    m_cancelled.insert(key);
    // The run itself is not ended here: the key stays registered until drive() is through, and a
    // run() call before then joins the cancelled one.
    if (const auto id = m_taskIds.constFind(key); id != m_taskIds.cend())
        m_queue.cancel(*id);
}

QCoro::Task<ImportDownloadRuns::Result> ImportDownloadRuns::run(QString key, std::function<QCoro::Task<Result>()> download)
{
    std::shared_ptr<Outcome> outcome = m_running.value(key);
    if (!outcome) {
        outcome = std::make_shared<Outcome>();
        // Key and zero progress are in place before drive() starts, as the download may run at
        // once up to its first wait, and setProgress() ignores keys it does not find.
        m_running.insert(key, outcome);
        QHash<QString, double> next = m_progress;
        next.insert(key, 0);
        publish(next);
        drive(m_alive, this, key, outcome, std::move(download));
    }
    // A named awaiter: GCC 12 can destroy the temporaries of a co_await expression twice.
    typename Outcome::Waiter waiter{outcome};
    Result result = co_await waiter;
    co_return result;
}

QCoro::Task<> ImportDownloadRuns::drive(std::shared_ptr<bool> alive, ImportDownloadRuns *self, QString key,
                                         std::shared_ptr<Outcome> outcome, std::function<QCoro::Task<Result>()> download)
{
    try {
        // The function is a parameter held in this coroutine's frame, so whatever a lambda
        // captured lives as long as the task it made.
        QCoro::Task<Result> task = download();
        Result result = co_await task;
        outcome->value.emplace(std::move(result));
    } catch (...) {
        outcome->error = std::current_exception();
    }
    // The flag is tested first because self may be gone by now.
    if (*alive && self->m_running.value(key) == outcome) {
        self->m_running.remove(key);
        self->m_taskIds.remove(key);
        self->m_cancelled.remove(key);
        QHash<QString, double> next = self->m_progress;
        next.remove(key);
        self->publish(next);
    }
    // Comes after the clean-up, so a caller that runs the same key again on getting its result
    // starts a new download instead of joining the ended one.
    outcome->finish();
}

QCoro::Task<ImportDownloadRuns::Result> ImportDownloadRuns::enqueueLink(QString key, QString url, QString displayName,
                                                                       QString origin, QString sourceUrl)
{
    // The references point at this coroutine's own parameters, which last until the awaited task
    // below ends.
    const auto enqueue = [&] { return m_queue.enqueueUrl(url, displayName, origin, sourceUrl); };
    QCoro::Task<Result> followed = enqueueAndFollow(key, enqueue);
    co_return co_await followed;
}

QCoro::Task<ImportDownloadRuns::Result> ImportDownloadRuns::enqueueAndFollow(QString key, std::function<QString()> enqueue)
{
    // A cancel that came before there was a task id could not reach the queue, so it takes effect
    // here and nothing is queued.
    if (isCancelled(key))
        co_return std::nullopt;
    const QString taskId = enqueue();
    m_taskIds.insert(key, taskId);
    QCoro::Task<LocalImportTask> settled = m_queue.waitFor(taskId);
    const LocalImportTask task = co_await settled;
    switch (task.status) {
    case LocalImportStatus::done:
        co_return task.book ? Result(ImportedBook{task.book->bookKey, false}) : std::nullopt;
    case LocalImportStatus::failed:
        // The task's own exception is passed on unchanged; the general one only stands in when the
        // task carries none.
        if (task.error)
            std::rethrow_exception(task.error);
        throw std::runtime_error("import");
    default:
        co_return std::nullopt;
    }
}

void ImportDownloadRuns::setProgress(const QString &key, double value)
{
    // A report after the run has ended finds no key and is dropped, so it cannot bring the entry
    // back.
    if (!m_progress.contains(key) || m_progress.value(key) == value)
        return;
    QHash<QString, double> next = m_progress;
    next.insert(key, value);
    publish(next);
}

void ImportDownloadRuns::onQueueChanged()
{
    if (!m_followsQueue)
        return;
    QHash<QString, double> next = m_progress;
    bool changed = false;
    for (auto it = m_taskIds.cbegin(); it != m_taskIds.cend(); ++it) {
        const std::optional<LocalImportTask> task = m_queue.byId(it.value());
        if (!task || task->isTerminal() || !next.contains(it.key()))
            continue;
        // Compared with the last published value, so small steps add up: after 0.50, 0.505 is
        // skipped and 0.512 is published.
        if (std::abs(task->progress - next.value(it.key())) >= 0.01) {
            next.insert(it.key(), task->progress);
            changed = true;
        }
    }
    // Published after the loop, for one signal per queue change and so that no slot can alter
    // m_taskIds while it is being walked.
    if (changed)
        publish(next);
}
