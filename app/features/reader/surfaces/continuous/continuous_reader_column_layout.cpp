// The continuous column's layout: building and measuring its entries, placing them around the offset, what it
// reports after each pass, and the anchors that keep a line in place while sizes change.
#include "features/reader/surfaces/continuous/continuous_reader_column.h"

#include "features/reader/surfaces/images/chapter_image_item.h"
#include "features/reader/surfaces/settings/surface_settings.h"
#include "features/reader/surfaces/paragraph/reader_paragraph_item.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

namespace {
// Items stay built a little past the cache extent so that a small scroll back does not rebuild them.
constexpr double kReleaseSlack = 200;
} // namespace

// ---- building and measuring ----

QQuickItem *ContinuousReaderColumn::createDelegate(QQmlComponent *component, const QVariantMap &context)
{
    if (!component)
        return nullptr;
    QQmlContext *parentContext = qmlContext(this) ? qmlContext(this) : component->creationContext();
    if (!parentContext)
        return nullptr;
    auto *ctx = new QQmlContext(parentContext);
    ctx->setContextProperty(QStringLiteral("column"), this);
    for (auto it = context.begin(); it != context.end(); ++it)
        ctx->setContextProperty(it.key(), it.value());
    QObject *obj = component->beginCreate(ctx);
    auto *item = qobject_cast<QQuickItem *>(obj);
    if (!item) {
        delete obj;
        delete ctx;
        return nullptr;
    }
    ctx->setParent(item);
    item->setParentItem(m_content);
    component->completeCreate();
    return item;
}

void ContinuousReaderColumn::configureParagraph(QQuickItem *item, const Entry &e) const
{
    const ContinuousBlock &b = m_blocks[e.block];
    const ParagraphSlice &s = b.slices[e.para];
    if (s.isImage())
        return;
    item->setProperty("text", s.isImage() ? QString() : s.text);
    item->setProperty("sliceStart", s.start);
    item->setProperty("chapterIdx", b.chapterIdx);
    item->setProperty("translationLine", s.isTranslationLine);
    item->setProperty("fontFamily", m_fontFamily);
    item->setProperty("fontSize", effectiveFontSize());
    item->setProperty("lineHeight", m_lineHeight);
    item->setProperty("italicQuotes", m_italicQuotes);
    item->setProperty("textAlign", m_textAlign);
    item->setProperty("chapterRightToLeft", m_rightToLeft);
    item->setProperty("indent", m_paragraphIndent ? 1.5 * effectiveFontSize() : 0.0);
    // Only a chapter's opening paragraph carries the drop cap; a heading or a title page carries none.
    item->setProperty("dropCap", m_dropCap && e.para < 2 && e.para == dropCapSliceOf(b.slices));
    item->setProperty("textColor", m_textColor);
    item->setProperty("translationScale", m_translationScale);
    item->setProperty("translationColor", m_translationColor);
    item->setProperty("accentColor", m_accentColor);
    item->setProperty("highlights", b.highlights);
    static_cast<ReaderParagraphItem *>(item)->setBookLinksApply(b.asStored);
    const bool speaking = m_speech && m_speech->active();
    // Speech reads a bilingual pair as one paragraph: the translation line under the spoken line is spoken too.
    const int paragraph = b.paragraphOfPiece(e.para) - (s.isTranslationLine ? 1 : 0);
    const bool spoken = speaking && m_speech->chapterIdx() == b.chapterIdx && m_speech->paragraphIdx() == paragraph;
    item->setProperty("spoken", spoken);
    item->setProperty("dimmed", m_dimInactive && speaking && !spoken);
    item->setProperty("spokenWordStart", spoken ? m_speech->wordStart() : -1);
    item->setProperty("spokenWordEnd", spoken ? m_speech->wordEnd() : -1);
    // After the text: a paragraph's first look at the translation's marks sees what it shows.
    item->setProperty("motionParagraph", b.sourceOrdinalOf.value(e.para, -1));
    item->setX(std::round(m_sidePadding));
    item->setWidth(std::max(1.0, width() - 2 * m_sidePadding));
}

double ContinuousReaderColumn::sectionInset() const
{
    if (!m_margin)
        return 0;
    return std::max(0.0, m_sidePadding - surfaceSidePadding(*m_margin, 0));
}

void ContinuousReaderColumn::placeSection(QQuickItem *item) const
{
    const double inset = sectionInset();
    item->setX(std::round(inset));
    item->setWidth(std::max(1.0, width() - 2 * inset));
}

double ContinuousReaderColumn::spacingBelow(const Entry &e) const
{
    // A piece of a cut paragraph runs on into the next one without a paragraph's spacing; a line and its
    // translation under it stay close together; the chapter's end views follow its last paragraph directly.
    const QList<ParagraphSlice> &slices = m_blocks[e.block].slices;
    const ParagraphSlice *next = e.para + 1 < slices.size() ? &slices[e.para + 1] : nullptr;
    if (!next || next->continued)
        return 0.0;
    return next->isTranslationLine && !slices[e.para].isTranslationLine ? m_pairSpacing : m_paragraphSpacing;
}

void ContinuousReaderColumn::measure(int i)
{
    Entry &e = m_entries[i];
    const bool first = e.block == 0;
    switch (e.kind) {
    case EntryKind::paragraph: {
        const ParagraphSlice &slice = m_blocks[e.block].slices[e.para];
        if (slice.isImage()) {
            if (!e.item) {
                auto *image = new ChapterImageItem(m_content);
                image->setProperty("allowTallImages", true);
                image->setPath(slice.imageRef.value_or(QString()));
                image->setUrl(slice.imageUrl.value_or(QString()));
                // A picture that arrives changes its height: the column is laid out again, keeping its place.
                connect(image, &QQuickItem::implicitHeightChanged, this, [this] {
                    if (!m_layoutAnchor)
                        m_layoutAnchor = topLineAnchor();
                    m_heightsDirty = true;
                    scheduleLayout();
                });
                connect(image, &ChapterImageItem::viewerRequested, this, &ContinuousReaderColumn::imageViewerRequested);
                e.item = image;
            }
            e.item->setProperty("screenHeight", height());
            e.item->setX(std::round(m_sidePadding));
            e.item->setWidth(std::max(1.0, width() - 2 * m_sidePadding));
            e.item->setHeight(e.item->implicitHeight());
            e.item->setY(8);
            // 8 px above and below the picture, then the spacing to the next paragraph as after any paragraph.
            e.height = e.item->implicitHeight() + 16 + spacingBelow(e);
            break;
        }
        if (!e.item) {
            auto *p = new ReaderParagraphItem(m_content);
            p->setProperty("registry", QVariant::fromValue(m_registry.data()));
            p->setLinkScope(m_linkScope);
            connect(p, &ReaderParagraphItem::linkActivated, this, &ContinuousReaderColumn::linkActivated);
            e.item = p;
        }
        configureParagraph(e.item, e);
        auto *p = static_cast<ReaderParagraphItem *>(e.item);
        p->setHeight(p->layoutHeight());
        e.height = p->layoutHeight() + spacingBelow(e);
        break;
    }
    case EntryKind::opener: {
        const QString title = m_blocks[e.block].chapterTitle;
        if (!e.item)
            e.item = createDelegate(m_openerDelegate, {{QStringLiteral("title"), title},
                                                       {QStringLiteral("first"), first},
                                                       {QStringLiteral("chapterIdx"), m_blocks[e.block].chapterIdx}});
        if (e.item) {
            placeSection(e.item);
            e.item->setHeight(e.item->implicitHeight());
            e.height = e.item->implicitHeight();
        } else {
            e.height = title.trimmed().isEmpty() ? (first ? m_topPadding + 24 : 16) : (first ? m_topPadding : 0) + 120;
        }
        break;
    }
    case EntryKind::separator:
        e.height = 0.2 * height();
        break;
    case EntryKind::endNav:
        if (!e.item)
            e.item = createDelegate(m_endDelegate, {{QStringLiteral("chapterIdx"), m_blocks[e.block].chapterIdx},
                                                    {QStringLiteral("chapterCount"), m_chapterCount}});
        if (e.item) {
            placeSection(e.item);
            e.item->setHeight(e.item->implicitHeight());
            e.height = e.item->implicitHeight();
        } else {
            e.height = 72;
        }
        break;
    case EntryKind::card: {
        const ContinuousBlock &b = m_blocks[e.block];
        const auto slot = CardSlot(e.para);
        if (!e.item) {
            QVariantMap context{{QStringLiteral("familyKey"), m_familyKey},
                                {QStringLiteral("chapterIdx"), b.chapterIdx},
                                {QStringLiteral("title"), b.chapterTitle}};
            if (slot == CardSlot::lastTime) {
                context.insert(QStringLiteral("content"), b.content);
                context.insert(QStringLiteral("scrollShare"), m_openPercent);
            }
            e.item = createDelegate(m_cardDelegates[e.para], context);
            // A card that fills in later (its data loads after it is made) takes its new height.
            if (e.item)
                connect(e.item, &QQuickItem::implicitHeightChanged, this, [this] {
                    m_heightsDirty = true;
                    scheduleLayout();
                });
            if (e.item && slot == CardSlot::autoAdvance && e.block + 1 < m_blocks.size()) {
                const int next = m_blocks[e.block + 1].chapterIdx;
                if (e.item->metaObject()->indexOfSignal("activated()") >= 0)
                    connect(e.item, SIGNAL(activated()), this, SLOT(revealNextChapter()));
                e.item->setProperty("nextChapterIdx", next);
            }
        }
        if (e.item) {
            placeSection(e.item);
            e.item->setHeight(e.item->implicitHeight());
            e.height = e.item->implicitHeight();
        } else {
            e.height = 0;
        }
        break;
    }
    case EntryKind::tail:
        e.height = kTailHeight;
        break;
    }
}

void ContinuousReaderColumn::release(int i)
{
    Entry &e = m_entries[i];
    if (!e.item)
        return;
    if (qobject_cast<ReaderParagraphItem *>(e.item))
        m_registry->remove(e.item->property("chapterIdx").toInt(), e.item->property("sliceStart").toInt());
    e.item->setParentItem(nullptr);
    e.item->deleteLater();
    e.item = nullptr;
}

// After a style or width change every built entry is measured again; the first built one keeps its top, the
// others follow it, and measurements outside the built range are dropped (they would be stale).
void ContinuousReaderColumn::relayoutHeights()
{
    m_heightsDirty = false;
    int fb = -1, lb = -1;
    for (int i = std::max(0, m_lo); i >= 0 && i <= m_hi; ++i)
        if (m_entries[i].item || m_entries[i].kind == EntryKind::separator || m_entries[i].kind == EntryKind::tail) {
            if (fb < 0)
                fb = i;
            lb = i;
        }
    for (int i = 0; i < m_entries.size(); ++i)
        if (i < fb || i > lb) {
            release(i);
            m_entries[i].height = -1;
        }
    if (fb < 0) {
        m_lo = m_hi = -1;
        return;
    }
    double y = m_entries[fb].top;
    for (int i = fb; i <= lb; ++i) {
        measure(i);
        m_entries[i].top = y;
        y += m_entries[i].height;
    }
    m_lo = fb;
    m_hi = lb;
}

void ContinuousReaderColumn::extend()
{
    if (m_entries.isEmpty() || height() <= 0 || width() <= 0)
        return;
    if (m_lo < 0) {
        const int c = std::clamp(m_centreEntry, 0, int(m_entries.size()) - 1);
        measure(c);
        m_entries[c].top = 0;
        m_lo = m_hi = c;
    }
    for (int pass = 0; pass < 4; ++pass) {
        while (m_lo > 0 && m_entries[m_lo].top > m_offset - kCacheExtent) {
            measure(m_lo - 1);
            m_entries[m_lo - 1].top = m_entries[m_lo].top - m_entries[m_lo - 1].height;
            --m_lo;
        }
        while (m_hi < m_entries.size() - 1
               && m_entries[m_hi].top + m_entries[m_hi].height < m_offset + height() + kCacheExtent) {
            measure(m_hi + 1);
            m_entries[m_hi + 1].top = m_entries[m_hi].top + m_entries[m_hi].height;
            ++m_hi;
        }
        const double clamped = m_dragFrom ? m_offset : clampOffset(m_offset);
        if (clamped == m_offset)
            break;
        m_offset = clamped;
    }
}

double ContinuousReaderColumn::clampOffset(double offset) const
{
    if (m_lo < 0)
        return offset;
    if (m_lo == 0)
        offset = std::max(offset, m_entries[0].top);
    if (m_hi == m_entries.size() - 1)
        offset = std::min(offset, maxExtent());
    return offset;
}

namespace {
double averageHeight(double span, int count)
{
    return count > 0 ? span / count : 0;
}
} // namespace

double ContinuousReaderColumn::minExtent() const
{
    if (m_lo < 0)
        return 0;
    const double span = m_entries[m_hi].top + m_entries[m_hi].height - m_entries[m_lo].top;
    return m_entries[m_lo].top - m_lo * averageHeight(span, m_hi - m_lo + 1);
}

bool ContinuousReaderColumn::maxExtentKnown() const
{
    return m_hi >= 0 && m_hi == m_entries.size() - 1;
}

// Exact once the last entry has been measured; before that an estimate from the measured entries' average
// height (enough to decide when to append).
double ContinuousReaderColumn::maxExtent() const
{
    if (m_lo < 0)
        return 0;
    const double bottom = m_entries[m_hi].top + m_entries[m_hi].height;
    const double span = bottom - m_entries[m_lo].top;
    const double rest = (m_entries.size() - 1 - m_hi) * averageHeight(span, m_hi - m_lo + 1);
    const double top = m_lo == 0 ? m_entries[0].top : minExtent();
    return std::max(top, bottom + rest - height());
}

void ContinuousReaderColumn::positionItems()
{
    const double from = m_offset - kCacheExtent;
    const double to = m_offset + height() + kCacheExtent;
    for (int i = 0; i < m_entries.size(); ++i) {
        Entry &e = m_entries[i];
        const bool measured = i >= m_lo && i <= m_hi && m_lo >= 0;
        const bool near = measured && e.top + e.height >= from && e.top <= to;
        const bool keep = measured && e.top + e.height >= from - kReleaseSlack && e.top <= to + kReleaseSlack;
        if (near && !e.item
            && (e.kind == EntryKind::paragraph || e.kind == EntryKind::opener || e.kind == EntryKind::endNav
                || e.kind == EntryKind::card)) {
            const double h = e.height;
            measure(i); // same style: same height
            e.height = h;
        }
        if (!keep) {
            release(i);
            continue;
        }
        // On whole pixels: a painted paragraph drawn between two rows is smeared over both (text after a heading
        // of a fractional height read as if doubled).
        if (e.item)
            e.item->setY(std::round(e.top) + (qobject_cast<ChapterImageItem *>(e.item) ? 8 : 0));
    }
    m_content->setY(-std::round(m_offset));
}

void ContinuousReaderColumn::scheduleLayout()
{
    polish();
}

void ContinuousReaderColumn::updatePolish()
{
    layoutNow();
}

void ContinuousReaderColumn::layoutNow()
{
    if (height() <= 0 || width() <= 0 || m_entries.isEmpty())
        return;
    if (m_heightsDirty)
        relayoutHeights();
    extend();
    // A held anchor is corrected in the same pass that laid out the new sizes, before anything is painted, and
    // checked again after the frame.
    if (m_layoutAnchor) {
        const ContinuousAnchor a = *m_layoutAnchor;
        m_layoutAnchor.reset();
        if (const std::optional<double> target = anchorTarget(a); target && std::abs(*target - m_offset) >= 0.5) {
            m_offset = *target;
            extend();
            m_offset = clampOffset(m_offset);
        }
        m_anchorSettle = AnchorSettle{a, 0};
        m_settleDue = false;
        scheduleLayout();
    } else if (m_anchorSettle && m_settleDue) {
        settleAnchorStep();
    }
    if (m_anchorSettle)
        m_settleDue = true;
    positionItems();
    afterLayout();
    emit laidOut();
}

std::optional<double> ContinuousReaderColumn::anchorTarget(const ContinuousAnchor &a) const
{
    const int i = entryOf(a.key);
    if (m_lo < 0 || i < m_lo || i > m_hi)
        return std::nullopt;
    const Entry &e = m_entries[i];
    const double inset = qobject_cast<ChapterImageItem *>(e.item) ? 8 : 0;
    const double paraHeight = e.item ? e.item->height() : e.height - m_paragraphSpacing;
    return e.top + inset - (a.viewportY - a.fraction * paraHeight);
}

void ContinuousReaderColumn::settleAnchorStep()
{
    AnchorSettle &s = *m_anchorSettle;
    if (s.attempt >= 24 || entryOf(s.anchor.key) < 0) { // tried enough, or the paragraph is gone
        m_anchorSettle.reset();
        return;
    }
    double target = m_offset;
    if (const std::optional<double> aligned = anchorTarget(s.anchor)) {
        target = clampOffset(*aligned);
        if (std::abs(target - m_offset) <= 0.5) {
            m_anchorSettle.reset(); // it stands where it must
            return;
        }
    } else {
        // Not built: a view's height at a time towards it.
        const std::optional<ContinuousKey> top = topParagraph();
        if (!top) {
            m_anchorSettle.reset();
            return;
        }
        const bool before = top->chapterIdx != s.anchor.key.chapterIdx ? top->chapterIdx < s.anchor.key.chapterIdx
                                                                        : top->paragraphIdx < s.anchor.key.paragraphIdx;
        target = m_offset + (before ? height() : -height());
    }
    ++s.attempt;
    m_offset = target;
    extend();
    m_offset = clampOffset(m_offset);
    scheduleLayout();
}

// ---- reports ----

void ContinuousReaderColumn::setOffset(double offset, bool laidOutNow)
{
    if (offset == m_offset)
        return;
    m_anchorSettle.reset(); // a scroll of the reader's (or of a jump) takes over from a held point
    m_offset = offset;
    emit scrolled();
    if (!laidOutNow)
        scheduleLayout();
}

void ContinuousReaderColumn::scrollTo(double offset)
{
    m_animation->stop();
    extend();
    setOffset(clampOffset(offset), true);
    layoutNow();
}

void ContinuousReaderColumn::reportPlace()
{
    m_lastReportedOffset = std::numeric_limits<double>::quiet_NaN();
    scheduleLayout();
}

void ContinuousReaderColumn::afterLayout()
{
    const bool wasRestored = m_restored;
    if (!m_restored)
        restoreScroll();
    if (m_restored && !wasRestored)
        m_lastReportedOffset = std::numeric_limits<double>::quiet_NaN(); // report the restored place at once
    if (m_pendingJump) {
        const auto [chapter, percent] = *m_pendingJump;
        m_pendingJump.reset();
        jumpStep(chapter, percent, m_jumpAttempts);
    }
    if (m_pendingFollow && !m_recentering)
        followStep();
    if (m_pendingHighlight && m_restored)
        highlightStep();
    if (m_recentering) {
        m_recentering = false;
        m_lastReportedOffset = std::numeric_limits<double>::quiet_NaN();
    }
    if (m_offset != m_lastReportedOffset) {
        m_lastReportedOffset = m_offset;
        onScroll();
    } else if (m_recheckAppend && m_restored) {
        // The place did not move but a chapter was appended below it: one too short to fill the view leaves
        // nothing to scroll, so the next chapter is asked for here or never.
        m_recheckAppend = false;
        maybeAppendNext();
    }
}

std::optional<double> ContinuousReaderColumn::revealOffset(ContinuousKey key) const
{
    const int i = entryOf(key);
    if (i < 0 || !m_entries[i].item)
        return std::nullopt;
    return m_entries[i].top;
}

int ContinuousReaderColumn::builtParagraphCount() const
{
    return int(std::count_if(m_entries.begin(), m_entries.end(),
                             [](const Entry &e) { return e.kind == EntryKind::paragraph && e.item; }));
}

QQuickItem *ContinuousReaderColumn::paragraphItem(ContinuousKey key) const
{
    const int i = entryOf(key);
    return i < 0 ? nullptr : m_entries[i].item;
}

std::optional<ContinuousKey> ContinuousReaderColumn::topParagraph() const
{
    if (m_blocks.isEmpty())
        return std::nullopt;
    int best = -1;  // the last built paragraph whose top has reached the viewport's top
    int atTop = -1; // the laid-out entry of any kind at the viewport's top
    for (int i = 0; i < m_entries.size(); ++i) {
        const Entry &e = m_entries[i];
        if (e.kind == EntryKind::paragraph && e.item && e.top <= m_offset + 1)
            best = i;
        if (m_lo >= 0 && i >= m_lo && i <= m_hi && e.top <= m_offset + 1)
            atTop = i;
    }
    if (best < 0)
        return ContinuousKey{m_blocks.first().chapterIdx, 0};
    // Past a chapter's last paragraph (its end cards, the gap, the next chapter's heading at the top) the place
    // shown is the next chapter's start: reporting the paragraph above would reopen a screen early.
    if (atTop > best && m_entries[atTop].kind != EntryKind::paragraph) {
        const int block = m_entries[best].block;
        const int next = m_entries[atTop].block > block ? m_entries[atTop].block : block + 1;
        if (next < m_blocks.size())
            return ContinuousKey{m_blocks[next].chapterIdx, 0};
    }
    return keyOf(m_entries[best]);
}

bool ContinuousReaderColumn::isAtScrollEnd() const
{
    return maxExtentKnown() && maxExtent() > minExtent() && m_offset >= maxExtent() - 1;
}

void ContinuousReaderColumn::onScroll()
{
    if (!m_restored || m_recentering || m_blocks.isEmpty())
        return;
    updateSpeechVisibility(std::exchange(m_userDriven, false));
    const std::optional<ContinuousKey> top = topParagraph();
    if (!top)
        return;
    const auto block = std::find_if(m_blocks.begin(), m_blocks.end(),
                                    [&](const ContinuousBlock &b) { return b.chapterIdx == top->chapterIdx; });
    if (block == m_blocks.end())
        return;
    if (top->chapterIdx != m_activeChapterIdx) {
        m_activeChapterIdx = top->chapterIdx;
        m_nextUnavailable = false; // appending is tried again from the new chapter
        emit activeChapterChanged(block->chapterIdx, block->chapterTitle, block->rawContent, block->fromCache);
        emit pullChanged();
    }
    const bool atEnd = top->chapterIdx == m_blocks.last().chapterIdx && isAtScrollEnd();
    emit progress(top->chapterIdx,
                  continuousPiecePercent(atEnd, block->slices, block->paragraphOf, top->paragraphIdx));
    emit topParagraphChanged(block->paragraphOfPiece(top->paragraphIdx));
    maybeFireBoundary();
    maybeAppendNext();
}

void ContinuousReaderColumn::maybeFireBoundary()
{
    for (int b = 1; b < m_blocks.size(); ++b) {
        const int idx = m_blocks[b].chapterIdx;
        if (idx <= m_boundaryChapterIdx)
            continue;
        const std::optional<double> reveal = revealOffset({idx, 0});
        if (reveal && *reveal <= m_offset + 0.5 * height()) {
            m_boundaryChapterIdx = idx;
            emit chapterBoundary(idx);
        }
    }
}

// ---- anchors and hit tests ----

bool ContinuousReaderColumn::atListTop() const
{
    return m_lo == 0 && m_offset <= minExtent() + 0.5;
}

std::optional<ContinuousAnchor> ContinuousReaderColumn::topLineAnchor() const
{
    // At the list's top nothing is held: the top stays the top, the first chapter's heading (or a card above
    // it) in view, where the paragraph nearest the edge would be pulled up to it.
    if (atListTop())
        return std::nullopt;
    return anchorAt(1);
}

std::optional<ContinuousAnchor> ContinuousReaderColumn::anchorAt(double y) const
{
    std::optional<ContinuousAnchor> anchor;
    double best = std::numeric_limits<double>::infinity();
    for (const Entry &e : m_entries) {
        if (e.kind != EntryKind::paragraph || !e.item)
            continue;
        const double top = e.item->y() + m_content->y();
        const double h = e.item->height();
        const double distance = y < top ? top - y : (y > top + h ? y - (top + h) : 0);
        if (distance < best) {
            anchor = ContinuousAnchor{keyOf(e), h > 0 ? std::clamp((y - top) / h, 0.0, 1.0) : 0.0, y};
            if (distance == 0)
                break;
            best = distance;
        }
    }
    return anchor;
}

ContinuousAnchor ContinuousReaderColumn::startOf(const ContinuousAnchor &anchor) const
{
    const int i = entryOf(anchor.key);
    if (i < 0 || !m_entries[i].item)
        return anchor;
    return {anchor.key, 0, std::max(0.0, m_entries[i].top - m_offset)};
}

void ContinuousReaderColumn::keepAnchor(const ContinuousAnchor &anchor)
{
    m_layoutAnchor = anchor;
    scheduleLayout();
}

std::optional<ContinuousKey> ContinuousReaderColumn::paragraphAt(QPointF local) const
{
    for (const Entry &e : m_entries) {
        if (e.kind != EntryKind::paragraph || !e.item || e.item->width() <= 0 || e.item->height() <= 0)
            continue;
        const QRectF box(e.item->x(), e.item->y() + m_content->y(), e.item->width(), e.item->height());
        if (local.x() >= box.left() && local.x() < box.right() && local.y() >= box.top() && local.y() < box.bottom())
            return keyOf(e);
    }
    return std::nullopt;
}
