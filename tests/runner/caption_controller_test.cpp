/*
 * Checks how a button rectangle and a sequence of pointer calls become hover and press reports and
 * maximize toggles. A Recorder hands the controller its two callbacks and keeps what they deliver,
 * so a test sets the rectangle first, moves the pointer and then compares the whole list of
 * states. The last test takes the longer path: mouse events sent to a window pass through the
 * event filter into the same kind of controller.
 */
#include "caption_controller.h"

#include <QCborArray>
#include <QCborMap>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QWindow>
#include <gtest/gtest.h>

namespace {

// The controller is declared last, so the list and the counter its callbacks write to exist before
// it and outlive it. The callbacks hold this, so a copy would still report into the original
// Recorder.
struct Recorder {
    QList<QPair<bool, bool>> states;
    int toggles = 0;
    CaptionController controller{[this](bool h, bool p) { states.append({h, p}); }, [this] { ++toggles; }};
};

// The parameters stay QCborValue to keep the number type a test passes: 10.0 and qint64(10) are
// treated differently by the controller.
QCborMap rect(QCborValue x, QCborValue y, QCborValue w, QCborValue h)
{
    QCborMap map;
    map.insert(QStringLiteral("x"), x);
    map.insert(QStringLiteral("y"), y);
    map.insert(QStringLiteral("w"), w);
    map.insert(QStringLiteral("h"), h);
    return map;
}

using State = QPair<bool, bool>;

} // namespace

TEST(CaptionController, RectangleEdgesAreInclusiveLeftTopExclusiveRightBottom)
{
    Recorder r;
    r.controller.setMaximizeButton(rect(1000.0, 0.0, 46.0, 32.0));
    EXPECT_TRUE(r.controller.isOver({1000, 0}));
    // A width of 46 from 1000 covers 1000 to 1045, and a height of 32 covers rows 0 to 31.
    EXPECT_TRUE(r.controller.isOver({1045, 31}));
    EXPECT_FALSE(r.controller.isOver({1046, 0}));
    EXPECT_FALSE(r.controller.isOver({1000, 32}));
    EXPECT_FALSE(r.controller.isOver({999, 10}));
}

TEST(CaptionController, ArgumentRules)
{
    struct Case {
        const char *name;
        QCborValue argument;
        QRect expected;
    };
    // Truncation applies to the edges, not to the size: 10.7 + 46.6 = 57.3 gives a right edge of
    // 57, and 57 - 10 is 47, where truncating the width alone would give 46. Off means the default
    // QRect, which differs from an empty one at (5, 5).
    const Case cases[] = {
        {"fractions truncate toward zero", rect(10.7, 2.2, 46.6, 31.9), QRect(10, 2, 47, 32)},
        {"integers count as zero", rect(qint64(10), 0.0, 46.0, 32.0), QRect(0, 0, 46, 32)},
        {"missing keys count as zero", QCborMap{{QStringLiteral("w"), 20.0}, {QStringLiteral("h"), 10.0}},
         QRect(0, 0, 20, 10)},
        {"zero width is off", rect(5.0, 5.0, 0.0, 32.0), QRect()},
        {"null is off", QCborValue(QCborValue::Null), QRect()},
        {"a list is off", QCborValue(QCborArray({1.0, 2.0})), QRect()},
    };
    for (const Case &c : cases) {
        Recorder r;
        r.controller.setMaximizeButton(c.argument);
        EXPECT_EQ(r.controller.buttonRect(), c.expected) << c.name;
    }
}

TEST(CaptionController, TurningOffResetsAReportedHover)
{
    Recorder r;
    r.controller.setMaximizeButton(rect(0.0, 0.0, 40.0, 30.0));
    r.controller.pointerMoved({5, 5});
    // Removing the button must end the hover by itself, as no pointer call follows to do it.
    r.controller.setMaximizeButton(QCborValue(QCborValue::Null));
    EXPECT_EQ(r.states, (QList<State>{{true, false}, {false, false}}));
    r.controller.setMaximizeButton(QCborValue(QCborValue::Null));
    EXPECT_EQ(r.states.size(), 2) << "an unchanged state is not sent again";
}

TEST(CaptionController, PressAndReleaseSequences)
{
    {
        Recorder r;
        r.controller.setMaximizeButton(rect(100.0, 0.0, 46.0, 32.0));
        EXPECT_TRUE(r.controller.pointerPressed({110, 10}));
        EXPECT_TRUE(r.controller.pointerReleased({110, 10}));
        // A press with no move before it reports hover and press together, and the release keeps
        // the hover.
        EXPECT_EQ(r.states, (QList<State>{{true, true}, {true, false}}));
        EXPECT_EQ(r.toggles, 1);
    }
    {
        Recorder r; // pressed elsewhere, released over the button: no toggle
        r.controller.setMaximizeButton(rect(100.0, 0.0, 46.0, 32.0));
        EXPECT_FALSE(r.controller.pointerPressed({10, 10}));
        // The release is still claimed over the button, but only a press that began there makes it
        // toggle.
        EXPECT_TRUE(r.controller.pointerReleased({110, 10}));
        EXPECT_EQ(r.toggles, 0);
    }
    {
        Recorder r; // a double click: press, release, double-click press, release toggles twice
        r.controller.setMaximizeButton(rect(100.0, 0.0, 46.0, 32.0));
        r.controller.pointerPressed({110, 10});
        r.controller.pointerReleased({110, 10});
        r.controller.pointerPressed({110, 10});
        EXPECT_EQ(r.toggles, 1) << "the double-click press itself does not toggle";
        r.controller.pointerReleased({110, 10});
        EXPECT_EQ(r.toggles, 2);
    }
    {
        Recorder r; // hover on, then the pointer leaves the window
        r.controller.setMaximizeButton(rect(100.0, 0.0, 46.0, 32.0));
        EXPECT_TRUE(r.controller.pointerMoved({120, 5}));
        // The second move is claimed as well yet adds no state, since only changes are reported.
        EXPECT_TRUE(r.controller.pointerMoved({121, 5}));
        r.controller.pointerLeft();
        EXPECT_EQ(r.states, (QList<State>{{true, false}, {false, false}}));
    }
}

TEST(CaptionEventFilter, KeepsButtonEventsFromTheViewAndMapsToPhysicalPixels)
{
    QWindow window;
    window.resize(400, 300);
    Recorder r;
    new CaptionEventFilter(&window, &r.controller);
    const qreal dpr = window.devicePixelRatio();
    // The rectangle is in physical pixels while the events below are in logical ones. At a ratio
    // of 2 it spans x 600 to 679 and y 0 to 59, and the event at (310, 10) maps to (620, 20),
    // inside it.
    r.controller.setMaximizeButton(rect(300.0 * dpr, 0.0, 40.0 * dpr, 30.0 * dpr));

    const auto send = [&](QEvent::Type type, QPointF pos) {
        QMouseEvent event(type, pos, window.mapToGlobal(pos), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        // A QMouseEvent starts out accepted, so without this isAccepted would not show that a
        // receiver took it.
        event.setAccepted(false);
        return QCoreApplication::sendEvent(&window, &event) && event.isAccepted();
    };
    send(QEvent::MouseButtonPress, QPointF(310, 10));
    send(QEvent::MouseButtonRelease, QPointF(310, 10));
    EXPECT_EQ(r.toggles, 1);
    EXPECT_EQ(r.states, (QList<State>{{true, true}, {true, false}}));
    // The last report still has the hover on, and a press outside the button does not clear it.
    send(QEvent::MouseButtonPress, QPointF(50, 10));
    EXPECT_EQ(r.states.size(), 2) << "a press elsewhere belongs to the view";
}
