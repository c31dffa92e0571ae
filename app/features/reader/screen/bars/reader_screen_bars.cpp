/*
 * Decides when the reader's bars appear and hide. Toggles, hovers and drags lead to `setVisible`,
 * which changes the flag and signals, or to `scheduleHide`, which restarts the single countdown.
 * While the pointer-over or the editing flag is set no countdown starts; once both are clear,
 * shown bars get a fresh one. The host's functions are asked at each decision, so their answers
 * are not cached here.
 */
#include "features/reader/screen/bars/reader_screen_bars.h"

#include "features/reader/domain/reader_prefs.h"
#include "features/reader/screen/reader_screen_rules.h"

#include <utility>

using namespace ReaderScreenRules;

ReaderScreenBars::ReaderScreenBars(Host host, QObject *parent) : QObject(parent), m_host(std::move(host)) {}

bool ReaderScreenBars::pinned() const
{
    return m_host.prefs().pinToolbarWithScreenReader && m_host.screenReader();
}

double ReaderScreenBars::topBarY() const
{
    return shown() ? 0 : kTopBarHiddenY;
}

double ReaderScreenBars::bottomBarY() const
{
    return shown() ? 0 : kBottomBarHiddenY;
}

void ReaderScreenBars::setVisible(bool visible)
{
    if (visible == m_visible)
        return;
    m_visible = visible;
    emit changed();
}

void ReaderScreenBars::scheduleHide()
{
    // Cancelled before the checks, so a call made while pinned or held also stops a countdown
    // already running.
    m_hide.cancel();
    if (pinned())
        return;
    if (m_editingActions || m_pointerOver)
        return;
    m_hide.start(m_host.clock(), std::chrono::milliseconds(kHideBarsMs), [this] {
        // Asked again on firing, since the screen may have closed during the wait.
        if (m_host.mounted() && !m_editingActions && !m_pointerOver)
            setVisible(false);
    });
}

void ReaderScreenBars::toggle()
{
    setVisible(!m_visible);
    if (m_visible)
        scheduleHide();
}

void ReaderScreenBars::show()
{
    setVisible(true);
    scheduleHide();
}

void ReaderScreenBars::onHover(double y, double height, double x)
{
    const std::array<double, 3> at{x, y, height};
    // Stored before the other checks, so a hover outside the zone or over a bar also counts as the
    // last one.
    if (std::exchange(m_lastHover, at) == at)
        return;
    // Over a bar nothing moves: the bars stay, and hidden ones do not push the speech bar up under the pointer.
    if (height <= 0 || !inHoverZone(y, height) || m_pointerOver)
        return;
    if (shown())
        scheduleHide();
    else
        show();
}

void ReaderScreenBars::setPointerOver(bool over)
{
    if (over == m_pointerOver)
        return;
    m_pointerOver = over;
    if (over)
        m_hide.cancel();
    else if (shown())
        scheduleHide();
}

void ReaderScreenBars::setEditingActions(bool editing)
{
    if (editing == m_editingActions)
        return;
    m_editingActions = editing;
    if (editing) {
        m_hide.cancel();
        setVisible(true);
    } else if (shown()) {
        scheduleHide();
    }
}

void ReaderScreenBars::setDragging(bool dragging)
{
    if (dragging)
        m_hide.cancel();
    else
        scheduleHide();
}

int ReaderScreenBars::wholePercent(double fraction) const
{
    return ReaderScreenRules::wholePercent(fraction);
}

double ReaderScreenBars::shareAt(double x, double width) const
{
    return scrubberShareAt(x, width);
}
