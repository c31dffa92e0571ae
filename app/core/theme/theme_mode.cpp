/*
 * Turns the theme mode to and from its stored text, and seeds e-ink mode at start-up. Text that
 * `storedText()` produces must stay readable by `ThemeModeCodec::read()`, so a new mode needs a
 * branch in both. The e-ink functions work on the store directly: detection writes the switch and
 * a marker, and the marker is later consumed once.
 */
#include "core/theme/theme_mode.h"

#include "core/config/preference_store.h"
#include "core/logging/log.h"

// --- theme mode -----------------------------------------------------------------------------------------------

std::optional<AppThemeModeNotifier::Mode> ThemeModeCodec::read(const PreferenceStore &store, const QString &key)
{
    const QString stored = store.getString(key).value_or(QString());
    if (stored == QLatin1String("light"))
        return AppThemeModeNotifier::Light;
    if (stored == QLatin1String("system"))
        return AppThemeModeNotifier::System;
    // "dark", a missing key and unknown text such as "blue" all give no value, so Dark relies on
    // `prefDefault()`.
    return std::nullopt;
}

void ThemeModeCodec::write(PreferenceStore &store, const QString &key, Value mode)
{
    store.setString(key, AppThemeModeNotifier::storedText(mode));
}

QString AppThemeModeNotifier::storedText(Mode mode)
{
    switch (mode) {
    case System:
        return QStringLiteral("system");
    case Light:
        return QStringLiteral("light");
    case Dark:
        break;
    }
    return QStringLiteral("dark");
}

// --- e-ink ----------------------------------------------------------------------------------------------------

bool AppEinkModeNotifier::isSet(PreferenceStore &store)
{
    return store.containsKey(ThemePrefKeys::einkMode);
}

void AppEinkModeNotifier::seedFromAutoDetect(PreferenceStore &store)
{
    store.setBool(ThemePrefKeys::einkMode, true);
    store.setBool(ThemePrefKeys::einkSeedReaderTheme, true);
}

bool AppEinkModeNotifier::takeReaderSeedMarker(PreferenceStore &store)
{
    if (!store.getBool(ThemePrefKeys::einkSeedReaderTheme).value_or(false))
        return false;
    // Removed before answering true, so a second call finds no marker and answers false.
    store.remove(ThemePrefKeys::einkSeedReaderTheme);
    return true;
}

// --- detection ------------------------------------------------------------------------------------------------

QCoro::Task<bool> EinkDeviceDetector::isEinkDevice()
{
    co_return false;
}

// Does not check `isSet()` itself: called on a store holding false, a positive detection would
// overwrite that choice. The store is held by reference across the `co_await`, so it must outlive
// the task.
QCoro::Task<bool> detectAndSeedEinkMode(PreferenceStore &store)
{
    const bool eink = co_await EinkDeviceDetector::isEinkDevice();
    if (eink) {
        AppEinkModeNotifier::seedFromAutoDetect(store);
        logLine(QStringLiteral("main"), QStringLiteral("e-ink device detected — high-contrast mode seeded ON"));
    }
    co_return eink;
}
