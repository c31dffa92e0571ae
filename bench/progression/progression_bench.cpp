// Crediting one finished chapter against three years of day rows from three devices (3,288 cultivation_days rows,
// the devices combined up to yesterday): the store's whole credit as one job on the database worker, beside a raw
// sqlite3 transaction doing the same reads (the chapter's credit, every day row, the state row, today's row), the
// same per-day combining and the same two upserts. The credit also reports the longest stretch the UI thread went
// without turning its event loop while it waited. The achievement snapshot's measures (achievement_snapshot_bench.cpp)
// run in the same program, on the same library (progression_fixture.h).

#include "core/database/app_database.h"
#include "core/database/database_service.h"
#include "core/database/day_key.h"
#include "features/cultivation/data/cultivation_store.h"
#include "progression_fixture.h"
#include "support/run_task.h"

#include "bench_run.h"
#include <QCoreApplication>
#include <QHash>
#include <QSet>
#include <QVarLengthArray>
#include <benchmark/benchmark.h>
#include <cstring>
#include <sqlite3.h>

using namespace progression_bench;

namespace {

// Each side credits chapters it never credited before, in every pass of every repetition: a chapter credited again
// writes nothing new, and a commit that changes no page skips the log's sync.
int g_nextChapter = 0;
int g_nextRawChapter = 0;

void creditChapters(benchmark::State &state, bool watchUi)
{
    const qint64 rows = dayRowCount();
    CultivationStore store(DatabaseService::instance().db());
    const CultivationConfig config;
    const qint64 today = DayKey::of(kToday);
    std::optional<UiBusyWatch> watch;
    if (watchUi)
        watch.emplace();
    for (auto _ : state) {
        const std::optional<CreditOutcome> outcome =
            runTask(store.creditChapter(600, 3000, config, g_nextChapter++, QStringLiteral("bench-novel"), today));
        if (!outcome) {
            state.SkipWithError("the chapter was not credited");
            break;
        }
        benchmark::DoNotOptimize(outcome->after.xp);
    }
    state.counters["rows"] = double(rows);
    if (watch)
        state.counters["ui_busy_max_ms"] = watch->longestMs;
}

void BM_CreditChapter(benchmark::State &state)
{
    creditChapters(state, false);
}

// The same with the UI thread's turns watched, apart so the watch's wake-ups do not weigh on the comparison.
void BM_CreditChapter_UiBusy(benchmark::State &state)
{
    creditChapters(state, true);
}

struct Statement {
    Statement(sqlite3 *db, const char *sql) { sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr); }
    ~Statement() { sqlite3_finalize(stmt); }
    sqlite3_stmt *stmt = nullptr;
};

// One day of the raw side's combining: the best row, and the distinct copies (words, experience) of the devices
// that take part in a combined day.
struct RawDay {
    qint64 best = 0;
    QVarLengthArray<std::pair<qint64, qint64>, 4> copies;
    qint64 worth(bool combined, qint64 cap) const
    {
        qint64 sum = 0;
        if (combined) {
            for (const auto &c : copies)
                sum += c.second;
        }
        return std::min(std::max(best, sum), cap);
    }
};

// The same credit by hand on a connection of its own: the four reads, the days combined by the same rule (per
// day the best device's experience, or, up to the combined date, the sum of the distinct copies over the devices
// neither excluded nor "legacy", when larger; each day capped) and the two upserts.
void BM_CreditChapter_RawSqlite(benchmark::State &state)
{
    sqlite3 *raw = openRawConnection(state);
    if (!raw)
        return;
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
        constexpr qint64 kCap = 2000;
        const int firstChapter = g_nextRawChapter;
        int &chapter = g_nextRawChapter;
        for (auto _ : state) {
            sqlite3_exec(raw, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
            sqlite3_bind_text(credit.stmt, 1, novel.constData(), int(novel.size()), SQLITE_STATIC);
            sqlite3_bind_int64(credit.stmt, 2, chapter);
            const qint64 already = sqlite3_step(credit.stmt) == SQLITE_ROW ? sqlite3_column_int64(credit.stmt, 0) : 0;
            sqlite3_reset(credit.stmt);
            sqlite3_step(context.stmt);
            const qint64 through = sqlite3_column_int64(context.stmt, 0);
            QSet<QByteArray> excluded;
            for (const QByteArray &id : QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(context.stmt, 1))).split(','))
                if (!id.trimmed().isEmpty())
                    excluded.insert(id.trimmed());
            sqlite3_reset(context.stmt);
            QHash<qint64, RawDay> perDay;
            perDay.reserve(1200);
            while (sqlite3_step(days.stmt) == SQLITE_ROW) {
                const qint64 xp = sqlite3_column_int64(days.stmt, 2);
                if (xp < 1)
                    continue;
                const qint64 key = sqlite3_column_int64(days.stmt, 1);
                RawDay &day = perDay[key];
                day.best = std::max(day.best, xp);
                if (key > through)
                    continue;
                // This device's id is empty; another's is looked at only when it might be left out.
                const int idBytes = sqlite3_column_bytes(days.stmt, 0);
                if (idBytes > 0 && (idBytes == 6 || !excluded.isEmpty())) {
                    const char *id = reinterpret_cast<const char *>(sqlite3_column_text(days.stmt, 0));
                    if ((idBytes == 6 && std::memcmp(id, "legacy", 6) == 0) || excluded.contains(QByteArray::fromRawData(id, idBytes)))
                        continue;
                }
                const std::pair<qint64, qint64> copy{sqlite3_column_int64(days.stmt, 3), xp};
                if (!day.copies.contains(copy))
                    day.copies.append(copy);
            }
            sqlite3_reset(days.stmt);
            qint64 total = 0;
            for (auto it = perDay.cbegin(); it != perDay.cend(); ++it)
                total += it->worth(it.key() <= through, kCap);
            sqlite3_bind_int64(todayRow.stmt, 1, today);
            qint64 qualified = 0;
            if (sqlite3_step(todayRow.stmt) == SQLITE_ROW)
                qualified = sqlite3_column_int64(todayRow.stmt, 0);
            sqlite3_reset(todayRow.stmt);
            const qint64 newWords = std::min<qint64>(3000 - already, 600 * 900 / 60);
            qualified += newWords;
            const qint64 dayXp = std::min<qint64>(qualified / 100, kCap);
            sqlite3_bind_text(putCredit.stmt, 1, novel.constData(), int(novel.size()), SQLITE_STATIC);
            sqlite3_bind_int64(putCredit.stmt, 2, chapter);
            sqlite3_bind_int64(putCredit.stmt, 3, already + newWords);
            sqlite3_bind_int64(putCredit.stmt, 4, today);
            sqlite3_step(putCredit.stmt);
            sqlite3_reset(putCredit.stmt);
            sqlite3_bind_int64(putDay.stmt, 1, today);
            sqlite3_bind_int64(putDay.stmt, 2, qualified);
            sqlite3_bind_int64(putDay.stmt, 3, 100);
            sqlite3_bind_int64(putDay.stmt, 4, dayXp);
            sqlite3_step(putDay.stmt);
            sqlite3_reset(putDay.stmt);
            sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr);
            // Today, past the combined date, is worth its best row: the others' rows, or this device's new one.
            RawDay after = perDay.value(today);
            after.best = std::max(after.best, dayXp);
            total += after.worth(false, kCap) - perDay.value(today).worth(false, kCap);
            benchmark::DoNotOptimize(total);
            ++chapter;
        }
        // Every pass must have written its chapter, or the baseline measured nothing.
        Statement count(raw, "SELECT COUNT(*) FROM cultivation_credits WHERE novel_key = 'bench-raw-novel'");
        if (sqlite3_step(count.stmt) != SQLITE_ROW || sqlite3_column_int64(count.stmt, 0) < chapter || chapter == firstChapter)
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
                                      {"BM_CreditChapter_UiBusy", "", 0, "ui_busy_max_ms"},
                                      {"BM_AchievementSnapshot", "BM_AchievementSnapshot_RawSqlite", 1.5},
                                      {"BM_AchievementSnapshot_UiBusy", "", 0, "ui_busy_max_ms"}});
    releaseLibrary();
    return status;
}
