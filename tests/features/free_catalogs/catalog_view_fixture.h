#pragma once

#include "core/database/database_service.h"
#include "core/state/app_scope.h"
#include "core/storage/app_paths.h"
#include "core/storage/book_storage.h"
#include "core/theme/theme_mode.h"
#include "support/database_closer.h"
#include "support/design_system_qml.h"
#include "support/fake_clock.h"
#include "support/fake_http_server.h"
#include "support/run_task.h"
#include "support/shot_directory.h"
#include "support/temp_data_dir.h"
#include "support/wait_until.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

void qml_register_types_Velmora_Catalogs();

// A catalogue screen over a loopback site in a fresh data folder and database: `answer` serves the site. The
// views may give no QML warning. Pictures go to $VELMORA_CATALOG_SHOTS (else "catalog_shots" beside the program).
class CatalogViewFixture : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        qputenv("VELMORA_AUDIO_OUTPUT", "null");
        registerDesignSystemQml();
        qml_register_types_Velmora_Catalogs();
    }
    void SetUp() override
    {
        server.setFallback([this](const FakeHttpRequest &r) { return answer(r); });
        AppPaths::resetForTests();
        runTask(DatabaseService::instance().init());
        runTask(BookStorage::init());
        m_engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QObject::connect(&m_engine, &QQmlEngine::warnings, [this](const QList<QQmlError> &list) {
            for (const QQmlError &e : list)
                m_warnings << e.toString();
        });
    }
    void TearDown() override
    {
        // Answers from here on may come while the derived fixture is gone.
        server.setFallback([](const FakeHttpRequest &) { return FakeHttpReply::empty(404); });
        m_items.clear();
        AppThemeModeNotifier::instance().setMode(AppThemeModeNotifier::Light);
        EXPECT_TRUE(m_warnings.isEmpty()) << m_warnings.join("\n").toStdString();
    }
    virtual FakeHttpReply answer(const FakeHttpRequest &request) = 0;

    // The screen `type` of Velmora.Catalogs filling a window of the given size.
    QQuickItem *showScreen(const QByteArray &type, int width, int height = 900)
    {
        m_items.clear();
        m_window.resize(width, height);
        m_window.contentItem()->setSize(QSizeF(width, height));
        QQmlComponent component(&m_engine);
        component.setData("import QtQuick\nimport Velmora.Catalogs\n" + type + " { anchors.fill: parent }",
                          QUrl(QStringLiteral("qrc:/test/View.qml")));
        if (!component.isReady())
            throw std::runtime_error(component.errorString().toStdString());
        std::unique_ptr<QObject> object(component.create());
        auto *item = qobject_cast<QQuickItem *>(object.get());
        item->setParentItem(m_window.contentItem());
        m_items.push_back(std::move(object));
        m_window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&m_window, kPatienceMs));
        return item;
    }
    void shoot(const QString &name, int width)
    {
        QTest::qWait(250);
        saveShot(m_window,
            QStringLiteral("%1/%2-%3-%4.png")
                .arg(shotDirectory("VELMORA_CATALOG_SHOTS", QStringLiteral("catalog_shots")), name)
                .arg(width)
                .arg(AppThemeModeNotifier::instance().mode() == AppThemeModeNotifier::Dark ? "dark" : "light"));
    }
    // The first item named `name` at or below `root`, through visual children (sheets stand in the overlay).
    static QQuickItem *namedIn(QQuickItem *root, const QString &name)
    {
        if (root->objectName() == name)
            return root;
        for (QQuickItem *child : root->childItems())
            if (QQuickItem *found = namedIn(child, name))
                return found;
        return nullptr;
    }

    // The item named `name` whose `property` is `value` (a sheet of one item; the one closed before may still be on
    // its way out).
    static QQuickItem *namedWith(QQuickItem *root, const QString &name, const char *property, const QVariant &value)
    {
        if (root->objectName() == name && root->property(property) == value)
            return root;
        for (QQuickItem *child : root->childItems())
            if (QQuickItem *found = namedWith(child, name, property, value))
                return found;
        return nullptr;
    }

    FakeHttpServer server;
    FakeClock clock;
    TempDataDir m_data;
    ScopedAppScope m_scope;
    DatabaseCloser m_closer;
    QQmlEngine m_engine;
    QQuickWindow m_window;
    std::vector<std::unique_ptr<QObject>> m_items;
    QStringList m_warnings;
};
