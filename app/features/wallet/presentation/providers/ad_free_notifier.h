#pragma once

#include "features/wallet/data/ad_free_repository.h"
#include "features/wallet/data/coin_purchase_flow.h"

#include <QObject>
#include <functional>
#include <memory>
#include <optional>

class AppScope;
class PreferenceStore;

// The ad-free window of the whole application: follows the stored end (so bought time survives restarts),
// stays active until the end passes (a timer one second after it, checked again on every resume), and buys
// passes with coins through the idempotent purchase flow: a member from the service, a guest from the local
// wallet (the spend and the new end in one transaction).
class AdFreeNotifier : public QObject
{
    Q_OBJECT
public:
    static AdFreeNotifier &instance();
    static std::unique_ptr<AdFreeNotifier> create(AppScope &);
    // Every argument may be empty: the shared client's repository, the preference store, the account state
    // and the application clock.
    AdFreeNotifier(std::optional<AdFreeRepository> repository = std::nullopt, std::function<PreferenceStore &()> prefsLoader = {},
                   std::function<std::optional<bool>()> isGuest = {}, std::function<QDateTime()> clock = {},
                   std::function<AppDatabase &()> db = {});
    ~AdFreeNotifier() override;

    const AdFreeWindow &window() const { return m_window; }
    void onAppResume();
    QCoro::Task<AdFreePurchaseResult> buy(AdFreeOption option, AdFreeOptions options, QString source);

    // The options on sale: fetched once per run, the built-in ones until then.
    const AdFreeOptions &options() const { return m_options; }
    bool optionsLoaded() const { return m_optionsLoaded; }
    QCoro::Task<> loadOptions();
    bool purchaseRunning() const { return m_flow.anyRunning(); }
    bool expiryPending() const { return m_expiryPending; }

signals:
    void windowChanged();
    void optionsChanged();

private:
    bool guest() const;
    QDateTime now() const;
    AppDatabase &db() const;
    void apply(std::optional<QDateTime> end);
    QCoro::Task<AdFreePurchaseResult> buyAsGuest(AdFreeOption option, AdFreeOptions options);

    AdFreeRepository m_repo;
    std::function<std::optional<bool>()> m_isGuest;
    std::function<QDateTime()> m_clock;
    std::function<AppDatabase &()> m_db;
    CoinPurchaseFlow m_flow;
    std::unique_ptr<QueryWatcher<std::optional<QDateTime>>> m_watcher;
    // The expiry wait in flight: a newer apply() makes an older wait end without effect.
    quint64 m_expiryGeneration = 0;
    bool m_expiryPending = false;
    std::optional<QDateTime> m_end;
    AdFreeWindow m_window;
    AdFreeOptions m_options = AdFreeOptions::builtIn();
    bool m_optionsLoaded = false;
    bool m_optionsStarted = false;
};
