/*
 * Keeps downloaded ambience tracks on disk and fetches new ones. AmbienceDownloader checks the
 * connection rules, streams the answer into a ".part" file, compares its SHA-256 when the track
 * has one, and only then renames it to the final path. The free functions derive the paths, list
 * and measure what is there, and clear it, with no index beside the files themselves. That makes
 * the final rename the step that turns a track into a downloaded one.
 */
#include "features/ambience/data/ambience_downloads.h"

#include "core/logging/log.h"
#include "core/network/http_client.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace {

const QString kDownloaderTag = QStringLiteral("AmbienceDownloader");

void removePartial(const QString &path)
{
    QFile::remove(path);
}

}  // namespace

QString ambienceDownloadErrorName(AmbienceDownloadError error)
{
    // Without a default branch the compiler can warn when a new error has no name here; the return
    // below serves only a value outside the enumerators.
    switch (error) {
    case AmbienceDownloadError::offline: return QStringLiteral("offline");
    case AmbienceDownloadError::wifiOnly: return QStringLiteral("wifiOnly");
    case AmbienceDownloadError::network: return QStringLiteral("network");
    case AmbienceDownloadError::checksum: return QStringLiteral("checksum");
    }
    return QStringLiteral("network");
}

AmbienceDownloadException::AmbienceDownloadException(AmbienceDownloadError e)
    : std::runtime_error(("AmbienceDownloadException(" + ambienceDownloadErrorName(e) + ")").toStdString()), error(e)
{
}

QString ambienceDir(const QString &supportDir) { return supportDir + QStringLiteral("/ambience"); }

QString ensureAmbienceBedDir(const QString &supportDir, AmbienceBed bed)
{
    // mkpath also succeeds when the folder already exists, so this can run before each download.
    const QString dir = ambienceDir(supportDir) + QLatin1Char('/') + ambienceBedName(bed);
    if (!QDir().mkpath(dir))
        throw std::runtime_error(("the folder " + dir + " could not be made").toStdString());
    return dir;
}

QString ambienceTrackPath(const QString &supportDir, const AmbienceTrack &track)
{
    return ambienceDir(supportDir) + QLatin1Char('/') + ambienceBedName(track.bed) + QLatin1Char('/') + track.id
           + QStringLiteral(".m4a");
}

namespace {

// Calls visit for each file below root, hidden ones included. A missing root visits nothing, so
// before the first download the listing is empty and the size is 0.
template <class Visit>
void walkFiles(const QString &root, Visit visit)
{
    if (!QFileInfo(root).isDir())
        return;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        if (!info.isSymLink())
            visit(info);
    }
}

}  // namespace

QSet<QString> downloadedAmbienceIds(const QString &supportDir)
{
    QSet<QString> ids;
    walkFiles(ambienceDir(supportDir), [&](const QFileInfo &info) {
        const QString name = info.fileName();
        // "river.m4a" gives the id "river", while "river.m4a.part" fails the suffix test, so an
        // unfinished download is not listed. The bed is not part of the result.
        if (name.endsWith(QLatin1String(".m4a")))
            ids.insert(name.chopped(4));
    });
    return ids;
}

qint64 ambienceDownloadedBytes(const QString &supportDir)
{
    // Counts files of any name, so a ".part" file adds to the total although downloadedAmbienceIds
    // leaves it out.
    qint64 total = 0;
    walkFiles(ambienceDir(supportDir), [&](const QFileInfo &info) { total += info.size(); });
    return total;
}

void clearAmbienceDownloads(const QString &supportDir)
{
    // A folder that does not exist counts as cleared. The bed folders go too; download() makes the
    // one it needs again.
    QDir dir(ambienceDir(supportDir));
    if (dir.exists() && !dir.removeRecursively())
        throw std::runtime_error("the ambience downloads could not be removed");
}

qint64 ambienceDownloadCap(const AmbienceTrack &track)
{
    // A 50 MiB track may send 100 MiB; a 10 MiB one, or one whose size is 0 or negative, gets the
    // 64 MiB floor. Doubling cannot overflow for catalogue tracks, as fromCatalogJson limits bytes
    // to 9e15.
    return std::max<qint64>(2 * std::max<qint64>(track.bytes, 0), 64LL * 1024 * 1024);
}

QString sha256OfFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(("cannot read " + path).toStdString());
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // addData returns false when the device could not be read to its end, so the digest of a
    // partly read file is never returned.
    if (!hash.addData(&file))
        throw std::runtime_error(("cannot read " + path).toStdString());
    return QString::fromLatin1(hash.result().toHex());
}

// The parameters are taken by value because the coroutine goes on after the caller's full
// expression has ended; references could dangle across the waits.
QCoro::Task<> AmbienceDownloader::download(AmbienceTrack track, QString url, std::function<void(double)> onProgress)
{
    // A copy: the downloader may be gone by the time a wait ends (the application closing).
    const Deps deps = m_deps;
    if (deps.hasNetwork) {
        auto probing = deps.hasNetwork();
        const bool online = co_await probing;
        if (!online)
            throw AmbienceDownloadException(AmbienceDownloadError::offline);
    }
    // Read after the network probe, so the setting and the connection are judged as they are just
    // before the transfer.
    if (deps.wifiOnly && deps.wifiOnly() && deps.onWifi && !deps.onWifi())
        throw AmbienceDownloadException(AmbienceDownloadError::wifiOnly);
    const QString support = deps.supportDir();
    ensureAmbienceBedDir(support, track.bed);
    const QString finalPath = ambienceTrackPath(support, track);
    const QString partPath = finalPath + QStringLiteral(".part");
    // A run that was cut short may have left a partial file under this name.
    removePartial(partPath);
    RequestOptions options;
    options.setFlag(RequestFlag::noAuth);
    options.maxBodyBytes = ambienceDownloadCap(track);
    // A track is a public file on the CDN: redirects may move between its addresses, never off http(s).
    options.allowRedirect = [](const QUrl &to) {
        return to.scheme() == QLatin1String("https") || to.scheme() == QLatin1String("http");
    };
    auto progress = [onProgress](qint64 received, qint64 total) {
        // With an unknown total nothing is reported, which also avoids dividing by zero. 5 of 20
        // bytes gives 0.25, and a count above the total is held at 1.0.
        if (total > 0 && onProgress)
            onProgress(std::clamp(double(received) / double(total), 0.0, 1.0));
    };
    try {
        auto fetching = deps.client->download(url, partPath, progress, options);
        co_await fetching;
    } catch (const HttpRequestError &e) {
        removePartial(partPath);
        logLine(kDownloaderTag, track.id + QStringLiteral(": ") + QString::fromUtf8(e.what()));
        throw AmbienceDownloadException(AmbienceDownloadError::network);
    } catch (...) {
        // Any other failure also drops the partial file but keeps its own type for the caller.
        removePartial(partPath);
        throw;
    }
    // The check runs on the ".part" file, before the rename, so content with a wrong digest never
    // appears under the final name.
    if (!track.sha256.isEmpty()) {
        QString digest;
        try {
            digest = sha256OfFile(partPath);
        } catch (...) {
            removePartial(partPath);
            throw;
        }
        if (digest != track.sha256) {
            removePartial(partPath);
            throw AmbienceDownloadException(AmbienceDownloadError::checksum);
        }
    }
    // QFile::rename does not overwrite an existing file, so an earlier copy has to go first.
    QFile::remove(finalPath);
    if (!QFile::rename(partPath, finalPath)) {
        removePartial(partPath);
        throw std::runtime_error(("the track could not be moved into " + finalPath).toStdString());
    }
}
