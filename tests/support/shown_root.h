#pragma once

#include "app/root_view.h"
#include "app/splash_gate.h"
#include "core/database/database_service.h"
#include "core/storage/app_paths.h"
#include "support/run_task.h"
#include "support/wait_until.h"

#include <QQuickWindow>
#include <QTest>

// Loads the root view into its window, shows it, lifts the splash and lets the first pages settle for
// `settleMs`. False when the view does not load or the window is never exposed. The application opens its
// database before the root view (speech and the other services the root's views hold need it), so a test that
// has not opened one gets one in its data folder here.
inline bool showRootView(QQuickWindow &window, RootView &view, int settleMs)
{
    if (!DatabaseService::instance().isOpen()) {
        AppPaths::resetForTests(); // the folder of this test, not of an earlier one in the program
        runTask(DatabaseService::instance().init());
    }
    if (!view.load())
        return false;
    window.show();
    if (!QTest::qWaitForWindowExposed(&window, kPatienceMs))
        return false;
    view.splash()->animationComplete();
    QTest::qWait(settleMs);
    return true;
}
