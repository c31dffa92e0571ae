#pragma once

#include "features/reader/screen/clock_timer.h"

#include <QObject>
#include <QSet>
#include <optional>

class AppScope;

// Keeps the display awake while any holder is registered. The desktop's form asks the session's screen saver
// (org.freedesktop.ScreenSaver) for one inhibition while holders exist; a failure is thrown to the caller.
class ScreenWakeLock
{
public:
    virtual ~ScreenWakeLock() = default;
    virtual void acquire(const void *holder) = 0;
    virtual void release(const void *holder) = 0;

    static ScreenWakeLock &instance();
    static std::unique_ptr<ScreenWakeLock> create(AppScope &);
};

class DesktopScreenWakeLock final : public ScreenWakeLock
{
public:
    void acquire(const void *holder) override;
    void release(const void *holder) override;
    ~DesktopScreenWakeLock() override;

private:
    QSet<const void *> m_holders;
    std::optional<uint> m_cookie;
};

// Whether the screen stays awake while the reader is open: always (-1), never (0 or other values below 1), or
// for N minutes after the last touch and for as long as the reader is busy on its own.
class ReaderKeepAwake
{
public:
    ReaderKeepAwake(ScreenWakeLock &lock, Clock &clock) : m_lock(lock), m_clock(clock) {}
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

    ScreenWakeLock &m_lock;
    Clock &m_clock;
    int m_minutes = 0;
    bool m_busy = false;
    bool m_held = false;
    bool m_disposed = false;
    ClockTimer m_idle;
};
