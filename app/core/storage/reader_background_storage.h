#pragma once

#include "core/storage/app_paths.h"

#include <QString>
#include <QStringList>
#include <QCoro/QCoroTask>

// Background images for the reader page ("<base>/reader_bg"), directly in the root under names their importer
// chose. A name is one name in the root (StorageError InvalidName otherwise). File work runs off the UI thread
// (StorageIo) and never follows a link that leads outside the root. No instances.
class ReaderBackgroundStorage
{
public:
    // Stores and creates the root; logs "[ReaderBackgroundStorage] base=<root>".
    static QCoro::Task<> init();
    static bool hasRoot();
    static QString root();

    static QString pathFor(const QString &fileName);
    // Copies a picked image in under the name, replacing a file of that name; the absolute path.
    static QCoro::Task<QString> importFrom(const QString &sourceFile, const QString &fileName);
    // The names of the stored files, sorted (links and unfinished ".tmp" copies left out); empty when the root
    // directory is missing, StorageError Io when it is there but cannot be listed.
    static QCoro::Task<QStringList> list();
    // Deletes the file when it exists; nothing for an empty name.
    static QCoro::Task<> remove(const QString &fileName);

    static void setRootForTests(const QString &root);
};
