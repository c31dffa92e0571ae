#pragma once

#include "features/backup/data/backup_job.h"
#include "features/backup/domain/backup_types.h"

#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class AppDatabase;
class BackupReader;
class SqlConnection;

// The largest file of each kind that this program writes itself; an archive entry above its kind's limit is
// not restored (and is named in the restore's report).
namespace RestoreLimits {
// A cover, portrait or reader background: the largest picture file taken in as a cover.
inline constexpr qint64 kMaxImageBytes = 40ll * 1024 * 1024;
// A reader font: the largest font file that the font import accepts.
inline constexpr qint64 kMaxFontBytes = 41'943'040;
// A chapter text: a fetched chapter page is at most 10 Mi characters, at most 3 bytes each in UTF-8.
inline constexpr qint64 kMaxChapterBytes = 3ll * 10'485'760;
// A file of an imported book: the largest part of an audiobook that the reader takes.
inline constexpr qint64 kMaxBookFileBytes = 8ll << 30;
// A novel's or a font family's description (meta.json): a few hundred bytes as written here.
inline constexpr qint64 kMaxMetaBytes = 1ll << 20;
// A book's descriptions (meta.json, nav.json, comic.json, audio.json): a line or two for each of the most
// sections or pages a book can hold.
inline constexpr qint64 kMaxBookDescriptionBytes = 16ll << 20;
// A picture that a book's text shows: the largest entry the book readers take from a book's container.
inline constexpr qint64 kMaxBookPictureBytes = 256ll << 20;
// What each kind may take together, beside each file's own limit: far above any library's (a hundred thousand
// chapters, a shelf of audiobooks, a picture for every novel, a few families of fonts), far below what a
// crafted archive could otherwise fill a disk with.
inline constexpr qint64 kMaxChapterTotalBytes = 32ll << 30;
inline constexpr qint64 kMaxBookFileTotalBytes = 256ll << 30;
inline constexpr qint64 kMaxImageTotalBytes = 8ll << 30;
inline constexpr qint64 kMaxFontTotalBytes = 512ll << 20;
} // namespace RestoreLimits

struct BackupRestoreRequest
{
    BackupRestoreOptions options;
    BackupCancelToken token;
    BackupProgressCallback onProgress; // on the UI thread
    std::optional<QString> ownCrossDeviceId;
    // Where the journal and the old copies go: beside the database.
    QString dataDir;
    BackupRoots roots = BackupRoots::current();
    // The bytes free on the file system of a directory (tests); empty: what the system reports.
    std::function<qint64(const QString &dir)> freeBytes;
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
