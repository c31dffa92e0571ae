#include "core/database/app_database_jobs.h"
#include "core/database/database_service.h"
#include "core/logging/log.h"
#include "core/state/app_scope.h"
#include "core/storage/app_paths.h"
#include "core/storage/chapter_storage.h"
#include "features/ai/data/ai_service.h"
#include "features/ai/data/novel_ai_settings_store.h"
#include "features/ai/data/basic_translators.h"
#include "features/ai/domain/ai_error.h"
#include "features/ai/domain/basic_chapter_run.h"
#include "features/ai/domain/chapter_text_artifacts.h"
#include "features/ai/presentation/ai_translation.h"
#include "support/database_closer.h"
#include "support/fake_clock.h"
#include "support/run_task.h"
#include "support/temp_data_dir.h"
#include "support/wait_until.h"

#include <QCoreApplication>
#include <QThread>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// A provider whose answer to a chunk arrives after that chunk's delay on the fake clock; a chunk may fail.
class TimedAi : public AiService
{
public:
    explicit TimedAi(FakeClock &clock) : m_clock(clock) {}
    std::function<std::chrono::milliseconds(const QString &chunk)> delayFor = [](const QString &) { return 100ms; };
    std::function<void(const QString &chunk)> failFor = [](const QString &) {};
    // A chunk for which the answer carries one paragraph more than was sent.
    std::function<bool(const QString &chunk)> extraFor = [](const QString &) { return false; };
    QStringList chunks;
    QList<AiConfig> configs;
    int inFlight = 0;
    int mostInFlight = 0;

    QCoro::Task<QString> generate(AiConfig config, QString prompt, double) override
    {
        const QString chunk = prompt.mid(prompt.lastIndexOf(QStringLiteral("TEXT:\n")) + 6);
        chunks << chunk;
        configs << config;
        mostInFlight = std::max(mostInFlight, ++inFlight);
        auto waiting = m_clock.delay(delayFor(chunk));
        co_await waiting;
        --inFlight;
        failFor(chunk);
        QStringList out;
        for (const QString &p : chunk.split(QStringLiteral("\n\n")))
            out << QStringLiteral("FR ") + p.left(4);
        if (extraFor(chunk))
            out << QStringLiteral("FR extra");
        co_return out.join(QStringLiteral("\n\n"));
    }
    QCoro::Task<QStringList> listModels(AiConfig) override { co_return QStringList(); }

private:
    FakeClock &m_clock;
};

// A free engine whose answer to a batch arrives 100 ms later on the fake clock, each text as "FR<call> <text>";
// `fail` may throw for a call.
class TimedEngine : public BasicTranslator
{
public:
    explicit TimedEngine(FakeClock &clock) : m_clock(clock) {}
    QList<QStringList> calls;
    std::function<void(int call)> fail = [](int) {};

    QCoro::Task<BasicBatch> translate(QStringList texts, std::optional<QString>, QString target, bool) override
    {
        calls << texts;
        const int call = int(calls.size());
        auto waiting = m_clock.delay(100ms);
        co_await waiting;
        fail(call);
        BasicBatch out;
        for (const QString &t : texts)
            out.texts << QStringLiteral("%1%2 %3").arg(target.toUpper()).arg(call).arg(t);
        co_return out;
    }

private:
    FakeClock &m_clock;
};

// `count` paragraphs "Pnn" padded to `width` characters.
QString numberedParagraphs(int count, int width)
{
    QStringList paras;
    for (int i = 0; i < count; ++i) {
        const QString head = QStringLiteral("P%1 ").arg(i, 2, 10, QLatin1Char('0'));
        paras << head + QString(width - int(head.size()), u'x');
    }
    return paras.join(QStringLiteral("\n\n"));
}

// Ten paragraphs of 600 units: the reader plan cuts them 1, 3, 3, 3.
QString chapterText()
{
    QStringList paras;
    for (int i = 0; i < 10; ++i)
        paras << QStringLiteral("P%1 ").arg(i) + QString(596, u'x');
    return paras.join(u'\n');
}

struct ControllerFixture {
    TempDataDir data;
    ScopedAppScope scope;
    FakeClock *clock = nullptr;
    std::unique_ptr<TimedAi> ai;
    std::unique_ptr<TimedEngine> engine;
    std::unique_ptr<GoogleTranslateBudget> budget;
    ReaderPrefs prefs;
    NovelAiSettings settings;
    std::unique_ptr<AiTranslation> controller;

    ControllerFixture()
    {
        auto owned = std::make_unique<FakeClock>();
        clock = owned.get();
        scope.scope().set<Clock>(std::move(owned));
        AppPaths::resetForTests();
        runTask(DatabaseService::instance().init());
        ChapterStorage::setRootForTests(data.filePath(QStringLiteral("chapters")));
        ai = std::make_unique<TimedAi>(*clock);
        engine = std::make_unique<TimedEngine>(*clock);
        budget = std::make_unique<GoogleTranslateBudget>(AppScope::instance().prefs(), *clock);
        prefs.translateTargetLang = QStringLiteral("fr");
        prefs.aiProvider = QStringLiteral("gemini");
        prefs.aiModel = QStringLiteral("m");
        controller = std::make_unique<AiTranslation>(QStringLiteral("src:n"), deps());
    }
    ~ControllerFixture()
    {
        controller.reset();
        ChapterStorage::setRootForTests(QString());
    }
    AiTranslation::Deps deps()
    {
        AiTranslation::Deps d;
        d.prefs = [this] { return prefs; };
        d.settings = [this] { return settings; };
        d.loadKey = []() -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("key"); };
        d.service = [this]() -> AiService & { return *ai; };
        d.backoff = [] { return QList<std::chrono::milliseconds>{}; };
        d.basicTranslator = [this](BasicEngine) -> BasicTranslator * { return engine.get(); };
        d.googleBudget = [this] { return budget.get(); };
        return d;
    }
    // Lets database replies and queued resumptions run.
    void settle()
    {
        for (int i = 0; i < 30; ++i) {
            QCoreApplication::processEvents();
            QThread::msleep(1);
        }
    }
    void advance(std::chrono::milliseconds by)
    {
        settle();
        clock->advance(by);
        settle();
    }
    template <class T>
    void finish(QCoro::Task<T> &task, std::chrono::milliseconds step = 100ms, int limit = 400)
    {
        for (int i = 0; i < limit && !task.isReady(); ++i)
            advance(step);
        ASSERT_TRUE(task.isReady());
    }
    const AiTranslationState &state() const { return controller->state(); }
    std::optional<QString> cached(int idx) { return runTask(AiCacheService::instance().getTranslation("src:n", idx, "fr")); }
};

} // namespace

TEST(AiTranslationTest, ACachedChapterIsShownWithoutARequestAndForceTranslatesAgain)
{
    ControllerFixture f;
    runTask(AiCacheService::instance().putTranslation("src:n", 4, "fr", "m", "Bonjour"));
    runTask(AiCacheService::instance().putChapterTitle("src:n", 4, "fr", "m", "", "Titre"));
    auto shown = f.controller->onChapterShown(4, 10, "Hello", {});
    f.finish(shown);
    EXPECT_TRUE(f.state().viewTranslated);
    EXPECT_EQ(f.state().lang, "fr");
    EXPECT_EQ(f.state().contentFor(4), QString("Bonjour"));
    EXPECT_EQ(f.state().titleFor(4), QString("Titre"));
    auto again = f.controller->translateChapter(4, "Hello");
    f.finish(again);
    EXPECT_TRUE(f.ai->chunks.isEmpty());

    // Forced: every chunk is asked for under a new salt, the text and the title are replaced.
    auto forced = f.controller->translateChapter(4, "Hello\nWorld", true);
    f.finish(forced);
    EXPECT_EQ(f.ai->chunks, QStringList{"Hello\n\nWorld"});
    EXPECT_EQ(f.state().contentFor(4), QString("FR Hell\n\nFR Worl"));
    EXPECT_EQ(f.cached(4), QString("FR Hell\n\nFR Worl"));
    EXPECT_FALSE(f.state().titleByChapter.contains(4));
    auto forcedAgain = f.controller->translateChapter(4, "Hello\nWorld", true);
    f.finish(forcedAgain);
    ASSERT_EQ(f.ai->configs.size(), 2);
    EXPECT_NE(f.ai->configs[0].requestId, f.ai->configs[1].requestId);
    EXPECT_TRUE(f.ai->configs[0].requestId->startsWith("chunk-"));

    // The view off: nothing is answered, and a cached chapter found later does not switch it on.
    f.controller->setViewTranslated(false);
    EXPECT_EQ(f.state().contentFor(4), std::nullopt);
    runTask(AiCacheService::instance().putTranslation("src:n", 5, "fr", "m", "Cinq"));
    auto five = f.controller->onChapterShown(5, 10, "Five", {});
    f.finish(five);
    EXPECT_FALSE(f.state().viewTranslated);
    EXPECT_EQ(f.state().byChapter.value(5), "Cinq");
}

TEST(AiTranslationTest, ChunksAreRevealedInTextOrderParagraphByParagraph)
{
    ControllerFixture f;
    f.prefs.aiProvider = QStringLiteral("ondrel"); // the hosted provider runs three chunks at once
    // Chunk 2 comes back first; chunks 0 and 1 after 500 ms, chunk 3 last.
    f.ai->delayFor = [](const QString &chunk) {
        return chunk.startsWith("P4") ? 100ms : chunk.startsWith("P7") ? 1700ms : 500ms;
    };
    const QString text = chapterText();
    auto job = f.controller->translateChapter(0, text);
    f.advance(0ms);
    EXPECT_TRUE(f.state().awaitingText(0));
    EXPECT_EQ(f.state().job.total, 4);
    f.advance(200ms); // chunk 2 arrived alone: still nothing to show
    EXPECT_FALSE(f.state().progressive.contains(0));
    EXPECT_TRUE(f.state().awaitingText(0));
    f.advance(300ms); // chunks 0 and 1 arrive: the first paragraph shows at once
    ASSERT_TRUE(f.state().progressive.contains(0));
    EXPECT_TRUE(f.state().viewTranslated);
    EXPECT_TRUE(f.state().isProgressive(0));
    QStringList shown = f.state().progressive.value(0).split("\n\n");
    EXPECT_EQ(shown[0], "FR P0 x");
    EXPECT_TRUE(shown[1].startsWith("P1 "));
    ASSERT_TRUE(f.controller->motion());
    EXPECT_TRUE(f.controller->motion()->revealed.contains(0));
    EXPECT_TRUE(f.controller->motion()->inFlight.contains(1));
    // One paragraph of chunk 1 a tick; chunk 2 appears whole only after chunk 1 is fully shown.
    for (int para = 1; para <= 3; ++para) {
        f.advance(AiTranslation::kRevealTick);
        shown = f.state().progressive.value(0).split("\n\n");
        EXPECT_TRUE(shown[para].startsWith("FR P")) << para;
        EXPECT_TRUE(shown[4].startsWith("P4 ")) << para;
    }
    f.advance(AiTranslation::kRevealTick);
    shown = f.state().progressive.value(0).split("\n\n");
    EXPECT_EQ(shown[4], "FR P4 x");
    EXPECT_TRUE(shown[7].startsWith("P7 "));
    f.finish(job);
    // Chunk 3's reveal came 1.3 s after paragraph 0's and 0.7 s after chunk 2's: only the older one is dropped.
    ASSERT_TRUE(f.controller->motion());
    EXPECT_FALSE(f.controller->motion()->revealed.contains(0));
    EXPECT_TRUE(f.controller->motion()->revealed.contains(4));
    EXPECT_TRUE(f.controller->motion()->revealed.contains(9));
    EXPECT_EQ(f.ai->mostInFlight, 3);
    EXPECT_FALSE(f.state().job.running);
    EXPECT_FALSE(f.state().progressive.contains(0));
    EXPECT_EQ(f.state().contentFor(0)->split("\n\n").size(), 10);
    EXPECT_TRUE(f.cached(0).has_value());
    EXPECT_FALSE(TranslationInFlight::instance().isClaimed("src:n", 0, "fr"));
}

TEST(AiTranslationTest, AChunkAnsweredWithAnotherParagraphCountIsShownWholeInItsTurn)
{
    ControllerFixture f;
    // Chunk 1 (P1 to P3) comes back with four paragraphs; every chunk arrives at once.
    f.ai->extraFor = [](const QString &chunk) { return chunk.startsWith("P1"); };
    auto job = f.controller->translateChapter(0, chapterText());
    f.advance(100ms);
    f.advance(100ms);
    ASSERT_TRUE(f.state().progressive.contains(0));
    QStringList shown = f.state().progressive.value(0).split("\n\n");
    ASSERT_GE(shown.size(), 3);
    EXPECT_EQ(shown[0], "FR P0 x");
    EXPECT_TRUE(shown[1].startsWith("P1 ")); // not yet its turn
    f.advance(AiTranslation::kRevealTick);
    // One tick shows the whole answer, its extra paragraph too, and nothing of it stays in flight.
    shown = f.state().progressive.value(0).split("\n\n");
    ASSERT_GE(shown.size(), 6);
    EXPECT_EQ(shown.mid(1, 4), QStringList({"FR P1 x", "FR P2 x", "FR P3 x", "FR extra"}));
    EXPECT_TRUE(shown[5].startsWith("P4 "));
    ASSERT_TRUE(f.controller->motion());
    for (int ordinal : {1, 2, 3})
        EXPECT_FALSE(f.controller->motion()->inFlight.contains(ordinal)) << ordinal;
    f.finish(job);
    EXPECT_EQ(f.state().contentFor(0)->split("\n\n").size(), 11);
}

TEST(AiTranslationTest, AFailedPoolKeepsItsChunksAndTheRetryAsksOnlyTheRest)
{
    ControllerFixture f;
    bool fail = true;
    f.ai->delayFor = [](const QString &chunk) { return chunk.startsWith("P4") ? 300ms : 100ms; };
    f.ai->failFor = [&fail](const QString &chunk) {
        if (fail && chunk.startsWith("P4"))
            throw AiException(AiErrorKind::invalidKey);
    };
    const QString text = chapterText();
    auto job = f.controller->translateChapter(0, text);
    f.finish(job);
    ASSERT_TRUE(f.state().job.error);
    EXPECT_FALSE(f.state().job.running);
    EXPECT_FALSE(f.state().progressive.contains(0));
    EXPECT_FALSE(f.cached(0).has_value());
    // Two workers: chunks 0, 1, then 2 (fails) and 3 (started before the failure, finishes).
    EXPECT_EQ(f.ai->mostInFlight, 2);
    const QList<AiConfig> firstIds = f.ai->configs;
    fail = false;
    f.ai->chunks.clear();
    f.ai->configs.clear();
    auto retry = f.controller->translateChapter(0, text);
    f.finish(retry);
    ASSERT_EQ(f.ai->chunks.size(), 1);
    EXPECT_TRUE(f.ai->chunks[0].startsWith("P4"));
    EXPECT_EQ(f.ai->configs[0].requestId, firstIds[2].requestId); // the same salt: the same request id
    EXPECT_EQ(f.state().byChapter.value(0).split("\n\n").size(), 10);
}

TEST(AiTranslationTest, ALanguageChangeDuringTheJobCachesAndShowsNothing)
{
    ControllerFixture f;
    auto job = f.controller->translateChapter(0, chapterText());
    f.advance(0ms);
    f.prefs.translateTargetLang = QStringLiteral("de");
    f.finish(job);
    EXPECT_FALSE(f.cached(0).has_value());
    EXPECT_TRUE(f.state().byChapter.isEmpty());
    EXPECT_LE(f.ai->chunks.size(), 2); // no chunk starts after the change
    EXPECT_FALSE(TranslationInFlight::instance().isClaimed("src:n", 0, "fr"));
    // Showing a chapter in the new language resets the state.
    auto shown = f.controller->onChapterShown(0, 10, chapterText(), {});
    f.finish(shown);
    EXPECT_EQ(f.state().lang, "de");
    EXPECT_FALSE(f.state().job.running);
}

TEST(AiTranslationTest, AChapterAnotherProducerTranslatesIsWaitedFor)
{
    ControllerFixture f;
    ASSERT_TRUE(TranslationInFlight::instance().tryClaim("src:n", 2, "fr"));
    auto job = f.controller->translateChapter(2, "Hello");
    f.advance(0ms);
    EXPECT_TRUE(f.state().job.running);
    EXPECT_EQ(f.state().job.total, 0);
    f.advance(AiTranslation::kJoinPoll);
    f.advance(AiTranslation::kJoinPoll);
    EXPECT_FALSE(job.isReady());
    runTask(AiCacheService::instance().putTranslation("src:n", 2, "fr", "m", "Bonjour"));
    TranslationInFlight::instance().release("src:n", 2, "fr");
    f.finish(job, AiTranslation::kJoinPoll);
    EXPECT_EQ(f.state().contentFor(2), QString("Bonjour"));
    EXPECT_TRUE(f.ai->chunks.isEmpty());

    // A producer that never finishes: after 180 s the job translates the chapter itself.
    ASSERT_TRUE(TranslationInFlight::instance().tryClaim("src:n", 3, "fr"));
    auto stuck = f.controller->translateChapter(3, "World");
    for (int i = 0; i < 89; ++i)
        f.advance(AiTranslation::kJoinPoll);
    EXPECT_TRUE(f.ai->chunks.isEmpty());
    f.finish(stuck, AiTranslation::kJoinPoll);
    EXPECT_EQ(f.ai->chunks, QStringList{"World"});
    EXPECT_TRUE(TranslationInFlight::instance().isClaimed("src:n", 3, "fr")); // the other producer's claim stays
}

TEST(AiTranslationTest, ARequestCutOffInTheBackgroundIsRepeatedOnReturn)
{
    ControllerFixture f;
    int cutOffs = 0;
    f.ai->failFor = [&cutOffs](const QString &chunk) {
        if (chunk.startsWith("P1") && cutOffs < 1) {
            ++cutOffs;
            throw AiException(AiErrorKind::network);
        }
    };
    auto job = f.controller->translateChapter(0, chapterText());
    f.advance(0ms);
    f.controller->setAppForeground(false);
    f.advance(500ms);
    EXPECT_TRUE(f.state().job.running);
    EXPECT_FALSE(job.isReady());
    const int asked = int(f.ai->chunks.size());
    f.controller->setAppForeground(true);
    f.finish(job);
    EXPECT_FALSE(f.state().job.error);
    EXPECT_EQ(f.state().byChapter.value(0).split("\n\n").size(), 10);
    // Only what was missing was asked for again.
    EXPECT_EQ(f.ai->chunks.size(), asked + 2);
}

TEST(AiTranslationTest, TranslateAheadStoresTheNextChaptersQuietly)
{
    ControllerFixture f;
    f.settings.autoTranslate = true;
    f.settings.autoTranslateAhead = 2;
    QList<int> loaded;
    AiTranslation::LoadChapter load = [&loaded](int idx) -> QCoro::Task<std::optional<QString>> {
        loaded << idx;
        co_return idx == 11 ? std::optional<QString>(QStringLiteral("Eleven")) : std::nullopt;
    };
    auto shown = f.controller->onChapterShown(10, 12, "Ten", load);
    f.finish(shown);
    EXPECT_EQ(f.state().contentFor(10), QString("FR Ten"));
    EXPECT_EQ(loaded, QList<int>{11}); // no chapter 12 in a novel of 12
    EXPECT_EQ(f.cached(11), QString("FR Elev"));
    EXPECT_FALSE(f.state().byChapter.contains(11)); // nothing published for it

    // A deleted translation is not made again automatically.
    auto deleting = f.controller->deleteChapterTranslation(10);
    f.finish(deleting);
    EXPECT_FALSE(f.cached(10).has_value());
    f.ai->chunks.clear();
    auto again = f.controller->onChapterShown(10, 12, "Ten", load);
    f.finish(again);
    EXPECT_TRUE(f.ai->chunks.isEmpty());
}

TEST(AiTranslationTest, AFailedChapterLaterTranslatedByAnotherRoadNoLongerShowsItsFailure)
{
    ControllerFixture f;
    bool fail = true;
    f.ai->failFor = [&fail](const QString &) {
        if (fail)
            throw AiException(AiErrorKind::network);
    };
    auto failing = f.controller->translateChapter(1, "One", false, true);
    f.finish(failing);
    ASSERT_TRUE(f.state().job.error);
    EXPECT_TRUE(f.controller->failureBelongsTo(1));
    EXPECT_FALSE(f.controller->failureBelongsTo(0)); // another chapter's sheet does not show it
    fail = false;

    // Translate-ahead from the chapter before stores the failed chapter: its failure is over.
    f.settings.autoTranslate = true;
    runTask(AiCacheService::instance().putTranslation("src:n", 0, "fr", "m", "Zéro"));
    AiTranslation::LoadChapter load = [](int idx) -> QCoro::Task<std::optional<QString>> {
        co_return idx == 1 ? std::optional<QString>(QStringLiteral("One")) : std::nullopt;
    };
    auto shown = f.controller->onChapterShown(0, 3, "Zero", load);
    f.finish(shown);
    ASSERT_EQ(f.cached(1), QString("FR One"));
    EXPECT_FALSE(f.state().job.error);
    EXPECT_FALSE(f.controller->failureBelongsTo(1));
    auto arrived = f.controller->onChapterShown(1, 3, "One", load);
    f.finish(arrived);
    EXPECT_EQ(f.state().contentFor(1), QString("FR One"));
    EXPECT_FALSE(f.state().job.error);

    // A copy another producer stored while the reader was elsewhere (found by the refresh), and one found
    // when the reader arrives at the chapter, both end the failure.
    for (const bool readerThere : {false, true}) {
        fail = true;
        auto again = f.controller->translateChapter(2, "Two", true, true);
        f.finish(again);
        ASSERT_TRUE(f.controller->failureBelongsTo(2)) << readerThere;
        runTask(AiCacheService::instance().putTranslation("src:n", 2, "fr", "m", "Deux"));
        if (readerThere) {
            auto there = f.controller->onChapterShown(2, 3, "Two", load);
            f.finish(there);
            EXPECT_EQ(f.state().contentFor(2), QString("Deux"));
        } else {
            auto refresh = f.controller->refreshFromCache();
            f.finish(refresh);
        }
        EXPECT_FALSE(f.state().job.error) << readerThere;
        runTask(AiCacheService::instance().deleteTranslation("src:n", 2, "fr"));
        f.controller->forgetChapter(2);
        auto back = f.controller->onChapterShown(0, 3, "Zero", load);
        f.finish(back);
    }
}

TEST(AiTranslationTest, AFreeEngineTranslatesAroundTheReaderAndStoresTheFinishedChapter)
{
    ControllerFixture f;
    f.settings.textMode = AiTextMode::google;
    const QString text = numberedParagraphs(60, 10);
    f.controller->readerAt(0, 40);
    auto job = f.controller->translateChapter(0, text, false, true);
    f.advance(0ms);
    EXPECT_EQ(f.state().lang, "fr~google");
    EXPECT_TRUE(f.state().awaitingText(0));
    EXPECT_EQ(f.state().job.total, 1);
    f.finish(job);
    // Only the window at the reader's place (40 to the end) was asked for, in two batches of at most 16.
    ASSERT_EQ(f.engine->calls.size(), 2);
    EXPECT_TRUE(f.engine->calls[0].first().startsWith("P40"));
    EXPECT_EQ(f.engine->calls[0].size(), 16);
    EXPECT_TRUE(f.engine->calls[1].last().startsWith("P59"));
    EXPECT_FALSE(f.state().job.running);
    EXPECT_TRUE(f.state().viewTranslated);
    ASSERT_TRUE(f.state().isProgressive(0));
    QStringList shown = f.state().progressive.value(0).split("\n\n");
    EXPECT_TRUE(shown[39].startsWith("P39"));
    EXPECT_TRUE(shown[40].startsWith("FR1 P40"));
    ASSERT_TRUE(f.controller->motion());
    EXPECT_TRUE(f.controller->motion()->revealed.contains(59));
    EXPECT_TRUE(f.controller->motion()->inFlight.isEmpty());
    EXPECT_FALSE(f.cached(0).has_value());

    // Moving the reader to the top restarts the pass there; the last gap finishes the chapter.
    f.controller->readerAt(0, 0);
    f.advance(1000ms);
    EXPECT_TRUE(f.engine->calls[2].first().startsWith("P00"));
    EXPECT_TRUE(f.state().isProgressive(0));
    f.controller->readerAt(0, 30);
    // The gap's batches follow one another through the store and the engine's pauses: the clock moves on until
    // the run has ended, however slowly each step comes on a loaded machine.
    for (int i = 0; i < 400 && (f.state().progressive.contains(0) || f.controller->basicRun(0)); ++i)
        f.advance(100ms);
    EXPECT_FALSE(f.state().progressive.contains(0));
    const QStringList done = f.state().contentFor(0)->split("\n\n");
    ASSERT_EQ(done.size(), 60);
    EXPECT_TRUE(std::all_of(done.cbegin(), done.cend(), [](const QString &p) { return p.startsWith("FR"); }));
    EXPECT_EQ(runTask(AiCacheService::instance().getTranslation("src:n", 0, "fr~google")), f.state().byChapter.value(0));
    EXPECT_EQ(f.controller->basicRun(0), nullptr);
}

TEST(AiTranslationTest, AFreeEngineSkipsAChapterWithNothingToTranslate)
{
    ControllerFixture f;
    f.settings.textMode = AiTextMode::google;
    auto job = f.controller->translateChapter(0, QString(QChar(0xFFFC)) + "cover.png\n\n...\n\n* * *");
    f.finish(job);
    EXPECT_TRUE(f.engine->calls.isEmpty());
    EXPECT_FALSE(f.state().job.running);
    EXPECT_TRUE(f.state().progressive.isEmpty());
}

TEST(AiTranslationTest, ARateLimitedFreeEngineCoolsDownAndTheGateRefusesMeanwhile)
{
    ControllerFixture f;
    f.settings.textMode = AiTextMode::google;
    f.engine->fail = [](int) { throw BasicTranslateException(BasicTranslateError::rateLimited, "Error 429: slow down"); };
    auto job = f.controller->translateChapter(0, numberedParagraphs(3, 10));
    f.finish(job);
    ASSERT_TRUE(f.state().job.error);
    EXPECT_FALSE(f.state().job.running);
    ASSERT_TRUE(f.controller->basicRun(0));
    EXPECT_TRUE(f.controller->basicRun(0)->failed);
    const std::optional<QDateTime> until = f.budget->cooldownUntil();
    ASSERT_TRUE(until);

    // While it lasts, a run fails at the gate without a request, and the pause is not made longer.
    f.advance(10000ms);
    auto again = f.controller->translateChapter(0, numberedParagraphs(3, 10));
    f.finish(again);
    EXPECT_EQ(f.engine->calls.size(), 1);
    try {
        std::rethrow_exception(f.state().job.error);
    } catch (const BasicTranslateException &e) {
        EXPECT_EQ(e.error(), BasicTranslateError::rateLimited);
        EXPECT_EQ(e.detail(), "cooling down");
    } catch (...) {
        ADD_FAILURE() << "not a free-engine failure";
    }
    EXPECT_EQ(f.budget->cooldownUntil(), until);

    // Runs of seven chapters, none finished: the six started last are kept.
    for (int c = 1; c <= 7; ++c) {
        auto other = f.controller->translateChapter(c, numberedParagraphs(2, 10));
        f.finish(other);
    }
    EXPECT_EQ(f.controller->basicRun(1), nullptr);
    for (int c = 2; c <= 7; ++c)
        EXPECT_NE(f.controller->basicRun(c), nullptr) << c;

    // Once the pause is over the engine is asked again.
    f.advance(std::chrono::milliseconds(GoogleTranslateBudget::kCooldown));
    f.engine->fail = [](int) {};
    auto after = f.controller->translateChapter(0, numberedParagraphs(3, 10));
    f.finish(after);
    EXPECT_FALSE(f.state().job.error);
    EXPECT_TRUE(f.state().byChapter.contains(0));
}

TEST(AiTranslationTest, TheSourceViewPausesTheFreeEngineAndAReplacedRunDropsItsReply)
{
    ControllerFixture f;
    f.settings.textMode = AiTextMode::google;
    const QString text = numberedParagraphs(50, 40);
    auto job = f.controller->translateChapter(0, text);
    f.advance(100ms); // batch 1 shown, batch 2 asked for
    ASSERT_EQ(f.engine->calls.size(), 2);
    f.controller->setViewTranslated(false);
    f.finish(job);
    EXPECT_EQ(f.engine->calls.size(), 2); // batch 2 filled, nothing after it
    f.controller->readerAt(0, 30);
    f.advance(500ms);
    EXPECT_EQ(f.engine->calls.size(), 2);
    f.controller->setViewTranslated(true);
    f.advance(0ms);
    ASSERT_EQ(f.engine->calls.size(), 3);
    EXPECT_TRUE(f.engine->calls[2].first().startsWith("P30"));

    // Forced while a batch is out: that reply is not written into the new run.
    auto forced = f.controller->translateChapter(0, text, true);
    f.advance(0ms);
    EXPECT_FALSE(f.controller->basicRun(0)->anyTranslated());
    f.finish(forced);
    const BasicChapterRun *run = f.controller->basicRun(0);
    ASSERT_TRUE(run);
    // The new run starts again at the reader's place, 30; call 3 (30 to 45) was dropped.
    ASSERT_TRUE(run->out()[30]);
    EXPECT_TRUE(run->out()[30]->startsWith("FR4 "));
    EXPECT_FALSE(run->out()[0]);
}

TEST(AiTranslationTest, SpeechWaitsForTheParagraphAFreeEngineTranslates)
{
    ControllerFixture f;
    f.settings.textMode = AiTextMode::device;
    auto job = f.controller->translateChapter(0, numberedParagraphs(40, 10));
    f.advance(100ms); // the small first batch: paragraphs 0 to 3
    ASSERT_EQ(f.engine->calls.size(), 2);
    EXPECT_EQ(f.engine->calls[0].size(), 4);
    std::optional<AiTranslation::NarratorText> spoken = f.controller->narratorText(0, 12);
    ASSERT_TRUE(spoken);
    EXPECT_EQ(spoken->language, QString("fr"));
    ASSERT_TRUE(spoken->wait);
    EXPECT_FALSE(spoken->wait->done());
    EXPECT_TRUE(spoken->text.startsWith("FR1 P00"));
    f.advance(100ms); // paragraphs 4 to 19
    EXPECT_TRUE(spoken->wait->done());
    const std::optional<AiTranslation::NarratorText> now = f.controller->narratorText(0, 12);
    ASSERT_TRUE(now);
    EXPECT_TRUE(now->text.split("\n\n")[12].startsWith("FR2 "));
    // The source view on: speech reads the stored text.
    f.controller->setViewTranslated(false);
    EXPECT_FALSE(f.controller->narratorText(0, 12));
    f.controller->setViewTranslated(true);
    f.finish(job);
    EXPECT_EQ(f.cached(0), std::nullopt); // stored under its engine's key
    EXPECT_TRUE(runTask(AiCacheService::instance().getTranslation("src:n", 0, "fr~device")).has_value());
    // Nothing waits on a controller that is gone.
    auto turned = f.controller->onChapterShown(1, 10, numberedParagraphs(40, 10), {});
    f.finish(turned);
    auto next = f.controller->translateChapter(1, numberedParagraphs(40, 10));
    f.advance(100ms);
    const std::optional<AiTranslation::NarratorText> late = f.controller->narratorText(1, 30);
    ASSERT_TRUE(late && late->wait);
    const std::shared_ptr<AiTranslation::ParagraphWait> wait = late->wait;
    f.controller.reset();
    EXPECT_TRUE(wait->done());
    f.advance(1000ms);
}

TEST(NovelAiSettingsTest, RowsReadAsStoredAndSettersWriteTheWholeRow)
{
    TempDataDir data;
    ScopedAppScope scope;
    AppPaths::resetForTests();
    runTask(DatabaseService::instance().init());
    DatabaseCloser closer;
    AppDatabase &db = DatabaseService::instance().db();
    NovelAiSettingsNotifier notifier(db, "src:n");
    settleUntil([&] { return notifier.loaded(); });
    EXPECT_EQ(notifier.value(), NovelAiSettings());
    int marked = 0;
    notifier.onMetadataSwitchChanged = [&marked](const QString &) { ++marked; };
    // The switch's change stamp for the account's other devices: one per change of the switch in effect, none
    // for the other settings.
    const auto switchStamps = [&db] {
        return runTask(db.run([](SqlConnection &c) {
            const QList<SqlRow> rows = c.select(QStringLiteral(
                "SELECT client_updated_at FROM ai_meta_sync WHERE unit_kind = 'novel_ai_meta' AND item_key = 'src:n'"));
            if (rows.isEmpty() || !std::holds_alternative<qint64>(rows.first().value(u"client_updated_at")))
                return std::optional<qint64>();
            return std::optional<qint64>(std::get<qint64>(rows.first().value(u"client_updated_at")));
        }));
    };
    runTask(notifier.setAutoTranslateAhead(7));
    runTask(notifier.setInstructions("  " + QString(900, u'i') + "  "));
    EXPECT_FALSE(switchStamps().has_value());
    runTask(notifier.setAutoTranslate(true)); // the unset metadata switch follows it
    EXPECT_EQ(marked, 1);
    const std::optional<qint64> first = switchStamps();
    ASSERT_TRUE(first.has_value());
    runTask(notifier.setTranslateMetadata(true));
    runTask(notifier.setTranslateMetadata(true)); // unchanged: nothing written or marked
    EXPECT_EQ(marked, 2);
    EXPECT_EQ(switchStamps(), *first + 1); // a second change within the same second still moves the stamp on
    runTask(notifier.setAutoTranslate(false)); // the switch is set explicitly now
    EXPECT_EQ(marked, 2);
    const NovelAiSettings stored = runTask(db.run([](SqlConnection &c) { return readNovelAiSettings(c, "src:n"); }));
    EXPECT_EQ(stored.autoTranslateAhead, 3);
    EXPECT_EQ(stored.instructions, QString(800, u'i'));
    EXPECT_EQ(stored.translateMetadata, true);

    struct Case {
        const char *layout, *mode;
        TranslationLayout wantLayout;
        AiTextMode wantMode;
    };
    const Case cases[] = {
        {"bilingual", "polish", TranslationLayout::bilingual, AiTextMode::polish},
        {"zigzag", "device", TranslationLayout::replace, AiTextMode::translate},
        {"replace", "google", TranslationLayout::replace, AiTextMode::google},
        {"replace", "device", TranslationLayout::replace, AiTextMode::translate}, // no on-device engine here
        {"replace", "nope", TranslationLayout::replace, AiTextMode::translate},
    };
    for (const Case &c : cases) {
        runTask(db.run([&c](SqlConnection &conn) {
            conn.execute("UPDATE novel_ai_prefs SET translation_layout = ?, text_mode = ?",
                         {sqlText(c.layout), sqlText(c.mode)});
        }));
        const NovelAiSettings s = runTask(db.run([](SqlConnection &conn) { return readNovelAiSettings(conn, "src:n"); }));
        EXPECT_EQ(s.layout, c.wantLayout) << c.layout;
        EXPECT_EQ(s.textMode, c.wantMode) << c.mode;
    }
    NovelAiSettings polish;
    polish.textMode = AiTextMode::polish;
    NovelAiSettings google;
    google.textMode = AiTextMode::google;
    EXPECT_EQ(aiBodyLang("de", NovelAiSettings()), "de");
    EXPECT_EQ(aiBodyLang("de", polish), "polish");
    EXPECT_EQ(aiBodyLang("de", google), "de~google");
}
