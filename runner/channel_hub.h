#pragma once

#include "entry_api.h"

#include <QHash>
#include <QObject>
#include <QPointer>

// The two ends of the host/application channels. A call sent on one end reaches the other end's handler for
// that channel on a later turn of the event loop (never re-entrantly), and its reply comes back the same
// way. Nothing but encoded bytes crosses.
class ChannelHub : public QObject
{
public:
    explicit ChannelHub(QObject *parent = nullptr);
    ~ChannelHub() override;

    velmora::Messenger *hostEnd() { return &m_host; }
    velmora::Messenger *appEnd() { return &m_app; }

private:
    class End : public velmora::Messenger
    {
    public:
        End(ChannelHub *hub) : m_hub(hub) {}
        void send(const QString &channel, const QByteArray &call, Reply reply) override;
        void setHandler(const QString &channel, Handler handler) override;

        End *peer = nullptr;
        QHash<QString, Handler> handlers;

    private:
        ChannelHub *m_hub;
    };

    End m_host{this};
    End m_app{this};
};
