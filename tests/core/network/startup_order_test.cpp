#include "chain_fixture.h"

#include "core/network/app_review_service.h"
#include "core/network/chapter_cdn.h"
#include "core/network/service_endpoints.h"
#include "support/shared_client_setup.h"
#include "core/network/supabase_service.h"

// The network steps as start-up runs them (their order in the running program is asserted by the smoke test
// from its start-up report): the first request of the shared client already goes to a stored override.
TEST_F(ChainTest, SharedClientStartsOnAStoredOverride)
{
    prefs().setString(ApiBaseUrlOverride::kPreferenceKey, api.url(1));
    auto remoteConfig = RemoteConfigManager::instance().init();
    auto supabase = SupabaseService::init();
    ApiBaseUrlOverride::preload();
    awaitTask(std::move(remoteConfig));
    ApiServerPool::instance().preload(prefs());
    DioClient::instance().init();
    ASSERT_TRUE(awaitTask(std::move(supabase)).ok());
    EXPECT_TRUE(SupabaseService::isAvailable());
    EXPECT_TRUE(log.lines().contains("[DioClient] base URL = " + api.url(1))) << log.lines().join('\n').toStdString();

    // Defaults are in force (no remote source), so the pool holds our deployment's origins.
    EXPECT_EQ(ApiServerPool::instance().servers().size(), 3);
    ASSERT_TRUE(awaitTask(DioClient::instance().dio().get("/novels")).ok());
    EXPECT_EQ(api.requests(1).size(), 1);

    // After the first frame: the store-review look-up, not awaited by start-up (here its manifest host
    // answers 404, so the flag stays false).
    prefs().setString(ServiceEndpoints::kReviewManifestKey, api.url(0));
    auto review = AppReviewService::instance().init();
    EXPECT_FALSE(AppReviewService::instance().inReview());
    EXPECT_EQ(awaitTask(std::move(review)).value, std::optional<bool>(false));
}

// The support helpers later areas use to reach the fakes through the shared client.
TEST_F(NetworkTest, SupportHelpersReachTheFakes)
{
    FakeApiServer api(2);
    api.on("GET", "/novels/abc", [](const FakeHttpRequest &) { return FakeHttpReply::json(QJsonObject{{"key", "abc"}}); });
    FakeCdnServer cdn;
    cdn.put("/chapters/abc/00001.txt", "Chapter one.");
    startSharedClientAgainst(api, {1, 1}, std::chrono::milliseconds(2000), "tok");
    useFakeCdn(cdn);

    HttpClient &dio = DioClient::instance().dio();
    auto novel = awaitTask(dio.get("novels/abc"));
    ASSERT_TRUE(novel.ok());
    EXPECT_EQ(novel.value->data.toObject().value("key").toString(), "abc");
    const int origin = api.indexOf(ApiServerPool::instance().current());
    EXPECT_EQ(api.requests(origin).last().header("Authorization"), "Bearer tok");

    RequestOptions plain;
    plain.responseType = ResponseType::Plain;
    auto chapter = awaitTask(dio.get(chapterCdnUrl("abc", 1, ContentVariant::web), plain));
    ASSERT_TRUE(chapter.ok());
    EXPECT_EQ(chapter.value->text(), "Chapter one.");
    EXPECT_FALSE(cdn.requests().last().hasHeader("Authorization"));
}
