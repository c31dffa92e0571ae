#include "features/wallet/data/coin_purchase_flow.h"

#include "core/config/preference_store.h"
#include "core/state/app_scope.h"

CoinPurchaseFlow::CoinPurchaseFlow(std::function<PreferenceStore &()> prefsLoader)
    : m_prefs(prefsLoader ? std::move(prefsLoader)
                          : std::function<PreferenceStore &()>([]() -> PreferenceStore & { return AppScope::instance().prefs(); }))
{
}

QString CoinPurchaseFlow::storedKey(const QString &prefix, const QString &prefsKey)
{
    PreferenceStore &prefs = m_prefs();
    // A key kept from an interrupted purchase names what it bought (the prefix carries the option): it is sent
    // again only for that same purchase, never for another one the service would then take for a repeat.
    if (const std::optional<QString> kept = prefs.getString(prefsKey); kept && kept->startsWith(prefix + QLatin1Char(':')))
        return *kept;
    const QString key = prefix + QLatin1Char(':') + QUuid::createUuid().toString(QUuid::WithoutBraces);
    prefs.setString(prefsKey, key);
    prefs.sync();
    return key;
}

void CoinPurchaseFlow::forgetKey(const QString &prefsKey)
{
    PreferenceStore &prefs = m_prefs();
    prefs.remove(prefsKey);
    prefs.sync();
}
