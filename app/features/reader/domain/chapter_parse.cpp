/*
 * Runs the parse-body request with one retry and turns its HTTP errors into ChapterParseException
 * values. runParseAttempts decides what to retry and passes replies to classifyParseBodyError,
 * which reads the "detail" object of the body. ChapterParseFailureCache keeps such exceptions per
 * chapter until they are cleared, but the retry code does not fill it; that is left to callers.
 * ReaderFetchSignals holds two values and emits a signal only when one of them changes.
 */
#include "features/reader/domain/chapter_parse.h"

#include "core/logging/log.h"
#include "core/network/http_types.h"
#include "core/platform/clock.h"
#include "core/state/app_scope.h"

#include <chrono>

namespace {

// A missing key, a null and a number all count as absent, but an empty string is returned as
// present.
std::optional<QString> optText(const QJsonObject &object, const char *key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

QString orNull(const std::optional<QString> &value)
{
    return value.value_or(QStringLiteral("null"));
}

} // namespace

QString toString(ChapterParseFailure reason)
{
    // The names are indexed by the enum's value, so their order must follow the enum, and a new
    // reason needs its name at the same position.
    static const char *names[] = {"noBodyParser", "emptyBody", "unexpectedError", "serverError",
                                  "payloadTooLarge", "badPayload", "unknownParseError"};
    return QStringLiteral("ChapterParseFailure.") + QLatin1String(names[int(reason)]);
}

QString ChapterParseException::toString() const
{
    // The "::" is needed because the member toString hides the free function of the same name.
    return QStringLiteral("ChapterParseException(reason=%1, code=%2, status=%3, cached=%4, chapterUrl=%5)")
        .arg(::toString(reason), orNull(code), QString::number(status),
             cached ? QStringLiteral("true") : QStringLiteral("false"), chapterUrl);
}

const char *ChapterParseException::what() const noexcept
{
    // The text is kept in a member so that the returned pointer outlives this call. It is valid
    // until the next what() or the end of the exception.
    m_what = toString().toStdString();
    return m_what.c_str();
}

ChapterParseFailureCache &ChapterParseFailureCache::instance()
{
    static ChapterParseFailureCache cache;
    return cache;
}

// Chapter 12 of "abc" has the key "abc#12". clearNovel relies on the "#" so that clearing "abc"
// leaves "abcd#1" alone.
QString ChapterParseFailureCache::entryKey(const QString &novelKey, int idx)
{
    return novelKey + QLatin1Char('#') + QString::number(idx);
}

void ChapterParseFailureCache::record(const QString &novelKey, int idx, const ChapterParseException &exception)
{
    const QString key = entryKey(novelKey, idx);
    // m_order lists each key once. Recording a chapter again replaces its exception but keeps its
    // place in the order.
    if (!m_entries.contains(key))
        m_order << key;
    m_entries.insert(key, exception);
}

std::optional<ChapterParseException> ChapterParseFailureCache::get(const QString &novelKey, int idx) const
{
    const auto it = m_entries.constFind(entryKey(novelKey, idx));
    if (it == m_entries.constEnd())
        return std::nullopt;
    return *it;
}

// Both containers must lose the key together; a key left in m_entries alone would be missed by
// clearNovel, which walks m_order.
void ChapterParseFailureCache::clear(const QString &novelKey, int idx)
{
    const QString key = entryKey(novelKey, idx);
    m_entries.remove(key);
    m_order.removeAll(key);
}

void ChapterParseFailureCache::clearNovel(const QString &novelKey)
{
    const QString prefix = novelKey + QLatin1Char('#');
    for (auto it = m_order.begin(); it != m_order.end();) {
        if (it->startsWith(prefix)) {
            // The entry goes first because the iterator still supplies its key; erase then returns
            // the next position, so nothing is skipped.
            m_entries.remove(*it);
            it = m_order.erase(it);
        } else {
            ++it;
        }
    }
}

ReaderFetchSignals &ReaderFetchSignals::instance()
{
    static ReaderFetchSignals signals_;
    return signals_;
}

void ReaderFetchSignals::setPhase(std::optional<QString> phase)
{
    if (phase == m_phase)
        return;
    // The new value is stored before the signal, so a slot that reads it back sees the new phase.
    m_phase = std::move(phase);
    emit byoPhaseChanged();
}

void ReaderFetchSignals::setVariantFallbackNotice(const QVariant &index)
{
    // An invalid or null QVariant means no notice, which differs from index 0.
    const std::optional<int> next = index.isValid() && !index.isNull() ? std::optional<int>(index.toInt()) : std::nullopt;
    if (next == m_notice)
        return;
    m_notice = next;
    emit variantFallbackNoticeChanged();
}

// Gives the object only if there is a response, its body is an object and "detail" is an object
// too. A "detail" that is plain text gives nullopt.
std::optional<QJsonObject> parseBodyErrorDetail(const HttpRequestError &error)
{
    if (!error.response())
        return std::nullopt;
    const QJsonValue body = error.response()->data;
    if (!body.isObject())
        return std::nullopt;
    const QJsonValue detail = body.toObject().value(QStringLiteral("detail"));
    if (!detail.isObject())
        return std::nullopt;
    return detail.toObject();
}

ChapterParseException classifyParseBodyError(const HttpRequestError &error, const QString &chapterUrl)
{
    // Without a usable detail the empty object leaves the optional fields unset, and the reason
    // ends as unknownParseError.
    const QJsonObject detail = parseBodyErrorDetail(error).value_or(QJsonObject());
    ChapterParseException e;
    e.chapterUrl = chapterUrl;
    e.status = error.statusCode();
    e.code = optText(detail, "code");
    // The reason text only separates payloadTooLarge from badPayload and appears in the log; the
    // exception does not carry it.
    const std::optional<QString> reason = optText(detail, "reason");
    e.message = optText(detail, "message");
    e.errorClass = optText(detail, "error_class");
    e.extractionAttempted = optText(detail, "extraction_attempted");
    e.cached = detail.value(QStringLiteral("cached")).toBool(false);
    const QString code = e.code.value_or(QString());
    if (code == QLatin1String("no_body_parser"))
        e.reason = ChapterParseFailure::noBodyParser;
    else if (code == QLatin1String("empty_body"))
        e.reason = ChapterParseFailure::emptyBody;
    else if (code == QLatin1String("unexpected_error"))
        e.reason = ChapterParseFailure::unexpectedError;
    else if (code == QLatin1String("bad_payload"))
        e.reason = reason == QStringLiteral("too_large") ? ChapterParseFailure::payloadTooLarge : ChapterParseFailure::badPayload;
    else
        e.reason = ChapterParseFailure::unknownParseError;
    // The multi-argument arg() fills all places in one pass, so a "%1" inside the server's message
    // is not replaced.
    logLine(QStringLiteral("ReaderNotifier"),
            QStringLiteral("parse-body classified: status=%1 code=%2 detailReason=%3 reason=%4 cached=%5 errorClass=%6 "
                           "extractionAttempted=%7 message=%8")
                .arg(QString::number(e.status), orNull(e.code), orNull(reason), toString(e.reason),
                     e.cached ? QStringLiteral("true") : QStringLiteral("false"), orNull(e.errorClass),
                     orNull(e.extractionAttempted), orNull(e.message)));
    return e;
}

QCoro::Task<ParseBodyResponse> runParseAttempts(std::function<QCoro::Task<ParseBodyResponse>()> attempt,
                                                QString chapterUrl, int idx)
{
    // Declared outside the try because co_await is not allowed in a catch block: the handler only
    // notes the status, and the pause and retry follow after it.
    int firstStatus = 0;
    try {
        auto first = attempt();
        ParseBodyResponse response = co_await first;
        co_return response;
    } catch (const HttpRequestError &error) {
        firstStatus = error.statusCode();
        // A 422 is classified at once, without a retry. Of the rest, only 500 to 599 go on: a 503
        // is retried, while a 404 leaves as the original HttpRequestError.
        if (firstStatus == 422)
            throw classifyParseBodyError(error, chapterUrl);
        if (firstStatus < 500 || firstStatus > 599)
            throw;
    }
    logLine(QStringLiteral("ReaderNotifier"),
            QStringLiteral("parse-body %1, retrying once after 1.5s (idx=%2)").arg(QString::number(firstStatus), QString::number(idx)));
    auto pause = AppScope::instance().clock().delay(std::chrono::milliseconds(1500));
    co_await pause;
    try {
        auto second = attempt();
        ParseBodyResponse response = co_await second;
        co_return response;
    } catch (const HttpRequestError &error) {
        // If the second attempt gets no response, the first status stands in: a 503 followed by a
        // lost connection is reported as serverError with status 503.
        const int status = error.response() ? error.statusCode() : firstStatus;
        if (status >= 500 && status <= 599) {
            ChapterParseException e;
            e.reason = ChapterParseFailure::serverError;
            e.chapterUrl = chapterUrl;
            e.status = status;
            const std::optional<QJsonObject> detail = parseBodyErrorDetail(error);
            if (detail)
                e.message = optText(*detail, "message");
            // An empty message is dropped, so it looks the same as no message at all.
            if (e.message && e.message->isEmpty())
                e.message.reset();
            throw e;
        }
        // After the retry, other statuses are classified too, not only 422: a 404 without detail
        // becomes unknownParseError.
        ChapterParseException classified = classifyParseBodyError(error, chapterUrl);
        if (!error.response())
            classified.status = status;
        throw classified;
    }
}
