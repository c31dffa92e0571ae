// The reader screen under xvfb-run (same run, side by side):
// - opening the chapter drawer over 5,000 chapters with the current one centred, beside a plain ListView of the
//   same titles positioned at the same row;
// - the route to the first painted text of a stored chapter, beside a plain page showing the same text in one
//   Text item.
// Each iteration ends with a rendered frame (grabWindow), so both sides pay for painting.

#include "core/state/app_scope.h"
#include "core/theme/theme_qml.h"
#include "features/downloads/presentation/downloads_presentation.h"
#include "features/library/presentation/library_qml.h"
#include "features/reader/presentation/sheets/reader_sheets_qml.h"
#include "features/reader/screen/chapter_drawer_model.h"
#include "features/reader/screen/reader_screen_controller.h"
#include "features/reader/screen/reader_screen_qml.h"
#include "features/reader/surfaces/paginated/paginated_reader_model.h"
#include "features/reader/surfaces/reader_surfaces_qml.h"
#include "features/reader_screen/fake_reader_session.h"
#include "l10n/localizations.h"
#include "shared/components/ui_switches.h"
#include "support/temp_data_dir.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStringListModel>
#include "bench_run.h"
#include <benchmark/benchmark.h>

namespace {

// At the plain list's 48 px a row, row 4050 starts 194,400 px down, far outside the first
// screenful.
constexpr int kChapters = 5000;
constexpr int kCurrent = 4050;

struct NullWakeLock final : ReaderWakeLock {
    void acquire(const void *) override {}
    void release(const void *) override {}
};

// Stands in for the drawer's list source. It awaits nothing, so loading costs no more than
// building the rows. Indexes count from 0 and titles from 1: row 4050 reads "Chapter 4051".
QCoro::Task<QList<ChapterInfo>> benchList(QString)
{
    QList<ChapterInfo> out;
    out.reserve(kChapters);
    for (int i = 0; i < kChapters; ++i)
        out.append({i, QStringLiteral("Chapter %1: The long road to the river crossing").arg(i + 1), i % 3 == 0});
    co_return out;
}

// The wording must stay the same as in benchList(), so that both lists lay out equal text.
QStringList benchTitles()
{
    QStringList out;
    for (int i = 0; i < kChapters; ++i)
        out << QStringLiteral("Chapter %1: The long road to the river crossing").arg(i + 1);
    return out;
}

QString storedChapter()
{
    QStringList p;
    for (int i = 0; i < 60; ++i)
        p << QStringLiteral("Far below, the water moved like a slow thought, carrying leaves and the reflections of "
                            "windows where other people were still awake, still arguing, still writing letters.");
    return p.join(QLatin1Char('\n'));
}

// The engine and window are shared by the benchmarks, so their start-up is not repeated per
// iteration. Member order matters: destruction runs in reverse, so the window goes before the
// engine, and the application scope and its data directory outlast both.
struct Env {
    Env()
    {
        registerL10nQml();
        registerThemeQml();
        registerComponentsQml();
        registerReaderSurfacesQml();
        registerReaderSheetsQml();
        registerDownloadsQml();
        registerLibraryQml();
        registerReaderScreenQml();
        CurrentLocalizations::instance().setSystemLocale(L10nLocale{QStringLiteral("en"), {}, {}});
        // Replaces a source shared by the drawer models, so it has to be in place before the first
        // drawer is created.
        ChapterDrawerModel::listSource() = benchList;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        window.resize(800, 820);
        window.show();
    }
    TempDataDir data;
    ScopedAppScope scope;
    QQmlEngine engine;
    QQuickWindow window;
    ReaderSpeech speech;
    NullWakeLock lock;
};

// Created on first use rather than as a static object, because its window needs the
// QGuiApplication that main() constructs.
Env *g_env = nullptr;

Env &env()
{
    if (!g_env)
        g_env = new Env;
    return *g_env;
}

// The caller owns the result. The speech and wake lock pointers lead into the Env, so a controller
// must be destroyed before it. Paginated mode is required by BM_RouteToFirstText, which waits on a
// PaginatedReaderModel.
ReaderScreenController *makeController(const std::shared_ptr<FakeReaderSession> &session)
{
    auto *c = new ReaderScreenController;
    c->setSession(session);
    c->setSpeech(&env().speech);
    c->setWakeLock(&env().lock);
    ReaderPrefs prefs;
    prefs.scrollMode = QStringLiteral("paginated");
    prefs.pageTurnStyle = QStringLiteral("slide");
    c->setPrefs(prefs);
    return c;
}

void BM_DrawerOpen(benchmark::State &state)
{
    Env &e = env();
    // Loaded outside the timed loop, so an iteration measures creating and filling the drawer and
    // not compiling its QML.
    QQmlComponent component(&e.engine, QUrl(QStringLiteral("qrc:/qt/qml/Velmora/Reader/Screen/qml/ChapterListDrawer.qml")));
    if (!component.isReady()) {
        state.SkipWithError(component.errorString().toUtf8().constData());
        return;
    }
    auto session = std::make_shared<FakeReaderSession>();
    ReaderScreenController *controller = makeController(session);
    controller->setArgs({{"novelKey", "n1"}, {"index", kCurrent}});
    controller->start();
    session->showChapter(kCurrent, false, kChapters);
    for (auto _ : state) {
        // Destroyed at the end of each iteration, also on break, so the next one opens a fresh
        // drawer. The controller is reused and outlives them all.
        std::unique_ptr<QObject> root(
            component.createWithInitialProperties({{QStringLiteral("controller"), QVariant::fromValue(controller)}}));
        auto *item = qobject_cast<QQuickItem *>(root.get());
        // Without a parent item in the window's scene the drawer would not be drawn by
        // grabWindow().
        item->setParentItem(e.window.contentItem());
        item->setSize(QSizeF(360, 820));
        item->setProperty("opened", true);
        auto *model = root->findChild<ChapterDrawerModel *>();
        if (!model) {
            state.SkipWithError("the drawer has no chapter model");
            break;
        }
        // The list arrives asynchronously. Grabbing before both the data and the current row are
        // there would time a drawer that is still loading.
        if (!waitForReady(state, [&] { return model->status() == QLatin1String("data") && model->currentRow() >= 0; },
                         10000, "the drawer's chapter list never became ready"))
            break;
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(e.window.grabWindow());
    }
    delete controller;
}

void BM_DrawerOpen_PlainListView(benchmark::State &state)
{
    Env &e = env();
    QQmlComponent component(&e.engine);
    // The delegate's required property is filled by name from QStringListModel's display role. The
    // fixed row height lets the view reach a distant row without measuring the ones before it.
    component.setData(R"(
        import QtQuick
        ListView {
            property var titles
            clip: true
            model: titles
            delegate: Text { required property string display; width: ListView.view.width; height: 48; text: display }
        })",
                      QUrl());
    for (auto _ : state) {
        // Built inside the loop because the drawer's rows are built there too. Declared before
        // root, so the view is destroyed while its model still exists.
        QStringListModel titles(benchTitles());
        std::unique_ptr<QObject> root(
            component.createWithInitialProperties({{QStringLiteral("titles"), QVariant::fromValue(&titles)}}));
        auto *item = qobject_cast<QQuickItem *>(root.get());
        item->setParentItem(e.window.contentItem());
        item->setSize(QSizeF(360, 820));
        // The last argument, 1, is ListView.Center, which matches the drawer's centred current
        // chapter.
        QMetaObject::invokeMethod(item, "positionViewAtIndex", Q_ARG(int, kCurrent), Q_ARG(int, 1));
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(e.window.grabWindow());
    }
}

void BM_RouteToFirstText(benchmark::State &state)
{
    Env &e = env();
    QQmlComponent component(&e.engine, QUrl(QStringLiteral("qrc:/qt/qml/Velmora/Reader/Screen/qml/ReaderScreen.qml")));
    if (!component.isReady()) {
        state.SkipWithError(component.errorString().toUtf8().constData());
        return;
    }
    const QString text = storedChapter();
    for (auto _ : state) {
        // A new session and controller for each iteration, so no chapter state carries over from
        // the page before.
        auto session = std::make_shared<FakeReaderSession>();
        ReaderScreenController *controller = makeController(session);
        std::unique_ptr<QObject> root(
            component.createWithInitialProperties({{QStringLiteral("controller"), QVariant::fromValue(controller)}}));
        // makeController() leaves ownership to the caller; as a child of the page, the controller
        // is deleted with it on each way out of the loop body.
        controller->setParent(root.get());
        auto *item = qobject_cast<QQuickItem *>(root.get());
        item->setParentItem(e.window.contentItem());
        item->setSize(QSizeF(800, 820));
        item->setProperty("args", QVariantMap{{"novelKey", "n1"}, {"index", 3}});
        session->showChapter(3, false, 40, QStringLiteral("The Crossing"));
        // The session hands out its state as const, so the text is written in place. Nothing
        // announces such a write: changed() has to be emitted by hand, after both fields are set.
        auto &shown = const_cast<ReaderChapterState &>(*session->state());
        shown.content = text;
        // A position part-way into the chapter, so that the wait below can tell a restored place
        // from the initial sheet 0.
        shown.savedScrollPercent = 0.2;
        emit session->changed();
        // A null result is not dereferenced: the condition stays false and the wait ends at its
        // 10,000 ms limit with the message.
        auto *model = root->findChild<PaginatedReaderModel *>();
        if (!waitForReady(state, [&] { return model && model->laidOut() && model->currentSheet() > 0; },
                         10000, "the reader never laid out the chapter"))
            break;
        benchmark::DoNotOptimize(e.window.grabWindow());
    }
}

void BM_RouteToFirstText_PlainText(benchmark::State &state)
{
    Env &e = env();
    QQmlComponent component(&e.engine);
    // One Text item wraps the entire chapter, with no pages and no saved position to restore.
    component.setData(R"(
        import QtQuick
        Rectangle {
            property string body
            color: "#F4ECD8"
            Text { anchors.fill: parent; anchors.margins: 40; wrapMode: Text.Wrap; text: parent.body; font.pixelSize: 20 }
        })",
                      QUrl());
    const QString text = storedChapter();
    for (auto _ : state) {
        std::unique_ptr<QObject> root(component.createWithInitialProperties({{QStringLiteral("body"), text}}));
        auto *item = qobject_cast<QQuickItem *>(root.get());
        item->setParentItem(e.window.contentItem());
        item->setSize(QSizeF(800, 820));
        // Lets pending events run before the frame is taken, as there is no asynchronous layout to
        // wait for on this side.
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(e.window.grabWindow());
    }
}

} // namespace

// The count is fixed for both sides of each pair, so the library does not choose a different
// number of iterations for the slower one.
BENCHMARK(BM_DrawerOpen)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_DrawerOpen_PlainListView)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_RouteToFirstText)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_RouteToFirstText_PlainText)->Unit(benchmark::kMillisecond)->Iterations(20);

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    // The status is held in a variable so that the Env can be deleted between the last benchmark
    // and the return. The drawer is held to 1.5 times the plain list; the 0 leaves the route
    // without a limit, as a reported figure.
    const int status = runBenchmarks(argc, argv,
                                     {{"BM_DrawerOpen", "BM_DrawerOpen_PlainListView", 1.5},
                                      {"BM_RouteToFirstText", "BM_RouteToFirstText_PlainText", 0}});
    delete g_env; // before the application goes
    return status;
}
