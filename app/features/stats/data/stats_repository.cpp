/*
 * Fetches another device's statistics rows and the account's device list, and turns the JSON
 * answers into plain structs. A request is built from its query options and sent through `guard`,
 * which translates a 403; `bodyOf` then takes the JSON object out of the response and a static
 * parser fills the result. The parsers read fields through the StrictJson helpers, which tell an
 * absent field from a mistyped one. Since results are returned by value, a throw halfway leaves
 * the caller without a partial one. The only state is the function that supplies the HTTP client,
 * called anew for each request.
 */
#include "features/stats/data/stats_repository.h"
#include "features/stats/data/strict_json.h"

#include "core/network/http_client.h"
#include "core/network/http_types.h"

#include <QJsonArray>
#include <cmath>

namespace StrictJson {
std::optional<qint64> number(const QJsonObject &object, const char *name)
{
    const QJsonValue value = object.value(QLatin1String(name));
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    // No conversion is tried, so a number sent as text, such as "5", is refused as well.
    if (!value.isDouble() || !std::isfinite(value.toDouble()))
        throw StatsWireError(std::string(name) + " is not a number");
    // 12.9 becomes 12 and -12.9 becomes -12. The value passes through a double, so whole numbers
    // beyond 2^53 may lose their last digits.
    return qint64(std::trunc(value.toDouble()));
}

std::optional<QString> text(const QJsonObject &object, const char *name)
{
    const QJsonValue value = object.value(QLatin1String(name));
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isString())
        throw StatsWireError(std::string(name) + " is not a text");
    return value.toString();
}

bool flag(const QJsonObject &object, const char *name)
{
    const QJsonValue value = object.value(QLatin1String(name));
    // Absent reads as false here, so unlike with the optional readers a caller can't tell a
    // missing flag from one that is off.
    if (value.isUndefined() || value.isNull())
        return false;
    if (!value.isBool())
        throw StatsWireError(std::string(name) + " is not a bool");
    return value.toBool();
}

std::optional<QJsonArray> list(const QJsonObject &object, const char *name)
{
    const QJsonValue value = object.value(QLatin1String(name));
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isArray())
        throw StatsWireError(std::string(name) + " is not a list");
    return value.toArray();
}

QJsonObject object(const QJsonObject &parent, const char *name)
{
    const QJsonValue value = parent.value(QLatin1String(name));
    // The empty object lets the caller read nested fields without a check: each of them then
    // counts as missing and takes its default.
    if (value.isUndefined() || value.isNull())
        return {};
    if (!value.isObject())
        throw StatsWireError(std::string(name) + " is not an object");
    return value.toObject();
}

QJsonObject bodyOf(const HttpResponse &response)
{
    if (response.data.isUndefined() || response.data.isNull())
        return {};
    if (!response.data.isObject())
        throw StatsWireError("the answer is not an object");
    return response.data.toObject();
}
} // namespace StrictJson

namespace {
using StrictJson::bodyOf;
using StrictJson::number;
using StrictJson::object;
using StrictJson::text;
// StrictJson::list is left out of the using declarations above, so unqualified calls reach this
// one, which lets the loops below run zero times over an absent list.
QJsonArray list(const QJsonObject &o, const char *name)
{
    return StrictJson::list(o, name).value_or(QJsonArray());
}
} // namespace

StatsPull StatsRepository::parsePull(const QJsonObject &answer)
{
    StatsPull pull;
    for (const QJsonValue &item : list(answer, "rows")) {
        // An element that isn't an object is skipped, while a mistyped field inside an object
        // still throws and ends the parse.
        if (!item.isObject())
            continue;
        const QJsonObject row = item.toObject();
        // The values fill the struct by position, so their order must follow the field order of
        // RemoteStatRow; swapped counters would still compile. The listening time stays optional
        // to keep "not sent" apart from 0.
        pull.rows.append(RemoteStatRow{text(row, "device_id").value_or(QString()), number(row, "day_key").value_or(0),
                                       text(row, "novel_key").value_or(QString()), number(row, "chapters").value_or(0),
                                       number(row, "seconds").value_or(0), number(row, "words").value_or(0),
                                       number(row, "listen_seconds")});
    }
    pull.cursor = text(answer, "cursor");
    return pull;
}

StatsDevices StatsRepository::parseDevices(const QJsonObject &answer)
{
    StatsDevices out;
    for (const QJsonValue &item : list(answer, "devices")) {
        if (!item.isObject())
            continue;
        const QJsonObject d = item.toObject();
        StatsDevice device;
        device.deviceId = text(d, "device_id").value_or(QString());
        device.label = text(d, "label");
        device.platform = text(d, "platform");
        if (const std::optional<QString> at = text(d, "last_push_at")) {
            // A text that isn't an ISO date leaves the time unset instead of failing the answer; a
            // value that isn't a text has already thrown.
            const QDateTime parsed = QDateTime::fromString(*at, Qt::ISODateWithMs);
            if (parsed.isValid())
                device.lastPushAt = parsed.toLocalTime();
        }
        device.chapters = number(d, "chapters").value_or(0);
        device.seconds = number(d, "seconds").value_or(0);
        device.progressXp = number(d, "progress_xp").value_or(0);
        out.devices.append(device);
    }
    out.combinedThrough = number(answer, "progress_combined_through");
    for (const QJsonValue &id : list(answer, "progress_excluded_devices")) {
        if (id.isString())
            out.excludedDevices << id.toString();
    }
    const QJsonObject preview = object(answer, "preview");
    // Without a preview this gives zero counters with rank and level 1, the same as a default
    // CombinePreview.
    out.preview = CombinePreview{number(preview, "chapters").value_or(0), number(preview, "seconds").value_or(0),
                                 number(preview, "duplicate_days").value_or(0), number(preview, "rank").value_or(1),
                                 number(preview, "level").value_or(1)};
    return out;
}

// Takes the task by value so that the coroutine owns it while suspended. The await has to stay
// inside the try block, as the request's failure surfaces there.
QCoro::Task<HttpResponse> StatsRepository::guard(QCoro::Task<HttpResponse> request)
{
    try {
        co_return co_await std::move(request);
    } catch (const HttpRequestError &error) {
        if (error.statusCode() == 403)
            throw ProgressGuestException();
        // A bare throw passes on the same exception object, keeping its type and status.
        throw;
    }
}


// The parameters are taken by value because the coroutine may still need them after the caller's
// own arguments are gone.
QCoro::Task<StatsPull> StatsRepository::pull(QString deviceId, bool restore, std::optional<QString> since)
{
    RequestOptions options;
    options.query.insert(QStringLiteral("device_id"), deviceId);
    if (since)
        options.query.insert(QStringLiteral("since"), *since);
    if (restore)
        options.query.insert(QStringLiteral("restore"), QStringLiteral("true"));
    auto requesting = guard(m_http().get(QStringLiteral("/stats/rows"), options));
    const HttpResponse response = co_await std::move(requesting);
    co_return parsePull(bodyOf(response));
}

QCoro::Task<StatsDevices> StatsRepository::devices(std::optional<QStringList> devices)
{
    RequestOptions options;
    // An empty list differs from none: it still adds the parameter, with an empty value.
    if (devices)
        options.query.insert(QStringLiteral("devices"), devices->join(QLatin1Char(',')));
    auto requesting = guard(m_http().get(QStringLiteral("/stats/devices"), options));
    const HttpResponse response = co_await std::move(requesting);
    co_return parseDevices(bodyOf(response));
}
