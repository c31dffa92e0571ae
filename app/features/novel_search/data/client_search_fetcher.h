#pragma once

#include "core/network/http_types.h"
#include "features/novel_search/domain/search_plan.h"

#include <QCoro/QCoroTask>
#include <QHostAddress>
#include <QList>
#include <functional>
#include <memory>

class CancelToken;
class HttpClient;

// Whether an address is on the public internet: outside every special-purpose range (this network, private,
// shared, loopback, link-local, protocol assignments, documentation, benchmarking, 6to4 relay, multicast,
// reserved, broadcast; IPv6 outside global unicast, unique-local, discard, the IETF block, documentation). An
// address that carries an IPv4 one (IPv4-mapped, NAT64's well-known prefix, 6to4) is judged by that address.
bool isPublicAddress(const QHostAddress &address);

// Where a plan may send the client: only to public addresses, judged on the addresses the host name resolves
// to, and the request then goes to one of those very addresses (a name looked up twice may answer
// differently the second time). A source the user added by hand is exempt: a site of their own network is
// theirs to search.
struct SearchAddressPolicy {
    // Empty: no source counts as added by hand.
    std::function<bool(const QString &host)> addedByHand;
    // Empty: the system's resolver (on a worker thread).
    std::function<QCoro::Task<QList<QHostAddress>>(QString name)> resolve;
    // Empty: isPublicAddress. Tests let a loopback address stand in for a public one.
    std::function<bool(const QHostAddress &)> isPublic;

    // The addresses a request for `address` may connect to, in the order to try (IPv4 first): the address
    // itself when it is one, else what its name resolves to, all of which must be public. Empty for a source
    // added by hand, whose requests go by name. Throws SourceFetchException: noRequest for an address that is
    // not public, network for a name that does not resolve.
    QCoro::Task<QList<QHostAddress>> pin(QString host, QUrl address) const;
    // The same judgement for a fetcher that cannot choose the address it connects to.
    QCoro::Task<> check(QString host, QUrl address) const;
};

// Fetches a source's search page over plain HTTP on a client of its own (no cookies shared with the embedded
// browser, no account token): 5 s time-outs, at most 5 redirects, pages of at most 512 KiB. The address and
// every redirect must stay on the plan's host or a subdomain of it and pass the policy before it is
// requested, and each request connects to an address the policy pinned.
class ClientSearchFetcher
{
public:
    static constexpr qint64 kMaxPageBytes = 524288;
    static constexpr int kMaxRedirects = 5;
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
    // Sends to the pinned addresses in turn while a connection cannot be made; by name when there are none.
    QCoro::Task<HttpResponse> send(RequestOptions request, QList<QHostAddress> addresses);

    std::unique_ptr<HttpClient> m_http;
    SearchAddressPolicy m_policy;
};

// A page packed for the parse endpoint: gzip when strictly smaller, base64; pages over 64 KiB are compressed
// on a worker thread. Recorded in the compression statistics under "search/parse".
inline constexpr qsizetype kPackOnWorkerAbove = 65536;
QCoro::Task<SearchParseItem> packageForParse(FetchedPayload payload);
SearchParseItem packageForParseNow(const FetchedPayload &payload);
