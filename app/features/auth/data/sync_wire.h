#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <optional>
#include <stdexcept>

#include "core/database/tables/sql_value.h"

class HttpRequestError;

// An answer of the sync service that cannot be applied as a whole (a section of the wrong type); whatever it
// would have written is rolled back.
class SyncFormatError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The forgiving readers of sync answers: every field may be missing or of another type, and only what reads
// cleanly is used.
namespace SyncWire {

// A text trimmed; empty or not a text gives `fallback`.
QString string(const QJsonValue &value, const QString &fallback = {});
// A text trimmed; empty or not a text gives none.
std::optional<QString> nullableString(const QJsonValue &value);
// An integer, a truncated number or a decimal text.
std::optional<qint64> integer(const QJsonValue &value);
// A number or a text that reads as one.
std::optional<double> real(const QJsonValue &value);
// A non-empty text read as an ISO-8601 time (with or without fraction and zone), in UTC.
std::optional<QDateTime> date(const QJsonValue &value);
// The same, cut to the whole second: stamps are compared and stored by the second.
std::optional<QDateTime> stamp(const QJsonValue &value);
// The trimmed, non-empty texts of an array, in order; anything else gives an empty list.
QStringList tags(const QJsonValue &value);
// Only the JSON value true.
inline bool isTrue(const QJsonValue &value) { return value.isBool() && value.toBool(); }
// The first of `names` that the object has (not null), else undefined.
QJsonValue first(const QJsonObject &object, std::initializer_list<const char *> names);
// A section of an answer: missing or null is empty; any other type than a list is refused.
QJsonArray section(const QJsonObject &response, const QString &name);

// Columns read back from the sync tables: an integer (none for NULL or another type), a real (integers too,
// 0 otherwise) and a text (empty otherwise).
std::optional<qint64> intColumn(const SqlValue &value);
double realColumn(const SqlValue &value);
QString textColumn(const SqlValue &value);

// "2026-03-02T12:00:05.000Z": the outgoing form of every time.
QString text(const QDateTime &time);
// The status of a request error ("null" without an answer), for log lines.
QString statusOf(const HttpRequestError &error);

} // namespace SyncWire
