#pragma once

#include "features/ambience/domain/ambience_track.h"

#include <QObject>
#include <QCoro/QCoroTask>
#include <functional>
#include <optional>

class Clock;
class HttpClient;
class PreferenceStore;

// The remote catalogue of further ambient and music tracks. The last body is kept in the preference store and
// revalidated by its ETag with a HEAD request; a failed HEAD keeps the stored copy without a GET.
class AmbienceCatalogService : public QObject
{
    Q_OBJECT
public:
    static inline const QString kBodyKey = QStringLiteral("ambience_catalog_body_v1");
    static inline const QString kFetchedAtKey = QStringLiteral("ambience_catalog_fetched_at_v1");
    static inline const QString kEtagKey = QStringLiteral("ambience_catalog_etag_v1");
    static inline const QString kPath = QStringLiteral("/ambience/catalog-v1.json");

    AmbienceCatalogService(QString catalogUrl, HttpClient &client, std::function<PreferenceStore &()> store, Clock &clock,
                           QObject *parent = nullptr);

    // Never fails: a network or parse problem gives the stored copy or an empty list, with one log line.
    QCoro::Task<QList<AmbienceTrack>> tracks();
    QString downloadUrlFor(const AmbienceTrack &track) const { return ambienceDownloadUrl(m_url, track); }
    QString catalogUrl() const { return m_url; }

private:
    QCoro::Task<bool> stillCurrent(PreferenceStore &store);

    QString m_url;
    HttpClient &m_client;
    std::function<PreferenceStore &()> m_store;
    Clock &m_clock;
};

// The catalogue's tracks for this run (fetched once) and each bed's selectable list.
class AmbienceTracks : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // None while loading or without a catalogue.
    const std::optional<QList<AmbienceTrack>> &catalogue() const { return m_catalogue; }
    void setCatalogue(QList<AmbienceTrack> tracks);

    QList<AmbienceTrack> forBed(AmbienceBed bed) const;
    // The ambient tracks, then the music tracks.
    QList<AmbienceTrack> all() const;
    std::optional<AmbienceTrack> resolve(AmbienceBed bed, const QString &id) const;

signals:
    void changed();

private:
    std::optional<QList<AmbienceTrack>> m_catalogue;
};
