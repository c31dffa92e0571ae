/*
 * Calls the lamp endpoints and turns their JSON answers into typed values. Each request coroutine
 * awaits the HTTP client, takes the body out of the response and hands it to the matching
 * `fromJson`. There the `StrictJson` readers check the types, and fields they report as empty take
 * defaults. The counts per country or region all pass through `countsOf`, which keeps one entry
 * per code.
 */
#include "features/lamps/data/lamps_repository.h"

#include "core/database/tables/row_json.h"
#include "core/network/http_client.h"
#include "core/network/http_types.h"
#include "features/stats/data/strict_json.h"

#include <QJsonArray>
#include <QUrl>

namespace {
using StrictJson::bodyOf;
using StrictJson::number;
using StrictJson::text;

// An object of code to number; a null counts 0. Codes that differ only in case become one entry, holding the
// later count at the earlier one's place.
LampCounts countsOf(const QJsonObject &json, const char *name, bool upper, bool nullIsZero)
{
    LampCounts out;
    const QJsonObject counts = StrictJson::object(json, name);
    for (auto it = counts.begin(); it != counts.end(); ++it) {
        const QJsonValue v = it.value();
        qint64 value = 0;
        if (v.isNull()) {
            // The snapshot's counts take a null as 0; the region counts are read with `nullIsZero`
            // false, so there a null fails the answer.
            if (!nullIsZero)
                throw StatsWireError(std::string(name) + " has a null count");
        } else {
            // `number` reads a named field, so the bare value is wrapped in an object to get the
            // same type check as the other numbers.
            QJsonObject one;
            one.insert(QStringLiteral("n"), v);
            value = number(one, "n").value_or(0);
        }
        const QString code = upper ? it.key().toUpper() : it.key();
        // The keys arrive sorted with capitals first, so {"vn": 3, "VN": 5} adds VN with 5 and
        // then overwrites it with 3. The two are not added together.
        auto same = std::find_if(out.begin(), out.end(), [&](const auto &e) { return e.first == code; });
        if (same != out.end())
            same->second = value;
        else
            out.append({code, value});
    }
    return out;
}
} // namespace

MyLamp MyLamp::fromJson(const QJsonObject &json)
{
    MyLamp lamp;
    // The result is dropped on purpose: the call only makes a `day_key` of the wrong type fail the
    // answer.
    number(json, "day_key");
    lamp.country = text(json, "country").value_or(QString()).toUpper();
    // Stands when the time is absent or can't be parsed, so `litAt` holds a valid time either way.
    lamp.litAt = QDateTime::currentDateTime();
    if (const std::optional<QString> at = text(json, "lit_at")) {
        QDateTime parsed = QDateTime::fromString(*at, Qt::ISODateWithMs);
        if (!parsed.isValid())
            parsed = QDateTime::fromString(*at, Qt::ISODate);
        // A time ending in Z is converted to the device's zone; one without an offset was already
        // parsed as local.
        if (parsed.isValid())
            lamp.litAt = parsed.toLocalTime();
    }
    lamp.countryLamps = number(json, "country_lamps").value_or(1);
    lamp.title = text(json, "title");
    lamp.region = text(json, "region");
    return lamp;
}

LampsSnapshot LampsSnapshot::fromJson(const QJsonObject &json)
{
    LampsSnapshot s;
    s.total = number(json, "total").value_or(0);
    s.countries = countsOf(json, "countries", true, true);
    s.readers = countsOf(json, "readers", true, true);
    s.readersTotal = number(json, "readers_total").value_or(0);
    for (const QJsonValue &item : StrictJson::list(json, "nightstand").value_or(QJsonArray())) {
        // One entry of the wrong kind fails the whole answer, while an object lacking its title or
        // count is kept with an empty title or 0.
        if (!item.isObject())
            throw StatsWireError("a nightstand entry is not an object");
        const QJsonObject o = item.toObject();
        s.nightstand.append({text(o, "title").value_or(QString()), number(o, "readers").value_or(0)});
    }
    s.windowHours = number(json, "window_hours").value_or(24);
    const QJsonValue mine = json.value(QLatin1String("mine"));
    // An absent or null `mine` leaves the field empty, which is how a day without a lamp of one's
    // own reads.
    if (mine.isObject())
        s.mine = MyLamp::fromJson(mine.toObject());
    s.regionHint = text(json, "region_hint");
    return s;
}

LampCounts LampsSnapshot::globeCountries() const
{
    if (readers.isEmpty())
        return countries;
    // Reader countries keep their order and countries with lamps alone follow. Readers VN 5 and US
    // 1 with lamps US 3 and JP 2 give VN 5, US 3, JP 2. Both lists were upper-cased when read, so
    // the codes compare directly.
    LampCounts out = readers;
    for (const auto &[code, lamps] : countries) {
        auto it = std::find_if(out.begin(), out.end(), [&](const auto &e) { return e.first == code; });
        if (it == out.end())
            out.append({code, lamps});
        else if (it->second < lamps)
            it->second = lamps;
    }
    return out;
}

RegionCounts RegionCounts::fromJson(const QJsonObject &json)
{
    RegionCounts r;
    text(json, "country");
    r.regions = countsOf(json, "regions", false, false);
    r.unplaced = number(json, "unplaced").value_or(0);
    return r;
}

qint64 RegionCounts::total() const
{
    // Lamps without a region count too: regions of 4 and 2 with 3 unplaced make 9.
    qint64 sum = unplaced;
    for (const auto &entry : regions)
        sum += entry.second;
    return sum;
}

QByteArray LampsRepository::lightBody(qint64 dayKey, const LightOptions &options)
{
    OrderedJsonObject body;
    // Eight-digit day keys fit a double exactly, so the number is sent unchanged. The order of the
    // inserts is the order of the fields in the body.
    body.insert(QStringLiteral("day_key"), double(dayKey));
    if (options.title)
        body.insert(QStringLiteral("title"), *options.title);
    if (options.country)
        body.insert(QStringLiteral("country"), *options.country);
    if (options.region)
        body.insert(QStringLiteral("region"), *options.region);
    if (options.countryHint)
        body.insert(QStringLiteral("country_hint"), *options.countryHint);
    return body.toJsonText();
}

QString LampsRepository::regionsPath(const QString &countryCode)
{
    // Encoding keeps a slash or a question mark in the code from changing the path, and leaves
    // only ASCII, so the Latin-1 conversion loses nothing.
    return QStringLiteral("/lamps/regions/") + QString::fromLatin1(QUrl::toPercentEncoding(countryCode));
}

QCoro::Task<LampsSnapshot> LampsRepository::light(qint64 dayKey, LightOptions options)
{
    RequestOptions request;
    // The body goes out as finished text, which keeps its field order; the JSON argument of the
    // post stays undefined.
    request.rawBody = lightBody(dayKey, options);
    request.headers.set(QStringLiteral("Content-Type"), QStringLiteral("application/json"));
    HttpResponse response;
    try {
        auto posting = m_http().post(QStringLiteral("/lamps"), QJsonValue(QJsonValue::Undefined), request);
        response = co_await std::move(posting);
    } catch (const HttpRequestError &error) {
        // Only the rate limit gets its own type; any other failure is rethrown as it came. The
        // answer is decoded outside the `try`, so its errors don't pass through here.
        if (error.statusCode() == 429)
            throw LampLimitException();
        throw;
    }
    co_return LampsSnapshot::fromJson(bodyOf(response));
}

QCoro::Task<LampsSnapshot> LampsRepository::fetch(qint64 dayKey)
{
    RequestOptions request;
    request.query.insert(QStringLiteral("day_key"), QString::number(dayKey));
    auto getting = m_http().get(QStringLiteral("/lamps"), request);
    const HttpResponse response = co_await std::move(getting);
    co_return LampsSnapshot::fromJson(bodyOf(response));
}

QCoro::Task<RegionCounts> LampsRepository::regions(QString countryCode)
{
    auto getting = m_http().get(regionsPath(countryCode));
    const HttpResponse response = co_await std::move(getting);
    co_return RegionCounts::fromJson(bodyOf(response));
}
