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
QList<SelectionChoice> selectionQuickActionChoices();
// The twelve toolbar actions in toolbar order.
QList<SelectionChoice> selectionToolbarActionChoices();
