#pragma once

#include "l10n/gen/keys/settings.h"

#include "core/theme/accent.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <memory>
#include <QtQml/qqmlregistration.h>
#include <optional>

class AppScope;
class PreferenceStore;
class QQmlEngine;
class QJSEngine;

// The catalogue texts the accent picker shows; the text catalogue supplies them (English by default here).
// The accent names in the interface language in force when the value is made.
struct AccentTexts {
    QString gold = L10n::settingsAccentGold();
    QString coral = L10n::settingsAccentCoral();
    QString rose = L10n::settingsAccentRose();
    QString lavender = L10n::settingsAccentLavender();
    QString ocean = L10n::settingsAccentOcean();
    QString teal = L10n::settingsAccentTeal();
    QString sage = L10n::settingsAccentSage();
    QString custom = L10n::settingsAccentCustom();
};

// The display name of a choice: the custom text for a custom colour, else the preset's name.
QString accentName(const AccentTexts &texts, const AccentChoice &choice);

// The diameter of one swatch of the picker row: (available width - 56) / 8, clamped to 28..maxSwatch.
double accentSwatchDiameter(double availableWidth, double maxSwatch);

// Keeps the user's accent choice: loaded at start-up, stored on every change, mirrored into the
// current-accent slot before listeners run. QML: the singleton AppAccentNotifier.
class AppAccentNotifier : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // The current choice, flattened for views: the preset key ("custom" for a custom colour) and the colour.
    Q_PROPERTY(QString key READ key NOTIFY choiceChanged)
    Q_PROPERTY(bool custom READ isCustom NOTIFY choiceChanged)
    Q_PROPERTY(QColor customColor READ customColor NOTIFY choiceChanged)
    Q_PROPERTY(QStringList presetKeys READ presetKeys CONSTANT)
public:
    // Created by the application scope (not default-constructible, so QML takes the scope's instance).
    static std::unique_ptr<AppAccentNotifier> create(AppScope &);
    static AppAccentNotifier &instance();
    static AppAccentNotifier *create(QQmlEngine *, QJSEngine *);

    // Synchronous read: "custom" with a stored integer gives that colour made opaque; otherwise the preset the
    // stored key names (gold when absent or unknown, also "custom" without a stored colour).
    static AccentChoice load(PreferenceStore &store);

    AccentChoice choice() const { return m_choice; }
    // Does nothing for the current choice. Otherwise sets the current-accent slot, then the state (listeners
    // run), then writes app_accent_color (for a custom colour, app_accent_custom first).
    void setAccent(const AccentChoice &choice);
    // The colour stored under app_accent_custom, as stored.
    std::optional<QColor> lastCustom() const;
    // The colour the custom dialog opens with: the current custom colour, else the last stored custom colour,
    // else the current preset's colour.
    QColor customDialogStartColor() const;

    QString key() const;
    bool isCustom() const { return m_choice.isCustom(); }
    QColor customColor() const { return m_choice.custom().value_or(QColor()); }
    QStringList presetKeys() const;

    Q_INVOKABLE void choosePreset(const QString &key);
    // Stores a custom colour, made opaque first.
    Q_INVOKABLE void chooseCustom(const QColor &color);
    Q_INVOKABLE QColor presetColor(const QString &key) const { return appAccentColor(appAccentFromKey(key)); }
    Q_INVOKABLE QColor startColorForCustom() const { return customDialogStartColor(); }
    Q_INVOKABLE QString hex(const QColor &color) const { return accentHex(color); }
    Q_INVOKABLE QColor textColorFor(const QColor &color) const { return accentTextFor(color); }
    Q_INVOKABLE double swatchDiameter(double availableWidth, double maxSwatch) const
    {
        return accentSwatchDiameter(availableWidth, maxSwatch);
    }

signals:
    void choiceChanged();

private:
    AppAccentNotifier() = default;
    friend void setInitialAppAccent(const AccentChoice &choice);
    AccentChoice m_choice;
};

// Start-up only, before the first frame: makes the choice the notifier's first state and the current accent.
void setInitialAppAccent(const AccentChoice &choice);
