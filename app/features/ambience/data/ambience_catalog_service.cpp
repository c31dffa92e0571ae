/*
 * Serves the list of further ambience tracks from a stored copy where possible and from the
 * network otherwise. tracks() asks for the server's ETag by HEAD, fetches the body when the stored
 * copy is absent or not confirmed, and falls back to the stored body when the GET fails or comes
 * back empty; each path ends in parseAmbienceCatalog. AmbienceTracks separately holds a parsed
 * list handed to setCatalogue and joins it with the built-in tracks on each request.
 */
#include "features/ambience/data/ambience_catalog_service.h"

#include "core/config/preference_store.h"
#include "core/logging/log.h"
#include "core/network/http_client.h"
#include "core/platform/clock.h"

namespace {

const QString kCatalogServiceTag = QStringLiteral("AmbienceCatalog");

RequestOptions catalogRequest()
{
    RequestOptions options;
    options.setFlag(RequestFlag::noAuth);  // a public file: no account header goes with it
    options.responseType = ResponseType::Plain;
    options.maxBodyBytes = 4 * 1024 * 1024;
    return options;
}

std::optional<QString> etagOf(const HttpResponse &response)
{
    return response.headers.value(QStringLiteral("etag"));
}

}  // namespace

AmbienceCatalogService::AmbienceCatalogService(QString catalogUrl, HttpClient &client,
                                               std::function<PreferenceStore &()> store, Clock &clock, QObject *parent)
    : QObject(parent), m_url(std::move(catalogUrl)), m_client(client), m_store(std::move(store)), m_clock(clock)
{
}

// A missing ETag on either side counts as changed and leads to a GET; only equal values or a
// failed HEAD keep the stored body.
QCoro::Task<bool> AmbienceCatalogService::stillCurrent(PreferenceStore &store)
{
    const std::optional<QString> stored = store.getString(kEtagKey);
    if (!stored)
        co_return false;
    try {
        auto asking = m_client.head(m_url, catalogRequest());
        const HttpResponse response = co_await asking;
        const std::optional<QString> etag = etagOf(response);
        co_return etag && *etag == *stored;
    } catch (const std::exception &) {
        // Offline or refused: the stored copy serves without a GET.
        co_return true;
    }
}

QCoro::Task<QList<AmbienceTrack>> AmbienceCatalogService::tracks()
{
    // The store is asked for on each call, not at construction, and the reference is used again
    // after the waits, so the store must outlive the running task.
    PreferenceStore &store = m_store();
    const std::optional<QString> stored = store.getString(kBodyKey);
    if (stored) {
        auto checking = stillCurrent(store);
        const bool current = co_await checking;
        if (current) {
            store.setInt(kFetchedAtKey, m_clock.nowUtc().toMSecsSinceEpoch());
            co_return parseAmbienceCatalog(*stored);
        }
    }
    try {
        auto fetching = m_client.get(m_url, catalogRequest());
        const HttpResponse response = co_await fetching;
        const QString body = response.text();
        // An empty answer returns before the writes below, so it cannot replace a stored body.
        if (body.isEmpty())
            co_return parseAmbienceCatalog(stored.value_or(QString()));
        store.setString(kBodyKey, body);
        store.setInt(kFetchedAtKey, m_clock.nowUtc().toMSecsSinceEpoch());
        if (const std::optional<QString> etag = etagOf(response))
            store.setString(kEtagKey, *etag);
        co_return parseAmbienceCatalog(body);
    } catch (const std::exception &e) {
        logLine(kCatalogServiceTag, QStringLiteral("fetch failed: ") + QString::fromUtf8(e.what()));
    }
    co_return parseAmbienceCatalog(stored.value_or(QString()));
}

void AmbienceTracks::setCatalogue(QList<AmbienceTrack> tracks)
{
    // The first call emits changed() even for an empty list, because "no catalogue yet" differs
    // from "an empty catalogue"; a later equal list stays silent.
    if (m_catalogue && *m_catalogue == tracks)
        return;
    m_catalogue = std::move(tracks);
    emit changed();
}

QList<AmbienceTrack> AmbienceTracks::forBed(AmbienceBed bed) const
{
    // Before a catalogue arrives the bed still offers its built-in tracks.
    return ambienceTracksForBed(bed, m_catalogue.value_or(QList<AmbienceTrack>()));
}

QList<AmbienceTrack> AmbienceTracks::all() const
{
    return forBed(AmbienceBed::ambient) + forBed(AmbienceBed::music);
}

std::optional<AmbienceTrack> AmbienceTracks::resolve(AmbienceBed bed, const QString &id) const
{
    return findAmbienceTrack(forBed(bed), id);
}
