/*
 * Runs a watched query through the event loop, with at most one run queued and one in flight.
 * schedule() is the single way in, for the first run as for later commits, and runOnce() calls it
 * again when a commit arrived meanwhile.
 */
#include "core/database/query_watcher.h"

#include "core/database/app_database.h"

#include <QTimer>

QueryWatcherBase::QueryWatcherBase(AppDatabase &db, QSet<QString> tables, QObject *parent)
    : QObject(parent), m_db(db), m_tables(std::move(tables))
{
    connect(&db, &AppDatabase::tablesChanged, this, &QueryWatcherBase::onTablesCommitted);
}

QueryWatcherBase::~QueryWatcherBase() = default;

void QueryWatcherBase::start()
{
    schedule();
}

void QueryWatcherBase::onTablesCommitted(const QSet<QString> &tables)
{
    if (tables.intersects(m_tables))
        schedule();
}

void QueryWatcherBase::schedule()
{
    // A result being read now may predate the commit, so the flag asks runOnce() for another run;
    // ten commits during one run still set one flag.
    if (m_running) {
        m_dirty = true;
        return;
    }
    if (m_scheduled)
        return;
    m_scheduled = true;
    // The next turn of the event loop: every change notice already queued folds into this one run.
    QTimer::singleShot(0, this, [this] {
        m_scheduled = false;
        runOnce();
    });
}

QCoro::Task<> QueryWatcherBase::runOnce()
{
    const OwnerGuard self(this);
    m_running = true;
    ++m_runs;
    QString error;
    try {
        auto task = runQuery();
        co_await task;
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    }
    // The watcher may have been deleted during the await; past that point no member can be
    // touched.
    if (!self)
        co_return;
    m_running = false;
    m_error = error;
    if (error.isEmpty())
        emit updated();
    else
        emit failed(error);
    if (m_dirty) {
        m_dirty = false;
        schedule();
    }
}
