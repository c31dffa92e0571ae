/*
 * Shows one QML scene in a 1280 by 800 window and stays in the event loop until it is closed. By
 * default the scene is still; with --spin a square rotates without end, so new frames keep being
 * needed.
 */
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>

// A Qt Quick window with nothing to do, the size of the program's window (see CMakeLists.txt).
int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const bool spin = app.arguments().contains(QStringLiteral("--spin"));
    QQuickView view;
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    QQmlComponent component(view.engine());
    component.setData(QByteArrayLiteral(R"(
import QtQuick
Rectangle {
    id: root
    color: "#f4efe6"
    property bool spin: false
    Text { anchors.centerIn: parent; text: "At rest"; font.pixelSize: 24 }
    Rectangle {
        visible: root.spin
        x: 40; y: 40; width: 80; height: 80; color: "#a05a2c"
        RotationAnimation on rotation { running: root.spin; from: 0; to: 360; duration: 2000; loops: Animation.Infinite }
    }
})"),
                      QUrl(QStringLiteral("qrc:/rest_minimal_window.qml")));
    QObject *root = component.create();
    // Null when the inline QML fails to load; the program then exits with 1 before showing a
    // window.
    if (!root) {
        qWarning("%s", qPrintable(component.errorString()));
        return 1;
    }
    // Set before show(), so the first frame already has the requested mode.
    root->setProperty("spin", spin);
    view.setContent(component.url(), &component, root);
    view.resize(1280, 800);
    view.show();
    return app.exec();
}
