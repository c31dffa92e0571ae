/*
 * Follows an import job from its JSON form to a downloaded book: parsing, one poll over HTTP, the
 * tracker that combines polling with realtime rows, the local table that mirrors jobs, and the
 * final loading of a book and its sections. Time in the tracker tests comes from a fake clock that
 * the test advances, while asynchronous continuations still need the event loop, so a typical step
 * is advance, settle, then check. Scripted poll answers and a fake realtime source let a test
 * choose which side reports a job as done.
 */
#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/tables/generated/import_jobs_table.h"
#include "core/logging/log.h"
#include "core/network/http_client.h"
#include "core/storage/book_storage.h"
#include "core/storage/chapter_storage.h"
#include "features/books/data/book_repository.h"
#include "features/books/presentation/books_shelf_state.h"
#include "features/book_intake/data/import_jobs.h"
#include "features/book_intake/data/import_jobs_realtime.h"
#include "core/network/realtime_client.h"
#include "support/fake_realtime_server.h"
#include "support/fake_clock.h"
#include "support/fake_http_server.h"
#include "support/run_task.h"
#include "support/temp_data_dir.h"
#include "support/wait_until.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Passed in as the current time, so a result equal to kNow shows that the fallback was used for a
// missing or unreadable update time.
const QDateTime kNow(QDate(2026, 1, 15), QTime(12, 0), Qt::UTC);

TEST(ImportJob, ReadsTheFirstPresentKeyOfEachField)
{
    const ImportJob minimal = ImportJob::fromJson(QJsonObject{{"jobId", "j1"}, {"status", "processing"}}, kNow);
    EXPECT_EQ(minimal, (ImportJob{"j1", ImportJobStatus::processing, std::nullopt, std::nullopt, std::nullopt, kNow}));

    // queued is read as pending. A missing id is accepted here, unlike the number given as job_id
    // further down, which throws.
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
    // When both spellings are present, book_key is taken before bookId.
    EXPECT_EQ(ImportJob::fromJson(QJsonObject{{"book_key", "k"}, {"bookId", "other"}}, kNow).bookKey, QStringLiteral("k"));
    // A number isn't accepted as a time, so the passed-in time is used.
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
    // The id contains a slash and a question mark. Unencoded, the first would add a path segment
    // and the second would start a query, so the request would go to another path.
    const ImportJob job = runTask(service.pollJob(QStringLiteral("a/b?c")));
    EXPECT_EQ(job.status, ImportJobStatus::failed);
    EXPECT_EQ(job.errorMsg, QStringLiteral("bad file"));
    ASSERT_EQ(server.requestCount(), 1);
    EXPECT_EQ(server.requests().first().path, QStringLiteral("/books/import/a%2Fb%3Fc"));

    // A 200 reply without a body can't become a job, so it ends in an exception and not in a job
    // with default fields.
    server.setFallback([](const FakeHttpRequest &) { return FakeHttpReply::empty(200); });
    EXPECT_THROW(runTask(service.pollJob(QStringLiteral("x"))), std::runtime_error);
}

// A service whose answers the test sets; each poll is counted.
class ScriptedService : public BookImportService
{
public:
    ScriptedService(HttpClient &api, Clock &clock) : BookImportService(api, clock), m_answerClock(clock) {}
    // The poll is recorded before the wait, so polls counts started requests, not answers. status
    // and bookKey are read after the wait, so a change made meanwhile shows up in the answer.
    // failNext makes one poll throw and then resets itself.
    QCoro::Task<ImportJob> pollJob(QString jobId) override
    {
        polls << jobId;
        if (answerAfterMs > 0) {
            auto wait = m_answerClock.delay(std::chrono::milliseconds(answerAfterMs));
            co_await wait;
        }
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
    int answerAfterMs = 0;

private:
    Clock &m_answerClock;
};

class FakeRealtime : public ImportJobRealtime
{
public:
    bool isAvailable() const override { return true; }
    // Keeps the row callback so that the test can play the server by calling deliver. A further
    // subscription replaces it, and the error callback is dropped.
    std::unique_ptr<Subscription> subscribe(const QString &jobId, std::function<void(QList<QJsonObject>)> onRows,
                                            std::function<void(QString)>) override
    {
        subscribed << jobId;
        deliver = std::move(onRows);
        return std::make_unique<Subscription>();
    }
    QStringList subscribed;
    // Empty until subscribe has run; calling it earlier would throw std::bad_function_call.
    std::function<void(QList<QJsonObject>)> deliver;
};

class Tracker : public ::testing::Test
{
protected:
    Tracker() : m_service(m_api, m_clock) {}
    // Handlers run in the first pass can post further events; the second pass gives those a turn.
    void settle() { QCoreApplication::processEvents(); QCoreApplication::processEvents(); }

    LogCapture m_log;
    // m_service is built from m_api and this clock, so both must be declared above it.
    FakeClock m_clock;
    HttpClient m_api;
    ScriptedService m_service;
    QStringList m_loaded;
    // Takes the place of the step that loads the book; the recorded keys show how often it ran.
    ImportJobTracker::OnJobDone m_onDone = [this](QString key) -> QCoro::Task<> {
        m_loaded << key;
        co_return;
    };
};

TEST_F(Tracker, PollsAtOnceThenEveryThreeSecondsAndOnceForTheSameId)
{
    ImportJobTracker tracker(m_service, m_clock, nullptr, m_onDone);
    ImportJobFeed *feed = tracker.track(QStringLiteral("j"), QStringLiteral("a.epub"));
    // A second call for an id that is being followed returns the same feed, even without a name,
    // instead of starting another poll loop.
    EXPECT_EQ(tracker.track(QStringLiteral("j"), std::nullopt), feed);
    QSignalSpy updates(feed, &ImportJobFeed::updated);
    settle();
    settleUntil([&] { return m_service.polls.size() == 1; });
    EXPECT_EQ(m_service.polls.size(), 1);
    // One millisecond short of the period, so the count must stay at 1; the later advance of 1 ms
    // completes 3000 and triggers the second poll.
    m_clock.advance(std::chrono::milliseconds(2999));
    settle();
    settleUntil([&] { return m_service.polls.size() == 1; });
    EXPECT_EQ(m_service.polls.size(), 1);
    // The failing poll still counts, is logged and doesn't end the loop: the third poll comes 3000
    // ms later.
    m_service.failNext = true;
    m_clock.advance(std::chrono::milliseconds(1));
    settle();
    settleUntil([&] { return m_service.polls.size() == 2; });
    EXPECT_EQ(m_service.polls.size(), 2);
    EXPECT_TRUE(m_log.contains(QStringLiteral("[ImportJobTracker] poll error j: offline")));
    m_clock.advance(std::chrono::milliseconds(3000));
    settle();
    settleUntil([&] { return m_service.polls.size() == 3; });
    EXPECT_EQ(m_service.polls.size(), 3);
    EXPECT_EQ(m_clock.pendingDelays(), 1); // one timer for the id

    runTask(tracker.stopAll());
    // Thirty seconds would be room for ten more polls if a timer had survived stopAll.
    m_clock.advance(std::chrono::seconds(30));
    settle();
    settleUntil([&] { return m_service.polls.size() == 3; });
    EXPECT_EQ(m_service.polls.size(), 3);
    EXPECT_FALSE(tracker.isFollowing(QStringLiteral("j")));
}

// The period is the poll's own: an answer that takes two seconds does not push the next poll to five.
TEST_F(Tracker, ASlowAnswerDoesNotDelayTheNextTick)
{
    m_service.answerAfterMs = 2000;
    ImportJobTracker tracker(m_service, m_clock, nullptr, m_onDone);
    tracker.track(QStringLiteral("j"), std::nullopt);
    settleUntil([&] { return m_service.polls.size() == 1; });
    for (int second = 1; second <= 6; ++second) {
        m_clock.advance(std::chrono::seconds(1));
        settle();
        // Integer division follows polls at 0, 3 and 6 s: seconds 1 and 2 expect 1, seconds 3 to 5
        // expect 2, second 6 expects 3. A wait that began after the two-second answer would put
        // the second poll at 5 s and fail the check at 3.
        const int expected = 1 + second / 3;
        settleUntil([&] { return m_service.polls.size() == expected; });
        EXPECT_EQ(m_service.polls.size(), expected) << "after " << second << " s";
    }
    runTask(tracker.stopAll());
}

TEST_F(Tracker, ADoneJobDeliveredTwiceClosesOnceAndLoadsTheBookOnce)
{
    FakeRealtime realtime;
    ImportJobTracker tracker(m_service, m_clock, nullptr, m_onDone, &realtime);
    ImportJobFeed *feed = tracker.track(QStringLiteral("j"), std::nullopt);
    QSignalSpy closed(feed, &ImportJobFeed::closed);
    QSignalSpy updates(feed, &ImportJobFeed::updated);
    settle();
    settleUntil([&] { return realtime.subscribed == QStringList{QStringLiteral("j")}; });
    // ASSERT stops the test here if nothing subscribed, because deliver would still be empty.
    ASSERT_EQ(realtime.subscribed, QStringList{QStringLiteral("j")});
    realtime.deliver({}); // an empty event is ignored
    realtime.deliver({QJsonObject{{"id", "j"}, {"status", "done"}, {"book_key", "srv-9"}}});
    // From now on a poll would report the same finished job, a second chance for the tracker to
    // close the feed and load the book again.
    m_service.status = ImportJobStatus::done;
    m_service.bookKey = QStringLiteral("srv-9");
    m_clock.advance(std::chrono::seconds(3));
    settle();
    settleUntil([&] { return updates.size() == 1; });
    // The first poll (processing) came before the spy; then the realtime done, and the later poll is ignored.
    EXPECT_EQ(updates.size(), 1);
    EXPECT_EQ(closed.size(), 1);
    EXPECT_EQ(m_loaded, QStringList{QStringLiteral("srv-9")});

    // Tracking the same id again never loads the book a second time.
    tracker.track(QStringLiteral("j"), std::nullopt);
    settle();
    settleUntil([&] { return m_loaded == QStringList{QStringLiteral("srv-9")}; });
    EXPECT_EQ(m_loaded, QStringList{QStringLiteral("srv-9")});
}

TEST_F(Tracker, TakesItsRowsFromTheHostedRealtimeChannelAndLeavesWhenDone)
{
    FakeRealtimeServer server;
    RealtimeOptions options;
    options.endpoint = QUrl(server.endpoint());
    options.apiKey = QStringLiteral("k");
    RealtimeClient client(options);
    RealtimeImportJobs realtime(&client);
    // Declared after the client and the realtime source, so it is destroyed before the objects it
    // was given.
    ImportJobTracker tracker(m_service, m_clock, nullptr, m_onDone, &realtime);
    ImportJobFeed *feed = tracker.track(QStringLiteral("j/1"), std::nullopt);
    QSignalSpy closed(feed, &ImportJobFeed::closed);
    // These messages travel over a real connection that the fake clock doesn't control, so the
    // test waits for the effect. The topic carries the id with its slash unescaped, unlike the URL
    // path of a poll.
    ASSERT_TRUE(waitUntil([&] { return server.joinedTopics() == QStringList{"realtime:import_jobs:j/1"}; }));
    const QJsonArray bindings =
        server.received("phx_join")[0].payload.value("config").toObject().value("postgres_changes").toArray();
    // Must hold before the indexing below. The second binding is the one for updates, limited by
    // its filter to this job's row.
    ASSERT_EQ(bindings.size(), 2);
    EXPECT_EQ(bindings[1].toObject().value("event").toString(), "UPDATE");
    EXPECT_EQ(bindings[1].toObject().value("filter").toString(), "id=eq.j/1");

    server.sendChange("realtime:import_jobs:j/1", "UPDATE", "import_jobs",
                      {{"id", "j/1"}, {"status", "done"}, {"book_key", "srv-9"}});
    ASSERT_TRUE(waitUntil([&] { return closed.size() == 1; }));
    settle();
    settleUntil([&] { return m_loaded == QStringList{QStringLiteral("srv-9")}; });
    EXPECT_EQ(m_loaded, QStringList{QStringLiteral("srv-9")});
    // The finished job's channel is left.
    ASSERT_TRUE(waitUntil([&] { return server.received("phx_leave").size() == 1; }));
    EXPECT_TRUE(client.channels().isEmpty());
}

TEST_F(Tracker, MirrorsEveryUpdateIntoTheLocalTable)
{
    TempDataDir data;
    AppDatabase db(data.filePath(AppDatabase::fileName()));
    ImportJobTracker tracker(m_service, m_clock, &db, m_onDone);
    // The scripted answers carry no source name, so the name passed here has to survive later
    // updates of the stored row.
    tracker.track(QStringLiteral("j"), QStringLiteral("given name"));
    settle();
    m_service.status = ImportJobStatus::failed;
    m_clock.advance(std::chrono::seconds(3));
    settle();
    const QList<ImportJobLocal> rows = runTask(db.run([table = db.importJobs()](SqlConnection &conn) {
        return conn.selectRows(table, QStringLiteral("SELECT * FROM import_jobs"), {});
    }));
    // Several updates for one id leave a single row that holds the latest status.
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.first().status, QStringLiteral("failed"));
    EXPECT_EQ(rows.first().sourceName, QStringLiteral("given name"));
}

TEST(ActiveImportJobs, ListsUnfinishedJobsMostRecentlyUpdatedFirst)
{
    TempDataDir data;
    AppDatabase db(data.filePath(AppDatabase::fileName()));
    // done and bad have the newest times but are finished, so they must be left out; new at 300
    // then comes before old at 100.
    const struct { const char *id, *status; qint64 updated; } rows[] = {
        {"old", "pending", 100}, {"done", "done", 400}, {"new", "processing", 300}, {"bad", "failed", 500}};
    // The job called new is stored with a null source name, which must come back as nullopt and
    // not as an empty string.
    for (const auto &row : rows)
        runTask(db.execute(QStringLiteral("INSERT INTO import_jobs (job_id, status, source_name, created_at, updated_at) "
                                          "VALUES (?, ?, ?, 0, ?)"),
                           {sqlText(QString::fromLatin1(row.id)), sqlText(QString::fromLatin1(row.status)),
                            QLatin1String(row.id) == QLatin1String("new") ? SqlValue{} : sqlText(QStringLiteral("a.epub")),
                            sqlInt(row.updated)}));
    ActiveImportJobs jobs(db);
    ASSERT_TRUE(waitUntil([&] { return jobs.hasValue(); }));
    EXPECT_EQ(jobs.value(), (QList<ActiveImportJob>{{"new", ImportJobStatus::processing, std::nullopt},
                                                    {"old", ImportJobStatus::pending, QStringLiteral("a.epub")}}));
}

// A job the service finishes with a book: the tracker's completion step loads the book through the repository
// (row and meta file) and then downloads every section, all against a loopback server.
TEST(ServerImport, AFinishedJobLoadsTheBookThenDownloadsItsSections)
{
    TempDataDir data;
    QDir(data.path()).mkpath(QStringLiteral("books"));
    // The storage roots are set through static calls and outlast this test's objects, which is why
    // they are reset at the end.
    BookStorage::setRootForTests(data.filePath(QStringLiteral("books")));
    ChapterStorage::setRootForTests(data.filePath(QStringLiteral("chapters")));
    {
        // The inner block destroys the tracker, repository, server and database before the storage
        // roots are reset, so they don't outlive the paths they worked with.
        AppDatabase db(data.filePath(AppDatabase::fileName()));
        FakeHttpServer server;
        const QRegularExpression section(QStringLiteral("^/books/srv-1/sections/(\\d+)$"));
        // The requests build on one another: the poll names the book key, the book lists three
        // sections, and a section request answers with a URL on this same server that holds the
        // text. A path outside this chain gets 404.
        server.setFallback([&](const FakeHttpRequest &request) {
            if (request.path == QLatin1String("/books/import/j1"))
                return FakeHttpReply::json(QJsonObject{{"job_id", "j1"}, {"status", "done"}, {"book_key", "srv-1"}});
            if (request.path == QLatin1String("/books/srv-1")) {
                QJsonArray sections;
                for (int i = 0; i < 3; ++i)
                    sections.append(QJsonObject{{"idx", i}, {"title", QStringLiteral("Part %1").arg(i + 1)}});
                return FakeHttpReply::json(QJsonObject{{"book_key", "srv-1"}, {"title", "Uploaded Book"}, {"format", "epub"},
                                                       {"section_count", 3}, {"created_at", "2026-01-02T03:04:05Z"},
                                                       {"sections", sections}});
            }
            if (const auto match = section.match(request.path); match.hasMatch())
                return FakeHttpReply::json(QJsonObject{{"url", server.origin() + QStringLiteral("/cdn/") + match.captured(1)}});
            // mid(5) drops the five characters of /cdn/, so /cdn/2 gives the text for section 2.
            if (request.path.startsWith(QLatin1String("/cdn/")))
                return FakeHttpReply::text("Text of section " + request.path.mid(5).toUtf8());
            return FakeHttpReply::empty(404);
        });
        BaseOptions options;
        options.baseUrl = server.origin();
        HttpClient api(options);
        FakeClock clock;
        BookRepository repository(db, api);
        BookImportService service(api, clock);
        // A coroutine lambda's captures live in the closure object, not in the coroutine frame, so
        // the closure and the repository must both outlive a running call.
        ImportJobTracker::OnJobDone onDone = [&repository](QString key) -> QCoro::Task<> {
            auto finishing = finishServerImport(repository, key);
            co_await finishing;
        };
        ImportJobTracker tracker(service, clock, &db, onDone);
        // The first poll goes out at once and already finds the job done, so the clock doesn't
        // have to be advanced in this test.
        tracker.track(QStringLiteral("j1"), QStringLiteral("upload.epub"));

        auto downloaded = [&] {
            return runTask(db.select(QStringLiteral("SELECT section_idx FROM book_sections WHERE book_key = 'srv-1' "
                                                    "AND is_downloaded = 1"))).size();
        };
        settleUntil([&] { return downloaded() >= 3; });
        EXPECT_EQ(downloaded(), 3);
        const QList<SqlRow> book = runTask(db.select(QStringLiteral("SELECT title, source FROM user_books WHERE book_key = 'srv-1'")));
        ASSERT_EQ(book.size(), 1);
        EXPECT_EQ(sqlValueText(book.first().value(u"title")), QStringLiteral("Uploaded Book"));
        EXPECT_EQ(sqlValueText(book.first().value(u"source")), QStringLiteral("server"));
        // Section indexes start at 0, so 2 is the third and last section.
        const auto stored = runTask(BookStorage::read(BookStorage::relPathFor(QStringLiteral("srv-1"), 2)));
        EXPECT_EQ(stored, QStringLiteral("Text of section 2"));
        const QList<SqlRow> job = runTask(db.select(QStringLiteral("SELECT status FROM import_jobs WHERE job_id = 'j1'")));
        ASSERT_EQ(job.size(), 1);
        EXPECT_EQ(sqlValueText(job.first().value(u"status")), QStringLiteral("done"));
        // The row count alone doesn't show that the downloads have ended, so the event loop runs
        // until none is in flight, while the repository and the server they use still exist.
        while (!repository.downloadsInFlight().isEmpty())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    BookStorage::setRootForTests(QString());
    ChapterStorage::setRootForTests(QString());
}

} // namespace
