#include "features/ambience/presentation/ambience_rules.h"

#include "l10n/gen/keys/ambience.h"

#include <QUrl>
#include <cmath>

QString ambienceIndicatorText(const AmbienceState &state, const AmbienceTracks &tracks, const AppLocalizations &l10n)
{
    QStringList names;
    for (AmbienceBed bed : kAmbienceBeds) {
        const BedState &s = state.of(bed);
        if (!s.enabled)
            continue;
        for (const AmbienceTrack &t : tracks.forBed(bed))
            if (t.id == s.trackId)
                names << t.labelOf(l10n);
    }
    return names.isEmpty() ? l10n.text(L10n::ambienceTitle) : names.join(QStringLiteral(" \u00b7 "));
}

bool ambienceIndicatorShown(const AmbienceState &state, const QString &location, TtsStatus speech)
{
    if (!state.ambient.enabled && !state.music.enabled)
        return false;
    const bool novelReader = location.startsWith(QLatin1String("/novel/")) && location.contains(QLatin1String("/reader/"));
    return !(novelReader && speech != TtsStatus::idle);
}

QString ambienceVolumeText(double volume)
{
    return QString::number(std::lround(std::clamp(volume, 0.0, 1.0) * 100)) + QLatin1Char('%');
}

QString ambienceResetText(AmbienceBed bed, double volume, const AppLocalizations &l10n)
{
    const double standard = AmbienceController::defaultVolume(bed);
    if (std::abs(volume - standard) <= 0.001)
        return {};
    return l10n.text(L10n::ambienceResetTo, qint64(std::lround(standard * 100)));
}

QString ambienceErrorText(const std::optional<QString> &error, const AppLocalizations &l10n)
{
    if (!error)
        return {};
    if (*error == QLatin1String("offline"))
        return l10n.text(L10n::ambienceOffline);
    if (*error == QLatin1String("wifiOnly"))
        return l10n.text(L10n::ambienceWifiOnly);
    return l10n.text(L10n::ambienceLoadFailed);
}

bool ambienceOpenableSource(const QString &address)
{
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("https") || scheme == QLatin1String("http")) && !url.host().isEmpty();
}
