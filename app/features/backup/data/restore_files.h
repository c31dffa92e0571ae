#pragma once

#include "features/backup/data/backup_job.h"
#include "features/backup/domain/backup_types.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

class BackupReader;
class RestoreJournal;
struct UserBookLocal;

// The file phase of a restore: which of the archive's files its rows name, how much they take, and writing
// them. Nothing else of the archive is ever written.
namespace RestoreFiles {

// A progress report, delivered on the UI thread whichever thread the restore is on.
void reportOnUi(const BackupProgressCallback &callback, const BackupProgress &progress);
// One chapter in the restore's sets: the novel key, a NUL and the index.
QString chapterKey(const QString &novelKey, qint64 idx);

// The reader settings that will be in force once the restore is done: the archive's when the restore brings
// them, this device's otherwise. Only a font family or a background they use comes back.
struct SettingsInUse
{
    QString fontFamily; // "lf:<id>" names an imported family
    QString bgImage;    // "file:<name>" names a picture of the background folder
};

// What the archive's rows name: its novels, the covers of its novels and the portraits of its cast, the files
// of its books (each as the path below the books folder), the background and the complete font family its
// settings use (each file as the path below its folder with the most it may take).
struct References
{
    QSet<QString> novels;
    QSet<QString> covers;
    QSet<QString> portraits;
    QSet<QString> backgrounds;
    QHash<QString, qint64> bookFiles;
    // A book's descriptions that the archive holds but that do not describe the book as its rows do: never
    // written, only counted in the report.
    QSet<QString> mismatchedBookFiles;
    // One-file audiobooks of which the restore takes no description (the archive's does not match or is
    // missing): once the run has put their sound on disk, it describes the sound afresh, as the import does,
    // with the titles of their section rows (their chapters).
    struct SoundToDescribe
    {
        QString bookKey;
        QString format;
        QHash<qint64, QString> titles;
    };
    QList<SoundToDescribe> soundsToDescribe;
    QHash<QString, qint64> fonts;
    // The files of the family in use that cannot come back whole (a face missing or larger than its
    // description says, or more than fonts may take together), with the same limits: only counted in the
    // report.
    QHash<QString, qint64> brokenFonts;
};
// `restorePrefs`: the restore brings the archive's reader settings; `local`: this device's; `token` (when
// given) is checked while the books' texts are read for the pictures they show.
References references(BackupReader &reader, bool restorePrefs, const SettingsInUse &local, const BackupCancelToken *token = nullptr);

// One book's folder as its rows make it (its format's own files, its description, the cover its row names,
// the pictures its texts show): each file as the path below the books folder with the most it may take. For a
// restore of one book's own archive.
QHash<QString, qint64> bookFolderFiles(BackupReader &reader, const UserBookLocal &book, const QSet<qint64> &sections,
                                      const BackupCancelToken *token = nullptr);

struct Request
{
    BackupRestoreMode mode = BackupRestoreMode::merge;
    BackupRoots roots;
    QStringList existingNovels;
    QSet<QString> keepChapters; // chapter keys whose local text stays (a merge)
    BackupCancelToken token;
    BackupProgressCallback report;
};

struct Outcome
{
    qint64 chapterFiles = 0;
    qint64 skippedFiles = 0;
    std::array<RestoreSkips, kRestoreFileKinds> skipped{};
};

// What the files would take, known before anything is written; then the one walk that writes them.
class Plan
{
public:
    Plan(BackupReader &reader, const References &refs, const Request &request);
    ~Plan();
    qint64 neededBytes() const { return m_needed; }
    Outcome run(BackupReader &reader, RestoreJournal &journal);

private:
    struct Data;
    std::unique_ptr<Data> d;
    const References &m_refs;
    const Request &m_request;
    qint64 m_needed = 0;
};

} // namespace RestoreFiles
