#pragma once

#include "features/wallet/domain/ad_free.h"

#include <QCoro/QCoroTask>
#include <exception>
#include <functional>

class AppDatabase;
class HttpClient;
struct AdFreeStateLocal;
template <class T>
class QueryWatcher;
class QObject;

// The two calls of ad-free time on the shared client: the passes on sale (the built-in ones on any failure)
// and buying one under an idempotency key.
class AdFreeRepository
{
public:
    explicit AdFreeRepository(std::function<HttpClient &()> http) : m_http(std::move(http)) {}

    QCoro::Task<AdFreeOptions> fetchOptions();
    // Throws AdFreePurchaseException for the service's refusals and lost answers.
    QCoro::Task<AdFreePurchaseResult> buy(QString idempotencyKey, QString optionId);

    // What a failed purchase request means.
    static AdFreePurchaseError failureOf(const std::exception_ptr &error);

private:
    std::function<HttpClient &()> m_http;
};

// The stored end of bought ad-free time (row 1 of `ad_free_state`; no row or no value: none).
namespace AdFreeStore {
QCoro::Task<> setAdFreeUntil(AppDatabase &db, std::optional<QDateTime> until);
QCoro::Task<std::optional<QDateTime>> adFreeUntil(AppDatabase &db);
std::unique_ptr<QueryWatcher<std::optional<QDateTime>>> watch(AppDatabase &db, QObject *parent = nullptr);
} // namespace AdFreeStore
