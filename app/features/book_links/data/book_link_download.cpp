/*
 * Fetches a web link into a file, working through web pages that stand between the link and the
 * book. Each hop is one transfer that follows redirects itself and enforces size, pace and time
 * limits. The result lands in the destination file and is judged by the format sniffer; if it is
 * no book, the page is searched for the next address and the following hop overwrites the file.
 * Failures leave as exceptions, and the book download then removes the file. The plain web
 * download uses the same transfer but neither checks for a book nor removes anything.
 */
#include "features/book_links/data/book_link_download.h"

#include "core/config/preference_store.h"
#include "core/logging/log.h"
#include "core/network/http_client.h"
#include "core/state/app_scope.h"
#include "features/books/data/book_format_sniffer.h"

#include <QCoro/QCoroNetworkReply>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <QRegularExpression>
#include <QStringDecoder>

// Only the byte cap is read from the store. A missing, zero or negative value keeps the default,
// so a bad setting cannot block every download.
BookLinkDownloadSettings BookLinkDownloadSettings::fromPreferences(const PreferenceStore &store)
{
    BookLinkDownloadSettings settings;
    const std::optional<qint64> stored = store.getInt(kMaxBytesKey);
    if (stored && *stored > 0)
        settings.maxBytes = *stored;
    return settings;
}

BookLinkDownloadSettings BookLinkDownloadSettings::current()
{
    try {
        return fromPreferences(AppScope::instance().prefs());
    } catch (const std::exception &) {
        // Without usable preferences the download goes ahead with the default settings.
        return {};
    }
}

// The gate for every address fetched here: the first link, each redirect and each target found in
// a page. A relative path or a file address without a host fails on the host, and an ftp address
// fails on the scheme.
bool isWebLink(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

bool isBookDownload(const QString &path)
{
    const SniffResult sniff = sniffBookFormat(path);
    if (sniff.kind != SniffResult::Book)
        return false;
    // Plain text is the doubtful case, because an HTML page can pass for it. Other recognised
    // formats are accepted at once, while text is also probed for HTML in its first bytes.
    if (sniff.format != BookFormat::txt)
        return true;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(kHtmlProbeBytes);
    return !looksLikeHtml(head);
}

namespace {

// The expressions are compiled once and shared. The index is not checked and must be 0 to 3, the
// range the loop in extractInterstitialTarget() uses.
const QRegularExpression &pattern(int which)
{
    using O = QRegularExpression::PatternOption;
    const auto options = O::CaseInsensitiveOption | O::DotMatchesEverythingOption;
    // The order is the priority, and group 1 is the address in each. The first two match the same
    // meta tag with its attributes in either order, then comes a refresh tag, then a link
    // containing .epub. In content="0;url=/get/5" of a refresh tag the group holds /get/5.
    static const QRegularExpression patterns[] = {
        QRegularExpression(QStringLiteral(R"(<meta[^>]*\bname=["']book-path["'][^>]*\bcontent=["']([^"']+)["'])"), options),
        QRegularExpression(QStringLiteral(R"(<meta[^>]*\bcontent=["']([^"']+)["'][^>]*\bname=["']book-path["'])"), options),
        QRegularExpression(QStringLiteral(R"(http-equiv=["']?refresh["']?[^>]*?url=([^"'>\s]+))"), options),
        QRegularExpression(QStringLiteral(R"(href=["']([^"']*\.epub[^"']*)["'])"), options),
    };
    return patterns[which];
}

} // namespace

// Finds the address a page leads to, made absolute, or nothing. The first expression that matches
// decides: if its address is unusable the search ends there and later expressions are not tried.
std::optional<QString> extractInterstitialTarget(const QByteArray &page, const QUrl &finalUrl)
{
    if (page.size() > kInterstitialMaxBytes)
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(page);
    // Asked only after decoding, which is what sets it. Bytes that are not valid UTF-8 are not
    // treated as a page.
    if (decoder.hasError())
        return std::nullopt;
    for (int which = 0; which < 4; ++which) {
        const QRegularExpressionMatch match = pattern(which).match(text);
        if (!match.hasMatch())
            continue;
        QString captured = match.captured(1);
        // Attribute values in HTML write & as &amp;, so /get?id=7&amp;f=epub has to become
        // /get?id=7&f=epub before it is parsed. No other entity is translated.
        captured.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
        captured = captured.trimmed();
        // Strict mode refuses an address with characters that should have been escaped, such as a
        // space, instead of repairing it.
        const QUrl relative(captured, QUrl::StrictMode);
        if (!relative.isValid())
            return std::nullopt;
        // Resolved against the address the page finally came from, not the one first asked for. On
        // a page at /a/c/page the target ../b.epub becomes /a/b.epub.
        const QUrl resolved = finalUrl.resolved(relative);
        if (!resolved.isValid())
            return std::nullopt;
        return resolved.toString();
    }
    return std::nullopt;
}

std::optional<QString> extractInterstitialTargetFromFile(const QString &path, const QUrl &finalUrl)
{
    QFile file(path);
    // The size is checked before reading, so a large download that is no page is never loaded into
    // memory.
    if (!file.open(QIODevice::ReadOnly) || file.size() > kInterstitialMaxBytes)
        return std::nullopt;
    return extractInterstitialTarget(file.readAll(), finalUrl);
}

// Makes a readable name from the last non-empty path segment, with book.epub when there is none.
// /get/My%20Book.epub gives "My Book.epub".
QString epubDisplayNameForUrl(const QString &link)
{
    const QUrl url(link);
    if (!url.isValid())
        return QStringLiteral("book.epub");
    // Split while still encoded, so that an escaped slash inside a segment does not count as a
    // separator.
    const QStringList segments = url.path(QUrl::FullyEncoded).split(u'/', Qt::SkipEmptyParts);
    if (segments.isEmpty())
        return QStringLiteral("book.epub");
    const QByteArray decoded = QByteArray::fromPercentEncoding(segments.last().toUtf8());
    const QString text = QString::fromUtf8(decoded);
    // Bytes that are not UTF-8 turn into replacement characters and no longer encode back to the
    // same bytes. %E9.epub fails this test, so the segment is returned still encoded.
    if (text.toUtf8() != decoded)
        return segments.last();
    return text;
}

// Unlike epubDisplayNameForUrl(), this keeps the segment encoded and keeps empty ones: /a/b gives
// b, while /a/b/ gives an empty string. Only an invalid link or an empty path gives no value.
std::optional<QString> lastPathSegmentOfLink(const QString &link)
{
    const QUrl url(link);
    if (!url.isValid())
        return std::nullopt;
    const QString path = url.path(QUrl::FullyEncoded);
    if (path.isEmpty())
        return std::nullopt;
    const QStringList segments = (path.startsWith(u'/') ? path.mid(1) : path).split(u'/');
    if (segments.isEmpty())
        return std::nullopt;
    return segments.last();
}

namespace {

// One GET of a link download, redirects followed here (at most five, each to an http(s) address), the body
// streamed into `destPath` up to the byte cap. Yields the address the body came from.
class LinkTransfer : public QObject
{
public:
    // Five redirects mean at most six requests; a redirect in the sixth answer is refused.
    static constexpr int kMaxRedirects = 5;

    LinkTransfer(QNetworkAccessManager &network, const BookLinkDownloadSettings &settings)
        : m_network(network), m_settings(settings)
    {
    }

    QCoro::Task<WebFileDownload> run(QUrl url, QString referrer, QString destPath, QPointer<CancelToken> cancelToken,
                                     std::function<void(qint64, qint64)> onBytes)
    {
        // Attached to every request error. It is filled once, so after redirects it still names
        // the address first asked for.
        RequestOptions described;
        described.method = QStringLiteral("GET");
        described.path = url.toString();
        for (int redirects = 0;; ++redirects) {
            QNetworkRequest request(url);
            // Qt must not follow redirects by itself, or the target would be fetched before
            // isWebLink() could check it.
            request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
            request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
            request.setRawHeader("User-Agent", kBookDownloadUserAgent.toUtf8());
            if (!referrer.isEmpty())
                request.setRawHeader("Referer", referrer.toUtf8());
            // Deleted later because this coroutine can be resumed from inside a signal of the
            // reply, which must not be destroyed during its own call.
            std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(m_network.get(request),
                                                                            [](QNetworkReply *r) { r->deleteLater(); });
            // A new file object for each request, opened only once a 2xx body is there. Redirect
            // and error answers therefore leave the destination untouched.
            QFile file(destPath);
            bool writing = false;
            std::optional<HttpErrorKind> aborted;
            std::optional<BodyTooLargeError> tooLarge;
            QTimer idle;
            idle.setSingleShot(true);
            // The context of every connection below: it goes before the locals they use, so a late signal of
            // the reply (which is deleted later) reaches nothing.
            QObject scope;
            // The abort is posted, not made inside the signal that asked for it: it ends the transfer, which
            // resumes this coroutine and ends the objects that signal came through.
            const auto abortWith = [&](HttpErrorKind kind) {
                if (!aborted) {
                    aborted = kind;
                    QMetaObject::invokeMethod(reply.get(), &QNetworkReply::abort, Qt::QueuedConnection);
                }
            };
            // Until the answer's head arrives the send time-out runs, then the receive time-out between reads.
            bool receiving = false;
            // The body's pace and the whole transfer's deadline, the same limits every request of the HTTP client has.
            qint64 received = 0;
            TransferPace pace(m_settings.limits, [&] { abortWith(HttpErrorKind::ReceiveTimeout); });
            connect(&idle, &QTimer::timeout, &scope, [&] {
                abortWith(receiving ? HttpErrorKind::ReceiveTimeout : HttpErrorKind::SendTimeout);
            });
            idle.start(m_settings.sendTimeout);
            if (cancelToken) {
                // A token cancelled earlier will not signal again, so its state is checked before
                // connecting.
                if (cancelToken->isCancelled())
                    throw ImportCancelledError();
                connect(cancelToken.data(), &CancelToken::cancelled, &scope, [&] { abortWith(HttpErrorKind::Cancelled); });
            }
            const auto status = [&reply] { return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(); };
            connect(reply.get(), &QNetworkReply::metaDataChanged, &scope, [&] {
                // From here on a silent connection is reported as a receive time-out instead of a
                // send time-out.
                receiving = true;
                idle.start(m_settings.receiveTimeout);
                if (status() >= 200 && status() < 300)
                    pace.headArrived();
                const QVariant declared = reply->header(QNetworkRequest::ContentLengthHeader);
                // A declared length over the cap ends the transfer before any of the body is
                // written.
                if (status() >= 200 && status() < 300 && declared.isValid() && declared.toLongLong() > m_settings.maxBytes) {
                    tooLarge.emplace(m_settings.maxBytes, declared.toLongLong(), true);
                    abortWith(HttpErrorKind::Other);
                }
            });
            connect(reply.get(), &QNetworkReply::readyRead, &scope, [&] {
                idle.start(m_settings.receiveTimeout);
                // Bodies of redirects and errors are not saved. Data can also still arrive between
                // the request to abort and the posted abort, and it is ignored.
                if (status() < 200 || status() >= 300 || aborted)
                    return;
                if (!writing) {
                    writing = file.open(QIODevice::WriteOnly | QIODevice::Truncate);
                    if (!writing) {
                        abortWith(HttpErrorKind::Other);
                        return;
                    }
                }
                // Checked before writing, so the file never grows past the cap. With a cap of
                // 1000, 900 bytes written and 200 waiting, the transfer stops with the file at
                // 900.
                if (file.pos() + reply->bytesAvailable() > m_settings.maxBytes) {
                    tooLarge.emplace(m_settings.maxBytes, file.pos() + reply->bytesAvailable(), false);
                    abortWith(HttpErrorKind::Other);
                    return;
                }
                received += file.write(reply->readAll());
                pace.setReceived(received);
                // Told on every piece written (the reply's own progress signal comes at most ten times a second).
                if (onBytes) {
                    const QVariant declared = reply->header(QNetworkRequest::ContentLengthHeader);
                    // A total of -1 tells the listener that the server declared no length.
                    onBytes(received, declared.isValid() ? declared.toLongLong() : -1);
                }
            });

            co_await reply.get();
            idle.stop();
            pace.stop();

            // Builds the error for this request. A response is attached only when a status
            // arrived, so callers can tell a refusal by the server from a connection that never
            // answered.
            const auto fail = [&](HttpErrorKind kind, const QString &message, std::shared_ptr<const std::exception> error = nullptr) {
                std::optional<HttpResponse> response;
                if (status() > 0) {
                    response.emplace();
                    response->request = described;
                    response->statusCode = status();
                }
                return HttpRequestError(kind, described, std::move(response), message, std::move(error));
            };
            // The specific causes come before the general abort check, because each of them also
            // set aborted. An oversized body is recorded there as Other and would otherwise be
            // reported as a file that cannot be written.
            if (tooLarge)
                throw fail(HttpErrorKind::Other, tooLarge->message(), std::make_shared<BodyTooLargeError>(*tooLarge));
            if (const auto &tooSlow = pace.tooSlow())
                throw fail(HttpErrorKind::ReceiveTimeout, tooSlow->message(), std::make_shared<TransferTooSlowError>(*tooSlow));
            if (const auto &late = pace.pastDeadline())
                throw fail(HttpErrorKind::ReceiveTimeout, late->message(), std::make_shared<TransferDeadlineError>(*late));
            if (aborted) {
                if (*aborted == HttpErrorKind::Cancelled)
                    throw ImportCancelledError();
                if (*aborted == HttpErrorKind::ReceiveTimeout)
                    throw fail(*aborted, QStringLiteral("Receiving took longer than %1 ms.").arg(m_settings.receiveTimeout.count()));
                if (*aborted == HttpErrorKind::SendTimeout)
                    throw fail(*aborted, QStringLiteral("Sending took longer than %1 ms.").arg(m_settings.sendTimeout.count()));
                // Size errors have been thrown above, so the only cause left for Other is that the
                // destination could not be opened.
                throw fail(*aborted, QStringLiteral("Cannot write ") + destPath);
            }
            const int code = status();
            // A 3xx answer without a Location header is not followed and ends as a bad response
            // below. A relative Location is resolved against the address of the current request.
            if (code >= 300 && code < 400 && reply->hasRawHeader("Location")) {
                const QUrl target = url.resolved(QUrl::fromEncoded(reply->rawHeader("Location")));
                if (!isWebLink(target) || redirects >= kMaxRedirects)
                    throw fail(HttpErrorKind::Other, QStringLiteral("A redirect was refused: too many, or not to an http(s) address."));
                url = target;
                continue;
            }
            // Status 0 means that no HTTP answer came at all, so the network error text is used.
            if (code == 0)
                throw fail(HttpErrorKind::ConnectionError, reply->errorString());
            if (code < 200 || code >= 300)
                throw fail(HttpErrorKind::BadResponse, QStringLiteral("The request returned status %1.").arg(code));
            // An empty body never triggers a read, so the file is created here; a successful
            // transfer leaves a file even with zero bytes.
            if (!writing && !file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                throw fail(HttpErrorKind::Other, QStringLiteral("Cannot write ") + destPath);
            // Bytes may remain after the last read signal. They go through the same cap check
            // before being written.
            const QByteArray rest = reply->readAll();
            if (file.pos() + rest.size() > m_settings.maxBytes) {
                const BodyTooLargeError error(m_settings.maxBytes, file.pos() + rest.size(), false);
                throw fail(HttpErrorKind::Other, error.message(), std::make_shared<BodyTooLargeError>(error));
            }
            received += file.write(rest);
            if (onBytes && !rest.isEmpty()) {
                const QVariant declared = reply->header(QNetworkRequest::ContentLengthHeader);
                onBytes(received, declared.isValid() ? declared.toLongLong() : -1);
            }
            // Flushed before returning, so that a failed write surfaces as an error here and the
            // caller can read the complete file by path.
            if (!file.flush())
                throw fail(HttpErrorKind::Other, QStringLiteral("Cannot write ") + destPath);
            co_return WebFileDownload{url, QString::fromLatin1(reply->rawHeader("Content-Type"))};
        }
    }

private:
    QNetworkAccessManager &m_network;
    BookLinkDownloadSettings m_settings;
};

} // namespace

// Repeats fetch, check and page search until the file is a book. Every hop writes to destPath, so
// it holds a book on return and is removed on any exception, cancellation included.
QCoro::Task<void> downloadBookLink(QString link, QString destPath, CancelToken *cancelToken,
                                   std::function<void(double)> onProgress, BookLinkDownloadSettings settings)
{
    // A network manager of its own, ended on the way out, which ends any connection still open. It goes later,
    // not at once: an aborted transfer resumes this coroutine from inside its reply's abort(), and deleting the
    // manager there would delete that reply under its own call.
    std::unique_ptr<QNetworkAccessManager, void (*)(QNetworkAccessManager *)> network(
        new QNetworkAccessManager, [](QNetworkAccessManager *manager) { manager->deleteLater(); });
    // Qt's own transfer time-out is switched off; the timers in LinkTransfer set the limits.
    network->setTransferTimeout(0);
    try {
        QUrl current(link);
        if (!isWebLink(current))
            throw LinkGivesNoBookError(kLinkNotWebReason);
        const QString origin = originOf(current);
        QString referrer = origin.isEmpty() ? link : origin + u'/';
        for (int hop = 0; hop < kMaxInterstitialHops; ++hop) {
            // The running coroutine uses this object's members, so it must stay alive until the
            // fetch has been awaited.
            LinkTransfer transfer(*network, settings);
            auto fetch = transfer.run(current, referrer, destPath, cancelToken, [onProgress](qint64 received, qint64 total) {
                // The transfer fills only the first tenth of the progress scale: 5 MB of 10 MB
                // reports 0.05. Nothing is reported when the length is unknown, and each hop
                // starts again from the bottom.
                if (onProgress && total > 0)
                    onProgress(double(received) / double(total) * 0.1);
            });
            const QUrl finalUrl = (co_await fetch).finalUrl;
            if (isBookDownload(destPath))
                co_return;
            const std::optional<QString> target = extractInterstitialTargetFromFile(destPath, finalUrl);
            // A page that points to the address just requested would only be fetched again, so it
            // counts as giving no book.
            if (!target || *target == current.toString())
                throw LinkGivesNoBookError(kLinkNotABookReason);
            const QUrl next(*target);
            // A download page may point anywhere; only web addresses are fetched.
            if (!isWebLink(next))
                throw LinkGivesNoBookError(kLinkNotABookReason);
            // The page that named the target becomes the referrer of the next request, as when a
            // link is followed in a browser.
            referrer = finalUrl.toString();
            current = next;
        }
        // Reached when the last permitted hop still gave a page. The target found in that page is
        // not fetched.
        throw LinkGivesNoBookError(kLinkGaveUpReason);
    } catch (...) {
        QFile::remove(destPath);
        throw;
    }
}

// One transfer with the same redirect, size and time limits, but without a referrer or a check of
// the content. The network manager is held by reference and must outlive the task. After a failure
// a partly written file can remain at destPath, and the caller has to deal with it.
QCoro::Task<WebFileDownload> downloadWebFile(QNetworkAccessManager &network, QString link, QString destPath,
                                             CancelToken *cancelToken, std::function<void(qint64, qint64)> onBytes,
                                             BookLinkDownloadSettings settings)
{
    const QUrl url(link);
    if (!isWebLink(url))
        throw LinkGivesNoBookError(kLinkNotWebReason);
    LinkTransfer transfer(network, settings);
    auto fetch = transfer.run(url, QString(), destPath, cancelToken, std::move(onBytes));
    co_return co_await fetch;
}
