/*
 * Adds reading activity to running daily totals and lets callers watch a range of days. The public
 * bump functions turn their input into a DailyBump, and bumpDailyStat writes it in one
 * transaction. The amounts are added in SQL, so reporting the same activity twice counts it twice.
 */
#include "core/database/daily_stats_ops.h"

#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/day_key.h"
#include "core/database/tables/generated/daily_stats_table.h"
#include "core/platform/clock.h"
#include "core/state/app_scope.h"

#include <algorithm>

namespace {

// Amounts to add, not new totals. The time decides which day and hour receive them.
struct DailyBump {
    QString novelKey;
    QDateTime at;
    qint64 chapters = 0;
    qint64 seconds = 0;
    qint64 words = 0;
    qint64 listenSeconds = 0;
};

QCoro::Task<> bumpDailyStat(AppDatabase &db, DailyBump bump)
{
    // listenSeconds is not tested because it is a share of seconds: bumpDailySeconds caps it
    // there, and a chapter bump leaves it at 0.
    if (bump.chapters == 0 && bump.seconds == 0 && bump.words == 0)
        co_return;
    // Day and hour come from the same local time and are fixed before queuing, so a job that runs
    // after midnight still counts for the right day.
    const QDateTime local = bump.at.toLocalTime();
    const qint64 dayKey = DayKey::of(local);
    const qint64 hour = local.time().hour();
    auto task = db.runInTransaction([bump, dayKey, hour](SqlConnection &conn) {
        // A finished chapter carries no seconds and so leaves the hourly table alone.
        if (bump.seconds > 0)
            conn.execute(QStringLiteral("INSERT INTO daily_hour_stats (day_key, hour, seconds) VALUES (?, ?, ?) "
                                        "ON CONFLICT (day_key, hour) DO UPDATE SET seconds = seconds + excluded.seconds"),
                         {sqlInt(dayKey), sqlInt(hour), sqlInt(bump.seconds)});
        // Unqualified names in the update mean the stored row and excluded the new one: 120 stored
        // seconds and a bump of 30 give 150. Both the insert and the update set dirty to 1.
        conn.execute(QStringLiteral("INSERT INTO daily_stats (device_id, day_key, novel_key, chapters_read, seconds_read, "
                                    "words_read, listen_seconds, dirty) VALUES ('', ?, ?, ?, ?, ?, ?, 1) "
                                    "ON CONFLICT (device_id, day_key, novel_key) DO UPDATE SET "
                                    "chapters_read = chapters_read + excluded.chapters_read, "
                                    "seconds_read = seconds_read + excluded.seconds_read, "
                                    "words_read = words_read + excluded.words_read, "
                                    "listen_seconds = listen_seconds + excluded.listen_seconds, dirty = 1"),
                     {sqlInt(dayKey), sqlText(bump.novelKey), sqlInt(bump.chapters), sqlInt(bump.seconds),
                      sqlInt(bump.words), sqlInt(bump.listenSeconds)});
    });
    co_await task;
}

} // namespace

QCoro::Task<> bumpDailySeconds(AppDatabase &db, QString novelKey, qint64 seconds, qint64 listenSeconds, QDateTime at)
{
    if (seconds <= 0)
        co_return;
    // With 60 seconds, a listening time of 90 becomes 60 and -5 becomes 0. The early return
    // guarantees that the upper bound is not below the lower one, as std::clamp requires.
    DailyBump bump{std::move(novelKey), std::move(at), 0, seconds, 0, std::clamp<qint64>(listenSeconds, 0, seconds)};
    auto task = bumpDailyStat(db, std::move(bump));
    co_await task;
}

QCoro::Task<> bumpDailyChapters(AppDatabase &db, QString novelKey, qint64 words, QDateTime at)
{
    // Each call counts exactly one chapter. A negative word count becomes 0, and the chapter is
    // still recorded.
    DailyBump bump{std::move(novelKey), std::move(at), 1, 0, std::max<qint64>(words, 0), 0};
    auto task = bumpDailyStat(db, std::move(bump));
    co_await task;
}

QCoro::Task<> bumpDailyChapters(AppDatabase &db, QString novelKey, qint64 words)
{
    // Uses the application's clock, then hands over to the overload that takes an explicit time.
    const QDateTime now = AppScope::instance().clock().now();
    auto task = bumpDailyChapters(db, std::move(novelKey), words, now);
    co_await task;
}

std::unique_ptr<QueryWatcher<QList<DailyStatLocal>>> watchDailyStats(AppDatabase &db, qint64 from, qint64 to,
                                                                     QObject *parent)
{
    // Both ends are inclusive, and from greater than to gives an empty list. A day can appear in
    // several rows, since rows are kept per device, day and novel.
    return db.watch<QList<DailyStatLocal>>(
        {QStringLiteral("daily_stats")},
        [table = db.dailyStats(), from, to](SqlConnection &conn) {
            return conn.selectRows(table,
                                   QStringLiteral("SELECT * FROM \"daily_stats\" WHERE \"day_key\" >= ? AND \"day_key\" <= ? "
                                                  "ORDER BY \"day_key\" ASC"),
                                   {sqlInt(from), sqlInt(to)});
        },
        parent);
}
