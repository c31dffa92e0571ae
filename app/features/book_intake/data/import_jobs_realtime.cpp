/*
 * Ties one import job to a realtime channel: subscribe makes the channel, registers the row
 * handlers, starts it, and returns an object whose destruction removes the channel again. Events
 * therefore last only as long as the caller keeps that object.
 */
#include "features/book_intake/data/import_jobs_realtime.h"

#include "core/network/realtime_client.h"
#include "core/network/supabase_service.h"

#include <QPointer>

namespace {
struct ChannelSubscription : ImportJobRealtime::Subscription {
    QPointer<RealtimeClient> client;
    QPointer<RealtimeChannel> channel;
    ~ChannelSubscription() override
    {
        // Client or channel may be destroyed before the subscription; its QPointer is then null
        // and the removal is passed over.
        if (client && channel)
            client->removeChannel(channel);
    }
};
} // namespace

bool RealtimeImportJobs::isAvailable() const
{
    return m_client || SupabaseService::isAvailable();
}

std::unique_ptr<ImportJobRealtime::Subscription>
RealtimeImportJobs::subscribe(const QString &jobId, std::function<void(QList<QJsonObject>)> onRows,
                              std::function<void(QString)> onError)
{
    RealtimeClient &client = m_client ? *m_client : HostedRealtime::client();
    auto subscription = std::make_unique<ChannelSubscription>();
    subscription->client = &client;
    RealtimeChannel *channel = client.channel(QStringLiteral("import_jobs:") + jobId);
    subscription->channel = channel;
    auto rows = [onRows](const RealtimeChange &change) {
        // An event with an empty record is passed over; otherwise its row goes out as a list of
        // one.
        if (!change.record.isEmpty())
            onRows({change.record});
    };
    channel->on(QStringLiteral("INSERT"), QStringLiteral("import_jobs"), QStringLiteral("id"), jobId, rows)
        .on(QStringLiteral("UPDATE"), QStringLiteral("import_jobs"), QStringLiteral("id"), jobId, rows);
    QObject::connect(channel, &RealtimeChannel::errored, channel, [onError](const QString &reason) { onError(reason); });
    channel->subscribe();
    return subscription;
}
