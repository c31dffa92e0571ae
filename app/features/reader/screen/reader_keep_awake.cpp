/*
 * Holds the screen wake lock while the reader's setting asks for it. Changes to the minutes, the
 * busy flag, the idle timer or the disposed flag all end in sync, the one place that compares the
 * wanted state with m_held and calls the lock.
 */
#include "features/reader/screen/reader_keep_awake.h"

#include "core/logging/log.h"
#include "core/desktop/screen_services.h"
#include "core/state/app_scope.h"

#include <stdexcept>

ReaderWakeLock &ReaderWakeLock::instance()
{
    return AppScope::instance().get<ReaderWakeLock>();
}

std::unique_ptr<ReaderWakeLock> ReaderWakeLock::create(AppScope &)
{
    return std::make_unique<DesktopReaderWakeLock>();
}

void DesktopReaderWakeLock::acquire(const void *holder)
{
    ScreenWakeLock::instance().hold(holder);
}

void DesktopReaderWakeLock::release(const void *holder)
{
    ScreenWakeLock::instance().letGo(holder);
}

void ReaderKeepAwake::configure(int minutes)
{
    if (minutes == m_minutes)
        return;
    m_minutes = minutes;
    m_idle.cancel();
    if (m_minutes > 0)
        armIdle();
    sync();
}

void ReaderKeepAwake::touch()
{
    if (m_minutes <= 0)
        return;
    armIdle();
    sync();
}

void ReaderKeepAwake::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    // The end of busy work starts a full new wait, as a touch does.
    if (!busy && m_minutes > 0)
        armIdle();
    sync();
}

void ReaderKeepAwake::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    m_idle.cancel();
    sync();
}

void ReaderKeepAwake::armIdle()
{
    if (m_disposed)
        return;
    m_idle.start(m_clock, std::chrono::minutes(m_minutes), [this] { sync(); });
}

void ReaderKeepAwake::sync()
{
    // With 5 minutes set, the lock goes once the timer has run out and nothing is busy; with 0,
    // even busy work does not hold it.
    const bool wanted = !m_disposed && (m_minutes == -1 || (m_minutes >= 1 && (m_busy || m_idle.isActive())));
    if (wanted == m_held)
        return;
    // Set before the call, so a lock that throws is not tried again until the wanted state
    // changes.
    m_held = wanted;
    try {
        if (wanted)
            m_lock.acquire(this);
        else
            m_lock.release(this);
    } catch (const std::exception &e) {
        logLine(QStringLiteral("ReaderKeepAwake"), QStringLiteral("wakelock unavailable: ") + QString::fromUtf8(e.what()));
    }
}
