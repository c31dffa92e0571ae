#pragma once

#include "core/storage/app_paths.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QCoro/QCoroTask>

// Cover images kept outside the book directories, both stored in the database by bare file name and resolved
// against their own root. A file name is one name directly in the root: names from outside (a synced row, a
// backup) that are empty, "." or "..", or hold "/" are refused (StorageError InvalidName) and touch nothing.
// File work runs off the UI thread (StorageIo) and never follows a link that leads outside the root.

// Custom covers of library novels ("<base>/novel_covers"). No instances.
class NovelCoverStorage
{
public:
    // Stores and creates the root; logs "[NovelCoverStorage] base=<root>".
    static QCoro::Task<> init();
    static bool hasRoot();
    static QString root();

    // "<novel key as file key>_<timestamp>.<extension>" (site:1234/x, png, 42 -> site_1234_x_42.png).
    static QString buildFilename(const QString &novelKey, const QString &extension, qint64 timestamp);
    static QString pathFor(const QString &fileName);
    // Writes the bytes in place (no temporary file), replacing a file of that name; the absolute path.
    static QCoro::Task<QString> writeBytes(const QByteArray &bytes, const QString &fileName);
    // Copies a picked image in under the name, replacing a file of that name; the absolute path.
    static QCoro::Task<QString> importFrom(const QString &sourceFile, const QString &fileName);
    // Whether the file exists, answered from memory once known (a miss too) until this store writes or deletes
    // that path. A path outside the root, or reached through a link leading outside, answers false.
    static bool existsAt(const QString &absolutePath);
    // Nothing when the root is unset or the name is empty.
    static QCoro::Task<> remove(const QString &fileName);

    static void setRootForTests(const QString &root);
};

// Covers of books that exist only in the user's cloud library ("<application data>/remote_covers"). No instances.
class RemoteBookCoverStorage
{
public:
    // Stores the root (not created; the first write creates it); logs "[RemoteBookCoverStorage] base=<root>".
    static QCoro::Task<> init();
    static bool hasRoot();
    static QString root();

    // "<book key as file key>_<timestamp in microseconds>.jpg".
    static QString fileNameFor(const QString &bookKey, qint64 timestampMicros);
    static QString pathFor(const QString &fileName);
    // Writes through a ".tmp" file and a rename.
    static QCoro::Task<> write(const QString &fileName, const QByteArray &bytes);
    // Never fails: a failure is logged "[RemoteBookCoverStorage] delete failed: <error>". Nothing when the root
    // is unset or the name is empty.
    static QCoro::Task<> remove(const QString &fileName);
    // Deletes every file directly in the root whose name is not in `keep` (links and directories are left
    // alone); the number deleted. 0 when the root is unset or missing.
    static QCoro::Task<int> sweep(QSet<QString> keep);

    static void setRootForTests(const QString &root);
};
