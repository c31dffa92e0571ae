/*
 * Carries one interstitial request from its first gate to its completion callback, and holds the
 * coin, ad-free and sheet types it uses. The flow is a single coroutine: gates, speech pause,
 * pacing record, a loop around the heads-up sheet, then the ad. Ad calls that answer by callback
 * are bridged to futures through a shared promise, so the coroutine can await them. Wallet and
 * purchases are looked up in AppScope; their base versions here credit nothing and sell nothing.
 * Since the screen may go away during an await, the flow asks the host again before it shows a
 * message.
 */
#include "core/ads/interstitial_flow.h"

#include "core/ads/ads_frequency_guard.h"
#include "core/ads/ads_manager.h"
#include "core/analytics/analytics_service.h"
#include "core/platform/clock.h"
#include "core/state/app_scope.h"
#include "l10n/app_localizations.h"
#include "l10n/gen/keys/ad.h"
#include "l10n/gen/keys/coins.h"
#include "l10n/gen/keys/reader.h"
#include "l10n/gen/keys/tts.h"
#include "l10n/l10n_format.h"

#include <QCoro/QCoroFuture>
#include <QPromise>

#include <QJsonArray>

#include <algorithm>
#include <cmath>

AdFreeOptions AdFreeOptions::builtIn()
{
    return {{{QStringLiteral("1h"), 1, 60}, {QStringLiteral("24h"), 24, 300}, {QStringLiteral("7d"), 168, 1000}}, 30};
}

AdFreeOptions AdFreeOptions::fromJson(const QJsonObject &json)
{
    AdFreeOptions read;
    const QJsonValue list = json.value(QLatin1String("options"));
    if (list.isArray()) {
        for (const QJsonValue &item : list.toArray()) {
            if (!item.isObject())
                continue;
            const QJsonObject o = item.toObject();
            const QJsonValue id = o.value(QLatin1String("id")), hours = o.value(QLatin1String("hours")),
                             price = o.value(QLatin1String("price_coins"));
            // A missing key reads as an undefined value and fails these type tests just as a wrong
            // type does, so a price sent as the text "60" drops that entry alone and the rest of
            // the list still counts.
            if (!id.isString() || id.toString().isEmpty() || !hours.isDouble() || !price.isDouble())
                continue;
            read.options.append({id.toString(), int(std::trunc(hours.toDouble())), int(std::trunc(price.toDouble()))});
        }
    }
    if (read.options.isEmpty())
        return builtIn();
    const QJsonValue days = json.value(QLatin1String("max_stack_days"));
    read.maxStackDays = days.isDouble() ? int(std::trunc(days.toDouble())) : 30;
    return read;
}

std::optional<AdFreeOption> AdFreeOptions::byId(const QString &id) const
{
    for (const AdFreeOption &option : options)
        if (option.id == id)
            return option;
    return std::nullopt;
}

// With a ceiling of 30 days and a current end 29 days ahead, "24h" lands exactly on day 30 and is
// accepted, while "7d" would reach day 36 and gives none.
std::optional<QDateTime> AdFreeOptions::stackedEnd(const AdFreeOption &option, const std::optional<QDateTime> &currentEnd,
                                                   const QDateTime &now) const
{
    // An end already past must not be the base: one hour added to an end two hours ago would still
    // lie in the past.
    const QDateTime base = currentEnd && *currentEnd > now ? *currentEnd : now;
    // Widened before multiplying, so a large hour count doesn't overflow int when turned into
    // seconds.
    const QDateTime end = base.addSecs(qint64(option.hours) * 3600);
    if (end > now.addSecs(qint64(maxStackDays) * 24 * 3600))
        return std::nullopt;
    return end;
}

std::optional<AdFreeOption> AdFreeOptions::cheapest() const
{
    std::optional<AdFreeOption> best;
    for (const AdFreeOption &option : options)
        if (!best || option.coins < best->coins)
            best = option;
    return best;
}

AdCoinWallet &AdCoinWallet::instance()
{
    return AppScope::instance().get<AdCoinWallet>();
}

std::unique_ptr<AdCoinWallet> AdCoinWallet::create(AppScope &)
{
    return std::make_unique<AdCoinWallet>();
}

// Answers 0 coins, which earnCoinsByAd reports with the daily-limit message.
QCoro::Task<int> AdCoinWallet::earn(QString, int, CoinSettings)
{
    co_return 0;
}

QCoro::Task<> AdCoinWallet::showEarnCoinsSheet()
{
    co_return;
}

AdFreePurchases &AdFreePurchases::instance()
{
    return AppScope::instance().get<AdFreePurchases>();
}

std::unique_ptr<AdFreePurchases> AdFreePurchases::create(AppScope &)
{
    return std::make_unique<AdFreePurchases>();
}

// The default result has no end and the failure `other`, so the flow shows the generic error text
// and goes on to the interstitial.
QCoro::Task<AdFreePurchase> AdFreePurchases::buy(AdFreeOption, AdFreeOptions, QString)
{
    co_return AdFreePurchase{};
}

// 24 hours reads as 1 day and 168 as 7 days, but 36 stays in hours because whole days would lose
// the half.
QString adFreeOptionLabel(const AppLocalizations &l10n, const AdFreeOption &option)
{
    if (option.hours < 24 || option.hours % 24 != 0)
        return l10n.text(L10n::adFreeOptionHours, option.hours);
    return l10n.text(L10n::adFreeOptionDays, option.hours / 24);
}

QVariantMap preAdSheetOfferMap(const PreAdSheetOffer &offer, const AppLocalizations &l10n)
{
    QVariantMap map{{QStringLiteral("balance"), offer.balance},
                    {QStringLiteral("countdownSeconds"), std::max(offer.countdownSeconds, 0)},
                    {QStringLiteral("skipMinutes"), offer.skipMinutes},
                    {QStringLiteral("skipOffered"), offer.skipOffered}};
    // Optional parts are left out instead of sent as zero, so the key's presence is what tells the
    // view there is an offer; the two option keys come together or not at all.
    if (offer.coinsPerAd)
        map.insert(QStringLiteral("coinsPerAd"), *offer.coinsPerAd);
    if (offer.adFreeOption) {
        map.insert(QStringLiteral("optionPrice"), offer.adFreeOption->coins);
        map.insert(QStringLiteral("optionLength"), adFreeOptionLabel(l10n, *offer.adFreeOption));
    }
    return map;
}

PreAdChoice preAdChoiceFromName(const QString &name)
{
    if (name == QLatin1String("continueAd"))
        return PreAdChoice::continueAd;
    if (name == QLatin1String("watchRewarded"))
        return PreAdChoice::watchRewarded;
    if (name == QLatin1String("earnCoins"))
        return PreAdChoice::earnCoins;
    if (name == QLatin1String("spendCoins"))
        return PreAdChoice::spendCoins;
    return PreAdChoice::dismissed;
}

// A host without a sheet answers at once with continueAd, which leads the flow straight to the
// interstitial.
QCoro::Task<PreAdChoice> PrePromptHost::showPreAdSheet(PreAdSheetOffer)
{
    co_return PreAdChoice::continueAd;
}

QString adFreeUntilLabel(const QDateTime &until, const QDateTime &now, const QString &localeName)
{
    // Skeletons, not fixed patterns: each language orders the month and the day its own way ("4 févr." in French).
    const QDateTime local = until.toLocalTime();
    const QString time = l10nTime(localeName, local.time(), "Hm");
    // Both sides are compared as local dates, because the UTC date can differ from the user's near
    // midnight. At 23:30, an end at 00:30 is an hour away yet gets its day written out.
    if (local.date() == now.toLocalTime().date())
        return time;
    return l10nDate(localeName, local.date(), "MMMd") + QLatin1Char(' ') + time;
}

QString adFreeUntilLabel(const QDateTime &until, const QDateTime &now)
{
    return adFreeUntilLabel(until, now, AppLocalizations::of().localeName());
}

namespace {

// Awaits the rewarded ad's single callback as a bool. The promise can't be copied, so the callback
// shares it through a pointer; the result is added before finish because the awaiting side reads
// it as soon as it resumes.
QCoro::Task<bool> showRewardedAd()
{
    auto promise = std::make_shared<QPromise<bool>>();
    QFuture<bool> future = promise->future();
    promise->start();
    AdsManager::instance().showRewarded([promise](bool earned) {
        promise->addResult(earned);
        promise->finish();
    });
    co_await future;
    co_return future.result();
}

QString text(const auto &key, const auto &...args)
{
    return AppLocalizations::of().text(key, args...);
}

// Rewarded ads the wallet still pays for today.
int rewardedAdsLeftToday(const CoinSettings &settings, const std::optional<AdWalletState> &wallet, const QDate &today)
{
    const int cap = settings.dailyRewardedAdCap;
    // The stored count belongs to the day of the last claim; on another day, or with no wallet
    // loaded, the full cap applies.
    if (!wallet || wallet->lastAdClaimDay != today)
        return cap;
    // A cap of 5 with 2 claims leaves 3, and with 7 claims leaves 0, not -2. The inner max keeps
    // the upper bound from falling below the lower one, which std::clamp requires.
    return std::clamp(cap - wallet->adClaimsToday, 0, std::max(cap, 0));
}

void logSource(const char *event, const QString &source)
{
    AnalyticsService::instance().logEvent(QString::fromLatin1(event), {{QStringLiteral("source"), source}});
}

QCoro::Task<> earnCoinsByAd(PrePromptHost &host, CoinSettings settings)
{
    AnalyticsService::instance().logEvent(QStringLiteral("pre_ad_earn_by_ad_tapped"));
    auto showing = showRewardedAd();
    const bool earned = co_await showing;
    if (!earned)
        co_return;
    // Recorded as soon as the ad is earned and before the credit, so the ad counts for pacing even
    // when the wallet pays 0.
    AdsFrequencyGuard::instance().recordRewardedShown();
    auto crediting = AdCoinWallet::instance().earn(QStringLiteral("rewarded_ad"), settings.coinsPerRewardedAd, settings);
    const int credited = co_await crediting;
    if (host.mounted())
        host.snack(credited == 0 ? text(L10n::coinsWatchAdLimitReached) : text(L10n::coinsEarned, qint64(credited)));
}

// Coin, network and generic failures reuse the voice shop's texts; the stack limit alone has its
// own, since it names the number of days.
QString purchaseFailureText(AdFreePurchaseFailure failure, int maxStackDays)
{
    switch (failure) {
    case AdFreePurchaseFailure::insufficientCoins:
        return text(L10n::ttsVoicesErrorNotEnough);
    case AdFreePurchaseFailure::network:
        return text(L10n::ttsVoicesErrorOffline);
    case AdFreePurchaseFailure::stackLimit:
        return text(L10n::adFreeErrorStackLimit, qint64(maxStackDays));
    case AdFreePurchaseFailure::other:
        break;
    }
    return text(L10n::ttsVoicesErrorGeneric);
}

} // namespace

// Holds the host by shared pointer, so it outlives every await here; whether it is still on screen
// is a separate question, answered by mounted().
QCoro::Task<> runInterstitialWithPrePrompt(std::shared_ptr<PrePromptHost> host, QString source,
                                           std::function<void()> onComplete)
{
    bool done = false;
    bool pausedSpeech = false;
    // Every exit goes through here. The flag lets only the first call act, and speech is resumed
    // only if this flow paused it, so a reader who wasn't listening doesn't hear it start.
    const auto finish = [&] {
        if (done)
            return;
        done = true;
        if (pausedSpeech)
            host->resumeSpeech();
        if (onComplete)
            onComplete();
    };
    if (host->adsDisabledForUser())
        co_return finish();
    const AdsConfig config = host->adsConfig();
    AdsFrequencyGuard &guard = AdsFrequencyGuard::instance();
    if (!guard.canShowInterstitial(config))
        co_return finish();
    AdsManager &ads = AdsManager::instance();
    // With nothing loaded, the reader isn't kept waiting: a load is started for a later turn and
    // this one completes. It stands before the pacing record, so a turn without an ad uses up
    // nothing.
    if (!ads.isInterstitialReady()) {
        ads.preloadInterstitial();
        co_return finish();
    }
    if (host->speechPlaying()) {
        host->pauseSpeech();
        pausedSpeech = true;
    }
    // From here the ad counts as shown for pacing, whatever the user picks on the sheet.
    guard.recordInterstitialShown();

    if (config.interstitialPrePromptEnabled) {
        if (!host->mounted())
            co_return finish();
        // Kept for the whole loop, so the option offered, the one bought and the day limit in the
        // error text come from the same list.
        const AdFreeOptions options = AdFreePurchases::instance().options().value_or(AdFreeOptions::builtIn());
        const std::optional<AdFreeOption> offered =
            config.adFreeCoinsEnabled ? options.cheapest() : std::optional<AdFreeOption>();
        logSource("pre_ad_prompt_shown", source);
        int countdown = config.interstitialPrePromptCountdownSeconds;
        // Only the earn-coins choice can come round again. Each round rebuilds the offer, since
        // watching an ad changes both the wallet and which ads are ready.
        for (;;) {
            const bool skipOffered =
                config.rewardedEnabled && config.interstitialPrePromptRewardedSkipEnabled && ads.isRewardedReady();
            AdCoinWallet &wallet = AdCoinWallet::instance();
            const CoinSettings coins = wallet.settings();
            const std::optional<AdWalletState> state = wallet.state();
            const QDate today = AppScope::instance().clock().now().toLocalTime().date();
            PreAdSheetOffer offer;
            offer.balance = state ? state->balance : 0;
            offer.countdownSeconds = countdown;
            // Also decides what the earn button does below: with a value it plays a rewarded ad,
            // without one it opens the wallet's own sheet.
            if (ads.isRewardedReady() && rewardedAdsLeftToday(coins, state, today) > 0)
                offer.coinsPerAd = coins.coinsPerRewardedAd;
            offer.skipMinutes = config.rewardedSkipAdsMinutes;
            offer.skipOffered = skipOffered;
            offer.adFreeOption = offered;
            auto asking = host->showPreAdSheet(offer);
            const PreAdChoice choice = co_await asking;

            if (choice == PreAdChoice::earnCoins) {
                logSource("pre_ad_earn_coins_tapped", source);
                if (host->mounted()) {
                    if (!offer.coinsPerAd) {
                        auto sheet = wallet.showEarnCoinsSheet();
                        co_await sheet;
                    } else {
                        auto earning = earnCoinsByAd(*host, coins);
                        co_await earning;
                    }
                }
                // Asked again after the await, as both may have changed meanwhile; either one ends
                // the flow without the interstitial. Otherwise the sheet returns with no
                // countdown, so the user doesn't wait twice.
                if (host->mounted() && !host->adsDisabledForUser()) {
                    countdown = 0;
                    continue;
                }
                co_return finish();
            }
            // Without an offered option this choice falls through to the last break and the
            // interstitial shows.
            if (choice == PreAdChoice::spendCoins && offered) {
                logSource("pre_ad_spend_coins_tapped", source);
                auto buying = AdFreePurchases::instance().buy(*offered, options, QStringLiteral("pre_ad_sheet"));
                const AdFreePurchase bought = co_await buying;
                if (bought.until) {
                    if (host->mounted())
                        host->snack(text(L10n::adFreeSuccess,
                                         adFreeUntilLabel(*bought.until, AppScope::instance().clock().now())));
                    co_return finish();
                }
                if (host->mounted())
                    host->snack(purchaseFailureText(bought.failure, options.maxStackDays));
                // A failed purchase leaves the loop, so the interstitial follows the error
                // message.
                break;
            }
            if (choice == PreAdChoice::watchRewarded) {
                logSource("pre_ad_rewarded_skip_tapped", source);
                auto showing = showRewardedAd();
                const bool earned = co_await showing;
                // A rewarded ad closed before it was earned grants nothing, and the interstitial
                // still shows.
                if (!earned)
                    break;
                guard.recordRewardedShown();
                const int minutes = config.rewardedSkipAdsMinutes;
                // The earned window replaces this interstitial too: the flow finishes below
                // without showing it.
                guard.grantFullscreenAdFreeWindow(std::chrono::minutes(minutes));
                AnalyticsService::instance().logEvent(QStringLiteral("pre_ad_rewarded_skip_earned"),
                                                      {{QStringLiteral("source"), source},
                                                       {QStringLiteral("minutes"), minutes}});
                if (host->mounted())
                    host->snack(text(L10n::readerAdSkipGranted, qint64(minutes)), 5000);
                co_return finish();
            }
            // Continuing and closing the sheet end alike: neither avoids the ad.
            break;
        }
    }

    logSource("interstitial_shown", source);
    // The flow waits here until the ad closes, so speech doesn't resume and onComplete doesn't run
    // underneath it.
    auto closed = std::make_shared<QPromise<void>>();
    QFuture<void> future = closed->future();
    closed->start();
    ads.showInterstitial([closed] { closed->finish(); });
    co_await future;
    finish();
}
