/*
 * Turns the theme slots held in the reader preferences into what a theme grid shows: labels, the
 * day and night options, and which entry counts as selected. A slot is a plain string: a preset
 * key, "custom" for the active custom theme, or "custom:" followed by a theme id. The functions
 * keep no state and work from their arguments alone.
 */
#include "features/reader/domain/reader_theme_grid.h"

#include "features/reader/domain/reader_theme.h"
#include "l10n/gen/keys/reader.h"
#include "l10n/gen/keys/settings.h"

QString readerThemeSlotLabel(const ReaderPrefs &prefs, const QString &slot)
{
    if (slot == QLatin1String("custom") || slot.startsWith(QLatin1String("custom:"))) {
        std::optional<QString> id;
        if (slot == QLatin1String("custom")) {
            if (const auto active = prefs.activeCustomTheme())
                id = active->id;
        } else {
            // Drops the seven characters of "custom:", so "custom:ab12" looks up the id "ab12".
            id = slot.mid(7);
        }
        if (id) {
            for (const CustomReaderTheme &theme : prefs.customThemes) {
                if (theme.id == *id)
                    return theme.name;
            }
        }
        // Reached when there is no active theme or no stored theme has the id; the raw slot then
        // serves as the label.
        return slot;
    }
    if (slot == QLatin1String("light"))
        return L10n::settingsThemeLight();
    if (slot == QLatin1String("dark"))
        return L10n::settingsThemeDark();
    if (slot == QLatin1String("sepia"))
        return L10n::settingsReaderThemeSepia();
    if (slot == QLatin1String("sage"))
        return L10n::settingsReaderThemeSage();
    if (slot == QLatin1String("oled") || slot == QLatin1String("black"))
        return L10n::settingsReaderThemeVoid();
    if (slot == QLatin1String("amoled"))
        return L10n::settingsReaderThemeAmoled();
    if (slot == QLatin1String("eink"))
        return L10n::settingsReaderThemeEink();
    return slot;
}

QList<ReaderThemeFollowOption> readerThemeFollowOptions(const ReaderPrefs &prefs, std::optional<bool> editSlot,
                                                        bool systemDark)
{
    // With no side chosen the desktop's mode decides, so exactly one of the two options is
    // selected.
    const bool editingNight = editSlot.value_or(systemDark);
    const QString day = readerThemeSlotLabel(prefs, ReaderTheme::daySlot(prefs));
    const QString night = readerThemeSlotLabel(prefs, ReaderTheme::nightSlot(prefs));
    return {
        {false, QStringLiteral("light_mode_rounded"), day, !editingNight, L10n::readerThemeLightModeA11y(day)},
        {true, QStringLiteral("dark_mode_rounded"), night, editingNight, L10n::readerThemeDarkModeA11y(night)},
    };
}

QString readerThemeGridSlot(const ReaderPrefs &prefs, std::optional<bool> editSlot, bool systemDark)
{
    // Without following, the edit side and the desktop's mode play no part.
    if (!prefs.themeFollowSystem)
        return ReaderTheme::slotOf(prefs);
    return editSlot.value_or(systemDark) ? ReaderTheme::nightSlot(prefs) : ReaderTheme::daySlot(prefs);
}

bool readerPresetIsSlot(const QString &presetKey, const QString &slot)
{
    // The alias works one way: the preset "oled" matches the slot "black", but a preset key
    // "black" does not match "oled".
    return slot == presetKey || (presetKey == QLatin1String("oled") && slot == QLatin1String("black"));
}

bool readerCustomIsSlot(const ReaderPrefs &prefs, const QString &customId, const QString &slot)
{
    if (slot == QStringLiteral("custom:") + customId)
        return true;
    if (slot != QLatin1String("custom"))
        return false;
    if (const auto active = prefs.activeCustomTheme())
        return active->id == customId;
    // With no active theme, the selected id in the preferences decides.
    return prefs.selectedCustomThemeId == customId;
}
