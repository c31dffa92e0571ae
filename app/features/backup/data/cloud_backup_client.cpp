/*
 * Lists, uploads, downloads and deletes cloud backups: JSON requests go to the API, file bytes to
 * the storage addresses it hands out. An upload runs in a fixed order: look for a resumable
 * session, send upload-init, transfer the file by one PUT or part by part, then send
 * upload-complete. The session in the preferences links separate runs: it is written after each
 * finished part, sent back as a resume id by a later run, and removed once the backup is complete.
 * Failed requests surface as CloudBackupException, while trouble with the stored session is only
 * logged.
 */
#include "features/backup/data/cloud_backup_client.h"

#include "core/config/ordered_json.h"
#include "core/config/preference_store.h"
#include "core/logging/log.h"
#include "core/network/http_client.h"
#include "core/network/json_read.h"
#include "core/platform/clock.h"
#include "core/state/app_scope.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>
#include <QUrl>

#include <cstdlib>
#include <memory>
#include <stdexcept>

#include <jansson.h>

namespace {

void logUpload(const QString &message)
{
    logLine(QStringLiteral("CloudUpload"), message);
}

// An integer member: the value, `absent` when missing or null, a type failure otherwise.
qint64 intOr(const QJsonObject &json, const char *key, qint64 absent)
{
    const QJsonValue value = json.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull())
        return absent;
    // The round trip through qint64 detects fractions: 12.0 passes as 12, but 12.5 is cut to 12,
    // no longer compares equal and throws. Text such as "12" throws too, because it is not a JSON
    // number.
    if (!value.isDouble() || value.toDouble() != double(qint64(value.toDouble())))
        throw std::runtime_error(std::string("\"") + key + "\" is not an integer");
    return qint64(value.toDouble());
}

// Text with a zone is converted to local time; text without one, the form localIso writes, is
// taken as local already. Anything else gives an invalid QDateTime, which the caller has to test
// for.
QDateTime parseLocal(const QJsonValue &value)
{
    if (!value.isString())
        return {};
    QDateTime at = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
    return at.isValid() ? at.toLocalTime() : at;
}

QString localIso(const QDateTime &at)
{
    // Local time without a zone suffix.
    return at.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

// The members of the upload requests, in the order the service documents them; the counts nest inside.
QStringList requestKeyOrder()
{
    // QJsonObject keeps its members sorted by name, so the wanted order has to be passed
    // separately. One flat list serves both upload-init and upload-complete, so a member added to
    // either body belongs here too.
    return QStringList{QStringLiteral("scope"),        QStringLiteral("bytes"),       QStringLiteral("counts"),
                       QStringLiteral("device_label"), QStringLiteral("app_version"), QStringLiteral("resume_backup_id"),
                       QStringLiteral("backup_id"),    QStringLiteral("upload_id"),   QStringLiteral("parts"),
                       QStringLiteral("n"),            QStringLiteral("etag")}
        + BackupCounts::jsonKeyOrder();
}

qint64 modifiedMs(const QFileInfo &info)
{
    return info.lastModified().toMSecsSinceEpoch();
}

// The text of any JSON value: a string as it is, a real as the toolkit writes it, anything else as compact JSON.
QString textOf(const json_t *value)
{
    if (json_is_string(value))
        return QString::fromUtf8(json_string_value(value), qsizetype(json_string_length(value)));
    if (json_is_real(value))
        return JsonRead::textOf(QJsonValue(json_real_value(value)));
    // JSON_ENCODE_ANY is needed because the value may be a bare number, true or null, which
    // jansson otherwise refuses to write. The caller owns the returned text, hence the free.
    std::unique_ptr<char, decltype(&std::free)> text(json_dumps(value, JSON_COMPACT | JSON_ENCODE_ANY), &std::free);
    return text ? QString::fromUtf8(text.get()) : QString();
}

// Only a JSON string counts: a missing member, null or a number gives nullopt, while an empty
// string is still a value.
std::optional<QString> textOrNone(const json_t *object, const char *key)
{
    const json_t *value = json_object_get(object, key);
    return json_is_string(value) ? std::optional<QString>(textOf(value)) : std::nullopt;
}

// The answer of upload-init. Read with a parser that keeps how each number was written: the toolkit's reader
// turns 5242880.0 into the integer 5242880, and a part size written as a real must not count.
struct UploadInit
{
    QString backupId;
    std::optional<QString> uploadId;
    std::optional<QString> putUrl;
    qint64 partSize = 0;
    QStringList partUrls;
    TransferHeaders headers;

    // Anything but a JSON object (null, not JSON at all) reads as an empty answer.
    static UploadInit read(const QByteArray &body)
    {
        UploadInit init;
        json_error_t error;
        // The root owns the whole tree and the pointers taken from it below are borrowed, so each
        // text is copied out before the root is released. A parse error leaves it null, which the
        // object check turns away.
        std::unique_ptr<json_t, decltype(&json_decref)> root(
            json_loadb(body.constData(), size_t(body.size()), JSON_DECODE_ANY | JSON_ALLOW_NUL, &error), &json_decref);
        if (!json_is_object(root.get()))
            return init;
        const json_t *json = root.get();
        init.backupId = textOrNone(json, "backup_id").value_or(QString());
        init.uploadId = textOrNone(json, "upload_id");
        init.putUrl = textOrNone(json, "put_url");
        const json_t *size = json_object_get(json, "part_size");
        if (json_is_integer(size))
            init.partSize = qint64(json_integer_value(size));
        const json_t *urls = json_object_get(json, "part_urls");
        // Entries are kept whatever their type so that positions never shift: upload() takes part
        // n from index n - 1, and dropping an odd entry would send later parts to the wrong
        // address.
        if (json_is_array(urls))
            for (size_t i = 0; i < json_array_size(urls); ++i)
                init.partUrls << textOf(json_array_get(urls, i));
        const json_t *headers = json_object_get(json, "headers");
        if (json_is_object(headers)) {
            const char *key = nullptr;
            const json_t *value = nullptr;
            json_object_foreach(const_cast<json_t *>(headers), key, value)
                init.headers.append({QString::fromUtf8(key), textOf(value)});
        }
        return init;
    }
};

} // namespace

// The slash is encoded as well, so an id like "a/b" becomes "a%2Fb" and stays one segment.
QString backupIdSegment(const QString &backupId)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(backupId));
}

// ---- Session ----

QJsonObject CloudUploadSession::toJson() const
{
    QJsonObject etagJson;
    for (auto it = etags.begin(); it != etags.end(); ++it)
        etagJson.insert(QString::number(it.key()), it.value());
    QJsonObject json;
    json.insert(QStringLiteral("backupId"), backupId);
    json.insert(QStringLiteral("uploadId"), uploadId ? QJsonValue(*uploadId) : QJsonValue(QJsonValue::Null));
    json.insert(QStringLiteral("filePath"), filePath);
    json.insert(QStringLiteral("fileLength"), fileLength);
    json.insert(QStringLiteral("fileModifiedMs"), fileModifiedMs);
    json.insert(QStringLiteral("partSize"), partSize);
    json.insert(QStringLiteral("etags"), etagJson);
    json.insert(QStringLiteral("createdAt"), localIso(createdAt));
    return json;
}

std::optional<CloudUploadSession> CloudUploadSession::fromJson(const QJsonObject &json)
{
    const QJsonValue backupId = json.value(QLatin1String("backupId"));
    const QJsonValue filePath = json.value(QLatin1String("filePath"));
    const QDateTime createdAt = parseLocal(json.value(QLatin1String("createdAt")));
    // Without these three there is nothing to resume or no way to check path and age, so the
    // session is given up quietly instead of by an exception.
    if (!backupId.isString() || !filePath.isString() || !createdAt.isValid())
        return std::nullopt;
    CloudUploadSession session;
    session.backupId = backupId.toString();
    session.filePath = filePath.toString();
    session.createdAt = createdAt;
    const QJsonValue uploadId = json.value(QLatin1String("uploadId"));
    if (uploadId.isString())
        session.uploadId = uploadId.toString();
    else if (!uploadId.isUndefined() && !uploadId.isNull())
        throw std::runtime_error("\"uploadId\" is not text");
    // A real file never has size -1, so a session stored without a length cannot match and is not
    // resumed.
    session.fileLength = intOr(json, "fileLength", -1);
    session.fileModifiedMs = intOr(json, "fileModifiedMs", -1);
    session.partSize = intOr(json, "partSize", 0);
    const QJsonValue etags = json.value(QLatin1String("etags"));
    if (etags.isObject()) {
        const QJsonObject object = etags.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            // A key that is not a number is skipped without losing the rest; a part without a
            // stored ETag is simply uploaded again.
            bool ok = false;
            const int part = it.key().toInt(&ok);
            if (ok)
                session.etags.insert(part, it.value().isString() ? it.value().toString() : it.value().toVariant().toString());
        }
    }
    return session;
}

// Exactly 24 hours, 86400000 ms, is still fresh and one millisecond more is stale. A creation time
// later than `now` gives a negative age and counts as fresh.
bool CloudUploadSession::isStale(const QDateTime &now) const
{
    return createdAt.msecsTo(now) > 24LL * 3600 * 1000;
}

bool CloudUploadSession::matches(const QString &path) const
{
    if (path != filePath)
        return false;
    const QFileInfo info(path);
    return info.exists() && info.size() == fileLength && modifiedMs(info) == fileModifiedMs;
}

CloudUploadSession CloudUploadSession::withEtag(int part, const QString &etag) const
{
    CloudUploadSession next = *this;
    next.etags.insert(part, etag);
    return next;
}

std::optional<CloudUploadSession> CloudUploadSessionStore::load(PreferenceStore &prefs)
{
    const std::optional<QString> stored = prefs.getString(kKey);
    if (!stored)
        return std::nullopt;
    try {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(stored->toUtf8(), &error);
        if (error.error != QJsonParseError::NoError)
            throw std::runtime_error(error.errorString().toStdString());
        if (!doc.isObject())
            return std::nullopt;
        return CloudUploadSession::fromJson(doc.object());
    } catch (const std::exception &failure) {
        logUpload(QStringLiteral("unreadable session, dropping: ") + QString::fromUtf8(failure.what()));
        return std::nullopt;
    }
}

void CloudUploadSessionStore::save(PreferenceStore &prefs, const CloudUploadSession &session)
{
    try {
        // The stored text keeps the session's own member order, the ETags by ascending part number.
        QStringList order{QStringLiteral("backupId"),       QStringLiteral("uploadId"), QStringLiteral("filePath"),
                          QStringLiteral("fileLength"),     QStringLiteral("fileModifiedMs"), QStringLiteral("partSize"),
                          QStringLiteral("etags"),          QStringLiteral("createdAt")};
        // The map yields its keys in numeric order, so 10 follows 9; sorted as text it would come
        // before 2.
        for (auto it = session.etags.keyBegin(); it != session.etags.keyEnd(); ++it)
            order << QString::number(*it);
        prefs.setString(kKey, QString::fromUtf8(OrderedJson::write(session.toJson(), order)));
    } catch (const std::exception &failure) {
        // A failed save costs only the chance to resume, so the running upload goes on.
        logUpload(QStringLiteral("could not persist session: ") + QString::fromUtf8(failure.what()));
    }
}

void CloudUploadSessionStore::clear(PreferenceStore &prefs)
{
    try {
        prefs.remove(kKey);
    } catch (const std::exception &failure) {
        logUpload(QStringLiteral("could not clear session: ") + QString::fromUtf8(failure.what()));
    }
}

// ---- Client ----

CloudBackupClient::CloudBackupClient(HttpClient &api, PreferenceStore &prefs) : m_api(api), m_prefs(prefs) {}

QCoro::Task<QJsonObject> CloudBackupClient::api(QString method, QString path, QByteArray body)
{
    auto request = apiResponse(std::move(method), std::move(path), std::move(body));
    const HttpResponse response = co_await request;
    co_return response.data.toObject();
}

QCoro::Task<HttpResponse> CloudBackupClient::apiResponse(QString method, QString path, QByteArray body)
{
    RequestOptions options;
    options.method = method;
    options.path = path;
    options.rawBody = body;
    // Null and empty differ here: the default body is null and gets no content type, while an
    // empty but non-null one would.
    if (!body.isNull())
        options.headers.set(QStringLiteral("Content-Type"), QStringLiteral("application/json"));
    try {
        auto request = m_api.fetch(options);
        co_return co_await request;
    } catch (const HttpRequestError &error) {
        throw mapRequestError(error);
    }
}

QCoro::Task<CloudBackupList> CloudBackupClient::list()
{
    auto request = api(QStringLiteral("GET"), QStringLiteral("/backups"));
    const QJsonObject answer = co_await request;
    co_return CloudBackupList::fromJson(answer);
}

// This also cleans up: a stored session that is too old, or whose file differs or has changed, is
// removed and not just ignored. As there is a single slot, asking for file B drops a session kept
// for file A.
std::optional<CloudUploadSession> CloudBackupClient::resumableSession(const QString &filePath)
{
    std::optional<CloudUploadSession> session = CloudUploadSessionStore::load(m_prefs);
    if (!session)
        return std::nullopt;
    if (!session->isStale(AppScope::instance().clock().now()) && session->matches(filePath))
        return session;
    CloudUploadSessionStore::clear(m_prefs);
    return std::nullopt;
}

QCoro::Task<CloudBackup> CloudBackupClient::complete(QString backupId, QMap<int, QString> etags, std::optional<QString> uploadId)
{
    QJsonArray parts;
    // QMap iterates by key, so the parts are listed in ascending order. After a whole-file PUT the
    // map is empty and the request carries an empty array and no upload_id.
    for (auto it = etags.begin(); it != etags.end(); ++it)
        parts.append(QJsonObject{{QStringLiteral("n"), it.key()}, {QStringLiteral("etag"), it.value()}});
    QJsonObject body;
    body.insert(QStringLiteral("backup_id"), backupId);
    if (uploadId)
        body.insert(QStringLiteral("upload_id"), *uploadId);
    body.insert(QStringLiteral("parts"), parts);
    auto request = api(QStringLiteral("POST"), QStringLiteral("/backups/upload-complete"), OrderedJson::write(body, requestKeyOrder()));
    const QJsonObject answer = co_await request;
    co_return CloudBackup::fromJson(answer);
}

QCoro::Task<CloudBackup> CloudBackupClient::upload(BackupCancelToken token, QString filePath, BackupManifest manifest,
                                                   TransferProgress onProgress, CloudBackupScope scope)
{
    const QFileInfo file(filePath);
    const qint64 length = file.size();
    std::optional<CloudUploadSession> session = resumableSession(filePath);

    QJsonObject initBody;
    initBody.insert(QStringLiteral("scope"), scopeName(scope));
    initBody.insert(QStringLiteral("bytes"), length);
    initBody.insert(QStringLiteral("counts"), manifest.counts.toJson());
    initBody.insert(QStringLiteral("device_label"), manifest.deviceLabel);
    initBody.insert(QStringLiteral("app_version"), manifest.appVersion);
    if (session)
        initBody.insert(QStringLiteral("resume_backup_id"), session->backupId);
    auto initRequest = apiResponse(QStringLiteral("POST"), QStringLiteral("/backups/upload-init"),
                                   OrderedJson::write(initBody, requestKeyOrder()));
    const UploadInit init = UploadInit::read((co_await initRequest).body);
    // An accepted resume answers with the same backup id. Under another id the stored ETags belong
    // to a different upload, and keeping them would make the loop below skip parts this one has
    // never received.
    if (session && init.backupId != session->backupId) {
        // The service declined the resume.
        CloudUploadSessionStore::clear(m_prefs);
        session.reset();
    }
    // A cancel during upload-init stops here before any file bytes are sent; a session the service
    // accepted stays stored.
    if (token.isCancelled())
        throw CloudBackupException(CloudBackupErrorKind::cancelled);

    // A put_url wins even if parts are offered too. This path writes no session, as there are no
    // finished parts to record.
    if (init.putUrl) {
        auto put = m_presigned.putWhole(filePath, length, onProgress, init.headers, *init.putUrl, token);
        co_await put;
        auto done = complete(init.backupId, {}, std::nullopt);
        const CloudBackup backup = co_await done;
        CloudUploadSessionStore::clear(m_prefs);
        co_return backup;
    }
    if (init.partSize <= 0 || init.partUrls.isEmpty())
        throw CloudBackupException(CloudBackupErrorKind::unknown, QStringLiteral("server offered neither a put url nor usable parts"));

    // A resumed session keeps its ETags; otherwise a new one records the size and time that
    // matches() compares later. It reaches the preferences only after the first finished part.
    if (!session) {
        const QFileInfo now(filePath);
        session = CloudUploadSession{init.backupId, init.uploadId, filePath, now.size(), modifiedMs(now), init.partSize, {},
                                     AppScope::instance().clock().now()};
    }
    const qint64 partSize = init.partSize;
    // Stored parts count in full, and the clip allows for a shorter last one: three parts of
    // 5242880 make 15728640, which is reported as 12000000 for a file of that length.
    if (onProgress)
        onProgress(std::min(partSize * qint64(session->etags.size()), length), length);
    for (qsizetype i = 0; i < init.partUrls.size(); ++i) {
        const int n = int(i + 1);
        if (session->etags.contains(n))
            continue;
        if (token.isCancelled())
            throw CloudBackupException(CloudBackupErrorKind::cancelled);
        // Parts count from 1 and `end` is exclusive. For 12000000 bytes in parts of 5242880 the
        // ranges are 0 to 5242880, 5242880 to 10485760 and 10485760 to 12000000; a fourth would
        // start at 15728640, past the end, and stops the loop.
        const qint64 start = partSize * (n - 1);
        const qint64 end = std::min(partSize * n, length);
        if (start >= length)
            break;
        auto put = m_presigned.putPart(init.partUrls[i], filePath, start, end, init.headers, token);
        const QString etag = co_await put;
        session = session->withEtag(n, etag);
        // Saving after each part, not once at the end, is what lets a run that breaks off later go
        // on from the next part.
        CloudUploadSessionStore::save(m_prefs, *session);
        if (onProgress)
            onProgress(end, length);
    }
    // The session is cleared only after this request succeeds. If it fails, the ETags stay stored,
    // and a later run that may still resume can skip the finished parts.
    auto done = complete(session->backupId, session->etags, session->uploadId);
    const CloudBackup backup = co_await done;
    CloudUploadSessionStore::clear(m_prefs);
    co_return backup;
}

QCoro::Task<QString> CloudBackupClient::download(QString backupId, BackupCancelToken token, QString destination,
                                                 TransferProgress onProgress, qint64 maxBytes)
{
    auto request = api(QStringLiteral("GET"), QStringLiteral("/backups/") + backupIdSegment(backupId) + QStringLiteral("/download"));
    const QJsonObject answer = co_await request;
    const QString url = answer.value(QLatin1String("url")).toString();
    if (url.isEmpty())
        throw CloudBackupException(CloudBackupErrorKind::unknown, QStringLiteral("server returned no download url"));
    RequestOptions options = storageDownload(url, maxBytes);
    options.cancelToken = std::make_shared<CancelToken>();
    // The backup token is a plain flag, while the HTTP client waits for its own CancelToken to be
    // triggered. The timer joins the two by looking every 250 ms, and stops itself so that the
    // cancel is passed on once.
    QTimer bridge;
    bridge.setInterval(250);
    QObject::connect(&bridge, &QTimer::timeout, options.cancelToken.get(), [&bridge, token, cancel = options.cancelToken] {
        if (!token.isCancelled())
            return;
        bridge.stop();
        cancel->cancel(QStringLiteral("backup cancelled"));
    });
    bridge.start();
    try {
        auto run = m_presigned.client().download(url, destination, onProgress, options);
        co_await run;
    } catch (const HttpRequestError &error) {
        bridge.stop();
        // The partial file goes before the exception leaves, so a caller cannot mistake it for a
        // finished download. A cancel passed on by the timer also arrives as HttpRequestError and
        // is told apart here.
        deleteQuietly(QStringLiteral("CloudBackup"), destination);
        if (error.isCancelled())
            throw CloudBackupException(CloudBackupErrorKind::cancelled);
        throw mapRequestError(error);
    }
    bridge.stop();
    co_return destination;
}

QCoro::Task<> CloudBackupClient::remove(QString backupId)
{
    try {
        auto request = api(QStringLiteral("DELETE"), QStringLiteral("/backups/") + backupIdSegment(backupId));
        co_await request;
    } catch (const CloudBackupException &error) {
        // Deleting can be repeated: a second call for the same id gets notFound and ends normally,
        // while other kinds are rethrown unchanged.
        if (error.kind() != CloudBackupErrorKind::notFound)
            throw;
    }
}
