#pragma once

#include "features/tts/domain/tts_completer.h"

#include <QCoro/QCoroTask>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

// Jobs run one at a time in the order they were added, each after the pace hook. Jobs belong to an owner (any
// object's address) and `cancel` drops an owner's waiting jobs, which then yield nothing; a job already running
// finishes. (Not the desktop's SerialQueue: this one carries results and owners.)
template <class Job, class Result>
class SynthSerialQueue
{
public:
    using Runner = std::function<QCoro::Task<std::optional<Result>>(const Job &)>;
    using Pace = std::function<QCoro::Task<>(const Job &)>;

    SynthSerialQueue(Runner runner, Pace pace) : m_state(std::make_shared<State>())
    {
        m_state->runner = std::move(runner);
        m_state->pace = std::move(pace);
    }

    // Throws what the job threw.
    QCoro::Task<std::optional<Result>> add(const void *owner, Job job)
    {
        Entry entry{TtsCompleter<Outcome>(), std::move(job), owner};
        TtsCompleter<Outcome> done = entry.done;
        m_state->entries.push_back(std::move(entry));
        pump(m_state);
        const Outcome outcome = co_await done.wait();
        if (outcome.error)
            std::rethrow_exception(outcome.error);
        co_return outcome.value;
    }

    void cancel(const void *owner)
    {
        std::deque<Entry> kept;
        for (Entry &e : m_state->entries) {
            if (e.owner == owner)
                e.done.complete({});
            else
                kept.push_back(std::move(e));
        }
        m_state->entries = std::move(kept);
        if (m_state->current && m_state->current->owner == owner)
            m_state->current->done.complete({});
    }

    std::size_t waiting() const { return m_state->entries.size(); }

private:
    struct Outcome {
        std::optional<Result> value;
        std::exception_ptr error;
    };
    struct Entry {
        TtsCompleter<Outcome> done;
        Job job;
        const void *owner;
    };
    struct State {
        std::deque<Entry> entries;
        std::optional<Entry> current; // the entry whose pace wait is running
        bool pumping = false;
        Runner runner;
        Pace pace;
    };

    // Holds the state, so a queue dropped while a job runs ends its pump cleanly.
    static QCoro::Task<> pump(std::shared_ptr<State> s)
    {
        if (s->pumping)
            co_return;
        s->pumping = true;
        while (!s->entries.empty()) {
            Entry entry = std::move(s->entries.front());
            s->entries.pop_front();
            s->current = entry;
            try {
                co_await s->pace(entry.job);
            } catch (...) {
            }
            s->current.reset();
            if (entry.done.isCompleted())
                continue;
            try {
                std::optional<Result> value = co_await s->runner(entry.job);
                entry.done.complete({std::move(value), nullptr});
            } catch (...) {
                entry.done.complete({std::nullopt, std::current_exception()});
            }
        }
        s->pumping = false;
    }

    std::shared_ptr<State> m_state;
};
