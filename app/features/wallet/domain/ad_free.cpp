/*
 * Works out what the ad-free views show: the state of a bought window, the discount and starting
 * choice among the passes, and the label for the time left. Nothing here reads a clock or the
 * wallet; the moment and the balance come in as arguments. A window keeps the `active` answer of
 * the moment it was built with, while the remaining time is computed anew for the moment passed
 * in.
 */
#include "features/wallet/domain/ad_free.h"

#include "l10n/app_localizations.h"
#include "l10n/gen/keys/ad.h"

#include <cmath>

AdFreeWindow AdFreeWindow::at(const std::optional<QDateTime> &end, const QDateTime &now)
{
    return {end, end.has_value() && *end > now};
}

qint64 AdFreeWindow::remainingSeconds(const QDateTime &now) const
{
    if (!until)
        return 0;
    return std::max<qint64>(0, now.secsTo(*until));
}

QString AdFreeWindow::toString() const
{
    return QStringLiteral("AdFreeWindow(until: ") + (until ? until->toString(Qt::ISODateWithMs) : QStringLiteral("null"))
           + QStringLiteral(", active: ") + (active ? QStringLiteral("true") : QStringLiteral("false")) + QLatin1Char(')');
}

QString toString(AdFreePurchaseError error)
{
    // Indexed by the enumerator's value without a check, so the names must keep the enum's order.
    static const char *const names[] = {"guest", "insufficientCoins", "stackLimit", "network", "unknownOption", "unknown"};
    return QStringLiteral("AdFreePurchaseError.") + QLatin1String(names[int(error)]);
}

AdFreePurchaseException::AdFreePurchaseException(AdFreePurchaseError kind)
    : m_kind(kind), m_what(("AdFreePurchaseException(" + toString(kind) + ")").toStdString())
{
}

int adFreeDiscountPercent(const AdFreeOption &option, const AdFreeOptions &options)
{
    const std::optional<AdFreeOption> cheapest = options.cheapest();
    if (!cheapest || cheapest->id == option.id || option.hours == 0 || cheapest->hours == 0)
        return 0;
    const double base = double(cheapest->coins) / cheapest->hours;
    if (base <= 0)
        return 0;
    const double rate = double(option.coins) / option.hours;
    if (rate >= base)
        return 0;
    // With a cheapest pass of 10 coins for 1 hour, 120 coins for 24 hours is a rate of 5 against
    // 10, so 50 percent.
    return int(std::round((1.0 - rate / base) * 100.0));
}

std::optional<AdFreeOption> adFreeDefaultOption(const AdFreeOptions &options, qint64 balance)
{
    // Only this branch looks at the balance; the fallbacks may return a pass the user cannot
    // afford.
    if (const std::optional<AdFreeOption> day = options.byId(QStringLiteral("24h")); day && balance >= day->coins)
        return day;
    if (const std::optional<AdFreeOption> cheapest = options.cheapest())
        return cheapest;
    if (!options.options.isEmpty())
        return options.options.first();
    return std::nullopt;
}

QString adFreeRemainingLabel(const AppLocalizations &l10n, qint64 seconds)
{
    // `hours` is the whole total, not the remainder: 90000 seconds give 1 day and 25 hours, shown
    // as 1 and 1.
    const qint64 days = seconds / 86400;
    const qint64 hours = seconds / 3600;
    if (days < 1)
        return l10n.text(L10n::adFreeActiveHours, hours, seconds / 60 - hours * 60);
    return l10n.text(L10n::adFreeActiveDays, days, hours - days * 24);
}
