#pragma once

// What every generated table, row and companion class builds on (see tools/tablegen/). The generated classes
// carry the per-column code; the statement building, checking and value conversions live here once.

#include "core/database/tables/row_json.h"
#include "core/database/tables/sql_value.h"
#include "core/database/tables/string_list_converter.h"
#include "core/database/tables/table_errors.h"
#include "core/database/tables/value.h"

#include <QDateTime>
#include <QHashFunctions>
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QVarLengthArray>
#include <QtAlgorithms>
#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

enum class ColumnKind { Integer, Real, Text, Boolean, DateTime, StringList };

// A set of one table's columns, a bit for each column in declaration order. Checks and statement shapes compare
// these words instead of walking lists of columns.
class ColumnSet
{
public:
    ColumnSet() = default;
    explicit ColumnSet(qsizetype columnCount)
    {
        m_words.resize((columnCount + 63) / 64);
        std::fill(m_words.begin(), m_words.end(), quint64(0));
    }
    void insert(int index) { m_words[index >> 6] |= quint64(1) << (index & 63); }
    bool contains(int index) const { return (m_words[index >> 6] >> (index & 63)) & 1; }
    bool isEmpty() const;
    // True when a column is in both sets (both of the same table).
    bool intersects(const ColumnSet &other) const;
    // True when every column of `other` is in this set (both of the same table).
    bool containsAll(const ColumnSet &other) const;
    // The columns in the set, in declaration order.
    template <typename F>
    void forEach(F visit) const
    {
        for (qsizetype w = 0; w < m_words.size(); ++w) {
            for (quint64 bits = m_words[w]; bits; bits &= bits - 1)
                visit(int(w * 64 + qCountTrailingZeroBits(bits)));
        }
    }
    const quint64 *words() const { return m_words.constData(); }
    qsizetype wordCount() const { return m_words.size(); }

private:
    QVarLengthArray<quint64, 2> m_words;
};

// The description of one column, as declared.
struct ColumnInfo
{
    QString sqlName;
    QString memberName; // lower camel case: field name, verification name
    QString jsonKey;    // the member name unless the declaration gives another key
    ColumnKind kind;
    QString sqlType;    // INTEGER, REAL or TEXT
    bool nullable;
    bool requiredOnInsert;
    bool autoIncrement;
    std::optional<QString> defaultSql; // the DEFAULT literal, when there is one
    QString constraint;                // column constraint text, empty when none
};

// Everything the declaration says about one table.
struct TableSpec
{
    QString tableName;
    QString rowClass;
    QString companionClass;
    QList<ColumnInfo> columns;
    QStringList primaryKey;          // SQL names; empty when none
    QList<QStringList> uniqueKeys;   // each a set of SQL names, in declaration order
    QList<QStringList> conflictKeys; // every key an upsert may target: primary key, UNIQUE columns and keys
    QStringList writerConflictTarget; // the conflict target the table's writers use for upserts
    bool hasRowid = false;           // companion carries `rowid`
    QString createSql;               // the exact CREATE TABLE statement
    // Derived from `columns` by withColumnSets: what a write's check compares the present columns against.
    ColumnSet notNullColumns;
    ColumnSet requiredOnInsertColumns;

    int indexOf(QStringView sqlName) const;
    // The declaration with its derived column sets filled in; the generated code makes every spec through it.
    static TableSpec withColumnSets(TableSpec spec);
};

// A column of a table object: its description and the table name it records (the alias, when aliased).
struct ColumnRef
{
    const ColumnInfo *info = nullptr;
    QString tableName;

    const QString &sqlName() const { return info->sqlName; }
};

// One present column of a row or companion: the column's index in declaration order, its description and
// its value.
struct ColumnValue
{
    int index;
    const ColumnInfo *column;
    SqlValue value;

    const QString &name() const { return column->sqlName; }
};

// The present columns of a row or companion: which of the table's columns they are, which of them hold NULL,
// and their values in declaration order. The statement builders check the sets and take the values over as the
// statement's arguments, so a write makes its values once.
class ColumnValues
{
public:
    explicit ColumnValues(const TableSpec &spec);
    void reserve(qsizetype count) { m_values.reserve(count); }
    // Columns are appended in declaration order.
    void append(int index, SqlValue value)
    {
        mark(index);
        if (isSqlNull(value))
            m_nulls.insert(index);
        m_values.append(std::move(value));
    }
    // A value that is never NULL (a number or a text), made in place.
    template <typename A>
    void appendValue(int index, A &&value)
    {
        mark(index);
        m_values.emplaceBack(std::forward<A>(value));
    }
    qsizetype size() const { return m_values.size(); }
    bool isEmpty() const { return m_values.isEmpty(); }
    // The i-th present column, counted in declaration order.
    ColumnValue operator[](qsizetype i) const;
    const TableSpec &spec() const { return *m_spec; }
    const ColumnSet &present() const { return m_present; }
    const ColumnSet &nulls() const { return m_nulls; }
    const QList<SqlValue> &values() const { return m_values; }
    QList<SqlValue> takeValues() { return std::exchange(m_values, {}); }

private:
    void mark(int index)
    {
        Q_ASSERT(index > m_last);
        m_last = index;
        m_present.insert(index);
    }

    const TableSpec *m_spec;
    ColumnSet m_present;
    ColumnSet m_nulls;
    QList<SqlValue> m_values;
    int m_last = -1;
};

// The text of the object being written, made only when a write is refused (rows and companions print slowly).
struct ObjectText
{
    const void *object;
    QString (*render)(const void *object);

    QString operator()() const { return render(object); }
    template <typename T>
    static ObjectText of(const T &object)
    {
        return ObjectText{&object, [](const void *p) { return static_cast<const T *>(p)->toString(); }};
    }
};

// A WHERE condition for updates and deletes: SQL over declared column names, values bound as parameters.
class SqlFilter
{
public:
    SqlFilter() = default; // no condition: every row
    static SqlFilter equals(const ColumnRef &column, const SqlValue &value);
    static SqlFilter isNull(const ColumnRef &column);
    static SqlFilter isNotNull(const ColumnRef &column);
    enum class Compare { NotEqual, Less, LessOrEqual, Greater, GreaterOrEqual };
    static SqlFilter compare(const ColumnRef &column, Compare op, const SqlValue &value);
    // The column holds one of `values` (no row matches an empty list).
    static SqlFilter in(const ColumnRef &column, const QList<SqlValue> &values);
    // Both conditions; either condition.
    SqlFilter operator&&(const SqlFilter &other) const;
    SqlFilter operator||(const SqlFilter &other) const;

    bool isEmpty() const { return m_sql.isEmpty(); }
    const QString &sql() const { return m_sql; }
    const QList<SqlValue> &args() const { return m_args; }

private:
    SqlFilter joined(const SqlFilter &other, const char *op) const;

    QString m_sql;
    QList<SqlValue> m_args;
};

// Result column positions of a prepared statement for one table (and prefix), resolved once per statement.
struct StatementColumns
{
    std::vector<int> positions; // per declared column, -1 when the statement has no such result column
};

// Conversions between field values and stored values, JSON and text forms; used by the generated code.
struct FieldCodec
{
    // field -> stored value
    static SqlValue toSql(qint64 v) { return SqlValue{v}; }
    static SqlValue toSql(double v) { return SqlValue{v}; }
    static SqlValue toSql(const QString &v) { return SqlValue{v}; }
    static SqlValue toSql(bool v) { return sqlBool(v); }
    // Whole seconds since the epoch (milliseconds / 1000, fraction dropped toward zero); an invalid date-time is
    // NULL, so validation refuses it for a NOT NULL column.
    static SqlValue toSql(const QDateTime &v);
    static SqlValue toSql(const QStringList &v) { return SqlValue{StringListConverter::toSql(v)}; }
    template <typename T>
    static SqlValue toSql(const std::optional<T> &v)
    {
        return v ? toSql(*v) : SqlValue{};
    }

    // stored value -> field; a NULL in a NOT NULL column and unconvertible text throw RowReadError
    static qint64 readInteger(const SqlValue &v, const TableSpec &spec, int column);
    static std::optional<qint64> readOptInteger(const SqlValue &v, const TableSpec &spec, int column);
    static double readReal(const SqlValue &v, const TableSpec &spec, int column);
    static std::optional<double> readOptReal(const SqlValue &v, const TableSpec &spec, int column);
    static QString readText(const SqlValue &v, const TableSpec &spec, int column);
    static std::optional<QString> readOptText(const SqlValue &v, const TableSpec &spec, int column);
    static bool readBoolean(const SqlValue &v, const TableSpec &spec, int column);
    static std::optional<bool> readOptBoolean(const SqlValue &v, const TableSpec &spec, int column);
    static QDateTime readDateTime(const SqlValue &v, const TableSpec &spec, int column);
    static std::optional<QDateTime> readOptDateTime(const SqlValue &v, const TableSpec &spec, int column);
    static QStringList readStringList(const SqlValue &v, const TableSpec &spec, int column);
    static std::optional<QStringList> readOptStringList(const SqlValue &v, const TableSpec &spec, int column);

    // field -> JSON value
    static QJsonValue toJson(qint64 v, const ValueSerializer &) { return QJsonValue(v); }
    static QJsonValue toJson(double v, const ValueSerializer &) { return QJsonValue(v); }
    static QJsonValue toJson(const QString &v, const ValueSerializer &) { return QJsonValue(v); }
    static QJsonValue toJson(bool v, const ValueSerializer &) { return QJsonValue(v); }
    static QJsonValue toJson(const QDateTime &v, const ValueSerializer &s)
    {
        return v.isValid() ? s.dateTimeToJson(v) : QJsonValue(QJsonValue::Null);
    }
    static QJsonValue toJson(const QStringList &v, const ValueSerializer &);
    template <typename T>
    static QJsonValue toJson(const std::optional<T> &v, const ValueSerializer &s)
    {
        return v ? toJson(*v, s) : QJsonValue(QJsonValue::Null);
    }

    // field -> text form (rows and companions print these; null prints as "null")
    static QString text(qint64 v) { return QString::number(v); }
    static QString text(double v) { return QString::number(v, 'g', QLocale::FloatingPointShortest); }
    static QString text(const QString &v) { return v; }
    static QString text(bool v) { return v ? QStringLiteral("true") : QStringLiteral("false"); }
    static QString text(const QDateTime &v);
    static QString text(const QStringList &v);
    template <typename T>
    static QString text(const std::optional<T> &v)
    {
        return v ? text(*v) : QStringLiteral("null");
    }
    template <typename T>
    static QString text(const Value<T> &v)
    {
        if (v.isAbsent())
            return QStringLiteral("Value.absent()");
        if (v.isNull())
            return QStringLiteral("Value(null)");
        return QStringLiteral("Value(") + text(v.value()) + QLatin1Char(')');
    }

    // field equality: by value; reals numerically (NaN is unequal to everything); date-times by instant and
    // time-zone mode; lists element by element
    template <typename T>
    static bool equal(const T &a, const T &b)
    {
        return a == b;
    }
    static bool equal(const QDateTime &a, const QDateTime &b);
    static bool equal(const std::optional<QDateTime> &a, const std::optional<QDateTime> &b);

    template <typename T>
    static size_t hash(const T &v, size_t seed)
    {
        return qHash(v, seed);
    }
    static size_t hash(const QDateTime &v, size_t seed);
    template <typename T>
    static size_t hash(const std::optional<T> &v, size_t seed)
    {
        return v ? hash(*v, seed) : qHash(quintptr(0x9e3779b9), seed);
    }

    // Appends a field's stored value (numbers, texts and booleans made in place: a write appends every column).
    template <typename T>
    static void append(ColumnValues &out, int index, const T &v)
    {
        if constexpr (std::is_same_v<T, qint64> || std::is_same_v<T, double> || std::is_same_v<T, QString>)
            out.appendValue(index, v);
        else if constexpr (std::is_same_v<T, bool>)
            out.appendValue(index, sqlBoolValue(v));
        else
            out.append(index, toSql(v));
    }
    template <typename T>
    static void append(ColumnValues &out, int index, const std::optional<T> &v)
    {
        if (v)
            append(out, index, *v);
        else
            out.append(index, SqlValue{});
    }
    // Appends a companion field when it is present.
    template <typename T>
    static void appendPresent(ColumnValues &out, int index, const Value<T> &v)
    {
        if (v.isAbsent())
            return;
        if (v.hasValue())
            append(out, index, v.value());
        else
            out.append(index, SqlValue{});
    }
};

// The table object: one per table class and alias. Immutable after construction, so it may be shared between
// the UI thread and the database worker.
class GeneratedTable
{
public:
    virtual ~GeneratedTable() = default;

    const TableSpec &spec() const { return *m_spec; }
    const QString &tableName() const { return m_spec->tableName; }
    // The alias this object was made with, else the table name.
    const QString &aliasName() const { return m_alias.isEmpty() ? m_spec->tableName : m_alias; }
    const QString &createTableSql() const { return m_spec->createSql; }
    QList<ColumnRef> columns() const;
    ColumnRef column(int index) const { return ColumnRef{&m_spec->columns[index], aliasName()}; }
    const QStringList &primaryKey() const { return m_spec->primaryKey; }
    const QList<QStringList> &uniqueKeys() const { return m_spec->uniqueKeys; }

    // Result column positions of `stmt` for this table's columns, read as "prefix.sql_name" when a prefix is
    // given (joined queries), else as "sql_name".
    StatementColumns statementColumns(sqlite3_stmt *stmt, const QString &prefix = {}) const;

    // DELETE with the caller's filter (no filter deletes every row).
    SqlStatement deleteWhere(const SqlFilter &where) const;

    // Same table class and same alias name.
    bool operator==(const GeneratedTable &other) const;
    bool operator!=(const GeneratedTable &other) const { return !(*this == other); }
    size_t hash(size_t seed = 0) const;

    // Checks present columns before a write: a NULL in a NOT NULL column fails; when inserting, an absent
    // required column fails. Failures are keyed by member name, in column order.
    ValidationResult validateColumns(const ColumnValues &values, bool forInsert) const;

protected:
    GeneratedTable(const TableSpec &spec, const QString &alias) : m_spec(&spec), m_alias(alias) {}

    // Statement builders; each validates first and throws InvalidDataError naming the object on failure. The
    // SQL text of each shape (statement kind and present columns) is built once per thread and reused, so the
    // worker's prepared-statement cache sees identical texts. The values become the statement's arguments.
    enum class InsertMode { Plain, OrIgnore };
    SqlStatement buildInsert(ColumnValues values, InsertMode mode, ObjectText object) const;
    // The whole set of inserted columns written again on a conflict, each to the value the insert carried.
    SqlStatement buildUpsert(ColumnValues insert, ObjectText insertObject, const QStringList &target) const;
    // On a conflict, the columns of `update` are set to its values.
    SqlStatement buildUpsert(ColumnValues insert, ObjectText insertObject, const QStringList &target,
                             ColumnValues update, ObjectText updateObject) const;
    SqlStatement buildUpdate(ColumnValues values, ObjectText object, const SqlFilter &where) const;

    // Values of every declared column read from a result row (prefix applied); missing names are NULL.
    void gather(const SqlRow &row, const QString &prefix, SqlValue *out) const;
    void gather(sqlite3_stmt *stmt, const StatementColumns &columns, SqlValue *out) const;

private:
    void requireValid(const ColumnValues &values, bool forInsert, ObjectText object) const;
    QString insertSql(const ColumnValues &values, InsertMode mode) const;
    SqlStatement upsertStatement(ColumnValues &insert, ObjectText insertObject, const QStringList &target,
                                 ColumnValues *update, ObjectText updateObject) const;

    const TableSpec *m_spec;
    QString m_alias;
};

inline size_t qHash(const GeneratedTable &table, size_t seed = 0)
{
    return table.hash(seed);
}
