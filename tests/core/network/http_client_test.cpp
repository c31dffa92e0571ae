#include "network_fixture.h"

#include "core/network/http_client.h"
#include "core/network/json_read.h"
#include "support/fake_http_server.h"
#include "support/trickle_server.h"
#include "support/wait_until.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

using namespace std::chrono_literals;

namespace {

class HttpClientTest : public NetworkTest
{
protected:
    HttpClientTest() : client(options())
    {
        server.route("GET", "/object", [](const FakeHttpRequest &) {
            return FakeHttpReply::json(QJsonObject{{"name", "Velmora"}, {"count", 3}});
        });
        server.route("GET", "/array", [](const FakeHttpRequest &) { return FakeHttpReply::json(QJsonArray{1, 2}); });
        server.route("GET", "/empty", [](const FakeHttpRequest &) { return FakeHttpReply::empty(204); });
        server.route("GET", "/text", [](const FakeHttpRequest &) { return FakeHttpReply::text("plain words"); });
        server.route("GET", "/hang", [](const FakeHttpRequest &) { return FakeHttpReply::hangForever(); });
        server.route("GET", "/drop", [](const FakeHttpRequest &) { return FakeHttpReply::dropConnection(); });
        server.route("GET", "/slow", [](const FakeHttpRequest &) {
            FakeHttpReply reply = FakeHttpReply::json(QJsonObject{{"ok", true}});
            reply.delayMs = 2000;
            return reply;
        });
        server.route("GET", "/missing", [](const FakeHttpRequest &) {
            return FakeHttpReply::json(QJsonObject{{"detail", "Not found"}}, 404);
        });
        server.route("GET", "/html-error", [](const FakeHttpRequest &) {
            return FakeHttpReply::text("<html>bad gateway</html>", 502, "text/html");
        });
        server.route("GET", "/broken-json", [](const FakeHttpRequest &) {
            return FakeHttpReply::text("{\"a\": ", 200, "application/json");
        });
        server.route("POST", "/echo", [](const FakeHttpRequest &request) {
            return FakeHttpReply::json(QJsonObject{{"received", request.json()},
                                                   {"contentType", QString::fromLatin1(request.header("Content-Type"))}});
        });
    }

    BaseOptions options()
    {
        BaseOptions o;
        o.baseUrl = server.origin();
        o.connectTimeout = 800ms;
        o.sendTimeout = 800ms;
        o.receiveTimeout = 800ms;
        o.headers.set("Content-Type", "application/json");
        return o;
    }

    FakeHttpServer server;
    HttpClient client;
};

} // namespace

TEST_F(HttpClientTest, AnswersArriveDecodedAsAsked)
{
    auto object = awaitTask(client.get("/object"));
    ASSERT_TRUE(object.ok());
    EXPECT_EQ(object.value->statusCode, 200);
    EXPECT_EQ(object.value->data.toObject().value("name").toString(), "Velmora");
    EXPECT_EQ(object.value->headers.value("content-type"), std::optional<QString>("application/json"));

    EXPECT_EQ(awaitTask(client.get("array")).value->data.toArray().size(), 2);
    EXPECT_TRUE(awaitTask(client.get("empty")).value->data.isNull());
    EXPECT_EQ(awaitTask(client.get("text")).value->data.toString(), "plain words");

    RequestOptions plain;
    plain.responseType = ResponseType::Plain;
    EXPECT_EQ(awaitTask(client.get("object", plain)).value->data.toString(), R"({"count":3,"name":"Velmora"})");
    RequestOptions bytes;
    bytes.responseType = ResponseType::Bytes;
    auto raw = awaitTask(client.get("object", bytes));
    EXPECT_TRUE(raw.value->data.isNull());
    EXPECT_EQ(raw.value->body, R"({"count":3,"name":"Velmora"})");
}

// The one reader of JSON texts that may be a lone scalar (answers, the pool list, the review manifest).
TEST(JsonReadTest, ParseValueTakesExactlyOneValue)
{
    const std::pair<QByteArray, QJsonValue> values[] = {
        {R"({"a":1})", QJsonObject{{"a", 1}}},
        {"[1,2]", QJsonArray{1, 2}},
        {" 42 ", 42},
        {R"("x")", "x"},
        {"true", true},
        {"null", QJsonValue(QJsonValue::Null)},
    };
    for (const auto &[text, expected] : values) {
        const std::optional<QJsonValue> parsed = JsonRead::parseValue(text);
        ASSERT_TRUE(parsed.has_value()) << text.constData();
        EXPECT_EQ(*parsed, expected) << text.constData();
    }
    for (const QByteArray &text : {QByteArray(""), QByteArray("  "), QByteArray("1,2"), QByteArray("1] [2"),
                                  QByteArray("{"), QByteArray("tru"), QByteArray("\"open")}) {
        QString error;
        EXPECT_FALSE(JsonRead::parseValue(text, &error).has_value()) << text.constData();
        EXPECT_FALSE(error.isEmpty()) << text.constData();
    }
}

TEST_F(HttpClientTest, QueryHeadersAndJsonBodyGoOnTheWire)
{
    RequestOptions options;
    options.query.insert("limit", 20);
    options.query.insert("include_archived", false);
    options.query.insert("q", "a b&c");
    options.query.insert("tag", "c++ 1+1=2");
    options.headers.set("X-Sync-Books", "1");
    options.extra.insert("_noAuth", true);
    auto echo = awaitTask(client.post("/echo", QJsonObject{{"k", "v"}}, options));
    ASSERT_TRUE(echo.ok());
    EXPECT_EQ(echo.value->data.toObject().value("received").toObject().value("k").toString(), "v");
    EXPECT_EQ(echo.value->data.toObject().value("contentType").toString(), "application/json");
    const FakeHttpRequest sent = server.requests().last();
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.query.queryItemValue("limit"), "20");
    EXPECT_EQ(sent.query.queryItemValue("include_archived"), "false");
    EXPECT_EQ(sent.query.queryItemValue("q", QUrl::FullyDecoded), "a b&c");
    // A "+" goes as %2B: servers read a bare "+" in a query as a space.
    EXPECT_EQ(sent.target, "/echo?include_archived=false&limit=20&q=a%20b%26c&tag=c%2B%2B%201%2B1%3D2");
    EXPECT_EQ(sent.header("X-Sync-Books"), "1");
    // Flags travel with the request but are never sent.
    for (const auto &header : sent.headers)
        EXPECT_FALSE(header.first.startsWith("_")) << header.first.toStdString();
    EXPECT_FALSE(sent.body.contains("_noAuth"));
}

TEST_F(HttpClientTest, FailuresHaveTheirKinds)
{
    struct Case {
        const char *path;
        HttpErrorKind kind;
        int status;
    };
    const QList<Case> cases = {
        {"missing", HttpErrorKind::BadResponse, 404},
        {"html-error", HttpErrorKind::BadResponse, 502},
        {"hang", HttpErrorKind::ReceiveTimeout, 0},
        // Closed after the request went out: the server may have acted on it, so no connection error.
        {"drop", HttpErrorKind::Other, 0},
        // A success whose JSON cannot be read is an error, not a crash; the response stays attached.
        {"broken-json", HttpErrorKind::Other, 200},
    };
    for (const Case &c : cases) {
        auto outcome = awaitTask(client.get(c.path));
        const auto error = outcome.errorAs<HttpRequestError>();
        ASSERT_TRUE(error) << c.path;
        EXPECT_EQ(error->kind(), c.kind) << c.path;
        EXPECT_EQ(error->statusCode(), c.status) << c.path;
        EXPECT_EQ(error->request().path, c.path);
    }
    auto missing = awaitTask(client.get("missing")).errorAs<HttpRequestError>();
    EXPECT_EQ(missing->response()->data.toObject().value("detail").toString(), "Not found");
    auto html = awaitTask(client.get("html-error")).errorAs<HttpRequestError>();
    EXPECT_EQ(html->response()->data.toString(), "<html>bad gateway</html>");
}

TEST_F(HttpClientTest, ConnectTimeoutRefusedAndPerRequestTimeouts)
{
    FakeHttpServer stalled;
    stalled.stallConnects();
    auto timedOut = awaitTask(client.get(stalled.origin() + "object")).errorAs<HttpRequestError>();
    ASSERT_TRUE(timedOut);
    EXPECT_EQ(timedOut->kind(), HttpErrorKind::ConnectionTimeout);

    quint16 closedPort = 0;
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        closedPort = probe.serverPort();
    }
    auto refused = awaitTask(client.get(QStringLiteral("http://127.0.0.1:%1/x").arg(closedPort))).errorAs<HttpRequestError>();
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->kind(), HttpErrorKind::ConnectionError);

    // A longer receive time-out for one request lets the slow answer arrive.
    RequestOptions patient;
    patient.receiveTimeout = 5000ms;
    EXPECT_TRUE(awaitTask(client.get("slow", patient)).ok());
}

// A model's answer may pause between its head and its body (it thinks after sending the head): its floor counts
// from the body's first byte, so the pause alone ends nothing, and a body that trickles still ends at the floor.
TEST_F(HttpClientTest, AFloorFromTheBodyLetsTheHeadWaitAndStillEndsATrickle)
{
    TransferLimits fromBody{1024, 1000ms, {}};
    fromBody.floorFromBody = true;
    const TransferLimits fromHead{1024, 1000ms, {}};
    struct Case {
        const char *name;
        int pieceBytes; // of 3,000
        int everyMs;
        TransferLimits limits;
        bool ends;
    };
    const Case cases[] = {
        // The head, then after 1.5 s the whole body.
        {"a pause after the head, floor from the body", 3000, 1500, fromBody, false},
        {"a pause after the head, floor from the head", 3000, 1500, fromHead, true},
        {"a trickle, floor from the body", 1, 50, fromBody, true}, // 20 bytes a second
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TrickleServer server(3000, c.pieceBytes, c.everyMs);
        RequestOptions request;
        request.limits = c.limits;
        request.receiveTimeout = 10s;
        request.responseType = ResponseType::Bytes;
        auto outcome = awaitTask(client.get(server.url(), request));
        if (!c.ends) {
            ASSERT_TRUE(outcome.ok());
            EXPECT_EQ(outcome.value->body.size(), 3000);
            continue;
        }
        auto slow = outcome.errorAs<HttpRequestError>();
        ASSERT_TRUE(slow);
        EXPECT_NE(slow->errorAs<TransferTooSlowError>(), nullptr) << slow->toString().toStdString();
    }
}

// A server that sends a byte now and then never trips the receive time-out (every byte restarts it): the pace
// floor and the deadline end it, kept in memory or streamed to a file, with the cause attached. A body at the floor
// goes on past the window; a request that names no limits has the client's.
TEST_F(HttpClientTest, ATrickleEndsAtThePaceFloorOrTheDeadline)
{
    TrickleServer crawl(100000, 1, 50); // 20 bytes a second
    const TransferLimits floor{1024, 1000ms, {}};
    QElapsedTimer took;
    took.start();
    for (const bool toFile : {false, true}) {
        RequestOptions request;
        request.limits = floor;
        const QString path = dataDir.path() + "/trickle.bin";
        auto outcome = toFile ? awaitTask(client.download(crawl.url(), path, {}, request))
                              : awaitTask(client.get(crawl.url(), request));
        auto slow = outcome.errorAs<HttpRequestError>();
        ASSERT_TRUE(slow) << toFile;
        EXPECT_EQ(slow->kind(), HttpErrorKind::ReceiveTimeout);
        EXPECT_NE(slow->errorAs<TransferTooSlowError>(), nullptr) << slow->toString().toStdString();
        EXPECT_FALSE(QFile::exists(path));
    }

    RequestOptions small;
    small.limits = TransferLimits{0, 400ms, 700ms};
    auto late = awaitTask(client.get(crawl.url(), small)).errorAs<HttpRequestError>();
    ASSERT_TRUE(late);
    EXPECT_EQ(late->kind(), HttpErrorKind::ReceiveTimeout);
    EXPECT_NE(late->errorAs<TransferDeadlineError>(), nullptr) << late->toString().toStdString();
    // Each ended at its limit, not at the body's end (100,000 bytes at 20 a second) nor at a receive time-out.
    EXPECT_LT(took.elapsed(), 20000);

    // A deadline counts from the start: a server that never answers ends at it too, before any head.
    RequestOptions unanswered = small;
    unanswered.receiveTimeout = 60s;
    auto hung = awaitTask(client.get("hang", unanswered)).errorAs<HttpRequestError>();
    ASSERT_TRUE(hung);
    EXPECT_NE(hung->errorAs<TransferDeadlineError>(), nullptr) << hung->toString().toStdString();

    TrickleServer steady(12000, 400, 50); // 8,000 bytes a second for 1.5 s: longer than the window
    RequestOptions paced;
    paced.limits = floor;
    paced.responseType = ResponseType::Bytes;
    auto done = awaitTask(client.get(steady.url(), paced));
    ASSERT_TRUE(done.ok());
    EXPECT_EQ(done.value->body.size(), 12000);

    BaseOptions base = options();
    base.limits = floor;
    HttpClient floored(base);
    auto byDefault = awaitTask(floored.get(crawl.url())).errorAs<HttpRequestError>();
    ASSERT_TRUE(byDefault);
    EXPECT_NE(byDefault->errorAs<TransferTooSlowError>(), nullptr) << byDefault->toString().toStdString();
}

// A reply sent straight through a network manager is held to the same limits: the trickle is aborted at the floor,
// and the pace tells why.
TEST_F(HttpClientTest, ARawReplyHeldToTheLimitsEndsAtTheFloor)
{
    TrickleServer crawl(100000, 1, 50);
    QNetworkAccessManager network;
    QNetworkReply *reply = network.get(QNetworkRequest(QUrl(crawl.url())));
    const TransferPace *pace = holdToLimits(reply, {1024, 400ms, {}});
    ASSERT_TRUE(waitUntil([&] { return reply->isFinished(); }));
    EXPECT_EQ(reply->error(), QNetworkReply::OperationCanceledError);
    EXPECT_TRUE(pace->tooSlow().has_value());
    delete reply;
}

TEST_F(HttpClientTest, CancellationBeforeAndDuringARequest)
{
    auto token = std::make_shared<CancelToken>();
    RequestOptions options;
    options.cancelToken = token;
    options.receiveTimeout = 5000ms;
    QTimer::singleShot(100, token.get(), [token] { token->cancel("user left"); });
    auto during = awaitTask(client.get("slow", options)).errorAs<HttpRequestError>();
    ASSERT_TRUE(during);
    EXPECT_TRUE(during->isCancelled());

    const int before = server.requestCount();
    auto again = awaitTask(client.get("object", options)).errorAs<HttpRequestError>();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->kind(), HttpErrorKind::Cancelled);
    EXPECT_EQ(server.requestCount(), before);
}

// A request out when its client goes (the application's scope ends at exit) ends as cancelled, whether it was
// cancelled just before (it goes on only after the client, and with it the reply, is gone) or not at all (the
// network manager deletes its replies without finishing them, which would leave the request suspended for
// good). An interceptor's error stage starts nothing on the closing client.
TEST_F(HttpClientTest, ARequestOutWhenItsClientGoesEndsCancelled)
{
    struct RetryOnError : Interceptor {
        HttpClient *client = nullptr;
        int errors = 0;
        QCoro::Task<ErrorAction> onError(HttpRequestError) override
        {
            ++errors;
            auto again = client->get("hang");
            HttpResponse response = co_await again;
            co_return ErrorAction::resolve(std::move(response));
        }
    };
    server.route("GET", "/hang", [](const FakeHttpRequest &) { return FakeHttpReply::hangForever(); });
    for (const bool cancelledFirst : {true, false}) {
        SCOPED_TRACE(cancelledFirst ? "cancelled just before" : "still out");
        const int before = server.requestCount();
        auto owned = std::make_unique<HttpClient>(options());
        auto retry = std::make_shared<RetryOnError>();
        retry->client = owned.get();
        owned->addInterceptor(retry);
        auto token = std::make_shared<CancelToken>();
        RequestOptions patient;
        patient.cancelToken = token;
        patient.receiveTimeout = 30000ms;
        auto task = owned->get("hang", patient);
        ASSERT_TRUE(waitUntil([&] { return server.requestCount() == before + 1; }));
        if (cancelledFirst)
            token->cancel();
        owned.reset();
        auto outcome = awaitTask(std::move(task), 3000);
        ASSERT_FALSE(outcome.timedOut);
        const auto error = outcome.errorAs<HttpRequestError>();
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), HttpErrorKind::Cancelled);
        // A cancellation may reach the error stage while the client is still there; once the client is going,
        // the stage starts nothing.
        if (!cancelledFirst)
            EXPECT_EQ(retry->errors, 0);
        EXPECT_EQ(server.requestCount(), before + 1);
    }
}

TEST_F(HttpClientTest, DownloadWritesTheWholeFileOrNothing)
{
    const QByteArray payload(200000, 'v');
    server.route("GET", "/voice.bin", [payload](const FakeHttpRequest &) { return FakeHttpReply::text(payload, 200, "application/octet-stream"); });
    qint64 lastReceived = 0;
    const QString target = dataDir.filePath("voice.bin");
    auto done = awaitTask(client.download("voice.bin", target, [&](qint64 received, qint64) { lastReceived = received; }));
    ASSERT_TRUE(done.ok());
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), payload);
    EXPECT_EQ(lastReceived, payload.size());

    const QString missing = dataDir.filePath("missing.bin");
    EXPECT_FALSE(awaitTask(client.download("missing", missing)).ok());
    EXPECT_FALSE(QFile::exists(missing));
}

TEST_F(HttpClientTest, BodiesPastTheLimitFailTypedAndKeepNothing)
{
    const qint64 limit = 64 * 1024;
    const QByteArray over(limit * 16, 'x');
    FakeHttpReply streamed = FakeHttpReply::text(over);
    streamed.chunked = true;
    // Small on the wire, past the limit once inflated.
    FakeHttpReply inflating = FakeHttpReply::text(qCompress(QByteArray(1 << 20, 'x')).mid(4));
    inflating.headers.append({QByteArray("Content-Encoding"), QByteArray("deflate")});
    struct Case {
        const char *name;
        FakeHttpReply reply;
        bool declared;
        bool toFile;
        qint64 mostReceived; // a body kept in memory stops well before its end
    };
    const QList<Case> cases = {
        {"declared length", FakeHttpReply::text(over), true, false, 0},
        {"no declared length", streamed, false, false, over.size() / 2},
        {"inflates past the limit", inflating, false, false, 1 << 20},
        {"error page", FakeHttpReply::text(over, 500), true, false, 0},
        {"download, declared length", FakeHttpReply::text(over), true, true, 0},
        {"download, no declared length", streamed, false, true, over.size()},
    };
    FakeHttpReply current;
    server.route("GET", "/big", [&](const FakeHttpRequest &) { return current; });
    const QString target = dataDir.filePath("downloads/big.bin");
    QDir().mkpath(QFileInfo(target).path());
    for (const Case &c : cases) {
        current = c.reply;
        RequestOptions options;
        options.maxBodyBytes = limit;
        qint64 received = 0;
        options.onReceiveProgress = [&](qint64 bytes, qint64) { received = std::max(received, bytes); };
        auto outcome = awaitTask(c.toFile ? client.download("big", target, options.onReceiveProgress, options)
                                           : client.get("big", options));
        const auto error = outcome.errorAs<HttpRequestError>();
        ASSERT_TRUE(error) << c.name;
        EXPECT_EQ(error->kind(), HttpErrorKind::Other) << c.name;
        const auto *tooLarge = error->errorAs<BodyTooLargeError>();
        ASSERT_TRUE(tooLarge) << c.name;
        EXPECT_EQ(tooLarge->limit(), limit) << c.name;
        EXPECT_EQ(tooLarge->declared(), c.declared) << c.name;
        // The answer's status stays; nothing of its body does.
        ASSERT_TRUE(error->response()) << c.name;
        EXPECT_EQ(error->statusCode(), c.reply.status) << c.name;
        EXPECT_TRUE(error->response()->body.isEmpty()) << c.name;
        EXPECT_TRUE(error->response()->data.isNull()) << c.name;
        EXPECT_TRUE(QDir(QFileInfo(target).path()).isEmpty()) << c.name;
        // Stopped while streaming, not read to its end first.
        EXPECT_LE(received, c.mostReceived) << c.name;
    }

    // A body of exactly the limit is accepted; the default comes from the client's options.
    current = FakeHttpReply::text(QByteArray(limit, 'y'));
    client.options().maxBodyBytes = limit;
    auto exact = awaitTask(client.get("big"));
    ASSERT_TRUE(exact.ok());
    EXPECT_EQ(exact.value->body.size(), limit);
    client.options().maxBodyBytes = limit - 1;
    EXPECT_TRUE(awaitTask(client.get("big")).errorAs<HttpRequestError>()->errorAs<BodyTooLargeError>());
}

TEST(LogQuoting, BodiesAreCutAndAddressesLoseTheirCredentials)
{
    EXPECT_EQ(bodyForLog("short"), "short");
    EXPECT_EQ(bodyForLog(QString(2000, 'a')), QString(2000, 'a'));
    const QString cut = bodyForLog(QString(5000, 'a'));
    EXPECT_TRUE(cut.startsWith(QString(2000, 'a') + QString::fromUtf8("… (cut, 5000 characters)"))) << cut.size();
    EXPECT_FALSE(cut.contains(QString(2001, 'a')));
    // Never half of a character outside the basic plane.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x93\x96");
    const QString unpaired = bodyForLog(QString(1999, 'a') + emoji + QString(10, 'b'));
    EXPECT_EQ(unpaired.left(2000).count(emoji), 0);
    EXPECT_FALSE(unpaired.left(2000).back().isHighSurrogate());

    const QList<QPair<QString, QString>> addresses = {
        {"https://api.test/v1/", "https://api.test/v1/"},
        {"https://user:secret@api.test/v1/", "https://api.test/v1/"},
        {"http://admin@127.0.0.1:8080/", "http://127.0.0.1:8080/"},
        {"https://user:secret@api.test:99999/", "https://api.test:99999/"}, // port out of range: no parse
        {"", ""},
    };
    for (const auto &[given, logged] : addresses)
        EXPECT_EQ(addressForLog(given), logged) << given.toStdString();
}

namespace {

// Records what it sees; resolves or rejects on demand.
class ProbeInterceptor : public Interceptor
{
public:
    enum class Mode { Pass, Resolve, Reject };
    explicit ProbeInterceptor(Mode mode) : mode(mode) {}
    Mode mode;
    int errorsSeen = 0;
    QCoro::Task<ErrorAction> onError(HttpRequestError error) override
    {
        ++errorsSeen;
        if (mode == Mode::Resolve) {
            HttpResponse response;
            response.statusCode = 299;
            co_return ErrorAction::resolve(response);
        }
        if (mode == Mode::Reject)
            co_return ErrorAction::reject(HttpRequestError(HttpErrorKind::Other, error.request(), error.response(), "mine"));
        co_return ErrorAction::next(std::move(error));
    }
};

} // namespace

TEST_F(HttpClientTest, ErrorChainOutcomes)
{
    for (const auto mode : {ProbeInterceptor::Mode::Pass, ProbeInterceptor::Mode::Resolve, ProbeInterceptor::Mode::Reject}) {
        HttpClient chained(options());
        auto first = std::make_shared<ProbeInterceptor>(mode);
        auto second = std::make_shared<ProbeInterceptor>(ProbeInterceptor::Mode::Pass);
        chained.addInterceptor(first);
        chained.addInterceptor(second);
        auto outcome = awaitTask(chained.get("missing"));
        EXPECT_EQ(first->errorsSeen, 1);
        switch (mode) {
        case ProbeInterceptor::Mode::Pass:
            EXPECT_EQ(second->errorsSeen, 1);
            EXPECT_EQ(outcome.errorAs<HttpRequestError>()->statusCode(), 404);
            break;
        case ProbeInterceptor::Mode::Resolve:
            EXPECT_EQ(second->errorsSeen, 0);
            EXPECT_EQ(outcome.value->statusCode, 299);
            break;
        case ProbeInterceptor::Mode::Reject:
            EXPECT_EQ(second->errorsSeen, 0);
            EXPECT_EQ(outcome.errorAs<HttpRequestError>()->message(), "mine");
            break;
        }
    }
}

TEST(RequestOptionsTest, AddressesAndFlags)
{
    RequestOptions r;
    r.baseUrl = "https://api.test/v1/";
    r.path = "/novels/a b";
    EXPECT_EQ(r.uri().toString(QUrl::FullyEncoded), "https://api.test/v1/novels/a%20b");
    r.baseUrl = "https://api.test/v1";
    r.path = "novels";
    EXPECT_EQ(r.uri().toString(), "https://api.test/v1/novels");
    r.path = "https://cdn.test/x.txt";
    EXPECT_TRUE(r.isAbsolute());
    EXPECT_EQ(r.uri().toString(), "https://cdn.test/x.txt");

    r.extra.insert("_retried", "true"); // only the boolean true counts
    EXPECT_FALSE(r.flag("_retried"));
    r.setFlag("_retried");
    EXPECT_TRUE(r.flag("_retried"));

    RequestOptions withCode;
    withCode.method = "get";
    withCode.path = "/auth/callback?code=secret";
    EXPECT_EQ(withCode.describe(), "GET /auth/callback");
    EXPECT_FALSE(HttpRequestError(HttpErrorKind::Other, withCode, std::nullopt, "x").toString().contains("secret"));
}

TEST_F(HttpClientTest, RedirectsNeverCarryTheTokenToAnotherHost)
{
    FakeHttpServer elsewhere;
    elsewhere.route("GET", "/object", [](const FakeHttpRequest &) { return FakeHttpReply::json(QJsonObject{{"there", true}}); });
    auto redirectTo = [](const QString &target) {
        FakeHttpReply reply = FakeHttpReply::empty(302);
        reply.headers.append({"Location", target.toUtf8()});
        return reply;
    };
    server.route("GET", "/away", [&](const FakeHttpRequest &) { return redirectTo(elsewhere.origin() + "object"); });
    server.route("GET", "/here", [&](const FakeHttpRequest &) { return redirectTo(server.origin() + "object"); });

    EXPECT_TRUE(awaitTask(client.get("away")).value->data.toObject().value("there").toBool());

    RequestOptions withToken;
    withToken.headers.set("Authorization", "Bearer secret-token");
    const auto refused = awaitTask(client.get("away", withToken)).errorAs<HttpRequestError>();
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->kind(), HttpErrorKind::Other);
    EXPECT_EQ(refused->statusCode(), 302); // an answer arrived: nothing for the failover link to retry
    EXPECT_EQ(elsewhere.requestCount(), 1); // only the tokenless request arrived there
    EXPECT_FALSE(elsewhere.requests().last().hasHeader("Authorization"));

    auto same = awaitTask(client.get("here", withToken));
    ASSERT_TRUE(same.ok());
    EXPECT_EQ(server.requests().last().header("Authorization"), "Bearer secret-token");
}
