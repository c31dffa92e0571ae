/*
 * Gives chapter tests a data directory of their own, a fake clock and an initialised database,
 * which they fill with plain SQL. The constructor registers the clock and resets the paths before
 * it runs the database init, then points chapter storage at a folder in that directory. The
 * helpers go through runTask, so a statement has finished when its helper returns and a test can
 * write and read in straight order.
 */
#pragma once

#include "core/database/app_database.h"
#include "core/database/database_service.h"
#include "core/database/tables/sql_value.h"
#include "core/platform/clock.h"
#include "core/state/app_scope.h"
#include "core/storage/app_paths.h"
#include "core/storage/chapter_storage.h"
#include "support/fake_clock.h"
#include "support/run_task.h"
#include "support/temp_data_dir.h"

#include <QDir>
#include <gtest/gtest.h>

// A fresh data directory, scope and database, with small writers of novel, chapter, progress and mark rows.
class ChaptersFixture : public ::testing::Test
{
protected:
    ChaptersFixture()
    {
        m_scope.scope().set<Clock>(std::make_unique<FakeClock>());
        AppPaths::resetForTests();
        runTask(DatabaseService::instance().init());
        QDir().mkpath(m_data.filePath(QStringLiteral("chapters")));
        ChapterStorage::setRootForTests(m_data.filePath(QStringLiteral("chapters")));
    }
    // The storage root is static and outlives the fixture, so it is reset before the members, and
    // with them the directory, are destroyed.
    ~ChaptersFixture() override { ChapterStorage::setRootForTests(QString()); }

    AppDatabase &db() { return DatabaseService::instance().db(); }
    QList<SqlRow> rows(const QString &sql, const QList<SqlValue> &args = {}) { return runTask(db().select(sql, args)); }
    QString one(const QString &sql, const QList<SqlValue> &args = {})
    {
        const QList<SqlRow> r = rows(sql, args);
        return r.isEmpty() ? QStringLiteral("<none>") : sqlValueText(r.first().values().at(0));
    }
    void exec(const QString &sql, const QList<SqlValue> &args = {}) { runTask(db().execute(sql, args)); }

    void addNovel(const QString &key, int chapterCount, const QString &extraSet = {})
    {
        exec(QStringLiteral("INSERT INTO novels (novel_key, title, author, cover_url, source_url, chapter_count, "
                            "new_chapter_count, status, added_at, last_read_at, tags, synopsis, is_byo_html) "
                            "VALUES (?, 'T', 'A', '', '', ?, 0, 'ongoing', 0, 0, '[]', '', 0)"),
             {key, qint64(chapterCount)});
        // The text is joined into the SQL as it is, so it must be a valid SET list such as
        // "chapter_count = 3".
        if (!extraSet.isEmpty())
            exec(QStringLiteral("UPDATE novels SET ") + extraSet + QStringLiteral(" WHERE novel_key = ?"), {key});
    }
    void addChapters(const QString &key, int count, int from = 0)
    {
        // Indexes count from zero and titles from one: count 2 and from 3 write idx 3 and 4 as
        // "Title 4" and "Title 5".
        for (int i = from; i < from + count; ++i)
            exec(QStringLiteral("INSERT INTO chapters (novel_key, idx, title, cached_at) VALUES (?, ?, ?, 100)"),
                 {key, qint64(i), QStringLiteral("Title %1").arg(i + 1)});
    }
    void setReadingIndex(const QString &key, int idx)
    {
        // Deleting first lets a test move the position repeatedly and still have one row.
        exec(QStringLiteral("DELETE FROM reading_progress WHERE novel_key = ?"), {key});
        exec(QStringLiteral("INSERT INTO reading_progress (novel_key, chapter_idx, scroll_percent, updated_at) VALUES (?, ?, 0, 0)"),
             {key, qint64(idx)});
    }
    void mark(const QString &key, int idx, bool read)
    {
        exec(QStringLiteral("INSERT INTO chapter_reads (novel_key, idx, is_read, updated_at) VALUES (?, ?, ?, 0)"),
             {key, qint64(idx), sqlBool(read)});
    }

    // Declared before the scope, so it is destroyed after it.
    TempDataDir m_data;
    ScopedAppScope m_scope;
};
