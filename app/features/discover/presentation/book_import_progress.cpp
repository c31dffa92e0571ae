#include "features/discover/presentation/book_import_progress.h"

#include "features/books/domain/local_import_queue.h"

BookImportProgress::BookImportProgress(QObject *parent) : QObject(parent)
{
    connect(&LocalImportQueue::instance(), &LocalImportQueue::changed, this, &BookImportProgress::changed);
}

void BookImportProgress::setTaskId(const QString &id)
{
    if (id == m_taskId)
        return;
    m_taskId = id;
    emit changed();
}

QString BookImportProgress::name() const
{
    const auto task = LocalImportQueue::instance().byId(m_taskId);
    return task ? task->displayName : QString();
}

double BookImportProgress::progress() const
{
    const auto task = LocalImportQueue::instance().byId(m_taskId);
    return task ? task->progress : 0;
}

bool BookImportProgress::cancelling() const
{
    return LocalImportQueue::instance().isCancelling(m_taskId);
}

bool BookImportProgress::active() const
{
    const auto task = LocalImportQueue::instance().byId(m_taskId);
    return task && !task->isTerminal();
}

void BookImportProgress::cancel()
{
    if (active() && !cancelling())
        LocalImportQueue::instance().cancel(m_taskId);
}
