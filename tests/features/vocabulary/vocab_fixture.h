/*
 * Gives a test its own database under a temporary data directory and helpers that put rows
 * straight into the saved_words table. The data directory and the app scope are members, so they
 * stand before the constructor body sets the clock and opens the database, and the destructor
 * closes the database before they go. Database calls are tasks, which runTask drives to their end
 * before a helper returns.
 */
#pragma once

#include "core/database/app_database.h"
#include "core/database/database_service.h"
#include "core/platform/clock.h"
#include "core/state/app_scope.h"
#include "core/storage/app_paths.h"
#include "support/fake_clock.h"
#include "support/run_task.h"
#include "support/temp_data_dir.h"

#include <gtest/gtest.h>

// A fresh database on a fake clock at 7 March 2026, 10:00 local time, and saved words put in directly.
class VocabDbTest : public ::testing::Test
{
protected:
    VocabDbTest()
    {
        scope.scope().set<Clock>(std::make_unique<FakeClock>(QDateTime(QDate(2026, 3, 7), QTime(10, 0), Qt::LocalTime).toUTC()));
        AppPaths::resetForTests();
        runTask(DatabaseService::instance().init());
    }
    ~VocabDbTest() override { runTask(DatabaseService::instance().closeForExit()); }

    void exec(const QString &sql, const QList<SqlValue> &args = {})
    {
        auto task = DatabaseService::instance().db().execute(sql, args);
        runTask(task);
    }
    // A word created `createdSecs` after 2026-01-01; due `dueSecs` before now (none: never reviewed).
    void addWord(const QString &word, int box, std::optional<qint64> dueAt, qint64 created, const QString &definition = "a meaning",
                 const QString &context = {}, int reviews = 0, int correct = 0)
    {
        // dueAt and created are bound as absolute epoch seconds; callers reckon them from
        // nowSecs() when they must fall before or after the clock.
        exec("INSERT INTO saved_words (word, lang, phonetic, part_of_speech, definition, entries_json, novel_key, context_sentence, "
             "created_at, box, due_at, review_count, correct_count, uuid) VALUES (?, 'en', '/x/', 'noun', ?, '', 'n1', ?, ?, ?, ?, ?, ?, ?)",
             {word, definition, context, sqlInt(created), sqlInt(box), dueAt ? sqlInt(*dueAt) : sqlNull(), sqlInt(reviews),
              sqlInt(correct), "u-" + word});
    }
    qint64 nowSecs() const { return AppScope::instance().clock().nowUtc().toSecsSinceEpoch(); }

    TempDataDir data;
    ScopedAppScope scope;
};
