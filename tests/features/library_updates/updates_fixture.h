#pragma once

#include "core/config/preference_store.h"
#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/database_service.h"
#include "core/database/tables/sql_value.h"
#include "core/platform/clock.h"
#include "core/state/app_scope.h"
#include "core/storage/app_paths.h"
#include "support/fake_api_server.h"
#include "support/fake_clock.h"
#include "support/run_task.h"
#include "support/shared_client_setup.h"
#include "support/temp_data_dir.h"

#include <gtest/gtest.h>

// A fresh data directory, scope and database on a fake clock, with the shared API client pointed at a
// one-origin loopback stand-in.
class UpdatesFixture : public ::testing::Test
{
protected:
    UpdatesFixture() : m_api(1)
    {
        m_scope.scope().set<Clock>(std::make_unique<FakeClock>());
        AppPaths::resetForTests();
        runTask(DatabaseService::instance().init());
        startSharedClientAgainst(m_api, {}, std::chrono::milliseconds(1500));
    }

    AppDatabase &db() { return DatabaseService::instance().db(); }
    FakeClock &clock() { return static_cast<FakeClock &>(AppScope::instance().clock()); }
    void exec(const QString &sql, const QList<SqlValue> &args = {}) { runTask(db().execute(sql, args)); }
    // The first column of the first row as text, "<none>" without a row.
    QString one(const QString &sql, const QList<SqlValue> &args = {})
    {
        const QList<SqlRow> r = runTask(db().select(sql, args));
        return r.isEmpty() ? QStringLiteral("<none>") : sqlValueText(r.first().values().at(0));
    }

    TempDataDir m_data;
    ScopedAppScope m_scope;
    FakeApiServer m_api;
};
