#include "shared/components/ambient_ticker.h"
#include "shared/components/motion_clock.h"
#include "shared/components/ondrel_mascot_item.h"
#include "support/wait_until.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QStyleHints>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Waits until the window is exposed, then lets the exposure's event reach the clock.
bool exposed(QWindow &window)
{
    const bool shown = waitUntil([&] { return window.isExposed(); });
    QCoreApplication::processEvents();
    return shown;
}

struct FakeTime {
    qint64 ms = 1000;
    std::function<qint64()> fn() { return [this] { return ms; }; }
};

} // namespace

TEST(MotionRules, AttentionCoverAndRun)
{
    EXPECT_TRUE(MotionRules::attended(0, 29'999));
    EXPECT_FALSE(MotionRules::attended(0, 30'000));
    EXPECT_EQ(MotionRules::msUntilLapse(0, 10'000), 20'000);
    EXPECT_EQ(MotionRules::msUntilLapse(0, 40'000), 0);

    struct Case {
        bool shown, windowShown, covered, attended, answering, runs;
    } cases[] = {
        {true, true, false, true, false, true},   // looked at, someone there
        {true, true, false, false, false, false}, // nobody touched it for a while
        {true, true, false, false, true, true},   // it shows work going on
        {false, true, false, true, true, false},  // hidden item
        {true, false, false, true, true, false},  // minimised or unexposed window
        {true, true, true, true, true, false},    // under a full-window layer
    };
    for (const Case &c : cases)
        EXPECT_EQ(MotionRules::runs(c.shown, c.windowShown, c.covered, c.attended, c.answering), c.runs)
            << c.shown << c.windowShown << c.covered << c.attended << c.answering;

    EXPECT_TRUE(MotionRules::hides(2, false, 0));  // a layer over the window's content
    EXPECT_FALSE(MotionRules::hides(2, true, 0));  // the layer's own views
    EXPECT_FALSE(MotionRules::hides(2, false, 3)); // a sheet opened over the layer
    EXPECT_TRUE(MotionRules::hides(3, false, 2));  // a layer over an earlier one
}

TEST(MotionClock, AttentionLapsesAndInputWakes)
{
    FakeTime time;
    MotionClock clock(time.fn());
    QSignalSpy changed(&clock, &MotionClock::changed);
    EXPECT_TRUE(clock.attended()); // the start counts as a touch

    time.ms += 29'000;
    clock.recheck();
    EXPECT_TRUE(clock.attended());
    clock.noteInput(); // the window restarts from here
    time.ms += 29'000;
    clock.recheck();
    EXPECT_TRUE(clock.attended());
    EXPECT_EQ(changed.count(), 0);
    time.ms += 1'000;
    clock.recheck();
    EXPECT_FALSE(clock.attended());
    EXPECT_EQ(changed.count(), 1);

    // A key press at a window wakes it through the application's event filter.
    QCoreApplication::instance()->installEventFilter(&clock);
    QWindow window;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &press);
    QCoreApplication::instance()->removeEventFilter(&clock);
    EXPECT_TRUE(clock.attended());
    EXPECT_EQ(changed.count(), 2);
}

// A field with the keyboard blinks its cursor while someone is there; once attention lapses the cursor stands lit
// and the window draws nothing more, and the next touch sets it blinking again.
TEST(MotionClock, ACursorStandsStillOnceNobodyIsThere)
{
    const int platformBlink = QGuiApplication::styleHints()->cursorFlashTime();
    FakeTime time;
    MotionClock clock(time.fn());
    clock.steadyCursorsAtRest(400);
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nTextInput { width: 200; height: 24; text: \"lantern\"; focus: true }", QUrl());
    std::unique_ptr<QObject> made(component.create());
    auto *field = qobject_cast<QQuickItem *>(made.get());
    ASSERT_TRUE(field) << component.errorString().toStdString();
    QQuickWindow window;
    window.resize(220, 40);
    field->setParentItem(window.contentItem());
    int frames = 0;
    QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&frames] { ++frames; });
    window.show();
    window.requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    field->forceActiveFocus();
    ASSERT_TRUE(waitUntil([&] { return field->hasActiveFocus() && frames > 0; }));
    const auto framesOver = [&](int ms) {
        const int from = frames;
        QTest::qWait(ms);
        return frames - from;
    };
    EXPECT_GE(framesOver(1200), 2) << "blinking while someone is there";

    time.ms += MotionRules::kAttentionMs + 1000;
    clock.recheck();
    ASSERT_FALSE(clock.attended());
    QTest::qWait(300); // the frame that shows it lit
    EXPECT_EQ(framesOver(1200), 0) << "standing still at rest";

    clock.noteInput();
    EXPECT_GE(framesOver(1200), 2) << "blinking again after a touch";
    QGuiApplication::styleHints()->setCursorFlashTime(platformBlink);
}

TEST(MotionGate, RunsOnlyWhileShownUncoveredAndAttended)
{
    FakeTime time;
    MotionClock clock(time.fn());
    // The clock hears the windows' exposure through the application's events.
    QCoreApplication::instance()->installEventFilter(&clock);
    QQuickWindow window;
    window.resize(400, 300);
    QQuickItem page(window.contentItem());
    QQuickItem orb(&page);
    MotionGate gate(&orb, &clock);
    QObject loop(&orb); // an animation object inside the item gates on the item
    MotionGate loopGate(&loop, &clock);
    EXPECT_EQ(loopGate.item(), &orb);
    EXPECT_FALSE(gate.running()); // the window is not shown yet

    window.show();
    ASSERT_TRUE(exposed(window));
    EXPECT_TRUE(gate.running());
    EXPECT_TRUE(loopGate.running());

    page.setVisible(false); // a hidden route
    EXPECT_FALSE(gate.running());
    page.setVisible(true);
    EXPECT_TRUE(gate.running());

    // A full-window layer opened after the page holds the page's loops, not its own views.
    QQuickItem layer(window.contentItem());
    layer.setVisible(false);
    QQuickItem inLayer(&layer);
    MotionGate layerGate(&inLayer, &clock);
    MotionGate coverGate(&layer, &clock);
    coverGate.setCover(true);
    EXPECT_TRUE(gate.running());
    layer.setVisible(true);
    EXPECT_FALSE(gate.running());
    EXPECT_TRUE(layerGate.running());
    // A sheet opened over the layer keeps moving.
    QQuickItem sheet(window.contentItem());
    sheet.setVisible(false);
    QQuickItem inSheet(&sheet);
    MotionGate sheetGate(&inSheet, &clock);
    MotionGate sheetLayer(&sheet, &clock);
    clock.watchLayer(&sheet);
    sheet.setVisible(true);
    EXPECT_TRUE(sheetGate.running());
    layer.setVisible(false);
    EXPECT_TRUE(gate.running());

    // Nobody there for 30 s: everything holds but what answers work going on.
    MotionGate spinner(&page, &clock);
    spinner.setAnswering(true);
    time.ms += MotionRules::kAttentionMs;
    clock.recheck();
    EXPECT_FALSE(gate.running());
    EXPECT_TRUE(spinner.running());
    clock.noteInput();
    EXPECT_TRUE(gate.running());

    // A hidden window holds even the answers.
    window.hide();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QCoreApplication::instance()->removeEventFilter(&clock);
    EXPECT_FALSE(spinner.running());
    EXPECT_FALSE(gate.running());
}

// On screen: some pixel of the item inside its window and inside every clipping item above it.
TEST(MotionClock, OnScreenIsInsideTheWindowAndEveryClip)
{
    QQuickWindow window;
    window.resize(400, 300);
    QQuickItem viewport(window.contentItem()); // a scrolled view: it clips, its content moves under it
    viewport.setClip(true);
    viewport.setSize(QSizeF(200, 200));
    QQuickItem content(&viewport);
    content.setSize(QSizeF(200, 1000));
    QQuickItem item(&content);
    item.setSize(QSizeF(40, 40));
    struct Case {
        QPointF at;        // the item in the content
        double scrolled;   // how far the content is scrolled up
        bool onScreen;
    } cases[] = {
        {{10, 10}, 0, true},
        {{180, 10}, 0, true},    // partly past the view's edge
        {{210, 10}, 0, false},   // past it
        {{10, 400}, 0, false},   // below the view
        {{10, 400}, 300, true},  // scrolled into it
        {{10, 10}, 300, false},  // scrolled out of it
    };
    for (const Case &c : cases) {
        item.setPosition(c.at);
        content.setY(-c.scrolled);
        EXPECT_EQ(MotionClock::onScreen(&item), c.onScreen) << c.at.x() << "," << c.at.y() << " scrolled " << c.scrolled;
    }
    viewport.setClip(false);
    item.setPosition(QPointF(10, 10));
    content.setY(-300); // out of the unclipped view and above the window
    EXPECT_FALSE(MotionClock::onScreen(&item));
    item.setParentItem(nullptr);
    EXPECT_FALSE(MotionClock::onScreen(&item)) << "in no window";
}

// A live mascot scrolled out of its view goes on with its motion but asks for no frame; back in view it draws
// again from where the motion is.
TEST(MotionGate, AMascotOutOfViewAsksForNoFrame)
{
    QQuickWindow window;
    window.resize(300, 200);
    OndrelMascotItem mascot; // placed as QML places it, after it is made
    mascot.setParentItem(window.contentItem());
    mascot.setSize(QSizeF(40, 40));
    int frames = 0;
    QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&frames] { ++frames; });
    window.show();
    ASSERT_TRUE(exposed(window));
    ASSERT_TRUE(mascot.live());
    ASSERT_TRUE(waitUntil([&] { return frames > 3; }));

    mascot.setPosition(QPointF(500, 10));
    const int movedAt = frames;
    ASSERT_TRUE(waitUntil([&] { return frames > movedAt; })); // the frame without it
    const int hidden = frames;
    const double from = mascot.time();
    ASSERT_TRUE(waitUntil([&] { return mascot.time() > from + 0.3; }));
    EXPECT_EQ(frames, hidden);

    mascot.setPosition(QPointF(10, 10));
    EXPECT_TRUE(waitUntil([&] { return frames > hidden + 3; }));
}

// Two decorations moving on one screen step on the same beat, so the window draws once a beat rather than once
// for each of them at the display's rate; held, a decoration's time stays where it was and goes on from there,
// and the beat stops once nothing listens.
TEST(AmbientTicker, DecorationsStepTogetherAndHoldTheirTime)
{
    QQuickWindow window;
    window.resize(300, 200);
    OndrelMascotItem mascot; // placed as QML places it, after it is made
    mascot.setParentItem(window.contentItem());
    mascot.setSize(QSizeF(40, 40));
    QQuickItem glint(window.contentItem());
    glint.setSize(QSizeF(20, 20));
    AmbientTime time(&glint);
    time.setRunning(true);
    AmbientTime slow(&glint); // a decoration whose frames cost more steps on every other beat
    slow.setBeatsPerStep(2);
    slow.setRunning(true);
    int slowSteps = 0;
    QObject::connect(&slow, &AmbientTime::secondsChanged, &window, [&slowSteps] { ++slowSteps; });
    int frames = 0, beats = 0;
    QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&frames] { ++frames; });
    QObject::connect(&AmbientTicker::instance(), &AmbientTicker::beat, &window, [&beats] { ++beats; });
    window.show();
    ASSERT_TRUE(exposed(window));
    ASSERT_TRUE(waitUntil([&] { return frames > 2 && time.seconds() > 0; }));

    const int framesFrom = frames, beatsFrom = beats, slowFrom = slowSteps;
    const double secondsFrom = time.seconds(), mascotFrom = mascot.time();
    ASSERT_TRUE(waitUntil([&] { return beats >= beatsFrom + 8; }));
    QCoreApplication::processEvents();
    EXPECT_GT(time.seconds(), secondsFrom);
    EXPECT_GT(mascot.time(), mascotFrom);
    EXPECT_LE(frames - framesFrom, beats - beatsFrom + 1) << "one frame a beat for both";
    EXPECT_NEAR(slowSteps - slowFrom, (beats - beatsFrom) / 2.0, 1.0);
    slow.setRunning(false);

    time.setRunning(false);
    const double held = time.seconds();
    const int heldAt = beats;
    ASSERT_TRUE(waitUntil([&] { return beats >= heldAt + 3; }));
    EXPECT_DOUBLE_EQ(time.seconds(), held);
    time.setRunning(true);
    ASSERT_TRUE(waitUntil([&] { return time.seconds() > held; }));
    EXPECT_LT(time.seconds(), held + 0.5) << "goes on from the held time, not the clock's";

    time.setRunning(false);
    mascot.setAnimate(false);
    EXPECT_FALSE(AmbientTicker::instance().running());
}
