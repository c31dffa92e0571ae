#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <vector>

class AppScope;

// The end of the run for waits that only an answer from outside ends (a daemon still connecting, a voice that
// never reports, a server, a worker): an answer due after the event loop's last turn would leave the coroutines
// waiting for it suspended for good. Each owner registers how its waits end; the exit step (`endAll`) ends them
// all while the loop still turns, so the waiters resume and run on to their ends. From then on `ending()` tells
// work that would start a new wait to give up at once instead.
class ExitWaits : public QObject
{
    Q_OBJECT
public:
    ExitWaits() = default;
    ~ExitWaits() override;
    static std::unique_ptr<ExitWaits> create(AppScope &);

    // `end` runs once, at the exit step, for as long as `owner` lives (no owner: as long as the scope). It may
    // complete what is awaited but must not wait itself. Registering while the scope is being reset does
    // nothing: that is past the exit step.
    static void add(const QObject *owner, std::function<void()> end);
    // True once the exit step has run, and while the application scope is being reset.
    static bool ending();
    // The exit step: every registered end runs once, in registration order (an end registered meanwhile runs as
    // well), then the resumptions they posted are delivered. Calling it again does nothing more.
    static void endAll();

private:
    struct Entry {
        QPointer<const QObject> owner;
        bool owned = false;
        std::function<void()> end;
    };
    void prune();

    std::vector<Entry> m_entries;
    bool m_ending = false;
};
