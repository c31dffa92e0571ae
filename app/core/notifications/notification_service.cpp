/*
 * Raises notices through a replaceable facility, keeps one timer per id for those due later, and
 * passes taps back to the application. The calls that show or schedule run init() first, which
 * makes the facility if none was installed. A tap travels from the facility's signal through
 * decoding to the live handler, or waits in a single slot until a handler is set or someone takes
 * it. Timers live in this object, so schedules end with it.
 */
#include "core/notifications/notification_service.h"

#include "core/logging/log.h"
#include "core/notifications/dbus_notification_facility.h"
#include "core/platform/clock.h"
#include "core/state/app_scope.h"

#include <QTimer>

namespace {
const QString kTag = QStringLiteral("NotificationService");
}

NotificationService &NotificationService::instance()
{
    return AppScope::instance().get<NotificationService>();
}

NotificationService::NotificationService() = default;

NotificationService::~NotificationService()
{
    // The timers are created without a parent, so nothing else deletes those still waiting.
    for (const Scheduled &s : std::as_const(m_scheduled))
        delete s.timer;
}

void NotificationService::setFacility(std::unique_ptr<NotificationFacility> facility)
{
    m_facility = std::move(facility);
    if (!m_facility)
        return;
    connect(m_facility.get(), &NotificationFacility::tapped, this, &NotificationService::handleTapText);
    connect(m_facility.get(), &NotificationFacility::unavailable, this, [this](const QString &reason) {
        // The flag is shared with raise(), so a failure reported by signal and one thrown by
        // show() together give a single log line.
        if (m_unavailableLogged)
            return;
        m_unavailableLogged = true;
        logLine(kTag, QStringLiteral("desktop notifications unavailable: %1").arg(reason));
    });
}

void NotificationService::init()
{
    if (m_initialised)
        return;
    if (!m_facility)
        setFacility(std::make_unique<DbusNotificationFacility>());
    m_initialised = true;
    if (m_pending && m_tapHandler) {
        const NotificationPayload payload = *m_pending;
        m_pending.reset();
        m_tapHandler(payload);
    }
}

// Swallows the failure so that neither a caller of show() nor a timer's slot sees an exception. It
// needs the facility, so init() must have run.
void NotificationService::raise(const NotificationFacility::Notice &notice)
{
    try {
        m_facility->show(notice);
    } catch (const std::exception &e) {
        if (!m_unavailableLogged) {
            m_unavailableLogged = true;
            logLine(kTag, QStringLiteral("desktop notifications unavailable: %1").arg(QString::fromUtf8(e.what())));
        }
    }
}

void NotificationService::show(const QString &title, const QString &body, NotificationChannel channel, int id,
                               const NotificationPayload &payload)
{
    init();
    raise({id, title, body, channel, payload.encode()});
}

QCoro::Task<> NotificationFacility::showAndWait(const Notice &notice)
{
    show(notice);
    co_return;
}

QCoro::Task<> NotificationService::showAndWait(QString title, QString body, NotificationChannel channel, int id,
                                               NotificationPayload payload)
{
    init();
    // Bypasses raise() so that a failure reaches the awaiting caller. The temporary notice is gone
    // before the co_await, so a facility must take what it needs from it before first suspending.
    auto showing = m_facility->showAndWait({id, title, body, channel, payload.encode()});
    co_await showing;
}

void NotificationService::schedule(const QString &title, const QString &body, NotificationChannel channel, int id,
                                   const NotificationPayload &payload, const QDateTime &when, bool repeatDaily)
{
    init();
    // Keeps one timer per id; it also withdraws a notice already showing under that id.
    cancel(id);
    Clock &clock = AppScope::instance().clock();
    const QDateTime now = clock.now();
    QDateTime at = when.toLocalTime();
    if (!repeatDaily && at < now)
        at = now.addSecs(5);
    else if (repeatDaily)
        while (at < now)
            at = at.addDays(1);
    const NotificationFacility::Notice notice{id, title, body, channel, payload.encode()};
    auto *timer = new QTimer;
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, [this, notice, id, repeatDaily] {
        raise(notice);
        auto it = m_scheduled.find(id);
        if (it == m_scheduled.end())
            return;
        if (repeatDaily) {
            // Counts from the planned time, not from now, so a late timer does not shift the
            // following days. If the next time has already passed, the delay becomes 0.
            it->at = it->at.addDays(1);
            it->timer->start(int(std::max<qint64>(0, AppScope::instance().clock().now().msecsTo(it->at))));
        } else {
            // This runs inside the timer's own signal, so deletion has to wait for the event loop.
            it->timer->deleteLater();
            m_scheduled.erase(it);
        }
    });
    m_scheduled.insert(id, {timer, at});
    timer->start(int(std::clamp<qint64>(now.msecsTo(at), 0, std::numeric_limits<int>::max())));
}

// Gives the adjusted time, not the requested one; a one-off has none once it has fired.
std::optional<QDateTime> NotificationService::scheduledAt(int id) const
{
    const auto it = m_scheduled.constFind(id);
    if (it == m_scheduled.cend())
        return std::nullopt;
    return it->at;
}

void NotificationService::cancel(int id)
{
    // Before init() nothing is scheduled and there may be no facility to call.
    if (!m_initialised)
        return;
    if (auto it = m_scheduled.find(id); it != m_scheduled.end()) {
        delete it->timer;
        m_scheduled.erase(it);
    }
    m_facility->cancel(id);
}

bool NotificationService::requestPermission()
{
    init();
    return true;
}

bool NotificationService::areEnabled()
{
    init();
    return true;
}

void NotificationService::setLiveTapHandler(TapHandler handler)
{
    m_tapHandler = std::move(handler);
    if (m_pending && m_tapHandler) {
        const NotificationPayload payload = *m_pending;
        // Cleared before the call, so a handler that calls takePendingPayload() does not get the
        // same tap twice.
        m_pending.reset();
        m_tapHandler(payload);
    }
}

std::optional<NotificationPayload> NotificationService::takePendingPayload()
{
    std::optional<NotificationPayload> out = std::move(m_pending);
    // A moved-from optional still holds a value, so it must be emptied explicitly.
    m_pending.reset();
    return out;
}

void NotificationService::handleTapText(const QString &payloadText)
{
    const std::optional<NotificationPayload> payload = NotificationPayload::decode(payloadText);
    if (!payload)
        return;
    if (m_tapHandler)
        m_tapHandler(*payload);
    else
        m_pending = payload;
}
