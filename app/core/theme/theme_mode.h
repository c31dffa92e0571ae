#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <memory>
#include <QtQml/qqmlregistration.h>

class AppScope;
class PreferenceStore;
class QQmlEngine;
class QJSEngine;

namespace ThemePrefKeys {
inline const QString themeMode = QStringLiteral("app_theme_mode");
inline const QString einkMode = QStringLiteral("app_eink_mode");
inline const QString amoledMode = QStringLiteral("app_amoled_mode");
inline const QString einkSeedReaderTheme = QStringLiteral("app_eink_seed_reader_theme");
inline const QString accentColor = QStringLiteral("app_accent_color");
inline const QString accentCustom = QStringLiteral("app_accent_custom");
} // namespace ThemePrefKeys

// The user's theme mode (preference "app_theme_mode": "system", "light" or "dark"; default dark).
// QML: the singleton AppThemeModeNotifier, `mode` is one of the Mode values.
class AppThemeModeNotifier : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(Mode mode READ mode WRITE setMode NOTIFY modeChanged)
public:
    enum Mode { System, Light, Dark };
    Q_ENUM(Mode)

    // Created by the application scope (not default-constructible, so QML takes the scope's instance).
    static std::unique_ptr<AppThemeModeNotifier> create(AppScope &);
    static AppThemeModeNotifier &instance();
    static AppThemeModeNotifier *create(QQmlEngine *, QJSEngine *);

    // Synchronous read: "light" gives Light, "system" gives System, anything else (absent included) Dark.
    static Mode load(PreferenceStore &store);
    static QString storedText(Mode mode);

    Mode mode() const { return m_mode; }
    // Start-up: the loaded value becomes the first state (no write).
    void setPreloaded(Mode mode);
    // Sets the state, then writes "system", "light" or "dark" under app_theme_mode.
    void setMode(Mode mode);

signals:
    void modeChanged();

private:
    AppThemeModeNotifier() = default;
    Mode m_mode = Dark;
};

// A switch kept under one boolean preference: its state starts from the preloaded value (off until then) and
// changes through setEnabled, which sets the state (listeners run) and then writes the preference.
class BoolPrefNotifier : public QObject
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)
public:
    bool enabled() const { return m_enabled; }
    // Start-up: the loaded value becomes the first state (no write).
    void setPreloaded(bool enabled);
    void setEnabled(bool enabled);

signals:
    void enabledChanged();

protected:
    explicit BoolPrefNotifier(QString key) : m_key(std::move(key)) {}
    // The stored boolean, false when absent.
    static bool loadBool(PreferenceStore &store, const QString &key);

private:
    QString m_key;
    bool m_enabled = false;
};

// The e-ink switch (preference "app_eink_mode", default off) and the one-shot reader-theme seed marker.
class AppEinkModeNotifier : public BoolPrefNotifier
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    // Created by the application scope (not default-constructible, so QML takes the scope's instance).
    static std::unique_ptr<AppEinkModeNotifier> create(AppScope &);
    static AppEinkModeNotifier &instance();
    static AppEinkModeNotifier *create(QQmlEngine *, QJSEngine *);

    static bool load(PreferenceStore &store);
    // Whether app_eink_mode exists at all.
    static bool isSet(PreferenceStore &store);
    // Writes app_eink_mode = true, then app_eink_seed_reader_theme = true.
    static void seedFromAutoDetect(PreferenceStore &store);
    // When the marker is true: removes it and answers true; otherwise answers false and removes nothing.
    static bool takeReaderSeedMarker(PreferenceStore &store);

private:
    AppEinkModeNotifier() : BoolPrefNotifier(ThemePrefKeys::einkMode) {}
};

// The black-dark (AMOLED) switch (preference "app_amoled_mode", default off).
class AppAmoledModeNotifier : public BoolPrefNotifier
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    static std::unique_ptr<AppAmoledModeNotifier> create(AppScope &);
    static AppAmoledModeNotifier &instance();
    static AppAmoledModeNotifier *create(QQmlEngine *, QJSEngine *);

    static bool load(PreferenceStore &store);

private:
    AppAmoledModeNotifier() : BoolPrefNotifier(ThemePrefKeys::amoledMode) {}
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
