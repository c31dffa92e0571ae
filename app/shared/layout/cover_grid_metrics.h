#pragma once

#include <optional>

// Cover grids and cover list rows sized so that captions never clip at any text scale. `textScale` is the
// ambient text scale factor (1.0 when the user has not enlarged text).

// Two lines of 12-point text at line height 1.25.
double gridTitleBlockHeight(double textScale);

// The whole caption under a grid cover: title block + 7, plus 2 + 1.4 x the meta line when there is one.
double gridCaptionHeight(double textScale, double metaFontSize, bool hasMeta = true);

struct CoverGridCell {
    int columns = 0;
    double cellWidth = 0;
    double cellHeight = 0;
    double columnGap = 0;
    double rowGap = 0;
};

// A grid of a fixed column count (given, else adaptiveGridColumns of the width) and a fixed cell height:
// a 2:3 cover plus its caption plus any extra caption height.
CoverGridCell coverGridCell(double width, double columnGap, double rowGap, double textScale,
                            std::optional<int> columns = std::nullopt, double extraCaptionHeight = 0,
                            bool hasMeta = true, double metaFontSize = 9);

// Content height of a list row with a cover: at least 78, else two 15-point lines plus 34.
double listRowContentHeight(double textScale);
