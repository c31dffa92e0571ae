/*
 * Lists one directory through the POSIX calls, handing each entry to the visitor while the
 * directory is open, so nothing is collected in memory.
 */
#include "core/storage/dir_listing.h"

#include "core/storage/app_paths.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

void listDirEntries(const QString &dir, const std::function<void(const DirEntry &)> &visit)
{
    DIR *folder = ::opendir(QFile::encodeName(dir).constData());
    if (!folder) {
        // Copied at once, because later calls may change errno.
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR)
            return;
        throw StorageError(StorageErrorKind::Io, QStringLiteral("Directory listing failed, path = '%1' (%2)")
                                                     .arg(dir, QString::fromLocal8Bit(std::strerror(error))));
    }
    // Belongs to `folder` and is closed with it, so it must not be closed on its own.
    const int fd = ::dirfd(folder);
    try {
        while (const dirent *entry = ::readdir(folder)) {
            const char *name = entry->d_name;
            // Skips exactly "." and ".."; names such as ".a" or "..b" are visited.
            if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
                continue;
            struct stat info {};
            // An entry deleted since it was read fails here and is skipped.
            if (::fstatat(fd, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            const DirEntry::Type type = S_ISLNK(info.st_mode)   ? DirEntry::Type::link
                                        : S_ISDIR(info.st_mode) ? DirEntry::Type::dir
                                        : S_ISREG(info.st_mode) ? DirEntry::Type::file
                                                                : DirEntry::Type::other;
            // The name points into the buffer of readdir, so a visitor that keeps it must copy it.
            visit(DirEntry{name, type, qint64(info.st_size)});
        }
    } catch (...) {
        ::closedir(folder);
        // A visitor may throw; the directory is closed first, then its exception goes on to the
        // caller.
        throw;
    }
    ::closedir(folder);
}
