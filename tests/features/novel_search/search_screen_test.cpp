#include "core/network/http_types.h"
#include "core/platform/signal_wait.h"
#include "core/theme/theme_mode.h"
#include "core/theme/theme_qml.h"
#include "features/discover/screens/novel_search_model.h"
#include "l10n/localizations.h"
#include "shared/components/ui_switches.h"
#include "support/run_task.h"
#include "support/shot_directory.h"
#include "support/temp_data_dir.h"
#include "support/theme_shots.h"

#include <QJsonArray>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

void qml_register_types_Velmora_Discover();

namespace {

QJsonObject hit(const QString &title, const QString &url)
{
    return QJsonObject{{"title", title}, {"url", url}};
}

// A service stream that sends the given objects, then either ends or stays open until cancelled.
ServerSearchFn cannedStream(QList<QJsonObject> objects, bool stayOpen, bool fail = false)
{
    return [objects, stayOpen, fail](QString, QStringList, std::shared_ptr<CancelToken> cancel,
                                     std::function<void(const QJsonObject &)> on) -> QCoro::Task<> {
        for (const QJsonObject &object : objects)
            on(object);
        if (fail)
            throw std::runtime_error("service unreachable");
        if (stayOpen && cancel && !cancel->isCancelled()) {
            auto wait = signalWithin(cancel.get(), &CancelToken::cancelled, std::chrono::seconds(30));
            co_await wait;
        }
    };
}

const QStringList kHosts{"royalroad.example", "scribblehub.example", "novelfire.example", "wuxiaworld.example", "webnovel.example"};

QList<QJsonObject> runningObjects()
{
    return {QJsonObject{{"event", "start"}, {"sources", QJsonArray::fromStringList(kHosts)}},
            QJsonObject{{"event", "source_done"}, {"source", kHosts[0]},
                        {"results", QJsonArray{hit("The Wandering Inn", "https://royalroad.example/fiction/1"),
                                               hit("Wandering Inn: Side Stories", "https://royalroad.example/fiction/2")}}},
            QJsonObject{{"event", "source_error"}, {"source", kHosts[1]}, {"error", "no_result"}}};
}

QList<QJsonObject> finishedObjects()
{
    QList<QJsonObject> out = runningObjects();
    out << QJsonObject{{"event", "source_done"}, {"source", kHosts[2]},
                       {"results", QJsonArray{hit("Wandering Inn", "https://novelfire.example/n/wandering-inn"),
                                              hit("A Very Long Title About An Inn That Wanders Through Worlds And Never Quite Arrives Anywhere", "https://novelfire.example/n/long")}}}
        << QJsonObject{{"event", "source_done"}, {"source", kHosts[3]}, {"results", QJsonArray{hit("Inn of the Wandering Moon", "")}}}
        << QJsonObject{{"event", "source_done"}, {"source", kHosts[4]}, {"results", QJsonArray{}}}
        << QJsonObject{{"event", "complete"}};
    return out;
}

} // namespace

class SearchScreenTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        registerThemeQml();
        registerComponentsQml();
        registerL10nQml();
        qml_register_types_Velmora_Discover();
        m_engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QObject::connect(&m_engine, &QQmlEngine::warnings, [this](const QList<QQmlError> &list) {
            for (const QQmlError &e : list)
                m_warnings << e.toString();
        });
    }
    // The screen on a model whose search answers from `stream`; the next search would use kHosts.
    std::unique_ptr<QObject> show(NovelSearchModel *model, int width, QVariantMap args = {})
    {
        m_window.resize(width, 760);
        QQmlComponent component(&m_engine);
        component.setData("import QtQuick\nimport Velmora.Discover\nNovelSearchScreen { anchors.fill: parent }",
                          QUrl(QStringLiteral("qrc:/test/Search.qml")));
        std::unique_ptr<QObject> object(component.createWithInitialProperties(
            {{"model", QVariant::fromValue<QObject *>(model)}, {"args", args}}));
        EXPECT_TRUE(object) << component.errorString().toStdString();
        if (auto *item = qobject_cast<QQuickItem *>(object.get()))
            item->setParentItem(m_window.contentItem());
        m_window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&m_window));
        return object;
    }
    std::unique_ptr<NovelSearchModel> model(ServerSearchFn stream)
    {
        SearchNotifierDeps deps;
        deps.serverStream = std::move(stream);
        m_notifier = std::make_shared<SearchNotifier>(deps);
        return std::make_unique<NovelSearchModel>(m_notifier, [] { return kHosts; });
    }
    void shoot(const QString &name, int width)
    {
        saveThemeShots(m_window, shotDirectory("VELMORA_SEARCH_SHOTS", QStringLiteral("search_shots")), QStringLiteral("search"), name, width);
    }

    TempDataDir m_data;
    ScopedAppScope m_scope;
    QQmlEngine m_engine;
    QQuickWindow m_window;
    QStringList m_warnings;
    std::shared_ptr<SearchNotifier> m_notifier;
};

TEST_F(SearchScreenTest, StripStatusesAndResultsAtThreeWidths)
{
    for (int width : {420, 800, 1400}) {
        auto idle = model(cannedStream(finishedObjects(), false));
        auto screen = show(idle.get(), width, {{"asTab", true}});
        auto *status = screen->findChild<QObject *>("stripStatus");
        ASSERT_TRUE(status);
        EXPECT_EQ(status->property("text").toString(), "Will search 5 sources");
        EXPECT_FALSE(screen->findChild<QObject *>("searchBack")->property("visible").toBool());
        shoot("before", width);

        auto running = model(cannedStream(runningObjects(), true));
        screen = show(running.get(), width, {{"initialQuery", "  wandering inn "}, {"asTab", false}});
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_notifier->state().started; }, 3000));
        EXPECT_EQ(screen->findChild<QObject *>("searchField")->property("text").toString(), "wandering inn");
        status = screen->findChild<QObject *>("stripStatus");
        EXPECT_EQ(status->property("text").toString(), "Searching 2 / 5 sources · 1 unavailable");
        shoot("running", width);
        m_notifier->clear();

        auto done = model(cannedStream(finishedObjects(), false));
        screen = show(done.get(), width, {{"initialQuery", "wandering inn"}});
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_notifier->state().isComplete; }, 3000));
        EXPECT_EQ(screen->findChild<QObject *>("stripStatus")->property("text").toString(), "Searched 5 sources · 1 unavailable");
        EXPECT_EQ(m_notifier->state().hits.first().title, "Wandering Inn");
        shoot("results", width);

        auto failing = model(cannedStream({}, false, true));
        screen = show(failing.get(), width, {{"initialQuery", "wandering inn"}});
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_notifier->state().isComplete; }, 3000));
        EXPECT_FALSE(screen->findChild<QObject *>("sourcesStrip")->property("visible").toBool());
        EXPECT_EQ(screen->findChild<QObject *>("searchMessage")->property("text").toString(), "Error: service unreachable");
        shoot("failed", width);
        screen.reset(); // before the models it shows
    }
    EXPECT_TRUE(m_warnings.isEmpty()) << m_warnings.join('\n').toStdString();
}

TEST(NovelSearchModelRules, BrowserLocationsAndChipStatuses)
{
    EXPECT_EQ(NovelSearchModel::browserLocation(""), "");
    EXPECT_EQ(NovelSearchModel::browserLocation("https://a.example/n?x=1&y=2"),
              "/discover/browser?url=https%3A%2F%2Fa.example%2Fn%3Fx%3D1%26y%3D2");
}
