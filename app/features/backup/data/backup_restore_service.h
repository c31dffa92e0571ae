#pragma once

#include "features/backup/data/backup_job.h"
#include "features/backup/domain/backup_types.h"

#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

class AppDatabase;
class BackupReader;
class SqlConnection;

struct BackupRestoreRequest
{
    BackupRestoreOptions options;
    BackupCancelToken token;
    BackupProgressCallback onProgress; // on the UI thread
    std::optional<QString> ownCrossDeviceId;
    // Where the journal and the old copies go: beside the database.
    QString dataDir;
    BackupRoots roots = BackupRoots::current();
};

// Brings an opened archive into this installation: the content files first (recorded in a journal, old files
// moved aside rather than deleted), then every restorable table in one transaction that also records the run.
// A failure or cancellation at any point puts files and tables back as they were; a killed run is finished or
// undone by recoverInterrupted at the next start.
namespace BackupRestoreService {
QCoro::Task<BackupRestorePreview> preview(AppDatabase &db, std::shared_ptr<BackupReader> reader);
QCoro::Task<BackupRestoreSummary> restore(AppDatabase &db, std::shared_ptr<BackupReader> reader, BackupRestoreRequest request);
// At start-up, before anything reads the library's files.
QCoro::Task<> recoverInterrupted(AppDatabase &db, QString dataDir);

// The table phase alone, inside the caller's transaction (tests drive it directly).
struct TableContext
{
    BackupRestoreMode mode = BackupRestoreMode::merge;
    bool restoreReaderPrefs = false;
    std::optional<QString> ownId;
    // Paths below the books directory of the backed-up books, as listed after the file phase.
    QSet<QString> bookInventory;
    qint64 novelsAdded = 0;
    qint64 booksRestored = 0;
};
void restoreTables(SqlConnection &conn, BackupReader &reader, TableContext &context);
// The device id a backed-up row takes here.
QString mapDeviceId(const QString &id, const std::optional<QString> &ownId, const std::optional<QString> &backupId);
} // namespace BackupRestoreService
