/*
 * Turns wheel, tap, drag and key input into page-turn decisions, and works out sheet numbering and
 * the look of a sheet in mid-turn. Only WheelPageTurner keeps state between calls, so one instance
 * has to see the wheel events in time order. wheelScrollPixels supplies its delta with the sign it
 * expects. The other functions depend on their arguments, except that surfaceKeyCommand also reads
 * the shared shortcut bindings.
 */
#include "features/reader/surfaces/input/page_input.h"

#include "core/shortcuts/shortcut_bindings_notifier.h"

#include <QEasingCurve>
#include <algorithm>
#include <cmath>

int WheelPageTurner::add(qint64 nowMs, double delta)
{
    const std::optional<qint64> prev = m_lastEvent;
    m_lastEvent = nowMs;
    // A quiet gap also ends the cooldown. After a turn at 0 ms, an event at 200 ms counts if
    // nothing came between, but is dropped if another came at 100 ms, because dropped events still
    // update m_lastEvent.
    if (!prev || nowMs - *prev >= kQuietGapMs) {
        m_sum = 0;
        m_lastTurn.reset();
    }
    if (m_lastTurn && nowMs - *m_lastTurn < kCooldownMs)
        return 0;
    auto sign = [](double v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); };
    // A reversal starts afresh: 20 followed by −15 leaves −15, not 5.
    if (m_sum != 0 && sign(delta) != sign(m_sum))
        m_sum = 0;
    m_sum += delta;
    if (m_sum == 0 || std::abs(m_sum) < kThreshold)
        return 0;
    const int turn = m_sum > 0 ? 1 : -1;
    m_sum = 0;
    m_lastTurn = nowMs;
    return turn;
}

double wheelScrollPixels(QPoint pixelDelta, QPoint angleDelta)
{
    // Qt reports a scroll down as negative, so the result is negated: a notch of −120 becomes −100
    // here and is returned as +100.
    const QPointF d = pixelDelta.isNull() ? QPointF(angleDelta) * (100.0 / 120.0) : QPointF(pixelDelta);
    return std::abs(d.y()) >= std::abs(d.x()) ? -d.y() : -d.x();
}

PageTapZone pageTapZone(double x, double viewWidth, const QString &tapZoneMode)
{
    if (tapZoneMode == QLatin1String("off"))
        return PageTapZone::middle;
    if (x < 0.3 * viewWidth)
        return PageTapZone::back;
    if (x > 0.7 * viewWidth)
        return PageTapZone::forward;
    return PageTapZone::middle;
}

bool isReaderTap(qint64 heldMs, double dx, double dy, double slop)
{
    return heldMs <= 250 && std::abs(dx) <= slop && std::abs(dy) <= slop;
}

bool isEdgeSwipe(double dx, double dy, double viewWidth)
{
    return std::abs(dx) > 0.16 * viewWidth && std::abs(dx) > 1.4 * std::abs(dy);
}

int sheetCount(int pages, int columns)
{
    if (pages <= 1)
        return 1;
    // The title page is set aside and the rest is divided, rounding up. Six pages in two columns
    // give 4 sheets: 0, 1–2, 3–4 and 5.
    return (pages - 1 + columns - 1) / columns + 1;
}

int firstPageOfSheet(int sheet, int columns)
{
    return sheet <= 0 ? 0 : (sheet - 1) * columns + 1;
}

int sheetOfPage(int page, int columns)
{
    return page <= 0 ? 0 : (page - 1) / columns + 1;
}

QString surfaceKeyCommand(int key, Qt::KeyboardModifiers modifiers)
{
    // The user's chords for the reader's page and step actions; every other chord goes on to the screen.
    const std::optional<ShortcutChord> chord = ShortcutChord::fromKey(key, modifiers);
    if (!chord)
        return {};
    const std::optional<AppShortcut> action =
        ShortcutBindingsNotifier::instance().bindings().actionFor(*chord, ShortcutScope::reader);
    // dismiss only stands in for a chord without an action; it falls to the default like any other
    // unlisted one.
    switch (action.value_or(AppShortcut::dismiss)) {
    case AppShortcut::pageForward:
        return QStringLiteral("forward");
    case AppShortcut::pageBack:
        return QStringLiteral("back");
    case AppShortcut::stepForward:
        return QStringLiteral("stepForward");
    case AppShortcut::stepBack:
        return QStringLiteral("stepBack");
    default:
        return {};
    }
}

QString effectiveTurnStyle(const QString &preference, bool eink, bool reduceMotion)
{
    // Only the curl is replaced: e-ink cannot animate it, and with less motion asked for it cross-fades. The
    // other styles stay as the reader chose them.
    if (preference != QLatin1String("curl"))
        return preference;
    if (eink)
        return QStringLiteral("slide");
    if (reduceMotion)
        return QStringLiteral("fade");
    return preference;
}

SheetTransform transformForStyle(const QString &style, double t)
{
    SheetTransform out;
    if (style == QLatin1String("fade")) {
        // The factor 1.6 keeps a sheet fully opaque until |t| reaches 0.375; it then fades out by
        // |t| = 1.
        const double v = std::min(1.0, std::max(0.0, 1 - std::abs(t)) * 1.6);
        out.opacity = QEasingCurve(QEasingCurve::OutCubic).valueForProgress(v);
        out.translateX = t;
    } else if (style == QLatin1String("cover") && t > 0) {
        const double s = std::min(t, 1.0);
        out.translateX = t;
        out.scale = 1 - 0.08 * s;
        out.veil = 0.28 * s;
    }
    return out;
}

double curlDragGain(bool twoColumns, bool forward, double w, double x0)
{
    if (w <= 0)
        return 1;
    if (twoColumns)
        return 2 * w / std::clamp(x0, w, 2 * w);
    // The gain lets a finger moving from x0 to the left edge carry the corner a full leaf width:
    // with w 400 and x0 300 it is about 1.33. The clamp limits it to 2.
    if (forward)
        return w / std::clamp(x0, 0.5 * w, w);
    return 2 * w / std::clamp(x0, 0.66 * w, w);
}

bool curlDragCompletes(bool forward, bool twoColumns, double velocityX, double progress)
{
    if (std::abs(velocityX) > 350)
        return velocityX < 0;
    const double threshold = twoColumns ? 0.35 : 0.2;
    // A backward drag starts from a turned leaf, so it succeeds when this returns false: in one
    // column, once progress has fallen to 0.8 or less.
    return forward ? progress > threshold : progress > 1 - threshold;
}
