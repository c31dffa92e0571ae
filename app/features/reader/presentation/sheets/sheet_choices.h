#pragma once

#include "features/reader/domain/reader_actions.h"

#include <QList>
#include <QString>

// One built-in reader font as its chip shows it: the stored key, the chip's label, the family and the weight
// the chip previews it in.
struct BuiltInFontChoice {
    QString key;
    QString label;
    QString family;
    int previewWeight = 500;
};
// The eighteen built-in fonts in chip order.
const QList<BuiltInFontChoice> &builtInFontChoices();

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
