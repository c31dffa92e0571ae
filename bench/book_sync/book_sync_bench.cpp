// The text revision of a stored book (every section file read, decoded as strict UTF-8 and hashed in a
// worker) against sha256sum over the same files, on a generated book of 300 sections and 5 MB.

#include "bench_run.h"
#include "features/books/data/book_fingerprint.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QCoro/QCoroTask>
#include <benchmark/benchmark.h>

#include <memory>
#include <optional>

namespace {

constexpr int kSections = 300;
constexpr qint64 kBookBytes = 5 * 1024 * 1024;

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
            while (text.size() < perSection)
                text += unit;
            text += QByteArray::number(i);
            const QString path = dir.filePath(QStringLiteral("sections/%1.txt").arg(i));
            QFile file(path);
            file.open(QIODevice::WriteOnly);
            file.write(text);
            paths << path;
        }
    }
};

GeneratedBook &book()
{
    static std::unique_ptr<GeneratedBook> made;
    if (!made)
        made = std::make_unique<GeneratedBook>();
    return *made;
}

QString revisionOf(const QStringList &paths)
{
    std::optional<QString> rev;
    auto run = [&]() -> QCoro::Task<> {
        auto hashing = bookTextRevOfFiles(paths);
        rev = co_await hashing;
    };
    auto task = run();
    while (!rev)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return *rev;
}

void BM_BookTextRevOfFiles(benchmark::State &state)
{
    const QStringList paths = book().paths;
    for (auto _ : state) {
        const QString rev = revisionOf(paths);
        benchmark::DoNotOptimize(rev);
    }
}

void BM_BookTextRevOfFiles_Sha256sum(benchmark::State &state)
{
    const QStringList paths = book().paths;
    for (auto _ : state) {
        QProcess process;
        process.start(QStringLiteral("sha256sum"), paths);
        if (!process.waitForFinished(-1) || process.exitCode() != 0) {
            state.SkipWithError("sha256sum failed");
            return;
        }
        benchmark::DoNotOptimize(process.readAllStandardOutput());
    }
}

} // namespace

BENCHMARK(BM_BookTextRevOfFiles)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BookTextRevOfFiles_Sha256sum)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return runBenchmarks(argc, argv, {{"BM_BookTextRevOfFiles", "BM_BookTextRevOfFiles_Sha256sum", 1.5}});
}
