// Remote libraries: reading a 5,000-entry catalogue page against a plain walk of the same document that collects
// the same fields (<= 2x; beside it a walk that collects the titles only, reported), and a 1 GiB upload over
// loopback into the transfer server against a plain socket-to-file loop (<= 1.3x), with the server's peak memory
// growth during the upload (< 16 MiB).
#include "bench_run.h"
#include "features/book_servers/data/wifi_transfer_server.h"
#include "features/book_servers/domain/opds_feed.h"

#include <QCoreApplication>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <fstream>
#include <malloc.h>
#include <string_view>
#include <pugixml.hpp>

namespace {

constexpr qint64 kUploadBytes = qint64(1) << 30;
constexpr int kEntries = 5000;

QByteArray catalogue()
{
    QByteArray out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<feed xmlns=\"http://www.w3.org/2005/Atom\" "
                     "xmlns:dc=\"http://purl.org/dc/terms/\" xmlns:opds=\"http://opds-spec.org/2010/catalog\">"
                     "<id>urn:books</id><title>All books</title>"
                     "<link rel=\"next\" href=\"/opds/books?page=2\" type=\"application/atom+xml;profile=opds-catalog\"/>"
                     "<link rel=\"search\" href=\"/opds/search.xml\" type=\"application/opensearchdescription+xml\"/>";
    for (int i = 0; i < kEntries; ++i) {
        const QByteArray n = QByteArray::number(i);
        out += "<entry><id>urn:book:" + n + "</id><title>The book number " + n + "</title><updated>2024-01-01T00:00:00Z</updated>"
               "<author><name>Author " + n + "</name></author><dc:language>en</dc:language>"
               "<summary type=\"text\">A summary of the book number " + n + ", long enough to be a real one.</summary>"
               "<link rel=\"http://opds-spec.org/image\" href=\"/covers/" + n + ".jpg\" type=\"image/jpeg\"/>"
               "<link rel=\"http://opds-spec.org/image/thumbnail\" href=\"/thumbs/" + n + ".jpg\" type=\"image/jpeg\"/>"
               "<link rel=\"http://opds-spec.org/acquisition\" href=\"/get/" + n + ".epub\" type=\"application/epub+zip\"/>"
               "<link rel=\"http://opds-spec.org/acquisition\" href=\"/get/" + n + ".pdf\" type=\"application/pdf\"/></entry>";
    }
    return out + "</feed>";
}

const QByteArray &feedBytes()
{
    static const QByteArray bytes = catalogue();
    return bytes;
}

void BM_ParseOpdsFeed(benchmark::State &state)
{
    const QString text = QString::fromUtf8(feedBytes());
    const QUrl base(QStringLiteral("http://192.168.1.20:8080/opds"));
    for (auto _ : state) {
        const OpdsFeed feed = parseOpdsFeed(text, base);
        if (feed.entries.size() != kEntries) {
            state.SkipWithError("entries missing");
            break;
        }
        benchmark::DoNotOptimize(feed.entries.data());
    }
}

// The baselines' start: the text to UTF-8 (as the reader does) and pugixml's document with its default options.
bool loadPlainly(benchmark::State &state, const QString &text, pugi::xml_document &doc)
{
    const QByteArray utf8 = text.toUtf8();
    if (doc.load_buffer(utf8.constData(), size_t(utf8.size())))
        return true;
    state.SkipWithError("parse");
    return false;
}

// The same text to a document and the titles only (the feed reader takes the text as a string too).
void BM_PugixmlTitles(benchmark::State &state)
{
    const QString text = QString::fromUtf8(feedBytes());
    for (auto _ : state) {
        pugi::xml_document doc;
        if (!loadPlainly(state, text, doc))
            break;
        QStringList titles;
        for (pugi::xml_node entry : doc.document_element().children("entry"))
            titles << QString::fromUtf8(entry.child("title").text().get());
        if (titles.size() != kEntries) {
            state.SkipWithError("titles missing");
            break;
        }
        benchmark::DoNotOptimize(titles.data());
    }
}

// The same text read plainly into the same fields as the feed reader gives each entry: id, title, author,
// summary, the thumbnail and the two file links resolved against the page (kept only when they lead to an http(s)
// address), and the files' types. One pugixml walk by element name, without the reader's checks of the document
// (type declaration, byte validity), its name spaces, fallbacks or tag stripping.
struct PlainEntry
{
    QString id, title, author, summary;
    QUrl thumbnail;
    QList<std::pair<QUrl, QString>> files;
};

void BM_PugixmlSameFields(benchmark::State &state)
{
    const QString text = QString::fromUtf8(feedBytes());
    const QUrl base(QStringLiteral("http://192.168.1.20:8080/opds"));
    const auto resolved = [&base](const char *href) {
        QUrl url = base.resolved(QUrl(QString::fromUtf8(href)));
        const QString scheme = url.scheme();
        if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
            url = QUrl();
        return url;
    };
    for (auto _ : state) {
        pugi::xml_document doc;
        if (!loadPlainly(state, text, doc))
            break;
        QList<PlainEntry> entries;
        for (pugi::xml_node entry : doc.document_element().children("entry")) {
            PlainEntry e;
            e.id = QString::fromUtf8(entry.child("id").text().get());
            e.title = QString::fromUtf8(entry.child("title").text().get());
            e.author = QString::fromUtf8(entry.child("author").child("name").text().get());
            e.summary = QString::fromUtf8(entry.child("summary").text().get()).trimmed();
            for (pugi::xml_node link : entry.children("link")) {
                const std::string_view rel = link.attribute("rel").value();
                if (rel == "http://opds-spec.org/image/thumbnail") {
                    e.thumbnail = resolved(link.attribute("href").value());
                } else if (rel == "http://opds-spec.org/acquisition") {
                    QUrl url = resolved(link.attribute("href").value());
                    if (!url.isEmpty())
                        e.files.append({std::move(url), QString::fromUtf8(link.attribute("type").value())});
                }
            }
            entries.append(std::move(e));
        }
        if (entries.size() != kEntries || entries.back().files.size() != 2 || entries.back().thumbnail.isEmpty()) {
            state.SkipWithError("entries missing");
            break;
        }
        benchmark::DoNotOptimize(entries.data());
    }
}

// The kernel's peak resident size is reset, so the next reading is the peak from here on.
// The peak resident figure starts again from what is resident now. The heap pages that earlier iterations and
// the other benchmarks of the run freed go back to the system first: the C library keeps them otherwise, an
// upload then fills them without growing, and its growth would depend on what ran before it (0 after the first
// of interleaved repetitions).
void resetPeak()
{
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
}

double residentKib(const char *field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::stod(line.substr(std::strlen(field) + 1));
    return 0;
}

// Sends the body from one reused 1 MiB buffer, keeping at most 4 MiB queued in the socket.
bool sendUpload(benchmark::State &state, quint16 port, const QByteArray &head)
{
    static const QByteArray chunk(1 << 20, 'b');
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, port);
    if (!client.waitForConnected(5000))
        return false;
    client.write(head);
    qint64 sent = 0;
    bool answered = false;
    QObject::connect(&client, &QTcpSocket::readyRead, [&] {
        if (client.readAll().startsWith("HTTP/1.1 200"))
            answered = true;
    });
    const auto pump = [&] {
        while (sent < kUploadBytes && client.bytesToWrite() < 4 * (1 << 20)) {
            const qint64 n = std::min<qint64>(chunk.size(), kUploadBytes - sent);
            client.write(chunk.constData(), n);
            sent += n;
        }
    };
    QObject::connect(&client, &QTcpSocket::bytesWritten, pump);
    pump();
    return waitForReady(state, [&] { return answered || client.state() != QAbstractSocket::ConnectedState; }, 120000,
                        "the upload was not answered")
           && answered;
}

void BM_WifiUpload_1GiB(benchmark::State &state)
{
    QTemporaryDir dir;
    bool imported = false;
    WifiTransferServer server(
        [&imported](QString path, QString) -> QCoro::Task<WifiImportResult> {
            imported = QFile(path).size() == kUploadBytes;
            QFile::remove(path);
            co_return WifiImportResult{std::nullopt, nullptr, WifiUploadStatus::done};
        },
        {}, dir.filePath(QStringLiteral("in")));
    const QUrl address = server.start(QHostAddress::LocalHost);
    double growth = 0;
    for (auto _ : state) {
        imported = false;
        resetPeak();
        const double before = residentKib("VmRSS:");
        const QByteArray head = "PUT " + address.path().toUtf8() + "/upload?id=b&name=big.cbz HTTP/1.1\r\nContent-Length: "
                                + QByteArray::number(kUploadBytes) + "\r\n\r\n";
        if (!sendUpload(state, quint16(address.port()), head) || !waitForReady(state, [&] { return imported; }, 10000, "import")) {
            state.SkipWithError("the upload did not arrive whole");
            break;
        }
        growth = std::max(growth, (residentKib("VmHWM:") - before) / 1024.0);
    }
    state.counters["peak_growth_mib"] = growth;
    state.SetBytesProcessed(state.iterations() * kUploadBytes);
}

// The same bytes from the same client into a file by a bare server: read what arrives, write it.
void BM_PlainSocketToFile_1GiB(benchmark::State &state)
{
    QTemporaryDir dir;
    QTcpServer listener;
    listener.listen(QHostAddress::LocalHost, 0);
    for (auto _ : state) {
        QFile file(dir.filePath(QStringLiteral("plain")));
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        qint64 received = 0;
        bool headSeen = false;
        QTcpSocket *peer = nullptr;
        QObject::connect(&listener, &QTcpServer::newConnection, [&] {
            peer = listener.nextPendingConnection();
            QObject::connect(peer, &QTcpSocket::readyRead, [&] {
                while (peer->bytesAvailable() > 0) {
                    QByteArray data = peer->read(64 * 1024);
                    if (!headSeen) {
                        const qsizetype end = data.indexOf("\r\n\r\n");
                        headSeen = true;
                        data.remove(0, end + 4);
                    }
                    file.write(data);
                    received += data.size();
                }
                if (received == kUploadBytes) {
                    file.close();
                    peer->write("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
                }
            });
        });
        const QByteArray head = "PUT /x HTTP/1.1\r\nContent-Length: " + QByteArray::number(kUploadBytes) + "\r\n\r\n";
        const bool ok = sendUpload(state, listener.serverPort(), head);
        QObject::disconnect(&listener, &QTcpServer::newConnection, nullptr, nullptr);
        delete peer;
        QFile::remove(dir.filePath(QStringLiteral("plain")));
        if (!ok) {
            state.SkipWithError("the plain upload did not arrive");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * kUploadBytes);
}

}  // namespace

BENCHMARK(BM_WifiUpload_1GiB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PlainSocketToFile_1GiB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ParseOpdsFeed)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_PugixmlTitles)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_PugixmlSameFields)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return runBenchmarks(argc, argv,
                         {{"BM_ParseOpdsFeed", "BM_PugixmlSameFields", 2.0},
                          {"BM_ParseOpdsFeed", "BM_PugixmlTitles", 0},
                          {"BM_WifiUpload_1GiB", "BM_PlainSocketToFile_1GiB", 1.3},
                          {"BM_WifiUpload_1GiB", "", 16, "peak_growth_mib"}});
}
