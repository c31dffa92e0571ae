/*
 * Plays both ends of a book upload on two local HTTP servers: one answers the API, the other takes
 * and serves the bytes. An upload starts as a pending entry under its book key, the store fills
 * that entry with a whole body or numbered parts, and upload-complete turns it into a listed copy.
 * Both handlers share the pending and finished maps, so a PUT is accepted only after upload-init
 * and a download serves only finished copies. Keys travel percent-encoded in paths and are decoded
 * just for the map lookups.
 */
#include "support/fake_book_cloud_service.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QUrl>

FakeBookCloudService::FakeBookCloudService()
{
    m_api.setFallback([this](const FakeHttpRequest &request) { return handleApi(request); });
    m_storage.setFallback([this](const FakeHttpRequest &request) { return handleStorage(request); });
}

QString FakeBookCloudService::apiBase() const
{
    // The origin ends in a slash, which the storage addresses below build on; here it is cut,
    // since API paths bring their own.
    QString origin = m_api.origin();
    origin.chop(1);
    return origin;
}

void FakeBookCloudService::addCopy(const QString &bookKey, const QByteArray &bytes, const QString &status, const QString &contentSha,
                                   const QString &textRev)
{
    // The listed size is taken from the bytes themselves, and a copy already held under this key
    // is replaced.
    copies.insert(bookKey, Copy{QJsonObject{{"book_key", bookKey},
                                            {"content_sha", contentSha},
                                            {"text_rev", textRev},
                                            {"bytes", qint64(bytes.size())},
                                            {"status", status}},
                                bytes});
}

int FakeBookCloudService::apiCalls(const QByteArray &method, const QString &path) const
{
    int n = 0;
    // Each comparison adds 1 or 0. The whole path must match, so "/books/cloud" does not count
    // calls to "/books/cloud/upload-init".
    for (const FakeHttpRequest &request : m_api.requests())
        n += request.method == method && request.path == path;
    return n;
}

FakeHttpReply FakeBookCloudService::handleApi(const FakeHttpRequest &request)
{
    // The hook runs ahead of the routes, so a request it answers is not recorded in initBodies or
    // completeBodies and starts or ends no upload here.
    if (apiAnswer)
        if (std::optional<FakeHttpReply> answer = apiAnswer(request))
            return *answer;
    const QString path = request.path;
    const QJsonObject body = request.json().toObject();
    const QString store = m_storage.origin();
    if (request.method == "GET" && path == u"/books/cloud") {
        QJsonArray files;
        for (const Copy &copy : copies)
            files.append(copy.record);
        return FakeHttpReply::json(QJsonObject{{"enabled", enabled},
                                               {"used_bytes", usedBytes},
                                               {"quota_bytes", quotaBytes},
                                               {"max_book_bytes", maxBookBytes},
                                               {"files", files}});
    }
    if (request.method == "POST" && path == u"/books/cloud/upload-init") {
        initBodies << body;
        const QString key = body.value("book_key").toString();
        Pending pending;
        pending.init = body;
        pending.bytes = body.value("bytes").toInteger();
        // A second init for the same key replaces the pending entry, and whatever the store had
        // received for it is dropped.
        m_pending.insert(key, pending);
        // Encoding keeps a key with a slash in one path segment: "a/b" becomes "a%2Fb", which
        // handleStorage needs because it splits the path before decoding.
        const QString segment = QString::fromLatin1(QUrl::toPercentEncoding(key));
        QJsonObject answer{{"exists", false}, {"headers", QJsonObject{{"x-amz-meta-book", "1"}}}};
        if (pending.bytes < multipartFrom) {
            answer.insert("put_url", store + "objects/" + segment);
        } else {
            // Rounds up: 10 MiB in parts of 4 MiB needs 3 addresses, while exactly 8 MiB needs 2.
            const int needed = int((pending.bytes + partSize - 1) / partSize);
            QJsonArray urls;
            for (int n = 1; n <= (partAddresses < 0 ? needed : partAddresses); ++n)
                urls.append(store + QStringLiteral("parts/%1/%2").arg(segment).arg(n));
            answer.insert("part_size", partSize);
            answer.insert("part_urls", urls);
        }
        return FakeHttpReply::json(answer);
    }
    if (request.method == "POST" && path == u"/books/cloud/upload-complete") {
        completeBodies << body;
        const QString key = body.value("book_key").toString();
        if (!m_pending.contains(key))
            return FakeHttpReply::json(QJsonObject{{"detail", QJsonObject{{"code", "upload_missing"}}}}, 409);
        // The entry is taken out before the checks, so a refused completion also ends the upload
        // and the client has to start again with upload-init.
        Pending pending = m_pending.take(key);
        QByteArray bytes = pending.whole;
        // Parts are joined in the order the client lists them, not by number. After a single PUT
        // the list is empty and the whole body stands alone.
        for (const QJsonValue &part : body.value("parts").toArray()) {
            const int n = part.toObject().value("n").toInt();
            if (part.toObject().value("etag").toString() != pending.etags.value(n))
                return FakeHttpReply::text("etag list does not match", 400);
            partNumbers << n;
            bytes += pending.parts.value(n);
        }
        // Catches a part left out of the list, which the ETag comparison alone would not notice.
        if (bytes.size() != pending.bytes)
            return FakeHttpReply::text("size differs from the announced one", 400);
        addCopy(key, bytes, QStringLiteral("ready"), pending.init.value("content_sha").toString(), pending.init.value("text_rev").toString());
        return FakeHttpReply::json(copies[key].record);
    }
    if (path.startsWith(QLatin1String("/books/cloud/"))) {
        // 13 is the length of "/books/cloud/" and 9 that of "/download". The remainder stays
        // encoded so that it can go straight into the storage address.
        QString rest = path.mid(13);
        const bool download = rest.endsWith(QLatin1String("/download"));
        if (download)
            rest.chop(9);
        const QString key = QUrl::fromPercentEncoding(rest.toLatin1());
        if (!copies.contains(key))
            return FakeHttpReply::json(QJsonObject{{"detail", "not found"}}, 404);
        if (request.method == "GET" && download)
            return FakeHttpReply::json(QJsonObject{{"url", store + "objects/" + rest}});
        if (request.method == "DELETE") {
            copies.remove(key);
            return FakeHttpReply::empty(204);
        }
    }
    return FakeHttpReply::text("no route", 404);
}

FakeHttpReply FakeBookCloudService::handleStorage(const FakeHttpRequest &request)
{
    const QStringList parts = request.path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const bool lengthOk = request.header("content-length").toLongLong() == request.body.size();
    const QString key = parts.size() >= 2 ? QUrl::fromPercentEncoding(parts[1].toLatin1()) : QString();
    if (request.method == "PUT" && parts.size() == 2 && parts[0] == u"objects" && m_pending.contains(key)) {
        // A whole body must have exactly the announced size; for parts the sum is checked only at
        // upload-complete.
        if (!lengthOk || request.body.size() != m_pending[key].bytes)
            return FakeHttpReply::text("length mismatch", 400);
        m_pending[key].whole = request.body;
        return FakeHttpReply::empty(200);
    }
    if (request.method == "PUT" && parts.size() == 3 && parts[0] == u"parts" && m_pending.contains(key)) {
        if (!lengthOk)
            return FakeHttpReply::text("length mismatch", 400);
        const int n = parts[2].toInt();
        // The quotes belong to the ETag, and upload-complete compares the text exactly, so the
        // client must send them back too.
        const QString etag = "\"" + QString::fromLatin1(QCryptographicHash::hash(request.body, QCryptographicHash::Md5).toHex()) + "\"";
        // Sending a part again overwrites its bytes and ETag, but partSizesReceived gains another
        // entry.
        m_pending[key].parts.insert(n, request.body);
        m_pending[key].etags.insert(n, etag);
        partSizesReceived << request.body.size();
        FakeHttpReply reply = FakeHttpReply::empty(200);
        reply.headers.append({"ETag", etag.toUtf8()});
        return reply;
    }
    if (request.method == "GET" && parts.size() == 2 && parts[0] == u"objects" && copies.contains(key))
        return FakeHttpReply::text(copies[key].bytes, 200, "application/octet-stream");
    return FakeHttpReply::text("no such object", 404);
}
