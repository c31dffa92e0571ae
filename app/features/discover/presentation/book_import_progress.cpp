/*
 * Holds no copy of the import: the name, the progress and whether it is active are read from
 * LocalImportQueue by task id whenever they are asked for, and the queue's changed signal is
 * passed on so that bindings ask again. With an empty or unknown id these three fall back to an
 * empty name, 0 and false.
 */
#include "features/discover/presentation/book_import_progress.h"

#include "features/books/domain/local_import_queue.h"

BookImportProgress::BookImportProgress(QObject *parent) : QObject(parent) {}

void BookImportProgress::setTaskId(const QString &id)
{
    if (id == m_taskId)
        return;
    // The queue is reached only once there is a task to follow (a dialog is made before any import).
    if (!m_following && !id.isEmpty()) {
        // Set once and kept, so a second task id does not connect again and double the signals.
        m_following = true;
        connect(&LocalImportQueue::instance(), &LocalImportQueue::changed, this, &BookImportProgress::changed);
    }
    m_taskId = id;
    emit changed();
}

std::optional<LocalImportTask> BookImportProgress::task() const
{
    if (m_taskId.isEmpty())
        return std::nullopt;
    return LocalImportQueue::instance().byId(m_taskId);
}

QString BookImportProgress::name() const
{
    const auto task = this->task();
    return task ? task->displayName : QString();
}

double BookImportProgress::progress() const
{
    const auto task = this->task();
    return task ? task->progress : 0;
}

bool BookImportProgress::cancelling() const
{
    return !m_taskId.isEmpty() && LocalImportQueue::instance().isCancelling(m_taskId);
}

bool BookImportProgress::active() const
{
    const auto task = this->task();
    return task && !task->isTerminal();
}

void BookImportProgress::cancel()
{
    // A finished task, or one already being cancelled, is left alone.
    if (active() && !cancelling())
        LocalImportQueue::instance().cancel(m_taskId);
}
