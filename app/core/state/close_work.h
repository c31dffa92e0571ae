#pragma once

#include <QCoro/QCoroTask>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>

class AppScope;

// Work the user already confirmed that must reach its end before the database closes: removals waiting in
// their undo window, storage clears, the reminder's new plan, reading time. Two kinds join it:
// - running work (`track`): a task already started; it is kept until it ends and a failure is logged;
// - waiting work (`addWaiting`): something that would start later by itself (an undo window's end); the close
//   starts it now, and it is then tracked like the rest.
// The window's close calls `finish` before it closes the database: every waiting work is started and every
// running one (also what starts meanwhile) is awaited within the bound; what is still running then is logged
// by its label and given up. One for the application (`instance()`), living as long as the scope.
class CloseWork : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kBound{5000};

    CloseWork() = default;
    ~CloseWork() override;
    static CloseWork &instance();

    // Starts nothing: `task` is already running. Failures are logged as "[CloseWork] <label> failed: ...".
    void track(const QString &label, QCoro::Task<> task);
    // track() on the current scope's instance; while the scope shuts down (nothing left to close) the task just
    // runs on, its failure logged the same way.
    static void hold(const QString &label, QCoro::Task<> task);
    // Registers work to start at the close; the id removes it (nothing when it was already started).
    int addWaiting(const QString &label, std::function<QCoro::Task<>()> start);
    void removeWaiting(int id);

    // Starts every waiting work, then waits for all running work, at most `bound`. Answers the labels of what
    // did not end in time (each logged as "[CloseWork] not finished before close: <label>"). Never fails.
    QCoro::Task<QStringList> finish(std::chrono::milliseconds bound = kBound);

    QStringList runningLabels() const;
    bool idle() const { return m_running.isEmpty(); }

signals:
    void changed();

private:
    struct Waiting {
        QString label;
        std::function<QCoro::Task<>()> start;
    };
    void ended(int id);

    QMap<int, QString> m_running;
    QMap<int, Waiting> m_waiting;
    int m_next = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
