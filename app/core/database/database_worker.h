#pragma once

#include "core/database/sql_connection.h"

#include <QObject>
#include <QSet>
#include <QThread>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>

// The thread that owns the SQLite connection. Jobs run one after another in arrival order; the first job
// opens the connection (through `opener`) before it runs, and when opening fails every job gets that
// failure. After each job the worker hands the job's continuation, together with the tables whose changes
// were committed by it, to `context`'s thread.
class DatabaseWorker : public QThread
{
    Q_OBJECT
public:
    // A job gets the open connection, or null and the opening failure. It returns the continuation to run on
    // the context's thread (may be empty).
    using Job = std::function<std::function<void()>(SqlConnection *conn, std::exception_ptr openError)>;
    using Opener = std::function<void(SqlConnection &)>;

    DatabaseWorker(Opener opener, QObject *context);
    ~DatabaseWorker() override;

    void enqueue(Job job);
    // Closes the connection after the jobs already queued; later jobs fail with DatabaseErrorKind::Closed.
    // The thread then ends (finished()).
    void requestClose();
    bool closeRequested() const;

signals:
    // Emitted on the context's thread, before the continuation of the job that committed them.
    void tablesCommitted(const QSet<QString> &tables);

protected:
    void run() override;

private:
    Opener m_opener;
    QObject *m_context;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_queue;
    bool m_closeRequested = false;
    bool m_ended = false;
};
