#pragma once

#include "core/network/http_types.h"
#include "features/discover/data/discover_repository.h"

#include <QCoro/QCoroTimer>
#include <QMap>
#include <stdexcept>

// A source's pages and hits, each answered after a short pause so that calls can overlap. Members are
// returned as copies: `co_return member;` binds QCoro's forwarding `return_value`, which moves the member out
// and leaves the next call an empty answer.
class ScriptedDiscoverRepository : public DiscoverRepository
{
public:
    QMap<int, BrowsePage> pages;
    int failPageOnce = 0;
    QList<int> browseCalls;
    QStringList browseSources;
    QList<NovelSearchResult> hits;
    bool failSearch = false;
    QStringList searchCalls;
    QList<SourceModel> sources;
    // The next browse or search fails as the network does with no connection: no answer, the host unknown.
    bool offlineOnce = false;

    void failIfOffline(const QString &path)
    {
        if (!offlineOnce)
            return;
        offlineOnce = false;
        RequestOptions request;
        request.method = QStringLiteral("GET");
        request.path = QStringLiteral("https://royalroad.example") + path;
        throw HttpRequestError(HttpErrorKind::ConnectionError, request, std::nullopt, QStringLiteral("Host royalroad.example not found"));
    }

    QCoro::Task<QList<SourceModel>> getSources(bool) override { co_return QList<SourceModel>(sources); }

    QCoro::Task<BrowsePage> browse(QString sourceId, int page) override
    {
        browseCalls << page;
        browseSources << sourceId;
        auto pause = QCoro::sleepFor(std::chrono::milliseconds(10));
        co_await pause;
        failIfOffline(QStringLiteral("/fictions?page=%1").arg(page));
        if (page == failPageOnce) {
            failPageOnce = 0;
            throw std::runtime_error(QStringLiteral("page %1 unavailable").arg(page).toStdString());
        }
        co_return pages.value(page);
    }
    QCoro::Task<QList<NovelSearchResult>> searchSource(QString, QString query) override
    {
        searchCalls << query;
        auto pause = QCoro::sleepFor(std::chrono::milliseconds(10));
        co_await pause;
        failIfOffline(QStringLiteral("/search?q=") + query);
        if (failSearch)
            throw std::runtime_error("search unavailable");
        co_return QList<NovelSearchResult>(hits);
    }
};
