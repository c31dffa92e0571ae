#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// How every list-of-texts column is stored: one TEXT value holding a compact JSON array of strings.
// Stateless; `stringListConverter` is the shared instance.
class StringListConverter
{
public:
    // ["a","b"]: compact, list order, no blank after commas, characters outside ASCII not escaped; [] when empty.
    static QString toSql(const QStringList &list);
    // The strings of a JSON array whose every element is a string; an empty list for anything else (text that
    // is not JSON, not an array, or an array holding a non-string). Never fails.
    static QStringList fromSql(const QString &text);

    // The nullable form: null <-> NULL, any other value through the converter.
    static std::optional<QString> toSqlNullable(const std::optional<QStringList> &list);
    static std::optional<QStringList> fromSqlNullable(const std::optional<QString> &text);
};

inline constexpr StringListConverter stringListConverter{};
