#pragma once

#include "core/platform/worker_wake.h"

#include <QObject>
#include <QSet>
#include <QThread>
#include <chrono>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>

class SqlConnection;
struct sqlite3;

// The thread that owns the SQLite connection. Jobs run one after another in arrival order; the first job
// opens the connection (through `opener`) before it runs, and when opening fails every job gets that
// failure. After each job the worker hands the job's continuation, together with the tables whose changes
// were committed by it, to `context`'s thread.
class DatabaseWorker : public QThread
{
    Q_OBJECT
public:
    // A job gets the open connection, or null and the opening failure. It returns the continuation to run on
    // the context's thread (may be empty). Every job queued is called exactly once.
    using Job = std::function<std::function<void()>(SqlConnection *conn, std::exception_ptr openError)>;
    using Opener = std::function<void(SqlConnection &)>;

    DatabaseWorker(Opener opener, QObject *context);
    // The owner ends the thread first (finishWithin) and never destroys a worker that is still running.
    ~DatabaseWorker() override;

    void enqueue(Job job);
    // Closes the connection after the jobs already queued; later jobs fail with DatabaseErrorKind::Closed.
    // The thread then ends (ended(), then finished()).
    void requestClose();
    bool closeRequested() const;
    // True once the connection is closed and no job can run any more (set on the worker before ended()).
    bool hasEnded() const;
    // For a close that ran out of time: the jobs still queued, and every job enqueued from now on, are answered
    // DatabaseErrorKind::Closed at once, and the statement running now is interrupted (it fails with an SQLite
    // interrupt error).
    void abandonPendingWork();
    // Requests the close and waits at most `bound` for the thread to end; when it has not, abandons the pending
    // work and waits at most `bound` again. True when the thread has ended.
    bool finishWithin(std::chrono::milliseconds bound);

signals:
    // Emitted on the context's thread, before the continuation of the job that committed them.
    void tablesCommitted(const QSet<QString> &tables);
    // The connection is closed and the thread is about to end. Delivered through the event loop of the
    // thread this object lives in, so a listener that checked hasEnded() there first cannot miss it.
    void ended();

protected:
    void run() override;

private:
    void answerClosed(std::deque<Job> &jobs);

    Opener m_opener;
    QObject *m_context;
    mutable std::mutex m_mutex;
    WorkerWake m_wake;
    std::deque<Job> m_queue;
    bool m_closeRequested = false;
    bool m_ended = false;
    bool m_abandoned = false;
    sqlite3 *m_running = nullptr; // the open connection, for interrupting; guarded by m_mutex
};
