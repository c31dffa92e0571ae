#include "core/platform/graphics_driver_pin.h"
#include "support/process_temp_root.h"
#include "support/qml_warning_guard.h"

#include <QApplication>
#include <QQuickStyle>
#include <gtest/gtest.h>
#include <unistd.h>

// Web pages are shown in widget views: they need a QApplication.
int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("VELMORA_WEB_ENGINE"))
        qputenv("VELMORA_WEB_ENGINE", VELMORA_TEST_WEB_ENGINE);
    // The browser's sandbox refuses to start as root.
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // NovelUpdates pages are served by the fixture server under their own host name (on its port).
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--host-resolver-rules=\"MAP novelupdates.com 127.0.0.1,MAP *.novelupdates.com 127.0.0.1\"");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    const ProcessTempRoot tempRoot; // declared first, so it goes last
    QApplication app(argc, argv);
    // The application's controls style, so that pictures look as the application does.
    if (qEnvironmentVariableIsEmpty("QT_QUICK_CONTROLS_STYLE"))
        QQuickStyle::setStyle(QStringLiteral("Material"));
    ::testing::InitGoogleTest(&argc, argv);
    QmlWarningGuard::install();
    const int result = RUN_ALL_TESTS();
    pinGraphicsDriverForLeakCheck();
    return QmlWarningGuard::reportOutsideTests(result);
}
