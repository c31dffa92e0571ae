#include "core/config/preference_store.h"
#include "core/state/app_scope.h"
#include "features/community/data/social_cache_store.h"
#include "support/run_task.h"
#include "support/temp_data_dir.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
const QDateTime kBase(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);

SocialPost postAt(int minutesAgo)
{
    SocialPost p;
    p.id = QStringLiteral("p%1").arg(minutesAgo);
    p.channelId = QStringLiteral("c1");
    p.createdAt = kBase.addSecs(-60 * minutesAgo);
    p.updatedAt = p.createdAt;
    return p;
}

SocialChannel channel(const QString &id, std::optional<QDateTime> activity)
{
    SocialChannel c;
    c.id = id;
    c.slug = id;
    c.name = id;
    c.lastActivityAt = activity;
    c.createdAt = kBase;
    c.updatedAt = kBase;
    return c;
}

QList<SocialPost> posts(int count)
{
    QList<SocialPost> out;
    for (int i = 0; i < count; ++i)
        out.append(postAt(i));
    return out;
}

void store(const QString &path, const QByteArray &json)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(json);
}

struct SocialCacheTest : ::testing::Test {
    TempDataDir data;
    ScopedAppScope scope;
    QTemporaryDir dir;
};
} // namespace

TEST_F(SocialCacheTest, PostsAreCappedAndReadBackFromDisk)
{
    const QDateTime given = kBase.addDays(-9);
    {
        SocialCacheStore cache(dir.path());
        runTask(cache.saveChannelPosts("c1", kBase, given, posts(75)));
        runTask(cache.saveChannelPosts("c2", std::nullopt, given, posts(60)));
        EXPECT_EQ(cache.getChannelPosts("c1")->posts.size(), 60); // from memory before the disk is asked
    }
    SocialCacheStore reopened(dir.path());
    const auto c1 = reopened.getChannelPosts("c1");
    ASSERT_TRUE(c1);
    EXPECT_EQ(c1->posts.size(), 60);
    EXPECT_EQ(c1->nextBefore, postAt(59).createdAt);
    EXPECT_EQ(c1->lastActivityAt, kBase);
    EXPECT_EQ(reopened.getChannelPosts("c2")->nextBefore, given);
    EXPECT_FALSE(reopened.getChannelPosts("c3"));
}

TEST_F(SocialCacheTest, UnreadableEntriesReadAsAbsent)
{
    SocialCacheStore cache(dir.path());
    const QString fetched = QStringLiteral(R"("fetched_at":"2026-03-01T12:00:00Z")");
    store(cache.filePathOf(SocialCacheStore::channelListKey(false)), R"({"items":[]})");
    store(cache.filePathOf(SocialCacheStore::channelListKey(true)), QStringLiteral("{%1}").arg(fetched).toUtf8());
    store(cache.filePathOf(SocialCacheStore::channelPostsKey("c1")),
          QStringLiteral(R"({"posts":[{"id":"p","channel_id":"c1","updated_at":"2026-03-01T12:00:00Z"}],%1})").arg(fetched).toUtf8());
    store(cache.filePathOf(SocialCacheStore::channelPostsKey("c2")), "{half");
    store(cache.filePathOf(SocialCacheStore::kActivityKey), R"({"c1":"2026-03-01T12:00:00Z","c2":5})");
    EXPECT_FALSE(cache.getChannelList(false));           // no "fetched_at"
    EXPECT_TRUE(cache.getChannelList(true)->isEmpty()); // no "items": an empty list
    EXPECT_FALSE(cache.getChannelPosts("c1"));          // a post without its creation time
    EXPECT_FALSE(cache.getChannelPosts("c2"));
    EXPECT_FALSE(cache.getChannelActivity("c1"));       // one bad value spoils the manifest
}

TEST_F(SocialCacheTest, ChannelIdsCannotLeaveTheFolder)
{
    SocialCacheStore cache(dir.path());
    const QString path = cache.filePathOf(SocialCacheStore::channelPostsKey("../../etc/x"));
    EXPECT_EQ(QFileInfo(path).absolutePath(), QDir(dir.path()).absolutePath());
    runTask(cache.saveChannelPosts("../../etc/x", std::nullopt, std::nullopt, posts(1)));
    EXPECT_TRUE(QFile::exists(path));
}

TEST_F(SocialCacheTest, ManifestMergesAndClearForgetsTheCacheOnly)
{
    auto &prefs = AppScope::instance().prefs();
    {
        SocialCacheStore cache(dir.path());
        runTask(cache.saveChannelList(false, {channel("a", kBase), channel("b", std::nullopt)}));
        runTask(cache.saveChannelList(true, {channel("c", kBase.addSecs(5))}));
        EXPECT_EQ(cache.getChannelActivity("a"), kBase); // channels left out of a later list stay
        EXPECT_EQ(cache.getChannelActivity("c"), kBase.addSecs(5));
        runTask(cache.saveChannelPosts("a", kBase, std::nullopt, posts(2)));
        ChannelLastVisitedStore(prefs).setVisited("a", kBase);
        runTask(cache.clear());
        EXPECT_FALSE(cache.getChannelList(false));
        EXPECT_FALSE(cache.getChannelPosts("a"));
        EXPECT_FALSE(cache.getChannelActivity("a"));
    }
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
    EXPECT_EQ(ChannelLastVisitedStore(prefs).load().value("a"), kBase);

    SocialCacheStore cache(dir.path());
    runTask(cache.saveChannelPosts("a", kBase, std::nullopt, posts(2)));
    runTask(cache.forgetChannelPosts("a"));
    EXPECT_FALSE(cache.getChannelPosts("a"));
    EXPECT_FALSE(SocialCacheStore(dir.path()).getChannelPosts("a"));
}

TEST_F(SocialCacheTest, VisitsAndNewActivity)
{
    auto &prefs = AppScope::instance().prefs();
    ChannelLastVisitedStore visits(prefs);
    visits.setVisited("a", kBase);
    visits.setVisited("a", kBase.addSecs(-60)); // earlier: ignored
    EXPECT_EQ(ChannelLastVisitedStore(prefs).load().value("a"), kBase);
    visits.forget("a");
    EXPECT_TRUE(ChannelLastVisitedStore(prefs).load().isEmpty());

    prefs.setString(ChannelLastVisitedStore::kKey, R"({"a":"2026-03-01T12:00:00Z","b":3})");
    EXPECT_TRUE(ChannelLastVisitedStore(prefs).load().isEmpty());

    const QHash<QString, QDateTime> seen{{"a", kBase}};
    EXPECT_FALSE(channelHasNew(channel("z", std::nullopt), {}));
    EXPECT_TRUE(channelHasNew(channel("z", kBase), {}));
    EXPECT_FALSE(channelHasNew(channel("a", kBase), seen));
    EXPECT_TRUE(channelHasNew(channel("a", kBase.addMSecs(1)), seen));
}
