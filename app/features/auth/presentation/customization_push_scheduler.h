#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <chrono>
#include <functional>

class AppDatabase;
class LibrarySyncService;

// Sends the shelf customisations shortly after they change, without waiting for the next full sync: while an
// account is signed in, every committed change of the tables that carry them restarts a 3-second wait, so a
// burst of edits ends in one push after the last one. Changes made while signed out start nothing (they go
// with the next sync after signing in). Waits run on the application clock.
class CustomizationPushScheduler : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::seconds kQuiet{3};

    CustomizationPushScheduler(AppDatabase &db, std::function<LibrarySyncService &()> sync);
    ~CustomizationPushScheduler() override;

    // The tables whose changes count.
    static const QSet<QString> &watchedTables();

private:
    void onTablesChanged(const QSet<QString> &tables);
    void schedule();

    std::function<LibrarySyncService &()> m_sync;
    quint64 m_generation = 0;
};
