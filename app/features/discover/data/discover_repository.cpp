/*
 * Talks to the service's source catalogue and search endpoints and turns the JSON answers into
 * typed values. The three plain calls await one response, check its outer shape and then read each
 * element, so one element that is not an object throws JsonTypeError instead of giving a partial
 * list. The streamed search hands raw chunks to an NdjsonLineReader, which passes each object on
 * while the request still runs. A bad line is stored, cancels the request through the call's own
 * token, and is rethrown once the request has ended.
 */
#include "features/discover/data/discover_repository.h"

#include "core/analytics/analytics_service.h"
#include "core/network/dio_client.h"
#include "core/network/http_client.h"
#include "core/network/json_read.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>
#include <cmath>

namespace {

// The fallback stands for an absent or null key. The type check comes first because isBool() alone
// would quietly turn a wrong value such as "yes" into the fallback.
bool boolOr(const QJsonObject &json, const QString &key, bool fallback)
{
    JsonRead::expectType(json, key, QJsonValue::Bool);
    const QJsonValue value = json.value(key);
    return value.isBool() ? value.toBool() : fallback;
}

QJsonValue optionalValue(const std::optional<QString> &value)
{
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

} // namespace

// Only host and base_url are required; the other keys fall back to the values the struct starts
// with. An object with just "host" and "base_url" is a complete source: language "en", status
// "ok", visible, not top.
SourceModel SourceModel::fromJson(const QJsonObject &json)
{
    SourceModel source;
    const std::optional<QString> host = JsonRead::string(json, QStringLiteral("host"));
    const std::optional<QString> base = JsonRead::string(json, QStringLiteral("base_url"));
    if (!host)
        throw JsonTypeError("source without \"host\"");
    if (!base)
        throw JsonTypeError("source without \"base_url\"");
    source.host = *host;
    source.baseUrl = *base;
    source.language = JsonRead::string(json, QStringLiteral("language")).value_or(QStringLiteral("en"));
    source.status = JsonRead::string(json, QStringLiteral("status")).value_or(QStringLiteral("ok"));
    source.displayName = JsonRead::string(json, QStringLiteral("display_name"));
    source.faviconUrl = JsonRead::string(json, QStringLiteral("favicon_url"));
    source.primaryColor = JsonRead::string(json, QStringLiteral("primary_color"));
    source.secondaryColor = JsonRead::string(json, QStringLiteral("secondary_color"));
    source.novelCountEst = JsonRead::truncatedInt(json, QStringLiteral("novel_count_est"));
    JsonRead::expectType(json, QStringLiteral("tags"), QJsonValue::Array);
    const QJsonValue tags = json.value(QStringLiteral("tags"));
    // A missing or null list leaves the optional empty, while [] gives a present list with no
    // elements; equality, the hash and toString() tell the two apart.
    if (tags.isArray()) {
        QStringList list;
        for (const QJsonValue &tag : tags.toArray()) {
            if (!tag.isString())
                throw JsonTypeError("\"tags\" holds a value that is not a text");
            list << tag.toString();
        }
        source.tags = list;
    }
    source.isTop = boolOr(json, QStringLiteral("is_top"), false);
    source.isVisible = boolOr(json, QStringLiteral("is_visible"), true);
    return source;
}

// Uses the same keys as fromJson() and writes all twelve, an absent optional as an explicit null;
// a key renamed here must change there too.
QJsonObject SourceModel::toJson() const
{
    QJsonValue tagValue(QJsonValue::Null);
    if (tags)
        tagValue = QJsonArray::fromStringList(*tags);
    return QJsonObject{{QStringLiteral("host"), host},
                       {QStringLiteral("base_url"), baseUrl},
                       {QStringLiteral("language"), language},
                       {QStringLiteral("status"), status},
                       {QStringLiteral("display_name"), optionalValue(displayName)},
                       {QStringLiteral("favicon_url"), optionalValue(faviconUrl)},
                       {QStringLiteral("primary_color"), optionalValue(primaryColor)},
                       {QStringLiteral("secondary_color"), optionalValue(secondaryColor)},
                       {QStringLiteral("novel_count_est"), novelCountEst ? QJsonValue(*novelCountEst) : QJsonValue(QJsonValue::Null)},
                       {QStringLiteral("tags"), tagValue},
                       {QStringLiteral("is_top"), isTop},
                       {QStringLiteral("is_visible"), isVisible}};
}

QString SourceModel::toString() const
{
    const auto text = [](const std::optional<QString> &value) { return value ? *value : QStringLiteral("null"); };
    const auto flag = [](bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); };
    const QString count = novelCountEst ? QString::number(*novelCountEst) : QStringLiteral("null");
    const QString tagText = tags ? QLatin1Char('[') + tags->join(QStringLiteral(", ")) + QLatin1Char(']') : QStringLiteral("null");
    return QStringLiteral("SourceModel(host: ") + host + QStringLiteral(", baseUrl: ") + baseUrl
           + QStringLiteral(", language: ") + language + QStringLiteral(", status: ") + status
           + QStringLiteral(", displayName: ") + text(displayName) + QStringLiteral(", faviconUrl: ") + text(faviconUrl)
           + QStringLiteral(", primaryColor: ") + text(primaryColor) + QStringLiteral(", secondaryColor: ")
           + text(secondaryColor) + QStringLiteral(", novelCountEst: ") + count + QStringLiteral(", tags: ") + tagText
           + QStringLiteral(", isTop: ") + flag(isTop) + QStringLiteral(", isVisible: ") + flag(isVisible)
           + QLatin1Char(')');
}

size_t qHash(const SourceModel &source, size_t seed) noexcept
{
    // The + 1 keeps an absent value, which counts as 0, apart from a present one that is itself 0:
    // an estimate of 0 novels enters as 1, a missing one as 0.
    const auto optionalText = [](const std::optional<QString> &value) { return value ? qHash(*value) + 1 : 0; };
    const size_t tags = source.tags ? qHashRange(source.tags->begin(), source.tags->end()) + 1 : 0;
    return qHashMulti(seed, source.host, source.baseUrl, source.language, source.status, optionalText(source.displayName),
                      optionalText(source.faviconUrl), optionalText(source.primaryColor), optionalText(source.secondaryColor),
                      source.novelCountEst ? size_t(*source.novelCountEst) + 1 : 0, tags, source.isTop, source.isVisible);
}

// Chunks may be cut anywhere, so the tail after the last line break waits in m_pending for the
// next call. Feeding {"a": and then 1}\n{ delivers one object, {"a":1}, and leaves { pending.
void NdjsonLineReader::feed(const QByteArray &bytes)
{
    qsizetype from = 0;
    // A "\r\n" whose two bytes arrive in different chunks ends one line, not two.
    if (m_afterCarriageReturn && !bytes.isEmpty()) {
        m_afterCarriageReturn = false;
        if (bytes.front() == '\n')
            from = 1;
    }
    while (true) {
        qsizetype end = from;
        while (end < bytes.size() && bytes.at(end) != '\n' && bytes.at(end) != '\r')
            ++end;
        if (end == bytes.size())
            break;
        // Checked before the append, so m_pending never grows past the limit. The line break is
        // not counted: with 1,048,000 bytes pending, 576 more still pass and 577 throw.
        if (m_pending.size() + (end - from) > kMaxLineBytes)
            throw StreamLineError("a line of the stream is longer than 1 MiB");
        m_pending.append(bytes.constData() + from, end - from);
        const QByteArray whole = std::exchange(m_pending, QByteArray());
        line(whole);
        from = end + 1;
        // A "\r" at the very end of the chunk cannot show whether a "\n" follows, so that is left
        // to the next call; inside the chunk the "\n" is skipped at once.
        if (bytes.at(end) == '\r') {
            if (from == bytes.size())
                m_afterCarriageReturn = true;
            else if (bytes.at(from) == '\n')
                ++from;
        }
    }
    // The unfinished tail is held to the same limit, so a stream that never sends a line break
    // fails here instead of growing in memory.
    if (m_pending.size() + (bytes.size() - from) > kMaxLineBytes)
        throw StreamLineError("a line of the stream is longer than 1 MiB");
    m_pending.append(bytes.constData() + from, bytes.size() - from);
}

// Call it only after the last chunk, since it takes what is pending as a whole line. After a final
// line break nothing is pending and line() ignores the empty rest.
void NdjsonLineReader::finish()
{
    const QByteArray rest = std::exchange(m_pending, QByteArray());
    m_afterCarriageReturn = false;
    line(rest);
}

void NdjsonLineReader::line(const QByteArray &bytes)
{
    // Only an empty line is a separator; a line of blanks is as malformed as any other non-object.
    if (bytes.isEmpty())
        return;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        throw StreamLineError("a line of the stream is not valid UTF-8");
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    // False both for text that does not parse, where the document is null, and for a valid array,
    // so one test covers the two.
    if (!doc.isObject())
        throw StreamLineError("a line of the stream is not a JSON object");
    m_onObject(doc.object());
}

namespace {

// The elements of an answer's list, each of which must be an object: one that is not fails the whole answer.
QList<QJsonObject> objectsOf(const QJsonArray &list, const char *element)
{
    QList<QJsonObject> out;
    out.reserve(list.size());
    for (const QJsonValue &value : list) {
        if (!value.isObject())
            throw JsonTypeError(std::string(element) + " is not a JSON object");
        out << value.toObject();
    }
    return out;
}

bool isAbsent(const QJsonValue &value)
{
    return value.isNull() || value.isUndefined();
}

} // namespace

HttpClient &DiscoverRepository::api()
{
    return m_api ? *m_api : DioClient::instance().dio();
}

// Encoding keeps a slash or colon in the host from adding to the path: "a.com:8080" with "/browse"
// gives "/sources/a.com%3A8080/browse". The tail is appended as it is and must bring its own
// slash.
QString DiscoverRepository::sourcePath(const QString &host, const QString &tail)
{
    return QStringLiteral("/sources/") + QString::fromLatin1(QUrl::toPercentEncoding(host)) + tail;
}

QCoro::Task<QList<SourceModel>> DiscoverRepository::getSources(bool includeHidden)
{
    const QString path = QStringLiteral("/sources");
    auto request = api().get(path);
    const HttpResponse response = co_await request;
    // A null or undefined body counts as an empty list, since toArray() on it gives no elements;
    // any other non-array fails.
    if (!isAbsent(response.data) && !response.data.isArray())
        throw JsonTypeError("the source list is not a JSON array");
    QList<SourceModel> out;
    for (const QJsonObject &entry : objectsOf(response.data.toArray(), "a source")) {
        SourceModel source = SourceModel::fromJson(entry);
        // The filter comes after the parsing, so a malformed hidden source fails the call even
        // when hidden ones are not wanted.
        if (includeHidden || source.isVisible)
            out << std::move(source);
    }
    co_return out;
}

QCoro::Task<BrowsePage> DiscoverRepository::browse(QString host, int page)
{
    RequestOptions options;
    options.query.insert(QStringLiteral("page"), page);
    const QString path = sourcePath(host, QStringLiteral("/browse"));
    auto request = api().get(path, options);
    const HttpResponse response = co_await request;
    if (!response.data.isObject())
        throw JsonTypeError("the browse answer is not a JSON object");
    const QJsonObject body = response.data.toObject();
    const QJsonValue novels = body.value(QStringLiteral("novels"));
    // Unlike in the source list, a missing or null list is an error here and not an empty page.
    if (!novels.isArray())
        throw JsonTypeError("the browse answer has no list of novels");
    BrowsePage result;
    // Absent or null: the last page; any other value than a boolean is a malformed answer.
    JsonRead::expectType(body, QStringLiteral("hasMore"), QJsonValue::Bool);
    result.hasMore = body.value(QStringLiteral("hasMore")).toBool(false);
    for (const QJsonObject &novel : objectsOf(novels.toArray(), "a novel"))
        result.novels << NovelPreview::fromJson(novel);
    co_return result;
}

QCoro::Task<QList<NovelSearchResult>> DiscoverRepository::searchSource(QString host, QString query)
{
    AnalyticsService::instance().logSearch(query, host);
    RequestOptions options;
    options.query.insert(QStringLiteral("q"), query);
    const QString path = sourcePath(host, QStringLiteral("/search"));
    auto request = api().get(path, options);
    const HttpResponse response = co_await request;
    if (!isAbsent(response.data) && !response.data.isArray())
        throw JsonTypeError("the search answer is not a JSON array");
    QList<NovelSearchResult> out;
    for (const QJsonObject &hit : objectsOf(response.data.toArray(), "a search hit"))
        out << NovelSearchResult::fromJson(hit);
    co_return out;
}

QCoro::Task<> DiscoverRepository::streamSearch(QString query, QStringList sources, std::shared_ptr<CancelToken> cancel,
                                               std::function<void(const QJsonObject &)> onObject)
{
    AnalyticsService::instance().logSearch(query, QStringLiteral("cross_source_stream"));
    // The reader stops the request through a token of its own when a line fails; the caller's token is
    // followed.
    auto own = CancelToken::following(cancel);
    auto reader = std::make_shared<NdjsonLineReader>(std::move(onObject));
    auto failure = std::make_shared<std::exception_ptr>();
    RequestOptions options;
    options.query.insert(QStringLiteral("q"), query);
    if (!sources.isEmpty())
        options.query.insert(QStringLiteral("sources"), sources.join(QLatin1Char(',')));
    options.headers.set(QStringLiteral("Accept"), QStringLiteral("application/x-ndjson"));
    options.receiveTimeout = std::chrono::milliseconds(0);
    // Lines come as the sources answer, with pauses between: no floor, but the whole search ends in five minutes.
    options.limits = TransferLimits::deadlineOnly(std::chrono::minutes(5));
    options.responseType = ResponseType::Bytes;
    // The stream's total is not limited; each line is (NdjsonLineReader).
    options.maxBodyBytes = std::numeric_limits<qint64>::max() / 4;
    options.cancelToken = own;
    options.onChunk = [reader, failure, own](const QByteArray &bytes) {
        // Chunks may still arrive after the cancel; the reader must not go on past a failed line,
        // and the first failure is the one reported.
        if (*failure)
            return;
        // Nothing is thrown into the HTTP client from here: an exception, whether from a bad line
        // or from onObject itself, is kept for the code after the wait.
        try {
            reader->feed(bytes);
        } catch (...) {
            *failure = std::current_exception();
            own->cancel(QStringLiteral("stream line"));
        }
    };
    const QString path = QStringLiteral("/novels/search/stream");
    try {
        auto request = api().get(path, options);
        co_await request;
    } catch (...) {
        // Cancelling the own token can make the request throw as well; the stored failure is the
        // cause and replaces that error. Without one, the request's own error goes on.
        if (*failure)
            std::rethrow_exception(*failure);
        throw;
    }
    // The request can also end normally, for example when its last chunk held the bad line.
    if (*failure)
        std::rethrow_exception(*failure);
    // Reached only when no chunk failed. An unterminated last line is delivered here, and an error
    // in it goes straight to the caller.
    reader->finish();
}
