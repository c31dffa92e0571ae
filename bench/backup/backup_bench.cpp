// A generated library (by default 2,000 novels with 50 chapter files each, 200 books, every backed-up table
// filled; VELMORA_BACKUP_BENCH_SCALE divides it) exported into one archive, beside `zip -6 -r` of the same files
// plus `sqlite3 -json` of the same tables; and the archive restored into an empty data directory, beside `unzip`
// of the zip plus raw sqlite3 inserts of those JSON rows. Each run's counter is what it added to the process's
// peak resident memory; since that peak only grows, compare it across scales with one benchmark per process
// (--benchmark_filter). BM_Restore_OneLongRow restores an archive whose table entry is one row of N MB (refused
// at the line limit), and BM_NdjsonLines_OneLongRow splits such a row fed in 256 KiB pieces with a limit above
// it: both should grow with N, not with its square.

#include "features/backup/backup_fixture.h"

#include "core/database/database_service.h"
#include "core/storage/app_paths.h"
#include "features/backup/data/backup_zip.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>

#include "bench_run.h"
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/resource.h>

namespace {

// The raw restore inserts in this order. Each name goes unescaped into SQL text and becomes the
// name of a JSON file, so the dump and the inserts must both read this one list.
const char *const kTables[] = {"novels", "chapters", "reading_progress", "bookmarks", "highlights", "chapter_notes",
                               "saved_words", "library_categories", "novel_categories", "daily_stats", "daily_hour_stats",
                               "cultivation_days", "cultivation_credits", "achievement_unlocks", "achievement_days",
                               "achievement_counters", "source_favorites", "user_books", "book_sections", "book_progresses",
                               "book_categories", "novel_cast_members", "speaker_overrides", "novel_glossary_terms",
                               "character_notes", "reader_prefs"};
// These are paths relative to the installation's root. zip runs with that root as its working
// directory and stores them as they stand, so unzip -d puts the files back in the same places.
const char *const kFolders[] = {"chapters", "books", "novel_covers", "character_portraits", "reader_bg", "reader_fonts"};

// The installations live in the benchmark's scratch folder in the system's temporary folder (the full
// library's files take about 0.6 GB there); each is removed with its object.
QString scratch()
{
    return QString::fromStdString(benchScratchDir("backup", "VELMORA_BACKUP_BENCH_DIR"));
}

// Unset, unreadable, zero and negative values all give 1. A scale of 4 gives 2000 / 4 = 500 novels
// and 200 / 4 = 50 books; since the division drops the remainder, a scale above 200 leaves no
// generated books.
int scale()
{
    const int s = qEnvironmentVariableIntValue("VELMORA_BACKUP_BENCH_SCALE");
    return s > 0 ? s : 1;
}

qint64 peakRssKb()
{
    // RUSAGE_SELF leaves out child processes, so memory used by zip, unzip or sqlite3 is not in
    // this figure. On Linux ru_maxrss is in kilobytes.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Waits without a time limit. On failure the state is already marked with the program's error
// text, so the caller only has to leave its loop.
bool run(const QString &program, const QStringList &args, const QString &dir, benchmark::State &state)
{
    QProcess process;
    process.setWorkingDirectory(dir);
    process.start(program, args);
    if (!process.waitForFinished(-1) || process.exitCode() != 0) {
        state.SkipWithError((program + QStringLiteral(" failed: ") + QString::fromUtf8(process.readAllStandardError())).toStdString().c_str());
        return false;
    }
    return true;
}

// The constructor builds all that the export and restore benchmarks read: first the rows, then the
// files those rows name, then the archive and the baselines' copies. The callers take it before
// their loops, so none of this is timed.
struct Library
{
    BackupInstall lib{scratch()};
    QString archive;
    QString zip;
    QString jsonDir;

    Library()
    {
        fillLibrary(lib);
        const int novels = 2000 / scale();
        const int chapters = 50;
        const int books = 200 / scale();
        const QByteArray text = QByteArray("The lantern swung over the salt road while the keeper counted the tide. ").repeated(20);
        // At full scale this is 2000 * 54 + 200 * 11 = 110,200 inserts. One transaction commits
        // them once instead of once per statement.
        runTask(lib.db->runInTransaction([&](SqlConnection &conn) {
            for (int n = 0; n < novels; ++n) {
                const QString key = QStringLiteral("site:n%1").arg(n);
                // The dragon is a surrogate pair in a QString and four bytes in UTF-8, so titles
                // exercise more than plain ASCII on their way through both formats.
                conn.execute(QStringLiteral("INSERT INTO novels (novel_key, title, author, added_at, last_read_at, tags, synopsis) "
                                            "VALUES (?, ?, 'Ann', 1700000000, ?, '[\"a\"]', 'A tale of the road')"),
                             {key, QStringLiteral("Novel %1 🐉").arg(n), qint64(1700000000 + n)});
                // The content path must match the file written further down: chapter 3 of novel 7
                // is stored as site_n7/3.txt and lies in chapters/site_n7/3.txt. The folder has an
                // underscore where the key has a colon.
                for (int c = 0; c < chapters; ++c)
                    conn.execute(QStringLiteral("INSERT INTO chapters (novel_key, idx, title, content_path, is_downloaded, cached_at) "
                                                "VALUES (?, ?, ?, ?, 1, 1700000000)"),
                                 {key, qint64(c), QStringLiteral("Chapter %1").arg(c), QStringLiteral("site_n%1/%2.txt").arg(n).arg(c)});
                // Progress, bookmark and highlight point at chapters 3, 1 and 2, so the chapter
                // count must stay at 4 or more for them to name existing rows.
                conn.execute(QStringLiteral("INSERT INTO reading_progress (novel_key, chapter_idx, scroll_percent, updated_at) VALUES (?, 3, 0.5, 1700000100)"),
                             {key});
                conn.execute(QStringLiteral("INSERT INTO bookmarks (novel_key, chapter_idx, scroll_percent, label, created_at, uuid) "
                                            "VALUES (?, 1, 0.2, 'mark', 1700000200, ?)"),
                             {key, QStringLiteral("bm-%1").arg(n)});
                conn.execute(QStringLiteral("INSERT INTO highlights (novel_key, chapter_idx, start_offset, end_offset, color, note, created_at, snippet, uuid) "
                                            "VALUES (?, 2, 1, 9, 'yellow', '', 1700000300, 'lantern', ?)"),
                             {key, QStringLiteral("hl-%1").arg(n)});
            }
            for (int b = 0; b < books; ++b) {
                const QString key = QStringLiteral("book:b%1").arg(b);
                conn.execute(QStringLiteral("INSERT INTO user_books (book_key, title, format, created_at, custom_tags) VALUES (?, ?, 'epub', 1700000000, '[]')"),
                             {key, QStringLiteral("Book %1").arg(b)});
                // The ten sections here and the ten files per book written below must stay equal
                // in number, or rows and files no longer pair up.
                for (int s = 0; s < 10; ++s)
                    conn.execute(QStringLiteral("INSERT INTO book_sections (book_key, section_idx, title, content_path, is_downloaded, cached_at) "
                                                "VALUES (?, ?, 'S', ?, 1, 1700000000)"),
                                 {key, qint64(s), QStringLiteral("book_b%1/sections/%2.txt").arg(b).arg(s)});
            }
        }));
        for (int n = 0; n < novels; ++n) {
            const QString dir = lib.path(QStringLiteral("chapters/site_n%1").arg(n));
            QDir().mkpath(dir);
            for (int c = 0; c < chapters; ++c) {
                QFile f(dir + QStringLiteral("/%1.txt").arg(c));
                f.open(QIODevice::WriteOnly);
                f.write(text);
                // The number at the end makes each of these chapter files different: novel 3,
                // chapter 7 ends in 307. It stays unique while there are at most 100 chapters per
                // novel.
                f.write(QByteArray::number(n * 100 + c));
            }
        }
        for (int b = 0; b < books; ++b) {
            const QString dir = lib.path(QStringLiteral("books/book_b%1/sections").arg(b));
            QDir().mkpath(dir);
            for (int s = 0; s < 10; ++s) {
                QFile f(dir + QStringLiteral("/%1.txt").arg(s));
                f.open(QIODevice::WriteOnly);
                // Four copies of the 1,440-byte text make a section of 5,760 bytes.
                f.write(text.repeated(4));
            }
        }
        // The archive, the zip and the JSON folder sit in the installation's root but outside
        // kFolders, so zip does not pack them along with the library.
        archive = lib.exportTo(lib.path(QStringLiteral("once.ondrelbak")));
        // The baselines' own copy: the files zipped, the tables as JSON.
        jsonDir = lib.path(QStringLiteral("json"));
        QDir().mkpath(jsonDir);
        zip = lib.path(QStringLiteral("once.zip"));
        QStringList zipArgs{QStringLiteral("-6"), QStringLiteral("-r"), QStringLiteral("-q"), zip};
        for (const char *folder : kFolders)
            zipArgs << QString::fromLatin1(folder);
        QProcess zipper;
        zipper.setWorkingDirectory(lib.dir.path());
        zipper.start(QStringLiteral("zip"), zipArgs);
        zipper.waitForFinished(-1);
        sqliteJson(jsonDir);
    }

    // `sqlite3 -json` of every table into <dir>/<table>.json, one process.
    bool sqliteJson(const QString &dir, benchmark::State *state = nullptr)
    {
        // Each table adds an .output line and a SELECT, so one process writes all the files in
        // turn. The two-argument arg() fills both uses of %2 in one pass, and a percent sign in
        // the folder's path is not taken for a placeholder.
        QString script;
        for (const char *table : kTables)
            script += QStringLiteral(".output %1/%2.json\nSELECT * FROM \"%2\";\n").arg(dir, QLatin1String(table));
        QProcess process;
        process.start(QStringLiteral("sqlite3"), {QStringLiteral("-json"), lib.db->filePath()});
        process.write(script.toUtf8());
        // The shell reads its script from standard input and ends at end of file. Without this
        // close it would keep waiting for input, and the unlimited wait below would not return.
        process.closeWriteChannel();
        process.waitForFinished(-1);
        // Only the timed caller passes a state; the constructor calls this without one.
        if (process.exitCode() != 0 && state)
            state->SkipWithError("sqlite3 -json failed");
        return process.exitCode() == 0;
    }
};

// Made on first use, gone before the application object (its folder of generated files with it).
std::unique_ptr<Library> &libraryHolder()
{
    static std::unique_ptr<Library> made;
    return made;
}

// Built on the first call, so a filter that selects only the long-row benchmarks does not pay for
// generating the library.
Library &library()
{
    if (!libraryHolder())
        libraryHolder() = std::make_unique<Library>();
    return *libraryHolder();
}

// An empty installation: its database made (and migrated) before the clock runs.
struct EmptyInstall
{
    // Held by pointer so that a loop can destroy the installation at a chosen point, while the
    // clock is paused, rather than at the end of the scope.
    std::unique_ptr<BackupInstall> install = std::make_unique<BackupInstall>(scratch());
};

void BM_Export(benchmark::State &state)
{
    Library &lib = library();
    // Read after library(), so the memory used to generate the library is already part of the
    // starting peak. Iterations that stay below that peak leave the counter at 0.
    const qint64 before = peakRssKb();
    for (auto _ : state) {
        const QString target = lib.lib.path(QStringLiteral("bench.ondrelbak"));
        const QString done = lib.lib.exportTo(target);
        // Cleaning up is off the clock and leaves no archive from this iteration for the next one
        // to meet.
        state.PauseTiming();
        QFile::remove(done);
        QDir(lib.lib.path(QStringLiteral("job"))).removeRecursively();
        state.ResumeTiming();
    }
    state.counters["peak_rss_growth_kb"] = double(peakRssKb() - before);
}

void BM_Export_ZipAndSqliteJson(benchmark::State &state)
{
    Library &lib = library();
    const QString out = lib.lib.path(QStringLiteral("base.zip"));
    const QString json = lib.lib.path(QStringLiteral("base-json"));
    QDir().mkpath(json);
    QStringList args{QStringLiteral("-6"), QStringLiteral("-r"), QStringLiteral("-q"), out};
    for (const char *folder : kFolders)
        args << QString::fromLatin1(folder);
    for (auto _ : state) {
        // The two halves run one after the other, and the dump is skipped when zip fails. Both
        // have marked the state by then, so a break is enough. The JSON files are simply
        // overwritten in the next iteration.
        if (!run(QStringLiteral("zip"), args, lib.lib.dir.path(), state) || !lib.sqliteJson(json, &state))
            break;
        state.PauseTiming();
        // zip updates an archive that already exists, so a file left here would turn the next
        // iteration into an update instead of a fresh pack.
        QFile::remove(out);
        state.ResumeTiming();
    }
}

void BM_Restore(benchmark::State &state)
{
    Library &lib = library();
    const qint64 before = peakRssKb();
    for (auto _ : state) {
        state.PauseTiming();
        EmptyInstall empty;
        state.ResumeTiming();
        empty.install->restoreFrom(lib.archive, BackupRestoreMode::merge, true);
        state.PauseTiming();
        // The empty installation goes first and the library is activated after it, so later users
        // of library() find it active again. The raw restore below keeps the same order.
        empty.install.reset();
        lib.lib.activate();
        state.ResumeTiming();
    }
    state.counters["peak_rss_growth_kb"] = double(peakRssKb() - before);
}

// The JSON rows of one table inserted through prepared statements in one transaction.
bool insertRows(sqlite3 *db, const QString &table, const QJsonArray &rows)
{
    // A table without rows has no first row to take the column names from, and nothing to insert.
    if (rows.isEmpty())
        return true;
    // SELECT * gives each row of a table the same keys, nulls included, so the first row speaks
    // for all. keys() sorts them, which does no harm because values are looked up by name.
    const QStringList columns = rows.first().toObject().keys();
    QStringList marks;
    for (qsizetype i = 0; i < columns.size(); ++i)
        marks << QStringLiteral("?");
    // For columns a and b of table t this gives INSERT OR REPLACE INTO "t" ("a","b") VALUES (?,?).
    // A row whose key is already in the database is replaced instead of failing.
    const QByteArray sql = QStringLiteral("INSERT OR REPLACE INTO \"%1\" (\"%2\") VALUES (%3)")
                               .arg(table, columns.join(QStringLiteral("\",\"")), marks.join(QLatin1Char(',')))
                               .toUtf8();
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &statement, nullptr) != SQLITE_OK)
        return false;
    for (const QJsonValue &row : rows) {
        const QJsonObject object = row.toObject();
        for (int i = 0; i < columns.size(); ++i) {
            const QJsonValue v = object.value(columns[i]);
            // SQLite numbers its parameters from 1, hence i + 1. A JSON number is bound as an
            // integer only if it is whole: 3 passes the comparison, while 0.5 makes toInteger()
            // return 0, differs from it and is bound as a double.
            if (v.isNull())
                sqlite3_bind_null(statement, i + 1);
            else if (v.isDouble() && v.toDouble() == double(v.toInteger()))
                sqlite3_bind_int64(statement, i + 1, v.toInteger());
            else if (v.isDouble())
                sqlite3_bind_double(statement, i + 1, v.toDouble());
            else {
                const QByteArray text = v.toString().toUtf8();
                // SQLITE_TRANSIENT makes SQLite copy the bytes. The copy is needed because text is
                // destroyed at the end of this block, before the step below reads the value.
                sqlite3_bind_text(statement, i + 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
            }
        }
        sqlite3_step(statement);
        // A reset keeps the old bindings, but the loop binds every column for each row, so no
        // value carries over from the row before.
        sqlite3_reset(statement);
    }
    sqlite3_finalize(statement);
    return true;
}

void BM_Restore_UnzipAndRawInserts(benchmark::State &state)
{
    Library &lib = library();
    for (auto _ : state) {
        state.PauseTiming();
        EmptyInstall empty;
        const QString dbPath = empty.install->db->filePath();
        state.ResumeTiming();
        // With -o unzip overwrites without asking; a question on its standard input would stall
        // the unlimited wait.
        if (!run(QStringLiteral("unzip"), {QStringLiteral("-q"), QStringLiteral("-o"), lib.zip, QStringLiteral("-d"), empty.install->dir.path()},
                 empty.install->dir.path(), state))
            break;
        sqlite3 *db = nullptr;
        sqlite3_open(QFile::encodeName(dbPath).constData(), &db);
        // This transaction spans all the tables. insertRows neither begins nor commits, so it
        // relies on its caller for that.
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        for (const char *table : kTables) {
            QFile file(lib.jsonDir + QLatin1Char('/') + QLatin1String(table) + QStringLiteral(".json"));
            file.open(QIODevice::ReadOnly);
            insertRows(db, QString::fromLatin1(table), QJsonDocument::fromJson(file.readAll()).array());
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        // The raw connection is closed before the installation and its folder are destroyed.
        sqlite3_close(db);
        state.PauseTiming();
        empty.install.reset();
        lib.lib.activate();
        state.ResumeTiming();
    }
}

// An archive whose novels entry is one row of `megabytes` MB and no line end (a few hundred KB on disk).
QString longRowArchive(const QString &dir, int megabytes)
{
    const QString path = dir + QStringLiteral("/long-row-%1.ondrelbak").arg(megabytes);
    if (QFileInfo::exists(path))
        return path;
    BackupZipWriter writer(path);
    writer.beginEntry(QStringLiteral("data/novels.ndjson"), std::nullopt);
    // The ten bytes open an object and a string that are never closed, so the entry holds no
    // complete row however far it is read.
    writer.write("{\"title\":\"", 10);
    const QByteArray chunk(1 << 20, 'a');
    for (int i = 0; i < megabytes; ++i)
        writer.write(chunk.constData(), chunk.size());
    writer.endEntry();
    const QByteArray manifest = R"({"formatVersion":1,"createdAt":"2025-03-01T08:15:30.000Z"})";
    writer.beginEntry(QStringLiteral("manifest.json"), manifest.size());
    writer.write(manifest.constData(), manifest.size());
    writer.endEntry();
    writer.close();
    return path;
}

void BM_Restore_OneLongRow(benchmark::State &state)
{
    QTemporaryDir dir(scratch() + QStringLiteral("/long-XXXXXX"));
    const QString archive = longRowArchive(dir.path(), int(state.range(0)));
    EmptyInstall empty;
    for (auto _ : state) {
        // Here the exception is the expected result and a normal return is the failure. One empty
        // installation serves all iterations.
        try {
            empty.install->restoreFrom(archive, BackupRestoreMode::merge, true);
            state.SkipWithError("the long row was not refused");
            break;
        } catch (const BackupException &) {
        }
    }
    // The product is taken before the shift: 3 iterations of 40 MB give 120 << 20 = 125,829,120
    // bytes.
    state.SetBytesProcessed(state.iterations() * state.range(0) << 20);
}

void BM_NdjsonLines_OneLongRow(benchmark::State &state)
{
    const qint64 size = state.range(0) << 20;
    const QByteArray piece(256 << 10, 'a');
    for (auto _ : state) {
        qint64 rows = 0;
        // The whole row is 10 + size + 2 bytes, four below this limit of size + 16, so it must be
        // accepted.
        BackupNdjsonLines lines(QStringLiteral("data/novels.ndjson"), size + 16, [&](const QJsonObject &) { ++rows; });
        lines.feed("{\"title\":\"", 10);
        // Each size in MB is a whole number of 256 KiB pieces, 160 of them for 40 MB, so exactly
        // size bytes are fed.
        for (qint64 fed = 0; fed < size; fed += piece.size())
            lines.feed(piece.constData(), piece.size());
        lines.feed("\"}", 2);
        // No line end was fed, so this call is what marks the end of the row.
        lines.finish();
        benchmark::DoNotOptimize(rows);
    }
    state.SetBytesProcessed(state.iterations() * size);
}

// Real time is compared because the baselines work in child processes, whose CPU time does not
// show up in this process's own.
BENCHMARK(BM_Export)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Export_ZipAndSqliteJson)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Restore)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Restore_UnzipAndRawInserts)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Restore_OneLongRow)->Arg(40)->Arg(80)->Arg(300)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NdjsonLines_OneLongRow)->Arg(40)->Arg(80)->Arg(300)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    // Qt picks its platform plugin when the application object is made, so this must come first.
    // It lets the benchmark run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int status = runBenchmarks(argc, argv,
                                     {{"BM_Export", "BM_Export_ZipAndSqliteJson", 1.3},
                                      {"BM_Restore", "BM_Restore_UnzipAndRawInserts", 1.5},
                                      // 7.5 times the row: about 7.5 times the time, where splitting that
                                      // rescanned the row would take about 56.
                                      {"BM_Restore_OneLongRow/300", "BM_Restore_OneLongRow/40", 0},
                                      {"BM_NdjsonLines_OneLongRow/300", "BM_NdjsonLines_OneLongRow/40", 0}});
    libraryHolder().reset();
    return status;
}
