#pragma once

#include "core/database/tables/generated/linked_folder_files_table.h"

#include <QList>
#include <QString>

// One file of a linked folder as the platform lists it.
struct FolderEntry {
    QString id;   // stable identifier of the file within the folder
    QString path; // relative to the folder, "/"-separated
    qint64 size = 0;
    qint64 modified = 0; // milliseconds since the epoch
    bool local = true;   // false: the content is not on this device yet
    bool operator==(const FolderEntry &other) const = default;
};

struct FolderSyncPlan {
    QList<FolderEntry> toImport;
    QList<qint64> goneIds;
    QList<qint64> backIds;
    int waitingForWifi = 0;
    bool operator==(const FolderSyncPlan &other) const = default;
};

// Compares a listing with the folder's recorded files: new or changed files to import (when on the device or
// when remote fetching is allowed), rows whose file has gone, and rows marked gone whose file is back. A file
// with the recorded size and time is unchanged whatever its state.
FolderSyncPlan planFolderSync(const QList<FolderEntry> &entries, bool allowRemoteFetch,
                              const QList<LinkedFolderFileLocal> &known);

// Whether a listed path is a book file a folder sync imports (by extension, any letter case).
bool isFolderSyncable(const QString &path);
