// Two measures on one generated book of 300 sections and about 5 MB: its text revision (every section file read,
// decoded as strict UTF-8 and hashed in a worker) against sha256sum over the same files, and packing an imported
// book into its cloud archive beside `zip -6 -r` of the same book directory.

#include "features/book_cloud/book_cloud_fixture.h"

#include "features/book_cloud/data/book_archive.h"
#include "features/books/data/book_fingerprint.h"

#include <QGuiApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QCoro/QCoroTask>
#include <memory>
#include <optional>

#include "bench_prose.h"
#include "bench_run.h"
#include "bench_settle.h"
#include <benchmark/benchmark.h>

namespace {

// Both the book's key and the name of its folder, which is why the zip baseline can pass it as the
// path to pack.
const QString kKey = QStringLiteral("local-bench0000000000000000000000");

// Used by the two packing benchmarks. The row and the sections are read back after the last
// insert, so the packer gets them as the database holds them.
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
            // The limit is 17,476 in whole numbers and counts UTF-16 units, not bytes. Whole
            // paragraphs are added until it is reached, so the book ends up a little over 5 MB.
            while (text.size() < 5 * 1024 * 1024 / 300)
                text += prose.paragraph() + u'\n';
            lib.writeBookFile(kKey + QStringLiteral("/sections/%1.txt").arg(i), text.toUtf8());
            BookSectionsCompanion s = BookSectionsCompanion::insert(kKey, i, QStringLiteral("Chapter %1").arg(i + 1), at);
            // Must be the same relative path as the file written above, or the section would name
            // a file that is not there.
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
    // The target is named outside the book's own folder, so the archive is not among the files
    // being packed.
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
        // Running in the folder of books lets zip store names that begin with the key instead of
        // absolute paths.
        zip.setWorkingDirectory(b.lib.books());
        zip.start(QStringLiteral("zip"), {QStringLiteral("-6"), QStringLiteral("-r"), QStringLiteral("-q"), target, kKey});
        if (!zip.waitForFinished(-1) || zip.exitCode() != 0) {
            state.SkipWithError("zip failed");
            break;
        }
        state.PauseTiming();
        // An archive left in place would be updated by the next zip run instead of being made
        // anew.
        QFile::remove(target);
        state.ResumeTiming();
    }
}

BENCHMARK(BM_PackArchive)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PackArchive_Zip)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

namespace revision {

constexpr int kSections = 300;
constexpr qint64 kBookBytes = 5 * 1024 * 1024;

// A separate book of plain files without a database, since the revision and sha256sum both need
// nothing but a list of paths.
struct GeneratedBook
{
    QTemporaryDir dir;
    QStringList paths;

    GeneratedBook()
    {
        QDir(dir.path()).mkpath(QStringLiteral("sections"));
        // Prose-like text with some non-ASCII letters, so decoding does real work.
        const QString sentence = QStringLiteral("Die Fähre glitt über den Fluss, und niemand sprach ein Wort. ");
        const QByteArray unit = sentence.toUtf8();
        const qint64 perSection = kBookBytes / kSections;
        for (int i = 0; i < kSections; ++i) {
            QByteArray text;
            text.reserve(perSection + unit.size());
            // The sentence takes 63 bytes, so 278 copies make 17,514, the first multiple to reach
            // the 17,476 bytes wanted per section.
            while (text.size() < perSection)
                text += unit;
            // The index makes each section's bytes, and so its hash, different from the others.
            text += QByteArray::number(i);
            const QString path = dir.filePath(QStringLiteral("sections/%1.txt").arg(i));
            QFile file(path);
            file.open(QIODevice::WriteOnly);
            file.write(text);
            // The paths are kept in section order, and both benchmarks get this same list. Each
            // file is closed at the end of its pass, so its text is on disk before anything reads
            // it.
            paths << path;
        }
    }
};

GeneratedBook &revisionBook()
{
    static std::unique_ptr<GeneratedBook> made;
    if (!made)
        made = std::make_unique<GeneratedBook>();
    return *made;
}

QString revisionOf(const QStringList &paths)
{
    return settle(bookTextRevOfFiles(paths));
}

void BM_BookTextRevOfFiles(benchmark::State &state)
{
    // Taking the list here keeps the generation of the files, on the first call, out of the timed
    // loop.
    const QStringList paths = revisionBook().paths;
    for (auto _ : state) {
        const QString rev = revisionOf(paths);
        benchmark::DoNotOptimize(rev);
    }
}

void BM_BookTextRevOfFiles_Sha256sum(benchmark::State &state)
{
    const QStringList paths = revisionBook().paths;
    for (auto _ : state) {
        QProcess process;
        // One process hashes all 300 files, so an iteration pays for a single process start.
        process.start(QStringLiteral("sha256sum"), paths);
        if (!process.waitForFinished(-1) || process.exitCode() != 0) {
            state.SkipWithError("sha256sum failed");
            return;
        }
        benchmark::DoNotOptimize(process.readAllStandardOutput());
    }
}

// The hashing happens in a worker on one side and in a child process on the other, so only real
// time covers both.
BENCHMARK(BM_BookTextRevOfFiles)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BookTextRevOfFiles_Sha256sum)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace revision

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int status = runBenchmarks(argc, argv, {{"BM_BookTextRevOfFiles", "BM_BookTextRevOfFiles_Sha256sum", 1.5}, {"BM_PackArchive", "BM_PackArchive_Zip", 1.3}});
    // The book is released while the application object still exists; left to the static holder,
    // it would outlive it.
    bookHolder().reset();
    return status;
}
