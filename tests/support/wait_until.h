#pragma once

#include <QtCore/qtestsupport_core.h>
#include <utility>

// How long a test waits for what it waits for before it gives up. A passing test waits for its condition and
// no longer, however loaded the machine; only a test whose condition never comes reaches the ceiling. A budget
// close to the usual time (three seconds for a sheet to open) fails a right test on two loaded cores, so no
// wait for a condition is shorter than this; a wait for something that must not happen keeps its own short
// time (it can only pass more easily on a slow machine).
inline constexpr int kPatienceMs = 30000;

// Turns the event loop until done() holds, for at most ceilingMs: true when it held.
template <typename Condition>
[[nodiscard]] bool waitUntil(Condition &&done, int ceilingMs = kPatienceMs)
{
    // Anything that tests as true counts: a pointer found, an optional filled.
    return QTest::qWaitFor([&done] { return bool(done()); }, ceilingMs);
}

// Waits as waitUntil does and leaves the verdict to the assertion that follows it, which prints the values it
// compares: settleUntil([&] { return rows() == 3; }); EXPECT_EQ(rows(), 3);
template <typename Condition>
void settleUntil(Condition &&done, int ceilingMs = kPatienceMs)
{
    static_cast<void>(waitUntil(std::forward<Condition>(done), ceilingMs));
}
