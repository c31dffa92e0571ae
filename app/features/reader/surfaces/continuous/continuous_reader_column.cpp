// The continuous reader's column: its construction, its style, and what the hands and the auto-scroll do to it.
// Its chapters, its layout and the places it brings into view have files of their own beside this one.
#include "features/reader/surfaces/continuous/continuous_reader_column.h"

#include "features/reader/domain/reader_prefs.h"
#include "features/reader/surfaces/input/page_input.h"
#include "features/reader/surfaces/paragraph/reader_paragraph_item.h"

#include <QEasingCurve>
#include <QQuickWindow>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

ContinuousReaderColumn::ContinuousReaderColumn(QQuickItem *parent)
    : QQuickItem(parent), m_registry(new ReaderSelectionRegistry(this))
{
    setFlag(ItemHasContents, false);
    setClip(true);
    m_content = new QQuickItem(this);
    setAcceptedMouseButtons(Qt::LeftButton);
    setFiltersChildMouseEvents(true);
    m_fingers = new TwoFingerWatch(this, [this](const TwoFingerTracker::TouchOutcome &out) { touched(out); });
    m_clock.start();
    m_animation = new QVariantAnimation(this);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        setOffset(clampOffset(v.toDouble()));
        if (m_turn)
            m_turn->at = m_offset;
    });
}

ContinuousReaderColumn::~ContinuousReaderColumn()
{
    for (Entry &e : m_entries)
        delete e.item;
}

// ---- style ----

void ContinuousReaderColumn::restyle()
{
    m_heightsDirty = true;
    // A pinch in progress keeps the point under the fingers; anything else keeps the top line.
    if (!m_layoutAnchor)
        m_layoutAnchor = m_pinchAnchor ? m_pinchAnchor : topLineAnchor();
    emit styleChanged();
    scheduleLayout();
}

#define VM_STYLE_SETTER(Name, member, Type)                                                                        \
    void ContinuousReaderColumn::Name(Type v)                                                                      \
    {                                                                                                              \
        if (member == v)                                                                                           \
            return;                                                                                                \
        member = v;                                                                                                \
        restyle();                                                                                                 \
    }
VM_STYLE_SETTER(setFontFamily, m_fontFamily, const QString &)
void ContinuousReaderColumn::setFontSize(double v)
{
    if (v == m_fontSize)
        return;
    const double before = effectiveFontSize();
    m_fontSize = v;
    if (effectiveFontSize() != before)
        restyle();
    else
        emit styleChanged();
}

void ContinuousReaderColumn::setPreviewFontSize(double v)
{
    const double before = effectiveFontSize();
    m_previewFontSize = std::max(0.0, v);
    if (effectiveFontSize() != before)
        restyle();
}
void ContinuousReaderColumn::setLinkScope(BookLinkScope *scope)
{
    if (scope == m_linkScope)
        return;
    m_linkScope = scope;
    for (ReaderParagraphItem *p : m_content->findChildren<ReaderParagraphItem *>(Qt::FindDirectChildrenOnly))
        p->setLinkScope(scope);
    emit linkScopeChanged();
}

VM_STYLE_SETTER(setLineHeight, m_lineHeight, double)
VM_STYLE_SETTER(setParagraphSpacing, m_paragraphSpacing, double)
VM_STYLE_SETTER(setPairSpacing, m_pairSpacing, double)
VM_STYLE_SETTER(setTranslationScale, m_translationScale, double)
VM_STYLE_SETTER(setSidePadding, m_sidePadding, double)
VM_STYLE_SETTER(setTopPadding, m_topPadding, double)
VM_STYLE_SETTER(setItalicQuotes, m_italicQuotes, bool)
VM_STYLE_SETTER(setDropCap, m_dropCap, bool)
VM_STYLE_SETTER(setParagraphIndent, m_paragraphIndent, bool)
VM_STYLE_SETTER(setTextAlign, m_textAlign, const QString &)
VM_STYLE_SETTER(setRightToLeft, m_rightToLeft, bool)
#undef VM_STYLE_SETTER

// Colours change no layout: the built items are repainted.
void ContinuousReaderColumn::setTextColor(const QColor &c)
{
    if (c == m_textColor)
        return;
    m_textColor = c;
    for (Entry &e : m_entries)
        if (e.item && e.kind == EntryKind::paragraph)
            e.item->setProperty("textColor", c);
    emit colorsChanged();
}

void ContinuousReaderColumn::setTranslationColor(const QColor &c)
{
    if (c == m_translationColor)
        return;
    m_translationColor = c;
    for (Entry &e : m_entries)
        if (e.item && e.kind == EntryKind::paragraph)
            e.item->setProperty("translationColor", c);
    emit colorsChanged();
}

void ContinuousReaderColumn::setAccentColor(const QColor &c)
{
    if (c == m_accentColor)
        return;
    m_accentColor = c;
    for (Entry &e : m_entries)
        if (e.item && e.kind == EntryKind::paragraph)
            e.item->setProperty("accentColor", c);
    emit colorsChanged();
}

void ContinuousReaderColumn::applyPrefs(const ReaderPrefs &prefs)
{
    const SurfaceSettings s = surfaceSettingsFor(prefs);
    setFontFamily(s.fontFamily);
    setFontSize(s.fontSize);
    setLineHeight(s.lineHeight);
    setParagraphSpacing(s.paragraphSpacing);
    setPairSpacing(s.pairSpacing);
    setTranslationScale(s.translationScale);
    m_margin = s.margin;
    setSidePadding(surfaceSidePadding(s.margin, width()));
    setItalicQuotes(s.italicQuotes);
    setDropCap(s.dropCap);
    setParagraphIndent(s.paragraphIndent);
    setTextAlign(s.textAlign);
    setTextColor(s.textColor);
    setTranslationColor(s.translationColor);
    setAccentColor(s.accentColor);
    if (s.paperColor != m_paperColor) {
        m_paperColor = s.paperColor;
        emit colorsChanged();
    }
    m_seamless = s.seamlessScroll;
    m_followAlignment = prefs.ttsFollowViewportAlignment();
    m_tapZoneMode = s.tapZoneMode;
    m_tapScrollPercent = s.tapScrollPercent;
    m_toolbarTapCount = s.toolbarTapCount;
    m_twoFingerGestures = s.twoFingerGestures;
    setShowChapterEndNote(s.showChapterEndNote);
    setShowChapterEndComments(s.showChapterEndComments);
    if (s.dimInactiveText != m_dimInactive) {
        m_dimInactive = s.dimInactiveText;
        applySpokenMarks();
    }
    emit settingsChanged();
}

void ContinuousReaderColumn::setPrefsMap(const QVariantMap &map)
{
    if (map == m_prefsMap)
        return;
    m_prefsMap = map;
    applyPrefs(readerPrefsFromMap(map));
    emit prefsChanged();
}

void ContinuousReaderColumn::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() == oldGeometry.size())
        return;
    m_content->setSize(newGeometry.size());
    if (m_margin)
        setSidePadding(surfaceSidePadding(*m_margin, newGeometry.width()));
    if (newGeometry.width() != oldGeometry.width() && m_lo >= 0)
        restyle();
    scheduleLayout();
}

// ---- pinch ----

void ContinuousReaderColumn::beginPinch(double y)
{
    if (!m_twoFingerGestures)
        return;
    m_pinchAnchor = anchorAt(y);
    m_pinching = true;
    m_animation->stop();
    m_dragFrom.reset();
}

void ContinuousReaderColumn::endPinch()
{
    m_pinching = false;
}

// ---- taps, keys, wheel, drags ----

void ContinuousReaderColumn::animateTo(double target, int durationMs, QEasingCurve::Type easing)
{
    if (m_lo < 0)
        return;
    m_turn.reset();
    m_animation->stop();
    m_animation->setEasingCurve(easing);
    m_animation->setStartValue(m_offset);
    m_animation->setEndValue(clampOffset(target));
    m_animation->setDuration(durationMs);
    m_animation->start();
}

QString ContinuousReaderColumn::keyCommand(int key, int modifiers) const
{
    return surfaceKeyCommand(key, Qt::KeyboardModifiers(modifiers));
}

void ContinuousReaderColumn::navCommand(const QString &command)
{
    const bool forward = command == QLatin1String("forward") || command == QLatin1String("stepForward");
    double step = 0;
    int durationMs = 0;
    if (command == QLatin1String("back") || command == QLatin1String("forward")) {
        step = height() * m_tapScrollPercent / 100.0;
        durationMs = 260;
    } else if (command == QLatin1String("stepBack") || command == QLatin1String("stepForward")) {
        step = 3 * effectiveFontSize() * (m_lineHeight > 0 ? m_lineHeight : 1.75);
        durationMs = 120;
    } else {
        return;
    }
    if (m_lo < 0)
        return;
    // A turn goes on from where the turns before it end, not from where their scrolling has got to, so quick
    // presses go as far as slow ones. The place is left only by other scrolling (a drag, the wheel, a jump).
    const bool going = m_turn && std::abs(m_offset - m_turn->at) < 0.5;
    const double from = going ? m_turn->target : m_offset;
    m_turn = Turn{from + (forward ? step : -step), m_offset, durationMs};
    continueTurn();
}

bool ContinuousReaderColumn::turnPending() const
{
    return m_animation->state() == QAbstractAnimation::Running
           || (m_turn && std::abs(m_offset - m_turn->at) < 0.5 && std::abs(m_turn->target - m_offset) >= 0.5);
}

bool ContinuousReaderColumn::canGrowBelow() const
{
    return m_seamless && !m_alone && !m_nextUnavailable && m_loader && !m_blocks.isEmpty()
           && m_blocks.last().chapterIdx < m_chapterCount - 1;
}

void ContinuousReaderColumn::continueTurn()
{
    if (m_turn && std::abs(m_offset - m_turn->at) >= 0.5)
        m_turn.reset(); // the place moved some other way meanwhile
    if (!m_turn || m_lo < 0)
        return;
    // The text up to the target is measured first, so the column's end is known where the turn reaches it. Past
    // the end it waits while a stored chapter may still be appended there; with none to come it stops there.
    const double target = m_turn->target;
    while (m_lo > 0 && m_entries[m_lo].top > target) {
        measure(m_lo - 1);
        m_entries[m_lo - 1].top = m_entries[m_lo].top - m_entries[m_lo - 1].height;
        --m_lo;
    }
    while (m_hi < m_entries.size() - 1 && m_entries[m_hi].top + m_entries[m_hi].height < target + height()) {
        measure(m_hi + 1);
        m_entries[m_hi + 1].top = m_entries[m_hi].top + m_entries[m_hi].height;
        ++m_hi;
    }
    if (!canGrowBelow() || target < m_offset)
        m_turn->target = clampOffset(target);
    else if (m_lo == 0)
        m_turn->target = std::max(target, m_entries[0].top);
    const double shown = clampOffset(m_turn->target);
    if (std::abs(shown - m_offset) < 0.5)
        return;
    m_animation->stop();
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    m_animation->setStartValue(m_offset);
    m_animation->setEndValue(shown);
    m_animation->setDuration(m_turn->durationMs);
    m_turn->at = m_offset;
    m_animation->start();
}

void ContinuousReaderColumn::handleTap(QPointF local)
{
    const qint64 now = m_clock.nsecsElapsed() / 1000; // the gates compare microseconds
    const bool isDouble = m_doubleTapGate.registerTap(local, now);
    // Tap to jump: with speech running, a tap on another paragraph restarts speech there.
    if (!isDouble && m_tapToJump && m_speech && m_speech->active()) {
        const std::optional<ContinuousKey> hit = paragraphAt(local);
        const auto block = hit ? std::find_if(m_blocks.begin(), m_blocks.end(),
                                              [&](const ContinuousBlock &b) { return b.chapterIdx == hit->chapterIdx; })
                               : m_blocks.end();
        const int paragraph = block != m_blocks.end() ? block->paragraphOfPiece(hit->paragraphIdx) : -1;
        if (hit && !(hit->chapterIdx == m_speech->chapterIdx() && paragraph == m_speech->paragraphIdx())) {
            m_toolbarTapGate.reset();
            emit readFromParagraph(hit->chapterIdx, paragraph);
            return;
        }
    }
    switch (continuousTapAction(local, size(), m_tapZoneMode)) {
    case ContinuousTapAction::forward:
        m_toolbarTapGate.reset();
        if (!isDouble)
            navCommand(QStringLiteral("forward"));
        return;
    case ContinuousTapAction::back:
        m_toolbarTapGate.reset();
        if (!isDouble)
            navCommand(QStringLiteral("back"));
        return;
    case ContinuousTapAction::nothing:
        m_toolbarTapGate.reset();
        return;
    case ContinuousTapAction::toggleBars:
        if (m_toolbarTapGate.registerTap(m_toolbarTapCount, now))
            emit toolbarToggleRequested();
        return;
    }
}

void ContinuousReaderColumn::pressAt(QPointF local)
{
    if (m_fingers->active())
        return;
    m_pressSerial = ReaderPointerSerial::nextPress();
    m_pinchAnchor.reset();
    m_tapDownAt = local;
    m_tapWatch.start();
    m_animation->stop();
}

void ContinuousReaderColumn::releaseAt(QPointF local)
{
    if (!m_tapDownAt)
        return;
    const QPointF from = *m_tapDownAt;
    m_tapDownAt.reset();
    const bool onLink = m_pressSerial == ReaderPointerSerial::lastLinkPointer();
    if (!onLink && isReaderTap(m_tapWatch.elapsed(), local.x() - from.x(), local.y() - from.y(), readerTouchSlop())) {
        handleTap(local);
    } else {
        m_toolbarTapGate.reset();
        m_doubleTapGate.reset();
    }
}

bool ContinuousReaderColumn::childMouseEventFilter(QQuickItem *item, QEvent *event)
{
    // Watch presses and releases on the paragraphs without taking them: a paragraph keeps its selection.
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease) {
        // A press made from a touch arrives as Qt's own single-point event of the mouse type, not as a
        // QMouseEvent: read it through their common base.
        auto *me = static_cast<QSinglePointEvent *>(event);
        if (me->button() != Qt::LeftButton)
            return false; // a secondary click on a paragraph (its selection's toolbar) is no reader tap
        const QPointF local = mapFromItem(item, me->position());
        if (event->type() == QEvent::MouseButtonPress)
            pressAt(local);
        else
            releaseAt(local);
    }
    return false;
}

void ContinuousReaderColumn::mousePressEvent(QMouseEvent *event)
{
    pressAt(event->position());
    m_dragFrom = event->position();
    m_dragStartOffset = m_offset;
    event->accept();
}

void ContinuousReaderColumn::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragFrom || m_pinching)
        return;
    const double dy = event->position().y() - m_dragFrom->y();
    if (!m_userScrolling && std::abs(dy) < readerTouchSlop())
        return;
    m_userScrolling = true;
    double target = m_dragStartOffset - dy;
    if (maxExtentKnown() && target > maxExtent()) {
        // Past the end the list gives way at half speed; the pull towards the next chapter is measured there.
        const double over = (target - maxExtent()) / 2;
        target = maxExtent() + over;
        dragOverscroll(over, false);
    }
    extend();
    if (m_lo == 0)
        target = std::max(target, m_entries[0].top);
    m_userDriven = true;
    setOffset(target);
}

void ContinuousReaderColumn::mouseReleaseEvent(QMouseEvent *event)
{
    m_dragFrom.reset();
    if (m_userScrolling) {
        m_userScrolling = false;
        dragOverscroll(0, true);
        m_tapDownAt.reset();
        animateTo(clampOffset(m_offset), 220); // springs back from past the end
        return;
    }
    releaseAt(event->position());
}

void ContinuousReaderColumn::touched(const TwoFingerTracker::TouchOutcome &out)
{
    // Two fingers that land within 200 ms of each other start a two-finger gesture: the tap candidate is
    // dropped and, with two-finger gestures on, the paragraph under their midpoint is anchored and the list
    // stays still until the last of them lifts.
    if (out.secondFingerAt) {
        m_tapDownAt.reset();
        m_doubleTapGate.reset();
        m_toolbarTapGate.reset();
        if (m_twoFingerGestures) {
            const QPointF local = mapFromScene(*out.secondFingerAt);
            beginPinch(local.y());
            m_twoFingerReported = true;
            emit twoFingerStarted(local.x(), local.y());
        }
    }
    if (out.ended) {
        endPinch();
        if (std::exchange(m_twoFingerReported, false))
            emit twoFingerEnded();
    }
}

void ContinuousReaderColumn::wheelEvent(QWheelEvent *event)
{
    const QPoint pixels = event->pixelDelta();
    const double dy = !pixels.isNull() ? pixels.y() : event->angleDelta().y() / 120.0 * 3 * m_fontSize * m_lineHeight;
    m_animation->stop();
    extend();
    m_userDriven = true;
    setOffset(clampOffset(m_offset - dy));
    event->accept();
}

void ContinuousReaderColumn::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickItem::itemChange(change, value);
    if (change == ItemSceneChange) {
        disconnect(m_frameConnection);
        if (value.window && m_autoScrolling)
            setAutoScrolling(true);
    }
}

// ---- auto-scroll ----

void ContinuousReaderColumn::setAutoScrolling(bool on)
{
    m_autoScrolling = on;
    m_stepper.reset();
    disconnect(m_frameConnection);
    if (on && window()) {
        m_autoScrollClock.start();
        // One step per frame, right before the frame is synchronised; then ask for the next frame.
        m_frameConnection = connect(window(), &QQuickWindow::afterAnimating, this, [this] {
            autoScrollTick(m_autoScrollClock.elapsed());
            if (window())
                window()->update();
        });
        window()->update();
    }
    emit settingsChanged();
}

void ContinuousReaderColumn::setScrollSpeed(double pxPerSecond)
{
    if (pxPerSecond == m_scrollSpeed)
        return;
    m_scrollSpeed = pxPerSecond;
    m_stepper.reset();
    emit settingsChanged();
}

void ContinuousReaderColumn::autoScrollTick(qint64 elapsedMs)
{
    if (m_lo < 0)
        return;
    const int whole = m_stepper.step(elapsedMs, m_scrollSpeed, m_userScrolling || m_pinching);
    if (whole <= 0)
        return;
    extend();
    const double target = clampOffset(m_offset + whole);
    if (target != m_offset) {
        // Laid out here, before this frame is synchronised: a polish for the same place would only repeat it.
        setOffset(target, true);
        layoutNow();
        maybeAppendNext();
    } else {
        maybeAppendNext();
        maybeAutoLoadNextAtFrontier();
    }
}
