#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>

#include <exception>
#include <optional>
#include <string>

class HttpRequestError;

enum class CloudBackupScope { full, standard };
QString toString(CloudBackupScope scope);   // "CloudBackupScope.full"
QString scopeName(CloudBackupScope scope);  // "full", as the upload sends it

enum class CloudBackupErrorKind { network, unauthorized, notFound, tooLarge, rateLimited, storageRejected, cancelled, unknown };
QString toString(CloudBackupErrorKind kind); // "CloudBackupErrorKind.network"
QString kindName(CloudBackupErrorKind kind);

// The one failure of cloud transfers and of the backups API. The detail is for logs only.
class CloudBackupException : public std::exception
{
public:
    explicit CloudBackupException(CloudBackupErrorKind kind, std::optional<QString> detail = std::nullopt);
    CloudBackupErrorKind kind() const { return m_kind; }
    const std::optional<QString> &detail() const { return m_detail; }
    // "CloudBackupException(network: HTTP 500: …)", or "CloudBackupException(notFound)".
    QString toString() const;
    const char *what() const noexcept override { return m_what.c_str(); }

private:
    CloudBackupErrorKind m_kind;
    std::optional<QString> m_detail;
    std::string m_what;
};

// A JSON number as an integer (other numbers truncated toward zero); anything else 0.
qint64 cloudInt(const QJsonValue &value);
// An object's members in their order, values read as cloudInt; anything but an object gives nothing.
QList<QPair<QString, qint64>> cloudCounts(const QJsonValue &value);

// One cloud copy as the service lists it. Text under the text keys must be text (or absent/null); a value of
// another type fails the parse with std::runtime_error.
struct CloudBackup
{
    QString id;
    CloudBackupScope scope = CloudBackupScope::full;
    qint64 bytes = 0;
    QDateTime createdAt; // local; the epoch when absent or unreadable
    QString deviceLabel;
    std::optional<QString> appVersion;
    QList<QPair<QString, qint64>> counts;

    static CloudBackup fromJson(const QJsonObject &json);
};

struct CloudBackupQuota
{
    qint64 usedBytes = 0;
    qint64 keepCount = 0;
    qint64 keepMonthly = 0;
    qint64 maxBytesPerBackup = 0;

    static CloudBackupQuota fromJson(const QJsonObject &json);
};

struct CloudBackupList
{
    QList<CloudBackup> items;
    CloudBackupQuota quota;

    static CloudBackupList fromJson(const QJsonObject &json);
    // What a signed-out library shows, without asking: no items, 3 kept, 1 monthly.
    static CloudBackupList empty() { return CloudBackupList{{}, CloudBackupQuota{0, 3, 1, 0}}; }
    // The copy kept as the milestone: the first one after the kept most recent ones; -1 for none.
    int milestoneIndex() const;
};

// A failed request to the backups API as a cloud failure (cancelled, 401/403, 404, 413, 429, else network
// with "HTTP <status>: <message>").
CloudBackupException mapRequestError(const HttpRequestError &error);
