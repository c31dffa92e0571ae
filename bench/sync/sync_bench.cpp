// The apply of one pulled answer of a large library: 2,000 novels with their places, 20,000 highlights and
// 5,000 bookmarks, on a fresh device (the first pull after signing in). The subject is the sync's apply on the
// database worker; the baseline writes the same rows, read from the same decoded answer, through the sqlite3
// API with prepared statements in one transaction.

#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/schema.h"
#include "features/auth/data/library_sync_apply.h"
#include "support/run_task.h"

#include "bench_databases.h"
#include "bench_run.h"
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

namespace {

// One answer holds 2,000 novels, 2,000 places, 20,000 highlights and 5,000 bookmarks: the 29,000
// items both benchmarks report per iteration.
constexpr int kNovels = 2000;
constexpr int kHighlights = 20000;
constexpr int kBookmarks = 5000;

// Made on the first call, which is main's, and removed with its contents when the process exits
// normally. Both databases are given this one folder.
QTemporaryDir &scratch()
{
    static QTemporaryDir dir;
    return dir;
}

// A larger argument gives a later stamp, always on a whole second. The text is in UTC and says so,
// so secsOf reads back the same second whatever the machine's time zone.
QString stampAt(int secs)
{
    return QDateTime::fromSecsSinceEpoch(1767225600 + secs, Qt::UTC).toString(Qt::ISODateWithMs);
}

// Built once and handed out by reference, so the subject and the baseline decode the very same
// values.
const QJsonObject &answer()
{
    static const QJsonObject made = [] {
        QJsonArray library;
        QJsonArray progress;
        QJsonArray highlights;
        QJsonArray bookmarks;
        // Chapter counts run from 120 to 419, so the chapter indexes below, all taken modulo 120,
        // stay inside every novel.
        for (int i = 0; i < kNovels; ++i) {
            const QString key = QStringLiteral("src:novel-%1").arg(i);
            library.append(QJsonObject{{"novel_key", key},
                                       {"title", QStringLiteral("A Novel of Usual Length, Volume %1").arg(i)},
                                       {"author", QStringLiteral("Author %1").arg(i % 97)},
                                       {"cover_url", QStringLiteral("https://covers.example/%1.jpg").arg(i)},
                                       {"source_url", QStringLiteral("https://source.example/novel/%1").arg(i)},
                                       {"status", "ongoing"},
                                       {"synopsis", QStringLiteral("A synopsis of a few sentences. ").repeated(6)},
                                       {"chapter_count", 120 + i % 300},
                                       {"tags", QJsonArray{"Fantasy", "Adventure"}},
                                       {"added_at", stampAt(i)},
                                       {"last_read_at", stampAt(1000 + i)}});
            progress.append(QJsonObject{{"novel_key", key},
                                        {"chapter_index", i % 120},
                                        {"scroll_percent", (i % 100) / 100.0},
                                        {"client_updated_at", stampAt(2000 + i)},
                                        {"updated_at", stampAt(2001 + i)}});
        }
        // Taking i modulo kNovels gives each novel ten highlights. Highlight 7,123 falls on novel
        // 1,123, chapter 43, offsets 2,123 to 2,203, with an empty note, since only every fourth
        // one has text.
        for (int i = 0; i < kHighlights; ++i)
            highlights.append(QJsonObject{{"uuid", QStringLiteral("h-%1").arg(i)},
                                          {"novel_key", QStringLiteral("src:novel-%1").arg(i % kNovels)},
                                          {"chapter_index", i % 120},
                                          {"start_offset", i % 5000},
                                          {"end_offset", i % 5000 + 80},
                                          {"color", "yellow"},
                                          {"note", i % 4 == 0 ? QStringLiteral("A short note.") : QString()},
                                          {"snippet", QStringLiteral("The passage the reader marked, about eighty characters of the chapter.")},
                                          {"created_at", stampAt(3000 + i)},
                                          {"client_updated_at", stampAt(3000 + i)},
                                          {"updated_at", stampAt(3001 + i)}});
        // 5,000 bookmarks over 2,000 novels do not divide evenly: novels 0 to 999 get three each,
        // the others two.
        for (int i = 0; i < kBookmarks; ++i)
            bookmarks.append(QJsonObject{{"uuid", QStringLiteral("b-%1").arg(i)},
                                         {"novel_key", QStringLiteral("src:novel-%1").arg(i % kNovels)},
                                         {"chapter_index", i % 120},
                                         {"scroll_percent", (i % 100) / 100.0},
                                         {"label", QStringLiteral("Bookmark %1").arg(i)},
                                         {"created_at", stampAt(4000 + i)},
                                         {"client_updated_at", stampAt(4000 + i)},
                                         {"updated_at", stampAt(4001 + i)}});
        return QJsonObject{{"library", library}, {"progress", progress}, {"highlights", highlights}, {"bookmarks", bookmarks}};
    }();
    return made;
}

// sqlite3_exec runs the statements in turn from the one string. Both benchmarks use it before each
// iteration, so the rows of the previous one do not turn inserts into conflicts.
const char *const kClear = "DELETE FROM novels; DELETE FROM reading_progress; DELETE FROM highlights; DELETE FROM bookmarks;";

AppDatabase &generatedDb()
{
    return benchAppDatabase(scratch().path());
}

sqlite3 *rawDb()
{
    return benchRawDatabase(scratch().path());
}

// The database and the answer are fetched before the loop, which keeps their making out of the
// measured time. Every iteration starts with the four tables emptied, as on a device that has
// never pulled.
void BM_ApplyPulledLibrary_Sync(benchmark::State &state)
{
    AppDatabase &db = generatedDb();
    const QJsonObject &response = answer();
    SyncApplyContext context;
    context.nowUtc = QDateTime::currentDateTimeUtc();
    for (auto _ : state) {
        // Deleting the rows of the iteration before is not part of a first pull, so the clock
        // stands still for it.
        state.PauseTiming();
        runTask(db.run([](SqlConnection &conn) { sqlite3_exec(conn.handle(), kClear, nullptr, nullptr, nullptr); }));
        state.ResumeTiming();
        // The lambda may capture by reference because runTask comes back only with the task's
        // result, while the answer and the context are still alive.
        const SyncApplyOutcome outcome = runTask(db.runInTransaction(
            [&response, &context](SqlConnection &conn) { return applyLibrarySections(conn, response, context); }));
        // Uses the result, so the compiler cannot treat it as unneeded.
        benchmark::DoNotOptimize(outcome.growths.size());
    }
    state.SetItemsProcessed(state.iterations() * (2 * kNovels + kHighlights + kBookmarks));
}

// The baseline reads each field from the decoded answer as the apply must, and writes it with one prepared
// statement per table.
struct Prepared {
    // Owned by this object and finalized in its destructor. Do not copy a Prepared: both copies
    // would finalize the same statement.
    sqlite3_stmt *stmt = nullptr;
    Prepared(sqlite3 *db, const char *sql) { sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr); }
    ~Prepared() { sqlite3_finalize(stmt); }
    // Indexes count from 1, as sqlite's do. SQLITE_TRANSIENT makes sqlite take its own copy,
    // needed because the bytes are gone when this method returns. A missing or null string is
    // bound as empty text, not as NULL.
    void text(int index, const QString &value)
    {
        const QByteArray bytes = value.toUtf8();
        sqlite3_bind_text(stmt, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
    }
    void integer(int index, qint64 value) { sqlite3_bind_int64(stmt, index, value); }
    void real(int index, double value) { sqlite3_bind_double(stmt, index, value); }
    // The reset makes the statement ready for the next row but keeps its bound values, so a caller
    // must bind every parameter for each row or the previous row's value is written again.
    void run()
    {
        sqlite3_step(stmt);
        sqlite3_reset(stmt);
    }
};

// The way back from stampAt: the ISO text in a field becomes the whole seconds the tables store.
qint64 secsOf(const QJsonValue &value)
{
    return QDateTime::fromString(value.toString(), Qt::ISODateWithMs).toSecsSinceEpoch();
}

void BM_ApplyPulledLibrary_RawSqlite(benchmark::State &state)
{
    sqlite3 *db = rawDb();
    const QJsonObject &response = answer();
    for (auto _ : state) {
        state.PauseTiming();
        sqlite3_exec(db, kClear, nullptr, nullptr, nullptr);
        state.ResumeTiming();
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        {
            // new_chapter_count is a literal 0, so the twelve columns take only eleven parameters
            // and status is number 8, not 9. The keys are distinct and the table was just cleared,
            // so the conflict clause is checked but not taken.
            Prepared novel(db, "INSERT INTO novels (novel_key, title, author, cover_url, source_url, synopsis, chapter_count, "
                               "new_chapter_count, status, tags, added_at, last_read_at) VALUES (?, ?, ?, ?, ?, ?, ?, 0, ?, ?, ?, ?) "
                               "ON CONFLICT(novel_key) DO UPDATE SET title = excluded.title");
            for (const QJsonValue &value : response.value(QLatin1String("library")).toArray()) {
                const QJsonObject e = value.toObject();
                novel.text(1, e.value(QLatin1String("novel_key")).toString());
                novel.text(2, e.value(QLatin1String("title")).toString().trimmed());
                novel.text(3, e.value(QLatin1String("author")).toString().trimmed());
                novel.text(4, e.value(QLatin1String("cover_url")).toString().trimmed());
                novel.text(5, e.value(QLatin1String("source_url")).toString().trimmed());
                novel.text(6, e.value(QLatin1String("synopsis")).toString().trimmed());
                novel.integer(7, e.value(QLatin1String("chapter_count")).toInteger());
                novel.text(8, e.value(QLatin1String("status")).toString().trimmed());
                // The tags go into one text column as compact JSON, such as
                // ["Fantasy","Adventure"].
                novel.text(9, QString::fromUtf8(QJsonDocument(e.value(QLatin1String("tags")).toArray()).toJson(QJsonDocument::Compact)));
                novel.integer(10, secsOf(e.value(QLatin1String("added_at"))));
                novel.integer(11, secsOf(e.value(QLatin1String("last_read_at"))));
                novel.run();
            }
            Prepared place(db, "INSERT INTO reading_progress (novel_key, chapter_idx, scroll_percent, updated_at, client_updated_at, "
                               "synced_at) VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT(novel_key) DO UPDATE SET "
                               "chapter_idx = excluded.chapter_idx, scroll_percent = excluded.scroll_percent");
            // Read once, so all places of an iteration carry the same local time in updated_at.
            // The answer's own updated_at goes to synced_at instead, as parameter 6.
            const qint64 now = QDateTime::currentSecsSinceEpoch();
            for (const QJsonValue &value : response.value(QLatin1String("progress")).toArray()) {
                const QJsonObject e = value.toObject();
                place.text(1, e.value(QLatin1String("novel_key")).toString());
                place.integer(2, e.value(QLatin1String("chapter_index")).toInteger());
                place.real(3, e.value(QLatin1String("scroll_percent")).toDouble());
                place.integer(4, now);
                place.integer(5, secsOf(e.value(QLatin1String("client_updated_at"))));
                place.integer(6, secsOf(e.value(QLatin1String("updated_at"))));
                place.run();
            }
            // There is no conflict clause here or for the bookmarks: these inserts rely on the
            // cleared tables and on each uuid appearing once in the answer.
            Prepared highlight(db, "INSERT INTO highlights (uuid, novel_key, chapter_idx, start_offset, end_offset, color, note, "
                                   "snippet, created_at, client_updated_at, synced_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
            for (const QJsonValue &value : response.value(QLatin1String("highlights")).toArray()) {
                const QJsonObject e = value.toObject();
                highlight.text(1, e.value(QLatin1String("uuid")).toString().trimmed());
                highlight.text(2, e.value(QLatin1String("novel_key")).toString().trimmed());
                highlight.integer(3, e.value(QLatin1String("chapter_index")).toInteger());
                highlight.integer(4, e.value(QLatin1String("start_offset")).toInteger());
                highlight.integer(5, e.value(QLatin1String("end_offset")).toInteger());
                highlight.text(6, e.value(QLatin1String("color")).toString().trimmed());
                highlight.text(7, e.value(QLatin1String("note")).toString().trimmed());
                highlight.text(8, e.value(QLatin1String("snippet")).toString().trimmed());
                highlight.integer(9, secsOf(e.value(QLatin1String("created_at"))));
                highlight.integer(10, secsOf(e.value(QLatin1String("client_updated_at"))));
                // As with the places, the answer's updated_at is stored as synced_at; highlights
                // and bookmarks take no local time.
                highlight.integer(11, secsOf(e.value(QLatin1String("updated_at"))));
                highlight.run();
            }
            Prepared bookmark(db, "INSERT INTO bookmarks (uuid, novel_key, chapter_idx, scroll_percent, label, created_at, "
                                  "client_updated_at, synced_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
            for (const QJsonValue &value : response.value(QLatin1String("bookmarks")).toArray()) {
                const QJsonObject e = value.toObject();
                bookmark.text(1, e.value(QLatin1String("uuid")).toString().trimmed());
                bookmark.text(2, e.value(QLatin1String("novel_key")).toString().trimmed());
                bookmark.integer(3, e.value(QLatin1String("chapter_index")).toInteger());
                bookmark.real(4, e.value(QLatin1String("scroll_percent")).toDouble());
                bookmark.text(5, e.value(QLatin1String("label")).toString().trimmed());
                bookmark.integer(6, secsOf(e.value(QLatin1String("created_at"))));
                bookmark.integer(7, secsOf(e.value(QLatin1String("client_updated_at"))));
                bookmark.integer(8, secsOf(e.value(QLatin1String("updated_at"))));
                bookmark.run();
            }
        }
        // The inner block has ended by now, so all four statements are finalized before the
        // commit.
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    // The same row count as the subject reports, so the two items-per-second figures can be
    // compared directly.
    state.SetItemsProcessed(state.iterations() * (2 * kNovels + kHighlights + kBookmarks));
}

} // namespace

BENCHMARK(BM_ApplyPulledLibrary_Sync)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ApplyPulledLibrary_RawSqlite)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // Set before the application object and any database exist, so code that reads the variable
    // later finds the scratch folder.
    qputenv("VELMORA_DATA_DIR", scratch().path().toUtf8());
    QCoreApplication app(argc, argv);
    // Builds the answer up front, so neither benchmark function has to make it on its first call.
    answer();
    // At 1.5, a baseline of 200 ms allows the sync's apply 300 ms.
    return runBenchmarks(argc, argv, {{"BM_ApplyPulledLibrary_Sync", "BM_ApplyPulledLibrary_RawSqlite", 1.5}});
}
