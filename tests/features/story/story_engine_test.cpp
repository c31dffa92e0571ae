/*
 * Runs the story engine, its cache and its horizon source against a database in a temporary
 * folder, with the AI, the chapter texts and the hosted batches replaced by one shared fake. The
 * fixture sets up the services, and each call of engine() makes a new StoryAi for one reading
 * position over the same fake and the same tables, so digests made by one engine are found by the
 * next. Requests go through the fake, which records them; the tests then compare prompts, progress
 * reports and stored rows. Much of it turns on the horizon: which chapters count as read, which
 * are recent or older, and that no text beyond it is sent.
 */
#include "core/database/app_database_jobs.h"
#include "core/database/database_service.h"
#include "core/remote_config/remote_config_manager.h"
#include "core/state/app_scope.h"
#include "core/storage/app_paths.h"
#include "features/library/domain/translated_titles.h"
#include "features/story/data/story_cache.h"
#include "features/story/data/story_horizon_source.h"
#include "features/story/data/story_lang.h"
#include "features/story/data/translation_digests.h"
#include "features/story/domain/story_ai.h"
#include "support/database_closer.h"
#include "support/fake_clock.h"
#include "support/fake_remote_config.h"
#include "support/run_task.h"
#include "support/temp_data_dir.h"

#include <QCoro/QCoroTimer>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

const QString kNovel = QStringLiteral("n1");

// Only the summary is filled in, which is enough wherever a test tells digests apart by their
// text.
ChapterDigest digestOf(const QString &summary)
{
    return ChapterDigest{summary, {}, false};
}

// The reply has the shape the engine parses: the summary, the marker line, then one entity per
// line with its parts divided by bars.
QString replyFor(const QString &prompt)
{
    // Answers with the chapter's first word, so each digest names the chapter it came from.
    const qsizetype at = prompt.indexOf(QStringLiteral(" TEXT:\n"));
    // 7 is the length of the marker, line break included. The marker has to be in the prompt: if
    // it were missing, the index of -1 would start the body at character 6.
    const QString body = prompt.mid(at + 7);
    // For "Ch4 opens." this gives "About Ch4.", the text the tests look for later.
    return QStringLiteral("About ") + body.section(u' ', 0, 0).section(u'\n', 0, 0)
        + QStringLiteral(".\n<<<ENTITIES>>>\ncharacter|Mara||");
}

// The AI and the stored chapters an engine is built from, recording every request.
struct FakeStory {
    QHash<int, QString> chapters;
    QStringList prompts;
    QList<AiTask> tasks;
    int inFlight = 0;
    // The highest number of requests that were open at one time, which shows how wide the engine's
    // pool is.
    int mostInFlight = 0;
    // Called after the request is recorded and no longer counted as open, so a test that throws
    // here still finds the prompt and a correct count.
    std::function<void(const QString &prompt)> before; // may throw
    // At zero fakeGenerate finishes without suspending, so requests don't overlap unless a test
    // sets a delay.
    std::chrono::milliseconds delay{0};
    QList<QList<QPair<QString, QString>>> submitted;
    // Unset means that a submission gets no ticket.
    std::optional<StoryBatchTicket> ticket;
    StoryBatchPoll poll;
    int polls = 0;
};

// The parameters are taken by value because a coroutine keeps its own copies of them; a reference
// could dangle once it is suspended at the pause.
QCoro::Task<QString> fakeGenerate(std::shared_ptr<FakeStory> fake, AiTask task, QString prompt)
{
    fake->prompts << prompt;
    fake->tasks << task;
    fake->mostInFlight = std::max(fake->mostInFlight, ++fake->inFlight);
    if (fake->delay.count() > 0) {
        auto pause = QCoro::sleepFor(fake->delay);
        co_await pause;
    }
    // Counted down before the hook, which may throw; otherwise a failed request would stay open in
    // the count for good.
    --fake->inFlight;
    if (fake->before)
        fake->before(prompt);
    // The recap comes with blanks around it on purpose, so that the tests see whether the engine
    // trims it.
    co_return task == AiTask::recap ? QStringLiteral(" You were with Mara. ") : replyFor(prompt);
}

// A chapter that isn't stored gives no value, which is not the same as a stored chapter with blank
// text.
QCoro::Task<std::optional<QString>> fakeChapter(std::shared_ptr<FakeStory> fake, int idx)
{
    co_return fake->chapters.contains(idx) ? std::optional<QString>(fake->chapters.value(idx)) : std::nullopt;
}

QCoro::Task<std::optional<StoryBatchTicket>> fakeSubmit(std::shared_ptr<FakeStory> fake,
                                                        QList<QPair<QString, QString>> items)
{
    fake->submitted << items;
    co_return fake->ticket;
}

// Answers with the same poll until a test replaces it. The default one reads as a batch still
// running.
QCoro::Task<StoryBatchPoll> fakePoll(std::shared_ptr<FakeStory> fake, QString)
{
    ++fake->polls;
    co_return fake->poll;
}

// Members are destroyed in reverse order, so the closer goes before the scope and the data folder,
// and the database is closed while its folder still exists.
struct StoryFixture : ::testing::Test {
    TempDataDir data;
    ScopedAppScope scope;
    std::optional<DatabaseCloser> closer;
    std::shared_ptr<FakeStory> fake = std::make_shared<FakeStory>();

    // The order matters: the clock and the fake remote client are in place before the services
    // that start up after them, the paths are reset before the database opens, and the closer is
    // made only once there is a database to close.
    StoryFixture()
    {
        scope.scope().set<Clock>(std::make_unique<FakeClock>());
        FakeRemoteClient::install({});
        runTask(RemoteConfigManager::instance().init());
        AppPaths::resetForTests();
        runTask(DatabaseService::instance().init());
        closer.emplace();
    }
    AppDatabase &db() { return DatabaseService::instance().db(); }
    StoryCache cache() { return StoryCache(db()); }

    // Includes the last index. It overwrites chapters already there, so a test has to change
    // single chapters after this call.
    void chaptersUpTo(int last)
    {
        for (int i = 0; i <= last; ++i)
            fake->chapters.insert(i, QStringLiteral("Ch%1 opens.\nIt goes on.\nIt ends.").arg(i));
    }
    QSet<int> all(int last)
    {
        QSet<int> out;
        for (int i = 0; i <= last; ++i)
            out.insert(i);
        return out;
    }
    // The lambdas share the fake, so chapters, tickets and hooks changed after this call still
    // take effect. hosted chooses between the hosted service with its batches and a keyed
    // provider.
    std::shared_ptr<StoryAi> engine(StoryHorizon horizon, bool hosted = false)
    {
        StoryAiParts parts;
        auto f = fake;
        parts.generate = [f](AiTask task, QString prompt) { return fakeGenerate(f, task, prompt); };
        parts.chapterText = [f](int idx) { return fakeChapter(f, idx); };
        parts.submitBatch = [f](QList<QPair<QString, QString>> items) { return fakeSubmit(f, items); };
        parts.pollBatch = [f](QString id) { return fakePoll(f, id); };
        parts.hosted = hosted;
        parts.novelKey = kNovel;
        parts.lang = QStringLiteral("en");
        parts.langLabel = QStringLiteral("English");
        parts.model = QStringLiteral("m");
        return std::make_shared<StoryAi>(db(), std::move(parts), horizon);
    }
    // Language "en" and model "m" are those of engine(), so its engines find these digests.
    // Without a hash the digest is never taken for stale.
    void storeDigest(int idx, const QString &summary, const QString &hash = {})
    {
        runTask(cache().putDigest(digestOf(summary), kNovel, idx, "en", "m", hash));
    }
    int rows(const QString &where)
    {
        const QList<SqlRow> r = runTask(db().select("SELECT COUNT(*) FROM ai_chapter_artifacts WHERE " + where));
        return sqlValueText(r.first().values().first()).toInt();
    }
    void exec(const QString &sql) { runTask(db().execute(sql)); }
};

} // namespace

TEST_F(StoryFixture, CacheFiltersStaleDigestsAndUpserts)
{
    storeDigest(4, "other text", "aaaa");
    storeDigest(5, "same text", "bbbb");
    storeDigest(6, "no hash");
    const QHash<int, QString> hashes{{4, "zzzz"}, {5, "bbbb"}, {6, "cccc"}};
    const auto got = runTask(cache().digests(kNovel, {4, 5, 6}, "en", hashes));
    // 4 is dropped because its hash differs, 5 matches, and 6 stays because it was stored without
    // a hash to compare.
    EXPECT_EQ(QSet<int>(got.keyBegin(), got.keyEnd()), (QSet<int>{5, 6}));
    EXPECT_TRUE(runTask(cache().digests(kNovel, {}, "en")).isEmpty());
    EXPECT_TRUE(runTask(cache().digestsUpTo(kNovel, "en", -1)).isEmpty());
    // No hashes are passed, so nothing is checked for staleness: 4 counts again, and 6 lies past
    // the limit.
    EXPECT_EQ(runTask(cache().digestsUpTo(kNovel, "en", 5)).size(), 2);

    storeDigest(5, "second");
    // Chapter 5 has been stored twice by now, so more than two rows would mean the second write
    // was added instead of replacing the first.
    EXPECT_EQ(rows("novel_key = 'n1' AND chapter_idx = 5"), 2); // one digest row, one summary row
    EXPECT_EQ(runTask(cache().digests(kNovel, {5}, "en")).value(5).summary, "second");
    const auto summary = runTask(db().select("SELECT content_text, source_hash FROM ai_chapter_artifacts WHERE "
                                             "kind = 'summary' AND chapter_idx = 5"));
    EXPECT_EQ(sqlValueText(summary.first().values().at(0)), "second");
    EXPECT_EQ(sqlValueText(summary.first().values().at(1)), ""); // a summary row carries no hash

    runTask(cache().putText(kNovel, StoryCache::kLastTime, "en", 6, "m", "fold1", "Recap"));
    EXPECT_EQ(runTask(cache().text(kNovel, "en", 6, "fold1")), QString("Recap"));
    // The hash of the digests is part of the key, so a recap made from other digests is not found.
    EXPECT_FALSE(runTask(cache().text(kNovel, "en", 6, "fold2")));
    runTask(cache().putText(kNovel, StoryCache::kLastTime, "en", 7, "m", "fold1", ""));
    // An empty text is stored but reads as none, so it can't pass for a finished recap.
    EXPECT_FALSE(runTask(cache().text(kNovel, "en", 7, "fold1")));

    // A regenerated digest changes the recap's key.
    const DigestList pairs{{3, digestOf("a")}, {4, digestOf("b")}};
    EXPECT_NE(foldSourceHash(pairs), foldSourceHash({{3, digestOf("a")}, {4, digestOf("c")}}));
    // The order of the chapters goes into the hash as well as their texts.
    EXPECT_NE(foldSourceHash(pairs), foldSourceHash({{4, digestOf("b")}, {3, digestOf("a")}}));
}

TEST_F(StoryFixture, HorizonAndSessionFromTheTables)
{
    StoryHorizonSource source(db());
    // No progress row gives no horizon at all, which is different from standing at the start of
    // chapter 0.
    EXPECT_EQ(runTask(source.load(kNovel)), StoryHorizon::none());
    exec("INSERT INTO reading_progress (novel_key, chapter_idx, scroll_percent, updated_at) VALUES ('n1', 10, 0.4, 0)");
    exec("INSERT INTO cultivation_credits (novel_key, idx, credited_words, day_key, dirty) VALUES "
         "('n1', 8, 0, 20261218, 0), ('book:b', 3, 0, 20261219, 0)");
    EXPECT_EQ(runTask(source.load(kNovel)), (StoryHorizon{10, 0.4}));
    // Progress of an imported book is stored under the bare "b", its credits under "book:b", so
    // the source has to use a different key for each table.
    exec("INSERT INTO book_progresses (book_key, section_idx, scroll_pct, updated_at) VALUES ('b', 5, 0.5, 0)");
    EXPECT_EQ(runTask(source.load("book:b")), (StoryHorizon{5, 0.5})); // credits under the full key

    // Only today's credits: the chapters before the horizon chapter.
    EXPECT_EQ(runTask(source.lastSessionChapters("book:b", {5, 0.3}, 20261219)), (QList<int>{3, 4, 5}));
    // The horizon chapter itself belongs to the session only when part of it has been read: 5 is
    // in at 0.3 and out at 0.0. The same rule leaves nothing at the very start of chapter 0.
    EXPECT_EQ(runTask(source.lastSessionChapters("book:b", {5, 0.0}, 20261219)), (QList<int>{3, 4}));
    EXPECT_EQ(runTask(source.lastSessionChapters("book:b", {0, 0.2}, 20261219)), (QList<int>{0}));
    EXPECT_TRUE(runTask(source.lastSessionChapters("book:b", {0, 0.0}, 20261219)).isEmpty());
    // The last earlier day's chapters within the horizon, the highest eight.
    for (int i = 20; i < 31; ++i)
        exec(QStringLiteral("INSERT INTO cultivation_credits (novel_key, idx, credited_words, day_key, dirty) VALUES "
                            "('n2', %1, 0, 20261217, 0)").arg(i));
    exec("INSERT INTO cultivation_credits (novel_key, idx, credited_words, day_key, dirty) VALUES ('n2', 5, 0, 20261216, 0)");
    // The 17th has credits for 20 to 30. The horizon at 29 removes 30, and the highest eight of
    // the ten left are 22 to 29. Chapter 5 belongs to an earlier day and is not mixed in.
    EXPECT_EQ(runTask(source.lastSessionChapters("n2", {29, 0.5}, 20261219)), (QList<int>{22, 23, 24, 25, 26, 27, 28, 29}));
}

TEST_F(StoryFixture, StoryLanguage)
{
    // The region is dropped, Chinese gets its own code, and a language without a story version
    // falls back to English.
    EXPECT_EQ(storyUiLangCode(QLocale("pt_BR")), "pt");
    EXPECT_EQ(storyUiLangCode(QLocale("zh")), "zh-cn");
    EXPECT_EQ(storyUiLangCode(QLocale("nl")), "en");
    EXPECT_EQ(runTask(resolveStoryLang(db(), "a", "de", "fr")), "fr");
    exec("INSERT INTO ai_chapter_artifacts (novel_key, chapter_idx, kind, lang, created_at) VALUES ('a', 2, 'translation', 'de~google', 0)");
    // A stored translation decides in favour of "de", and the part after the tilde doesn't count.
    // Without one, as above, the interface language "fr" is used.
    EXPECT_EQ(runTask(resolveStoryLang(db(), "a", "de", "fr")), "de");
    exec("INSERT INTO novel_ai_prefs (novel_key, auto_translate, text_mode, updated_at) VALUES ('a', 1, 'polish', 0)");
    EXPECT_EQ(runTask(resolveStoryLang(db(), "a", "de", "fr")), "fr"); // polish mode: the interface language
}

TEST_F(StoryFixture, TimelineWindowsAndStretches)
{
    chaptersUpTo(60);
    EXPECT_TRUE(runTask(engine(StoryHorizon::none())->timeline(all(60))).isEmpty());

    const auto at5 = engine({5, 0.3});
    // Chapter 5 is only partly read, so it is not among the recent ones.
    EXPECT_EQ(at5->recentIdxs(), (QList<int>{0, 1, 2, 3, 4}));
    fake->chapters[5] = "Read line.\nUnread line that goes on for a while.";
    // A share of 0.3 ends inside the second line. A line not read to its end is left out whole, so
    // no half sentence gets through.
    EXPECT_EQ(runTask(at5->readableText(5)), QString("Read line."));
    EXPECT_FALSE(runTask(at5->readableText(6)));
    EXPECT_TRUE(runTask(at5->timeline(all(60))).stretches.isEmpty());

    const auto at8 = engine({8, 1.0});
    // Chapter 8 is read to its end and counts. The recent window holds eight chapters, 1 to 8,
    // which leaves chapter 0 for an older stretch.
    EXPECT_EQ(at8->recentIdxs(), (QList<int>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(runTask(at8->timeline(all(8))).stretches, (QList<StoryStretch>{{{0}, {0}}}));

    const auto at60 = engine({60, 0.5});
    // 60 is unfinished, so the eight recent chapters end at 59 and start at 52.
    EXPECT_EQ(at60->recentStart(), 52);
    storeDigest(30, "older");
    storeDigest(55, "stale", "not-the-hash");
    fake->chapters[54] = "   ";
    QSet<int> available = all(60);
    available.remove(53);
    // Takes away all of 0 to 24, so that the oldest range is left with nothing to show.
    available.subtract({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24});
    const StoryTimeline t = runTask(at60->timeline(available));
    EXPECT_EQ(t.recent, (QList<int>{52, 55, 56, 57, 58, 59})); // 53 not available, 54 blank
    EXPECT_EQ(t.missing, t.recent);                            // 55's digest was made from other text
    ASSERT_EQ(t.stretches.size(), 2);                          // (0, 24) has no available chapter
    // Stretches come newest first. The range 50 to 74 is cut off at 51, where the recent window
    // begins.
    EXPECT_EQ(t.stretches[0].idxs, (QList<int>{50, 51}));
    // 25 to 49 are 25 chapters, less the one with a digest.
    EXPECT_EQ(t.stretches[1].missing.size(), 24);              // 30 has a digest
    EXPECT_TRUE(t.digests.contains(30));
    // Ranges begin at multiples of 25 and not at a distance from the window, so older ones keep
    // their limits as the reader moves on; only the newest grows.
    EXPECT_EQ(storyStretchRanges(52), (QList<QPair<int, int>>{{50, 51}, {25, 49}, {0, 24}}));
    EXPECT_EQ(storyStretchRanges(13), (QList<QPair<int, int>>{{0, 12}}));
    EXPECT_TRUE(storyStretchRanges(0).isEmpty());
}

TEST(StoryTimelineRules, OlderBatchAndCheapToFinish)
{
    // Builds stretches newest first with the given numbers of missing chapters. The missing ones
    // count down from the stretch's index and the next stretch starts 25 lower, so up to 25 each
    // never overlap.
    const auto stretchesOf = [](QList<int> missingCounts) {
        StoryTimeline t;
        int next = 1000;
        for (int count : missingCounts) {
            StoryStretch s;
            s.idxs = {next};
            for (int i = 0; i < count; ++i)
                s.missing << next - i;
            next -= 25;
            std::sort(s.missing.begin(), s.missing.end());
            t.stretches << s;
        }
        return t;
    };
    EXPECT_EQ(stretchesOf({25, 25, 25, 25, 25}).olderBatch().size(), 4);
    // Four full stretches of 25; the fifth would make it 125.
    EXPECT_EQ(stretchesOf({25, 25, 25, 25, 25}).olderBatchMissing().size(), 100);
    const QList<StoryStretch> taken = stretchesOf({10, 0, 25, 25, 25, 25}).olderBatch();
    ASSERT_EQ(taken.size(), 4);
    EXPECT_EQ(taken[0].missing.size(), 10);
    // 120 missing chapters are more than the 100 above, yet a first stretch that is too large has
    // to be taken or the older chapters would never move on.
    EXPECT_EQ(stretchesOf({120}).olderBatch().size(), 1); // the first is always taken
    // The stretches run from new to old, but their missing chapters come out as one ascending
    // list.
    const QList<int> older = stretchesOf({2, 3}).olderMissing();
    EXPECT_TRUE(std::is_sorted(older.begin(), older.end()));
    for (int n : {0, 1, 2, 3}) {
        StoryTimeline t;
        for (int i = 0; i < n; ++i)
            t.missing << i;
        // One or two missing chapters are cheap. With none there is nothing to finish, and three
        // are too many.
        EXPECT_EQ(t.cheapToFinish(), n == 1 || n == 2) << n;
    }
}

TEST_F(StoryFixture, DigestsForReportsProgressAndKeepsWhatItMade)
{
    chaptersUpTo(12);
    const auto ai = engine({12, 0.5});
    QList<QPair<int, int>> reports;
    const auto record = [&](int done, int total) { reports.append({done, total}); };
    // Both chapters lie past the horizon at 12, so they are dropped before any work, and not even
    // a (0, 0) is reported.
    EXPECT_TRUE(runTask(ai->digestsFor({13, 20}, false, record)).isEmpty());
    EXPECT_TRUE(reports.isEmpty());

    storeDigest(3, "cached");
    const DigestList got = runTask(ai->digestsFor({4, 3, 2}, false, record));
    // The total counts only what has to be made: 3 is cached, so 2 and 4 remain. The first report
    // comes before any request.
    EXPECT_EQ(reports, (QList<QPair<int, int>>{{0, 2}, {1, 2}, {2, 2}}));
    ASSERT_EQ(got.size(), 3);
    // Results are in chapter order, whatever the order asked for.
    EXPECT_EQ(got[0].first, 2);
    EXPECT_EQ(got[1].second.summary, "cached");
    EXPECT_EQ(got[2].second.summary, "About Ch4.");
    EXPECT_EQ(fake->tasks, (QList<AiTask>{AiTask::digest, AiTask::digest}));

    // The unfinished horizon chapter is summarised from its read part and goes stale as reading goes on.
    runTask(ai->digestsFor({12}));
    // Half of chapter 12 ends in its second line, so only "Ch12 opens." was readable.
    EXPECT_FALSE(fake->prompts.last().contains("It ends."));
    const QString grown = fake->chapters[12];
    // At 0.9 the second line is readable too, so the text and its hash are no longer those the
    // digest was made from.
    const auto later = engine({12, 0.9});
    EXPECT_FALSE(runTask(later->timeline(all(12))).recent.contains(12)); // an unfinished chapter is no node
    const auto hashNow = aiSourceHash(runTask(later->readableText(12)).value());
    EXPECT_TRUE(runTask(cache().digests(kNovel, {12}, "en", QHash<int, QString>{{12, hashNow}})).isEmpty());

    // An unreadable reply raises; the digests made before it stay.
    fake->before = [](const QString &prompt) {
        // The blank after the number keeps "Ch6 " from matching a chapter such as 60.
        if (prompt.contains("Ch6 "))
            throw StoryReplyUnreadable();
    };
    EXPECT_THROW(runTask(ai->digestsFor({5, 6, 7})), StoryReplyUnreadable);
    // 5 was stored as soon as it was made. 6 failed, and 7 has no digest.
    EXPECT_EQ(runTask(cache().digests(kNovel, {5, 6, 7}, "en")).keys(), (QList<int>{5}));
}

TEST_F(StoryFixture, CatchUpPoolProgressStopAndFirstFailure)
{
    chaptersUpTo(40);
    // Makes the requests overlap; without a pause each one would end before the next began and the
    // pool would look one wide.
    fake->delay = 5ms;
    const auto ai = engine({40, 1.0});
    QList<QPair<int, int>> reports;
    runTask(ai->catchUp(all(40), false, [&](int d, int t) { reports.append({d, t}); }, {}, false));
    // (0, 0) before the work is known, (0, 8) once it is, then one report for each of the eight
    // chapters.
    ASSERT_EQ(reports.size(), 2 + 8);
    EXPECT_EQ(reports[0], qMakePair(0, 0));
    EXPECT_EQ(reports[1], qMakePair(0, 8));
    EXPECT_EQ(reports.last(), qMakePair(8, 8));
    EXPECT_TRUE(fake->prompts.first().contains("Ch40 "));  // newest first
    // Two at a time on a keyed provider; a hosted engine allows three.
    EXPECT_EQ(fake->mostInFlight, 2);
    EXPECT_EQ(rows("kind = 'digest'"), 8);

    // Nothing left to do: (0, 0) twice and no request.
    reports.clear();
    fake->prompts.clear();
    runTask(ai->catchUp(all(40), false, [&](int d, int t) { reports.append({d, t}); }, {}, false));
    EXPECT_EQ(reports, (QList<QPair<int, int>>{{0, 0}, {0, 0}}));
    EXPECT_TRUE(fake->prompts.isEmpty());

    // Older chapters on a keyed provider come after the recent ones, newest first; a stop leaves them alone.
    const auto wider = engine({45, 1.0});
    chaptersUpTo(45);
    int finished = 0;
    // The recent window is now 38 to 45, of which 38 to 40 already have digests. The stop takes
    // effect once three of the other five are done.
    runTask(wider->catchUp(all(45), true, [&](int d, int) { finished = d; }, [&] { return finished >= 3; }, false));
    EXPECT_EQ(rows("kind = 'digest' AND chapter_idx < 33"), 0);
    // At least three and not exactly three: a request already running when the stop is seen may
    // still end and be stored.
    EXPECT_GE(rows("kind = 'digest' AND chapter_idx > 40"), 3);

    // The first failure is the one raised, once the running requests have ended.
    fake->before = [](const QString &prompt) {
        if (prompt.contains("Ch20 "))
            throw std::runtime_error("first");
        if (prompt.contains("Ch19 "))
            throw std::runtime_error("second");
    };
    try {
        runTask(wider->catchUp(all(45), true, {}, {}, false));
        ADD_FAILURE() << "no failure raised";
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), "first");
    }
    // After a failure no further request is started, so nothing older than the failing chapters is
    // made.
    EXPECT_EQ(rows("kind = 'digest' AND chapter_idx < 19"), 0);
}

TEST_F(StoryFixture, HostedBatchSubmitCollectAndGone)
{
    chaptersUpTo(40);
    fake->chapters[2] = QString(6000, u'x'); // long enough to skim
    const auto ai = engine({40, 1.0}, true);
    EXPECT_EQ(ai->concurrency(), 3);
    // Without a pending batch there is nothing to ask about, so the service is not polled at all.
    EXPECT_FALSE(runTask(ai->collectBatch()));
    EXPECT_EQ(fake->polls, 0);

    // The service takes three of the chapters and names an id that was never submitted.
    fake->ticket = StoryBatchTicket{"batch-1", {"c2", "c3", "c4", "nope"}};
    int total = -1;
    runTask(ai->catchUp(all(40), true, [&](int, int t) { total = t; }, {}, true));
    EXPECT_EQ(total, 8); // the older chapters went to the batch
    ASSERT_EQ(fake->submitted.size(), 1);
    // 41 chapters less the 8 recent ones: 0 to 32, each under the id "c" and its index.
    EXPECT_EQ(fake->submitted[0].size(), 33);
    EXPECT_EQ(fake->submitted[0][0].first, "c0");
    const auto pending = runTask(cache().pendingBatch(kNovel, "en"));
    ASSERT_TRUE(pending);
    // Only ids that were both submitted and accepted are kept as pending, so "nope" is dropped.
    EXPECT_EQ(pending->idxs(), (QList<int>{2, 3, 4}));
    EXPECT_TRUE(pending->skim);

    // With a pending batch a catch-up neither submits nor generates older chapters.
    fake->prompts.clear();
    runTask(ai->catchUp(all(40), true, {}, {}, true));
    EXPECT_EQ(fake->submitted.size(), 1);
    EXPECT_TRUE(fake->prompts.isEmpty());
    EXPECT_TRUE(runTask(ai->timeline(all(40))).pending.has_value());

    EXPECT_FALSE(runTask(ai->collectBatch())); // still running
    // The batch has ended with one usable reply, one blank and one for a chapter that isn't in the
    // pending record.
    fake->poll = StoryBatchPoll{true, false, {{"c2", "Two happens."}, {"c3", "  "}, {"c9", "Not ours."}}};
    // True says that the batch is settled and its record cleared, not that each chapter got a
    // digest: 3 is left without one.
    EXPECT_TRUE(runTask(ai->collectBatch()));
    const auto stored = runTask(cache().digests(kNovel, {2, 3, 9}, "en"));
    EXPECT_EQ(stored.keys(), (QList<int>{2}));
    EXPECT_TRUE(stored.value(2).skim);
    EXPECT_FALSE(runTask(cache().pendingBatch(kNovel, "en")));

    // A ticket accepting nothing stores a record that reads as none; gone batches store nothing.
    fake->ticket = StoryBatchTicket{"batch-2", {}};
    fake->prompts.clear();
    runTask(ai->catchUp(all(40), true, {}, {}, false));
    EXPECT_FALSE(runTask(cache().pendingBatch(kNovel, "en")));
    // Even when nothing was accepted, the older chapters are not generated one by one in the same
    // catch-up.
    EXPECT_TRUE(fake->prompts.isEmpty()) << fake->prompts.size();
    // Stored by hand, because the ticket above leaves no pending batch to lose.
    StoryPendingBatch gone;
    gone.id = "g";
    gone.items = {{"c5", {5, "h"}}};
    runTask(cache().putPendingBatch(gone, kNovel, "en", "m"));
    fake->poll = StoryBatchPoll{false, true, {{"c5", "Five."}}};
    // The batch is settled although its reply for c5 is ignored: a gone batch gives no digests,
    // whatever the poll carries.
    EXPECT_TRUE(runTask(ai->collectBatch()));
    EXPECT_TRUE(runTask(cache().digests(kNovel, {5}, "en")).isEmpty());
}

TEST_F(StoryFixture, LastTimeRecapIsKeptUnderItsDigests)
{
    chaptersUpTo(6);
    const auto ai = engine({6, 0.5});
    EXPECT_FALSE(runTask(ai->cachedLastTime({4, 5})));
    // The digests of 4 and 5 don't exist yet, so they are made first and the recap from them. The
    // blanks around the fake's reply are trimmed.
    EXPECT_EQ(runTask(ai->lastTime({4, 5})), QString("You were with Mara."));
    EXPECT_EQ(fake->tasks.last(), AiTask::recap);
    // The prompt numbers chapters from 1, so index 4 appears as Chapter 5.
    EXPECT_TRUE(fake->prompts.last().contains("Chapter 5: About Ch4.\nChapter 6: About Ch5."));
    EXPECT_EQ(runTask(ai->cachedLastTime({4, 5})), QString("You were with Mara."));
    const int asked = int(fake->prompts.size());
    runTask(ai->lastTime({4, 5}));
    EXPECT_EQ(fake->prompts.size(), asked); // reused

    // Other digest, other hash: the stored recap is no longer found, so an outdated one is not
    // shown.
    storeDigest(5, "Regenerated.");
    EXPECT_FALSE(runTask(ai->cachedLastTime({4, 5})));
}

TEST_F(StoryFixture, TranslationsKeepDigestsGoingOnceStarted)
{
    StoryTranslationDigests digests;
    // No digest exists yet, so translating a chapter doesn't start them by itself.
    EXPECT_FALSE(runTask(digests.wanted(kNovel, "de", "de")));
    storeDigest(0, "started");
    // storeDigest writes "en" only, so the row is moved to the language being asked for.
    exec("UPDATE ai_chapter_artifacts SET lang = 'de'");
    EXPECT_TRUE(runTask(digests.wanted(kNovel, "de", "de")));
    // A polished text and one tagged with "~google" don't keep the digests going, even though "de"
    // has been started.
    EXPECT_FALSE(runTask(digests.wanted(kNovel, "polish", "de")));
    EXPECT_FALSE(runTask(digests.wanted(kNovel, "de~google", "de")));
    RemoteConfigManager::instance().setLocalBoolOverride("ai_story_companion_enabled", false);
    EXPECT_FALSE(runTask(digests.wanted(kNovel, "de", "de")));
    // Removes the override again. The manager is a shared instance, so the switch would otherwise
    // stay off after this test.
    RemoteConfigManager::instance().setLocalBoolOverride("ai_story_companion_enabled", std::nullopt);
    EXPECT_TRUE(storySoFarRemoteEnabled());
}

// Nothing past the reader's place reaches a model: a word planted in the next chapter and in the unread rest
// of the current one is in no request of a catch-up (recent, older, hosted), a recap or a digest request.
// A chapter's pictures (an image tag alone on its line, or U+FFFC and a stored file) never go into a prompt.
TEST_F(StoryFixture, NoPromptCarriesAChaptersImageLines)
{
    chaptersUpTo(3);
    fake->chapters[2] = QStringLiteral("Ch2 opens.\n<img src=\"https://example.org/map.png\">\nIt goes on.\n")
                        + QChar(0xFFFC) + QStringLiteral("images/seal.png\nIt ends.");
    const auto ai = engine({3, 1.0});
    runTask(ai->digestsFor({2}));
    ASSERT_EQ(fake->prompts.size(), 1);
    // The lines around the second picture now follow each other directly: a picture line goes with
    // its line break and leaves no gap.
    EXPECT_TRUE(fake->prompts[0].contains("It goes on.\nIt ends."));
    EXPECT_FALSE(fake->prompts[0].contains("example.org"));
    EXPECT_FALSE(fake->prompts[0].contains(QChar(0xFFFC)));
}

TEST_F(StoryFixture, NoRequestCarriesTextPastTheHorizon)
{
    const QString marker = QStringLiteral("Zorblatt");
    chaptersUpTo(40);
    // A share of 0.6 of these 61 characters is 36.6, just past the end of "She folds it.", so the
    // marker's line is the first unread text.
    fake->chapters[38] = QStringLiteral("Mara reads the letter.\nShe folds it.\n") + marker + QStringLiteral(" is the traitor.");
    fake->chapters[39] = marker + QStringLiteral(" returns.");
    fake->ticket = StoryBatchTicket{"b", {"c0"}};
    // The hosted round fills submitted, the keyed round sends the older chapters as single
    // prompts, so both ways out are covered.
    for (bool hosted : {true, false}) {
        const auto ai = engine({38, 0.6}, hosted);
        runTask(ai->catchUp(all(40), true, {}, {}, true));
        runTask(ai->lastTime({36, 37, 38}));
        // Asks for 39 and 40 outright, so the engine has to refuse them itself and can't rely on
        // its caller.
        runTask(ai->digestsFor({38, 39, 40}));
        runTask(ai->cachedLastTime({38, 39}));
        // With the batch still pending, the keyed round would leave the older chapters alone and
        // their prompts would go unchecked.
        runTask(cache().clearPendingBatch(kNovel, "en"));
    }
    // Without these checks the loops below would pass on empty lists and prove nothing.
    ASSERT_FALSE(fake->prompts.isEmpty());
    ASSERT_FALSE(fake->submitted.isEmpty());
    EXPECT_TRUE(std::any_of(fake->prompts.begin(), fake->prompts.end(),
                            [](const QString &p) { return p.contains("She folds it."); }))
        << "the read part of the current chapter is used";
    for (const QString &prompt : fake->prompts)
        EXPECT_FALSE(prompt.contains(marker)) << prompt.left(200).toStdString();
    for (const auto &batch : fake->submitted)
        for (const auto &[id, prompt] : batch)
            EXPECT_FALSE(prompt.contains(marker)) << id.toStdString();
}
