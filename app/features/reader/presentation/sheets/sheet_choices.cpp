/*
 * Builds the labelled choices for the selection actions and sorts the toolbar actions into the
 * editor's three trays. One table supplies icons and labels, while selectionToolbarActions decides
 * which actions are eligible and in what order. The choice lists are built anew on each call, so
 * their labels are fetched at that moment.
 */
#include "features/reader/presentation/sheets/sheet_choices.h"

#include "l10n/gen/keys/reader.h"

QList<SelectionChoice> selectionQuickActionOptions()
{
    using A = SelectionQuickAction;
    return {
        {A::off, "block", L10n::readerSelectionLongPressOff()},
        {A::highlight, "brush", L10n::readerSelectionHighlight()},
        {A::copy, "content_copy", L10n::readerSelectionCopy()},
        {A::translate, "translate", L10n::readerTranslate()},
        {A::quickTranslate, "bolt", L10n::readerSelectionQuickTranslate()},
        {A::systemTranslate, "language", L10n::readerSelectionSystemTranslate()},
        {A::dictionary, "menu_book", L10n::readerSelectionDictionary()},
        {A::characterNote, "badge", L10n::readerSelectionCharacter()},
        {A::search, "search", L10n::readerActionSearch()},
        {A::ask, "question_answer", L10n::readerSelectionAskOndrel()},
        {A::speak, "volume_up", L10n::readerSelectionSpeak()},
        {A::readFromHere, "play_circle_outline", L10n::readerSelectionReadFromHere()},
        {A::speedRead, "speed", L10n::readerSelectionSpeedRead()},
        {A::ttsRule, "record_voice_over", L10n::readerSelectionPronounce()},
        {A::termRule, "find_replace", L10n::readerTermSelection()},
    };
}

QList<SelectionChoice> selectionToolbarActionOptions()
{
    const QList<SelectionChoice> all = selectionQuickActionOptions();
    QList<SelectionChoice> out;
    // The outer loop sets the order; the table's own order does not matter here.
    for (SelectionQuickAction action : selectionToolbarActions()) {
        for (const SelectionChoice &choice : all) {
            if (choice.action == action)
                out << choice;
        }
    }
    return out;
}

SelectionToolbarTrays selectionToolbarTrays(const QList<SelectionQuickAction> &hidden,
                                            const QList<SelectionQuickAction> &main)
{
    const QList<SelectionQuickAction> &eligible = selectionToolbarActions();
    const auto kept = [&](SelectionQuickAction a) {
        return a != SelectionQuickAction::highlight && eligible.contains(a);
    };
    SelectionToolbarTrays trays;
    // Walking main keeps the stored order, and the last test drops repeats: with copy hidden, a
    // main list of search, copy, search leaves just search.
    for (SelectionQuickAction a : main)
        if (kept(a) && !hidden.contains(a) && !trays.toolbar.contains(a))
            trays.toolbar << a;
    // Hidden is tested first, so it wins over main. An eligible action found in neither list goes
    // under more and is not lost.
    for (SelectionQuickAction a : eligible) {
        if (!kept(a))
            continue;
        if (hidden.contains(a))
            trays.off << a;
        else if (!main.contains(a))
            trays.more << a;
    }
    return trays;
}
