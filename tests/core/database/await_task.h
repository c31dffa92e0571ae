#pragma once

#include <QCoro/QCoroTask>
#include <exception>
#include <optional>
#include <type_traits>

// QCoro::waitFor never returns when the awaited task throws; this waits for the task and rethrows instead.
namespace detail {
// (QCoro tasks cannot carry a bare exception_ptr.)
struct Caught {
    std::exception_ptr error;
};
template <class T>
QCoro::Task<Caught> captureInto(QCoro::Task<T> task, std::optional<T> &out)
{
    try {
        out.emplace(co_await task);
    } catch (...) {
        co_return Caught{std::current_exception()};
    }
    co_return Caught{};
}
inline QCoro::Task<Caught> captureVoid(QCoro::Task<> task)
{
    try {
        co_await task;
    } catch (...) {
        co_return Caught{std::current_exception()};
    }
    co_return Caught{};
}
} // namespace detail

template <class T>
T awaitTask(QCoro::Task<T> &&task)
{
    if constexpr (std::is_void_v<T>) {
        if (auto error = QCoro::waitFor(detail::captureVoid(std::move(task))).error)
            std::rethrow_exception(error);
    } else {
        std::optional<T> out;
        if (auto error = QCoro::waitFor(detail::captureInto(std::move(task), out)).error)
            std::rethrow_exception(error);
        return std::move(*out);
    }
}
template <class T>
T awaitTask(QCoro::Task<T> &task)
{
    return awaitTask(std::move(task));
}
