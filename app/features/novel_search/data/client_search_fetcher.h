#pragma once

#include "features/novel_search/domain/search_plan.h"

#include <QCoro/QCoroTask>
#include <QHostAddress>
#include <QList>
#include <functional>
#include <memory>

class CancelToken;
class HttpClient;

// Whether an address is on the public internet: not loopback, link-local, private, shared, multicast,
// broadcast or unspecified (IPv4 inside IPv6 judged as IPv4).
bool isPublicAddress(const QHostAddress &address);

// Where a plan may send the client: only to public addresses, judged after the host name is resolved, except
// for a source the user added by hand (a site of their own network is theirs to search).
struct SearchAddressPolicy {
    // Empty: no source counts as added by hand.
    std::function<bool(const QString &host)> addedByHand;
    // Empty: the system's resolver (on a worker thread).
    std::function<QCoro::Task<QList<QHostAddress>>(QString name)> resolve;

    // Throws SourceFetchException (noRequest) for an address that may not be fetched for `host`.
    QCoro::Task<> check(QString host, QUrl address) const;
};

// Fetches a source's search page over plain HTTP on a client of its own (no cookies shared with the embedded
// browser, no account token): 5 s time-outs, at most 5 redirects, pages of at most 512 KiB. The address and
// every redirect must stay on the plan's host or a subdomain of it, and the address must pass the policy.
class ClientSearchFetcher
{
public:
    static constexpr qint64 kMaxPageBytes = 524288;
    static constexpr std::chrono::milliseconds kTimeout{5000};
    static inline const QString kUserAgent = QStringLiteral(
        "Mozilla/5.0 (Linux; Android 14; Pixel 7) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/126.0.0.0 Mobile Safari/537.36");

    ClientSearchFetcher();
    virtual ~ClientSearchFetcher();

    // Throws SourceFetchException.
    virtual QCoro::Task<FetchedPayload> fetch(PlanEntry plan, QString query, std::shared_ptr<CancelToken> cancel);
    HttpClient &http() { return *m_http; }
    void setAddressPolicy(SearchAddressPolicy policy) { m_policy = std::move(policy); }

private:
    std::unique_ptr<HttpClient> m_http;
    SearchAddressPolicy m_policy;
};

// A page packed for the parse endpoint: gzip when strictly smaller, base64; pages over 64 KiB are compressed
// on a worker thread. Recorded in the compression statistics under "search/parse".
inline constexpr qsizetype kPackOnWorkerAbove = 65536;
QCoro::Task<SearchParseItem> packageForParse(FetchedPayload payload);
SearchParseItem packageForParseNow(const FetchedPayload &payload);
