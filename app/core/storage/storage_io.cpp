#include "core/storage/storage_io.h"

#include "core/logging/log.h"
#include "core/storage/app_paths.h"
#include "core/platform/worker_wake.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include <pthread.h>

namespace {

// The one storage thread: jobs in arrival order, and a count of the jobs not finished yet for waitForIdle.
class StorageThread
{
public:
    StorageThread()
    {
        std::thread worker([this] {
            pthread_setname_np(pthread_self(), "storage-io");
            run();
        });
        // Never joined: jobs may still be queued while the process ends; shut-down waits for them with a bound
        // (waitForIdle) instead.
        worker.detach();
    }

    void post(std::function<void()> job)
    {
        bool wake = false;
        {
            std::lock_guard lock(m_mutex);
            m_queue.push_back(std::move(job));
            ++m_unfinished;
            wake = m_wake.queuedLocked();
        }
        if (wake)
            m_wake.notify();
    }

    bool idle()
    {
        std::lock_guard lock(m_mutex);
        return m_unfinished == 0;
    }

    bool waitForIdle(std::chrono::milliseconds bound)
    {
        std::unique_lock lock(m_mutex);
        return m_idle.wait_for(lock, bound, [this] { return m_unfinished == 0; });
    }

private:
    void run()
    {
        for (;;) {
            m_wake.watchForWork();
            std::function<void()> job;
            {
                std::unique_lock lock(m_mutex);
                m_wake.waitLocked(lock, [this] { return !m_queue.empty(); });
                job = std::move(m_queue.front());
                m_queue.pop_front();
                m_wake.setQueuedLocked(!m_queue.empty());
            }
            try {
                job();
            } catch (...) {
                // Jobs hand their failures to their awaiting coroutine; nothing should arrive here.
                logLine(QStringLiteral("StorageIo"),
                        QStringLiteral("a job failed: ") + describeException(std::current_exception()));
            }
            job = nullptr;
            bool idle = false;
            {
                std::lock_guard lock(m_mutex);
                idle = --m_unfinished == 0;
            }
            if (idle)
                m_idle.notify_all();
        }
    }

    std::mutex m_mutex;
    WorkerWake m_wake;
    std::condition_variable m_idle;
    std::deque<std::function<void()>> m_queue;
    int m_unfinished = 0; // queued or running
};

StorageThread &storageThread()
{
    // Never destroyed, like its thread.
    static StorageThread *thread = new StorageThread;
    return *thread;
}

} // namespace

void StorageIo::post(std::function<void()> job)
{
    storageThread().post(std::move(job));
}

StorageIo::ResumeContext StorageIo::resumeContext()
{
    // The application object lives as long as the UI thread's event loop: resuming there needs no object of
    // its own. Any other thread gets a context object made for the one resumption.
    QCoreApplication *app = QCoreApplication::instance();
    if (app && app->thread() == QThread::currentThread())
        return {app, false};
    return {new QObject, true};
}

void StorageIo::resumeOn(ResumeContext context, std::coroutine_handle<> awaiting)
{
    if (!context.owned) {
        QMetaObject::invokeMethod(context.object, [awaiting] { awaiting.resume(); }, Qt::QueuedConnection);
        return;
    }
    QMetaObject::invokeMethod(
        context.object,
        [object = context.object, awaiting] {
            object->deleteLater();
            awaiting.resume();
        },
        Qt::QueuedConnection);
}

bool StorageIo::idle()
{
    return storageThread().idle();
}

std::optional<QString> StorageIo::readTextBelowIfCached(const QString &root, const QString &path)
{
    // Decoding stays well under a millisecond up to this size; larger files are decoded off the calling thread.
    constexpr qsizetype kReadHereBytes = 2 * 1024 * 1024;
    if (!idle())
        return std::nullopt;
    return AppPaths::readTextBelowNow(root, path, kReadHereBytes);
}

QCoro::Task<std::optional<QString>> StorageIo::readTextBelow(QString root, QString path)
{
    if (std::optional<QString> text = readTextBelowIfCached(root, path))
        co_return text;
    auto job = run([root, path] { return AppPaths::readTextBelow(root, path); });
    co_return co_await job;
}

bool StorageIo::waitForIdle(std::chrono::milliseconds bound)
{
    return storageThread().waitForIdle(bound);
}
