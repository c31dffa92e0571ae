#pragma once

#include "features/ambience/domain/ambience_track.h"

#include <QCoro/QCoroTask>
#include <QSet>
#include <functional>
#include <stdexcept>

class HttpClient;

enum class AmbienceDownloadError { offline, wifiOnly, network, checksum };
// "offline", "wifiOnly", "network" or "checksum": the code a bed shows.
QString ambienceDownloadErrorName(AmbienceDownloadError error);

class AmbienceDownloadException : public std::runtime_error
{
public:
    explicit AmbienceDownloadException(AmbienceDownloadError error);
    AmbienceDownloadError error;
};

// The downloads' layout: <support>/ambience/<bed>/<id>.m4a, written through "<that>.part". A final file is the
// only record that a track is downloaded.
QString ambienceDir(const QString &supportDir);
QString ensureAmbienceBedDir(const QString &supportDir, AmbienceBed bed);
QString ambienceTrackPath(const QString &supportDir, const AmbienceTrack &track);
// Listing and measuring walk the folder without following links; errors reach the caller.
QSet<QString> downloadedAmbienceIds(const QString &supportDir);
qint64 ambienceDownloadedBytes(const QString &supportDir);
void clearAmbienceDownloads(const QString &supportDir);

// The largest answer a track may send: twice its catalogue size, and never less than 64 MiB.
qint64 ambienceDownloadCap(const AmbienceTrack &track);
// The lower-case hex SHA-256 of a file, read in pieces.
QString sha256OfFile(const QString &path);

// Fetches a catalogue track once into its final place, verified by the catalogue's SHA-256 when it has one.
class AmbienceDownloader
{
public:
    struct Deps {
        HttpClient *client = nullptr;
        std::function<QString()> supportDir;
        std::function<bool()> wifiOnly;
        // Absent checks count as satisfied.
        std::function<QCoro::Task<bool>()> hasNetwork;
        std::function<bool()> onWifi;
    };
    explicit AmbienceDownloader(Deps deps) : m_deps(std::move(deps)) {}

    // Completes when the file is in place; fails with AmbienceDownloadException or the file system's error.
    QCoro::Task<> download(AmbienceTrack track, QString url, std::function<void(double)> onProgress);

private:
    Deps m_deps;
};
