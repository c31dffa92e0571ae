/*
 * Recognises two-finger taps, pinches and vertical swipes from single pointer events. down() pairs
 * two fingers that land close together and records their start; move() measures against that start
 * and settles on pinch or swipe, a choice that then holds until the pair ends; release() reports
 * the outcome and clears the pair. Times are in microseconds, and one pair is tracked at a time.
 */
#include "features/reader/domain/two_finger_tracker.h"

#include <QLineF>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kTapSlop = 18;
constexpr qint64 kTapUs = 300'000;
constexpr double kPinchShare = 0.06;
constexpr double kPinchWithSwipe = 32;
constexpr double kSwipeTravel = 24;

double length(QPointF d)
{
    return std::hypot(d.x(), d.y());
}

// Both fingers must travel at least 24 vertically, the same way, and each more vertically than
// horizontally. Moves of (5, 30) and (10, 26) qualify; (5, 30) and (10, 20) do not.
bool sameWayVertically(QPointF d1, QPointF d2)
{
    if (std::abs(d1.y()) < kSwipeTravel || std::abs(d2.y()) < kSwipeTravel)
        return false;
    if ((d1.y() > 0) != (d2.y() > 0))
        return false;
    return std::abs(d1.y()) > std::abs(d1.x()) && std::abs(d2.y()) > std::abs(d2.x());
}

} // namespace

bool landedTogether(qint64 firstUs, qint64 secondUs)
{
    return std::abs(secondUs - firstUs) <= 200'000;
}

double ReaderTwoFingerTracker::sizeFor(double ratio) const
{
    // Rounds to a whole size, then limits it to 15 to 60: a start of 18 at ratio 1.3 gives 23.4,
    // hence 23.
    return std::clamp(double(std::lround(m_startSize * ratio)), 15.0, 60.0);
}

bool ReaderTwoFingerTracker::down(int id, QPointF at, qint64 us, double startSize)
{
    m_positions.insert(id, at);
    // A pointer seen again keeps its place in landing order.
    const auto known = std::find_if(m_downs.begin(), m_downs.end(), [id](const auto &d) { return d.first == id; });
    if (known != m_downs.end())
        known->second = us;
    else
        m_downs.append({id, us});
    if (m_pair)
        return false;
    std::optional<std::pair<int, qint64>> partner;
    for (const auto &d : std::as_const(m_downs)) {
        if (d.first == id || !landedTogether(d.second, us))
            continue;
        // Among several candidates the latest to land wins.
        if (!partner || d.second > partner->second)
            partner = d;
    }
    if (!partner)
        return false;
    const QPointF first = m_positions.value(partner->first);
    const double distance = QLineF(first, at).length();
    // The pinch ratio divides by this distance, so nearly coincident fingers are not paired.
    if (distance < 1)
        return false;
    m_pair = std::make_pair(partner->first, id);
    // A tap's duration counts from the first finger's landing, not from the pairing.
    m_pairedAt = partner->second;
    m_start1 = first;
    m_start2 = at;
    m_startDistance = distance;
    m_startSize = m_currentSize = startSize;
    m_kind = TwoFingerKind::none;
    m_travel = 0;
    m_moved = false;
    return true;
}

bool ReaderTwoFingerTracker::move(int id, QPointF at)
{
    if (!m_positions.contains(id))
        return false;
    m_positions.insert(id, at);
    if (!isPaired(id))
        return false;
    const QPointF d1 = m_positions.value(m_pair->first) - m_start1;
    const QPointF d2 = m_positions.value(m_pair->second) - m_start2;
    // Stays set even if the fingers return, so the gesture can no longer end as a tap.
    if (length(d1) > kTapSlop || length(d2) > kTapSlop)
        m_moved = true;
    const double distance = QLineF(m_positions.value(m_pair->first), m_positions.value(m_pair->second)).length();
    switch (m_kind) {
    case TwoFingerKind::swipe: {
        const double travel = (d1.y() + d2.y()) / 2;
        if (travel == m_travel)
            return false;
        m_travel = travel;
        return true;
    }
    case TwoFingerKind::pinch: {
        const double size = sizeFor(distance / m_startDistance);
        if (size == m_currentSize)
            return false;
        m_currentSize = size;
        return true;
    }
    case TwoFingerKind::none:
        break;
    }
    const double change = std::abs(distance - m_startDistance);
    // With swipes enabled a pinch needs more change, so that slightly uneven swipes are not taken
    // for one. At a start distance of 200 the threshold is 32, or 12 with swipes off; at 600 it is
    // 36 either way.
    const double threshold = std::max(kPinchShare * m_startDistance, swipeEnabled ? kPinchWithSwipe : 0.0);
    const bool pinches = change > threshold;
    if (pinchEnabled && pinches) {
        m_kind = TwoFingerKind::pinch;
        m_currentSize = sizeFor(distance / m_startDistance);
        return true;
    }
    // A spreading or closing movement never becomes a swipe.
    if (!swipeEnabled || pinches)
        return false;
    if (!sameWayVertically(d1, d2))
        return false;
    m_kind = TwoFingerKind::swipe;
    m_travel = (d1.y() + d2.y()) / 2;
    return true;
}

std::optional<TwoFingerEnd> ReaderTwoFingerTracker::up(int id, qint64 us)
{
    return release(id, true, us);
}

std::optional<TwoFingerEnd> ReaderTwoFingerTracker::release(int id, bool ended, qint64 us)
{
    m_positions.remove(id);
    m_downs.removeIf([id](const auto &d) { return d.first == id; });
    if (!isPaired(id))
        return std::nullopt;
    std::optional<TwoFingerEnd> result;
    if (ended) {
        switch (m_kind) {
        case TwoFingerKind::swipe:
            result = TwoFingerEnd{TwoFingerEnd::Kind::swipe, 0, m_travel};
            break;
        case TwoFingerKind::pinch:
            // A pinch that came back to its starting size yields no result.
            if (m_currentSize != m_startSize)
                result = TwoFingerEnd{TwoFingerEnd::Kind::pinch, m_currentSize, 0};
            break;
        case TwoFingerKind::none:
            if (!m_moved && us - m_pairedAt <= kTapUs)
                result = TwoFingerEnd{TwoFingerEnd::Kind::tap, 0, 0};
            break;
        }
    }
    // Lifting either finger ends the pair, whether or not there is a result. The other finger
    // keeps its landing time, so only a finger landing within 200 ms of that can pair with it.
    m_pair.reset();
    m_kind = TwoFingerKind::none;
    m_travel = 0;
    return result;
}
