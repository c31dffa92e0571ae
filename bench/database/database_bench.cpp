// The chapter-list write and read of one 5,000-chapter novel through the database (worker thread, generated
// table code) and the same statements straight through the sqlite3 API, in the same run; and how long a
// watched query takes to deliver a committed change.

#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/tables/generated/app_database_tables.h"
#include "support/run_task.h"
#include "core/database/schema.h"
#include "core/storage/app_paths.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include "bench_databases.h"
#include "bench_run.h"
#include <benchmark/benchmark.h>
#include <sqlite3.h>

namespace {

// Times writing and reading one novel's chapter list through the application's database layer and
// through plain sqlite3 calls, and the delay until a watched query reports a write. Both sides
// keep their databases under one temporary folder and work from the same generated list, SELECT
// text and upsert rule, so their figures can be compared. Writes clear the table outside the timed
// part when they are to measure inserts; reads fill it before their loop. The main function points
// the data folder at the temporary one before the application object is made.
constexpr int kChapters = 5000;
const QString kNovel = QStringLiteral("src:benchmark-novel");

QTemporaryDir &scratch()
{
    static QTemporaryDir dir;
    return dir;
}

QDateTime listTime()
{
    // Whole seconds, so the raw writer, which stores seconds, loses nothing of the value.
    return QDateTime::fromSecsSinceEpoch(1767225600);
}

// Rows are numbered from 0 and titles from 1, so idx 0 is "Chapter 1". Each idx occurs once, so no
// row conflicts with another of the same list.
QList<ChaptersCompanion> chapterList()
{
    QList<ChaptersCompanion> list;
    list.reserve(kChapters);
    for (int i = 0; i < kChapters; ++i)
        list << ChaptersCompanion::insert(kNovel, i, QStringLiteral("Chapter %1: a title of usual length").arg(i + 1),
                                          listTime());
    return list;
}

// The chapter-list writer: new rows get the list's columns, existing rows only title and cached_at.
SqlStatement upsertChapter(const ChaptersTable &table, const ChaptersCompanion &chapter)
{
    // The fields left unset here are the ones kRawUpsert leaves out of its DO UPDATE. A change to
    // either must be made in the other too, or the two sides no longer do the same work.
    ChaptersCompanion onConflict;
    onConflict.title = chapter.title;
    onConflict.cachedAt = chapter.cachedAt;
    return table.upsert(chapter, ChaptersTable::writerConflictTarget(), onConflict);
}

// Title and time appear twice, once for the insert and once for the update, so six values are
// bound for four columns: 3 and 5 are the title, 4 and 6 the time.
const QString kRawUpsert = QStringLiteral(
    "INSERT INTO \"chapters\" (\"novel_key\", \"idx\", \"title\", \"cached_at\") VALUES (?, ?, ?, ?) "
    "ON CONFLICT(\"novel_key\", \"idx\") DO UPDATE SET \"title\" = ?, \"cached_at\" = ?");
// Both readers use this text. The raw one picks its values by position, so it depends on the
// column order of the table.
const QString kSelect = QStringLiteral("SELECT * FROM \"chapters\" WHERE \"novel_key\" = ? ORDER BY \"idx\"");

AppDatabase &generatedDb()
{
    return benchAppDatabase(scratch().path());
}

sqlite3 *rawDb()
{
    return benchRawDatabase(scratch().path());
}

void clearGenerated()
{
    runTask(generatedDb().execute(QStringLiteral("DELETE FROM chapters")));
}

void BM_UpsertChapterList_Generated(benchmark::State &state)
{
    AppDatabase &db = generatedDb();
    const QList<ChaptersCompanion> list = chapterList();
    for (auto _ : state) {
        state.PauseTiming();
        // Argument 0 empties the table before each pass, so each upsert inserts. Argument 1 leaves
        // the rows of earlier passes, and upserts that meet them take the update branch. The
        // delete falls in the paused stretch and is not timed.
        if (state.range(0) == 0)
            clearGenerated();
        state.ResumeTiming();
        // Statements are built (and checked) on the calling thread while the worker writes the earlier ones,
        // all in one transaction.
        const ChaptersTable &table = db.chapters();
        // The lambda holds the table by reference, which works because runTask comes back only
        // with the batch finished, while the table is still in scope.
        runTask(db.writeBatch(list, [&table](const ChaptersCompanion &chapter) { return upsertChapter(table, chapter); }));
    }
    // Turns the result into chapters per second: 10 iterations count as 50,000 items.
    state.SetItemsProcessed(state.iterations() * kChapters);
}

// The chapter list written through the sqlite3 API in one transaction.
void rawUpsertList(sqlite3 *db, const QList<ChaptersCompanion> &list)
{
    // Without the explicit transaction SQLite would commit each of the 5,000 upserts by itself,
    // and the commits would swamp the figure.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt *stmt = nullptr;
    const QByteArray sql = kRawUpsert.toUtf8();
    sqlite3_prepare_v2(db, sql.constData(), -1, &stmt, nullptr);
    for (const ChaptersCompanion &chapter : list) {
        const QByteArray key = chapter.novelKey.value().toUtf8();
        const QByteArray title = chapter.title.value().toUtf8();
        const qint64 cachedAt = chapter.cachedAt.value().toSecsSinceEpoch();
        // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so the byte arrays may end
        // with this pass of the loop.
        sqlite3_bind_text(stmt, 1, key.constData(), int(key.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(stmt, 2, chapter.idx.value());
        sqlite3_bind_text(stmt, 3, title.constData(), int(title.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(stmt, 4, cachedAt);
        sqlite3_bind_text(stmt, 5, title.constData(), int(title.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(stmt, 6, cachedAt);
        sqlite3_step(stmt);
        // A stepped statement must be reset before it can be bound again. The old bindings survive
        // a reset, but the next pass overwrites all six.
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
}

void BM_UpsertChapterList_RawSqlite(benchmark::State &state)
{
    sqlite3 *db = rawDb();
    const QList<ChaptersCompanion> list = chapterList();
    for (auto _ : state) {
        state.PauseTiming();
        if (state.range(0) == 0)
            sqlite3_exec(db, "DELETE FROM chapters", nullptr, nullptr, nullptr);
        state.ResumeTiming();
        rawUpsertList(db, list);
    }
    state.SetItemsProcessed(state.iterations() * kChapters);
}

void BM_ReadChapterList_Generated(benchmark::State &state)
{
    AppDatabase &db = generatedDb();
    clearGenerated();
    // The capture is a lambda called on the spot: it builds the statements on the calling thread,
    // and the job carries the finished list. The job itself then touches only that list and its
    // connection.
    runTask(db.runInTransaction([statements = [&] {
                                       QList<SqlStatement> list;
                                       for (const ChaptersCompanion &chapter : chapterList())
                                           list << upsertChapter(db.chapters(), chapter);
                                       return list;
                                   }()](SqlConnection &conn) {
        for (const SqlStatement &statement : statements)
            conn.execute(statement);
    }));
    for (auto _ : state) {
        // The table is copied into the job, which runs on the database worker. The time covers the
        // trip there, the query, the conversion to rows and the trip back.
        QList<ChapterLocal> rows = runTask(db.run([table = db.chapters()](SqlConnection &conn) {
            return conn.selectRows(table, kSelect, {sqlText(kNovel)});
        }));
        if (rows.size() != kChapters)
            state.SkipWithError("wrong row count");
        benchmark::DoNotOptimize(rows);
    }
    state.SetItemsProcessed(state.iterations() * kChapters);
}

std::optional<QString> optionalText(sqlite3_stmt *stmt, int column)
{
    // NULL and empty text stay distinct: NULL gives nullopt, an empty text gives an empty string.
    if (sqlite3_column_type(stmt, column) == SQLITE_NULL)
        return std::nullopt;
    return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, column)),
                             sqlite3_column_bytes(stmt, column));
}

void BM_ReadChapterList_RawSqlite(benchmark::State &state)
{
    // The list is written here as the generated side writes its own: with interleaved repetitions this may run
    // before any upsert has filled the table.
    sqlite3 *db = rawDb();
    sqlite3_exec(db, "DELETE FROM chapters", nullptr, nullptr, nullptr);
    rawUpsertList(db, chapterList());
    for (auto _ : state) {
        // The statement is prepared and finalized inside the loop, so each pass pays for both.
        sqlite3_stmt *stmt = nullptr;
        sqlite3_prepare_v2(db, kSelect.toUtf8().constData(), -1, &stmt, nullptr);
        const QByteArray key = kNovel.toUtf8();
        sqlite3_bind_text(stmt, 1, key.constData(), int(key.size()), SQLITE_TRANSIENT);
        QList<ChapterLocal> rows;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            ChapterLocal row;
            // Positions follow the table's column order. Columns 1, 3 and 4 are dereferenced
            // without a check and so must never be NULL; columns 7 to 11 may be, and keep that as
            // nullopt.
            row.id = sqlite3_column_int64(stmt, 0);
            row.novelKey = *optionalText(stmt, 1);
            row.idx = sqlite3_column_int64(stmt, 2);
            row.title = *optionalText(stmt, 3);
            row.contentPath = *optionalText(stmt, 4);
            row.isDownloaded = sqlite3_column_int64(stmt, 5) != 0;
            row.cachedAt = QDateTime::fromSecsSinceEpoch(sqlite3_column_int64(stmt, 6)).toLocalTime();
            row.sourceChapterUrl = optionalText(stmt, 7);
            row.variant = optionalText(stmt, 8);
            row.variantFallbackFrom = optionalText(stmt, 9);
            row.contentSource = optionalText(stmt, 10);
            row.customTitle = optionalText(stmt, 11);
            rows << std::move(row);
        }
        sqlite3_finalize(stmt);
        if (rows.size() != kChapters)
            state.SkipWithError("wrong row count");
        benchmark::DoNotOptimize(rows);
    }
    state.SetItemsProcessed(state.iterations() * kChapters);
}

// From the write's call to the watcher's new result; the "commit to re-emission" counter is the part after
// the write's own completion reached the UI thread.
void BM_WatchedQueryReemission(benchmark::State &state)
{
    AppDatabase &db = generatedDb();
    auto watcher = db.watch<qint64>({QStringLiteral("source_favorites")}, [](SqlConnection &conn) {
        return std::get<qint64>(conn.selectValue(QStringLiteral("SELECT COUNT(*) FROM source_favorites")));
    });
    QSignalSpy spy(watcher.get(), &QueryWatcherBase::updated);
    // Lets the watcher's first result arrive before the loop, so it is not taken for the answer to
    // the first insert.
    spy.wait(2000);
    qint64 next = 0;
    double afterCommitUs = 0;
    for (auto _ : state) {
        // Cleared before the write, so that an emission seen afterwards counts for this iteration.
        spy.clear();
        QElapsedTimer timer;
        timer.start();
        runTask(db.execute(QStringLiteral("INSERT INTO source_favorites VALUES (?, 0, 0)"),
                             {sqlText(QStringLiteral("host-%1").arg(next++))}));
        // Read once runTask has returned, so the write's own completion is already behind it. If
        // this is 600 µs and the new result arrives at 900 µs, 300 µs go to the counter and the
        // full 900 µs to the iteration.
        const qint64 committedNs = timer.nsecsElapsed();
        if (!waitForReady(state, [&spy] { return !spy.isEmpty(); }, 20000, "the watched query never emitted again"))
            break;
        const qint64 totalNs = timer.nsecsElapsed();
        afterCommitUs += double(totalNs - committedNs) / 1000.0;
        // The library expects seconds: 900,000 ns is passed as 0.0009.
        state.SetIterationTime(double(totalNs) / 1e9);
    }
    state.counters["after_commit_us"] = benchmark::Counter(afterCommitUs / double(state.iterations()));
    // Host names start from host-0 at each entry to this function, so the rows are removed to keep
    // a repetition from inserting the same names again.
    runTask(db.execute(QStringLiteral("DELETE FROM source_favorites")));
}

} // namespace

// Wall time decides the iteration counts: the generated side's work runs on the database worker, so the calling
// thread's CPU time would run it for many times longer than its baseline and over a different stretch of the
// machine's load.
BENCHMARK(BM_UpsertChapterList_Generated)->Arg(0)->Arg(1)->ArgName("existing")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UpsertChapterList_RawSqlite)->Arg(0)->Arg(1)->ArgName("existing")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadChapterList_Generated)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadChapterList_RawSqlite)->Unit(benchmark::kMillisecond)->UseRealTime();
// Manual time makes the library use the value given to SetIterationTime in place of its own clock.
BENCHMARK(BM_WatchedQueryReemission)->UseManualTime()->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    qputenv("VELMORA_DATA_DIR", scratch().path().toUtf8());
    QCoreApplication app(argc, argv);
    // Pairs match by argument, so inserts are held against inserts and updates against updates.
    // The watched query has no baseline and is only reported.
    return runBenchmarks(argc, argv,
                         {{"BM_UpsertChapterList_Generated/existing:0", "BM_UpsertChapterList_RawSqlite/existing:0", 1.3},
                          {"BM_UpsertChapterList_Generated/existing:1", "BM_UpsertChapterList_RawSqlite/existing:1", 1.3},
                          {"BM_ReadChapterList_Generated", "BM_ReadChapterList_RawSqlite", 1.3}});
}
