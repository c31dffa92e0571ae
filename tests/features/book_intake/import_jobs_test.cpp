#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/tables/generated/import_jobs_table.h"
#include "core/logging/log.h"
#include "core/network/http_client.h"
#include "features/book_intake/data/import_jobs.h"
#include "support/fake_clock.h"
#include "support/fake_http_server.h"
#include "support/run_task.h"
#include "support/temp_data_dir.h"

#include <QJsonObject>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

const QDateTime kNow(QDate(2026, 1, 15), QTime(12, 0), Qt::UTC);

TEST(ImportJob, ReadsTheFirstPresentKeyOfEachField)
{
    const ImportJob minimal = ImportJob::fromJson(QJsonObject{{"jobId", "j1"}, {"status", "processing"}}, kNow);
    EXPECT_EQ(minimal, (ImportJob{"j1", ImportJobStatus::processing, std::nullopt, std::nullopt, std::nullopt, kNow}));

    EXPECT_EQ(ImportJob::fromJson(QJsonObject{{"status", "queued"}}, kNow).status, ImportJobStatus::pending);
    const ImportJob full = ImportJob::fromJson(QJsonObject{{"id", "j2"},
                                                           {"status", "done"},
                                                           {"source_name", "a.epub"},
                                                           {"errorMsg", "none"},
                                                           {"book_id", "srv-1"},
                                                           {"updated_at", "2026-01-10T08:00:00.000Z"}},
                                               kNow);
    EXPECT_EQ(full.jobId, QStringLiteral("j2"));
    EXPECT_EQ(full.bookKey, QStringLiteral("srv-1"));
    EXPECT_EQ(full.sourceName, QStringLiteral("a.epub"));
    EXPECT_EQ(full.updatedAt, QDateTime(QDate(2026, 1, 10), QTime(8, 0), Qt::UTC));
    EXPECT_EQ(ImportJob::fromJson(QJsonObject{{"book_key", "k"}, {"bookId", "other"}}, kNow).bookKey, QStringLiteral("k"));
    EXPECT_EQ(ImportJob::fromJson(QJsonObject{{"updatedAt", 12}}, kNow).updatedAt, kNow);
    EXPECT_THROW(ImportJob::fromJson(QJsonObject{{"job_id", 7}}, kNow), std::invalid_argument);
    EXPECT_TRUE(minimal.toString().startsWith(
        QStringLiteral("ImportJob(jobId: j1, status: ImportJobStatus.processing, sourceName: null, errorMsg: null, bookKey: null, updatedAt: ")));
}

TEST(BookImportService, PollsOneEncodedPathSegment)
{
    FakeHttpServer server;
    FakeClock clock;
    server.setFallback([](const FakeHttpRequest &) {
        return FakeHttpReply::json(QJsonObject{{"job_id", "a/b?c"}, {"status", "failed"}, {"error_msg", "bad file"}});
    });
    BaseOptions options;
    options.baseUrl = server.origin();
    HttpClient api(options);
    BookImportService service(api, clock);
    const ImportJob job = runTask(service.pollJob(QStringLiteral("a/b?c")));
    EXPECT_EQ(job.status, ImportJobStatus::failed);
    EXPECT_EQ(job.errorMsg, QStringLiteral("bad file"));
    ASSERT_EQ(server.requestCount(), 1);
    EXPECT_EQ(server.requests().first().path, QStringLiteral("/books/import/a%2Fb%3Fc"));

    server.setFallback([](const FakeHttpRequest &) { return FakeHttpReply::empty(200); });
    EXPECT_THROW(runTask(service.pollJob(QStringLiteral("x"))), std::runtime_error);
}

// A service whose answers the test sets; each poll is counted.
class ScriptedService : public BookImportService
{
public:
    ScriptedService(HttpClient &api, Clock &clock) : BookImportService(api, clock) {}
    QCoro::Task<ImportJob> pollJob(QString jobId) override
    {
        polls << jobId;
        if (failNext) {
            failNext = false;
            throw std::runtime_error("offline");
        }
        co_return ImportJob{jobId, status, std::nullopt, std::nullopt, bookKey, kNow};
    }
    QStringList polls;
    ImportJobStatus status = ImportJobStatus::processing;
    std::optional<QString> bookKey;
    bool failNext = false;
};

class FakeRealtime : public ImportJobRealtime
{
public:
    bool isAvailable() const override { return true; }
    std::unique_ptr<Subscription> subscribe(const QString &jobId, std::function<void(QList<QJsonObject>)> onRows,
                                            std::function<void(QString)>) override
    {
        subscribed << jobId;
        deliver = std::move(onRows);
        return std::make_unique<Subscription>();
    }
    QStringList subscribed;
    std::function<void(QList<QJsonObject>)> deliver;
};

class Tracker : public ::testing::Test
{
protected:
    Tracker() : m_service(m_api, m_clock) {}
    void settle() { QCoreApplication::processEvents(); QCoreApplication::processEvents(); }

    LogCapture m_log;
    FakeClock m_clock;
    HttpClient m_api;
    ScriptedService m_service;
    QStringList m_loaded;
    ImportJobTracker::OnJobDone m_onDone = [this](QString key) -> QCoro::Task<> {
        m_loaded << key;
        co_return;
    };
};

TEST_F(Tracker, PollsAtOnceThenEveryThreeSecondsAndOnceForTheSameId)
{
    ImportJobTracker tracker(m_service, m_clock, nullptr, m_onDone);
    ImportJobFeed *feed = tracker.track(QStringLiteral("j"), QStringLiteral("a.epub"));
    EXPECT_EQ(tracker.track(QStringLiteral("j"), std::nullopt), feed);
    QSignalSpy updates(feed, &ImportJobFeed::updated);
    settle();
    EXPECT_EQ(m_service.polls.size(), 1);
    m_clock.advance(std::chrono::milliseconds(2999));
    settle();
    EXPECT_EQ(m_service.polls.size(), 1);
    m_service.failNext = true;
    m_clock.advance(std::chrono::milliseconds(1));
    settle();
    EXPECT_EQ(m_service.polls.size(), 2);
    EXPECT_TRUE(m_log.contains(QStringLiteral("[ImportJobTracker] poll error j: offline")));
    m_clock.advance(std::chrono::milliseconds(3000));
    settle();
    EXPECT_EQ(m_service.polls.size(), 3);
    EXPECT_EQ(m_clock.pendingDelays(), 1); // one timer for the id

    runTask(tracker.stopAll());
    m_clock.advance(std::chrono::seconds(30));
    settle();
    EXPECT_EQ(m_service.polls.size(), 3);
    EXPECT_FALSE(tracker.isFollowing(QStringLiteral("j")));
}

TEST_F(Tracker, ADoneJobDeliveredTwiceClosesOnceAndLoadsTheBookOnce)
{
    FakeRealtime realtime;
    ImportJobTracker tracker(m_service, m_clock, nullptr, m_onDone, &realtime);
    ImportJobFeed *feed = tracker.track(QStringLiteral("j"), std::nullopt);
    QSignalSpy closed(feed, &ImportJobFeed::closed);
    QSignalSpy updates(feed, &ImportJobFeed::updated);
    settle();
    ASSERT_EQ(realtime.subscribed, QStringList{QStringLiteral("j")});
    realtime.deliver({}); // an empty event is ignored
    realtime.deliver({QJsonObject{{"id", "j"}, {"status", "done"}, {"book_key", "srv-9"}}});
    m_service.status = ImportJobStatus::done;
    m_service.bookKey = QStringLiteral("srv-9");
    m_clock.advance(std::chrono::seconds(3));
    settle();
    // The first poll (processing) came before the spy; then the realtime done, and the later poll is ignored.
    EXPECT_EQ(updates.size(), 1);
    EXPECT_EQ(closed.size(), 1);
    EXPECT_EQ(m_loaded, QStringList{QStringLiteral("srv-9")});

    // Tracking the same id again never loads the book a second time.
    tracker.track(QStringLiteral("j"), std::nullopt);
    settle();
    EXPECT_EQ(m_loaded, QStringList{QStringLiteral("srv-9")});
}

TEST_F(Tracker, MirrorsEveryUpdateIntoTheLocalTable)
{
    TempDataDir data;
    AppDatabase db(data.filePath(AppDatabase::fileName()));
    ImportJobTracker tracker(m_service, m_clock, &db, m_onDone);
    tracker.track(QStringLiteral("j"), QStringLiteral("given name"));
    settle();
    m_service.status = ImportJobStatus::failed;
    m_clock.advance(std::chrono::seconds(3));
    settle();
    const QList<ImportJobLocal> rows = runTask(db.run([table = db.importJobs()](SqlConnection &conn) {
        return conn.selectRows(table, QStringLiteral("SELECT * FROM import_jobs"), {});
    }));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.first().status, QStringLiteral("failed"));
    EXPECT_EQ(rows.first().sourceName, QStringLiteral("given name"));
}

} // namespace
