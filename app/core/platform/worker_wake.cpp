#include "core/platform/worker_wake.h"

#include <chrono>
#include <thread>
#if defined(__linux__)
#include <sched.h>
#endif

namespace {

// Long enough to cover a caller's turn of the event loop between an answer and its next job; short enough that
// an idle worker costs nothing measurable.
constexpr std::chrono::microseconds kWatch(50);

// The processors this process may run on: fewer than the machine has when it is confined to some of them (a
// container's share, an affinity mask), and then a watching worker takes the processor from the very thread that
// is about to hand it work.
unsigned usableProcessors()
{
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return unsigned(CPU_COUNT(&set));
#endif
    return std::thread::hardware_concurrency();
}

inline void relax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

} // namespace

void WorkerWake::watchForWork()
{
    // On a single processor the watch would only keep the caller from running.
    static const bool worthWatching = usableProcessors() > 1;
    if (!worthWatching || m_hasWork.load(std::memory_order_acquire))
        return;
    // The clock is read only every so many turns: reading it costs more than a turn.
    const auto until = std::chrono::steady_clock::now() + kWatch;
    for (unsigned turn = 1; !m_hasWork.load(std::memory_order_acquire); ++turn) {
        relax();
        if (turn % 32 == 0 && std::chrono::steady_clock::now() >= until)
            return;
    }
}
