/*
 * Follows an AI request through its stages: reader settings and a key become a configuration, a
 * client turns that into HTTP calls to a local fake provider, and the reply comes back as text or
 * as an AiException. Other tests cover where keys are kept, when they are read again, and how long
 * text is cut into chunks. runTask drives each coroutine to its end, so the checks see finished
 * results. The fake provider records its requests, and tests that count or index them clear that
 * record between steps. Replies are set up before the call that consumes them.
 */
#include "core/config/secure_store.h"
#include "core/network/http_client.h"
#include "features/ai/data/ai_keys.h"
#include "features/ai/data/hosted_ai_service.h"
#include "features/ai/data/keyed_ai_clients.h"
#include "features/ai/domain/ai_config.h"
#include "features/ai/domain/ai_error.h"
#include "features/ai/domain/chunk_plan.h"
#include "features/reader/domain/reader_prefs.h"
#include "l10n/app_localizations.h"
#include "support/fake_ai_providers.h"
#include "support/run_task.h"
#include "support/trickle_server.h"

#include <QElapsedTimer>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace {

ReaderPrefs prefsWith(const QString &provider, const QString &model, const QString &base = QString())
{
    ReaderPrefs p;
    p.aiProvider = provider;
    p.aiModel = model;
    p.aiBaseUrl = base;
    return p;
}

// Runs the call and hands back the AiException it throws, so that kind and detail can be checked.
// Other exception types pass through and fail the test. When nothing is thrown, the failure is
// recorded first, so the returned unknown kind cannot make a check for unknown pass unnoticed.
template <class F>
AiException aiFailure(F &&call)
{
    try {
        call();
    } catch (const AiException &e) {
        return e;
    }
    ADD_FAILURE() << "no AiException";
    return AiException(AiErrorKind::unknown, "none raised");
}

} // namespace

TEST(AiConfigTest, PresetsAndConfigurations)
{
    EXPECT_EQ(aiProviderById("ondrel").kind, AiProviderKind::hosted);
    EXPECT_EQ(aiProviderById("deepseek").label, "DeepSeek");
    // An unknown id falls back to the id and address of gemini but carries no models, which tells
    // it apart from the real preset.
    const AiProviderPreset unknown = aiProviderById("nope");
    EXPECT_EQ(unknown.id, "gemini");
    EXPECT_EQ(unknown.defaultBaseUrl, aiProviderById("gemini").defaultBaseUrl);
    EXPECT_TRUE(unknown.models.isEmpty());
    EXPECT_FALSE(aiProviderById("gemini").models.isEmpty());

    // The hosted provider needs no key, model or address.
    const AiConfig hosted = buildAiConfig(std::nullopt, prefsWith("ondrel", " ", "x"));
    // The blank model is replaced by the provider's own id and the address "x" is dropped.
    EXPECT_EQ(hosted.model, "ondrel");
    EXPECT_TRUE(hosted.baseUrl.isEmpty());
    EXPECT_TRUE(aiCanRun(prefsWith("ondrel", ""), std::nullopt));
    // An empty stored key counts the same as no key.
    EXPECT_FALSE(aiCanRun(prefsWith("gemini", "m"), QString()));

    struct Case {
        const char *provider, *model, *base;
        std::optional<QString> key;
        // Set when building the configuration must fail; the expected address is then not looked
        // at.
        std::optional<AiErrorKind> failure;
        const char *baseUrl;
    };
    const Case cases[] = {
        {"gemini", "m", "", std::nullopt, AiErrorKind::noKey, ""},
        {"gemini", "m", "", QString(), AiErrorKind::noKey, ""},
        {"custom", "m", "  ", QString("k"), AiErrorKind::noKey, ""},
        {"custom", " ", "http://h/v1", std::nullopt, AiErrorKind::noKey, ""}, // key before model
        {"custom", " ", "http://h/v1", QString("k"), AiErrorKind::noModel, ""},
        {"custom", " m ", " https://h/v1/ ", QString("k"), std::nullopt, "https://h/v1"},
        {"custom", "m", "https://h/v1//", QString("k"), std::nullopt, "https://h/v1/"},
        {"openai", "gpt", "https://ignored", QString("k"), std::nullopt, "https://api.openai.com/v1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.provider) + " / " + c.model + " / " + c.base);
        const ReaderPrefs p = prefsWith(c.provider, c.model, c.base);
        if (c.failure) {
            EXPECT_EQ(aiFailure([&] { buildAiConfig(c.key, p); }).kind(), *c.failure);
            // There is no configuration to compare after an expected failure.
            continue;
        }
        const AiConfig config = buildAiConfig(c.key, p);
        EXPECT_EQ(config.baseUrl, c.baseUrl);
        EXPECT_EQ(config.model, QString(c.model).trimmed());
        EXPECT_EQ(config.task, AiTask::other);
        EXPECT_FALSE(config.requestId);
    }

    // The job id has to survive a later change of task, since the two are set in separate steps.
    // Setting the same task again gives an equal configuration.
    const AiConfig base = buildAiConfig(QString("k"), prefsWith("gemini", "m")).withJob("job-1");
    const AiConfig titled = base.withTask(AiTask::chapterTitles);
    EXPECT_EQ(titled.requestId, "job-1");
    EXPECT_EQ(titled.task, AiTask::chapterTitles);
    EXPECT_EQ(titled.withTask(AiTask::chapterTitles), titled);
    EXPECT_EQ(aiTaskString(AiTask::speakerAttribution), "speaker_attribution");
}

TEST(AiErrorTest, DetailsStatusesAndMessages)
{
    // The detail is built from the body's code and message; when a status word is present it takes
    // the place of the code, as in "INVALID m".
    const QJsonObject coded{{"error", QJsonObject{{"code", 400}, {"message", "bad thing"}}}};
    EXPECT_EQ(aiErrorDetail(coded), "400 bad thing");
    EXPECT_EQ(aiErrorDetail(QJsonObject{{"error", QJsonObject{{"code", 400}, {"status", "INVALID"}, {"message", "m"}}}}),
              "INVALID m");
    // Bodies without usable text give an empty detail, so a caller need not check the shape first.
    EXPECT_EQ(aiErrorDetail(QJsonObject{{"error", QJsonObject{}}}), "");
    EXPECT_EQ(aiErrorDetail(QJsonObject{{"error", "plain"}}), "plain");
    EXPECT_EQ(aiErrorDetail(QJsonValue("not json")), "not json");
    EXPECT_EQ(aiErrorDetail(QJsonValue()), "");

    struct Case {
        int status;
        QString message;
        AiErrorKind kind;
        QString detail;
    };
    // Status 400 covers both a bad key and other faults, so the message decides between them. For
    // 500 the body already gives "500 boom", and the fallback puts the HTTP status in front, which
    // makes "500 500 boom". With status 0 and no message, the same steps leave "0 0".
    const Case cases[] = {
        {400, "API key not valid. Please pass", AiErrorKind::invalidKey, "400 API key not valid. Please pass"},
        {400, "something else", AiErrorKind::unknown, "400 something else"}, // the code is the body's, no prefix
        {401, "no", AiErrorKind::invalidKey, "401 no"},
        {429, "slow", AiErrorKind::rateLimited, "429 slow"},
        {503, "busy", AiErrorKind::overloaded, "503 busy"},
        {500, "boom", AiErrorKind::unknown, "500 500 boom"},
        {0, "", AiErrorKind::unknown, "0 0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status);
        const AiException e =
            mapAiStatus(c.status, QJsonObject{{"error", QJsonObject{{"code", c.status}, {"message", c.message}}}});
        EXPECT_EQ(e.kind(), c.kind);
        EXPECT_EQ(e.detail(), c.detail);
    }
    // With no code in the body no number appears, which shows that the 400 above came from the
    // body.
    EXPECT_EQ(mapAiStatus(400, QJsonObject{{"error", "x"}}).detail(), "x");

    // A timeout is reported as a network problem, but a cancelled request is not: it stays unknown
    // and keeps its own message.
    EXPECT_EQ(mapAiDioError(HttpRequestError(HttpErrorKind::ReceiveTimeout, {}, std::nullopt, "late"), "ai.example").kind(),
              AiErrorKind::network);
    const AiException cancelled = mapAiDioError(HttpRequestError(HttpErrorKind::Cancelled, {}, std::nullopt, "stop"), "ai.example");
    EXPECT_EQ(cancelled.kind(), AiErrorKind::unknown);
    EXPECT_EQ(cancelled.detail(), "stop");
    EXPECT_EQ(AiException(AiErrorKind::noKey).toString(), "AiException(AiErrorKind.noKey)");
    EXPECT_EQ(AiException(AiErrorKind::truncated, "length").toString(), "AiException(AiErrorKind.truncated): length");

    const AppLocalizations &l = AppLocalizations::of();
    // Exceptions of unrelated types get the general text, so their own wording does not reach the
    // reader.
    EXPECT_EQ(aiErrorMessage(l, std::runtime_error("x")), "Something went wrong. Please try again.");
    EXPECT_EQ(aiErrorMessage(l, AiException(AiErrorKind::noKey)), "Add your Gemini API key to use AI features.");
    // The extra flag changes the advice: with true the text points to the reader's own key,
    // without it to a later try.
    EXPECT_EQ(aiErrorMessage(l, AiException(AiErrorKind::hostedUnavailable), true),
              "Ondrel AI isn’t available right now. Your own API key still works.");
    EXPECT_EQ(aiErrorMessage(l, AiException(AiErrorKind::hostedUnavailable)),
              "Ondrel AI isn’t available right now. Try again in a little while.");
    EXPECT_EQ(aiErrorMessage(l, BasicTranslateException(BasicTranslateError::network)),
              "No connection. Check your network and try again.");
    EXPECT_EQ(aiErrorMessage(l, BasicTranslateException(BasicTranslateError::failed)),
              "Something went wrong. Please try again.");
}

// GoogleTest builds a new fixture for each test, so every test starts with its own fake provider
// and an empty request record.
class AiClientTest : public ::testing::Test
{
protected:
    AiConfig config(const QString &model, const QString &provider = "custom")
    {
        AiConfig c = buildAiConfig(QString("secret-key"), prefsWith(provider, model, fake.base()));
        // Presets with a fixed address ignore the one in the settings, so it is written straight
        // into the result. Without this line a configuration for such a provider would point at
        // the real service.
        c.baseUrl = fake.base();
        return c;
    }
    FakeAiProvider fake;
};

TEST_F(AiClientTest, GeminiThinkingResendAndReplies)
{
    struct Case {
        const char *model;
        QJsonValue thinking;
    };
    // Undefined means that the field must be absent from the request, as value() returns it for a
    // missing key. The mixed-case name shows that the model family is recognised whatever its
    // case.
    const Case cases[] = {
        {"gemini-2.5-flash-lite", QJsonObject{{"thinkingBudget", 0}}},
        {"gemini-2.5-pro", QJsonValue::Undefined},
        {"GEMINI-3.5-Flash", QJsonObject{{"thinkingLevel", "low"}}},
    };
    GeminiService gemini;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.model);
        fake.server.clearRequests();
        fake.answer(QString("/models/%1:generateContent").arg(c.model), {FakeAiProvider::geminiText({"Hi ", "there "})});
        // The parts are joined first and trimmed afterwards: "Hi " and "there " become "Hi there",
        // with the inner space kept.
        EXPECT_EQ(runTask(gemini.generate(config(c.model), "p")), "Hi there");
        ASSERT_EQ(fake.server.requestCount(), 1);
        const FakeHttpRequest r = fake.server.requests().first();
        EXPECT_EQ(r.header("x-goog-api-key"), "secret-key");
        EXPECT_EQ(r.json()["generationConfig"].toObject().value("thinkingConfig"), c.thinking);
        EXPECT_EQ(r.json()["safetySettings"].toArray().size(), 4);
    }

    // A refused thinking field is asked once more without it; the second refusal is mapped.
    fake.server.clearRequests();
    const auto unknownName = FakeAiProvider::providerError(400, "Invalid JSON payload. Unknown name \"thinkingLevel\"");
    // Two refusals are lined up because the client is expected to ask twice.
    fake.answer("/models/gemini-3.5-flash:generateContent", {unknownName, unknownName});
    EXPECT_EQ(aiFailure([&] { runTask(gemini.generate(config("gemini-3.5-flash"), "p")); }).kind(), AiErrorKind::unknown);
    // Exactly two requests show that the resend happens once and does not loop.
    ASSERT_EQ(fake.server.requestCount(), 2);
    EXPECT_FALSE(fake.server.requests().at(1).json()["generationConfig"].toObject().contains("thinkingConfig"));
    fake.server.clearRequests();
    // This model was sent without the thinking field, so there is nothing to leave out and the
    // same refusal must not cause a resend.
    fake.answer("/models/gemini-2.5-pro:generateContent", {unknownName});
    aiFailure([&] { runTask(gemini.generate(config("gemini-2.5-pro"), "p")); });
    EXPECT_EQ(fake.server.requestCount(), 1);

    // A model id with query or fragment marks stays one path segment.
    fake.answer("/models/odd%3Fx%23y%25z%20w:generateContent", {FakeAiProvider::geminiText({"ok"})});
    EXPECT_EQ(runTask(gemini.generate(config("odd?x#y%z w"), "p")), "ok");

    struct Reply {
        const char *name;
        FakeHttpReply reply;
        AiErrorKind kind;
    };
    // Text that was cut off is not returned as an answer but raised as truncated. The "blocked"
    // and "no candidates" replies both hold an empty list, so the prompt feedback has to be looked
    // at before the reply is called empty.
    const Reply replies[] = {
        {"truncated", FakeAiProvider::geminiText({"half"}, "MAX_TOKENS"), AiErrorKind::truncated},
        {"safety", FakeAiProvider::geminiText({}, "SAFETY"), AiErrorKind::safetyBlocked},
        {"blocked", FakeHttpReply::json(QJsonObject{{"promptFeedback", QJsonObject{{"blockReason", "OTHER"}}}, {"candidates", QJsonArray{}}}), AiErrorKind::safetyBlocked},
        {"no candidates", FakeHttpReply::json(QJsonObject{{"candidates", QJsonArray{}}}), AiErrorKind::emptyResponse},
        {"blank", FakeAiProvider::geminiText({"  "}), AiErrorKind::emptyResponse},
        {"rate", FakeAiProvider::providerError(429, "quota"), AiErrorKind::rateLimited},
        {"busy (raised)", FakeAiProvider::providerError(503, "busy"), AiErrorKind::overloaded},
        {"key", FakeAiProvider::providerError(400, "API key not valid."), AiErrorKind::invalidKey},
    };
    for (const Reply &r : replies) {
        SCOPED_TRACE(r.name);
        fake.answer("/models/gemini-2.5-pro:generateContent", {r.reply});
        EXPECT_EQ(aiFailure([&] { runTask(gemini.generate(config("gemini-2.5-pro"), "p")); }).kind(), r.kind);
    }
    fake.answer("/models/gemini-2.5-pro:generateContent", {FakeHttpReply::json(QJsonArray{})});
    // An array at the top level must raise an error instead of passing for an empty answer.
    EXPECT_THROW(runTask(gemini.generate(config("gemini-2.5-pro"), "p")), std::runtime_error);

    fake.answer("/models", {FakeHttpReply::json(QJsonObject{{"models", QJsonArray{
        QJsonObject{{"name", "models/gemini-b"}, {"supportedGenerationMethods", QJsonArray{"generateContent"}}},
        QJsonObject{{"name", "models/text-Embedding-004"}},
        QJsonObject{{"name", "models/gemini-a"}},
        QJsonObject{{"name", "models/old"}, {"supportedGenerationMethods", QJsonArray{"embedContent"}}}}}})});
    // The "models/" prefix is cut and the names are sorted. The embedding model goes by its name
    // in any case and "old" by its methods, while gemini-a stays although it lists no methods.
    EXPECT_EQ(runTask(gemini.listModels(config("x"))), (QStringList{"gemini-a", "gemini-b"}));
    EXPECT_EQ(fake.server.requests().last().query.queryItemValue("pageSize"), "200");
}

TEST_F(AiClientTest, ChatCompletionsRepliesAndModels)
{
    OpenAiCompatibleService chat;
    fake.answer("/chat/completions", {FakeAiProvider::chatText("  translated  ")});
    // The blanks around the answer are trimmed here, unlike in the hosted service further down.
    EXPECT_EQ(runTask(chat.generate(config("m"), "p", 0.2)), "translated");
    const FakeHttpRequest r = fake.server.requests().last();
    EXPECT_EQ(r.header("authorization"), "Bearer secret-key");
    EXPECT_EQ(r.header("x-title"), "Velmora");
    EXPECT_EQ(r.json()["messages"].toArray().first().toObject().value("role"), "user");

    struct Reply {
        const char *name;
        FakeHttpReply reply;
        AiErrorKind kind;
        QString detail;
    };
    // The finish reason becomes the detail when it is the cause. An error object counts as a
    // failure even at status 200, so the HTTP status alone does not settle whether a call worked.
    const Reply replies[] = {
        {"length", FakeAiProvider::chatText("x", "length"), AiErrorKind::truncated, "length"},
        {"filter", FakeAiProvider::chatText("x", "content_filter"), AiErrorKind::safetyBlocked, "content_filter"},
        {"error at 200", FakeHttpReply::json(QJsonObject{{"error", QJsonObject{{"code", "e1"}, {"message", "bad"}}}}),
         AiErrorKind::unknown, "e1 bad"},
        {"no choices", FakeHttpReply::json(QJsonObject{{"choices", QJsonArray{}}}), AiErrorKind::emptyResponse, ""},
        {"unauthorised", FakeAiProvider::providerError(401, "Incorrect API key"), AiErrorKind::invalidKey,
         "401 Incorrect API key"},
    };
    for (const Reply &c : replies) {
        SCOPED_TRACE(c.name);
        fake.answer("/chat/completions", {c.reply});
        const AiException e = aiFailure([&] { runTask(chat.generate(config("m"), "p")); });
        EXPECT_EQ(e.kind(), c.kind);
        EXPECT_EQ(e.detail(), c.detail);
        // The exception text may be printed or logged, so the key must not be part of it.
        EXPECT_FALSE(e.toString().contains("secret-key"));
    }

    fake.answer("/models", {FakeHttpReply::json(QJsonObject{{"data", QJsonArray{
        QJsonObject{{"id", "whisper-1"}}, QJsonObject{{"id", "gpt-b"}}, QJsonObject{{"id", "DALL-E-3"}},
        QJsonObject{{"id", "gpt-a"}}, QJsonObject{{"id", ""}}}}})});
    // Speech and image models are dropped by name in any case, as is the entry with an empty id,
    // and the rest is sorted.
    EXPECT_EQ(runTask(chat.listModels(config("m"))), (QStringList{"gpt-a", "gpt-b"}));
    AiConfig keyless = config("m");
    // The key is cleared afterwards because buildAiConfig itself refuses an empty one.
    keyless.apiKey.clear();
    EXPECT_EQ(aiFailure([&] { runTask(chat.listModels(keyless)); }).kind(), AiErrorKind::noKey);
}

TEST_F(AiClientTest, KeyedRequestsStayOnTheirOriginAndAnswersAreBounded)
{
    OpenAiCompatibleService chat;
    // A second server on another port is another origin, so the redirect below leads away from the
    // one the key belongs to.
    FakeAiProvider elsewhere;
    elsewhere.answer("/v1/chat/completions", {FakeAiProvider::chatText("leaked")});
    FakeHttpReply moved = FakeHttpReply::empty(302);
    moved.headers = {{"Location", (elsewhere.base() + "/v1/chat/completions").toUtf8()}};
    fake.answer("/chat/completions", {moved});
    EXPECT_EQ(aiFailure([&] { runTask(chat.generate(config("m"), "p")); }).kind(), AiErrorKind::unknown);
    // This is the check that matters: the error alone would not show that no request, and so no
    // key, reached the other server.
    EXPECT_EQ(elsewhere.server.requestCount(), 0);

    // The body is well-formed JSON with status 200, so its size of just over 9 MiB is the one
    // thing that can make the call fail.
    const QByteArray huge = "{\"choices\":[{\"message\":{\"content\":\"" + QByteArray(9 * 1024 * 1024, 'x') + "\"}}]}";
    fake.answer("/chat/completions", {FakeHttpReply::text(huge, 200, "application/json")});
    const AiException tooLarge = aiFailure([&] { runTask(chat.generate(config("m"), "p")); });
    EXPECT_EQ(tooLarge.kind(), AiErrorKind::unknown);
    // The status was fine, so the detail must not present 200 as the cause.
    EXPECT_FALSE(tooLarge.detail().startsWith("200"));
}

// A provider at its address that answers and then trickles is given up at the pace floor, as a library server is,
// and the message names it instead of saying there is no connection.
TEST_F(AiClientTest, AProviderThatTricklesEndsAtTheFloorAndIsNamed)
{
    // One byte every 50 ms would need 5000 seconds for the 100000 bytes, far beyond the 60-second
    // limit set below.
    TrickleServer crawl(100000, 1, 50, "application/json"); // 20 bytes a second
    OpenAiCompatibleService chat;
    TransferLimits limits = TransferLimits::modelAnswer(std::chrono::seconds(60));
    // A window of one second lets the pace be judged early, which keeps the test short.
    limits.window = std::chrono::milliseconds(1000);
    chat.setLimits(limits);
    AiConfig c = config("m");
    c.baseUrl = crawl.origin();
    QElapsedTimer took;
    took.start();
    const AiException e = aiFailure([&] { runTask(chat.generate(c, "p")); });
    // Twenty seconds leaves a slow machine plenty of room above the window and is still well short
    // of the 60-second deadline.
    EXPECT_LT(took.elapsed(), 20000) << "ended at the floor, not at the deadline";
    EXPECT_EQ(e.kind(), AiErrorKind::network);
    // The peer is named by host without its port. Its presence separates this message from the
    // plain network one, as both have the same kind.
    EXPECT_EQ(e.slowPeer(), "127.0.0.1");
    EXPECT_EQ(aiErrorMessage(AppLocalizations::of(), e),
              "127.0.0.1 started to answer but sends too slowly, so we stopped waiting. Check the server and its "
              "network, then try again.");
    // Nothing reached at all is still no connection.
    EXPECT_EQ(aiErrorMessage(AppLocalizations::of(), AiException(AiErrorKind::network)),
              "No connection. Check your network and try again.");
}

TEST(AiKeyTravelTest, KeysGoOnlyOverHttpsOrLoopback)
{
    struct Case {
        const char *url;
        bool travels;
    };
    // Plain http is accepted for loopback alone: an address or name on the local network is
    // refused. Loopback does not excuse the scheme either, as the ftp row shows.
    const Case cases[] = {{"https://api.example.com/v1", true}, {"http://127.0.0.1:8080/v1", true},
                          {"http://localhost/v1", true},        {"http://192.168.1.4/v1", false},
                          {"http://my-llm.lan/v1", false},      {"ftp://127.0.0.1/", false}};
    for (const Case &c : cases)
        EXPECT_EQ(KeyedAiClient::keyMayTravel(QUrl(c.url)), c.travels) << c.url;
    // Hosts are compared without regard to case and the path plays no part, but a different scheme
    // makes a different origin.
    EXPECT_TRUE(KeyedAiClient::sameOrigin(QUrl("https://a.com/x"), QUrl("https://A.com/y")));
    EXPECT_FALSE(KeyedAiClient::sameOrigin(QUrl("https://a.com/x"), QUrl("https://b.com/x")));
    EXPECT_FALSE(KeyedAiClient::sameOrigin(QUrl("https://a.com/x"), QUrl("http://a.com/x")));
}

TEST_F(AiClientTest, HostedConflictsStopsAndBatches)
{
    HttpClient client(BaseOptions{fake.base()});
    int deviceAsks = 0;
    HostedAiService hosted([&]() -> HttpClient & { return client; },
                           [&]() -> QCoro::Task<std::optional<QString>> {
                               ++deviceAsks;
                               // The first ask gives no id and later ones do, which shows whether
                               // a missing id is asked for again.
                               co_return deviceAsks == 1 ? std::nullopt : std::optional<QString>("dev-1");
                           });
    AiConfig c = buildAiConfig(std::nullopt, prefsWith("ondrel", ""));

    const auto conflict = FakeAiProvider::hostedError(409, "too_many_in_flight");
    // Four conflicts cover the first attempt and three resends; after the fourth the client gives
    // up and reports the conflict as rateLimited.
    fake.answer("/ai/hosted/generate", {conflict, conflict, conflict, conflict});
    const AiException e = aiFailure([&] { runTask(hosted.generate(c.withJob("job-7"), "p")); });
    EXPECT_EQ(e.kind(), AiErrorKind::rateLimited);
    EXPECT_EQ(e.detail(), "409 too_many_in_flight");
    ASSERT_EQ(fake.server.requestCount(), 4);
    // Each resend keeps the job's id; with a new one the repeat would look like a different
    // request.
    for (const FakeHttpRequest &r : fake.server.requests())
        EXPECT_EQ(r.json()["request_id"], "job-7");
    // A missing device id leaves the header out but does not hold up the request, and a later
    // attempt asks again.
    EXPECT_FALSE(fake.server.requests().first().hasHeader("x-ondrel-device")); // the source failed once
    EXPECT_EQ(fake.server.requests().last().header("x-ondrel-device"), "dev-1");

    fake.server.clearRequests();
    fake.answer("/ai/hosted/generate", {conflict, FakeAiProvider::hostedText(" text ")});
    // No job id is set here, so the service makes one itself. The hosted text comes back
    // untrimmed, blanks included.
    EXPECT_EQ(runTask(hosted.generate(c.withTask(AiTask::translateChunk), "p")), " text ");
    const QList<FakeHttpRequest> sent = fake.server.requests();
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0].json()["request_id"], sent[1].json()["request_id"]); // one fresh id for both attempts
    EXPECT_EQ(sent[0].json()["task"], "translate_chunk");
    fake.answer("/ai/hosted/generate", {FakeAiProvider::hostedText("x")});
    runTask(hosted.generate(c, "p"));
    // The made-up id belongs to one call: the next call gets a different one.
    EXPECT_NE(fake.server.requests().last().json()["request_id"], sent[0].json()["request_id"]);

    fake.answer("/ai/hosted/generate", {FakeAiProvider::hostedText("half", "truncated")});
    // A reply that stopped early is an error even though it carries text.
    EXPECT_EQ(aiFailure([&] { runTask(hosted.generate(c, "p")); }).kind(), AiErrorKind::truncated);

    struct Mapping {
        int status;
        QJsonValue body;
        AiErrorKind kind;
    };
    // A known code in the body, nested or at the top level, is stronger than the status: a 500
    // with hosted_ai_paused becomes overloaded, while the plain 500 in the keyed table is unknown.
    // Without such a code the status decides, as for 429 and 503.
    const Mapping mappings[] = {
        {400, QJsonObject{{"detail", QJsonObject{{"code", "hosted_ai_disabled"}}}}, AiErrorKind::hostedUnavailable},
        {500, QJsonObject{{"detail", QJsonObject{{"code", "hosted_ai_paused"}}}}, AiErrorKind::overloaded},
        {400, QJsonObject{{"code", "safety_blocked"}}, AiErrorKind::safetyBlocked},
        {429, QJsonValue(), AiErrorKind::rateLimited},
        {503, QJsonObject{{"detail", "text"}}, AiErrorKind::overloaded},
        {418, QJsonObject{}, AiErrorKind::unknown},
    };
    for (const Mapping &m : mappings)
        EXPECT_EQ(mapHostedAiStatus(m.status, m.body).kind(), m.kind) << m.status;

    // QTimeZone takes seconds east of UTC and the header carries minutes: 19800 seconds give 330,
    // and -10800 give -180.
    const QTimeZone india(5 * 3600 + 1800), behind(-3 * 3600);
    EXPECT_EQ(HostedAiService::tzOffsetHeader(QDateTime(QDate(2026, 1, 1), QTime(0, 0), india)), "330");
    EXPECT_EQ(HostedAiService::tzOffsetHeader(QDateTime(QDate(2026, 1, 1), QTime(0, 0), behind)), "-180");

    HostedStoryBatcher batcher(hosted);
    fake.answer("/ai/hosted/batch", {FakeHttpReply::json(QJsonObject{{"detail", "Not Found"}}, 404)});
    // A server without the batch route answers 404, and submit then returns no ticket instead of
    // throwing.
    EXPECT_FALSE(runTask(batcher.submit({{"a", "p"}})));
    fake.answer("/ai/hosted/batch", {FakeHttpReply::json(QJsonObject{{"id", "b1"}, {"accepted", QJsonArray{"a", 3}}})});
    const auto ticket = runTask(batcher.submit({{"a", "p"}, {"b", "q"}}));
    ASSERT_TRUE(ticket);
    // The number in the accepted list is skipped, and "b" was sent but not accepted, so the caller
    // must read the ticket and not assume its whole batch was taken.
    EXPECT_EQ(ticket->accepted, QStringList{"a"});
    fake.answer("/ai/hosted/batch/b1", {FakeHttpReply::json(QJsonObject{{"status", "running"}}),
                                        FakeHttpReply::json(QJsonObject{{"status", "ended"}, {"results", QJsonArray{
                                            QJsonObject{{"id", "a"}, {"text", "A"}},
                                            QJsonObject{{"id", "b"}, {"text", "B"}, {"stop", "truncated"}}}}})});
    const StoryBatchPoll running = runTask(batcher.poll("b1"));
    // Neither flag is set while the batch runs, which tells the caller to poll again.
    EXPECT_FALSE(running.ended || running.gone);
    const StoryBatchPoll ended = runTask(batcher.poll("b1"));
    EXPECT_TRUE(ended.ended);
    // The cut-off answer for "b" is left out, so a half text cannot pass for a finished one.
    EXPECT_EQ(ended.results, (QHash<QString, QString>{{"a", "A"}}));
    fake.answer("/ai/hosted/batch/b2", {FakeAiProvider::hostedError(404, "batch_not_found")});
    // A batch the server no longer knows is a normal poll result with its own flag, not an
    // exception.
    EXPECT_TRUE(runTask(batcher.poll("b2")).gone);
}

namespace {

// A store whose reads fail as a broken keyring would.
class FailingStore : public SecureStore
{
public:
    // The memory backend keeps the test away from the system keyring.
    FailingStore() : SecureStore(Backend::Memory) {}
    QCoro::Task<std::optional<QString>> read(QString) override
    {
        throw std::runtime_error("keyring locked");
        // Never reached, but a co_return makes this function a coroutine. The error is thus stored
        // in the task and raised when it is awaited; without it the call itself would throw.
        co_return std::nullopt;
    }
};

// Counts the reads that reach the keyring.
class CountingStore : public SecureStore
{
public:
    CountingStore() : SecureStore(Backend::Memory) {}
    int reads = 0;
    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        ++reads;
        // The task is held in a local, so it lives in this coroutine's frame until its result has
        // arrived.
        auto reading = SecureStore::read(std::move(key));
        co_return co_await reading;
    }
};

} // namespace

// A change of the reader settings that keeps the provider (a font, a theme) never asks the keyring again and
// never drops the key meanwhile; another provider, or a key written elsewhere, is read once.
TEST(AiServicesTest, TheKeyIsReadAgainOnlyForAnotherProviderOrANewKey)
{
    CountingStore store;
    runTask(store.write(QStringLiteral("gemini_api_key"), QStringLiteral("g-key")));
    QString provider = "gemini";
    // The provider is read through the lambda, so assigning the variable and then calling
    // settingsChanged() acts as a switch of provider.
    AiServices services(store, [&] { return provider; });
    EXPECT_EQ(runTask(services.keys().ensureLoaded()), "g-key");
    EXPECT_EQ(store.reads, 1);
    for (int i = 0; i < 3; ++i) {
        services.settingsChanged();
        // Asked straight after the change with no load in between, so a key dropped even for a
        // moment would fail here.
        EXPECT_TRUE(services.ready()) << "the key stays while the settings change";
    }
    EXPECT_EQ(store.reads, 1);
    provider = "openai";
    services.settingsChanged();
    // The new provider has no key yet; finding that out costs one read.
    EXPECT_EQ(runTask(services.keys().ensureLoaded()), std::nullopt);
    EXPECT_EQ(store.reads, 2);
    // The key goes in through the storage, behind the notifier's back, so keysChanged() is needed
    // before the new key is seen.
    runTask(services.keyStorage().save("openai", "o-key"));
    services.keysChanged();
    EXPECT_EQ(runTask(services.keys().ensureLoaded()), "o-key");
    EXPECT_EQ(store.reads, 3);
}

TEST(AiKeyTest, StoredTrimmedPerProviderAndFailedReadsAreAbsent)
{
    SecureStore store(SecureStore::Backend::Memory);
    AiKeyStorage storage(store);
    QString preset = "gemini";
    // The notifier asks for the provider through the lambda; after the variable changes, rebuild()
    // has to be called to move to the other key.
    AiKeyNotifier keys(storage, [&] { return preset; });
    EXPECT_EQ(runTask(keys.ensureLoaded()), std::nullopt);

    // The key is trimmed before it is kept and before it is stored, so both places hold the same
    // text.
    runTask(keys.save("  g-key  "));
    EXPECT_EQ(keys.key(), "g-key");
    EXPECT_EQ(runTask(store.read("gemini_api_key")), "g-key");

    preset = "openai";
    keys.rebuild();
    EXPECT_EQ(runTask(keys.ensureLoaded()), std::nullopt);
    // Saving blanks writes an empty string and leaves the entry in place; reading through
    // AiKeyStorage turns that into no key.
    runTask(keys.save("   "));
    EXPECT_EQ(keys.key(), std::nullopt);
    EXPECT_EQ(runTask(store.read("ai_api_key_openai")), "");
    EXPECT_EQ(runTask(storage.read("openai")), std::nullopt);
    preset = "gemini";
    keys.rebuild();
    // Each provider has its own entry, so the blank saved for openai did not touch this one.
    EXPECT_EQ(runTask(keys.ensureLoaded()), "g-key");
    // Reading the key hands out a copy: the notifier still holds it for the next reader.
    EXPECT_EQ(runTask(keys.ensureLoaded()), "g-key");
    EXPECT_EQ(keys.key(), "g-key");

    FailingStore broken;
    AiKeyStorage failing(broken);
    // An error from the store is read as no key, so a locked keyring does not break the caller.
    EXPECT_EQ(runTask(failing.read("gemini")), std::nullopt);
}

TEST(AiServicesTest, ReadinessAndOwnKeysAnswerDifferentQuestions)
{
    SecureStore store(SecureStore::Backend::Memory);
    QString provider = "gemini";
    AiServices services(store, [&] { return provider; });
    runTask(services.keyStorage().save("groq", "q-key"));
    services.keysChanged();
    runTask(services.keys().ensureLoaded());
    // ready() asks about the chosen provider, which has no key, while ownKeyStored() finds the key
    // of a provider that is not chosen.
    EXPECT_FALSE(services.ready());
    EXPECT_TRUE(runTask(services.ownKeyStored()));
    EXPECT_NE(dynamic_cast<GeminiService *>(&services.service()), nullptr);
    // No settingsChanged() call is made here: service() looks up the provider each time it is
    // called.
    provider = "groq";
    EXPECT_NE(dynamic_cast<OpenAiCompatibleService *>(&services.service()), nullptr);
    provider = "gemini";

    runTask(services.keyStorage().clear("groq"));
    provider = "ondrel";
    services.settingsChanged();
    // The hosted provider is ready with no key stored at all, as the last one was just cleared.
    EXPECT_TRUE(services.ready());
    EXPECT_FALSE(runTask(services.ownKeyStored()));
    // Comparing addresses shows that service() hands out the one hosted instance and not a second
    // object.
    EXPECT_EQ(&services.service(), &services.hosted());
    EXPECT_EQ(runTask(services.service().listModels(buildAiConfig(std::nullopt, prefsWith("ondrel", "")))),
              QStringList{"ondrel"});
}

namespace {

// Paragraphs inside a chunk are parted by an empty line, so splitting there counts them; a chunk
// without one counts as one.
QList<int> paragraphCounts(const QStringList &chunks)
{
    QList<int> counts;
    for (const QString &c : chunks)
        counts << int(c.split("\n\n").size());
    return counts;
}

} // namespace

TEST(ChunkPlanTest, PackingLimitsAndSplits)
{
    // The first case below adds up to the limit: 3000 and 2998 letters plus the two line breaks
    // between them make 6000. The line of blanks is dropped, and the single "c" opens the second
    // chunk.
    const auto para = [](int n, QChar c = u'a') { return QString(n, c); };
    // A chunk may reach the limit exactly; the next unit opens a second one.
    EXPECT_EQ(paragraphCounts(chunkParagraphs(para(3000) + "\n" + para(2998, u'b') + "\n  \n" + para(1, u'c'))),
              (QList<int>{2, 1}));
    EXPECT_EQ(chunkParagraphs(para(9000)), QStringList{para(9000)}); // never cut inside a paragraph
    EXPECT_TRUE(chunkParagraphs(" \n\n ").isEmpty());

    // The limit drops once more than a third of the sampled characters are of this script: 667 of
    // 2000 lies just above a third and gives 4000, 666 lies just below and gives 6000.
    EXPECT_EQ(aiChunkLimitFor(QString(667, QChar(0x4E00)) + para(1333)), 4000);
    EXPECT_EQ(aiChunkLimitFor(QString(666, QChar(0x4E00)) + para(1334)), 6000);
    EXPECT_EQ(aiChunkLimitFor(QString(2000, 'a') + QString(2000, QChar(0xAC00))), 6000); // only the first 2000 count
    EXPECT_EQ(aiChunkLimitFor(""), 6000);

    QStringList ten;
    for (int i = 0; i < 10; ++i)
        ten << para(600, QChar(u'a' + i));
    const ReaderChunks plan = chunkForReader(ten.join("\n"));
    // The first chunk holds a single paragraph and the later ones three. Three paragraphs with
    // their breaks take 1804 characters, and a fourth would bring that to 2406.
    EXPECT_EQ(paragraphCounts(plan.chunks), (QList<int>{1, 3, 3, 3}));
    EXPECT_EQ(plan.order, (QList<int>{0, 1, 2, 3}));
    EXPECT_TRUE(chunkForReader("").chunks.isEmpty());

    // A chunk of one paragraph cannot be divided and comes back whole, so a caller that splits to
    // make text smaller must expect a single piece.
    EXPECT_EQ(splitChunk("one"), QStringList{"one"});
    // The cut is sought near half the text: "aaaa" already holds four of the six letters, so it
    // stands alone.
    EXPECT_EQ(splitChunk("aaaa\n \nb\n\nc"), (QStringList{"aaaa", "b\n\nc"}));
    // Here "a" and "b" reach two of six letters, and taking "cccc" as well would leave nothing for
    // the second part.
    EXPECT_EQ(splitChunk("a\n\nb\n\ncccc"), (QStringList{"a\n\nb", "cccc"})); // k stops at pieces - 1
    // Pieces are trimmed and blank ones skipped, so no extra empty lines appear in the joined
    // text.
    EXPECT_EQ(joinChunks({" x ", "", "  ", "y"}), "x\n\ny");

    const QString first = aiChunkJobKey("salt", "text", false, false, " ");
    EXPECT_TRUE(first.startsWith("chunk-"));
    // The same input must give the same key each time, and blank text in the last argument equals
    // none.
    EXPECT_EQ(first, aiChunkJobKey("salt", "text", false, false, ""));
    // Each input changed on its own must change the key, or two different jobs would share one id.
    EXPECT_NE(first, aiChunkJobKey("salt", "text", false, true, ""));
    EXPECT_NE(first, aiChunkJobKey("salt", "text", true, false, ""));
    EXPECT_NE(first, aiChunkJobKey("salt2", "text", false, false, ""));
    EXPECT_NE(first, aiChunkJobKey("salt", "text", false, false, "formal"));
}
