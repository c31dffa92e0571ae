#pragma once

#include "core/network/shared_outcome.h"
#include "core/platform/clock.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>
#include <memory>

// The answers of an outside catalogue, remembered for ten minutes by request: a call within that time gets the
// same result, still pending or finished, and sends nothing; a failed request is forgotten at once, so the next
// call asks again. Finished answers are kept until their key is asked for after they aged (the catalogues'
// answers are small and few). Main event loop only; a request runs to its end even when every caller is gone.
template <class T>
class CatalogAnswers
{
public:
    static constexpr qint64 kLifetimeMs = 600'000;

    explicit CatalogAnswers(const Clock &clock) : m_clock(clock), m_entries(std::make_shared<Entries>()) {}
    CatalogAnswers(const CatalogAnswers &) = delete;
    CatalogAnswers &operator=(const CatalogAnswers &) = delete;

    // The remembered answer for `key`, or the answer of `start()` (called only when none is remembered).
    template <class Start>
    QCoro::Task<T> get(QString key, Start start)
    {
        std::shared_ptr<State> state;
        const qint64 now = m_clock.monotonicMs();
        if (const auto it = m_entries->constFind(key); it != m_entries->constEnd() && now - it->startedMs < kLifetimeMs) {
            state = it->state;
        } else {
            state = std::make_shared<State>();
            m_entries->insert(key, Entry{state, now});
            drive(std::weak_ptr<Entries>(m_entries), key, state, start());
        }
        // A named awaiter: GCC 12 can destroy the temporaries of a co_await expression twice.
        Waiter waiter{state};
        T answer = co_await waiter;
        co_return answer;
    }

private:
    using State = SharedOutcome<T>;
    using Waiter = typename State::Waiter;
    struct Entry {
        std::shared_ptr<State> state;
        qint64 startedMs = 0;
    };
    using Entries = QHash<QString, Entry>;

    // Runs the request on its own (its task is eager), whoever waits for it.
    static QCoro::Task<> drive(std::weak_ptr<Entries> entries, QString key, std::shared_ptr<State> state,
                               QCoro::Task<T> request)
    {
        try {
            T answer = co_await request;
            state->value.emplace(std::move(answer));
        } catch (...) {
            state->error = std::current_exception();
            if (const auto owner = entries.lock()) {
                if (const auto it = owner->constFind(key); it != owner->constEnd() && it->state == state)
                    owner->remove(key);
            }
        }
        state->finish();
    }

    const Clock &m_clock;
    std::shared_ptr<Entries> m_entries;
};
