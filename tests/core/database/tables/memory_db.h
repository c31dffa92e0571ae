#pragma once

#include "core/database/tables/sql_value.h"

#include <QList>
#include <QString>

struct sqlite3;

// A private in-memory SQLite database that runs the generated statements the way the database worker does:
// prepare, bind every value, step.
class MemoryDb
{
public:
    MemoryDb();
    ~MemoryDb();
    MemoryDb(const MemoryDb &) = delete;
    MemoryDb &operator=(const MemoryDb &) = delete;

    // Runs one statement; false (with `lastError`) when SQLite refuses it.
    bool run(const SqlStatement &statement);
    bool run(const QString &sql) { return run(SqlStatement{sql, {}}); }
    QList<SqlRow> query(const QString &sql, const QList<SqlValue> &args = {});
    qint64 count(const QString &table);
    qint64 lastInsertRowId() const;
    int changes() const;
    QString lastError() const { return m_lastError; }
    sqlite3 *handle() const { return m_db; }

private:
    sqlite3 *m_db = nullptr;
    QString m_lastError;
};
