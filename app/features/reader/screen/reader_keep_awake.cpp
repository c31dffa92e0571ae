#include "features/reader/screen/reader_keep_awake.h"

#include "core/logging/log.h"
#include "core/state/app_scope.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <stdexcept>

namespace {

QDBusMessage screenSaverCall(const QString &method)
{
    return QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.ScreenSaver"),
                                          QStringLiteral("/org/freedesktop/ScreenSaver"),
                                          QStringLiteral("org.freedesktop.ScreenSaver"), method);
}

} // namespace

ScreenWakeLock &ScreenWakeLock::instance()
{
    return AppScope::instance().get<ScreenWakeLock>();
}

std::unique_ptr<ScreenWakeLock> ScreenWakeLock::create(AppScope &)
{
    return std::make_unique<DesktopScreenWakeLock>();
}

void DesktopScreenWakeLock::acquire(const void *holder)
{
    m_holders.insert(holder);
    if (m_cookie)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        throw std::runtime_error("no session bus");
    QDBusMessage call = screenSaverCall(QStringLiteral("Inhibit"));
    call << QStringLiteral("Velmora") << QStringLiteral("Reading");
    const QDBusMessage reply = bus.call(call, QDBus::Block, 2000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        throw std::runtime_error(reply.errorMessage().isEmpty() ? std::string("no screen saver service")
                                                                : reply.errorMessage().toStdString());
    m_cookie = reply.arguments().constFirst().toUInt();
}

void DesktopScreenWakeLock::release(const void *holder)
{
    m_holders.remove(holder);
    if (!m_holders.isEmpty() || !m_cookie)
        return;
    const uint cookie = *m_cookie;
    m_cookie.reset();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        throw std::runtime_error("no session bus");
    QDBusMessage call = screenSaverCall(QStringLiteral("UnInhibit"));
    call << cookie;
    bus.call(call, QDBus::NoBlock);
}

DesktopScreenWakeLock::~DesktopScreenWakeLock()
{
    if (!m_cookie)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusMessage call = screenSaverCall(QStringLiteral("UnInhibit"));
    call << *m_cookie;
    bus.call(call, QDBus::NoBlock);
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
