#pragma once

// The two databases of a benchmark that sets the project's database beside the sqlite3 API: both hold every
// table of the schema, made once per program in the given folder and kept to its end.

#include "core/database/app_database.h"
#include "core/database/schema.h"
#include "support/run_task.h"

#include <QDir>
#include <sqlite3.h>

// The project's database (worker thread, open and ready) at `folder`/generated.sqlite.
inline AppDatabase &benchAppDatabase(const QString &folder)
{
    static AppDatabase *db = [&folder] {
        auto *made = new AppDatabase(QDir(folder).filePath(QStringLiteral("generated.sqlite")));
        runTask(made->select(QStringLiteral("SELECT 1")));
        return made;
    }();
    return *db;
}

// A plain sqlite3 connection in WAL mode at `folder`/raw.sqlite with the same tables.
inline sqlite3 *benchRawDatabase(const QString &folder)
{
    static sqlite3 *db = [&folder] {
        sqlite3 *made = nullptr;
        sqlite3_open(QDir(folder).filePath(QStringLiteral("raw.sqlite")).toUtf8().constData(), &made);
        sqlite3_exec(made, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
        for (const SchemaTable &table : schemaTables())
            sqlite3_exec(made, table.createSql.toUtf8().constData(), nullptr, nullptr, nullptr);
        return made;
    }();
    return db;
}
