// The Books shelf on 5,000 books with progress rows and 40 categories: building the shelf list (visible rows,
// filters, sort, items) beside one raw query with the same join and order; and a stored section served by the
// repository, each case beside its plain baseline: read again (kept row, file in the page cache) beside a plain
// file read; read for the first time (a database job) beside the row through raw sqlite3 and the plain read;
// read again with its file dropped from the page cache beside a plain read of a file dropped the same way.
//
// Recorded (shared 8-core VM, load 5-10, wall time): sectionText took 98-196 µs against a plain read of 18-31 µs
// and a bare round trip of 24-42 µs; with the kept section rows (no database job) and the faster hand-over it
// takes 52-84 µs against 19-30 µs (2.4-2.8x), and the bare round trip 7-18 µs, the file still read on the
// storage thread. A file already in memory is now read in place, with no thread crossed: medians of 8
// interleaved repetitions 20.7-20.8 µs against 19.8-20.2 µs (1.02-1.05x), load 1.5.

#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/network/http_client.h"
#include "core/storage/book_storage.h"
#include "features/books/data/book_repository.h"
#include "features/books/data/book_shelf_queries.h"
#include "support/run_task.h"

#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include "bench_run.h"
#include "bench_settle.h"
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

constexpr int kBooks = 5000;
constexpr int kCategories = 40;

QTemporaryDir &scratch()
{
    static QTemporaryDir dir;
    return dir;
}

AppDatabase &shelf()
{
    static AppDatabase *db = [] {
        auto *made = new AppDatabase(scratch().filePath(QStringLiteral("books.sqlite")));
        runTask(made->runInTransaction([](SqlConnection &conn) {
            QRandomGenerator rng(7);
            const char *formats[] = {"epub", "pdf", "txt", "mobi", "docx"};
            for (int c = 0; c < kCategories; ++c)
                conn.execute(QStringLiteral("INSERT INTO library_categories (uuid, name, color, position, is_hidden, "
                                            "created_at) VALUES (?, ?, '#fff', ?, ?, 0)"),
                             {sqlText(QStringLiteral("cat-%1").arg(c)), sqlText(QStringLiteral("Category %1").arg(c)),
                              sqlInt(c), sqlBool(c == 0)});
            for (int b = 0; b < kBooks; ++b) {
                const QString key = QStringLiteral("local-%1").arg(b, 32, 10, QLatin1Char('0'));
                conn.execute(QStringLiteral("INSERT INTO user_books (book_key, title, format, section_count, source, "
                                            "created_at, last_read_at, reading_status) VALUES (?, ?, ?, ?, 'local', "
                                            "?, ?, ?)"),
                             {sqlText(key), sqlText(QStringLiteral("Book %1").arg(rng.bounded(100000))),
                              sqlText(QString::fromLatin1(formats[b % 5])), sqlInt(20 + b % 50),
                              sqlInt(1700000000 + rng.bounded(10000000)),
                              b % 4 == 0 ? SqlValue{} : sqlInt(1700000000 + rng.bounded(10000000)),
                              b % 3 == 0 ? sqlText(QStringLiteral("reading")) : SqlValue{}});
                conn.execute(QStringLiteral("INSERT INTO book_progresses (book_key, section_idx, scroll_pct, "
                                            "updated_at) VALUES (?, ?, 0.5, 0)"),
                             {sqlText(key), sqlInt(rng.bounded(20))});
                if (b % 2 == 0)
                    conn.execute(QStringLiteral("INSERT INTO book_categories (book_key, category_uuid, created_at) "
                                                "VALUES (?, ?, 0)"),
                                 {sqlText(key), sqlText(QStringLiteral("cat-%1").arg(b % kCategories))});
            }
        }));
        return made;
    }();
    return *db;
}

void BM_ShelfList(benchmark::State &state)
{
    BookShelfFilters filters;
    filters.sort = state.range(0) == 0 ? QStringLiteral("lastRead") : QStringLiteral("titleAZ");
    for (auto _ : state) {
        const QList<BookLibraryItem> items = runTask(
            shelf().run([filters](SqlConnection &conn) { return BookShelfQueries::shelfItems(conn, filters); }));
        benchmark::DoNotOptimize(items.size());
    }
    state.SetLabel(filters.sort.toStdString());
}

// Baseline: the rows and their progress in one query, ordered by SQLite, read into the same items.
void BM_ShelfList_OneSqlQuery(benchmark::State &state)
{
    const QString order = state.range(0) == 0
        ? QStringLiteral("b.last_read_at IS NULL, b.last_read_at DESC, b.created_at DESC")
        : QStringLiteral("LOWER(COALESCE(NULLIF(TRIM(b.custom_title), ''), b.title))");
    const QString sql = QStringLiteral(
        "SELECT b.*, p.book_key AS \"p.book_key\", p.section_idx AS \"p.section_idx\", p.scroll_pct AS \"p.scroll_pct\", "
        "p.tts_word_offset AS \"p.tts_word_offset\", p.updated_at AS \"p.updated_at\", "
        "p.client_updated_at AS \"p.client_updated_at\", p.synced_at AS \"p.synced_at\" FROM user_books b "
        "LEFT JOIN book_progresses p ON p.book_key = b.book_key WHERE b.book_key NOT IN (SELECT book_key FROM "
        "book_categories WHERE deleted_at IS NULL AND category_uuid IN (SELECT uuid FROM library_categories WHERE "
        "deleted_at IS NULL AND is_hidden = 1)) ORDER BY ") + order;
    for (auto _ : state) {
        const QList<BookLibraryItem> items = runTask(shelf().run([sql](SqlConnection &conn) {
            QList<BookLibraryItem> out;
            SqlConnection::StatementUse use = conn.prepare(sql);
            use->bindAll({});
            const UserBooksTable books;
            const BookProgressesTable progress;
            const StatementColumns bookColumns = books.statementColumns(use->raw());
            const StatementColumns progressColumns = progress.statementColumns(use->raw(), QStringLiteral("p"));
            while (use->step()) {
                std::optional<BookProgressLocal> p;
                if (!isSqlNull(use->column(use->columnCount() - 7)))
                    p = progress.readRow(use->raw(), progressColumns);
                out.append(bookLibraryItem(books.readRow(use->raw(), bookColumns), p));
            }
            return out;
        }));
        benchmark::DoNotOptimize(items.size());
    }
}

QString sectionText()
{
    QString text;
    for (int i = 0; i < 2000; ++i)
        text += QStringLiteral("A line of a stored section, long enough to be a paragraph of a novel. ");
    return text;
}

HttpClient &client()
{
    static HttpClient made;
    return made;
}

// A stored section of book `book` with its row; answers the key and the file's full path.
QPair<QString, QString> storedSection(int book)
{
    const QString key = QStringLiteral("local-%1").arg(book, 32, 10, QLatin1Char('0'));
    const QString path = runTask(BookStorage::write(key, 0, sectionText()));
    runTask(shelf().execute(QStringLiteral("INSERT OR REPLACE INTO book_sections (book_key, section_idx, title, "
                                           "content_path, is_downloaded, cached_at) VALUES (?, 0, 'One', ?, 1, 0)"),
                            {sqlText(key), sqlText(path)}));
    return {key, BookStorage::resolve(path)};
}

QString plainRead(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("section file not readable");
    return QString::fromUtf8(file.readAll());
}

// A section read again: its row kept by the repository, its file in the page cache.
void BM_SectionText(benchmark::State &state)
{
    static BookRepository repository(shelf(), client());
    const QString key = storedSection(1).first;
    for (auto _ : state)
        benchmark::DoNotOptimize(settle(repository.sectionText(key, 0)).text.size());
}

// Baseline: the same file read and decoded on the calling thread.
void BM_SectionText_PlainRead(benchmark::State &state)
{
    const QString path = storedSection(2).second;
    for (auto _ : state)
        benchmark::DoNotOptimize(plainRead(path).size());
}

// The sections the first reads take, one each: sections of one stored book, every one with its row and its file,
// written once before anything is timed. Each run of either side reads all of them in the same order, so both
// sides time the same work; a repository made for the run has read none of them.
constexpr int kFirstReadSections = 1000;

const QString &firstReadBook()
{
    static const QString key = [] {
        const QString made = QStringLiteral("local-%1").arg(9, 32, 10, QLatin1Char('0'));
        const QString text = sectionText();
        QList<QString> paths;
        for (int idx = 0; idx < kFirstReadSections; ++idx)
            paths.append(runTask(BookStorage::write(made, idx, text)));
        runTask(shelf().runInTransaction([made, paths](SqlConnection &conn) {
            for (int idx = 0; idx < paths.size(); ++idx)
                conn.execute(QStringLiteral("INSERT OR REPLACE INTO book_sections (book_key, section_idx, title, "
                                            "content_path, is_downloaded, cached_at) VALUES (?, ?, 'One', ?, 1, 0)"),
                             {sqlText(made), sqlInt(idx), sqlText(paths[idx])});
        }));
        return made;
    }();
    return key;
}

// The first reads of a book's sections, one each: the repository has read none of the book's rows, so the first
// read takes all of them from the database worker in the job that reads its file, and the others read only
// their files.
void BM_SectionText_FirstRead(benchmark::State &state)
{
    const QString &key = firstReadBook();
    BookRepository repository(shelf(), client());
    int idx = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(settle(repository.sectionText(key, idx++)).text.size());
}

// Baseline of a first read: the row through raw sqlite3 on the calling thread, then the plain read, of the same
// sections in the same order.
void BM_SectionText_FirstRead_RawRowAndRead(benchmark::State &state)
{
    const QByteArray rawKey = firstReadBook().toUtf8();
    sqlite3 *raw = nullptr;
    sqlite3_open_v2(QFile::encodeName(scratch().filePath(QStringLiteral("books.sqlite"))).constData(), &raw,
                    SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(raw, "SELECT content_path FROM book_sections WHERE book_key = ? AND section_idx = ?", -1,
                       &stmt, nullptr);
    int idx = 0;
    for (auto _ : state) {
        sqlite3_reset(stmt);
        sqlite3_bind_text(stmt, 1, rawKey.constData(), int(rawKey.size()), SQLITE_STATIC);
        sqlite3_bind_int(stmt, 2, idx++);
        if (sqlite3_step(stmt) != SQLITE_ROW) {
            state.SkipWithError("section row not found");
            break;
        }
        const QString stored = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
        benchmark::DoNotOptimize(plainRead(BookStorage::resolve(stored)).size());
    }
    sqlite3_finalize(stmt);
    sqlite3_close(raw);
}

// The sections the cold reads take: sections of one stored book, each with its row and its file, written and
// synced once before anything is timed and read once each, so that outside this process (the host's disk
// cache under a virtual machine, the device's own) they stand as any file that was read before. Both sides read
// the very same files in the same order, each dropped from the page cache just before it is read: every
// repetition of either side starts from the same cold state. A file written afresh for each repetition (as these
// benchmarks once did) was read back from wherever the write had just left it, a state neither side controls.
constexpr int kColdSections = 200;

struct ColdSections {
    QString key;
    QList<QString> paths; // full paths, in section order
};

const ColdSections &coldSections()
{
    static const ColdSections made = [] {
        ColdSections sections;
        sections.key = QStringLiteral("local-%1").arg(11, 32, 10, QLatin1Char('0'));
        const QString text = sectionText();
        QList<QString> stored;
        for (int idx = 0; idx < kColdSections; ++idx)
            stored.append(runTask(BookStorage::write(sections.key, idx, text)));
        runTask(shelf().runInTransaction([key = sections.key, stored](SqlConnection &conn) {
            for (int idx = 0; idx < stored.size(); ++idx)
                conn.execute(QStringLiteral("INSERT OR REPLACE INTO book_sections (book_key, section_idx, title, "
                                            "content_path, is_downloaded, cached_at) VALUES (?, ?, 'One', ?, 1, 0)"),
                             {sqlText(key), sqlInt(idx), sqlText(stored[idx])});
        }));
        for (const QString &path : stored) {
            sections.paths.append(BookStorage::resolve(path));
            // Synced and read back from the device once, so that no write of this run is still on its way there
            // (a file that will not drop fails the timed runs, which drop each one again).
            dropFromPageCache(QFile::encodeName(sections.paths.last()).constData());
            plainRead(sections.paths.last());
        }
        return sections;
    }();
    return made;
}

// Cold reads of both sides, paired: each iteration drops one file from the page cache and reads it through the
// repository (its row kept: a read again), drops it again and reads it plainly, the two in turn first from one
// iteration to the next. "Cold" means that none of the file's pages is in this system's page cache (dropped and
// checked, see dropFromPageCache); what lies below it (the host's cache under a virtual machine, the device's
// own) is outside the process's reach, so both reads of a pair meet it in the same state and under the same
// load moments apart. Each benchmark's time is its own side's reads alone (manual time), and "paired_ratio" is
// the repository's reads over the plain reads of the same run: timed in separate runs, the two sides met a
// shared disk at different moments, and their ratio swung by more than the target measures.
void coldPair(benchmark::State &state, bool timeRepository)
{
    const ColdSections &sections = coldSections();
    static BookRepository repository(shelf(), client());
    // Every row is kept before the clock starts: each timed read is a read again.
    for (int idx = 0; idx < kColdSections; ++idx)
        runTask(repository.sectionText(sections.key, idx));
    int idx = 0;
    double repositoryTotal = 0;
    double plainTotal = 0;
    for (auto _ : state) {
        const int section = idx % kColdSections;
        const QString &path = sections.paths[section];
        double repositorySeconds = 0;
        double plainSeconds = 0;
        for (int turn = 0; turn < 2; ++turn) {
            const bool repositoryTurn = (turn == 0) == (idx % 2 == 0);
            if (!dropFromPageCache(QFile::encodeName(path).constData())) {
                state.SkipWithError("the file could not be dropped from the page cache");
                return;
            }
            const auto start = std::chrono::steady_clock::now();
            if (repositoryTurn)
                benchmark::DoNotOptimize(settle(repository.sectionText(sections.key, section)).text.size());
            else
                benchmark::DoNotOptimize(plainRead(path).size());
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            (repositoryTurn ? repositorySeconds : plainSeconds) = seconds;
        }
        state.SetIterationTime(timeRepository ? repositorySeconds : plainSeconds);
        repositoryTotal += repositorySeconds;
        plainTotal += plainSeconds;
        ++idx;
    }
    // The two sides of the same pairs: the repository's reads over the plain reads of this very run.
    if (plainTotal > 0)
        state.counters["paired_ratio"] = repositoryTotal / plainTotal;
}

// A section read again whose file is no longer in the page cache: the kept row, the file from the disk.
void BM_SectionText_ColdFile(benchmark::State &state)
{
    coldPair(state, true);
}

// Baseline: the plain read of the same files, each dropped from the page cache the same way, paired as above.
void BM_SectionText_ColdFile_PlainRead(benchmark::State &state)
{
    coldPair(state, false);
}

// One database-worker round trip with no work in it: what a first read of a section (its row and file in one
// job) adds to the plain read. A section read again skips it and only hops to the storage thread.
void BM_SectionText_RoundTrip(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(settle(shelf().select(QStringLiteral("SELECT 1"))).size());
}

// The floor under that round trip: the least a hand-over to another thread and the answer posted back to this
// thread's event loop cost with Qt, a worker of a condition variable and a queued call and nothing else, waited
// for as the round trip above is.
void BM_QtThreadRoundTrip(benchmark::State &state)
{
    std::mutex mutex;
    std::condition_variable wake;
    int jobs = 0;
    bool quit = false;
    bool answered = false;
    std::thread worker([&] {
        for (;;) {
            std::unique_lock lock(mutex);
            wake.wait(lock, [&] { return jobs > 0 || quit; });
            if (quit)
                return;
            --jobs;
            lock.unlock();
            QMetaObject::invokeMethod(QCoreApplication::instance(), [&answered] { answered = true; },
                                      Qt::QueuedConnection);
        }
    });
    for (auto _ : state) {
        answered = false;
        {
            std::lock_guard lock(mutex);
            ++jobs;
        }
        wake.notify_one();
        while (!answered)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    {
        std::lock_guard lock(mutex);
        quit = true;
    }
    wake.notify_one();
    worker.join();
}

} // namespace

BENCHMARK(BM_ShelfList)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShelfList_OneSqlQuery)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SectionText)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SectionText_PlainRead)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SectionText_FirstRead)->Unit(benchmark::kMicrosecond)->Iterations(kFirstReadSections);
BENCHMARK(BM_SectionText_FirstRead_RawRowAndRead)->Unit(benchmark::kMicrosecond)->Iterations(kFirstReadSections);
BENCHMARK(BM_SectionText_ColdFile)->Unit(benchmark::kMicrosecond)->Iterations(kColdSections)->UseManualTime();
BENCHMARK(BM_SectionText_ColdFile_PlainRead)->Unit(benchmark::kMicrosecond)->Iterations(kColdSections)->UseManualTime();
BENCHMARK(BM_SectionText_RoundTrip)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QtThreadRoundTrip)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    qputenv("VELMORA_DATA_DIR", scratch().path().toUtf8());
    QCoreApplication app(argc, argv);
    BookStorage::setRootForTests(scratch().filePath(QStringLiteral("books")));
    return runBenchmarks(argc, argv,
                         {{"BM_ShelfList/0", "BM_ShelfList_OneSqlQuery/0", 1.5},
                          {"BM_ShelfList/1", "BM_ShelfList_OneSqlQuery/1", 1.5},
                          {"BM_SectionText", "BM_SectionText_PlainRead", 1.2},
                          {"BM_SectionText_FirstRead", "BM_SectionText_FirstRead_RawRowAndRead", 1.2},
                          // The cold read's verdict is the paired one: the two benchmarks' times come from runs
                          // at different moments of a shared disk, and are reported beside it.
                          {"BM_SectionText_ColdFile", "", 1.2, "paired_ratio"},
                          {"BM_SectionText_ColdFile", "BM_SectionText_ColdFile_PlainRead", 0},
                          {"BM_SectionText_RoundTrip", "BM_QtThreadRoundTrip", 0}});
}
