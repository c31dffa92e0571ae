#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <functional>
#include <optional>
#include <stdexcept>

class HttpClient;

// An answer of the wallet service without a required field, or with one of another type.
class WalletWireError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

struct WalletSyncAnswer {
    bool accepted = true;
    qint64 appliedDelta = 0;
    qint64 balance = 0;
};
struct WalletBonusAnswer {
    bool alreadyClaimed = false;
    qint64 balance = 0;
    qint64 granted = 0;
};
struct WalletMigrateAnswer {
    bool alreadyMigrated = false;
    qint64 balance = 0;
    qint64 migrated = 0;
};

// The four calls of the account's wallet on the shared client (base address and token added there). Times go
// out in UTC with milliseconds and "Z".
class WalletRepository
{
public:
    explicit WalletRepository(std::function<HttpClient &()> http) : m_http(std::move(http)) {}

    QCoro::Task<qint64> fetchBalance();
    QCoro::Task<WalletSyncAnswer> syncDelta(qint64 delta, QString idempotencyKey, std::optional<QDateTime> occurredAt,
                                            QString reason, std::optional<QString> refId);
    QCoro::Task<WalletBonusAnswer> claimBonus(QString kind);
    QCoro::Task<WalletMigrateAnswer> migrate(std::optional<QDateTime> adFreeUntil, qint64 localBalance);

    static QJsonObject syncBody(qint64 delta, const QString &key, const std::optional<QDateTime> &occurredAt,
                                const QString &reason, const std::optional<QString> &refId);
    static WalletSyncAnswer parseSync(const QJsonObject &answer, qint64 sentDelta);
    static QString wireTime(const QDateTime &moment);

private:
    std::function<HttpClient &()> m_http;
};
