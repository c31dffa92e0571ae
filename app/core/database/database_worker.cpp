#include "core/database/database_worker.h"

#include <QMetaObject>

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
    {
        std::lock_guard lock(m_mutex);
        if (!m_ended) {
            m_queue.push_back(std::move(job));
            m_wake.notify_one();
            return;
        }
    }
    const auto closedError = std::make_exception_ptr(
        DatabaseError(DatabaseErrorKind::Closed, QStringLiteral("the database connection is closed")));
    if (auto continuation = job(nullptr, closedError))
        QMetaObject::invokeMethod(m_context, std::move(continuation), Qt::QueuedConnection);
}

void DatabaseWorker::requestClose()
{
    std::lock_guard lock(m_mutex);
    m_closeRequested = true;
    m_wake.notify_one();
}

bool DatabaseWorker::closeRequested() const
{
    std::lock_guard lock(m_mutex);
    return m_closeRequested;
}

void DatabaseWorker::run()
{
    SqlConnection conn;
    bool opened = false;
    std::exception_ptr openError;
    const auto closedError = std::make_exception_ptr(
        DatabaseError(DatabaseErrorKind::Closed, QStringLiteral("the database connection is closed")));

    for (;;) {
        Job job;
        bool closing = false;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return !m_queue.empty() || m_closeRequested; });
            if (!m_queue.empty()) {
                job = std::move(m_queue.front());
                m_queue.pop_front();
            } else {
                closing = true;
            }
        }
        if (closing)
            break;
        if (!opened && !openError) {
            try {
                m_opener(conn);
                opened = true;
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

    conn.close();
    // Jobs that arrived after the close request still get an answer.
    std::deque<Job> late;
    {
        std::lock_guard lock(m_mutex);
        late.swap(m_queue);
        m_ended = true;
    }
    for (Job &job : late) {
        if (auto continuation = job(nullptr, closedError))
            QMetaObject::invokeMethod(m_context, std::move(continuation), Qt::QueuedConnection);
    }
}
