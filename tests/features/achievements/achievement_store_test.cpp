// The snapshot and the achievement tables over a real database file, and the engine on a fake clock.

#include "features/achievements/data/achievement_store.h"
#include "features/achievements/live/achievement_engine.h"
#include "../stats/stats_fixture.h"

#include "core/database/sql_connection.h"
#include "core/database/tables/generated/chapter_notes_table.h"
#include "core/database/tables/generated/highlights_table.h"
#include "core/database/tables/generated/novels_table.h"
#include "core/database/tables/generated/reading_progress_table.h"
#include "core/database/tables/generated/saved_words_table.h"
#include "core/database/tables/generated/user_books_table.h"
#include "core/database/tables/generated/book_progresses_table.h"
#include "support/wait_until.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>

namespace {
using M = AchievementMetric;

// Adds row writers and a snapshot reader to the statistics fixture's database and clock. Each
// helper runs its task to the end before returning, so the rows are in place for the next line of
// the test.
class AchievementDbTest : public StatsDbTest
{
protected:
    // Makes a new store for each call, so whatever carries over between two calls comes from the
    // database.
    AchievementStore store() { return AchievementStore(*db); }
    AchievementSnapshot snapshot()
    {
        auto task = store().snapshot();
        return runTask(task);
    }
    void statement(SqlStatement s)
    {
        auto task = db->execute(s.sql, s.args);
        runTask(task);
    }
    QDateTime when() const { return clock->now(); }
    // The key doubles as the title. Rows are stamped with the fake clock's time, not the real one.
    void addNovel(const QString &key, qint64 chapters, QStringList tags = {}, QString url = {})
    {
        statement(NovelsTable().insert(NovelsCompanion::insert(key, key, "A", when(), when())
                                           .withChapterCount(chapters)
                                           .withTags(tags)
                                           .withSourceUrl(url)));
    }
    void addBook(const QString &key, const QString &format, const QString &origin, qint64 sections)
    {
        statement(UserBooksTable().insert(
            UserBooksCompanion::insert(key, key, format, when()).withOrigin(origin).withSectionCount(sections)));
    }
    void setPosition(const QString &novel, qint64 chapterIdx)
    {
        statement(ReadingProgressTable().insert(ReadingProgressCompanion::insert(novel, when()).withChapterIdx(chapterIdx)));
    }
    // Writes one credit row of 100 words for each chapter index from `from` up to but not
    // including from + chapters. A second call for the same title passes a later start so that it
    // adds chapters: 45 rows and then 5 from index 45 cover 0 to 49.
    void credit(const QString &title, qint64 chapters, qint64 day, qint64 from = 0)
    {
        for (qint64 i = from; i < from + chapters; ++i)
            exec("INSERT INTO cultivation_credits (novel_key, idx, credited_words, day_key, dirty) VALUES (?, ?, 100, ?, 0)",
                 {title, sqlInt(i), sqlInt(day)});
    }
};

// Turns the event loop until the condition holds (bounded).
template <class F>
bool settle(F done)
{
    return waitUntil(done);
}
} // namespace

TEST_F(AchievementDbTest, EmptyDatabaseGivesZeroEverywhere)
{
    EXPECT_EQ(snapshot(), AchievementSnapshot{});
}

TEST_F(AchievementDbTest, FinishedTitlesNeedHalfTheChaptersRead)
{
    // The first two tags differ only in case and outer spaces, so they have to count as one genre.
    addNovel("n", 100, {" Fantasy", "fantasy ", ""}, "https://www.Example.com/n");
    // Positions count from zero, so 99 is the last of 100 chapters. Being there is not enough
    // without the credits.
    setPosition("n", 99);
    // The statistics say 40 chapters, the credits 45 and later 50. The chapter metrics below match
    // the credits, so that is where they must come from.
    addStat("", 20260301, "n", 40, 600);
    credit("n", 45, 20260301);
    EXPECT_EQ(snapshot().value(M::booksFinished), 0); // 2 × 45 < 100
    // Brings the credits to 50, and 2 × 50 = 100 just meets the limit, so exactly half is enough.
    credit("n", 5, 20260302, 45);
    const AchievementSnapshot s = snapshot();
    EXPECT_EQ(s.value(M::booksFinished), 1);
    EXPECT_EQ(s.value(M::chaptersInOneNovel), 50);
    EXPECT_EQ(s.value(M::genres), 1);
    EXPECT_EQ(s.value(M::sources), 1);
    // The best single day is the first with 45 chapters; the 5 of the next day are not added to
    // it.
    EXPECT_EQ(s.value(M::chaptersInOneDay), 45);
    EXPECT_EQ(s.value(M::titlesInOneDay), 1);

    // No chapters at all is never finished, whatever the position.
    addNovel("empty", 0);
    setPosition("empty", 3);
    // With zero chapters the half rule alone would pass, as 2 × 1 is more than 0, so a title
    // without chapters has to be ruled out separately.
    credit("empty", 1, 20260303);
    EXPECT_EQ(snapshot().value(M::booksFinished), 1);
}

TEST_F(AchievementDbTest, ImportsFormatsAndClassics)
{
    addBook("own", "epub", "import", 3);
    addBook("mp3", "mp3", "import", 3);
    // The format is in capitals to show that audiobooks are recognised whatever the case.
    addBook("m4b", "M4B", "folder", 3);
    addBook("free", "epub", "catalog", 2);
    addBook("pdf", "pdf", "folder", 5);
    // Section 1 is the last of two, counted from zero. With both sections credited below, this
    // book is finished; the pdf has one credit of five sections and no position.
    statement(BookProgressesTable().insert(BookProgressesCompanion::insert("free", when()).withSectionIdx(1)));
    // Credits for books carry the key with a "book:" prefix, while the progress row above uses the
    // bare key.
    credit("book:free", 2, 20260301);
    credit("book:pdf", 1, 20260301);
    const AchievementSnapshot s = snapshot();
    EXPECT_EQ(s.value(M::imports), 2); // own and pdf: audiobooks and the free catalogue never count
    EXPECT_EQ(s.value(M::formats), 2); // only books read count their format: the free epub and the pdf
    EXPECT_EQ(s.value(M::booksFinished), 1);
    EXPECT_EQ(s.value(M::classicsFinished), 1);
    EXPECT_EQ(s.value(M::titlesInOneDay), 2);
}

TEST_F(AchievementDbTest, CollectionsDaysAndWords)
{
    // The with… calls return a changed copy, so the result has to be assigned back for the
    // deletion mark to reach the insert.
    const auto highlight = [&](const QString &colour, bool deleted) {
        HighlightsCompanion c = HighlightsCompanion::insert("n", 0, 0, 5, colour, when());
        if (deleted)
            c = c.withDeletedAt(when());
        statement(HighlightsTable().insert(c));
    };
    highlight("gold", false);
    highlight("green", false);
    highlight("blue", true);       // deleted: counts for the fingerprint only
    highlight("#ff00ff", false);   // a custom colour is no built-in colour
    statement(ChapterNotesTable().insert(ChapterNotesCompanion::insert("n", 0, when()).withBody(QStringLiteral("  "))));
    // Line breaks, tabs and the wide and no-break spaces are blank too: only a note with words in it counts.
    statement(ChapterNotesTable().insert(ChapterNotesCompanion::insert("n", 2, when()).withBody(QStringLiteral("\n\t \u3000\u00a0\r\n"))));
    statement(ChapterNotesTable().insert(ChapterNotesCompanion::insert("n", 1, when()).withBody(QStringLiteral("kept"))));
    statement(SavedWordsTable().insert(SavedWordsCompanion::insert("w", when())));
    addStat("", 20241031, "", 1, 60); // a day with no title still counts as a reading day
    // Together with the day before, this makes a streak across a month's end. The keys 20241031
    // and 20241101 differ by 70 as numbers, so the streak of 2 needs calendar arithmetic.
    addStat("", 20241101, "x", 2, 60);
    exec("INSERT INTO cultivation_days (device_id, day_key, qualified_words, multiplier_pct, xp, backfilled, dirty) "
         "VALUES ('', 20241101, 70000, 100, 700, 0, 0), ('tab', 20241101, 40000, 100, 400, 0, 0)");
    // The marks hold one day with both kinds and one night followed by a dawn on the next day;
    // only one of these pairs may count as a night into dawn.
    for (const auto &[kind, day] : {std::pair("night", 20241101), {"dawn", 20241101}, {"night", 20241102}, {"dawn", 20241103}}) {
        auto task = store().markDay(kind, day);
        runTask(task);
    }
    // Marking the same kind and day again must change nothing: the night count below stays at 2.
    auto again = store().markDay("night", 20241101);
    runTask(again);
    // The counter is in seconds: 7300 / 3600 is a little over 2, and only whole hours count.
    auto listened = store().addToCounter(7300);
    runTask(listened);

    AchievementSnapshot s = snapshot();
    EXPECT_EQ(s.value(M::highlights), 3);
    EXPECT_EQ(s.value(M::highlightColors), 2);
    EXPECT_EQ(s.value(M::notes), 1);
    EXPECT_EQ(s.value(M::savedWords), 1);
    EXPECT_EQ(s.value(M::activeDays), 2);
    EXPECT_EQ(s.value(M::longestStreak), 2);
    EXPECT_EQ(s.value(M::halloweenDays), 1);
    EXPECT_EQ(s.value(M::nightDays), 2);
    EXPECT_EQ(s.value(M::dawnDays), 2);
    EXPECT_EQ(s.value(M::nightIntoDawnDays), 1);
    EXPECT_EQ(s.value(M::listenHours), 2);
    EXPECT_EQ(s.value(M::wordsRead), 70000); // not combined: the day's largest copy
    EXPECT_EQ(s.value(M::wordsInOneDay), 70000);
    // The day 20241101 now lies within the combined range, so its two device rows are summed,
    // 70000 + 40000, instead of the larger one being taken.
    exec("INSERT INTO cultivation_state (id, combined_through) VALUES (1, 20241231)");
    EXPECT_EQ(snapshot().value(M::wordsRead), 110000); // combined: both devices' distinct days add up

    // Counts rows, not what the metrics accept: 4 highlights with the deleted one, 3 notes with
    // the blank ones and 1 saved word. The expected value goes through the same folding function,
    // so the test does not depend on how the counts are packed.
    auto fingerprint = db->run([](SqlConnection &c) { return AchievementStore::collectionsFingerprintOn(c); });
    EXPECT_EQ(runTask(fingerprint), foldCollectionCounts({4, 3, 1, 0}));
}

TEST_F(AchievementDbTest, RecordUnlocksOnceAndKeepsTheFirstFlags)
{
    auto first = store().recordUnlocks({"streak_1", "night_owl"}, true);
    EXPECT_EQ(runTask(first), QStringList({"streak_1", "night_owl"}));
    // Same ids, different flags. The result lists only ids that were newly recorded, so it is
    // empty, and the rows read below still carry the flags of the first call.
    auto second = store().recordUnlocks({"streak_1", "night_owl"}, false, true);
    EXPECT_TRUE(runTask(second).isEmpty());
    auto pending = store().pendingCelebrations();
    const QList<AchievementUnlockLocal> rows = runTask(pending);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_FALSE(rows[0].celebrated);
    EXPECT_FALSE(rows[0].seen);
    EXPECT_FALSE(rows[0].backfilled);
    // Celebrating one id takes just that one off the pending list; marking as seen, further down,
    // covers every row.
    auto marking = store().markCelebrated({"night_owl"});
    runTask(marking);
    auto left = store().pendingCelebrations();
    EXPECT_EQ(runTask(left).size(), 1);
    auto seen = store().markAllSeen();
    runTask(seen);
    EXPECT_EQ(value("SELECT COUNT(*) FROM achievement_unlocks WHERE seen = 0"), 0);
}

// Runs the engine on the fixture's fake clock and counts finished evaluations. The engine reaches
// the database through a function, and as a member of the derived class it is destroyed before the
// base fixture's members.
class AchievementEngineTest : public AchievementDbTest
{
protected:
    AchievementEngineTest() : engine([this]() -> AppDatabase & { return *db; })
    {
        QObject::connect(&engine, &AchievementEngine::evaluated, [this] { ++evaluations; });
    }
    // The database goes right after the engine: an evaluation still waiting on it then would never be
    // answered, and its coroutines would stay suspended to the end of the program.
    void TearDown() override { EXPECT_TRUE(settle([this] { return !engine.evaluating(); })); }
    // Moves the fake clock and then handles the events this has posted. Work on the database may
    // still be running afterwards, so tests follow it with idle() or settle().
    void advance(int ms)
    {
        clock->advance(std::chrono::milliseconds(ms));
        QCoreApplication::processEvents();
    }
    // Waits for both conditions, since a request can be pending with no evaluation running, and
    // the other way round.
    bool idle() { return settle([this] { return !engine.pending() && !engine.evaluating(); }); }
    qint64 counter(const char *key) { return value("SELECT value FROM achievement_counters WHERE key = ?", {QString::fromLatin1(key)}); }

    AchievementEngine engine;
    int evaluations = 0;
};

TEST_F(AchievementEngineTest, QuietRequestsGatherIntoOneEvaluation)
{
    // A device that has read before: the first evaluation records the past quietly.
    addStat("", 20260301, "n", 1, 60);
    QSignalSpy live(&engine, &AchievementEngine::earnedLive);
    engine.request(false);
    advance(300);
    engine.request(true);
    advance(300);
    engine.request(false);
    // Each request restarts the 700 ms wait. The requests come at 0, 300 and 600 ms, so nothing
    // runs at 1299 and the evaluation starts at 1300.
    advance(699);
    EXPECT_EQ(evaluations, 0);
    advance(1);
    ASSERT_TRUE(idle());
    EXPECT_EQ(evaluations, 1);
    EXPECT_EQ(counter("retro_done"), 1);
    EXPECT_EQ(counter("retro_intro"), 0); // one day read reaches nothing yet
    // One of the gathered requests was live, yet the first evaluation still announces nothing.
    EXPECT_EQ(live.size(), 0);

    // Later reading reaches a badge; the live request announces it, unlike the backfill.
    for (int d = 2; d <= 7; ++d)
        addStat("", 20260300 + d, "n", 1, 60);
    // Seven days in a row are stored by now, which is what streak_1 needs here.
    engine.request(true);
    advance(700);
    ASSERT_TRUE(idle());
    ASSERT_EQ(live.size(), 1);
    EXPECT_EQ(live.first().first().toStringList(), QStringList({"streak_1"}));
    // A badge earned live is recorded as not yet celebrated, so the celebration is still to come.
    EXPECT_EQ(value("SELECT celebrated FROM achievement_unlocks WHERE id = 'streak_1'"), 0);
}

TEST_F(AchievementEngineTest, BackfillRecordsThePastCelebratedAndSeen)
{
    // The whole week is in place before the first evaluation, so the badge belongs to the past
    // even though the request below is live.
    for (int d = 1; d <= 7; ++d)
        addStat("", 20260300 + d, "n", 1, 60);
    QSignalSpy live(&engine, &AchievementEngine::earnedLive);
    engine.request(true);
    // A flush runs the pending evaluation without waiting for the timer; the fake clock is not
    // moved in this test.
    auto flushing = engine.flush();
    runTask(flushing);
    EXPECT_EQ(live.size(), 0);
    EXPECT_EQ(counter("retro_intro"), 1);
    // Each flag is 0 or 1, so a sum of 3 means that all of them are set.
    EXPECT_EQ(value("SELECT celebrated + seen + backfilled FROM achievement_unlocks WHERE id = 'streak_1'"), 3);
    // Nothing pending: a flush evaluates nothing.
    const int before = evaluations;
    auto again = engine.flush();
    runTask(again);
    EXPECT_EQ(evaluations, before);
}

TEST_F(AchievementEngineTest, ARequestDuringAnEvaluationRunsOnceMoreAfterIt)
{
    // Marks the backfill as done, so the evaluations here are ordinary ones and may announce a
    // badge.
    exec("INSERT INTO achievement_counters (key, value) VALUES ('retro_done', 1)");
    engine.request(false);
    // The clock is moved directly, not through advance(), which would also handle events and could
    // let the evaluation finish before the next steps.
    clock->advance(std::chrono::milliseconds(700));
    ASSERT_TRUE(engine.evaluating());
    // Queued on the worker after the running evaluation's snapshot, so only the next one sees the week.
    auto reading = db->execute("INSERT INTO daily_stats (device_id, day_key, novel_key, chapters_read, seconds_read, words_read, "
                               "listen_seconds, dirty) VALUES ('', 20260301, 'n', 1, 60, 0, 0, 0), ('', 20260302, 'n', 1, 60, 0, 0, 0), "
                               "('', 20260303, 'n', 1, 60, 0, 0, 0), ('', 20260304, 'n', 1, 60, 0, 0, 0), ('', 20260305, 'n', 1, 60, 0, 0, 0), "
                               "('', 20260306, 'n', 1, 60, 0, 0, 0), ('', 20260307, 'n', 1, 60, 0, 0, 0)");
    engine.request(false);
    // The quiet and the live request merge into a single follow-up, and the live one decides how
    // it runs.
    engine.request(true);
    QSignalSpy live(&engine, &AchievementEngine::earnedLive);
    runTask(reading);
    // The flush covers both the evaluation already running and the follow-up, which makes the
    // count 2.
    auto flushing = engine.flush();
    runTask(flushing);
    EXPECT_EQ(evaluations, 2);
    EXPECT_EQ(live.size(), 1); // the follow-up was live
    advance(700);
    EXPECT_EQ(evaluations, 2); // the postponed timer finds nothing pending
}

TEST_F(AchievementEngineTest, CreditsMarkNightAndDawn)
{
    exec("INSERT INTO achievement_counters (key, value) VALUES ('retro_done', 1)");
    const auto at = [](int h, int m) { return QDateTime(QDate(2026, 3, 6), QTime(h, m), Qt::LocalTime); };
    // 2:30 marks a night and 5:15 a dawn, both on the same day; 19:00 marks nothing, so three
    // chapters leave two rows.
    engine.onChapterFinished(at(2, 30));
    engine.onChapterFinished(at(5, 15));
    engine.onChapterFinished(at(19, 0));
    EXPECT_TRUE(engine.pending());
    auto flushing = engine.flush();
    runTask(flushing);
    EXPECT_EQ(value("SELECT COUNT(*) FROM achievement_days WHERE day_key = 20260306"), 2);
    EXPECT_EQ(value("SELECT COUNT(*) FROM achievement_days WHERE kind = 'night'"), 1);
    // Three finished chapters still lead to one evaluation.
    EXPECT_EQ(evaluations, 1);
}

TEST_F(AchievementEngineTest, ListeningIsBankedInWholeSeconds)
{
    exec("INSERT INTO achievement_counters (key, value) VALUES ('retro_done', 1)");
    engine.setListening(true);
    advance(400);
    engine.setListening(false);
    ASSERT_TRUE(idle());
    // -1 is what the lookup gives when the counter has no row, so nothing at all was written for
    // the 0.4 s.
    EXPECT_EQ(counter("listen_seconds"), -1); // 0.4 s banks nothing and is kept
    engine.setListening(true);
    // A second start must not reset the running stretch: 0.4 s kept from before and 59.1 s from
    // now make 59.5 s.
    engine.setListening(true); // already running
    advance(59'100);
    engine.setListening(false);
    ASSERT_TRUE(settle([this] { return counter("listen_seconds") > 0; }));
    EXPECT_EQ(counter("listen_seconds"), 59); // 59.5 s, the half second dropped
    EXPECT_TRUE(engine.pending()); // a live request follows

    // While listening, the bank is emptied each minute.
    engine.setListening(true);
    advance(60'000);
    // 59 already banked and 60 from this minute make 119, reached while listening is still on. The
    // write goes through the database, so the value is waited for.
    ASSERT_TRUE(settle([this] { return counter("listen_seconds") == 119; }));
    engine.setListening(false);
}
