/*
 * Checks the shared comment lists and reply threads from first page to last watcher, over loopback
 * HTTP and a realtime socket. A test sets its routes, takes a list by scope (chapter, novel or
 * everything) and waits for its state. It then pushes rows through the socket, loads older pages
 * or calls the static functions that reach all lists holding a comment. Handles decide lifetime: a
 * list or thread is shared by its watchers, and only a live handle asks for a channel.
 */
#include "comments_fixture.h"

#include "core/logging/log.h"
#include "features/cosmetics/data/cosmetics_repository.h"
#include "features/settings/seams/community_profile.h"

using CommentLists = CommentsFixture;

TEST_F(CommentLists, AChapterListIsLiveOnItsChannelAndTakesOnlyItsChapter)
{
    // App chapter 4 is requested as 5, since the service counts from one.
    server.route("GET", "/chapters/k/5/comments", [](const FakeHttpRequest &) {
        QJsonArray items{CommentsFixture::comment("c1", "k", 5, {{"mine", true}})};
        return FakeHttpReply::json(QJsonObject{{"items", items}});
    });
    LogCapture log;
    // The two handles share one list; the first asks for the channel, the second keeps the list
    // once the first is let go.
    auto live = CommentsList::watchLive(QString("k"), 4);
    auto list = CommentsList::watch(QString("k"), 4);
    // The channel has to be joined before rows are pushed, and the page loaded so that c1 is there
    // to meet its echo.
    ASSERT_TRUE(waitFor([&] { return list->state() && realtimeServer.joinedTopics().size() == 1; }));
    // The topic keeps the app's own chapter number, 4, unlike the request path.
    EXPECT_EQ(realtimeServer.joinedTopics(), QStringList{"realtime:comments:k:4"});
    const QJsonArray bindings =
        realtimeServer.received("phx_join")[0].payload["config"].toObject()["postgres_changes"].toArray();
    EXPECT_EQ(bindings[0].toObject()["filter"].toString(), "novel_key=eq.k");
    // The second binding has no filter. The deletes sent further down carry only an id, with no
    // novel_key to filter on.
    EXPECT_FALSE(bindings[1].toObject().contains("filter"));
    EXPECT_TRUE(CommentReplyWatchStore::isParticipating()); // the page held one of the user's comments

    const QString topic = "realtime:comments:k:4";
    // The channel filters by novel alone, so the list itself must drop other chapters. Rows 4 and
    // 6 lie on either side of the wanted 5, and a list comparing the raw number with its own 4
    // would wrongly take the first.
    realtimeServer.sendChange(topic, "INSERT", "comments", comment("wrong4", "k", 4));
    realtimeServer.sendChange(topic, "INSERT", "comments", comment("wrong6", "k", 6));
    realtimeServer.sendChange(topic, "INSERT", "comments", comment("c1")); // the echo of a comment shown
    QJsonObject noTime = comment("bad");
    // A row without a time can't be parsed: it is logged and skipped, and the rows after it still
    // arrive.
    noTime.remove("created_at");
    realtimeServer.sendChange(topic, "INSERT", "comments", noTime);
    realtimeServer.sendChange(topic, "INSERT", "comments", comment("other", "k", 5, {{"user_id", "you"}, {"mine", true}}));
    realtimeServer.sendChange(topic, "INSERT", "comments", comment("own", "k", 5, {{"user_id", "me"}}));
    // "own" is sent last, so once three ids are there the rows before it have been handled too.
    ASSERT_TRUE(waitFor([&] { return ids(*list).size() == 3; }));
    EXPECT_EQ(ids(*list), (QStringList{"own", "other", "c1"}));
    // Ownership comes from comparing user_id with the fixture's "me".
    EXPECT_TRUE(list->state()->items[0].mine);
    EXPECT_FALSE(list->state()->items[1].mine); // the row's own "mine" is not trusted
    EXPECT_TRUE(log.contains("[comments realtime] failed to parse row: "));

    // Deleting an id the list doesn't hold changes nothing; only the second delete shortens it.
    realtimeServer.sendChange(topic, "DELETE", "comments", {}, {{"id", "unknown"}});
    realtimeServer.sendChange(topic, "DELETE", "comments", {}, {{"id", "other"}});
    ASSERT_TRUE(waitFor([&] { return ids(*list).size() == 2; }));
    EXPECT_EQ(ids(*list), (QStringList{"own", "c1"}));

    // Letting go of the live handle leaves the channel; the list stays while watched.
    live.reset();
    ASSERT_TRUE(waitFor([&] { return realtimeServer.joinedTopics().isEmpty(); }));
    EXPECT_FALSE(list->hasChannel());
}

namespace {
// A loaded profile with an effect, an avatar and a frame, the last chosen to be refused.
class WearingProfile : public CommunityProfileSource
{
public:
    Status status() const override { return Status::loaded; }
    CommunityProfile profile() const override
    {
        CommunityProfile p;
        p.nickname = QStringLiteral("me_reads");
        p.nameEffect = QStringLiteral("ember");
        p.shownAvatar = QStringLiteral("ghost");
        p.shownFrame = QStringLiteral("no_such_frame"); // not in the catalogue: not worn
        return p;
    }
};
} // namespace

TEST_F(CommentLists, TheUsersOwnLiveRowWearsTheProfilesLookAndOthersTheirLastPages)
{
    // The source goes in before the list is made, so it is in place when the user's own row
    // arrives.
    scope.scope().set<CommunityProfileSource>(std::make_unique<WearingProfile>());
    server.route("GET", "/chapters/k/5/comments", [](const FakeHttpRequest &) {
        // This author's look comes with the page; the rows pushed later carry no look at all.
        QJsonArray items{CommentsFixture::comment("seen", "k", 5,
                                                  {{"user_id", "known"}, {"author_effect", "frost"}, {"author_frame", "frame_ivy"}})};
        return FakeHttpReply::json(QJsonObject{{"items", items}});
    });
    auto live = CommentsList::watchLive(QString("k"), 4);
    auto list = CommentsList::watch(QString("k"), 4);
    ASSERT_TRUE(waitFor([&] { return list->state() && realtimeServer.joinedTopics().size() == 1; }));
    // The page's look went to the process-wide caches, which also hold what other lists saw.
    EXPECT_EQ(AuthorEffectCache::instance().of("known"), std::optional<QString>("frost"));
    EXPECT_EQ(AuthorCosmeticsCache::instance().of("known"), (WornPair{std::nullopt, QString("frame_ivy")}));
    // Stands for an author seen by some other list: this list's page never held them.
    AuthorEffectCache::instance().put("elsewhere", "storm");
    AuthorCosmeticsCache::instance().put("elsewhere", WornPair{QString("fox"), std::nullopt});
    const QString topic = "realtime:comments:k:4";
    realtimeServer.sendChange(topic, "INSERT", "comments", comment("seen-elsewhere", "k", 5, {{"user_id", "elsewhere"}}));
    // This author is in neither the page nor the caches, so the row must stay plain.
    realtimeServer.sendChange(topic, "INSERT", "comments", comment("stranger", "k", 5, {{"user_id", "nobody"}}));
    realtimeServer.sendChange(topic, "INSERT", "comments", comment("again", "k", 5, {{"user_id", "known"}}));
    realtimeServer.sendChange(topic, "INSERT", "comments", comment("own", "k", 5, {{"user_id", "me"}}));
    // One row from the page and four pushed ones.
    ASSERT_TRUE(waitFor([&] { return ids(*list).size() == 5; }));
    const QList<Comment> &items = list->state()->items;
    // New rows go on top, so the indexes run against the sending order: own, again, stranger,
    // seen-elsewhere, seen.
    EXPECT_EQ(items[0].id, "own");
    EXPECT_EQ(items[0].authorEffect, std::optional<QString>("ember"));
    EXPECT_EQ(items[0].authorAvatar, std::optional<QString>("ghost"));
    EXPECT_EQ(items[0].authorFrame, std::nullopt);
    // The row said nothing about looks; both values were filled in from what the page had shown
    // for "known".
    EXPECT_EQ(items[1].authorEffect, std::optional<QString>("frost"));
    EXPECT_EQ(items[1].authorFrame, std::optional<QString>("frame_ivy"));
    EXPECT_EQ(items[2].authorEffect, std::nullopt);
    EXPECT_EQ(items[2].authorAvatar, std::nullopt);
    EXPECT_EQ(items[3].authorEffect, std::optional<QString>("storm"));
    EXPECT_EQ(items[3].authorAvatar, std::optional<QString>("fox"));
    EXPECT_EQ(items[3].authorFrame, std::nullopt);
}

TEST_F(CommentLists, OlderPagesMergeByIdAndMoveTheCursor)
{
    server.route("GET", "/novels/k/comments", [](const FakeHttpRequest &request) {
        // Decoded fully, so that the cursor compares equal however its colons were escaped in the
        // query.
        const QString before = request.query.queryItemValue("before", QUrl::FullyDecoded);
        // The cursor ends in a single microsecond. If the list cut it to milliseconds when sending
        // it back, the next branch wouldn't match and the older page wouldn't come.
        if (before.isEmpty())
            return FakeHttpReply::json(CommentsFixture::page({"c3", "c2"}, "2024-05-01T09:00:00.000001Z"));
        // c2 is repeated on purpose: pages can overlap, and the merge has to keep one copy.
        if (before == "2024-05-01T09:00:00.000001Z")
            return FakeHttpReply::json(CommentsFixture::page({"c2", "c1"}, "2024-05-01T08:00:00Z"));
        return FakeHttpReply::json(CommentsFixture::page({}, "2024-05-01T07:00:00Z"));
    });
    auto list = CommentsList::watch(QString("k"), std::nullopt);
    ASSERT_TRUE(waitFor([&] { return list->state().has_value(); }));
    EXPECT_TRUE(list->state()->hasMore);
    ASSERT_TRUE(awaitTask(list->loadMore()).ok());
    EXPECT_EQ(ids(*list), (QStringList{"c3", "c2", "c1"}));
    // The cursor now comes from the second page, and is written out with milliseconds although the
    // service sent none.
    EXPECT_EQ(list->state()->nextBefore->toWire(), "2024-05-01T08:00:00.000Z");
    ASSERT_TRUE(awaitTask(list->loadMore()).ok());
    EXPECT_FALSE(list->state()->hasMore); // a cursor without items ends the list
    // After the end, loadMore() still completes but sends no request, so the count must stand
    // still.
    const int asked = server.requestCount();
    awaitTask(list->loadMore());
    EXPECT_EQ(server.requestCount(), asked);
    // The same scope watched twice is one list.
    EXPECT_EQ(CommentsList::watch(QString("k"), std::nullopt).get(), list.get());
}

TEST_F(CommentLists, PrependKeepsToItsScopeAndTheFirstPageReplacesAnEarlyArrival)
{
    server.route("GET", "/chapters/k/5/comments", [](const FakeHttpRequest &) {
        FakeHttpReply reply = FakeHttpReply::json(CommentsFixture::page({"c1"}));
        // Holds the first page back long enough for the prepends below to come before it.
        reply.delayMs = 150;
        return reply;
    });
    auto list = CommentsList::watch(QString("k"), 4);
    list->prepend(Comment::fromJson(comment("early")));
    // Refused for its chapter; the next one has the right chapter but another novel. Both parts of
    // the scope have to match.
    list->prepend(Comment::fromJson(comment("elsewhere", "k", 6)));
    list->prepend(Comment::fromJson(comment("other novel", "j")));
    EXPECT_EQ(ids(*list), QStringList{"early"});
    // No page has arrived yet, so the list can't claim to have reached its end.
    EXPECT_TRUE(list->state()->hasMore);
    // The first page replaces what was there and doesn't merge with it, so "early" goes because
    // the service didn't return it.
    ASSERT_TRUE(waitFor([&] { return ids(*list) == QStringList{"c1"}; }));
}

TEST_F(CommentLists, PauseRemovesEveryLiveChannelAndResumeMakesThemAgain)
{
    // One answer for all paths, since three scopes are loaded here.
    server.setFallback([](const FakeHttpRequest &) { return FakeHttpReply::json(CommentsFixture::page({"c1"})); });
    auto global = CommentsList::watchLive(std::nullopt, std::nullopt);
    auto novel = CommentsList::watchLive(QString("k"), std::nullopt);
    // Watched but not live, so three lists make only two channels.
    auto quiet = CommentsList::watch(QString("k"), 1);
    ASSERT_TRUE(waitFor([&] { return realtimeServer.joinedTopics().size() == 2; }));
    QStringList topics = realtimeServer.joinedTopics();
    // The two joins may reach the server in either order.
    topics.sort();
    EXPECT_EQ(topics, (QStringList{"realtime:comments:all", "realtime:comments:novel:k"}));

    CommentsList::suspendAll();
    ASSERT_TRUE(waitFor([&] { return realtimeServer.joinedTopics().isEmpty(); }));
    // The live handles are still held, and that alone brings the same channels back; no one
    // watches again.
    CommentsList::resumeAll();
    ASSERT_TRUE(waitFor([&] { return realtimeServer.joinedTopics().size() == 2; }));
    EXPECT_FALSE(quiet->hasChannel());

    // Without the hosted back end a list has no live updates and says nothing.
    backendUp = false;
    // The flag is read when channels are made, so the existing ones have to be removed first;
    // resuming then makes none.
    CommentsList::suspendAll();
    CommentsList::resumeAll();
    ASSERT_TRUE(waitFor([&] { return realtimeServer.joinedTopics().isEmpty(); }));
}

TEST_F(CommentLists, ReactionsAndReplyCountsChangeEveryListHoldingTheComment)
{
    // Serves both the chapter's path and the global one, so that two separate lists hold the same
    // c1.
    server.setFallback([](const FakeHttpRequest &) {
        QJsonArray items{CommentsFixture::comment("c1", "k", 5, {{"reactions", QJsonObject{{"a", 1}}}})};
        return FakeHttpReply::json(QJsonObject{{"items", items}});
    });
    auto chapter = CommentsList::watch(QString("k"), 4);
    auto global = CommentsList::watch(std::nullopt, std::nullopt);
    ASSERT_TRUE(waitFor([&] { return chapter->state() && global->state(); }));
    // A copy taken before any toggle. It can serve for the second toggle too, because the failed
    // first one puts everything back to this state.
    const Comment before = chapter->state()->items[0];

    bool seenOptimistic = false;
    // The early change is visible only between the toggle and the failed answer, so it has to be
    // caught from the signal; by the time the task ends it has been undone.
    QObject::connect(global.get(), &CommentsList::changed, [&] {
        if (global->state() && global->state()->items[0].myReactions == QStringList{"a"})
            seenOptimistic = true;
    });
    server.route("POST", "/comments/c1/reactions", [](const FakeHttpRequest &) { return FakeHttpReply::empty(500); });
    EXPECT_FALSE(awaitTask(CommentsList::toggleCommentReaction(repository, before, "a")).ok());
    EXPECT_TRUE(seenOptimistic);
    // The failure must restore both the count and the user's own mark, in both lists.
    for (const auto &list : {chapter, global}) {
        EXPECT_EQ(list->state()->items[0].reactions, (ReactionCounts{{"a", 1}}));
        EXPECT_TRUE(list->state()->items[0].myReactions.isEmpty());
    }

    server.replaceRoute("POST", "/comments/c1/reactions", [](const FakeHttpRequest &) {
        return FakeHttpReply::json(QJsonObject{{"emoji", "a"}, {"added", true}, {"counts", QJsonObject{{"a", 7}}}});
    });
    ASSERT_TRUE(awaitTask(CommentsList::toggleCommentReaction(repository, before, "a")).ok());
    // The service's counts win over the local sum: adding one to 1 would give 2, but the answer
    // says 7.
    EXPECT_EQ(global->state()->items[0].reactions, (ReactionCounts{{"a", 7}}));
    EXPECT_EQ(chapter->state()->items[0].myReactions, QStringList{"a"});

    // The count starts at 0 and stops there, so the later +2 gives 2. Had it gone down to -1, the
    // result would be 1.
    CommentsList::bumpCommentReplyCount("c1", -1);
    EXPECT_EQ(chapter->state()->items[0].replyCount, 0);
    CommentsList::bumpCommentReplyCount("c1", 2);
    EXPECT_EQ(global->state()->items[0].replyCount, 2);
}

TEST_F(CommentLists, RepliesStayAWhileAfterTheirLastWatcherAndAppendOnlyOnTheLastPage)
{
    int asked = 0;
    // Without "after" the thread gets r1 and a cursor; with it, r1 again plus r2 and a null
    // cursor, which ends the thread.
    server.route("GET", "/comments/c1/replies", [&asked](const FakeHttpRequest &request) {
        ++asked;
        QJsonArray items{QJsonObject{{"id", "r1"}, {"comment_id", "c1"}, {"created_at", "2024-05-01T10:00:00Z"}}};
        const bool first = request.query.queryItemValue("after", QUrl::FullyDecoded).isEmpty();
        return FakeHttpReply::json(QJsonObject{{"items", first ? items : QJsonArray{items[0], QJsonObject{{"id", "r2"}, {"comment_id", "c1"}, {"created_at", "2024-05-01T11:00:00Z"}}}},
                                               {"next_after", first ? QJsonValue("2024-05-01T10:00:00Z") : QJsonValue()}});
    });
    auto replies = CommentReplies::watch("c1");
    ASSERT_TRUE(waitFor([&] { return replies->state().has_value(); }));
    const CommentReply mine = CommentReply::fromJson(
        QJsonObject{{"id", "r3"}, {"comment_id", "c1"}, {"created_at", "2024-05-01T12:00:00Z"}}, true);
    replies->append(mine); // newer pages are still to come: it arrives with them
    // The reply is left out, not queued: after the next page the thread holds r1 and r2 only.
    EXPECT_EQ(replies->state()->items.size(), 1);
    ASSERT_TRUE(awaitTask(replies->loadMore()).ok());
    ASSERT_EQ(replies->state()->items.size(), 2); // r1 repeated once
    EXPECT_FALSE(replies->state()->hasMore);
    // Now that the last page is in, the reply is taken. The second call finds r3 by its id and
    // adds nothing.
    replies->append(mine);
    replies->append(mine);
    EXPECT_EQ(replies->state()->items.size(), 3);

    // Kept only to compare addresses; the pointer is not followed after the handle is released.
    CommentReplies *held = replies.get();
    replies.reset();
    auto again = CommentReplies::watch("c1");
    EXPECT_EQ(again.get(), held);
    EXPECT_EQ(again->state()->items.size(), 3);
    // The thread was picked up again within its linger, so the two earlier requests were enough.
    EXPECT_EQ(asked, 2);
    again.reset();
    // Twice the fixture's 200 ms. qWait keeps the event loop running, which a plain sleep would
    // not, so timers can fire meanwhile.
    QTest::qWait(400); // past the linger
    auto fresh = CommentReplies::watch("c1");
    ASSERT_TRUE(waitFor([&] { return fresh->state().has_value(); }));
    EXPECT_EQ(asked, 3);
    // A new thread starts from its first page: r2 is a page away again, and r3 existed only in the
    // old thread, never on the server.
    EXPECT_EQ(fresh->state()->items.size(), 1);
}
