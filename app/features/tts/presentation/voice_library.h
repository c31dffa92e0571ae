#pragma once

#include "features/tts/data/installed_model_registry.h"
#include "features/tts/data/models/installed_model.h"
#include "features/tts/data/models/tts_catalog.h"
#include "features/tts/data/tts_model_download_manager.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QCoro/QCoroTask>
#include <functional>
#include <memory>
#include <optional>

class AppDatabase;
class AppScope;
class AudiobookPlayer;
class Clock;
class EspeakDataResolver;
class HttpClient;
class PreferenceStore;
class SupertonicQualityNotifier;
class TtsModelCatalogService;

// The downloadable voices as the voice screens see them: the catalogue (always asked of the network, the kept
// copy when that fails), the installed voices and the active one, installs through the download manager with
// each voice's latest progress, removal, activation, the measured cost of an engine and the one sample that
// plays at a time. One for the whole run; the views only read it and ask it.
class VoiceLibrary : public QObject
{
    Q_OBJECT
public:
    struct Hooks {
        // The speech engine binds again (a new active voice, or none).
        std::function<void()> reloadEngine;
        // Speech and the audiobook stop talking over a sample.
        std::function<void()> pauseOtherAudio;
        std::function<std::unique_ptr<AudiobookPlayer>()> makePlayer;
    };
    VoiceLibrary(AppDatabase &db, HttpClient &catalogClient, PreferenceStore &prefs, Clock &clock, const QString &cdnBase,
                 Hooks hooks, QObject *parent = nullptr);
    ~VoiceLibrary() override;

    static VoiceLibrary &instance();
    static std::unique_ptr<VoiceLibrary> create(AppScope &scope);
    // The Supertonic quality switch the page shows (none in a library made without one).
    SupertonicQualityNotifier *supertonicQuality() const { return m_quality; }
    void setSupertonicQuality(SupertonicQualityNotifier *quality) { m_quality = quality; }

    // The catalogue's voices in document order, fetched again (with a HEAD check on the first load); the names
    // and languages of installed voices follow it. Throws CatalogUnavailable without network and cache.
    QCoro::Task<QList<CatalogModel>> loadCatalog(bool checkHead = false);
    // Served from the kept copy while it is fresh.
    QCoro::Task<QList<CatalogModel>> cachedCatalog();

    QList<InstalledModel> installed() const { return m_installed; }
    bool installedKnown() const { return m_installedKnown; }
    QCoro::Task<> refreshInstalled();
    // Empty while none is active (or not read yet).
    QString activeModelId() const { return m_activeId; }
    bool activeKnown() const { return m_activeKnown; }
    // Stores the active offline voice ("" for none) and binds the speech engine again.
    // True once the choice is stored; false when the write failed (the stored choice is read back).
    QCoro::Task<bool> setActiveOfflineModel(QString id);

    void enqueue(const CatalogModel &model);
    std::optional<DownloadProgress> latestProgress(const QString &id) const;
    // Unregisters the voice (its folder goes with the last voice of its archive); removing the active voice
    // leaves none active.
    QCoro::Task<> remove(QString id);
    std::optional<double> measuredCost(TtsModelEngine engine) const;

    // A voice's sample: pressed again (or while loading) it stops; another voice's sample stops first. False
    // when the sample could not be played.
    QCoro::Task<bool> toggleSample(QString voiceId, QString sampleUrl);
    void stopSample();
    QString sampleLoadingId() const { return m_sampleLoading; }
    QString samplePlayingId() const { return m_samplePlaying; }

    TtsModelDownloadManager &downloads() { return *m_downloads; }
    InstalledModelRegistry &registry() { return m_registry; }

signals:
    void installedChanged();
    void activeChanged();
    void progressChanged(const QString &id);
    void sampleChanged();
    // A sample that started but could not be played to its end.
    void sampleFailed(const QString &voiceId);

private:
    QCoro::Task<> readActive();
    void setSample(const QString &loading, const QString &playing);
    void releasePlayer();

    AppDatabase &m_db;
    PreferenceStore &m_prefs;
    Hooks m_hooks;
    InstalledModelRegistry m_registry;
    std::unique_ptr<HttpClient> m_downloadClient;
    std::unique_ptr<TtsModelCatalogService> m_catalog;
    std::unique_ptr<EspeakDataResolver> m_espeak;
    std::unique_ptr<TtsModelDownloadManager> m_downloads;
    QList<InstalledModel> m_installed;
    bool m_installedKnown = false;
    QString m_activeId;
    bool m_activeKnown = false;
    int m_activeWrites = 0;
    int m_installedReads = 0;
    QHash<QString, DownloadProgress> m_progress;
    std::unique_ptr<AudiobookPlayer> m_player;
    QString m_sampleLoading;
    QString m_samplePlaying;
    int m_sampleTurn = 0;
    SupertonicQualityNotifier *m_quality = nullptr;
};
