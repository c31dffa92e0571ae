/*
 * Keeps one query result current. Table changes and pending-removal changes both end in request(),
 * which starts drain() or, while a load is in flight, asks it for one more round, so two loads
 * never overlap. A failure sets a stop flag that table changes respect and restart() lifts.
 */
#include "features/library/presentation/providers/current_read_watch.h"

#include "features/library/data/current_read_query.h"
#include "features/library/presentation/providers/pending_novel_removals.h"

#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/logging/log.h"

CurrentReadWatch::CurrentReadWatch(AppDatabase &db, PendingNovelRemovals &pending, QObject *parent)
    : QObject(parent), m_db(db), m_pending(pending)
{
    const QStringList tables = currentReadTables();
    connect(&m_db, &AppDatabase::tablesChanged, this, [this, tables](const QSet<QString> &changed) {
        for (const QString &table : tables) {
            if (changed.contains(table)) {
                request();
                return;
            }
        }
    });
    connect(&m_pending, &PendingNovelRemovals::stateChanged, this, &CurrentReadWatch::restart);
    request();
}

CurrentReadWatch::~CurrentReadWatch()
{
    *m_alive = false;
}

void CurrentReadWatch::restart()
{
    m_stopped = false;
    m_error.clear();
    request();
}

void CurrentReadWatch::request()
{
    if (m_stopped)
        return;
    if (m_running) {
        m_again = true; // one after the other
        return;
    }
    QCoro::Task<> work = drain();
    Q_UNUSED(work);
}

QCoro::Task<> CurrentReadWatch::drain()
{
    // The coroutine keeps its own copy of the flag because the object can be destroyed while the
    // load is suspended. After each resume the flag is read before any member is touched.
    std::shared_ptr<bool> alive = m_alive;
    m_running = true;
    do {
        m_again = false;
        try {
            auto load = loadCurrentRead(m_db, m_pending.state());
            std::optional<CurrentRead> next = co_await load;
            if (!*alive)
                co_return;
            // The first answer counts as different even when it is empty: an empty optional equals
            // the initial m_value, so watchers would otherwise never hear that an answer had
            // arrived.
            const bool differs = !m_hasValue || next != m_value;
            m_value = std::move(next);
            m_hasValue = true;
            if (differs)
                emit changed();
        } catch (...) {
            if (!*alive)
                co_return;
            m_error = describeException(std::current_exception());
            m_stopped = true;
            m_again = false;
            emit changed();
        }
    } while (m_again && !m_stopped);
    m_running = false;
}
