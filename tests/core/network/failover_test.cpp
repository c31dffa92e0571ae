#include "chain_fixture.h"

#include "support/fake_api_server.h"

using Failover = ChainTest;

TEST_F(Failover, GetThatTimesOutOnConnectIsRetriedOnceOnAnotherOrigin)
{
    api.stallConnects(0);
    start();
    ASSERT_EQ(currentOrigin(), 0);
    auto outcome = awaitTask(dio().get("/novels"));
    ASSERT_TRUE(outcome.ok());
    const int moved = currentOrigin();
    EXPECT_NE(moved, 0);
    EXPECT_EQ(api.requests(moved).size(), 1);
    EXPECT_TRUE(outcome.value->request.flag("_failover"));
    EXPECT_TRUE(log.contains("[Failover] GET /novels — retrying on " + api.url(moved)));
    EXPECT_TRUE(log.contains("[ApiServerPool] failover " + api.url(0) + " → " + api.url(moved)));
    // The shared client follows, and the mark is persisted.
    EXPECT_EQ(dio().baseUrl(), api.url(moved));
    EXPECT_TRUE(prefs().getString(ApiServerPool::kUnhealthyKey)->contains(api.url(0)));
}

TEST_F(Failover, WhichFailuresMoveToAnotherOrigin)
{
    struct Case {
        const char *name;
        const char *method;
        std::optional<FakeHttpReply> fault; // none: connects stall
        bool movesOn;
    };
    const QList<Case> cases = {
        {"POST connect time-out", "POST", std::nullopt, true},
        {"POST receive time-out", "POST", FakeHttpReply::hangForever(), false},
        {"POST 503", "POST", FakeHttpReply::json(QJsonObject{}, 503), false},
        {"GET 503", "GET", FakeHttpReply::json(QJsonObject{}, 503), true},
        {"GET 502", "GET", FakeHttpReply::text("bad gateway", 502, "text/html"), true},
        {"GET 504", "GET", FakeHttpReply::json(QJsonObject{}, 504), true},
        {"GET 500", "GET", FakeHttpReply::json(QJsonObject{}, 500), false},
        {"GET 404", "GET", FakeHttpReply::json(QJsonObject{}, 404), false},
        {"GET receive time-out", "GET", FakeHttpReply::hangForever(), true},
        {"GET dropped connection", "GET", FakeHttpReply::dropConnection(), true},
        // Closed after the request went out: the server may have acted on it, so a POST is not sent again.
        {"POST dropped after it was sent", "POST", FakeHttpReply::dropConnection(), false},
        {"POST with a body dropped after it was sent", "POST-BODY", FakeHttpReply::dropConnection(), false},
        {"POST with a body, receive time-out", "POST-BODY", FakeHttpReply::hangForever(), false},
    };
    for (const Case &c : cases) {
        ScopedAppScope inner;
        inner.scope().set<SecureStore>(std::make_unique<SecureStore>(SecureStore::Backend::Memory));
        inner.scope().set<ApiSessionBridge>(std::make_unique<FakeSessionBridge>());
        FakeApiServer fresh(3);
        fresh.on("GET", "/novels", [](const FakeHttpRequest &) { return FakeHttpReply::json(QJsonObject{}); });
        fresh.on("POST", "/progress", [](const FakeHttpRequest &) { return FakeHttpReply::json(QJsonObject{}); });
        if (c.fault)
            fresh.failNext(0, *c.fault, -1);
        else
            fresh.stallConnects(0);
        FakeRemoteClient::install({{"api_servers", fresh.serversJson({1000, 1, 1})}, {"api_base_url", fresh.url(2)}});
        awaitTask(RemoteConfigManager::instance().init());
        ApiServerPool::instance().seedRandom(11);
        ApiServerPool::instance().preload(AppScope::instance().prefs());
        ASSERT_EQ(fresh.indexOf(ApiServerPool::instance().current()), 0);
        DioClient::instance().init();
        HttpClient &client2 = DioClient::instance().dio();
        client2.options().connectTimeout = 800ms;
        client2.options().receiveTimeout = 800ms;
        client2.options().sendTimeout = 800ms;

        RequestOptions options;
        options.method = QString::fromLatin1(c.method).section('-', 0, 0);
        options.path = options.method == "GET" ? "/novels" : "/progress";
        if (QByteArray(c.method).endsWith("BODY"))
            options.data = QJsonObject{{"position", 0.5}};
        auto outcome = awaitTask(client2.fetch(options));
        const bool moved = fresh.indexOf(ApiServerPool::instance().current()) != 0;
        EXPECT_EQ(moved, c.movesOn) << c.name;
        EXPECT_EQ(outcome.ok(), c.movesOn) << c.name;
        EXPECT_EQ(fresh.requests(1).size() + fresh.requests(2).size(), c.movesOn ? 1 : 0) << c.name;
        if (!c.movesOn && c.fault && c.fault->hang) {
            EXPECT_EQ(outcome.errorAs<HttpRequestError>()->kind(), HttpErrorKind::ReceiveTimeout) << c.name;
        }
        if (!options.data.isUndefined()) {
            EXPECT_LE(fresh.requests(0).size(), 1) << c.name << ": a POST with a body is never sent twice";
        }
    }
}

TEST_F(Failover, AbsoluteAddressesAndAPinnedOverrideAreNeverRetried)
{
    FakeHttpServer stalledCdn;
    stalledCdn.stallConnects();
    start();
    auto absolute = awaitTask(dio().get(stalledCdn.origin() + "chapters/a/00001.txt"));
    ASSERT_EQ(absolute.errorAs<HttpRequestError>()->kind(), HttpErrorKind::ConnectionTimeout);
    EXPECT_EQ(currentOrigin(), 0);

    ApiBaseUrlOverride::set(api.url(0));
    DioClient::instance().setBaseUrl(AppConfig::apiBaseUrl());
    api.failNext(0, FakeHttpReply::json(QJsonObject{}, 503));
    auto pinned = awaitTask(dio().get("/novels"));
    ASSERT_EQ(pinned.errorAs<HttpRequestError>()->statusCode(), 503);
    EXPECT_EQ(currentOrigin(), 0);
    EXPECT_EQ(api.requests(1).size() + api.requests(2).size(), 0);
    EXPECT_FALSE(log.contains("[Failover]"));
}

TEST_F(Failover, ARepeatThatFailsAgainReachesTheCallerAndMovesThePoolOnce)
{
    start();
    for (int i = 0; i < 3; ++i)
        api.failNext(i, FakeHttpReply::hangForever(), -1);
    auto outcome = awaitTask(dio().get("/novels"));
    const auto error = outcome.errorAs<HttpRequestError>();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), HttpErrorKind::ReceiveTimeout);
    EXPECT_TRUE(error->request().flag("_failover"));
    EXPECT_EQ(api.totalRequests(), 2);
    EXPECT_EQ(log.lines().filter("[ApiServerPool] failover ").size(), 1);
}

TEST_F(Failover, SharedClientFollowsThePoolUnlessPinned)
{
    start();
    EXPECT_TRUE(log.contains("[DioClient] base URL = " + api.url(0)));
    EXPECT_THROW(DioClient::instance().init(), std::logic_error);
    EXPECT_EQ(dio().baseUrl(), api.url(0));

    ApiServerPool::instance().failoverFrom(api.url(0));
    const QString moved = ApiServerPool::instance().current();
    EXPECT_TRUE(log.contains("[DioClient] base URL → " + moved));
    EXPECT_EQ(dio().baseUrl(), moved);

    ApiBaseUrlOverride::set("https://pinned.test/");
    DioClient::instance().setBaseUrl(AppConfig::apiBaseUrl());
    log.clear();
    ApiServerPool::instance().failoverFrom(moved);
    EXPECT_EQ(dio().baseUrl(), "https://pinned.test/");
    EXPECT_FALSE(log.contains("[DioClient] base URL →"));
}

TEST_F(Failover, BaseAddressLinesNeverShowCredentials)
{
    prefs().setString(ApiBaseUrlOverride::kPreferenceKey, "https://admin:s3cret@pinned.test/");
    start();
    EXPECT_TRUE(log.contains("[DioClient] base URL = https://pinned.test/"));

    // Unpinned, then pinned again without telling the client: the next pool move logs the pinned address.
    ApiBaseUrlOverride::clear();
    DioClient::instance().setBaseUrl(AppConfig::apiBaseUrl());
    ApiBaseUrlOverride::set("https://admin:s3cret@pinned.test/");
    ApiServerPool::instance().failoverFrom(api.url(0));
    EXPECT_TRUE(log.contains("[DioClient] base URL → https://pinned.test/"));
    EXPECT_TRUE(log.lines().filter("s3cret").isEmpty());
}
