#pragma once

#include "support/fake_api_server.h"

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <functional>
#include <optional>

// The account's wallet and ad-free passes behind a FakeApiServer: a balance that applies each idempotency key
// once, bonuses granted once per kind, the one-time migration, and passes bought once per key. Faults and caps
// come from the hooks, which answer instead of the normal route when they return a reply.
class FakeWalletService
{
public:
    explicit FakeWalletService(FakeApiServer &api);

    qint64 balance = 0;
    // Every body of POST /wallet/sync, in arrival order.
    QList<QJsonObject> syncs;
    QSet<QString> appliedKeys;
    // Coins a bonus of each kind grants (the first time).
    QHash<QString, qint64> bonusGrants{{"signup", 30}, {"first_login", 30}, {"wallet_open", 20}};
    QSet<QString> bonusesClaimed;
    bool migrated = false;
    QList<QJsonObject> migrations;
    std::function<std::optional<FakeHttpReply>(const QJsonObject &body)> onSync;
    std::function<std::optional<FakeHttpReply>()> onBalance;

    QJsonObject adFreeOptions;
    std::optional<QDateTime> adFreeUntil;
    // Keys of the purchases applied, and every purchase body.
    QHash<QString, QJsonObject> purchases;
    QList<QJsonObject> purchaseRequests;
    std::function<std::optional<FakeHttpReply>(const QJsonObject &body)> onBuy;
    int buyDelayMs = 0;

    int syncCount() const { return int(syncs.size()); }
};
