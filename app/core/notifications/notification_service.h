#pragma once

#include "core/notifications/notification_ids.h"
#include "core/notifications/notification_payload.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <functional>
#include <memory>
#include <optional>

class QTimer;

// The desktop's notification facility. Titles and bodies arrive as plain text; a facility whose server renders
// markup escapes them itself.
class NotificationFacility : public QObject
{
    Q_OBJECT
public:
    struct Notice {
        int id = 0;
        QString title;
        QString body;
        NotificationChannel channel = NotificationChannel::Downloads;
        QString payloadText;
    };
    // Shows (or replaces) the notice with that id. Throws when no notification server can be reached.
    virtual void show(const Notice &notice) = 0;
    // The same, ending once the server has taken the notice; throws when it did not (for a caller that
    // remembers having shown it). A facility that cannot tell ends when show() returns.
    virtual QCoro::Task<> showAndWait(const Notice &notice);
    virtual void cancel(int id) = 0;

signals:
    // The user activated a notice; its payload text.
    void tapped(const QString &payloadText);
    // A notice could not be shown (no server answered); the reason.
    void unavailable(const QString &reason);
};

// The one place notices are raised, scheduled (timers in this process) and cancelled, and where taps come
// back. Without a reachable notification server, showing fails quietly with one log line; callers (the inbox)
// go on.
class NotificationService : public QObject
{
    Q_OBJECT
public:
    using TapHandler = std::function<void(const NotificationPayload &)>;

    static NotificationService &instance();
    NotificationService();
    ~NotificationService() override;

    // The facility is made on the first init(): the session bus one, unless a test installed another.
    void setFacility(std::unique_ptr<NotificationFacility> facility);
    void init();
    bool isInitialised() const { return m_initialised; }

    void show(const QString &title, const QString &body, NotificationChannel channel, int id,
              const NotificationPayload &payload);
    // Shows the notice now and ends once the desktop has taken it; throws what kept it from showing it.
    QCoro::Task<> showAndWait(QString title, QString body, NotificationChannel channel, int id, NotificationPayload payload);
    // Raises the notice at `when` (local time). A one-off time in the past becomes now + 5 s; `repeatDaily`
    // keeps the time and raises it again every day while the program runs.
    void schedule(const QString &title, const QString &body, NotificationChannel channel, int id,
                  const NotificationPayload &payload, const QDateTime &when, bool repeatDaily = false);
    std::optional<QDateTime> scheduledAt(int id) const;
    void cancel(int id);
    // The desktop asks no permission and reports no disabled state.
    bool requestPermission();
    bool areEnabled();

    void setLiveTapHandler(TapHandler handler);
    std::optional<NotificationPayload> takePendingPayload();
    // A tap's payload text from the facility: decoded, then routed or kept for later.
    void handleTapText(const QString &payloadText);

private:
    void raise(const NotificationFacility::Notice &notice);

    std::unique_ptr<NotificationFacility> m_facility;
    bool m_initialised = false;
    bool m_unavailableLogged = false;
    TapHandler m_tapHandler;
    std::optional<NotificationPayload> m_pending;
    struct Scheduled {
        QTimer *timer = nullptr;
        QDateTime at;
    };
    QHash<int, Scheduled> m_scheduled;
};
