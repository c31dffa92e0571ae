/*
 * Drives OpdsClient over real HTTP exchanges with small in-process servers, checking both what the
 * client returns and what reached the server. The client's calls are coroutines; awaitTask runs
 * one to its end and gives an outcome holding either a value or a typed error, which errorAs picks
 * out by class. The sign-in tests count requests and compare Authorization headers, so a needless
 * retry or a leaked login shows up as a wrong count or a filled header. The download tests look at
 * the finished archive and at what stays in the temporary directory. The pace and probe tests use
 * a slow server with shortened limits, so that one particular rule ends each transfer.
 */
#include "features/book_servers/data/opds_client.h"

#include "core/network/http_types.h"
#include "support/await_task.h"
#include "support/fake_http_server.h"
#include "support/trickle_server.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <zip.h>

namespace {

const QByteArray kFeed = "<feed xmlns=\"http://www.w3.org/2005/Atom\"><title>calibre library</title></feed>";

// Digest hashes the hex text of its inner hashes, not their raw bytes, so this must return hex for
// the nested calls in valid() to come out right.
QByteArray md5(const QByteArray &s) { return QCryptographicHash::hash(s, QCryptographicHash::Md5).toHex(); }

// A server that checks Digest answers the way a real one does: the response must match for the password.
struct DigestServer {
    FakeHttpServer http;
    // Read again for each challenge, so a test can change it after construction as long as no
    // request has been made yet.
    QByteArray qop = "auth";
    // Holds one entry per request in order of arrival, with an empty one for a request that had no
    // Authorization header. The indexes therefore number the requests.
    QList<QByteArray> authorizations;

    DigestServer()
    {
        // The handler captures this, so the object must stay where it was built for as long as the
        // server runs.
        http.setFallback([this](const FakeHttpRequest &r) {
            const QByteArray auth = r.header("Authorization");
            authorizations << auth;
            if (auth.startsWith("Digest ") && valid(r, auth))
                return FakeHttpReply::text(kFeed, 200, "application/atom+xml");
            FakeHttpReply reply = FakeHttpReply::empty(401);
            // The nonce never changes, which lets the client keep signing with it and count nc
            // upwards instead of being challenged anew.
            reply.headers = {{"WWW-Authenticate", "Digest realm=\"books\", nonce=\"n0nce\", qop=\"" + qop
                                                      + "\", opaque=\"op\", algorithm=MD5"}};
            return reply;
        });
    }
    // Recomputes the response from the header's own fields and the known password. The challenge
    // parser is reused because an Authorization header has the same key=value list; mid(7) drops
    // the seven characters of "Digest ".
    bool valid(const FakeHttpRequest &r, const QByteArray &auth) const
    {
        const auto p = OpdsClient::parseChallenge(QString::fromUtf8(auth.mid(7)));
        const QByteArray ha1 = md5("ann:books:secret");
        // The uri comes from the header rather than from the request, so a matching hash does not
        // show that the header names the requested path. The first Digest test compares the uri
        // separately for that reason.
        const QByteArray ha2 = md5(r.method + ':' + p.value(QStringLiteral("uri")).toUtf8());
        // An answer with qop also mixes nc, cnonce and the word auth into the hash; one without it
        // uses the shorter, older form. The client's own choice of fields picks the formula.
        const QByteArray expected = p.contains(QStringLiteral("qop"))
                                        ? md5(ha1 + ":n0nce:" + p.value(QStringLiteral("nc")).toUtf8() + ':'
                                              + p.value(QStringLiteral("cnonce")).toUtf8() + ":auth:" + ha2)
                                        : md5(ha1 + ":n0nce:" + ha2);
        // The opaque value has to come back exactly as the challenge gave it, even though it is
        // not part of the hash.
        return p.value(QStringLiteral("response")).toUtf8() == expected && p.value(QStringLiteral("opaque")) == QStringLiteral("op");
    }
    // Resolving against the origin keeps a query in the path, so "/opds?lib=1" arrives with its
    // query intact.
    QUrl at(const QString &path) const { return QUrl(http.origin()).resolved(QUrl(path)); }
};

// The password is always "secret", the one the servers here accept for "ann"; any other user makes
// a wrong login. The origin given here is the only server the login may be sent to.
std::unique_ptr<OpdsClient> clientFor(const QUrl &origin, const QString &user = QStringLiteral("ann"))
{
    auto client = std::make_unique<OpdsClient>();
    client->setCredentials(ServerCredentials{user, QStringLiteral("secret")}, origin);
    return client;
}

// Walks through a whole Digest session: an unsigned request, the signed repeat, and then a second
// feed that reuses the challenge.
TEST(OpdsClientAuth, DigestIsAnsweredOnceThenSignsEveryRequest)
{
    DigestServer server;
    auto client = clientFor(server.at(QStringLiteral("/")));
    auto first = awaitTask(client->feed(server.at(QStringLiteral("/opds?lib=1"))));
    ASSERT_TRUE(first.ok());
    EXPECT_EQ(first.value->title, QStringLiteral("calibre library"));
    // Over plain http the password goes out only after the server named its scheme.
    ASSERT_EQ(server.authorizations.size(), 2);
    EXPECT_TRUE(server.authorizations[0].isEmpty());
    const auto signed1 = OpdsClient::parseChallenge(QString::fromUtf8(server.authorizations[1].mid(7)));
    // nc is written as eight hex digits and starts at one for a new nonce.
    EXPECT_EQ(signed1.value(QStringLiteral("nc")), QStringLiteral("00000001"));
    // The signed uri is path plus query; leaving "?lib=1" out would sign a different resource from
    // the one requested.
    EXPECT_EQ(signed1.value(QStringLiteral("uri")), QStringLiteral("/opds?lib=1"));
    EXPECT_EQ(signed1.value(QStringLiteral("cnonce")).size(), 16);

    ASSERT_TRUE(awaitTask(client->feed(server.at(QStringLiteral("/opds/next")))).ok());
    // The total is three, not four: the second feed is signed on its first attempt, with no 401 in
    // between.
    ASSERT_EQ(server.authorizations.size(), 3);
    const auto signed2 = OpdsClient::parseChallenge(QString::fromUtf8(server.authorizations[2].mid(7)));
    EXPECT_EQ(signed2.value(QStringLiteral("nc")), QStringLiteral("00000002"));
    EXPECT_EQ(signed2.value(QStringLiteral("uri")), QStringLiteral("/opds/next"));
    // Each signed request draws a new cnonce even though the nonce stays the same.
    EXPECT_NE(signed2.value(QStringLiteral("cnonce")), signed1.value(QStringLiteral("cnonce")));
}

// Signing with auth-int would need a hash of the body. The client instead answers as if no qop had
// been offered, and valid() then takes its short formula, so a successful feed proves that the
// hash matches too.
TEST(OpdsClientAuth, IntegrityOnlyQopSendsThePlainDigest)
{
    DigestServer server;
    server.qop = "auth-int";
    auto client = clientFor(server.at(QStringLiteral("/")));
    ASSERT_TRUE(awaitTask(client->feed(server.at(QStringLiteral("/opds")))).ok());
    const QByteArray auth = server.authorizations.last();
    EXPECT_FALSE(auth.contains("qop=")) << auth.constData();
    EXPECT_FALSE(auth.contains("nc=")) << auth.constData();
    EXPECT_FALSE(auth.contains("cnonce=")) << auth.constData();
}

TEST(OpdsClientAuth, ChallengeParsing)
{
    // One string covers the awkward forms: a leading space, a comma inside quotes, an empty quoted
    // value, unquoted values, and a missing comma before a repeated key. The unquoted FALSE ends
    // at the space, and of the two realms the last one wins.
    const auto p = OpdsClient::parseChallenge(
        QStringLiteral(" realm=\"My Books\", nonce=\"Ab,c\", opaque=\"\", algorithm=MD5,stale=FALSE realm=\"Last\""));
    EXPECT_EQ(p.value(QStringLiteral("realm")), QStringLiteral("Last"));
    EXPECT_EQ(p.value(QStringLiteral("nonce")), QStringLiteral("Ab,c"));
    // Presence is checked apart from the value, because value() gives an empty string for a
    // missing key as well. The client must know the difference to echo an empty opaque.
    EXPECT_TRUE(p.contains(QStringLiteral("opaque")));
    EXPECT_EQ(p.value(QStringLiteral("opaque")), QString());
    EXPECT_EQ(p.value(QStringLiteral("algorithm")), QStringLiteral("MD5"));
    EXPECT_EQ(p.value(QStringLiteral("stale")), QStringLiteral("FALSE"));
}

// Runs three clients against one Basic server: the right login, a wrong user and no login at all.
TEST(OpdsClientAuth, BasicWrongLoginAndNoLogin)
{
    FakeHttpServer http;
    QList<QByteArray> seen;
    const QByteArray good = "Basic " + QByteArray("ann:secret").toBase64();
    http.setFallback([&](const FakeHttpRequest &r) {
        seen << r.header("Authorization");
        if (r.header("Authorization") == good)
            return FakeHttpReply::text(kFeed, 200, "application/atom+xml");
        FakeHttpReply reply = FakeHttpReply::empty(401);
        reply.headers = {{"WWW-Authenticate", "Basic realm=\"x\""}};
        return reply;
    });
    const QUrl feedUrl = QUrl(http.origin()).resolved(QUrl(QStringLiteral("/opds")));

    ASSERT_TRUE(awaitTask(clientFor(feedUrl)->feed(feedUrl)).ok());
    // The header is held back until the 401 has named Basic, so the first request is bare and the
    // second carries the login.
    EXPECT_EQ(seen, (QList<QByteArray>{QByteArray(), good}));

    seen.clear();
    auto wrong = clientFor(feedUrl, QStringLiteral("bob"));
    auto outcome = awaitTask(wrong->feed(feedUrl));
    ASSERT_TRUE(outcome.errorAs<ServerAuthRequired>());
    // hadCredentials tells a rejected login from one that was never given; the anonymous client
    // below gets the same error type with false.
    EXPECT_TRUE(outcome.errorAs<ServerAuthRequired>()->hadCredentials);
    EXPECT_EQ(seen.size(), 2);  // one retry, never a third attempt

    seen.clear();
    OpdsClient anonymous;
    outcome = awaitTask(anonymous.feed(feedUrl));
    ASSERT_TRUE(outcome.errorAs<ServerAuthRequired>());
    EXPECT_FALSE(outcome.errorAs<ServerAuthRequired>()->hadCredentials);
    // With nothing to answer the challenge with, the client stops after a single bare request.
    EXPECT_EQ(seen, (QList<QByteArray>{QByteArray()}));
}

TEST(OpdsClientAuth, CredentialsStayWithTheirServer)
{
    FakeHttpServer home, other;
    // Both servers ask for Basic, so a client that answered the wrong one would show up as a
    // second request carrying the header.
    for (FakeHttpServer *s : {&home, &other})
        s->setFallback([](const FakeHttpRequest &) {
            FakeHttpReply reply = FakeHttpReply::empty(401);
            reply.headers = {{"WWW-Authenticate", "Basic realm=\"x\""}};
            return reply;
        });
    auto client = clientFor(QUrl(home.origin()));
    // origin() ends in a slash, so a relative name can be appended directly.
    EXPECT_TRUE(awaitTask(client->feed(QUrl(other.origin() + QStringLiteral("cover")))).errorAs<ServerAuthRequired>());
    ASSERT_EQ(other.requestCount(), 1);
    EXPECT_FALSE(other.requests()[0].hasHeader("Authorization"));
    // headersFor hands out headers without sending a request, so the origin rule has to hold there
    // as well as in feed(). The User-Agent does not depend on any login.
    EXPECT_FALSE(client->headersFor(QUrl(other.origin())).contains(QStringLiteral("Authorization")));
    EXPECT_EQ(client->headersFor(QUrl(home.origin())).value(QStringLiteral("User-Agent")), kOpdsUserAgent);

    // A login never goes over plain http off the local network: refused before anything is sent.
    const QUrl remote(QStringLiteral("http://example.org/opds"));
    // The login is bound to this very address, so the origin rule is met and only the plain-http
    // rule can refuse it.
    auto remoteClient = clientFor(remote);
    EXPECT_TRUE(awaitTask(remoteClient->feed(remote)).errorAs<InsecureRemoteServer>());
    EXPECT_TRUE(awaitTask(remoteClient->probe(remote)).errorAs<InsecureRemoteServer>());
    EXPECT_FALSE(remoteClient->headersFor(remote).contains(QStringLiteral("Authorization")));

    // A single-label or ".local" name passes the text rule, but must also resolve to local addresses only.
    for (const char *named : {"http://nas:8080/opds", "http://books.local/opds"}) {
        const QUrl address(QString::fromUtf8(named));
        auto client = clientFor(address);
        QStringList asked;
        // The stub replaces the name lookup and returns one private and one public address. A
        // single public address is enough to refuse the host, so a check of just the first entry
        // would pass wrongly.
        client->setResolver([&asked](QString host) -> QCoro::Task<QList<QHostAddress>> {
            asked << host;
            co_return QList<QHostAddress>{QHostAddress(QStringLiteral("192.168.1.2")), QHostAddress(QStringLiteral("8.8.8.8"))};
        });
        EXPECT_TRUE(awaitTask(client->feed(address)).errorAs<InsecureRemoteServer>()) << named;
        EXPECT_TRUE(awaitTask(client->patchJson(address, {})).errorAs<InsecureRemoteServer>()) << named;
        EXPECT_EQ(asked.size(), 1) << named;  // answered once per client
    }
}

TEST(OpdsClientRequests, PatchAndSearchDescription)
{
    FakeHttpServer http;
    // The checks inside the handler run while the request is served, so they look at the body and
    // content type as they arrived over the wire.
    http.route("PATCH", QStringLiteral("/api/v1/books/0A1b/read-progress"), [](const FakeHttpRequest &r) {
        EXPECT_EQ(r.header("Content-Type"), QByteArray("application/json"));
        EXPECT_EQ(r.json().toObject().value(QStringLiteral("page")).toInt(), 20);
        return FakeHttpReply::empty(204);
    });
    http.route("GET", QStringLiteral("/search.xml"), [](const FakeHttpRequest &) { return FakeHttpReply::empty(500); });
    OpdsClient client;
    const QUrl origin(http.origin());
    EXPECT_TRUE(*awaitTask(client.patchJson(origin.resolved(QUrl(QStringLiteral("/api/v1/books/0A1b/read-progress"))),
                                            QJsonObject{{QStringLiteral("page"), 20}})).value);
    // No route matches this path, and patchJson reports the refused update as a value of false
    // rather than as an error.
    EXPECT_FALSE(*awaitTask(client.patchJson(origin.resolved(QUrl(QStringLiteral("/api/v1/books/none/read-progress"))),
                                             QJsonObject{{QStringLiteral("page"), 20}})).value);

    OpdsFeed feed;
    feed.searchDescription = origin.resolved(QUrl(QStringLiteral("/search.xml")));
    // Without a template the client must fetch the description first, and the 500 from that fetch
    // comes out as the error of searchUrl.
    auto failed = awaitTask(client.searchUrl(feed, QStringLiteral("dune")));
    ASSERT_TRUE(failed.errorAs<HttpRequestError>());
    EXPECT_EQ(failed.errorAs<HttpRequestError>()->kind(), HttpErrorKind::BadResponse);
    // The description address is still set and would still fail, so success here shows that a
    // ready template is used without fetching anything. The space in "a b" is encoded as a plus.
    feed.searchTemplate = QStringLiteral("http://127.0.0.1/s?q={searchTerms}");
    EXPECT_EQ(*awaitTask(client.searchUrl(feed, QStringLiteral("a b"))).value, QUrl(QStringLiteral("http://127.0.0.1/s?q=a+b")));
}

// Lists entries in archive order and marks those not simply stored, so comparing a plain name also
// checks that the entry is uncompressed. An archive that cannot be opened gives an empty list.
QStringList zipNames(const QString &path)
{
    int error = 0;
    zip_t *z = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    QStringList names;
    if (!z)
        return names;
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(z, zip_uint64_t(i), 0, &st);
        names << QString::fromUtf8(st.name) + (st.comp_method == ZIP_CM_STORE ? QString() : QStringLiteral("(deflated)"));
    }
    zip_close(z);
    return names;
}

struct PageFixture : ::testing::Test {
    QTemporaryDir tmp;
    // Initialised when the fixture is constructed, before SetUp changes the variable, so it holds
    // the outer value for TearDown.
    QByteArray oldTmp = qgetenv("TMPDIR");
    FakeHttpServer http;
    int served = 0;

    void SetUp() override
    {
        // Qt takes its temporary path from TMPDIR on Unix, so the client's working directories
        // land where leftovers() looks for them.
        qputenv("TMPDIR", tmp.path().toUtf8());
        http.setFallback([this](const FakeHttpRequest &r) {
            ++served;
            // Checks on each page request that {maxWidth} was replaced by 2400.
            EXPECT_EQ(r.query.queryItemValue(QStringLiteral("w")), QStringLiteral("2400"));
            // The reply is declared as image/jpeg even for the GIF, so the right extension can
            // only come from the leading bytes.
            const QByteArray body = r.path.endsWith(QLatin1String("/3")) ? QByteArray("GIF89a-page") : QByteArray("\xFF\xD8\xFF\xE0jpeg", 8);
            return FakeHttpReply::text(body, 200, "image/jpeg");
        });
    }
    void TearDown() override { qputenv("TMPDIR", oldTmp); }
    OpdsEntry comic(int pages) const
    {
        OpdsEntry e;
        // The ampersand and angle brackets are there to test the escaping in comicInfo.
        e.title = QStringLiteral("Tom & Jerry <1>");
        e.author = QStringLiteral("Ann");
        e.pageStream = OpdsPageStream{http.origin() + QStringLiteral("page/{pageNumber}?w={maxWidth}"), pages};
        return e;
    }
    // Lists working directories still present after a download; it should be empty after success,
    // cancellation and refusal alike.
    QStringList leftovers() const
    {
        return QDir(tmp.path()).entryList({QStringLiteral("opds_pages*")}, QDir::Dirs | QDir::NoDotAndDotDot);
    }
};

TEST_F(PageFixture, PagesArePackedStoredWithPaddedNames)
{
    QTemporaryDir out;
    OpdsClient client;
    QList<double> progress;
    const QString seven = out.filePath(QStringLiteral("7.cbz"));
    ASSERT_TRUE(awaitTask(client.download(comic(7), seven, {}, [&](double f) { progress << f; })).ok());
    const QStringList names = zipNames(seven);
    // Seven pages plus ComicInfo.xml make eight entries.
    ASSERT_EQ(names.size(), 8);
    EXPECT_EQ(names.first(), QStringLiteral("1.jpg"));
    EXPECT_EQ(names[3], QStringLiteral("4.gif"));  // zero-based page 3 is a GIF
    EXPECT_EQ(names[6], QStringLiteral("7.jpg"));
    // A prefix match accepts the "(deflated)" mark, so the metadata may be compressed while the
    // pages checked above may not.
    EXPECT_TRUE(names.last().startsWith(QStringLiteral("ComicInfo.xml")));
    // Progress is reported once per page, and the seventh report is exactly 1.0.
    EXPECT_EQ(progress.size(), 7);
    EXPECT_DOUBLE_EQ(progress.last(), 1.0);

    const QString ten = out.filePath(QStringLiteral("10.cbz"));
    ASSERT_TRUE(awaitTask(client.download(comic(10), ten, {}, {})).ok());
    // Names are padded to the width of the page count: seven pages need one digit, ten need two.
    // Sorting by name then keeps "10.jpg" after "09.jpg".
    EXPECT_EQ(zipNames(ten).first(), QStringLiteral("01.jpg"));
    EXPECT_EQ(zipNames(ten)[9], QStringLiteral("10.jpg"));
    EXPECT_TRUE(leftovers().isEmpty());

    EXPECT_EQ(OpdsClient::comicInfo(comic(1)),
              QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<ComicInfo>\n  <Title>Tom &amp; Jerry &lt;1&gt;</Title>\n"
                             "  <Writer>Ann</Writer>\n</ComicInfo>"));
    // Bytes that match no known image signature fall back to .jpg instead of failing.
    EXPECT_EQ(OpdsClient::imageExt("abc"), QStringLiteral(".jpg"));
}

TEST_F(PageFixture, CancelStopsBeforeTheNextPageAndTooManyPagesFetchNothing)
{
    QTemporaryDir out;
    OpdsClient client;
    // The predicate is asked between pages. After two pages served is 2, it returns true, and the
    // third page is never requested.
    auto outcome = awaitTask(client.download(comic(7), out.filePath(QStringLiteral("c.cbz")), [&] { return served >= 2; }, {}));
    ASSERT_TRUE(outcome.errorAs<HttpRequestError>());
    EXPECT_TRUE(outcome.errorAs<HttpRequestError>()->isCancelled());
    EXPECT_EQ(served, 2);
    EXPECT_TRUE(leftovers().isEmpty());

    served = 0;
    // The page count is judged before the first fetch, so an oversized book costs no request and
    // no working directory.
    EXPECT_FALSE(awaitTask(client.download(comic(2001), out.filePath(QStringLiteral("big.cbz")), {}, {})).ok());
    EXPECT_EQ(served, 0);
    EXPECT_TRUE(leftovers().isEmpty());
}

TEST(OpdsClientRequests, AcquisitionDownloads)
{
    FakeHttpServer http;
    http.route("GET", QStringLiteral("/book.epub"), [](const FakeHttpRequest &) {
        return FakeHttpReply::text(QByteArray(50000, 'x'), 200, "application/epub+zip");
    });
    QTemporaryDir out;
    OpdsClient client;
    OpdsEntry entry;
    entry.acquisitions = {{QUrl(http.origin() + QStringLiteral("book.epub")), QStringLiteral("application/epub+zip")}};
    double last = 0;
    const QString target = out.filePath(QStringLiteral("b.epub"));
    ASSERT_TRUE(awaitTask(client.download(entry, target, {}, [&](double f) { last = f; })).ok());
    EXPECT_EQ(QFileInfo(target).size(), 50000);
    EXPECT_DOUBLE_EQ(last, 1.0);

    // This address has no route and is answered with 404; the error keeps the status, and no file
    // may remain at the target.
    entry.acquisitions[0].url = QUrl(http.origin() + QStringLiteral("gone.epub"));
    const QString missing = out.filePath(QStringLiteral("gone.epub"));
    auto failed = awaitTask(client.download(entry, missing, {}, {}));
    ASSERT_TRUE(failed.errorAs<HttpRequestError>());
    EXPECT_EQ(failed.errorAs<HttpRequestError>()->statusCode(), 404);
    EXPECT_FALSE(QFile::exists(missing));

    OpdsEntry nothing;
    // An image link is not a book format, so the entry offers nothing to download and fails before
    // any file is made.
    nothing.acquisitions = {{QUrl(http.origin() + QStringLiteral("x.jpg")), QStringLiteral("image/jpeg")}};
    EXPECT_TRUE(awaitTask(client.download(nothing, missing, {}, {})).errorAs<NoLibraryFound>());
}

// A file waits for its next bytes no longer than any other answer of the client: a server that goes quiet
// mid-file ends the download at the client's receive time-out, leaving no file.
TEST(OpdsClientRequests, AQuietDownloadEndsAtTheReceiveTimeout)
{
    using namespace std::chrono_literals;
    // A gap of 1500 ms between bytes is far longer than the 400 ms time-out set below.
    TrickleServer quiet(2, 1, 1500, "application/epub+zip");
    QTemporaryDir out;
    OpdsClient client;
    client.setLimits({1024, 60s, 20s}, {0, 60s, {}}); // no pace floor: only the time-out can end it
    client.setReceiveTimeout(400ms);
    OpdsEntry entry;
    entry.acquisitions = {{QUrl(quiet.url(QStringLiteral("/book.epub"))), QStringLiteral("application/epub+zip")}};
    const QString target = out.filePath(QStringLiteral("book.epub"));
    auto download = awaitTask(client.download(entry, target, {}, {}));
    ASSERT_TRUE(download.errorAs<HttpRequestError>());
    EXPECT_EQ(download.errorAs<HttpRequestError>()->kind(), HttpErrorKind::ReceiveTimeout);
    EXPECT_FALSE(QFile::exists(target));
}

// A server that sends its head and then a byte now and then never trips the receive time-out: the probe ends at
// the first address for its pace and says so, a feed above the floor ends at its deadline, and a download at the
// floor, leaving no file.
TEST(OpdsClientProbe, ATrickleEndsTheProbeAFeedAndADownload)
{
    using namespace std::chrono_literals;
    TrickleServer crawl(100000, 1, 50, "application/atom+xml"); // 20 bytes a second
    QTemporaryDir out;
    OpdsClient client;
    // The first set of limits governs feeds and probes, the second file downloads. At 20 bytes a
    // second about 6 bytes arrive in 300 ms, where a floor of 1024 asks for roughly 307.
    client.setLimits({1024, 300ms, 20s}, {1024, 300ms, {}});
    QElapsedTimer took;
    took.start();
    auto outcome = awaitTask(client.probe(QUrl(crawl.url(QStringLiteral("/opds")))));
    ASSERT_TRUE(outcome.errorAs<NoLibraryFound>());
    EXPECT_TRUE(outcome.errorAs<NoLibraryFound>()->tooSlow);
    EXPECT_FALSE(outcome.errorAs<NoLibraryFound>()->answered);
    // A slow host would be slow at every address, so the probe gives up after one request instead
    // of trying the rest.
    EXPECT_EQ(crawl.requests(), 1);

    OpdsEntry entry;
    entry.acquisitions = {{QUrl(crawl.url(QStringLiteral("/book.epub"))), QStringLiteral("application/epub+zip")}};
    const QString target = out.filePath(QStringLiteral("book.epub"));
    auto download = awaitTask(client.download(entry, target, {}, {}));
    ASSERT_TRUE(download.errorAs<HttpRequestError>());
    // The outer error is the general request error; the rule that ended the transfer is found
    // inside it through a second errorAs.
    EXPECT_NE(download.errorAs<HttpRequestError>()->errorAs<TransferTooSlowError>(), nullptr);
    EXPECT_FALSE(QFile::exists(target));
    // The bound lies below the 20 s deadline, so the pace floor must have ended these transfers.
    EXPECT_LT(took.elapsed(), 15000);

    TrickleServer steady(1000000, 400, 50, "application/atom+xml"); // 8 KB a second, past the floor
    // 400 bytes every 50 ms is about 8000 a second, well over 1024, and the 800 ms deadline falls
    // before the 5 s pace window is over.
    client.setLimits({1024, 5s, 800ms}, {1024, 300ms, {}}); // the deadline comes first
    auto feed = awaitTask(client.feed(QUrl(steady.url(QStringLiteral("/opds")))));
    ASSERT_TRUE(feed.errorAs<HttpRequestError>());
    EXPECT_NE(feed.errorAs<HttpRequestError>()->errorAs<TransferDeadlineError>(), nullptr);
}

TEST(OpdsClientProbe, Outcomes)
{
    {
        FakeHttpServer http;
        http.route("GET", QStringLiteral("/opds"), [](const FakeHttpRequest &) {
            FakeHttpReply r = FakeHttpReply::text(kFeed, 200, "application/atom+xml");
            r.headers = {{"Server", "calibre/6"}};
            return r;
        });
        OpdsClient client;
        auto found = awaitTask(client.probe(QUrl(http.origin())));
        ASSERT_TRUE(found.ok());
        // The Server header and the feed title both contain "calibre", so this does not show which
        // of them decided the kind.
        EXPECT_EQ(found.value->kind, QStringLiteral("calibre"));
        EXPECT_EQ(found.value->feed.url.path(), QStringLiteral("/opds"));
    }
    {
        FakeHttpServer http;
        http.setFallback([](const FakeHttpRequest &r) {
            return r.path == QLatin1String("/") ? FakeHttpReply::empty(404) : FakeHttpReply::empty(401);
        });
        OpdsClient client;
        auto outcome = awaitTask(client.probe(QUrl(http.origin())));
        ASSERT_TRUE(outcome.errorAs<ServerAuthRequired>());
        // A 401 does not end the probe: it goes on through its addresses and reports the need for
        // a login only when none of them gave a feed.
        EXPECT_EQ(http.requestCount(), 5);
    }
    {
        FakeHttpServer http;
        http.setFallback([](const FakeHttpRequest &) { return FakeHttpReply::text("<html><body>hi</body></html>", 200, "text/html"); });
        OpdsClient client;
        auto outcome = awaitTask(client.probe(QUrl(http.origin())));
        ASSERT_TRUE(outcome.errorAs<NoLibraryFound>());
        // answered separates a host that replied with something else from one that could not be
        // reached, as in the next block.
        EXPECT_TRUE(outcome.errorAs<NoLibraryFound>()->answered);
    }
    {
        QTcpServer closed;
        ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
        // The port is read while the server still listens, since serverPort() gives 0 after
        // close(). Closing it leaves an address that nothing answers.
        const quint16 port = closed.serverPort();
        closed.close();
        OpdsClient client;
        auto outcome = awaitTask(client.probe(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port))));
        ASSERT_TRUE(outcome.errorAs<NoLibraryFound>());
        EXPECT_FALSE(outcome.errorAs<NoLibraryFound>()->answered);
    }
    HttpResponse komga;
    // Only the final address is filled in, so the path alone must identify the kind.
    komga.finalUrl = QUrl(QStringLiteral("http://nas/opds/v1.2/catalog"));
    EXPECT_EQ(OpdsClient::guessKind(komga, OpdsFeed{}), QStringLiteral("komga"));
    HttpResponse web;
    // The title alone points to calibre, but the marker in the body is more specific and has to
    // win.
    web.body = "<!-- calibre-web -->";
    OpdsFeed titled;
    titled.title = QStringLiteral("Calibre library");
    EXPECT_EQ(OpdsClient::guessKind(web, titled), QStringLiteral("calibre-web"));
}

}  // namespace
