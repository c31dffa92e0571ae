/*
 * Downloads a source's search page as a plan describes it and packs the bytes for the parse
 * request. `fetch` checks that the address belongs to the source's host, then loops: `pin`
 * resolves and judges the name, `send` connects to the addresses it returned, and a redirect goes
 * through the same checks before it is followed. Hosts added by hand skip the address judgement
 * but not the host check. `packageForParse` then turns the payload into a base64 item, gzipped
 * when that is smaller, and records the sizes.
 */
#include "features/novel_search/data/client_search_fetcher.h"

#include "core/logging/log.h"
#include "core/network/http_client.h"
#include "features/byo/domain/client_fetch.h"
#include "shared/utils/compression_stats.h"

#include <QHostInfo>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>
#include <QCoro/QCoroFuture>

namespace {

using Subnet = QPair<QHostAddress, int>;

QList<Subnet> subnets(std::initializer_list<const char *> texts)
{
    QList<Subnet> out;
    for (const char *text : texts)
        out << QHostAddress::parseSubnet(QString::fromLatin1(text));
    return out;
}

bool inAny(const QHostAddress &address, const QList<Subnet> &list)
{
    for (const Subnet &subnet : list)
        if (address.isInSubnet(subnet))
            return true;
    return false;
}

// Reads `at` to `at + 3` in network order, so `at` may be at most 12. The casts come before the
// shifts because a byte of 128 or more moved up 24 bits does not fit a signed int.
QHostAddress ipv4At(const Q_IPV6ADDR &bytes, int at)
{
    return QHostAddress(quint32(bytes[at]) << 24 | quint32(bytes[at + 1]) << 16 | quint32(bytes[at + 2]) << 8
                        | quint32(bytes[at + 3]));
}

bool isRedirect(int status)
{
    // Other 3xx answers, such as 304, are not followed; `fetch` reports them as an upstream
    // status.
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

} // namespace

// An IPv6 address that carries an IPv4 one is judged by the inner address. That call gets an IPv4
// address, so the recursion is one level deep. An address of neither protocol, such as a null one,
// is not public.
bool isPublicAddress(const QHostAddress &address)
{
    if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        const Q_IPV6ADDR bytes = address.toIPv6Address();
        bool zeroes = true;
        for (int i = 0; i < 10; ++i)
            zeroes = zeroes && bytes[i] == 0;
        if (zeroes && bytes[10] == 0xff && bytes[11] == 0xff)
            return isPublicAddress(ipv4At(bytes, 12));
        // NAT64 and 6to4 reach the IPv4 address they carry.
        static const Subnet nat64 = QHostAddress::parseSubnet(QStringLiteral("64:ff9b::/96"));
        static const Subnet sixToFour = QHostAddress::parseSubnet(QStringLiteral("2002::/16"));
        // The last four bytes count here: 64:ff9b::7f00:1 ends in 7f 00 00 01 and is judged as
        // 127.0.0.1.
        if (address.isInSubnet(nat64))
            return isPublicAddress(ipv4At(bytes, 12));
        // The IPv4 address follows the two prefix bytes: 2002:c0a8:101:: is judged as 192.168.1.1.
        // This has to precede the global test, since 2002::/16 lies inside 2000::/3 and would pass
        // it.
        if (address.isInSubnet(sixToFour))
            return isPublicAddress(ipv4At(bytes, 2));
        // Everything outside global unicast is reserved, local or multicast.
        static const Subnet global = QHostAddress::parseSubnet(QStringLiteral("2000::/3"));
        static const QList<Subnet> special = subnets({"2001::/23", "2001:db8::/32", "3fff::/20"});
        return address.isInSubnet(global) && !inAny(address, special);
    }
    if (address.protocol() != QAbstractSocket::IPv4Protocol)
        return false;
    static const QList<Subnet> special = subnets({
        "0.0.0.0/8",       "10.0.0.0/8",      "100.64.0.0/10",   "127.0.0.0/8",     "169.254.0.0/16",
        "172.16.0.0/12",   "192.0.0.0/24",    "192.0.2.0/24",    "192.31.196.0/24", "192.52.193.0/24",
        "192.88.99.0/24",  "192.168.0.0/16",  "192.175.48.0/24", "198.18.0.0/15",   "198.51.100.0/24",
        "203.0.113.0/24",  "224.0.0.0/3", // multicast, reserved and broadcast
    });
    return !inAny(address, special);
}

// Returns the addresses a request may connect to, IPv4 first and without repeats. An empty list
// means a host added by hand, with no restriction; a name that resolves to nothing throws instead,
// so the two cases stay apart.
QCoro::Task<QList<QHostAddress>> SearchAddressPolicy::pin(QString host, QUrl address) const
{
    if (addedByHand && addedByHand(host))
        co_return QList<QHostAddress>();
    const QString name = address.host();
    QList<QHostAddress> found;
    if (QHostAddress literal; literal.setAddress(name)) {
        found << literal;
    } else if (resolve) {
        auto lookup = resolve(name);
        found = co_await lookup;
    } else {
        // `fromName` blocks until the lookup ends, so it runs on a pool thread with its own copy
        // of the name.
        auto lookup = QtConcurrent::run([name] { return QHostInfo::fromName(name).addresses(); });
        found = co_await lookup;
    }
    if (found.isEmpty())
        throw SourceFetchException(host, SourceFetchFailure::network, QStringLiteral("the source's name does not resolve"));
    QList<QHostAddress> ordered;
    // The first pass already judges each address, so a single one that is not public refuses the
    // whole name. Found as IPv6 A, IPv4 B, IPv4 C, the order becomes B, C, A.
    for (const bool v4 : {true, false})
        for (const QHostAddress &one : std::as_const(found)) {
            if (!(isPublic ? isPublic(one) : isPublicAddress(one)))
                throw SourceFetchException(host, SourceFetchFailure::noRequest, QStringLiteral("address not public"));
            if ((one.protocol() == QAbstractSocket::IPv4Protocol) == v4 && !ordered.contains(one))
                ordered << one;
        }
    co_return ordered;
}

// The same judgement for callers that need no address list: it returns quietly or throws what
// `pin` throws.
QCoro::Task<> SearchAddressPolicy::check(QString host, QUrl address) const
{
    auto pinning = pin(std::move(host), std::move(address));
    co_await pinning;
}

ClientSearchFetcher::ClientSearchFetcher()
{
    BaseOptions options;
    options.connectTimeout = kTimeout;
    options.sendTimeout = kTimeout;
    options.receiveTimeout = kTimeout;
    options.limits = TransferLimits::smallRequest(4 * kTimeout);
    options.maxBodyBytes = kMaxPageBytes;
    m_http = std::make_unique<HttpClient>(options);
}

ClientSearchFetcher::~ClientSearchFetcher() = default;

// `request` is a copy, so the address set on it does not carry over to the caller's next redirect.
QCoro::Task<HttpResponse> ClientSearchFetcher::send(RequestOptions request, QList<QHostAddress> addresses)
{
    // An empty list gives one attempt with no address set. With three addresses, connection errors
    // lead from index 0 to 1 to 2, and the last error is thrown. A timeout is thrown at once,
    // without trying the next address.
    for (qsizetype i = 0;; ++i) {
        if (!addresses.isEmpty())
            request.connectTo = addresses[i];
        // After the try block exactly one of these two is set, which is why `failure` can be read
        // without a test once `answer` is ruled out.
        std::optional<HttpResponse> answer;
        std::optional<HttpRequestError> failure;
        try {
            auto sending = m_http->fetch(request);
            answer = co_await sending;
        } catch (const HttpRequestError &error) {
            // Every status is an answer here: the caller follows redirects and judges the rest.
            if (error.kind() == HttpErrorKind::BadResponse && error.response())
                answer = *error.response();
            else
                failure = error;
        }
        if (answer)
            co_return std::move(*answer);
        // The next address of the name, while this one cannot even be connected to.
        if (failure->kind() != HttpErrorKind::ConnectionError || i + 1 >= addresses.size())
            throw std::move(*failure);
    }
}

QCoro::Task<FetchedPayload> ClientSearchFetcher::fetch(PlanEntry plan, QString query, std::shared_ptr<CancelToken> cancel)
{
    if (!plan.request)
        throw SourceFetchException(plan.host, SourceFetchFailure::noRequest);
    // A plan comes from the service, but what it makes the client read must be the source's own site: never
    // loopback, the local network or another site whose page would then be uploaded.
    const QString host = plan.host;
    QUrl at(plan.resolveUrl(query));
    if (!addressBelongsToHost(at, host))
        throw SourceFetchException(host, SourceFetchFailure::noRequest, QStringLiteral("address not on the source's host"));
    const std::optional<QString> body = plan.resolveBody(query);

    RequestOptions request;
    request.method = plan.request->method;
    request.responseType = ResponseType::Bytes;
    // The loop below follows redirects itself; if the client did, the new address would skip the
    // host, scheme and address checks.
    request.followRedirects = false;
    if (!plan.request->headerValue(QStringLiteral("Accept")))
        request.headers.set(QStringLiteral("Accept"), QStringLiteral("text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8"));
    if (!plan.request->headerValue(QStringLiteral("Accept-Language")))
        request.headers.set(QStringLiteral("Accept-Language"), QStringLiteral("en-US,en;q=0.9"));
    for (const auto &header : plan.request->headers)
        request.headers.set(header.first, header.second);
    // Set after the plan's headers, so it replaces a User-Agent the plan may bring.
    request.headers.set(QStringLiteral("User-Agent"), kUserAgent);
    if (body)
        request.rawBody = body->toUtf8();
    // A token of its own, cancelled with the caller's.
    auto own = CancelToken::following(cancel);
    request.cancelToken = own;

    try {
        // Each address, the first and every redirect's, is judged on what its name resolves to, and the
        // request goes to those addresses only.
        for (int redirects = 0;; ++redirects) {
            // Repeated on each round because a redirect may name another host of the same source.
            // `send` gets the very list that was judged, as a second lookup could answer
            // differently.
            auto pinning = m_policy.pin(host, at);
            const QList<QHostAddress> addresses = co_await pinning;
            request.path = at.toString(QUrl::FullyEncoded);
            auto sending = send(request, addresses);
            const HttpResponse response = co_await sending;
            const std::optional<QString> location = response.headers.value(QStringLiteral("location"));
            // A redirect status without a Location header falls through to the status check and is
            // reported as, say, 302.
            if (isRedirect(response.statusCode) && location) {
                // `redirects` counts those already followed: were the limit 5, five would be
                // followed and the sixth refused.
                if (redirects >= kMaxRedirects)
                    throw SourceFetchException(host, SourceFetchFailure::network, QStringLiteral("too many redirects"));
                // Location may be relative: `/list` keeps the current scheme and host.
                const QUrl next = at.resolved(QUrl(*location));
                if (at.scheme().toLower() == QLatin1String("https") && next.scheme().toLower() != QLatin1String("https"))
                    throw SourceFetchException(host, SourceFetchFailure::noRequest, QStringLiteral("redirect to plain http"));
                if (!addressBelongsToHost(next, host))
                    throw SourceFetchException(host, SourceFetchFailure::noRequest, QStringLiteral("redirect off the source's host"));
                // As browsers do: a 303, and a 301 or 302 after a POST, fetch the new address without the body.
                if ((response.statusCode == 303 && request.method != QLatin1String("HEAD"))
                    || ((response.statusCode == 301 || response.statusCode == 302) && request.method == QLatin1String("POST"))) {
                    // The change lasts for the later rounds: a POST answered by 302 and then 307
                    // stays a GET. A 307 or 308 on its own repeats the method and body.
                    request.method = QStringLiteral("GET");
                    request.rawBody.clear();
                    request.headers.remove(QStringLiteral("Content-Type"));
                }
                at = next;
                continue;
            }
            // Other success codes, such as 204, are refused too.
            if (response.statusCode != 200)
                throw SourceFetchException(host, SourceFetchFailure::upstreamStatus, QString::number(response.statusCode));
            if (response.body.size() > kMaxPageBytes)
                throw SourceFetchException(host, SourceFetchFailure::tooLarge, QStringLiteral("%1 bytes").arg(response.body.size()));
            FetchedPayload payload;
            payload.host = host;
            payload.status = 200;
            // The address reached after the redirects, which may differ from the plan's.
            payload.finalUrl = at.toString();
            payload.bytes = response.body;
            payload.contentType = response.headers.value(QStringLiteral("content-type"));
            co_return payload;
        }
    } catch (const SourceFetchException &) {
        // Keeps the failure kind chosen above; the general handler could otherwise turn it into a
        // network failure.
        throw;
    } catch (const HttpRequestError &error) {
        // Tested before the kind, so that an oversized body is not reported as a plain network
        // failure.
        if (const auto *tooLarge = error.errorAs<BodyTooLargeError>()) {
            // An announced length over the limit stops the download before the body: its size is not known.
            if (tooLarge->declared())
                throw SourceFetchException(host, SourceFetchFailure::tooLarge, QStringLiteral("aborted mid-download"));
            throw SourceFetchException(host, SourceFetchFailure::tooLarge, QStringLiteral("%1 bytes").arg(tooLarge->size()));
        }
        switch (error.kind()) {
        case HttpErrorKind::ConnectionTimeout:
        case HttpErrorKind::SendTimeout:
        case HttpErrorKind::ReceiveTimeout:
            throw SourceFetchException(host, SourceFetchFailure::timeout, error.message());
        case HttpErrorKind::Cancelled:
            throw SourceFetchException(host, SourceFetchFailure::cancelled, error.message());
        default:
            throw SourceFetchException(host, SourceFetchFailure::network, error.message());
        }
    } catch (const std::exception &error) {
        // Logged because the exception's type is lost when it becomes a network failure.
        logLine("ClientSearchFetcher", host + QStringLiteral(" unexpected: ") + QString::fromUtf8(error.what()));
        throw SourceFetchException(host, SourceFetchFailure::network, QString::fromUtf8(error.what()));
    }
}

namespace {

struct Packed {
    QByteArray b64;
    bool gzip = false;
};

// Gzip is kept only when strictly smaller, since its header and trailer can make a tiny page grow.
// Shrinking 1000 bytes to 400 gives 536 base64 characters instead of 1336. It works on its
// argument alone, so it can run on a worker.
Packed pack(const QByteArray &bytes)
{
    const QByteArray zipped = ByoHtmlService::gzip(bytes);
    if (zipped.size() < bytes.size())
        return {zipped.toBase64(), true};
    return {bytes.toBase64(), false};
}

// Records statistics besides building the item, so call it once per packed page; `packageForParse`
// runs it after the await, not inside the worker.
SearchParseItem finish(const FetchedPayload &payload, const Packed &packed)
{
    SearchParseItem item;
    item.host = payload.host;
    item.status = payload.status;
    item.finalUrl = payload.finalUrl;
    item.contentType = payload.contentType;
    item.encoding = packed.gzip ? QStringLiteral("gzip") : QStringLiteral("identity");
    item.bodyB64 = QString::fromLatin1(packed.b64);
    // The compressed figure is the base64 length: 300 gzipped bytes count as 400.
    if (packed.gzip)
        CompressionStats::recordCompressed(payload.host, payload.bytes.size(), QStringLiteral("search/parse"), packed.b64.size());
    else
        CompressionStats::recordRaw(payload.host, payload.bytes.size(), QStringLiteral("search/parse"), QStringLiteral("gzip was no smaller"));
    return item;
}

} // namespace

// Compresses on the calling thread, which waits for it whatever the page's size.
SearchParseItem packageForParseNow(const FetchedPayload &payload)
{
    return finish(payload, pack(payload.bytes));
}

QCoro::Task<SearchParseItem> packageForParse(FetchedPayload payload)
{
    // A page of exactly the threshold is still packed here; only larger ones are worth a trip to a
    // worker.
    if (payload.bytes.size() <= kPackOnWorkerAbove)
        co_return packageForParseNow(payload);
    // The lambda captures this QByteArray by value, which shares the data instead of copying it
    // and keeps it alive for the worker.
    const QByteArray bytes = payload.bytes;
    auto work = QtConcurrent::run([bytes] { return pack(bytes); });
    const Packed packed = co_await work;
    co_return finish(payload, packed);
}
