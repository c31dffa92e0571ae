#pragma once

#include "core/ads/interstitial_flow.h"

#include <QDateTime>
#include <QString>
#include <exception>
#include <optional>
#include <string>

class AppLocalizations;

// Bought ad-free time as screens watch it: the end, and whether it lay ahead when the window was computed.
struct AdFreeWindow {
    std::optional<QDateTime> until;
    bool active = false;

    static AdFreeWindow at(const std::optional<QDateTime> &end, const QDateTime &now);
    // Time left at `now`, never negative.
    qint64 remainingSeconds(const QDateTime &now) const;
    QString toString() const;
    bool operator==(const AdFreeWindow &) const = default;
};

struct AdFreePurchaseResult {
    int spent = 0;
    QDateTime adFreeUntil;
};

enum class AdFreePurchaseError { guest, insufficientCoins, stackLimit, network, unknownOption, unknown };
QString toString(AdFreePurchaseError error);

class AdFreePurchaseException : public std::exception
{
public:
    explicit AdFreePurchaseException(AdFreePurchaseError kind);
    AdFreePurchaseError kind() const { return m_kind; }
    const char *what() const noexcept override { return m_what.c_str(); }

private:
    AdFreePurchaseError m_kind;
    std::string m_what;
};

// The discount a pass shows against the cheapest one's price per hour, in whole percent (0 for none).
int adFreeDiscountPercent(const AdFreeOption &option, const AdFreeOptions &options);
// The option a sheet starts on: "24h" when the balance covers it, else the cheapest, else the first.
std::optional<AdFreeOption> adFreeDefaultOption(const AdFreeOptions &options, qint64 balance);
// "12 hours" below a day or for hours that are no whole number of days, else "2 days".
// adFreeOptionLabel (the option's length as text) is declared with AdFreeOption, in core/ads/interstitial_flow.h.
// Days and hours from one day up, hours and minutes below.
QString adFreeRemainingLabel(const AppLocalizations &l10n, qint64 seconds);
