/*
 * Fetches the ad-free passes, buys one, and keeps the end of the bought time in the local
 * database. The network half and the stored half do not call each other: buy() returns the new
 * end, and it reaches the reads and the watcher once a caller passes it to setAdFreeUntil(). HTTP
 * errors of a purchase are sorted by failureOf(), while the one-off read and the watcher share
 * readEnd().
 */
#include "features/wallet/data/ad_free_repository.h"

#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/tables/generated/ad_free_state_table.h"
#include "core/network/http_client.h"
#include "core/network/http_types.h"

#include <QJsonDocument>
#include <cmath>

namespace {

// A missing row and a row without a value both come back as nullopt. An end that has already
// passed is returned as it is, so the caller has to compare it with the clock.
std::optional<QDateTime> readEnd(SqlConnection &conn, const AdFreeStateTable &table)
{
    const auto rows = conn.selectRows(table, QStringLiteral("SELECT * FROM \"ad_free_state\" WHERE \"id\" = 1"));
    if (rows.isEmpty())
        return std::nullopt;
    return rows.first().adFreeUntil;
}

} // namespace

QCoro::Task<AdFreeOptions> AdFreeRepository::fetchOptions()
{
    try {
        auto requesting = m_http().get(QStringLiteral("/entitlements/ad-free/options"));
        const HttpResponse response = co_await std::move(requesting);
        co_return AdFreeOptions::fromJson(response.data.toObject());
    } catch (...) {
        // The passes on sale never block a sheet: any failure offers the built-in ones.
        co_return AdFreeOptions::builtIn();
    }
}

// Rethrows the error to match it by type, so the pointer must not be null. Anything other than an
// HttpRequestError becomes unknown.
AdFreePurchaseError AdFreeRepository::failureOf(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const HttpRequestError &e) {
        const int status = e.statusCode();
        // Has to stay the first test, because the 422 branch below dereferences e.response().
        if (!e.response() || status == 0 || status >= 500)
            return AdFreePurchaseError::network;
        if (status == 403)
            return AdFreePurchaseError::guest;
        if (status == 404)
            return AdFreePurchaseError::unknownOption;
        if (status == 409)
            return AdFreePurchaseError::stackLimit;
        if (status == 422) {
            const QJsonValue data = e.response()->data;
            if (data.isObject()) {
                const QJsonValue detail = data.toObject().value(QLatin1String("detail"));
                // The detail may be plain text or structured. Structured detail is searched as
                // compact JSON, so [{"msg":"Insufficient coins"}] matches just as the bare string
                // does.
                const QString text = detail.isString() ? detail.toString()
                                                       : QString::fromUtf8(QJsonDocument::fromVariant(detail.toVariant()).toJson(QJsonDocument::Compact));
                if (text.toLower().contains(QLatin1String("insufficient")))
                    return AdFreePurchaseError::insufficientCoins;
            }
        }
        return AdFreePurchaseError::unknown;
    } catch (...) {
        return AdFreePurchaseError::unknown;
    }
}

QCoro::Task<AdFreePurchaseResult> AdFreeRepository::buy(QString idempotencyKey, QString optionId)
{
    HttpResponse response;
    try {
        auto requesting = m_http().post(QStringLiteral("/entitlements/ad-free"),
                                        QJsonObject{{"option_id", optionId}, {"idempotency_key", idempotencyKey}});
        response = co_await std::move(requesting);
    } catch (const HttpRequestError &) {
        // Only HTTP request errors are translated here; other exceptions leave buy() unchanged.
        throw AdFreePurchaseException(failureOf(std::current_exception()));
    }
    const QJsonObject body = response.data.toObject();
    const QDateTime until = QDateTime::fromString(body.value(QLatin1String("ad_free_until")).toString(), Qt::ISODateWithMs);
    // A successful answer without a readable end time still throws, since there would be no end to
    // hand back.
    if (!until.isValid())
        throw AdFreePurchaseException(AdFreePurchaseError::unknown);
    const QJsonValue spent = body.value(QLatin1String("spent"));
    // A fractional amount is cut towards zero, 12.9 to 12, and a missing or non-numeric one counts
    // as 0 without failing the purchase.
    co_return AdFreePurchaseResult{spent.isDouble() ? int(std::trunc(spent.toDouble())) : 0, until.toLocalTime()};
}

QCoro::Task<> AdFreeStore::setAdFreeUntil(AppDatabase &db, std::optional<QDateTime> until)
{
    AdFreeStateCompanion row;
    // The fixed id makes every write land on the same row, so a new end replaces the old one.
    row.id = qint64(1);
    row.adFreeUntil = until;
    const SqlStatement upsert = db.adFreeState().upsert(row);
    auto writing = db.run([upsert](SqlConnection &conn) { return conn.execute(upsert); });
    co_await writing;
}

QCoro::Task<std::optional<QDateTime>> AdFreeStore::adFreeUntil(AppDatabase &db)
{
    auto reading = db.run([table = db.adFreeState()](SqlConnection &conn) { return readEnd(conn, table); });
    co_return co_await reading;
}

std::unique_ptr<QueryWatcher<std::optional<QDateTime>>> AdFreeStore::watch(AppDatabase &db, QObject *parent)
{
    return db.watch<std::optional<QDateTime>>(
        {QStringLiteral("ad_free_state")},
        [table = db.adFreeState()](SqlConnection &conn) { return readEnd(conn, table); }, parent);
}
