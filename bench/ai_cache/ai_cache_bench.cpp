// A stored chapter translation of 60 KB read back. The subject is AiCacheService::getTranslation (its row by the
// unique key on the database worker, then the side file through the chapter store); the baseline selects the
// row's path by the same key through the sqlite3 API and reads the file with QFile. Beside them, translateChapter
// of a cached chapter by a new controller until the translation is published (reported only).

#include "core/database/app_database.h"
#include "core/database/database_service.h"
#include "core/state/app_scope.h"
#include "core/storage/app_paths.h"
#include "core/storage/chapter_storage.h"
#include "features/ai/data/ai_service.h"
#include "features/ai/domain/chapter_text_artifacts.h"
#include "features/ai/presentation/ai_translation.h"
#include "support/run_task.h"

#include "bench_run.h"
#include "bench_settle.h"
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

namespace {

// The key main stores the translation under and the three benchmarks look it up by; a change to
// one part here reaches the write and the reads together.
const QString kNovel = QStringLiteral("src:bench-novel");
constexpr int kChapter = 7;
const QString kLang = QStringLiteral("fr");

QTemporaryDir &scratch()
{
    // Created on the first call, in main, and removed with its contents at process exit, so the
    // database and the chapter files in it last for the whole run.
    static QTemporaryDir dir;
    return dir;
}

// About 60 KB of translated prose in paragraphs.
QString translation()
{
    // Built once, when main stores it, so the size checks inside the timed loops only read a
    // finished string.
    static const QString text = [] {
        QStringList paras;
        // The size is that of the joined text in UTF-8 bytes, where an accented letter takes two,
        // so the loop ends with the first paragraph that brings it to 61440 or more.
        for (int i = 0; paras.join(QStringLiteral("\n\n")).toUtf8().size() < 60 * 1024; ++i)
            paras << QStringLiteral("Paragraphe %1 : le héros traversa la salle, salua les anciens de la secte et "
                                    "s'assit près de la fenêtre, où la lumière du soir tombait sur la table.")
                         .arg(i);
        return paras.join(QStringLiteral("\n\n"));
    }();
    return text;
}

// The chapter the translation was made from.
QString source()
{
    static const QString text = [] {
        QStringList paras;
        // One source paragraph for each translated one: three paragraphs joined by blank lines
        // hold two separators, and 2 + 1 gives three again.
        for (int i = 0; i < translation().count(QStringLiteral("\n\n")) + 1; ++i)
            paras << QStringLiteral("Paragraph %1: the hero crossed the hall, greeted the elders of the sect and sat by "
                                    "the window, where the evening light fell on the table.")
                         .arg(i);
        return paras.join(QLatin1Char('\n'));
    }();
    return text;
}

// settle() wants a value.
QCoro::Task<bool> finished(QCoro::Task<> task)
{
    co_await task;
    co_return true;
}

// Answers without any network, and with empty results, so a text that reached it would not come
// back translated.
class NoProvider : public AiService
{
public:
    QCoro::Task<QString> generate(AiConfig, QString, double) override { co_return QString(); }
    QCoro::Task<QStringList> listModels(AiConfig) override { co_return QStringList(); }
};

void BM_GetTranslation_Cache(benchmark::State &state)
{
    AiCacheService &cache = AiCacheService::instance();
    for (auto _ : state) {
        const std::optional<QString> text = settle(cache.getTranslation(kNovel, kChapter, kLang));
        // Both sizes are in UTF-16 units, not bytes; the check compares lengths, not contents.
        if (!text || text->size() != translation().size()) {
            state.SkipWithError("the cached translation did not come back");
            // SkipWithError only marks the run as failed, so the function has to leave the loop
            // itself.
            return;
        }
        benchmark::DoNotOptimize(text->constData());
    }
}

void BM_GetTranslation_RawSqlite(benchmark::State &state)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2((AppPaths::documentsPath() + QLatin1Char('/') + AppDatabase::fileName()).toUtf8().constData(), &db, SQLITE_OPEN_READWRITE,
                        nullptr) != SQLITE_OK) {
        state.SkipWithError("the database did not open");
        // SQLite can hand out a handle even when opening fails, and that handle still has to be
        // closed.
        sqlite3_close(db);
        return;
    }
    sqlite3_stmt *stmt = nullptr;
    // Prepared once outside the loop, so an iteration pays for binding, stepping and the file read
    // but not for compiling the SQL.
    sqlite3_prepare_v2(db,
                       "SELECT id, content_path FROM ai_chapter_artifacts WHERE novel_key = ? AND chapter_idx = ? AND "
                       "kind = 'translation' AND lang = ? LIMIT 1",
                       -1, &stmt, nullptr);
    // SQLITE_STATIC makes SQLite keep the pointer instead of copying the bytes, so these arrays
    // must outlive every step of the statement.
    const QByteArray novel = kNovel.toUtf8();
    const QByteArray lang = kLang.toUtf8();
    const QString root = ChapterStorage::root() + QLatin1Char('/');
    for (auto _ : state) {
        sqlite3_bind_text(stmt, 1, novel.constData(), int(novel.size()), SQLITE_STATIC);
        sqlite3_bind_int(stmt, 2, kChapter);
        sqlite3_bind_text(stmt, 3, lang.constData(), int(lang.size()), SQLITE_STATIC);
        QString text;
        if (sqlite3_step(stmt) == SQLITE_ROW) {
            // Result columns count from 0, so 1 is content_path, while the bound parameters above
            // count from 1. The text is copied into a QString because the reset below invalidates
            // SQLite's pointer.
            const QString path = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 1)));
            QFile file(root + path);
            if (file.open(QIODevice::ReadOnly))
                text = QString::fromUtf8(file.readAll());
        }
        // Without the reset, the binds of the next iteration would be refused on a statement that
        // is still in use.
        sqlite3_reset(stmt);
        // A missing row and a file that does not open both leave the text empty and end up here.
        if (text.size() != translation().size()) {
            state.SkipWithError("the raw read found no translation");
            // Leaves only the loop, so that the statement and the connection below are still
            // released.
            break;
        }
        benchmark::DoNotOptimize(text.constData());
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
}

void BM_TranslateChapter_Cached(benchmark::State &state)
{
    // Declared before the controllers because the service callback hands out a reference to it.
    NoProvider provider;
    AiTranslation::Deps deps;
    deps.prefs = [] {
        ReaderPrefs prefs;
        // Has to be the language main stored the translation under.
        prefs.translateTargetLang = kLang;
        return prefs;
    };
    deps.settings = [] { return NovelAiSettings(); };
    deps.loadKey = []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
    deps.service = [&provider]() -> AiService & { return provider; };
    deps.backoff = [] { return QList<std::chrono::milliseconds>(); };
    for (auto _ : state) {
        // A new controller in each iteration, so nothing published by the previous one can satisfy
        // the check below.
        AiTranslation controller(kNovel, deps);
        settle(finished(controller.translateChapter(kChapter, source())));
        if (!controller.state().contentFor(kChapter)) {
            state.SkipWithError("the cached translation was not published");
            return;
        }
    }
}

} // namespace

BENCHMARK(BM_GetTranslation_Cache)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GetTranslation_RawSqlite)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TranslateChapter_Cached)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    // Comes before the paths are reset and the database is initialised, so that they work in the
    // scratch directory.
    qputenv("VELMORA_DATA_DIR", scratch().path().toUtf8());
    QCoreApplication app(argc, argv);
    ScopedAppScope scope;
    AppPaths::resetForTests();
    runTask(DatabaseService::instance().init());
    ChapterStorage::setRootForTests(scratch().filePath(QStringLiteral("chapters")));
    // Needs the initialised database and the chapter root set just above; this one stored
    // translation serves all the benchmarks.
    runTask(AiCacheService::instance().putTranslation(kNovel, kChapter, kLang, QStringLiteral("bench"), translation()));
    // The service may take at most twice the raw read, so 200 µs beside a baseline of 100 µs; the
    // controller's run has no baseline and no limit.
    return runBenchmarks(argc, argv,
                         {{"BM_GetTranslation_Cache", "BM_GetTranslation_RawSqlite", 2.0},
                          {"BM_TranslateChapter_Cached", "", 0}});
}
