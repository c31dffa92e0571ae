/*
 * Checks pure functions on values built in memory: merging a page of posts into a shown list,
 * toggling a reaction and undoing it, and validating a nickname. The reaction test is one sequence
 * in which later steps start from the state earlier ones left, so their order matters.
 */
#include "features/community/domain/social_lists.h"
#include "features/settings/seams/community_profile.h"

#include <gtest/gtest.h>

namespace {
SocialPost post(const char *id, const char *body = "")
{
    SocialPost p;
    p.id = QString::fromLatin1(id);
    p.body = QString::fromLatin1(body);
    return p;
}

QStringList shape(const QList<SocialPost> &posts)
{
    QStringList out;
    for (const SocialPost &p : posts)
        out << p.id + p.body;
    return out;
}
} // namespace

TEST(SocialLists, MergeKeepsShownPostsInPlace)
{
    // The first list is what is shown, the second the fresh page. C is unknown and goes in front,
    // B keeps its place but takes the fresh body, and A stays although the page lacks it.
    EXPECT_EQ(shape(mergePostsNewestFirst({post("B"), post("A")}, {post("C"), post("B", "'")})), (QStringList{"C", "B'", "A"}));
    EXPECT_EQ(shape(mergePostsNewestFirst({}, {post("C"), post("B")})), (QStringList{"C", "B"}));
    // A post that moved up on the service (pinned) keeps its shown place.
    EXPECT_EQ(shape(mergePostsNewestFirst({post("B"), post("A")}, {post("A", "*"), post("B")})), (QStringList{"B", "A*"}));
}

TEST(SocialLists, OptimisticReactionsFlipSettleAndRevert)
{
    SocialReply r;
    r.reactions = {{"a", 1}};
    const ReactionSnapshot before = toggleReactionLocally(r, "a");
    EXPECT_EQ(r.reactions, (QHash<QString, qint64>{{"a", 2}}));
    EXPECT_EQ(r.myReactions, QStringList{"a"});

    SocialPost mine = post("p");
    mine.reactions = {{"a", 1}};
    // With "a" listed twice, one toggle drops both entries but lowers the count only from 1 to 0,
    // and a count of 0 leaves the map. The snapshot restores the duplicate and the order.
    mine.myReactions = {"a", "b", "a"};
    const ReactionSnapshot snap = toggleReactionLocally(mine, "a");
    EXPECT_TRUE(mine.reactions.isEmpty());
    EXPECT_EQ(mine.myReactions, QStringList{"b"});
    revertReaction(mine, snap);
    EXPECT_EQ(mine.reactions, (QHash<QString, qint64>{{"a", 1}}));
    EXPECT_EQ(mine.myReactions, (QStringList{"a", "b", "a"}));

    applyReactionToggle(r, false, {{"a", 7}, {"c", 1}}, "a"); // the service's answer decides
    EXPECT_TRUE(r.myReactions.isEmpty());
    EXPECT_EQ(r.reactions, (QHash<QString, qint64>{{"a", 7}, {"c", 1}}));
    // The same answer applied twice must not list the emoji twice.
    applyReactionToggle(r, true, {}, "c");
    applyReactionToggle(r, true, {}, "c");
    EXPECT_EQ(r.myReactions, QStringList{"c"});
    EXPECT_TRUE(before.prevMy.isEmpty());
}

TEST(Nickname, Rules)
{
    const QString chars = QStringLiteral("Letters, digits, \"_\" or \"-\" only");
    const struct {
        QString name;
        std::optional<QString> want;
    } cases[] = {
        {QStringLiteral("  ab  "), QStringLiteral("At least 3 characters")},
        {QString(33, QLatin1Char('x')), QStringLiteral("Max 32 characters")},
        {QString(32, QLatin1Char('x')), std::nullopt},
        {QStringLiteral("Ольга_7"), std::nullopt},
        {QStringLiteral("ゆきね"), std::nullopt},
        {QStringLiteral("Σοφία-٣"), std::nullopt},
        {QStringLiteral("read-er_1"), std::nullopt},
        {QStringLiteral("two words"), chars},
        {QStringLiteral("dot.ted"), chars},
        {QStringLiteral("fox🦊"), chars},
        // Typed decomposed ("e" and a combining acute): the mark is neither a letter nor a number. The composed
        // letter is one.
        {QStringLiteral("Rene\u0301e"), chars},
        {QStringLiteral("Ren\u00e9e"), std::nullopt},
    };
    // No value means the name is accepted. Length is taken after trimming: "  ab  " has six
    // characters but counts as two.
    for (const auto &c : cases)
        EXPECT_EQ(validateNickname(c.name), c.want) << c.name.toStdString();
}
