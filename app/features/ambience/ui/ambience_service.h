#pragma once

#include "features/ambience/data/ambience_catalog_service.h"
#include "features/ambience/data/ambience_downloads.h"
#include "features/ambience/presentation/ambience_controller.h"
#include "features/ambience/presentation/cinematic_director.h"

#include <QObject>
#include <QSet>
#include <memory>

class AppScope;

// The application's soundscape for the whole run: the catalogue (read once), the downloads, the controller and,
// from the first reader on, the cinematic director; wired to the reader preferences, speech, the lifecycle, the
// reader's ambience action, the settings page and the close sequence.
class AmbienceService : public QObject
{
    Q_OBJECT
public:
    static AmbienceService &instance();
    // The service once it was made (by installAmbience at start-up), else none: views show nothing without it.
    static AmbienceService *installed();
    static std::unique_ptr<AmbienceService> create(AppScope &);
    AmbienceService();
    ~AmbienceService() override;

    AmbienceController &controller() const { return *m_controller; }
    AmbienceTracks &tracks() { return m_tracks; }
    const QSet<QString> &downloadedIds() const { return m_downloaded; }
    // Lists the downloaded tracks again (after a download, after the storage page cleared them).
    void refreshDownloaded();
    CinematicDirector *director() const { return m_director.get(); }
    // Makes the director once (the first reader screen) and hooks it into speech.
    void ensureDirector();

    // The lifecycle's pause and resume: the "background" hold.
    void appPaused();
    void appResumed();

    static QString catalogUrl();
    static QString supportDir();

signals:
    void downloadedChanged();

private:
    void wire();

    AmbienceTracks m_tracks;
    std::unique_ptr<AmbienceCatalogService> m_catalog;
    std::unique_ptr<AmbienceDownloader> m_downloader;
    std::unique_ptr<AmbienceController> m_controller;
    std::unique_ptr<CinematicDirector> m_director;
    QSet<QString> m_downloaded;
};

// Connects the soundscape (from the application's start).
void installAmbience();
