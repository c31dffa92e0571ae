/*
 * Fills a temporary database with a fixed data set and shares it between benchmarks. Whichever
 * call needs the library first pays for the whole build: a fake clock goes into the scope, the
 * database is initialised and one transaction writes the rows. Later calls get the same instance
 * until releaseLibrary() deletes it. Rows come from arithmetic on loop counters, with no random
 * source, so a rebuild gives the same content. openRawConnection() adds a second connection to the
 * same file, while UiBusyWatch stands apart and uses no database state.
 */
#include "progression_fixture.h"

#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/database_service.h"
#include "core/database/day_key.h"
#include "core/platform/clock.h"
#include "core/state/app_scope.h"
#include "core/storage/app_paths.h"
#include "support/fake_clock.h"
#include "support/run_task.h"
#include "support/temp_data_dir.h"

#include <QStringList>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

namespace progression_bench {

namespace {

constexpr int kNovels = 2000;
constexpr int kChapters = 250;
// Also the span over which chapter and book credits are spread, not just the daily statistics.
constexpr int kStatsYears = 5;
constexpr int kDayYears = 3;
constexpr int kHighlights = 20000;
constexpr int kBooks = 200;

void addLibrary(SqlConnection &conn)
{
    const QDate first = kToday.addYears(-kStatsYears);
    // Both ends count: 7 March 2021 to 7 March 2026 is 1,826 days apart, so 1,827 days are filled,
    // today included.
    const int days = int(first.daysTo(kToday)) + 1;
    for (int n = 0; n < kNovels; ++n) {
        const QString key = QStringLiteral("n%1").arg(n);
        conn.execute(QStringLiteral("INSERT INTO novels (novel_key, title, author, chapter_count, added_at, last_read_at, tags, "
                                    "source_url) VALUES (?, ?, 'A', ?, 0, 0, ?, ?)"),
                     {key, key, qint64(kChapters), QStringLiteral("[\"Genre %1\",\"Tag %2\"]").arg(n % 23).arg(n % 7),
                      QStringLiteral("https://www.site%1.example/novel/%2").arg(n % 12).arg(n)});
        // Every third novel stands at its last chapter, index 249; the others are scattered, so
        // novel 4 is at index 4 and novel 251 at index 1.
        conn.execute(QStringLiteral("INSERT INTO reading_progress (novel_key, chapter_idx, scroll_percent, updated_at) "
                                    "VALUES (?, ?, 0, 0)"),
                     {key, qint64(n % 3 == 0 ? kChapters - 1 : n % kChapters)});
        // Every chapter credited, a novel's chapters spread over its own stretch of days.
        for (int c = 0; c < kChapters; ++c) {
            // Three chapters a day over 84 days, each novel starting a week after the one before.
            // The modulo wraps past today to the first day: novel 261 starts at 261 * 7 = 1,827,
            // which is day 0 again.
            const qint64 day = DayKey::of(first.addDays((n * 7 + c / 3) % days));
            conn.execute(QStringLiteral("INSERT INTO cultivation_credits (novel_key, idx, credited_words, day_key, dirty) "
                                        "VALUES (?, ?, ?, ?, 0)"),
                         {key, qint64(c), qint64(1500 + c), day});
        }
    }
    const QStringList devices{QString(), QStringLiteral("d2")};
    for (int i = 0; i < days; ++i) {
        const qint64 day = DayKey::of(first.addDays(i));
        for (int device = 0; device < devices.size(); ++device) {
            // Both devices get the same five novels on a day, so their rows differ only in the
            // device and, between days, the novels move on by five and repeat after 400 days.
            for (int t = 0; t < 5; ++t)
                conn.execute(QStringLiteral("INSERT INTO daily_stats (device_id, day_key, novel_key, chapters_read, seconds_read, "
                                            "words_read, listen_seconds, dirty) VALUES (?, ?, ?, ?, 600, 4000, 0, 0)"),
                             {devices[device], day, QStringLiteral("n%1").arg((i * 5 + t) % kNovels), qint64(1 + (i + t) % 4)});
        }
        if (i % 9 == 0)
            conn.execute(QStringLiteral("INSERT INTO achievement_days (kind, day_key) VALUES ('night', ?)"), {day});
        if (i % 13 == 0)
            conn.execute(QStringLiteral("INSERT INTO achievement_days (kind, day_key) VALUES ('dawn', ?)"), {day});
    }
    const QStringList colours{QStringLiteral("gold"), QStringLiteral("green"), QStringLiteral("blue"), QStringLiteral("rose"),
                              QStringLiteral("#aa3366")};
    // Ten highlights a novel, one in each of chapters 0 to 9. As 2,000 is a multiple of the five
    // colours, a novel's highlights share one colour: novel 7 has blue throughout.
    for (int h = 0; h < kHighlights; ++h)
        conn.execute(QStringLiteral("INSERT INTO highlights (novel_key, chapter_idx, start_offset, end_offset, color, created_at) "
                                    "VALUES (?, ?, 0, 10, ?, 0)"),
                     {QStringLiteral("n%1").arg(h % kNovels), qint64(h / kNovels), colours[h % colours.size()]});
    const QStringList formats{QStringLiteral("epub"), QStringLiteral("pdf"), QStringLiteral("txt"), QStringLiteral("mp3")};
    for (int b = 0; b < kBooks; ++b) {
        const QString key = QStringLiteral("b%1").arg(b);
        conn.execute(QStringLiteral("INSERT INTO user_books (book_key, title, format, created_at, origin, section_count) "
                                    "VALUES (?, ?, ?, 0, ?, 12)"),
                     {key, key, formats[b % formats.size()], b % 5 == 0 ? QStringLiteral("catalog") : QStringLiteral("import")});
        // Section 11 is the last of the 12, so each book's progress stands at its end.
        conn.execute(QStringLiteral("INSERT INTO book_progresses (book_key, section_idx, updated_at) VALUES (?, 11, 0)"), {key});
        // Book sections share the credits table with novel chapters; the "book:" prefix keeps
        // their keys apart. Book b has all 12 credits on day b.
        for (int s = 0; s < 12; ++s)
            conn.execute(QStringLiteral("INSERT INTO cultivation_credits (novel_key, idx, credited_words, day_key, dirty) "
                                        "VALUES (?, ?, 900, ?, 0)"),
                         {QStringLiteral("book:") + key, qint64(s), DayKey::of(first.addDays(b % days))});
    }
    conn.execute(QStringLiteral("INSERT INTO achievement_counters (key, value) VALUES ('listen_seconds', 400000)"));
}

// Every device's every day up to yesterday; today has none yet. The devices are combined up to yesterday.
void addExperienceDays(SqlConnection &conn)
{
    conn.execute(QStringLiteral("INSERT OR REPLACE INTO cultivation_state (id, combined_through) VALUES (1, ?)"),
                 {DayKey::of(kToday.addDays(-1))});
    const QStringList devices{QString(), QStringLiteral("d2"), QStringLiteral("d3")};
    // Today is excluded by the strict comparison, which gives 1,096 days for each device.
    for (QDate d = kToday.addYears(-kDayYears); d < kToday; d = d.addDays(1)) {
        const qint64 key = DayKey::of(d);
        for (int device = 0; device < devices.size(); ++device) {
            // Varies by day and device but stays below 90,000. Experience is a whole-number
            // hundredth of it, so 45,678 words give 456.
            const qint64 words = (key * 131 + device * 17) % 90000;
            conn.execute(QStringLiteral("INSERT INTO cultivation_days (device_id, day_key, qualified_words, multiplier_pct, xp, "
                                        "backfilled, dirty) VALUES (?, ?, ?, 100, ?, 0, 0)"),
                         {devices[device], key, words, std::min<qint64>(words / 100, 2000)});
        }
    }
}

} // namespace

struct Library {
    Library()
    {
        // Noon local time, converted to UTC, falls on kToday in the local time zone, matching the
        // day the rows are built around.
        scope.scope().set<Clock>(std::make_unique<FakeClock>(QDateTime(kToday, QTime(12, 0), Qt::LocalTime).toUTC()));
        AppPaths::resetForTests();
        runTask(DatabaseService::instance().init());
        AppDatabase &db = DatabaseService::instance().db();
        // One transaction for over half a million inserts; SQLite would otherwise commit each
        // statement by itself.
        runTask(db.runInTransaction([](SqlConnection &conn) {
            addLibrary(conn);
            addExperienceDays(conn);
        }));
        dayRows = std::get<qint64>(runTask(db.run([](SqlConnection &c) { return c.selectValue("SELECT COUNT(*) FROM cultivation_days"); })));
    }

    // Members are destroyed in reverse order, so the scope goes before the temporary directory
    // declared ahead of it. Keep this order.
    TempDataDir data;
    ScopedAppScope scope;
    qint64 dayRows = 0;
};

namespace {
Library *g_library = nullptr;
}

Library &library()
{
    if (!g_library)
        g_library = new Library;
    return *g_library;
}

// Does nothing when no library was built. References from library() dangle afterwards, and the
// next call to it builds a new one.
void releaseLibrary()
{
    delete g_library;
    g_library = nullptr;
}

qint64 dayRowCount()
{
    return library().dayRows;
}

namespace {

// The text of a one-value pragma on a raw connection.
QString pragmaOf(sqlite3 *raw, const char *sql)
{
    sqlite3_stmt *stmt = nullptr;
    QString value;
    // The text belongs to the statement, so it is copied into the QString before finalizing. A
    // failed prepare or an absent row leaves the result empty.
    if (sqlite3_prepare_v2(raw, sql, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
        value = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
    sqlite3_finalize(stmt);
    return value;
}

} // namespace

// The caller owns the returned handle and must close it. Without SQLite's mutex, it may be used by
// only one thread at a time.
sqlite3 *openRawConnection(benchmark::State &state)
{
    // Must come before the open: the flags do not include creation, so the file has to exist
    // already.
    Library &l = library();
    sqlite3 *raw = nullptr;
    if (sqlite3_open_v2(l.data.filePath(AppDatabase::fileName()).toUtf8().constData(), &raw,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails, and it still has to be
        // closed.
        sqlite3_close(raw);
        state.SkipWithError("the raw connection did not open");
        return nullptr;
    }
    sqlite3_busy_timeout(raw, 5000);
    // The synchronous level belongs to a connection, not to the file, so sharing the file does not
    // make it equal. The pair is compared as text, such as "wal/2" against "wal/1".
    const QString rawSettings = pragmaOf(raw, "PRAGMA journal_mode") + QLatin1Char('/') + pragmaOf(raw, "PRAGMA synchronous");
    const QString appSettings = runTask(DatabaseService::instance().db().run([](SqlConnection &conn) {
        return sqlValueText(conn.selectValue(QStringLiteral("PRAGMA journal_mode"))) + QLatin1Char('/') +
               sqlValueText(conn.selectValue(QStringLiteral("PRAGMA synchronous")));
    }));
    if (rawSettings.compare(appSettings, Qt::CaseInsensitive) != 0) {
        sqlite3_close(raw);
        state.SkipWithError("the raw connection's journal mode or synchronous level differs from the application's");
        return nullptr;
    }
    return raw;
}

UiBusyWatch::UiBusyWatch()
{
    timer.setInterval(1);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, [this] {
        // The first tick only starts the stopwatch, so time before it is not counted. After that,
        // a loop blocked for 12 ms shows up as a gap of about 12.
        if (last.isValid())
            longestMs = std::max(longestMs, last.nsecsElapsed() / 1e6);
        last.restart();
    });
    timer.start();
}

} // namespace progression_bench
