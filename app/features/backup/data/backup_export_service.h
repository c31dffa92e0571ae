#pragma once

#include "features/backup/data/backup_job.h"
#include "features/backup/domain/backup_types.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <optional>

class AppDatabase;

struct BackupExportRequest
{
    QString target;      // the archive's path
    QString stagingDir;  // the job's private working directory
    QString appVersion;  // "version+build"
    QString deviceLabel;
    std::optional<QString> crossDeviceId;
    std::optional<BackupSelection> selection;
    std::optional<qint64> booksCapBytes;
    bool includeAudiobookFiles = false;
    bool includeFonts = true;
    BackupCancelToken token;
    // Called on the UI thread.
    BackupProgressCallback onProgress;
    BackupRoots roots = BackupRoots::current();
};

// Writes the library (or the selection) into one archive: the tables, the reader settings, chapter texts with
// their novels' meta files, book files under the cap, covers, portraits, backgrounds and fonts, then the
// manifest. Stateless; each call is one run. Fails with BackupException; a failure after the archive was begun
// removes the partial file and the private directory.
namespace BackupExportService {
QCoro::Task<QString> exportArchive(AppDatabase &db, BackupExportRequest request);
// The books to copy, in plan order, with the cap applied (also the automatic backup's preview of the cap).
QCoro::Task<BookCopyPlan> planBooks(AppDatabase &db, std::optional<BackupSelection> selection,
                                    std::optional<qint64> capBytes, bool includeAudiobookFiles, QString booksRoot);
QCoro::Task<BackupCounts> gatherCounts(AppDatabase &db, std::optional<BackupSelection> selection);
} // namespace BackupExportService
