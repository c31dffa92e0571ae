/*
 * Downloads a page with one plain GET and passes its text on only if it survives a chain of
 * checks. The address is checked before anything is sent, then the wait, the status, the content
 * type, the raw bytes and finally the decoded text, so the cheaper tests come first. Failing any
 * of them gives an empty optional, and the caller is not told which one it was. RecipePageFetcher
 * wraps this with timing and a log line.
 */
#include "features/byo/data/html_snoop.h"

#include "core/logging/log.h"
#include "core/network/http_types.h"
#include "core/state/app_scope.h"
#include "features/byo/domain/client_fetch.h"
#include "shared/utils/source_url.h"

#include <QCoro/QCoroNetworkReply>
#include <QElapsedTimer>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace {

const QString kSnoopTag = QStringLiteral("HtmlSnoop");
const QByteArray kUserAgent = "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) "
                              "Chrome/120.0 Safari/537.36";

bool textualType(const QString &contentType)
{
    // Parameters are cut off first: "Text/HTML; charset=utf-8" becomes "text/html". A missing type
    // passes, which leaves the decision to the NUL check on the body.
    const QString type = contentType.section(QLatin1Char(';'), 0, 0).trimmed().toLower();
    return type.isEmpty() || type.startsWith(QLatin1String("text/")) || type.contains(QLatin1String("html"))
           || type.contains(QLatin1String("xml")) || type.contains(QLatin1String("json"));
}

} // namespace

HtmlSnoop &HtmlSnoop::instance()
{
    return AppScope::instance().get<HtmlSnoop>();
}

std::unique_ptr<HtmlSnoop> HtmlSnoop::create(AppScope &)
{
    return std::make_unique<HtmlSnoop>();
}

bool HtmlSnoop::looksLikeChallenge(const QString &html)
{
    // Markers of the interstitial pages sites put in front of a page while they check the visitor.
    static const char *const kMarkers[] = {
        "<title>Just a moment...</title>", "challenge-platform", "cf-chl-", "cf-browser-verification",
        "Checking your browser before accessing", "<title>Attention Required!",
    };
    // Only the first 65536 characters are searched, which bounds the cost on large pages; a marker
    // further down does not count.
    const QStringView head = QStringView(html).left(65536);
    for (const char *marker : kMarkers) {
        if (head.contains(QLatin1String(marker), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

QCoro::Task<std::optional<QString>> HtmlSnoop::tryFetch(QString url)
{
    const QUrl address(normalizeSourceUrl(url));
    const QString scheme = address.scheme().toLower();
    if (!address.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || address.host().isEmpty()) {
        logLine(kSnoopTag, QStringLiteral("refused (not http/https): ") + addressForLog(url).left(200));
        co_return std::nullopt;
    }
    QNetworkRequest request(address);
    request.setHeader(QNetworkRequest::UserAgentHeader, kUserAgent);
    request.setRawHeader("Accept", "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8");
    // Redirects from http to https are followed, but one from https down to http ends the request
    // with an error.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(kMaxRedirects);
    request.setTransferTimeout(int(kTimeout.count()));
    std::unique_ptr<QNetworkReply> reply(m_network.get(request));
    // The transfer timeout above concerns a stalled transfer, while this wait limits the whole
    // request to 15 seconds, so a reply that keeps trickling in is cut off too. The reply is still
    // unfinished in that case and is aborted below.
    co_await qCoro(reply.get()).waitForFinished(kTimeout);
    if (!reply->isFinished()) {
        reply->abort();
        co_return std::nullopt;
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A reply without an HTTP status, such as a failed connection, reads as status 0 and is turned
    // away here as well.
    if (reply->error() != QNetworkReply::NoError || status < 200 || status > 299) {
        logLine(kSnoopTag, QStringLiteral("%1 → status %2 %3").arg(address.host()).arg(status).arg(reply->errorString()));
        co_return std::nullopt;
    }
    if (!textualType(reply->header(QNetworkRequest::ContentTypeHeader).toString()))
        co_return std::nullopt;
    const QByteArray body = reply->readAll();
    // A NUL byte among the first 1024 marks the body as binary, whatever type the server declared.
    if (body.left(1024).contains('\0'))
        co_return std::nullopt;
    const QString text = QString::fromUtf8(body);
    // The cap counts UTF-16 units after decoding, not bytes received; a text of exactly 10485760
    // units still passes.
    if (text.size() > ByoHtmlService::kMaxHtmlChars || looksLikeChallenge(text))
        co_return std::nullopt;
    co_return text;
}

RecipePageFetcher &RecipePageFetcher::instance()
{
    return AppScope::instance().get<RecipePageFetcher>();
}

std::unique_ptr<RecipePageFetcher> RecipePageFetcher::create(AppScope &)
{
    return std::make_unique<RecipePageFetcher>();
}

QCoro::Task<std::optional<QString>> RecipePageFetcher::fetch(QString url)
{
    QElapsedTimer timer;
    timer.start();
    auto snoop = HtmlSnoop::instance().tryFetch(url);
    const std::optional<QString> html = co_await snoop;
    logLine(QStringLiteral("RecipePageFetcher"), QStringLiteral("%1 → %2 chars %3ms")
                                                     .arg(addressForLog(url), html ? QString::number(html->size()) : QStringLiteral("null"),
                                                          QString::number(timer.elapsed())));
    co_return html;
}
