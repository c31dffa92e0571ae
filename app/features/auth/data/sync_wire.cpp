/*
 * Turns loosely typed JSON fields and SQL columns into plain values, and times back into text. A
 * value that does not fit gives none, an empty value or a fallback, so one bad field does not
 * spoil the rest of an answer. The exception is `section`, which throws SyncFormatError when a
 * list is expected and something else arrives.
 */
#include "features/auth/data/sync_wire.h"

#include "core/network/http_types.h"

#include <cmath>

namespace SyncWire {

QString string(const QJsonValue &value, const QString &fallback)
{
    if (!value.isString())
        return fallback;
    const QString trimmed = value.toString().trimmed();
    return trimmed.isEmpty() ? fallback : trimmed;
}

std::optional<QString> nullableString(const QJsonValue &value)
{
    // Relies on the empty default fallback: "  " is trimmed to nothing, comes back empty and so
    // gives none.
    const QString read = string(value);
    if (read.isEmpty())
        return std::nullopt;
    return read;
}

std::optional<qint64> integer(const QJsonValue &value)
{
    if (value.isDouble()) {
        const double number = value.toDouble();
        // The bound stays below the qint64 limit of about 9.22e18, because casting a double
        // outside the range is undefined. Within it the fraction is cut toward zero: -2.9 gives
        // -2. The text "2.9" is no integer and gives none.
        if (!std::isfinite(number) || std::abs(number) > 9.0e18)
            return std::nullopt;
        return qint64(std::trunc(number));
    }
    if (value.isString()) {
        bool ok = false;
        const qint64 parsed = value.toString().trimmed().toLongLong(&ok);
        if (ok)
            return parsed;
    }
    return std::nullopt;
}

std::optional<double> real(const QJsonValue &value)
{
    if (value.isDouble())
        return value.toDouble();
    if (value.isString()) {
        bool ok = false;
        const double parsed = value.toString().trimmed().toDouble(&ok);
        if (ok && std::isfinite(parsed))
            return parsed;
    }
    return std::nullopt;
}

std::optional<QDateTime> date(const QJsonValue &value)
{
    if (!value.isString())
        return std::nullopt;
    const QString text = value.toString().trimmed();
    if (text.isEmpty())
        return std::nullopt;
    QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!parsed.isValid())
        parsed = QDateTime::fromString(text, Qt::ISODate);
    if (!parsed.isValid())
        return std::nullopt;
    // "2026-03-02T12:00:05+02:00" becomes 10:00:05 UTC. A text without a zone is read as local
    // time before it is converted.
    return parsed.toUTC();
}

std::optional<QDateTime> stamp(const QJsonValue &value)
{
    const std::optional<QDateTime> parsed = date(value);
    if (!parsed)
        return std::nullopt;
    // 12:00:05.900 and 12:00:05.100 both become 12:00:05, so they compare as equal.
    return QDateTime::fromSecsSinceEpoch(parsed->toSecsSinceEpoch(), Qt::UTC);
}

QStringList tags(const QJsonValue &value)
{
    QStringList out;
    if (!value.isArray())
        return out;
    for (const QJsonValue &element : value.toArray()) {
        if (!element.isString())
            continue;
        const QString trimmed = element.toString().trimmed();
        if (!trimmed.isEmpty())
            out << trimmed;
    }
    return out;
}

QJsonValue first(const QJsonObject &object, std::initializer_list<const char *> names)
{
    for (const char *name : names) {
        const QJsonValue value = object.value(QLatin1String(name));
        // Only missing and null are passed over; false, 0 and an empty text count as present and
        // end the search.
        if (!value.isUndefined() && !value.isNull())
            return value;
    }
    return QJsonValue(QJsonValue::Undefined);
}

QJsonArray section(const QJsonObject &response, const QString &name)
{
    const QJsonValue value = response.value(name);
    if (value.isUndefined() || value.isNull())
        return {};
    // Throws rather than answering an empty list, which the caller could not tell from a section
    // with nothing in it.
    if (!value.isArray())
        throw SyncFormatError("the answer's \"" + name.toStdString() + "\" is not a list");
    return value.toArray();
}

std::optional<qint64> intColumn(const SqlValue &value)
{
    if (const qint64 *number = std::get_if<qint64>(&value))
        return *number;
    return std::nullopt;
}

double realColumn(const SqlValue &value)
{
    if (const double *number = std::get_if<double>(&value))
        return *number;
    if (const qint64 *number = std::get_if<qint64>(&value))
        return double(*number);
    return 0;
}

QString textColumn(const SqlValue &value)
{
    if (const QString *text = std::get_if<QString>(&value))
        return *text;
    return {};
}

QString text(const QDateTime &time)
{
    // Converted to UTC first, which is what makes the text end in "Z".
    return time.toUTC().toString(Qt::ISODateWithMs);
}

QString statusOf(const HttpRequestError &error)
{
    // Tests the response itself, so a request that got none reads "null" rather than 0.
    return error.response() ? QString::number(error.statusCode()) : QStringLiteral("null");
}

} // namespace SyncWire
