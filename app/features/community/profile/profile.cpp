/*
 * Turns the profile service's JSON into typed values and back, and makes the REST calls that carry
 * them. Answers go through strict parsing, so a wrong shape throws ProfileFormatError instead of
 * yielding a half-filled Profile. An update travels as a partial object: toJson writes the fields
 * that were set, and appliedTo works out locally what the same update makes of a profile.
 * updateProfile turns the refusal statuses into typed exceptions and lets other HTTP errors
 * through unchanged.
 */
#include "profile.h"

#include "core/network/dio_client.h"
#include "core/network/http_client.h"
#include "core/network/http_types.h"

#include <QJsonArray>

namespace {
QString requiredString(const QJsonObject &o, const char *key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isString())
        throw ProfileFormatError(std::string("profile: \"") + key + "\" is missing or not a string");
    return v.toString();
}

// Absent and null both read as empty text, so the caller cannot tell them from a stored "";
// another type still throws.
QString optionalString(const QJsonObject &o, const char *key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull())
        return {};
    if (!v.isString())
        throw ProfileFormatError(std::string("profile: \"") + key + "\" is not a string");
    return v.toString();
}

// Unlike optionalString this keeps absent or null (nullopt) apart from text; a stored "" comes
// back as a set but empty value.
std::optional<QString> optionalId(const QJsonObject &o, const char *key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!v.isString())
        throw ProfileFormatError(std::string("profile: \"") + key + "\" is not a string");
    return v.toString();
}

// No value leaves the field alone, "" resets it to nullopt, other text replaces it: a field
// holding "a" stays "a", becomes nullopt, or becomes "b".
void applyId(std::optional<QString> &field, const std::optional<QString> &value)
{
    if (value)
        field = value->isEmpty() ? std::nullopt : value;
}

// "detail" as text, or the first "msg" of a detail list, else the fallback.
QString detailMessage(const QJsonValue &body)
{
    const QString fallback = QStringLiteral("Invalid profile");
    if (!body.isObject())
        return fallback;
    const QJsonValue detail = body.toObject().value(QStringLiteral("detail"));
    if (detail.isString() && !detail.toString().isEmpty())
        return detail.toString();
    // The first entry alone is looked at: [{"msg":"Too long"},{"msg":"Bad"}] gives "Too long", and
    // a first entry without a usable "msg" gives the fallback.
    if (detail.isArray() && !detail.toArray().isEmpty() && detail.toArray().first().isObject()) {
        const QJsonValue msg = detail.toArray().first().toObject().value(QStringLiteral("msg"));
        if (msg.isString() && !msg.toString().isEmpty())
            return msg.toString();
    }
    return fallback;
}

Profile profileOf(const HttpResponse &response)
{
    if (!response.data.isObject())
        throw ProfileFormatError("profile: the answer is not an object");
    return Profile::fromJson(response.data.toObject());
}
} // namespace

Profile Profile::fromJson(const QJsonObject &object)
{
    Profile p;
    p.userId = requiredString(object, "user_id");
    p.nickname = optionalString(object, "nickname");
    p.avatarEmoji = optionalString(object, "avatar_emoji");
    p.createdAt = QDateTime::fromString(requiredString(object, "created_at"), Qt::ISODateWithMs);
    // An unreadable text gives an invalid QDateTime rather than a failure, so it has to be tested
    // here.
    if (!p.createdAt.isValid())
        throw ProfileFormatError("profile: \"created_at\" is not a time");
    p.nameEffect = optionalId(object, "name_effect");
    p.shownFrame = optionalId(object, "shown_frame");
    p.shownAvatar = optionalId(object, "shown_avatar");
    return p;
}

QJsonObject ProfileUpdate::toJson() const
{
    QJsonObject o;
    // Tests whether a value was given, not whether it has text: a set "" is still sent, which is
    // how clearing differs from leaving alone.
    if (nickname)
        o.insert(QStringLiteral("nickname"), *nickname);
    if (avatarEmoji)
        o.insert(QStringLiteral("avatar_emoji"), *avatarEmoji);
    if (nameEffect)
        o.insert(QStringLiteral("name_effect"), *nameEffect);
    if (shownFrame)
        o.insert(QStringLiteral("shown_frame"), *shownFrame);
    if (shownAvatar)
        o.insert(QStringLiteral("shown_avatar"), *shownAvatar);
    return o;
}

Profile ProfileUpdate::appliedTo(Profile profile) const
{
    if (nickname)
        profile.nickname = *nickname;
    if (avatarEmoji)
        profile.avatarEmoji = *avatarEmoji;
    // The ids go through applyId so that a cleared one becomes nullopt; nickname and emoji are
    // plain strings and simply hold the empty text.
    applyId(profile.nameEffect, nameEffect);
    applyId(profile.shownFrame, shownFrame);
    applyId(profile.shownAvatar, shownAvatar);
    return profile;
}

ProfileRepository &ProfileRepository::instance()
{
    static ProfileRepository repository(DioClient::instance().dio());
    return repository;
}

QCoro::Task<Profile> ProfileRepository::getProfile()
{
    const HttpResponse response = co_await m_http.get(QStringLiteral("/profile"));
    co_return profileOf(response);
}

QCoro::Task<Profile> ProfileRepository::updateProfile(ProfileUpdate update)
{
    HttpResponse response;
    try {
        response = co_await m_http.patch(QStringLiteral("/profile"), update.toJson());
    } catch (const HttpRequestError &error) {
        const int status = error.statusCode();
        // An error without a response passes a null value, which is no object, so the message
        // becomes the fallback.
        if (status == 400 || status == 422)
            throw ProfileValidationException(detailMessage(error.response() ? error.response()->data : QJsonValue()));
        if (status == 409)
            throw NicknameTakenException();
        throw;
    }
    co_return profileOf(response);
}

QCoro::Task<QStringList> ProfileRepository::listAvatars()
{
    const HttpResponse response = co_await m_http.get(QStringLiteral("/profile/avatars"));
    if (!response.data.isObject() || !response.data.toObject().value(QStringLiteral("emojis")).isArray())
        throw ProfileFormatError("avatars: no list under \"emojis\"");
    QStringList out;
    for (const QJsonValue &v : response.data.toObject().value(QStringLiteral("emojis")).toArray()) {
        // One wrong entry fails the whole list; none is skipped.
        if (!v.isString())
            throw ProfileFormatError("avatars: an entry is not a string");
        out.append(v.toString());
    }
    co_return out;
}
