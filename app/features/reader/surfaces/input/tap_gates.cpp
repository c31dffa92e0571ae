/*
 * Decides from positions and microsecond times whether taps form a multi-tap and whether touches
 * form a two-finger gesture. The two tap gates remember the run in progress and forget it when
 * they answer true. TwoFingerWatch filters the touch events of the item's window, feeds them to
 * its tracker, and calls its handler when a second finger lands or the gesture ends. Presses count
 * only over the item but releases count anywhere, so a finger that slid off the item still ends
 * the gesture.
 */
#include "features/reader/surfaces/input/tap_gates.h"

#include "features/reader/domain/two_finger_tracker.h"

#include <QGuiApplication>
#include <QLineF>
#include <QStyleHints>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTouchEvent>

double readerTouchSlop()
{
    const QStyleHints *hints = QGuiApplication::styleHints();
    return readerTouchSlop(hints ? std::optional<double>(hints->startDragDistance()) : std::nullopt);
}

bool ToolbarTapGate::registerTap(int requiredCount, qint64 nowUs)
{
    if (requiredCount <= 1) {
        reset();
        return true;
    }
    // The gap is measured from the tap before, not from the first: with a count of 3, taps at 0,
    // 300 and 600 ms answer true, while 0, 300 and 700 ms leave the count at 1.
    if (!m_last || nowUs - *m_last > 350'000)
        m_count = 1;
    else
        ++m_count;
    m_last = nowUs;
    if (m_count >= requiredCount) {
        reset();
        return true;
    }
    return false;
}

bool DoubleTapGate::registerTap(QPointF position, qint64 nowUs)
{
    if (m_last && nowUs - m_last->us < 300'000 && QLineF(m_last->at, position).length() <= 24) {
        // Forgetting the pair makes a third quick tap the first of a new pair, not a double tap
        // with the second.
        m_last.reset();
        return true;
    }
    // A tap too late or too far away is not lost: it replaces the remembered one.
    m_last = Tap{position, nowUs};
    return false;
}

TwoFingerTracker::DownResult TwoFingerTracker::down(int id, QPointF at, qint64 us)
{
    for (const Pointer &p : std::as_const(m_pointers))
        if (p.id == id)
            return {Down::known, {}};
    if (!m_multi.isEmpty()) {
        m_pointers.append({id, at, us});
        m_multi.insert(id);
        return {Down::joined, {}};
    }
    const Pointer *partner = nullptr;
    for (const Pointer &p : std::as_const(m_pointers))
        if (landedTogether(p.downAt, us))
            partner = &p;
    // Copied before the append below, which may move the list's storage and leave the partner
    // pointer dangling.
    const std::optional<Pointer> found = partner ? std::optional<Pointer>(*partner) : std::nullopt;
    m_pointers.append({id, at, us});
    if (!found)
        return {Down::single, {}};
    m_multi.insert(found->id);
    m_multi.insert(id);
    return {Down::secondFinger, found->at};
}

TwoFingerTracker::Up TwoFingerTracker::release(int id)
{
    m_pointers.removeIf([id](const Pointer &p) { return p.id == id; });
    // A pointer that never paired is missing from m_multi, so lifting it ends no gesture.
    if (!m_multi.remove(id))
        return Up::notInGesture;
    return m_multi.isEmpty() ? Up::lastLifted : Up::stillInGesture;
}

void TwoFingerTracker::clear()
{
    m_pointers.clear();
    m_multi.clear();
}

TwoFingerTracker::TouchOutcome TwoFingerTracker::feed(const QTouchEvent &event,
                                                      const std::function<bool(QPointF)> &takes)
{
    TouchOutcome out;
    // Qt stamps touches in milliseconds; the tracker compares microseconds.
    const qint64 us = qint64(event.timestamp()) * 1000;
    for (const QEventPoint &p : event.points()) {
        if (p.state() == QEventPoint::Pressed) {
            // A refused press is never stored, so its later release changes nothing.
            if (takes && !takes(p.scenePosition()))
                continue;
            const DownResult r = down(p.id(), p.scenePosition(), us);
            if (r.kind == Down::secondFinger)
                out.secondFingerAt = (r.partnerAt + p.scenePosition()) / 2;
        } else if (p.state() == QEventPoint::Released) {
            if (release(p.id()) == Up::lastLifted)
                out.ended = true;
        }
    }
    if (event.type() == QEvent::TouchCancel) {
        // active() has to be read before clear(): a cancel in mid-gesture is reported as its end,
        // a cancel of a lone finger is not.
        out.ended = out.ended || active();
        clear();
    }
    return out;
}

TwoFingerWatch::TwoFingerWatch(QQuickItem *item, Handler handler)
    : QObject(item), m_item(item), m_handler(std::move(handler))
{
    // The item may have no window yet, or move to another; attach() copes with null and runs again
    // on each change.
    connect(item, &QQuickItem::windowChanged, this, &TwoFingerWatch::attach);
    attach(item->window());
}

TwoFingerWatch::~TwoFingerWatch()
{
    if (m_window)
        m_window->removeEventFilter(this);
}

void TwoFingerWatch::attach(QQuickWindow *window)
{
    if (m_window)
        m_window->removeEventFilter(this);
    // Releases in the former window no longer arrive here, so pointers kept from it would count as
    // down for good.
    m_tracker.clear();
    m_window = window;
    if (m_window)
        m_window->installEventFilter(this);
}

bool TwoFingerWatch::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type t = event->type();
    if (watched == m_window
        && (t == QEvent::TouchBegin || t == QEvent::TouchUpdate || t == QEvent::TouchEnd || t == QEvent::TouchCancel)) {
        const auto over = [this](QPointF scene) {
            return m_item->isVisible() && m_item->isEnabled() && m_item->contains(m_item->mapFromScene(scene));
        };
        const TwoFingerTracker::TouchOutcome out = m_tracker.feed(*static_cast<QTouchEvent *>(event), over);
        // The handler runs inside the filter, before the window passes the touch on, so a press
        // made from the same touch already finds active() true.
        if (out.secondFingerAt || out.ended)
            m_handler(out);
    }
    return false;
}
