/*
 * Asks the server about novels and turns its JSON answers into NovelPreview and ChapterListResult
 * values. resolve() starts from an address, while resolveByKey() and fetchChapters() start from a
 * novel key and share novelPath(). Each answer has its shape checked before it is read, so a
 * malformed one ends in an exception, not in a half-filled result. Request errors are logged and
 * rethrown, which leaves the handling to the caller.
 */
#include "features/add_novel/data/resolve_service.h"

#include "core/logging/log.h"
#include "core/logging/throw_trace.h"
#include "core/network/dio_client.h"
#include "core/network/http_client.h"
#include "core/network/json_read.h"
#include "core/state/app_scope.h"

#include <QJsonArray>
#include <QUrl>
#include <cmath>

namespace {

const QString kTag = QStringLiteral("ResolveService");

// QJsonValue::toObject() returns an empty object for an array, a string or null, so without this
// check a wrong answer would be parsed as one with every field missing. `what` names the calling
// request in the error text.
QJsonObject answerObject(const HttpResponse &response, const char *what)
{
    if (!response.data.isObject())
        throw JsonTypeError(QStringLiteral("%1: the answer is not a JSON object").arg(QLatin1String(what)).toStdString());
    return response.data.toObject();
}

// A request can fail before any answer arrives, and then there is no response to read; the log
// shows "null" for it.
QString responseStatus(const HttpRequestError &e)
{
    return e.response() ? QString::number(e.response()->statusCode) : QStringLiteral("null");
}

QString responseBody(const HttpRequestError &e)
{
    return e.response() ? bodyForLog(e.response()->text()) : QStringLiteral("null");
}

} // namespace

ResolveService &ResolveService::instance()
{
    return AppScope::instance().get<ResolveService>();
}

std::unique_ptr<ResolveService> ResolveService::create(AppScope &)
{
    return std::make_unique<ResolveService>();
}

ResolveService::ResolveService(HttpClient *api) : m_api(api) {}

HttpClient &ResolveService::api()
{
    return m_api ? *m_api : DioClient::instance().dio();
}

// The key is encoded before anything is appended, so "a/b" gives "/novels/a%2Fb" and the
// "/chapters" added by fetchChapters() remains a separate segment.
QString ResolveService::novelPath(const QString &novelKey)
{
    return QStringLiteral("/novels/") + QString::fromLatin1(QUrl::toPercentEncoding(novelKey));
}

QCoro::Task<NovelPreview> ResolveService::resolve(QString url)
{
    // The log gets the address through addressForLog(), while the request body below carries it
    // unchanged.
    logLine(kTag, QStringLiteral("resolve() → url=\"%1\"").arg(addressForLog(url)));
    try {
        const QJsonObject body{{QStringLiteral("url"), url}};
        auto call = api().post(QStringLiteral("/novels/resolve"), body);
        const HttpResponse response = co_await call;
        logLine(kTag, QStringLiteral("response status=%1 data=%2").arg(response.statusCode).arg(bodyForLog(response.text())));
        const NovelPreview preview = NovelPreview::fromJson(answerObject(response, "resolve"));
        logLine(kTag, QStringLiteral("parsed preview: novelKey=%1 title=\"%2\"").arg(preview.novelKey(), preview.title()));
        co_return preview;
    } catch (const HttpRequestError &e) {
        // Handlers are tried in order, so request errors are taken here, where kind, status and
        // body can be logged; other standard exceptions go to the next handler with a stack trace.
        logLine(kTag, QStringLiteral("HTTP error [%1] status=%2 message=%3").arg(::toString(e.kind()), responseStatus(e), e.message()));
        logLine(kTag, QStringLiteral("response body: ") + responseBody(e));
        // A bare throw passes on the same exception object, so the caller can still read its kind
        // and response.
        throw;
    } catch (const std::exception &e) {
        logLine(kTag, QStringLiteral("unexpected error: ") + QString::fromUtf8(e.what()) + QLatin1Char('\n')
                          + thrownStackTrace(std::current_exception()));
        throw;
    }
}

QCoro::Task<NovelPreview> ResolveService::resolveByKey(QString novelKey)
{
    logLine(kTag, QStringLiteral("resolveByKey() → novelKey=\"%1\"").arg(novelKey));
    try {
        auto call = api().get(novelPath(novelKey));
        const HttpResponse response = co_await call;
        co_return NovelPreview::fromJson(answerObject(response, "resolveByKey"));
    } catch (const HttpRequestError &e) {
        // Request errors alone are logged here; an answer of the wrong shape passes to the caller
        // without a log line.
        logLine(kTag, QStringLiteral("resolveByKey DioException: status=%1 message=%2").arg(responseStatus(e), e.message()));
        throw;
    }
}

// Works on the JSON value alone, without a request. One bad entry rejects the whole list, so a
// caller never stores part of it.
ChapterListResult ResolveService::readChapterList(const QJsonValue &answer)
{
    if (!answer.isObject())
        throw JsonTypeError("fetchChapters: the answer is not a JSON object");
    const QJsonObject object = answer.toObject();
    ChapterListResult result;
    // A fraction is cut off, so 12.9 gives 12. Without a number the count keeps its default, and
    // it is not derived from the list.
    if (const auto count = JsonRead::number(object, QStringLiteral("chapter_count")))
        result.count = int(std::trunc(*count));
    // The type is checked before toArray(), which would turn a value of another type into an empty
    // array that looks like a novel without chapters.
    JsonRead::expectType(object, QStringLiteral("chapters"), QJsonValue::Array);
    for (const QJsonValue &entry : object.value(QStringLiteral("chapters")).toArray()) {
        if (!entry.isObject())
            throw JsonTypeError("fetchChapters: a chapter entry is not an object");
        const QJsonObject chapter = entry.toObject();
        const auto idx = JsonRead::truncatedInt(chapter, QStringLiteral("idx"));
        // The idx is required because it decides which row a heading belongs to; a missing title
        // is tolerated and becomes an empty string. The idx is kept as the server sent it, and the
        // shift to rows counted from 0 happens when headings are stored.
        if (!idx)
            throw JsonTypeError("fetchChapters: a chapter entry has no idx");
        result.chapters << ChapterHeading{*idx, JsonRead::string(chapter, QStringLiteral("title")).value_or(QString())};
    }
    return result;
}

QCoro::Task<ChapterListResult> ResolveService::fetchChapters(QString novelKey, bool refresh,
                                                             std::shared_ptr<CancelToken> cancel)
{
    logLine(kTag, QStringLiteral("fetchChapters() → novelKey=\"%1\" refresh=%2").arg(novelKey, refresh ? QStringLiteral("true") : QStringLiteral("false")));
    RequestOptions options;
    // The parameter is sent only when a refresh is wanted; otherwise it is left out, not sent as
    // "false".
    if (refresh)
        options.query.insert(QStringLiteral("refresh"), QStringLiteral("true"));
    options.cancelToken = std::move(cancel);
    try {
        auto call = api().get(novelPath(novelKey) + QStringLiteral("/chapters"), options);
        const HttpResponse response = co_await call;
        const ChapterListResult result = readChapterList(response.data);
        logLine(kTag, QStringLiteral("fetchChapters() → count=%1 chapters=%2").arg(result.count).arg(result.chapters.size()));
        co_return result;
    } catch (const HttpRequestError &e) {
        logLine(kTag, QStringLiteral("fetchChapters DioException: status=%1 message=%2").arg(responseStatus(e), e.message()));
        throw;
    }
}
