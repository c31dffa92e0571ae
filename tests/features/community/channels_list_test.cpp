/*
 * Checks how the channel list is loaded, cached and kept fresh, and which channels have their
 * posts fetched ahead. Scripted repositories stand in for the service and record what they are
 * asked, while the cache is a real SocialCacheStore over temporary preferences. Opening a list
 * shows cached channels first and then asks the service; the prefetch that follows writes posts
 * into the same cache. That work runs on after build() returns, so the tests wait for it before
 * they count calls.
 */
#include "core/state/app_scope.h"
#include "features/community/domain/channels_list.h"
#include "support/run_task.h"
#include "support/temp_data_dir.h"
#include "support/wait_until.h"

#include <QCoro/QCoroTimer>
#include <QTest>
#include <gtest/gtest.h>

namespace {
const QDateTime kNow(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);

// The id doubles as slug and name. Without minutesAgo the channel has no last activity at all;
// with 3 it was active at 11:57 by kNow.
SocialChannel listed(const QString &id, std::optional<int> minutesAgo, const QString &type = QStringLiteral("text"))
{
    SocialChannel c;
    c.id = id;
    c.slug = id;
    c.name = id;
    c.type = type;
    if (minutesAgo)
        c.lastActivityAt = kNow.addSecs(-60 * *minutesAgo);
    c.createdAt = c.updatedAt = kNow;
    return c;
}

class ScriptedChannels : public ChannelsRepository
{
public:
    QList<SocialChannel> answer;
    bool fail = false;
    bool slow = false;
    int calls = 0;
    QCoro::Task<QList<SocialChannel>> list(bool) override
    {
        // Counted before any wait or failure, so calls includes requests that are still running or
        // that end in an error.
        ++calls;
        if (slow)
            co_await QCoro::sleepFor(std::chrono::milliseconds(30));
        if (fail)
            throw std::runtime_error("offline");
        QList<SocialChannel> copy = answer;
        co_return copy;
    }
};

class ScriptedPosts : public PostsRepository
{
public:
    QStringList fetched;
    QCoro::Task<SocialPostsPage> list(QString channelId, std::optional<QDateTime>) override
    {
        // The order of the ids is the order of the prefetch, which the tests compare as well as
        // the set.
        fetched << channelId;
        SocialPost p;
        p.id = channelId + "-new";
        p.channelId = channelId;
        p.createdAt = p.updatedAt = kNow;
        co_return SocialPostsPage{{p}, kNow.addDays(-1)};
    }
};

QStringList channelIds(const QList<SocialChannel> &channels)
{
    QStringList out;
    for (const SocialChannel &c : channels)
        out << c.id;
    return out;
}

struct ChannelsListTest : ::testing::Test {
    TempDataDir data;
    ScopedAppScope scope;
    // Declared after scope, since members are built in order and this one takes its preferences
    // from the AppScope.
    SocialCacheStore cache{AppScope::instance().prefs()};
    ScriptedChannels channels;
    ScriptedPosts posts;
};
} // namespace

TEST_F(ChannelsListTest, CachedListFirstThenRevalidated)
{
    runTask(cache.saveChannelList(false, {listed("old", std::nullopt)}));
    channels.fail = true;
    ChannelsList list(channels, posts, cache, false);
    runTask(list.build());
    EXPECT_EQ(channelIds(*list.channels()), QStringList{"old"}); // at once, before the service answered
    QTest::qWait(20);
    settleUntil([&] { return channels.calls == 1; });
    EXPECT_EQ(channels.calls, 1);
    EXPECT_EQ(channelIds(*list.channels()), QStringList{"old"}); // the failed refresh shows no error
    EXPECT_FALSE(list.error());

    channels.fail = false;
    channels.answer = {listed("a", 1), listed("b", 2)};
    runTask(list.revalidate());
    EXPECT_EQ(channelIds(*list.channels()), (QStringList{"a", "b"}));

    list.upsert(listed("z", std::nullopt)); // appended, whatever its position
    // A known id is replaced where it stands, so "a" stays first.
    list.upsert(listed("a", 0));
    EXPECT_EQ(channelIds(*list.channels()), (QStringList{"a", "b", "z"}));
    list.removeById("b");
    // Read from the cache and not from the list: upserts and removals are written through.
    EXPECT_EQ(channelIds(*cache.getChannelList(false)), (QStringList{"a", "z"}));
}

TEST_F(ChannelsListTest, EmptyCacheWaitsAndFailsAsError)
{
    // A stored empty list counts as nothing to show, so build() waits for the service and its
    // failure becomes the error.
    runTask(cache.saveChannelList(false, {}));
    channels.fail = true;
    ChannelsList list(channels, posts, cache, false);
    runTask(list.build());
    EXPECT_FALSE(list.channels());
    EXPECT_TRUE(list.error());
}

// Two views that open the list before the service has answered share one request and one prefetch.
TEST_F(ChannelsListTest, OpeningsDuringTheFirstLoadShareIt)
{
    channels.slow = true;
    channels.answer = {listed("a", 1)};
    ChannelsList list(channels, posts, cache, false);
    // The slow answer holds the first build at its sleep, so the second one starts while the
    // request is still open.
    QCoro::Task<void> first = list.build();
    QCoro::Task<void> second = list.build();
    runTask(second);
    runTask(first);
    ASSERT_TRUE(list.channels());
    EXPECT_EQ(channelIds(*list.channels()), QStringList{"a"});
    settleUntil([&] { return !posts.fetched.isEmpty(); });
    // Leaves time for a second request or prefetch to turn up before the counts are checked.
    QTest::qWait(20);
    EXPECT_EQ(channels.calls, 1);
    EXPECT_EQ(posts.fetched, QStringList{"a"});
}

TEST_F(ChannelsListTest, PrefetchTakesAnnouncementsThenTheNewest)
{
    runTask(cache.saveChannelPosts("fresh", listed("fresh", 1).lastActivityAt, kNow.addDays(-9), {}));
    // Cached posts without an activity time are out of date as soon as the channel has one, so "b"
    // is fetched again.
    runTask(cache.saveChannelPosts("b", std::nullopt, kNow.addDays(-9), {}));
    const QList<SocialChannel> all = {listed("a", 10), listed("b", 3), listed("news", 50, "announcement"), listed("c", 20),
                                      listed("d", 4), listed("fresh", 1), listed("quiet", std::nullopt)};
    // "news" leads as an announcement despite its 50 minutes. "fresh" matches its cached time and
    // "quiet" has no activity, so both drop out. Of a, b, c and d only the newest two, b at 3 and
    // d at 4 minutes, are taken.
    EXPECT_EQ(channelIds(ChannelsList::staleChannels(all, cache)), (QStringList{"news", "b", "d"}));

    channels.answer = all;
    ChannelsList list(channels, posts, cache, false);
    runTask(list.build());
    EXPECT_TRUE(waitUntil([&] { return posts.fetched.size() == 3; }));
    QTest::qWait(20);
    settleUntil([&] { return posts.fetched == (QStringList{"news", "b", "d"}); });
    EXPECT_EQ(posts.fetched, (QStringList{"news", "b", "d"}));
    EXPECT_EQ(cache.getChannelPosts("news")->nextBefore, kNow.addDays(-1)); // never cached: the page's cursor
    EXPECT_EQ(cache.getChannelPosts("b")->nextBefore, kNow.addDays(-9));    // cached before: its own cursor
    EXPECT_EQ(cache.getChannelPosts("b")->lastActivityAt, listed("b", 3).lastActivityAt);
    EXPECT_TRUE(ChannelsList::staleChannels({listed("b", 3)}, cache).isEmpty()); // now up to date
}
