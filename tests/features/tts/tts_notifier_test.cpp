/*
 * Drives TtsNotifier from start to stop against in-memory dependencies and checks what was spoken,
 * what was stored and what the state says. The fixture hands the controller lambdas that read the
 * fixture's members when they are called, so a test steers a run by changing a member and then
 * starting, finishing or failing an utterance. Time comes from a fake clock, so pauses, time
 * limits and write windows pass only when a test advances or pumps it. The audio session, the
 * media handler host and the analytics service are shared by the whole program, which is why tests
 * that use them reset or clear them. The last tests leave the controller out and check how the
 * engine factory chooses a voice.
 */
#include "features/tts/presentation/media_session.h"
#include "features/tts/presentation/providers/tts_notifier.h"
#include "features/tts/tts_test_support.h"
#include "core/analytics/analytics_service.h"
#include "core/logging/log.h"
#include "support/run_task.h"
#include "support/wait_until.h"

#include <QPointer>
#include <QCoro/QCoroSignal>
#include <gtest/gtest.h>

namespace {

// Taken by value, so the suspended coroutine keeps its own copy of the completer however long the
// lambda that returned it lives. Copies share one completion: when a test completes its own
// completer, the waits made here end. The bool is dropped, so completing with false ends a wait
// just as true does.
QCoro::Task<> waitTranslated(TtsCompleter<bool> translated)
{
    auto waiting = translated.wait();
    co_await waiting;
}

// A platform with a media session for the length of a test; the audio session starts and ends with no claims.
struct MediaSessionStandIn {
    // The host is given the address of this member, so the object has to stay where it is for as
    // long as it is installed.
    TtsAudioHandler handler;
    MediaSessionStandIn()
    {
        // The audio session is one object for the whole program, so claims left by an earlier test
        // would otherwise be counted in this one.
        TtsAudioSession::instance().resetForTests();
        TtsAudioHandlerHost::setHandlerForTests(&handler);
    }
    ~MediaSessionStandIn()
    {
        // A destructor's body runs before its members go, so the host lets go of the handler while
        // it still exists. In the tests this object is a local, destroyed before the fixture's
        // notifier, which therefore finds no handler when it goes.
        TtsAudioHandlerHost::setHandlerForTests(nullptr);
        // The callbacks reach into the controller of the current test. Left in the host they would
        // still be there for the next test, after that controller has been destroyed.
        TtsAudioHandlerHost::setCallbacks({});
        TtsAudioSession::instance().resetForTests();
    }
};

// The order of the members matters. The dependencies capture `this` and the notifier writes its
// last place while it is being destroyed, so `notifier` is declared after the clock, the recording
// lists, the gates and the plan hub; members go in reverse order, and all of those are still there
// when the last write arrives.
struct NotifierFixture : ::testing::Test {
    FakeClock clock;
    ReaderPrefs readerPrefs;
    // What the settings table holds. A test changes it before a start, or before a second SetUp(),
    // to have the controller read other values; an empty optional would mean that no row was
    // stored.
    std::optional<TtsSettingsRow> row = TtsSettingsRow{};
    // Every settings write as it was handed over, whether or not a row exists to receive it. Its
    // fields are optional: an unset one was not part of that change.
    QList<TtsSettingsWrite> writes;
    // Novel key, chapter and paragraph of each attempt to store a place. An attempt is recorded
    // before the gate and before a failure is decided, so held-back and failed writes count here
    // too, unlike in `events`.
    QList<std::tuple<QString, int, int>> progress;
    QList<bool> touches; // of each place write, in order: whether it moves the last-read time
    // These pointers own nothing. The notifier replaces and deletes engines, so after a rebuild
    // only the last entry may be followed; the older ones serve for counting. A test that has to
    // follow a replaced engine holds it in a QPointer.
    QList<FakeEngine *> engines; // every engine the factory made, newest last
    // Looked at each time the factory is asked for a system voice, so setting it in the middle of
    // a test leaves the current engine alone and makes the next rebuild come back with nothing.
    bool noSystemVoice = false;
    bool autoFinish = true; // engines made from now on speak each utterance at once
    std::optional<InstalledModel> offlineVoice; // engines made from now on are this voice's
    SupertonicQuality quality = SupertonicQuality::saver;
    QList<std::tuple<QString, double, bool>> costs;
    std::optional<int> chapterCount = 100; // the novel's row; none: no row
    QList<int> fetchedAhead;
    QList<int> handedOff;
    QList<std::tuple<QString, int, int>> credited; // chapters heard to their end: key, chapter, words
    // Chapters count from 0, so -1 matches none and every fetch succeeds.
    int failAheadAt = -1;
    // The dependencies carry the address of this hub. Tests put a plan source into it and read the
    // published plan and speaker from it.
    VoicePlanHub plans;
    // What the reader's translation gives speech (none: no translation).
    std::function<std::optional<TtsNarratorText>(int chapter, int paragraph)> narrator;
    // Place writes wait for this while it is set; `events` records their ends and the pushes' flushes in order.
    std::optional<TtsCompleter<bool>> writeGate;
    int failedWrites = 0; // place writes still to fail (a locked database)
    // Only a place write that succeeded adds "written N"; a failed one leaves no entry. Since
    // flushes go into the same list, its order shows whether a push was sent before or after the
    // place was stored.
    QStringList events;
    // The novel's text rules: they load while this gate is set (a failure when `rulesFail` is), then apply `rule`.
    std::optional<TtsCompleter<bool>> rulesGate;
    bool rulesFail = false;
    // Null unless a test sets it. It is handed out when the controller asks for the rules, so a
    // rule put in place while the rules gate is closed is still found if the controller asks after
    // loading.
    std::function<QString(const QString &)> rule;
    std::unique_ptr<TtsNotifier> notifier;
    LogCapture log;

    void SetUp() override
    {
        // These three are set again on each SetUp() call. A test that calls SetUp() a second time
        // to get a fresh notifier has to set its own preferences after that call, or they are
        // overwritten here.
        readerPrefs.ttsReadChapterTitle = false;
        readerPrefs.ttsAutoAdvance = true;
        readerPrefs.ttsFilterRules = {};
        TtsNotifierDeps deps;
        deps.clock = &clock;
        // The coroutine promise moves from what it is handed: answer copies, never the member itself.
        deps.readSettings = [this]() -> QCoro::Task<std::optional<TtsSettingsRow>> { co_return std::optional<TtsSettingsRow>(row); };
        deps.writeSettings = [this](TtsSettingsWrite write) -> QCoro::Task<> {
            // Recorded first, then applied to the row, but only for speed and language. A later
            // start reads those two back as a stored change; pitch and voice can be checked in
            // `writes` alone.
            writes << write;
            if (row) {
                if (write.speed)
                    row->speed = *write.speed;
                if (write.language)
                    row->language = *write.language;
            }
            co_return;
        };
        deps.readerPrefs = [this] { return readerPrefs; };
        // The fourth argument is not recorded. The returned bool says whether the place was
        // stored, and the controller depends on it: after a false, the next place of the chapter
        // still has to move the last-read time.
        deps.saveProgress = [this](QString key, int chapter, int paragraph, int, bool touch) -> QCoro::Task<bool> {
            progress << std::tuple{key, chapter, paragraph};
            touches << touch;
            if (writeGate) {
                // The gate is copied into the coroutine before it suspends. A test may reset
                // `writeGate` while the write is waiting, and the copy keeps the shared completion
                // alive until then.
                TtsCompleter<bool> gate = *writeGate;
                auto waiting = gate.wait();
                co_await waiting;
            }
            // Decided after the gate, and counted down, so exactly the first `failedWrites` writes
            // fail and the later ones succeed. With 1, the chapter's first place is lost and its
            // second is stored.
            if (failedWrites > 0) {
                --failedWrites;
                co_return false;
            }
            events << QStringLiteral("written %1").arg(paragraph);
            co_return true;
        };
        deps.flushProgressPush = [this] { events << QStringLiteral("flush"); };
        deps.textRulesFor = [this](const QString &) { return rule; };
        deps.textRulesLoaded = [this](QString) -> QCoro::Task<> {
            if (rulesGate) {
                // Copied for the same reason as the write gate: the optional may be emptied while
                // this wait is still out.
                TtsCompleter<bool> gate = *rulesGate;
                auto waiting = gate.wait();
                co_await waiting;
            }
            // Comes after the gate, so a test can have the rules fail at once or only after a
            // delay. The exception travels through the task and is met where the controller awaits
            // it.
            if (rulesFail)
                throw std::runtime_error("the rules table is locked");
        };
        deps.recordVoiceCost = [this](TtsModelEngine, const QString &id, double cost, bool saver) {
            costs << std::tuple{id, cost, saver};
        };
        deps.supertonicQuality = [this] { return quality; };
        deps.chapterCount = [this](QString) -> QCoro::Task<std::optional<int>> { co_return std::optional<int>(chapterCount); };
        // A failing index throws before it is recorded, so `fetchedAhead` lists only the chapters
        // that really arrived.
        deps.fetchAhead = [this](QString, int idx) -> QCoro::Task<> {
            if (idx == failAheadAt)
                throw std::runtime_error("offline");
            fetchedAhead << idx;
            co_return;
        };
        deps.voicePlans = &plans;
        // Without a narrator function the answer is "no translation" for every paragraph, and the
        // stored text is read.
        deps.narratorText = [this](const QString &, int chapter, int paragraph) {
            return narrator ? narrator(chapter, paragraph) : std::nullopt;
        };
        deps.handOffAutoDownload = [this](QString, int idx) -> QCoro::Task<> {
            handedOff << idx;
            co_return;
        };
        deps.creditListened = [this](const QString &key, int idx, int words) { credited << std::tuple{key, idx, words}; };
        // The first function reports no stored voice preferences, so the factory goes to the
        // system voice, which the second one makes. A null service from it means that this machine
        // has no synthesiser.
        deps.factory = std::make_shared<TtsEngineFactory>(
            []() -> QCoro::Task<std::optional<TtsPrefsView>> { co_return std::nullopt; },
            [this]() -> QCoro::Task<std::unique_ptr<TtsService>> {
                if (noSystemVoice)
                    co_return std::unique_ptr<TtsService>();
                auto engine = std::make_unique<FakeEngine>();
                // The flags are copied into the engine as it is made. Changing the fixture's
                // `autoFinish` or `offlineVoice` later has no effect on this engine; a test has to
                // set the engine's own member for that.
                engine->autoFinish = autoFinish;
                engine->model = offlineVoice;
                // The raw pointer is noted before ownership moves out with the return; afterwards
                // `engine` is empty.
                engines << engine.get();
                co_return std::unique_ptr<TtsService>(std::move(engine));
            });
        // The last moment at which a derived fixture can add dependencies, because the next line
        // moves them into the notifier. It is called from SetUp() and not from a constructor, so
        // the derived override is the one that runs.
        moreDeps(deps);
        notifier = std::make_unique<TtsNotifier>(std::move(deps));
        settleEvents();
    }
    virtual void moreDeps(TtsNotifierDeps &) {}
    // Needs at least one engine, since last() on an empty list is not allowed. No engine is made
    // until speech starts or one is asked for, so tests in which that may not have happened look
    // at `engines` first.
    FakeEngine &engine() { return *engines.last(); }
    // Starts a chapter of the fixed novel "novel-1" and lets the queued work run. The fake clock
    // stays where it is, so on return the controller has gone as far as it can without time
    // passing; with engines that finish at once that can be past the first utterance.
    void start(const QString &text, int chapter = 0, int paragraph = 0, const QString &title = QString())
    {
        TtsNotifier::StartArgs args{chapter, text, title, QString(), QStringLiteral("novel-1"), QStringLiteral("Novel"), paragraph};
        notifier->startChapter(std::move(args));
        settleEvents();
    }
    // Runs events and moves the fake clock until `done` holds or `ms` of fake time are used up,
    // and returns whether it held. A test that needs exact times advances the clock itself,
    // because this call leaves it at a time that depends on when the condition came true.
    bool waitFor(const std::function<bool()> &done, int ms = 5000) { return pumpUntil(clock, done, ms); }
};

// The engine's measured cost is emitted by hand. 0.3 is stored and raises no notice; 0.7 is stored
// and names the voice; after the dismissal 0.9 is stored as well but the notice stays away. Each
// record also carries whether the saver quality was on at that moment, hence false for the first
// cost and true for the second.
TEST_F(NotifierFixture, AnOfflineVoicesCostIsKeptAndAHeavyOneReportedOnceARun)
{
    // Set before start(), because the factory copies the voice into the engine when it makes it.
    offlineVoice = InstalledModel{};
    offlineVoice->id = QStringLiteral("st-1");
    offlineVoice->engine = TtsModelEngine::supertonic;
    offlineVoice->name = QStringLiteral("Nova");
    quality = SupertonicQuality::high;
    readerPrefs.ttsAutoAdvance = false;
    start(QStringLiteral("Body one."));
    ASSERT_FALSE(engines.isEmpty());
    EXPECT_EQ(engine().quality, SupertonicQuality::high) << "the bound engine gets the setting";

    emit engine().measuredCostChanged(0.3);
    EXPECT_FALSE(notifier->state().heavyVoiceNotice);
    // The change has to reach the engine that is already bound, and it has to be the value that
    // the next cost is recorded with.
    notifier->setSupertonicQuality(SupertonicQuality::saver);
    EXPECT_EQ(engine().quality, SupertonicQuality::saver);
    emit engine().measuredCostChanged(0.7);
    EXPECT_EQ(notifier->state().heavyVoiceNotice, QStringLiteral("Nova"));
    EXPECT_EQ(costs, (QList<std::tuple<QString, double, bool>>{{"st-1", 0.3, false}, {"st-1", 0.7, true}}));

    notifier->dismissHeavyVoiceNotice();
    emit engine().measuredCostChanged(0.9);
    EXPECT_FALSE(notifier->state().heavyVoiceNotice);
    EXPECT_EQ(costs.size(), 3);
}

// The engine holds its first utterance open, so the chapter cannot end by itself and let the claim
// go. The claim is then looked at in three states: playing, paused and stopped.
TEST_F(NotifierFixture, SpeechHoldsTheAudioSessionFromStartToStop)
{
    TtsAudioSession::instance().resetForTests();
    autoFinish = false;
    start(QStringLiteral("One.\nTwo."));
    ASSERT_TRUE(waitFor([&] { return notifier->state().status == TtsStatus::playing; }));
    EXPECT_TRUE(TtsAudioSession::instance().claims().count(AudioClaim::tts));
    notifier->pause();
    settleEvents();
    EXPECT_TRUE(TtsAudioSession::instance().claims().count(AudioClaim::tts)) << "a pause keeps it";
    notifier->stop();
    ASSERT_TRUE(waitFor([&] { return notifier->state().status == TtsStatus::idle; }));
    EXPECT_FALSE(TtsAudioSession::instance().claims().count(AudioClaim::tts));
    TtsAudioSession::instance().resetForTests();
}

// Where the platform has a media session, the audiobook taking it over pauses speech through the pause the
// controller handed over.
TEST_F(NotifierFixture, TheMediaSessionCanPauseSpeech)
{
    // Installed after SetUp(), when the notifier already exists, but before the chapter starts;
    // the start is what makes speech the owner of the session.
    MediaSessionStandIn session;
    TtsAudioHandler &handler = session.handler;
    autoFinish = false;
    start(QStringLiteral("One.\nTwo."));
    ASSERT_TRUE(waitFor([&] { return notifier->state().status == TtsStatus::playing; }));
    // Speech has to own the session first. Without that, the book published below would take
    // nothing over and the pause would prove nothing.
    EXPECT_EQ(handler.owner(), MediaOwner::tts);
    MediaItem book;
    book.id = QStringLiteral("audiobook:b");
    handler.publishAudiobook(book, true, 0, 1.0);
    EXPECT_TRUE(waitFor([&] { return notifier->state().status == TtsStatus::paused; }));
}

// Moving to another chapter while listening keeps the media session's controls and the speech claim; a chapter
// with nothing to speak tells the media session that nothing plays and lets the claim go.
TEST_F(NotifierFixture, AChapterChangeKeepsTheMediaSessionAndTheAudioClaim)
{
    MediaSessionStandIn session;
    TtsAudioHandler &handler = session.handler;
    autoFinish = false;
    start(QStringLiteral("One.\nTwo."));
    ASSERT_TRUE(waitFor([&] { return notifier->state().status == TtsStatus::playing; }));
    // What the media session showed at each change, and whether speech held the audio session then.
    QList<std::pair<MediaProcessing, bool>> seen;
    // The values are read inside the signal. An idle state or a dropped claim that lasted only for
    // a moment between the two chapters would be gone by the time the wait below returns, but it
    // is caught here.
    QObject::connect(&handler, &TtsAudioHandler::changed, [&] {
        seen.append({handler.playbackState().processing, TtsAudioSession::instance().claims().count(AudioClaim::tts) > 0});
    });
    start(QStringLiteral("Three.\nFour."), 1);
    // Both conditions are needed: the first chapter was playing too, so the status alone would
    // hold before the second one had begun.
    ASSERT_TRUE(waitFor([&] { return notifier->state().status == TtsStatus::playing && notifier->state().chapterIdx == 1; }));
    ASSERT_FALSE(seen.isEmpty());
    for (const auto &[processing, claimed] : seen) {
        EXPECT_NE(processing, MediaProcessing::idle);
        EXPECT_TRUE(claimed);
    }

    // A chapter with nothing to speak ends speech as a stop does, whether it was reached while speaking, while
    // paused or from rest: the media session is told idle and the speech claim is let go.
    for (const TtsStatus before : {TtsStatus::playing, TtsStatus::paused, TtsStatus::idle}) {
        SCOPED_TRACE(int(before));
        // Each pass ends idle, so the next one needs a chapter to come from. The first pass skips
        // this, because chapter 1 is still playing from the steps above.
        if (notifier->state().status == TtsStatus::idle) {
            start(QStringLiteral("Five.\nSix."), 1);
            ASSERT_TRUE(waitFor([&] { return notifier->state().status == TtsStatus::playing; }));
        }
        if (before == TtsStatus::paused)
            notifier->pause();
        else if (before == TtsStatus::idle)
            notifier->stop();
        ASSERT_TRUE(waitFor([&] { return notifier->state().status == before; }));
        // Cleared only once the wanted status is reached, so the changes caused by the pause or
        // the stop are not taken for those of the empty chapter.
        seen.clear();
        // Three lines with nothing but white space. There is no wait after it: the controller has
        // to be idle by the time start() has let the events run.
        start(QStringLiteral("\n  \n"), 2);
        EXPECT_EQ(notifier->state().status, TtsStatus::idle);
        // This matters most for the pass that begins at rest: the status does not change there,
        // and the media session must be told all the same.
        ASSERT_FALSE(seen.isEmpty());
        EXPECT_EQ(seen.last().first, MediaProcessing::idle);
        EXPECT_FALSE(TtsAudioSession::instance().claims().count(AudioClaim::tts));
    }
}

// A stop while the next chapter is still getting ready (its novel's text rules loading) ends speech there: the
// claim is let go, the media session hears idle, and the chapter does not start once the rules arrive.
TEST_F(NotifierFixture, AStopWhileTheNextChapterGetsReadyLetsTheAudioSessionGo)
{
    MediaSessionStandIn session;
    TtsAudioHandler &handler = session.handler;
    autoFinish = false;
    start(QStringLiteral("One.\nTwo."));
    ASSERT_TRUE(waitFor([&] { return notifier->state().status == TtsStatus::playing; }));
    // Closed only after the first chapter is playing, so it is the rules load of the second
    // chapter that hangs.
    rulesGate = TtsCompleter<bool>();
    start(QStringLiteral("Three.\nFour."), 1);
    EXPECT_TRUE(TtsAudioSession::instance().claims().count(AudioClaim::tts)) << "held through the chapter change";
    notifier->stop();
    settleEvents();
    EXPECT_FALSE(TtsAudioSession::instance().claims().count(AudioClaim::tts));
    EXPECT_EQ(handler.playbackState().processing, MediaProcessing::idle);
    // The suspended start resumes here, after the stop. It must notice that it has been overtaken;
    // if it went on, the status would leave idle and the claim would come back.
    rulesGate->complete(true);
    settleEvents();
    EXPECT_EQ(notifier->state().status, TtsStatus::idle);
    EXPECT_FALSE(TtsAudioSession::instance().claims().count(AudioClaim::tts));
}

// The listening place: the first change after a quiet spell is written at once, every change within the next two
// seconds once when they end (a seek too), and what speech still holds when the controller goes is written before
// the pending server push is sent.
TEST_F(NotifierFixture, PlaceWritesComeAtOnceThenOnceAfterTwoSecondsAndLastAtTheEnd)
{
    // Utterances stay open, so the place changes only through the start and the jump and the
    // writes can be counted exactly.
    autoFinish = false;
    start(QStringLiteral("One.\nTwo.\nThree.\nFour.\nFive."));
    ASSERT_TRUE(waitFor([&] { return notifier->state().status == TtsStatus::playing && !progress.isEmpty(); }));
    ASSERT_EQ(progress.size(), 1);
    EXPECT_EQ(std::get<2>(progress.first()), 0);
    // With the first write at paragraph 0, the jump to 3 falls inside its two seconds and is held.
    // Advancing 2000 ms brings the second write, with 3. Destroying the controller brings the
    // third, with 3 again.
    runTask(notifier->jumpToParagraph(3));
    settleEvents();
    EXPECT_EQ(progress.size(), 1) << "a seek within two seconds of a write waits for the trailing write";
    clock.advance(std::chrono::milliseconds(2000));
    settleEvents();
    ASSERT_EQ(progress.size(), 2);
    EXPECT_EQ(std::get<2>(progress.last()), 3);
    // Emptied so that the list below holds just what destroying the controller causes, in its
    // order.
    events.clear();
    // The write is a coroutine started on the way out, so the events are run once more before its
    // result is checked.
    notifier.reset();
    settleEvents();
    ASSERT_EQ(progress.size(), 3) << "the place speech held is written when the controller goes";
    EXPECT_EQ(std::get<2>(progress.last()), 3);
    EXPECT_EQ(events, (QStringList{QStringLiteral("written 3"), QStringLiteral("flush")}));
}

// With automatic advance off, the end of the chapter is only noted: the status goes idle while the
// chapter stays in the state, and `pendingAutoAdvanceFrom` holds its number, 3. The heading is not
// spoken because the text repeats the title that was passed in.
TEST_F(NotifierFixture, AChapterIsSpokenParagraphByParagraphThenLeftPendingForTheNextOne)
{
    readerPrefs.ttsAutoAdvance = false;
    start(QStringLiteral("Chapter 3\nFirst paragraph.\n\n<img src=\"https://example.org/a.png\">\nSecond paragraph."), 3, 0,
          QStringLiteral("Chapter 3"));
    ASSERT_TRUE(waitFor([&] { return notifier->state().status == TtsStatus::idle; }));
    EXPECT_EQ(engine().spoken, (QStringList{"First paragraph.", "Second paragraph."}))
        << "the echoed heading and the picture are passed over";
    const TtsState &s = notifier->state();
    EXPECT_EQ(s.pendingAutoAdvanceFrom, 3);
    EXPECT_EQ(s.paragraphIdx, 4);
    EXPECT_DOUBLE_EQ(s.progress(), 1.0);
    EXPECT_EQ(s.novelKey, QStringLiteral("novel-1"));
    EXPECT_FALSE(progress.isEmpty());
    clock.advance(std::chrono::milliseconds(2000)); // the places of the chapter's last seconds, written once
    settleEvents();
    // The expected 13 fits two words each for the heading and the two sentences, plus seven runs
    // of letters in the picture's tag (img, src, https, example, org, a, png): 2 + 2 + 7 + 2.
    EXPECT_EQ(std::get<2>(progress.last()), 4);
    // The chapter heard to its end counts as listened, over all its paragraphs (the heading too).
    EXPECT_EQ(credited, (QList<std::tuple<QString, int, int>>{{QStringLiteral("novel-1"), 3, 13}}));
}

// The narrator always answers with the whole chapter as it stands, and adds a wait for a paragraph
// that is not translated yet. Paragraph 1 is held until its completer is completed; paragraph 3
// keeps its wait, so it shows what happens when the time limit runs out.
TEST_F(NotifierFixture, AChapterShownTranslatedIsReadTranslatedWaitingForParagraphsNotYetThere)
{
    readerPrefs.ttsAutoAdvance = false;
    // A free engine has translated the first and third paragraphs; the second is on its way.
    QStringList view{"Eins.", "Two.", "Drei.", "Four."};
    TtsCompleter<bool> secondTranslated;
    // The fourth paragraph's translation never comes while it is spoken; it is answered at the end, so its
    // waits end with the test instead of staying suspended.
    TtsCompleter<bool> fourthTranslated;
    narrator = [&](int chapter, int paragraph) -> std::optional<TtsNarratorText> {
        EXPECT_EQ(chapter, 2);
        TtsNarratorText answer{view.join(QStringLiteral("\n")), {}};
        // Not a task but a function that makes one, so each call gives a fresh wait on the same
        // completion. After the completion the answer has no wait at all and the paragraph can be
        // read at once.
        if (paragraph == 1 && !secondTranslated.isCompleted())
            answer.wait = [secondTranslated] { return waitTranslated(secondTranslated); };
        if (paragraph == 3) // never translated: read as it is once the wait runs out
            answer.wait = [fourthTranslated] { return waitTranslated(fourthTranslated); };
        return answer;
    };
    start(QStringLiteral("One.\nTwo.\nThree.\nFour."), 2);
    ASSERT_TRUE(waitFor([&] { return engine().spoken.size() == 1; }, 3000));
    // Five seconds go by without the second paragraph being read in its untranslated form, so the
    // limit on the wait is longer than that. The fourth paragraph below runs into it within its 30
    // seconds.
    pumpClockFor(clock, 5000);
    EXPECT_EQ(engine().spoken, QStringList{"Eins."}) << "speech waits for the second paragraph";
    EXPECT_TRUE(log.contains(QStringLiteral("[TTS] para 1: waiting for its translation")));
    EXPECT_GE(engine().stops, 1) << "what the engine prepared from the untranslated text is dropped";
    // The text is changed before the completion is signalled. When speech resumes and asks the
    // narrator again, the answer must already hold the translation.
    view[1] = QStringLiteral("Zwei.");
    secondTranslated.complete(true);
    ASSERT_TRUE(waitFor([&] { return engine().spoken.size() == 3; }, 3000));
    EXPECT_EQ(engine().spoken, (QStringList{"Eins.", "Zwei.", "Drei."}));
    // The fourth never arrives: after the wait's limit speech goes on with what there is.
    ASSERT_TRUE(waitFor([&] { return notifier->state().status == TtsStatus::idle; }, 30000));
    EXPECT_EQ(engine().spoken.last(), QStringLiteral("Four."));

    // Without a translation the stored text is read.
    narrator = nullptr;
    start(QStringLiteral("One.\nTwo."), 3);
    ASSERT_TRUE(waitFor([&] { return notifier->state().status == TtsStatus::idle; }));
    EXPECT_EQ(engine().spoken.mid(engine().spoken.size() - 2), (QStringList{"One.", "Two."}));
    // Ends the waits that the fourth paragraph left suspended, and the short pump lets them run
    // out while the completer is still in scope.
    fourthTranslated.complete(false);
    pumpClockFor(clock, 100);
}

// The reader turns its translation on while the chapter is spoken: from the next paragraph on speech reads the
// translation, in a voice of its language unless the user switched automatic language off.
TEST_F(NotifierFixture, ATranslationTakenOverMidChapterIsSpokenInItsOwnLanguage)
{
    // Each case reads the first paragraph from the stored text and the next two from the
    // translation. `spokenIn` is the language the state must end with: a bare "de" becomes
    // "de-DE", while "en" leaves "en-US" as it is, since the language is the same.
    readerPrefs.ttsAutoAdvance = false;
    row->language = QStringLiteral("en-US");
    struct Case {
        const char *name;
        bool automatic;
        const char *language; // of the translation; "" for none (polishing keeps the chapter's language)
        const char *spokenIn;
    } cases[] = {
        {"another language", true, "de", "de-DE"},
        {"automatic language off", false, "de", "en-US"},
        {"the same language", true, "en", "en-US"},
        {"no language", true, "", "en-US"},
    };
    for (const Case &c : cases) {
        // Read from the row at the next start, as is the language. The switch to German in the
        // first case must not be stored: the settings writer would copy it into the row, and the
        // second case would then begin in de-DE.
        row->autoLanguage = c.automatic;
        narrator = [&](int, int paragraph) -> std::optional<TtsNarratorText> {
            // Nothing for paragraph 0, as if the reader turned its translation on while that
            // paragraph was being spoken. "Eins." is therefore in the text but is never spoken.
            if (paragraph < 1)
                return std::nullopt;
            TtsNarratorText answer{QStringLiteral("Eins.\nZwei.\nDrei."), {}, {}};
            if (*c.language)
                answer.language = QString::fromLatin1(c.language);
            return answer;
        };
        start(QStringLiteral("One.\nTwo.\nThree."), 1);
        ASSERT_TRUE(waitFor([&] { return notifier->state().status == TtsStatus::idle; })) << c.name;
        // The bound engine (the one made for the new language, when it changed) spoke the translation.
        EXPECT_TRUE(log.contains(QStringLiteral("para 0/3: One.")));
        // Only the last two utterances are compared. An engine newly made for German has spoken
        // just these, while one that was kept also holds "One." and the texts of earlier cases.
        EXPECT_EQ(engine().spoken.mid(engine().spoken.size() - 2), (QStringList{"Zwei.", "Drei."})) << c.name;
        EXPECT_EQ(notifier->state().language, QString::fromLatin1(c.spokenIn)) << c.name;
        EXPECT_TRUE(engine().settings.contains(QStringLiteral("language:") + QString::fromLatin1(c.spokenIn))) << c.name;
        // Comparing the first letter with 'd' picks the German cases, so the line is expected only
        // when the language is German and automatic language is on. For the other cases this
        // checks that the line is absent.
        EXPECT_EQ(log.contains(QStringLiteral("[TTS] text now in de-DE \u2014 switching voice")), c.automatic && *c.language == 'd')
            << c.name;
        // The log collects over the whole test. Without this, the first case's switching line
        // would still be found in the later ones.
        log.clear();
    }

    // A translation that does not pair paragraph for paragraph is not taken over: the place and the reader's
    // marks count the spoken paragraphs.
    row->autoLanguage = true;
    narrator = [](int, int) -> std::optional<TtsNarratorText> {
        return TtsNarratorText{QStringLiteral("Eins und zwei.\nDrei."), QStringLiteral("de"), {}};
    };
    // Two translated paragraphs against three stored ones: the counts differ, so the whole chapter
    // is read from the stored text and the language stays too, although the answer says "de".
    start(QStringLiteral("One.\nTwo.\nThree."), 1);
    ASSERT_TRUE(waitFor([&] { return notifier->state().status == TtsStatus::idle; }));
    EXPECT_EQ(engine().spoken.mid(engine().spoken.size() - 3), (QStringList{"One.", "Two.", "Three."}));
    EXPECT_EQ(notifier->state().language, QStringLiteral("en-US"));

    // A feed that throws costs only its text: the paragraph is read as speech has it.
    narrator = [](int, int) -> std::optional<TtsNarratorText> { throw std::runtime_error("no view"); };
    start(QStringLiteral("One.\nTwo."), 1);
    ASSERT_TRUE(waitFor([&] { return notifier->state().status == TtsStatus::idle; }));
    EXPECT_EQ(engine().spoken.mid(engine().spoken.size() - 2), (QStringList{"One.", "Two."}));
    EXPECT_TRUE(log.contains(QStringLiteral("[TtsNotifier] text feed failed: no view")));
}

TEST_F(NotifierFixture, TheTitleIsSpokenOnlyFromTheFirstParagraphAndPacedBySpeed)
{
    readerPrefs.ttsReadChapterTitle = true;
    readerPrefs.ttsAutoAdvance = false;
    row->speed = 2.0;
    // The old controller goes before SetUp() builds a new one, which reads the row again and so
    // starts with speed 2. The row is a member that SetUp() leaves alone, but the preferences are
    // reset and have to be given again.
    notifier = nullptr;
    SetUp();
    readerPrefs.ttsReadChapterTitle = true;
    readerPrefs.ttsAutoAdvance = false;
    start(QStringLiteral("Body one.\nBody two."), 0, 0, QStringLiteral("The Storm"));
    settleEvents();
    settleUntil([&] { return engine().spoken == QStringList{"The Storm"}; });
    ASSERT_EQ(engine().spoken, QStringList{"The Storm"});
    // The pause is 500 ms at speed 1, so 250 ms at speed 2. The engine finishes the title at once
    // and start() leaves the clock alone, so 249 ms must still be silent and one more must bring
    // the first paragraph.
    clock.advance(std::chrono::milliseconds(249));
    settleEvents();
    settleUntil([&] { return engine().spoken.size() == 1; });
    EXPECT_EQ(engine().spoken.size(), 1) << "500 ms ÷ speed 2 after the title";
    clock.advance(std::chrono::milliseconds(1));
    settleEvents();
    settleUntil([&] { return engine().spoken.value(1) == QStringLiteral("Body one."); });
    EXPECT_EQ(engine().spoken.value(1), QStringLiteral("Body one."));

    // Destroying the notifier deletes its engines, so the noted pointers are dropped together with
    // it. After this, engine() can only mean one made by the new controller.
    engines.clear();
    notifier = nullptr;
    SetUp();
    readerPrefs.ttsReadChapterTitle = true;
    start(QStringLiteral("Body one.\nBody two."), 0, 1, QStringLiteral("The Storm"));
    settleEvents();
    EXPECT_EQ(engine().spoken.value(0), QStringLiteral("Body two.")) << "a later start never speaks the title";
}

// Playing starts with the chapter's title: no paragraph is being spoken until the first one's speech begins (a
// quit "inside speech" means inside a paragraph's), and none once the chapter has been spoken to its end.
TEST_F(NotifierFixture, NoParagraphIsSpeakingWhileTheTitlePlays)
{
    readerPrefs.ttsReadChapterTitle = true;
    readerPrefs.ttsAutoAdvance = false;
    autoFinish = false;
    start(QStringLiteral("Body one.\nBody two."), 0, 0, QStringLiteral("The Storm"));
    settleUntil([&] { return engine().spoken == QStringList{"The Storm"}; });
    ASSERT_EQ(engine().spoken, QStringList{"The Storm"});
    EXPECT_EQ(notifier->state().status, TtsStatus::playing);
    EXPECT_EQ(notifier->speakingParagraph(), -1) << "the title is no paragraph";
    // Ends the utterance by hand. The steps give speakingParagraph() -1 for the title, 0 and 1 for
    // the two paragraphs, and -1 again once the chapter is over, even though the state still has a
    // paragraph index.
    engine().pending->complete(true);
    settleEvents();
    // The row has speed 1, so the pause has its full length here.
    clock.advance(std::chrono::milliseconds(500)); // the pause after the title
    settleEvents();
    settleUntil([&] { return engine().spoken.value(1) == QStringLiteral("Body one."); });
    ASSERT_EQ(engine().spoken.value(1), QStringLiteral("Body one."));
    EXPECT_EQ(notifier->speakingParagraph(), 0);
    engine().pending->complete(true);
    settleUntil([&] { return engine().spoken.value(2) == QStringLiteral("Body two."); });
    EXPECT_EQ(notifier->speakingParagraph(), 1);
    engine().pending->complete(true);
    settleUntil([&] { return notifier->state().status != TtsStatus::playing; });
    EXPECT_EQ(notifier->speakingParagraph(), -1);
}

// A cue names the paragraph that comes next. Three paragraphs with a title give one opening cue
// and one cue each before paragraphs 1 and 2; paragraph 0 gets none of its own, since the opening
// stands before it.
TEST_F(NotifierFixture, SoundCuesAreOfferedAtTheChapterOpeningAndBetweenSpokenParagraphs)
{
    readerPrefs.ttsReadChapterTitle = true;
    readerPrefs.ttsAutoAdvance = false;
    QList<std::pair<TtsCueMoment, int>> cues;
    notifier->cueHook = [&cues](TtsCueMoment moment, int paragraph) -> QCoro::Task<> {
        cues.append({moment, paragraph});
        co_return;
    };
    start(QStringLiteral("One.\nTwo.\nThree."), 0, 0, QStringLiteral("The Storm"));
    pumpUntil(clock, [&] { return notifier->state().status == TtsStatus::idle; }, 5000, 100);
    ASSERT_EQ(notifier->state().status, TtsStatus::idle);
    EXPECT_EQ(cues, (QList<std::pair<TtsCueMoment, int>>{{TtsCueMoment::chapterOpen, 0},
                                                         {TtsCueMoment::beforeParagraph, 1},
                                                         {TtsCueMoment::beforeParagraph, 2}}));

    // A picture between two spoken paragraphs is passed over: the cue waits for the paragraph spoken next.
    cues.clear();
    engine().spoken.clear();
    // No title is passed this time, and the list expected below has no opening cue although the
    // start is at paragraph 0.
    start(QStringLiteral("One.\n<img src=\"https://example.org/a.png\">\nTwo."), 0, 0);
    pumpUntil(clock, [&] { return notifier->state().status == TtsStatus::idle; }, 5000, 100);
    ASSERT_EQ(engine().spoken, (QStringList{"One.", "Two."}));
    EXPECT_EQ(cues, (QList<std::pair<TtsCueMoment, int>>{{TtsCueMoment::beforeParagraph, 2}}));

    // A start in the middle raises no opening cue; a hook that never answers holds speech 2 s at most.
    cues.clear();
    bool hung = false;
    // Answered only at the end, so the hung hook ends with the test instead of staying suspended.
    TtsCompleter<bool> late;
    // Only the first call hangs. `late` is captured as a copy that shares its completion with the
    // local, so the call further down can release it.
    notifier->cueHook = [&cues, &hung, late](TtsCueMoment moment, int paragraph) -> QCoro::Task<> {
        cues.append({moment, paragraph});
        if (!hung) {
            hung = true;
            auto waiting = late.wait();
            co_await waiting;
        }
    };
    engine().spoken.clear();
    start(QStringLiteral("One.\nTwo.\nThree."), 0, 1, QStringLiteral("The Storm"));
    // 1900 ms is still inside the two seconds, so "Three." must not have been spoken. The next
    // pump allows 500 ms more, which goes past the limit; speech then moves on and the timeout is
    // logged like a hook that failed.
    pumpClockFor(clock, 1900, 100);
    EXPECT_FALSE(engine().spoken.contains(QStringLiteral("Three.")));
    pumpUntil(clock, [&] { return engine().spoken.contains(QStringLiteral("Three.")); }, 500, 100);
    EXPECT_TRUE(engine().spoken.contains(QStringLiteral("Three.")));
    EXPECT_EQ(cues.first(), std::make_pair(TtsCueMoment::beforeParagraph, 2));
    EXPECT_TRUE(log.contains(QStringLiteral("[TtsNotifier] cue hook failed: ")));
    // The hook holds references to locals of this test, so its last call is brought to an end, and
    // the hook then taken away, before those locals go.
    late.complete(true);
    pumpClockFor(clock, 100);
    notifier->cueHook = nullptr;
}

TEST_F(NotifierFixture, StartParagraphIsClampedAndEmptyTextStaysIdle)
{
    readerPrefs.ttsAutoAdvance = false;
    // Paragraph 9 of a chapter with three becomes the last one, index 2.
    start(QStringLiteral("One.\nTwo.\nThree."), 0, 9);
    EXPECT_EQ(engines.isEmpty() ? QString() : engine().spoken.value(0), QStringLiteral("Three."));
    // Nothing but white space. Chapter 1 was asked for, yet the state ends with -1, which means
    // that no chapter is held.
    start(QStringLiteral("  \n\n"), 1);
    EXPECT_EQ(notifier->state().status, TtsStatus::idle);
    EXPECT_EQ(notifier->state().chapterIdx, -1);
}

// finish(false) ends an utterance early without an error from the engine. The first time at
// paragraph 1 it is spoken again by the same engine; the second time the controller pauses. The
// failure it then reports has an empty message, because the engine gave no reason.
TEST_F(NotifierFixture, ACutShortUtteranceIsRetriedOnceThenPlaybackPauses)
{
    autoFinish = false;
    start(QStringLiteral("One.\nTwo."));
    // Cleared so that the lists below count only what paragraph 1 was given: one "Two." at first,
    // two after the retry.
    engine().spoken.clear();
    engine().finish(true); // "One." ends: the loop moves to "Two."
    settleEvents();
    settleUntil([&] { return engine().spoken == QStringList{"Two."}; });
    ASSERT_EQ(engine().spoken, QStringList{"Two."});
    engine().finish(false);
    settleEvents();
    settleUntil([&] { return engine().spoken == (QStringList{"Two.", "Two."}); });
    EXPECT_EQ(engine().spoken, (QStringList{"Two.", "Two."}));
    EXPECT_EQ(notifier->state().status, TtsStatus::playing);
    engine().finish(false);
    settleEvents();
    settleUntil([&] { return notifier->state().status == TtsStatus::paused; });
    EXPECT_EQ(notifier->state().status, TtsStatus::paused);
    EXPECT_TRUE(log.contains(QStringLiteral("[TTS] utterance aborted at 1 twice \u2014 pausing")));
    EXPECT_EQ(engines.size(), 1) << "a cut short without an engine error keeps the engine";
    ASSERT_TRUE(notifier->speechFailure()) << "the pause is never silent";
    EXPECT_EQ(notifier->speechFailure()->message, QString());
}

// Traces the number of engines: 1 at the start, 2 after the first failure, still 2 after the
// second, which pauses instead, and 3 after resume(). Resuming clears the failure and allows a new
// engine, since the bound one has failed for good.
TEST_F(NotifierFixture, AFailingEngineIsRebuiltOnceThenThePauseNamesItUntilSpeechPlaysAgain)
{
    autoFinish = false;
    start(QStringLiteral("One.\nTwo.\nThree."));
    engine().finish(true);
    settleEvents();
    // The failed engine is disposed and then deleted: it is watched, never read once gone.
    QPointer<FakeEngine> first = &engine();
    first->fail(QStringLiteral("Audio streaming error."));
    settleEvents();
    settleUntil([&] { return engines.size() == 2; });
    ASSERT_EQ(engines.size(), 2) << "the failed engine is replaced";
    EXPECT_TRUE(!first || first->disposed) << "the failed engine is let go";
    EXPECT_EQ(engine().spoken, QStringList{"Two."}) << "the new engine retries the paragraph";
    // The new engine knows nothing of the chapter, so speed and the other settings have to be sent
    // to it before it speaks.
    EXPECT_TRUE(engine().settings.contains(QStringLiteral("speed:1"))) << "with the chapter's settings";
    EXPECT_EQ(notifier->state().status, TtsStatus::playing);
    EXPECT_FALSE(notifier->speechFailure());

    engine().name = QStringLiteral("flite");
    engine().fail(QStringLiteral("Audio streaming error."));
    settleEvents();
    EXPECT_EQ(engines.size(), 2) << "rebuilt once, not again";
    EXPECT_EQ(notifier->state().status, TtsStatus::paused);
    ASSERT_TRUE(notifier->speechFailure());
    EXPECT_EQ(*notifier->speechFailure(), (TtsNotifier::SpeechFailure{QStringLiteral("flite"), QStringLiteral("Audio streaming error."),
                                                                      TtsFailureKind::other}));

    notifier->resume();
    settleEvents();
    settleUntil([&] { return notifier->state().status == TtsStatus::playing; });
    EXPECT_EQ(notifier->state().status, TtsStatus::playing);
    EXPECT_FALSE(notifier->speechFailure());
    EXPECT_EQ(engines.size(), 3) << "playing again binds a new engine: the failed one stays failed";
    // Resuming speaks "Two." again, so two finished utterances, it and "Three.", bring the chapter
    // to its end. Nothing can supply a next chapter here, so the move is left pending from chapter
    // 0.
    engine().finish(true);
    settleEvents();
    engine().finish(true);
    settleEvents();
    settleUntil([&] { return notifier->state().status == TtsStatus::idle; });
    EXPECT_EQ(notifier->state().status, TtsStatus::idle) << "the rebuilt engine reads on to the chapter's end";
    EXPECT_EQ(notifier->state().pendingAutoAdvanceFrom, 0);
}

// The engine the user lost is the one the pause names, with its reason: not the stand-in the rebuild found in
// its place (flite after speech-dispatcher went), and not the silence when nothing could stand in.
TEST_F(NotifierFixture, ThePauseNamesTheEngineThatFailedFirst)
{
    struct Case {
        const char *name;
        bool standIn; // the rebuild finds another engine, which fails too
    };
    for (const Case &c : {Case{"a stand-in fails too", true}, Case{"nothing stands in", false}}) {
        SCOPED_TRACE(c.name);
        autoFinish = false;
        // The case before may have left this set. It has to be off for the start, which needs a
        // working engine that can then fail.
        noSystemVoice = false;
        start(QStringLiteral("One.\nTwo."));
        engine().name = QStringLiteral("speech-dispatcher");
        // Counted per pass, because the list keeps growing through both cases.
        const int before = int(engines.size());
        // Changed after the chapter has started, so it only decides what the rebuild finds:
        // another engine, or nothing.
        noSystemVoice = !c.standIn;
        engine().fail(QStringLiteral("speech-dispatcher closed the connection (the daemon stopped)"), TtsFailureKind::serviceStopped);
        settleEvents();
        if (c.standIn) {
            ASSERT_EQ(int(engines.size()), before + 1);
            engine().name = QStringLiteral("flite");
            engine().fail(QStringLiteral("Audio device does not support format: QAudioFormat(…)"), TtsFailureKind::noSoundDevice);
            settleEvents();
        }
        EXPECT_EQ(notifier->state().status, TtsStatus::paused) << "never a silent \"playing\"";
        ASSERT_TRUE(notifier->speechFailure());
        EXPECT_EQ(*notifier->speechFailure(), (TtsNotifier::SpeechFailure{QStringLiteral("speech-dispatcher"),
                                                                          QStringLiteral("speech-dispatcher closed the connection (the daemon stopped)"),
                                                                          TtsFailureKind::serviceStopped}));
        EXPECT_EQ(notifier->noVoicePromptCount(), 0) << "a failure is told as one, not as a missing voice";
        notifier->stop();
        settleEvents();
    }
}

// A voice with no sound output to play into (no sound server, no card) pauses speech at its first failure,
// the title's included, with the reason: no retry and no new engine, which only kept the bar saying "playing"
// through more silent waits.
TEST_F(NotifierFixture, AVoiceWithNoSoundOutputPausesAtItsFirstFailureWithTheReason)
{
    const QString why = QStringLiteral("no sound output: no sound server is running and there is no sound card");
    for (const bool title : {false, true}) {
        SCOPED_TRACE(title ? "on the title" : "on the first paragraph");
        // Each pass gets a fresh controller and an empty engine list, which is what lets the
        // checks below expect exactly one engine. The preference for the title is set after
        // SetUp(), which turns it off.
        engines.clear();
        notifier = nullptr;
        SetUp();
        autoFinish = false;
        readerPrefs.ttsReadChapterTitle = title;
        start(QStringLiteral("One.\nTwo."), 0, 0, QStringLiteral("The Storm"));
        settleUntil([&] { return !engines.isEmpty() && !engine().spoken.isEmpty(); });
        ASSERT_EQ(engine().spoken, QStringList{title ? "The Storm" : "One."});
        engine().name = QStringLiteral("speech-dispatcher");
        // The kind decides here, not the text. A failure of kind `other` gets one new engine and a
        // retry, as tested above; with no sound device neither would help, so the number of
        // engines and of utterances must both stay at 1.
        engine().fail(why, TtsFailureKind::noSoundDevice);
        settleUntil([&] { return notifier->state().status == TtsStatus::paused; });
        EXPECT_EQ(notifier->state().status, TtsStatus::paused);
        ASSERT_TRUE(notifier->speechFailure());
        EXPECT_EQ(*notifier->speechFailure(),
                  (TtsNotifier::SpeechFailure{QStringLiteral("speech-dispatcher"), why, TtsFailureKind::noSoundDevice}));
        EXPECT_EQ(engines.size(), 1) << "no engine rebuilt";
        EXPECT_EQ(engine().spoken.size(), 1) << "nothing spoken again";
        EXPECT_EQ(notifier->state().paragraphIdx, 0);
    }
}

// The cast screens ask for the engine before anything was spoken: one is bound for the state's language with
// the chapter's settings, and asked again it is the same one.
TEST_F(NotifierFixture, AnEngineIsBoundOnRequestBeforeSpeechStarts)
{
    ASSERT_TRUE(engines.isEmpty());
    // Nobody has started a chapter, so the settings checked below come from what the controller
    // holds at rest. The returned pointer is the engine that service() reports, not a separate one
    // for the caller.
    TtsService *bound = runTask(notifier->bindEngine());
    ASSERT_EQ(engines.size(), 1);
    EXPECT_EQ(bound, engines.last());
    EXPECT_EQ(notifier->service(), bound);
    EXPECT_TRUE(engine().settings.contains(QStringLiteral("speed:1"))) << engine().settings.join(' ').toStdString();
    EXPECT_EQ(runTask(notifier->bindEngine()), bound);
    EXPECT_EQ(engines.size(), 1) << "bound once";
    EXPECT_EQ(notifier->state().status, TtsStatus::idle) << "nothing is spoken";
}

// The novel's text rules still loading when Listen starts: nothing is spoken until they are in, so the first
// paragraph already has its term fixes; rules that fail to load are logged and speech goes on without them.
TEST_F(NotifierFixture, TheFirstTextWaitsForTheNovelsTextRules)
{
    autoFinish = false;
    // Closed before the start, so the controller stops at the rules load. The next wait is
    // expected to run out: it gives speech the chance to begin too early.
    rulesGate = TtsCompleter<bool>();
    start(QStringLiteral("Lin Fan ran.\nTwo."));
    settleUntil([&] { return !engines.isEmpty() && !engine().spoken.isEmpty(); }, 300);
    EXPECT_TRUE(engines.isEmpty() || engine().spoken.isEmpty()) << "spoken before the rules were in";
    // The rule appears only now, after the start. Hearing "Lynn Fan" therefore proves that the
    // rules were asked for after the load had ended and were not kept from before it.
    rule = [](const QString &text) { return QString(text).replace(QStringLiteral("Lin Fan"), QStringLiteral("Lynn Fan")); };
    rulesGate->complete(true);
    settleUntil([&] { return !engines.isEmpty() && !engine().spoken.isEmpty(); });
    ASSERT_FALSE(engines.isEmpty());
    EXPECT_EQ(engine().spoken, QStringList{"Lynn Fan ran."});
    notifier->stop();
    settleEvents();

    // With no gate the load fails at once. The key and the reason are logged, and speech must
    // still reach playing.
    rulesGate.reset();
    rulesFail = true;
    start(QStringLiteral("Lin Fan ran.\nTwo."));
    settleUntil([&] { return log.contains(QStringLiteral("[TtsNotifier] term rules load failed for novel-1: the rules table is locked")); });
    EXPECT_TRUE(log.contains(QStringLiteral("[TtsNotifier] term rules load failed for novel-1: the rules table is locked")));
    settleUntil([&] { return notifier->state().status == TtsStatus::playing; });
    EXPECT_EQ(notifier->state().status, TtsStatus::playing) << "speech goes on with the rules it has";
}

// Only the first place written of a chapter since speech started or stopped moves the last-read time; the
// places after it within the chapter do not (the shelf's order moved at every paragraph).
TEST_F(NotifierFixture, OnlyTheFirstPlaceOfAChapterMovesTheLastReadTime)
{
    start(QStringLiteral("One.\nTwo.\nThree."), 4);
    // The engines finish at once, so the whole chapter is spoken while the clock hardly moves. Its
    // places after the first fall into one two-second window and are written together when it
    // ends.
    settleUntil([&] { return notifier->state().pendingAutoAdvanceFrom == 4; });
    clock.advance(std::chrono::milliseconds(2000)); // the places after the first, written once two seconds on
    settleEvents();
    ASSERT_GE(touches.size(), 2) << "the first place and the trailing one";
    EXPECT_TRUE(touches.first());
    EXPECT_EQ(touches.count(true), 1) << "later places of the chapter keep the time";
    touches.clear();
    // The same chapter again. What was remembered about having moved the time must not outlive the
    // start.
    start(QStringLiteral("One.\nTwo."), 4);
    settleUntil([&] { return !touches.isEmpty(); });
    ASSERT_FALSE(touches.isEmpty());
    EXPECT_TRUE(touches.first()) << "a new start of the same chapter moves it again";
}

// A first place that failed to be written moved nothing, so the next one of the chapter moves the time.
TEST_F(NotifierFixture, AFailedFirstPlaceLeavesTheLastReadTimeToTheNext)
{
    // Both writes ask for the time to be moved: the first because it is the first, the second
    // because the first was not stored. The count of exactly two shows that it ends there.
    failedWrites = 1;
    start(QStringLiteral("One.\nTwo.\nThree."), 4);
    settleUntil([&] { return notifier->state().pendingAutoAdvanceFrom == 4; });
    clock.advance(std::chrono::milliseconds(2000));
    settleEvents();
    ASSERT_GE(touches.size(), 2);
    EXPECT_TRUE(touches.at(0));
    EXPECT_TRUE(touches.at(1)) << "the write after the failed one";
    EXPECT_EQ(touches.count(true), 2);
}

// Reading from a chosen paragraph of the chapter being spoken moves there without starting the chapter again,
// playing or paused as it was; a paragraph of another chapter starts that chapter there.
TEST_F(NotifierFixture, AChosenParagraphOfTheSpokenChapterIsAMoveNotANewStart)
{
    autoFinish = false;
    readerPrefs.ttsAutoAdvance = false;
    const QString text = QStringLiteral("One.\nTwo.\nThree.\nFour.");
    start(text);
    ASSERT_TRUE(waitFor([&] { return notifier->state().status == TtsStatus::playing && engine().spoken == QStringList{"One."}; }));
    QList<TtsStatus> passed;
    // Collects every status on the way. A restart of the chapter would pass through preparing or
    // idle and could be back at playing before the next check, so the final status alone would not
    // show it.
    QObject::connect(notifier.get(), &TtsNotifier::stateChanged, notifier.get(),
                     [&](const TtsState &, const TtsState &next) { passed << next.status; });
    // Hands over the full arguments with the text, just as for a new start. It is the controller
    // that has to see that the novel and the chapter are the ones it already holds.
    const auto chosen = [&](int chapter, int paragraph) {
        notifier->startAtParagraph(TtsNotifier::StartArgs{chapter, text, QString(), QString(), QStringLiteral("novel-1"),
                                                          QStringLiteral("Novel"), paragraph});
        settleEvents();
    };
    chosen(0, 2);
    ASSERT_TRUE(waitFor([&] { return engine().spoken.value(engine().spoken.size() - 1) == QStringLiteral("Three."); }));
    EXPECT_EQ(notifier->state().paragraphIdx, 2);
    EXPECT_EQ(notifier->state().status, TtsStatus::playing);
    EXPECT_FALSE(passed.contains(TtsStatus::idle)) << "the chapter was not started again";
    EXPECT_FALSE(passed.contains(TtsStatus::preparing));

    notifier->pause();
    ASSERT_TRUE(waitFor([&] { return notifier->state().status == TtsStatus::paused; }));
    // Paused, so no speech confirms the move; only the index changes and the status must not.
    chosen(0, 0);
    EXPECT_EQ(notifier->state().paragraphIdx, 0);
    EXPECT_EQ(notifier->state().status, TtsStatus::paused) << "a paused chapter stays paused at the new place";

    chosen(1, 1);
    ASSERT_TRUE(waitFor([&] { return notifier->state().chapterIdx == 1 && notifier->state().status == TtsStatus::playing; }));
    EXPECT_EQ(notifier->state().paragraphIdx, 1);
    EXPECT_TRUE(passed.contains(TtsStatus::preparing)) << "another chapter is a new start";
}

// The system's media controls get the controller's operations: pause and play, a chapter move of the reader's (or
// a paragraph step without one) and stop.
TEST_F(NotifierFixture, TheMediaControlsDriveTheController)
{
    autoFinish = false;
    readerPrefs.ttsAutoAdvance = false;
    start(QStringLiteral("One.\nTwo.\nThree."));
    ASSERT_TRUE(waitFor([&] { return notifier->state().status == TtsStatus::playing; }));
    // Fetched from the host, as the platform side would do it. Each function is tested before use,
    // since calling an empty std::function throws.
    const std::optional<MediaCallbacks> controls = TtsAudioHandlerHost::callbacks();
    ASSERT_TRUE(controls && controls->onPause && controls->onPlay && controls->onSkipNext && controls->onSkipPrevious
                && controls->onStop);
    controls->onPause();
    EXPECT_TRUE(waitFor([&] { return notifier->state().status == TtsStatus::paused; }));
    // Pressed while paused: the index goes from 0 to 1, and the play that follows starts from
    // there.
    controls->onSkipNext();
    EXPECT_TRUE(waitFor([&] { return notifier->state().paragraphIdx == 1; })) << "no navigator: one paragraph on";
    controls->onPlay();
    EXPECT_TRUE(waitFor([&] { return notifier->state().status == TtsStatus::playing; }));
    int backs = 0;
    // The first argument is the move forward, left empty, and the second the move back. With it
    // installed, "previous" asks the reader for a chapter instead of stepping back one paragraph.
    notifier->setChapterNavigators({}, [&backs]() -> QCoro::Task<> {
        ++backs;
        co_return;
    });
    controls->onSkipPrevious();
    settleEvents();
    EXPECT_EQ(backs, 1) << "the reader's previous chapter";
    controls->onStop();
    EXPECT_TRUE(waitFor([&] { return notifier->state().status == TtsStatus::idle; }));
}

TEST_F(NotifierFixture, PauseResumeAndStopKeepWhatTheyShould)
{
    autoFinish = false;
    start(QStringLiteral("One.\nTwo.\nThree."));
    notifier->pause();
    settleEvents();
    settleUntil([&] { return notifier->state().status == TtsStatus::paused; });
    EXPECT_EQ(notifier->state().status, TtsStatus::paused);
    // A copy, not a reference, so that it keeps the count from before the resume.
    const QStringList before = engine().spoken;
    notifier->pause(); // nothing while paused
    settleEvents();
    settleUntil([&] { return notifier->state().status == TtsStatus::paused; });
    EXPECT_EQ(notifier->state().status, TtsStatus::paused);

    notifier->resume();
    settleEvents();
    settleUntil([&] { return notifier->state().status == TtsStatus::playing; });
    EXPECT_EQ(notifier->state().status, TtsStatus::playing);
    EXPECT_EQ(engine().spoken.size(), before.size() + 1) << "the interrupted paragraph is spoken again";

    notifier->setSpeed(1.5);
    // A count of two chapters that the stop has to clear. Of what is checked below, speed and the
    // novel's title outlive the stop; the chapter, its paragraphs and the sleep count do not.
    notifier->setSleepAfterChapters(2);
    settleEvents();
    notifier->stop();
    settleEvents();
    const TtsState &s = notifier->state();
    EXPECT_EQ(s.status, TtsStatus::idle);
    EXPECT_DOUBLE_EQ(s.speed, 1.5);
    EXPECT_EQ(s.novelTitle, QStringLiteral("Novel"));
    EXPECT_EQ(s.sleepChaptersLeft, 0);
    EXPECT_EQ(s.chapterIdx, -1);
    EXPECT_TRUE(s.paragraphs.isEmpty());
}

// The usage events speech reports, recorded for the whole test program (the service keeps the first backend).
QList<std::pair<QString, QVariantMap>> &analyticsEvents()
{
    // Static, because the recording backend stays in the service after the test that installed it.
    // The list is shared for the same reason, so a test clears it before it begins.
    static QList<std::pair<QString, QVariantMap>> events;
    struct Recording : AnalyticsBackend {
        void logEvent(const QString &name, const AnalyticsParams &params) override
        {
            QVariantMap map;
            for (const auto &[key, value] : params)
                map.insert(key, value);
            events.append({name, map});
        }
        void setUserId(const std::optional<QString> &) override {}
        void setUserProperty(const QString &, const std::optional<QString> &) override {}
    };
    AnalyticsService::instance().setBackendFactory([] { return std::make_unique<Recording>(); });
    AnalyticsService::instance().init();
    return events;
}

TEST_F(NotifierFixture, ListeningReportsItsLanguageItsStartAndItsStop)
{
    // This name hides the fixture's own `events`, so the flush and write records are not visible
    // in this test.
    auto &events = analyticsEvents();
    events.clear();
    autoFinish = false;
    // Set before the start so that the start event has to carry 1.25. The exact list of names
    // below also shows that a speed change sends no event of its own.
    notifier->setSpeed(1.25);
    settleEvents();
    start(QStringLiteral("One.\nTwo."), 4);
    settleUntil([&] { return notifier->state().status == TtsStatus::playing; });
    notifier->stop();
    settleEvents();
    settleUntil([&] { return !events.isEmpty() && events.last().first == QLatin1String("tts_stop"); });
    QStringList names;
    for (const auto &[name, params] : events)
        names << name;
    ASSERT_EQ(names, (QStringList{"tts_language", "tts_start", "tts_stop"}));
    const QVariantMap language = events[0].second;
    EXPECT_EQ(language.value("language").toString(), QStringLiteral("en"));
    EXPECT_EQ(language.value("source").toString(), QStringLiteral("auto"));
    const QVariantMap started = events[1].second;
    EXPECT_EQ(started.value("novel_key").toString(), QStringLiteral("novel-1"));
    EXPECT_EQ(started.value("chapter_idx").toInt(), 4);
    EXPECT_EQ(started.value("engine").toString(), QString::fromLatin1(engine().metaObject()->className()));
    EXPECT_FALSE(started.contains("voice")) << "no voice chosen";
    EXPECT_DOUBLE_EQ(started.value("speed").toDouble(), 1.25);
}

TEST(NowReading, TheChapterLineAndTheSpokenParagraphAsTheMediaSessionShowsThem)
{
    // 139 letters and a final z make exactly 140 characters, the longest snippet shown whole.
    const QString p140 = QString(139, QLatin1Char('a')) + QLatin1Char('z');
    // 138 letters, two spaces and a b make 141, one too many. The cut falls among the spaces,
    // which are dropped before the ellipsis, leaving 138 letters and the one sign.
    const QString p141 = QString(138, QLatin1Char('a')) + QStringLiteral("  b");
    struct Case {
        QString chapterTitle;
        int chapterIdx;
        QStringList paragraphs;
        int paragraphIdx;
        TtsNowReading expected;
    };
    // The rows cover a missing title, which becomes "Chapter 3" for index 2 because chapters are
    // shown counting from 1; the two lengths around the limit; and an index equal to the number of
    // paragraphs, which is where a finished chapter may stand and which gives an empty snippet.
    const QList<Case> cases{
        {QString(), 2, {QStringLiteral("Hello.")}, 0, {QStringLiteral("Chapter 3"), QStringLiteral("Novel"), QStringLiteral("Hello.")}},
        {QStringLiteral("The Gate"), 0, {p140}, 0, {QStringLiteral("The Gate"), QStringLiteral("Novel"), p140}},
        {QStringLiteral("The Gate"), 0, {p141}, 0,
         {QStringLiteral("The Gate"), QStringLiteral("Novel"), QString(138, QLatin1Char('a')) + QChar(0x2026)}},
        {QStringLiteral("End"), 4, {QStringLiteral("Only.")}, 1, {QStringLiteral("End"), QStringLiteral("Novel"), QString()}},
    };
    for (const Case &c : cases) {
        TtsState state;
        state.status = TtsStatus::playing;
        state.novelTitle = QStringLiteral("Novel");
        state.chapterTitle = c.chapterTitle;
        state.chapterIdx = c.chapterIdx;
        state.paragraphs = c.paragraphs;
        state.paragraphIdx = c.paragraphIdx;
        const TtsNowReading line = ttsNowReadingOf(state);
        EXPECT_EQ(line, c.expected) << line.title.toStdString() << " / " << line.snippet.toStdString();
    }
}

TEST_F(NotifierFixture, ARenameOrANewCoverWhileListeningReachesTheStateOnce)
{
    autoFinish = false;
    start(QStringLiteral("One.\nTwo."), 1, 0, QStringLiteral("The Gate"));
    ASSERT_TRUE(waitFor([&] { return notifier->state().status == TtsStatus::playing; }));
    int changes = 0;
    QObject::connect(notifier.get(), &TtsNotifier::stateChanged, [&] { ++changes; });
    // Hands back the values the state already has. No signal may follow, or each refresh from the
    // library would have its listeners update for nothing.
    notifier->updateNowPlayingMetadata(notifier->state().coverUrl, notifier->state().novelTitle);
    EXPECT_EQ(changes, 0) << "the values it already holds change nothing";

    // Cover and title change together and must come as one state change, not two.
    notifier->updateNowPlayingMetadata(QStringLiteral("file:///covers/n.png"), QStringLiteral("Renamed"));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(notifier->state().novelTitle, QStringLiteral("Renamed"));
    EXPECT_EQ(notifier->state().coverUrl, QStringLiteral("file:///covers/n.png"));
    EXPECT_EQ(notifier->state().chapterTitle, QStringLiteral("The Gate")) << "the chapter title stays";
    EXPECT_EQ(notifier->state().status, TtsStatus::playing);
    notifier->stop();
    settleEvents();
    EXPECT_EQ(notifier->state().novelTitle, QStringLiteral("Renamed")) << "a stop keeps the work's title";
}

TEST_F(NotifierFixture, APauseSendsTheHeldBackPushOnlyOnceThePausedPlaceIsWritten)
{
    autoFinish = false;
    start(QStringLiteral("One.\nTwo.\nThree."));
    ASSERT_TRUE(waitFor([&] { return notifier->state().status == TtsStatus::playing; }));
    // The start's own place write has to be over before the list is cleared; otherwise its record
    // could turn up later and be taken for that of the pause.
    settleUntil([&] { return events.contains(QStringLiteral("written 0")); });
    events.clear();
    // Closed only now, so the write it holds is the one the pause makes. The status turns to
    // paused without waiting for that write, while the push does wait.
    writeGate = TtsCompleter<bool>();
    notifier->pause();
    settleEvents();
    EXPECT_EQ(notifier->state().status, TtsStatus::paused);
    EXPECT_TRUE(events.isEmpty()) << "nothing is sent before the paused place is stored: " << events.join(", ").toStdString();
    writeGate->complete(true);
    settleUntil([&] { return events.size() >= 2; });
    EXPECT_EQ(events, (QStringList{QStringLiteral("written 0"), QStringLiteral("flush")}));
    writeGate.reset();
    notifier->stop();
    settleEvents();
}

// Traces the index. P0 has just ended and speech is on 1; a press 100 ms later counts from 0, so 0
// + 1 leaves it at 1. A second later the same rule no longer applies and 1 + 2 gives 3. Then 3 -
// 10 stops at 0, since there is no chapter before the first.
TEST_F(NotifierFixture, SkipsCountFromTheParagraphJustFinishedWithin350Ms)
{
    autoFinish = false;
    start(QStringLiteral("P0.\nP1.\nP2.\nP3.\nP4."));
    engine().spoken.clear();
    engine().finish(true); // P0 done, the loop is on P1
    settleEvents();
    clock.advance(std::chrono::milliseconds(100));
    notifier->skipParagraphs(1);
    settleEvents();
    settleUntil([&] { return notifier->state().paragraphIdx == 1; });
    EXPECT_EQ(notifier->state().paragraphIdx, 1) << "a quick press after the move counts from P0";
    clock.advance(std::chrono::milliseconds(1000));
    notifier->skipParagraphs(2);
    settleEvents();
    settleUntil([&] { return notifier->state().paragraphIdx == 3; });
    EXPECT_EQ(notifier->state().paragraphIdx, 3);
    notifier->skipParagraphs(-10);
    settleEvents();
    EXPECT_EQ(notifier->state().paragraphIdx, 0) << "back on chapter 0 stops at its first paragraph";
    EXPECT_EQ(notifier->state().status, TtsStatus::playing);
}

// "Next paragraph" on a chapter's last paragraph goes on to the next chapter's first, through the reader when it
// moves chapters for speech, else from the loader; at the book's end the paragraph read goes on, never again from
// its start.
TEST_F(NotifierFixture, NextPastTheLastParagraphBeginsTheNextChapter)
{
    autoFinish = false;
    // Answers for chapter 6 alone, so chapter 5 has a next one and chapter 6 has none.
    notifier->chapterLoader = [](int idx) -> QCoro::Task<std::optional<TtsChapterText>> {
        if (idx != 6)
            co_return std::nullopt;
        co_return TtsChapterText{QStringLiteral("Six one.\nSix two."), QStringLiteral("Six")};
    };
    start(QStringLiteral("P0.\nP1."), 5, 1);
    ASSERT_EQ(notifier->state().paragraphIdx, 1);
    // Takes the clock past the 350 ms in which a press still counts from the paragraph before, so
    // that the skip really starts at the last paragraph.
    clock.advance(std::chrono::milliseconds(1000));
    notifier->skipParagraphs(1);
    ASSERT_TRUE(waitFor([&] { return notifier->state().chapterIdx == 6; }));
    EXPECT_EQ(notifier->state().paragraphIdx, 0);

    // The last chapter: nothing after it, the paragraph is not started again.
    notifier->skipParagraphs(1);
    settleEvents();
    ASSERT_EQ(notifier->state().paragraphIdx, 1);
    // Noted before the press at the book's end. A larger count afterwards would mean that the last
    // paragraph had been begun again.
    const int spoken = int(engine().spoken.size());
    clock.advance(std::chrono::milliseconds(1000));
    notifier->skipParagraphs(1);
    settleEvents();
    EXPECT_EQ(notifier->state().chapterIdx, 6);
    EXPECT_EQ(notifier->state().paragraphIdx, 1);
    EXPECT_EQ(engine().spoken.size(), spoken) << "nothing was started again";

    // With the reader's navigator installed, the reader moves the chapter.
    int moves = 0;
    // Once the reader offers a move forward it is used instead of the loader, and the controller
    // does not change the chapter itself; only the call is counted.
    notifier->setChapterNavigators([&moves]() -> QCoro::Task<> {
        ++moves;
        co_return;
    }, {});
    notifier->skipParagraphs(1);
    settleEvents();
    EXPECT_EQ(moves, 1);
}

// Speech asked to start another novel's paragraph without its text fetches that novel's chapter, not the
// chapter of the same number of the novel it last spoke (whose reader loader it then passes by).
struct DirectFetchFixture : NotifierFixture {
    QList<std::pair<QString, int>> fetched;
    void moreDeps(TtsNotifierDeps &deps) override
    {
        // The key is built into the text, so the spoken words tell which novel was fetched.
        // Paragraph 1 of "novel-2" reads "novel-2 two.".
        deps.directFetch = [this](QString key, int idx) -> QCoro::Task<std::optional<TtsChapterText>> {
            fetched << std::pair{key, idx};
            co_return TtsChapterText{key + QStringLiteral(" one.\n") + key + QStringLiteral(" two."), QStringLiteral("Fetched")};
        };
    }
};

TEST_F(DirectFetchFixture, AParagraphOfAnotherNovelIsFetchedByThatNovelsKey)
{
    autoFinish = false;
    int loaderAsked = 0;
    // Still installed when the other novel is asked for. It takes a chapter number and no novel,
    // so an answer from it would be the wrong book's chapter 3.
    notifier->chapterLoader = [&loaderAsked](int) -> QCoro::Task<std::optional<TtsChapterText>> {
        ++loaderAsked;
        co_return TtsChapterText{QStringLiteral("Wrong novel."), QStringLiteral("Wrong")};
    };
    start(QStringLiteral("First novel."), 3);
    ASSERT_EQ(notifier->state().novelKey, QStringLiteral("novel-1"));
    notifier->stop();
    settleEvents();

    // The text is empty, which is what makes the controller fetch. The chapter number equals the
    // one spoken before, so only the key tells the two apart.
    TtsNotifier::StartArgs args{3, QString(), QString(), QString(), QStringLiteral("novel-2"), QStringLiteral("Other"), 1};
    notifier->startAtParagraph(std::move(args));
    ASSERT_TRUE(waitFor([&] { return notifier->state().novelKey == QStringLiteral("novel-2"); }));
    EXPECT_EQ(fetched, (QList<std::pair<QString, int>>{{QStringLiteral("novel-2"), 3}}));
    EXPECT_EQ(loaderAsked, 0) << "the reader's loader answers for the novel speech held";
    EXPECT_EQ(notifier->state().chapterTitle, QStringLiteral("Fetched"));
    ASSERT_TRUE(waitFor([&] { return !engine().spoken.isEmpty(); }));
    EXPECT_EQ(engine().spoken.last(), QStringLiteral("novel-2 two."));
}

// The chain runs through two ends. Chapter 5 ends, 1200 ms pass, chapter 6 is asked for and
// spoken; it ends too, 7 is asked for and refused, and the move stays pending from 6. The loader
// is thus asked exactly twice.
TEST_F(NotifierFixture, TheAutomaticMoveStartsTheNextChapterFromTheReadersLoader)
{
    QList<int> asked;
    notifier->chapterLoader = [&asked](int idx) -> QCoro::Task<std::optional<TtsChapterText>> {
        asked << idx;
        if (idx != 6)
            co_return std::nullopt;
        co_return TtsChapterText{QStringLiteral("Next one."), QStringLiteral("Six")};
    };
    start(QStringLiteral("Last words."), 5);
    ASSERT_TRUE(waitFor([&] { return notifier->state().chapterIdx == 6; }));
    EXPECT_GE(clock.monotonicMs(), 1200) << "the move waits 1.2 s at speed 1";
    EXPECT_EQ(notifier->state().chapterTitle, QStringLiteral("Six"));
    ASSERT_TRUE(waitFor([&] { return notifier->state().status == TtsStatus::idle && asked.size() == 2; }));
    EXPECT_EQ(engines.last()->spoken, (QStringList{"Last words.", "Next one."}));
    EXPECT_EQ(asked, (QList<int>{6, 7}));
    EXPECT_EQ(notifier->state().pendingAutoAdvanceFrom, 6) << "chapter 7 could not be had: the move stays pending";
}

// Each start fetches the three chapters after it: 5 gives 6, 7 and 8. Repeating it at once adds
// nothing, though the hand-off runs each time. After a start of 6 (7, 8, 9), starting 5 again
// fetches 6, 7 and 8 once more, so only the latest start is remembered.
TEST_F(NotifierFixture, TheNextChaptersAreFetchedAheadOncePerStartAndNotPastTheLast)
{
    autoFinish = false;
    start(QStringLiteral("Five."), 5);
    start(QStringLiteral("Five again."), 5);
    settleEvents();
    EXPECT_EQ(fetchedAhead, (QList<int>{6, 7, 8})) << "the same start twice fetches once";
    EXPECT_EQ(handedOff, (QList<int>{5, 5}));
    start(QStringLiteral("Six."), 6);
    start(QStringLiteral("Five once more."), 5);
    settleEvents();
    settleUntil([&] { return fetchedAhead == (QList<int>{6, 7, 8, 7, 8, 9, 6, 7, 8}); });
    EXPECT_EQ(fetchedAhead, (QList<int>{6, 7, 8, 7, 8, 9, 6, 7, 8}));

    // Not past the novel's last chapter, and a failure ends that prefetch.
    fetchedAhead.clear();
    // Twelve chapters have the indexes 0 to 11, so from chapter 9 only 10 and 11 are left. The
    // fetch of 11 throws before it is recorded, which leaves 10 in the list, and the failure is
    // logged with its index.
    chapterCount = 12;
    failAheadAt = 11;
    start(QStringLiteral("Nine."), 9);
    settleEvents();
    settleUntil([&] { return fetchedAhead == (QList<int>{10}); });
    EXPECT_EQ(fetchedAhead, (QList<int>{10}));
    EXPECT_TRUE(log.contains(QStringLiteral("chapter prefetch failed at 11: offline")));
    // Books are not fetched ahead.
    fetchedAhead.clear();
    // The key begins with "book:", which is how the controller tells a book from a novel here.
    TtsNotifier::StartArgs book{0, QStringLiteral("Section."), QString(), QString(), QStringLiteral("book:b1"), QString(), 0};
    notifier->startChapter(std::move(book));
    settleEvents();
    EXPECT_TRUE(fetchedAhead.isEmpty());
}

// Gives one plan after a set delay on the test clock.
class FixedPlanSource : public VoicePlanSource
{
public:
    FixedPlanSource(Clock &clock, std::shared_ptr<const ChapterVoicePlan> plan, int delayMs)
        : m_clock(clock), m_plan(std::move(plan)), m_delayMs(delayMs)
    {
    }
    // Read by a test through a raw pointer after the hub has taken ownership. That pointer is good
    // only until the hub is given another source.
    int calls = 0;
    QCoro::Task<std::shared_ptr<const ChapterVoicePlan>> planFor(int, std::function<bool(const QString &)>, QString, QString,
                                                                QStringList, TtsService *) override
    {
        ++calls;
        // A wait still out when the source goes ends with it, and then touches nothing of it.
        std::shared_ptr<const ChapterVoicePlan> plan = m_plan;
        // With a delay of 0 the plan is there without the clock moving, so a test can check the
        // first utterance directly after the start.
        if (m_delayMs > 0) {
            auto wait = m_clock.delay(std::chrono::milliseconds(m_delayMs), &m_alive);
            co_await wait;
        }
        co_return plan;
    }

private:
    // Passed along with the delay as the object the wait depends on, so destroying the source ends
    // a wait that is still out.
    QObject m_alive;
    Clock &m_clock;
    std::shared_ptr<const ChapterVoicePlan> m_plan;
    int m_delayMs;
};

// A planner that fails.
class FailingPlanSource : public VoicePlanSource
{
public:
    QCoro::Task<std::shared_ptr<const ChapterVoicePlan>> planFor(int, std::function<bool(const QString &)>, QString, QString,
                                                                QStringList, TtsService *) override
    {
        // The co_return after it is never reached, but it makes this function a coroutine. The
        // exception is therefore kept in the task and met where the plan is awaited, instead of
        // leaving the call itself.
        throw std::runtime_error("the cast table is locked");
        co_return std::shared_ptr<const ChapterVoicePlan>();
    }
};

// A failing voice plan is logged with its stack, and the chapter is spoken by the narrator alone.
TEST_F(NotifierFixture, AFailingVoicePlanIsLoggedWithItsStackAndTheChapterStaysSingleVoice)
{
    plans.setSource(std::make_unique<FailingPlanSource>());
    autoFinish = false;
    start(QStringLiteral("\"Run,\" she said."));
    ASSERT_TRUE(waitFor([&] { return notifier->state().status == TtsStatus::playing; }));
    EXPECT_EQ(engine().spoken, QStringList{QStringLiteral("\"Run,\" she said.")});
    EXPECT_EQ(plans.currentPlan(), nullptr);
    const QStringList lines = log.lines();
    // The message and its stack are one log entry with a line break inside. Finding the message
    // with its break, and then an entry longer than that, shows that something follows it.
    const auto line = std::find_if(lines.begin(), lines.end(), [](const QString &l) {
        return l.contains(QStringLiteral("[TtsNotifier] voice plan failed: the cast table is locked\n"));
    });
    ASSERT_NE(line, lines.end()) << lines.join(u'|').toStdString();
    EXPECT_GT(line->size(), QStringLiteral("[TtsNotifier] voice plan failed: the cast table is locked\n").size())
        << "the stack follows the line break";
}

// Follows one plan through all it touches: the order of the utterances, the speaker published for
// each, the word positions, pause and resume, a new engine, and the stop, which clears both plan
// and speaker.
TEST_F(NotifierFixture, AMultiVoiceParagraphIsSpokenUtteranceByUtteranceAndItsSpeakersPublished)
{
    const QString quoted = QStringLiteral("\"Run,\" she said.");
    auto plan = std::make_shared<ChapterVoicePlan>();
    const TtsVoiceOverride anna{3, std::nullopt, 1.1, 0.9};
    // Start and end offsets into the paragraph, the end not included. The quote with its marks is
    // 0 to 6; the space, "she said" and the full stop are 6 to 16. The third run, 16 to 16, is
    // empty and must not be spoken. The second paragraph is one narrator run over all of "Plain.".
    plan->paragraphs = {{VoicedSegment{0, 6, SegmentKind::quote, 4, QStringLiteral("anna"), anna},
                         VoicedSegment{6, 16, SegmentKind::narration, -1, QStringLiteral("narrator"), std::nullopt},
                         VoicedSegment{16, 16, SegmentKind::narration, -1, QStringLiteral("narrator"), std::nullopt}},
                        {VoicedSegment{0, 6, SegmentKind::narration, -1, QStringLiteral("narrator"), std::nullopt}}};
    plan->names.insert(QStringLiteral("anna"), QStringLiteral("Anna"));
    auto owned = std::make_unique<FixedPlanSource>(clock, plan, 0);
    // Taken before the move, because `owned` is empty afterwards and the number of calls is needed
    // later.
    FixedPlanSource *source = owned.get();
    plans.setSource(std::move(owned));
    QList<std::optional<TtsSpeaker>> speakers;
    // Notes the speaker at each change, so last() is the one published for the utterance now being
    // spoken.
    QObject::connect(&plans, &VoicePlanHub::speakerChanged, [&] { speakers << plans.speaker(); });

    autoFinish = false;
    readerPrefs.ttsWordHighlight = true;
    start(quoted + QStringLiteral("\nPlain."));
    EXPECT_EQ(plans.currentPlan(), plan) << "the plan is published for the player screens";
    ASSERT_EQ(engine().spoken, QStringList{QStringLiteral("\"Run,\"")});
    ASSERT_TRUE(speakers.last().has_value());
    EXPECT_EQ(speakers.last()->name, QStringLiteral("Anna"));
    EXPECT_EQ(speakers.last()->qid, 4);
    EXPECT_TRUE(speakers.last()->inDialogue);
    // The speaker changes from Anna to the narrator here, so the next utterance comes after a
    // pause of at least 120 ms, which is why this needs a wait that moves the clock.
    engine().finish(true);
    ASSERT_TRUE(waitFor([&] { return engine().spoken.size() == 2; }));
    EXPECT_GE(clock.monotonicMs(), 120) << "a change of speaker takes a breath";
    EXPECT_EQ(engine().spoken.last(), QStringLiteral("she said.")) << "the empty run is dropped";
    EXPECT_TRUE(speakers.last()->isNarrator());
    // The utterance's words are counted among the paragraph's, and an engine's index past them stays inside.
    for (const auto &[eventIndex, published] : {std::pair{1, 2}, std::pair{5, 2}, std::pair{0, 1}}) {
        // One word, "run", comes before this utterance, so 1 is added to the engine's index: 0
        // gives 1 and 1 gives 2. An index of 5 is past the two words of "she said." and is held at
        // the last one, which gives 2 as well.
        engine().word(QStringLiteral("she said."), eventIndex);
        ASSERT_TRUE(notifier->wordPosition().has_value());
        EXPECT_EQ(notifier->wordPosition()->words, (QStringList{"run", "she", "said"}));
        EXPECT_EQ(notifier->wordPosition()->wordIndex, published) << "engine index " << eventIndex;
    }

    // A pause keeps the utterance: the resume speaks it again, not the whole paragraph.
    notifier->pause();
    settleEvents();
    notifier->resume();
    ASSERT_TRUE(waitFor([&] { return engine().spoken.size() == 3; }));
    EXPECT_EQ(engine().spoken.last(), QStringLiteral("she said."));
    engine().finish(true);
    ASSERT_TRUE(waitFor([&] { return engine().spoken.size() == 4; }));
    EXPECT_EQ(engine().spoken.last(), QStringLiteral("Plain.")) << "one narrator segment: spoken as written";
    EXPECT_FALSE(speakers.last()->inDialogue);
    // A new engine gets a plan cast for it.
    EXPECT_EQ(source->calls, 1);
    // A plan is made for the voices of one engine, so the one in use is asked for again when the
    // engine changes; the count goes from 1 to 2.
    notifier->reloadEngine();
    ASSERT_TRUE(waitFor([&] { return source->calls == 2; }));

    notifier->stop();
    settleEvents();
    EXPECT_EQ(plans.currentPlan(), nullptr);
    EXPECT_FALSE(plans.speaker().has_value());

    // A plan slower than two seconds leaves the chapter in one voice.
    plans.setSource(std::make_unique<FixedPlanSource>(clock, plan, 2500));
    autoFinish = true;
    TtsNotifier::StartArgs args{1, quoted, QString(), QString(), QStringLiteral("novel-1"), QStringLiteral("Novel"), 0};
    notifier->startChapter(std::move(args));
    // The plan would come after 2500 ms and the controller waits for 2000. The quoted paragraph is
    // therefore spoken whole, with its marks and in one utterance, and no plan is published.
    ASSERT_TRUE(waitFor([&] { return engines.last()->spoken.contains(quoted); }));
    EXPECT_EQ(plans.currentPlan(), nullptr);
}

TEST_F(NotifierFixture, TheLastKnownChapterLeavesTheMovePending)
{
    // Six chapters have the indexes 0 to 5, so the chapter started below is the last. The loader
    // would answer for any number; that it is never asked shows that the count is looked at first.
    chapterCount = 6;
    int asked = 0;
    notifier->chapterLoader = [&asked](int) -> QCoro::Task<std::optional<TtsChapterText>> {
        ++asked;
        co_return TtsChapterText{QStringLiteral("More."), QString()};
    };
    start(QStringLiteral("The end."), 5);
    ASSERT_TRUE(waitFor([&] { return notifier->state().status == TtsStatus::idle && notifier->state().pendingAutoAdvanceFrom == 5; }));
    settleEvents();
    EXPECT_EQ(asked, 0) << "no chapter 6 is asked for";
    EXPECT_EQ(notifier->state().chapterIdx, 5);
    // The count grew: a retry moves on.
    chapterCount = 7;
    // The count is read again for the retry. It is 7 by now, so chapter 6 exists and the loader is
    // asked for it.
    notifier->resumePendingAutoAdvance();
    ASSERT_TRUE(waitFor([&] { return notifier->state().chapterIdx == 6; }));
}

TEST_F(NotifierFixture, AnUnavailableNextChapterStaysPendingAndResumeRetriesIt)
{
    bool available = false;
    // Declining, not failing: an empty answer says that the chapter cannot be had now. The move
    // stays pending from chapter 0.
    notifier->chapterLoader = [&available](int) -> QCoro::Task<std::optional<TtsChapterText>> {
        if (!available)
            co_return std::nullopt;
        co_return TtsChapterText{QStringLiteral("Found."), QString()};
    };
    start(QStringLiteral("Only."), 0);
    ASSERT_TRUE(waitFor([&] { return notifier->state().status == TtsStatus::idle && log.contains(QStringLiteral("declined")); }));
    EXPECT_EQ(notifier->state().pendingAutoAdvanceFrom, 0);
    available = true;
    // At rest with a move pending there is no paragraph to go on with, so resuming tries the move
    // again.
    notifier->resume();
    ASSERT_TRUE(waitFor([&] { return notifier->state().chapterIdx == 1; }));
}

TEST_F(NotifierFixture, SleepTimersStopPlayback)
{
    autoFinish = false;
    bool hookRan = false;
    notifier->sleepTimerHook = [&hookRan]() -> QCoro::Task<> {
        hookRan = true;
        co_return;
    };
    start(QStringLiteral("One.\nTwo."));
    // 3000 ms are set and 1000 pass, so 2000 must be left. The next wait allows 2500, enough for
    // the timer to run out, after which the hook has run and the state holds no timer.
    notifier->setSleepTimer(std::chrono::milliseconds(3000));
    settleEvents();
    settleUntil([&] { return notifier->state().hasSleepTimer(); });
    EXPECT_TRUE(notifier->state().hasSleepTimer());
    clock.advance(std::chrono::milliseconds(1000));
    settleEvents();
    settleUntil([&] { return notifier->state().sleepTimerRemaining == std::chrono::milliseconds(2000); });
    EXPECT_EQ(notifier->state().sleepTimerRemaining, std::chrono::milliseconds(2000));
    ASSERT_TRUE(waitFor([&] { return notifier->state().status == TtsStatus::idle; }, 2500));
    EXPECT_TRUE(hookRan);
    EXPECT_FALSE(notifier->state().hasSleepTimer());

    // A chapter count stops at that chapter's end instead of moving on.
    engines.last()->autoFinish = true;
    // Ends the utterance that the first half left open. The engine's own `autoFinish` is set
    // because the fixture's flag only reaches engines that are still to be made.
    engines.last()->finish(true);
    // Has an answer for every chapter, so a missing text can never be the reason that speech
    // stops; only the chapter count can.
    notifier->chapterLoader = [](int) -> QCoro::Task<std::optional<TtsChapterText>> {
        co_return TtsChapterText{QStringLiteral("More."), QString()};
    };
    start(QStringLiteral("A.\nB."), 2);
    notifier->setSleepAfterChapters(1);
    settleEvents();
    ASSERT_TRUE(waitFor([&] { return notifier->state().status == TtsStatus::idle; }));
    // Longer than the 1.2 s that an automatic move waits, so a move that was still on its way
    // would have shown itself.
    pumpClockFor(clock, 2000, 100);
    EXPECT_EQ(notifier->state().chapterIdx, -1) << "stopped, not advanced";
    ASSERT_FALSE(credited.isEmpty());
    // Chapter 3 came from the loader, and its text "More." is one word.
    EXPECT_EQ(credited.last(), (std::tuple{QStringLiteral("novel-1"), 3, 1})) << "the chapter the sleep stops at counts too";
}

// Speed 5 is held at 3 and pitch 2.5 at 2, and the held values are the ones stored and sent on.
// The voice is kept as name and locale joined by a bar, while the language taken from it is
// written with a hyphen: en_GB becomes en-GB.
TEST_F(NotifierFixture, SettingsAreClampedStoredAndSentToTheEngine)
{
    start(QStringLiteral("One."));
    notifier->setSpeed(5);
    notifier->setPitch(2.5);
    notifier->setDeviceVoice(QStringLiteral("Anna"), QStringLiteral("en_GB"));
    settleEvents();
    settleUntil([&] { return qFuzzyCompare(notifier->state().speed, 3.0); });
    EXPECT_DOUBLE_EQ(notifier->state().speed, 3.0);
    EXPECT_DOUBLE_EQ(notifier->state().pitch, 2.0);
    EXPECT_EQ(notifier->state().voiceName, QStringLiteral("Anna|en_GB"));
    EXPECT_EQ(notifier->state().language, QStringLiteral("en-GB"));
    ASSERT_EQ(writes.size(), 3);
    EXPECT_EQ(writes[0].speed, 3.0);
    EXPECT_EQ(writes[1].pitch, 2.0);
    EXPECT_EQ(writes[2].voice, QStringLiteral("Anna|en_GB"));
    EXPECT_EQ(writes[2].language, QStringLiteral("en-GB"));
    EXPECT_TRUE(engine().settings.contains(QStringLiteral("speed:3")));

    // An empty name clears the chosen voice. The locale passed with it is not taken over, so fr-FR
    // leaves no trace in the state.
    notifier->setDeviceVoice(QString(), QStringLiteral("fr-FR"));
    settleEvents();
    settleUntil([&] { return notifier->state().voiceName == QString(); });
    EXPECT_EQ(notifier->state().voiceName, QString());
    EXPECT_EQ(notifier->state().language, QStringLiteral("en-GB")) << "an empty voice keeps the language";
    EXPECT_EQ(engine().settings.last(), QStringLiteral("voice:"));
}

TEST_F(NotifierFixture, OneOffTextsPauseOrEndTheChapterAsTheirKindSays)
{
    autoFinish = false;
    // A preview pauses the chapter and speaks the sample in the override's voice; the chapter stays paused.
    start(QStringLiteral("One.\nTwo."));
    ASSERT_EQ(notifier->state().status, TtsStatus::playing);
    // The blanks around the sample are dropped. The override's own speed must not be left on the
    // engine, which still belongs to the paused chapter.
    notifier->previewVoice(QStringLiteral("  Hello there.  "), TtsVoiceOverride{std::nullopt, QStringLiteral("Anna|en_US"), 1.1, 0.9});
    settleEvents();
    settleUntil([&] { return notifier->state().status == TtsStatus::paused; });
    EXPECT_EQ(notifier->state().status, TtsStatus::paused);
    EXPECT_EQ(engine().spoken.last(), QStringLiteral("Hello there."));
    EXPECT_FALSE(engine().settings.contains(QStringLiteral("speed:0.9"))) << "a paused chapter's engine keeps its settings";
    notifier->stopPreview();
    settleEvents();
    settleUntil([&] { return notifier->state().status == TtsStatus::paused; });
    EXPECT_EQ(notifier->state().status, TtsStatus::paused);

    // A selected passage ends the chapter, then speaks with the state's settings.
    notifier->setSpeed(1.5);
    settleEvents();
    // Cleared so that a speed found below was sent for the passage and not left from the change
    // just before it.
    engine().settings.clear();
    notifier->speakSnippet(QStringLiteral("A passage."));
    settleEvents();
    settleUntil([&] { return notifier->state().status == TtsStatus::idle; });
    EXPECT_EQ(notifier->state().status, TtsStatus::idle);
    EXPECT_EQ(notifier->state().chapterIdx, -1);
    EXPECT_EQ(engine().spoken.last(), QStringLiteral("A passage."));
    EXPECT_TRUE(engine().settings.contains(QStringLiteral("speed:1.5")));

    // A word is said a little slower in the given language.
    engine().settings.clear();
    // Language first, then speed, ahead of the word itself. The speed is 0.9 although the state
    // holds 1.5, so a word does not follow the listener's pace.
    notifier->pronounce(QStringLiteral("ephemeral"), QStringLiteral("en-GB"));
    settleEvents();
    settleUntil([&] { return engine().spoken.last() == QStringLiteral("ephemeral"); });
    EXPECT_EQ(engine().spoken.last(), QStringLiteral("ephemeral"));
    EXPECT_EQ(engine().settings.mid(0, 2), (QStringList{QStringLiteral("language:en-GB"), QStringLiteral("speed:0.9")}));

    // Empty texts do nothing.
    const qsizetype spoken = engine().spoken.size();
    notifier->speakSnippet(QStringLiteral("   "));
    notifier->previewVoice(QString(), TtsVoiceOverride{});
    notifier->pronounce(QStringLiteral("\n"), QString());
    notifier->speakAside(QString(), QStringLiteral("en"));
    settleEvents();
    settleUntil([&] { return engine().spoken.size() == spoken; });
    EXPECT_EQ(engine().spoken.size(), spoken);
}

TEST_F(NotifierFixture, WithoutAnySynthesiserSpeakingRaisesTheNoVoicePromptOnce)
{
    // Early enough although SetUp() has run, because no engine is asked for until speech starts.
    noSystemVoice = true;
    int prompts = 0;
    QObject::connect(notifier.get(), &TtsNotifier::noVoicePrompt, [&prompts] { ++prompts; });
    start(QStringLiteral("Hello there."));
    ASSERT_TRUE(waitFor([&] { return notifier->noVoicePromptCount() == 1; }));
    EXPECT_EQ(prompts, 1);
    EXPECT_EQ(notifier->state().status, TtsStatus::idle);
    EXPECT_EQ(notifier->state().chapterIdx, 0) << "the chapter stays in the state";
    // There is still a service to ask in this state: one whose kind says that there is no voice.
    // The chapter is kept, so the player has something to show beside the prompt.
    EXPECT_EQ(notifier->service()->kind(), TtsService::Kind::noVoice);
}

TEST_F(NotifierFixture, WordEventsOfTheSpokenParagraphArePublished)
{
    autoFinish = false;
    readerPrefs.ttsWordHighlight = true;
    start(QStringLiteral("Alpha beta.\nGamma delta."));
    engine().spoken.clear();
    engine().finish(true);
    settleEvents();
    settleUntil([&] { return engine().spoken == QStringList{"Gamma delta."}; });
    ASSERT_EQ(engine().spoken, QStringList{"Gamma delta."});
    EXPECT_TRUE(engine().wordEventsEnabled());
    // An event carries the text of its utterance, and that text is compared with what is being
    // spoken now. "Alpha beta." belongs to the paragraph before, so its index must not mark a word
    // in this one.
    engine().word(QStringLiteral("Alpha beta."), 0); // a late event of the paragraph before
    EXPECT_FALSE(notifier->wordPosition().has_value());
    // Index 1 is "delta", the second word. The pause below then takes the position away, so that
    // no word stays marked while nothing is heard.
    engine().word(QStringLiteral("Gamma delta."), 1);
    ASSERT_TRUE(notifier->wordPosition().has_value());
    EXPECT_EQ(notifier->wordPosition()->paragraphIdx, 1);
    EXPECT_EQ(notifier->wordPosition()->wordIndex, 1);
    notifier->pause();
    settleEvents();
    settleUntil([&] { return !(notifier->wordPosition().has_value()); });
    EXPECT_FALSE(notifier->wordPosition().has_value());
}

TEST_F(NotifierFixture, ReloadEngineRebindsAndGoesOnPlaying)
{
    autoFinish = false;
    start(QStringLiteral("One.\nTwo."));
    QPointer<FakeEngine> first = &engine();
    notifier->reloadEngine();
    ASSERT_TRUE(waitFor([&] { return engines.size() == 2 && notifier->state().status == TtsStatus::playing; }));
    EXPECT_EQ(engines.last()->spoken, QStringList{"One."}) << "the new engine goes on with the paragraph";
    settleEvents();
    // Qt keeps deferred deletions back until control returns to the event loop they were posted
    // from. Sending them here by hand makes the old engine go now, and the QPointer turns null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull()) << "the old engine was disposed and released";
}

// The name is the same as the id. With an empty list of languages value(0) gives an empty string
// instead of failing, so such a voice has no main language.
InstalledModel installed(const QString &id, const QStringList &languages, const QString &dir)
{
    InstalledModel m;
    m.id = id;
    m.name = id;
    m.language = languages.value(0);
    m.storedLanguages = languages;
    m.localPath = dir;
    return m;
}

TEST(EngineFactory, PreferencesAndInstalledVoicesChooseTheEngineAndExplainFallbacks)
{
    // Registry order: the multilingual voice was used more recently than the Japanese-only one.
    QStringList thirtyOne = supertonicLanguageCodes();
    // The order is part of the test. "multi" comes before "kana-ja", yet a Japanese text is
    // expected to choose "kana-ja": a voice made for the one language wins over a more recent one
    // that covers many.
    QList<InstalledModel> registry = {installed("amy-en", {"en"}, "/m/amy"), installed("multi", thirtyOne, "/m/multi"),
                                      installed("kana-ja", {"ja"}, "/m/kana"), installed("gone", {"en"}, "/m/gone")};
    struct Case {
        std::optional<TtsPrefsView> prefs;
        std::optional<QString> language;
        bool hasSystem;
        TtsService::Kind kind;
        QString offlineId; // the offline voice chosen, "" for none
        std::optional<QString> reason;
    };
    const TtsPrefsView offlineAmy{TtsPreferredEngine::offline, "amy-en"};
    // One row for each way to a voice. An unknown engine word falls back to the device; an empty
    // or unknown id gives no_active_model; "en-GB" fits a voice for "en"; Japanese switches to
    // another installed voice; Swahili has none and goes to the device. The last row has no system
    // voice and therefore uses an installed one.
    const QList<Case> cases = {
        {std::nullopt, "en-US", true, TtsService::Kind::device, "", std::nullopt},
        {TtsPrefsView{ttsPreferredEngineParse("cloud"), ""}, "en-US", true, TtsService::Kind::device, "", std::nullopt},
        {TtsPrefsView{TtsPreferredEngine::offline, ""}, "en-US", true, TtsService::Kind::device, "", QString("no_active_model")},
        {TtsPrefsView{TtsPreferredEngine::offline, "nope"}, "en-US", true, TtsService::Kind::device, "", QString("no_active_model")},
        {offlineAmy, "en-GB", true, TtsService::Kind::offline, "amy-en", std::nullopt},
        {offlineAmy, std::nullopt, true, TtsService::Kind::offline, "amy-en", std::nullopt},
        {offlineAmy, "ja-JP", true, TtsService::Kind::offline, "kana-ja", QString("language_switched")},
        {offlineAmy, "sw-KE", true, TtsService::Kind::device, "", QString("language_mismatch")},
        {TtsPrefsView{TtsPreferredEngine::offline, "gone"}, "en-US", true, TtsService::Kind::device, "", QString("model_corrupted")},
        {TtsPrefsView{TtsPreferredEngine::device, ""}, "ja-JP", false, TtsService::Kind::offline, "kana-ja", QString("no_system_tts")},
    };
    for (const Case &c : cases) {
        QStringList removed;
        TtsInstalledVoices voices;
        voices.get = [&registry](QString id) -> QCoro::Task<std::optional<InstalledModel>> {
            for (const InstalledModel &m : registry)
                if (m.id == id)
                    co_return InstalledModel(m);
            co_return std::nullopt;
        };
        voices.list = [&registry]() -> QCoro::Task<QList<InstalledModel>> { co_return QList<InstalledModel>(registry); };
        // Only notes the id; the registry itself is left alone, so every row sees the same four
        // voices.
        voices.unregister = [&removed](QString id) -> QCoro::Task<> {
            removed << id;
            co_return;
        };
        // Makes one voice's folder missing. Choosing that voice gives model_corrupted, and it is
        // the only row in which a voice is taken out of the registry.
        voices.dirExists = [](const QString &dir) { return dir != QLatin1String("/m/gone"); };
        TtsEngineFactory factory([c]() -> QCoro::Task<std::optional<TtsPrefsView>> { co_return std::optional<TtsPrefsView>(c.prefs); },
                                 [c]() -> QCoro::Task<std::unique_ptr<TtsService>> {
                                     if (!c.hasSystem)
                                         co_return std::unique_ptr<TtsService>();
                                     co_return std::unique_ptr<TtsService>(std::make_unique<FakeEngine>());
                                 },
                                 voices);
        std::optional<TtsResolution> resolution;
        // Has no captures; all it needs comes in as parameters. Parameters are copied into the
        // coroutine's frame, while captures stay in the lambda object, which may be gone before
        // the coroutine ends. The result goes out through the pointer, so `resolution` has to
        // outlive the run.
        auto run = [](TtsEngineFactory *f, std::optional<QString> language, std::optional<TtsResolution> *out) -> QCoro::Task<> {
            auto task = f->resolveWith(language);
            *out = co_await task;
        };
        run(&factory, c.language, &resolution);
        settleEvents();
        const std::string label = c.language.value_or("none").toStdString() + " " + c.reason.value_or("-").toStdString();
        ASSERT_TRUE(resolution.has_value()) << label;
        EXPECT_EQ(resolution->service->kind(), c.kind) << label;
        EXPECT_EQ(resolution->reason, c.reason) << label;
        // The id is compared only when an offline engine was chosen. For the other kinds the cast
        // gives null and the check on kind() above has already decided the row.
        if (auto *offline = dynamic_cast<UnavailableOfflineEngine *>(resolution->service.get()))
            EXPECT_EQ(offline->model().id, c.offlineId) << label;
        EXPECT_EQ(removed, c.reason == QLatin1String("model_corrupted") ? QStringList{"gone"} : QStringList()) << label;
    }
}

TEST(EngineFactory, AnInstalledVoiceThisBuildCannotRunSaysSoAndSpeaksNothing)
{
    LogCapture log;
    UnavailableOfflineEngine engine(installed("amy-en", {"en"}, "/m/amy"));
    // Each attempt throws, so a caller can never take silence for speech, but the reason is logged
    // only the first time; otherwise every paragraph would add the same line.
    EXPECT_THROW(runTask(engine.speakAndWait(QStringLiteral("Hello."))), TtsNoVoiceException);
    EXPECT_THROW(runTask(engine.speakAndWait(QStringLiteral("Again."))), TtsNoVoiceException);
    EXPECT_EQ(log.lines().filter(QStringLiteral("not available on this build")).size(), 1);
}

} // namespace
