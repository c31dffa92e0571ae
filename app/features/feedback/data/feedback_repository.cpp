/*
 * Sends feedback and reads feedback threads over HTTP, and keeps short lists of thread ids in the
 * preferences. Each repository method builds a query or a JSON body, passes it to the local call
 * helper with a set of status flags, and hands the JSON object that comes back to a parser in
 * FeedbackRecords. The flags decide which HTTP statuses become feedback errors for that request.
 * The parsers fill gaps with defaults, but a thread without an id is refused. submitFeedback joins
 * the two halves: it sends with the stored device id, then records the new thread's id locally.
 */
#include "features/feedback/data/feedback_repository.h"

#include "core/config/preference_store.h"
#include "core/network/api_object_call.h"
#include "core/network/http_types.h"
#include "core/network/json_read.h"
#include "core/router/route_table.h"

#include <QJsonArray>
#include <QUuid>

namespace {

// Gives no date for a value that is not a string, is empty or does not parse. Other dates are
// turned to UTC, so 2024-05-01T12:00:00+02:00 becomes 10:00 UTC; text without an offset is read as
// local time first.
std::optional<QDateTime> dateOf(const QJsonValue &v)
{
    if (!v.isString() || v.toString().isEmpty())
        return std::nullopt;
    const QDateTime t = QDateTime::fromString(v.toString(), Qt::ISODateWithMs);
    return t.isValid() ? std::optional<QDateTime>(t.toUTC()) : std::nullopt;
}

// Anything other than exactly "admin" counts as "user", a missing or non-string value included.
QString roleOf(const QJsonValue &v)
{
    return v.toString() == QLatin1String("admin") ? QStringLiteral("admin") : QStringLiteral("user");
}

// How a failed call's status becomes a feedback error; `statuses` lists the ones this call maps.
enum Mapped { k401 = 1, k404 = 2, k422 = 4, k429 = 8 };

// The parameters are taken by value because a coroutine keeps its own copies of those; references
// to a caller's temporaries could dangle once it suspends.
QCoro::Task<QJsonObject> call(QString method, QString path, int mapped, QVariantMap query = {},
                              QJsonValue data = QJsonValue(QJsonValue::Undefined))
{
    RequestOptions request;
    request.method = method;
    request.path = path;
    request.query = query;
    request.data = data;
    auto pending = fetchApiObject(request, [mapped](const HttpRequestError &e) {
        const int status = e.statusCode();
        // A status is translated only when its bit is set in `mapped`: with k401 | k404, a 429
        // passes through this handler without a feedback error.
        if (status == 401 && (mapped & k401))
            throw FeedbackUnauthorizedError();
        if (status == 404 && (mapped & k404))
            throw FeedbackNotFoundException();
        if (status == 422 && (mapped & k422))
            throw FeedbackInvalidException();
        if (status == 429 && (mapped & k429))
            throw FeedbackRateLimitedException();
    });
    co_return co_await pending;
}

// Leaves the key out entirely when there is no device id, rather than sending an empty one.
QVariantMap withDevice(QVariantMap query, const QString &deviceId)
{
    if (!deviceId.isEmpty())
        query.insert(QStringLiteral("device_id"), deviceId);
    return query;
}

// The tail is appended as it stands, so it has to bring its own leading slash, as "/messages"
// does.
QString threadPath(const QString &id, const char *tail = "")
{
    return QStringLiteral("/feedback/") + locationSegment(id) + QLatin1String(tail);
}

} // namespace

namespace FeedbackRecords {

FeedbackRecord recordFromJson(const QJsonObject &o)
{
    FeedbackRecord r;
    const std::optional<QString> id = JsonRead::string(o, QStringLiteral("id"));
    if (!id)
        throw JsonTypeError("feedback: a thread without an id");
    r.id = *id;
    r.type = feedbackTypeFromWire(JsonRead::string(o, QStringLiteral("type")));
    r.status = feedbackStatusFromWire(JsonRead::string(o, QStringLiteral("status")));
    r.message = JsonRead::string(o, QStringLiteral("message")).value_or(QString());
    const QJsonValue context = o.value(QStringLiteral("context"));
    r.context = context.isObject() ? context.toObject().toVariantMap() : QVariantMap();
    r.contact = JsonRead::string(o, QStringLiteral("contact"));
    r.appVersion = JsonRead::string(o, QStringLiteral("app_version"));
    r.adminComment = JsonRead::string(o, QStringLiteral("admin_comment"));
    r.adminRespondedAt = dateOf(o.value(QStringLiteral("admin_responded_at")));
    // A thread without a readable creation date gets the present time, so activityTime has a date
    // to fall back on; parsing the same object again then gives a later one.
    r.createdAt = dateOf(o.value(QStringLiteral("created_at"))).value_or(QDateTime::currentDateTimeUtc());
    r.resolvedAt = dateOf(o.value(QStringLiteral("resolved_at")));
    r.lastMessageAt = dateOf(o.value(QStringLiteral("last_message_at")));
    const QJsonValue role = o.value(QStringLiteral("last_message_role"));
    // Without this check roleOf would report "user" for a thread that names no last role; the
    // field stays unset instead.
    if (role.isString())
        r.lastMessageRole = roleOf(role);
    // The type is checked first because toBool(false) by itself reads any non-boolean as false.
    JsonRead::expectType(o, QStringLiteral("user_unread"), QJsonValue::Bool);
    r.userUnread = o.value(QStringLiteral("user_unread")).toBool(false);
    return r;
}

FeedbackMessage messageFromJson(const QJsonObject &o)
{
    FeedbackMessage m;
    m.id = JsonRead::string(o, QStringLiteral("id")).value_or(QString());
    JsonRead::expectType(o, QStringLiteral("author_role"), QJsonValue::String);
    m.authorRole = roleOf(o.value(QStringLiteral("author_role")));
    m.authorLabel = JsonRead::string(o, QStringLiteral("author_label")).value_or(QString());
    m.body = JsonRead::string(o, QStringLiteral("body")).value_or(QString());
    m.createdAt = dateOf(o.value(QStringLiteral("created_at"))).value_or(QDateTime::currentDateTimeUtc());
    return m;
}

// The second value is the cursor for the following page, to be passed as `before`; it is unset
// when the response has no readable date there.
FeedbackPage pageFromJson(const QJsonObject &o)
{
    return FeedbackPage{JsonRead::objectsOf(o, QStringLiteral("items"), recordFromJson), dateOf(o.value(QStringLiteral("next_before")))};
}

FeedbackMessagePage messagePageFromJson(const QJsonObject &o)
{
    return FeedbackMessagePage{JsonRead::objectsOf(o, QStringLiteral("items"), messageFromJson), dateOf(o.value(QStringLiteral("next_before")))};
}

FeedbackSubmissionResult submissionFromJson(const QJsonObject &o)
{
    JsonRead::expectType(o, QStringLiteral("deduped"), QJsonValue::Bool);
    return FeedbackSubmissionResult{JsonRead::string(o, QStringLiteral("id")).value_or(QString()),
                                    o.value(QStringLiteral("deduped")).toBool(false)};
}

// Takes the first date that is set, not the latest: a last message at 10:00 wins over an admin
// response at 11:00. The creation date is used when both are unset.
QDateTime activityTime(const FeedbackRecord &r)
{
    return r.lastMessageAt.value_or(r.adminRespondedAt.value_or(r.createdAt));
}

bool hasAdminReply(const FeedbackRecord &r)
{
    return r.adminComment && !r.adminComment->trimmed().isEmpty();
}

// Works on a copy and returns it. An argument left unset keeps the record's present value, while
// the unread mark is cleared in either case.
FeedbackRecord seen(FeedbackRecord r, std::optional<QDateTime> lastMessageAt, std::optional<QString> lastMessageRole)
{
    if (lastMessageAt)
        r.lastMessageAt = lastMessageAt;
    if (lastMessageRole)
        r.lastMessageRole = lastMessageRole;
    r.userUnread = false;
    return r;
}

// Converting to UTC first makes the text end in Z, and the milliseconds are kept, as in
// 2024-05-01T10:00:00.000Z.
QString cursorText(const QDateTime &t)
{
    return t.toUTC().toString(Qt::ISODateWithMs);
}

} // namespace FeedbackRecords

QString FeedbackRepository::appVersion()
{
    return QStringLiteral(VELMORA_RELEASE_VERSION);
}

// Type, message and app version are sent every time; context, contact and device id only when they
// are not empty.
QJsonObject FeedbackRepository::submitBody(const QString &contact, const QVariantMap &context, const QString &deviceId,
                                           const QString &message, const QString &type)
{
    QJsonObject body{{QStringLiteral("type"), type}, {QStringLiteral("message"), message}};
    if (!context.isEmpty())
        body.insert(QStringLiteral("context"), QJsonObject::fromVariantMap(context));
    if (!contact.isEmpty())
        body.insert(QStringLiteral("contact"), contact);
    if (!deviceId.isEmpty())
        body.insert(QStringLiteral("device_id"), deviceId);
    body.insert(QStringLiteral("app_version"), appVersion());
    return body;
}

QCoro::Task<FeedbackSubmissionResult> FeedbackRepository::submit(QString contact, QVariantMap context, QString deviceId,
                                                                 QString message, QString type)
{
    auto pending = call(QStringLiteral("POST"), QStringLiteral("/feedback"), k429, {},
                        submitBody(contact, context, deviceId, message, type));
    co_return FeedbackRecords::submissionFromJson(co_await pending);
}

// Unlike the calls for a single thread, this one sends no device id and maps only 401.
QCoro::Task<FeedbackPage> FeedbackRepository::listMine(int limit, std::optional<QDateTime> before)
{
    QVariantMap query{{QStringLiteral("limit"), limit}};
    if (before)
        query.insert(QStringLiteral("before"), FeedbackRecords::cursorText(*before));
    auto pending = call(QStringLiteral("GET"), QStringLiteral("/feedback/mine"), k401, query);
    co_return FeedbackRecords::pageFromJson(co_await pending);
}

QCoro::Task<FeedbackRecord> FeedbackRepository::getOne(QString id, QString deviceId)
{
    auto pending = call(QStringLiteral("GET"), threadPath(id), k401 | k404, withDevice({}, deviceId));
    co_return FeedbackRecords::recordFromJson(co_await pending);
}

QCoro::Task<FeedbackMessagePage> FeedbackRepository::listMessages(QString id, QString deviceId, std::optional<QDateTime> before)
{
    // The page size is fixed at 100; older messages are reached by passing the previous page's
    // cursor as `before`.
    QVariantMap query = withDevice({{QStringLiteral("limit"), 100}}, deviceId);
    if (before)
        query.insert(QStringLiteral("before"), FeedbackRecords::cursorText(*before));
    auto pending = call(QStringLiteral("GET"), threadPath(id, "/messages"), k401 | k404, query);
    co_return FeedbackRecords::messagePageFromJson(co_await pending);
}

QCoro::Task<FeedbackMessage> FeedbackRepository::sendMessage(QString id, QString body, QString deviceId)
{
    QJsonObject request{{QStringLiteral("body"), body}};
    // Here the device id travels in the body, whereas the reading calls put it in the query.
    if (!deviceId.isEmpty())
        request.insert(QStringLiteral("device_id"), deviceId);
    auto pending = call(QStringLiteral("POST"), threadPath(id, "/messages"), k401 | k404 | k422 | k429, {}, request);
    co_return FeedbackRecords::messageFromJson(co_await pending);
}

FeedbackIdsStore FeedbackIdsStore::localIds(PreferenceStore &prefs)
{
    return FeedbackIdsStore(prefs, QStringLiteral("feedback_local_ids_v1"), 30);
}

FeedbackIdsStore FeedbackIdsStore::hiddenIds(PreferenceStore &prefs)
{
    return FeedbackIdsStore(prefs, QStringLiteral("feedback_hidden_ids_v1"), 200);
}

QStringList FeedbackIdsStore::load() const
{
    return m_prefs.getStringList(m_key).value_or(QStringList());
}

// Puts the id first, drops its earlier copy and cuts the list at the cap, so the ids added longest
// ago go first. With a cap of 3, adding c to a, b, c gives c, a, b; adding d then gives d, c, a.
void FeedbackIdsStore::add(const QString &id)
{
    // submissionFromJson yields an empty id when the response has none, so submitFeedback relies
    // on this check.
    if (id.isEmpty())
        return;
    QStringList ids{id};
    for (const QString &stored : load()) {
        if (stored != id)
            ids.append(stored);
    }
    m_prefs.setStringList(m_key, ids.mid(0, m_cap));
}

void FeedbackIdsStore::remove(const QString &id)
{
    QStringList ids = load();
    // The preferences are written only when the id was actually in the list.
    if (ids.removeAll(id) > 0)
        m_prefs.setStringList(m_key, ids);
}

// The first call creates a random UUID and stores it; later calls return the stored one, so
// submissions carry the same id as long as the preference remains.
QString feedbackDeviceId(PreferenceStore &prefs)
{
    const QString key = QStringLiteral("feedback_device_id");
    QString id = prefs.getString(key).value_or(QString());
    if (id.isEmpty()) {
        id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        prefs.setString(key, id);
    }
    return id;
}

// The repository and the preferences are held by reference, so both must outlive the returned
// task.
QCoro::Task<FeedbackSubmissionResult> submitFeedback(FeedbackRepository &repository, PreferenceStore &prefs, QString contact,
                                                     QVariantMap context, QString message, QString type)
{
    auto pending = repository.submit(contact, context, feedbackDeviceId(prefs), message, type);
    const FeedbackSubmissionResult result = co_await pending;
    // Reached only when the submission succeeded; an exception from the await leaves the local
    // list as it was.
    FeedbackIdsStore::localIds(prefs).add(result.id);
    co_return result;
}
