#pragma once

#include <QList>
#include <QString>
#include <optional>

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
