// The achievement snapshot over a large library: 2,000 novels of 250 chapters (500,000 chapters, every one
// credited), five years of statistics and experience days, 20,000 highlights and a shelf of imported books. The
// snapshot as the engine gathers it on the database worker, beside the same figures from raw sqlite3 aggregate
// queries and the same rule arithmetic; and the longest stretch the UI thread was busy while a snapshot ran.

// The achievement snapshot over the shared library (progression_fixture.h: 2,000 novels of 250 chapters, all
// 500,000 credited, five years of statistics, 20,000 highlights, a shelf of imported books): the snapshot as the
// engine gathers it on the database worker, beside the same figures from raw sqlite3 aggregate queries and the same
// rule arithmetic; and the longest stretch the UI thread was busy while a snapshot ran.

#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/database_service.h"
#include "core/database/tables/string_list_converter.h"
#include "features/achievements/data/achievement_store.h"
#include "progression_fixture.h"
#include "support/run_task.h"

#include <QUrl>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

using namespace progression_bench;

namespace {

// The snapshot as it stands before a benchmark's passes: the credits measured beside it add chapters between runs.
AchievementSnapshot currentSnapshot()
{
    library();
    return runTask(AchievementStore(DatabaseService::instance().db()).snapshot());
}

void snapshots(benchmark::State &state, bool watchUi)
{
    const AchievementSnapshot reference = currentSnapshot();
    AppDatabase &db = DatabaseService::instance().db();
    std::optional<UiBusyWatch> watch;
    if (watchUi)
        watch.emplace();
    for (auto _ : state) {
        const AchievementSnapshot s = runTask(AchievementStore(db).snapshot());
        if (s != reference) {
            state.SkipWithError("the snapshot changed between passes");
            break;
        }
        benchmark::DoNotOptimize(s.values);
    }
    state.counters["books_finished"] = double(reference.value(AchievementMetric::booksFinished));
    if (watch)
        state.counters["ui_busy_max_ms"] = watch->longestMs;
}

void BM_AchievementSnapshot(benchmark::State &state)
{
    snapshots(state, false);
}

// The same with the UI thread's turns watched, apart so the watch's wake-ups do not weigh on the comparison.
void BM_AchievementSnapshot_UiBusy(benchmark::State &state)
{
    snapshots(state, true);
}

QString hostOf(const char *url)
{
    QString host = QUrl(QString::fromUtf8(url), QUrl::TolerantMode).host().toLower();
    return host.startsWith(QLatin1String("www.")) ? host.mid(4) : host;
}

// The same figures by hand: every sum, count and grouping in SQL, the day and title rules over the results.
void BM_AchievementSnapshot_RawSqlite(benchmark::State &state)
{
    const AchievementSnapshot reference = currentSnapshot();
    sqlite3 *raw = openRawConnection(state);
    if (!raw)
        return;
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
        // Per day the largest copy, or, up to the combined date, the sum of the distinct copies of the devices
        // neither excluded nor "legacy" when larger.
        each("SELECT COALESCE(SUM(CASE WHEN t.through IS NOT NULL AND l.day_key <= t.through THEN MAX(l.w, COALESCE(c.s, 0)) "
             "ELSE l.w END), 0) FROM (SELECT day_key, MAX(qualified_words) AS w FROM cultivation_days WHERE qualified_words >= 1 "
             "GROUP BY day_key) l LEFT JOIN (SELECT day_key, SUM(qualified_words) AS s FROM (SELECT DISTINCT day_key, qualified_words, "
             "xp FROM cultivation_days WHERE qualified_words >= 1 AND device_id <> 'legacy' AND (device_id = '' OR instr(',' || "
             "REPLACE(COALESCE((SELECT excluded_devices FROM cultivation_state WHERE id = 1), ''), ' ', '') || ',', ',' || device_id "
             "|| ',') = 0)) "
             "GROUP BY day_key) c ON c.day_key = l.day_key LEFT JOIN (SELECT combined_through AS through FROM cultivation_state "
             "WHERE id = 1) t",
             [&](sqlite3_stmt *st) { words = sqlite3_column_int64(st, 0); });
        qint64 chaptersInDay = 0;
        for (qint64 c : std::as_const(perDay))
            chaptersInDay = std::max(chaptersInDay, c);
        s.set(M::wordsRead, words);
        s.set(M::booksFinished, finished);
        // Credits count for any title, in the library or not (the chapters credited in the other benchmarks).
        longest = std::max(longest, count("SELECT COALESCE(MAX(c), 0) FROM (SELECT COUNT(*) AS c FROM cultivation_credits "
                                          "WHERE credited_words > 0 GROUP BY novel_key)"));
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
        if (s != reference) {
            for (int m = 0; m < kAchievementMetricCount; ++m)
                if (s.values[m] != reference.values[m])
                    fprintf(stderr, "metric %d: raw %lld, snapshot %lld\n", m, (long long)s.values[m], (long long)reference.values[m]);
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
BENCHMARK(BM_AchievementSnapshot_UiBusy)->Unit(benchmark::kMillisecond)->UseRealTime();
