#pragma once

#include "core/database/tables/sql_value.h"

// Reading plain result columns: the empty text or 0 for NULL or another kind.
inline QString sqlTextOf(const SqlRow &row, QStringView column)
{
    const SqlValue v = row.value(column);
    const QString *text = std::get_if<QString>(&v);
    return text ? *text : QString();
}

inline qint64 sqlIntOf(const SqlRow &row, QStringView column)
{
    const SqlValue v = row.value(column);
    const qint64 *n = std::get_if<qint64>(&v);
    return n ? *n : 0;
}
