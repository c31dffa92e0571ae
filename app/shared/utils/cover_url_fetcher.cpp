/*
 * Downloads a cover picture into memory and decides its file extension. The signal handlers in
 * fetch only record what happened in a local Transfer and abort the reply; once the reply has
 * finished, the coroutine reads that record and turns it into a CoverUrlException or a result. The
 * bytes are then named by resolveCoverExtension, which ranks their content above the declared type
 * and the address.
 */
#include "shared/utils/cover_url_fetcher.h"

#include "core/network/transfer_limits.h"
#include "core/platform/signal_wait.h"

#include <QCoro/QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

QString coverUrlErrorKindName(CoverUrlErrorKind kind)
{
    switch (kind) {
    case CoverUrlErrorKind::badUrl:
        return QStringLiteral("badUrl");
    case CoverUrlErrorKind::notAnImage:
        return QStringLiteral("notAnImage");
    case CoverUrlErrorKind::tooLarge:
        return QStringLiteral("tooLarge");
    case CoverUrlErrorKind::unreachable:
        return QStringLiteral("unreachable");
    }
    return QString();
}

// m_what is built by toString(), which reads the other two members, so it must stay declared after
// them. Holding the bytes as a member keeps the pointer from what() valid as long as the exception
// lives.
CoverUrlException::CoverUrlException(CoverUrlErrorKind kind, QString detail)
    : m_kind(kind), m_detail(std::move(detail)), m_what(toString().toUtf8())
{
}

QString CoverUrlException::toString() const
{
    QString text = QStringLiteral("CoverUrlException(CoverUrlErrorKind.") + coverUrlErrorKindName(m_kind)
                 + QLatin1Char(')');
    if (!m_detail.isEmpty())
        text += QStringLiteral(": ") + m_detail;
    return text;
}

namespace {
std::optional<QString> sniffImageBytes(const QByteArray &b)
{
    const auto at = [&b](int i) { return static_cast<unsigned char>(b[i]); };
    // Each size check comes first in its condition, so a short body is never indexed past its end.
    if (b.size() >= 3 && at(0) == 0xFF && at(1) == 0xD8 && at(2) == 0xFF)
        return QStringLiteral("jpg");
    if (b.size() >= 8 && b.startsWith(QByteArray::fromHex("89504E470D0A1A0A")))
        return QStringLiteral("png");
    // Bytes 4 to 7 hold the RIFF size, which varies from file to file, so they are skipped.
    if (b.size() >= 12 && b.mid(0, 4) == "RIFF" && b.mid(8, 4) == "WEBP")
        return QStringLiteral("webp");
    // The shared prefix covers both GIF87a and GIF89a.
    if (b.size() >= 6 && b.startsWith("GIF8"))
        return QStringLiteral("gif");
    return std::nullopt;
}

std::optional<QString> extensionOfName(const QString &name)
{
    if (name == QLatin1String("jpg") || name == QLatin1String("jpeg"))
        return QStringLiteral("jpg");
    if (name == QLatin1String("png") || name == QLatin1String("webp") || name == QLatin1String("gif"))
        return name;
    return std::nullopt;
}

// What went wrong on the wire, named as the download's log detail names it.
struct Transfer {
    QByteArray body;
    // Stays 0 until a response status has been seen.
    int status = 0;
    bool connectTimedOut = false;
    bool tooLarge = false;
    // The declared length or the bytes received so far, whichever crossed the limit; it becomes
    // the error's detail.
    qint64 tooLargeCount = 0;
    bool badStatus = false;
};

bool isSuccess(int status)
{
    return status >= 200 && status <= 299;
}
} // namespace

std::optional<QString> resolveCoverExtension(const QByteArray &bytes, const std::optional<QString> &contentType,
                                             const QUrl &uri)
{
    if (const std::optional<QString> sniffed = sniffImageBytes(bytes))
        return sniffed;
    // Parameters and case are dropped: "image/PNG; q=1" is compared as "image/png".
    const QString mediaType =
        contentType ? contentType->section(QLatin1Char(';'), 0, 0).trimmed().toLower() : QString();
    if (mediaType == QLatin1String("image/jpeg") || mediaType == QLatin1String("image/jpg"))
        return QStringLiteral("jpg");
    if (mediaType == QLatin1String("image/png"))
        return QStringLiteral("png");
    if (mediaType == QLatin1String("image/webp"))
        return QStringLiteral("webp");
    if (mediaType == QLatin1String("image/gif"))
        return QStringLiteral("gif");
    // Stops a web page served at an address ending in ".jpg" from passing on its name. Other
    // unlisted types, such as "application/octet-stream", go on to the address.
    if (mediaType.startsWith(QLatin1String("text/")))
        return std::nullopt;
    // The path leaves out the query, so "/a/cover.JPEG?w=200" yields "jpeg" and then "jpg".
    // Without a dot the whole path is compared and matches nothing.
    const QString path = uri.path().toLower();
    return extensionOfName(path.mid(path.lastIndexOf(QLatin1Char('.')) + 1));
}

CoverUrlFetcher::CoverUrlFetcher() : m_network(std::make_unique<QNetworkAccessManager>())
{
    // Redirects are followed as long as they do not drop from https to http.
    m_network->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

CoverUrlFetcher::~CoverUrlFetcher() = default;

QByteArray CoverUrlFetcher::userAgent()
{
    return QByteArrayLiteral("Mozilla/5.0 (compatible; Velmora/1.0; +") + productWebsite.toUtf8() + ')';
}

// The address is taken by value so that the coroutine keeps its own copy across the suspension.
QCoro::Task<CoverUrlResult> CoverUrlFetcher::fetch(QString url)
{
    const QUrl uri(url.trimmed(), QUrl::StrictMode);
    const QString scheme = uri.scheme().toLower();
    if (!uri.isValid() || uri.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        throw CoverUrlException(CoverUrlErrorKind::badUrl, QString());

    QNetworkRequest request(uri);
    request.setHeader(QNetworkRequest::UserAgentHeader, userAgent());
    // This limit is on time without progress; running out cancels the reply, which is reported
    // below as "receiveTimeout".
    request.setTransferTimeout(receiveTimeoutMs);
    Transfer t; // outlives the reply whose handlers write into it
    std::unique_ptr<QNetworkReply> reply(m_network->get(request));
    QNetworkReply *r = reply.get();
    // A server that trickles restarts the transfer time-out with every byte: the floor and a minute in all end it
    // (as an abort, a receive time-out).
    holdToLimits(r, TransferLimits::smallRequest(std::chrono::seconds(60)));

    QTimer connectTimer;
    connectTimer.setSingleShot(true);
    QObject::connect(&connectTimer, &QTimer::timeout, r, [&t, r] {
        // The flag is set before the abort because a connect time-out and a stalled transfer both
        // end in OperationCanceledError; only the flag tells them apart.
        t.connectTimedOut = true;
        r->abort();
    });
    // Once the request is out the connection stands, and the transfer time-out takes over.
    QObject::connect(r, &QNetworkReply::requestSent, &connectTimer, &QTimer::stop);
    QObject::connect(r, &QNetworkReply::metaDataChanged, r, [&t, r] {
        const QVariant status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid())
            return;
        t.status = status.toInt();
        if (t.status >= 300 && t.status <= 399)
            return; // a redirect the client follows; the final answer decides
        if (!isSuccess(t.status)) {
            t.badStatus = true;
            r->abort();
            return;
        }
        // A declared length over the limit ends the download before the body is collected. Exactly
        // 8388608 bytes still passes.
        const QVariant length = r->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > maxBytes) {
            t.tooLarge = true;
            t.tooLargeCount = length.toLongLong();
            r->abort();
        }
    });
    QObject::connect(r, &QNetworkReply::readyRead, r, [&t, r] {
        if (t.tooLarge || t.badStatus)
            return;
        // Draining on every signal lets the limit also catch a body whose length was not declared
        // or was understated.
        t.body += r->readAll();
        if (t.body.size() > maxBytes) {
            // Stop receiving: a body past the limit is refused whatever follows.
            t.tooLarge = true;
            t.tooLargeCount = t.body.size();
            t.body.clear();
            r->abort();
        }
    });
    connectTimer.start(connectTimeoutMs);

    // A reply that has already finished will not emit the signal again, so waiting for it would
    // never end.
    if (!r->isFinished())
        co_await nextSignal(r, &QNetworkReply::finished);
    connectTimer.stop();

    // The handlers' own verdicts come before the reply's error: their aborts also leave
    // OperationCanceledError, which would otherwise be logged as a receive time-out.
    if (t.tooLarge)
        throw CoverUrlException(CoverUrlErrorKind::tooLarge, QString::number(t.tooLargeCount));
    if (t.badStatus || (t.status != 0 && !isSuccess(t.status)))
        throw CoverUrlException(CoverUrlErrorKind::unreachable, QStringLiteral("badResponse ") + QString::number(t.status));
    if (r->error() != QNetworkReply::NoError) {
        QString kind = QStringLiteral("connectionError");
        if (t.connectTimedOut)
            kind = QStringLiteral("connectionTimeout");
        else if (r->error() == QNetworkReply::OperationCanceledError)
            kind = QStringLiteral("receiveTimeout");
        else if (r->error() == QNetworkReply::SslHandshakeFailedError)
            kind = QStringLiteral("badCertificate");
        throw CoverUrlException(CoverUrlErrorKind::unreachable,
                                kind + QLatin1Char(' ') + (t.status ? QString::number(t.status) : QString()));
    }
    // Takes whatever is still buffered after the last readyRead, which is why the size is checked
    // once more below.
    t.body += r->readAll();
    if (t.body.isEmpty())
        throw CoverUrlException(CoverUrlErrorKind::notAnImage, QStringLiteral("empty body"));
    if (t.body.size() > maxBytes)
        throw CoverUrlException(CoverUrlErrorKind::tooLarge, QString::number(t.body.size()));

    // An absent header stays distinct from an empty one, so the error below can say "unknown
    // type".
    const std::optional<QString> contentType =
        r->hasRawHeader("content-type") ? std::optional<QString>(QString::fromUtf8(r->rawHeader("content-type")))
                                        : std::nullopt;
    // The address passed on is the one that was typed, not the one a redirect led to.
    const std::optional<QString> extension = resolveCoverExtension(t.body, contentType, uri);
    if (!extension)
        throw CoverUrlException(CoverUrlErrorKind::notAnImage, contentType.value_or(QStringLiteral("unknown type")));
    co_return CoverUrlResult{t.body, *extension};
}
