/*
 * Turns touches and drags on the reader into chapter changes, font sizes and configured two-finger
 * actions, all carried out through the host's callbacks. A window event filter records finger
 * presses and decides whether two landed together; that flag, shared with the two-finger calls,
 * cancels a one-finger swipe. A drag runs from dragStart through dragUpdate to dragEnd or
 * dragCancel, and publishes a hint map for the view on the way. Two-finger actions are refused
 * while a screen reader is on.
 */
#include "features/reader/screen/gestures/reader_screen_gestures.h"

#include "features/reader/domain/reader_prefs.h"
#include "features/reader/presentation/providers/reader_notifier.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTouchEvent>
#include <algorithm>
#include <cmath>

namespace {

// A swipe must start this far from both side edges.
constexpr double kSwipeEdgeGuard = 36;
constexpr double kSwipeStart = 8;
// Sideways travel must be at least this many times the vertical travel, so that scrolling at a
// slant does not turn chapters.
constexpr double kSwipeDominance = 1.4;
constexpr double kSwipeCommit = 72;
constexpr double kSwipeFlingSpeed = 600;
// A fast flick may be shorter than kSwipeCommit, but not shorter than this.
constexpr double kSwipeFlingMin = 36;
constexpr double kTogetherMs = 200;

} // namespace

ReaderScreenGestures::ReaderScreenGestures(Host host, QObject *parent) : QObject(parent), m_host(std::move(host)) {}

// An empty map means no hint. Equal maps are dropped so that the view is not notified for nothing.
void ReaderScreenGestures::setSwipeHint(QVariantMap hint)
{
    if (hint == m_swipeHint)
        return;
    m_swipeHint = std::move(hint);
    emit swipeHintChanged();
}

void ReaderScreenGestures::resetSwipe()
{
    m_swipeStart.reset();
    m_swipeDx = 0;
    m_swipeDy = 0;
    m_swipeArmed = false;
    setSwipeHint({});
}

// Compares the press with the fingers still down: 150 ms apart counts as together, 250 ms does
// not, so a resting thumb does not block swipes.
void ReaderScreenGestures::pointerDown(int id, double timeMs)
{
    bool together = false;
    for (double t : std::as_const(m_pointerDownTimes))
        if (std::abs(t - timeMs) <= kTogetherMs)
            together = true;
    // Inserted after the comparison, or the press would match its own time.
    m_pointerDownTimes.insert(id, timeMs);
    m_host.pointerActivity();
    if (together) {
        m_multiTouch = true;
        m_swipeStart.reset();
        setSwipeHint({});
    } else {
        m_multiTouch = false;
    }
}

void ReaderScreenGestures::pointerUp(int id)
{
    m_pointerDownTimes.remove(id);
}

// The area may not be in a window yet, so the filter is also installed whenever it enters one.
void ReaderScreenGestures::watchPointers(QQuickItem *area)
{
    if (!area)
        return;
    if (area->window())
        area->window()->installEventFilter(this);
    connect(area, &QQuickItem::windowChanged, this, [this](QQuickWindow *window) {
        if (window)
            window->installEventFilter(this);
    });
}

// Only observes: the base class's answer lets the touches travel on to the items.
bool ReaderScreenGestures::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
        for (const QEventPoint &p : static_cast<QTouchEvent *>(event)->points()) {
            if (p.state() == QEventPoint::Pressed)
                pointerDown(p.id(), double(p.timestamp()));
            else if (p.state() == QEventPoint::Released)
                pointerUp(p.id());
        }
        break;
    case QEvent::TouchCancel:
        // A cancelled touch sends no releases, so the recorded fingers would otherwise linger and
        // pair with later presses.
        m_pointerDownTimes.clear();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void ReaderScreenGestures::twoFingerStarted()
{
    m_multiTouch = true;
    m_swipeStart.reset();
    setSwipeHint({});
}

void ReaderScreenGestures::twoFingerEnded()
{
    // The swipe it cancelled stays cancelled (its start is gone); the next drag is judged afresh.
    m_multiTouch = false;
}

// A screen reader turns off the pinch and both actions, while the font size and haptics pass
// through unchanged.
QVariantMap ReaderScreenGestures::twoFingerSettings() const
{
    const bool off = m_host.screenReader();
    return {{QStringLiteral("pinch"), !off && m_host.prefs().pinchFontSize},
            {QStringLiteral("swipeAction"), off ? QStringLiteral("off") : m_host.prefs().twoFingerSwipeAction},
            {QStringLiteral("tapAction"), off ? QStringLiteral("off") : m_host.prefs().twoFingerTapAction},
            {QStringLiteral("fontSize"), m_host.prefs().fontSize},
            {QStringLiteral("haptics"), m_host.prefs().pageTurnHaptic}};
}

// Returns whether the tap was taken; "off" or an unknown value gives false.
bool ReaderScreenGestures::twoFingerTap()
{
    const ReaderChapterState *s = m_host.state();
    if (m_host.screenReader() || !s)
        return false;
    const QString &action = m_host.prefs().twoFingerTapAction;
    if (action == QLatin1String("tts")) {
        m_host.speak();
        return true;
    }
    if (action == QLatin1String("toolbar")) {
        m_host.toggleToolbars();
        return true;
    }
    // Bookmarks, the day/night switch and speed reading belong to their areas' handlers; the tap bookmarks the
    // place at once rather than opening the bookmark sheet.
    if (action == QLatin1String("bookmark"))
        return m_host.runAction(QStringLiteral("bookmarkHere"));
    if (action == QLatin1String("nightDay") || action == QLatin1String("rsvp"))
        return m_host.runAction(action);
    return false;
}

// Handles the "chapter" setting alone and returns false at either end: in a book of 10, index 9
// has no next chapter.
bool ReaderScreenGestures::twoFingerSwipe(bool towardsNext)
{
    const ReaderChapterState *s = m_host.state();
    if (m_host.screenReader() || !s || m_host.prefs().twoFingerSwipeAction != QLatin1String("chapter"))
        return false;
    if (towardsNext && s->chapterIdx < s->chapterCount - 1) {
        m_host.openChapter(s->chapterIdx + 1);
        return true;
    }
    if (!towardsNext && s->chapterIdx >= 1) {
        m_host.openChapter(s->chapterIdx - 1);
        return true;
    }
    return false;
}

// Non-finite sizes are refused first because clamping would let NaN through; a size of 80 is
// written as 60.
bool ReaderScreenGestures::pinchFontSize(double size)
{
    if (m_host.screenReader() || !m_host.prefs().pinchFontSize || !std::isfinite(size))
        return false;
    m_host.writeFontSize(std::clamp(size, 15.0, 60.0));
    return true;
}

// With a width of 400, starts from 36 to 364 are tracked. Otherwise the start stays unset and the
// rest of the drag is ignored.
void ReaderScreenGestures::dragStart(double x, double width)
{
    resetSwipe();
    if (m_multiTouch || x < kSwipeEdgeGuard || x > width - kSwipeEdgeGuard)
        return;
    m_swipeStart = QPointF(x, 0);
}

// dx and dy are steps, summed here. Totals of 50 and 30 show the hint at about 0.69 progress,
// while 50 and 40 are too steep and hide it.
void ReaderScreenGestures::dragUpdate(double dx, double dy)
{
    if (!m_swipeStart)
        return;
    m_swipeDx += dx;
    m_swipeDy += dy;
    const double ax = std::abs(m_swipeDx);
    if (ax >= kSwipeStart && ax >= kSwipeDominance * std::abs(m_swipeDy)) {
        const ReaderChapterState *s = m_host.state();
        if (!s)
            return;
        const int direction = m_swipeDx >= 0 ? 1 : -1;
        // A drag to the right leads to the previous chapter, a drag to the left to the next.
        const bool canGo = direction < 0 ? s->chapterIdx < s->chapterCount - 1 : s->chapterIdx > 0;
        const double progress = std::clamp(ax / kSwipeCommit, 0.0, 1.4);
        const bool armed = ax >= kSwipeCommit && canGo;
        // The haptic fires on the change to armed, not on every update beyond the threshold.
        if (armed && !m_swipeArmed) {
            m_swipeArmed = true;
            emit selectionHaptic();
        } else if (!armed && m_swipeArmed) {
            m_swipeArmed = false;
        }
        // At the first or last chapter the target can lie outside the book; canGo tells the view
        // so.
        setSwipeHint({{QStringLiteral("direction"), direction},
                      {QStringLiteral("progress"), progress},
                      {QStringLiteral("canGo"), canGo},
                      {QStringLiteral("armed"), armed},
                      {QStringLiteral("targetChapter"), direction > 0 ? s->chapterIdx - 1 : s->chapterIdx + 1}});
    } else if (!m_swipeHint.isEmpty()) {
        setSwipeHint({});
    }
}

void ReaderScreenGestures::dragEnd(double velocity)
{
    const bool tracked = m_swipeStart.has_value();
    // Copied before resetSwipe clears them.
    const double dx = m_swipeDx;
    const double dy = m_swipeDy;
    resetSwipe();
    if (!tracked || m_multiTouch)
        return;
    const bool far = std::abs(dx) >= kSwipeCommit;
    // Moving 40 at speed 700 counts as a fling; the same distance at 300 does nothing. The
    // direction comes from dx, not from the velocity's sign.
    const bool fling = velocity != 0 && std::abs(velocity) >= kSwipeFlingSpeed && std::abs(dx) >= kSwipeFlingMin;
    const ReaderChapterState *s = m_host.state();
    if (!(far || fling) || std::abs(dx) < kSwipeDominance * std::abs(dy) || !s)
        return;
    if (dx > 0 && s->chapterIdx > 0)
        m_host.openChapter(s->chapterIdx - 1);
    else if (dx < 0 && s->chapterIdx < s->chapterCount - 1)
        m_host.openChapter(s->chapterIdx + 1);
}

void ReaderScreenGestures::dragCancel()
{
    resetSwipe();
}
