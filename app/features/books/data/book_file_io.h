#pragma once

#include "features/books/data/local_import_result.h"

#include <QByteArray>
#include <QString>

#include <QCoroFuture>
#include <QCoroTask>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <optional>
#include <type_traits>

// Reads a whole book file after checking its size against `maxBytes`; a larger file is refused with
// `tooLarge` before anything is read. Read failures throw BookFileError.
QByteArray readBookFile(const QString &path, qint64 maxBytes, const std::function<void()> &tooLarge);

// Runs a synchronous reader in a worker thread and hands its result (or its exception, with its type
// intact) back to the awaiting coroutine.
template <class Fn>
QCoro::Task<std::invoke_result_t<Fn>> runBookWorker(Fn fn)
{
    using T = std::invoke_result_t<Fn>;
    struct Outcome
    {
        std::optional<T> value;
        std::exception_ptr error;
    };
    QFuture<Outcome> future = QtConcurrent::run([fn = std::move(fn)]() mutable {
        Outcome o;
        try {
            o.value.emplace(fn());
        } catch (...) {
            o.error = std::current_exception();
        }
        return o;
    });
    Outcome outcome = co_await future;
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    co_return std::move(*outcome.value);
}
