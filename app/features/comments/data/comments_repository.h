#pragma once

#include "features/comments/domain/comment_models.h"

#include <QCoro/QCoroTask>
#include <exception>
#include <optional>

class HttpClient;

// What a comment list shows: every novel's comments, one novel's, or one chapter's (zero-based index).
struct CommentScope {
    enum class Kind { Global, Novel, Chapter };
    Kind kind = Kind::Global;
    QString novelKey;
    qint64 chapterIndex = 0;

    // From a list's arguments: no key is global (an index is then ignored), a key alone one novel.
    static CommentScope of(const std::optional<QString> &novelKey, const std::optional<qint64> &chapterIndex);
    bool operator==(const CommentScope &other) const;
    // Whether a comment belongs in a list of this scope.
    bool holds(const Comment &comment) const;
};

class CommentForbiddenException : public std::exception
{
public:
    const char *what() const noexcept override { return "comment action forbidden"; }
};
class CommentNotFoundException : public std::exception
{
public:
    const char *what() const noexcept override { return "comment not found"; }
};
class CommentRateLimitedException : public std::exception
{
public:
    const char *what() const noexcept override { return "too many comment requests"; }
};
class CommentValidationException : public std::exception
{
public:
    explicit CommentValidationException(QString message) : m_message(std::move(message)), m_what(m_message.toStdString()) {}
    const QString &message() const { return m_message; }
    const char *what() const noexcept override { return m_what.c_str(); }

private:
    QString m_message;
    std::string m_what;
};

// The comment service's REST calls, on the shared API client. Ids and novel keys are percent-encoded path
// segments. Holds no state.
class CommentsRepository
{
public:
    static constexpr int kPageSize = 20;
    explicit CommentsRepository(HttpClient &http) : m_http(http) {}
    // The process-wide repository on the shared client.
    static CommentsRepository &instance();

    QCoro::Task<CommentPage> list(CommentScope scope, std::optional<CommentTime> before = std::nullopt);
    // The body holds "comment" only for a non-empty text and "rating" only when given.
    QCoro::Task<Comment> post(QString novelKey, qint64 chapterIndex, std::optional<QString> text,
                              std::optional<qint64> rating);
    QCoro::Task<> remove(QString commentId);
    QCoro::Task<CommentRepliesPage> listReplies(QString commentId, std::optional<CommentTime> after = std::nullopt);
    QCoro::Task<CommentReply> postReply(QString commentId, QString body, std::optional<QString> replyToReplyId = std::nullopt);
    QCoro::Task<> deleteReply(QString replyId);
    QCoro::Task<ReactionToggleResult> toggleReaction(QString commentId, QString emoji);
    QCoro::Task<ReactionToggleResult> toggleReplyReaction(QString replyId, QString emoji);
    QCoro::Task<CommentReplyActivityPage> repliesToMe(std::optional<CommentTime> after = std::nullopt);

    static QString segment(const QString &text);
    // The message of a 422 answer's body: "detail" as text, or the first "msg" of a detail list.
    static QString detailMessage(const QJsonValue &body, const QString &fallback);

private:
    HttpClient &m_http;
};
