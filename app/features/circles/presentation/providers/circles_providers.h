#pragma once

#include "core/network/shared_run.h"
#include "features/circles/data/circles_repository.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QSet>
#include <functional>
#include <memory>

class AppScope;
class HttpClient;
class NotificationCenter;

// The line ids the user hid on this device, oldest first, at most 200, in "circle_hidden_lines".
namespace HiddenLines {
inline constexpr int kMax = 200;
QSet<QString> read();
// Hiding an id twice keeps one entry; past 200 the oldest go.
void hide(const QString &lineId);
} // namespace HiddenLines

// Sweeps the circles inbox at most every 30 minutes (counted from the attempt, across restarts) and turns
// sparks and answers to the user's lamp into at most one notice a day. The first read on an installation only
// sets the watermark. One sweep at a time: a poll during a sweep waits for that sweep.
class CircleInboxWatcher : public QObject
{
    Q_OBJECT
public:
    CircleInboxWatcher(CirclesRepository &repository, NotificationCenter &center, std::function<bool()> enabled);
    ~CircleInboxWatcher() override;

    // Never fails.
    QCoro::Task<> poll();
    bool sweeping() const { return m_sweeps.isRunning(); }

    static bool notifyOn();
    static void setNotify(bool on);

private:
    QCoro::Task<bool> sweep();

    CirclesRepository &m_repository;
    NotificationCenter &m_center;
    std::function<bool()> m_enabled;
    SharedRun<bool> m_sweeps;
};

// The circles' shared state (scope service, QML singleton `Circles`): the repository, whether circles are
// available (remote switches "lamps_enabled" and "circles_enabled", and an account that is signed in and not
// a guest), the inbox watcher, and the invalidations the views follow: the user's circle list, one circle's
// detail, the hidden lines.
class Circles : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool enabled READ enabled NOTIFY availabilityChanged)
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY availabilityChanged)
    Q_PROPERTY(bool notifyOn READ notifyOnValue WRITE setNotifyOn NOTIFY notifyOnChanged)
public:
    explicit Circles(HttpClient &http);
    explicit Circles(std::function<HttpClient &()> http);
    ~Circles() override;
    static std::unique_ptr<Circles> create(AppScope &scope);
    static Circles &instance();

    CirclesRepository &repository() { return m_repository; }
    bool enabled() const;
    bool signedIn() const;
    QString userId() const;
    // The one watcher, on the application database (made on first use).
    CircleInboxWatcher &inboxWatcher();

    Q_INVOKABLE void invalidateMyCircles() { emit myCirclesInvalidated(); }
    Q_INVOKABLE void invalidateDetail(const QString &circleId) { emit detailInvalidated(circleId); }
    Q_INVOKABLE void hideLine(const QString &lineId);
    Q_INVOKABLE bool lineHidden(const QString &lineId) const;

    // Today's line to these circles; their open details reload after the send, none when it fails.
    QCoro::Task<> putLampLine(QStringList circleIds, QString text);

    bool notifyOnValue() const { return CircleInboxWatcher::notifyOn(); }
    void setNotifyOn(bool on);

signals:
    void availabilityChanged();
    void myCirclesInvalidated();
    void detailInvalidated(const QString &circleId);
    void hiddenLinesChanged();
    void notifyOnChanged();

private:
    CirclesRepository m_repository;
    std::unique_ptr<NotificationCenter> m_center;
    std::unique_ptr<CircleInboxWatcher> m_watcher;
    mutable std::optional<QSet<QString>> m_hidden;
};
