// A synthetic novel of 2,000,000 words in 400 chapter files (accented Latin, every tenth chapter in CJK)
// searched by the in-book search for a rare word, a common word (stopped by the hit cap) and an accented whole
// word; beside it a plain scan of the same files (read, case-insensitive QString::indexOf, count). The goal is
// the rare-word search within 3x of the plain scan; the delay to the first progress report is a counter. One
// story question's passage search (four terms, a rare one and three common ones, on its worker) is reported
// beside the same plain scan.
//
// Figures: see docs/BENCHMARKS.md.

#include "features/book_search/data/book_search.h"
#include "features/story/ask/story_ask.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include "bench_run.h"
#include <benchmark/benchmark.h>

namespace {

// Generates a novel as text files once and then times searches over them, so each benchmark reads
// the same 400 × 5,000 = 2,000,000 words. novel() builds the files on its first call, which each
// benchmark makes before its timed loop. The in-book benchmarks differ only in query and match
// mode and share searchWith(), which starts a run and waits for its progress signal to report the
// end. The passage search is a coroutine awaited in the same way. main() pairs each search with
// the plain scan by benchmark name.
constexpr int kChapters = 400;
constexpr int kWordsPerChapter = 5000;

// Owns the directory the files lie in: QTemporaryDir deletes it when destroyed, so the paths in
// files are good only as long as this object lives.
struct Novel {
    QTemporaryDir dir;
    QList<ChapterFile> files;
};

const Novel &novel()
{
    static Novel n = [] {
        Novel made;
        const QStringList latin{"the", "of", "and", "café", "naïve", "façade", "über", "straße", "señor", "élan",
                                "river", "stone", "lantern", "quiet", "road", "árbol", "coração", "déjà", "night",
                                "window", "Jürgen", "Zoë", "mañana", "forêt", "hôtel", "crème"};
        const QStringList cjk{QString::fromUtf16(u"叶凡"), QString::fromUtf16(u"修炼"), QString::fromUtf16(u"山门"),
                              QString::fromUtf16(u"灵气"), QString::fromUtf16(u"剑"), QString::fromUtf16(u"的")};
        // The fixed seed gives the same text on each run, which keeps hit counts and timings
        // comparable.
        QRandomGenerator random(47);
        for (int c = 0; c < kChapters; ++c) {
            // Chapters 9, 19, ... 399 are the CJK ones, 40 of the 400.
            const bool han = c % 10 == 9;
            const QStringList &words = han ? cjk : latin;
            QString text;
            text.reserve(kWordsPerChapter * 7);
            for (int w = 0; w < kWordsPerChapter; ++w) {
                // Within a chapter this holds for w = 1000 and w = 3477 (the next, 5954, is past
                // the end), and for the chapters 7, 57, ... 357. That is 8 × 2 = 16 occurrences in
                // the whole novel, none of them in a CJK chapter.
                if (w % 2477 == 1000 && c % 50 == 7)
                    text += QStringLiteral("Zephyrine");
                else
                    text += words[int(random.bounded(words.size()))];
                // CJK words run together without separators. Latin words get a space, and each
                // fifteenth ends a sentence and a line, first at w = 14.
                text += han ? QString() : (w % 15 == 14 ? QStringLiteral(".\n") : QStringLiteral(" "));
            }
            const QString path = made.dir.filePath(QStringLiteral("%1.txt").arg(c));
            QFile f(path);
            if (f.open(QIODevice::WriteOnly))
                f.write(text.toUtf8());
            made.files.append({c, path});
        }
        return made;
    }();
    return n;
}

void searchWith(benchmark::State &state, const QString &query, SearchMatchMode mode)
{
    const QList<ChapterFile> &files = novel().files;
    const QList<TermRule> rules{{QStringLiteral("Jürgen"), QStringLiteral("Jurgen"), true, {}}};
    double firstMs = 0;
    int hits = 0;
    for (auto _ : state) {
        BookSearchRun run(files, mode, query, rules);
        bool done = false;
        QElapsedTimer clock;
        clock.start();
        // A negative value marks that no report has come yet, so later reports leave the first
        // time alone.
        double first = -1;
        QObject::connect(&run, &BookSearchRun::progress, [&](const BookSearchProgress &p) {
            if (first < 0)
                first = double(clock.nsecsElapsed()) / 1e6;
            done = p.done;
            // Overwritten by each report, not added up: the counter shows the list size of the
            // last one.
            hits = int(p.hits.size());
        });
        // Started only after the signal is connected, so that no report can be missed.
        run.start();
        if (!waitForReady(state, [&done] { return done; }, 120000, "the search never finished"))
            return;
        firstMs = first;
    }
    state.counters["first_report_ms"] = firstMs;
    state.counters["hits"] = hits;
}

void BM_BookSearchRareWord(benchmark::State &state)
{
    searchWith(state, QStringLiteral("zephyrine"), SearchMatchMode::anyCase);
}

void BM_BookSearchCommonWordCapped(benchmark::State &state)
{
    // One of the 26 Latin words, drawn about 1,800,000 / 26, or some 69,000 times, against 16 for
    // the rare word.
    searchWith(state, QStringLiteral("the"), SearchMatchMode::anyCase);
}

void BM_BookSearchAccentedWholeWord(benchmark::State &state)
{
    searchWith(state, QString::fromUtf16(u"café"), SearchMatchMode::wholeWord);
}

void BM_PlainScan(benchmark::State &state)
{
    const QList<ChapterFile> &files = novel().files;
    int hits = 0;
    for (auto _ : state) {
        // Reset for each pass, so that the counter shows the hits of one scan and not a sum over
        // the iterations.
        hits = 0;
        for (const ChapterFile &file : files) {
            QFile f(file.path);
            if (!f.open(QIODevice::ReadOnly))
                continue;
            const QString text = QString::fromUtf8(f.readAll());
            // Steps over the whole match, "zephyrine" being 9 characters long; indexOf returns -1
            // when nothing is left, which ends the loop.
            for (qsizetype at = text.indexOf(QLatin1String("zephyrine"), 0, Qt::CaseInsensitive); at >= 0;
                 at = text.indexOf(QLatin1String("zephyrine"), at + 9, Qt::CaseInsensitive))
                ++hits;
        }
        benchmark::DoNotOptimize(hits);
    }
    state.counters["hits"] = hits;
}

void BM_AskPassageSearch(benchmark::State &state)
{
    QList<AskSearchFile> files;
    for (const ChapterFile &file : novel().files)
        files.append({file.index, file.path, std::nullopt});
    const QStringList terms{QStringLiteral("Zephyrine"), QString::fromUtf16(u"Jürgen"), QString::fromUtf16(u"Zoë"),
                            QStringLiteral("lantern")};
    int passages = 0;
    for (auto _ : state) {
        bool done = false;
        // The coroutine reaches its captures through the lambda object, so the lambda needs a name
        // and must outlive the coroutine; a temporary would leave the references dangling after
        // the first suspension.
        auto search = [&]() -> QCoro::Task<> {
            auto running = runAskSearch(files, terms);
            passages = int((co_await running).size());
            // Set last, so that passages already holds its value once the waiting side sees done.
            done = true;
        };
        auto task = search();
        if (!waitForReady(state, [&done] { return done; }, 120000, "the passage search never finished"))
            return;
    }
    state.counters["passages"] = passages;
}

} // namespace

// Wall-clock time, because the CPU time of the benchmark thread leaves out work done on other
// threads while it waits.
BENCHMARK(BM_BookSearchRareWord)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BookSearchCommonWordCapped)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BookSearchAccentedWholeWord)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AskPassageSearch)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainScan)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The strings repeat the registered function names, so renaming a benchmark means changing its
    // rows too. Only the rare-word search has a factor: with a scan of 200 ms, 3.0 allows 600 ms.
    return runBenchmarks(argc, argv,
                         {{"BM_BookSearchRareWord", "BM_PlainScan", 3.0},
                          {"BM_BookSearchRareWord", "", 0, "first_report_ms"},
                          {"BM_BookSearchCommonWordCapped", "BM_PlainScan", 0},
                          {"BM_BookSearchAccentedWholeWord", "BM_PlainScan", 0},
                          {"BM_AskPassageSearch", "BM_PlainScan", 0}});
}
