#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// The step of a horizontal swipe over the shelf: +1 (forward, leftward) when the drag moved at least 64 px left
// or ended at 250 px/s or faster to the left, -1 for the same to the right, 0 when neither or both hold; right-
// to-left text reverses it.
int categorySwipeStep(double distance, double velocity, bool rightToLeft);

// Where a step leads from the selected chip in the rail's sequence (none = All first, then the rail order).
struct CategorySwipeMove
{
    enum class Kind { nothing, select, overflow };
    Kind kind = Kind::nothing;
    std::optional<QString> target; // for select: the new id (none for All)
    int direction = 0;             // for overflow: the step handed to the home tabs
};
// `railIds` is the rail order without the Uncategorized id unless its chip shows; `hasCategories` false sends
// every step to the home tabs.
CategorySwipeMove categorySwipeMove(bool hasCategories, const QStringList &railIds,
                                    const std::optional<QString> &selected, int step);
