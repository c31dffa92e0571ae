#pragma once

#include "core/database/tables/sql_value.h"

// Lenient reads of a result column: a real read as an integer is cut toward zero, an integer read as a real
// widens, and NULL or another kind gives 0 or the empty text.
inline qint64 sqlIntOf(const SqlValue &value)
{
    if (const auto *i = std::get_if<qint64>(&value))
        return *i;
    if (const auto *d = std::get_if<double>(&value))
        return qint64(*d);
    return 0;
}

inline double sqlRealOf(const SqlValue &value)
{
    if (const auto *d = std::get_if<double>(&value))
        return *d;
    if (const auto *i = std::get_if<qint64>(&value))
        return double(*i);
    return 0;
}

inline QString sqlTextOf(const SqlValue &value)
{
    if (const auto *s = std::get_if<QString>(&value))
        return *s;
    return QString();
}
