/*
 * Paints an avatar frame by its id, either straight as vector art or through a pre-rendered sprite
 * step. paint reads the phase once, tries _paintSprite for a square moving frame, and otherwise
 * calls _paintAt, which sets up the 100-unit design space and the per-pass state before _draw
 * picks the seal or routine. A missing sprite is recorded through that same _paintAt, so both ways
 * share one set of drawing code. The primitives at the end rely on that per-pass state and must
 * run inside a pass.
 */
#include "features/cosmetics/painting/frame_painter.h"

#include "features/cosmetics/caches/recency_image_cache.h"
#include "features/cosmetics/painting/paint_support.h"

#include <QPainter>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

using namespace paint_support;

namespace {

// Shared by all painters and not owned here: whoever sets it must keep it alive until it is
// replaced or set to null.
FrameSpriteSource *g_spriteSource = nullptr;

// The ids the dispatch tries after the seal table, in its order.
const QStringList &routineIds()
{
    // The position of an id selects the routine at the same position in _draw, so both lists must
    // change together: frame_ivy at index 2 runs _ivy.
    static const QStringList ids = {
        "frame_folded_paper", "frame_bookmark", "frame_ivy", "frame_pearls", "frame_ink_wash", "frame_quill",
        "frame_lantern", "frame_page_flutter", "frame_starfield", "frame_four_seasons", "frame_xmas_2026",
        "frame_newyear_2027", "frame_tet_2027", "frame_valentine_2027", "frame_easter_2027", "frame_hanami_2027",
        "frame_summer_2027", "frame_midautumn_2027", "frame_halloween_2027", "frame_diwali_2027",
        "frame_autumn_2027", "frame_pro_gilded", "frame_pro_holo", "frame_pro_aurora", "frame_pro_ember",
        "frame_pro_armillary", "frame_pro_frost", "frame_pro_eclipse"};
    return ids;
}

const QStringList &staticIds()
{
    // Besides frame_folded_paper these are the seals whose glint flag is false in sealTable;
    // changing that flag means changing this list too.
    static const QStringList ids = {"frame_folded_paper", "frame_idea_bronze", "frame_idea_silver",
                                    "frame_bug_hunter", "frame_founding", "frame_beta", "frame_staff",
                                    "frame_moderator", "frame_tet_2027_event"};
    return ids;
}

} // namespace

const QPainterPath &frameLeafPath()
{
    // A leaf 10 units tall centred on the origin, so it can be turned and scaled about its middle.
    // The curves reach three quarters of the way to their control points, 2.4 units to each side.
    static const QPainterPath path = [] {
        QPainterPath p(QPointF(0, -5));
        p.cubicTo(3.2, -3, 3.2, 2, 0, 5);
        p.cubicTo(-3.2, 2, -3.2, -3, 0, -5);
        p.closeSubpath();
        return p;
    }();
    return path;
}

// A negative step count becomes 0, which means no sprites.
CosmeticFramePainter::CosmeticFramePainter(QString frameId, bool dark, bool eInk, bool still, Phase phase,
                                           int spriteSteps, double pixelRatio)
    : m_frameId(std::move(frameId)), m_dark(dark), m_eInk(eInk), m_still(still), m_phase(std::move(phase)),
      m_spriteSteps(std::max(0, spriteSteps)), m_pixelRatio(pixelRatio)
{
}

// Each row gives metal, sign, glint and laurel. The row order is also the order in which frameIds
// lists the seals.
const std::vector<std::pair<QString, CosmeticFramePainter::_Seal>> &CosmeticFramePainter::sealTable()
{
    static const std::vector<std::pair<QString, _Seal>> table = {
        {"frame_idea_bronze", {Metal::bronze, Pip::bulb, false, false}},
        {"frame_idea_silver", {Metal::silver, Pip::bulb, false, false}},
        {"frame_idea_gold", {Metal::gold, Pip::bulb, true, false}},
        {"frame_bug_hunter", {Metal::verdigris, Pip::magnifier, false, false}},
        {"frame_founding", {Metal::brass, Pip::book, false, false}},
        {"frame_beta", {Metal::steel, Pip::flask, false, false}},
        {"frame_staff", {Metal::staff, Pip::diamond, false, false}},
        {"frame_moderator", {Metal::teal, Pip::shield, false, false}},
        {"frame_champion", {Metal::gold, Pip::star, true, true}},
        {"frame_tet_2027_event", {Metal::red, Pip::blossom, false, false}},
        {"frame_anniversary_1", {Metal::rose, Pip::one, true, false}},
    };
    return table;
}

// The pointer leads into the static table, so it stays valid for the life of the program; null
// means the id is not a seal.
const CosmeticFramePainter::_Seal *CosmeticFramePainter::sealFor(const QString &frameId)
{
    for (const auto &[id, seal] : sealTable())
        if (id == frameId)
            return &seal;
    return nullptr;
}

const QStringList &CosmeticFramePainter::frameIds()
{
    static const QStringList ids = [] {
        QStringList all;
        for (const auto &[id, seal] : sealTable())
            all << id;
        all << routineIds();
        return all;
    }();
    return ids;
}

bool CosmeticFramePainter::knows(const QString &frameId)
{
    return !frameId.isEmpty() && frameIds().contains(frameId);
}

bool CosmeticFramePainter::moves(const QString &frameId)
{
    // An id that is not known at all also counts as moving, so ask knows first where that matters.
    return !staticIds().contains(frameId);
}

double CosmeticFramePainter::discInset(const QString &frameId)
{
    return frameId.startsWith("frame_idea") || sealFor(frameId) ? 0.15 : 0.17;
}

int CosmeticFramePainter::spriteStep(int steps, double t)
{
    if (steps <= 0)
        return 0;
    const double raw = std::floor(t * steps);
    // With 24 steps, t = 0.5 gives step 12, and t = 1 would give 24, so it is held at 23, the last
    // image.
    return static_cast<int>(std::clamp(raw, 0.0, static_cast<double>(steps - 1)));
}

void CosmeticFramePainter::setSpriteSource(FrameSpriteSource *source) { g_spriteSource = source; }
FrameSpriteSource *CosmeticFramePainter::spriteSource() { return g_spriteSource; }

bool CosmeticFramePainter::shouldRepaint(const CosmeticFramePainter &old, bool samePhase) const
{
    // Compares the inputs, not the phase's current value, so a clock tick alone does not make this
    // true.
    return m_frameId != old.m_frameId || !samePhase || m_dark != old.m_dark || m_eInk != old.m_eInk ||
           m_still != old.m_still || m_spriteSteps != old.m_spriteSteps || m_pixelRatio != old.m_pixelRatio;
}

void CosmeticFramePainter::paint(QPainter &canvas, const QSizeF &size)
{
    const double s = std::min(size.width(), size.height());
    // An empty area stops here, because the passes below divide by s.
    if (!(s > 0))
        return;
    std::optional<double> t;
    if (!m_still && m_phase)
        t = m_phase();
    // Sprites are placed from the origin without the centring _paintAt does, so an oblong area is
    // drawn as vector art, as is a step the source cannot supply.
    if (m_spriteSteps > 0 && t && size.width() == size.height()) {
        if (_paintSprite(canvas, spriteStep(m_spriteSteps, *t), s))
            return;
    }
    _paintAt(canvas, size, t);
}

bool CosmeticFramePainter::_paintSprite(QPainter &canvas, int step, double s)
{
    FrameSpriteSource *source = g_spriteSource;
    if (!source)
        return false;
    const int px = static_cast<int>(std::lround(s * m_pixelRatio));
    if (px <= 0)
        return false;
    // The margin holds what a frame draws past its square. For s = 40 at pixel ratio 2, px is 80,
    // pad rounds 9.6 up to 10 and side is 100.
    const int pad = static_cast<int>(std::ceil(0.12 * px));
    const int side = px + 2 * pad;
    const QString key = FrameSpriteCache::keyFor(m_frameId, m_dark, px, m_spriteSteps);
    const int steps = m_spriteSteps;
    // The step is drawn at its starting phase, step 12 of 24 at 0.5, whatever the exact phase of
    // this paint. The recording pass sets and clears _c itself, so a later vector pass has to set
    // it again, as _paintAt does.
    const QImage image = source->sprite(key, step, steps, side, [this, pad, px, s, step, steps](QPainter &p) {
        p.translate(pad, pad);
        p.scale(px / s, px / s);
        _paintAt(p, QSizeF(s, s), static_cast<double>(step) / steps);
    });
    if (image.isNull())
        return false;
    // Turns the margin back into item units: 10 pixels become 5, so the image covers -5 to 45 and
    // its 100 pixels fall on 50 units at ratio 2. With pixels matching like that, smoothing would
    // add nothing but blur.
    const double off = pad * s / px;
    canvas.save();
    canvas.setRenderHint(QPainter::SmoothPixmapTransform, false);
    canvas.drawImage(QRectF(-off, -off, s + 2 * off, s + 2 * off), image, QRectF(0, 0, side, side));
    canvas.restore();
    return true;
}

void CosmeticFramePainter::_paintAt(QPainter &canvas, const QSizeF &size, std::optional<double> t)
{
    const double s = std::min(size.width(), size.height());
    _c = &canvas;
    _t = t;
    // The thinnest stroke in design units. After the scale by s / 100 it comes to 0.9 item units
    // at any size; at s = 45 it is 2 design units.
    _min = 90.0 / s;
    canvas.save();
    canvas.setRenderHint(QPainter::Antialiasing, true);
    canvas.translate((size.width() - s) / 2, (size.height() - s) / 2);
    canvas.scale(s / 100, s / 100);
    // Below this size _particle returns nothing, so loose particles are left out.
    _small = s < 34;
    _draw();
    canvas.restore();
    _c = nullptr;
}

void CosmeticFramePainter::_draw()
{
    // Seals are tried before the routines. An id found in neither list draws nothing.
    if (const _Seal *seal = sealFor(m_frameId)) {
        _sealFrame(*seal);
        return;
    }
    using Routine = void (CosmeticFramePainter::*)();
    static const Routine routines[] = {
        &CosmeticFramePainter::_paper,      &CosmeticFramePainter::_bookmark,    &CosmeticFramePainter::_ivy,
        &CosmeticFramePainter::_pearls,     &CosmeticFramePainter::_ink,         &CosmeticFramePainter::_quill,
        &CosmeticFramePainter::_lantern,    &CosmeticFramePainter::_pages,       &CosmeticFramePainter::_starfield,
        &CosmeticFramePainter::_fourSeasons, &CosmeticFramePainter::_xmas,       &CosmeticFramePainter::_newYear,
        &CosmeticFramePainter::_tet,        &CosmeticFramePainter::_valentine,   &CosmeticFramePainter::_easter,
        &CosmeticFramePainter::_hanami,     &CosmeticFramePainter::_summer,      &CosmeticFramePainter::_midAutumn,
        &CosmeticFramePainter::_halloween,  &CosmeticFramePainter::_diwali,      &CosmeticFramePainter::_autumn,
        &CosmeticFramePainter::_gilded,     &CosmeticFramePainter::_holo,        &CosmeticFramePainter::_aurora,
        &CosmeticFramePainter::_ember,      &CosmeticFramePainter::_armillary,   &CosmeticFramePainter::_frost,
        &CosmeticFramePainter::_eclipse};
    const int index = routineIds().indexOf(m_frameId);
    if (index >= 0)
        (this->*routines[index])();
}

// ---- shared primitives ----

QColor CosmeticFramePainter::ink(QColor c) const { return m_eInk ? QColor(Qt::black) : c; }

QBrush CosmeticFramePainter::_fill(QColor c) const { return QBrush(ink(c)); }

QPen CosmeticFramePainter::_stroke(QColor c, double width) const
{
    // Widths below _min are raised to it, so thin lines do not vanish on small avatars.
    QPen pen(QBrush(ink(c)), std::max(width, _min), Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
    return pen;
}

void CosmeticFramePainter::_ring(QColor c, double radius, double width)
{
    _c->setPen(_stroke(c, width));
    _c->setBrush(Qt::NoBrush);
    _c->drawEllipse(QPointF(50, 50), radius, radius);
}

void CosmeticFramePainter::_glow(QPointF centre, QColor c, double radius, double strength)
{
    // A soft gradient has no black-only form, so e-ink skips it. Elsewhere alpha falls from the
    // colour's own times strength, 0.5 and 0.4 giving 0.2, to nothing at the rim.
    if (m_eInk || strength <= 0)
        return;
    QRadialGradient g(centre, radius);
    g.setColorAt(0, withAlpha(c, c.alphaF() * strength));
    g.setColorAt(1, withAlpha(c, 0));
    _c->setPen(Qt::NoPen);
    _c->setBrush(g);
    _c->drawEllipse(centre, radius, radius);
}

double CosmeticFramePainter::_twinkle(double offset) const
{
    // Swings between 0.35 and 1 twice per phase, so the values at t = 0 and t = 1 meet and the
    // loop shows no jump. Without a phase it rests at 0.7.
    if (!m_still && _t)
        return 0.35 + 0.65 * (0.5 + 0.5 * std::sin(4 * M_PI * (*_t + offset)));
    return 0.7;
}

// Rises from 0 to 1 at mid-phase and falls back to 0.
double CosmeticFramePainter::_pulse() const { return _t ? std::sin(M_PI * *_t) : 0; }
double CosmeticFramePainter::_turn() const { return _t ? 360 * *_t : 0; }

QPointF CosmeticFramePainter::_polar(double radius, double angle)
{
    // Angles are in degrees, with 0 to the right and growing clockwise because y points down; -90
    // is the top of the ring.
    const double a = angle * M_PI / 180;
    return {50 + radius * std::cos(a), 50 + radius * std::sin(a)};
}

void CosmeticFramePainter::_at(QPointF point, const std::function<void()> &draw, double rotation, double scale)
{
    _c->save();
    // Moving comes before turning and scaling, so both act about the point, and draw can work
    // around its own origin.
    _c->translate(point);
    if (rotation != 0)
        _c->rotate(rotation);
    if (scale != 1)
        _c->scale(scale, scale);
    draw();
    _c->restore();
}

void CosmeticFramePainter::_sweepRing(const std::vector<QColor> &colours, double radius, double width,
                                      double rotate, const std::vector<double> &stops)
{
    QPen pen(QBrush(Qt::black), std::max(width, _min), Qt::SolidLine, Qt::RoundCap);
    if (!m_eInk)
        pen.setBrush(sweepGradient(QPointF(50, 50), colours, stops, rotate));
    _c->setPen(pen);
    _c->setBrush(Qt::NoBrush);
    _c->drawEllipse(QPointF(50, 50), radius, radius);
}

void CosmeticFramePainter::_glint(QColor c, double radius, double width, double len)
{
    if (!_t || m_eInk)
        return;
    // Goes once round per phase, from -90 to 270. The gradient starts at the same angle, and its
    // middle stop is the arc's share of the circle: 60 degrees give about 0.167, so the colour is
    // full where the arc ends.
    const double start = 360 * *_t - 90;
    QPen pen(QBrush(sweepGradient(QPointF(50, 50), {withAlpha(c, 0), c, c}, {0, len / 360, 1}, start)),
             std::max(width, _min), Qt::SolidLine, Qt::RoundCap);
    _c->setPen(pen);
    _c->setBrush(Qt::NoBrush);
    _c->drawPath(arcPath(QPointF(50, 50), radius, radius, start, len));
}

void CosmeticFramePainter::_dashedRing(QColor c, double radius, double width, int dashes)
{
    QPen pen = _stroke(c, width);
    // Round caps would lengthen each dash at both ends and eat into the gaps. With 40 dashes each
    // step is 9 degrees, half of it drawn.
    pen.setCapStyle(Qt::FlatCap);
    _c->setPen(pen);
    _c->setBrush(Qt::NoBrush);
    const double step = 360.0 / dashes;
    for (int i = 0; i < dashes; ++i)
        _c->drawPath(arcPath(QPointF(50, 50), radius, radius, i * step, step / 2));
}

void CosmeticFramePainter::_dots(int count, QColor c, double radius, double dotRadius)
{
    _c->setPen(Qt::NoPen);
    _c->setBrush(_fill(c));
    for (int i = 0; i < count; ++i)
        _c->drawEllipse(_polar(radius, i * 360.0 / count), dotRadius, dotRadius);
}

std::optional<std::pair<double, double>> CosmeticFramePainter::_particle(double seed, double speed) const
{
    // The result is progress along the path and opacity. The size test comes first, so small
    // frames show no particles even when still; larger still frames get a fixed spot at 0.3, fully
    // opaque.
    if (_small)
        return std::nullopt;
    if (m_still)
        return std::pair{0.3, 1.0};
    if (!_t)
        return std::nullopt;
    // The seed staggers particles: t = 0.75 with seed 0.5 wraps to 0.25, opacity about 0.71.
    // Opacity is 0 at both ends, which hides the wrap. A whole-number speed makes the end of the
    // phase meet its start.
    const double u = std::fmod(*_t * speed + seed, 1.0);
    const double a = std::clamp(std::sin(M_PI * u), 0.0, 1.0);
    return std::pair{u, a};
}

double CosmeticFramePainter::_phasePulse(double delay) const
{
    if (!_t)
        return 0;
    // Waits out the delay, then fits one full pulse into the rest: with delay 0.2 the peak comes
    // at t = 0.6. The delay must stay below 1, or the remaining span is empty.
    const double d = std::clamp(*_t - delay, 0.0, 1 - delay);
    return std::sin(M_PI * d / (1 - delay));
}

double CosmeticFramePainter::_sway(double amplitude, double delay) const
{
    if (!_t)
        return 0;
    // Here the delay moves the swing ahead instead of holding it back. Three half swings die away
    // to 0 at v = 1: amplitude 10 at v = 0.5 gives -5.
    const double v = std::clamp(*_t + delay, 0.0, 1.0);
    return amplitude * std::sin(3 * M_PI * v) * (1 - v);
}

QPainterPath CosmeticFramePainter::_star(double outer, double inner)
{
    QPainterPath p;
    for (int i = 0; i < 10; ++i) {
        // Ten corners 36 degrees apart, outer and inner in turn, starting at the top. The star is
        // centred on the origin, so it needs _at or a translation to be placed.
        const double a = (i * 36 - 90) * M_PI / 180;
        const double r = i % 2 == 0 ? outer : inner;
        const QPointF pt(r * std::cos(a), r * std::sin(a));
        if (i == 0)
            p.moveTo(pt);
        else
            p.lineTo(pt);
    }
    p.closeSubpath();
    return p;
}

void CosmeticFramePainter::disc(QPointF centre, double radius, QColor c)
{
    _c->setPen(Qt::NoPen);
    _c->setBrush(_fill(c));
    _c->drawEllipse(centre, radius, radius);
}
