/*
 * Polls the user's feedback threads from a fake server and checks which changes reach the inbox
 * table and which are also shown as a notice. The watcher compares every thread with a snapshot
 * kept in the preferences, made of status, hash of the answer and time of the last administrator
 * message. Each test edits the server's items between polls and then compares the row count with
 * the recorded notices. The snapshots outlive a watcher, so a second one created in the same test
 * acts as a restart of the app.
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
#include "features/notifications/domain/feedback_update_watcher.h"
#include "support/fake_clock.h"
#include "support/run_task.h"
#include "support/shared_client_setup.h"
#include "support/temp_data_dir.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {
// Keeps the notices instead of showing them, so a test can tell a change that was only written to
// the inbox from one that was also shown.
class RecordingFacility : public NotificationFacility
{
public:
    QList<Notice> shown;
    void show(const Notice &notice) override { shown.append(notice); }
    void cancel(int) override {}
};

// `items` and `status` are read anew for every request, so a test changes the server's answer by
// assigning to them between polls. `clock` and `facility` point to objects owned elsewhere, and
// serve to move time and read the notices.
struct FeedbackFixture : ::testing::Test {
    TempDataDir data;
    ScopedAppScope scope;
    FakeClock *clock = nullptr;
    FakeApiServer api{1};
    std::unique_ptr<AppDatabase> db;
    std::unique_ptr<NotificationCenter> center;
    RecordingFacility *facility = nullptr;
    QJsonArray items;
    int status = 200;

    void SetUp() override
    {
        auto fake = std::make_unique<FakeClock>();
        clock = fake.get();
        scope.scope().set<Clock>(std::move(fake));
        startSharedClientAgainst(api);
        api.on("GET", QStringLiteral("/feedback/mine"), [this](const FakeHttpRequest &request) {
            // The page size is checked on every request, in whichever test sends it.
            EXPECT_EQ(request.query.queryItemValue(QStringLiteral("limit")), QStringLiteral("50"));
            FakeHttpReply reply;
            reply.status = status;
            reply.body = QJsonDocument(QJsonObject{{QStringLiteral("items"), items}}).toJson();
            return reply;
        });
        db = std::make_unique<AppDatabase>(data.filePath(AppDatabase::fileName()));
        center = std::make_unique<NotificationCenter>(*db);
        auto f = std::make_unique<RecordingFacility>();
        facility = f.get();
        NotificationService::instance().setFacility(std::move(f));
    }
    void TearDown() override
    {
        // The center was built on the database, so it has to go first.
        center.reset();
        db.reset();
    }
    // The default of JSON null stands for a thread that nobody has answered yet.
    static QJsonObject thread(const QString &id, const QString &status, const QJsonValue &comment = QJsonValue::Null)
    {
        return {{QStringLiteral("id"), id}, {QStringLiteral("type"), QStringLiteral("chapter_error")},
                {QStringLiteral("status"), status}, {QStringLiteral("admin_comment"), comment}};
    }
    qint64 rowCount()
    {
        return std::get<qint64>(runTask(db->run([](SqlConnection &c) { return c.selectValue(QStringLiteral("SELECT COUNT(*) FROM notifications")); })));
    }
    // Each call gives a watcher without memory of earlier polls; what it knows comes from the
    // preferences and the database.
    std::unique_ptr<FeedbackUpdateWatcher> watcher()
    {
        return std::make_unique<FeedbackUpdateWatcher>(std::make_unique<ApiFeedbackSource>(), *center);
    }
};
} // namespace

TEST_F(FeedbackFixture, FirstPollOnlyWritesTheInboxAndAChangedReplySurfaces)
{
    items = {thread(QStringLiteral("a"), QStringLiteral("triaged"), QStringLiteral("Looking into it")),
             thread(QStringLiteral("b"), QStringLiteral("new"))};
    auto w = watcher();
    runTask(w->poll());
    // Thread a has moved on from "new" and has an answer, which makes two rows. Thread b is still
    // new and unanswered and makes none.
    EXPECT_EQ(rowCount(), 2) << "status and answer of thread a";
    EXPECT_TRUE(facility->shown.isEmpty()) << "the first poll shows no notice";

    runTask(w->poll());
    EXPECT_EQ(api.requests(0).size(), 1) << "throttled to one poll per 30 s";

    items[0] = thread(QStringLiteral("a"), QStringLiteral("triaged"), QStringLiteral("Fixed in the next update"));
    // Passing true skips the 30-second limit, as the clock has not moved since the first poll.
    runTask(w->poll(true));
    ASSERT_EQ(facility->shown.size(), 1);
    EXPECT_EQ(facility->shown[0].body, QStringLiteral("Fixed in the next update"));
    EXPECT_EQ(rowCount(), 3);

    // The same text again records nothing; a status change does, and a restart keeps the baseline.
    clock->advance(std::chrono::seconds(31));
    items[0] = thread(QStringLiteral("a"), QStringLiteral("resolved"), QStringLiteral("Fixed in the next update"));
    auto restarted = watcher();
    runTask(restarted->poll());
    ASSERT_EQ(facility->shown.size(), 2);
    // The status went from "triaged" to "resolved" and adds one row. The answer's text has the
    // same hash as before and adds none, although this watcher never saw it.
    EXPECT_EQ(rowCount(), 4);
}

TEST_F(FeedbackFixture, AdminMessagesHiddenThreadsAndSignedOutUsers)
{
    // With the status still "new", the administrator's answer is the one thing to record, so a
    // single row is expected.
    QJsonObject a = thread(QStringLiteral("a"), QStringLiteral("new"), QStringLiteral("Same"));
    a.insert(QStringLiteral("last_message_at"), QStringLiteral("2026-01-01T10:00:00Z"));
    a.insert(QStringLiteral("last_message_role"), QStringLiteral("admin"));
    items = {a, thread(QStringLiteral("h"), QStringLiteral("new"))};
    AppScope::instance().prefs().setStringList(QStringLiteral("feedback_hidden_ids_v1"), {QStringLiteral("h")});
    auto w = watcher();
    runTask(w->poll());
    EXPECT_EQ(rowCount(), 1);
    // Each stored snapshot keeps its members in their own order, "lastAdminAt" only when known.
    EXPECT_EQ(AppScope::instance().prefs().getString(QStringLiteral("feedback_status_cache_v1")),
              QStringLiteral(R"({"a":{"status":"new","replyHash":"%1","lastAdminAt":"msg:2026-01-01T10:00:00.000Z"},)"
                             R"("h":{"status":"new","replyHash":""}})")
                  .arg(QString::fromLatin1(QCryptographicHash::hash("Same", QCryptographicHash::Md5).toHex())));

    // The text and its hash stay the same and only the message time moves by a day. That alone
    // must count as a new answer, while the hidden thread's change of status stays silent.
    a.insert(QStringLiteral("last_message_at"), QStringLiteral("2026-01-02T10:00:00Z"));
    items = {a, thread(QStringLiteral("h"), QStringLiteral("resolved"))};
    runTask(w->poll(true));
    EXPECT_EQ(facility->shown.size(), 1) << "a new administrator message with the same text, and nothing for the hidden thread";

    a.insert(QStringLiteral("last_message_role"), QStringLiteral("user"));
    a.insert(QStringLiteral("last_message_at"), QStringLiteral("2026-01-03T10:00:00Z"));
    items = {a};
    runTask(w->poll(true));
    EXPECT_EQ(facility->shown.size(), 1) << "the user's own message is no answer";

    status = 401;
    // Capturing starts just before the poll, so only its own lines count. A 401 means that nobody
    // is signed in, which is an ordinary state and not worth a log line.
    LogCapture log;
    runTask(w->poll(true));
    EXPECT_TRUE(log.lines().filter(QStringLiteral("FeedbackUpdateWatcher")).isEmpty());
}

TEST(FeedbackSnapshotRules, HashesPreviewsAndStoredForm)
{
    FeedbackRecord r;
    r.status = QStringLiteral("triaged");
    r.adminComment = QStringLiteral("  hi  ");
    const FeedbackSnapshot s = FeedbackSnapshot::of(r);
    // The spaces around "hi" are left out of the hash, so an answer that differs only in outer
    // white space is not a new one.
    EXPECT_EQ(s.replyHash, QStringLiteral("49f68a5c8493ec2c0bf489821c21fc3b")) << "md5 of the trimmed text";
    EXPECT_FALSE(s.lastAdminAt);
    r.lastMessageRole = QStringLiteral("admin");
    // An administrator's role without a time gives a value that is present but empty, unlike the
    // absent value above where no role was known.
    EXPECT_EQ(FeedbackSnapshot::of(r).lastAdminAt, QString()) << "a role without a time";
    r.adminComment = QStringLiteral(" \n ");
    EXPECT_TRUE(FeedbackSnapshot::of(r).replyHash.isEmpty());
    // `s` was taken before the role was set, so this also shows that an absent administrator time
    // survives being stored.
    EXPECT_EQ(FeedbackSnapshot::fromJson(s.toJson()), s);
    // A stored entry without a status cannot be compared with anything and is refused as a whole.
    EXPECT_FALSE(FeedbackSnapshot::fromJson(QJsonObject{{QStringLiteral("replyHash"), QStringLiteral("x")}}));
    EXPECT_EQ(FeedbackUpdateWatcher::previewOf(QStringLiteral(" a \n b ")), QStringLiteral("a b"));
    // A text of 121 characters comes back shortened to 118 in all.
    EXPECT_EQ(FeedbackUpdateWatcher::previewOf(QString(121, QLatin1Char('x'))).size(), 118);
    EXPECT_EQ(FeedbackUpdateWatcher::previewOf(std::nullopt), QString());
}
