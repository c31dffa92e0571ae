/*
 * Checks the shared circles state first, then the watcher that turns inbox replies into notices. A
 * poll asks the fake server for activity, stores the reply's time and the time of the attempt in
 * preferences, and may add a row to the notifications table; the tests read all three places. Time
 * moves only when a test advances the fake clock, so the half-hour throttle is checked without
 * waiting. The order of sweeps within a test matters, since each one starts from the preferences
 * the last one left.
 */
#include "circles_fixture.h"

#include "core/config/preference_store.h"
#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/tables/generated/app_database_tables.h"
#include "core/logging/log.h"
#include "core/notifications/notification_center.h"
#include "core/notifications/notification_service.h"
#include "core/platform/clock.h"
#include "core/remote_config/remote_config_manager.h"
#include "features/lamps/data/lamps_prefs.h"
#include "support/fake_clock.h"
#include "support/run_task.h"

#include <QJsonArray>
#include <QSignalSpy>

using CirclesState = CirclesFixture;

TEST_F(CirclesState, AvailabilityNeedsBothSwitchesAndARealAccount)
{
    Circles &circles = Circles::instance();
    QSignalSpy changes(&circles, &Circles::availabilityChanged);
    EXPECT_TRUE(circles.enabled());
    EXPECT_TRUE(circles.signedIn());
    signIn(true);
    EXPECT_FALSE(circles.signedIn()) << "a guest is not signed in for circles";
    signIn(false, QString());
    EXPECT_FALSE(circles.signedIn()) << "nor an account without a user id";
    signOut();
    EXPECT_FALSE(circles.signedIn());
    // signedIn() turns false at the first of the three account changes and stays false, yet three
    // signals are expected: the notice follows the account, not the derived answer.
    EXPECT_GE(changes.size(), 3);
    RemoteConfigManager::instance().setLocalBoolOverride("lamps_enabled", false);
    EXPECT_FALSE(circles.enabled());
    // The first override is taken back before the second is set, so that each switch is shown to
    // disable circles by itself.
    RemoteConfigManager::instance().setLocalBoolOverride("lamps_enabled", std::nullopt);
    RemoteConfigManager::instance().setLocalBoolOverride("circles_enabled", false);
    EXPECT_FALSE(circles.enabled());
    RemoteConfigManager::instance().setLocalBoolOverride("circles_enabled", std::nullopt);
}

TEST_F(CirclesState, HiddenLinesKeepTheNewest200Once)
{
    for (int i = 0; i < 200; ++i)
        HiddenLines::hide(QString::number(i));
    // The list is full here and "5" is already in it, so hiding it again must push nothing out.
    // Had it counted as a new entry, "0" would go now and "1" with the next line, and the first
    // stored id below would be "2".
    HiddenLines::hide("5");
    EXPECT_EQ(HiddenLines::read().size(), 200);
    Circles::instance().hideLine("new");
    const QStringList stored = *AppScope::instance().prefs().getStringList("circle_hidden_lines");
    ASSERT_EQ(stored.size(), 200);
    EXPECT_EQ(stored.first(), "1") << "the oldest went";
    EXPECT_EQ(stored.last(), "new");
    EXPECT_TRUE(Circles::instance().lineHidden("new"));
    EXPECT_FALSE(Circles::instance().lineHidden("0"));
}

TEST_F(CirclesState, PutLampLineReloadsExactlyTheCirclesItWentTo)
{
    service.addCircle("a", "A");
    service.addCircle("b", "B");
    service.addCircle("c", "C");
    QSignalSpy reloads(&Circles::instance(), &Circles::detailInvalidated);
    ASSERT_TRUE(awaitTask(Circles::instance().putLampLine({"a", "b", "c"}, "warm night")).ok());
    ASSERT_EQ(reloads.size(), 3);
    EXPECT_EQ(reloads[0][0].toString(), "a");
    EXPECT_EQ(reloads[2][0].toString(), "c");
    EXPECT_EQ(server.requests().last().json().toObject().value("day_key").toInteger(), lampsTodayKey());
    // Emptied so that the last check sees only signals from the refused call: a write the server
    // turns down must not make any circle reload.
    reloads.clear();
    service.fault = [](const FakeHttpRequest &) { return FakeHttpReply::json(QJsonObject{{"detail", "bad_word"}}, 422); };
    const auto failed = awaitTask(Circles::instance().putLampLine({"a"}, "x"));
    EXPECT_EQ(failed.errorAs<CircleException>()->detail(), "bad_word");
    EXPECT_TRUE(reloads.isEmpty());
}

namespace {
// Swallows the platform side of a notice, leaving the database rows as the thing the tests look
// at.
class NullFacility : public NotificationFacility
{
public:
    void show(const Notice &) override {}
    void cancel(int) override {}
};
} // namespace

class CircleInbox_ : public CirclesFixture
{
protected:
    CircleInbox_() : db(data.filePath(AppDatabase::fileName())), center(db)
    {
        auto fake = std::make_unique<FakeClock>(QDateTime(QDate(2026, 1, 15), QTime(12, 0), Qt::UTC));
        // The raw pointer is taken before ownership moves to the scope; it lets tests advance the
        // clock and stays valid while the scope holds it.
        clock = fake.get();
        scope.scope().set<Clock>(std::move(fake));
        NotificationService::instance().setFacility(std::make_unique<NullFacility>());
        // The lambda reads the field at the time of the call, so a test can switch the watcher off
        // after it has been built.
        watcher = std::make_unique<CircleInboxWatcher>(repository, center, [this] { return enabled; });
    }
    QList<NotificationLocal> rows()
    {
        return runTask(db.run([t = &db.notifications()](SqlConnection &c) {
            return c.selectRows(*t, QStringLiteral("SELECT * FROM notifications ORDER BY id"));
        }));
    }
    int inboxRequests() const
    {
        int n = 0;
        for (const FakeHttpRequest &r : server.requests())
            n += r.path == "/circles/inbox" ? 1 : 0;
        return n;
    }
    // Gaps add up over successive calls, whether or not the poll in between sent a request.
    void sweepAfter(std::chrono::minutes gap)
    {
        clock->advance(gap);
        runTask(watcher->poll());
    }
    PreferenceStore &prefs() { return AppScope::instance().prefs(); }

    // The center is built on the database and the watcher on the center, so this order also
    // destroys the watcher first and the database last.
    AppDatabase db;
    NotificationCenter center;
    FakeClock *clock = nullptr;
    bool enabled = true;
    std::unique_ptr<CircleInboxWatcher> watcher;
};

TEST_F(CircleInbox_, DisabledSweepsTouchNothing)
{
    enabled = false;
    runTask(watcher->poll());
    EXPECT_EQ(server.requestCount(), 0);
    // A disabled poll leaves no attempt time either, so it cannot hold back the first sweep after
    // circles are enabled.
    EXPECT_FALSE(prefs().getInt("circle_inbox_polled_ms"));
}

TEST_F(CircleInbox_, FirstReadThrottleAndOneNoticeADay)
{
    service.inbox = QJsonObject{{"sparks", QJsonArray{QJsonObject{{"from", "Bo"}, {"circle", "Owls"}},
                                                      QJsonObject{{"from", "Cy"}, {"circle", "Larks"}}}},
                                {"now", "2026-01-15T12:00:00.000Z"}};
    runTask(watcher->poll());
    EXPECT_EQ(inboxRequests(), 1);
    EXPECT_TRUE(rows().isEmpty()) << "the first read only sets the watermark";
    EXPECT_EQ(prefs().getString("circle_inbox_since"), "2026-01-15T12:00:00.000Z");
    EXPECT_FALSE(server.requests().last().query.hasQueryItem("since"));

    sweepAfter(std::chrono::minutes(29));
    EXPECT_EQ(inboxRequests(), 1) << "29 minutes after the last attempt";
    // The poll at 29 minutes was skipped and must not restart the wait: 29 + 1 = 30 minutes since
    // the real attempt is enough, though only one has passed since the skipped one.
    sweepAfter(std::chrono::minutes(1));
    EXPECT_EQ(inboxRequests(), 2);
    EXPECT_EQ(server.requests().last().query.queryItemValue("since", QUrl::FullyDecoded), "2026-01-15T12:00:00.000Z");
    auto recorded = rows();
    ASSERT_EQ(recorded.size(), 1);
    // The reply holds two sparks, but they make a single notice, worded from the first of them.
    EXPECT_EQ(recorded[0].title, "Bo passed you a spark");
    EXPECT_EQ(recorded[0].body, "Your lamp in Owls is warm, waiting for tonight's pages.");
    EXPECT_EQ(recorded[0].dedupeKey, "circle:20260115");
    EXPECT_EQ(prefs().getInt("circle_inbox_notified_day"), 20260115);

    // The day is already marked as notified, so this sweep adds no row but must still move the
    // watermark on.
    service.inbox.insert("now", "2026-01-15T13:00:00.000Z");
    sweepAfter(std::chrono::minutes(30));
    EXPECT_EQ(rows().size(), 1) << "one notice a day";
    EXPECT_EQ(prefs().getString("circle_inbox_since"), "2026-01-15T13:00:00.000Z");
}

TEST_F(CircleInbox_, AnswersTitleSwitchOffAndFailures)
{
    // With a watermark in place this is not a first read, so the missing notice below can be put
    // down to the switch alone.
    prefs().setString("circle_inbox_since", "2026-01-15T11:00:00.000Z");
    CircleInboxWatcher::setNotify(false);
    // The time comes without milliseconds and is stored with them, as 12:00:00.000Z.
    service.inbox = QJsonObject{{"reactions", QJsonObject{{"warm", 1}}}, {"reactors", QJsonArray{"Bo"}}, {"now", "2026-01-15T12:00:00Z"}};
    runTask(watcher->poll());
    EXPECT_TRUE(rows().isEmpty());
    EXPECT_FALSE(prefs().getInt("circle_inbox_notified_day")) << "a switched-off day is not marked";
    EXPECT_EQ(prefs().getString("circle_inbox_since"), "2026-01-15T12:00:00.000Z") << "the activity is consumed";

    CircleInboxWatcher::setNotify(true);
    service.inbox = QJsonObject{{"reactions", QJsonObject{{"warm", 1}}}, {"reactors", QJsonArray{"Bo", "Cy"}}};
    sweepAfter(std::chrono::minutes(30));
    auto recorded = rows();
    ASSERT_EQ(recorded.size(), 1);
    EXPECT_EQ(recorded[0].title, "Someone answered your lamp");
    EXPECT_EQ(recorded[0].body, "Bo, Cy");

    // A failed read keeps the watermark and still counts for the throttle; the poll itself never fails.
    prefs().remove("circle_inbox_notified_day");
    // Read back instead of written out, because the last reply carried no "now" and nothing above
    // pins down what that sweep stored.
    const QString since = *prefs().getString("circle_inbox_since");
    service.fault = [](const FakeHttpRequest &) { return FakeHttpReply::empty(503); };
    clock->advance(std::chrono::minutes(30));
    LogCapture log;
    EXPECT_TRUE(awaitTask(watcher->poll()).ok());
    // One line: the failure, a line break and the stack where it was thrown.
    const QStringList failed = log.lines().filter("[CircleInboxWatcher] sweep failed: ");
    ASSERT_EQ(failed.size(), 1) << log.lines().join('\n').toStdString();
    EXPECT_TRUE(failed.first().contains("\n#0 ")) << failed.first().toStdString();
    EXPECT_EQ(prefs().getString("circle_inbox_since"), since);
    EXPECT_EQ(*prefs().getInt("circle_inbox_polled_ms"), clock->now().toMSecsSinceEpoch());
}

TEST_F(CircleInbox_, TwoPollsShareOneSweep)
{
    // The delay keeps the first sweep in flight while the second poll is made.
    service.delayMs = 100;
    auto first = watcher->poll();
    auto second = watcher->poll();
    EXPECT_TRUE(watcher->sweeping());
    // Awaiting the second poll first shows that it waits for the running sweep: if it returned at
    // once, sweeping() would still be true on the next line.
    EXPECT_TRUE(awaitTask(std::move(second)).ok());
    EXPECT_FALSE(watcher->sweeping());
    EXPECT_TRUE(awaitTask(std::move(first)).ok());
    EXPECT_EQ(inboxRequests(), 1);
}
#include "features/lamps/data/lamps_prefs.h"
