/*
 * One page turn is run as a small state machine around the dragged corner, from which the fold is
 * computed. `begin` places the corner and `dragTo` moves it; `release` and `animate` then hand
 * over to `settle`, which lets a window's frames or a timer call `advance` until the corner
 * reaches its goal. `finish` ends the turn and reports the sheet that is left showing, whereas
 * `abort` ends it without a report. A turn exists exactly while `m_turn` is set.
 */
#include "features/reader/surfaces/curl/page_curl_controller.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QQuickWindow>
#include <cmath>

namespace {
// Milliseconds since the first call, unaffected by changes to the system clock, so frame steps
// cannot jump or run backwards.
qint64 monotonicNowMs()
{
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer.elapsed();
}
} // namespace

PageCurlController::PageCurlController(SettleCallback onSettled, QObject *parent)
    : QObject(parent), m_onSettled(std::move(onSettled))
{
    // A turn follows the reader's hand and then settles in a fraction of a second: it runs at the display's rate
    // while it lasts (on the window's own frames where it has one) and stops with the turn.
    m_timer.setInterval(16);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        const qint64 now = monotonicNowMs();
        const double dt = m_lastFrameMs < 0 ? 16 : double(now - m_lastFrameMs);
        m_lastFrameMs = now;
        advance(dt);
    });
}

PageCurlController::~PageCurlController() = default;

void PageCurlController::setFrameSource(QQuickWindow *window)
{
    if (window == m_window)
        return;
    // A running animation moves over to the new clock, and an idle controller stays idle.
    const bool ticking = m_timer.isActive() || m_frameConnection;
    stopTicking();
    m_window = window;
    if (ticking)
        startTicking();
}

void PageCurlController::startTicking()
{
    // Time that passed before the animation started must not count as its first step.
    m_lastFrameMs = monotonicNowMs();
    if (m_window) {
        if (!m_frameConnection)
            m_frameConnection = connect(m_window, &QQuickWindow::beforeSynchronizing, this, [this] {
                const qint64 now = monotonicNowMs();
                const double dt = double(now - m_lastFrameMs);
                // The step is measured anew at each frame, so the duration holds at any refresh
                // rate.
                m_lastFrameMs = now;
                advance(dt);
                // A window draws only on request, so each frame asks for the next until the
                // settling ends.
                if (m_settling && m_window)
                    m_window->update();
            }, Qt::DirectConnection);
        // Requests the first frame; an idle window would otherwise never emit the signal.
        m_window->update();
    } else {
        m_timer.start();
    }
}

void PageCurlController::stopTicking()
{
    m_timer.stop();
    if (m_frameConnection)
        disconnect(m_frameConnection);
    // An empty connection lets `startTicking` connect again.
    m_frameConnection = {};
}

void PageCurlController::setCorner(QPointF wanted)
{
    // The fold is computed from the clamped corner, never the wanted one, so the two always agree.
    m_corner = clampCurlCorner(m_leaf, m_anchor, wanted);
    m_fold = curlFold(m_leaf, m_anchor, m_corner);
    emit changed();
}

void PageCurlController::begin(bool forward, int sheet, QSizeF leaf, double leafLeft, double grabY,
                               std::optional<bool> startGone)
{
    // Beginning over a running turn replaces it without reporting that it settled.
    stopTicking();
    m_settling = false;
    m_leaf = leaf;
    m_leafLeft = leafLeft;
    // The grab height is kept on the leaf: 900 on a leaf 800 high becomes 800. The inner maximum
    // keeps the range valid for a negative height.
    m_anchor = QPointF(leaf.width(), std::clamp(grabY, 0.0, std::max(0.0, leaf.height())));
    m_turn = CurlTurn{forward, sheet};
    emit turnChanged();
    const bool gone = startGone.value_or(!forward);
    // Turned away means mirrored across the spine at x 0: a leaf 600 wide has its corner at x
    // -600.
    setCorner(gone ? QPointF(-leaf.width(), m_anchor.y()) : m_anchor);
}

void PageCurlController::dragTo(QPointF corner)
{
    // Once the leaf is settling, the animation alone moves the corner.
    if (!m_turn || m_settling)
        return;
    setCorner(corner);
}

void PageCurlController::settle(const QEasingCurve &curve, std::function<int(double)> durationFor,
                                bool complete, double lift)
{
    m_settling = true;
    m_completes = complete;
    m_from = m_corner;
    m_to = QPointF(complete ? -m_leaf.width() : m_leaf.width(), m_anchor.y());
    m_lift = lift;
    m_curve = curve;
    // The share of the full path, two leaf widths, still to go. On a leaf 600 wide, a corner at x
    // 0 has 600 of 1200 left, so 0.5.
    const double fraction =
        m_leaf.width() > 0 ? std::clamp(std::abs(m_to.x() - m_corner.x()) / (2 * m_leaf.width()), 0.0, 1.0) : 0;
    // Too short a way to animate, or a leaf without width: the turn ends inside this call, so
    // callers must have their own state ready first.
    if (fraction < 0.002) {
        m_durationMs = 0;
        finish();
        return;
    }
    m_durationMs = durationFor(fraction);
    m_elapsedMs = 0;
    startTicking();
}

void PageCurlController::release(bool complete)
{
    if (!m_turn)
        return;
    // A shorter way takes less time, from about 140 up to 400 ms; half the way takes 130 + 140 =
    // 270 ms.
    settle(QEasingCurve::OutCubic, [](double f) { return int(std::lround(f * 260)) + 140; }, complete, 0);
}

void PageCurlController::animate(bool forward, int sheet, QSizeF leaf, double leafLeft, double grabY,
                                 std::optional<bool> startGone)
{
    begin(forward, sheet, leaf, leafLeft, grabY, startGone);
    // The corner bows towards the middle of the page: grabbed at 700 on a leaf 800 high, it rises
    // by up to 72; grabbed in the upper half, it dips.
    const double direction = m_anchor.y() > leaf.height() / 2 ? -1 : 1;
    // The goal is the side opposite the start, so a leaf that starts turned away ends flat.
    const bool complete = !startGone.value_or(!forward);
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.3, 0.0), QPointF(0.2, 1.0), QPointF(1, 1));
    settle(curve, [](double) { return 400; }, complete, direction * leaf.height() * 0.09);
}

void PageCurlController::advance(double ms)
{
    if (!m_settling || !m_turn)
        return;
    m_elapsedMs += ms;
    const double v = m_durationMs > 0 ? std::min(1.0, m_elapsedMs / m_durationMs) : 1.0;
    const double t = m_curve.valueForProgress(v);
    // The sine is zero at both ends, so the bow changes neither the start nor the goal.
    const double yLift = m_lift == 0 ? 0 : m_lift * std::sin(M_PI * t);
    setCorner(m_from + (m_to - m_from) * t + QPointF(0, yLift));
    if (v >= 1.0)
        finish();
}

void PageCurlController::finish()
{
    if (!m_turn)
        return;
    // Read before `clear` drops the turn. Sheet 4 gives 5 when the leaf ends turned away and 4
    // when it ends flat, whichever the direction.
    const int settled = m_completes ? m_turn->sheet + 1 : m_turn->sheet;
    // Clearing comes before the callback so that the callback can begin another turn without
    // having it wiped.
    clear();
    if (m_onSettled)
        m_onSettled(settled);
}

void PageCurlController::clear()
{
    stopTicking();
    m_settling = false;
    m_fold.reset();
    m_backImage = QImage();
    m_turn.reset();
    emit turnChanged();
    emit changed();
}

void PageCurlController::finishNow()
{
    if (!m_turn)
        return;
    const bool running = m_settling;
    stopTicking();
    // A leaf still held goes to the nearer side, while one already settling keeps the goal it was
    // given.
    if (!running)
        m_completes = progress() > 0.5;
    finish();
}

void PageCurlController::abort()
{
    if (!m_turn)
        return;
    clear();
}
