/*
 * Turns the JSON answers of the cloud backups service into values, and failed requests into the
 * one exception type that cloud code reports. Parsing is strict about text and about the shape of
 * the list, but lenient about numbers, which fall back to 0. CloudBackupList::fromJson builds on
 * the parsers for a single copy and for the quota, so one text field of the wrong type in any copy
 * fails the whole list.
 */
#include "features/backup/domain/cloud_backup.h"

#include "core/network/http_types.h"

#include <QJsonArray>
#include <QTimeZone>

#include <cmath>
#include <stdexcept>

namespace {

// Indexed by the enum's value: a kind added or moved in CloudBackupErrorKind has to be added or
// moved here too.
const char *const kKindNames[] = {"network", "unauthorized", "notFound", "tooLarge", "rateLimited", "storageRejected", "cancelled", "unknown"};

// Text or nothing (absent, null); any other type fails the whole parse.
std::optional<QString> optionalText(const QJsonObject &json, const char *key)
{
    const QJsonValue value = json.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isString())
        throw std::runtime_error(std::string("\"") + key + "\" is not text");
    return value.toString();
}

QDateTime parseCreatedAt(const std::optional<QString> &text)
{
    // Text with milliseconds is tried first, then without. Absent or unreadable text ends at the
    // epoch, so a bad date does not lose the copy from the list.
    if (text) {
        QDateTime at = QDateTime::fromString(*text, Qt::ISODateWithMs);
        if (!at.isValid())
            at = QDateTime::fromString(*text, Qt::ISODate);
        if (at.isValid())
            return at.toLocalTime();
    }
    return QDateTime::fromMSecsSinceEpoch(0, QTimeZone::utc()).toLocalTime();
}

} // namespace

QString kindName(CloudBackupErrorKind kind)
{
    return QLatin1String(kKindNames[int(kind)]);
}

QString toString(CloudBackupErrorKind kind)
{
    return QStringLiteral("CloudBackupErrorKind.") + kindName(kind);
}

QString scopeName(CloudBackupScope scope)
{
    return scope == CloudBackupScope::standard ? QStringLiteral("standard") : QStringLiteral("full");
}

QString toString(CloudBackupScope scope)
{
    return QStringLiteral("CloudBackupScope.") + scopeName(scope);
}

// m_what is declared last and therefore initialized last, when toString() can already read the
// kind and the detail. Keeping the text as a member lets what() return a pointer that lives as
// long as the exception.
CloudBackupException::CloudBackupException(CloudBackupErrorKind kind, std::optional<QString> detail)
    : m_kind(kind), m_detail(std::move(detail)), m_what(toString().toStdString())
{
}

QString CloudBackupException::toString() const
{
    return QStringLiteral("CloudBackupException(") + kindName(m_kind) + (m_detail ? QStringLiteral(": ") + *m_detail : QString())
        + QLatin1Char(')');
}

qint64 cloudInt(const QJsonValue &value)
{
    if (!value.isDouble())
        return 0;
    const double number = value.toDouble();
    if (!std::isfinite(number))
        return 0;
    // Integers beyond a double's exact range arrive as the nearest double; truncation keeps them as they are.
    if (number >= 9.2e18 || number <= -9.2e18)
        return 0;
    // The bounds above lie just inside the qint64 range (about 9.223e18), so the conversion is
    // defined. 3.9 becomes 3 and -3.9 becomes -3.
    return qint64(std::trunc(number));
}

QList<QPair<QString, qint64>> cloudCounts(const QJsonValue &value)
{
    QList<QPair<QString, qint64>> counts;
    if (!value.isObject())
        return counts;
    const QJsonObject object = value.toObject();
    // QJsonObject sorts its keys; the member order of the text is not kept by the decoder.
    for (auto it = object.begin(); it != object.end(); ++it)
        counts.append({it.key(), cloudInt(it.value())});
    return counts;
}

CloudBackup CloudBackup::fromJson(const QJsonObject &json)
{
    CloudBackup backup;
    backup.id = optionalText(json, "id").value_or(QString());
    const std::optional<QString> scope = optionalText(json, "scope");
    // Only the exact text "standard" gives the standard scope; an absent or unknown one reads as
    // full.
    backup.scope = scope && *scope == u"standard" ? CloudBackupScope::standard : CloudBackupScope::full;
    backup.bytes = cloudInt(json.value(QLatin1String("bytes")));
    backup.createdAt = parseCreatedAt(optionalText(json, "created_at"));
    backup.deviceLabel = optionalText(json, "device_label").value_or(QString());
    backup.appVersion = optionalText(json, "app_version");
    backup.counts = cloudCounts(json.value(QLatin1String("counts")));
    return backup;
}

CloudBackupQuota CloudBackupQuota::fromJson(const QJsonObject &json)
{
    return CloudBackupQuota{cloudInt(json.value(QLatin1String("used_bytes"))), cloudInt(json.value(QLatin1String("keep_count"))),
                            cloudInt(json.value(QLatin1String("keep_monthly"))),
                            cloudInt(json.value(QLatin1String("max_bytes_per_backup")))};
}

CloudBackupList CloudBackupList::fromJson(const QJsonObject &json)
{
    CloudBackupList list;
    const QJsonValue items = json.value(QLatin1String("items"));
    if (!items.isUndefined() && !items.isNull()) {
        if (!items.isArray())
            throw std::runtime_error("\"items\" is not a list");
        // Entries that are not objects are passed over, whereas an object with a wrongly typed
        // text field throws out of the loop.
        for (const QJsonValue &item : items.toArray())
            if (item.isObject())
                list.items << CloudBackup::fromJson(item.toObject());
    }
    const QJsonValue quota = json.value(QLatin1String("quota"));
    if (!quota.isUndefined() && !quota.isNull() && !quota.isObject())
        throw std::runtime_error("\"quota\" is not an object");
    // An absent or null quota converts to an empty object, which makes all four numbers 0.
    list.quota = CloudBackupQuota::fromJson(quota.toObject());
    return list;
}

int CloudBackupList::milestoneIndex() const
{
    // With 3 kept, a fourth item makes index 3 the milestone, and three items or fewer give -1.
    // The check for a negative count keeps a nonsensical quota from yielding an index.
    return quota.keepCount >= 0 && items.size() > quota.keepCount ? int(quota.keepCount) : -1;
}

CloudBackupException mapRequestError(const HttpRequestError &error)
{
    // Tested before the status, so a cancelled request is reported as cancelled whatever status it
    // carries.
    if (error.isCancelled())
        return CloudBackupException(CloudBackupErrorKind::cancelled);
    const int status = error.statusCode();
    switch (status) {
    case 401:
    case 403: return CloudBackupException(CloudBackupErrorKind::unauthorized);
    case 404: return CloudBackupException(CloudBackupErrorKind::notFound);
    case 413: return CloudBackupException(CloudBackupErrorKind::tooLarge);
    case 429: return CloudBackupException(CloudBackupErrorKind::rateLimited);
    default: break;
    }
    // A status of 0 is written as null, giving "HTTP null: <message>".
    const QString statusText = status == 0 ? QStringLiteral("null") : QString::number(status);
    return CloudBackupException(CloudBackupErrorKind::network, QStringLiteral("HTTP ") + statusText + QStringLiteral(": ") + error.message());
}
