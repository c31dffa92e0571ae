#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QPointF>
#include <QSet>
#include <functional>
#include <optional>

class QTouchEvent;

// Multi-tap gate of the reader bars: a required count of 1 or less answers at once; otherwise taps count up
// while at most 350 ms lie between them, and the gate answers true (and forgets) when the count is reached.
// Times are monotonic microseconds.
class ToolbarTapGate
{
public:
    bool registerTap(int requiredCount, qint64 nowUs);
    void reset() { m_count = 0; m_last.reset(); }

private:
    int m_count = 0;
    std::optional<qint64> m_last;
};

// A second tap less than 300 ms after and within 24 px of the remembered one is a double tap (times in
// monotonic microseconds).
class DoubleTapGate
{
public:
    bool registerTap(QPointF position, qint64 nowUs);
    void reset() { m_last.reset(); }

private:
    struct Tap {
        QPointF at;
        qint64 us;
    };
    std::optional<Tap> m_last;
};

// The reading surfaces raise the platform's touch slop to at least this many logical pixels.
inline constexpr double kReaderTouchSlop = 18;
// The slop over a reading surface: the platform's when it is at least 18 px, else 18 (also when it has none).
inline double readerTouchSlop(std::optional<double> platformSlop)
{
    return platformSlop && *platformSlop >= kReaderTouchSlop ? *platformSlop : kReaderTouchSlop;
}
// The same for this platform's drag distance.
double readerTouchSlop();

// The pointers down on a reading surface and the two-finger gesture they make. A pointer that goes down within
// 200 ms (either way, inclusive) of one already down pairs with it (the latest such one); while a gesture lasts
// every further pointer joins it, and it ends when the last of its pointers lifts. Calls for a pointer already
// down, or a release of one never seen, change nothing (a touch may reach a surface twice: filtered and direct).
// Landing times are microseconds.
class TwoFingerTracker
{
public:
    enum class Down { single, secondFinger, joined, known };
    struct DownResult {
        Down kind = Down::single;
        QPointF partnerAt; // for secondFinger: where the partner went down
    };
    DownResult down(int id, QPointF at, qint64 us);
    enum class Up { notInGesture, stillInGesture, lastLifted };
    Up release(int id);
    bool active() const { return !m_multi.isEmpty(); }
    void clear();

    // Feeds the pressed and released points of a touch event (positions in scene coordinates; presses only
    // where `takes` agrees) and answers the midpoint (scene) when a second finger came down, and whether the
    // gesture's last finger lifted.
    struct TouchOutcome {
        std::optional<QPointF> secondFingerAt;
        bool ended = false;
    };
    TouchOutcome feed(const QTouchEvent &event, const std::function<bool(QPointF)> &takes = {});

private:
    struct Pointer {
        int id;
        QPointF at;
        qint64 downAt;
    };
    QList<Pointer> m_pointers;
    QSet<int> m_multi;
};

class QQuickItem;
class QQuickWindow;

// Watches the touches of an item's window for a two-finger gesture that begins over the item. The window sees
// every touch before any item or handler grabs it, so the release of a finger whose press another view took is
// not missed; the watcher only looks and never takes an event.
class TwoFingerWatch : public QObject
{
public:
    using Handler = std::function<void(const TwoFingerTracker::TouchOutcome &)>;
    TwoFingerWatch(QQuickItem *item, Handler handler);
    ~TwoFingerWatch() override;
    bool active() const { return m_tracker.active(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void attach(QQuickWindow *window);

    QQuickItem *m_item;
    Handler m_handler;
    QPointer<QQuickWindow> m_window;
    TwoFingerTracker m_tracker;
};
