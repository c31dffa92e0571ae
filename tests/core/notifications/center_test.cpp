/*
 * Drives NotificationCenter against a real database file in a temporary directory and a facility
 * that records notices in place of the desktop. A test calls a record method, waits for it with
 * runTask, then reads back two results: the rows in the notifications table and the notices in the
 * facility's list. The fixture sets the switches row through plain SQL and can add novels with a
 * source status and a custom one. Between them the tests pin down de-duplication by key, the
 * switches that hold back notices but not rows, the suppression for finished novels, and the
 * texts, keys and ids.
 */
#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/tables/generated/app_database_tables.h"
#include "core/logging/log.h"
#include "core/notifications/notification_center.h"
#include "core/notifications/notification_ids.h"
#include "core/notifications/notification_service.h"
#include "core/platform/clock.h"
#include "core/state/app_scope.h"
#include "support/fake_clock.h"
#include "support/run_task.h"
#include "support/temp_data_dir.h"

#include <gtest/gtest.h>

namespace {
// Keeps the notices in the order they were shown, so a test can address them by index. Cancelling
// is ignored because no test here looks at it.
class RecordingFacility : public NotificationFacility
{
public:
    QList<Notice> shown;
    void show(const Notice &notice) override { shown.append(notice); }
    void cancel(int) override {}
};

struct CenterFixture : ::testing::Test {
    TempDataDir data;
    ScopedAppScope scope;
    std::unique_ptr<AppDatabase> db;
    // Not owned: the unique_ptr moves into NotificationService in SetUp, and this pointer stays
    // behind to read the recorded notices.
    RecordingFacility *facility = nullptr;
    std::unique_ptr<NotificationCenter> center;

    // The order matters: the clock is put in the scope first, the database exists before the
    // center that is built on it, and the raw facility pointer is taken before the move empties f.
    void SetUp() override
    {
        scope.scope().set<Clock>(std::make_unique<FakeClock>());
        db = std::make_unique<AppDatabase>(data.filePath(AppDatabase::fileName()));
        auto f = std::make_unique<RecordingFacility>();
        facility = f.get();
        NotificationService::instance().setFacility(std::move(f));
        center = std::make_unique<NotificationCenter>(*db);
        prefs(QStringLiteral("1"));
    }
    void TearDown() override
    {
        // The center was built on a reference to the database, so it has to go before the database
        // does.
        center.reset();
        db.reset();
    }
    void sql(const QString &statement) { runTask(db->execute(statement)); }
    // Row 1 of the switches with the given SET clause ("1" for all on).
    void prefs(const QString &set)
    {
        // Clearing the table first lets a test call this again, since a second insert of id 1
        // beside an old row would clash. With "1" the UPDATE is skipped and the row keeps its
        // column defaults, which are the switches turned on.
        sql(QStringLiteral("DELETE FROM notification_prefs"));
        sql(QStringLiteral("INSERT INTO notification_prefs (id) VALUES (1)"));
        if (set != QLatin1String("1"))
            sql(QStringLiteral("UPDATE notification_prefs SET ") + set);
    }
    // Ordering by id gives the rows in the order they were written, which is what lets the tests
    // use rows()[1] or rows().last() for a particular call. Each call queries the database again,
    // so a list taken earlier does not show later rows.
    QList<NotificationLocal> rows()
    {
        return runTask(db->run([t = &db->notifications()](SqlConnection &c) {
            return c.selectRows(*t, QStringLiteral("SELECT * FROM notifications ORDER BY id"));
        }));
    }
    // Adds a novel whose source status and custom status can differ. A missing customStatus is
    // passed on as a Value without content, which is not the same as a Value holding a blank
    // string.
    void novel(const QString &key, const QString &status, std::optional<QString> customStatus)
    {
        const QDateTime now = AppScope::instance().clock().now();
        const SqlStatement st = db->novels().insert(NovelsCompanion::insert(key, QStringLiteral("T"), QStringLiteral("A"), now, now)
                                                        .withStatus(status)
                                                        .withCustomStatus(customStatus ? Value<QString>(*customStatus)
                                                                                       : Value<QString>()));
        runTask(db->run([st](SqlConnection &c) { return c.execute(st); }));
    }
};
} // namespace

TEST_F(CenterFixture, OneRowAndOneNoticePerDedupeKey)
{
    // The same event is reported twice: 2 new chapters, 10 in total. The second call finds the key
    // of the first and adds neither a row nor a notice.
    runTask(center->recordNewChapter(2, QStringLiteral("n1"), QStringLiteral("Novel <One>"), 10));
    runTask(center->recordNewChapter(2, QStringLiteral("n1"), QStringLiteral("Novel <One>"), 10));
    ASSERT_EQ(rows().size(), 1);
    ASSERT_EQ(facility->shown.size(), 1);
    const NotificationLocal row = rows()[0];
    EXPECT_EQ(row.type, QStringLiteral("newChapter"));
    EXPECT_EQ(row.title, QStringLiteral("Novel <One>"));
    // The key is built from the novel key and the total, the last argument. The count of new
    // chapters, 2 here, is not part of it.
    EXPECT_EQ(row.dedupeKey, QStringLiteral("novel:n1:total:10"));
    EXPECT_EQ(NotificationPayload::decode(row.payloadJson), NotificationPayload::novel(QStringLiteral("n1"), true));
    EXPECT_EQ(facility->shown[0].id, NotificationIds::newChapterFor(QStringLiteral("n1")));

    // A total of 11 gives the new key "novel:n1:total:11", hence a second row. The notice id comes
    // from the novel key alone, so it is the same as before.
    runTask(center->recordNewChapter(1, QStringLiteral("n1"), QStringLiteral("Novel <One>"), 11));
    EXPECT_EQ(rows().size(), 2);
    ASSERT_EQ(facility->shown.size(), 2);
    EXPECT_EQ(facility->shown[1].id, facility->shown[0].id) << "the later growth replaces the notice";

    // Keys and ids go into the de-duplication key as they are, also when they look like placeholders
    // (a key made from an escaped address holds "%2F"): each growth stays its own event.
    const QString escaped = QStringLiteral("web:https%3A%2F%2Fexample.org%2Fn%1");
    // Filling a template in steps with QString::arg would go wrong here: "%1" or "%2" inside an
    // inserted key would count as a place marker for the next argument. Totals 5 and 6 could then
    // end up inside the key text.
    runTask(center->recordNewChapter(1, escaped, QStringLiteral("T"), 5));
    runTask(center->recordNewChapter(1, escaped, QStringLiteral("T"), 6));
    const QList<NotificationLocal> all = rows();
    // Two rows from n1 and two from the escaped key.
    ASSERT_EQ(all.size(), 4);
    EXPECT_EQ(all[2].dedupeKey, QStringLiteral("novel:") + escaped + QStringLiteral(":total:5"));
    EXPECT_EQ(all[3].dedupeKey, QStringLiteral("novel:") + escaped + QStringLiteral(":total:6"));
    runTask(center->recordCommunityReply(1, 4, true, QStringLiteral("p%1"), std::nullopt));
    EXPECT_EQ(rows().last().dedupeKey, QStringLiteral("community-reply:p%1:4"));
}

TEST_F(CenterFixture, SwitchesGateOnlyTheDesktopNotice)
{
    // Both switches are off for the two calls that follow. The rows are still written, so the list
    // inside the app stays complete while the desktop stays quiet.
    prefs(QStringLiteral("new_chapter_enabled = 0, feedback_updated_enabled = 0"));
    runTask(center->recordNewChapter(1, QStringLiteral("n2"), QStringLiteral("T"), 3));
    runTask(center->recordFeedbackReply(QStringLiteral("f"), QStringLiteral("r1"), QString(), QStringLiteral("Bug")));
    EXPECT_EQ(rows().size(), 2);
    EXPECT_TRUE(facility->shown.isEmpty());
    // The reply text was passed as an empty string, so the body falls back to a sentence built
    // from the feedback title. Index 1 is the feedback row because the chapter row was written
    // first.
    EXPECT_EQ(rows()[1].body, QStringLiteral("You have a new reply on your \"Bug\" feedback."));

    sql(QStringLiteral("DELETE FROM notification_prefs"));
    runTask(center->recordAnnouncement(QStringLiteral("body"), QStringLiteral("News"), QStringLiteral("p1"), std::nullopt));
    ASSERT_EQ(facility->shown.size(), 1) << "without a switches row every switch is on";
    // The title gets the loudspeaker sign in front. This is the first notice of the test, as the
    // two calls before it were held back.
    EXPECT_EQ(facility->shown[0].title, QStringLiteral("\U0001F4E2 News"));

    runTask(center->recordFeedbackReply(QStringLiteral("f"), QStringLiteral("r2"), QStringLiteral("hi"),
                                        QStringLiteral("Bug"), false));
    EXPECT_EQ(facility->shown.size(), 1) << "surfaceOs false writes the row only";
    // Two rows from the gated calls, one for the announcement and one for the reply with surfaceOs
    // false.
    EXPECT_EQ(rows().size(), 4);

    // No switches row exists at this point, so the status change and the reply below both reach
    // the desktop and bring the notices from 1 to 3.
    runTask(center->recordFeedbackStatusChange(QStringLiteral("g"), QStringLiteral("Done"), QStringLiteral("Bug"),
                                               QStringLiteral("done")));
    runTask(center->recordFeedbackReply(QStringLiteral("g"), QStringLiteral("r"), QStringLiteral("x"), QStringLiteral("Bug")));
    ASSERT_EQ(facility->shown.size(), 3);
    // An XOR of 1 means the two ids differ in the lowest bit alone. With one shared id, the reply
    // would replace the status notice of the same feedback.
    EXPECT_EQ(facility->shown[1].id ^ facility->shown[2].id, 1) << "reply and status sit side by side";
    EXPECT_EQ(facility->shown[1].channel, NotificationChannel::Downloads);

    // Two different de-duplication keys, so both calls show a notice, but circle activity uses one
    // fixed id: the later notice takes the place of the earlier one.
    runTask(center->recordCircleActivity(QStringLiteral("b"), QStringLiteral("circle:1"), QStringLiteral("t")));
    runTask(center->recordCircleActivity(QStringLiteral("b"), QStringLiteral("circle:2"), QStringLiteral("t")));
    EXPECT_EQ(facility->shown.last().id, NotificationIds::circleActivity);
    EXPECT_EQ(facility->shown[facility->shown.size() - 2].id, NotificationIds::circleActivity);
}

// A custom status that is not blank after trimming wins over the source status; a blank one falls
// back to the source. So "ongoing" with custom "completed" is finished, "completed" with custom "
// " is finished too, and "completed" with custom " ongoing " is not.
TEST_F(CenterFixture, FinishedNovelsAreSuppressed)
{
    novel(QStringLiteral("done"), QStringLiteral("ongoing"), QStringLiteral("completed"));
    novel(QStringLiteral("src-done"), QStringLiteral("completed"), QStringLiteral("  "));
    novel(QStringLiteral("reopened"), QStringLiteral("completed"), QStringLiteral(" ongoing "));
    // Created before the calls under test, because the suppression line is written while they run.
    LogCapture log;
    runTask(center->recordNewChapter(1, QStringLiteral("done"), QStringLiteral("T"), 2));
    runTask(center->recordNewChapter(1, QStringLiteral("src-done"), QStringLiteral("T"), 2));
    // Unlike a switch that is off, a finished novel gets no row either.
    EXPECT_TRUE(rows().isEmpty());
    EXPECT_TRUE(facility->shown.isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral(
        "[NotificationCenter] done is finished for this user — suppressing new-chapter notification")));
    runTask(center->recordNewChapter(1, QStringLiteral("reopened"), QStringLiteral("T"), 2));
    EXPECT_EQ(rows().size(), 1);
}

TEST_F(CenterFixture, RepliesCarryTheirKeysAndRoutes)
{
    // The key is made of the comment id and the reply id, while the count of 2 appears in the body
    // and turns the title into the plural.
    runTask(center->recordCommentReply(QStringLiteral("c1"), 2, QStringLiteral("r9"), QStringLiteral("nk"), QStringLiteral("Novel")));
    runTask(center->recordCommunityReply(1, 5, true, QStringLiteral("p2"), std::nullopt));
    const auto all = rows();
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all[0].dedupeKey, QStringLiteral("comment-reply:c1:r9"));
    EXPECT_EQ(all[0].title, QStringLiteral("New replies to your comment"));
    EXPECT_EQ(all[0].body, QStringLiteral("2 new replies on \"Novel\"."));
    EXPECT_EQ(NotificationPayload::decode(all[0].payloadJson), NotificationPayload::novelComments(QStringLiteral("nk")));
    // A community reply is keyed by post and total: p2 with 5 in total. The first argument, the
    // number of new replies, is left out, as it is for chapters.
    EXPECT_EQ(all[1].dedupeKey, QStringLiteral("community-reply:p2:5"));
    EXPECT_EQ(all[1].type, QStringLiteral("communityReply"));
    // Index 1, because the comment reply above showed its notice first.
    EXPECT_EQ(facility->shown[1].id, NotificationIds::communityReplyFor(QStringLiteral("p2")));
}
