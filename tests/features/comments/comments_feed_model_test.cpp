/*
 * Runs the feed's view model against the fixture's fake HTTP server and checks the rows, labels
 * and paths it hands to a view. Each model test registers its route first, because setting the
 * novel key starts the load, and then waits for the status to turn "ready" before reading rows.
 * Blocking, limiting and refreshing are applied to that loaded page. Two further tests call the
 * time label and reaction chip helpers directly, with no server involved.
 */
#include "comments_fixture.h"

#include "features/comments/presentation/comment_blocklist.h"
#include "features/comments/presentation/comments_feed_model.h"
#include "features/cosmetics/data/cosmetics_repository.h"

TEST(CommunityTime, LabelsCountUpInWholeUnits)
{
    // Both moments are given in UTC and passed in, so the labels depend neither on the clock nor
    // on the machine's time zone.
    const QDateTime now(QDate(2025, 1, 1), QTime(12, 0), Qt::UTC);
    // Pairs sit on both sides of a unit's edge. Units are cut, not rounded: 3599 s is 59 whole
    // minutes. A month counts as 30 days and a year as 365, so day 364 gives 364 / 30 = 12 months.
    // A time ahead of now, as with -30, reads "just now".
    const QList<QPair<qint64, QString>> cases{
        {0, "just now"},     {59, "just now"},       {60, "1m ago"},          {3599, "59m ago"},
        {3600, "1h ago"},    {86400, "1d ago"},      {7 * 86400, "1w ago"},   {29 * 86400, "4w ago"},
        {30 * 86400, "1mo ago"}, {364 * 86400, "12mo ago"}, {365 * 86400, "1y ago"}, {-30, "just now"}};
    for (const auto &[seconds, label] : cases)
        EXPECT_EQ(communityTimeLabel(now.addSecs(-seconds), now), label) << seconds;
}

namespace {
// Blocks a single id. Assigning the field tells nobody, so a test has to emit changed() itself
// afterwards.
class Blocking : public CommentBlocklist
{
public:
    QString blocked;
    bool isBlocked(const QString &userId) const override { return userId == blocked; }
};
} // namespace

using CommentViews = CommentsFixture;

TEST_F(CommentViews, TheViewModelLeavesOutBlockedAuthorsAndOpensTheCommentsChapter)
{
    // The key "a b" has to arrive percent-encoded as one path segment, or this route doesn't
    // match.
    server.route("GET", "/novels/a%20b/comments", [](const FakeHttpRequest &) {
        QJsonArray items{CommentsFixture::comment("c1", "a b", 5, {{"user_id", "u1"}, {"nickname", "<b>Ann</b>"}}),
                         CommentsFixture::comment("c2", "a b", 3, {{"user_id", "u2"}}),
                         CommentsFixture::comment("c3", "a b", 2, {{"user_id", "u3"}})};
        return FakeHttpReply::json(QJsonObject{{"items", items}});
    });
    CommentsFeedModel model;
    model.setNovelKey("a b");
    ASSERT_TRUE(waitFor([&] { return model.status() == "ready"; }));
    EXPECT_EQ(model.rowCount(), 3);
    // The nickname comes out with its markup characters untouched; the model neither strips nor
    // escapes them.
    EXPECT_EQ(model.data(model.index(0), CommentsFeedModel::NicknameRole).toString(), "<b>Ann</b>");
    // The row's chapter_index of 5 becomes reader chapter 4, since the service counts chapters
    // from one and the reader from zero.
    EXPECT_EQ(model.readerPath(0), "/novel/a%20b/reader/4");

    Blocking blocklist;
    blocklist.blocked = "u2";
    // Installing is enough for the model to filter again: no changed() is emitted here, yet u2's
    // row is gone.
    CommentBlocklist::install(&blocklist);
    EXPECT_EQ(model.rowCount(), 2);
    blocklist.blocked = "u3";
    emit blocklist.changed();
    // With u3 blocked instead, u2's comment returns to its old place without another load.
    EXPECT_EQ(model.data(model.index(1), CommentsFeedModel::IdRole).toString(), "c2");
    blocklist.blocked = "u2";
    emit blocklist.changed();
    EXPECT_EQ(model.data(model.index(1), CommentsFeedModel::IdRole).toString(), "c3");
    model.setLimit(1); // the chapter end shows two and "View all"
    EXPECT_EQ(model.rowCount(), 1);
    // The total counts what is left after blocking but before the limit: three loaded, one
    // blocked, so 2 with one row shown.
    EXPECT_EQ(model.total(), 2);
    // The blocklist is a local, so it has to be uninstalled before it goes out of scope.
    CommentBlocklist::install(nullptr);
    EXPECT_EQ(model.total(), 3);
}

TEST(CommentChips, KnownReactionsInThePickersOrderAfterTheOthersInTheServicesOrder)
{
    // Flattens a chip to emoji, count and a star when selected, so order and content compare in
    // one list.
    const auto texts = [](const QVariantList &chips) {
        QStringList out;
        for (const QVariant &chip : chips) {
            const QVariantMap m = chip.toMap();
            out << m.value("emoji").toString() + QString::number(m.value("count").toLongLong()) +
                       (m.value("selected").toBool() ? "*" : "");
        }
        return out;
    };
    // The first two keep the order they were given in. The heart then precedes the party popper,
    // although the input has them the other way round. The flame is dropped for its zero count
    // even though the user selected it.
    EXPECT_EQ(texts(reactionChips({{"🎉", 2}, {"🦄", 3}, {"❤️", 1}, {"🐙", 1}, {"🔥", 0}}, {"🎉", "🔥"})),
              (QStringList{"🦄3", "🐙1", "❤️1", "🎉2*"}));
    EXPECT_TRUE(reactionChips({{"👍", 0}}, {"👍"}).isEmpty());
}

TEST_F(CommentViews, RowsCarryTheAuthorsLookAndPagesRememberTheirCosmetics)
{
    // Seeded before the load, so that the page has a stored look to clear for u2.
    AuthorCosmeticsCache::instance().put("u2", WornPair{QString("old-avatar"), std::nullopt});
    server.route("GET", "/novels/k/comments", [](const FakeHttpRequest &) {
        QJsonArray items{CommentsFixture::comment("c1", "k", 5, {{"user_id", "u1"}, {"author_rank", 7}, {"author_level", 3},
                                                                 {"author_effect", "ember"}, {"author_frame", "ring-oak"},
                                                                 {"author_avatar", "fox"}}),
                         CommentsFixture::comment("c2", "k", 3, {{"user_id", "u2"}})};
        return FakeHttpReply::json(QJsonObject{{"items", items}});
    });
    CommentsFeedModel model;
    model.setNovelKey("k");
    ASSERT_TRUE(waitFor([&] { return model.status() == "ready"; }));
    const QVariantMap look = model.data(model.index(0), CommentsFeedModel::AuthorRole).toMap();
    EXPECT_EQ(look.value("rank").toInt(), 7);
    EXPECT_EQ(look.value("level").toInt(), 3);
    EXPECT_EQ(look.value("title").toInt(), 0);
    EXPECT_EQ(look.value("effect").toString(), "ember");
    EXPECT_EQ(look.value("frame").toString(), "ring-oak");
    EXPECT_EQ(look.value("avatar").toString(), "fox");
    // Loading the page fills the cache as a side effect; the pair holds the avatar first, then the
    // frame.
    EXPECT_EQ(AuthorCosmeticsCache::instance().of("u1"), (WornPair{QString("fox"), QString("ring-oak")}));
    // An author the newest page shows undecorated is forgotten.
    EXPECT_FALSE(AuthorCosmeticsCache::instance().of("u2"));
    // The cache outlives the test, so u1's look is taken out again.
    AuthorCosmeticsCache::instance().remove("u1");
}

TEST_F(CommentViews, PullToRefreshKeepsTheShownCommentsUntilTheNewPageAndFailsLikeAFirstLoad)
{
    // Counts requests and picks the answer: the first gives c1, the second c2 and c1, the third
    // fails.
    int asked = 0;
    server.route("GET", "/novels/k/comments", [&asked](const FakeHttpRequest &) {
        ++asked;
        if (asked == 3)
            return FakeHttpReply::empty(500);
        QJsonArray items{CommentsFixture::comment("c1", "k", 1)};
        if (asked == 2)
            items.prepend(CommentsFixture::comment("c2", "k", 1));
        return FakeHttpReply::json(QJsonObject{{"items", items}});
    });
    CommentsFeedModel model;
    model.setNovelKey("k");
    ASSERT_TRUE(waitFor([&] { return model.status() == "ready"; }));
    ASSERT_EQ(model.rowCount(), 1);

    model.refresh();
    // The flag is already up when refresh() returns, so waiting for it to drop can't pass before
    // the request has run.
    EXPECT_TRUE(model.isRefreshing());
    EXPECT_EQ(model.status(), "ready"); // not the loading view
    EXPECT_EQ(model.rowCount(), 1);
    ASSERT_TRUE(waitFor([&] { return !model.isRefreshing(); }));
    EXPECT_EQ(model.status(), "ready");
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.data(model.index(0), CommentsFeedModel::IdRole).toString(), "c2");

    model.refresh();
    ASSERT_TRUE(waitFor([&] { return !model.isRefreshing(); }));
    // A failed refresh ends in "error" even though two comments had been loaded before it.
    EXPECT_EQ(model.status(), "error");
    EXPECT_EQ(asked, 3);
}
