#pragma once

#include "core/database/migrations.h"

#include <QString>
#include <QStringList>

class SqlConnection;

// What opening did to the file (tests and the start-up log read it).
struct OpeningOutcome {
    int versionBefore = 0;     // 0 for a new file
    bool created = false;      // the file was new (user_version 0)
    QStringList createdTables; // the tables this open created, in schema order
    QStringList seeded;        // the single rows written, by table, in order
    UpgradeReport upgrade;     // the upgrade steps run on an older file
    QStringList required;      // "table.column" of each column made NOT NULL by a rebuild on this open
};

// Opens `filePath` on `conn` and brings it to the current schema, on the database worker before any other
// statement runs:
//  1. refuses a file or directory that cannot be written and a file that is not SQLite, with a DatabaseError,
//     leaving the file untouched (a file from a newer version is opened: no step is left for it to run);
//  2. an older file (0 < user_version < 139) first runs the upgrade steps above its version (a failing step is
//     logged and the walk goes on);
//  2b. an existing file whose stored columns are nullable where this build declares them NOT NULL with a
//     default (requiredColumns) has those tables rebuilt, every row kept and each NULL made the default (a
//     failure is logged, the old table stays);
//  3. runs "CREATE TABLE IF NOT EXISTS" for every table of the schema, in order, on every open: a file made by
//     an earlier build may lack tables added since, whatever its version. On a new file a failure fails the
//     opening and leaves the version at 0; on an older one it is logged and opening goes on;
//  4. runs "PRAGMA journal_mode=WAL" and "PRAGMA busy_timeout=5000" (a failure is logged and opening goes
//     on), then writes the single row of every single-row table that step 3 created, in order (a failure is
//     logged and skips the rest). A single row that goes missing later from an existing table is not
//     written again;
//  5. writes user_version 139 whenever the file had another version (a newer one too), also when upgrade steps
//     failed.
OpeningOutcome openAppDatabaseFile(SqlConnection &conn, const QString &filePath,
                                   const UpgradeEnvironment &environment = UpgradeEnvironment::standard());
