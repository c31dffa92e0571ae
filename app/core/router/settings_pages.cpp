/*
 * Holds the settings pages as one constant table and finds a row in it by its route. The table is
 * built on the first request and then shared: the lookup walks that same list and hands back a
 * pointer into it, not a copy. Nothing here changes a row after it is built, so list and row
 * pointers can be kept while the program runs. The order of the rows matters to readers that show
 * them in sequence, and the lookup stops at the first row that fits.
 */
#include "core/router/settings_pages.h"

namespace SettingsPages {

// Returns a reference to a function-local static, so the first caller pays for building the list
// and later calls only hand it out. The language makes that first construction safe when several
// threads arrive together.
const QList<SettingsPage> &all()
{
    // Designated initialisers must follow the order in which SettingsPage declares its fields, or
    // the row does not compile. A field left out takes its default from the struct:
    // "/settings/tts-filters" gets the parent "/settings", while the gestures page names
    // "/settings/reader-prefs" to sit above that page instead. `route` and `screen` have no
    // default and would be null if omitted, which is why the redirect row spells out an empty
    // screen.
    static const QList<SettingsPage> pages{
        {.route = "/settings/account", .screen = "AccountScreen", .icon = "person_outline",
         .titleKey = "settingsAccountTitle", .inPane = true, .view = "Account/AccountScreen"},

        {.route = "/settings/reader-prefs", .screen = "ReaderPrefsScreen", .section = "readerSettingsTabReading",
         .icon = "text_fields", .titleKey = "settingsReaderPrefsTitle", .inPane = true, .sidebarIcon = "text_fields",
         .view = "Prefs/ReaderPrefsScreen"},
        {.route = "/settings/tts-prefs", .screen = "TtsPrefsScreen", .section = "readerSettingsTabReading",
         .icon = "record_voice_over", .titleKey = "settingsTtsPrefsTitle", .inPane = true, .sidebarIcon = "graphic_eq",
         .view = "Prefs/TtsPrefsScreen"},
        {.route = "/settings/ambience", .screen = "AmbiencePrefsScreen", .section = "readerSettingsTabReading",
         .icon = "graphic_eq", .titleKey = "ambienceTitle", .inPane = true, .view = "Prefs/AmbiencePrefsScreen"},
        {.route = "/settings/ai", .screen = "AiPrefsScreen", .section = "readerSettingsTabReading",
         .icon = "auto_awesome", .titleKey = "aiSettingsTitle", .subtitleKey = "aiSettingsSubtitle", .inPane = true,
         .paneOutlined = true, .sidebarIcon = "auto_awesome", .sidebarOutlined = true, .view = "Prefs/AiPrefsScreen"},
        {.route = "/settings/vocabulary", .screen = "SavedWordsScreen", .section = "readerSettingsTabReading",
         .icon = "menu_book", .titleKey = "settingsVocabularyTitle", .subtitleKey = "settingsVocabularySubtitle",
         .inPane = true, .paneIcon = "translate"},

        {.route = "/settings/download-prefs", .screen = "DownloadSettingsScreen", .section = "settingsSectionData",
         .icon = "download", .titleKey = "settingsDownloadPrefsTitle", .subtitleKey = "settingsDownloadPrefsSubtitle",
         .inPane = true, .view = "Prefs/DownloadSettingsScreen"},
        {.route = "/settings/update-status", .screen = "LibraryUpdateStatusScreen", .section = "settingsSectionData",
         .icon = "autorenew", .titleKey = "libraryUpdateStatusTitle", .inPane = true},
        {.route = "/settings/storage", .screen = "StorageScreen", .section = "settingsSectionData", .icon = "storage",
         .titleKey = "settingsStorageTitle", .inPane = true, .sidebarIcon = "storage", .view = "Storage/StorageScreen"},
        {.route = "/settings/backup", .screen = "BackupScreen", .section = "settingsSectionData", .icon = "backup",
         .titleKey = "backupTitle", .inPane = true, .sidebarIcon = "backup", .sidebarOutlined = true},

        {.route = "/settings/appearance", .screen = "AppearanceSettingsScreen", .section = "settingsSectionApp",
         .icon = "brightness_6", .titleKey = "settingsSectionAppearance", .inPane = true, .sidebarIcon = "palette",
         .sidebarOutlined = true, .view = "Prefs/AppearanceSettingsScreen"},
        {.route = "/settings/shortcuts", .screen = "KeyboardShortcutsScreen", .section = "settingsSectionApp",
         .icon = "keyboard", .titleKey = "settingsShortcutsTitle", .subtitleKey = "settingsShortcutsSubtitle",
         .inPane = true, .paneIcon = "keyboard_alt", .paneOutlined = true, .sidebarIcon = "keyboard",
         .sidebarOutlined = true},
        {.route = "/settings/notifications", .screen = "NotificationPrefsScreen", .section = "settingsSectionApp",
         .icon = "notifications_none", .titleKey = "settingsNotificationsTitle", .inPane = true,
         .paneIcon = "notifications", .paneOutlined = true, .view = "Prefs/NotificationPrefsScreen"},

        {.route = "/settings/faq", .screen = "FaqScreen", .section = "settingsSectionSupport", .icon = "help_outline",
         .titleKey = "settingsFaqTitle", .subtitleKey = "settingsFaqSubtitle", .inPane = true,
         .view = "Prefs/FaqScreen"},
        {.route = "/settings/feedback", .screen = "MyFeedbackScreen", .section = "settingsSectionSupport",
         .icon = "feedback", .titleKey = "settingsFeedbackTitle", .subtitleKey = "settingsFeedbackSubtitle",
         .inPane = true, .paneOutlined = true},

        // Reached from other pages or rows of the hub of their own, not from the pane.
        {.route = "/settings/profile", .screen = "", .redirectTo = "/settings/account"},
        {.route = "/settings/reader-prefs/gestures", .screen = "ReaderGesturesScreen",
         .parent = "/settings/reader-prefs"},
        {.route = "/settings/tts-filters", .screen = "TtsFilterScreen", .view = "Prefs/TtsFilterScreen"},
        {.route = "/settings/stats", .screen = "StatsScreen"},
        {.route = "/settings/tab-bar", .screen = "TabBarSettingsScreen", .view = "Prefs/TabBarSettingsScreen"},
        {.route = "/settings/feedback/:id", .screen = "FeedbackDetailScreen", .parent = "/settings/feedback"},
        {.route = "/settings/app-icon", .screen = "AppIconScreen", .view = "Prefs/AppIconScreen"},
        {.route = "/settings/dev-tools", .screen = "DeveloperToolsScreen"},
        {.route = "/settings/admin/api-endpoint", .screen = "AdminApiEndpointScreen"},
        {.route = "/settings/dev/recipes", .screen = "RecipeDebugScreen"},
    };
    return pages;
}

// Compares the whole text, case included, and does not expand patterns: "/settings/feedback/:id"
// finds its row, but "/settings/feedback/42" finds none. A location with a query or a trailing
// slash misses as well, so pass the route as the table writes it.
const SettingsPage *byRoute(const QString &route)
{
    // The loop variable has to stay a reference, because its address is returned; a copy would be
    // gone once the function ends. Were two rows to share a route, the later one could never be
    // found here.
    for (const SettingsPage &page : all())
        if (route == QLatin1String(page.route))
            return &page;
    // An empty route and plain "/settings" end here too, as neither has a row, so test the result
    // before using it. "/settings/profile" does return a row, though one with an empty screen and
    // a redirect.
    return nullptr;
}

} // namespace SettingsPages
