#pragma once

#include "features/backup/data/backup_reader.h"
#include "features/backup/domain/backup_error.h"

#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>

#include <optional>

// What one restore did to the data directory, written down before each change so that any end (a failure, a
// cancellation, a killed process) can put the old library back: files it replaced or cleared are moved aside,
// never deleted before the database commit, and files and directories it created are listed. After the
// commit the old copies go; before it everything is undone. The journal lies beside the database and names
// its run; the commit records the run id inside the transaction, so the next start knows which way to go.
class RestoreJournal
{
public:
    // Starts a run: the journal at `dataDir`/backup_restore.journal and a private directory for the old copies.
    // Throws BackupException (io) when either cannot be made.
    static RestoreJournal begin(const QString &dataDir);
    RestoreJournal(RestoreJournal &&) noexcept;
    RestoreJournal &operator=(RestoreJournal &&) noexcept;
    ~RestoreJournal();

    const QString &runId() const { return m_runId; }

    // Moves an existing file or directory out of the way (recorded first). False when nothing was there.
    bool moveAside(const QString &path);
    // What writeEntry does with something already at the target: leaves it (and writes nothing), or moves it
    // aside first.
    enum class Existing { keep, moveAside };
    // Writes one archive entry as a new file at `target`, below `root`: each missing directory on the way is
    // created and recorded, no component between the root and the target may be a link. False when the path
    // leads through a link, or when something is at the target and `existing` keeps it (nothing is written).
    // Throws BackupException (diskFull, io, notAnArchive for damaged entries).
    bool writeEntry(BackupReader::Entry &entry, const QString &root, const QString &target, Existing existing = Existing::keep);
    // The same for a file this run makes itself (`name` stands for it in failures); something at the target is
    // kept.
    bool writeBytes(const QString &name, const QString &root, const QString &target, const QByteArray &bytes);
    // Flushes the journal and the written files to the device before the database changes.
    void sync(const QStringList &roots);

    // After the commit: the old copies and the journal go.
    void finishCommitted();
    // Before or without a commit: created files and directories go, old copies come back, the journal goes.
    void rollBack();

    // At start-up: a journal left by a killed process is finished (`committed` says whether its run id was
    // recorded by a commit) or rolled back. Nothing when there is no journal. Returns the run id it handled.
    static std::optional<QString> recover(const QString &dataDir, const std::function<bool(const QString &runId)> &committed);
    static QString journalPath(const QString &dataDir);

private:
    RestoreJournal() = default;
    void record(const QByteArray &line);
    bool writeFile(const QString &name, const QString &root, const QString &target, Existing existing, qint64 size,
                   const std::function<void(int fd)> &fill);
    void close();
    // Starts the device writing what was written so far, in the background, once enough has come together
    // (the flush before the commit then waits only for the rest).
    void flushAhead(const QString &root, qint64 bytes);
    void waitForFlushAhead();

    QString m_path;
    QString m_asideDir;
    QString m_runId;
    int m_fd = -1;
    int m_asideCount = 0;
    // The undo reads the journal itself: what a run changed is never held in memory, however many files.
    // Directories known to be real ones (found or made by this run), so that each is looked at once.
    QSet<QString> m_knownDirs;
    qint64 m_unflushed = 0;
    std::shared_ptr<struct FlushAhead> m_flushAhead;
};
