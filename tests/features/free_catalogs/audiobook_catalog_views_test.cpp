#include "core/database/database_service.h"
#include "core/state/app_scope.h"
#include "core/storage/app_paths.h"
#include "core/storage/book_storage.h"
#include "core/theme/theme_mode.h"
#include "features/audiobooks/presentation/audiobook_service.h"
#include "features/discover/catalogs/librivox_catalog.h"
#include "features/discover/catalogs/views/audiobook_catalog_views.h"
#include "features/discover/catalogs/views/catalog_library.h"
#include "support/database_closer.h"
#include "support/design_system_qml.h"
#include "support/fake_clock.h"
#include "support/fake_http_server.h"
#include "support/find_named.h"
#include "support/run_task.h"
#include "support/shot_directory.h"
#include "support/temp_data_dir.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

void qml_register_types_Velmora_Catalogs();

using namespace std::chrono_literals;

namespace {

QQuickItem *namedIn(QQuickItem *root, const QString &name)
{
    if (root->objectName() == name)
        return root;
    for (QQuickItem *child : root->childItems())
        if (QQuickItem *found = namedIn(child, name))
            return found;
    return nullptr;
}

TEST(AudiobookCatalogTexts, SizesTimesClocksAndLanguages)
{
    EXPECT_EQ(audiobookSizeLabel(5'242'880), QStringLiteral("5.0 MB"));
    EXPECT_EQ(audiobookSizeLabel(104'857'600), QStringLiteral("100 MB"));
    EXPECT_EQ(audiobookRunningTime(59s), QString());
    EXPECT_EQ(audiobookRunningTime(45min), QStringLiteral("45m"));
    EXPECT_EQ(audiobookRunningTime(3h + 12min + 30s), QStringLiteral("3h 12m"));
    EXPECT_EQ(audiobookRunningTime(2h), QStringLiteral("2h"));
    EXPECT_EQ(audiobookPartClock(3723s), QStringLiteral("1:02:03"));
    EXPECT_EQ(audiobookPartClock(245s), QStringLiteral("4:05"));
    EXPECT_EQ(audiobookLanguageLabel(QStringLiteral("ger")), QStringLiteral("Deutsch"));
    EXPECT_EQ(audiobookLanguageLabel(QStringLiteral("english")), QStringLiteral("English"));
    EXPECT_EQ(audiobookLanguageLabel(QStringLiteral("Latin")), QStringLiteral("Latin"));
}

// The audiobook catalogue's screen and sheet over a loopback archive.
class AudiobookCatalogViews : public ::testing::Test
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
        m_scope.scope().set<LibrivoxCatalog>(std::make_unique<LibrivoxCatalog>(server.origin(), clock));
        m_engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QObject::connect(&m_engine, &QQmlEngine::warnings, [this](const QList<QQmlError> &list) {
            for (const QQmlError &e : list)
                m_warnings << e.toString();
        });
    }
    void TearDown() override
    {
        m_items.clear();
        AppThemeModeNotifier::instance().setMode(AppThemeModeNotifier::Light);
        EXPECT_TRUE(m_warnings.isEmpty()) << m_warnings.join("\n").toStdString();
    }

    FakeHttpReply answer(const FakeHttpRequest &r)
    {
        if (r.path == QLatin1String("/advancedsearch.php")) {
            QJsonArray docs;
            docs.append(QJsonObject{{"identifier", "keeper"}, {"title", "The Lighthouse Keeper"}, {"creator", "Mara Ellison"},
                                    {"runtime", "1:05:00"}});
            docs.append(QJsonObject{{"identifier", "silent"}, {"title", "A Silent Recording"}, {"runtime", "59"}});
            return FakeHttpReply::json(QJsonObject{{"response", QJsonObject{{"docs", docs}, {"numFound", 2}}}});
        }
        if (r.path == QLatin1String("/metadata/keeper")) {
            const QJsonArray files{
                QJsonObject{{"name", "keeper_01.mp3"}, {"format", "64Kbps MP3"}, {"track", "1"}, {"title", "The Tide"},
                            {"length", "245"}, {"size", "2000000"}},
                QJsonObject{{"name", "keeper_02.mp3"}, {"format", "64Kbps MP3"}, {"track", "2"}, {"title", "The Lamp"},
                            {"length", "3723"}, {"size", "3000000"}}};
            return FakeHttpReply::json(QJsonObject{
                {"files", files},
                {"metadata", QJsonObject{{"language", "ger"}, {"description", "<p>A year at the light.</p>"}}}});
        }
        if (r.path.startsWith(QLatin1String("/services/img/"))) {
            QImage image(120, 120, QImage::Format_RGB32);
            image.fill(r.path.endsWith(QLatin1String("keeper")) ? QColor(60, 90, 130) : QColor(150, 120, 60));
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "JPG");
            return FakeHttpReply::text(bytes, 200, "image/jpeg");
        }
        if (r.path == QLatin1String("/metadata/silent"))
            return FakeHttpReply::json(QJsonObject{{"files", QJsonArray{}}, {"metadata", QJsonObject{}}});
        return FakeHttpReply::empty(404);
    }

    QQuickItem *showScreen(int width, int height = 900)
    {
        m_items.clear();
        m_window.resize(width, height);
        m_window.contentItem()->setSize(QSizeF(width, height));
        QQmlComponent component(&m_engine);
        component.setData("import QtQuick\nimport Velmora.Catalogs\nAudiobookCatalogScreen { anchors.fill: parent }",
                          QUrl(QStringLiteral("qrc:/test/View.qml")));
        if (!component.isReady())
            throw std::runtime_error(component.errorString().toStdString());
        std::unique_ptr<QObject> object(component.create());
        auto *item = qobject_cast<QQuickItem *>(object.get());
        item->setParentItem(m_window.contentItem());
        m_items.push_back(std::move(object));
        m_window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&m_window));
        return item;
    }
    void shoot(const QString &name, int width)
    {
        QTest::qWait(250);
        m_window.grabWindow().save(
            QStringLiteral("%1/audiobook-catalog-%2-%3-%4.png")
                .arg(shotDirectory("VELMORA_CATALOG_SHOTS", QStringLiteral("catalog_shots")), name)
                .arg(width)
                .arg(AppThemeModeNotifier::instance().mode() == AppThemeModeNotifier::Dark ? "dark" : "light"));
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

TEST_F(AudiobookCatalogViews, ResultsSheetAndAStreamingAdd)
{
    QQuickItem *screen = nullptr;
    QObject *search = nullptr;
    for (const bool dark : {false, true}) {
        AppThemeModeNotifier::instance().setMode(dark ? AppThemeModeNotifier::Dark : AppThemeModeNotifier::Light);
        for (const int width : {420, 1400}) {
            screen = showScreen(width);
            search = findNamed(screen, "audiobookSearch");
            ASSERT_TRUE(QTest::qWaitFor([&] { return search->property("status").toString() == "ready"; }, 5000));
            shoot(QStringLiteral("results"), width);
        }
    }
    const QVariantList items = search->property("items").toList();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].toMap().value("subtitle").toString(), QStringLiteral("Mara Ellison · 1h 5m"));
    EXPECT_EQ(items[1].toMap().value("subtitle").toString(), QString());  // under a minute: no running time

    // The sheet: meta line, sections, then a streaming add puts the book on the shelf.
    auto *row = namedIn(screen, QStringLiteral("audiobookCatalogRow_keeper"));
    ASSERT_TRUE(row);
    QMetaObject::invokeMethod(row, "openRequested");
    QQuickItem *sheet = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (sheet = namedIn(m_window.contentItem(), QStringLiteral("audiobookCatalogSheet"))) != nullptr; }, 3000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return namedIn(sheet, QStringLiteral("audiobookSheetMeta"))->property("text").toString().contains("sections"); }, 3000));
    EXPECT_EQ(namedIn(sheet, QStringLiteral("audiobookSheetMeta"))->property("text").toString(),
              QStringLiteral("Deutsch · 1h 6m · 2 sections · 4.8 MB"));
    EXPECT_TRUE(namedIn(sheet, QStringLiteral("audiobookSheetSections"))->isVisible());
    shoot(QStringLiteral("sheet"), 1400);

    AudiobookCatalogItem keeper{QStringLiteral("keeper"), QStringLiteral("The Lighthouse Keeper"), QStringLiteral("Mara Ellison"), {}};
    auto first = AudiobookCatalogDownloads::instance().add(keeper);
    auto second = AudiobookCatalogDownloads::instance().add(keeper);
    const ImportDownloadRuns::Result added = runTask(std::move(first));
    ASSERT_TRUE(added);
    EXPECT_TRUE(added->streams);
    EXPECT_EQ(runTask(std::move(second)), added);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return CatalogLibrary::instance().bookKeyFor(LibrivoxCatalog::instance().origin() + QStringLiteral("/details/keeper")) == added->bookKey;
    }, 5000));
    AudiobookService::instance().fetcher().stop(added->bookKey);
    QTest::keyClick(&m_window, Qt::Key_Escape);
    QTest::qWait(300);

    // A recording without MP3 files: both adds disabled and the notice.
    QMetaObject::invokeMethod(namedIn(screen, QStringLiteral("audiobookCatalogRow_silent")), "openRequested");
    QQuickItem *silent = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        silent = namedIn(m_window.contentItem(), QStringLiteral("audiobookCatalogSheet"));
        return silent && namedIn(silent, QStringLiteral("audiobookSheetNoAudio"))->isVisible();
    }, 3000));
    EXPECT_FALSE(namedIn(silent, QStringLiteral("audiobookSheetPrimary"))->property("actionable").toBool());
    EXPECT_FALSE(namedIn(silent, QStringLiteral("audiobookSheetSecondary"))->property("actionable").toBool());
    shoot(QStringLiteral("sheet-no-audio"), 1400);
    EXPECT_THROW(runTask(AudiobookCatalogDownloads::instance().add(
                     AudiobookCatalogItem{QStringLiteral("silent"), QStringLiteral("A Silent Recording"), {}, {}})),
                 AudiobookCatalogNoAudioError);
}

}  // namespace
