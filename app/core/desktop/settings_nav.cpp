#include "core/desktop/settings_nav.h"

#include "core/router/app_router.h"
#include "core/state/app_scope.h"
#include "core/state/qml_singleton.h"

std::unique_ptr<DesktopSettingsNavModel> DesktopSettingsNavModel::create(AppScope &)
{
    return std::unique_ptr<DesktopSettingsNavModel>(new DesktopSettingsNavModel());
}

DesktopSettingsNavModel *DesktopSettingsNavModel::create(QQmlEngine *, QJSEngine *)
{
    return qmlSingleton(AppScope::instance().get<DesktopSettingsNavModel>());
}

QVariantList DesktopSettingsNavModel::items() const
{
    struct Row
    {
        const char *icon;
        const char *labelKey;
        const char *route;
    };
    static const Row rows[] = {
        {"person_outline", "settingsAccountTitle", "/settings/account"},
        {"", "readerSettingsTabReading", ""},
        {"text_fields", "settingsReaderPrefsTitle", "/settings/reader-prefs"},
        {"record_voice_over", "settingsTtsPrefsTitle", "/settings/tts-prefs"},
        {"graphic_eq", "ambienceTitle", "/settings/ambience"},
        {"auto_awesome", "aiSettingsTitle", "/settings/ai"},
        {"translate", "settingsVocabularyTitle", "/settings/vocabulary"},
        {"", "settingsSectionData", ""},
        {"download", "settingsDownloadPrefsTitle", "/settings/download-prefs"},
        {"autorenew", "libraryUpdateStatusTitle", "/settings/update-status"},
        {"storage", "settingsStorageTitle", "/settings/storage"},
        {"backup", "backupTitle", "/settings/backup"},
        {"", "settingsSectionApp", ""},
        {"brightness_6", "settingsSectionAppearance", "/settings/appearance"},
        {"keyboard_alt", "settingsShortcutsTitle", "/settings/shortcuts"},
        {"notifications", "settingsNotificationsTitle", "/settings/notifications"},
        {"", "settingsSectionSupport", ""},
        {"help_outline", "settingsFaqTitle", "/settings/faq"},
        {"feedback", "settingsFeedbackTitle", "/settings/feedback"},
    };
    QVariantList out;
    for (const Row &row : rows)
        out << QVariantMap{{QStringLiteral("icon"), QString::fromLatin1(row.icon)},
                           {QStringLiteral("labelKey"), QString::fromLatin1(row.labelKey)},
                           {QStringLiteral("route"), QString::fromLatin1(row.route)}};
    return out;
}

bool DesktopSettingsNavModel::isSelected(const QString &path, const QString &route)
{
    return !route.isEmpty() && (path == route || path.startsWith(route + QLatin1Char('/')));
}

bool DesktopSettingsNavModel::appliesTo(const QString &path, double windowWidth)
{
    return path.startsWith(QLatin1String("/settings/")) && windowWidth >= 1280;
}

void DesktopSettingsNavModel::open(const QString &route)
{
    if (!route.isEmpty())
        AppRouter::instance().go(route);
}
