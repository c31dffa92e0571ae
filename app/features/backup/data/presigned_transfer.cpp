/*
 * Moves file bytes to and from presigned storage addresses, and tries uploads again when a failure
 * may be temporary. putWhole and putPart both run putOnce inside withRetries, and each attempt
 * opens its own window of the file and builds a new request. putOnce reports a failed exchange as
 * StorageAttemptFailed, which withRetries either repeats or turns into a CloudBackupException; a
 * CloudBackupException thrown directly ends the transfer at once. Downloads are not repeated here.
 * Upload and download addresses alike must pass isAllowedStorageAddress before a request is made.
 */
#include "features/backup/data/presigned_transfer.h"

#include "core/logging/log.h"
#include "core/platform/clock.h"
#include "core/state/app_scope.h"

#include <QCoro/QCoroNetworkReply>
#include <QFile>
#include <QHostAddress>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <memory>

namespace {

void logTransfer(const QString &message)
{
    logLine(QStringLiteral("PresignedTransfer"), message);
}

// A read-only window [start, end) of a file, so a part streams from disk.
class FileRange : public QIODevice
{
public:
    FileRange(const QString &path, qint64 start, qint64 end) : m_file(path), m_start(start), m_end(end) {}

    bool openRange()
    {
        // The range is checked against the file's present size, so a file that has shrunk since
        // the range was worked out is refused before anything is sent. An empty range, with start
        // equal to end, is allowed.
        if (!m_file.open(QIODevice::ReadOnly) || m_end < m_start || m_end > m_file.size() || !m_file.seek(m_start))
            return false;
        return open(QIODevice::ReadOnly);
    }
    bool isSequential() const override { return false; }
    // Readers see positions relative to the window: in [5242880, 10485760) position 0 is file byte
    // 5242880, and the size is 5242880.
    qint64 size() const override { return m_end - m_start; }
    bool seek(qint64 pos) override
    {
        // Two positions have to move together, the file's own offset and the one the base class
        // keeps along with its read buffer.
        if (pos < 0 || pos > size() || !m_file.seek(m_start + pos))
            return false;
        return QIODevice::seek(pos);
    }
    bool reset() override { return seek(0); }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        // Without this limit a read near the end would run on into the next part. At m_end reads
        // return 0.
        const qint64 left = m_end - m_file.pos();
        if (left <= 0)
            return 0;
        return m_file.read(data, std::min(maxSize, left));
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QFile m_file;
    qint64 m_start;
    qint64 m_end;
};

// Thrown by one attempt; the retry rule decides what it becomes.
struct StorageAttemptFailed
{
    StorageFailure failure;
};

QString statusText(int status)
{
    return status == 0 ? QStringLiteral("null") : QString::number(status);
}

QString failureText(const StorageFailure &failure)
{
    return QStringLiteral("HTTP ") + statusText(failure.status) + QStringLiteral(": ") + failure.message;
}

} // namespace

bool isAllowedStorageAddress(const QString &address)
{
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme() == u"https")
        return true;
    if (url.scheme() != u"http")
        return false;
    // A host name gives a null QHostAddress, so plain http is accepted only for "localhost" or a
    // literal loopback address.
    const QHostAddress host(url.host());
    return url.host() == u"localhost" || (!host.isNull() && host.isLoopback());
}

RequestOptions storageDownload(const QString &url, qint64 maxBytes)
{
    if (!isAllowedStorageAddress(url))
        throw CloudBackupException(CloudBackupErrorKind::unknown, QStringLiteral("storage address refused: ") + addressForLog(url));
    RequestOptions options;
    options.maxBodyBytes = maxBytes;
    // Redirect targets are held to the same rule as the first address; otherwise an https address
    // could lead on to plain http on another host.
    options.allowRedirect = [](const QUrl &to) { return isAllowedStorageAddress(to.toString()); };
    options.responseType = ResponseType::Bytes;
    return options;
}

void deleteQuietly(const QString &tag, const QString &path)
{
    if (!QFile::exists(path))
        return;
    QFile file(path);
    // Callers are already handling an error, so a failed deletion is only logged and the first
    // error remains the one reported.
    if (!file.remove())
        logLine(tag, QStringLiteral("could not clean up ") + path + QStringLiteral(": ") + file.errorString());
}

PresignedTransfer::PresignedTransfer() = default;

CloudBackupException PresignedTransfer::mapTransferError(const StorageFailure &failure)
{
    // This is tested first because a cancelled transfer may carry a status as well.
    if (failure.cancelled)
        return CloudBackupException(CloudBackupErrorKind::cancelled);
    if (failure.status == 401 || failure.status == 403) {
        logTransfer(QStringLiteral("storage refused ") + QString::number(failure.status) + QStringLiteral(": ")
                    + bodyForLog(QString::fromUtf8(failure.body)));
        return CloudBackupException(CloudBackupErrorKind::storageRejected, QStringLiteral("storage HTTP ") + QString::number(failure.status));
    }
    return CloudBackupException(CloudBackupErrorKind::network,
                                QStringLiteral("storage HTTP ") + statusText(failure.status) + QStringLiteral(": ") + failure.message);
}

QCoro::Task<QString> PresignedTransfer::withRetries(std::function<QCoro::Task<QString>()> attempt,
                                                   std::optional<BackupCancelToken> cancelToken)
{
    StorageFailure last;
    for (int n = 0; n < kAttempts; ++n) {
        try {
            auto run = attempt();
            co_return co_await run;
        } catch (const StorageAttemptFailed &failed) {
            // The failure is copied out because C++ does not allow co_await inside a catch block,
            // and the pause below needs it.
            last = failed.failure;
        }
        if (last.cancelled)
            throw CloudBackupException(CloudBackupErrorKind::cancelled);
        const int status = last.status;
        // No status at all, 408, 429 and anything from 500 up are tried again. The rest end the
        // transfer at once: 403 becomes storageRejected, 404 a network error.
        if (status != 0 && status < 500 && status != 408 && status != 429)
            throw mapTransferError(last);
        // There is no pause after the last attempt, so kWaits needs an entry for each attempt
        // except that one.
        if (n + 1 < kAttempts) {
            if (cancelToken && cancelToken->isCancelled())
                throw CloudBackupException(CloudBackupErrorKind::cancelled);
            // A cancel must not wait out the pause: the token is looked at four times a second meanwhile, and
            // the pause ends with the wake-up object it is tied to.
            QPointer<QObject> wake = new QObject;
            QTimer watch;
            if (cancelToken) {
                watch.setInterval(250);
                QObject::connect(&watch, &QTimer::timeout, wake, [&watch, wake, token = *cancelToken] {
                    if (!token.isCancelled())
                        return;
                    watch.stop();
                    wake->deleteLater();
                });
                watch.start();
            }
            auto wait = AppScope::instance().clock().delay(kWaits[n], wake.data());
            co_await wait;
            watch.stop();
            // If a cancel has already deleted the object, the QPointer is null and this does
            // nothing; otherwise the pause ran its full time and the object is released here.
            delete wake.data();
            // A pause cut short by a cancel returns like a finished one, so the token is looked at
            // again before the next attempt.
            if (cancelToken && cancelToken->isCancelled())
                throw CloudBackupException(CloudBackupErrorKind::cancelled);
        }
    }
    throw CloudBackupException(CloudBackupErrorKind::network,
                               QStringLiteral("gave up after %1 attempts: ").arg(kAttempts) + failureText(last));
}

QCoro::Task<QString> PresignedTransfer::putOnce(QString url, QString filePath, qint64 start, qint64 end,
                                                TransferHeaders headers, TransferProgress onProgress,
                                                std::optional<BackupCancelToken> cancelToken, bool wantEtag)
{
    if (!isAllowedStorageAddress(url))
        throw CloudBackupException(CloudBackupErrorKind::unknown, QStringLiteral("storage address refused: ") + addressForLog(url));
    if (cancelToken && cancelToken->isCancelled())
        throw StorageAttemptFailed{StorageFailure{true, 0, QStringLiteral("transfer cancelled"), {}}};
    // The network manager reads from this device during the request without owning it, so it has
    // to live in this coroutine until the reply has finished.
    auto body = std::make_unique<FileRange>(filePath, start, end);
    if (!body->openRange())
        throw CloudBackupException(CloudBackupErrorKind::unknown, QStringLiteral("cannot read ") + filePath);
    QNetworkRequest request{QUrl(url)};
    for (const auto &[name, value] : std::as_const(headers)) {
        // A given content-length is left out in any letter case, because the length must be that
        // of this window; the other headers go as given.
        if (name.compare(QLatin1String("content-length"), Qt::CaseInsensitive) != 0)
            request.setRawHeader(name.toUtf8(), value.toUtf8());
    }
    request.setHeader(QNetworkRequest::ContentLengthHeader, end - start);
    // Redirects are not followed: a 3xx answer counts as a failure below and is not tried again.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(60000);
    QNetworkReply *reply = m_client.network().put(request, body.get());
    QPointer<QNetworkReply> guard(reply);
    bool cancelled = false;
    // The job's token is a plain flag: looked at four times a second while the request is out.
    QTimer bridge;
    if (cancelToken) {
        bridge.setInterval(250);
        QObject::connect(&bridge, &QTimer::timeout, reply, [&bridge, &cancelled, token = *cancelToken, reply] {
            if (!token.isCancelled())
                return;
            bridge.stop();
            cancelled = true;
            reply->abort();
        });
        bridge.start();
    }
    const qint64 length = end - start;
    if (onProgress)
        QObject::connect(reply, &QNetworkReply::uploadProgress, reply,
                         [onProgress, length](qint64 sent, qint64) { onProgress(std::min(sent, length), length); });
    co_await qCoro(reply).waitForFinished();
    bridge.stop();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // An aborted reply is closed and cannot be read, so its body is taken as empty.
    const QByteArray answer = reply->isOpen() ? reply->readAll() : QByteArray();
    const QNetworkReply::NetworkError error = reply->error();
    const QString message = reply->errorString();
    const QByteArray etag = reply->rawHeader("etag");
    reply->deleteLater();
    if (cancelled || error == QNetworkReply::OperationCanceledError)
        throw StorageAttemptFailed{StorageFailure{true, status, message, answer}};
    if (status < 200 || status >= 300)
        throw StorageAttemptFailed{StorageFailure{false, status, message, answer}};
    if (!wantEtag)
        co_return QString();
    // upload-complete lists an ETag for each part, so a part without one cannot be used. This
    // exception type passes by the retry rule, and the part is not sent again.
    if (etag.isEmpty())
        throw CloudBackupException(CloudBackupErrorKind::unknown, QStringLiteral("storage accepted a part without returning an ETag"));
    co_return QString::fromUtf8(etag);
}

QCoro::Task<> PresignedTransfer::putWhole(QString filePath, qint64 contentLength, TransferProgress onProgress,
                                          TransferHeaders headers, QString url, std::optional<BackupCancelToken> cancelToken)
{
    auto run = withRetries([=, this] { return putOnce(url, filePath, 0, contentLength, headers, onProgress, cancelToken, false); },
                           cancelToken);
    co_await run;
}

QCoro::Task<QString> PresignedTransfer::putPart(QString url, QString filePath, qint64 start, qint64 end,
                                                TransferHeaders headers, std::optional<BackupCancelToken> cancelToken)
{
    // No progress callback goes in, since upload() reports after each finished part. The captured
    // copies give every attempt the same range and headers.
    auto run = withRetries([=, this] { return putOnce(url, filePath, start, end, headers, {}, cancelToken, true); },
                           cancelToken);
    co_return co_await run;
}

QCoro::Task<QString> PresignedTransfer::download(QString url, QString destination, TransferProgress onProgress, qint64 maxBytes)
{
    // This stands outside the try block, so a refused address throws before any clean-up and a
    // file already at the destination is left alone.
    const RequestOptions options = storageDownload(url, maxBytes);
    try {
        auto run = m_client.download(url, destination, onProgress, options);
        co_await run;
    } catch (const HttpRequestError &error) {
        deleteQuietly(QStringLiteral("PresignedTransfer"), destination);
        const QByteArray body = error.response() ? error.response()->body : QByteArray();
        throw mapTransferError(StorageFailure{error.isCancelled(), error.statusCode(), error.message(), body});
    } catch (...) {
        deleteQuietly(QStringLiteral("PresignedTransfer"), destination);
        throw;
    }
    co_return destination;
}
