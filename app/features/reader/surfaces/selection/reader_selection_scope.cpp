/*
 * Selects text across the reader's paragraphs and runs the toolbar, popup, hold and highlight
 * actions on it. A drag goes from beginDrag through dragTo to endDrag, and selectRange gives each
 * built paragraph its piece. The registry's change signal comes back to onRegistryChanged, which
 * keeps the menu, the popup and the hold timer in step. Actions resolve the selection from the
 * registry when they run and reach the rest of the app through the callbacks in m_actions.
 * rebuildMenu sets m_managed, the highlight under the selection, which the highlight methods then
 * work on.
 */
#include "features/reader/surfaces/selection/reader_selection_scope.h"

#include "features/dictionary/domain/dictionary_model.h"
#include "features/reader/domain/reader_theme.h"
#include "features/reader/surfaces/paragraph/reader_paragraph_item.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineF>
#include <QMouseEvent>
#include <QQuickWindow>
#include <limits>
#include <tuple>

namespace {

struct PillInfo {
    SelectionQuickAction action;
    const char *label;
    const char *icon;
};

// The order here is not the order shown, as pillList follows its input. The actions off,
// highlight, quickTranslate and systemTranslate have no entry; holdOptions brings its own rows for
// them.
const QList<PillInfo> &pillInfos()
{
    static const QList<PillInfo> infos = {
        {SelectionQuickAction::copy, "readerSelectionCopy", "content_copy"},
        {SelectionQuickAction::translate, "readerTranslate", "translate"},
        {SelectionQuickAction::dictionary, "readerSelectionDictionary", "menu_book"},
        {SelectionQuickAction::characterNote, "readerSelectionCharacter", "badge"},
        {SelectionQuickAction::search, "readerActionSearch", "search"},
        {SelectionQuickAction::ask, "readerSelectionAskOndrel", "question_answer"},
        {SelectionQuickAction::speak, "readerSelectionSpeak", "volume_up"},
        {SelectionQuickAction::readFromHere, "readerSelectionReadFromHere", "play_circle_outline"},
        {SelectionQuickAction::speedRead, "readerSelectionSpeedRead", "speed"},
        {SelectionQuickAction::ttsRule, "readerSelectionPronounce", "record_voice_over"},
        {SelectionQuickAction::termRule, "readerTermSelection", "find_replace"},
    };
    return infos;
}

// Keeps the caller's order and silently leaves out an action without an entry in pillInfos;
// holdOptions relies on that empty answer.
QVariantList pillList(const QList<SelectionQuickAction> &actions)
{
    QVariantList out;
    for (SelectionQuickAction a : actions)
        for (const PillInfo &p : pillInfos())
            if (p.action == a)
                out << QVariantMap{{QStringLiteral("key"), selectionQuickActionKey(a)},
                                   {QStringLiteral("label"), QString::fromLatin1(p.label)},
                                   {QStringLiteral("icon"), QString::fromLatin1(p.icon)},
                                   {QStringLiteral("outlined"), selectionActionIconOutlined(a)}};
    return out;
}

// Ends the "more" line, so that line (and the toggle that opens it) is never empty: the way to the toolbar's
// editor from the reader.
QVariantMap customisePill()
{
    return {{QStringLiteral("key"), QStringLiteral("customise")},
            {QStringLiteral("label"), QStringLiteral("readerSelectionCustomise")},
            {QStringLiteral("icon"), QStringLiteral("tune")}};
}

// Unknown keys are skipped and a repeated key keeps its first place: A, B, A gives A, B.
QList<SelectionQuickAction> actionList(const QVariant &v)
{
    QList<SelectionQuickAction> out;
    for (const QString &key : v.toStringList())
        if (const auto a = selectionQuickActionFromKey(key); a && !out.contains(*a))
            out << *a;
    return out;
}

// Reads each colour as 64 bits because an opaque ARGB value does not fit a signed int: 0xFFFFD43B
// is 4294956091. The same colour stored as the negative -11205 narrows to the same 32 bits.
QList<QRgb> colorList(const QVariant &v)
{
    QList<QRgb> out;
    for (const QVariant &c : v.toList())
        out << QRgb(c.toLongLong());
    return out;
}

// Compares chapter first, then slice start, then offset, so (1, 0, 50) lies before (1, 200, 0).
// Equal positions are not before each other, which the negated calls use as "at or after".
bool before(int c1, int s1, int o1, int c2, int s2, int o2)
{
    return std::tuple(c1, s1, o1) < std::tuple(c2, s2, o2);
}

} // namespace

ReaderSelectionScope::ReaderSelectionScope(QQuickItem *parent) : QQuickItem(parent)
{
    // Without this childMouseEventFilter would not see the presses that go to the paragraphs.
    setFiltersChildMouseEvents(true);
    setFlag(ItemIsFocusScope, false);
    m_holdTimer.setSingleShot(true);
    m_holdTimer.setInterval(1000);
    connect(&m_holdTimer, &QTimer::timeout, this, &ReaderSelectionScope::onHoldElapsed);
}

ReaderSelectionScope::~ReaderSelectionScope()
{
    m_holdTimer.stop();
}

// The search starts at the parent, so a scope passed in is never its own answer; the nearest
// enclosing one wins. A null item gives null.
ReaderSelectionScope *ReaderSelectionScope::of(const QQuickItem *item)
{
    for (QQuickItem *p = item ? item->parentItem() : nullptr; p; p = p->parentItem())
        if (auto *scope = qobject_cast<ReaderSelectionScope *>(p))
            return scope;
    return nullptr;
}

void ReaderSelectionScope::setRegistry(ReaderSelectionRegistry *registry)
{
    if (m_registry == registry)
        return;
    // The old registry must stop driving this scope, or its changes would still move the menu and
    // the hold timer here.
    if (m_registry)
        disconnect(m_registry, nullptr, this, nullptr);
    m_registry = registry;
    if (m_registry)
        connect(m_registry, &ReaderSelectionRegistry::changed, this, &ReaderSelectionScope::onRegistryChanged);
    // The anchor belongs to a selection in the old registry, so a later extending press must not
    // start from it.
    m_anchor.reset();
    hideMenu();
    emit registryChanged();
    emit selectionChanged();
}

void ReaderSelectionScope::setPrefs(const QVariantMap &prefs)
{
    if (prefs == m_prefs)
        return;
    m_prefs = prefs;
    // Only the key of off stops the watching. A preference that names no known action leaves the
    // hold on, so that runQuickAction can ask through the picker.
    m_hold.setEnabled(prefs.value(QStringLiteral("selectionLongPressAction")).toString()
                      != selectionQuickActionKey(SelectionQuickAction::off));
    emit prefsChanged();
    if (m_menuVisible)
        rebuildMenu();
}

void ReaderSelectionScope::setActions(ReaderSelectionActions actions)
{
    m_actions = std::move(actions);
    // The pills depend on which callbacks are set, so an open menu has to be built again.
    if (m_menuVisible)
        rebuildMenu();
}

// For the callbacks, being set is what makes an action offered: the owner withdraws a pill by
// leaving its callback empty. characterNoteCandidate is passed on as it is.
SelectionOffers ReaderSelectionScope::offers() const
{
    SelectionOffers o;
    o.translate = bool(m_actions.translate);
    o.speak = bool(m_actions.speak);
    o.readFromHere = bool(m_actions.readFromHere);
    o.lookUp = bool(m_actions.lookUp);
    o.search = bool(m_actions.searchInBook);
    o.speedRead = m_actions.speedRead.has_value();
    o.ttsRule = bool(m_actions.ttsRule);
    o.termRule = bool(m_actions.termRule);
    o.ask = bool(m_actions.ask);
    o.characterNote = bool(m_actions.characterNote);
    o.characterNoteCandidate = m_actions.characterNoteCandidate;
    return o;
}

// Walks the item tree with a stack, taking the last item first, so the result is not in reading
// order and callers must compare positions themselves. Paragraphs without text are left out, and
// nothing below a paragraph is searched.
QList<ReaderParagraphItem *> ReaderSelectionScope::paragraphs() const
{
    QList<ReaderParagraphItem *> out;
    QList<QQuickItem *> todo = childItems();
    while (!todo.isEmpty()) {
        QQuickItem *item = todo.takeLast();
        if (auto *p = qobject_cast<ReaderParagraphItem *>(item)) {
            if (!p->text().isEmpty())
                out << p;
            continue;
        }
        todo << item->childItems();
    }
    return out;
}

// Answers the paragraph under a scene position, or else the nearest one, so a drag goes on through
// margins and gaps. Hidden paragraphs and those outside the scope's area do not count; null means
// none is left.
ReaderParagraphItem *ReaderSelectionScope::paragraphAt(QPointF scenePos) const
{
    const QRectF visibleArea = mapRectToScene(boundingRect());
    ReaderParagraphItem *best = nullptr;
    double bestDistance = std::numeric_limits<double>::max();
    for (ReaderParagraphItem *p : paragraphs()) {
        if (!p->isVisible() || p->opacity() <= 0)
            continue;
        const QRectF r = p->mapRectToScene(p->boundingRect());
        if (!r.intersects(visibleArea))
            continue;
        if (r.contains(scenePos))
            return p;
        // Between paragraphs and beside the text: the nearest one, its own column first.
        const double dx = scenePos.x() < r.left() ? r.left() - scenePos.x()
                          : scenePos.x() > r.right() ? scenePos.x() - r.right() : 0;
        const double dy = scenePos.y() < r.top() ? r.top() - scenePos.y()
                          : scenePos.y() > r.bottom() ? scenePos.y() - r.bottom() : 0;
        // Sideways distance counts four times: a paragraph 10 to the side scores 40 and loses to
        // one 30 above or below in the pointer's own column, which scores 30.
        const double d = dx * 4 + dy;
        if (d < bestDistance) {
            bestDistance = d;
            best = p;
        }
    }
    return best;
}

// Places a character by chapter, slice and offsets within the slice. The start is clamped first,
// so the range for the end is valid: in a text of 10, the character 12..13 becomes the empty
// 10..10.
ReaderSelectionScope::Point ReaderSelectionScope::pointOf(ReaderParagraphItem *paragraph, std::pair<int, int> character)
{
    const int length = int(paragraph->text().size());
    const int start = std::clamp(character.first, 0, length);
    return {paragraph->property("chapterIdx").toInt(), paragraph->property("sliceStart").toInt(), start,
            std::clamp(character.second, start, length)};
}

void ReaderSelectionScope::beginDrag(ReaderParagraphItem *paragraph, std::pair<int, int> character, bool extend)
{
    // Must be set before the selection is cleared below: the registry's change arrives in
    // onRegistryChanged, which drops the anchor of an empty selection unless a drag is running.
    m_dragging = true;
    hideMenu();
    const Point here = pointOf(paragraph, character);
    // Extending needs both an anchor and a live selection; otherwise the press starts a new
    // selection here.
    if (extend && m_anchor && hasSelection()) {
        selectCharacters(*m_anchor, here);
        return;
    }
    m_anchor = here;
    clearSelection();
}

void ReaderSelectionScope::dragTo(QPointF scenePos)
{
    if (!m_anchor)
        return;
    ReaderParagraphItem *p = paragraphAt(scenePos);
    if (!p)
        return;
    // characterAt expects the paragraph's own coordinates, while the drag is reported in scene
    // coordinates.
    const QPointF local = p->mapFromScene(scenePos);
    selectCharacters(*m_anchor, pointOf(p, p->characterAt(local.x(), local.y())));
}

void ReaderSelectionScope::selectCharacters(const Point &anchor, const Point &focus)
{
    // From the start of the earlier character to the end of the later one, whichever way the drag went.
    const bool forward = !before(focus.chapter, focus.slice, focus.offset, anchor.chapter, anchor.slice, anchor.offset);
    // Both end characters are included: an anchor at 8..9 dragged back to 3..4 selects 3..9, and
    // dragging the other way gives the same range.
    const Point &first = forward ? anchor : focus;
    const Point &last = forward ? focus : anchor;
    selectRange(first.chapter, first.slice, first.offset, last.chapter, last.slice, last.end);
}

// A press without a drag opens no menu, even when a selection exists.
void ReaderSelectionScope::endDrag(bool dragged)
{
    m_dragging = false;
    if (dragged && hasSelection())
        showMenu();
}

// Gives each built paragraph its part of the range. The ends may come in either order. From offset
// 5 in slice 100 to offset 7 in slice 300, slice 100 gets 5 to its end, slice 200 its whole text
// and slice 300 gets 0..7.
void ReaderSelectionScope::selectRange(int anchorChapter, int anchorSlice, int anchorOffset, int focusChapter,
                                       int focusSlice, int focusOffset)
{
    Point lo{anchorChapter, anchorSlice, anchorOffset};
    Point hi{focusChapter, focusSlice, focusOffset};
    if (before(hi.chapter, hi.slice, hi.offset, lo.chapter, lo.slice, lo.offset))
        std::swap(lo, hi);
    for (ReaderParagraphItem *p : paragraphs()) {
        const int c = p->property("chapterIdx").toInt();
        const int s = p->property("sliceStart").toInt();
        const int len = int(p->text().size());
        // The offsets are left at 0 on purpose: this compares whole slices, so the first and last
        // paragraphs count as inside whatever their offsets are.
        const bool afterLo = !before(c, s, 0, lo.chapter, lo.slice, 0);
        const bool beforeHi = !before(hi.chapter, hi.slice, 0, c, s, 0);
        // Paragraphs outside the range are cleared explicitly, since a shrinking drag leaves
        // behind pieces selected by an earlier call.
        if (!afterLo || !beforeHi) {
            p->select(-1, -1);
            continue;
        }
        const int start = (c == lo.chapter && s == lo.slice) ? std::clamp(lo.offset, 0, len) : 0;
        const int end = (c == hi.chapter && s == hi.slice) ? std::clamp(hi.offset, 0, len) : len;
        // A range ending at offset 0 of a paragraph takes nothing from it, so that paragraph is
        // cleared and not given an empty selection.
        if (end > start)
            p->select(start, end);
        else
            p->select(-1, -1);
    }
}

// Feeds presses, moves and releases to the hold tracker and starts or stops the timer on its word.
// It never takes an event, so the paragraphs still handle their own drags.
bool ReaderSelectionScope::childMouseEventFilter(QQuickItem *item, QEvent *event)
{
    Q_UNUSED(item);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *me = static_cast<QSinglePointEvent *>(event); // a touch press is no QMouseEvent
        if (me->button() != Qt::LeftButton)
            break;
        const SelectionHoldTracker::Down down = m_hold.pointerDown(0, me->scenePosition(), qint64(me->timestamp()));
        // A second finger ends the hold and drops the selection made so far.
        if (down.secondFinger) {
            m_holdTimer.stop();
            clearSelection();
        }
        break;
    }
    case QEvent::MouseMove: {
        auto *me = static_cast<QSinglePointEvent *>(event); // a touch press is no QMouseEvent
        // The tracker also hears whether anything is selected, as the hold acts on a selection.
        const auto t = m_hold.pointerMove(0, me->scenePosition(), !hasSelection());
        if (t == SelectionHoldTracker::Timer::restart)
            m_holdTimer.start();
        break;
    }
    case QEvent::MouseButtonRelease: {
        const SelectionHoldTracker::Up up = m_hold.pointerUp(0);
        if (up.wasWatched)
            m_holdTimer.stop();
        if (up.hadFired) {
            // After the paragraphs have had the release: clear after a consuming action, else only hide.
            const bool clear = up.clearAfter;
            // The zero timer runs from the event loop, after this release has been delivered. With
            // the scope as its context, the call is dropped if the scope is destroyed first.
            QTimer::singleShot(0, this, [this, clear] {
                if (clear)
                    clearSelection();
                else
                    hideMenu();
            });
        }
        break;
    }
    default:
        break;
    }
    return false; // watch only
}

// Takes Escape and the copy shortcut only while something is selected; otherwise they go on to the
// base class like any other key. Copying by key keeps the selection.
void ReaderSelectionScope::keyPressEvent(QKeyEvent *event)
{
    if (hasSelection() && event->key() == Qt::Key_Escape) {
        clearSelection();
        event->accept();
        return;
    }
    if (hasSelection() && event->matches(QKeySequence::Copy)) {
        copySelection();
        event->accept();
        return;
    }
    QQuickItem::keyPressEvent(event);
}

// Brings everything that depends on the selection up to date after a registry change, whether it
// came from a drag, a clear or a paragraph. An empty selection takes down the menu and the popup;
// a live one refreshes whichever is open.
void ReaderSelectionScope::onRegistryChanged()
{
    emit selectionChanged();
    // The tracker decides whether this change starts the one-second wait again, ends it or leaves
    // it running.
    switch (m_hold.registryChanged(!hasSelection())) {
    case SelectionHoldTracker::Timer::restart:
        m_holdTimer.start();
        break;
    case SelectionHoldTracker::Timer::cancel:
        m_holdTimer.stop();
        break;
    case SelectionHoldTracker::Timer::keep:
        break;
    }
    if (!hasSelection()) {
        // During a drag the selection can be empty for a while, right after the press for one, and
        // the anchor is still needed then.
        if (!m_dragging)
            m_anchor.reset();
        hideMenu();
        dismissQuick();
    } else if (m_menuVisible) {
        rebuildMenu();
    }
    // The popup follows the selection: its new text, at its new place.
    if (!m_quickText.isEmpty()) {
        const std::optional<ReaderSelection> sel = m_registry ? m_registry->resolve() : std::nullopt;
        if (!sel) {
            dismissQuick();
            return;
        }
        // The bounds must be new before menuChanged goes out, or its listeners would place the
        // popup at the old spot. rebuildMenu measures only for an open menu.
        computeBounds();
        emit menuChanged();
        if (sel->text != m_quickText) {
            m_quickText = sel->text;
            emit quickChanged();
        }
    }
}

// One URL shared by all scopes in the process, handed out by reference so that a caller can set
// it.
QUrl &ReaderSelectionScope::quickCardSlot()
{
    static QUrl card;
    return card;
}

// A non-empty m_quickText is what marks the popup as open. The press is forgotten even with no
// popup open, so its release cannot count as a tap on a later one.
void ReaderSelectionScope::dismissQuick()
{
    m_quickPress.reset();
    if (m_quickText.isEmpty())
        return;
    m_quickText.clear();
    emit quickChanged();
}

// Measures the selection again while the popup is open, without a registry change, and signals
// only when the place differs.
void ReaderSelectionScope::refreshQuick()
{
    if (m_quickText.isEmpty())
        return;
    const QRectF was = m_bounds;
    computeBounds();
    if (m_bounds != was)
        emit menuChanged();
    // Empty bounds do not close the popup at once: they are measured again on the next turn of the
    // event loop, and only a second empty result dismisses it. The flag keeps repeated calls from
    // queuing more than one check.
    if (!m_bounds.isEmpty() || m_quickDismissScheduled)
        return;
    m_quickDismissScheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_quickDismissScheduled = false;
        computeBounds();
        if (m_bounds.isEmpty())
            dismissQuick();
    });
}

void ReaderSelectionScope::openQuickInSheet()
{
    // Copied first, because dismissQuick clears m_quickText.
    const QString text = m_quickText;
    dismissQuick();
    if (!text.isEmpty() && m_actions.translate)
        m_actions.translate(text);
}

void ReaderSelectionScope::quickPointerDown(QPointF pos)
{
    m_quickPress = pos;
    m_quickWatch.start();
    // While the popup shows, a press and its release belong to it, not to the reader below.
    ReaderPointerSerial::claimPress();
}

void ReaderSelectionScope::quickPointerUp(QPointF pos)
{
    // The claim is dropped before the early returns, so it ends with the release whatever the
    // popup's state is.
    ReaderPointerSerial::dropClaim();
    // Taking the press out leaves none behind, so one press can answer one release only.
    // dismissQuick may already have removed it.
    const std::optional<QPointF> press = std::exchange(m_quickPress, std::nullopt);
    if (!press || m_quickText.isEmpty())
        return;
    if (!isQuickTranslationOutsideTap(m_quickWatch.nsecsElapsed() / 1000, *press, pos))
        return;
    dismissQuick();
}

// A tap lasts at most 250 ms and moves at most 18 units in a straight line, both limits included.
// A move of 10 by 12 is about 15.6 long and passes at 200000 microseconds, but not at 300000.
bool isQuickTranslationOutsideTap(qint64 elapsedUs, QPointF press, QPointF release)
{
    return elapsedUs <= 250000 && QLineF(press, release).length() <= 18.0;
}

void ReaderSelectionScope::showMenu()
{
    if (!hasSelection())
        return;
    // Set before the rebuild, which can only keep the menu visible or take it down, never open it.
    m_menuVisible = true;
    rebuildMenu();
}

void ReaderSelectionScope::hideMenu()
{
    if (!m_menuVisible)
        return;
    // m_menu and m_managed stay as they were: pickColor, requestNote and the other highlight
    // methods hide the menu first and use m_managed afterwards.
    m_menuVisible = false;
    emit menuChanged();
}

void ReaderSelectionScope::clearSelection()
{
    for (ReaderParagraphItem *p : paragraphs())
        p->select(-1, -1);
    if (m_registry)
        m_registry->clear(); // pieces of paragraphs no longer built
    hideMenu();
}

// With nothing to copy it answers false, leaves the clipboard alone and sends no copied signal.
bool ReaderSelectionScope::copySelection()
{
    const std::optional<ReaderSelection> sel = m_registry ? m_registry->resolve() : std::nullopt;
    if (!sel || sel->text.isEmpty())
        return false;
    QGuiApplication::clipboard()->setText(sel->text);
    emit copied();
    return true;
}

QVariantList ReaderSelectionScope::highlightRows(int chapterIdx) const
{
    QVariantList rows;
    // Called by name, so the source needs an invokable highlightsFor(int) that returns a
    // QVariantList. Without a source the rows stay empty, and no highlight is found.
    if (m_highlightSource)
        QMetaObject::invokeMethod(m_highlightSource, "highlightsFor", Q_RETURN_ARG(QVariantList, rows),
                                  Q_ARG(int, chapterIdx));
    return rows;
}

std::optional<QVariantMap> ReaderSelectionScope::overlappingHighlight(const ReaderSelection &sel) const
{
    // A selection running into the next chapter is tested with its first chapter's range.
    const QVariantList rows = highlightRows(sel.chapterIdx);
    QList<StoredHighlightRange> ranges;
    for (const QVariant &v : rows) {
        const QVariantMap m = v.toMap();
        ranges << StoredHighlightRange{m.value(QStringLiteral("id")).toLongLong(), m.value(QStringLiteral("start")).toInt(),
                                       m.value(QStringLiteral("end")).toInt()};
    }
    // The index fits both lists, as each row added exactly one range in the same order.
    const std::optional<int> i = firstOverlappingHighlight(ranges, sel.startOffset, sel.endOffset);
    if (!i)
        return std::nullopt;
    QVariantMap row = rows[*i].toMap();
    // The row gets its chapter here because the whole map is later passed on, to shareHighlight
    // for one.
    row.insert(QStringLiteral("chapterIdx"), sel.chapterIdx);
    return row;
}

// Unites the selection's rectangles in the scope's coordinates and clips them to the scope. The
// result is empty when nothing is selected in a built paragraph or the selection lies wholly
// outside the visible area, and callers use that as "cannot be placed".
void ReaderSelectionScope::computeBounds()
{
    QRectF bounds;
    for (ReaderParagraphItem *p : paragraphs())
        for (const QRectF &r : p->selectionRects())
            bounds = bounds.united(mapRectFromItem(p, r));
    m_bounds = bounds.intersected(boundingRect());
}

// Builds the whole menu model again from the current selection, preferences and callbacks. A
// selection that no longer resolves hides the menu instead.
void ReaderSelectionScope::rebuildMenu()
{
    const std::optional<ReaderSelection> sel = m_registry ? m_registry->resolve() : std::nullopt;
    if (!sel) {
        hideMenu();
        return;
    }
    computeBounds();
    m_managed = overlappingHighlight(*sel);
    const QList<SelectionQuickAction> hidden = actionList(m_prefs.value(QStringLiteral("hiddenSelectionActions")));
    // An unset preference gives the default main line, while a stored empty list is respected and
    // leaves the main line without chosen actions.
    const QVariant mainValue = m_prefs.value(QStringLiteral("mainSelectionActions"));
    const QList<SelectionQuickAction> mainList = mainValue.isValid() ? actionList(mainValue)
                                                                     : defaultMainSelectionActions();
    const SelectionToolbarLines lines = selectionToolbarLines(shownSelectionPills(*sel, offers()), mainList, hidden);
    QVariantList palette;
    const QList<QRgb> custom = colorList(m_prefs.value(QStringLiteral("customHighlightColors")));
    const QStringList hiddenKeys = m_prefs.value(QStringLiteral("hiddenBuiltInHighlightKeys")).toStringList();
    for (const HighlightSwatch &s : mergedHighlightPalette(custom, hiddenKeys))
        palette << QVariantMap{{QStringLiteral("key"), s.key},
                               {QStringLiteral("color"), QColor::fromRgba(s.color)},
                               {QStringLiteral("custom"), s.custom}};
    // The colour line for a new highlight is left out over an existing highlight, across chapters
    // and when the user has hidden the highlight action. The customise pill is added after the
    // "more" actions, so it comes last.
    m_menu = QVariantMap{
        {QStringLiteral("managed"), m_managed.has_value()},
        {QStringLiteral("highlight"), m_managed.value_or(QVariantMap())},
        {QStringLiteral("showColorLine"),
         !m_managed && !sel->spansChapters && !hidden.contains(SelectionQuickAction::highlight)},
        {QStringLiteral("palette"), palette},
        {QStringLiteral("main"), pillList(lines.main)},
        {QStringLiteral("more"), pillList(lines.more) << customisePill()},
    };
    // Takes the menu down when the selection has scrolled out of the area. A menu that was hidden
    // stays hidden, so a rebuild never opens it.
    m_menuVisible = m_menuVisible && !m_bounds.isEmpty();
    emit menuChanged();
}

void ReaderSelectionScope::runPill(const QString &key)
{
    hideMenu();
    // Handled before the lookup, since this key belongs to a pill of its own and not to a
    // selection action.
    if (key == QLatin1String("customise")) {
        emit customiseRequested();
        return;
    }
    const std::optional<SelectionQuickAction> action = selectionQuickActionFromKey(key);
    const std::optional<ReaderSelection> sel = m_registry ? m_registry->resolve() : std::nullopt;
    if (!action || !sel)
        return;
    // A pill leaves the selection in place (the toolbar alone goes away), over a highlight too.
    if (*action == SelectionQuickAction::copy) {
        copySelection();
        return;
    }
    // Checked again because the selection is resolved anew at the click. The overlap is passed as
    // false, unlike for the hold, so a pill also works over a highlight.
    if (isSelectionActionApplicable(*action, *sel, offers(), false))
        runAction(*action, *sel, false);
}

// Runs one action through its callback; a callback that is not set is skipped. Copy and highlight
// use up the selection, the others leave it. For those two, clearNow clears it here and answers
// false; otherwise true asks the caller to have it cleared later.
bool ReaderSelectionScope::runAction(SelectionQuickAction action, const ReaderSelection &sel, bool clearNow)
{
    const QString trimmed = trimReaderWhiteSpace(sel.text);
    bool consumes = false;
    switch (action) {
    case SelectionQuickAction::off:
        return false;
    case SelectionQuickAction::copy:
        copySelection();
        consumes = true;
        break;
    case SelectionQuickAction::quickTranslate:
        // The popup at the selection, when the translation area installed its card and the selection can be
        // measured; else the sheet.
        computeBounds();
        if (!quickCard().isEmpty() && !m_bounds.isEmpty() && !trimmed.isEmpty()) {
            hideMenu();
            // Setting the text opens the popup. The bounds were measured above and menuChanged
            // goes out first, so the place is known when quickChanged shows it.
            m_quickText = sel.text;
            emit menuChanged();
            emit quickChanged();
            return false;
        }
        if (m_actions.translate)
            m_actions.translate(sel.text);
        break;
    case SelectionQuickAction::translate:
    case SelectionQuickAction::systemTranslate:
        // No system translator exists on this desktop: it opens the sheet too.
        if (m_actions.translate)
            m_actions.translate(sel.text);
        break;
    case SelectionQuickAction::dictionary:
        // The context sentence is sought in the first paragraph's piece only, even when the
        // selection runs over several paragraphs.
        if (m_actions.lookUp)
            m_actions.lookUp(sel.text, contextSentenceAround(sel.first().slice.text, sel.first().start, sel.first().end));
        break;
    case SelectionQuickAction::characterNote:
        if (m_actions.characterNote)
            m_actions.characterNote(sel.first().chapterIdx, sel.text);
        break;
    case SelectionQuickAction::ask:
        if (m_actions.ask)
            m_actions.ask(trimmed);
        break;
    case SelectionQuickAction::search:
        if (m_actions.searchInBook)
            m_actions.searchInBook(trimmed);
        break;
    case SelectionQuickAction::speak:
        if (m_actions.speak)
            m_actions.speak(sel.text);
        break;
    case SelectionQuickAction::readFromHere:
        if (m_actions.readFromHere)
            m_actions.readFromHere(sel.first().chapterIdx, sel.first().slice);
        break;
    case SelectionQuickAction::speedRead:
        // Turns the offset within the slice into one within the chapter: a slice starting at 400
        // with the selection at 25 gives 425.
        if (m_actions.speedRead)
            (*m_actions.speedRead)(sel.first().chapterIdx, sel.first().slice.start + sel.first().start);
        break;
    case SelectionQuickAction::ttsRule:
        if (m_actions.ttsRule)
            m_actions.ttsRule(trimmed);
        break;
    case SelectionQuickAction::termRule:
        if (m_actions.termRule)
            m_actions.termRule(trimmed);
        break;
    case SelectionQuickAction::highlight:
        // No colour is asked for here, so the default key is worked out from the user's custom
        // colours and hidden built-in ones. The note starts empty.
        if (m_actions.createHighlight)
            m_actions.createHighlight(sel.chapterIdx, sel.startOffset, sel.endOffset,
                                   defaultHighlightKey(colorList(m_prefs.value(QStringLiteral("customHighlightColors"))),
                                                       m_prefs.value(QStringLiteral("hiddenBuiltInHighlightKeys")).toStringList()),
                                   QString());
        consumes = true;
        break;
    }
    if (!consumes)
        return false;
    if (clearNow) {
        clearSelection();
        return false;
    }
    return true;
}

// Nothing is returned when the preference names no known action; callers take that as "ask with
// the picker".
std::optional<SelectionQuickAction> ReaderSelectionScope::holdAction() const
{
    return selectionQuickActionFromKey(m_prefs.value(QStringLiteral("selectionLongPressAction")).toString());
}

// Tells beforehand whether a hold would do anything, so that onHoldElapsed does not mark a hold as
// fired for nothing. With no action chosen yet, the picker may come up except over an existing
// highlight.
bool ReaderSelectionScope::canRunQuickAction() const
{
    const std::optional<ReaderSelection> sel = m_registry ? m_registry->resolve() : std::nullopt;
    if (!sel)
        return false;
    const bool overlap = overlappingHighlight(*sel).has_value();
    if (const auto action = holdAction())
        return isSelectionActionApplicable(*action, *sel, offers(), overlap);
    return !overlap; // the picker will ask
}

bool ReaderSelectionScope::runQuickAction(bool clearNow)
{
    const std::optional<ReaderSelection> sel = m_registry ? m_registry->resolve() : std::nullopt;
    if (!sel)
        return false;
    const auto action = holdAction();
    // Answers false so that the selection stays while the picker is open; runChosenHoldAction
    // needs it afterwards.
    if (!action) {
        hideMenu();
        emit holdPickerRequested();
        return false;
    }
    if (!isSelectionActionApplicable(*action, *sel, offers(), overlappingHighlight(*sel).has_value()))
        return false;
    return runAction(*action, *sel, clearNow);
}

// Finishes what the picker began. The choice is stored before the selection is looked at, so it is
// kept even when the selection has gone or the action does not apply to it.
void ReaderSelectionScope::runChosenHoldAction(const QString &key)
{
    const std::optional<SelectionQuickAction> action = selectionQuickActionFromKey(key);
    if (action && m_actions.storeHoldAction)
        m_actions.storeHoldAction(key); // from now on the hold runs it without asking
    const std::optional<ReaderSelection> sel = m_registry ? m_registry->resolve() : std::nullopt;
    if (!action || !sel)
        return;
    // The hold is over by now and no release will clear up after it, so a consuming action clears
    // the selection at once.
    if (isSelectionActionApplicable(*action, *sel, offers(), overlappingHighlight(*sel).has_value()))
        runAction(*action, *sel, true);
}

QVariantList ReaderSelectionScope::holdOptions() const
{
    struct Option {
        SelectionQuickAction action;
        const char *label;
        const char *icon;
    };
    static const Option extra[] = {
        {SelectionQuickAction::off, "readerSelectionLongPressOff", "block"},
        {SelectionQuickAction::highlight, "readerSelectionHighlight", "brush"},
        {SelectionQuickAction::quickTranslate, "readerSelectionQuickTranslate", "bolt"},
        {SelectionQuickAction::systemTranslate, "readerSelectionSystemTranslate", "language"},
    };
    const QList<SelectionQuickAction> order = {
        SelectionQuickAction::off, SelectionQuickAction::highlight, SelectionQuickAction::copy,
        SelectionQuickAction::translate, SelectionQuickAction::quickTranslate, SelectionQuickAction::systemTranslate,
        SelectionQuickAction::dictionary, SelectionQuickAction::characterNote, SelectionQuickAction::search,
        SelectionQuickAction::ask, SelectionQuickAction::speak, SelectionQuickAction::readFromHere,
        SelectionQuickAction::speedRead, SelectionQuickAction::ttsRule, SelectionQuickAction::termRule};
    QVariantList out;
    for (SelectionQuickAction a : order) {
        // One action at a time, so that an empty answer shows it has no pill and its row comes
        // from the extra table. Those rows carry no "outlined" entry. An action in neither table
        // would drop out of the options without notice.
        QVariantList one = pillList({a});
        if (one.isEmpty())
            for (const Option &o : extra)
                if (o.action == a)
                    one << QVariantMap{{QStringLiteral("key"), selectionQuickActionKey(a)},
                                       {QStringLiteral("label"), QString::fromLatin1(o.label)},
                                       {QStringLiteral("icon"), QString::fromLatin1(o.icon)}};
        out << one;
    }
    return out;
}

// Runs when the one-second wait is over, with the pointer still down. Nothing is marked as fired
// unless the tracker agrees and the action can run.
void ReaderSelectionScope::onHoldElapsed()
{
    m_holdTimer.stop();
    if (!m_hold.timerElapsed() || !canRunQuickAction())
        return;
    // The hold is marked as fired before the action runs, so changes the action sets off already
    // find it so. The second call records whether the release has to clear the selection, which is
    // why runQuickAction is told not to clear it now.
    m_hold.fired(false);
    m_hold.fired(runQuickAction(false));
}

// Over an existing highlight this changes its colour and passes no note; otherwise it makes a new
// highlight with an empty note. A selection across chapters makes none, as the range is given
// within one chapter.
void ReaderSelectionScope::pickColor(const QString &key)
{
    hideMenu();
    if (m_managed) {
        if (m_actions.updateHighlight)
            m_actions.updateHighlight(m_managed->value(QStringLiteral("id")).toLongLong(), key, std::nullopt);
        return;
    }
    const std::optional<ReaderSelection> sel = m_registry ? m_registry->resolve() : std::nullopt;
    if (sel && !sel->spansChapters && m_actions.createHighlight)
        m_actions.createHighlight(sel->chapterIdx, sel->startOffset, sel->endOffset, key, QString());
}

void ReaderSelectionScope::requestNote()
{
    hideMenu();
    // Remembered for noteEntered, because m_managed can change with the selection while the prompt
    // is open.
    m_noteForManaged = m_managed.has_value();
    emit notePromptRequested(m_managed ? m_managed->value(QStringLiteral("note")).toString() : QString());
}

void ReaderSelectionScope::noteEntered(const QString &text)
{
    if (m_noteForManaged) {
        // If the highlight is no longer held, the text is not used to make a new one.
        if (m_managed && m_actions.updateHighlight)
            m_actions.updateHighlight(m_managed->value(QStringLiteral("id")).toLongLong(), std::nullopt, text);
        return;
    }
    // The note pill always makes a gold highlight, an empty note included.
    const std::optional<ReaderSelection> sel = m_registry ? m_registry->resolve() : std::nullopt;
    if (sel && !sel->spansChapters && m_actions.createHighlight)
        m_actions.createHighlight(sel->chapterIdx, sel->startOffset, sel->endOffset, QStringLiteral("gold"), text);
}

void ReaderSelectionScope::clearNote()
{
    hideMenu();
    // The empty string replaces the note, whereas pickColor passes nullopt for a note it does not
    // touch.
    if (m_managed && m_actions.updateHighlight)
        m_actions.updateHighlight(m_managed->value(QStringLiteral("id")).toLongLong(), std::nullopt, QString());
}

void ReaderSelectionScope::removeHighlight()
{
    hideMenu();
    if (m_managed && m_actions.deleteHighlight)
        m_actions.deleteHighlight(m_managed->value(QStringLiteral("id")).toLongLong());
}

void ReaderSelectionScope::shareHighlight()
{
    hideMenu();
    // Passes on the stored row together with the chapter index added by overlappingHighlight.
    if (m_managed && m_actions.shareHighlight)
        m_actions.shareHighlight(*m_managed);
}

// An invalid colour is ignored; a valid one is handed on with its alpha.
void ReaderSelectionScope::addColor(const QColor &color)
{
    if (color.isValid() && m_actions.addCustomColor)
        m_actions.addCustomColor(color.rgba());
}

void ReaderSelectionScope::removeSwatch(const QString &key)
{
    const std::optional<QRgb> custom = colorFromHexKey(key);
    // A custom swatch needs both the leading # and a readable colour, and is removed. Any other
    // key is taken as a built-in one, which is only hidden.
    if (key.startsWith(QLatin1Char('#')) && custom) {
        if (m_actions.removeCustomColor)
            m_actions.removeCustomColor(*custom);
    } else if (m_actions.hideBuiltInColor) {
        m_actions.hideBuiltInColor(key);
    }
}
