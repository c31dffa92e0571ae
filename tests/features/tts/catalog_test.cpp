/*
 * Feeds hand-built catalogue documents to the parser, then runs the catalogue service against a
 * local HTTP server. The parsing tests work on JSON alone; the later ones share a fixture whose
 * routes count requests and send whatever reply the test last assigned. The service keeps its copy
 * in a preference store and reads its time from a fake clock, so a test ages the cache by
 * advancing that clock. Steps within a test build on each other: the counters run on from start to
 * end, and an earlier fetch fills the cache that later ones fall back to.
 */
#include "core/config/preference_store.h"
#include "core/logging/log.h"
#include "core/network/http_client.h"
#include "features/tts/data/tts_model_catalog_service.h"
#include "support/fake_clock.h"
#include "support/fake_http_server.h"
#include "support/run_task.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The fractional size is deliberate input: 63.9 has to come out as 63, so rounding up to 64 would
// show. The id goes into the URL as it stands, and the upper-cased name keeps the two fields apart
// in comparisons.
QJsonObject model(const QString &id, const QString &engine = QStringLiteral("piper"))
{
    return {{"id", id},         {"name", id.toUpper()}, {"engine", engine}, {"language", "en-US"},
            {"quality", "high"}, {"size_mb", 63.9},     {"url", "https://cdn.example/" + id + ".tar.bz2"},
            {"checksum_sha256", "ABCDEF"}};
}

QJsonObject document(QJsonArray models)
{
    return {{"version", 4}, {"updated_at", "2026-01-10T08:00:00Z"}, {"models", models}};
}

TEST(VoiceCatalogue, UnusableModelsAreLeftOutAndTheDocumentMustBeWhole)
{
    QJsonObject withDict = model("amy");
    withDict.insert("espeak_dict", QJsonObject{{"lang", "en"}, {"url", "https://cdn.example/en_dict"}});
    // Four tags shrink to two: "en-US" and "EN" both reduce to "en", "fr_FR" to "fr" despite its
    // underscore, and the empty tag is dropped.
    withDict.insert("languages", QJsonArray{"en-US", "EN", "fr_FR", ""});
    QJsonObject badPath = model("../escape");
    QJsonObject badType = model("typed");
    badType.insert("size_mb", "64");
    // Six entries go in and only "amy" and "two" remain. An unknown engine, an id with a path in
    // it, a size given as text and a bare number each cost just their own entry, and the survivors
    // keep their order.
    const TtsCatalog catalog = TtsCatalog::fromJson(document({model("one", "espeak"), withDict, model("two"), badPath, badType, 7}));
    ASSERT_EQ(catalog.models.size(), 2);
    EXPECT_EQ(catalog.models[0].id, QStringLiteral("amy"));
    EXPECT_EQ(catalog.models[0].sizeMb, 63);
    EXPECT_EQ(catalog.models[0].languages(), (QStringList{"en", "fr"}));
    ASSERT_TRUE(catalog.models[0].espeakDict.has_value());
    EXPECT_EQ(catalog.models[0].espeakDict->lang, QStringLiteral("en"));
    EXPECT_EQ(catalog.minAppVersion, QStringLiteral("0.0.0"));
    // Faults of the document itself are not skipped like those of a model: a missing "updated_at"
    // throws here even though the model list is merely empty, and a missing "models" throws on the
    // next line.
    EXPECT_THROW(TtsCatalog::fromJson(QJsonObject{{"version", 4}, {"models", QJsonArray{}}}), std::exception);
    EXPECT_THROW(TtsCatalog::fromJson(QJsonObject{{"version", 4}, {"updated_at", "2026-01-10T08:00:00Z"}}), std::exception);
    try {
        ttsModelEngineParse(QStringLiteral("espeak"));
        // Reached only if the parse did not throw; without it a silent success would pass the
        // test.
        FAIL();
    } catch (const TtsArgumentError &e) {
        EXPECT_EQ(e.name, QStringLiteral("engine"));
        EXPECT_EQ(e.message, QStringLiteral("Unknown TTS model engine"));
    }
}

TEST(VoiceCatalogue, LanguagesAreDerivedAndSurviveTheCache)
{
    CatalogModel supertonic = CatalogModel::fromJson(model("st", "supertonic"));
    // The entry names only "en-US" and has no "languages" list, so the 31 come from the engine.
    EXPECT_EQ(supertonic.languages().size(), 31);
    EXPECT_TRUE(supertonic.isMultilingual());
    QJsonObject padded = model("p");
    // The leading space, the upper case and the underscore must all be normalised away to give
    // "en".
    padded.insert("language", " EN_us");
    const CatalogModel piper = CatalogModel::fromJson(padded);
    EXPECT_EQ(piper.languages(), QStringList{"en"});
    // Matching is by base language: the model is tagged for the US, yet "en-GB" also reduces to
    // "en".
    EXPECT_TRUE(piper.speaks(QStringLiteral("en-GB")));
    EXPECT_FALSE(piper.speaks(QString()));

    const TtsCatalog catalog = TtsCatalog::fromJson(document({padded}));
    // This is the round trip a cached copy makes, so what toJson writes must be readable by
    // fromJson without loss.
    const TtsCatalog again = TtsCatalog::fromJson(catalog.toJson());
    ASSERT_EQ(again.models.size(), 1);
    EXPECT_EQ(again.models[0].languages(), QStringList{"en"});
    EXPECT_EQ(again.updatedAt, catalog.updatedAt);
    EXPECT_EQ(catalog.toJson().value("updated_at").toString(), QStringLiteral("2026-01-10T08:00:00.000Z"));
}

// The service is built from references to the client, the store and the clock. It is declared last
// and so destroyed first, while those still exist.
struct CatalogService : ::testing::Test {
    QTemporaryDir dir;
    FakeClock clock;
    FakeHttpServer cdn;
    HttpClient client;
    std::unique_ptr<PreferenceStore> store;
    std::unique_ptr<TtsModelCatalogService> service;
    int gets = 0, heads = 0;
    // The route reads this member at the time of each request, so assigning a new reply takes
    // effect on the next GET with no new route.
    FakeHttpReply answer = FakeHttpReply::json(document({model("amy")}));
    FakeHttpReply headAnswer = FakeHttpReply::empty();

    void SetUp() override
    {
        store = std::make_unique<PreferenceStore>(dir.filePath("prefs.ini"));
        // These two headers are the validators the service stores for later HEAD checks. A test
        // that assigns a whole new reply drops them too.
        answer.headers = {{"ETag", "\"v1\""}, {"Last-Modified", "Sat, 10 Jan 2026 08:00:00 GMT"}};
        cdn.route("GET", "/tts/catalog-v4.json", [this](const FakeHttpRequest &) {
            ++gets;
            return answer;
        });
        cdn.route("HEAD", "/tts/catalog-v4.json", [this](const FakeHttpRequest &) {
            ++heads;
            return headAnswer;
        });
        service = std::make_unique<TtsModelCatalogService>(client, *store, clock, cdn.origin());
    }
    TtsCatalog get(bool force = false, bool head = false) { return runTask(service->getCatalog(force, head)); }
};

TEST_F(CatalogService, AFetchedCatalogueIsServedForExactlyADay)
{
    ASSERT_EQ(get().models.size(), 1);
    EXPECT_EQ(store->getString(TtsModelCatalogService::kEtagKey), QStringLiteral("\"v1\""));
    // The limit is inclusive: an age equal to kFreshMs is still served from the store, and the
    // single millisecond added below makes it stale.
    clock.advance(std::chrono::milliseconds(TtsModelCatalogService::kFreshMs));
    get();
    EXPECT_EQ(gets, 1) << "fresh at exactly 86,400,000 ms";
    clock.advance(std::chrono::milliseconds(1));
    get();
    EXPECT_EQ(gets, 2);
    get(true, true);
    EXPECT_EQ(gets, 3) << "a forced refresh always asks";
    EXPECT_EQ(heads, 0) << "and never revalidates";
    // A stamp in the future (the clock went back) is fresh.
    store->setInt(TtsModelCatalogService::kFetchedAtKey, clock.nowUtc().toMSecsSinceEpoch() + 60000);
    get();
    EXPECT_EQ(gets, 3);
}

// QJsonObject sorts its keys, so the order expected here cannot come from the input; it is fixed
// by whatever writes the body. The text also pins the defaults filled in for absent members, such
// as "neutral" for gender.
TEST_F(CatalogService, TheStoredCopyKeepsTheDocumentsMemberOrder)
{
    QJsonObject amy = model("amy");
    amy.insert("voice_id", "3");
    amy.insert("recommended_for", QJsonArray{"en"});
    amy.insert("espeak_dict", QJsonObject{{"size_kb", 12}, {"url", "https://cdn.example/en_dict"}, {"lang", "en"}});
    answer = FakeHttpReply::json(document({amy}));
    get();
    EXPECT_EQ(store->getString(TtsModelCatalogService::kBodyKey).value_or(QString()),
              QStringLiteral(R"({"version":4,"updated_at":"2026-01-10T08:00:00.000Z","min_app_version":"0.0.0","models":[)"
                             R"({"id":"amy","name":"AMY","description":"","engine":"piper","language":"en-US",)"
                             R"("gender":"neutral","quality":"high","size_mb":63,"url":"https://cdn.example/amy.tar.bz2",)"
                             R"("checksum_sha256":"ABCDEF","sample_url":"","requires_espeak_data":false,"min_ram_mb":0,)"
                             R"("languages":["en"],"voice_id":"3","recommended_for":["en"],)"
                             R"("espeak_dict":{"lang":"en","url":"https://cdn.example/en_dict","checksum_sha256":"","size_kb":12}}]})"));
}

TEST_F(CatalogService, RevalidationServesTheCacheWhenAValidatorMatches)
{
    get();
    // One millisecond past the limit, because a fresh cache would answer without sending the HEAD
    // this test is about.
    clock.advance(std::chrono::milliseconds(TtsModelCatalogService::kFreshMs + 1));
    headAnswer.headers = {{"ETag", "W/\"v1\""}};
    get(false, true);
    EXPECT_EQ(heads, 1);
    EXPECT_EQ(gets, 1) << "a weak tag of the same text matches";
    clock.advance(std::chrono::milliseconds(TtsModelCatalogService::kFreshMs + 1));
    headAnswer.headers = {{"ETag", "\"v2\""}, {"Last-Modified", "  Sat, 10 Jan 2026 08:00:00 GMT "}};
    get(false, true);
    EXPECT_EQ(gets, 1) << "Last-Modified matches after trimming";
    clock.advance(std::chrono::milliseconds(TtsModelCatalogService::kFreshMs + 1));
    // Only the letter case differs from the stored date, and that is enough for a mismatch: the
    // comparison is case-sensitive.
    headAnswer.headers = {{"ETag", "\"v2\""}, {"Last-Modified", "sat, 10 jan 2026 08:00:00 gmt"}};
    get(false, true);
    EXPECT_EQ(gets, 2) << "no validator matches: a full fetch";

    // Without stored validators no HEAD is made.
    store->remove(TtsModelCatalogService::kEtagKey);
    // Both validators have to go, since either one alone is enough to match. The HEAD count below
    // therefore stays at the three made above.
    store->remove(TtsModelCatalogService::kLastModifiedKey);
    clock.advance(std::chrono::milliseconds(TtsModelCatalogService::kFreshMs + 1));
    get(false, true);
    EXPECT_EQ(heads, 3);
    EXPECT_EQ(gets, 3);
}

TEST_F(CatalogService, BadAnswersFallBackToTheCacheOfAnyAge)
{
    LogCapture log;
    struct Case {
        FakeHttpReply reply;
        QString logged;
    };
    // The first two bodies are both arrays but fail differently: sent as JSON the array has the
    // wrong type, sent as text it counts as not JSON at all.
    const QList<Case> cases = {
        {FakeHttpReply::json(QJsonArray{1, 2}), "unexpected type: array"},
        {FakeHttpReply::text("[1, 2]"), "not JSON"},
        {FakeHttpReply::json(QJsonObject{{"version", 4}}), "parse error: "},
        {FakeHttpReply::empty(503), "fetch failed: "},
    };
    get();
    for (const Case &c : cases) {
        log.clear();
        answer = c.reply;
        // Forced, because the copy fetched before the loop is still fresh and would otherwise be
        // served without meeting the bad reply.
        const TtsCatalog catalog = get(true);
        EXPECT_EQ(catalog.models.size(), 1) << c.logged.toStdString();
        EXPECT_TRUE(log.contains(c.logged)) << log.lines().join("\n").toStdString();
    }
    // A catalogue sent as plain text is still read.
    answer = FakeHttpReply::text(QJsonDocument(document({model("amy"), model("ben")})).toJson());
    // Two models, where the cached copy has one, prove that the text reply was read and not
    // replaced by the cache.
    EXPECT_EQ(get(true).models.size(), 2);
}

TEST_F(CatalogService, NoNetworkAndNoCacheIsCatalogUnavailable)
{
    answer = FakeHttpReply::dropConnection();
    const TaskOutcome<TtsCatalog> outcome = awaitTask(service->getCatalog());
    const std::optional<CatalogUnavailable> error = outcome.errorAs<CatalogUnavailable>();
    ASSERT_TRUE(error.has_value());
    EXPECT_FALSE(error->cause.isEmpty());
    // An unreadable stored body counts as no cache.
    store->setString(TtsModelCatalogService::kBodyKey, QStringLiteral("{broken"));
    // The server still drops connections, so the broken body is the only thing left to fall back
    // on.
    EXPECT_TRUE(awaitTask(service->getCatalog(true)).errorAs<CatalogUnavailable>().has_value());
}

} // namespace
