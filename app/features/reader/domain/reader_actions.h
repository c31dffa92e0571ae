#pragma once

#include <QList>
#include <QString>
#include <optional>

class AppLocalizations;

// The text-selection actions; each one's stored key is its name.
enum class SelectionQuickAction {
    off,
    copy,
    translate,
    quickTranslate,
    systemTranslate,
    dictionary,
    characterNote,
    search,
    ask,
    speak,
    readFromHere,
    speedRead,
    ttsRule,
    termRule,
    highlight,
};

QString selectionQuickActionKey(SelectionQuickAction action);
// The story companion's two actions wear their icons' outlined faces; every other action its filled one.
bool selectionActionIconOutlined(SelectionQuickAction action);
std::optional<SelectionQuickAction> selectionQuickActionFromKey(const QString &key);
// The twelve actions the selection toolbar can hold, in toolbar order (highlight last).
const QList<SelectionQuickAction> &selectionToolbarActions();
// copy, translate, search, readFromHere, ttsRule.
const QList<SelectionQuickAction> &defaultMainSelectionActions();

// Sets of actions keep their order; these helpers keep them free of duplicates.
QList<SelectionQuickAction> decodeHiddenSelectionActions(const QString &text);
QList<SelectionQuickAction> decodeMainSelectionActions(const QString &text);
QString encodeHiddenSelectionActions(const QList<SelectionQuickAction> &hidden);
// The empty text when the set is exactly the default sequence.
QString encodeMainSelectionActions(const QList<SelectionQuickAction> &main);

enum class SelectionToolbarPlacement { toolbar, more, off };

struct SelectionPlacementResult {
    QList<SelectionQuickAction> hidden;
    QList<SelectionQuickAction> main;
};
// Moves an action between the toolbar, its overflow menu and off; none when the move is refused.
std::optional<SelectionPlacementResult> placeSelectionToolbarAction(SelectionQuickAction action,
    SelectionToolbarPlacement placement, std::optional<SelectionQuickAction> before,
    QList<SelectionQuickAction> hidden, QList<SelectionQuickAction> main, bool toEnd);

// The reader's bottom-bar actions; each one's stored key is its name.
enum class ReaderAction { bookmark, comments, ai, download, tts, toc, terms, ambience, search, story, rsvp, display };

QString readerActionKey(ReaderAction action);
std::optional<ReaderAction> readerActionFromKey(const QString &key);
// bookmark, comments, tts, toc, display.
const QList<ReaderAction> &defaultReaderActions();
// At most four actions besides display, no repeats, display always present.
QList<ReaderAction> decodeVisibleReaderActions(const QString &text);
QString encodeVisibleReaderActions(const QList<ReaderAction> &actions);

// The list operations of the bar's editors. Every result keeps the list's rules: no repeats, at most four
// actions besides display, display present. The stored list is the preference as written; the rendered list is
// the stored list filtered to the actions this reader offers, with display appended when missing.
QList<ReaderAction> readerActionsWithDisplay(const QList<ReaderAction> &actions);
QList<ReaderAction> renderedReaderActions(const QList<ReaderAction> &stored, const QList<ReaderAction> &available);
// Display is never removed.
QList<ReaderAction> removeReaderAction(const QList<ReaderAction> &actions, ReaderAction action);
// The replacement takes the replaced action's slot; nothing changes when it is shown already or either is display.
QList<ReaderAction> replaceReaderAction(const QList<ReaderAction> &actions, ReaderAction from, ReaderAction to);
// Writes a new order of the rendered actions back into the stored list; actions this reader does not show (such
// as comments in an imported book) keep their slots.
QList<ReaderAction> applyRenderedOrder(const QList<ReaderAction> &stored, const QList<ReaderAction> &renderedOrder);
QList<ReaderAction> moveRenderedAction(const QList<ReaderAction> &stored, const QList<ReaderAction> &rendered,
                                       ReaderAction action, int targetIndex);
// What an action can be changed to: the offered actions not shown yet, display excluded, in enumeration order.
QList<ReaderAction> readerActionSwapCandidates(const QList<ReaderAction> &actions,
                                               const QList<ReaderAction> &available);
// The slot whose centre is nearest to x (the first of equally near ones); 0 without slots.
int slotAt(const QList<double> &centres, double x);
QString readerActionLabel(ReaderAction action, const AppLocalizations &catalogue);
// The chapter panel opens on the side of the bar where the chapters button sits (mirrored right to left).
bool chapterPanelOpensFromLeft(const QList<ReaderAction> &rendered, bool rightToLeft);
// The width the bars centre their content in: the viewport below 600 px or in a spread, else the text column
// for the margin setting, at least 552 px.
double readerBarContentWidth(const QString &margin, bool spread, double viewportWidth);
