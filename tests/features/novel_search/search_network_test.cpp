/*
 * Exercises the client side of the novel search from the bottom up: the page fetcher and its
 * address policy, the packing of pages for parsing, the plan store, the service's wire formats, a
 * whole search run, and the notifier that turns a run into state. Fakes stand at the edges:
 * loopback servers answer real requests in the lower tests, while the run tests swap in a scripted
 * fetcher and a plain map of plans. Coroutines are driven to their end with runTask; searches that
 * go on in the background are watched with waitUntil. Tests that need an app scope create the
 * temporary data directory before it, so the directory outlives the scope.
 */
#include "core/logging/log.h"
#include "core/network/http_client.h"
#include "core/platform/clock.h"
#include "core/state/app_scope.h"
#include "features/discover/data/discover_repository.h"
#include "features/novel_search/data/client_search_fetcher.h"
#include "features/novel_search/data/client_search_run.h"
#include "features/novel_search/data/source_modes.h"
#include "features/novel_search/presentation/search_notifier.h"
#include "support/fake_http_server.h"
#include "support/gunzip.h"
#include "support/https_fake.h"
#include "support/run_task.h"
#include "support/temp_data_dir.h"
#include "support/wait_until.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The url is a template: "{q}" marks where the query goes, and a url without it is sent as it
// stands. The host is given apart from the url, so a test can build a plan whose address lies on
// some other host.
PlanEntry httpPlan(const QString &host, const QString &url)
{
    PlanEntry plan;
    plan.host = host;
    plan.mode = ClientSearchMode::http;
    // The request must exist before its url is written, since an entry starts without one; the
    // fetcher tests use such a bare entry as a case of its own.
    plan.request = PlanRequest{};
    plan.request->url = url;
    return plan;
}

// Compact output has no line breaks of its own, so each object takes exactly one line. Each line
// is ended, the last one too, and an empty list gives empty bytes.
QByteArray ndjson(const QList<QJsonObject> &objects)
{
    QByteArray out;
    for (const QJsonObject &object : objects)
        out += QJsonDocument(object).toJson(QJsonDocument::Compact) + "\n";
    return out;
}

QJsonObject hitJson(const QString &title, const QString &url)
{
    return QJsonObject{{"title", title}, {"url", url}};
}

} // namespace

// --- the page fetcher ---------------------------------------------------------------------------------------

class FetcherTest : public ::testing::Test
{
protected:
    // The routes read m_reply and m_redirectTo when a request arrives, not when they are set up,
    // so a test changes the next answer by assigning the member before it fetches.
    FetcherTest()
    {
        // The loopback site stands for a source of the user's own list.
        SearchAddressPolicy byHand;
        // The match is on the host text, so "localhost" is not covered by it although it leads to
        // the same server.
        byHand.addedByHand = [](const QString &host) { return host == "127.0.0.1"; };
        m_fetcher.setAddressPolicy(byHand);
        m_site.route("GET", "/page", [this](const FakeHttpRequest &r) {
            m_seen << r;
            return m_reply;
        });
        // This route leaves m_seen alone, so that list counts arrivals at /page and shows whether
        // a redirect was really followed.
        m_site.route("GET", "/moved", [this](const FakeHttpRequest &) {
            FakeHttpReply reply = FakeHttpReply::empty(302);
            reply.headers << qMakePair(QByteArray("Location"), m_redirectTo.toUtf8());
            return reply;
        });
    }
    // The path is appended to the origin as it is, without a leading slash. Passing another host
    // keeps the address on the loopback site but makes the plan claim a different source.
    FetchedPayload fetch(const QString &path, const QString &host = QStringLiteral("127.0.0.1"))
    {
        return runTask(m_fetcher.fetch(httpPlan(host, m_site.origin() + path), "q", nullptr));
    }
    SourceFetchException failure(const QString &path, const QString &host = QStringLiteral("127.0.0.1"))
    {
        try {
            fetch(path, host);
        } catch (const SourceFetchException &error) {
            return error;
        }
        ADD_FAILURE() << "the fetch did not fail";
        return SourceFetchException(host, SourceFetchFailure::network);
    }

    // Members are built in this order and destroyed in reverse, so the data directory is there
    // before the scope and goes away after the fetcher, the site and the scope.
    TempDataDir m_data;
    ScopedAppScope m_scope;
    LogCapture m_log;
    FakeHttpServer m_site;
    ClientSearchFetcher m_fetcher;
    FakeHttpReply m_reply = FakeHttpReply::text("<html>ok</html>", 200, "text/html");
    QString m_redirectTo;
    // Requests that reached /page. An empty list is the proof that a refused plan sent nothing
    // there, so tests clear it between a fetch that passes and one that must not.
    QList<FakeHttpRequest> m_seen;
};

TEST_F(FetcherTest, PagesUpToTheLimitPassAndLargerOnesFail)
{
    // The limit is inclusive: 524288 bytes (512 * 1024) pass whole, and one byte more is refused
    // below.
    m_reply = FakeHttpReply::text(QByteArray(524288, 'a'), 200, "text/html");
    const FetchedPayload page = fetch("page?q={q}");
    EXPECT_EQ(page.bytes.size(), 524288);
    EXPECT_EQ(page.contentType, "text/html");
    EXPECT_EQ(page.status, 200);

    m_reply.body = QByteArray(524289, 'a');
    m_reply.chunked = true; // no announced length: counted while it arrives
    SourceFetchException streamed = failure("page");
    EXPECT_EQ(streamed.failure, SourceFetchFailure::tooLarge);
    // Without an announced length the error can tell only what was counted, here the 524289 bytes
    // that went past the limit. With a length known beforehand the transfer is cut off, and the
    // detail says so instead.
    EXPECT_EQ(streamed.detail, "524289 bytes");

    m_reply.chunked = false;
    m_reply.body = QByteArray(600000, 'a');
    SourceFetchException announced = failure("page");
    EXPECT_EQ(announced.failure, SourceFetchFailure::tooLarge);
    EXPECT_EQ(announced.detail, "aborted mid-download");
}

// Even 204, a success in HTTP terms, counts as a failure because there is no page to parse. The
// detail holds the bare status number as text.
TEST_F(FetcherTest, StatusesOtherThan200AreUpstreamFailures)
{
    for (int status : {404, 204, 500}) {
        m_reply = FakeHttpReply::text("x", status);
        const SourceFetchException error = failure("page");
        EXPECT_EQ(error.failure, SourceFetchFailure::upstreamStatus) << status;
        EXPECT_EQ(error.detail, QString::number(status));
    }
}

// Header names are matched without regard to case: the plan's "accept" replaces the default, and
// Accept-Language keeps its default as the plan has none. The user agent is the exception, as the
// plan's "theirs" gives way to the fetcher's own.
TEST_F(FetcherTest, HeadersFollowThePlan)
{
    PlanEntry plan = httpPlan("127.0.0.1", m_site.origin() + "page?q={q}");
    plan.request->headers = {{"accept", "application/json"}, {"User-Agent", "theirs"}, {"X-Site", "1"}};
    runTask(m_fetcher.fetch(plan, "a b", nullptr));
    ASSERT_EQ(m_seen.size(), 1);
    const FakeHttpRequest &sent = m_seen.first();
    EXPECT_EQ(sent.header("Accept"), "application/json");
    EXPECT_EQ(sent.header("Accept-Language"), "en-US,en;q=0.9");
    EXPECT_EQ(sent.header("User-Agent"), ClientSearchFetcher::kUserAgent.toUtf8());
    EXPECT_EQ(sent.header("X-Site"), "1");
    // Read fully encoded, since decoding would hide the difference between a plus sign and "%20"
    // for the blank in "a b".
    EXPECT_EQ(sent.query.queryItemValue("q", QUrl::FullyEncoded), "a+b"); // a form component
}

TEST_F(FetcherTest, RedirectsAndAddressesStayOnTheSourcesHost)
{
    m_redirectTo = m_site.origin() + "page";
    const FetchedPayload page = fetch("moved");
    EXPECT_EQ(page.finalUrl, m_site.origin() + "page");
    // The redirect that was followed left an entry behind; without this the emptiness checks below
    // would fail for the wrong reason.
    m_seen.clear();

    // The same server under another name: a plan of this host may not be led there.
    m_redirectTo = QStringLiteral("http://localhost:%1/page").arg(m_site.port());
    EXPECT_EQ(failure("moved").failure, SourceFetchFailure::noRequest);
    EXPECT_TRUE(m_seen.isEmpty());

    // A plan whose address is not on its own host is never fetched.
    EXPECT_EQ(failure("page", "s.example").failure, SourceFetchFailure::noRequest);
    // An entry that never got a request has no address at all and ends in the same kind of failure
    // as one on a foreign host.
    PlanEntry noRequest;
    noRequest.host = "s.example";
    try {
        runTask(m_fetcher.fetch(noRequest, "q", nullptr));
        ADD_FAILURE();
    } catch (const SourceFetchException &error) {
        EXPECT_EQ(error.failure, SourceFetchFailure::noRequest);
    }
    EXPECT_TRUE(m_seen.isEmpty());
}

// A plan leads the client to the public internet only: its address is judged after the name is resolved,
// and a source that the user added by hand is theirs to reach wherever it is.
TEST_F(FetcherTest, PlansReachOnlyPublicAddressesUnlessTheSourceWasAddedByHand)
{
    struct Case {
        const char *address;
        bool isPublic;
    };
    const QList<Case> addresses{
        {"93.184.216.34", true},     {"2606:2800:220:1:248:1893:25c8:1946", true},
        {"127.0.0.1", false},        {"10.1.2.3", false},          {"172.16.0.1", false},
        {"192.168.1.20", false},     {"169.254.169.254", false},   {"100.64.0.1", false},
        {"0.0.0.0", false},          {"224.0.0.251", false},       {"255.255.255.255", false},
        {"240.0.0.1", false},        {"192.0.0.8", false},         {"192.0.2.1", false},
        {"198.51.100.7", false},     {"203.0.113.9", false},       {"192.88.99.1", false},
        {"198.18.0.1", false},       {"198.19.255.254", false},    {"198.20.0.1", true},
        {"::1", false},              {"::", false},                {"fe80::1", false},
        {"fd00::1", false},          {"fec0::1", false},           {"ff02::1", false},
        {"100::1", false},           {"2001::1", false},           {"2001:db8::1", false},
        {"3fff::1", false},          {"5f00::1", false},           {"::127.0.0.1", false},
        {"::ffff:127.0.0.1", false}, {"::ffff:198.18.0.1", false}, {"::ffff:8.8.8.8", true},
        // NAT64 and 6to4 are judged by the IPv4 address they carry.
        {"64:ff9b::10.0.0.1", false}, {"64:ff9b::8.8.8.8", true},   {"64:ff9b:1::8.8.8.8", false},
        {"2002:0a00:0001::1", false}, {"2002:7f00:0001::", false},  {"2002:0808:0808::1", true}};
    for (const Case &c : addresses)
        EXPECT_EQ(isPublicAddress(QHostAddress(QString::fromLatin1(c.address))), c.isPublic) << c.address;

    // Not added by hand: a loopback address, given as such or behind a name, is never fetched.
    m_fetcher.setAddressPolicy({});
    SourceFetchException literal = failure("page");
    EXPECT_EQ(literal.failure, SourceFetchFailure::noRequest);
    EXPECT_EQ(literal.detail, "address not public");
    // The plan's host and the host in its url are both "localhost", so the rule that a plan stays
    // on its own host is met and the refusal has to come from the address.
    const PlanEntry named = httpPlan("localhost", QStringLiteral("http://localhost:%1/page").arg(m_site.port()));
    try {
        runTask(m_fetcher.fetch(named, "q", nullptr));
        ADD_FAILURE() << "localhost was fetched";
    } catch (const SourceFetchException &error) {
        // Refused as loopback where the system resolves the name (a resolver that knows nothing fails as a network error).
        EXPECT_TRUE(error.failure == SourceFetchFailure::noRequest || error.failure == SourceFetchFailure::network)
            << error.toString().toStdString();
    }
    EXPECT_TRUE(m_seen.isEmpty());

    // A name that resolves to any private address is refused; a public one passes the check.
    QHash<QString, QList<QHostAddress>> names{{"inside.example", {QHostAddress("93.184.216.34"), QHostAddress("10.0.0.7")}},
                                              {"outside.example", {QHostAddress("93.184.216.34")}},
                                              {"nowhere.example", {}}};
    // Only the lookup is replaced here; the decision on what is public stays the default one. The
    // lambda refers to the local map, which outlives the policy, and takes the name by value so
    // that the coroutine owns it.
    SearchAddressPolicy resolving;
    resolving.resolve = [&names](QString name) -> QCoro::Task<QList<QHostAddress>> { co_return names.value(name); };
    // Runs the check alone, without a request: nullopt means the address passed, otherwise the
    // kind of failure is returned.
    const auto judged = [&](const QString &host) -> std::optional<SourceFetchFailure> {
        try {
            runTask(resolving.check(host, QUrl("https://" + host + "/s")));
            return std::nullopt;
        } catch (const SourceFetchException &error) {
            return error.failure;
        }
    };
    EXPECT_EQ(judged("inside.example"), SourceFetchFailure::noRequest);
    EXPECT_EQ(judged("outside.example"), std::nullopt);
    EXPECT_EQ(judged("nowhere.example"), SourceFetchFailure::network);

    // Added by hand: the same loopback site is searched.
    SearchAddressPolicy byHand;
    byHand.addedByHand = [](const QString &host) { return host == "127.0.0.1"; };
    m_fetcher.setAddressPolicy(byHand);
    EXPECT_EQ(fetch("page").bytes, "<html>ok</html>");
}

// The request goes to an address its name was checked at: the name is resolved once, through the policy, and
// each redirect is resolved and judged again before it is followed. Here 127.0.0.1 stands for a public address
// and 127.0.0.2 for a private one, where a listener notes any connection.
TEST_F(FetcherTest, RequestsGoOnlyToTheAddressesTheirNamesWereCheckedAt)
{
    QTcpServer inside;
    ASSERT_TRUE(inside.listen(QHostAddress("127.0.0.2"), m_site.port()));
    const QHostAddress outside = QHostAddress::LocalHost, privately("127.0.0.2");
    // Successive answers per name; the last one repeats.
    QHash<QString, QList<QList<QHostAddress>>> answers{{"src.test", {{outside}}},
                                                       {"www.src.test", {{outside}}},
                                                       {"inside.src.test", {{privately}}},
                                                       {"rebind.src.test", {{outside}, {privately}}}};
    QStringList asked;
    SearchAddressPolicy policy;
    policy.isPublic = [](const QHostAddress &a) { return a == QHostAddress(QHostAddress::LocalHost) || isPublicAddress(a); };
    // Each lookup is noted in order, which lets the test count how often a name was resolved. The
    // references are to locals declared before the policy, so they stay valid while the fetcher
    // runs in this test.
    policy.resolve = [&answers, &asked](QString name) -> QCoro::Task<QList<QHostAddress>> {
        asked << name;
        QList<QList<QHostAddress>> &queue = answers[name];
        co_return queue.size() > 1 ? queue.takeFirst() : queue.value(0);
    };
    m_fetcher.setAddressPolicy(policy);
    const auto at = [this](const QString &name, const QString &path) {
        return QStringLiteral("http://%1:%2/%3").arg(name).arg(m_site.port()).arg(path);
    };
    const auto fetchAt = [&](const QString &url) {
        PlanEntry plan = httpPlan("src.test", url);
        // The plan tries to name a host of its own. The Host header checked further down must
        // still be the one from the url, with its port.
        plan.request->headers = {{"host", "elsewhere.test"}};
        return runTask(m_fetcher.fetch(plan, "q", nullptr));
    };
    // Gives the error's whole text, or "fetched" on success, so one comparison covers the host,
    // the kind and the detail.
    const auto refusal = [&](const QString &url) -> QString {
        try {
            fetchAt(url);
            return "fetched";
        } catch (const SourceFetchException &error) {
            return error.toString();
        }
    };
    // The expected text names src.test, the plan's host, also where the refused name was a
    // redirect target or another name under it.
    const QString notPublic = SourceFetchException("src.test", SourceFetchFailure::noRequest, "address not public").toString();

    // A name nobody else could resolve: the request went to its checked address, named in its Host header.
    EXPECT_EQ(fetchAt(at("src.test", "page")).finalUrl, at("src.test", "page"));
    ASSERT_EQ(m_seen.size(), 1);
    EXPECT_EQ(m_seen.last().header("Host"), QStringLiteral("src.test:%1").arg(m_site.port()).toUtf8());

    // A redirect to another name of the host is resolved the same way before it is followed.
    m_redirectTo = at("www.src.test", "page");
    EXPECT_EQ(fetchAt(at("src.test", "moved")).finalUrl, at("www.src.test", "page"));
    EXPECT_EQ(m_seen.last().header("Host"), QStringLiteral("www.src.test:%1").arg(m_site.port()).toUtf8());
    // One on a name that points inside is refused; so is one with a private address in it.
    m_redirectTo = at("inside.src.test", "page");
    EXPECT_EQ(refusal(at("src.test", "moved")), notPublic);
    // Here the redirect gives a literal address outside the source's host. The test asks just that
    // it is not fetched and leaves open which rule refuses it.
    m_redirectTo = QStringLiteral("http://127.0.0.2:%1/page").arg(m_site.port());
    EXPECT_NE(refusal(at("src.test", "moved")), "fetched");

    // A name that answers a public address first and a private one next: the request goes where the first
    // answer was checked, and a later lookup's private answer is refused.
    m_seen.clear();
    EXPECT_EQ(fetchAt(at("rebind.src.test", "page")).bytes, "<html>ok</html>");
    // One lookup for the whole fetch: a second one between the check and the connection would have
    // taken the private answer from the queue.
    EXPECT_EQ(asked.count("rebind.src.test"), 1);
    EXPECT_EQ(m_seen.size(), 1);
    EXPECT_EQ(refusal(at("rebind.src.test", "page")), notPublic);

    // QTcpServer takes in a waiting connection when the event loop runs, so events are processed
    // first; otherwise the check below could pass although something had connected.
    QCoreApplication::processEvents();
    EXPECT_FALSE(inside.hasPendingConnections()) << "the private address was reached";
}

// Over TLS the checked address is reached under the source's name: the server is asked for it and the
// certificate is checked against it, not against the address.
TEST_F(FetcherTest, TlsToAPinnedAddressChecksTheSourcesName)
{
    QTemporaryDir work;
    HttpsFake tls(work.path(), "src.test");
    tls.bodies.insert("/s", "<html>tls</html>");
    // The default TLS configuration is shared by the whole process, so it is kept here and put
    // back at the end for the tests that follow.
    const QSslConfiguration previous = QSslConfiguration::defaultConfiguration();
    QSslConfiguration::setDefaultConfiguration(tls.trusting());
    SearchAddressPolicy policy;
    policy.isPublic = [](const QHostAddress &a) { return a == QHostAddress(QHostAddress::LocalHost); };
    // Any name resolves to loopback, so src.test and other.test reach the same server and
    // certificate. The name is then the one thing that can make the second fetch fail.
    policy.resolve = [](QString) -> QCoro::Task<QList<QHostAddress>> { co_return QList<QHostAddress>{QHostAddress::LocalHost}; };
    m_fetcher.setAddressPolicy(policy);
    const auto fetchFrom = [&](const QString &name) {
        return runTask(m_fetcher.fetch(httpPlan(name, QStringLiteral("https://%1:%2/s").arg(name).arg(tls.server.serverPort())),
                                       "q", nullptr));
    };
    EXPECT_EQ(fetchFrom("src.test").bytes, "<html>tls</html>");
    try {
        fetchFrom("other.test");
        ADD_FAILURE() << "a certificate for another name was accepted";
    } catch (const SourceFetchException &error) {
        // A certificate that does not match the name fails in the TLS handshake, before any status
        // or body, which is why the kind is network and not upstreamStatus.
        EXPECT_EQ(error.failure, SourceFetchFailure::network);
    }
    QSslConfiguration::setDefaultConfiguration(previous);
}

TEST_F(FetcherTest, TimeOutsAndCancelsAreTold)
{
    // The site never answers, so the short limit keeps the test quick. It stays in force below,
    // where the cancel after 50 ms has to come before the 200 ms run out to be reported as a
    // cancel and not as a time-out.
    m_fetcher.http().options().receiveTimeout = std::chrono::milliseconds(200);
    m_reply = FakeHttpReply::hangForever();
    EXPECT_EQ(failure("page").failure, SourceFetchFailure::timeout);

    // The token is shared between the fetch and the timer, so it lives until both are done with
    // it.
    auto cancel = std::make_shared<CancelToken>();
    QTimer::singleShot(50, [cancel] { cancel->cancel(); });
    try {
        runTask(m_fetcher.fetch(httpPlan("127.0.0.1", m_site.origin() + "page"), "q", cancel));
        ADD_FAILURE();
    } catch (const SourceFetchException &error) {
        EXPECT_EQ(error.failure, SourceFetchFailure::cancelled);
    }
}

TEST(PackageForParse, GzipOnlyWhenSmallerAndLargePagesOnAWorker)
{
    TempDataDir data;
    ScopedAppScope scope;
    LogCapture log;
    // One repeated letter shrinks to a fraction of its 60000 bytes, so the packed form wins.
    FetchedPayload text{"a.example", 200, "https://a.example/s", QByteArray(60000, 'x'), QStringLiteral("text/html")};
    const SearchParseItem packed = runTask(packageForParse(text));
    EXPECT_EQ(packed.encoding, "gzip");
    EXPECT_EQ(gunzip(QByteArray::fromBase64(packed.bodyB64.toLatin1())), text.bytes);
    EXPECT_TRUE(log.contains("[gzip] search/parse a.example"));
    const QJsonObject json = packed.toJson();
    EXPECT_EQ(json.value("final_url").toString(), "https://a.example/s");
    EXPECT_EQ(json.value("content_type").toString(), "text/html");

    // Random bytes have no pattern for gzip to use, and its header and trailer come on top, so the
    // packed form cannot be smaller and the page goes out as it is.
    QByteArray noise(70000, '\0');
    for (auto &byte : noise)
        byte = char(QRandomGenerator::global()->bounded(256));
    FetchedPayload random{"b.example", 200, "u", noise, std::nullopt};
    const SearchParseItem raw = runTask(packageForParse(random));
    EXPECT_EQ(raw.encoding, "identity");
    // The raw body is still base64 in the item, since JSON text cannot hold arbitrary bytes; the
    // encoding field tells only whether gzip has to be undone after decoding.
    EXPECT_EQ(QByteArray::fromBase64(raw.bodyB64.toLatin1()), noise);
    // A page without a content type leaves the key out of the JSON instead of sending it empty or
    // null.
    EXPECT_FALSE(raw.toJson().contains("content_type"));
    EXPECT_TRUE(log.contains("sent raw (gzip was no smaller)"));
}

// --- plans ----------------------------------------------------------------------------------------------------

class CountingApi : public ClientSearchApi
{
public:
    // Answers with an http plan for each host asked, then adds the extra ones. The call is noted
    // before the wait, so the list of calls shows what was started and not what has finished.
    QCoro::Task<SearchPlanResponse> getPlans(QStringList hosts, QString, std::shared_ptr<CancelToken>) override
    {
        calls << hosts;
        ++inFlight;
        maxInFlight = std::max(maxInFlight, inFlight);
        // The call is held open for a moment so that others can overlap with it; if it answered at
        // once, maxInFlight could not show how many run side by side.
        auto wait = AppScope::instance().clock().delay(std::chrono::milliseconds(30));
        co_await wait;
        --inFlight;
        SearchPlanResponse answer;
        for (const QString &host : hosts)
            answer.plans << httpPlan(host, "https://" + host + "/s?q={q}");
        answer.plans << extra;
        co_return answer;
    }
    QList<PlanEntry> extra;
    QList<QStringList> calls;
    int inFlight = 0;
    int maxInFlight = 0;
};

// The service answers with plans for hosts nobody asked about: only the asked hosts get one.
TEST(SourceModes, PlansAreInstalledOnlyForTheHostsAsked)
{
    TempDataDir data;
    ScopedAppScope scope;
    CountingApi api;
    // Plans for two hosts that were not asked about, one of them a loopback address, as an answer
    // could carry them. Neither may show up in the state or in the saved store.
    api.extra = {httpPlan("127.0.0.1", "http://127.0.0.1/admin?q={q}"), httpPlan("other.example", "https://other.example/?q={q}")};
    SourceModesNotifier modes(api, scope.scope().prefs(), scope.scope().clock(), [] { return true; });
    runTask(modes.ensureFor({"asked.example"}));
    EXPECT_TRUE(modes.planFor("asked.example"));
    EXPECT_FALSE(modes.planFor("127.0.0.1"));
    EXPECT_FALSE(modes.planFor("other.example"));
    EXPECT_FALSE(modes.store().get("127.0.0.1")) << "nor saved for later";
    EXPECT_EQ(modes.state().size(), 1);
}

TEST(SourceModes, WarmsMissingHostsInBatchesTwoAtATime)
{
    TempDataDir data;
    ScopedAppScope scope;
    LogCapture log;
    CountingApi api;
    bool enabled = true;
    SourceModesNotifier modes(api, scope.scope().prefs(), scope.scope().clock(), [&] { return enabled; });
    QStringList hosts;
    for (int i = 0; i < 20; ++i)
        hosts << QStringLiteral("h%1.example").arg(i);
    // Three of the twenty hosts are already saved and valid for an hour, which leaves 20 - 3 = 17
    // to request, in batches of 8, 8 and 1.
    modes.store().putAll({httpPlan("h0.example", ""), httpPlan("h1.example", ""), httpPlan("h2.example", "")}, std::chrono::hours(1));

    // Both calls are started before either is awaited, so the second one finds its hosts already
    // on their way.
    auto first = modes.ensureFor(hosts);
    auto second = modes.ensureFor(hosts); // the same hosts are being requested: nothing more
    runTask(second);
    // Only two batches have been started by now: the second call returned without waiting for the
    // rest of the first, and the third batch has to wait for a free place among the two.
    EXPECT_EQ(api.calls.size(), 2);
    runTask(first);
    ASSERT_EQ(api.calls.size(), 3);
    EXPECT_EQ(api.calls[0].size(), 8);
    EXPECT_EQ(api.calls[1].size(), 8);
    EXPECT_EQ(api.calls[2].size(), 1);
    EXPECT_EQ(api.maxInFlight, 2);
    EXPECT_TRUE(log.contains("[SourceModes] warming 17 host(s) in 3 batch(es)"));
    EXPECT_EQ(modes.planFor("h19.example")->mode, ClientSearchMode::http);

    // The notifier asks the lambda on each use and the lambda reads this variable, so the switch
    // acts on the object that exists. A new host then causes no request, and the count stays at 3.
    enabled = false;
    runTask(modes.ensureFor({"new.example"}));
    EXPECT_EQ(api.calls.size(), 3);
}

// --- the service's endpoints on loopback ----------------------------------------------------------------

class SearchServiceFake
{
public:
    // Each route notes what it was asked before it answers, so tests can check both the result and
    // the traffic. The public members script the answers and are read per request.
    SearchServiceFake()
    {
        m_http.options().baseUrl = m_server.origin();
        m_server.route("GET", "/novels/search/plan", [this](const FakeHttpRequest &r) {
            planRequests << r;
            QJsonArray plans;
            // A host without an entry is left out of the answer rather than reported as an error,
            // so with the default empty map the list of plans is empty.
            for (const QString &host : r.query.queryItemValue("sources", QUrl::FullyDecoded).split(','))
                if (perQueryPlans.contains(host))
                    plans.append(perQueryPlans.value(host).toJson());
            return FakeHttpReply::json(QJsonObject{{"plans", plans}, {"ttl", 90}});
        });
        m_server.route("POST", "/novels/search/parse", [this](const FakeHttpRequest &r) {
            QStringList hosts;
            for (const QJsonValue &item : r.json().toObject().value("items").toArray())
                hosts << item.toObject().value("host").toString();
            parseBatches << hosts;
            QJsonArray results;
            for (const QString &host : hosts) {
                // Attempts are counted per host and start at 1, which lets a script fail the first
                // try and answer the second.
                const int attempt = ++parseAttempts[host];
                const QJsonObject answer = parseAnswer ? parseAnswer(host, attempt) : okAnswer(host);
                // An empty object drops the host from the results, which plays a service that
                // returns nothing for a host it was asked about.
                if (!answer.isEmpty())
                    results.append(answer);
            }
            return FakeHttpReply::json(QJsonObject{{"results", results}});
        });
        m_server.route("GET", "/novels/search/stream", [this](const FakeHttpRequest &r) {
            const QString sources = r.query.queryItemValue("sources", QUrl::FullyDecoded);
            // Splitting an empty text would give one empty name; skipping empty parts makes a
            // request without sources an empty list.
            streamRequests << sources.split(',', Qt::SkipEmptyParts);
            if (streamStatus != 200)
                return FakeHttpReply::text("unavailable", streamStatus);
            // One start line, one source_done line per host and one complete line: two hosts make
            // four objects.
            QList<QJsonObject> lines{QJsonObject{{"event", "start"}, {"sources", QJsonArray::fromStringList(streamRequests.last())}}};
            for (const QString &host : streamRequests.last())
                lines << QJsonObject{{"event", "source_done"}, {"source", host},
                                     {"results", QJsonArray{hitJson("Server " + host, "https://" + host + "/server")}}};
            lines << QJsonObject{{"event", "complete"}};
            FakeHttpReply reply = FakeHttpReply::text(ndjson(lines), 200, "application/x-ndjson");
            reply.chunked = true;
            return reply;
        });
    }
    // Static, so that scripts without captures can call it. Titles begin with "Client" here and
    // with "Server" in the stream, so a hit tells which way it came.
    static QJsonObject okAnswer(const QString &host)
    {
        return QJsonObject{{"host", host}, {"ok", true}, {"results", QJsonArray{hitJson("Client " + host, "https://" + host + "/n")}}};
    }

    FakeHttpServer m_server;
    HttpClient m_http;
    // The api and the repository are given the address of m_http, so it has to be declared before
    // them to outlive both.
    ClientSearchApi api{&m_http};
    DiscoverRepository repository{&m_http};
    QHash<QString, PlanEntry> perQueryPlans;
    std::function<QJsonObject(const QString &, int)> parseAnswer;
    QHash<QString, int> parseAttempts;
    QList<QStringList> parseBatches;
    QList<QStringList> streamRequests;
    QList<FakeHttpRequest> planRequests;
    int streamStatus = 200;
};

TEST(SearchService, PlansAndStreamOnTheWire)
{
    TempDataDir data;
    ScopedAppScope scope;
    SearchServiceFake service;
    QStringList hosts;
    for (int i = 0; i < 10; ++i)
        hosts << QStringLiteral("h%1").arg(i);
    const SearchPlanResponse answer = runTask(service.api.getPlans(hosts, "the q"));
    EXPECT_EQ(answer.ttl, std::chrono::seconds(90));
    // Ten hosts were asked for, but one request carries eight at most; h8 and h9 are not sent, so
    // a caller with more hosts has to split them up itself.
    EXPECT_EQ(service.planRequests.last().query.queryItemValue("sources", QUrl::FullyDecoded), "h0,h1,h2,h3,h4,h5,h6,h7");
    EXPECT_EQ(service.planRequests.last().query.queryItemValue("q", QUrl::FullyDecoded), "the q");
    runTask(service.api.getPlans({"a"}));
    // Without a query the parameter is missing altogether and not sent as an empty one.
    EXPECT_FALSE(service.planRequests.last().query.hasQueryItem("q"));

    QList<QJsonObject> objects;
    runTask(service.repository.streamSearch("q", {"a.example", "b.example"}, nullptr, [&](const QJsonObject &o) { objects << o; }));
    ASSERT_EQ(objects.size(), 4);
    EXPECT_EQ(objects.first().value("event").toString(), "start");
    EXPECT_EQ(objects.last().value("event").toString(), "complete");
}

// One source's browse pages and search answers are read whole or refused whole.
TEST(SearchService, BrowseAndOneSourceSearchAnswersAreReadStrictly)
{
    TempDataDir data;
    ScopedAppScope scope;
    SearchServiceFake service;
    QByteArray body;
    QList<FakeHttpRequest> asked;
    // The host is one path segment, so its blank has to arrive as "%20". Both routes read the body
    // by reference, and each case below sets it before its call.
    for (const char *tail : {"/browse", "/search"})
        service.m_server.route("GET", QStringLiteral("/sources/a%20b.example") + tail, [&](const FakeHttpRequest &r) {
            asked << r;
            return FakeHttpReply::text(body, 200, "application/json");
        });

    struct Case {
        const char *body;
        int novels; // -1: the call fails
        bool hasMore;
    };
    // A missing or null hasMore reads as false and unknown keys are ignored, but a value of the
    // wrong type fails the call. A single bad entry, such as the 7 after a good novel, refuses the
    // whole page rather than being skipped.
    const Case pages[] = {
        {R"({"novels": []})", 0, false},
        {R"({"novels": [{"novel_key": "k1", "title": "One"}], "hasMore": true, "extra": 1})", 1, true},
        {R"({"novels": [{"novel_key": "k1"}], "hasMore": null})", 1, false},
        {R"({"novels": [], "hasMore": "yes"})", -1, false},
        {R"({})", -1, false},
        {R"({"novels": {}})", -1, false},
        {R"({"novels": [{"novel_key": "k1"}, 7]})", -1, false},
        {R"({"novels": [{"title": 3}]})", -1, false},
        {R"([])", -1, false},
    };
    for (const Case &c : pages) {
        body = c.body;
        SCOPED_TRACE(c.body);
        if (c.novels < 0) {
            EXPECT_THROW(runTask(service.repository.browse("a b.example", 3)), std::exception);
            continue;
        }
        const BrowsePage page = runTask(service.repository.browse("a b.example", 3));
        EXPECT_EQ(page.novels.size(), c.novels);
        EXPECT_EQ(page.hasMore, c.hasMore);
    }
    EXPECT_EQ(asked.first().query.queryItemValue("page"), "3");

    // Here the top level must be an array, where browse wants an object; null and an empty body
    // both mean no hits. The same struct serves, with novels as the number of hits and hasMore
    // unused. An entry without a url still counts, so the third case gives 2.
    const Case searches[] = {
        {"null", 0, false},
        {"", 0, false},
        {R"([{"title": "A", "url": "https://a.example/1"}, {"title": "B"}])", 2, false},
        {R"({"results": []})", -1, false},
        {R"([{"title": "A"}, "B"])", -1, false},
        {R"([{"title": ["A"]}])", -1, false},
    };
    for (const Case &c : searches) {
        body = c.body;
        SCOPED_TRACE(c.body);
        if (c.novels < 0) {
            EXPECT_THROW(runTask(service.repository.searchSource("a b.example", " q ")), std::exception);
            continue;
        }
        EXPECT_EQ(runTask(service.repository.searchSource("a b.example", " q ")).size(), c.novels);
    }
    EXPECT_EQ(asked.last().query.queryItemValue("q", QUrl::FullyDecoded), " q ") << "sent as given";
}

TEST(NdjsonLines, SplitAsBytesArriveAndRefuseBadLines)
{
    QList<QJsonObject> objects;
    NdjsonLineReader reader([&](const QJsonObject &o) { objects << o; });
    // Half an object is kept back until its line ends, so nothing is delivered yet.
    reader.feed("{\"a\":");
    EXPECT_TRUE(objects.isEmpty());
    // This chunk ends the first object, carries two empty lines that are passed over, and begins
    // the next object, which stays in the buffer.
    reader.feed("1}\n\r\n\n{\"b\"");
    EXPECT_EQ(objects.size(), 1);
    reader.feed(":2}");
    // The last line had no line end, so it is delivered only when the reader is told that the
    // stream is over.
    reader.finish();
    EXPECT_EQ(objects.size(), 2);

    // A lone carriage return ends a line too, and a "\r\n" split between chunks is one line end.
    objects.clear();
    NdjsonLineReader endings([&](const QJsonObject &o) { objects << o; });
    endings.feed("{\"a\":1}\r{\"b\":2}\r");
    endings.feed("\n{\"c\":3}");
    endings.finish();
    ASSERT_EQ(objects.size(), 3);
    EXPECT_EQ(objects.at(1).value("b").toInt(), 2);

    NdjsonLineReader blanks([](const QJsonObject &) {});
    EXPECT_THROW(blanks.feed("{}\n  \n"), StreamLineError) << "a line of blanks is no separator";

    NdjsonLineReader strict([](const QJsonObject &) {});
    // Well-formed JSON is not enough: each line has to hold an object.
    EXPECT_THROW(strict.feed("[1]\n"), StreamLineError);
    NdjsonLineReader utf8([](const QJsonObject &) {});
    // The byte 0xff cannot occur in UTF-8, so the line is refused instead of being read with a
    // replacement character.
    EXPECT_THROW(utf8.feed("{\"a\":\"\xff\"}\n"), StreamLineError);
    NdjsonLineReader longLine([](const QJsonObject &) {});
    // Exactly the maximum is still accepted without a line end. The next byte throws at once, so a
    // line that never ends cannot make the buffer grow on.
    longLine.feed(QByteArray(NdjsonLineReader::kMaxLineBytes, 'x'));
    EXPECT_THROW(longLine.feed("x"), StreamLineError);
}

// --- a run ---------------------------------------------------------------------------------------------------

class FakeFetcher : public ClientSearchFetcher
{
public:
    // The host is noted before the delay, so a test can wait for the fetch to begin and act while
    // it is under way. The token is ignored: after a cancel the delay still runs to its end.
    QCoro::Task<FetchedPayload> fetch(PlanEntry plan, QString, std::shared_ptr<CancelToken>) override
    {
        fetched << plan.host;
        if (delayMs > 0) {
            auto wait = AppScope::instance().clock().delay(std::chrono::milliseconds(delayMs));
            co_await wait;
        }
        if (failures.contains(plan.host))
            throw SourceFetchException(plan.host, failures.value(plan.host));
        co_return FetchedPayload{plan.host, 200, "https://" + plan.host + "/s", "<html>" + plan.host.toUtf8() + "</html>",
                                 QStringLiteral("text/html")};
    }
    QStringList fetched;
    QHash<QString, SourceFetchFailure> failures;
    int delayMs = 0;
};

class MapPlans : public PlanSource
{
public:
    // Returns a copy of the entry, so it stays valid if the plan is dropped during the run.
    std::optional<PlanEntry> planFor(const QString &host) const override
    {
        const auto it = plans.constFind(host);
        return it == plans.constEnd() ? std::nullopt : std::optional<PlanEntry>(*it);
    }
    // Tests put plans into the map by hand, so there is nothing to request. invalidate, in
    // contrast, really removes the entry, which shows when a run gives up a plan.
    QCoro::Task<> ensureFor(QStringList) override { co_return; }
    void invalidate(const QString &host) override { plans.remove(host); }
    QHash<QString, PlanEntry> plans;
};

class SearchRunTest : public ::testing::Test
{
protected:
    // Members are built in the order of their declaration, not of this list. The engine is
    // declared after the service, the fetcher, the plans and the stores it works with, so they
    // exist before it and outlive it.
    SearchRunTest()
        : m_latency(m_scope.scope().prefs(), m_scope.scope().clock()),
          m_blocklist(m_scope.scope().prefs(), m_scope.scope().clock()), m_payloads(m_scope.scope().clock()),
          m_engine{m_service.api,
                   m_fetcher,
                   m_plans,
                   m_latency,
                   m_blocklist,
                   [this](QString q, QStringList s, std::shared_ptr<CancelToken> c, std::function<void(const QJsonObject &)> on) {
                       return m_service.repository.streamSearch(q, s, c, on);
                   },
                   m_results,
                   m_payloads,
                   {},
                   true}
    {
        m_engine.onSourceTiming = [this](const SourceTiming &t) { m_sourceTimings << t; };
        m_engine.onQueryTiming = [this](const QueryTiming &t) { m_queryTimings << t; };
    }
    // The mode alone decides how a host is searched; an entry gets its address even when it is
    // marked as unsupported.
    void plan(const QString &host, ClientSearchMode mode)
    {
        PlanEntry entry = httpPlan(host, "https://" + host + "/s?q={q}");
        entry.mode = mode;
        m_plans.plans.insert(host, entry);
    }
    // Runs the search to its end; the events in order.
    QList<ClientSearchEvent> search(const QStringList &hosts, bool clientEnabled = true, const QString &query = "q")
    {
        bool closed = false;
        // Events are cleared for each run, so their counts belong to the last search. The timings
        // and the service's records are not, and add up over several searches in one test.
        m_events.clear();
        SearchRunListener listener{[this](const ClientSearchEvent &e) { m_events << e; }, [&closed] { closed = true; }};
        m_handle = m_engine.run(query, hosts, nullptr, clientEnabled, listener);
        EXPECT_TRUE(waitUntil([&] { return closed; }));
        return m_events;
    }
    // Picks the events of one kind out of the variant list and keeps their order.
    template <class E>
    QList<E> eventsOf() const
    {
        QList<E> out;
        for (const auto &event : m_events)
            if (const auto *e = std::get_if<E>(&event))
                out << *e;
        return out;
    }
    // Maps each failed source to its error text; a host that ended up at the server with hits does
    // not appear here.
    QHash<QString, QString> failures() const
    {
        QHash<QString, QString> out;
        for (const auto &failed : eventsOf<SourceFailed>())
            out.insert(failed.source, failed.error);
        return out;
    }

    TempDataDir m_data;
    ScopedAppScope m_scope;
    LogCapture m_log;
    SearchServiceFake m_service;
    FakeFetcher m_fetcher;
    MapPlans m_plans;
    SourceLatencyStore m_latency;
    ClientFetchBlocklist m_blocklist;
    SearchResultCache m_results;
    CataloguePayloadCache m_payloads;
    ClientSearchOrchestrator m_engine;
    std::shared_ptr<SearchRunHandle> m_handle;
    QList<ClientSearchEvent> m_events;
    QList<SourceTiming> m_sourceTimings;
    QList<QueryTiming> m_queryTimings;
};

TEST_F(SearchRunTest, NothingToSearchFinishesAtOnce)
{
    // An unsupported host is dropped before anything is sent. The run still gives a dispatch with
    // no sources, an end and a timing with zeros, so a listener need not treat this case apart.
    plan("u.example", ClientSearchMode::unsupported);
    const auto events = search({"u.example"});
    ASSERT_EQ(events.size(), 2);
    EXPECT_TRUE(std::get<SearchDispatched>(events[0]).sources.isEmpty());
    EXPECT_TRUE(std::holds_alternative<SearchFinished>(events[1]));
    ASSERT_EQ(m_queryTimings.size(), 1);
    EXPECT_EQ(m_queryTimings[0].hosts, 0);
    EXPECT_EQ(m_queryTimings[0].hits, 0);
}

TEST_F(SearchRunTest, ClientAndServerHostsEachGetOneOutcome)
{
    for (int i = 0; i < 25; ++i) {
        const QString host = QStringLiteral("c%1.example").arg(i);
        plan(host, ClientSearchMode::http);
        // The latencies rise with the index, so the fastest hosts are also the first in the list.
        // The cap of 20 then keeps c0 to c19 and leaves c20 to c24 for the log line.
        m_latency.record(host, 100 + i);
    }
    QStringList hosts;
    for (int i = 0; i < 25; ++i)
        hosts << QStringLiteral("c%1.example").arg(i);
    search(hosts);
    const auto dispatched = eventsOf<SearchDispatched>();
    ASSERT_EQ(dispatched.size(), 1);
    EXPECT_EQ(dispatched[0].sources, hosts.mid(0, 20));
    EXPECT_TRUE(m_log.contains("[ClientSearch] fan-out capped at 20; skipping c20.example, c21.example, c22.example, c23.example, c24.example"));
    EXPECT_EQ(eventsOf<SourceHits>().size(), 20);
    EXPECT_EQ(m_fetcher.fetched.size(), 20);
    // How pages are grouped depends on when they arrive, so just the upper bound of three per
    // parse request is checked.
    for (const QStringList &batch : m_service.parseBatches)
        EXPECT_LE(batch.size(), 3);
    EXPECT_TRUE(std::holds_alternative<SearchFinished>(m_events.last()));
    ASSERT_EQ(m_queryTimings.size(), 1);
    EXPECT_EQ(m_queryTimings[0].clientHosts, 20);
    EXPECT_EQ(m_queryTimings[0].hits, 20);
    EXPECT_EQ(m_sourceTimings.size(), 20);

    // The same query again (other case, blanks): answered from the result cache, no fetch.
    m_fetcher.fetched.clear();
    search(hosts.mid(0, 3), true, "  Q ");
    EXPECT_TRUE(m_fetcher.fetched.isEmpty());
    // Timings add up over both searches, so the last one belongs to the repeat. Cached hosts are
    // still reported, with a mark that tells where the answer came from.
    EXPECT_TRUE(m_sourceTimings.last().fromCache);
}

TEST_F(SearchRunTest, ClientSearchOffSendsEverythingSearchableToTheServer)
{
    plan("a.example", ClientSearchMode::http);
    plan("w.example", ClientSearchMode::webview);
    plan("s.example", ClientSearchMode::server);
    plan("u.example", ClientSearchMode::unsupported);
    search({"a.example", "w.example", "s.example", "u.example", "none.example"}, false);
    // Not one page is fetched by the client. none.example has no plan at all and is sent to the
    // server, while u.example, known to be unsupported, is not.
    EXPECT_TRUE(m_fetcher.fetched.isEmpty());
    QStringList streamed;
    // The hosts may be spread over several stream requests, so the batches are joined before the
    // comparison.
    for (const QStringList &batch : m_service.streamRequests)
        streamed += batch;
    EXPECT_EQ(streamed, (QStringList{"a.example", "w.example", "s.example", "none.example"}));
    EXPECT_EQ(eventsOf<SourceHits>().size(), 4);
}

TEST_F(SearchRunTest, ParseFailuresRetryHideOrFallBack)
{
    for (const char *host : {"t1.example", "t2.example", "gone.example", "hide.example", "srv.example", "bug.example"})
        plan(host, ClientSearchMode::http);
    // One host per outcome: t1 times out once, t2 each time, gone is missing from the answer, hide
    // cannot be searched, srv needs the server, and bug stands for an error with no special
    // handling.
    m_service.parseAnswer = [](const QString &host, int attempt) -> QJsonObject {
        if (host == "t1.example")
            return attempt == 1 ? QJsonObject{{"host", host}, {"ok", false}, {"error", "parse_timeout"}} : SearchServiceFake::okAnswer(host);
        if (host == "t2.example")
            return QJsonObject{{"host", host}, {"ok", false}, {"error", "parse_timeout"}};
        if (host == "gone.example")
            return QJsonObject{};
        if (host == "hide.example")
            return QJsonObject{{"host", host}, {"ok", false}, {"error", "no_search"}};
        if (host == "srv.example")
            return QJsonObject{{"host", host}, {"ok", false}, {"error", "multi_request"}};
        return QJsonObject{{"host", host}, {"ok", false}, {"error", "bad_payload"}};
    };
    search({"t1.example", "t2.example", "gone.example", "hide.example", "srv.example", "bug.example"});
    EXPECT_EQ(m_service.parseAttempts.value("t1.example"), 2);
    // Two attempts are the limit: after its second time-out the host is handed to the server
    // instead of being tried again.
    EXPECT_EQ(m_service.parseAttempts.value("t2.example"), 2);
    EXPECT_TRUE(m_log.contains("[ClientSearch] retrying t1.example after parse_timeout"));
    const auto failed = failures();
    EXPECT_EQ(failed.value("gone.example"), "no_result");
    EXPECT_EQ(failed.value("hide.example"), "no_search");
    EXPECT_EQ(failed.value("bug.example"), "bad_payload");
    // With no_search the run drops the host's plan as well, besides reporting the failure.
    EXPECT_FALSE(m_plans.planFor("hide.example"));
    QStringList streamed;
    for (const QStringList &batch : m_service.streamRequests)
        streamed += batch;
    EXPECT_TRUE(streamed.contains("t2.example"));
    EXPECT_TRUE(streamed.contains("srv.example"));
    EXPECT_FALSE(streamed.contains("t1.example"));
    EXPECT_TRUE(m_blocklist.activeBlock("srv.example")); // permanent code
    // Hits come from t1 after its retry, and from t2 and srv by way of the server; the other three
    // hosts end as failures.
    EXPECT_EQ(eventsOf<SourceHits>().size(), 3);
}

TEST_F(SearchRunTest, FetchFailuresGoToTheServerAndDuplicateAddressesAreKeptOnce)
{
    plan("a.example", ClientSearchMode::http);
    plan("b.example", ClientSearchMode::http);
    plan("big.example", ClientSearchMode::http);
    // The page is too large for the client, so the server takes over and the host is blocked for
    // client fetches.
    m_fetcher.failures.insert("big.example", SourceFetchFailure::tooLarge);
    // Both client hosts return the same address, each beside a hit of its own that has none.
    m_service.parseAnswer = [](const QString &host, int) {
        return QJsonObject{{"host", host}, {"ok", true}, {"results", QJsonArray{hitJson("Same", "https://x.example/same"), hitJson(host, "")}}};
    };
    search({"a.example", "b.example", "big.example"});
    const auto hits = eventsOf<SourceHits>();
    // A source whose hit was dropped as a duplicate still gets its event, so there are three
    // events for three hosts although the shared address is counted once.
    ASSERT_EQ(hits.size(), 3);
    int same = 0;
    for (const auto &h : hits)
        for (const auto &hit : h.hits)
            same += hit.url == "https://x.example/same";
    EXPECT_EQ(same, 1);
    EXPECT_TRUE(m_blocklist.activeBlock("big.example"));
    EXPECT_TRUE(m_log.contains("[ClientSearch] server fallback for [big.example]"));
}

TEST_F(SearchRunTest, CancelDuringTheClientPassStopsEventsButReportsTheTiming)
{
    plan("a.example", ClientSearchMode::http);
    plan("b.example", ClientSearchMode::http);
    // Long enough for the cancel to land while the fetches are still waiting.
    m_fetcher.delayMs = 300;
    auto token = std::make_shared<CancelToken>();
    bool closed = false;
    SearchRunListener listener{[this](const ClientSearchEvent &e) { m_events << e; }, [&closed] { closed = true; }};
    m_handle = m_engine.run("q", {"a.example", "b.example"}, token, true, listener);
    // Waits until a fetch has really begun; cancelling earlier would test a run that had not
    // reached the client pass.
    ASSERT_TRUE(waitUntil([&] { return !m_fetcher.fetched.isEmpty(); }));
    token->cancel();
    m_handle->cancel();
    ASSERT_TRUE(waitUntil([&] { return !m_queryTimings.isEmpty(); }));
    EXPECT_TRUE(closed);
    ASSERT_EQ(m_events.size(), 1); // the dispatch only
    // Both hosts count as failed in the timing, though no failure event was sent for either of
    // them.
    EXPECT_EQ(m_queryTimings[0].failed, 2);
}

// --- the notifier --------------------------------------------------------------------------------------------

class NotifierTest : public SearchRunTest
{
protected:
    // There are no top hosts, so the favourites alone decide what is searched; an empty list leads
    // to the service's own stream. The list is copied into the lambda and so outlives this call.
    SearchNotifierDeps deps(QStringList favorites)
    {
        SearchNotifierDeps d;
        d.favoriteHosts = [favorites]() -> QCoro::Task<QStringList> { co_return favorites; };
        d.topHosts = []() -> QCoro::Task<QStringList> { co_return QStringList(); };
        d.orchestrator = &m_engine;
        d.serverStream = [this](QString q, QStringList s, std::shared_ptr<CancelToken> c, std::function<void(const QJsonObject &)> on) {
            return m_service.repository.streamSearch(q, s, c, on);
        };
        d.clientSearchEnabled = [] { return true; };
        return d;
    }
};

TEST_F(NotifierTest, SearchesRankHitsAndIgnoreRepeatsWhileLoading)
{
    plan("a.example", ClientSearchMode::http);
    SearchNotifier notifier(deps({"a.example", "b.example"}));
    runTask(notifier.search("  server  "));
    EXPECT_EQ(notifier.state().query, "server");
    // The same query again while the first is loading starts nothing, which the single parse batch
    // proves. The first was typed with blanks around it, so the comparison is on the trimmed text.
    runTask(notifier.search("server"));
    ASSERT_TRUE(waitUntil([&] { return notifier.state().isComplete; }));
    EXPECT_EQ(m_service.parseBatches.size(), 1);
    const SearchState &state = notifier.state();
    EXPECT_EQ(state.allSources, (QStringList{"a.example", "b.example"}));
    ASSERT_EQ(state.hits.size(), 2);
    // The query "server" matches this title and not "Client a.example", so it comes first
    // whichever source answered sooner.
    EXPECT_EQ(state.hits[0].title, "Server b.example"); // ranked, not appended
    EXPECT_TRUE(state.pendingSources.isEmpty());

    runTask(notifier.search("server")); // complete: runs again
    ASSERT_TRUE(waitUntil([&] { return notifier.state().isComplete; }));
    // A query of blanks alone is a reset: the state goes back to empty and is not left loading.
    runTask(notifier.search("   "));
    EXPECT_EQ(notifier.state().query, "");
    EXPECT_FALSE(notifier.state().isLoading());
}

TEST_F(NotifierTest, WithoutHostsTheServiceStreamIsUsedAndItsErrorsAreTold)
{
    SearchNotifier notifier(deps({}));
    runTask(notifier.search("q"));
    ASSERT_TRUE(waitUntil([&] { return notifier.state().isComplete; }));
    // No host is known to the client, so the request names none and leaves the choice to the
    // service.
    EXPECT_TRUE(m_service.streamRequests.last().isEmpty());

    // The route reads the status at each request, so the change acts on the next search. That one
    // has to be answered with an error for the whole query, as there is no source to blame.
    m_service.streamStatus = 503;
    runTask(notifier.search("other"));
    ASSERT_TRUE(waitUntil([&] { return notifier.state().isComplete; }));
    EXPECT_EQ(notifier.state().fatalError, "Search failed (503)");
    EXPECT_FALSE(notifier.state().isLoading());
}

TEST_F(NotifierTest, ANewerQuerySupersedesTheOlder)
{
    plan("a.example", ClientSearchMode::http);
    // Keeps the fetch of the first query open while the second one starts.
    m_fetcher.delayMs = 200;
    SearchNotifier notifier(deps({"a.example"}));
    runTask(notifier.search("first"));
    runTask(notifier.search("second"));
    ASSERT_TRUE(waitUntil([&] { return notifier.state().isComplete; }));
    EXPECT_EQ(notifier.state().query, "second");
    EXPECT_FALSE(notifier.state().fatalError);
    // Longer than the 200 ms delay, so the fetch of the older query has time to finish; had it
    // still been able to write to the state, the checks below would show it.
    QTest::qWait(300);
    settleUntil([&] { return notifier.state().query == "second"; });
    EXPECT_EQ(notifier.state().query, "second");
    for (const auto &hit : notifier.state().hits)
        EXPECT_EQ(hit.title, "Client a.example");
}

// The order of preference is a readable detail from the answer, then the status code, then the
// error's own message; an empty message becomes "Network error". Exceptions of other kinds give
// their own text.
TEST(SearchNotifierErrors, HumanTexts)
{
    RequestOptions request;
    HttpResponse withDetail;
    withDetail.statusCode = 422;
    withDetail.data = QJsonObject{{"detail", "Query too short"}};
    EXPECT_EQ(SearchNotifier::humanError(HttpRequestError(HttpErrorKind::BadResponse, request, withDetail, "m")), "Query too short");
    HttpResponse plain;
    plain.statusCode = 503;
    plain.data = QStringLiteral("down");
    EXPECT_EQ(SearchNotifier::humanError(HttpRequestError(HttpErrorKind::BadResponse, request, plain, "m")), "Search failed (503)");
    EXPECT_EQ(SearchNotifier::humanError(HttpRequestError(HttpErrorKind::ConnectionError, request, std::nullopt, "refused")), "refused");
    EXPECT_EQ(SearchNotifier::humanError(HttpRequestError(HttpErrorKind::ConnectionError, request, std::nullopt, "")), "Network error");
    EXPECT_EQ(SearchNotifier::humanError(std::runtime_error("plain")), "plain");
}

TEST(SearchNotifierStream, ObjectsApplyAsTheirLinesArrive)
{
    TempDataDir data;
    ScopedAppScope scope;
    // A stream that sends its first lines, waits, then ends: the first hits are in the state before the end.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    QList<QTcpSocket *> sockets;
    // The answer is written by hand at socket level, because the test needs a pause in the middle
    // of one response.
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        QTcpSocket *socket = server.nextPendingConnection();
        sockets << socket;
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
            socket->readAll();
            const QByteArray first = ndjson({QJsonObject{{"event", "start"}, {"sources", QJsonArray{"a", "b"}}},
                                             QJsonObject{{"event", "source_done"}, {"source", "a"}, {"results", QJsonArray{hitJson("A", "u")}}}});
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/x-ndjson\r\nTransfer-Encoding: chunked\r\n\r\n");
            // In chunked transfer each piece is preceded by its length in hexadecimal, hence base
            // 16.
            socket->write(QByteArray::number(first.size(), 16) + "\r\n" + first + "\r\n");
            // The socket is the timer's context object, so the callback is dropped if the socket
            // is gone by then.
            QTimer::singleShot(400, socket, [socket] {
                // The complete line has no line end, so it takes effect only when the body is
                // over. The source_error line carries no text, which leads to the "unknown error"
                // checked at the end.
                const QByteArray rest = ndjson({QJsonObject{{"event", "source_error"}, {"source", "b"}}}) + "{\"event\":\"complete\"}";
                // The chunk of length zero ends the body, so the client sees a whole response
                // although the socket stays open.
                socket->write(QByteArray::number(rest.size(), 16) + "\r\n" + rest + "\r\n0\r\n\r\n");
            });
        });
    });
    HttpClient http;
    http.options().baseUrl = QStringLiteral("http://127.0.0.1:%1/").arg(server.serverPort());
    DiscoverRepository repository(&http);
    SearchNotifierDeps d;
    // The stream is the one dependency given: with no orchestrator and no host lists, the search
    // goes straight to the service.
    d.serverStream = [&](QString q, QStringList s, std::shared_ptr<CancelToken> c, std::function<void(const QJsonObject &)> on) {
        return repository.streamSearch(q, s, c, on);
    };
    SearchNotifier notifier(d);
    runTask(notifier.search("q"));
    // This must come true during the 400 ms pause. A client that waited for the whole body would
    // show the hit and the end together, and the next check would fail.
    ASSERT_TRUE(waitUntil([&] { return notifier.state().hits.size() == 1; }));
    EXPECT_FALSE(notifier.state().isComplete);
    EXPECT_TRUE(notifier.state().pendingSources.contains("b"));
    ASSERT_TRUE(waitUntil([&] { return notifier.state().isComplete; }));
    EXPECT_EQ(notifier.state().errors.value("b"), "unknown error");
    EXPECT_FALSE(notifier.state().fatalError);
}
