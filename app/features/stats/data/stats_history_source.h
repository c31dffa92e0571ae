#pragma once

#include "features/stats/domain/stats_history.h"

#include <QObject>
#include <functional>
#include <memory>
#include <optional>

class AppDatabase;
class AppScope;
class Clock;
class PreferenceStore;
class QueryWatcherBase;
template <class T>
class QueryWatcher;

// The combined reading history the statistics views rest on. It watches the whole daily_stats table while at
// least one holder keeps a lease, and builds a new `StatsHistory` after every committed change, every reload
// (the cross-device sync applied rows or settings) and every change of the "this device only" scope.
class StatsHistorySource : public QObject
{
    Q_OBJECT
public:
    static constexpr const char *kThisDeviceOnlyKey = "stats_this_device_only";

    static StatsHistorySource &instance();
    static std::unique_ptr<StatsHistorySource> create(AppScope &scope);
    StatsHistorySource(std::function<AppDatabase &()> db, Clock &clock, PreferenceStore &prefs);
    ~StatsHistorySource() override;

    // Keeps the history watched while the returned lease lives.
    std::shared_ptr<void> lease();
    bool watching() const { return m_watcher != nullptr; }

    // The latest history; none before the first load and after a failure (see error()).
    const std::optional<StatsHistory> &history() const { return m_history; }
    QString error() const { return m_error; }

    bool thisDeviceOnly() const { return m_thisDeviceOnly; }
    // Changes the scope at once and stores it.
    void setThisDeviceOnly(bool value);
    // Loads again (the cross-device sync changed rows or settings).
    void reload();
    // Run, not awaited, when a statistics page opens: the merge of the account's devices (the cross-device sync
    // fills it; without it nothing is merged).
    std::function<void()> mergeDevices;

signals:
    void historyChanged();
    void thisDeviceOnlyChanged();

private:
    void startWatch();
    void release();

    std::function<AppDatabase &()> m_db;
    Clock &m_clock;
    PreferenceStore &m_prefs;
    bool m_thisDeviceOnly = false;
    int m_leases = 0;
    std::unique_ptr<QueryWatcherBase> m_watcher;
    std::optional<StatsHistory> m_history;
    QString m_error;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
