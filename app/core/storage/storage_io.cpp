#include "core/storage/storage_io.h"

#include <QMetaObject>
#include <QThreadPool>

namespace {

QThreadPool &storagePool()
{
    // Never destroyed: jobs may still be queued while the process ends; shut-down waits for them with a bound
    // (waitForIdle) instead.
    static QThreadPool *pool = [] {
        auto *made = new QThreadPool;
        made->setObjectName(QStringLiteral("storage-io"));
        made->setMaxThreadCount(1); // one thread: jobs run strictly in arrival order
        return made;
    }();
    return *pool;
}

} // namespace

void StorageIo::post(std::function<void()> job)
{
    storagePool().start(std::move(job));
}

void StorageIo::resumeOn(QObject *context, std::coroutine_handle<> awaiting)
{
    QMetaObject::invokeMethod(
        context,
        [context, awaiting] {
            context->deleteLater();
            awaiting.resume();
        },
        Qt::QueuedConnection);
}

bool StorageIo::waitForIdle(std::chrono::milliseconds bound)
{
    return storagePool().waitForDone(int(bound.count()));
}
