/*
 * Checks how comment, reply, reaction and page records are read from JSON, and the arithmetic of
 * toggling a reaction. A comment is read strictly, throwing CommentFormatError for a missing or
 * mistyped required key, while reaction data drops what it cannot use. Times are parsed with their
 * offset and written back in UTC. The toggle and settle functions work on plain values, with no
 * server involved.
 */
#include "features/comments/domain/comment_models.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {
// Starts from the smallest comment that can be read. An Undefined value takes its key out, while
// Null stays in as a JSON null, so both cases can be told apart.
QJsonObject row(std::initializer_list<QPair<QString, QJsonValue>> extra = {})
{
    QJsonObject o{{"id", "c1"}, {"novel_key", "k"}, {"chapter_index", 1}, {"created_at", "2024-05-01T10:00:00Z"}};
    for (const auto &[key, value] : extra) {
        if (value.isUndefined())
            o.remove(key);
        else
            o.insert(key, value);
    }
    return o;
}
} // namespace

TEST(CommentRecords, ReadTheWireForm)
{
    // Chapter 1 on the wire becomes index 0, the rating 4.7 is cut to 4, and the numeric user id
    // becomes the text "42".
    const Comment c = Comment::fromJson(row({{"comment", QJsonValue::Null}, {"rating", 4.7}, {"user_id", 42},
                                             {"mine", true}, {"reply_count", 3}}));
    EXPECT_EQ(c.chapterIndex, 0);
    EXPECT_FALSE(c.comment.has_value());
    EXPECT_EQ(c.rating, 4);
    EXPECT_EQ(c.userId, "42");
    EXPECT_TRUE(c.mine);
    EXPECT_EQ(c.replyCount, 3);
    EXPECT_EQ(c.nickname, "");
    // With false as the second argument the wire's "mine" is ignored.
    EXPECT_FALSE(Comment::fromJson(row({{"mine", true}}), false).mine);
    EXPECT_EQ(Comment::fromJson(row({{"user_id", QJsonValue::Null}})).userId, "");

    // Required keys missing or mistyped, and a number in a text key, make the record unreadable.
    for (const QJsonObject &bad : {row({{"chapter_index", QJsonValue::Undefined}}), row({{"chapter_index", "1"}}),
                                   row({{"created_at", QJsonValue::Undefined}}), row({{"created_at", "yesterday"}}),
                                   row({{"nickname", 5}}), row({{"id", 7}})})
        EXPECT_THROW(Comment::fromJson(bad), CommentFormatError) << QJsonDocument(bad).toJson().constData();

    const QJsonObject reply{{"id", 9}, {"comment_id", "c1"}, {"reply_to_nickname", ""}, {"created_at", "2024-05-01T10:00:00Z"}};
    const CommentReply r = CommentReply::fromJson(reply);
    EXPECT_EQ(r.id, "9");
    EXPECT_FALSE(r.replyToNickname.has_value());
    QJsonObject noId = reply;
    // Unlike a comment, a reply with no id is still read, and its id becomes the text "null".
    noId.remove("id");
    EXPECT_EQ(CommentReply::fromJson(noId).id, "null");
}

TEST(CommentRecords, ReactionDataIsReadLeniently)
{
    // The entry "b" is dropped because its value is not a number, and 1.9 is cut to 1; one odd
    // entry does not lose the others.
    const ReactionCounts counts =
        parseReactionCounts(QJsonObject{{"a", 2}, {"b", "many"}, {"c", 1.9}});
    EXPECT_EQ(counts, (ReactionCounts{{"a", 2}, {"c", 1}}));
    EXPECT_TRUE(parseReactionCounts(QJsonArray{1, 2}).isEmpty());
    EXPECT_EQ(parseMyReactions(QJsonArray{"a", 3, QJsonValue::Null}), QStringList{"a"});
    EXPECT_TRUE(parseMyReactions(QJsonValue::Null).isEmpty());
}

TEST(CommentRecords, CursorTimesKeepTheirMicroseconds)
{
    EXPECT_EQ(CommentTime::parse("2024-05-01T10:00:00.123456+00:00")->toWire(), "2024-05-01T10:00:00.123456Z");
    EXPECT_EQ(CommentTime::parse("2024-05-01T10:00:00Z")->toWire(), "2024-05-01T10:00:00.000Z");
    // 12:30 at +02:30 is 10:00 in UTC. Fractions are written with three digits, or six when there
    // are microseconds to keep.
    EXPECT_EQ(CommentTime::parse("2024-05-01T12:30:00.5+02:30")->toWire(), "2024-05-01T10:00:00.500Z");
    EXPECT_FALSE(CommentTime::parse("2024-13-01T10:00:00Z").has_value());

    EXPECT_THROW(CommentReplyActivityPage::fromJson(QJsonObject{{"items", QJsonArray{}}, {"next_after", "soon"}}),
                 CommentFormatError);
    // A null cursor is accepted, and so is a page without items; a cursor that is present but
    // unreadable throws.
    EXPECT_NO_THROW(CommentReplyActivityPage::fromJson(QJsonObject{{"next_after", QJsonValue::Null}}));
    // One bad element makes the whole page unreadable.
    EXPECT_THROW(CommentPage::fromJson(QJsonObject{{"items", QJsonArray{row(), row({{"id", QJsonValue::Null}})}}}),
                 CommentFormatError);
}

TEST(ReactionArithmetic, TogglesAndSettles)
{
    struct Case {
        ReactionCounts counts;
        QStringList mine;
        QString emoji;
        ReactionCounts wantCounts;
        QStringList wantMine;
    };
    const QList<Case> cases{
        {{{"a", 1}}, {"a"}, "a", {}, {}},                           // the last own reaction goes
        {{{"a", 1}}, {}, "b", {{"a", 1}, {"b", 1}}, {"b"}},        // a new emoji goes at the end
        {{}, {"b"}, "b", {}, {}},                                    // own but uncounted: never a zero or negative count
        {{{"b", 2}, {"a", 5}}, {}, "b", {{"b", 3}, {"a", 5}}, {"b"}}, // the order stays
    };
    for (const Case &c : cases) {
        const auto [counts, mine] = toggleReactionLocally(c.counts, c.mine, c.emoji);
        EXPECT_EQ(counts, c.wantCounts);
        EXPECT_EQ(mine, c.wantMine);
    }
    const QStringList mine{"a", "b"};
    EXPECT_EQ(settleMyReactions(mine, "a", true), mine);
    // Settling on "not mine" removes both copies of "a"; settling on "mine" adds it only where it
    // is absent.
    EXPECT_EQ(settleMyReactions({"a", "b", "a"}, "a", false), QStringList{"b"});
    EXPECT_EQ(settleMyReactions({"b"}, "a", true), (QStringList{"b", "a"}));
}
