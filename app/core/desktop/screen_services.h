#pragma once

// Screen services the reader and long-running work use: the reader's brightness (a dimming layer over the
// window, since this desktop has no per-application brightness) and keeping the screen awake
// (org.freedesktop.ScreenSaver Inhibit/UnInhibit). Both run their platform calls one at a time, in call order.
// Reusable by any area: take `ScreenWakeLock::instance()` and pass yourself as the holder.

#include <QCoro/QCoroTask>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <coroutine>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <set>

class QQmlEngine;
class AppScope;
class QJSEngine;

// Runs queued steps strictly one after another.
class SerialQueue
{
public:
    QCoro::Task<> run(std::function<QCoro::Task<>()> step);

private:
    struct Turn;
    bool m_busy = false;
    std::deque<std::coroutine_handle<>> m_waiting;
};

class ReaderBrightness : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // The dimming layer over the window: 0 (none) to 0.98.
    Q_PROPERTY(double dimming READ dimming NOTIFY dimmingChanged)
public:
    using Read = std::function<double()>;
    using Set = std::function<QCoro::Task<>(double)>;
    using Reset = std::function<QCoro::Task<>()>;

    ReaderBrightness(Read read, Set set, Reset reset);
    // The window's dimming layer; made by the application scope only (QML takes the scope's instance).
    static std::unique_ptr<ReaderBrightness> create(AppScope &);
    static ReaderBrightness &instance();
    static ReaderBrightness *create(QQmlEngine *, QJSEngine *);

    // The brightness in force (1.0 when the system's); none when it cannot be read.
    std::optional<double> current() const;
    // Clamped to 0.02 .. 1.0. Never fails.
    QCoro::Task<> set(double value);
    // Gives the brightness back to the system; nothing when it was never set.
    QCoro::Task<> reset();
    bool overridden() const { return m_overridden; }
    double dimming() const { return m_dimming; }

signals:
    void dimmingChanged();

private:
    ReaderBrightness();
    QCoro::Task<> queued(std::function<QCoro::Task<>()> call);
    Read m_read;
    Set m_set;
    Reset m_reset;
    bool m_overridden = false;
    double m_dimming = 0.0;
    SerialQueue m_queue;
};

class ScreenWakeLock
{
public:
    using Toggle = std::function<QCoro::Task<>(bool on)>;

    ScreenWakeLock();
    explicit ScreenWakeLock(Toggle toggle);
    static ScreenWakeLock &instance();

    // The platform is asked only when the set of holders turns non-empty or empty. A failing toggle fails
    // the caller's task and is logged; the next step tries again.
    QCoro::Task<> acquire(const void *holder);
    QCoro::Task<> release(const void *holder);
    // The same without waiting, for callers that go on either way (the lock has logged a failure already).
    void hold(const void *holder);
    void letGo(const void *holder);
    bool applied() const { return m_applied; }

private:
    QCoro::Task<> sync();
    Toggle m_toggle;
    std::set<const void *> m_holders;
    bool m_applied = false;
    SerialQueue m_queue;
    quint32 m_cookie = 0;
};

// The device services this platform has nothing behind: hardware volume keys, the home-screen tile, launcher
// quick actions and the web view's cookie flush (the one profile writes its cookies itself). They exist so that
// the features calling them run unchanged; every call completes at once and does nothing.
enum class VolumeKey { up, down };

class VolumeKeyService : public QObject
{
    Q_OBJECT
public:
    static VolumeKeyService &instance();
    // Called when the application resumes and when the reader closes.
    void onResume() {}
    QCoro::Task<> stop() { co_return; }

signals:
    // Never emitted here.
    void pressed(VolumeKey key);
};

class HomeWidgetService
{
public:
    static HomeWidgetService &instance();
    // After a saved reading position, and when the application goes to the background.
    QCoro::Task<> update() { co_return; }
};

class QuickActionsService
{
public:
    static QuickActionsService &instance();
    QCoro::Task<> init(std::function<void(const QString &type)> /*onAction*/) { m_initialised = true; co_return; }
    QCoro::Task<> refresh() { co_return; }
    bool initialised() const { return m_initialised; }

private:
    bool m_initialised = false;
};

QCoro::Task<> flushWebViewCookies();
