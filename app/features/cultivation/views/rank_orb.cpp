/*
 * Paints the rank decorations: an orb, a glowing progress bar, an avatar ring and an aura. Each
 * item owns a LoopClock, whose ticks ask for a repaint, and paint() then works out its angles,
 * pulses and fades from the clock's position between 0 and 1. A property change passes through the
 * item's changed signal, which starts or stops the clock and repaints. Sizes and curves that can
 * be computed without a painter sit in OrbGeometry and GlowBarGeometry. On e-ink the items paint
 * flat shapes in plain colours and leave the glows out.
 */
#include "features/cultivation/views/rank_orb.h"

#include "features/cultivation/views/progress_terms.h"
#include "shared/components/ambient_ticker.h"
#include "shared/components/image_blur.h"
#include "shared/components/motion_clock.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>
#include <QRadialGradient>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;
// One full loop of the orb in milliseconds. Speeds in the painting code are turns or cycles per
// loop, so a factor of 12 means once every 4 seconds.
constexpr double kOrbPeriodMs = 48000;
constexpr double kBarPeriodMs = 3200;

// Replaces the colour's own opacity instead of multiplying it, and clamps the result because
// callers pass computed values.
QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(std::clamp(alpha, 0.0, 1.0));
    return color;
}

// Because floor rounds down, negative values wrap as well: -0.25 gives 0.75.
double fract(double v)
{
    return v - std::floor(v);
}

} // namespace

namespace OrbGeometry {

double coreDiameter(double size, bool detailed)
{
    return size * (detailed ? 0.42 : 0.72);
}

// Returns a whole number of dashes so that the ring closes without a cut one. Radius 47 with dash
// 2 and gap 9 gives 295.3 / 11, so 26. The limits keep tiny rings from looking empty and huge ones
// from costing too many arcs.
int dashCount(double radius, double dash, double gap)
{
    const double n = std::floor(2 * kPi * radius / (dash + gap));
    return int(std::clamp(n, 8.0, 400.0));
}

// Each level owns a ninth of the circle. Level 4 at half progress gives 3.5 / 9 of a turn, or 140
// degrees, and level 0 is treated as level 1.
double levelSweep(int level, double progress)
{
    return 2 * kPi * (std::clamp(level, 1, 9) - 1 + std::clamp(progress, 0.0, 1.0)) / 9;
}

// Use a whole number of cycles, or the value jumps when t wraps from 1 to 0. A still item gets the
// middle of the swing.
double pulse(double t, double cyclesPerLoop, bool still)
{
    return still ? 0.5 : 0.5 + 0.5 * std::sin(2 * kPi * cyclesPerLoop * t);
}

double glyphFontSize(ProgressStyle style, double core, const QString &glyph)
{
    if (style == ProgressStyle::cultivation)
        return core * 0.5;
    return core * (glyph.size() < 3 ? 0.44 : 0.34);
}

// A mote climbs from 0.52 of the radius below the centre to 0.23 above it, 11 times per loop. It
// fades in over the first 15 % of the climb and out over the rest. The index must lie in 0..5,
// since the tables are not checked.
Mote mote(int index, double t, double outerRadius)
{
    static constexpr double phases[] = {0.0, 0.17, 0.36, 0.52, 0.71, 0.88};
    static constexpr double xs[] = {-0.44, -0.16, 0.14, 0.38, -0.3, 0.26};
    const double m = fract(phases[index] + 11 * t);
    Mote out;
    out.opacity = m < 0.15 ? m / 0.15 : 1 - (m - 0.15) / 0.85;
    out.offset = QPointF(xs[index] * outerRadius, (0.52 - 0.75 * m) * outerRadius);
    out.size = 0.6 + 0.014 * outerRadius * (1 - 0.5 * m);
    return out;
}

// Gives the distance from the centre to the farthest painted point, so the item can be made large
// enough. The factors repeat those used in paint() and its helpers, so a radius or blur changed
// there must be changed here too, or its edge is cut off. For a plain orb of size 100 the halo
// decides: 36 + 0.84 * 36 + 2 = 68.24.
double paintedReach(double size, bool detailed, bool burst)
{
    const double R = size / 2;
    const double r = coreDiameter(size, detailed) / 2;
    // The glow's gradient is clear past 0.72 of its radius; the halo is the core's blur, reaching two sigmas.
    double reach = std::max(0.72 * (detailed ? R : 1.05 * R), r + 2 * 0.42 * r);
    if (detailed) {
        const double L = 0.78 * R;
        const double b = 0.055 * L;
        const double outerRing = 0.94 * R;
        reach = std::max({reach, outerRing + std::max(0.5, 0.045 * outerRing), L + 3.6 * b,
                          L + 5.0 / 2 + 3 * 4.0}); // the beads' and the sweep's blurs
        // A mote's farthest place and its blur at its largest.
        const double moteSize = 0.6 + 0.014 * R;
        reach = std::max(reach, std::hypot(0.44 * R, 0.52 * R) + 2.4 * moteSize + 2 * 3.0);
    } else {
        const double s = std::clamp(0.07 * R, 1.2, 3.0);
        reach = std::max(reach, 0.96 * R + 2.4 * s + 2 * 1.6 * s); // the spark's blur on the dotted ring
    }
    if (burst)
        reach = std::max(reach, std::hypot(1.55 * R, 0.035 * R)); // the rays' outer corners; the rings reach 1.4 R
    return reach + 2;
}

} // namespace OrbGeometry

namespace GlowBarGeometry {

// The head is centred on the end of the fill but kept inside the bar. With width 200, height 6 and
// value 0.02 its left edge would be -1.4, so it becomes 0. The inner max keeps the clamp's upper
// limit from falling below zero on a bar narrower than the head.
Shape of(double width, double value, double height, double t, bool animate, bool eink)
{
    Shape s;
    const double v = std::clamp(value, 0.0, 1.0);
    const double k = 1.8 * height;
    s.fillWidth = width * v;
    // An empty or full bar has no head, since nothing on it marks a point between the two ends.
    if (!eink && v > 0 && v < 1)
        s.headLeft = std::clamp(width * v - k / 2, 0.0, std::max(0.0, width - k));
    // The shift runs from -1 to 1 during the first 60 % of the loop and then stays at 1, where the
    // sheen lies past the fill. This makes the pause between two passes.
    if (animate && s.fillWidth > 0)
        s.sheenShift = 2 * std::clamp(t / 0.6, 0.0, 1.0) - 1;
    s.headPulse = animate ? 0.5 + 0.5 * std::sin(2 * kPi * t) : 0.5;
    return s;
}

} // namespace GlowBarGeometry

LoopClock::LoopClock(double periodMs, int framesPerTick, QQuickItem *item)
    : QObject(item), m_periodMs(periodMs), m_framesPerTick(std::max(1, framesPerTick)), m_item(item),
      m_gate(new MotionGate(item, nullptr))
{
    connect(&AmbientTicker::instance(), &AmbientTicker::beat, this, [this] {
        // The ticker is shared and may beat for other clocks while this one is stopped. Beats are
        // counted only while listening, and with two frames per tick every second one passes.
        if (!m_listening || ++m_beats < m_framesPerTick)
            return;
        m_beats = 0;
        // Out of its view the clock goes on, but its item asks for no frame: one would show nothing of it.
        if (MotionClock::onScreen(m_item))
            emit tick();
    });
    // The gate can open or close at any time, so its changes pass through the same decision as
    // run().
    connect(m_gate, &MotionGate::runningChanged, this, &LoopClock::apply);
}

LoopClock::~LoopClock()
{
    // Gives back the listen() that is still open, so a destroyed item does not leave the ticker
    // counting it.
    if (m_listening)
        AmbientTicker::instance().release();
}

// The position comes from elapsed time and not from counted beats, so skipped frames do not slow
// the motion. From 0.25, 12 seconds of a 48 second loop lead to 0.5.
double LoopClock::value() const
{
    return m_listening ? fract(m_start + m_elapsed.elapsed() / m_periodMs) : m_start;
}

void LoopClock::setValue(double t)
{
    m_start = fract(t);
    // Without the restart, time that passed before the call would be added to the new position.
    m_elapsed.restart();
}

void LoopClock::run(bool on)
{
    // The wish is stored even when the gate is closed, so the clock starts by itself once the gate
    // opens.
    m_wanted = on;
    apply();
}

void LoopClock::setFramesPerTick(int frames)
{
    m_framesPerTick = std::max(1, frames);
}

void LoopClock::apply()
{
    const bool on = m_wanted && m_gate->running();
    // Returning when nothing changes keeps listen() and release() strictly paired, however often
    // an item calls run().
    if (on == m_listening)
        return;
    if (on) {
        // The timer starts afresh so that the time spent stopped does not count, and the motion
        // goes on from where it stood.
        m_elapsed.restart();
        m_beats = 0;
        AmbientTicker::instance().listen();
    } else {
        // The position must be saved while m_listening is still true, because value() ignores the
        // elapsed time once it is false. That is why the flag is set last.
        m_start = value();
        AmbientTicker::instance().release();
    }
    m_listening = on;
}

// Imitates a blurred disc with a gradient, which is much cheaper than a real blur in each frame.
// Colour is full up to one sigma inside the edge, half at the edge and gone two sigmas outside.
// Radius 10 with sigma 5 puts these at 0.25, 0.5 and 1 of an outer radius of 20. The painter is
// left without a pen, and some callers count on that.
void paintBlurredCircle(QPainter *painter, QPointF centre, double radius, double sigma, const QColor &color)
{
    const double outer = radius + 2 * sigma;
    if (outer <= 0)
        return;
    QRadialGradient g(centre, outer);
    const double inner = std::max(0.0, (radius - sigma) / outer);
    g.setColorAt(0, color);
    g.setColorAt(inner, color);
    g.setColorAt(std::min(1.0, radius / outer), withAlpha(color, color.alphaF() * 0.5));
    g.setColorAt(1, withAlpha(color, 0));
    painter->setPen(Qt::NoPen);
    painter->setBrush(g);
    painter->drawEllipse(centre, outer, outer);
}

// ---------------------------------------------------------------------------------------------------------

RankOrb::RankOrb(QQuickItem *parent) : QQuickPaintedItem(parent), m_clock(kOrbPeriodMs, 1, this)
{
    setAntialiasing(true);
    connect(&m_clock, &LoopClock::tick, this, [this] { update(); });
    // The clock is settled before the repaint is requested, so a property that stops the motion
    // also shows its still form.
    connect(this, &RankOrb::changed, this, [this] {
        syncClock();
        update();
    });
    syncClock();
}

void RankOrb::setStyleName(const QString &name)
{
    const ProgressStyle style = parseProgressStyle(name);
    // Comparing parsed styles means that two names read as the same style cause no signal and no
    // repaint.
    if (m_style == style)
        return;
    m_style = style;
    emit changed();
}

// Sets the position without stopping the clock: a running one moves on from here, while a stopped
// one shows exactly this frame.
void RankOrb::setPhase(double t)
{
    m_clock.setValue(t);
    update();
    emit phaseChanged();
}

double RankOrb::paintedSide() const
{
    // Half the side is rounded up before doubling, so the side is an even whole number. A plain
    // orb of size 100 reaches 68.24 and gets 138. The rays count only while they are really
    // painted.
    return 2 * std::ceil(OrbGeometry::paintedReach(m_orbSize, m_level >= 1, m_burst && !still()));
}

void RankOrb::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickPaintedItem::itemChange(change, value);
    // These two changes alter what syncClock() asks about, visibility and window, and the changed
    // signal does not report them.
    if (change == ItemVisibleHasChanged || change == ItemSceneChange)
        syncClock();
}

void RankOrb::syncClock()
{
    // The bursting orb paints a square more than twice the plain one's, its rays filled with gradients: each of
    // its frames costs the window about twice a plain orb's, so it steps on every other beat.
    m_clock.setFramesPerTick(m_burst ? kBurstBeatsPerStep : 1);
    // A still orb keeps the frame its clock stopped at; a hidden one holds no running clock.
    m_clock.run(!still() && isVisible() && window() != nullptr);
}

void RankOrb::paint(QPainter *p)
{
    p->setRenderHint(QPainter::Antialiasing);
    // Without a set orb size the orb fills the shorter side of the item, which leaves no extra
    // room for glow outside it.
    const double side = m_orbSize > 0 ? m_orbSize : std::min(width(), height());
    if (side <= 0)
        return;
    const QPointF c(width() / 2, height() / 2);
    const double R = side / 2;
    // Level 0 selects the plain orb with a dotted ring and a larger core. From level 1 the level
    // ring and beads appear and the core shrinks to make room.
    const bool detailed = m_level >= 1;
    const double r = OrbGeometry::coreDiameter(side, detailed) / 2;
    if (m_eink) {
        paintFlat(p, c, R, r);
        return;
    }
    const RankPalette &pal = rankPalette(m_rank);
    const double t = m_clock.value();
    const double pulse = OrbGeometry::pulse(t, 12, still());
    // The burst is painted first so that the glow, rings and core cover the inner ends of its
    // rays.
    if (m_burst && !still())
        paintBurst(p, c, R, t);

    const double G = detailed ? R : 1.05 * R;
    QRadialGradient glow(c, G);
    glow.setColorAt(0, withAlpha(pal.base, 0.38 + 0.16 * pulse));
    glow.setColorAt(0.42, withAlpha(pal.base, 0.12));
    glow.setColorAt(0.72, withAlpha(pal.base, 0));
    glow.setColorAt(1, withAlpha(pal.base, 0));
    p->setPen(Qt::NoPen);
    p->setBrush(glow);
    p->drawEllipse(c, G, G);

    if (detailed) {
        // The outer ring makes one clockwise turn per 48 second loop. The inner one below runs the
        // other way at 1.6 turns, or one turn in 30 seconds.
        paintDashedRing(p, c, 0.94 * R, 2 * kPi * t, 2, 9, 0.45, true);
        paintLevelRing(p, c, 0.78 * R);
        paintDashedRing(p, c, 0.6 * R, -2 * kPi * 1.6 * t, 46, 14, 0.55, false);
        if (!still()) {
            for (int i = 0; i < 6; ++i) {
                const OrbGeometry::Mote m = OrbGeometry::mote(i, t, R);
                const QPointF at = c + m.offset;
                paintBlurredCircle(p, at, 2.4 * m.size, 3.0, withAlpha(pal.base, 0.7 * m.opacity));
                // Only the brush is set here, because the blurred circle just painted has already
                // switched the pen off.
                p->setBrush(withAlpha(pal.light, m.opacity));
                p->drawEllipse(at, m.size, m.size);
            }
        }
    } else {
        const double alpha = m_rank <= 2 ? 0.4 : m_rank == 3 ? 0.6 : 0.85;
        paintDashedRing(p, c, 0.96 * R, 2 * kPi * 3 * t, 2, 5, alpha, false);
        if (!still()) {
            // The spark makes eight turns per loop, one in 6 seconds, against the direction of the
            // dotted ring it sits on.
            const double a = -2 * kPi * 8 * t;
            const QPointF at = c + QPointF(std::cos(a), std::sin(a)) * 0.96 * R;
            const double s = std::clamp(0.07 * R, 1.2, 3.0);
            paintBlurredCircle(p, at, 2.4 * s, 1.6 * s, withAlpha(pal.base, 0.9));
            p->setPen(Qt::NoPen);
            p->setBrush(pal.light);
            p->drawEllipse(at, s, s);
        }
    }

    // The halo goes under the core, so only the part that reaches past the core's edge is seen.
    paintBlurredCircle(p, c, r, 0.42 * r, withAlpha(pal.base, 0.55 + 0.2 * pulse));
    // The light point sits above the centre, which makes the disc look like a ball. The core's top
    // edge lies at 0.5 of the gradient and its bottom edge at about 0.89, so the dark shade
    // gathers below.
    const QPointF focus = c + QPointF(0, -0.28 * r);
    QRadialGradient core(focus, 0.72 * 2 * r);
    core.setColorAt(0, Qt::white);
    core.setColorAt(0.26, pal.light);
    core.setColorAt(0.58, pal.base);
    core.setColorAt(1, pal.deep);
    p->setPen(Qt::NoPen);
    p->setBrush(core);
    p->drawEllipse(c, r, r);
    paintGlyph(p, c, r, QColor::fromRgba(0xFF14100A));
}

void RankOrb::paintGlyph(QPainter *p, QPointF c, double r, const QColor &color)
{
    const QString glyph = rankGlyph(m_style, m_rank);
    QFont font;
    if (m_style == ProgressStyle::cultivation) {
        font.setWeight(QFont::Black);
    } else {
        if (!m_serif.isEmpty())
            font.setFamily(m_serif);
        font.setWeight(QFont::DemiBold);
    }
    // Font sizes are whole pixels and must be above zero, hence the lower limit for tiny orbs. A
    // core of 42 gives "VII" 14.28, so 14 pixels.
    font.setPixelSize(std::max(1, int(std::lround(OrbGeometry::glyphFontSize(m_style, 2 * r, glyph)))));
    p->setFont(font);
    p->setPen(color);
    const QFontMetricsF metrics(font);
    const QRectF box(c.x() - r, c.y() - metrics.height() / 2, 2 * r, metrics.height());
    p->drawText(box, Qt::AlignCenter, glyph);
}

// Takes the angle phi in radians, growing clockwise from the right. The dash count is rounded to a
// whole number, so step and span are stretched to fill the circle while the ratio of dash to gap
// is kept. At radius 47, 26 dashes of about 2.5 degrees stand 13.8 degrees apart.
void RankOrb::paintDashedRing(QPainter *p, QPointF c, double rho, double phi, double dash, double gap, double alpha, bool diamonds)
{
    const RankPalette &pal = rankPalette(m_rank);
    const int n = OrbGeometry::dashCount(rho, dash, gap);
    const double step = 2 * kPi / n;
    const double span = step * dash / (dash + gap);
    QPen pen(withAlpha(pal.base, alpha), 1.0);
    pen.setCapStyle(Qt::FlatCap);
    p->setPen(pen);
    p->setBrush(Qt::NoBrush);
    const QRectF box(c.x() - rho, c.y() - rho, 2 * rho, 2 * rho);
    // Qt's angles run counter-clockwise in 1/16 degrees; ours run clockwise on screen.
    for (int i = 0; i < n; ++i) {
        const double start = phi + i * step;
        p->drawArc(box, int(std::lround(-start * 180 / kPi * 16)), int(std::lround(-span * 180 / kPi * 16)));
    }
    if (!diamonds)
        return;
    p->setPen(Qt::NoPen);
    p->setBrush(pal.base);
    const double h = 0.045 * rho;
    const double w = 0.8 * h;
    // The four diamonds travel with the ring a quarter turn apart, but their corners are not
    // rotated, so they stay upright.
    for (int i = 0; i < 4; ++i) {
        const double a = phi + i * kPi / 2;
        const QPointF at = c + QPointF(std::cos(a), std::sin(a)) * rho;
        const QPointF pts[] = {at + QPointF(0, -h), at + QPointF(w, 0), at + QPointF(0, h), at + QPointF(-w, 0)};
        p->drawPolygon(pts, 4);
    }
}

void RankOrb::paintLevelRing(QPainter *p, QPointF c, double L)
{
    const RankPalette &pal = rankPalette(m_rank);
    const QRectF box(c.x() - L, c.y() - L, 2 * L, 2 * L);
    p->setBrush(Qt::NoBrush);
    p->setPen(QPen(m_border, 1.5));
    p->drawEllipse(c, L, L);
    const double sweep = OrbGeometry::levelSweep(m_level, m_progress);
    // At level 1 with no progress the sweep is zero. Drawing it anyway could leave a dot from the
    // round caps.
    if (sweep > 0) {
        const int start16 = 90 * 16;
        // The negative sign makes Qt draw clockwise from the top. A sweep of 140 degrees becomes
        // -2240 sixteenths.
        const int span16 = -int(std::lround(sweep * 180 / kPi * 16));
        m_sweepGlow.paint(p, c, L, 5.0, 4.0, withAlpha(pal.base, 0.5), start16, span16, Qt::FlatCap);
        QPen line(pal.base, 2.5);
        line.setCapStyle(Qt::RoundCap);
        p->setPen(line);
        p->drawArc(box, start16, span16);
    }
    const double b = 0.055 * L;
    for (int i = 0; i < 9; ++i) {
        // Beads stand 40 degrees apart from the top. At level 4 the beads at 0, 40, 80 and 120
        // degrees are lit, and the sweep starts that level at 120 degrees, so the line always
        // reaches the last lit bead.
        const double a = -kPi / 2 + i * 2 * kPi / 9;
        const QPointF at = c + QPointF(std::cos(a), std::sin(a)) * L;
        if (i < m_level) {
            paintBlurredCircle(p, at, 1.6 * b, b, withAlpha(pal.base, 0.8));
            p->setPen(Qt::NoPen);
            p->setBrush(pal.light);
            p->drawEllipse(at, b, b);
        } else {
            p->setBrush(m_background);
            p->setPen(QPen(m_border, 1.2));
            p->drawEllipse(at, 0.75 * b, 0.75 * b);
        }
    }
}

// Keeps one blurred arc as an image, because blurring it in each frame would be costly. The image
// is made again only when its shape, colour or pixel scale changes. One cache holds one image, so
// two arcs that take turns in it would blur afresh every time.
void BlurredStrokeCache::paint(QPainter *p, QPointF c, double radius, double stroke, double sigma, const QColor &color,
                               int start16, int span16, Qt::PenCapStyle cap, double opacity)
{
    // The piece reaches three sigmas past the stroke on every side.
    const double reach = radius + stroke / 2 + 3 * sigma;
    const QRectF area(c.x() - reach, c.y() - reach, 2 * reach, 2 * reach);
    const double scale = devicePixelsPerUnit(*p);
    // The centre and the opacity are left out of the key on purpose. Both are applied when the
    // image is drawn, so a pulsing glow reuses the same blur.
    const Key wanted{radius, stroke, sigma, start16, span16, color.rgba(), int(cap), scale};
    if (image.isNull() || !(key == wanted)) {
        image = blurredPiece(area, scale, sigma, [&](QPainter &g) {
            QPen pen(color, stroke);
            pen.setCapStyle(cap);
            g.setPen(pen);
            g.setBrush(Qt::NoBrush);
            g.drawArc(QRectF(c.x() - radius, c.y() - radius, 2 * radius, 2 * radius), start16, span16);
        });
        key = wanted;
    }
    // The opacity multiplies the painter's own and is put back afterwards, so later drawing is not
    // dimmed.
    const double before = p->opacity();
    p->setOpacity(before * opacity);
    p->drawImage(area, image);
    p->setOpacity(before);
}

void RankOrb::paintBurst(QPainter *p, QPointF c, double R, double t)
{
    const RankPalette &pal = rankPalette(m_rank);
    struct RaySet {
        int count;
        double rotation, w, peak;
    };
    // The two sets turn against each other. The second ends a loop half a turn on, which is 8 of
    // its 22.5 degree steps, so its rays fall on the same places and no jump shows.
    const RaySet sets[] = {{24, 2 * kPi * t, 0.035 * R, 0.7}, {16, -2 * kPi * 1.5 * t, 0.012 * R, 0.5}};
    p->setPen(Qt::NoPen);
    for (const RaySet &set : sets) {
        // The rays are clear up to 0.465 R, brightest near 0.65 R and gone at their tips, so
        // neither end shows a hard edge.
        QRadialGradient fill(c, 1.55 * R);
        fill.setColorAt(0, withAlpha(pal.light, 0));
        fill.setColorAt(0.3, withAlpha(pal.light, 0));
        fill.setColorAt(0.42, withAlpha(pal.light, set.peak));
        fill.setColorAt(1, withAlpha(pal.base, 0));
        QPainterPath rays;
        for (int k = 0; k < set.count; ++k) {
            const double th = set.rotation + k * 2 * kPi / set.count;
            const QPointF u(std::cos(th), std::sin(th));
            const QPointF v(-std::sin(th), std::cos(th));
            QPolygonF quad;
            // Here u points along the ray and v across it. The ray starts at 0.5 R with 0.3 of its
            // final width and widens to its full width at 1.55 R.
            quad << c + 0.5 * R * u - 0.3 * set.w * v << c + 1.55 * R * u - set.w * v << c + 1.55 * R * u + set.w * v
                 << c + 0.5 * R * u + 0.3 * set.w * v;
            rays.addPolygon(quad);
            rays.closeSubpath();
        }
        p->setBrush(fill);
        p->drawPath(rays);
    }
    p->setBrush(Qt::NoBrush);
    for (int i = 0; i < 3; ++i) {
        // The three rings are a third of a cycle apart. Each grows from 0.45 R to 1.4 R in 4
        // seconds while it fades out, so its return to the start is not seen.
        const double m = fract(i / 3.0 + 12 * t);
        p->setPen(QPen(withAlpha(pal.light, 0.85 * (1 - m)), 1.5));
        const double radius = R * (0.45 + 0.95 * m);
        p->drawEllipse(c, radius, radius);
    }
}

// Uses only the text and background colours, without gradients or blurs. Filled beads show the
// level, and progress within the level is not drawn.
void RankOrb::paintFlat(QPainter *p, QPointF c, double R, double r)
{
    if (m_level >= 1) {
        p->setBrush(Qt::NoBrush);
        p->setPen(QPen(m_text, 1.0));
        const double L = 0.78 * R;
        p->drawEllipse(c, L, L);
        for (int i = 0; i < 9; ++i) {
            const double a = -kPi / 2 + i * 2 * kPi / 9;
            const QPointF at = c + QPointF(std::cos(a), std::sin(a)) * L;
            p->setBrush(i < m_level ? m_text : m_background);
            p->setPen(QPen(m_text, 1.2));
            p->drawEllipse(at, 0.04 * R, 0.04 * R);
        }
    }
    p->setBrush(m_background);
    p->setPen(QPen(m_text, 1.5));
    p->drawEllipse(c, r, r);
    paintGlyph(p, c, r, m_text);
}

// ---------------------------------------------------------------------------------------------------------

ProgressGlowBar::ProgressGlowBar(QQuickItem *parent) : QQuickPaintedItem(parent), m_clock(kBarPeriodMs, 1, this)
{
    setAntialiasing(true);
    connect(&m_clock, &LoopClock::tick, this, [this] { update(); });
    connect(this, &ProgressGlowBar::changed, this, [this] {
        syncClock();
        update();
    });
    // The head is 1.8 times as high as the bar, so the item asks for that height and the bar lies
    // centred in it.
    setImplicitHeight(1.8 * m_height);
    syncClock();
}

void ProgressGlowBar::setBarHeight(double height)
{
    m_height = height;
    setImplicitHeight(1.8 * height);
    emit changed();
}

void ProgressGlowBar::setPhase(double t)
{
    m_clock.setValue(t);
    emit changed();
}

void ProgressGlowBar::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickPaintedItem::itemChange(change, value);
    if (change == ItemVisibleHasChanged || change == ItemSceneChange)
        syncClock();
}

void ProgressGlowBar::syncClock()
{
    // The sheen crosses the fill and the head pulses on it: an empty bar has nothing that moves.
    m_clock.run(!m_eink && !m_reduceMotion && isVisible() && window() != nullptr && m_value > 0);
}

void ProgressGlowBar::paint(QPainter *p)
{
    p->setRenderHint(QPainter::Antialiasing);
    const double W = width();
    const double h = m_height;
    // This must match the head size in GlowBarGeometry::of(), which placed headLeft for the same
    // width.
    const double k = 1.8 * h;
    const double top = (height() - h) / 2;
    const bool animate = !m_eink && !m_reduceMotion;
    const GlowBarGeometry::Shape s = GlowBarGeometry::of(W, m_value, h, m_clock.value(), animate, m_eink);
    const RankPalette &pal = rankPalette(m_rank);
    if (m_eink) {
        // E-ink's border colour is the text's black: the track is an outline, or the fill would not show on it.
        p->setPen(QPen(m_text, 1));
        p->setBrush(Qt::NoBrush);
        // Half a unit of inset on each side keeps the one-unit outline inside the item's box.
        p->drawRoundedRect(QRectF(0.5, top + 0.5, W - 1, h - 1), (h - 1) / 2, (h - 1) / 2);
        p->setPen(Qt::NoPen);
    } else {
        p->setPen(Qt::NoPen);
        p->setBrush(m_border);
        p->drawRoundedRect(QRectF(0, top, W, h), h / 2, h / 2);
    }
    if (s.fillWidth > 0) {
        const QRectF fill(0, top, s.fillWidth, h);
        if (m_eink) {
            p->setBrush(m_text);
            p->drawRoundedRect(fill, h / 2, h / 2);
        } else {
            // The fill's blurred glow lies under this item (ThemedGlowBar), where it may reach past its box.
            QLinearGradient g(fill.topLeft(), fill.topRight());
            g.setColorAt(0, pal.deep);
            g.setColorAt(0.5, pal.base);
            g.setColorAt(1, pal.light);
            QPainterPath pill;
            pill.addRoundedRect(fill, h / 2, h / 2);
            p->fillPath(pill, g);
            // The shift is absent when the bar does not animate, so a still bar gets no sheen.
            if (s.sheenShift) {
                // The sheen is as wide as the fill and moves from one width left of it to one
                // width right of it. Its bright band is only the middle 30 %.
                const QRectF sheen = fill.translated(*s.sheenShift * fill.width(), 0);
                QLinearGradient sg(sheen.topLeft(), sheen.topRight());
                sg.setColorAt(0, QColor::fromRgba(0x00FFFFFF));
                sg.setColorAt(0.35, QColor::fromRgba(0x00FFFFFF));
                sg.setColorAt(0.5, QColor::fromRgba(0xE6FFFFFF));
                sg.setColorAt(0.65, QColor::fromRgba(0x00FFFFFF));
                sg.setColorAt(1, QColor::fromRgba(0x00FFFFFF));
                // The clip holds the sheen inside the rounded fill. It must be lifted again before
                // the head is drawn, because the head is higher than the bar.
                p->save();
                p->setClipPath(pill);
                p->fillRect(sheen, sg);
                p->restore();
            }
        }
    }
    if (s.headLeft) {
        const QPointF c(*s.headLeft + k / 2, height() / 2);
        const double a = s.headPulse;
        // The glow swells with the pulse. At bar height 6 and pulse 0.5 its radius is 7.65 with a
        // sigma of 6, and the white head then covers its middle.
        paintBlurredCircle(p, c, k / 2 + 1 + 2.5 * a, (8 + 8 * a) / 2, withAlpha(pal.base, 0.95 * 0.6));
        p->setPen(Qt::NoPen);
        p->setBrush(Qt::white);
        p->drawEllipse(c, k / 2, k / 2);
    }
}

// ---------------------------------------------------------------------------------------------------------

AuthorRing::AuthorRing(QQuickItem *parent) : QQuickPaintedItem(parent), m_clock(7000, 1, this)
{
    setAntialiasing(true);
    // Avatars shown together glint out of step.
    m_clock.setValue(double(reinterpret_cast<quintptr>(this) / 8 % 1000) / 1000.0);
    connect(&m_clock, &LoopClock::tick, this, [this] { update(); });
    connect(this, &AuthorRing::changed, this, [this] {
        syncClock();
        update();
    });
}

// E-ink is decided first and ignores the rank. Otherwise rank 1 and below get a faint neutral
// ring, ranks 2 and 3 their colour at half strength, 4 to 6 at 0.7, and from rank 7 it is opaque.
QColor AuthorRing::ringColor(int rank, bool eink, const QColor &onSurface)
{
    if (eink)
        return onSurface;
    if (rank <= 1)
        return withAlpha(onSurface, 0.16);
    const double alpha = rank <= 3 ? 0.5 : rank <= 6 ? 0.7 : 1.0;
    return withAlpha(rankPalette(rank).base, alpha);
}

void AuthorRing::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickPaintedItem::itemChange(change, value);
    if (change == ItemVisibleHasChanged || change == ItemSceneChange)
        syncClock();
}

void AuthorRing::syncClock()
{
    m_clock.run(glint() && isVisible() && window() != nullptr);
}

void AuthorRing::paint(QPainter *p)
{
    p->setRenderHint(QPainter::Antialiasing);
    const double w = strokeFor(m_rank);
    // A stroke is centred on its path, so the circle is made smaller by one stroke width to keep
    // the ring from being cut at the item's edge.
    const double side = std::min(width(), height()) - w;
    if (side <= 0)
        return;
    const QRectF box((width() - side) / 2, (height() - side) / 2, side, side);
    p->setBrush(Qt::NoBrush);
    p->setPen(QPen(ringColor(m_rank, m_eink, m_onSurface), w));
    p->drawEllipse(box);
    if (!glint())
        return;
    const double t = m_clock.value();
    // The glint starts from the top and makes one clockwise lap per 7 second loop.
    const double start = 2 * kPi * t - kPi / 2;
    const double span = 0.32 * kPi;
    const QColor light = rankPalette(m_rank).light;
    // The glint brightens toward its leading end; drawn as short pieces of rising opacity.
    const int pieces = 12;
    // Twelve pieces of 4.8 degrees rise in opacity from 1/12 to 1. Only the last has a round cap,
    // because overlapping caps on the translucent pieces would show as brighter joints.
    for (int i = 0; i < pieces; ++i) {
        QPen pen(withAlpha(light, double(i + 1) / pieces), w + 0.5);
        pen.setCapStyle(i == pieces - 1 ? Qt::RoundCap : Qt::FlatCap);
        p->setPen(pen);
        const double a = start + span * i / pieces;
        p->drawArc(box, int(std::lround(-a * 180 / kPi * 16)), int(std::lround(-span / pieces * 180 / kPi * 16)));
    }
}

// ---------------------------------------------------------------------------------------------------------

RankAuraRing::RankAuraRing(QQuickItem *parent) : QQuickPaintedItem(parent), m_clock(24000, 1, this)
{
    setAntialiasing(true);
    connect(&m_clock, &LoopClock::tick, this, [this] { update(); });
    connect(this, &RankAuraRing::changed, this, [this] {
        syncClock();
        update();
    });
}

void RankAuraRing::setPhase(double t)
{
    m_clock.setValue(t);
    // Emitting changed also runs syncClock() and the repaint, so the new position shows even when
    // the clock is stopped.
    emit changed();
}

void RankAuraRing::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickPaintedItem::itemChange(change, value);
    if (change == ItemVisibleHasChanged || change == ItemSceneChange)
        syncClock();
}

void RankAuraRing::syncClock()
{
    m_clock.run(!still() && isVisible() && window() != nullptr);
}

void RankAuraRing::paint(QPainter *p)
{
    p->setRenderHint(QPainter::Antialiasing);
    const QPointF c(width() / 2, height() / 2);
    const double r = m_size / 2;
    const double W = std::min(width(), height());
    // Unlike the orb, the aura has no form without a level, so level 0 still lights one bead.
    const int level = std::clamp(m_level, 1, 9);
    const double b = std::clamp(0.045 * r, 2.0, 4.5);
    // All distances come from the avatar radius: for 40 the ring lies at 42, the beads at 49.6 and
    // the outer dashes at 55.2. The item must be larger than the avatar to hold them.
    const double ringR = 1.05 * r, beadR = 1.24 * r, outerR = 1.38 * r;
    const auto beadAt = [&c, beadR](int i) {
        const double a = -kPi / 2 + i * 2 * kPi / 9;
        return c + QPointF(std::cos(a), std::sin(a)) * beadR;
    };
    if (m_eink) {
        p->setBrush(Qt::NoBrush);
        p->setPen(QPen(m_onSurface, 1.5));
        p->drawEllipse(c, ringR, ringR);
        for (int i = 0; i < 9; ++i) {
            p->setBrush(i < level ? m_onSurface : m_background);
            p->setPen(QPen(m_onSurface, 1.0));
            p->drawEllipse(beadAt(i), b, b);
        }
        return;
    }
    const RankPalette &pal = rankPalette(m_rank);
    const double t = m_clock.value();
    const double e = OrbGeometry::pulse(t, 6, still());
    // The glow grows stronger with rank, from 0.26 at rank 1 to 0.58 at rank 9. The pulse adds at
    // most 0.12, so the sum stays below full opacity.
    const double g = 0.22 + 0.04 * clampRank(m_rank);
    // Full strength from the centre out to 0.55: the glow tints the avatar's translucent disc too.
    QRadialGradient glow(c, W / 2);
    glow.setColorAt(0.55, withAlpha(pal.base, g + 0.12 * e));
    glow.setColorAt(0.78, withAlpha(pal.base, 0.35 * g));
    glow.setColorAt(1, withAlpha(pal.base, 0));
    p->setPen(Qt::NoPen);
    p->setBrush(glow);
    p->drawEllipse(c, W / 2, W / 2);
    p->setBrush(Qt::NoBrush);
    // The blurred ring itself never changes during the pulse, only the opacity passed last, so the
    // cached image serves each frame.
    m_halo.paint(p, c, ringR, 0.07 * r, 0.06 * r, withAlpha(pal.base, 1), 0, 360 * 16, Qt::FlatCap, 0.45 + 0.2 * e);
    p->setPen(QPen(pal.base, 1.6));
    p->drawEllipse(c, ringR, ringR);
    const QRectF ringBox(c.x() - ringR, c.y() - ringR, 2 * ringR, 2 * ringR);
    if (m_rank >= 4) {
        // The comet brightens toward its head; one lap every 6 s.
        const double start = 2 * kPi * 4 * t;
        const double span = 0.44 * kPi;
        const int pieces = 12;
        // The tail covers about 79 degrees in twelve pieces. The last is white with a round cap,
        // which forms the head.
        for (int i = 0; i < pieces; ++i) {
            const double f = double(i + 1) / pieces;
            QColor piece = i == pieces - 1 ? QColor(Qt::white) : withAlpha(pal.base, f);
            QPen pen(piece, 3.0);
            pen.setCapStyle(i == pieces - 1 ? Qt::RoundCap : Qt::FlatCap);
            p->setPen(pen);
            const double a = start + span * i / pieces;
            p->drawArc(ringBox, int(std::lround(-a * 180 / kPi * 16)), int(std::lround(-span / pieces * 180 / kPi * 16)));
        }
    }
    p->setPen(QPen(withAlpha(pal.base, 0.22), 1.0));
    p->drawEllipse(c, beadR, beadR);
    for (int i = 0; i < 9; ++i) {
        const QPointF at = beadAt(i);
        if (i < level) {
            paintBlurredCircle(p, at, 1.8 * b, b, withAlpha(pal.base, 0.85));
            p->setPen(Qt::NoPen);
            p->setBrush(pal.light);
            p->drawEllipse(at, b, b);
        } else {
            p->setBrush(m_background);
            p->setPen(QPen(withAlpha(pal.base, 0.5), 1.0));
            p->drawEllipse(at, 0.8 * b, 0.8 * b);
        }
    }
    if (m_rank >= 3) {
        // There is about one dash for every 9 units of circumference: 38 at an outer radius of
        // 55.2. Each dash fills a quarter of its step, and the ring turns counter-clockwise once
        // per loop.
        const int n = std::clamp(int(std::floor(2 * kPi * outerR / 9)), 12, 200);
        const double step = 2 * kPi / n;
        const QRectF outerBox(c.x() - outerR, c.y() - outerR, 2 * outerR, 2 * outerR);
        p->setBrush(Qt::NoBrush);
        p->setPen(QPen(withAlpha(pal.base, 0.5), 1.0));
        for (int k = 0; k < n; ++k) {
            const double a = k * step - 2 * kPi * t;
            p->drawArc(outerBox, int(std::lround(-a * 180 / kPi * 16)), int(std::lround(-step / 4 * 180 / kPi * 16)));
        }
    }
    if (!still()) {
        // The count depends on the rank, and with zero the loop does not run, so nothing is
        // divided by it. The sparks are evenly spaced and circle clockwise every 8 seconds,
        // against the dashes beneath them.
        const int count = sparkCount(m_rank);
        for (int j = 0; j < count; ++j) {
            const double a = j * 2 * kPi / count + 2 * kPi * 3 * t;
            const QPointF at = c + QPointF(std::cos(a), std::sin(a)) * outerR;
            paintBlurredCircle(p, at, 2.2 * b, 1.4 * b, withAlpha(pal.base, 0.9));
            p->setPen(Qt::NoPen);
            p->setBrush(Qt::white);
            p->drawEllipse(at, 0.9 * b, 0.9 * b);
        }
    }
}
