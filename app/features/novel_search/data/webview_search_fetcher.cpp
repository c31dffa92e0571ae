#include "features/novel_search/data/webview_search_fetcher.h"

#include "core/logging/log.h"
#include "core/network/http_types.h"
#include "features/byo/domain/client_fetch.h"
#include "features/novel_search/data/client_search_fetcher.h"

#include <QUrl>

WebviewSearchFetcher::WebviewSearchFetcher(std::function<HtmlFetcher &()> fetcher) : m_fetcher(std::move(fetcher))
{
    if (!m_fetcher)
        m_fetcher = []() -> HtmlFetcher & { return HtmlFetcher::instance(); };
}

QCoro::Task<FetchedPayload> WebviewSearchFetcher::fetch(PlanEntry plan, QString query, std::shared_ptr<CancelToken> cancel)
{
    const QString host = plan.host;
    if (!plan.request)
        throw SourceFetchException(host, SourceFetchFailure::noRequest);
    if (cancel && cancel->isCancelled())
        throw SourceFetchException(host, SourceFetchFailure::cancelled);
    const QString address = plan.resolveUrl(query);
    const QUrl url(address);
    // The page whose context makes the request holds the site's cookies: it must be the source's own site,
    // never loopback, the local network or another site.
    if (!addressBelongsToHost(url, host))
        throw SourceFetchException(host, SourceFetchFailure::noRequest, QStringLiteral("address not on the source's host"));
    auto allowed = m_policy.check(host, url);
    co_await allowed;
    const QString page = url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo)
                             .toString() + QLatin1Char('/');

    try {
        auto request = m_fetcher().fetchRawFromPageContext(plan.resolveBody(query), plan.request->headers,
                                                           plan.request->method, page, address);
        const WebViewRawResponse response = co_await request;
        if (response.status != 200)
            throw SourceFetchException(host, SourceFetchFailure::upstreamStatus, QString::number(response.status));
        if (response.body.size() > ClientSearchFetcher::kMaxPageBytes)
            throw SourceFetchException(host, SourceFetchFailure::tooLarge, QStringLiteral("%1 bytes").arg(response.body.size()));
        if (!addressBelongsToHost(QUrl(response.finalUrl), host))
            throw SourceFetchException(host, SourceFetchFailure::network, QStringLiteral("answer from another site"));
        FetchedPayload payload;
        payload.host = host;
        payload.status = 200;
        payload.finalUrl = response.finalUrl;
        payload.bytes = response.body;
        payload.contentType = response.contentType;
        co_return payload;
    } catch (const SourceFetchException &) {
        throw;
    } catch (const HtmlFetchTimeoutException &) {
        throw SourceFetchException(host, SourceFetchFailure::timeout);
    } catch (const std::exception &error) {
        logLine("WebviewSearchFetcher", host + QStringLiteral(": ") + QString::fromUtf8(error.what()));
        throw SourceFetchException(host, SourceFetchFailure::network, QString::fromUtf8(error.what()));
    }
}
