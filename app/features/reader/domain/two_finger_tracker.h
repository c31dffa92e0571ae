#pragma once

#include <QHash>
#include <QList>
#include <QPointF>

#include <optional>
#include <utility>

// Two landings count as one two-finger touch when at most 200 ms (200,000 µs) lie between them.
bool landedTogether(qint64 firstUs, qint64 secondUs);

enum class TwoFingerKind { none, pinch, swipe };

// How a pair of fingers ended when a finger lifted: a tap, a pinch to a new text size, or a vertical swipe with
// its mean travel (negative: up the screen).
struct TwoFingerEnd {
    enum class Kind { tap, pinch, swipe };
    Kind kind = Kind::tap;
    double size = 0;
    double travel = 0;
    bool operator==(const TwoFingerEnd &) const = default;
};

// The reader's two-finger gestures as a pure state machine: it pairs two fingers that land together, classifies
// the pair as a pinch (a new text size) or a vertical swipe, reports steps while they move and an end result
// when the first of them lifts; a tap is a pair that lifts soon without moving. Time stamps are microseconds; it
// knows nothing of views or timers.
class ReaderTwoFingerTracker
{
public:
    bool pinchEnabled = true;
    bool swipeEnabled = true;

    // A landing; true when it formed a new pair.
    bool down(int id, QPointF at, qint64 us, double startSize);
    // A move; true when it produced a step to show (just classified, a new pinch size, a new swipe travel).
    bool move(int id, QPointF at);
    std::optional<TwoFingerEnd> up(int id, qint64 us);
    void cancel(int id) { release(id, false, 0); }

    bool isPaired(int id) const { return m_pair && (m_pair->first == id || m_pair->second == id); }
    bool paired() const { return m_pair.has_value(); }
    TwoFingerKind kind() const { return m_kind; }
    double currentSize() const { return m_currentSize; }
    double swipeTravel() const { return m_travel; }
    // The text size for a ratio of the fingers' distance to their starting distance: rounded, within 15..60.
    double sizeFor(double ratio) const;

private:
    std::optional<TwoFingerEnd> release(int id, bool ended, qint64 us);

    QHash<int, QPointF> m_positions;
    QList<std::pair<int, qint64>> m_downs; // in landing order
    std::optional<std::pair<int, int>> m_pair;
    qint64 m_pairedAt = 0;
    QPointF m_start1;
    QPointF m_start2;
    double m_startDistance = 1;
    double m_startSize = 0;
    double m_currentSize = 0;
    TwoFingerKind m_kind = TwoFingerKind::none;
    double m_travel = 0;
    bool m_moved = false;
};
