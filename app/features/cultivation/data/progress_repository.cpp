/*
 * Talks to the progress endpoints and turns their answers into plain structs. Each request is sent
 * through StatsRepository::guard, awaited, unwrapped by StrictJson::bodyOf and then parsed.
 * Building the sync body and parsing answers are static and need no client, and a claim's answer
 * reuses the sync parser for the progress nested in it. The client is asked for anew at each
 * request through m_http, the only state kept here.
 */
#include "features/cultivation/data/progress_repository.h"

#include "features/stats/data/strict_json.h"

#include "core/network/http_client.h"
#include "core/network/http_types.h"

#include <cmath>


QJsonObject ProgressRepository::syncBody(const ProgressSyncArgs &args)
{
    QJsonArray days, credits;
    // toInteger gives 0 for a missing or non-whole value, so such rows are dropped together with
    // those below 1.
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
    // An empty list is still sent, as an empty array; only none leaves the key out. The two must
    // stay distinct, since the request then differs.
    if (args.excludedDevices)
        body.insert(QStringLiteral("excluded_devices"), QJsonArray::fromStringList(*args.excludedDevices));
    if (args.since)
        body.insert(QStringLiteral("since"), *args.since);
    return body;
}

ProgressRemote ProgressRepository::parseRemote(const QJsonObject &answer)
{
    ProgressRemote out;
    out.verifiedRank = StrictJson::number(answer, "verified_rank").value_or(1);
    // Kept optional so that a total the service did not send is not mistaken for 0.
    out.verifiedXp = StrictJson::number(answer, "verified_xp");
    for (const QJsonValue &item : StrictJson::list(answer, "rewards").value_or(QJsonArray())) {
        if (!item.isObject())
            continue;
        const QJsonObject r = item.toObject();
        // Filled by position: rank and coins have the same type, as do claimed and eligible, so a
        // swap here or in the struct would still compile.
        out.rewards.append({StrictJson::number(r, "rank").value_or(0), StrictJson::number(r, "coins").value_or(0), StrictJson::flag(r, "claimed"), StrictJson::flag(r, "eligible")});
    }
    out.combinedThrough = StrictJson::number(answer, "combined_through");
    for (const QJsonValue &id : StrictJson::list(answer, "excluded_devices").value_or(QJsonArray())) {
        if (id.isString())
            out.excludedDevices << id.toString();
    }
    // A list that is present but empty gives an empty otherDays, a missing one leaves it none. The
    // credits below keep the same distinction.
    if (const auto days = StrictJson::list(answer, "other_days")) {
        QList<RemoteProgressDay> parsed;
        for (const QJsonValue &item : *days) {
            if (!item.isObject())
                continue;
            const QJsonObject d = item.toObject();
            // Also by position, in the order of the RemoteProgressDay fields. Missing numbers
            // become 0 and a missing device an empty id; the row is kept either way.
            parsed.append({StrictJson::text(d, "device_id").value_or(QString()), StrictJson::number(d, "day_key").value_or(0), StrictJson::number(d, "xp").value_or(0),
                           StrictJson::number(d, "qualified_words").value_or(0), StrictJson::flag(d, "backfilled")});
        }
        out.otherDays = parsed;
    }
    if (const auto credits = StrictJson::list(answer, "credits")) {
        QList<RemoteCredit> parsed;
        for (const QJsonValue &item : *credits) {
            if (!item.isObject())
                continue;
            const QJsonObject c = item.toObject();
            parsed.append({StrictJson::text(c, "novel_key").value_or(QString()), StrictJson::number(c, "idx").value_or(0), StrictJson::number(c, "credited_words").value_or(0)});
        }
        out.credits = parsed;
    }
    out.cursor = StrictJson::text(answer, "cursor");
    return out;
}

ProgressClaimResult ProgressRepository::parseClaim(const QJsonObject &answer)
{
    const QJsonValue progress = answer.value(QLatin1String("progress"));
    // Missing and null are both accepted: toObject then gives an empty object, which parseRemote
    // turns into verified rank 1 with no rewards and no rows. Any other non-object throws before
    // the coins are read, so no partial result gets out.
    if (!progress.isUndefined() && !progress.isNull() && !progress.isObject())
        throw StatsWireError("progress is not an object");
    return {parseRemote(progress.toObject()), StrictJson::number(answer, "coins_granted").value_or(0)};
}

QCoro::Task<ProgressRemote> ProgressRepository::sync(ProgressSyncArgs args)
{
    const QJsonObject body = syncBody(args);
    auto requesting = StatsRepository::guard(m_http().post(QStringLiteral("/progress/sync"), body));
    const HttpResponse response = co_await std::move(requesting);
    co_return parseRemote(StrictJson::bodyOf(response));
}

QCoro::Task<ProgressClaimResult> ProgressRepository::claim(int rank)
{
    auto requesting = StatsRepository::guard(m_http().post(QStringLiteral("/progress/rewards/%1/claim").arg(rank)));
    const HttpResponse response = co_await std::move(requesting);
    co_return parseClaim(StrictJson::bodyOf(response));
}

QCoro::Task<LeaderboardPage> ProgressRepository::leaderboard(LeaderboardBoard board)
{
    RequestOptions options;
    options.query.insert(QStringLiteral("board"), leaderboardBoardName(board));
    options.query.insert(QStringLiteral("limit"), 100);
    auto requesting = StatsRepository::guard(m_http().get(QStringLiteral("/progress/leaderboard"), std::move(options)));
    const HttpResponse response = co_await std::move(requesting);
    co_return LeaderboardPage::fromJson(StrictJson::bodyOf(response));
}
