#pragma once

#include "core/database/tables/generated/library_categories_table.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <functional>
#include <optional>

// The category chip rail of a shelf (the novels shelf, the mixed one and the Books tab alike): All, then the
// visible categories in rail order with Uncategorized at its anchor while it has items or is selected. Each chip
// { id, label, count, a11y (the shelf's spoken form of name and count), counted, color, hidden, selected }; no
// chips at all without a category. `ids` is the rail's order for category swipes (without All).
struct CategoryRailInput
{
    QList<LibraryCategoryLocal> categories;
    bool hiddenRevealed = false;
    std::optional<QString> anchor;
    QHash<QString, int> counts;
    int uncategorized = 0;
    std::optional<QString> selected;
    std::function<QString(const QString &name, int count)> spoken;
};
struct CategoryRailChips
{
    QVariantList chips;
    QStringList ids;
};
CategoryRailChips categoryRailChips(const CategoryRailInput &input);

// What a category swipe tells a screen reader about the category it moved to: "All" for none, else the spoken
// form of that chip's name and count; empty when the rail has no such chip.
QString categorySwipeAnnouncement(const QVariantList &chips, const std::optional<QString> &selected);
