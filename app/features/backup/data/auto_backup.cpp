#include "features/backup/data/auto_backup.h"

#include "core/config/preference_store.h"
#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/sql_connection.h"
#include "core/logging/log.h"
#include "core/logging/throw_trace.h"
#include "core/platform/clock.h"
#include "core/state/app_scope.h"
#include "features/backup/data/backup_export_service.h"
#include "features/backup/data/backup_job.h"
#include "features/backup/data/backup_reader.h"
#include "features/backup/domain/backup_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// An archive's manifest, read on a thread of its own: opening an archive walks all of it.
QCoro::Task<BackupManifest> manifestOf(QString path)
{
    BackupJobThread job;
    auto reading = job.run([path] { return BackupReader::open(path)->manifest(); });
    co_return co_await reading;
}

const QString kEnabled = QStringLiteral("auto_backup_enabled");
const QString kInterval = QStringLiteral("auto_backup_interval");
const QString kWifiOnly = QStringLiteral("auto_backup_wifi_only");
const QString kIncludeBooks = QStringLiteral("auto_backup_include_books");
const QString kLastAttempt = QStringLiteral("auto_backup_last_attempt_at");
const QString kLastSuccess = QStringLiteral("auto_backup_last_success_at");
const QString kLastSkipped = QStringLiteral("auto_backup_last_skipped_books");

void logAuto(const QString &message)
{
    logLine(QStringLiteral("AutoBackup"), message);
}

std::optional<QDateTime> readTime(PreferenceStore &prefs, const QString &key)
{
    const std::optional<QString> text = prefs.getString(key);
    if (!text)
        return std::nullopt;
    QDateTime at = QDateTime::fromString(*text, Qt::ISODateWithMs);
    if (!at.isValid())
        at = QDateTime::fromString(*text, Qt::ISODate);
    if (!at.isValid())
        return std::nullopt;
    return at.toLocalTime();
}

void writeTime(PreferenceStore &prefs, const QString &key, const QDateTime &at)
{
    prefs.setString(key, at.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")));
}

} // namespace

std::chrono::hours intervalDuration(AutoBackupInterval interval)
{
    switch (interval) {
    case AutoBackupInterval::daily: return std::chrono::hours(24);
    case AutoBackupInterval::weekly: break;
    case AutoBackupInterval::monthly: return std::chrono::hours(24 * 30);
    }
    return std::chrono::hours(24 * 7);
}

QString intervalName(AutoBackupInterval interval)
{
    switch (interval) {
    case AutoBackupInterval::daily: return QStringLiteral("daily");
    case AutoBackupInterval::weekly: break;
    case AutoBackupInterval::monthly: return QStringLiteral("monthly");
    }
    return QStringLiteral("weekly");
}

AutoBackupInterval intervalFromName(const QString &name)
{
    if (name == u"daily")
        return AutoBackupInterval::daily;
    if (name == u"monthly")
        return AutoBackupInterval::monthly;
    return AutoBackupInterval::weekly;
}

AutoBackupSettings AutoBackupSettingsStore::load(PreferenceStore &prefs, std::optional<AutoBackupInterval> defaultInterval)
{
    AutoBackupSettings settings;
    settings.enabled = prefs.getBool(kEnabled).value_or(false);
    const std::optional<QString> interval = prefs.getString(kInterval);
    settings.interval = interval ? intervalFromName(*interval) : defaultInterval.value_or(AutoBackupInterval::weekly);
    settings.wifiOnly = prefs.getBool(kWifiOnly).value_or(true);
    settings.includeBooks = prefs.getBool(kIncludeBooks).value_or(true);
    return settings;
}

void AutoBackupSettingsStore::save(PreferenceStore &prefs, const AutoBackupSettings &settings)
{
    prefs.setBool(kEnabled, settings.enabled);
    prefs.setString(kInterval, intervalName(settings.interval));
    prefs.setBool(kWifiOnly, settings.wifiOnly);
    prefs.setBool(kIncludeBooks, settings.includeBooks);
}

std::optional<QDateTime> AutoBackupSettingsStore::lastAttemptAt(PreferenceStore &prefs)
{
    return readTime(prefs, kLastAttempt);
}

std::optional<QDateTime> AutoBackupSettingsStore::lastSuccessAt(PreferenceStore &prefs)
{
    return readTime(prefs, kLastSuccess);
}

qint64 AutoBackupSettingsStore::lastSkippedBooks(PreferenceStore &prefs)
{
    return prefs.getInt(kLastSkipped).value_or(0);
}

void AutoBackupSettingsStore::markAttempt(PreferenceStore &prefs, const QDateTime &at)
{
    writeTime(prefs, kLastAttempt, at);
}

void AutoBackupSettingsStore::markSuccess(PreferenceStore &prefs, const QDateTime &at, qint64 skippedBooks)
{
    writeTime(prefs, kLastSuccess, at);
    prefs.setInt(kLastSkipped, skippedBooks);
}

bool AutoBackupScheduler::isDue(bool enabled, std::chrono::hours interval, const std::optional<QDateTime> &lastAttempt,
                                const std::optional<QDateTime> &lastSuccess, const QDateTime &now)
{
    if (!enabled)
        return false;
    constexpr qint64 kFailedHold = 6LL * 3600 * 1000;
    if (lastAttempt && lastAttempt != lastSuccess && lastAttempt->msecsTo(now) < kFailedHold)
        return false;
    if (lastSuccess && lastSuccess->msecsTo(now) < std::chrono::duration_cast<std::chrono::milliseconds>(interval).count())
        return false;
    return true;
}

QCoro::Task<bool> AutoBackupScheduler::hasChangedSince(QDateTime since)
{
    // Rows store their times as whole seconds since the epoch (UTC).
    const qint64 at = since.toSecsSinceEpoch();
    try {
        auto check = m_env.db->run([at](SqlConnection &conn) {
            for (const char *sql : {"SELECT updated_at FROM reading_progress WHERE updated_at > ? LIMIT 1",
                                    "SELECT created_at FROM bookmarks WHERE created_at > ? LIMIT 1",
                                    "SELECT created_at FROM highlights WHERE created_at > ? LIMIT 1"}) {
                if (!conn.select(QString::fromLatin1(sql), {sqlInt(at)}).isEmpty())
                    return true;
            }
            return false;
        });
        co_return co_await check;
    } catch (const std::exception &error) {
        logAuto(QStringLiteral("change check failed, assuming changed: ") + QString::fromUtf8(error.what()));
        co_return true;
    }
}

QCoro::Task<AutoBackupOutcome> AutoBackupScheduler::maybeRun()
{
    if (m_running)
        co_return AutoBackupSkipped{AutoBackupSkipReason::alreadyRunning};
    PreferenceStore &prefs = *m_env.prefs;
    const AutoBackupSettings settings = AutoBackupSettingsStore::load(prefs);
    if (!settings.enabled)
        co_return AutoBackupSkipped{AutoBackupSkipReason::disabled};
    const QDateTime now = QDateTime::currentDateTime();
    const std::optional<QDateTime> lastSuccess = AutoBackupSettingsStore::lastSuccessAt(prefs);
    const std::optional<QDateTime> lastAttempt = AutoBackupSettingsStore::lastAttemptAt(prefs);
    if (!isDue(settings.enabled, intervalDuration(settings.interval), lastAttempt, lastSuccess, now))
        co_return AutoBackupSkipped{AutoBackupSkipReason::notDue};
    if (settings.wifiOnly && !(m_env.isOnUnmeteredNetwork && m_env.isOnUnmeteredNetwork()))
        co_return AutoBackupSkipped{AutoBackupSkipReason::noWifi};
    if (lastSuccess) {
        auto changed = hasChangedSince(*lastSuccess);
        if (!co_await changed) {
            // The library counts as freshly backed up; no attempt is recorded.
            AutoBackupSettingsStore::markSuccess(prefs, now, 0);
            co_return AutoBackupSkipped{AutoBackupSkipReason::nothingChanged};
        }
    }
    auto running = run(settings, now, std::nullopt, {});
    co_return co_await running;
}

QCoro::Task<AutoBackupOutcome> AutoBackupScheduler::runNow(BackupCancelToken token, TransferProgress onUploadProgress,
                                                           AutoBackupSettings settings)
{
    if (m_running)
        co_return AutoBackupSkipped{AutoBackupSkipReason::alreadyRunning};
    auto running = run(settings, QDateTime::currentDateTime(), token, std::move(onUploadProgress));
    co_return co_await running;
}

QCoro::Task<AutoBackupOutcome> AutoBackupScheduler::run(AutoBackupSettings settings, QDateTime now,
                                                        std::optional<BackupCancelToken> givenToken,
                                                        TransferProgress onUploadProgress)
{
    m_running = true;
    PreferenceStore &prefs = *m_env.prefs;
    AutoBackupSettingsStore::markAttempt(prefs, now);
    bool locked = false;
    if (m_env.wakeLock) {
        try {
            auto acquire = m_env.wakeLock(true);
            co_await acquire;
            locked = true;
        } catch (const std::exception &error) {
            logAuto(QStringLiteral("wakelock unavailable: ") + QString::fromUtf8(error.what()));
        }
    }
    const BackupCancelToken token = givenToken.value_or(BackupCancelToken());
    QString jobDir;
    QString archive;
    AutoBackupOutcome outcome = AutoBackupFailed{CloudBackupErrorKind::unknown};
    try {
        // A run of its own directory: an export, a manual upload and a scheduled run on the same day never
        // share an archive name or a staging folder. Every run exports afresh: an archive of an earlier run may
        // lack novels and chapters added since.
        jobDir = m_env.makeJobDir ? m_env.makeJobDir() : QString();
        if (jobDir.isEmpty())
            throw BackupException(BackupErrorKind::io, QStringLiteral("no working directory"));
        BackupExportRequest request;
        request.target = jobDir + QLatin1Char('/') + backupFileName(now);
        request.stagingDir = jobDir + QStringLiteral("/staging");
        request.appVersion = m_env.appVersion;
        request.deviceLabel = m_env.deviceLabel;
        request.crossDeviceId = m_env.crossDeviceId;
        if (settings.includeBooks)
            request.booksCapBytes = m_env.booksCapBytes;
        else
            request.selection = BackupSelection::noBooks();
        request.includeFonts = false;
        request.token = token;
        auto exporting = BackupExportService::exportArchive(*m_env.db, request);
        archive = co_await exporting;
        auto reading = manifestOf(archive);
        const BackupManifest manifest = co_await reading;
        const CloudBackupScope scope = manifest.skippedBooks.isEmpty() ? CloudBackupScope::full : CloudBackupScope::standard;
        auto uploading = m_env.client->upload(token, archive, manifest, onUploadProgress, scope);
        const CloudBackup backup = co_await uploading;
        AutoBackupSettingsStore::markSuccess(prefs, QDateTime::currentDateTime(), manifest.skippedBooks.size());
        outcome = AutoBackupSucceeded{backup};
    } catch (const CloudBackupException &error) {
        logAuto(QStringLiteral("upload failed: ") + error.toString());
        outcome = AutoBackupFailed{error.kind()};
    } catch (const BackupException &error) {
        logAuto(QStringLiteral("failed: ") + error.toString() + QLatin1Char('\n') + thrownStackTrace(std::current_exception()));
        outcome = AutoBackupFailed{CloudBackupErrorKind::unknown};
    } catch (const std::exception &error) {
        logAuto(QStringLiteral("failed: ") + QString::fromUtf8(error.what()) + QLatin1Char('\n') + thrownStackTrace(std::current_exception()));
        outcome = AutoBackupFailed{CloudBackupErrorKind::unknown};
    }
    m_running = false;
    if (locked) {
        try {
            auto release = m_env.wakeLock(false);
            co_await release;
        } catch (...) {
        }
    }
    // The cloud copy is the only one kept: the archive and its staging folder go whatever the outcome (an
    // upload session that outlives a failed run names a file that no longer exists, so it is not resumed).
    if (!jobDir.isEmpty() && !QDir(jobDir).removeRecursively())
        logAuto(QStringLiteral("could not clean up archive: ") + jobDir);
    co_return outcome;
}
