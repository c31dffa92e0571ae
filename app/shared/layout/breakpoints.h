#pragma once

#include <QSizeF>
#include <QString>

// Columns of cover grids: 3 below 600 wide, else width / 150 clamped to 4..8.
int adaptiveGridColumns(double width);

// Pages side by side in the paginated reader for a window size and the spread preference ("one", "two",
// anything else means automatic: two pages on a landscape window).
int readerSpreadColumns(QSizeF windowSize, const QString &preference);

// A window at least 600 wide counts as expanded.
bool isExpandedWidth(double windowWidth);
