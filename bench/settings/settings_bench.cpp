// The storage page's scan over a generated data directory (2,000 novels of 200 chapter files, 500 book
// directories, 20,000 image-cache files) against `du -sb` over the same trees in the same run, and the longest
// stretch the UI thread stays busy while the scan runs on its worker. The data lives in a scratch directory
// beside the program (VELMORA_BENCH_SCRATCH overrides it) and is removed at the end.
#include "bench_run.h"
#include "features/settings/storage/storage_scan.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFutureWatcher>
#include <QProcess>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

constexpr int kNovels = 2000;
constexpr int kChapters = 200;
constexpr int kBooks = 500;
constexpr int kImages = 20000;

QString scratchRoot()
{
    return QString::fromStdString(benchScratchDir("settings", "VELMORA_BENCH_SCRATCH"));
}

void writeFile(const QString &path, int bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    file.write(QByteArray(bytes, 'x'));
}

// Made once per run.
const StorageScanInput &dataset()
{
    static StorageScanInput input = [] {
        const QString root = scratchRoot();
        QDir(root).removeRecursively();
        StorageScanInput in;
        in.chaptersRoot = root + QStringLiteral("/chapters");
        in.booksRoot = root + QStringLiteral("/books");
        in.imageCacheDir = root + QStringLiteral("/image-cache");
        in.tempDir = root + QStringLiteral("/tmp");
        in.supportDir = root;
        for (int n = 0; n < kNovels; ++n) {
            const QString key = QStringLiteral("src:novel-%1").arg(n);
            const QString dir = in.chaptersRoot + QLatin1Char('/') + AppPaths::dirName(key);
            QDir().mkpath(dir);
            for (int c = 0; c < kChapters; ++c)
                writeFile(dir + QStringLiteral("/%1.txt").arg(c), 600 + (c * 37) % 900);
            writeFile(dir + QStringLiteral("/meta.json"), 300);
            if (n % 10 == 0) {
                const QString ai = in.chaptersRoot + QLatin1Char('/') + ChapterStorage::aiDirName(key);
                QDir().mkpath(ai);
                for (int c = 0; c < 20; ++c)
                    writeFile(ai + QStringLiteral("/%1.ai.de.txt").arg(c), 800);
            }
            in.novels << StorageNovelRow{key, QStringLiteral("Novel %1").arg(n), {}, {}};
        }
        for (int b = 0; b < kBooks; ++b) {
            const QString key = QStringLiteral("book-%1").arg(b);
            const QString dir = in.booksRoot + QLatin1Char('/') + key;
            QDir().mkpath(dir + QStringLiteral("/sections"));
            QDir().mkpath(dir + QStringLiteral("/images"));
            for (int s = 0; s < 12; ++s)
                writeFile(dir + QStringLiteral("/sections/%1.txt").arg(s), 2000);
            for (int i = 0; i < 4; ++i)
                writeFile(dir + QStringLiteral("/images/%1.jpg").arg(i), 5000);
            writeFile(dir + QStringLiteral("/meta.json"), 200);
            in.books << StorageBookRow{key, QStringLiteral("Book %1").arg(b), {}, QStringLiteral("epub"),
                                       QStringLiteral("server"), {}, {}};
        }
        QDir().mkpath(in.imageCacheDir);
        for (int i = 0; i < kImages; ++i)
            writeFile(in.imageCacheDir + QStringLiteral("/%1.img").arg(i), 1500 + i % 3000);
        return in;
    }();
    return input;
}

qint64 totalOf(const QList<StorageItem> &items)
{
    qint64 sum = 0;
    for (const StorageItem &item : items)
        sum += item.bytes;
    return sum;
}

void BM_StorageScan(benchmark::State &state)
{
    const StorageScanInput &input = dataset();
    qint64 total = 0;
    for (auto _ : state) {
        const QList<StorageItem> items = scanStorage(input);
        total = totalOf(items);
        benchmark::DoNotOptimize(total);
    }
    state.counters["bytes"] = double(total);
}

// The same trees measured by du(1): every byte below them, links not followed.
void BM_StorageScan_DuBaseline(benchmark::State &state)
{
    const StorageScanInput &input = dataset();
    for (auto _ : state) {
        QProcess du;
        du.start(QStringLiteral("du"), {QStringLiteral("-sb"), input.chaptersRoot, input.booksRoot, input.imageCacheDir});
        if (!du.waitForFinished(600000) || du.exitCode() != 0) {
            state.SkipWithError("du failed");
            return;
        }
        benchmark::DoNotOptimize(du.readAllStandardOutput());
    }
}

// The scan on its worker while the UI thread turns its event loop: the longest gap between two turns.
void BM_StorageScan_UiThreadBusy(benchmark::State &state)
{
    const StorageScanInput &input = dataset();
    double longest = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        qint64 last = 0;
        qint64 worst = 0;
        QTimer ticker;
        ticker.setInterval(1);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            worst = std::max(worst, now - last);
            last = now;
        });
        bool done = false;
        QList<StorageItem> received;
        QFutureWatcher<QList<StorageItem>> watcher;
        QObject::connect(&watcher, &QFutureWatcherBase::finished, [&] {
            // What the notifier does on the UI thread with the result.
            received = watcher.result();
            const qint64 now = clock.nsecsElapsed();
            worst = std::max(worst, now - last);
            last = now;
            done = true;
        });
        last = clock.nsecsElapsed();
        ticker.start();
        watcher.setFuture(QtConcurrent::run([&input] { return scanStorage(input); }));
        if (!waitForReady(state, [&done] { return done; }, 120000, "the storage scan never finished")) {
            // The scan still reads `input`: it is let finish before anything it uses goes away.
            watcher.waitForFinished();
            break;
        }
        ticker.stop();
        longest = std::max(longest, double(worst) / 1e9);
        benchmark::DoNotOptimize(received);
    }
    state.counters["ui_busy_s"] = longest;
}

} // namespace

BENCHMARK(BM_StorageScan)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StorageScan_DuBaseline)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StorageScan_UiThreadBusy)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int status = runBenchmarks(argc, argv,
                                     {{"BM_StorageScan", "BM_StorageScan_DuBaseline", 1.5},
                                      {"BM_StorageScan_UiThreadBusy", "", 1 / 60.0, "ui_busy_s"}});
    QDir(scratchRoot()).removeRecursively();
    return status;
}
