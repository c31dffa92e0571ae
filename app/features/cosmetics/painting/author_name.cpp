/*
 * Shows a nickname either as plain glyph runs or through a name effect, drawn on a child canvas
 * that is larger than the item. Most setters store their value and call refresh(), which measures
 * the text again, announces the change, places the canvas and schedules a repaint. The setters for
 * the clock's moment and the scroll skip that work, since neither changes the size, and repaint
 * only when the picture depends on them. Painting returns from the canvas to paintName(), which
 * works out effect and level afresh from the current fields.
 */
#include "features/cosmetics/painting/author_name.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>
#include <QQuickWindow>
#include <QTextLine>

// The canvas takes this item as its parent, so it is deleted with it. It has to exist before the
// body runs, because refresh() places and updates it.
AuthorName::AuthorName(QQuickItem *parent) : QQuickItem(parent), m_canvas(new AuthorNameCanvas(this))
{
    m_font.setFamily(QStringLiteral("Inter"));
    m_font.setPixelSize(14);
    refresh();
}

std::optional<NameEffect> AuthorName::drawnEffect() const
{
    if (m_suppressed)
        return std::nullopt;
    return name_effects::fromId(m_effectId);
}

std::optional<NameEffectLevel> AuthorName::resolvedLevel() const
{
    if (!drawnEffect())
        return std::nullopt;
    // When the level name is not recognised there is no level, and paintName() then draws plain
    // text even though an effect is set.
    std::optional<NameEffectLevel> level = name_effects::levelFromName(m_level);
    if (!level)
        return std::nullopt;
    // Tested before the slot rule, so stillness wins: "full" without a slot gives still here, not
    // lite.
    if (m_still || m_reduceMotion)
        return NameEffectLevel::still;
    // A slot matters only at full. With level "full", m_fullSlot false and m_alwaysFull false the
    // result is lite; setting either flag keeps full.
    if (*level == NameEffectLevel::full && !m_fullSlot && !m_alwaysFull)
        return NameEffectLevel::lite;
    return level;
}

QString AuthorName::drawnLevel() const
{
    return name_effects::levelName(resolvedLevel());
}

bool AuthorName::wantsClock() const
{
    // Decided on the level before slots lower it: a name at full without a slot still waits for one.
    const auto effect = drawnEffect();
    std::optional<NameEffectLevel> level = effect ? name_effects::levelFromName(m_level) : std::nullopt;
    if (!level || m_still || m_reduceMotion)
        return false;
    // At lite the answer depends on the effect, because some effects have no movement left at that
    // level.
    return *level == NameEffectLevel::full || (*level == NameEffectLevel::lite && name_effects::movesWhenLite(*effect));
}

QMarginsF AuthorName::platePadding() const
{
    // An empty optional compares unequal to nameplate, so a suppressed name gets no padding
    // either.
    if (drawnEffect() != NameEffect::nameplate || !resolvedLevel() || !m_showPlate)
        return {};
    const double e = em();
    // Order is left, top, right, bottom. For an em of 14 that is 10.92, 0.84, 5.88 and 1.4.
    return {0.78 * e, 0.06 * e, 0.42 * e, 0.1 * e};
}

Qt::Alignment AuthorName::alignment() const
{
    // Vertical bits are dropped. A value with only vertical bits, such as Qt::AlignVCenter, leaves
    // 0 and falls back to left.
    const int h = m_textAlign & Qt::AlignHorizontal_Mask;
    return h == 0 ? Qt::AlignLeft : Qt::Alignment(h);
}

void AuthorName::componentComplete()
{
    QQuickItem::componentComplete();
    // Earlier calls found no scroller, since followScroll() looks for one only once the component
    // is complete; the search has to be repeated here.
    followScroll();
}

void AuthorName::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickItem::itemChange(change, value);
    if (change == ItemParentHasChanged || change == ItemSceneChange)
        followScroll();
}

void AuthorName::followScroll()
{
    // Stays null unless the effect is holographic, so changing to another effect or suppressing
    // the name also drops an existing connection below.
    QQuickItem *scroller = nullptr;
    if (isComponentComplete() && drawnEffect() == NameEffect::holographic)
        for (QQuickItem *item = parentItem(); item && !scroller; item = item->parentItem())
            if (item->inherits("QQuickFlickable"))
                scroller = item;
    // Keeps the current connection when nothing changed, so repeated refreshes do not connect
    // twice.
    if (scroller == m_scroller)
        return;
    // Must happen before the handle is overwritten, or the former flickable would go on moving
    // this name's sheen.
    QObject::disconnect(m_scrollConnection);
    m_scroller = scroller;
    if (scroller) {
        // Connected by signal name because the flickable is known here only as a QQuickItem.
        m_scrollConnection = connect(scroller, SIGNAL(contentYChanged()), this, SLOT(followScrolled()));
        // Takes the present position at once; the signal alone would leave the offset stale until
        // the next scroll.
        followScrolled();
    }
}

void AuthorName::followScrolled()
{
    if (m_scroller)
        setScrollOffset(m_scroller->property("contentY").toDouble());
}

void AuthorName::refresh()
{
    // Comes first because a new effect id or suppression can start or end the need for a scroller.
    followScroll();
    const QFontMetricsF metrics(m_font);
    const QMarginsF pad = platePadding();
    // Measures the same shortened text that paintName() draws. Rounding up keeps the item from
    // being narrower than its text: an advance of 61.2 becomes 62, and the plate at an em of 14
    // makes it 78.8.
    setImplicitWidth(std::ceil(metrics.horizontalAdvance(m_nickname.left(name_effects::kNicknameLimit))) + pad.left() + pad.right());
    setImplicitHeight(std::ceil(metrics.height()) + pad.top() + pad.bottom());
    // The derived drawnLevel and wantsClock notify through this signal too, so any input change
    // makes bindings read them again.
    emit inputsChanged();
    // Needed even when the size stays the same: a different effect can change the overhang without
    // causing a geometryChange().
    placeCanvas();
    repaint();
}

QMarginsF AuthorName::overhang() const
{
    const auto effect = drawnEffect();
    if (!effect || !resolvedLevel())
        return {};
    // The em scales the minimum room below: at 14 it is 7 left, 14 above, 11.2 right and 8.4
    // below, unless the rest margins plus plate padding ask for more.
    const double e = em();
    const QMarginsF rest = NameEffectPainter::restMargins(*effect, true, m_showPlate, e, size()) + platePadding();
    // Live ornaments reach further than rest frames: stars and flakes above, sparks and drops beside.
    return {std::max(rest.left(), 0.5 * e), std::max(rest.top(), 1.0 * e), std::max(rest.right(), 0.8 * e),
            std::max(rest.bottom(), 0.6 * e)};
}

void AuthorName::placeCanvas()
{
    const QMarginsF m = overhang();
    // The canvas starts outside the item by the left and top overhang. With margins of 7, 14, 11.2
    // and 8.4, a 100 by 20 item gets a canvas at (-7, -14) of 118.2 by 42.4.
    m_canvas->setPosition(QPointF(-m.left(), -m.top()));
    m_canvas->setSize(QSizeF(width() + m.left() + m.right(), height() + m.top() + m.bottom()));
}

void AuthorName::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    placeCanvas();
    repaint();
}

void AuthorName::repaint() { m_canvas->update(); }

void AuthorNameCanvas::paint(QPainter *painter)
{
    const QMarginsF m = m_owner->overhang();
    // Undoes the offset set in placeCanvas(), so paintName() can work from the item's own corner.
    // Both must use the same overhang() or the text shifts.
    painter->translate(m.left(), m.top());
    m_owner->paintName(painter);
}

bool AuthorName::inView() const
{
    QQuickWindow *shown = window();
    if (!shown || !isVisible() || width() <= 0 || height() <= 0)
        return false;
    // Everything is compared in scene coordinates, where the window's content starts at (0, 0).
    QRectF seen = mapRectToScene(QRectF(QPointF(0, 0), size())).intersected(QRectF(QPointF(0, 0), shown->size()));
    // Each clipping ancestor can only shrink the visible part, so the walk ends as soon as nothing
    // is left.
    for (const QQuickItem *above = parentItem(); above && !seen.isEmpty(); above = above->parentItem()) {
        if (above->clip())
            seen = seen.intersected(above->mapRectToScene(above->clipRect()));
    }
    return !seen.isEmpty();
}

void AuthorName::paintName(QPainter *painter)
{
    const QMarginsF pad = platePadding();
    const QRectF box = QRectF(QPointF(0, 0), size()).marginsRemoved(pad);
    // An item smaller than its plate padding draws nothing and does not emit painted().
    if (box.width() <= 0 || box.height() <= 0)
        return;
    const QString text = m_nickname.left(name_effects::kNicknameLimit);
    const auto effect = drawnEffect();
    const auto level = resolvedLevel();
    // wantsClock() is asked as well as the level, because an effect drawn at lite may not move.
    if (effect && level && *level != NameEffectLevel::still && wantsClock())
        emit painted();
    painter->save();
    painter->translate(box.topLeft());
    if (!effect || !level) {
        const QTextLayout &layout = m_layout.layout(alignment(), true, m_font, box.width(), text);
        painter->setPen(m_color);
        for (int i = 0; i < layout.lineCount(); ++i)
            for (const QGlyphRun &run : layout.lineAt(i).glyphRuns())
                painter->drawGlyphRun(QPointF(0, 0), run);
        painter->restore();
        return;
    }
    NameEffectPainter::Inputs in;
    in.effect = *effect;
    in.level = *level;
    // Only the address is handed over; m_layout belongs to the item and outlives the painter made
    // below.
    in.layout = &m_layout;
    in.text = text;
    in.font = m_font;
    in.align = alignment();
    in.showPlate = m_showPlate;
    in.dark = m_dark;
    // A negative time means no moment was given, and the painter's own default for the field stays
    // in place.
    if (m_activeSeconds >= 0)
        in.activeSeconds = m_activeSeconds;
    // The explicit seed 0 keeps the hash apart from Qt's per-process random seed, and the mask
    // clears the sign bit so the result is never negative.
    in.seed = static_cast<int>(qHash(m_userId, 0) & 0x7fffffff);
    in.cycleIndex = m_cycleIndex;
    in.attachCycle = m_attachCycle;
    if (*effect == NameEffect::holographic)
        in.scrollOffset = m_scrollOffset;
    in.devicePixelRatio = window() ? window()->effectiveDevicePixelRatio() : 1;
    NameEffectPainter(in).paint(*painter, box.size());
    painter->restore();
}

// An equal value returns early, so a binding that delivers the same value again causes no
// measuring, signal or repaint.
#define AUTHOR_NAME_SETTER(Type, name, member)                                                                 \
    void AuthorName::name(Type v)                                                                              \
    {                                                                                                          \
        if (member == v)                                                                                       \
            return;                                                                                            \
        member = v;                                                                                            \
        refresh();                                                                                             \
    }

AUTHOR_NAME_SETTER(const QString &, setNickname, m_nickname)
AUTHOR_NAME_SETTER(const QString &, setEffectId, m_effectId)
AUTHOR_NAME_SETTER(const QFont &, setFont, m_font)
AUTHOR_NAME_SETTER(const QColor &, setColor, m_color)
AUTHOR_NAME_SETTER(int, setTextAlign, m_textAlign)
AUTHOR_NAME_SETTER(const QString &, setUserId, m_userId)
AUTHOR_NAME_SETTER(bool, setAlwaysFull, m_alwaysFull)
AUTHOR_NAME_SETTER(bool, setShowPlate, m_showPlate)
AUTHOR_NAME_SETTER(bool, setStill, m_still)
AUTHOR_NAME_SETTER(bool, setSuppressed, m_suppressed)
AUTHOR_NAME_SETTER(bool, setReduceMotion, m_reduceMotion)
AUTHOR_NAME_SETTER(bool, setDark, m_dark)
AUTHOR_NAME_SETTER(const QString &, setLevel, m_level)
AUTHOR_NAME_SETTER(bool, setFullSlot, m_fullSlot)
AUTHOR_NAME_SETTER(int, setAttachCycle, m_attachCycle)

#undef AUTHOR_NAME_SETTER

void AuthorName::setActiveSeconds(double v)
{
    if (v == m_activeSeconds)
        return;
    m_activeSeconds = v;
    emit timeChanged();
    // Only a name that moves at its level follows the clock's moments.
    if (wantsClock())
        repaint();
}

void AuthorName::setCycleIndex(int v)
{
    if (v == m_cycleIndex)
        return;
    m_cycleIndex = v;
    emit timeChanged();
    // For other effects the new index is only stored and reaches the painter with their next
    // paint.
    if (drawnEffect() == NameEffect::inkBloom)
        repaint();
}

void AuthorName::setScrollOffset(double v)
{
    if (v == m_scrollOffset)
        return;
    m_scrollOffset = v;
    emit timeChanged();
    if (drawnEffect() == NameEffect::holographic && resolvedLevel())
        repaint();
}
