/*
 * Registers the wallet and ad-free routes on the given FakeApiServer and answers them from the
 * public fields, which a test fills beforehand and reads afterwards. The handlers capture this, so
 * the object must outlive any request that can reach them. The sync and purchase routes record the
 * body first, then ask their hook, and change state just when the hook gives no reply.
 */
#include "support/fake_wallet_service.h"

#include <QJsonArray>

FakeWalletService::FakeWalletService(FakeApiServer &api)
{
    api.on("GET", QStringLiteral("/wallet"), [this](const FakeHttpRequest &) {
        if (onBalance)
            if (const std::optional<FakeHttpReply> reply = onBalance())
                return *reply;
        return FakeHttpReply::json(QJsonObject{{"balance", balance}});
    });
    api.on("POST", QStringLiteral("/wallet/sync"), [this](const FakeHttpRequest &request) {
        const QJsonObject body = request.json().toObject();
        // Recorded before the hook runs, so a sync that onSync answers still counts in
        // syncCount(). Its key stays unapplied, and a retry with the same key takes effect.
        syncs.append(body);
        if (onSync)
            if (const std::optional<FakeHttpReply> reply = onSync(body))
                return *reply;
        const QString key = body.value("idempotency_key").toString();
        // From a balance of 50, a delta of -20 gives 30; the same key again changes nothing and
        // answers the balance of that moment, not the one first reported.
        if (!appliedKeys.contains(key)) {
            appliedKeys.insert(key);
            balance += body.value("delta").toInteger();
        }
        return FakeHttpReply::json(QJsonObject{{"balance", balance}});
    });
    api.on("POST", QStringLiteral("/wallet/bonus"), [this](const FakeHttpRequest &request) {
        const QString kind = request.json().toObject().value("kind").toString();
        const bool already = bonusesClaimed.contains(kind);
        // A kind missing from bonusGrants grants 0 and is still marked as claimed. "signup" grants
        // 30 the first time, then 0 with already_claimed true.
        const qint64 granted = already ? 0 : bonusGrants.value(kind);
        bonusesClaimed.insert(kind);
        balance += granted;
        return FakeHttpReply::json(QJsonObject{{"balance", balance}, {"granted", granted}, {"already_claimed", already}});
    });
    api.on("POST", QStringLiteral("/wallet/migrate"), [this](const FakeHttpRequest &request) {
        const QJsonObject body = request.json().toObject();
        migrations.append(body);
        // Read before the flag is set, so the first answer says false. With a balance of 30, a
        // local balance of 120 gives 150; a repeat is recorded but moves 0.
        const bool already = migrated;
        qint64 moved = 0;
        if (!already) {
            moved = body.value("local_balance").toInteger();
            balance += moved;
            migrated = true;
        }
        return FakeHttpReply::json(QJsonObject{{"balance", balance}, {"migrated", moved}, {"already_migrated", already}});
    });
    api.on("GET", QStringLiteral("/entitlements/ad-free/options"), [this](const FakeHttpRequest &) {
        // Served exactly as the test set it; the purchase route does not consult it and uses its
        // own hours and prices.
        return FakeHttpReply::json(adFreeOptions);
    });
    api.on("POST", QStringLiteral("/entitlements/ad-free"), [this](const FakeHttpRequest &request) {
        const QJsonObject body = request.json().toObject();
        purchaseRequests.append(body);
        FakeHttpReply reply;
        if (onBuy) {
            if (const std::optional<FakeHttpReply> hooked = onBuy(body)) {
                reply = *hooked;
                // The longer delay wins: a hooked reply of 500 ms with buyDelayMs at 200 waits
                // 500.
                reply.delayMs = std::max(reply.delayMs, buyDelayMs);
                return reply;
            }
        }
        const QString key = body.value("idempotency_key").toString();
        if (!purchases.contains(key)) {
            const QString option = body.value("option_id").toString();
            // Any option other than "1h" and "24h" counts as 168 hours for 1000.
            const int hours = option == "1h" ? 1 : option == "24h" ? 24 : 168;
            const int price = option == "1h" ? 60 : option == "24h" ? 300 : 1000;
            // Passes add up: with an end already stored at 12:00, "1h" moves it to 13:00. Without
            // one, the time counts from now.
            const QDateTime base = adFreeUntil.value_or(QDateTime::currentDateTimeUtc());
            adFreeUntil = base.addSecs(qint64(hours) * 3600);
            balance -= price;
            // The whole answer is kept under its key, so a repeat returns the same end, price and
            // balance even if the balance has changed since.
            purchases.insert(key, QJsonObject{{"ad_free_until", adFreeUntil->toString(Qt::ISODateWithMs)}, {"spent", price}, {"balance", balance}});
        }
        reply = FakeHttpReply::json(purchases.value(key));
        reply.delayMs = buyDelayMs;
        return reply;
    });
}
