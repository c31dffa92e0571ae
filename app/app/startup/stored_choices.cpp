#include "app/startup/stored_choices.h"

#include "app/root_shell.h"
#include "app/startup/app_main.h"
#include "core/config/preference_store.h"
#include "core/desktop/sidebar_layout.h"
#include "core/perf/perf_tier.h"
#include "core/router/app_locale.h"
#include "core/router/nav_prefs.h"
#include "core/router/resume_last_read_notifier.h"
#include "core/shortcuts/app_shortcuts_host.h"
#include "core/shortcuts/shortcut_bindings_notifier.h"
#include "core/theme/accent_notifier.h"
#include "core/theme/theme_mode.h"
#include "features/book_intake/presentation/book_intake_hub.h"
#include "features/library/presentation/providers/shelf_notifiers.h"
#include "features/reader/screen/chapter_drawer_model.h"
#include "l10n/localizations.h"

void loadStoredChoices(PreferenceStore &prefs)
{
    AppEinkModeNotifier::load(prefs);
    AppAmoledModeNotifier::load(prefs);
    setInitialAppAccent(AppAccentNotifier::load(prefs));
    // The interface language: a language code, or follow the system when absent or "system".
    CurrentLocalizations::instance().setChosenLanguage(AppLocaleNotifier::load(prefs));
    ResumeLastReadNotifier::load(prefs);
    ChapterSortDescNotifier::load(prefs);
    NavTabsNotifier::load(prefs);
    NavStyleNotifier::load(prefs);
    HomeGesturesNotifier::load(prefs);
    LibraryShelfKindNotifier::load(prefs);
    PerfTierNotifier::setInitialPerfPrefs(prefs);
    RootShell::instance().setSidebarPreferenceCollapsed(
        prefs.getBool(QStringLiteral("desktop_sidebar_collapsed_v1")).value_or(false));
    ShortcutBindingsNotifier::load(prefs);
    SidebarLayoutNotifier::load(prefs);
}

void AppMain::installShellHooks()
{
    AppShortcutsHooks &hooks = AppShortcutsHooks::instance();
    hooks.toggleSidebar = [] { RootShell::instance().toggleSidebarCollapsed(); };
    // Both sheets are the root view's; before it can present them the shortcut is not taken.
    hooks.showImportSheet = [] {
        BookIntakeHub &intake = BookIntakeHub::instance();
        if (!intake.presenterReady())
            return false;
        intake.showImportSheet();
        return true;
    };
    hooks.showAddNovelSheet = [](const QString &url) { BookIntakeHub::instance().showAddNovelSheet(url); };
    // With no stored choice, the library shelf keeps to novels while the sidebar gives books a row of their own.
    LibraryShelfKindNotifier::setSidebarHasBooks(
        [] { return SidebarLayoutNotifier::instance().layout().contains(SidebarEntry::books); });
}
