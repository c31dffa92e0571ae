/*
 * Checks how JSON from the service becomes channels, posts, replies and pages, how posts and
 * channels are written back, and how a flat list of replies becomes threaded rows. Small literals
 * are parsed and completed with valid times, so a test spells out just the members it is about.
 * Members that must be there throw JsonTypeError when missing or of the wrong type, while optional
 * ones fall back to defaults.
 */
#include "core/network/json_read.h"
#include "features/community/data/social_records.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {
QJsonObject object(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// The two times differ in form on purpose: one has an offset and no fraction, the other is UTC
// with milliseconds. Both forms must be readable, and 10:00 at +02:00 has to come out as 08:00
// UTC.
QJsonObject withTimes(QJsonObject o)
{
    o.insert(QStringLiteral("created_at"), QStringLiteral("2026-03-01T10:00:00+02:00"));
    o.insert(QStringLiteral("updated_at"), QStringLiteral("2026-03-01T08:00:00.250Z"));
    return o;
}

SocialReply reply(const char *id, const char *user, const char *nick, std::optional<QString> parent = std::nullopt,
                  std::optional<QString> to = std::nullopt)
{
    SocialReply r;
    r.id = QString::fromLatin1(id);
    r.userId = QString::fromLatin1(user);
    r.nickname = QString::fromLatin1(nick);
    r.parentReplyId = parent;
    r.replyToNickname = to;
    return r;
}
} // namespace

TEST(SocialRecords, ChannelTypesPositionsAndDefaults)
{
    struct Case {
        QJsonValue type;
        QJsonValue position;
        QString wantType;
        qint64 wantPosition;
    } cases[] = {
        {QJsonValue(QJsonValue::Undefined), 3.9, QStringLiteral("text"), 3},
        {QJsonValue(QJsonValue::Null), QJsonValue(QJsonValue::Null), QStringLiteral("text"), 0},
        {QStringLiteral("shouting"), -2.7, QStringLiteral("text"), -2},
        {QStringLiteral("novel-tagged"), 1, QStringLiteral("novel-tagged"), 1},
        {QStringLiteral("announcement"), 0, QStringLiteral("announcement"), 0},
    };
    for (const Case &c : cases) {
        QJsonObject o = withTimes(object(R"({"id":"c1","slug":"general","name":"General"})"));
        // An undefined type stands for a missing key, so nothing is inserted; the null row does
        // write an explicit null.
        if (!c.type.isUndefined())
            o.insert(QStringLiteral("type"), c.type);
        o.insert(QStringLiteral("position"), c.position);
        const SocialChannel ch = SocialRecords::channelFromJson(o);
        EXPECT_EQ(ch.type, c.wantType);
        EXPECT_EQ(ch.position, c.wantPosition);
        EXPECT_FALSE(ch.isLocked);
        EXPECT_FALSE(ch.lastActivityAt);
        EXPECT_EQ(ch.createdAt, QDateTime(QDate(2026, 3, 1), QTime(8, 0), Qt::UTC));
    }
}

TEST(SocialRecords, UnreadableRecordsThrow)
{
    const QList<QByteArray> bad = {
        R"({"slug":"s","name":"n","created_at":"2026-03-01T10:00:00Z","updated_at":"2026-03-01T10:00:00Z"})", // no id
        R"({"id":"c","slug":"s","name":"n","created_at":"yesterday","updated_at":"2026-03-01T10:00:00Z"})",
        R"({"id":"c","slug":"s","name":"n","updated_at":"2026-03-01T10:00:00Z"})",
        R"({"id":7,"slug":"s","name":"n","created_at":"2026-03-01T10:00:00Z","updated_at":"2026-03-01T10:00:00Z"})",
    };
    for (const QByteArray &json : bad)
        EXPECT_THROW(SocialRecords::channelFromJson(QJsonDocument::fromJson(json).object()), JsonTypeError) << json.constData();

    // This base is readable as it stands, so a throw below can come only from the added member.
    // Each literal holds a single key, which is why begin() is enough to copy it.
    const QJsonObject post = withTimes(object(R"({"id":"p","channel_id":"c"})"));
    for (const char *member : {R"({"my_reactions":["👍",3]})", R"({"reactions":{"👍":"two"}})", R"({"reactions":[1]})"}) {
        QJsonObject o = post;
        const QJsonObject extra = object(member);
        o.insert(extra.begin().key(), extra.begin().value());
        EXPECT_THROW(SocialRecords::postFromJson(o), JsonTypeError) << member;
    }
    // The emoji is what this answer lacks: further down, an answer with the emoji alone is
    // accepted and the rest takes defaults.
    EXPECT_THROW(SocialRecords::reactionResultFromJson(object(R"({"added":true})")), JsonTypeError);
}

TEST(SocialRecords, PostDefaultsAndRoundTrip)
{
    // An empty title counts as no title, so the optional itself is empty rather than holding "".
    const SocialPost bare = SocialRecords::postFromJson(withTimes(object(R"({"id":"p","channel_id":"c","title":""})")));
    EXPECT_FALSE(bare.title);
    EXPECT_TRUE(bare.userId.isEmpty());
    EXPECT_TRUE(bare.nickname.isEmpty());
    EXPECT_TRUE(bare.body.isEmpty());
    EXPECT_FALSE(bare.mine);

    const QJsonObject full = withTimes(object(R"({"id":"p9","channel_id":"c2","user_id":"u1","nickname":"Mira",
        "avatar_emoji":"🦊","is_admin_post":true,"title":"Hello","body":"Body text","is_pinned":true,
        "pinned_at":"2026-02-01T12:00:00-05:00","reply_count":4.8,"last_reply_at":"2026-03-02T00:00:00Z","mine":true,
        "my_reactions":["❤️","👍"],"reactions":{"👍":2,"❤️":1.9},"author_rank":3,"author_level":12,"author_title":5,
        "author_effect":"glow","author_frame":null,"author_avatar":"owl"})"));
    const SocialPost p = SocialRecords::postFromJson(full);
    EXPECT_EQ(p.replyCount, 4);
    EXPECT_EQ(p.reactions.value(QStringLiteral("❤️")), 1);
    EXPECT_EQ(p.myReactions, (QStringList{QStringLiteral("❤️"), QStringLiteral("👍")}));
    EXPECT_FALSE(p.author.frame);

    const QJsonObject written = SocialRecords::postToJson(p);
    // The 21 members of the literal plus the two times make 23. The null frame is among them, so
    // an unset value is written as null and not left out.
    EXPECT_EQ(written.size(), 23);
    // 12:00 at -05:00 is 17:00 UTC; times are written in UTC with milliseconds.
    EXPECT_EQ(written.value(QStringLiteral("pinned_at")).toString(), QStringLiteral("2026-02-01T17:00:00.000Z"));
    EXPECT_TRUE(written.value(QStringLiteral("author_frame")).isNull());
    const SocialPost back = SocialRecords::postFromJson(written);
    // The comparison is with the first written form, not with the literal, because reading already
    // changed the literal's values: 4.8 became 4 and the offsets became UTC.
    EXPECT_EQ(SocialRecords::postToJson(back), written);
    EXPECT_EQ(back.createdAt.timeSpec(), Qt::UTC);

    // The second argument marks the post as the user's own even though the JSON says false.
    EXPECT_TRUE(SocialRecords::postFromJson(withTimes(object(R"({"id":"p","channel_id":"c","mine":false})")), true).mine);
    // Five members go in and twelve come out, since defaults and unset values are written too.
    EXPECT_EQ(SocialRecords::channelToJson(SocialRecords::channelFromJson(withTimes(object(R"({"id":"c","slug":"s","name":"n"})")))).size(), 12);
}

TEST(SocialRecords, ReplyParentsAndReactionAnswers)
{
    // A numeric parent id is accepted and kept as text, and an empty nickname to reply to counts
    // as none.
    const SocialReply numbered = SocialRecords::replyFromJson(
        withTimes(object(R"({"id":"r1","post_id":"p","parent_reply_id":42,"reply_to_nickname":""})")));
    EXPECT_EQ(numbered.parentReplyId, QStringLiteral("42"));
    EXPECT_FALSE(numbered.replyToNickname);
    EXPECT_FALSE(SocialRecords::replyFromJson(withTimes(object(R"({"id":"r","post_id":"p","parent_reply_id":null})"))).parentReplyId);

    const SocialReactionResult bare = SocialRecords::reactionResultFromJson(object(R"({"emoji":"👍"})"));
    EXPECT_FALSE(bare.added);
    EXPECT_TRUE(bare.counts.isEmpty());
    const SocialRepliesPage page = SocialRecords::repliesPageFromJson(
        QJsonObject{{QStringLiteral("items"), QJsonArray{withTimes(object(R"({"id":"r","post_id":"p"})"))}},
                    {QStringLiteral("next_after"), QStringLiteral("2026-03-01T00:00:00Z")}});
    EXPECT_EQ(page.items.size(), 1);
    EXPECT_TRUE(page.nextAfter);
    // An object without any members is an empty page with no cursor, not an error.
    EXPECT_FALSE(SocialRecords::postsPageFromJson(QJsonObject()).nextBefore);
}

TEST(SocialRecords, ThreadsAreOneLevelDeepWithoutBlockedAuthors)
{
    const QList<SocialReply> replies = {
        reply("A", "ua", "Ann"),
        reply("B", "ub", "Bo", QStringLiteral("A"), QStringLiteral("Ann")),
        reply("C", "uc", "Cy", QStringLiteral("A"), QStringLiteral("Bo")),
        reply("D", "ud", "Di", QStringLiteral("gone")),
        reply("E", "ue", "Ed", QStringLiteral("B"), QStringLiteral("Bo")),
    };
    // Writes a row as its id, ">" when nested and "@name" when it carries a mention, so order,
    // depth and mentions are compared at once.
    auto shape = [](const QList<ThreadedReply> &rows) {
        QStringList out;
        for (const ThreadedReply &r : rows)
            out << r.reply.id + (r.nested ? QStringLiteral(">") : QString()) + (r.mention ? QStringLiteral("@") + *r.mention : QString());
        return out;
    };
    // B answers Ann, the author of the thread, so it needs no mention; C sits under A but answers
    // Bo, so it names him. D's parent is not in the list, which makes D a top row. E hangs under
    // B, itself nested here, and gets no row.
    EXPECT_EQ(shape(threadReplies(replies, {})), (QStringList{"A", "B>", "C>@Bo", "D"}));
    // With A's author blocked, B and C lose their parent and become top rows, C without its
    // mention. B can now hold E, which follows it directly and needs no mention because Bo wrote
    // B.
    EXPECT_EQ(shape(threadReplies(replies, {QStringLiteral("ua")})), (QStringList{"B", "E>", "C", "D"}));
    EXPECT_TRUE(threadReplies({}, {}).isEmpty());
}
