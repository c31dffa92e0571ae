#include "features/reader/surfaces/continuous/continuous_reader_column.h"

#include "features/reader/domain/reader_prefs.h"
#include "features/reader/layout/pagination.h"
#include "features/reader/surfaces/images/chapter_image_item.h"
#include "features/reader/surfaces/input/page_input.h"
#include "features/reader/surfaces/paragraph/reader_paragraph_item.h"

#include <QEasingCurve>
#include <QLoggingCategory>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

Q_LOGGING_CATEGORY(lcContinuous, "velmora.reader.continuous")

namespace {
// Work that needs a finished layout gives up after this many frames.
constexpr int kMaxAttempts = 30;
// Items stay built a little past the cache extent so that a small scroll back does not rebuild them.
constexpr double kReleaseSlack = 200;
} // namespace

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
    connect(m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &v) { setOffset(clampOffset(v.toDouble())); });
}

ContinuousReaderColumn::~ContinuousReaderColumn()
{
    for (Entry &e : m_entries)
        delete e.item;
}

// ---- blocks ----

ContinuousBlock ContinuousReaderColumn::buildBlock(int chapterIdx, const QString &title, const QString &raw,
                                                   bool fromCache, const QVariantList &highlights) const
{
    ContinuousBlock b;
    b.chapterIdx = chapterIdx;
    b.chapterTitle = title;
    b.rawContent = raw;
    b.content = m_transform ? m_transform(raw) : raw;
    b.slices = splitLongSlices(sliceParagraphs(b.content), kPieceChars, &b.paragraphOf);
    int ordinal = 0;
    b.sourceOrdinalOf.reserve(b.slices.size());
    for (const ParagraphSlice &slice : std::as_const(b.slices))
        b.sourceOrdinalOf.append(sourceParagraphOrdinal(slice, ordinal));
    b.highlights = highlights;
    b.fromCache = fromCache;
    return b;
}

void ContinuousReaderColumn::open(int chapterIdx, const QString &title, const QString &content, int chapterCount,
                                  double savedScrollPercent, bool fromCache, const QVariantList &highlights)
{
    m_chapterCount = chapterCount;
    startAfresh(buildBlock(chapterIdx, title, content, fromCache, highlights), savedScrollPercent);
}

void ContinuousReaderColumn::chapterStateChanged(int chapterIdx, const QString &title, const QString &content,
                                                 int chapterCount, double savedScrollPercent, bool fromCache,
                                                 const QVariantList &highlights, bool alone)
{
    m_chapterCount = chapterCount;
    const bool wasAlone = std::exchange(m_alone, alone);
    const int shownBefore = std::exchange(m_screenChapterIdx, chapterIdx);
    auto loaded = std::find_if(m_blocks.begin(), m_blocks.end(),
                               [&](const ContinuousBlock &b) { return b.chapterIdx == chapterIdx; });
    // The screen went to another chapter of its own accord (a chapter button, key or menu entry), not after
    // this column scrolled into it: the text goes there too, also when the column already holds that chapter
    // above or below the one read.
    const bool screenMoved = chapterIdx != shownBefore && chapterIdx != m_activeChapterIdx;
    if (loaded == m_blocks.end() || screenMoved) {
        open(chapterIdx, title, content, chapterCount, savedScrollPercent, fromCache, highlights);
        m_nextUnavailable = alone; // by itself the next chapter comes only by the pull
        return;
    }
    if (alone != wasAlone) {
        m_nextUnavailable = alone;
        emit pullChanged();
    }
    // The screen followed this column to a chapter it already shows: nothing moves.
    m_activeChapterIdx = chapterIdx;
    const bool dropOthers = alone && m_blocks.size() > 1;
    if (dropOthers) {
        // Chapters appended before the chapter came to be shown by itself would go on in their own text below
        // it: they leave, and the text at the top line stays there when it is this chapter's.
        std::optional<ContinuousAnchor> top = anchorAt(1);
        if (top && top->key.chapterIdx != chapterIdx)
            top.reset();
        const ContinuousBlock kept = *loaded;
        m_blocks = {kept};
        loaded = m_blocks.begin();
        ++m_generation; // an append under way lands on a column that changed
        m_appending = false;
        m_boundaryChapterIdx = chapterIdx;
        if (loaded->rawContent != content) {
            const QList<ParagraphSlice> oldSlices = loaded->slices;
            *loaded = buildBlock(chapterIdx, loaded->chapterTitle, content, loaded->fromCache, highlights);
            if (top) {
                const ContinuousKey k = top->key;
                const bool keepsPoint = k.paragraphIdx < oldSlices.size() && k.paragraphIdx < loaded->slices.size()
                                        && oldSlices[k.paragraphIdx].text == loaded->slices[k.paragraphIdx].text;
                if (!keepsPoint)
                    *top = startOf(*top);
            }
        }
        rebuildEntries(top ? std::optional<ContinuousKey>(top->key) : std::nullopt);
        if (top)
            keepAnchor(*top);
        else
            m_offset = 0;
        emit blocksChanged();
        emit pullChanged();
        return;
    }
    if (loaded->rawContent != content) {
        // The open chapter's text was replaced while reading: the text at the top line stays there.
        std::optional<ContinuousAnchor> top = anchorAt(1);
        const QList<ParagraphSlice> oldSlices = loaded->slices;
        *loaded = buildBlock(chapterIdx, loaded->chapterTitle, content, loaded->fromCache, highlights);
        if (top) {
            const ContinuousKey k = top->key;
            const bool keepsPoint = k.chapterIdx == chapterIdx && k.paragraphIdx < oldSlices.size()
                                    && k.paragraphIdx < loaded->slices.size()
                                    && oldSlices[k.paragraphIdx].text == loaded->slices[k.paragraphIdx].text;
            if (!keepsPoint)
                *top = startOf(*top);
        }
        rebuildEntries(top ? std::optional<ContinuousKey>(top->key) : std::nullopt);
        if (top)
            keepAnchor(*top);
        emit blocksChanged();
    } else if (loaded->highlights != highlights) {
        loaded->highlights = highlights;
        for (Entry &e : m_entries)
            if (e.item && e.kind == EntryKind::paragraph && m_blocks[e.block].chapterIdx == chapterIdx)
                e.item->setProperty("highlights", highlights);
    }
}

void ContinuousReaderColumn::setTransformText(std::function<QString(const QString &)> transform, int revision)
{
    m_transform = std::move(transform);
    if (revision == m_rulesRevision)
        return;
    m_rulesRevision = revision;
    std::optional<ContinuousAnchor> top = anchorAt(1);
    bool changed = false;
    for (ContinuousBlock &b : m_blocks) {
        const QString text = m_transform ? m_transform(b.rawContent) : b.rawContent;
        if (text == b.content)
            continue;
        b = buildBlock(b.chapterIdx, b.chapterTitle, b.rawContent, b.fromCache, b.highlights);
        changed = true;
    }
    if (!changed)
        return;
    if (top)
        *top = startOf(*top);
    rebuildEntries(top ? std::optional<ContinuousKey>(top->key) : std::nullopt);
    if (top)
        keepAnchor(*top);
    emit blocksChanged();
}

void ContinuousReaderColumn::startAfresh(const ContinuousBlock &block, double savedPercent)
{
    ++m_generation;
    m_animation->stop();
    m_blocks = {block};
    m_activeChapterIdx = block.chapterIdx;
    m_boundaryChapterIdx = block.chapterIdx;
    m_openPercent = savedPercent;
    m_recap = m_showRecapInput;
    m_restored = false;
    m_restoreAttempts = 0;
    m_recentering = false;
    m_appending = false;
    m_nextUnavailable = false;
    m_pullFired = false;
    m_pinchAnchor.reset();
    m_layoutAnchor.reset();
    m_pendingJump.reset();
    m_pendingFollow.reset();
    m_followAttempts = 0;
    m_userDriven = false;
    m_detached = false;
    m_pendingHighlight.reset();
    m_handledHighlight.reset();
    m_highlightAttempts = 0;
    if (m_pillDirection != 0) {
        m_pillDirection = 0;
        emit spokenPillChanged();
    }
    m_registry->clear();
    m_lastReportedOffset = std::numeric_limits<double>::quiet_NaN();
    setPull(0, false);
    m_stepper.reset();
    rebuildEntries(std::nullopt);
    m_offset = 0;
    emit blocksChanged();
    scheduleLayout();
}

void ContinuousReaderColumn::rebuildEntries(std::optional<ContinuousKey> centre)
{
    for (int i = 0; i < m_entries.size(); ++i)
        release(i);
    m_entries.clear();
    for (int b = 0; b < m_blocks.size(); ++b)
        appendEntriesFor(b);
    m_hasCentre = false;
    m_centreEntry = 0;
    if (centre) {
        const int e = entryOf(*centre);
        if (e >= 0) {
            m_centreEntry = e;
            m_hasCentre = true;
        }
    }
    m_lo = m_hi = -1;
    m_offset = 0;
    scheduleLayout();
}

void ContinuousReaderColumn::appendEntriesFor(int b)
{
    // What follows the last block (end navigation, the finished card, the tail) belongs to the last block only:
    // the previous last block's end entries are rebuilt as those of a block with a successor.
    if (b > 0) {
        while (!m_entries.isEmpty() && m_entries.last().block == b - 1
               && (m_entries.last().kind == EntryKind::endNav || m_entries.last().kind == EntryKind::card
                   || m_entries.last().kind == EntryKind::tail)) {
            release(int(m_entries.size()) - 1);
            m_entries.removeLast();
        }
        m_hi = std::min(m_hi, int(m_entries.size()) - 1);
        appendEndEntriesFor(b - 1, false);
    }
    if (b == 0 && cardFilled(CardSlot::lastTime, b, false))
        m_entries.append({EntryKind::card, b, int(CardSlot::lastTime)});
    if (b > 0)
        m_entries.append({EntryKind::separator, b});
    m_entries.append({EntryKind::opener, b});
    for (int p = 0; p < m_blocks[b].slices.size(); ++p)
        m_entries.append({EntryKind::paragraph, b, p});
    appendEndEntriesFor(b, true);
}

void ContinuousReaderColumn::appendEndEntriesFor(int b, bool last)
{
    if (last) {
        m_entries.append({EntryKind::endNav, b});
        if (cardFilled(CardSlot::finished, b, true))
            m_entries.append({EntryKind::card, b, int(CardSlot::finished)});
    } else if (cardFilled(CardSlot::autoAdvance, b, false)) {
        m_entries.append({EntryKind::card, b, int(CardSlot::autoAdvance)});
    }
    for (const CardSlot slot : {CardSlot::endNote, CardSlot::endComments})
        if (cardFilled(slot, b, last))
            m_entries.append({EntryKind::card, b, int(slot)});
    if (last)
        m_entries.append({EntryKind::tail, b});
}

bool ContinuousReaderColumn::cardFilled(CardSlot slot, int b, bool last) const
{
    if (!m_cardDelegates[int(slot)])
        return false;
    switch (slot) {
    case CardSlot::lastTime:
        return b == 0 && m_recap && m_openPercent < 0.03;
    case CardSlot::finished:
        return last && m_blocks[b].chapterIdx >= m_chapterCount - 1;
    case CardSlot::autoAdvance:
        return !last && m_accessibleNavigation;
    case CardSlot::endNote:
        return m_showEndNote && !m_accessibleNavigation;
    case CardSlot::endComments:
        // Comments belong to web novels; an imported book has none.
        return m_showEndComments && !m_accessibleNavigation && !m_familyKey.startsWith(QLatin1String("book:"));
    case CardSlot::count:
        break;
    }
    return false;
}

void ContinuousReaderColumn::setCardDelegate(CardSlot slot, QQmlComponent *component)
{
    if (m_cardDelegates[int(slot)] == component)
        return;
    m_cardDelegates[int(slot)] = component;
    emit delegatesChanged();
    cardsRearranged();
}

void ContinuousReaderColumn::setFamilyKey(const QString &key)
{
    if (key == m_familyKey)
        return;
    m_familyKey = key;
    emit cardsChanged();
    cardsRearranged();
}

void ContinuousReaderColumn::setShowChapterEndNote(bool on)
{
    if (on == m_showEndNote)
        return;
    m_showEndNote = on;
    emit cardsChanged();
    cardsRearranged();
}

void ContinuousReaderColumn::setShowChapterEndComments(bool on)
{
    if (on == m_showEndComments)
        return;
    m_showEndComments = on;
    emit cardsChanged();
    cardsRearranged();
}

void ContinuousReaderColumn::setAccessibleNavigation(bool on)
{
    if (on == m_accessibleNavigation)
        return;
    m_accessibleNavigation = on;
    emit cardsChanged();
    cardsRearranged();
}

// The cards around the text changed: the entries are built again around the paragraph at the top, which stays
// where it is on screen.
void ContinuousReaderColumn::cardsRearranged()
{
    if (m_blocks.isEmpty())
        return;
    if (!m_restored) {
        rebuildEntries(std::nullopt);
        return;
    }
    const std::optional<ContinuousAnchor> top = anchorAt(1);
    if (!top || !recenterOn(top->key)) {
        rebuildEntries(std::nullopt);
        return;
    }
    keepAnchor(*top);
}

QStringList ContinuousReaderColumn::cardSlots() const
{
    static const char *names[] = {"lastTime", "finished", "endNote", "endComments", "autoAdvance"};
    QStringList out;
    for (const Entry &e : m_entries)
        if (e.kind == EntryKind::card)
            out << QStringLiteral("%1:%2").arg(QLatin1String(names[e.para])).arg(m_blocks[e.block].chapterIdx);
    return out;
}

QQuickItem *ContinuousReaderColumn::cardItem(const QString &slot, int chapterIdx) const
{
    const QStringList filled = cardSlots();
    int k = 0;
    for (const Entry &e : m_entries)
        if (e.kind == EntryKind::card) {
            if (filled.at(k) == QStringLiteral("%1:%2").arg(slot).arg(chapterIdx))
                return e.item;
            ++k;
        }
    return nullptr;
}

void ContinuousReaderColumn::revealNextChapter()
{
    auto *item = qobject_cast<QQuickItem *>(sender());
    if (item)
        revealChapterStart(item->property("nextChapterIdx").toInt());
}

void ContinuousReaderColumn::revealChapterStart(int chapterIdx)
{
    const std::optional<double> reveal = revealOffset({chapterIdx, 0});
    if (!reveal) {
        // Not built: the reader state opens the chapter instead.
        emit openChapterRequested(chapterIdx);
        return;
    }
    extend();
    animateTo(scrollOffsetForChapterStart(m_screenReaderObstruction, *reveal, maxExtent(), minExtent()), 380);
}

int ContinuousReaderColumn::entryOf(ContinuousKey key) const
{
    for (int i = 0; i < m_entries.size(); ++i) {
        const Entry &e = m_entries[i];
        if (e.kind == EntryKind::paragraph && e.para == key.paragraphIdx
            && m_blocks[e.block].chapterIdx == key.chapterIdx)
            return i;
    }
    return -1;
}

ContinuousKey ContinuousReaderColumn::keyOf(const Entry &e) const
{
    return {m_blocks[e.block].chapterIdx, e.para};
}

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
    item->setProperty("dropCap", m_dropCap && e.para == 0);
    item->setProperty("textColor", m_textColor);
    item->setProperty("accentColor", m_accentColor);
    item->setProperty("highlights", b.highlights);
    const bool speaking = m_speech && m_speech->active();
    const bool spoken = speaking && m_speech->chapterIdx() == b.chapterIdx
                        && m_speech->paragraphIdx() == b.paragraphOfPiece(e.para);
    item->setProperty("spoken", spoken);
    item->setProperty("dimmed", m_dimInactive && speaking && !spoken);
    item->setProperty("spokenWordStart", spoken ? m_speech->wordStart() : -1);
    item->setProperty("spokenWordEnd", spoken ? m_speech->wordEnd() : -1);
    // After the text: a paragraph's first look at the translation's marks sees what it shows.
    item->setProperty("motionParagraph", b.sourceOrdinalOf.value(e.para, -1));
    item->setX(m_sidePadding);
    item->setWidth(std::max(1.0, width() - 2 * m_sidePadding));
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
                        m_layoutAnchor = anchorAt(1);
                    m_heightsDirty = true;
                    scheduleLayout();
                });
                connect(image, &ChapterImageItem::viewerRequested, this, &ContinuousReaderColumn::imageViewerRequested);
                e.item = image;
            }
            e.item->setProperty("screenHeight", height());
            e.item->setX(m_sidePadding);
            e.item->setWidth(std::max(1.0, width() - 2 * m_sidePadding));
            e.item->setHeight(e.item->implicitHeight());
            e.item->setY(8);
            e.height = e.item->implicitHeight() + 16;
            break;
        }
        if (!e.item) {
            auto *p = new ReaderParagraphItem(m_content);
            p->setProperty("registry", QVariant::fromValue(m_registry.data()));
            connect(p, &ReaderParagraphItem::linkActivated, this, &ContinuousReaderColumn::linkActivated);
            e.item = p;
        }
        configureParagraph(e.item, e);
        auto *p = static_cast<ReaderParagraphItem *>(e.item);
        p->setHeight(p->layoutHeight());
        // A piece of a cut paragraph runs on into the next one without a paragraph's spacing.
        const QList<ParagraphSlice> &slices = m_blocks[e.block].slices;
        const bool runsOn = e.para + 1 < slices.size() && slices[e.para + 1].continued;
        e.height = p->layoutHeight() + (runsOn ? 0.0 : m_paragraphSpacing);
        break;
    }
    case EntryKind::opener: {
        const QString title = m_blocks[e.block].chapterTitle;
        if (!e.item)
            e.item = createDelegate(m_openerDelegate, {{QStringLiteral("title"), title},
                                                       {QStringLiteral("first"), first},
                                                       {QStringLiteral("chapterIdx"), m_blocks[e.block].chapterIdx}});
        if (e.item) {
            e.item->setWidth(width());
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
            e.item->setWidth(width());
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
            e.item->setWidth(width());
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
        if (e.item)
            e.item->setY(e.top + (qobject_cast<ChapterImageItem *>(e.item) ? 8 : 0));
    }
    m_content->setY(-m_offset);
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
    // A held anchor is corrected in the same pass that laid out the new sizes, before anything is painted.
    if (m_layoutAnchor) {
        const ContinuousAnchor a = *m_layoutAnchor;
        m_layoutAnchor.reset();
        const int i = entryOf(a.key);
        if (i >= m_lo && i <= m_hi && m_lo >= 0) {
            const Entry &e = m_entries[i];
            const double inset = qobject_cast<ChapterImageItem *>(e.item) ? 8 : 0;
            const double paraHeight = e.item ? e.item->height() : e.height - m_paragraphSpacing;
            const double target = e.top + inset - (a.viewportY - a.fraction * paraHeight);
            if (std::abs(target - m_offset) >= 0.5) {
                m_offset = target;
                extend();
                m_offset = clampOffset(m_offset);
            }
        }
    }
    positionItems();
    afterLayout();
}

// ---- reports ----

void ContinuousReaderColumn::setOffset(double offset, bool laidOutNow)
{
    if (offset == m_offset)
        return;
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
    std::optional<ContinuousKey> best;
    for (const Entry &e : m_entries)
        if (e.kind == EntryKind::paragraph && e.item && e.top <= m_offset + 1)
            best = keyOf(e);
    return best ? best : std::optional<ContinuousKey>(ContinuousKey{m_blocks.first().chapterIdx, 0});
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

// ---- appending ----

void ContinuousReaderColumn::maybeAppendNext()
{
    if (!m_seamless || m_appending || m_nextUnavailable || m_blocks.isEmpty() || !m_loader)
        return;
    const double remaining = maxExtent() - m_offset;
    const double trigger = appendTriggerDistance(height() > 0 ? std::optional<double>(height()) : std::nullopt);
    if (remaining <= trigger && m_blocks.last().chapterIdx < m_chapterCount - 1)
        appendChapter(m_blocks.last().chapterIdx + 1); // runs to its first wait; finishes on its own
}

QCoro::Task<bool> ContinuousReaderColumn::appendChapter(int n)
{
    if (m_appending || m_blocks.isEmpty() || n != m_blocks.last().chapterIdx + 1
        || m_blocks.last().chapterIdx >= m_chapterCount - 1 || !m_loader)
        co_return false;
    m_appending = true;
    QPointer<ContinuousReaderColumn> self(this);
    const quint64 generation = m_generation;
    const int lastBefore = m_blocks.last().chapterIdx;
    std::optional<ContinuousChapterBody> body;
    try {
        auto peek = m_loader(n);
        body = co_await peek;
    } catch (const std::exception &e) {
        // A failing store read is logged; the next scroll tries again.
        if (self) {
            qCWarning(lcContinuous) << "reading stored chapter" << n << "failed:" << e.what();
            self->m_appending = false;
        }
        co_return false;
    }
    if (!self)
        co_return false;
    m_appending = false;
    if (!body) {
        m_nextUnavailable = true;
        emit pullChanged();
        co_return false;
    }
    if (generation != m_generation || m_blocks.isEmpty() || m_blocks.last().chapterIdx != lastBefore)
        co_return false;
    if (m_alone) {
        m_nextUnavailable = true;
        emit pullChanged();
        co_return false;
    }
    m_blocks.append(buildBlock(n, body->title, body->content, body->fromCache, body->highlights));
    appendEntriesFor(int(m_blocks.size()) - 1);
    m_recheckAppend = true;
    emit blocksChanged();
    emit prefetchFrom(n);
    scheduleLayout();
    co_return true;
}

bool ContinuousReaderColumn::canPullForNext() const
{
    return !m_blocks.isEmpty() && !m_pullFired && m_nextUnavailable && m_blocks.last().chapterIdx < m_chapterCount - 1;
}

void ContinuousReaderColumn::setPull(double progress, bool armed)
{
    if (progress == m_pullProgress && armed == m_pullArmed)
        return;
    m_pullProgress = progress;
    m_pullArmed = armed;
    emit pullChanged();
}

void ContinuousReaderColumn::dragOverscroll(double overscroll, bool ended)
{
    if (ended) {
        if (m_pullArmed && canPullForNext()) {
            m_pullFired = true;
            emit openChapterRequested(m_blocks.last().chapterIdx + 1);
        }
        setPull(0, false);
        return;
    }
    if (!canPullForNext()) {
        setPull(0, false);
        return;
    }
    setPull(pullProgressFor(overscroll), pullArmedFor(overscroll));
}

void ContinuousReaderColumn::maybeAutoLoadNextAtFrontier()
{
    if (m_seamless && m_autoScrolling && canPullForNext()) {
        m_pullFired = true;
        emit openChapterRequested(m_blocks.last().chapterIdx + 1);
    }
}

// ---- restore and jumps ----

void ContinuousReaderColumn::restoreScroll()
{
    if (m_restored || m_lo < 0)
        return;
    if (m_pendingHighlight && restoreToHighlight())
        return;
    const double a = m_openPercent;
    auto retry = [this] {
        if (m_restoreAttempts++ < kMaxAttempts)
            scheduleLayout();
        else
            m_restored = true; // gives up where the list stands; reporting resumes
    };
    if (a <= 0) {
        m_restored = true;
        m_offset = clampOffset(minExtent());
        positionItems();
        return;
    }
    if (m_blocks.isEmpty() || m_blocks.first().slices.isEmpty()) {
        retry();
        return;
    }
    const ContinuousBlock &first = m_blocks.first();
    const ContinuousKey target{first.chapterIdx, pieceIdxFromPercent(first.slices, first.paragraphOf, a)};
    if (const std::optional<double> reveal = revealOffset(target)) {
        m_restored = true;
        m_offset = clampOffset(*reveal);
        extend();
        positionItems();
        return;
    }
    if (recenterOn(target)) {
        m_restored = true;
        extend();
        positionItems();
        return;
    }
    retry();
}

// The chapter opened for a place in it (a highlight, an anchor, a link): that place is shown in the restoring
// pass itself, a third down the view, so no frame shows the chapter's top or its saved position first.
bool ContinuousReaderColumn::restoreToHighlight()
{
    if (m_blocks.isEmpty() || m_blocks.first().slices.isEmpty())
        return false;
    const ContinuousBlock &block = m_blocks.first();
    const int o = *m_pendingHighlight;
    const int b = sliceIndexAt(block, o);
    const ContinuousKey target{block.chapterIdx, b};
    auto land = [this, o](double reveal) {
        m_restored = true;
        m_offset = clampOffset(reveal - kHighlightViewShare * height());
        extend();
        m_offset = clampOffset(m_offset);
        positionItems();
        m_pendingHighlight.reset();
        m_handledHighlight = o;
        m_highlightAttempts = 0;
        emit highlightShown();
    };
    if (const std::optional<double> reveal = revealOffset(target)) {
        land(*reveal);
        return true;
    }
    if (recenterOn(target)) {
        extend();
        if (const std::optional<double> reveal = revealOffset(target)) {
            land(*reveal);
            return true;
        }
    }
    return false;
}

int ContinuousReaderColumn::sliceIndexAt(const ContinuousBlock &block, int offset)
{
    for (int i = 0; i < block.slices.size(); ++i)
        if (block.slices[i].end > offset)
            return i;
    return std::max(0, int(block.slices.size()) - 1);
}

bool ContinuousReaderColumn::recenterOn(ContinuousKey key)
{
    if (entryOf(key) < 0)
        return false;
    rebuildEntries(key);
    m_recentering = true;
    extend();
    m_offset = clampOffset(0);
    return true;
}

void ContinuousReaderColumn::jumpWithinChapter(int chapterIdx, double percent)
{
    m_jumpAttempts = 0;
    m_pendingJump = {chapterIdx, percent};
    scheduleLayout();
}

void ContinuousReaderColumn::jumpStep(int n, double percent, int attempt)
{
    const auto block = std::find_if(m_blocks.begin(), m_blocks.end(),
                                    [&](const ContinuousBlock &b) { return b.chapterIdx == n; });
    if (block == m_blocks.end() || block->slices.isEmpty())
        return;
    m_animation->stop();
    if (percent > 0 || n != m_blocks.first().chapterIdx) {
        const int d = pieceIdxFromPercent(block->slices, block->paragraphOf, percent);
        if (const std::optional<double> reveal = revealOffset({n, d})) {
            m_offset = clampOffset(*reveal);
        } else if (!recenterOn({n, d}) && attempt < kMaxAttempts) {
            m_jumpAttempts = attempt + 1;
            m_pendingJump = {n, percent};
            scheduleLayout();
            return;
        }
    } else if (m_hasCentre) {
        // The very top: the centre goes, so the chapter heading shows again.
        rebuildEntries(std::nullopt);
        m_recentering = true;
        extend();
        m_offset = clampOffset(0);
    } else {
        extend();
        m_offset = clampOffset(minExtent());
    }
    extend();
    positionItems();
    emit scrolled();
}

// ---- style ----

void ContinuousReaderColumn::restyle()
{
    m_heightsDirty = true;
    // A pinch in progress keeps the point under the fingers; anything else keeps the top line.
    if (!m_layoutAnchor) {
        if (m_pinchAnchor)
            m_layoutAnchor = m_pinchAnchor;
        else if (std::optional<ContinuousAnchor> top = anchorAt(1))
            m_layoutAnchor = top;
    }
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
VM_STYLE_SETTER(setLineHeight, m_lineHeight, double)
VM_STYLE_SETTER(setParagraphSpacing, m_paragraphSpacing, double)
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
    m_margin = s.margin;
    setSidePadding(surfaceSidePadding(s.margin, width()));
    setItalicQuotes(s.italicQuotes);
    setDropCap(s.dropCap);
    setParagraphIndent(s.paragraphIndent);
    setTextAlign(s.textAlign);
    setTextColor(s.textColor);
    setAccentColor(s.accentColor);
    if (s.paperColor != m_paperColor) {
        m_paperColor = s.paperColor;
        emit colorsChanged();
    }
    m_seamless = s.seamlessScroll;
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

// ---- anchors ----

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
    if (command == QLatin1String("back") || command == QLatin1String("forward")) {
        animateTo(m_offset + (forward ? 1 : -1) * height() * m_tapScrollPercent / 100.0, 260);
    } else if (command == QLatin1String("stepBack") || command == QLatin1String("stepForward")) {
        const double line = effectiveFontSize() * (m_lineHeight > 0 ? m_lineHeight : 1.75);
        animateTo(m_offset + (forward ? 3 : -3) * line, 120);
    }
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

// ---- speech follow ----

void ContinuousReaderColumn::setSpeech(SpeechPosition *speech)
{
    if (speech == m_speech)
        return;
    if (m_speech)
        disconnect(m_speech, nullptr, this, nullptr);
    m_speech = speech;
    if (m_speech)
        connect(m_speech, &SpeechPosition::changed, this, &ContinuousReaderColumn::onSpeechChanged);
    m_lastSpeech = {};
    emit speechChanged();
    onSpeechChanged();
}

void ContinuousReaderColumn::onSpeechChanged()
{
    const SpeechState now = m_speech ? SpeechState{m_speech->active(), m_speech->chapterIdx(), m_speech->paragraphIdx(),
                                                   m_speech->recenterSerial()}
                                     : SpeechState{};
    const SpeechState before = std::exchange(m_lastSpeech, now);
    applySpokenMarks();
    // Speech that moved on while the application was hidden is sought out, unless a finger is down.
    const bool seek = now.recenterSerial != before.recenterSerial && !m_tapDownAt && !m_dragFrom;
    // Within a long paragraph cut into pieces, the spoken word moving on to the next piece is followed too.
    const int piece = now.active ? spokenKey().paragraphIdx : -1;
    const int pieceBefore = std::exchange(m_lastSpokenPiece, piece);
    if (!seek && now.active == before.active && now.chapterIdx == before.chapterIdx
        && now.paragraphIdx == before.paragraphIdx && piece == pieceBefore)
        return;
    if (now.active && now.chapterIdx >= 0) {
        if (seek) {
            m_detached = false;
            updateSpeechVisibility(false);
        }
        followSpoken(seek);
    } else {
        m_detached = false;
        if (m_pillDirection != 0) {
            m_pillDirection = 0;
            emit spokenPillChanged();
        }
    }
}

void ContinuousReaderColumn::applySpokenMarks()
{
    for (const Entry &e : m_entries)
        if (e.item && e.kind == EntryKind::paragraph)
            configureParagraph(e.item, e);
}

void ContinuousReaderColumn::followSpoken(bool seek)
{
    m_followAttempts = 0;
    if (m_detached) {
        updateSpeechVisibility(false);
        return;
    }
    const int c = m_speech->chapterIdx();
    const bool loaded = std::any_of(m_blocks.begin(), m_blocks.end(),
                                    [c](const ContinuousBlock &b) { return b.chapterIdx == c; });
    if (!loaded && !m_blocks.isEmpty() && m_blocks.last().chapterIdx < c) {
        ensureChapterAppended(c, seek); // finishes on its own, then follows
        return;
    }
    m_pendingFollow = seek;
    scheduleLayout();
}

QCoro::Task<> ContinuousReaderColumn::ensureChapterAppended(int c, bool seek)
{
    QPointer<ContinuousReaderColumn> self(this);
    while (self && !m_blocks.isEmpty() && m_blocks.last().chapterIdx < c) {
        auto step = appendChapter(m_blocks.last().chapterIdx + 1);
        const bool appended = co_await step;
        if (!appended)
            break;
    }
    if (!self)
        co_return;
    m_pendingFollow = seek;
    scheduleLayout();
}

void ContinuousReaderColumn::followStep()
{
    const bool seek = *m_pendingFollow;
    m_pendingFollow.reset();
    if (!m_speech || !m_speech->active() || m_lo < 0)
        return;
    const ContinuousKey target = spokenKey();
    if (const std::optional<double> reveal = revealOffset(target)) {
        m_followAttempts = 0;
        const double alignment = m_followAlignment == QLatin1String("top") ? 0.25 : 0.5;
        animateTo(*reveal - alignment * height(), 350, QEasingCurve::InOutCubic);
        return;
    }
    // Not built: an ordinary step waits a few frames for it; a seek moves towards it.
    if (m_followAttempts >= (seek ? 40 : 12)) {
        m_followAttempts = 0;
        return;
    }
    ++m_followAttempts;
    if (seek && !m_recentering) {
        if (m_followAttempts <= 1 && recenterOn(target)) {
            // landed with the target at the top; the next pass aligns it
        } else if (const int d = directionOfSpoken(); d != 0) {
            m_offset = clampOffset(m_offset + 0.8 * height() * d);
        }
        extend();
        positionItems();
    }
    m_pendingFollow = seek;
    scheduleLayout();
}

ContinuousKey ContinuousReaderColumn::spokenKey() const
{
    const int c = m_speech->chapterIdx();
    const int p = m_speech->paragraphIdx();
    const auto block = std::find_if(m_blocks.begin(), m_blocks.end(), [c](const ContinuousBlock &b) { return b.chapterIdx == c; });
    if (block == m_blocks.end() || block->paragraphOf.isEmpty())
        return {c, p};
    const int word = m_speech->wordStart();
    int first = -1;
    for (int i = 0; i < block->paragraphOf.size(); ++i) {
        if (block->paragraphOf[i] != p)
            continue;
        if (first < 0)
            first = i;
        if (word >= 0 && word < block->slices[i].end)
            return {c, i};
    }
    return {c, first >= 0 ? first : p};
}

int ContinuousReaderColumn::directionOfSpoken() const
{
    if (!m_speech || !m_speech->active() || m_speech->chapterIdx() < 0 || m_lo < 0)
        return 0;
    const ContinuousKey spoken = spokenKey();
    const int i = entryOf(spoken);
    if (i >= 0 && m_entries[i].item) {
        const double top = m_entries[i].top - m_offset;
        const double bottom = top + m_entries[i].item->height();
        if (bottom < 24)
            return -1;
        return top > height() - 24 ? 1 : 0;
    }
    const std::optional<ContinuousKey> top = topParagraph();
    if (!top)
        return 0;
    if (top->chapterIdx != spoken.chapterIdx)
        return top->chapterIdx < spoken.chapterIdx ? 1 : -1;
    if (top->paragraphIdx != spoken.paragraphIdx)
        return top->paragraphIdx < spoken.paragraphIdx ? 1 : -1;
    return 0;
}

void ContinuousReaderColumn::updateSpeechVisibility(bool userDriven)
{
    const int d = directionOfSpoken();
    if (d == 0)
        m_detached = false;
    else if (userDriven)
        m_detached = true;
    const int pill = m_detached ? d : 0;
    if (pill != m_pillDirection) {
        m_pillDirection = pill;
        emit spokenPillChanged();
    }
}

void ContinuousReaderColumn::jumpToSpoken()
{
    if (!m_speech || !m_speech->active() || m_speech->chapterIdx() < 0)
        return;
    m_detached = false;
    updateSpeechVisibility(false);
    followSpoken(true);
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

// ---- highlights ----

void ContinuousReaderColumn::showPendingHighlight(int offset)
{
    if (offset < 0) {
        // Nothing pending any more: the same place may be asked for again.
        m_handledHighlight.reset();
        return;
    }
    if (m_handledHighlight == offset)
        return;
    m_pendingHighlight = offset;
    m_highlightAttempts = 0;
    scheduleLayout();
}

void ContinuousReaderColumn::highlightStep()
{
    const int o = *m_pendingHighlight;
    m_pendingHighlight.reset();
    auto consume = [this, o] {
        m_handledHighlight = o;
        m_highlightAttempts = 0;
        emit highlightShown();
    };
    const auto block = std::find_if(m_blocks.begin(), m_blocks.end(),
                                    [this](const ContinuousBlock &b) { return b.chapterIdx == m_activeChapterIdx; });
    if (block == m_blocks.end() || block->slices.isEmpty()) {
        if (m_highlightAttempts++ < kMaxAttempts) {
            m_pendingHighlight = o;
            scheduleLayout();
        }
        return;
    }
    const int b = sliceIndexAt(*block, o);
    const ContinuousKey target{block->chapterIdx, b};
    if (const std::optional<double> reveal = revealOffset(target)) {
        animateTo(*reveal - 0.5 * height(), 380, QEasingCurve::OutCubic);
        consume();
        return;
    }
    if (m_highlightAttempts++ < kMaxAttempts) {
        if (!m_recentering && !recenterOn(target) && maxExtent() > 0)
            m_offset = clampOffset(std::clamp(double(b) / block->slices.size(), 0.0, 1.0) * maxExtent());
        extend();
        positionItems();
        m_pendingHighlight = o;
        scheduleLayout();
        return;
    }
    consume();
}

bool ContinuousReaderColumn::setBlockHighlights(int chapterIdx, const QVariantList &highlights)
{
    const auto block = std::find_if(m_blocks.begin(), m_blocks.end(),
                                    [chapterIdx](const ContinuousBlock &b) { return b.chapterIdx == chapterIdx; });
    if (block == m_blocks.end())
        return false;
    block->highlights = highlights;
    for (const Entry &e : m_entries)
        if (e.item && e.kind == EntryKind::paragraph && m_blocks[e.block].chapterIdx == chapterIdx)
            e.item->setProperty("highlights", highlights);
    return true;
}

QVariantList ContinuousReaderColumn::highlightsFor(int chapterIdx) const
{
    for (const ContinuousBlock &b : m_blocks)
        if (b.chapterIdx == chapterIdx)
            return b.highlights;
    return {};
}

void ContinuousReaderColumn::readFromSlice(int chapterIdx, int sliceStart)
{
    for (const ContinuousBlock &b : m_blocks) {
        if (b.chapterIdx != chapterIdx)
            continue;
        for (int i = 0; i < b.slices.size(); ++i)
            if (b.slices[i].start == sliceStart) {
                emit readFromParagraph(chapterIdx, b.paragraphOfPiece(i));
                return;
            }
    }
}
