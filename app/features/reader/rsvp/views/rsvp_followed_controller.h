#pragma once

#include "features/reader/rsvp/rsvp_controller.h"

#include <QPointer>

#include <functional>

// The player a view follows: held weakly (the reader's run owns it), its changes delivered to one callback of
// the view's.
class RsvpFollowedController
{
public:
    RsvpController *get() const { return m_controller.data(); }
    RsvpController *operator->() const { return m_controller.data(); }
    explicit operator bool() const { return !m_controller.isNull(); }
    // Follows another player (none for a null or foreign object); false when it is the one already followed.
    bool set(QObject *controller, QObject *context, std::function<void()> onChanged)
    {
        auto *next = qobject_cast<RsvpController *>(controller);
        if (next == m_controller)
            return false;
        QObject::disconnect(m_connection);
        m_controller = next;
        if (next)
            m_connection = QObject::connect(next, &RsvpController::changed, context, std::move(onChanged));
        return true;
    }
    ~RsvpFollowedController() { QObject::disconnect(m_connection); }

private:
    QPointer<RsvpController> m_controller;
    QMetaObject::Connection m_connection;
};
