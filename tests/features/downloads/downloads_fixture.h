/*
 * Builds a fresh downloads stack for a test: a temporary data folder, the database, chapter files,
 * a local API and CDN, and the engine that ties them together. A test scripts the servers with
 * `listing` and `cdnChapter`, starts work on `m_engine`, then reads the outcome through `jobs`,
 * `stored` and `m_notices`. The shared client must be started before the services are made,
 * because both are built on its connection. Short timeouts and a 20 ms retry delay keep failing
 * requests quick.
 */
#pragma once

#include "core/config/preference_store.h"
#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/database_service.h"
#include "core/database/tables/generated/download_jobs_table.h"
#include "core/network/dio_client.h"
#include "core/state/app_scope.h"
#include "core/storage/app_paths.h"
#include "core/storage/chapter_storage.h"
#include "features/downloads/data/chapter_listing_service.h"
#include "features/downloads/data/client_batch_orchestrator.h"
#include "features/downloads/data/download_seams.h"
#include "features/reader/data/chapter_service.h"
#include "support/fake_api_server.h"
#include "support/run_task.h"
#include "support/shared_client_setup.h"
#include "support/temp_data_dir.h"

#include <QJsonArray>
#include <gtest/gtest.h>

// Records the download notices instead of showing them.
class RecordingNotices : public DownloadCompletionNotices
{
public:
    struct Shown {
        int id;
        QString key;
        QString title;
        int chapters;
    };
    // The list lives in the fixture because ownership of this object passes to the app scope; a
    // test reads the notices from there.
    QList<Shown> *shown;
    explicit RecordingNotices(QList<Shown> *into) : shown(into) {}
    QCoro::Task<> show(int id, QString novelKey, QString novelTitle, int chapters) override
    {
        shown->append({id, novelKey, novelTitle, chapters});
        co_return;
    }
};

// A database, the chapter store, the shared client against a loopback service and CDN, and the engine.
class DownloadsFixture : public ::testing::Test
{
protected:
    DownloadsFixture() : m_api(1)
    {
        AppPaths::resetForTests();
        ChapterStorage::setRootForTests(m_data.filePath("chapters"));
        runTask(DatabaseService::instance().init());
        startSharedClientAgainst(m_api, {}, std::chrono::milliseconds(1500));
        useFakeCdn(m_cdn);
        ChapterService::Options options;
        options.cdnTimeout = std::chrono::milliseconds(1500);
        m_chapters = std::make_unique<ChapterService>(DioClient::instance().dio(), nullptr, options);
        m_listing = std::make_unique<ChapterListingService>(&DioClient::instance().dio());
        ClientBatchOrchestrator::Options engine;
        engine.retryDelay = std::chrono::milliseconds(20);
        m_engine = std::make_unique<ClientBatchOrchestrator>(*m_chapters, *m_listing, nullptr, engine);
        AppScope::instance().set<DownloadCompletionNotices>(std::make_unique<RecordingNotices>(&m_notices));
    }
    // Waits for the engine's running work while the servers and services it uses are still alive,
    // then drops the engine ahead of them.
    ~DownloadsFixture() override
    {
        runTask(m_engine->idle());
        m_engine.reset();
    }

    AppDatabase &db() { return DatabaseService::instance().db(); }
    void exec(const QString &sql, const QList<SqlValue> &args = {}) { runTask(db().execute(sql, args)); }
    QList<DownloadJobLocal> jobs()
    {
        auto task = db().run([](SqlConnection &c) {
            return c.selectRows(DownloadJobsTable(), "SELECT * FROM download_jobs ORDER BY id");
        });
        return runTask(task);
    }
    // An unknown id records a test failure without stopping the test, and hands back a default
    // row, so later checks on that row may fail as well.
    DownloadJobLocal job(const QString &id)
    {
        for (const DownloadJobLocal &row : jobs())
            if (row.jobId == id)
                return row;
        ADD_FAILURE() << "no job " << id.toStdString();
        return {};
    }
    // A listing of `count` chapters, page addresses "https://site/<key>/<n>".
    void listing(const QString &key, int count)
    {
        QJsonArray chapters;
        // Chapters are numbered from 1: a count of 3 gives idx 1, 2 and 3 with pages ending in /1,
        // /2 and /3, and a count of 0 gives an empty array.
        for (int n = 1; n <= count; ++n)
            chapters.append(QJsonObject{{"idx", n}, {"title", QStringLiteral("Chapter %1").arg(n)},
                                        {"url", QStringLiteral("https://site/%1/%2").arg(key).arg(n)}});
        m_api.on("GET", QStringLiteral("/novels/%1/chapter-listing").arg(key),
                 [chapters, count](const FakeHttpRequest &) {
                     return FakeHttpReply::json(QJsonObject{{"chapter_count", count}, {"chapters", chapters}});
                 });
    }
    void cdnChapter(const QString &key, int idx, const QByteArray &body)
    {
        // Here `idx` counts from 0 while the file number counts from 1 and is padded to five
        // digits, so idx 4 is served at /chapters/<key>/00005.txt.
        m_cdn.put(QStringLiteral("/chapters/%1/%2.txt").arg(key).arg(idx + 1, 5, 10, QLatin1Char('0')), body);
    }
    bool stored(const QString &key, int idx) { return runTask(m_chapters->hasLocalContent(key, idx)); }

    // Declared first so that it is destroyed last, after the members that may still have files
    // open in the folder.
    TempDataDir m_data;
    ScopedAppScope m_scope;
    FakeApiServer m_api;
    FakeCdnServer m_cdn;
    QList<RecordingNotices::Shown> m_notices;
    std::unique_ptr<ChapterService> m_chapters;
    std::unique_ptr<ChapterListingService> m_listing;
    std::unique_ptr<ClientBatchOrchestrator> m_engine;
};
