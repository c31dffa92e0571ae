/*
 * Each repository method here builds one HTTP request, sends it through the shared helper call(),
 * and hands the decoded object to a SocialRecords reader. The Mapping value passed along decides
 * which failure statuses become community exceptions and which stay HttpRequestError. Because the
 * readers are strict, a successful answer of the wrong shape still fails, with JsonTypeError. The
 * classes hold no state, so calls may come in any order; page cursors travel through the caller.
 */
#include "features/community/data/social_repositories.h"

#include "core/network/api_object_call.h"
#include "core/network/http_types.h"
#include "core/router/route_table.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// How a failed call's status becomes one of the community's errors.
enum class Mapping { None, Reads, Admin, PostWrite, ReplyWrite };

// Tests run from the general to the specific, and each path ends in a throw. A status without its
// own case leaves as the original HttpRequestError, so callers of writes must expect both kinds.
[[noreturn]] void throwMapped(const HttpRequestError &error, Mapping mapping)
{
    const int status = error.statusCode();
    // A failure may come without a response. The body is then empty, and extractDetail turns that
    // into its fallback text.
    const QByteArray body = error.response() ? error.response()->body : QByteArray();
    // List calls use None, so even their 404 stays an HttpRequestError.
    if (mapping == Mapping::None)
        throw error;
    // This stands before the Reads test because a missing record is the one failure that reads
    // tell apart; swapping the two would lose it.
    if (status == 404)
        throw SocialNotFoundException();
    if (mapping == Mapping::Reads)
        throw error;
    if (status == 401)
        throw SocialUnauthorizedException();
    // Channel administration has its own table: 409 means the slug is in use, and a 403 gets fixed
    // text instead of the service's detail.
    if (mapping == Mapping::Admin) {
        switch (status) {
        case 403: throw SocialForbiddenException(QStringLiteral("Admin only"));
        case 409: throw SocialSlugTakenException();
        case 422: throw SocialValidationException(extractDetail(body, QStringLiteral("Invalid channel")));
        default: throw error;
        }
    }
    // Only PostWrite and ReplyWrite get this far. They differ solely in the fallback text of a
    // 422.
    switch (status) {
    case 403: throw SocialForbiddenException(extractDetail(body, QStringLiteral("Not allowed")));
    case 422:
        throw SocialValidationException(
            extractDetail(body, mapping == Mapping::PostWrite ? QStringLiteral("Invalid post") : QStringLiteral("Invalid reply")));
    case 423: throw SocialChannelLockedException();
    case 429: throw SocialRateLimitedException();
    default: throw error;
    }
}

// Sends one request and gives its decoded object; a failure leaves as the mapped error. With `goneIsDone`, a
// 404 counts as success (deleting what is already gone).
QCoro::Task<QJsonObject> call(QString method, QString path, Mapping mapping, QJsonValue data = QJsonValue(QJsonValue::Undefined),
                              QVariantMap query = {}, bool goneIsDone = false)
{
    // The parameters are taken by value because this coroutine suspends: a reference to a caller's
    // temporary could dangle before the answer arrives.
    RequestOptions request;
    request.method = method;
    request.path = path;
    request.query = query;
    request.data = data;
    bool gone = false;
    try {
        // The handler captures locals by reference, which holds because the request is awaited
        // before this function ends. With goneIsDone, a 404 only sets the flag and never reaches
        // throwMapped, so it does not become SocialNotFoundException.
        auto pending = fetchApiObject(request, [&](const HttpRequestError &e) {
            if (goneIsDone && e.statusCode() == 404)
                gone = true;
            else
                throwMapped(e, mapping);
        });
        // The await must stay inside the try block; returning the task unawaited would let the
        // failure bypass the catch below.
        co_return co_await pending;
    } catch (const HttpRequestError &) {
        // Only the 404 noted by the handler is swallowed. Any other HttpRequestError goes on to
        // the caller.
        if (!gone)
            throw;
    }
    // Reached only for a tolerated 404. The empty object would fail a strict reader, so goneIsDone
    // suits calls that ignore the result, as both users of it do.
    co_return QJsonObject();
}

// Every id and slug in the paths below passes through here, so a change in how they are written
// into a path belongs in this one place.
QString segment(const QString &id)
{
    return locationSegment(id);
}

// Without a time the cursor is left out altogether, which asks for the first page. For example,
// (20, "before", 10:00 UTC) gives limit=20 and a "before" text ending in "T10:00:00.000Z".
QVariantMap cursorQuery(int limit, const char *name, const std::optional<QDateTime> &at)
{
    QVariantMap query{{QStringLiteral("limit"), limit}};
    if (at)
        query.insert(QLatin1String(name), SocialRecords::timeText(*at));
    return query;
}

const QString kGet = QStringLiteral("GET");
const QString kPost = QStringLiteral("POST");
const QString kPatch = QStringLiteral("PATCH");
const QString kDelete = QStringLiteral("DELETE");

} // namespace

QString extractDetail(const QByteArray &body, const QString &fallback)
{
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    if (!doc.isObject())
        return fallback;
    const QJsonValue detail = doc.object().value(QStringLiteral("detail"));
    // An empty detail text does not count as a message: {"detail":""} gives the fallback.
    if (detail.isString() && !detail.toString().isEmpty())
        return detail.toString();
    if (detail.isArray() && !detail.toArray().isEmpty()) {
        // Only the first element is looked at, so {"detail":[{"msg":"Too long"},{"msg":"Bad"}]}
        // gives "Too long". An element that is not an object reads as an empty one and ends in the
        // fallback.
        const QJsonValue msg = detail.toArray().first().toObject().value(QStringLiteral("msg"));
        if (msg.isString() && !msg.toString().isEmpty())
            return msg.toString();
    }
    return fallback;
}

QCoro::Task<QList<SocialChannel>> ChannelsRepository::list(bool includeArchived)
{
    // The service is asked to sort by position; nothing here reorders the answer.
    auto pending = call(kGet, QStringLiteral("/channels"), Mapping::None, QJsonValue(QJsonValue::Undefined),
                                        {{QStringLiteral("include_archived"), includeArchived ? QStringLiteral("true") : QStringLiteral("false")},
                                         {QStringLiteral("sort"), QStringLiteral("position")}});
    const QJsonObject o = co_await pending;
    co_return SocialRecords::channelListFromJson(o);
}

QCoro::Task<SocialChannel> ChannelsRepository::byId(QString channelId)
{
    auto pending = call(kGet, QStringLiteral("/channels/") + segment(channelId), Mapping::Reads);
    co_return SocialRecords::channelFromJson(co_await pending);
}

QCoro::Task<SocialChannel> ChannelsRepository::bySlug(QString slug)
{
    auto pending = call(kGet, QStringLiteral("/channels/by-slug/") + segment(slug), Mapping::Reads);
    co_return SocialRecords::channelFromJson(co_await pending);
}

QJsonObject ChannelsRepository::createBody(const Draft &draft)
{
    QJsonObject body{{QStringLiteral("slug"), draft.slug}, {QStringLiteral("name"), draft.name}};
    // An empty description is left out, unlike in updateBody, where a set but empty one is sent.
    if (!draft.description.isEmpty())
        body.insert(QStringLiteral("description"), draft.description);
    body.insert(QStringLiteral("type"), draft.type);
    // The key member exists only for this type, and is then sent even when unset, as null. For
    // other types a filled novelKey is ignored.
    if (draft.type == QLatin1String("novel-tagged"))
        body.insert(QStringLiteral("novel_key"), draft.novelKey ? QJsonValue(*draft.novelKey) : QJsonValue(QJsonValue::Null));
    body.insert(QStringLiteral("position"), draft.position);
    return body;
}

// Only the members that are set enter the body, so the rest are not mentioned to the service. A
// description set to "" is sent as "", and no changes at all give {}.
QJsonObject ChannelsRepository::updateBody(const Changes &changes)
{
    QJsonObject body;
    if (changes.name)
        body.insert(QStringLiteral("name"), *changes.name);
    if (changes.description)
        body.insert(QStringLiteral("description"), *changes.description);
    if (changes.position)
        body.insert(QStringLiteral("position"), *changes.position);
    if (changes.archived)
        body.insert(QStringLiteral("is_archived"), *changes.archived);
    return body;
}

QCoro::Task<SocialChannel> ChannelsRepository::create(Draft draft)
{
    auto pending = call(kPost, QStringLiteral("/channels/admin"), Mapping::Admin, createBody(draft));
    co_return SocialRecords::channelFromJson(co_await pending);
}

QCoro::Task<SocialChannel> ChannelsRepository::update(QString channelId, Changes changes)
{
    auto pending = call(kPatch, QStringLiteral("/channels/admin/") + segment(channelId), Mapping::Admin, updateBody(changes));
    co_return SocialRecords::channelFromJson(co_await pending);
}

// Sends the wanted state rather than a flip, so repeating the call asks for the same result.
QCoro::Task<SocialChannel> ChannelsRepository::setLock(QString channelId, bool locked)
{
    auto pending = call(kPost, QStringLiteral("/channels/admin/%1/lock").arg(segment(channelId)),
                                                           Mapping::Admin, QJsonObject{{QStringLiteral("is_locked"), locked}});
    co_return SocialRecords::channelFromJson(co_await pending);
}

// A 404 is not tolerated here: deleting a channel that is already gone throws
// SocialNotFoundException, unlike deleting a post or reply.
QCoro::Task<void> ChannelsRepository::remove(QString channelId)
{
    auto pending = call(kDelete, QStringLiteral("/channels/admin/") + segment(channelId), Mapping::Admin);
    co_await pending;
}

// To page back, pass the previous page's nextBefore as `before`; when it is none there is no older
// page to ask for.
QCoro::Task<SocialPostsPage> PostsRepository::list(QString channelId, std::optional<QDateTime> before)
{
    auto pending = call(kGet, QStringLiteral("/channels/%1/posts").arg(segment(channelId)), Mapping::None,
                                                             QJsonValue(QJsonValue::Undefined), cursorQuery(20, "before", before));
    co_return SocialRecords::postsPageFromJson(co_await pending);
}

QCoro::Task<SocialPost> PostsRepository::byId(QString postId)
{
    auto pending = call(kGet, QStringLiteral("/posts/") + segment(postId), Mapping::Reads);
    co_return SocialRecords::postFromJson(co_await pending);
}

QJsonObject PostsRepository::createBody(const QString &body, const std::optional<QString> &title)
{
    QJsonObject out;
    // A title of blanks counts as no title, and others are trimmed: "  Hi " is sent as "Hi". The
    // body is sent exactly as given.
    if (title && !title->trimmed().isEmpty())
        out.insert(QStringLiteral("title"), title->trimmed());
    out.insert(QStringLiteral("body"), body);
    return out;
}

QCoro::Task<SocialPost> PostsRepository::create(QString channelId, QString body, std::optional<QString> title)
{
    auto pending = call(kPost, QStringLiteral("/channels/%1/posts").arg(segment(channelId)),
                                                        Mapping::PostWrite, createBody(body, title));
    // The true marks the new post as the user's own, since this call has just created it. The
    // other post readers here leave that to the record.
    co_return SocialRecords::postFromJson(co_await pending,
                                          true);
}

QCoro::Task<void> PostsRepository::remove(QString postId)
{
    // The undefined data and the empty query are the defaults, spelled out only to reach the last
    // argument, goneIsDone.
    auto pending = call(kDelete, QStringLiteral("/posts/") + segment(postId), Mapping::PostWrite, QJsonValue(QJsonValue::Undefined), {}, true);
    co_await pending;
}

// The request names only the emoji, not the wanted state, so the caller learns from `added` and
// the counts which way it went.
QCoro::Task<SocialReactionResult> PostsRepository::toggleReaction(QString postId, QString emoji)
{
    auto pending = call(kPost, QStringLiteral("/posts/%1/reactions").arg(segment(postId)),
                                                                  Mapping::PostWrite, QJsonObject{{QStringLiteral("emoji"), emoji}});
    co_return SocialRecords::reactionResultFromJson(co_await pending);
}

QCoro::Task<SocialPost> PostsRepository::setPinned(QString postId, bool pinned)
{
    // Although the path is an admin one, the errors follow PostWrite: a 403 carries the service's
    // own detail, and a 409 stays an HttpRequestError.
    auto pending = call(kPost, QStringLiteral("/posts/admin/%1/pin").arg(segment(postId)),
                                                        Mapping::PostWrite, QJsonObject{{QStringLiteral("is_pinned"), pinned}});
    co_return SocialRecords::postFromJson(co_await pending);
}

// Replies page forward in time, opposite to posts: pass the previous page's nextAfter until it is
// none.
QCoro::Task<SocialRepliesPage> RepliesRepository::list(QString postId, std::optional<QDateTime> after)
{
    auto pending = call(kGet, QStringLiteral("/posts/%1/replies").arg(segment(postId)), Mapping::None,
                                                               QJsonValue(QJsonValue::Undefined), cursorQuery(50, "after", after));
    co_return SocialRecords::repliesPageFromJson(co_await pending);
}

QCoro::Task<SocialReply> RepliesRepository::create(QString postId, QString body, std::optional<QString> parentReplyId)
{
    QJsonObject request{{QStringLiteral("body"), body}};
    // A top-level reply omits the member instead of sending null.
    if (parentReplyId)
        request.insert(QStringLiteral("parent_reply_id"), *parentReplyId);
    auto pending = call(kPost, QStringLiteral("/posts/%1/replies").arg(segment(postId)), Mapping::ReplyWrite, request);
    co_return SocialRecords::replyFromJson(co_await pending, true);
}

QCoro::Task<void> RepliesRepository::remove(QString replyId)
{
    // A reply that is already gone counts as deleted, as with posts.
    auto pending = call(kDelete, QStringLiteral("/replies/") + segment(replyId), Mapping::ReplyWrite, QJsonValue(QJsonValue::Undefined), {}, true);
    co_await pending;
}

QCoro::Task<SocialReactionResult> RepliesRepository::toggleReaction(QString replyId, QString emoji)
{
    auto pending = call(kPost, QStringLiteral("/replies/%1/reactions").arg(segment(replyId)),
                                                                  Mapping::ReplyWrite, QJsonObject{{QStringLiteral("emoji"), emoji}});
    co_return SocialRecords::reactionResultFromJson(co_await pending);
}
