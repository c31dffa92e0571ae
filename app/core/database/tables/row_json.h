#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QStringList>
#include <optional>

// The JSON form of a row: one member per column, in column order (QJsonObject would sort the keys, so rows
// produce this ordered object; `toJsonText` keeps the order).
class OrderedJsonObject
{
public:
    void insert(const QString &key, const QJsonValue &value) { m_members.append({key, value}); }
    const QList<QPair<QString, QJsonValue>> &members() const { return m_members; }
    QStringList keys() const;
    QJsonValue value(const QString &key) const;
    bool contains(const QString &key) const;
    QJsonObject toObject() const;
    // Compact JSON text with the members in order, as the backup archive writes one line per row.
    QByteArray toJsonText() const;

private:
    QList<QPair<QString, QJsonValue>> m_members;
};

// How date-times cross the JSON form. Every other value is written unchanged (texts as strings, integers and
// reals as numbers, booleans as true/false, lists as arrays of strings, null as null).
class ValueSerializer
{
public:
    virtual ~ValueSerializer() = default;
    virtual QJsonValue dateTimeToJson(const QDateTime &value) const = 0;
    // Integer milliseconds since the epoch (UTC) or ISO-8601 text, returned as local time. Throws JsonReadError.
    QDateTime dateTimeFromJson(const QJsonValue &value) const;
};

// Without a serializer: a date-time is its integer milliseconds since 1970-01-01T00:00:00Z.
class DefaultValueSerializer : public ValueSerializer
{
public:
    QJsonValue dateTimeToJson(const QDateTime &value) const override;
};

// The backup archive's: a date-time is the ISO-8601 text of its UTC instant, "2024-05-01T12:30:00.000Z".
class BackupValueSerializer : public ValueSerializer
{
public:
    QJsonValue dateTimeToJson(const QDateTime &value) const override;
};

const ValueSerializer &defaultValueSerializer();
const ValueSerializer &backupValueSerializer();

// Reading members of a row's JSON form (used by the generated fromJson). A missing member or null gives the
// empty text, 0, 0.0 or false for a non-nullable field and null for a nullable one; a missing non-nullable
// date-time or list, or a value of the wrong JSON type, throws JsonReadError naming the member.
struct JsonFieldReader
{
    const QJsonObject &object;
    const ValueSerializer &serializer;
    const char *rowClass;

    qint64 integer(const char *key) const;
    std::optional<qint64> optInteger(const char *key) const;
    double real(const char *key) const;
    std::optional<double> optReal(const char *key) const;
    QString text(const char *key) const;
    std::optional<QString> optText(const char *key) const;
    bool boolean(const char *key) const;
    std::optional<bool> optBoolean(const char *key) const;
    QDateTime dateTime(const char *key) const;
    std::optional<QDateTime> optDateTime(const char *key) const;
    QStringList stringList(const char *key) const;
    std::optional<QStringList> optStringList(const char *key) const;

private:
    [[noreturn]] void fail(const char *key, const QString &why) const;
    QJsonValue member(const char *key) const;
};
