/*
 * Connects the wallet to the rest of the application through adapters, callbacks and signal
 * connections, while the wallet's own rules stay in WalletNotifier. installWallet puts three
 * adapters into the AppScope, so downloads, ads and ad-free purchases reach the wallet through
 * their own interfaces. Popups asked for here go through WalletView::present, which completes with
 * the view's answer. Much of the work is coroutines started from signals, where nobody awaits the
 * task, so several of them catch and log their own exceptions. The daily check-in is prompted from
 * three places: the launch slot, the app's return to the foreground and the closing of the reader.
 */
#include "features/wallet/presentation/wallet_wiring.h"

#include "core/ads/ads_frequency_guard.h"
#include "core/ads/interstitial_flow.h"
#include "core/config/preference_store.h"
#include "core/database/database_service.h"
#include "core/logging/log.h"
#include "core/router/app_router.h"
#include "core/router/onboarding_status.h"
#include "core/state/app_scope.h"
#include "features/auth/domain/account_state.h"
#include "features/auth/presentation/auth_notifier.h"
#include "features/cultivation/live/progress_remote_notifier.h"
#include "features/downloads/data/download_seams.h"
#include "features/reader/screen/reader_screen_seams.h"
#include "features/settings/prefs/notification_prefs_notifier.h"
#include "features/wallet/data/ad_free_repository.h"
#include "features/wallet/presentation/check_in/daily_check_in.h"
#include "features/wallet/presentation/providers/ad_free_notifier.h"
#include "features/wallet/presentation/providers/wallet_notifier.h"
#include "features/wallet/presentation/wallet_view.h"
#include "shared/components/qml_opener.h"

#include <QTimer>

// Failures end in the log and never reach the caller, which is why the daily-claim callback can
// start this and drop the task.
QCoro::Task<> rescheduleCoinReminder()
{
    try {
        auto planning = CoinReminderService::instance().reschedule();
        co_await planning;
    } catch (const std::exception &e) {
        logLine(QStringLiteral("CoinReminder"), QStringLiteral("reschedule failed: ") + QString::fromUtf8(e.what()));
    }
}

namespace {

// Popups asked for from C++ (the check-in dialog, the login nudge, the welcome bonus) open over the window
// through one small QML presenter.
bool attachPresenter()
{
    // The presenter is QML source compiled from this string, and its attach hands the host object
    // to WalletPopups. The result goes back to WalletView as the answer to whether a popup can be
    // shown.
    return callQmlOpener({}, "velmoraWalletPresenter",
                         QByteArrayLiteral("import QtQml\nimport Velmora.Wallet\nQtObject {\n"
                                           "  function attach(host, c) { WalletPopups.attach(host) }\n}\n"),
                         "attach", QStringLiteral("Wallet"));
}

// Downloads cost `batchPrice` of their chapters; the short-of-coins sheet leads to the earn sheet.
class WalletDownloadCoins final : public DownloadCoinWallet
{
public:
    // Looks at the price per chapter, not at batchPrice: a configured price of 0 makes downloads
    // free of coins.
    bool downloadsCostCoins() const override { return WalletNotifier::instance().config().downloadPricePerChapter > 0; }
    int chapterCost() const override { return WalletNotifier::instance().config().batchPrice(1); }
    int balance() const override { return int(WalletNotifier::instance().state().balance); }
    bool costNoticeSeen() const override
    {
        // A preference that was never stored counts as not seen. The key must stay the same as in
        // markCostNoticeSeen, or the notice would come back each time.
        return AppScope::instance().prefs().getBool(QStringLiteral("download_coin_notice_seen")).value_or(false);
    }
    void markCostNoticeSeen() override { AppScope::instance().prefs().setBool(QStringLiteral("download_coin_notice_seen"), true); }
    void openEarnCoins() override
    {
        // The sheet is opened without waiting for it to close. A QCoro task starts running when it
        // is called and goes on after its Task object is dropped, so the popup outlives this
        // function.
        auto showing = WalletView::instance().present(QStringLiteral("earn"), {});
        Q_UNUSED(showing);
    }
    void openCoinsShort(int balance, int price) override
    {
        auto showing = WalletView::instance().present(QStringLiteral("insufficient"), {{"balance", balance}, {"price", price}});
        Q_UNUSED(showing);
    }
    int batchPrice(int chapters) const override { return WalletNotifier::instance().config().batchPrice(chapters); }
    // Charges for the chapters first to last and reports the price with the balance. When the
    // coins fall short, the balance comes from the refusal itself: a price of 30 against 12 coins
    // gives {false, 30, 12}. Any other result counts as paid, and the balance is then read from
    // the wallet after the payment has ended. An exception from the wallet passes on to the
    // caller.
    QCoro::Task<Charge> pay(QString novelKey, int first, int last) override
    {
        auto paying = WalletNotifier::instance().payForChapters(novelKey, first, last);
        const auto [price, result] = co_await paying;
        if (const auto *shortOf = std::get_if<SpendInsufficient>(&result))
            co_return Charge{false, price, int(shortOf->balance)};
        co_return Charge{true, price, int(WalletNotifier::instance().state().balance)};
    }
    // Takes the same novel key and chapter range as pay, so a caller has to keep the range it was
    // charged for.
    QCoro::Task<> refund(QString novelKey, int first, int last) override
    {
        auto refunding = WalletNotifier::instance().refundChapters(novelKey, first, last);
        co_await refunding;
    }
};

class WalletAdCoins final : public AdCoinWallet
{
public:
    CoinSettings settings() const override
    {
        const CoinConfig config = WalletNotifier::instance().config();
        return {config.adAmount, config.adDailyCap};
    }
    // Empty until the wallet has loaded, so that callers can tell an unknown balance from a
    // balance of 0.
    std::optional<AdWalletState> state() const override
    {
        WalletNotifier &wallet = WalletNotifier::instance();
        if (!wallet.loaded())
            return std::nullopt;
        const WalletState &s = wallet.state();
        // The day is taken in UTC. A start stored as 19:00 at UTC-5 is midnight UTC of the next
        // day, so that next day is reported, not the local one. With no start stored the date is
        // invalid (a null QDate).
        const QDate day = s.adClaimsDayStart ? s.adClaimsDayStart->toUTC().date() : QDate();
        return AdWalletState{s.balance, day, s.adClaimsToday};
    }
    QCoro::Task<int> earn(QString, int amount, CoinSettings settings) override
    {
        // This is a copy: the caller's daily cap replaces the configured one for this claim only,
        // and the notifier's configuration stays as it was. The amount travels separately, and the
        // first argument is not used.
        CoinConfig config = WalletNotifier::instance().config();
        config.adDailyCap = settings.dailyRewardedAdCap;
        auto earning = WalletNotifier::instance().earn(QStringLiteral("rewarded_ad"), amount, config);
        co_return co_await earning;
    }
    // Unlike openEarnCoins, this completes only when the sheet has been answered, so the caller
    // can go on from there.
    QCoro::Task<> showEarnCoinsSheet() override
    {
        auto showing = WalletView::instance().present(QStringLiteral("earn"), {});
        co_await showing;
    }
};

class WalletAdFreePurchases final : public AdFreePurchases
{
public:
    // Empty until the options have loaded; an unloaded list is never passed off as an empty offer.
    std::optional<AdFreeOptions> options() const override
    {
        AdFreeNotifier &notifier = AdFreeNotifier::instance();
        if (!notifier.optionsLoaded())
            return std::nullopt;
        return notifier.options();
    }
    // Turns the notifier's exceptions into a value. On success the failure field is filled with
    // `other` merely because it needs a value, so callers must look at the time first. On failure
    // the time is empty and the kind is mapped; kinds without a branch here stay `other`.
    // Exceptions of other types are not caught and reach the caller.
    QCoro::Task<AdFreePurchase> buy(AdFreeOption option, AdFreeOptions options, QString source) override
    {
        try {
            auto buying = AdFreeNotifier::instance().buy(option, options, source);
            const AdFreePurchaseResult result = co_await buying;
            co_return AdFreePurchase{result.adFreeUntil, AdFreePurchaseFailure::other};
        } catch (const AdFreePurchaseException &e) {
            AdFreePurchaseFailure failure = AdFreePurchaseFailure::other;
            if (e.kind() == AdFreePurchaseError::insufficientCoins)
                failure = AdFreePurchaseFailure::insufficientCoins;
            else if (e.kind() == AdFreePurchaseError::network)
                failure = AdFreePurchaseFailure::network;
            else if (e.kind() == AdFreePurchaseError::stackLimit)
                failure = AdFreePurchaseFailure::stackLimit;
            co_return AdFreePurchase{std::nullopt, failure};
        }
    }
};

// The loaded check comes first, so the threshold is never compared with a wallet that has not been
// read yet.
bool nudgeDue()
{
    WalletNotifier &wallet = WalletNotifier::instance();
    return wallet.loaded()
           && loginNudgeDue(wallet.state(), wallet.config().guestLoginNudgeThreshold, AccountStateSource::instance().current().signedIn());
}

// Offers the nudge once per wallet: after the check-in's launch run and any run in progress (whose coins the
// nudge then counts), the flag stored before the dialog shows.
QCoro::Task<> offerLoginNudge(std::shared_ptr<bool> showing)
{
    // The flag is set before the first suspension. Wallet changes that arrive while this run
    // waits, including one caused by storing the mark, find it set and return at once, so two
    // dialogs cannot overlap.
    if (*showing || !nudgeDue())
        co_return;
    *showing = true;
    try {
        auto waiting = DailyCheckIn::instance().waitTurn();
        co_await waiting;
        // Asked again because the wait can be long: the user may have signed in or the balance may
        // have changed meanwhile.
        if (nudgeDue()) {
            const int balance = int(WalletNotifier::instance().state().balance);
            auto marking = WalletNotifier::instance().markLoginNudgeShown();
            co_await marking;
            auto asking = WalletView::instance().present(QStringLiteral("loginNudge"), {{"balance", balance}});
            // Only a positive answer leads to the account page; closing the dialog otherwise
            // leaves the user where they are.
            if (co_await asking)
                AppRouter::instance().go(QStringLiteral("/settings/account"));
        }
    } catch (const std::exception &e) {
        logLine(QStringLiteral("Wallet"), QStringLiteral("login nudge: ") + QString::fromUtf8(e.what()));
    }
    *showing = false;
}

} // namespace

void installWallet()
{
    AppScope &scope = AppScope::instance();
    WalletNotifier &wallet = WalletNotifier::instance();
    wallet.adFreeUntil = []() -> QCoro::Task<std::optional<QDateTime>> {
        auto reading = AdFreeStore::adFreeUntil(DatabaseService::instance().db());
        co_return co_await reading;
    };
    wallet.dailyClaimed = [] { rescheduleCoinReminder(); };
    // Here the task is returned, so the notification settings can wait until the reminder has been
    // planned again.
    NotificationPrefsNotifier::setCoinReminder([] { return rescheduleCoinReminder(); });
    // The scope takes ownership of the three adapters. They hold no data and read the notifiers at
    // each call, so they never go stale.
    scope.set<DownloadCoinWallet>(std::make_unique<WalletDownloadCoins>());
    scope.set<AdCoinWallet>(std::make_unique<WalletAdCoins>());
    scope.set<AdFreePurchases>(std::make_unique<WalletAdFreePurchases>());
    AdFreeNotifier::instance();
    WalletView::instance().attachPresenter = attachPresenter;
    // The reminder is planned by the work after the first frame (rescheduleCoinReminder), and again after
    // every daily claim.

    // A granted rank reward is recorded under its fixed key.
    ProgressRemoteNotifier::instance().recordProgressReward = [](qint64 coins, int rank) -> QCoro::Task<> {
        return WalletNotifier::instance().recordProgressReward(coins, rank);
    };

    // Reading time pays the day's reading tiers (beside whoever else hears the seconds).
    ReaderScreenHooks &hooks = ReaderScreenHooks::instance();
    // The inner lambda is a coroutine without captures, and the seconds go in as a parameter,
    // which is copied into its frame. The lambda object is gone once the handler returns, so a
    // capture read after a suspension would dangle.
    QObject::connect(&hooks, &ReaderScreenHooks::readingSecondsCounted, &wallet, [](int seconds) {
        [](int flushed) -> QCoro::Task<> {
            try {
                WalletNotifier &notifier = WalletNotifier::instance();
                auto recording = notifier.recordReadingSeconds(flushed, notifier.config());
                co_await recording;
            } catch (const std::exception &e) {
                logLine(QStringLiteral("Wallet"), QStringLiteral("reading seconds not recorded: ") + QString::fromUtf8(e.what()));
            }
        }(seconds);
    });

    // The check-in's view of the application.
    DailyCheckIn::Environment environment;
    // These are functions and not stored values, so the check-in sees the state at the moment it
    // asks.
    environment.onboarded = [] { return OnboardingStatus::instance().onboarded(); };
    environment.readerOpen = [] { return ReaderScreenHooks::instance().readerActive(); };
    environment.fullScreenAdRecent = [] { return FullscreenAdGate::instance().isActiveOrRecentlyDismissed(); };
    environment.routePath = [] { return AppRouter::instance().path(); };
    environment.showDialog = [](DailyCheckIn::Dialog dialog) -> QCoro::Task<> {
        QVariantList rewards;
        for (int coins : dialog.streakDayCoins)
            rewards << coins;
        auto showing = WalletView::instance().present(QStringLiteral("checkIn"), {{"coins", dialog.coins},
                                                                                {"tomorrow", dialog.tomorrowCoins},
                                                                                {"rewards", rewards},
                                                                                {"streakDay", dialog.streakDay}});
        co_await showing;
    };
    DailyCheckIn::instance().setEnvironment(environment);
    // Leaving the reader tries again 0.8 s later.
    QObject::connect(&hooks, &ReaderScreenHooks::readerActiveChanged, &DailyCheckIn::instance(), [] {
        // The signal comes for opening as well as closing; only closing goes on.
        if (ReaderScreenHooks::instance().readerActive())
            return;
        QTimer::singleShot(800, &DailyCheckIn::instance(), [] {
            auto running = DailyCheckIn::instance().maybeRun();
            Q_UNUSED(running);
        });
    });

    // The account flows: the guest wallet handed over, the bonuses asked for when due, the reset.
    if (auto *auth = dynamic_cast<AuthNotifier *>(scope.find<AuthActions>())) {
        AccountFollowUps &followUps = auth->followUps();
        followUps.walletMigrateOnAuth = []() -> QCoro::Task<> {
            auto migrating = WalletNotifier::instance().migrateOnAuth();
            co_await migrating;
        };
        // Returns at once and claims in the background, so sign-in does not wait for the bonus and
        // a failure is only logged. A wallet that has had the signup bonus gets no first sign-in
        // bonus, and an amount below 1 switches the claim off.
        followUps.firstLoginBonus = [] {
            []() -> QCoro::Task<> {
                try {
                    WalletNotifier &notifier = WalletNotifier::instance();
                    const WalletState state = notifier.state();
                    if (state.signupBonusClaimed || state.firstLoginBonusClaimed || notifier.config().firstLoginBonusAmount < 1)
                        co_return;
                    auto claiming = notifier.claimBonus(QStringLiteral("first_login"));
                    co_await claiming;
                } catch (const std::exception &e) {
                    logLine(QStringLiteral("Wallet"), QStringLiteral("first sign-in bonus: ") + QString::fromUtf8(e.what()));
                }
            }();
        };
        // Gives the coins claimed, or 0 when there is nothing to claim. Unlike the first sign-in
        // bonus it is awaited and catches nothing, so a failed claim reaches the account flow.
        followUps.signupBonus = []() -> QCoro::Task<int> {
            WalletNotifier &notifier = WalletNotifier::instance();
            if (notifier.state().signupBonusClaimed || notifier.config().signupBonusAmount < 1)
                co_return 0;
            auto claiming = notifier.claimBonus(QStringLiteral("signup"));
            co_return co_await claiming;
        };
        followUps.walletResetLocal = []() -> QCoro::Task<> {
            auto resetting = WalletNotifier::instance().resetLocal();
            co_await resetting;
        };
    }

    // The balance is taken from the service when a guest becomes a member; the nudge follows the wallet.
    auto nudging = std::make_shared<bool>(false);
    QObject::connect(&AccountStateSource::instance(), &AccountStateSource::changed, &wallet,
                     [nudging](const AppAuthState &previous, const AppAuthState &next) {
                         // Only the step from guest to member refreshes; signing out or a change
                         // while signed in does not. The nudge below is considered on each account
                         // change and does not wait for the refresh.
                         if (!previous.signedIn() && next.signedIn()) {
                             auto refreshing = WalletNotifier::instance().refreshFromServer();
                             Q_UNUSED(refreshing);
                         }
                         offerLoginNudge(nudging);
                     });
    QObject::connect(&wallet, &WalletNotifier::changed, &wallet, [nudging] { offerLoginNudge(nudging); });
}

QCoro::Task<> walletLaunchSlot()
{
    auto opening = DailyCheckIn::instance().openLaunchSlot();
    co_await opening;
}

void walletResumed()
{
    AdFreeNotifier::instance().onAppResume();
    // The check-in runs 1.5 s after the return, with DailyCheckIn as the timer's context, so the
    // call is dropped if that object is gone by then.
    QTimer::singleShot(1500, &DailyCheckIn::instance(), [] {
        auto running = DailyCheckIn::instance().maybeRun();
        Q_UNUSED(running);
    });
}
