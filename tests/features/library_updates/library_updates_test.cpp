/*
 * Runs the library's new-chapter check against a fake API server and a database, then judges it by
 * raw SQL, the log and the requests sent. One fixture scripts the answer to each batch of novels
 * and counts the batches; a second builds on it and also serves chapter lists, so that the sync
 * following a sweep can be tested alone or through the coordinator. Test data goes in first, the
 * scripted answer is set next, and the task is then run to its end before anything is read back.
 * The remaining tests cover how a novel is classed for checking and how the count of overdue
 * manual novels follows the table.
 */
#include "updates_fixture.h"

#include "core/config/preference_store.h"
#include "core/database/app_database.h"
#include "core/database/database_service.h"
#include "core/database/tables/sql_value.h"
#include "core/logging/log.h"
#include "core/platform/clock.h"
#include "core/state/app_scope.h"
#include "core/storage/app_paths.h"
#include "features/downloads/data/chapter_listing_service.h"
#include "features/library_updates/library_sweep.h"
#include "features/library/presentation/screens/library_add_panel.h"
#include "features/library_updates/new_chapter_service.h"
#include "features/library_updates/novels_by_staleness.h"
#include "features/novel/chapters/data/novel_update_checker.h"
#include "features/novel/chapters/data/chapter_sync_service.h"
#include "support/fake_api_server.h"
#include "support/fake_clock.h"
#include "support/run_task.h"
#include "support/shared_client_setup.h"
#include "support/temp_data_dir.h"
#include "support/wait_until.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// The service's answer for a batch: every novel it was sent gets `answer(key, known)`; a null object leaves
// the novel out of the results.
using Answer = std::function<QJsonObject(const QString &key, qint64 known)>;

class SweepTest : public UpdatesFixture
{
protected:
    // The handler reads m_answer and m_failBatch when a request arrives, so a test may replace
    // them after construction and again between two sweeps.
    SweepTest()
    {
        m_api.on("POST", QStringLiteral("/novels/check-updates"), [this](const FakeHttpRequest &request) {
            ++m_batches;
            m_lastBody = request.body;
            const QJsonArray novels = request.json().toObject().value("novels").toArray();
            m_batchSizes.append(int(novels.size()));
            // m_batches has already been raised, so m_failBatch counts from 1 and its default of 0
            // fails nothing. The size is recorded before this line, which is why a failed batch
            // still shows up in m_batchSizes.
            if (m_failBatch == m_batches)
                return FakeHttpReply::json(QJsonObject{{"detail", "busy"}}, 503);
            QJsonArray results;
            for (const QJsonValue &novel : novels) {
                // JSON numbers are read as doubles, hence the conversion back to an integer for
                // the known count.
                const QJsonObject one = m_answer(novel["novel_key"].toString(),
                                                 qint64(novel["known_chapter_count"].toDouble()));
                if (!one.isEmpty())
                    results.append(one);
            }
            return FakeHttpReply::json(QJsonObject{{"results", results}});
        });
    }

    // extraSet is pasted into the UPDATE as SQL, so it must bring its own quotes, as in "status =
    // 'completed'". It runs after the insert and can therefore override a column set there.
    // last_checked_at is not inserted, and tests rely on it being NULL until a sweep stamps it.
    void addNovel(const QString &key, int chapters, int badge = 0, const QString &extraSet = {})
    {
        exec(QStringLiteral("INSERT INTO novels (novel_key, title, author, cover_url, source_url, chapter_count, "
                            "new_chapter_count, status, added_at, last_read_at, tags, synopsis, is_byo_html) "
                            "VALUES (?, 'T', 'A', 'c.jpg', '', ?, ?, 'ongoing', 0, 0, '[]', '', 0)"),
             {key, qint64(chapters), qint64(badge)});
        if (!extraSet.isEmpty())
            exec(QStringLiteral("UPDATE novels SET ") + extraSet + QStringLiteral(" WHERE novel_key = ?"), {key});
    }
    // Each call builds a new service, so whatever must last from one sweep to the next, such as
    // the time of the last check, has to live outside the object. Sweeps are forced by default to
    // keep the throttle out of tests that are not about it.
    QList<NovelGrowth> sweep(bool force = true)
    {
        LiveNewChapterService service;
        return runTask(service.checkAll(force));
    }

    // Echoes the known count, so by default a sweep finds no growth.
    Answer m_answer = [](const QString &key, qint64 known) {
        return QJsonObject{{"novel_key", key}, {"chapter_count", known}};
    };
    int m_batches = 0;
    int m_failBatch = 0;
    QList<int> m_batchSizes;
    // Overwritten by each request, so after a sweep it holds the last batch. The bytes are kept
    // raw because the order of the keys is checked, and a parsed QJsonObject sorts its keys.
    QByteArray m_lastBody;
};

TEST_F(SweepTest, AnUnforcedSweepWithinHalfAnHourAsksNothing)
{
    addNovel("a", 10);
    const qint64 now = clock().nowUtc().toMSecsSinceEpoch();
    // Ten minutes back is 600,000 ms, inside the thirty-minute window; the log line asserted below
    // gives the same figure as "10m".
    AppScope::instance().prefs().setInt("last_chapter_check_ms", now - 10 * 60 * 1000);
    LogCapture log;
    EXPECT_TRUE(sweep(false).isEmpty());
    EXPECT_EQ(m_batches, 0);
    EXPECT_TRUE(log.contains("[NewChapterService] checkAll skipped — throttled (10m since last check, need 30m)"));

    // A stamp from the future throttles too; a forced sweep goes regardless and stamps the start.
    AppScope::instance().prefs().setInt("last_chapter_check_ms", now + 60 * 1000);
    EXPECT_TRUE(sweep(false).isEmpty());
    EXPECT_EQ(m_batches, 0);
    sweep(true);
    EXPECT_EQ(m_batches, 1);
    // Exact equality works because the fake clock stands still until a test advances it. The stamp
    // also replaces the future one, so a forced sweep repairs a clock that had run ahead.
    EXPECT_EQ(AppScope::instance().prefs().getInt("last_chapter_check_ms"), now);
    // Thirty-one minutes after the stamp just written is past the window, so the unforced sweep
    // sends the second batch.
    clock().advance(std::chrono::minutes(31));
    sweep(false);
    EXPECT_EQ(m_batches, 2);
}

TEST_F(SweepTest, BatchesOfTwoHundredAndAFailedBatchLeavesTheOthersApplied)
{
    // Three-digit padding gives keys n000 to n449, which the pattern for the request body expects.
    // 450 novels split into 200, 200 and 50.
    for (int i = 0; i < 450; ++i)
        addNovel(QStringLiteral("n%1").arg(i, 3, 10, QChar('0')), 5);
    m_answer = [](const QString &key, qint64 known) {
        return QJsonObject{{"novel_key", key}, {"chapter_count", known + 1}};
    };
    m_failBatch = 2;
    LogCapture log;
    const QList<NovelGrowth> growths = sweep();
    // The third size proves that the sweep went on after the second batch got its 503.
    EXPECT_EQ(m_batchSizes, (QList<int>{200, 200, 50}));
    // Batches one and three grew: 200 + 50 = 250. The failed batch contributes nothing to the
    // result.
    EXPECT_EQ(growths.size(), 250);
    EXPECT_EQ(one("SELECT COUNT(*) FROM novels WHERE chapter_count = 6 AND last_checked_at IS NOT NULL"), "250");
    // The 200 novels of the failed batch keep both their old total and their empty check time, so
    // the failure is not recorded as a check.
    EXPECT_EQ(one("SELECT COUNT(*) FROM novels WHERE chapter_count = 5 AND last_checked_at IS NULL"), "200");
    EXPECT_TRUE(log.contains("batch 1/3 → POST /novels/check-updates (200 novels)"));
    EXPECT_TRUE(log.contains("batch 3/3 → POST /novels/check-updates (50 novels)"));
    // Each novel is written key first, as the service documents it.
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^\{"novels":\[\{"novel_key":"n\d{3}","known_chapter_count":5\},)"))
                    .match(QString::fromUtf8(m_lastBody))
                    .hasMatch())
        << m_lastBody.left(120).toStdString();
    EXPECT_TRUE(log.contains("[NewChapterService] batch 2 failed — 503: "));
}

// One novel for each kind of answer. Starting totals and badges are chosen so that a raised total,
// a lowered total, a bare stamp and an untouched row all read differently afterwards.
TEST_F(SweepTest, ResultsRaiseTotalsAndBadgesOrOnlyStamp)
{
    addNovel("grows", 10, 2);
    addNovel("shrinks", 10, 2);
    addNovel("silent", 10);
    addNovel("cover", 10);
    addNovel("unknown", 10);
    addNovel("pending", 10);
    addNovel("titled", 4, 0, "custom_title = '  Mine  '");
    m_answer = [](const QString &key, qint64) -> QJsonObject {
        if (key == "grows")
            return {{"novel_key", key}, {"chapter_count", 13}};
        if (key == "shrinks")
            return {{"novel_key", key}, {"chapter_count", 8}};
        // No chapter_count at all: the total stays and the row is only stamped. The empty
        // cdn_cover_url is not stored either, so the column stays NULL and shows as "-" below.
        if (key == "silent")
            return {{"novel_key", key}, {"cover_url", "c.jpg"}, {"cdn_cover_url", ""}};
        if (key == "cover")
            return {{"novel_key", key}, {"cover_url", "new.jpg"}, {"cdn_cover_url", "cdn.jpg"}};
        if (key == "unknown")
            return {{"novel_key", key}, {"found", false}};
        // The count of 99 must be ignored while the answer is pending; were it applied, the row
        // would read 99 and the novel would appear among the growths.
        if (key == "pending")
            return {{"novel_key", key}, {"pending", true}, {"chapter_count", 99}};
        // Only "titled" falls through to here, and grows from 4 to 6.
        return {{"novel_key", key}, {"chapter_count", 6}};
    };
    LogCapture log;
    const QList<NovelGrowth> growths = sweep();
    EXPECT_EQ(growths, (QList<NovelGrowth>{{"grows", 10, 13}, {"titled", 4, 6}}));
    // Packs five columns into one string for comparison: total, badge, cover, CDN cover and
    // whether the row was stamped. IFNULL is needed because joining a NULL with || would turn the
    // whole string into NULL.
    auto row = [this](const char *key) {
        return one("SELECT chapter_count || '/' || new_chapter_count || '/' || cover_url || '/' || "
                   "IFNULL(cdn_cover_url, '-') || '/' || (last_checked_at IS NOT NULL) FROM novels WHERE novel_key = ?",
                   {QString::fromLatin1(key)});
    };
    // The badge adds the growth to what was there: 2 + (13 - 10) = 5.
    EXPECT_EQ(row("grows"), "13/5/c.jpg/-/1");
    // A lower count is taken over as the new total, but the badge of 2 is left alone and the novel
    // is not reported as grown.
    EXPECT_EQ(row("shrinks"), "8/2/c.jpg/-/1");
    EXPECT_EQ(row("silent"), "10/0/c.jpg/-/1");
    EXPECT_EQ(row("cover"), "10/0/new.jpg/cdn.jpg/1");
    // A novel that was not found, like a pending one, is not stamped as checked.
    EXPECT_EQ(row("unknown"), "10/0/c.jpg/-/0");
    EXPECT_EQ(row("pending"), "10/0/c.jpg/-/0");
    EXPECT_TRUE(log.contains("[NewChapterService] grows: chapters 10 → 13 (+3 new, badge=5)"));
    EXPECT_TRUE(log.contains("[NewChapterService] shrinks: chapters 10 → 8 (no change)"));
    // The pending novel is not counted as missing; only the answer with found=false is.
    EXPECT_TRUE(log.contains("checkAll done — 2 novel(s) grew, 2 with new chapters, 1 not found server-side"));
    // One notice per grown novel, under its shown title and new total.
    EXPECT_EQ(one("SELECT group_concat(dedupe_key, ',') FROM (SELECT dedupe_key FROM notifications ORDER BY id)"),
              "novel:grows:total:13,novel:titled:total:6");
    EXPECT_EQ(one("SELECT title FROM notifications WHERE dedupe_key = 'novel:titled:total:6'").contains("Mine"), true);
}

// The scripted answer records each key it is asked about, so the test sees exactly which novels
// left the device. A custom status outranks the stored one both ways: "customDone" is held back
// and "reopened" is sent although its own status says completed.
TEST_F(SweepTest, IneligibleNovelsAreNeverSent)
{
    addNovel("local:mine", 3);
    addNovel("byo", 3, 0, "is_byo_html = 1");
    addNovel("done", 3, 0, "status = 'completed'");
    addNovel("customDone", 3, 0, "custom_status = 'completed'");
    addNovel("reopened", 3, 0, "status = 'completed', custom_status = 'ongoing'");
    addNovel("read", 3, 0, "last_read_at = 50");
    QStringList sent;
    m_answer = [&sent](const QString &key, qint64) {
        sent.append(key);
        // An empty object leaves the novel out of the results, and the sweep must finish without
        // an answer for it.
        return QJsonObject{};
    };
    sweep();
    // "read" was inserted after "reopened" but has the later last_read_at (50 against 0), so the
    // order comes from reading time and not from insertion.
    EXPECT_EQ(sent, (QStringList{"read", "reopened"})); // the latest read first

    exec("UPDATE novels SET custom_status = 'completed' WHERE novel_key IN ('read', 'reopened')");
    LogCapture log;
    EXPECT_TRUE(sweep().isEmpty());
    EXPECT_TRUE(log.contains("[NewChapterService] checkAll — no eligible novels"));
}

// "a" gets a valid count and "b" a string. Both rows must end unchanged, which shows that a batch
// is applied as a whole or not at all.
TEST_F(SweepTest, AWrongTypeFailsTheSweepAndRollsItsBatchBack)
{
    addNovel("a", 3);
    addNovel("b", 3);
    m_answer = [](const QString &key, qint64) -> QJsonObject {
        if (key == "b")
            return {{"novel_key", key}, {"chapter_count", "many"}};
        return {{"novel_key", key}, {"chapter_count", 9}};
    };
    // Unlike a 503, which is logged while the other batches go on, a malformed answer leaves the
    // sweep as an exception.
    EXPECT_THROW(sweep(), std::exception);
    EXPECT_EQ(one("SELECT COUNT(*) FROM novels WHERE chapter_count = 3 AND last_checked_at IS NULL"), "2");
    // "a" would have grown from 3 to 9, but no notice for it may outlive the rollback.
    EXPECT_EQ(one("SELECT COUNT(*) FROM notifications"), "0");
}

// Chapter lists of the novels that grew.
class TargetedSyncTest : public SweepTest
{
protected:
    // The stated count and the number of entries are separate arguments, so a list can contradict
    // itself. Entries are numbered from 1, as the service sends them, while stored rows count from
    // 0. dropIdx leaves the number out, which makes the list unusable.
    void listChapters(const QString &key, QJsonValue count, int entries, bool dropIdx = false)
    {
        QJsonArray chapters;
        for (int n = 1; n <= entries; ++n) {
            QJsonObject entry{{"title", QStringLiteral("Listed %1").arg(n)}};
            if (!dropIdx)
                entry.insert("idx", n);
            chapters.append(entry);
        }
        m_api.on("GET", QStringLiteral("/novels/") + key + QStringLiteral("/chapters"),
                 [reply = FakeHttpReply::json(QJsonObject{{"chapter_count", count}, {"chapters", chapters}})](
                     const FakeHttpRequest &) { return reply; });
    }
    // Adds rows 0 to count - 1 marked as downloaded, with a title and a body path that a sync can
    // be seen to replace or keep.
    void addStoredChapters(const QString &key, int count)
    {
        for (int i = 0; i < count; ++i)
            exec("INSERT INTO chapters (novel_key, idx, title, content_path, is_downloaded, cached_at) "
                 "VALUES (?, ?, 'Mine', 'body.txt', 1, 100)",
                 {key, qint64(i)});
    }
    ChapterSyncService m_sync;
};

// Each key stands for one disagreement between the list and the row: more chapters listed than
// stored, a total above the list, a count of zero beside three entries, entries without a number,
// and a key that has no novel.
TEST_F(TargetedSyncTest, GrowsListsNeverLowersTotalsAndKeepsBodies)
{
    addNovel("grew", 120);
    addStoredChapters("grew", 120);
    listChapters("grew", 125, 125);
    addNovel("lags", 130);
    listChapters("lags", 125, 125);
    addNovel("empty", 7);
    listChapters("empty", 0, 3);
    addNovel("broken", 2);
    listChapters("broken", 5, 5, true);
    LogCapture log;
    runTask(m_sync.syncNovels({"grew", "lags", "empty", "broken", "gone"}));
    EXPECT_EQ(one("SELECT chapter_count FROM novels WHERE novel_key = 'grew'"), "125");
    // The list of 125 goes past the 120 stored rows, so rows 120 to 124 are new and start without
    // a body.
    EXPECT_EQ(one("SELECT COUNT(*) FROM chapters WHERE novel_key = 'grew' AND idx >= 120 AND content_path = '' AND is_downloaded = 0"), "5");
    // Stored row 3 is the service's entry 4. Its title is refreshed from the list, while the body
    // path and the downloaded flag survive.
    EXPECT_EQ(one("SELECT title || ':' || content_path || ':' || is_downloaded FROM chapters WHERE novel_key = 'grew' AND idx = 3"),
              "Listed 4:body.txt:1");
    EXPECT_EQ(one("SELECT chapter_count FROM novels WHERE novel_key = 'lags'"), "130");
    // The 125 listed chapters are stored even though the novel keeps its higher total of 130, so
    // rows and total may differ.
    EXPECT_EQ(one("SELECT COUNT(*) FROM chapters WHERE novel_key = 'lags'"), "125");
    EXPECT_TRUE(log.contains("[ChapterSyncService] lags: list has 125 chapters, row says 130 — keeping the higher total (list lags the crawl)"));
    // A stated count of zero stores nothing even though entries came with it, and a list that
    // fails to parse leaves no partial rows.
    EXPECT_EQ(one("SELECT COUNT(*) FROM chapters WHERE novel_key IN ('empty', 'broken')"), "0");
    EXPECT_TRUE(log.contains("[ChapterSyncService] ✗ novelKey=broken err="));
    // Five keys were passed but four are counted: "gone" has no row in the table and is dropped
    // before the work starts.
    EXPECT_TRUE(log.contains("[ChapterSyncService] targeted sync for 4 novel(s)"));
    EXPECT_TRUE(log.contains("[ChapterSyncService] targeted sync complete"));
}

// k4 has a novel row but no chapter route, so its request ends in a 404. The other six must still
// reach a total of 2.
TEST_F(TargetedSyncTest, SevenNovelsAllSyncAndAMissingOneFailsAlone)
{
    for (int i = 0; i < 7; ++i) {
        const QString key = QStringLiteral("k%1").arg(i);
        addNovel(key, 1);
        if (i != 4)
            listChapters(key, 2, 2);
    }
    LogCapture log;
    runTask(m_sync.syncNovels({"k0", "k1", "k2", "k3", "k4", "k5", "k6"}));
    EXPECT_EQ(one("SELECT COUNT(*) FROM novels WHERE chapter_count = 2"), "6");
    EXPECT_TRUE(log.contains("[ChapterSyncService] ✗ novelKey=k4 status=404"));
}

// Keeps the growths before it throws, so a test can check what was handed over even when the
// download fails. As a coroutine it delivers the exception to whoever awaits the task.
class RecordingDownloads : public AutoDownloadManager
{
public:
    QList<AutoDownloadGrowth> seen;
    bool fail = false;
    QCoro::Task<> onNewChapters(QList<AutoDownloadGrowth> growths) override
    {
        seen = growths;
        if (fail)
            throw std::runtime_error("disk full");
        co_return;
    }
};

TEST_F(TargetedSyncTest, TheCoordinatorSyncsThenDownloadsAndSurvivesADownloadFailure)
{
    NewChapterService::installFactory([](AppScope &) { return std::make_unique<LiveNewChapterService>(); });
    auto downloads = std::make_unique<RecordingDownloads>();
    // Ownership moves to the scope on the next line; this pointer is only for looking at the
    // recorder while the scope holds it.
    RecordingDownloads *recorded = downloads.get();
    m_scope.scope().set<AutoDownloadManager>(std::move(downloads));
    addNovel("a", 2);
    addNovel("b", 3);
    addNovel("c", 4);
    m_answer = [](const QString &key, qint64 known) {
        // "a" goes from 2 to 4 and "b" from 3 to 5, while "c" keeps its count and must not reach
        // the sync or the downloads.
        return QJsonObject{{"novel_key", key}, {"chapter_count", key == "c" ? known : known + 2}};
    };
    listChapters("a", 4, 4);
    listChapters("b", 5, 5);
    recorded->fail = true;
    LogCapture log;
    const QList<NovelGrowth> growths = runTask(LibrarySweepCoordinator::instance().run(true));
    NewChapterService::installFactory({});
    // The growths are still returned although the download step threw, so that failure does not
    // cost the caller the sweep's result.
    EXPECT_EQ(growths.size(), 2);
    ASSERT_EQ(recorded->seen.size(), 2);
    EXPECT_EQ(recorded->seen.first().previousCount, 2);
    EXPECT_EQ(recorded->seen.first().currentCount, 4);
    // Four chapters for "a" and five for "b" were stored, so the list sync had done its work
    // despite the later failure.
    EXPECT_EQ(one("SELECT COUNT(*) FROM chapters WHERE novel_key IN ('a', 'b')"), "9");
    EXPECT_TRUE(log.contains("[LibraryNotifier] checkNewChapters(force=true)"));
    EXPECT_TRUE(log.contains("[LibrarySweep] auto-download after sweep failed: disk full\n#0 "))
        << "the failure, a line break and the stack where it was thrown";

    // Nothing grew: no chapter list asked, no download started.
    recorded->seen.clear();
    m_answer = [](const QString &key, qint64 known) { return QJsonObject{{"novel_key", key}, {"chapter_count", known}}; };
    const int before = m_api.totalRequests();
    EXPECT_TRUE(runTask(LibrarySweepCoordinator::instance().run(true)).isEmpty());
    // The one extra request is the batch check itself; a chapter list request would make it more.
    EXPECT_EQ(m_api.totalRequests(), before + 1);
    EXPECT_TRUE(recorded->seen.isEmpty());
}

// The kinds are tested in order of precedence: a "local:" key comes first, then a completed
// status, then the flag for client-supplied HTML, and automatic is what remains.
TEST(UpdateCheckModes, ModesAndTheSevenDayEdge)
{
    auto novel = [](const QString &key, const QString &status, std::optional<QString> custom, bool byo) {
        NovelLocal n;
        n.novelKey = key;
        n.status = status;
        n.customStatus = custom;
        n.isByoHtml = byo;
        return n;
    };
    EXPECT_EQ(updateCheckModeOf(novel("local:x", "completed", std::nullopt, false)), UpdateCheckMode::local);
    EXPECT_EQ(updateCheckModeOf(novel("k", "ongoing", QString("completed"), true)), UpdateCheckMode::completed);
    // A custom status of blanks counts as not set, so the stored "completed" decides.
    EXPECT_EQ(updateCheckModeOf(novel("k", "completed", QString("  "), true)), UpdateCheckMode::completed);
    // Finished is the exact display status "completed", as the status chip says.
    EXPECT_EQ(updateCheckModeOf(novel("k", "Completed", std::nullopt, false)), UpdateCheckMode::automatic);
    // The stored status is compared without trimming, so the leading space keeps this novel from
    // being finished. The custom status on the next line is trimmed and does match.
    EXPECT_EQ(updateCheckModeOf(novel("k", " completed", std::nullopt, true)), UpdateCheckMode::manual);
    EXPECT_EQ(updateCheckModeOf(novel("k", "ongoing", QString(" completed "), false)), UpdateCheckMode::completed);
    EXPECT_EQ(updateCheckModeOf(novel("k", "ongoing", std::nullopt, true)), UpdateCheckMode::manual);
    EXPECT_EQ(updateCheckModeOf(novel("k", "ongoing", std::nullopt, false)), UpdateCheckMode::automatic);

    const QDateTime now(QDate(2026, 3, 10), QTime(9, 0), Qt::UTC);
    NovelLocal manual = novel("k", "ongoing", std::nullopt, true);
    EXPECT_TRUE(isStaleManual(manual, now)); // never checked
    manual.lastCheckedAt = now.addDays(-7);
    // Exactly seven days is not yet overdue; one millisecond more is.
    EXPECT_FALSE(isStaleManual(manual, now));
    EXPECT_TRUE(isStaleManual(manual, now.addMSecs(1)));
    NovelLocal automatic = novel("k", "ongoing", std::nullopt, false);
    // This novel has never been checked either, but being overdue applies to manual novels alone.
    EXPECT_FALSE(isStaleManual(automatic, now));
}

TEST_F(SweepTest, TheStaleCountFollowsTheTableAndIsZeroWhileLoading)
{
    addNovel("auto", 1);
    addNovel("fresh", 1, 0, "is_byo_html = 1");
    addNovel("never", 1, 0, "is_byo_html = 1");
    // last_checked_at is written in seconds, whereas the sweep's preference stamp is in
    // milliseconds.
    const qint64 nowSecs = clock().now().toMSecsSinceEpoch() / 1000;
    exec("UPDATE novels SET last_checked_at = ? WHERE novel_key IN ('auto', 'fresh')", {nowSecs - 3600});
    NovelsByStaleness staleness(&db());
    // The first load has not been delivered yet, so both the object and the shared status report
    // zero.
    EXPECT_EQ(staleness.staleManualCount(), 0);
    EXPECT_EQ(LibraryUpdateStatus::instance().staleCount(), 0);
    QSignalSpy changed(&staleness, &NovelsByStaleness::changed);
    // wait() sees only signals emitted after it is called, so the count is looked at first in case
    // one was already recorded.
    ASSERT_TRUE(changed.count() > 0 || changed.wait(kPatienceMs));
    // Only "never" is overdue: "fresh" was checked an hour ago and "auto" is not a manual novel.
    EXPECT_EQ(staleness.staleManualCount(), 1);
    EXPECT_EQ(LibraryUpdateStatus::instance().staleCount(), 1);
    EXPECT_EQ(staleness.novels().first().novelKey, "never");

    // Eight days is past the limit, so "fresh" joins "never". Nothing asks for a reload here; the
    // write to the table alone must bring the signal.
    exec("UPDATE novels SET last_checked_at = ? WHERE novel_key = 'fresh'", {nowSecs - 8 * 86400});
    ASSERT_TRUE(changed.wait(kPatienceMs));
    EXPECT_EQ(LibraryUpdateStatus::instance().staleCount(), 2);
}

} // namespace

// A key made from an escaped address ("%2F", "%3A") is logged as it is stored, not read as a place for a number.
TEST_F(SweepTest, AnEscapedKeyIsLoggedAsStored)
{
    // QString::arg() would take the "%2" of "%2F" and the "%3" of "%3A" for placeholders if the
    // key were inserted before the later values, and the counts would land inside the key.
    addNovel("https://site.example/n%2Fbook%3Aone", 10, 0);
    m_answer = [](const QString &key, qint64) { return QJsonObject{{"novel_key", key}, {"chapter_count", 12}}; };
    LogCapture log;
    sweep();
    EXPECT_TRUE(log.contains("[NewChapterService] https://site.example/n%2Fbook%3Aone: chapters 10 → 12 (+2 new, badge=2)"));
    EXPECT_EQ((NovelGrowth{"a%2Fb", 10, 12}.toString()), QStringLiteral("NovelGrowth(a%2Fb 10→12)"));
}

// A key made from an escaped address is logged as stored in the targeted sync's lines too.
TEST_F(TargetedSyncTest, AnEscapedKeyIsLoggedAsStored)
{
    addNovel("x%2Fy", 130);
    // In the request path the key's own percent sign is escaped once more, so "x%2Fy" is asked for
    // as "x%252Fy" and remains a single path segment.
    listChapters("x%252Fy", 125, 125);
    LogCapture log;
    runTask(m_sync.syncNovels({"x%2Fy"}));
    EXPECT_TRUE(log.contains("[ChapterSyncService] x%2Fy: list has 125 chapters, row says 130 — keeping the higher total (list lags the crawl)"));
    // The closing line reports the list's count of 125, not the 130 the row keeps.
    EXPECT_TRUE(log.contains("[ChapterSyncService] ✓ novelKey=x%2Fy count=125 chapters=125"));
}
