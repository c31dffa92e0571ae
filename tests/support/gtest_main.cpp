#include "core/platform/graphics_driver_pin.h"

#include <gtest/gtest.h>

// Qt Test's keyboard and mouse helpers take the application object for a QApplication whenever the program
// links Qt Widgets, so such a program must make one.
#ifdef QT_WIDGETS_LIB
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QGuiApplication>
using TestApplication = QGuiApplication;
#endif

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TestApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // What the last test's services ended on their way out (a cancelled request, an answer to a waiting
    // coroutine) goes on in a later turn of the event loop; between tests the next test's loop runs it, after
    // the last one these turns do, so those coroutines finish instead of being left suspended at exit.
    for (int turn = 0; turn < 4; ++turn) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    pinGraphicsDriverForLeakCheck();
    return result;
}
