#pragma once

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

// One backed-up table: its archive entry, how its rows are paged out, how a partial backup picks them and the
// rewrite applied before a backed-up line is decoded.
struct BackupTableSpec
{
    enum class KeyKind { none, novel, book };

    QString tableName;   // how the restore finds it ("book_progress" for book_progresses)
    QString entryName;   // "data/<name>.ndjson"
    QString sqlTable;
    KeyKind keyKind = KeyKind::none;
    // One page of rows in the table's page order, every column, after the table's filter.
    std::function<QList<BackupExportRow>(SqlConnection &, int limit, qint64 offset)> fetchPage;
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
