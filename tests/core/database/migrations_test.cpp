#include "core/config/preference_store.h"
#include "core/database/app_database.h"
#include "core/database/backfills.h"
#include "core/database/database_opening.h"
#include "core/database/migrations.h"
#include "core/database/schema.h"
#include "core/database/sql_connection.h"
#include "core/logging/log.h"
#include "support/temp_data_dir.h"

#include <QHash>
#include <QMap>
#include <QSet>
#include <gtest/gtest.h>

// Older database files are built here the way the upgrade steps describe them: a file at version V has every
// table that no later step creates, each with its current columns less those that later steps add or
// bring in by a rebuild. A few shapes that no step spells out in current terms (the chapters table of
// version 1, the paragraph translation leftovers removed by version 32) are written by hand.

namespace {

QString quoted(const QString &name)
{
    return QLatin1Char('"') + name + QLatin1Char('"');
}

// The version that introduced each table and each column, from the steps' own descriptions.
struct History
{
    QHash<QString, int> tableSince;
    QHash<QString, int> columnSince; // "table.column"

    static const History &get()
    {
        static const History history = [] {
            History h;
            for (const UpgradeStep &step : upgradeSteps()) {
                for (const UpgradeOp &op : step.ops) {
                    if (op.kind == UpgradeOp::Kind::CreateTable && !h.tableSince.contains(op.table))
                        h.tableSince.insert(op.table, step.version);
                    if (op.kind == UpgradeOp::Kind::AddColumns || op.kind == UpgradeOp::Kind::Rebuild) {
                        for (const QString &column : op.columns) {
                            const QString key = op.table + QLatin1Char('.') + column;
                            if (!h.columnSince.contains(key))
                                h.columnSince.insert(key, step.version);
                        }
                    }
                }
            }
            // Step 2 creates the current chapters table.
            h.tableSince.insert(QStringLiteral("chapters"), 2);
            return h;
        }();
        return history;
    }
    bool hasTable(const QString &table, int version) const { return tableSince.value(table, 0) <= version; }
    bool hasColumn(const QString &table, const QString &column, int version) const
    {
        return columnSince.value(table + QLatin1Char('.') + column, 0) <= version;
    }
};

// CREATE TABLE for a declared table restricted to the columns `keep` accepts; keys that lose a column are left
// out. With every column kept it is the declared statement itself.
QString createStatement(const TableSpec &spec, const std::function<bool(const ColumnInfo &)> &keep)
{
    QStringList parts;
    QSet<QString> kept;
    bool autoIncrement = false;
    for (const ColumnInfo &column : spec.columns) {
        if (!keep(column))
            continue;
        parts << columnDefinitionSql(column);
        kept << column.sqlName;
        autoIncrement = autoIncrement || column.autoIncrement;
    }
    const auto keyClause = [&](const QStringList &key) {
        QStringList names;
        for (const QString &column : key) {
            if (!kept.contains(column))
                return QString();
            names << quoted(column);
        }
        return names.join(QStringLiteral(", "));
    };
    if (!spec.primaryKey.isEmpty() && !autoIncrement) {
        const QString key = keyClause(spec.primaryKey);
        if (!key.isEmpty())
            parts << QStringLiteral("PRIMARY KEY (%1)").arg(key);
    }
    for (const QStringList &unique : spec.uniqueKeys) {
        const QString key = keyClause(unique);
        if (!key.isEmpty())
            parts << QStringLiteral("UNIQUE (%1)").arg(key);
    }
    return QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (%2);").arg(quoted(spec.tableName), parts.join(QStringLiteral(", ")));
}

// A value for a column that has to be given on insert.
SqlValue sampleValue(const ColumnInfo &column)
{
    switch (column.kind) {
    case ColumnKind::Integer:
        return sqlInt(7);
    case ColumnKind::Real:
        return sqlReal(2.5);
    case ColumnKind::Boolean:
        return sqlBool(true);
    case ColumnKind::DateTime:
        return sqlInt(1700000000);
    case ColumnKind::Text:
    case ColumnKind::StringList:
        return sqlText(QStringLiteral("it's \"kept\" \U0001F4D6"));
    }
    return sqlNull();
}

void buildTablesAsOf(SqlConnection &conn, int version);

// A file at `version` with one row in every table (every column it has written explicitly).
void buildFileAsOf(SqlConnection &conn, int version)
{
    // Every file this application has opened is in write-ahead logging mode; the mode stays with the file.
    conn.selectValue(QStringLiteral("PRAGMA journal_mode=WAL"));
    conn.transaction([&] { buildTablesAsOf(conn, version); });
    conn.execute(QStringLiteral("PRAGMA user_version = %1").arg(version));
}

void buildTablesAsOf(SqlConnection &conn, int version)
{
    const History &history = History::get();
    for (const SchemaTable &table : schemaTables()) {
        if (!history.hasTable(table.name, version))
            continue;
        const TableSpec &spec = declaredTable(table.name);
        const auto present = [&](const ColumnInfo &c) { return history.hasColumn(table.name, c.sqlName, version); };
        conn.execute(createStatement(spec, present));
        QStringList names, marks;
        QList<SqlValue> values;
        for (const ColumnInfo &column : spec.columns) {
            if (!present(column))
                continue;
            names << quoted(column.sqlName);
            marks << QStringLiteral("?");
            values << (column.sqlName == QLatin1String("id") ? sqlInt(1) : sampleValue(column));
        }
        conn.execute(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                         .arg(quoted(spec.tableName), names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
                     values);
    }
    if (version < 32) {
        conn.execute(QStringLiteral("ALTER TABLE reader_prefs ADD COLUMN enable_paragraph_translation INTEGER NOT NULL DEFAULT 0"));
        conn.execute(QStringLiteral("CREATE TABLE installed_translation_models (id TEXT PRIMARY KEY, path TEXT)"));
    }
}

QStringList tableNames(SqlConnection &conn)
{
    QStringList names;
    for (const SqlRow &row : conn.select(QStringLiteral(
             "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY name")))
        names << std::get<QString>(row.value(u"name"));
    return names;
}

// What the schema promises a reader of each table: its columns with type, nullability, default and key
// position (in name order: added columns come last in an upgraded table), its unique indexes, and every
// declared column's exact definition (CHECK included) in the stored CREATE text.
QMap<QString, QStringList> schemaShape(const QString &path)
{
    SqlConnection conn;
    conn.open(path);
    QMap<QString, QStringList> shape;
    for (const QString &table : tableNames(conn)) {
        QStringList lines;
        for (const SqlRow &c : conn.select(QStringLiteral("PRAGMA table_info(%1)").arg(quoted(table))))
            lines << QStringLiteral("column %1 %2 notnull=%3 default=%4 pk=%5")
                         .arg(sqlValueText(c.value(u"name")), sqlValueText(c.value(u"type")),
                              sqlValueText(c.value(u"notnull")), sqlValueText(c.value(u"dflt_value")),
                              sqlValueText(c.value(u"pk")));
        for (const SqlRow &index : conn.select(QStringLiteral("PRAGMA index_list(%1)").arg(quoted(table)))) {
            QStringList columns;
            for (const SqlRow &c : conn.select(
                     QStringLiteral("PRAGMA index_info(%1)").arg(quoted(std::get<QString>(index.value(u"name"))))))
                columns << sqlValueText(c.value(u"name"));
            lines << QStringLiteral("index unique=%1 origin=%2 (%3)")
                         .arg(sqlValueText(index.value(u"unique")), sqlValueText(index.value(u"origin")),
                              columns.join(QStringLiteral(", ")));
        }
        const QString sql = sqlValueText(
            conn.selectValue(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = ?"), {sqlText(table)}));
        if (schemaHasTable(table)) {
            for (const ColumnInfo &column : declaredTable(table).columns) {
                if (!sql.contains(columnDefinitionSql(column)))
                    lines << QStringLiteral("definition differs: ") + column.sqlName;
            }
        }
        lines.sort();
        shape.insert(table, lines);
    }
    return shape;
}

// Every table's stored text and rows.
QStringList dump(const QString &path)
{
    SqlConnection conn;
    conn.open(path);
    QStringList lines;
    for (const QString &table : tableNames(conn)) {
        lines << sqlValueText(conn.selectValue(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = ?"), {sqlText(table)}));
        for (const SqlRow &row : conn.select(QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(quoted(table)))) {
            QStringList values;
            for (const SqlValue &value : row.values())
                values << sqlValueText(value);
            lines << table + QStringLiteral(": ") + values.join(QStringLiteral(" | "));
        }
    }
    lines << sqlValueText(conn.selectValue(QStringLiteral("PRAGMA user_version")));
    return lines;
}

// The rows of `table` under the given columns, as text.
QStringList rowsOf(SqlConnection &conn, const QString &table, const QStringList &columns)
{
    QStringList quotedColumns;
    for (const QString &column : columns)
        quotedColumns << quoted(column);
    QStringList rows;
    for (const SqlRow &row : conn.select(
             QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid").arg(quotedColumns.join(QStringLiteral(", ")), quoted(table)))) {
        QStringList values;
        for (const SqlValue &value : row.values())
            values << sqlValueText(value);
        rows << values.join(QStringLiteral(" | "));
    }
    return rows;
}

QStringList columnsOf(SqlConnection &conn, const QString &table)
{
    QStringList names;
    for (const SqlRow &row : conn.select(QStringLiteral("PRAGMA table_info(%1)").arg(quoted(table))))
        names << std::get<QString>(row.value(u"name"));
    return names;
}

class MigrationTest : public ::testing::Test
{
protected:
    QString path(const QString &name = QStringLiteral("quill_nest.sqlite")) const { return m_data.filePath(name); }

    // The preference store the statistics backfill reads, and a fixed upgrade time.
    UpgradeEnvironment environment()
    {
        UpgradeEnvironment env;
        const QString prefsPath = m_data.filePath(QStringLiteral("prefs.ini"));
        env.openPreferences = [prefsPath] { return std::make_unique<PreferenceStore>(prefsPath); };
        env.now = [this] { return m_now; };
        return env;
    }
    PreferenceStore &prefs()
    {
        if (!m_prefs)
            m_prefs = std::make_unique<PreferenceStore>(m_data.filePath(QStringLiteral("prefs.ini")));
        return *m_prefs;
    }
    OpeningOutcome open(const QString &file)
    {
        if (m_prefs)
            m_prefs->sync();
        SqlConnection conn;
        return openAppDatabaseFile(conn, file, environment());
    }
    void build(const QString &file, int version, const std::function<void(SqlConnection &)> &extra = {})
    {
        SqlConnection conn;
        conn.open(file);
        buildFileAsOf(conn, version);
        if (extra)
            extra(conn);
    }

    TempDataDir m_data;
    std::unique_ptr<PreferenceStore> m_prefs;
    QDateTime m_now = QDateTime::fromSecsSinceEpoch(1750000000, Qt::UTC);
};

// Log lines other than the backfills' own reports.
QStringList failures(const LogCapture &log)
{
    QStringList lines;
    for (const QString &line : log.lines()) {
        if (!line.contains(QStringLiteral("] backfilled ")))
            lines << line;
    }
    return lines;
}

} // namespace

TEST(MigrationDefinitions, ColumnDefinitionsRebuildEveryDeclaredCreateStatement)
{
    for (const SchemaTable &table : schemaTables())
        EXPECT_EQ(createStatement(declaredTable(table.name), [](const ColumnInfo &) { return true; }), table.createSql)
            << table.name.toStdString();
    EXPECT_EQ(addColumnSql(declaredTable("library_categories"), declaredTable("library_categories").columns.at(
                                                                  declaredTable("library_categories").indexOf(u"is_hidden"))),
              QStringLiteral("ALTER TABLE \"library_categories\" ADD COLUMN \"is_hidden\" INTEGER NOT NULL DEFAULT 0 "
                             "CHECK (\"is_hidden\" IN (0, 1));"));
}

TEST_F(MigrationTest, OlderFilesWalkToTheCurrentSchemaKeepTheirRowsAndReopenUnchanged)
{
    const QString fresh = path(QStringLiteral("fresh.sqlite"));
    open(fresh);
    const QMap<QString, QStringList> freshShape = schemaShape(fresh);

    QList<int> allSteps;
    for (const UpgradeStep &step : upgradeSteps())
        allSteps << step.version;

    for (const int version : {1, 30, 36, 40, 41, 79, 104, 111, 138}) {
        SCOPED_TRACE(version);
        const QString file = path(QStringLiteral("v%1.sqlite").arg(version));
        build(file, version);
        // What every table held before, under the columns it had.
        QHash<QString, QStringList> columnsBefore;
        QHash<QString, QStringList> rowsBefore;
        {
            SqlConnection conn;
            conn.open(file);
            for (const QString &table : tableNames(conn)) {
                columnsBefore[table] = columnsOf(conn, table);
                columnsBefore[table].removeAll(QStringLiteral("enable_paragraph_translation")); // dropped in 32
                rowsBefore[table] = rowsOf(conn, table, columnsBefore[table]);
            }
        }

        LogCapture log;
        const OpeningOutcome outcome = open(file);
        EXPECT_TRUE(failures(log).isEmpty()) << failures(log).join('\n').toStdString();
        EXPECT_FALSE(outcome.created);
        QList<int> expected;
        for (const int step : allSteps) {
            if (step > version)
                expected << step;
        }
        EXPECT_EQ(outcome.upgrade.ran, expected);
        EXPECT_TRUE(outcome.upgrade.failed.isEmpty());

        // Same tables, columns, keys and column definitions as a new file.
        EXPECT_EQ(schemaShape(file), freshShape);

        SqlConnection conn;
        conn.open(file);
        EXPECT_EQ(conn.selectValue("PRAGMA user_version"), sqlInt(139));
        for (auto it = columnsBefore.cbegin(); it != columnsBefore.cend(); ++it) {
            const QString &table = it.key();
            if (table == QLatin1String("installed_translation_models"))
                continue; // removed by design in version 32
            if (table == QLatin1String("daily_stats") && version == 41)
                continue; // version 42 recreates it from the chapter counters
            EXPECT_EQ(rowsOf(conn, table, it.value()), rowsBefore.value(table)) << table.toStdString();
        }
        conn.close();

        // A second opening runs nothing and changes nothing.
        const QStringList once = dump(file);
        const OpeningOutcome again = open(file);
        EXPECT_TRUE(again.upgrade.ran.isEmpty());
        EXPECT_EQ(dump(file), once);
    }
}
