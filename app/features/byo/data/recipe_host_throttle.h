#pragma once

#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>
#include <coroutine>
#include <deque>
#include <functional>
#include <memory>

class AppScope;

// Spaces out recipe fetches per host: the tasks of one host run one after another, each starting no sooner
// than kMinGapMs plus a random 0 to kJitterMs after the previous one of that host ended. Hosts do not wait
// for each other.
class RecipeHostThrottle
{
public:
    static RecipeHostThrottle &instance();
    static std::unique_ptr<RecipeHostThrottle> create(AppScope &);
    static constexpr qint64 kMinGapMs = 500;
    static constexpr qint64 kJitterMs = 2499;

    // `jitter` gives the random part in ms (tests pin it); empty: uniform 0..kJitterMs.
    explicit RecipeHostThrottle(std::function<qint64()> jitter = {});

    template <class T>
    QCoro::Task<T> run(QString host, std::function<QCoro::Task<T>()> task)
    {
        auto turn = waitTurn(host);
        co_await turn;
        Turn done{this, host};
        auto running = task();
        co_return co_await running;
    }

private:
    struct HostState {
        bool busy = false;
        qint64 lastEndMs = -1;
        qint64 gapMs = 0;
        std::deque<std::coroutine_handle<>> waiting;
    };
    struct Turn {
        RecipeHostThrottle *owner;
        QString host;
        ~Turn() { owner->finish(host); }
    };
    QCoro::Task<> waitTurn(QString host);
    void finish(const QString &host);

    std::function<qint64()> m_jitter;
    QHash<QString, std::shared_ptr<HostState>> m_hosts;
};
