/*
 * Drives the watcher for replies to the user's comments through a series of polls against a
 * scripted source, a fake clock and a real database. Each poll passes three gates in turn: whether
 * the user takes part, whether 30 minutes have gone by, and whether a starting point exists.
 * Replies that get through are grouped by comment and recorded by the notification center, and the
 * stored cursor moves on to the newest reply seen. The steps build on one another, so their order
 * and the clock's advances matter.
 */
#include "core/config/preference_store.h"
#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/tables/generated/app_database_tables.h"
#include "core/notifications/notification_center.h"
#include "core/notifications/notification_service.h"
#include "core/platform/clock.h"
#include "core/state/app_scope.h"
#include "features/notifications/domain/comment_reply_watcher.h"
#include "support/fake_clock.h"
#include "support/run_task.h"
#include "support/temp_data_dir.h"

#include <gtest/gtest.h>

namespace {
// Answers every request with `page` and keeps the `after` value of each, which lets the test count
// the requests and see the cursor they carried.
class ScriptedReplies : public CommentRepliesSource
{
public:
    QList<ReplyActivity> page;
    QList<std::optional<QDateTime>> asked;
    QCoro::Task<QList<ReplyActivity>> repliesToMe(std::optional<QDateTime> after) override
    {
        asked.append(after);
        QList<ReplyActivity> copy = page; // co_return would move from the member
        co_return copy;
    }
};

class NullFacility : public NotificationFacility
{
public:
    void show(const Notice &) override {}
    void cancel(int) override {}
};

ReplyActivity reply(const QString &id, const QString &comment, const QDateTime &at, bool mine = false)
{
    return {id, comment, at, mine, QStringLiteral("nk"), QStringLiteral("Novel")};
}
} // namespace

TEST(CommentReplyWatcher, StartingPointThrottleGroupingAndOwnReplies)
{
    TempDataDir data;
    ScopedAppScope scope;
    auto fake = std::make_unique<FakeClock>();
    // The scope takes ownership of the clock; the plain pointer stays so that the test can move
    // time on. The reference to the source below works the same way.
    FakeClock *clock = fake.get();
    scope.scope().set<Clock>(std::move(fake));
    NotificationService::instance().setFacility(std::make_unique<NullFacility>());
    AppDatabase db(data.filePath(AppDatabase::fileName()));
    NotificationCenter center(db);
    auto owned = std::make_unique<ScriptedReplies>();
    ScriptedReplies &source = *owned;
    CommentReplyWatcher watcher(std::move(owned), center);
    const auto rows = [&] {
        return runTask(db.run([t = &db.notifications()](SqlConnection &c) {
            return c.selectRows(*t, QStringLiteral("SELECT * FROM notifications ORDER BY id"));
        }));
    };

    runTask(watcher.poll());
    EXPECT_TRUE(source.asked.isEmpty()) << "no requests before the user takes part";

    // The clock has not moved since the first poll. That the next one sends a request shows that a
    // poll before taking part does not use up the 30 minutes.
    CommentReplyWatchStore::markParticipating();
    const QDateTime t0 = clock->nowUtc();
    source.page = {reply(QStringLiteral("r1"), QStringLiteral("A"), t0.addSecs(-100))};
    runTask(watcher.poll());
    EXPECT_TRUE(rows().isEmpty()) << "the first sweep is the starting point";
    EXPECT_EQ(CommentReplyWatchStore::cursor(), t0.addSecs(-100));

    clock->advance(std::chrono::minutes(29));
    runTask(watcher.poll());
    EXPECT_EQ(source.asked.size(), 1) << "30-minute throttle";

    // 29 minutes and 1 minute make exactly 30, which is already enough for the next request.
    clock->advance(std::chrono::minutes(1));
    // Each comment gives one row, keyed by its newest reply from someone else. A yields a1,
    // because a2 is the user's own, and B yields b3 out of three. The cursor still takes the
    // newest time of all, 50 seconds.
    source.page = {reply(QStringLiteral("a1"), QStringLiteral("A"), t0.addSecs(10)),
                   reply(QStringLiteral("b1"), QStringLiteral("B"), t0.addSecs(20)),
                   reply(QStringLiteral("a2"), QStringLiteral("A"), t0.addSecs(30), true),
                   reply(QStringLiteral("b2"), QStringLiteral("B"), t0.addSecs(40)),
                   reply(QStringLiteral("b3"), QStringLiteral("B"), t0.addSecs(50))};
    runTask(watcher.poll());
    EXPECT_EQ(source.asked.last(), t0.addSecs(-100));
    const auto recorded = rows();
    ASSERT_EQ(recorded.size(), 2);
    EXPECT_EQ(recorded[0].dedupeKey, QStringLiteral("comment-reply:A:a1"));
    EXPECT_EQ(recorded[0].title, QStringLiteral("New reply to your comment"));
    EXPECT_EQ(recorded[1].dedupeKey, QStringLiteral("comment-reply:B:b3"));
    EXPECT_EQ(CommentReplyWatchStore::cursor(), t0.addSecs(50));

    // Only the user's own replies: the cursor moves, nothing is recorded.
    clock->advance(std::chrono::minutes(31));
    source.page = {reply(QStringLiteral("m"), QStringLiteral("C"), t0.addSecs(90), true)};
    runTask(watcher.poll());
    EXPECT_EQ(rows().size(), 2);
    EXPECT_EQ(CommentReplyWatchStore::cursor(), t0.addSecs(90));

    // The second item has no comment or time and is skipped without losing the first. A numeric id
    // becomes text, and a missing "mine" counts as false.
    const auto parsed = ApiCommentRepliesSource::parsePage(
        R"({"items":[{"id":7,"comment_id":"c","created_at":"2026-01-01T00:00:00Z","novel_key":"k"},{"id":"x"}]})");
    ASSERT_EQ(parsed.size(), 1);
    EXPECT_EQ(parsed[0].replyId, QStringLiteral("7"));
    EXPECT_FALSE(parsed[0].mine);
    EXPECT_FALSE(parsed[0].novelTitle);
}
