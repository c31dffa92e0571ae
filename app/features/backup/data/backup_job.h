#pragma once

#include "core/platform/pool_run.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QThreadPool>

#include <memory>
#include <type_traits>

// The storage directories a backup job reads and writes, taken once on the UI thread (empty = not set up), so
// the job's own thread never asks the stores.
struct BackupRoots
{
    QString chapters;
    QString books;
    QString covers;
    QString portraits;
    QString backgrounds;
    QString fonts;

    static BackupRoots current();
};

// The thread of one backup job: its file work runs there one call after the other, so a long archive never
// holds the UI thread or the shared storage thread. Each call's exception comes back to the awaiting
// coroutine unchanged.
class BackupJobThread
{
public:
    BackupJobThread() { m_pool.setMaxThreadCount(1); }
    ~BackupJobThread() { m_pool.waitForDone(); }

    template <class F>
    auto run(F work) -> QCoro::Task<std::invoke_result_t<F &>>
    {
        return runOnPool(&m_pool, std::move(work));
    }

private:
    QThreadPool m_pool;
};
