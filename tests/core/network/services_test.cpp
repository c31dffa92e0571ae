#include "network_fixture.h"

#include "core/network/app_review_service.h"
#include "core/network/chapter_cdn.h"
#include "core/network/service_endpoints.h"
#include "core/network/supabase_service.h"
#include "support/fake_api_server.h"
#include "support/wait_until.h"

#include <QJsonDocument>
#include <QJsonObject>

using Services = NetworkTest;

TEST_F(Services, ChapterCdnAddress)
{
    const QString cdn = ServiceEndpoints::kDefaultChapterCdn;
    EXPECT_EQ(chapterCdnUrl("abc", 7, "web"), cdn + "/chapters/abc/00007.txt");
    EXPECT_EQ(chapterCdnUrl("abc", 123456, "webplus"), cdn + "/chapters/abc/v-webplus/123456.txt");
    EXPECT_EQ(chapterCdnUrl("abc", 5, ContentVariant::ai), cdn + "/chapters/abc/v-ai/00005.txt");
    EXPECT_EQ(chapterCdnUrl("abc", 5, ContentVariant::web), cdn + "/chapters/abc/00005.txt");
    EXPECT_EQ(chapterCdnUrl("a/b c-d_e.f!g~h*i'j(k)", 1, "web"),
              cdn + "/chapters/a%2Fb%20c-d_e.f!g~h*i'j(k)/00001.txt");
    EXPECT_EQ(chapterCdnUrl(QString::fromUtf8("天空"), 1, "web"), cdn + "/chapters/%E5%A4%A9%E7%A9%BA/00001.txt");

    // The origin is a setting; one that is not a full http(s) address falls back to ours.
    prefs().setString(ServiceEndpoints::kChapterCdnKey, "http://127.0.0.1:9/");
    EXPECT_EQ(chapterCdnUrl("k", 1, "web"), "http://127.0.0.1:9/chapters/k/00001.txt");
    prefs().setString(ServiceEndpoints::kChapterCdnKey, "javascript:alert(1)");
    EXPECT_EQ(chapterCdnUrl("k", 1, "web"), cdn + "/chapters/k/00001.txt");
}

TEST_F(Services, HostedBackendStartsOnceWithItsPersistedSession)
{
    EXPECT_FALSE(SupabaseService::isAvailable());
    const SupabaseSettings defaults = SupabaseSettings::fromPreferences();
    EXPECT_TRUE(defaults.url.startsWith("https://"));
    EXPECT_EQ(defaults.anonKey.size(), 209);
    EXPECT_EQ(defaults.anonKey.count('.'), 2);
    EXPECT_TRUE(defaults.autoRefreshToken);
    EXPECT_EQ(defaults.flowType, AuthFlowType::Pkce);
    EXPECT_FALSE(defaults.detectSessionInUri);

    awaitTask(AppScope::instance().secureStore().write(
        SupabaseAuth::kSessionKey, R"({"access_token":"a1","refresh_token":"r1","user_id":"u1"})"));
    ASSERT_TRUE(awaitTask(SupabaseService::init()).ok());
    EXPECT_TRUE(SupabaseService::isAvailable());
    SupabaseClient *first = &SupabaseService::client();
    EXPECT_EQ(first->auth().currentSession()->userId, "u1");
    ASSERT_TRUE(awaitTask(SupabaseService::init()).ok());
    EXPECT_EQ(&SupabaseService::client(), first);
    // The session lives in the secure store only, never in the preference file.
    for (const QString &key : prefs().keys())
        EXPECT_FALSE(prefs().getString(key).value_or(QString()).contains("r1")) << key.toStdString();
}

namespace {

class ReviewTest : public NetworkTest
{
protected:
    ReviewTest()
    {
        cdn.route("GET", "/manifest/velmora/Android/1.2.15", [this](const FakeHttpRequest &) { return manifest; });
        prefs().setString(ServiceEndpoints::kReviewManifestKey, cdn.origin());
    }
    bool lookUp()
    {
        ScopedAppScope launch; // every launch has its own service; clock and store are shared by file
        launch.scope().set<Clock>(std::make_unique<FakeClock>(clock->nowUtc()));
        return *awaitTask(AppReviewService::instance().init()).value;
    }
    FakeHttpServer cdn;
    FakeHttpReply manifest = FakeHttpReply::text(R"({"inreview": true})", 200, "application/json");
};

} // namespace

TEST_F(ReviewTest, FetchedOnFirstLaunchThenCachedForHalfAnHour)
{
    EXPECT_TRUE(lookUp());
    EXPECT_EQ(cdn.requestCount(), 1);
    EXPECT_TRUE(log.contains("[AppReviewService] Manifest URL: " + cdn.origin() + "manifest/velmora/Android/1.2.15"));
    EXPECT_TRUE(log.contains("[AppReviewService] Response: {\"inreview\": true}"));
    EXPECT_TRUE(log.contains("[AppReviewService] In review: true"));
    EXPECT_EQ(prefs().getBool(AppReviewService::kStatusKey), std::optional<bool>(true));
    EXPECT_EQ(prefs().getInt(AppReviewService::kTimestampKey), std::optional<qint64>(clock->nowUtc().toMSecsSinceEpoch()));

    clock->advance(std::chrono::minutes(10));
    manifest = FakeHttpReply::text(R"({"inreview": false})", 200, "application/json");
    EXPECT_TRUE(lookUp());
    EXPECT_EQ(cdn.requestCount(), 1);

    clock->advance(std::chrono::minutes(35));
    EXPECT_FALSE(lookUp());
    EXPECT_EQ(cdn.requestCount(), 2);
}

TEST_F(ReviewTest, AnythingButTheValueTrueMeansNotInReview)
{
    for (const QByteArray &body : {QByteArray(R"({"inreview": "true"})"), QByteArray(R"({})"), QByteArray("[true]"), QByteArray("true")}) {
        prefs().remove(AppReviewService::kTimestampKey);
        manifest = FakeHttpReply::text(body, 200, "application/json");
        EXPECT_FALSE(lookUp()) << body.toStdString();
        EXPECT_EQ(prefs().getBool(AppReviewService::kStatusKey), std::optional<bool>(false));
    }
}

TEST_F(ReviewTest, FailuresFallBackToTheStoredFlagAndFetchAgainNextLaunch)
{
    struct Case {
        const char *name;
        FakeHttpReply reply;
    };
    const QList<Case> failures = {{"server error", FakeHttpReply::json(QJsonObject{}, 503)},
                                  {"invalid JSON", FakeHttpReply::text("{oops", 200, "application/json")},
                                  {"dropped", FakeHttpReply::dropConnection()}};
    for (const Case &c : failures) {
        prefs().remove(AppReviewService::kStatusKey);
        prefs().remove(AppReviewService::kTimestampKey);
        manifest = c.reply;
        EXPECT_FALSE(lookUp()) << c.name;
        EXPECT_FALSE(prefs().containsKey(AppReviewService::kTimestampKey)) << c.name;
    }

    manifest = FakeHttpReply::text(R"({"inreview": true})", 200, "application/json");
    ASSERT_TRUE(lookUp());
    const auto stamp = prefs().getInt(AppReviewService::kTimestampKey);
    clock->advance(std::chrono::hours(1));
    manifest = FakeHttpReply::dropConnection();
    EXPECT_TRUE(lookUp());
    EXPECT_EQ(prefs().getInt(AppReviewService::kTimestampKey), stamp);
    const int before = cdn.requestCount();
    EXPECT_TRUE(lookUp());
    EXPECT_GT(cdn.requestCount(), before);
}

// A launch that ends while its lookup waits on the network: the request is cancelled, a caller still waiting
// gets false, and nothing is stored for the next launch to trust.
TEST_F(ReviewTest, ALaunchThatEndsMidLookupEndsItsCallers)
{
    manifest = FakeHttpReply::hangForever();
    std::optional<QCoro::Task<bool>> waiting;
    {
        ScopedAppScope launch;
        launch.scope().set<Clock>(std::make_unique<FakeClock>(clock->nowUtc()));
        waiting.emplace(AppReviewService::instance().init());
        for (int i = 0; i < 200 && cdn.requestCount() == 0; ++i)
            spinEventLoop(5);
            settleUntil([&] { return cdn.requestCount() == 1; });
        ASSERT_EQ(cdn.requestCount(), 1);
    }
    const TaskOutcome<bool> outcome = awaitTask(std::move(*waiting), 2000);
    ASSERT_TRUE(outcome.ok());
    EXPECT_FALSE(*outcome.value);
    EXPECT_FALSE(prefs().containsKey(AppReviewService::kTimestampKey));
}

TEST_F(Services, HostedSessionRenewsItselfAMinuteBeforeItExpires)
{
    FakeHttpServer backend;
    int refreshes = 0;
    backend.route("POST", "/auth/v1/token", [&](const FakeHttpRequest &) {
        ++refreshes;
        return FakeHttpReply::json(QJsonObject{{"access_token", "a2"}, {"refresh_token", "r2"},
                                               {"user", QJsonObject{{"id", "u1"}}}});
    });
    prefs().setString(ServiceEndpoints::kSupabaseUrlKey, backend.origin());
    const qint64 expiresAt = clock->nowUtc().toSecsSinceEpoch() + 600;
    awaitTask(AppScope::instance().secureStore().write(
        SupabaseAuth::kSessionKey,
        QString::fromUtf8(QJsonDocument(SupabaseSession{"a1", "r1", "u1", expiresAt}.toJson()).toJson())));
    ASSERT_TRUE(awaitTask(SupabaseService::init()).ok());

    clock->advance(std::chrono::seconds(539));
    spinEventLoop(50);
    EXPECT_EQ(refreshes, 0);
    clock->advance(std::chrono::seconds(1));
    for (int i = 0; i < 50 && refreshes == 0; ++i)
        spinEventLoop(10);
        settleUntil([&] { return refreshes == 1; });
    EXPECT_EQ(refreshes, 1);
    for (int i = 0; i < 50 && SupabaseService::client().auth().currentSession()->accessToken != "a2"; ++i)
        spinEventLoop(10);
        settleUntil([&] { return SupabaseService::client().auth().currentSession()->accessToken == "a2"; });
    EXPECT_EQ(SupabaseService::client().auth().currentSession()->accessToken, "a2");
}
