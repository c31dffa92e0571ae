#include "core/platform/signal_wait.h"

#include <QCoreApplication>

#include <list>
#include <mutex>

namespace {

// A resumption posted for a later turn: it runs once, from whichever of the queued call and the application's
// end comes first.
struct LaterTurn {
    QObject *context = nullptr;
    std::function<void()> resume;
};

struct Pending {
    std::mutex lock;
    std::list<std::shared_ptr<LaterTurn>> calls;
    // The application whose destruction runs what the loop did not reach, and the one whose end has come.
    const QCoreApplication *endRegisteredFor = nullptr;
    const QCoreApplication *ended = nullptr;
};

Pending &pending()
{
    static Pending p;
    return p;
}

// Takes `call` out of the pending ones; false when the other road took it first.
bool take(const std::shared_ptr<LaterTurn> &call)
{
    Pending &p = pending();
    const std::lock_guard locked(p.lock);
    for (auto it = p.calls.begin(); it != p.calls.end(); ++it) {
        if (*it == call) {
            p.calls.erase(it);
            return true;
        }
    }
    return false;
}

// The application object is being destroyed: no turn of its event loop comes any more. Each resumption still
// posted runs now (its queued call goes with its context); one posted meanwhile, by a coroutine going on from
// here, runs in this loop too.
void runAtTheEnd()
{
    Pending &p = pending();
    for (;;) {
        std::shared_ptr<LaterTurn> call;
        {
            const std::lock_guard locked(p.lock);
            p.ended = QCoreApplication::instance();
            p.endRegisteredFor = nullptr;
            if (p.calls.empty())
                return;
            call = p.calls.front();
            p.calls.pop_front();
        }
        delete call->context;
        call->resume();
    }
}

} // namespace

void signal_wait_detail::resumeInLaterTurn(QObject *context, std::function<void()> resume)
{
    Pending &p = pending();
    const QCoreApplication *app = QCoreApplication::instance();
    bool endPast = false;
    bool registerEnd = false;
    {
        const std::lock_guard locked(p.lock);
        endPast = !app || QCoreApplication::closingDown() || p.ended == app;
        registerEnd = !endPast && p.endRegisteredFor != app;
        if (registerEnd)
            p.endRegisteredFor = app;
    }
    if (endPast) {
        // No later turn comes (the sender went with the application's own children, or after it): the wait goes
        // on now, its sender already gone.
        delete context;
        resume();
        return;
    }
    if (registerEnd) {
        qAddPostRoutine(runAtTheEnd);
        // A later application at the same address starts afresh.
        QObject::connect(app, &QObject::destroyed, [] {
            Pending &p = pending();
            const std::lock_guard locked(p.lock);
            p.ended = nullptr;
        });
    }
    auto call = std::make_shared<LaterTurn>(LaterTurn{context, std::move(resume)});
    {
        const std::lock_guard locked(p.lock);
        p.calls.push_back(call);
    }
    QMetaObject::invokeMethod(
        context,
        [call] {
            if (!take(call))
                return;
            call->context->deleteLater();
            call->resume();
        },
        Qt::QueuedConnection);
}
