/*
 * Checks the payload that travels with a notice as JSON text and the screen it leads to when
 * tapped. Encoding and decoding are tested as a pair, with the exact member order, the inputs that
 * are refused and those that are let through with a fallback. The router then turns a decoded
 * payload into a location, and the wire names of the notification types are matched letter by
 * letter.
 */
#include "core/logging/log.h"
#include "core/notifications/notification_payload.h"

#include <gtest/gtest.h>

TEST(NotificationPayload, EncodesMembersInOrderAndDecodesBack)
{
    NotificationPayload p = NotificationPayload::novel(QStringLiteral("k\"1"), true);
    p.feedbackId = QStringLiteral("f");
    // Members that were not set are left out, and those present come in a fixed order: route,
    // novelKey, scrollToFirstNew, feedbackId. The quote inside the key comes out as \", so it does
    // not end the JSON string early.
    EXPECT_EQ(p.encode(), QStringLiteral(R"({"route":"novel","novelKey":"k\"1","scrollToFirstNew":true,"feedbackId":"f"})"));
    EXPECT_EQ(NotificationPayload::decode(p.encode()), p);
    // wallet() turns the daily claim highlight on by itself, whereas a plain payload for the same
    // route has it off.
    EXPECT_EQ(NotificationPayload::wallet().encode(), QStringLiteral(R"({"route":"wallet","highlightDailyClaim":true})"));
    for (const NotificationPayload &q : {NotificationPayload::post(QStringLiteral("p")), NotificationPayload::wallet(),
                                         NotificationPayload::novelComments(QStringLiteral("n")),
                                         NotificationPayload::plain(NotificationRoute::Circles)})
        EXPECT_EQ(NotificationPayload::decode(q.encode()), q);
}

TEST(NotificationPayload, DecodingIsStrict)
{
    // Inputs that give no payload at all: absent or empty text, JSON that is broken or not an
    // object, a route that is missing or not a string, and an id of the wrong type. For ids a
    // number or an object is refused and not converted, so 5 does not become "5".
    const std::optional<QString> nothing[] = {std::nullopt, QString(), QStringLiteral("null"), QStringLiteral("[]"),
                                              QStringLiteral("{"), QStringLiteral(R"({"novelKey":"a"})"),
                                              QStringLiteral(R"({"route":null})"), QStringLiteral(R"({"route":3})"),
                                              QStringLiteral(R"({"route":"novel","novelKey":5})"),
                                              QStringLiteral(R"({"route":"post","postId":{}})")};
    for (const auto &text : nothing)
        EXPECT_FALSE(NotificationPayload::decode(text)) << (text ? text->toStdString() : "absent");

    // An unknown route name is not an error: the payload is kept and leads to the library. A null
    // id counts as absent, while an id of the wrong type would refuse the whole payload.
    const auto future = NotificationPayload::decode(QStringLiteral(R"({"route":"someday","novelKey":null})"));
    ASSERT_TRUE(future);
    EXPECT_EQ(future->route, NotificationRoute::Library);
    EXPECT_FALSE(future->novelKey);
    // Flags are treated more mildly than ids: the string "true" is not a JSON boolean, so the flag
    // stays false and the payload still decodes.
    const auto textFlag = NotificationPayload::decode(QStringLiteral(R"({"route":"novel","scrollToFirstNew":"true"})"));
    ASSERT_TRUE(textFlag);
    EXPECT_FALSE(textFlag->scrollToFirstNew);
}

TEST(NotificationPayload, LocationsByRoute)
{
    using R = NotificationRoute;
    // Builds a plain payload for a route and lets the given function adjust it; none leaves it as
    // it is.
    auto with = [](R route, auto set) {
        NotificationPayload p = NotificationPayload::plain(route);
        set(p);
        return p;
    };
    const auto none = [](NotificationPayload &) {};
    // A route whose id is missing or empty falls back to a screen that needs none: novels and
    // their comments go to "/", feedback to its list and posts to "/channels". Flags become query
    // parameters, and a flag that is off adds nothing.
    const struct {
        NotificationPayload payload;
        const char *location;
    } cases[] = {
        {NotificationPayload::novel(QStringLiteral("abc"), true), "/novel/abc?scrollToFirstNew=1"},
        {NotificationPayload::novel(QStringLiteral("abc")), "/novel/abc"},
        {NotificationPayload::novel(QString()), "/"},
        {NotificationPayload::plain(R::Novel), "/"},
        {NotificationPayload::plain(R::Library), "/"},
        {NotificationPayload::wallet(), "/wallet?claim=1"},
        {NotificationPayload::plain(R::Wallet), "/wallet"},
        {NotificationPayload::feedback(QStringLiteral("9")), "/settings/feedback/9"},
        {NotificationPayload::feedback(QString()), "/settings/feedback"},
        {with(R::Notifications, none), "/notifications"},
        {NotificationPayload::post(QStringLiteral("p1")), "/posts/p1"},
        {NotificationPayload::plain(R::Post), "/channels"},
        {with(R::Backup, none), "/settings/backup"},
        {NotificationPayload::novelComments(QStringLiteral("abc")), "/novel/abc/comments"},
        {NotificationPayload::novelComments(QString()), "/"},
        {with(R::Circles, none), "/circles"},
        // A key is one path segment: it cannot reach another screen.
        {NotificationPayload::novel(QStringLiteral("../settings/backup")), "/novel/..%2Fsettings%2Fbackup"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(NotificationRouter::locationFor(c.payload), QString::fromLatin1(c.location)) << c.location;
}

// Matching is by exact case: "newChapter" is known, "NewChapter" is not. Unknown or empty text
// gives no type, so a caller has to test the result before using it.
TEST(NotificationLocalType, WireTextsMatchExactly)
{
    EXPECT_EQ(notificationTypeFromWire(QStringLiteral("newChapter")), NotificationLocalType::NewChapter);
    EXPECT_EQ(notificationTypeFromWire(QStringLiteral("announcement")), NotificationLocalType::Announcement);
    EXPECT_FALSE(notificationTypeFromWire(QStringLiteral("NewChapter")));
    EXPECT_FALSE(notificationTypeFromWire(QString()));
    EXPECT_FALSE(notificationTypeFromWire(QStringLiteral("x")));
    EXPECT_EQ(notificationTypeWire(NotificationLocalType::FeedbackUpdated), QStringLiteral("feedbackUpdated"));
}
