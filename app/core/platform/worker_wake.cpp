#include "core/platform/worker_wake.h"

#include <chrono>
#include <thread>

namespace {

// Long enough to cover a caller's turn of the event loop between an answer and its next job; short enough that
// an idle worker costs nothing measurable.
constexpr std::chrono::microseconds kWatch(50);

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
    static const bool worthWatching = std::thread::hardware_concurrency() > 1;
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
