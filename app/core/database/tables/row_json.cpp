/*
 * Converts between JSON and the typed values of table rows. JsonFieldReader's opt methods give an
 * empty optional for a missing or null member and throw JsonReadError for a wrong type; the plain
 * ones build on them and either fall back to a zero, empty or false value or, for date-times and
 * string lists, throw. Date-times pass through a ValueSerializer: the two shared ones write epoch
 * milliseconds or UTC text, and dateTimeFromJson() reads both forms. OrderedJsonObject writes its
 * members in their stored order.
 */
#include "core/database/tables/row_json.h"

#include "core/database/tables/table_errors.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <chrono>
#include <cmath>

namespace {

// A JSON number that is a whole 64-bit integer. Numbers past that range arrive as doubles; read as an
// integer they would quietly become 0 (or 1970 for a time) instead of being refused.
bool isWholeInt64(double d)
{
    // The upper bound is exclusive because the largest qint64, 2^63 - 1, has no exact double and
    // rounds up to 2^63, which would overflow; the lower bound, -2^63, is exact and allowed.
    return std::isfinite(d) && d == std::trunc(d) && d >= -9223372036854775808.0 && d < 9223372036854775808.0;
}

// Compact text of one JSON value (Qt only serialises documents, so wrap it in an array and strip the brackets).
QByteArray jsonValueText(const QJsonValue &value)
{
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    if (value.isObject())
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    // The string a is serialised as ["a"]; dropping the first and last byte leaves "a", with its
    // quotes and escapes.
    return wrapped.mid(1, wrapped.size() - 2);
}

QString elementText(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
        const double d = value.toDouble();
        // Whole numbers print without a fraction or exponent, so 3.0 gives "3" and 1e3 gives
        // "1000". The limit lies just below 2^53, up to which a double holds every integer
        // exactly.
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.0e15)
            return QString::number(value.toInteger());
        // 17 significant digits are enough to read the same double back, at the price of 0.1
        // becoming "0.10000000000000001".
        return QString::number(d, 'g', 17);
    }
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        // A null element becomes the text "null" and is not skipped, so a list keeps its length.
        return QStringLiteral("null");
    default:
        return QString::fromUtf8(jsonValueText(value));
    }
}

} // namespace

QStringList OrderedJsonObject::keys() const
{
    QStringList out;
    out.reserve(m_members.size());
    for (const auto &member : m_members)
        out.append(member.first);
    return out;
}

// A linear search in which the first match answers. A missing key gives Undefined, which differs
// from a member that holds null.
QJsonValue OrderedJsonObject::value(const QString &key) const
{
    for (const auto &member : m_members) {
        if (member.first == key)
            return member.second;
    }
    return QJsonValue(QJsonValue::Undefined);
}

// True also for a member whose value is null.
bool OrderedJsonObject::contains(const QString &key) const
{
    for (const auto &member : m_members) {
        if (member.first == key)
            return true;
    }
    return false;
}

// QJsonObject sorts its keys, so the member order is lost here; toJsonText() is the way to keep
// it.
QJsonObject OrderedJsonObject::toObject() const
{
    QJsonObject object;
    for (const auto &member : m_members)
        object.insert(member.first, member.second);
    return object;
}

// Members b = 1 and a = 2 give {"b":1,"a":2}. The text is assembled by hand because a QJsonObject
// would put "a" first; keys pass through jsonValueText() too, so they are quoted and escaped.
QByteArray OrderedJsonObject::toJsonText() const
{
    QByteArray out = "{";
    for (qsizetype i = 0; i < m_members.size(); ++i) {
        if (i > 0)
            out += ',';
        out += jsonValueText(QJsonValue(m_members[i].first));
        out += ':';
        out += jsonValueText(m_members[i].second);
    }
    out += '}';
    return out;
}

QDateTime ValueSerializer::dateTimeFromJson(const QJsonValue &value) const
{
    if (value.isDouble()) {
        const double d = value.toDouble();
        if (!std::isfinite(d) || d != std::trunc(d))
            throw JsonReadError(QStringLiteral("date-time is not whole milliseconds: %1").arg(d));
        // The range is checked before toInteger(), which returns 0 for a number it cannot
        // represent; a number out of range gives an invalid QDateTime and is refused below.
        const QDateTime instant = isWholeInt64(d) ? QDateTime::fromMSecsSinceEpoch(value.toInteger(), Qt::UTC) : QDateTime();
        if (!instant.isValid())
            throw JsonReadError(QStringLiteral("date-time milliseconds out of range: %1").arg(d, 0, 'g', 17));
        return instant.toLocalTime();
    }
    if (value.isString()) {
        // The local time of an instant asks the C library's time-zone code each time, and the rows of one table
        // often carry one time over and over (a chapter list stored in one batch): as for stored seconds, the
        // last text read on this thread is kept for a second.
        struct LastRead {
            QString text;
            QDateTime local;
            std::chrono::steady_clock::time_point at;
        };
        // One copy per thread, so no lock is needed.
        thread_local LastRead last;
        const QString text = value.toString();
        const auto now = std::chrono::steady_clock::now();
        // `at` is the time of the parse and a hit does not renew it, so even an unbroken run of
        // one text is converted afresh after a second.
        if (last.local.isValid() && text == last.text && now - last.at <= std::chrono::seconds(1))
            return last.local;
        // A text ending in Z is read as UTC, one without any offset as local time.
        const QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
        if (!parsed.isValid())
            throw JsonReadError(QStringLiteral("date-time text is not ISO-8601: \"%1\"").arg(text));
        // Reached only for valid text, so a refused one never replaces the stored entry.
        last = LastRead{text, parsed.toLocalTime(), now};
        return last.local;
    }
    throw JsonReadError(QStringLiteral("date-time is neither a number nor a text"));
}

// Only the instant is written; the value's time zone is not kept.
QJsonValue DefaultValueSerializer::dateTimeToJson(const QDateTime &value) const
{
    return QJsonValue(qint64(value.toMSecsSinceEpoch()));
}

QJsonValue BackupValueSerializer::dateTimeToJson(const QDateTime &value) const
{
    // The Z marks the text as UTC; without it dateTimeFromJson() would take it for local time and
    // shift the instant. Milliseconds always have three digits, so 5 ms is written as .005.
    return QJsonValue(value.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z'));
}

const ValueSerializer &defaultValueSerializer()
{
    static const DefaultValueSerializer serializer;
    return serializer;
}

const ValueSerializer &backupValueSerializer()
{
    static const BackupValueSerializer serializer;
    return serializer;
}

// Each refusal names the row class and the key, as in: Row.fromJson: "count" is not a number.
void JsonFieldReader::fail(const char *key, const QString &why) const
{
    throw JsonReadError(QStringLiteral("%1.fromJson: \"%2\" %3").arg(QLatin1String(rowClass), QLatin1String(key), why));
}

QJsonValue JsonFieldReader::member(const char *key) const
{
    return object.value(QLatin1String(key));
}

std::optional<qint64> JsonFieldReader::optInteger(const char *key) const
{
    const QJsonValue v = member(key);
    if (v.isNull() || v.isUndefined())
        return std::nullopt;
    if (!v.isDouble())
        fail(key, QStringLiteral("is not a number"));
    const double d = v.toDouble();
    // JSON has one number type, so 2.0 is accepted as 2 while 2.5 is refused.
    if (!std::isfinite(d) || d != std::trunc(d))
        fail(key, QStringLiteral("is not an integer"));
    // Tested after the fraction, so a whole number such as 1e19 gets its own message; toInteger()
    // would turn it into 0.
    if (!isWholeInt64(d))
        fail(key, QStringLiteral("is out of range"));
    return v.toInteger();
}

// Only a missing or null member becomes 0; a wrong type still throws from optInteger(). The text,
// real and boolean readers follow the same rule.
qint64 JsonFieldReader::integer(const char *key) const
{
    return optInteger(key).value_or(0);
}

std::optional<double> JsonFieldReader::optReal(const char *key) const
{
    const QJsonValue v = member(key);
    if (v.isNull() || v.isUndefined())
        return std::nullopt;
    if (!v.isDouble())
        fail(key, QStringLiteral("is not a number"));
    return v.toDouble();
}

double JsonFieldReader::real(const char *key) const
{
    return optReal(key).value_or(0.0);
}

std::optional<QString> JsonFieldReader::optText(const char *key) const
{
    const QJsonValue v = member(key);
    if (v.isNull() || v.isUndefined())
        return std::nullopt;
    if (!v.isString())
        fail(key, QStringLiteral("is not a text"));
    return v.toString();
}

QString JsonFieldReader::text(const char *key) const
{
    return optText(key).value_or(QString());
}

std::optional<bool> JsonFieldReader::optBoolean(const char *key) const
{
    const QJsonValue v = member(key);
    if (v.isNull() || v.isUndefined())
        return std::nullopt;
    if (!v.isBool())
        fail(key, QStringLiteral("is not true or false"));
    return v.toBool();
}

bool JsonFieldReader::boolean(const char *key) const
{
    return optBoolean(key).value_or(false);
}

std::optional<QDateTime> JsonFieldReader::optDateTime(const char *key) const
{
    const QJsonValue v = member(key);
    if (v.isNull() || v.isUndefined())
        return std::nullopt;
    // The serializer knows neither row nor key, so its message is caught and thrown again through
    // fail(), which adds both.
    try {
        return serializer.dateTimeFromJson(v);
    } catch (const JsonReadError &error) {
        fail(key, error.message());
    }
}

// Has no fallback value: a missing or null date-time is an error here, and callers that accept one
// use optDateTime().
QDateTime JsonFieldReader::dateTime(const char *key) const
{
    const std::optional<QDateTime> v = optDateTime(key);
    if (!v)
        fail(key, QStringLiteral("is missing or null"));
    return *v;
}

std::optional<QStringList> JsonFieldReader::optStringList(const char *key) const
{
    const QJsonValue v = member(key);
    if (v.isNull() || v.isUndefined())
        return std::nullopt;
    if (!v.isArray())
        fail(key, QStringLiteral("is not an array"));
    QStringList out;
    const QJsonArray array = v.toArray();
    out.reserve(array.size());
    // Elements need not be strings: [1, "a", true, null] gives "1", "a", "true" and "null".
    for (const QJsonValue &element : array)
        out.append(elementText(element));
    return out;
}

QStringList JsonFieldReader::stringList(const char *key) const
{
    const std::optional<QStringList> v = optStringList(key);
    // An empty array passes and gives an empty list; only a missing or null member is refused.
    if (!v)
        fail(key, QStringLiteral("is missing or null"));
    return *v;
}
