// Preloaded into the program by tools/code_order.sh: records which code of the application library runs and which
// of its read-only data is read, in the order first seen. Once the library is loaded its code and read-only data
// are made inaccessible; the first use of a page faults, the fault's address (the instruction run, the byte read)
// is recorded and the page opened again. Every few milliseconds it is all closed once more, so that the next use
// of each page is recorded too: over a run, most functions run and variables read are seen at least once, at a
// cost of one fault per page per round. Written to $PAGE_TRACE_OUT at exit (or on SIGUSR2) as one file offset
// (hex) per line.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <pthread.h>
#include <signal.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#define MAX_SEEN (1 << 22)
#define MAX_RANGES 4
struct Range {
    uintptr_t start, end, offset;
    int prot;
    _Atomic unsigned char *granules; // one byte per 4 bytes: recorded already
};
static struct Range g_ranges[MAX_RANGES];
static int g_rangeCount;
static uintptr_t g_seen[MAX_SEEN];
static atomic_int g_count;
static struct sigaction g_previous;

static void onFault(int sig, siginfo_t *info, void *context)
{
    const uintptr_t at = (uintptr_t)info->si_addr;
    for (int r = 0; r < g_rangeCount; ++r) {
        struct Range *range = &g_ranges[r];
        if (at < range->start || at >= range->end)
            continue;
        const uintptr_t page = at & ~(uintptr_t)4095;
        if (mprotect((void *)page, 4096, range->prot) != 0)
            break;
        if (!atomic_exchange(&range->granules[(at - range->start) >> 2], 1)) {
            const int i = atomic_fetch_add(&g_count, 1);
            if (i < MAX_SEEN)
                g_seen[i] = at - range->start + range->offset;
        }
        return;
    }
    // Not ours: what would have happened without the trace.
    sigaction(SIGSEGV, &g_previous, NULL);
    (void)sig;
    (void)context;
}

static void writeTrace(void)
{
    const char *out = getenv("PAGE_TRACE_OUT");
    if (!out || !g_rangeCount)
        return;
    FILE *f = fopen(out, "w");
    if (!f)
        return;
    const int n = atomic_load(&g_count) < MAX_SEEN ? atomic_load(&g_count) : MAX_SEEN;
    for (int i = 0; i < n; ++i)
        fprintf(f, "%lx\n", (unsigned long)g_seen[i]);
    fclose(f);
}

static void onWriteSignal(int sig)
{
    (void)sig;
    writeTrace();
}

static void *rearm(void *arg)
{
    const long ms = (long)(intptr_t)arg;
    const struct timespec pause = {ms / 1000, (ms % 1000) * 1000000L};
    for (;;) {
        nanosleep(&pause, NULL);
        for (int r = 0; r < g_rangeCount; ++r)
            mprotect((void *)g_ranges[r].start, g_ranges[r].end - g_ranges[r].start, PROT_NONE);
    }
    return NULL;
}

static void trap(const char *name)
{
    FILE *maps = fopen("/proc/self/maps", "r");
    if (!maps)
        return;
    char line[4096];
    // The code (r-x) and the read-only data before it (r--, from the file's start); the relocated read-only data
    // after the code is the process's own copy.
    uintptr_t codeOffset = 0;
    while (fgets(line, sizeof line, maps) && g_rangeCount < MAX_RANGES) {
        unsigned long start, end, offset;
        char perms[8], path[4000] = "";
        if (sscanf(line, "%lx-%lx %7s %lx %*s %*s %3999s", &start, &end, perms, &offset, path) < 5
            || !strstr(path, name))
            continue;
        const int exec = perms[2] == 'x';
        if (!exec && (perms[1] != '-' || (codeOffset && offset > codeOffset)))
            continue;
        if (exec)
            codeOffset = offset;
        struct Range *range = &g_ranges[g_rangeCount++];
        range->start = start;
        range->end = end;
        range->offset = offset;
        range->prot = exec ? PROT_READ | PROT_EXEC : PROT_READ;
        range->granules = calloc((end - start) / 4 + 1, 1);
    }
    fclose(maps);
    if (!g_rangeCount)
        return;
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_sigaction = onFault;
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigaction(SIGSEGV, &action, &g_previous);
    atexit(writeTrace);
    signal(SIGUSR2, onWriteSignal);
    for (int r = 0; r < g_rangeCount; ++r)
        mprotect((void *)g_ranges[r].start, g_ranges[r].end - g_ranges[r].start, PROT_NONE);
    const char *every = getenv("PAGE_TRACE_REARM_MS");
    const long ms = every ? atol(every) : 20;
    if (ms > 0) {
        pthread_t thread;
        pthread_create(&thread, NULL, rearm, (void *)(intptr_t)ms);
        pthread_detach(thread);
    }
}

void *dlopen(const char *file, int mode)
{
    static void *(*real)(const char *, int);
    if (!real)
        real = (void *(*)(const char *, int))dlsym(RTLD_NEXT, "dlopen");
    void *handle = real(file, mode);
    const char *name = getenv("PAGE_TRACE_LIBRARY");
    if (handle && file && name && strstr(file, name) && !g_rangeCount)
        trap(name);
    return handle;
}
