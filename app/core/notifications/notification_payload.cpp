/*
 * Carries a tap's destination from the code that raises a notice to the screen it opens. A payload
 * is built by a factory, written as JSON text with encode(), read back with decode(), turned into
 * a location string and handed to the router. One table of route names serves both writing and
 * reading, so the two directions agree. Reading tolerates an unknown route name but refuses
 * members of the wrong type, and a location is checked against the route table before anything
 * navigates.
 */
#include "core/notifications/notification_payload.h"

#include "core/logging/log.h"
#include "core/router/app_router.h"
#include "core/router/route_table.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <array>

namespace {
struct RouteName {
    NotificationRoute route;
    const char *name;
};
// Read in both directions: by route when writing, by name when decoding. A new route needs a row
// here, or it is written as "library" and its name is not recognised. The array size must grow
// with it; a size larger than the rows leaves an entry with a null name.
constexpr std::array<RouteName, 9> kRoutes{{
    {NotificationRoute::Novel, "novel"},
    {NotificationRoute::Library, "library"},
    {NotificationRoute::Wallet, "wallet"},
    {NotificationRoute::Feedback, "feedback"},
    {NotificationRoute::Notifications, "notifications"},
    {NotificationRoute::Post, "post"},
    {NotificationRoute::Backup, "backup"},
    {NotificationRoute::NovelComments, "novelComments"},
    {NotificationRoute::Circles, "circles"},
}};

struct TypeWire {
    NotificationLocalType type;
    const char *wire;
};
// These texts identify stored rows, so changing one makes rows written earlier unreadable as that
// type.
constexpr std::array<TypeWire, 4> kTypes{{
    {NotificationLocalType::NewChapter, "newChapter"},
    {NotificationLocalType::FeedbackUpdated, "feedbackUpdated"},
    {NotificationLocalType::CommunityReply, "communityReply"},
    {NotificationLocalType::Announcement, "announcement"},
}};

// A text member: present text, absent (missing or null), or wrong (anything else).
bool readText(const QJsonObject &object, const char *name, std::optional<QString> &out)
{
    const QJsonValue value = object.value(QLatin1String(name));
    // Absence counts as success and leaves `out` unset; only a value of another type makes the
    // caller reject the payload. An empty string is kept as present.
    if (value.isUndefined() || value.isNull())
        return true;
    if (!value.isString())
        return false;
    out = value.toString();
    return true;
}

// Treats an empty id like an absent one, so a location is not built with an empty path segment.
bool hasText(const std::optional<QString> &value)
{
    return value && !value->isEmpty();
}
} // namespace

QString notificationRouteName(NotificationRoute route)
{
    for (const RouteName &r : kRoutes)
        if (r.route == route)
            return QString::fromLatin1(r.name);
    // The same fallback that decode() uses for a name it does not know.
    return QStringLiteral("library");
}

NotificationPayload NotificationPayload::novel(const QString &novelKey, bool scrollToFirstNew)
{
    NotificationPayload p = plain(NotificationRoute::Novel);
    p.novelKey = novelKey;
    p.scrollToFirstNew = scrollToFirstNew;
    return p;
}

// Sets the claim flag, so its location is "/wallet?claim=1"; plain(NotificationRoute::Wallet)
// leads to "/wallet" instead.
NotificationPayload NotificationPayload::wallet()
{
    NotificationPayload p = plain(NotificationRoute::Wallet);
    p.highlightDailyClaim = true;
    return p;
}

NotificationPayload NotificationPayload::feedback(const QString &feedbackId)
{
    NotificationPayload p = plain(NotificationRoute::Feedback);
    p.feedbackId = feedbackId;
    return p;
}

NotificationPayload NotificationPayload::post(const QString &postId)
{
    NotificationPayload p = plain(NotificationRoute::Post);
    p.postId = postId;
    return p;
}

NotificationPayload NotificationPayload::novelComments(const QString &novelKey)
{
    NotificationPayload p = plain(NotificationRoute::NovelComments);
    p.novelKey = novelKey;
    return p;
}

NotificationPayload NotificationPayload::plain(NotificationRoute route)
{
    NotificationPayload p;
    p.route = route;
    return p;
}

// Unset ids and false flags are left out. decode() reads a missing member as its default, so the
// payload survives the round trip.
QJsonObject NotificationPayload::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("route"), notificationRouteName(route));
    if (novelKey)
        o.insert(QStringLiteral("novelKey"), *novelKey);
    if (scrollToFirstNew)
        o.insert(QStringLiteral("scrollToFirstNew"), true);
    if (highlightDailyClaim)
        o.insert(QStringLiteral("highlightDailyClaim"), true);
    if (feedbackId)
        o.insert(QStringLiteral("feedbackId"), *feedbackId);
    if (postId)
        o.insert(QStringLiteral("postId"), *postId);
    return o;
}

// Each string is wrapped in a one-element array so that Qt quotes and escapes it, then the
// brackets are cut off: ["post"] becomes "post" with its quotes. A post payload with id p1 comes
// out as {"route":"post","postId":"p1"}.
QString NotificationPayload::encode() const
{
    // Members in their documented order (QJsonObject would sort them).
    QString out = QStringLiteral("{\"route\":") + QString::fromUtf8(QJsonDocument(QJsonArray{notificationRouteName(route)}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
    const auto text = [&out](const char *name, const QString &value) {
        // Only the member name goes through arg(). The value is appended afterwards, so a percent
        // sign in a key is not mistaken for a placeholder.
        out += QStringLiteral(",\"%1\":").arg(QLatin1String(name))
               + QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
    };
    if (novelKey)
        text("novelKey", *novelKey);
    if (scrollToFirstNew)
        out += QStringLiteral(",\"scrollToFirstNew\":true");
    if (highlightDailyClaim)
        out += QStringLiteral(",\"highlightDailyClaim\":true");
    if (feedbackId)
        text("feedbackId", *feedbackId);
    if (postId)
        text("postId", *postId);
    return out + QLatin1Char('}');
}

std::optional<NotificationPayload> NotificationPayload::decode(const std::optional<QString> &text)
{
    if (!text || text->isEmpty())
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8(), &error);
    // Valid JSON that is not an object, such as an array, is refused just like a parse error.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    const QJsonValue routeValue = o.value(QStringLiteral("route"));
    if (!routeValue.isString())
        return std::nullopt;
    NotificationPayload p;
    // The default stands when no row matches. A missing or non-text route has already been refused
    // above, so only an unknown name ends up at the library.
    p.route = NotificationRoute::Library;
    for (const RouteName &r : kRoutes)
        if (routeValue.toString() == QLatin1String(r.name))
            p.route = r.route;
    if (!readText(o, "novelKey", p.novelKey) || !readText(o, "feedbackId", p.feedbackId)
        || !readText(o, "postId", p.postId))
        return std::nullopt;
    // The flags are more lenient than the ids: anything but a JSON true, such as 1 or "true",
    // reads as false and does not reject the payload.
    p.scrollToFirstNew = o.value(QStringLiteral("scrollToFirstNew")) == QJsonValue(true);
    p.highlightDailyClaim = o.value(QStringLiteral("highlightDailyClaim")) == QJsonValue(true);
    return p;
}

QString notificationTypeWire(NotificationLocalType type)
{
    for (const TypeWire &t : kTypes)
        if (t.type == type)
            return QString::fromLatin1(t.wire);
    return {};
}

// The match is exact and case-sensitive; unknown text gives nothing, leaving the caller to decide
// what to do with such a row.
std::optional<NotificationLocalType> notificationTypeFromWire(const QString &wire)
{
    for (const TypeWire &t : kTypes)
        if (wire == QLatin1String(t.wire))
            return t.type;
    return std::nullopt;
}

// A route whose id is missing or empty falls back to a broader screen: a novel or its comments to
// "/", feedback to "/settings/feedback", a post to "/channels". The result therefore always begins
// with a slash.
QString NotificationRouter::locationFor(const NotificationPayload &p)
{
    switch (p.route) {
    case NotificationRoute::Novel:
        if (!hasText(p.novelKey))
            return QStringLiteral("/");
        return QStringLiteral("/novel/") + locationSegment(*p.novelKey)
               + (p.scrollToFirstNew ? QStringLiteral("?scrollToFirstNew=1") : QString());
    case NotificationRoute::Library:
        return QStringLiteral("/");
    case NotificationRoute::Wallet:
        return p.highlightDailyClaim ? QStringLiteral("/wallet?claim=1") : QStringLiteral("/wallet");
    case NotificationRoute::Feedback:
        return hasText(p.feedbackId) ? QStringLiteral("/settings/feedback/") + locationSegment(*p.feedbackId)
                                     : QStringLiteral("/settings/feedback");
    case NotificationRoute::Notifications:
        return QStringLiteral("/notifications");
    case NotificationRoute::Post:
        return hasText(p.postId) ? QStringLiteral("/posts/") + locationSegment(*p.postId) : QStringLiteral("/channels");
    case NotificationRoute::Backup:
        return QStringLiteral("/settings/backup");
    case NotificationRoute::NovelComments:
        return hasText(p.novelKey) ? QStringLiteral("/novel/") + locationSegment(*p.novelKey) + QStringLiteral("/comments")
                                   : QStringLiteral("/");
    case NotificationRoute::Circles:
        return QStringLiteral("/circles");
    }
    return QStringLiteral("/");
}

bool NotificationRouter::handleTap(AppRouter &router, const NotificationPayload &payload)
{
    const QString location = locationFor(payload);
    // Checked before the router is touched, so a refused tap leaves the navigation stack as it
    // was.
    if (!RouteTable::match(location)) {
        logLine(QStringLiteral("NotificationRouter"), QStringLiteral("ignored a tap: no route for its location"));
        return false;
    }
    // The choice follows the route, not the location, so a post without an id is still pushed, as
    // "/channels". A new route replaces the stack unless it is added to the pushed cases.
    switch (payload.route) {
    case NotificationRoute::Post:
    case NotificationRoute::Wallet:
    case NotificationRoute::NovelComments:
    case NotificationRoute::Circles:
        router.push(location);
        break;
    default:
        router.go(location);
        break;
    }
    return true;
}
