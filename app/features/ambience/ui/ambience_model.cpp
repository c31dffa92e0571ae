#include "features/ambience/ui/ambience_model.h"

#include "features/ambience/presentation/ambience_rules.h"
#include "features/ambience/ui/ambience_service.h"
#include "features/tts/presentation/speech_service.h"
#include "l10n/gen/keys/ambience.h"
#include "l10n/localizations.h"

#include "shared/navigation/navigation_requests.h"
#include <QUrl>

namespace {

AmbienceBed bedOf(const QString &name) { return ambienceBedFromName(name).value_or(AmbienceBed::ambient); }

const AppLocalizations &catalogue() { return CurrentLocalizations::instance().catalogue(); }

}  // namespace

AmbienceModel::AmbienceModel(QObject *parent) : QObject(parent)
{
    AmbienceService *installed = AmbienceService::installed();
    if (!installed)
        return;
    AmbienceService &service = *installed;
    connect(&service.controller(), &AmbienceController::stateChanged, this, &AmbienceModel::bump);
    connect(&service.tracks(), &AmbienceTracks::changed, this, &AmbienceModel::bump);
    connect(&service, &AmbienceService::downloadedChanged, this, &AmbienceModel::bump);
    connect(&CurrentLocalizations::instance(), &CurrentLocalizations::languageChanged, this, &AmbienceModel::bump);
    connect(&SpeechService::instance().notifier(), &TtsNotifier::stateChanged, this,
            [this](const TtsState &previous, const TtsState &next) {
                if ((previous.status == TtsStatus::idle) != (next.status == TtsStatus::idle))
                    bump();
            });
}

void AmbienceModel::bump()
{
    ++m_revision;
    emit changed();
}

bool AmbienceModel::musicShown() const
{
    AmbienceService *service = AmbienceService::installed();
    return service && !service->tracks().forBed(AmbienceBed::music).isEmpty();
}

bool AmbienceModel::ambientShown() const
{
    AmbienceService *service = AmbienceService::installed();
    return service && !service->tracks().forBed(AmbienceBed::ambient).isEmpty();
}

QString AmbienceModel::indicatorText() const
{
    if (!AmbienceService::installed())
        return {};
    AmbienceService &service = AmbienceService::instance();
    return ambienceIndicatorText(service.controller().state(), service.tracks(), catalogue());
}

bool AmbienceModel::speechIdle() const { return !AmbienceService::installed() || SpeechService::instance().notifier().state().status == TtsStatus::idle; }

bool AmbienceModel::indicatorShown(const QString &location) const
{
    if (!AmbienceService::installed())
        return false;
    return ambienceIndicatorShown(AmbienceService::instance().controller().state(), location,
                                  SpeechService::instance().notifier().state().status);
}

QVariantMap AmbienceModel::bed(const QString &name) const
{
    if (!AmbienceService::installed())
        return {};
    AmbienceService &service = AmbienceService::instance();
    const AmbienceBed bed = bedOf(name);
    const BedState &s = service.controller().state().of(bed);
    const QList<AmbienceTrack> tracks = service.tracks().forBed(bed);
    const std::optional<AmbienceTrack> selected = findAmbienceTrack(tracks, s.trackId);
    const QString fallbackIcon = bed == AmbienceBed::music ? QStringLiteral("music_note") : QStringLiteral("eco");
    return {
        {"enabled", s.enabled},
        {"volume", std::clamp(s.volume, 0.0, 1.0)},
        {"volumeText", ambienceVolumeText(s.volume)},
        {"resetText", ambienceResetText(bed, s.volume, catalogue())},
        {"isPlaying", s.isPlaying},
        {"isLoading", s.isLoading},
        {"progress", s.progress ? *s.progress : -1.0},
        {"errorText", ambienceErrorText(s.error, catalogue())},
        {"hasSelection", selected.has_value()},
        {"trackLabel", selected ? selected->labelOf(catalogue()) : catalogue().text(L10n::ambienceNothingPlaying)},
        {"icon", selected ? selected->icon : fallbackIcon},
        {"hasTracks", !tracks.isEmpty()},
    };
}

QVariantList AmbienceModel::tracks(const QString &name) const
{
    if (!AmbienceService::installed())
        return {};
    AmbienceService &service = AmbienceService::instance();
    const AmbienceBed bed = bedOf(name);
    const BedState &s = service.controller().state().of(bed);
    QVariantList rows;
    for (const AmbienceTrack &t : service.tracks().forBed(bed)) {
        const bool selected = t.id == s.trackId;
        rows.append(QVariantMap{
            {"id", t.id},
            {"label", t.labelOf(catalogue())},
            {"subtitle", ambienceTrackSubtitle(t, service.downloadedIds().contains(t.id), catalogue())},
            {"icon", t.icon},
            {"selected", selected},
            {"playing", selected && s.isPlaying},
            {"loading", selected && s.isLoading},
            {"progress", selected && s.progress ? *s.progress : -1.0},
        });
    }
    return rows;
}

QVariantList AmbienceModel::licenses() const
{
    QVariantList rows;
    if (!AmbienceService::installed())
        return rows;
    for (const AmbienceTrack &t : AmbienceService::instance().tracks().all())
        rows.append(QVariantMap{{"title", t.credit.title},
                                {"line", t.credit.license + QStringLiteral(" \u2014 ") + t.credit.author},
                                {"url", t.credit.sourceUrl}});
    return rows;
}

AmbienceController *AmbienceModel::controller()
{
    AmbienceService *service = AmbienceService::installed();
    return service ? &service->controller() : nullptr;
}

void AmbienceModel::setEnabled(const QString &bed, bool on)
{
    if (AmbienceController *c = controller())
        c->setEnabled(bedOf(bed), on);
}

void AmbienceModel::selectTrack(const QString &bed, const QString &trackId)
{
    if (AmbienceController *c = controller())
        c->selectTrack(bedOf(bed), trackId);
}

void AmbienceModel::setVolume(const QString &bed, double value)
{
    if (AmbienceController *c = controller())
        c->setVolume(bedOf(bed), value);
}

void AmbienceModel::commitVolume(const QString &bed)
{
    if (AmbienceController *c = controller())
        c->commitVolume(bedOf(bed));
}

void AmbienceModel::resetVolume(const QString &bed)
{
    if (AmbienceController *c = controller())
        c->resetVolume(bedOf(bed));
}

void AmbienceModel::stopAll()
{
    if (AmbienceController *c = controller())
        c->fadeOutAll();
}

bool AmbienceModel::openSource(const QString &address)
{
    if (!ambienceOpenableSource(address))
        return false;
    return openOutside(QUrl(address));
}
