#pragma once

// The binding contract between the generated table code and whoever runs SQL on the connection.
//
// The table classes never touch a connection. They build `SqlStatement`s (SQL text with "?" placeholders plus
// the values to bind, in order) and they read result rows. The database worker runs them like this:
//
//     sqlite3_stmt *stmt = nullptr;
//     sqlite3_prepare_v2(db, statement.sql.toUtf8().constData(), -1, &stmt, nullptr);
//     bindAll(stmt, statement.args);                         // values are always bound, never spliced in
//     while (sqlite3_step(stmt) == SQLITE_ROW) {
//         rows.append(readResultRow(stmt));                  // SqlRow: result column name -> value
//     }
//     sqlite3_finalize(stmt);
//
// and hands each `SqlRow` to `XxxTable::readRow(row, prefix)`. For long result lists the worker may skip the
// `SqlRow` and read straight from the statement: `StatementColumns cols = table.statementColumns(stmt, prefix)`
// once after preparing, then `table.readRow(stmt, cols)` after each SQLITE_ROW.
//
// Identifiers in generated SQL come only from the table declarations; every value is a bound parameter.
// Nothing here is thread-affine: statements and rows are plain values and may cross threads.

#include <QByteArray>
#include <QList>
#include <QString>
#include <variant>

struct sqlite3_stmt;

// One SQLite value: NULL (std::monostate), INTEGER, REAL, TEXT or BLOB.
using SqlValue = std::variant<std::monostate, qint64, double, QString, QByteArray>;

inline bool isSqlNull(const SqlValue &value) { return std::holds_alternative<std::monostate>(value); }

// Unambiguous makers (a bare int or bool would otherwise pick an alternative by C++ conversion rules).
inline SqlValue sqlNull() { return SqlValue{}; }
inline SqlValue sqlInt(qint64 v) { return SqlValue{v}; }
inline SqlValue sqlReal(double v) { return SqlValue{v}; }
inline SqlValue sqlText(const QString &v) { return SqlValue{v}; }
// A boolean as stored: 1 or 0.
constexpr qint64 sqlBoolValue(bool v) { return v ? 1 : 0; }
inline SqlValue sqlBool(bool v) { return SqlValue{sqlBoolValue(v)}; }

// Text form for logs and messages ("NULL", numbers, the text itself, "<blob n bytes>").
QString sqlValueText(const SqlValue &value);

// One statement to run: SQL text whose values are all "?" placeholders, and the values in placeholder order.
struct SqlStatement
{
    QString sql;
    QList<SqlValue> args;
};

// A result row as a map from result column name to value, in result column order. A missing name and a NULL
// both read as NULL through `value`; `contains` tells them apart.
class SqlRow
{
public:
    void append(const QString &name, SqlValue value);
    bool contains(QStringView name) const;
    SqlValue value(QStringView name) const;
    const QList<QString> &names() const { return m_names; }
    const QList<SqlValue> &values() const { return m_values; }
    qsizetype size() const { return m_names.size(); }

private:
    QList<QString> m_names;
    QList<SqlValue> m_values;
};

// Binds one value to the 1-based parameter `index`; returns SQLite's result code.
int bindValue(sqlite3_stmt *stmt, int index, const SqlValue &value);
// Binds `args` to parameters 1..n; returns the first result code other than SQLITE_OK, or SQLITE_OK.
int bindAll(sqlite3_stmt *stmt, const QList<SqlValue> &args);
// The value of the 0-based result column `column` of the current row.
SqlValue columnValue(sqlite3_stmt *stmt, int column);
// The whole current row under the statement's result column names.
SqlRow readResultRow(sqlite3_stmt *stmt);
