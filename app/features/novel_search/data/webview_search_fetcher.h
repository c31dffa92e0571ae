#pragma once

#include "features/novel_search/data/client_search_fetcher.h"
#include "features/novel_search/domain/search_plan.h"

#include <QCoro/QCoroTask>
#include <functional>
#include <memory>

class CancelToken;
class HtmlFetcher;

// Fetches a source's search page from inside the site's own page in the shared hidden browser, so that the
// site's cookies and checks apply. Only addresses on the plan's host (or a subdomain) are loaded or answered.
class WebviewSearchFetcher
{
public:
    // `fetcher` empty: the application's HtmlFetcher.
    explicit WebviewSearchFetcher(std::function<HtmlFetcher &()> fetcher = {});

    // Throws SourceFetchException.
    QCoro::Task<FetchedPayload> fetch(PlanEntry plan, QString query, std::shared_ptr<CancelToken> cancel = nullptr);
    void setAddressPolicy(SearchAddressPolicy policy) { m_policy = std::move(policy); }

private:
    std::function<HtmlFetcher &()> m_fetcher;
    SearchAddressPolicy m_policy;
};
