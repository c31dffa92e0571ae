/*
 * Drives the bulk chapter translator from start() to its final progress, with the database,
 * chapter storage and translation cache in use and the AI service and the clock faked. A test
 * stores chapters through the fixture, starts a run, and lets finish() take turns between handling
 * events and moving the fake clock until the run leaves queued and running. Replies and push-back
 * pauses take fake time, so a run moves on when a test advances the clock. Tests that need another
 * dependency change the fixture's deps and build a new BulkTranslate before starting. Results are
 * then read from the progress entry, the cache and the fake service's counters.
 */
#include "core/database/database_service.h"
#include "core/platform/clock.h"
#include "core/state/app_scope.h"
#include "core/storage/app_paths.h"
#include "core/storage/chapter_storage.h"
#include "features/ai/data/ai_service.h"
#include "features/ai/data/novel_ai_settings_store.h"
#include "features/ai/domain/ai_error.h"
#include "features/ai/domain/chunk_glossary.h"
#include "features/ai/domain/chapter_text_artifacts.h"
#include "features/ai/domain/translation_digest.h"
#include "features/ai/presentation/ai_sheets_qml.h"
#include "features/ai/presentation/ai_translation.h"
#include "features/ai/presentation/bulk_translate.h"
#include "l10n/localizations.h"
#include "support/fake_clock.h"
#include "support/run_task.h"
#include "support/temp_data_dir.h"
#include "support/wait_until.h"

#include <QCoreApplication>
#include <QThread>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Answers each chunk after 100 ms on the fake clock ("FR " and the first words); a chapter's chunk may fail.
class SlowAi : public AiService
{
public:
    explicit SlowAi(FakeClock &clock) : m_clock(clock) {}
    // Called with the chunk once its delay is over; throwing from here makes that request fail.
    // The default lets each request succeed.
    std::function<void(const QString &chunk)> failFor = [](const QString &) {};
    // Counted when a request begins, so failed requests and repeats are included.
    int calls = 0;
    int inFlight = 0;
    // The highest number of requests open at the same moment, which shows how many workers really
    // overlapped.
    int mostInFlight = 0;

    QCoro::Task<QString> generate(AiConfig, QString prompt, double) override
    {
        // The chunk is what follows the last marker in the prompt; 6 is the marker's length,
        // newline included.
        const QString chunk = prompt.mid(prompt.lastIndexOf(QStringLiteral("TEXT:\n")) + 6);
        ++calls;
        mostInFlight = std::max(mostInFlight, ++inFlight);
        auto waiting = m_clock.delay(100ms);
        co_await waiting;
        // Lowered before failFor, which may throw; the other way round a failed request would stay
        // counted as open.
        --inFlight;
        failFor(chunk);
        // Twelve characters are enough to tell chapters apart: "Chapter 7 begins here." is
        // answered with "FR Chapter 7 be".
        co_return QStringLiteral("FR ") + chunk.left(12);
    }
    QCoro::Task<QStringList> listModels(AiConfig) override { co_return QStringList(); }

private:
    FakeClock &m_clock;
};

// Owns all that a run needs. Members go in reverse order of declaration, so the fake service goes
// before the scope that owns its clock. A BulkTranslate moved into the scope would therefore
// outlive the service, and tests that do so take it out again themselves.
struct BulkFixture {
    TempDataDir data;
    ScopedAppScope scope;
    // Not owned: the scope holds the clock, and this pointer is kept to advance it.
    FakeClock *clock = nullptr;
    std::unique_ptr<SlowAi> ai;
    // While set, asking for the configuration throws this. It is looked at on each request, so a
    // test can set it after the fixture is built.
    std::optional<AiException> configFailure;
    // Kept so that a test can replace one callback and build another BulkTranslate from the rest.
    BulkTranslate::Deps deps;
    std::unique_ptr<BulkTranslate> bulk;

    BulkFixture()
    {
        auto owned = std::make_unique<FakeClock>();
        // Taken before the move below, which leaves the unique_ptr null.
        clock = owned.get();
        scope.scope().set<Clock>(std::move(owned));
        AppPaths::resetForTests();
        runTask(DatabaseService::instance().init());
        ChapterStorage::setRootForTests(data.filePath(QStringLiteral("chapters")));
        ai = std::make_unique<SlowAi>(*clock);
        BulkTranslate::Deps &d = deps;
        d.targetLang = [] { return QStringLiteral("fr"); };
        d.textMode = [](QString) -> QCoro::Task<AiTextMode> { co_return AiTextMode::translate; };
        d.config = [this]() -> QCoro::Task<AiConfig> {
            if (configFailure)
                throw *configFailure;
            AiConfig c;
            c.apiKey = QStringLiteral("key");
            c.model = QStringLiteral("m");
            co_return c;
        };
        d.service = [this]() -> AiService & { return *ai; };
        // Pauses in fake time: waiting one out means advancing the clock that far, 100 steps of
        // 100 ms for the first.
        d.backoff = {10s, 45s, 120s};
        // Off by default, so that chapters can overlap from the start of a run.
        d.glossaryEnabled = [](QString) -> QCoro::Task<bool> { co_return false; };
        bulk = std::make_unique<BulkTranslate>(d);
    }
    ~BulkFixture()
    {
        // The translator goes while the storage root still points at the test's chapters.
        bulk.reset();
        ChapterStorage::setRootForTests(QString());
    }
    // Stored chapters of a novel: each text, "" for a blank one.
    void store(const QString &novel, const QList<QString> &texts, int first = 0)
    {
        // Numbering starts at first: two texts with first = 5 become chapters 5 and 6.
        for (int i = 0; i < texts.size(); ++i) {
            const int idx = first + i;
            // A blank chapter is written as one space, so it has a stored file and a row but no
            // text to translate.
            const QString path = runTask(ChapterStorage::write(novel, idx, texts[i].isEmpty() ? QStringLiteral(" ") : texts[i]));
            runTask(DatabaseService::instance().db().run([novel, idx, path](SqlConnection &c) {
                c.execute(QStringLiteral("INSERT INTO chapters (novel_key, idx, title, cached_at, content_path, is_downloaded) "
                                         "VALUES (?, ?, '', 0, ?, 1)"),
                          {novel, qint64(idx), path});
            }));
        }
    }
    static QList<QString> chapters(int n)
    {
        // Each text opens with its own number, which lets failFor pick out a chapter by its
        // prefix.
        QList<QString> out;
        for (int i = 0; i < n; ++i)
            out << QStringLiteral("Chapter %1 begins here.\nAnd it goes on.").arg(i);
        return out;
    }
    void settle()
    {
        // Handles events for at least 30 ms of real time without moving the fake clock. The sleeps
        // leave room for work that ends outside this thread, while requests already waiting on the
        // clock stay open.
        for (int i = 0; i < 30; ++i) {
            QCoreApplication::processEvents();
            QThread::msleep(1);
        }
    }
    // Runs the fake clock until the novel's run has ended.
    BulkTranslateProgress finish(const QString &novel, std::chrono::milliseconds step = 100ms, int limit = 3000)
    {
        // Settling comes before the check, so that the effects of the last step are seen. With the
        // defaults the loop covers 3000 steps of 100 ms, five minutes of fake time; runs with
        // push-backs pass a longer step.
        for (int i = 0; i < limit; ++i) {
            settle();
            const auto p = bulk->progressOf(novel);
            if (p && p->status != BulkTranslateStatus::queued && p->status != BulkTranslateStatus::running)
                return *p;
            clock->advance(step);
        }
        // The ASSERT macros return without a value and can't be used in a function that returns
        // one, so the failure is recorded and the last known progress handed back.
        ADD_FAILURE() << "the run did not end";
        return bulk->progressOf(novel).value_or(BulkTranslateProgress());
    }
};

} // namespace

TEST(BulkTranslateTest, TranslatesThePendingChaptersOfTheRangeAndCachesThem)
{
    BulkFixture f;
    f.store("n", BulkFixture::chapters(10));
    // Chapter 3 already has a translation, which leaves 9 of the 10 chapters pending.
    runTask(AiCacheService::instance().putTranslation("n", 3, "fr", "m", "déjà"));
    // Both ends of the range are included: 2 to 8 is seven chapters, less the cached one.
    EXPECT_EQ(runTask(f.bulk->previewPending("n", 2, 8)), (QList<int>{2, 4, 5, 6, 7, 8}));
    EXPECT_EQ(runTask(f.bulk->start("n", 0, 9)), 9);
    EXPECT_EQ(runTask(f.bulk->start("n", 0, 9)), 9) << "a queued or running novel is not queued twice";
    const BulkTranslateProgress end = f.finish("n");
    EXPECT_EQ(end.status, BulkTranslateStatus::done);
    EXPECT_EQ(end.total, 9);
    EXPECT_EQ(end.done, 9);
    EXPECT_EQ(end.failed, 0);
    EXPECT_FALSE(end.currentChapter);
    EXPECT_EQ(f.ai->calls, 9);
    EXPECT_GE(f.ai->mostInFlight, 2);
    EXPECT_LE(f.ai->mostInFlight, BulkTranslate::kMaxWorkers);
    EXPECT_EQ(runTask(AiCacheService::instance().getTranslation("n", 7, "fr")), QString("FR Chapter 7 be"));
    // The text stored beforehand is still there, so the run did not translate over it.
    EXPECT_EQ(runTask(AiCacheService::instance().getTranslation("n", 3, "fr")), QString("déjà"));
    // Nothing left: the finished entry goes and 0 is answered.
    EXPECT_EQ(runTask(f.bulk->start("n", 0, 9)), 0);
    EXPECT_FALSE(f.bulk->progressOf("n"));
}

TEST(BulkTranslateTest, WhileTheGlossaryIsOnOnlyTheFirstChapterIsAskedForAtFirst)
{
    BulkFixture f;
    // The question the program asks goes to the glossary the scope holds.
    class GlossaryOn : public ChunkGlossarySource
    {
        QCoro::Task<bool> enabledFor(QString) override { co_return true; }
    };
    f.scope.scope().set<ChunkGlossarySource>(std::make_unique<GlossaryOn>());
    // Replaces the fixture's fixed "off" with the callback the program uses, which is what puts
    // the source above to the test.
    f.deps.glossaryEnabled = BulkTranslate::scopeDeps().glossaryEnabled;
    f.bulk = std::make_unique<BulkTranslate>(f.deps);
    f.store("n", BulkFixture::chapters(4));
    EXPECT_EQ(runTask(f.bulk->start("n", 0, 3)), 4);
    f.settle();
    // The clock has not moved yet, so the first request is still open; a second worker asking at
    // once would make this 2.
    EXPECT_EQ(f.ai->calls, 1) << "the terms of the first chapter come before the other chapters";
    const BulkTranslateProgress end = f.finish("n");
    EXPECT_EQ(end.status, BulkTranslateStatus::done);
    EXPECT_EQ(end.done, 4);
    EXPECT_EQ(f.ai->mostInFlight, 2) << "then both workers run";
}

TEST(BulkTranslateTest, FailuresEndTheRunAsTheyShould)
{
    // One way for a run to fail: what to set up before start(), the lowest number of failed
    // chapters, and the error the run must end with.
    struct Case {
        const char *name;
        std::function<void(BulkFixture &)> arrange;
        int expectedFailed;
        AiErrorKind expectedKind;
    };
    const QList<Case> cases{
        {"no configuration",
         [](BulkFixture &f) {
             f.store("n", BulkFixture::chapters(6));
             f.configFailure = AiException(AiErrorKind::noKey);
         },
         0, AiErrorKind::noKey},
        {"five blank chapters in a row", [](BulkFixture &f) { f.store("n", {"", "", "", "", "", "", ""}); }, 5,
         AiErrorKind::unknown},
        {"a rejected key",
         [](BulkFixture &f) {
             f.store("n", BulkFixture::chapters(6));
             f.ai->failFor = [](const QString &) { throw AiException(AiErrorKind::invalidKey); };
         },
         0, AiErrorKind::invalidKey},
    };
    // A new fixture for each case, so the chapters and settings of one do not reach the next.
    for (const Case &c : cases) {
        BulkFixture f;
        c.arrange(f);
        // The range may reach past the last stored chapter; the chapters that exist are the ones
        // queued.
        ASSERT_GT(runTask(f.bulk->start("n", 0, 20)), 0) << c.name;
        const BulkTranslateProgress end = f.finish("n");
        EXPECT_EQ(end.status, BulkTranslateStatus::failed) << c.name;
        ASSERT_TRUE(end.error) << c.name;
        EXPECT_EQ(end.error->kind(), c.expectedKind) << c.name;
        // The other worker's chapter under way when the run stops still counts.
        EXPECT_GE(end.failed, c.expectedFailed) << c.name;
        // A case expecting 0 must give exactly 0, as a missing or rejected key is not charged to a
        // chapter. For the blank chapters, two starting workers allow 5 or 6.
        EXPECT_LE(end.failed, c.expectedFailed + (c.expectedFailed ? BulkTranslate::kStartWorkers - 1 : 0)) << c.name;
        EXPECT_EQ(end.done, 0) << c.name;
        EXPECT_TRUE(runTask(AiCacheService::instance().translatedChapterIndexes("n", "fr")).isEmpty()) << c.name;
        EXPECT_FALSE(TranslationInFlight::instance().isClaimed("n", 0, "fr")) << c.name << ": claims are released";
    }
}

TEST(BulkTranslateTest, ARefusedChunkSkipsItsChapterAndAPushBackIsWaitedOut)
{
    BulkFixture f;
    f.store("n", BulkFixture::chapters(4));
    int busy = 0;
    f.ai->failFor = [&busy](const QString &chunk) {
        // The space after the number matters: without it the prefix would match chapter 10 as
        // well.
        if (chunk.startsWith("Chapter 1 "))
            throw AiException(AiErrorKind::safetyBlocked);
        // The counter moves for chapter 2 alone, since && stops at the prefix. Its first request
        // sees 0 and is pushed back, its second sees 1 and passes.
        if (chunk.startsWith("Chapter 2 ") && busy++ < 1)
            throw AiException(AiErrorKind::rateLimited);
    };
    ASSERT_EQ(runTask(f.bulk->start("n", 0, 3)), 4);
    // Steps of one second get through the 10 s pause in about ten rounds.
    const BulkTranslateProgress end = f.finish("n", 1s);
    EXPECT_EQ(end.status, BulkTranslateStatus::done);
    EXPECT_EQ(end.done, 3);
    EXPECT_EQ(end.failed, 1);
    ASSERT_TRUE(end.fraction());
    // Failed chapters count as dealt with: (3 + 1) / 4 is 1.
    EXPECT_DOUBLE_EQ(*end.fraction(), 1.0);
    EXPECT_EQ(runTask(AiCacheService::instance().translatedChapterIndexes("n", "fr")), (QSet<int>{0, 2, 3}));
}

// Stop while every worker waits out a push-back: the run ends cancelled at once, not when the pause is over.
TEST(BulkTranslateTest, CancelEndsAPushBackPauseAtOnce)
{
    BulkFixture f;
    f.store("n", BulkFixture::chapters(4));
    f.ai->failFor = [](const QString &) { throw AiException(AiErrorKind::rateLimited); };
    ASSERT_EQ(runTask(f.bulk->start("n", 0, 3)), 4);
    // At most 50 steps of 100 ms, 5 s in all, which is less than the first pause of 10 s; no
    // worker can come out of its pause and ask again here.
    for (int i = 0; i < 50 && f.ai->calls < BulkTranslate::kStartWorkers; ++i) {
        f.settle();
        f.clock->advance(100ms);
    }
    // The last step ended the delays of the open requests; this lets their failures reach the
    // workers, which then begin their pause.
    f.settle();
    ASSERT_EQ(f.ai->calls, BulkTranslate::kStartWorkers) << "both workers are in their pause";
    f.bulk->cancel("n");
    // The clock is not advanced after the cancel, so the run can't be ending because its pause ran
    // out.
    settleUntil([&] { return f.bulk->progressOf("n")->status != BulkTranslateStatus::running; });
    const BulkTranslateProgress end = *f.bulk->progressOf("n");
    EXPECT_EQ(end.status, BulkTranslateStatus::cancelled);
    EXPECT_FALSE(end.currentChapter);
    EXPECT_FALSE(end.error);
    EXPECT_EQ(f.ai->calls, BulkTranslate::kStartWorkers) << "nothing is asked after the stop";
    EXPECT_TRUE(runTask(AiCacheService::instance().translatedChapterIndexes("n", "fr")).isEmpty());
    EXPECT_FALSE(TranslationInFlight::instance().isClaimed("n", 0, "fr"));
    // The interrupted pauses have also left the clock, with no timer waiting for a worker that is
    // gone.
    EXPECT_EQ(f.clock->pendingDelays(), 0);
}

TEST(BulkTranslateTest, NovelsRunOneAfterAnotherAndAQueuedOneIsCancelledAtOnce)
{
    BulkFixture f;
    f.store("a", BulkFixture::chapters(3));
    f.store("b", BulkFixture::chapters(3));
    ASSERT_EQ(runTask(f.bulk->start("a", 0, 2)), 3);
    ASSERT_EQ(runTask(f.bulk->start("b", 0, 2)), 3);
    EXPECT_EQ(f.bulk->progressOf("b")->status, BulkTranslateStatus::queued);
    f.bulk->cancel("b");
    // Checked with no events handled in between: cancelling a queued novel changes its status
    // within the call itself.
    EXPECT_EQ(f.bulk->progressOf("b")->status, BulkTranslateStatus::cancelled);
    EXPECT_EQ(f.finish("a").status, BulkTranslateStatus::done);
    // Once "a" has ended the queue moves on; "b" must be passed over and not come back to life.
    f.settle();
    settleUntil([&] { return f.bulk->progressOf("b")->status == BulkTranslateStatus::cancelled; });
    EXPECT_EQ(f.bulk->progressOf("b")->status, BulkTranslateStatus::cancelled);
    EXPECT_TRUE(runTask(AiCacheService::instance().translatedChapterIndexes("b", "fr")).isEmpty());
    f.bulk->cancel("a"); // a finished run: nothing
    EXPECT_EQ(f.bulk->progressOf("a")->status, BulkTranslateStatus::done);

    BulkTranslateProgress p;
    p.total = 10;
    p.done = 6;
    p.failed = 1;
    // (6 done + 1 failed) / 10. With a total of 0 there is no fraction at all, in place of a
    // division by zero.
    EXPECT_DOUBLE_EQ(*p.fraction(), 0.7);
    p.total = 0;
    EXPECT_FALSE(p.fraction());
}

// The result line of a failed run words the hosted service's outage by whether the user has a key of their own:
// with one it says that key still works.
TEST(BulkTranslateTest, TheFailedRunsTextKnowsWhetherAnOwnKeyIsStored)
{
    BulkFixture f;
    f.store("n", BulkFixture::chapters(3));
    f.configFailure = AiException(AiErrorKind::hostedUnavailable);
    // The move below empties f.bulk, which finish() reads, so this test keeps a plain pointer and
    // does its own waiting.
    BulkTranslate *bulk = f.bulk.get();
    f.scope.scope().set<BulkTranslate>(std::move(f.bulk));
    ASSERT_GT(runTask(bulk->start("n", 0, 5)), 0);
    ASSERT_TRUE(waitUntil([&] {
        f.settle();
        f.clock->advance(100ms);
        const auto p = bulk->progressOf("n");
        return p && p->status == BulkTranslateStatus::failed;
    }));
    const AppLocalizations &catalogue = CurrentLocalizations::instance().catalogue();
    const AiException outage(AiErrorKind::hostedUnavailable);
    {
        // The model is given just the novel's key and has to find the run through the scope. Its
        // block ends before the translator is taken out.
        BulkTranslateModel model;
        model.setNovelKey(QStringLiteral("n"));
        EXPECT_EQ(model.errorText(), aiErrorMessage(catalogue, outage, false));
        // Setting by name answers true for a declared property alone, so a renamed property stops
        // the test here.
        ASSERT_TRUE(model.setProperty("ownKeyStored", true));
        EXPECT_EQ(model.errorText(), aiErrorMessage(catalogue, outage, true));
        // Without this, two equal wordings would let both checks above pass whatever the model did
        // with the flag.
        EXPECT_NE(aiErrorMessage(catalogue, outage, true), aiErrorMessage(catalogue, outage, false));
        f.settle();
    }
    f.settle();
    // Gone before the fake provider it runs on.
    f.scope.scope().set<BulkTranslate>(std::unique_ptr<BulkTranslate>());
}

TEST(BulkTranslateTest, ChapterDigestsAreAskedForAndSavedPerChunkWhenWanted)
{
    BulkFixture f;
    class Recording : public TranslationDigests
    {
    public:
        // The outer list has one entry per chunk, the inner one the digests found in that chunk's
        // reply.
        QList<QList<ChapterDigest>> saved;
        int saves = 0;
        QCoro::Task<bool> wanted(QString, QString, QString) override { co_return true; }
        QCoro::Task<> save(QString, int, QString, QString, QList<QList<ChapterDigest>> perChunk) override
        {
            ++saves;
            saved = perChunk;
            co_return;
        }
    };
    auto owned = std::make_unique<Recording>();
    // The scope takes ownership next; this pointer is for reading what was recorded.
    Recording *digests = owned.get();
    f.scope.scope().set<TranslationDigests>(std::move(owned));
    // A reply carries its digest after the marker, as a digest-asking prompt requests.
    class DigestAi : public AiService
    {
    public:
        QStringList prompts;
        QCoro::Task<QString> generate(AiConfig, QString prompt, double) override
        {
            prompts << prompt;
            co_return QStringLiteral("FR text\n") + QString::fromLatin1(kDigestMarker)
                + QStringLiteral("\nMara leaves the inn.");
        }
        QCoro::Task<QStringList> listModels(AiConfig) override { co_return QStringList(); }
    } ai;
    // The callback refers to a local that goes before the fixture does, so the run has to end
    // within the test, as finish() sees to.
    f.deps.service = [&ai]() -> AiService & { return ai; };
    f.bulk = std::make_unique<BulkTranslate>(f.deps);
    f.store("n", {QStringLiteral("She left the inn at dawn.")});
    EXPECT_EQ(runTask(f.bulk->start("n", 0, 0)), 1);
    EXPECT_EQ(f.finish("n").status, BulkTranslateStatus::done);
    ASSERT_EQ(ai.prompts.size(), 1);
    EXPECT_TRUE(ai.prompts[0].contains(QString::fromLatin1(kDigestMarker))) << "the prompt asks for the digest";
    // The marker, what follows it and the line break before it are cut off before the text is
    // cached.
    EXPECT_EQ(runTask(AiCacheService::instance().getTranslation("n", 0, "fr")), QString("FR text"));
    ASSERT_EQ(digests->saves, 1);
    ASSERT_EQ(digests->saved.size(), 1);
    ASSERT_EQ(digests->saved[0].size(), 1);
    EXPECT_EQ(digests->saved[0][0].summary, QString("Mara leaves the inn."));
}

// The all-chapters count follows the novel's text mode while the sheet is open: polishing counts the chapters
// without a polished text, translating those without a translation in the target language.
TEST(BulkTranslateTest, ThePendingCountFollowsTheTextModeWhileShown)
{
    BulkFixture f;
    f.store("n", BulkFixture::chapters(3));
    f.deps.textMode = BulkTranslate::scopeDeps().textMode; // the novel's stored mode
    // Put in the scope because the model is not handed a translator and looks it up there.
    f.scope.scope().set<BulkTranslate>(std::make_unique<BulkTranslate>(f.deps));
    // One of three chapters has a French translation: 2 are pending when translating, but 3 when
    // polishing, since a translation is no polished text.
    runTask(AiCacheService::instance().putTranslation("n", 0, "fr", "m", "Chapitre 0."));
    BulkTranslateModel model;
    model.setNovelKey(QStringLiteral("n"));
    ASSERT_TRUE(waitUntil([&] { return model.pendingCount() == 2; })) << model.pendingCount();
    std::shared_ptr<NovelAiSettingsNotifier> settings = NovelAiSettingsFamily::instance().acquire(QStringLiteral("n"));
    // Changed through the shared settings while the model lives; the model is not told directly
    // and must notice by itself.
    runTask(settings->setTextMode(AiTextMode::polish));
    EXPECT_TRUE(waitUntil([&] { return model.pendingCount() == 3; })) << model.pendingCount();
    runTask(settings->setTextMode(AiTextMode::translate));
    EXPECT_TRUE(waitUntil([&] { return model.pendingCount() == 2; })) << model.pendingCount();
    f.settle();
    // Taken out by hand, as the scope goes after the fake service that the translator's callbacks
    // reach.
    f.scope.scope().set<BulkTranslate>(std::unique_ptr<BulkTranslate>());
}
