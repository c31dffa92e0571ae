#pragma once

#include "features/backup/domain/backup_error.h"
#include "features/backup/domain/backup_types.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

class AppScope;
class BackupReader;
class QJSEngine;
class QQmlEngine;

// What a backup job needs from the rest of the application, installed by the start-up: this installation's
// cross-device id, and what follows a restore (fonts, storage figures, the account push). Inert by default.
struct BackupHooks
{
    std::function<QCoro::Task<std::optional<QString>>()> crossDeviceId;
    std::function<void()> afterRestore;
    // Whether the connection is unmetered (Wi-Fi, wired, or a platform that cannot tell), the rule of the
    // "Unmetered networks only" switch; none: never.
    std::function<bool()> isOnUnmeteredNetwork;

    static BackupHooks &instance();
    static std::unique_ptr<BackupHooks> create(AppScope &);
};

// Where jobs work: one private directory (0700) per job below the application's cache.
namespace BackupJobDirs {
QString root();
QString makeJobDir();
// What a killed job left there, except the folder of an archive whose upload session can still go on; never
// fails.
void sweepAbandoned();
} // namespace BackupJobDirs

// This installation's cross-device id through the hooks; none when unknown (logged).
QCoro::Task<std::optional<QString>> backupDeviceId();
// A backup time as the cards show it, in the catalogue's language: its abbreviated date, then its hour and
// minute ("Dec 31, 2026 4:48 PM", "31. Dez. 2026 16:48").
QString formatBackupTime(const QDateTime &at);
QString formatBackupTime(const QDateTime &at, const QString &localeName);

// The catalogue key that names a failure on the screens.
QString backupErrorTextKey(BackupErrorKind kind);
// "1.5 KB": steps of 1024, one decimal below 100 above bytes.
QString formatBackupBytes(qint64 bytes);

// The stage's title key for the progress block.
QString backupStageKey(const BackupProgress &progress, bool restoring);

// What both job states show while they run: the stage's title, the bar and the item at hand.
class BackupJobProgress : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString stageKey READ stageKey NOTIFY changed)
    Q_PROPERTY(double fraction READ fraction NOTIFY changed)
    Q_PROPERTY(bool indeterminate READ indeterminate NOTIFY changed)
    Q_PROPERTY(QString label READ label NOTIFY changed)
public:
    explicit BackupJobProgress(bool restoring) : m_restoring(restoring) {}
    QString stageKey() const { return backupStageKey(m_progress, m_restoring); }
    double fraction() const { return m_progress.fraction(); }
    bool indeterminate() const { return m_progress.total <= 0 && m_progress.stage != BackupStage::done; }
    QString label() const { return m_progress.label; }

signals:
    void changed();

protected:
    BackupProgress m_progress;

private:
    bool m_restoring;
};

// The export card's state: one manual export at a time, its progress, and the archive handed to the save
// dialog. Lives for the whole run, so leaving the page does not stop an export.
class BackupExportNotifier : public BackupJobProgress
{
    Q_OBJECT
    QML_NAMED_ELEMENT(BackupExport)
    QML_SINGLETON
    Q_PROPERTY(QString state READ state NOTIFY changed)
    Q_PROPERTY(QString sizeText READ sizeText NOTIFY changed)
    Q_PROPERTY(QString savedPath READ savedPath NOTIFY changed)
    Q_PROPERTY(QString errorKey READ errorKey NOTIFY changed)
    Q_PROPERTY(QString errorFile READ errorFile NOTIFY changed)
    Q_PROPERTY(QString lastBackupAt READ lastBackupAt NOTIFY changed)
    Q_PROPERTY(bool hasAudiobooks READ hasAudiobooks NOTIFY changed)
    Q_PROPERTY(bool includeAudiobooks READ includeAudiobooks WRITE setIncludeAudiobooks NOTIFY changed)
    Q_PROPERTY(bool reminderEnabled READ reminderEnabled WRITE setReminderEnabled NOTIFY changed)
public:
    static BackupExportNotifier &instance();
    static std::unique_ptr<BackupExportNotifier> create(AppScope &);
    static BackupExportNotifier *create(QQmlEngine *, QJSEngine *);

    QString state() const { return m_state; }
    QString sizeText() const { return formatBackupBytes(m_bytes); }
    QString savedPath() const { return m_savedPath; }
    QString errorKey() const { return m_errorKey; }
    // The archive's name when the chosen folder could not take it; empty otherwise.
    QString errorFile() const { return m_errorFile; }
    // Locale-formatted time of the last full backup; empty when none was made.
    QString lastBackupAt() const;
    bool hasAudiobooks() const { return m_hasAudiobooks; }
    bool includeAudiobooks() const;
    void setIncludeAudiobooks(bool on);
    // The monthly reminder's switch.
    bool reminderEnabled() const;
    void setReminderEnabled(bool on);
    bool isRunning() const { return m_state == u"running"; }

    // Starts a full backup (or a partial one with the selection); nothing while one runs.
    Q_INVOKABLE void exportAll();
    QCoro::Task<> exportAndShare(std::optional<BackupSelection> selection);
    Q_INVOKABLE void cancel();
    Q_INVOKABLE void revealSaved();
    // Looks once whether the library holds audiobooks (the switch shows only then).
    Q_INVOKABLE void checkAudiobooks();

private:
    BackupExportNotifier() : BackupJobProgress(false) {}
    void setRunning(const BackupProgress &progress);
    QCoro::Task<> runCheckAudiobooks();

    QString m_state = QStringLiteral("idle");
    qint64 m_bytes = 0;
    QString m_savedPath;
    QString m_errorKey;
    QString m_errorFile;
    bool m_hasAudiobooks = false;
    std::optional<BackupCancelToken> m_token;
};

// The restore card's state: a picked archive opened and previewed, the user's choice, the run and its summary.
class BackupRestoreNotifier : public BackupJobProgress
{
    Q_OBJECT
    QML_NAMED_ELEMENT(BackupRestore)
    QML_SINGLETON
    Q_PROPERTY(QString state READ state NOTIFY changed)
    Q_PROPERTY(QString errorKey READ errorKey NOTIFY changed)
    Q_PROPERTY(QString sourceDevice READ sourceDevice NOTIFY changed)
    Q_PROPERTY(QString sourceDate READ sourceDate NOTIFY changed)
    Q_PROPERTY(int newNovels READ newNovels NOTIFY changed)
    Q_PROPERTY(int existingNovels READ existingNovels NOTIFY changed)
    Q_PROPERTY(int chapterFiles READ chapterFiles NOTIFY changed)
    Q_PROPERTY(int newBooks READ newBooks NOTIFY changed)
    Q_PROPERTY(int existingBooks READ existingBooks NOTIFY changed)
    Q_PROPERTY(bool partial READ partial NOTIFY changed)
    Q_PROPERTY(int novelsAdded READ novelsAdded NOTIFY changed)
    Q_PROPERTY(int chaptersRestored READ chaptersRestored NOTIFY changed)
    Q_PROPERTY(int booksRestored READ booksRestored NOTIFY changed)
    Q_PROPERTY(int voicesToReinstall READ voicesToReinstall NOTIFY changed)
    Q_PROPERTY(int skippedFiles READ skippedFiles NOTIFY changed)
    // Chapter texts that could not be written: the one line that says they will download again (book files
    // and the other kinds have their own lines in skippedNotes).
    Q_PROPERTY(int chaptersNotCopied READ chaptersNotCopied NOTIFY changed)
    // What the restore left out, one line each: {"key": catalogue key, "count": n}.
    Q_PROPERTY(QVariantList skippedNotes READ skippedNotes NOTIFY changed)
    // An archive is being opened and previewed (its whole content is read once).
    Q_PROPERTY(bool opening READ opening NOTIFY changed)
public:
    static BackupRestoreNotifier &instance();
    static std::unique_ptr<BackupRestoreNotifier> create(AppScope &);
    static BackupRestoreNotifier *create(QQmlEngine *, QJSEngine *);
    ~BackupRestoreNotifier() override;

    QString state() const { return m_state; }
    QString errorKey() const { return m_errorKey; }
    QString sourceDevice() const;
    QString sourceDate() const;
    int newNovels() const { return int(m_preview.newNovels); }
    int existingNovels() const { return int(m_preview.existingNovels); }
    int chapterFiles() const { return int(m_preview.chapterFiles); }
    int newBooks() const { return int(m_preview.newBooks); }
    int existingBooks() const { return int(m_preview.existingBooks); }
    bool partial() const { return !m_preview.manifest.includesAllNovels; }
    int novelsAdded() const { return int(m_summary.novelsAdded); }
    int chaptersRestored() const { return int(m_summary.chapterFiles); }
    int booksRestored() const { return int(m_summary.booksRestored); }
    int voicesToReinstall() const { return int(m_summary.ttsModelNames.size()); }
    int skippedFiles() const { return int(m_summary.skippedFiles); }
    int chaptersNotCopied() const { return int(m_summary.skips(RestoreFileKind::chapter).notCopied); }
    QVariantList skippedNotes() const;
    bool opening() const { return m_opening; }
    bool isRunning() const { return m_state == u"running"; }

    Q_INVOKABLE void pickFile();
    // Opens and previews an archive; a temporary one (a downloaded copy) is deleted with its reader.
    QCoro::Task<> openPath(QString path, bool isTemporary = false);
    Q_INVOKABLE void open(const QString &path)
    {
        auto task = openPath(path);
        Q_UNUSED(task);
    }
    Q_INVOKABLE void confirm(bool replace, bool restorePrefs);
    QCoro::Task<> confirmWith(BackupRestoreOptions options);

signals:
    // The state became ready: the screen opens the restore sheet.
    void previewReady();

private:
    BackupRestoreNotifier() : BackupJobProgress(true) {}
    QCoro::Task<> runPick();
    void closeReader();
    void setState(const QString &state);

    QString m_state = QStringLiteral("idle");
    QString m_errorKey;
    BackupRestorePreview m_preview;
    BackupRestoreSummary m_summary;
    std::shared_ptr<BackupReader> m_reader;
    std::optional<QString> m_temporaryPath;
    bool m_opening = false;
    std::vector<QCoro::Task<>> m_tasks;
};

// The report lines of a restore's left-out files, in the order kinds and reasons are listed: the catalogue key
// and the count of each that is above 0. Chapters that could not be copied are `skippedFiles`' own line.
QList<QPair<QString, qint64>> backupSkippedNotes(const BackupRestoreSummary &summary);

// Registered screens of this area (route screen name → QML file).
QList<QPair<QString, QUrl>> backupScreens();
