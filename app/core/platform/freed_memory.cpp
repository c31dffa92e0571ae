#include "core/platform/freed_memory.h"

#include <QCoreApplication>
#include <QElapsedTimer>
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

} // namespace FreedMemory

