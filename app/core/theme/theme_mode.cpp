#include "core/theme/theme_mode.h"

#include "core/config/preference_store.h"
#include "core/logging/log.h"
#include "core/state/app_scope.h"

#include <QJSEngine>

namespace {
template <class T>
T *qmlSingleton(T &object)
{
    // The object belongs to the application scope; the QML engine must never delete it.
    QJSEngine::setObjectOwnership(&object, QJSEngine::CppOwnership);
    return &object;
}
} // namespace

// --- theme mode -----------------------------------------------------------------------------------------------

std::unique_ptr<AppThemeModeNotifier> AppThemeModeNotifier::create(AppScope &)
{
    return std::unique_ptr<AppThemeModeNotifier>(new AppThemeModeNotifier());
}

AppThemeModeNotifier &AppThemeModeNotifier::instance()
{
    return AppScope::instance().get<AppThemeModeNotifier>();
}

AppThemeModeNotifier *AppThemeModeNotifier::create(QQmlEngine *, QJSEngine *)
{
    return qmlSingleton(instance());
}

AppThemeModeNotifier::Mode AppThemeModeNotifier::load(PreferenceStore &store)
{
    const QString stored = store.getString(ThemePrefKeys::themeMode).value_or(QString());
    if (stored == QLatin1String("light"))
        return Light;
    if (stored == QLatin1String("system"))
        return System;
    return Dark;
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

void AppThemeModeNotifier::setPreloaded(Mode mode)
{
    if (m_mode == mode)
        return;
    m_mode = mode;
    emit modeChanged();
}

void AppThemeModeNotifier::setMode(Mode mode)
{
    if (m_mode != mode) {
        m_mode = mode;
        emit modeChanged();
    }
    AppScope::instance().prefs().setString(ThemePrefKeys::themeMode, storedText(mode));
}

// --- switches -------------------------------------------------------------------------------------------------

void BoolPrefNotifier::setPreloaded(bool enabled)
{
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    emit enabledChanged();
}

void BoolPrefNotifier::setEnabled(bool enabled)
{
    setPreloaded(enabled);
    AppScope::instance().prefs().setBool(m_key, enabled);
}

bool BoolPrefNotifier::loadBool(PreferenceStore &store, const QString &key)
{
    return store.getBool(key).value_or(false);
}

// --- e-ink ----------------------------------------------------------------------------------------------------

std::unique_ptr<AppEinkModeNotifier> AppEinkModeNotifier::create(AppScope &)
{
    return std::unique_ptr<AppEinkModeNotifier>(new AppEinkModeNotifier());
}

AppEinkModeNotifier &AppEinkModeNotifier::instance()
{
    return AppScope::instance().get<AppEinkModeNotifier>();
}

AppEinkModeNotifier *AppEinkModeNotifier::create(QQmlEngine *, QJSEngine *)
{
    return qmlSingleton(instance());
}

bool AppEinkModeNotifier::load(PreferenceStore &store)
{
    return loadBool(store, ThemePrefKeys::einkMode);
}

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
    store.remove(ThemePrefKeys::einkSeedReaderTheme);
    return true;
}

// --- black dark -----------------------------------------------------------------------------------------------

std::unique_ptr<AppAmoledModeNotifier> AppAmoledModeNotifier::create(AppScope &)
{
    return std::unique_ptr<AppAmoledModeNotifier>(new AppAmoledModeNotifier());
}

AppAmoledModeNotifier &AppAmoledModeNotifier::instance()
{
    return AppScope::instance().get<AppAmoledModeNotifier>();
}

AppAmoledModeNotifier *AppAmoledModeNotifier::create(QQmlEngine *, QJSEngine *)
{
    return qmlSingleton(instance());
}

bool AppAmoledModeNotifier::load(PreferenceStore &store)
{
    return loadBool(store, ThemePrefKeys::amoledMode);
}

// --- detection ------------------------------------------------------------------------------------------------

QCoro::Task<bool> EinkDeviceDetector::isEinkDevice()
{
    co_return false;
}

QCoro::Task<bool> detectAndSeedEinkMode(PreferenceStore &store)
{
    const bool eink = co_await EinkDeviceDetector::isEinkDevice();
    if (eink) {
        AppEinkModeNotifier::seedFromAutoDetect(store);
        logLine(QStringLiteral("main"), QStringLiteral("e-ink device detected — high-contrast mode seeded ON"));
    }
    co_return eink;
}
