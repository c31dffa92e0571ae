/*
 * Turns window sizes into layout choices by fixed thresholds, keeping no state.
 */
#include "shared/layout/breakpoints.h"

#include <algorithm>

int adaptiveGridColumns(double width)
{
    if (width < 600)
        return 3;
    // The cast truncates: 1000 / 150 gives 6, while 1500 / 150 gives 10 and is held to 8.
    return std::clamp(static_cast<int>(width / 150), 4, 8);
}

int readerSpreadColumns(QSizeF windowSize, const QString &preference)
{
    if (windowSize.width() < 800)
        return 1;
    if (preference == QLatin1String("one"))
        return 1;
    if (preference == QLatin1String("two"))
        return 2;
    return windowSize.width() > windowSize.height() ? 2 : 1;
}

bool isExpandedWidth(double windowWidth)
{
    return windowWidth >= 600;
}
