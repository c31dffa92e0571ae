// The whole import of a large PDF (1,000 text pages from QPdfWriter: copy, key, parse, cover, layout, section
// files, navigation, meta, fingerprint, synced files, rows in one transaction) against its floor: the same
// durable result the plain way (the book copied in and hashed, the same parse, the section texts with plain
// writes synced at the end, the same rows in one raw sqlite3 transaction). The import also reports the longest
// stretch in which the UI thread's event loop did not turn (ui_busy_max_ms). Its own program beside
// bench_books_pdf: the two together took longer than a run should.

#include "book_bench_support.h"

#include "bench_run.h"
#include <benchmark/benchmark.h>

namespace {

void BM_Import_Pdf_Whole(benchmark::State &state) { importBench(state, largePdfPath()); }
void BM_Import_Pdf_Floor(benchmark::State &state) { floorBench(state, largePdfPath(), true); }
// The same pages with no break at all: one paragraph over the whole book, against its floor.
void BM_Import_Pdf_OneParagraph(benchmark::State &state) { importBench(state, oneParagraphPdfPath()); }
void BM_Import_Pdf_OneParagraph_Floor(benchmark::State &state) { floorBench(state, oneParagraphPdfPath(), true); }

}  // namespace

BENCHMARK(BM_Import_Pdf_Whole)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Import_Pdf_Floor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Import_Pdf_OneParagraph)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Import_Pdf_OneParagraph_Floor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

int main(int argc, char **argv)
{
    return runBookBenchmarks(argc, argv, {{"BM_Import_Pdf_Whole", "BM_Import_Pdf_Floor", 1.3},
                                          {"BM_Import_Pdf_OneParagraph", "BM_Import_Pdf_OneParagraph_Floor", 1.3}});
}
