/*
 * Keeps the state of the cloud backup section and runs its jobs: upload now, download for a
 * restore, delete a copy, list the copies, and the automatic run. Uploads and downloads share one
 * job state, set before the first suspension, so isBusy turns a second manual job away. The
 * upload, download and list coroutines hold a copy of m_alive and check it before they touch
 * members again. The section's properties share one signal, changed, so a change of state here has
 * to emit it. A finished upload and a change of account both lead to refreshList.
 */
#include "features/backup/presentation/cloud_backup_notifier.h"
#include "l10n/l10n_format.h"

#include "core/config/preference_store.h"
#include "core/database/database_service.h"
#include "core/desktop/screen_services.h"
#include "core/logging/log.h"
#include "core/logging/throw_trace.h"
#include "core/network/dio_client.h"
#include "core/platform/clock.h"
#include "core/remote_config/remote_config_manager.h"
#include "core/startup/startup_steps.h"
#include "core/state/app_scope.h"
#include "core/state/qml_singleton.h"
#include "features/auth/domain/account_state.h"
#include "features/backup/presentation/backup_notifiers.h"

#include <QLocale>
#include <QRegularExpression>
#include <QStandardPaths>

#include <cmath>

namespace {

void logCloud(const QString &message)
{
    logLine(QStringLiteral("CloudBackup"), message);
}

// A configured value of zero or less gives nullopt instead of a cap; the 200 stands only when no
// remote config is in scope. 200 MB becomes 200 * 1048576 = 209715200 bytes.
std::optional<qint64> booksCapBytes()
{
    qint64 mb = 200;
    if (AppScope::instance().has<RemoteConfigManager>())
        mb = RemoteConfigManager::instance().getInt(QStringLiteral("auto_backup_books_cap_mb"));
    return mb > 0 ? std::optional<qint64>(mb * 1048576) : std::nullopt;
}

std::optional<AutoBackupInterval> remoteDefaultInterval()
{
    if (!AppScope::instance().has<RemoteConfigManager>())
        return std::nullopt;
    return intervalFromName(RemoteConfigManager::instance().getString(QStringLiteral("auto_backup_default_interval")));
}

} // namespace

// The switch has no default, so a compiler that warns about unhandled enumerators can point out a
// new kind. The jobs here turn cancelled into the idle state before it could reach this text.
QString cloudBackupErrorTextKey(CloudBackupErrorKind kind)
{
    switch (kind) {
    case CloudBackupErrorKind::tooLarge: return QStringLiteral("cloudBackupErrorTooLarge");
    case CloudBackupErrorKind::rateLimited: return QStringLiteral("cloudBackupErrorRateLimited");
    case CloudBackupErrorKind::notFound: return QStringLiteral("cloudBackupErrorNotFound");
    case CloudBackupErrorKind::unauthorized: return QStringLiteral("autoBackupSignInRequired");
    case CloudBackupErrorKind::network:
    case CloudBackupErrorKind::cancelled: return QStringLiteral("cloudBackupErrorNetwork");
    case CloudBackupErrorKind::storageRejected:
    case CloudBackupErrorKind::unknown: break;
    }
    return QStringLiteral("backupErrorGeneric");
}

// The unit is picked from the raw byte count and the number is rounded afterwards: 1536 bytes is
// 1.5 KB and shows as 2, while 1048576 is the first value shown in megabytes, as 1.0.
QString formatCloudBytes(qint64 bytes)
{
    if (bytes >= 1073741824)
        return l10nDataSize(QString::number(double(bytes) / 1073741824.0, 'f', 1), L10nDataUnit::gigabytes);
    if (bytes < 1048576)
        return l10nDataSize(QString::number(std::llround(double(bytes) / 1024.0)), L10nDataUnit::kilobytes);
    return l10nDataSize(QString::number(double(bytes) / 1048576.0, 'f', 1), L10nDataUnit::megabytes);
}

CloudBackupJobNotifier &CloudBackupJobNotifier::instance()
{
    return AppScope::instance().get<CloudBackupJobNotifier>();
}

std::unique_ptr<CloudBackupJobNotifier> CloudBackupJobNotifier::create(AppScope &)
{
    // std::make_unique cannot reach the private constructor, hence the plain new inside a member
    // function.
    return std::unique_ptr<CloudBackupJobNotifier>(new CloudBackupJobNotifier());
}

CloudBackupJobNotifier *CloudBackupJobNotifier::create(QQmlEngine *, QJSEngine *)
{
    return qmlSingleton<CloudBackupJobNotifier>();
}

CloudBackupJobNotifier::CloudBackupJobNotifier()
{
    m_settings = AutoBackupSettingsStore::load(AppScope::instance().prefs(), remoteDefaultInterval());
    // signedIn is read live from the account source, so QML has to be told when the account
    // changes. refreshList then loads the new account's copies or, when signed out, empties the
    // list. The constructor itself asks for no list.
    connect(&AccountStateSource::instance(), &AccountStateSource::changed, this, [this] {
        emit changed();
        refreshList();
    });
}

CloudBackupJobNotifier::~CloudBackupJobNotifier()
{
    *m_alive = false;
}

bool CloudBackupJobNotifier::signedIn() const
{
    return AccountStateSource::instance().current().signedIn();
}

double CloudBackupJobNotifier::fraction() const
{
    // The total is 0 until a progress report brings one; returning early also avoids dividing by
    // zero.
    if (m_total < 1)
        return 0;
    return std::clamp(double(m_done) / double(m_total), 0.0, 1.0);
}

QString CloudBackupJobNotifier::percentText() const
{
    // Rounds to the nearest whole: 3 of 8 bytes is 37.5 and shows as 38%.
    return QString::number(std::lround(100 * fraction())) + QLatin1Char('%');
}

QString CloudBackupJobNotifier::lastAt() const
{
    const std::optional<QDateTime> at = AutoBackupSettingsStore::lastSuccessAt(AppScope::instance().prefs());
    return at ? formatBackupTime(*at) : QString();
}

int CloudBackupJobNotifier::skippedBooks() const
{
    return int(AutoBackupSettingsStore::lastSkippedBooks(AppScope::instance().prefs()));
}

QVariantList CloudBackupJobNotifier::backups() const
{
    QVariantList rows;
    const int milestone = m_list.milestoneIndex();
    for (qsizetype i = 0; i < m_list.items.size(); ++i) {
        const CloudBackup &backup = m_list.items[i];
        rows << QVariantMap{{QStringLiteral("id"), backup.id},
                            {QStringLiteral("when"), formatBackupTime(backup.createdAt)},
                            {QStringLiteral("device"), backup.deviceLabel},
                            {QStringLiteral("size"), formatCloudBytes(backup.bytes)},
                            {QStringLiteral("milestone"), i == milestone}};
    }
    return rows;
}

void CloudBackupJobNotifier::setEnabled(bool on)
{
    m_settings.enabled = on;
    emit changed();
    AutoBackupSettingsStore::save(AppScope::instance().prefs(), m_settings);
}

void CloudBackupJobNotifier::setInterval(const QString &name)
{
    m_settings.interval = intervalFromName(name);
    emit changed();
    AutoBackupSettingsStore::save(AppScope::instance().prefs(), m_settings);
}

void CloudBackupJobNotifier::setWifiOnly(bool on)
{
    m_settings.wifiOnly = on;
    emit changed();
    AutoBackupSettingsStore::save(AppScope::instance().prefs(), m_settings);
}

void CloudBackupJobNotifier::setIncludeBooks(bool on)
{
    m_settings.includeBooks = on;
    emit changed();
    AutoBackupSettingsStore::save(AppScope::instance().prefs(), m_settings);
}

void CloudBackupJobNotifier::setJob(const QString &state, qint64 done, qint64 total)
{
    m_jobState = state;
    m_done = done;
    m_total = total;
    // A new job or a return to idle drops the text of the last failure. The default zero counts
    // also reset the fraction when a job begins.
    if (state != u"failed")
        m_errorKey.clear();
    emit changed();
}

void CloudBackupJobNotifier::fail(CloudBackupErrorKind kind)
{
    m_errorKey = cloudBackupErrorTextKey(kind);
    m_jobState = QStringLiteral("failed");
    emit changed();
}

// Created on first use, so a client given to setClient earlier is kept. buildScheduler passes on
// its address, which means the client must not be replaced while a scheduler is still running.
CloudBackupClient &CloudBackupJobNotifier::client()
{
    if (!m_client)
        m_client = std::make_unique<CloudBackupClient>(DioClient::instance().dio(), AppScope::instance().prefs());
    return *m_client;
}

QCoro::Task<std::unique_ptr<AutoBackupScheduler>> CloudBackupJobNotifier::buildScheduler()
{
    auto version = packageVersion();
    const QString appVersion = (co_await version).value_or(QString());
    auto id = backupDeviceId();
    const std::optional<QString> deviceId = co_await id;
    AutoBackupEnvironment env;
    env.appVersion = appVersion;
    env.crossDeviceId = deviceId;
    env.db = &DatabaseService::instance().db();
    env.prefs = &AppScope::instance().prefs();
    env.client = &client();
    // Read anew for each scheduler, so a changed remote value counts from the next trigger on.
    env.booksCapBytes = booksCapBytes();
    env.isOnUnmeteredNetwork = BackupHooks::instance().isOnUnmeteredNetwork;
    env.makeJobDir = [] { return BackupJobDirs::makeJobDir(); };
    env.wakeLock = [holder = this](bool on) -> QCoro::Task<> {
        auto task = on ? ScreenWakeLock::instance().acquire(holder) : ScreenWakeLock::instance().release(holder);
        co_await task;
    };
    co_return std::make_unique<AutoBackupScheduler>(std::move(env));
}

QCoro::Task<std::optional<CloudBackup>> CloudBackupJobNotifier::backUpNow()
{
    if (isBusy() || !signedIn())
        co_return std::nullopt;
    const std::shared_ptr<bool> alive = m_alive;
    const BackupCancelToken token;
    // Set before the first co_await: from here isBusy is true, and a second call during the awaits
    // returns nothing.
    setJob(QStringLiteral("uploading"));
    std::optional<CloudBackup> result;
    try {
        auto build = buildScheduler();
        const std::unique_ptr<AutoBackupScheduler> scheduler = co_await build;
        auto run = scheduler->runNow(token, [this, token, alive](qint64 sent, qint64 total) {
            // A late progress report must not write to a destroyed notifier or bring back the
            // uploading state of a cancelled job.
            if (*alive && !token.isCancelled())
                setJob(QStringLiteral("uploading"), sent, total);
        }, m_settings);
        const AutoBackupOutcome outcome = co_await run;
        if (!*alive)
            co_return std::nullopt;
        if (const auto *done = std::get_if<AutoBackupSucceeded>(&outcome)) {
            setJob(QStringLiteral("idle"));
            refreshList();
            result = done->backup;
        } else if (const auto *failed = std::get_if<AutoBackupFailed>(&outcome); failed && failed->kind != CloudBackupErrorKind::cancelled) {
            fail(failed->kind);
        } else {
            // Every outcome that is neither a success nor a real failure, a cancelled run
            // included, ends as idle without an error text.
            setJob(QStringLiteral("idle"));
        }
    } catch (const std::exception &error) {
        logCloud(QStringLiteral("manual run failed: ") + QString::fromUtf8(error.what()) + QLatin1Char('\n') + thrownStackTrace(std::current_exception()));
        if (*alive)
            fail(CloudBackupErrorKind::unknown);
    }
    co_return result;
}

void CloudBackupJobNotifier::startBackUpNow()
{
    auto task = backUpNow();
    Q_UNUSED(task);
}

QCoro::Task<std::optional<QString>> CloudBackupJobNotifier::downloadForRestore(QString backupId)
{
    if (isBusy())
        co_return std::nullopt;
    const std::shared_ptr<bool> alive = m_alive;
    const BackupCancelToken token;
    setJob(QStringLiteral("downloading"));
    try {
        // The copy waits in a private job folder until its reader closes (the restore then deletes it).
        const QString dir = BackupJobDirs::makeJobDir();
        // The id becomes part of a file name, so each character outside letters, digits, dot,
        // underscore and hyphen turns into an underscore: "a/b c" gives "a_b_c" and no path
        // separator is left. The name takes at most 80 characters of it. The download call still
        // gets the id unchanged.
        QString safeId = backupId;
        safeId.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9._-]")), QStringLiteral("_"));
        const QString target = dir + QStringLiteral("/cloud-restore-") + safeId.left(80) + QStringLiteral(".ondrelbak");
        auto run = client().download(backupId, token, target, [this, token, alive](qint64 received, qint64 total) {
            if (*alive && !token.isCancelled())
                setJob(QStringLiteral("downloading"), received, total);
        });
        const QString file = co_await run;
        if (*alive)
            setJob(QStringLiteral("idle"));
        co_return file;
    } catch (const CloudBackupException &error) {
        // Both branches below write members, so a destroyed notifier has to leave first.
        if (!*alive)
            co_return std::nullopt;
        if (error.kind() == CloudBackupErrorKind::cancelled)
            setJob(QStringLiteral("idle"));
        else
            fail(error.kind());
    } catch (const std::exception &error) {
        logCloud(QStringLiteral("download failed: ") + QString::fromUtf8(error.what()));
        if (*alive)
            fail(CloudBackupErrorKind::unknown);
    }
    co_return std::nullopt;
}

void CloudBackupJobNotifier::restore(const QString &backupId)
{
    // The lambda captures nothing and takes its values as parameters, because a coroutine copies
    // its parameters into its frame, while captures would die with the temporary lambda after the
    // first suspension. The id is a copy for the same reason: backupId is only a reference.
    [](CloudBackupJobNotifier *self, QString id) -> QCoro::Task<> {
        auto download = self->downloadForRestore(id);
        const std::optional<QString> file = co_await download;
        if (!file)
            co_return;
        auto open = BackupRestoreNotifier::instance().openPath(*file, true);
        co_await open;
    }(this, backupId);
}

QCoro::Task<> CloudBackupJobNotifier::remove(QString backupId)
{
    auto request = client().remove(backupId);
    co_await request;
    refreshList();
}

void CloudBackupJobNotifier::confirmDelete(const QString &backupId)
{
    // The task is discarded, so nobody could receive an exception from remove; it ends in the log
    // here. The values are passed as parameters for the reason given in restore.
    [](CloudBackupJobNotifier *self, QString id) -> QCoro::Task<> {
        try {
            auto request = self->remove(id);
            co_await request;
        } catch (const std::exception &error) {
            logCloud(QStringLiteral("delete failed: ") + QString::fromUtf8(error.what()));
        }
    }(this, backupId);
}

void CloudBackupJobNotifier::refreshList()
{
    auto task = loadList();
    Q_UNUSED(task);
}

QCoro::Task<> CloudBackupJobNotifier::loadList()
{
    // Counted up before the signed-in check, so signing out also makes answers still under way
    // stale and they cannot refill the emptied list.
    const int generation = ++m_listGeneration;
    if (!signedIn()) {
        m_list = CloudBackupList::empty();
        m_listLoading = false;
        emit changed();
        co_return;
    }
    const std::shared_ptr<bool> alive = m_alive;
    m_listLoading = true;
    emit changed();
    std::optional<CloudBackupList> list;
    try {
        auto request = client().list();
        list = co_await request;
    } catch (const std::exception &error) {
        logCloud(QStringLiteral("list failed: ") + QString::fromUtf8(error.what()));
    }
    // The flag comes first because m_listGeneration belongs to the object that may be gone. Of two
    // overlapping calls with generations 1 and 2, the first finds 2 on its return and leaves the
    // list and the loading flag to the second.
    if (!*alive || generation != m_listGeneration)
        co_return;
    // A failed list shows nothing in its place.
    m_list = list.value_or(CloudBackupList{});
    m_listLoading = false;
    emit changed();
}

QCoro::Task<> CloudBackupJobNotifier::maybeRunAutoBackup()
{
    if (!signedIn())
        co_return;
    const qint64 nowMs = AppScope::instance().clock().monotonicMs();
    // Measured on the monotonic clock, which a change of the system time does not move. After an
    // attempt at 1000000 ms, a call at 4599999 is turned away and one at 4600000 goes on. A
    // signed-out call has already returned and uses up no attempt.
    if (m_lastAutoAttemptMs && nowMs - *m_lastAutoAttemptMs < 3600 * 1000)
        co_return;
    // Recorded first: a skipped or failed run also waits an hour.
    m_lastAutoAttemptMs = nowMs;
    const std::shared_ptr<bool> alive = m_alive;
    try {
        auto build = buildScheduler();
        const std::unique_ptr<AutoBackupScheduler> scheduler = co_await build;
        auto run = scheduler->maybeRun();
        const AutoBackupOutcome outcome = co_await run;
        if (*alive && std::holds_alternative<AutoBackupSucceeded>(outcome)) {
            // lastAt and skippedBooks are read from the preferences on each access, so QML must be
            // told to read them again. Other outcomes leave the section as it is.
            emit changed();
            refreshList();
        }
    } catch (const std::exception &error) {
        logLine(QStringLiteral("AutoBackup"), QStringLiteral("scheduled run failed: ") + QString::fromUtf8(error.what())
                                                  + QLatin1Char('\n') + thrownStackTrace(std::current_exception()));
    }
}
