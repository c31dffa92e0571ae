#pragma once

#include "features/lamps/domain/lamp_grid.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <functional>
#include <optional>
#include <stdexcept>

class HttpClient;


struct MyLamp {
    QString country; // upper case, may be empty
    QDateTime litAt; // local time
    qint64 countryLamps = 1;
    std::optional<QString> title;
    std::optional<QString> region;

    static MyLamp fromJson(const QJsonObject &json);
};

struct NightstandItem {
    QString title;
    qint64 readers = 0;
};

// One day's lamps as the service reports them.
struct LampsSnapshot {
    qint64 total = 0;
    LampCounts countries;
    LampCounts readers;
    qint64 readersTotal = 0;
    QList<NightstandItem> nightstand;
    qint64 windowHours = 24;
    std::optional<MyLamp> mine;
    std::optional<QString> regionHint;

    static LampsSnapshot fromJson(const QJsonObject &json);
    // The number the globe shows per country: readers, raised to the lamps where those are more.
    LampCounts globeCountries() const;
};

struct RegionCounts {
    LampCounts regions;
    qint64 unplaced = 0;

    static RegionCounts fromJson(const QJsonObject &json);
    qint64 total() const;
};

// The service refused a lamp because of its rate limit (an answer of 429 to lighting).
class LampLimitException : public std::runtime_error
{
public:
    LampLimitException() : std::runtime_error("the lamp service's limit was reached") {}
};

// The lamp endpoints of the maker's API: POST and GET "/lamps", GET "/lamps/regions/<code>". Answers are read
// strictly: a present field of the wrong type fails the whole answer (StatsWireError).
class LampsRepository
{
public:
    explicit LampsRepository(std::function<HttpClient &()> http) : m_http(std::move(http)) {}

    struct LightOptions {
        std::optional<QString> country;
        std::optional<QString> countryHint;
        std::optional<QString> region;
        std::optional<QString> title;
    };
    // Lights the day's lamp, or changes the one lit: the body holds "day_key", then "title", "country",
    // "region" and "country_hint" where given, in that order. A 429 becomes LampLimitException.
    QCoro::Task<LampsSnapshot> light(qint64 dayKey, LightOptions options = {});
    QCoro::Task<LampsSnapshot> fetch(qint64 dayKey);
    QCoro::Task<RegionCounts> regions(QString countryCode);

    // The body `light` sends, as compact JSON text.
    static QByteArray lightBody(qint64 dayKey, const LightOptions &options);
    // The path of a country's region counts (the code percent-encoded as given).
    static QString regionsPath(const QString &countryCode);

private:
    std::function<HttpClient &()> m_http;
};
