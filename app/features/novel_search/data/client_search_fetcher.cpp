#include "features/novel_search/data/client_search_fetcher.h"

#include "core/logging/log.h"
#include "core/network/http_client.h"
#include "features/byo/domain/client_fetch.h"
#include "shared/utils/compression_stats.h"

#include <QHostInfo>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>
#include <QCoro/QCoroFuture>

bool isPublicAddress(const QHostAddress &address)
{
    QHostAddress judged = address;
    bool mapped = false;
    const quint32 v4 = address.toIPv4Address(&mapped);
    if (mapped)
        judged = QHostAddress(v4);
    if (judged.isNull() || judged.isLoopback() || judged.isLinkLocal() || judged.isMulticast() || judged.isBroadcast()
        || judged.isUniqueLocalUnicast() || judged.isSiteLocal())
        return false;
    static const QList<QPair<QHostAddress, int>> reserved = {
        QHostAddress::parseSubnet(QStringLiteral("0.0.0.0/8")),      QHostAddress::parseSubnet(QStringLiteral("10.0.0.0/8")),
        QHostAddress::parseSubnet(QStringLiteral("100.64.0.0/10")),  QHostAddress::parseSubnet(QStringLiteral("127.0.0.0/8")),
        QHostAddress::parseSubnet(QStringLiteral("169.254.0.0/16")), QHostAddress::parseSubnet(QStringLiteral("172.16.0.0/12")),
        QHostAddress::parseSubnet(QStringLiteral("192.168.0.0/16")), QHostAddress::parseSubnet(QStringLiteral("224.0.0.0/3")),
        QHostAddress::parseSubnet(QStringLiteral("::/128")),         QHostAddress::parseSubnet(QStringLiteral("fc00::/7")),
        QHostAddress::parseSubnet(QStringLiteral("fe80::/10")),      QHostAddress::parseSubnet(QStringLiteral("ff00::/8"))};
    for (const auto &subnet : reserved)
        if (judged.isInSubnet(subnet))
            return false;
    return true;
}

QCoro::Task<> SearchAddressPolicy::check(QString host, QUrl address) const
{
    const QString name = address.host();
    if (addedByHand && addedByHand(host))
        co_return;
    QList<QHostAddress> found;
    if (QHostAddress literal; literal.setAddress(name)) {
        found << literal;
    } else if (resolve) {
        auto lookup = resolve(name);
        found = co_await lookup;
    } else {
        auto lookup = QtConcurrent::run([name] { return QHostInfo::fromName(name).addresses(); });
        found = co_await lookup;
    }
    if (found.isEmpty())
        throw SourceFetchException(host, SourceFetchFailure::network, QStringLiteral("the source's name does not resolve"));
    for (const QHostAddress &one : std::as_const(found))
        if (!isPublicAddress(one))
            throw SourceFetchException(host, SourceFetchFailure::noRequest, QStringLiteral("address not public"));
}

ClientSearchFetcher::ClientSearchFetcher()
{
    BaseOptions options;
    options.connectTimeout = kTimeout;
    options.sendTimeout = kTimeout;
    options.receiveTimeout = kTimeout;
    options.maxBodyBytes = kMaxPageBytes;
    m_http = std::make_unique<HttpClient>(options);
}

ClientSearchFetcher::~ClientSearchFetcher() = default;

QCoro::Task<FetchedPayload> ClientSearchFetcher::fetch(PlanEntry plan, QString query, std::shared_ptr<CancelToken> cancel)
{
    if (!plan.request)
        throw SourceFetchException(plan.host, SourceFetchFailure::noRequest);
    const QString address = plan.resolveUrl(query);
    // A plan comes from the service, but what it makes the client read must be the source's own site: never
    // loopback, the local network or another site whose page would then be uploaded.
    const QString host = plan.host;
    if (!addressBelongsToHost(QUrl(address), host))
        throw SourceFetchException(host, SourceFetchFailure::noRequest, QStringLiteral("address not on the source's host"));
    auto allowed = m_policy.check(host, QUrl(address));
    co_await allowed;
    const std::optional<QString> body = plan.resolveBody(query);

    RequestOptions request;
    request.method = plan.request->method;
    request.path = address;
    request.responseType = ResponseType::Bytes;
    if (!plan.request->headerValue(QStringLiteral("Accept")))
        request.headers.set(QStringLiteral("Accept"), QStringLiteral("text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8"));
    if (!plan.request->headerValue(QStringLiteral("Accept-Language")))
        request.headers.set(QStringLiteral("Accept-Language"), QStringLiteral("en-US,en;q=0.9"));
    for (const auto &header : plan.request->headers)
        request.headers.set(header.first, header.second);
    request.headers.set(QStringLiteral("User-Agent"), kUserAgent);
    if (body)
        request.rawBody = body->toUtf8();
    // A redirect stays on the host's names (never a bare address), so only a literal address needs judging here.
    const bool byHand = m_policy.addedByHand && m_policy.addedByHand(host);
    request.allowRedirect = [host, byHand](const QUrl &to) {
        if (!addressBelongsToHost(to, host))
            return false;
        QHostAddress literal;
        return byHand || !literal.setAddress(to.host()) || isPublicAddress(literal);
    };
    // A token of its own, cancelled with the caller's.
    auto own = CancelToken::following(cancel);
    request.cancelToken = own;

    try {
        auto send = m_http->fetch(request);
        const HttpResponse response = co_await send;
        if (response.statusCode != 200)
            throw SourceFetchException(host, SourceFetchFailure::upstreamStatus, QString::number(response.statusCode));
        if (response.body.size() > kMaxPageBytes)
            throw SourceFetchException(host, SourceFetchFailure::tooLarge, QStringLiteral("%1 bytes").arg(response.body.size()));
        FetchedPayload payload;
        payload.host = host;
        payload.status = 200;
        payload.finalUrl = response.finalUrl.isValid() ? response.finalUrl.toString() : address;
        payload.bytes = response.body;
        payload.contentType = response.headers.value(QStringLiteral("content-type"));
        co_return payload;
    } catch (const SourceFetchException &) {
        throw;
    } catch (const HttpRequestError &error) {
        if (const auto *tooLarge = error.errorAs<BodyTooLargeError>()) {
            // An announced length over the limit stops the download before the body: its size is not known.
            if (tooLarge->declared())
                throw SourceFetchException(host, SourceFetchFailure::tooLarge, QStringLiteral("aborted mid-download"));
            throw SourceFetchException(host, SourceFetchFailure::tooLarge, QStringLiteral("%1 bytes").arg(tooLarge->size()));
        }
        if (error.kind() == HttpErrorKind::BadResponse && error.response())
            throw SourceFetchException(host, SourceFetchFailure::upstreamStatus, QString::number(error.statusCode()));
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
        logLine("ClientSearchFetcher", host + QStringLiteral(" unexpected: ") + QString::fromUtf8(error.what()));
        throw SourceFetchException(host, SourceFetchFailure::network, QString::fromUtf8(error.what()));
    }
}

namespace {

struct Packed {
    QByteArray b64;
    bool gzip = false;
};

Packed pack(const QByteArray &bytes)
{
    const QByteArray zipped = ByoHtmlService::gzip(bytes);
    if (zipped.size() < bytes.size())
        return {zipped.toBase64(), true};
    return {bytes.toBase64(), false};
}

SearchParseItem finish(const FetchedPayload &payload, const Packed &packed)
{
    SearchParseItem item;
    item.host = payload.host;
    item.status = payload.status;
    item.finalUrl = payload.finalUrl;
    item.contentType = payload.contentType;
    item.encoding = packed.gzip ? QStringLiteral("gzip") : QStringLiteral("identity");
    item.bodyB64 = QString::fromLatin1(packed.b64);
    if (packed.gzip)
        CompressionStats::recordCompressed(payload.host, payload.bytes.size(), QStringLiteral("search/parse"), packed.b64.size());
    else
        CompressionStats::recordRaw(payload.host, payload.bytes.size(), QStringLiteral("search/parse"), QStringLiteral("gzip was no smaller"));
    return item;
}

} // namespace

SearchParseItem packageForParseNow(const FetchedPayload &payload)
{
    return finish(payload, pack(payload.bytes));
}

QCoro::Task<SearchParseItem> packageForParse(FetchedPayload payload)
{
    if (payload.bytes.size() <= kPackOnWorkerAbove)
        co_return packageForParseNow(payload);
    const QByteArray bytes = payload.bytes;
    auto work = QtConcurrent::run([bytes] { return pack(bytes); });
    const Packed packed = co_await work;
    co_return finish(payload, packed);
}
