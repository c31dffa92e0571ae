/*
 * Decides what the category rail and the view options offer. The main path is railOrder: it
 * filters the categories, finds an anchor that is really on the rail, and hands both to
 * withUncategorized, which inserts the extra entry. Results depend on the arguments alone, so a
 * caller must pass the same categories and hiddenRevealed wherever the results are to agree.
 */
#include "features/library/domain/view_options.h"

#include "features/library/domain/novel_with_progress.h"

bool LibraryViewRules::showsUncategorizedChip(int uncategorizedCount, const std::optional<QString> &selectedCategory)
{
    return uncategorizedCount >= 1 || (selectedCategory && *selectedCategory == kUncategorizedCategory);
}

QStringList LibraryViewRules::withUncategorized(const QList<LibraryCategoryLocal> &categories,
                                                const std::optional<QString> &anchor)
{
    QStringList out;
    bool placed = false;
    for (const LibraryCategoryLocal &category : categories) {
        out.append(category.uuid);
        // The flag keeps the entry single even if a uuid repeats, and tells the code after the
        // loop whether the anchor was met.
        if (!placed && anchor && category.uuid == *anchor) {
            out.append(kUncategorizedCategory);
            placed = true;
        }
    }
    if (!placed)
        out.prepend(kUncategorizedCategory);
    return out;
}

QList<LibraryCategoryLocal> LibraryViewRules::visibleCategories(const QList<LibraryCategoryLocal> &all, bool hiddenRevealed)
{
    if (hiddenRevealed)
        return all;
    QList<LibraryCategoryLocal> out;
    for (const LibraryCategoryLocal &category : all) {
        if (!category.isHidden)
            out.append(category);
    }
    return out;
}

QStringList LibraryViewRules::railOrder(const QList<LibraryCategoryLocal> &all, bool hiddenRevealed,
                                        const std::optional<QString> &anchor)
{
    const QList<LibraryCategoryLocal> visible = visibleCategories(all, hiddenRevealed);
    std::optional<QString> effective = anchor;
    if (anchor) {
        const bool shown = std::any_of(visible.begin(), visible.end(),
                                       [&](const LibraryCategoryLocal &c) { return c.uuid == *anchor; });
        if (!shown) {
            effective.reset();
            // Walks the full list up to the anchor, remembering the last visible category passed.
            // With A visible, B and C hidden, D visible and C as anchor, the result is A, so the
            // rail reads A, Uncategorized, D.
            for (const LibraryCategoryLocal &category : all) {
                const bool isVisible = std::any_of(visible.begin(), visible.end(),
                                                   [&](const LibraryCategoryLocal &c) { return c.uuid == category.uuid; });
                if (isVisible)
                    effective = category.uuid;
                if (category.uuid == *anchor)
                    break;
            }
            // An unknown anchor never stops the walk, which would leave the last visible category
            // as the substitute; the reset puts Uncategorized first instead.
            const bool known = std::any_of(all.begin(), all.end(), [&](const LibraryCategoryLocal &c) { return c.uuid == *anchor; });
            if (!known)
                effective.reset();
        }
    }
    return withUncategorized(visible, effective);
}

QString LibraryViewRules::viewMode(const QString &saved)
{
    if (saved == QLatin1String("list") || saved == QLatin1String("status"))
        return saved;
    return QStringLiteral("grid");
}

QList<LibrarySourceFacet> LibraryViewRules::sourceFacets(const QList<LibrarySourceFacet> &shelfFacets)
{
    return shelfFacets.size() >= 2 ? shelfFacets : QList<LibrarySourceFacet>();
}
