#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>
#include <stdexcept>

// Strict readers of members of decoded JSON answers: an absent or null member reads as none, a member of
// another JSON type throws JsonTypeError naming it. Used wherever a wrongly typed answer must be refused
// as a whole instead of being half read.
class JsonTypeError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

namespace JsonRead {

// Any JSON text: an object, an array or a lone scalar ("3", "\"x\"", "true", "null"; QJsonDocument alone
// takes only the first two). None when the text is not exactly one JSON value; `error` then holds the
// parser's message.
std::optional<QJsonValue> parseValue(const QByteArray &text, QString *error = nullptr);

std::optional<QString> string(const QJsonObject &object, const QString &key);
std::optional<double> number(const QJsonObject &object, const QString &key);
// A number truncated toward zero; throws when it does not fit an int.
std::optional<int> truncatedInt(const QJsonObject &object, const QString &key);
// Only tests the type: absent, null, or of `type`.
void expectType(const QJsonObject &object, const QString &key, QJsonValue::Type type);
// The text form of any JSON value: strings as they are, integral numbers without a fraction, objects and
// arrays as compact JSON, null as "null".
QString textOf(const QJsonValue &value);

} // namespace JsonRead
