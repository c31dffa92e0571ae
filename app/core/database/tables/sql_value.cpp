/*
 * Moves values between SqlValue and SQLite in both directions. Arguments go out through bindAll,
 * which hands each to bindValue; a result row comes in through readResultRow, which asks
 * columnValue for each column and collects the answers in an SqlRow. The switches on the variant's
 * index depend on the order of SqlValue's alternatives: 0 is NULL, then integer, real, text and
 * blob, so reordering that type changes what every case means. Reading needs a statement whose
 * last step returned SQLITE_ROW.
 */
#include "core/database/tables/sql_value.h"

#include <sqlite3.h>

QString sqlValueText(const SqlValue &value)
{
    switch (value.index()) {
    case 1:
        return QString::number(std::get<qint64>(value));
    case 2:
        // Seventeen significant digits tell any two doubles apart, so 0.1 is shown as
        // 0.10000000000000001.
        return QString::number(std::get<double>(value), 'g', 17);
    case 3:
        return std::get<QString>(value);
    case 4:
        return QStringLiteral("<blob %1 bytes>").arg(std::get<QByteArray>(value).size());
    default:
        return QStringLiteral("NULL");
    }
}

// Both lists grow together, so one index means the same column in each. A repeated name is kept,
// but value() finds only its first entry.
void SqlRow::append(const QString &name, SqlValue value)
{
    m_names.append(name);
    m_values.append(std::move(value));
}

bool SqlRow::contains(QStringView name) const
{
    for (const QString &n : m_names) {
        if (n == name)
            return true;
    }
    return false;
}

SqlValue SqlRow::value(QStringView name) const
{
    for (qsizetype i = 0; i < m_names.size(); ++i) {
        if (m_names[i] == name)
            return m_values[i];
    }
    return SqlValue{};
}

int bindValue(sqlite3_stmt *stmt, int index, const SqlValue &value)
{
    switch (value.index()) {
    case 1:
        return sqlite3_bind_int64(stmt, index, std::get<qint64>(value));
    case 2:
        return sqlite3_bind_double(stmt, index, std::get<double>(value));
    case 3: {
        const QByteArray utf8 = std::get<QString>(value).toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, which is needed because
        // utf8 is gone when this block ends. The length is in bytes, not characters.
        return sqlite3_bind_text(stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    }
    case 4: {
        const QByteArray &bytes = std::get<QByteArray>(value);
        return sqlite3_bind_blob(stmt, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
    }
    default:
        return sqlite3_bind_null(stmt, index);
    }
}

int bindAll(sqlite3_stmt *stmt, const QList<SqlValue> &args)
{
    for (qsizetype i = 0; i < args.size(); ++i) {
        // SQLite counts parameters from 1, so args[0] goes to parameter 1.
        const int rc = bindValue(stmt, int(i + 1), args[i]);
        if (rc != SQLITE_OK)
            return rc;
    }
    return SQLITE_OK;
}

SqlValue columnValue(sqlite3_stmt *stmt, int column)
{
    switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER:
        return SqlValue{qint64(sqlite3_column_int64(stmt, column))};
    case SQLITE_FLOAT:
        return SqlValue{sqlite3_column_double(stmt, column)};
    case SQLITE_TEXT: {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, column));
        // The byte count is asked for after the text, since it refers to the UTF-8 form that the
        // text call produced.
        return SqlValue{QString::fromUtf8(text, sqlite3_column_bytes(stmt, column))};
    }
    case SQLITE_BLOB: {
        const auto *data = static_cast<const char *>(sqlite3_column_blob(stmt, column));
        return SqlValue{QByteArray(data, sqlite3_column_bytes(stmt, column))};
    }
    default:
        return SqlValue{};
    }
}

SqlRow readResultRow(sqlite3_stmt *stmt)
{
    SqlRow row;
    const int count = sqlite3_column_count(stmt);
    for (int i = 0; i < count; ++i)
        row.append(QString::fromUtf8(sqlite3_column_name(stmt, i)), columnValue(stmt, i));
    return row;
}
