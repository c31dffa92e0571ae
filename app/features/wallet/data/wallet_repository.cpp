/*
 * Sends the wallet requests and turns their answers into typed results. Each call builds a JSON
 * body where it needs one, awaits the shared client, and passes the answer through bodyOf() and
 * the required readers. Nothing is caught here: HTTP errors and WalletWireError both reach the
 * caller, and the latter means that an answer did arrive but could not be read.
 */
#include "features/wallet/data/wallet_repository.h"

#include "core/network/http_client.h"
#include "core/network/http_types.h"

#include <cmath>

namespace {

// An empty answer becomes an empty object, so the failure comes from the first required field and
// names it, such as "balance" is not a number.
QJsonObject bodyOf(const HttpResponse &response)
{
    if (response.data.isNull() || response.data.isUndefined())
        return {};
    if (!response.data.isObject())
        throw WalletWireError("the wallet answer is not an object");
    return response.data.toObject();
}

// A missing field reads as undefined and throws like a wrong type; the string "12" is refused too.
// Fractions are cut towards zero, so -2.7 gives -2.
qint64 requiredNumber(const QJsonObject &o, const char *name)
{
    const QJsonValue v = o.value(QLatin1String(name));
    if (!v.isDouble())
        throw WalletWireError(std::string("wallet answer: \"") + name + "\" is not a number");
    return qint64(std::trunc(v.toDouble()));
}

bool requiredFlag(const QJsonObject &o, const char *name)
{
    const QJsonValue v = o.value(QLatin1String(name));
    if (!v.isBool())
        throw WalletWireError(std::string("wallet answer: \"") + name + "\" is not a flag");
    return v.toBool();
}

} // namespace

QString WalletRepository::wireTime(const QDateTime &moment)
{
    // Converting to UTC first makes the text end in Z: 14:30:00.250 at UTC+2 is sent as
    // 12:30:00.250Z.
    return moment.toUTC().toString(Qt::ISODateWithMs);
}

QJsonObject WalletRepository::syncBody(qint64 delta, const QString &key, const std::optional<QDateTime> &occurredAt,
                                       const QString &reason, const std::optional<QString> &refId)
{
    QJsonObject body{{"delta", delta}, {"reason", reason}, {"idempotency_key", key}};
    // Absent optional values are left out of the body rather than sent as null.
    if (refId)
        body.insert(QStringLiteral("ref_id"), *refId);
    if (occurredAt)
        body.insert(QStringLiteral("occurred_at"), wireTime(*occurredAt));
    return body;
}

// Only the balance is required. With 50 sent, {"balance":120} reads as accepted with 50 applied.
// The defaults cover absent fields alone: one that is present but null or of the wrong type
// throws.
WalletSyncAnswer WalletRepository::parseSync(const QJsonObject &answer, qint64 sentDelta)
{
    WalletSyncAnswer out;
    out.balance = requiredNumber(answer, "balance");
    out.accepted = answer.contains(QLatin1String("accepted")) ? requiredFlag(answer, "accepted") : true;
    out.appliedDelta = answer.contains(QLatin1String("applied_delta")) ? requiredNumber(answer, "applied_delta") : sentDelta;
    return out;
}

QCoro::Task<qint64> WalletRepository::fetchBalance()
{
    auto requesting = m_http().get(QStringLiteral("/wallet"));
    const HttpResponse response = co_await std::move(requesting);
    co_return requiredNumber(bodyOf(response), "balance");
}

QCoro::Task<WalletSyncAnswer> WalletRepository::syncDelta(qint64 delta, QString idempotencyKey,
                                                          std::optional<QDateTime> occurredAt, QString reason,
                                                          std::optional<QString> refId)
{
    auto requesting = m_http().post(QStringLiteral("/wallet/sync"), syncBody(delta, idempotencyKey, occurredAt, reason, refId));
    const HttpResponse response = co_await std::move(requesting);
    co_return parseSync(bodyOf(response), delta);
}

QCoro::Task<WalletBonusAnswer> WalletRepository::claimBonus(QString kind)
{
    auto requesting = m_http().post(QStringLiteral("/wallet/bonus"), QJsonObject{{"kind", kind}});
    const HttpResponse response = co_await std::move(requesting);
    const QJsonObject o = bodyOf(response);
    // The values are matched by position, and the two numbers share a type, so swapping them would
    // still compile.
    co_return WalletBonusAnswer{requiredFlag(o, "already_claimed"), requiredNumber(o, "balance"), requiredNumber(o, "granted")};
}

QCoro::Task<WalletMigrateAnswer> WalletRepository::migrate(std::optional<QDateTime> adFreeUntil, qint64 localBalance)
{
    QJsonObject body{{"local_balance", localBalance}};
    if (adFreeUntil)
        body.insert(QStringLiteral("ad_free_until"), wireTime(*adFreeUntil));
    auto requesting = m_http().post(QStringLiteral("/wallet/migrate"), body);
    const HttpResponse response = co_await std::move(requesting);
    const QJsonObject o = bodyOf(response);
    co_return WalletMigrateAnswer{requiredFlag(o, "already_migrated"), requiredNumber(o, "balance"), requiredNumber(o, "migrated")};
}
