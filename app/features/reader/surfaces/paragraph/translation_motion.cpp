/*
 * Carries translation marks from a shared source to the paragraphs and turns them into motion.
 * setMark stores a mark and signals its change; a paragraph then passes the mark to its own
 * TranslationMotionState through sync, and reports new text through textChanged. Either call can
 * answer that the write-in plays now. The thread item only draws the value and glint phase set on
 * it.
 */
#include "features/reader/surfaces/paragraph/translation_motion.h"

#include "core/theme/theme_mode.h"
#include "shared/components/ui_switches.h"

#include <QEasingCurve>
#include <QLinearGradient>
#include <QPainter>
#include <algorithm>

TranslationMotionSource &TranslationMotionSource::instance()
{
    static TranslationMotionSource source;
    return source;
}

void TranslationMotionSource::setMark(std::optional<TranslationMotionMark> mark)
{
    if (mark == m_mark)
        return;
    m_mark = std::move(mark);
    emit changed();
}

bool TranslationMotionSource::motionAllowed()
{
    const UiSwitches &ui = UiSwitches::instance();
    return !AppEinkModeNotifier::instance().enabled() && !ui.animationsDisabled() && !ui.liteTier() && !ui.screenReader();
}

TranslationMotionState::Sync TranslationMotionState::sync(const std::optional<TranslationMotionMark> &mark,
                                                          int chapterIdx, int paragraph, const QString &text,
                                                          qint64 nowMs)
{
    Sync out;
    // A paragraph that takes no part (or is not placed yet) has not looked at the marks.
    if (paragraph < 0)
        return out;
    const bool matched = mark && mark->chapterIdx == chapterIdx;
    out.inFlight = matched && mark->inFlight.contains(paragraph);
    const bool first = m_first;
    // The first look is spent even when no mark matches, so an arrival seen on any later look
    // waits for textChanged.
    m_first = false;
    const auto stamp = matched ? mark->revealed.constFind(paragraph) : QHash<int, qint64>::const_iterator();
    // The test of matched comes first, as the mark may be absent. A stamp no newer than the last
    // one handled has had its turn.
    if (!matched || stamp == mark->revealed.cend() || *stamp <= m_lastStamp)
        return out;
    m_lastStamp = *stamp;
    if (first)
        out.playWriteIn = nowMs - *stamp < kRecentMs;
    else
        m_pending = std::pair{*stamp, text};
    return out;
}

bool TranslationMotionState::textChanged(const QString &text, qint64 nowMs)
{
    if (!m_pending || m_pending->second == text)
        return false;
    const qint64 stamp = m_pending->first;
    // The pending arrival is dropped even when it is too old to play: stamped 10000, it plays at
    // 11649 but not at 11650.
    m_pending.reset();
    return nowMs - stamp < kRecentMs;
}

double translationWriteInFront(double progress)
{
    // The front starts and ends outside 0..1: progress 0 gives -0.22, 0.5 gives 0.875 * 1.44 -
    // 0.22 = 1.04, and 1 gives 1.22.
    return QEasingCurve(QEasingCurve::OutCubic).valueForProgress(std::clamp(progress, 0.0, 1.0)) * 1.44 - 0.22;
}

TranslationThreadItem::TranslationThreadItem(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAcceptedMouseButtons(Qt::NoButton);
    setAntialiasing(true);
}

void TranslationThreadItem::setValue(double v)
{
    if (v == m_value)
        return;
    m_value = v;
    update();
}

void TranslationThreadItem::setGlint(double phase)
{
    if (phase == m_glint)
        return;
    m_glint = phase;
    update();
}

void TranslationThreadItem::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
}

void TranslationThreadItem::paint(QPainter *painter)
{
    const double w = width();
    const double h = height();
    if (m_value <= 0 || h <= 0)
        return;
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    QColor bar = m_color;
    bar.setAlphaF(float(std::clamp(0.22 * m_value, 0.0, 1.0)));
    painter->setBrush(bar);
    painter->drawRoundedRect(QRectF(0, 0, w, h), w / 2, w / 2);
    if (m_glint < 0)
        return;
    // Down and back up once per cycle, eased at both ends.
    const double length = h < 2 * kGlintLength ? h / 2 : kGlintLength;
    // Phase 0.25 gives p = 0.5, halfway down, and 0.75 gives the same place on the way up. A
    // thread 30 high has a glint of 15, leaving 15 to travel.
    const double p = m_glint < 0.5 ? 2 * m_glint : 2 * (1 - m_glint);
    const double y = QEasingCurve(QEasingCurve::InOutCubic).valueForProgress(p) * (h - length);
    QLinearGradient glow(0, y, 0, y + length);
    QColor clear = m_color;
    clear.setAlphaF(0);
    QColor lit = m_color;
    lit.setAlphaF(float(std::clamp(m_value, 0.0, 1.0)));
    glow.setColorAt(0, clear);
    glow.setColorAt(0.5, lit);
    glow.setColorAt(1, clear);
    painter->setBrush(glow);
    painter->drawRoundedRect(QRectF(0, y, w, length), w / 2, w / 2);
}
