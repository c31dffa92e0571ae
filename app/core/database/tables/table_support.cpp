/*
 * Turns row objects' column values into SQL statements and result columns back into typed fields.
 * On the way out, a ColumnValues is checked by requireValid, its SQL text is fetched or built by
 * shape, and its values become the arguments in placeholder order; SqlFilter supplies conditions
 * under the same rule. On the way in, gather collects one SqlValue per declared column and the
 * FieldCodec readers convert them, throwing RowReadError for what cannot fit. The time caches and
 * the SQL cache belong to one thread each, so they need no lock.
 */
#include "core/database/tables/table_support.h"

#include <QHash>
#include <QJsonArray>
#include <QVarLengthArray>
#include <QLocale>
#include <sqlite3.h>
#include <chrono>
#include <cmath>
#include <cstring>

namespace {

// Quoting lets a table or column name that is also an SQL keyword still be read as a name.
QString quoted(const QString &identifier)
{
    return QLatin1Char('"') + identifier + QLatin1Char('"');
}

// Never returns, which is why callers can end a switch case with it and need no value after it.
// The column has to be a valid index into spec.columns, as it is used unchecked.
[[noreturn]] void failRead(const TableSpec &spec, int column, const QString &why)
{
    throw RowReadError(QStringLiteral("%1: column \"%2\" %3").arg(spec.rowClass, spec.columns[column].sqlName, why));
}

// The whole part of a finite real, or nothing when it lies outside the 64-bit range (converting such a value is
// undefined behaviour, not a wrap-around). 2^63 itself is already out of range; -2^63 is the least value.
std::optional<qint64> wholeOf(double d)
{
    constexpr double kLimit = 9223372036854775808.0; // 2^63, exact in a double
    // Cutting comes before the range test: 2.9 becomes 2 and -2.9 becomes -2.
    const double whole = std::trunc(d);
    // Written as a negated "inside the range" so that NaN, for which every comparison is false, is
    // rejected too.
    if (!(whole >= -kLimit && whole < kLimit))
        return std::nullopt;
    return qint64(whole);
}

// Integer form of a stored value; nullopt for NULL.
std::optional<qint64> integerOf(const SqlValue &v, const TableSpec &spec, int column)
{
    switch (v.index()) {
    case 0:
        return std::nullopt;
    case 1:
        return std::get<qint64>(v);
    case 2: {
        const double d = std::get<double>(v);
        if (!std::isfinite(d))
            failRead(spec, column, QStringLiteral("holds a real that is not finite"));
        if (const auto whole = wholeOf(d))
            return *whole;
        failRead(spec, column, QStringLiteral("holds a real outside the integer range: %1").arg(d, 0, 'g', 17));
    }
    case 3: {
        const QString text = std::get<QString>(v).trimmed();
        bool ok = false;
        // The integer parse goes first because a double holds only 53 bits: "9007199254740993"
        // read as a double would come out as 9007199254740992.
        const qint64 i = text.toLongLong(&ok);
        if (ok)
            return i;
        // Other number forms get a second chance and lose their fraction: "12.7" gives 12 and
        // "1e3" gives 1000. Text that parses to an infinity or NaN falls through to the "not a
        // number" failure.
        const double d = text.toDouble(&ok);
        if (ok && std::isfinite(d)) {
            if (const auto whole = wholeOf(d))
                return *whole;
            failRead(spec, column, QStringLiteral("holds a number outside the integer range: \"%1\"").arg(std::get<QString>(v)));
        }
        failRead(spec, column, QStringLiteral("holds text that is not a number: \"%1\"").arg(std::get<QString>(v)));
    }
    default:
        failRead(spec, column, QStringLiteral("holds a blob"));
    }
}

// Real form of a stored value; nullopt only for NULL. Integers beyond 2^53 in size can be rounded
// when widened. Unlike integerOf, a stored real is passed on without a test for being finite.
std::optional<double> realOf(const SqlValue &v, const TableSpec &spec, int column)
{
    switch (v.index()) {
    case 0:
        return std::nullopt;
    case 1:
        return double(std::get<qint64>(v));
    case 2:
        return std::get<double>(v);
    case 3: {
        bool ok = false;
        const double d = std::get<QString>(v).trimmed().toDouble(&ok);
        if (ok)
            return d;
        failRead(spec, column, QStringLiteral("holds text that is not a number: \"%1\"").arg(std::get<QString>(v)));
    }
    default:
        failRead(spec, column, QStringLiteral("holds a blob"));
    }
}

// Has no failing case, so it takes no spec to name a column with: numbers are written out as
// digits and a blob is decoded as UTF-8.
std::optional<QString> textOf(const SqlValue &v)
{
    switch (v.index()) {
    case 0:
        return std::nullopt;
    case 1:
        return QString::number(std::get<qint64>(v));
    case 2:
        // The shortest digits that read back as the same double, so 0.1 becomes "0.1".
        return QString::number(std::get<double>(v), 'g', QLocale::FloatingPointShortest);
    case 3:
        return std::get<QString>(v);
    default:
        return QString::fromUtf8(std::get<QByteArray>(v));
    }
}

std::optional<bool> booleanOf(const SqlValue &v)
{
    switch (v.index()) {
    case 0:
        return std::nullopt;
    case 1:
        return std::get<qint64>(v) != 0;
    case 2:
        return std::get<double>(v) != 0.0;
    case 3: {
        bool ok = false;
        const double d = std::get<QString>(v).trimmed().toDouble(&ok);
        // Text counts as false only when it is a number equal to zero, such as "0" or "0.0"; text
        // that is no number at all reads as true.
        return !ok || d != 0.0;
    }
    default:
        return true;
    }
}

QDateTime dateTimeFromSeconds(qint64 seconds)
{
    // The local time of an instant asks the C library's time-zone code (and looks at the zone file) each time,
    // and the rows of one list often carry one stored time (a chapter list written in one batch): the last one
    // read on this thread is kept for a second, which bounds what a change of the system's zone could leave.
    struct LastRead {
        qint64 seconds = 0;
        QDateTime local;
        std::chrono::steady_clock::time_point at;
    };
    thread_local LastRead last;
    const auto now = std::chrono::steady_clock::now();
    // The validity test covers the first call on a thread: the fresh entry holds second 0 with no
    // date, and without the test a read of second 0 would match it and return an invalid date.
    if (!last.local.isValid() || seconds != last.seconds || now - last.at > std::chrono::seconds(1))
        last = LastRead{seconds, QDateTime::fromSecsSinceEpoch(seconds, Qt::LocalTime), now};
    return last.local;
}

// Compares two keys regardless of column order, so (a, b) matches (b, a). Equal sizes plus one-way
// containment are enough as long as neither list repeats a name.
bool sameKey(const QStringList &a, const QStringList &b)
{
    if (a.size() != b.size())
        return false;
    for (const QString &name : a) {
        if (!b.contains(name))
            return false;
    }
    return true;
}

} // namespace

QString FieldFailure::reasonText() const
{
    switch (reason) {
    case Reason::RequiredMissing:
        return QStringLiteral("This value was required, but isn't present");
    case Reason::NullNotAllowed:
        return QStringLiteral("This column is not nullable and doesn't have a default value. Null fields thus can't be inserted.");
    }
    return {};
}

QStringList ValidationResult::failingMembers() const
{
    QStringList out;
    for (const FieldFailure &failure : failures)
        out.append(failure.member);
    return out;
}

static QString invalidDataMessage(const QString &objectText, const QList<FieldFailure> &failures)
{
    QString message = QStringLiteral("Sorry, ") + objectText + QStringLiteral(" cannot be used for that because: \n");
    for (const FieldFailure &failure : failures)
        message += QStringLiteral("\u2022 ") + failure.member + QStringLiteral(": ") + failure.reasonText() + QLatin1Char('\n');
    return message;
}

// The base class needs the finished message before m_failures exists, so the text is built by a
// free function from the arguments.
InvalidDataError::InvalidDataError(const QString &objectText, const QList<FieldFailure> &failures)
    : TableError(invalidDataMessage(objectText, failures)), m_failures(failures)
{
}

QStringList InvalidDataError::failingMembers() const
{
    QStringList out;
    for (const FieldFailure &failure : m_failures)
        out.append(failure.member);
    return out;
}

bool ColumnSet::isEmpty() const
{
    return std::all_of(m_words.begin(), m_words.end(), [](quint64 word) { return word == 0; });
}

// Words that only the longer set has are skipped, since nothing in them can be in both sets.
bool ColumnSet::intersects(const ColumnSet &other) const
{
    for (qsizetype w = 0; w < m_words.size() && w < other.m_words.size(); ++w) {
        if (m_words[w] & other.m_words[w])
            return true;
    }
    return false;
}

bool ColumnSet::containsAll(const ColumnSet &other) const
{
    for (qsizetype w = 0; w < other.m_words.size(); ++w) {
        // A word this set does not have counts as empty, so sets of different lengths can be
        // compared.
        const quint64 mine = w < m_words.size() ? m_words[w] : 0;
        // Masks out what this set has and looks for a remainder: with other 101 and mine 100 in
        // binary, 001 is left and the answer is false.
        if (other.m_words[w] & ~mine)
            return false;
    }
    return true;
}

// Presence and null are kept in separate sets, because a column set to null is written while an
// absent one is left out of the statement. The spec is held by pointer and has to outlive this
// object.
ColumnValues::ColumnValues(const TableSpec &spec)
    : m_spec(&spec), m_present(spec.columns.size()), m_nulls(spec.columns.size())
{
}

// Here i counts present columns, not declared ones. With columns 1, 4 and 6 present, i = 1 gives
// declared column 4 together with m_values[1], so the values have to be stored in the order in
// which forEach visits the columns. Each call walks the set again.
ColumnValue ColumnValues::operator[](qsizetype i) const
{
    int index = -1;
    qsizetype seen = 0;
    m_present.forEach([&](int column) {
        if (seen++ == i)
            index = column;
    });
    Q_ASSERT(index >= 0);
    return ColumnValue{index, &m_spec->columns[index], m_values.at(i)};
}

// Fills the two sets that validateColumns relies on for its quick answer. A spec whose columns
// change afterwards has to go through here again, or the sets no longer match.
TableSpec TableSpec::withColumnSets(TableSpec spec)
{
    spec.notNullColumns = ColumnSet(spec.columns.size());
    spec.requiredOnInsertColumns = ColumnSet(spec.columns.size());
    for (qsizetype i = 0; i < spec.columns.size(); ++i) {
        if (!spec.columns[i].nullable)
            spec.notNullColumns.insert(int(i));
        if (spec.columns[i].requiredOnInsert)
            spec.requiredOnInsertColumns.insert(int(i));
    }
    return spec;
}

// An exact, case-sensitive search; -1 when no column has that name.
int TableSpec::indexOf(QStringView sqlName) const
{
    for (qsizetype i = 0; i < columns.size(); ++i) {
        if (columns[i].sqlName == sqlName)
            return int(i);
    }
    return -1;
}

SqlFilter SqlFilter::equals(const ColumnRef &column, const SqlValue &value)
{
    SqlFilter filter;
    // In SQL "= NULL" is never true, so null needs its own operator. It adds no argument, which
    // keeps placeholders and arguments equal in number.
    if (isSqlNull(value)) {
        filter.m_sql = quoted(column.sqlName()) + QStringLiteral(" IS NULL");
        return filter;
    }
    filter.m_sql = quoted(column.sqlName()) + QStringLiteral(" = ?");
    filter.m_args.append(value);
    return filter;
}

SqlFilter SqlFilter::isNull(const ColumnRef &column)
{
    SqlFilter filter;
    filter.m_sql = quoted(column.sqlName()) + QStringLiteral(" IS NULL");
    return filter;
}

SqlFilter SqlFilter::isNotNull(const ColumnRef &column)
{
    SqlFilter filter;
    filter.m_sql = quoted(column.sqlName()) + QStringLiteral(" IS NOT NULL");
    return filter;
}

SqlFilter SqlFilter::compare(const ColumnRef &column, Compare op, const SqlValue &value)
{
    // The numeric value of op picks the entry, so this order has to follow the enumerators of
    // Compare. A null value gets no special form as it does in equals: comparing with NULL matches
    // no row.
    static const char *const operators[] = {" <> ?", " < ?", " <= ?", " > ?", " >= ?"};
    SqlFilter filter;
    filter.m_sql = quoted(column.sqlName()) + QLatin1String(operators[int(op)]);
    filter.m_args.append(value);
    return filter;
}

SqlFilter SqlFilter::in(const ColumnRef &column, const QList<SqlValue> &values)
{
    SqlFilter filter;
    if (values.isEmpty()) {
        // A constant false condition, matching no row. Leaving the filter empty would do the
        // opposite, since an empty filter means no condition at all.
        filter.m_sql = QStringLiteral("0");
        return filter;
    }
    filter.m_sql = quoted(column.sqlName()) + QStringLiteral(" IN (");
    for (qsizetype i = 0; i < values.size(); ++i)
        filter.m_sql += i == 0 ? QStringLiteral("?") : QStringLiteral(", ?");
    filter.m_sql += QLatin1Char(')');
    filter.m_args = values;
    return filter;
}

// The operator text carries the inner parentheses: "a" = ? and "b" = ? become ("a" = ?) AND ("b" =
// ?), so an OR nested in an AND keeps its grouping. An empty side is dropped, which is right for
// AND only; operator|| deals with empty sides before it gets here.
SqlFilter SqlFilter::joined(const SqlFilter &other, const char *op) const
{
    if (isEmpty())
        return other;
    if (other.isEmpty())
        return *this;
    SqlFilter filter;
    filter.m_sql = QLatin1Char('(') + m_sql + QLatin1String(op) + other.m_sql + QLatin1Char(')');
    // Left arguments before right ones, as their placeholders stand in the text.
    filter.m_args = m_args + other.m_args;
    return filter;
}

SqlFilter SqlFilter::operator&&(const SqlFilter &other) const
{
    return joined(other, ") AND (");
}

SqlFilter SqlFilter::operator||(const SqlFilter &other) const
{
    // No condition matches every row, and so does anything or-ed with it.
    if (isEmpty() || other.isEmpty())
        return SqlFilter();
    return joined(other, ") OR (");
}

SqlValue FieldCodec::toSql(const QDateTime &v)
{
    if (!v.isValid())
        return SqlValue{};
    // Converting a local time asks the C library's time-zone code each time (about 2,000 instructions and a
    // look at the zone file), and a batch of rows carries one time in every row, often twice (inserted and on
    // conflict). So the last local time converted on this thread is kept with its result for a second, known by
    // its wall-clock date and time and its daylight-saving side (which tells the two readings of an hour the
    // clocks go back apart); reading those three does not convert. The second bounds what a change of the
    // system's zone could leave behind.
    struct LastLocal {
        qint64 day = 0;
        // No time of day is negative, so a fresh entry can never match and the first call on a
        // thread converts.
        int msecsOfDay = -1;
        bool daylight = false;
        qint64 msecs = 0;
        std::chrono::steady_clock::time_point at;
    };
    thread_local LastLocal last;
    qint64 msecs = 0;
    if (v.timeSpec() == Qt::LocalTime) {
        const qint64 day = v.date().toJulianDay();
        const int msecsOfDay = v.time().msecsSinceStartOfDay();
        const bool daylight = v.isDaylightTime();
        const auto now = std::chrono::steady_clock::now();
        if (day != last.day || msecsOfDay != last.msecsOfDay || daylight != last.daylight
            || now - last.at > std::chrono::seconds(1))
            last = LastLocal{day, msecsOfDay, daylight, v.toMSecsSinceEpoch(), now};
        msecs = last.msecs;
    } else {
        // Times in UTC or at a fixed offset stay out of the cache: the same wall-clock reading
        // there means another instant than in local time.
        msecs = v.toMSecsSinceEpoch();
    }
    // Integer division truncates toward zero: 1.5 s before the epoch is stored as -1.
    return SqlValue{qint64(msecs / 1000)};
}

// integerOf gives nullopt only for NULL, and gather turns a column absent from the result into
// NULL, hence one message for both. The other required readers work the same way.
qint64 FieldCodec::readInteger(const SqlValue &v, const TableSpec &spec, int column)
{
    const auto i = integerOf(v, spec, column);
    if (!i)
        failRead(spec, column, QStringLiteral("is NULL or missing"));
    return *i;
}

std::optional<qint64> FieldCodec::readOptInteger(const SqlValue &v, const TableSpec &spec, int column)
{
    return integerOf(v, spec, column);
}

double FieldCodec::readReal(const SqlValue &v, const TableSpec &spec, int column)
{
    const auto d = realOf(v, spec, column);
    if (!d)
        failRead(spec, column, QStringLiteral("is NULL or missing"));
    return *d;
}

std::optional<double> FieldCodec::readOptReal(const SqlValue &v, const TableSpec &spec, int column)
{
    return realOf(v, spec, column);
}

QString FieldCodec::readText(const SqlValue &v, const TableSpec &spec, int column)
{
    auto t = textOf(v);
    if (!t)
        failRead(spec, column, QStringLiteral("is NULL or missing"));
    // Moves the string out of the local optional, which a plain return of *t would copy.
    return std::move(*t);
}

std::optional<QString> FieldCodec::readOptText(const SqlValue &v, const TableSpec &, int)
{
    return textOf(v);
}

bool FieldCodec::readBoolean(const SqlValue &v, const TableSpec &spec, int column)
{
    const auto b = booleanOf(v);
    if (!b)
        failRead(spec, column, QStringLiteral("is NULL or missing"));
    return *b;
}

std::optional<bool> FieldCodec::readOptBoolean(const SqlValue &v, const TableSpec &, int)
{
    return booleanOf(v);
}

QDateTime FieldCodec::readDateTime(const SqlValue &v, const TableSpec &spec, int column)
{
    const auto seconds = integerOf(v, spec, column);
    if (!seconds)
        failRead(spec, column, QStringLiteral("is NULL or missing"));
    // Storage holds whole seconds, so a time written as 12:30:00.750 comes back as 12:30:00.000,
    // in local time.
    return dateTimeFromSeconds(*seconds);
}

std::optional<QDateTime> FieldCodec::readOptDateTime(const SqlValue &v, const TableSpec &spec, int column)
{
    const auto seconds = integerOf(v, spec, column);
    if (!seconds)
        return std::nullopt;
    return dateTimeFromSeconds(*seconds);
}

// Only NULL throws. Text that is not a JSON array of strings gives an empty list through the
// converter.
QStringList FieldCodec::readStringList(const SqlValue &v, const TableSpec &spec, int column)
{
    const auto t = textOf(v);
    if (!t)
        failRead(spec, column, QStringLiteral("is NULL or missing"));
    return StringListConverter::fromSql(*t);
}

std::optional<QStringList> FieldCodec::readOptStringList(const SqlValue &v, const TableSpec &, int)
{
    return StringListConverter::fromSqlNullable(textOf(v));
}

QJsonValue FieldCodec::toJson(const QStringList &v, const ValueSerializer &)
{
    return QJsonArray::fromStringList(v);
}

QString FieldCodec::text(const QDateTime &v)
{
    return v.isValid() ? v.toString(Qt::ISODateWithMs) : QStringLiteral("invalid");
}

// For display only: elements are not escaped, so the lists {"a, b"} and {"a", "b"} both print as
// [a, b].
QString FieldCodec::text(const QStringList &v)
{
    return QLatin1Char('[') + v.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// Two invalid date-times are equal. Valid ones need the same instant and the same time spec, so
// 12:00 UTC and the local time of that very instant differ.
bool FieldCodec::equal(const QDateTime &a, const QDateTime &b)
{
    if (!a.isValid() || !b.isValid())
        return a.isValid() == b.isValid();
    return a.timeSpec() == b.timeSpec() && a.toMSecsSinceEpoch() == b.toMSecsSinceEpoch();
}

bool FieldCodec::equal(const std::optional<QDateTime> &a, const std::optional<QDateTime> &b)
{
    if (!a || !b)
        return a.has_value() == b.has_value();
    return equal(*a, *b);
}

// Uses exactly the parts that equal compares, and one hash for all invalid values, so equal
// date-times always hash alike. A change to either function has to be made in both.
size_t FieldCodec::hash(const QDateTime &v, size_t seed)
{
    if (!v.isValid())
        return qHash(quintptr(0), seed);
    return qHashMulti(seed, v.toMSecsSinceEpoch(), int(v.timeSpec()));
}

QList<ColumnRef> GeneratedTable::columns() const
{
    QList<ColumnRef> out;
    out.reserve(m_spec->columns.size());
    for (qsizetype i = 0; i < m_spec->columns.size(); ++i)
        out.append(column(int(i)));
    return out;
}

// Does the name matching once per statement so that each row needs only positions. The result is
// in declared column order; with prefix "n", column "id" is looked up as "n.id". A column not in
// the result gets -1, and of a repeated name the first wins.
StatementColumns GeneratedTable::statementColumns(sqlite3_stmt *stmt, const QString &prefix) const
{
    const int count = sqlite3_column_count(stmt);
    QList<QByteArray> names;
    names.reserve(count);
    for (int i = 0; i < count; ++i)
        names.append(QByteArray(sqlite3_column_name(stmt, i)));
    StatementColumns out;
    out.positions.reserve(m_spec->columns.size());
    const QByteArray keyPrefix = prefix.isEmpty() ? QByteArray() : prefix.toUtf8() + '.';
    for (const ColumnInfo &column : m_spec->columns) {
        const QByteArray wanted = keyPrefix + column.sqlName.toUtf8();
        out.positions.push_back(int(names.indexOf(wanted)));
    }
    return out;
}

// Writes one value per declared column, so out has to have room for all of them. SqlRow::value
// gives NULL for a missing name, and the required readers report it later.
void GeneratedTable::gather(const SqlRow &row, const QString &prefix, SqlValue *out) const
{
    const QString keyPrefix = prefix.isEmpty() ? QString() : prefix + QLatin1Char('.');
    for (qsizetype i = 0; i < m_spec->columns.size(); ++i)
        out[i] = row.value(keyPrefix.isEmpty() ? m_spec->columns[i].sqlName : keyPrefix + m_spec->columns[i].sqlName);
}

// The positions have to come from statementColumns on this same statement, and a row has to be
// current. Position -1 becomes NULL, matching the SqlRow form.
void GeneratedTable::gather(sqlite3_stmt *stmt, const StatementColumns &columns, SqlValue *out) const
{
    for (size_t i = 0; i < columns.positions.size(); ++i)
        out[i] = columns.positions[i] < 0 ? SqlValue{} : columnValue(stmt, columns.positions[i]);
}

SqlStatement GeneratedTable::deleteWhere(const SqlFilter &where) const
{
    SqlStatement statement;
    statement.sql = QStringLiteral("DELETE FROM ") + quoted(m_spec->tableName);
    // An empty filter adds no WHERE, so the statement then deletes every row of the table.
    if (!where.isEmpty()) {
        statement.sql += QStringLiteral(" WHERE ") + where.sql();
        statement.args = where.args();
    }
    return statement;
}

// Specs are compared by address, so two tables are equal only when they share one TableSpec and
// have the same alias.
bool GeneratedTable::operator==(const GeneratedTable &other) const
{
    return m_spec == other.m_spec && aliasName() == other.aliasName();
}

size_t GeneratedTable::hash(size_t seed) const
{
    // Hashing the name instead of the spec's address still agrees with operator==, since tables
    // sharing a spec share its name.
    return qHashMulti(seed, aliasName(), m_spec->tableName);
}

// Null in a NOT NULL column fails both kinds of write, but an absent column fails only an insert
// that requires it: an update simply leaves that column alone.
ValidationResult GeneratedTable::validateColumns(const ColumnValues &values, bool forInsert) const
{
    ValidationResult result;
    // The sets answer for a valid write; the columns are walked only to name the failures.
    if (!values.nulls().intersects(m_spec->notNullColumns)
        && (!forInsert || values.present().containsAll(m_spec->requiredOnInsertColumns)))
        return result;
    for (qsizetype i = 0; i < m_spec->columns.size(); ++i) {
        const ColumnInfo &column = m_spec->columns[i];
        if (values.present().contains(int(i))) {
            if (!column.nullable && values.nulls().contains(int(i)))
                result.failures.append(FieldFailure{column.memberName, FieldFailure::Reason::NullNotAllowed});
        } else if (forInsert && column.requiredOnInsert) {
            result.failures.append(FieldFailure{column.memberName, FieldFailure::Reason::RequiredMissing});
        }
    }
    return result;
}

// The object's text is asked for through a callback and only on failure, so a valid write never
// pays for building it.
void GeneratedTable::requireValid(const ColumnValues &values, bool forInsert, ObjectText object) const
{
    ValidationResult result = validateColumns(values, forInsert);
    if (!result.isValid())
        throw InvalidDataError(object(), result.failures);
}

namespace {

// A statement's shape: its kind, its table and the columns it names, a few bytes built on the stack for every
// statement (a heap-grown key cost more than the lookup it serves).
class ShapeKey
{
public:
    // The spec's address stands for the table, so a spec has to stay in place for as long as
    // statement texts are cached under it.
    ShapeKey(char kind, const TableSpec *spec)
    {
        m_bytes.append(kind);
        m_bytes.append(reinterpret_cast<const char *>(&spec), sizeof(spec));
    }
    void append(char c) { m_bytes.append(c); }
    void appendColumns(const ColumnValues &values)
    {
        const ColumnSet &present = values.present();
        // Only which columns are present enters the key, never their values or nulls. Any text
        // cached under it may therefore depend on nothing else about the values.
        m_bytes.append(reinterpret_cast<const char *>(present.words()), present.wordCount() * qsizetype(sizeof(quint64)));
        m_bytes.append('|');
    }
    // A view of the bytes for a lookup (no copy); valid while this key lives.
    QByteArray view() const { return QByteArray::fromRawData(m_bytes.constData(), m_bytes.size()); }
    QByteArray copy() const { return QByteArray(m_bytes.constData(), m_bytes.size()); }

private:
    QVarLengthArray<char, 128> m_bytes;
};

// Statement texts by shape, per thread (no locking). A table has few shapes, so the bound is generous.
template <typename Build>
QString cachedSql(const ShapeKey &key, Build build)
{
    // Each Build type gets its own instance of this function and so its own cache: insert and
    // upsert texts are kept apart, and the limit below counts for each cache separately.
    thread_local QHash<QByteArray, QString> cache;
    const auto it = cache.constFind(key.view());
    if (it != cache.constEnd())
        return *it;
    // At the limit everything is dropped and texts are built again as needed; this costs time but
    // changes no result.
    if (cache.size() >= 2048)
        cache.clear();
    QString sql = build();
    cache.insert(key.copy(), sql);
    return sql;
}

} // namespace

// Everything the builder reads has to be in the key, which is why the mode is encoded as 'I' or
// 'i'. Otherwise an INSERT OR IGNORE text could be returned for a plain insert.
QString GeneratedTable::insertSql(const ColumnValues &values, InsertMode mode) const
{
    ShapeKey key(mode == InsertMode::OrIgnore ? 'I' : 'i', m_spec);
    key.appendColumns(values);
    return cachedSql(key, [&] {
        QString sql = mode == InsertMode::OrIgnore ? QStringLiteral("INSERT OR IGNORE INTO ") : QStringLiteral("INSERT INTO ");
        sql += quoted(m_spec->tableName);
        // SQLite has no form with an empty column list, so a row without present columns uses
        // DEFAULT VALUES.
        if (values.isEmpty())
            return sql + QStringLiteral(" DEFAULT VALUES");
        sql += QStringLiteral(" (");
        QString placeholders;
        bool first = true;
        // Names and placeholders are built in one walk so that they stay paired: columns id and
        // name give ("id", "name") VALUES (?, ?).
        values.present().forEach([&](int index) {
            if (!first) {
                sql += QStringLiteral(", ");
                placeholders += QStringLiteral(", ");
            }
            first = false;
            sql += quoted(m_spec->columns[index].sqlName);
            placeholders += QLatin1Char('?');
        });
        return sql + QStringLiteral(") VALUES (") + placeholders + QLatin1Char(')');
    });
}

SqlStatement GeneratedTable::buildInsert(ColumnValues values, InsertMode mode, ObjectText object) const
{
    requireValid(values, true, object);
    SqlStatement statement;
    statement.sql = insertSql(values, mode);
    // The values lie in column order, the same order in which insertSql wrote the placeholders.
    statement.args = values.takeValues();
    return statement;
}

SqlStatement GeneratedTable::buildUpsert(ColumnValues insert, ObjectText insertObject, const QStringList &target) const
{
    // The null update tells upsertStatement to write the inserted values again on conflict.
    return upsertStatement(insert, insertObject, target, nullptr, insertObject);
}

SqlStatement GeneratedTable::buildUpsert(ColumnValues insert, ObjectText insertObject, const QStringList &target,
                                         ColumnValues update, ObjectText updateObject) const
{
    return upsertStatement(insert, insertObject, target, &update, updateObject);
}

SqlStatement GeneratedTable::upsertStatement(ColumnValues &insert, ObjectText insertObject, const QStringList &target,
                                             ColumnValues *update, ObjectText updateObject) const
{
    // An empty target means the primary key.
    const QStringList &key = target.isEmpty() ? m_spec->primaryKey : target;
    bool known = false;
    for (const QStringList &candidate : m_spec->conflictKeys)
        known = known || sameKey(candidate, key);
    // SQLite rejects a conflict target that matches no unique constraint; checking against the
    // declared keys reports it before any SQL runs and names the table and columns.
    if (!known) {
        throw TableError(QStringLiteral("%1: (%2) is neither the primary key nor a unique key")
                             .arg(m_spec->tableName, key.join(QStringLiteral(", "))));
    }
    // Without an update of its own (the whole row written again), each column is updated to the value the insert
    // carried, read back as `excluded.<column>`: every value is bound once, not twice.
    const bool sameColumns = update == nullptr;
    requireValid(insert, true, insertObject);
    if (!sameColumns) // the same columns for both halves were checked just above, more strictly
        requireValid(*update, false, updateObject);
    SqlStatement statement;
    if (insert.isEmpty()) {
        // DEFAULT VALUES takes no conflict clause; a fresh row id cannot conflict.
        statement.sql = insertSql(insert, InsertMode::Plain);
        return statement;
    }
    const ColumnValues &updated = sameColumns ? insert : *update;
    // The two kinds need separate entries, because the same column sets give "= excluded" in one
    // and "= ?" in the other.
    ShapeKey shape(sameColumns ? 'e' : 'u', m_spec);
    shape.appendColumns(insert);
    // The key columns are added in the caller's order, which is also how they are written in the
    // text, so (a, b) and (b, a) are cached as two statements though both name the same key.
    for (const QString &name : key) {
        shape.append(char(m_spec->indexOf(name)));
        shape.append(',');
    }
    shape.append('|');
    shape.appendColumns(updated);
    statement.sql = cachedSql(shape, [&] {
        QString sql = insertSql(insert, InsertMode::Plain);
        sql += QStringLiteral(" ON CONFLICT (");
        for (qsizetype i = 0; i < key.size(); ++i) {
            if (i > 0)
                sql += QStringLiteral(", ");
            sql += quoted(key[i]);
        }
        sql += QLatin1Char(')');
        // Happens only with a separate update that has no present column, since an empty insert
        // has already returned above. The existing row is then left as it is.
        if (updated.isEmpty())
            return sql + QStringLiteral(" DO NOTHING");
        sql += QStringLiteral(" DO UPDATE SET ");
        bool first = true;
        updated.present().forEach([&](int index) {
            if (!first)
                sql += QStringLiteral(", ");
            first = false;
            const QString column = quoted(m_spec->columns[index].sqlName);
            // For a column "name" this writes "name" = excluded."name", which takes no argument,
            // or "name" = ?, which takes one from the update.
            sql += sameColumns ? column + QStringLiteral(" = excluded.") + column : column + QStringLiteral(" = ?");
        });
        return sql;
    });
    // VALUES stands before SET in the text, so the insert's arguments come first. Three inserted
    // and two updated columns make five arguments, or just three when the update reads from
    // excluded.
    statement.args = insert.takeValues();
    if (!sameColumns)
        statement.args += update->takeValues();
    return statement;
}

// Absent columns do not appear in SET and keep their stored values. The text is built anew on each
// call and does not go through the cache.
SqlStatement GeneratedTable::buildUpdate(ColumnValues values, ObjectText object, const SqlFilter &where) const
{
    requireValid(values, false, object);
    // SET needs at least one assignment, so an update with nothing to write is an error here, not
    // a silent no-op.
    if (values.isEmpty())
        throw TableError(QStringLiteral("%1: an update needs at least one present column").arg(object()));
    SqlStatement statement;
    QString &sql = statement.sql;
    sql = QStringLiteral("UPDATE ") + quoted(m_spec->tableName) + QStringLiteral(" SET ");
    bool first = true;
    values.present().forEach([&](int index) {
        if (!first)
            sql += QStringLiteral(", ");
        first = false;
        sql += quoted(m_spec->columns[index].sqlName) + QStringLiteral(" = ?");
    });
    statement.args = values.takeValues();
    // The filter's arguments follow those of SET, as WHERE comes last in the text. With an empty
    // filter the update applies to every row.
    if (!where.isEmpty()) {
        sql += QStringLiteral(" WHERE ") + where.sql();
        statement.args += where.args();
    }
    return statement;
}
