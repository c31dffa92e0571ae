/*
 * Picks the shell's layout from the window width, sorts location paths into page classes, and
 * judges taps and scrolling. The free functions depend on their arguments alone; the two classes
 * carry the last tap and the scroll run between calls. Callers pass in the time and offset, so no
 * clock or view is read.
 */
#include "app/shell_rules.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>

ShellLayout shellLayoutFor(double windowWidth, NavStyle style)
{
    if (windowWidth >= kDesktopMinWidth)
        return ShellLayout::desktop;
    return style == NavStyle::classic ? ShellLayout::classic : ShellLayout::docked;
}

bool sidebarCollapsedFor(double windowWidth, bool preferenceCollapsed)
{
    return windowWidth < kSidebarPreferenceMinWidth || preferenceCollapsed;
}

int activeSlotFor(const QList<AppTab> &tabs, int branch)
{
    for (int i = 0; i < tabs.size(); ++i)
        if (AppTabs::branch(tabs[i]) == branch)
            return i;
    return -1;
}

bool isChromePagePath(const QString &path)
{
    static const QRegularExpression pattern(QStringLiteral("^/(novel|books)/([^/]+)/?$"));
    const QRegularExpressionMatch m = pattern.match(path);
    if (!m.hasMatch())
        return false;
    // The pattern also matches /books/wifi, so these fixed names are ruled out; /novel/wifi still
    // counts.
    if (m.captured(1) == QLatin1String("books")) {
        const QString second = m.captured(2);
        if (second == QLatin1String("wifi") || second == QLatin1String("servers") || second == QLatin1String("folders"))
            return false;
    }
    return true;
}

bool isImmersivePagePath(const QString &path)
{
    static const QRegularExpression pattern(QStringLiteral("^/discover/browser/?$"));
    return pattern.match(path).hasMatch();
}

bool isFloatingPagePath(const QString &path)
{
    static const QRegularExpression pattern(QStringLiteral("^/(settings/.+|catalog/?$)"));
    return pattern.match(path).hasMatch();
}

bool TabDoubleTapDetector::registerTap(int branch, qint64 nowMs)
{
    const bool doubleTap = m_lastTab == branch && m_lastTapAt && nowMs - *m_lastTapAt <= kWindowMs;
    m_lastTab = branch;
    // A double tap clears the time, so taps at 0, 300 and 500 ms give false, true, false.
    m_lastTapAt = doubleTap ? std::nullopt : std::optional<qint64>(nowMs);
    return doubleTap;
}

std::optional<bool> ChromeScrollCollapse::onScroll(double delta, double offset, bool chromePage)
{
    if (delta == 0 || std::isnan(delta))
        return std::nullopt;
    const auto add = [this, delta] {
        if ((m_run > 0 && delta < 0) || (m_run < 0 && delta > 0))
            m_run = 0;
        m_run += delta;
    };
    if (chromePage) {
        add();
        // On these pages a run in either direction collapses the dock, and scrolling never expands
        // it.
        if (std::abs(m_run) > 24)
            return true;
        return std::nullopt;
    }
    if (offset < 40) {
        m_run = 0;
        return false;
    }
    add();
    // A run of 30 at offset 100 changes nothing but is kept, so the next downward step past 120
    // collapses the dock.
    if (m_run > 24 && offset > 120)
        return true;
    if (m_run < -12)
        return false;
    return std::nullopt;
}

DockedGeometry dockedGeometry(const DockedInputs &in)
{
    DockedGeometry g;
    const double s = in.bottomInset;
    g.dockBottom = s > 0 ? s + 8 : 16;
    g.stackBase = in.dockShown ? g.dockBottom + 68 : s;
    if (in.sheetOpen)
        g.extra = 0;
    else if (in.audiobookActive)
        g.extra = in.miniPlayerHeight;
    else if (in.pillShown)
        g.extra = 56;
    g.stackTop = g.stackBase + g.extra;
    // Dock and pill over no inset: base 84, top 140, reserved 152. With neither shown and no
    // extra, the inset alone is reserved.
    g.reservedInset = (in.dockShown || g.extra > 0) ? std::max(s, g.stackTop + 12) : s;
    g.labelWidth = std::max(0.0, in.windowWidth - 32 - 64 - 10 - 3 * 50 - 52);
    return g;
}
