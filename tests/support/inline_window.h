#pragma once

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include "support/wait_until.h"

// A window made from inline QML in an engine of its own (the areas' modules on "qrc:/qt/qml"), resized and shown.
// The window goes before its engine.
struct InlineWindow {
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QObject> root;
    QQuickWindow *window = nullptr;

    static InlineWindow show(const QByteArray &qml, int width, int height)
    {
        InlineWindow s;
        s.engine = std::make_unique<QQmlEngine>();
        s.engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(s.engine.get());
        component.setData(qml, QUrl(QStringLiteral("qrc:/test/InlineWindow.qml")));
        s.root.reset(component.create());
        EXPECT_TRUE(s.root) << component.errorString().toStdString();
        if (!s.root)
            return s;
        s.window = qobject_cast<QQuickWindow *>(s.root.get());
        s.window->resize(width, height);
        s.window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(s.window, kPatienceMs));
        return s;
    }
};
