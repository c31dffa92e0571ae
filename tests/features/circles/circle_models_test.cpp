/*
 * Feeds short JSON literals to the fromJson functions of the circle types and checks which of
 * three things happens: a default steps in, the value is converted, or a CircleFormatError is
 * thrown. The two helpers at the top carry this: one turns a literal into an object, the other
 * turns a parse into a yes or no. Across the tests the same rule shows: an unknown word is
 * tolerated, a value of the wrong JSON type is refused. The last test covers the texts and links
 * built from these types.
 */
#include "features/circles/domain/circle_models.h"
#include "core/state/app_scope.h"
#include "support/temp_data_dir.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {
// A literal that is not valid JSON comes out as an empty object, so a typo in a test's JSON shows
// up as missing fields, not as a parse error.
QJsonObject obj(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}

// Only CircleFormatError counts as a refusal. Any other exception passes through and fails the
// calling test, so a true result also pins the type of the error.
template <class F>
bool fails(F &&parse)
{
    try {
        parse();
    } catch (const CircleFormatError &) {
        return true;
    }
    return false;
}
} // namespace

TEST(CircleModels, LookupsCompareWireStringsExactly)
{
    EXPECT_EQ(circleModeOf(QString("open")), CircleMode::Open);
    // The lookup is case-sensitive: "Open" is an unknown word. An unknown or absent mode becomes
    // Request, while an unknown role or lamp word gives an empty optional.
    EXPECT_EQ(circleModeOf(QString("Open")), CircleMode::Request);
    EXPECT_EQ(circleModeOf(std::nullopt), CircleMode::Request);
    EXPECT_EQ(circleRoleOf(QString("mod")), CircleRole::Mod);
    EXPECT_FALSE(circleRoleOf(QString("admin")));
    EXPECT_EQ(lampWordOf(QString("same_book")), LampWord::SameBook);
    EXPECT_FALSE(lampWordOf(QString("sameBook")));
    for (LampWord w : allLampWords())
        EXPECT_EQ(lampWordOf(lampWordWire(w)), w);
}

TEST(CircleModels, SummaryDefaultsTruncationAndUnknownWires)
{
    const CircleSummary bare = CircleSummary::fromJson(obj(R"({"id":"c1"})"));
    EXPECT_EQ(bare.mode, CircleMode::Request);
    EXPECT_EQ(bare.maxMembers, 50);
    EXPECT_FALSE(bare.role);
    EXPECT_FALSE(bare.showTitle);
    // Counts are cut towards zero: 12.9 becomes 12 and -2.7 becomes -2, where rounding down would
    // give -3. A null max_members takes the same default of 50 as an absent one.
    const CircleSummary s = CircleSummary::fromJson(
        obj(R"({"id":"c1","mode":"secret","role":"boss","members":12.9,"lit":-2.7,"lang":null,"max_members":null})"));
    EXPECT_EQ(s.mode, CircleMode::Request);
    EXPECT_FALSE(s.role);
    EXPECT_EQ(s.members, 12);
    EXPECT_EQ(s.lit, -2);
    EXPECT_EQ(s.maxMembers, 50);

    // Defaults cover only what is absent, null or an unknown word. A missing id, a number sent as
    // a string or a flag sent as 1 throws.
    EXPECT_TRUE(fails([] { CircleSummary::fromJson(obj(R"({"name":"x"})")); })) << "id is required";
    EXPECT_TRUE(fails([] { CircleSummary::fromJson(obj(R"({"id":"c","members":"3"})")); }));
    EXPECT_TRUE(fails([] { CircleSummary::fromJson(obj(R"({"id":"c","show_title":1})")); }));
    EXPECT_TRUE(fails([] { CircleSummary::fromJson(obj(R"({"id":"c","lang":5})")); }));
}

TEST(CircleModels, MemberReactionsTimesAndRoles)
{
    // Of the three reactions "hugs" is no lamp word and is dropped, which leaves two. An
    // unreadable lit_at gives no time instead of an error.
    const CircleMember m = CircleMember::fromJson(obj(
        R"({"user_id":"u","reactions":{"warm":2,"same_book":1,"hugs":9},"lit_at":"yesterday","my_reaction":"warm","day_key":20260115})"));
    EXPECT_EQ(m.role, CircleRole::Member);
    EXPECT_FALSE(m.litAt);
    ASSERT_EQ(m.reactions.size(), 2);
    EXPECT_EQ(m.myReaction, LampWord::Warm);
    const CircleMember timed = CircleMember::fromJson(obj(R"({"user_id":"u","role":"x","lit_at":"2026-01-15T10:30:00Z"})"));
    ASSERT_TRUE(timed.litAt);
    EXPECT_EQ(timed.litAt->toUTC(), QDateTime(QDate(2026, 1, 15), QTime(10, 30), Qt::UTC));
    // Equality of QDateTime compares instants whatever their time zone, so the conversion to local
    // time needs its own check.
    EXPECT_EQ(timed.litAt->timeSpec(), Qt::LocalTime);
    EXPECT_TRUE(fails([] { CircleMember::fromJson(obj(R"({"user_id":"u","reactions":{"warm":"2"}})")); }));
    EXPECT_TRUE(fails([] { CircleMember::fromJson(obj(R"({"user_id":"u","day_key":"x"})")); }));
}

TEST(CircleModels, DetailPreviewAndNightstand)
{
    const CircleDetail d = CircleDetail::fromJson(obj(
        R"({"id":"c","members_list":[{"user_id":"a"},{"user_id":"b","me":true}],"sparks_left":2,"nightstand":[{"readers":1}]})"));
    ASSERT_TRUE(d.me());
    EXPECT_EQ(d.me()->userId, "b");
    EXPECT_FALSE(d.inviteCode);
    // A book without its readers count is refused, whereas one without a title is kept with an
    // empty title, as the preview below shows.
    EXPECT_TRUE(fails([] { CircleDetail::fromJson(obj(R"({"id":"c","nightstand":[{"title":"T"}]})")); }));
    EXPECT_TRUE(fails([] { CircleDetail::fromJson(obj(R"({"id":"c","members_list":[1]})")); }));

    const CirclePreview p = CirclePreview::fromJson(
        obj(R"({"id":"c","status":"invited","nightstand":[{"readers":3}],"faces":[{"lit":true}]})"));
    EXPECT_EQ(p.status, CircleStatus::None);
    ASSERT_EQ(p.nightstand.size(), 1);
    EXPECT_EQ(p.nightstand[0].title, "");
    ASSERT_EQ(p.faces.size(), 1);
    EXPECT_TRUE(p.faces[0].lit);
    EXPECT_FALSE(p.faces[0].country);
    // Only the first pair spells out its type; the braced ones are converted to it.
    for (const auto &[wire, status] : {std::pair{"member", CircleStatus::Member}, {"requested", CircleStatus::Requested},
                                       {"banned", CircleStatus::Banned}})
        EXPECT_EQ(CirclePreview::fromJson(QJsonObject{{"id", "c"}, {"status", wire}}).status, status);
}

TEST(CircleModels, InboxEmptinessAndMine)
{
    TempDataDir data;
    ScopedAppScope scope;
    const CircleInbox reactorsOnly = CircleInbox::fromJson(obj(R"({"reactors":["a"],"now":"2026-01-15T12:00:00.5Z"})"));
    // Reactors alone leave the inbox empty, while a single spark does not.
    EXPECT_TRUE(reactorsOnly.isEmpty());
    EXPECT_EQ(reactorsOnly.now, QDateTime(QDate(2026, 1, 15), QTime(12, 0, 0, 500), Qt::UTC));
    const CircleInbox sparks = CircleInbox::fromJson(obj(R"({"sparks":[{"from":"Bo"}]})"));
    EXPECT_FALSE(sparks.isEmpty());
    // The spark carries no time in the JSON, yet it still gets a valid one.
    EXPECT_TRUE(sparks.sparks[0].at.isValid());
    EXPECT_TRUE(fails([] { CircleInbox::fromJson(obj(R"({"reactors":[1]})")); }));

    EXPECT_EQ(MyCircles::fromJson({}).max, 10);
    EXPECT_EQ(MyCircles::fromJson(obj(R"({"max":12.9})")).max, 12);
}

TEST(CircleModels, ErrorTextsAndLinks)
{
    // The limit of 10 is a default for the calls below; among them only the too_many_circles text
    // prints the number.
    const auto text = [](std::exception_ptr e, qint64 max = 10) { return circleErrorText(e, max); };
    EXPECT_EQ(text(std::make_exception_ptr(CircleException("circle_full"))), "This circle is full.");
    EXPECT_EQ(text(std::make_exception_ptr(CircleException("too_many_circles")), 4),
              "You're already in 4 circles. Leave one to join another.");
    EXPECT_EQ(text(std::make_exception_ptr(CircleException("bad_word"))), "That has a word circles don't allow.");
    EXPECT_EQ(text(std::make_exception_ptr(CircleException("banned"))), "You can't join this circle.");
    EXPECT_EQ(text(std::make_exception_ptr(CircleException("no_sparks_left"))), "Tonight · no sparks left");
    // An unknown code and an exception of a foreign type end in the same general text.
    EXPECT_EQ(text(std::make_exception_ptr(CircleException("what"))), "Couldn't do that. Try again.");
    EXPECT_EQ(text(std::make_exception_ptr(std::runtime_error("x"))), "Couldn't do that. Try again.");
    EXPECT_EQ(CircleException("circle_full").toString(), "CircleException(circle_full)");
    EXPECT_EQ(circleModeLabel(CircleMode::Open), "Public · open");
    EXPECT_EQ(circleModeLabel(CircleMode::Request), "Public · by request");
    EXPECT_EQ(circleModeLabel(CircleMode::Private), "Private");
    EXPECT_EQ(circleInviteLink("abc").toString(), "quillnest://circle/abc");
}
