// The achievement snapshot over a large library: 2,000 novels of 250 chapters (500,000 chapters, every one
// credited), five years of statistics and experience days, 20,000 highlights and a shelf of imported books. The
// snapshot as the engine gathers it on the database worker, beside the same figures from raw sqlite3 aggregate
// queries and the same rule arithmetic; and the longest stretch the UI thread was busy while a snapshot ran.

#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/database_service.h"
#include "core/database/day_key.h"
#include "core/platform/clock.h"
#include "core/state/app_scope.h"
#include "core/storage/app_paths.h"
#include "core/database/tables/string_list_converter.h"
#include "features/achievements/data/achievement_store.h"
#include "support/fake_clock.h"
#include "support/run_task.h"
#include "support/temp_data_dir.h"

#include "bench_run.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QUrl>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

namespace {

constexpr int kNovels = 2000;
constexpr int kChapters = 250;
constexpr int kYears = 5;
constexpr int kHighlights = 20000;
constexpr int kBooks = 200;
const QDate kToday(2026, 3, 7);

struct Env {
    Env()
    {
        scope.scope().set<Clock>(std::make_unique<FakeClock>(QDateTime(kToday, QTime(12, 0), Qt::LocalTime).toUTC()));
        AppPaths::resetForTests();
        runTask(DatabaseService::instance().init());
        AppDatabase &db = DatabaseService::instance().db();
        runTask(db.runInTransaction([](SqlConnection &conn) {
            const QDate first = kToday.addYears(-kYears);
            const int days = int(first.daysTo(kToday)) + 1;
            for (int n = 0; n < kNovels; ++n) {
                const QString key = QStringLiteral("n%1").arg(n);
                conn.execute(QStringLiteral("INSERT INTO novels (novel_key, title, author, chapter_count, added_at, last_read_at, tags, "
                                            "source_url) VALUES (?, ?, 'A', ?, 0, 0, ?, ?)"),
                             {key, key, qint64(kChapters), QStringLiteral("[\"Genre %1\",\"Tag %2\"]").arg(n % 23).arg(n % 7),
                              QStringLiteral("https://www.site%1.example/novel/%2").arg(n % 12).arg(n)});
                conn.execute(QStringLiteral("INSERT INTO reading_progress (novel_key, chapter_idx, scroll_percent, updated_at) "
                                            "VALUES (?, ?, 0, 0)"),
                             {key, qint64(n % 3 == 0 ? kChapters - 1 : n % kChapters)});
                // Every chapter credited, a novel's chapters spread over its own stretch of days.
                for (int c = 0; c < kChapters; ++c) {
                    const qint64 day = DayKey::of(first.addDays((n * 7 + c / 3) % days));
                    conn.execute(QStringLiteral("INSERT INTO cultivation_credits (novel_key, idx, credited_words, day_key, dirty) "
                                                "VALUES (?, ?, ?, ?, 0)"),
                                 {key, qint64(c), qint64(1500 + c), day});
                }
            }
            const QStringList devices{QString(), QStringLiteral("d2")};
            for (int i = 0; i < days; ++i) {
                const qint64 day = DayKey::of(first.addDays(i));
                for (int device = 0; device < devices.size(); ++device) {
                    conn.execute(QStringLiteral("INSERT INTO cultivation_days (device_id, day_key, qualified_words, multiplier_pct, xp, "
                                                "backfilled, dirty) VALUES (?, ?, ?, 100, ?, 0, 0)"),
                                 {devices[device], day, qint64(20000 + (i * 37 + device) % 9000), qint64(200 + i % 90)});
                    for (int t = 0; t < 5; ++t)
                        conn.execute(QStringLiteral("INSERT INTO daily_stats (device_id, day_key, novel_key, chapters_read, seconds_read, "
                                                    "words_read, listen_seconds, dirty) VALUES (?, ?, ?, ?, 600, 4000, 0, 0)"),
                                     {devices[device], day, QStringLiteral("n%1").arg((i * 5 + t) % kNovels), qint64(1 + (i + t) % 4)});
                }
                if (i % 9 == 0)
                    conn.execute(QStringLiteral("INSERT INTO achievement_days (kind, day_key) VALUES ('night', ?)"), {day});
                if (i % 13 == 0)
                    conn.execute(QStringLiteral("INSERT INTO achievement_days (kind, day_key) VALUES ('dawn', ?)"), {day});
            }
            const QStringList colours{QStringLiteral("gold"), QStringLiteral("green"), QStringLiteral("blue"),
                                      QStringLiteral("rose"), QStringLiteral("#aa3366")};
            for (int h = 0; h < kHighlights; ++h)
                conn.execute(QStringLiteral("INSERT INTO highlights (novel_key, chapter_idx, start_offset, end_offset, color, created_at) "
                                            "VALUES (?, ?, 0, 10, ?, 0)"),
                             {QStringLiteral("n%1").arg(h % kNovels), qint64(h / kNovels), colours[h % colours.size()]});
            const QStringList formats{QStringLiteral("epub"), QStringLiteral("pdf"), QStringLiteral("txt"), QStringLiteral("mp3")};
            for (int b = 0; b < kBooks; ++b) {
                const QString key = QStringLiteral("b%1").arg(b);
                conn.execute(QStringLiteral("INSERT INTO user_books (book_key, title, format, created_at, origin, section_count) "
                                            "VALUES (?, ?, ?, 0, ?, 12)"),
                             {key, key, formats[b % formats.size()], b % 5 == 0 ? QStringLiteral("catalog") : QStringLiteral("import")});
                conn.execute(QStringLiteral("INSERT INTO book_progresses (book_key, section_idx, updated_at) VALUES (?, 11, 0)"), {key});
                for (int s = 0; s < 12; ++s)
                    conn.execute(QStringLiteral("INSERT INTO cultivation_credits (novel_key, idx, credited_words, day_key, dirty) "
                                                "VALUES (?, ?, 900, ?, 0)"),
                                 {QStringLiteral("book:") + key, qint64(s), DayKey::of(first.addDays(b % days))});
            }
            conn.execute(QStringLiteral("INSERT INTO achievement_counters (key, value) VALUES ('listen_seconds', 400000)"));
        }));
        reference = runTask(AchievementStore(db).snapshot());
    }

    TempDataDir data;
    ScopedAppScope scope;
    AchievementSnapshot reference;
};

Env *g_env = nullptr;
Env &env()
{
    if (!g_env)
        g_env = new Env;
    return *g_env;
}

void BM_AchievementSnapshot(benchmark::State &state)
{
    Env &e = env();
    AppDatabase &db = DatabaseService::instance().db();
    // The UI thread's turns while the snapshot runs on the worker: the longest gap between two of them.
    qint64 longest = 0;
    QElapsedTimer sinceTurn;
    QTimer turns;
    turns.setInterval(0);
    QObject::connect(&turns, &QTimer::timeout, [&] {
        longest = std::max(longest, sinceTurn.nsecsElapsed());
        sinceTurn.restart();
    });
    for (auto _ : state) {
        sinceTurn.start();
        turns.start();
        const AchievementSnapshot s = runTask(AchievementStore(db).snapshot());
        turns.stop();
        if (s != e.reference) {
            state.SkipWithError("the snapshot changed between runs");
            break;
        }
        benchmark::DoNotOptimize(s.values);
    }
    state.counters["ui_busy_ms"] = double(longest) / 1e6;
    state.counters["books_finished"] = double(e.reference.value(AchievementMetric::booksFinished));
}

QString hostOf(const char *url)
{
    QString host = QUrl(QString::fromUtf8(url), QUrl::TolerantMode).host().toLower();
    return host.startsWith(QLatin1String("www.")) ? host.mid(4) : host;
}

// The same figures by hand: every sum, count and grouping in SQL, the day and title rules over the results.
void BM_AchievementSnapshot_RawSqlite(benchmark::State &state)
{
    Env &e = env();
    sqlite3 *raw = nullptr;
    sqlite3_open(e.data.filePath(AppDatabase::fileName()).toUtf8().constData(), &raw);
    sqlite3_busy_timeout(raw, 5000);
    const auto each = [raw](const char *sql, const std::function<void(sqlite3_stmt *)> &row) {
        sqlite3_stmt *stmt = nullptr;
        sqlite3_prepare_v2(raw, sql, -1, &stmt, nullptr);
        while (sqlite3_step(stmt) == SQLITE_ROW)
            row(stmt);
        sqlite3_finalize(stmt);
    };
    const auto count = [&each](const char *sql) {
        qint64 n = 0;
        each(sql, [&n](sqlite3_stmt *s) { n = sqlite3_column_int64(s, 0); });
        return n;
    };
    const auto text = [](sqlite3_stmt *s, int i) { return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, i))); };
    for (auto _ : state) {
        using M = AchievementMetric;
        AchievementSnapshot s;
        QSet<qint64> active;
        each("SELECT DISTINCT day_key FROM daily_stats WHERE chapters_read > 0", [&](sqlite3_stmt *st) { active.insert(sqlite3_column_int64(st, 0)); });
        QList<CreditRecord> rules;
        QHash<qint64, qint64> perDay;
        each("SELECT novel_key, day_key, COUNT(idx) FROM cultivation_credits WHERE credited_words > 0 GROUP BY novel_key, day_key",
             [&](sqlite3_stmt *st) {
                 const CreditRecord r{sqlite3_column_int64(st, 2), sqlite3_column_int64(st, 1), text(st, 0)};
                 perDay[r.dayKey] += r.chapters;
                 rules.append(r);
             });
        // Each title with its position, its statistics' chapters (the largest copy per day) and its credits.
        const char *titles =
            "SELECT n.novel_key, n.chapter_count, COALESCE(n.custom_tags, n.tags), n.source_url, COALESCE(p.chapter_idx + 1, 0), "
            "COALESCE(s.c, 0), COALESCE(k.c, 0) FROM novels n LEFT JOIN reading_progress p ON p.novel_key = n.novel_key "
            "LEFT JOIN (SELECT novel_key, SUM(c) AS c FROM (SELECT novel_key, day_key, MAX(chapters_read) AS c FROM daily_stats "
            "WHERE chapters_read > 0 GROUP BY novel_key, day_key) GROUP BY novel_key) s ON s.novel_key = n.novel_key "
            "LEFT JOIN (SELECT novel_key, COUNT(*) AS c FROM cultivation_credits WHERE credited_words > 0 GROUP BY novel_key) k "
            "ON k.novel_key = n.novel_key";
        qint64 finished = 0;
        qint64 longest = 0;
        QHash<QString, qint64> finishedMap;
        QSet<QString> genres;
        QSet<QString> sources;
        each(titles, [&](sqlite3_stmt *st) {
            const qint64 total = sqlite3_column_int64(st, 1);
            const qint64 position = sqlite3_column_int64(st, 4);
            const qint64 stats = sqlite3_column_int64(st, 5);
            const qint64 credited = sqlite3_column_int64(st, 6);
            if (stats < 1 && credited < 1)
                return;
            longest = std::max(longest, std::max(credited, std::min(stats, position)));
            if (total > 0 && position >= total && 2 * std::max(stats, credited) >= total) {
                ++finished;
                finishedMap.insert(text(st, 0), total);
            }
            for (const QString &tag : stringListConverter.fromSql(text(st, 2)))
                if (!tag.trimmed().isEmpty())
                    genres.insert(tag.trimmed().toLower());
            const QString host = hostOf(reinterpret_cast<const char *>(sqlite3_column_text(st, 3)));
            if (!host.isEmpty())
                sources.insert(host);
        });
        const qint64 imports = count("SELECT COUNT(*) FROM user_books WHERE origin <> 'catalog' AND LOWER(format) NOT IN ('m4b', 'mp3')");
        QSet<QString> formats;
        qint64 classics = 0;
        each("SELECT b.book_key, LOWER(b.format), b.origin, b.section_count, COALESCE(p.section_idx + 1, 0), COALESCE(k.c, 0) FROM user_books b "
             "LEFT JOIN book_progresses p ON p.book_key = b.book_key LEFT JOIN (SELECT novel_key, COUNT(*) AS c FROM cultivation_credits "
             "WHERE credited_words > 0 AND novel_key LIKE 'book:%' GROUP BY novel_key) k ON k.novel_key = 'book:' || b.book_key",
             [&](sqlite3_stmt *st) {
                 const qint64 credited = sqlite3_column_int64(st, 5);
                 if (credited < 1)
                     return;
                 formats.insert(text(st, 1));
                 const qint64 total = sqlite3_column_int64(st, 3);
                 if (total > 0 && sqlite3_column_int64(st, 4) >= total && 2 * credited >= total) {
                     ++finished;
                     finishedMap.insert(QStringLiteral("book:") + text(st, 0), total);
                     if (text(st, 2) == QLatin1String("catalog"))
                         ++classics;
                 }
             });
        qint64 words = 0;
        each("SELECT SUM(w) FROM (SELECT MAX(qualified_words) AS w FROM cultivation_days WHERE qualified_words >= 1 GROUP BY day_key)",
             [&](sqlite3_stmt *st) { words = sqlite3_column_int64(st, 0); });
        qint64 chaptersInDay = 0;
        for (qint64 c : std::as_const(perDay))
            chaptersInDay = std::max(chaptersInDay, c);
        s.set(M::wordsRead, words);
        s.set(M::booksFinished, finished);
        s.set(M::chaptersInOneNovel, longest);
        s.set(M::longestStreak, longestRun(active));
        s.set(M::activeDays, active.size());
        s.set(M::nightDays, count("SELECT COUNT(*) FROM achievement_days WHERE kind = 'night'"));
        s.set(M::dawnDays, count("SELECT COUNT(*) FROM achievement_days WHERE kind = 'dawn'"));
        s.set(M::genres, genres.size());
        s.set(M::sources, sources.size());
        s.set(M::imports, imports);
        s.set(M::formats, formats.size());
        s.set(M::classicsFinished, classics);
        s.set(M::listenHours, count("SELECT COALESCE(MAX(value), 0) FROM achievement_counters WHERE key = 'listen_seconds'") / 3600);
        s.set(M::highlights, count("SELECT COUNT(*) FROM highlights WHERE deleted_at IS NULL"));
        s.set(M::notes, count("SELECT COUNT(*) FROM chapter_notes WHERE deleted_at IS NULL AND TRIM(body) <> ''"));
        s.set(M::savedWords, count("SELECT COUNT(*) FROM saved_words WHERE deleted_at IS NULL"));
        s.set(M::chaptersInOneDay, chaptersInDay);
        s.set(M::newYearDays, newYearDays(active));
        s.set(M::longestBreak, longestBreak(active));
        s.set(M::halloweenDays, daysOn(active, 10, 31));
        s.set(M::christmasDays, daysOn(active, 12, 25));
        s.set(M::fridayThirteenthDays, fridayThirteenthDays(active));
        s.set(M::leapDays, daysOn(active, 2, 29));
        s.set(M::anniversaryDays, anniversaryDays(active));
        s.set(M::booksInOneDay, booksInOneDay(rules, finishedMap));
        s.set(M::longestTitleSpan, longestTitleSpan(rules));
        s.set(M::titlesInOneDay, titlesInOneDay(rules));
        s.set(M::highlightColors, count("SELECT COUNT(DISTINCT color) FROM highlights WHERE deleted_at IS NULL AND color IN "
                                        "('gold', 'green', 'blue', 'rose')"));
        s.set(M::nightIntoDawnDays, count("SELECT COUNT(*) FROM (SELECT day_key FROM achievement_days WHERE kind IN ('night', 'dawn') "
                                          "GROUP BY day_key HAVING COUNT(DISTINCT kind) = 2)"));
        s.set(M::wordsInOneDay, count("SELECT COALESCE(MAX(qualified_words), 0) FROM cultivation_days"));
        if (s != e.reference) {
            for (int m = 0; m < kAchievementMetricCount; ++m)
                if (s.values[m] != e.reference.values[m])
                    fprintf(stderr, "metric %d: raw %lld, snapshot %lld\n", m, (long long)s.values[m], (long long)e.reference.values[m]);
            state.SkipWithError("the raw figures differ from the snapshot");
            break;
        }
        benchmark::DoNotOptimize(s.values);
    }
    sqlite3_close(raw);
}

} // namespace

BENCHMARK(BM_AchievementSnapshot)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AchievementSnapshot_RawSqlite)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int status = runBenchmarks(argc, argv,
                                     {{"BM_AchievementSnapshot", "BM_AchievementSnapshot_RawSqlite", 1.5},
                                      {"BM_AchievementSnapshot", "", 0, "ui_busy_ms"}});
    delete g_env;
    return status;
}
