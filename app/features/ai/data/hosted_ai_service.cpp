/*
 * Sends prompts to the hosted AI endpoints, singly or as a batch, and turns their answers into
 * texts, tickets or typed exceptions. Requests take their headers, time-outs and size limit from
 * dayOptions, which also remembers the device id between calls. generate waits for one reply,
 * while submitBatch returns an id that batchStatus later asks about. Failures end in throwFor,
 * except those with a meaning of their own, such as a missing or already open batch.
 * HostedStoryBatcher wraps the two batch calls and turns an unavailable batch into an empty
 * result.
 */
#include "features/ai/data/hosted_ai_service.h"

#include "core/network/http_client.h"
#include "features/ai/domain/ai_config.h"
#include "features/ai/data/keyed_ai_clients.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QUuid>

using namespace std::chrono_literals;

namespace {

constexpr auto kHostedReceiveTimeout = 180s;
// Counts the sends after the first, so generate makes at most four.
constexpr int kConflictResends = 3;

// The "code" of the body's "detail" object, empty when there is none.
QString detailCode(const QJsonValue &body)
{
    // A missing level or one of another type reads as an empty object in Qt, so bodies of any
    // shape are accepted.
    const QJsonValue code = body.toObject().value(QStringLiteral("detail")).toObject().value(QStringLiteral("code"));
    return code.isString() ? code.toString() : QString();
}

// 0 stands for a failure without a response, so comparisons with 404 or 409 do not match a lost
// connection.
int statusOf(const HttpRequestError &e)
{
    return e.response() ? e.response()->statusCode : 0;
}

QJsonValue bodyOf(const HttpRequestError &e)
{
    return e.response() ? e.response()->data : QJsonValue();
}

} // namespace

HostedAiBatchUnavailable::HostedAiBatchUnavailable(std::optional<QString> openBatchId)
    : m_openBatchId(std::move(openBatchId))
{
    m_what = ("HostedAiBatchUnavailable(" + m_openBatchId.value_or(QString()) + ")").toStdString();
}

// The code in the body outranks the status: a 503 with "hosted_ai_disabled" is hostedUnavailable,
// and only a 503 without a known code falls through to overloaded. A top-level "code" is read only
// when "detail" has none.
AiException mapHostedAiStatus(int status, const QJsonValue &body)
{
    QString code = detailCode(body);
    if (code.isEmpty() && body.toObject().value(QStringLiteral("code")).isString())
        code = body.toObject().value(QStringLiteral("code")).toString();
    const QString detail = QString::number(status) + QLatin1Char(' ') + code;
    if (code == QLatin1String("hosted_ai_disabled"))
        return AiException(AiErrorKind::hostedUnavailable, detail);
    if (code == QLatin1String("hosted_ai_paused") || code == QLatin1String("overloaded"))
        return AiException(AiErrorKind::overloaded, detail);
    if (code == QLatin1String("too_many_in_flight"))
        return AiException(AiErrorKind::rateLimited, detail);
    if (code == QLatin1String("safety_blocked"))
        return AiException(AiErrorKind::safetyBlocked, detail);
    if (status == 429)
        return AiException(AiErrorKind::rateLimited, detail);
    if (status == 503)
        return AiException(AiErrorKind::overloaded, detail);
    return AiException(AiErrorKind::unknown, detail);
}

HostedAiService::HostedAiService(ClientSource client, DeviceIdSource deviceId)
    : m_client(std::move(client)), m_deviceId(std::move(deviceId))
{
}

QString HostedAiService::tzOffsetHeader(const QDateTime &local)
{
    // Minutes east of UTC: 19800 s at UTC+5:30 gives "330", and UTC-3:30 gives "-210".
    return QString::number(local.offsetFromUtc() / 60); // integer division truncates toward zero
}

QCoro::Task<RequestOptions> HostedAiService::dayOptions(std::chrono::milliseconds receiveTimeout)
{
    // The id is asked for on first need and kept once known. Without a source function the header
    // is simply left out.
    if (!m_knownDeviceId && m_deviceId) {
        try {
            auto asking = m_deviceId();
            m_knownDeviceId = co_await asking;
        } catch (const std::exception &) {
            m_knownDeviceId.reset(); // this request goes without the device header; the next one asks again
        }
    }
    RequestOptions options;
    // Worked out for each request, so a change of time zone or daylight saving time shows in the
    // next one.
    options.headers.set(QStringLiteral("X-Client-Tz-Offset"), tzOffsetHeader(QDateTime::currentDateTime()));
    if (m_knownDeviceId)
        options.headers.set(QStringLiteral("X-Ondrel-Device"), *m_knownDeviceId);
    options.receiveTimeout = receiveTimeout;
    // The model's work may come between the head and the body, and the receive time-out and a minute more in all;
    // once the body comes, a trickle is given up as any server's answer is.
    options.limits = TransferLimits::modelAnswer(receiveTimeout + std::chrono::minutes(1));
    options.maxBodyBytes = KeyedAiClient::kMaxAnswerBytes;
    co_return options;
}

// Throws on every path, and callers rely on it: in generate a return from here would start another
// round of the loop. Without a response the transport error is mapped, otherwise the status and
// body.
void HostedAiService::throwFor(const HttpRequestError &error)
{
    if (!error.response())
        throw mapAiDioError(error, hostedAiPreset().label);
    throw mapHostedAiStatus(error.response()->statusCode, error.response()->data);
}

QCoro::Task<QString> HostedAiService::generate(AiConfig config, QString prompt, double)
{
    // Fixed before the loop, so resends after a conflict carry the same id as the first send. A
    // caller's own id is used when config has one. The temperature is not sent.
    const QString requestId = config.requestId.value_or(QUuid::createUuid().toString(QUuid::WithoutBraces));
    const QJsonObject body{{QStringLiteral("task"), aiTaskString(config.task)},
                           {QStringLiteral("prompt"), prompt},
                           {QStringLiteral("request_id"), requestId}};
    HttpResponse answer;
    for (int resends = 0;; ++resends) {
        auto preparing = dayOptions(kHostedReceiveTimeout);
        RequestOptions options = co_await preparing;
        std::optional<HttpRequestError> failure;
        try {
            auto sending = m_client().post(QStringLiteral("/ai/hosted/generate"), body, options);
            answer = co_await sending;
            break;
        } catch (const HttpRequestError &e) {
            failure = e;
        }
        // Only a 409 is sent again, and without a pause. With resends at 0, 1 and 2 the loop goes
        // on; the fourth 409, at 3, is thrown like any other failure.
        if (statusOf(*failure) == 409 && resends < kConflictResends)
            continue;
        throwFor(*failure);
    }
    const QJsonObject o = answer.data.toObject();
    if (!answer.data.isObject())
        throw AiException(AiErrorKind::emptyResponse);
    // Checked before the text, so a reply that was cut off is reported as truncated even when it
    // has usable text.
    if (o.value(QStringLiteral("stop")).toString() == QLatin1String("truncated"))
        throw AiException(AiErrorKind::truncated);
    const QJsonValue text = o.value(QStringLiteral("text"));
    // Whitespace alone counts as empty, but an accepted text is returned untrimmed.
    if (!text.isString() || text.toString().trimmed().isEmpty())
        throw AiException(AiErrorKind::emptyResponse);
    co_return text.toString();
}

QCoro::Task<QStringList> HostedAiService::listModels(AiConfig)
{
    // Answered without a request; config is not read.
    co_return QStringList{QStringLiteral("ondrel")};
}

// Sends the batch once, with no resend on a conflict. Each item's id travels with its prompt, and
// batchStatus returns the texts under such ids.
QCoro::Task<HostedAiBatchTicket> HostedAiService::submitBatch(QList<QPair<QString, QString>> items)
{
    QJsonArray list;
    for (const auto &[id, prompt] : items)
        list.append(QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("prompt"), prompt}});
    const QJsonObject body{{QStringLiteral("task"), QStringLiteral("digest")}, {QStringLiteral("items"), list}};
    auto preparing = dayOptions(kHostedReceiveTimeout);
    const RequestOptions options = co_await preparing;
    HttpResponse answer;
    std::optional<HttpRequestError> failure;
    try {
        auto sending = m_client().post(QStringLiteral("/ai/hosted/batch"), body, options);
        answer = co_await sending;
    } catch (const HttpRequestError &e) {
        failure = e;
    }
    if (failure) {
        const QString code = detailCode(bodyOf(*failure));
        // These answers mean that no batch can be made, so they get their own exception type,
        // which callers can catch apart from AiException failures.
        if (statusOf(*failure) == 404 || code == QLatin1String("batch_disabled")
            || code == QLatin1String("batch_unavailable"))
            throw HostedAiBatchUnavailable();
        if (code == QLatin1String("batch_open")) {
            const QJsonValue open =
                bodyOf(*failure).toObject().value(QStringLiteral("detail")).toObject().value(QStringLiteral("id"));
            // The exception carries the id of the batch already open when the server names it.
            throw HostedAiBatchUnavailable(open.isString() ? std::optional(open.toString()) : std::nullopt);
        }
        throwFor(*failure);
    }
    const QJsonValue id = answer.data.toObject().value(QStringLiteral("id"));
    // Without an id the batch could never be asked about, so such an answer is a failure even with
    // a success status.
    if (!answer.data.isObject() || !id.isString())
        throw AiException(AiErrorKind::emptyResponse);
    HostedAiBatchTicket ticket{id.toString(), {}};
    // May name fewer ids than were sent, and entries that are not strings are skipped; compare it
    // with the items to see what was taken.
    for (const QJsonValue &accepted : answer.data.toObject().value(QStringLiteral("accepted")).toArray())
        if (accepted.isString())
            ticket.accepted << accepted.toString();
    co_return ticket;
}

// Reports an ended batch with its results, an unknown batch, or neither. Other failures are
// thrown.
QCoro::Task<HostedAiBatchStatus> HostedAiService::batchStatus(QString batchId)
{
    auto preparing = dayOptions(kHostedReceiveTimeout);
    const RequestOptions options = co_await preparing;
    HttpResponse answer;
    std::optional<HttpRequestError> failure;
    try {
        auto asking = m_client().get(
            QStringLiteral("/ai/hosted/batch/") + QString::fromLatin1(QUrl::toPercentEncoding(batchId)), options);
        answer = co_await asking;
    } catch (const HttpRequestError &e) {
        failure = e;
    }
    HostedAiBatchStatus status;
    if (failure) {
        if (statusOf(*failure) != 404)
            throwFor(*failure);
        // Only a 404 with this code says that the batch is gone. Any other 404 returns with
        // notFound false and no results instead of throwing.
        status.notFound = detailCode(bodyOf(*failure)) == QLatin1String("batch_not_found");
        co_return status;
    }
    if (!answer.data.isObject())
        throw AiException(AiErrorKind::emptyResponse);
    const QJsonObject o = answer.data.toObject();
    // Any other status word, or none, counts as not finished and raises no error.
    if (o.value(QStringLiteral("status")).toString() != QLatin1String("ended"))
        co_return status;
    status.ended = true;
    for (const QJsonValue &entry : o.value(QStringLiteral("results")).toArray()) {
        const QJsonObject r = entry.toObject();
        const QJsonValue id = r.value(QStringLiteral("id"));
        const QJsonValue text = r.value(QStringLiteral("text"));
        // Entries without an id, with a blank text or cut off are left out silently, so an ended
        // batch can hold fewer results than accepted items.
        if (!id.isString() || !text.isString() || text.toString().trimmed().isEmpty()
            || r.value(QStringLiteral("stop")).toString() == QLatin1String("truncated"))
            continue;
        status.results.insert(id.toString(), text.toString());
    }
    co_return status;
}

QCoro::Task<std::optional<StoryBatchTicket>> HostedStoryBatcher::submit(QList<QPair<QString, QString>> items)
{
    std::optional<HostedAiBatchTicket> ticket;
    try {
        auto submitting = m_service.submitBatch(items);
        ticket = co_await submitting;
    } catch (const HostedAiBatchUnavailable &) {
        // An id of an open batch carried by the exception is dropped here. Other exceptions pass
        // on to the caller.
        co_return std::nullopt;
    }
    co_return StoryBatchTicket{ticket->id, ticket->accepted};
}

// The first flag says ended, the second not found. Both false means the batch can be polled again;
// results come only with the first.
QCoro::Task<StoryBatchPoll> HostedStoryBatcher::poll(QString batchId)
{
    auto asking = m_service.batchStatus(batchId);
    const HostedAiBatchStatus status = co_await asking;
    if (status.notFound)
        co_return StoryBatchPoll{false, true, {}};
    if (!status.ended)
        co_return StoryBatchPoll{false, false, {}};
    co_return StoryBatchPoll{true, false, status.results};
}
