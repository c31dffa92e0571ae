#pragma once

#include "core/database/app_database.h"

#include <QCoro/QCoroTask>
#include <memory>

class AppScope;

// The process-wide holder of the one AppDatabase. Start-up calls init() (its failure is a DatabaseError that
// start-up logs before going on); features take db(); the window's close handler awaits closeForExit().
class DatabaseService
{
public:
    static DatabaseService &instance();
    static std::unique_ptr<DatabaseService> create(AppScope &);
    ~DatabaseService();

    // Creates the database, stores it, then runs "SELECT 1" through it, so that opening (creating or
    // checking the file, the pragmas, the single rows) happens now. Throws DatabaseError when the file cannot
    // be opened; db() then holds the failed database, whose statements fail the same way.
    QCoro::Task<> init();
    // The database; DatabaseError(NotInitialized) before init() stored it.
    AppDatabase &db();
    // True once init() completed successfully (and until closeForExit()).
    bool isOpen() const { return m_open; }
    // Closes the database once (later calls wait for the same close), within about 4 s, after the work that
    // must finish before close (CloseWork, within its own bound); never fails.
    QCoro::Task<> closeForExit();

private:
    DatabaseService() = default;

    std::unique_ptr<AppDatabase> m_db;
    bool m_open = false;
};
