#pragma once

#include "core/database/tables/generated/library_categories_table.h"
#include "features/library/domain/shelf_facts.h"

#include <QList>
#include <QStringList>
#include <optional>

// The rules of the shelf's view options and category rail.
namespace LibraryViewRules {
// Whether the Uncategorized chip shows: when it has novels, or when it is the selected (emptied) category.
bool showsUncategorizedChip(int uncategorizedCount, const std::optional<QString> &selectedCategory);
// The categories' uuids with "__uncategorized__" right after the anchor, or first when the anchor is none or
// not among them.
QStringList withUncategorized(const QList<LibraryCategoryLocal> &categories, const std::optional<QString> &anchor);
// All categories when hidden ones are revealed, else those not hidden.
QList<LibraryCategoryLocal> visibleCategories(const QList<LibraryCategoryLocal> &all, bool hiddenRevealed);
// The rail: when the anchor is not visible, the nearest visible category before it in the full list takes its
// place (none when there is none or the anchor is unknown).
QStringList railOrder(const QList<LibraryCategoryLocal> &all, bool hiddenRevealed, const std::optional<QString> &anchor);
// "list" and "status" pass; anything else is "grid".
QString viewMode(const QString &saved);
// Source chips only for a shelf of more than one source.
QList<LibrarySourceFacet> sourceFacets(const QList<LibrarySourceFacet> &shelfFacets);
} // namespace LibraryViewRules
