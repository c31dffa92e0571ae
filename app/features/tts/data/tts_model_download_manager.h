#pragma once

#include "features/tts/data/models/tts_catalog.h"

#include <QHash>
#include <QObject>
#include <QCoro/QCoroTask>
#include <deque>
#include <memory>
#include <optional>

class CancelToken;
class EspeakDataResolver;
class HttpClient;
class InstalledModelRegistry;

enum class DownloadPhase { queued, downloading, verifying, extracting, installed, failed, cancelled };

struct DownloadProgress {
    DownloadPhase phase = DownloadPhase::queued;
    qint64 receivedBytes = 0;
    qint64 totalBytes = 0;
    std::optional<QString> error;
    double progressFraction() const;
    bool operator==(const DownloadProgress &) const = default;
};

// Unpacks a .tar.bz2/.tbz2, .tar.gz/.tgz or .zip archive into `staging` without its top-level directory, then
// moves it to `finalDir` in one rename. Only regular files and directories are written (links, devices and
// the like are skipped), never outside the staging directory, and at most `maxBytes` in `maxEntries` entries.
// False, with the staging directory gone and one line on stderr, on any failure.
bool extractVoiceArchive(const QString &archivePath, const QString &finalDir, const QString &staging, qint64 maxBytes,
                         int maxEntries = 10000);

// Turns a catalogue voice into an installed one: downloads its archive, checks its SHA-256, unpacks it in a
// worker thread and records it in the registry. One install at a time; the others wait in order. Voices that
// share an archive are registered without a download.
class TtsModelDownloadManager : public QObject
{
    Q_OBJECT
public:
    // `client` is a plain client of its own (no base address, no account headers).
    TtsModelDownloadManager(InstalledModelRegistry &registry, HttpClient &client, QObject *parent = nullptr);
    ~TtsModelDownloadManager() override;

    // Completes once the request is decided (installed, shared, started, queued or ignored); the outcome comes
    // through `progress`.
    QCoro::Task<> enqueue(CatalogModel model);
    // Cancels the transfer in progress and forgets the waiting voices.
    void dispose();
    std::optional<QString> activeId() const { return m_active; }
    // Where voices' per-language phoneme dictionaries go; without one the dictionary step is skipped.
    void setEspeakResolver(EspeakDataResolver *resolver) { m_espeak = resolver; }
    // The largest dictionary accepted.
    static constexpr qint64 kMaxDictBytes = 64 * 1024 * 1024;

    // Free space an install needs: twice the archive.
    static qint64 neededBytes(const CatalogModel &model) { return model.sizeMb * 1048576 * 2; }
    // The largest answer accepted for an archive: twice the catalogue size, at least 64 MiB.
    static qint64 downloadCap(const CatalogModel &model);
    static QString archiveFileName(const CatalogModel &model);

signals:
    void progress(const QString &modelId, const DownloadProgress &event);

private:
    void emitPhase(const QString &id, DownloadPhase phase, qint64 received = 0, qint64 total = 0, std::optional<QString> error = {});
    QCoro::Task<> runPipeline(CatalogModel model);
    // Installed already, or another speaker of an archive on disk (registered now): no download needed.
    QCoro::Task<bool> settledWithoutDownload(CatalogModel model);
    QCoro::Task<> startNext(CatalogModel model);
    QCoro::Task<std::optional<QString>> download(const CatalogModel &model);
    // True when the voice's dictionary is present or was installed; false after reporting the failure.
    QCoro::Task<bool> ensureEspeakDict(const CatalogModel &model);
    void clearActive(const QString &id);

    InstalledModelRegistry &m_registry;
    HttpClient &m_client;
    std::optional<QString> m_active;
    std::deque<CatalogModel> m_queue;
    std::shared_ptr<CancelToken> m_cancel;
    bool m_disposed = false;
    EspeakDataResolver *m_espeak = nullptr;
};
