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

// Runs a task whose failure no caller catches (a menu action that shows nothing itself): the failure goes to the
// application's report of uncaught errors, "[main] uncaught error: " and the error, and the program runs on.
inline void startUncaughtTask(QCoro::Task<> task)
{
    startLoggedTask(std::move(task), QStringLiteral("main"), QStringLiteral("uncaught error: "));
}
