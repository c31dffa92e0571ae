// Paginating a 100,000-word chapter against one raw QTextLayout pass over the same paragraphs at the same width
// and size, and repaginating after a font-size change against the raw pass at the new size. The longest stretch
// between two yields of the layout run is reported as a counter.
#include "features/reader/layout/pagination.h"
#include "features/reader/layout/text_style.h"
#include "features/reader/layout/paragraph_slice.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QRandomGenerator>
#include <QTextLayout>
#include "bench_run.h"
#include <benchmark/benchmark.h>

namespace {

const QString &chapter()
{
    static const QString text = [] {
        const QStringList pool = {"river", "lantern", "a", "quiet", "of", "mountains", "and", "the", "whispered",
                                  "slowly", "towards", "harbour", "she", "said", "nothing"};
        // The fixed seed gives the same words on each run, so line and page counts can be compared
        // between runs.
        QRandomGenerator rng(42);
        QString out;
        for (int i = 0; i < 100000; ++i) {
            out += pool.at(rng.bounded(pool.size()));
            // Word 119 closes the first paragraph, so 100,000 words make 833 paragraphs of 120 and
            // a last one of 40 that ends in a space.
            out += (i % 120 == 119) ? QLatin1Char('\n') : QLatin1Char(' ');
        }
        return out;
    }();
    return text;
}

PaginationLayout paginate(double fontSize, double *longestStretchMs)
{
    PaginationInput in;
    in.slices = sliceParagraphs(chapter());
    // Must equal the line width set in rawPass(), or the two sides would break different lines.
    in.textWidth = 600;
    in.pageHeight = 700;
    in.styles = pageStylesFor("Newsreader", fontSize, 1.5, true, Qt::black, ParagraphAlign::left, Qt::LeftToRight);
    in.stillWanted = [] { return true; };
    // Started after slicing and styling but before the layout call, so the first stretch includes
    // the work done up to the first yield.
    QElapsedTimer stretch;
    stretch.start();
    double longest = 0;
    // Captures locals by reference, which holds because paginate() returns only after the task has
    // finished. The stretch from the last yield to the end never reaches this callback and is
    // added after the loop.
    in.onYield = [&] { longest = std::max(longest, double(stretch.nsecsElapsed()) / 1e6); stretch.restart(); };
    auto task = paginateSlicesWithAds(std::move(in));
    QEventLoop loop;
    PaginationLayout result;
    bool done = false;
    task.then([&](PaginationLayout l) { result = std::move(l); done = true; loop.quit(); });
    // A task that has already finished runs its callback at once. The quit() then comes before
    // exec() and has no effect, so entering the loop would wait forever.
    if (!done)
        loop.exec();
    *longestStretchMs = std::max(longest, double(stretch.nsecsElapsed()) / 1e6);
    return result;
}

// Slices the chapter inside the measured time, as paginate() does, then only breaks lines: no
// pages are formed.
int rawPass(double fontSize)
{
    ParagraphTextStyle style;
    style.fontSize = fontSize;
    const QFont font = style.font();
    int lines = 0;
    for (const ParagraphSlice &s : sliceParagraphs(chapter())) {
        QTextLayout layout(s.text, font, const_cast<QPaintDevice *>(readerLayoutDevice()));
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // The width decides where this line ends and so where the next createLine() starts; an
            // invalid line means the paragraph is used up.
            line.setLineWidth(600);
            ++lines;
        }
        layout.endLayout();
    }
    return lines;
}

void BM_RawTextLayout(benchmark::State &state)
{
    int lines = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(lines = rawPass(double(state.range(0))));
    state.counters["lines"] = lines;
}

void BM_Paginate(benchmark::State &state)
{
    double longest = 0;
    int pages = 0;
    for (auto _ : state)
        pages = int(paginate(double(state.range(0)), &longest).pages.size());
    state.counters["pages"] = pages;
    state.counters["longest_stretch_ms"] = longest;
}

// A font-size change: the chapter is laid out at 18 px, then again at 21 px (the measured run).
void BM_RepaginateAfterFontChange(benchmark::State &state)
{
    double longest = 0;
    // Outside the timed loop. It also builds the static chapter text, so the measured runs don't
    // pay for that.
    paginate(18, &longest);
    for (auto _ : state)
        benchmark::DoNotOptimize(paginate(21, &longest).pages.size());
    state.counters["longest_stretch_ms"] = longest;
}

} // namespace

// The arguments become the name suffixes /18 and /21 by which main() pairs the results.
BENCHMARK(BM_RawTextLayout)->Arg(18)->Arg(21)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Paginate)->Arg(18)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RepaginateAfterFontChange)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // Has to precede QGuiApplication, which loads the platform plugin in its constructor; a value
    // already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QDir dir(QStringLiteral(VELMORA_SOURCE_DIR "/app/assets/fonts/newsreader"));
    for (const QString &name : dir.entryList({QStringLiteral("*.ttf")}))
        QFontDatabase::addApplicationFont(dir.filePath(name));
    return runBenchmarks(argc, argv,
                         {{"BM_Paginate/18", "BM_RawTextLayout/18", 1.5},
                          {"BM_RepaginateAfterFontChange", "BM_RawTextLayout/21", 0}});
}
