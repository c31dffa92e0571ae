#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>
#include <stdexcept>

#include <QHash>
#include <QStringList>

// A channel of the community. The notifications' poller reads id, name, type, archived and lastActivityAt;
// the community screens read the rest.
struct SocialChannel {
    QString id;
    QString name;
    QString type; // "text", "announcement", "novel-tagged" or "read-only" ("text" when absent or unknown)
    bool archived = false;
    std::optional<QDateTime> lastActivityAt;
    QString slug;
    std::optional<QString> description;
    std::optional<QString> novelKey; // the novel a novel-tagged channel belongs to
    qint64 position = 0;
    bool isLocked = false;
    QDateTime createdAt;
    QDateTime updatedAt;
};

// What a post or reply's author looks like: handed whole to the author views.
struct SocialAuthorLook {
    std::optional<qint64> rank;
    std::optional<qint64> level;
    std::optional<qint64> title; // an identifier of the author's title, not text
    std::optional<QString> effect;
    std::optional<QString> frame;
    std::optional<QString> avatar;
};

struct SocialPost {
    QString id;
    QString channelId;
    std::optional<QString> title;
    QString body;
    qint64 replyCount = 0;
    std::optional<QDateTime> lastReplyAt;
    QDateTime createdAt;
    bool mine = false;
    QString userId;
    QString nickname;
    QString avatarEmoji;
    bool isAdminPost = false;
    bool isPinned = false;
    std::optional<QDateTime> pinnedAt;
    QDateTime updatedAt;
    QStringList myReactions;      // in the order received
    QHash<QString, qint64> reactions; // emoji to count
    SocialAuthorLook author;
};

// A post the service does not know (HTTP 404).
class SocialNotFoundError : public std::runtime_error
{
public:
    SocialNotFoundError() : std::runtime_error("social: not found") {}
};

class SocialSource
{
public:
    virtual ~SocialSource() = default;
    virtual QCoro::Task<QList<SocialChannel>> channels() = 0;
    // The first page (at most 20) of a channel's posts.
    virtual QCoro::Task<QList<SocialPost>> posts(QString channelId) = 0;
    virtual QCoro::Task<SocialPost> post(QString postId) = 0;
};

// Over the shared API client: GET /channels, /channels/<id>/posts, /posts/<id>.
class ApiSocialSource : public SocialSource
{
public:
    QCoro::Task<QList<SocialChannel>> channels() override;
    QCoro::Task<QList<SocialPost>> posts(QString channelId) override;
    QCoro::Task<SocialPost> post(QString postId) override;

    static QList<SocialChannel> parseChannels(const QByteArray &body);
    static SocialPost parsePost(const QJsonObject &object);
};
