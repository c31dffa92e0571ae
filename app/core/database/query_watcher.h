#pragma once

#include "core/state/owner_guard.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <functional>

class AppDatabase;
class SqlConnection;

// A watched query: runs its query at once and again after every committed change to one of the tables it
// reads, and announces each new result with updated() (or failed() when the query throws). Changes that
// arrive while a run is queued or in flight are folded into one more run, so a burst of commits costs at most
// one extra query. Lives on the UI thread; deleting it stops the watching, also while a run is in flight (its
// result is dropped).
class QueryWatcherBase : public QObject
{
    Q_OBJECT
public:
    ~QueryWatcherBase() override;

    QSet<QString> tables() const { return m_tables; }
    bool hasValue() const { return m_hasValue; }
    // The message of the last failed run; empty after a successful one.
    QString error() const { return m_error; }
    // How many times the query has run (tests and measurements).
    int runs() const { return m_runs; }

signals:
    void updated();
    void failed(const QString &error);

protected:
    QueryWatcherBase(AppDatabase &db, QSet<QString> tables, QObject *parent);
    void start();
    // Runs the query once on the database worker and stores the result; throws what the query throws.
    virtual QCoro::Task<> runQuery() = 0;
    AppDatabase &database() const { return m_db; }
    void setHasValue() { m_hasValue = true; }

private:
    void onTablesCommitted(const QSet<QString> &tables);
    void schedule();
    QCoro::Task<> runOnce();

    AppDatabase &m_db;
    QSet<QString> m_tables;
    bool m_scheduled = false;
    bool m_running = false;
    bool m_dirty = false;
    bool m_hasValue = false;
    int m_runs = 0;
    QString m_error;
};

// T must be default-constructible: value() answers a default T until the first result arrives. The query
// runs through AppDatabase::watch (core/database/app_database_jobs.h).
template <class T>
class QueryWatcher final : public QueryWatcherBase
{
public:
    using Query = std::function<T(SqlConnection &)>;

    QueryWatcher(AppDatabase &db, QSet<QString> tables, Query query, QObject *parent = nullptr)
        : QueryWatcherBase(db, std::move(tables), parent), m_query(std::move(query))
    {
        start();
    }

    // The latest result; a default T before the first one (hasValue() tells them apart).
    const T &value() const { return m_value; }

protected:
    QCoro::Task<> runQuery() override;

private:
    Query m_query;
    T m_value{};
};
