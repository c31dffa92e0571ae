// Crediting one finished chapter against three years of day rows from three devices (about 3,300
// cultivation_days rows, the devices combined): the store's whole credit as one job on the database worker,
// beside a raw sqlite3 transaction doing the same reads (the chapter's credit, every day row, the state row,
// today's row), the same per-day combining and the same two upserts. The credit also reports the longest stretch
// the UI thread went without turning its event loop while it waited.

#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/database_service.h"
#include "core/database/day_key.h"
#include "core/platform/clock.h"
#include "core/state/app_scope.h"
#include "core/storage/app_paths.h"
#include "features/cultivation/data/cultivation_store.h"
#include "support/fake_clock.h"
#include "support/run_task.h"
#include "support/temp_data_dir.h"

#include "bench_run.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

namespace {

constexpr int kYears = 3;
const QDate kToday(2026, 3, 7);

struct Env {
    Env()
    {
        scope.scope().set<Clock>(std::make_unique<FakeClock>(QDateTime(kToday, QTime(12, 0), Qt::LocalTime).toUTC()));
        AppPaths::resetForTests();
        runTask(DatabaseService::instance().init());
        AppDatabase &db = DatabaseService::instance().db();
        runTask(db.runInTransaction([](SqlConnection &conn) {
            conn.execute(QStringLiteral("INSERT OR REPLACE INTO cultivation_state (id, combined_through) VALUES (1, ?)"),
                         {DayKey::of(kToday.addDays(-1))});
            const QStringList devices{QString(), QStringLiteral("d2"), QStringLiteral("d3")};
            // Every device's every day up to yesterday; today has none yet.
            for (QDate d = kToday.addYears(-kYears); d < kToday; d = d.addDays(1)) {
                const qint64 key = DayKey::of(d);
                for (int device = 0; device < devices.size(); ++device) {
                    const qint64 words = (key * 131 + device * 17) % 90000;
                    conn.execute(QStringLiteral("INSERT INTO cultivation_days (device_id, day_key, qualified_words, multiplier_pct, xp, "
                                                "backfilled, dirty) VALUES (?, ?, ?, 100, ?, 0, 0)"),
                                 {devices[device], key, words, std::min<qint64>(words / 100, 2000)});
                }
            }
        }));
        rows = std::get<qint64>(runTask(db.run([](SqlConnection &c) { return c.selectValue("SELECT COUNT(*) FROM cultivation_days"); })));
    }

    TempDataDir data;
    ScopedAppScope scope;
    qint64 rows = 0;
    int nextChapter = 0;
};

Env *g_env = nullptr;
Env &env()
{
    if (!g_env)
        g_env = new Env;
    return *g_env;
}

// Records the longest gap between turns of the UI thread's event loop while it lives.
struct UiBusyWatch {
    UiBusyWatch()
    {
        timer.setInterval(1);
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            if (last.isValid())
                longestMs = std::max(longestMs, last.nsecsElapsed() / 1e6);
            last.restart();
        });
        timer.start();
    }
    QTimer timer;
    QElapsedTimer last;
    double longestMs = 0;
};

void creditChapters(benchmark::State &state, bool watchUi)
{
    Env &e = env();
    CultivationStore store(DatabaseService::instance().db());
    const CultivationConfig config;
    const qint64 today = DayKey::of(kToday);
    std::optional<UiBusyWatch> watch;
    if (watchUi)
        watch.emplace();
    for (auto _ : state) {
        const std::optional<CreditOutcome> outcome =
            runTask(store.creditChapter(600, 3000, config, e.nextChapter++, QStringLiteral("bench-novel"), today));
        if (!outcome) {
            state.SkipWithError("the chapter was not credited");
            break;
        }
        benchmark::DoNotOptimize(outcome->after.xp);
    }
    state.counters["rows"] = double(e.rows);
    if (watch)
        state.counters["ui_busy_max_ms"] = watch->longestMs;
}

void BM_CreditChapter(benchmark::State &state)
{
    creditChapters(state, false);
}

// The same with the UI thread's turns watched (a 1 ms timer), apart so the watch's wake-ups do not weigh on the
// comparison.
void BM_CreditChapter_UiBusy(benchmark::State &state)
{
    creditChapters(state, true);
}

struct Statement {
    Statement(sqlite3 *db, const char *sql) { sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr); }
    ~Statement() { sqlite3_finalize(stmt); }
    sqlite3_stmt *stmt = nullptr;
};

// The same credit by hand on a connection of its own: the four reads, the days combined (the other devices'
// days up to the combined date summed with this device's, each day capped), and the two upserts.
void BM_CreditChapter_RawSqlite(benchmark::State &state)
{
    Env &e = env();
    sqlite3 *raw = nullptr;
    sqlite3_open(e.data.filePath(AppDatabase::fileName()).toUtf8().constData(), &raw);
    sqlite3_busy_timeout(raw, 5000);
    {
        Statement credit(raw, "SELECT credited_words FROM cultivation_credits WHERE novel_key = ? AND idx = ?");
        Statement days(raw, "SELECT device_id, day_key, xp, qualified_words, backfilled FROM cultivation_days");
        Statement context(raw, "SELECT combined_through, excluded_devices FROM cultivation_state WHERE id = 1");
        Statement todayRow(raw, "SELECT qualified_words, multiplier_pct, xp, backfilled FROM cultivation_days WHERE device_id = '' AND day_key = ?");
        Statement putCredit(raw, "INSERT INTO cultivation_credits (novel_key, idx, credited_words, day_key, dirty) VALUES (?, ?, ?, ?, 1) "
                                 "ON CONFLICT (novel_key, idx) DO UPDATE SET credited_words = excluded.credited_words, "
                                 "day_key = excluded.day_key, dirty = 1");
        Statement putDay(raw, "INSERT INTO cultivation_days (device_id, day_key, qualified_words, multiplier_pct, xp, backfilled, dirty) "
                              "VALUES ('', ?, ?, ?, ?, 0, 1) ON CONFLICT (device_id, day_key) DO UPDATE SET "
                              "qualified_words = excluded.qualified_words, multiplier_pct = excluded.multiplier_pct, "
                              "xp = excluded.xp, backfilled = excluded.backfilled, dirty = 1");
        const qint64 today = DayKey::of(kToday);
        const QByteArray novel = "bench-raw-novel";
        int chapter = 0;
        for (auto _ : state) {
            sqlite3_exec(raw, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
            sqlite3_bind_text(credit.stmt, 1, novel.constData(), int(novel.size()), SQLITE_STATIC);
            sqlite3_bind_int64(credit.stmt, 2, chapter);
            const qint64 already = sqlite3_step(credit.stmt) == SQLITE_ROW ? sqlite3_column_int64(credit.stmt, 0) : 0;
            sqlite3_reset(credit.stmt);
            sqlite3_step(context.stmt);
            const qint64 through = sqlite3_column_int64(context.stmt, 0);
            sqlite3_reset(context.stmt);
            // Per day: this device's worth, and the other devices' sum up to the combined date; capped.
            QHash<qint64, std::pair<qint64, qint64>> perDay;
            perDay.reserve(1200);
            while (sqlite3_step(days.stmt) == SQLITE_ROW) {
                const bool mine = sqlite3_column_bytes(days.stmt, 0) == 0;
                const qint64 key = sqlite3_column_int64(days.stmt, 1);
                const qint64 xp = sqlite3_column_int64(days.stmt, 2);
                auto &day = perDay[key];
                if (mine)
                    day.first = xp;
                else if (key <= through)
                    day.second += xp;
            }
            sqlite3_reset(days.stmt);
            qint64 total = 0;
            for (auto it = perDay.cbegin(); it != perDay.cend(); ++it)
                total += std::min<qint64>(it->first + it->second, 2000);
            sqlite3_bind_int64(todayRow.stmt, 1, today);
            qint64 qualified = 0;
            if (sqlite3_step(todayRow.stmt) == SQLITE_ROW)
                qualified = sqlite3_column_int64(todayRow.stmt, 0);
            sqlite3_reset(todayRow.stmt);
            const qint64 newWords = std::min<qint64>(3000 - already, 600 * 900 / 60);
            qualified += newWords;
            sqlite3_bind_text(putCredit.stmt, 1, novel.constData(), int(novel.size()), SQLITE_STATIC);
            sqlite3_bind_int64(putCredit.stmt, 2, chapter);
            sqlite3_bind_int64(putCredit.stmt, 3, already + newWords);
            sqlite3_bind_int64(putCredit.stmt, 4, today);
            sqlite3_step(putCredit.stmt);
            sqlite3_reset(putCredit.stmt);
            sqlite3_bind_int64(putDay.stmt, 1, today);
            sqlite3_bind_int64(putDay.stmt, 2, qualified);
            sqlite3_bind_int64(putDay.stmt, 3, 100);
            sqlite3_bind_int64(putDay.stmt, 4, std::min<qint64>(qualified / 100, 2000));
            sqlite3_step(putDay.stmt);
            sqlite3_reset(putDay.stmt);
            sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr);
            benchmark::DoNotOptimize(total);
            ++chapter;
        }
        // Every pass must have written its chapter, or the baseline measured nothing.
        Statement count(raw, "SELECT COUNT(*) FROM cultivation_credits WHERE novel_key = 'bench-raw-novel'");
        if (sqlite3_step(count.stmt) != SQLITE_ROW || sqlite3_column_int64(count.stmt, 0) < chapter)
            state.SkipWithError("the raw credit did not write");
    }
    sqlite3_close(raw);
}

} // namespace

BENCHMARK(BM_CreditChapter)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CreditChapter_RawSqlite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CreditChapter_UiBusy)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int status = runBenchmarks(argc, argv,
                                     {{"BM_CreditChapter", "BM_CreditChapter_RawSqlite", 1.5},
                                      {"BM_CreditChapter_UiBusy", "", 0, "ui_busy_max_ms"}});
    delete g_env;
    return status;
}
