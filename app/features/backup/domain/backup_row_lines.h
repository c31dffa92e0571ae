#pragma once

#include "core/database/tables/table_support.h"

#include <QByteArray>
#include <QList>

struct sqlite3_stmt;

// Writes the backup line of a table row straight from the stored values of a statement's current row: the
// same bytes as the row object's JSON form under the backup value serializer (keys in column order, texts as
// UTF-8, date-times as UTC text with milliseconds), without building the row or any JSON value. A table's
// export goes through every row, so the row object, its JSON values and the local-time conversion of every
// stored time would cost more than the compression.
class BackupRowLines
{
public:
    explicit BackupRowLines(const TableSpec &spec);

    // Appends the row's line (no line feed) and answers true; answers false, with `out` as it was, for a row
    // holding a value that is not in its column's usual stored form (a NULL in a NOT NULL column, a text in an
    // integer column, a time outside the years 1970 to 9999, a text that needs escapes, a real): the caller
    // then writes that row through its row object, which also refuses what cannot be read.
    bool append(QByteArray &out, sqlite3_stmt *stmt, const StatementColumns &columns) const;

private:
    const TableSpec &m_spec;
    QList<QByteArray> m_keys; // `{"key":` for the first column, `,"key":` for the others
};

// The UTC text of whole seconds since the epoch as the backup writes times ("2024-05-01T12:30:00.000Z"), for
// 1970-01-01 up to the end of 9999; false outside that range.
bool appendBackupSecondsText(QByteArray &out, qint64 seconds);
