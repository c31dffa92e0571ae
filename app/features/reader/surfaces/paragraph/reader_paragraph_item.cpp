/*
 * Draws one paragraph and turns pointer and key input on it into selections, opened links and
 * copied text. A change of text, style or width ends in invalidate, which drops the cached
 * ParagraphLayout, builds a new one from currentSpec and publishes its height; painting and
 * hit-testing read that same layout. Positions inside the item count from the paragraph's first
 * character, while highlights, book links, spoken words and search marks arrive as chapter offsets
 * and are shifted by m_sliceStart. Links must be rebuilt before the layout, which takes its link
 * runs from them. The translation motion runs on its own animations and masks the finished picture
 * at the end of paint.
 */
#include "features/reader/surfaces/paragraph/reader_paragraph_item.h"
#include "features/reader/surfaces/paragraph/search_match_marks.h"

#include "features/reader/domain/reader_theme.h"
#include "features/reader/layout/pagination.h"
#include "features/reader/surfaces/selection/reader_selection_scope.h"
#include "core/platform/clock.h"
#include "core/state/app_scope.h"
#include "shared/components/link_segments.h"
#include "shared/components/painted_texture.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QLineF>
#include <QPainter>
#include <QPointingDevice>
#include <QUrl>
#include <QVariantAnimation>
#include <algorithm>
#include <functional>

// Sorts an address by its scheme after normalizing it. `normalized` is filled in for a refused
// address too, so a caller has to look at the returned kind before using it.
ReaderLinkKind classifyReaderLink(const QString &linkText, QString *normalized)
{
    const QString address = normalizeLinkUrl(linkText.trimmed());
    if (normalized)
        *normalized = address;
    // Strict parsing makes a malformed address invalid instead of repairing it, and the isValid
    // checks below then let it fall through to refused.
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("quillnest") && url.isValid())
        return ReaderLinkKind::appLink;
    if ((scheme == QLatin1String("http") || scheme == QLatin1String("https")) && url.isValid()
        && !url.host().isEmpty())
        return ReaderLinkKind::web;
    return ReaderLinkKind::refused;
}

namespace {

constexpr int kMotionThreadMs = 180;
constexpr int kSpeechShadingMs = 200;
constexpr int kMotionGlintMs = 1600;
constexpr int kMotionWriteInMs = 550;

// Moves a value to `to` through `animation` (made on first use, a child of `owner`) over the speech shading's
// time, or at once; a run already heading there goes on.
void glide(QObject *owner, QVariantAnimation *&animation, double from, double to, bool animate,
           const std::function<void(double)> &apply)
{
    // A repeated call with the same target must not restart the run, or each new layout during the
    // fade would stretch it out. A run to another target is stopped here, so it can't write over
    // what follows.
    if (animation) {
        if (animation->state() == QAbstractAnimation::Running && animation->endValue().toDouble() == to)
            return;
        animation->stop();
    }
    if (!animate || from == to) {
        if (from != to)
            apply(to);
        return;
    }
    // The connection is made once and keeps the `apply` of that first call. Each animation pointer
    // therefore has to be passed with an `apply` that does the same thing every time.
    if (!animation) {
        animation = new QVariantAnimation(owner);
        animation->setDuration(kSpeechShadingMs);
        QObject::connect(animation, &QVariantAnimation::valueChanged, owner,
                         [apply](const QVariant &v) { apply(v.toDouble()); });
    }
    // `from` is the value shown now, so a run turned round halfway goes back from there without a
    // jump.
    animation->setStartValue(from);
    animation->setEndValue(to);
    animation->start();
}

qint64 motionNow()
{
    return AppScope::instance().clock().nowUtc().toMSecsSinceEpoch();
}

} // namespace

// The translation's motion of one paragraph, made when it first moves: the thread's presence, its glint and
// the write-in, each a 0..1 animation.
struct ReaderParagraphItem::Motion {
    QVariantAnimation thread;
    QVariantAnimation glint;
    QVariantAnimation writeIn;
    TranslationThreadItem *threadItem = nullptr; // a child of the paragraph
    // Below 1 paint masks the text; 1 leaves it untouched.
    double progress = 1;
};

// Builds the motion on first use and wires its animations to the thread item and to `progress`.
// Code that only wants to know whether there is motion tests m_motion instead, so that paragraphs
// which never move don't pay for it.
ReaderParagraphItem::Motion &ReaderParagraphItem::motion()
{
    if (m_motion)
        return *m_motion;
    m_motion = std::make_unique<Motion>();
    Motion &m = *m_motion;
    m.threadItem = new TranslationThreadItem(this);
    m.threadItem->setColor(m_accent);
    // Works only once m_motion is set, since placeThread returns at once without it.
    placeThread();
    connect(&m.thread, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &v) { m_motion->threadItem->setValue(v.toDouble()); });
    m.glint.setStartValue(0.0);
    m.glint.setEndValue(1.0);
    m.glint.setDuration(kMotionGlintMs);
    // A loop count of −1 runs until it is stopped, so syncMotion has to stop the glint when the
    // thread goes.
    m.glint.setLoopCount(-1);
    connect(&m.glint, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &v) { m_motion->threadItem->setGlint(v.toDouble()); });
    m.writeIn.setStartValue(0.0);
    m.writeIn.setEndValue(1.0);
    m.writeIn.setDuration(kMotionWriteInMs);
    connect(&m.writeIn, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_motion->progress = v.toDouble();
        update();
    });
    // Comes only when the run reaches its end; stop() doesn't emit it, so a write-in that is
    // started over isn't first shown as complete.
    connect(&m.writeIn, &QVariantAnimation::finished, this, [this] {
        m_motion->progress = 1;
        update();
    });
    return m;
}

void ReaderParagraphItem::placeThread()
{
    if (!m_motion)
        return;
    constexpr double kWidth = 2;
    constexpr double kGap = 11;
    TranslationThreadItem *thread = m_motion->threadItem;
    // The thread stands in the margin where lines begin, its outer edge 11 from the text on either
    // side: at x −11 for left-to-right, and for a right-to-left paragraph 600 wide at 600 + 11 − 2
    // = 609, ending at 611.
    thread->setX(m_chapterRtl ? width() + kGap - kWidth : -kGap);
    thread->setY(3);
    thread->setWidth(kWidth);
    // Leaves 3 free above and below; an item lower than 6, such as one not yet laid out, gets
    // height 0 rather than a negative one.
    thread->setHeight(std::max(0.0, height() - 6));
}

void ReaderParagraphItem::setMotionParagraph(int ordinal)
{
    if (ordinal == m_motionParagraph)
        return;
    m_motionParagraph = ordinal;
    emit motionParagraphChanged();
    syncMotion();
}

TranslationThreadItem *ReaderParagraphItem::motionThread() const
{
    return m_motion ? m_motion->threadItem : nullptr;
}

double ReaderParagraphItem::writeInProgress() const
{
    return m_motion ? m_motion->progress : 1.0;
}

void ReaderParagraphItem::componentComplete()
{
    // Until this point the properties are still arriving one by one. syncMotion and
    // adoptRegistrySelection need chapter, slice start and text to belong together, so both wait
    // for it.
    QQuickPaintedItem::componentComplete();
    syncMotion();
    adoptRegistrySelection();
}

void ReaderParagraphItem::setRegistry(ReaderSelectionRegistry *registry)
{
    if (registry == m_registry)
        return;
    // Without this the old registry's changes would go on calling adoptRegistrySelection.
    if (m_registry)
        disconnect(m_registry, nullptr, this, nullptr);
    m_registry = registry;
    if (m_registry)
        connect(m_registry, &ReaderSelectionRegistry::changed, this, &ReaderParagraphItem::adoptRegistrySelection);
    emit textChanged();
    if (isComponentComplete())
        adoptRegistrySelection();
}

void ReaderParagraphItem::adoptRegistrySelection()
{
    // A selection the item already has wins over the registry's, so a change reported during its
    // own drag doesn't overwrite it.
    if (!m_registry || m_selStart >= 0)
        return;
    const std::optional<ReaderSelectionEntry> entry = m_registry->entryFor(m_chapterIdx, m_sliceStart);
    // The entry's offsets count in the text it was made on. If the paragraph now shows other text
    // under the same slice start, they would mark the wrong characters, so the entry is passed
    // over.
    if (!entry || entry->slice.text != m_text || entry->start >= entry->end)
        return;
    m_selStart = entry->start;
    m_selEnd = entry->end;
    update();
}

// Brings the thread, glint and write-in in line with the current translation mark. m_motionState
// decides whether this paragraph is in flight and whether a write-in is due; the rest moves the
// animations there from wherever they stand.
void ReaderParagraphItem::syncMotion()
{
    if (!isComponentComplete())
        return;
    // Remembered so that the textChanged handler can tell a move to another chapter, which needs a
    // full sync, from new text in the same one.
    m_motionChapter = m_chapterIdx;
    const std::optional<TranslationMotionMark> &mark = TranslationMotionSource::instance().mark();
    // Every paragraph hears every mark: the clock is read only by those the mark is about.
    const bool concerned = mark && mark->chapterIdx == m_chapterIdx && m_motionParagraph >= 0;
    const TranslationMotionState::Sync sync =
        m_motionState.sync(mark, m_chapterIdx, m_motionParagraph, m_text, concerned ? motionNow() : 0);
    const bool enabled = TranslationMotionSource::motionAllowed();
    if (!sync.inFlight) {
        // The running state is tested too because a thread that has just started may still be at
        // 0, and it has to be stopped as well.
        if (m_motion && (m_motion->threadItem->value() > 0 || m_motion->thread.state() == QAbstractAnimation::Running)) {
            m_motion->glint.stop();
            m_motion->threadItem->setGlint(-1);
            m_motion->thread.stop();
            const double from = m_motion->threadItem->value();
            if (enabled && from > 0) {
                m_motion->thread.setStartValue(from);
                m_motion->thread.setEndValue(0.0);
                // The time shrinks with the distance left, so the speed stays the same: from 0.5
                // the fade takes 90 of the 180 ms. At least 1 ms keeps it a timed run.
                m_motion->thread.setDuration(std::max(1, int(kMotionThreadMs * from)));
                m_motion->thread.start();
            } else {
                m_motion->threadItem->setValue(0);
            }
        }
    } else if (enabled) {
        Motion &m = motion();
        const double from = m.threadItem->value();
        // A thread that is full or already on its way there is left alone, since marks can arrive
        // many times during one translation.
        if (from < 1 && !(m.thread.state() == QAbstractAnimation::Running && m.thread.endValue().toDouble() == 1.0)) {
            m.thread.stop();
            m.thread.setStartValue(from);
            m.thread.setEndValue(1.0);
            // The counterpart of the fade-out: from 0.25 the remaining three quarters take 135 ms.
            m.thread.setDuration(std::max(1, int(kMotionThreadMs * (1 - from))));
            m.thread.start();
        }
        if (m.glint.state() != QAbstractAnimation::Running)
            m.glint.start();
    } else {
        // Without motion a paragraph in flight shows a still thread.
        Motion &m = motion();
        m.thread.stop();
        m.glint.stop();
        m.threadItem->setGlint(-1);
        m.threadItem->setValue(1);
    }
    if (sync.playWriteIn)
        playWriteIn();
}

void ReaderParagraphItem::playWriteIn()
{
    if (!TranslationMotionSource::motionAllowed())
        return;
    Motion &m = motion();
    // A second write-in starts from nothing even if the first is still under way. Setting progress
    // to 0 hides the text from the next paint on, without waiting for the animation's first value.
    m.writeIn.stop();
    m.progress = 0;
    m.writeIn.start();
    update();
}

ReaderParagraphItem::ReaderParagraphItem(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAcceptedMouseButtons(Qt::LeftButton | Qt::RightButton);
    setAntialiasing(true);
    setFlag(ItemIsFocusScope, false);
    setActiveFocusOnTab(false);
    // Qt calls slots in the order they were connected, so the order of the connections in this
    // constructor is part of how it works.
    connect(this, &ReaderParagraphItem::styleChanged, this, &ReaderParagraphItem::invalidate);
    connect(this, &ReaderParagraphItem::spokenChanged, this, &ReaderParagraphItem::invalidate);
    connect(this, &ReaderParagraphItem::dimmedChanged, this, &ReaderParagraphItem::invalidate);
    // The link runs follow the text and its place in the chapter (both notify textChanged) before the layout
    // that draws them is made again.
    connect(this, &ReaderParagraphItem::textChanged, this, &ReaderParagraphItem::rebuildLinks);
    connect(this, &ReaderParagraphItem::textChanged, this, &ReaderParagraphItem::invalidate);
    connect(&m_wordHighlight, &SpokenWordHighlight::repaintNeeded, this, [this] { update(); });
    connect(&m_matchHighlight, &SpokenWordHighlight::repaintNeeded, this, [this] { update(); });
    connect(&SearchMatchMarks::instance(), &SearchMatchMarks::changed, this,
            [this](const std::optional<SearchMatchMark> &previous, const std::optional<SearchMatchMark> &current) {
                // Both marks count: the paragraph that had the old one must repaint to lose it,
                // the one with the new to show it. The others stay as they are.
                if (touches(previous) || touches(current))
                    update();
            });
    connect(&TranslationMotionSource::instance(), &TranslationMotionSource::changed, this, &ReaderParagraphItem::syncMotion);
    // A new chapter is a new look at the marks; new text plays the write-in that waited for it.
    connect(this, &ReaderParagraphItem::textChanged, this, [this] {
        // textChanged also reports a new slice start, chapter or registry, so the motion state is
        // handed the text and decides itself whether a waiting write-in is due.
        if (m_chapterIdx != m_motionChapter)
            syncMotion();
        else if (m_motionState.textChanged(m_text, motionNow()))
            playWriteIn();
    });
    // The accent and the chapter's direction both arrive through styleChanged; the first colours
    // the thread, the second picks its margin.
    connect(this, &ReaderParagraphItem::styleChanged, this, [this] {
        if (m_motion) {
            m_motion->threadItem->setColor(m_accent);
            placeThread();
        }
    });
}

void ReaderParagraphItem::setSpokenWordStart(int start)
{
    if (start == m_wordStart)
        return;
    m_wordStart = start;
    syncSpokenWord();
}

void ReaderParagraphItem::setSpokenWordEnd(int end)
{
    if (end == m_wordEnd)
        return;
    m_wordEnd = end;
    syncSpokenWord();
}

void ReaderParagraphItem::setSpokenWordColor(const QColor &color)
{
    if (color == m_wordColor)
        return;
    m_wordColor = color;
    syncSpokenWord();
}

// A word change moves the pill without laying the paragraph out again.
void ReaderParagraphItem::syncSpokenWord()
{
    QColor fill = m_wordColor;
    if (!fill.isValid()) {
        fill = m_accent;
        fill.setAlphaF(0.24f);
    }
    // Start and end are set one after the other, so the range can be upside down for a moment:
    // going from 10–14 to 20–25, the new start first gives 20–14. That counts as no word.
    const bool word = m_wordStart >= 0 && m_wordEnd > m_wordStart;
    // The highlight works in paragraph offsets: with the slice at 120, a word at 130–135 becomes
    // 10–15. −1 for both means no word.
    if (m_wordHighlight.configure(word ? m_wordStart - m_sliceStart : -1, word ? m_wordEnd - m_sliceStart : -1, fill))
        update();
    // Sent on every call, including those from invalidate, where the word's box may have moved
    // although its offsets stayed the same.
    emit spokenWordChanged();
}

bool ReaderParagraphItem::onHighlight(int from, int to) const
{
    // Any highlight row over the range counts, whatever its colour.
    for (const QVariant &v : m_highlights) {
        const QVariantMap h = v.toMap();
        // Ranges are half open, so touching ends don't overlap: with the slice at 100, the range
        // 5–10 is 105–110 in the chapter, and a highlight starting at 110 misses it.
        if (h.value(QStringLiteral("start")).toInt() < m_sliceStart + to && m_sliceStart + from < h.value(QStringLiteral("end")).toInt())
            return true;
    }
    return false;
}

bool ReaderParagraphItem::touches(const std::optional<SearchMatchMark> &mark) const
{
    return mark && mark->chapterIdx == m_chapterIdx && mark->end > m_sliceStart
           && mark->start < m_sliceStart + m_text.size();
}

ReaderParagraphItem::~ReaderParagraphItem()
{
    // The registry must not keep an entry for a paragraph that no longer exists, or copying would
    // still include its text. The pointer is null if the registry went first.
    if (m_registry && m_selStart >= 0)
        m_registry->remove(m_chapterIdx, m_sliceStart);
}

void ReaderParagraphItem::setText(const QString &t)
{
    if (t == m_text)
        return;
    m_text = t;
    // The offsets belong to the old text, so they go before textChanged lets anyone lay out or
    // paint the new one.
    m_selStart = m_selEnd = -1;
    emit textChanged();
}

void ReaderParagraphItem::setLinkScope(BookLinkScope *scope)
{
    if (scope == m_linkScope)
        return;
    if (m_linkScope)
        disconnect(m_linkScope, nullptr, this, nullptr);
    m_linkScope = scope;
    if (scope) {
        connect(scope, &BookLinkScope::linksChanged, this, [this] {
            rebuildLinks();
            invalidate();
        });
        // A scope that goes takes its links with it.
        connect(scope, &QObject::destroyed, this, [this] {
            // By the time destroyed is sent the BookLinkScope part of the object is gone, so the
            // pointer must be null before rebuildLinks would ask it for links.
            m_linkScope = nullptr;
            rebuildLinks();
            invalidate();
        });
    }
    rebuildLinks();
    invalidate();
    emit linkScopeChanged();
}

void ReaderParagraphItem::setBookLinksApply(bool apply)
{
    if (apply == m_bookLinksApply)
        return;
    m_bookLinksApply = apply;
    rebuildLinks();
    invalidate();
}

// The scope's links of this chapter that reach into the paragraph's slice, then the web addresses of the text
// that no book link covers, in order.
void ReaderParagraphItem::rebuildLinks()
{
    m_links.clear();
    const int length = int(m_text.size());
    // The shown chapter's links are given in the text as shown; another chapter's only fit its stored text.
    const bool apply = m_bookLinksApply || (m_linkScope && m_linkScope->chapterIdx() == m_chapterIdx);
    if (m_linkScope && apply && length > 0) {
        for (const BookLinkScope::Link &link : m_linkScope->linksIn(m_chapterIdx, m_sliceStart, m_sliceStart + length)) {
            // A link may begin or end in a neighbouring paragraph and is cut to this one: with the
            // slice at 200 and a length of 50, a link at 190–210 becomes 0–10.
            const int a = std::clamp(link.start - m_sliceStart, 0, length);
            const int b = std::clamp(link.end - m_sliceStart, 0, length);
            if (b > a)
                m_links.append({a, b, QString(), link});
        }
    }
    // Fixes how many runs are book links, so that web addresses appended below are checked against
    // those alone.
    const qsizetype bookRuns = m_links.size();
    int pos = 0;
    // `pos` adds up the segment lengths, which relies on the segments covering the whole text in
    // order. It has to advance over plain and covered segments too, or every later address would
    // be misplaced.
    for (const LinkSegment &segment : parseLinkSegments(m_text)) {
        const int end = pos + int(segment.text.size());
        const bool covered = std::any_of(m_links.cbegin(), m_links.cbegin() + bookRuns,
                                         [&](const LinkRun &run) { return run.start < end && pos < run.end; });
        if (segment.isLink && !covered)
            m_links.append({pos, end, segment.text, std::nullopt});
        pos = end;
    }
    // currentSpec looks at the first run to decide on the drop cap, so the runs must be ordered by
    // start.
    std::stable_sort(m_links.begin(), m_links.end(), [](const LinkRun &a, const LinkRun &b) { return a.start < b.start; });
}

ParagraphSpec ReaderParagraphItem::currentSpec() const
{
    PageStyles styles = pageStylesFor(m_family, m_fontSize, m_lineHeight, m_italicQuotes, m_textColor,
                                      readerTextAlignFromKey(m_align),
                                      m_chapterRtl ? Qt::RightToLeft : Qt::LeftToRight, m_translationScale,
                                      m_translationColor);
    for (ParagraphTextStyle *style : {&styles.body, &styles.quote, &styles.translation, &styles.translationQuote})
        style->weight = m_fontWeight;
    ParagraphSlice slice;
    slice.text = m_text;
    slice.isTranslationLine = m_translationLine;
    slice.continued = m_continued;
    // An item that has no width yet is laid out as 1 wide; geometryChange lays it out again when
    // the real width comes.
    ParagraphSpec spec = paragraphSpecFor(slice, styles, std::max(1.0, width()), m_indent);
    // The drop cap never sits on a paragraph that starts with a link, nor on a full quote.
    spec.dropCap = m_dropCap && !(m_links.size() && m_links.first().start == 0) && !isFullQuote(m_text);
    spec.accent = m_accent;
    for (const LinkRun &l : m_links)
        spec.runs.append({l.start, l.end, true, {}});
    for (const QVariant &v : m_highlights) {
        const QVariantMap h = v.toMap();
        // A colour key ("gold", "#60FFC857"); one that names no colour is not drawn.
        const std::optional<QRgb> rgba = resolveHighlightColor(h.value(QStringLiteral("color")).toString());
        if (!rgba)
            continue;
        const QColor color = QColor::fromRgba(*rgba);
        // Cut to this paragraph like the links, so a highlight over several paragraphs gives each
        // its share, and one that lies wholly elsewhere ends up empty and is dropped.
        const int a = std::clamp(h.value(QStringLiteral("start")).toInt() - m_sliceStart, 0, int(m_text.size()));
        const int b = std::clamp(h.value(QStringLiteral("end")).toInt() - m_sliceStart, 0, int(m_text.size()));
        if (b > a)
            spec.runs.append({a, b, false, color});
    }
    return spec;
}

// Builds the layout on first need and keeps it until invalidate. The returned reference, like the
// pointer from layout(), dies with the next invalidate and must not be held across one.
const ParagraphLayout &ReaderParagraphItem::ensureLayout() const
{
    if (!m_layout)
        m_layout = std::make_unique<ParagraphLayout>(currentSpec());
    return *m_layout;
}

const ParagraphLayout *ReaderParagraphItem::layout() const
{
    return &ensureLayout();
}

double ReaderParagraphItem::layoutHeight() const
{
    return ensureLayout().height();
}

void ReaderParagraphItem::invalidate()
{
    // The old layout has to go before layoutHeight is called, which then builds the new one from
    // the current properties.
    m_layout.reset();
    syncSpokenWord();
    // This may change the item's height and so re-enter geometryChange, which lays out again only
    // for a new width; otherwise the two would call each other.
    setImplicitHeight(layoutHeight());
    syncSpeechShading();
    emit layoutChanged();
    update();
}

// Speech dims the other paragraphs and boxes the spoken one. Once the paragraph has been drawn both change over
// 200 ms; without motion, and before the first paint (a paragraph scrolled in shows as it is), at once.
void ReaderParagraphItem::syncSpeechShading()
{
    const bool animate = m_painted && TranslationMotionSource::motionAllowed();
    // Starts from the present opacity, so a paragraph that is dimmed and undimmed quickly turns
    // back from where it is.
    glide(this, m_dimAnimation, opacity(), m_dimmed ? 0.4 : 1.0, animate, [this](double v) { setOpacity(v); });
    glide(this, m_spokenAnimation, m_spokenShown, m_spoken ? 1.0 : 0.0, animate, [this](double v) {
        m_spokenShown = v;
        update();
    });
}

void ReaderParagraphItem::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    placeThread();
    // Line breaks depend on the width alone; a new height only moves the thread.
    if (newGeometry.width() != oldGeometry.width())
        invalidate();
}

void ReaderParagraphItem::paint(QPainter *painter)
{
    const ParagraphLayout &layout = ensureLayout();
    m_painted = true;
    painter->setRenderHint(QPainter::Antialiasing);
    if (m_spokenShown > 0) {
        QColor fill = m_textColor;
        // The box fades in through its alpha: 8 % when fully shown, 4 % halfway.
        fill.setAlphaF(float(0.08 * m_spokenShown));
        painter->setPen(Qt::NoPen);
        painter->setBrush(fill);
        painter->drawRoundedRect(QRectF(-6, -3, width() + 12, layout.height() + 6), 4, 4);
    }
    // The spoken word and the search match: pills behind the text, or over it where they fall on a highlight,
    // whose fill would otherwise cover them.
    QFont pillFont(m_family);
    pillFont.setPixelSize(std::max(1, int(std::lround(m_fontSize))));
    const double baselineShare = SpokenWordHighlight::baselineShareOf(pillFont);
    QList<QRectF> wordPills;
    bool wordOver = false;
    if (const SpokenWordHighlight &h = m_wordHighlight; h.hasWord()) {
        const int from = std::min(h.start(), h.end());
        const int to = std::max(h.start(), h.end());
        wordPills = SpokenWordHighlight::pillsFor(layout.glyphBoxes(from, to), m_fontSize, baselineShare);
        wordOver = onHighlight(from, to);
    }
    const std::optional<SearchMatchMark> &mark = SearchMatchMarks::instance().mark();
    QList<QRectF> matchPills;
    bool matchOver = false;
    int matchFrom = -1, matchTo = -1;
    if (touches(mark)) {
        // A match can run past this paragraph: with the slice at 100 and 50 characters of text, a
        // mark at 140–160 is drawn on 40–50.
        matchFrom = std::max(0, mark->start - m_sliceStart);
        matchTo = std::min(int(m_text.size()), mark->end - m_sliceStart);
        matchPills = SpokenWordHighlight::pillsFor(layout.glyphBoxes(matchFrom, matchTo), m_fontSize, baselineShare);
        matchOver = onHighlight(matchFrom, matchTo);
    }
    QColor matchFill = m_accent;
    matchFill.setAlphaF(0.34f);
    // Also runs without a match, with −1 for both ends, so a match that has left the paragraph is
    // cleared. A reported change asks for one more frame.
    if (m_matchHighlight.configure(matchFrom, matchTo, matchFill))
        update();
    if (!wordOver)
        m_wordHighlight.paint(painter, wordPills);
    if (!matchOver)
        m_matchHighlight.paint(painter, matchPills);
    if (matchFrom >= 0) {
        QRectF shown;
        // A match broken over lines has several boxes; their union is reported in scene
        // coordinates, so the listener needs to know nothing of this item's position.
        for (const QRectF &r : layout.rangeRects(matchFrom, matchTo))
            shown = shown.united(r);
        if (!shown.isEmpty() && SearchMatchMarks::instance().markShown)
            SearchMatchMarks::instance().markShown(mapRectToScene(shown));
    }
    if (m_selStart >= 0 && m_selEnd > m_selStart) {
        QColor sel = m_accent;
        sel.setAlphaF(0.34f);
        // Filled before the text is drawn, so the glyphs stay on top of the selection colour.
        for (const QRectF &r : layout.rangeRects(m_selStart, m_selEnd))
            painter->fillRect(r, sel);
    }
    layout.draw(painter, QPointF(0, 0));
    if (wordOver)
        m_wordHighlight.paint(painter, wordPills);
    if (matchOver)
        m_matchHighlight.paint(painter, matchPills);
    if (m_motion && m_motion->progress < 1) {
        // The write-in: what lies behind the front shows, a band fades, the rest is hidden.
        const double front = translationWriteInFront(m_motion->progress);
        const double w = width();
        const double h = height();
        // This mode multiplies what is already painted by the alpha of the next fill, so it must
        // come after all other drawing.
        painter->setCompositionMode(QPainter::CompositionMode_DestinationIn);
        if (front <= 0) {
            painter->fillRect(boundingRect(), Qt::transparent);
        } else if (front - 0.22 < 1) {
            // The front runs in reading direction, slanted from a fifth of the height down to four
            // fifths. With the front at 0.5 everything up to 0.28 is opaque, the text fades
            // between 0.28 and 0.5, and beyond that it is hidden. Once the front passes 1.22 no
            // mask is needed.
            QLinearGradient mask(m_chapterRtl ? w : 0, 0.2 * h, m_chapterRtl ? 0 : w, 0.8 * h);
            const double from = std::clamp(front - 0.22, 0.0, 1.0);
            const double to = std::clamp(front, 0.0, 1.0);
            mask.setColorAt(from, Qt::white);
            // Two stops at the same position would replace each other, so the second is kept a
            // little behind the first.
            mask.setColorAt(std::max(to, from + 1e-4), QColor(255, 255, 255, 0));
            painter->fillRect(boundingRect(), mask);
        }
        painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
}

QSGNode *ReaderParagraphItem::updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *)
{
    return paintIntoTexture(*this, oldNode);
}

QRectF ReaderParagraphItem::spokenWordRect() const
{
    if (!m_wordHighlight.hasWord())
        return {};
    const QList<QRectF> boxes = ensureLayout().rangeRects(std::min(m_wordHighlight.start(), m_wordHighlight.end()),
                                                          std::max(m_wordHighlight.start(), m_wordHighlight.end()));
    return boxes.isEmpty() ? QRectF() : boxes.first();
}

int ReaderParagraphItem::offsetAt(double x, double y) const
{
    return ensureLayout().offsetAt(QPointF(x, y));
}

std::pair<int, int> ReaderParagraphItem::characterAt(double x, double y) const
{
    return ensureLayout().characterAt(QPointF(x, y));
}

// Gives an index into m_links, or −1. The end is exclusive, so the offset just after a link
// doesn't hit it. The index holds only until rebuildLinks runs again.
int ReaderParagraphItem::linkAt(int offset) const
{
    for (int i = 0; i < m_links.size(); ++i)
        if (offset >= m_links[i].start && offset < m_links[i].end)
            return i;
    return -1;
}

void ReaderParagraphItem::mousePressEvent(QMouseEvent *event)
{
    const int offset = offsetAt(event->position().x(), event->position().y());
    m_scope = ReaderSelectionScope::of(this);
    if (event->button() == Qt::RightButton) {
        // A secondary click on the selection shows its toolbar; elsewhere it is not this item's.
        if (m_scope && m_selStart >= 0 && offset >= m_selStart && offset <= m_selEnd) {
            m_scope->showMenu();
            event->accept();
        } else {
            // An ignored press goes on to the items below, which may have their own use for a
            // secondary click.
            event->ignore();
        }
        return;
    }
    m_pressAt = event->position();
    m_pressTime = event->timestamp();
    m_fromTouch = event->pointingDevice() && event->pointingDevice()->type() == QInputDevice::DeviceType::TouchScreen;
    m_pressLink = linkAt(offset);
    // Recorded at the press, so the number is in place before the release is handled, whichever
    // handler sees that first.
    if (m_pressLink >= 0)
        ReaderPointerSerial::setLastLinkPointer(ReaderPointerSerial::current());
    m_anchor = offset;
    m_dragged = false;
    const bool extend = event->modifiers().testFlag(Qt::ShiftModifier);
    if (m_scope) {
        m_scope->beginDrag(this, characterAt(event->position().x(), event->position().y()), extend);
        m_dragged = extend; // a Shift+click is a finished selection, not a tap
        m_pressLink = extend ? -1 : m_pressLink;
    }
    // Copy and Escape reach keyPressEvent only while the item has the focus.
    forceActiveFocus(Qt::MouseFocusReason);
    event->accept();
}

void ReaderParagraphItem::mouseMoveEvent(QMouseEvent *event)
{
    if (m_anchor < 0)
        return;
    if (m_scope) {
        // The scope hit-tests every paragraph under the pointer; a few pixels of jitter stay a tap.
        if (!m_dragged && QLineF(m_pressAt, event->position()).length() < 4)
            return;
        // A finger selects only after a long press; a plain swipe stays the surface's (scroll or turn).
        if (!m_dragged && m_fromTouch && event->timestamp() - m_pressTime < 500) {
            // Without an anchor the later moves of this press return at once, so a swipe that then
            // rests past 500 ms still doesn't turn into a selection.
            m_anchor = -1;
            return;
        }
        if (!m_dragged)
            setKeepMouseGrab(true); // the pager and the swipe handlers leave a selecting drag alone
        m_dragged = true;
        m_pressLink = -1;
        m_scope->dragTo(mapToScene(event->position()));
        return;
    }
    const int offset = offsetAt(event->position().x(), event->position().y());
    if (offset == m_anchor)
        return;
    m_dragged = true;
    m_pressLink = -1;
    // Dragging backwards puts the pointer before the anchor, so the two are ordered first: anchor
    // 12 and pointer 5 select 5–12.
    select(std::min(m_anchor, offset), std::max(m_anchor, offset));
}

void ReaderParagraphItem::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    setKeepMouseGrab(false);
    if (m_scope && m_anchor >= 0)
        m_scope->endDrag(m_dragged);
    if (!m_dragged) {
        if (m_selStart >= 0 && !m_scope)
            select(-1, -1);
        // The links may have been rebuilt between press and release, so the index is checked
        // against the present list.
        if (m_pressLink >= 0 && m_pressLink < m_links.size()) {
            // Taken as a copy because opening a link can change the scope's links, which rebuilds
            // m_links while the run is still in use.
            const LinkRun run = m_links[m_pressLink];
            if (run.book) {
                if (m_linkScope)
                    m_linkScope->open(*run.book);
            } else {
                QString url;
                const ReaderLinkKind kind = classifyReaderLink(run.url, &url);
                if (kind != ReaderLinkKind::refused) {
                    if (m_linkScope)
                        m_linkScope->openWebLink(url, kind == ReaderLinkKind::appLink);
                    else
                        emit linkActivated(url, kind == ReaderLinkKind::appLink);
                }
            }
        }
    }
    m_anchor = -1;
    m_pressLink = -1;
}

void ReaderParagraphItem::keyPressEvent(QKeyEvent *event)
{
    // With nothing to copy the key isn't consumed and goes on to the base class.
    if (event->matches(QKeySequence::Copy) && copySelection()) {
        event->accept();
        return;
    }
    // Escape first drops a selection, before the reader hears it.
    if (event->key() == Qt::Key_Escape && m_registry && !m_registry->isEmpty()) {
        // The scope can clear a selection that spans paragraphs; without one only this paragraph's
        // own is dropped.
        if (ReaderSelectionScope *scope = ReaderSelectionScope::of(this))
            scope->clearSelection();
        else
            select(-1, -1);
        event->accept();
        return;
    }
    QQuickPaintedItem::keyPressEvent(event);
}

void ReaderParagraphItem::select(int start, int end)
{
    // −1 is let through because it stands for no selection; anything past the text is pulled back
    // to its end.
    start = std::clamp(start, -1, int(m_text.size()));
    end = std::clamp(end, -1, int(m_text.size()));
    m_selStart = start;
    m_selEnd = end;
    reportSelection();
    update();
}

void ReaderParagraphItem::reportSelection()
{
    if (!m_registry)
        return;
    // An empty or reversed range counts as no selection and removes the paragraph's entry instead
    // of storing it.
    if (m_selStart < 0 || m_selStart >= m_selEnd) {
        m_registry->remove(m_chapterIdx, m_sliceStart);
        return;
    }
    ParagraphSlice slice;
    // The text goes along with the offsets so that adoptRegistrySelection can later check that
    // they still fit.
    slice.text = m_text;
    slice.start = m_sliceStart;
    slice.end = m_sliceStart + int(m_text.size());
    slice.continued = m_continued;
    slice.isTranslationLine = m_translationLine;
    m_registry->update({m_chapterIdx, slice, m_selStart, m_selEnd});
}

QList<QRectF> ReaderParagraphItem::selectionRects() const
{
    if (m_selStart < 0 || m_selEnd <= m_selStart)
        return {};
    return ensureLayout().rangeRects(m_selStart, m_selEnd);
}

bool ReaderParagraphItem::copySelection() const
{
    QString text;
    // The registry comes first because its selection may cover more paragraphs than this one.
    if (m_registry && !m_registry->isEmpty())
        text = m_registry->selectedText();
    else if (m_selStart >= 0 && m_selEnd > m_selStart)
        text = m_text.mid(m_selStart, m_selEnd - m_selStart);
    // Returns before touching the clipboard, so an empty selection leaves its contents as they
    // were.
    if (text.isEmpty())
        return false;
    QGuiApplication::clipboard()->setText(text);
    return true;
}
