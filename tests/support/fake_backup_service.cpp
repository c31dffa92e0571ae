/*
 * Plays both sides of a backup upload: an API that hands out addresses and keeps the records, and
 * a storage server that takes and returns the bytes. An upload starts with upload-init, which adds
 * a pending entry; PUTs to storage fill that entry, and upload-complete checks it and turns it
 * into a stored backup. A download goes the other way, from an API answer holding a storage
 * address to a GET on it. Both handlers work on the same pending and stored maps, which is how
 * bytes sent to one server reach the other.
 */
#include "support/fake_backup_service.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>

FakeBackupService::FakeBackupService()
{
    m_api.setFallback([this](const FakeHttpRequest &request) { return handleApi(request); });
    m_storage.setFallback([this](const FakeHttpRequest &request) { return handleStorage(request); });
}

QString FakeBackupService::apiBase() const
{
    // The slash is dropped because the API paths matched below start with one.
    QString origin = m_api.origin();
    origin.chop(1);
    return origin;
}

// Also the last step of a finished upload. The scope and counts set here are defaults, which
// upload-complete overwrites with those announced at the start.
void FakeBackupService::addBackup(const QString &id, const QByteArray &bytes, const QString &createdAt)
{
    QJsonObject record{{QStringLiteral("id"), id},
                       {QStringLiteral("scope"), QStringLiteral("full")},
                       {QStringLiteral("bytes"), qint64(bytes.size())},
                       {QStringLiteral("created_at"), createdAt},
                       {QStringLiteral("device_label"), QString()},
                       {QStringLiteral("counts"), QJsonObject{}}};
    backups.insert(id, Stored{record, bytes});
}

// Builds the answer for a new and for a resumed upload alike, from what the pending entry holds. A
// whole upload gets a single address and no part fields.
QJsonObject FakeBackupService::initAnswer(const QString &id, const Pending &pending) const
{
    const QString store = m_storage.origin();
    QJsonObject answer{{QStringLiteral("backup_id"), id}, {QStringLiteral("headers"), QJsonObject{{QStringLiteral("x-amz-meta-kind"), QStringLiteral("backup")}}}};
    if (!pending.multipart) {
        answer.insert(QStringLiteral("put_url"), store + QStringLiteral("objects/") + id);
        return answer;
    }
    QJsonArray urls;
    // Parts are numbered from 1. With spareAddress, an upload of 3 parts is given 4 addresses,
    // while upload-complete still expects 3.
    for (int n = 1; n <= pending.parts + (spareAddress ? 1 : 0); ++n)
        urls.append(store + QStringLiteral("parts/%1/%2").arg(id).arg(n));
    answer.insert(QStringLiteral("upload_id"), pending.uploadId);
    answer.insert(QStringLiteral("part_size"), pending.partSize);
    answer.insert(QStringLiteral("part_urls"), urls);
    return answer;
}

FakeHttpReply FakeBackupService::handleApi(const FakeHttpRequest &request)
{
    const QString path = request.path;
    const QJsonObject body = request.json().toObject();
    if (request.method == "GET" && path == u"/backups") {
        QJsonArray items;
        for (auto it = backups.begin(); it != backups.end(); ++it)
            items.append(it->record);
        // Only keep_count follows the test's setting; used_bytes stays 0 whatever is stored.
        return FakeHttpReply::json(QJsonObject{{QStringLiteral("items"), items},
                                               {QStringLiteral("quota"), QJsonObject{{QStringLiteral("used_bytes"), 0},
                                                                                     {QStringLiteral("keep_count"), keepCount},
                                                                                     {QStringLiteral("keep_monthly"), 1},
                                                                                     {QStringLiteral("max_bytes_per_backup"), 1 << 30}}}});
    }
    if (request.method == "POST" && path == u"/backups/upload-init") {
        initBodies << body;
        const QString resume = body.value(QLatin1String("resume_backup_id")).toString();
        // An upload can be resumed only while it is pending. Its id and the parts already received
        // are kept, and an id that is unknown or not accepted starts a new upload instead of
        // failing.
        if (!resume.isEmpty() && acceptResume && m_pending.contains(resume))
            return FakeHttpReply::json(initAnswer(resume, m_pending[resume]));
        const QString id = QStringLiteral("b%1").arg(m_nextId++);
        Pending pending;
        pending.bytes = body.value(QLatin1String("bytes")).toInteger();
        pending.multipart = pending.bytes >= multipartFrom;
        // The part size is copied into the entry, so changing the setting later does not alter an
        // upload already begun.
        pending.partSize = partSize;
        // Rounds up, so a short last part counts: 25 bytes in parts of 10 make (25 + 9) / 10 = 3.
        pending.parts = partSize > 0 ? int((pending.bytes + partSize - 1) / partSize) : 0;
        pending.uploadId = QStringLiteral("up-") + id;
        pending.init = body;
        m_pending.insert(id, pending);
        QJsonObject answer = initAnswer(id, pending);
        if (!partSizeWritten || !answer.contains(QLatin1String("part_size")))
            return FakeHttpReply::json(answer);
        answer.remove(QStringLiteral("part_size"));
        // The replacement value is put in as raw text, so a test can send a number in a form that
        // QJsonObject would not write. Position 1 is just after the opening brace, and the added
        // comma is valid because backup_id is still there to follow it. An empty text leaves the
        // field out.
        QByteArray text = QJsonDocument(answer).toJson(QJsonDocument::Compact);
        if (!partSizeWritten->isEmpty())
            text.insert(1, "\"part_size\":" + *partSizeWritten + ',');
        return FakeHttpReply::text(text, 200, "application/json");
    }
    if (request.method == "POST" && path == u"/backups/upload-complete") {
        completeBodies << body;
        const QString id = body.value(QLatin1String("backup_id")).toString();
        if (!m_pending.contains(id))
            return FakeHttpReply::json(QJsonObject{{QStringLiteral("error"), QStringLiteral("no such upload")}}, 404);
        Pending &pending = m_pending[id];
        QByteArray bytes;
        if (pending.multipart) {
            if (body.value(QLatin1String("upload_id")).toString() != pending.uploadId)
                return FakeHttpReply::text("wrong upload id", 400);
            const QJsonArray parts = body.value(QLatin1String("parts")).toArray();
            if (parts.size() != pending.parts)
                return FakeHttpReply::text("parts missing", 400);
            for (int i = 0; i < parts.size(); ++i) {
                const QJsonObject part = parts[i].toObject();
                const int n = part.value(QLatin1String("n")).toInt();
                // The list must run 1, 2, 3 without gaps, and each etag must equal the one storage
                // answered, quotes included. The bytes are joined in that order.
                if (n != i + 1 || part.value(QLatin1String("etag")).toString() != pending.etags.value(n))
                    return FakeHttpReply::text("etag list does not match", 400);
                bytes += pending.partBytes.value(n);
            }
        } else {
            if (body.contains(QLatin1String("upload_id")) || !body.value(QLatin1String("parts")).toArray().isEmpty())
                return FakeHttpReply::text("a whole upload has no parts", 400);
            bytes = pending.whole;
        }
        // Also stops a whole upload whose PUT never came, since its bytes are still empty.
        if (bytes.size() != pending.bytes)
            return FakeHttpReply::text("size differs from the announced one", 400);
        addBackup(id, bytes, QStringLiteral("2026-01-15T12:00:00Z"));
        // Must follow addBackup(), which writes a fresh record, and come before the remove, which
        // destroys the entry that `pending` refers to. Once it is removed, completing the same id
        // again gets 404.
        backups[id].record.insert(QStringLiteral("scope"), pending.init.value(QLatin1String("scope")));
        backups[id].record.insert(QStringLiteral("counts"), pending.init.value(QLatin1String("counts")));
        m_pending.remove(id);
        return FakeHttpReply::json(backups[id].record);
    }
    if (path.startsWith(QLatin1String("/backups/"))) {
        // "/backups/" and "/download" are both 9 characters long: "/backups/b1/download" becomes
        // "b1/download", then "b1".
        QString id = path.mid(9);
        const bool download = id.endsWith(QLatin1String("/download"));
        if (download)
            id.chop(9);
        if (!backups.contains(id))
            return FakeHttpReply::json(QJsonObject{{QStringLiteral("error"), QStringLiteral("not found")}}, 404);
        if (request.method == "GET" && download)
            return FakeHttpReply::json(QJsonObject{{QStringLiteral("url"), m_storage.origin() + QStringLiteral("objects/") + id}});
        if (request.method == "DELETE") {
            backups.remove(id);
            return FakeHttpReply::empty(204);
        }
    }
    return FakeHttpReply::text("no route", 404);
}

FakeHttpReply FakeBackupService::handleStorage(const FakeHttpRequest &request)
{
    // Queued faults are used up one per request, ahead of the filter. Either one answers before
    // anything is stored, so a PUT refused here leaves its upload as it was.
    if (!storageFaults.isEmpty())
        return storageFaults.takeFirst();
    if (storageFilter)
        if (std::optional<FakeHttpReply> answer = storageFilter(request))
            return *answer;
    // "/parts/b1/2" splits into "parts", "b1" and "2".
    const QStringList parts = request.path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const bool lengthOk = request.header("content-length").toLongLong() == request.body.size();
    if (request.method == "PUT" && parts.size() == 2 && parts[0] == u"objects") {
        if (!m_pending.contains(parts[1]))
            return FakeHttpReply::text("no such upload", 404);
        Pending &pending = m_pending[parts[1]];
        if (!lengthOk || request.body.size() != pending.bytes)
            return FakeHttpReply::text("length mismatch", 400);
        pending.whole = request.body;
        return FakeHttpReply::empty(200);
    }
    if (request.method == "PUT" && parts.size() == 3 && parts[0] == u"parts") {
        if (!m_pending.contains(parts[1]))
            return FakeHttpReply::text("no such upload", 404);
        Pending &pending = m_pending[parts[1]];
        const int n = parts[2].toInt();
        const qint64 start = pending.partSize * (n - 1);
        // Every part is full size except the last, which holds the rest: with 25 bytes in parts of
        // 10, part 3 starts at 20 and must be 5 long.
        const qint64 expected = std::min(pending.partSize, pending.bytes - start);
        // A part number that is not a number reads as 0 and is refused here.
        if (n < 1 || n > pending.parts || !lengthOk || request.body.size() != expected)
            return FakeHttpReply::text("part range mismatch", 400);
        // Sending a part again replaces its bytes and etag, but partsReceived lists the number
        // once more.
        pending.partBytes.insert(n, request.body);
        const QString etag = QStringLiteral("\"") + QString::fromLatin1(QCryptographicHash::hash(request.body, QCryptographicHash::Md5).toHex()) + QStringLiteral("\"");
        pending.etags.insert(n, etag);
        partsReceived << n;
        FakeHttpReply reply = FakeHttpReply::empty(200);
        reply.headers.append({"ETag", etag.toUtf8()});
        return reply;
    }
    // Only finished backups can be fetched; a pending upload gets 404.
    if (request.method == "GET" && parts.size() == 2 && parts[0] == u"objects" && backups.contains(parts[1])) {
        QByteArray bytes = backups[parts[1]].bytes;
        // Changes one byte of the copy being sent and leaves the stored backup intact. The size
        // stays the same, so only a check of the content can notice. An offset past the end
        // changes nothing.
        if (corruptAt && *corruptAt < bytes.size())
            bytes[*corruptAt] = char(bytes[*corruptAt] ^ 0x5a);
        return FakeHttpReply::text(bytes, 200, "application/octet-stream");
    }
    return FakeHttpReply::text("no such object", 404);
}
