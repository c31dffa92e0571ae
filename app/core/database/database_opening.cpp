#include "core/database/database_opening.h"

#include "core/database/app_database.h"
#include "core/database/database_error.h"
#include "core/database/migrations.h"
#include "core/database/schema.h"
#include "core/database/sql_connection.h"
#include "core/logging/log.h"

#include <QDir>
#include <QFileInfo>
#include <QPair>
#include <mutex>
#include <sqlite3.h>

namespace {

void setTemporaryDirectoryOnce()
{
    static std::once_flag once;
    std::call_once(once, [] {
        const QByteArray dir = QFile::encodeName(QDir::tempPath());
        sqlite3_temp_directory = sqlite3_mprintf("%s", dir.constData());
    });
}

// One single row of a new file: an upsert on "id" that sets the given columns (the others keep their
// defaults).
struct SeedRow {
    QString table;
    QList<QPair<QString, SqlValue>> columns;
};

QString builtInFilterRules()
{
    return QStringLiteral(R"([{"pattern":"---","replacement":" ","enabled":true},)"
                          R"({"pattern":"***","replacement":" ","enabled":true},)"
                          R"({"pattern":"...","replacement":", ","enabled":true}])");
}

const QList<SeedRow> &seedRows()
{
    static const QList<SeedRow> rows = {
        {QStringLiteral("coin_wallet"), {{QStringLiteral("id"), sqlInt(1)}, {QStringLiteral("balance"), sqlInt(0)}}},
        {QStringLiteral("onboarding_state"),
         {{QStringLiteral("id"), sqlInt(1)},
          {QStringLiteral("completed"), sqlBool(false)},
          {QStringLiteral("did_request_notif_perm"), sqlBool(false)}}},
        {QStringLiteral("notification_prefs"), {{QStringLiteral("id"), sqlInt(1)}}},
        {QStringLiteral("library_sync_meta"), {{QStringLiteral("id"), sqlInt(1)}}},
        {QStringLiteral("browser_session"), {{QStringLiteral("id"), sqlInt(1)}}},
        {QStringLiteral("reader_prefs"),
         {{QStringLiteral("id"), sqlInt(1)},
          {QStringLiteral("font_size"), sqlReal(20.0)},
          {QStringLiteral("line_height"), sqlText(QStringLiteral("normal"))},
          {QStringLiteral("font_family"), sqlText(QStringLiteral("newsreader"))},
          {QStringLiteral("margin"), sqlText(QStringLiteral("normal"))},
          {QStringLiteral("theme"), sqlText(QStringLiteral("sepia"))},
          {QStringLiteral("scroll_mode"), sqlText(QStringLiteral("continuous"))},
          {QStringLiteral("tts_speed"), sqlReal(1.0)},
          {QStringLiteral("tts_auto_advance"), sqlBool(true)},
          {QStringLiteral("download_wifi_only"), sqlBool(true)},
          {QStringLiteral("library_view"), sqlText(QStringLiteral("grid"))},
          {QStringLiteral("library_sort"), sqlText(QStringLiteral("lastRead"))},
          {QStringLiteral("text_align"), sqlText(QStringLiteral("left"))},
          {QStringLiteral("paragraph_spacing"), sqlText(QStringLiteral("normal"))},
          {QStringLiteral("tts_pitch"), sqlReal(1.0)},
          {QStringLiteral("tts_voice"), sqlText(QString())},
          {QStringLiteral("tts_language"), sqlText(QStringLiteral("en-US"))},
          {QStringLiteral("tts_preferred_engine"), sqlText(QStringLiteral("device"))},
          {QStringLiteral("tts_offline_active_model_id"), sqlText(QString())},
          {QStringLiteral("translate_target_lang"), sqlText(QStringLiteral("vi"))},
          {QStringLiteral("translate_source_lang"), sqlText(QStringLiteral("auto"))},
          {QStringLiteral("custom_highlight_colors_json"), sqlText(QStringLiteral("[]"))},
          {QStringLiteral("hidden_built_in_highlight_keys_json"), sqlText(QStringLiteral("[]"))},
          {QStringLiteral("tts_filter_rules_json"), sqlText(builtInFilterRules())}}},
    };
    return rows;
}

SqlStatement seedUpsert(const SeedRow &row)
{
    QStringList names, marks, updates;
    SqlStatement statement;
    for (const auto &[column, value] : row.columns) {
        names << QLatin1Char('"') + column + QLatin1Char('"');
        marks << QStringLiteral("?");
        updates << QStringLiteral("\"%1\" = excluded.\"%1\"").arg(column);
        statement.args << value;
    }
    statement.sql = QStringLiteral("INSERT INTO \"%1\" (%2) VALUES (%3) ON CONFLICT(\"id\") DO UPDATE SET %4")
                        .arg(row.table, names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")),
                             updates.join(QStringLiteral(", ")));
    return statement;
}

void refuseUnwritable(const QString &filePath)
{
    const QFileInfo file(filePath);
    const QFileInfo dir(file.absolutePath());
    if (!dir.exists())
        throw DatabaseError(DatabaseErrorKind::DirectoryUnavailable,
                            QStringLiteral("the database directory %1 does not exist").arg(dir.filePath()));
    if (file.exists() && !file.isWritable())
        throw DatabaseError(DatabaseErrorKind::ReadOnly,
                            QStringLiteral("the database file %1 is read-only; it was left untouched").arg(filePath));
    // Write-ahead logging keeps two companion files beside the database, so the directory must be writable too.
    if (!dir.isWritable())
        throw DatabaseError(DatabaseErrorKind::ReadOnly,
                            QStringLiteral("the database directory %1 is read-only; the file was left untouched")
                                .arg(dir.filePath()));
}

int readUserVersion(SqlConnection &conn, const QString &filePath)
{
    try {
        return int(std::get<qint64>(conn.selectValue(QStringLiteral("PRAGMA user_version"))));
    } catch (const DatabaseError &error) {
        if (error.kind() == DatabaseErrorKind::NotADatabase)
            throw DatabaseError(DatabaseErrorKind::NotADatabase,
                                QStringLiteral("%1 is not an SQLite database or is damaged (%2); it was left untouched")
                                    .arg(filePath, error.message()),
                                error.sqliteCode());
        throw;
    }
}

void runPragmas(SqlConnection &conn)
{
    try {
        const SqlValue mode = conn.selectValue(QStringLiteral("PRAGMA journal_mode=WAL"));
        if (!std::holds_alternative<QString>(mode) || std::get<QString>(mode).compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0)
            throw DatabaseError(DatabaseErrorKind::Sql,
                                QStringLiteral("journal mode stayed %1").arg(sqlValueText(mode)));
        conn.selectValue(QStringLiteral("PRAGMA busy_timeout=5000"));
    } catch (const DatabaseError &error) {
        logLine(QStringLiteral("beforeOpen"), QStringLiteral("PRAGMA setup failed (continuing): ") + error.message());
    }
}

void seedSingleRows(SqlConnection &conn, QStringList &seeded)
{
    try {
        for (const SeedRow &row : seedRows()) {
            // Rows of tables this build does not declare yet are left to the code that adds those tables.
            if (!schemaHasTable(row.table))
                continue;
            conn.execute(seedUpsert(row));
            seeded << row.table;
        }
    } catch (const DatabaseError &error) {
        logLine(QStringLiteral("beforeOpen"), QStringLiteral("seed failed (continuing): ") + error.message());
    }
}

} // namespace

OpeningOutcome openAppDatabaseFile(SqlConnection &conn, const QString &filePath, const UpgradeEnvironment &environment)
{
    setTemporaryDirectoryOnce();
    refuseUnwritable(filePath);
    conn.open(filePath);
    if (sqlite3_db_readonly(conn.handle(), "main") == 1)
        throw DatabaseError(DatabaseErrorKind::ReadOnly,
                            QStringLiteral("the database file %1 opened read-only; it was left untouched").arg(filePath));

    OpeningOutcome outcome;
    outcome.versionBefore = readUserVersion(conn, filePath);
    if (outcome.versionBefore > AppDatabase::kSchemaVersion)
        throw DatabaseError(DatabaseErrorKind::NewerVersion,
                            QStringLiteral("%1 has schema version %2, newer than this version's %3; it was left untouched")
                                .arg(filePath)
                                .arg(outcome.versionBefore)
                                .arg(AppDatabase::kSchemaVersion));

    // An older file is brought forward step by step first; a failing step is logged and the walk goes on.
    if (outcome.versionBefore > 0 && outcome.versionBefore < AppDatabase::kSchemaVersion) {
        SchemaUpgrade upgrade(conn, environment);
        outcome.upgrade = upgrade.walkFrom(outcome.versionBefore);
    }

    // A new file gets every table; an older file gets the tables it still lacks.
    outcome.created = outcome.versionBefore == 0;
    try {
        for (const SchemaTable &table : schemaTables())
            conn.execute(table.createSql);
    } catch (const DatabaseError &error) {
        if (outcome.created)
            throw DatabaseError(DatabaseErrorKind::CreateFailed,
                                QStringLiteral("creating the tables of %1 failed: %2").arg(filePath, error.message()),
                                error.sqliteCode());
        logLine(QStringLiteral("beforeOpen"), QStringLiteral("creating missing tables failed (continuing): ")
                                                  + error.message());
    }

    runPragmas(conn);
    if (outcome.created)
        seedSingleRows(conn, outcome.seeded);

    // Marked current even when upgrade steps failed: a failed step is not tried again.
    if (outcome.versionBefore != AppDatabase::kSchemaVersion)
        conn.execute(QStringLiteral("PRAGMA user_version = %1").arg(AppDatabase::kSchemaVersion));
    // Opening's own writes are nobody's news.
    conn.takeCommittedTables();
    return outcome;
}
