#pragma once

#include <QString>
#include <stdexcept>

// Why the database could not be opened or a statement failed. Start-up logs `what()` and goes on; features
// map the kind to their own texts.
enum class DatabaseErrorKind {
    NotInitialized,   // DatabaseService::db() before init() stored the database
    DirectoryUnavailable, // the application-data directory could not be determined or created
    CannotOpen,       // SQLite could not open or create the file
    NotADatabase,     // the file exists but is not an SQLite database (or is damaged)
    ReadOnly,         // the file or its directory cannot be written
    CreateFailed,     // the tables of a new file could not be created
    Closed,           // the connection was closed (after closeForExit)
    Sql,              // a statement failed (constraint, syntax, busy, ...)
};

class DatabaseError : public std::runtime_error
{
public:
    DatabaseError(DatabaseErrorKind kind, const QString &message, int sqliteCode = 0)
        : std::runtime_error(message.toStdString()), m_kind(kind), m_sqliteCode(sqliteCode)
    {
    }

    DatabaseErrorKind kind() const { return m_kind; }
    // The primary SQLite result code, 0 when the error did not come from SQLite.
    int sqliteCode() const { return m_sqliteCode; }
    QString message() const { return QString::fromStdString(what()); }

private:
    DatabaseErrorKind m_kind;
    int m_sqliteCode;
};
