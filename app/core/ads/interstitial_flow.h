#pragma once

#include <QVariantMap>

#include "core/ads/ads_config.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QLocale>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class AppScope;

// Ad-free time sold for coins.
struct AdFreeOption {
    QString id;
    int hours = 0;
    int coins = 0;
    bool operator==(const AdFreeOption &) const = default;
};

struct AdFreeOptions {
    QList<AdFreeOption> options;
    int maxStackDays = 30;
    // "1h" for 60 coins, "24h" for 300, "7d" (168 hours) for 1,000; at most 30 days stacked.
    static AdFreeOptions builtIn();
    // The service's list: usable options in order ("id" a non-empty text, "hours" and "price_coins" numbers,
    // truncated); without any usable option the built-in ones with their 30 days, whatever the ceiling says.
    static AdFreeOptions fromJson(const QJsonObject &json);
    // The option of the fewest coins (the first of equals); none without options.
    std::optional<AdFreeOption> cheapest() const;
    std::optional<AdFreeOption> byId(const QString &id) const;
    // The end buying `option` at `now` gives: added to a current end still ahead, else to now; none when it
    // would pass now + the ceiling (an end exactly at the ceiling is allowed).
    std::optional<QDateTime> stackedEnd(const AdFreeOption &option, const std::optional<QDateTime> &currentEnd,
                                        const QDateTime &now) const;
};

// The coins area as the heads-up sheet before an interstitial sees it. This build has no coins: the wallet
// never loads, an ad pays nothing and the earn-coins sheet does not exist, until the coins area fills it.
struct CoinSettings {
    int coinsPerRewardedAd = 0;
    int dailyRewardedAdCap = 0;
};
struct AdWalletState {
    qint64 balance = 0;
    QDate lastAdClaimDay;
    int adClaimsToday = 0;
};

class AdCoinWallet
{
public:
    virtual ~AdCoinWallet() = default;
    static AdCoinWallet &instance();
    static std::unique_ptr<AdCoinWallet> create(AppScope &);
    virtual CoinSettings settings() const { return {}; }
    // None while the wallet has not loaded.
    virtual std::optional<AdWalletState> state() const { return std::nullopt; }
    // Credits the coins of one watched ad and answers the coins actually credited (0 at the daily limit).
    virtual QCoro::Task<int> earn(QString source, int amount, CoinSettings settings);
    // The wallet's sheet of ways to earn coins; completes when it closes.
    virtual QCoro::Task<> showEarnCoinsSheet();
};

// Buying ad-free time with coins. No purchase is possible in this build until the coins area fills it.
enum class AdFreePurchaseFailure { insufficientCoins, network, stackLimit, other };
struct AdFreePurchase {
    // The new end of the ad-free time when the purchase went through.
    std::optional<QDateTime> until;
    AdFreePurchaseFailure failure = AdFreePurchaseFailure::other;
};

class AdFreePurchases
{
public:
    virtual ~AdFreePurchases() = default;
    static AdFreePurchases &instance();
    static std::unique_ptr<AdFreePurchases> create(AppScope &);
    // The options on sale; none until they are known (the built-in options stand in).
    virtual std::optional<AdFreeOptions> options() const { return std::nullopt; }
    virtual QCoro::Task<AdFreePurchase> buy(AdFreeOption option, AdFreeOptions options, QString source);
};

// What the heads-up sheet offers, and what the user chose there.
struct PreAdSheetOffer {
    qint64 balance = 0;
    int countdownSeconds = 0;
    // Coins one rewarded ad would earn; none when no ad is loaded or none is left today.
    std::optional<int> coinsPerAd;
    int skipMinutes = 0;
    bool skipOffered = false;
    std::optional<AdFreeOption> adFreeOption;
};
enum class PreAdChoice { continueAd, earnCoins, spendCoins, watchRewarded, dismissed };

class AppLocalizations;
// The option's length as its buttons name it: hours below a day or off whole days, else days.
QString adFreeOptionLabel(const AppLocalizations &l10n, const AdFreeOption &option);
// What the heads-up sheet shows, as its view reads it: balance, countdownSeconds (never negative), skipMinutes,
// skipOffered, and when given coinsPerAd, optionPrice and optionLength.
QVariantMap preAdSheetOfferMap(const PreAdSheetOffer &offer, const AppLocalizations &l10n);
// The sheet's answer by name ("continueAd", "watchRewarded", "earnCoins", "spendCoins"); anything else, a sheet
// closed by other means.
PreAdChoice preAdChoiceFromName(const QString &name);

// The screen that runs the flow (the reader): whether it is still shown, its switches, its heads-up sheet, its
// messages and its speech. The defaults are a screen without a sheet, messages or speech.
class PrePromptHost
{
public:
    virtual ~PrePromptHost() = default;
    virtual bool mounted() const { return true; }
    virtual bool adsDisabledForUser() const { return ::adsDisabledForUser(); }
    virtual AdsConfig adsConfig() const { return currentAdsConfig(); }
    virtual QCoro::Task<PreAdChoice> showPreAdSheet(PreAdSheetOffer offer);
    // Replaces the current message; 0 ms is the default duration.
    virtual void snack(const QString &, int /*durationMs*/ = 0) {}
    virtual bool speechPlaying() const { return false; }
    virtual void pauseSpeech() {}
    virtual void resumeSpeech() {}
};

// The one road by which the reader shows an interstitial: the user switch, the pacing rule and a loaded ad; then
// the ad counts as shown, and the heads-up sheet offers to skip it by a rewarded ad, to buy ad-free time with
// coins or to earn coins, before the ad shows. With ads off for every user here, it finishes at its first step.
// `onComplete` runs exactly once, after speech the flow paused has resumed.
QCoro::Task<> runInterstitialWithPrePrompt(std::shared_ptr<PrePromptHost> host, QString source,
                                           std::function<void()> onComplete);

// The end of ad-free time as the messages show it: hour and minute today, else the day and the time. Without a
// locale it is written in the program's language, since it stands inside that language's texts.
QString adFreeUntilLabel(const QDateTime &until, const QDateTime &now, const QString &localeName);
QString adFreeUntilLabel(const QDateTime &until, const QDateTime &now);
