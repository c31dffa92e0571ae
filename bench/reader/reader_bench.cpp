// Opening a stored 200 KB chapter through ChapterService against the same row read through the sqlite3 API
// and the file read with QFile; one settings change through ReaderPrefsNotifier::updatePrefs against one raw
// upsert of the whole row; parsing a collection, a CFF font and a variable font from the system's font
// packages against FreeType opening the same bytes and reading the family name and the character map for the
// same probe characters. Each pair runs in the same process, on the same files. Beside the settings change, its
// floor: the same raw upsert run as a job on the database worker, and a bare hand-over to the worker and back.
//
// Recorded (shared 8-core VM, load 5-10, stderr to /dev/null, wall time): the stored open took 101-145 µs
// against 29-50 µs raw (2.2-4.0x); after the faster worker hand-over and the one-open confined read it takes
// 66-103 µs against 30-50 µs raw (1.6-2.3x), mostly the UI thread waking from its event loop. With the body read
// on the UI thread (only when it needs no wait for the device) while the worker looks the row up, so the answer
// is already waiting: medians of 8 interleaved repetitions 41-44 µs against 30-31 µs (1.38-1.43x), load 1.5.

#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/tables/generated/reader_prefs_table.h"
#include "core/network/http_client.h"
#include "core/state/app_scope.h"
#include "core/storage/chapter_storage.h"
#include "features/reader/data/chapter_service.h"
#include "features/reader/data/reader_prefs_row.h"
#include "features/reader/domain/font_file_parser.h"
#include "features/reader/presentation/providers/reader_prefs_notifier.h"
#include "support/run_task.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include "bench_run.h"
#include "bench_settle.h"
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#ifdef VELMORA_BENCH_FREETYPE
#include <ft2build.h>
#include FT_FREETYPE_H
#endif

namespace {

const QString kNovel = QStringLiteral("src:bench");
constexpr int kIdx = 7;

QTemporaryDir &scratch()
{
    static QTemporaryDir dir;
    return dir;
}

QString dbPath()
{
    return scratch().filePath(QStringLiteral("reader_bench.sqlite"));
}

AppDatabase &database()
{
    static AppDatabase *db = [] {
        ChapterStorage::setRootForTests(scratch().filePath(QStringLiteral("chapters")));
        auto *made = new AppDatabase(dbPath());
        QString body;
        while (body.size() < 200 * 1024)
            body += QStringLiteral("A line of an ordinary chapter, long enough to be typical of web novels.\n");
        const QString path = runTask(ChapterStorage::write(kNovel, kIdx, body));
        runTask(made->execute(QStringLiteral("INSERT OR REPLACE INTO chapters (novel_key, idx, title, content_path, "
                                             "is_downloaded, cached_at) VALUES (?, ?, 'Seven', ?, 1, 0)"),
                              {kNovel, qint64(kIdx), path}));
        runTask(made->execute(QStringLiteral("INSERT OR IGNORE INTO novels (novel_key, title, author, added_at, last_read_at) "
                                             "VALUES (?, 'B', 'A', 0, 0)"), {kNovel}));
        return made;
    }();
    return *db;
}

void BM_OpenStoredChapter_Service(benchmark::State &state)
{
    AppDatabase &db = database();
    HttpClient api;
    ChapterService service(api, &db);
    for (auto _ : state) {
        const ChapterResult result = settle(service.getContent(kNovel, kIdx, ContentVariant::web));
        benchmark::DoNotOptimize(result.content.size());
    }
}
BENCHMARK(BM_OpenStoredChapter_Service)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_OpenStoredChapter_RawSqliteAndQFile(benchmark::State &state)
{
    database();
    sqlite3 *raw = nullptr;
    sqlite3_open(dbPath().toUtf8().constData(), &raw);
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(raw, "SELECT * FROM chapters WHERE novel_key = ? AND idx = ?", -1, &stmt, nullptr);
    const QByteArray key = kNovel.toUtf8();
    for (auto _ : state) {
        sqlite3_reset(stmt);
        sqlite3_bind_text(stmt, 1, key.constData(), int(key.size()), SQLITE_STATIC);
        sqlite3_bind_int(stmt, 2, kIdx);
        sqlite3_step(stmt);
        const QString path = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 4)));
        QFile file(ChapterStorage::resolve(path));
        file.open(QIODevice::ReadOnly);
        const QString text = QString::fromUtf8(file.readAll());
        benchmark::DoNotOptimize(text.size());
    }
    sqlite3_finalize(stmt);
    sqlite3_close(raw);
}
BENCHMARK(BM_OpenStoredChapter_RawSqliteAndQFile)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_UpdatePrefs_Notifier(benchmark::State &state)
{
    AppDatabase &db = database();
    ReaderPrefsNotifier notifier(&db);
    runTask(notifier.whenLoaded());
    double size = 18;
    for (auto _ : state) {
        size = size > 30 ? 18 : size + 0.5;
        settle(notifier.updatePrefs([size](const ReaderPrefs &p) { return p.copyWith({.fontSize = size}); }));
    }
}
BENCHMARK(BM_UpdatePrefs_Notifier)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The same full-row statement the notifier writes, prepared and bound directly on a connection of its own.
class RawPrefsUpsert
{
public:
    RawPrefsUpsert() : m_statement(database().readerPrefs().upsert(readerPrefsCompanion(ReaderPrefs())))
    {
        sqlite3_open(dbPath().toUtf8().constData(), &m_raw);
        sqlite3_busy_timeout(m_raw, 5000);
        sqlite3_prepare_v2(m_raw, m_statement.sql.toUtf8().constData(), -1, &m_stmt, nullptr);
    }
    ~RawPrefsUpsert()
    {
        sqlite3_finalize(m_stmt);
        sqlite3_close(m_raw);
    }
    void write()
    {
        sqlite3_reset(m_stmt);
        bindAll(m_stmt, m_statement.args);
        sqlite3_step(m_stmt);
    }

private:
    const SqlStatement m_statement;
    sqlite3 *m_raw = nullptr;
    sqlite3_stmt *m_stmt = nullptr;
};

void BM_UpdatePrefs_RawUpsert(benchmark::State &state)
{
    RawPrefsUpsert upsert;
    for (auto _ : state)
        upsert.write();
}
BENCHMARK(BM_UpdatePrefs_RawUpsert)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The floor under the notifier's write, beside it: the raw side's own statement and connection, each write run as
// a job on the database worker and awaited the way the notifier awaits its write (the same queue, the same wait
// on the UI thread). What the notifier costs beyond this is its own work; what this costs beyond the raw upsert is
// the hand-over every write to the one database thread pays.
void BM_UpdatePrefs_RawUpsertOnWorker(benchmark::State &state)
{
    AppDatabase &db = database();
    RawPrefsUpsert upsert;
    for (auto _ : state)
        settle(db.run([&upsert](SqlConnection &) { upsert.write(); }));
}
BENCHMARK(BM_UpdatePrefs_RawUpsertOnWorker)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The bare hand-over: an empty job to the database worker and back, awaited as above.
void BM_UpdatePrefs_HandOver(benchmark::State &state)
{
    AppDatabase &db = database();
    for (auto _ : state)
        settle(db.run([](SqlConnection &) {}));
}
BENCHMARK(BM_UpdatePrefs_HandOver)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The three font files: a collection, CFF outlines, a weight axis.
const char *const kFontFiles[] = {
    "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc",
    "/usr/share/fonts/opentype/inter/Inter-Regular.otf",
    "/usr/share/fonts/truetype/inter-vf/Inter.var.ttf",
};

QByteArray fontBytes(int which)
{
    QFile file(QString::fromLatin1(kFontFiles[which]));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void BM_ParseFont_Parser(benchmark::State &state)
{
    const QByteArray bytes = fontBytes(int(state.range(0)));
    if (bytes.isEmpty()) {
        state.SkipWithError("font file not installed");
        return;
    }
    state.SetLabel(kFontFiles[state.range(0)]);
    for (auto _ : state) {
        const FontFileInfo info = parseFontFile(bytes);
        benchmark::DoNotOptimize(info.scripts.size());
    }
}
BENCHMARK(BM_ParseFont_Parser)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

#ifdef VELMORA_BENCH_FREETYPE
void BM_ParseFont_FreeType(benchmark::State &state)
{
    const QByteArray bytes = fontBytes(int(state.range(0)));
    if (bytes.isEmpty()) {
        state.SkipWithError("font file not installed");
        return;
    }
    state.SetLabel(kFontFiles[state.range(0)]);
    // The same probe code points the parser looks up.
    QList<uint> probes;
    for (int s = int(FontScript::Latin); s <= int(FontScript::Hangul); ++s)
        probes += fontScriptProbe(FontScript(s)).toUcs4();
    FT_Library library = nullptr;
    FT_Init_FreeType(&library);
    for (auto _ : state) {
        FT_Face face = nullptr;
        FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte *>(bytes.constData()), FT_Long(bytes.size()), 0, &face);
        const QString family = QString::fromUtf8(face->family_name);
        int mapped = 0;
        for (uint cp : probes)
            mapped += FT_Get_Char_Index(face, cp) != 0;
        benchmark::DoNotOptimize(family.size() + mapped);
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
}
BENCHMARK(BM_ParseFont_FreeType)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
#endif

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ScopedAppScope scope;
    return runBenchmarks(argc, argv,
                         {{"BM_OpenStoredChapter_Service", "BM_OpenStoredChapter_RawSqliteAndQFile", 2.0},
                          {"BM_UpdatePrefs_Notifier", "BM_UpdatePrefs_RawUpsert", 1.2},
                          {"BM_UpdatePrefs_RawUpsertOnWorker", "BM_UpdatePrefs_RawUpsert", 0},
                          {"BM_UpdatePrefs_Notifier", "BM_UpdatePrefs_RawUpsertOnWorker", 0},
                          {"BM_UpdatePrefs_HandOver", "", 0},
                          {"BM_ParseFont_Parser/0", "BM_ParseFont_FreeType/0", 2.0},
                          {"BM_ParseFont_Parser/1", "BM_ParseFont_FreeType/1", 2.0},
                          {"BM_ParseFont_Parser/2", "BM_ParseFont_FreeType/2", 2.0}});
}
