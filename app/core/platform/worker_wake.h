#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

// The wake-up half of a job queue drained by one worker thread; the queue and its mutex stay with the owner.
// A caller that waits for a job's answer often hands the worker its next job within microseconds, so the worker
// watches for work briefly before it sleeps, and a hand-over to a worker that is not asleep costs no system
// call. The worker is notified only after the owner's lock is released, so it never wakes just to wait for
// that lock.
class WorkerWake
{
public:
    // Caller, under the owner's lock, right after queuing: true when the worker sleeps and must be notified
    // (with notify(), after the lock is released).
    bool queuedLocked()
    {
        m_hasWork.store(true, std::memory_order_release);
        const bool sleeping = m_sleeping;
        m_sleeping = false;
        return sleeping;
    }
    void notify() { m_wake.notify_one(); }

    // Worker, without the lock: returns when work was queued or after a short watch.
    void watchForWork();
    // Worker, under the lock: sleeps until `ready()` holds (checked first).
    template <class Ready>
    void waitLocked(std::unique_lock<std::mutex> &lock, Ready ready)
    {
        while (!ready()) {
            m_sleeping = true;
            m_wake.wait(lock);
        }
        m_sleeping = false;
    }
    // Worker, under the lock, after taking a job: whether jobs are still queued.
    void setQueuedLocked(bool queued) { m_hasWork.store(queued, std::memory_order_relaxed); }

private:
    std::condition_variable m_wake;
    std::atomic<bool> m_hasWork{false};
    bool m_sleeping = false; // guarded by the owner's lock
};
