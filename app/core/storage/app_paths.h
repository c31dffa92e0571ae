#pragma once

#include <QByteArray>
#include <QString>
#include <QCoro/QCoroTask>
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
    static void writeFileAtomically(const QString &finalPath, const QByteArray &bytes);
    // Writes in place (parent created, content flushed), for files whose writers accept that.
    static void writeFileInPlace(const QString &finalPath, const QByteArray &bytes);

    // True when `path` (cleaned) lies strictly below `root`.
    static bool isStrictlyInside(const QString &root, const QString &path);

    // Tests: forget the remembered lookup.
    static void resetForTests();
};
