#pragma once

#include "features/ambience/presentation/ambience_controller.h"
#include "features/tts/domain/tts_state.h"

class AppLocalizations;

// The pill's text: the enabled beds' chosen tracks (ambient first) joined with " · ", else "Audio experience".
QString ambienceIndicatorText(const AmbienceState &state, const AmbienceTracks &tracks, const AppLocalizations &l10n);
// Whether the pill stands: a bed is on, and not in a web novel's reader while speech is active there (the
// speech bar carries its own control). The book reader's location has no "/reader/" part, so it shows there.
bool ambienceIndicatorShown(const AmbienceState &state, const QString &location, TtsStatus speech);
// The volume as a whole percentage ("25%").
QString ambienceVolumeText(double volume);
// "Reset to 25%" when the volume differs from the bed's default by more than 0.001, else empty.
QString ambienceResetText(AmbienceBed bed, double volume, const AppLocalizations &l10n);
// The error row's text for a bed's error code, empty without one.
QString ambienceErrorText(const std::optional<QString> &error, const AppLocalizations &l10n);
// Only web addresses open in the browser from the licence list.
bool ambienceOpenableSource(const QString &address);
