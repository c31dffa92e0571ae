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
    // A key kept from an interrupted purchase is sent again by the next purchase of this kind, whatever it buys:
    // the first may have gone through with its answer lost, and the service then recognises the repeat instead of
    // charging a second time.
    if (const std::optional<QString> kept = prefs.getString(prefsKey); kept && !kept->isEmpty())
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
