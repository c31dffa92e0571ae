#pragma once

#include "core/database/migrations.h"

#include <QString>
#include <QStringList>

class SqlConnection;

// What opening did to the file (tests and the start-up log read it).
struct OpeningOutcome {
    int versionBefore = 0; // 0 for a new file
    bool created = false;  // the create action ran (the file was new)
    QStringList seeded;    // the single rows written, by table, in order
    UpgradeReport upgrade; // the upgrade steps run on an older file
};

// Opens `filePath` on `conn` and brings it to the current schema, on the database worker before any other
// statement runs:
//  1. refuses a file or directory that cannot be written, a file that is not SQLite and a file from a newer
//     version, with a DatabaseError, leaving the file untouched;
//  2. an older file (0 < user_version < 139) runs the upgrade steps above its version (a failing step is
//     logged and the walk goes on); then a new file (user_version 0) gets every table of the schema, in
//     order (a failure here fails the opening and leaves the version at 0), an older one the tables it lacks;
//  3. runs "PRAGMA journal_mode=WAL" and "PRAGMA busy_timeout=5000" (a failure is logged and opening goes
//     on); a new file then gets its single rows, in order;
//  4. writes user_version 139.
OpeningOutcome openAppDatabaseFile(SqlConnection &conn, const QString &filePath,
                                   const UpgradeEnvironment &environment = UpgradeEnvironment::standard());
