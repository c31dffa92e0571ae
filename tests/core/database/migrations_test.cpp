/*
 * Builds database files at older schema versions, opens them through the application's own opening
 * routine and checks the tables, rows, log lines and step results that come out. The builders
 * derive an old file from the upgrade steps and the declared tables, and the readers turn schemas
 * and rows into plain strings, so that two files can be compared with one equality check. The
 * fixture ties together a temporary directory, one preference file and a fixed clock, which it
 * passes to each opening as its environment. A typical test builds a file, opens it, then reads it
 * back over a second connection. Counters have to be set through the fixture's preference store
 * before the file is opened, because opening first writes them to disk.
 */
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
#include <QUuid>
#include <gtest/gtest.h>

// Older database files are built here the way the upgrade steps describe them: a file at version V has every
// table that no later step creates, each with its current columns less those that later steps add or
// bring in by a rebuild. A few shapes that no step spells out in current terms (the chapters table of
// version 1, the paragraph translation leftovers removed by version 32) are written by hand.

namespace {

// The quotes are added without escaping, so a name must not contain a double quote itself.
QString quoted(const QString &name)
{
    return QLatin1Char('"') + name + QLatin1Char('"');
}

// The version that introduced each table and each column, from the steps' own descriptions.
struct History
{
    QHash<QString, int> tableSince;
    QHash<QString, int> columnSince; // "table.column"

    // Worked out once, on first use, and then shared by the tests; the steps are constant input,
    // so the result does not depend on which test asks first.
    static const History &get()
    {
        static const History history = [] {
            History h;
            for (const UpgradeStep &step : upgradeSteps()) {
                for (const UpgradeOp &op : step.ops) {
                    // The first creation counts. Version 42, for instance, recreates daily_stats,
                    // and that must not make the table look younger than it is.
                    if (op.kind == UpgradeOp::Kind::CreateTable && !h.tableSince.contains(op.table))
                        h.tableSince.insert(op.table, step.version);
                    if (op.kind == UpgradeOp::Kind::AddColumns || op.kind == UpgradeOp::Kind::Rebuild) {
                        for (const QString &column : op.columns) {
                            const QString key = op.table + QLatin1Char('.') + column;
                            // As with tables, the earliest step that names a column decides, so a
                            // later rebuild listing it again does not move its version.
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
    // A table that no step creates is absent from the hash and counts as version 0, so it is
    // present in every built file. A table from step 38 is left out of a file at 36 and is there
    // from 38 on.
    bool hasTable(const QString &table, int version) const { return tableSince.value(table, 0) <= version; }
    // Works like hasTable: a column that no step adds gets version 0 and belongs to its table from
    // the start.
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
    // Names of the columns written so far; keyClause checks against it, so the keys have to be
    // handled after the column loop.
    QSet<QString> kept;
    bool autoIncrement = false;
    for (const ColumnInfo &column : spec.columns) {
        if (!keep(column))
            continue;
        parts << columnDefinitionSql(column);
        kept << column.sqlName;
        autoIncrement = autoIncrement || column.autoIncrement;
    }
    // Gives the quoted column list of a key, or an empty string as soon as one of its columns was
    // left out. Cutting a key on (a, b) down to (a) instead would refuse rows that differ only in
    // b.
    const auto keyClause = [&](const QStringList &key) {
        QStringList names;
        for (const QString &column : key) {
            if (!kept.contains(column))
                return QString();
            names << quoted(column);
        }
        return names.join(QStringLiteral(", "));
    };
    // An auto-increment column carries PRIMARY KEY in its own definition, as the id of highlights
    // does. A second clause at table level would make SQLite refuse the statement.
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
    // Spacing, quoting and the closing semicolon all matter here, since the definitions test
    // compares this text with the declared createSql character by character.
    return QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (%2);").arg(quoted(spec.tableName), parts.join(QStringLiteral(", ")));
}

// A value for a column that has to be given on insert.
SqlValue sampleValue(const ColumnInfo &column)
{
    switch (column.kind) {
    case ColumnKind::Integer:
        // This 7 shows up in expected results: the sample row of cultivation_days reads back as "
        // | 7 | 7 | 1" after the upgrade from version 104.
        return sqlInt(7);
    case ColumnKind::Real:
        return sqlReal(2.5);
    case ColumnKind::Boolean:
        return sqlBool(true);
    case ColumnKind::DateTime:
        return sqlInt(1700000000);
    case ColumnKind::Text:
    case ColumnKind::StringList:
        // The apostrophe, the double quotes and a character beyond the 16-bit range make a copy
        // that mishandles quoting or encoding show up when rows are compared before and after an
        // upgrade.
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
    // The journal mode is set before this transaction because SQLite cannot switch to write-ahead
    // logging inside one.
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
        // The same test decides the columns of the CREATE statement and of the INSERT below, so
        // the two cannot drift apart.
        const auto present = [&](const ColumnInfo &c) { return history.hasColumn(table.name, c.sqlName, version); };
        conn.execute(createStatement(spec, present));
        QStringList names, marks;
        QList<SqlValue> values;
        for (const ColumnInfo &column : spec.columns) {
            // Optional columns get a value too, so a step that loses one of them shows up as a
            // changed row and not as an unnoticed default.
            if (!present(column))
                continue;
            names << quoted(column.sqlName);
            marks << QStringLiteral("?");
            // The id is fixed at 1 instead of the general 7, and tests that add rows of their own
            // have to leave that number to the sample row.
            values << (column.sqlName == QLatin1String("id") ? sqlInt(1) : sampleValue(column));
        }
        conn.execute(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                         .arg(quoted(spec.tableName), names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
                     values);
    }
    // The current declarations know neither the column nor the table, so the loop above cannot
    // produce them.
    if (version < 32) {
        // SQLite adds a NOT NULL column to an existing table only with a default that is not null;
        // the sample row already in reader_prefs takes the 0.
        conn.execute(QStringLiteral("ALTER TABLE reader_prefs ADD COLUMN enable_paragraph_translation INTEGER NOT NULL DEFAULT 0"));
        conn.execute(QStringLiteral("CREATE TABLE installed_translation_models (id TEXT PRIMARY KEY, path TEXT)"));
    }
}

QStringList tableNames(SqlConnection &conn)
{
    QStringList names;
    // Names starting with sqlite_ are SQLite's own, such as the sequence table behind
    // AUTOINCREMENT. Sorting by name keeps the order of creation out of the comparison.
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
    // Opening a bare SqlConnection runs no upgrade step, which lets the tests look at a file
    // before its upgrade as well as after.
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
        // The list includes the indexes SQLite makes by itself for PRIMARY KEY and UNIQUE. Their
        // names are left out of the shape and only uniqueness, origin and columns are compared,
        // because automatic names merely number the indexes of a table.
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
    // Unlike schemaShape, this keeps the order of columns and the literal CREATE text, so it suits
    // comparing a file with itself but not an upgraded file with a new one.
    SqlConnection conn;
    conn.open(path);
    QStringList lines;
    for (const QString &table : tableNames(conn)) {
        lines << sqlValueText(conn.selectValue(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = ?"), {sqlText(table)}));
        // The explicit rowid order makes two dumps of an untouched table come out the same.
        for (const SqlRow &row : conn.select(QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(quoted(table)))) {
            QStringList values;
            for (const SqlValue &value : row.values())
                values << sqlValueText(value);
            lines << table + QStringLiteral(": ") + values.join(QStringLiteral(" | "));
        }
    }
    // The version is part of the dump, so a reopening that changed only this number would be
    // noticed too.
    lines << sqlValueText(conn.selectValue(QStringLiteral("PRAGMA user_version")));
    return lines;
}

// The rows of `table` under the given columns, as text.
QStringList rowsOf(SqlConnection &conn, const QString &table, const QStringList &columns,
                   const QString &order = QStringLiteral("rowid"))
{
    QStringList quotedColumns;
    // Each name has to be a real column of the table: SQLite can read an unknown name in double
    // quotes as a text literal, and the result would then hold the name instead of raising an
    // error.
    for (const QString &column : columns)
        quotedColumns << quoted(column);
    QStringList rows;
    // The order goes into the statement unquoted, as an SQL expression. With the default, rows
    // come in id order where the id is an integer primary key, and otherwise normally in the order
    // they were inserted.
    for (const SqlRow &row : conn.select(
             QStringLiteral("SELECT %1 FROM %2 ORDER BY %3").arg(quotedColumns.join(QStringLiteral(", ")), quoted(table), order))) {
        // A null is written as NULL while empty text leaves nothing, so " | 7" stands for an empty
        // first cell followed by 7.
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

// Inserts a row into `table` as the file has it: the given values, and a sample for every other column that
// must be given.
void insertRow(SqlConnection &conn, const QString &table, const QMap<QString, SqlValue> &values)
{
    // The columns come from the file itself, so one call works for old and current files. A value
    // given for a column the file does not have yet is passed over silently.
    const QStringList present = columnsOf(conn, table);
    QStringList names, marks;
    QList<SqlValue> args;
    for (const ColumnInfo &column : declaredTable(table).columns) {
        if (!present.contains(column.sqlName))
            continue;
        // Testing for the key and not for the value lets a test store an explicit NULL, as the
        // highlight with id 9 does.
        if (values.contains(column.sqlName))
            args << values.value(column.sqlName);
        else if (column.requiredOnInsert)
            args << sampleValue(column);
        else
            continue;
        names << quoted(column.sqlName);
        marks << QStringLiteral("?");
    }
    conn.execute(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                     .arg(quoted(table), names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
                 args);
}

// Reads the first value of a query over a connection of its own, so it sees what has been
// committed to the file and not another connection's open work.
SqlValue valueOf(const QString &file, const QString &sql)
{
    SqlConnection conn;
    conn.open(file);
    return conn.selectValue(sql);
}

// Each test gets its own instance, and with it its own data directory, preference file and clock
// value.
class MigrationTest : public ::testing::Test
{
protected:
    QString path(const QString &name = QStringLiteral("quill_nest.sqlite")) const { return m_data.filePath(name); }

    // The preference store the statistics backfill reads, and a fixed upgrade time.
    UpgradeEnvironment environment()
    {
        UpgradeEnvironment env;
        const QString prefsPath = m_data.filePath(QStringLiteral("prefs.ini"));
        // The lambda holds its own copy of the path and opens a separate store on the file that
        // prefs() writes. The two share values only through the disk.
        env.openPreferences = [prefsPath] { return std::make_unique<PreferenceStore>(prefsPath); };
        // This one captures the fixture itself, so an environment must not be used after its test
        // has ended.
        env.now = [this] { return m_now; };
        return env;
    }
    // Created on first use, so a test without counters opens no store here and open() has nothing
    // to write out.
    PreferenceStore &prefs()
    {
        if (!m_prefs)
            m_prefs = std::make_unique<PreferenceStore>(m_data.filePath(QStringLiteral("prefs.ini")));
        return *m_prefs;
    }
    OpeningOutcome open(const QString &file)
    {
        // Without this, counters still held in memory would not reach the second store that the
        // statistics backfill opens on the same file.
        if (m_prefs)
            m_prefs->sync();
        // The connection lasts for this call only; a test reads its results over a fresh one and
        // so sees what really reached the file.
        SqlConnection conn;
        return openAppDatabaseFile(conn, file, environment());
    }
    void build(const QString &file, int version, const std::function<void(SqlConnection &)> &extra = {})
    {
        SqlConnection conn;
        conn.open(file);
        buildFileAsOf(conn, version);
        // Runs after the sample rows and the version number are in place, outside their
        // transaction. It can change or drop sample tables, or add one the version leaves out,
        // such as chapters at version 1.
        if (extra)
            extra(conn);
    }

    // Declared before the store, so it is destroyed after it: members go in reverse order, and the
    // store's file lies in this directory.
    TempDataDir m_data;
    std::unique_ptr<PreferenceStore> m_prefs;
    // A fixed moment allows tests to compare time stamps written by an upgrade exactly.
    QDateTime m_now = QDateTime::fromSecsSinceEpoch(1750000000, Qt::UTC);
};

// Log lines other than the backfills' own reports.
QStringList failures(const LogCapture &log)
{
    QStringList lines;
    for (const QString &line : log.lines()) {
        // The bracket closes the step's prefix, as in "[migration → v41] backfilled 2 ...". Every
        // other captured line counts as a failure, so a new informational message during opening
        // would make these tests fail.
        if (!line.contains(QStringLiteral("] backfilled ")))
            lines << line;
    }
    return lines;
}

} // namespace

// The old files are only as faithful as createStatement, so this checks that with every column
// kept it reproduces each declared statement exactly.
TEST(MigrationDefinitions, ColumnDefinitionsRebuildEveryDeclaredCreateStatement)
{
    for (const SchemaTable &table : schemaTables())
        EXPECT_EQ(createStatement(declaredTable(table.name), [](const ColumnInfo &) { return true; }), table.createSql)
            << table.name.toStdString();
    // Spelled out in full to pin the form of an added column: the CHECK comes along, and the
    // default 0 satisfies both it and NOT NULL for existing rows.
    EXPECT_EQ(addColumnSql(declaredTable("library_categories"), declaredTable("library_categories").columns.at(
                                                                  declaredTable("library_categories").indexOf(u"is_hidden"))),
              QStringLiteral("ALTER TABLE \"library_categories\" ADD COLUMN \"is_hidden\" INTEGER NOT NULL DEFAULT 0 "
                             "CHECK (\"is_hidden\" IN (0, 1));"));
}

TEST_F(MigrationTest, OlderFilesWalkToTheCurrentSchemaKeepTheirRowsAndReopenUnchanged)
{
    const QString fresh = path(QStringLiteral("fresh.sqlite"));
    // Opening a path with no file creates one at the current version, which serves as the model
    // for all upgraded files below.
    open(fresh);
    const QMap<QString, QStringList> freshShape = schemaShape(fresh);

    QList<int> allSteps;
    for (const UpgradeStep &step : upgradeSteps())
        allSteps << step.version;

    // At 30 the leftovers removed in version 32 are still there, 41 lies right before daily_stats
    // is recreated and 104 right before the statistics tables are rebuilt.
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
                // Rows are recorded under the old column names and read again under the same names
                // later, so columns added by the upgrade do not disturb the comparison.
                rowsBefore[table] = rowsOf(conn, table, columnsBefore[table]);
            }
        }

        LogCapture log;
        const OpeningOutcome outcome = open(file);
        EXPECT_TRUE(failures(log).isEmpty()) << failures(log).join('\n').toStdString();
        EXPECT_FALSE(outcome.created);
        QList<int> expected;
        // Steps up to and including the file's own version must not run again; for a file at 36
        // the expected list starts with 37.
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
        // Walks the tables the file had before. Tables that the upgrade adds are covered by the
        // schema comparison above.
        for (auto it = columnsBefore.cbegin(); it != columnsBefore.cend(); ++it) {
            const QString &table = it.key();
            if (table == QLatin1String("installed_translation_models"))
                continue; // removed by design in version 32
            if (table == QLatin1String("daily_stats") && version == 41)
                continue; // version 42 recreates it from the chapter counters
            EXPECT_EQ(rowsOf(conn, table, it.value()), rowsBefore.value(table)) << table.toStdString();
        }
        // Closed first so that this connection holds nothing on the file while it is dumped and
        // opened again.
        conn.close();

        // A second opening runs nothing and changes nothing.
        const QStringList once = dump(file);
        const OpeningOutcome again = open(file);
        EXPECT_TRUE(again.upgrade.ran.isEmpty());
        EXPECT_EQ(dump(file), once);
    }
}

TEST_F(MigrationTest, VersionOneChaptersMoveIntoTheCurrentTableAsNotDownloaded)
{
    const QString file = path();
    // A file built at version 1 has no chapters table, since the history dates it from step 2, so
    // the old form can be created here without a clash.
    build(file, 1, [](SqlConnection &conn) {
        conn.execute("CREATE TABLE chapters (id INTEGER PRIMARY KEY AUTOINCREMENT, novel_key TEXT NOT NULL, idx INTEGER NOT NULL, "
                     "title TEXT NOT NULL, content TEXT NOT NULL, cached_at INTEGER NOT NULL)");
        conn.execute("INSERT INTO chapters VALUES (5, 'n1', 0, 'One', 'body one', 1600000000), "
                     "(9, 'n1', 1, 'Two \U0001F409', 'body two', 1600000100)");
    });
    LogCapture log;
    open(file);
    EXPECT_TRUE(failures(log).isEmpty()) << failures(log).join('\n').toStdString();

    SqlConnection conn;
    conn.open(file);
    // The ids 5 and 9 are carried over and not renumbered. The body text has no column to go to:
    // the path is empty and is_downloaded is 0, while title, place and time stamp stay.
    EXPECT_EQ(rowsOf(conn, "chapters", {"id", "novel_key", "idx", "title", "content_path", "is_downloaded", "cached_at"}),
              (QStringList{"5 | n1 | 0 | One |  | 0 | 1600000000", "9 | n1 | 1 | Two \U0001F409 |  | 0 | 1600000100"}));
    // The set-aside table exists only during a move that works; the next test covers the case
    // where it stays.
    EXPECT_EQ(tableNames(conn).contains("chapters_v1_backup"), false);
    EXPECT_EQ(schemaShape(file).value("chapters"), [&] {
        const QString fresh = path("fresh.sqlite");
        open(fresh);
        return schemaShape(fresh).value("chapters");
    }());
}

TEST_F(MigrationTest, AFailedChapterMoveKeepsTheOldRowsAsideAndTheWalkGoesOn)
{
    // A case is an old table, its rows and what must be found in the set-aside table afterwards.
    struct Case {
        const char *name;
        const char *create;
        const char *rows;
        QStringList kept;
    };
    const QList<Case> cases = {
        // Two rows for one place: the current table's unique key refuses the copy.
        {"same place twice",
         "CREATE TABLE chapters (id INTEGER PRIMARY KEY, novel_key TEXT NOT NULL, idx INTEGER NOT NULL, title TEXT NOT NULL, "
         "content TEXT NOT NULL, cached_at INTEGER NOT NULL)",
         "INSERT INTO chapters VALUES (1, 'n1', 0, 'One', 'body', 1), (2, 'n1', 0, 'One again', 'body', 2)",
         {"1 | One | body", "2 | One again | body"}},
        // No time stamp to carry over: the copy fails instead of storing the column's name as text.
        {"no cached_at",
         "CREATE TABLE chapters (id INTEGER PRIMARY KEY, novel_key TEXT NOT NULL, idx INTEGER NOT NULL, title TEXT NOT NULL, "
         "content TEXT NOT NULL)",
         "INSERT INTO chapters VALUES (1, 'n1', 0, 'One', 'body')",
         {"1 | One | body"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = path(QStringLiteral("%1.sqlite").arg(QString::fromLatin1(c.name)));
        build(file, 1, [&](SqlConnection &conn) {
            conn.execute(QString::fromLatin1(c.create));
            conn.execute(QString::fromLatin1(c.rows));
        });
        LogCapture log;
        const OpeningOutcome outcome = open(file);
        // An assertion that ends the test is needed here, because first() on an empty list is not
        // allowed.
        ASSERT_FALSE(failures(log).isEmpty());
        // The arrow takes three bytes in UTF-8, so the text has to be decoded as such; read as
        // Latin-1 it would become three characters and match nothing.
        EXPECT_TRUE(failures(log).first().startsWith(QString::fromUtf8("[migration \u2192 v2] failed (continuing): ")))
            << failures(log).first().toStdString();
        // The error, then a line break and where it was thrown.
        EXPECT_TRUE(failures(log).first().contains(QLatin1Char('\n'))) << failures(log).first().toStdString();
        EXPECT_EQ(outcome.upgrade.failed.first(), 2);

        SqlConnection conn;
        conn.open(file);
        // The old rows wait in the set-aside table; the program's own table has the current shape and no rows.
        EXPECT_EQ(rowsOf(conn, "chapters_v1_backup", {"id", "title", "content"}), c.kept);
        // The copy counts as a whole: in the first case the row with id 1 would fit by itself, yet
        // it is not left in the new table either.
        EXPECT_EQ(rowsOf(conn, "chapters", {"id"}), QStringList{});
        const QString fresh = path(QStringLiteral("fresh-%1.sqlite").arg(QString::fromLatin1(c.name)));
        open(fresh);
        EXPECT_EQ(schemaShape(file).value("chapters"), schemaShape(fresh).value("chapters"));
        EXPECT_TRUE(tableNames(conn).contains("bookmarks")); // step 3 and the rest still ran
        EXPECT_EQ(conn.selectValue("PRAGMA user_version"), sqlInt(139));
    }
}

TEST_F(MigrationTest, AbsoluteContentPathsBecomeRelativeToTheirStorageRoot)
{
    const QString file = path();
    build(file, 42, [](SqlConnection &conn) {
        // The part up to and including "/chapters/" is cut, which leaves "abc/1.txt". A path that
        // is already relative stays as it is, and so does one that starts with a drive letter. For
        // book_sections the cut comes after "/books/".
        conn.execute("UPDATE chapters SET content_path = '/data/x/chapters/abc/1.txt'");
        insertRow(conn, "chapters", {{"novel_key", sqlText("abc")}, {"idx", sqlInt(2)}, {"content_path", sqlText("abc/2.txt")}});
        insertRow(conn, "chapters", {{"novel_key", sqlText("abc")}, {"idx", sqlInt(3)},
                                     {"content_path", sqlText("C:/Users/u/chapters/abc/3.txt")}});
        conn.execute("UPDATE book_sections SET content_path = '/home/u/app/books/b1/0.txt'");
    });
    open(file);
    SqlConnection conn;
    conn.open(file);
    EXPECT_EQ(rowsOf(conn, "chapters", {"content_path"}),
              (QStringList{"abc/1.txt", "abc/2.txt", "C:/Users/u/chapters/abc/3.txt"}));
    EXPECT_EQ(rowsOf(conn, "book_sections", {"content_path"}), QStringList{"b1/0.txt"});
}

TEST_F(MigrationTest, AnnotationsWithoutASyncIdentityGetOneEach)
{
    const QString file = path();
    build(file, 36, [](SqlConnection &conn) {
        // With the sample row this makes two highlights, next to one bookmark, which gives the
        // counts in the log line below.
        insertRow(conn, "highlights", {{"created_at", sqlInt(1650000000)}});
    });
    LogCapture log;
    open(file);
    EXPECT_TRUE(log.lines().contains(
        QString::fromUtf8("[migration \u2192 v37] backfilled 2 highlights + 1 bookmarks with uuid + clientUpdatedAt")))
        << log.lines().join('\n').toStdString();

    SqlConnection conn;
    conn.open(file);
    // One set for both tables, so a size of 3 at the end shows that no identity was given out
    // twice.
    QSet<QString> uuids;
    for (const QString &table : {QStringLiteral("highlights"), QStringLiteral("bookmarks")}) {
        for (const SqlRow &row : conn.select(QStringLiteral("SELECT uuid, client_updated_at, created_at FROM %1").arg(table))) {
            const QString uuid = std::get<QString>(row.value(u"uuid"));
            EXPECT_TRUE(QUuid::fromString(uuid).version() == QUuid::Random) << uuid.toStdString();
            uuids << uuid;
            // The change time is taken from the row's own creation time, not from the moment of
            // the upgrade.
            EXPECT_EQ(row.value(u"client_updated_at"), row.value(u"created_at"));
        }
    }
    EXPECT_EQ(uuids.size(), 3);

    // A row that has its identity keeps it; a second run changes nothing.
    insertRow(conn, "highlights", {{"uuid", sqlText("kept")}, {"created_at", sqlInt(5)}});
    const QStringList before = rowsOf(conn, "highlights", columnsOf(conn, "highlights"));
    // Cleared so that the last check sees only the line from the direct call below.
    log.clear();
    EXPECT_EQ(backfillAnnotationSyncFields(conn), 0);
    EXPECT_EQ(rowsOf(conn, "highlights", columnsOf(conn, "highlights")), before);
    EXPECT_EQ(log.lines(), QStringList{QString::fromUtf8(
                               "[migration \u2192 v37] backfilled 0 highlights + 0 bookmarks with uuid + clientUpdatedAt")});
}

TEST_F(MigrationTest, ChapterCountersBecomeDailyStatsOnceAndThenProgressDays)
{
    prefs().setInt("stats_ch_2024_3_5", 4);
    prefs().setInt("stats_ch_2024_3_6", 0);   // nothing read
    prefs().setInt("stats_ch_2024_3", 9);     // no day
    prefs().setInt("stats_ch_2024_x_1", 3);   // not a month
    prefs().setInt("stats_ch_2024_13_1", 2);  // rolls over into January 2025
    // A preference outside the stats_ch_ family, to show that the backfill passes over it.
    prefs().setString("reader_theme", "sepia");
    const QString file = path();
    // At 40 both step 41 and step 42 are still to come, and each of them fills daily_stats from
    // the counters.
    build(file, 40);
    LogCapture log;
    open(file);
    const QString stats = QString::fromUtf8("[migration \u2192 v41] backfilled 2 daily-stat day(s) from stats_ch_* prefs");
    // Both steps report with the v41 prefix, so the same line appears twice although each day is
    // stored once.
    EXPECT_EQ(log.lines().count(stats), 2) << log.lines().join('\n').toStdString(); // steps 41 and 42
    // Two of the five counters give a day: 4 chapters on 5 March 2024 and 2 on 1 January 2025.
    // That makes 6000 and 3000 words, and so 60 and 30 points.
    EXPECT_TRUE(log.lines().contains(QString::fromUtf8("[migration \u2192 v100] backfilled 2 progress day(s) from daily_stats")));
    EXPECT_TRUE(failures(log).isEmpty()) << failures(log).join('\n').toStdString();

    SqlConnection conn;
    conn.open(file);
    // Sorted by day, so the check does not depend on the order in which the preference keys are
    // read.
    EXPECT_EQ(rowsOf(conn, "daily_stats", {"device_id", "day_key", "novel_key", "chapters_read", "seconds_read", "words_read",
                                           "listen_seconds", "dirty"}, "day_key"),
              (QStringList{" | 20240305 |  | 4 | 0 | 0 | 0 | 1", " | 20250101 |  | 2 | 0 | 0 | 0 | 1"}));
    // 1500 words a chapter, 100 words a point.
    EXPECT_EQ(rowsOf(conn, "cultivation_days", {"device_id", "day_key", "qualified_words", "multiplier_pct", "xp", "backfilled", "dirty"}, "day_key"),
              (QStringList{" | 20240305 | 6000 | 100 | 60 | 1 | 1", " | 20250101 | 3000 | 100 | 30 | 1 | 1"}));
    EXPECT_EQ(prefs().getInt("stats_ch_2024_3_5"), 4); // the counters stay
}

TEST_F(MigrationTest, AFailedStatisticsRebuildKeepsTheRecordedDays)
{
    // A counter stored as text fails the backfill; the table that version 42 replaces keeps its rows.
    prefs().setString("stats_ch_2024_3_5", "four");
    const QString file = path();
    // Step 41 lies behind this file, so the unreadable counter is met in step 42 alone and the
    // list of failed steps is exactly 42.
    build(file, 41);
    // Day and count joined into one value; the sample row gives "7/7".
    const QString before = sqlValueText(valueOf(file, "SELECT day_key || '/' || chapters_read FROM daily_stats"));
    LogCapture log;
    const OpeningOutcome outcome = open(file);
    EXPECT_EQ(outcome.upgrade.failed, QList<int>{42});
    ASSERT_EQ(failures(log).size(), 1);
    EXPECT_TRUE(failures(log).first().startsWith(QString::fromUtf8("[migration \u2192 v42] failed (continuing): ")));
    EXPECT_EQ(sqlValueText(valueOf(file, "SELECT day_key || '/' || chapters_read FROM daily_stats")), before);
    // The comparison above reads just the first row, so the count makes sure that no second one
    // was added.
    EXPECT_EQ(valueOf(file, "SELECT COUNT(*) FROM daily_stats"), sqlInt(1));
}

TEST_F(MigrationTest, ProgressDaysAreEstimatedFromEveryDeviceAndNovelAndNeverOverwritten)
{
    const QString file = path();
    open(file);
    SqlConnection conn;
    conn.open(file);
    // On 5 March novel A has 3000 words, and B has no word count but 2 chapters, which are taken
    // as 3000 more: 6000 words, 60 points. The 99 words of 6 March are less than one point, so
    // that day gets no row. 250000 words would be 2500 points but are stored as 2000.
    conn.execute("INSERT INTO daily_stats (device_id, day_key, novel_key, chapters_read, words_read) VALUES "
                 "('', 20240305, 'A', 0, 3000), ('', 20240305, 'B', 2, 0), ('', 20240306, 'A', 0, 99), "
                 "('', 20240307, 'A', 0, 250000), ('', 20240308, 'A', 0, 0), ('phone', 20240309, 'A', 0, 500), "
                 "('', 20240310, 'A', 0, 250000)");
    // A day that already has progress, with backfilled at its default 0; the 250000 words recorded
    // for it must not replace these figures.
    conn.execute("INSERT INTO cultivation_days (day_key, qualified_words, xp) VALUES (20240307, 1, 5)");
    LogCapture log;
    // The four are 5, 7, 9 and 10 March. The 7th is counted although its existing row stays as it
    // was, so the result is not the number of new rows.
    EXPECT_EQ(backfillCultivationFromDailyStats(conn), 4);
    EXPECT_EQ(log.lines(), QStringList{QString::fromUtf8("[migration \u2192 v100] backfilled 4 progress day(s) from daily_stats")});
    // The row for the 7th comes first because it was inserted before the others.
    EXPECT_EQ(rowsOf(conn, "cultivation_days", {"day_key", "qualified_words", "xp", "backfilled"}),
              (QStringList{"20240307 | 1 | 5 | 0", "20240305 | 6000 | 60 | 1", "20240309 | 500 | 5 | 1",
                           "20240310 | 250000 | 2000 | 1"}));
}

TEST(MigrationDayKeys, OutOfRangeMonthsAndDaysRollOverLikeTheCalendar)
{
    struct Case {
        long long year, month, day, key;
    };
    // A key is year, month and day as digits, after rolling over. 30 February 2024 becomes 1 March
    // because that February has 29 days, day 0 is the last day of the month before, month 0 is
    // December of the year before, and month 25 of 2024 is January 2026.
    for (const Case &c : {Case{2024, 3, 5, 20240305}, Case{2024, 13, 1, 20250101}, Case{2024, 2, 30, 20240301},
                          Case{2023, 2, 29, 20230301}, Case{2024, 2, 29, 20240229}, Case{2024, 1, 0, 20231231},
                          Case{2024, 0, 1, 20231201}, Case{2024, 25, 1, 20260101}, Case{2024, 12, 32, 20250101}})
        EXPECT_EQ(normalisedDayKey(c.year, c.month, c.day), c.key) << c.year << "-" << c.month << "-" << c.day;
}

TEST_F(MigrationTest, StatisticsTablesAreRebuiltWithTheirRowsAndAFailedRebuildLeavesTheOldTable)
{
    const QString file = path();
    build(file, 104);
    open(file);
    SqlConnection conn;
    conn.open(file);
    // The fixture's row: every old column kept, the new ones at their defaults.
    EXPECT_EQ(rowsOf(conn, "daily_stats", {"device_id", "day_key", "chapters_read", "words_read", "listen_seconds", "dirty"}),
              QStringList{" | 7 | 7 | 7 | 0 | 1"});
    EXPECT_EQ(rowsOf(conn, "cultivation_days", {"device_id", "day_key", "xp", "dirty"}), QStringList{" | 7 | 7 | 1"});
    // Closed because the same connection object is opened on another file further down.
    conn.close();

    // An old daily_stats without words_read cannot be copied: the rebuild is undone and the step stops there.
    const QString broken = path("broken.sqlite");
    build(broken, 104, [](SqlConnection &c) {
        c.execute("DROP TABLE daily_stats");
        c.execute("CREATE TABLE daily_stats (day_key INTEGER NOT NULL, novel_key TEXT NOT NULL DEFAULT '', "
                  "chapters_read INTEGER NOT NULL DEFAULT 0, seconds_read INTEGER NOT NULL DEFAULT 0, "
                  "PRIMARY KEY (day_key, novel_key))");
        c.execute("INSERT INTO daily_stats VALUES (20240305, 'n1', 3, 60)");
    });
    LogCapture log;
    const OpeningOutcome outcome = open(broken);
    // Exactly one failed step: the walk goes on after 105 and none of the later steps depends on
    // the rebuild having worked.
    EXPECT_EQ(outcome.upgrade.failed, QList<int>{105});
    ASSERT_EQ(failures(log).size(), 1);
    EXPECT_TRUE(failures(log).first().startsWith(QString::fromUtf8("[migration \u2192 v105] failed (continuing): ")));
    conn.open(broken);
    EXPECT_EQ(rowsOf(conn, "daily_stats", {"day_key", "novel_key", "chapters_read", "seconds_read"}),
              QStringList{"20240305 | n1 | 3 | 60"});
    // Without device_id this is still the old table itself and not a new one filled with the same
    // rows.
    EXPECT_FALSE(columnsOf(conn, "daily_stats").contains("device_id"));
    // The helper table of the rebuild must be gone after the undo, or it would stay in the file as
    // an extra table.
    EXPECT_FALSE(tableNames(conn).contains("tmp_for_copy_daily_stats"));
    EXPECT_EQ(conn.selectValue("PRAGMA legacy_alter_table"), sqlInt(0));
    EXPECT_TRUE(columnsOf(conn, "reader_prefs").contains("page_turn_haptic")); // step 106 ran
}

TEST_F(MigrationTest, ExistingCustomisationsAreStampedWithTheUpgradeTime)
{
    const QString file = path();
    build(file, 107, [](SqlConnection &conn) {
        // The sample rows have a value in every column, custom ones included, so they would be
        // stamped too and disturb the expected lists.
        conn.execute("DELETE FROM novels");
        conn.execute("DELETE FROM user_books");
        insertRow(conn, "novels", {{"novel_key", sqlText("tags-only")}, {"custom_tags", sqlText("[\"x\"]")}});
        insertRow(conn, "novels", {{"novel_key", sqlText("plain")}});
        insertRow(conn, "novels", {{"novel_key", sqlText("cover")}, {"custom_cover_path", sqlText("c_1.jpg")}});
        insertRow(conn, "user_books", {{"book_key", sqlText("titled")}, {"custom_title", sqlText("Mine")}});
        insertRow(conn, "user_books", {{"book_key", sqlText("plain")}});
    });
    open(file);
    SqlConnection conn;
    conn.open(file);
    const QString now = QString::number(m_now.toSecsSinceEpoch());
    // Text and cover have separate stamps. Custom tags set only the first, a custom cover only the
    // second, and a row without either keeps NULL in both.
    EXPECT_EQ(rowsOf(conn, "novels", {"novel_key", "custom_updated_at", "custom_cover_updated_at"}),
              (QStringList{"tags-only | " + now + " | NULL", "plain | NULL | NULL", "cover | NULL | " + now}));
    EXPECT_EQ(rowsOf(conn, "user_books", {"book_key", "custom_updated_at", "custom_cover_updated_at"}),
              (QStringList{"titled | " + now + " | NULL", "plain | NULL | NULL"}));
}

TEST_F(MigrationTest, AFailingStepKeepsWhatItDidLogsAndTheWalkGoesOn)
{
    // Version 37 adds the sync columns to highlights and then to bookmarks, which this file has lost.
    const QString file = path();
    build(file, 36, [](SqlConnection &conn) { conn.execute("DROP TABLE bookmarks"); });
    {
        SqlConnection conn;
        conn.open(file);
        SchemaUpgrade upgrade(conn, environment());
        // Asking about a table that does not exist gives false and does not throw.
        EXPECT_FALSE(upgrade.columnExists("bookmarks", "id"));
    }
    LogCapture log;
    const OpeningOutcome outcome = open(file);
    EXPECT_EQ(outcome.upgrade.failed, QList<int>{37});
    ASSERT_EQ(failures(log).size(), 1) << log.lines().join('\n').toStdString();
    EXPECT_TRUE(failures(log).first().startsWith(QString::fromUtf8("[migration \u2192 v37] failed (continuing): ")));
    // The backfill comes after both tables have their columns, so a failure at bookmarks means it
    // is not reached.
    EXPECT_FALSE(log.contains(QString::fromUtf8("[migration \u2192 v37] backfilled")));
    SqlConnection conn;
    conn.open(file);
    // The columns added to highlights before the error stay in place, with uuid at its empty
    // default.
    EXPECT_EQ(rowsOf(conn, "highlights", {"uuid"}), QStringList{""}); // added, not backfilled
    EXPECT_TRUE(tableNames(conn).contains("library_categories"));      // step 38
    // The version moves to the end in spite of the failure, so a later opening does not try step
    // 37 again.
    EXPECT_EQ(conn.selectValue("PRAGMA user_version"), sqlInt(139));
}

TEST_F(MigrationTest, AFreshFileDeclaresTheHighlightsTableWithARequiredEmptyNote)
{
    const QString file = path();
    open(file);
    // SQLite stores the statement without IF NOT EXISTS and without the closing semicolon, so this
    // text differs from createSql in those two places.
    EXPECT_EQ(valueOf(file, QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'highlights'")),
              SqlValue(QStringLiteral(
                  "CREATE TABLE \"highlights\" (\"id\" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, \"novel_key\" TEXT NOT NULL, "
                  "\"chapter_idx\" INTEGER NOT NULL, \"start_offset\" INTEGER NOT NULL, \"end_offset\" INTEGER NOT NULL, "
                  "\"color\" TEXT NOT NULL, \"note\" TEXT NOT NULL DEFAULT '', \"created_at\" INTEGER NOT NULL, "
                  "\"snippet\" TEXT NOT NULL DEFAULT '', \"uuid\" TEXT NOT NULL DEFAULT '', \"client_updated_at\" INTEGER NULL, "
                  "\"synced_at\" INTEGER NULL, \"deleted_at\" INTEGER NULL, \"text_rev\" TEXT NULL)")));
    SqlConnection conn;
    conn.open(file);
    conn.insert(QStringLiteral("INSERT INTO highlights (novel_key, chapter_idx, start_offset, end_offset, color, created_at) "
                               "VALUES ('k', 0, 0, 1, 'gold', 1)"));
    // Joining with NULL gives NULL in SQL, so getting just the two bars shows that all three
    // columns hold empty text.
    EXPECT_EQ(conn.selectValue(QStringLiteral("SELECT note || '|' || snippet || '|' || uuid FROM highlights")),
              SqlValue(QStringLiteral("||")));
}

TEST_F(MigrationTest, AFileMarkedCurrentWithANullableHighlightNoteIsRebuiltOnceKeepingEveryRow)
{
    const QString file = path();
    // The file already has the current version, so no numbered step applies; the conversion has to
    // come from a separate check, reported in the outcome's required list.
    build(file, AppDatabase::kSchemaVersion, [](SqlConnection &conn) {
        // The highlights table as some builds of this version declared it: a note that may be NULL.
        QString sql = declaredTable(QStringLiteral("highlights")).createSql;
        // The replacement below would silently do nothing if the declaration were worded
        // differently, and the test would then start from a correct table.
        ASSERT_TRUE(sql.contains(QStringLiteral("\"note\" TEXT NOT NULL DEFAULT ''")));
        sql.replace(QStringLiteral("\"note\" TEXT NOT NULL DEFAULT ''"), QStringLiteral("\"note\" TEXT NULL"));
        // The declared statement says IF NOT EXISTS, so with the sample table still there it would
        // change nothing.
        conn.execute(QStringLiteral("DROP TABLE highlights"));
        conn.execute(sql);
        // Dropping a table drops its indexes as well, so a rebuild has to create this one again;
        // the count further down checks that.
        conn.execute(QStringLiteral("CREATE INDEX highlights_by_chapter ON highlights (novel_key, chapter_idx)"));
        insertRow(conn, "highlights", {{"id", sqlInt(4)}, {"note", sqlText("a note")}, {"uuid", sqlText("u4")}});
        insertRow(conn, "highlights", {{"id", sqlInt(9)}, {"note", sqlNull()}, {"uuid", sqlText("u9")},
                                       {"deleted_at", sqlInt(1700000100)}});
        // Inserted after 9 on purpose: the ids are not in order, and the kept rows are therefore
        // compared by id.
        insertRow(conn, "highlights", {{"id", sqlInt(6)}, {"note", sqlText("")}, {"uuid", sqlText("u6")}});
    });
    // Reads the column's current state over a new connection at each call. The name notnull needs
    // its quotes because it is also an SQL keyword.
    const auto noteNotNull = [&] {
        return valueOf(file, QStringLiteral("SELECT \"notnull\" FROM pragma_table_info('highlights') WHERE name = 'note'"));
    };
    // Makes sure the starting point is the nullable form; otherwise the checks after opening would
    // prove nothing.
    ASSERT_EQ(noteNotNull(), sqlInt(0));
    SqlConnection before;
    before.open(file);
    const QStringList columns = columnsOf(before, "highlights");
    QStringList rows = rowsOf(before, "highlights", columns);
    before.close();
    ASSERT_EQ(rows.size(), 3);

    LogCapture log;
    const OpeningOutcome first = open(file);
    EXPECT_EQ(first.required, QStringList{QStringLiteral("highlights.note")});
    EXPECT_EQ(noteNotNull(), sqlInt(1));
    EXPECT_TRUE(failures(log).isEmpty()) << log.lines().join('\n').toStdString();
    {
        SqlConnection conn;
        conn.open(file);
        EXPECT_EQ(rowsOf(conn, "highlights", columns).size(), 3) << "every row is kept";
        // A note that was still NULL would turn its whole joined entry into NULL, and group_concat
        // skips those, so row 9 would vanish from the text.
        EXPECT_EQ(conn.selectValue(QStringLiteral("SELECT group_concat(id || ':' || note || ':' || uuid || ':' || "
                                                  "ifnull(deleted_at, '-'), ',') FROM (SELECT * FROM highlights ORDER BY id)")),
                  SqlValue(QStringLiteral("4:a note:u4:-,6::u6:-,9::u9:1700000100")))
            << "the NULL note is made empty, the others are kept as written";
        EXPECT_EQ(valueOf(file, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'highlights_by_chapter'")),
                  sqlInt(1));
        // A new row without a note stores empty text, and the ids go on after the kept ones.
        const qint64 id = conn.insert(QStringLiteral("INSERT INTO highlights (novel_key, chapter_idx, start_offset, "
                                                     "end_offset, color, created_at) VALUES ('k', 0, 0, 1, 'c', 1)"));
        // The highest kept id is 9, so the next one is 10.
        EXPECT_EQ(id, 10);
        EXPECT_EQ(conn.selectValue(QStringLiteral("SELECT note FROM highlights WHERE id = 10")), SqlValue(QString()));
    }
    EXPECT_EQ(valueOf(file, QStringLiteral("PRAGMA user_version")), sqlInt(AppDatabase::kSchemaVersion));

    // Converted once: the next open finds the required column and leaves the table alone.
    EXPECT_TRUE(open(file).required.isEmpty());
}
