// The EPUB reader and the EPUB import on large generated books, side by side with outside converters on the
// same files in the same run (the PDF reader and the PDF import have programs of their own: bench_books_pdf,
// bench_books_pdf_import):
//   - the large EPUB (300 chapters, about 5 MB of text, nav and NCX, pictures): the reader to sections, against
//     `pandoc -f epub -t plain` and `mutool convert -F text`;
//   - its whole import (copy, key, parse, layout, section and picture files, navigation, meta, fingerprint, synced
//     files, rows in one transaction), against its floor: the same durable result the plain way (the book copied
//     in and hashed, the same parse, the section texts and pictures with plain writes synced at the end, the same
//     rows in one raw sqlite3 transaction), and beside the floor without the copy, the hash and the syncs
//     (reported only). The import also reports the longest stretch in which the UI thread's event loop did not
//     turn (ui_busy_max_ms);
//   - a long novel (about 717,000 words, an EPUB of about 1.5 MB): the whole path a user starts, a process that
//     starts, opens the data folder's database and storage, imports the file until its rows and section files
//     are stored and exits, against `mutool convert -F text` turning the same file into text.
// A converter that is not installed is skipped with a note. They come from Debian packages:
//   apt-get install pandoc mupdf-tools
// The books are made once into the scratch folder ("velmora-bench/books" in the temporary folder, or
// VELMORA_BENCH_BOOKS_DIR) and kept for later runs.

#include "bench_prose.h"
#include "book_bench_support.h"
#include "features/books/data/epub_parser.h"
#include "features/books/data/local_import_result.h"
#include "support/books/book_fixtures.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include "bench_run.h"
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

namespace {

// Prose of a long novel's proportions: 6,000 made-up words drawn with falling frequency (the n-th about 1/n as
// often as the first) and four words in ten from a short list of common ones, so that the text compresses about
// as a real novel's does (about 3:1) rather than as a small vocabulary repeated.
class NovelProse
{
public:
    NovelProse()
    {
        static const char *syllables[] = {"ka", "lo", "mi", "ren", "sa", "tor", "vel", "an", "is", "ur",
                                          "bel", "do", "fen", "gar", "hal", "jo", "mor", "nel", "pra", "quin",
                                          "ris", "sil", "tam", "ve", "wen", "yor", "zel", "ei", "ou", "ath"};
        static const int lengths[] = {1, 1, 2, 2, 2, 3, 3, 4};
        QSet<QString> seen;
        while (m_words.size() < 6000) {
            QString word;
            for (int i = lengths[next() % 8]; i > 0; --i)
                word += QLatin1String(syllables[next() % 30]);
            if (!seen.contains(word)) {
                seen.insert(word);
                m_words.append(word);
            }
        }
        double total = 0;
        for (qsizetype i = 0; i < m_words.size(); ++i)
            m_cumulative.append(total += 1.0 / double(i + 1));
    }

    // A paragraph of three to seven sentences; `words` grows by its words.
    QString paragraph(int &words)
    {
        static const char *common[] = {"the", "of", "and", "a", "to", "in", "he", "she", "was", "it",
                                       "that", "his", "her", "with", "as", "had", "for", "at", "on", "but"};
        QString p;
        for (int s = 3 + int(next() % 5); s > 0; --s) {
            const int n = 6 + int(next() % 17);
            QString sentence;
            for (int i = 0; i < n; ++i) {
                if (i)
                    sentence += u' ';
                if (next() % 10 < 4) {
                    sentence += QLatin1String(common[next() % 20]);
                } else {
                    const double at = double(next() % 1000000) / 1e6 * m_cumulative.last();
                    sentence += m_words[std::lower_bound(m_cumulative.cbegin(), m_cumulative.cend(), at)
                                        - m_cumulative.cbegin()];
                }
            }
            sentence[0] = sentence[0].toUpper();
            p += (p.isEmpty() ? "" : " ") + sentence + u'.';
            words += n;
        }
        return p;
    }

private:
    quint32 next() { return m_random.next(); }
    BenchProse m_random{7};
    QStringList m_words;
    QList<double> m_cumulative;
};

constexpr int kLongChapters = 120;
constexpr int kLongWords = 717000;

// 120 chapters of about 5,975 words each, a heading and paragraphs, with a navigation document.
const QString &longEpubPath()
{
    static const QString path = keptBook(QStringLiteral("long-novel-v1.epub"), [] {
        NovelProse prose;
        EpubFixture f;
        f.title = "The Long Novel";
        QString navList;
        int words = 0;
        for (int c = 0; c < kLongChapters; ++c) {
            const QString href = QStringLiteral("text/ch%1.xhtml").arg(c);
            QString body = QStringLiteral("<h1 id=\"c%1\">Chapter %2</h1>").arg(c).arg(c + 1);
            const int chapterEnd = int(qint64(kLongWords) * (c + 1) / kLongChapters);
            while (words < chapterEnd)
                body += "<p>" + prose.paragraph(words) + "</p>";
            f.docs.append({QStringLiteral("ch%1").arg(c), href, body});
            navList += QStringLiteral("<li><a href=\"%1\">Chapter %2</a></li>").arg(href).arg(c + 1);
        }
        f.navBody = "<nav epub:type=\"toc\"><ol>" + navList + "</ol></nav>";
        return f.build();
    });
    return path;
}

void BM_Epub_Reader(benchmark::State &state)
{
    const QString path = largeEpubPath();
    qsizetype sections = 0;
    for (auto _ : state) {
        const LocalImportResult r = parseEpubFile(path);
        sections = r.sections.size();
        benchmark::DoNotOptimize(sections);
    }
    state.counters["sections"] = double(sections);
}

void BM_Epub_Pandoc(benchmark::State &state)
{
    runTool(state, "pandoc", {"-f", "epub", "-t", "plain", "-o", bookScratchPath("pandoc.txt"), largeEpubPath()},
            "pandoc");
}

void BM_Epub_Mutool(benchmark::State &state)
{
    runTool(state, "mutool", {"convert", "-F", "text", "-o", bookScratchPath("mutool.txt"), largeEpubPath()},
            "mupdf-tools");
}

void BM_Import_Epub_Whole(benchmark::State &state) { importBench(state, largeEpubPath()); }
void BM_Import_Epub_Floor(benchmark::State &state) { floorBench(state, largeEpubPath(), false); }
void BM_Import_Epub_FloorNotDurable(benchmark::State &state) { floorBench(state, largeEpubPath(), false, false); }

constexpr char kImportOne[] = "--import-one";

// The whole path a user starts, in a process of its own as mutool runs in one: this program started again with
// kImportOne, timed from its start to its exit. Its data folder already holds the application's database with
// its schema (made outside the timed part), as on a machine where the application has run before.
void BM_Import_LongEpub(benchmark::State &state)
{
    const QString path = longEpubPath();
    for (auto _ : state) {
        state.PauseTiming();
        auto data = std::make_unique<QTemporaryDir>();
        prepareDataFolder(data->path());
        QProcess process;
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        state.ResumeTiming();
        process.start(QCoreApplication::applicationFilePath(), {kImportOne, path, data->path()});
        const bool finished = process.waitForFinished(600000);
        state.PauseTiming();
        if (!finished || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
            state.SkipWithError("the import in its own process failed");
            return;
        }
        data.reset();
        state.ResumeTiming();
    }
}

void BM_LongEpub_Mutool(benchmark::State &state)
{
    runTool(state, "mutool", {"convert", "-F", "text", "-o", bookScratchPath("long-mutool.txt"), longEpubPath()},
            "mupdf-tools");
}

}  // namespace

BENCHMARK(BM_Epub_Reader)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
// One pandoc run takes over half a minute: one per repetition, the repetitions give the median.
BENCHMARK(BM_Epub_Pandoc)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_Epub_Mutool)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Import_Epub_Whole)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Import_Epub_Floor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Import_Epub_FloorNotDurable)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Import_LongEpub)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_LongEpub_Mutool)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

int main(int argc, char **argv)
{
    if (argc == 4 && std::strcmp(argv[1], kImportOne) == 0) {
        // What the import needs of the application and no more: an event loop, the storage, the database.
        QCoreApplication app(argc, argv);
        return importInThisProcess(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    }
    return runBookBenchmarks(argc, argv,
                             {{"BM_Epub_Reader", "BM_Epub_Pandoc", 1.0},
                              {"BM_Epub_Reader", "BM_Epub_Mutool", 1.0},
                              {"BM_Import_Epub_Whole", "BM_Import_Epub_Floor", 1.3},
                              {"BM_Import_Epub_Whole", "BM_Import_Epub_FloorNotDurable", 0},
                              {"BM_Import_LongEpub", "BM_LongEpub_Mutool", 0.5}});
}
