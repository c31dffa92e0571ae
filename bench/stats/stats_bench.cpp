// A timeframe's figures over five years of reading on three devices and 40 novels (about 219,000 daily_stats
// rows, the devices combined): the week, the year and all time from the built history, beside the same totals,
// day series and book list from raw sqlite3 aggregate queries; the load of the whole history; and the delay
// from a committed reading piece to the new figures of the week.

#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/daily_stats_ops.h"
#include "core/database/database_service.h"
#include "core/database/day_key.h"
#include "core/platform/clock.h"
#include "core/state/app_scope.h"
#include "core/storage/app_paths.h"
#include "features/stats/data/stats_history_source.h"
#include "features/stats/data/stats_queries.h"
#include "support/fake_clock.h"
#include "support/run_task.h"
#include "support/temp_data_dir.h"

#include "bench_run.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

namespace {

// The seeded range runs from 2021-03-07 to 2026-03-07 with both ends included, 1827 days, so 1827
// * 3 * 40 gives 219,240 rows.
constexpr int kYears = 5;
// Indexes the three-entry list of device ids in the seeding loop, so a larger value needs more ids
// there.
constexpr int kDevices = 3;
constexpr int kNovels = 40;
// Fixed, so that the seeded days, the fake clock and the timeframes end on the same date whenever
// the program runs.
const QDate kToday(2026, 3, 7);

struct Env {
    Env()
    {
        scope.scope().set<Clock>(std::make_unique<FakeClock>(QDateTime(kToday, QTime(12, 0), Qt::LocalTime).toUTC()));
        AppPaths::resetForTests();
        runTask(DatabaseService::instance().init());
        AppDatabase &db = DatabaseService::instance().db();
        // One transaction for all the inserts, as SQLite would otherwise commit each row by
        // itself.
        runTask(db.runInTransaction([](SqlConnection &conn) {
            for (int n = 0; n < kNovels; ++n) {
                conn.execute(QStringLiteral("INSERT INTO novels (novel_key, title, author, chapter_count, added_at, last_read_at, tags) "
                                            "VALUES (?, ?, 'A', 500, 0, ?, ?)"),
                             {QStringLiteral("n%1").arg(n), QStringLiteral("Novel %1").arg(n),
                              qint64(QDateTime(kToday.addDays(-n), QTime(9, 0)).toSecsSinceEpoch()),
                              QStringLiteral("[\"Genre %1\"]").arg(n % 7)});
                conn.execute(QStringLiteral("INSERT INTO reading_progress (novel_key, chapter_idx, scroll_percent, updated_at) VALUES (?, ?, 0, 0)"),
                             {QStringLiteral("n%1").arg(n), qint64(n * 10)});
            }
            conn.execute(QStringLiteral("INSERT OR REPLACE INTO cultivation_state (id, combined_through) VALUES (1, 20200101)"));
            const QDate first = kToday.addYears(-kYears);
            const QStringList devices{QString(), QStringLiteral("d2"), QStringLiteral("d3")};
            for (QDate d = first; d <= kToday; d = d.addDays(1)) {
                const qint64 key = DayKey::of(d);
                for (int device = 0; device < kDevices; ++device)
                    for (int n = 0; n < kNovels; ++n) {
                        // The counters follow from day, device and novel alone, so each run seeds
                        // the same rows. Seed 610 gives 1 chapter, 610 seconds, 2440 words and 10
                        // listening seconds. For one day and novel the devices' seeds lie 17 or 34
                        // apart, so their seconds differ and the DISTINCT of the raw queries keeps
                        // all three rows.
                        const qint64 seed = key * 131 + device * 17 + n;
                        conn.execute(QStringLiteral("INSERT INTO daily_stats (device_id, day_key, novel_key, chapters_read, seconds_read, "
                                                    "words_read, listen_seconds, dirty) VALUES (?, ?, ?, ?, ?, ?, ?, 0)"),
                                     {devices[device], key, QStringLiteral("n%1").arg(n), seed % 3, seed % 900,
                                      (seed % 900) * 4, seed % 5 == 0 ? seed % 300 : 0});
                    }
            }
        }));
        // Built after the seeding has been committed and not assigned again, so BM_Figures times
        // the figures without the load.
        history = StatsHistory(runTask(loadDailyTotals(db, runTask(StatsView::load(db, false)))), kToday);
        rows = std::get<qint64>(runTask(db.run([](SqlConnection &c) { return c.selectValue("SELECT COUNT(*) FROM daily_stats"); })));
    }

    TempDataDir data;
    ScopedAppScope scope;
    StatsHistory history;
    qint64 rows = 0;
};

Env *g_env = nullptr;
// Built by the first benchmark that runs and kept for the others, since the library may call a
// benchmark function several times to find an iteration count.
Env &env()
{
    if (!g_env)
        g_env = new Env;
    return *g_env;
}

// Both ends are included: 0 is the seven days 2026-03-01 to 2026-03-07, 1 the 365 days from
// 2025-03-08, and anything else takes bounds wide enough for all seeded days.
StatsTimeframe frameOf(int which)
{
    switch (which) {
    case 0: return {DayKey::of(kToday.addDays(-6)), DayKey::of(kToday), std::nullopt};
    case 1: return {DayKey::of(kToday.addDays(-364)), DayKey::of(kToday), std::nullopt};
    default: return {0, 99999999, std::nullopt};
    }
}

void BM_Figures(benchmark::State &state)
{
    Env &e = env();
    const StatsTimeframe frame = frameOf(int(state.range(0)));
    for (auto _ : state) {
        const TimeframeStats stats = runTask(readingStats(DatabaseService::instance().db(), e.history, frame));
        // Each novel has rows on each seeded day, so even the week has to list all 40.
        // SkipWithError does not end the loop by itself, hence the break.
        if (stats.books.size() != kNovels) {
            state.SkipWithError("the figures miss titles");
            break;
        }
        benchmark::DoNotOptimize(stats.seconds);
    }
    state.counters["rows"] = double(e.rows);
}

// The same totals, day series and book list by hand: the combined rows (distinct counters per day and title)
// summed per day and per title in SQL, the titles joined with their progress.
void BM_Figures_RawSqlite(benchmark::State &state)
{
    Env &e = env();
    const StatsTimeframe frame = frameOf(int(state.range(0)));
    sqlite3 *raw = nullptr;
    sqlite3_open(e.data.filePath(AppDatabase::fileName()).toUtf8().constData(), &raw);
    // This is a second connection to a file the project's database also uses; it waits up to five
    // seconds for a lock instead of failing at once.
    sqlite3_busy_timeout(raw, 5000);
    // device_id is left out of the columns, so equal counters from two devices for one day and
    // novel count once, while differing ones are added up.
    const char *combined = "(SELECT DISTINCT day_key, novel_key, chapters_read, seconds_read, words_read, listen_seconds "
                           "FROM daily_stats WHERE day_key >= ?1 AND day_key <= ?2)";
    const QByteArray daysSql = QByteArray("SELECT day_key, SUM(chapters_read), SUM(seconds_read), SUM(words_read), SUM(listen_seconds) FROM ")
                               + combined + " GROUP BY day_key ORDER BY day_key";
    // The left joins start from novels, so a title without rows in the range still comes out, with
    // null sums that SQLite sorts last in descending order.
    const QByteArray booksSql = QByteArray("SELECT n.novel_key, n.title, n.chapter_count, p.chapter_idx, s.c, s.sec FROM novels n "
                                           "LEFT JOIN reading_progress p ON p.novel_key = n.novel_key LEFT JOIN "
                                           "(SELECT novel_key, SUM(chapters_read) AS c, SUM(seconds_read) AS sec FROM ")
                                + combined + " GROUP BY novel_key) s ON s.novel_key = n.novel_key ORDER BY s.sec DESC";
    for (auto _ : state) {
        qint64 seconds = 0;
        int days = 0;
        int books = 0;
        sqlite3_stmt *stmt = nullptr;
        // Prepared inside the timed loop, so parsing and planning both statements count towards
        // the baseline.
        sqlite3_prepare_v2(raw, daysSql.constData(), -1, &stmt, nullptr);
        sqlite3_bind_int64(stmt, 1, frame.from);
        sqlite3_bind_int64(stmt, 2, frame.to);
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            ++days;
            seconds += sqlite3_column_int64(stmt, 2);
        }
        sqlite3_finalize(stmt);
        sqlite3_prepare_v2(raw, booksSql.constData(), -1, &stmt, nullptr);
        sqlite3_bind_int64(stmt, 1, frame.from);
        sqlite3_bind_int64(stmt, 2, frame.to);
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            ++books;
            benchmark::DoNotOptimize(sqlite3_column_text(stmt, 1));
        }
        sqlite3_finalize(stmt);
        // The book query returns the novels even without stats, so the day count is what catches
        // an empty range.
        if (books != kNovels || days == 0) {
            state.SkipWithError("the raw figures miss titles");
            break;
        }
        benchmark::DoNotOptimize(seconds);
    }
    sqlite3_close(raw);
}

// The whole history read and combined again, as after every change of daily_stats.
void BM_HistoryLoad(benchmark::State &state)
{
    AppDatabase &db = DatabaseService::instance().db();
    env();
    for (auto _ : state) {
        const DailyTotals totals = runTask(db.run([](SqlConnection &conn) {
            return loadDailyTotalsOn(conn, StatsView::loadOn(conn, false));
        }));
        benchmark::DoNotOptimize(totals.size());
    }
}

// A reading piece committed, until the watched history has followed it and the week's figures are computed.
void BM_CommitToWeekFigures(benchmark::State &state)
{
    env();
    AppDatabase &db = DatabaseService::instance().db();
    StatsHistorySource &source = StatsHistorySource::instance();
    auto lease = source.lease();
    // On time-out waitForReady has already marked the state as failed, so returning before the
    // timed loop is enough.
    if (!waitForReady(state, [&] { return source.history().has_value(); }, 20000, "the history never loaded"))
        return;
    for (auto _ : state) {
        // Read again in each iteration because each commit is expected to raise the total: from
        // 1000, the wait ends once the history shows more than 1000.
        const qint64 before = source.history()->total(0, 99999999).seconds;
        runTask(bumpDailySeconds(db, QStringLiteral("n1"), 30, 0, QDateTime(kToday, QTime(12, 0), Qt::LocalTime)));
        if (!waitForReady(state, [&] { return source.history() && source.history()->total(0, 99999999).seconds > before; }, 20000,
                          "the history did not follow the commit"))
            return;
        const TimeframeStats stats = runTask(readingStats(db, *source.history(), frameOf(0)));
        benchmark::DoNotOptimize(stats.seconds);
    }
}

} // namespace

// The arguments select the timeframe in frameOf. Wall time is used because the database work runs
// on a worker thread, whose CPU time the calling thread's clock would miss.
BENCHMARK(BM_Figures)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Figures_RawSqlite)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HistoryLoad)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_CommitToWeekFigures)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The names have to equal what keyOf builds: function name and arguments, without the
    // real_time or iterations suffix. 2.0 allows up to twice the raw time; an empty baseline with
    // 0 is reported without a verdict.
    const int status = runBenchmarks(argc, argv,
                                     {{"BM_Figures/0", "BM_Figures_RawSqlite/0", 2.0},
                                      {"BM_Figures/1", "BM_Figures_RawSqlite/1", 2.0},
                                      {"BM_Figures/2", "BM_Figures_RawSqlite/2", 2.0},
                                      {"BM_HistoryLoad", "", 0},
                                      {"BM_CommitToWeekFigures", "", 0}});
    // Done while the application object still exists. The pointer is null when no benchmark asked
    // for the environment, which delete accepts.
    delete g_env;
    return status;
}
