/*
 * Formats a SQLite result row as one JSON object by copying the stored values into the output
 * buffer. The constructor renders the key prefixes once; append then walks the columns in the
 * table's order and pairs each prefix with the statement position of the same index. A value that
 * does not fit cuts the buffer back to where the row began, so no partial row stays behind.
 */
#include "features/backup/domain/backup_row_lines.h"

#include "features/backup/domain/backup_manifest.h"

#include <QJsonArray>
#include <QJsonValue>
#include <sqlite3.h>

namespace {

// Text the JSON writer copies as it is: valid UTF-8 without control characters, quotes or backslashes, and
// not starting with a byte order mark (which reading the text would treat apart).
bool isPlainText(QByteArrayView text)
{
    if (text.startsWith("\xef\xbb\xbf"))
        return false;
    bool ascii = true;
    for (const char byte : text) {
        // Where char is signed, bytes from 0x80 up would be negative and fail the control
        // character test, hence the cast.
        const uchar c = uchar(byte);
        if (c < 0x20 || c == '"' || c == '\\')
            return false;
        ascii = ascii && c < 0x80;
    }
    return ascii || text.isValidUtf8();
}

// Fills from the last digit backwards with leading zeros: 5 at width 2 gives "05". The width must
// not exceed the four bytes of the buffer.
void appendDigits(QByteArray &out, qint64 value, int width)
{
    char digits[4];
    for (int i = width - 1; i >= 0; --i) {
        digits[i] = char('0' + value % 10);
        value /= 10;
    }
    out.append(digits, width);
}

} // namespace

bool appendBackupSecondsText(QByteArray &out, qint64 seconds)
{
    constexpr qint64 kLast = 253402300799; // 9999-12-31T23:59:59Z
    // Checked before anything is appended, so a refusal leaves `out` untouched; without negative
    // values the divisions below need no rounding correction.
    if (seconds < 0 || seconds > kLast)
        return false;
    const qint64 days = seconds / 86400;
    const qint64 inDay = seconds % 86400;
    // Civil date from days since 1970-01-01 (the proleptic Gregorian calendar, years counted from March).
    const qint64 z = days + 719468;
    // An era is 400 years or 146097 days, after which the calendar repeats. Day 19844 gives z =
    // 739312, era 5, doe 8827, yoe 24 and doy 61, then mp 2, day 1, month 5 and year 2024:
    // 2024-05-01.
    const qint64 era = z / 146097;
    const qint64 doe = z - era * 146097;
    const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const qint64 mp = (5 * doy + 2) / 153;
    const qint64 day = doy - (153 * mp + 2) / 5 + 1;
    const qint64 month = mp < 10 ? mp + 3 : mp - 9;
    // January and February close a year that began in March, so they belong to the next calendar
    // year.
    const qint64 year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    appendDigits(out, year, 4);
    out.append('-');
    appendDigits(out, month, 2);
    out.append('-');
    appendDigits(out, day, 2);
    out.append('T');
    appendDigits(out, inDay / 3600, 2);
    out.append(':');
    appendDigits(out, inDay / 60 % 60, 2);
    out.append(':');
    appendDigits(out, inDay % 60, 2);
    out.append(".000Z", 5);
    return true;
}

// Keeps a reference to `spec`, which must outlive this object with its columns unchanged, since
// m_keys runs parallel to them.
BackupRowLines::BackupRowLines(const TableSpec &spec) : m_spec(spec)
{
    for (qsizetype i = 0; i < spec.columns.size(); ++i)
        m_keys << (i == 0 ? QByteArray("{") : QByteArray(",")) + jsonValueText(spec.columns[i].jsonKey) + ':';
}

bool BackupRowLines::append(QByteArray &out, sqlite3_stmt *stmt, const StatementColumns &columns) const
{
    const qsizetype start = out.size();
    const auto refuse = [&] {
        out.truncate(start);
        return false;
    };
    for (qsizetype i = 0; i < m_spec.columns.size(); ++i) {
        const ColumnInfo &column = m_spec.columns[i];
        const int at = columns.positions[size_t(i)];
        if (at < 0)
            return refuse();
        out += m_keys[i];
        // The type is asked before the value is read, because SQLite leaves it undefined after a
        // conversion.
        const int type = sqlite3_column_type(stmt, at);
        if (type == SQLITE_NULL) {
            if (!column.nullable)
                return refuse();
            out.append("null", 4);
            continue;
        }
        switch (column.kind) {
        case ColumnKind::Integer:
            if (type != SQLITE_INTEGER)
                return refuse();
            out += QByteArray::number(sqlite3_column_int64(stmt, at));
            break;
        case ColumnKind::Boolean: {
            if (type != SQLITE_INTEGER)
                return refuse();
            const qint64 v = sqlite3_column_int64(stmt, at);
            // A stored 2 is refused rather than written as true.
            if (v != 0 && v != 1)
                return refuse();
            out += v ? QByteArrayView("true") : QByteArrayView("false");
            break;
        }
        case ColumnKind::Real:
            if (type != SQLITE_FLOAT)
                return refuse();
            out += jsonValueText(QJsonValue(sqlite3_column_double(stmt, at)));
            break;
        case ColumnKind::DateTime:
            if (type != SQLITE_INTEGER)
                return refuse();
            out.append('"');
            // The opening quote is already out at this point; refuse() removes it with the rest of
            // the row.
            if (!appendBackupSecondsText(out, sqlite3_column_int64(stmt, at)))
                return refuse();
            out.append('"');
            break;
        case ColumnKind::Text:
        case ColumnKind::StringList: {
            if (type != SQLITE_TEXT)
                return refuse();
            // The text first, then its length (SQLite's order for the two calls).
            const char *stored = reinterpret_cast<const char *>(sqlite3_column_text(stmt, at));
            const QByteArrayView text(stored, sqlite3_column_bytes(stmt, at));
            if (column.kind == ColumnKind::StringList) {
                // The list is decoded and written anew by the JSON writer, which does the
                // escaping, so isPlainText is not needed here.
                out += jsonValueText(QJsonArray::fromStringList(StringListConverter::fromSql(QString::fromUtf8(text))));
            } else {
                if (!isPlainText(text))
                    return refuse();
                out.append('"');
                out.append(text);
                out.append('"');
            }
            break;
        }
        }
    }
    out.append('}');
    return true;
}
