#pragma once

#include "features/notifications/data/social_source.h"

#include <QJsonObject>
#include <QList>
#include <QAnyStringView>
#include <QSet>
#include <QString>
#include <optional>

// Readers and writers of the community's records as the service and the local cache speak them. Readers are
// strict: a missing or mistyped required member, or a time text that does not parse, throws JsonTypeError and
// nothing of the record is kept. Times are held in UTC.

struct SocialReply {
    QString id;
    QString postId;
    QString channelId;
    QString userId;
    QString nickname;
    QString avatarEmoji;
    bool isAdminPost = false;
    QString body;
    QDateTime createdAt;
    QDateTime updatedAt;
    bool mine = false;
    QStringList myReactions;
    QHash<QString, qint64> reactions;
    SocialAuthorLook author;
    std::optional<QString> replyToEffect;
    std::optional<QString> parentReplyId;
    std::optional<QString> replyToNickname;
};

struct SocialPostsPage {
    QList<SocialPost> items;
    std::optional<QDateTime> nextBefore; // the cursor of the next older page; none: no older page
};

struct SocialRepliesPage {
    QList<SocialReply> items;
    std::optional<QDateTime> nextAfter; // the cursor of the next newer page; none: the list is complete
};

struct SocialReactionResult {
    bool added = false;
    QHash<QString, qint64> counts;
};

// One row of a post's threaded replies: a top-level reply, or a child of one with the nickname it addresses
// when that is not the thread's author.
struct ThreadedReply {
    std::optional<QString> mention;
    bool nested = false;
    SocialReply reply;
};

namespace SocialRecords {

SocialChannel channelFromJson(const QJsonObject &o);
QJsonObject channelToJson(const SocialChannel &c);
SocialPost postFromJson(const QJsonObject &o, std::optional<bool> overrideMine = std::nullopt);
QJsonObject postToJson(const SocialPost &p);
SocialReply replyFromJson(const QJsonObject &o, std::optional<bool> overrideMine = std::nullopt);
// The channels of an object's "items" (absent: none).
QList<SocialChannel> channelListFromJson(const QJsonObject &o);
SocialPostsPage postsPageFromJson(const QJsonObject &o);
SocialRepliesPage repliesPageFromJson(const QJsonObject &o);
SocialReactionResult reactionResultFromJson(const QJsonObject &o);

// Wire form of times: UTC with milliseconds and a trailing "Z".
QString timeText(const QDateTime &t);
// A time text as the service and the cache write it (ISO 8601 with or without milliseconds, "Z" or an offset),
// in UTC; none when it does not parse. The common "YYYY-MM-DDTHH:MM:SS.mmmZ" is read without QDateTime's parser.
std::optional<QDateTime> parseTime(QAnyStringView text);
// A time member: absent or null gives none; another type or unparsable text throws JsonTypeError.
std::optional<QDateTime> optionalTime(const QJsonObject &o, const QString &key);
QDateTime requiredTime(const QJsonObject &o, const QString &key);

} // namespace SocialRecords

// The rows the post screen shows for `replies` (oldest first), without the blocked users' replies. Threads are
// one level deep: a reply to a nested reply is not shown.
QList<ThreadedReply> threadReplies(const QList<SocialReply> &replies, const QSet<QString> &blockedUserIds);
