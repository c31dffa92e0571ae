/*
 * Computes sheet and dock panel geometry, colours and entrance timing from plain values, with no
 * state kept between calls. A dock layout carries offsets from the window's edges along with the
 * window size, so that its box can be worked out later from the layout alone.
 */
#include "shared/layout/sheet_geometry.h"

#include <algorithm>
#include <cmath>

double sheetDialogMaxWidth(double windowWidth, std::optional<double> constraintMaxWidth)
{
    double width = 560;
    if (constraintMaxWidth && std::isfinite(*constraintMaxWidth))
        width = *constraintMaxWidth;
    return std::min(width, windowWidth - 48);
}

double sheetDialogMaxHeight(double windowHeight, bool scrollControlled)
{
    return windowHeight * (scrollControlled ? 0.88 : 0.6);
}

double sidePanelWidth(double windowWidth)
{
    return std::min(windowWidth, 400.0);
}

QRectF DockPanelLayout::panelBox() const
{
    const double top = this->top.value_or(windowHeight - bottom - maxHeight);
    return QRectF(left, top, windowWidth - right - left, windowHeight - bottom - top);
}

DockPanelLayout dockPanelLayout(const DockPanelLayoutInput &in)
{
    DockPanelLayout out;
    out.windowWidth = in.windowWidth;
    out.windowHeight = in.windowHeight;
    if (in.keyboardInset > 0)
        out.bottom = in.keyboardInset + 12;
    else
        out.bottom = std::min(in.windowHeight - in.anchor.bottom(), in.safeBottom + 16);
    out.right = in.stripWidth + 8;
    // In a 1000 wide window with a 72 wide strip, right is 80 and left 500, leaving 420; narrow
    // windows keep 16 at the left.
    out.left = std::max(in.windowWidth - out.right - 420, 16.0);
    out.maxHeight = std::max(in.windowHeight - out.bottom - in.safeTop - 16, 160.0);
    // Filling replaces the bottom chosen above, so neither the keyboard nor the anchor moves such
    // a panel.
    if (in.fill) {
        out.bottom = in.safeBottom + 16;
        out.top = in.safeTop + 16;
        out.maxHeight = in.windowHeight - out.bottom - *out.top;
    }
    return out;
}

DockPanelColor dockPanelColor(std::optional<QColor> panelColor, std::optional<QColor> backgroundColor,
                              std::optional<QColor> themeSheetColor, const QColor &surfaceContainerLow)
{
    DockPanelColor out;
    if (panelColor)
        out.color = *panelColor;
    else if (backgroundColor && backgroundColor->alpha() > 0)
        out.color = *backgroundColor;
    else if (themeSheetColor)
        out.color = *themeSheetColor;
    else
        out.color = surfaceContainerLow;
    out.transparentContent = !panelColor && backgroundColor && backgroundColor->alpha() == 0;
    return out;
}

double dockScrimAlpha(bool dark, bool lite)
{
    if (lite)
        return dark ? 0.6 : 0.38;
    return dark ? 0.5 : 0.28;
}

Interval dockPanelItemIn(int index)
{
    // Item 0 runs from 90/340 to 310/340. Item 1 would end at 345/340 and is cut to 1; from item 7
    // on, begin stays at 0.9, so the interval does not become empty.
    const double begin = (90.0 + 35.0 * index) / 340.0;
    return Interval{std::min(begin, 0.9), std::min(begin + 220.0 / 340.0, 1.0)};
}

double intervalProgress(const Interval &interval, double t)
{
    // Both ends return before the division, so an interval with equal ends does not divide by
    // zero.
    if (t <= interval.begin)
        return 0;
    if (t >= interval.end)
        return 1;
    return (t - interval.begin) / (interval.end - interval.begin);
}
