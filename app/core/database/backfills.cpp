/*
 * Converts data kept in older forms into the columns and tables of newer schema versions. Each
 * backfill writes inside one transaction and logs its count under a version tag after that
 * transaction has ended, so a failed one logs no success. The preference counters pass through
 * normalisedDayKey, which turns loose year, month and day numbers into a real date by way of a day
 * count. The cultivation backfill sums daily_stats rows per day in memory before it writes.
 */
#include "core/database/backfills.h"

#include "core/config/preference_store.h"
#include "core/database/database_error.h"
#include "core/database/migrations.h"
#include "core/database/sql_connection.h"
#include "core/database/tables/table_support.h"
#include "core/logging/log.h"

#include <QHash>
#include <QUuid>
#include <cmath>

namespace {

// Together these turn two chapters without a word count into 3000 words and 30 points. The daily
// cap is reached at 200000 words.
constexpr int kWordsPerChapter = 1500;
constexpr int kWordsPerPoint = 100;
constexpr int kMaxPointsPerDay = 2000;

QString migrationTag(int version)
{
    return QStringLiteral("migration \u2192 v%1").arg(version);
}

// SQLite may hold any storage class in a column, so numbers are read leniently: 2.9 becomes 2, and
// NULL, a blob or text that is not an integer becomes 0.
qint64 integerOf(const SqlValue &value)
{
    if (const auto *i = std::get_if<qint64>(&value))
        return *i;
    if (const auto *d = std::get_if<double>(&value))
        return qint64(*d);
    if (const auto *s = std::get_if<QString>(&value))
        return s->toLongLong();
    return 0;
}

// Names in these statements are left unquoted: SQLite reads a double-quoted name that matches no column as
// a text literal, which would turn a missing column into a silent wrong match instead of an error.
int backfillAnnotations(SqlConnection &conn, const QString &table)
{
    // A table name cannot be a bound parameter, so it is put into the text; the callers pass fixed
    // names.
    const QList<SqlRow> rows =
        conn.select(QStringLiteral("SELECT id FROM %1 WHERE uuid = ''").arg(table));
    const QString update = QStringLiteral("UPDATE %1 SET uuid = ?, client_updated_at = created_at "
                                          "WHERE id = ?")
                               .arg(table);
    // One update per row, because each needs a uuid of its own. A second run finds no empty uuid
    // and changes nothing.
    for (const SqlRow &row : rows)
        conn.execute(update, {sqlText(QUuid::createUuid().toString(QUuid::WithoutBraces)), row.value(u"id")});
    return int(rows.size());
}

// Days since 1970-01-01 of a proleptic Gregorian date (month 1..12); also valid for years before 1 and
// after 9999, which QDate cannot normalise.
long long daysFromCivil(long long y, long long m, long long d)
{
    // Years are counted from March, so January and February belong to the year before and a leap
    // day comes last.
    y -= m <= 2;
    // Rounds down for negative years too: year -1 falls in era -1 as its year 399.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const long long yoe = y - era * 400;
    // Day within the March-based year: 1 March gives 0 and 1 January gives 306.
    const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era of 400 years has 146097 days. For 1970-01-01 the era is 4 and doe is 135080; 584388 +
    // 135080 - 719468 gives 0.
    return era * 146097 + doe - 719468;
}

void civilFromDays(long long z, long long &y, long long &m, long long &d)
{
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long doe = z - era * 146097;
    // The corrections take out the leap days before dividing. The last day of an era, 146096,
    // gives 145999 / 365 = 399, where a plain division would give 400.
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    // mp counts from March, so 10 and 11 are January and February, which the next line moves into
    // the following calendar year.
    m = mp < 10 ? mp + 3 : mp - 9;
    y = yoe + era * 400 + (m <= 2);
}

long long floorDiv(long long a, long long b)
{
    // Integer division truncates toward zero: -1 / 12 is 0, but the floor is -1, which month 0
    // needs to land in the previous year.
    long long q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

} // namespace

long long normalisedDayKey(long long year, long long month, long long day)
{
    const long long monthIndex = month - 1;
    const long long y = year + floorDiv(monthIndex, 12);
    const long long m = monthIndex - floorDiv(monthIndex, 12) * 12 + 1;
    long long ry = 0, rm = 0, rd = 0;
    // The day is added as an offset from the first of the month, so any day number rolls over:
    // 2023, 14, 30 becomes 1 February 2024 plus 29 days, which is 20240301.
    civilFromDays(daysFromCivil(y, m, 1) + day - 1, ry, rm, rd);
    return ry * 10000 + rm * 100 + rd;
}

int backfillAnnotationSyncFields(SqlConnection &conn)
{
    const auto [highlights, bookmarks] = conn.transaction([&] {
        const int h = backfillAnnotations(conn, QStringLiteral("highlights"));
        const int b = backfillAnnotations(conn, QStringLiteral("bookmarks"));
        return std::pair{h, b};
    });
    logLine(migrationTag(37), QStringLiteral("backfilled %1 highlights + %2 bookmarks with uuid + clientUpdatedAt")
                                  .arg(highlights)
                                  .arg(bookmarks));
    return highlights + bookmarks;
}

int backfillDailyStatsFromPrefs(SqlConnection &conn, const PreferenceStore &prefs)
{
    const QString prefix = QStringLiteral("stats_ch_");
    QStringList keys;
    for (const QString &key : prefs.keys()) {
        if (key.startsWith(prefix))
            keys << key;
    }

    // ON CONFLICT must name the columns of a unique constraint, so the target is taken from the
    // declared primary key.
    const TableSpec &dailyStats = declaredTable(QStringLiteral("daily_stats"));
    QStringList target;
    for (const QString &column : dailyStats.primaryKey)
        target << column;
    // A day already in the table (this device, no novel) takes the counter's value.
    const QString upsert = QStringLiteral("INSERT INTO daily_stats (day_key, chapters_read) VALUES (?, ?) "
                                          "ON CONFLICT(%1) DO UPDATE SET chapters_read = excluded.chapters_read, "
                                          "day_key = excluded.day_key")
                               .arg(target.join(QStringLiteral(", ")));

    int count = 0;
    conn.transaction([&] {
        for (const QString &key : std::as_const(keys)) {
            // "stats_ch_2024_3_7" leaves "2024_3_7", which splits into three parts.
            const QStringList parts = key.mid(prefix.size()).split(QLatin1Char('_'));
            if (parts.size() != 3)
                continue;
            qint64 value = 0;
            // The value is checked before the date, so a three-part key holding a non-integer
            // throws even when its date is malformed.
            if (prefs.containsKey(key)) {
                const std::optional<qint64> stored = prefs.getInt(key);
                if (!stored)
                    throw DatabaseError(DatabaseErrorKind::Sql,
                                        QStringLiteral("the preference %1 does not hold an integer").arg(key));
                value = *stored;
            }
            bool okYear = false, okMonth = false, okDay = false;
            // 32-bit parts keep the date arithmetic far from overflow; no real date needs more.
            const int year = parts[0].toInt(&okYear);
            const int month = parts[1].toInt(&okMonth);
            const int day = parts[2].toInt(&okDay);
            if (!okYear || !okMonth || !okDay || value < 1)
                continue;
            // Different keys can name the same day: 2024_2_30 and 2024_3_1 both give 20240301, and
            // the one handled later sets the value.
            conn.execute(upsert, {sqlInt(normalisedDayKey(year, month, day)), sqlInt(value)});
            ++count;
        }
    });
    logLine(migrationTag(41), QStringLiteral("backfilled %1 daily-stat day(s) from stats_ch_* prefs").arg(count));
    return count;
}

int backfillCultivationFromDailyStats(SqlConnection &conn)
{
    QList<qint64> days; // in order of first appearance
    QHash<qint64, qint64> words;
    const QList<SqlRow> rows =
        conn.select(QStringLiteral("SELECT day_key, chapters_read, words_read FROM daily_stats"));
    for (const SqlRow &row : rows) {
        const qint64 wordsRead = integerOf(row.value(u"words_read"));
        // The choice is made per row, so one day can mix real word counts with estimates.
        const qint64 rowWords = wordsRead > 0 ? wordsRead : integerOf(row.value(u"chapters_read")) * kWordsPerChapter;
        if (rowWords <= 0)
            continue;
        const qint64 day = integerOf(row.value(u"day_key"));
        // Must come before the addition, since operator[] inserts the day into the hash.
        if (!words.contains(day))
            days << day;
        words[day] += rowWords;
    }

    int count = 0;
    conn.transaction([&] {
        for (const qint64 day : std::as_const(days)) {
            const qint64 sum = words.value(day);
            // Whole points only: 250 words give 2, and a day under 100 words is skipped.
            const qint64 points = sum / kWordsPerPoint;
            if (points < 1)
                continue;
            // The cap applies to xp alone: 250000 words are stored in full with 2000 points.
            conn.execute(QStringLiteral("INSERT OR IGNORE INTO cultivation_days (day_key, qualified_words, xp, "
                                        "backfilled) VALUES (?, ?, ?, 1)"),
                         {sqlInt(day), sqlInt(sum), sqlInt(std::min<qint64>(points, kMaxPointsPerDay))});
            ++count;
        }
    });
    logLine(migrationTag(100), QStringLiteral("backfilled %1 progress day(s) from daily_stats").arg(count));
    return count;
}
