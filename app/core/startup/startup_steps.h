#pragma once

#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

class PreferenceStore;

// The start-up steps that need nothing above the core; the composition root (app/app/startup) starts, times
// and awaits them beside the steps that wire the features.

// Runs `action`; any failure becomes one line "[main] <label> failed (continuing): <error>".
QCoro::Task<> guardStartupStep(QString label, std::function<QCoro::Task<>()> action);

// The preference store, opened from the application-data directory.
QCoro::Task<PreferenceStore *> obtainPreferenceStore();

// Opens the database; a failure is logged and the UI still starts without it.
QCoro::Task<> initDatabase();

// The seven storage roots, started together and awaited together; every one runs to its end and the first
// failure is logged once.
QCoro::Task<> initStorageRoots();


// The installed application's version, or none.
QCoro::Task<std::optional<QString>> packageVersion();

// An item shared to the application before it started: this platform has no such hand-over.
QCoro::Task<std::optional<QString>> initialSharedMedia();
