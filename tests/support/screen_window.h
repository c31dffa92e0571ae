#pragma once

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include "support/wait_until.h"

// A window in the application's background colour that loads one screen file with its route arguments, as the
// router hands them to a page. The test keeps `root` alive while it looks at the window.
struct ShownScreen {
    std::unique_ptr<QObject> root;
    QQuickWindow *window = nullptr;
};

inline ShownScreen showScreenWindow(QQmlEngine &engine, const QString &url, const QVariantMap &args, int width, int height = 860)
{
    static const QByteArray kWindow = R"(
import QtQuick
import QtQuick.Controls
import Velmora.Theme
ApplicationWindow {
    color: AppColors.background
    property alias page: loader.item
    Loader { id: loader; anchors.fill: parent }
    function show(url, args) { loader.setSource(url, { args: args }) }
}
)";
    QQmlComponent component(&engine);
    component.setData(kWindow, QUrl(QStringLiteral("qrc:/test/ScreenWindow.qml")));
    ShownScreen s;
    s.root.reset(component.create());
    EXPECT_TRUE(s.root) << component.errorString().toStdString();
    if (!s.root)
        return s;
    s.window = qobject_cast<QQuickWindow *>(s.root.get());
    s.window->resize(width, height);
    s.window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(s.window, kPatienceMs));
    QMetaObject::invokeMethod(s.window, "show", Q_ARG(QVariant, url), Q_ARG(QVariant, args));
    return s;
}
