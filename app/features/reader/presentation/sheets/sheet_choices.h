#pragma once

#include "features/reader/domain/reader_actions.h"

#include <QList>
#include <QString>

// One selection action as a pill shows it: the action, its icon (a Material icon name) and its label in the
// language in force.
struct SelectionChoice {
    SelectionQuickAction action;
    QString icon;
    QString label;
};
// The fifteen actions in picker order (the hold-selection row).
QList<SelectionChoice> selectionQuickActionOptions();
// The twelve toolbar actions in toolbar order.
QList<SelectionChoice> selectionToolbarActionOptions();

// What the selection toolbar editor's three trays hold. The toolbar keeps the stored order; the overflow and the
// off tray follow toolbar order. The highlight action stands in none of them (it has its own switch), and an
// action found in both stored lists counts as hidden.
struct SelectionToolbarTrays {
    QList<SelectionQuickAction> toolbar;
    QList<SelectionQuickAction> more;
    QList<SelectionQuickAction> off;
};
SelectionToolbarTrays selectionToolbarTrays(const QList<SelectionQuickAction> &hidden,
                                            const QList<SelectionQuickAction> &main);
