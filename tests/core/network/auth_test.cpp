/*
 * Sends requests through the shared client to local fake servers and checks which of them carry
 * the account token and what follows a 401. A refused request is repeated once with a newer token,
 * taken from the secure store if it changed meanwhile, from the hosted backend if a session exists
 * there, and otherwise from the session bridge. The tests call start, store a token and tell the
 * fake API which token it accepts; call counters on the bridge and the backend then show which way
 * the renewal went. Renewals that overlap have to share one run, which the last test checks on
 * SharedRun alone.
 */
#include "chain_fixture.h"

#include "core/network/service_endpoints.h"
#include "core/network/shared_run.h"
#include "core/network/supabase_service.h"
#include "support/wait_until.h"

#include <QJsonDocument>
#include <QNetworkProxy>

using Auth = ChainTest;

TEST_F(Auth, TokenGoesOnlyToTheApiOrigins)
{
    FakeCdnServer cdn;
    cdn.put("/chapters/a/00001.txt", "chapter one");
    start();
    storeToken("t1");
    ASSERT_TRUE(awaitTask(dio().get("/novels")).ok());
    EXPECT_EQ(api.requests(0).last().header("Authorization"), "Bearer t1");

    // An absolute address of the API's own origin is still the API.
    ASSERT_TRUE(awaitTask(dio().get(api.url(1) + "novels")).ok());
    EXPECT_EQ(api.requests(1).last().header("Authorization"), "Bearer t1");

    // A request can opt out: with this flag even the API's own origin gets no token.
    RequestOptions noAuth;
    noAuth.extra.insert("_noAuth", true);
    ASSERT_TRUE(awaitTask(dio().post("/progress", QJsonObject{}, noAuth)).ok());
    EXPECT_FALSE(api.requests(0).last().hasHeader("Authorization"));

    // CDN addresses (or any address an answer hands us) never see the account token.
    auto chapter = awaitTask(dio().get(cdn.origin() + "chapters/a/00001.txt"));
    ASSERT_TRUE(chapter.ok());
    EXPECT_EQ(chapter.value->data.toString(), "chapter one");
    EXPECT_FALSE(cdn.requests().last().hasHeader("Authorization"));
}

TEST_F(Auth, A401RenewsOnceAndRepeatsWithTheNewToken)
{
    start();
    storeToken("t1");
    // The fake API now refuses t1 and accepts t2, so the first attempt must fail and only a repeat
    // with the renewed token can pass.
    api.requireToken({"t2"});
    bridge->renewedToken = "t2";
    auto outcome = awaitTask(dio().get("/novels"));
    ASSERT_TRUE(outcome.ok());
    EXPECT_EQ(bridge->ensureCalls, 1);
    ASSERT_EQ(api.requests(0).size(), 2);
    EXPECT_EQ(api.requests(0)[0].header("Authorization"), "Bearer t1");
    EXPECT_EQ(api.requests(0)[1].header("Authorization"), "Bearer t2");
    // The repeat carries this flag, and a flagged request that meets a 401 is not renewed again.
    // That is what keeps a refused token from looping.
    EXPECT_TRUE(outcome.value->request.flag("_retried"));
}

TEST_F(Auth, GivesUpWithTheFirst401)
{
    struct Case {
        const char *name;
        std::optional<QString> stored;
        std::optional<QString> renewed;
        bool bridgeThrows;
        bool retriedFlag;
        int requests;
        int ensureCalls;
    };
    // The caller gets the 401 in each case, even when the session manager itself throws. A second
    // request goes out only if renewal produced a token, so only the first case counts two. A
    // missing token still leads to one renewal attempt, while the preset flag leads to none.
    const QList<Case> cases = {
        {"renewed token refused too", QString("t1"), QString("t2"), false, false, 2, 1},
        {"no token can be had", std::nullopt, std::nullopt, false, false, 1, 1},
        {"session manager fails", QString("t1"), std::nullopt, true, false, 1, 1},
        {"request already repeated (sign-in calls)", QString("t1"), QString("t2"), false, true, 1, 0},
    };
    start();
    // None of the tokens used in the cases is accepted, so a renewed one is refused as well.
    api.requireToken({"never"});
    for (const Case &c : cases) {
        // The cases share one server and one bridge, so the counts have to start from zero each
        // time.
        api.clearRequests();
        bridge->ensureCalls = 0;
        bridge->renewedToken = c.renewed;
        bridge->throws = c.bridgeThrows;
        if (c.stored)
            storeToken(*c.stored);
        else
            awaitTask(AppScope::instance().secureStore().remove("jwt"));
        RequestOptions options;
        if (c.retriedFlag)
            options.setFlag("_retried");
        auto outcome = awaitTask(dio().get("/novels", options));
        const auto error = outcome.errorAs<HttpRequestError>();
        ASSERT_TRUE(error) << c.name;
        EXPECT_EQ(error->statusCode(), 401) << c.name;
        EXPECT_EQ(api.requests(0).size(), c.requests) << c.name;
        EXPECT_EQ(bridge->ensureCalls, c.ensureCalls) << c.name;
    }
}

TEST_F(Auth, ATokenRenewedMeanwhileIsUsedWithoutRenewingAgain)
{
    start();
    storeToken("t1");
    api.requireToken({"t2"});
    // While the first request is out, another request renews the stored token.
    QObject::connect(&api.origin(0), &FakeHttpServer::requestReceived, &api, [](const FakeHttpRequest &request) {
        // Runs when the server receives the request, so the store already holds t2 by the time the
        // 401 is handled. The stored token then differs from the one that was sent, and the
        // request is repeated with it instead of renewing.
        if (request.header("Authorization") == "Bearer t1")
            AppScope::instance().secureStore().write("jwt", "t2");
    });
    ASSERT_TRUE(awaitTask(dio().get("/novels")).ok());
    EXPECT_EQ(bridge->ensureCalls, 0);
    EXPECT_EQ(api.requests(0).last().header("Authorization"), "Bearer t2");
}

TEST_F(Auth, OtherStatusesAndOtherHostsAreLeftAlone)
{
    FakeCdnServer cdn;
    cdn.setFallback([](const FakeHttpRequest &) { return FakeHttpReply::text("denied", 401); });
    start();
    storeToken("t1");
    // Renewal would succeed if it were tried, so a count of zero below means that it was never
    // started.
    bridge->renewedToken = "t2";
    api.failNext(0, FakeHttpReply::json(QJsonObject{}, 403));
    EXPECT_EQ(awaitTask(dio().get("/novels")).errorAs<HttpRequestError>()->statusCode(), 403);
    EXPECT_EQ(awaitTask(dio().get(cdn.origin() + "x.txt")).errorAs<HttpRequestError>()->statusCode(), 401);
    EXPECT_EQ(bridge->ensureCalls, 0);
    // One request means that the CDN's 401 was not repeated either.
    EXPECT_EQ(cdn.requestCount(), 1);
}

namespace {

// Points the hosted backend at a fake and starts it with a stored session.
void startHostedBackend(FakeHttpServer &backend, const QJsonObject &storedSession)
{
    // The address and the session are both stored before init, so that the service starts against
    // the fake and is already signed in.
    AppScope::instance().prefs().setString(ServiceEndpoints::kSupabaseUrlKey, backend.origin());
    awaitTask(AppScope::instance().secureStore().write(
        SupabaseAuth::kSessionKey, QString::fromUtf8(QJsonDocument(storedSession).toJson())));
    ASSERT_TRUE(awaitTask(SupabaseService::init()).ok());
}

} // namespace

TEST_F(Auth, SignedInThroughTheHostedBackendRenewsThere)
{
    FakeHttpServer backend;
    // Only a refresh grant that presents r1 gets new tokens. Anything else is answered with 400,
    // so a wrongly built request makes the test fail.
    backend.route("POST", "/auth/v1/token", [](const FakeHttpRequest &request) {
        if (request.query.queryItemValue("grant_type") != "refresh_token" || request.json().toObject().value("refresh_token") != "r1")
            return FakeHttpReply::json(QJsonObject{{"error", "invalid_grant"}}, 400);
        return FakeHttpReply::json(QJsonObject{{"access_token", "t2"}, {"refresh_token", "r2"},
                                               {"user", QJsonObject{{"id", "user-7"}}}});
    });
    start();
    startHostedBackend(backend, QJsonObject{{"access_token", "t1"}, {"refresh_token", "r1"}, {"user_id", "user-7"}});
    storeToken("t1");
    api.requireToken({"t2"});
    // The API accepts only t2, so a renewal that went through the bridge would bring back "guest"
    // and be refused again.
    bridge->renewedToken = "guest";

    ASSERT_TRUE(awaitTask(dio().get("/novels")).ok());
    EXPECT_EQ(bridge->ensureCalls, 0);
    // The backend's new tokens and user id are copied to the keys the API client uses, so later
    // requests start with t2.
    EXPECT_EQ(secret("jwt"), std::optional<QString>("t2"));
    EXPECT_EQ(secret("refresh_token"), std::optional<QString>("r2"));
    EXPECT_EQ(secret("auth_user_id"), std::optional<QString>("user-7"));
    // The backend's own public key went to the backend, the API token did not.
    EXPECT_EQ(backend.requests().last().header("apikey"), ServiceEndpoints::kDefaultSupabaseAnonKey.toUtf8());
    EXPECT_FALSE(backend.requests().last().hasHeader("Authorization"));
}

TEST_F(Auth, AHostedSessionIsNeverReplacedByAGuestSession)
{
    FakeHttpServer backend;
    backend.route("POST", "/auth/v1/token", [](const FakeHttpRequest &) { return FakeHttpReply::json(QJsonObject{}, 500); });
    start();
    startHostedBackend(backend, QJsonObject{{"access_token", "t1"}, {"refresh_token", "r1"}});
    storeToken("t1");
    // The API would accept the guest token here. If the failed refresh fell back to the bridge,
    // the request would succeed, so the 401 shows that the hosted account was kept.
    api.requireToken({"guest"});
    bridge->renewedToken = "guest";
    EXPECT_EQ(awaitTask(dio().get("/novels")).errorAs<HttpRequestError>()->statusCode(), 401);
    EXPECT_EQ(bridge->ensureCalls, 0);
    EXPECT_EQ(secret("jwt"), std::optional<QString>("t1"));
}

namespace {

// A hosted backend whose refresh tokens rotate: each is accepted once, and answers take a while, so
// renewals can overlap.
struct RotatingBackend {
    RotatingBackend()
    {
        // The handler keeps a pointer to this object, so the object has to stay where it was built
        // for as long as the server can call it.
        server.route("POST", "/auth/v1/token", [this](const FakeHttpRequest &request) {
            // Refused refreshes count too, so a second one that presents the spent r1 would show
            // up as 2.
            ++refreshes;
            const QString presented = request.json().toObject().value("refresh_token").toString();
            FakeHttpReply reply = presented != valid
                ? FakeHttpReply::json(QJsonObject{{"error", "invalid_grant"}}, 400)
                : FakeHttpReply::json(QJsonObject{{"access_token", "t2"}, {"refresh_token", "r2"},
                                                  {"expires_in", 3600}, {"user", QJsonObject{{"id", "u1"}}}});
            // Changed after the reply is chosen: the first r1 gets its tokens, and the next r1
            // gets 400.
            if (presented == valid)
                valid = "r2";
            // Keeps the first renewal open long enough for the other request's 401 to arrive
            // during it.
            reply.delayMs = 200;
            return reply;
        });
    }
    FakeHttpServer server;
    QString valid = "r1";
    int refreshes = 0;
};

// Two requests started together; how many succeeded.
QCoro::Task<int> twoAtOnce(HttpClient &client)
{
    // QCoro tasks start when they are called, so both requests are out before the first is
    // awaited. Awaiting each call directly would run them one after the other.
    auto first = client.get("/novels");
    auto second = client.get("/novels");
    int succeeded = 0;
    try {
        co_await first;
        ++succeeded;
    } catch (...) {
    }
    // A try block of its own, so a failure of the first request does not keep the second from
    // being counted.
    try {
        co_await second;
        ++succeeded;
    } catch (...) {
    }
    co_return succeeded;
}

} // namespace

TEST_F(Auth, RefusedRequestsTogetherShareOneRenewal)
{
    start();
    storeToken("t1");
    api.requireToken({"t2"});

    // Through the session manager.
    bridge->renewedToken = "t2";
    // Slow enough for the second refusal to arrive while the first renewal is still running.
    bridge->takes = 200ms;
    EXPECT_EQ(*awaitTask(twoAtOnce(dio())).value, 2);
    EXPECT_EQ(bridge->ensureCalls, 1);

    // Through the hosted backend, whose refresh token is spent by its first use.
    RotatingBackend backend;
    // The first half left t2 in the store. With t1 back, both requests are refused again.
    storeToken("t1");
    startHostedBackend(backend.server, QJsonObject{{"access_token", "t1"}, {"refresh_token", "r1"}, {"user_id", "u1"}});
    bridge->ensureCalls = 0;
    EXPECT_EQ(*awaitTask(twoAtOnce(dio())).value, 2);
    // One refresh served both requests. A second would have presented the spent r1 and been
    // refused.
    EXPECT_EQ(backend.refreshes, 1);
    EXPECT_EQ(bridge->ensureCalls, 0);
    EXPECT_EQ(secret("refresh_token"), std::optional<QString>("r2"));
}

TEST_F(Auth, ARefusedRequestJoinsTheRenewalTimersRefresh)
{
    RotatingBackend backend;
    start();
    storeToken("t1");
    api.requireToken({"t2"});
    // The session ends in 600 seconds, so advancing 540 leaves 60, by which time the renewal timer
    // has fired.
    const qint64 expiresAt = clock->nowUtc().toSecsSinceEpoch() + 600;
    startHostedBackend(backend.server, SupabaseSession{"t1", "r1", "u1", expiresAt}.toJson());

    clock->advance(std::chrono::seconds(540)); // the timer's refresh is now on its way
    for (int i = 0; i < 50 && backend.refreshes == 0; ++i)
        spinEventLoop(5);
        settleUntil([&] { return backend.refreshes == 1; });
    ASSERT_EQ(backend.refreshes, 1);
    // Sent while the timer's refresh is still held by the backend's delay. The refused request has
    // to wait for that answer, because a refresh of its own would raise the count to 2.
    EXPECT_TRUE(awaitTask(dio().get("/novels")).ok());
    EXPECT_EQ(backend.refreshes, 1);
    EXPECT_EQ(SupabaseService::client().auth().currentSession()->refreshToken, "r2");
}

TEST_F(Auth, PlainHttpAddressesNeverCarryTheToken)
{
    // The pinned address is reached through a loopback proxy, so it can be a real host name.
    FakeHttpServer proxy;
    int refusals = 0;
    // The proxy answers by itself and forwards nothing, so the host name never has to resolve.
    proxy.setFallback([&](const FakeHttpRequest &request) {
        if (request.path.endsWith("/refuse")) {
            ++refusals;
            return FakeHttpReply::json(QJsonObject{}, 401);
        }
        return FakeHttpReply::json(QJsonObject{{"ok", true}});
    });
    const QNetworkProxy previous = QNetworkProxy::applicationProxy();
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, "127.0.0.1", proxy.port()));
    // The application proxy applies to the whole process. The guard puts the old one back even
    // when a failed ASSERT leaves the test early.
    const auto restore = qScopeGuard([&] { QNetworkProxy::setApplicationProxy(previous); });

    start();
    storeToken("t1");
    bridge->renewedToken = "t2";
    ApiBaseUrlOverride::set("http://api.plain.test/");
    // The client was set up in start, before the address was pinned, so it has to be given the new
    // base address.
    DioClient::instance().setBaseUrl(AppConfig::apiBaseUrl());

    ASSERT_TRUE(awaitTask(dio().get("/novels")).ok());
    // Also a token copied from an earlier attempt stays behind.
    RequestOptions copied;
    // Set by the caller, not by the chain, which must therefore remove the header and not just
    // refrain from adding it.
    copied.headers.set("Authorization", "Bearer t1");
    ASSERT_TRUE(awaitTask(dio().get("/novels", copied)).ok());
    // A refusal there starts no renewal.
    EXPECT_EQ(awaitTask(dio().get("/refuse")).errorAs<HttpRequestError>()->statusCode(), 401);

    // Two normal requests and one refused: the 401 was not repeated.
    ASSERT_EQ(proxy.requestCount(), 3);
    EXPECT_EQ(proxy.requests().first().target, "http://api.plain.test/novels");
    for (const FakeHttpRequest &request : proxy.requests())
        EXPECT_FALSE(request.hasHeader("Authorization")) << request.target.toStdString();
    EXPECT_EQ(refusals, 1);
    EXPECT_EQ(bridge->ensureCalls, 0);
    // Three requests went to this origin, but the notice is logged once.
    EXPECT_EQ(log.lines().filter("[AuthInterceptor] http://api.plain.test is plain http").size(), 1);
}

TEST(SharedRunTest, CallersDuringARunShareItsResultOrItsError)
{
    int runs = 0;
    bool fail = false;
    auto run = std::make_unique<SharedRun<int>>();
    // Captures by reference, and the coroutine goes on using the captures after its wait, so this
    // lambda and the counters have to outlive each run. They do, as the test awaits every task
    // before it ends.
    const auto once = [&]() -> QCoro::Task<int> {
        // Taken before the wait, so the result tells which run it came from: callers that share a
        // run get the same number.
        const int number = ++runs;
        auto wait = QCoro::sleepFor(30ms);
        co_await wait;
        if (fail)
            throw std::runtime_error("refused");
        co_return number;
    };
    // Starts three calls before awaiting one, so they overlap, and records -1 for each caller that
    // gets the error.
    const auto three = [&]() -> QCoro::Task<QList<int>> {
        auto a = run->run(once);
        auto b = run->run(once);
        auto c = run->run(once);
        QList<int> results;
        for (auto *task : {&a, &b, &c}) {
            try {
                results.append(co_await *task);
            } catch (const std::runtime_error &) {
                results.append(-1);
            }
        }
        co_return results;
    };
    EXPECT_EQ(*awaitTask(three()).value, QList<int>({1, 1, 1}));
    EXPECT_FALSE(run->isRunning());
    fail = true;
    EXPECT_EQ(*awaitTask(three()).value, QList<int>({-1, -1, -1}));
    fail = false;
    // Runs 1 and 2 were the shared success and the shared failure, so a new run has to return 3.
    EXPECT_EQ(*awaitTask(three()).value, QList<int>({3, 3, 3})); // a finished run is never reused

    // The owner may go while a run is under way: its callers still get the result.
    auto first = run->run(once);
    auto second = run->run(once);
    // Run 4 is still in its 30 ms wait here, so the shared state must not depend on the owner
    // staying alive.
    run.reset();
    EXPECT_EQ(*awaitTask(std::move(first)).value, 4);
    EXPECT_EQ(*awaitTask(std::move(second)).value, 4);
}
