/*
 * Wraps one SQLite connection with a cache of prepared statements and a record of the tables that
 * committed writes touched. A query takes its statement from prepare(), binds and steps it, and
 * gives it back when the StatementUse ends. The authorizer notes a statement's tables while
 * compile() runs; afterStep() holds them as pending inside a transaction and moves them to the
 * committed set once SQLite is back in autocommit, for takeCommittedTables() to fetch. Nothing
 * here locks, and the file is opened without SQLite's own mutex, so calls must stay on one thread.
 */
#include "core/database/sql_connection.h"

#include <sqlite3.h>

namespace {

DatabaseErrorKind kindOf(int code)
{
    // Extended result codes keep the primary code in the low byte: 526 (SQLITE_CANTOPEN_ISDIR) &
    // 0xff is 14, SQLITE_CANTOPEN.
    switch (code & 0xff) {
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
        return DatabaseErrorKind::NotADatabase;
    case SQLITE_READONLY:
        return DatabaseErrorKind::ReadOnly;
    case SQLITE_CANTOPEN:
        return DatabaseErrorKind::CannotOpen;
    default:
        return DatabaseErrorKind::Sql;
    }
}

} // namespace

SqlConnection::SqlConnection() = default;

SqlConnection::~SqlConnection()
{
    close();
}

// Any earlier connection is closed first, and m_db is set only on success, so a failed open leaves
// the object closed.
void SqlConnection::open(const QString &filePath)
{
    close();
    sqlite3 *db = nullptr;
    const int rc = sqlite3_open_v2(filePath.toUtf8().constData(), &db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open usually still yields a handle, which carries the error text; it must be
        // read before the handle is closed.
        const QString message = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close(db);
        // A code without a kind of its own becomes CannotOpen here, while a corrupt file, for one,
        // stays NotADatabase.
        throw DatabaseError(kindOf(rc) == DatabaseErrorKind::Sql ? DatabaseErrorKind::CannotOpen : kindOf(rc),
                            QStringLiteral("cannot open %1: %2").arg(filePath, message), rc & 0xff);
    }
    m_db = db;
    m_filePath = filePath;
    sqlite3_extended_result_codes(m_db, 1);
    // SQLite keeps `this` as a raw pointer for both callbacks, so the object must stay at its
    // address while the connection is open.
    sqlite3_set_authorizer(m_db, &SqlConnection::authorize, this);
    sqlite3_rollback_hook(m_db, &SqlConnection::onRollback, this);
}

void SqlConnection::close()
{
    for (Statement *statement : std::as_const(m_cache)) {
        if (statement->m_inUse)
            statement->m_cached = false; // finalized when its use ends
        else
            destroy(statement);
    }
    m_cache.clear();
    m_byStorage.clear();
    if (m_db) {
        // With a statement still in use, sqlite3_close_v2 puts off the real close until that
        // statement is finalized, which release() does later.
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
    // Only uncommitted tables are dropped; m_committedWrites stays, so changes committed before
    // the close can still be fetched.
    m_pendingWrites.clear();
    m_transactionDepth = 0;
}

// Permits every action and only takes notes. SQLite calls it while preparing, and for these three
// actions `a` is the table name. It can also be called when a step re-prepares a statement after a
// schema change; m_recordingWrites is null then, and the tables noted by compile() stand.
int SqlConnection::authorize(void *self, int action, const char *a, const char *, const char *, const char *)
{
    auto *conn = static_cast<SqlConnection *>(self);
    if (!conn->m_recordingWrites || !a)
        return SQLITE_OK;
    if (action == SQLITE_INSERT || action == SQLITE_UPDATE || action == SQLITE_DELETE) {
        // SQLite's own tables are left out: a CREATE TABLE, for example, reports an insert into
        // sqlite_master.
        if (qstrncmp(a, "sqlite_", 7) != 0)
            conn->m_recordingWrites->insert(QString::fromUtf8(a));
    }
    return SQLITE_OK;
}

// SQLite calls this for an explicit ROLLBACK and for one it does itself after an error, so undone
// writes never reach the committed set.
void SqlConnection::onRollback(void *self)
{
    static_cast<SqlConnection *>(self)->m_pendingWrites.clear();
}

// The text describes the connection's most recent failure, so this must run before other work on
// the connection replaces it.
void SqlConnection::throwError(int code, const QString &context) const
{
    const QString detail = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString::fromUtf8(sqlite3_errstr(code));
    throw DatabaseError(kindOf(code), context.isEmpty() ? detail : context + QStringLiteral(": ") + detail,
                        code & 0xff);
}

SqlConnection::StatementUse::~StatementUse()
{
    // A moved-from use holds null, so each statement is released once.
    if (m_statement)
        m_statement->m_conn->release(m_statement);
}

SqlConnection::StatementUse SqlConnection::prepare(const QString &sql)
{
    if (!m_db)
        throw DatabaseError(DatabaseErrorKind::Closed, QStringLiteral("the database connection is closed"));
    Statement *cached = this->cached(sql);
    if (cached && !cached->m_inUse) {
        sqlite3_reset(cached->m_stmt);
        cached->m_staleBindings = true;
        cached->m_inUse = true;
        return StatementUse(cached);
    }
    // Compiled before the cache is trimmed: if the SQL is wrong, the exception leaves the cache as
    // it was.
    Statement *statement = compile(sql);
    statement->m_inUse = true;
    if (cached)
        return StatementUse(statement); // the cached one is busy further up: this one lives for this use only
    // At 256 entries all idle statements go at once, not just the oldest. If all are in use, none
    // goes and the cache grows past the limit for now.
    if (m_cache.size() >= kCacheSize) {
        // Only statements nobody is using are dropped; one in use stays until its use ends.
        for (auto it = m_cache.begin(); it != m_cache.end();) {
            if (it.value()->m_inUse) {
                ++it;
            } else {
                // Must come before destroy(), because the storage entry is found through the
                // statement's own text.
                forget(it.value());
                destroy(it.value());
                it = m_cache.erase(it);
            }
        }
    }
    statement->m_cached = true;
    m_cache.insert(sql, statement);
    // Only a text whose storage the statement shares (never a literal's or raw data another owner may change)
    // can be known by its storage: while the statement keeps its copy, that storage holds this text alone.
    if (statement->m_sql.data_ptr().isSharedWith(sql.data_ptr()))
        m_byStorage.insert(statement->m_sql.constData(), statement);
    return StatementUse(statement);
}

SqlConnection::Statement *SqlConnection::cached(const QString &sql) const
{
    // An equal address alone proves nothing: storage and length must both match, otherwise the
    // lookup by text decides.
    if (Statement *same = m_byStorage.value(sql.constData())) {
        if (same->m_sql.data_ptr().isSharedWith(sql.data_ptr()) && same->m_sql.size() == sql.size())
            return same;
    }
    return m_cache.value(sql);
}

void SqlConnection::forget(Statement *statement)
{
    const auto it = m_byStorage.constFind(statement->m_sql.constData());
    // The entry is removed only if it belongs to this statement, so another statement's entry
    // survives.
    if (it != m_byStorage.cend() && it.value() == statement)
        m_byStorage.erase(it);
}

SqlConnection::Statement *SqlConnection::compile(const QString &sql)
{
    auto statement = std::make_unique<Statement>();
    statement->m_conn = this;
    statement->m_sql = sql;
    // Set only around the prepare call, so the authorizer's notes land in this statement and no
    // other.
    m_recordingWrites = &statement->m_writes;
    const QByteArray utf8 = sql.toUtf8();
    // One text holds one statement: SQLite compiles the first and would report the remainder
    // through the last argument, which is null here.
    const int rc = sqlite3_prepare_v3(m_db, utf8.constData(), int(utf8.size()), SQLITE_PREPARE_PERSISTENT,
                                      &statement->m_stmt, nullptr);
    m_recordingWrites = nullptr;
    // On an error SQLite leaves m_stmt null and finalizing null does nothing; the unique_ptr frees
    // the wrapper when throwError() throws.
    if (rc != SQLITE_OK) {
        sqlite3_finalize(statement->m_stmt);
        throwError(rc, QString());
    }
    const int count = sqlite3_column_count(statement->m_stmt);
    for (int i = 0; i < count; ++i)
        statement->m_columns << QString::fromUtf8(sqlite3_column_name(statement->m_stmt, i));
    return statement.release();
}

void SqlConnection::release(Statement *statement)
{
    statement->m_inUse = false;
    // Uncached means a second copy made for a nested use, or a statement that close() took out of
    // the cache while it was busy.
    if (!statement->m_cached) {
        destroy(statement);
        return;
    }
    // A statement left mid-way (an early return, an exception) would hold its read transaction open.
    sqlite3_reset(statement->m_stmt);
}

void SqlConnection::destroy(Statement *statement)
{
    sqlite3_finalize(statement->m_stmt);
    delete statement;
}

// sqlite3_reset keeps bound values, so without this a parameter left unbound would run with the
// previous use's value instead of NULL.
void SqlConnection::Statement::clearStaleBindings() const
{
    if (!m_staleBindings)
        return;
    m_staleBindings = false;
    sqlite3_clear_bindings(m_stmt);
}

void SqlConnection::Statement::bindAll(const QList<SqlValue> &params)
{
    // Values for every parameter replace all the old ones: clearing them first would only be undone.
    if (params.size() >= sqlite3_bind_parameter_count(m_stmt))
        m_staleBindings = false;
    clearStaleBindings();
    const int rc = ::bindAll(m_stmt, params);
    if (rc != SQLITE_OK)
        m_conn->throwError(rc, QStringLiteral("binding parameters"));
}

bool SqlConnection::Statement::step()
{
    clearStaleBindings();
    // Taken before the step so afterStep() can see whether rows changed: an UPDATE that matches
    // nothing reports no table.
    const qint64 before = sqlite3_total_changes64(m_conn->m_db);
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE) {
        m_conn->afterStep(*this, before);
        return false;
    }
    // sqlite3_reset returns the same error; reset first so the statement can be reused.
    sqlite3_reset(m_stmt);
    m_conn->throwError(rc, QString());
}

int SqlConnection::Statement::columnCount() const
{
    return sqlite3_column_count(m_stmt);
}

SqlValue SqlConnection::Statement::column(int index) const
{
    return columnValue(m_stmt, index);
}

namespace {

// `into` gains the tables of `tables`; an empty set shares the other's (no copy, no allocation).
void addTables(QSet<QString> &into, const QSet<QString> &tables)
{
    if (into.isEmpty())
        into = tables;
    else
        into.unite(tables);
}

} // namespace

// Runs when a statement finishes. For BEGIN, UPDATE novels, COMMIT, the UPDATE finds autocommit
// off and puts `novels` in the pending set; the COMMIT changes no rows itself, but finds
// autocommit on and moves the pending set to the committed one.
void SqlConnection::afterStep(Statement &statement, qint64 changesBefore)
{
    const bool wrote = !statement.m_writes.isEmpty() && sqlite3_total_changes64(m_db) != changesBefore;
    // Plain reads leave here unless a transaction has writes waiting.
    if (!wrote && m_pendingWrites.isEmpty())
        return;
    if (!sqlite3_get_autocommit(m_db)) {
        if (wrote)
            addTables(m_pendingWrites, statement.m_writes);
        return;
    }
    // Committed: a statement outside a transaction hands its tables over as they are.
    if (!m_pendingWrites.isEmpty())
        addTables(m_committedWrites, std::exchange(m_pendingWrites, {}));
    if (wrote)
        addTables(m_committedWrites, statement.m_writes);
}

int SqlConnection::execute(const QString &sql, const QList<SqlValue> &params)
{
    StatementUse statement = prepare(sql);
    statement->bindAll(params);
    while (statement->step()) {
    }
    // SQLite keeps this count from the last INSERT, UPDATE or DELETE, so after other SQL, such as
    // BEGIN, it says nothing about this call.
    return sqlite3_changes(m_db);
}

qint64 SqlConnection::insert(const QString &sql, const QList<SqlValue> &params)
{
    const int changed = execute(sql, params);
    // The last row id survives an insert that wrote nothing, so without the check an ignored row
    // would return the id of an earlier one.
    return changed > 0 ? sqlite3_last_insert_rowid(m_db) : 0;
}

QList<SqlRow> SqlConnection::select(const QString &sql, const QList<SqlValue> &params)
{
    StatementUse statement = prepare(sql);
    statement->bindAll(params);
    QList<SqlRow> rows;
    const int count = statement->columnCount();
    while (statement->step()) {
        SqlRow row;
        for (int i = 0; i < count; ++i)
            row.append(statement->m_columns.at(i), statement->column(i));
        rows << std::move(row);
    }
    return rows;
}

SqlValue SqlConnection::selectValue(const QString &sql, const QList<SqlValue> &params)
{
    StatementUse statement = prepare(sql);
    statement->bindAll(params);
    SqlValue value;
    if (statement->step())
        value = statement->column(0);
    return value;
}

QSet<QString> SqlConnection::selectTextSet(const QString &sql, const QList<SqlValue> &params)
{
    StatementUse statement = prepare(sql);
    statement->bindAll(params);
    sqlite3_stmt *raw = statement->raw();
    QSet<QString> out;
    while (statement->step()) {
        // The type is checked before the text is fetched, because sqlite3_column_text may convert
        // the value and change its type.
        if (sqlite3_column_type(raw, 0) != SQLITE_TEXT)
            continue;
        // Text first, then its byte count, which refers to that UTF-8 form. The pointer lasts only
        // until the next step, so the QString copies it.
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(raw, 0));
        out.insert(QString::fromUtf8(text, sqlite3_column_bytes(raw, 0)));
    }
    return out;
}

void SqlConnection::rollbackQuietly()
{
    // After some errors SQLite has already rolled back and is in autocommit again, where a
    // ROLLBACK would fail. The result is ignored so that the caller's first exception is the one
    // passed on.
    if (m_db && !sqlite3_get_autocommit(m_db))
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    m_pendingWrites.clear();
}

QSet<QString> SqlConnection::takeCommittedTables()
{
    return std::exchange(m_committedWrites, {});
}
