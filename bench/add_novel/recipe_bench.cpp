// A recipe run on chapter pages of 200 KB and 2 MB beside libxml2's HTML parser making the same selection by
// XPath in the same run; the goal is a run within 1.5x of libxml2.
//
// Figures (RelWithDebInfo, a shared 8-core virtual machine under other builds, so single figures move by 30 %;
// medians of runs taken in turn, ms):
//
//                          200 KB                          2 MB
//                          parse  run   libxml2  ratio     parse  run   libxml2  ratio
//   before (2026-12-17)    17.1   18.1  5.0      3.6x      ~172   205   ~54      3.8x
//   after  (2026-12-17)    17.1   17.6  5.0      3.5x      ~175   180   ~54      3.3x
//
// In a quieter moment: before, 2 MB ran in 211 ms beside a 105 ms parse and 30.8 ms for libxml2 (6.9x); after,
// 124 ms beside a 114 ms parse and 33.8 ms for libxml2 (3.7x). What is left above the parse is now about a tenth
// of it (it was as much as the parse itself: a string per tag and class list, a linear removal check per node,
// a string per line when tidying, three walks for title and links). Gumbo's parse alone is about 3x libxml2's
// whole selection, so 1.5x is out of reach while the recipes run on gumbo. Leaving out the parse error list
// (max_errors 0) changes nothing on this page; taking the parser's memory from blocks made it slower (fresh
// pages each run).
//
// The UI thread during a run on the 2 MB page (BM_RecipeRunUiStall, longest stretch without an event-loop turn,
// three single-iteration repetitions, 2026-12-18, load about 24 on 8 cores from other builds): on the calling
// thread 155 / 244 / 502 ms; through runOffThread 20 / 23 / 27 ms. The goal is under 8 ms; whether what is left is
// the scheduler's share under that load is not yet told apart: to be taken again on a quiet machine.

#include "features/byo/domain/client_fetch.h"
#include "features/byo/recipes/recipe_engine.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonObject>
#include <QTimer>
#include "bench_run.h"
#include <benchmark/benchmark.h>
#include <gumbo.h>
#include <libxml/HTMLparser.h>
#include <libxml/xpath.h>

namespace {

// A chapter page of about `bytes`: page chrome, a content block of paragraphs with ads and notes to remove.
QString chapterPage(qsizetype bytes)
{
    QString page = QStringLiteral("<html><head><title>Chapter</title><script>var a=1;</script></head><body>"
                                  "<nav><a href='/'>Home</a></nav><h1 class='chapter-title'>Chapter 12</h1>"
                                  "<div id='main'><div class='content text'>");
    int n = 0;
    while (page.size() < bytes) {
        page += QStringLiteral("<p>Paragraph %1 of the chapter, where the traveller walks on through the rain and "
                               "thinks about the road <b>home</b> and the people waiting there.</p>")
                    .arg(n);
        if (++n % 20 == 0)
            page += QStringLiteral("<div class='ads'>Advertisement</div>");
    }
    page += QStringLiteral("</div></div><div class='nav'><a class='prev' href='/c/11'>Prev</a>"
                           "<a class='next' href='/c/13'>Next</a></div></body></html>");
    return page;
}

ClientRecipe benchRecipe()
{
    return ClientRecipe::fromJson(QJsonObject{{"host", "site.example"}, {"container", "#main > .content"}, {"body", "p"},
                                              {"remove", QJsonArray{".ads"}}, {"title", "h1.chapter-title"},
                                              {"next", "a.next"}, {"prev", "a.prev"}});
}

void BM_RecipeRun(benchmark::State &state)
{
    const QString page = chapterPage(state.range(0));
    const ClientRecipe recipe = benchRecipe();
    for (auto _ : state) {
        RecipeBodyResult result = runRecipe(recipe, page, QStringLiteral("https://site.example/c/12"));
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(state.iterations() * page.toUtf8().size());
}

// The same selection with libxml2: parse, then XPath for the paragraphs, the title and both links.
void BM_LibXml2XPath(benchmark::State &state)
{
    const QByteArray page = chapterPage(state.range(0)).toUtf8();
    xmlInitParser();
    for (auto _ : state) {
        htmlDocPtr doc = htmlReadMemory(page.constData(), int(page.size()), "https://site.example/c/12", "UTF-8",
                                        HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_RECOVER | HTML_PARSE_NONET);
        xmlXPathContextPtr context = xmlXPathNewContext(doc);
        QByteArray text;
        const auto eval = [&](const char *expression, bool all) {
            xmlXPathObjectPtr found = xmlXPathEvalExpression(reinterpret_cast<const xmlChar *>(expression), context);
            if (found && found->nodesetval) {
                for (int i = 0; i < found->nodesetval->nodeNr && (all || i < 1); ++i) {
                    xmlChar *content = xmlNodeGetContent(found->nodesetval->nodeTab[i]);
                    text += reinterpret_cast<const char *>(content);
                    text += "\n\n";
                    xmlFree(content);
                }
            }
            xmlXPathFreeObject(found);
        };
        eval("//div[@id='main']/div[contains(concat(' ',normalize-space(@class),' '),' content ')]//p", true);
        eval("//h1[contains(concat(' ',normalize-space(@class),' '),' chapter-title ')]", false);
        eval("//a[contains(concat(' ',normalize-space(@class),' '),' next ')]/@href", false);
        eval("//a[contains(concat(' ',normalize-space(@class),' '),' prev ')]/@href", false);
        const QString result = QString::fromUtf8(text).simplified();
        benchmark::DoNotOptimize(result);
        xmlXPathFreeContext(context);
        xmlFreeDoc(doc);
    }
    state.SetBytesProcessed(state.iterations() * page.size());
}

// The parse alone, with the options the recipe run uses (no error list), to tell the parser's share from the
// selection's.
void BM_GumboParseOnly(benchmark::State &state)
{
    const QByteArray page = chapterPage(state.range(0)).toUtf8();
    GumboOptions options = kGumboDefaultOptions;
    options.max_errors = 0;
    for (auto _ : state) {
        GumboOutput *output = gumbo_parse_with_options(&options, page.constData(), size_t(page.size()));
        benchmark::DoNotOptimize(output);
        gumbo_destroy_output(&options, output);
    }
    state.SetBytesProcessed(state.iterations() * page.size());
}

// The reader's recipe run (RecipeChapterResolver) as the UI thread sees it: the longest stretch in which its event
// loop does not turn, with the run on the calling thread (0, as it was) or on the recipe worker (1). A zero-time
// timer ticks on the calling thread all along; "ui_stall_ms" is the largest gap between two ticks (the start and
// the end of the run included), the worst over the iterations.
void BM_RecipeRunUiStall(benchmark::State &state)
{
    const QString page = chapterPage(2 * 1024 * 1024);
    const ClientRecipe recipe = benchRecipe();
    const QString url = QStringLiteral("https://site.example/c/12");
    const bool offThread = state.range(0) == 1;
    RecipeChapterResolver &resolver = RecipeChapterResolver::instance();
    qint64 worst = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        qint64 last = 0;
        qint64 longest = 0;
        QTimer tick;
        tick.setInterval(0);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            longest = std::max(longest, now - last);
            last = now;
        });
        QEventLoop loop;
        bool done = false;
        clock.start();
        tick.start();
        if (offThread) {
            [](RecipeChapterResolver &resolver, ClientRecipe recipe, QString page, QString url, bool &done,
               QEventLoop &loop) -> QCoro::Task<> {
                auto cut = resolver.runOffThread(recipe, page, url, true, false);
                const RecipeRunOutcome outcome = co_await cut;
                benchmark::DoNotOptimize(outcome.text);
                done = true;
                loop.quit();
            }(resolver, recipe, page, url, done, loop);
            if (!done)
                loop.exec();
        } else {
            const RecipeRunOutcome outcome = resolver.run(recipe, page, url, true, false);
            benchmark::DoNotOptimize(outcome.text);
        }
        longest = std::max(longest, clock.nsecsElapsed() - last);
        tick.stop();
        worst = std::max(worst, longest);
    }
    state.counters["ui_stall_ms"] = double(worst) / 1e6;
}

} // namespace

BENCHMARK(BM_RecipeRunUiStall)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GumboParseOnly)->Arg(200 * 1024)->Arg(2 * 1024 * 1024)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecipeRun)->Arg(200 * 1024)->Arg(2 * 1024 * 1024)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibXml2XPath)->Arg(200 * 1024)->Arg(2 * 1024 * 1024)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // The UI-stall figure needs an event loop on this thread.
    QCoreApplication app(argc, argv);
    return runBenchmarks(argc, argv,
                         {{"BM_RecipeRun/204800", "BM_LibXml2XPath/204800", 1.5},
                          {"BM_RecipeRun/2097152", "BM_LibXml2XPath/2097152", 1.5},
                          {"BM_RecipeRunUiStall/1", "", 8.0, "ui_stall_ms"}});
}
