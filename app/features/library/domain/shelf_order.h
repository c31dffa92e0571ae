#pragma once

#include "features/library/domain/shelf_entries.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <optional>

// A planned change of hand-arranged positions: member key to its new position. Empty: nothing to write.
using ShelfOrderPlan = QHash<QString, double>;

// Where one row stands on its shelf.
struct ShelfPlace
{
    std::optional<double> position;
    QDateTime addedAt;
    bool operator==(const ShelfPlace &) const = default;
};

// The fewest position writes that move the shown entry at `from` to `to`. Items never placed by hand get
// positions just below the shelf's lowest one (`lowest` may name rows the list lacks); an item lands halfway
// between its new neighbours while there is room, otherwise the whole list is laid out again. Both indices must
// lie inside the list.
ShelfOrderPlan planShelfMove(const QList<ShelfOrderEntry> &entries, int from, int to, std::optional<double> lowest);
// The writes that exchange two shown entries; empty for equal or out-of-range indices.
ShelfOrderPlan planShelfSwap(const QList<ShelfOrderEntry> &entries, int i, int j, std::optional<double> lowest);
