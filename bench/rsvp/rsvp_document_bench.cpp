#include "bench_run.h"
#include "features/reader/rsvp/rsvp_document.h"

#include "core/state/app_scope.h"

#include "render_loop.h"

#include <QGuiApplication>
#include <QTextBoundaryFinder>
#include <benchmark/benchmark.h>

namespace {

// A chapter of 100,000 words in paragraphs of about a hundred, with the curly quotes, dashes and ellipses of
// an ordinary web novel.
const QString &chapter()
{
    static const QString text = [] {
        const QStringList words{QStringLiteral("The"), QStringLiteral("cultivator"), QStringLiteral("stepped"),
                                QStringLiteral("forward,"), QStringLiteral("\u201CWait\u2026\u201D"),
                                QStringLiteral("she"), QStringLiteral("said."), QStringLiteral("Thunder\u2014again"),
                                QStringLiteral("rolled"), QStringLiteral("over"), QStringLiteral("the"),
                                QStringLiteral("incomprehensibly"), QStringLiteral("vast"), QStringLiteral("sky;"),
                                QStringLiteral("1,024"), QStringLiteral("stars"), QStringLiteral("faded.")};
        QString out;
        for (int i = 0; i < 100000; ++i) {
            out += words.at(i % words.size());
            out += (i % 97 == 96) ? u'\n' : u' ';
        }
        return out;
    }();
    return text;
}

void BM_RsvpDocumentBuild(benchmark::State &state)
{
    const QString &text = chapter();
    for (auto _ : state) {
        RsvpDocument doc = RsvpDocument::build(text, 1);
        benchmark::DoNotOptimize(doc.size());
    }
}
BENCHMARK(BM_RsvpDocumentBuild)->Unit(benchmark::kMillisecond);

// The floor: one word pass and one grapheme pass of the boundary finder over the whole chapter.
void BM_BoundaryFinderPass(benchmark::State &state)
{
    const QString &text = chapter();
    for (auto _ : state) {
        int words = 0;
        int graphemes = 0;
        QTextBoundaryFinder word(QTextBoundaryFinder::Word, text);
        while (word.toNextBoundary() >= 0)
            ++words;
        QTextBoundaryFinder grapheme(QTextBoundaryFinder::Grapheme, text);
        while (grapheme.toNextBoundary() >= 0)
            ++graphemes;
        benchmark::DoNotOptimize(words + graphemes);
    }
}
BENCHMARK(BM_BoundaryFinderPass)->Unit(benchmark::kMillisecond);

} // namespace

void registerReaderRsvpQml();
void registerThemeQml();
void registerComponentsQml();
void registerL10nQml();

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    // The windows are drawn as the program's host sets drawing up before its window: where a software rasteriser
    // draws, the basic render loop, a small image atlas, no depth buffer and update requests delivered at once
    // (the loop is asked for again below, so one named on the command line only stops the host's look).
    qunsetenv("QSG_RENDER_LOOP");
    if (isSoftwareRasteriser(chooseRenderLoop())) {
        limitImageAtlas();
        leaveOutDepthBuffer();
        deliverUpdatesAtOnce();
    }
    // Every frame on the GUI thread in any case, so the swap that shows a flash is seen where the flash changed.
    qputenv("QSG_RENDER_LOOP", "basic");
    ScopedAppScope scope;
    registerThemeQml();
    registerComponentsQml();
    registerL10nQml();
    registerReaderRsvpQml();
    // Lateness and drift in milliseconds against fixed limits: within one frame, under 20 ms of drift; the naive
    // timer, the bare window and the bare window over a page's picture are reported beside them.
    return runBenchmarks(argc, argv,
                         {{"BM_RsvpDocumentBuild", "BM_BoundaryFinderPass", 3.0},
                          {"BM_StagePacing", "", 16.7, "late_p95_ms"},
                          {"BM_StagePacing", "", 20.0, "drift_ms"},
                          {"BM_BareTextPacing", "", 0, "late_p95_ms"},
                          {"BM_PageTexturePacing", "", 0, "late_p95_ms"},
                          {"BM_NaiveTimerPacing", "", 0, "drift_ms"}});
}
