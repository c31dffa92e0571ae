#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QCoro/QCoroTask>
#include <optional>
#include <stdexcept>

enum class StorageErrorKind {
    BaseUnavailable, // the application-data directory could not be determined or created
    RootUnset,       // a storage root is used before its init() stored it
    OutsideRoot,     // a stored path or a name would lead outside its root; nothing was touched
    InvalidName,     // a key or name that cannot become a path component
    Io,              // the file system refused a read, write, rename or delete
};

class StorageError : public std::runtime_error
{
public:
    StorageError(StorageErrorKind kind, const QString &message)
        : std::runtime_error(message.toStdString()), m_kind(kind)
    {
    }
    StorageErrorKind kind() const { return m_kind; }
    QString message() const { return QString::fromStdString(what()); }

private:
    StorageErrorKind m_kind;
};

// The base directory of every stored file (the database, chapters, books, covers, ...) and the rules the
// storage classes share. No instances.
class AppPaths
{
public:
    // The base directory: the application-data directory, created when missing. All callers share one
    // successful lookup; a failed lookup is not remembered, so the next call looks up again. Fails with
    // StorageError(BaseUnavailable).
    static QCoro::Task<QString> documents();
    // The same lookup, synchronous and thread-safe (the database worker uses it).
    static QString documentsPath();

    // A key or name as one directory name: each of < > : " / \ | ? * becomes "_". A result of "." or ".."
    // (which would name the directory itself or its parent) has its dots replaced by "_" as well. An empty
    // name stays empty.
    static QString dirName(const QString &name);

    // Writes `bytes` to `finalPath` through `finalPath` + ".tmp": parent created, content flushed to the
    // device, then renamed over the final name. Readers never see a half-written file. Throws StorageError.
    // With WriteSync::Later the content only reaches the system; the caller makes a batch durable at once with
    // syncFileSystem before it relies on it. WriteSync::Batch also starts the device write at once without
    // waiting for it (where the system allows), for a writer that then waits for exactly its own files with
    // syncFiles.
    enum class WriteSync { Now, Later, Batch };
    static void writeFileAtomically(const QString &finalPath, const QByteArray &bytes, WriteSync sync = WriteSync::Now);
    // Flushes everything written on the file system that holds `path` to the device: one call for a batch
    // written with WriteSync::Later (measured far cheaper than a sync per file). Throws StorageError(Io).
    static void syncFileSystem(const QString &path);
    // Flushes exactly the given files and directories (a directory for the names created or renamed in it) to
    // the device, several at once, so their waits overlap and no one else's unwritten data is waited for.
    // Throws StorageError(Io) naming a path that could not be synced.
    static void syncFiles(const QStringList &paths);
    // Writes in place (parent created, content flushed), for files whose writers accept that.
    static void writeFileInPlace(const QString &finalPath, const QByteArray &bytes, WriteSync sync = WriteSync::Now);

    // Copies `source` to `target`: parent created, an existing target (file or link) removed first, the copy
    // flushed to the device. Throws StorageError(Io).
    static void copyFile(const QString &source, const QString &target);

    // Removes a file, a link (the link itself, never what it points to) or a directory with everything inside
    // (links inside are removed, not followed). Nothing when nothing is there. Throws StorageError(Io).
    static void removeTree(const QString &path);
    // Removes the file (or link) at `path` when one is there. The system's reason when it could not be removed;
    // nothing when it was removed or nothing was there.
    static std::optional<QString> removeFile(const QString &path);
    // Creates a directory and its parents; throws StorageError when it cannot.
    static void makeDirectory(const QString &dir);
    // A whole file as UTF-8 text; throws StorageError when it cannot be read.
    static QString readUtf8File(const QString &path);

    // The JSON object stored at `path`; nothing when no file is there. Any other failure (unreadable, invalid
    // JSON, not an object) logs "[<tag>] <what> error: <error>" and gives nothing.
    static std::optional<QJsonObject> readJsonObject(const QString &path, const QString &tag, const QString &what);

    // True when `path` (cleaned) lies strictly below `root`.
    static bool isStrictlyInside(const QString &root, const QString &path);

    // `path` cleaned, after checking that it stays below `root`: lexically (no ".." out of it), and on disk,
    // where no existing component between the root and the path may be a link whose target lies outside the
    // root (the root itself may be a link, e.g. to data moved to another disk). A dangling link counts as
    // outside. Throws StorageError(OutsideRoot) and touches nothing.
    static QString confine(const QString &root, const QString &path);
    // The UTF-8 text of the file at `path` below `root`, with the same rules as confine: nothing when no
    // regular file is there, StorageError(OutsideRoot) when the path or a link on it leads outside the root,
    // StorageError(Io) when the file cannot be read. Runs on the calling thread (a worker's).
    static std::optional<QString> readTextBelow(const QString &root, const QString &path);
    // The same text as readTextBelow, but only when it can be had without waiting for the device: every step of
    // the path in the kernel's lookup cache, every byte in the page cache, a regular non-empty file of at most
    // `maxBytes`. Nothing otherwise (including every case readTextBelow would refuse or report), and the caller
    // takes the usual way. Safe on the UI thread.
    static std::optional<QString> readTextBelowNow(const QString &root, const QString &path, qsizetype maxBytes);
    static bool isConfined(const QString &root, const QString &path);

    // `name` when it can be one file or directory name directly below a root: not empty, no "/", no NUL, not
    // "." or "..". Throws StorageError(InvalidName), naming `what` (e.g. "cover file name").
    static QString requireFileName(const QString &name, const char *what);

    // The key part of cover and portrait file names: each character outside A-Z, a-z, 0-9, "_" and "-"
    // replaced by "_" (one per character).
    static QString fileKey(const QString &key);

    // Tests: forget the remembered lookup.
    static void resetForTests();
};
