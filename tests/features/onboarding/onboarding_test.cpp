/*
 * Exercises first-run onboarding end to end: finishing or skipping it, the welcome novel that this
 * seeds, and the screen actions behind the buttons. The fixture opens a real database in a
 * temporary folder and starts the watcher that feeds the notifier. Tests then run the notifier,
 * seeder or flow tasks to their end and check the outcome in the rows and files left behind. The
 * seeder, notifier and database are reached through shared instances, so locale, asset root and
 * permission hook must be set before the step that reads them. The tests without the fixture cover
 * pure functions and bundled images.
 */
#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/database_service.h"
#include "core/database/tables/generated/chapters_table.h"
#include "core/database/tables/generated/novels_table.h"
#include "core/database/tables/generated/onboarding_state_table.h"
#include "core/logging/log.h"
#include "core/platform/clock.h"
#include "core/platform/signal_wait.h"
#include "core/router/onboarding_status.h"
#include "core/state/app_scope.h"
#include "core/storage/app_paths.h"
#include "core/storage/chapter_storage.h"
#include "features/onboarding/domain/onboarding_layout.h"
#include "features/onboarding/domain/welcome_novel.h"
#include "features/onboarding/presentation/onboarding_flow.h"
#include "features/onboarding/presentation/onboarding_notifier.h"
#include "support/database_closer.h"
#include "support/fake_clock.h"
#include "support/run_task.h"
#include "support/temp_data_dir.h"
#include "support/wait_until.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

class OnboardingTest : public ::testing::Test
{
protected:
    // The order matters: the chapter root points into the temporary folder before the database
    // opens, the watcher starts on an open database, and the wait comes last because it needs the
    // watcher to deliver. Fixing the locale at en_GB makes the seeded text English whatever the
    // machine's own language is.
    OnboardingTest()
    {
        m_scope.scope().set<Clock>(std::make_unique<FakeClock>());
        AppPaths::resetForTests();
        ChapterStorage::setRootForTests(m_data.filePath("chapters"));
        runTask(DatabaseService::instance().init());
        OnboardingStatus::instance().watchDatabase();
        waitForRow();
        seeder().setLocaleForTests(QStringLiteral("en_GB"));
    }
    // The permission hook is static and outlives a test. One test installs a lambda holding
    // references to its own locals, so the empty function put back here keeps a later flow from
    // calling into them.
    ~OnboardingTest() override { OnboardingFlow::setPermissionRequestForTests({}); }

    static WelcomeNovelSeeder &seeder() { return WelcomeNovelSeeder::instance(); }
    static OnboardingNotifier &notifier() { return OnboardingNotifier::instance(); }
    AppDatabase &db() { return DatabaseService::instance().db(); }
    // The watcher's latest value has reached the notifier.
    void waitForRow()
    {
        // The stored row is read once and the notifier is then polled against that snapshot, so
        // the write under test must have finished before this call. A timeout is an EXPECT
        // failure, after which the test carries on.
        const OnboardingStateLocal stored = state();
        EXPECT_TRUE(waitUntil([&] { return notifier().row() == stored; }));
    }
    OnboardingStateLocal state()
    {
        // Needs the row with id 1 to exist, since first() has no answer for an empty list. The
        // value comes straight from the database, not from the notifier, so it is current even
        // while the watcher lags behind.
        auto task = db().run([table = db().onboardingState()](SqlConnection &c) {
            return c.selectRows(table, "SELECT * FROM onboarding_state WHERE id = 1").first();
        });
        return runTask(task);
    }
    QList<NovelLocal> novels()
    {
        auto task = db().run([table = db().novels()](SqlConnection &c) { return c.selectRows(table, "SELECT * FROM novels"); });
        return runTask(task);
    }
    QList<ChapterLocal> chapters()
    {
        // Ordering by idx lets tests use a list position as the chapter number: rows[1] is the
        // second chapter.
        auto task = db().run([table = db().chapters()](SqlConnection &c) {
            return c.selectRows(table, "SELECT * FROM chapters ORDER BY idx");
        });
        return runTask(task);
    }
    // Reads one value from the first row, so the query must return a row with a single integer
    // column, as COUNT(*) does. A value of another type makes std::get throw.
    qint64 count(const QString &sql) { return std::get<qint64>(runTask(db().select(sql)).first().values().first()); }
    void exec(const QString &sql, const QList<SqlValue> &args = {}) { runTask(db().execute(sql, args)); }
    // Title and author are the same for each key; what counts for the tests is that the library is
    // no longer empty.
    void addNovel(const QString &key)
    {
        exec("INSERT INTO novels (novel_key, title, author, added_at, last_read_at) VALUES (?, 'T', 'A', 0, 0)", {key});
    }
    // A language folder of test assets: a manifest with the given title and one file per chapter body.
    void writeLanguage(const QString &lang, const QString &title, const QStringList &bodies)
    {
        QDir().mkpath(m_assets.filePath(lang));
        QJsonArray list;
        // For bodies "one" and "two" under the title "Guide" this writes 1.txt and 2.txt, titled
        // "Guide 1" and "Guide 2". These numbers start at 1, while idx in the chapters table
        // starts at 0. Each file is flushed and closed when its QFile leaves the loop body, the
        // manifest when the function returns.
        for (int i = 0; i < bodies.size(); ++i) {
            const QString file = QStringLiteral("%1.txt").arg(i + 1);
            QFile out(m_assets.filePath(lang + '/' + file));
            out.open(QIODevice::WriteOnly);
            out.write(bodies[i].toUtf8());
            list.append(QJsonObject{{"idx", i + 1}, {"title", QStringLiteral("%1 %2").arg(title).arg(i + 1)}, {"file", file}});
        }
        QFile manifest(m_assets.filePath(lang + "/manifest.json"));
        manifest.open(QIODevice::WriteOnly);
        manifest.write(QJsonDocument(QJsonObject{{"title", title}, {"author", "Guide"}, {"synopsis", title + " synopsis"},
                                                 {"chapters", list}})
                           .toJson());
    }
    void useTestAssets() { seeder().setAssetRoot(m_assets.path()); }

    // Members are destroyed in reverse order, so both temporary folders outlast the closer and the
    // scope, and the database still has its files while it closes.
    TempDataDir m_data;
    QTemporaryDir m_assets;
    ScopedAppScope m_scope;    // The database the constructor opens, closed before the scope goes: the onboarding watcher's last read ends.
    DatabaseCloser m_closer;
};

} // namespace

TEST_F(OnboardingTest, FinishingSeedsOnceAndACompletedRowTakesNoSecondWrite)
{
    runTask(notifier().completeOrSkip(false));
    waitForRow();
    OnboardingStateLocal row = state();
    EXPECT_TRUE(row.completed);
    EXPECT_TRUE(row.completedAt.has_value());
    EXPECT_FALSE(row.skippedAt.has_value());
    EXPECT_TRUE(row.welcomeNovelSeededAt.has_value());
    const QList<NovelLocal> seeded = novels();
    ASSERT_EQ(seeded.size(), 1);
    EXPECT_EQ(seeded.first().novelKey, "local:welcome");
    EXPECT_EQ(seeded.first().coverUrl, "asset://assets/welcome_novel/cover.png");
    EXPECT_EQ(seeded.first().chapterCount, 5);
    const QList<ChapterLocal> rows = chapters();
    ASSERT_EQ(rows.size(), 5);
    // The colon of the novel key becomes an underscore in the path: chapter 0 of local:welcome
    // lies in local_welcome/0.txt. A file that can't be read turns into an empty string through
    // value_or and fails the check like an empty one.
    for (const ChapterLocal &chapter : rows) {
        EXPECT_TRUE(chapter.isDownloaded);
        EXPECT_EQ(chapter.contentPath, QStringLiteral("local_welcome/%1.txt").arg(chapter.idx));
        EXPECT_FALSE(runTask(ChapterStorage::read(chapter.contentPath)).value_or(QString()).isEmpty());
    }
    const std::optional<QJsonObject> meta = runTask(ChapterStorage::readMeta("local:welcome"));
    ASSERT_TRUE(meta);
    EXPECT_EQ(meta->value("total_chapters").toInt(), 5);

    // Completed: a second call (a skip this time) writes nothing, and the removed novel is not seeded again.
    exec("DELETE FROM chapters");
    // With the library empty again, the presence of a novel can no longer be what holds the
    // seeding back.
    exec("DELETE FROM novels");
    // Passing true makes a second write visible: a skip would set skippedAt, which is empty in the
    // saved row, and the comparison of whole rows would fail.
    runTask(notifier().completeOrSkip(true));
    EXPECT_EQ(state(), row);
    EXPECT_TRUE(novels().isEmpty());
}

// A quit right after Skip: the close finishes the row and the guide before the database closes, so the next
// start has both (the row used to say done while the seeding was refused by the closed database, for good).
TEST_F(OnboardingTest, AQuitJustAfterSkipFinishesTheGuideBeforeTheDatabaseCloses)
{
    LogCapture log;
    // The task is started but not waited for, so the close on the next line meets it while its
    // work is still under way. It is run to its end only after the close.
    auto skipping = notifier().completeOrSkip(true);
    runTask(DatabaseService::instance().closeForExit());
    runTask(std::move(skipping));
    EXPECT_FALSE(log.contains("seed failed")) << log.lines().join('\n').toStdString();
    // Opens the same data folder again, so the checks below read what reached the disk before the
    // close.
    runTask(DatabaseService::instance().init()); // the next start
    const OnboardingStateLocal row = state();
    EXPECT_TRUE(row.completed);
    EXPECT_TRUE(row.welcomeNovelSeededAt.has_value());
    ASSERT_EQ(novels().size(), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM chapters WHERE novel_key = 'local:welcome' AND is_downloaded = 1"), 5);
}

TEST_F(OnboardingTest, SkipSetsOnlySkippedAtAndResetKeepsRewardAndStamp)
{
    // One novel of another key is enough to make the seeder leave the guide out, which the count
    // of 1 below confirms.
    addNovel("someone:else");
    runTask(notifier().completeOrSkip(true));
    waitForRow();
    OnboardingStateLocal row = state();
    EXPECT_TRUE(row.completed);
    EXPECT_FALSE(row.completedAt.has_value());
    EXPECT_TRUE(row.skippedAt.has_value());
    EXPECT_FALSE(row.didRequestNotifPerm);
    // A library with a novel gets the stamp and no guide.
    EXPECT_TRUE(row.welcomeNovelSeededAt.has_value());
    EXPECT_EQ(novels().size(), 1);

    // Gives the fields values that differ from what reset leaves, otherwise the checks could not
    // tell a cleared field from an untouched one. The reward flag is the one of the three that
    // must survive.
    exec("UPDATE onboarding_state SET first_novel_reward_claimed = 1, coach_marks_shown = '[\"a\"]', "
         "did_request_notif_perm = 1 WHERE id = 1");
    runTask(notifier().reset());
    waitForRow();
    row = state();
    EXPECT_FALSE(row.completed);
    EXPECT_FALSE(row.completedAt.has_value());
    EXPECT_FALSE(row.skippedAt.has_value());
    EXPECT_FALSE(row.didRequestNotifPerm);
    EXPECT_EQ(row.coachMarksShown, "[]");
    EXPECT_TRUE(row.firstNovelRewardClaimed);
    EXPECT_TRUE(row.welcomeNovelSeededAt.has_value());
    EXPECT_FALSE(OnboardingStatus::instance().onboarded());

    // Completing again after the replay, now with an empty library, seeds nothing: the stamp stays.
    exec("DELETE FROM novels");
    // The stamp left from the first skip now decides alone: the row is no longer completed and the
    // library is empty, yet no guide appears.
    runTask(notifier().completeOrSkip(false));
    EXPECT_TRUE(novels().isEmpty());
    EXPECT_TRUE(state().completed);
}

TEST(WelcomeNovelLanguage, LocalesMapToTheTwelveLanguagesElseEnglish)
{
    // The cases cover the older code "in" for Indonesian, both separators (zh_Hant_TW and zh-Hans
    // give zh), and the fall back to English for a language without a guide, an empty locale and
    // "C".
    const QList<std::pair<const char *, const char *>> cases = {
        {"en_US", "en"}, {"it_IT", "en"}, {"in", "id"}, {"in_ID", "id"}, {"id", "id"}, {"pt_BR", "pt"},
        {"zh_Hant_TW", "zh"}, {"zh-Hans", "zh"}, {"ja_JP", "ja"}, {"th", "th"}, {"", "en"}, {"C", "en"},
    };
    for (const auto &[locale, lang] : cases)
        EXPECT_EQ(WelcomeNovelSeeder::languageFor(QString::fromLatin1(locale)), QString::fromLatin1(lang)) << locale;
}

TEST_F(OnboardingTest, EveryBundledLanguageHasAManifestWithTheSameChapterCountAndItsOwnTitle)
{
    QStringList titles;
    for (const QString &lang : WelcomeNovelSeeder::languages()) {
        QFile file(QStringLiteral(":/assets/welcome_novel/%1/manifest.json").arg(lang));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << lang.toStdString();
        const QJsonObject manifest = QJsonDocument::fromJson(file.readAll()).object();
        const QJsonArray list = manifest.value("chapters").toArray();
        EXPECT_EQ(list.size(), 5) << lang.toStdString();
        for (const QJsonValue &chapter : list) {
            QFile body(QStringLiteral(":/assets/welcome_novel/%1/%2").arg(lang, chapter.toObject().value("file").toString()));
            // The size is in bytes and is a floor against stub texts; && opens the file first, so
            // a name in the manifest without a file fails here too.
            EXPECT_TRUE(body.open(QIODevice::ReadOnly) && body.size() > 400) << lang.toStdString();
        }
        titles << manifest.value("title").toString();
        EXPECT_FALSE(manifest.value("author").toString().isEmpty()) << lang.toStdString();
    }
    // Duplicates are dropped before counting, so two languages sharing a title, such as a folder
    // copied without translation, make the count fall short.
    titles.removeDuplicates();
    EXPECT_EQ(titles.size(), WelcomeNovelSeeder::languages().size());
    EXPECT_TRUE(QFile::exists(":/assets/welcome_novel/cover.png"));
}

TEST_F(OnboardingTest, SeedsInTheInterfaceLanguage)
{
    seeder().setLocaleForTests(QStringLiteral("in_ID"));
    runTask(notifier().completeOrSkip(false));
    // The expected title is read from the bundled manifest, so rewording the Indonesian guide
    // doesn't break the test.
    QFile id(":/assets/welcome_novel/id/manifest.json");
    ASSERT_TRUE(id.open(QIODevice::ReadOnly));
    ASSERT_EQ(novels().size(), 1);
    EXPECT_EQ(novels().first().title, QJsonDocument::fromJson(id.readAll()).object().value("title").toString());
}

TEST_F(OnboardingTest, FollowingSwitchesTextsDropsHighlightsAndKeepsANovelOfAnotherLength)
{
    writeLanguage("en", "Guide", {"one", "two"});
    writeLanguage("vi", "Hướng dẫn", {"một", "hai"});
    writeLanguage("ja", "案内", {"一", "二", "三"});
    // The remaining languages get two chapters like English and Vietnamese, which leaves Japanese
    // as the only guide of a different length.
    for (const QString &lang : WelcomeNovelSeeder::languages())
        if (lang != "en" && lang != "vi" && lang != "ja")
            writeLanguage(lang, "Guide " + lang, {"x", "y"});
    useTestAssets();
    runTask(seeder().seedIfNeeded());
    ASSERT_EQ(novels().size(), 1);
    // Offsets belong to one text and mean nothing in its translation. The second highlight belongs
    // to another novel and must survive, hence the counts of 0 for the guide and 1 overall further
    // down.
    exec("INSERT INTO highlights (novel_key, chapter_idx, start_offset, end_offset, color, created_at) "
         "VALUES ('local:welcome', 0, 0, 2, 'gold', 0), ('other', 0, 0, 2, 'gold', 0)");
    // Stale files: the follow must point every row at freshly written ones.
    exec("UPDATE chapters SET content_path = 'stale', is_downloaded = 0");

    seeder().setLocaleForTests(QStringLiteral("vi"));
    runTask(seeder().followUiLanguage());
    EXPECT_EQ(novels().first().title, "Hướng dẫn");
    EXPECT_EQ(novels().first().synopsis, "Hướng dẫn synopsis");
    const QList<ChapterLocal> rows = chapters();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[1].title, "Hướng dẫn 2");
    EXPECT_TRUE(rows[1].isDownloaded);
    EXPECT_EQ(runTask(ChapterStorage::read(rows[1].contentPath)), QString("hai"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM highlights WHERE novel_key = 'local:welcome'"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM highlights"), 1);

    // Japanese has three chapters: the guide stays Vietnamese.
    seeder().setLocaleForTests(QStringLiteral("ja"));
    runTask(seeder().followUiLanguage());
    EXPECT_EQ(novels().first().title, "Hướng dẫn");
    EXPECT_EQ(chapters().size(), 2);

    // Follows queue: two started together run one after the other and end in the last language.
    seeder().setLocaleForTests(QStringLiteral("en"));
    // Both tasks are created before either is run to its end, so the second starts while the first
    // may still be working; waiting in between would leave nothing to queue.
    auto first = seeder().followUiLanguage();
    auto second = seeder().followUiLanguage();
    runTask(first);
    runTask(second);
    EXPECT_EQ(novels().first().title, "Guide");
    EXPECT_EQ(runTask(ChapterStorage::read(chapters()[0].contentPath)), QString("one"));
}

// A chapter of the guide opened before the guide was seeded is restored on its own; the seed then still puts the
// whole guide in the library, taking that chapter's row over (it failed on it at every start, and the library
// stayed empty for good).
TEST_F(OnboardingTest, AChapterRestoredBeforeTheSeedIsTakenOverByIt)
{
    // Index 2 is the third chapter, counted from 0. No novel row exists yet, so this leaves a
    // single chapter row on its own for the seed to run into.
    ASSERT_TRUE(runTask(seeder().restoreChapter("local:welcome", 2)));
    ASSERT_EQ(count("SELECT COUNT(*) FROM chapters"), 1);
    runTask(seeder().seedIfNeeded());
    ASSERT_EQ(novels().size(), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM chapters WHERE novel_key = 'local:welcome' AND is_downloaded = 1"), 5);
    EXPECT_EQ(count("SELECT COUNT(*) FROM chapters WHERE idx = 2 AND title = 'Chapter 3: The Voice in the Reading Room'"), 1);
}

TEST_F(OnboardingTest, RestoreAnswersOnlyForTheGuideWithinItsChapters)
{
    runTask(seeder().seedIfNeeded());
    // The shortened title differs from the guide's own, which later shows whether a restore
    // overwrote the row's title or left it alone.
    exec("UPDATE chapters SET is_downloaded = 0, content_path = '', title = 'Chapter 3' WHERE idx = 2");
    const qint64 before = count("SELECT COUNT(*) FROM chapters");
    EXPECT_FALSE(runTask(seeder().restoreChapter("local:other", 0)));
    EXPECT_FALSE(runTask(seeder().restoreChapter("local:welcome", -1)));
    // Five chapters take indexes 0 to 4, so 5 is the first one past the end, as -1 is the first
    // one before the start.
    EXPECT_FALSE(runTask(seeder().restoreChapter("local:welcome", 5)));
    // Still one blank row: none of the refused calls filled in chapter 2 on the way.
    EXPECT_EQ(count("SELECT COUNT(*) FROM chapters WHERE content_path = ''"), 1);
    EXPECT_FALSE(QFile::exists(m_data.filePath("chapters/local_welcome/5.txt")));

    const auto restored = runTask(seeder().restoreChapter("local:welcome", 2));
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->title, "Chapter 3: The Voice in the Reading Room");
    EXPECT_TRUE(restored->content.startsWith("The third room"));
    // An unchanged count means the existing row was updated in place and no second one was added.
    EXPECT_EQ(count("SELECT COUNT(*) FROM chapters"), before);
    EXPECT_EQ(count("SELECT COUNT(*) FROM chapters WHERE idx = 2 AND is_downloaded = 1 AND content_path = 'local_welcome/2.txt'"), 1);
    // The row that was there keeps its own title; the answer carries the guide's.
    EXPECT_EQ(count("SELECT COUNT(*) FROM chapters WHERE idx = 2 AND title = 'Chapter 3'"), 1);
}

// A seeder that goes while it seeds (with its scope, at exit) records nothing and touches nothing of itself
// afterwards: once while it reads the state, once after its first chapter is stored.
TEST_F(OnboardingTest, ASeederThatGoesMidwayRecordsNothing)
{
    writeLanguage("en", "Guide", {"One", "Two", "Three"});
    for (const bool afterAChapter : {false, true}) {
        SCOPED_TRACE(afterAChapter ? "after a chapter" : "at once");
        // A seeder of its own, not the shared instance, so that the test can destroy it at a
        // chosen moment.
        auto own = std::make_unique<WelcomeNovelSeeder>();
        own->setAssetRoot(m_assets.path());
        own->setLocaleForTests(QStringLiteral("en_GB"));
        auto seeding = own->seedIfNeeded();
        const QString stored = m_data.filePath("chapters");
        // A folder that doesn't exist yet lists as empty, so the wait also covers the time before
        // it is created. The first entry means storing has begun, with three chapters in the
        // manifest to get through.
        if (afterAChapter)
            ASSERT_TRUE(waitUntil([&] { return !QDir(stored).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty(); }));
        // The seeder is gone while its task may still be suspended. Running the task afterwards
        // lets the coroutine resume without its owner, and it must come to an end with no stamp
        // and no rows.
        own.reset();
        runTask(std::move(seeding));
        EXPECT_FALSE(state().welcomeNovelSeededAt.has_value());
        EXPECT_TRUE(novels().isEmpty());
        EXPECT_EQ(count("SELECT COUNT(*) FROM chapters"), 0);
    }
}

TEST_F(OnboardingTest, ABrokenManifestLeavesNoStampAndNoRows)
{
    QDir().mkpath(m_assets.filePath("en"));
    QFile bad(m_assets.filePath("en/manifest.json"));
    bad.open(QIODevice::WriteOnly);
    // The manifest itself parses; the failure comes from the chapter file it names, which is not
    // in the folder.
    bad.write("{\"title\": \"x\", \"author\": \"y\", \"chapters\": [{\"file\": \"missing.txt\"}]}");
    bad.close();
    useTestAssets();
    LogCapture log;
    // The task ends normally although seeding fails: the error goes to the log and is not thrown
    // at the caller. With no stamp recorded, a later seeding is not held back.
    runTask(seeder().seedIfNeeded());
    const QStringList failed = log.lines().filter("[WelcomeNovelSeeder] seed failed (continuing): ");
    ASSERT_EQ(failed.size(), 1) << log.lines().join('\n').toStdString();
    // After a line break, the stack as it was where the failure was thrown.
    EXPECT_TRUE(failed.first().contains("\n#0 ") && !failed.first().contains("(no stack trace)")) << failed.first().toStdString();
    EXPECT_FALSE(state().welcomeNovelSeededAt.has_value());
    EXPECT_TRUE(novels().isEmpty());
}

TEST_F(OnboardingTest, ScreenActionsSkipDeclineEnableAndIgnoreASecondTap)
{
    {
        OnboardingFlow flow;
        runTask(flow.runComplete(true));
        const OnboardingStateLocal row = state();
        EXPECT_TRUE(row.completed && row.skippedAt && !row.completedAt && !row.didRequestNotifPerm);
    }
    // A completed row takes no further write, so each of the following blocks needs the row reset
    // first, and the notifier must have seen the reset before the next flow starts.
    const auto replay = [&] {
        runTask(notifier().reset());
        waitForRow();
    };
    replay();
    {
        OnboardingFlow flow;
        runTask(flow.runDeclineNotifications());
        const OnboardingStateLocal row = state();
        EXPECT_TRUE(row.completed && row.completedAt && !row.skippedAt && row.didRequestNotifPerm);
    }
    replay();
    {
        // The request waits until the test lets it go; a second tap meanwhile does nothing.
        int asked = 0;
        QTimer gate;
        // The timer serves as a latch: it is not started here, so the request stays suspended
        // until gate.start(0) lets it fire from the event loop.
        gate.setSingleShot(true);
        OnboardingFlow::setPermissionRequestForTests([&asked, &gate]() -> QCoro::Task<bool> {
            ++asked;
            auto opened = nextSignal(&gate, &QTimer::timeout);
            co_await opened;
            co_return true;
        });
        // Declared after the counter and the timer, so the flow is destroyed before the locals its
        // request refers to.
        OnboardingFlow flow;
        flow.enableNotifications();
        // The flow is busy as soon as the call returns, before any event is processed; that is
        // what the second tap runs into, and asked stays at 1.
        EXPECT_TRUE(flow.busy());
        flow.enableNotifications();
        // Gives the event loop time to run, so that a completion which did not wait for the answer
        // would show in the row. The gate is still shut, so the row must stay open.
        QTest::qWait(20);
        settleUntil([&] { return !(state().completed); });
        EXPECT_FALSE(state().completed);
        gate.start(0);
        EXPECT_TRUE(waitUntil([&] { return state().completed; }));
        EXPECT_EQ(asked, 1);
        EXPECT_TRUE(state().didRequestNotifPerm);
        EXPECT_TRUE(state().completedAt.has_value());
    }
    replay();
    {
        // A failing request counts as declined.
        OnboardingFlow::setPermissionRequestForTests([]() -> QCoro::Task<bool> {
            throw std::runtime_error("no notification server");
            // Never reached, but its presence makes the lambda a coroutine. The exception is then
            // kept in the task and comes out where the flow awaits it, not at the call that
            // creates it.
            co_return false;
        });
        LogCapture log;
        OnboardingFlow flow;
        runTask(flow.runEnableNotifications());
        // The row records that permission was asked for even though the request failed, and
        // onboarding is completed all the same.
        EXPECT_TRUE(state().completed && state().didRequestNotifPerm);
        EXPECT_FALSE(flow.busy());
        EXPECT_TRUE(log.contains("[Onboarding] notification permission failed: no notification server"));
    }
}

TEST(OnboardingLayout, WideTestSpacingAndItalicSecondLine)
{
    // Two conditions show here: a width of at least 640, and enough width for the height. 640 by
    // 500 is a ratio of 1.28 and passes, 640 by 540 is about 1.19 and does not; 639 by 100 fails
    // on width alone.
    EXPECT_TRUE(OnboardingLayout::isWide(640, 500));
    EXPECT_FALSE(OnboardingLayout::isWide(640, 540));
    EXPECT_FALSE(OnboardingLayout::isWide(639, 100));
    EXPECT_TRUE(OnboardingLayout::isWide(1200, 800));
    EXPECT_FALSE(OnboardingLayout::isWide(900, 800));
    // The spacing is -0.024 times the font size: 38 gives -0.912 and 33 gives -0.792. The
    // tolerance only absorbs floating-point rounding.
    EXPECT_NEAR(OnboardingLayout::titleLetterSpacing(38), -0.912, 1e-9);
    EXPECT_NEAR(OnboardingLayout::titleLetterSpacing(33), -0.792, 1e-9);

    // Turns the two runs into a pair so that one comparison checks both. The title splits after
    // its first line break, which stays with the upright part; later breaks stay in the italic
    // part, so "a\nb\nc" gives "a\n" and "b\nc".
    const auto runs = [](const char *text, const char *locale) {
        const OnboardingLayout::TitleRuns r = OnboardingLayout::titleRuns(QString::fromUtf8(text), QString::fromLatin1(locale));
        return std::pair(r.upright, r.italic);
    };
    EXPECT_EQ(runs("Read novels\nyour way", "en"), std::pair(QString("Read novels\n"), QString("your way")));
    EXPECT_EQ(runs("One line", "en"), std::pair(QString("One line"), QString()));
    EXPECT_EQ(runs("a\nb\nc", "in"), std::pair(QString("a\n"), QString("b\nc")));
    // These languages keep the whole title upright, also when the locale carries a region or
    // script suffix.
    for (const char *locale : {"ja", "ko_KR", "zh_Hant", "th"})
        EXPECT_EQ(runs("Read novels\nyour way", locale), std::pair(QString("Read novels\nyour way"), QString())) << locale;
    // The text is escaped as well as split: & and the angle brackets become entities, while the
    // line break turns into real markup.
    EXPECT_EQ(OnboardingLayout::titleMarkup("A & B\nyour <way>", "en"), "A &amp; B<br><i>your &lt;way&gt;</i>");
}

// The welcome slide's drifting wall shows covers 00 to 23; a missing one is drawn as a blank tile, so every one
// of them must be bundled and decodable.
TEST(OnboardingCovers, EveryCoverOfTheDriftingWallIsBundled)
{
    QStringList missing;
    for (int index = 0; index < 24; ++index) {
        // The index is padded to two digits, so 7 becomes 07.webp.
        const QString path = QStringLiteral(":/assets/onboarding/covers/%1.webp").arg(index, 2, 10, QLatin1Char('0'));
        // QImage is null for a file that is absent as well as for one it can't decode, so this
        // also needs WebP support in the Qt image plugins. Failures are collected so that one run
        // names each of them.
        if (QImage(path).isNull())
            missing << path;
    }
    EXPECT_TRUE(missing.isEmpty()) << missing.join(QStringLiteral(", ")).toStdString();
}
