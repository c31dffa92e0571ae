#pragma once

#include "core/database/app_database.h"
#include "core/database/database_service.h"
#include "support/await_task.h"

#include <functional>
#include <gtest/gtest.h>
#include <utility>

// Ends a test's database as the application ends its own at exit: the jobs already queued are answered and
// later ones refused, so the work still waiting on the database (a watcher, a notifier a view left behind)
// runs to its end instead of staying suspended, and leaked, when the database is destroyed with the test.
inline void closeDatabase(AppDatabase &db)
{
    const TaskOutcome<void> closed = awaitTask(db.close());
    EXPECT_TRUE(closed.ok()) << "the test's database did not close";
}

// The same for the application's database (DatabaseService) of the current scope.
inline void closeAppDatabase()
{
    const TaskOutcome<void> closed = awaitTask(DatabaseService::instance().closeForExit());
    EXPECT_TRUE(closed.ok()) << "the application's database did not close";
}

// Closes a database when the test's block ends. Declare it right after the database it closes; for the
// application's database, after the ScopedAppScope that holds it and before the views, which then go first
// (as the application's window does before its database closes).
class DatabaseCloser
{
public:
    // The application's database of the current scope.
    DatabaseCloser() : m_close([] { closeAppDatabase(); }) {}
    explicit DatabaseCloser(AppDatabase &db) : m_close([&db] { closeDatabase(db); }) {}
    DatabaseCloser(const DatabaseCloser &) = delete;
    DatabaseCloser &operator=(const DatabaseCloser &) = delete;
    ~DatabaseCloser() { close(); }

    // Closes now (once); the destructor then does nothing.
    void close()
    {
        if (auto close = std::exchange(m_close, {}))
            close();
    }

private:
    std::function<void()> m_close;
};
