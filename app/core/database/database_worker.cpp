/*
 * Runs database jobs on one thread and posts their results back to the context's thread. enqueue()
 * adds to a deque under m_mutex; run() takes one job at a time from its front, calls it with the
 * lock released and posts the continuation to m_context. The queue and the closing flags share
 * that mutex, so a job is either run by the loop, drained when the loop ends, or answered with the
 * closed error.
 */
#include "core/database/database_worker.h"

#include "core/database/sql_connection.h"

#include <QDeadlineTimer>
#include <QMetaObject>
#include <sqlite3.h>

namespace {

std::exception_ptr closedError()
{
    return std::make_exception_ptr(
        DatabaseError(DatabaseErrorKind::Closed, QStringLiteral("the database connection is closed")));
}

} // namespace

DatabaseWorker::DatabaseWorker(Opener opener, QObject *context)
    : m_opener(std::move(opener)), m_context(context)
{
    setObjectName(QStringLiteral("database-worker"));
}

DatabaseWorker::~DatabaseWorker()
{
    requestClose();
    wait();
}

void DatabaseWorker::enqueue(Job job)
{
    bool queued = false;
    bool wake = false;
    {
        std::lock_guard lock(m_mutex);
        if (!m_ended && !m_abandoned) {
            m_queue.push_back(std::move(job));
            queued = true;
            wake = m_wake.queuedLocked();
        }
    }
    // The wake-up is decided under the lock but sent after it, so the woken thread does not at
    // once block on m_mutex.
    if (wake)
        m_wake.notify();
    if (queued)
        return;
    // A refused job is still called, here on the caller's thread, so whoever waits for its answer
    // gets the closed error instead of waiting forever.
    std::deque<Job> late;
    late.push_back(std::move(job));
    answerClosed(late);
}

void DatabaseWorker::requestClose()
{
    {
        std::lock_guard lock(m_mutex);
        m_closeRequested = true;
    }
    m_wake.notify();
}

bool DatabaseWorker::closeRequested() const
{
    std::lock_guard lock(m_mutex);
    return m_closeRequested;
}

bool DatabaseWorker::hasEnded() const
{
    std::lock_guard lock(m_mutex);
    return m_ended;
}

void DatabaseWorker::abandonPendingWork()
{
    std::deque<Job> pending;
    {
        std::lock_guard lock(m_mutex);
        m_closeRequested = true;
        m_abandoned = true; // from now on every new job is refused at once
        // The waiting jobs are taken out under the lock but answered after it: a job runs foreign
        // code that may enqueue again, and std::mutex is not recursive.
        pending.swap(m_queue);
        // Safe from another thread while the connection is open; the worker clears m_running (under the
        // same lock) before it closes the connection.
        if (m_running)
            sqlite3_interrupt(m_running);
    }
    m_wake.notify();
    answerClosed(pending);
}

bool DatabaseWorker::finishWithin(std::chrono::milliseconds bound)
{
    requestClose();
    if (wait(QDeadlineTimer(bound.count())))
        return true;
    abandonPendingWork();
    // The bound applies to each wait, so 2000 ms can block the caller for about 4000 ms.
    return wait(QDeadlineTimer(bound.count()));
}

void DatabaseWorker::answerClosed(std::deque<Job> &jobs)
{
    const auto error = closedError();
    for (Job &job : jobs) {
        if (auto continuation = job(nullptr, error))
            QMetaObject::invokeMethod(m_context, std::move(continuation), Qt::QueuedConnection);
    }
    jobs.clear();
}

void DatabaseWorker::run()
{
    SqlConnection conn;
    bool opened = false;
    std::exception_ptr openError;

    for (;;) {
        Job job;
        bool closing = false;
        m_wake.watchForWork();
        {
            std::unique_lock lock(m_mutex);
            m_wake.waitLocked(lock, [this] { return !m_queue.empty() || m_closeRequested; });
            // Queued jobs win over a close request: with two jobs waiting and the flag set, both
            // run before the empty queue ends the loop.
            if (!m_queue.empty()) {
                job = std::move(m_queue.front());
                m_queue.pop_front();
                m_wake.setQueuedLocked(!m_queue.empty());
            } else {
                closing = true;
            }
        }
        if (closing)
            break;
        // openError also marks that opening was tried, so a failed open is not repeated for the
        // next job.
        if (!opened && !openError) {
            try {
                m_opener(conn);
                opened = true;
                std::lock_guard lock(m_mutex);
                m_running = conn.handle();
            } catch (...) {
                conn.close();
                openError = std::current_exception();
            }
        }
        std::function<void()> continuation = opened ? job(&conn, nullptr) : job(nullptr, openError);
        const QSet<QString> tables = opened ? conn.takeCommittedTables() : QSet<QString>();
        if (!continuation && tables.isEmpty())
            continue;
        QMetaObject::invokeMethod(
            m_context,
            [this, tables, continuation = std::move(continuation)] {
                if (!tables.isEmpty())
                    emit tablesCommitted(tables);
                if (continuation)
                    continuation();
            },
            Qt::QueuedConnection);
    }

    {
        std::lock_guard lock(m_mutex);
        m_running = nullptr;
    }
    conn.close();
    // Jobs that arrived after the close request still get an answer.
    std::deque<Job> late;
    {
        // Draining the queue and setting m_ended under one lock leaves no gap: a job enqueued
        // before is answered below, one enqueued after is refused by enqueue().
        std::lock_guard lock(m_mutex);
        late.swap(m_queue);
        m_ended = true;
    }
    answerClosed(late);
    // Queued to this object's own thread: whoever checks hasEnded() there and then connects cannot miss it.
    QMetaObject::invokeMethod(this, [this] { emit ended(); }, Qt::QueuedConnection);
}
