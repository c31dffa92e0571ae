// The chapters the continuous column holds: opening one, following the screen's chapter and its text, the
// entries and cards built for each block, and appending the next chapter as the reader nears the end.
#include "features/reader/surfaces/continuous/continuous_reader_column.h"

#include "core/state/novel_key.h"

#include "features/reader/layout/pagination.h"
#include "features/reader/presentation/providers/highlight_providers.h"

#include <QLoggingCategory>
#include <QVariantAnimation>
#include <algorithm>

// Keeps a list of chapter blocks and a flat list of entries (openers, paragraphs, separators,
// cards, end items) made from them. A chapter reported by the screen either replaces everything
// through startAfresh or updates the held block in place, while appendChapter loads the following
// chapter and adds it below. In-place changes follow one order: take the top-line anchor, change
// the blocks, rebuild the entries, then put the anchor back, because rebuilding resets the offset.
// A generation counter lets a load that was waiting notice that the column changed meanwhile. When
// the next chapter can't be appended, the pull state takes over and asks for it to be opened
// instead.
Q_LOGGING_CATEGORY(lcContinuous, "velmora.reader.continuous")

// ---- blocks ----

ContinuousBlock ContinuousReaderColumn::buildBlock(int chapterIdx, const QString &title, const QString &raw,
                                                   bool fromCache, const QVariantList &highlights) const
{
    // Works on the transformed text but keeps the raw text and the highlights as given, so
    // setTransformText can build the block again from its original input after the rules change.
    ContinuousBlock b;
    b.chapterIdx = chapterIdx;
    b.chapterTitle = title;
    b.rawContent = raw;
    b.content = m_transform ? m_transform(raw) : raw;
    // True when there is no transform or when it left this text unchanged.
    b.asStored = b.content == raw;
    b.slices = splitLongSlices(sliceParagraphs(b.content), kPieceChars, &b.paragraphOf);
    int ordinal = 0;
    // One ordinal is appended per slice, so the two lists run in parallel and a paragraph entry's
    // index serves for both. The running ordinal is declared outside the loop because it has to
    // carry over from slice to slice.
    b.sourceOrdinalOf.reserve(b.slices.size());
    for (const ParagraphSlice &slice : std::as_const(b.slices))
        b.sourceOrdinalOf.append(sourceParagraphOrdinal(slice, ordinal));
    b.givenHighlights = highlights;
    // The highlights are placed over the transformed text, with the raw text passed along because
    // the transform may have shifted or reworded what they cover.
    b.highlights = placeHighlightsOver(highlights, b.content, b.rawContent);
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
    // The old values are swapped out here because both are compared with the new ones further
    // down.
    const bool wasAlone = std::exchange(m_alone, alone);
    const int shownBefore = std::exchange(m_screenChapterIdx, chapterIdx);
    auto loaded = std::find_if(m_blocks.begin(), m_blocks.end(),
                               [&](const ContinuousBlock &b) { return b.chapterIdx == chapterIdx; });
    // The screen went to another chapter of its own accord (a chapter button, key or menu entry), not after
    // this column scrolled into it: the text goes there too, also when the column already holds that chapter
    // above or below the one read.
    const bool screenMoved = chapterIdx != shownBefore && chapterIdx != m_activeChapterIdx;
    // With chapter 4 shown before and 5 active, a report of 5 is the screen catching up and leaves
    // the text in place, while a report of 6 opens 6 afresh even if it is already held.
    if (loaded == m_blocks.end() || screenMoved) {
        open(chapterIdx, title, content, chapterCount, savedScrollPercent, fromCache, highlights);
        // Has to come after open(), since startAfresh clears this flag.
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
        std::optional<ContinuousAnchor> top = topLineAnchor();
        if (top && top->key.chapterIdx != chapterIdx)
            top.reset();
        // Copied out first because loaded points into m_blocks, which the next line replaces; the
        // iterator is then fetched again for the same reason.
        const ContinuousBlock kept = *loaded;
        m_blocks = {kept};
        loaded = m_blocks.begin();
        ++m_generation; // an append under way lands on a column that changed
        m_appending = false;
        m_boundaryChapterIdx = chapterIdx;
        if (loaded->rawContent != content) {
            // The old slices are saved before the block is overwritten, so the paragraph at the
            // top can be compared with its replacement.
            const QList<ParagraphSlice> oldSlices = loaded->slices;
            *loaded = buildBlock(chapterIdx, loaded->chapterTitle, content, loaded->fromCache, highlights);
            if (top) {
                const ContinuousKey k = top->key;
                // A point inside a paragraph keeps its meaning only if the same index still holds
                // the same text. If paragraph 12 was reworded, or the new text has just 10
                // paragraphs, startOf replaces the anchor.
                const bool keepsPoint = k.paragraphIdx < oldSlices.size() && k.paragraphIdx < loaded->slices.size()
                                        && oldSlices[k.paragraphIdx].text == loaded->slices[k.paragraphIdx].text;
                if (!keepsPoint)
                    *top = startOf(*top);
            }
        }
        rebuildEntries(top ? std::optional<ContinuousKey>(top->key) : std::nullopt);
        // The rebuild has just set the offset to 0, so the anchor is applied after it. Without
        // one, the top line belonged to a chapter that left, and the remaining chapter shows from
        // its top.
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
        std::optional<ContinuousAnchor> top = topLineAnchor();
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
        // Compared with the highlights as given, not with the placed ones, which can differ from
        // them merely through the transform.
        emit blocksChanged();
    } else if (loaded->givenHighlights != highlights) {
        setBlockHighlights(chapterIdx, highlights);
    }
}

void ContinuousReaderColumn::setTransformText(std::function<QString(const QString &)> transform, int revision)
{
    // The function is stored even when the revision is unchanged, so later blocks are built with
    // the newest one. Two std::function values can't be compared, so the revision decides whether
    // the held blocks need another look.
    m_transform = std::move(transform);
    if (revision == m_rulesRevision)
        return;
    m_rulesRevision = revision;
    std::optional<ContinuousAnchor> top = topLineAnchor();
    bool changed = false;
    for (ContinuousBlock &b : m_blocks) {
        // Blocks whose text comes out the same are left alone, and if that holds for all of them
        // the column is neither rebuilt nor moved.
        const QString text = m_transform ? m_transform(b.rawContent) : b.rawContent;
        if (text == b.content)
            continue;
        b = buildBlock(b.chapterIdx, b.chapterTitle, b.rawContent, b.fromCache, b.givenHighlights);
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
    // Raised before anything else changes, so an append still waiting for its chapter finds a
    // different number and discards what it loaded.
    ++m_generation;
    m_animation->stop();
    m_blocks = {block};
    m_activeChapterIdx = block.chapterIdx;
    m_boundaryChapterIdx = block.chapterIdx;
    // This and m_recap have to be set before the entries are rebuilt, because cardFilled reads
    // both to decide on the lastTime card.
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
    m_anchorSettle.reset();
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
    // NaN compares unequal to every number, itself included, so no offset can pass for the one
    // already reported.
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
    // Each entry is released by its index while the list still exists; clearing first would leave
    // nothing to release.
    for (int i = 0; i < m_entries.size(); ++i)
        release(i);
    m_entries.clear();
    for (int b = 0; b < m_blocks.size(); ++b)
        appendEntriesFor(b);
    m_hasCentre = false;
    m_centreEntry = 0;
    // A key that no longer matches a paragraph leaves the column without a centre and with entry 0
    // as the starting point.
    if (centre) {
        const int e = entryOf(*centre);
        if (e >= 0) {
            m_centreEntry = e;
            m_hasCentre = true;
        }
    }
    // The old range pointed into the list just thrown away, so it is emptied and the layout starts
    // from the centre entry.
    m_lo = m_hi = -1;
    m_offset = 0;
    m_turn.reset();
    scheduleLayout();
}

void ContinuousReaderColumn::appendEntriesFor(int b)
{
    // What follows the last block (end navigation, the finished card, the tail) belongs to the last block only:
    // the previous last block's end entries are rebuilt as those of a block with a successor.
    if (b > 0) {
        // Stops at the first entry that is not an end item, so the paragraphs above keep their
        // indexes and the reading position is not disturbed.
        while (!m_entries.isEmpty() && m_entries.last().block == b - 1
               && (m_entries.last().kind == EntryKind::endNav || m_entries.last().kind == EntryKind::card
                   || m_entries.last().kind == EntryKind::tail)) {
            release(int(m_entries.size()) - 1);
            m_entries.removeLast();
        }
        // Keeps the range inside the shortened list. With an opener, three paragraphs, endNav and
        // tail, the last index is 5; removing the two end items leaves four entries, so an m_hi of
        // 5 becomes 3.
        m_hi = std::min(m_hi, int(m_entries.size()) - 1);
        appendEndEntriesFor(b - 1, false);
    }
    if (b == 0 && cardFilled(CardSlot::lastTime, b, false))
        m_entries.append({EntryKind::card, b, int(CardSlot::lastTime)});
    if (b > 0)
        m_entries.append({EntryKind::separator, b});
    m_entries.append({EntryKind::opener, b});
    // A paragraph entry's para is its index into the block's slices, which is what entryOf looks
    // for.
    for (int p = 0; p < m_blocks[b].slices.size(); ++p)
        m_entries.append({EntryKind::paragraph, b, p});
    appendEndEntriesFor(b, true);
}

// The order of the appends is the order on screen. A last block gets endNav and perhaps the
// finished card, then the note and comments, then the tail; a block with a successor gets at most
// autoAdvance, the note and the comments.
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
    // A slot without a delegate counts as empty whatever its other conditions say, so no entry is
    // made for it.
    if (!m_cardDelegates[int(slot)])
        return false;
    switch (slot) {
    case CardSlot::lastTime:
        // Belongs to the first block, and only when the chapter was opened close to its start: a
        // saved position of 0.02 shows it, 0.03 does not.
        return b == 0 && m_recap && m_openPercent < 0.03;
    case CardSlot::finished:
        // Chapters count from 0, so with 10 chapters this holds from index 9 on.
        return last && m_blocks[b].chapterIdx >= m_chapterCount - 1;
    case CardSlot::autoAdvance:
        // Accessible navigation swaps the cards between chapters: autoAdvance appears with it,
        // while the note and the comments give way.
        return !last && m_accessibleNavigation;
    case CardSlot::endNote:
        return m_showEndNote && !m_accessibleNavigation;
    case CardSlot::endComments:
        // Where the reader's bar offers comments: the service's novels (no book, no local novel).
        return m_showEndComments && !m_accessibleNavigation && hasCommunityComments(m_familyKey);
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
    // Setting or removing a delegate changes what cardFilled answers, so the entries have to be
    // rebuilt.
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
    // Until the saved position has been restored there is no reading position worth keeping, so a
    // plain rebuild is enough.
    if (!m_restored) {
        rebuildEntries(std::nullopt);
        return;
    }
    const std::optional<ContinuousAnchor> top = topLineAnchor();
    if (!top || !recenterOn(top->key)) {
        rebuildEntries(std::nullopt);
        return;
    }
    keepAnchor(*top);
}

QStringList ContinuousReaderColumn::cardSlots() const
{
    // Indexed by the slot number stored in a card entry's para, so the names must stay in the
    // order of the CardSlot values. The note of chapter index 4 comes out as "endNote:4".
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
    // Counts card entries only, keeping step with the list from cardSlots, which walks the same
    // entries in the same order.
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
    // The target chapter is read from the item whose signal triggered this slot; without such a
    // sender nothing happens.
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
    // Called before the extents are read, so the target is limited by the column as it stands
    // after extending.
    extend();
    animateTo(scrollOffsetForChapterStart(m_screenReaderObstruction, *reveal, maxExtent(), minExtent()), 380);
}

// Matches by chapter index rather than by block position, so a key taken before a rebuild still
// finds its paragraph afterwards. Returns -1 when the chapter is not held or the paragraph index
// does not exist.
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
    // In a card entry para is a slot number, so the result names a paragraph only for paragraph
    // entries.
    return {m_blocks[e.block].chapterIdx, e.para};
}

// ---- appending ----

void ContinuousReaderColumn::maybeAppendNext()
{
    if (!m_seamless || m_appending || m_nextUnavailable || m_blocks.isEmpty() || !m_loader)
        return;
    const double remaining = maxExtent() - m_offset;
    // Before the column has a height, no value is passed instead of 0, leaving the distance to
    // appendTriggerDistance.
    const double trigger = appendTriggerDistance(height() > 0 ? std::optional<double>(height()) : std::nullopt);
    // With 10 chapters, a last block of index 8 brings in 9, and a last block of 9 brings in
    // nothing.
    if (remaining <= trigger && m_blocks.last().chapterIdx < m_chapterCount - 1)
        appendChapter(m_blocks.last().chapterIdx + 1); // runs to its first wait; finishes on its own
}

QCoro::Task<bool> ContinuousReaderColumn::appendChapter(int n)
{
    // Chapters are added strictly in sequence, one at a time, so a request that skips ahead or
    // arrives during another append is turned down. The result is true only when the chapter was
    // really added.
    if (m_appending || m_blocks.isEmpty() || n != m_blocks.last().chapterIdx + 1
        || m_blocks.last().chapterIdx >= m_chapterCount - 1 || !m_loader)
        co_return false;
    m_appending = true;
    // The column can be destroyed while the load is waiting, so what the checks after the wait
    // need is held in locals of the coroutine.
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
    // Has to come before any member is touched, since after the wait this may point to a destroyed
    // object.
    if (!self)
        co_return false;
    m_appending = false;
    // No body means the chapter can't be appended from here. Marking it unavailable stops further
    // tries on scrolling and lets the pull ask for it.
    if (!body) {
        m_nextUnavailable = true;
        emit pullChanged();
        continueTurn(); // a turn waiting past the end stops there
        co_return false;
    }
    // The chapter fits only below the block that was last when loading began; after a fresh start
    // or a dropped block it would land under the wrong text.
    if (generation != m_generation || m_blocks.isEmpty() || m_blocks.last().chapterIdx != lastBefore)
        co_return false;
    // Showing the chapter by itself may have been switched on during the wait, so it is checked
    // again here.
    if (m_alone) {
        m_nextUnavailable = true;
        emit pullChanged();
        continueTurn();
        co_return false;
    }
    m_blocks.append(buildBlock(n, body->title, body->content, body->fromCache, body->highlights));
    // Runs after the block is in the list, because it reads the slices by index and turns the
    // previous block's end items into those of a block with a successor.
    appendEntriesFor(int(m_blocks.size()) - 1);
    m_recheckAppend = true;
    emit blocksChanged();
    emit prefetchFrom(n);
    scheduleLayout();
    continueTurn(); // a turn waiting past the end goes on into the chapter appended
    co_return true;
}

bool ContinuousReaderColumn::canPullForNext() const
{
    // Once a pull has fired it stays blocked until startAfresh clears m_pullFired, so one chapter
    // is not requested twice.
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
        // Checked again on release, because the next chapter may have become unavailable to the
        // pull since it was armed.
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
        // Set before the signal goes out, so a call arriving while it is handled finds the pull
        // already spent. The position is not checked here; that is left to the caller.
        m_pullFired = true;
        emit openChapterRequested(m_blocks.last().chapterIdx + 1);
    }
}
