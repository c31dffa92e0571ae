/*
 * Keeps the ad-free window in step with the end stored in the local database, and sells more time
 * for coins. The stored end comes in through the query watcher; apply() measures it against the
 * clock, publishes the window and starts a wait that applies it again once the end has passed.
 * buy() asks the service for a member and pays from the local wallet for a guest, and both ways
 * finish by storing the new end. The purchase does not set the window itself: the window moves
 * when the watcher reports the new end.
 */
#include "features/wallet/presentation/providers/ad_free_notifier.h"

#include "core/analytics/analytics_service.h"
#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/database_service.h"
#include "core/database/query_watcher.h"
#include "core/database/tables/generated/ad_free_state_table.h"
#include "core/database/tables/generated/coin_transactions_table.h"
#include "core/database/tables/generated/coin_wallet_table.h"
#include "core/network/dio_client.h"
#include "core/platform/clock.h"
#include "core/state/app_scope.h"
#include "core/state/owner_guard.h"
#include "features/auth/domain/account_state.h"
#include "features/wallet/presentation/providers/wallet_notifier.h"

#include <QUuid>

AdFreeNotifier &AdFreeNotifier::instance()
{
    return AppScope::instance().get<AdFreeNotifier>();
}

std::unique_ptr<AdFreeNotifier> AdFreeNotifier::create(AppScope &)
{
    return std::make_unique<AdFreeNotifier>();
}

// The defaults for client, clock and database are lambdas that look their object up when called,
// not here. An empty isGuest stays empty, and guest() then asks the account state.
AdFreeNotifier::AdFreeNotifier(std::optional<AdFreeRepository> repository, std::function<PreferenceStore &()> prefsLoader,
                               std::function<std::optional<bool>()> isGuest, std::function<QDateTime()> clock,
                               std::function<AppDatabase &()> db)
    : m_repo(repository ? std::move(*repository) : AdFreeRepository([]() -> HttpClient & { return DioClient::instance().dio(); })),
      m_isGuest(std::move(isGuest)),
      m_clock(clock ? std::move(clock) : std::function<QDateTime()>([] { return AppScope::instance().clock().now(); })),
      m_db(db ? std::move(db) : std::function<AppDatabase &()>([]() -> AppDatabase & { return DatabaseService::instance().db(); })),
      m_flow(std::move(prefsLoader))
{
    // The parameter db hides the method of the same name and may have been moved from by now, so
    // the call has to go through this.
    m_watcher = AdFreeStore::watch(this->db(), this);
    connect(m_watcher.get(), &QueryWatcherBase::updated, this, [this] {
        // A report with an unchanged end is dropped, so it neither restarts the expiry wait nor
        // emits windowChanged().
        const std::optional<QDateTime> end = m_watcher->value();
        if (end != m_end)
            apply(end);
    });
}

AdFreeNotifier::~AdFreeNotifier() = default;

bool AdFreeNotifier::guest() const
{
    // The callback may decline to answer by returning nullopt; the account state then decides, as
    // it does with no callback.
    if (m_isGuest)
        if (const std::optional<bool> answer = m_isGuest())
            return *answer;
    return !AccountStateSource::instance().current().signedIn();
}

QDateTime AdFreeNotifier::now() const
{
    return m_clock();
}

AppDatabase &AdFreeNotifier::db() const
{
    return m_db();
}

void AdFreeNotifier::apply(std::optional<QDateTime> end)
{
    m_end = end;
    // Counted up before the window is looked at, so that an end that is gone or already past
    // cancels an older wait too.
    const quint64 generation = ++m_expiryGeneration;
    m_expiryPending = false;
    const AdFreeWindow window = AdFreeWindow::at(end, now());
    if (window.active) {
        // One second after the end the window is applied again and found past. The wait is on the
        // application clock; a newer apply() (a purchase, a resume) supersedes it.
        m_expiryPending = true;
        // The lambda captures nothing: a coroutine copies its parameters into its own frame, while
        // captures would die with the temporary lambda. With the end 30 seconds away the wait is
        // 30000 + 1000 = 31000 ms.
        [](AdFreeNotifier *self, quint64 mine, qint64 waitMs) -> QCoro::Task<> {
            const OwnerGuard owner(self);
            auto waiting = AppScope::instance().clock().delay(std::chrono::milliseconds(waitMs), self);
            co_await waiting;
            if (!owner || self->m_expiryGeneration != mine)
                co_return;
            self->apply(self->m_end);
        }(this, generation, now().msecsTo(*end) + 1000);
    }
    // Stored before the signal, so that a slot reading window() gets the new value.
    m_window = window;
    emit windowChanged();
}

void AdFreeNotifier::onAppResume()
{
    // The end may have passed while the application was suspended. The stored value has not
    // changed then, so the watcher would not report it.
    apply(m_end);
}

QCoro::Task<> AdFreeNotifier::loadOptions()
{
    if (m_optionsStarted)
        co_return;
    // Set before the first suspension, so overlapping calls send one request. A later call returns
    // at once without waiting for it; optionsLoaded() tells whether the fetched options are there.
    m_optionsStarted = true;
    const OwnerGuard owner(this);
    auto fetching = m_repo.fetchOptions();
    const AdFreeOptions options = co_await fetching;
    if (!owner)
        co_return;
    m_options = options;
    m_optionsLoaded = true;
    emit optionsChanged();
}

QCoro::Task<AdFreePurchaseResult> AdFreeNotifier::buy(AdFreeOption option, AdFreeOptions options, QString source)
{
    const OwnerGuard owner(this);
    // Read before the purchase, because the window may already be longer when the event is logged.
    const qint64 remainingBefore = m_window.remainingSeconds(now());
    // Asked once: the way of paying and the refresh below must agree even if the account changes
    // while the purchase runs.
    const bool asGuest = guest();
    // The key given by the flow goes to the service only. A guest's purchase sends no request, and
    // buyAsGuest() makes its own key for the ledger row.
    std::function<QCoro::Task<AdFreePurchaseResult>(QString)> action = [this, option, options, asGuest](QString key) -> QCoro::Task<AdFreePurchaseResult> {
        if (asGuest) {
            auto buying = buyAsGuest(option, options);
            co_return co_await buying;
        }
        auto buying = m_repo.buy(key, option.id);
        const AdFreePurchaseResult result = co_await buying;
        auto storing = AdFreeStore::setAdFreeUntil(db(), result.adFreeUntil);
        co_await storing;
        co_return result;
    };
    auto running = m_flow.run<AdFreePurchaseResult>(
        action,
        [](const std::exception_ptr &error) {
            try {
                // Rethrowing is the way to look inside an exception_ptr. Only a purchase exception
                // of the network kind answers true; other kinds and other types answer false.
                std::rethrow_exception(error);
            } catch (const AdFreePurchaseException &e) {
                return e.kind() == AdFreePurchaseError::network;
            } catch (...) {
                return false;
            }
        },
        QStringLiteral("ad_free:") + option.id, QStringLiteral("ad_free_purchase_key"),
        // One flight per option: a second tap on the same pass shares the first purchase; another pass is a
        // purchase of its own (after the first, as they share the stored key), never the first one's result.
        QStringLiteral("ad_free:") + option.id);
    // A failed purchase throws here, so the refresh and both events follow a completed one only.
    const AdFreePurchaseResult result = co_await running;
    // A member's coins were spent at the service, so the local balance has to be fetched; a
    // guest's was already written by the transaction.
    if (!asGuest) {
        auto refreshing = WalletNotifier::instance().refreshFromServer();
        co_await refreshing;
    }
    AnalyticsService &analytics = AnalyticsService::instance();
    analytics.logEvent(QStringLiteral("spend_virtual_currency"), {{QStringLiteral("virtual_currency_name"), QStringLiteral("coins")},
                                                                  {QStringLiteral("value"), result.spent},
                                                                  {QStringLiteral("item_name"), QStringLiteral("ad_free_") + option.id}});
    // The remaining time is sent in whole minutes, rounded down: 150 seconds are logged as 2.
    analytics.logEvent(QStringLiteral("ad_free_purchased"), {{QStringLiteral("option"), option.id},
                                                             {QStringLiteral("source"), source},
                                                             {QStringLiteral("remaining_before_min"), remainingBefore / 60}});
    co_return result;
}

QCoro::Task<AdFreePurchaseResult> AdFreeNotifier::buyAsGuest(AdFreeOption option, AdFreeOptions options)
{
    // The ceiling is tested before anything is spent, and the spend, its ledger row and the new end are one
    // transaction: a crash can never take the coins without the time. The current end is read in the same
    // transaction, so two purchases never stack on the same old end.
    AppDatabase &database = db();
    const QDateTime at = now();
    const QString key = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // A refusal is returned from the transaction as a value, before anything is written, and
    // becomes an exception only after the transaction has ended.
    struct Outcome {
        std::optional<AdFreePurchaseError> failure;
        QDateTime until;
    };
    auto buying = database.runInTransaction([wallet = database.coinWallet(), ledger = database.coinTransactions(),
                                             state = database.adFreeState(), option, options, at, key](SqlConnection &conn) -> Outcome {
        const auto ends = conn.selectRows(state, QStringLiteral("SELECT * FROM \"ad_free_state\" WHERE \"id\" = 1"));
        const std::optional<QDateTime> current = ends.isEmpty() ? std::nullopt : ends.first().adFreeUntil;
        const std::optional<QDateTime> end = options.stackedEnd(option, current, at);
        if (!end)
            return {AdFreePurchaseError::stackLimit, {}};
        const SqlValue stored = conn.selectValue(QStringLiteral("SELECT \"balance\" FROM \"coin_wallet\" WHERE \"id\" = 1"));
        // No wallet row reads as a balance of 0. A balance equal to the price is enough: 50 coins
        // pay for a pass of 50 and leave 0.
        const qint64 balance = std::get_if<qint64>(&stored) ? std::get<qint64>(stored) : 0;
        if (balance < option.coins)
            return {AdFreePurchaseError::insufficientCoins, {}};
        CoinWalletCompanion row;
        row.id = qint64(1);
        row.balance = balance - option.coins;
        conn.execute(wallet.upsert(row));
        CoinTransactionsCompanion entry;
        entry.delta = -qint64(option.coins);
        entry.reason = QStringLiteral("ad_free");
        entry.refId = option.id;
        entry.idempotencyKey = key;
        entry.createdAt = at;
        // A pending row counts as unconfirmed in the wallet until migrateOnAuth() hands the
        // guest's coins over and marks it synced.
        entry.syncState = QStringLiteral("pending");
        conn.insert(ledger.insert(entry));
        AdFreeStateCompanion endRow;
        endRow.id = qint64(1);
        endRow.adFreeUntil = *end;
        conn.execute(state.upsert(endRow));
        return {std::nullopt, *end};
    });
    const Outcome outcome = co_await buying;
    if (outcome.failure)
        throw AdFreePurchaseException(*outcome.failure);
    co_return AdFreePurchaseResult{option.coins, outcome.until};
}
