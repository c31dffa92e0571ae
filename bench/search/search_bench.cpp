// Re-ranking as 20 sources answer with 50 hits each (a full re-rank of everything received at every arrival)
// beside a stable sort of the same hits by scores computed once; the goal is each arrival well under a frame.
// Packing a 512 KiB search page for upload (gzip, base64) beside `gzip -c | base64` on the same bytes; the
// goal is within 1.5x.
//
// Figures: see docs/BENCHMARKS.md.

#include "features/novel_search/data/client_search_fetcher.h"
#include "features/novel_search/domain/search_ranking.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include "bench_run.h"
#include <algorithm>
#include <benchmark/benchmark.h>

namespace {

// Times ranking and page packing, each next to a baseline that gets identical input. The ranking
// pair draws on one generated set of hits and adds it batch by batch, so the list grows from 50 to
// 1,000 hits within an iteration. The packing pair works on one generated page, passed to the
// in-process packer or piped through a shell. Inputs are built before the timed loops, and main
// passes the harness the benchmark names and figures to compare.
constexpr int kSources = 20;
constexpr int kHitsPerSource = 50;
const QString kQuery = QStringLiteral("wandering inn");

// Hits whose titles share words with the query in every way the ranking tells apart.
QList<QList<NovelSearchResult>> arrivals()
{
    const QStringList words{"wandering", "inn", "the", "of", "guild", "soul", "wanderer", "innkeeper", "café",
                            "night", "dragon", "return", "chronicles", "wanderng", "road", "lost", "tower"};
    // The fixed seed makes every call return the same hits, so both ranking benchmarks work on
    // equal data.
    QRandomGenerator random(37);
    QList<QList<NovelSearchResult>> out;
    for (int s = 0; s < kSources; ++s) {
        QList<NovelSearchResult> batch;
        for (int h = 0; h < kHitsPerSource; ++h) {
            QStringList title;
            // Gives 2 to 6 words, since bounded(5) yields 0 to 4; a word may repeat within a
            // title.
            const int length = 2 + int(random.bounded(5));
            for (int w = 0; w < length; ++w)
                title << words[int(random.bounded(int(words.size())))];
            // Source and hit number make each URL unique even when two titles come out the same.
            batch << NovelSearchResult{title.join(u' '), QStringLiteral("https://s%1.example/n/%2").arg(s).arg(h)};
        }
        out << batch;
    }
    return out;
}

void BM_RerankAtEveryArrival(benchmark::State &state)
{
    const auto batches = arrivals();
    // Kept outside the loop: the counter reports the slowest single arrival of all iterations,
    // while the benchmark's own time covers all 20 arrivals together.
    double worst = 0;
    for (auto _ : state) {
        QList<NovelSearchResult> received;
        for (const auto &batch : batches) {
            QElapsedTimer timer;
            timer.start();
            received += batch;
            const QList<NovelSearchResult> ranked = rankSearchHits(kQuery, received);
            benchmark::DoNotOptimize(ranked.data());
            worst = std::max(worst, timer.nsecsElapsed() / 1e6);
        }
    }
    state.counters["arrival_max_ms"] = worst;
}

void BM_StableSortPrecomputed(benchmark::State &state)
{
    const auto batches = arrivals();
    const QStringList query = SearchRanking::tokens(kQuery);
    QList<QList<std::pair<double, NovelSearchResult>>> scored;
    for (const auto &batch : batches) {
        QList<std::pair<double, NovelSearchResult>> list;
        // Scoring happens here, outside the timed loop, so the baseline pays only for appending,
        // copying and sorting.
        for (const NovelSearchResult &hit : batch)
            list << std::pair{SearchRanking::score(query, SearchRanking::tokens(hit.title)), hit};
        scored << list;
    }
    double worst = 0;
    for (auto _ : state) {
        QList<std::pair<double, NovelSearchResult>> received;
        for (const auto &batch : scored) {
            QElapsedTimer timer;
            timer.start();
            received += batch;
            // Sorting a copy keeps `received` in arrival order for the next batch. The list is
            // implicitly shared, so the real copy is made when begin() detaches it, inside the
            // measured time.
            auto sorted = received;
            // Highest score first; the strict comparison lets equal scores keep their arrival
            // order.
            std::stable_sort(sorted.begin(), sorted.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
            benchmark::DoNotOptimize(sorted.data());
            worst = std::max(worst, timer.nsecsElapsed() / 1e6);
        }
    }
    state.counters["arrival_max_ms"] = worst;
}

// A search results page of `bytes`: repeated result cards, as compressible as real markup.
QByteArray searchPage(qsizetype bytes)
{
    QByteArray page = "<html><head><title>Search</title></head><body><div class='results'>";
    int n = 0;
    // A card is longer than 64 bytes, so the last one may run past the requested size.
    while (page.size() < bytes - 64) {
        page += QStringLiteral("<div class='card'><a href='/fiction/%1/novel-%1'><img src='/covers/%1.jpg'>"
                               "<h3>The Wandering Inn, volume %1</h3></a><p>Updated %2 days ago · %3 chapters</p></div>")
                    .arg(n)
                    .arg(n % 31)
                    .arg(100 + n * 7 % 900)
                    .toUtf8();
        ++n;
    }
    page += "</div></body></html>";
    // Cuts the overshoot or pads with spaces, so the page is exactly `bytes` long, even if that
    // cuts through the closing tags.
    page.resize(bytes, ' ');
    return page;
}

void BM_PackPage(benchmark::State &state)
{
    FetchedPayload payload;
    payload.host = QStringLiteral("site.example");
    payload.finalUrl = QStringLiteral("https://site.example/search?q=inn");
    payload.bytes = searchPage(state.range(0));
    for (auto _ : state) {
        const SearchParseItem item = packageForParseNow(payload);
        benchmark::DoNotOptimize(item.bodyB64.size());
    }
    // Counts the uncompressed page, as the shell baseline does, so the two throughputs compare
    // directly.
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_GzipBase64Programs(benchmark::State &state)
{
    const QByteArray page = searchPage(state.range(0));
    for (auto _ : state) {
        QProcess shell;
        shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("gzip -c | base64 -w0")});
        shell.write(page);
        // Sends end of input; without it gzip would keep waiting for more and the pipeline would
        // not finish.
        shell.closeWriteChannel();
        if (!shell.waitForFinished(30000) || shell.exitCode() != 0) {
            state.SkipWithError("gzip | base64 failed");
            return;
        }
        benchmark::DoNotOptimize(shell.readAllStandardOutput().size());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

} // namespace

BENCHMARK(BM_RerankAtEveryArrival)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StableSortPrecomputed)->Unit(benchmark::kMillisecond);
// The argument becomes part of the registered name, which is why main's table spells it
// "BM_PackPage/524288"; change the two together.
BENCHMARK(BM_PackPage)->Arg(524288)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GzipBase64Programs)->Arg(524288)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return runBenchmarks(argc, argv,
                         {{"BM_RerankAtEveryArrival", "", 16.0, "arrival_max_ms"},
                          {"BM_RerankAtEveryArrival", "BM_StableSortPrecomputed", 0},
                          {"BM_PackPage/524288", "BM_GzipBase64Programs/524288", 1.5}});
}
