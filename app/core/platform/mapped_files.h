#pragma once

#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

// The code and read-only data of the program and its libraries are mapped from their files. A fault on one of
// those pages reads ahead around it (megabytes at a time on some disks), keeps what it read in large pieces, and
// a later fault maps the whole piece it falls in: the application library ended 50 of its 59 MB resident, most
// of it never run. Asking for random access on those mappings reads and maps what a fault needs and little
// more. Pages the process wrote (relocations, data) are its own either way; nothing else changes.
//
// Gives that advice to every mapping of a file the process holds now; libraries loaded later need another call.
// The advice only helps before a library's code runs: its static initialisers alone touch a page in every
// corner of it. So the host gives it before any library's initialisers (and again for what loads later), and
// the application library before its own. Plain system calls and no allocation, as nothing else is set up
// that early. Answers how many mappings took it.
inline int readMappedFilesOnDemand()
{
    const int fd = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    int advised = 0;
    // "start-end perms offset dev inode path": only mappings of a file carry an absolute path (the heap, the
    // stacks and the vDSO are named in brackets or not at all). A line longer than the buffer (a path near
    // PATH_MAX) is passed over.
    char line[8192];
    size_t used = 0;
    bool overlong = false;
    char chunk[4096];
    ssize_t got = 0;
    const auto take = [&advised](char *text) {
        char *c = text;
        for (int field = 0; field < 5; ++field) {
            while (*c && *c != ' ')
                ++c;
            while (*c == ' ')
                ++c;
        }
        if (*c != '/')
            return;
        char *rest = nullptr;
        const unsigned long long start = std::strtoull(text, &rest, 16);
        if (!rest || *rest != '-')
            return;
        const unsigned long long end = std::strtoull(rest + 1, nullptr, 16);
        if (end > start && ::madvise(reinterpret_cast<void *>(start), size_t(end - start), MADV_RANDOM) == 0)
            ++advised;
    };
    while ((got = ::read(fd, chunk, sizeof chunk)) > 0 || (got < 0 && errno == EINTR)) {
        for (ssize_t i = 0; i < got; ++i) {
            if (chunk[i] == '\n') {
                line[used] = '\0';
                if (!overlong)
                    take(line);
                used = 0;
                overlong = false;
            } else if (used + 1 < sizeof line) {
                line[used++] = chunk[i];
            } else {
                overlong = true;
            }
        }
    }
    ::close(fd);
    return advised;
}
