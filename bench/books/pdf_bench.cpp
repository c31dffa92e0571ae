// The PDF reader's text path on a large generated book, side by side with an outside converter on the same
// file in the same run: 1,000 text pages from QPdfWriter, the reader's text path (lines, furniture, sections; no
// cover) against `pdftotext`, and beside it Qt PDF's own text call alone and its page load alone (reported). The
// whole PDF import has a program of its own (bench_books_pdf_import), so that each finishes within minutes.
// pdftotext comes from Debian's poppler-utils; it is skipped with a note when it is not installed.

#include "book_bench_support.h"
#include "features/books/data/local_import_result.h"
#include "features/books/data/pdf_parser.h"

#include <QPdfDocument>
#include <QPdfSelection>
#include "bench_run.h"
#include <benchmark/benchmark.h>

namespace {

void BM_Pdf_ReaderTextPath(benchmark::State &state)
{
    const QString path = largePdfPath();
    PdfParseHooks hooks;
    hooks.renderCover = false;
    qsizetype sections = 0;
    for (auto _ : state) {
        const LocalImportResult r = parsePdfFile(path, "fallback", hooks);
        sections = r.sections.size();
        benchmark::DoNotOptimize(sections);
    }
    state.counters["sections"] = double(sections);
}

// What Qt PDF itself costs, with none of the reader's code: its text call over every page, the text kept
// (BM_Pdf_QtPdfAllText), and the least any of its text calls does, each page and its text page loaded for one
// character (BM_Pdf_QtPdfPageLoad). Qt PDF has no call for a page's text without its rectangles, so the first
// is the floor the text path stands on; both are reported beside pdftotext, so a run shows how much of the
// text path's ratio is the library's. Each opens the bench PDF once per iteration, as the text path does, and
// asks `ask` of every page; the characters it answers must add up to at least `least`, else Qt PDF gave no text
// and the run fails.
template <class Ask>
void qtPdfPass(benchmark::State &state, Ask ask, qsizetype least)
{
    for (auto _ : state) {
        QPdfDocument doc;
        if (doc.load(largePdfPath()) != QPdfDocument::Error::None || doc.pageCount() != kLargePdfPages) {
            state.SkipWithError("the bench PDF did not open");
            return;
        }
        qsizetype chars = 0;
        for (int page = 0; page < doc.pageCount(); ++page)
            chars += ask(doc, page).text().size();
        if (chars < least) {
            state.SkipWithError("Qt PDF gave no text");
            return;
        }
        benchmark::DoNotOptimize(chars);
    }
}

void BM_Pdf_QtPdfAllText(benchmark::State &state)
{
    qtPdfPass(state, [](QPdfDocument &doc, int page) { return doc.getAllText(page); }, kLargePdfPages);
}

void BM_Pdf_QtPdfPageLoad(benchmark::State &state)
{
    qtPdfPass(state, [](QPdfDocument &doc, int page) { return doc.getSelectionAtIndex(page, 0, 1); }, kLargePdfPages);
}

void BM_Pdf_Pdftotext(benchmark::State &state)
{
    runTool(state, "pdftotext", {largePdfPath(), bookScratchPath("pdftotext.txt")}, "poppler-utils");
}

}  // namespace

BENCHMARK(BM_Pdf_ReaderTextPath)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Pdf_Pdftotext)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Pdf_QtPdfAllText)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Pdf_QtPdfPageLoad)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

int main(int argc, char **argv)
{
    return runBookBenchmarks(argc, argv,
                             {{"BM_Pdf_ReaderTextPath", "BM_Pdf_Pdftotext", 1.2},
                              {"BM_Pdf_QtPdfAllText", "BM_Pdf_Pdftotext", 0},
                              {"BM_Pdf_QtPdfPageLoad", "BM_Pdf_Pdftotext", 0},
                              {"BM_Pdf_ReaderTextPath", "BM_Pdf_QtPdfAllText", 0}});
}
