#pragma once

#include "features/backup/data/cloud_backup_client.h"
#include "features/backup/domain/backup_types.h"
#include "features/backup/domain/cloud_backup.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>
#include <variant>

class AppDatabase;
class PreferenceStore;

enum class AutoBackupInterval { daily, weekly, monthly };
std::chrono::hours intervalDuration(AutoBackupInterval interval);
QString intervalName(AutoBackupInterval interval);
// "daily" and "monthly" as named; any other text weekly.
AutoBackupInterval intervalFromName(const QString &name);

struct AutoBackupSettings
{
    bool enabled = false;
    AutoBackupInterval interval = AutoBackupInterval::weekly;
    bool wifiOnly = true;
    bool includeBooks = true;
    bool operator==(const AutoBackupSettings &) const = default;
};

// The user's automatic-backup choices and the run times, in the preference store (times as local ISO text).
namespace AutoBackupSettingsStore {
AutoBackupSettings load(PreferenceStore &prefs, std::optional<AutoBackupInterval> defaultInterval = std::nullopt);
void save(PreferenceStore &prefs, const AutoBackupSettings &settings);
std::optional<QDateTime> lastAttemptAt(PreferenceStore &prefs);
std::optional<QDateTime> lastSuccessAt(PreferenceStore &prefs);
qint64 lastSkippedBooks(PreferenceStore &prefs);
void markAttempt(PreferenceStore &prefs, const QDateTime &at);
void markSuccess(PreferenceStore &prefs, const QDateTime &at, qint64 skippedBooks = 0);
} // namespace AutoBackupSettingsStore

enum class AutoBackupSkipReason { alreadyRunning, disabled, notDue, noWifi, nothingChanged };

struct AutoBackupSucceeded
{
    CloudBackup backup;
};
struct AutoBackupFailed
{
    CloudBackupErrorKind kind;
};
struct AutoBackupSkipped
{
    AutoBackupSkipReason reason;
};
using AutoBackupOutcome = std::variant<AutoBackupSucceeded, AutoBackupFailed, AutoBackupSkipped>;

// What a run needs from around it.
struct AutoBackupEnvironment
{
    AppDatabase *db = nullptr;
    PreferenceStore *prefs = nullptr;
    CloudBackupClient *client = nullptr;
    QString appVersion;
    QString deviceLabel;
    std::optional<QString> crossDeviceId;
    std::optional<qint64> booksCapBytes;
    // The "Unmetered networks only" rule: Wi-Fi, wired, or a platform that cannot tell.
    std::function<bool()> isOnUnmeteredNetwork;
    // Keeps the screen awake during a run (true) and lets go (false); may throw.
    std::function<QCoro::Task<>(bool)> wakeLock;
    // A private directory for one run's archive and staging, gone when the run ends.
    std::function<QString()> makeJobDir;
};

// Decides whether a cloud backup is due and makes one: an archive of the whole library (books under the cap,
// or none), its manifest read back, the upload, the outcome recorded. Never throws. A run's archive goes with
// it whatever the outcome: the cloud copy is the only one kept, and every run exports afresh. One run at a
// time per scheduler.
class AutoBackupScheduler
{
public:
    explicit AutoBackupScheduler(AutoBackupEnvironment environment) : m_env(std::move(environment)) {}

    QCoro::Task<AutoBackupOutcome> maybeRun();
    QCoro::Task<AutoBackupOutcome> runNow(BackupCancelToken token, TransferProgress onUploadProgress, AutoBackupSettings settings);
    bool isRunning() const { return m_running; }

    // A failed attempt holds the next one back 6 hours; a success holds it back the interval.
    static bool isDue(bool enabled, std::chrono::hours interval, const std::optional<QDateTime> &lastAttempt,
                      const std::optional<QDateTime> &lastSuccess, const QDateTime &now);
    // A reading place, bookmark or highlight newer than `since`; a failed check counts as changed.
    QCoro::Task<bool> hasChangedSince(QDateTime since);

private:
    QCoro::Task<AutoBackupOutcome> run(AutoBackupSettings settings, QDateTime now, std::optional<BackupCancelToken> token,
                                       TransferProgress onUploadProgress);

    AutoBackupEnvironment m_env;
    bool m_running = false;
};
