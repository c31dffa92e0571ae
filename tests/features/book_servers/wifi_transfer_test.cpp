// The browser transfer's server on 127.0.0.1: the PIN in front of every route, the state document, uploads
// streamed to disk with their records, the size limit announced and streamed, the wrong-PIN shut-out, the
// deadlines of heads and bodies, and the page's escaping.
#include "features/book_servers/data/wifi_transfer_server.h"
#include "features/book_servers/domain/wifi_transfer_page.h"
#include "support/fake_clock.h"
#include "support/wait_until.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Status 0 with answered false means that no complete reply came. The head may still be filled
// then, if the connection ended or time ran out during the body.
struct RawReply {
    int status = 0;
    QByteArray head;
    QByteArray body;
    bool answered = false;
    // Returns the first header of that name, in any letter case, or an empty array. The status
    // line has no colon and so never matches, and trimming also removes the carriage return left
    // by splitting at line feeds.
    QByteArray header(const QByteArray &name) const
    {
        for (const QByteArray &line : head.split('\n')) {
            const qsizetype colon = line.indexOf(':');
            if (colon > 0 && line.left(colon).trimmed().toLower() == name.toLower())
                return line.mid(colon + 1).trimmed();
        }
        return {};
    }
};

// Reads one answer from an open socket (the body by its Content-Length).
RawReply readReply(QTcpSocket &socket, int timeoutMs = kPatienceMs)
{
    RawReply r;
    QByteArray data;
    // One deadline covers the whole reply, not each read.
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        const qsizetype end = data.indexOf("\r\n\r\n");
        if (end >= 0) {
            r.head = data.left(end);
            // A missing Content-Length converts to 0, so the reply then counts as complete at the
            // end of its head.
            const qint64 length = r.header("Content-Length").toLongLong();
            // The 4 is the blank line that ends the head. With "HTTP/1.1 200 OK", "Content-Length:
            // 2" and the body "[]", the head ends at 34 and 40 bytes have come: 40 - 34 - 4 = 2,
            // so the body is complete.
            if (data.size() - end - 4 >= length) {
                r.body = data.mid(end + 4, length);
                r.status = r.head.split(' ').value(1).toInt();
                r.answered = true;
                return r;
            }
        }
        // A closed socket can still hold unread bytes, so the loop gives up only once those are
        // drained too.
        if (socket.state() != QAbstractSocket::ConnectedState && socket.bytesAvailable() == 0)
            break;
        if (socket.bytesAvailable() == 0)
            socket.waitForReadyRead(50);
        data += socket.readAll();
        // The server runs on this same thread. Without this call it would never get to read the
        // request, and the loop would wait until the deadline.
        QCoreApplication::processEvents();
    }
    return r;
}

// Starts a fresh server on the loopback address for each test, so wrong-PIN counts and upload
// records do not carry over. The import callback takes the place of the shelf: it keeps each
// file's bytes under the name the server chose, deletes the file and reports the book as done.
class WifiTransferTest : public ::testing::Test
{
protected:
    WifiTransferTest()
        : m_server(
              [this](QString path, QString name) -> QCoro::Task<WifiImportResult> {
                  QFile f(path);
                  EXPECT_TRUE(f.open(QIODevice::ReadOnly));
                  m_received.insert(name, f.readAll());
                  f.close();
                  // The callback disposes of the file it is handed; the tests that expect an empty
                  // upload folder rely on this.
                  QFile::remove(path);
                  co_return WifiImportResult{QStringLiteral("book-") + name, nullptr, WifiUploadStatus::done};
              },
              strings(), m_dir.filePath(QStringLiteral("wifi_transfer")))
    {
        m_address = m_server.start(QHostAddress::LocalHost);
    }

    static WifiTransferPageStrings strings()
    {
        WifiTransferPageStrings s;
        s.lang = "en";
        s.eyebrow = "Velmora · Wi-Fi transfer";
        s.title = "Drop <books> & 'more'";
        s.sending = "Sending";
        return s;
    }

    // Runs the event loop while the socket talks (the server lives on this thread).
    RawReply ask(const QByteArray &request, QTcpSocket *reuse = nullptr)
    {
        // Without a socket to reuse, this one closes when the function returns, so each such
        // request arrives on a new connection.
        QTcpSocket own;
        QTcpSocket &socket = reuse ? *reuse : own;
        if (!reuse) {
            socket.connectToHost(QHostAddress::LocalHost, quint16(m_address.port()));
            EXPECT_TRUE(waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
        }
        socket.write(request);
        return readReply(socket);
    }
    RawReply get(const QString &path) { return ask("GET " + path.toUtf8() + " HTTP/1.1\r\nHost: x\r\n\r\n"); }
    QString pin() const { return m_server.pin(); }

    // The order matters: the server is built with a path inside the directory, and its callback
    // writes to the received map, so both must exist before the server and outlive it.
    QTemporaryDir m_dir;
    QHash<QString, QByteArray> m_received;
    WifiTransferServer m_server;
    // Each start gives a new port or PIN, so a test that restarts the server must store the result
    // here before it calls ask or get.
    QUrl m_address;
};

TEST(WifiTransferNames, SafeNamesAndProgressSteps)
{
    struct Case {
        QString in, out;
    };
    // Only the part after the last slash or backslash stays, outer spaces and control characters
    // go, a name with nothing left becomes "file", and 200 characters is the longest result.
    for (const Case &c : {Case{"a/b\\c.epub", "c.epub"}, Case{"  x.pdf  ", "x.pdf"}, Case{"   ", "file"},
                          Case{QString("\x01\x02\x1f"), "file"}, Case{QString("bo\tok.txt"), "book.txt"},
                          Case{QString(201, u'n'), QString(200, u'n')}, Case{QString(200, u'n'), QString(200, u'n')}})
        EXPECT_EQ(wifiSafeName(c.in), c.out) << c.in.toStdString();

    // 1,000,000 bytes in 64 KiB chunks: one report after the ninth chunk, the rest at the end.
    UploadProgress progress;
    QList<qint64> reports;
    // This makes 15 full chunks and a last one of 16,960 bytes. Eight chunks (524,288 bytes) bring
    // no report, the ninth does at 589,824, and the remaining 410,176 bytes bring no second one,
    // though count() still includes them.
    for (qint64 left = 1000000; left > 0; left -= 65536)
        if (progress.add(std::min<qint64>(left, 65536)))
            reports << progress.count();
    EXPECT_EQ(reports, QList<qint64>{589824});
    EXPECT_EQ(progress.count(), 1000000);
}

TEST(WifiTransferPage, TextsAreEscapedAndTheStatusMapIsScriptSafe)
{
    WifiTransferPageStrings s;
    // The quote and bracket would close the lang attribute and its tag if they reached the page
    // unescaped.
    s.lang = "en\"><script>";
    s.title = "Tom & Jerry's <b>books</b>";
    s.lost = "</script><b>gone";
    const QString page = buildWifiTransferPage(s);
    EXPECT_TRUE(page.contains("Tom &amp; Jerry&#39;s &lt;b&gt;books&lt;&#47;b&gt;"));
    EXPECT_FALSE(page.contains("<b>books"));
    EXPECT_TRUE(page.contains("lang=\"en&quot;&gt;&lt;script&gt;\""));
    EXPECT_FALSE(page.contains("</script><b>gone"));
    // A browser ends a script block at the first closing tag, even one inside a JavaScript string.
    // The single match is the page's own, so the text in the status map cannot cut the script
    // short.
    EXPECT_EQ(page.count("</script>"), 1);
    EXPECT_EQ(htmlEscape("a/b"), "a&#47;b");
    // The status map in the page's order of a file's life.
    s.sending = "S";
    s.importing = "I";
    s.done = "D";
    s.duplicate = "U";
    s.failed = "F";
    s.skipped = "K";
    s.lost = "L";
    EXPECT_TRUE(buildWifiTransferPage(s).contains(
        R"(var S={"sending":"S","importing":"I","done":"D","duplicate":"U","failed":"F","skipped":"K","lost":"L"};)"));
}

TEST_F(WifiTransferTest, OnlyThePinPathsAnswer)
{
    EXPECT_EQ(m_address.host(), "127.0.0.1");
    EXPECT_EQ(m_address.path(), "/" + pin());
    EXPECT_EQ(pin().size(), 6);
    // The alphabet leaves out i, l, o, 0 and 1, which are easily mistaken for one another.
    for (const QChar c : pin())
        EXPECT_TRUE(QStringLiteral("abcdefghjkmnpqrstuvwxyz23456789").contains(c));

    // A missing PIN, a longer one, one in capitals and an unknown route behind the right one all
    // get the same answer, so the reply does not tell which part was wrong.
    for (const QString &path : {QString("/"), "/" + pin() + "x", "/" + pin().toUpper(), "/" + pin() + "/nothing"}) {
        const RawReply r = get(path);
        EXPECT_EQ(r.status, 404) << path.toStdString();
        EXPECT_EQ(r.body, "Not found");
        EXPECT_EQ(r.header("X-Frame-Options"), "DENY");
    }
    // The path is right but the method is not: uploads are taken by PUT, and POST gets the same
    // 404.
    EXPECT_EQ(ask("POST /" + pin().toUtf8() + "/upload HTTP/1.1\r\nContent-Length: 0\r\n\r\n").status, 404);

    // Empty path segments are ignored, so a doubled or trailing slash still reaches the page.
    const RawReply page = get("//" + pin() + "/");
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.header("Content-Type"), "text/html; charset=utf-8");
    EXPECT_EQ(page.header("Content-Security-Policy"),
              "default-src 'none'; style-src 'unsafe-inline'; script-src 'unsafe-inline'; connect-src 'self'; img-src data:");
    EXPECT_EQ(page.header("Cache-Control"), "no-store");
    // The PIN is part of the address, and this header keeps browsers from passing that address on
    // as a referrer.
    EXPECT_EQ(page.header("Referrer-Policy"), "no-referrer");
    EXPECT_EQ(page.header("X-Content-Type-Options"), "nosniff");
    EXPECT_TRUE(page.body.contains("Drop &lt;books&gt; &amp; &#39;more&#39;"));

    // A further segment after "state" does not change the route. With no uploads yet, the document
    // is an empty array.
    const RawReply state = get("/" + pin() + "/state/x");
    EXPECT_EQ(state.status, 200);
    EXPECT_EQ(state.header("Content-Type"), "application/json; charset=utf-8");
    EXPECT_EQ(state.body, "[]");
}

TEST_F(WifiTransferTest, AnUploadIsStreamedRecordedAndHandedOn)
{
    QByteArray bytes(1000000, 'x');
    // Changing every 997th byte breaks up the run of x, so chunks lost, repeated or swapped on the
    // way to disk show in the comparison below.
    for (int i = 0; i < bytes.size(); i += 997)
        bytes[i] = char('a' + i % 26);
    QList<qint64> received;
    QObject::connect(&m_server, &WifiTransferServer::uploadsChanged, [&] {
        // The first notice could come before there is a record, and first() must not be called on
        // an empty list.
        if (!m_server.uploads().isEmpty())
            received << m_server.uploads().first().received;
    });
    // Held by the test rather than by ask, so that the connection is still there for the second
    // request.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(m_address.port()));
    ASSERT_TRUE(socket.waitForConnected(kPatienceMs));
    // The escapes decode to a slash and a backslash, so the name is "a/b\c.epub" before it is cut
    // down to "c.epub".
    const RawReply r = ask("PUT /" + pin().toUtf8() + "/upload?id=u1&name=a%2Fb%5Cc.epub HTTP/1.1\r\nContent-Length: "
                               + QByteArray::number(bytes.size()) + "\r\n\r\n" + bytes,
                           &socket);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "{\"ok\":true}");
    // The reply to the upload does not wait for the import to be recorded, so the status is
    // polled. value(0) gives a default record instead of failing if the list is empty.
    ASSERT_TRUE(waitUntil([&] { return m_server.uploads().value(0).status == WifiUploadStatus::done; }));
    const WifiUpload u = m_server.uploads().first();
    EXPECT_EQ(u.id, "u1");
    EXPECT_EQ(u.name, "c.epub");
    EXPECT_EQ(u.total, 1000000);
    EXPECT_EQ(u.received, 1000000);
    EXPECT_EQ(u.bookKey, QStringLiteral("book-c.epub"));
    EXPECT_EQ(m_received.value("c.epub"), bytes);
    EXPECT_EQ(received.last(), 1000000);
    // The same connection stays open for the next request.
    const RawReply state = ask("GET /" + pin().toUtf8() + "/state HTTP/1.1\r\n\r\n", &socket);
    EXPECT_EQ(state.body, "[{\"id\":\"u1\",\"status\":\"done\"}]");
    EXPECT_TRUE(QDir(m_dir.filePath("wifi_transfer")).entryList(QDir::Files).isEmpty());

    // Without a length (chunked), without an id or a name.
    const RawReply chunked = ask("PUT /" + pin().toUtf8() + "/upload HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n"
                                 "5\r\nhello\r\n6;x=1\r\n world\r\n0\r\n\r\n");
    // The two chunks hold 5 and 6 bytes, and the ";x=1" after the second size is a chunk extension
    // that is not part of the data. Together they give the 11 bytes of "hello world".
    EXPECT_EQ(chunked.status, 200);
    ASSERT_TRUE(waitUntil([&] { return m_server.uploads().size() == 2 && m_server.uploads()[1].status == WifiUploadStatus::done; }));
    // A total of 0 stands for a length that was not announced.
    EXPECT_EQ(m_server.uploads()[1].total, 0);
    EXPECT_EQ(m_server.uploads()[1].name, "file");
    // When the request brings no id the server makes one up, and it reads as a number.
    bool numeric = false;
    m_server.uploads()[1].id.toUInt(&numeric);
    EXPECT_TRUE(numeric);
    EXPECT_EQ(m_received.value("file"), "hello world");
}

TEST_F(WifiTransferTest, SizeLimitsAnnouncedAndStreamed)
{
    // Exactly 4 GiB is taken (a record while it streams); one byte more is refused before the body.
    QTcpSocket big;
    big.connectToHost(QHostAddress::LocalHost, quint16(m_address.port()));
    ASSERT_TRUE(big.waitForConnected(kPatienceMs));
    // Announces 4,294,967,296 bytes but sends three, which is enough to create the record without
    // moving the data.
    big.write("PUT /" + pin().toUtf8() + "/upload?id=big&name=big.cbz HTTP/1.1\r\nContent-Length: 4294967296\r\n\r\nabc");
    ASSERT_TRUE(waitUntil([&] { return m_server.uploads().size() == 1; }));
    EXPECT_EQ(m_server.uploads()[0].total, 4294967296LL);
    // Dropping the connection with the body unfinished must turn the record to failed rather than
    // leave it receiving.
    big.abort();
    ASSERT_TRUE(waitUntil([&] { return m_server.uploads()[0].status == WifiUploadStatus::failed; }));

    const RawReply refused = ask("PUT /" + pin().toUtf8() + "/upload?id=no HTTP/1.1\r\nContent-Length: 4294967297\r\n\r\n");
    EXPECT_EQ(refused.status, 413);
    EXPECT_EQ(refused.body, "Too large");
    // The refused upload left no record; the one counted here is the aborted upload from before.
    EXPECT_EQ(m_server.uploads().size(), 1);

    // A streamed body past a (test-sized) limit: 413 "Failed", a failed record, no file left.
    m_server.setLimits(10, 30000);
    // Chunk sizes are hexadecimal, so "10" announces 16 bytes, which is over the limit of 10. With
    // no length in the head, the excess can only be noticed while the body streams.
    const RawReply streamed = ask("PUT /" + pin().toUtf8() + "/upload?id=s HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n"
                                  "10\r\n0123456789abcdef\r\n0\r\n\r\n");
    EXPECT_EQ(streamed.status, 413);
    EXPECT_EQ(streamed.body, "Failed");
    ASSERT_EQ(m_server.uploads().size(), 2);
    EXPECT_EQ(m_server.uploads()[1].status, WifiUploadStatus::failed);
    EXPECT_TRUE(QDir(m_dir.filePath("wifi_transfer")).entryList(QDir::Files).isEmpty());
}

TEST_F(WifiTransferTest, WrongPinsShutAPeerOutAndARestartMovesTheAddress)
{
    // Each request uses a new connection, so the misses are counted by peer address and not by
    // connection. Requests up to the limit still get their 404.
    for (int i = 0; i < WifiTransferServer::kWrongPinLimit; ++i)
        ASSERT_EQ(get("/wrong" + QString::number(i)).status, 404);
    EXPECT_FALSE(get("/nope").answered);
    EXPECT_FALSE(get("/" + pin()).answered); // even the right PIN from that peer

    const QUrl old = m_address;
    // A restart lifts the shut-out, as the request below is answered again from the same peer.
    m_address = m_server.start(QHostAddress::LocalHost);
    EXPECT_NE(m_address, old);
    EXPECT_EQ(get("/" + pin() + "/state").status, 200);
    QTcpSocket stale;
    stale.connectToHost(QHostAddress::LocalHost, quint16(old.port()));
    // Passes if the old port refuses the connection, and also if something accepts it but sends no
    // reply.
    EXPECT_FALSE(stale.waitForConnected(500) && readReply(stale, 500).answered);
    m_server.stop();
    EXPECT_TRUE(m_server.address().isEmpty());
    // Listening on every interface is refused with an exception; the server wants one definite
    // address.
    EXPECT_THROW(m_server.start(QHostAddress(QHostAddress::AnyIPv4)), std::runtime_error);
}

// A head giving two different lengths is refused before any body is read; the same length twice is one length.
TEST_F(WifiTransferTest, TwoDifferentLengthsAreRefused)
{
    // The body really has 12 bytes. Reading only 5 would leave " world!" on the connection to be
    // taken for the start of another request.
    const RawReply twice = ask("PUT /" + pin().toUtf8() + "/upload?id=u2&name=a.txt HTTP/1.1\r\nContent-Length: 5\r\n"
                               "Content-Length: 12\r\n\r\nhello world!");
    EXPECT_EQ(twice.status, 400);
    EXPECT_TRUE(m_server.uploads().isEmpty());
    const RawReply same = ask("PUT /" + pin().toUtf8() + "/upload?id=u3&name=b.txt HTTP/1.1\r\nContent-Length: 5\r\n"
                              "Content-Length: 5\r\n\r\nhello");
    EXPECT_EQ(same.status, 200);
    ASSERT_TRUE(waitUntil([&] { return m_server.uploads().value(0).status == WifiUploadStatus::done; }));
    EXPECT_EQ(m_received.value("b.txt"), "hello");
}

TEST_F(WifiTransferTest, HeadsAreBoundedAndIdleConnectionsClose)
{
    // The 20,000-byte header line is over what the server accepts for a head, so it answers 431.
    const RawReply huge = ask("GET /" + pin().toUtf8() + " HTTP/1.1\r\nX: " + QByteArray(20000, 'a') + "\r\n\r\n");
    EXPECT_EQ(huge.status, 431);
    // The second value is the idle time in milliseconds; the size limit goes back to its normal
    // value.
    m_server.setLimits(WifiTransferServer::kMaxBytes, 200);
    m_address = m_server.start(QHostAddress::LocalHost);
    QTcpSocket idle;
    idle.connectToHost(QHostAddress::LocalHost, quint16(m_address.port()));
    ASSERT_TRUE(idle.waitForConnected(kPatienceMs));
    idle.write("GET /" + pin().toUtf8());  // a head that never ends
    // The client never closes its side, so reaching this state means that the server ended the
    // connection.
    EXPECT_TRUE(waitUntil([&] { return idle.state() == QAbstractSocket::UnconnectedState; }));
}

// Strangers without the PIN open connections and send a head a byte at a time, each byte well inside the idle
// time: they lose their connections once the head time is up, no peer holds more than two connections that
// wait on a head, and the PIN holder is answered while they trickle.
TEST_F(WifiTransferTest, TricklingStrangersDoNotKeepAPinHolderOut)
{
    // Idle time is 2,000 ms and the whole head gets 600 ms. The rounds below send a byte about
    // every 150 ms, so the idle limit never applies and only the head limit can end these
    // connections.
    m_server.setLimits(WifiTransferServer::kMaxBytes, 2000, 600);
    m_address = m_server.start(QHostAddress::LocalHost);
    const QByteArray head = "GET /aaaaaa/state HTTP/1.1\r\nHost: x\r\n\r\n";
    const auto stranger = [this](int address) {
        auto socket = std::make_unique<QTcpSocket>();
        EXPECT_TRUE(socket->bind(QHostAddress(QStringLiteral("127.0.0.%1").arg(address))));
        socket->connectToHost(QHostAddress::LocalHost, quint16(m_address.port()));
        EXPECT_TRUE(socket->waitForConnected(3000));
        return socket;
    };
    const auto connected = [](const std::unique_ptr<QTcpSocket> &s) { return s->state() == QAbstractSocket::ConnectedState; };

    // One peer's third waiting connection closes its first.
    std::vector<std::unique_ptr<QTcpSocket>> same;
    for (int i = 0; i < 3; ++i) {
        same.push_back(stranger(9));
        // The system completes a connection before the server has accepted it. The pause lets the
        // server take each one in turn, so that "first" and "third" are well defined.
        QTest::qWait(50);
    }
    EXPECT_TRUE(waitUntil([&] { return !connected(same[0]); }));
    EXPECT_TRUE(connected(same[1]) && connected(same[2]));
    same.clear();
    // The old connections must be gone from the server's count, or they would take places meant
    // for the strangers below.
    ASSERT_TRUE(waitUntil([&] { return m_server.connectionCount() == 0; }));

    // Eight strangers, two from each of four addresses, fill every connection and trickle.
    std::vector<std::unique_ptr<QTcpSocket>> strangers;
    for (int i = 0; i < WifiTransferServer::kMaxConnections; ++i)
        strangers.push_back(stranger(2 + i / 2));
    ASSERT_TRUE(waitUntil([&] { return m_server.connectionCount() == WifiTransferServer::kMaxConnections; }));
    int sent = 0;
    bool holderAnswered = false;
    for (int round = 0; round < 12; ++round) {
        // The remainder leaves out the head's last four bytes, so the blank line is never sent and
        // no head is ever complete. The head has 39 bytes, and twelve rounds get no further than
        // "GET /aaaaaa/".
        for (auto &s : strangers)
            if (connected(s))
                s->write(head.mid(sent % (head.size() - 4), 1));
        ++sent;
        // Two pauses, about 300 ms, have passed by now. That is inside the 600 ms head time, so
        // the strangers have not yet timed out and the server has to make room for the holder.
        if (round == 2) {
            // The PIN holder, from another address, while every connection is taken.
            const RawReply state = get("/" + pin() + "/state");
            holderAnswered = state.status == 200;
        }
        QTest::qWait(150);
    }
    EXPECT_TRUE(holderAnswered);
    for (std::size_t i = 0; i < strangers.size(); ++i)
        EXPECT_FALSE(connected(strangers[i])) << "stranger " << i << " still holds a connection";
    EXPECT_EQ(get("/" + pin() + "/state").status, 200);
}

// Phones that leave the network mid-upload send nothing more, not even the connection's end. A body that stops
// for 15 s ends its upload (the record failed, the partial file gone) and frees its connection, so eight of them
// keep the PIN holder out no longer than that; a body that keeps moving is not cut, however long it lasts.
TEST(WifiTransferDeadlines, StalledUploadsEndAndFreeTheirConnections)
{
    QTemporaryDir dir;
    // The body deadline follows this clock, so 15 s pass without real waiting. It is declared
    // before the server because the server keeps using it.
    FakeClock clock;
    WifiTransferServer server([](QString path, QString) -> QCoro::Task<WifiImportResult> {
        QFile::remove(path);
        co_return WifiImportResult{};
    }, WifiTransferPageStrings{}, dir.filePath("in"), &clock);
    const QUrl address = server.start(QHostAddress::LocalHost);
    const QByteArray pin = server.pin().toUtf8();
    const QDir in(dir.filePath("in"));
    // Gives the size of the phone's partial file, found by the id at the end of its name, or -1
    // when there is no such file.
    const auto received = [&in](int phone) {
        const QStringList files = in.entryList({QStringLiteral("*_p%1").arg(phone)}, QDir::Files);
        return files.isEmpty() ? qint64(-1) : QFileInfo(in.filePath(files.first())).size();
    };
    const auto statusOf = [&server](int phone) {
        for (const WifiUpload &upload : server.uploads())
            if (upload.id == QStringLiteral("p%1").arg(phone))
                return upload.status;
        // Means that no record was found; nothing in this test is expected to be skipped.
        return WifiUploadStatus::skipped;
    };
    const auto holderAnswered = [&] {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, quint16(address.port()));
        if (!socket.waitForConnected(kPatienceMs))
            return false;
        socket.write("GET /" + pin + "/state HTTP/1.1\r\nHost: x\r\n\r\n");
        // A short limit in real time, because one of the calls below expects no answer and waits
        // all of it.
        return readReply(socket, 2000).status == 200;
    };

    const QByteArray slice(64 * 1024, 'x');
    std::vector<std::unique_ptr<QTcpSocket>> phones;
    for (int i = 0; i < WifiTransferServer::kMaxConnections; ++i) {
        auto phone = std::make_unique<QTcpSocket>();
        ASSERT_TRUE(phone->bind(QHostAddress(QStringLiteral("127.0.0.%1").arg(10 + i))));
        phone->connectToHost(QHostAddress::LocalHost, quint16(address.port()));
        ASSERT_TRUE(phone->waitForConnected(3000));
        // Announces 1,000,000 bytes and sends 65,536, so every upload stays open in its body.
        phone->write("PUT /" + pin + "/upload?id=p" + QByteArray::number(i)
                     + " HTTP/1.1\r\nContent-Length: 1000000\r\n\r\n" + slice);
        phones.push_back(std::move(phone));
    }
    ASSERT_TRUE(waitUntil([&] {
        for (int i = 0; i < WifiTransferServer::kMaxConnections; ++i)
            if (received(i) < slice.size() / 2) // what the file holds, short of what it buffers
                return false;
        return true;
    }));
    // Unlike connections that still wait on a head, those receiving a body are not given up for a
    // newcomer.
    EXPECT_FALSE(holderAnswered()) << "every connection is taken by a body";

    // Phone 0 goes on sending after 10 s; the others have been quiet for 15 s when the clock gets there.
    clock.advance(std::chrono::seconds(10));
    phones[0]->write(slice);
    // The new bytes must reach the server before the clock moves again, or phone 0 would count as
    // quiet since the start. The file passes 98,304 bytes only with part of the second slice in
    // it.
    ASSERT_TRUE(waitUntil([&] { return received(0) >= slice.size() + slice.size() / 2; }));
    // The clock is now at 15 s: phones 1 to 7 have been quiet for all of it, phone 0 for only 5 s.
    clock.advance(std::chrono::seconds(5));
    ASSERT_TRUE(waitUntil([&] { return server.connectionCount() == 1; }));
    for (int i = 1; i < WifiTransferServer::kMaxConnections; ++i) {
        EXPECT_EQ(received(i), -1) << "phone " << i << "'s partial file is removed";
        EXPECT_EQ(statusOf(i), WifiUploadStatus::failed);
        // The client sockets learn of the close only as the event loop runs, so this is polled.
        EXPECT_TRUE(waitUntil([&] { return phones[i]->state() == QAbstractSocket::UnconnectedState; }));
    }
    EXPECT_EQ(statusOf(0), WifiUploadStatus::receiving);
    EXPECT_TRUE(holderAnswered());

    // Quiet for 15 s since its last bytes: phone 0 ends too.
    clock.advance(std::chrono::seconds(10));
    ASSERT_TRUE(waitUntil([&] { return statusOf(0) == WifiUploadStatus::failed; }));
    EXPECT_EQ(received(0), -1);
    EXPECT_TRUE(in.entryList(QDir::Files).isEmpty());
}

TEST(WifiTransferLifetime, DestroyedMidUploadLeavesNoFile)
{
    QTemporaryDir dir;
    // This callback leaves its file alone, so an empty folder at the end is the server's own
    // doing.
    auto server = std::make_unique<WifiTransferServer>(
        [](QString, QString) -> QCoro::Task<WifiImportResult> { co_return WifiImportResult{}; }, WifiTransferPageStrings{},
        dir.filePath("in"));
    const QUrl address = server->start(QHostAddress::LocalHost);
    int notices = 0;
    QObject::connect(server.get(), &WifiTransferServer::uploadsChanged, [&] { ++notices; });
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(address.port()));
    ASSERT_TRUE(socket.waitForConnected(kPatienceMs));
    // The address path is already the slash and the PIN. Three of 100,000 bytes keep the upload
    // open when the server is destroyed.
    socket.write("PUT " + address.path().toUtf8() + "/upload?id=x HTTP/1.1\r\nContent-Length: 100000\r\n\r\nabc");
    ASSERT_TRUE(waitUntil([&] { return server->uploads().size() == 1; }));
    const int before = notices;
    server.reset();
    // Destruction must not emit the signal: a listener that asked for the uploads then would reach
    // into an object being torn down.
    EXPECT_EQ(notices, before);
    EXPECT_TRUE(QDir(dir.filePath("in")).entryList(QDir::Files).isEmpty());
}

}  // namespace
