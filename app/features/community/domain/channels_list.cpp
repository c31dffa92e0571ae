/*
 * Loads the channel list cache first, publishes it through changed(), and then warms the cached
 * posts of a few channels. build() is the entry point; it either shows the cache and queues
 * revalidate(), or waits for the service itself. Each load remembers the generation it began in,
 * and dispose() and restart() raise that number so that late answers are not published. The
 * changed() signal serves the views and also wakes build() calls waiting for another's first load.
 */
#include "features/community/domain/channels_list.h"

#include "core/platform/signal_wait.h"
#include "features/community/domain/social_lists.h"

#include <QPointer>
#include <QTimer>
#include <algorithm>

ChannelsList::ChannelsList(ChannelsRepository &channels, PostsRepository &posts, SocialCacheStore &cache, bool includeArchived,
                           QObject *parent)
    : QObject(parent), m_channelsRepo(channels), m_postsRepo(posts), m_cache(cache), m_includeArchived(includeArchived)
{
}

// A published list clears any earlier error. Both members are set before the signal, so listeners
// never see a new list beside an old error.
void ChannelsList::publish(QList<SocialChannel> channels)
{
    m_channels = std::move(channels);
    m_error = nullptr;
    emit changed();
}

QCoro::Task<void> ChannelsList::build()
{
    QPointer<ChannelsList> self(this);
    const quint64 generation = m_generation;
    // Another view started the first load: this call ends with it rather than asking the service again.
    if (m_building) {
        // changed() also fires for other reasons, so the flag is tested again after each wake-up.
        // `self` comes first because the flag can be read only while the object lives.
        while (self && m_building) {
            auto waiting = nextSignalOrGone(this, &ChannelsList::changed);
            co_await waiting;
        }
        co_return;
    }
    // An empty cached list counts as no cache, so the service is asked before anything is shown.
    if (const auto cached = m_cache.getChannelList(m_includeArchived); cached && !cached->isEmpty()) {
        publish(*cached);
        // The queued call runs after build() has returned with the cached list. It is dropped if
        // the object is destroyed, or if the generation moves on first.
        QTimer::singleShot(0, this, [this, generation] {
            if (generation == m_generation)
                revalidate();
        });
        co_return;
    }
    QList<SocialChannel> fresh;
    m_building = true;
    try {
        auto pending = m_channelsRepo.list(m_includeArchived);
        fresh = co_await pending;
        // A cache that cannot be written fails the first list too: leaving the state unset would keep the
        // screen's progress ring turning with no way to retry.
        auto save = m_cache.saveChannelList(m_includeArchived, fresh);
        co_await save;
    } catch (...) {
        // After a restart the flag may belong to the newer load, so an outdated failure must not
        // clear it or show its error.
        if (self && generation == m_generation) {
            m_building = false;
            m_error = std::current_exception();
            emit changed();
        }
        co_return;
    }
    if (!self || generation != m_generation)
        co_return;
    // Cleared before publish(), whose signal wakes the waiting build() calls; they would otherwise
    // see the flag still set and wait again.
    m_building = false;
    publish(fresh);
    schedulePrefetch(fresh);
}

QCoro::Task<void> ChannelsList::revalidate()
{
    QPointer<ChannelsList> self(this);
    const quint64 generation = m_generation;
    QList<SocialChannel> fresh;
    try {
        auto pending = m_channelsRepo.list(m_includeArchived);
        fresh = co_await pending;
        // The save comes before the generation test, so an outdated answer can still refresh the
        // cache. If saving fails, the fresh list is not shown.
        auto save = m_cache.saveChannelList(m_includeArchived, fresh);
        co_await save;
    } catch (...) {
        co_return; // the shown list stays
    }
    if (!self || generation != m_generation)
        co_return;
    publish(fresh);
    schedulePrefetch(fresh);
}

void ChannelsList::schedulePrefetch(const QList<SocialChannel> &channels)
{
    QTimer::singleShot(0, this, [this, channels, generation = m_generation] {
        if (generation == m_generation)
            prefetch(channels);
    });
}

QCoro::Task<void> ChannelsList::restart()
{
    ++m_generation;
    // The earlier load can no longer clear this flag once the generation has changed. Left set, it
    // would make the build() below wait for a load that never reports.
    m_building = false;
    if (!m_channels && m_error) {
        // A failed list has nothing to keep on screen: it shows the ring while it is asked again.
        m_error = nullptr;
        emit changed();
    }
    return build();
}

void ChannelsList::dispose()
{
    ++m_generation;
    m_channels.reset();
    m_error = nullptr;
    // Reset before the signal so that waiting build() calls end; they then find neither a list nor
    // an error.
    m_building = false;
    emit changed();
}

QList<SocialChannel> ChannelsList::staleChannels(const QList<SocialChannel> &channels, SocialCacheStore &cache)
{
    QList<SocialChannel> stale;
    for (const SocialChannel &c : channels) {
        if (!c.lastActivityAt)
            continue;
        const auto cached = cache.getChannelPosts(c.id);
        // Any difference counts, not just a later time, and so does having no cached posts.
        if (!cached || cached->lastActivityAt != c.lastActivityAt)
            stale.append(c);
    }
    // With an announcement active at 09:00 and text channels at 12:00, 11:00 and 10:00, the result
    // is the announcement, 12:00 and 11:00. Equal times keep their list order. Dereferencing is
    // valid because channels without activity were skipped above.
    std::stable_sort(stale.begin(), stale.end(), [](const SocialChannel &a, const SocialChannel &b) {
        const bool aAnnounces = a.type == QLatin1String("announcement");
        const bool bAnnounces = b.type == QLatin1String("announcement");
        if (aAnnounces != bAnnounces)
            return aAnnounces;
        return *a.lastActivityAt > *b.lastActivityAt;
    });
    return stale.mid(0, kPrefetchCount);
}

QCoro::Task<void> ChannelsList::prefetch(QList<SocialChannel> channels)
{
    // Liveness is checked only here: once started, the channels are handled to the end (the objects it uses live
    // for the process).
    PostsRepository &posts = m_postsRepo;
    SocialCacheStore &cache = m_cache;
    for (const SocialChannel &c : staleChannels(channels, cache)) {
        try {
            auto pending = posts.list(c.id);
            const SocialPostsPage page = co_await pending;
            // Read after the fetch, so posts cached during the wait take part in the merge.
            const auto cached = cache.getChannelPosts(c.id);
            const QList<SocialPost> merged = mergePostsNewestFirst(cached ? cached->posts : QList<SocialPost>(), page.items);
            // Storing the channel's activity time is what stops staleChannels() from picking it
            // again until that time changes. An existing cursor is kept because it belongs to the
            // older end of the cached posts.
            auto save = cache.saveChannelPosts(c.id, c.lastActivityAt, cached ? cached->nextBefore : page.nextBefore, merged);
            co_await save;
        } catch (...) {
            // one channel's failure does not stop the others
        }
    }
}

void ChannelsList::upsert(const SocialChannel &channel)
{
    // Without a loaded list there is nothing to amend; saving a list of one channel would pass for
    // the full list at the next start.
    if (!m_channels)
        return;
    QList<SocialChannel> next = *m_channels;
    const auto it = std::find_if(next.begin(), next.end(), [&](const SocialChannel &c) { return c.id == channel.id; });
    if (it != next.end())
        *it = channel;
    else
        next.append(channel);
    publish(next);
    m_cache.saveChannelList(m_includeArchived, next);
}

void ChannelsList::removeById(const QString &channelId)
{
    if (!m_channels)
        return;
    QList<SocialChannel> next = *m_channels;
    next.removeIf([&](const SocialChannel &c) { return c.id == channelId; });
    publish(next);
    m_cache.saveChannelList(m_includeArchived, next);
    // The cached posts are stored apart from the list, so they have to be dropped separately.
    m_cache.forgetChannelPosts(channelId);
}
