#pragma once

#include "features/community/data/social_records.h"

#include <QCoro/QCoroTask>
#include <stdexcept>

// Failed community writes as the screens tell them apart. Statuses not listed for a call reach the caller as
// the client's own HttpRequestError.
class SocialException : public std::runtime_error
{
public:
    explicit SocialException(const char *what, QString message = QString())
        : std::runtime_error(what), m_message(std::move(message))
    {
    }
    // The text shown unchanged (forbidden and validation answers); empty otherwise.
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

// 404: the channel, post or reply does not exist. Derives from the notifications' own not-found error so the
// poller's handling covers both.
class SocialNotFoundException : public SocialNotFoundError
{
};
class SocialUnauthorizedException : public SocialException
{
public:
    SocialUnauthorizedException() : SocialException("social: sign in needed") {}
};
class SocialForbiddenException : public SocialException
{
public:
    explicit SocialForbiddenException(QString message) : SocialException("social: forbidden", std::move(message)) {}
};
class SocialSlugTakenException : public SocialException
{
public:
    SocialSlugTakenException() : SocialException("social: slug taken") {}
};
class SocialValidationException : public SocialException
{
public:
    explicit SocialValidationException(QString message) : SocialException("social: invalid", std::move(message)) {}
};
class SocialChannelLockedException : public SocialException
{
public:
    SocialChannelLockedException() : SocialException("social: channel locked") {}
};
class SocialRateLimitedException : public SocialException
{
public:
    SocialRateLimitedException() : SocialException("social: rate limited") {}
};

// The message of an error answer: "detail" when it is non-empty text, else the "msg" of its first element
// when it is a list of objects, else `fallback`.
QString extractDetail(const QByteArray &body, const QString &fallback);

// Channels over the shared API client. Stateless.
class ChannelsRepository
{
public:
    struct Draft {
        QString slug;
        QString name;
        QString description;
        QString type = QStringLiteral("text");
        std::optional<QString> novelKey;
        qint64 position = 0;
    };
    struct Changes {
        std::optional<QString> name;
        std::optional<QString> description;
        std::optional<qint64> position;
        std::optional<bool> archived;
    };

    virtual ~ChannelsRepository() = default;
    virtual QCoro::Task<QList<SocialChannel>> list(bool includeArchived = false);
    virtual QCoro::Task<SocialChannel> byId(QString channelId);
    virtual QCoro::Task<SocialChannel> bySlug(QString slug);
    virtual QCoro::Task<SocialChannel> create(Draft draft);
    virtual QCoro::Task<SocialChannel> update(QString channelId, Changes changes);
    virtual QCoro::Task<SocialChannel> setLock(QString channelId, bool locked);
    virtual QCoro::Task<void> remove(QString channelId);

    static QJsonObject createBody(const Draft &draft);
    static QJsonObject updateBody(const Changes &changes);
};

class PostsRepository
{
public:
    virtual ~PostsRepository() = default;
    // The newest 20 posts, or the 20 before `before`.
    virtual QCoro::Task<SocialPostsPage> list(QString channelId, std::optional<QDateTime> before = std::nullopt);
    virtual QCoro::Task<SocialPost> byId(QString postId);
    virtual QCoro::Task<SocialPost> create(QString channelId, QString body, std::optional<QString> title = std::nullopt);
    // A post already gone counts as deleted.
    virtual QCoro::Task<void> remove(QString postId);
    virtual QCoro::Task<SocialReactionResult> toggleReaction(QString postId, QString emoji);
    virtual QCoro::Task<SocialPost> setPinned(QString postId, bool pinned);

    static QJsonObject createBody(const QString &body, const std::optional<QString> &title);
};

class RepliesRepository
{
public:
    virtual ~RepliesRepository() = default;
    // The oldest 50 replies, or the 50 after `after`.
    virtual QCoro::Task<SocialRepliesPage> list(QString postId, std::optional<QDateTime> after = std::nullopt);
    virtual QCoro::Task<SocialReply> create(QString postId, QString body, std::optional<QString> parentReplyId = std::nullopt);
    virtual QCoro::Task<void> remove(QString replyId);
    virtual QCoro::Task<SocialReactionResult> toggleReaction(QString replyId, QString emoji);
};
