#pragma once

#include "core/network/shared_outcome.h"

#include <QHash>
#include <memory>
#include <utility>

// Yes-or-no questions put to a view and answered later by their id (a dialog's buttons); a question still open
// when its holder goes is answered no, so whatever waits for it ends. Main event loop only.
class OpenQuestions
{
public:
    OpenQuestions() = default;
    OpenQuestions(const OpenQuestions &) = delete;
    OpenQuestions &operator=(const OpenQuestions &) = delete;
    ~OpenQuestions()
    {
        const QHash<int, std::shared_ptr<SharedOutcome<bool>>> open = std::exchange(m_open, {});
        for (const auto &outcome : open)
            settle(*outcome, false);
    }

    // A new question: its id, and the wait for its answer.
    std::pair<int, SharedOutcome<bool>::Waiter> open()
    {
        auto outcome = std::make_shared<SharedOutcome<bool>>();
        const int id = ++m_last;
        m_open.insert(id, outcome);
        return {id, SharedOutcome<bool>::Waiter{outcome}};
    }

    // The answer to question `id`; an unknown or already answered id changes nothing.
    void answer(int id, bool yes)
    {
        if (const std::shared_ptr<SharedOutcome<bool>> outcome = m_open.take(id))
            settle(*outcome, yes);
    }

private:
    static void settle(SharedOutcome<bool> &outcome, bool yes)
    {
        outcome.value = yes;
        outcome.finish();
    }

    int m_last = 0;
    QHash<int, std::shared_ptr<SharedOutcome<bool>>> m_open;
};
