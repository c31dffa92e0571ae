#pragma once

#include "core/database/database_error.h"
#include "core/database/tables/sql_value.h"
#include "core/database/tables/table_support.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>
#include <utility>

struct sqlite3;
struct sqlite3_stmt;

// The one SQLite connection of the process. It lives on the database worker thread and is used only there:
// every method runs on that thread, inside a job handed to AppDatabase. Values are always bound parameters
// (SqlValue, the same values the generated table code builds into its statements).
//
// Writes are tracked per table: at prepare time an authorizer records the tables a statement may change, and
// once a change is committed (autocommit, or COMMIT of the transaction around it) the tables are collected for
// the watchers on the UI thread.
class SqlConnection
{
public:
    SqlConnection();
    ~SqlConnection();
    SqlConnection(const SqlConnection &) = delete;
    SqlConnection &operator=(const SqlConnection &) = delete;

    // Opens the file read-write, creating it when missing. Throws DatabaseError.
    void open(const QString &filePath);
    void close();
    bool isOpen() const { return m_db != nullptr; }
    sqlite3 *handle() const { return m_db; }
    QString filePath() const { return m_filePath; }

    // A prepared statement, reset and with its bindings cleared.
    class Statement
    {
    public:
        void bindAll(const QList<SqlValue> &params);
        // Runs one step: true while a row is available.
        bool step();
        SqlValue column(int index) const;
        int columnCount() const;
        sqlite3_stmt *raw() const
        {
            clearStaleBindings();
            return m_stmt;
        }

    private:
        friend class SqlConnection;
        void clearStaleBindings() const;
        SqlConnection *m_conn = nullptr;
        sqlite3_stmt *m_stmt = nullptr;
        // Set when a cached statement is taken up again: its last use's values are still bound. They are
        // cleared before anything reads the statement, unless every parameter is bound afresh first.
        mutable bool m_staleBindings = false;
        QString m_sql;
        QSet<QString> m_writes;
        QStringList m_columns;
        bool m_inUse = false;
        bool m_cached = false;
    };
    // The use of one prepared statement; while it lives the cache never resets or finalizes that statement.
    // A statement whose text is already in use further up (a nested use of the same SQL) is prepared afresh
    // for this use and finalized when the use ends.
    class StatementUse
    {
    public:
        StatementUse(StatementUse &&other) noexcept : m_statement(std::exchange(other.m_statement, nullptr)) {}
        StatementUse(const StatementUse &) = delete;
        StatementUse &operator=(const StatementUse &) = delete;
        StatementUse &operator=(StatementUse &&) = delete;
        ~StatementUse();
        Statement *operator->() const { return m_statement; }
        Statement &operator*() const { return *m_statement; }

    private:
        friend class SqlConnection;
        explicit StatementUse(Statement *statement) : m_statement(statement) {}
        Statement *m_statement;
    };
    StatementUse prepare(const QString &sql);

    // Runs a statement to completion; the number of rows it changed.
    int execute(const QString &sql, const QList<SqlValue> &params = {});
    int execute(const SqlStatement &statement) { return execute(statement.sql, statement.args); }
    // Runs an INSERT; the new row id, or 0 when no row was written (OR IGNORE).
    qint64 insert(const QString &sql, const QList<SqlValue> &params = {});
    qint64 insert(const SqlStatement &statement) { return insert(statement.sql, statement.args); }
    QList<SqlRow> select(const QString &sql, const QList<SqlValue> &params = {});
    QList<SqlRow> select(const SqlStatement &statement) { return select(statement.sql, statement.args); }
    // Rows of a generated table, read straight from the statement (result columns resolved once).
    template <class Table>
    auto selectRows(const Table &table, const QString &sql, const QList<SqlValue> &params = {})
    {
        StatementUse statement = prepare(sql);
        statement->bindAll(params);
        const StatementColumns columns = table.statementColumns(statement->raw());
        QList<decltype(table.readRow(statement->raw(), columns))> rows;
        while (statement->step())
            rows << table.readRow(statement->raw(), columns);
        return rows;
    }
    // The first column of the first row, or NULL when there is no row.
    SqlValue selectValue(const QString &sql, const QList<SqlValue> &params = {});
    // The texts of the first column over all rows (other values skipped), read straight from the statement.
    QSet<QString> selectTextSet(const QString &sql, const QList<SqlValue> &params = {});

    // Runs `body` inside a transaction: committed when it returns, rolled back when it throws (the exception
    // is passed on). A transaction begun inside another joins the outer one.
    template <class F>
    decltype(auto) transaction(F &&body)
    {
        if (m_transactionDepth > 0) {
            ++m_transactionDepth;
            DepthGuard guard{this};
            return body();
        }
        execute(QStringLiteral("BEGIN"));
        ++m_transactionDepth;
        try {
            DepthGuard guard{this};
            if constexpr (std::is_void_v<decltype(body())>) {
                body();
                execute(QStringLiteral("COMMIT"));
            } else {
                decltype(auto) result = body();
                execute(QStringLiteral("COMMIT"));
                return result;
            }
        } catch (...) {
            rollbackQuietly();
            throw;
        }
    }
    bool inTransaction() const { return m_transactionDepth > 0; }

    // The tables whose changes were committed since the last call.
    QSet<QString> takeCommittedTables();

    // Throws the connection's current error as DatabaseError (kind Sql unless the code says otherwise).
    [[noreturn]] void throwError(int code, const QString &context) const;

private:
    static constexpr int kCacheSize = 256;
    struct DepthGuard {
        SqlConnection *conn;
        ~DepthGuard() { --conn->m_transactionDepth; }
    };
    void rollbackQuietly();
    Statement *compile(const QString &sql);
    Statement *cached(const QString &sql) const;
    void forget(Statement *statement);
    void release(Statement *statement);
    static void destroy(Statement *statement);
    void afterStep(Statement &statement, qint64 changesBefore);
    static int authorize(void *self, int action, const char *a, const char *b, const char *c, const char *d);
    static void onRollback(void *self);

    sqlite3 *m_db = nullptr;
    QString m_filePath;
    QHash<QString, Statement *> m_cache;
    // The cached statements again by where their text is kept: a text shared with the statement's own copy (the
    // generated tables make each statement shape's text once and hand out copies of it) is found without
    // hashing it, which for a whole-row write is several kilobytes.
    QHash<const QChar *, Statement *> m_byStorage;
    QSet<QString> *m_recordingWrites = nullptr;
    QSet<QString> m_pendingWrites;
    QSet<QString> m_committedWrites;
    int m_transactionDepth = 0;
};
