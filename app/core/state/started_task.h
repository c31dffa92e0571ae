#pragma once

#include "core/logging/log.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <exception>

// Runs a task that nobody awaits; a failure is logged as "[tag] " + prefix + the error, never thrown.
inline void startLoggedTask(QCoro::Task<> task, QString tag, QString prefix)
{
    auto watched = [](QCoro::Task<> running, QString t, QString p) -> QCoro::Task<> {
        try {
            co_await running;
        } catch (const std::exception &e) {
            logLine(t, p + QString::fromUtf8(e.what()));
        }
    };
    auto started = watched(std::move(task), std::move(tag), std::move(prefix));
    Q_UNUSED(started);
}
