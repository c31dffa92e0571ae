/*
 * Checks the repository from both ends: the requests it puts on the wire, and what it makes of the
 * replies. The first test runs a row of calls and then compares the server's log by position. The
 * others read results, at first from the fake service and later from a server filter that answers
 * with fixed replies, to reach defaults, refusals and malformed bodies.
 */
#include "circles_fixture.h"

#include <QJsonArray>

using CirclesService = CirclesFixture;

TEST_F(CirclesService, CallsGoToTheirPathsWithTheirBodies)
{
    service.addCircle("a/b", "Night owls");
    // The checks below go by index, so the log has to start with detail() as r[0]; a call added in
    // between shifts every later index.
    server.clearRequests();
    ok(repository.detail("a/b"));
    // From here on the outcomes are dropped, since only the request sent matters and some of the
    // ids are unknown to the service.
    awaitTask(repository.invitePreview("x/y z"));
    awaitTask(repository.join("a/b"));
    awaitTask(repository.join("a/b", QString("hi")));
    awaitTask(repository.react("a/b", "u1", std::nullopt));
    awaitTask(repository.react("a/b", "u1", LampWord::KeepGoing));
    awaitTask(repository.spark("a/b", "u 2", 20260115));
    awaitTask(repository.leave("a/b"));
    awaitTask(repository.putLine({"a/b", "c"}, 20260115, " line "));
    awaitTask(repository.discover(QString(), QString("  ")));
    awaitTask(repository.discover(QString("de"), QString(" owls ")));
    awaitTask(repository.inbox(std::nullopt));
    // The offset is one hour, so 13:00:00.250 local time must go out as 12:00:00.250Z, with the
    // milliseconds kept.
    awaitTask(repository.inbox(QDateTime(QDate(2026, 1, 15), QTime(13, 0, 0, 250), Qt::OffsetFromUTC, 3600)));
    awaitTask(repository.update("a/b", "N", "A", CircleMode::Open, 30));

    const auto r = server.requests();
    ASSERT_EQ(r.size(), 14);
    EXPECT_EQ(r[0].path, "/circles/a%2Fb") << "ids are percent-encoded";
    EXPECT_EQ(r[1].path, "/circles/invite/x%2Fy%20z");
    EXPECT_EQ(r[2].json().toObject(), QJsonObject{});
    EXPECT_EQ(r[3].json().toObject(), (QJsonObject{{"note", "hi"}}));
    EXPECT_EQ(r[4].method, "PUT");
    EXPECT_EQ(r[4].path, "/circles/a%2Fb/react/u1");
    // Clearing a reaction sends the key with an explicit null; leaving the key out would be a
    // different message.
    EXPECT_TRUE(r[4].json().toObject().value("word").isNull());
    EXPECT_TRUE(r[4].json().toObject().contains("word"));
    EXPECT_EQ(r[5].json().toObject().value("word"), "keep_going");
    EXPECT_EQ(r[6].path, "/circles/a%2Fb/spark/u%202");
    EXPECT_EQ(r[6].json().toObject(), (QJsonObject{{"day_key", 20260115}}));
    EXPECT_EQ(r[7].path, "/circles/a%2Fb/leave");
    EXPECT_TRUE(r[7].body.isEmpty()) << "no body at all";
    // The text of a line keeps its outer spaces, while the search below is trimmed to "owls" and a
    // blank one is not sent at all.
    EXPECT_EQ(r[8].json().toObject(), (QJsonObject{{"day_key", 20260115}, {"text", " line "}, {"circle_ids", QJsonArray{"a/b", "c"}}}));
    EXPECT_TRUE(r[9].query.isEmpty());
    EXPECT_EQ(r[10].query.queryItemValue("q"), "owls");
    EXPECT_EQ(r[10].query.queryItemValue("lang"), "de");
    EXPECT_TRUE(r[11].query.isEmpty());
    EXPECT_EQ(r[12].query.queryItemValue("since", QUrl::FullyDecoded), "2026-01-15T12:00:00.250Z");
    EXPECT_EQ(r[13].method, "PATCH");
    EXPECT_EQ(r[13].json().toObject(), (QJsonObject{{"name", "N"}, {"about", "A"}, {"mode", "open"}, {"max_members", 30}}));
}

TEST_F(CirclesService, CreateSendsEveryFieldAndJoinReadsTheStatus)
{
    const CircleDetail made = ok(repository.create("Owls", "late", CircleMode::Request, "en", 50));
    EXPECT_EQ(made.circle.name, "Owls");
    EXPECT_EQ(server.requests().last().json().toObject(),
              (QJsonObject{{"name", "Owls"}, {"about", "late"}, {"mode", "request"}, {"lang", "en"}, {"max_members", 50}}));
    service.addCircle("open", "Open", 2, 0, false, "open");
    service.addCircle("ask", "Ask", 2, 0, false, "request");
    EXPECT_EQ(ok(repository.join("open")), CircleStatus::Member);
    EXPECT_EQ(ok(repository.join("ask")), CircleStatus::Requested);
    // Every call after this gets a successful reply with no body, which shows the fallback of each
    // method: a default value where one makes sense, an error where the id is indispensable.
    server.setFilter([](const FakeHttpRequest &) { return FakeHttpReply::empty(); });
    EXPECT_EQ(ok(repository.join("x")), CircleStatus::Requested) << "no status counts as requested";
    const MyCircles none = ok(repository.mine());
    EXPECT_TRUE(none.circles.isEmpty());
    EXPECT_EQ(none.max, 10);
    EXPECT_TRUE(awaitTask(repository.detail("x")).errorAs<CircleFormatError>()) << "an empty detail lacks its id";
    EXPECT_EQ(ok(repository.rotateInvite("x")), "");
    EXPECT_EQ(ok(repository.spark("x", "u", 1)), 0);
}

TEST_F(CirclesService, RefusalsBecomeCircleExceptionsOnlyWithAStringDetail)
{
    struct Case {
        FakeHttpReply reply;
        std::optional<QString> detail;
    };
    // The status does not decide the outcome: 400 and 422 each appear with and without a string
    // detail. Only an object whose "detail" is a string becomes a CircleException.
    const QList<Case> cases{
        {FakeHttpReply::json(QJsonObject{{"detail", "circle_full"}}, 400), QString("circle_full")},
        {FakeHttpReply::json(QJsonObject{{"detail", "bad_word"}}, 422), QString("bad_word")},
        {FakeHttpReply::json(QJsonObject{{"detail", QJsonArray{"x"}}}, 422), std::nullopt},
        {FakeHttpReply::json(QJsonObject{{"detail", 3}}, 400), std::nullopt},
        {FakeHttpReply::json(QJsonArray{"circle_full"}, 400), std::nullopt},
        {FakeHttpReply::empty(500), std::nullopt},
    };
    for (const Case &c : cases) {
        // The filter holds its own copy of the reply, so it does not depend on the loop variable.
        server.setFilter([reply = c.reply](const FakeHttpRequest &) { return reply; });
        const auto outcome = awaitTask(repository.join("c1"));
        ASSERT_FALSE(outcome.ok());
        const auto refusal = outcome.errorAs<CircleException>();
        // Folding a missing exception into nullopt lets one comparison cover both kinds of case.
        EXPECT_EQ(refusal ? std::optional<QString>(refusal->detail()) : std::nullopt, c.detail);
        if (!c.detail) {
            EXPECT_TRUE(outcome.errorAs<HttpRequestError>()) << "the client's own failure passes on";
            EXPECT_EQ(circleErrorText(outcome.error), "Couldn't do that. Try again.");
        }
    }
    // The request itself succeeds here; the number 1 where a circle object belongs makes the whole
    // list fail instead of being skipped.
    server.setFilter([](const FakeHttpRequest &) { return FakeHttpReply::json(QJsonObject{{"circles", QJsonArray{1}}}); });
    EXPECT_TRUE(awaitTask(repository.mine()).errorAs<CircleFormatError>()) << "a wrong shape fails whole";
    server.setFilter([](const FakeHttpRequest &) { return FakeHttpReply::text("not json"); });
    EXPECT_TRUE(awaitTask(repository.detail("c")).errorAs<CircleFormatError>());
}
