// Audiobooks, each measure beside its baseline in the same run:
//   probing a generated 10-hour VBR MP3 without a length header (the probe scans its packets for the exact
//   length) and a 10-hour M4B with 60 chapters, against `ffprobe -show_format -show_chapters` on the same files;
//   a 12-part recording imported from a loopback server (staging, checks, probe, rows), against a plain
//   QNetworkAccessManager loop fetching the same 12 files to disk.
// The files are made once in $VELMORA_BENCH_AUDIO (else "velmora-bench/audiobooks" in the temporary folder).
// ffprobe comes from a Debian package: apt-get install ffmpeg
#include "core/database/app_database.h"
#include "core/storage/book_storage.h"
#include "features/books/data/audio/audiobook_probe.h"
#include "features/books/data/local_book_importer.h"
#include "support/books/audio_fixtures.h"
#include "support/fake_http_server.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "bench_run.h"
#include "bench_settle.h"
#include <benchmark/benchmark.h>

#include <QCoro/QCoroTask>

namespace {

constexpr int kTenHourFrames = 36000 * 44100 / 1152;
constexpr int kParts = 12;
constexpr int kPartFrames = 12000;  // about 5 minutes, 3.3 MB each

QString dataDir()
{
    return QString::fromStdString(benchScratchDir("audiobooks", "VELMORA_BENCH_AUDIO"));
}

// Ten hours of VBR frames without a length header, written in pieces.
QString vbrMp3()
{
    const QString path = dataDir() + QStringLiteral("/ten_hours_vbr.mp3");
    if (QFile::exists(path))
        return path;
    QFile f(path + QStringLiteral(".tmp"));
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot write the MP3");
    const QByteArray piece = mpegFrames(9999, true);
    for (int written = 0; written < kTenHourFrames; written += 9999)
        f.write(piece);
    f.close();
    QFile::rename(path + QStringLiteral(".tmp"), path);
    return path;
}

// The same ten hours remuxed into an M4B with 60 chapters of ten minutes (a Nero chapter list: the iPod muxer
// takes no MP3 audio).
QString m4b()
{
    const QString path = dataDir() + QStringLiteral("/ten_hours_60_chapters.m4b");
    if (QFile::exists(path))
        return path;
    QFile in(vbrMp3());
    if (!in.open(QIODevice::ReadOnly))
        qFatal("cannot read the MP3");
    AudioTags tags;
    tags.title = QStringLiteral("Ten Hours");
    for (quint32 i = 0; i < 60; ++i)
        tags.chapters.append({QStringLiteral("Chapter %1").arg(i + 1), i * 600000, (i + 1) * 600000});
    const QByteArray bytes = remuxToMp4(in.readAll(), tags, "mp4");
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
        qFatal("cannot write the M4B");
    return path;
}

void probe(benchmark::State &state, const QString &path, AudioContainer container, qint64 minimumMs)
{
    for (auto _ : state) {
        const AudiobookInfo info = probeAudiobook(path, container, false);
        if (info.totalMs < minimumMs) {
            state.SkipWithError("the probe found less than the whole length");
            return;
        }
        benchmark::DoNotOptimize(info.chapters.size());
    }
}

void ffprobe(benchmark::State &state, const QString &path)
{
    if (QStandardPaths::findExecutable(QStringLiteral("ffprobe")).isEmpty()) {
        state.SkipWithError("ffprobe is not installed (apt-get install ffmpeg)");
        return;
    }
    for (auto _ : state) {
        QProcess process;
        process.start(QStringLiteral("ffprobe"), {"-v", "error", "-show_format", "-show_chapters", path});
        if (!process.waitForFinished(600000) || process.exitCode() != 0) {
            state.SkipWithError(qPrintable("ffprobe failed: " + QString::fromLocal8Bit(process.readAllStandardError())));
            return;
        }
        benchmark::DoNotOptimize(process.readAllStandardOutput().size());
    }
}

void BM_Probe_VbrMp3(benchmark::State &state) { probe(state, vbrMp3(), AudioContainer::mp3, 35000000); }
void BM_Ffprobe_VbrMp3(benchmark::State &state) { ffprobe(state, vbrMp3()); }
void BM_Probe_M4b(benchmark::State &state) { probe(state, m4b(), AudioContainer::mp4, 35000000); }
void BM_Ffprobe_M4b(benchmark::State &state) { ffprobe(state, m4b()); }

// The loopback server and the 12 parts it serves, for both sides.
struct Recording
{
    FakeHttpServer server;
    QList<AudioPartSource> parts;
    qint64 bytes = 0;
    Recording()
    {
        for (int i = 0; i < kParts; ++i) {
            const QByteArray body = mpegFrames(kPartFrames + i);  // no two parts alike
            const QString path = QStringLiteral("/part%1.mp3").arg(i + 1);
            server.route("GET", path, [body](const FakeHttpRequest &) { return FakeHttpReply::text(body, 200, "audio/mpeg"); });
            parts.append({server.origin() + path.mid(1), QStringLiteral("Part %1").arg(i + 1), qint64(body.size()), std::nullopt});
            bytes += body.size();
        }
    }
};

Recording &recording()
{
    static Recording r;
    return r;
}

void BM_Import_12Parts(benchmark::State &state)
{
    Recording &r = recording();
    QTemporaryDir dir(dataDir() + QStringLiteral("/import-XXXXXX"));
    BookStorage::setRootForTests(dir.filePath(QStringLiteral("books")));
    AppDatabase db(dir.filePath(AppDatabase::fileName()));
    LocalBookImporter importer(db);
    int n = 0;
    for (auto _ : state) {
        // A new source address each time: a new book.
        const QString source = QStringLiteral("https://catalogue.example/details/%1").arg(n++);
        try {
            const Book book = settle(importer.importAudioParts(QStringLiteral("Reader"), nullptr, QString(), {}, {}, r.parts,
                                                             source, QStringLiteral("Twelve Parts")));
            benchmark::DoNotOptimize(book.bookKey.size());
        } catch (const std::exception &e) {
            state.SkipWithError(e.what());
            break;
        }
    }
    state.counters["MB"] = double(r.bytes) / 1e6;
    BookStorage::setRootForTests(QString());
}

void BM_Qnam_12Parts(benchmark::State &state)
{
    Recording &r = recording();
    QTemporaryDir dir(dataDir() + QStringLiteral("/qnam-XXXXXX"));
    QNetworkAccessManager manager;
    int n = 0;
    for (auto _ : state) {
        for (int i = 0; i < kParts; ++i) {
            QFile out(dir.filePath(QStringLiteral("%1-%2.mp3").arg(n).arg(i)));
            if (!out.open(QIODevice::WriteOnly)) {
                state.SkipWithError("cannot write a part");
                return;
            }
            QNetworkReply *reply = manager.get(QNetworkRequest(QUrl(r.parts[i].url)));
            QObject::connect(reply, &QNetworkReply::readyRead, [&out, reply] { out.write(reply->readAll()); });
            QEventLoop loop;
            QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
            loop.exec();
            out.write(reply->readAll());
            const bool ok = reply->error() == QNetworkReply::NoError;
            reply->deleteLater();
            out.flush();
            out.close();
            if (!ok) {
                state.SkipWithError("a part failed");
                return;
            }
        }
        ++n;
    }
    state.counters["MB"] = double(r.bytes) / 1e6;
}

}  // namespace

BENCHMARK(BM_Probe_VbrMp3)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Ffprobe_VbrMp3)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Probe_M4b)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Ffprobe_M4b)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Import_12Parts)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Qnam_12Parts)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return runBenchmarks(argc, argv,
                         {{"BM_Probe_VbrMp3", "BM_Ffprobe_VbrMp3", 1.5},
                          {"BM_Probe_M4b", "BM_Ffprobe_M4b", 1.5},
                          {"BM_Import_12Parts", "BM_Qnam_12Parts", 1.3}});
}
