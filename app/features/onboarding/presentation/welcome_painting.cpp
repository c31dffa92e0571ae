/*
 * Paints the layers of a welcome screen: a blurred disc, a gold letter with a glint and a stroke
 * below it, and a colour fade. Setters store a value, signal it and as a rule request a repaint,
 * but only when it is new. A new size, family or text of the letter also runs relayout(), whose
 * box and baseline paintGroup() relies on. Blurred layers are drawn into an image in device
 * pixels, blurred there and laid back over the item.
 */
#include "welcome_painting.h"

#include "features/onboarding/domain/stage_scenes.h"
#include "shared/components/image_blur.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>
#include <QQuickWindow>
#include <QRadialGradient>
#include <QTextLayout>
#include <QtMath>

#include <algorithm>
#include <cmath>

namespace {

double pixelRatio(const QQuickItem *item)
{
    return item->window() ? item->window()->effectiveDevicePixelRatio() : 1.0;
}

// Sets `field`, says so and asks for a repaint when the value is new (when `repaint`); whether it was.
template <class Item, class T>
bool change(Item *item, T &field, const T &value, bool repaint = true)
{
    // An equal value ends here, so writing the same number again costs neither a signal nor a
    // repaint.
    if (field == value)
        return false;
    field = value;
    emit item->changed();
    if (repaint)
        item->update();
    return true;
}

} // namespace

SealShadow::SealShadow(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void SealShadow::setDiameter(double d)
{
    change(this, m_diameter, d);
}

void SealShadow::setSigma(double s)
{
    change(this, m_sigma, s);
}

void SealShadow::setColor(const QColor &c)
{
    change(this, m_color, c);
}

// The image is as large as the item, so the blur is cut at the item's edge: the item needs a
// margin around the circle for the shadow to fade out in.
void SealShadow::paint(QPainter *painter)
{
    if (m_diameter <= 0 || width() <= 0 || height() <= 0)
        return;
    const double dpr = pixelRatio(this);
    // Whole device pixels, rounded up: a width of 200.5 at a ratio of 1.5 is 300.75, so 301. A new
    // QImage holds undefined pixels, hence the clearing fill.
    QImage image(QSize(qCeil(width() * dpr), qCeil(height() * dpr)), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(dpr, dpr);
        p.setPen(Qt::NoPen);
        p.setBrush(m_color);
        p.drawEllipse(QPointF(width() / 2, height() / 2), m_diameter / 2, m_diameter / 2);
    }
    // The inner painter has ended by now, so nothing still draws on the image. Sigma is in item
    // units: 8 at a ratio of 2 blurs by 16 image pixels.
    if (m_sigma > 0)
        blurImage(image, m_sigma * dpr);
    painter->drawImage(QRectF(0, 0, width(), height()), image);
}

SealMark::SealMark(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    relayout();
}

void SealMark::setEmblemSize(double s)
{
    if (change(this, m_size, s))
        relayout();
}

void SealMark::setFamily(const QString &f)
{
    if (change(this, m_family, f))
        relayout();
}

void SealMark::setLetter(const QString &l)
{
    if (change(this, m_letter, l))
        relayout();
}

void SealMark::setGlintShown(bool v)
{
    change(this, m_glintShown, v);
}

// A hidden band's place is still stored and signalled, so the repaint that setGlintShown() asks
// for finds the current one.
void SealMark::setGlintX(double x)
{
    // The band's place matters only while it crosses.
    change(this, m_glintX, x, m_glintShown);
}

void SealMark::setSwash(double v)
{
    change(this, m_swash, v);
}

void SealMark::setBlur(double sigma)
{
    change(this, m_blur, sigma);
}

namespace {
// The letter is laid out and shaped at this whole pixel size and scaled to its exact size (108 units, rarely a
// whole number of pixels), so that it is neither cut to the pixel below nor hinted at another size.
constexpr int kLetterDesignPx = 1000;
} // namespace

QFont SealMark::letterFont() const
{
    QFont font(m_family);
    font.setItalic(true);
    font.setWeight(QFont::Medium);
    font.setPixelSize(kLetterDesignPx);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

// Takes the design size to 108 of the emblem's 250 units: an emblem of 230 gives 99.36 pixels, a
// factor of 0.09936.
double SealMark::letterScale() const
{
    return 108 * m_size / 250 / kLetterDesignPx;
}

void SealMark::relayout()
{
    const double b = m_size / 250;
    const double pad = 21.6 * b;
    // Laid out as a text line is (its natural width takes in the italic's overhang).
    QTextLayout layout(m_letter, letterFont());
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLeadingIncluded(true);
    layout.endLayout();
    const double k = letterScale();
    m_letterBox = QSizeF(line.naturalTextWidth() * k + 2 * pad, line.height() * k);
    m_origin = QPointF(pad, line.ascent() * k);
    // The swash (12 units high) hangs 20 units into the letter's box.
    setImplicitSize(m_letterBox.width(), m_letterBox.height() + 12 * b - 20 * b);
}

void SealMark::paintGroup(QPainter *p) const
{
    const double b = m_size / 250;
    const double w = m_letterBox.width(), h = m_letterBox.height();
    QPainterPath shaped;
    shaped.addText(QPointF(0, 0), letterFont(), m_letter);
    const double k = letterScale();
    // Points are scaled first and moved second, so the baseline starts exactly at the m_origin
    // that relayout() measured.
    QPainterPath glyph = QTransform::fromTranslate(m_origin.x(), m_origin.y()).scale(k, k).map(shaped);
    // A glyph's contours may overlap (the face is drawn from a variable font): they add up, not cancel.
    glyph.setFillRule(Qt::WindingFill);
    QLinearGradient gold(QPointF(0.2 * w, 0), QPointF(0.8 * w, h));
    gold.setColorAt(0, QColor::fromRgba(0xFFF3D6AE));
    gold.setColorAt(0.38, QColor::fromRgba(0xFFD4A574));
    gold.setColorAt(0.62, QColor::fromRgba(0xFF9C7148));
    gold.setColorAt(1, QColor::fromRgba(0xFFE8C394));
    p->fillPath(glyph, gold);
    if (m_glintShown) {
        // At glintX 0 the gradient runs from 0.05 to 0.95 of the width, centred on the letter; at
        // -1 its centre lies on the left edge. Outside the stops 0.3 and 0.7 it is clear.
        QLinearGradient band(QPointF((m_glintX - 0.9 + 1) / 2 * w, 0.3 * h), QPointF((m_glintX + 0.9 + 1) / 2 * w, 0.7 * h));
        band.setColorAt(0.3, QColor::fromRgba(0x00FFF1D9));
        band.setColorAt(0.5, QColor::fromRgba(0xE6FFF1D9));
        band.setColorAt(0.7, QColor::fromRgba(0x00FFF1D9));
        p->fillPath(glyph, band);
    }
    if (m_swash > 0) {
        const double sw = 64 * b, sh = 12 * b;
        const QVariantList piece = StageScenes::swashPiece(sw, sh, m_swash);
        // The stroke's area starts 20 units above the box's bottom and is 12 high, so it ends 8
        // above it, just at the implicit height set in relayout().
        const QPointF at((w - sw) / 2, h - 20 * b);
        QPainterPath curve(at + QPointF(piece[0].toDouble(), piece[1].toDouble()));
        curve.quadTo(at + QPointF(piece[2].toDouble(), piece[3].toDouble()),
                     at + QPointF(piece[4].toDouble(), piece[5].toDouble()));
        p->setBrush(Qt::NoBrush);
        p->setPen(QPen(QColor::fromRgba(0xFFB88A5C), 1.2, Qt::SolidLine, Qt::RoundCap));
        p->drawPath(curve);
    }
}

void SealMark::paint(QPainter *painter)
{
    if (m_letterBox.isEmpty())
        return;
    painter->setRenderHint(QPainter::Antialiasing);
    if (m_blur <= 0) {
        paintGroup(painter);
        return;
    }
    const double dpr = pixelRatio(this);
    QImage image(QSize(qCeil(width() * dpr), qCeil(height() * dpr)), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(dpr, dpr);
        paintGroup(&p);
    }
    blurImage(image, m_blur * dpr);
    painter->drawImage(QRectF(0, 0, width(), height()), image);
}

WelcomeVignette::WelcomeVignette(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
}

// Written out because change() emits changed(), while this class signals colorChanged().
void WelcomeVignette::setColor(const QColor &c)
{
    if (m_color == c)
        return;
    m_color = c;
    emit colorChanged();
    update();
}

void WelcomeVignette::paint(QPainter *painter)
{
    const double w = width(), h = height();
    if (w <= 0 || h <= 0)
        return;
    // The stops differ in alpha only, so the fade keeps one hue through its clear stretch.
    const auto at = [this](double alpha) {
        QColor c = m_color;
        c.setAlphaF(alpha);
        return c;
    };
    // This is 0.29 of the height: 232 in an item 800 high.
    const QPointF centre(w / 2, h / 2 * (1 - 0.42));
    QRadialGradient radial(centre, 0.95 * std::min(w, h));
    radial.setColorAt(0, at(0.97));
    radial.setColorAt(0.34, at(0.78));
    radial.setColorAt(0.64, at(0.35));
    radial.setColorAt(1, at(0.75));
    painter->fillRect(QRectF(0, 0, w, h), radial);
    QLinearGradient down(QPointF(0, 0), QPointF(0, h));
    down.setColorAt(0, at(1));
    down.setColorAt(0.1, at(0));
    down.setColorAt(0.4, at(0));
    down.setColorAt(0.56, at(0.94));
    // A gradient keeps its last stop's colour beyond it, so everything below this share is opaque,
    // which solidFrom() promises.
    down.setColorAt(kSolidFrom, at(1));
    painter->fillRect(QRectF(0, 0, w, h), down);
}
