/*
 * Turns presses, releases, touches and wheel steps over a reading surface into signals for page
 * turns, toolbar toggles, edge swipes and two-finger gestures. Presses reach pressed() and
 * released() by two routes: through the child filter when a child item gets the event, or directly
 * when this item does. A press stores its origin; the release takes it back and is tested in a
 * fixed order: edge swipe, then link or no tap, then tap by zone. A second finger clears the
 * origin, so the releases that follow yield no tap.
 */
#include "features/reader/surfaces/input/reader_input_area.h"

#include "features/reader/surfaces/paragraph/reader_paragraph_item.h"

#include <QMouseEvent>
#include <QTouchEvent>
#include <QWheelEvent>

ReaderInputArea::ReaderInputArea(QQuickItem *parent) : QQuickItem(parent)
{
    // Without this flag Qt Quick does not call childMouseEventFilter(), and presses on the
    // paragraphs would go unnoticed.
    setFiltersChildMouseEvents(true);
    setAcceptedMouseButtons(Qt::LeftButton);
    m_fingers = new TwoFingerWatch(this, [this](const TwoFingerTracker::TouchOutcome &out) { touched(out); });
    // Runs from here on without a restart, so the times given to both gates share one origin;
    // m_watch starts again with each press.
    m_clock.start();
}

bool ReaderInputArea::childMouseEventFilter(QQuickItem *item, QEvent *event)
{
    Q_UNUSED(item);
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease) {
        auto *mouse = static_cast<QSinglePointEvent *>(event); // a touch press is no QMouseEvent
        if (mouse->button() != Qt::LeftButton)
            return false; // a secondary click on a paragraph is no reader tap
        // The event's own position is relative to the child that received it, so the point is
        // taken through the scene.
        const QPointF local = mapFromScene(mouse->scenePosition());
        if (event->type() == QEvent::MouseButtonPress)
            pressed(local);
        else
            released(local);
    }
    return false; // watch only: the paragraph keeps its press
}

void ReaderInputArea::mousePressEvent(QMouseEvent *event)
{
    pressed(event->position());
    // Accepting the press is what brings the matching release to this item.
    event->accept();
}

void ReaderInputArea::mouseReleaseEvent(QMouseEvent *event)
{
    released(event->position());
}

void ReaderInputArea::touched(const TwoFingerTracker::TouchOutcome &out)
{
    if (out.secondFingerAt) {
        // The tap or swipe in progress is no longer one.
        m_origin.reset();
        m_toolbarGate.reset();
        m_doubleGate.reset();
        const QPointF local = mapFromScene(*out.secondFingerAt);
        emit twoFingerStarted(local.x(), local.y());
    }
    if (out.ended)
        emit twoFingerEnded();
}

void ReaderInputArea::pressed(QPointF local)
{
    // A press during a gesture stores no origin, so its release ends at the first check in
    // released().
    if (m_fingers->active())
        return;
    emit pointerDown();
    m_serial = ReaderPointerSerial::nextPress();
    m_origin = local;
    m_watch.start();
}

void ReaderInputArea::released(QPointF local)
{
    if (!m_origin)
        return;
    const QPointF origin = *m_origin;
    // Cleared before anything is emitted, so a second release without a new press does nothing.
    m_origin.reset();
    const double dx = local.x() - origin.x();
    const double dy = local.y() - origin.y();
    if (isEdgeSwipe(dx, dy, width())) {
        emit edgeSwiped(dx < 0, origin.y());
        // A swipe is no tap: the taps before it count towards neither gate.
        m_toolbarGate.reset();
        m_doubleGate.reset();
        return;
    }
    if (m_serial == ReaderPointerSerial::lastLinkPointer() || !isReaderTap(m_watch.elapsed(), dx, dy, readerTouchSlop())) {
        m_toolbarGate.reset();
        m_doubleGate.reset();
        return;
    }
    const qint64 now = m_clock.nsecsElapsed() / 1000; // the gates compare microseconds
    // Registered before the zone is looked at: of two quick taps at the side the first turns the
    // page and the second does not.
    const bool doubleTap = m_doubleGate.registerTap(local, now);
    const PageTapZone zone = pageTapZone(local.x(), width(), m_tapZoneMode);
    if (zone == PageTapZone::middle) {
        m_consumed = false;
        emit middleTapped(local.x(), local.y(), doubleTap);
        // Read straight after the emit, so consumeTap() has to be called while the handler runs,
        // not later.
        if (std::exchange(m_consumed, false)) {
            m_toolbarGate.reset();
            return;
        }
        if (m_toolbarGate.registerTap(m_toolbarTapCount, now))
            emit toolbarToggleRequested();
        return;
    }
    // A side tap breaks a run of middle taps: with a count of 2, middle, side, middle toggles
    // nothing.
    m_toolbarGate.reset();
    if (!doubleTap)
        emit turnRequested(zone == PageTapZone::forward, local.y());
}

void ReaderInputArea::wheelEvent(QWheelEvent *event)
{
    const int turn = m_wheel.add(qint64(event->timestamp()), wheelScrollPixels(event->pixelDelta(), event->angleDelta()));
    if (turn != 0)
        emit wheelTurned(turn > 0);
    event->accept();
}

int ReaderInputArea::sliceStartAt(double x, double y) const
{
    // The deepest item under the point, looking for a paragraph on the way down.
    const QQuickItem *item = this;
    QPointF p(x, y);
    while (item) {
        if (auto *paragraph = qobject_cast<const ReaderParagraphItem *>(item))
            return paragraph->property("sliceStart").toInt();
        // childAt() sees direct children only and expects the item's own coordinates, so the point
        // is mapped anew at each level: x 100 becomes 60 in a child placed at x 40.
        const QQuickItem *child = item->childAt(p.x(), p.y());
        if (!child)
            break;
        p = item->mapToItem(child, p);
        item = child;
    }
    return -1;
}
