#pragma once

#include "core/database/tables/generated/library_categories_table.h"

#include <QList>
#include <QRandomGenerator>
#include <QRectF>
#include <QSet>
#include <QSizeF>
#include <optional>

// The next pick of the shelf pick: never the one before it, and every item once per cycle (`seen` holds the
// cycle so far).
int pickNextIndex(int count, std::optional<int> last, QRandomGenerator &random, QSet<int> &seen);
// The twelve ring slots, 30 degrees apart: the target at `targetSlot`, the other items (shuffled) around it.
QList<int> ringSlots(int count, QRandomGenerator &random, int target, int targetSlot);
// The ring's angle in degrees `ms` after the spin began, stopping at `end` (the pick's slot at the front): a
// wind-up backing off 8 degrees over 240 ms, then 2,700 ms of spin-down whose last quarter overshoots by up to
// 4.5 degrees and returns exactly to `end`.
double ringAngleAt(double ms, double end);
inline constexpr int kRingSpinMs = 2940;

// Where the pick's hero cover stands on a window of `size` with its top and bottom safe-area insets.
struct ShelfPickStage
{
    double heroWidth = 0;
    QRectF heroRect;
    QSizeF cardSize;
    double uiScale = 1;
};
ShelfPickStage shelfPickStage(QSizeF size, double topInset, double bottomInset);

// The shelf the pick runs in, named on its eyebrow: none without a category (or for the All entry's "__all__"
// and an id no category has), `uncategorized` for "__uncategorized__", else the category's name.
std::optional<QString> shelfPickShelfName(const std::optional<QString> &categoryId,
                                          const QList<LibraryCategoryLocal> &categories, const QString &uncategorized);
