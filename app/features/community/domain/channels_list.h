#pragma once

#include "features/community/data/social_cache_store.h"
#include "features/community/data/social_repositories.h"

#include <QObject>
#include <exception>

// The channel list the channels screen shows: from the cache at once when it holds a non-empty list (then
// fetched again behind the user's back), else from the service. After every fresh list the posts of up to three
// channels whose activity changed are fetched into the cache, announcements first, so opening them is instant.
class ChannelsList : public QObject
{
    Q_OBJECT
public:
    static constexpr int kPrefetchCount = 3;

    ChannelsList(ChannelsRepository &channels, PostsRepository &posts, SocialCacheStore &cache, bool includeArchived,
                 QObject *parent = nullptr);

    // The first list; a failure of the first request without a usable cache becomes the error state.
    QCoro::Task<void> build();
    // Fetches again; a failure keeps what is shown.
    QCoro::Task<void> revalidate();
    // A changed or new channel in place (new ones at the end); the cache is written without waiting.
    void upsert(const SocialChannel &channel);
    void removeById(const QString &channelId);
    // No screen shows the list any more: it forgets what it held, and answers still on their way publish nothing,
    // so the next screen starts it afresh (from the cache, then the service).
    void dispose();
    // Starts the list again as a new watch would (from the cache, then the service), while what is shown stays
    // until the new start publishes; answers of the earlier start publish nothing.
    QCoro::Task<void> restart();

    const std::optional<QList<SocialChannel>> &channels() const { return m_channels; }
    std::exception_ptr error() const { return m_error; }
    // The channels a fresh list would prefetch, in order.
    static QList<SocialChannel> staleChannels(const QList<SocialChannel> &channels, SocialCacheStore &cache);

signals:
    void changed();

private:
    QCoro::Task<void> prefetch(QList<SocialChannel> channels);
    // Queues the prefetch right after the current work, unless the list is let go first.
    void schedulePrefetch(const QList<SocialChannel> &channels);
    void publish(QList<SocialChannel> channels);

    ChannelsRepository &m_channelsRepo;
    PostsRepository &m_postsRepo;
    SocialCacheStore &m_cache;
    bool m_includeArchived;
    std::optional<QList<SocialChannel>> m_channels;
    std::exception_ptr m_error;
    // A first load is running: views that open the list meanwhile wait for it instead of asking again.
    bool m_building = false;
    // Counts disposals: work begun before one is stale when it ends.
    quint64 m_generation = 0;
};
