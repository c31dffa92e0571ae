#pragma once

#include <QString>
#include <QtGlobal>
#include <functional>

// One entry directly in a listed directory, by its own status (a link is reported as a link, never followed).
struct DirEntry {
    enum class Type { file, dir, link, other };
    const char *name;
    Type type;
    qint64 size;
};

// Calls visit for each entry directly in `dir` ("." and ".." left out), each sized relative to the open directory
// as du(1) does: no path is resolved again for each entry. A directory that is not there gives nothing; one that
// is there but cannot be listed throws StorageError(Io) naming it, so that a measure of the stored files never
// reads as smaller than it is. An entry whose status cannot be read is left out.
void listDirEntries(const QString &dir, const std::function<void(const DirEntry &)> &visit);
