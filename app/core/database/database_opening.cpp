#include "core/database/database_opening.h"

#include "core/database/app_database.h"
#include "core/database/database_error.h"
#include "core/database/migrations.h"
#include "core/database/schema.h"
#include "core/database/sql_connection.h"
#include "core/database/tables/generated/browser_session_table.h"
#include "core/database/tables/generated/coin_wallet_table.h"
#include "core/database/tables/generated/library_sync_meta_table.h"
#include "core/database/tables/generated/notification_prefs_table.h"
#include "core/database/tables/generated/onboarding_state_table.h"
#include "core/database/tables/generated/reader_prefs_table.h"
#include "core/logging/log.h"
#include "core/logging/throw_trace.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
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

// A single row, written by an upsert on "id" (the given columns; the others keep their defaults) on the open
// that created its table. The statements come from the generated companions, so a renamed column fails to
// compile here.
struct SeedRow {
    QString table;
    SqlStatement upsert;
};

template <typename Table, typename Companion>
SeedRow seedRow(const Companion &row)
{
    return SeedRow{Table::tableSpec().tableName, Table().upsert(row)};
}

QString builtInFilterRules()
{
    return QStringLiteral(R"([{"pattern":"---","replacement":" ","enabled":true},)"
                          R"({"pattern":"***","replacement":" ","enabled":true},)"
                          R"({"pattern":"...","replacement":", ","enabled":true}])");
}

ReaderPrefsCompanion readerPrefsSeed()
{
    // Equal to the column defaults but for the theme and the font family a new installation starts with.
    ReaderPrefsCompanion prefs;
    prefs.id = qint64(1);
    prefs.fontSize = 20.0;
    prefs.lineHeight = QStringLiteral("normal");
    prefs.fontFamily = QStringLiteral("newsreader");
    prefs.margin = QStringLiteral("normal");
    prefs.theme = QStringLiteral("sepia");
    prefs.scrollMode = QStringLiteral("continuous");
    prefs.ttsSpeed = 1.0;
    prefs.ttsAutoAdvance = true;
    prefs.downloadWifiOnly = true;
    prefs.libraryView = QStringLiteral("grid");
    prefs.librarySort = QStringLiteral("lastRead");
    prefs.textAlign = QStringLiteral("left");
    prefs.paragraphSpacing = QStringLiteral("normal");
    prefs.ttsPitch = 1.0;
    prefs.ttsVoice = QString();
    prefs.ttsLanguage = QStringLiteral("en-US");
    prefs.ttsPreferredEngine = QStringLiteral("device");
    prefs.ttsOfflineActiveModelId = QString();
    prefs.translateTargetLang = QStringLiteral("vi");
    prefs.translateSourceLang = QStringLiteral("auto");
    prefs.customHighlightColorsJson = QStringLiteral("[]");
    prefs.hiddenBuiltInHighlightKeysJson = QStringLiteral("[]");
    prefs.ttsFilterRulesJson = builtInFilterRules();
    return prefs;
}

// In the order they are written.
const QList<SeedRow> &seedRows()
{
    static const QList<SeedRow> rows = [] {
        CoinWalletCompanion wallet;
        wallet.id = qint64(1);
        wallet.balance = qint64(0);
        OnboardingStateCompanion onboarding;
        onboarding.id = qint64(1);
        onboarding.completed = false;
        onboarding.didRequestNotifPerm = false;
        NotificationPrefsCompanion notificationPrefs;
        notificationPrefs.id = qint64(1);
        LibrarySyncMetaCompanion syncMeta;
        syncMeta.id = qint64(1);
        BrowserSessionCompanion browser;
        browser.id = qint64(1);
        return QList<SeedRow>{
            seedRow<CoinWalletTable>(wallet),
            seedRow<OnboardingStateTable>(onboarding),
            seedRow<NotificationPrefsTable>(notificationPrefs),
            seedRow<LibrarySyncMetaTable>(syncMeta),
            seedRow<BrowserSessionTable>(browser),
            seedRow<ReaderPrefsTable>(readerPrefsSeed()),
        };
    }();
    return rows;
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
        logLine(QStringLiteral("beforeOpen"), QStringLiteral("PRAGMA setup failed (continuing): ") + error.message()
                                                  + QLatin1Char('\n') + thrownStackTrace(std::current_exception()));
    }
}

QSet<QString> existingTables(SqlConnection &conn)
{
    QSet<QString> names;
    for (const SqlRow &row : conn.select(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'")))
        names.insert(sqlValueText(row.value(u"name")));
    return names;
}

// Every table of the schema, on every open: a file made by an earlier build may lack tables that were added
// since, whatever its version says. Returns the tables this open created.
QStringList createMissingTables(SqlConnection &conn, const QString &filePath, bool newFile)
{
    QStringList created;
    try {
        const QSet<QString> before = existingTables(conn);
        // One transaction: a new file is written (and flushed) once instead of once per table, and a failing
        // CREATE leaves no partial schema behind.
        conn.transaction([&] {
            for (const SchemaTable &table : schemaTables()) {
                conn.execute(table.createSql);
                if (!before.contains(table.name))
                    created << table.name;
            }
        });
    } catch (const DatabaseError &error) {
        if (newFile)
            throw DatabaseError(DatabaseErrorKind::CreateFailed,
                                QStringLiteral("creating the tables of %1 failed: %2").arg(filePath, error.message()),
                                error.sqliteCode());
        logLine(QStringLiteral("beforeOpen"), QStringLiteral("creating missing tables failed (continuing): ")
                                                  + error.message());
        created.clear(); // rolled back: nothing was created, so nothing is seeded
    }
    return created;
}

// Writes the single row of each table that this open created, in order; a failure skips the rest.
void seedSingleRows(SqlConnection &conn, const QStringList &createdTables, QStringList &seeded)
{
    try {
        for (const SeedRow &row : seedRows()) {
            if (!createdTables.contains(row.table))
                continue;
            conn.execute(row.upsert);
            seeded << row.table;
        }
    } catch (const DatabaseError &error) {
        logLine(QStringLiteral("beforeOpen"), QStringLiteral("seed failed (continuing): ") + error.message()
                                                  + QLatin1Char('\n') + thrownStackTrace(std::current_exception()));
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

    // An older file is brought forward step by step first; a failing step is logged and the walk goes on. A file
    // of a newer version has no step left to run: it opens as it is and is marked with this version below.
    if (outcome.versionBefore > 0 && outcome.versionBefore < AppDatabase::kSchemaVersion) {
        SchemaUpgrade upgrade(conn, environment);
        outcome.upgrade = upgrade.walkFrom(outcome.versionBefore);
    }

    // Checked on every open, not by version: a file already marked current can still hold the other declaration.
    if (outcome.versionBefore > 0) {
        SchemaUpgrade upgrade(conn, environment);
        for (const auto &[table, column] : requiredColumns()) {
            try {
                if (upgrade.tableExists(table) && upgrade.requireNotNullColumn(table, column))
                    outcome.required << table + QLatin1Char('.') + column;
            } catch (const DatabaseError &error) {
                logLine(QStringLiteral("beforeOpen"), QStringLiteral("making %1.%2 NOT NULL failed (continuing): %3")
                                                          .arg(table, column, error.message()));
            }
        }
    }

    outcome.created = outcome.versionBefore == 0;
    outcome.createdTables = createMissingTables(conn, filePath, outcome.created);

    runPragmas(conn);
    seedSingleRows(conn, outcome.createdTables, outcome.seeded);

    // Marked current even when upgrade steps failed: a failed step is not tried again.
    if (outcome.versionBefore != AppDatabase::kSchemaVersion)
        conn.execute(QStringLiteral("PRAGMA user_version = %1").arg(AppDatabase::kSchemaVersion));
    // Opening's own writes are nobody's news.
    conn.takeCommittedTables();
    return outcome;
}
