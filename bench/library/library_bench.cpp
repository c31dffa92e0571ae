// The library on a synthetic shelf of 10,000 novels and 500,000 chapter titles: building the chapter-title
// index, one search query over it, and the shelf listing with its sort, each beside the plainest correct
// baseline in the same run (folded strings in a list scanned one by one; the listing as one SQL query).

#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/logging/log.h"
#include "features/library/data/library_search_service.h"
#include "features/library/data/library_service.h"
#include "support/run_task.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include "bench_run.h"
#include <benchmark/benchmark.h>

namespace {

// Fills one temporary SQLite database with 10,000 × 50 = 500,000 chapter titles and times the
// library's index, search and listing against simple baselines over the same data. The data is
// built in steps, each a static made on first use: library() writes the database, titles() reads
// it back, and index() and baselineFolded() are derived from titles(). Both query benchmarks thus
// work on the same titles in the same order. The listing benchmarks skip these lists and query the
// database itself.
constexpr int kNovels = 10000;
constexpr int kChaptersPerNovel = 50;

// Created on the first call, which main() makes to name the data directory, and removed when the
// program ends.
QTemporaryDir &scratch()
{
    static QTemporaryDir dir;
    return dir;
}

// Accents, a macron and ß are included so that folding has real work: the plain query "strasse"
// has to find "Straße".
const QStringList kWords = {"Dragon", "Harbor", "Crème", "Straße", "Shadow", "Empire", "Ōkami", "Révolution", "Blade",
                            "Moon", "Ember", "Tales", "Ring", "Garden", "Forêt", "Sky", "Iron", "Lotus", "Whisper",
                            "Crown", "Sea", "Ash", "Star", "Wolf", "Névé", "Hollow", "Gate", "Scroll", "Oath", "Tide"};

// Draws with repetition, so a word may occur twice in a title. Each call advances the caller's
// generator, so adding or moving a call changes all data generated after it.
QString words(QRandomGenerator &rng, int count)
{
    QStringList out;
    for (int i = 0; i < count; ++i)
        out << kWords[int(rng.bounded(kWords.size()))];
    return out.join(u' ');
}

// One shared database with the synthetic library, written once through raw statements in one transaction.
AppDatabase &library()
{
    static AppDatabase *db = [] {
        auto *made = new AppDatabase(scratch().filePath(QStringLiteral("library.sqlite")));
        // Committing each insert on its own would make SQLite finish a transaction for each of
        // more than 500,000 rows.
        runTask(made->runInTransaction([](SqlConnection &conn) {
            // The fixed seed gives the same library, and so the same match counts, on each run.
            QRandomGenerator rng(42);
            for (int n = 0; n < kNovels; ++n) {
                // Spreads the novels over seven sources; n = 9 gives "src2:novel-9". The number n
                // keeps the key unique.
                const QString key = QStringLiteral("src%1:novel-%2").arg(n % 7).arg(n);
                // A braced list is evaluated from left to right, so the title, the author and the
                // two times draw from the generator in a fixed order.
                conn.execute(QStringLiteral("INSERT INTO novels (novel_key, title, author, source_url, chapter_count, "
                                            "added_at, last_read_at) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                             {sqlText(key), sqlText(words(rng, 3)), sqlText(words(rng, 2)),
                              sqlText(QStringLiteral("https://www.site%1.com/n/%2").arg(n % 7).arg(n)),
                              sqlInt(kChaptersPerNovel), sqlInt(1700000000 + rng.bounded(10000000)),
                              sqlInt(1700000000 + rng.bounded(10000000))});
                // Novels 0, 3, ... 9999 get a progress row, 3,334 in all; the other 6,666 test the
                // listing without one.
                if (n % 3 == 0)
                    conn.execute(QStringLiteral("INSERT INTO reading_progress (novel_key, chapter_idx, scroll_percent, "
                                                "updated_at) VALUES (?, ?, 0.5, 0)"),
                                 {sqlText(key), sqlInt(rng.bounded(kChaptersPerNovel))});
                // The stored index counts from 0 and the visible number from 1: idx 0 is "Chapter
                // 1: ...".
                for (int c = 0; c < kChaptersPerNovel; ++c)
                    conn.execute(QStringLiteral("INSERT INTO chapters (novel_key, idx, title, cached_at) VALUES (?, ?, ?, 0)"),
                                 {sqlText(key), sqlInt(c),
                                  sqlText(QStringLiteral("Chapter %1: %2").arg(c + 1).arg(words(rng, 3)))});
            }
        }));
        return made;
    }();
    return *db;
}

// The last three lists run in parallel: element i of each describes the same chapter, and
// entryOf[i] is the position of its novel in entries. They must stay equally long and in the same
// order.
struct Titles
{
    QList<LibrarySearchEntry> entries;
    QList<int> entryOf;
    QList<int> chapterIndexes;
    QList<QString> titles;
};

const Titles &titles()
{
    static const Titles t = [] {
        Titles out;
        LibrarySearchService service(library());
        out.entries = runTask(service.loadEntries());
        QHash<QString, int> positionOf;
        for (qsizetype i = 0; i < out.entries.size(); ++i)
            positionOf.insert(out.entries[i].readerKey, int(i));
        // No order is asked for, so the rows come as SQLite delivers them. That is enough, because
        // the index and the baseline both take their order from this one list.
        const QList<SqlRow> rows = runTask(library().select(QStringLiteral("SELECT novel_key, idx, title FROM chapters")));
        for (const SqlRow &row : rows) {
            // QHash::value() returns 0 for a key it does not hold, which is also the position of
            // the first entry, so this relies on each novel_key being the readerKey of a loaded
            // entry.
            out.entryOf << positionOf.value(std::get<QString>(row.value(u"novel_key")));
            out.chapterIndexes << int(std::get<qint64>(row.value(u"idx")));
            out.titles << std::get<QString>(row.value(u"title"));
        }
        return out;
    }();
    return t;
}

const ChapterTitleIndex &index()
{
    static const ChapterTitleIndex built =
        ChapterTitleIndex::build(titles().entries, titles().entryOf, titles().chapterIndexes, titles().titles);
    return built;
}

// Element i is the folded form of titles().titles[i]; the query baseline uses that shared position
// to get back to the original title and its novel.
const QList<QString> &baselineFolded()
{
    static const QList<QString> folded = [] {
        QList<QString> out;
        for (const QString &title : titles().titles)
            out << foldForSearch(title).text;
        return out;
    }();
    return folded;
}

// Ordered from many matches to few. "ch" is in the word "Chapter" of each title; "creme lotus"
// needs two neighbouring words, about 2 in 900 titles; "revolution ember tide" needs all three
// random words, 1 in 30 × 30 × 30 = 27,000, or some 18 of the 500,000 titles. The position in this
// array is the benchmark argument.
const char *const kQueries[] = {"ch", "strasse", "creme lotus", "revolution ember tide"};

void BM_BuildTitleIndex(benchmark::State &state)
{
    const Titles &t = titles(); // read before timing starts
    for (auto _ : state) {
        // Made and destroyed within the iteration, so the time includes releasing the index as
        // well.
        ChapterTitleIndex built = ChapterTitleIndex::build(t.entries, t.entryOf, t.chapterIndexes, t.titles);
        benchmark::DoNotOptimize(built.length());
    }
    state.counters["titles"] = double(t.titles.size());
}

// Baseline: every title folded on its own (with its offsets) into a list of strings.
void BM_BuildTitleIndex_Baseline(benchmark::State &state)
{
    benchmark::DoNotOptimize(titles().titles.size());
    for (auto _ : state) {
        QList<QString> folded;
        // Room for the whole list up front keeps repeated growth out of the baseline's time.
        folded.reserve(titles().titles.size());
        for (const QString &title : titles().titles)
            folded << foldForSearch(title).text;
        benchmark::DoNotOptimize(folded.size());
    }
}

// The whole load the search screen waits for: reading the titles from the database and folding them.
void BM_LoadChapterTitles(benchmark::State &state)
{
    LibrarySearchService service(library());
    for (auto _ : state) {
        ChapterTitleIndex built = runTask(service.loadChapterTitles(titles().entries));
        benchmark::DoNotOptimize(built.length());
    }
}

void BM_TitleQuery(benchmark::State &state)
{
    const QString query = QString::fromUtf8(kQueries[state.range(0)]);
    const ChapterTitleIndex &built = index(); // built before timing starts
    int total = 0;
    for (auto _ : state) {
        // Returns the matches kept for display and the number of all matches; the counter reports
        // the second, which can be far larger than the list.
        auto [held, count] = built.match(query);
        total = count;
        benchmark::DoNotOptimize(held.size());
    }
    state.SetLabel(kQueries[state.range(0)]);
    state.counters["matches"] = total;
}

// Baseline: the same folded strings scanned one by one, the same 100 held matches with highlights.
void BM_TitleQuery_Baseline(benchmark::State &state)
{
    const QString query = QString::fromUtf8(kQueries[state.range(0)]);
    const QList<QString> &folded = baselineFolded();
    int total = 0;
    for (auto _ : state) {
        // Folded inside the loop because match() is also given the raw query, so both sides pay
        // for preparing it.
        const QString needle = foldForSearch(normalizeSearchQuery(query)).text;
        QList<ChapterTitleMatch> held;
        int count = 0;
        for (qsizetype i = 0; i < folded.size(); ++i) {
            if (!folded[i].contains(needle))
                continue;
            ++count;
            // Counting goes on after the list is full, but the costlier search for the highlight
            // range stops there: "ch" matches each title, yet only the first ones are searched
            // again. findLoose() works on the original title, since the range has to fit the text
            // as shown.
            if (held.size() < ChapterTitleIndex::kHeldMatches) {
                if (const auto range = findLoose(titles().titles[i], query))
                    held.append({titles().entries[titles().entryOf[i]], titles().chapterIndexes[i], titles().titles[i], *range});
            }
        }
        total = count;
        benchmark::DoNotOptimize(held.size());
    }
    state.SetLabel(kQueries[state.range(0)]);
    state.counters["matches"] = total;
}

// Title and author matches of every shelf item, run on each keystroke.
void BM_EntryMatches(benchmark::State &state)
{
    benchmark::DoNotOptimize(titles().entries.size());
    for (auto _ : state)
        benchmark::DoNotOptimize(matchEntries(titles().entries, QStringLiteral("ember tide")).size());
}

void BM_Listing(benchmark::State &state)
{
    LibraryService service(library(), [] { return nullptr; });
    // Argument 0 sorts by last reading, 1 by title; the SQL baseline maps the same numbers to the
    // matching order.
    const QString sort = state.range(0) == 0 ? QStringLiteral("lastRead") : QStringLiteral("titleAZ");
    LogCapture quiet(true);
    for (auto _ : state) {
        const QList<NovelWithProgress> rows = runTask(service.getNovels(sort, std::nullopt, {}, false, std::nullopt));
        benchmark::DoNotOptimize(rows.size());
    }
    state.SetLabel(sort.toStdString());
}

// Baseline: the same rows, sorted by SQLite, in one query on the same worker.
void BM_Listing_OneSqlQuery(benchmark::State &state)
{
    // NULLIF turns a blank custom title into NULL and COALESCE then falls back to the title, so a
    // custom title of spaces sorts under the novel's own.
    const QString order = state.range(0) == 0 ? QStringLiteral("n.last_read_at DESC")
                                              : QStringLiteral("COALESCE(NULLIF(TRIM(n.custom_title), ''), n.title)");
    // Both tables have a novel_key column, so the progress columns get a "p." prefix by which they
    // are found again below. The LEFT JOIN keeps novels without progress. The order is joined in
    // as text because a bound parameter would be a constant value, not a sort expression.
    const QString sql = QStringLiteral(
        "SELECT n.*, p.id AS \"p.id\", p.novel_key AS \"p.novel_key\", p.chapter_idx AS \"p.chapter_idx\", "
        "p.scroll_percent AS \"p.scroll_percent\", p.updated_at AS \"p.updated_at\", "
        "p.client_updated_at AS \"p.client_updated_at\", p.synced_at AS \"p.synced_at\" "
        "FROM novels n LEFT JOIN reading_progress p ON p.novel_key = n.novel_key ORDER BY ") + order;
    for (auto _ : state) {
        const QList<NovelWithProgress> rows = runTask(library().run([sql](SqlConnection &conn) {
            QList<NovelWithProgress> out;
            // Has to stay in scope for as long as the statement reference taken from it is used.
            SqlConnection::StatementUse statementUse = conn.prepare(sql);
            SqlConnection::Statement &statement = *statementUse;
            statement.bindAll({});
            const NovelsTable novels;
            const ReadingProgressTable progress;
            // Column positions are worked out once before the loop, not by name for each of the
            // 10,000 rows.
            const StatementColumns novelColumns = novels.statementColumns(statement.raw());
            const StatementColumns progressColumns = progress.statementColumns(statement.raw(), QStringLiteral("p"));
            while (statement.step()) {
                NovelWithProgress row{novels.readRow(statement.raw(), novelColumns), std::nullopt, {}};
                // Seven progress columns end the select list, so the sixth from the end is
                // p.novel_key. It is NULL just when the join found no progress row. Adding or
                // moving a column after it means changing this number.
                if (!isSqlNull(statement.column(statement.columnCount() - 6)))
                    row.progress = progress.readRow(statement.raw(), progressColumns);
                out.append(std::move(row));
            }
            return out;
        }));
        benchmark::DoNotOptimize(rows.size());
    }
}

} // namespace

// A fixed count of three, since each iteration handles all 500,000 titles.
BENCHMARK(BM_BuildTitleIndex)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BuildTitleIndex_Baseline)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LoadChapterTitles)->Unit(benchmark::kMillisecond)->Iterations(3);
// One run for each entry of kQueries, named with the suffixes /0 to /3 that the rows in main()
// use. A new query needs a wider range here and in the baseline, and its own rows.
BENCHMARK(BM_TitleQuery)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TitleQuery_Baseline)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EntryMatches)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Listing)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Listing_OneSqlQuery)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // Set before the application object and the first library() call, so that code reading the
    // variable later finds the temporary directory.
    qputenv("VELMORA_DATA_DIR", scratch().path().toUtf8());
    QCoreApplication app(argc, argv);
    // A title query is a keystroke: it must stay well inside one frame.
    return runBenchmarks(argc, argv,
                         {{"BM_BuildTitleIndex", "BM_BuildTitleIndex_Baseline", 0},
                          {"BM_TitleQuery/0", "BM_TitleQuery_Baseline/0", 0},
                          {"BM_TitleQuery/1", "BM_TitleQuery_Baseline/1", 0},
                          {"BM_TitleQuery/2", "BM_TitleQuery_Baseline/2", 0},
                          {"BM_TitleQuery/3", "BM_TitleQuery_Baseline/3", 0},
                          {"BM_TitleQuery/0", "", 1 / 60.0},
                          {"BM_TitleQuery/1", "", 1 / 60.0},
                          {"BM_TitleQuery/2", "", 1 / 60.0},
                          {"BM_TitleQuery/3", "", 1 / 60.0},
                          {"BM_Listing/0", "BM_Listing_OneSqlQuery/0", 0},
                          {"BM_Listing/1", "BM_Listing_OneSqlQuery/1", 0}});
}
