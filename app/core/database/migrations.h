#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class PreferenceStore;
class SqlConnection;
struct ColumnInfo;
struct TableSpec;

// What the upgrade steps take from outside the database file.
struct UpgradeEnvironment
{
    // The preference store that holds the per-day chapter counters ("stats_ch_<y>_<m>_<d>"), opened on the
    // database worker when the statistics backfill needs it. It must be an object of its own: the store of
    // the UI thread is not shared across threads (both see the same file).
    std::function<std::unique_ptr<PreferenceStore>()> openPreferences;
    // The current time, for the steps that stamp existing customisations.
    std::function<QDateTime()> now;

    // The application's preference file and the system clock.
    static UpgradeEnvironment standard();
};

class SchemaUpgrade;

// One operation of an upgrade step. Creations and additions are conditional on absence; the others run as
// they are.
struct UpgradeOp
{
    enum class Kind {
        CreateTable, // `table` with its current definition, when missing
        AddColumns,  // each of `columns` to `table` with its current definition, when missing, in order
        Rebuild,     // `table` into its current definition; `columns` are the ones new in it
        Statement,   // `sql` as written
        Custom,      // `run`
    };
    Kind kind;
    QString table;
    QStringList columns;
    QString sql;
    std::function<void(SchemaUpgrade &)> run;
};

// The upgrade of one schema version: its operations in order.
struct UpgradeStep
{
    int version;
    QList<UpgradeOp> ops;
};

// Every upgrade step, by ascending version (a version that changed nothing has none).
const QList<UpgradeStep> &upgradeSteps();

// What a walk did: the versions whose steps ran, and those of them that failed.
struct UpgradeReport
{
    QList<int> ran;
    QList<int> failed;
};

// The upgrade of one opening: brings an older file forward, one step after another, on the connection of
// the opening. Tables and columns are always created with their current definitions (the generated schema),
// so a later step that adds a column an earlier step already created with its table does nothing.
class SchemaUpgrade
{
public:
    SchemaUpgrade(SqlConnection &conn, UpgradeEnvironment environment);

    // Runs, in order, every step whose version is above `versionBefore`, each through runMigrationStep: a
    // failing step never stops the walk. The caller marks the file with the current version afterwards.
    UpgradeReport walkFrom(int versionBefore);

    // Runs one step; a failure is logged as "[migration → vN] failed (continuing): <error>" and swallowed.
    // The statements the step ran before failing stay applied. Answers whether the step succeeded.
    bool runMigrationStep(int version, const std::function<void()> &step);

    bool tableExists(const QString &table);
    // False for a table that does not exist.
    bool columnExists(const QString &table, const QString &column);
    void createTableIfMissing(const QString &table);
    void addColumnIfMissing(const QString &table, const QString &column);
    // Rebuilds `table` into its current definition inside one transaction: every current column except
    // `newColumns` is copied from the old table, the new ones take their defaults. Any failure rolls the
    // whole rebuild back, so the old table and its rows stay as they were.
    // A column named in `nullsToDefault` has each NULL replaced by its default on the way.
    void rebuildTable(const QString &table, const QStringList &newColumns, const QStringList &nullsToDefault = {});
    // Rebuilds `table` (as rebuildTable, every row kept, each NULL of `column` made its default) when its stored
    // `column` is nullable while this build declares it NOT NULL with a default; a file at the current version
    // can still carry that declaration, which no version step would touch. Answers whether it rebuilt; a
    // missing table or column is left alone.
    bool requireNotNullColumn(const QString &table, const QString &column);
    // The upsert of a single row on "id": `columns` are inserted, and on a conflicting id set to the same
    // values; every other column keeps its default (or its stored value).
    void upsertRow(const QString &table, const QList<QPair<QString, qint64>> &columns);

    SqlConnection &connection() { return m_conn; }
    const UpgradeEnvironment &environment() const { return m_environment; }

private:
    void runOp(const UpgradeOp &op);

    SqlConnection &m_conn;
    UpgradeEnvironment m_environment;
};

// The columns some earlier build declared nullable and this one declares NOT NULL with a default, as (table,
// column): each existing file is checked on every open (PRAGMA table_info) and its table rebuilt once where needed.
const QList<QPair<QString, QString>> &requiredColumns();

// The declaration of a table of this build, by SQL name; throws DatabaseError when it declares no such table.
const TableSpec &declaredTable(const QString &name);
// A column as written into CREATE TABLE and ALTER TABLE ... ADD COLUMN: quoted name, type, NULL or NOT NULL,
// DEFAULT literal and constraint.
QString columnDefinitionSql(const ColumnInfo &column);
// "ALTER TABLE "<table>" ADD COLUMN <definition>;"
QString addColumnSql(const TableSpec &table, const ColumnInfo &column);
