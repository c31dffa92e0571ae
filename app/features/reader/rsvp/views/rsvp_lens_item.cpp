/*
 * Draws one word (flash) at a time in a band, with its focus letter held on a fixed anchor. The
 * free functions are layered: painting asks for a placement, and a placement asks for a layout,
 * once at full size and again when the word must shrink. The item copies the controller's token on
 * each notification, marks itself dirty and lets the scene graph call updatePaintNode, which turns
 * the copy into textures. Two flags carry the work there: m_lookDirty for the empty band and
 * m_dirty for the word, the first implying the second.
 */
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
    // The scaled size as it comes (a point size at 96 dpi): snapped to a whole pixel, a shrunk flash would leave
    // more or less than its margin at the band's end.
    font.setPointSizeF(std::max(0.75, size * 0.75));
    // Any letter spacing carried by the style's font is dropped, so it plays no part in the width
    // and pivot centre measured below.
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
    // Out-of-range pivots collapse to an empty range instead of reaching past the text: for five
    // characters, a start of 7 and an end of 3 both become 5, and the word is then drawn without a
    // focus letter.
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
    // The formats go in before the layout is made, because a bold focus letter changes the
    // advances and both the width and the pivot centre must include that.
    out.layout->setFormats(formats);
    out.layout->beginLayout();
    QTextLine line = out.layout->createLine();
    if (line.isValid()) {
        // Wide enough that no word meets the line's end; the word's real extent is read from
        // naturalTextWidth afterwards.
        line.setLineWidth(1e6);
        line.setLeadingIncluded(false);
        const double lineBox = size * 1.15;
        line.setPosition(QPointF(0, std::max(0.0, (lineBox - line.height()) / 2)));
        out.height = std::max(lineBox, line.height());
    }
    out.layout->endLayout();
    // Without a line the width, height and pivot centre stay 0, but the layout pointer is set, so
    // callers may still use it.
    if (!line.isValid())
        return out;
    out.width = line.naturalTextWidth();
    if (pe > ps) {
        const double a = line.cursorToX(ps);
        const double b = line.cursorToX(pe);
        // The two edges of the focus letter's box; in a right-to-left run the end lies left of the start.
        out.pivotCentre = (a + b) / 2;
        // Equal edges give the focus letter no extent of its own, so the middle of the word goes
        // on the anchor instead.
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
    // The word is laid out anew at the smaller size rather than having its numbers multiplied, so
    // the pivot centre used for the left edge belongs to the font actually drawn. The lower limit
    // on the scale wins over the fit, so a very long word can still run past the band's end.
    if (scale < 1.0)
        p.laid = layoutRsvpFlash(token, rtl, style, std::max(scale, kRsvpLensMinScale));
    // With the anchor at 300 and a pivot centre of 40 the layout starts at 260. The result is
    // negative when more of the word lies before the focus letter than the band has room for.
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
    // Cuts off a word that overruns the band even at the smallest scale; the save and restore
    // around it keep the clip from the caller's later painting.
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
    // Without this flag Qt Quick does not call updatePaintNode for the item.
    setFlag(ItemHasContents, true);
    connect(this, &RsvpLensItem::lookChanged, this, [this] {
        m_lookDirty = true;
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
    // Picks up the new controller's current flash at once instead of waiting for its next
    // notification.
    onControllerChanged();
}

void RsvpLensItem::onControllerChanged()
{
    // A missing or disposed controller leaves the token empty, which differs from a shown flash
    // and so clears the band.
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
    // A move without a resize keeps both textures, since they depend on the size alone.
    if (next.size() != previous.size()) {
        m_lookDirty = true;
        update();
    }
}

RsvpFlashStyle RsvpLensItem::flashStyle() const
{
    QFont font(m_fontFamily);
    // QFont rejects a pixel size of 0 or less, hence the floor of 1.
    font.setPixelSize(std::max(1, int(std::lround(m_fontSize))));
    return {font, m_textColor, m_pivotColor, m_pivotBold};
}

std::pair<int, int> RsvpLensItem::flashColumns(QSize pixels, qreal dpr) const
{
    if (!m_token)
        return {0, 0};
    if (m_token->isImage)
        return {0, pixels.width()};
    const RsvpFlashPlacement p = placeRsvpFlash(*m_token, m_rtl, flashStyle(), width());
    // Room for what a glyph draws past its advance (an italic's overhang, a bold focus letter).
    const double margin = std::max(4.0, p.laid.layout->font().pixelSize() * 0.5);
    // Rounded outwards so that partly covered pixels are included: at a ratio of 2, edges at 100.3
    // and 180.2 give columns 200 to 361. A word wholly outside the band clamps to an empty range.
    const int first = std::clamp(int(std::floor((p.left - margin) * dpr)), 0, pixels.width());
    const int last = std::clamp(int(std::ceil((p.left + p.laid.width + margin) * dpr)), first, pixels.width());
    return {first, last};
}

QImage RsvpLensItem::render(QSize pixels, qreal dpr, int left, int columns, bool flash) const
{
    // Opaque when the band's colour is: the window then draws it without blending.
    QImage image(QSize(columns, pixels.height()),
                 m_background.alpha() == 255 ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(m_background);
    QPainter painter(&image);
    // Painted as the whole band would be, so these columns hold exactly its pixels there.
    painter.translate(-left / dpr, 0);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.fillRect(QRectF(0, 0, width(), 1), m_borderColor);
    painter.fillRect(QRectF(0, height() - 1, width(), 1), m_borderColor);
    if (flash) {
        QFont labelFont(m_imageLabelFamily);
        labelFont.setPixelSize(14);
        paintRsvpFlash(painter, size(), m_token, m_rtl, flashStyle(), m_imageLabel, labelFont, m_imageLabelColor);
    }
    return image;
}

// Qt Quick may run this on its render thread while the GUI thread is blocked, which is why the
// members can be read here without a lock.
QSGNode *RsvpLensItem::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    if (width() <= 0 || height() <= 0 || !window()) {
        delete old;
        return nullptr;
    }
    // The empty band first, the flash's columns (when there is a flash) over it.
    QSGNode *root = old;
    if (!root) {
        root = new QSGNode;
        QSGImageNode *band = window()->createImageNode();
        // The node deletes its former texture when it is given a new one, so replacing textures
        // below leaks nothing.
        band->setOwnsTexture(true);
        root->appendChildNode(band);
        // A new band node has no texture yet, so the look must be rendered even if nothing changed
        // since the old nodes were deleted.
        m_lookDirty = true;
    }
    auto *band = static_cast<QSGImageNode *>(root->firstChild());
    const qreal dpr = window()->effectiveDevicePixelRatio();
    const QSize pixels(std::max(1, int(std::ceil(width() * dpr))), std::max(1, int(std::ceil(height() * dpr))));
    if (m_lookDirty) {
        band->setTexture(window()->createTextureFromImage(render(pixels, dpr, 0, 1, false)));
        m_lookDirty = false;
        // The word's image contains the band's background and edge lines, so a new look makes it
        // stale too. This block must therefore come before the m_dirty check.
        m_dirty = true;
    }
    band->setRect(boundingRect());
    if (m_dirty) {
        const auto [first, last] = flashColumns(pixels, dpr);
        // The first child is the band and a second one, when present, is the flash.
        auto *flash = static_cast<QSGImageNode *>(root->childCount() > 1 ? root->lastChild() : nullptr);
        if (last > first) {
            if (!flash) {
                flash = window()->createImageNode();
                flash->setOwnsTexture(true);
                root->appendChildNode(flash);
            }
            flash->setTexture(window()->createTextureFromImage(render(pixels, dpr, first, last - first, true)));
            // The columns at the band's own scale, so that each lands on the window's pixels as before.
            const double scale = width() / pixels.width();
            flash->setRect(QRectF(first * scale, 0, (last - first) * scale, height()));
        } else if (flash) {
            root->removeChildNode(flash);
            delete flash;
        }
        m_dirty = false;
        ++m_paintCount;
        // Queued so that the signal is emitted on the item's own thread, not on the one rendering.
        QMetaObject::invokeMethod(this, &RsvpLensItem::painted, Qt::QueuedConnection);
    }
    return root;
}
