/*
 * Keeps one progress view in memory, so that displays can read it without waiting for the
 * database. Table changes, remote configuration revisions and the setters below all end in
 * reload(), which builds a new view from the store and then emits viewChanged. The setters hand
 * their store call to write(), which awaits it and reloads. Database failures are logged and stop
 * there, so readers keep the last view that loaded.
 */
#include "features/cultivation/views/progress_source.h"

#include "core/database/app_database.h"
#include "core/database/database_service.h"
#include "core/database/day_key.h"
#include "core/logging/log.h"
#include "core/platform/clock.h"
#include "core/remote_config/remote_config_manager.h"
#include "core/state/app_scope.h"
#include "features/auth/domain/account_state.h"

#include <QPointer>

ProgressSource &ProgressSource::instance()
{
    return AppScope::instance().get<ProgressSource>();
}

std::unique_ptr<ProgressSource> ProgressSource::create(AppScope &)
{
    auto source = std::make_unique<ProgressSource>([]() -> AppDatabase & { return DatabaseService::instance().db(); });
    ProgressSource *self = source.get();
    // The source is also the connection's context object, so the connection ends with it and the
    // captured pointer is not used afterwards.
    QObject::connect(&RemoteConfigManager::instance(), &RemoteConfigManager::revisionChanged, self, [self] {
        auto loading = self->reload();
        Q_UNUSED(loading);
    });
    return source;
}

ProgressSource::ProgressSource(std::function<AppDatabase &()> db) : m_db(std::move(db))
{
    // Asking for the database may throw. The source then stays alive without a view or a table
    // connection, and the first load is skipped.
    try {
        AppDatabase &database = m_db();
        connect(&database, &AppDatabase::tablesChanged, this, [this](const QSet<QString> &tables) {
            if (tables.contains(QStringLiteral("cultivation_state")) || tables.contains(QStringLiteral("cultivation_days"))) {
                auto loading = reload();
                Q_UNUSED(loading);
            }
        });
    } catch (...) {
        logLine(QStringLiteral("Cultivation"), QStringLiteral("progress view has no database: ") + describeException(std::current_exception()));
        return;
    }
    auto loading = reload();
    Q_UNUSED(loading);
}

bool ProgressSource::isGuest()
{
    const AppAuthState state = AccountStateSource::instance().current();
    // An account state that is not loaded yet counts as a guest, so callers need no third case.
    return !state.loaded || state.isGuest;
}

QCoro::Task<> ProgressSource::reload()
{
    QPointer<ProgressSource> self(this);
    // Each call takes a new number before it suspends. If load 1 is still waiting when load 2
    // starts, the counter stands at 2, and load 1 ends without touching the view.
    const int serial = ++m_loadSerial;
    try {
        CultivationStore store(m_db());
        const qint64 today = DayKey::of(AppScope::instance().clock().now());
        auto loading = store.progressView(loadCultivationConfig(), today);
        ProgressView view = co_await std::move(loading);
        // Only the latest load lands, so a slow one never replaces a newer view.
        if (!self || serial != m_loadSerial)
            co_return;
        m_view = std::move(view);
        // Emitted only after a view was stored. A failed load leaves the older view in place and
        // sends no signal.
        emit viewChanged();
    } catch (...) {
        logLine(QStringLiteral("Cultivation"), QStringLiteral("progress view failed: ") + describeException(std::current_exception()));
    }
}

QCoro::Task<> ProgressSource::write(std::function<QCoro::Task<>(CultivationStore &)> change)
{
    // The object may be destroyed while the change is awaited, so it is tested again before
    // reload() is called on it.
    QPointer<ProgressSource> self(this);
    try {
        // The store lives in this coroutine's frame and so outlives the change that works on it by
        // reference.
        CultivationStore store(m_db());
        auto writing = change(store);
        co_await std::move(writing);
    } catch (...) {
        logLine(QStringLiteral("Cultivation"), QStringLiteral("progress setting failed: ") + describeException(std::current_exception()));
    }
    // The reload follows a failed write too, which brings the displays back to what is really
    // stored. Callers get no sign of the failure.
    if (self) {
        auto loading = reload();
        co_await std::move(loading);
    }
}

QCoro::Task<> ProgressSource::setStyle(ProgressStyle style)
{
    // The value is captured by copy, and write() takes the function by value, so both last until
    // the write has finished.
    return write([style](CultivationStore &s) { return s.setStyle(style); });
}

QCoro::Task<> ProgressSource::setEnabled(bool enabled)
{
    return write([enabled](CultivationStore &s) { return s.setEnabled(enabled); });
}

QCoro::Task<> ProgressSource::markRevealed(int ordinal)
{
    return write([ordinal](CultivationStore &s) { return s.markRevealed(ordinal); });
}

QCoro::Task<> ProgressSource::markCelebrated(int ordinal)
{
    return write([ordinal](CultivationStore &s) { return s.markCelebrated(ordinal); });
}

QCoro::Task<> ProgressSource::setTitle(std::optional<int> rank)
{
    return write([rank](CultivationStore &s) { return s.setTitle(rank); });
}

QCoro::Task<> ProgressSource::setFrame(std::optional<int> rank)
{
    return write([rank](CultivationStore &s) { return s.setFrame(rank); });
}

QCoro::Task<> ProgressSource::setHideInCommunity(bool hide)
{
    return write([hide](CultivationStore &s) { return s.setHideInCommunity(hide); });
}

QCoro::Task<> ProgressSource::setShowGainInReader(bool show)
{
    return write([show](CultivationStore &s) { return s.setShowGainInReader(show); });
}
