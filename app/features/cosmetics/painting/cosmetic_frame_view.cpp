/*
 * Draws a cosmetic frame on a child canvas that extends past the item by the overhang on every
 * side. Changes of look request a paint directly, while a change of phase takes one of two routes.
 * Without sprite steps each new phase repaints a moving frame; with them a QuantizedRepaint
 * watches phaseChanged and requests a paint through its changed signal. rebuildRepaint() has to
 * run whenever the step count may have changed, so that the trigger matches what paintFrame()
 * draws.
 */
#include "features/cosmetics/painting/cosmetic_frame_view.h"

#include "features/cosmetics/painting/frame_painter.h"
#include "features/cosmetics/painting/quantized_repaint.h"

#include <QPainter>
#include <QQuickWindow>

CosmeticFrameView::CosmeticFrameView(QQuickItem *parent)
    : QQuickItem(parent), m_canvas(new CosmeticFrameCanvas(this))
{
    rebuildRepaint();
}

void CosmeticFrameView::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    const double pad = overhang();
    // With an overhang of 6, a 40 by 40 item gets a 52 by 52 canvas at (-6, -6).
    m_canvas->setPosition(QPointF(-pad, -pad));
    m_canvas->setSize(QSizeF(width() + 2 * pad, height() + 2 * pad));
    m_canvas->update();
}

void CosmeticFrameCanvas::paint(QPainter *painter)
{
    const double pad = m_owner->overhang();
    // Cancels the canvas offset, so the frame is painted from the item's own corner.
    painter->translate(pad, pad);
    m_owner->paintFrame(painter);
}

void CosmeticFrameView::paintFrame(QPainter *painter)
{
    // Copied so that the callback holds a fixed value and every call during this paint sees the
    // same phase.
    const double phase = m_phase;
    CosmeticFramePainter framePainter(
        m_frameId, m_dark, m_eInk, m_still,
        [phase]() -> std::optional<double> {
            // A negative phase means no phase is given; values above 1 are held at 1.
            if (phase < 0)
                return std::nullopt;
            return std::min(phase, 1.0);
        },
        stepsInUse(), pixelRatio());
    framePainter.paint(*painter, size());
}

double CosmeticFrameView::pixelRatio() const
{
    // Sprites are rendered at twice the logical size when the display does not tell its ratio.
    if (QQuickWindow *w = window())
        return w->effectiveDevicePixelRatio();
    return 2;
}

void CosmeticFrameView::requestPaint()
{
    // Counts requests, not paints: several updates before the next rendered frame are merged into
    // one.
    ++m_paintRequests;
    m_canvas->update();
}

void CosmeticFrameView::rebuildRepaint()
{
    // Without sprites every phase is a new picture; with them only a change of step is.
    if (stepsInUse() < 1) {
        delete m_repaint;
        m_repaintSteps = 0;
        return;
    }
    // An unchanged step count keeps the trigger that is already connected.
    if (m_repaint && m_repaintSteps == stepsInUse())
        return;
    delete m_repaint;
    m_repaintSteps = stepsInUse();
    // Captured by value, so the trigger keeps counting with the number of steps it was built for.
    const int steps = m_repaintSteps;
    // Phases that fall in the same sprite step yield the same number, and every negative phase
    // yields -1.
    m_repaint = new QuantizedRepaint(
        this, SIGNAL(phaseChanged()),
        [this, steps] { return m_phase < 0 ? -1 : CosmeticFramePainter::spriteStep(steps, m_phase); }, this);
    connect(m_repaint, &QuantizedRepaint::changed, this, &CosmeticFrameView::requestPaint);
}

void CosmeticFrameView::setFrameId(const QString &id)
{
    if (id == m_frameId)
        return;
    m_frameId = id;
    emit frameIdChanged();
    requestPaint();
}

void CosmeticFrameView::setDark(bool dark)
{
    if (dark == m_dark)
        return;
    m_dark = dark;
    emit appearanceChanged();
    requestPaint();
}

void CosmeticFrameView::setEInk(bool eInk)
{
    if (eInk == m_eInk)
        return;
    m_eInk = eInk;
    emit appearanceChanged();
    requestPaint();
}

void CosmeticFrameView::setStill(bool still)
{
    if (still == m_still)
        return;
    m_still = still;
    // Done before the signal and the paint, so listeners find the trigger already matching
    // stepsInUse().
    rebuildRepaint();
    emit appearanceChanged();
    requestPaint();
}

void CosmeticFrameView::setSpriteSteps(int steps)
{
    // Clamped before the comparison: -3 on a view already at 0 counts as no change.
    steps = std::max(0, steps);
    if (steps == m_spriteSteps)
        return;
    m_spriteSteps = steps;
    rebuildRepaint();
    emit appearanceChanged();
    requestPaint();
}

void CosmeticFrameView::setPhase(double phase)
{
    if (phase == m_phase)
        return;
    m_phase = phase;
    emit phaseChanged();
    // A still frame does not follow the phase; a frame with sprites repaints through its quantised trigger.
    if (!m_still && stepsInUse() < 1)
        requestPaint();
}

bool CosmeticFrameView::known() const { return CosmeticFramePainter::knows(m_frameId); }
bool CosmeticFrameView::moves() const { return CosmeticFramePainter::moves(m_frameId); }
double CosmeticFrameView::discInset() const { return CosmeticFramePainter::discInset(m_frameId); }
