// What each of the twelve name effects draws over the glyphs, at moment t (seconds into the active part of the
// clock's cycle) or, with t none, as its rest frame. Lengths are multiples of the font size (em) or the box.
#include "features/cosmetics/painting/name_effect_painter.h"
#include "features/cosmetics/painting/paint_support.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QRadialGradient>

#include <cmath>

using namespace paint_support;

namespace {

using P = NameEffectPaint;

// The two lists may differ in length, as ember's do with three light colours and four dark ones,
// so a caller with its own stops must choose them by the same p.dark.
std::vector<QColor> palette(const P &p, std::initializer_list<quint32> light, std::initializer_list<quint32> dark)
{
    std::vector<QColor> colours;
    for (quint32 v : p.dark ? dark : light)
        colours.push_back(argb(v));
    return colours;
}

// sin of the fraction of the way through [from, to], 0 outside it or without t.
double swell(std::optional<double> t, double from, double to)
{
    if (!t || *t < from || *t > to)
        return 0;
    // Half a sine wave, so whatever it drives starts and ends at 0 without a jump. With from 0.4
    // and to 1.6, t = 0.7 gives sin(pi / 4) = 0.71 and t = 1 gives the peak of 1. The two bounds
    // must differ, or the division breaks down.
    return std::sin(M_PI * (*t - from) / (to - from));
}

// An ellipse-shaped glow: a radial fill scaled vertically to the box.
void boxGlow(const P &p, const QRectF &box, QColor colour, double radiusOfWidth)
{
    p.canvas->save();
    p.canvas->translate(box.center());
    // Squashes a circle of radius r into the box's proportions. A 200 x 50 box with radiusOfWidth
    // 0.6 has r = 120 and a vertical scale of 0.25, so the glow is 240 wide and 60 tall. The lower
    // bound on the width keeps an empty box from dividing by zero.
    p.canvas->scale(1, box.height() / std::max(box.width(), 1e-6));
    const double r = radiusOfWidth * box.width();
    p.canvas->setPen(Qt::NoPen);
    p.canvas->setBrush(p.radial(QPointF(0, 0), colour, r));
    p.canvas->drawEllipse(QPointF(0, 0), r, r);
    p.canvas->restore();
}

// A separable box blur run three times, close to a normal blur of sigma.
QImage blurred(const QImage &source, double sigma)
{
    // Averaging is only right on premultiplied channels: otherwise the colour of fully transparent
    // pixels would bleed into the edges. The format also guarantees the 32-bit pixels that the
    // QRgb casts below rely on.
    QImage img = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // A sigma of 6 gives lround(5.58) = 6, a window of 13 pixels. The minimum of 1 means even a
    // tiny sigma still blurs a little.
    const int radius = std::max(1, static_cast<int>(std::lround(sigma * 0.93)));
    const int w = img.width(), h = img.height();
    std::vector<int> acc(4);
    for (int pass = 0; pass < 3; ++pass) {
        for (int horizontal = 0; horizontal < 2; ++horizontal) {
            // Columns are blurred first and rows second; lines counts the strips to process and
            // length is the number of pixels in one.
            const int lines = horizontal ? h : w, length = horizontal ? w : h;
            std::vector<QRgb> line(length);
            for (int l = 0; l < lines; ++l) {
                // The strip is copied out before any pixel is written, so that each average reads
                // the values from before this step and not its already blurred neighbours.
                for (int i = 0; i < length; ++i)
                    line[i] = horizontal ? reinterpret_cast<QRgb *>(img.scanLine(l))[i]
                                         : reinterpret_cast<QRgb *>(img.scanLine(i))[l];
                for (int i = 0; i < length; ++i) {
                    int a = 0, r = 0, g = 0, b = 0;
                    for (int k = -radius; k <= radius; ++k) {
                        const int j = i + k;
                        // Pixels beyond the image are skipped but still counted in n, so they act
                        // as transparent. With radius 6, the first pixel of an opaque strip keeps
                        // 7 / 13 of its alpha, 137 of 255. The image therefore needs an empty
                        // margin if its shape is not to fade at the border.
                        if (j < 0 || j >= length)
                            continue;
                        a += qAlpha(line[j]);
                        r += qRed(line[j]);
                        g += qGreen(line[j]);
                        b += qBlue(line[j]);
                    }
                    const int n = 2 * radius + 1;
                    // All four channels share one divisor, so no colour can exceed its alpha and
                    // the premultiplied format stays valid.
                    const QRgb v = qRgba(r / n, g / n, b / n, a / n);
                    if (horizontal)
                        reinterpret_cast<QRgb *>(img.scanLine(l))[i] = v;
                    else
                        reinterpret_cast<QRgb *>(img.scanLine(i))[l] = v;
                }
            }
        }
    }
    return img;
}

void liquidGold(const P &p)
{
    const auto fill = p.vertical(palette(p, {0xFFCC9757, 0xFFA86F33, 0xFF7C4F1E, 0xFFB98245},
                                         {0xFFF8E0AE, 0xFFD9AA74, 0xFF9A6631, 0xFFE4B67E}),
                                 {0, 0.42, 0.72, 1});
    // The rest frame freezes the sweep at 0.35, which puts the first highlight about 0.21 of p.w()
    // in from the left edge. The second highlight, travelling the other way, is added only while t
    // is set.
    const double d = p.t ? nameEffectEase(*p.t / 2.6) : 0.35;
    const double cy = p.rect.center().y();
    std::vector<QBrush> paints{fill, p.radial(QPointF(p.rect.left() - 0.3 * p.w() + 1.45 * d * p.w(), 0.8 * cy),
                                              p.pick(0xCCFFF1D2, 0xF2FFFBEB), 0.75 * p.em)};
    if (p.t)
        paints.push_back(p.radial(QPointF(p.rect.right() + 0.15 * p.w() - 1.3 * d * p.w(), 1.3 * cy),
                                  argb(0xB3FFE2AA), 0.9 * p.em));
    p.glyphs(paints);
    // Everything past this point reads *p.t unchecked, so ornament() must be true only when t is
    // set. The other effects lean on the same rule.
    if (!p.ornament())
        return;
    // A drop falls from the lower edge between t = 1.5 and t = 2.5, with e as its progress from 0
    // to 1.
    const double e = *p.t - 1.5;
    if (!(e > 0 && e < 1))
        return;
    // Opaque for the first four fifths of the fall, then fading out: e = 0.9 gives 0.5.
    const double f = e < 0.8 ? 1 : (1 - e) / 0.2;
    const double a = 0.075 * p.em;
    // The height of the drop in units of its half-width a, so 2 is a circle and anything larger is
    // stretched downwards.
    const double g = e < 0.25 ? 2 + 3 * e : 2.4;
    const QPointF c(p.rect.left() + 0.34 * p.rect.width(), p.rect.bottom() - 0.15 * p.em + nameEffectEase(e) * 0.45 * p.em);
    QRadialGradient grad(c - QPointF(0.3 * a, 0.3 * a), 1.4 * a);
    grad.setColorAt(0, withAlpha(argb(0xFFFFF0CF), f));
    grad.setColorAt(1, withAlpha(argb(0xFFC9945A), f));
    p.canvas->setPen(Qt::NoPen);
    p.canvas->setBrush(grad);
    p.canvas->drawEllipse(QRectF(c.x() - a, c.y() - g * a / 2, 2 * a, g * a));
}

void holographic(const P &p, std::optional<double> scrollOffset)
{
    const double P0 = scrollOffset.value_or(0);
    // fmod keeps the sign of its first argument, so adding 2 and wrapping again brings a negative
    // scroll offset into [0, 2) too. An offset of -110 at t = 0 gives -0.5, which becomes 1.5.
    const double shift = std::fmod(std::fmod(P0 / 220 + p.t.value_or(0) * 0.18, 2.0) + 2.0, 2.0);
    std::vector<QBrush> paints{
        p.horizontal(palette(p, {0xFFC2509A, 0xFF2F8FBF, 0xFF3C9A5C, 0xFFB08A1A, 0xFFC2509A, 0xFF5A4FC8},
                             {0xFFFFC2EC, 0xFFB5E8FF, 0xFFD2FFDD, 0xFFFFF0B8, 0xFFFFC2EC, 0xFFC6C0FF}),
                     1.6, true, shift)};
    if (p.ornament() && *p.t >= 0 && *p.t < 1.4)
        paints.push_back(p.band(argb(0xF2FFFFFF), nameEffectEase(*p.t / 1.4)));
    p.glyphs(paints);
    if (!p.ornament())
        return;
    const double t = *p.t;
    const QColor c = p.pick(0xFF8A7FD8, 0xFFFFFFFF);
    // One swell sets both the opacity and the size of a star, so it grows as it brightens. The
    // first peaks at t = 1 and the second at t = 1.85, and both show between 1.2 and 1.6.
    const double s1 = swell(p.t, 0.4, 1.6);
    if (s1 > 0)
        p.star(QPointF(p.rect.right() + 0.12 * p.em, p.rect.top() + 0.1 * p.em), withAlpha(c, s1), 0.2 * p.em * s1, t);
    const double s2 = swell(p.t, 1.2, 2.5);
    if (s2 > 0)
        p.star(QPointF(p.rect.left() + 0.2 * p.rect.width(), p.rect.top() - 0.05 * p.em), withAlpha(c, s2),
               0.15 * p.em * s2, t);
}

void nameplate(const P &p, bool showPlate)
{
    const QBrush fill = p.vertical(palette(p, {0xFFB98547, 0xFF96652E, 0xFF7A4E20}, {0xFFF3D7A8, 0xFFD4A574, 0xFFA97845}),
                                   {0, 0.55, 1});
    // The sheen lasts 1.3 seconds, and both branches below divide by that length to get progress
    // from 0 to 1. Changing the window means changing the divisor in both places.
    const bool sheen = p.ornament() && *p.t > 0.3 && *p.t < 1.6;
    if (!showPlate) {
        std::vector<QBrush> paints{fill};
        if (sheen)
            paints.push_back(p.band(argb(0xB3FFF0D2), nameEffectEase((*p.t - 0.3) / 1.3)));
        p.glyphs(paints);
        return;
    }
    // The plate reaches further out on the left to make room for the rivet. That is centred 0.4 em
    // in with a reach of 0.17 em, so it ends at 0.57 em and leaves 0.21 em before the name.
    const QRectF plate(QPointF(p.rect.left() - 0.78 * p.em, p.rect.top() - 0.06 * p.em),
                       QPointF(p.rect.right() + 0.42 * p.em, p.rect.bottom() + 0.1 * p.em));
    const double radius = 0.25 * p.em;
    const QColor colour = p.pick(0xFF9C6A30, 0xFFD4A574);
    QLinearGradient body(plate.topLeft(), plate.bottomLeft());
    body.setColorAt(0, withAlpha(colour, 0.18));
    body.setColorAt(1, withAlpha(colour, 0.04));
    p.canvas->setPen(Qt::NoPen);
    p.canvas->setBrush(body);
    p.canvas->drawRoundedRect(plate, radius, radius);
    p.canvas->setPen(QPen(withAlpha(colour, 0.55), 1));
    p.canvas->setBrush(Qt::NoBrush);
    // Insetting by half a unit keeps the one-unit outline inside the filled plate instead of
    // straddling its edge.
    p.canvas->drawRoundedRect(plate.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    const double e = 0.17 * p.em, f = 0.3 * e;
    const QPointF c(plate.left() + 0.4 * p.em, plate.center().y());
    QPainterPath rivet;
    // Tips at distance e alternate with inner corners at (0.3 e, 0.3 e), which makes a
    // four-pointed star. The points must stay in order round the centre, because they are joined
    // one after another.
    const QPointF pts[] = {{0, -e}, {f, -f}, {e, 0}, {f, f}, {0, e}, {-f, f}, {-e, 0}, {-f, -f}};
    rivet.moveTo(c + pts[0]);
    for (int i = 1; i < 8; ++i)
        rivet.lineTo(c + pts[i]);
    rivet.closeSubpath();
    p.canvas->fillPath(rivet, colour);
    p.glyphs({fill});
    if (!sheen)
        return;
    const double q = nameEffectEase((*p.t - 0.3) / 1.3);
    // The stripe's centre travels from one em left of the plate to one em right of it. Its
    // gradient ends half an em either side of that centre, so it enters and leaves unseen.
    const double x = plate.left() - p.em + q * (plate.width() + 2 * p.em);
    QLinearGradient stripe(QPointF(x - 0.5 * p.em, plate.top()), QPointF(x + 0.5 * p.em, plate.bottom()));
    stripe.setColorAt(0, argb(0x00FFF0D2));
    stripe.setColorAt(0.5, argb(0x66FFF0D2));
    stripe.setColorAt(1, argb(0x00FFF0D2));
    QPainterPath clip;
    clip.addRoundedRect(plate, radius, radius);
    p.canvas->save();
    // Intersecting keeps whatever clip the canvas already has while holding the stripe inside the
    // rounded corners; the restore below lifts it again.
    p.canvas->setClipPath(clip, Qt::IntersectClip);
    p.canvas->fillRect(plate, stripe);
    p.canvas->restore();
}

void lantern(const P &p)
{
    const QColor glow = p.pick(0x2EE07A1E, 0x38FF963C);
    // The glow breathes between 0.6 and 1.1 of its normal strength, and holds at 1 when there is
    // no ornament.
    const double b = p.ornament() ? 0.85 + 0.25 * std::sin(2.4 * *p.t) : 1;
    boxGlow(p, p.rect.adjusted(-0.35 * p.em, -0.35 * p.em, 0.35 * p.em, 0.35 * p.em),
            withAlpha(glow, glow.alphaF() * b), 0.62);
    double dim = 0;
    // Two quick dips make the flame flicker: the glyphs fall to 0.55 at t = 0.95 and to 0.7 at t =
    // 1.12. The windows do not overlap, so max simply selects whichever is active.
    if (p.ornament())
        dim = std::max(0.45 * swell(p.t, 0.9, 1.0), 0.3 * swell(p.t, 1.08, 1.16));
    p.glyphs({p.vertical(palette(p, {0xFFC2701E, 0xFFA85A12, 0xFF8C470C}, {0xFFFFF0CF, 0xFFFFD08A, 0xFFF5A85A}))},
             1 - dim);
}

void ember(const P &p)
{
    const auto colours = palette(p, {0xFFC22E12, 0xFFD9581A, 0xFFC07818}, {0xFFFF4E2E, 0xFFFF8F45, 0xFFFFD38A, 0xFFFFF0C8});
    // There must be one stop for each colour in the list above, in both themes, since the loop
    // below indexes stops by colour.
    const std::vector<double> stops = p.dark ? std::vector<double>{0, 0.4, 0.85, 1} : std::vector<double>{0, 0.5, 1};
    QLinearGradient up(QPointF(p.rect.center().x(), p.rect.bottom()), QPointF(p.rect.center().x(), p.rect.top()));
    for (std::size_t i = 0; i < colours.size(); ++i)
        up.setColorAt(stops[i], colours[i]);
    // The heat overlay swings between 0 and 0.12 opacity. At 0, which includes the rest frame, no
    // extra brush is added.
    const double h = p.t ? 0.06 + 0.06 * std::sin(9 * *p.t) : 0;
    std::vector<QBrush> paints{QBrush(up)};
    if (h > 0)
        paints.emplace_back(withAlpha(argb(0xFFFFE6B0), h));
    p.glyphs(paints);
    if (!p.ornament())
        return;
    const QColor core = p.pick(0xFFE07A20, 0xFFFFC070);
    // These are head starts in seconds, not waits: they are added to t, so the sparks are already
    // spread along their paths at t = 0.
    const double delays[] = {0, 0.5, 0.9, 0.25};
    const double xs[] = {0.12, 0.38, 0.61, 0.84};
    for (int i = 0; i < 4; ++i) {
        // Ends each spark by its own clock. The one with a head start of 0.9 disappears after t =
        // 2.
        const double e = delays[i] + *p.t;
        if (e > 2.9)
            continue;
        // Each flight takes 1.4 seconds and then repeats, so e = 2.1 is halfway through the second
        // one. The spark brightens over the first 12 % and then dims to nothing by the end, which
        // hides the jump back to the bottom.
        const double m = std::fmod(e, 1.4) / 1.4;
        const double f = m < 0.12 ? m / 0.12 : 1 - m;
        p.spark(QPointF(p.rect.left() + xs[i] * p.rect.width() + 0.3 * m * p.em,
                        p.rect.bottom() - 0.25 * p.em - 1.35 * m * p.em),
                withAlpha(core, f), withAlpha(argb(0xFFFF7A30), 0.45 * f), 0.06 * p.em * (1 - 0.6 * m));
    }
}

void frost(const P &p)
{
    p.glyphs({p.vertical(palette(p, {0xFF4A8EC0, 0xFF2E6E9E, 0xFF1F5A85}, {0xFFFFFFFF, 0xFFCDEBFF, 0xFF8CC6EE}),
                         {0, 0.45, 1})});
    if (!p.ornament())
        return;
    const QColor flake = p.pick(0xFF8CC0E6, 0xFFEAF7FF);
    const double delays[] = {0, 0.7, 1.3, 0.4};
    const double xs[] = {0.1, 0.42, 0.7, 0.9};
    p.canvas->setPen(Qt::NoPen);
    for (int i = 0; i < 4; ++i) {
        // Position in a fall of 2.2 seconds that repeats, with delays again acting as head starts.
        const double d = std::fmod(delays[i] + *p.t, 2.2) / 2.2;
        // Opacity is 0 at both ends of the fall, so the return from bottom to top cannot be seen.
        // In between it holds at 0.9, and d = 0.9 gives 0.45.
        const double o = 0.9 * (d < 0.15 ? d / 0.15 : d > 0.8 ? (1 - d) / 0.2 : 1);
        p.canvas->setBrush(withAlpha(flake, o));
        p.canvas->drawEllipse(QPointF(p.rect.left() + xs[i] * p.rect.width() + 0.12 * p.em * std::sin(2 * M_PI * d + i),
                                      p.rect.top() - 0.55 * p.em + 1.9 * p.em * d),
                              0.055 * p.em, 0.055 * p.em);
    }
    const double s = swell(p.t, 0.6, 1.8);
    if (s > 0)
        p.star(QPointF(p.rect.left() + 0.55 * p.rect.width(), p.rect.top() + 0.05 * p.em),
               withAlpha(p.pick(0xFF6FB0DE, 0xFFFFFFFF), s), 0.2 * p.em * s);
}

void sakura(const P &p)
{
    p.glyphs({p.vertical(palette(p, {0xFFD8638A, 0xFFC24A72, 0xFFA8375D}, {0xFFFFE3EC, 0xFFF8AFC6, 0xFFE9809F}),
                         {0, 0.55, 1})});
    if (!p.ornament())
        return;
    const auto colours = palette(p, {0xFFE889A8, 0xFFD86F93, 0xFFF0A2BC}, {0xFFFFC3D4, 0xFFF7A9BF, 0xFFFFD6E2});
    // Each row holds a petal's starting x and y in em from the top left of the name, then its
    // delay in seconds. Row i also takes colour i, so both palettes need at least as many entries
    // as there are rows.
    const double starts[][3] = {{-0.2, -0.5, 0}, {0.8, -0.25, 0.7}, {2.0, -0.6, 1.3}};
    const double s = 0.3 * p.em;
    // The petal is built round the origin so that the rotation below spins it about its own
    // middle. The two straight lines cut the notch at its right end.
    QPainterPath petal(QPointF(-s / 2, 0));
    petal.cubicTo(-0.3 * s, -0.385 * s, 0.2 * s, -0.42 * s, s / 2, -0.126 * s);
    petal.lineTo(0.36 * s, 0);
    petal.lineTo(s / 2, 0.126 * s);
    petal.cubicTo(0.2 * s, 0.42 * s, -0.3 * s, 0.385 * s, -s / 2, 0);
    petal.closeSubpath();
    for (int i = 0; i < 3; ++i) {
        // Each petal drifts for 1.9 seconds after its delay and does not repeat.
        const double e = (*p.t - starts[i][2]) / 1.9;
        if (!(e > 0 && e < 1))
            continue;
        const double o = 0.95 * (e < 0.1 ? e / 0.1 : e > 0.8 ? (1 - e) / 0.2 : 1);
        p.canvas->save();
        p.canvas->translate(p.rect.left() + (starts[i][0] + 3.2 * e) * p.em, p.rect.top() + (starts[i][1] + 1.3 * e) * p.em);
        // The canvas is moved first and turned second, so the spin leaves the drift path alone.
        // The turn is 4.5 radians over the flight, about 258 degrees.
        p.canvas->rotate(4.5 * e * 180 / M_PI);
        p.canvas->fillPath(petal, withAlpha(colours[i], o));
        p.canvas->restore();
    }
}

void auroraVeil(const P &p)
{
    const double s = p.t ? std::sin(1.3 * *p.t) : 0;
    // A moving name that is not full skips the band and gets only the flowing glyph colours. A
    // rest frame that is not full still shows the band, but as a plain unblurred pill.
    if (p.full || !p.t) {
        const QRectF box = p.rect.adjusted(-0.35 * p.em, -0.35 * p.em, 0.35 * p.em, 0.35 * p.em);
        const double Wb = box.width(), Hb = box.height();
        QLinearGradient g(QPointF(-Wb / 2, 0), QPointF(Wb / 2, 0));
        const quint32 light[] = {0x006EE6C8, 0x5514A98A, 0x553D58C8, 0x558A45C8, 0x00C88CFF};
        const quint32 dark[] = {0x006EE6C8, 0x8C6EE6C8, 0x808296FF, 0x8CC88CFF, 0x00C88CFF};
        const double stops[] = {0, 0.25, 0.5, 0.75, 1};
        for (int i = 0; i < 5; ++i)
            g.setColorAt(stops[i], argb(p.dark ? dark[i] : light[i]));
        const QRectF pill(-Wb / 2, -Hb / 2, Wb, Hb);
        const double sigma = 0.3 * p.em;
        p.canvas->save();
        p.canvas->translate(box.center().x() + 0.15 * p.em * s, box.center().y());
        // The shear goes in front of the current transform, so it acts in the pill's own
        // coordinates, round the centre set by the translate above. Swapping the two would make
        // the lean shift the band sideways as well.
        p.canvas->setTransform(QTransform(1, 0, std::tan(0.24 * s), 1, 0, 0) * p.canvas->transform());
        p.canvas->setOpacity(p.canvas->opacity() * 0.6);
        if (p.full) {
            // The blurred pill, rasterised once per look and size.
            const double hx = Wb / 2 + 3 * sigma, hy = Hb / 2 + 3 * sigma;
            const double dpr = std::max(1.0, p.devicePixelRatio);
            // The key must name everything that changes the pixels: theme, size, blur and pixel
            // ratio. Sway and opacity are left out because the canvas applies them when the image
            // is drawn, so one image serves every moment of the animation.
            const QString key = QStringLiteral("aurora-band|%1|%2x%3|%4|%5").arg(p.dark).arg(Wb).arg(Hb).arg(sigma).arg(dpr);
            const int iw = static_cast<int>(std::ceil(2 * hx * dpr)), ih = static_cast<int>(std::ceil(2 * hy * dpr));
            const auto draw = [&](QPainter &painter) {
                painter.scale(dpr, dpr);
                painter.translate(hx, hy);
                painter.setRenderHint(QPainter::Antialiasing);
                painter.setPen(Qt::NoPen);
                painter.setBrush(g);
                painter.drawRoundedRect(pill, Hb / 2, Hb / 2);
            };
            QImage image;
            // The shared source is asked only while animating; a rest frame is blurred on the
            // spot.
            if (NameEffectImageSource *source = NameEffectPainter::imageSource(); source && p.t)
                image = source->image(key, iw, ih, [&](QPainter &painter) {
                    QImage sharp(iw, ih, QImage::Format_ARGB32_Premultiplied);
                    sharp.fill(Qt::transparent);
                    {
                        QPainter sp(&sharp);
                        draw(sp);
                    }
                    painter.drawImage(0, 0, blurred(sharp, sigma * dpr));
                });
            // Reached for a rest frame, when no source is installed, or when the source returned a
            // null image.
            if (image.isNull()) {
                QImage sharp(iw, ih, QImage::Format_ARGB32_Premultiplied);
                sharp.fill(Qt::transparent);
                {
                    QPainter sp(&sharp);
                    draw(sp);
                }
                image = blurred(sharp, sigma * dpr);
            }
            // Back to logical units and centred on the origin. The size comes from the rounded-up
            // pixel counts, not from hx and hy, so the image is not rescaled by a fraction of a
            // pixel.
            p.canvas->drawImage(QRectF(-iw / dpr / 2, -ih / dpr / 2, iw / dpr, ih / dpr), image);
        } else {
            p.canvas->setPen(Qt::NoPen);
            p.canvas->setBrush(g);
            p.canvas->drawRoundedRect(pill, Hb / 2, Hb / 2);
        }
        p.canvas->restore();
    }
    p.glyphs({p.horizontal(palette(p, {0xFF128F75, 0xFF3D58C8, 0xFF8A45C8, 0xFF3D58C8},
                                   {0xFF8FF0DA, 0xFF9DB4FF, 0xFFD7AEFF, 0xFF9DB4FF}),
                           1.2, true, p.t ? 0.25 * *p.t : 0.2)});
}

void celestial(const P &p)
{
    const QColor line = p.pick(0x8C4A62B0, 0x99BED2FF);
    const QColor starColour = p.pick(0xFF3E58A8, 0xFFEEF3FF);
    const double L = p.rect.left() - 0.2 * p.em, T = p.rect.top() - 0.78 * p.em;
    const double Wc = p.rect.width() + 0.4 * p.em, Hc = 0.7 * p.em;
    const double fs[6][2] = {{0.03, 0.87}, {0.18, 0.33}, {0.38, 0.53}, {0.6, 0.13}, {0.82, 0.4}, {0.97, 0.2}};
    QPointF points[6];
    for (int i = 0; i < 6; ++i)
        points[i] = QPointF(L + fs[i][0] * Wc, T + fs[i][1] * Hc);
    // The path is stored in absolute coordinates, so the key needs the position as well as the
    // size. A name that moves within its canvas gets a new entry.
    const QString lineKey = QStringLiteral("celestial-line|%1|%2|%3|%4").arg(L).arg(T).arg(Wc).arg(Hc);
    if (!p.cache->contains(lineKey)) {
        QPainterPath path(points[0]);
        for (int i = 1; i < 6; ++i)
            path.lineTo(points[i]);
        p.cache->insert(lineKey, QVariant::fromValue(path));
        p.cache->insert(QStringLiteral("celestial-metrics|%1|%2|%3|%4").arg(L).arg(T).arg(Wc).arg(Hc), path.length());
    }
    const QPainterPath path = p.cache->value(lineKey).value<QPainterPath>();
    const double q = p.ornament() ? nameEffectEase(*p.t / 1.6) : 1;
    if (q > 0) {
        p.canvas->setPen(QPen(withAlpha(line, line.alphaF() * (p.t ? 1 : 0.7)), 0.8, Qt::SolidLine, Qt::FlatCap));
        p.canvas->setBrush(Qt::NoBrush);
        if (q >= 1) {
            p.canvas->drawPath(path);
        } else {
            // The first q of the polyline's length.
            QPainterPath part(points[0]);
            // Spends the allowed length segment by segment. With five segments of 10 and q = 0.5,
            // left starts at 25: two whole segments are added, then the third up to its midpoint.
            double left = q * path.length();
            for (int i = 1; i < 6 && left > 0; ++i) {
                const QLineF seg(points[i - 1], points[i]);
                if (seg.length() <= left) {
                    part.lineTo(points[i]);
                    left -= seg.length();
                } else {
                    part.lineTo(seg.pointAt(left / seg.length()));
                    left = 0;
                }
            }
            p.canvas->drawPath(part);
        }
        p.canvas->setPen(Qt::NoPen);
        for (int i = 0; i < 6; ++i) {
            // A star lights up as the line reaches it, judged by its index and not by true
            // distance. The margin of 0.01 keeps rounding from holding a star back.
            if (i / 5.0 > q + 0.01)
                continue;
            // Stars twinkle between 0.1 and 1 opacity, 1.7 radians apart so that they do not pulse
            // together.
            const double alpha = p.t ? 0.55 + 0.45 * std::sin(3 * *p.t + 1.7 * i) : 0.75;
            const double r = (i % 2 == 1 ? 0.07 : 0.05) * p.em;
            p.canvas->setBrush(withAlpha(starColour, alpha));
            p.canvas->drawEllipse(points[i], r, r);
        }
    }
    p.glyphs({p.vertical(palette(p, {0xFF3E58A8, 0xFF2C437F, 0xFF1E3366}, {0xFFF3F6FF, 0xFFC4D2FF, 0xFF93A8E6}),
                         {0, 0.55, 1})});
    const QPointF centre(p.rect.right() + 0.12 * p.em, p.rect.top() - 0.02 * p.em);
    const double r = 0.2 * p.em;
    const QString moonKey = QStringLiteral("celestial-moon|%1|%2|%3").arg(centre.x()).arg(centre.y()).arg(r);
    if (!p.cache->contains(moonKey)) {
        QPainterPath disc, bite;
        disc.addEllipse(centre, r, r);
        // A smaller disc shifted up and to the right is cut from the first, which leaves a
        // crescent open on that side.
        bite.addEllipse(centre + QPointF(0.45 * r, -0.3 * r), 0.85 * r, 0.85 * r);
        p.cache->insert(moonKey, QVariant::fromValue(disc.subtracted(bite)));
    }
    p.canvas->fillPath(p.cache->value(moonKey).value<QPainterPath>(), p.pick(0xFF4A62B0, 0xFFDCE6FF));
}

void eclipse(const P &p)
{
    const QColor colour = p.pick(0xFF6A3FD0, 0xFFB496FF);
    const QPointF centre = p.rect.center();
    const double ow = p.rect.width() + 0.7 * p.em, oh = 1.15 * p.em;
    boxGlow(p, p.rect.adjusted(-0.3 * p.em, -0.3 * p.em, 0.3 * p.em, 0.3 * p.em), withAlpha(colour, p.dark ? 0.3 : 0.18),
            0.6);
    // Runs a drawing step with the origin at the name's centre and the axes turned by about -5
    // degrees. The ring and the orb both go through it, which keeps the orb on the ring.
    const auto tilted = [&](const std::function<void()> &draw) {
        p.canvas->save();
        p.canvas->translate(centre);
        p.canvas->rotate(-0.09 * 180 / M_PI);
        draw();
        p.canvas->restore();
    };
    tilted([&] {
        p.canvas->setPen(QPen(withAlpha(colour, 0.22), 1));
        p.canvas->setBrush(Qt::NoBrush);
        p.canvas->drawEllipse(QPointF(0, 0), ow / 2, oh / 2);
    });
    std::optional<QPointF> orb;
    bool behind = false;
    if (p.ornament()) {
        // One orbit takes 2.9 seconds and starts at the top of the ring.
        const double theta = 2 * M_PI * *p.t / 2.9 - M_PI / 2;
        orb = QPointF(std::cos(theta) * ow / 2, std::sin(theta) * oh / 2);
        // y grows downwards, so a negative sine is the upper half of the orbit, treated as the far
        // side. At t = 0 the orb is behind the name, and at t = 1.45 it is at the bottom in front.
        behind = std::sin(theta) < 0;
    }
    // Reads *orb unchecked, so callers test orb first. The far half is drawn at 0.55 strength
    // before the glyphs, the near half at full strength after them.
    const auto drawOrb = [&](double k) {
        tilted([&] {
            QRadialGradient g(*orb, 0.26 * p.em);
            g.setColorAt(0, withAlpha(argb(0xFFC8AAFF), 0.85 * k));
            g.setColorAt(1, argb(0x00C8AAFF));
            p.canvas->setPen(Qt::NoPen);
            p.canvas->setBrush(g);
            p.canvas->drawEllipse(*orb, 0.26 * p.em, 0.26 * p.em);
            p.canvas->setBrush(withAlpha(Qt::white, k));
            p.canvas->drawEllipse(*orb, 0.08 * p.em, 0.08 * p.em);
        });
    };
    if (orb && behind)
        drawOrb(0.55);
    p.glyphs({p.vertical(palette(p, {0xFF5A35C0, 0xFF4B2A9E, 0xFF3A1F80}, {0xFFFFFFFF, 0xFFE6DCFF, 0xFFC9B5FF}))});
    if (orb && !behind)
        drawOrb(1);
}

void storm(const P &p)
{
    double a = 0;
    // Two flashes, peaking at t = 1.05 and t = 1.29. The second reaches 1.2, which lifts the white
    // overlay to 0.84 opacity; the bolt's own opacity is clamped to 1 further down.
    if (p.ornament())
        a = std::max(swell(p.t, 1.0, 1.1), 1.2 * swell(p.t, 1.22, 1.36));
    std::vector<QBrush> paints{
        p.vertical(palette(p, {0xFF2F6FD0, 0xFF1F53A8, 0xFF173F82}, {0xFFF2FAFF, 0xFFA9D2FF, 0xFF5E9BFF}), {0, 0.5, 1})};
    if (a > 0)
        paints.emplace_back(withAlpha(Qt::white, std::clamp(0.7 * a, 0.0, 1.0)));
    p.glyphs(paints);
    if (a <= 0)
        return;
    const double R = p.rect.right() + 0.05 * p.em, T = p.rect.top() - 0.55 * p.em;
    const QPointF bolt[] = {{R + 0.3 * p.em, T}, {R + 0.08 * p.em, T + 0.38 * p.em}, {R + 0.24 * p.em, T + 0.38 * p.em},
                            {R + 0.02 * p.em, T + 0.78 * p.em}};
    const double ac = std::clamp(a, 0.0, 1.0);
    p.canvas->setBrush(Qt::NoBrush);
    // A wide faint stroke goes down first as the halo, and the narrow bright one is drawn over it.
    p.canvas->setPen(QPen(withAlpha(p.pick(0xFF4A86E0, 0xFF8EC2FF), 0.25 * ac), 0.16 * p.em, Qt::SolidLine, Qt::FlatCap,
                          Qt::RoundJoin));
    p.canvas->drawPolyline(bolt, 4);
    p.canvas->setPen(QPen(withAlpha(p.pick(0xFF2F6FD0, 0xFFE4F1FF), ac), 0.06 * p.em, Qt::SolidLine, Qt::FlatCap,
                          Qt::RoundJoin));
    p.canvas->drawPolyline(bolt, 4);
}

void inkBloom(const P &p, bool bloom)
{
    const QBrush fill = p.horizontal(palette(p, {0xFF3647A8, 0xFF1E7F72, 0xFF5A3FA8}, {0xFFAFC0FF, 0xFF8ADBD0, 0xFFB9A6FF}),
                                     1, false);
    if (bloom && p.t && *p.t >= 0 && *p.t < 1.3) {
        const double q = nameEffectEase(*p.t / 1.3);
        // The edge runs from 0.3 of p.w() before the name's left side to 1.3 of it beyond, so the
        // soft front begins and ends clear of the letters.
        const double x = p.rect.left() - 0.3 * p.w() + 1.6 * q * p.w();
        QLinearGradient mask(QPointF(x - 0.6 * p.em, 0), QPointF(x + 0.6 * p.em, 0));
        mask.setColorAt(0, Qt::white);
        mask.setColorAt(1, argb(0x26FFFFFF));
        // Left of the moving edge the name is fully inked, right of it at 15 % opacity.
        p.maskedGlyphs({fill}, mask);
    } else {
        p.glyphs({fill});
    }
    if (!p.full)
        return;
    // The two ink dots wait until the bloom has crossed the name, then grow from t = 1.3 over 0.15
    // seconds. Without bloom or t they appear at full size at once.
    if (bloom && p.t && *p.t <= 1.3)
        return;
    const double z = bloom && p.t ? nameEffectEase((*p.t - 1.3) / 0.15) : 1;
    p.canvas->setPen(Qt::NoPen);
    p.canvas->setBrush(p.pick(0xFF1E7F72, 0xFF9FD9D0));
    p.canvas->drawEllipse(QPointF(p.rect.right() + 0.2 * p.em, p.rect.bottom() - 0.3 * p.em), 0.065 * p.em * z,
                          0.065 * p.em * z);
    p.canvas->drawEllipse(QPointF(p.rect.right() + 0.36 * p.em, p.rect.bottom() - 0.5 * p.em), 0.04 * p.em * z,
                          0.04 * p.em * z);
}

} // namespace

void paintNameEffect(NameEffect effect, const NameEffectPaint &p, bool showPlate, std::optional<double> scrollOffset,
                     bool bloom)
{
    // Only nameplate uses showPlate, only holographic uses scrollOffset and only inkBloom uses
    // bloom. There is no default case, so an effect added without one draws nothing.
    switch (effect) {
    case NameEffect::liquidGold: liquidGold(p); break;
    case NameEffect::holographic: holographic(p, scrollOffset); break;
    case NameEffect::nameplate: nameplate(p, showPlate); break;
    case NameEffect::lantern: lantern(p); break;
    case NameEffect::ember: ember(p); break;
    case NameEffect::frost: frost(p); break;
    case NameEffect::sakura: sakura(p); break;
    case NameEffect::auroraVeil: auroraVeil(p); break;
    case NameEffect::celestial: celestial(p); break;
    case NameEffect::eclipse: eclipse(p); break;
    case NameEffect::storm: storm(p); break;
    case NameEffect::inkBloom: inkBloom(p, bloom); break;
    }
}
