/*
 * Statements pass through prepare, bind, step and finalize on one connection that lives as long as
 * the object, so rows, row ids and change counts carry over between calls. `run` drops result rows
 * and reports success, while `query` collects them.
 */
#include "memory_db.h"

#include <sqlite3.h>

MemoryDb::MemoryDb()
{
    sqlite3_open(":memory:", &m_db);
}

MemoryDb::~MemoryDb()
{
    sqlite3_close(m_db);
}

bool MemoryDb::run(const SqlStatement &statement)
{
    m_lastError.clear();
    sqlite3_stmt *stmt = nullptr;
    const QByteArray sql = statement.sql.toUtf8();
    if (sqlite3_prepare_v2(m_db, sql.constData(), -1, &stmt, nullptr) != SQLITE_OK) {
        m_lastError = QString::fromUtf8(sqlite3_errmsg(m_db));
        return false;
    }
    bindAll(stmt, statement.args);
    int rc = sqlite3_step(stmt);
    // Rows are stepped past so that a statement yielding them still reaches SQLITE_DONE, the one
    // code that counts as success.
    while (rc == SQLITE_ROW)
        rc = sqlite3_step(stmt);
    if (rc != SQLITE_DONE)
        m_lastError = QString::fromUtf8(sqlite3_errmsg(m_db));
    sqlite3_finalize(stmt);
    return rc == SQLITE_DONE;
}

QList<SqlRow> MemoryDb::query(const QString &sql, const QList<SqlValue> &args)
{
    QList<SqlRow> rows;
    sqlite3_stmt *stmt = nullptr;
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(m_db, text.constData(), -1, &stmt, nullptr) != SQLITE_OK) {
        m_lastError = QString::fromUtf8(sqlite3_errmsg(m_db));
        return rows;
    }
    bindAll(stmt, args);
    while (sqlite3_step(stmt) == SQLITE_ROW)
        rows.append(readResultRow(stmt));
    sqlite3_finalize(stmt);
    return rows;
}

qint64 MemoryDb::count(const QString &table)
{
    const QList<SqlRow> rows = query(QStringLiteral("SELECT COUNT(*) AS c FROM \"%1\"").arg(table));
    // -1 marks a failed query; an empty table still gives one row, holding 0.
    return rows.isEmpty() ? -1 : std::get<qint64>(rows.first().value(u"c"));
}

qint64 MemoryDb::lastInsertRowId() const
{
    return sqlite3_last_insert_rowid(m_db);
}

int MemoryDb::changes() const
{
    return sqlite3_changes(m_db);
}
