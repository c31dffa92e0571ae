#include "features/cultivation/data/progress_repository.h"

#include "core/network/http_client.h"
#include "core/network/http_types.h"

#include <cmath>

namespace {
std::optional<qint64> number(const QJsonObject &o, const char *name)
{
    const QJsonValue v = o.value(QLatin1String(name));
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!v.isDouble() || !std::isfinite(v.toDouble()))
        throw StatsWireError(std::string(name) + " is not a number");
    return qint64(std::trunc(v.toDouble()));
}
bool flag(const QJsonObject &o, const char *name)
{
    const QJsonValue v = o.value(QLatin1String(name));
    if (v.isUndefined() || v.isNull())
        return false;
    if (!v.isBool())
        throw StatsWireError(std::string(name) + " is not a bool");
    return v.toBool();
}
std::optional<QString> text(const QJsonObject &o, const char *name)
{
    const QJsonValue v = o.value(QLatin1String(name));
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!v.isString())
        throw StatsWireError(std::string(name) + " is not a text");
    return v.toString();
}
std::optional<QJsonArray> list(const QJsonObject &o, const char *name)
{
    const QJsonValue v = o.value(QLatin1String(name));
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!v.isArray())
        throw StatsWireError(std::string(name) + " is not a list");
    return v.toArray();
}
QJsonObject bodyOf(const HttpResponse &response)
{
    if (response.data.isUndefined() || response.data.isNull())
        return {};
    if (!response.data.isObject())
        throw StatsWireError("the answer is not an object");
    return response.data.toObject();
}
} // namespace

QJsonObject ProgressRepository::syncBody(const ProgressSyncArgs &args)
{
    QJsonArray days, credits;
    for (const QJsonValue &day : args.days) {
        if (day.toObject().value(QLatin1String("xp")).toInteger() >= 1)
            days.append(day);
    }
    for (const QJsonValue &credit : args.credits) {
        if (credit.toObject().value(QLatin1String("credited_words")).toInteger() >= 1)
            credits.append(credit);
    }
    QJsonObject body{{"device", args.device}, {"days", days}, {"credits", credits}, {"hide_in_community", args.hideInCommunity},
                     {"equipped_title", args.equippedTitle}, {"combine", args.combine}, {"restore", args.restore}};
    if (args.excludedDevices)
        body.insert(QStringLiteral("excluded_devices"), QJsonArray::fromStringList(*args.excludedDevices));
    if (args.since)
        body.insert(QStringLiteral("since"), *args.since);
    return body;
}

ProgressRemote ProgressRepository::parseRemote(const QJsonObject &answer)
{
    ProgressRemote out;
    out.verifiedRank = number(answer, "verified_rank").value_or(1);
    out.verifiedXp = number(answer, "verified_xp");
    for (const QJsonValue &item : list(answer, "rewards").value_or(QJsonArray())) {
        if (!item.isObject())
            continue;
        const QJsonObject r = item.toObject();
        out.rewards.append({number(r, "rank").value_or(0), number(r, "coins").value_or(0), flag(r, "claimed"), flag(r, "eligible")});
    }
    out.combinedThrough = number(answer, "combined_through");
    for (const QJsonValue &id : list(answer, "excluded_devices").value_or(QJsonArray())) {
        if (id.isString())
            out.excludedDevices << id.toString();
    }
    if (const auto days = list(answer, "other_days")) {
        QList<RemoteProgressDay> parsed;
        for (const QJsonValue &item : *days) {
            if (!item.isObject())
                continue;
            const QJsonObject d = item.toObject();
            parsed.append({text(d, "device_id").value_or(QString()), number(d, "day_key").value_or(0), number(d, "xp").value_or(0),
                           number(d, "qualified_words").value_or(0), flag(d, "backfilled")});
        }
        out.otherDays = parsed;
    }
    if (const auto credits = list(answer, "credits")) {
        QList<RemoteCredit> parsed;
        for (const QJsonValue &item : *credits) {
            if (!item.isObject())
                continue;
            const QJsonObject c = item.toObject();
            parsed.append({text(c, "novel_key").value_or(QString()), number(c, "idx").value_or(0), number(c, "credited_words").value_or(0)});
        }
        out.credits = parsed;
    }
    out.cursor = text(answer, "cursor");
    return out;
}

ProgressClaimResult ProgressRepository::parseClaim(const QJsonObject &answer)
{
    const QJsonValue progress = answer.value(QLatin1String("progress"));
    if (!progress.isUndefined() && !progress.isNull() && !progress.isObject())
        throw StatsWireError("progress is not an object");
    return {parseRemote(progress.toObject()), number(answer, "coins_granted").value_or(0)};
}

QCoro::Task<ProgressRemote> ProgressRepository::sync(ProgressSyncArgs args)
{
    const QJsonObject body = syncBody(args);
    auto requesting = StatsRepository::guard(m_http().post(QStringLiteral("/progress/sync"), body));
    const HttpResponse response = co_await std::move(requesting);
    co_return parseRemote(bodyOf(response));
}

QCoro::Task<ProgressClaimResult> ProgressRepository::claim(int rank)
{
    auto requesting = StatsRepository::guard(m_http().post(QStringLiteral("/progress/rewards/%1/claim").arg(rank)));
    const HttpResponse response = co_await std::move(requesting);
    co_return parseClaim(bodyOf(response));
}
