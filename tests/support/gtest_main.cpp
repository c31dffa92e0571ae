#include "core/platform/graphics_driver_pin.h"
#include "support/process_temp_root.h"
#include "support/qml_warning_guard.h"

#include <QKeyEvent>
#include <QWindow>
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

namespace {

// Each test starts as a user who just touched the program: the program's motion clock holds every loop once
// nobody touched it for 30 s, and the tests of one program together run longer than that. A key release at a
// window that was never shown is what the clock hears as input and nothing else acts on.
class FreshTouch : public ::testing::EmptyTestEventListener
{
    void OnTestStart(const ::testing::TestInfo &) override
    {
        QWindow window;
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &release);
    }
};

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("VELMORA_WEB_ENGINE"))
        qputenv("VELMORA_WEB_ENGINE", VELMORA_TEST_WEB_ENGINE);
    const ProcessTempRoot tempRoot; // declared first, so it goes last
    TestApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    QmlWarningGuard::install();
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshTouch);
    const int result = RUN_ALL_TESTS();
    // What the last test's services ended on their way out (a cancelled request, an answer to a waiting
    // coroutine) goes on in a later turn of the event loop; between tests the next test's loop runs it, after
    // the last one these turns do, so those coroutines finish instead of being left suspended at exit.
    for (int turn = 0; turn < 4; ++turn) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    pinGraphicsDriverForLeakCheck();
    return QmlWarningGuard::reportOutsideTests(result);
}
