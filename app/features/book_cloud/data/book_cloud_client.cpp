/*
 * Exchanges book archives with the service under /books/cloud and reports failures as
 * BookCloudException. JSON requests go through api(), which unwraps the answer and translates HTTP
 * errors; archive bytes go through m_transfer, whose errors bookCloudTransferError translates. An
 * upload keeps a fixed order: upload-init says where the bytes go, the PUTs deliver them, and
 * upload-complete hands back the part tags and yields the stored entry. A download first asks for
 * an address and then fetches from it.
 */
#include "features/book_cloud/data/book_cloud_client.h"

#include "core/config/ordered_json.h"
#include "core/network/http_client.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QUrl>

namespace {

// Reads the code out of a body shaped {"detail": {"code": "..."}}. A failure without a response, a
// detail that is plain text or a list, and a code that is not a string all give nullopt, leaving
// the status code to decide the error kind.
std::optional<QString> detailCode(const HttpRequestError &error)
{
    if (!error.response())
        return std::nullopt;
    const QJsonValue detail = error.response()->data.toObject().value(QLatin1String("detail"));
    const QJsonValue code = detail.toObject().value(QLatin1String("code"));
    if (!detail.isObject() || !code.isString())
        return std::nullopt;
    return code.toString();
}

// QJsonValue::toString() gives an empty string for a number or a boolean, so those go through
// QVariant: 42 becomes "42".
QString asText(const QJsonValue &value)
{
    return value.isString() ? value.toString() : value.toVariant().toString();
}

} // namespace

// A slash in the key is encoded too: "a/b" becomes "a%2Fb" and cannot split the request path in
// two.
QString bookCloudKeySegment(const QString &bookKey)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(bookKey));
}

// Three kinds keep their meaning because callers act on them; the rest become unknown, with the
// original text kept for the log.
BookCloudException bookCloudTransferError(const CloudBackupException &failure)
{
    BookCloudErrorKind kind = BookCloudErrorKind::unknown;
    switch (failure.kind()) {
    case CloudBackupErrorKind::storageRejected: kind = BookCloudErrorKind::storageRejected; break;
    case CloudBackupErrorKind::cancelled: kind = BookCloudErrorKind::cancelled; break;
    case CloudBackupErrorKind::network: kind = BookCloudErrorKind::network; break;
    default: break;
    }
    return BookCloudException(kind, failure.toString());
}

BookCloudClient::BookCloudClient(HttpClient &api) : m_api(api) {}

// The default body is Undefined, not an object, so GET and DELETE calls get no raw body. An answer
// that is not a JSON object comes back as an empty one, so callers must check the members they
// depend on.
QCoro::Task<QJsonObject> BookCloudClient::api(QString method, QString path, QJsonValue body)
{
    RequestOptions options;
    options.method = method;
    options.path = path;
    options.data = body;
    // Sent with the members in the order the service reads them (a part is its number, then its ETag).
    if (body.isObject())
        options.rawBody = OrderedJson::write(body, {QStringLiteral("book_key"), QStringLiteral("bytes"),
                                                    QStringLiteral("content_sha"), QStringLiteral("text_rev"),
                                                    QStringLiteral("parts"), QStringLiteral("n"), QStringLiteral("etag")});
    try {
        auto request = m_api.fetch(options);
        const HttpResponse response = co_await std::move(request);
        co_return response.data.toObject();
    } catch (const HttpRequestError &error) {
        // Cancellation is tested first, so it is reported as such whatever status the error
        // carries.
        if (error.isCancelled())
            throw BookCloudException(BookCloudErrorKind::cancelled, QString());
        throw bookCloudApiError(error.statusCode(), detailCode(error));
    }
}

QCoro::Task<BookCloudListing> BookCloudClient::list()
{
    auto request = api(QStringLiteral("GET"), QStringLiteral("/books/cloud"));
    const QJsonObject answer = co_await std::move(request);
    co_return BookCloudListing::fromJson(answer);
}

QCoro::Task<BookCloudFile> BookCloudClient::upload(QString bookKey, std::optional<QString> contentSha, QString archivePath,
                                                   std::optional<QString> textRev)
{
    // Checked before the first request. A missing file is a local failure and throws
    // std::runtime_error, which a handler for BookCloudException does not catch.
    const QFileInfo file(archivePath);
    if (!file.isFile())
        throw std::runtime_error("the archive to upload is missing: " + archivePath.toStdString());
    const qint64 length = file.size();
    // Absent hashes are sent as empty strings, the same form the uploader uses when it compares a
    // row with the listing.
    const QJsonObject initBody{{QStringLiteral("book_key"), bookKey},
                               {QStringLiteral("bytes"), length},
                               {QStringLiteral("content_sha"), contentSha.value_or(QString())},
                               {QStringLiteral("text_rev"), textRev.value_or(QString())}};
    auto initRequest = api(QStringLiteral("POST"), QStringLiteral("/books/cloud/upload-init"), initBody);
    const QJsonObject init = co_await std::move(initRequest);
    // The service already holds this copy, so no bytes are sent and upload-complete is not called.
    // Without a file entry in the answer, the result is built from the values just sent.
    if (init.value(QLatin1String("exists")).toBool()) {
        const QJsonValue existing = init.value(QLatin1String("file"));
        if (existing.isObject())
            co_return BookCloudFile::fromJson(existing.toObject());
        co_return BookCloudFile{bookKey, contentSha.value_or(QString()), textRev.value_or(QString()), length, QStringLiteral("ready")};
    }
    // The headers the service names go with the whole PUT and with each part alike.
    TransferHeaders headers;
    const QJsonObject headerJson = init.value(QLatin1String("headers")).toObject();
    for (auto it = headerJson.begin(); it != headerJson.end(); ++it)
        headers.append({it.key(), asText(it.value())});

    QJsonArray parts;
    const QString putUrl = init.value(QLatin1String("put_url")).toString();
    try {
        if (!putUrl.isEmpty()) {
            auto put = m_transfer.putWhole(archivePath, length, TransferProgress(), headers, putUrl);
            co_await std::move(put);
        } else {
            const qint64 partSize = cloudInt(init.value(QLatin1String("part_size")));
            QStringList urls;
            for (const QJsonValue &url : init.value(QLatin1String("part_urls")).toArray())
                urls << asText(url);
            if (partSize < 1 || urls.isEmpty())
                throw BookCloudException(BookCloudErrorKind::unknown, QStringLiteral("neither a put url nor parts"));
            // With a part size of 5 and a length of 12 the ranges are 0 to 5, 5 to 10 and 10 to
            // 12. A fourth address would start at 15, past the end, and is left unused.
            for (qsizetype i = 0; i < urls.size(); ++i) {
                const qint64 start = partSize * i;
                if (start >= length)
                    break;
                const qint64 end = std::min(start + partSize, length);
                auto put = m_transfer.putPart(urls[i], archivePath, start, end, headers);
                const QString etag = co_await std::move(put);
                // Part numbers start at 1 while the address list starts at 0, and each tag must
                // stay paired with the number of its own part.
                parts.append(QJsonObject{{QStringLiteral("n"), qint64(i + 1)}, {QStringLiteral("etag"), etag}});
            }
        }
    } catch (const CloudBackupException &failure) {
        throw bookCloudTransferError(failure);
    }
    // After a whole PUT the parts array is empty but still sent.
    const QJsonObject completeBody{{QStringLiteral("book_key"), bookKey}, {QStringLiteral("parts"), parts}};
    auto completeRequest = api(QStringLiteral("POST"), QStringLiteral("/books/cloud/upload-complete"), completeBody);
    const QJsonObject done = co_await std::move(completeRequest);
    co_return BookCloudFile::fromJson(done);
}

QCoro::Task<QString> BookCloudClient::download(QString bookKey, QString targetPath, TransferProgress onProgress)
{
    auto request = api(QStringLiteral("GET"), QStringLiteral("/books/cloud/") + bookCloudKeySegment(bookKey) + QStringLiteral("/download"));
    const QJsonObject answer = co_await std::move(request);
    const QString url = answer.value(QLatin1String("url")).toString();
    // An answer without an address stops here, before the target file is touched.
    if (url.isEmpty())
        throw BookCloudException(BookCloudErrorKind::unknown, QStringLiteral("no url"));
    try {
        auto transfer = m_transfer.download(url, targetPath, onProgress, kDownloadCapBytes);
        co_await std::move(transfer);
    } catch (const CloudBackupException &failure) {
        throw bookCloudTransferError(failure);
    }
    co_return targetPath;
}

QCoro::Task<> BookCloudClient::remove(QString bookKey)
{
    try {
        auto request = api(QStringLiteral("DELETE"), QStringLiteral("/books/cloud/") + bookCloudKeySegment(bookKey));
        co_await std::move(request);
    } catch (const BookCloudException &failure) {
        // Only notFound is swallowed, so deleting the same book twice succeeds; other kinds reach
        // the caller.
        if (failure.kind() != BookCloudErrorKind::notFound)
            throw;
    }
}
