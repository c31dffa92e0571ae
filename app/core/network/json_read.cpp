#include "core/network/json_read.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <cmath>
#include <limits>

namespace {

const char *typeName(QJsonValue::Type type)
{
    switch (type) {
    case QJsonValue::Null: return "null";
    case QJsonValue::Bool: return "a boolean";
    case QJsonValue::Double: return "a number";
    case QJsonValue::String: return "a string";
    case QJsonValue::Array: return "an array";
    case QJsonValue::Object: return "an object";
    case QJsonValue::Undefined: return "absent";
    }
    return "unknown";
}

[[noreturn]] void wrongType(const QString &key, const QJsonValue &value, QJsonValue::Type wanted)
{
    throw JsonTypeError(QStringLiteral("\"%1\" is %2, expected %3")
                            .arg(key, QLatin1String(typeName(value.type())), QLatin1String(typeName(wanted)))
                            .toStdString());
}

} // namespace

namespace JsonRead {

std::optional<QJsonValue> parseValue(const QByteArray &text, QString *error)
{
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(text, &parseError);
    if (document.isObject())
        return QJsonValue(document.object());
    if (document.isArray())
        return QJsonValue(document.array());
    // A lone scalar parses as the only element of an array around it; anything else (two values, nothing at
    // all, a broken text) does not give exactly one element.
    const QJsonDocument wrapped = QJsonDocument::fromJson('[' + text + ']');
    if (wrapped.isArray() && wrapped.array().size() == 1)
        return wrapped.array().first();
    if (error)
        *error = parseError.error == QJsonParseError::NoError ? QStringLiteral("not one JSON value")
                                                              : parseError.errorString();
    return std::nullopt;
}

std::optional<QString> string(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isString())
        wrongType(key, value, QJsonValue::String);
    return value.toString();
}

std::optional<double> number(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isDouble())
        wrongType(key, value, QJsonValue::Double);
    return value.toDouble();
}

std::optional<int> truncatedInt(const QJsonObject &object, const QString &key)
{
    const std::optional<double> value = number(object, key);
    if (!value)
        return std::nullopt;
    const double truncated = std::trunc(*value);
    if (!std::isfinite(truncated) || truncated < std::numeric_limits<int>::min()
        || truncated > std::numeric_limits<int>::max())
        throw JsonTypeError(QStringLiteral("\"%1\" is out of range").arg(key).toStdString());
    return int(truncated);
}

void expectType(const QJsonObject &object, const QString &key, QJsonValue::Type type)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull() || value.type() == type)
        return;
    wrongType(key, value, type);
}

QString textOf(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double: {
        const double d = value.toDouble();
        if (std::trunc(d) == d && std::fabs(d) < 9.007199254740992e15)
            return QString::number(qint64(d));
        return QString::number(d, 'g', QLocale::FloatingPointShortest);
    }
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    default:
        return QStringLiteral("null");
    }
}

} // namespace JsonRead
