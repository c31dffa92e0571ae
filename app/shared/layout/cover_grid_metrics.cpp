/*
 * Derives cell and row heights from the text scale; a cell adds up its cover, title block and
 * optional meta line.
 */
#include "shared/layout/cover_grid_metrics.h"

#include "shared/layout/breakpoints.h"

#include <algorithm>

double gridTitleBlockHeight(double textScale)
{
    return 12 * textScale * 1.25 * 2;
}

double gridCaptionHeight(double textScale, double metaFontSize, bool hasMeta)
{
    double height = gridTitleBlockHeight(textScale) + 7;
    if (hasMeta)
        height += 2 + 1.4 * metaFontSize * textScale;
    return height;
}

CoverGridCell coverGridCell(double width, double columnGap, double rowGap, double textScale,
                            std::optional<int> columns, double extraCaptionHeight, bool hasMeta,
                            double metaFontSize)
{
    CoverGridCell cell;
    cell.columns = columns.value_or(adaptiveGridColumns(width));
    cell.columnGap = columnGap;
    cell.rowGap = rowGap;
    cell.cellWidth = (width - (cell.columns - 1) * columnGap) / cell.columns;
    // With width 630, gap 10 and scale 1 there are 4 columns, cells 150 wide, covers 225 high and,
    // with a meta size of 9 and no extra caption, cells 276.6 high.
    cell.cellHeight = cell.cellWidth / (2.0 / 3.0) + gridCaptionHeight(textScale, metaFontSize, hasMeta)
                      + extraCaptionHeight;
    return cell;
}

double listRowContentHeight(double textScale)
{
    // At scale 1 the text needs 71.5, so 78 wins; at scale 2 it needs 109.
    return std::max(78.0, 15 * textScale * 1.25 * 2 + 34);
}
