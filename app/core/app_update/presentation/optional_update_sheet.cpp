/*
 * Holds the optional-update offer while its sheet is shown, and decides at launch whether to show
 * it. `open` stores the offer and signals the view; a button records the choice and only asks for
 * closing; the view then calls `finish`, which clears `m_open` and emits `closed`, and that
 * resumes the coroutine waiting in `show`. Until `finish` is called the sheet counts as open and
 * further offers wait.
 */
#include "core/app_update/presentation/optional_update_sheet.h"

#include "core/app_update/app_update_provider.h"
#include "core/app_update/app_update_service.h"
#include "core/logging/log.h"
#include "core/platform/clock.h"
#include "core/platform/signal_wait.h"
#include "core/state/app_scope.h"
#include "core/state/qml_singleton.h"

#include <QPointer>

OptionalUpdateSheet &OptionalUpdateSheet::instance()
{
    return AppScope::instance().get<OptionalUpdateSheet>();
}

OptionalUpdateSheet *OptionalUpdateSheet::create(QQmlEngine *, QJSEngine *)
{
    return qmlSingleton(instance());
}

std::unique_ptr<OptionalUpdateSheet> OptionalUpdateSheet::create(AppScope &)
{
    return std::unique_ptr<OptionalUpdateSheet>(new OptionalUpdateSheet());
}

void OptionalUpdateSheet::setPresenterReady(bool ready)
{
    if (m_presenterReady == ready)
        return;
    m_presenterReady = ready;
    emit presenterReadyChanged();
}

QCoro::Task<> OptionalUpdateSheet::show(OptionalUpdate update)
{
    // A loop, since several callers may wake on the same `closed`: the first to resume opens its
    // offer, and the others must wait again.
    while (m_open) {
        auto closing = nextSignalOrGone(this, &OptionalUpdateSheet::closed);
        if (!co_await closing)
            co_return; // the sheet went with its page (the quit)
    }
    open(update);
    // The view may close it before this resumes.
    while (m_open) {
        auto closing = nextSignalOrGone(this, &OptionalUpdateSheet::closed);
        if (!co_await closing)
            co_return; // the sheet went with its page (the quit)
    }
}

void OptionalUpdateSheet::open(const OptionalUpdate &update)
{
    // An offer already on screen is not replaced by a second one.
    if (m_open)
        return;
    // The offer is in place before the signals go out, so the view reads the new texts when it
    // reacts.
    m_update = update;
    m_open = true;
    emit changed();
    emit openRequested();
}

QString OptionalUpdateSheet::versionLabel() const
{
    return m_update.latestVersion.isEmpty() ? QString() : QStringLiteral("v") + m_update.latestVersion;
}

namespace {

// The preference store's failures reach here from a button; the sheet still closes.
template <class Action>
void runQuietly(Action action)
{
    try {
        action();
    } catch (...) {
        logRaw(QStringLiteral("[AppUpdate] reminder not stored: ") + describeException(std::current_exception()));
    }
}

} // namespace

void OptionalUpdateSheet::update()
{
    if (!m_open)
        return;
    // Runs before the store opens; a failure is logged and the store still opens.
    runQuietly([] { AppUpdateService::instance().remindLaterNow(); });
    AppUpdateService::instance().openStore(m_update.storeUrl);
    requestClose();
}

void OptionalUpdateSheet::later()
{
    if (!m_open)
        return;
    runQuietly([] { AppUpdateService::instance().remindLaterNow(); });
    requestClose();
}

void OptionalUpdateSheet::skip()
{
    if (!m_open)
        return;
    const QString version = m_update.latestVersion;
    // The action runs before `runQuietly` returns, so capturing the local by reference holds.
    runQuietly([&version] { AppUpdateService::instance().skipNow(version); });
    requestClose();
}

void OptionalUpdateSheet::requestClose()
{
    // `m_open` stays true here; it falls only when the view reports back through `finish`.
    if (m_open)
        emit closeRequested();
}

void OptionalUpdateSheet::finish()
{
    // A repeated report does nothing, so `closed` fires once per opening.
    if (!m_open)
        return;
    // Cleared before `closed` is emitted, because `show` tests it on resuming and would otherwise
    // wait for another close.
    m_open = false;
    emit changed();
    emit closed();
}

QCoro::Task<bool> optionalUpdateAtLaunch(Clock &clock, std::chrono::milliseconds wait, const QObject *until)
{
    // Turns null when `until` is destroyed during the wait. The raw pointer is then only compared
    // with null, which tells an owner that has gone from none being given.
    const QPointer<const QObject> owner(until);
    auto delay = clock.delay(wait, until);
    co_await delay;
    // Ended by its owner (the application shutting down): nothing is decided, nothing opens.
    if (until && !owner)
        co_return false;
    // Read after the wait, so a decision that changed meanwhile counts. `update` points into this
    // local, which lives in the coroutine frame across the awaits below.
    const AppUpdateDecision decision = AppUpdateProviders::instance().effective();
    const OptionalUpdate *update = std::get_if<OptionalUpdate>(&decision);
    if (!update || update->style == OptionalUpdateStyle::banner)
        co_return false;
    OptionalUpdateSheet &sheet = OptionalUpdateSheet::instance();
    // With no view to answer `openRequested`, nothing would call `finish` and `show` would keep
    // waiting.
    if (!sheet.presenterReady())
        co_return false;
    const std::chrono::milliseconds interval = update->remindAfter;
    auto allowed = AppUpdateService::instance().shouldShowOptional(interval, update->latestVersion);
    if (!co_await allowed)
        co_return false;
    auto shown = sheet.show(*update);
    co_await shown;
    co_return true;
}
