/*
 * Draws a chapter's paragraphs as a page that slides so the line holding the player's current word
 * rests at m_lineY, with that word drawn in the accent colour by a small child item. Vertical
 * positions hang on one anchor paragraph: relY measures from its top, and offset() says where that
 * top now sits, between m_from and m_to. A change in the player runs follow, which moves the
 * anchor or starts a slide; paint, placeWord and tokenAt then read the same state. Changes to
 * style or width drop the anchor and cached layouts, and a queued follow restores the anchor
 * before text is drawn again.
 */
#include "features/reader/rsvp/views/rsvp_ghost_page_item.h"

#include "features/reader/rsvp/rsvp_controller.h"

#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>
#include <QSGImageNode>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kImageHeight = 96;
// Passing this count triggers a sweep, and is no hard cap: 41 paragraphs lie within 20 of the
// centre, and each may be cached in several colours.
constexpr int kCacheLimit = 60;
constexpr int kKeepAround = 20;
// A jump beyond this many paragraphs places the page at once. Sliding there would make relY lay
// out each paragraph in between.
constexpr int kReanchorJump = 30;
constexpr int kBefore = 8;
constexpr int kAfter = 12;

} // namespace

RsvpGhostPageItem::RsvpGhostPageItem(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    m_style.lineHeight = 1.5;
    m_style.fontSize = 18;
    m_curve = QEasingCurve(QEasingCurve::BezierSpline);
    m_curve.addCubicBezierSegment(QPointF(0.2, 0.0), QPointF(0.0, 1.0), QPointF(1.0, 1.0));
    // The slide yields plain linear progress from 0 to 1; offset() applies m_curve to it.
    m_slide.setDuration(350);
    m_slide.setStartValue(0.0);
    m_slide.setEndValue(1.0);
    setOpaquePainting(true);
    connect(this, &RsvpGhostPageItem::chromeChanged, this, [this] {
        setFillColor(m_background);
        // The side column holds the background and the fades, so it has to be rebuilt along with
        // them.
        m_sidesDirty = true;
        update();
    });
    connect(this, &RsvpGhostPageItem::sidesChanged, this, [this] { update(); });
    // The word has an item of its own so that stepping along a line repaints this small box and
    // not the whole page.
    m_word = new RsvpGhostWordItem(this);
    m_word->setZ(1);
    m_word->painter = [this](QPainter *p, QPointF origin) { paintWord(p, origin); };
    connect(&m_slide, &QVariantAnimation::valueChanged, this, [this] {
        update();
        // During a slide the word only moves with the page, so its item is repositioned without
        // asking for a repaint.
        placeWord(false);
    });
    connect(this, &RsvpGhostPageItem::colorsChanged, this, [this] {
        update();
        placeWord(true);
    });
    connect(this, &QQuickItem::visibleChanged, this, [this] {
        // follow does nothing while the item is hidden, so the page must catch up with the player
        // when it shows again.
        if (isVisible())
            followLater();
    });
}

RsvpGhostPageItem::~RsvpGhostPageItem()
{
    m_slide.stop();
}

QObject *RsvpGhostPageItem::controller() const
{
    return m_controller.get();
}

void RsvpGhostPageItem::setController(QObject *controller)
{
    if (!m_controller.set(controller, this, [this] { follow(); }))
        return;
    emit controllerChanged();
    follow();
}

// Forms the whole body of a setter whose argument must be called value, and returns from that
// setter when nothing changes. The reset is needed because cached layouts have the font and width
// built in.
#define RSVP_GHOST_SETTER(name, member)                                                                         \
    if (member == value)                                                                                        \
        return;                                                                                                 \
    member = value;                                                                                             \
    emit styleChanged();                                                                                        \
    reset();

void RsvpGhostPageItem::setFontFamily(const QString &value) { RSVP_GHOST_SETTER(fontFamily, m_style.family) }
void RsvpGhostPageItem::setFontSize(double value) { RSVP_GHOST_SETTER(fontSize, m_style.fontSize) }
void RsvpGhostPageItem::setLineHeight(double value) { RSVP_GHOST_SETTER(lineHeight, m_style.lineHeight) }
void RsvpGhostPageItem::setPaddingLeft(double value) { RSVP_GHOST_SETTER(paddingLeft, m_paddingLeft) }
void RsvpGhostPageItem::setPaddingRight(double value) { RSVP_GHOST_SETTER(paddingRight, m_paddingRight) }
void RsvpGhostPageItem::setParagraphSpacing(double value) { RSVP_GHOST_SETTER(paragraphSpacing, m_paragraphSpacing) }

#undef RSVP_GHOST_SETTER

void RsvpGhostPageItem::setLineY(double y)
{
    if (y == m_lineY)
        return;
    m_lineY = y;
    emit lineYChanged();
    // Layouts do not depend on the line's height on the page, so the cache stays. Dropping the
    // anchor makes the next follow jump to the new place instead of sliding.
    m_anchor.reset();
    followLater();
}

void RsvpGhostPageItem::geometryChange(const QRectF &next, const QRectF &previous)
{
    QQuickPaintedItem::geometryChange(next, previous);
    // The fades are placed by height, so the side column depends on it; text layouts depend on
    // width alone.
    if (next.height() != previous.height())
        m_sidesDirty = true;
    if (next.width() != m_width) {
        m_width = next.width();
        reset();
    }
}

// Until the queued follow sets an anchor again, paint draws only the fades and backdrop, and
// tokenAt answers -1.
void RsvpGhostPageItem::reset()
{
    m_cache.clear();
    m_anchor.reset();
    followLater();
}

// Merges a burst of changes, such as several style setters in a row, into one follow on the next
// pass of the event loop. The flag is cleared before follow runs, so a request made during it is
// queued anew.
void RsvpGhostPageItem::followLater()
{
    if (m_followQueued)
        return;
    m_followQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_followQueued = false;
            follow();
        },
        Qt::QueuedConnection);
}

// The lower bound keeps layout workable before the item has a size: width 0 gives 40, while 360
// with paddings of 24 gives 312.
double RsvpGhostPageItem::textWidth() const
{
    return std::clamp(m_width - m_paddingLeft - m_paddingRight, 40.0, 4000.0);
}

// Colour is part of the key because it is built into the layout, so one paragraph may be cached
// several times. The returned reference points into the cache and lasts only until its entry is
// erased or the cache cleared.
const RsvpGhostPageItem::Laid &RsvpGhostPageItem::laid(int paragraph, const QColor &colour)
{
    const QPair<int, quint32> key(paragraph, quint32(colour.rgba()));
    auto it = m_cache.constFind(key);
    if (it != m_cache.constEnd())
        return *it;
    const RsvpParagraph &p = m_controller->document().paragraphs().at(paragraph);
    Laid entry;
    if (p.isImage) {
        entry.height = kImageHeight;
    } else {
        ParagraphSpec spec;
        spec.text = p.text;
        spec.style = m_style;
        spec.style.color = colour;
        // Copied after the colour is set, so quoted text takes it too.
        spec.quoteStyle = spec.style;
        spec.direction = p.rtl ? Qt::RightToLeft : Qt::LeftToRight;
        spec.align = p.rtl ? ParagraphAlign::right : ParagraphAlign::left;
        spec.width = textWidth();
        entry.layout = std::make_shared<ParagraphLayout>(spec);
        entry.height = entry.layout->height();
    }
    it = m_cache.insert(key, entry);
    if (m_cache.size() > kCacheLimit) {
        evict(paragraph);
        // Erasing may invalidate the iterator, so the entry is looked up again. It is still there,
        // being at distance 0 from the centre.
        it = m_cache.constFind(key);
    }
    return *it;
}

void RsvpGhostPageItem::evict(int centre)
{
    for (auto it = m_cache.begin(); it != m_cache.end();) {
        if (std::abs(it.key().first - centre) > kKeepAround)
            it = m_cache.erase(it);
        else
            ++it;
    }
}

// Top of a paragraph measured from the anchor's top, negative above it. With anchor 5, spacing 10
// and heights 100 and 60 for paragraphs 3 and 4, paragraph 3 is at -(110 + 70) = -180.
double RsvpGhostPageItem::relY(int paragraph, int anchor)
{
    double y = 0;
    if (paragraph < anchor) {
        for (int i = paragraph; i < anchor; ++i)
            y -= laid(i, m_textColor).height + m_paragraphSpacing;
    } else {
        for (int i = anchor; i < paragraph; ++i)
            y += laid(i, m_textColor).height + m_paragraphSpacing;
    }
    return y;
}

// Token offsets count from the chapter's start and the layout's from the paragraph's: a token at
// 1210 to 1216 in a paragraph starting at 1200 becomes 10 to 16.
QList<QRectF> RsvpGhostPageItem::tokenRects(const RsvpToken &token, const ParagraphLayout &layout) const
{
    const RsvpParagraph &p = m_controller->document().paragraphs().at(token.paragraph);
    const int length = int(p.text.size());
    const int start = std::clamp(token.start - p.start, 0, length);
    const int end = std::clamp(token.end - p.start, 0, length);
    return layout.rangeRects(start, end);
}

// Top of the token's first rectangle inside its paragraph. An image has no layout and gives 0,
// which puts the top of its box on the reading line.
double RsvpGhostPageItem::tokenTop(const RsvpToken &token)
{
    const Laid &l = laid(token.paragraph, m_textColor);
    if (!l.layout)
        return 0;
    const QList<QRectF> rects = tokenRects(token, *l.layout);
    return rects.isEmpty() ? 0 : rects.first().top();
}

// Current y of the anchor's top. Going from 100 to 40, a curve value of 0.5 gives 70; with no
// slide value yet, the result is m_to.
double RsvpGhostPageItem::offset() const
{
    const double t = m_slide.currentValue().isValid() ? m_slide.currentValue().toDouble() : 1.0;
    return m_from + (m_to - m_from) * m_curve.valueForProgress(std::clamp(t, 0.0, 1.0));
}

void RsvpGhostPageItem::follow()
{
    if (!isVisible() || m_width <= 0 || !m_controller || m_controller->disposed())
        return;
    const std::optional<RsvpToken> token = m_controller->token();
    if (!token)
        return;
    bool moved = false;
    // The address of the token data stands for the document's identity, which avoids comparing
    // contents. Layouts are keyed by paragraph number, so they must not outlive a change of
    // document.
    const void *doc = m_controller->document().tokens().constData();
    if (doc != m_doc) {
        m_doc = doc;
        m_cache.clear();
        m_anchor.reset();
    }
    const int p = token->paragraph;
    if (!m_anchor || std::abs(p - *m_anchor) > kReanchorJump) {
        m_slide.stop();
        m_anchor = p;
        m_from = m_to = m_lineY - tokenTop(*token);
        // Moving to the end can emit valueChanged, whose handler reads offset(), so the anchor and
        // both ends are set first.
        m_slide.setCurrentTime(m_slide.duration());
        moved = true;
    } else {
        if (p != *m_anchor) {
            // Moving the anchor must not move the picture. If paragraph 4 is 120 high with spacing
            // 10, going from 4 to 5 gives d = 130; an offset of -50 becomes 80, and paragraph 4
            // stays at -130 + 80 = -50. Shifting both ends lets a running slide carry on.
            const double d = relY(p, *m_anchor);
            m_from += d;
            m_to += d;
            m_anchor = p;
            moved = true; // the current paragraph is drawn in its own colour when paused
        }
        const double target = m_lineY - tokenTop(*token);
        // Words on one line share a top, so the target stays put and the page is left alone. With
        // m_lineY 300, a top going from 54 to 81 moves the target from 246 to 219.
        if (std::abs(target - m_to) >= 0.5) {
            moved = true;
            if (m_animate) {
                // Reads the present position before m_to and the slide change, so a new line
                // reached in mid-slide continues from there without a jump. The stop is needed
                // because start() does nothing on a running animation.
                m_from = offset();
                m_to = target;
                m_slide.stop();
                m_slide.start();
            } else {
                m_slide.stop();
                m_from = m_to = target;
                m_slide.setCurrentTime(m_slide.duration());
            }
        }
    }
    if (moved)
        update();
    // Runs even when the page did not move, since the word may have changed within its line.
    placeWord(true);
}

void RsvpGhostPageItem::placeWord(bool repaint)
{
    const std::optional<RsvpToken> token =
        m_anchor && m_controller && !m_controller->disposed() ? m_controller->token() : std::nullopt;
    const bool text = token && !m_controller->document().paragraphs().at(token->paragraph).isImage;
    QRectF box;
    if (text) {
        const Laid &accent = laid(token->paragraph, m_accentColor);
        const double y = relY(token->paragraph, *m_anchor) + offset();
        // The 4 pixel margin leaves room for the highlight, which paintWord draws 3 pixels beyond
        // the word. A word with several rectangles gets one box around them all.
        for (const QRectF &r : tokenRects(*token, *accent.layout))
            box = box.united(r.translated(m_paddingLeft, y).adjusted(-4, -4, 4, 4));
    }
    if (box.isEmpty()) {
        m_word->setVisible(false);
        return;
    }
    m_word->setVisible(true);
    m_word->setPosition(box.topLeft());
    m_word->setSize(box.size());
    if (repaint)
        m_word->update();
}

void RsvpGhostPageItem::paintWord(QPainter *painter, QPointF origin)
{
    if (!m_anchor || !m_controller || m_controller->disposed())
        return;
    const std::optional<RsvpToken> token = m_controller->token();
    if (!token || m_controller->document().paragraphs().at(token->paragraph).isImage)
        return;
    ++m_wordPaints;
    painter->setRenderHint(QPainter::Antialiasing);
    // Shifts the painter so that everything below can use page coordinates.
    painter->translate(-origin);
    const Laid &accent = laid(token->paragraph, m_accentColor);
    const double y = relY(token->paragraph, *m_anchor) + offset();
    QPainterPath clip;
    for (const QRectF &r : tokenRects(*token, *accent.layout)) {
        const QRectF box = r.translated(m_paddingLeft, y);
        if (m_highlight) {
            QColor fill = m_accentColor;
            fill.setAlphaF(0.22);
            painter->setPen(Qt::NoPen);
            painter->setBrush(fill);
            painter->drawRoundedRect(box.adjusted(-3, -3, 3, 3), 6, 6);
        }
        // One extra pixel on each side takes in the soft edges of the letters.
        clip.addRect(box.adjusted(-1, -1, 1, 1));
    }
    // The accent layout of the whole paragraph, clipped to the word, covers the word's letters on the page.
    painter->setClipPath(clip);
    accent.layout->draw(painter, QPointF(m_paddingLeft, y));
}

// First and last paragraph to draw or hit-test; needs an anchor and a controller. Anchor 3 of 10
// paragraphs gives 0 to 9, and an empty document gives a last of -1, so loops over it do not run.
std::pair<int, int> RsvpGhostPageItem::window() const
{
    const int count = int(m_controller->document().paragraphs().size());
    return {std::max(0, *m_anchor - kBefore), std::min(count - 1, *m_anchor + kAfter)};
}

double RsvpGhostPageItem::paragraphY(int paragraph)
{
    if (!m_anchor || !m_controller)
        return 0;
    return relY(paragraph, *m_anchor) + offset();
}

// Paints the background colour over the text in up to three bands. A top fade of 100 is solid down
// to 55 and clear at 100. The side column is painted by this same method, which keeps the bands
// continuous across the page's edges.
void RsvpGhostPageItem::paintChrome(QPainter *painter)
{
    auto clear = [this](double alpha) {
        QColor c = m_background;
        c.setAlphaF(alpha);
        return c;
    };
    const double w = width();
    if (m_topFade > 0) {
        QLinearGradient g(0, 0, 0, m_topFade);
        g.setColorAt(0, clear(1));
        g.setColorAt(0.55, clear(1));
        g.setColorAt(1, clear(0));
        painter->fillRect(QRectF(0, 0, w, m_topFade), g);
    }
    if (m_bottomFade > 0) {
        const double top = height() - m_bottomFade;
        QLinearGradient g(0, top, 0, height());
        g.setColorAt(0, clear(0));
        g.setColorAt(0.45, clear(1));
        g.setColorAt(1, clear(1));
        painter->fillRect(QRectF(0, top, w, m_bottomFade), g);
    }
    if (m_backdropOpacity > 0 && m_backdropHeight > 0) {
        // As a share of the backdrop's height: an edge of 40 in 200 gives stops at 0.2 and 0.8.
        // The cap of 0.5 keeps the two inner stops from crossing.
        const double edge = std::clamp(m_backdropEdge / m_backdropHeight, 0.0, 0.5);
        QLinearGradient g(0, m_backdropTop, 0, m_backdropTop + m_backdropHeight);
        g.setColorAt(0, clear(0));
        g.setColorAt(edge, clear(m_backdropOpacity));
        g.setColorAt(1 - edge, clear(m_backdropOpacity));
        g.setColorAt(1, clear(0));
        painter->fillRect(QRectF(0, m_backdropTop, w, m_backdropHeight), g);
    }
}

void RsvpGhostPageItem::paint(QPainter *painter)
{
    // Its destructor paints the fades on each way out of paint, so they lie over the text and also
    // appear when there is no text to draw.
    struct Chrome {
        RsvpGhostPageItem *page;
        QPainter *painter;
        ~Chrome() { page->paintChrome(painter); }
    } chrome{this, painter};
    if (!m_anchor || !m_controller || m_controller->disposed())
        return;
    const std::optional<RsvpToken> token = m_controller->token();
    if (!token)
        return;
    ++m_pagePaints;
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setClipRect(boundingRect());
    const auto [first, last] = window();
    const int current = token->paragraph;
    const double off = offset();
    const double h = height();
    const QList<RsvpParagraph> &paragraphs = m_controller->document().paragraphs();
    for (int i = first; i <= last; ++i) {
        const double y = relY(i, *m_anchor) + off;
        const QColor colour = m_highlight ? (i == current ? m_textColor : m_secondaryColor) : m_dimColor;
        // The height is needed to tell whether the paragraph is in view, so even those outside the
        // page are laid out here.
        const Laid &l = laid(i, colour);
        if (y > h || y + l.height < 0)
            continue;
        if (paragraphs.at(i).isImage) {
            QPen pen(colour);
            // In Qt a pen of width 0 draws a line one device pixel wide at any scale.
            pen.setWidthF(0);
            painter->setPen(pen);
            painter->setBrush(Qt::NoBrush);
            painter->drawRoundedRect(QRectF(m_paddingLeft, y + 8, textWidth(), l.height - 16), 12, 12);
            continue;
        }
        l.layout->draw(painter, QPointF(m_paddingLeft, y));
    }
}

// Token under a point in page coordinates, or -1 outside the paragraphs drawn and in the spacing
// between them. A hit on an image gives its first token.
int RsvpGhostPageItem::tokenAt(double x, double y)
{
    if (!m_anchor || !m_controller || m_controller->document().isEmpty())
        return -1;
    const auto [first, last] = window();
    const double off = offset();
    const RsvpDocument &doc = m_controller->document();
    for (int i = first; i <= last; ++i) {
        const double top = relY(i, *m_anchor) + off;
        const Laid &l = laid(i, m_textColor);
        if (y < top || y > top + l.height)
            continue;
        const RsvpParagraph &p = doc.paragraphs().at(i);
        if (!l.layout)
            return p.firstToken;
        const int at = l.layout->offsetAt(QPointF(x - m_paddingLeft, y - top));
        const int t = doc.tokenAtOffset(p.start + at);
        // Keeps the answer inside the paragraph that was hit: with first token 40 and 12 tokens,
        // it lies in 40 to 51.
        return std::clamp(t, p.firstToken, p.firstToken + p.tokenCount - 1);
    }
    return -1;
}

QSGNode *RsvpGhostPageItem::updatePaintNode(QSGNode *old, UpdatePaintNodeData *data)
{
    // The painted page first, then its two sides, which share one texture.
    QSGNode *page = old ? old->firstChild() : nullptr;
    // The base class must get back the node it made itself, not the root around it, and may return
    // another or none.
    if (page)
        old->removeChildNode(page);
    page = QQuickPaintedItem::updatePaintNode(page, data);
    // The qualified name is required because this class's own window(), the paragraph range, hides
    // the one from QQuickItem.
    if (!page || !QQuickItem::window()) {
        delete page;
        delete old;
        return nullptr;
    }
    QSGNode *root = old;
    if (!root) {
        root = new QSGNode;
        for (int i = 0; i < 2; ++i) {
            QSGImageNode *side = QQuickItem::window()->createImageNode();
            // Both sides show one texture, so just the left one may own it; two owners would
            // delete it twice.
            side->setOwnsTexture(i == 0);
            side->setFiltering(QSGTexture::Nearest);
            root->appendChildNode(side);
        }
        m_sidesDirty = true;
    }
    // The page must come first, since the two sides are found below as its next siblings.
    root->prependChildNode(page);
    auto *left = static_cast<QSGImageNode *>(page->nextSibling());
    auto *right = static_cast<QSGImageNode *>(left->nextSibling());
    if (m_sidesDirty) {
        // One column of the page where it has no text, painted as the page paints it.
        const qreal dpr = QQuickItem::window()->effectiveDevicePixelRatio();
        QImage column(QSize(1, std::max(1, int(std::ceil(height() * dpr)))),
                      m_background.alpha() == 255 ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
        // With the ratio set, paintChrome works in the page's logical units: a height of 800 at
        // ratio 2 fills 1600 pixels.
        column.setDevicePixelRatio(dpr);
        column.fill(m_background);
        QPainter painter(&column);
        painter.setRenderHint(QPainter::Antialiasing);
        paintChrome(&painter);
        painter.end();
        QSGTexture *texture = QQuickItem::window()->createTextureFromImage(column);
        // The left side owns the texture and drops the old one: the right one lets go of it first.
        right->setTexture(texture);
        left->setTexture(texture);
        m_sidesDirty = false;
    }
    // The sides lie outside the item's own bounds, so a clipping parent would cut them off.
    // Negative widths count as 0.
    left->setRect(QRectF(-std::max(0.0, m_leftSide), 0, std::max(0.0, m_leftSide), height()));
    right->setRect(QRectF(width(), 0, std::max(0.0, m_rightSide), height()));
    return root;
}
