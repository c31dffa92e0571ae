/*
 * Turns each circle operation into one HTTP request and its answer into a typed result. A method
 * builds its address and JSON body, sends through the macro below, then reads the answer with the
 * body helper and a `fromJson` parser or its own field checks. Callers can meet three failures: a
 * refusal with a reason, an answer of the wrong shape, and the HTTP error passed on unchanged.
 * Methods that return nothing ignore the answer, so finishing without an exception is their only
 * sign of success.
 */
#include "features/circles/data/circles_repository.h"

#include "core/network/http_client.h"
#include "core/network/http_types.h"

#include <QJsonArray>
#include <QUrl>
#include <cmath>

namespace {
const QString kBase = QStringLiteral("/circles/");

// A refusal that names its reason becomes the circles' own failure; anything else goes on as it was.
[[noreturn]] void rethrowCircleFailure(const HttpRequestError &error)
{
    // An error without a response has no body to read, so it skips straight to the rethrow. The
    // same happens when the body is not an object or `detail` is not text.
    if (error.response()) {
        const QJsonValue body = error.response()->data;
        if (body.isObject()) {
            const QJsonValue detail = body.toObject().value(QStringLiteral("detail"));
            if (detail.isString())
                throw CircleException(detail.toString());
        }
    }
    // Ends the caller's catch block by throwing, so no method goes on to parse a `response` that
    // was never filled.
    throw error;
}

// The whole answer as an object: an empty body reads as the empty object.
QJsonObject wholeBody(const HttpResponse &response)
{
    // Parsers get an object even when the server sends nothing, so missing fields must be handled
    // there or by the calling method.
    if (response.data.isNull() || response.data.isUndefined())
        return {};
    // A list, text or number is refused here, because `toObject` would quietly turn it into an
    // empty object and it would pass for an empty answer.
    if (!response.data.isObject())
        throw CircleFormatError("circle answer is not an object");
    return response.data.toObject();
}

// Only the id is encoded. `rest` is appended as it stands, so it must bring its own leading slash
// and have any ids in it encoded already: "a/b" with "/join" gives "/circles/a%2Fb/join".
QString path(const QString &circleId, const QString &rest = QString())
{
    return kBase + CirclesRepository::segment(circleId) + rest;
}

// Circle "c1", "members", user "u 2" and "/role" give "/circles/c1/members/u%202/role". `what` is
// not encoded, so pass plain literals only.
QString memberPath(const QString &circleId, const char *what, const QString &userId, const QString &rest = QString())
{
    return path(circleId, QLatin1Char('/') + QLatin1String(what) + QLatin1Char('/') + CirclesRepository::segment(userId) + rest);
}

// An undefined value, distinct from the empty object that `join` sends when there is no note.
const QJsonValue kNoBody(QJsonValue::Undefined);
} // namespace

// Every call sends through one of these and parses inside the same guard.
#define CIRCLE_SEND(expr)                                                                                              \
    HttpResponse response;                                                                                             \
    try {                                                                                                              \
        auto sending = (expr);                                                                                         \
        response = co_await sending;                                                                                   \
    } catch (const HttpRequestError &error) {                                                                          \
        rethrowCircleFailure(error);                                                                                   \
    }

// Encodes the text as UTF-8 for one path segment; a slash becomes %2F, so an id cannot split into
// two segments. Encode once only: a second pass would turn %2F into %252F.
QString CirclesRepository::segment(const QString &text)
{
    return QString::fromUtf8(QUrl::toPercentEncoding(text));
}

// Converts to UTC before the literal Z is added, otherwise a local time would be labelled as UTC.
// For example, 02:30 at UTC+3 becomes 23:30:00.000Z of the day before.
QString CirclesRepository::sinceText(const QDateTime &at)
{
    return at.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z');
}

QCoro::Task<MyCircles> CirclesRepository::mine()
{
    // The macro declares `response` in the method's own scope, so it fits once per method and no
    // other local may take that name.
    CIRCLE_SEND(m_http().get(QStringLiteral("/circles")))
    co_return MyCircles::fromJson(wholeBody(response));
}

// Parameters are taken by value here and in the other methods, so they live in the coroutine and
// stay valid while it is suspended on the request.
QCoro::Task<CircleDetail> CirclesRepository::create(QString name, QString about, CircleMode mode, QString lang, qint64 maxMembers)
{
    const QJsonObject body{{QStringLiteral("name"), name},
                           {QStringLiteral("about"), about},
                           {QStringLiteral("mode"), circleModeWire(mode)},
                           {QStringLiteral("lang"), lang},
                           {QStringLiteral("max_members"), maxMembers}};
    CIRCLE_SEND(m_http().post(QStringLiteral("/circles"), body))
    co_return CircleDetail::fromJson(wholeBody(response));
}

// Sends all four fields each time, so the caller must pass the present value of whatever should
// stay the same. The language is not among them.
QCoro::Task<CircleDetail> CirclesRepository::update(QString circleId, QString name, QString about, CircleMode mode, qint64 maxMembers)
{
    const QJsonObject body{{QStringLiteral("name"), name},
                           {QStringLiteral("about"), about},
                           {QStringLiteral("mode"), circleModeWire(mode)},
                           {QStringLiteral("max_members"), maxMembers}};
    CIRCLE_SEND(m_http().patch(path(circleId), body))
    co_return CircleDetail::fromJson(wholeBody(response));
}

QCoro::Task<CircleDetail> CirclesRepository::detail(QString circleId)
{
    CIRCLE_SEND(m_http().get(path(circleId)))
    co_return CircleDetail::fromJson(wholeBody(response));
}

QCoro::Task<CirclePreview> CirclesRepository::preview(QString circleId)
{
    CIRCLE_SEND(m_http().get(path(circleId, QStringLiteral("/preview"))))
    co_return CirclePreview::fromJson(wholeBody(response));
}

// The code is encoded as a segment under "invite/", so no circle id is needed beforehand.
QCoro::Task<CirclePreview> CirclesRepository::invitePreview(QString code)
{
    CIRCLE_SEND(m_http().get(kBase + QStringLiteral("invite/") + segment(code)))
    co_return CirclePreview::fromJson(wholeBody(response));
}

QCoro::Task<CircleStatus> CirclesRepository::join(QString circleId, std::optional<QString> note)
{
    QJsonObject body;
    // A note that is set but empty is still sent; only an unset one leaves the key out.
    if (note)
        body.insert(QStringLiteral("note"), *note);
    CIRCLE_SEND(m_http().post(path(circleId, QStringLiteral("/join")), body))
    const QJsonObject o = wholeBody(response);
    const QJsonValue status = o.value(QStringLiteral("status"));
    // Without this check a number would read as empty text and pass for a pending request.
    if (!status.isUndefined() && !status.isNull() && !status.isString())
        throw CircleFormatError("circle answer: \"status\" is not text");
    // Only the exact text "member" counts as joined. A missing, null or unknown status gives
    // `Requested`.
    co_return status.toString() == QLatin1String("member") ? CircleStatus::Member : CircleStatus::Requested;
}

QCoro::Task<> CirclesRepository::joinByInvite(QString code)
{
    CIRCLE_SEND(m_http().post(kBase + QStringLiteral("invite/") + segment(code) + QStringLiteral("/join"), kNoBody))
    Q_UNUSED(response);
}

QCoro::Task<> CirclesRepository::cancelRequest(QString circleId)
{
    CIRCLE_SEND(m_http().del(path(circleId, QStringLiteral("/request"))))
    Q_UNUSED(response);
}

QCoro::Task<QList<CircleRequest>> CirclesRepository::requests(QString circleId)
{
    CIRCLE_SEND(m_http().get(path(circleId, QStringLiteral("/requests"))))
    const QJsonObject o = wholeBody(response);
    const QJsonValue list = o.value(QStringLiteral("requests"));
    // A missing or null list passes and yields no requests; any other type is an error.
    if (!list.isUndefined() && !list.isNull() && !list.isArray())
        throw CircleFormatError("circle answer: \"requests\" is not a list");
    QList<CircleRequest> out;
    for (const QJsonValue &item : list.toArray()) {
        // One bad entry fails the whole call, and the requests parsed before it are dropped.
        if (!item.isObject())
            throw CircleFormatError("circle answer: a request is not an object");
        out.append(CircleRequest::fromJson(item.toObject()));
    }
    co_return out;
}

// Accepting and refusing share one address; the flag in the body decides.
QCoro::Task<> CirclesRepository::decide(QString circleId, QString userId, bool accept)
{
    const QJsonObject body{{QStringLiteral("accept"), accept}};
    CIRCLE_SEND(m_http().post(memberPath(circleId, "requests", userId), body))
    Q_UNUSED(response);
}

QCoro::Task<> CirclesRepository::leave(QString circleId)
{
    CIRCLE_SEND(m_http().post(path(circleId, QStringLiteral("/leave")), kNoBody))
    Q_UNUSED(response);
}

QCoro::Task<QString> CirclesRepository::rotateInvite(QString circleId)
{
    CIRCLE_SEND(m_http().post(path(circleId, QStringLiteral("/invite")), kNoBody))
    const QJsonValue code = wholeBody(response).value(QStringLiteral("invite_code"));
    if (!code.isUndefined() && !code.isNull() && !code.isString())
        throw CircleFormatError("circle answer: \"invite_code\" is not text");
    // A missing or null code comes back as an empty string, not as an exception.
    co_return code.toString();
}

QCoro::Task<> CirclesRepository::setShowTitle(QString circleId, bool show)
{
    const QJsonObject body{{QStringLiteral("show_title"), show}};
    CIRCLE_SEND(m_http().put(path(circleId, QStringLiteral("/me")), body))
    Q_UNUSED(response);
}

QCoro::Task<qint64> CirclesRepository::spark(QString circleId, QString userId, qint64 dayKey)
{
    const QJsonObject body{{QStringLiteral("day_key"), dayKey}};
    CIRCLE_SEND(m_http().post(memberPath(circleId, "spark", userId), body))
    const QJsonValue left = wholeBody(response).value(QStringLiteral("sparks_left"));
    if (!left.isUndefined() && !left.isNull() && !left.isDouble())
        throw CircleFormatError("circle answer: \"sparks_left\" is not a number");
    // JSON numbers arrive as doubles, so a fraction is cut toward zero: 2.9 gives 2. A missing or
    // null count gives 0.
    co_return qint64(std::trunc(left.toDouble()));
}

QCoro::Task<> CirclesRepository::removeMember(QString circleId, QString userId, bool ban)
{
    const QJsonObject body{{QStringLiteral("ban"), ban}};
    CIRCLE_SEND(m_http().post(memberPath(circleId, "members", userId, QStringLiteral("/remove")), body))
    Q_UNUSED(response);
}

QCoro::Task<> CirclesRepository::setRole(QString circleId, QString userId, CircleRole role)
{
    const QJsonObject body{{QStringLiteral("role"), circleRoleWire(role)}};
    CIRCLE_SEND(m_http().post(memberPath(circleId, "members", userId, QStringLiteral("/role")), body))
    Q_UNUSED(response);
}

QCoro::Task<> CirclesRepository::removeLine(QString circleId, QString userId)
{
    CIRCLE_SEND(m_http().post(memberPath(circleId, "lines", userId, QStringLiteral("/remove")), kNoBody))
    Q_UNUSED(response);
}

QCoro::Task<> CirclesRepository::react(QString circleId, QString userId, std::optional<LampWord> word)
{
    // An unset word is sent as an explicit null, so the key is present either way.
    const QJsonObject body{{QStringLiteral("word"), word ? QJsonValue(lampWordWire(*word)) : QJsonValue(QJsonValue::Null)}};
    CIRCLE_SEND(m_http().put(memberPath(circleId, "react", userId), body))
    Q_UNUSED(response);
}

// One request carries the text for all the listed circles, which go in the body and not in the
// path.
QCoro::Task<> CirclesRepository::putLine(QStringList circleIds, qint64 dayKey, QString text)
{
    const QJsonObject body{{QStringLiteral("day_key"), dayKey},
                           {QStringLiteral("text"), text},
                           {QStringLiteral("circle_ids"), QJsonArray::fromStringList(circleIds)}};
    CIRCLE_SEND(m_http().put(QStringLiteral("/circles/lines"), body))
    Q_UNUSED(response);
}

QCoro::Task<QList<CircleSummary>> CirclesRepository::discover(std::optional<QString> lang, std::optional<QString> query)
{
    RequestOptions options;
    // A blank query is left out instead of being sent empty, and outer spaces are dropped: "  tea
    // " is sent as "tea".
    if (query && !query->trimmed().isEmpty())
        options.query.insert(QStringLiteral("q"), query->trimmed());
    if (lang && !lang->isEmpty())
        options.query.insert(QStringLiteral("lang"), *lang);
    CIRCLE_SEND(m_http().get(QStringLiteral("/circles/discover"), options))
    co_return circleSummariesOf(wholeBody(response));
}

QCoro::Task<CircleInbox> CirclesRepository::inbox(std::optional<QDateTime> since)
{
    RequestOptions options;
    // Without a time the parameter is left out altogether.
    if (since)
        options.query.insert(QStringLiteral("since"), sinceText(*since));
    CIRCLE_SEND(m_http().get(QStringLiteral("/circles/inbox"), options))
    co_return CircleInbox::fromJson(wholeBody(response));
}
