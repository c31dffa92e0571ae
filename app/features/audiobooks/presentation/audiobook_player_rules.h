#pragma once

#include <QMarginsF>
#include <QRectF>
#include <QSizeF>
#include <QString>

// A duration as the player shows it: "m:ss" under an hour, "h:mm:ss" from one (whole seconds, sign dropped).
QString formatAudioDuration(qint64 ms);
// A speed factor to hundredths, without trailing zeros, followed by "×" (1×, 1.25×).
QString audiobookSpeedLabel(double speed);
// Whether a speed differs from normal (compared to hundredths).
bool audiobookSpeedChanged(double speed);

// Where the player's parts go in a space of `width` × `height`: one column (the cover above when the space is
// tall enough), or a panel of controls beside the chapter list.
struct AudiobookPlayerLayout
{
    bool wide = false;
    double panelWidth = 0;  // wide only
    double coverSide = 0;   // 0: no cover
    bool chapterList = false;
};
AudiobookPlayerLayout audiobookPlayerLayout(double width, double height, int chapterCount);
// The wide panel's cover for a panel of `panelHeight`: 0 when it would be smaller than 90.
double audiobookWideCoverSide(double panelHeight);
// A vertical drag released at `velocityY` (logical pixels per second, downwards positive) closes the player.
bool audiobookDragDismisses(double velocityY);
// A popup card of `card` above the control at `anchor` (8 above it, centred), moved inside the screen minus the
// safe-area padding and 12 of margin; its size is capped to what fits (and to 300 wide).
QRectF audiobookPopupRect(const QRectF &anchor, const QSizeF &card, const QSizeF &screen, const QMarginsF &padding);
// The chapter list's scroll offset that shows the current row third (rows of `rowHeight`).
double audiobookChapterScroll(int current, double rowHeight);
