#pragma once

#include "features/reader/domain/reader_prefs.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <optional>

// What the reader's theme does when the app's pure-black or e-ink switch changes. `pickNight` is the theme the
// reader's night slot takes while it follows the system; `changes` replace fields of the reader record.
struct ReaderThemeFollow {
    std::optional<QString> pickNight;
    std::optional<ReaderPrefs::Changes> changes;
};
// Pure black on: the reader goes "amoled" (its night slot while following the system); off: "amoled" falls back
// to "dark". Anything else is left alone.
ReaderThemeFollow readerThemeForAmoled(const ReaderPrefs &prefs, bool on);
// E-ink on: the reader theme "eink" and following the system off; off: "eink" falls back to "light".
ReaderThemeFollow readerThemeForEink(const ReaderPrefs &prefs, bool on);

// The appearance page's rows: app theme, accent line, pure black, e-ink and visual effects. Every value lives in
// its own notifier; this only reads and writes them.
class AppearanceSettings : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // 0 system, 1 light, 2 dark (AppThemeModeValues::Mode).
    Q_PROPERTY(int themeMode READ themeMode NOTIFY changed)
    Q_PROPERTY(QString accentLabel READ accentLabel NOTIFY changed)
    Q_PROPERTY(bool amoled READ amoled NOTIFY changed)
    Q_PROPERTY(bool eink READ eink NOTIFY changed)
    // "auto", "reduced" or "full".
    Q_PROPERTY(QString effectsMode READ effectsMode NOTIFY changed)
    Q_PROPERTY(QString effectsLabel READ effectsLabel NOTIFY changed)
    // The community's name effects are offered (remote configuration "community_name_effects_enabled").
    Q_PROPERTY(bool nameEffectsShown READ nameEffectsShown NOTIFY changed)
public:
    explicit AppearanceSettings(QObject *parent = nullptr);

    int themeMode() const;
    QString accentLabel() const;
    bool amoled() const;
    bool eink() const;
    QString effectsMode() const;
    QString effectsLabel() const;

    Q_INVOKABLE void setThemeMode(int mode);
    // Not awaited: the app switch, then the reader theme that follows it.
    Q_INVOKABLE void setAmoled(bool on);
    Q_INVOKABLE void setEink(bool on);
    Q_INVOKABLE void setEffectsMode(const QString &mode);
    bool nameEffectsShown() const;
    // "Automatic", "Still" or "Off" for a stored name-effects mode ("auto", "still", "off").
    Q_INVOKABLE static QString nameEffectsModeLabel(const QString &mode);

signals:
    void changed();
};

// "Full", "Reduced", "Automatic", or "Automatic · reduced on this device" while the lite tier is in force.
QString effectsModeLabel(const QString &mode, bool liteNow);
