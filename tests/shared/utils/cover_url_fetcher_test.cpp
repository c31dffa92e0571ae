/*
 * Checks how a cover picture is fetched from a web address: which addresses are refused, how the
 * file extension is chosen and which error kind and detail each failure carries. The extension and
 * exception-text tests call their targets directly. The fetch tests go through fetchError, which
 * blocks on runFetch, and apart from the refused addresses and the closed port they talk to a
 * CoverServer on the loopback interface. Each such test builds its own server, so no state passes
 * between tests.
 */
#include "shared/utils/cover_url_fetcher.h"

#include <QCoro/QCoroTask>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QHttpServerResponse>
#include <QTcpServer>
#include <gtest/gtest.h>

namespace {
const QByteArray kPng = QByteArray::fromHex("89504E470D0A1A0A") + QByteArray(24, 'p');
// Sixteen bytes in all: a six-byte signature followed by filler, so detection can rest on the
// leading bytes alone.
const QByteArray kGif = QByteArray("GIF89a") + QByteArray(10, 'g');

// A loopback server with one route per case; `userAgent` records what the last request sent.
class CoverServer
{
public:
    CoverServer()
    {
        route("/png-as-octets", "application/octet-stream", kPng);
        route("/gif-as-text", "text/plain", kGif);
        route("/html", "text/html; charset=utf-8", "<html><body>hi</body></html>");
        // The filler matches no picture signature, so the extension for this body has to come from
        // the image/jpeg type.
        route("/limit", "image/jpeg", QByteArray(CoverUrlFetcher::maxBytes, 'j'));
        route("/over-limit", "image/jpeg", QByteArray(CoverUrlFetcher::maxBytes + 1, 'j'));
        route("/empty", "image/png", QByteArray());
        // Writes through the responder to send no content type, leaving the .JPEG path as the only
        // clue to the extension. The length header is given by hand and must match the body, which
        // is 18 bytes.
        server.route("/photo.JPEG", [](const QHttpServerRequest &, QHttpServerResponder &&responder) {
            responder.write(QByteArray("no known signature"), {{"Content-Length", "18"}});
        });
        server.route("/missing", [] { return QHttpServerResponse(QHttpServerResponse::StatusCode::NotFound); });
        server.route("/redirect", [this] {
            QHttpServerResponse response(QHttpServerResponse::StatusCode::Found);
            // base() is called when the request arrives, by which time port holds the number that
            // listen returned.
            response.addHeader("Location", base().toUtf8() + "/png-as-octets");
            return response;
        });
        server.route("/ua", [this](const QHttpServerRequest &request) {
            userAgent = request.value("User-Agent");
            return QHttpServerResponse("image/png", kPng);
        });
        // Port 0 lets the system pick a free one, so the address must be built from the returned
        // number.
        port = server.listen(QHostAddress::LocalHost, 0);
    }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(port); }

    QHttpServer server;
    quint16 port = 0;
    QByteArray userAgent;

private:
    void route(const QString &path, const QByteArray &type, const QByteArray &body)
    {
        // Captures copies because the handler runs long after the caller's temporaries are gone.
        server.route(path, [type, body] { return QHttpServerResponse(type, body); });
    }
};

struct Outcome {
    // At most one of the two is set, since a throwing fetch skips the assignment to result.
    std::optional<CoverUrlResult> result;
    std::optional<CoverUrlException> error;
};

// Catches inside the coroutine: this QCoro's waitFor never returns when the awaited task throws.
QCoro::Task<Outcome> runFetch(QString url)
{
    // Lives in the coroutine frame, so it outlasts the suspension at co_await.
    CoverUrlFetcher fetcher;
    Outcome outcome;
    try {
        outcome.result = co_await fetcher.fetch(url);
    } catch (const CoverUrlException &e) {
        outcome.error = e;
    }
    co_return outcome;
}

// Runs one fetch and answers the error it ended in (none on success).
std::optional<CoverUrlException> fetchError(const QString &url, CoverUrlResult *result = nullptr)
{
    // waitFor spins an event loop, which lets the server on this same thread answer while the test
    // waits.
    Outcome outcome = QCoro::waitFor(runFetch(url));
    // On failure the caller's result keeps its earlier value, so check the returned error before
    // reading it.
    if (result && outcome.result)
        *result = *outcome.result;
    return outcome.error;
}
} // namespace

TEST(CoverExtension, BytesThenMediaTypeThenAddress)
{
    const QUrl plain("https://x.com/cover");
    EXPECT_EQ(resolveCoverExtension(QByteArray::fromHex("FFD8FF00"), std::nullopt, plain), QString("jpg"));
    // The explicit length of 16 is needed because the literal holds zero bytes; without it the
    // array would end after RIFF.
    EXPECT_EQ(resolveCoverExtension(QByteArray("RIFF\0\0\0\0WEBPVP8 ", 16), std::nullopt, plain), QString("webp"));
    EXPECT_EQ(resolveCoverExtension(kGif, QString("text/plain"), plain), QString("gif"));
    // No signature matches, so the media type decides after its spaces, letter case and parameter
    // are disregarded.
    EXPECT_EQ(resolveCoverExtension("????", QString(" Image/JPG ; q=1"), plain), QString("jpg"));
    // A specific non-image type ends the search, so the .png address is not consulted; the generic
    // octet-stream type below still falls through to it.
    EXPECT_FALSE(resolveCoverExtension("????", QString("text/html"), QUrl("https://x.com/a.png")).has_value());
    EXPECT_EQ(resolveCoverExtension("????", std::nullopt, QUrl("https://x.com/a.JPEG")), QString("jpg"));
    EXPECT_EQ(resolveCoverExtension("????", QString("application/octet-stream"), QUrl("https://x.com/a.webp")),
              QString("webp"));
    EXPECT_FALSE(resolveCoverExtension("GIF8", std::nullopt, plain).has_value()); // too short for a signature
    EXPECT_FALSE(resolveCoverExtension("????", std::nullopt, QUrl("https://x.com/a.bmp")).has_value());
}

TEST(CoverException, Text)
{
    // With an empty detail the text ends at the bracket, without a colon.
    EXPECT_EQ(CoverUrlException(CoverUrlErrorKind::badUrl, "").toString(), "CoverUrlException(CoverUrlErrorKind.badUrl)");
    EXPECT_EQ(CoverUrlException(CoverUrlErrorKind::tooLarge, "9").toString(),
              "CoverUrlException(CoverUrlErrorKind.tooLarge): 9");
}

TEST(CoverFetch, BadAddresses)
{
    // Covers unsupported schemes, plain text, an empty string and a web address without a host.
    // All must give the same kind with an empty detail.
    for (const QString &url : {QString("ftp://x.com/a.png"), QString("not an address"), QString(""),
                               QString("https:///a.png"), QString("file:///etc/passwd")}) {
        const auto error = fetchError(url);
        ASSERT_TRUE(error) << url.toStdString();
        EXPECT_EQ(error->kind(), CoverUrlErrorKind::badUrl);
        EXPECT_EQ(error->detail(), "");
    }
}

TEST(CoverFetch, AcceptedPictures)
{
    CoverServer server;
    ASSERT_NE(server.port, 0);
    CoverUrlResult result;
    // The surrounding spaces must be tolerated, and the PNG bytes must win over the generic type.
    EXPECT_FALSE(fetchError("  " + server.base() + "/png-as-octets ", &result));
    EXPECT_EQ(result.extension, "png");
    EXPECT_EQ(result.bytes, kPng);
    EXPECT_FALSE(fetchError(server.base() + "/gif-as-text", &result));
    EXPECT_EQ(result.extension, "gif");
    EXPECT_FALSE(fetchError(server.base() + "/photo.JPEG", &result));
    EXPECT_EQ(result.extension, "jpg");
    const auto redirected = fetchError(server.base() + "/redirect", &result);
    // The dereference is evaluated only when the check fails, which is when an error is present.
    EXPECT_FALSE(redirected) << redirected->toString().toStdString();
    EXPECT_EQ(result.extension, "png");
    EXPECT_FALSE(fetchError(server.base() + "/limit", &result)); // exactly 8 MiB is accepted
    EXPECT_EQ(result.bytes.size(), CoverUrlFetcher::maxBytes);
    EXPECT_FALSE(fetchError(server.base() + "/ua"));
    EXPECT_EQ(server.userAgent, "Mozilla/5.0 (compatible; Velmora/1.0; +https://velmora.app)");
}

TEST(CoverFetch, NamedErrors)
{
    CoverServer server;
    const auto html = fetchError(server.base() + "/html");
    ASSERT_TRUE(html);
    EXPECT_EQ(html->kind(), CoverUrlErrorKind::notAnImage);
    // The detail keeps the whole header value, including the charset parameter.
    EXPECT_EQ(html->detail(), "text/html; charset=utf-8");

    const auto empty = fetchError(server.base() + "/empty");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->kind(), CoverUrlErrorKind::notAnImage);
    // An empty body is refused although its declared type is image/png.
    EXPECT_EQ(empty->detail(), "empty body");

    const auto large = fetchError(server.base() + "/over-limit");
    ASSERT_TRUE(large);
    EXPECT_EQ(large->kind(), CoverUrlErrorKind::tooLarge);
    // One byte over the limit: 8 * 1024 * 1024 + 1 = 8388609.
    EXPECT_EQ(large->detail(), "8388609");

    const auto missing = fetchError(server.base() + "/missing");
    ASSERT_TRUE(missing);
    // An HTTP error status shares its kind with a refused connection; only the detail tells them
    // apart.
    EXPECT_EQ(missing->kind(), CoverUrlErrorKind::unreachable);
    EXPECT_EQ(missing->detail(), "badResponse 404");
}

TEST(CoverFetch, DeadHostIsUnreachable)
{
    // Declared outside the block so the number survives the probe, whose destructor closes the
    // port.
    quint16 port = 0;
    {
        QTcpServer probe; // take a free port, then close it so nothing listens there
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    const auto error = fetchError(QStringLiteral("http://127.0.0.1:%1/cover.png").arg(port));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), CoverUrlErrorKind::unreachable);
    // The trailing space is part of the expected text, as the comparison is exact.
    EXPECT_EQ(error->detail(), "connectionError ");
}
