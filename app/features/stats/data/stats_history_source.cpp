/*
 * Keeps one database watcher running while leases are held and turns each result into a
 * StatsHistory, announced by historyChanged. The first lease starts the watcher and the last one
 * released drops it together with the history. A change of scope or a reload replaces the watcher,
 * because the scope is fixed in its query when it starts.
 */
#include "features/stats/data/stats_history_source.h"

#include "core/config/preference_store.h"
#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/database_service.h"
#include "core/platform/clock.h"
#include "core/state/app_scope.h"
#include "features/stats/data/stats_queries.h"

StatsHistorySource &StatsHistorySource::instance()
{
    return AppScope::instance().get<StatsHistorySource>();
}

std::unique_ptr<StatsHistorySource> StatsHistorySource::create(AppScope &scope)
{
    return std::make_unique<StatsHistorySource>([]() -> AppDatabase & { return DatabaseService::instance().db(); },
                                                scope.clock(), scope.prefs());
}

StatsHistorySource::StatsHistorySource(std::function<AppDatabase &()> db, Clock &clock, PreferenceStore &prefs)
    : m_db(std::move(db)), m_clock(clock), m_prefs(prefs)
{
    // A failing or missing read leaves the scope on the whole account.
    try {
        m_thisDeviceOnly = m_prefs.getBool(QString::fromLatin1(kThisDeviceOnlyKey)).value_or(false);
    } catch (const std::exception &) {
    }
}

StatsHistorySource::~StatsHistorySource()
{
    *m_alive = false;
}

std::shared_ptr<void> StatsHistorySource::lease()
{
    if (m_leases++ == 0)
        startWatch();
    // The pointer itself is null and only its deleter matters: it runs when the last copy of the
    // lease goes. A holder therefore can't test the lease for null to see whether it has one. The
    // weak flag lets a lease outlive the source, since release is then skipped.
    std::weak_ptr<bool> alive = m_alive;
    return std::shared_ptr<void>(nullptr, [this, alive](void *) {
        if (!alive.expired())
            release();
    });
}

void StatsHistorySource::release()
{
    if (--m_leases == 0) {
        m_watcher.reset();
        m_history.reset();
    }
}

void StatsHistorySource::setThisDeviceOnly(bool value)
{
    if (value == m_thisDeviceOnly)
        return;
    m_thisDeviceOnly = value;
    m_prefs.setBool(QString::fromLatin1(kThisDeviceOnlyKey), value);
    emit thisDeviceOnlyChanged();
    reload();
}

void StatsHistorySource::reload()
{
    // Without a lease there is nothing to refresh; the next first lease reads anew with the
    // current scope.
    if (m_leases > 0)
        startWatch();
}

void StatsHistorySource::startWatch()
{
    const bool thisDeviceOnly = m_thisDeviceOnly;
    // Each run reads the view and the whole table again in one job; the rows a change touched are not needed.
    auto watcher = m_db().watch<DailyTotals>(
        {QStringLiteral("daily_stats")},
        [thisDeviceOnly](SqlConnection &conn) { return loadDailyTotalsOn(conn, StatsView::loadOn(conn, thisDeviceOnly)); });
    QueryWatcher<DailyTotals> *raw = watcher.get();
    connect(raw, &QueryWatcherBase::updated, this, [this, raw] {
        m_error.clear();
        m_history = StatsHistory(raw->value(), m_clock.now().date());
        emit historyChanged();
    });
    // A failure also discards the earlier history, so error() explains an empty history() instead
    // of standing beside old figures.
    connect(raw, &QueryWatcherBase::failed, this, [this](const QString &error) {
        m_error = error;
        m_history.reset();
        emit historyChanged();
    });
    // Replacing the old watcher destroys it, and its connections with it, so a result for the
    // former scope can't reach the handlers above.
    m_watcher = std::move(watcher);
}
