/*
 * Turns the wallet, ad-free and account states into maps for QML and runs the wallet page's
 * actions. The maps are built anew on every read; signals of the notifiers are forwarded to
 * `changed`, which tells bindings to read again. Claiming, watching an ad and buying share one
 * pattern: a plain method tests a busy flag, then its coroutine sets the flag, awaits the
 * notifier, clears the flag and emits `changed`. Popups go out as a request with a token, and
 * popupClosed() brings the answer back to the coroutine waiting in present(). The view can be
 * destroyed during a wait, so an OwnerGuard is tested before members are used again.
 */
#include "features/wallet/presentation/wallet_view.h"

#include "core/ads/ads_config.h"
#include "core/ads/ads_frequency_guard.h"
#include "core/ads/ads_manager.h"
#include "core/analytics/analytics_service.h"
#include "core/database/database_service.h"
#include "core/database/query_watcher.h"
#include "core/database/tables/generated/coin_transactions_table.h"
#include "core/database/tables/generated/novels_table.h"
#include "core/logging/log.h"
#include "core/platform/clock.h"
#include "core/state/app_scope.h"
#include "core/state/owner_guard.h"
#include "core/state/qml_singleton.h"
#include "features/auth/domain/account_state.h"
#include "features/wallet/data/wallet_queries.h"
#include "features/wallet/domain/wallet_tiles.h"
#include "features/wallet/presentation/check_in/daily_check_in.h"
#include "features/wallet/presentation/providers/ad_free_notifier.h"
#include "features/wallet/presentation/providers/wallet_notifier.h"
#include "l10n/app_localizations.h"
#include "l10n/gen/keys/ad.h"
#include "l10n/gen/keys/coins.h"
#include "l10n/gen/keys/common.h"
#include "l10n/gen/keys/settings.h"
#include "l10n/gen/keys/tts.h"
#include "l10n/localizations.h"

#include "core/platform/signal_wait.h"
#include <QLocale>
#include <QtMath>

namespace {

// Time comes from the scope's clock, the single source for countdowns, daily limits and the
// ad-free end in this view.
QDateTime nowLocal()
{
    return AppScope::instance().clock().now();
}

// `maxStackDays` matters for the stack limit alone; a kind without a case of its own gets the
// general text.
QString purchaseFailureText(AdFreePurchaseError kind, int maxStackDays)
{
    switch (kind) {
    case AdFreePurchaseError::guest:
        return L10n::ttsVoicesErrorSignIn();
    case AdFreePurchaseError::insufficientCoins:
        return L10n::ttsVoicesErrorNotEnough();
    case AdFreePurchaseError::stackLimit:
        return L10n::adFreeErrorStackLimit(maxStackDays);
    case AdFreePurchaseError::network:
        return L10n::ttsVoicesErrorOffline();
    default:
        return L10n::ttsVoicesErrorGeneric();
    }
}

// An exception_ptr can be looked into only by throwing it again. It must not be null, so callers
// pass std::current_exception() from inside a catch block. Something thrown that is no
// std::exception has no text to show and gets the fixed words.
QString errorText(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

// Labels are made here, in the language current at the call, so a kept map goes stale when the
// language changes.
QVariantMap calendarMap(const StreakCalendar &calendar)
{
    QVariantList stops;
    for (const StreakStop &stop : calendar.stops)
        stops.append(QVariantMap{{"day", stop.day}, {"coins", stop.coins}, {"done", stop.done}, {"isToday", stop.isToday},
                                 {"current", stop.current()}, {"label", L10n::coinsStreakStopLabel(stop.day, stop.coins)}});
    return {{"stops", stops}, {"lineSlots", calendar.lineSlots}};
}

} // namespace

// A calendar for values given by the caller instead of the wallet's state. The `true` takes the
// place of daily()'s `claimed`, so `streakDay` counts as a day already claimed. An entry that is
// no number becomes 0 and keeps its place, so later rewards stay on their days.
QVariantMap WalletView::calendarFor(int streakDay, const QVariantList &rewards)
{
    QList<int> coins;
    for (const QVariant &value : rewards)
        coins << value.toInt();
    return calendarMap(streakCalendar(streakDay, coins, true));
}

QString WalletView::streakLine(int streakDay)
{
    return DailyCheckIn::streakLine(streakDay);
}

WalletView &WalletView::instance()
{
    return AppScope::instance().get<WalletView>();
}

// QML receives the scope's own object, so C++ and QML share the busy flags and the selected
// option.
WalletView *WalletView::create(QQmlEngine *, QJSEngine *)
{
    return qmlSingleton(instance());
}

std::unique_ptr<WalletView> WalletView::create(AppScope &)
{
    return std::unique_ptr<WalletView>(new WalletView());
}

WalletView::WalletView()
{
    connect(&WalletNotifier::instance(), &WalletNotifier::changed, this, &WalletView::changed);
    connect(&AdFreeNotifier::instance(), &AdFreeNotifier::windowChanged, this, &WalletView::changed);
    connect(&AdFreeNotifier::instance(), &AdFreeNotifier::optionsChanged, this, &WalletView::changed);
    connect(&AccountStateSource::instance(), &AccountStateSource::changed, this, &WalletView::changed);
    // Bindings on the ad-free time refresh with every `changed`; code that emits `changed` need
    // not emit both.
    connect(this, &WalletView::changed, this, &WalletView::adFreeTimeChanged);
    // Every tile's and row's words are made when read: a language chosen while the wallet stays in the stack only
    // has to say so.
    connect(&CurrentLocalizations::instance(), &CurrentLocalizations::languageChanged, this, [this] {
        emit changed();
        emit transactionsChanged();
    });
}

WalletView::~WalletView() = default;

// Makes time visible: countdowns, daily resets and the ad-free remainder change without a signal
// from a notifier. The maps are compared by value with those of the last tick, and only a
// difference is announced, so calling this often costs no needless rebinding. Only this method
// updates the remembered maps, so after a change announced elsewhere the next tick emits once
// more.
void WalletView::tick()
{
    QVariantList shown{daily(), milestones(), welcome(), adTile(), banner(), adFree()};
    if (shown == m_shownByTime)
        return;
    m_shownByTime = std::move(shown);
    emit changed();
}

bool WalletView::loaded() const
{
    return WalletNotifier::instance().loaded();
}

// No error stays an empty string, so the page can test for emptiness; the surrounding words are
// added only to a real error.
QString WalletView::loadError() const
{
    const QString error = WalletNotifier::instance().loadError();
    return error.isEmpty() ? QString() : L10n::commonErrorWithDetail(error);
}

int WalletView::balance() const
{
    return int(WalletNotifier::instance().state().balance);
}

// Until the wallet is loaded the card stands at streak 0 and unclaimed. The countdown is fixed
// text made at the read, which is why tick() has to compare this map.
QVariantMap WalletView::daily() const
{
    WalletNotifier &wallet = WalletNotifier::instance();
    const CoinConfig config = wallet.config();
    const QDateTime now = nowLocal();
    const bool has = wallet.loaded();
    const WalletState &state = wallet.state();
    const int streak = has ? state.streakCount : 0;
    const bool claimed = has && !state.isDailyClaimable(now);
    // Before the claim the stored streak lacks today, hence the extra 1. Streak 6 unclaimed gives
    // the reward of day 7 and the next of day 8; after the claim the streak is 7 and the same two
    // days come out, so the figures don't jump.
    const int reward = config.rewardForStreak(claimed ? streak : streak + 1);
    const int next = config.rewardForStreak(claimed ? streak + 1 : streak + 2);
    // Tells whether the claim still open completes a week: streak 6 gives 7 % 7 == 0. Once claimed
    // it is false, even at streak 7.
    const bool weekly = !claimed && (streak + 1) % 7 == 0;
    const QVariantMap calendar = calendarMap(streakCalendar(streak, config.streakDayCoins, claimed));
    const QString countdown = formatCountdown(now.secsTo(WalletState::nextDailyReset(now)));
    return {{"streak", streak},
            {"claimed", claimed},
            {"reward", reward},
            {"next", next},
            {"weekly", weekly},
            {"title", streak == 0 ? L10n::coinsDailyTitle() : L10n::coinsDailyStreakTitle()},
            {"subtitle", L10n::coinsDailyAutoSubtitle()},
            {"streakBadge", streak >= 1 ? L10n::coinsStreakDays(streak) : QString()},
            {"claimedText", L10n::coinsDailyClaimedToday(reward)},
            {"nextText", L10n::coinsDailyNextIn(next, countdown)},
            {"buttonText", weekly ? L10n::coinsClaimWeeklyBonus(reward) : L10n::coinsClaimRegular(reward)},
            {"stops", calendar.value("stops")},
            {"lineSlots", calendar.value("lineSlots")}};
}

// Without reading tiers the map is empty, so a reader has to expect its keys to be missing.
QVariantMap WalletView::milestones() const
{
    WalletNotifier &wallet = WalletNotifier::instance();
    const CoinConfig config = wallet.config();
    if (config.readingTierCount() <= 0)
        return {};
    const QDateTime now = nowLocal();
    const bool has = wallet.loaded();
    // Both reads use the same `now`; taken at two moments around a day change, the seconds and the
    // claimed mask could belong to different days.
    const qint64 seconds = has ? wallet.state().readSecondsTodayFresh(now) : 0;
    const qint64 mask = has ? wallet.state().readRewardsClaimedMaskFresh(now) : 0;
    const ReadingMilestones m = readingMilestones(seconds, mask, config.readingTierMinutes, config.readingTierCoins, config.readingTierCount());
    QVariantList chips;
    for (const MilestoneChip &chip : m.chips)
        chips.append(QVariantMap{{"text", QStringLiteral("%1m · +%2").arg(chip.minutes).arg(chip.coins)},
                                 {"claimed", chip.claimed},
                                 {"reached", chip.reached}});
    return {{"title", L10n::coinsReadToEarn()},
            {"subtitle", m.nextTier ? L10n::coinsReadProgress(m.minutesRead, m.targetMinutes, m.targetCoins) : L10n::coinsReadAllClaimed()},
            {"upTo", QStringLiteral("up to +%1").arg(m.totalCoins)},
            {"progress", m.progress},
            {"chips", chips}};
}

QVariantMap WalletView::welcome() const
{
    WalletNotifier &wallet = WalletNotifier::instance();
    const CoinConfig config = wallet.config();
    const AppAuthState account = AccountStateSource::instance().current();
    // An account state not loaded yet counts as a guest here, so the card starts out shown and
    // goes away once a signed-in account is known.
    bool shown = !(account.loaded && !account.isGuest);
    if (config.signupBonusAmount < 1 && config.firstLoginBonusAmount < 1)
        shown = false;
    // Either flag hides the card for good, as the two bonuses are offered as alternatives. That is
    // also why "up to" takes the larger amount and not the sum: 50 and 30 read "up to +50".
    if (wallet.state().signupBonusClaimed || wallet.state().firstLoginBonusClaimed)
        shown = false;
    return {{"shown", shown},
            {"title", L10n::settingsAccountMetaWelcomeBonus()},
            {"subtitle", L10n::coinsWelcomeBonusCardSubtitle(config.signupBonusAmount, config.firstLoginBonusAmount)},
            {"upTo", QStringLiteral("up to +%1").arg(std::max(config.signupBonusAmount, config.firstLoginBonusAmount))}};
}

// With no options to choose from the price is 0. While a window is active the subtitle shows its
// remaining time, so this map changes with the clock as well.
QVariantMap WalletView::banner() const
{
    AdFreeNotifier &adFree = AdFreeNotifier::instance();
    const AdFreeWindow &window = adFree.window();
    const std::optional<AdFreeOption> cheapest = adFree.options().cheapest();
    const int price = cheapest ? cheapest->coins : 0;
    return {{"shown", currentAdsConfig().adFreeCoinsEnabled},
            {"active", window.active},
            {"title", L10n::adFreeSheetTitle()},
            {"subtitle", window.active ? adFreeRemainingLabel(AppLocalizations::of(), window.remainingSeconds(nowLocal()))
                                       : L10n::coinsAdFreeTileSubtitle(price)},
            {"pill", window.active ? L10n::coinsAdFreeTileExtend() : L10n::coinsAdFreeBannerCta()},
            {"price", price}};
}

QVariantMap WalletView::adTile() const
{
    WalletNotifier &wallet = WalletNotifier::instance();
    const CoinConfig config = wallet.config();
    // Before the wallet is loaded the whole daily cap is shown as remaining. The button also
    // depends on `m_adBusy`, so code that changes this flag has to emit `changed`.
    const int remaining = wallet.loaded() ? wallet.state().adsRemainingToday(config.adDailyCap, nowLocal()) : config.adDailyCap;
    return {{"title", L10n::coinsWatchAdTitle()},
            {"subtitle", remaining <= 0 ? L10n::coinsWatchAdLimitReached() : L10n::coinsWatchAdRemaining(remaining)},
            {"badge", QStringLiteral("+%1").arg(config.adAmount)},
            {"enabled", remaining > 0 && !m_adBusy},
            {"remaining", remaining}};
}

// The ledger is watched from the first read on, not from construction. The const getters call
// this, hence the const_cast: the watcher and its connection need a mutable view. Later calls
// return at once, so there is one watcher and one handler.
void WalletView::ensureTransactions() const
{
    if (m_transactions)
        return;
    auto *self = const_cast<WalletView *>(this);
    m_transactions = watchCoinTransactions(DatabaseService::instance().db(), self);
    // Rows are announced at once when no new title is needed, otherwise after the last lookup, so
    // labels and titles appear together. A read in between already returns the new rows, with
    // empty titles for novels not looked up yet.
    connect(m_transactions.get(), &QueryWatcherBase::updated, self, [self] {
        // The novels named by download rows, looked up once per change of the ledger.
        QStringList keys;
        for (const CoinTransactionLocal &row : self->m_transactions->value())
            if (const std::optional<DownloadRef> ref = DownloadRef::tryParse(row.refId); ref && !self->m_novelTitles.contains(ref->novelKey))
                keys << ref->novelKey;
        if (keys.isEmpty()) {
            emit self->transactionsChanged();
            return;
        }
        // The view and the keys are passed as parameters because a coroutine keeps its parameters
        // in its frame. Captures would live in the lambda object, which is gone once the coroutine
        // first suspends.
        [](WalletView *view, QStringList wanted) -> QCoro::Task<> {
            const OwnerGuard owner(view);
            for (const QString &key : wanted) {
                try {
                    auto reading = DatabaseService::instance().db().novelByKey(key);
                    const std::optional<NovelLocal> novel = co_await reading;
                    if (!owner)
                        co_return;
                    // A novel not found is stored with an empty title. The entry marks the key as
                    // asked, so later ledger changes don't look it up again; the failure branch
                    // below does the same, and one failed key doesn't stop the others.
                    view->m_novelTitles.insert(key, novel ? novel->title : QString());
                } catch (...) {
                    if (!owner)
                        co_return;
                    view->m_novelTitles.insert(key, QString());
                }
            }
            emit view->transactionsChanged();
        }(self, keys);
    });
}

// Asking is enough to start the watch. An answer of false turns true with a later
// transactionsChanged().
bool WalletView::transactionsLoaded() const
{
    ensureTransactions();
    return m_transactions->hasValue();
}

QVariantList WalletView::transactions() const
{
    ensureTransactions();
    QVariantList rows;
    // The month name is a word of the program's language, not of the system's.
    const QLocale locale(AppLocalizations::of().localeName());
    for (const CoinTransactionLocal &row : m_transactions->value()) {
        const TransactionLook look = transactionLook(row.reason, row.refId);
        // Only gains need a sign added, since a negative number brings its own: 5 becomes "+5" and
        // -20 stays "-20". A delta of 0 is no gain and reads "0".
        const bool gain = row.delta > 0;
        rows.append(QVariantMap{{"label", look.label},
                                {"icon", look.icon},
                                {"gain", gain},
                                {"amount", gain ? QStringLiteral("+%1").arg(row.delta) : QString::number(row.delta)},
                                {"date", locale.toString(row.createdAt.toLocalTime(), QStringLiteral("MMM d, HH:mm"))},
                                {"novelTitle", look.ref ? m_novelTitles.value(look.ref->novelKey) : QString()}});
    }
    return rows;
}

QVariantMap WalletView::adFree() const
{
    AdFreeNotifier &notifier = AdFreeNotifier::instance();
    const AdFreeOptions options = notifier.options();
    const qint64 balance = WalletNotifier::instance().state().balance;
    const QDateTime now = nowLocal();
    // The user's choice wins while its id is among the options; otherwise the default for the
    // balance is taken. runBuy() chooses by the same steps, and both must stay alike, or the sheet
    // would show one option and buy another.
    std::optional<AdFreeOption> chosen = options.byId(m_selectedId);
    if (!chosen)
        chosen = adFreeDefaultOption(options, balance);
    const AppLocalizations &l10n = AppLocalizations::of();
    QVariantList cards;
    // The order of the options carries meaning: the last of two or more is marked as the best
    // value. A lone option gets no mark, and a discount below 1 percent shows no badge.
    for (int i = 0; i < options.options.size(); ++i) {
        const AdFreeOption &option = options.options.at(i);
        const int discount = adFreeDiscountPercent(option, options);
        const QString label = adFreeOptionLabel(l10n, option);
        cards.append(QVariantMap{{"id", option.id},
                                 {"label", label},
                                 {"price", option.coins},
                                 {"affordable", balance >= option.coins},
                                 {"selected", chosen && chosen->id == option.id},
                                 {"discount", discount >= 1 ? QStringLiteral("\u2212%1%").arg(discount) : QString()},
                                 {"bestValue", options.options.size() >= 2 && i == options.options.size() - 1},
                                 {"accessible", label + QStringLiteral(", ") + QString::number(option.coins)}});
    }
    const AdFreeWindow &window = notifier.window();
    const int price = chosen ? chosen->coins : 0;
    // Same as balance >= price. Price 50 with balance 50 leaves 0 and is affordable; with balance
    // 49 one coin is missing, and the button offers to earn that 1.
    const bool affordable = price - balance < 1;
    // Empty in two cases: no option is chosen, or stacking the chosen one yields no end. Both set
    // `over`, and the status text reads `*preview` only when `over` is false.
    const std::optional<QDateTime> preview = chosen ? options.stackedEnd(*chosen, window.until, now) : std::nullopt;
    const bool over = !preview;
    return {{"title", L10n::adFreeSheetTitle()},
            {"balance", balance},
            {"cards", cards},
            {"chosen", chosen ? chosen->id : QString()},
            {"price", price},
            {"affordable", affordable},
            {"overCeiling", over},
            {"busy", m_buyBusy || notifier.purchaseRunning()},
            {"active", window.active},
            {"remaining", window.active ? adFreeRemainingLabel(l10n, window.remainingSeconds(now)) : QString()},
            {"status", over ? L10n::adFreeErrorStackLimit(options.maxStackDays) : L10n::adFreeSuccess(adFreeUntilLabel(*preview, now))},
            {"buttonText", affordable ? L10n::adFreeInlineCta() : L10n::adFreeCtaEarn(price - balance)}};
}

void WalletView::claimDaily()
{
    if (m_claimBusy)
        return;
    // A QCoro task starts running when called, so the busy flag is set before this method returns
    // and a second tap in the same moment is turned away. Dropping the task object doesn't stop
    // the coroutine.
    auto claiming = runClaim();
    Q_UNUSED(claiming);
}

// The amount passed is 0 because the notifier pays "daily_login" by the streak. The coins credited
// are not looked at: a day claimed already answers 0 and shows nothing, while a new balance
// arrives through the notifier's `changed`.
QCoro::Task<> WalletView::runClaim()
{
    const OwnerGuard owner(this);
    m_claimBusy = true;
    emit changed();
    try {
        auto earning = WalletNotifier::instance().earn(QStringLiteral("daily_login"), 0, WalletNotifier::instance().config());
        co_await earning;
    } catch (...) {
        if (owner)
            emit message(L10n::coinsClaimFailed(errorText(std::current_exception())), false);
    }
    // Reached after success and failure alike, so the button can't stay locked after an error.
    if (!owner)
        co_return;
    m_claimBusy = false;
    emit changed();
}

// refreshFromServer() keeps its failures to itself, so `refreshed` comes after a failed refresh
// too and a waiting indicator can end on it.
void WalletView::refresh()
{
    [](WalletView *view) -> QCoro::Task<> {
        const OwnerGuard owner(view);
        auto refreshing = WalletNotifier::instance().refreshFromServer();
        co_await refreshing;
        if (owner)
            emit view->refreshed();
    }(this);
}

// Can be called at each opening of the page: the notifier decides whether the bonus is due, and an
// answer of 0 shows no popup.
void WalletView::screenOpened()
{
    auto granting = runOpenBonus();
    Q_UNUSED(granting);
}

QCoro::Task<> WalletView::runOpenBonus()
{
    const OwnerGuard owner(this);
    try {
        WalletNotifier &wallet = WalletNotifier::instance();
        auto granting = wallet.grantWalletOpenBonusIfEligible(wallet.config());
        const int granted = co_await granting;
        if (!owner || granted <= 0)
            co_return;
        auto showing = present(QStringLiteral("reward"), {{"amount", granted},
                                                          {"title", L10n::coinsWelcomeBonusTitle()},
                                                          {"message", L10n::coinsWelcomeBonusMessage(granted)}});
        co_await showing;
    } catch (...) {
        // The bonus is a courtesy: a failure shows nothing and changes nothing on the page.
    }
}

void WalletView::watchAd()
{
    if (m_adBusy)
        return;
    auto watching = runWatchAd();
    Q_UNUSED(watching);
}

// Loads an ad, shows it, waits for its result and then pays. `m_adBusy` stays set through the
// reward popup, so no second ad starts before that is closed. Messages are emitted only while an
// earn sheet is open to show them.
QCoro::Task<> WalletView::runWatchAd()
{
    const OwnerGuard owner(this);
    m_adBusy = true;
    emit changed();
    try {
        auto ensuring = AdsManager::instance().ensureRewarded();
        const bool ready = co_await ensuring;
        if (!owner)
            co_return;
        if (!ready) {
            if (m_earnSheets > 0)
                emit message(L10n::coinsAdNotReady(), false);
        } else {
            // Three states: empty while the ad runs, false when it ended without a reward, true
            // when one was earned. The callback stores the answer before it emits, so the loop
            // below finds it on waking, and doesn't wait at all if the answer came at once.
            auto earned = std::make_shared<std::optional<bool>>();
            AdsManager::instance().showRewarded([this, earned](bool reward) {
                *earned = reward;
                // The ad borrows the popup signal as a wake-up. Token -1 belongs to no popup, so
                // coroutines in present() wake, see no answer of their own and go on waiting.
                emit popupFinished(-1, reward);
            });
            // Ends when the page goes too (the quit): a wait that never resumed kept its frame for ever.
            while (owner && !earned->has_value()) {
                auto waiting = nextSignalValueOrGone<int>(this, &WalletView::popupFinished);
                co_await waiting;
            }
            // A reward earned starts the grace after a rewarded ad, whether or not the sheet is still there;
            // the coins are paid only into a sheet that is still open.
            if (owner && earned->value_or(false))
                AdsFrequencyGuard::instance().recordRewardedShown();
            if (owner && earned->value_or(false) && m_earnSheets > 0) {
                WalletNotifier &wallet = WalletNotifier::instance();
                const CoinConfig config = wallet.config();
                // One copy of the configuration gives both the amount and the rules of the credit,
                // so a configuration changed during the wait can't mix the two.
                auto earning = wallet.earn(QStringLiteral("rewarded_ad"), config.adAmount, config);
                const int coins = co_await earning;
                // 0 coins means the day's cap was reached, locally or by the service's answer, so
                // the limit message is shown instead of thanks.
                if (owner && coins > 0) {
                    auto showing = present(QStringLiteral("reward"), {{"amount", coins},
                                                                      {"title", L10n::coinsAdThanksTitle()},
                                                                      {"message", L10n::coinsAdThanksMessage()}});
                    co_await showing;
                } else if (owner && m_earnSheets > 0) {
                    emit message(L10n::coinsWatchAdLimitReached(), false);
                }
            }
        }
    } catch (...) {
        if (owner && m_earnSheets > 0)
            emit message(L10n::coinsAdError(errorText(std::current_exception())), false);
    }
    if (!owner)
        co_return;
    m_adBusy = false;
    emit changed();
}

// The choice is frozen during a purchase, so the sheet keeps showing the option being paid for. An
// unknown id is harmless: adFree() and runBuy() fall back to the default option.
void WalletView::selectAdFreeOption(const QString &id)
{
    if (m_buyBusy)
        return;
    m_selectedId = id;
    emit changed();
}

// To be called when the sheet opens: it drops the earlier choice, so the default for the present
// balance applies again.
void WalletView::resetAdFreeSheet(const QString &source)
{
    m_selectedId.clear();
    m_source = source;
    m_shortageLogged = false;
    AnalyticsService::instance().logEvent(QStringLiteral("ad_free_sheet_shown"), {{QStringLiteral("source"), source}});
    // Not awaited. The shortage test below works on the options at hand at this moment; options
    // arriving later reach the sheet through optionsChanged.
    auto loading = AdFreeNotifier::instance().loadOptions();
    Q_UNUSED(loading);
    const AdFreeOptions options = AdFreeNotifier::instance().options();
    const qint64 balance = WalletNotifier::instance().state().balance;
    const std::optional<AdFreeOption> cheapest = options.cheapest();
    // Cheapest 50 with balance 30 logs a shortage of 20; a balance equal to the price logs
    // nothing, and neither does an empty list of options.
    if (cheapest && cheapest->coins > balance) {
        m_shortageLogged = true;
        AnalyticsService::instance().logEvent(QStringLiteral("ad_free_insufficient"), {{QStringLiteral("option"), cheapest->id},
                                                                                       {QStringLiteral("short_by"), cheapest->coins - balance},
                                                                                       {QStringLiteral("source"), source}});
    }
    emit changed();
}

void WalletView::buyAdFree(const QString &source)
{
    if (m_buyBusy)
        return;
    auto buying = runBuy(source);
    Q_UNUSED(buying);
}

QCoro::Task<> WalletView::runBuy(QString source)
{
    const OwnerGuard owner(this);
    AdFreeNotifier &notifier = AdFreeNotifier::instance();
    const AdFreeOptions options = notifier.options();
    std::optional<AdFreeOption> chosen = options.byId(m_selectedId);
    if (!chosen)
        chosen = adFreeDefaultOption(options, WalletNotifier::instance().state().balance);
    // With nothing to buy it ends before the busy flag is set, so there is nothing to undo and no
    // signal is sent.
    if (!chosen)
        co_return;
    m_buyBusy = true;
    emit changed();
    try {
        // The purchase gets the same copy of the options the choice was made from, and the stack
        // limit in a failure text comes from it too.
        auto buying = notifier.buy(*chosen, options, source);
        const AdFreePurchaseResult result = co_await buying;
        if (!owner)
            co_return;
        // Cleared before adFreeBought goes out, so a handler reading adFree() doesn't find this
        // purchase still marked as busy. The failure branches keep the same order.
        m_buyBusy = false;
        emit changed();
        emit adFreeBought(L10n::adFreeSuccess(adFreeUntilLabel(result.adFreeUntil, nowLocal())));
    } catch (const AdFreePurchaseException &e) {
        if (!owner)
            co_return;
        m_buyBusy = false;
        emit changed();
        emit adFreeFailed();
        emit message(purchaseFailureText(e.kind(), options.maxStackDays), false);
    } catch (...) {
        // Anything else (a failed write of the end) is shown as the general failure; the sheet stays usable.
        if (!owner)
            co_return;
        m_buyBusy = false;
        emit changed();
        emit message(L10n::ttsVoicesErrorGeneric(), false);
    }
}

// Meant for a price above the balance. The second argument is the plural ending: 1 missing coin
// passes an empty one, 5 pass "s".
QString WalletView::insufficientMessage(int balance, int price) const
{
    const int needed = price - balance;
    return L10n::coinsInsufficientMessage(needed, needed == 1 ? QString() : QStringLiteral("s"));
}

// The page must call this with the token it got from popupRequested; until then the matching
// present() goes on waiting. A token nobody waits for changes no answer.
void WalletView::popupClosed(int token, bool result)
{
    emit popupFinished(token, result);
}

// Shows a popup and resumes with its answer. If a presenter hook is set and reports false, no
// request is sent and the answer is false at once; it is false as well when the view goes before
// an answer comes.
QCoro::Task<bool> WalletView::present(QString kind, QVariantMap arguments)
{
    if (attachPresenter && !attachPresenter())
        co_return false;
    const OwnerGuard owner(this);
    const int token = ++m_nextToken;
    auto result = std::make_shared<std::optional<bool>>();
    // Connected before the request goes out, so an answer given inside the popupRequested handler
    // is kept. This connection stores only the answer with its own token; the loop below wakes for
    // any popup, or an ad, and waits again while `result` is empty.
    const QMetaObject::Connection connection = connect(this, &WalletView::popupFinished, this, [token, result](int finished, bool answer) {
        if (finished == token)
            *result = answer;
    });
    emit popupRequested(token, kind, arguments);
    // Ends when the page goes too (the quit): a wait that never resumed kept its frame, and its callers', for ever.
    while (owner && !result->has_value()) {
        auto waiting = nextSignalValueOrGone<int>(this, &WalletView::popupFinished);
        co_await waiting;
    }
    // Without this each popup shown would leave its handler connected for the rest of the view's
    // life. When the view is gone, its connections went with it.
    if (owner)
        disconnect(connection);
    co_return result->value_or(false);
}

// Places six dots a sixth of a turn apart around the centre of a w by h area. Only the fraction of
// `t` counts, for t of 0 or more, so an animation from 0 to 1 repeats without a jump. The first
// dot at t = 0.25 has phase 0.25 and angle 90 degrees: orbit 58, so x = w/2 and y = h/2 + 58,
// radius 4, opacity about 0.74. Opacity peaks at phase 0.5 and falls to 0.1 at both ends of the
// turn.
QVariantList WalletView::sparkDots(double t, double w, double h)
{
    QVariantList dots;
    for (int i = 0; i < 6; ++i) {
        const double phase = std::fmod(i / 6.0 + t, 1.0);
        const double angle = phase * 2 * M_PI;
        const double orbit = 58 + 4 * std::sin(2 * angle);
        dots.append(QVariantMap{{"x", w / 2 + std::cos(angle) * orbit},
                                {"y", h / 2 + std::sin(angle) * orbit},
                                {"r", 2.5 + 1.5 * std::sin(angle)},
                                {"opacity", 0.1 + 0.9 * std::clamp(std::sin(phase * M_PI), 0.0, 1.0)}});
    }
    return dots;
}
