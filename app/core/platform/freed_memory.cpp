#include "core/platform/freed_memory.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#if defined(Q_OS_LINUX)
#include <sys/mman.h>
#endif

namespace {

QTimer *quietTimer()
{
    // Owned by the application object, so it goes with it; made again if a test's application went.
    static QPointer<QTimer> timer;
    if (!timer && QCoreApplication::instance()) {
        timer = new QTimer(QCoreApplication::instance());
        timer->setSingleShot(true);
        timer->setInterval(FreedMemory::kQuietBeforeRelease);
        QObject::connect(timer, &QTimer::timeout, timer, [] {
            FreedMemory::releaseNow();
            FreedMemory::releaseMappedFilePages();
        });
    }
    return timer;
}

// Since the last release, or invalid when nothing has been asked for since.
QElapsedTimer &heldSince()
{
    static QElapsedTimer held;
    return held;
}

} // namespace

namespace FreedMemory {

void keepLargeBlocksApart()
{
#if defined(__GLIBC__)
    // A fixed threshold also stops the C library from moving it.
    mallopt(M_MMAP_THRESHOLD, int(kOwnPagesFrom));
#endif
}

void releaseWhenQuiet()
{
    QElapsedTimer &held = heldSince();
    if (!held.isValid())
        held.start();
    else if (held.hasExpired(kLongestHold.count())) {
        releaseNow();
        held.start();
    }
    if (QTimer *timer = quietTimer())
        timer->start();
}

bool releaseNow()
{
    heldSince().invalidate();
#if defined(__GLIBC__)
    return malloc_trim(0) != 0;
#else
    return false;
#endif
}

int releaseMappedFilePages()
{
    int released = 0;
#if defined(Q_OS_LINUX)
    // /proc/self/smaps: a mapping's line ("start-end perms offset dev inode path"), then its counters. A
    // mapping is released once its "Anonymous:" counter (pages of its own) reads 0; the counters follow the
    // mapping's line, so each candidate waits there until that counter comes.
    std::FILE *smaps = std::fopen("/proc/self/smaps", "re");
    if (!smaps)
        return 0;
    char line[8192];
    unsigned long long start = 0, end = 0;
    bool candidate = false;
    while (std::fgets(line, sizeof line, smaps)) {
        const std::size_t length = std::strlen(line);
        if (length == 0 || line[length - 1] != '\n') {
            // A line longer than the buffer (a path near PATH_MAX): its mapping is passed over.
            candidate = false;
            int c = 0;
            while ((c = std::fgetc(smaps)) != EOF && c != '\n') {
            }
            continue;
        }
        // A counter's line can begin with a hex digit ("Anonymous:"), so the range is read into its own.
        unsigned long long from = 0, to = 0;
        char perms[8] = {};
        int pathAt = 0;
        if (std::sscanf(line, "%llx-%llx %7s %*s %*s %*s %n", &from, &to, perms, &pathAt) >= 3 && pathAt > 0) {
            start = from;
            end = to;
            // Readable, never writable (a writable private mapping's pages may be its own at any moment), and
            // a file's: a path, not a device (a driver's memory), a memory file or a file deleted since.
            const char *path = line + pathAt;
            candidate = perms[0] == 'r' && perms[1] == '-' && path[0] == '/' && std::strncmp(path, "/dev/", 5) != 0
                        && std::strncmp(path, "/memfd:", 7) != 0 && std::strstr(path, " (deleted)") == nullptr
                        && end > start;
            continue;
        }
        if (candidate && std::strncmp(line, "Anonymous:", 10) == 0) {
            candidate = false;
            if (std::strtoull(line + 10, nullptr, 10) == 0
                && ::madvise(reinterpret_cast<void *>(start), std::size_t(end - start), MADV_DONTNEED) == 0)
                ++released;
        }
    }
    std::fclose(smaps);
#endif
    return released;
}

} // namespace FreedMemory

