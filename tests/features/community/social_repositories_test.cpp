/*
 * Runs the channel, post and reply repositories against a fake HTTP server and checks both
 * directions: the query, path and body that were sent, and the record or exception the answer
 * turned into. A test first installs an answer for a method and path, then runs the repository
 * call to its end, and only then looks at the last request. The mapping of status codes differs
 * between calls, so the same status can mean different errors.
 */
#include "core/config/preference_store.h"
#include "core/network/http_types.h"
#include "core/state/app_scope.h"
#include "features/community/data/social_repositories.h"
#include "support/run_task.h"
#include "support/shared_client_setup.h"
#include "support/temp_data_dir.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {
QJsonObject post(const QString &id, bool mine = false)
{
    return QJsonObject{{"id", id}, {"channel_id", "c1"}, {"mine", mine},
                       {"created_at", "2026-03-01T10:00:00Z"}, {"updated_at", "2026-03-01T10:00:00Z"}};
}

class SocialRepositoriesTest : public ::testing::Test
{
protected:
    // The members already exist when this runs, so the client can be started against the server.
    void SetUp() override { startSharedClientAgainst(m_api, {}, std::chrono::milliseconds(1500)); }

    // Answers every request of `method` to `path` with `reply`, keeping the last request.
    void answer(const QByteArray &method, const QString &path, FakeHttpReply reply)
    {
        // The reply is captured by value because the handler runs after answer() has returned.
        // Tests install several answers for one route in turn and count on the latest one being
        // used.
        m_api.replace(method, path, [this, reply](const FakeHttpRequest &r) {
            m_last = r;
            return reply;
        });
    }

    // Members are built in this order and destroyed in reverse, so the server goes before the
    // scope and the data directory.
    TempDataDir m_data;
    ScopedAppScope m_scope;
    FakeApiServer m_api{1};
    FakeHttpRequest m_last;
};

// E is named by the caller and T is deduced from the task. The result is empty unless the task
// failed with an E, so a different error fails the expectation as well.
template <class E, class T>
std::optional<E> failureOf(QCoro::Task<T> task)
{
    return awaitTask(std::move(task)).template errorAs<E>();
}
} // namespace

TEST_F(SocialRepositoriesTest, ReadsSendTheirQueriesAndEncodeIds)
{
    answer("GET", "/channels", FakeHttpReply::json(QJsonObject{{"items", QJsonArray{}}}));
    runTask(ChannelsRepository().list(true));
    EXPECT_EQ(m_last.query.queryItemValue("include_archived"), "true");
    EXPECT_EQ(m_last.query.queryItemValue("sort"), "position");

    // The slash in the id "a/b" must arrive as %2F, or it would split the path into another
    // segment and miss this route.
    answer("GET", "/channels/a%2Fb/posts", FakeHttpReply::json(QJsonObject{{"items", QJsonArray{post("p1")}}, {"next_before", "2026-03-01T09:00:00Z"}}));
    // 12:00 at an offset of 3600 seconds is sent as 11:00 UTC. The value is read back fully
    // decoded so that the check does not depend on how the colons were escaped.
    const SocialPostsPage page = runTask(PostsRepository().list("a/b", QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::OffsetFromUTC, 3600)));
    EXPECT_EQ(m_last.query.queryItemValue("limit"), "20");
    EXPECT_EQ(m_last.query.queryItemValue("before", QUrl::FullyDecoded), "2026-03-01T11:00:00.000Z");
    ASSERT_EQ(page.items.size(), 1);
    EXPECT_TRUE(page.nextBefore);

    answer("GET", "/posts/p1/replies", FakeHttpReply::json(QJsonObject{}));
    EXPECT_TRUE(runTask(RepliesRepository().list("p1")).items.isEmpty());
    // Replies ask for 50 at a time by default, posts for 20. Without a cursor the "after" item is
    // left out altogether.
    EXPECT_EQ(m_last.query.queryItemValue("limit"), "50");
    EXPECT_FALSE(m_last.query.hasQueryItem("after"));

    answer("GET", "/posts/missing", FakeHttpReply::json(QJsonObject{{"detail", "x"}}, 404));
    EXPECT_TRUE(failureOf<SocialNotFoundException>(PostsRepository().byId("missing")));
    // A read that is not mapped keeps the client's error.
    answer("GET", "/channels/c9/posts", FakeHttpReply::json(QJsonObject{}, 404));
    EXPECT_TRUE(failureOf<HttpRequestError>(PostsRepository().list("c9")));
}

TEST_F(SocialRepositoriesTest, WriteBodies)
{
    // The service answers with mine set to false, yet a post just created must come back as the
    // user's own.
    answer("POST", "/channels/c1/posts", FakeHttpReply::json(post("p2", false), 201));
    EXPECT_TRUE(runTask(PostsRepository().create("c1", "  body  ", QStringLiteral("   "))).mine);
    // The body goes out with its spaces untouched; a title of only spaces is dropped, and
    // otherwise the title is trimmed.
    EXPECT_EQ(m_last.json().toObject(), (QJsonObject{{"body", "  body  "}}));
    runTask(PostsRepository().create("c1", "b", QStringLiteral("  Title ")));
    EXPECT_EQ(m_last.json().toObject(), (QJsonObject{{"title", "Title"}, {"body", "b"}}));

    using Draft = ChannelsRepository::Draft;
    // An empty description is left out, and the novel key "k" is not sent because the type is not
    // "novel-tagged".
    EXPECT_EQ(ChannelsRepository::createBody(Draft{"s", "n", "", "announcement", QStringLiteral("k"), 2}),
              (QJsonObject{{"slug", "s"}, {"name", "n"}, {"type", "announcement"}, {"position", 2}}));
    // For "novel-tagged" the key is always present, as null when none is set. Position 0 is sent
    // too.
    EXPECT_EQ(ChannelsRepository::createBody(Draft{"s", "n", "d", "novel-tagged", std::nullopt, 0}),
              (QJsonObject{{"slug", "s"}, {"name", "n"}, {"description", "d"}, {"type", "novel-tagged"}, {"novel_key", QJsonValue::Null}, {"position", 0}}));
    EXPECT_TRUE(ChannelsRepository::updateBody({}).isEmpty());

    answer("POST", "/posts/p1/replies", FakeHttpReply::json(QJsonObject{{"id", "r1"}, {"post_id", "p1"},
        {"created_at", "2026-03-01T10:00:00Z"}, {"updated_at", "2026-03-01T10:00:00Z"}}));
    EXPECT_TRUE(runTask(RepliesRepository().create("p1", "hi", QStringLiteral("r0"))).mine);
    EXPECT_EQ(m_last.json().toObject(), (QJsonObject{{"body", "hi"}, {"parent_reply_id", "r0"}}));
}

TEST_F(SocialRepositoriesTest, FailedWritesMapToTheirErrors)
{
    auto detail = [](const QJsonValue &d) { return QJsonDocument(QJsonObject{{"detail", d}}).toJson(); };
    struct Case {
        int status;
        QByteArray body;
        QString message; // expected text of a forbidden or validation answer
    } postCases[] = {
        {422, detail(QJsonArray{QJsonObject{{"msg", "Body too long"}}, QJsonObject{{"msg", "second"}}}), "Body too long"},
        {422, detail(""), "Invalid post"},
        {422, detail(QJsonArray{}), "Invalid post"},
        {422, detail(QJsonArray{QJsonObject{{"msg", 3}}}), "Invalid post"},
        {422, "[1,2]", "Invalid post"},
        {403, detail("Muted"), "Muted"},
        {403, detail(QJsonArray{}), "Not allowed"},
    };
    for (const Case &c : postCases) {
        answer("POST", "/channels/c1/posts", FakeHttpReply::text(c.body, c.status, "application/json"));
        const TaskOutcome<SocialPost> out = awaitTask(PostsRepository().create("c1", "b"));
        // The table mixes 422 and 403, so the error is asked for by a type that matches both.
        const auto e = out.errorAs<SocialException>();
        ASSERT_TRUE(e) << c.status << c.body.constData();
        EXPECT_EQ(e->message(), c.message);
    }
    answer("POST", "/channels/c1/posts", FakeHttpReply::json(QJsonObject{}, 423));
    EXPECT_TRUE(failureOf<SocialChannelLockedException>(PostsRepository().create("c1", "b")));
    answer("POST", "/channels/c1/posts", FakeHttpReply::json(QJsonObject{}, 429));
    EXPECT_TRUE(failureOf<SocialRateLimitedException>(PostsRepository().create("c1", "b")));
    // 409 has no meaning of its own for posts, so the client's error comes through; for a new
    // channel it means the slug is taken.
    answer("POST", "/channels/c1/posts", FakeHttpReply::json(QJsonObject{}, 409));
    EXPECT_TRUE(failureOf<HttpRequestError>(PostsRepository().create("c1", "b")));
    answer("POST", "/channels/c1/posts", FakeHttpReply::json(QJsonObject{}, 401));
    EXPECT_TRUE(failureOf<SocialUnauthorizedException>(PostsRepository().create("c1", "b")));

    // Creating a channel replaces the service's words with a fixed text, whereas a refused
    // reaction on a reply keeps them.
    answer("POST", "/channels/admin", FakeHttpReply::json(QJsonObject{{"detail", "You are not staff"}}, 403));
    const auto forbidden = failureOf<SocialForbiddenException>(ChannelsRepository().create({}));
    ASSERT_TRUE(forbidden);
    EXPECT_EQ(forbidden->message(), "Admin only");
    answer("POST", "/channels/admin", FakeHttpReply::json(QJsonObject{}, 409));
    EXPECT_TRUE(failureOf<SocialSlugTakenException>(ChannelsRepository().create({})));

    answer("POST", "/replies/r1/reactions", FakeHttpReply::json(QJsonObject{{"detail", "Blocked by author"}}, 403));
    const auto replyForbidden = failureOf<SocialForbiddenException>(RepliesRepository().toggleReaction("r1", "👍"));
    ASSERT_TRUE(replyForbidden);
    EXPECT_EQ(replyForbidden->message(), "Blocked by author");
}

TEST_F(SocialRepositoriesTest, DeletingWhatIsGone)
{
    // A post or reply that is already gone counts as deleted, whether or not the 404 has a JSON
    // body. For a channel the same status is reported as an error.
    answer("DELETE", "/posts/p1", FakeHttpReply::json(QJsonObject{}, 404));
    EXPECT_TRUE(awaitTask(PostsRepository().remove("p1")).ok());
    answer("DELETE", "/replies/r1", FakeHttpReply::empty(404));
    EXPECT_TRUE(awaitTask(RepliesRepository().remove("r1")).ok());
    answer("DELETE", "/channels/admin/c1", FakeHttpReply::json(QJsonObject{}, 404));
    EXPECT_TRUE(failureOf<SocialNotFoundException>(ChannelsRepository().remove("c1")));
}
