// The novel page's chapter list on a 10,000-chapter novel, each measure beside a plain baseline in the same
// run: the chapter sync's write against the same statements through raw sqlite3; the grouped list model
// (watched queries, reading index, marks, grouping) against one plain select and a grouping loop; and
// countWordsInFiles over 2,000 Latin-text chapter files against `wc -w` on the same files.

#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/platform/clock.h"
#include "core/state/app_scope.h"
#include "core/storage/app_paths.h"
#include "features/novel/chapters/data/chapter_sync_service.h"
#include "features/novel/chapters/data/chapter_word_counts.h"
#include "features/novel/chapters/domain/chapter_list_rules.h"
#include "features/novel/chapters/presentation/novel_chapter_list_model.h"
#include "support/fake_clock.h"
#include "support/run_task.h"
#include "support/temp_data_dir.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QRandomGenerator>
#include "bench_run.h"
#include <benchmark/benchmark.h>
#include <sqlite3.h>

namespace {

// Times three pairs of benchmarks over one shared Env, built on the first env() call, which holds
// a temporary SQLite file, a listed novel and the generated text files. The raw SQL sides open
// their own sqlite3 connection to that same file. The sync pair inserts under fresh keys numbered
// by Env::serial, so the chapters table grows as the program runs, while the list pair works on
// the one novel the constructor wrote. main creates the Qt application first, runs the pairs, then
// frees the Env.
constexpr int kChapters = 10000;
constexpr int kFiles = 2000;

struct Env {
    Env()
    {
        scope.scope().set<Clock>(std::make_unique<FakeClock>());
        AppPaths::resetForTests();
        db = std::make_unique<AppDatabase>(data.filePath(QStringLiteral("bench.sqlite")));
        // The listed novel: 10,000 chapter rows, a reading index and a few marks.
        runTask(db->runInTransaction([](SqlConnection &conn) {
            conn.execute(QStringLiteral("INSERT INTO novels (novel_key, title, author, source_url, chapter_count, added_at, "
                                        "last_read_at) VALUES ('listed', 'T', 'A', '', ?, 0, 0)"),
                         {qint64(kChapters)});
            // Goes through the same call that BM_SyncWrite times, so the listed rows have the
            // shape the sync produces.
            writeChapterList(conn, QStringLiteral("listed"), kChapters, entries(), 100);
            // Index 5150 falls in the group 5100 to 5199, which is why the plain baseline opens
            // the group starting at 5100.
            conn.execute(QStringLiteral("INSERT INTO reading_progress (novel_key, chapter_idx, scroll_percent, updated_at) "
                                        "VALUES ('listed', 5150, 0, 0)"));
            // Marks land on every 97th index from 0 to 4753, read for even i and unread for odd i,
            // so 25 of each.
            for (int i = 0; i < 50; ++i)
                conn.execute(QStringLiteral("INSERT INTO chapter_reads (novel_key, idx, is_read, updated_at) VALUES ('listed', ?, ?, 0)"),
                             {qint64(i * 97), sqlBool(i % 2 == 0)});
        }));
    }

    // Built once and shared by both sync benchmarks. The Env constructor makes the first call, so
    // building the 10,000 titles never falls inside a timed loop.
    static const QList<ChapterListEntry> &entries()
    {
        static const QList<ChapterListEntry> list = [] {
            QList<ChapterListEntry> out;
            for (int n = 1; n <= kChapters; ++n)
                out.append(ChapterListEntry{n, QStringLiteral("Chapter %1: The road beyond the hollow gate").arg(n)});
            return out;
        }();
        return list;
    }

    // Writes the text files on the first call only and returns the same paths afterwards. Callers
    // must fetch them before their timed loop, or the writing would be measured too.
    const QStringList &files()
    {
        if (m_files.isEmpty()) {
            const QStringList words{"the", "lantern", "keeper", "walked", "through", "quiet", "streets", "of", "Veyl",
                                    "where", "rain", "fell", "softly", "on", "old", "stones", "and", "memory"};
            // The fixed seed gives the same text on each run, so timings from separate runs cover
            // the same input.
            QRandomGenerator rng(7);
            QDir().mkpath(data.filePath(QStringLiteral("files")));
            for (int f = 0; f < kFiles; ++f) {
                QString text;
                for (int w = 0; w < 3000; ++w) {
                    text += words[int(rng.bounded(words.size()))];
                    // The full stop is joined to the word before it, so splitting on whitespace
                    // still finds 3,000 words a file. With 14 words a line that makes 214 full
                    // lines and a last one of 4 words.
                    text += (w % 14 == 13) ? QStringLiteral(".\n") : QStringLiteral(" ");
                }
                const QString path = data.filePath(QStringLiteral("files/%1.txt").arg(f));
                QFile file(path);
                file.open(QIODevice::WriteOnly);
                file.write(text.toUtf8());
                m_files << path;
            }
        }
        return m_files;
    }

    // Members are destroyed in reverse order, so the database goes before the scope, and both
    // before the directory object that supplied its path.
    TempDataDir data;
    ScopedAppScope scope;
    std::unique_ptr<AppDatabase> db;
    QStringList m_files;
    // Shared by both sync benchmarks and never reset, so no key comes up twice. If one takes
    // sync-1 to sync-10, the other goes on from raw-11.
    int serial = 0;
};

Env *g_env = nullptr;
// Creates the Env on first use, not during static initialisation, because its constructor already
// runs database jobs and main must have made the application by then.
Env &env()
{
    if (!g_env)
        g_env = new Env;
    return *g_env;
}

// ---- The chapter sync's write ----

void BM_SyncWrite(benchmark::State &state)
{
    Env &e = env();
    for (auto _ : state) {
        // A new key makes each pass insert 10,000 new rows. A repeated key would measure the
        // update branch of the upsert instead.
        const QString key = QStringLiteral("sync-%1").arg(++e.serial);
        runTask(e.db->runInTransaction([key](SqlConnection &conn) {
            writeChapterList(conn, key, kChapters, Env::entries(), 100);
        }));
    }
}

void BM_SyncWrite_RawSqlite(benchmark::State &state)
{
    Env &e = env();
    sqlite3 *raw = nullptr;
    sqlite3_open(e.data.filePath(QStringLiteral("bench.sqlite")).toUtf8().constData(), &raw);
    // The Env's AppDatabase still has this file open, so a statement that meets its lock retries
    // for up to five seconds before it returns busy.
    sqlite3_busy_timeout(raw, 5000);
    const QList<ChapterListEntry> &entries = Env::entries();
    for (auto _ : state) {
        const QByteArray key = QStringLiteral("raw-%1").arg(++e.serial).toUtf8();
        // One transaction holds all 10,000 upserts, so there is a single commit per pass, as with
        // the runInTransaction call on the other side.
        sqlite3_exec(raw, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt *update = nullptr;
        sqlite3_prepare_v2(raw, "UPDATE novels SET chapter_count = ? WHERE novel_key = ? AND chapter_count < ?", -1, &update, nullptr);
        sqlite3_bind_int64(update, 1, kChapters);
        sqlite3_bind_text(update, 2, key.constData(), int(key.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(update, 3, kChapters);
        // No novels row has a raw- key, so this changes nothing, but its cost is still part of the
        // pass.
        sqlite3_step(update);
        sqlite3_finalize(update);
        sqlite3_stmt *upsert = nullptr;
        sqlite3_prepare_v2(raw,
                           "INSERT INTO chapters (novel_key, idx, title, content_path, is_downloaded, cached_at) VALUES (?, ?, ?, '', 0, ?) "
                           "ON CONFLICT (novel_key, idx) DO UPDATE SET title = excluded.title, cached_at = excluded.cached_at",
                           -1, &upsert, nullptr);
        for (const ChapterListEntry &entry : entries) {
            const QByteArray title = entry.title.toUtf8();
            sqlite3_bind_text(upsert, 1, key.constData(), int(key.size()), SQLITE_TRANSIENT);
            // Chapter numbers start at 1 and stored indexes at 0, so chapter 10000 is stored at
            // 9999.
            sqlite3_bind_int64(upsert, 2, entry.number - 1);
            sqlite3_bind_text(upsert, 3, title.constData(), int(title.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int64(upsert, 4, 100);
            sqlite3_step(upsert);
            // Reset lets the one prepared statement run again for the next chapter, so the SQL is
            // parsed once per pass.
            sqlite3_reset(upsert);
        }
        sqlite3_finalize(upsert);
        sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr);
    }
    sqlite3_close(raw);
}

// ---- The grouped list ----

void BM_ListModel(benchmark::State &state)
{
    Env &e = env();
    ChapterWordCounts counts;
    for (auto _ : state) {
        // A new model each pass makes the time cover loading from nothing as well as tearing down.
        // The word counts object outlives the passes and is shared by them.
        NovelChapterListModel model(e.db.get(), nullptr, &counts);
        model.setSyncChapters(false);
        model.setWordsPerMinute(220);
        int updates = 0;
        QObject::connect(&model, &NovelChapterListModel::chaptersUpdated, [&updates] { ++updates; });
        model.setNovelKey(QStringLiteral("listed"));
        // The stored title of the last chapter goes on after "Chapter 10000", so a model that
        // still shows the bare number is not yet counted as loaded.
        if (!waitForReady(state,
                       [&] { return model.listReady() && model.titleShown(kChapters - 1) != QStringLiteral("Chapter 10000"); },
                       20000, "the chapter list never became ready"))
            break;
        // Build what the open group shows.
        for (int r = 0; r < model.rowCount(); ++r)
            benchmark::DoNotOptimize(model.index(r).data(NovelChapterListModel::TitleRole));
    }
}

void BM_ListModel_PlainSelectAndGroups(benchmark::State &state)
{
    Env &e = env();
    sqlite3 *raw = nullptr;
    sqlite3_open(e.data.filePath(QStringLiteral("bench.sqlite")).toUtf8().constData(), &raw);
    struct Row {
        int idx;
        QString title;
        QString custom;
        bool downloaded;
        QString path;
        qint64 cachedAt;
    };
    for (auto _ : state) {
        sqlite3_stmt *select = nullptr;
        sqlite3_prepare_v2(raw, "SELECT idx, title, custom_title, is_downloaded, content_path, cached_at FROM chapters "
                                "WHERE novel_key = 'listed' ORDER BY idx ASC", -1, &select, nullptr);
        QHash<int, Row> rows;
        while (sqlite3_step(select) == SQLITE_ROW) {
            Row row;
            row.idx = sqlite3_column_int(select, 0);
            row.title = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(select, 1)));
            // A NULL custom title leaves the string null, and the text column is not read for it.
            if (sqlite3_column_type(select, 2) != SQLITE_NULL)
                row.custom = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(select, 2)));
            row.downloaded = sqlite3_column_int(select, 3) != 0;
            row.path = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(select, 4)));
            row.cachedAt = sqlite3_column_int64(select, 5);
            rows.insert(row.idx, std::move(row));
        }
        sqlite3_finalize(select);
        // Groups of 100, the reading index's group open.
        QList<QPair<int, int>> list;
        const int open = 5100;
        // Yields 100 group headers, marked by -1, plus the 100 chapters of the open group, so 200
        // entries in all.
        for (int start = 0; start < kChapters; start += 100) {
            list.append({start, -1});
            if (start == open)
                for (int i = start; i < start + 100; ++i)
                    list.append({start, i});
        }
        // Headers are skipped, so only the open group's 100 titles are looked up, though all
        // 10,000 rows were loaded.
        for (const auto &entry : list)
            if (entry.second >= 0)
                benchmark::DoNotOptimize(rows.value(entry.second).title);
    }
    sqlite3_close(raw);
}

// ---- Word counts ----

void BM_CountWords(benchmark::State &state)
{
    Env &e = env();
    QHash<QString, QString> files;
    // Calling files() here keeps the writing of the texts out of the timed loop.
    for (const QString &path : e.files())
        files.insert(path + QStringLiteral("|0"), path);
    for (auto _ : state)
        benchmark::DoNotOptimize(countWordsInFiles(files));
}

void BM_CountWords_WcW(benchmark::State &state)
{
    Env &e = env();
    const QStringList files = e.files();
    for (auto _ : state) {
        QProcess wc;
        // One process receives all 2,000 paths as arguments, so its start-up cost is paid once per
        // pass and is part of the time.
        wc.start(QStringLiteral("wc"), QStringList{QStringLiteral("-w")} + files);
        wc.waitForFinished(-1);
        benchmark::DoNotOptimize(wc.readAllStandardOutput());
    }
}

} // namespace

// Fixed iteration counts give both sides of a pair the same number of passes. For the sync pair
// that means each side adds 100,000 chapter rows per run.
BENCHMARK(BM_SyncWrite)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_SyncWrite_RawSqlite)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_ListModel)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_ListModel_PlainSelectAndGroups)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_CountWords)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_CountWords_WcW)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    // The names here must match the registered function names, since the pairs are given as
    // strings.
    const int status = runBenchmarks(argc, argv,
                                     {{"BM_SyncWrite", "BM_SyncWrite_RawSqlite", 1.3},
                                      {"BM_ListModel", "BM_ListModel_PlainSelectAndGroups", 1.5},
                                      {"BM_CountWords", "BM_CountWords_WcW", 1.5}});
    // Deleting is harmless when no benchmark asked for the Env, as the pointer is then still null.
    delete g_env; // before the application goes
    return status;
}
