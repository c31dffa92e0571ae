// Quitting with a sheet or panel of the root open: the view is torn down in the order the application's
// shut-down uses (the root view, then the database, then the services), once with the popup still entering
// and once fully open. A crash or a sanitizer report fails the run.
#include "shared/app_info/language_sheet.h"
#include "app/root_view.h"
#include "shared/app_info/whats_new_sheet.h"
#include "core/database/database_service.h"
#include "core/router/app_router.h"
#include "core/router/onboarding_status.h"
#include "core/state/app_scope.h"
#include "features/book_intake/presentation/book_intake_hub.h"
#include "features/command_palette/command_palette.h"
#include "support/quick_items.h"
#include "support/run_task.h"
#include "support/shown_root.h"
#include "support/temp_data_dir.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

namespace {

struct Opener {
    const char *name;
    std::function<void(RootView &)> open;
};

// Popups shown on the window's overlay.
int shownPopups(QQuickWindow &window)
{
    int count = 0;
    for (QQuickItem *child : window.contentItem()->childItems())
        if (child->inherits("QQuickOverlay"))
            for (QQuickItem *item : child->childItems())
                if (item->parent() && item->parent()->inherits("QQuickPopup") && item->isVisible())
                    ++count;
    return count;
}

const Opener kOpeners[] = {
    {"import sheet", [](RootView &) { BookIntakeHub::instance().showImportSheet(); }},
    {"book sources", [](RootView &) { BookIntakeHub::instance().showFreeSources(0); }},
    {"audiobook sources", [](RootView &) { BookIntakeHub::instance().showFreeSources(1); }},
    {"comic sources", [](RootView &) { BookIntakeHub::instance().showFreeSources(2); }},
    {"what's new", [](RootView &) { emit WhatsNewSheet::instance().openRequested(); }},
    {"language sheet", [](RootView &) { AppLanguage::instance().openSheet(); }},
    {"command palette", [](RootView &) { CommandPaletteLauncher::instance().show(); }},
    {"library add panel",
     [](RootView &view) {
         QQuickItem *library = findItemByName(view.rootItem(), QStringLiteral("libraryScreen"));
         ASSERT_TRUE(library);
         QMetaObject::invokeMethod(library, "openAddPanel");
     }},
};

} // namespace

TEST(Quit, WithEachRootSheetOrPanelOpen)
{
    TempDataDir dataDir; // one for the run: some paths are kept for the process
    for (const Opener &opener : kOpeners) {
        for (const int settleMs : {60, 600}) {
            SCOPED_TRACE(std::string(opener.name) + ", after " + std::to_string(settleMs) + " ms");
            {
                ScopedAppScope scope;
                runTask(DatabaseService::instance().init());
                OnboardingStatus::instance().setRow(true);
                AppRouter::instance().go(QStringLiteral("/"));
                auto window = std::make_unique<QQuickWindow>();
                window->resize(1400, 860);
                auto view = std::make_unique<RootView>(window.get());
                ASSERT_TRUE(showRootView(*window, *view, 300));
                opener.open(*view);
                QTest::qWait(settleMs);
                EXPECT_GT(shownPopups(*window), 0) << "the popup opened";
                // The application's shut-down: the view, then the database, then the scope's services.
                view.reset();
                runTask(DatabaseService::instance().closeForExit());
                window.reset();
            }
        }
    }
}
