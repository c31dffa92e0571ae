#pragma once

#include "core/database/database_service.h"
#include "core/platform/clock.h"
#include "core/state/app_scope.h"
#include "core/storage/app_paths.h"
#include "features/reader/presentation/providers/reader_prefs_notifier.h"
#include "support/database_closer.h"
#include "support/fake_clock.h"
#include "support/run_task.h"
#include "support/temp_data_dir.h"

#include <gtest/gtest.h>
#include <memory>

// A fresh data directory, database and preferences notifier on a fake clock.
class SheetFixture : public ::testing::Test
{
protected:
    SheetFixture()
    {
        auto clock = std::make_unique<FakeClock>();
        m_clock = clock.get();
        m_scope.scope().set<Clock>(std::move(clock));
        AppPaths::resetForTests();
        runTask(DatabaseService::instance().init());
        m_notifier = std::make_unique<ReaderPrefsNotifier>();
        runTask(m_notifier->whenLoaded());
    }

    ReaderPrefsNotifier &notifier() { return *m_notifier; }
    const ReaderPrefs &prefs() { return m_notifier->state(); }
    void change(std::function<ReaderPrefs(const ReaderPrefs &)> transform)
    {
        runTask(m_notifier->updatePrefs(std::move(transform)));
    }
    // Waits until every change started before has been written (changes run one at a time in call order).
    void settle()
    {
        runTask(m_notifier->updatePrefs([](const ReaderPrefs &p) { return p; }));
    }

    TempDataDir m_data;
    ScopedAppScope m_scope;
    // Closes the database once the notifier is gone: the reads of the scope's own notifiers end.
    DatabaseCloser m_closer;
    FakeClock *m_clock = nullptr;
    std::unique_ptr<ReaderPrefsNotifier> m_notifier;
};
