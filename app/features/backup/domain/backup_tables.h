#pragma once

#include "core/database/tables/sql_value.h"
#include "features/backup/domain/backup_types.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class SqlConnection;

// One row of a table as the export writes it: its JSON line (no line feed) and the key that places it in a
// partial backup.
struct BackupExportRow
{
    QByteArray json;
    QString key;
};

// Where the next page of a table starts. A table whose page order is a unique key continues after the order
// values of the last row read (each page is then one index seek, however far into the table it lies); the
// others skip the rows already read.
struct BackupPageMark
{
    QList<SqlValue> after;
    qint64 offset = 0;
};

// One backed-up table: its archive entry, how its rows are paged out, how a partial backup picks them and the
// rewrite applied before a backed-up line is decoded.
struct BackupTableSpec
{
    enum class KeyKind { none, novel, book };

    QString tableName;   // how the restore finds it ("book_progress" for book_progresses)
    QString entryName;   // "data/<name>.ndjson"
    QString sqlTable;
    KeyKind keyKind = KeyKind::none;
    // The next page of at most `limit` rows in the table's page order, every column, after the table's
    // filter; moves `mark` past them.
    std::function<QList<BackupExportRow>(SqlConnection &, int limit, BackupPageMark &mark)> fetchPage;
    // The line's keys as the row decoder should see them (a copy; identity for most tables).
    std::function<QJsonObject(const QJsonObject &)> rewrite;

    // The book key decides for book tables; a novel table's row with an empty key is always taken.
    bool rowIsSelected(const BackupExportRow &row, const std::optional<BackupSelection> &selection) const;
    QJsonObject prepare(const QJsonObject &line) const { return rewrite ? rewrite(line) : line; }
};

// The 26 backed-up tables, in archive order.
const QList<BackupTableSpec> &backupTables();
// The specification with that table name; throws std::out_of_range for an unknown name.
const BackupTableSpec &backupTableSpec(const QString &tableName);

// The reader-preferences row (id 1) as its compact JSON text, or nothing when the row is missing.
std::optional<QByteArray> readerPrefsJson(SqlConnection &conn);
