/*
 * Reads community channels and posts over the shared API client and converts the JSON into plain
 * structs. The three coroutines build a request, await it and pass the body to the static parsers,
 * which hold no state. Wrongly typed members fall back to defaults instead of failing. Request
 * errors reach the caller unchanged, except that post turns a 404 into SocialNotFoundError.
 */
#include "features/notifications/data/social_source.h"

#include "core/network/dio_client.h"
#include "core/network/http_types.h"
#include "core/router/route_table.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {
// Non-string, absent and unparseable times give nullopt; the rest are converted to UTC, so times
// from different offsets compare directly.
std::optional<QDateTime> timeOf(const QJsonValue &v)
{
    if (!v.isString())
        return std::nullopt;
    const QDateTime t = QDateTime::fromString(v.toString(), Qt::ISODateWithMs);
    return t.isValid() ? std::optional<QDateTime>(t.toUTC()) : std::nullopt;
}

// Accepts a string or a number, so 42 and "42" give the same id. Other JSON types give an empty
// string, which parseChannels takes as a reason to skip the item.
QString idOf(const QJsonValue &v)
{
    return v.isString() ? v.toString() : v.isDouble() ? QString::number(qint64(v.toDouble())) : QString();
}
} // namespace

QList<SocialChannel> ApiSocialSource::parseChannels(const QByteArray &body)
{
    QList<SocialChannel> out;
    for (const QJsonValue &item : QJsonDocument::fromJson(body).object().value(QStringLiteral("items")).toArray()) {
        const QJsonObject o = item.toObject();
        SocialChannel c;
        c.id = idOf(o.value(QStringLiteral("id")));
        if (c.id.isEmpty())
            continue;
        c.name = o.value(QStringLiteral("name")).toString();
        static const QStringList types{QStringLiteral("text"), QStringLiteral("announcement"),
                                       QStringLiteral("novel-tagged"), QStringLiteral("read-only")};
        const QString type = o.value(QStringLiteral("type")).toString();
        // A type outside the list, including an absent one, is stored as "text", so later code
        // meets only these four values.
        c.type = types.contains(type) ? type : QStringLiteral("text");
        c.archived = o.value(QStringLiteral("is_archived")).toBool(false);
        c.lastActivityAt = timeOf(o.value(QStringLiteral("last_activity_at")));
        out.append(c);
    }
    return out;
}

// Unlike parseChannels, this does not reject an object without an id: the post comes back with an
// empty id and default values.
SocialPost ApiSocialSource::parsePost(const QJsonObject &o)
{
    SocialPost p;
    p.id = idOf(o.value(QStringLiteral("id")));
    p.channelId = idOf(o.value(QStringLiteral("channel_id")));
    const QString title = o.value(QStringLiteral("title")).toString();
    // An empty title is left unset, so a present title has text in it.
    if (!title.isEmpty())
        p.title = title;
    p.body = o.value(QStringLiteral("body")).toString();
    p.replyCount = o.value(QStringLiteral("reply_count")).toInteger(0);
    p.lastReplyAt = timeOf(o.value(QStringLiteral("last_reply_at")));
    // createdAt is not optional, so a missing or unreadable time becomes an invalid QDateTime, to
    // be tested with isValid().
    p.createdAt = timeOf(o.value(QStringLiteral("created_at"))).value_or(QDateTime());
    p.mine = o.value(QStringLiteral("mine")).toBool(false);
    return p;
}

QCoro::Task<QList<SocialChannel>> ApiSocialSource::channels()
{
    RequestOptions options;
    options.query.insert(QStringLiteral("include_archived"), QStringLiteral("false"));
    options.query.insert(QStringLiteral("sort"), QStringLiteral("position"));
    auto request = DioClient::instance().dio().get(QStringLiteral("/channels"), options);
    const HttpResponse response = co_await request;
    co_return parseChannels(response.body);
}

QCoro::Task<QList<SocialPost>> ApiSocialSource::posts(QString channelId)
{
    RequestOptions options;
    options.query.insert(QStringLiteral("limit"), 20);
    auto request = DioClient::instance().dio().get(
        QStringLiteral("/channels/%1/posts").arg(locationSegment(channelId)), options);
    const HttpResponse response = co_await request;
    QList<SocialPost> out;
    for (const QJsonValue &item : QJsonDocument::fromJson(response.body).object().value(QStringLiteral("items")).toArray())
        out.append(parsePost(item.toObject()));
    co_return out;
}

QCoro::Task<SocialPost> ApiSocialSource::post(QString postId)
{
    HttpResponse response;
    try {
        auto request = DioClient::instance().dio().get(QStringLiteral("/posts/%1").arg(locationSegment(postId)));
        response = co_await request;
    } catch (const HttpRequestError &e) {
        // Only 404 is translated; other request errors are rethrown as they came. The status is
        // tested again after the try block for a 404 that arrives as an ordinary response.
        if (e.statusCode() == 404)
            throw SocialNotFoundError();
        throw;
    }
    if (response.statusCode == 404)
        throw SocialNotFoundError();
    co_return parsePost(QJsonDocument::fromJson(response.body).object());
}
