/*
 * Paints a nickname with its effect, either as a moving frame or as a still rest frame. The
 * painter first fetches the cached text layout, measures the line and works out the animation
 * moment. With no moment it tries to draw a stored picture from the process-wide image source, and
 * otherwise it runs the effect straight onto the canvas. Both ways end in runEffect, which packs
 * the geometry and state into a NameEffectPaint and hands it to paintNameEffect. The
 * NameEffectPaint helpers supply the gradients, glyph fills and small shapes that effects are
 * built from.
 */
#include "features/cosmetics/painting/name_effect_painter.h"

#include "features/cosmetics/painting/paint_support.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <QTextLine>

#include <cmath>

using namespace paint_support;

namespace {

// Shared by all painters and not owned here, so the source must outlive its use or be reset to
// null. While it is null, rest frames are drawn directly.
NameEffectImageSource *g_imageSource = nullptr;

} // namespace

double nameEffectEase(double x)
{
    x = std::clamp(x, 0.0, 1.0);
    return x * x * (3 - 2 * x);
}

// ---- layout ----

const QTextLayout &NameTextLayout::layout(Qt::Alignment align, bool ellipsize, const QFont &font, double width,
                                          const QString &text)
{
    const QString key = QStringLiteral("%1|%2|%3|%4|1|%5")
                            .arg(int(align))
                            .arg(ellipsize)
                            .arg(font.toString())
                            .arg(width)
                            .arg(text);
    // The returned reference lives until a call with other inputs replaces the layout, so callers
    // must not keep it across such a call.
    if (m_layout && key == m_key)
        return *m_layout;
    // Geometry derived from the old glyphs must go before the new layout exists, or an effect
    // would draw shapes that belong to other text.
    m_cache.clear();
    ++m_layouts;
    const QFontMetricsF metrics(font);
    // A width of zero or less skips the elision, so the text stays whole.
    const QString shown = ellipsize && width > 0 ? metrics.elidedText(text, Qt::ElideRight, width) : text;
    m_layout = std::make_unique<QTextLayout>(shown, font);
    QTextOption option(align);
    option.setWrapMode(QTextOption::NoWrap);
    m_layout->setTextOption(option);
    m_layout->beginLayout();
    QTextLine line = m_layout->createLine();
    if (line.isValid()) {
        // Alignment without a horizontal flag counts as left. A left-aligned line may grow to its
        // natural width; other alignments need the exact width, because the offset is computed
        // within it: centred text 80 wide in 120 starts at 20.
        const bool start = (align & Qt::AlignHorizontal_Mask) == Qt::AlignLeft ||
                           (align & Qt::AlignHorizontal_Mask) == 0;
        line.setLineWidth(start ? std::max(width, line.naturalTextWidth()) : width);
        line.setPosition(QPointF(0, 0));
    }
    m_layout->endLayout();
    m_key = key;
    return *m_layout;
}

// ---- the drawing context ----

void NameEffectPaint::drawText(QPainter &p) const
{
    // White gives the glyphs full coverage for the fills that later replace the colour.
    p.setPen(Qt::white);
    for (int i = 0; i < text->lineCount(); ++i)
        for (const QGlyphRun &run : text->lineAt(i).glyphRuns())
            p.drawGlyphRun(QPointF(0, 0), run);
}

void NameEffectPaint::glyphs(const std::vector<QBrush> &paints, double opacity) const
{
    maskedGlyphs(paints, Qt::NoBrush, opacity);
}

// Draws the text into a transparent layer, colours it there and then puts the layer on the canvas.
// The separate layer is needed because the composition modes work on what is already painted,
// which on the canvas would include the background.
void NameEffectPaint::maskedGlyphs(const std::vector<QBrush> &paints, const QBrush &mask, double opacity) const
{
    // The margin of 0.2 em keeps strokes that overhang the text box from being cut. A 100 by 24
    // box at em 20 becomes 108 by 32, or 216 by 64 pixels at scale 2.
    const QRectF bounds = rect.adjusted(-0.2 * em, -0.2 * em, 0.2 * em, 0.2 * em);
    // The layer is rasterised at the canvas's own scale (device pixels), so the glyphs stay crisp.
    const double dpr = std::max(1.0, std::abs(canvas->transform().m11()));
    const QSize px(static_cast<int>(std::ceil(bounds.width() * dpr)), static_cast<int>(std::ceil(bounds.height() * dpr)));
    if (px.isEmpty())
        return;
    QImage layer(px, QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
        // The inner scope ends this painter before the layer is drawn as an image.
        QPainter lp(&layer);
        lp.setRenderHint(QPainter::Antialiasing);
        lp.scale(dpr, dpr);
        lp.translate(-bounds.topLeft());
        drawText(lp);
        // SourceAtop keeps the layer's alpha, so the rectangles colour just the glyphs, and a
        // translucent paint lets the earlier ones show through.
        lp.setCompositionMode(QPainter::CompositionMode_SourceAtop);
        for (const QBrush &paint : paints)
            lp.fillRect(bounds, paint);
        if (mask.style() != Qt::NoBrush) {
            // DestinationIn multiplies the coloured glyphs by the mask's alpha; the mask's own
            // colour has no effect.
            lp.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            lp.fillRect(bounds, mask);
        }
    }
    canvas->save();
    canvas->setOpacity(canvas->opacity() * std::clamp(opacity, 0.0, 1.0));
    canvas->setRenderHint(QPainter::SmoothPixmapTransform);
    canvas->drawImage(bounds, layer);
    canvas->restore();
}

// The gradient's length is `span` text widths, and a positive `shift` moves it left by that share
// of the width. With left 0, width 100, span 0.5 and shift 0.2 it runs from -20 to 30. Mirrored,
// it repeats back and forth beyond its ends; otherwise the end colours continue.
QBrush NameEffectPaint::horizontal(const std::vector<QColor> &colours, double span, bool mirror, double shift) const
{
    const double x0 = rect.left() - shift * w();
    QLinearGradient g(QPointF(x0, 0), QPointF(x0 + span * w(), 0));
    const auto stops = evenStops(colours.size());
    for (std::size_t i = 0; i < colours.size(); ++i)
        g.setColorAt(stops[i], colours[i]);
    g.setSpread(mirror ? QGradient::ReflectSpread : QGradient::PadSpread);
    return g;
}

QBrush NameEffectPaint::vertical(const std::vector<QColor> &colours, const std::vector<double> &stops) const
{
    QLinearGradient g(QPointF(rect.center().x(), rect.top()), QPointF(rect.center().x(), rect.bottom()));
    // Given stops count only when there is one for each colour; any other number falls back to
    // even spacing.
    const auto at = stops.size() == colours.size() ? stops : evenStops(colours.size());
    for (std::size_t i = 0; i < colours.size(); ++i)
        g.setColorAt(at[i], colours[i]);
    return g;
}

QBrush NameEffectPaint::radial(QPointF centre, QColor colour, double radius) const
{
    // The tiny floor keeps a zero or negative radius from making a degenerate gradient.
    QRadialGradient g(centre, std::max(radius, 1e-6));
    g.setColorAt(0, colour);
    g.setColorAt(1, withAlpha(colour, 0));
    return g;
}

// A slanted streak of light whose position follows `p`, brightest in its middle. The travel goes
// one em past each side of the text: with left 0, width 100 and em 20, the centre x is -20 at p 0,
// 50 at p 0.5 and 120 at p 1.
QBrush NameEffectPaint::band(QColor colour, double p) const
{
    const double x = rect.left() - em + p * (w() + 2 * em);
    QLinearGradient g(QPointF(x - 0.5 * em, rect.top()), QPointF(x + 0.5 * em, rect.bottom()));
    g.setColorAt(0, withAlpha(colour, 0));
    g.setColorAt(0.5, colour);
    g.setColorAt(1, withAlpha(colour, 0));
    return g;
}

void NameEffectPaint::star(QPointF centre, QColor colour, double radius, double turn) const
{
    QPainterPath path;
    for (int i = 0; i < 8; ++i) {
        // Eight corners, 45 degrees apart, alternate between the full radius and 0.22 of it, which
        // makes a star with four points. `turn` is in radians.
        const double a = i * M_PI / 4 + turn;
        const double r = i % 2 == 0 ? radius : 0.22 * radius;
        const QPointF pt = centre + QPointF(r * std::cos(a), r * std::sin(a));
        if (i == 0)
            path.moveTo(pt);
        else
            path.lineTo(pt);
    }
    path.closeSubpath();
    canvas->fillPath(path, colour);
}

void NameEffectPaint::spark(QPointF centre, QColor core, QColor glow, double r) const
{
    // The glow goes first so the core lies on top. Pen and brush stay changed on the canvas until
    // the restore in runEffect.
    canvas->setPen(Qt::NoPen);
    canvas->setBrush(radial(centre, glow, 2.6 * r));
    canvas->drawEllipse(centre, 2.6 * r, 2.6 * r);
    canvas->setBrush(core);
    canvas->drawEllipse(centre, r, r);
}

QColor NameEffectPaint::pick(quint32 light, quint32 darkValue) const { return argb(dark ? darkValue : light); }

// ---- the painter ----

NameEffectPainter::NameEffectPainter(Inputs inputs) : m_in(std::move(inputs))
{
    // Cutting here means that the layout, the picture key and shouldRepaint see the same text.
    // QString::left counts UTF-16 units, so a character outside the basic plane uses two of the
    // 32.
    m_in.text = m_in.text.left(name_effects::kNicknameLimit);
}

void NameEffectPainter::setImageSource(NameEffectImageSource *source) { g_imageSource = source; }
NameEffectImageSource *NameEffectPainter::imageSource() { return g_imageSource; }

double NameEffectPainter::emOf(const QFont &font)
{
    // Qt reports -1 for the size unit a font was not set with, so pixels are tried first and
    // points are converted at 96 dpi: 12 pt gives 16. The last value serves a font with neither.
    if (font.pixelSize() > 0)
        return font.pixelSize();
    if (font.pointSizeF() > 0)
        return font.pointSizeF() * 96.0 / 72.0;
    return 14;
}

bool NameEffectPainter::shouldRepaint(const NameEffectPainter &old) const
{
    return m_in.effect != old.m_in.effect || m_in.level != old.m_in.level || m_in.text != old.m_in.text ||
           m_in.font != old.m_in.font || m_in.dark != old.m_in.dark || m_in.align != old.m_in.align ||
           m_in.showPlate != old.m_in.showPlate || m_in.devicePixelRatio != old.m_in.devicePixelRatio;
}

std::optional<double> NameEffectPainter::time() const
{
    if (m_in.level == NameEffectLevel::still)
        return std::nullopt;
    if (m_in.level == NameEffectLevel::lite && !name_effects::movesWhenLite(m_in.effect))
        return std::nullopt;
    if (!m_in.activeSeconds)
        return std::nullopt;
    // The seed delays an author's start by 0 to 5 steps of 0.09 s. Since the C++ remainder keeps
    // the sign, 6 is added and the remainder taken again: seed -1 gives 5, a delay of 0.45 s.
    // Until the delay has passed the result is negative and the rest frame shows.
    const int phase = ((m_in.seed % 6) + 6) % 6;
    const double x = *m_in.activeSeconds - phase * 0.09;
    if (x < 0)
        return std::nullopt;
    return x;
}

// Margins grow with the font, and for some effects with the box. For the lantern at 100 by 20 and
// em 16 they are 12 + 8 = 20 at the sides and 2.4 + 8 = 10.4 above and below. Too small a margin
// cuts the effect off at the edge of the rest picture.
QMarginsF NameEffectPainter::restMargins(NameEffect effect, bool full, bool showPlate, double em, const QSizeF &size)
{
    const double W = size.width(), H = size.height();
    switch (effect) {
    case NameEffect::nameplate:
        if (showPlate)
            return {0.88 * em, 0.25 * em, 0.52 * em, 0.25 * em};
        break;
    case NameEffect::lantern: {
        const double x = 0.12 * W + 0.5 * em, y = 0.12 * H + 0.5 * em;
        return {x, y, x, y};
    }
    case NameEffect::eclipse: {
        // The larger term wins, so a wide name gets more vertical room: at em 16 and height 20,
        // width 100 gives max(8.4, 7.4) = 8.4 and width 200 gives max(8.4, 12.4) = 12.4.
        const double x = 0.1 * W + 0.5 * em, y = std::max(0.1 * H + 0.4 * em, 0.05 * W + 0.15 * em);
        return {x, y, x, y};
    }
    case NameEffect::auroraVeil: {
        const double m = full ? 1.3 * em : 0.45 * em;
        return {m, m, m, m};
    }
    case NameEffect::celestial:
        return {0.3 * em, 0.9 * em, 0.45 * em, 0.25 * em};
    case NameEffect::inkBloom:
        if (full)
            return {0.25 * em, 0.25 * em, 0.5 * em, 0.25 * em};
        break;
    default:
        break;
    }
    return {0.25 * em, 0.25 * em, 0.25 * em, 0.25 * em};
}

void NameEffectPainter::paint(QPainter &canvas, const QSizeF &size)
{
    if (!m_in.layout || size.isEmpty())
        return;
    const QTextLayout &text = m_in.layout->layout(m_in.align, true, m_in.font, size.width(), m_in.text);
    const double em = emOf(m_in.font);
    // The box spans the full height but horizontally just the line's natural extent, so gradients
    // follow the visible text and not the empty space beside it.
    QRectF rect(0, 0, 0, size.height());
    if (text.lineCount() > 0) {
        const QTextLine line = text.lineAt(0);
        const QRectF natural = line.naturalTextRect();
        rect.setLeft(natural.left());
        rect.setRight(natural.left() + natural.width());
    } else {
        rect.setRight(size.width());
    }
    const std::optional<double> t = time();
    // Holographic skips the stored picture because its scroll offset is not part of the picture
    // key. For other effects a failed rest frame falls through to direct drawing.
    if (!t && m_in.effect != NameEffect::holographic && drawRestFrame(canvas, size, rect, em))
        return;
    runEffect(canvas, text, rect, em, t);
}

void NameEffectPainter::runEffect(QPainter &canvas, const QTextLayout &text, const QRectF &rect, double em,
                                  std::optional<double> t)
{
    canvas.save();
    canvas.setRenderHint(QPainter::Antialiasing);
    const NameEffectPaint p{&canvas, &text, rect, em, t, m_in.dark, m_in.level == NameEffectLevel::full,
                            m_in.devicePixelRatio, &m_in.layout->cache()};
    // The last argument holds for the first two cycles after attaching: attached at 5, it is true
    // in cycles 5 and 6 and false from 7 on.
    paintNameEffect(m_in.effect, p, m_in.showPlate, m_in.scrollOffset, m_in.cycleIndex - m_in.attachCycle < 2);
    canvas.restore();
}

bool NameEffectPainter::drawRestFrame(QPainter &canvas, const QSizeF &size, const QRectF &rect, double em)
{
    NameEffectImageSource *source = g_imageSource;
    if (!source)
        return false;
    const bool full = m_in.level == NameEffectLevel::full;
    const QMarginsF m = restMargins(m_in.effect, full, m_in.showPlate, em, size);
    const double dpr = m_in.devicePixelRatio;
    // Rounding up keeps a fractional last pixel: 100 wide with margins of 4 at ratio 1.25 needs
    // 135 pixels, and 100.5 needs 135.625, so 136.
    const int width = static_cast<int>(std::ceil((size.width() + m.left() + m.right()) * dpr));
    const int height = static_cast<int>(std::ceil((size.height() + m.top() + m.bottom()) * dpr));
    // Put together, never formatted: a nickname is the reader's own text, and a "%5" in it must not take a
    // later field's place. The name goes last, so no separator inside it can shift the fields before it.
    const QString key = name_effects::id(m_in.effect) + QLatin1Char('|') + QString::number(full) + QLatin1Char('|')
        + m_in.font.toString() + QLatin1Char('|') + QString::number(size.width()) + QLatin1Char('x')
        + QString::number(size.height()) + QLatin1Char('|') + QString::number(m_in.dark) + QLatin1Char('|')
        + QString::number(m_in.showPlate) + QLatin1Char('|') + QString::number(int(m_in.align)) + QStringLiteral("|1|true|")
        + QString::number(dpr) + QLatin1Char('|') + m_in.text;
    const QTextLayout *text = &m_in.layout->layout(m_in.align, true, m_in.font, size.width(), m_in.text);
    // The lambda captures locals by reference, so the source must call it before `image` returns
    // and must not store it. Its translation puts the view's origin inside the margins.
    const QImage image = source->image(key, width, height, [&](QPainter &p) {
        p.scale(dpr, dpr);
        p.translate(m.left(), m.top());
        runEffect(p, *text, rect, em, std::nullopt);
    });
    if (image.isNull())
        return false;
    canvas.save();
    canvas.setRenderHint(QPainter::SmoothPixmapTransform, false);
    // Dividing by the ratio returns the picture to logical size, and the negative offset lines the
    // text up with the view again. One image pixel then matches one device pixel when the canvas
    // has that same scale, so smoothing is off.
    canvas.drawImage(QRectF(-m.left(), -m.top(), image.width() / dpr, image.height() / dpr), image);
    canvas.restore();
    return true;
}
