/*
 * Brings one voice at a time from the catalogue onto the disk: space check, language data,
 * download, checksum, unpacking, registration. m_active names the voice holding the single slot
 * and m_queue the ones waiting. While the manager lives, every way out of the pipeline goes
 * through clearActive, which hands the slot to the next voice. The steps are coroutines that check
 * after their waits whether the manager still exists; only the unpacking runs on a thread of its
 * own. Progress and failures go out through one signal, which falls silent after dispose().
 */
#include "features/tts/data/tts_model_download_manager.h"

#include "core/logging/log.h"
#include "core/logging/throw_trace.h"
#include "core/network/http_client.h"
#include "core/state/owner_guard.h"
#include "core/storage/app_paths.h"
#include "features/tts/data/installed_model_registry.h"
#include "features/tts/data/offline/espeak_data_resolver.h"
#include "features/tts/data/tts_startup_reconciler.h"
#include "features/tts/domain/tts_completer.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStorageInfo>
#include <QUrl>
#include <archive.h>
#include <archive_entry.h>
#include <cstdio>
#include <thread>

namespace {

const QString kDownloadTag = QStringLiteral("TtsDownloadManager");

// The entry's path below the archive's top-level directory; none for what is not installed.
std::optional<QString> strippedPath(QString name)
{
    // Backslashes are turned first, so both separators are cut alike: "voice\data\a.txt" gives
    // "data/a.txt". A file lying beside the top-level directory has no slash and is left out.
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const qsizetype slash = name.indexOf(QLatin1Char('/'));
    if (slash < 0)
        return std::nullopt;
    const QString rest = name.mid(slash + 1);
    if (rest.isEmpty() || rest.startsWith(QLatin1Char('/')))
        return std::nullopt;
    const QStringList segments = rest.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // The result is appended to the staging folder, and a ".." segment would lead out of it. Names
    // starting with "._" are macOS metadata companions, not voice files.
    if (segments.isEmpty() || segments.contains(QStringLiteral("..")) || segments.last().startsWith(QLatin1String("._")))
        return std::nullopt;
    return segments.join(QLatin1Char('/'));
}

// Owns the libarchive handle, so that each throw in extractInto still frees it.
struct ReadArchive {
    archive *a = archive_read_new();
    ~ReadArchive() { archive_read_free(a); }
};

// The worker's body; throws on any failure.
void extractInto(const QString &archivePath, const QString &staging, qint64 maxBytes, int maxEntries)
{
    // The file name alone decides the format, and only the matching reader is switched on.
    // archiveFileName therefore has to keep a suffix known here.
    const QString lower = archivePath.toLower();
    ReadArchive reader;
    if (lower.endsWith(QLatin1String(".tar.bz2")) || lower.endsWith(QLatin1String(".tbz2"))) {
        archive_read_support_filter_bzip2(reader.a);
        archive_read_support_format_tar(reader.a);
    } else if (lower.endsWith(QLatin1String(".tar.gz")) || lower.endsWith(QLatin1String(".tgz"))) {
        archive_read_support_filter_gzip(reader.a);
        archive_read_support_format_tar(reader.a);
    } else if (lower.endsWith(QLatin1String(".zip"))) {
        archive_read_support_format_zip(reader.a);
    } else {
        throw std::runtime_error(("Unknown archive format: " + archivePath).toStdString());
    }
    if (archive_read_open_filename(reader.a, QFile::encodeName(archivePath).constData(), 1 << 20) != ARCHIVE_OK)
        throw std::runtime_error(archive_error_string(reader.a) ? archive_error_string(reader.a) : "cannot open the archive");
    qint64 written = 0;
    int entries = 0, files = 0;
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    archive_entry *entry = nullptr;
    while (true) {
        const int r = archive_read_next_header(reader.a, &entry);
        if (r == ARCHIVE_EOF)
            break;
        // libarchive's codes fall with severity: a mere warning passes and the entry is still
        // used, while a failed or fatal result ends the extraction.
        if (r < ARCHIVE_WARN)
            throw std::runtime_error(archive_error_string(reader.a) ? archive_error_string(reader.a) : "unreadable entry");
        // Counts every header, also those skipped below, so an archive full of ignored entries
        // meets the limit too.
        if (++entries > maxEntries)
            throw std::runtime_error("too many entries");
        // Null when the stored name cannot be given as UTF-8; the raw bytes are then read in the
        // local encoding.
        const char *utf8 = archive_entry_pathname_utf8(entry);
        const std::optional<QString> path = strippedPath(utf8 ? QString::fromUtf8(utf8) : QString::fromLocal8Bit(archive_entry_pathname(entry)));
        if (!path)
            continue;
        const QString target = staging + QLatin1Char('/') + *path;
        const mode_t type = archive_entry_filetype(entry);
        if (type == AE_IFDIR) {
            if (!QDir().mkpath(target))
                throw std::runtime_error("cannot create a directory");
            continue;
        }
        // Links, hard links, devices and pipes are never written.
        if (type != AE_IFREG || archive_entry_hardlink(entry))
            continue;
        // An archive need not list a directory before the files in it, so the parents are made
        // here.
        QDir().mkpath(QFileInfo(target).path());
        QFile out(target);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw std::runtime_error("cannot write a file");
        while (true) {
            const la_ssize_t n = archive_read_data(reader.a, buffer.data(), size_t(buffer.size()));
            if (n < 0)
                throw std::runtime_error(archive_error_string(reader.a) ? archive_error_string(reader.a) : "unreadable data");
            if (n == 0)
                break;
            // A running total over all files, checked before the block is written, so no more than
            // maxBytes ever reaches the disk. It counts the bytes really unpacked and not the size
            // an entry claims.
            written += n;
            if (written > maxBytes)
                throw std::runtime_error("the archive unpacks to more than it may");
            if (out.write(buffer.constData(), n) != n)
                throw std::runtime_error("cannot write a file");
        }
        out.close();
        ++files;
    }
    // An archive holding only directories or skipped entries would otherwise be installed as an
    // empty voice.
    if (files == 0)
        throw std::runtime_error("archive contained no files");
}

qint64 dirSize(const QString &dir)
{
    qint64 total = 0;
    // Hidden files count and symbolic links do not; the sum is of file lengths, not of disk
    // blocks.
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        total += it.fileInfo().size();
    }
    return total;
}

QString sha256Of(const QString &path)
{
    QFile file(path);
    // An unreadable file gives an empty string and no exception, so it cannot be mistaken for a
    // file whose content was hashed.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return QString::fromLatin1(hash.result().toHex());
}

void safeDelete(const QString &path)
{
    if (QFile::exists(path))
        QFile::remove(path);
}

} // namespace

double DownloadProgress::progressFraction() const
{
    // A total below 1 means unknown and gives 0, which also avoids dividing by zero. The total may
    // be the catalogue's rounded size, so more can arrive than expected: 105 of 100 bytes is
    // clamped to 1.0.
    return totalBytes < 1 ? 0.0 : std::clamp(double(receivedBytes) / double(totalBytes), 0.0, 1.0);
}

// Unpacks into `staging` and renames the folder at the end, so `finalDir` never shows a
// half-unpacked voice. Both should lie on one file system for the rename to work. It touches no
// manager state, which lets it run on the worker thread.
bool extractVoiceArchive(const QString &archivePath, const QString &finalDir, const QString &staging, qint64 maxBytes, int maxEntries)
{
    // Leftovers of an interrupted run would otherwise be moved into place along with the new
    // files.
    if (QFileInfo::exists(staging))
        QDir(staging).removeRecursively();
    QDir().mkpath(staging);
    try {
        extractInto(archivePath, staging, maxBytes, maxEntries);
        // QDir::rename does not replace an existing folder, so the old one has to go first. This
        // happens only once the new files are completely unpacked.
        if (QFileInfo::exists(finalDir))
            QDir(finalDir).removeRecursively();
        if (!QDir().rename(staging, finalDir))
            throw std::runtime_error("cannot move the voice into place");
        return true;
    } catch (const std::exception &e) {
        // Failures end here as a plain false: an exception leaving the function of a std::thread
        // would terminate the process.
        std::fprintf(stderr, "[TtsDownloadManager] extract isolate error: %s\n%s\n", e.what(),
                     thrownStackTrace(std::current_exception()).toLocal8Bit().constData());
        QDir(staging).removeRecursively();
        return false;
    }
}

TtsModelDownloadManager::TtsModelDownloadManager(InstalledModelRegistry &registry, HttpClient &client, QObject *parent)
    : QObject(parent), m_registry(registry), m_client(client)
{
}

TtsModelDownloadManager::~TtsModelDownloadManager()
{
    dispose();
}

qint64 TtsModelDownloadManager::downloadCap(const CatalogModel &model)
{
    // Twice the catalogue's size, but at least 64 MiB: a 20 MB voice may take 64 MiB, a 100 MB one
    // 200 MiB.
    return std::max<qint64>(model.sizeMb * 1048576 * 2, 64LL * 1048576);
}

QString TtsModelDownloadManager::archiveFileName(const CatalogModel &model)
{
    // The name is joined to the downloads folder, so one that could point elsewhere is replaced by
    // the model's id. A URL ending in "/voices/a.tar.gz" gives "a.tar.gz"; one ending in a slash
    // has no file name and takes the fallback.
    const QString segment = QUrl(model.url).fileName(QUrl::FullyDecoded);
    if (segment.isEmpty() || segment.contains(QLatin1Char('/')) || segment.contains(QLatin1Char('\\')) || segment.contains(QLatin1String("..")))
        return model.id + QStringLiteral(".tar.bz2");
    return segment;
}

void TtsModelDownloadManager::emitPhase(const QString &id, DownloadPhase phase, qint64 received, qint64 total, std::optional<QString> error)
{
    if (!m_disposed)
        emit progress(id, DownloadProgress{phase, received, total, std::move(error)});
}

void TtsModelDownloadManager::dispose()
{
    // Emptied before the cancel, because a cancelled transfer ends in clearActive, which would
    // otherwise start the next waiting voice.
    m_queue.clear();
    if (m_cancel) {
        m_cancel->cancel(QStringLiteral("TtsModelDownloadManager disposed"));
        m_cancel.reset();
    }
    m_disposed = true;
}

// True tells the caller to start no pipeline: the voice is installed, it could share a folder
// already there, or the manager is gone. The model is taken by value, since the coroutine may
// outlive the caller's copy.
QCoro::Task<bool> TtsModelDownloadManager::settledWithoutDownload(CatalogModel model)
{
    const OwnerGuard self(this);
    auto lookup = m_registry.get(model.id);
    const std::optional<InstalledModel> installed = co_await lookup;
    if (!self)
        co_return true;
    if (installed) {
        emitPhase(model.id, DownloadPhase::installed);
        co_return true;
    }
    auto listing = m_registry.listInstalled();
    const QList<InstalledModel> all = co_await listing;
    if (!self)
        co_return true;
    for (const InstalledModel &other : all) {
        // The archive's checksum is what ties speakers together. A registered voice whose folder
        // has vanished does not count, and the archive is then fetched again.
        if (other.checksumSha256 != model.checksumSha256 || !QDir(other.localPath).exists())
            continue;
        // Another speaker of an archive already on disk: registered without a download.
        emitPhase(model.id, DownloadPhase::queued);
        // The new row has its own id and voice but points to the other voice's folder and repeats
        // its size.
        InstalledModel shared{model.id, model.engine, model.name, model.language, model.voiceId, other.localPath, other.sizeBytes,
                              0, model.checksumSha256, QDateTime::currentDateTime(), std::nullopt, model.languages()};
        auto write = m_registry.registerModel(shared);
        co_await write;
        if (self)
            emitPhase(model.id, DownloadPhase::installed);
        co_return true;
    }
    co_return false;
}

QCoro::Task<> TtsModelDownloadManager::enqueue(CatalogModel model)
{
    const OwnerGuard self(this);
    auto settling = settledWithoutDownload(model);
    const bool settled = co_await settling;
    if (!self || settled)
        co_return;
    // The slot and the queue are looked at only after the last wait. From here to taking the slot
    // or joining the queue nothing suspends, so two requests cannot both find the slot free.
    if (m_active == model.id)
        co_return;
    if (!m_active) {
        m_active = model.id;
        emitPhase(model.id, DownloadPhase::queued);
        // Not awaited: the pipeline goes on by itself, and enqueue finishes without waiting for
        // the download.
        runPipeline(model);
        co_return;
    }
    // A voice already waiting keeps its place, and the repeated request ends without a signal.
    for (const CatalogModel &waiting : m_queue)
        if (waiting.id == model.id)
            co_return;
    m_queue.push_back(model);
    emitPhase(model.id, DownloadPhase::queued);
}

void TtsModelDownloadManager::clearActive(const QString &id)
{
    // Only the holder frees the slot; a call with another id leaves it alone, and then nothing new
    // is started.
    if (m_active == id)
        m_active.reset();
    if (!m_active && !m_queue.empty()) {
        CatalogModel next = m_queue.front();
        m_queue.pop_front();
        // The slot is the next voice's while it is looked up again, so a request arriving meanwhile waits
        // behind it instead of overtaking it.
        m_active = next.id;
        startNext(std::move(next));
    }
}

// Checks again because things may have changed while the voice waited. If A and B share an archive
// and both were requested, A's download registers the folder, and at B's turn the lookup finds it,
// so B needs no download. A settled voice passes the slot on at once, which lets a run of such
// voices drain from the queue.
QCoro::Task<> TtsModelDownloadManager::startNext(CatalogModel model)
{
    const OwnerGuard self(this);
    auto settling = settledWithoutDownload(model);
    const bool settled = co_await settling;
    if (!self)
        co_return;
    if (settled) {
        clearActive(model.id);
        co_return;
    }
    emitPhase(model.id, DownloadPhase::queued);
    runPipeline(model);
}

QCoro::Task<> TtsModelDownloadManager::runPipeline(CatalogModel model)
{
    const OwnerGuard self(this);
    const QString id = model.id;
    try {
        // Free space is read from the file system; the archive and its unpacked files need twice its size.
        const QStorageInfo storage(QDir(AppPaths::documentsPath()).exists() ? AppPaths::documentsPath() : QDir::tempPath());
        // An invalid volume or a negative count means the free space is unknown; the pipeline then
        // goes on instead of refusing.
        if (storage.isValid() && storage.bytesAvailable() >= 0 && storage.bytesAvailable() < neededBytes(model)) {
            emitPhase(id, DownloadPhase::failed, 0, 0, QStringLiteral("Insufficient disk space"));
            clearActive(id);
            co_return;
        }
        auto dictionary = ensureEspeakDict(model);
        const bool haveDict = co_await dictionary;
        if (!self)
            co_return;
        // ensureEspeakDict has already reported the failure or cancellation, so only the slot is
        // left to free. The same holds for download() below.
        if (!haveDict) {
            clearActive(id);
            co_return;
        }
        auto fetching = download(model);
        const std::optional<QString> archive = co_await fetching;
        if (!self)
            co_return;
        if (!archive) {
            clearActive(id);
            co_return;
        }
        emitPhase(id, DownloadPhase::verifying);
        // Both sides are lowered, since hex digests may be written in either case. The check comes
        // before unpacking, so a damaged archive never reaches the extractor.
        if (sha256Of(*archive).toLower() != model.checksumSha256.toLower()) {
            safeDelete(*archive);
            emitPhase(id, DownloadPhase::failed, 0, 0, QStringLiteral("Checksum mismatch"));
            clearActive(id);
            co_return;
        }
        emitPhase(id, DownloadPhase::extracting);
        QDir().mkpath(ttsModelsDirPath());
        // The final folder is named after the checksum, so speakers of one archive arrive at the
        // same place. The staging folder carries the voice's id and lies beside it, which keeps
        // the closing rename within one directory.
        const QString finalDir = ttsModelsDirPath() + QLatin1Char('/') + sharedArchiveDirName(model.checksumSha256);
        const QString staging = ttsModelsDirPath() + QStringLiteral("/.staging-") + id;
        // Unpacked files may take ten times the archive's real size: 50 MB on disk allows 500 MB.
        const qint64 cap = QFileInfo(*archive).size() * 10;
        TtsCompleter<bool> extracted;
        const QString archivePath = *archive;
        // The thread holds copies only and no pointer to the manager, which may be destroyed while
        // it works. The result is posted to the application object's thread, so the waiting
        // coroutine resumes there and not on the worker.
        std::thread([extracted, archivePath, finalDir, staging, cap]() mutable {
            const bool ok = extractVoiceArchive(archivePath, finalDir, staging, cap);
            QMetaObject::invokeMethod(QCoreApplication::instance(), [extracted, ok]() mutable { extracted.complete(ok); },
                                      Qt::QueuedConnection);
        }).detach();
        auto waiting = extracted.wait();
        const bool ok = co_await waiting;
        if (!self)
            co_return;
        if (!ok) {
            safeDelete(*archive);
            emitPhase(id, DownloadPhase::failed, 0, 0, QStringLiteral("Extraction failed"));
            clearActive(id);
            co_return;
        }
        // Has its own handler because the voice already lies in its final folder by now: a failed
        // registration must take that folder away again, which the outer handler does not do.
        try {
            InstalledModel installed{id, model.engine, model.name, model.language, model.voiceId, finalDir, dirSize(finalDir), 0,
                                     model.checksumSha256, QDateTime::currentDateTime(), std::nullopt, model.languages()};
            auto write = m_registry.registerModel(installed);
            co_await write;
        } catch (const std::exception &e) {
            // The paths live in the coroutine itself, so cleaning up works even when the manager
            // is gone; only the report and the slot need it.
            QDir(finalDir).removeRecursively();
            safeDelete(*archive);
            if (self) {
                emitPhase(id, DownloadPhase::failed, 0, 0, QStringLiteral("DB register failed: ") + QString::fromUtf8(e.what()));
                clearActive(id);
            }
            co_return;
        }
        safeDelete(*archive);
        if (!self)
            co_return;
        emitPhase(id, DownloadPhase::installed);
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        logLine(kDownloadTag, QStringLiteral("pipeline failed for ") + id + QStringLiteral(": ") + QString::fromUtf8(e.what())
                                  + QLatin1Char('\n') + thrownStackTrace(std::current_exception()));
        emitPhase(id, DownloadPhase::failed, 0, 0, QString::fromUtf8(e.what()));
    }
    // Reached after success and after the outer handler alike; the other exits free the slot
    // themselves.
    clearActive(id);
}

// False means the voice cannot go on and, if the manager still exists, that the reason was already
// sent out. The model is a reference into runPipeline's frame, which stays alive while it awaits
// this.
QCoro::Task<bool> TtsModelDownloadManager::ensureEspeakDict(const CatalogModel &model)
{
    const OwnerGuard self(this);
    // A voice that needs no dictionary passes, and so does any voice when no resolver is set.
    if (!model.espeakDict || !m_espeak)
        co_return true;
    const EspeakDict dict = *model.espeakDict;
    auto checking = m_espeak->hasDict(dict.lang);
    if (co_await checking)
        co_return true;
    if (!self)
        co_return false;
    emitPhase(model.id, DownloadPhase::downloading, 0, dict.sizeKb * 1024);
    // A local share is kept besides m_cancel: dispose() resets the member, yet the handler below
    // must still ask this token whether it was cancelled.
    auto token = std::make_shared<CancelToken>();
    m_cancel = token;
    RequestOptions options;
    options.setFlag(RequestFlag::noAuth);
    options.responseType = ResponseType::Bytes;
    options.cancelToken = token;
    options.maxBodyBytes = kMaxDictBytes;
    try {
        auto fetching = m_client.get(dict.url, options);
        const HttpResponse response = co_await fetching;
        if (!self)
            co_return false;
        // All checks on the body come before installDict, so a rejected dictionary is never handed
        // over for writing. Each throw ends in the one handler that reports it.
        if (response.body.isEmpty())
            throw std::runtime_error("Bad state: empty dict body");
        if (!dict.checksumSha256.isEmpty() &&
            QString::fromLatin1(QCryptographicHash::hash(response.body, QCryptographicHash::Sha256).toHex()) !=
                dict.checksumSha256.toLower())
            throw std::runtime_error("Bad state: dict checksum mismatch");
        auto installing = m_espeak->installDict(dict.lang, response.body);
        const bool written = co_await installing;
        if (!self)
            co_return false;
        if (!written)
            throw std::runtime_error("Bad state: could not write dict");
    } catch (const std::exception &e) {
        if (!self)
            co_return false;
        // The member is cleared only if it still holds this transfer's token, so one set by
        // another transfer stays.
        if (m_cancel == token)
            m_cancel.reset();
        // Cancelling also surfaces as an exception; the token tells it apart from a real failure.
        if (token->isCancelled())
            emitPhase(model.id, DownloadPhase::cancelled);
        else
            emitPhase(model.id, DownloadPhase::failed, 0, 0,
                      QStringLiteral("Language data download failed: ") + QString::fromUtf8(e.what()));
        co_return false;
    }
    if (m_cancel == token)
        m_cancel.reset();
    co_return true;
}

QCoro::Task<std::optional<QString>> TtsModelDownloadManager::download(const CatalogModel &model)
{
    const OwnerGuard self(this);
    const QString id = model.id;
    const QString dir = TtsStartupReconciler::downloadsDirPath();
    QDir().mkpath(dir);
    const QString target = dir + QLatin1Char('/') + archiveFileName(model);
    // A file left by an earlier attempt is removed, so the transfer starts from nothing.
    safeDelete(target);
    // Megabytes count as 1048576 bytes: 40 becomes 41943040. It serves as the total until the
    // server names one.
    const qint64 catalogueBytes = model.sizeMb * 1048576;
    emitPhase(id, DownloadPhase::downloading, 0, catalogueBytes);
    auto token = std::make_shared<CancelToken>();
    m_cancel = token;
    RequestOptions options;
    options.setFlag(RequestFlag::noAuth);
    options.receiveTimeout = std::chrono::milliseconds(1800 * 1000);
    options.cancelToken = token;
    options.maxBodyBytes = downloadCap(model);
    // The client keeps the callback and may call it after the manager is destroyed, so it holds a
    // guarded pointer and its own copies instead of `this`.
    QPointer<TtsModelDownloadManager> guard(this);
    auto onProgress = [guard, id, catalogueBytes](qint64 received, qint64 total) {
        if (guard)
            guard->emitPhase(id, DownloadPhase::downloading, received, total < 1 ? catalogueBytes : total);
    };
    try {
        auto fetch = m_client.download(model.url, target, onProgress, options);
        co_await fetch;
    } catch (const HttpRequestError &e) {
        // The partial file goes before the check on the manager, so it is removed in either case.
        // Exceptions of other types are not handled here and reach runPipeline's outer handler.
        safeDelete(target);
        if (!self)
            co_return std::nullopt;
        if (m_cancel == token)
            m_cancel.reset();
        if (token->isCancelled())
            emitPhase(id, DownloadPhase::cancelled);
        else  // the row shows the client's own words, never the request line
            emitPhase(id, DownloadPhase::failed, 0, 0,
                      e.message().isEmpty() ? QStringLiteral("Download failed (") + toString(e.kind()) + u')' : e.message());
        co_return std::nullopt;
    }
    if (!self)
        co_return std::nullopt;
    if (m_cancel == token)
        m_cancel.reset();
    // From here the file belongs to runPipeline, which deletes it after installing or on a failed
    // step.
    co_return target;
}
