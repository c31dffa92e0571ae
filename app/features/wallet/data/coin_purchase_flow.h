#pragma once

#include <QCoro/QCoroSignal>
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

// One purchase running under a flight key: the callers that come while it runs wait for its end.
class PurchaseFlight : public QObject
{
    Q_OBJECT
public:
    bool done = false;
    std::any result;
    std::exception_ptr error;

signals:
    void finished();
};

// A purchase with coins on the service that never charges twice: its idempotency key ("prefix:" + a random
// UUID) is kept in the preference store until the purchase succeeded or failed for a reason a retry cannot
// cure, so a repeat of the same purchase (same prefix) after a lost answer sends the same key; and a second call under the same flight key while
// one runs shares that purchase and its outcome.
class CoinPurchaseFlow
{
public:
    explicit CoinPurchaseFlow(std::function<PreferenceStore &()> prefsLoader = {});

    template <class T>
    QCoro::Task<T> run(std::function<QCoro::Task<T>(QString key)> action, std::function<bool(const std::exception_ptr &)> isRetryable,
                       QString keyPrefix, QString prefsKey, QString flightKey)
    {
        if (const std::shared_ptr<PurchaseFlight> running = m_inFlight.value(flightKey)) {
            if (!running->done) {
                auto ending = qCoro(running.get(), &PurchaseFlight::finished);
                co_await ending;
            }
            if (running->error)
                std::rethrow_exception(running->error);
            co_return std::any_cast<T>(running->result);
        }
        const auto flight = std::make_shared<PurchaseFlight>();
        m_inFlight.insert(flightKey, flight);
        try {
            const QString key = storedKey(keyPrefix, prefsKey);
            auto acting = action(key);
            T result = co_await acting;
            forgetKey(prefsKey);
            flight->result = result;
        } catch (...) {
            flight->error = std::current_exception();
            try {
                if (!isRetryable(flight->error))
                    forgetKey(prefsKey);
            } catch (...) {
            }
        }
        flight->done = true;
        m_inFlight.remove(flightKey);
        emit flight->finished();
        if (flight->error)
            std::rethrow_exception(flight->error);
        co_return std::any_cast<T>(flight->result);
    }

    bool running(const QString &flightKey) const { return m_inFlight.contains(flightKey); }

private:
    // The key under `prefsKey`, made and stored first when there is none.
    QString storedKey(const QString &prefix, const QString &prefsKey);
    void forgetKey(const QString &prefsKey);

    std::function<PreferenceStore &()> m_prefs;
    QHash<QString, std::shared_ptr<PurchaseFlight>> m_inFlight;
};
