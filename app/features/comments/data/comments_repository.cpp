/*
 * Sends the comment service's requests through one HttpClient and turns the answers into domain
 * records. A coroutine builds its path, awaits the client, maps the statuses it knows to typed
 * exceptions and gives the JSON object to the record's fromJson. Statuses without a mapping reach
 * the caller as HttpRequestError, and an answer of the wrong shape as CommentFormatError. Chapter
 * indexes are zero-based here and one-based in the paths.
 */
#include "features/comments/data/comments_repository.h"

#include "core/network/dio_client.h"
#include "core/network/http_client.h"
#include "core/network/http_types.h"

#include <QJsonArray>
#include <QUrl>

CommentScope CommentScope::of(const std::optional<QString> &novelKey, const std::optional<qint64> &chapterIndex)
{
    if (!novelKey)
        return {};
    // The 0 is only a filler: comparison and holds ignore the index for this kind.
    if (!chapterIndex)
        return {Kind::Novel, *novelKey, 0};
    return {Kind::Chapter, *novelKey, *chapterIndex};
}

bool CommentScope::operator==(const CommentScope &o) const
{
    if (kind != o.kind)
        return false;
    // Compares only the fields the kind uses, so two Novel scopes with the same key are equal even
    // when their indexes are 0 and 5.
    switch (kind) {
    case Kind::Global:
        return true;
    case Kind::Novel:
        return novelKey == o.novelKey;
    case Kind::Chapter:
        return novelKey == o.novelKey && chapterIndex == o.chapterIndex;
    }
    return false;
}

bool CommentScope::holds(const Comment &c) const
{
    switch (kind) {
    case Kind::Global:
        return true;
    case Kind::Novel:
        return c.novelKey == novelKey;
    case Kind::Chapter:
        // Both indexes are zero-based, since Comment::fromJson has already taken 1 off the wire
        // number.
        return c.novelKey == novelKey && c.chapterIndex == chapterIndex;
    }
    return false;
}

CommentsRepository &CommentsRepository::instance()
{
    // Built on the first call. It keeps a reference to the client, so the client must outlive it.
    static CommentsRepository repository(DioClient::instance().dio());
    return repository;
}

QString CommentsRepository::segment(const QString &text)
{
    // Encodes the slash too: "a/b" becomes "a%2Fb" and stays one path segment instead of adding a
    // level.
    return QString::fromUtf8(QUrl::toPercentEncoding(text));
}

QString CommentsRepository::detailMessage(const QJsonValue &body, const QString &fallback)
{
    if (!body.isObject())
        return fallback;
    const QJsonValue detail = body.toObject().value(QStringLiteral("detail"));
    if (detail.isString() && !detail.toString().isEmpty())
        return detail.toString();
    if (detail.isArray() && !detail.toArray().isEmpty()) {
        // toObject() gives an empty object when the first element is not one, so such a list ends
        // at the fallback.
        const QJsonValue msg = detail.toArray().first().toObject().value(QStringLiteral("msg"));
        if (msg.isString() && !msg.toString().isEmpty())
            return msg.toString();
    }
    return fallback;
}

namespace {
QJsonObject objectOf(const HttpResponse &response)
{
    if (!response.data.isObject())
        throw CommentFormatError("the comment service's answer is not an object");
    return response.data.toObject();
}

RequestOptions pageQuery(const std::optional<CommentTime> &cursor, const char *name)
{
    RequestOptions options;
    // The limit goes out with every page request; the cursor is left out for the first page.
    // `name` sets the paging direction, "before" for comments and "after" for replies.
    options.query.insert(QStringLiteral("limit"), CommentsRepository::kPageSize);
    if (cursor)
        options.query.insert(QLatin1String(name), cursor->toWire());
    return options;
}

// Reply posts and deletes and reaction toggles: every mapped status becomes its typed failure.
[[noreturn]] void throwWriteError(const HttpRequestError &error, const QString &fallback)
{
    switch (error.statusCode()) {
    case 403:
        throw CommentForbiddenException();
    case 404:
        throw CommentNotFoundException();
    case 422:
        throw CommentValidationException(CommentsRepository::detailMessage(error.response()->data, fallback));
    case 429:
        throw CommentRateLimitedException();
    default:
        // Statuses without a type of their own, such as 500, go on as HttpRequestError.
        throw error;
    }
}

QString chapterPath(const QString &novelKey, qint64 chapterIndex)
{
    // The path counts chapters from 1, so index 0 asks for ".../1/comments". Comment::fromJson
    // does the reverse.
    return QStringLiteral("/chapters/") + CommentsRepository::segment(novelKey) + QLatin1Char('/') +
           QString::number(chapterIndex + 1) + QStringLiteral("/comments");
}
} // namespace

// Parameters are taken by value because the coroutine's frame must own them across the co_await.
QCoro::Task<CommentPage> CommentsRepository::list(CommentScope scope, std::optional<CommentTime> before)
{
    QString path;
    switch (scope.kind) {
    case CommentScope::Kind::Global:
        path = QStringLiteral("/comments");
        break;
    case CommentScope::Kind::Novel:
        path = QStringLiteral("/novels/") + segment(scope.novelKey) + QStringLiteral("/comments");
        break;
    case CommentScope::Kind::Chapter:
        path = chapterPath(scope.novelKey, scope.chapterIndex);
        break;
    }
    const HttpResponse response = co_await m_http.get(path, pageQuery(before, "before"));
    co_return CommentPage::fromJson(objectOf(response));
}

QCoro::Task<Comment> CommentsRepository::post(QString novelKey, qint64 chapterIndex, std::optional<QString> text,
                                              std::optional<qint64> rating)
{
    // Neither key is required here: with no text and no rating, an empty object is sent.
    QJsonObject body;
    if (text && !text->isEmpty())
        body.insert(QStringLiteral("comment"), *text);
    if (rating)
        body.insert(QStringLiteral("rating"), *rating);
    // Declared outside the try so that parsing happens after it; the handler then sees request
    // failures only.
    HttpResponse response;
    try {
        response = co_await m_http.post(chapterPath(novelKey, chapterIndex), body);
    } catch (const HttpRequestError &error) {
        // Only 429 and 422 get a type here. Unlike in throwWriteError, 403 and 404 stay
        // HttpRequestError.
        if (error.statusCode() == 429)
            throw CommentRateLimitedException();
        if (error.statusCode() == 422)
            throw CommentValidationException(detailMessage(error.response()->data, QStringLiteral("Invalid comment")));
        throw;
    }
    // The user has just written this comment, so `true` marks it as theirs whatever the answer's
    // "mine" says.
    co_return Comment::fromJson(objectOf(response), true);
}

QCoro::Task<> CommentsRepository::remove(QString commentId)
{
    try {
        co_await m_http.del(QStringLiteral("/comments/") + segment(commentId));
    } catch (const HttpRequestError &error) {
        // A 404 counts as success, so deleting the same comment twice does not fail.
        if (error.statusCode() == 404)
            co_return; // already gone
        if (error.statusCode() == 403)
            throw CommentForbiddenException();
        throw;
    }
}

QCoro::Task<CommentRepliesPage> CommentsRepository::listReplies(QString commentId, std::optional<CommentTime> after)
{
    HttpResponse response;
    try {
        response = co_await m_http.get(QStringLiteral("/comments/") + segment(commentId) + QStringLiteral("/replies"),
                                       pageQuery(after, "after"));
    } catch (const HttpRequestError &error) {
        // Here a 404 is an error, not an empty page: the caller can tell a missing comment from
        // one without replies.
        if (error.statusCode() == 404)
            throw CommentNotFoundException();
        throw;
    }
    co_return CommentRepliesPage::fromJson(objectOf(response));
}

QCoro::Task<CommentReply> CommentsRepository::postReply(QString commentId, QString body, std::optional<QString> replyToReplyId)
{
    // The text is sent even when empty, unlike in post, which leaves the key out.
    QJsonObject payload{{QStringLiteral("body"), body}};
    if (replyToReplyId)
        payload.insert(QStringLiteral("reply_to_reply_id"), *replyToReplyId);
    HttpResponse response;
    try {
        response = co_await m_http.post(QStringLiteral("/comments/") + segment(commentId) + QStringLiteral("/replies"), payload);
    } catch (const HttpRequestError &error) {
        // This call never returns, so the parsing below runs only with a received response.
        throwWriteError(error, QStringLiteral("Invalid reply"));
    }
    co_return CommentReply::fromJson(objectOf(response), true);
}

QCoro::Task<> CommentsRepository::deleteReply(QString replyId)
{
    try {
        co_await m_http.del(QStringLiteral("/comment-replies/") + segment(replyId));
    } catch (const HttpRequestError &error) {
        // Must come before throwWriteError, which would turn the 404 into
        // CommentNotFoundException.
        if (error.statusCode() == 404)
            co_return;
        throwWriteError(error, QStringLiteral("Not allowed"));
    }
}

namespace {
// Shared by comment and reply reactions, which differ only in path. The strings are copied into
// the coroutine's frame, but `http` is a reference and must outlive the task.
QCoro::Task<ReactionToggleResult> toggleAt(HttpClient &http, QString path, QString emoji)
{
    const QJsonObject body{{QStringLiteral("emoji"), emoji}};
    HttpResponse response;
    try {
        response = co_await http.post(path, body);
    } catch (const HttpRequestError &error) {
        throwWriteError(error, QStringLiteral("Invalid reaction"));
    }
    co_return ReactionToggleResult::fromJson(objectOf(response));
}
} // namespace

QCoro::Task<ReactionToggleResult> CommentsRepository::toggleReaction(QString commentId, QString emoji)
{
    // Not a coroutine itself: it builds the path and hands on toggleAt's task.
    return toggleAt(m_http, QStringLiteral("/comments/") + segment(commentId) + QStringLiteral("/reactions"), emoji);
}

QCoro::Task<ReactionToggleResult> CommentsRepository::toggleReplyReaction(QString replyId, QString emoji)
{
    return toggleAt(m_http, QStringLiteral("/comment-replies/") + segment(replyId) + QStringLiteral("/reactions"), emoji);
}

QCoro::Task<CommentReplyActivityPage> CommentsRepository::repliesToMe(std::optional<CommentTime> after)
{
    // No status is mapped here, so any HTTP failure reaches the caller as HttpRequestError.
    const HttpResponse response = co_await m_http.get(QStringLiteral("/comments/replies-to-me"), pageQuery(after, "after"));
    co_return CommentReplyActivityPage::fromJson(objectOf(response));
}
