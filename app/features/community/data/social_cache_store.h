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
// so the community screens open at once. Kept in memory and in a folder of its own, one JSON file per key,
// each written whole through a temporary file on the storage thread; a stored value that does not read back
// counts as absent. Reads after a save see the new value at once.
class SocialCacheStore
{
public:
    static constexpr int kMaxPosts = 60;

    // `directory` empty: "social" in the application's cache folder.
    explicit SocialCacheStore(QString directory = QString());

    std::optional<QList<SocialChannel>> getChannelList(bool includeArchived);
    // Stores the list and merges its channels' activity into the manifest.
    QCoro::Task<void> saveChannelList(bool includeArchived, QList<SocialChannel> channels);

    std::optional<CachedChannelPosts> getChannelPosts(const QString &channelId);
    // More than kMaxPosts posts keep the first kMaxPosts, and the cursor becomes the last kept post's time.
    QCoro::Task<void> saveChannelPosts(QString channelId, std::optional<QDateTime> lastActivityAt,
                                       std::optional<QDateTime> nextBefore, QList<SocialPost> posts);
    QCoro::Task<void> forgetChannelPosts(QString channelId);

    std::optional<QDateTime> getChannelActivity(const QString &channelId);

    // Forgets everything, in memory and on disk (sign-out, account deletion).
    QCoro::Task<void> clear();

    QString directory() const { return m_directory; }
    // The file holding `key`: the key's characters other than letters, digits and "-._~" percent-encoded.
    QString filePathOf(const QString &key) const;

    static QString channelListKey(bool includeArchived);
    static QString channelPostsKey(const QString &channelId);
    static const QString kActivityKey;

private:
    std::optional<QByteArray> readBytes(const QString &key) const;
    std::optional<QJsonObject> readObject(const QString &key) const;
    QCoro::Task<void> write(QString key, QJsonObject value);
    QHash<QString, std::optional<QDateTime>> &manifest();

    QString m_directory;
    // A key present with no value was forgotten: its file may still be on its way out.
    QHash<QString, std::optional<QList<SocialChannel>>> m_lists;
    QHash<QString, std::optional<CachedChannelPosts>> m_posts;
    std::optional<QHash<QString, std::optional<QDateTime>>> m_manifest;
    int m_clearing = 0; // clears still removing files: nothing is read from disk meanwhile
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
