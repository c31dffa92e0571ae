#pragma once

#include "features/backup/data/auto_backup.h"
#include "features/backup/domain/cloud_backup.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

class AppScope;
class QJSEngine;
class QQmlEngine;

// The automatic backup section's state: the settings (shown at once, then written), the account's cloud copies,
// the last cloud backup, and the one manual job at a time (an upload, or the download of a copy to restore).
// Lives for the whole run, like the export and restore states.
class CloudBackupJobNotifier : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(CloudBackup)
    QML_SINGLETON
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY changed)
    Q_PROPERTY(bool enabled READ enabled NOTIFY changed)
    Q_PROPERTY(QString interval READ interval NOTIFY changed)
    Q_PROPERTY(bool wifiOnly READ wifiOnly NOTIFY changed)
    Q_PROPERTY(bool includeBooks READ includeBooks NOTIFY changed)
    Q_PROPERTY(QString jobState READ jobState NOTIFY changed)
    Q_PROPERTY(double fraction READ fraction NOTIFY changed)
    Q_PROPERTY(QString percentText READ percentText NOTIFY changed)
    Q_PROPERTY(QString errorKey READ errorKey NOTIFY changed)
    Q_PROPERTY(QString lastAt READ lastAt NOTIFY changed)
    Q_PROPERTY(int skippedBooks READ skippedBooks NOTIFY changed)
    Q_PROPERTY(bool listLoading READ listLoading NOTIFY changed)
    Q_PROPERTY(QVariantList backups READ backups NOTIFY changed)
    Q_PROPERTY(int keepCount READ keepCount NOTIFY changed)
public:
    static CloudBackupJobNotifier &instance();
    static std::unique_ptr<CloudBackupJobNotifier> create(AppScope &);
    static CloudBackupJobNotifier *create(QQmlEngine *, QJSEngine *);
    ~CloudBackupJobNotifier() override;

    bool signedIn() const;
    bool enabled() const { return m_settings.enabled; }
    QString interval() const { return intervalName(m_settings.interval); }
    bool wifiOnly() const { return m_settings.wifiOnly; }
    bool includeBooks() const { return m_settings.includeBooks; }
    AutoBackupSettings settings() const { return m_settings; }
    QString jobState() const { return m_jobState; }
    double fraction() const;
    QString percentText() const;
    QString errorKey() const { return m_errorKey; }
    QString lastAt() const;
    int skippedBooks() const;
    bool listLoading() const { return m_listLoading; }
    QVariantList backups() const;
    int keepCount() const { return int(m_list.quota.keepCount); }
    const CloudBackupList &list() const { return m_list; }
    bool isBusy() const { return m_jobState == u"uploading" || m_jobState == u"downloading"; }

    Q_INVOKABLE void setEnabled(bool on);
    Q_INVOKABLE void setInterval(const QString &name);
    Q_INVOKABLE void setWifiOnly(bool on);
    Q_INVOKABLE void setIncludeBooks(bool on);

    // The uploaded copy, or nothing (busy, skipped, failed or cancelled).
    QCoro::Task<std::optional<CloudBackup>> backUpNow();
    Q_INVOKABLE void startBackUpNow();
    // The downloaded archive, or nothing.
    QCoro::Task<std::optional<QString>> downloadForRestore(QString backupId);
    // Downloads the copy and hands it to the restore as a temporary archive.
    Q_INVOKABLE void restore(const QString &backupId);
    // Passes a failed request on; the list keeps the copy then.
    QCoro::Task<> remove(QString backupId);
    Q_INVOKABLE void confirmDelete(const QString &backupId);
    // Reads the cloud list again (none asked while signed out).
    Q_INVOKABLE void refreshList();

    // Asks the scheduler at most once an hour whether a backup is due; never throws.
    QCoro::Task<> maybeRunAutoBackup();

    // The scheduler of one trigger, over the shared client.
    QCoro::Task<std::unique_ptr<AutoBackupScheduler>> buildScheduler();
    CloudBackupClient &client();
    // Another client in place of the shared one (tools and tests on a loopback service).
    void setClient(std::unique_ptr<CloudBackupClient> client) { m_client = std::move(client); }

signals:
    void changed();

private:
    CloudBackupJobNotifier();
    void setJob(const QString &state, qint64 done = 0, qint64 total = 0);
    void fail(CloudBackupErrorKind kind);
    QCoro::Task<> loadList();

    AutoBackupSettings m_settings;
    QString m_jobState = QStringLiteral("idle");
    qint64 m_done = 0;
    qint64 m_total = 0;
    QString m_errorKey;
    CloudBackupList m_list = CloudBackupList::empty();
    bool m_listLoading = false;
    int m_listGeneration = 0;
    std::optional<qint64> m_lastAutoAttemptMs;
    std::unique_ptr<CloudBackupClient> m_client;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// The text key of a failed cloud job.
QString cloudBackupErrorTextKey(CloudBackupErrorKind kind);
// "0 KB", "5.0 MB", "1.5 GB".
QString formatCloudBytes(qint64 bytes);
