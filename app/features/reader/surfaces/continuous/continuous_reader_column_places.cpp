// The places the continuous column brings into view: the saved place on opening, jumps within a chapter, the
// spoken paragraph as speech moves on, and a highlight asked for; with the spoken and highlight marks painted.
#include "features/reader/surfaces/continuous/continuous_reader_column.h"
#include "features/reader/presentation/providers/highlight_providers.h"

#include <QVariantAnimation>
#include <algorithm>

namespace {
// Work that needs a finished layout gives up after this many frames.
constexpr int kMaxAttempts = 30;
} // namespace

// ---- restore and jumps ----

void ContinuousReaderColumn::restoreScroll()
{
    // Once m_restored is set every later call does nothing, so the opening place is applied a
    // single time. A negative m_lo returns before an attempt is counted.
    if (m_restored || m_lo < 0)
        return;
    // If the highlight's place can't be reached in this pass, the saved percent below is tried
    // instead, and m_pendingHighlight stays set.
    if (m_pendingHighlight && restoreToHighlight())
        return;
    const double a = m_openPercent;
    auto retry = [this] {
        // The counter rises on every call, so 30 calls schedule another layout and the 31st gives
        // up.
        if (m_restoreAttempts++ < kMaxAttempts)
            scheduleLayout();
        else
            m_restored = true; // gives up where the list stands; reporting resumes
    };
    // The top needs no built slices. It is minExtent() and not 0, because offset 0 is where a
    // centred entry sits, and there may be entries above it.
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
    // The percent is taken within the first loaded block. In a ContinuousKey, paragraphIdx holds
    // the index of a piece, which differs from the paragraph number as soon as an earlier
    // paragraph was cut.
    const ContinuousBlock &first = m_blocks.first();
    const ContinuousKey target{first.chapterIdx, pieceIdxFromPercent(first.slices, first.paragraphOf, a)};
    if (const std::optional<double> reveal = revealOffset(target)) {
        m_restored = true;
        m_offset = clampOffset(*reveal);
        extend();
        positionItems();
        return;
    }
    // recenterOn() has already put the offset on the target, so no reveal offset is needed here.
    if (recenterOn(target)) {
        m_restored = true;
        extend();
        positionItems();
        return;
    }
    // No re-centring (a screen reader walks the list): jump near the place so it comes into the built range.
    if (maxExtent() > 0) {
        m_offset = clampOffset(std::clamp(a, 0.0, 1.0) * maxExtent());
        extend();
        positionItems();
    }
    // The jump above is only approximate; another pass looks for the exact offset now that the
    // place may be built.
    retry();
}

// The chapter opened for a place in it (a highlight, an anchor, a link): the restoring pass itself lands on
// that place, so no frame shows the chapter's top or its saved position first; the highlight step of the same
// pass then brings it to the middle of the view.
bool ContinuousReaderColumn::restoreToHighlight()
{
    if (m_blocks.isEmpty() || m_blocks.first().slices.isEmpty())
        return false;
    const ContinuousBlock &block = m_blocks.first();
    // The offset is read but not taken out of m_pendingHighlight, so highlightStep() still finds
    // it and does the centring.
    const int o = *m_pendingHighlight;
    const int b = sliceIndexAt(block, o);
    const ContinuousKey target{block.chapterIdx, b};
    auto land = [this](double reveal) {
        m_restored = true;
        m_offset = clampOffset(reveal);
        extend();
        // Clamped a second time, against the extents as extend() leaves them.
        m_offset = clampOffset(m_offset);
        positionItems();
    };
    if (const std::optional<double> reveal = revealOffset(target)) {
        land(*reveal);
        return true;
    }
    if (recenterOn(target)) {
        extend();
        // The rebuild changed the entries, so the offset is asked for again. Without one the
        // result is false and restoreScroll() carries on with the saved percent.
        if (const std::optional<double> reveal = revealOffset(target)) {
            land(*reveal);
            return true;
        }
    }
    return false;
}

// Text offset at which the topmost visible piece starts, or -1 when no built paragraph reaches the
// top edge or its chapter isn't loaded. The loop keeps the last match, so it relies on m_entries
// running from top to bottom; the extra pixel lets a piece that starts right at the edge count as
// the top one.
int ContinuousReaderColumn::topOffset() const
{
    std::optional<ContinuousKey> top;
    for (const Entry &e : m_entries)
        if (e.kind == EntryKind::paragraph && e.item && e.top <= m_offset + 1)
            top = keyOf(e);
    const auto block = top ? std::find_if(m_blocks.begin(), m_blocks.end(),
                                          [&](const ContinuousBlock &b) { return b.chapterIdx == top->chapterIdx; })
                           : m_blocks.end();
    if (block == m_blocks.end() || top->paragraphIdx >= block->slices.size())
        return -1;
    return block->slices[top->paragraphIdx].start;
}

// Turns a text offset into the percent that pieceIdxFromPercent() can turn back into a piece. A
// negative offset, such as the -1 of topOffset(), gives 0, as does a chapter that isn't loaded or
// has no slices.
double ContinuousReaderColumn::percentAtOffset(int chapterIdx, int offset) const
{
    const auto block = std::find_if(m_blocks.begin(), m_blocks.end(),
                                    [&](const ContinuousBlock &b) { return b.chapterIdx == chapterIdx; });
    if (offset < 0 || block == m_blocks.end() || block->slices.isEmpty())
        return 0;
    return continuousPiecePercent(false, block->slices, block->paragraphOf, sliceIndexAt(*block, offset));
}

// Finds the first piece ending after the offset. With pieces 0–100 and 100–200, offset 100 gives
// piece 1, since ends are exclusive. An offset past the text gives the last piece; an empty block
// gives 0, which is no valid index, so callers test for empty slices first.
int ContinuousReaderColumn::sliceIndexAt(const ContinuousBlock &block, int offset)
{
    for (int i = 0; i < block.slices.size(); ++i)
        if (block.slices[i].end > offset)
            return i;
    return std::max(0, int(block.slices.size()) - 1);
}

// Rebuilds the list around the key so that offset 0 is its top, which reaches a distant place
// without building all that lies between. False means nothing was changed and the caller must move
// the offset itself. On true the caller still has to call positionItems().
bool ContinuousReaderColumn::recenterOn(ContinuousKey key)
{
    // A screen reader walks the list itself; rebuilding it under the reader's focus would lose its place.
    if (m_accessibleNavigation || entryOf(key) < 0)
        return false;
    rebuildEntries(key);
    m_recentering = true;
    extend();
    m_offset = clampOffset(0);
    return true;
}

// Only records the jump and asks for a layout, since the target may not be built yet. A newer jump
// replaces one still waiting and gets a fresh count of attempts.
void ContinuousReaderColumn::jumpWithinChapter(int chapterIdx, double percent)
{
    m_jumpAttempts = 0;
    m_pendingJump = {chapterIdx, percent};
    scheduleLayout();
}

// One try at a jump. It ends on the exact offset or a re-centred list, or else moves near the
// place and queues itself again with the count raised. When the attempts run out, it stops where
// the view stands and still emits scrolled().
void ContinuousReaderColumn::jumpStep(int n, double percent, int attempt)
{
    const auto block = std::find_if(m_blocks.begin(), m_blocks.end(),
                                    [&](const ContinuousBlock &b) { return b.chapterIdx == n; });
    if (block == m_blocks.end() || block->slices.isEmpty())
        return;
    // A place asked for while speech plays: following must not pull the view back to the spoken paragraph.
    if (m_speech && m_speech->active())
        m_detached = true;
    // A running scroll animation would go on writing its own offsets over the jump.
    m_animation->stop();
    // Percent 0 means the very top only in the first loaded chapter; in a later one it means that
    // chapter's first piece, found like any other target.
    if (percent > 0 || n != m_blocks.first().chapterIdx) {
        const int d = pieceIdxFromPercent(block->slices, block->paragraphOf, percent);
        if (const std::optional<double> reveal = revealOffset({n, d})) {
            m_offset = clampOffset(*reveal);
        } else if (!recenterOn({n, d}) && attempt < kMaxAttempts) {
            // A rough guess by piece count: piece 3 of 12 moves to a quarter of maxExtent().
            if (maxExtent() > 0)
                m_offset = clampOffset(double(d) / block->slices.size() * maxExtent());
            extend();
            positionItems();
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
        // With no centre set the list already starts at its top, so it needs no rebuild.
        extend();
        m_offset = clampOffset(minExtent());
    }
    extend();
    positionItems();
    emit scrolled();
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
    // Forgetting the old state makes the call below compare the new source with a blank one, not
    // with what the former source last reported.
    m_lastSpeech = {};
    emit speechChanged();
    onSpeechChanged();
}

// Repaints the marks on every change, then follows only if the chapter, paragraph, piece or active
// state differs or a seek is due. A word moving on within the same piece therefore updates the
// marks without scrolling.
void ContinuousReaderColumn::onSpeechChanged()
{
    const SpeechState now = m_speech ? SpeechState{m_speech->active(), m_speech->chapterIdx(), m_speech->paragraphIdx(),
                                                   m_speech->recenterSerial()}
                                     : SpeechState{};
    // Stored before any early return, so each change is compared with the one just before it.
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
            // With m_detached cleared first, updateSpeechVisibility(false) can't set it again, so
            // this call takes the pill away.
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
    // Entries without an item are skipped, as there is nothing to paint yet.
    for (const Entry &e : m_entries)
        if (e.item && e.kind == EntryKind::paragraph)
            configureParagraph(e.item, e);
}

// Needs a non-null m_speech, which both callers have checked. While detached it only refreshes the
// pill and leaves the scroll position alone.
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

// Appends one chapter after another until c is loaded: with 3 as the last chapter and c at 5, it
// appends 4, then 5. A failed append ends the loop, but the follow is still scheduled.
QCoro::Task<> ContinuousReaderColumn::ensureChapterAppended(int c, bool seek)
{
    // The column may be destroyed while an append is awaited, so self is tested before any member
    // is touched again.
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
    // Must run only while m_pendingFollow holds a value. It is taken out first, and set again
    // below only if another pass is needed.
    const bool seek = *m_pendingFollow;
    m_pendingFollow.reset();
    if (!m_speech || !m_speech->active() || m_lo < 0)
        return;
    const ContinuousKey target = spokenKey();
    if (const std::optional<double> reveal = revealOffset(target)) {
        m_followAttempts = 0;
        // The alignment is the share of the view left above the paragraph: at 0.3 in an 800 px
        // view, its top comes to rest 240 px down.
        animateTo(*reveal - m_followAlignment * height(), 350, QEasingCurve::InOutCubic);
        return;
    }
    // Not built: an ordinary step waits a few frames for it; a seek moves towards it.
    if (m_followAttempts >= (seek ? 40 : 12)) {
        m_followAttempts = 0;
        return;
    }
    ++m_followAttempts;
    // While a re-centring is still under way the offset stays put, and the pass only waits for the
    // next layout.
    if (seek && !m_recentering && maxExtent() > 0) {
        if (m_followAttempts <= 1) {
            // Re-centred, the target lands at the top and the next pass aligns it; refused (a screen reader is
            // on), a jump in proportion to the paragraphs before it brings it near.
            if (!recenterOn(target))
                m_offset = clampOffset(proportionalOffsetOf(target));
        } else if (const int d = directionOfSpoken(); d != 0) {
            // From the second attempt on, the view moves by 0.8 of its height towards the target,
            // so successive views overlap.
            m_offset = clampOffset(m_offset + 0.8 * height() * d);
        }
        extend();
        positionItems();
    }
    m_pendingFollow = seek;
    scheduleLayout();
}

// Estimates an offset from piece counts across all loaded chapters. With chapters of 10 and 30
// pieces, piece 5 of the second has 15 of 40 before it and gives 0.375 of maxExtent(). For a
// chapter that isn't loaded it returns the current offset, so the view doesn't move.
double ContinuousReaderColumn::proportionalOffsetOf(ContinuousKey key) const
{
    qsizetype before = 0;
    qsizetype total = 0;
    bool loaded = false;
    for (const ContinuousBlock &b : m_blocks) {
        if (b.chapterIdx == key.chapterIdx) {
            loaded = true;
            before = total + std::clamp<qsizetype>(key.paragraphIdx, 0, b.slices.size());
        }
        total += b.slices.size();
    }
    if (!loaded || total <= 0)
        return m_offset;
    return double(before) / double(total) * maxExtent();
}

// Converts the spoken paragraph into the piece holding the spoken word. If a paragraph is cut into
// 0–900 and 900–1500, word start 1000 gives the second piece. A negative word start, or one past
// the paragraph's end, gives its first piece. Until the chapter is loaded the paragraph number
// itself stands in. m_speech must not be null.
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

// Gives -1 when the spoken piece is above the view, 1 when below, and 0 when it is visible or
// can't be placed. At least 24 px must show: in an 800 px view a top at 780 counts as below. A
// piece that isn't built is compared with the top paragraph, by chapter first and then by piece.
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

// Detaching needs a scroll by the user; a move made by the code never starts it. Once the spoken
// piece is visible again, following resumes whoever scrolled. The pill shows only while detached,
// and its signal is sent only when the direction changes.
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
    // Has to come before followSpoken(), which returns early while detached.
    m_detached = false;
    updateSpeechVisibility(false);
    followSpoken(true);
}

// ---- highlights ----

void ContinuousReaderColumn::showPendingHighlight(int offset)
{
    if (offset < 0) {
        // Nothing pending any more: the same place may be asked for again.
        m_handledHighlight.reset();
        return;
    }
    // An offset already shown is ignored until a negative one has cleared the record, so repeated
    // requests don't scroll the view back.
    if (m_handledHighlight == offset)
        return;
    m_pendingHighlight = offset;
    m_highlightAttempts = 0;
    scheduleLayout();
}

// Looks in the active chapter for the piece at the pending offset and scrolls it to the middle,
// trying again over later frames while it isn't built. m_pendingHighlight must hold a value on
// entry.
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
        // Giving up here leaves the offset unhandled, so the same place can be asked for again at
        // once.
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
        // While a re-centring is under way neither branch moves the view. Otherwise the list is
        // re-centred, or, if that is refused, moved in proportion to the piece index.
        if (!m_recentering && !recenterOn(target) && maxExtent() > 0)
            m_offset = clampOffset(std::clamp(double(b) / block->slices.size(), 0.0, 1.0) * maxExtent());
        extend();
        positionItems();
        m_pendingHighlight = o;
        scheduleLayout();
        return;
    }
    // Out of attempts: the request still counts as handled, so highlightShown() is emitted
    // although the place wasn't reached.
    consume();
}

// Keeps the list both as given and as placed over the chapter's content, and hands the placed one
// to paragraphs already built without rebuilding them. False means the chapter isn't loaded and
// nothing was stored.
bool ContinuousReaderColumn::setBlockHighlights(int chapterIdx, const QVariantList &highlights)
{
    const auto block = std::find_if(m_blocks.begin(), m_blocks.end(),
                                    [chapterIdx](const ContinuousBlock &b) { return b.chapterIdx == chapterIdx; });
    if (block == m_blocks.end())
        return false;
    block->givenHighlights = highlights;
    block->highlights = placeHighlightsOver(highlights, block->content, block->rawContent);
    for (const Entry &e : m_entries)
        if (e.item && e.kind == EntryKind::paragraph && m_blocks[e.block].chapterIdx == chapterIdx)
            e.item->setProperty("highlights", block->highlights);
    return true;
}

QVariantList ContinuousReaderColumn::highlightsFor(int chapterIdx) const
{
    for (const ContinuousBlock &b : m_blocks)
        if (b.chapterIdx == chapterIdx)
            return b.highlights;
    return {};
}

// Speech works by paragraph, so the piece starting exactly at sliceStart is translated to its
// paragraph before the signal. If no piece starts there, nothing is emitted.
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
