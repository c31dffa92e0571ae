#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <chrono>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

// The file work of the storage classes (writes with their flush to the device, copies, reads, listings,
// deletions) runs here, off the UI thread. One background thread takes the jobs in arrival order, so a write
// and a later read, listing or deletion of the same files never overlap; the awaiting coroutine resumes on
// its own thread with the job's result or its exception.
//
// A job gets everything it needs as values (paths built by the caller, on the caller's thread): it must not
// read the storage roots or other state of the caller's thread.
class StorageIo
{
public:
    template <class F>
    static auto run(F job) -> QCoro::Task<std::invoke_result_t<F &>>;

    // The UTF-8 text of the stored file `path` below `root` (AppPaths::readTextBelow's answer and errors). A file
    // already in memory is read on the calling thread when no storage job is queued or running (so no earlier
    // write of it is still pending): the hop to the storage thread and back would cost more than the read.
    // Anything else is read on the storage thread.
    static QCoro::Task<std::optional<QString>> readTextBelow(QString root, QString path);
    // The same text, only when it can be read on the calling thread that way now; nothing otherwise.
    static std::optional<QString> readTextBelowIfCached(const QString &root, const QString &path);

    // Waits at most `bound` for the queued jobs to finish (shut-down). True when none is left.
    static bool waitForIdle(std::chrono::milliseconds bound);

private:
    template <class R>
    class Call;
    // Queues `job` on the storage thread.
    static void post(std::function<void()> job);
    // True when no job is queued or running.
    static bool idle();
    // Where a coroutine suspended on the calling thread resumes: an object living on this thread, and whether it
    // was made for this one resumption (and is deleted after it).
    struct ResumeContext {
        QObject *object = nullptr;
        bool owned = false;
    };
    static ResumeContext resumeContext();
    // Resumes `awaiting` on the thread `context` lives in (deleting an owned context).
    static void resumeOn(ResumeContext context, std::coroutine_handle<> awaiting);
};

template <class R>
class StorageIo::Call
{
public:
    explicit Call(std::function<R()> job) : m_job(std::move(job)), m_state(std::make_shared<State>()) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> awaiting)
    {
        // Lives on the awaiting thread: the resumption is queued back there.
        const ResumeContext context = resumeContext();
        post([state = m_state, job = std::move(m_job), context, awaiting] {
            try {
                if constexpr (std::is_void_v<R>)
                    job();
                else
                    state->value.emplace(job());
            } catch (...) {
                state->error = std::current_exception();
            }
            resumeOn(context, awaiting);
        });
    }
    R await_resume()
    {
        if (m_state->error)
            std::rethrow_exception(m_state->error);
        if constexpr (!std::is_void_v<R>)
            return std::move(*m_state->value);
    }

private:
    struct Value {
        std::optional<R> value;
    };
    struct Empty {
    };
    struct State : std::conditional_t<std::is_void_v<R>, Empty, Value> {
        std::exception_ptr error;
    };
    std::function<R()> m_job;
    std::shared_ptr<State> m_state;
};

template <class F>
auto StorageIo::run(F job) -> QCoro::Task<std::invoke_result_t<F &>>
{
    using R = std::invoke_result_t<F &>;
    // Awaited operands are named: GCC 12 destroys temporaries of a co_await expression twice.
    Call<R> call(std::function<R()>(std::move(job)));
    if constexpr (std::is_void_v<R>)
        co_await call;
    else
        co_return co_await call;
}
