#pragma once

#include "core/router/app_tab.h"
#include "core/router/nav_prefs.h"

#include <QList>
#include <QString>
#include <optional>

// The window-width thresholds of the shell: below 600 the narrow layouts, from 600 the desktop layout with
// the sidebar, which is always collapsed below 960.
constexpr double kDesktopMinWidth = 600;
constexpr double kSidebarPreferenceMinWidth = 960;

enum class ShellLayout { desktop, classic, docked };
ShellLayout shellLayoutFor(double windowWidth, NavStyle style);
bool sidebarCollapsedFor(double windowWidth, bool preferenceCollapsed);

// The bar position (0..3) of the branch, -1 when the branch is not in the bar.
int activeSlotFor(const QList<AppTab> &tabs, int branch);

// Page classes of a location path (only meaningful away from a tab root): novel and book detail pages with
// their own floating top chrome, the in-app browser, and the floating settings sub-pages and catalogue.
bool isChromePagePath(const QString &path);
bool isImmersivePagePath(const QString &path);
bool isFloatingPagePath(const QString &path);

// A second tap on the same tab within the window (400 ms, both ends counted) is a double tap; after one the
// next tap starts afresh.
class TabDoubleTapDetector
{
public:
    static constexpr qint64 kWindowMs = 400;
    bool registerTap(int branch, qint64 nowMs);

private:
    std::optional<int> m_lastTab;
    std::optional<qint64> m_lastTapAt;
};

// Collapsing the floating dock by scrolling. Runs are sums of consecutive deltas of one sign.
class ChromeScrollCollapse
{
public:
    // The dock's new collapsed state for a vertical scroll update of the outermost scrollable, or none to
    // leave it as it is.
    std::optional<bool> onScroll(double delta, double offset, bool chromePage);
    void reset() { m_run = 0; }
    double run() const { return m_run; }

private:
    double m_run = 0;
};

// Geometry of the docked layout (logical pixels).
struct DockedInputs {
    double windowWidth = 0;
    double bottomInset = 0; // the system's bottom inset
    bool dockShown = true;
    bool pillShown = false;
    bool sheetOpen = false;
    bool audiobookActive = false;
    double miniPlayerHeight = 0;
};
struct DockedGeometry {
    double dockBottom = 0;   // v
    double stackBase = 0;    // w
    double extra = 0;        // u
    double stackTop = 0;     // A
    double reservedInset = 0; // R
    double labelWidth = 0;
    bool operator==(const DockedGeometry &) const = default;
};
DockedGeometry dockedGeometry(const DockedInputs &in);
