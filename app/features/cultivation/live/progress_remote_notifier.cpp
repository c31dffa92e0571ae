/*
 * Keeps the latest progress answer for the account and tells the screens when it changes.
 * Refreshing, combining and excluding devices all pass through sync, which uses the replaceable
 * runSync when set and the cross-device sync otherwise. Claims go through the repository instead,
 * grouped by rank. Each operation holds a guarded pointer over its wait, because the notifier can
 * be destroyed before the answer arrives.
 */
#include "features/cultivation/live/progress_remote_notifier.h"

#include "core/logging/log.h"
#include "core/network/dio_client.h"
#include "core/state/app_scope.h"
#include "features/auth/data/cross_device_sync.h"
#include "features/auth/domain/account_state.h"

#include <QPointer>
#include <QTimer>

ProgressRemoteNotifier &ProgressRemoteNotifier::instance()
{
    return AppScope::instance().get<ProgressRemoteNotifier>();
}

std::unique_ptr<ProgressRemoteNotifier> ProgressRemoteNotifier::create(AppScope &)
{
    auto notifier = std::make_unique<ProgressRemoteNotifier>([]() -> HttpClient & { return DioClient::instance().dio(); });
    ProgressRemoteNotifier *self = notifier.get();
    QObject::connect(&AccountStateSource::instance(), &AccountStateSource::changed, self,
                     [self](const AppAuthState &previous, const AppAuthState &next) {
                         // Changes that keep the same user id need no new answer.
                         if (previous.userId == next.userId)
                             return;
                         // Cleared and announced before the request starts, so the previous
                         // account's progress isn't shown while the new answer is on its way.
                         self->m_value.reset();
                         self->m_failed = false;
                         emit self->changed();
                         auto refreshing = self->refresh();
                         Q_UNUSED(refreshing);
                     });
    // Made once the account is already known (a session restored before the first screen asked for the
    // notifier): no change of account will come, so the first answer is asked for now, as a change would.
    if (!AccountStateSource::instance().current().userId.isEmpty()) {
        // Runs from the event loop, after create has returned, and is dropped if the notifier is
        // destroyed first. The check saves a request when an answer or a failure has already come
        // in.
        QTimer::singleShot(0, self, [self] {
            if (!self->m_value && !self->m_failed) {
                auto refreshing = self->refresh();
                Q_UNUSED(refreshing);
            }
        });
    }
    return notifier;
}

ProgressRemoteNotifier::ProgressRemoteNotifier(std::function<HttpClient &()> http) : m_http(std::move(http)) {}

QCoro::Task<std::optional<ProgressRemote>> ProgressRemoteNotifier::sync(bool combine, std::optional<QStringList> excluded)
{
    if (runSync) {
        auto faked = runSync(combine, std::move(excluded));
        co_return co_await std::move(faked);
    }
    auto running = CrossDeviceSync::instance().run(combine, std::move(excluded));
    co_return co_await std::move(running);
}

QCoro::Task<> ProgressRemoteNotifier::refresh()
{
    QPointer<ProgressRemoteNotifier> self(this);
    try {
        auto syncing = sync(false, std::nullopt);
        std::optional<ProgressRemote> answer = co_await std::move(syncing);
        if (!self)
            co_return;
        m_value = std::move(answer);
        m_failed = false;
    } catch (...) {
        logLine(QStringLiteral("Cultivation"), QStringLiteral("progress refresh failed: ") + describeException(std::current_exception()));
        if (!self)
            co_return;
        // An earlier answer stays; only a first failure shows as one.
        m_failed = !m_value;
    }
    emit changed();
}

// Unlike refresh, this catches nothing: a failed sync reaches the awaiting caller and leaves the
// value as it was, without a changed signal.
QCoro::Task<> ProgressRemoteNotifier::combine(QStringList excludedDevices)
{
    QPointer<ProgressRemoteNotifier> self(this);
    auto syncing = sync(true, std::move(excludedDevices));
    std::optional<ProgressRemote> answer = co_await std::move(syncing);
    if (!self)
        co_return;
    m_value = std::move(answer);
    emit changed();
}

QCoro::Task<> ProgressRemoteNotifier::setExcludedDevices(QStringList excludedDevices)
{
    QPointer<ProgressRemoteNotifier> self(this);
    auto syncing = sync(false, std::move(excludedDevices));
    std::optional<ProgressRemote> answer = co_await std::move(syncing);
    if (!self)
        co_return;
    m_value = std::move(answer);
    emit changed();
}

QCoro::Task<ProgressClaimResult> ProgressRemoteNotifier::claim(int rank)
{
    // The rank is the key of the flight, so claims of ranks 3 and 4 run separately, while two
    // claims of rank 3 share one request.
    std::function<QCoro::Task<ProgressClaimResult>()> claiming = [this, rank] { return claimOnce(rank); };
    auto flying = m_claims.run<ProgressClaimResult>(QString::number(rank), std::move(claiming));
    co_return co_await flying;
}

QCoro::Task<ProgressClaimResult> ProgressRemoteNotifier::claimOnce(int rank)
{
    QPointer<ProgressRemoteNotifier> self(this);
    ProgressRepository repository(m_http);
    auto claiming = repository.claim(rank);
    ProgressClaimResult result = co_await std::move(claiming);
    if (!self)
        co_return result;
    // Published before the coins are recorded, so the screens see the claimed state without
    // waiting for the wallet; a failure in recording still reaches the caller, with the new value
    // kept.
    m_value = result.progress;
    emit changed();
    // The coins are in the ledger before the caller shows them.
    if (result.coinsGranted > 0 && recordProgressReward) {
        auto recording = recordProgressReward(result.coinsGranted, rank);
        co_await recording;
    }
    co_return result;
}
