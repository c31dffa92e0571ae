/*
 * Runs the search and browse screens in a real window against scripted data, at several widths,
 * and checks texts, layout, navigation and picture output. Search tests pass a canned stream to
 * model(), which wraps it in a notifier, and then call show(); the screen starts the search from
 * its arguments and the tests wait on the notifier's state. Browse tests use the same window and
 * engine but a scripted repository that records its calls. Screens read their model through a
 * plain pointer, so a screen has to go before its model. QML warnings gather in one list, which
 * several tests require to be empty at the end.
 */
#include "core/logging/log.h"
#include "core/network/http_types.h"
#include "core/platform/signal_wait.h"
#include "core/theme/theme_mode.h"
#include "core/theme/theme_qml.h"
#include "features/add_novel/presentation/add_novel_qml.h"
#include "features/discover/data/discover_sources.h"
#include "features/discover/screens/browse_model.h"
#include "features/discover/screens/novel_search_model.h"
#include "features/discover/screens/search_source_picker_model.h"
#include "l10n/localizations.h"
#include "shared/components/ui_switches.h"
#include "support/design_system_qml.h"
#include "support/find_named.h"
#include "support/run_task.h"
#include "support/shot_directory.h"
#include "support/temp_data_dir.h"
#include "support/theme_shots.h"
#include "support/wait_until.h"

#include <QFont>
#include <QJsonArray>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include "shared/navigation/navigation_requests.h"
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>

#include "source_browse_fake.h"

// This registration function comes from the QML module's build and has no header, so it is
// declared by hand. It must stand outside the unnamed namespace, or it would name a different
// function and fail to link.
void qml_register_types_Velmora_Discover();

namespace {

QJsonObject hit(const QString &title, const QString &url)
{
    return QJsonObject{{"title", title}, {"url", url}};
}

// A service stream that sends the given objects, then either ends or stays open until cancelled.
ServerSearchFn cannedStream(QList<QJsonObject> objects, bool stayOpen, bool fail = false)
{
    // The captures live in the function object and not in the coroutine, so that object must
    // outlive a suspended stream. The parameters are taken by value, which keeps the token and the
    // callback alive across the wait.
    return [objects, stayOpen, fail](QString, QStringList, std::shared_ptr<CancelToken> cancel,
                                     std::function<void(const QJsonObject &)> on) -> QCoro::Task<> {
        // The objects go out without a suspension between them, so no event loop turn can show a
        // state with part of the list delivered.
        for (const QJsonObject &object : objects)
            on(object);
        // Thrown inside a coroutine, the exception is kept in the task and reaches whoever awaits
        // it, after the objects above have been delivered.
        if (fail)
            throw std::runtime_error("service unreachable");
        // A token cancelled during the callbacks has already sent its signal, and waiting for it
        // then would last the full 30 seconds.
        if (stayOpen && cancel && !cancel->isCancelled()) {
            auto wait = signalWithin(cancel.get(), &CancelToken::cancelled, std::chrono::seconds(30));
            co_await wait;
        }
    };
}

// Events refer to these by index, and the "5 sources" in the expected texts is this list's length.
const QStringList kHosts{"royalroad.example", "scribblehub.example", "novelfire.example", "wuxiaworld.example", "webnovel.example"};

// A search caught midway: one source has answered with two hits and one has failed, so 2 of 5 are
// settled and 1 counts as unavailable. There is no "complete" event, so the search stays
// unfinished.
QList<QJsonObject> runningObjects()
{
    return {QJsonObject{{"event", "start"}, {"sources", QJsonArray::fromStringList(kHosts)}},
            QJsonObject{{"event", "source_done"}, {"source", kHosts[0]},
                        {"results", QJsonArray{hit("The Wandering Inn", "https://royalroad.example/fiction/1"),
                                               hit("Wandering Inn: Side Stories", "https://royalroad.example/fiction/2")}}},
            QJsonObject{{"event", "source_error"}, {"source", kHosts[1]}, {"error", "no_result"}}};
}

// Continues the running list until all five sources have reported. It includes a hit with an empty
// address and a source with no hits; the latter still counts as searched, so the one unavailable
// source remains the failed one from the running list.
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

// Fixture shared by the search and browse tests: one QML engine and one window per test, in which
// a test may show several screens in turn.
class SearchScreenTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The program\'s control style, so the buttons read as they do in the program.
        registerDesignSystemQml();
        // The browse screen opens the add-novel sheet, so its types must be known to the engine as
        // well.
        registerAddNovelQml();
        qml_register_types_Velmora_Discover();
        m_engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        // Binding errors do not fail a component's creation; they arrive as warnings. Collecting
        // them lets a test fail on them at its end.
        QObject::connect(&m_engine, &QQmlEngine::warnings, [this](const QList<QQmlError> &list) {
            for (const QQmlError &e : list)
                m_warnings << e.toString();
        });
    }
    // The screen on a model whose search answers from `stream`; the next search would use kHosts.
    // `handedOver`: the arguments are set once the screen is made, as the program's page host does.
    std::unique_ptr<QObject> show(NovelSearchModel *model, int width, QVariantMap args = {}, bool handedOver = false)
    {
        // The height is the same for every width, so layouts differ by width alone.
        m_window.resize(width, 760);
        QQmlComponent component(&m_engine);
        component.setData("import QtQuick\nimport Velmora.Discover\nNovelSearchScreen { anchors.fill: parent }",
                          QUrl(QStringLiteral("qrc:/test/Search.qml")));
        // Given as an initial property, the model is in place before the screen's bindings are
        // first evaluated; set later, they would run once against null.
        QVariantMap initial{{"model", QVariant::fromValue<QObject *>(model)}};
        if (!handedOver)
            initial.insert("args", args);
        std::unique_ptr<QObject> object(component.createWithInitialProperties(initial));
        EXPECT_TRUE(object) << component.errorString().toStdString();
        // Here the screen has already been completed without arguments, so it must react to the
        // change and cannot rely on its start-up code.
        if (object && handedOver)
            object->setProperty("args", args);
        // This sets the visual parent and leaves ownership with the returned pointer. Until this
        // line the screen has no parent to fill and so no size.
        if (auto *item = qobject_cast<QQuickItem *>(object.get()))
            item->setParentItem(m_window.contentItem());
        m_window.show();
        // Layout and drawing need an exposed window, so sizes and pictures taken earlier would
        // mean nothing.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&m_window, kPatienceMs));
        return object;
    }
    // Each call replaces m_notifier, so checks on it concern the model made last. A test that
    // shows several models must finish with one before asking for the next.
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

    // Declared before the scope, so the data directory is made first and removed after the scope
    // has gone.
    TempDataDir m_data;
    ScopedAppScope m_scope;
    QQmlEngine m_engine;
    QQuickWindow m_window;
    QStringList m_warnings;
    std::shared_ptr<SearchNotifier> m_notifier;
};

// Takes one width at a time through idle, running, finished, failed and offline searches, each
// with its own model and screen.
TEST_F(SearchScreenTest, StripStatusesAndResultsAtThreeWidths)
{
    for (int width : {420, 800, 1400}) {
        auto idle = model(cannedStream(finishedObjects(), false));
        // Later models are declared after this pointer and would be destroyed before it at the end
        // of the loop body, which is why the screen is reset by hand there.
        auto screen = show(idle.get(), width, {{"asTab", true}});
        auto *status = screen->findChild<QObject *>("stripStatus");
        ASSERT_TRUE(status);
        // Nothing has been searched yet, so this count comes from the host list handed to the
        // model and not from a stream event.
        EXPECT_EQ(status->property("text").toString(), "Will search 5 sources");
        EXPECT_FALSE(screen->findChild<QObject *>("searchBack")->property("visible").toBool());
        shoot("before", width);

        auto running = model(cannedStream(runningObjects(), true));
        // The new screen is built before the assignment destroys the old one. Pointers found in
        // the old screen are dead afterwards, so the status label is looked up again.
        screen = show(running.get(), width, {{"initialQuery", "  wandering inn "}, {"asTab", false}});
        ASSERT_TRUE(waitUntil([&] { return m_notifier->state().started; }));
        // The field shows the trimmed query, not the text as it was passed in.
        EXPECT_EQ(screen->findChild<QObject *>("searchField")->property("text").toString(), "wandering inn");
        status = screen->findChild<QObject *>("stripStatus");
        // The failed source counts towards the 2 as well as being named unavailable: one done plus
        // one error.
        EXPECT_EQ(status->property("text").toString(), "Searching 2 / 5 sources · 1 unavailable");
        shoot("running", width);
        // This stream is still open, so its search is cleared while m_notifier still refers to it;
        // the next model() call replaces that pointer.
        m_notifier->clear();

        auto done = model(cannedStream(finishedObjects(), false));
        screen = show(done.get(), width, {{"initialQuery", "wandering inn"}});
        ASSERT_TRUE(waitUntil([&] { return m_notifier->state().isComplete; }));
        EXPECT_EQ(screen->findChild<QObject *>("stripStatus")->property("text").toString(), "Searched 5 sources · 1 unavailable");
        // The exact match came from the third source, after two longer titles from the first, so
        // hits are ranked and not kept in order of arrival.
        EXPECT_EQ(m_notifier->state().hits.first().title, "Wandering Inn");
        shoot("results", width);

        // The stream fails before sending even a "start", so there are no sources to report on and
        // the strip gives way to the message.
        auto failing = model(cannedStream({}, false, true));
        screen = show(failing.get(), width, {{"initialQuery", "wandering inn"}});
        ASSERT_TRUE(waitUntil([&] { return m_notifier->state().isComplete; }));
        EXPECT_FALSE(screen->findChild<QObject *>("sourcesStrip")->property("visible").toBool());
        EXPECT_EQ(screen->findChild<QObject *>("searchMessage")->property("text").toString(), "Error: service unreachable");
        // A null result means no such item exists at all, which is stricter than finding it
        // hidden.
        EXPECT_EQ(screen->findChild<QQuickItem *>("searchRetry"), nullptr) << "a failed search offers no retry control";
        shoot("failed", width);

        // No answer at all: a sentence, the request and its host only in the log; submitting again searches again.
        int opened = 0;
        // The co_return further down makes this a coroutine, so the exception lands in its task
        // and does not escape to the caller. The counter is held by reference and must outlive the
        // model.
        auto offline = model([&opened](QString, QStringList, std::shared_ptr<CancelToken>, std::function<void(const QJsonObject &)> on) -> QCoro::Task<> {
            // The first search throws before it sends anything; later ones deliver the finished
            // list, so one model goes from failure to success.
            if (opened++ == 0) {
                RequestOptions request;
                request.method = QStringLiteral("POST");
                request.path = QStringLiteral("https://api.velmora.example/search");
                throw HttpRequestError(HttpErrorKind::ConnectionError, request, std::nullopt, QStringLiteral("Host api.velmora.example not found"));
            }
            for (const QJsonObject &object : finishedObjects())
                on(object);
            co_return;
        });
        // Must exist before the screen is shown, since showing it starts the search whose failure
        // is logged.
        LogCapture log;
        screen = show(offline.get(), width, {{"initialQuery", "wandering inn"}});
        ASSERT_TRUE(waitUntil([&] { return m_notifier->state().isComplete; }));
        EXPECT_EQ(screen->findChild<QObject *>("searchMessage")->property("text").toString(),
                  "Error: Please check your connection and try again.");
        EXPECT_TRUE(log.contains("api.velmora.example not found")) << log.lines().join(QChar(0x0a)).toStdString();
        shoot("offline", width);
        // No text is typed: the field still holds the query from the arguments, and submitting
        // sends it again.
        QMetaObject::invokeMethod(screen.get(), "submit");
        // isComplete may still be true from the failed search, so the wait also asks for hits,
        // which only the second search brings.
        ASSERT_TRUE(waitUntil([&] { return m_notifier->state().isComplete && !m_notifier->state().hits.isEmpty(); }));
        EXPECT_EQ(opened, 2);
        EXPECT_FALSE(screen->findChild<QObject *>("searchMessage")->property("visible").toBool());
        screen.reset(); // before the models it shows
    }
    // Checked once the last screen is gone, so warnings raised while screens are torn down count
    // too.
    EXPECT_TRUE(m_warnings.isEmpty()) << m_warnings.join('\n').toStdString();
}

// Emits the hit's click signal directly, so this covers what the screen does with a click and not
// where the pointer lands.
TEST_F(SearchScreenTest, TappingAHitOpensItsPageInTheBrowser)
{
    auto done = model(cannedStream(finishedObjects(), false));
    auto screen = show(done.get(), 800, {{"initialQuery", "wandering inn"}});
    ASSERT_TRUE(waitUntil([&] { return m_notifier->state().isComplete; }));
    QObject *hit = nullptr;
    // The completed state can come before the list has made its rows, so the row is polled for.
    ASSERT_TRUE(waitUntil([&] { return (hit = findNamed(screen.get(), "searchHit")) != nullptr; }));
    // The navigation object is shared by the whole program, so the spy starts just before the
    // click and counts nothing earlier.
    QSignalSpy pushes(&NavigationRequests::instance(), &NavigationRequests::pushRequested);
    QMetaObject::invokeMethod(hit, "clicked");
    ASSERT_EQ(pushes.count(), 1);
    EXPECT_TRUE(pushes.first().first().toString().startsWith("/discover/browser?url=https%3A%2F%2F"))
        << pushes.first().first().toString().toStdString();
    screen.reset();
    EXPECT_TRUE(m_warnings.isEmpty()) << m_warnings.join('\n').toStdString();
}

// Covers both uses of late arguments: a query must start its search, and a tab must neither take
// the focus nor search.
TEST_F(SearchScreenTest, ArgumentsHandedOverAfterTheScreenIsMadeStillSearchOnceAndKeepTheTabUnfocused)
{
    auto done = model(cannedStream(finishedObjects(), false));
    auto screen = show(done.get(), 800, {{"initialQuery", "  wandering inn "}, {"asTab", false}}, true);
    ASSERT_TRUE(waitUntil([&] { return m_notifier->state().isComplete; }));
    EXPECT_EQ(m_notifier->state().query, "wandering inn");
    EXPECT_EQ(screen->findChild<QObject *>("searchField")->property("text").toString(), "wandering inn");
    // The screen goes now, while its model is alive; the pointer is then free for the next one.
    screen.reset();

    auto idle = model(cannedStream(finishedObjects(), false));
    screen = show(idle.get(), 800, {{"asTab", true}}, true);
    EXPECT_FALSE(screen->findChild<QObject *>("searchField")->property("focus").toBool());
    // m_notifier now belongs to the idle model, so the finished search above cannot affect this
    // check.
    EXPECT_FALSE(m_notifier->state().started);
    // The idle model was declared after the screen pointer and would otherwise be destroyed first.
    screen.reset();
}

TEST_F(SearchScreenTest, TheStripHintStandsLevelWithItsBulbOnAScreenMadeAfterASearch)
{
    // The search tab opened while another page's search has finished shows the same strip at once.
    for (int width : {960, 600}) {
        auto done = model(cannedStream(finishedObjects(), false));
        auto first = show(done.get(), width, {{"initialQuery", "wandering inn"}});
        ASSERT_TRUE(waitUntil([&] { return m_notifier->state().isComplete; }));
        // Hidden but kept alive, so the second screen is made on a model that already holds a
        // finished search.
        first->setProperty("visible", false);
        auto tab = show(done.get(), width, {{"asTab", true}});
        // Gives the new screen's first layout passes time to run before positions are read.
        QTest::qWait(100);
        auto *hint = qobject_cast<QQuickItem *>(findNamed(tab.get(), "stripHint"));
        auto *bulb = qobject_cast<QQuickItem *>(findNamed(tab.get(), "stripHintIcon"));
        ASSERT_TRUE(hint && bulb);
        // The arithmetic below finds the middle of a single line; a wrapped hint would make it
        // meaningless.
        ASSERT_EQ(hint->property("lineCount").toInt(), 1) << width;
        // The middle of the drawn line, wherever the label's box ends up, is level with the bulb's middle.
        const qreal content = hint->property("contentHeight").toReal();
        // Text may be drawn at the top of its box or centred in it. With a height of 40, paddings
        // of 4 and content of 16, inner is 32: the line's middle lies 8 below the top padding, or
        // 8 + 8 = 16 when centred.
        const qreal inner = hint->height() - hint->property("topPadding").toReal() - hint->property("bottomPadding").toReal();
        const bool centred = hint->property("verticalAlignment").toInt() == Qt::AlignVCenter;
        const qreal line = hint->mapToScene(QPointF(0, hint->property("topPadding").toReal())).y()
            + (centred ? (inner - content) / 2 : 0) + content / 2;
        // Both middles are in scene coordinates, so they compare even if the two items have
        // different parents.
        const qreal bulbMiddle = bulb->mapToScene(QPointF(0, bulb->height() / 2)).y();
        EXPECT_NEAR(line, bulbMiddle, 2.0) << "width " << width << ", label box " << hint->height() << " for a line of " << content;
        tab.reset();
        first.reset();
    }
    EXPECT_TRUE(m_warnings.isEmpty()) << m_warnings.join('\n').toStdString();
}

TEST(NovelSearchModelRules, BrowserLocationsAndChipStatuses)
{
    // An empty address gives an empty location, not a browser page with nothing to open.
    EXPECT_EQ(NovelSearchModel::browserLocation(""), "");
    // The ?, = and & of the address are encoded too; left bare, "&y=2" would read as a second
    // parameter of the browser location.
    EXPECT_EQ(NovelSearchModel::browserLocation("https://a.example/n?x=1&y=2"),
              "/discover/browser?url=https%3A%2F%2Fa.example%2Fn%3Fx%3D1%26y%3D2");
}

namespace {

// Makes `count` novels numbered from `from`, so a second page continues the keys: (24, 6) gives
// n24 to n29. Titles repeat after eight while keys stay distinct.
QList<NovelPreview> browseNovels(int from, int count)
{
    QList<NovelPreview> out;
    const QStringList titles{"The Wandering Inn", "Mother of Learning", "A Practical Guide to Evil", "Worm",
                             "Super Supportive", "Beware of Chicken", "Azarinth Healer", "He Who Fights with Monsters"};
    for (int i = from; i < from + count; ++i)
        out << NovelPreview::fromJson(QJsonObject{{"novel_key", QStringLiteral("n%1").arg(i)}, {"title", titles[i % titles.size()]}});
    return out;
}

} // namespace

// Adds a scripted repository and a changeable host list to the search fixture, whose window,
// engine, warnings and pictures it reuses.
class BrowseScreenTest : public SearchScreenTest
{
protected:
    // `handedOver`: the arguments are set once the screen is made, as the program's page host does.
    std::unique_ptr<QObject> showBrowse(BrowseModel *model, int width, bool handedOver = false)
    {
        m_window.resize(width, 760);
        QQmlComponent component(&m_engine);
        component.setData("import QtQuick\nimport Velmora.Discover\nBrowseScreen { anchors.fill: parent }",
                          QUrl(QStringLiteral("qrc:/test/Browse.qml")));
        const QVariantMap args{{"sourceId", "royalroad.example"}};
        QVariantMap initial{{"model", QVariant::fromValue<QObject *>(model)}};
        if (!handedOver)
            initial.insert("args", args);
        std::unique_ptr<QObject> object(component.createWithInitialProperties(initial));
        EXPECT_TRUE(object) << component.errorString().toStdString();
        if (object && handedOver)
            object->setProperty("args", args);
        if (auto *item = qobject_cast<QQuickItem *>(object.get()))
            item->setParentItem(m_window.contentItem());
        m_window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&m_window, kPatienceMs));
        return object;
    }
    // Sets the text without key events, so nothing is submitted; a test calls submit itself.
    void typeInto(QObject *screen, const QString &text)
    {
        screen->findChild<QObject *>("browseSearchField")->setProperty("text", text);
    }
    // Lives for the whole test, so its call lists grow from one width to the next and checks
    // compare against an earlier size.
    ScriptedDiscoverRepository m_repo;
    // No value means the source list is not there yet, which the title treats differently from a
    // list that lacks the source.
    std::optional<QStringList> m_hosts;
};

TEST_F(BrowseScreenTest, GridPagesTitleAndOneSourceSearchAtThreeWidths)
{
    // The flag beside each page says whether more follow: page 1 has 24 novels and a successor,
    // page 2 has 6 and ends the list.
    m_repo.pages = {{1, {true, browseNovels(0, 24)}}, {2, {false, browseNovels(24, 6)}}};
    m_repo.hits = {NovelSearchResult{"Wandering Inn Fan Guide", "https://royalroad.example/fiction/9"},
                   NovelSearchResult{"The Wandering Inn", "https://royalroad.example/fiction/1"},
                   NovelSearchResult{"Inn Without Address", ""}};
    // With 12 at each side and gaps of 8, the cells come out near 127, 149 and 165 wide. At 800,
    // for example: (800 - 24 - 4 * 8) / 5 = 148.8.
    const QMap<int, int> columns{{420, 3}, {800, 5}, {1400, 8}};
    for (int width : {420, 800, 1400}) {
        // Back to "not there yet", since the previous width left a list behind.
        m_hosts.reset();
        BrowseModel model(BrowseModel::Deps{&m_repo, [this] { return m_hosts; }});
        auto screen = showBrowse(&model, width);
        auto *title = screen->findChild<QObject *>("browseTitle");
        EXPECT_EQ(title->property("text").toString(), "royalroad.example") << "the id while the list has no value";
        ASSERT_TRUE(waitUntil([&] { return model.novels().size() == 24; }));
        m_hosts = QStringList{"other.example"};
        // The list is a plain member that tells nobody of changes, so the signal is sent by hand
        // to make the title read it again.
        emit model.titleChanged();
        EXPECT_EQ(title->property("text").toString(), "");
        EXPECT_EQ(screen->findChild<QObject *>("browseSearchField")->property("placeholderText").toString(), "Search …");
        m_hosts = QStringList{"royalroad.example"};
        emit model.titleChanged();
        auto *grid = screen->findChild<QObject *>("browseGrid");
        EXPECT_EQ(grid->property("columns").toInt(), columns[width]);
        // The view lays out as many cells in the first row as the rule gives columns.
        const auto cellAt = [grid](int index) {
            // Stays null while the view has not made the cell, which is why callers poll before
            // they use the result.
            QQuickItem *item = nullptr;
            QMetaObject::invokeMethod(grid, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, item), Q_ARG(int, index));
            return item;
        };
        // Waits for the three cells compared next: at 420 these are 0 and 2, the ends of the first
        // row, and 3, which opens the second.
        ASSERT_TRUE(waitUntil([&] { return cellAt(0) && cellAt(columns[width] - 1) && cellAt(columns[width]); }));
        EXPECT_EQ(cellAt(columns[width] - 1)->y(), cellAt(0)->y());
        EXPECT_GT(cellAt(columns[width])->y(), cellAt(0)->y());
        // Cells 8 apart across, the row spanning the grid's whole width (the screen less 12 on each side).
        {
            QQuickItem *first = cellAt(0);
            QQuickItem *second = cellAt(1);
            QQuickItem *last = cellAt(columns[width] - 1);
            EXPECT_NEAR(second->x() - (first->x() + first->width()), 8, 0.01) << width;
            // Cell positions are relative to the grid's content, so the right edge is the grid's
            // width: 396 in a window of 420.
            EXPECT_NEAR(last->x() + last->width(), width - 24, 0.01) << width;
        }
        // A title too long for one line takes the two lines its block holds.
        if (width == 420) {
            // Cell 2 holds the third title in the list, which wraps at this width.
            auto *cardTitle = cellAt(2)->findChild<QObject *>("browseCardTitle");
            ASSERT_TRUE(cardTitle);
            EXPECT_EQ(cardTitle->property("text").toString(), "A Practical Guide to Evil");
            EXPECT_EQ(cardTitle->property("lineCount").toInt(), 2);
        }
        QTest::qWait(300);
        shoot("browse-grid", width);

        // Page 2 only once the grid is scrolled near its end; after the last page the progress cell goes.
        const QList<int> pagesBefore = m_repo.browseCalls;
        // Looks at the last call because the list also holds the calls of earlier widths.
        EXPECT_EQ(pagesBefore.last(), 1) << "no page asked without a scroll";
        EXPECT_EQ(grid->property("count").toInt(), 25) << "24 novels and the progress cell";
        // As a reader dragging the grid to its end (the view learns its full height as rows are made).
        const auto toEnd = [grid] {
            grid->setProperty("contentY", grid->property("contentHeight").toDouble() - grid->property("height").toDouble());
        };
        // The scroll is repeated on each poll, since the content height can grow as rows are made
        // and one jump might stop short of the end.
        ASSERT_TRUE(waitUntil([&] { toEnd(); return model.novels().size() == 30; }));
        QTest::qWait(50);
        // A grid reset by the arriving page would jump back to 0.
        EXPECT_GT(grid->property("contentY").toDouble(), 0) << "the grid keeps its place when a page arrives";
        // Skips the calls made before scrolling. Page 2 appears once although the scroll was
        // repeated, so a load in progress is not asked for again.
        EXPECT_EQ(m_repo.browseCalls.mid(pagesBefore.size()), QList<int>{2});
        EXPECT_FALSE(model.hasMore());
        EXPECT_EQ(grid->property("count").toInt(), 30);

        // One letter shows the results view with "No results" before anything is sent; blanks send nothing.
        typeInto(screen.get(), "w");
        auto *message = screen->findChild<QObject *>("browseSearchMessage");
        EXPECT_TRUE(message->property("visible").toBool());
        EXPECT_EQ(message->property("text").toString(), "No results");
        typeInto(screen.get(), "   ");
        // Blanks are refused, yet they are text in the field, so the results view stays open.
        EXPECT_FALSE(model.submit("   "));
        EXPECT_TRUE(model.searchMode());
        // Searches of earlier widths are in the list too, so the check is on the increase.
        const qsizetype sent = m_repo.searchCalls.size();
        typeInto(screen.get(), "wandering inn");
        QMetaObject::invokeMethod(screen.get(), "submit");
        ASSERT_TRUE(waitUntil([&] { return model.hits().size() == 3; }));
        EXPECT_EQ(m_repo.searchCalls.size(), sent + 1);
        // Ranked: the title that opens with the query, then the one that ends with it, then a partial match.
        QStringList order;
        for (const QVariant &row : model.hits())
            order << row.toMap().value("title").toString();
        EXPECT_EQ(order, (QStringList{"Wandering Inn Fan Guide", "The Wandering Inn", "Inn Without Address"}));
        QTest::qWait(100);
        shoot("browse-search", width);
        QMetaObject::invokeMethod(screen.get(), "closeSearch");
        EXPECT_FALSE(model.searchMode());
        EXPECT_TRUE(screen->findChild<QObject *>("browseGrid")->property("visible").toBool());
        screen.reset();
    }
    EXPECT_TRUE(m_warnings.isEmpty()) << m_warnings.join('\n').toStdString();
}

// The screen first exists without a source and must wait for one before it asks for a page.
TEST_F(BrowseScreenTest, ArgumentsHandedOverAfterTheScreenIsMadeBrowseTheirSource)
{
    m_repo.pages = {{1, {false, browseNovels(0, 6)}}};
    BrowseModel model(BrowseModel::Deps{&m_repo, [this] { return m_hosts; }});
    auto screen = showBrowse(&model, 800, true);
    ASSERT_TRUE(waitUntil([&] { return model.novels().size() == 6; }));
    EXPECT_EQ(screen->findChild<QObject *>("browseTitle")->property("text").toString(), "royalroad.example");
    // A request made before the arguments came would show as an extra entry in this list.
    EXPECT_EQ(m_repo.browseSources, QStringList{"royalroad.example"}) << "nothing is asked for without the source";
    screen.reset();
}

TEST_F(BrowseScreenTest, AFailedFirstPageShowsTheErrorInPlaceOfTheGrid)
{
    m_repo.failPageOnce = 1;
    // The host list never arrives here; browsing does not depend on it.
    BrowseModel model(BrowseModel::Deps{&m_repo, [] { return std::optional<QStringList>(); }});
    auto screen = showBrowse(&model, 800);
    ASSERT_TRUE(waitUntil([&] { return model.error() != ""; }));
    auto *error = screen->findChild<QObject *>("browseError");
    EXPECT_TRUE(error->property("visible").toBool());
    EXPECT_EQ(error->property("text").toString(), "Error: page 1 unavailable");
    EXPECT_FALSE(screen->findChild<QObject *>("browseGrid")->property("visible").toBool());
}

TEST_F(BrowseScreenTest, OfflineThePageAndTheSearchSayWhatHappenedWithNoRetryControl)
{
    m_repo.pages = {{1, {false, browseNovels(0, 3)}}};
    m_repo.hits = {NovelSearchResult{"The Wandering Inn", "https://royalroad.example/fiction/1"}};
    // Makes one request fail as offline; it is set again below for the search.
    m_repo.offlineOnce = true;
    BrowseModel model(BrowseModel::Deps{&m_repo, [] { return std::optional<QStringList>(); }});
    // Created before the screen, because showing it asks for the first page.
    LogCapture log;
    auto screen = showBrowse(&model, 800);
    ASSERT_TRUE(waitUntil([&] { return model.error() != ""; }));
    auto *error = screen->findChild<QObject *>("browseError");
    EXPECT_TRUE(error->property("visible").toBool());
    // A sentence, never the request or the host; those are in the log.
    EXPECT_EQ(error->property("text").toString(), "Error: Please check your connection and try again.");
    EXPECT_TRUE(log.contains("royalroad.example not found")) << log.lines().join(QChar(0x0a)).toStdString();
    EXPECT_EQ(screen->findChild<QQuickItem *>("browseRetry"), nullptr) << "the reader leaves and reopens the source instead";
    // A single call: the failure does not trigger another attempt by itself.
    EXPECT_EQ(m_repo.browseCalls, (QList<int>{1}));

    m_repo.offlineOnce = true;
    typeInto(screen.get(), "wandering inn");
    QMetaObject::invokeMethod(screen.get(), "submit");
    ASSERT_TRUE(waitUntil([&] { return model.searchPhase() == "error"; }));
    auto *message = screen->findChild<QObject *>("browseSearchMessage");
    EXPECT_EQ(message->property("text").toString(), "Error: Please check your connection and try again.");
    EXPECT_EQ(screen->findChild<QQuickItem *>("browseSearchRetry"), nullptr);
    // The error stays until the next search, which the field's own submit sends.
    QMetaObject::invokeMethod(screen.get(), "submit");
    ASSERT_TRUE(waitUntil([&] { return model.hits().size() == 1; }));
    // The same query is sent twice, so a failed search does not make the model treat a repeat as
    // already answered.
    EXPECT_EQ(m_repo.searchCalls, (QStringList{"wandering inn", "wandering inn"}));
    EXPECT_FALSE(message->property("visible").toBool());
    screen.reset();
}

// Uses a real mouse click, so the card's position and its input handling are covered as well as
// the signal.
TEST_F(BrowseScreenTest, TappingANovelOpensTheAddNovelSheet)
{
    m_repo.pages = {{1, {false, browseNovels(0, 3)}}};
    BrowseModel model(BrowseModel::Deps{&m_repo, [] { return std::optional<QStringList>(); }});
    auto screen = showBrowse(&model, 800);
    ASSERT_TRUE(waitUntil([&] { return model.novels().size() == 3; }));
    auto *grid = screen->findChild<QObject *>("browseGrid");
    QQuickItem *first = nullptr;
    // The view lays the arrived rows out on its next polish.
    ASSERT_TRUE(waitUntil([&] {
        QMetaObject::invokeMethod(grid, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, first), Q_ARG(int, 0));
        // Checking the key confirms that the cell carries the first novel's data before it is
        // clicked.
        return first && first->property("novelKey").toString() == "n0";
    }));
    // Aims at the middle of the card, 40 below its top edge, in the window's coordinates.
    QTest::mouseClick(&m_window, Qt::LeftButton, {}, first->mapToScene(QPointF(first->width() / 2, 40)).toPoint());
    // The property is empty until a card is clicked, so a value shows that the click was received.
    ASSERT_TRUE(waitUntil([&] { return screen->property("addSheet").value<QObject *>() != nullptr; }));
    auto *sheet = screen->property("addSheet").value<QObject *>();
    EXPECT_TRUE(waitUntil([&] { return sheet->property("opened").toBool(); }));
    QMetaObject::invokeMethod(sheet, "close");
    screen.reset();
}

// Follows the picker from opening to closing with real source data, a starred source that cannot
// be searched, and a finished search to run again.
TEST_F(SearchScreenTest, PickerListsStarsAndReRunsTheSearchAfterClosing)
{
    ScriptedDiscoverRepository repo;
    SourceModel a, b, c;
    a.host = "royalroad.example"; a.baseUrl = "https://royalroad.example/"; a.displayName = "Royal Road"; a.isTop = true;
    b.host = "scribblehub.example"; b.baseUrl = "https://scribblehub.example/"; b.displayName = "Scribble Hub";
    c.host = "quiet.example"; c.baseUrl = "https://quiet.example/"; c.displayName = "Quiet Archive";
    repo.sources = {a, b, c};
    DiscoverSources::Deps deps;
    deps.repository = &repo;
    deps.showHiddenRemote = [] { return true; };
    deps.watchFavorites = false;
    DiscoverSources sources(m_scope.scope().prefs(), deps);
    // Runs the load to its end, so the three sources are present before one is starred.
    runTask(sources.loaded());
    sources.setFavorites({"quiet.example"});
    PlanEntry quiet;
    quiet.host = "quiet.example";
    quiet.mode = ClientSearchMode::unsupported;
    QStringList warmed;
    // The screen makes the picker's model itself, so its dependencies are supplied through this
    // factory. It refers to locals of the test and must be cleared before they go.
    SearchSourcePickerModel::defaultDeps() = [&] {
        return SearchSourcePickerModel::Deps{&sources,
                                             [quiet](const QString &host) {
                                                 return host == quiet.host ? std::optional(quiet) : std::nullopt;
                                             },
                                             [&warmed](QStringList hosts) -> QCoro::Task<> {
                                                 // Records the hosts given for warming; the wait
                                                 // below expects all three, the unsupported one
                                                 // included.
                                                 warmed = hosts;
                                                 co_return;
                                             },
                                             nullptr};
    };
    for (int width : {420, 800, 1400}) {
        auto done = model(cannedStream(finishedObjects(), false));
        auto screen = show(done.get(), width, {{"initialQuery", "wandering inn"}});
        ASSERT_TRUE(waitUntil([&] { return m_notifier->state().isComplete; }));
        QVariant sheetValue;
        // A QML function hands its result back as a QVariant, so the return argument must have
        // that type and the sheet is unpacked afterwards.
        QMetaObject::invokeMethod(screen.get(), "openSourcePicker", Q_RETURN_ARG(QVariant, sheetValue));
        auto *sheet = sheetValue.value<QObject *>();
        ASSERT_TRUE(sheet);
        QTest::qWait(400);
        // The sheet may get its model some time after it opens, so the model is polled for before
        // it is read.
        settleUntil([&] { return bool(qobject_cast<SearchSourcePickerModel *>(sheet->property("model").value<QObject *>())); });
        auto *picker = qobject_cast<SearchSourcePickerModel *>(sheet->property("model").value<QObject *>());
        ASSERT_TRUE(picker);
        ASSERT_TRUE(waitUntil([&] { return warmed.size() == 3; }));
        const QVariantList rows = picker->entries();
        ASSERT_EQ(rows.size(), 3);
        // The star puts this source ahead of the top one and also keeps it listed although it
        // cannot be searched.
        EXPECT_EQ(rows[0].toMap().value("host").toString(), "quiet.example");
        EXPECT_TRUE(rows[0].toMap().value("unsupported").toBool());
        // A sheet opening at 70 % of the screen: the centred dialog is 70 % of the window high however few
        // rows it lists (never the height of its rows), and its rows scroll inside it.
        const double room = sheet->property("roomHeight").toDouble();
        ASSERT_GT(room, 0.0);
        // With a room of 760, for instance, the dialog would be 532 high; one pixel is allowed for
        // rounding.
        EXPECT_NEAR(sheet->property("height").toDouble(), std::round(room * 0.7), 1.0) << "width " << width;
        EXPECT_TRUE(findNamed(sheet->property("contentItem").value<QObject *>(), "pickerList")) << "width " << width;
        shoot("picker", width);

        // Closing it runs the finished search again about 150 ms later.
        QSignalSpy searches(m_notifier.get(), &SearchNotifier::stateChanged);
        QMetaObject::invokeMethod(sheet, "close");
        // The first search left isComplete true, so a change of state must be seen before
        // completion means anything. The spy exists before the close, so it cannot miss that
        // change.
        ASSERT_TRUE(waitUntil([&] { return searches.size() > 0; }));
        ASSERT_TRUE(waitUntil([&] { return m_notifier->state().isComplete; }));
        screen.reset();
    }
    // Cleared while the sources and the recorded hosts still exist, so a picker made by a later
    // test cannot reach them.
    SearchSourcePickerModel::defaultDeps() = nullptr;
    EXPECT_TRUE(m_warnings.isEmpty()) << m_warnings.join('\n').toStdString();
}
