/*
 * Runs the comments repository against a fake HTTP server and checks both directions of the
 * traffic. The first two tests read back the paths, queries and bodies the server recorded; the
 * last feeds in failing replies and names the exception that comes out. The fixture supplies the
 * server and the repository, and routes have to be set before a call is awaited.
 */
#include "comments_fixture.h"

using CommentsService = CommentsFixture;

TEST_F(CommentsService, ListsPageByScopeWithTheCursorSentBack)
{
    // The fallback answers each list call with an empty page, so the test can look only at the
    // requests it caused.
    server.setFallback([](const FakeHttpRequest &) { return FakeHttpReply::json(QJsonObject{{"items", QJsonArray{}}}); });
    // Chapter indexes count from 0 in the app and from 1 in the address: index 0 is asked for as
    // /chapters/k/1.
    awaitTask(repository.list(CommentScope::of(QString("k"), 0)));
    awaitTask(repository.list(CommentScope::of(QString("a/b c"), std::nullopt), CommentTime::parse("2024-05-01T10:00:00.123456+00:00")));
    awaitTask(repository.list(CommentScope::of(std::nullopt, 3), CommentTime::parse("2024-05-01T10:00:00Z")));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3);
    EXPECT_EQ(requests[0].path, "/chapters/k/1/comments");
    EXPECT_EQ(requests[0].query.query(), "limit=20");
    // The slash and the space in the key are percent-encoded, which keeps "a/b c" one segment of
    // the path.
    EXPECT_EQ(requests[1].path, "/novels/a%2Fb%20c/comments");
    // The cursor keeps its microseconds, since rounding to milliseconds would move the page
    // boundary. Only the offset is rewritten, from +00:00 to Z.
    EXPECT_EQ(requests[1].query.queryItemValue("before", QUrl::FullyDecoded), "2024-05-01T10:00:00.123456Z");
    EXPECT_EQ(requests[2].path, "/comments");
    EXPECT_EQ(requests[2].query.queryItemValue("before", QUrl::FullyDecoded), "2024-05-01T10:00:00.000Z");
}

TEST_F(CommentsService, PostsSendOnlyWhatIsGivenAndTheAnswerIsTheUsersOwn)
{
    server.route("POST", "/chapters/k/7/comments", [](const FakeHttpRequest &request) {
        // The answer says chapter 7 and mine false. The repository must turn these into index 6
        // and mine true, because the poster owns the new comment.
        QJsonObject answer = CommentsFixture::comment("new", "k", 7, {{"mine", false}});
        answer.insert("echo", request.json());
        return FakeHttpReply::json(answer, 201);
    });
    const auto rated = awaitTask(repository.post("k", 6, QString(), 4));
    ASSERT_TRUE(rated.ok());
    EXPECT_TRUE(rated.value->mine);
    EXPECT_EQ(rated.value->chapterIndex, 6);
    awaitTask(repository.post("k", 6, std::nullopt, std::nullopt));
    awaitTask(repository.post("k", 6, QString(" hi "), std::nullopt));
    const auto requests = server.requests();
    EXPECT_EQ(requests[0].json().toObject(), (QJsonObject{{"rating", 4}}));
    // With neither text nor rating the body is an empty object: absent values are left out, not
    // sent as null. Text that is given goes out untrimmed, as " hi " shows below.
    EXPECT_EQ(requests[1].json().toObject(), QJsonObject{});
    EXPECT_EQ(requests[2].json().toObject(), (QJsonObject{{"comment", " hi "}}));
}

TEST_F(CommentsService, FailuresMapToTheirTypedErrors)
{
    struct Case {
        QByteArray method;
        QString path;
        FakeHttpReply reply;
        std::function<QCoro::Task<>()> call;
        QString want; // the type, or "validation: <message>", or "ok", or "http"
    };
    // The inner lambda takes the repository as a parameter because a coroutine's parameters live
    // in its frame, while captures would die with the temporary lambda.
    auto post = [this] { return [](CommentsRepository &r) -> QCoro::Task<> { co_await r.post("k", 0, QString("x"), std::nullopt); }(repository); };
    auto del = [this] { return repository.remove("c1"); };
    auto delReply = [this] { return repository.deleteReply("r1"); };
    auto react = [this] { return [](CommentsRepository &r) -> QCoro::Task<> { co_await r.toggleReaction("c1", "a"); }(repository); };
    // The same status means different things by call: 404 is success for a delete, as the comment
    // is gone anyway, but "not found" for a reaction.
    const QList<Case> cases{
        {"POST", "/chapters/k/1/comments", FakeHttpReply::json(QJsonObject{{"detail", QJsonArray{QJsonObject{{"msg", "too long"}}}}}, 422), post, "validation: too long"},
        {"POST", "/chapters/k/1/comments", FakeHttpReply::text("nope", 422), post, "validation: Invalid comment"},
        {"POST", "/chapters/k/1/comments", FakeHttpReply::json(QJsonObject{{"detail", ""}}, 422), post, "validation: Invalid comment"},
        {"POST", "/chapters/k/1/comments", FakeHttpReply::empty(429), post, "rate"},
        {"POST", "/chapters/k/1/comments", FakeHttpReply::empty(403), post, "http"},
        {"DELETE", "/comments/c1", FakeHttpReply::empty(404), del, "ok"},
        {"DELETE", "/comments/c1", FakeHttpReply::empty(403), del, "forbidden"},
        {"DELETE", "/comments/c1", FakeHttpReply::empty(500), del, "http"},
        {"DELETE", "/comment-replies/r1", FakeHttpReply::empty(403), delReply, "forbidden"},
        {"DELETE", "/comment-replies/r1", FakeHttpReply::json(QJsonObject{}, 422), delReply, "validation: Not allowed"},
        {"DELETE", "/comment-replies/r1", FakeHttpReply::empty(404), delReply, "ok"},
        {"POST", "/comments/c1/reactions", FakeHttpReply::empty(404), react, "not found"},
        {"POST", "/comments/c1/reactions", FakeHttpReply::json(QJsonObject{}, 422), react, "validation: Invalid reaction"},
    };
    for (const Case &c : cases) {
        server.replaceRoute(c.method, c.path, [reply = c.reply](const FakeHttpRequest &) { return reply; });
        const auto outcome = awaitTask(c.call());
        QString got = "ok";
        if (outcome.error) {
            // The specific types are caught before HttpRequestError, so one that derives from it
            // still gets its own name.
            try {
                std::rethrow_exception(outcome.error);
            } catch (const CommentValidationException &e) {
                got = "validation: " + e.message();
            } catch (const CommentRateLimitedException &) {
                got = "rate";
            } catch (const CommentForbiddenException &) {
                got = "forbidden";
            } catch (const CommentNotFoundException &) {
                got = "not found";
            } catch (const HttpRequestError &) {
                got = "http";
            } catch (...) {
                got = "other";
            }
        }
        EXPECT_EQ(got, c.want) << c.method.constData() << " " << c.path.toStdString() << " " << c.reply.status;
    }
}
