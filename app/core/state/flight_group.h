#pragma once

#include "core/platform/signal_wait.h"
#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QString>
#include <any>
#include <exception>
#include <functional>
#include <memory>

// One run under a flight key: the callers that come while it runs wait for its end.
class Flight : public QObject
{
    Q_OBJECT
public:
    bool done = false;
    std::any result;
    std::exception_ptr error;

signals:
    void finished();
};

// Runs under a key that are never doubled: a call while a run under the same key is under way starts nothing
// and answers that run's result (or fails with its error). UI thread only.
class FlightGroup
{
public:
    template <class T>
    QCoro::Task<T> run(QString flightKey, std::function<QCoro::Task<T>()> action)
    {
        if (const std::shared_ptr<Flight> running = m_inFlight.value(flightKey)) {
            if (!running->done) {
                auto ending = nextSignal(running.get(), &Flight::finished);
                co_await ending;
            }
            if (running->error)
                std::rethrow_exception(running->error);
            co_return std::any_cast<T>(running->result);
        }
        const auto flight = std::make_shared<Flight>();
        m_inFlight.insert(flightKey, flight);
        try {
            auto acting = action();
            T result = co_await acting;
            flight->result = result;
        } catch (...) {
            flight->error = std::current_exception();
        }
        flight->done = true;
        m_inFlight.remove(flightKey);
        emit flight->finished();
        if (flight->error)
            std::rethrow_exception(flight->error);
        co_return std::any_cast<T>(flight->result);
    }

    bool running(const QString &flightKey) const { return m_inFlight.contains(flightKey); }
    bool any() const { return !m_inFlight.isEmpty(); }

private:
    QHash<QString, std::shared_ptr<Flight>> m_inFlight;
};
