/*
 * Joins two messenger ends: a send on one queues a call to the other's handler, and the handler's
 * answer is queued back to the sender's reply. Both hops run in the event loop of the hub's
 * thread.
 */
#include "channel_hub.h"

#include "method_codec.h"

#include <QMetaObject>

ChannelHub::ChannelHub(QObject *parent) : QObject(parent)
{
    m_host.peer = &m_app;
    m_app.peer = &m_host;
}

ChannelHub::~ChannelHub() = default;

void ChannelHub::End::send(const QString &channel, const QByteArray &call, Reply reply)
{
    QPointer<ChannelHub> hub(m_hub);
    End *target = peer;
    QMetaObject::invokeMethod(
        m_hub,
        [hub, target, channel, call, reply] {
            if (!hub)
                return;
            auto answer = [hub, reply](const QByteArray &bytes) {
                if (!reply)
                    return;
                QMetaObject::invokeMethod(
                    hub.data(), [hub, reply, bytes] {
                        if (hub)
                            reply(bytes);
                    },
                    Qt::QueuedConnection);
            };
            // Looked up at delivery, not when sent, so a handler set in between still gets the
            // call. With none set, the sender is answered as not implemented instead of being left
            // waiting.
            const auto handler = target->handlers.value(channel);
            if (!handler) {
                answer(velmora::codec::encodeNotImplemented());
                return;
            }
            handler(call, answer);
        },
        Qt::QueuedConnection);
}

void ChannelHub::End::setHandler(const QString &channel, Handler handler)
{
    if (handler)
        handlers.insert(channel, std::move(handler));
    else
        handlers.remove(channel);
}
