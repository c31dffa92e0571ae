/*
 * Drives the comment composer, the reply thread and the feed model against a fake HTTP server and
 * checks what is posted and how the open lists change. A test sets its routes, opens the lists it
 * wants to observe, then submits or deletes and waits for a signal or a state. Lists and threads
 * are shared: watch() opens one and gives a handle, while existing() finds one that is already
 * open, so a post or a delete made through a model shows up in the handle a test holds. Chapter
 * indexes count from zero in the models and from one in the service's paths.
 */
#include "comments_fixture.h"

#include "features/comments/presentation/comment_composer.h"
#include "features/comments/presentation/comment_replies_model.h"
#include "features/comments/presentation/comments_feed_model.h"
#include "support/wait_until.h"

#include <QSignalSpy>

namespace {
QJsonObject reply(const QString &id, const QString &commentId = "c1")
{
    return QJsonObject{{"id", id}, {"comment_id", commentId}, {"user_id", "u"}, {"nickname", "n"},
                       {"body", "r " + id}, {"created_at", "2024-05-01T10:00:00Z"}};
}
} // namespace

class CommentComposing : public CommentsFixture
{
protected:
    // Set in the constructor, so it already holds when the fixture's SetUp() and the test body
    // run.
    CommentComposing() { backendUp = false; }
    // Answers a comment post with the comment the service made, and records the bodies sent.
    void acceptPosts(const QString &path)
    {
        server.route("POST", path, [this](const FakeHttpRequest &request) {
            sent.append(request.json().toObject());
            // In "/chapters/k/5/comments" section 3 is "5", because the leading slash makes
            // section 0 empty. The made comment thus carries the chapter it was posted to, and the
            // first one gets the id "new1".
            QJsonObject made = comment("new" + QString::number(sent.size()), "k",
                                       request.path.section('/', 3, 3).toInt(), {{"mine", true}});
            return FakeHttpReply::json(made, 201);
        });
    }
    // The parsed bodies in order of arrival; its size also numbers the comments handed back.
    QList<QJsonObject> sent;
};

// Works on the composer alone: no route is set and nothing is submitted, so canSubmit() has to
// follow from the kind, the text and the stars.
TEST_F(CommentComposing, PostRulesOfTheStarsAndTheText)
{
    CommentComposerModel composer;
    composer.setProperty("novelKey", "k");
    composer.setChapterIndex(4);
    EXPECT_FALSE(composer.canSubmit()); // nothing written, no stars
    composer.tapStar(3);
    EXPECT_TRUE(composer.canSubmit());
    composer.tapStar(3); // the chosen star again clears it
    EXPECT_EQ(composer.rating(), 0);
    EXPECT_FALSE(composer.canSubmit());

    // A reply needs text; stars do not count.
    CommentComposerModel replying;
    replying.setKind("reply");
    replying.tapStar(4);
    EXPECT_FALSE(replying.canSubmit());
    // Text is judged after trimming, so blanks and line breaks count as nothing written.
    replying.setText("   \n ");
    EXPECT_FALSE(replying.canSubmit());
    replying.setText(" ok ");
    EXPECT_TRUE(replying.canSubmit());
}

TEST_F(CommentComposing, BlanksWithARatingPostTheRatingAloneAtTheTopOfTheOpenChapter)
{
    server.route("GET", "/chapters/k/5/comments", [](const FakeHttpRequest &) {
        return FakeHttpReply::json(page({"old"}));
    });
    acceptPosts("/chapters/k/5/comments");
    // Keeping the handle keeps the chapter's list open. It is loaded before the post, so that
    // "new1" can be seen to land in front of "old". Index 4 is the "5" of the path.
    CommentsList::Handle chapter = CommentsList::watch(QString("k"), 4);
    ASSERT_TRUE(waitFor([&] { return chapter->state().has_value(); }));

    CommentComposerModel composer;
    composer.setProperty("novelKey", "k");
    composer.setChapterIndex(4);
    QSignalSpy posted(&composer, &CommentComposerModel::posted);
    composer.setText("  \n\t ");
    composer.tapStar(4);
    composer.submit();
    // Sending is set inside submit(), before any answer can arrive; a view can lock its button on
    // it straight away.
    EXPECT_TRUE(composer.sending());
    ASSERT_TRUE(waitFor([&] { return posted.count() == 1; }));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].value("rating").toInt(), 4);
    // Blank text is left out of the body altogether instead of being sent as an empty string.
    EXPECT_FALSE(sent[0].contains("comment"));
    EXPECT_EQ(ids(*chapter), (QStringList{"new1", "old"}));
    // After a successful chapter post the composer is empty and ready for the next comment.
    EXPECT_TRUE(composer.text().isEmpty());
    EXPECT_EQ(composer.rating(), 0);
    EXPECT_FALSE(composer.sending());
    EXPECT_TRUE(CommentReplyWatchStore::isParticipating());
}

TEST_F(CommentComposing, TooLongTextsAreRefusedBeforeSending)
{
    acceptPosts("/chapters/k/1/comments");
    struct Case {
        const char *kind;
        QString text;
        const char *error; // empty: sent
    };
    const QString astral = QString::fromUtf8("😀"); // two UTF-16 units
    // The limit is 2000 UTF-16 units after trimming. The 2001 letters stay too long once the outer
    // blanks are gone, and 1001 emoji are 2002 units although they are only 1001 code points.
    // Chapter comments and replies word the refusal differently.
    const std::vector<Case> cases{
        {"chapter", QString(2000, 'a'), ""},
        {"chapter", " " + QString(2001, 'a') + " ", "Comment is too long (max 2000 chars)."},
        {"chapter", astral.repeated(1001), "Comment is too long (max 2000 chars)."},
        {"reply", QString(2001, 'b'), "Replies can be at most 2000 characters."},
    };
    server.route("POST", "/comments/c1/replies", [](const FakeHttpRequest &) { return FakeHttpReply::json(reply("r1"), 201); });
    for (const Case &c : cases) {
        CommentComposerModel composer;
        // No chapter index is set, so the chapter cases post to index 0, which is chapter 1 in the
        // route above.
        composer.setKind(c.kind);
        composer.setProperty("novelKey", "k");
        composer.setProperty("commentId", "c1");
        composer.setText(c.text);
        // The spy is connected before submit(), so the signal cannot be missed.
        QSignalSpy posted(&composer, &CommentComposerModel::posted);
        const qsizetype before = sent.size();
        composer.submit();
        if (QString(c.error).isEmpty()) {
            ASSERT_TRUE(waitFor([&] { return posted.count() == 1; })) << c.kind;
            EXPECT_EQ(sent.size(), before + 1);
        } else {
            EXPECT_EQ(composer.error(), c.error);
            EXPECT_FALSE(composer.sending());
            // That nothing was sent can only be seen by giving a request time to arrive; the count
            // is compared after the pause.
            QTest::qWait(50);
            settleUntil([&] { return sent.size() == before; });
            EXPECT_EQ(sent.size(), before);
        }
    }
}

TEST_F(CommentComposing, RateLimitPausesPostingAndValidationShowsTheServiceMessage)
{
    // The route reads this variable by reference, so assigning to it changes the answer to the
    // next submit.
    int answer = 429;
    server.route("POST", "/chapters/k/1/comments", [&answer](const FakeHttpRequest &) {
        if (answer == 422)
            return FakeHttpReply::json(QJsonObject{{"detail", QJsonArray{QJsonObject{{"msg", "Say something kinder"}}}}}, 422);
        return FakeHttpReply::json(QJsonObject{{"detail", "slow"}}, answer);
    });
    CommentComposerModel composer;
    composer.setProperty("novelKey", "k");
    // Shortens the pause to 300 ms for the test. The message checked below still says 10s, so its
    // text does not follow the shortened value.
    composer.setCooldownForTests(std::chrono::milliseconds(300));
    composer.setText("hello");
    composer.submit();
    ASSERT_TRUE(waitFor([&] { return !composer.sending(); }));
    EXPECT_EQ(composer.error(), "Too many comments. Please wait 10s.");
    EXPECT_TRUE(composer.coolingDown());
    composer.setText("hello again"); // editing does not lift the pause
    EXPECT_FALSE(composer.canSubmit());
    EXPECT_EQ(composer.text(), "hello again");
    // The text was kept through the pause, so canSubmit() turns true again by itself once the
    // pause ends.
    ASSERT_TRUE(waitFor([&] { return composer.canSubmit(); }));

    answer = 422;
    composer.submit();
    // The old message may still be there when the wait begins, so the wait also asks for it to be
    // gone.
    ASSERT_TRUE(waitFor([&] { return !composer.sending() && composer.error() != "Too many comments. Please wait 10s."; }));
    EXPECT_EQ(composer.error(), "Say something kinder");
    EXPECT_EQ(composer.text(), "hello again");

    answer = 500;
    // Starts before the submit so that the failure's log line is captured.
    LogCapture log;
    // The kind decides the tag in the log line, here "[NovelCommentComposer]".
    composer.setKind("novel");
    composer.submit();
    ASSERT_TRUE(waitFor([&] { return !composer.sending() && composer.error() != "Say something kinder"; }));
    EXPECT_EQ(composer.error(), "Something went wrong. Try again.");
    const QStringList failed = log.lines().filter("[NovelCommentComposer] post failed: ");
    ASSERT_EQ(failed.size(), 1);
    // Frame "#0" on a new line shows that the logged text carries a stack trace and not just the
    // message.
    EXPECT_TRUE(failed.first().contains("\n#0 ")) << "a line break and the stack where it was thrown: "
                                                  << failed.first().toStdString();
}

TEST_F(CommentComposing, NovelCommentGoesToThePickedChapterAndOnlyIntoOpenLists)
{
    server.route("GET", "/novels/k/comments", [](const FakeHttpRequest &) { return FakeHttpReply::json(page({"old"})); });
    acceptPosts("/chapters/k/7/comments");
    // No chapter means the list of the whole novel, which is a different list from that of any one
    // chapter.
    CommentsList::Handle novel = CommentsList::watch(QString("k"), std::nullopt);
    ASSERT_TRUE(waitFor([&] { return novel->state().has_value(); }));

    CommentComposerModel composer;
    composer.setKind("novel");
    composer.setProperty("novelKey", "k");
    // The count comes before the index, because the index is held to the range 0 to count - 1:
    // with 10 chapters, 42 becomes 9.
    composer.setChapterCount(10);
    composer.setChapterIndex(42);
    EXPECT_EQ(composer.chapterIndex(), 9); // kept inside the novel's chapters
    composer.setChapterIndex(6); // "Chapter 7" in the picker
    composer.setText("A fine chapter");
    QSignalSpy posted(&composer, &CommentComposerModel::posted);
    composer.submit();
    ASSERT_TRUE(waitFor([&] { return posted.count() == 1; }));
    EXPECT_EQ(sent.size(), 1);
    EXPECT_EQ(ids(*novel), (QStringList{"new1", "old"}));
    // existing() does not create a list, so a null handle shows that the post did not open one for
    // chapter 7.
    EXPECT_FALSE(CommentsList::existing(QString("k"), 6)); // no chapter list was made for it
    // Unlike the chapter composer, this one stays in the sending state after success, so the same
    // comment cannot be submitted twice while the sheet closes.
    EXPECT_TRUE(composer.sending()); // the sheet closes on `posted`
}

TEST_F(CommentComposing, ANovelCommentAnsweredAfterItsSheetClosedStillReachesTheListButJoinsNoThreads)
{
    server.route("GET", "/novels/k/comments", [](const FakeHttpRequest &) { return FakeHttpReply::json(page({"old"})); });
    acceptPosts("/chapters/k/1/comments");
    CommentsList::Handle novel = CommentsList::watch(QString("k"), std::nullopt);
    ASSERT_TRUE(waitFor([&] { return novel->state().has_value(); }));
    // Checked first, since the same question at the end would say nothing if the flag were already
    // set.
    ASSERT_FALSE(CommentReplyWatchStore::isParticipating());

    // Held by a raw pointer so that the test can end its life between the submit and the answer.
    auto *composer = new CommentComposerModel;
    composer->setKind("novel");
    composer->setProperty("novelKey", "k");
    composer->setChapterCount(3);
    composer->setText("Posted, then closed");
    composer->submit();
    delete composer; // the sheet is dismissed while the post is on its way
    // The list grows from one comment to two through the shared list, without the composer that
    // sent the post.
    ASSERT_TRUE(waitFor([&] { return ids(*novel).size() == 2; }));
    EXPECT_EQ(ids(*novel), (QStringList{"new1", "old"}));
    // Gives a late change to the participation flag time to happen before its absence is checked.
    QTest::qWait(20);
    // Only a sheet still shown counts its author as taking part in comment threads.
    EXPECT_FALSE(CommentReplyWatchStore::isParticipating());
}

TEST_F(CommentComposing, ReplyRaisesTheCountEverywhereAndJoinsTheCompleteThread)
{
    // Chapter 5 on the wire is index 4, so the same comment sits in the novel's list and in the
    // chapter list opened below.
    QJsonObject parent = comment("c1", "k", 5, {{"reply_count", 0}});
    server.route("GET", "/novels/k/comments", [&](const FakeHttpRequest &) {
        return FakeHttpReply::json(QJsonObject{{"items", QJsonArray{parent}}});
    });
    server.route("GET", "/chapters/k/5/comments", [&](const FakeHttpRequest &) {
        return FakeHttpReply::json(QJsonObject{{"items", QJsonArray{parent}}});
    });
    server.route("GET", "/comments/c1/replies", [](const FakeHttpRequest &) {
        return FakeHttpReply::json(QJsonObject{{"items", QJsonArray{}}});
    });
    // Replies are numbered by this list's size, so the first one made is "r1".
    QList<QJsonObject> bodies;
    bool gone = false;
    server.route("POST", "/comments/c1/replies", [&](const FakeHttpRequest &request) {
        bodies.append(request.json().toObject());
        if (gone)
            return FakeHttpReply::json(QJsonObject{{"detail", "not found"}}, 404);
        return FakeHttpReply::json(reply("r" + QString::number(bodies.size())), 201);
    });
    CommentsList::Handle novel = CommentsList::watch(QString("k"), std::nullopt);
    CommentsList::Handle chapter = CommentsList::watch(QString("k"), 4);
    CommentReplies::Handle thread = CommentReplies::watch("c1");
    // All three must have loaded before the reply is posted; the checks below look for changes
    // made to lists already open.
    ASSERT_TRUE(waitFor([&] { return novel->state() && chapter->state() && thread->state(); }));

    // A missing count reads as -1, which keeps it apart from a count of zero.
    auto count = [](const CommentsList::Handle &list) { return list->state()->items.first().replyCount.value_or(-1); };
    {
        CommentComposerModel composer;
        composer.setKind("reply");
        composer.setProperty("commentId", "c1");
        composer.setText("I agree");
        QSignalSpy posted(&composer, &CommentComposerModel::posted);
        composer.submit();
        ASSERT_TRUE(waitFor([&] { return posted.count() == 1; }));
        // The signal hands over the made reply as a map, so a view can use its id without loading
        // the thread again.
        EXPECT_EQ(posted.first().first().toMap().value("id").toString(), "r1");
    }
    // A reply to the comment itself leaves the key out; the second composer below answers another
    // reply and sends it.
    EXPECT_FALSE(bodies[0].contains("reply_to_reply_id"));
    EXPECT_EQ(count(novel), 1);
    EXPECT_EQ(count(chapter), 1);
    ASSERT_EQ(thread->state()->items.size(), 1);

    CommentComposerModel answering;
    answering.setKind("reply");
    answering.setProperty("commentId", "c1");
    answering.setProperty("replyToId", "r1");
    answering.setText("@n yes");
    // From here on the service answers 404, as it would for a comment deleted in the meantime.
    gone = true;
    answering.submit();
    ASSERT_TRUE(waitFor([&] { return !answering.sending(); }));
    EXPECT_EQ(bodies[1].value("reply_to_reply_id").toString(), "r1");
    EXPECT_EQ(answering.error(), "This comment was deleted.");
    // The count stays at 1: a refused reply leaves no raised count behind.
    EXPECT_EQ(count(novel), 1);
}

TEST_F(CommentComposing, DeletingACommentRemovesItAtOnceAndAFailureIsUndone)
{
    server.route("GET", "/novels/k/comments", [](const FakeHttpRequest &) { return FakeHttpReply::json(page({"a", "b"})); });
    // Read by reference in the route, so the three deletes below get 500, 403 and 404 in turn.
    int status = 500;
    server.route("DELETE", "/comments/b", [&status](const FakeHttpRequest &) { return FakeHttpReply::empty(status); });
    CommentsFeedModel model;
    model.setNovelKey("k");
    QSignalSpy notices(&model, &CommentsFeedModel::notice);
    ASSERT_TRUE(waitFor([&] { return model.rowCount() == 2; }));
    // The model has opened the novel's list by now; this handle looks at the same list the model
    // shows.
    CommentsList::Handle list = CommentsList::existing(QString("k"), std::nullopt);

    model.deleteComment(1);
    EXPECT_EQ(model.rowCount(), 1); // at once
    ASSERT_TRUE(waitFor([&] { return notices.count() == 1; }));
    EXPECT_EQ(notices.first().first().toString(), "Couldn't delete comment. Try again.");
    // The failed delete puts the comment back in front, not at its old row, so "b" is now row 0
    // and the next delete has to name that row.
    EXPECT_EQ(ids(*list), (QStringList{"b", "a"})); // back, at the top

    status = 403;
    model.deleteComment(0);
    ASSERT_TRUE(waitFor([&] { return notices.count() == 2; }));
    EXPECT_EQ(notices.last().first().toString(), "Not allowed.");
    // A refusal brings the service's own order back, which puts "b" at row 1 again for the third
    // delete.
    ASSERT_TRUE(waitFor([&] { return ids(*list) == QStringList{"a", "b"}; })); // loaded again

    status = 404; // already gone counts as deleted
    model.deleteComment(1);
    QTest::qWait(100);
    settleUntil([&] { return notices.count() == 2; });
    // The count stays at 2 because a 404 is treated as success and raises no notice.
    EXPECT_EQ(notices.count(), 2);
    EXPECT_EQ(ids(*list), (QStringList{"a"}));
}

// A comment that arrives live while the delete question is open moves the rows: the answer still deletes the
// comment it was asked about.
TEST_F(CommentComposing, ADeleteAskedForBeforeALiveArrivalDeletesTheSameComment)
{
    server.route("GET", "/novels/k/comments", [](const FakeHttpRequest &) { return FakeHttpReply::json(page({"a", "b"})); });
    QStringList deleted;
    server.route("DELETE", "/comments/a", [&](const FakeHttpRequest &) { deleted << "a"; return FakeHttpReply::empty(204); });
    server.route("DELETE", "/comments/b", [&](const FakeHttpRequest &) { deleted << "b"; return FakeHttpReply::empty(204); });
    CommentsFeedModel model;
    model.setNovelKey("k");
    ASSERT_TRUE(waitFor([&] { return model.rowCount() == 2; }));
    CommentsList::Handle list = CommentsList::existing(QString("k"), std::nullopt);
    // The id is taken while "b" is at row 1. After the live comment is put in front, row 1 is "a",
    // so a delete by row would hit the wrong comment.
    const QString asked = model.commentIdAt(1);
    EXPECT_EQ(asked, "b");
    list->prepend(Comment::fromJson(comment("live")));
    ASSERT_TRUE(waitFor([&] { return model.rowCount() == 3; }));
    model.deleteCommentById(asked);
    ASSERT_TRUE(waitFor([&] { return deleted.size() == 1; }));
    EXPECT_EQ(deleted, QStringList{"b"});
    EXPECT_EQ(ids(*list), (QStringList{"live", "a"}));
    // The pause below gives a request that should not be made time to show up in the deleted list.
    model.deleteCommentById("gone"); // no longer listed: nothing is asked of the service
    QTest::qWait(50);
    EXPECT_EQ(deleted.size(), 1);
}

TEST_F(CommentComposing, DeletingAReplyLowersTheCountAndAFailureRestoresAndReloads)
{
    QJsonObject parent = comment("c1", "k", 5, {{"reply_count", 2}});
    server.route("GET", "/novels/k/comments", [&](const FakeHttpRequest &) {
        return FakeHttpReply::json(QJsonObject{{"items", QJsonArray{parent}}});
    });
    // Counts how often the thread is fetched: once on opening, and once more after the failed
    // delete.
    int listed = 0;
    server.route("GET", "/comments/c1/replies", [&listed](const FakeHttpRequest &) {
        ++listed;
        return FakeHttpReply::json(QJsonObject{{"items", QJsonArray{reply("r1"), reply("r2")}}});
    });
    server.route("DELETE", "/comment-replies/r2", [](const FakeHttpRequest &) { return FakeHttpReply::empty(500); });
    CommentsList::Handle novel = CommentsList::watch(QString("k"), std::nullopt);
    CommentRepliesModel replies;
    replies.setCommentId("c1");
    QSignalSpy notices(&replies, &CommentRepliesModel::notice);
    ASSERT_TRUE(waitFor([&] { return replies.rowCount() == 2 && novel->state(); }));

    // Records the count at each change of the novel's list, because the lowered value lasts only
    // until the delete fails.
    QList<qint64> counts;
    QObject::connect(novel.get(), &CommentsList::changed, [&] { if (novel->state()) counts.append(novel->state()->items.first().replyCount.value_or(-1)); });
    replies.deleteReply(1);
    // The row goes before the service has answered.
    EXPECT_EQ(replies.rowCount(), 1);
    ASSERT_TRUE(waitFor([&] { return notices.count() == 1; }));
    EXPECT_EQ(notices.first().first().toString(), "Something went wrong. Try again.");
    ASSERT_TRUE(waitFor([&] { return replies.rowCount() == 2; }));
    EXPECT_EQ(listed, 2);
    // The first recorded change is 2 - 1 = 1; the check after it shows the count back at 2.
    EXPECT_EQ(counts.first(), 1);
    EXPECT_EQ(novel->state()->items.first().replyCount, 2);
}
