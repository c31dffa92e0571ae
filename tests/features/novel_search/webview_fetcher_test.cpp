/*
 * Checks how a search plan becomes a page request and how each outcome is reported, with a
 * scripted page fetcher in place of a web view and a fixed resolver in place of DNS. The fetcher
 * under test takes a plan and a query, checks the address, then asks the page fetcher. Its result
 * is either a payload or a SourceFetchException with a failure kind and an optional detail. What
 * the scripted fetcher recorded shows which requests got through.
 */
#include "core/logging/log.h"
#include "core/network/http_types.h"
#include "features/byo/domain/client_fetch.h"
#include "features/novel_search/data/webview_search_fetcher.h"
#include "support/run_task.h"

#include <gtest/gtest.h>
#include <functional>

namespace {

// Answers raw page requests from a script and records what it was asked.
class ScriptedPageFetcher : public HtmlFetcher
{
public:
    // Must be set before a request gets this far, as calling an empty std::function throws
    // std::bad_function_call. It may throw itself, which stands for a page fetch that failed.
    std::function<WebViewRawResponse()> answer;
    QStringList pages, addresses, methods;
    std::optional<QString> body;

    QCoro::Task<WebViewRawResponse> fetchRawFromPageContext(std::optional<QString> b, QList<QPair<QString, QString>>,
                                                            QString method, QString pageUrl, QString url) override
    {
        // The request is recorded before the answer is produced, so one whose answer throws is
        // still counted.
        pages << pageUrl;
        addresses << url;
        methods << method;
        body = b;
        co_return answer();
    }
};

// The {q} in an address or body marks where the query goes: "search?q={q}" with "inn" is requested
// as "search?q=inn".
PlanEntry webPlan(const QString &host, const QString &url, const QString &method = "GET")
{
    PlanEntry plan;
    plan.host = host;
    plan.mode = ClientSearchMode::webview;
    plan.request = PlanRequest{};
    plan.request->url = url;
    plan.request->method = method;
    return plan;
}

// The sites of these tests resolve to a public address, except "inside.example", which is on the local network.
SearchAddressPolicy fakeResolver()
{
    SearchAddressPolicy policy;
    policy.resolve = [](QString name) -> QCoro::Task<QList<QHostAddress>> {
        co_return QList<QHostAddress>{QHostAddress(name == "inside.example" ? "192.168.1.20" : "93.184.216.34")};
    };
    return policy;
}

WebViewRawResponse page(int status, qsizetype bytes, const QString &finalUrl = "https://www.site.example/s?q=x")
{
    // The body is just the given number of 'a' bytes, since only its size matters to these tests.
    return WebViewRawResponse{status, finalUrl, QByteArray(bytes, 'a'), QString("text/html")};
}

} // namespace

TEST(WebviewSearchFetcher, RequestsFromTheSiteOriginAndMapsEveryOutcome)
{
    LogCapture log;
    ScriptedPageFetcher site;
    // The explicit return type is needed: without it the lambda would return a copy, and the
    // requests would be recorded there instead of in site.
    WebviewSearchFetcher fetcher([&site]() -> HtmlFetcher & { return site; });
    fetcher.setAddressPolicy(fakeResolver());
    const PlanEntry plan = webPlan("site.example", "https://www.site.example:8443/search?q={q}");

    // 524288 bytes (512 * 1024) is the largest body accepted. The first case below has one byte
    // more and fails as tooLarge.
    site.answer = [] { return page(200, 524288, "https://www.site.example:8443/search?q=inn"); };
    const FetchedPayload ok = runTask(fetcher.fetch(plan, "inn"));
    EXPECT_EQ(site.pages.last(), "https://www.site.example:8443/") << "the address's origin is loaded first";
    EXPECT_EQ(site.addresses.last(), "https://www.site.example:8443/search?q=inn");
    EXPECT_EQ(ok.bytes.size(), 524288);
    EXPECT_EQ(ok.status, 200);
    EXPECT_EQ(ok.finalUrl, "https://www.site.example:8443/search?q=inn");
    EXPECT_EQ(ok.contentType.value_or(""), "text/html");

    struct Case {
        const char *name;
        std::function<WebViewRawResponse()> answer;
        SourceFetchFailure failure;
        std::optional<QString> detail;
    };
    // A status of 204 fails although it is a 2xx code, and a missing status arrives as 0; both
    // give the number as the detail. A time-out carries no detail, whereas a page error passes its
    // message on.
    const QList<Case> cases{
        {"one byte over", [] { return page(200, 524289); }, SourceFetchFailure::tooLarge, QString("524289 bytes")},
        {"404", [] { return page(404, 10); }, SourceFetchFailure::upstreamStatus, QString("404")},
        {"204", [] { return page(204, 0); }, SourceFetchFailure::upstreamStatus, QString("204")},
        {"no status", [] { return page(0, 0); }, SourceFetchFailure::upstreamStatus, QString("0")},
        {"answered from elsewhere", [] { return page(200, 10, "http://127.0.0.1/admin"); }, SourceFetchFailure::network,
         QString("answer from another site")},
        {"time-out", []() -> WebViewRawResponse { throw HtmlFetchTimeoutException("fetchRawFromPageContext timeout after 15s"); },
         SourceFetchFailure::timeout, std::nullopt},
        {"page error", []() -> WebViewRawResponse { throw WebViewRawFetchException("TypeError: Failed to fetch"); },
         SourceFetchFailure::network, QString("TypeError: Failed to fetch")},
    };
    // One fetcher serves all the cases, so a failure must not keep the next request from being
    // made. An exception of another type isn't caught here and ends the loop.
    for (const Case &c : cases) {
        site.answer = c.answer;
        try {
            runTask(fetcher.fetch(plan, "inn"));
            ADD_FAILURE() << c.name << ": no failure";
        } catch (const SourceFetchException &e) {
            EXPECT_EQ(e.failure, c.failure) << c.name;
            EXPECT_EQ(e.detail, c.detail) << c.name;
        }
    }
    // The log line is labelled with the plan's host, not with the "www" host of the address.
    EXPECT_TRUE(log.contains("[WebviewSearchFetcher] site.example: TypeError: Failed to fetch"));
}

TEST(WebviewSearchFetcher, RefusesWithoutRequestCancelledOrOffTheSourceHost)
{
    ScriptedPageFetcher site;
    site.answer = [] { return page(200, 10); };
    WebviewSearchFetcher fetcher([&site]() -> HtmlFetcher & { return site; });
    fetcher.setAddressPolicy(fakeResolver());
    PlanEntry bare = webPlan("site.example", "");
    bare.request.reset();
    auto cancelled = std::make_shared<CancelToken>();
    // Cancelled before the fetch starts, so the token has to be checked before anything is loaded.
    cancelled->cancel();
    // "evilsite.example" ends with the letters of "site.example" but is not a subdomain of it, so
    // a bare suffix comparison would wrongly let it through. "inside.example" matches its plan's
    // host and is refused for the local address it resolves to.
    const QList<std::pair<PlanEntry, std::shared_ptr<CancelToken>>> refused{
        {bare, nullptr},
        {webPlan("site.example", "https://site.example/s?q={q}"), cancelled},
        {webPlan("site.example", "http://127.0.0.1:8080/s?q={q}"), nullptr},
        {webPlan("site.example", "https://evilsite.example/s?q={q}"), nullptr},
        {webPlan("site.example", "file:///etc/passwd"), nullptr},
        {webPlan("inside.example", "https://inside.example/s?q={q}"), nullptr},
    };
    // Matched to the list above by index, so both must be changed together and kept in the same
    // order.
    const QList<SourceFetchFailure> expected{SourceFetchFailure::noRequest, SourceFetchFailure::cancelled,
                                             SourceFetchFailure::noRequest, SourceFetchFailure::noRequest,
                                             SourceFetchFailure::noRequest, SourceFetchFailure::noRequest};
    for (int i = 0; i < refused.size(); ++i) {
        try {
            runTask(fetcher.fetch(refused[i].first, "inn", refused[i].second));
            ADD_FAILURE() << i << ": no failure";
        } catch (const SourceFetchException &e) {
            EXPECT_EQ(e.failure, expected[i]) << i;
        }
    }
    // The scripted answer would have succeeded, so the empty list shows that each refusal came
    // before any page was asked for.
    EXPECT_TRUE(site.pages.isEmpty()) << "nothing was loaded";

    // A posted form goes with its method and filled body.
    PlanEntry form = webPlan("site.example", "https://site.example/search", "POST");
    form.request->body = "keyword={q}";
    runTask(fetcher.fetch(form, "wandering inn"));
    EXPECT_EQ(site.methods.last(), "POST");
    // Only the start is compared, which leaves open how the space in "wandering inn" is encoded.
    // The check for a body comes first because a request may have none.
    EXPECT_TRUE(site.body && site.body->startsWith("keyword=wandering"));
}
