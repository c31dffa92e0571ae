// The shelf's categories and hand-arranged order on 10,000 novels, 50 categories (5 hidden) and 30,000
// memberships, each beside a raw sqlite3 baseline in the same run: category counts, hidden and categorised
// keys; and a move planned and written on a 10,000-item shelf beside renumbering every position with one UPDATE
// (the counter "rows" is the rows written per move).

#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/platform/clock.h"
#include "core/state/app_scope.h"
#include "features/library/data/category_queries.h"
#include "features/library/data/shelf_order_service.h"
#include "features/library/domain/shelf_order.h"
#include "support/run_task.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include "bench_run.h"
#include <benchmark/benchmark.h>
#include <sqlite3.h>

namespace {

// Both the seeding code and the random draws of the move benchmarks use this count, so a drawn
// number from 0 to 9,999 names a seeded novel.
constexpr int kNovels = 10000;
constexpr int kCategories = 50;
// This must stay below kNovels * kCategories (500,000 possible pairs), or the seeding loop, which
// waits for this many distinct pairs, would not end. The average is three categories per novel.
constexpr int kMemberships = 30000;

// Made on first use and kept until the process exits, when QTemporaryDir removes the directory.
// The database file, the raw connection and the environment variable set in main all take their
// path from here.
QTemporaryDir &scratch()
{
    static QTemporaryDir dir;
    return dir;
}

// Pads the number to five digits, so 42 gives "src:novel-00042". With 10,000 novels the text order
// of the keys is therefore the same as their numeric order.
QString novelKey(int n) { return QStringLiteral("src:novel-%1").arg(n, 5, 10, QLatin1Char('0')); }

// Creates and fills the database on the first call and returns the same object afterwards, so the
// benchmarks share one set of rows. Call it before a timed loop, or the seeding is timed too.
AppDatabase &library()
{
    static AppDatabase *db = [] {
        auto *made = new AppDatabase(scratch().filePath(QStringLiteral("shelf.sqlite")));
        // All rows go in through one transaction; a commit for each of the 40,050 inserts would
        // make the setup far slower.
        runTask(made->runInTransaction([](SqlConnection &conn) {
            // The fixed seed gives the same memberships in each run, so the result sizes and
            // timings can be compared between runs.
            QRandomGenerator rng(7);
            // Positions start as the whole numbers 0 to 9,999 and added_at rises with n. shelf()
            // builds its in-memory copy from the same formulas, so change both together.
            for (int n = 0; n < kNovels; ++n)
                conn.execute(QStringLiteral("INSERT INTO novels (novel_key, title, author, added_at, last_read_at, "
                                            "shelf_position) VALUES (?, 'T', 'A', ?, 0, ?)"),
                             {sqlText(novelKey(n)), sqlInt(1700000000 + n), sqlReal(n)});
            // c % 10 == 0 hides categories 0, 10, 20, 30 and 40, which makes the five hidden ones.
            for (int c = 0; c < kCategories; ++c)
                conn.execute(QStringLiteral("INSERT INTO library_categories (uuid, name, color, position, is_hidden, "
                                            "created_at) VALUES (?, ?, '#D4A574', ?, ?, 0)"),
                             {sqlText(QStringLiteral("cat-%1").arg(c)), sqlText(QStringLiteral("C%1").arg(c)), sqlInt(c),
                              sqlInt(c % 10 == 0 ? 1 : 0)});
            // Remembers the pairs already inserted. A repeated draw is skipped and not counted, so
            // the loop ends with exactly kMemberships rows and no pair twice.
            QSet<QPair<int, int>> taken;
            while (taken.size() < kMemberships) {
                const int n = int(rng.bounded(kNovels));
                const int c = int(rng.bounded(kCategories));
                if (taken.contains({n, c}))
                    continue;
                taken.insert({n, c});
                conn.execute(QStringLiteral("INSERT INTO novel_categories (novel_key, category_uuid, created_at) "
                                            "VALUES (?, ?, 0)"),
                             {sqlText(novelKey(n)), sqlText(QStringLiteral("cat-%1").arg(c))});
            }
        }));
        return made;
    }();
    return *db;
}

// A second, plain connection to the same file for the baselines.
sqlite3 *raw()
{
    static sqlite3 *handle = [] {
        // The file has to exist before it is opened here: the open flags lack SQLITE_OPEN_CREATE,
        // so SQLite would not make a missing one.
        library();
        sqlite3 *h = nullptr;
        sqlite3_open_v2(scratch().filePath(QStringLiteral("shelf.sqlite")).toUtf8().constData(), &h,
                        SQLITE_OPEN_READWRITE, nullptr);
        // Lets this connection wait up to five seconds for a lock held by the AppDatabase
        // connection instead of getting SQLITE_BUSY at once.
        sqlite3_busy_timeout(h, 5000);
        return h;
    }();
    return handle;
}

// Prepares, steps and finalizes on each call, so the baseline's time includes compiling the SQL.
// No column is read: this is the cost of the query without turning its rows into Qt values.
int rawRows(const char *sql)
{
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(raw(), sql, -1, &stmt, nullptr);
    int rows = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW)
        ++rows;
    sqlite3_finalize(stmt);
    return rows;
}

// The same query reading its one text column into the set of keys the service answers.
QSet<QString> rawKeys(const char *sql)
{
    // Prepared anew on each call as in rawRows, so the difference between the two is the cost of
    // decoding the keys and building the set.
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(raw(), sql, -1, &stmt, nullptr);
    QSet<QString> keys;
    while (sqlite3_step(stmt) == SQLITE_ROW)
        keys.insert(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)),
                                      sqlite3_column_bytes(stmt, 0)));
    sqlite3_finalize(stmt);
    return keys;
}

// A hidden category counts all its novels, while a visible one leaves out novels that are also in
// a hidden category. A novel in cat-10 (hidden) and cat-3 is counted for cat-10 but not for cat-3.
// The join to novels drops memberships whose novel is gone, and a category with nothing to count
// gives no row.
const char *kRawCounts =
    "WITH live AS (SELECT uuid, is_hidden FROM library_categories WHERE deleted_at IS NULL), "
    "hk AS (SELECT DISTINCT novel_key FROM novel_categories WHERE deleted_at IS NULL "
    "       AND category_uuid IN (SELECT uuid FROM live WHERE is_hidden = 1)) "
    "SELECT m.category_uuid, COUNT(DISTINCT m.novel_key) FROM novel_categories m JOIN novels n ON n.novel_key = m.novel_key "
    "JOIN live l ON l.uuid = m.category_uuid WHERE m.deleted_at IS NULL "
    "AND (l.is_hidden = 1 OR m.novel_key NOT IN hk) GROUP BY m.category_uuid";
// DISTINCT matters because a novel may be in several hidden categories: one in both cat-0 and
// cat-20 comes back once.
const char *kRawHidden =
    "SELECT DISTINCT novel_key FROM novel_categories WHERE deleted_at IS NULL AND category_uuid IN "
    "(SELECT uuid FROM library_categories WHERE deleted_at IS NULL AND is_hidden = 1)";
// Same shape as kRawHidden without the is_hidden test, so a novel in any category that is not
// deleted qualifies.
const char *kRawCategorized =
    "SELECT DISTINCT novel_key FROM novel_categories WHERE deleted_at IS NULL AND category_uuid IN "
    "(SELECT uuid FROM library_categories WHERE deleted_at IS NULL)";

void BM_CategoryCounts(benchmark::State &state)
{
    // Built before the loop, so only the call, the wait for its task and the handling of its
    // result are timed.
    CategoryService categories(library());
    int n = 0;
    for (auto _ : state)
        n = int(runTask(categories.categoryCounts()).size());
    // Size of the last result. The raw twin reports a counter of the same name, so differing
    // numbers show that the two did not answer the same question.
    state.counters["categories"] = n;
}
void BM_CategoryCounts_RawSql(benchmark::State &state)
{
    int n = 0;
    for (auto _ : state)
        n = rawRows(kRawCounts);
    state.counters["categories"] = n;
}
void BM_HiddenNovelKeys(benchmark::State &state)
{
    CategoryService categories(library());
    int n = 0;
    for (auto _ : state)
        n = int(runTask(categories.hiddenNovelKeys()).size());
    state.counters["keys"] = n;
}
void BM_HiddenNovelKeys_RawSql(benchmark::State &state)
{
    int n = 0;
    for (auto _ : state)
        n = rawRows(kRawHidden);
    state.counters["keys"] = n;
}
// Builds the same kind of result as the service, a set of strings, where BM_HiddenNovelKeys_RawSql
// only counts rows. DISTINCT in the query makes both counters come out equal.
void BM_HiddenNovelKeys_RawSqlKeys(benchmark::State &state)
{
    int n = 0;
    for (auto _ : state)
        n = int(rawKeys(kRawHidden).size());
    state.counters["keys"] = n;
}
void BM_CategorizedNovelKeys(benchmark::State &state)
{
    CategoryService categories(library());
    int n = 0;
    for (auto _ : state)
        n = int(runTask(categories.categorizedNovelKeys()).size());
    state.counters["keys"] = n;
}
void BM_CategorizedNovelKeys_RawSql(benchmark::State &state)
{
    int n = 0;
    for (auto _ : state)
        n = rawRows(kRawCategorized);
    state.counters["keys"] = n;
}
void BM_CategorizedNovelKeys_RawSqlKeys(benchmark::State &state)
{
    int n = 0;
    for (auto _ : state)
        n = int(rawKeys(kRawCategorized).size());
    state.counters["keys"] = n;
}

// The shelf as the arrange grid holds it, kept in step with what was written.
QList<ShelfOrderEntry> &shelf()
{
    static QList<ShelfOrderEntry> entries = [] {
        QList<ShelfOrderEntry> out;
        for (int n = 0; n < kNovels; ++n)
            out << ShelfOrderEntry{novelKey(n), {novelKey(n)}, double(n), QDateTime::fromSecsSinceEpoch(1700000000 + n)};
        return out;
    }();
    return entries;
}

void BM_MovePlannedAndWritten(benchmark::State &state)
{
    // Forces the seeding to happen before the loop starts.
    library();
    ShelfOrderService order(library());
    // BM_MoveRenumberAll_RawSql uses the same seed and also draws two numbers per move, so both
    // work through the same sequence of random pairs.
    QRandomGenerator rng(11);
    qint64 rows = 0;
    qint64 moves = 0;
    for (auto _ : state) {
        QList<ShelfOrderEntry> &entries = shelf();
        const int from = int(rng.bounded(kNovels));
        const int to = int(rng.bounded(kNovels));
        // The plan maps the keys that need a new position to that position, so its size is the
        // number of rows counted for this move.
        const ShelfOrderPlan plan = planShelfMove(entries, from, to, std::nullopt);
        runTask(order.write(ReadingStatusShelf::novels, plan));
        rows += plan.size();
        ++moves;
        // Updating the copy walks all 10,000 entries, which is bookkeeping of the benchmark and
        // would otherwise be added to the cost of the move.
        state.PauseTiming();
        // New positions are matched by key, then the list order follows. Both are needed: the next
        // plan is worked out from this list, and a stale position or order would no longer agree
        // with the table.
        for (ShelfOrderEntry &e : entries)
            if (plan.contains(e.key))
                e.position = plan.value(e.key);
        entries.move(from, to);
        state.ResumeTiming();
    }
    // An average per move: 200 moves that wrote 300 rows give 1.5. The max with 1 avoids dividing
    // by zero when the loop did not run.
    state.counters["rows"] = benchmark::Counter(double(rows) / double(std::max<qint64>(moves, 1)));
}

void BM_MoveRenumberAll_RawSql(benchmark::State &state)
{
    library();
    QRandomGenerator rng(11);
    qint64 rows = 0;
    qint64 moves = 0;
    sqlite3_stmt *stmt = nullptr;
    // The moved novel sorts at the target minus one half, just before the row holding that
    // position. Moving position 7 to target 3 gives the order 0, 1, 2, 2.5, 3, so it is numbered 3
    // and the old 3 becomes 4. ROW_NUMBER starts at 1, hence the - 1. Preparing once keeps SQL
    // compilation out of the loop.
    sqlite3_prepare_v2(raw(),
                       "UPDATE novels SET shelf_position = r.pos FROM (SELECT novel_key, ROW_NUMBER() OVER (ORDER BY "
                       "CASE WHEN novel_key = ?1 THEN ?2 - 0.5 ELSE shelf_position END) - 1 AS pos FROM novels) r "
                       "WHERE novels.novel_key = r.novel_key",
                       -1, &stmt, nullptr);
    for (auto _ : state) {
        const QByteArray key = novelKey(int(rng.bounded(kNovels))).toUtf8();
        // SQLITE_TRANSIENT makes SQLite take its own copy, so the statement does not depend on the
        // lifetime of key, which ends with this iteration.
        sqlite3_bind_text(stmt, 1, key.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(stmt, 2, double(rng.bounded(kNovels)));
        sqlite3_step(stmt);
        // A statement that has been stepped must be reset before new values can be bound to it.
        sqlite3_reset(stmt);
        // Counts the rows the UPDATE touched, including those whose position kept its value, so
        // each successful move adds the whole shelf of 10,000.
        rows += sqlite3_changes(raw());
        ++moves;
    }
    sqlite3_finalize(stmt);
    state.counters["rows"] = benchmark::Counter(double(rows) / double(std::max<qint64>(moves, 1)));
}

} // namespace

// Wall time decides the iteration counts: a service's work runs on the database worker, so the calling thread's
// CPU time would run it for many times longer than its baseline and over a different stretch of the machine's
// load.
BENCHMARK(BM_CategoryCounts)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CategoryCounts_RawSql)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HiddenNovelKeys)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HiddenNovelKeys_RawSql)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HiddenNovelKeys_RawSqlKeys)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CategorizedNovelKeys)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CategorizedNovelKeys_RawSql)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CategorizedNovelKeys_RawSqlKeys)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MovePlannedAndWritten)->Unit(benchmark::kMillisecond)->Iterations(200);
// Keep this after BM_MovePlannedAndWritten: it rewrites shelf_position in the table without
// touching shelf(), so planned moves made afterwards would start from a copy that no longer
// matches. The rows counter is an average, so 50 and 200 iterations remain comparable.
BENCHMARK(BM_MoveRenumberAll_RawSql)->Unit(benchmark::kMillisecond)->Iterations(50);

int main(int argc, char **argv)
{
    // Set before the application object and the scope exist, so code that reads the variable from
    // then on sees the scratch directory.
    qputenv("VELMORA_DATA_DIR", scratch().path().toUtf8());
    QCoreApplication app(argc, argv);
    ScopedAppScope scope;
    return runBenchmarks(argc, argv,
                         {{"BM_CategoryCounts", "BM_CategoryCounts_RawSql", 1.3},
                          // The services answer the set of keys, so their baselines read the same keys into
                          // the same set; the query that only steps its rows is shown beside them.
                          {"BM_HiddenNovelKeys", "BM_HiddenNovelKeys_RawSqlKeys", 1.3},
                          {"BM_CategorizedNovelKeys", "BM_CategorizedNovelKeys_RawSqlKeys", 1.3},
                          {"BM_HiddenNovelKeys", "BM_HiddenNovelKeys_RawSql", 0},
                          {"BM_CategorizedNovelKeys", "BM_CategorizedNovelKeys_RawSql", 0},
                          {"BM_MovePlannedAndWritten", "BM_MoveRenumberAll_RawSql", 0},
                          {"BM_MovePlannedAndWritten", "BM_MoveRenumberAll_RawSql", 0, "rows"}});
}
