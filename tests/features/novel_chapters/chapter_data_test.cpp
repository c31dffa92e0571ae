/*
 * Checks three parts of a novel's chapter data: syncing the chapter list from a fake server into
 * the database, read marks laid over the reading index, and word counts of stored text files. Sync
 * tests script the server's reply, run the service and read the tables back with SQL. Read-state
 * tests write through the controller, then look at the rows or at objects that follow them. Much
 * of the work ends later on the event loop, so tests wait for a signal or a condition, and add a
 * short extra wait where a surplus signal or request would be the failure.
 */
#include "chapters_fixture.h"

#include "core/config/preference_store.h"
#include "core/logging/log.h"
#include "features/add_novel/presentation/resolve_notifier.h"
#include "features/library/domain/shelf_facts.h"
#include "features/novel/chapters/data/chapter_reads_controller.h"
#include "features/novel/chapters/data/chapter_sync_service.h"
#include "features/novel/chapters/data/chapter_word_counts.h"
#include "features/novel/chapters/domain/chapter_list_rules.h"
#include "features/novel/seams/reader_chapter_marks.h"
#include "features/novel/chapters/presentation/novel_chapters_qml.h"
#include "support/fake_api_server.h"
#include "support/shared_client_setup.h"
#include "support/wait_until.h"

#include <QFile>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

namespace {

// Takes the count as a raw JSON value, so that a test can send a fraction such as 5.7.
QJsonObject answer(QJsonValue count, QJsonArray chapters)
{
    return QJsonObject{{"chapter_count", count}, {"chapters", chapters}};
}

// Both ends are included. The server counts chapters from 1 and the table from 0, so "Listed 1"
// ends up in the row with idx 0.
QJsonArray listed(int from, int to)
{
    QJsonArray out;
    for (int n = from; n <= to; ++n)
        out.append(QJsonObject{{"idx", n}, {"title", QStringLiteral("Listed %1").arg(n)}});
    return out;
}

class ChapterSyncTest : public ChaptersFixture
{
protected:
    ChapterSyncTest() : m_api(1) { startSharedClientAgainst(m_api, {}, std::chrono::milliseconds(1500)); }

    void answerWith(const QString &path, FakeHttpReply reply)
    {
        // The handler holds its own copy of the reply and gives the same answer to each request
        // for this path.
        m_api.on("GET", path, [reply](const FakeHttpRequest &) { return reply; });
    }
    void sync(const QString &key) { runTask(m_sync.sync(key)); }
    // Counts since the start of the test, so a test that loops over cases has to compare with an
    // earlier value.
    int requests() const { return m_api.requests(0).size(); }

    FakeApiServer m_api;
    // Declared before m_sync, which gets a pointer to it, so that it is built first and destroyed
    // last.
    ChaptersLoadingNovels m_loading;
    ChapterSyncService m_sync{nullptr, nullptr, &m_loading};
};

TEST_F(ChapterSyncTest, CompleteRowsAndMissingNovelsAskNothing)
{
    // Three rows for a count of 3 leave nothing to fetch, and "absent" has no novel row at all.
    addNovel("full", 3);
    addChapters("full", 3);
    sync("full");
    sync("absent");
    EXPECT_EQ(requests(), 0);
}

TEST_F(ChapterSyncTest, EmptyNovelAsksAndAZeroAnswerWritesNothing)
{
    addNovel("n", 0);
    // The total of 0 outweighs the two chapters listed beside it: neither the rows nor the count
    // are written.
    answerWith("/novels/n/chapters", FakeHttpReply::json(answer(0, listed(1, 2))));
    sync("n");
    EXPECT_EQ(requests(), 1);
    EXPECT_EQ(one("SELECT COUNT(*) FROM chapters"), "0");
    EXPECT_EQ(one("SELECT chapter_count FROM novels"), "0");
}

TEST_F(ChapterSyncTest, LargerCountRaisesItAndWritesOnlyTheListedRows)
{
    addNovel("n", 2);
    // The fraction is cut off, so 5.7 is stored as 5. Only three of those five chapters are
    // listed, and no rows are made up for the other two.
    answerWith("/novels/n/chapters", FakeHttpReply::json(answer(5.7, listed(1, 3))));
    sync("n");
    EXPECT_EQ(one("SELECT chapter_count FROM novels"), "5");
    EXPECT_EQ(one("SELECT group_concat(idx || '=' || title, ',') FROM (SELECT * FROM chapters ORDER BY idx)"),
              "0=Listed 1,1=Listed 2,2=Listed 3");
    // Still fewer rows than the count: the next opening asks again.
    sync("n");
    EXPECT_EQ(requests(), 2);
}

TEST_F(ChapterSyncTest, SmallerCountKeepsTheNovelsCountAndStillUpserts)
{
    // The stored count of 10 is above the server's 2 and stays. The index 2.9 is cut to 2 and
    // lands in row 1.
    addNovel("n", 10);
    answerWith("/novels/n/chapters", FakeHttpReply::json(QJsonObject{
        {"chapter_count", 2}, {"chapters", QJsonArray{QJsonObject{{"idx", 1}, {"title", QJsonValue::Null}},
                                                      QJsonObject{{"idx", 2.9}, {"title", "Two"}}}}}));
    sync("n");
    EXPECT_EQ(one("SELECT chapter_count FROM novels"), "10");
    // In SQLite, joining a NULL title would make the whole entry NULL and group_concat would skip
    // it, so "0=[]" proves that a JSON null is stored as empty text.
    EXPECT_EQ(one("SELECT group_concat(idx || '=[' || title || ']', ',') FROM (SELECT * FROM chapters ORDER BY idx)"),
              "0=[],1=[Two]");
}

TEST_F(ChapterSyncTest, AStoredBodyAndCustomTitleSurviveWithANewTitleAndTime)
{
    addNovel("n", 2);
    // One row for a count of 2 leaves the novel incomplete, so the sync does ask and comes across
    // the existing row.
    addChapters("n", 1);
    exec("UPDATE chapters SET content_path = 'n/0.txt', is_downloaded = 1, custom_title = 'Mine', cached_at = 100");
    // cached_at is in seconds, so the rewritten row shows 5000 in place of 100. The cast relies on
    // the fixture having put a FakeClock into the scope.
    static_cast<FakeClock &>(AppScope::instance().clock()).setNowUtc(QDateTime::fromSecsSinceEpoch(5000, Qt::UTC));
    answerWith("/novels/n/chapters", FakeHttpReply::json(answer(2, listed(1, 2))));
    sync("n");
    EXPECT_EQ(one("SELECT content_path || '|' || is_downloaded || '|' || custom_title || '|' || title || '|' || cached_at "
                  "FROM chapters WHERE idx = 0"),
              "n/0.txt|1|Mine|Listed 1|5000");
}

TEST_F(ChapterSyncTest, SkipsANovelTheAddFlowIsLoading)
{
    // An empty novel would normally cause a request, so the zero requests below come from the
    // loading mark alone.
    addNovel("n", 0);
    m_loading.markLoading("n");
    LogCapture log;
    sync("n");
    EXPECT_EQ(requests(), 0);
    EXPECT_TRUE(log.contains("[chapterSync] novelKey=n already loading, skipping"));
}

TEST_F(ChapterSyncTest, TheKeyIsOnePathSegment)
{
    // Left as they are, the slash would split the path and the question mark and hash would end
    // it, so each has to arrive percent-encoded. No reply is scripted, as only the requested path
    // matters here.
    const QString key = "a/b?c#d e";
    addNovel(key, 0);
    sync(key);
    ASSERT_EQ(requests(), 1);
    EXPECT_EQ(m_api.requests(0).first().path, "/novels/a%2Fb%3Fc%23d%20e/chapters");
}

TEST_F(ChapterSyncTest, FailedRequestsAreLoggedAndWriteNothing)
{
    struct Case {
        const char *name;
        FakeHttpReply reply;
        QString logged;
    };
    // The logged value is the HTTP status, even when it is 200 and just the body has the wrong
    // shape; "null" is logged when the connection ends without an answer.
    const QList<Case> cases{
        {"server error", FakeHttpReply::json(QJsonObject{}, 500), "[chapterSync] fetch failed: 500"},
        {"client html", FakeApiServer::needsClientHtml(QJsonObject{{"error", "needs_client_html"}}), "[chapterSync] fetch failed: 422"},
        {"not an object", FakeHttpReply::json(QJsonArray{1, 2}), "[chapterSync] fetch failed: 200"},
        {"no answer", FakeHttpReply::dropConnection(), "[chapterSync] fetch failed: null"},
    };
    // No case writes a row, so the novel stays empty and each later case asks again.
    addNovel("n", 0);
    FakeHttpReply current;
    // The handler refers to current, so assigning it in the loop changes the next reply without a
    // new registration.
    m_api.on("GET", "/novels/n/chapters", [&current](const FakeHttpRequest &) { return current; });
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        current = c.reply;
        // A fresh capture for each case keeps a line logged by an earlier one from satisfying the
        // check.
        LogCapture log;
        sync("n");
        EXPECT_TRUE(log.contains(c.logged)) << log.lines().join('\n').toStdString();
        EXPECT_EQ(one("SELECT COUNT(*) FROM chapters"), "0");
    }
}

// A second start while a sync runs is the same sync; a restart (the update check seeded rows meanwhile) runs it
// again once the running one has ended.
TEST_F(ChapterSyncTest, OneSyncPerKeyAtATimeAndARestartRunsAgainAfterIt)
{
    // The restart case needs a total above its one listed row: with a total of 1 the second run
    // would find complete rows and send no request, giving one request where two are expected.
    const struct {
        const char *key;
        bool restart;
        int listedCount; // the answer's total; above the one listed row, the rows stay incomplete
        int runs;
        const char *rows;
    } cases[] = {{"once", false, 1, 1, "1"}, {"again", true, 2, 2, "1"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.restart);
        const QString key = QString::fromLatin1(c.key);
        const int before = requests();
        addNovel(key, 0);
        FakeHttpReply slow = FakeHttpReply::json(answer(c.listedCount, listed(1, 1)));
        // Holds the first run open, so that the second call arrives while it is still under way.
        slow.delayMs = 150;
        answerWith("/novels/" + key + "/chapters", slow);
        QSignalSpy finished(&m_sync, &ChapterSyncService::finished);
        m_sync.start(key);
        if (c.restart)
            m_sync.restart(key);
        else
            m_sync.start(key);
        settleUntil([&] { return finished.count() == c.runs; });
        // Longer than the reply's delay, so a surplus run that starts after the expected count is
        // reached would still show up.
        QTest::qWait(200);
        EXPECT_EQ(finished.count(), c.runs);
        EXPECT_EQ(requests() - before, c.runs);
        EXPECT_EQ(one("SELECT COUNT(*) FROM chapters WHERE novel_key = '" + key + "'"), c.rows);
    }
}

// ---- Read state ----

TEST(ChapterReadState, ReadingIndexAndMarks)
{
    // One mark against each side of reading index 5: chapter 9 lies above it but is read, chapter
    // 2 below it but is unread. Without a mark, only chapters below the index are read, not the
    // one at the index.
    const QMap<int, bool> marks{{9, true}, {2, false}};
    EXPECT_TRUE(isChapterRead(5, 4, {}));
    EXPECT_FALSE(isChapterRead(5, 5, {}));
    EXPECT_TRUE(isChapterRead(5, 9, marks));
    EXPECT_FALSE(isChapterRead(5, 2, marks));
    EXPECT_FALSE(isChapterRead(std::nullopt, 0, {}));
    // The stats total counts the chapter at the reading index: 10 + 1 (read mark above) - 1 (unread mark below).
    EXPECT_EQ(readChapterCount(20, 9, {{12, true}, {3, false}}), 10);
    // The mark at 50 lies outside the 20 chapters, so it adds nothing.
    EXPECT_EQ(readChapterCount(20, std::nullopt, {{50, true}}), 0);
    // A novel without chapters counts 0, whatever its reading index.
    EXPECT_EQ(readChapterCount(0, 3, {}), 0);
}

class ChapterReadsTest : public ChaptersFixture
{
protected:
    // Lists only stored marks, as index:flag in index order. An explicit unread mark appears as 0,
    // which differs from a chapter without a mark.
    QString marks(const QString &key)
    {
        return one("SELECT group_concat(idx || ':' || is_read, ',') FROM (SELECT * FROM chapter_reads WHERE novel_key = ? ORDER BY idx)",
                   {key});
    }
    ChapterReadsController m_reads;
};

TEST_F(ChapterReadsTest, RangesOverwriteMarksAndAnEmptyRangeWritesNothing)
{
    runTask(m_reads.setRange("n", 0, 4, true));
    // Overlaps the first range at 3 and 4, where the later write wins, and adds 5. The next range
    // runs from 7 down to 6, so it is empty.
    runTask(m_reads.setRange("n", 3, 5, false));
    runTask(m_reads.setRange("n", 7, 6, true));
    EXPECT_EQ(marks("n"), "0:1,1:1,2:1,3:0,4:0,5:0");
}

// The reader's contents see the marks as they change: one read to its end, one the user marked unread.
TEST_F(ChapterReadsTest, TheReaderSeesTheMarksAsTheyChange)
{
    // Connects the controller to the reader's seam and has to come before the seam is used below.
    ChapterReadsController::installReaderMarks();
    ReaderChapterMarks &seam = ReaderChapterMarks::instance();
    // Declared before the watch, so that the map the callback writes to outlives the watch.
    QMap<int, bool> seen;
    const std::unique_ptr<QObject> watch = seam.watchMarks("n", [&](const QMap<int, bool> &m) { seen = m; });
    ASSERT_NE(watch, nullptr);
    // This call gives no task to wait for, so the check below waits until the callback has seen
    // both marks.
    seam.markReadFromReader(3, "n");
    runTask(m_reads.setRange("n", 1, 1, false));
    const QMap<int, bool> expected{{1, false}, {3, true}};
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen == expected; }, 2000)) << marks("n").toStdString();
    EXPECT_EQ(marks("n"), "1:0,3:1");
}

TEST_F(ChapterReadsTest, ToggleWritesTheOppositeMarkNeverADeletion)
{
    // Reading index 20: chapter 12 reads as read, so a toggle writes an unread mark; a second toggle a read mark.
    runTask(m_reads.toggle("n", 12, 20, {}));
    EXPECT_EQ(marks("n"), "12:0");
    // The current marks are passed in by the caller: with {12, false} the chapter counts as unread
    // despite reading index 20, so a read mark is written.
    runTask(m_reads.toggle("n", 12, 20, {{12, false}}));
    EXPECT_EQ(marks("n"), "12:1");
    // The chapter at the reading index is unread, so toggling marks it read.
    runTask(m_reads.toggle("n", 20, 20, {}));
    runTask(m_reads.markReadFromReader("book:b", 0));
    EXPECT_EQ(marks("n"), "12:1,20:1");
    EXPECT_EQ(marks("book:b"), "0:1");
}

TEST_F(ChapterReadsTest, WatchedOverridesSeeARangeAtOnce)
{
    ChapterReadOverrides overrides("n", &db());
    QSignalSpy changed(&overrides, &ChapterReadOverrides::changed);
    // The first signal reports the initial load. It is cleared below, so that only the signals
    // caused by the writes are counted.
    ASSERT_TRUE(changed.wait(kPatienceMs));
    EXPECT_TRUE(overrides.value().isEmpty());
    changed.clear();
    runTask(m_reads.setRange("n", 0, 99, true));
    // A write for another novel must not cause a signal here.
    runTask(m_reads.setRange("other", 0, 3, false));
    ASSERT_TRUE(waitUntil([&] { return overrides.value().size() == 100; }));
    // Leaves time for a surplus signal: the hundred rows have to arrive as one change, not as one
    // for each chapter.
    QTest::qWait(50);
    settleUntil([&] { return changed.count() == 1; });
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(ChapterReadsTest, ReadCountFollowsTheReadingIndexAndMarks)
{
    ChapterReadCountWatch watch;
    watch.setChapterCount(20);
    watch.setNovelKey("n");
    setReadingIndex("n", 9);
    // Indices 0 to 9 count as read, which makes 10.
    ASSERT_TRUE(waitUntil([&] { return watch.readCount() == 10; }));
    runTask(m_reads.setRange("n", 12, 12, true));
    runTask(m_reads.setRange("n", 3, 3, false));
    // The count is 10 before and after these two writes, so waiting for the value alone would
    // prove nothing; the pause gives the watch time to take them in.
    QTest::qWait(100);
    settleUntil([&] { return watch.readCount() == 10; });
    EXPECT_EQ(watch.readCount(), 10); // 10 + 1 - 1
    // Two more read marks above the index raise the count from 10 to 12.
    runTask(m_reads.setRange("n", 15, 16, true));
    ASSERT_TRUE(waitUntil([&] { return watch.readCount() == 12; }));
}

// ---- Word counts ----

class WordCountsTest : public ::testing::Test
{
protected:
    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    // Qt removes the directory and the files in it when the test object is destroyed.
    QTemporaryDir m_dir;
};

TEST_F(WordCountsTest, CountsFilesAndSkipsUnreadableOnes)
{
    const QString latin = write("a.txt", "The quick  brown fox's den, 42 times.\n");
    const QString cjk = write("b.txt", QString::fromUtf8("你好 world").toUtf8());
    const QString broken = write("c.txt", QByteArray("ok \xff\xfe words"));
    const QHash<QString, int> counts = countWordsInFiles(
        {{"a", latin}, {"b", cjk}, {"c", broken}, {"d", m_dir.filePath("missing.txt")}});
    // The apostrophe splits "fox's" in two and the number counts as a word, which makes 8.
    EXPECT_EQ(counts.value("a"), 8);
    // Each Chinese character counts as a word of its own: 2 + 1 = 3.
    EXPECT_EQ(counts.value("b"), 3);
    // Bytes that are not valid UTF-8 leave the file out of the result, as a missing file does, so
    // no entry means "not counted" and not zero words.
    EXPECT_FALSE(counts.contains("c"));
    EXPECT_FALSE(counts.contains("d"));
    EXPECT_EQ(chapterWordCountKey("/x/1.txt", QDateTime::fromMSecsSinceEpoch(1500)), "/x/1.txt|1500");
}

TEST_F(WordCountsTest, RequestsWithinOneFrameShareOneWorkerAndAreCountedOnce)
{
    // Atomic, because the counting function may run on a worker thread while the test reads the
    // number.
    std::atomic<int> calls{0};
    ChapterWordCounts counts([&calls](const QHash<QString, QString> &files) {
        ++calls;
        return countWordsInFiles(files);
    });
    const QString a = write("a.txt", "one two three");
    const QString b = write("b.txt", "four five");
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(1000);
    QSignalSpy added(&counts, &ChapterWordCounts::countsAdded);
    // The three requests are made before the event loop runs again, so they end up in one batch,
    // with the repeated file counted once.
    counts.request(a, at);
    counts.request(a, at);
    counts.request(b, at);
    ASSERT_TRUE(added.wait(kPatienceMs));
    EXPECT_EQ(counts.batches(), 1);
    EXPECT_EQ(counts.count(chapterWordCountKey(a, at)), 3);
    EXPECT_EQ(counts.count(chapterWordCountKey(b, at)), 2);
    // Counted keys ask nothing; a body stored again (new cached_at) is counted again.
    counts.request(a, at);
    QTest::qWait(40);
    settleUntil([&] { return counts.batches() == 1; });
    EXPECT_EQ(counts.batches(), 1);
    // The time is part of the key, so five seconds more make a new key although the file itself
    // has not changed.
    counts.request(a, at.addSecs(5));
    ASSERT_TRUE(added.wait(kPatienceMs));
    EXPECT_EQ(counts.batches(), 2);
    EXPECT_EQ(calls.load(), 2);
}

TEST_F(WordCountsTest, AFailedBatchIsLoggedAndAskedAgainLater)
{
    bool fail = true;
    ChapterWordCounts counts([&fail](const QHash<QString, QString> &files) -> QHash<QString, int> {
        if (fail)
            throw std::runtime_error("disk gone");
        return countWordsInFiles(files);
    });
    const QString a = write("a.txt", "one two");
    LogCapture log;
    counts.request(a, {});
    ASSERT_TRUE(waitUntil([&] { return log.contains("[ChapterWordCounts] count failed: disk gone"); }));
    // Gives the failed batch time to wind down after its log line, before the same key is asked
    // for again.
    QTest::qWait(20);
    fail = false;
    QSignalSpy added(&counts, &ChapterWordCounts::countsAdded);
    // The failure left no count behind for this key, so the same request starts a new batch.
    counts.request(a, {});
    ASSERT_TRUE(added.wait(kPatienceMs));
    // A null time works as part of the key, as long as the request and the lookup both use it.
    EXPECT_EQ(counts.count(chapterWordCountKey(a, {})), 2);
}

} // namespace
