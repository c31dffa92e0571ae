/*
 * Sends web pages fetched on the device to the service for parsing, and uploads cover images. Each
 * parse request first checks the page size, then posts through api() and turns the JSON answer
 * into a typed result; chapter bodies may also travel gzipped, with one raw resend if the service
 * cannot unpack them. Parse failures reach the caller as exceptions, while a cover upload that is
 * refused or fails is logged and gives an empty result.
 */
#include "features/byo/domain/client_fetch.h"

#include "core/logging/log.h"
#include "core/network/dio_client.h"
#include "core/network/http_client.h"
#include "core/network/json_read.h"
#include "core/state/app_scope.h"
#include "shared/utils/compression_stats.h"
#include "shared/utils/source_url.h"

#include <QCoro/QCoroFuture>
#include <QJsonArray>
#include <QRandomGenerator>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>
#include <zlib.h>

namespace {

const QString kTag = QStringLiteral("ByoHtmlService");
// Above this size compression moves to a worker thread; smaller pages are packed on the calling
// thread, without the cost of a thread change.
constexpr qsizetype kWorkerAboveBytes = 65536;

QString keyPath(const QString &novelKey)
{
    // Also encodes slashes, so a key stays one path segment: "a/b" becomes "a%2Fb".
    return QString::fromLatin1(QUrl::toPercentEncoding(novelKey));
}

std::optional<QString> firstText(const QJsonObject &object, std::initializer_list<const char *> keys)
{
    // The order of the keys is their priority: the first one that yields a value wins, so an
    // answer may use either spelling of a field.
    for (const char *key : keys) {
        if (auto value = JsonRead::string(object, QLatin1String(key)))
            return value;
    }
    return std::nullopt;
}

QJsonObject answerObject(const QJsonValue &answer, const char *what)
{
    if (!answer.isObject())
        throw JsonTypeError(QStringLiteral("%1: the answer is not a JSON object").arg(QLatin1String(what)).toStdString());
    return answer.toObject();
}

// Refuses a page that is too large to post, instead of sending (and logging) megabytes of it.
void requireHtmlWithinCap(const QString &html, const char *what)
{
    // QString counts UTF-16 units, so the limit is on characters and not on the UTF-8 bytes that
    // are sent. The callers are coroutines, so the exception appears when their task is awaited.
    if (html.size() > ByoHtmlService::kMaxHtmlChars)
        throw std::length_error(QStringLiteral("%1: page of %2 characters is over the %3 limit")
                                    .arg(QLatin1String(what))
                                    .arg(html.size())
                                    .arg(ByoHtmlService::kMaxHtmlChars)
                                    .toStdString());
}

// A 4xx answer naming "bad_payload": the service could not unpack the packed page.
bool isBadPayload(const HttpRequestError &error)
{
    // Without a response the request failed before the service could judge the page, so this is no
    // reason to resend it raw.
    if (!error.response())
        return false;
    const int status = error.response()->statusCode;
    // Searches the raw body text, so the marker is found whichever field of the answer carries it.
    return status >= 400 && status < 500 && error.response()->body.contains("bad_payload");
}

} // namespace

ByoHtmlService &ByoHtmlService::instance()
{
    return AppScope::instance().get<ByoHtmlService>();
}

std::unique_ptr<ByoHtmlService> ByoHtmlService::create(AppScope &)
{
    return std::make_unique<ByoHtmlService>();
}

HttpClient &ByoHtmlService::api()
{
    // A client set in m_api takes precedence; otherwise the shared one is looked up at each call
    // and must be initialised by then.
    return m_api ? *m_api : DioClient::instance().dio();
}

// Packs the data in one deflate call, with no loop, which works because the output buffer is sized
// for the worst case beforehand. The input length must fit zlib's uInt.
QByteArray ByoHtmlService::gzip(const QByteArray &data)
{
    z_stream stream{};
    // 15 is the largest window; adding 16 makes zlib write a gzip header and trailer instead of
    // its own wrapper, matching the "gzip" encoding named in the request.
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("gzip: deflateInit2 failed");
    QByteArray out;
    out.resize(qsizetype(deflateBound(&stream, uLong(data.size()))) + 32);
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(out.size());
    const int result = deflate(&stream, Z_FINISH);
    const qsizetype written = qsizetype(stream.total_out);
    // Freed before the result is checked, so the zlib state is released on the throwing path too.
    deflateEnd(&stream);
    if (result != Z_STREAM_END)
        throw std::runtime_error("gzip: deflate did not finish");
    // The buffer was sized for the worst case; only the bytes really written belong to the result.
    out.truncate(written);
    return out;
}

// Compares leading signature bytes only and decodes nothing. In WebP and AVIF a length field comes
// first or in between, so the format name is read at offset 8. Data that is too short simply fails
// to match, because mid() returns fewer bytes.
bool ByoHtmlService::looksLikeImage(const QByteArray &b)
{
    return b.startsWith("\xFF\xD8\xFF") || b.startsWith("\x89PNG\r\n\x1A\n") || b.startsWith("GIF87a")
           || b.startsWith("GIF89a") || (b.startsWith("RIFF") && b.mid(8, 4) == "WEBP")
           || (b.mid(4, 4) == "ftyp" && (b.mid(8, 4) == "avif" || b.mid(8, 4) == "avis")) || b.startsWith("BM");
}

ParseBodyResponse ByoHtmlService::readParseBody(const QJsonValue &answer)
{
    const QJsonObject object = answerObject(answer, "parse-body");
    ParseBodyResponse response;
    response.content = JsonRead::string(object, QStringLiteral("content")).value_or(QString());
    response.chapterUrl = firstText(object, {"chapter_url", "chapterUrl"}).value_or(QString());
    const QString title = JsonRead::string(object, QStringLiteral("title")).value_or(QString()).trimmed();
    // A missing or blank title leaves the field untouched, so an empty string never stands in for
    // a real title.
    if (!title.isEmpty())
        response.title = title;
    response.nextUrl = firstText(object, {"next_url", "nextUrl"});
    response.prevUrl = firstText(object, {"prev_url", "prevUrl"});
    // Checked first because toBool(false) on its own would quietly turn a value of another type
    // into false.
    JsonRead::expectType(object, QStringLiteral("cached"), QJsonValue::Bool);
    response.cached = object.value(QStringLiteral("cached")).toBool(false);
    response.variant = JsonRead::string(object, QStringLiteral("variant"));
    return response;
}

ParseChapterListResponse ByoHtmlService::readChapterList(const QJsonValue &answer)
{
    const QJsonObject object = answerObject(answer, "parse-chapter-list");
    ParseChapterListResponse response;
    const auto integer = [&](std::initializer_list<const char *> keys) -> std::optional<int> {
        for (const char *key : keys) {
            if (auto value = JsonRead::truncatedInt(object, QLatin1String(key)))
                return value;
        }
        return std::nullopt;
    };
    response.pageNum = integer({"page_num", "pageNum"}).value_or(0);
    response.received = integer({"received"}).value_or(0);
    response.assembled = integer({"assembled"}).value_or(0);
    response.chapterCount = integer({"chapter_count", "chapterCount"});
    // The first key holding a real boolean decides; a value of another type is passed over, and
    // with none the field keeps its default.
    for (const char *key : {"is_complete", "isComplete"}) {
        const QJsonValue value = object.value(QLatin1String(key));
        if (value.isBool()) {
            response.isComplete = value.toBool();
            break;
        }
    }
    const QJsonValue chapters = object.value(QStringLiteral("chapters"));
    // A missing list leaves chapters unset, while an empty array sets an empty list, so callers
    // can tell the two apart.
    if (chapters.isArray()) {
        QList<ChapterListingEntry> entries;
        for (const QJsonValue &value : chapters.toArray()) {
            if (!value.isObject())
                throw JsonTypeError("parse-chapter-list: a chapter entry is not an object");
            const QJsonObject entry = value.toObject();
            const auto idx = JsonRead::truncatedInt(entry, QStringLiteral("idx"));
            // The index is the one required field. An entry without it rejects the whole answer,
            // whereas a missing title or address becomes an empty string.
            if (!idx)
                throw JsonTypeError("parse-chapter-list: a chapter entry has no idx");
            entries << ChapterListingEntry{*idx, JsonRead::string(entry, QStringLiteral("title")).value_or(QString()),
                                           JsonRead::string(entry, QStringLiteral("url")).value_or(QString()).trimmed(),
                                           firstText(entry, {"cdn_url", "cdnUrl"}).value_or(QString())};
        }
        response.chapters = entries;
    }
    return response;
}

// Packs the page if that makes it smaller, posts it, and falls back to the raw page once if the
// service reports a bad payload. Any other failure goes to the caller.
QCoro::Task<ParseBodyResponse> ByoHtmlService::parseBody(int chapterNumber, QString chapterUrl, QString html,
                                                         QString novelKey, QString sourceUrl,
                                                         std::optional<QJsonObject> recipeFailure)
{
    requireHtmlWithinCap(html, "parseBody");
    // Shared by the packed and the raw request, so both carry the same fields and differ only in
    // how the page is sent.
    QJsonObject base{{QStringLiteral("source_url"), sourceUrl},
                     {QStringLiteral("chapter_url"), normalizeSourceUrl(chapterUrl)}};
    if (recipeFailure)
        base.insert(QStringLiteral("recipe_failure"), *recipeFailure);

    const QByteArray utf8 = html.toUtf8();
    std::optional<QByteArray> packed;
    const QString label = QStringLiteral("%1#%2").arg(novelKey, QString::number(chapterNumber));
    if (utf8.size() > kPackAboveBytes) {
        QByteArray zipped;
        if (utf8.size() > kWorkerAboveBytes) {
            // The lambda holds its own reference to the bytes, so they stay valid on the worker
            // while this coroutine is suspended.
            auto work = QtConcurrent::run([utf8] { return gzip(utf8); });
            zipped = co_await work;
        } else {
            zipped = gzip(utf8);
        }
        if (zipped.size() < utf8.size()) {
            // JSON cannot carry raw bytes, hence base64, which adds a third. A page of 90000 bytes
            // is over the worker limit; if it zips to 18000 bytes, 24000 characters are sent.
            packed = zipped.toBase64();
            CompressionStats::recordCompressed(label, utf8.size(), QStringLiteral("parse-body"), packed->size());
        } else {
            CompressionStats::recordRaw(label, utf8.size(), QStringLiteral("parse-body"),
                                        QStringLiteral("gzip was no smaller (%1 B)").arg(zipped.size()));
        }
    } else {
        CompressionStats::recordRaw(label, utf8.size(), QStringLiteral("parse-body"), QStringLiteral("below 4 KB threshold"));
    }

    QString line = QStringLiteral("parseBody() novelKey=%1 idx=%2 chapterUrl=%3 htmlBytes=%4 encoding=%5")
                       .arg(novelKey, QString::number(chapterNumber), addressForLog(chapterUrl), QString::number(utf8.size()),
                            packed ? QStringLiteral("gzip+b64") : QStringLiteral("raw"));
    if (recipeFailure)
        line += QStringLiteral(" recipe_failure=") + JsonRead::textOf(*recipeFailure);
    // Logged before the request, so the attempt leaves a trace even if the call throws.
    logLine(kTag, line);

    const QString path = QStringLiteral("/chapters/") + keyPath(novelKey) + QLatin1Char('/') + QString::number(chapterNumber) + QStringLiteral("/parse-body");
    QJsonObject raw = base;
    // Built even when a packed page exists, because the resend below needs it.
    raw.insert(QStringLiteral("html"), html);
    if (!packed) {
        auto call = api().post(path, raw);
        const HttpResponse response = co_await call;
        co_return readParseBody(response.data);
    }
    QJsonObject body = base;
    body.insert(QStringLiteral("html_b64"), QString::fromLatin1(*packed));
    body.insert(QStringLiteral("encoding"), QStringLiteral("gzip"));
    // C++ does not allow co_await inside a catch handler, so the handler only sets this flag and
    // the second request is made after the block.
    bool resend = false;
    try {
        auto call = api().post(path, body);
        const HttpResponse response = co_await call;
        co_return readParseBody(response.data);
    } catch (const HttpRequestError &e) {
        if (!isBadPayload(e))
            throw;
        logLine(kTag, QStringLiteral("parseBody() packed page refused (bad_payload) — resending raw once"));
        resend = true;
    }
    // Reached only after a bad_payload refusal: success has returned and other errors were
    // rethrown. The resend has no handler of its own, so a second failure ends the call.
    Q_ASSERT(resend);
    auto again = api().post(path, raw);
    const HttpResponse response = co_await again;
    co_return readParseBody(response.data);
}

QCoro::Task<ParseChapterListResponse> ByoHtmlService::parseChapterListResponse(QString html, QString novelKey, int pageNum,
                                                                               QString sourceUrl)
{
    requireHtmlWithinCap(html, "parseChapterList");
    const QJsonObject body{{QStringLiteral("source_url"), sourceUrl},
                           {QStringLiteral("page_num"), pageNum},
                           {QStringLiteral("html"), html},
                           {QStringLiteral("is_complete"), true}};
    auto call = api().post(QStringLiteral("/novels/%1/parse-chapter-list").arg(keyPath(novelKey)), body);
    const HttpResponse response = co_await call;
    co_return readChapterList(response.data);
}

// Flattens the typed response back into JSON with one fixed spelling of the keys. A missing list
// and an empty one both come out as an empty array; parseChapterListResponse keeps them distinct.
QCoro::Task<QJsonArray> ByoHtmlService::parseChapterList(QString html, QString novelKey, int pageNum, QString sourceUrl)
{
    auto parse = parseChapterListResponse(html, novelKey, pageNum, sourceUrl);
    const ParseChapterListResponse response = co_await parse;
    QJsonArray chapters;
    for (const ChapterListingEntry &entry : response.chapters.value_or(QList<ChapterListingEntry>()))
        chapters.append(QJsonObject{{QStringLiteral("idx"), entry.idx},
                                    {QStringLiteral("title"), entry.title},
                                    {QStringLiteral("url"), entry.url},
                                    {QStringLiteral("cdn_url"), entry.cdnUrl}});
    co_return chapters;
}

QCoro::Task<NovelPreview> ByoHtmlService::parseMeta(QString html, QString sourceUrl)
{
    requireHtmlWithinCap(html, "parseMeta");
    const QJsonObject body{{QStringLiteral("source_url"), sourceUrl}, {QStringLiteral("url"), sourceUrl}, {QStringLiteral("html"), html}};
    auto call = api().post(QStringLiteral("/novels/parse-meta"), body);
    const HttpResponse response = co_await call;
    co_return NovelPreview::fromJson(answerObject(response.data, "parse-meta"));
}

QCoro::Task<std::optional<QString>> ByoHtmlService::uploadCover(QString novelKey, QByteArray bytes)
{
    // Checked before any request is built, so an empty, oversized or unrecognised file costs no
    // traffic.
    if (bytes.isEmpty() || bytes.size() > kMaxCoverBytes || !looksLikeImage(bytes)) {
        logLine(kTag, QStringLiteral("uploadCover() refused for %1: %2 bytes that are not an image within %3 bytes")
                          .arg(novelKey, QString::number(bytes.size()), QString::number(kMaxCoverBytes)));
        co_return std::nullopt;
    }
    // The boundary must not occur inside the image bytes; 64 random bits make a clash very
    // unlikely.
    const QByteArray boundary = "----velmora" + QByteArray::number(QRandomGenerator::global()->generate64(), 16);
    QByteArray body;
    body += "--" + boundary + "\r\n";
    body += "Content-Disposition: form-data; name=\"image\"; filename=\"cover\"\r\n";
    body += "Content-Type: application/octet-stream\r\n\r\n";
    body += bytes;
    // The line break before the boundary belongs to the delimiter, not to the image, and the
    // trailing dashes mark the end of the last part.
    body += "\r\n--" + boundary + "--\r\n";
    RequestOptions options;
    options.rawBody = body;
    // Must name the same boundary as the body, or the receiver cannot find the parts.
    options.headers.set(QStringLiteral("content-type"), QStringLiteral("multipart/form-data; boundary=") + QString::fromLatin1(boundary));
    try {
        auto call = api().post(QStringLiteral("/novels/%1/cover").arg(keyPath(novelKey)), QJsonValue(QJsonValue::Undefined), options);
        const HttpResponse response = co_await call;
        // An answer that is not an object becomes an empty one here, so it ends as "no address"
        // and not as an exception.
        const QJsonObject answer = response.data.toObject();
        // The CDN address is preferred; the plain cover address is used only when the first is
        // missing or empty.
        for (const char *key : {"cdn_cover_url", "cover_url"}) {
            const QString address = answer.value(QLatin1String(key)).toString();
            if (!address.isEmpty())
                co_return address;
        }
        co_return std::nullopt;
    } catch (const HttpRequestError &e) {
        // An error without a response has no status code, so "null" is logged in its place.
        logLine(kTag, QStringLiteral("uploadCover() failed status=%1 message=%2")
                          .arg(e.response() ? QString::number(e.response()->statusCode) : QStringLiteral("null"), e.message()));
    } catch (const std::exception &e) {
        logLine(kTag, QStringLiteral("uploadCover() failed: ") + QString::fromUtf8(e.what()));
    }
    co_return std::nullopt;
}
