#pragma once

#include "app/root_view.h"
#include "app/splash_gate.h"

#include <QQuickWindow>
#include <QTest>

// Loads the root view into its window, shows it, lifts the splash and lets the first pages settle for
// `settleMs`. False when the view does not load or the window is never exposed.
inline bool showRootView(QQuickWindow &window, RootView &view, int settleMs)
{
    if (!view.load())
        return false;
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return false;
    view.splash()->animationComplete();
    QTest::qWait(settleMs);
    return true;
}
