/*
 * Connects the ambience page to the shared sound source. Nothing is cached here: reads and
 * commands go straight to the source, with "ambient" and "music" as the bed names, and its changes
 * come back through one signal.
 */
#include "features/settings/prefs/ambience_settings.h"

#include "features/settings/seams/settings_neighbours.h"
#include "l10n/gen/keys/ambience.h"
#include "l10n/localizations.h"

AmbienceSettings::AmbienceSettings(QObject *parent) : QObject(parent)
{
    connect(&AmbienceSettingsSource::instance(), &AmbienceSettingsSource::changed, this, &AmbienceSettings::changed);
    // The "nothing playing" text is made when read, so a new language needs the same signal to
    // have the labels read again.
    connect(&CurrentLocalizations::instance(), &CurrentLocalizations::languageChanged, this, &AmbienceSettings::changed);
}

bool AmbienceSettings::ambientOn() const
{
    return AmbienceSettingsSource::instance().bedEnabled(QStringLiteral("ambient"));
}

bool AmbienceSettings::musicOn() const
{
    return AmbienceSettingsSource::instance().bedEnabled(QStringLiteral("music"));
}

bool AmbienceSettings::musicShown() const
{
    return AmbienceSettingsSource::instance().bedHasTracks(QStringLiteral("music"));
}

// An empty track label from the source becomes the translated "nothing playing" text; any other is
// shown unchanged.
QString AmbienceSettings::label(const QString &bed)
{
    const QString chosen = AmbienceSettingsSource::instance().trackLabel(bed);
    return chosen.isEmpty() ? L10n::ambienceNothingPlaying() : chosen;
}

void AmbienceSettings::setBedEnabled(const QString &bed, bool on)
{
    AmbienceSettingsSource::instance().setBedEnabled(bed, on);
}

void AmbienceSettings::openMixer(const QString &bed)
{
    AmbienceSettingsSource::instance().openMixer(bed);
}

void AmbienceSettings::openLicense()
{
    AmbienceSettingsSource::instance().openLicense();
}
