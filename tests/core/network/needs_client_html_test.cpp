#include "chain_fixture.h"

#include "core/network/needs_client_html.h"

#include <QJsonDocument>

using ClientFetch = ChainTest;

namespace {

QJsonObject parse(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}

} // namespace

TEST_F(ClientFetch, AnswersBecomeTheTypedErrorOrStayThePlainError)
{
    struct Case {
        const char *name;
        int status;
        QByteArray body;
        QByteArray contentType;
        bool typed;
        std::function<void(const NeedsClientHtmlException &)> check;
    };
    const QList<Case> cases = {
        {"detail object", 422, R"({"detail":{"code":"needs_client_html","source_url":"https://s.test/n/1"}})", "application/json", true,
         [](const NeedsClientHtmlException &e) {
             EXPECT_EQ(e.sourceUrl, "https://s.test/n/1");
             EXPECT_EQ(e.hintUrl, "https://s.test/n/1");
             EXPECT_EQ(e.endpoint, "");
         }},
        {"bare code", 422, R"({"code":"needs_client_html"})", "application/json", true,
         [](const NeedsClientHtmlException &e) {
             EXPECT_EQ(e.sourceUrl, "");
             EXPECT_EQ(e.hintUrl, "");
             EXPECT_EQ(e.endpoint, "");
             EXPECT_FALSE(e.discoverUrl || e.discoverPageNum || e.message || e.readerApiUrl || e.listApiUrl || e.recipe);
         }},
        {"detail text, code at the top", 422, R"({"detail":"see code","code":"needs_client_html","source_url":"u","hint_url":"h"})", "application/json", true,
         [](const NeedsClientHtmlException &e) {
             EXPECT_EQ(e.sourceUrl, "u");
             EXPECT_EQ(e.hintUrl, "h");
         }},
        {"page number, list and reader calls", 422,
         R"({"detail":{"code":"needs_client_html","discover_page_num":3.7,"message":"fetch it yourself",
             "list_api":{"url":"https://s.test/api/list","method":"POST","headers":{"X-Page":2,"Accept":"json"},"body":{"page":1}},
             "reader_api":{"url":"https://s.test/api/read","body":"not an object"},
             "recipe":{"host":"S.Test","mode":"server"}}})", "application/json", true,
         [](const NeedsClientHtmlException &e) {
             EXPECT_EQ(e.discoverPageNum, std::optional<int>(3));
             EXPECT_EQ(e.message, std::optional<QString>("fetch it yourself"));
             EXPECT_TRUE(e.hasListApi());
             EXPECT_EQ(e.listApiMethod, std::optional<QString>("POST"));
             EXPECT_EQ(e.listApiHeaders->value("X-Page"), "2");
             EXPECT_EQ(e.listApiBody->value("page").toInt(), 1);
             EXPECT_EQ(e.readerApiUrl, std::optional<QString>("https://s.test/api/read"));
             EXPECT_FALSE(e.readerApiBody);
             EXPECT_FALSE(e.hasReaderApi());
             EXPECT_FALSE(e.recipe); // mode "server": no hint, but still the typed error
         }},
        {"another code", 422, R"({"detail":{"code":"rate_limited"}})", "application/json", false, {}},
        {"plain text", 422, "needs_client_html", "text/plain", false, {}},
        {"empty body", 422, "", "application/json", false, {}},
        {"invalid JSON", 422, R"({"detail": {"code": )", "application/json", false, {}},
        {"not a 422", 400, R"({"detail":{"code":"needs_client_html"}})", "application/json", false, {}},
        {"wrongly typed recipe version", 422, R"({"detail":{"code":"needs_client_html","recipe":{"host":"a.test","version":"2"}}})", "application/json", false, {}},
        {"novel key of the wrong type", 422, R"({"detail":{"code":"needs_client_html","novel_key":5}})", "application/json", false, {}},
        {"variants not an array", 422, R"({"code":"needs_client_html","variants":"web"})", "application/json", false, {}},
    };
    start();
    for (const Case &c : cases) {
        api.clearRequests();
        log.clear();
        FakeHttpReply reply = FakeHttpReply::text(c.body, c.status, c.contentType);
        if (c.body.isEmpty())
            reply.contentType.clear();
        api.failNext(0, reply);
        auto outcome = awaitTask(dio().get("/novels"));
        const auto error = outcome.errorAs<HttpRequestError>();
        ASSERT_TRUE(error) << c.name;
        EXPECT_EQ(error->statusCode(), c.status) << c.name;
        EXPECT_EQ(error->kind(), HttpErrorKind::BadResponse) << c.name;
        const auto *typed = error->errorAs<NeedsClientHtmlException>();
        EXPECT_EQ(typed != nullptr, c.typed) << c.name;
        if (typed && c.check)
            c.check(*typed);
        // Neither the token nor the failover link acts on it: one request only.
        EXPECT_EQ(api.totalRequests(), 1) << c.name;
        const bool typeFault = QByteArray(c.name).contains("type") || QByteArray(c.name).contains("variants");
        EXPECT_EQ(log.contains("[NeedsClientHtmlInterceptor] parse failure: "), typeFault) << c.name;
        // The failure line carries, after a line break, the stack where the unreadable member was met.
        EXPECT_EQ(log.lines().filter("[NeedsClientHtmlInterceptor] parse failure: ").filter("\n#0 ").size(), typeFault ? 1 : 0)
            << c.name;
    }
}

TEST(RecipeHintTest, ReadingAndWriting)
{
    const auto hint = RecipeHint::fromJson(parse(R"({"host":"Novel.Example","wait_for":"  #chapter .body  "})"));
    ASSERT_TRUE(hint);
    EXPECT_EQ(hint->host, "novel.example");
    EXPECT_EQ(hint->version, 1);
    EXPECT_EQ(hint->fetch, "http");
    EXPECT_TRUE(hint->isHttp());
    EXPECT_FALSE(hint->url);
    EXPECT_EQ(hint->waitFor, std::optional<QString>("#chapter .body"));
    EXPECT_EQ(hint->toJsonText(), R"({"host":"novel.example","version":1,"mode":"client","fetch":"http","wait_for":"#chapter .body"})");
    EXPECT_EQ(hint->toString(), "RecipeHint(novel.example v1 fetch=http)");
    EXPECT_EQ(RecipeHint::fromJson(hint->toJson()), hint);

    EXPECT_FALSE(RecipeHint::fromJson(parse(R"({"host":""})")));
    EXPECT_FALSE(RecipeHint::fromJson(parse(R"({"host":"a","mode":"server"})")));
    EXPECT_FALSE(RecipeHint::fromJson(QJsonValue("a")));
    EXPECT_EQ(RecipeHint::fromJson(parse(R"({"host":"a","wait_for":"   ","version":2.9,"fetch":"webview"})"))->waitFor, std::nullopt);
    EXPECT_THROW(RecipeHint::fromJson(parse(R"({"host":"a","url":7})")), std::exception);
}

TEST(NeedsClientHtmlText, ShowsOnlyWhatIsPresent)
{
    NeedsClientHtmlException e = NeedsClientHtmlException::fromAnswer(parse(
        R"({"code":"needs_client_html","source_url":"s","discover_url":"d","discover_page_num":2,
            "list_api":{"url":"l","body":{"p":1}},"recipe":{"host":"h.test"}})"));
    EXPECT_EQ(e.toString(), "NeedsClientHtmlException(sourceUrl=s, hintUrl=s, endpoint=, discoverUrl=d, discoverPageNum=2, "
                            "recipe=RecipeHint(h.test v1 fetch=http), hasListApi=true, listApiUrl=l, listApiBody={p: 1})");
    EXPECT_EQ(NeedsClientHtmlException::fromAnswer(parse(R"({"code":"needs_client_html"})")).toString(),
              "NeedsClientHtmlException(sourceUrl=, hintUrl=, endpoint=)");
}
