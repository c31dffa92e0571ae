#pragma once

#include "features/reader/domain/two_finger_tracker.h"

#include <QPoint>
#include <QString>
#include <QtGlobal>
#include <optional>

// Mouse-wheel page turning shared by the paginated and the comic reader: deltas gather while events come less
// than 180 ms apart; a sum of 30 turns one sheet, and everything within 450 ms after a turn is dropped.
class WheelPageTurner
{
public:
    static constexpr double kThreshold = 30;
    static constexpr qint64 kQuietGapMs = 180;
    static constexpr qint64 kCooldownMs = 450;

    // +1 forward, −1 back, 0 nothing. `delta` is positive downwards or rightwards.
    int add(qint64 nowMs, double delta);
    double sum() const { return m_sum; }

private:
    double m_sum = 0;
    std::optional<qint64> m_lastEvent;
    std::optional<qint64> m_lastTurn;
};

// A wheel event's scroll in logical pixels for `WheelPageTurner::add` (positive down or right): a touchpad's
// pixel delta as it is; a mouse wheel's notch (120 eighths of a degree) as 100 pixels, so that one deliberate
// notch turns one sheet.
double wheelScrollPixels(QPoint pixelDelta, QPoint angleDelta);

enum class PageTapZone { back, middle, forward };
// Zones of a paginated page by the tap's x against the view's width; "off" makes every tap a middle tap.
PageTapZone pageTapZone(double x, double viewWidth, const QString &tapZoneMode);
// A press is a tap when it lasted at most 250 ms and moved at most the slop (18 px unless the platform's is
// larger: readerTouchSlop) in either axis.
bool isReaderTap(qint64 heldMs, double dx, double dy, double slop = 18);
// A horizontal swipe over 0.16 of the view's width that is clearly horizontal.
bool isEdgeSwipe(double dx, double dy, double viewWidth);
// Two pointers whose presses lie within 200 ms (inclusive) make a two-finger gesture (stamps in milliseconds).
inline bool isSecondFinger(qint64 firstDownMs, qint64 secondDownMs)
{
    return landedTogether(firstDownMs * 1000, secondDownMs * 1000);
}

// Sheets: sheet 0 holds the title page alone; sheet s ≥ 1 holds pages (s − 1) × columns + 1 onwards.
int sheetCount(int pages, int columns);
int firstPageOfSheet(int sheet, int columns);
int sheetOfPage(int page, int columns);

// The page command a reading surface carries out for a key itself: "forward", "back", "stepForward" or
// "stepBack" for a chord the user's bindings give to the reader's page or step actions (by default Right, Page
// Down, Space; Left, Page Up, Shift+Space; Down; Up); "" for anything else, which reaches the reader screen.
QString surfaceKeyCommand(int key, Qt::KeyboardModifiers modifiers);

// The turn style shown: "curl" is "slide" on e-ink; every style is "fade" under reduced motion.
QString effectiveTurnStyle(const QString &preference, bool eink, bool reduceMotion);

// Opacity and horizontal shift of a sheet in the "fade" and "cover" styles, t = pager position − sheet index.
struct SheetTransform {
    double opacity = 1;
    double translateX = 0; // × width
    double scale = 1;
    double veil = 0; // black veil opacity
};
SheetTransform transformForStyle(const QString &style, double t);

// Finger-to-corner gain of a curl drag.
double curlDragGain(bool twoColumns, bool forward, double leafWidth, double originX);

// The release flag of a curl drag (true: the leaf ends turned over). A fling over 350 px/s decides by its direction (leftward
// completes); otherwise the progress against 0.35 (two columns) or 0.2 (one column).
bool curlDragCompletes(bool forward, bool twoColumns, double velocityX, double progress);
