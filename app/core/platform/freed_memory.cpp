#include "core/platform/freed_memory.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#if defined(__GLIBC__)
#include <malloc.h>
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
        QObject::connect(timer, &QTimer::timeout, timer, [] { FreedMemory::releaseNow(); });
    }
    return timer;
}

} // namespace

namespace FreedMemory {

void releaseWhenQuiet()
{
    if (QTimer *timer = quietTimer())
        timer->start();
}

bool releaseNow()
{
#if defined(__GLIBC__)
    return malloc_trim(0) != 0;
#else
    return false;
#endif
}

} // namespace FreedMemory
