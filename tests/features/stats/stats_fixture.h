#pragma once

#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/platform/clock.h"
#include "core/state/app_scope.h"
#include "support/fake_clock.h"
#include "support/run_task.h"
#include "support/temp_data_dir.h"

#include <gtest/gtest.h>

// A database file of its own and a fake clock at 7 March 2026, 10:00 local time.
class StatsDbTest : public ::testing::Test
{
protected:
    StatsDbTest()
    {
        auto fake = std::make_unique<FakeClock>(QDateTime(QDate(2026, 3, 7), QTime(10, 0), Qt::LocalTime).toUTC());
        clock = fake.get();
        scope.scope().set<Clock>(std::move(fake));
        db = std::make_unique<AppDatabase>(data.filePath(AppDatabase::fileName()));
    }
    ~StatsDbTest() override { db.reset(); }

    void exec(const QString &sql, const QList<SqlValue> &args = {})
    {
        auto task = db->execute(sql, args);
        runTask(task);
    }
    QList<SqlRow> rows(const QString &sql, const QList<SqlValue> &args = {})
    {
        auto task = db->select(sql, args);
        return runTask(task);
    }
    qint64 value(const QString &sql, const QList<SqlValue> &args = {})
    {
        const QList<SqlRow> found = rows(sql, args);
        return found.isEmpty() ? -1 : std::get<qint64>(found.first().values().first());
    }
    void addStat(const QString &device, qint64 day, const QString &novel, qint64 chapters, qint64 seconds,
                 qint64 words = 0, qint64 listen = 0)
    {
        exec("INSERT INTO daily_stats (device_id, day_key, novel_key, chapters_read, seconds_read, words_read, "
             "listen_seconds, dirty) VALUES (?, ?, ?, ?, ?, ?, ?, 0)",
             {device, sqlInt(day), novel, sqlInt(chapters), sqlInt(seconds), sqlInt(words), sqlInt(listen)});
    }

    TempDataDir data;
    ScopedAppScope scope;
    FakeClock *clock = nullptr;
    std::unique_ptr<AppDatabase> db;
};
