#pragma once

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <memory>
#include <optional>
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
        using R = std::invoke_result_t<F &>;
        struct Outcome
        {
            std::conditional_t<std::is_void_v<R>, bool, std::optional<R>> value{};
            std::exception_ptr error;
        };
        auto future = QtConcurrent::run(&m_pool, [work = std::move(work)]() mutable {
            Outcome outcome;
            try {
                if constexpr (std::is_void_v<R>)
                    work();
                else
                    outcome.value = work();
            } catch (...) {
                outcome.error = std::current_exception();
            }
            return outcome;
        });
        Outcome outcome = co_await future;
        if (outcome.error)
            std::rethrow_exception(outcome.error);
        if constexpr (!std::is_void_v<R>)
            co_return std::move(*outcome.value);
    }

private:
    QThreadPool m_pool;
};
