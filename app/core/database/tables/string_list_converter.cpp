/*
 * Converts a list of strings to one JSON array text and back; the nullable pair passes null
 * through and leaves the rest to the plain pair.
 */
#include "core/database/tables/string_list_converter.h"

#include <QJsonArray>
#include <QJsonDocument>

QString StringListConverter::toSql(const QStringList &list)
{
    return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(list)).toJson(QJsonDocument::Compact));
}

QStringList StringListConverter::fromSql(const QString &text)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return {};
    QStringList out;
    const QJsonArray array = doc.array();
    out.reserve(array.size());
    for (const QJsonValue &element : array) {
        // One element of another type discards the whole list: ["a",1] reads as an empty list, not
        // as "a".
        if (!element.isString())
            return {};
        out.append(element.toString());
    }
    return out;
}

std::optional<QString> StringListConverter::toSqlNullable(const std::optional<QStringList> &list)
{
    if (!list)
        return std::nullopt;
    return toSql(*list);
}

std::optional<QStringList> StringListConverter::fromSqlNullable(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    // Text that cannot be read gives an empty list here, so null still means that the column was
    // NULL.
    return fromSql(*text);
}
