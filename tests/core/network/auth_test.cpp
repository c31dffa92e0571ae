#include "chain_fixture.h"

#include "core/network/service_endpoints.h"
#include "core/network/supabase_service.h"

#include <QJsonDocument>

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
    api.requireToken({"t2"});
    bridge->renewedToken = "t2";
    auto outcome = awaitTask(dio().get("/novels"));
    ASSERT_TRUE(outcome.ok());
    EXPECT_EQ(bridge->ensureCalls, 1);
    ASSERT_EQ(api.requests(0).size(), 2);
    EXPECT_EQ(api.requests(0)[0].header("Authorization"), "Bearer t1");
    EXPECT_EQ(api.requests(0)[1].header("Authorization"), "Bearer t2");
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
    const QList<Case> cases = {
        {"renewed token refused too", QString("t1"), QString("t2"), false, false, 2, 1},
        {"no token can be had", std::nullopt, std::nullopt, false, false, 1, 1},
        {"session manager fails", QString("t1"), std::nullopt, true, false, 1, 1},
        {"request already repeated (sign-in calls)", QString("t1"), QString("t2"), false, true, 1, 0},
    };
    start();
    api.requireToken({"never"});
    for (const Case &c : cases) {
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
    bridge->renewedToken = "t2";
    api.failNext(0, FakeHttpReply::json(QJsonObject{}, 403));
    EXPECT_EQ(awaitTask(dio().get("/novels")).errorAs<HttpRequestError>()->statusCode(), 403);
    EXPECT_EQ(awaitTask(dio().get(cdn.origin() + "x.txt")).errorAs<HttpRequestError>()->statusCode(), 401);
    EXPECT_EQ(bridge->ensureCalls, 0);
    EXPECT_EQ(cdn.requestCount(), 1);
}

namespace {

// Points the hosted backend at a fake and starts it with a stored session.
void startHostedBackend(FakeHttpServer &backend, const QJsonObject &storedSession)
{
    AppScope::instance().prefs().setString(ServiceEndpoints::kSupabaseUrlKey, backend.origin());
    awaitTask(AppScope::instance().secureStore().write(
        SupabaseAuth::kSessionKey, QString::fromUtf8(QJsonDocument(storedSession).toJson())));
    ASSERT_TRUE(awaitTask(SupabaseService::init()).ok());
}

} // namespace

TEST_F(Auth, SignedInThroughTheHostedBackendRenewsThere)
{
    FakeHttpServer backend;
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
    bridge->renewedToken = "guest";

    ASSERT_TRUE(awaitTask(dio().get("/novels")).ok());
    EXPECT_EQ(bridge->ensureCalls, 0);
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
    api.requireToken({"guest"});
    bridge->renewedToken = "guest";
    EXPECT_EQ(awaitTask(dio().get("/novels")).errorAs<HttpRequestError>()->statusCode(), 401);
    EXPECT_EQ(bridge->ensureCalls, 0);
    EXPECT_EQ(secret("jwt"), std::optional<QString>("t1"));
}
