/*
 * Drives export and restore for the user interface as coroutines that publish their progress
 * through a state text and the changed signal. An export builds its archive in a private job
 * folder, hands it to the user's chosen place and deletes the folder whatever the outcome. A
 * restore has two steps: openPath reads the archive and keeps its reader and preview, then
 * confirmWith restores from that same reader and closes it. Both hold the screen wake lock while
 * they run and turn failures into text keys. sweepAbandoned belongs at start-up, before the first
 * job folder is made.
 */
#include "features/backup/presentation/backup_notifiers.h"

#include "core/config/preference_store.h"
#include "core/database/app_database.h"
#include "core/database/database_service.h"
#include "core/desktop/exported_file_delivery.h"
#include "core/desktop/file_dialogs.h"
#include "core/desktop/screen_services.h"
#include "core/logging/log.h"
#include "core/logging/throw_trace.h"
#include "core/platform/app_data_dir.h"
#include "core/storage/app_paths.h"
#include "core/platform/clock.h"
#include "core/startup/startup_steps.h"
#include "core/state/app_scope.h"
#include "core/state/owner_guard.h"
#include "core/state/qml_singleton.h"
#include "features/backup/data/backup_export_service.h"
#include "features/backup/data/backup_job.h"
#include "features/backup/data/backup_reader.h"
#include "features/backup/data/cloud_backup_client.h"
#include "features/backup/data/backup_reminder.h"
#include "features/backup/data/backup_restore_service.h"
#include "features/backup/domain/backup_error.h"
#include "l10n/app_localizations.h"
#include "l10n/l10n_format.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>
#include <QUuid>

#include <sys/stat.h>

namespace {

// ISO text with milliseconds, written after a saved full export and parsed again by lastBackupAt,
// so both must use the same format.
const QString kLastAtKey = QStringLiteral("backup_last_at");
// The folder of the last backup file saved or chosen here: where choosing a backup file starts.
const QString kLastFolderKey = QStringLiteral("backup_last_folder");

void rememberBackupFolder(const QString &file)
{
    AppScope::instance().prefs().setString(kLastFolderKey, ExportedFiles::folderOf(file));
}

// Where the last backup was, while that folder is there; else where a saved backup goes.
QString backupStartFolder()
{
    const QString last = AppScope::instance().prefs().getString(kLastFolderKey).value_or(QString());
    // The remembered folder may have been deleted or be on a drive that is not mounted, so it is
    // checked on each use.
    if (!last.isEmpty() && QFileInfo(last).isDir())
        return last;
    return ExportedFiles::startFolder();
}
const QString kAudiobooksKey = QStringLiteral("backup_include_audiobooks");

void logExport(const QString &message)
{
    logLine(QStringLiteral("BackupExport"), message);
}

void logRestore(const QString &message)
{
    logLine(QStringLiteral("BackupRestore"), message);
}

// A downloaded archive is the notifier's to delete, on every road out of it: a file that will not go is said.
void deleteTemporary(const QString &path)
{
    // A failed deletion is logged and goes no further, so it does not change the outcome of the
    // restore.
    if (const std::optional<QString> error = AppPaths::removeFile(path))
        logRestore(QStringLiteral("temp cleanup failed: ") + *error);
}

} // namespace

// A missing hook and a hook that throws both give nothing, so an export or a restore goes on
// without the id instead of failing.
QCoro::Task<std::optional<QString>> backupDeviceId()
{
    BackupHooks &hooks = BackupHooks::instance();
    if (!hooks.crossDeviceId)
        co_return std::nullopt;
    try {
        auto id = hooks.crossDeviceId();
        co_return co_await id;
    } catch (const std::exception &error) {
        logLine(QStringLiteral("Backup"), QStringLiteral("no cross-device id: ") + QString::fromUtf8(error.what()));
        co_return std::nullopt;
    }
}

QString formatBackupTime(const QDateTime &at)
{
    return formatBackupTime(at, AppLocalizations::of().localeName());
}

QString formatBackupTime(const QDateTime &at, const QString &localeName)
{
    // In the catalogue's language, not the system's: the line sits among the catalogue's own texts.
    const QDateTime local = at.toLocalTime();
    return l10nDate(localeName, local.date(), "yMMMd") + QLatin1Char(' ') + l10nTime(localeName, local.time(), "jm");
}

namespace {

// `job` tags the log line, so a missing wake lock is told under the job that went on without it.
QCoro::Task<> holdWakeLock(const void *holder, bool on, QString job)
{
    // The holder must be the same pointer for acquire and release; the notifiers pass themselves.
    // Standard exceptions stop here, so a job runs even without the lock, and its cleanup is not
    // cut short by a failed release. Only a failed acquire is logged.
    try {
        auto task = on ? ScreenWakeLock::instance().acquire(holder) : ScreenWakeLock::instance().release(holder);
        co_await task;
    } catch (const std::exception &error) {
        if (on)
            logLine(job, QStringLiteral("wakelock unavailable: ") + QString::fromUtf8(error.what()));
    }
}

} // namespace

BackupHooks &BackupHooks::instance()
{
    return AppScope::instance().get<BackupHooks>();
}

std::unique_ptr<BackupHooks> BackupHooks::create(AppScope &)
{
    return std::make_unique<BackupHooks>();
}

namespace {

// The user's cache holds the job folders of every copy of the program that runs under this account, one data
// folder each (a second library through VELMORA_DATA_DIR, the test programs): each copy keeps to a folder of
// its own, named after its data folder, so that one start-up's sweep never takes a job another copy is running.
QString jobsBase()
{
    // Qt returns an empty path when it knows no cache location; the jobs then go below the data
    // folder.
    QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (cache.isEmpty())
        cache = appDataDirectory() + QStringLiteral("/cache");
    return cache + QStringLiteral("/backup-jobs");
}

// sweepAbandoned recognizes the folders of data folders by this name length alone. If it changes,
// folders with the old length look like leftovers and are removed.
constexpr qsizetype kDataFolderTagLength = 12;

QString dataFolderTag()
{
    // The first 12 hex digits of the path's SHA-256: the same data folder gives the same tag on
    // every start, and any path becomes a short, valid folder name.
    return QString::fromLatin1(
        QCryptographicHash::hash(appDataDirectory().toUtf8(), QCryptographicHash::Sha256).toHex().left(kDataFolderTagLength));
}

} // namespace

QString BackupJobDirs::root()
{
    return jobsBase() + QLatin1Char('/') + dataFolderTag();
}

QString BackupJobDirs::makeJobDir()
{
    const QString base = root();
    // mkpath creates the folders with default permissions, so both levels are narrowed to the
    // owner afterwards. Its result is not needed here: if the base is missing, the mkdir below
    // fails and throws.
    QDir().mkpath(base);
    ::chmod(QFile::encodeName(jobsBase()).constData(), 0700);
    ::chmod(QFile::encodeName(base).constData(), 0700);
    // The random name has 32 hex digits, which also sets it apart from the 12-digit tags. mkdir
    // fails on an existing name, so a job cannot end up in another job's folder, and the mode
    // makes it private from the moment it exists.
    const QString dir = base + QLatin1Char('/') + QUuid::createUuid().toString(QUuid::Id128);
    if (::mkdir(QFile::encodeName(dir).constData(), 0700) != 0)
        throw BackupException(BackupErrorKind::io, QStringLiteral("creating ") + dir);
    return dir;
}

void BackupJobDirs::sweepAbandoned()
{
    // Only at start-up, when no job of this run exists yet: whatever a job left behind goes, an archive
    // beside an upload session too (no archive outlives its run).
    if (!QFileInfo(jobsBase()).isDir())
        return;
    const QDir base(root());
    for (const QFileInfo &info : base.entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden)) {
        // isDir() follows links, so a link to a folder must be told apart: it is removed as a
        // file, which takes the link and leaves the folder it points to.
        if (info.isDir() && !info.isSymLink())
            QDir(info.filePath()).removeRecursively();
        else
            QFile::remove(info.filePath());
    }
    // Job folders of earlier versions, which all copies shared, lie directly in the common folder; the folders
    // of the data folders (short names) are left to their own copies.
    const QDir shared(jobsBase());
    // Only folders are looked at on this level, and links are passed over. This start's own folder
    // has a 12-character name and is skipped like those of the other copies; its contents went in
    // the loop above.
    for (const QFileInfo &info : shared.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
        if (info.fileName().size() == kDataFolderTagLength || info.isSymLink())
            continue;
        QDir(info.filePath()).removeRecursively();
    }
}

QString backupErrorTextKey(BackupErrorKind kind)
{
    // Kinds that mean the same to the user share a text. The switch has no default, so io and
    // cancelled leave it by break and get the generic text.
    switch (kind) {
    case BackupErrorKind::notAnArchive:
    case BackupErrorKind::missingManifest: return QStringLiteral("backupErrorNotBackup");
    case BackupErrorKind::malformedManifest:
    case BackupErrorKind::checksumMismatch: return QStringLiteral("backupErrorCorrupt");
    case BackupErrorKind::formatTooNew: return QStringLiteral("backupErrorTooNew");
    case BackupErrorKind::diskFull: return QStringLiteral("backupErrorDiskFull");
    case BackupErrorKind::io:
    case BackupErrorKind::cancelled: break;
    }
    return QStringLiteral("backupErrorGeneric");
}

QString formatBackupBytes(qint64 bytes)
{
    double value = double(bytes);
    int unit = 0;
    // Stops at the third step, so larger sizes stay in that unit with a bigger number. 1536 bytes
    // become 1.5 in unit 1, and 150 * 1024 * 1024 bytes become 150 in unit 2, without a decimal
    // because the value is not below 100. Plain bytes have no decimal either.
    while (value >= 1024 && unit < 3) {
        value /= 1024;
        ++unit;
    }
    const int decimals = unit > 0 && value < 100 ? 1 : 0;
    return l10nDataSize(QString::number(value, 'f', decimals), L10nDataUnit(unit));
}

QString backupStageKey(const BackupProgress &progress, bool restoring)
{
    // Only the copying stage reads differently in a restore; finalizing and done share the last
    // text.
    switch (progress.stage) {
    case BackupStage::preparing: return QStringLiteral("backupStagePreparing");
    case BackupStage::writingData: return QStringLiteral("backupStageWritingData");
    case BackupStage::copyingFiles:
        return restoring ? QStringLiteral("backupStageRestoring") : QStringLiteral("backupStageCopyingFiles");
    case BackupStage::finalizing:
    case BackupStage::done: break;
    }
    return QStringLiteral("backupStageFinalizing");
}

// ---- Export ----

BackupExportNotifier &BackupExportNotifier::instance()
{
    return AppScope::instance().get<BackupExportNotifier>();
}

std::unique_ptr<BackupExportNotifier> BackupExportNotifier::create(AppScope &)
{
    return std::unique_ptr<BackupExportNotifier>(new BackupExportNotifier());
}

BackupExportNotifier *BackupExportNotifier::create(QQmlEngine *, QJSEngine *)
{
    return qmlSingleton<BackupExportNotifier>();
}

// Empty when no backup time is stored or the stored text cannot be parsed.
QString BackupExportNotifier::lastBackupAt() const
{
    const std::optional<QString> stored = AppScope::instance().prefs().getString(kLastAtKey);
    if (!stored)
        return {};
    const QDateTime at = QDateTime::fromString(*stored, Qt::ISODateWithMs);
    if (!at.isValid())
        return {};
    return formatBackupTime(at);
}

bool BackupExportNotifier::includeAudiobooks() const
{
    return AppScope::instance().prefs().getBool(kAudiobooksKey).value_or(false);
}

void BackupExportNotifier::setIncludeAudiobooks(bool on)
{
    AppScope::instance().prefs().setBool(kAudiobooksKey, on);
    emit changed();
}

bool BackupExportNotifier::reminderEnabled() const
{
    return BackupReminderService::isEnabled(AppScope::instance().prefs());
}

void BackupExportNotifier::setReminderEnabled(bool on)
{
    BackupReminderService::setEnabled(AppScope::instance().prefs(), on, QDateTime::currentDateTime());
    emit changed();
}

void BackupExportNotifier::setRunning(const BackupProgress &progress)
{
    m_state = QStringLiteral("running");
    m_progress = progress;
    emit changed();
}

void BackupExportNotifier::exportAll()
{
    if (isRunning())
        return;
    // Dropping a QCoro task does not stop it: the coroutine has already started and runs to its
    // end on its own. The result is seen through the state and changed(), not through the task.
    auto task = exportAndShare(std::nullopt);
    Q_UNUSED(task);
}

void BackupExportNotifier::cancel()
{
    // This only raises the flag. The state stays running until the export notices it and throws,
    // and without an export there is no token and nothing happens.
    if (m_token)
        m_token->cancel();
}

void BackupExportNotifier::revealSaved()
{
    if (!m_savedPath.isEmpty())
        ExportedFiles::revealFileInFolder(m_savedPath);
}

void BackupExportNotifier::checkAudiobooks()
{
    auto task = runCheckAudiobooks();
    Q_UNUSED(task);
}

QCoro::Task<> BackupExportNotifier::runCheckAudiobooks()
{
    try {
        auto rows = DatabaseService::instance().db().select(
            QStringLiteral("SELECT 1 FROM user_books WHERE format IN ('m4b', 'mp3') LIMIT 1"));
        const QList<SqlRow> found = co_await rows;
        // Replaced only when the query succeeds; after a failure the previous answer stands.
        m_hasAudiobooks = !found.isEmpty();
        emit changed();
    } catch (const std::exception &error) {
        logLine(QStringLiteral("Backup"), QStringLiteral("audiobook check failed: ") + QString::fromUtf8(error.what()));
    }
}

// One export at a time: the running state is set before the first co_await, so a call arriving
// while this one is suspended is turned away. Every outcome then passes through the same cleanup
// at the end, which is why the handlers only record state and do not return.
QCoro::Task<> BackupExportNotifier::exportAndShare(std::optional<BackupSelection> selection)
{
    if (isRunning())
        co_return;
    // Copies of a token share one flag. The member lets cancel() reach it, while the request and
    // the progress callback hold their own copies.
    const BackupCancelToken token;
    m_token = token;
    m_errorKey.clear();
    m_errorFile.clear();
    setRunning(BackupProgress::at(BackupStage::preparing));
    auto acquire = holdWakeLock(this, true, QStringLiteral("BackupExport"));
    co_await acquire;
    QString jobDir;
    try {
        jobDir = BackupJobDirs::makeJobDir();
        BackupExportRequest request;
        request.target = jobDir + QLatin1Char('/') + backupFileName(QDateTime::currentDateTime());
        request.stagingDir = jobDir + QStringLiteral("/staging");
        auto version = packageVersion();
        request.appVersion = (co_await version).value_or(QString());
        auto id = backupDeviceId();
        request.crossDeviceId = co_await id;
        request.selection = selection;
        request.includeAudiobookFiles = includeAudiobooks();
        request.token = token;
        request.onProgress = [this, token](const BackupProgress &progress) {
            // Progress that arrives after a cancel is dropped, so the display does not keep moving
            // while the export winds down.
            if (!token.isCancelled())
                setRunning(progress);
        };
        auto run = BackupExportService::exportArchive(DatabaseService::instance().db(), request);
        const QString path = co_await run;
        // Measured while the archive is still in the job folder, before it is handed over.
        const qint64 bytes = QFileInfo(path).size();
        // Full means no selection, or one that limits neither novels nor books.
        // BackupSelection::noBooks() has a set of books, so it counts as partial and leaves the
        // last backup time unchanged.
        const bool full = !selection || (!selection->novelKeys && !selection->bookKeys);
        const QString mime = QStringLiteral("application/octet-stream");
        auto deliver = ExportedFiles::deliverExportedFile(mime, path);
        const std::optional<QString> saved = co_await deliver;
        if (saved && full)
            AppScope::instance().prefs().setString(kLastAtKey, QDateTime::currentDateTime().toString(Qt::ISODateWithMs));
        if (saved)
            rememberBackupFolder(*saved);
        // No path means that nothing was saved, as when the dialog is dismissed. That is not a
        // failure, so the state returns to idle.
        if (saved) {
            m_state = QStringLiteral("succeeded");
            m_bytes = bytes;
            m_savedPath = *saved;
        } else {
            m_state = QStringLiteral("idle");
        }
    } catch (const BackupException &error) {
        if (error.kind() != BackupErrorKind::cancelled)
            logExport(QStringLiteral("failed: ") + error.toString());
        // A cancel returns to idle and is not logged. Handlers are tried in order, so this one and
        // the next must stay ahead of the one for std::exception.
        m_state = error.kind() == BackupErrorKind::cancelled ? QStringLiteral("idle") : QStringLiteral("failed");
        m_errorKey = backupErrorTextKey(error.kind());
    } catch (const ExportNotSavedError &error) {
        // The archive was made; the chosen folder could not take it: say which file, so another place is picked.
        logExport(QStringLiteral("failed: ") + QString::fromUtf8(error.what()) + QLatin1Char('\n') + thrownStackTrace(std::current_exception()));
        m_state = QStringLiteral("failed");
        m_errorKey = backupErrorTextKey(BackupErrorKind::io);
        m_errorFile = error.name();
    } catch (const std::exception &error) {
        logExport(QStringLiteral("failed: ") + QString::fromUtf8(error.what()) + QLatin1Char('\n') + thrownStackTrace(std::current_exception()));
        m_state = QStringLiteral("failed");
        m_errorKey = backupErrorTextKey(BackupErrorKind::io);
    }
    // The archive lives only in its job's private directory: a dismissed save dialog leaves nothing behind.
    if (!jobDir.isEmpty())
        QDir(jobDir).removeRecursively();
    // From here cancel() has nothing to act on.
    m_token.reset();
    auto release = holdWakeLock(this, false, QStringLiteral("BackupExport"));
    co_await release;
    // The outcome was written straight into the members, so this signal is what tells the
    // interface about it, after the folder is gone and the lock has been released.
    emit changed();
}

// ---- Restore ----

BackupRestoreNotifier &BackupRestoreNotifier::instance()
{
    return AppScope::instance().get<BackupRestoreNotifier>();
}

std::unique_ptr<BackupRestoreNotifier> BackupRestoreNotifier::create(AppScope &)
{
    return std::unique_ptr<BackupRestoreNotifier>(new BackupRestoreNotifier());
}

BackupRestoreNotifier *BackupRestoreNotifier::create(QQmlEngine *, QJSEngine *)
{
    return qmlSingleton<BackupRestoreNotifier>();
}

BackupRestoreNotifier::~BackupRestoreNotifier()
{
    // Also deletes a downloaded archive that was opened but not restored.
    closeReader();
}

QString BackupRestoreNotifier::sourceDevice() const
{
    // An archive that names no device still says where it is from: a dash in the device's place.
    return m_preview.manifest.deviceLabel.isEmpty() ? QStringLiteral("—") : m_preview.manifest.deviceLabel;
}

QString BackupRestoreNotifier::sourceDate() const
{
    return l10nDate(AppLocalizations::of().localeName(), m_preview.manifest.createdAt.date(), "yMMMd");
}

// Walks a fixed table that ties a file kind and one of its counters to a text key. The notes come
// in table order and zero counts are left out: 2 oversized chapters and 1 unused font give two
// pairs, the chapters first. Chapters have no line for failed copies, which the summary counts in
// skippedFiles. A new counter or file kind stays unreported until it has a line here.
QList<QPair<QString, qint64>> backupSkippedNotes(const BackupRestoreSummary &summary)
{
    struct Line
    {
        RestoreFileKind kind;
        // A pointer to the counter's member, so that one loop can read a different field for each
        // line.
        qint64 RestoreSkips::*count;
        const char *key;
    };
    static const Line lines[] = {
        {RestoreFileKind::chapter, &RestoreSkips::tooLarge, "backupSkippedChaptersTooLarge"},
        {RestoreFileKind::chapter, &RestoreSkips::unused, "backupSkippedChaptersUnused"},
        {RestoreFileKind::chapter, &RestoreSkips::notAFile, "backupSkippedChaptersNotFiles"},
        {RestoreFileKind::bookFile, &RestoreSkips::tooLarge, "backupSkippedBookFilesTooLarge"},
        {RestoreFileKind::bookFile, &RestoreSkips::notCopied, "backupSkippedBookFilesNotCopied"},
        {RestoreFileKind::bookFile, &RestoreSkips::unused, "backupSkippedBookFilesUnused"},
        {RestoreFileKind::bookFile, &RestoreSkips::notAFile, "backupSkippedBookFilesNotFiles"},
        {RestoreFileKind::bookFile, &RestoreSkips::mismatched, "backupSkippedBookFilesMismatched"},
        {RestoreFileKind::picture, &RestoreSkips::tooLarge, "backupSkippedPicturesTooLarge"},
        {RestoreFileKind::picture, &RestoreSkips::notCopied, "backupSkippedPicturesNotCopied"},
        {RestoreFileKind::picture, &RestoreSkips::unused, "backupSkippedPicturesUnused"},
        {RestoreFileKind::picture, &RestoreSkips::notAFile, "backupSkippedPicturesNotFiles"},
        {RestoreFileKind::font, &RestoreSkips::tooLarge, "backupSkippedFontsTooLarge"},
        {RestoreFileKind::font, &RestoreSkips::notCopied, "backupSkippedFontsNotCopied"},
        {RestoreFileKind::font, &RestoreSkips::unused, "backupSkippedFontsUnused"},
        {RestoreFileKind::font, &RestoreSkips::notAFile, "backupSkippedFontsNotFiles"},
    };
    QList<QPair<QString, qint64>> out;
    for (const Line &line : lines) {
        const qint64 count = summary.skips(line.kind).*line.count;
        if (count > 0)
            out.append({QString::fromLatin1(line.key), count});
    }
    return out;
}

// Repacks the pairs as maps with "key" and "count", a form that QML can read.
QVariantList BackupRestoreNotifier::skippedNotes() const
{
    QVariantList out;
    for (const auto &[key, count] : backupSkippedNotes(m_summary))
        out.append(QVariantMap{{QStringLiteral("key"), key}, {QStringLiteral("count"), count}});
    return out;
}

void BackupRestoreNotifier::setState(const QString &state)
{
    m_state = state;
    emit changed();
}

// May be called at any time and repeatedly. The reader is closed before its file is deleted, and
// the exchange empties the stored path first, so a second call finds nothing to delete.
void BackupRestoreNotifier::closeReader()
{
    if (m_reader) {
        m_reader->close();
        m_reader.reset();
    }
    if (const std::optional<QString> temporary = std::exchange(m_temporaryPath, std::nullopt))
        deleteTemporary(*temporary);
}

void BackupRestoreNotifier::pickFile()
{
    if (isRunning())
        return;
    auto task = runPick();
    Q_UNUSED(task);
}

QCoro::Task<> BackupRestoreNotifier::runPick()
{
    // The previous archive is let go before the dialog opens, so dismissing the dialog leaves no
    // archive to restore.
    closeReader();
    const QString title = QStringLiteral("Velmora");
    const QStringList any;
    auto pick = FileDialogs::pickFiles(title, any, false, backupStartFolder());
    const QStringList paths = co_await pick;
    if (paths.isEmpty())
        co_return;
    const QString path = paths.first();
    rememberBackupFolder(path);
    auto open = openPath(path);
    co_await open;
}

// Takes over a file and ends in ready or failed. The opening flag is set before the first
// co_await, so a second call is refused while the first is still reading. With isTemporary the
// notifier owns the file: a failure deletes it here, and a success leaves that to closeReader.
QCoro::Task<> BackupRestoreNotifier::openPath(QString path, bool isTemporary)
{
    if (isRunning() || m_opening)
        co_return;
    closeReader();
    m_errorKey.clear();
    // Opening reads the whole archive once, off the UI thread; the card shows it as preparing, and what it
    // showed of the last file (its summary or its failure) goes with the choice of a new one.
    m_opening = true;
    m_state = QStringLiteral("idle");
    m_progress = BackupProgress::at(BackupStage::preparing);
    emit changed();
    // The notifier may be destroyed while this coroutine is suspended. The guard is therefore
    // tested after each co_await, before a member is touched again.
    const OwnerGuard owner(this);
    std::optional<QString> failureKey;
    try {
        BackupJobThread job;
        // The path is copied into the lambda because that runs on the job's thread.
        auto opening = job.run([path] { return std::shared_ptr<BackupReader>(BackupReader::open(path)); });
        std::shared_ptr<BackupReader> reader = co_await opening;
        if (!owner)
            co_return;
        auto preview = BackupRestoreService::preview(DatabaseService::instance().db(), reader);
        BackupRestorePreview previewed = co_await preview;
        if (!owner)
            co_return;
        // Members are set only once both the opening and the preview have succeeded, so a failure
        // leaves no reader behind.
        m_preview = std::move(previewed);
        m_reader = reader;
        if (isTemporary)
            m_temporaryPath = path;
    } catch (const BackupException &error) {
        logRestore(QStringLiteral("preview failed: ") + error.toString());
        failureKey = backupErrorTextKey(error.kind());
    } catch (const std::exception &error) {
        logRestore(QStringLiteral("preview failed: ") + QString::fromUtf8(error.what()) + QLatin1Char('\n') + thrownStackTrace(std::current_exception()));
        // Any other error while reading is shown as a file that is not a backup; the log has the
        // details.
        failureKey = backupErrorTextKey(BackupErrorKind::notAnArchive);
    }
    // An exception can also arrive after the notifier is gone, so the guard is tested once more
    // after the handlers.
    if (!owner)
        co_return;
    m_opening = false;
    if (failureKey) {
        // The path had not yet been stored in m_temporaryPath, so closeReader would not find this
        // file.
        if (isTemporary)
            deleteTemporary(path);
        m_errorKey = *failureKey;
        setState(QStringLiteral("failed"));
        co_return;
    }
    setState(QStringLiteral("ready"));
    emit previewReady();
}

void BackupRestoreNotifier::confirm(bool replace, bool restorePrefs)
{
    auto task = confirmWith(BackupRestoreOptions{replace ? BackupRestoreMode::replace : BackupRestoreMode::merge, restorePrefs});
    Q_UNUSED(task);
}

// Uses up the archive that openPath prepared: whatever the result, the reader is closed at the
// end, and another restore needs the file to be opened again.
QCoro::Task<> BackupRestoreNotifier::confirmWith(BackupRestoreOptions options)
{
    // Both are checked because runPick closes the reader without changing the state: after a
    // dismissed dialog the state can still be ready with no reader.
    if (m_state != u"ready" || !m_reader)
        co_return;
    // This reference keeps the reader object alive until the restore has returned, even if the
    // member is reset meanwhile.
    const std::shared_ptr<BackupReader> reader = m_reader;
    m_progress = BackupProgress::at(BackupStage::preparing);
    // Set before the first co_await, so a second confirmation no longer finds the ready state and
    // returns at once.
    setState(QStringLiteral("running"));
    auto acquire = holdWakeLock(this, true, QStringLiteral("BackupRestore"));
    co_await acquire;
    try {
        BackupRestoreRequest request;
        request.options = options;
        auto id = backupDeviceId();
        request.ownCrossDeviceId = co_await id;
        request.dataDir = appDataDirectory();
        request.onProgress = [this](const BackupProgress &progress) {
            m_progress = progress;
            emit changed();
        };
        auto run = BackupRestoreService::restore(DatabaseService::instance().db(), reader, request);
        m_summary = co_await run;
        // Runs once the restore has returned and before done is announced. An exception thrown
        // here is handled below like a failed restore, so the state becomes failed although the
        // restore itself had finished.
        if (BackupHooks::instance().afterRestore)
            BackupHooks::instance().afterRestore();
        setState(QStringLiteral("done"));
    } catch (const BackupException &error) {
        logRestore(QStringLiteral("failed: ") + error.toString());
        m_errorKey = backupErrorTextKey(error.kind());
        // A cancelled restore goes back to idle, not to ready, because its reader is closed just
        // below.
        setState(error.kind() == BackupErrorKind::cancelled ? QStringLiteral("idle") : QStringLiteral("failed"));
    } catch (const std::exception &error) {
        logRestore(QStringLiteral("failed: ") + QString::fromUtf8(error.what()) + QLatin1Char('\n') + thrownStackTrace(std::current_exception()));
        m_errorKey = backupErrorTextKey(BackupErrorKind::io);
        setState(QStringLiteral("failed"));
    }
    // Reached after success and failure alike; a downloaded archive is deleted here.
    closeReader();
    auto release = holdWakeLock(this, false, QStringLiteral("BackupRestore"));
    co_await release;
}

QList<QPair<QString, QUrl>> backupScreens()
{
    return {{QStringLiteral("BackupScreen"), QUrl(QStringLiteral("qrc:/qt/qml/Velmora/Backup/BackupScreen.qml"))}};
}
