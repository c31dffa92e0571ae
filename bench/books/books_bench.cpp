// The EPUB and PDF readers on large generated books, side by side with outside converters on the same
// files in the same run:
//   EPUB (300 chapters, about 5 MB of text, nav and NCX, pictures): the reader to sections, against
//     `pandoc -f epub -t plain` and `mutool convert -F text`;
//   PDF (1,000 text pages from QPdfWriter): the reader's text path (lines, furniture, sections; no cover),
//     against `pdftotext`.
// A converter that is not installed is skipped with a note. They come from Debian packages:
//   apt-get install pandoc mupdf-tools poppler-utils

#include "features/books/data/epub_parser.h"
#include "features/books/data/pdf_parser.h"
#include "support/books/book_fixtures.h"

#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

constexpr int kChapters = 300;
constexpr int kPdfPages = 1000;

QTemporaryDir &scratch()
{
    static QTemporaryDir dir;
    return dir;
}

// Deterministic prose: words of varied length from a small generator.
class Prose
{
public:
    QString sentence()
    {
        static const char *words[] = {"the", "river", "walked", "beneath", "a", "lantern", "quietly", "of",
                                      "mountains", "and", "she", "remembered", "every", "door", "in", "winter",
                                      "silver", "machine", "whispered", "toward", "library", "hands", "old"};
        const int n = 8 + int(next() % 14);
        QString s;
        for (int i = 0; i < n; ++i) {
            if (i)
                s += u' ';
            s += QLatin1String(words[next() % (sizeof(words) / sizeof(*words))]);
        }
        s[0] = s[0].toUpper();
        return s + u'.';
    }
    QString paragraph()
    {
        QString p;
        const int n = 3 + int(next() % 5);
        for (int i = 0; i < n; ++i)
            p += (i ? " " : "") + sentence();
        return p;
    }

private:
    quint32 next()
    {
        m_state = m_state * 1664525u + 1013904223u;
        return m_state >> 8;
    }
    quint32 m_state = 12345;
};

const QString &epubPath()
{
    static const QString path = [] {
        Prose prose;
        EpubFixture f;
        f.title = "The Long Benchmark";
        QString navList, ncx;
        for (int c = 0; c < kChapters; ++c) {
            const QString href = QStringLiteral("text/ch%1.xhtml").arg(c);
            QString body = QStringLiteral("<h1 id=\"c%1\">Chapter %2</h1>").arg(c).arg(c + 1);
            qsizetype chars = 0;
            int p = 0;
            while (chars < 17000) {
                const QString para = prose.paragraph();
                chars += para.size();
                body += QStringLiteral("<p id=\"p%1\">").arg(p++) + para;
                if (p % 9 == 0 && c + 1 < kChapters)
                    body += QStringLiteral(" <a href=\"ch%1.xhtml#c%1\">next</a>").arg(c + 1);
                body += "</p>";
            }
            if (c % 10 == 0)
                body += QStringLiteral("<p><img src=\"../img/p%1.png\" alt=\"\"/></p>").arg(c / 10);
            f.docs.append({QStringLiteral("ch%1").arg(c), href, body});
            navList += QStringLiteral("<li><a href=\"%1\">Chapter %2</a></li>").arg(href).arg(c + 1);
            ncx += QStringLiteral("<navPoint id=\"n%1\" playOrder=\"%2\"><navLabel><text>Chapter %2</text></navLabel>"
                                  "<content src=\"%3\"/></navPoint>")
                       .arg(c)
                       .arg(c + 1)
                       .arg(href);
        }
        f.navBody = "<nav epub:type=\"toc\"><ol>" + navList + "</ol></nav>";
        f.extraManifest.append("<item id=\"ncx\" href=\"toc.ncx\" media-type=\"application/x-dtbncx+xml\"/>");
        f.extraFiles.append({"OEBPS/toc.ncx", ("<?xml version=\"1.0\"?><ncx xmlns=\"http://www.daisy.org/z3986/2005/ncx/\" "
                                               "version=\"2005-1\"><navMap>" + ncx + "</navMap></ncx>")
                                                  .toUtf8()});
        for (int i = 0; i < kChapters / 10; ++i) {
            QByteArray png = pngBytes(640, 480);
            png += QByteArray(20000, char(i));  // picture-sized payload
            f.extraManifest.append(QStringLiteral("<item id=\"img%1\" href=\"img/p%1.png\" media-type=\"image/png\"/>").arg(i));
            f.extraFiles.append({QStringLiteral("OEBPS/img/p%1.png").arg(i), png});
        }
        const QString out = scratch().filePath("large.epub");
        writeFile(out, f.build());
        return out;
    }();
    return path;
}

const QString &pdfPath()
{
    static const QString path = [] {
        Prose prose;
        QList<QStringList> pages;
        for (int p = 0; p < kPdfPages; ++p) {
            QStringList lines{QStringLiteral("The Long Benchmark")};
            QString text;
            while (lines.size() < 52) {
                if (text.size() < 90)
                    text += (text.isEmpty() ? "" : " ") + prose.sentence();
                const qsizetype cut = text.lastIndexOf(u' ', 90);
                lines.append(text.left(cut < 0 ? text.size() : cut));
                text = cut < 0 ? QString() : text.mid(cut + 1);
            }
            lines.append(QString::number(p + 1));
            pages.append(lines);
        }
        const QString out = scratch().filePath("large.pdf");
        writeFile(out, buildQtPdf(pages, "The Long Benchmark", "Bench"));
        return out;
    }();
    return path;
}

// Runs an outside converter once per iteration; skipped with a note when it is not installed.
void runTool(benchmark::State &state, const QString &program, const QStringList &args, const char *package)
{
    if (QStandardPaths::findExecutable(program).isEmpty()) {
        state.SkipWithError(qPrintable(QStringLiteral("%1 is not installed (apt-get install %2)").arg(program, package)));
        return;
    }
    for (auto _ : state) {
        QProcess process;
        process.start(program, args);
        if (!process.waitForFinished(600000) || process.exitCode() != 0) {
            state.SkipWithError(qPrintable(program + " failed: " + QString::fromLocal8Bit(process.readAllStandardError())));
            return;
        }
    }
}

void BM_Epub_Reader(benchmark::State &state)
{
    const QString path = epubPath();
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
    runTool(state, "pandoc", {"-f", "epub", "-t", "plain", "-o", scratch().filePath("pandoc.txt"), epubPath()},
            "pandoc");
}

void BM_Epub_Mutool(benchmark::State &state)
{
    runTool(state, "mutool", {"convert", "-F", "text", "-o", scratch().filePath("mutool.txt"), epubPath()},
            "mupdf-tools");
}

void BM_Pdf_ReaderTextPath(benchmark::State &state)
{
    const QString path = pdfPath();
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

void BM_Pdf_Pdftotext(benchmark::State &state)
{
    runTool(state, "pdftotext", {pdfPath(), scratch().filePath("pdftotext.txt")}, "poppler-utils");
}

}  // namespace

BENCHMARK(BM_Epub_Reader)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Epub_Pandoc)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Epub_Mutool)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Pdf_ReaderTextPath)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Pdf_Pdftotext)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);  // QPdfWriter draws its text with the application's fonts
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
