/*
 * Draws a rounded pill behind the spoken word and moves it when the word changes. Glyph boxes
 * become pills in pillsFor, configure sets the range and starts the transition, and paint asks
 * frame what to draw at the current progress. frame also records what it showed, and configure
 * takes that record as the next starting point, so a word that arrives in mid-transition continues
 * from what is on screen.
 */
#include "features/reader/surfaces/paragraph/spoken_word_highlight.h"

#include "core/state/app_scope.h"
#include "shared/components/ui_switches.h"

#include <QEasingCurve>
#include <QHash>
#include <QPainter>
#include <QTextLayout>
#include <QVariantAnimation>
#include <algorithm>
#include <utility>

namespace {
constexpr int kTransitionMs = 170;

QRectF lerp(const QRectF &a, const QRectF &b, double t)
{
    auto mix = [t](double x, double y) { return x + (y - x) * t; };
    return QRectF(QPointF(mix(a.left(), b.left()), mix(a.top(), b.top())),
                  QPointF(mix(a.right(), b.right()), mix(a.bottom(), b.bottom())));
}
} // namespace

SpokenWordHighlight::SpokenWordHighlight(QObject *parent) : QObject(parent) {}
SpokenWordHighlight::~SpokenWordHighlight() = default;

// Pills are sized from the font and the baseline, not from the box height. With font size 20, a
// box from 0 to 30 and a share of 0.8, the baseline is 24 and the pill runs from 4 to 30.4, with
// 3.2 added on either side. Each pill is compared only with the last one, so boxes must come line
// by line to merge.
QList<QRectF> SpokenWordHighlight::pillsFor(const QList<QRectF> &glyphBoxes, double fontSize, double baselineShare)
{
    QList<QRectF> pills;
    const double f = fontSize;
    for (const QRectF &box : glyphBoxes) {
        // Written as a negation so that a NaN width is skipped too.
        if (!(box.width() > 0))
            continue;
        const double baseline = box.top() + box.height() * baselineShare;
        const QRectF pill(QPointF(box.left() - 0.16 * f, baseline - f), QPointF(box.right() + 0.16 * f, baseline + 0.32 * f));
        if (!pills.isEmpty() && sameLine(pills.last(), pill))
            pills.last() = pills.last().united(pill);
        else
            pills.append(pill);
    }
    return pills;
}

bool SpokenWordHighlight::sameLine(const QRectF &a, const QRectF &b)
{
    return std::abs(a.center().y() - b.center().y()) < a.height() / 2;
}

// Lays out a single letter to find which part of the line height lies above the baseline: an
// ascent of 24 and a descent of 6 give 0.8. The result is cached by font key; 0.8 also stands in
// when no usable line comes out.
double SpokenWordHighlight::baselineShareOf(const QFont &font)
{
    static QHash<QString, double> cache;
    const QString key = font.key();
    if (const auto it = cache.constFind(key); it != cache.constEnd())
        return *it;
    QTextLayout probe(QStringLiteral("x"), font);
    QTextOption option;
    option.setTextDirection(Qt::LeftToRight);
    probe.setTextOption(option);
    probe.beginLayout();
    QTextLine line = probe.createLine();
    double share = 0.8;
    if (line.isValid()) {
        line.setLineWidth(1000);
        const double height = line.ascent() + line.descent();
        if (height > 0)
            share = line.ascent() / height;
    }
    probe.endLayout();
    cache.insert(key, share);
    return share;
}

bool SpokenWordHighlight::effectsReduced()
{
    try {
        // Without registered switches, or when the lookup throws, full effects are assumed.
        if (const UiSwitches *switches = AppScope::instance().find<UiSwitches>())
            return switches->liteTier() || switches->animationsDisabled();
    } catch (...) {
    }
    return false;
}

// Returns whether a repaint is needed. A change of colour alone takes effect without restarting
// the transition.
bool SpokenWordHighlight::configure(int start, int end, const QColor &color)
{
    // The flag is set before any early return, so only the very first call counts as first.
    const bool first = !std::exchange(m_configured, true);
    if (start == m_start && end == m_end) {
        if (color == m_color)
            return false;
        m_color = color;
        return true;
    }
    m_start = start;
    m_end = end;
    m_color = color;
    m_from = m_last;
    m_fromOpacity = m_lastOpacity;
    m_testRaw.reset();
    // The word a highlight first shows is there at once; later ones move.
    if (first)
        return true;
    if (m_reduced || effectsReduced()) {
        if (m_animation)
            m_animation->stop();
    } else {
        if (!m_animation) {
            m_animation = new QVariantAnimation(this);
            m_animation->setDuration(kTransitionMs);
            m_animation->setStartValue(0.0);
            m_animation->setEndValue(1.0);
            connect(m_animation, &QVariantAnimation::valueChanged, this, &SpokenWordHighlight::repaintNeeded);
        }
        // start() does nothing on an animation that is already running, so it must be stopped to
        // begin again from 0.
        m_animation->stop();
        m_animation->start();
    }
    return true;
}

double SpokenWordHighlight::progress() const
{
    // With no animation running the transition counts as finished, which is how first words and
    // reduced effects appear at once.
    double raw = 1.0;
    if (m_testRaw)
        raw = *m_testRaw;
    else if (m_animation && m_animation->state() == QAbstractAnimation::Running)
        raw = m_animation->currentValue().toDouble();
    // The curve is fast at first: half the time gives 0.875 of the way.
    return QEasingCurve(QEasingCurve::OutCubic).valueForProgress(std::clamp(raw, 0.0, 1.0));
}

void SpokenWordHighlight::setRawProgressForTests(double raw)
{
    if (m_animation)
        m_animation->stop();
    m_testRaw = raw;
}

QList<SpokenWordHighlight::Drawn> SpokenWordHighlight::frame(const QList<QRectF> &targetIn)
{
    QList<Drawn> drawn;
    if (!m_color.isValid()) {
        // Forgetting the last pills keeps the next word from moving out of a place where nothing
        // was drawn.
        m_last.clear();
        m_lastOpacity = 0;
        return drawn;
    }
    const QList<QRectF> target = hasWord() ? targetIn : QList<QRectF>();
    const double t = progress();
    // One pill to one pill on the same line slides; any other case cross-fades in place. The
    // opacity rises from where it was: from 0.5, halfway through, it is 0.75.
    if (m_from.size() == 1 && target.size() == 1 && sameLine(m_from.first(), target.first())) {
        const QRectF r = lerp(m_from.first(), target.first(), t);
        const double opacity = m_fromOpacity + (1 - m_fromOpacity) * t;
        drawn.append({r, opacity});
        m_last = {r};
        m_lastOpacity = opacity;
        return drawn;
    }
    for (const QRectF &r : m_from)
        drawn.append({r, m_fromOpacity * (1 - t)});
    for (const QRectF &r : target)
        drawn.append({r, t});
    // With no new word the old pills are recorded with what is left of their opacity, so a word
    // arriving during the fade picks up from there.
    if (target.isEmpty()) {
        m_last = m_from;
        m_lastOpacity = m_fromOpacity * (1 - t);
    } else {
        m_last = target;
        m_lastOpacity = t;
    }
    return drawn;
}

void SpokenWordHighlight::paint(QPainter *painter, const QList<QRectF> &target)
{
    const QList<Drawn> drawn = frame(target);
    if (drawn.isEmpty())
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    for (const Drawn &d : drawn) {
        if (d.opacity <= 0.01)
            continue;
        // The opacity scales the colour's own alpha, so a translucent highlight never gets denser
        // than configured.
        QColor fill = m_color;
        fill.setAlphaF(float(m_color.alphaF() * d.opacity));
        painter->setBrush(fill);
        const double radius = 0.28 * d.rect.height();
        painter->drawRoundedRect(d.rect, radius, radius);
    }
    painter->restore();
}
