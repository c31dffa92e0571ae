#pragma once

#include "features/community/data/social_records.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <memory>
#include <optional>

class AppScope;
class PreferenceStore;

struct CachedChannelPosts {
    QList<SocialPost> posts; // at most SocialCacheStore::kMaxPosts
    std::optional<QDateTime> lastActivityAt; // the channel activity these posts correspond to
    std::optional<QDateTime> nextBefore;     // the cursor of the posts after the last cached one
    QDateTime fetchedAt;
};

// The last channel lists, the first posts of every channel seen and the last known activity of every channel,
// so the community screens open at once. Kept in memory and in the shared preference store, one JSON text per
// key; a stored value that does not read back counts as absent. Reads after a save see the new value at once.
class SocialCacheStore
{
public:
    static constexpr int kMaxPosts = 60;

    explicit SocialCacheStore(PreferenceStore &prefs) : m_prefs(prefs) {}
    // Over the application's preferences; the cache folder of earlier versions is dropped (it was a cache).
    static std::unique_ptr<SocialCacheStore> create(AppScope &scope);

    std::optional<QList<SocialChannel>> getChannelList(bool includeArchived);
    // Stores the list and merges its channels' activity into the manifest.
    QCoro::Task<void> saveChannelList(bool includeArchived, QList<SocialChannel> channels);

    std::optional<CachedChannelPosts> getChannelPosts(const QString &channelId);
    // More than kMaxPosts posts keep the first kMaxPosts, and the cursor becomes the last kept post's time.
    QCoro::Task<void> saveChannelPosts(QString channelId, std::optional<QDateTime> lastActivityAt,
                                       std::optional<QDateTime> nextBefore, QList<SocialPost> posts);
    QCoro::Task<void> forgetChannelPosts(QString channelId);

    std::optional<QDateTime> getChannelActivity(const QString &channelId);

    // Forgets everything, in memory and in the preferences (sign-out, account deletion); the visit times stay.
    QCoro::Task<void> clear();

    static QString channelListKey(bool includeArchived);
    static QString channelPostsKey(const QString &channelId);
    static const QString kActivityKey;
    // The folder earlier versions kept these entries in, one file per key.
    static QString legacyDirectory();

private:
    std::optional<QByteArray> readBytes(const QString &key) const;
    void write(const QString &key, const QJsonObject &value);
    QHash<QString, std::optional<QDateTime>> &manifest();

    PreferenceStore &m_prefs;
    QHash<QString, QList<SocialChannel>> m_lists;
    QHash<QString, CachedChannelPosts> m_posts;
    std::optional<QHash<QString, std::optional<QDateTime>>> m_manifest;
};

// When the user last visited each channel, in the preference "social.channels.last_visited.v1". `changed`
// tells the channel list to redraw its new-activity marks.
class ChannelLastVisitedStore : public QObject
{
    Q_OBJECT
public:
    explicit ChannelLastVisitedStore(PreferenceStore &prefs) : m_prefs(prefs) {}
    // Over the application's preferences.
    static std::unique_ptr<ChannelLastVisitedStore> create(AppScope &scope);
    static constexpr const char *kKey = "social.channels.last_visited.v1";

    QHash<QString, QDateTime> load();
    // An earlier time than the stored one changes nothing.
    void setVisited(const QString &channelId, const QDateTime &at);
    void forget(const QString &channelId);

signals:
    // A channel's visit time moved on or was forgotten (not when the same time is stored again).
    void changed();

private:
    void persist();

    PreferenceStore &m_prefs;
    std::optional<QHash<QString, QDateTime>> m_map;
};

// Whether a channel shows the marker of new activity.
bool channelHasNew(const SocialChannel &channel, const QHash<QString, QDateTime> &visits);
