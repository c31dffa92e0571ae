#pragma once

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

// Where the pick's hero cover stands on a window of `size` with its top and bottom safe-area insets.
struct ShelfPickStage
{
    double heroWidth = 0;
    QRectF heroRect;
    QSizeF cardSize;
    double uiScale = 1;
};
ShelfPickStage shelfPickStage(QSizeF size, double topInset, double bottomInset);
