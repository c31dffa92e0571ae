// One generated imported book of 300 sections, about 5 MB of text, packed into its cloud archive, beside
// `zip -6 -r` of the same book directory.

#include "features/book_cloud/book_cloud_fixture.h"

#include "features/book_cloud/data/book_archive.h"

#include <QGuiApplication>
#include <QProcess>

#include "bench_prose.h"
#include "bench_run.h"
#include <benchmark/benchmark.h>

namespace {

const QString kKey = QStringLiteral("local-bench0000000000000000000000");

struct BenchBook
{
    CloudInstall lib;
    UserBookLocal row;
    QList<BookSectionLocal> sections;

    BenchBook()
    {
        UserBooksCompanion book = UserBooksCompanion::insert(kKey, QStringLiteral("The Long Road"), QStringLiteral("epub"), QDateTime::currentDateTime());
        book.source = QStringLiteral("local");
        book.sectionCount = 300;
        book.textRev = QStringLiteral("0123456789abcdef");
        lib.insertBook(book);
        BenchProse prose;
        const QDateTime at = QDateTime::currentDateTime();
        for (int i = 0; i < 300; ++i) {
            QString text;
            while (text.size() < 5 * 1024 * 1024 / 300)
                text += prose.paragraph() + u'\n';
            lib.writeBookFile(kKey + QStringLiteral("/sections/%1.txt").arg(i), text.toUtf8());
            BookSectionsCompanion s = BookSectionsCompanion::insert(kKey, i, QStringLiteral("Chapter %1").arg(i + 1), at);
            s.contentPath = kKey + QStringLiteral("/sections/%1.txt").arg(i);
            s.isDownloaded = true;
            lib.insertSection(s);
        }
        lib.writeBookFile(kKey + QStringLiteral("/nav.json"), "{\"toc\":[]}");
        row = *lib.book(kKey);
        sections = lib.sections(kKey);
    }
};

std::unique_ptr<BenchBook> &bookHolder()
{
    static std::unique_ptr<BenchBook> made;
    return made;
}

BenchBook &book()
{
    if (!bookHolder())
        bookHolder() = std::make_unique<BenchBook>();
    return *bookHolder();
}

void BM_PackArchive(benchmark::State &state)
{
    BenchBook &b = book();
    const QString target = b.lib.path(QStringLiteral("bench.ondrelbook"));
    for (auto _ : state) {
        runTask(packBookArchive(b.row, target, b.sections));
        state.PauseTiming();
        QFile::remove(target);
        state.ResumeTiming();
    }
}

void BM_PackArchive_Zip(benchmark::State &state)
{
    BenchBook &b = book();
    const QString target = b.lib.path(QStringLiteral("bench.zip"));
    for (auto _ : state) {
        QProcess zip;
        zip.setWorkingDirectory(b.lib.books());
        zip.start(QStringLiteral("zip"), {QStringLiteral("-6"), QStringLiteral("-r"), QStringLiteral("-q"), target, kKey});
        if (!zip.waitForFinished(-1) || zip.exitCode() != 0) {
            state.SkipWithError("zip failed");
            break;
        }
        state.PauseTiming();
        QFile::remove(target);
        state.ResumeTiming();
    }
}

BENCHMARK(BM_PackArchive)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PackArchive_Zip)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int status = runBenchmarks(argc, argv, {{"BM_PackArchive", "BM_PackArchive_Zip", 1.3}});
    bookHolder().reset();
    return status;
}
