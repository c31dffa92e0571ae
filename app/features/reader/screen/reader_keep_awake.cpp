#include "features/reader/screen/reader_keep_awake.h"

#include "core/logging/log.h"
#include "core/desktop/screen_services.h"
#include "core/state/app_scope.h"

#include <stdexcept>

namespace {

// Runs a wake-lock step without waiting for it; the lock has logged a failure already.
void startQuietly(QCoro::Task<> step)
{
    [](QCoro::Task<> running) -> QCoro::Task<> {
        try {
            co_await running;
        } catch (const std::exception &) {
        }
    }(std::move(step));
}

} // namespace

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
    startQuietly(ScreenWakeLock::instance().acquire(holder));
}

void DesktopReaderWakeLock::release(const void *holder)
{
    startQuietly(ScreenWakeLock::instance().release(holder));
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
    const bool wanted = !m_disposed && (m_minutes == -1 || (m_minutes >= 1 && (m_busy || m_idle.isActive())));
    if (wanted == m_held)
        return;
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
