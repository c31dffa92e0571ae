/*
 * Builds the chips of the category rail and finds the text to speak after a category swipe. The
 * order comes from railOrder and the details from a uuid lookup; both start from the same
 * categories and hiddenRevealed, so they describe the same visible set. The announcement reads the
 * spoken text stored in the chips, so it needs the list built for the current rail.
 */
#include "features/library/presentation/category_rail_chips.h"

#include "features/library/domain/shelf_settings.h"
#include "features/library/domain/view_options.h"
#include "features/library/domain/novel_with_progress.h"
#include "l10n/gen/keys/library.h"

CategoryRailChips categoryRailChips(const CategoryRailInput &input)
{
    CategoryRailChips out;
    // Hidden categories count here too: a shelf whose categories are all hidden still gets the All
    // chip.
    if (input.categories.isEmpty())
        return out;
    const std::optional<QString> &selected = input.selected;
    // All is left out of ids and has no a11y entry, which is why categorySwipeAnnouncement handles
    // it apart. Its count of -1 cannot be mistaken for a real number of items.
    out.chips << QVariantMap{{QStringLiteral("id"), QStringLiteral("__all__")},
                             {QStringLiteral("label"), L10n::libraryCategoryAll()},
                             {QStringLiteral("count"), -1},
                             {QStringLiteral("selected"), !selected}};
    const bool showUncategorized = LibraryViewRules::showsUncategorizedChip(input.uncategorized, selected);
    QHash<QString, LibraryCategoryLocal> byUuid;
    for (const LibraryCategoryLocal &category : LibraryViewRules::visibleCategories(input.categories, input.hiddenRevealed))
        byUuid.insert(category.uuid, category);
    for (const QString &id : LibraryViewRules::railOrder(input.categories, input.hiddenRevealed, input.anchor)) {
        // Skipping adds neither chip nor id, so a swipe cannot land on a category the rail does
        // not show.
        if (id == kUncategorizedCategory) {
            if (!showUncategorized)
                continue;
            out.ids << id;
            // The spoken callback must be set by now, since calling an empty std::function throws.
            // An unset selection equals no id, leaving All as the selected chip.
            out.chips << QVariantMap{{QStringLiteral("id"), id},
                                     {QStringLiteral("label"), L10n::libraryCategoryUncategorized()},
                                     {QStringLiteral("count"), input.uncategorized},
                                     {QStringLiteral("a11y"), input.spoken(L10n::libraryCategoryUncategorized(), input.uncategorized)},
                                     {QStringLiteral("selected"), selected == id}};
            continue;
        }
        const auto found = byUuid.constFind(id);
        if (found == byUuid.constEnd())
            continue;
        out.ids << id;
        out.chips << QVariantMap{{QStringLiteral("id"), id},
                                 {QStringLiteral("label"), found->name},
                                 {QStringLiteral("count"), input.counts.value(id)},
                                 {QStringLiteral("a11y"), input.spoken(found->name, input.counts.value(id))},
                                 // A count still loading, or whose read failed, is shown as no number.
                                 {QStringLiteral("counted"), input.counts.contains(id)},
                                 {QStringLiteral("color"), categoryColor(found->color)},
                                 {QStringLiteral("hidden"), found->isHidden},
                                 {QStringLiteral("selected"), selected == id}};
    }
    return out;
}

QString categorySwipeAnnouncement(const QVariantList &chips, const std::optional<QString> &selected)
{
    if (!selected)
        return L10n::libraryCategoryAll();
    for (const QVariant &chip : chips) {
        const QVariantMap map = chip.toMap();
        if (map.value(QStringLiteral("id")).toString() == *selected)
            return map.value(QStringLiteral("a11y")).toString();
    }
    return {};
}
