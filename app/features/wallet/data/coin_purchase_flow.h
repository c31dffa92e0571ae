#pragma once

#include "core/state/flight_group.h"

#include "core/platform/signal_wait.h"
#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QString>
#include <QUuid>
#include <any>
#include <exception>
#include <functional>
#include <memory>

class PreferenceStore;

// A purchase with coins on the service that never charges twice: its idempotency key ("prefix:" + a random
// UUID) is kept in the preference store until the purchase succeeded or failed for a reason a retry cannot
// cure, so the next purchase of the kind after a lost answer sends the same key, whatever it buys; a second call under
// the same flight key while one runs shares that purchase and its outcome; and flights under other keys that use
// the same stored key run one after the other.
class CoinPurchaseFlow
{
public:
    explicit CoinPurchaseFlow(std::function<PreferenceStore &()> prefsLoader = {});

    template <class T>
    QCoro::Task<T> run(std::function<QCoro::Task<T>(QString key)> action, std::function<bool(const std::exception_ptr &)> isRetryable,
                       QString keyPrefix, QString prefsKey, QString flightKey)
    {
        std::function<QCoro::Task<T>()> purchase = [this, action, isRetryable, keyPrefix, prefsKey]() -> QCoro::Task<T> {
            // Another flight under the same stored key (another option) goes first: the key it keeps must
            // stay in place until its answer came.
            while (const std::shared_ptr<Flight> holder = m_keyHolders.value(prefsKey)) {
                auto ending = nextSignal(holder.get(), &Flight::finished);
                co_await ending;
            }
            const auto holder = std::make_shared<Flight>();
            m_keyHolders.insert(prefsKey, holder);
            std::exception_ptr error;
            T result{};
            try {
                const QString key = storedKey(keyPrefix, prefsKey);
                auto acting = action(key);
                result = co_await acting;
                forgetKey(prefsKey);
            } catch (...) {
                error = std::current_exception();
                try {
                    if (!isRetryable(error))
                        forgetKey(prefsKey);
                } catch (...) {
                }
            }
            m_keyHolders.remove(prefsKey);
            emit holder->finished();
            if (error)
                std::rethrow_exception(error);
            co_return result;
        };
        auto flying = m_flights.run<T>(std::move(flightKey), std::move(purchase));
        co_return co_await flying;
    }

    bool running(const QString &flightKey) const { return m_flights.running(flightKey); }
    bool anyRunning() const { return m_flights.any(); }

private:
    // The key under `prefsKey`, made and stored first when there is none.
    QString storedKey(const QString &prefix, const QString &prefsKey);
    void forgetKey(const QString &prefsKey);

    std::function<PreferenceStore &()> m_prefs;
    FlightGroup m_flights;
    // The flight that holds each stored key while it runs.
    QHash<QString, std::shared_ptr<Flight>> m_keyHolders;
};
