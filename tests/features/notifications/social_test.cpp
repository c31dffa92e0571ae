/*
 * Drives the social notifications watcher against a scripted source, a fake clock and a temporary
 * database, then checks the recorded rows, the log lines and the stored snapshots. A test fills
 * the source's containers, moves the clock and runs poll() to its end; the source notes the calls
 * that reach it, so a test can also tell what was not fetched. Announcements need one poll for the
 * baseline before new posts count, and a later poll lists channels again only once the 30-second
 * throttle has passed. The clock and the preferences are reached through the app scope, which the
 * fixture sets up anew for each test.
 */
#include "core/config/preference_store.h"
#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/tables/generated/app_database_tables.h"
#include "core/logging/log.h"
#include "core/notifications/notification_center.h"
#include "core/notifications/notification_service.h"
#include "core/platform/clock.h"
#include "core/state/app_scope.h"
#include "features/notifications/domain/social_watchers.h"
#include "support/fake_clock.h"
#include "support/run_task.h"
#include "support/temp_data_dir.h"
#include "support/wait_until.h"

#include "core/platform/signal_wait.h"

#include <QTimer>

#include <gtest/gtest.h>

namespace {
// Answers from containers that the test may change between polls. The watcher owns the object, and
// the fixture keeps a plain pointer to it for scripting.
class ScriptedSocial : public SocialSource
{
public:
    QList<SocialChannel> channelList;
    bool channelsFail = false;
    QHash<QString, QList<SocialPost>> postsByChannel;
    // An id missing here makes post() throw SocialNotFoundError, which is how a test scripts a
    // deleted post.
    QHash<QString, SocialPost> postsById;
    // When set, a channel's page answers only once the gate fires.
    QTimer *channelGate = nullptr;
    QStringList fetchedChannels;
    QStringList fetchedPosts;
    int channelCalls = 0;
    QCoro::Task<QList<SocialChannel>> channels() override
    {
        // Counted before the throw, so a failed listing shows up in channelCalls too.
        ++channelCalls;
        if (channelsFail)
            throw std::runtime_error("offline");
        QList<SocialChannel> copy = channelList; // co_return would move from the member
        co_return copy;
    }
    QCoro::Task<QList<SocialPost>> posts(QString channelId) override
    {
        // Noted before the gate, so a test can see that a page was asked for while its answer is
        // still held back.
        fetchedChannels << channelId;
        if (channelGate)
            co_await nextSignal(channelGate, &QTimer::timeout);
        // A channel without an entry gives an empty page, not an error.
        co_return postsByChannel.value(channelId);
    }
    QCoro::Task<SocialPost> post(QString postId) override
    {
        // Noted before the lookup, so a post that is not found counts as fetched as well.
        fetchedPosts << postId;
        if (!postsById.contains(postId))
            throw SocialNotFoundError();
        co_return postsById.value(postId);
    }
};

class NullFacility : public NotificationFacility
{
public:
    void show(const Notice &) override {}
    void cancel(int) override {}
};

// Notes each notice shown in the log, so that a test can see what was shown before a later log line.
class LoggingFacility : public NotificationFacility
{
public:
    void show(const Notice &notice) override { logRaw(QStringLiteral("[test] shown ") + notice.body); }
    void cancel(int) override {}
};

struct SocialFixture : ::testing::Test {
    TempDataDir data;
    ScopedAppScope scope;
    // Borrowed: the app scope owns the clock, and tests use this pointer to move time.
    FakeClock *clock = nullptr;
    std::unique_ptr<AppDatabase> db;
    std::unique_ptr<NotificationCenter> center;
    // Borrowed from the watcher, so it dangles once TearDown has reset the watcher.
    ScriptedSocial *source = nullptr;
    std::unique_ptr<SocialNotificationsWatcher> watcher;

    void SetUp() override
    {
        auto fake = std::make_unique<FakeClock>();
        clock = fake.get();
        scope.scope().set<Clock>(std::move(fake));
        // The service is one shared instance, so this also replaces a facility that an earlier
        // test left installed, such as the logging one.
        NotificationService::instance().setFacility(std::make_unique<NullFacility>());
        db = std::make_unique<AppDatabase>(data.filePath(AppDatabase::fileName()));
        center = std::make_unique<NotificationCenter>(*db);
        auto s = std::make_unique<ScriptedSocial>();
        source = s.get();
        watcher = std::make_unique<SocialNotificationsWatcher>(std::move(s), *center);
    }
    void TearDown() override
    {
        // Each of the three was built from the one below it, so they go in the reverse order of
        // their creation.
        watcher.reset();
        center.reset();
        db.reset();
    }
    // Reads all recorded notifications by ascending id, which lets tests take first() and last()
    // as the oldest and newest recording.
    QList<NotificationLocal> rows()
    {
        return runTask(db->run([t = &db->notifications()](SqlConnection &c) {
            return c.selectRows(*t, QStringLiteral("SELECT * FROM notifications ORDER BY id"));
        }));
    }
    void sweep()
    {
        // 31 seconds is just past the 30-second throttle, so this poll does list the channels.
        clock->advance(std::chrono::seconds(31));
        runTask(watcher->poll());
    }
    // Builds a post in the "news" channel; a test for another channel overwrites channelId
    // afterwards.
    SocialPost post(const QString &id, const QDateTime &created)
    {
        SocialPost p;
        p.id = id;
        p.channelId = QStringLiteral("news");
        p.body = QStringLiteral("Body ") + id;
        p.createdAt = created;
        return p;
    }
};
} // namespace

TEST_F(SocialFixture, AnnouncementsBaselineThenTheFiveNewest)
{
    const QDateTime t0 = clock->nowUtc();
    SocialChannel news{QStringLiteral("news"), QStringLiteral("News"), QStringLiteral("announcement"), false, t0};
    source->channelList = {news, {QStringLiteral("chat"), QStringLiteral("Chat"), QStringLiteral("text"), false, t0}};
    runTask(watcher->poll());
    EXPECT_TRUE(rows().isEmpty()) << "the first sweep only stores baselines";
    EXPECT_TRUE(source->fetchedChannels.isEmpty());
    // The clock has not moved since the first poll, so this one has to end without listing the
    // channels.
    runTask(watcher->poll());
    EXPECT_EQ(source->channelCalls, 1) << "30-second throttle";

    QList<SocialPost> page;
    // p1 to p7 lie 60 to 420 seconds after the baseline and "old" lies 60 seconds before it. That
    // makes seven new posts: p3 to p7 are recorded, and p1 and p2 are the two reported as capped.
    for (int i = 1; i <= 7; ++i)
        page.append(post(QStringLiteral("p%1").arg(i), t0.addSecs(i * 60)));
    page.append(post(QStringLiteral("old"), t0.addSecs(-60)));
    source->postsByChannel.insert(QStringLiteral("news"), page);
    source->channelList[0].lastActivityAt = t0.addSecs(600);
    // Installed only now, so that shown notices and the watcher's own lines land in one log and
    // their order can be compared.
    NotificationService::instance().setFacility(std::make_unique<LoggingFacility>());
    LogCapture log;
    sweep();
    const auto recorded = rows();
    ASSERT_EQ(recorded.size(), 5);
    EXPECT_EQ(recorded.first().dedupeKey, QStringLiteral("announcement:p3"));
    EXPECT_EQ(recorded.last().dedupeKey, QStringLiteral("announcement:p7"));
    // The capped line follows the five recordings.
    const QStringList lines = log.lines();
    // -1 stands for a line that was not found; the checks after the loop rely on it, since a
    // missing line would otherwise pass as an early one.
    qsizetype capped = -1;
    qsizetype lastShown = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].contains(QLatin1String("[AnnouncementWatcher] news: capped 2 older new posts this sweep")))
            capped = i;
        if (lines[i].contains(QLatin1String("[test] shown ")))
            lastShown = i;
    }
    ASSERT_GE(capped, 0);
    EXPECT_GE(lastShown, 0);
    EXPECT_GT(capped, lastShown);

    // The channel reports activity again while its page still holds p1 and p2, so a watcher that
    // had not moved past them would record them now.
    source->channelList[0].lastActivityAt = t0.addSecs(700);
    sweep();
    EXPECT_EQ(rows().size(), 5) << "the capped posts never come back";

    // The channel stays in the listing; the archived flag alone has to drop the snapshot.
    source->channelList[0].archived = true;
    sweep();
    EXPECT_TRUE(watcher->announcementStore().load().isEmpty()) << "an archived channel loses its snapshot";
}

TEST_F(SocialFixture, CommunityRepliesGatingCapAndForgetting)
{
    const QDateTime t0 = clock->nowUtc();
    CommunityWatchStore &store = watcher->communityStore();
    // Three replies are known and the post below has five, so the notice speaks of 5 - 3 = 2 new
    // ones, while the dedupe key carries the total of 5.
    store.watch(QStringLiteral("w1"), QStringLiteral("chat"), 3);
    // This id has no entry in postsById, so fetching it throws SocialNotFoundError.
    store.watch(QStringLiteral("gone"), QStringLiteral("chat"), 1);
    SocialPost w1 = post(QStringLiteral("w1"), t0);
    w1.channelId = QStringLiteral("chat");
    w1.replyCount = 5;
    // The 61 characters are too long for the notice: its text keeps 57 of them and adds an
    // ellipsis.
    w1.title = QString(61, QLatin1Char('t'));
    source->postsById.insert(QStringLiteral("w1"), w1);
    source->channelList = {{QStringLiteral("chat"), QStringLiteral("Chat"), QStringLiteral("text"), false, t0}};
    runTask(watcher->poll());
    const auto recorded = rows();
    ASSERT_EQ(recorded.size(), 1);
    EXPECT_EQ(recorded[0].dedupeKey, QStringLiteral("community-reply:w1:5"));
    EXPECT_EQ(recorded[0].body, QStringLiteral("2 new replies on \"%1\u2026\".").arg(QString(57, QLatin1Char('t'))));
    // The stored count moves up to 5, so the next comparison starts from the replies already
    // announced.
    EXPECT_EQ(store.load().value(QStringLiteral("w1")).replyCount, 5);
    EXPECT_FALSE(store.load().contains(QStringLiteral("gone"))) << "404 forgets the post";

    // No new channel activity since the last examination: not fetched.
    source->fetchedPosts.clear();
    sweep();
    EXPECT_TRUE(source->fetchedPosts.isEmpty());

    // A lower count never lowers the stored one; markSeen of an unwatched post does nothing.
    store.markSeen(QStringLiteral("w1"), QStringLiteral("chat"), std::nullopt, 2);
    EXPECT_EQ(store.load().value(QStringLiteral("w1")).replyCount, 5);
    store.markSeen(QStringLiteral("nope"), QStringLiteral("chat"), std::nullopt, 2);
    EXPECT_FALSE(store.load().contains(QStringLiteral("nope")));

    // The 61st watched post pushes out the least recently active.
    for (int i = 0; i < 60; ++i) {
        // One second between calls gives each entry its own time and leaves w1 the oldest. With w1
        // the store would hold 61 entries, one above the cap.
        clock->advance(std::chrono::seconds(1));
        store.watch(QStringLiteral("x%1").arg(i), QStringLiteral("chat"), 0);
    }
    EXPECT_EQ(store.load().size(), CommunityWatchStore::kCap);
    EXPECT_FALSE(store.load().contains(QStringLiteral("w1")));

    // An unreadable stored value resets the store with one log line.
    AppScope::instance().prefs().setString(QStringLiteral("community_watch_v1"), QStringLiteral("[1,2"));
    // A new store object has to read the preference itself, whatever the first one may still hold
    // in memory.
    CommunityWatchStore fresh;
    LogCapture log;
    EXPECT_TRUE(fresh.load().isEmpty());
    EXPECT_EQ(log.lines().size(), 1);

    // Without a title the label comes from the body, with each run of whitespace, line breaks
    // included, reduced to one space. A body of whitespace alone gives no label.
    EXPECT_FALSE(communityPostLabel(QString(), QStringLiteral("  \n ")));
    EXPECT_EQ(communityPostLabel(std::nullopt, QStringLiteral(" a \n b ")), QStringLiteral("a b"));
}

TEST_F(SocialFixture, WatchedPostsAreCheckedWhileAnAnnouncementChannelIsStillLoading)
{
    const QDateTime t0 = clock->nowUtc();
    source->channelList = {{QStringLiteral("news"), QStringLiteral("News"), QStringLiteral("announcement"), false, t0}};
    runTask(watcher->poll()); // the baseline
    // Watched with one known reply; the post below has two, which gives the key
    // community-reply:w1:2.
    watcher->communityStore().watch(QStringLiteral("w1"), QStringLiteral("news"), 1);
    SocialPost w1 = post(QStringLiteral("w1"), t0);
    w1.replyCount = 2;
    source->postsById.insert(QStringLiteral("w1"), w1);
    source->postsByChannel.insert(QStringLiteral("news"), {post(QStringLiteral("a1"), t0.addSecs(60))});
    source->channelList[0].lastActivityAt = t0.addSecs(60);

    QTimer gate;
    // The timer is not started yet, so the "news" page stays open until the test lets it go.
    gate.setSingleShot(true);
    source->channelGate = &gate;
    clock->advance(std::chrono::seconds(31));
    // The task is kept rather than run to its end, because it cannot finish before the gate fires.
    auto sweeping = watcher->poll();
    EXPECT_TRUE(waitUntil([this] { return source->fetchedPosts.contains(QStringLiteral("w1")); }))
        << "the watched post waits for the announcement channel's page";
    // The page was already asked for and is still held, so w1 was fetched alongside it and not
    // before it. It also shows that posts() is waiting on the gate, so the timeout below cannot
    // fire unheard.
    EXPECT_EQ(source->fetchedChannels, QStringList{QStringLiteral("news")});
    gate.start(0);
    runTask(std::move(sweeping));
    QStringList keys;
    for (const NotificationLocal &row : rows())
        keys << row.dedupeKey.value_or(QString());
    // Sorted, because the test does not fix which of the two is recorded first.
    keys.sort();
    EXPECT_EQ(keys, (QStringList{QStringLiteral("announcement:a1"), QStringLiteral("community-reply:w1:2")}));
}

TEST_F(SocialFixture, AFailedListingStillStartsTheThrottle)
{
    source->channelsFail = true;
    LogCapture log;
    runTask(watcher->poll());
    EXPECT_TRUE(log.contains(QStringLiteral("[SocialNotificationsWatcher] /channels failed: offline\n#0 ")));
    // 10 seconds after the failure is still inside the throttle; the further 21 make 31 and let
    // the next poll list again.
    clock->advance(std::chrono::seconds(10));
    runTask(watcher->poll());
    EXPECT_EQ(source->channelCalls, 1);
    clock->advance(std::chrono::seconds(21));
    runTask(watcher->poll());
    EXPECT_EQ(source->channelCalls, 2);
}

TEST_F(SocialFixture, StoredSnapshotsKeepTheirMembersInTheirOwnOrder)
{
    const QDateTime t = QDateTime::fromString(QStringLiteral("2027-01-03T10:00:00Z"), Qt::ISODate);
    // The fake clock stands still in this test, so the "u" member written below equals this text
    // exactly.
    const QString now = clock->nowUtc().toString(Qt::ISODateWithMs);
    // Fetches the raw preference text, so the comparisons pin the member order and the millisecond
    // time format, not just the parsed values.
    const auto stored = [](const char *key) {
        return AppScope::instance().prefs().getString(QString::fromLatin1(key)).value_or(QString());
    };
    watcher->announcementStore().put(QStringLiteral("news"), AnnouncementSnapshot{t, t.addSecs(60)});
    EXPECT_EQ(stored("announcement_watch_v1"),
              QStringLiteral(R"({"news":{"p":"2027-01-03T10:00:00.000Z","a":"2027-01-03T10:01:00.000Z"}})"));

    CommunityWatchStore &store = watcher->communityStore();
    store.watch(QStringLiteral("w1"), QStringLiteral("chat"), 3);
    store.markSeen(QStringLiteral("w1"), QStringLiteral("chat"), t, 4, t.addSecs(60));
    EXPECT_EQ(stored("community_watch_v1"),
              QStringLiteral(R"({"w1":{"c":4,"l":"2027-01-03T10:00:00.000Z","ch":"chat","ca":"2027-01-03T10:01:00.000Z","u":"%1"}})")
                  .arg(now));
    // A post that is watched but not yet seen keeps "l" as null, while "ca" is left out
    // altogether.
    store.watch(QStringLiteral("w2"), QStringLiteral("chat"), 0);
    EXPECT_TRUE(stored("community_watch_v1").contains(QStringLiteral(R"("w2":{"c":0,"l":null,"ch":"chat","u":)")));
}
