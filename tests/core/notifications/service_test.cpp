/*
 * Tests NotificationService on its own, with a recording facility in place of the desktop and a
 * fake clock in the scope. It covers three paths: showing a notice with its encoded payload,
 * taking a tap back from the facility to the app, and scheduling by id. The service is reached
 * through instance(), and the fixture installs a fresh facility before each test. Times are
 * computed from the fake clock, so the expected ones are exact.
 */
#include "core/logging/log.h"
#include "core/notifications/notification_service.h"
#include "core/platform/clock.h"
#include "core/state/app_scope.h"
#include "support/fake_clock.h"

#include <QDBusConnection>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {
// Besides recording, this can play the two things a desktop does on its own: refuse a notice,
// through fail, and report a click, through tap.
class RecordingFacility : public NotificationFacility
{
public:
    QList<Notice> shown;
    QList<int> cancelled;
    bool fail = false;
    void show(const Notice &notice) override
    {
        // Thrown before the notice is recorded, so shown holds accepted notices only.
        if (fail)
            throw std::runtime_error("no session bus");
        shown.append(notice);
    }
    void cancel(int id) override { cancelled.append(id); }
    // Emits the signal inherited from the facility interface with raw text, just as a click would
    // bring it, so the service has to decode it.
    void tap(const QString &payload) { emit tapped(payload); }
};

// The three pointers own nothing: the scope owns the clock and the service owns the facility. Each
// raw pointer is taken before its owner is moved.
struct ServiceFixture : ::testing::Test {
    ScopedAppScope scope;
    FakeClock *clock = nullptr;
    RecordingFacility *facility = nullptr;
    NotificationService *service = nullptr;
    void SetUp() override
    {
        auto fake = std::make_unique<FakeClock>();
        clock = fake.get();
        scope.scope().set<Clock>(std::move(fake));
        service = &NotificationService::instance();
        auto f = std::make_unique<RecordingFacility>();
        facility = f.get();
        service->setFacility(std::move(f));
    }
};
} // namespace

TEST_F(ServiceFixture, ShowsWithTheEncodedPayloadAndFailsQuietlyOnce)
{
    service->show(QStringLiteral("T"), QStringLiteral("B"), NotificationChannel::NewChapter, 7,
                  NotificationPayload::post(QStringLiteral("p")));
    ASSERT_EQ(facility->shown.size(), 1);
    EXPECT_EQ(facility->shown[0].payloadText, QStringLiteral(R"({"route":"post","postId":"p"})"));
    EXPECT_EQ(facility->shown[0].channel, NotificationChannel::NewChapter);

    facility->fail = true;
    // Both notices fail, 8 and 9, yet show() lets no exception out and the log gets a single line,
    // so a desktop without notifications does not fill the log.
    LogCapture log;
    service->show(QStringLiteral("T"), QStringLiteral("B"), NotificationChannel::NewChapter, 8, {});
    service->show(QStringLiteral("T"), QStringLiteral("B"), NotificationChannel::NewChapter, 9, {});
    EXPECT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.contains(QStringLiteral("[NotificationService] desktop notifications unavailable: no session bus")));
    // A failed show does not turn the service off: it still reports that notices are permitted and
    // enabled.
    EXPECT_TRUE(service->requestPermission());
    EXPECT_TRUE(service->areEnabled());
}

TEST_F(ServiceFixture, TapsRouteThroughTheHandlerOrWaitInThePendingSlot)
{
    QList<NotificationPayload> routed;
    // Text that does not decode is dropped and does not occupy the pending slot. The two taps
    // after it come before any handler is set: wallet goes into the slot, then circles overwrites
    // it.
    facility->tap(QStringLiteral("not json"));
    facility->tap(QStringLiteral(R"({"route":"wallet"})"));
    facility->tap(QStringLiteral(R"({"route":"circles"})"));
    EXPECT_TRUE(routed.isEmpty());
    // Setting the handler delivers the waiting payload at once, inside this call, and empties the
    // slot. That is why takePendingPayload() finds nothing below.
    service->setLiveTapHandler([&](const NotificationPayload &p) { routed.append(p); });
    ASSERT_EQ(routed.size(), 1) << "only the later of two early taps is kept";
    EXPECT_EQ(routed[0].route, NotificationRoute::Circles);
    EXPECT_FALSE(service->takePendingPayload());
    // With a handler set, a tap goes straight to it and does not pass through the slot.
    facility->tap(QStringLiteral(R"({"route":"backup"})"));
    ASSERT_EQ(routed.size(), 2);
    EXPECT_EQ(routed[1].route, NotificationRoute::Backup);
}

TEST_F(ServiceFixture, SchedulingShiftsPastOneOffTimesAndReplacesById)
{
    EXPECT_NO_THROW(service->cancel(5)) << "before init nothing happens";
    EXPECT_TRUE(facility->cancelled.isEmpty());
    const QDateTime now = clock->now();
    // A one-off time in the past is not dropped but moved to five seconds from now.
    service->schedule(QStringLiteral("a"), QStringLiteral("b"), NotificationChannel::ReadingReminder, 5, {},
                      now.addSecs(-60));
    EXPECT_EQ(service->scheduledAt(5), now.addSecs(5));
    service->schedule(QStringLiteral("a"), QStringLiteral("b"), NotificationChannel::ReadingReminder, 5, {},
                      now.addSecs(3600));
    EXPECT_EQ(service->scheduledAt(5), now.addSecs(3600)) << "the second replaces the first";
    // Each of the two schedule calls first cancels its id, which makes two. The cancel at the top
    // of the test did not reach the facility and is not counted.
    EXPECT_EQ(facility->cancelled.count(5), 2);
    // The last argument makes the notice daily. A time 60 seconds ago then moves by a whole day,
    // to 86,340 seconds from now, and not to five seconds ahead like a one-off.
    service->schedule(QStringLiteral("a"), QStringLiteral("b"), NotificationChannel::ReadingReminder, 6, {},
                      now.addSecs(-60), true);
    EXPECT_EQ(service->scheduledAt(6), now.addSecs(-60).addDays(1)) << "a daily time keeps its time of day";
    service->cancel(5);
    EXPECT_FALSE(service->scheduledAt(5));
}
