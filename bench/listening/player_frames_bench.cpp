// The work per frame of the speech player while it follows the spoken word at speed 3 (a new word every
// 100 ms, the list moving on to the next paragraph at each paragraph's end), beside a plain ListView of Text
// items scrolled by the same paragraphs. Run under xvfb-run: frames are not paced there, so what is measured is
// each frame's update and scene-graph sync on the basic render loop (see bench_frames.h). Counters:
// work_p50_ms, work_p95_ms, frames, and the presented interval for reference.
#include "core/state/app_scope.h"
#include "core/theme/theme_qml.h"
#include "features/reader/surfaces/reader_surfaces_qml.h"
#include "features/tts/domain/word_timing.h"
#include "features/tts/views/tts_playback.h"
#include "l10n/localizations.h"
#include "shared/components/ui_switches.h"

#include "bench_frames.h"
#include "bench_run.h"

#include <QDebug>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <benchmark/benchmark.h>

// Declared outside the unnamed namespace on purpose: inside it, this would declare a different
// function with internal linkage, and the call in Env would not reach the real one.
void qml_register_types_Velmora_Tts();

namespace {

// At one word per kWordMs a run shows at most 80 words. A paragraph has 45 words when split at
// spaces, about 4.5 seconds, so a run passes at least one paragraph change if frames keep up.
constexpr int kRunMs = 8000;
constexpr int kWordMs = 100; // speed 3

// The texts differ only in their number, from 1 to 60, so they have nearly the same length and
// cost about the same to lay out.
QStringList paragraphs()
{
    QStringList p;
    for (int i = 0; i < 60; ++i)
        p << QStringLiteral("Paragraph %1: the lanterns of the lower bridges were lit one by one as the fog came in "
                            "from the river. The ferryman counted them under his breath, and the boats waited in a "
                            "long line for the tide to turn before the market opened.")
                 .arg(i + 1);
    return p;
}

// One-time setup for the process, held as a static in the player benchmark so that types are not
// registered again on a later call. It has to be complete before the first QML engine loads
// anything.
struct Env {
    Env()
    {
        // Qt Quick Controls fixes its style when it is first loaded, so this has to come before
        // any QML that imports it.
        QQuickStyle::setStyle(QStringLiteral("Material"));
        registerThemeQml();
        registerL10nQml();
        registerComponentsQml();
        registerReaderSurfacesQml();
        qml_register_types_Velmora_Tts();
        CurrentLocalizations::instance().setChosenLanguage(QStringLiteral("en"));
        // Animations stay on so that the work they cause in each frame is part of the measurement.
        UiSwitches::instance().setAnimationsDisabled(false);
        // Hands the playback object to the scope, which owns it from here. The benchmark asks for
        // TtsPlayback::instance() only after Env has been built.
        scope.scope().set<TtsPlayback>(std::make_unique<TtsPlayback>(nullptr));
    }
    // As a member it is constructed before the constructor body runs, which is why the body can
    // already use it.
    ScopedAppScope scope;
};

void BM_PlayerFollowingWords(benchmark::State &state)
{
    static Env env;
    TtsPlayback &playback = TtsPlayback::instance();
    const QStringList texts = paragraphs();
    for (auto _ : state) {
        // A playing state put in by hand. It is shown before the QML is loaded, so the player
        // opens with the paragraphs already present.
        TtsState s;
        s.status = TtsStatus::playing;
        s.novelKey = QStringLiteral("local:bench");
        s.chapterIdx = 0;
        s.chapterTitle = QStringLiteral("The Lower Bridges");
        s.paragraphs = texts;
        s.speed = 3.0;
        playback.showStateForTests(s);
        // Declared before the component and the root object, so it is destroyed after them; QML
        // objects must not outlive their engine.
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        // The controller is a plain JavaScript object standing in for the reader, with fixed
        // colours, preferences and typography and a goToChapter that does nothing. open() is a
        // function of the window so that C++ can call it by name.
        component.setData(R"(
            import QtQuick
            import QtQuick.Controls
            import Velmora.Tts
            ApplicationWindow { width: 800; height: 820; visible: true
                property var controller: ({ colors: { bg: Qt.color("#F4ECD8"), text: Qt.color("#3B2F25"),
                                                       textSecondary: Qt.color("#6b6259"), surface: Qt.color("#efe5cf"),
                                                       divider: Qt.color("#d8ccb4"), accent: Qt.color("#a8672f") },
                                            prefs: { ttsWordHighlight: true, fontFamily: "Newsreader" },
                                            surfaces: { typography: { fontSize: 19, lineHeight: 1.6 } }, screenReader: false,
                                            chapterCount: 1, navigation: { goToChapter: function(i) {} } })
                function open() { return TtsScreens.openPlayer(contentItem, controller) } })",
                          QUrl(QStringLiteral("qrc:/bench/Player.qml")));
        std::unique_ptr<QObject> root(component.create());
        // create() gives null when the QML has errors, and the error text then becomes the
        // benchmark's message.
        if (!root) {
            state.SkipWithError(qPrintable(component.errorString()));
            return;
        }
        // A borrowed pointer: root owns the window and deletes it at the end of the iteration.
        auto *window = qobject_cast<QQuickWindow *>(root.get());
        QMetaObject::invokeMethod(root.get(), "open");
        // Runs the event loop for 400 ms so the window appears and the player opens before
        // measuring begins; otherwise the first frames would carry the cost of loading.
        QEventLoop settle;
        QTimer::singleShot(400, &settle, &QEventLoop::quit);
        settle.exec();
        // Splits all paragraphs beforehand, so the tokenizer's time does not fall into the
        // measured frames.
        QList<QStringList> words;
        for (const QString &t : texts)
            words << wordTexts(tokenizeWords(t));
        int paragraph = 0;
        // Starts at -1 because the callback increments before use, which makes word 0 the first
        // one shown.
        int word = -1;
        qint64 nextAt = 0;
        const FrameStats stats = measureFrames(window, kRunMs, [&](qint64 ms) {
            if (ms < nextAt)
                return;
            // Counted from the actual time, not from the planned one: a word shown late at 130 ms
            // puts the next at 230 ms, so a slow frame does not cause a burst of words.
            nextAt = ms + kWordMs;
            // With 45 words, going from index 44 to 45 reaches the size, so the word returns to 0
            // and the next paragraph begins; after the last paragraph it wraps to the first.
            if (++word >= words.at(paragraph).size()) {
                word = 0;
                paragraph = (paragraph + 1) % texts.size();
                // Copies the current state and changes only the paragraph. It is shown before the
                // word below, so the word position refers to the paragraph the player is already
                // on.
                TtsState next = playback.state();
                next.paragraphIdx = paragraph;
                playback.showStateForTests(next);
            }
            playback.showWordForTests(TtsWordPosition{s.novelKey, 0, paragraph, words.at(paragraph), word});
        });
        // The index is zero-based, hence the + 1. A value of 1 means the run never left the first
        // paragraph and did not measure the list moving on.
        state.counters["paragraphs_reached"] = paragraph + 1;
        // Clears the spoken word, so the shared playback object does not carry it past this run.
        playback.showWordForTests(std::nullopt);
        if (!reportFrames(state, stats))
            break;
    }
}

// Highlights no words: between two paragraph changes the callback only counts, so the difference
// from the player includes its work for each word.
void BM_ListViewOfTextFollowing(benchmark::State &state)
{
    const QStringList texts = paragraphs();
    for (auto _ : state) {
        // Outlives the window built from it, because w is declared later and destroyed first.
        QQmlEngine engine;
        QString error;
        TextListWindow w = textListWindow(engine, texts, 24, 28, &error);
        if (!w.root) {
            state.SkipWithError(qPrintable(error));
            return;
        }
        QQuickWindow *window = w.window;
        QQuickItem *list = w.list;
        QEventLoop settle;
        QTimer::singleShot(400, &settle, &QEventLoop::quit);
        settle.exec();
        // The same pace: a paragraph's words at 100 ms each, then the list moves to the next one.
        const int wordsPerParagraph = int(tokenizeWords(texts.first()).size());
        int paragraph = 0;
        int word = -1;
        qint64 nextAt = 0;
        const FrameStats stats = measureFrames(window, kRunMs, [&](qint64 ms) {
            if (ms < nextAt)
                return;
            nextAt = ms + kWordMs;
            if (++word >= wordsPerParagraph) {
                word = 0;
                paragraph = (paragraph + 1) % texts.size();
                // Called by name through the meta-object system, as ListView has no public C++
                // class. The view jumps there without an animation.
                QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, paragraph), Q_ARG(int, 2));
            }
        });
        if (!reportFrames(state, stats))
            break;
    }
}

} // namespace

// One iteration already covers eight seconds of frames; the results of interest are the counters,
// not the time per iteration.
BENCHMARK(BM_PlayerFollowingWords)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ListViewOfTextFollowing)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char **argv)
{
    // Qt reads this when it sets up the render loop, so it must be set before the first window.
    // The basic loop syncs and renders on the GUI thread.
    qputenv("QSG_RENDER_LOOP", "basic");
    QGuiApplication app(argc, argv);
    return runBenchmarks(argc, argv,
                         {{"BM_PlayerFollowingWords", "", 16.7, "work_p95_ms"},
                          {"BM_PlayerFollowingWords", "BM_ListViewOfTextFollowing", 0, "work_p95_ms"}});
}
