/*
 * Runs the download engine from a request to its stored chapters against a scripted API and CDN,
 * and checks the desktop notice that ends a download. The usual path is to script the listing and
 * the chapter answers, enqueue a range, drive the engine to idle, and then read the job rows, the
 * stored bodies and the recorded requests. Job ranges and chapter indexes count from 0 with both
 * ends included, while the endpoint's chapter paths count from 1, so index 3 is asked for as
 * chapter 4. Answers have to be scripted before the work that uses them runs.
 */
#include "core/logging/log.h"
#include "core/notifications/notification_copy.h"
#include "core/notifications/notification_service.h"
#include "features/byo/domain/client_fetch.h"
#include "downloads_fixture.h"
#include "support/analytics_events.h"
#include "support/wait_until.h"

#include <QFileInfo>
#include <QSet>

namespace {

class OrchestratorTest : public DownloadsFixture
{
};

class RecordingFacility : public NotificationFacility
{
public:
    QList<Notice> shown;
    void show(const Notice &notice) override { shown.append(notice); }
    void cancel(int) override {}
};

// The finished download reaches the desktop: a worded title and body on the downloads channel, under the
// novel's id, and a tap that opens the novel.
TEST(DownloadNotice, TheFinishedDownloadIsShownOnTheDesktopWithItsWordedTexts)
{
    ScopedAppScope scope;
    auto recording = std::make_unique<RecordingFacility>();
    // Taken before the move: handing over the unique_ptr moves ownership, not the object, so this
    // reference stays good while the service holds the facility.
    RecordingFacility &facility = *recording;
    NotificationService::instance().setFacility(std::move(recording));
    // Each row fixes which wording is picked, so the random choice becomes a known text. The
    // second row has a single chapter and checks the singular form, "1 chapter".
    struct Case {
        int pick;
        int chapters;
        const char *title;
        const char *body;
    } cases[] = {
        {0, 4, "Download complete", "The Long Road — 4 chapters ready"},
        {1, 1, "Chapters ready offline", "1 chapter of \"The Long Road\" saved offline"},
        {5, 12, "Ready to read offline", "Click to dive into 12 offline chapters of \"The Long Road\""},
    };
    for (const Case &c : cases) {
        // The source ignores the number it is given and returns this row's pick. The pick is
        // copied into the lambda because the source stays installed after the loop variable is
        // gone.
        NotificationCopy::setRandomSource([pick = c.pick](int) { return pick; });
        DownloadCompletionNotices notices;
        runTask(notices.show(NotificationIds::downloadFor("nov"), "nov", "The Long Road", c.chapters));
        ASSERT_FALSE(facility.shown.isEmpty());
        const NotificationFacility::Notice &notice = facility.shown.last();
        EXPECT_EQ(notice.title, QString::fromUtf8(c.title));
        EXPECT_EQ(notice.body, QString::fromUtf8(c.body));
        EXPECT_EQ(notice.channel, NotificationChannel::Downloads);
        EXPECT_EQ(notice.id, NotificationIds::downloadFor("nov"));
        const std::optional<NotificationPayload> payload = NotificationPayload::decode(notice.payloadText);
        ASSERT_TRUE(payload);
        EXPECT_EQ(payload->route, NotificationRoute::Novel);
        EXPECT_EQ(payload->novelKey, std::optional<QString>("nov"));
    }
    EXPECT_EQ(facility.shown.size(), 3);
    // The source was set through a static call and would outlast this test, so the fixed pick is
    // taken out again.
    NotificationCopy::setRandomSource({});
}

// Client fetching as the add-novel area will fill it: a page fetched here, parsed by the service.
class PageFetcher : public HtmlFetcher
{
public:
    QStringList *asked;
    explicit PageFetcher(QStringList *into) : asked(into) {}
    QCoro::Task<QString> fetchHidden(QString url, bool) override
    {
        asked->append(url);
        co_return QStringLiteral("<html>page of %1</html>").arg(url);
    }
};

class PageParser : public ByoHtmlService
{
public:
    QCoro::Task<ParseBodyResponse> parseBody(int chapterNumber, QString chapterUrl, QString html, QString, QString,
                                             std::optional<QJsonObject>) override
    {
        ParseBodyResponse answer;
        // The fetched page holds its own url, so the page for chapter 3 contains "/3" and yields
        // an empty body, while chapters 1 and 2 get "parsed 1" and "parsed 2".
        answer.content = html.contains(QLatin1String("/3")) ? QString() : QStringLiteral("parsed %1").arg(chapterNumber);
        answer.chapterUrl = chapterUrl;
        answer.title = QStringLiteral("Parsed %1").arg(chapterNumber);
        co_return answer;
    }
};

} // namespace

// A request is cut at 1000 chapters a job. The jobs of one split request share a batch id, and a
// request that fits in one job has none.
TEST_F(OrchestratorTest, RequestsAreCutIntoJobsOfAThousand)
{
    // Both ends are included: 0 to 2499 is 2500 chapters, cut into 1000, 1000 and 500.
    EXPECT_EQ(ClientBatchOrchestrator::splitRange(0, 2499), (QList<QPair<int, int>>{{0, 999}, {1000, 1999}, {2000, 2499}}));
    EXPECT_EQ(ClientBatchOrchestrator::splitRange(0, 999), (QList<QPair<int, int>>{{0, 999}}));
    EXPECT_EQ(ClientBatchOrchestrator::splitRange(5, 4), (QList<QPair<int, int>>{}));

    // The listing fails, so every job ends quickly as "failed".
    m_api.on("GET", "/novels/big/chapter-listing", [](const FakeHttpRequest &) { return FakeHttpReply::json(QJsonObject{}, 404); });
    const QStringList big = runTask(m_engine->enqueue("big", 0, 2499, {false, ContentVariant::webplus}));
    ASSERT_EQ(big.size(), 3);
    const QStringList one = runTask(m_engine->enqueue("big", 0, 999, {false, ContentVariant::web}));
    ASSERT_EQ(one.size(), 1);
    // A key with the local: prefix yields no ids and, as the count of four rows below shows,
    // writes no job row either.
    EXPECT_TRUE(runTask(m_engine->enqueue("local:mine", 0, 10)).isEmpty());
    runTask(m_engine->idle());

    const QList<DownloadJobLocal> rows = jobs();
    ASSERT_EQ(rows.size(), 4);
    const qint64 totals[] = {1000, 1000, 500, 1000};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(rows[i].total, totals[i]);
        EXPECT_EQ(rows[i].orchestration, "client");
        EXPECT_EQ(rows[i].status, "failed") << "a failed listing fails its job";
        EXPECT_EQ(rows[i].progress, 0);
        EXPECT_TRUE(rows[i].startedAt.has_value());
    }
    EXPECT_EQ(rows[2].chStart, 2000);
    EXPECT_EQ(rows[2].chEnd, 2499);
    ASSERT_TRUE(rows[0].batchId.has_value());
    EXPECT_EQ(rows[1].batchId, rows[0].batchId);
    EXPECT_EQ(rows[2].batchId, rows[0].batchId);
    EXPECT_FALSE(rows[3].batchId.has_value());
    EXPECT_EQ(rows[0].variant, "webplus");
    EXPECT_FALSE(rows[3].variant.has_value());
}

// One run covers three roads to a stored chapter: 0, 1 and 4 are on the CDN, 2 is already stored,
// and 3 is missing on the CDN and comes from the endpoint at the second try.
TEST_F(OrchestratorTest, StoresSkipsRetriesAndAnnounces)
{
    listing("nov", 5);
    for (int idx : {0, 1, 2, 4})
        cdnChapter("nov", idx, QByteArray("body ") + QByteArray::number(idx));
    // Reading chapter 2 stores it as a side effect. The request log is emptied afterwards, so that
    // a later request for this chapter can only come from the download.
    runTask(m_chapters->getContent("nov", 2, ContentVariant::web));
    ASSERT_TRUE(stored("nov", 2));
    m_cdn.clearRequests();
    int asked = 0;
    // Index 3 is chapter 4 here. The 503 counts as passing trouble and is tried again; the second
    // answer has the body.
    m_api.on("GET", "/chapters/nov/4", [&asked](const FakeHttpRequest &) {
        return ++asked == 1 ? FakeHttpReply::json(QJsonObject{{"detail", "busy"}}, 503)
                            : FakeHttpReply::json(QJsonObject{{"content", "from the endpoint"}});
    });

    LogCapture log;
    const QStringList ids = runTask(m_engine->enqueue("nov", 0, 4, {false, ContentVariant::web}));
    runTask(m_engine->idle());
    const DownloadJobLocal row = job(ids.value(0));
    EXPECT_EQ(row.status, "done");
    // Progress counts the skipped chapter too, so it reaches 5, while the notice below speaks of
    // the 4 chapters fetched in this run.
    EXPECT_EQ(row.progress, 5);
    EXPECT_TRUE(row.chaptersPerMinute.has_value());
    EXPECT_EQ(row.etaSeconds, 0);
    for (int idx = 0; idx < 5; ++idx)
        EXPECT_TRUE(stored("nov", idx)) << idx;
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(log.contains("trying again"));
    for (const FakeHttpRequest &request : m_cdn.requests())
        EXPECT_FALSE(request.path.endsWith("00003.txt")) << "a stored chapter is skipped";

    ASSERT_EQ(m_notices.size(), 1);
    EXPECT_EQ(m_notices[0].id, NotificationIds::downloadFor("nov"));
    EXPECT_EQ(m_notices[0].chapters, 4);
    EXPECT_EQ(m_engine->activeCount(), 0);
    EXPECT_EQ(runTask(activeDownloadCount(db())), 0);

    // Replacing fetches stored chapters again; the notice stays off while downloads notices are.
    exec("INSERT OR REPLACE INTO notification_prefs (id, downloads_enabled) VALUES (1, 0)");
    m_cdn.clearRequests();
    // The replace flag is set, so the stored chapter 2 is asked for once more; a range of 2 to 2
    // is one chapter and one CDN request.
    const QStringList again = runTask(m_engine->enqueue("nov", 2, 2, {true, ContentVariant::web}));
    runTask(m_engine->idle());
    EXPECT_EQ(job(again.value(0)).status, "done");
    EXPECT_EQ(m_cdn.requestCount(), 1);
    EXPECT_EQ(m_notices.size(), 1);

    // A replacement that cannot be fetched leaves the stored body as it was.
    cdnChapter("nov", 2, QByteArray());
    // With an empty body on the CDN and a 404 from the endpoint, both sources fail for chapter 2.
    m_api.on("GET", "/chapters/nov/3", [](const FakeHttpRequest &) { return FakeHttpReply::json(QJsonObject{{"detail", "gone"}}, 404); });
    const QStringList failing = runTask(m_engine->enqueue("nov", 2, 2, {true, ContentVariant::web}));
    runTask(m_engine->idle());
    EXPECT_EQ(job(failing.value(0)).status, "failed");
    EXPECT_TRUE(stored("nov", 2));
    // The job has failed, yet the body from the earlier run is still returned, so a replacement
    // must not give up the old text before it has the new one.
    EXPECT_EQ(runTask(m_chapters->getContent("nov", 2, ContentVariant::web)).content, QStringLiteral("body 2"));
}

// Several chapters are fetched at once: one waiting for its second try holds up none of the others, and a
// chapter is announced only once its row points at its file.
TEST_F(OrchestratorTest, ChaptersRunSideBySideAndAreAnnouncedOnceWritten)
{
    // The pause gives chapters 1 to 7 time to start before chapter 0 is asked for again. The
    // engine is built here instead of using the fixture's, because the pause is one of its
    // options.
    ClientBatchOrchestrator::Options slow;
    slow.retryDelay = std::chrono::milliseconds(300);
    ClientBatchOrchestrator engine(*m_chapters, *m_listing, nullptr, slow);
    listing("wide", 8);
    for (int idx = 1; idx < 8; ++idx)
        cdnChapter("wide", idx, QByteArray("body ") + QByteArray::number(idx));
    QSet<QString> fetchedBeforeRetry;
    int asked = 0;
    m_api.on("GET", "/chapters/wide/1", [&](const FakeHttpRequest &) {
        if (++asked == 1)
            return FakeHttpReply::json(QJsonObject{{"detail", "busy"}}, 503);
        // Runs at the second try. A chapter counts when it is in work or already stored, since a
        // quick one may have finished by then; the set holds each index once.
        for (int idx = 1; idx < 8; ++idx)
            if (engine.isChapterBusy("wide", idx) || runTask(m_chapters->hasLocalContent("wide", idx)))
                fetchedBeforeRetry << QString::number(idx);
        return FakeHttpReply::json(QJsonObject{{"content", "from the endpoint"}});
    });
    QStringList announcedWithoutRow;
    // Without a context object the slot runs directly inside the emit, so it sees the database and
    // the disk as they are at the moment of the announcement, not after later writes.
    QObject::connect(&engine, &ClientBatchOrchestrator::chapterStored, [&](const QString &key, int idx) {
        const SqlValue path = db().runBlocking([&](SqlConnection &conn) {
            return conn.selectValue(QStringLiteral("SELECT content_path FROM chapters WHERE novel_key = ? AND idx = ?"),
                                    {key, qint64(idx)});
        });
        const QString *text = std::get_if<QString>(&path);
        if (!text || text->isEmpty() || !QFileInfo::exists(ChapterStorage::resolve(*text)))
            announcedWithoutRow << QString::number(idx);
    });

    const QStringList ids = runTask(engine.enqueue("wide", 0, 7, {false, ContentVariant::web}));
    runTask(engine.idle());
    EXPECT_EQ(job(ids.value(0)).status, "done");
    EXPECT_EQ(job(ids.value(0)).progress, 8);
    EXPECT_EQ(asked, 2);
    // At least 5 of the other 7 have to be under way; the last ones may still be waiting their
    // turn.
    EXPECT_GE(fetchedBeforeRetry.size(), 5) << "chapters 1 to 5 start while chapter 0 waits";
    EXPECT_TRUE(announcedWithoutRow.isEmpty()) << announcedWithoutRow.join(u',').toStdString();
    for (int idx = 0; idx < 8; ++idx)
        EXPECT_FALSE(engine.isChapterBusy("wide", idx)) << idx;
}

// Cancelling a download while a chapter waits to be tried again ends the wait: the job stops at once and the
// chapter is not asked for again.
TEST_F(OrchestratorTest, CancelEndsTheRetryPauseAtOnce)
{
    ClientBatchOrchestrator::Options patient;
    // An hour is far beyond the test's run, so the job can end in time only if the cancel cuts the
    // pause short.
    patient.retryDelay = std::chrono::hours(1);
    ClientBatchOrchestrator engine(*m_chapters, *m_listing, nullptr, patient);
    listing("stop", 2);
    cdnChapter("stop", 1, "body 1");
    int asked = 0;
    m_api.on("GET", "/chapters/stop/1", [&asked](const FakeHttpRequest &) {
        ++asked;
        return FakeHttpReply::json(QJsonObject{{"detail", "busy"}}, 503);
    });
    bool drained = false;
    QObject::connect(&engine, &ClientBatchOrchestrator::drained, [&drained] { drained = true; });
    LogCapture log;
    const QStringList ids = runTask(engine.enqueue("stop", 0, 1, {false, ContentVariant::web}));
    ASSERT_EQ(ids.size(), 1);
    // The log line marks the moment the pause is entered; cancelling before it would test a
    // different path. The assertion after it catches a wait that ended without the line.
    settleUntil([&] { return log.contains("trying again"); });
    ASSERT_TRUE(log.contains("trying again")) << "chapter 0 waits for its second try";
    runTask(engine.cancel(ids.value(0)));
    settleUntil([&] { return drained; });
    EXPECT_TRUE(drained) << "the job ends without waiting out the pause";
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(job(ids.value(0)).status, "cancelled");
    EXPECT_FALSE(engine.isChapterBusy("stop", 0));
    EXPECT_EQ(engine.activeCount(), 0);
}

TEST_F(OrchestratorTest, FailuresFailTheJobAndStoreNothing)
{
    listing("bad", 3);
    // 0: empty everywhere; 1: a client-fetch chapter while client fetching is not there; 2: a 404 twice.
    m_api.on("GET", "/chapters/bad/1", [](const FakeHttpRequest &) { return FakeHttpReply::json(QJsonObject{{"content", ""}}); });
    m_api.on("GET", "/chapters/bad/2", [](const FakeHttpRequest &) {
        return FakeApiServer::needsClientHtml(QJsonObject{{"code", "needs_client_html"}, {"source_url", "https://site/bad"}});
    });
    int asked = 0;
    m_api.on("GET", "/chapters/bad/3", [&asked](const FakeHttpRequest &) {
        ++asked;
        return FakeHttpReply::json(QJsonObject{{"detail", "gone"}}, 404);
    });
    LogCapture log;
    const QStringList ids = runTask(m_engine->enqueue("bad", 0, 2, {false, ContentVariant::web}));
    runTask(m_engine->idle());
    const DownloadJobLocal row = job(ids.value(0));
    EXPECT_EQ(row.status, "failed");
    EXPECT_EQ(row.progress, 0);
    for (int idx = 0; idx < 3; ++idx)
        EXPECT_FALSE(stored("bad", idx)) << idx;
    EXPECT_EQ(asked, 1) << "a 404 is not tried again";
    // No HtmlFetcher has been registered in this test, so a chapter that needs client html fails
    // with this log line.
    EXPECT_TRUE(log.contains("client fetching not available"));
    EXPECT_TRUE(m_notices.isEmpty());
}

TEST_F(OrchestratorTest, ClientFetchedChaptersAreParsedAndStored)
{
    QStringList pages;
    AppScope::instance().set<HtmlFetcher>(std::make_unique<PageFetcher>(&pages));
    AppScope::instance().set<ByoHtmlService>(std::make_unique<PageParser>());
    listing("byo", 3);
    // Requests without a route of their own get this answer, the chapter requests among them; the
    // listing has its own route below.
    m_api.origin(0).setFallback([](const FakeHttpRequest &) {
        return FakeApiServer::needsClientHtml(QJsonObject{{"code", "needs_client_html"}, {"source_url", "https://site/byo"}});
    });
    m_api.on("GET", "/novels/byo/chapter-listing", [](const FakeHttpRequest &) {
        QJsonArray chapters;
        for (int n = 1; n <= 3; ++n)
            chapters.append(QJsonObject{{"idx", n}, {"title", "t"}, {"url", QStringLiteral("https://site/byo/%1").arg(n)}});
        return FakeHttpReply::json(QJsonObject{{"chapterCount", 3}, {"chapters", chapters}});
    });
    const QStringList ids = runTask(m_engine->enqueue("byo", 0, 2, {false, ContentVariant::web}));
    runTask(m_engine->idle());
    // The urls are those of the listing, not the source_url of the refusal, which is the same for
    // each chapter.
    EXPECT_EQ(pages, (QStringList{"https://site/byo/1", "https://site/byo/2", "https://site/byo/3"}));
    EXPECT_EQ(runTask(m_chapters->getContent("byo", 0)).content, "parsed 1");
    EXPECT_TRUE(stored("byo", 1));
    EXPECT_FALSE(stored("byo", 2)) << "an empty parsed body is not stored";
    EXPECT_EQ(job(ids.value(0)).status, "failed");
    // Chapters 1 and 2 count as progress; one chapter without a body is enough to make the job
    // failed, though the other two stay stored.
    EXPECT_EQ(job(ids.value(0)).progress, 2);
}

TEST_F(OrchestratorTest, TakeUpCancelRetryAndClear)
{
    listing("a", 2);
    listing("b", 1);
    for (int idx : {0, 1})
        cdnChapter("a", idx, "a text");
    cdnChapter("b", 0, "b text");
    exec("INSERT INTO download_jobs (job_id, novel_key, ch_start, ch_end, total, status, orchestration) VALUES "
         "('q', 'a', 0, 1, 2, 'queued', 'client'), ('r', 'b', 0, 0, 1, 'running', 'client'), "
         "('l', 'local:x', 0, 3, 4, 'queued', 'client'), ('s', 'a', 0, 1, 2, 'queued', 'server')");
    // Of the four rows, q and r are taken up, the one marked running included, since no engine is
    // working on it yet. The local: job is failed instead, and the server job is left alone.
    EXPECT_EQ(runTask(m_engine->takeUpAtStartup()), 2);
    runTask(m_engine->idle());
    EXPECT_EQ(job("q").status, "done");
    EXPECT_EQ(job("r").status, "done");
    EXPECT_EQ(job("l").status, "failed");
    EXPECT_EQ(job("s").status, "queued") << "jobs the service runs are not this engine's";
    // The one still active is the server's queued job: the count goes by the table, whoever runs
    // the job.
    EXPECT_EQ(runTask(activeDownloadCount(db())), 1);

    // The second job waits behind the first and is cancelled there; a retry starts its range again.
    const QStringList first = runTask(m_engine->enqueue("a", 0, 1, {true, ContentVariant::web}));
    const QStringList second = runTask(m_engine->enqueue("b", 0, 0, {true, ContentVariant::web}));
    EXPECT_EQ(m_engine->activeCount(), 2);
    runTask(m_engine->cancel(second.value(0)));
    runTask(m_engine->idle());
    EXPECT_EQ(job(first.value(0)).status, "done");
    EXPECT_EQ(job(second.value(0)).status, "cancelled");
    const QStringList retried = runTask(m_engine->retry(second.value(0)));
    runTask(m_engine->idle());
    ASSERT_EQ(retried.size(), 1);
    EXPECT_EQ(job(retried.value(0)).status, "done");
    for (const DownloadJobLocal &row : jobs())
        EXPECT_NE(row.jobId, second.value(0)) << "the retried row is gone";

    // The five are q, r, l, the first replacement and the retried job; the queued server job is
    // not finished and stays.
    EXPECT_EQ(runTask(m_engine->clearFinished()), 5);
    ASSERT_EQ(jobs().size(), 1);
    EXPECT_EQ(jobs().first().jobId, "s");
}

TEST_F(OrchestratorTest, StartingAndCancellingADownloadAreReported)
{
    AnalyticsEvents analytics;
    m_api.on("GET", "/novels/big/chapter-listing", [](const FakeHttpRequest &) { return FakeHttpReply::json(QJsonObject{}, 404); });
    const QStringList ids = runTask(m_engine->enqueue("big", 0, 2499, {false, ContentVariant::web}));
    ASSERT_EQ(ids.size(), 3);
    EXPECT_TRUE(runTask(m_engine->enqueue("local:mine", 0, 10)).isEmpty());
    runTask(m_engine->cancel(ids.value(2)));
    runTask(m_engine->idle());
    EXPECT_EQ(analytics.named("download_start"),
              (QList<AnalyticsParams>{{{"novel_key", "big"}, {"chapter_count", 2500}}}))
        << "one event for the whole request, none for a novel made on this device";
    EXPECT_EQ(analytics.named("download_cancel"), (QList<AnalyticsParams>{{{"job_id", ids.value(2)}}}));
}

// Pause and resume act on a change of state: a resume without a pause and a second pause write no
// log line.
TEST_F(OrchestratorTest, PauseLogsOnceAndResumeOnlyAfterPause)
{
    LogCapture log;
    runTask(m_engine->resume());
    EXPECT_TRUE(log.lines().isEmpty());
    m_engine->pause();
    m_engine->pause();
    EXPECT_TRUE(m_engine->isBackgrounded());
    EXPECT_EQ(log.lines(), QStringList{"[ClientBatchOrchestrator] ⏸ backgrounded active=0"});
    runTask(m_engine->resume());
    EXPECT_FALSE(m_engine->isBackgrounded());
    EXPECT_TRUE(log.contains("[ClientBatchOrchestrator] ▶ foreground"));
}

namespace {

// A novel removed while its download runs: the running job ends at its next commit and the queued one before it
// starts; neither leaves a chapter row or file behind.
TEST_F(OrchestratorTest, JobsOfARemovedNovelEndAndStoreNothing)
{
    exec("INSERT INTO novels (novel_key, title, author, added_at, last_read_at) VALUES ('gone', 'Gone', 'A', 0, 0)");
    listing("gone", 6);
    for (int idx = 1; idx < 6; ++idx)
        cdnChapter("gone", idx, QByteArray("body ") + QByteArray::number(idx));
    // The first chapter is only on the endpoint; while it is asked for, the library removes the novel.
    m_api.on("GET", "/chapters/gone/1", [&](const FakeHttpRequest &) {
        // Row and files go while the answer is still under way, so the body returned below arrives
        // for a novel that no longer exists.
        db().runBlocking([](SqlConnection &conn) { conn.execute(QStringLiteral("DELETE FROM novels WHERE novel_key = 'gone'")); });
        runTask(ChapterStorage::deleteNovel("gone"));
        return FakeHttpReply::json(QJsonObject{{"content", "late body"}});
    });
    // Both are queued while the novel is in the library.
    auto first = m_engine->enqueue("gone", 0, 5, {false, ContentVariant::web});
    // A QCoro task starts at the call and not when it is awaited, so both requests are under way
    // before the first one is waited for. The second one replaces, so stored chapters would not
    // make it skip its work.
    auto second = m_engine->enqueue("gone", 0, 5, {true, ContentVariant::web});
    const QStringList running = runTask(std::move(first));
    const QStringList queued = runTask(std::move(second));
    runTask(m_engine->idle());
    EXPECT_EQ(job(running.value(0)).status, "cancelled");
    EXPECT_EQ(job(queued.value(0)).status, "cancelled");
    EXPECT_EQ(std::get<qint64>(runTask(db().select("SELECT COUNT(*) FROM chapters WHERE novel_key = 'gone'")).first().values().at(0)),
              0);
    // Index 2 was on the CDN and could have been fetched beside the first chapter, so its file is
    // the one looked for.
    EXPECT_FALSE(QFileInfo::exists(ChapterStorage::resolve(ChapterStorage::relPathFor("gone", 2))));
    for (int idx = 0; idx < 6; ++idx)
        EXPECT_FALSE(m_engine->isChapterBusy("gone", idx)) << idx;
}

} // namespace
