#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QSet>
#include <QStringList>
#include <optional>
#include <stdexcept>

// A point in time as the comment service writes it, with the microseconds it may carry: list cursors go back
// to the service with their full precision.
struct CommentTime {
    QDateTime utc; // to the millisecond
    int extraMicros = 0; // 0..999, below the millisecond

    // ISO-8601 text; a zone designator or offset gives UTC, none the local time. None when unreadable.
    static std::optional<CommentTime> parse(const QString &text);
    // UTC with milliseconds always, microseconds when not zero, and a trailing "Z".
    QString toWire() const;
    qint64 microsSinceEpoch() const { return utc.toMSecsSinceEpoch() * 1000 + extraMicros; }
};

// The records' readers fail with this (a missing or mistyped required key).
class CommentFormatError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Emoji to the number of readers who reacted with it, in the order the service listed them.
using ReactionCounts = QList<QPair<QString, qint64>>;

ReactionCounts parseReactionCounts(const QJsonValue &value);
QStringList parseMyReactions(const QJsonValue &value);
qint64 reactionCount(const ReactionCounts &counts, const QString &emoji);

struct ReactionToggleResult {
    bool added = false;
    ReactionCounts counts;
    static ReactionToggleResult fromJson(const QJsonObject &object);
};

struct Comment {
    QString id;
    QString novelKey;
    qint64 chapterIndex = 0; // zero-based (the wire's one-based number minus 1)
    std::optional<QString> comment;
    std::optional<qint64> rating;
    QString nickname;
    QString avatarEmoji;
    std::optional<QString> novelTitle;
    std::optional<QString> coverUrl;
    CommentTime createdAt;
    bool mine = false;
    std::optional<qint64> authorRank;
    std::optional<qint64> authorLevel;
    std::optional<qint64> authorTitle;
    std::optional<QString> authorEffect;
    std::optional<QString> authorFrame;
    std::optional<QString> authorAvatar;
    QString userId;
    std::optional<qint64> replyCount;
    ReactionCounts reactions;
    QStringList myReactions;

    // `overrideMine`, when given, decides `mine` instead of the row's own key.
    static Comment fromJson(const QJsonObject &object, std::optional<bool> overrideMine = std::nullopt);
    Comment withAuthorEffect(const std::optional<QString> &effect, const std::optional<QString> &avatar,
                             const std::optional<QString> &frame) const;
};

struct CommentReply {
    QString id;
    QString commentId;
    QString userId;
    QString nickname;
    QString avatarEmoji;
    std::optional<QString> replyToNickname;
    QString body;
    CommentTime createdAt;
    bool mine = false;
    ReactionCounts reactions;
    QStringList myReactions;
    std::optional<qint64> authorRank;
    std::optional<qint64> authorLevel;
    std::optional<qint64> authorTitle;
    std::optional<QString> authorEffect;
    std::optional<QString> authorFrame;
    std::optional<QString> authorAvatar;
    std::optional<QString> replyToEffect;

    static CommentReply fromJson(const QJsonObject &object, std::optional<bool> overrideMine = std::nullopt);
};

struct CommentPage {
    QList<Comment> items; // newest first
    std::optional<CommentTime> nextBefore;
    static CommentPage fromJson(const QJsonObject &object);
};

struct CommentRepliesPage {
    QList<CommentReply> items; // oldest first
    std::optional<CommentTime> nextAfter;
    static CommentRepliesPage fromJson(const QJsonObject &object);
};

struct CommentReplyActivity {
    CommentReply reply;
    QString novelKey;
    std::optional<QString> novelTitle;
    static CommentReplyActivity fromJson(const QJsonObject &object);
};

struct CommentReplyActivityPage {
    QList<CommentReplyActivity> items;
    static CommentReplyActivityPage fromJson(const QJsonObject &object);
};

// A page has more after it exactly when it brought a cursor and at least one item.
inline bool pageHasMore(const std::optional<CommentTime> &cursor, qsizetype items)
{
    return cursor.has_value() && items > 0;
}

// The held items followed by the page's items whose id is not among them, in page order.
template <class T>
QList<T> mergedById(QList<T> held, const QList<T> &page)
{
    QSet<QString> ids;
    for (const T &item : std::as_const(held))
        ids.insert(item.id);
    for (const T &item : page) {
        if (!ids.contains(item.id))
            held.append(item);
    }
    return held;
}

// The optimistic reaction toggle: the emoji's count and the user's own list as if the service agreed.
QPair<ReactionCounts, QStringList> toggleReactionLocally(const ReactionCounts &counts, const QStringList &mine,
                                                         const QString &emoji);
// The user's own list after the service answered a toggle, from the list as it was before the tap.
QStringList settleMyReactions(const QStringList &mine, const QString &emoji, bool added);
