/*
 * Turns raw touches and touchpad zooms of the window into two-finger commands, each sent as a
 * signal or, for brightness, written directly. The window's event filter passes touch points to
 * the pointer methods, which feed the tracker; what it reports while a pair moves drives the
 * preview and the HUD, and what it reports at the lift decides the command. Touchpad zooms skip
 * the tracker and keep their own running scale, but end in the same size commit. Two timers clean
 * up: one drops a preview whose size the settings never returned, the other hides the HUD.
 */
#include "features/reader/screen/gestures/reader_two_finger_gestures.h"

#include "core/desktop/screen_services.h"
#include "core/state/app_scope.h"

#include <QNativeGestureEvent>
#include <QTouchEvent>
#include <algorithm>
#include <cmath>

ReaderTwoFingerGestures::ReaderTwoFingerGestures(QQuickItem *parent) : QQuickItem(parent)
{
    // Qt Quick calls touchEvent only on items that opt in, and touchEvent is where a pair already
    // taken is accepted.
    setAcceptTouchEvents(true);
    // A pair once taken stays with the layer until it lifts.
    setKeepTouchGrab(true);
}

// The system brightness is reset only if a swipe really changed it here; with a writeBrightness
// hook ReaderBrightness was never written, so there is nothing to undo.
ReaderTwoFingerGestures::~ReaderTwoFingerGestures()
{
    // The layer lives as long as the reader screen: leaving the reader gives the brightness back.
    if (m_brightnessTouched && !writeBrightness) {
        auto restore = ReaderBrightness::instance().reset();
        Q_UNUSED(restore);
    }
}

Clock &ReaderTwoFingerGestures::clock() const
{
    return m_clock ? *m_clock : AppScope::instance().clock();
}

// Switching off the last enabled gesture also clears timers, preview and HUD, because the pointer
// methods return early from then on and would not do it. The parameter hides the method on(),
// hence this->on().
void ReaderTwoFingerGestures::setPinchEnabled(bool on)
{
    if (on == m_pinch)
        return;
    m_pinch = on;
    emit inputsChanged();
    if (!this->on())
        reset();
}

void ReaderTwoFingerGestures::setSwipeAction(const QString &action)
{
    if (action == m_swipeAction)
        return;
    m_swipeAction = action;
    emit inputsChanged();
    if (!on())
        reset();
}

void ReaderTwoFingerGestures::setTapEnabled(bool on)
{
    if (on == m_tap)
        return;
    m_tap = on;
    emit inputsChanged();
    if (!this->on())
        reset();
}

void ReaderTwoFingerGestures::setFontSize(double size)
{
    if (size == m_fontSize)
        return;
    m_fontSize = size;
    // The settings brought back the size handed over: the preview is no longer needed.
    if (m_pending && *m_pending == size) {
        // The timer must go together with the pending size, or it would fire later and clear the
        // preview of a newer pinch.
        m_commit.cancel();
        m_pending.reset();
        setPreview(std::nullopt);
    }
    emit inputsChanged();
}

void ReaderTwoFingerGestures::setEink(bool on)
{
    if (on == m_eink)
        return;
    m_eink = on;
    emit inputsChanged();
}

QString ReaderTwoFingerGestures::hudKind() const
{
    if (!m_hud)
        return {};
    return m_hud->brightness ? QStringLiteral("brightness") : QStringLiteral("size");
}

int ReaderTwoFingerGestures::hudNumber() const
{
    if (!m_hud)
        return 0;
    // Halves away from zero: 0.555 shows 56.
    return int(std::round(m_hud->brightness ? m_hud->value * 100 : m_hud->value));
}

QString ReaderTwoFingerGestures::hudText() const
{
    if (!m_hud)
        return {};
    return QString::number(hudNumber()) + (m_hud->brightness ? QStringLiteral("%") : QString());
}

void ReaderTwoFingerGestures::setPreview(std::optional<double> size)
{
    if (size == m_preview)
        return;
    m_preview = size;
    emit previewChanged();
}

void ReaderTwoFingerGestures::setHud(std::optional<Hud> hud)
{
    // Only none-to-none is filtered out. Setting a HUD always notifies, even with an equal value,
    // so callers that repeat values do their own check.
    if (!hud && !m_hud)
        return;
    m_hud = hud;
    emit hudChanged();
}

void ReaderTwoFingerGestures::pointerDown(int id, QPointF at, qint64 us)
{
    if (!on())
        return;
    // The tracker gets its settings at each press rather than in the setters, so a change made
    // while fingers are down counts from the next press.
    m_tracker.pinchEnabled = m_pinch;
    m_tracker.swipeEnabled = swipeOn();
    if (!m_tracker.down(id, at, us, m_fontSize))
        return;
    m_commit.cancel();
    m_pending.reset();
    m_grabbed = false;
    emit pairStarted();
    if (m_swipeAction == QLatin1String("brightness")) {
        m_startBrightness.reset();
        m_lastBrightness.reset();
        // Read at once on this platform; an unreadable brightness leaves the swipe without steps.
        m_startBrightness = readBrightness ? readBrightness() : ReaderBrightness::instance().current();
    }
}

void ReaderTwoFingerGestures::pointerMove(int id, QPointF at)
{
    if (!on() || !m_tracker.move(id, at))
        return;
    if (m_tracker.kind() == TwoFingerKind::swipe && m_swipeAction == QLatin1String("brightness"))
        onBrightnessStep();
    else if (m_tracker.kind() == TwoFingerKind::pinch)
        onPinchStep();
}

void ReaderTwoFingerGestures::onPinchStep()
{
    // A HUD still fading from the previous gesture would otherwise vanish in the middle of this
    // pinch.
    m_fade.cancel();
    if (!m_eink)
        setPreview(m_tracker.currentSize());
    setHud(Hud{false, m_tracker.currentSize()});
}

void ReaderTwoFingerGestures::onBrightnessStep()
{
    if (!m_startBrightness)
        return;
    double h = screenHeight.value_or(window() ? window()->height() : height());
    if (!(h > 0))
        return;
    // Half the height covers the whole brightness range, and negative travel brightens. With a
    // height of 800, a start of 0.5 and a travel of -100, the target is 0.5 + 100 / 400 = 0.75.
    // The floor of 0.02 keeps the screen from going fully dark.
    const double target = std::clamp(*m_startBrightness - m_tracker.swipeTravel() / (h * 0.5), 0.02, 1.0);
    // Steps below one per cent are not applied.
    if (m_lastBrightness && std::abs(target - *m_lastBrightness) < 0.01)
        return;
    // Stored only when applied, so slow movement adds up against the last written value until it
    // makes a full step.
    m_lastBrightness = target;
    m_brightnessTouched = true;
    if (writeBrightness) {
        writeBrightness(target);
    } else {
        auto set = ReaderBrightness::instance().set(target);
        Q_UNUSED(set);
    }
    m_fade.cancel();
    setHud(Hud{true, target});
}

void ReaderTwoFingerGestures::pointerUp(int id, qint64 us)
{
    if (!on())
        return;
    // Read before up(), which may end the pair; comparing both states makes the end run once, at
    // the lift that breaks the pair, and not for single fingers.
    const bool hadPair = m_tracker.paired();
    const std::optional<TwoFingerEnd> end = m_tracker.up(id, us);
    if (!hadPair || m_tracker.paired())
        return;
    emit pairEnded();
    if (!end) {
        reset();
        return;
    }
    switch (end->kind) {
    case TwoFingerEnd::Kind::pinch:
        commitSize(end->size);
        break;
    case TwoFingerEnd::Kind::swipe:
        // A travel of -75 asks for the next chapter and 75 for the previous one; 45 is under
        // kChapterTravel and does nothing.
        if (m_swipeAction == QLatin1String("chapter") && std::abs(end->travel) >= kChapterTravel)
            emit chapterRequested(end->travel < 0);
        fadeHud();
        break;
    case TwoFingerEnd::Kind::tap:
        if (m_tap)
            emit tapped();
        reset();
        break;
    }
}

void ReaderTwoFingerGestures::pointerCancel(int id)
{
    if (!on())
        return;
    const bool hadPair = m_tracker.paired();
    m_tracker.cancel(id);
    if (hadPair && !m_tracker.paired()) {
        emit pairEnded();
        reset();
    }
}

// The preview stays up while the settings store the size, so the text does not jump back to the
// old one in between. If fontSize has not come back as this size within kCommitMs, the preview is
// dropped. The signal goes last: a receiver that sets fontSize at once then finds m_pending
// filled, and setFontSize ends the wait.
void ReaderTwoFingerGestures::commitSize(double size)
{
    m_pending = size;
    m_commit.start(clock(), std::chrono::milliseconds(kCommitMs), [this] {
        m_pending.reset();
        setPreview(std::nullopt);
    });
    fadeHud();
    emit fontSizeCommitted(size);
}

void ReaderTwoFingerGestures::fadeHud()
{
    m_fade.start(clock(), std::chrono::milliseconds(kFadeMs), [this] { setHud(std::nullopt); });
}

void ReaderTwoFingerGestures::reset()
{
    m_commit.cancel();
    m_fade.cancel();
    m_pending.reset();
    setPreview(std::nullopt);
    setHud(std::nullopt);
}

void ReaderTwoFingerGestures::zoomBegin()
{
    if (!m_pinch)
        return;
    m_commit.cancel();
    m_pending.reset();
    // A set ratio also marks a zoom as under way; zoomStep and zoomEnd ignore calls without it.
    m_zoomRatio = 1.0;
}

// Steps multiply up and rounding applies only to the result, so small deltas are not lost. With a
// stored size of 18, two steps of 0.1 give a ratio of 1.21, then 21.78, shown as 22.
void ReaderTwoFingerGestures::zoomStep(double delta)
{
    if (!m_pinch || !m_zoomRatio)
        return;
    *m_zoomRatio *= 1.0 + delta;
    // As a finger pinch: the stored size times the scale, rounded, within 15..60.
    const double next = std::clamp(std::round(m_fontSize * *m_zoomRatio), 15.0, 60.0);
    if (m_hud && !m_hud->brightness && m_hud->value == next)
        return;
    m_fade.cancel();
    if (!m_eink)
        setPreview(next);
    setHud(Hud{false, next});
}

void ReaderTwoFingerGestures::zoomEnd()
{
    if (!m_zoomRatio)
        return;
    m_zoomRatio.reset();
    // The final size is read from the HUD because the e-ink theme has no preview. A zoom that ends
    // on the stored size commits nothing and just clears up.
    if (m_hud && !m_hud->brightness && m_hud->value != m_fontSize)
        commitSize(m_hud->value);
    else
        reset();
}

void ReaderTwoFingerGestures::itemChange(ItemChange change, const ItemChangeData &value)
{
    // The watch moves with the item, since eventFilter acts only on events from the window it
    // holds.
    if (change == ItemSceneChange)
        m_watch.follow(value.window);
    QQuickItem::itemChange(change, value);
}

bool ReaderTwoFingerGestures::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_watch.window() && on()) {
        switch (event->type()) {
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TouchCancel:
            feed(static_cast<QTouchEvent *>(event));
            break;
        case QEvent::NativeGesture: {
            auto *g = static_cast<QNativeGestureEvent *>(event);
            const QPointF at = mapFromScene(g->scenePosition());
            // Only the start must lie over the layer; later steps count wherever the pointer is,
            // as long as a zoom is open.
            if (g->gestureType() == Qt::BeginNativeGesture && contains(at))
                zoomBegin();
            else if (g->gestureType() == Qt::ZoomNativeGesture)
                zoomStep(g->value());
            else if (g->gestureType() == Qt::EndNativeGesture)
                zoomEnd();
            break;
        }
        default:
            break;
        }
    }
    return QQuickItem::eventFilter(watched, event);
}

void ReaderTwoFingerGestures::feed(QTouchEvent *event)
{
    if (event->type() == QEvent::TouchCancel) {
        for (const QEventPoint &p : event->points())
            pointerCancel(p.id());
        m_grabbed = false;
        return;
    }
    for (const QEventPoint &p : event->points()) {
        const qint64 us = qint64(p.timestamp()) * 1000; // touch stamps are milliseconds
        const QPointF at = mapFromScene(p.scenePosition());
        switch (p.state()) {
        case QEventPoint::Pressed:
            // A gesture begins only over the layer; a landing elsewhere is tracked but cannot pair with it.
            if (contains(at) || m_tracker.paired())
                pointerDown(p.id(), at, us);
            break;
        case QEventPoint::Updated:
        case QEventPoint::Stationary:
            pointerMove(p.id(), at);
            break;
        case QEventPoint::Released:
            pointerUp(p.id(), us);
            break;
        default:
            break;
        }
    }
    // Once paired, the layer wins both points: their current grabbers are cancelled and the rest of the
    // touch comes here, so the surface neither turns, scrolls nor taps with them.
    if (m_tracker.paired() && !m_grabbed && event->type() == QEvent::TouchUpdate) {
        for (qsizetype i = 0; i < event->pointCount(); ++i)
            if (m_tracker.isPaired(event->point(i).id()))
                event->setExclusiveGrabber(event->point(i), this);
        // Set once per pair, so later updates do not grab again. A second finger landing arrives
        // as a TouchUpdate, so the grab usually happens in the very event that forms the pair.
        m_grabbed = true;
    }
    if (!m_tracker.paired())
        m_grabbed = false;
}

void ReaderTwoFingerGestures::touchEvent(QTouchEvent *event)
{
    // The window's filter has seen these points already; what is left is to keep a pair it took. A touch no
    // view above wanted goes on past the layer, as if it were not there.
    if (on() && (m_grabbed || m_tracker.paired()))
        event->accept();
    else
        event->ignore();
}
