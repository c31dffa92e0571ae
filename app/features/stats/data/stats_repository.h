#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QStringList>
#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>

class HttpClient;
struct HttpResponse;

// One pulled row of another device's daily statistics.
struct RemoteStatRow {
    QString deviceId;
    qint64 dayKey = 0;
    QString novelKey;
    qint64 chapters = 0;
    qint64 seconds = 0;
    qint64 words = 0;
    std::optional<qint64> listenSeconds;
    bool operator==(const RemoteStatRow &) const = default;
};

struct StatsPull {
    QList<RemoteStatRow> rows;
    std::optional<QString> cursor;
};

struct StatsDevice {
    QString deviceId;
    std::optional<QString> label;
    std::optional<QString> platform;
    std::optional<QDateTime> lastPushAt;
    qint64 chapters = 0;
    qint64 seconds = 0;
    qint64 progressXp = 0;
    // Counted by the card and listed by the sheet only with some reading or points.
    bool active() const { return chapters > 0 || seconds > 0 || progressXp > 0; }
};

// What the account's totals, rank and level would be with the chosen devices combined.
struct CombinePreview {
    qint64 chapters = 0;
    qint64 seconds = 0;
    qint64 duplicateDays = 0;
    qint64 rank = 1;
    qint64 level = 1;
};

struct StatsDevices {
    QList<StatsDevice> devices;
    std::optional<qint64> combinedThrough;
    QStringList excludedDevices;
    CombinePreview preview;
};

// The service refuses the account as a guest (an answer of 403).
class ProgressGuestException : public std::runtime_error
{
public:
    ProgressGuestException() : std::runtime_error("the service refuses guest accounts") {}
};

// A field of an answer of the wrong type: the whole answer is refused, so nothing half-read is applied.
class StatsWireError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The reading-statistics endpoints of the service (GET /stats/rows, GET /stats/devices; the push is built by
// the cross-device sync through `guard`). Missing fields take their defaults; a present field of the wrong type
// fails the parse.
class StatsRepository
{
public:
    explicit StatsRepository(std::function<HttpClient &()> http) : m_http(std::move(http)) {}

    QCoro::Task<StatsPull> pull(QString deviceId, bool restore, std::optional<QString> since);
    // `devices` asks for the preview of combining exactly those ids (sent joined by ","; none sends nothing).
    QCoro::Task<StatsDevices> devices(std::optional<QStringList> devices = std::nullopt);
    // Runs one request; a 403 becomes ProgressGuestException, every other failure passes unchanged.
    static QCoro::Task<HttpResponse> guard(QCoro::Task<HttpResponse> request);

    static StatsPull parsePull(const QJsonObject &answer);
    static StatsDevices parseDevices(const QJsonObject &answer);

private:
    std::function<HttpClient &()> m_http;
};
