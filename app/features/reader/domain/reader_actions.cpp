/*
 * Keeps the rules for two configurable bars: the actions offered on selected text and the buttons
 * of the reader bar. Each action has a string key, and the decode functions turn stored JSON
 * arrays of keys into lists that obey the rules, while the encode functions write them back. The
 * editing functions take lists and return new ones, so the caller must store the result. For the
 * reader bar, the stored list may hold actions that are currently unavailable; the rendered list
 * leaves these out, and reordering it is merged back without losing them.
 */
#include "features/reader/domain/reader_actions.h"

#include "features/reader/domain/reader_theme.h"
#include "l10n/app_localizations.h"
#include "l10n/gen/keys/reader.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// The position of a key is the numeric value of its SelectionQuickAction, and both conversions
// below depend on that. Reordering the enumeration or this list alone would give stored keys
// another meaning; renaming a key makes stored uses of it unreadable.
const QStringList &selectionKeys()
{
    static const QStringList keys{"off", "copy", "translate", "quickTranslate", "systemTranslate", "dictionary",
        "characterNote", "search", "ask", "speak", "readFromHere", "speedRead", "ttsRule", "termRule", "highlight"};
    return keys;
}

// Same contract as selectionKeys, for ReaderAction; the swap candidates also take their order and
// count from it.
const QStringList &readerActionKeys()
{
    static const QStringList keys{"bookmark", "comments", "ai", "download", "tts", "toc", "terms", "ambience",
        "search", "story", "rsvp", "display"};
    return keys;
}

// The elements of a JSON array text; none when the text is not JSON or not an array.
std::optional<QJsonArray> readArray(const QString &text)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return std::nullopt;
    return doc.array();
}

QString compact(const QJsonArray &array)
{
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

// False for actions that have a key but no place on the toolbar, such as quickTranslate; the
// decoders drop these.
bool isToolbarAction(SelectionQuickAction action)
{
    return selectionToolbarActions().contains(action);
}

} // namespace

QString selectionQuickActionKey(SelectionQuickAction action)
{
    return selectionKeys().at(int(action));
}

bool selectionActionIconOutlined(SelectionQuickAction action)
{
    return action == SelectionQuickAction::characterNote || action == SelectionQuickAction::ask;
}

std::optional<SelectionQuickAction> selectionQuickActionFromKey(const QString &key)
{
    const int index = selectionKeys().indexOf(key);
    if (index < 0)
        return std::nullopt;
    return SelectionQuickAction(index);
}

// The order here is also the order in which hidden actions are written out.
const QList<SelectionQuickAction> &selectionToolbarActions()
{
    using A = SelectionQuickAction;
    static const QList<A> actions{A::copy, A::translate, A::dictionary, A::characterNote, A::search, A::ask,
        A::speak, A::readFromHere, A::speedRead, A::ttsRule, A::termRule, A::highlight};
    return actions;
}

const QList<SelectionQuickAction> &defaultMainSelectionActions()
{
    using A = SelectionQuickAction;
    static const QList<A> actions{A::copy, A::translate, A::search, A::readFromHere, A::ttsRule};
    return actions;
}

// Empty or unreadable text means nothing is hidden. Elements that are not strings, unknown keys,
// actions outside the toolbar and repeats are dropped one by one, so the rest of the list
// survives.
QList<SelectionQuickAction> decodeHiddenSelectionActions(const QString &text)
{
    QList<SelectionQuickAction> out;
    const std::optional<QJsonArray> array = text.isEmpty() ? std::nullopt : readArray(text);
    if (!array)
        return out;
    for (const QJsonValue &element : *array) {
        const auto action = element.isString() ? selectionQuickActionFromKey(element.toString()) : std::nullopt;
        if (action && isToolbarAction(*action) && !out.contains(*action))
            out << *action;
    }
    return out;
}

// Empty or unreadable text gives the default list, but a valid "[]" stays empty: a user who moved
// everything out of the main row keeps that choice.
QList<SelectionQuickAction> decodeMainSelectionActions(const QString &text)
{
    if (text.isEmpty())
        return defaultMainSelectionActions();
    const std::optional<QJsonArray> array = readArray(text);
    if (!array)
        return defaultMainSelectionActions();
    QList<SelectionQuickAction> out;
    for (const QJsonValue &element : *array) {
        const auto action = element.isString() ? selectionQuickActionFromKey(element.toString()) : std::nullopt;
        // highlight is never listed in the main row; whether it shows depends on the hidden list
        // alone.
        if (action && isToolbarAction(*action) && *action != SelectionQuickAction::highlight && !out.contains(*action))
            out << *action;
    }
    return out;
}

// Walks the toolbar order instead of the given one, so equal sets give equal text and repeats
// vanish: speak and copy are written as ["copy","speak"].
QString encodeHiddenSelectionActions(const QList<SelectionQuickAction> &hidden)
{
    QJsonArray array;
    for (SelectionQuickAction action : selectionToolbarActions()) {
        if (hidden.contains(action))
            array.append(selectionQuickActionKey(action));
    }
    return compact(array);
}

QString encodeMainSelectionActions(const QList<SelectionQuickAction> &main)
{
    QList<SelectionQuickAction> kept;
    for (SelectionQuickAction action : main) {
        if (isToolbarAction(action) && action != SelectionQuickAction::highlight)
            kept << action;
    }
    // The default is stored as empty text, which decodeMainSelectionActions turns back into the
    // default. The comparison includes order, so the same actions rearranged are written out in
    // full.
    if (kept == defaultMainSelectionActions())
        return QString();
    QJsonArray array;
    for (SelectionQuickAction action : kept)
        array.append(selectionQuickActionKey(action));
    return compact(array);
}

// Works on its own copies of both lists and returns them together. The answer is empty when the
// move is refused: the action does not belong on the toolbar, or hiding it would leave nothing
// visible.
std::optional<SelectionPlacementResult> placeSelectionToolbarAction(SelectionQuickAction action,
    SelectionToolbarPlacement placement, std::optional<SelectionQuickAction> before,
    QList<SelectionQuickAction> hidden, QList<SelectionQuickAction> main, bool toEnd)
{
    if (!isToolbarAction(action))
        return std::nullopt;
    // highlight cannot sit in the overflow menu, so a request to put it there shows it on the
    // toolbar instead.
    if (action == SelectionQuickAction::highlight && placement == SelectionToolbarPlacement::more)
        placement = SelectionToolbarPlacement::toolbar;
    switch (placement) {
    case SelectionToolbarPlacement::off:
        if (!hidden.contains(action)) {
            // Of the 12 toolbar actions at most 11 may be hidden, so one always remains. Hiding an
            // action that is already hidden skips this test and succeeds.
            if (hidden.size() + 1 > 11)
                return std::nullopt;
            hidden << action;
        }
        main.removeAll(action);
        break;
    case SelectionToolbarPlacement::more:
        hidden.removeAll(action);
        main.removeAll(action);
        break;
    case SelectionToolbarPlacement::toolbar:
        hidden.removeAll(action);
        // For highlight, leaving the hidden list is all that is needed, since it has no position
        // in main.
        if (action == SelectionQuickAction::highlight)
            break;
        // A before that is the action itself or is not in main is ignored, and the toEnd rule
        // applies instead.
        if (before && *before != action && main.contains(*before)) {
            main.removeAll(action);
            // The index is looked up after the removal, which may have shifted it. Moving copy
            // before search in copy, translate, search gives translate, copy, search.
            main.insert(main.indexOf(*before), action);
        } else if (toEnd) {
            main.removeAll(action);
            main << action;
        } else if (!main.contains(action)) {
            // Without toEnd, an action already in main keeps its place.
            main << action;
        }
        break;
    }
    return SelectionPlacementResult{hidden, main};
}

QString readerActionKey(ReaderAction action)
{
    return readerActionKeys().at(int(action));
}

std::optional<ReaderAction> readerActionFromKey(const QString &key)
{
    const int index = readerActionKeys().indexOf(key);
    if (index < 0)
        return std::nullopt;
    return ReaderAction(index);
}

const QList<ReaderAction> &defaultReaderActions()
{
    using A = ReaderAction;
    static const QList<A> actions{A::bookmark, A::comments, A::tts, A::toc, A::display};
    return actions;
}

// Gives at most four actions besides display, and display is always among them. Empty or
// unreadable text gives the default, while "[]" gives display alone.
QList<ReaderAction> decodeVisibleReaderActions(const QString &text)
{
    const std::optional<QJsonArray> array = text.isEmpty() ? std::nullopt : readArray(text);
    if (!array)
        return defaultReaderActions();
    QList<ReaderAction> out;
    int others = 0;
    for (const QJsonValue &element : *array) {
        const auto action = element.isString() ? readerActionFromKey(element.toString()) : std::nullopt;
        if (!action || out.contains(*action))
            continue;
        if (*action != ReaderAction::display) {
            // Continues rather than stops, because display may still come later and should keep
            // its relative position. With bookmark, comments, ai, download, tts, display stored,
            // tts is dropped and display stays last.
            if (others >= 4)
                continue;
            ++others;
        }
        out << *action;
    }
    if (!out.contains(ReaderAction::display))
        out << ReaderAction::display;
    return out;
}

// Writes the list as given; the limit and the presence of display are enforced when it is decoded.
QString encodeVisibleReaderActions(const QList<ReaderAction> &actions)
{
    QJsonArray array;
    for (ReaderAction action : actions)
        array.append(readerActionKey(action));
    return compact(array);
}

QList<ReaderAction> readerActionsWithDisplay(const QList<ReaderAction> &actions)
{
    QList<ReaderAction> out = actions;
    if (!out.contains(ReaderAction::display))
        out << ReaderAction::display;
    return out;
}

// Keeps the stored order and ends with display even if available does not list it, so the bar is
// never empty.
QList<ReaderAction> renderedReaderActions(const QList<ReaderAction> &stored, const QList<ReaderAction> &available)
{
    QList<ReaderAction> out;
    for (ReaderAction action : stored)
        if (available.contains(action))
            out << action;
    return readerActionsWithDisplay(out);
}

QList<ReaderAction> removeReaderAction(const QList<ReaderAction> &actions, ReaderAction action)
{
    QList<ReaderAction> out = readerActionsWithDisplay(actions);
    if (action != ReaderAction::display)
        out.removeAll(action);
    return out;
}

// Puts the new action in the old one's place. Nothing is replaced when display is involved or when
// to is already shown, which would otherwise appear twice.
QList<ReaderAction> replaceReaderAction(const QList<ReaderAction> &actions, ReaderAction from, ReaderAction to)
{
    QList<ReaderAction> out = readerActionsWithDisplay(actions);
    if (from == ReaderAction::display || to == ReaderAction::display || out.contains(to))
        return out;
    std::replace(out.begin(), out.end(), from, to);
    return out;
}

// Refills only the slots whose action is rendered, in the new order, and leaves unavailable
// actions where they were. Stored bookmark, ai, toc, display with the order toc, bookmark, display
// becomes toc, ai, bookmark, display.
QList<ReaderAction> applyRenderedOrder(const QList<ReaderAction> &stored, const QList<ReaderAction> &renderedOrder)
{
    QList<ReaderAction> out = readerActionsWithDisplay(stored);
    qsizetype next = 0;
    for (ReaderAction &slot : out) {
        // Tests the slot's old action before overwriting it; the bound on next prevents reading
        // past the order if stored holds repeats.
        if (renderedOrder.contains(slot) && next < renderedOrder.size())
            slot = renderedOrder.at(next++);
    }
    return out;
}

QList<ReaderAction> moveRenderedAction(const QList<ReaderAction> &stored, const QList<ReaderAction> &rendered,
                                       ReaderAction action, int targetIndex)
{
    QList<ReaderAction> order = rendered;
    order.removeOne(action);
    // The target index counts positions after the action was taken out: moving bookmark to 2 in
    // bookmark, tts, toc, display gives tts, toc, bookmark, display. Out-of-range targets go to
    // the nearest end.
    order.insert(std::clamp<qsizetype>(targetIndex, 0, order.size()), action);
    return applyRenderedOrder(stored, order);
}

// Lists candidates in enumeration order. Given the stored list, it also leaves out actions that
// are stored but not rendered, since swapping one in would duplicate it.
QList<ReaderAction> readerActionSwapCandidates(const QList<ReaderAction> &actions,
                                               const QList<ReaderAction> &available)
{
    const QList<ReaderAction> shown = readerActionsWithDisplay(actions);
    QList<ReaderAction> out;
    for (int i = 0; i < readerActionKeys().size(); ++i) {
        const auto action = ReaderAction(i);
        if (action != ReaderAction::display && available.contains(action) && !shown.contains(action))
            out << action;
    }
    return out;
}

// Returns the index of the nearest centre, the lower one on a tie: with centres 20 and 60, x = 40
// gives 0. An empty list also gives 0, so the caller must not use the result as an index without
// checking.
int slotAt(const QList<double> &centres, double x)
{
    int best = 0;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (int i = 0; i < centres.size(); ++i) {
        const double distance = std::abs(centres.at(i) - x);
        if (distance < bestDistance) { // false for NaN, so a distance that is no number never wins
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

QString readerActionLabel(ReaderAction action, const AppLocalizations &catalogue)
{
    switch (action) {
    case ReaderAction::bookmark: return catalogue.text(L10n::readerActionBookmark);
    case ReaderAction::comments: return catalogue.text(L10n::readerActionComments);
    case ReaderAction::ai: return catalogue.text(L10n::readerActionAi);
    case ReaderAction::download: return catalogue.text(L10n::readerActionDownload);
    case ReaderAction::tts: return catalogue.text(L10n::readerActionListen);
    case ReaderAction::toc: return catalogue.text(L10n::readerActionChapters);
    case ReaderAction::terms: return catalogue.text(L10n::readerActionTerms);
    case ReaderAction::ambience: return catalogue.text(L10n::readerActionAmbience);
    case ReaderAction::search: return catalogue.text(L10n::readerActionSearch);
    case ReaderAction::story: return catalogue.text(L10n::readerActionStory);
    case ReaderAction::rsvp: return catalogue.text(L10n::readerActionSpeedRead);
    case ReaderAction::display: return catalogue.text(L10n::readerActionDisplay);
    }
    return {};
}

// Opens the panel from the side where its button sits, judged by the centre of the button's slot
// and assuming equal slots. At index 3 of 5 that is 3.5 / 5 = 0.7, so right, or left in a
// right-to-left layout. Without the button it is false in both directions.
bool chapterPanelOpensFromLeft(const QList<ReaderAction> &rendered, bool rightToLeft)
{
    const qsizetype i = rendered.indexOf(ReaderAction::toc);
    if (i < 0)
        return false;
    const bool left = (double(i) + 0.5) / double(rendered.size()) < 0.5;
    return rightToLeft ? !left : left;
}

// Narrow windows and two-page spreads use the full width. From 600 up, the bar follows the text
// column but does not shrink below 552, even when the chosen margin makes the column narrower.
double readerBarContentWidth(const QString &margin, bool spread, double viewportWidth)
{
    if (viewportWidth < 600 || spread)
        return viewportWidth;
    return std::max(552.0, ReaderTheme::textColumnWidthFor(margin, viewportWidth));
}
