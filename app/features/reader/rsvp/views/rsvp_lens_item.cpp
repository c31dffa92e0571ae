#include "features/reader/rsvp/views/rsvp_lens_item.h"

#include "features/reader/rsvp/rsvp_controller.h"
#include "features/reader/rsvp/views/rsvp_view_rules.h"

#include <QPainter>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

RsvpFlashLayout layoutRsvpFlash(const RsvpToken &token, bool rtl, const RsvpFlashStyle &style, double scale)
{
    RsvpFlashLayout out;
    out.scale = scale;
    QFont font = style.font;
    const double size = (font.pixelSize() > 0 ? font.pixelSize() : (font.pointSizeF() > 0 ? font.pointSizeF() : 40.0)) * scale;
    font.setPixelSize(std::max(1, int(std::lround(size))));
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0);
    out.layout = std::make_unique<QTextLayout>(token.text, font);
    QTextOption option;
    // Always measured from the left edge, whatever the direction, so offsets are positions on the line.
    option.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
    option.setTextDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
    option.setWrapMode(QTextOption::NoWrap);
    out.layout->setTextOption(option);
    QList<QTextLayout::FormatRange> formats;
    QTextLayout::FormatRange all;
    all.start = 0;
    all.length = int(token.text.size());
    all.format.setForeground(style.color);
    formats << all;
    const int ps = std::clamp(token.pivotStart, 0, int(token.text.size()));
    const int pe = std::clamp(token.pivotEnd, ps, int(token.text.size()));
    if (pe > ps) {
        QTextLayout::FormatRange pivot;
        pivot.start = ps;
        pivot.length = pe - ps;
        pivot.format.setForeground(style.pivotColor);
        if (style.pivotBold)
            pivot.format.setFontWeight(QFont::Bold);
        formats << pivot;
    }
    out.layout->setFormats(formats);
    out.layout->beginLayout();
    QTextLine line = out.layout->createLine();
    if (line.isValid()) {
        line.setLineWidth(1e6);
        line.setLeadingIncluded(false);
        const double lineBox = size * 1.15;
        line.setPosition(QPointF(0, std::max(0.0, (lineBox - line.height()) / 2)));
        out.height = std::max(lineBox, line.height());
    }
    out.layout->endLayout();
    if (!line.isValid())
        return out;
    out.width = line.naturalTextWidth();
    if (pe > ps) {
        const double a = line.cursorToX(ps);
        const double b = line.cursorToX(pe);
        // The two edges of the focus letter's box; in a right-to-left run the end lies left of the start.
        out.pivotCentre = (a + b) / 2;
        if (a == b)
            out.pivotCentre = out.width / 2;
    } else {
        out.pivotCentre = out.width / 2;
    }
    return out;
}

RsvpFlashPlacement placeRsvpFlash(const RsvpToken &token, bool rtl, const RsvpFlashStyle &style, double bandWidth)
{
    RsvpFlashPlacement p;
    p.laid = layoutRsvpFlash(token, rtl, style, 1.0);
    const double scale = rsvpLensFit(p.laid.pivotCentre, p.laid.width, bandWidth, rtl);
    if (scale < 1.0)
        p.laid = layoutRsvpFlash(token, rtl, style, std::max(scale, kRsvpLensMinScale));
    p.left = rsvpLensAnchor(bandWidth, rtl) - p.laid.pivotCentre;
    return p;
}

void paintRsvpFlash(QPainter &painter, QSizeF size, const std::optional<RsvpToken> &token, bool rtl,
                    const RsvpFlashStyle &style, const QString &imageLabel, const QFont &imageLabelFont,
                    const QColor &imageLabelColor)
{
    if (!token)
        return;
    painter.save();
    painter.setClipRect(QRectF(QPointF(0, 0), size));
    if (token->isImage) {
        painter.setFont(imageLabelFont);
        painter.setPen(imageLabelColor);
        painter.drawText(QRectF(QPointF(0, 0), size), Qt::AlignCenter | Qt::TextSingleLine, imageLabel);
    } else {
        const RsvpFlashPlacement p = placeRsvpFlash(*token, rtl, style, size.width());
        p.laid.layout->draw(&painter, QPointF(p.left, (size.height() - p.laid.height) / 2));
    }
    painter.restore();
}

RsvpLensItem::RsvpLensItem(QQuickItem *parent) : QQuickItem(parent)
{
    setFlag(ItemHasContents, true);
    connect(this, &RsvpLensItem::lookChanged, this, [this] {
        m_dirty = true;
        update();
    });
}

RsvpLensItem::~RsvpLensItem() = default;

QObject *RsvpLensItem::controller() const
{
    return m_controller.get();
}

void RsvpLensItem::setController(QObject *controller)
{
    if (!m_controller.set(controller, this, [this] { onControllerChanged(); }))
        return;
    emit controllerChanged();
    onControllerChanged();
}

void RsvpLensItem::onControllerChanged()
{
    std::optional<RsvpToken> token;
    bool rtl = false;
    if (RsvpController *c = m_controller.get(); c && !c->disposed()) {
        token = c->token();
        rtl = c->flashRtl();
    }
    // A notification that leaves the flash as it was (a rate change, a pause) paints nothing.
    if (token == m_token && rtl == m_rtl)
        return;
    m_token = std::move(token);
    m_rtl = rtl;
    m_dirty = true;
    update();
}

void RsvpLensItem::geometryChange(const QRectF &next, const QRectF &previous)
{
    QQuickItem::geometryChange(next, previous);
    if (next.size() != previous.size()) {
        m_dirty = true;
        update();
    }
}

RsvpFlashStyle RsvpLensItem::flashStyle() const
{
    QFont font(m_fontFamily);
    font.setPixelSize(std::max(1, int(std::lround(m_fontSize))));
    return {font, m_textColor, m_pivotColor, m_pivotBold};
}

QImage RsvpLensItem::render(qreal dpr) const
{
    const QSize pixels(std::max(1, int(std::ceil(width() * dpr))), std::max(1, int(std::ceil(height() * dpr))));
    // Opaque when the band's colour is: the window then draws it without blending.
    QImage image(pixels, m_background.alpha() == 255 ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(m_background);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.fillRect(QRectF(0, 0, width(), 1), m_borderColor);
    painter.fillRect(QRectF(0, height() - 1, width(), 1), m_borderColor);
    QFont labelFont(m_imageLabelFamily);
    labelFont.setPixelSize(14);
    paintRsvpFlash(painter, size(), m_token, m_rtl, flashStyle(), m_imageLabel, labelFont, m_imageLabelColor);
    return image;
}

QSGNode *RsvpLensItem::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    auto *node = static_cast<QSGImageNode *>(old);
    if (width() <= 0 || height() <= 0 || !window()) {
        delete node;
        return nullptr;
    }
    if (!node) {
        node = window()->createImageNode();
        node->setOwnsTexture(true);
        m_dirty = true;
    }
    if (m_dirty) {
        const qreal dpr = window()->effectiveDevicePixelRatio();
        node->setTexture(window()->createTextureFromImage(render(dpr)));
        m_dirty = false;
        ++m_paintCount;
        QMetaObject::invokeMethod(this, &RsvpLensItem::painted, Qt::QueuedConnection);
    }
    node->setRect(boundingRect());
    return node;
}
