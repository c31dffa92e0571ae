/*
 * Gives a test its own data folder, open database and cover directory when it is constructed, and
 * closes the database before the folder goes. Tests put rows in with the helpers and read them
 * back through the same database. The helpers run their tasks to the end, so a test reads as a
 * plain sequence.
 */
#pragma once

#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/database_service.h"
#include "core/database/tables/generated/novels_table.h"
#include "core/platform/clock.h"
#include "core/state/app_scope.h"
#include "core/storage/app_paths.h"
#include "core/storage/cover_storage.h"
#include "support/database_closer.h"
#include "support/fake_clock.h"
#include "support/run_task.h"
#include "support/temp_data_dir.h"

#include <QDir>
#include <gtest/gtest.h>

// A temporary data folder with the application's database open, a fake clock, and the cover store.
class MetaFixture : public ::testing::Test
{
protected:
    MetaFixture()
    {
        // The fake clock is in place before the database opens, so nothing done by init sees
        // another one.
        m_scope.scope().set<Clock>(std::make_unique<FakeClock>());
        AppPaths::resetForTests();
        runTask(DatabaseService::instance().init());
        QDir(m_data.path()).mkpath(QStringLiteral("novel_covers"));
        NovelCoverStorage::setRootForTests(m_data.filePath(QStringLiteral("novel_covers")));
    }
    ~MetaFixture() override
    {
        closeAppDatabase();
        NovelCoverStorage::setRootForTests(QString());
    }

    AppDatabase &db() { return DatabaseService::instance().db(); }

    void addNovel(const QString &key, const std::function<void(NovelsCompanion &)> &edit = {})
    {
        const QDateTime t = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
        NovelsCompanion c = NovelsCompanion::insert(key, QStringLiteral("Source Title"), QStringLiteral("Source Author"), t, t);
        if (edit)
            edit(c);
        // The statement is built after the edit and captured by value, so the task owns what it
        // executes.
        runTask(db().run([st = db().novels().insert(c)](SqlConnection &conn) { conn.execute(st); }));
    }
    // The key must exist, since the result is dereferenced directly.
    NovelLocal row(const QString &key) { return *runTask(db().novelByKey(key)); }
    QString cell(const QString &sql, const QList<SqlValue> &args = {})
    {
        const QList<SqlRow> rows = runTask(db().select(sql, args));
        return rows.isEmpty() ? QStringLiteral("<none>") : sqlValueText(rows.first().values().at(0));
    }

    TempDataDir m_data;
    ScopedAppScope m_scope;
};
