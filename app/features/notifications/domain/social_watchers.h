#pragma once

#include "features/notifications/data/social_source.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSet>
#include <memory>
#include <optional>

class NotificationCenter;

// What is known of one announcement channel: posts created after lastPostAt are new.
struct AnnouncementSnapshot {
    QDateTime lastPostAt;
    std::optional<QDateTime> activityAt;
    static std::optional<AnnouncementSnapshot> fromJson(const QJsonObject &o);
    QJsonObject toJson() const;
    friend bool operator==(const AnnouncementSnapshot &, const AnnouncementSnapshot &) = default;
};

// "announcement_watch_v1": channel id → snapshot, read once, then kept in memory and written whole.
class AnnouncementWatchStore
{
public:
    QHash<QString, AnnouncementSnapshot> load();
    void put(const QString &channelId, const AnnouncementSnapshot &snapshot);
    void retainOnly(const QSet<QString> &ids);

private:
    void persist(const QHash<QString, AnnouncementSnapshot> &map);
    std::optional<QHash<QString, AnnouncementSnapshot>> m_map;
};

// One watched post: the reply count the user is taken to have seen, and when it was last examined.
struct CommunityPostSnapshot {
    qint64 replyCount = 0;
    std::optional<QDateTime> lastReplyAt;
    std::optional<QString> channelId;
    std::optional<QDateTime> channelActivityAt;
    QDateTime updatedAt;
    static std::optional<CommunityPostSnapshot> fromJson(const QJsonObject &o);
    QJsonObject toJson() const;
};

// "community_watch_v1": post id → snapshot, at most 60 posts (the least recently active leave first).
class CommunityWatchStore
{
public:
    static constexpr int kCap = 60;
    QHash<QString, CommunityPostSnapshot> load();
    void watch(const QString &postId, const QString &channelId, qint64 replyCount,
               std::optional<QDateTime> lastReplyAt = std::nullopt);
    void markSeen(const QString &postId, const QString &channelId, std::optional<QDateTime> lastReplyAt,
                  qint64 replyCount, std::optional<QDateTime> channelActivityAt = std::nullopt);
    void forget(const QString &postId);
    void clear();

private:
    void persist(const QHash<QString, CommunityPostSnapshot> &map);
    std::optional<QHash<QString, CommunityPostSnapshot>> m_map;
};

// The short label of a post in a reply notice: its title, else its folded body, at most 60 UTF-16 units.
std::optional<QString> communityPostLabel(const std::optional<QString> &title, const QString &body);

// One social sweep: lists the channels once, then records new announcements (at most five per channel and
// sweep) and new replies in watched posts (at most 20 posts per sweep). Throttled to one sweep per 30 s,
// counted from the start of the last one.
class SocialNotificationsWatcher : public QObject
{
    Q_OBJECT
public:
    SocialNotificationsWatcher(std::unique_ptr<SocialSource> source, NotificationCenter &center);
    QCoro::Task<> poll();
    AnnouncementWatchStore &announcementStore() { return m_announcements; }
    CommunityWatchStore &communityStore() { return m_community; }

signals:
    void sweepFinished();

private:
    QCoro::Task<> runSweep();
    static QCoro::Task<> guarded(QString label, QCoro::Task<> job);
    QCoro::Task<> runAnnouncements(QList<SocialChannel> channels);
    QCoro::Task<> checkChannel(SocialChannel channel, std::optional<AnnouncementSnapshot> snapshot);
    QCoro::Task<> runCommunity(QHash<QString, std::optional<QDateTime>> activity);

    std::unique_ptr<SocialSource> m_source;
    NotificationCenter &m_center;
    AnnouncementWatchStore m_announcements;
    CommunityWatchStore m_community;
    std::optional<qint64> m_lastStartMs;
    bool m_running = false;
};
