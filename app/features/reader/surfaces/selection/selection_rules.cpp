/*
 * Decides which actions a text selection offers, how they are split over the toolbar's lines, and
 * when a resting pointer counts as a hold. The free functions keep no state: one applicability
 * check feeds the list of shown pills, which is then divided into the main and the further line.
 * The hold tracker is a small state machine that owns no timer. Its answers tell the caller to
 * keep, restart or cancel one, and the caller reports back through `fired` once the action has
 * run.
 */
#include "features/reader/surfaces/selection/selection_rules.h"

#include "features/dictionary/domain/dictionary_model.h"
#include "features/library/domain/search_folding.h"
#include "features/reader/domain/reader_theme.h"
#include "features/reader/layout/paragraph_slice.h"

#include <QLineF>
#include <QRegularExpression>

bool isSearchInBookCandidate(const ReaderSelection &selection)
{
    // The limit counts the trimmed text, so 100 characters with spaces around them still pass.
    const QString t = trimReaderWhiteSpace(selection.text);
    if (selection.entries.size() > 1 || t.size() > 100)
        return false;
    return isSearchableQuery(t);
}

bool isSelectionActionApplicable(SelectionQuickAction action, const ReaderSelection &selection,
                                 const SelectionOffers &offers, bool overlapsHighlight)
{
    // Tested before the switch, so even copy is refused over a stored highlight.
    if (overlapsHighlight)
        return false;
    const bool single = selection.entries.size() <= 1;
    switch (action) {
    case SelectionQuickAction::off:
        return false;
    case SelectionQuickAction::copy:
        return true;
    case SelectionQuickAction::translate:
    case SelectionQuickAction::quickTranslate:
    case SelectionQuickAction::systemTranslate:
        return offers.translate;
    case SelectionQuickAction::speak:
        return offers.speak;
    case SelectionQuickAction::readFromHere:
        return offers.readFromHere;
    case SelectionQuickAction::dictionary:
        return offers.lookUp && single && isDictionaryLookupCandidate(selection.text);
    case SelectionQuickAction::characterNote:
        // The story companion's entry judges its own names; here its presence and one paragraph count too.
        return offers.characterNote && single && !trimReaderWhiteSpace(selection.text).isEmpty()
            && (!offers.characterNoteCandidate || offers.characterNoteCandidate(selection.text));
    case SelectionQuickAction::search:
        return offers.search && isSearchInBookCandidate(selection);
    case SelectionQuickAction::ask:
        return offers.ask && !trimReaderWhiteSpace(selection.text).isEmpty();
    case SelectionQuickAction::speedRead:
        return offers.speedRead;
    case SelectionQuickAction::ttsRule:
        return offers.ttsRule && single;
    case SelectionQuickAction::termRule:
        return offers.termRule && single;
    case SelectionQuickAction::highlight:
        // Several paragraphs are fine as long as they lie in one chapter.
        return !selection.spansChapters;
    }
    return false;
}

QString defaultHighlightKey(const QList<QRgb> &customColors, const QStringList &hiddenBuiltInKeys)
{
    for (const HighlightSwatch &s : builtInHighlightSwatches())
        if (!hiddenBuiltInKeys.contains(s.key))
            return s.key;
    // Reached only when every built-in colour is hidden.
    if (!customColors.isEmpty())
        return hexKeyFromColor(customColors.first());
    return QStringLiteral("gold");
}

QList<SelectionQuickAction> shownSelectionPills(const ReaderSelection &selection, const SelectionOffers &offers)
{
    QList<SelectionQuickAction> shown;
    for (SelectionQuickAction a : selectionToolbarActions()) {
        if (a == SelectionQuickAction::highlight)
            continue; // the colour line, not a pill
        // Passes false for the overlap, so the pills are those of a selection that touches no
        // stored highlight.
        if (isSelectionActionApplicable(a, selection, offers, false))
            shown << a;
    }
    return shown;
}

SelectionToolbarLines selectionToolbarLines(const QList<SelectionQuickAction> &shown,
                                            const QList<SelectionQuickAction> &mainList,
                                            const QList<SelectionQuickAction> &hidden)
{
    SelectionToolbarLines lines;
    // The main line follows the user's order and drops repeats: shown {copy, speak, search} with
    // list {search, copy, search} gives {search, copy}, and speak goes to the second line unless
    // hidden.
    for (SelectionQuickAction a : mainList)
        if (shown.contains(a) && !hidden.contains(a) && !lines.main.contains(a))
            lines.main << a;
    for (SelectionQuickAction a : shown)
        if (!hidden.contains(a) && !mainList.contains(a))
            lines.more << a;
    // Copy is added here even if the user hid it.
    if (lines.main.isEmpty() && lines.more.isEmpty())
        lines.main << SelectionQuickAction::copy;
    return lines;
}

std::optional<int> firstOverlappingHighlight(const QList<StoredHighlightRange> &highlights, int start, int end)
{
    // Both ends are half-open: a highlight [5, 10) misses [10, 12) because 10 < 10 fails, but
    // meets [9, 12). The result is an index into the list, not the highlight's id.
    for (int i = 0; i < highlights.size(); ++i)
        if (highlights[i].start < end && start < highlights[i].end)
            return i;
    return std::nullopt;
}

SelectionHoldTracker::Down SelectionHoldTracker::pointerDown(int id, QPointF pos, qint64 ms)
{
    Down out;
    for (const auto &[other, at] : m_downs)
        if (other != id && std::abs(at - ms) <= 200)
            out.secondFinger = true;
    // Dropping the old entry first keeps one time stamp per pointer when an id goes down again
    // without a release.
    m_downs.removeIf([id](const auto &d) { return d.first == id; });
    m_downs.append({id, ms});
    // A second finger ends the watch, so the later release of either pointer reports `wasWatched`
    // as false.
    if (out.secondFinger) {
        m_watched.reset();
        m_fired = false;
        m_clearAfter = false;
        return out;
    }
    // The first pointer keeps the watch; one landing more than 200 ms later is recorded but does
    // not take over.
    if (m_enabled && !m_watched) {
        m_watched = id;
        m_origin = pos;
        m_fired = false;
        m_clearAfter = false;
        out.watched = true;
    }
    return out;
}

SelectionHoldTracker::Timer SelectionHoldTracker::pointerMove(int id, QPointF pos, bool registryEmpty)
{
    if (!m_watched || *m_watched != id || m_fired)
        return Timer::keep;
    // The origin stays put below the threshold, so slow drift adds up: 8 px and then 5 px the same
    // way make 13 and restart the wait.
    if (QLineF(m_origin, pos).length() < 12)
        return Timer::keep;
    m_origin = pos;
    return registryEmpty ? Timer::keep : Timer::restart;
}

SelectionHoldTracker::Timer SelectionHoldTracker::registryChanged(bool registryEmpty)
{
    // Once the action has fired, selection changes, including those it causes itself, no longer
    // touch the timer.
    if (!m_watched || m_fired)
        return Timer::keep;
    return registryEmpty ? Timer::cancel : Timer::restart;
}

void SelectionHoldTracker::fired(bool clearAfter)
{
    // The pointer stays watched, so its release can still report what happened, while
    // `timerElapsed` now answers false.
    m_fired = true;
    m_clearAfter = clearAfter;
}

SelectionHoldTracker::Up SelectionHoldTracker::pointerUp(int id)
{
    // Done before the watch check, since unwatched pointers are listed too and a stale entry could
    // pass for a second finger.
    m_downs.removeIf([id](const auto &d) { return d.first == id; });
    Up out;
    if (!m_watched || *m_watched != id)
        return out;
    out.wasWatched = true;
    out.hadFired = m_fired;
    out.clearAfter = m_fired && m_clearAfter;
    // The answer is filled in above, before this reset clears the state for the next press.
    m_watched.reset();
    m_fired = false;
    m_clearAfter = false;
    return out;
}
