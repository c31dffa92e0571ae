#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>
#include <stdexcept>

struct SocialChannel {
    QString id;
    QString name;
    QString type; // "announcement", ... ("text" when absent or unknown)
    bool archived = false;
    std::optional<QDateTime> lastActivityAt;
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
