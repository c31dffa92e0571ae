#pragma once

#include <QColor>
#include <QRectF>
#include <optional>

// Geometry of the sheets, side panels and dock action panels, kept apart from the views so it can be tested
// without a window.

// Maximum width of an adaptive sheet dialog: the constraint's maximum width when finite, else 560; never more
// than the window width less 48.
double sheetDialogMaxWidth(double windowWidth, std::optional<double> constraintMaxWidth);
// Maximum height: 88 % of the window height for scroll-controlled content, else 60 %.
double sheetDialogMaxHeight(double windowHeight, bool scrollControlled);
// Side panels are as wide as the window allows, at most 400.
double sidePanelWidth(double windowWidth);

struct DockPanelLayoutInput {
    double windowWidth = 0;
    double windowHeight = 0;
    double safeTop = 0;
    double safeBottom = 0;
    double keyboardInset = 0;
    double stripWidth = 0;
    QRectF anchor;
    bool fill = false;
};

struct DockPanelLayout {
    double left = 0;
    double right = 0;  // offset from the window's right edge
    double bottom = 0; // offset from the window's bottom edge
    std::optional<double> top; // set only for a filling panel
    double maxHeight = 0;
    QRectF panelBox() const; // the horizontal span (and full allowed height) in window coordinates
    double windowWidth = 0;
    double windowHeight = 0;
};

// Where a dock action panel floats beside the side strip: 8 left of the strip, 420 wide when the window
// allows, bottom-aligned with the tapped button or 16 above the safe area.
DockPanelLayout dockPanelLayout(const DockPanelLayoutInput &in);

// The colour a dock panel is filled with, and whether it paints no fill of its own.
struct DockPanelColor {
    QColor color;
    bool transparentContent = false;
};
DockPanelColor dockPanelColor(std::optional<QColor> panelColor, std::optional<QColor> backgroundColor,
                              std::optional<QColor> themeSheetColor, const QColor &surfaceContainerLow);

// Scrim alpha behind a dock panel (not e-ink).
double dockScrimAlpha(bool dark, bool lite);

// The entrance interval of the dock panel item at `index` on the panel's 340 ms opening: begin and end as
// fractions of the opening.
struct Interval {
    double begin = 0;
    double end = 1;
};
Interval dockPanelItemIn(int index);

// Value of an interval curve at t (0..1): 0 before begin, 1 after end, linear inside (the caller applies the
// easing).
double intervalProgress(const Interval &interval, double t);
