#pragma once

#include "core/platform/clock_timer.h"

#include <QObject>
#include <QSet>
#include <optional>

class AppScope;

// What the reader needs of the screen wake lock: hold and let go, without waiting. Tests record the calls.
class ReaderWakeLock
{
public:
    virtual ~ReaderWakeLock() = default;
    virtual void acquire(const void *holder) = 0;
    virtual void release(const void *holder) = 0;

    static ReaderWakeLock &instance();
    static std::unique_ptr<ReaderWakeLock> create(AppScope &);
};

// The application's form: the desktop's screen wake lock (the session's screen saver inhibition), which logs a
// failure itself; the reader goes on either way.
class DesktopReaderWakeLock final : public ReaderWakeLock
{
public:
    void acquire(const void *holder) override;
    void release(const void *holder) override;
};

// Whether the screen stays awake while the reader is open: always (-1), never (0 or other values below 1), or
// for N minutes after the last touch and for as long as the reader is busy on its own.
class ReaderKeepAwake
{
public:
    ReaderKeepAwake(ReaderWakeLock &lock, Clock &clock) : m_lock(lock), m_clock(clock) {}
    ~ReaderKeepAwake() { dispose(); }

    void configure(int minutes);
    void touch();
    void setBusy(bool busy);
    void dispose();

    bool held() const { return m_held; }
    int minutes() const { return m_minutes; }

private:
    void armIdle();
    void sync();

    ReaderWakeLock &m_lock;
    Clock &m_clock;
    int m_minutes = 0;
    bool m_busy = false;
    bool m_held = false;
    bool m_disposed = false;
    ClockTimer m_idle;
};
