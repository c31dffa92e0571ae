// What the onboarding view tests share: a fresh data folder whose router holds the start on "/onboarding", a
// wait on the event loop, and the looks and window sizes the slides are shot in.
#pragma once

#include "core/database/database_service.h"
#include "core/router/app_router.h"
#include "core/router/onboarding_status.h"
#include "core/state/app_scope.h"
#include "core/storage/app_paths.h"
#include "core/storage/chapter_storage.h"
#include "core/theme/theme_mode.h"
#include "features/onboarding/domain/welcome_novel.h"
#include "support/database_closer.h"
#include "support/quick_items.h"
#include "support/run_task.h"
#include "support/shown_root.h"
#include "support/temp_data_dir.h"
#include "support/wait_until.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QSize>
#include <QTest>

struct OnboardingFreshStart {
    TempDataDir dataDir;
    ScopedAppScope scope;
    // Declared after the scope: closes the database before the scope goes, once the test's views are gone.
    DatabaseCloser closer;
    OnboardingFreshStart()
    {
        AppPaths::resetForTests();
        ChapterStorage::setRootForTests(dataDir.filePath("chapters"));
        runTask(DatabaseService::instance().init());
        OnboardingStatus::instance().watchDatabase();
        AppRouter::instance().followOnboarding();
        AppRouter::instance().go(QStringLiteral("/"));
        AppThemeModeNotifier::instance().setMode(AppThemeModeNotifier::Light);
        WelcomeNovelSeeder::instance().setLocaleForTests(QStringLiteral("en"));
    }
};

// The root view in a window of a given size, shown on the onboarding screen of a fresh start.
struct OnboardingOnScreen {
    QQuickWindow window;
    RootView view{&window};
    explicit OnboardingOnScreen(QSize size) { window.resize(size); }
    // Shows the window and waits for the onboarding screen; false when either never comes.
    [[nodiscard]] bool show()
    {
        return showRootView(window, view, 500) && waitUntil([this] { return screen() != nullptr; });
    }
    QQuickItem *screen() const { return findItemByName(view.rootItem(), QStringLiteral("onboardingScreen")); }
};

struct OnboardingLook {
    const char *name;
    AppThemeModeNotifier::Mode mode;
    bool eink;
};

inline constexpr OnboardingLook kOnboardingLooks[] = {{"light", AppThemeModeNotifier::Light, false},
                                                      {"dark", AppThemeModeNotifier::Dark, false},
                                                      {"eink", AppThemeModeNotifier::Light, true}};
inline const QSize kOnboardingSizes[] = {{420, 820}, {800, 820}, {1200, 800}, {1400, 900}};
