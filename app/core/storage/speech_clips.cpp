#include "core/storage/speech_clips.h"

#include "core/storage/dir_listing.h"

#include <QFile>
#include <QTemporaryDir>

#include <optional>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Whether `path` is a folder (not a link) that this user owns and nobody else may write in.
bool ownPrivateFolder(const QString &path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode)
           && info.st_uid == ::geteuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// The clip folder itself carries the lock, so no marker file shows among the clips. The descriptor is held until
// the process ends and is not passed on to the programs this one starts.
void markInUse(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0)
        ::close(fd);
}

// Whether a live run holds this clip folder. One nobody holds belongs to a run that ended (or one that has not
// marked it yet, which has written no clip).
bool heldByLiveRun(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd); // drops the shared lock taken when nobody held it
    return held;
}

void collectFiles(const QString &dir, QStringList &files)
{
    listDirEntries(dir, [&](const DirEntry &entry) {
        const QString path = dir + QLatin1Char('/') + QFile::decodeName(entry.name);
        if (entry.type == DirEntry::Type::dir)
            collectFiles(path, files);
        else if (entry.type == DirEntry::Type::file)
            files << path;
    });
}

} // namespace

QString speechClipRoot(const QString &tempDir)
{
    return tempDir + QStringLiteral("/tts_offline_synth");
}

QString runSpeechClipFolder()
{
    static std::optional<QTemporaryDir> dir;
    static const QString folder = [] {
        const QString root = speechClipRoot();
        ::mkdir(QFile::encodeName(root).constData(), 0700);
        if (ownPrivateFolder(root)) {
            dir.emplace(root + QStringLiteral("/run-XXXXXX"));
            if (dir->isValid()) {
                markInUse(dir->path());
                return dir->path();
            }
        }
        dir.emplace(QDir::tempPath() + QStringLiteral("/velmora-tts-XXXXXX"));
        return dir->path();
    }();
    return folder;
}

QStringList leftoverSpeechClips(const QString &root)
{
    QStringList files;
    struct stat info {};
    if (::lstat(QFile::encodeName(root).constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return files;
    listDirEntries(root, [&](const DirEntry &entry) {
        const QString path = root + QLatin1Char('/') + QFile::decodeName(entry.name);
        if (entry.type == DirEntry::Type::file)
            files << path;
        else if (entry.type == DirEntry::Type::dir && !heldByLiveRun(path))
            collectFiles(path, files);
    });
    files.sort();
    return files;
}
