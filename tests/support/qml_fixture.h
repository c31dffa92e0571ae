#pragma once

#include "core/state/app_scope.h"
#include "support/temp_data_dir.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

// A QML engine for one test, in a fresh data directory and application scope. It collects every QML warning
// and fails the test on any. Subclasses register the QML modules they use in registerModules().
class QmlFixture : public ::testing::Test
{
protected:
    virtual void registerModules() {}

    void SetUp() override
    {
        registerModules();
        engine = std::make_unique<QQmlEngine>();
        engine->setOutputWarningsToStandardError(false);
        engine->addImportPath(QStringLiteral("qrc:/qt/qml")); // where the QML modules of the areas live
        QObject::connect(engine.get(), &QQmlEngine::warnings, [this](const QList<QQmlError> &list) {
            for (const QQmlError &e : list)
                warnings << e.toString();
        });
    }
    void TearDown() override
    {
        objects.clear();
        engine.reset(); // before the scope that owns the services goes
        EXPECT_TRUE(warnings.isEmpty()) << warnings.join("\n").toStdString();
    }
    // Creates the component from inline QML; the fixture owns the object.
    QObject *loadObject(const QByteArray &qml)
    {
        QQmlComponent component(engine.get());
        component.setData(qml, QUrl(QStringLiteral("qrc:/test/Inline.qml")));
        std::unique_ptr<QObject> object(component.create());
        EXPECT_TRUE(object) << component.errorString().toStdString();
        objects.push_back(std::move(object));
        return objects.back().get();
    }

    TempDataDir dataDir;
    ScopedAppScope scope;
    std::unique_ptr<QQmlEngine> engine;
    std::vector<std::unique_ptr<QObject>> objects;
    QStringList warnings;
};
