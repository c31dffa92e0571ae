#pragma once

#include "core/state/pref_notifier.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <memory>
#include <QtQml/qqmlregistration.h>

namespace ThemePrefKeys {
inline const QString themeMode = QStringLiteral("app_theme_mode");
inline const QString einkMode = QStringLiteral("app_eink_mode");
inline const QString amoledMode = QStringLiteral("app_amoled_mode");
inline const QString einkSeedReaderTheme = QStringLiteral("app_eink_seed_reader_theme");
inline const QString accentColor = QStringLiteral("app_accent_color");
inline const QString accentCustom = QStringLiteral("app_accent_custom");
} // namespace ThemePrefKeys

// The theme modes, declared ahead of the notifier so its stored form can name them.
class AppThemeModeValues : public QObject
{
    Q_OBJECT
public:
    enum Mode { System, Light, Dark };
    Q_ENUM(Mode)
};

// The stored form of the theme mode: "system", "light" or "dark"; only "light" and "system" read as themselves.
struct ThemeModeCodec {
    using Value = AppThemeModeValues::Mode;
    static std::optional<Value> read(const PreferenceStore &store, const QString &key);
    static void write(PreferenceStore &store, const QString &key, Value mode);
};

// The user's theme mode (preference "app_theme_mode": "system", "light" or "dark"; default dark).
// QML: the singleton AppThemeModeNotifier, `mode` is one of the Mode values.
class AppThemeModeNotifier : public AppThemeModeValues, public PrefNotifier<AppThemeModeNotifier, ThemeModeCodec>
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(Mode mode READ mode WRITE setMode NOTIFY modeChanged)
public:
    static QString storedText(Mode mode);

    Mode mode() const { return value(); }
    // Sets the state, then writes "system", "light" or "dark" under app_theme_mode.
    void setMode(Mode mode) { set(mode); }

signals:
    void modeChanged();

public:
    static QString prefKey() { return ThemePrefKeys::themeMode; }
    static Mode prefDefault() { return Dark; }
    static auto changedSignal() { return &AppThemeModeNotifier::modeChanged; }

private:
    friend class PrefNotifier<AppThemeModeNotifier, ThemeModeCodec>;
    AppThemeModeNotifier() = default;
};

// The e-ink switch (preference "app_eink_mode", default off) and the one-shot reader-theme seed marker.
class AppEinkModeNotifier : public QObject, public PrefNotifier<AppEinkModeNotifier, BoolPrefCodec>
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)
public:
    bool enabled() const { return value(); }
    void setEnabled(bool enabled) { set(enabled); }

    // Whether app_eink_mode exists at all.
    static bool isSet(PreferenceStore &store);
    // Writes app_eink_mode = true, then app_eink_seed_reader_theme = true.
    static void seedFromAutoDetect(PreferenceStore &store);
    // When the marker is true: removes it and answers true; otherwise answers false and removes nothing.
    static bool takeReaderSeedMarker(PreferenceStore &store);

signals:
    void enabledChanged();

public:
    static QString prefKey() { return ThemePrefKeys::einkMode; }
    static bool prefDefault() { return false; }
    static auto changedSignal() { return &AppEinkModeNotifier::enabledChanged; }

private:
    friend class PrefNotifier<AppEinkModeNotifier, BoolPrefCodec>;
    AppEinkModeNotifier() = default;
};

// The black-dark (AMOLED) switch (preference "app_amoled_mode", default off).
class AppAmoledModeNotifier : public QObject, public PrefNotifier<AppAmoledModeNotifier, BoolPrefCodec>
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)
public:
    bool enabled() const { return value(); }
    void setEnabled(bool enabled) { set(enabled); }

signals:
    void enabledChanged();

public:
    static QString prefKey() { return ThemePrefKeys::amoledMode; }
    static bool prefDefault() { return false; }
    static auto changedSignal() { return &AppAmoledModeNotifier::enabledChanged; }

private:
    friend class PrefNotifier<AppAmoledModeNotifier, BoolPrefCodec>;
    AppAmoledModeNotifier() = default;
};

// Whether the display is an e-ink panel. This desktop build has no way to tell, so it always answers false.
class EinkDeviceDetector
{
public:
    static QCoro::Task<bool> isEinkDevice();
};

// Start-up step for a store that has never held app_eink_mode: asks the detector and, when it answers true,
// seeds e-ink mode and the reader-theme marker and logs "[main] e-ink device detected — high-contrast mode
// seeded ON". Answers what the detector said. The caller times it under "eink_detect".
QCoro::Task<bool> detectAndSeedEinkMode(PreferenceStore &store);
