/*
 * Checks the start-up timer by driving it with a clock that moves only when told, so expected
 * milliseconds are exact. A trace is begun, fed with marks (phases) and timed or finished steps,
 * and closed by reportFirstFrame, which writes three log lines and sends one app_start event.
 * Marks before begin or after the report leave no trace. The last test uses the process-wide
 * instance instead and looks at what reaches analytics.
 */
#include "support/analytics_events.h"
#include "support/run_task.h"
#include "core/logging/log.h"
#include "core/startup/startup_trace.h"
#include "core/state/app_scope.h"
#include "support/fake_clock.h"

#include <QCoro/QCoroTask>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {
// The clock is held by reference across the suspension, so it must outlive the task.
QCoro::Task<int> after(FakeClock &clock, std::chrono::milliseconds ms, int value)
{
    co_await clock.delay(ms);
    co_return value;
}
QCoro::Task<int> failingAfter(FakeClock &clock, std::chrono::milliseconds ms)
{
    co_await clock.delay(ms);
    throw std::runtime_error("boom");
}
} // namespace

TEST(StartupTrace, ReportsPhasesAndResolvedStepsExactly)
{
    FakeClock clock;
    StartupTrace trace(clock);
    QString eventName;
    QList<QPair<QString, QVariant>> params;
    trace.setEventSink([&](const QString &name, const auto &p) {
        eventName = name;
        params = p;
    });

    trace.mark("early"); // before begin: nothing
    clock.advance(5ms);
    trace.begin();
    // QCoro tasks start running when created, so all three delays count from the same moment, 0 ms
    // on the trace. The two quick ones are never awaited and are still recorded as the clock
    // moves.
    auto slow = trace.timed("database", after(clock, 30ms, 1));
    auto quick = trace.timed("shared_prefs", after(clock, 10ms, 2));
    auto alsoQuick = trace.timed("package_info", after(clock, 10ms, 3));
    clock.advance(10ms);
    trace.mark("firebase");
    // Takes the trace from 10 to 41 ms. The database delay falls due on the way, and its step is
    // recorded at 30, not at 41.
    clock.advance(31ms);
    trace.mark("prefs");
    trace.mark("firebase"); // a label written again keeps its first position
    EXPECT_EQ(runTask(std::move(slow)), 1);

    LogCapture log;
    trace.reportFirstFrame(true);
    // The total is 10 + 31 = 41. The first mark counts as 0 and prefs as 41 - 10 = 31. Steps stand
    // in the order they finished, so database comes last although it was started first.
    EXPECT_EQ(log.lines(), (QStringList{
                               "[startup] first frame at 41ms",
                               "[startup]   phases: {firebase: 0, prefs: 31}",
                               "[startup]   resolved at: shared_prefs=10ms, package_info=10ms, database=30ms",
                           }));
    EXPECT_EQ(eventName, "app_start");
    const QList<QPair<QString, QVariant>> expected{
        {"total_ms", 41},         {"resumed_into_reader", true}, {"firebase_ms", 0},
        {"prefs_ms", 31},         {"slowest_step", "database"},  {"slowest_step_ms", 30},
    };
    ASSERT_EQ(params.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(params[i].first, expected[i].first);
        // Compared as text, so an int 41 matches a 64-bit 41.
        EXPECT_EQ(params[i].second.toString(), expected[i].second.toString()) << params[i].first.toStdString();
    }

    // After the report: nothing is recorded and a second report writes nothing.
    trace.mark("late");
    trace.markDone("late");
    log.clear();
    eventName.clear();
    trace.reportFirstFrame(false);
    EXPECT_TRUE(log.lines().isEmpty());
    EXPECT_TRUE(eventName.isEmpty());
    // Still firebase and prefs: neither "early" nor "late" was added.
    EXPECT_EQ(trace.phases().size(), 2);
}

TEST(StartupTrace, FailedStepIsRecordedAndItsErrorPassesThrough)
{
    FakeClock clock;
    StartupTrace trace(clock);
    trace.begin();
    auto failing = trace.timed("supabase", failingAfter(clock, 7ms));
    clock.advance(7ms);
    // The exception surfaces when the task is awaited, while the step's time was noted at 7 ms, as
    // for one that succeeds.
    EXPECT_THROW(runTask(std::move(failing)), std::runtime_error);
    ASSERT_EQ(trace.resolved().size(), 1);
    EXPECT_EQ(trace.resolved()[0], (QPair<QString, qint64>{"supabase", 7}));
}

TEST(StartupTrace, NoResolvedStepsAndTiesNameTheLaterRecorded)
{
    {
        FakeClock clock;
        StartupTrace trace(clock);
        QList<QPair<QString, QVariant>> params;
        trace.setEventSink([&](const QString &, const auto &p) { params = p; });
        trace.begin();
        LogCapture log;
        trace.reportFirstFrame(false);
        // The third line is still written with nothing after the colon. value() yields an empty
        // string if there are fewer lines, so the check fails instead of crashing.
        EXPECT_EQ(log.lines().value(2), "[startup]   resolved at: ");
        for (const auto &p : params)
            EXPECT_FALSE(p.first.startsWith("slowest_step"));
    }
    {
        FakeClock clock;
        StartupTrace trace(clock);
        QList<QPair<QString, QVariant>> params;
        trace.setEventSink([&](const QString &, const auto &p) { params = p; });
        trace.begin();
        clock.advance(4ms);
        trace.markDone("first");
        trace.markDone("second");
        trace.reportFirstFrame(false);
        // Both steps finished at 4 ms. The last two parameters are the step's name and its time,
        // so size - 2 is the name.
        EXPECT_EQ(params.value(params.size() - 2).second.toString(), "second");
    }
}

TEST(StartupTrace, TheProcessTraceReportsItsFiguresToAnalytics)
{
    ScopedAppScope scope;
    AnalyticsEvents analytics;
    const auto &events = analytics.events;

    StartupTrace &trace = StartupTrace::instance();
    trace.begin();
    trace.mark(QStringLiteral("firebase"));
    trace.markDone(QStringLiteral("database"));
    trace.reportFirstFrame(true);
    // The repeated report must add no event, which the size check below confirms.
    trace.reportFirstFrame(true);

    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0].first, QStringLiteral("app_start"));
    QStringList names;
    for (const auto &p : events[0].second)
        names << p.first;
    EXPECT_EQ(names, (QStringList{"total_ms", "resumed_into_reader", "firebase_ms", "slowest_step", "slowest_step_ms"}));
    // Index 3 is slowest_step. With database as the sole finished step, the answer does not depend
    // on how long anything took, and no milliseconds are compared here.
    EXPECT_EQ(events[0].second.value(3).second.toString(), QStringLiteral("database"));
}
