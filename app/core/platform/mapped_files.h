#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>

#include <sys/mman.h>

// The code and read-only data of the program and its libraries are mapped from their files. A fault on one of
// those pages reads ahead around it (megabytes at a time on some disks), keeps what it read in large pieces, and
// a later fault maps the whole piece it falls in: the application library ended 50 of its 59 MB resident, most
// of it never run. Asking for random access on those mappings reads and maps what a fault needs and little
// more. Pages the process wrote (relocations, data) are its own either way; nothing else changes.
//
// Gives that advice to every mapping of a file the process holds now; libraries loaded later need another call
// (the host calls it as it starts, the application once the screens settle). Answers how many mappings took it.
// Inline: the host program and the application library each call it.
inline int readMappedFilesOnDemand()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return 0;
    int advised = 0;
    // "start-end perms offset dev inode path": only mappings of a file carry an absolute path (the heap, the
    // stacks and the vDSO are named in brackets or not at all).
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 6 || !fields.at(5).startsWith('/'))
            continue;
        const QList<QByteArray> range = fields.at(0).split('-');
        if (range.size() != 2)
            continue;
        bool startOk = false;
        bool endOk = false;
        const quintptr start = range.at(0).toULongLong(&startOk, 16);
        const quintptr end = range.at(1).toULongLong(&endOk, 16);
        if (startOk && endOk && end > start
            && ::madvise(reinterpret_cast<void *>(start), end - start, MADV_RANDOM) == 0)
            ++advised;
    }
    return advised;
}
