#include "core/logging/log.h"
#include "core/desktop/screen_services.h"
#include "core/ads/ads_frequency_guard.h"
#include "core/ads/interstitial_flow.h"
#include "features/cultivation/seams/cultivation_tracker.h"
#include "core/config/preference_store.h"
#include "core/router/launch_resume.h"
#include "core/router/route_table.h"
#include "core/shortcuts/shortcut_bindings_notifier.h"
#include "features/byo/data/byo_keep_alive.h"
#include "features/reader/domain/chapter_parse.h"
#include "core/state/app_scope.h"
#include "core/database/app_database.h"
#include "core/database/database_service.h"
#include "core/storage/app_paths.h"
#include "core/storage/book_storage.h"
#include "shared/components/ui_switches.h"
#include "core/storage/reader_background_storage.h"
#include "features/reader/screen/chapter_end_note.h"
#include "features/reader/screen/reader_battery.h"
#include "features/reader/screen/reader_screen_controller.h"
#include "shared/navigation/navigation_requests.h"
#include "features/reader/screen/reader_wpm.h"
#include "features/reader/surfaces/paragraph/search_match_marks.h"
#include "features/reader/surfaces/continuous/continuous_reader_column.h"
#include "support/run_task.h"
#include "support/fake_clock.h"
#include "support/temp_data_dir.h"
#include "support/wait_until.h"
#include "features/reader_screen/fake_reader_session.h"
#include "l10n/localizations.h"

#include <QCoreApplication>
#include "core/platform/signal_wait.h"
#include <QTimer>
#include <stdexcept>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

struct NullWakeLock final : ReaderWakeLock {
    void acquire(const void *) override { ++held; }
    void release(const void *) override { --held; }
    int held = 0;
};

class ReaderScreenControllerTest : public ::testing::Test
{
protected:
    ReaderScreenControllerTest()
    {
        auto clock = std::make_unique<FakeClock>();
        m_clock = clock.get();
        m_scope.scope().set<Clock>(std::move(clock));
        m_session = std::make_shared<FakeReaderSession>();
    }

    // A screen over the fake session; `args` as the route gives them.
    std::unique_ptr<ReaderScreenController> open(QVariantMap args = {}, ReaderPrefs prefs = {})
    {
        if (!args.contains("novelKey") && !args.contains("bookKey"))
            args.insert("novelKey", "n1");
        auto c = std::make_unique<ReaderScreenController>();
        c->setArgs(args);
        c->setSession(m_session);
        c->setSpeech(&m_speech);
        c->setWakeLock(&m_lock);
        c->setPrefs(prefs);
        c->fontSizeWriter = [this](double size) { m_fontWrites.append(size); };
        c->start();
        return c;
    }
    void frame() { QCoreApplication::processEvents(); }
    void speech(ReaderSpeechState::Status status, QString key, int chapter)
    {
        m_speech.setState({status, std::move(key), chapter, 0});
    }

    TempDataDir m_data;
    ScopedAppScope m_scope;
    FakeClock *m_clock = nullptr;
    std::shared_ptr<FakeReaderSession> m_session;
    ReaderSpeech m_speech;
    NullWakeLock m_lock;
    QList<double> m_fontWrites;
};

TEST_F(ReaderScreenControllerTest, BarsHideAfterThreeSecondsHoverShowsThemAndEscapeLeavesSecond)
{
    auto c = open();
    m_session->showChapter(3);
    EXPECT_TRUE(c->bars()->shown());
    EXPECT_EQ(c->bars()->topBarY(), 0);
    m_clock->advance(2999ms);
    EXPECT_TRUE(c->bars()->visible());
    m_clock->advance(1ms);
    EXPECT_FALSE(c->bars()->visible());
    EXPECT_EQ(c->bars()->topBarY(), -120);
    EXPECT_EQ(c->bars()->bottomBarY(), -180);

    c->bars()->onHover(97, 800); // mid-view: nothing
    EXPECT_FALSE(c->bars()->visible());
    c->bars()->onHover(96, 800); // the top zone's edge
    EXPECT_TRUE(c->bars()->visible());
    m_clock->advance(3s);
    c->bars()->onHover(680, 800); // height - 120
    EXPECT_TRUE(c->bars()->visible());
    // The pointer rests over the bottom bar: the bars still hide after three seconds, and the hover the window
    // repeats at the same place after each frame is no move, so they stay hidden until the pointer moves.
    m_clock->advance(3s);
    EXPECT_FALSE(c->bars()->visible());
    c->bars()->onHover(680, 800);
    EXPECT_FALSE(c->bars()->visible());
    c->bars()->onHover(680, 800, 12); // along the bar
    EXPECT_TRUE(c->bars()->visible());
    // While the pointer is on a bar the bars stay, however long it rests; they hide three seconds after it left.
    c->bars()->setPointerOver(true);
    m_clock->advance(10s);
    EXPECT_TRUE(c->bars()->visible());
    c->bars()->setPointerOver(false);
    m_clock->advance(2999ms);
    EXPECT_TRUE(c->bars()->visible());
    m_clock->advance(1ms);
    EXPECT_FALSE(c->bars()->visible());
    // Hidden, with the pointer moving over the speech bar at the bottom: nothing slides in under it.
    c->bars()->setPointerOver(true);
    c->bars()->onHover(760, 800, 40);
    EXPECT_FALSE(c->bars()->visible());
    c->bars()->setPointerOver(false);
    c->bars()->onHover(760, 800, 44);
    EXPECT_TRUE(c->bars()->visible());

    QSignalSpy leave(c.get(), &ReaderScreenController::leaveRequested);
    EXPECT_TRUE(c->handleKey(Qt::Key_Escape, Qt::NoModifier, false, false));
    EXPECT_FALSE(c->bars()->visible());
    EXPECT_EQ(leave.count(), 0);
    EXPECT_TRUE(c->handleKey(Qt::Key_Escape, Qt::NoModifier, false, false));
    EXPECT_EQ(leave.count(), 1);

    // Pinned for a screen reader: the bars stay whatever the flag says, and no timer runs.
    c->setScreenReader(true);
    EXPECT_TRUE(c->bars()->shown());
    EXPECT_EQ(c->bars()->topBarY(), 0);
    c->bars()->show();
    EXPECT_FALSE(c->bars()->hideTimerActive());
}

TEST_F(ReaderScreenControllerTest, KeysRunTheReaderActions)
{
    ReaderPrefs prefs;
    prefs.fontSize = 60;
    auto c = open({}, prefs);
    m_session->showChapter(4);
    QSignalSpy nav(c.get(), &ReaderScreenController::navCommand);
    QSignalSpy goTo(c.get(), &ReaderScreenController::goToChapterDialogRequested);

    EXPECT_TRUE(c->handleKey(Qt::Key_Space, Qt::NoModifier, false, false));
    EXPECT_TRUE(c->handleKey(Qt::Key_Space, Qt::ShiftModifier, false, false));
    EXPECT_TRUE(c->handleKey(Qt::Key_Down, Qt::NoModifier, true, false)); // page and step keys repeat
    ASSERT_EQ(nav.count(), 3);
    EXPECT_EQ(nav.at(0).at(0).toString(), "forward");
    EXPECT_EQ(nav.at(1).at(0).toString(), "back");
    EXPECT_EQ(nav.at(2).at(0).toString(), "stepForward");
    // Typing in a text field never reaches the reader.
    EXPECT_FALSE(c->handleKey(Qt::Key_Right, Qt::NoModifier, false, true));
    EXPECT_EQ(nav.count(), 3);
    // Ctrl+G held down opens the dialog once.
    c->handleKey(Qt::Key_G, Qt::ControlModifier, false, false);
    c->handleKey(Qt::Key_G, Qt::ControlModifier, true, false);
    ASSERT_EQ(goTo.count(), 1);
    EXPECT_EQ(goTo.at(0).at(0).toInt(), 5);
    EXPECT_EQ(goTo.at(0).at(1).toInt(), 250);

    c->handleKey(Qt::Key_Equal, Qt::ControlModifier, false, false);
    prefs.fontSize = 70;
    c->setPrefs(prefs);
    c->handleKey(Qt::Key_Minus, Qt::ControlModifier, false, false);
    EXPECT_EQ(m_fontWrites, (QList<double>{60, 59}));

    c->handleKey(Qt::Key_BracketRight, Qt::ControlModifier, false, false);
    c->handleKey(Qt::Key_Left, Qt::ControlModifier, false, false);
    ASSERT_EQ(m_session->moves.size(), 2);
    EXPECT_EQ(m_session->moves.at(0).idx, 5);
    EXPECT_EQ(m_session->moves.at(1).idx, 3);
    // The next chapter opens where this session left it (no place given); the previous one, like a page turn
    // back past the first page, at its end.
    EXPECT_FALSE(m_session->moves.at(0).pct.has_value());
    EXPECT_EQ(m_session->moves.at(1).pct, 1.0);
    EXPECT_TRUE(c->navigation()->turnOutOfChapter(4, false));
    EXPECT_EQ(m_session->moves.last().idx, 3);
    EXPECT_EQ(m_session->moves.last().pct, 1.0);
    EXPECT_FALSE(c->navigation()->turnOutOfChapter(3, true)); // the reader no longer shows chapter 3

    // Speed reading without a handler does nothing and reports false; search needs a loaded chapter.
    EXPECT_FALSE(c->runShortcut(AppShortcut::speedRead));
    m_session->showLoading();
    EXPECT_FALSE(c->runShortcut(AppShortcut::findInBook));
    EXPECT_FALSE(c->runShortcut(AppShortcut::goToChapter));
}

TEST_F(ReaderScreenControllerTest, KeysFollowTheUsersBindingsAndTheDispatcherReachesTheOpenScreen)
{
    ShortcutBindingsNotifier &bindings = ShortcutBindingsNotifier::instance();
    // Page forward moved from Right to J; Ctrl+G no longer opens the go-to dialog, Ctrl+J does.
    bindings.assign(AppShortcut::pageForward, ShortcutChord::plain('j'), ShortcutChord::plain(ShortcutChord::kArrowRight));
    bindings.assign(AppShortcut::goToChapter, ShortcutChord::primary('j'), ShortcutChord::primary('g'));
    ShortcutDispatcher &dispatcher = ShortcutDispatcher::instance();
    EXPECT_FALSE(dispatcher.hasHandler(ShortcutScope::reader));

    auto c = open();
    m_session->showChapter(4);
    QSignalSpy nav(c.get(), &ReaderScreenController::navCommand);
    QSignalSpy goTo(c.get(), &ReaderScreenController::goToChapterDialogRequested);
    EXPECT_FALSE(c->handleKey(Qt::Key_Right, Qt::NoModifier, false, false));
    EXPECT_TRUE(c->handleKey(Qt::Key_J, Qt::NoModifier, false, false));
    EXPECT_TRUE(c->handleKey(Qt::Key_PageDown, Qt::NoModifier, false, false)); // the other defaults stay
    EXPECT_FALSE(c->handleKey(Qt::Key_G, Qt::ControlModifier, false, false));
    EXPECT_TRUE(c->handleKey(Qt::Key_J, Qt::ControlModifier, false, false));
    EXPECT_EQ(nav.count(), 2);
    EXPECT_EQ(goTo.count(), 1);

    // The palette runs reader actions through the open screen; app actions are not the reader's.
    ASSERT_TRUE(dispatcher.hasHandler(ShortcutScope::reader));
    EXPECT_TRUE(dispatcher.dispatch(AppShortcut::stepBack));
    ASSERT_EQ(nav.count(), 3);
    EXPECT_EQ(nav.last().at(0).toString(), "stepBack");
    EXPECT_FALSE(c->runShortcut(AppShortcut::openSettings));

    // Speed reading open: the bars go, only its keys close it, and the others do nothing behind it (still taken).
    QSignalSpy leave(c.get(), &ReaderScreenController::leaveRequested);
    int closes = 0;
    c->setSpeedReadingCloser([&] {
        ++closes;
        c->setSpeedReadingCloser({});
    });
    EXPECT_TRUE(c->handleKey(Qt::Key_Return, Qt::NoModifier, false, false));
    EXPECT_TRUE(c->handleKey(Qt::Key_J, Qt::NoModifier, false, false));
    EXPECT_TRUE(c->handleKey(Qt::Key_R, Qt::NoModifier, true, false)); // held down: not a press
    EXPECT_FALSE(c->bars()->visible());
    EXPECT_FALSE(c->bars()->hideTimerActive());
    EXPECT_EQ(nav.count(), 3);
    EXPECT_EQ(closes, 0);
    EXPECT_TRUE(c->handleKey(Qt::Key_R, Qt::NoModifier, false, false));
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(c->speedReadingOpen());
    c->setSpeedReadingCloser([&] { ++closes; });
    EXPECT_TRUE(c->handleKey(Qt::Key_Escape, Qt::NoModifier, false, false));
    EXPECT_EQ(closes, 2);
    EXPECT_EQ(leave.count(), 0); // Escape closed speed reading, not the reader
    c->setSpeedReadingCloser({});

    c->end();
    EXPECT_FALSE(dispatcher.hasHandler(ShortcutScope::reader));
}

TEST_F(ReaderScreenControllerTest, SwipesChangeChapterOnlyWhenFarOrFastAndFlat)
{
    auto c = open();
    m_session->showChapter(10);
    struct Case {
        double dx, dy, velocity;
        std::optional<int> expected;
    };
    const QList<Case> cases{
        {-40, 0, 650, 11},  // a fling of 40 px
        {-30, 0, 2000, {}}, // 30 px never
        {-100, -80, 0, {}}, // too steep: 100 < 1.4 x 80
        {-80, 0, 0, 11},    // far enough
        {80, 0, 0, 9},
        {-60, 0, 100, {}}, // slow and short
    };
    for (const Case &k : cases) {
        m_session->moves.clear();
        c->gestures()->dragStart(200, 800);
        c->gestures()->dragUpdate(k.dx, k.dy);
        c->gestures()->dragEnd(k.velocity);
        if (k.expected) {
            ASSERT_EQ(m_session->moves.size(), 1) << k.dx << "," << k.dy;
            EXPECT_EQ(m_session->moves.first().idx, *k.expected);
        } else {
            EXPECT_TRUE(m_session->moves.isEmpty()) << k.dx << "," << k.dy;
        }
    }

    // Arming clicks once at 72 px and disarms silently; the hint shows where the swipe leads.
    QSignalSpy haptic(c->gestures(), &ReaderScreenGestures::selectionHaptic);
    c->gestures()->dragStart(400, 800);
    c->gestures()->dragUpdate(-80, 0);
    EXPECT_TRUE(c->gestures()->swipeHint().value("armed").toBool());
    EXPECT_EQ(c->gestures()->swipeHint().value("targetChapter").toInt(), 11);
    c->gestures()->dragUpdate(20, 0);
    EXPECT_FALSE(c->gestures()->swipeHint().value("armed").toBool());
    EXPECT_EQ(haptic.count(), 1);
    c->gestures()->dragCancel();
    EXPECT_TRUE(c->gestures()->swipeHint().isEmpty());

    // Edges and a second finger that lands together with the first are never tracked.
    m_session->moves.clear();
    c->gestures()->dragStart(20, 800);
    c->gestures()->dragUpdate(-100, 0);
    c->gestures()->dragEnd(0);
    c->gestures()->pointerDown(1, 1000);
    c->gestures()->pointerDown(2, 1150);
    c->gestures()->dragStart(400, 800);
    c->gestures()->dragUpdate(-100, 0);
    c->gestures()->dragEnd(0);
    EXPECT_TRUE(m_session->moves.isEmpty());
    c->gestures()->pointerUp(1);
    c->gestures()->pointerUp(2);
    c->gestures()->pointerDown(3, 5000);
    c->gestures()->pointerDown(4, 5250);
    c->gestures()->dragStart(400, 800);
    c->gestures()->dragUpdate(-100, 0);
    c->gestures()->dragEnd(0);
    EXPECT_EQ(m_session->moves.size(), 1);
}

TEST_F(ReaderScreenControllerTest, GoToSeekAndReturnPlaces)
{
    auto c = open();
    m_session->showChapter(0);
    EXPECT_FALSE(c->navigation()->goToChapterNumber("251"));
    EXPECT_FALSE(c->navigation()->goToChapterNumber("1")); // the current chapter: no reload
    EXPECT_TRUE(m_session->moves.isEmpty());
    EXPECT_TRUE(c->navigation()->goToChapterNumber("250"));
    EXPECT_EQ(m_session->moves.last().idx, 249);

    c->surfaces()->setProgress(0.50);
    c->navigation()->seekInChapter(0.54);
    EXPECT_TRUE(c->places()->returnPlaces().isEmpty());
    c->surfaces()->setProgress(0.50);
    c->navigation()->seekInChapter(0.56);
    ASSERT_EQ(c->places()->returnPlaces().size(), 1);
    EXPECT_EQ(c->places()->returnPlaces().first().fraction, 0.50);
    EXPECT_EQ(c->places()->returnChipText(), "Back to Title 0");
    {
        // A language chosen while the reader stays in the stack: its chips and metric are worded again.
        QSignalSpy chips(c->places(), &ReaderScreenPlaces::changed);
        QSignalSpy metric(c->readingClock(), &ReaderScreenReadingClock::metricChanged);
        const QString was = CurrentLocalizations::instance().chosenLanguage();
        CurrentLocalizations::instance().setChosenLanguage(QStringLiteral("fr"));
        const QString french = c->places()->returnChipText();
        CurrentLocalizations::instance().setChosenLanguage(was);
        EXPECT_GE(chips.count(), 1);
        EXPECT_GE(metric.count(), 1);
        EXPECT_EQ(french, QStringLiteral("Retour à Title 0"));
    }
    EXPECT_EQ(m_session->scrollJumps.last(), 0.56);

    for (int i = 0; i < 10; ++i)
        c->navigation()->jumpInBook(5, 100 + i);
    ASSERT_EQ(c->places()->returnPlaces().size(), 10);
    EXPECT_EQ(c->places()->returnPlaces().first().fraction, 0.56); // the oldest (0.50) was dropped

    // Returning in the open chapter only scrolls.
    m_session->scrollJumps.clear();
    c->places()->returnFromJump();
    EXPECT_EQ(c->places()->returnPlaces().size(), 9);
    EXPECT_EQ(m_session->scrollJumps.size(), 1);
    // The chip clears 30 s after the last change.
    m_clock->advance(29s);
    EXPECT_FALSE(c->places()->returnPlaces().isEmpty());
    m_clock->advance(1s);
    EXPECT_TRUE(c->places()->returnPlaces().isEmpty());
}

TEST_F(ReaderScreenControllerTest, OpeningStopsOnlyAnotherNovelsSpeech)
{
    int stops = 0;
    m_speech.stopHandler = [&] { ++stops; };
    speech(ReaderSpeechState::Status::playing, "n1", 3);
    auto own = open();
    frame();
    EXPECT_EQ(stops, 0);
    own.reset();

    // This novel's playing speech keeps the screen awake past the idle time.
    ReaderPrefs prefs;
    prefs.keepScreenOnMinutes = 5;
    auto awake = open({}, prefs);
    speech(ReaderSpeechState::Status::playing, "n1", 4);
    m_clock->advance(std::chrono::minutes(30));
    EXPECT_TRUE(awake->readingClock()->keepAwakeHeld());
    speech(ReaderSpeechState::Status::paused, "n1", 4);
    m_clock->advance(std::chrono::minutes(5));
    EXPECT_FALSE(awake->readingClock()->keepAwakeHeld());
    awake.reset();

    speech(ReaderSpeechState::Status::playing, "other", 3);
    auto c = open();
    EXPECT_EQ(stops, 0); // not before the first frame
    frame();
    EXPECT_EQ(stops, 1);
}

TEST_F(ReaderScreenControllerTest, ALoadThatLandsAwayFromSpeechSendsTheReaderBackOnce)
{
    QList<int> started;
    m_speech.startHandler = [&](const ReaderSpeech::StartRequest &r) { started.append(r.chapterIdx); };
    auto c = open({{"novelKey", "n1"}, {"index", 7}});
    m_session->showChapter(7);
    speech(ReaderSpeechState::Status::playing, "n1", 7);
    m_session->followMoves = true;

    // A load that lands on 8 without an explicit move leaves speech alone and sends the reader back.
    m_session->showLoading();
    m_session->showChapter(8, false);
    frame();
    ASSERT_EQ(m_session->moves.size(), 1);
    EXPECT_EQ(m_session->moves.first().idx, 7);
    EXPECT_EQ(c->chapterIdx(), 7);
    frame();
    EXPECT_EQ(m_session->moves.size(), 1); // settled: no ping-pong
    EXPECT_TRUE(started.isEmpty());

    // An explicit move restarts speech on the chapter on screen.
    c->navigation()->goToChapter(9);
    EXPECT_EQ(started, QList<int>{9});

    // Paused speech: neither moves.
    m_session->moves.clear();
    started.clear();
    speech(ReaderSpeechState::Status::paused, "n1", 9);
    m_session->followMoves = false;
    m_session->showLoading();
    m_session->showChapter(10, false);
    frame();
    EXPECT_TRUE(m_session->moves.isEmpty());
    EXPECT_TRUE(started.isEmpty());
}

// "Skip ahead" counts from the novel's library row: a chapter that fails on the first open has no chapter state
// to count from, and the row's count still says whether a next chapter exists.
TEST_F(ReaderScreenControllerTest, SkipAheadCountsFromTheLibraryRowEvenWhenTheFirstChapterFails)
{
    auto c = open({{"novelKey", "n1"}, {"index", 99}});
    m_session->showError(99, "Exception: gone");
    const auto skip = [&] { return c->statusViews()->errorView().value("skipEnabled").toBool(); };
    EXPECT_TRUE(skip()); // the count is not known yet
    NovelLocal row;
    row.novelKey = QStringLiteral("n1");
    row.title = QStringLiteral("The Long Road");
    struct Case {
        qint64 count;
        int failing;
        bool enabled;
    };
    for (const Case k : {Case{5, 99, false}, Case{5, 4, false}, Case{5, 3, true}, Case{0, 99, true}}) {
        row.chapterCount = k.count;
        c->setNovelRow(row);
        m_session->showError(k.failing, "Exception: gone");
        EXPECT_EQ(skip(), k.enabled) << k.count << " " << k.failing;
    }
}

TEST_F(ReaderScreenControllerTest, ErrorViewNamesTheFailingChapterAndCountsFromIt)
{
    auto c = open({{"novelKey", "n1"}, {"index", 2}});
    m_session->showChapter(2);
    m_clock->advance(3s);
    EXPECT_FALSE(c->bars()->visible());
    m_session->showLoading();
    m_session->showError(9, "Exception: gone");
    EXPECT_TRUE(c->bars()->visible()); // a failure brings the bars back
    EXPECT_FALSE(c->bars()->hideTimerActive());
    const QVariantMap v = c->statusViews()->errorView();
    EXPECT_EQ(v.value("chapterIdx").toInt(), 9);
    EXPECT_EQ(v.value("headline").toString(), "Chapter 10 failed to load");
    EXPECT_EQ(v.value("message").toString(), "gone");
    c->statusViews()->errorPrevious();
    c->statusViews()->errorNext();
    ASSERT_EQ(m_session->moves.size(), 2);
    EXPECT_EQ(m_session->moves.at(0).idx, 8);
    EXPECT_EQ(m_session->moves.at(1).idx, 10);
    c->statusViews()->retry();
    EXPECT_EQ(m_session->retries, 1);

    // Only web addresses go to the browser.
    QSignalSpy snack(c.get(), &ReaderScreenController::snackRequested);
    EXPECT_FALSE(c->sheets()->openOriginal("javascript:alert(1)"));
    EXPECT_FALSE(c->sheets()->openOriginal("file:///etc/passwd"));
    EXPECT_EQ(snack.count(), 2);
}

TEST_F(ReaderScreenControllerTest, ReadingTimeFlushesWholeSecondsAndStopsAway)
{
    // The statistics hear which novel is read: opened and resumed, paused and closed.
    QList<std::pair<QString, bool>> activity;
    QObject listener;
    QObject::connect(&ReaderScreenHooks::instance(), &ReaderScreenHooks::readingActivityChanged, &listener,
                     [&activity](const QString &key, bool active) { activity.append({key, active}); });
    auto c = open();
    ASSERT_EQ(activity.size(), 1);
    EXPECT_FALSE(activity.first().first.isEmpty());
    EXPECT_TRUE(activity.first().second);
    QSignalSpy flushed(c->readingClock(), &ReaderScreenReadingClock::readingSecondsFlushed);
    m_clock->advance(400ms);
    c->readingClock()->flushReadingSeconds();
    EXPECT_EQ(flushed.count(), 0); // 0.4 s carries on
    m_clock->advance(29600ms);     // the 30 s timer fires at 30 s
    ASSERT_EQ(flushed.count(), 1);
    EXPECT_EQ(flushed.at(0).at(0).toInt(), 30);

    m_clock->advance(29900ms);
    c->setAppState("paused");
    ASSERT_EQ(flushed.count(), 2);
    EXPECT_EQ(flushed.at(1).at(0).toInt(), 29); // 0.9 s dropped
    EXPECT_EQ(m_session->flushes, 1);
    m_clock->advance(120s);
    EXPECT_EQ(flushed.count(), 2);
    c->setAppState("inactive"); // no position write without a pause
    EXPECT_EQ(m_session->flushes, 1);
    c->setAppState("resumed");
    // A brightness the reader's gesture set is given back whenever the application leaves the front.
    for (const char *away : {"inactive", "hidden", "paused"}) {
        runTask(ReaderBrightness::instance().set(0.4));
        ASSERT_TRUE(ReaderBrightness::instance().overridden());
        c->setAppState(away);
        EXPECT_FALSE(ReaderBrightness::instance().overridden()) << away;
        c->setAppState("resumed");
    }
    c->end();
    QList<bool> states;
    for (const auto &[key, active] : activity) {
        EXPECT_EQ(key, activity.first().first);
        states << active;
    }
    EXPECT_EQ(states, (QList<bool>{true, false, false, true, false, true, false, true, false, true, false}));
}

// A reader that took another's place (a link to another chapter, a route to it) keeps the reader open for the
// window's look: the one it replaced, ending after it opened, does not report the reader gone.
TEST_F(ReaderScreenControllerTest, AReaderThatTookAnothersPlaceKeepsTheReaderOpen)
{
    ReaderScreenHooks &hooks = ReaderScreenHooks::instance();
    auto first = open();
    ASSERT_TRUE(waitUntil([&] { return hooks.readerActive(); }));
    auto second = open({{"novelKey", "n1"}, {"chapterIdx", 2}});
    QCoreApplication::processEvents();
    first->end();
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_TRUE(hooks.readerActive());
    second->end();
    EXPECT_TRUE(waitUntil([&] { return !hooks.readerActive(); }));
}

TEST_F(ReaderScreenControllerTest, ReadingSecondsAndActivityReachEveryListener)
{
    // The wallet and the statistics hear the same reader: a second listener never takes the first one's place.
    QObject first;
    QObject second;
    QList<int> firstSeconds;
    QList<int> secondSeconds;
    int firstActive = 0;
    int secondActive = 0;
    ReaderScreenHooks &hooks = ReaderScreenHooks::instance();
    QObject::connect(&hooks, &ReaderScreenHooks::readingSecondsCounted, &first, [&](int s) { firstSeconds << s; });
    QObject::connect(&hooks, &ReaderScreenHooks::readingSecondsCounted, &second, [&](int s) { secondSeconds << s; });
    QObject::connect(&hooks, &ReaderScreenHooks::readingActivityChanged, &first, [&](const QString &, bool a) { firstActive += a; });
    QObject::connect(&hooks, &ReaderScreenHooks::readingActivityChanged, &second, [&](const QString &, bool a) { secondActive += a; });
    auto c = open();
    m_clock->advance(30s);
    EXPECT_EQ(firstSeconds, QList<int>{30});
    EXPECT_EQ(secondSeconds, QList<int>{30});
    EXPECT_EQ(firstActive, 1);
    EXPECT_EQ(secondActive, 1);
    c->end();
}

TEST_F(ReaderScreenControllerTest, RemotePositionChipIsThrottledAndTimesOut)
{
    m_session->remote = RemoteReadingPosition{40, 0.3, {}};
    m_session->titles.insert(3, "Title 3");
    auto c = open();
    m_session->showChapter(3);
    frame();
    EXPECT_EQ(m_session->remoteChecks, 1);
    EXPECT_EQ(c->places()->remoteChipText(), "Continue from Chapter 41");
    c->setAppState("paused");
    c->setAppState("resumed");
    EXPECT_EQ(m_session->remoteChecks, 1); // within 15 s
    m_clock->advance(44s);
    EXPECT_FALSE(c->places()->remoteChipText().isEmpty());
    m_clock->advance(1s);
    EXPECT_TRUE(c->places()->remoteChipText().isEmpty());

    // A place in the same chapter 0.01 away is not offered; 0.02 away is, and taking it remembers this place.
    m_session->remote = RemoteReadingPosition{3, 0.51, {}};
    c->surfaces()->setProgress(0.5);
    c->setAppState("resumed");
    EXPECT_EQ(m_session->remoteChecks, 2);
    EXPECT_TRUE(c->places()->remoteChipText().isEmpty());
    m_clock->advance(15s);
    m_session->remote = RemoteReadingPosition{3, 0.52, {}};
    c->setAppState("resumed");
    EXPECT_EQ(c->places()->remoteChipText(), "Continue from Title 3");
    c->places()->takeRemotePlace();
    EXPECT_TRUE(c->places()->remoteChipText().isEmpty());
    EXPECT_EQ(m_session->remoteTaken, QList<int>{3});
    ASSERT_EQ(c->places()->returnPlaces().size(), 1);
    EXPECT_EQ(c->places()->returnPlaces().first().fraction, 0.5);
}

// Back in front while a full-screen ad shows, or within 4 s of its close, the reader leaves the server's place alone.
TEST_F(ReaderScreenControllerTest, RemotePositionCheckWaitsOutAFullScreenAd)
{
    auto c = open();
    m_session->showChapter(3);
    frame();
    ASSERT_EQ(m_session->remoteChecks, 1);
    m_clock->advance(16s);
    FullscreenAdGate &gate = FullscreenAdGate::instance();
    gate.markShowing();
    c->setAppState("resumed");
    EXPECT_EQ(m_session->remoteChecks, 1) << "an ad on screen";
    gate.markDismissed();
    m_clock->advance(3s);
    c->setAppState("resumed");
    EXPECT_EQ(m_session->remoteChecks, 1) << "3 s after the ad closed";
    m_clock->advance(2s);
    c->setAppState("resumed");
    EXPECT_EQ(m_session->remoteChecks, 2);
    c->end();
}

// A chapter that fell back from its AI translation says so once; a novel fetched through the hidden browser keeps
// that browser while it is read, and lets it go when the reader closes.
TEST_F(ReaderScreenControllerTest, FallbackNoticeAndTheHiddenBrowserOfAClientFetchedNovel)
{
    ReaderFetchSignals::instance().setVariantFallbackNotice(QVariant(1)); // left from before this screen
    auto c = open();
    EXPECT_FALSE(ReaderFetchSignals::instance().variantFallbackNotice());
    QSignalSpy snacks(c.get(), &ReaderScreenController::snackRequested);
    m_session->showChapter(4);
    ReaderFetchSignals::instance().setVariantFallbackNotice(QVariant(4));
    ASSERT_EQ(snacks.count(), 1);
    EXPECT_EQ(snacks.at(0).at(0).toString(),
              QString::fromUtf8("This chapter has no AI translation yet — showing the Web version instead."));
    EXPECT_FALSE(ReaderFetchSignals::instance().variantFallbackNotice());

    ByoWebviewKeepAlive &browser = ByoWebviewKeepAlive::instance();
    NovelLocal row;
    row.novelKey = QStringLiteral("n1");
    c->setNovelRow(row);
    EXPECT_EQ(browser.holderCount(), 0);
    row.isByoHtml = true;
    c->setNovelRow(row);
    c->setNovelRow(row); // held once
    EXPECT_EQ(browser.holderCount(), 1);
    // The row is followed: a novel no longer fetched on the client lets the hidden browser go, and takes it
    // again when it is once more.
    row.isByoHtml = false;
    c->setNovelRow(row);
    EXPECT_EQ(browser.holderCount(), 0);
    row.isByoHtml = true;
    c->setNovelRow(row);
    EXPECT_EQ(browser.holderCount(), 1);
    c->end();
    EXPECT_EQ(browser.holderCount(), 0);
    ReaderFetchSignals::instance().setVariantFallbackNotice(QVariant(5));
    EXPECT_EQ(snacks.count(), 1); // an ended screen no longer listens
    ReaderFetchSignals::instance().setVariantFallbackNotice(QVariant());
}

TEST_F(ReaderScreenControllerTest, RouteJumpsAndListening)
{
    QList<int> started;
    m_speech.startHandler = [&](const ReaderSpeech::StartRequest &r) { started.append(r.chapterIdx); };
    // The first chapter state is a restored place elsewhere: the screen goes to the route's chapter.
    auto c = open({{"novelKey", "n1"}, {"index", 4}, {"scrollFraction", 0.5}, {"listen", true}});
    m_session->showChapter(2);
    frame();
    ASSERT_EQ(m_session->moves.size(), 1);
    EXPECT_EQ(m_session->moves.first().idx, 4);
    EXPECT_EQ(m_session->moves.first().pct, 0.5);
    EXPECT_EQ(m_session->remoteChecks, 0); // a route with a place checks no server position
    m_clock->advance(599ms);
    EXPECT_TRUE(started.isEmpty());
    m_clock->advance(1ms);
    EXPECT_EQ(started, QList<int>{2});
    c.reset();

    auto h = open({{"novelKey", "n1"}, {"index", 4}, {"highlightOffset", 120}});
    m_session->showChapter(4);
    frame();
    ASSERT_EQ(m_session->highlightJumps.size(), 1);
    EXPECT_EQ(std::get<1>(m_session->highlightJumps.first()), 120);
    // The route's offset lies past this chapter's 17 characters: the surfaces get it clamped to the chapter,
    // and once they report it shown it is cleared.
    EXPECT_EQ(h->surfaces()->pendingHighlightOffset(), 17);
    h->surfaces()->pendingHighlightShown();
    EXPECT_EQ(h->surfaces()->pendingHighlightOffset(), -1);
    EXPECT_EQ(m_session->pendingCleared, 1);
}

// Opened at the in-book search's selected hit (picked on the novel page): the hit is marked for 4.5 s as a pick in
// the reader marks it; another offset opens unmarked.
TEST_F(ReaderScreenControllerTest, OpenedAtTheSelectedSearchHitMarksIt)
{
    ReaderScreenHooks &hooks = ReaderScreenHooks::instance();
    hooks.selectedSearchHitEnd.reset();
    hooks.selectedSearchHitEnd.install([](const QString &key, int chapter, int start) -> std::optional<int> {
        if (key == "n1" && chapter == 4 && start == 6)
            return 12;
        return std::nullopt;
    });
    for (const auto &[offset, marked] : std::vector<std::pair<int, bool>>{{6, true}, {7, false}}) {
        SearchMatchMarks::instance().clear();
        auto c = open({{"novelKey", "n1"}, {"index", 4}, {"highlightOffset", offset}});
        m_session->highlightJumps.clear();
        m_session->showChapter(4);
        frame();
        ASSERT_EQ(m_session->highlightJumps.size(), 1) << offset;
        EXPECT_EQ(std::get<1>(m_session->highlightJumps.first()), offset);
        const std::optional<SearchMatchMark> mark = SearchMatchMarks::instance().mark();
        ASSERT_EQ(mark.has_value(), marked) << offset;
        if (marked) {
            EXPECT_EQ(mark->chapterIdx, 4);
            EXPECT_EQ(mark->start, 6);
            EXPECT_EQ(mark->end, 12);
            m_clock->advance(4500ms);
            EXPECT_FALSE(SearchMatchMarks::instance().mark().has_value());
        }
    }
    hooks.selectedSearchHitEnd.reset();
}

// The progress views hear when a reader is in front again and when it ends.
TEST_F(ReaderScreenControllerTest, BackInFrontAndTheEndAreAnnounced)
{
    QSignalSpy back(&ReaderScreenHooks::instance(), &ReaderScreenHooks::readerBackInFront);
    QSignalSpy ended(&ReaderScreenHooks::instance(), &ReaderScreenHooks::readerEnded);
    auto c = open();
    m_session->showChapter(0);
    c->setAppState("inactive");
    c->setAppState("paused");
    EXPECT_EQ(back.count(), 0);
    c->setAppState("resumed");
    ASSERT_EQ(back.count(), 1);
    EXPECT_EQ(back.first().at(0).toString(), "n1");
    EXPECT_EQ(ended.count(), 0);
    c->end();
    ASSERT_EQ(ended.count(), 1);
    EXPECT_EQ(ended.first().at(0).toString(), "n1");
}

TEST_F(ReaderScreenControllerTest, BookLinksJumpOpenOrAskFirst)
{
    auto c = open({{"bookKey", "b1"}, {"index", 0}});
    m_session->showChapter(0);
    QList<QUrl> opened;
    setOutsideOpener([&](const QUrl &u) {
        opened.append(u);
        return true;
    });
    struct OpenerBack {
        ~OpenerBack() { setOutsideOpener({}); }
    } openerBack;
    c->sheets()->browserOpener = [&](const QString &address) {
        opened.append(QUrl(address));
        return true;
    };
    QSignalSpy ask(c->sheets(), &ReaderScreenSheets::bookLinkConfirmRequested);
    const QString content = c->content(); // "Text of chapter 0"

    c->sheets()->openBookLink({}, 0, 4, 2, 150, false); // internal: jumps and remembers this place
    ASSERT_EQ(m_session->highlightJumps.size(), 1);
    EXPECT_EQ(m_session->highlightJumps.first(), std::make_tuple(2, 150, true));
    EXPECT_EQ(c->places()->returnPlaces().size(), 1);

    c->sheets()->openBookLink("https://example.org/x", 0, 4, 0, 0, false); // "Text" does not name the host
    EXPECT_EQ(ask.count(), 1);
    EXPECT_TRUE(opened.isEmpty()); // nothing opens until confirmed
    c->sheets()->confirmBookLink("https://example.org/x");
    EXPECT_EQ(opened.size(), 1);

    c->sheets()->openBookLink("quillnest://novel/abc", 0, 4, 0, 0, false);
    EXPECT_EQ(ask.count(), 2); // the application's own links ask too
    c->sheets()->openBookLink("mailto:a@example.org", 0, 4, 0, 0, false);
    EXPECT_EQ(opened.size(), 2);
    c->sheets()->openBookLink("javascript:alert(1)", 0, 4, 0, 0, false);
    c->sheets()->confirmBookLink("javascript:alert(1)");
    EXPECT_EQ(opened.size(), 2);
    EXPECT_EQ(ask.count(), 2);
}

// The surfaces get the shown section's links from the book's stored navigation and open them through the screen;
// a web address found in a paragraph goes the same way.
TEST_F(ReaderScreenControllerTest, AnImportedBooksLinksReachTheSurfacesAndOpenFromThere)
{
    BookNav nav;
    BookLink jump{0, 4, 2, 150, std::nullopt, false};
    BookLink note{5, 7, 0, 8, std::nullopt, true};
    BookLink outside{8, 15, std::nullopt, std::nullopt, QStringLiteral("https://example.org/x"), false};
    nav.links.insert(0, {jump, note, outside});
    nav.links.insert(1, {jump});
    BookStorage::setRootForTests(m_data.filePath("books"));
    struct RootReset {
        ~RootReset() { BookStorage::setRootForTests(QString()); }
    } rootReset;
    runTask(BookStorage::writeNav(QStringLiteral("b1"), nav.toJson()));

    auto c = open({{"bookKey", "b1"}, {"index", 0}});
    m_session->showChapter(0);
    BookLinkScope *scope = c->bookLinks();
    ASSERT_TRUE(waitUntil([&] { return scope->links().size() == 3; }));
    EXPECT_EQ(scope->chapterIdx(), 0);
    EXPECT_EQ(scope->linksIn(0, 6, 9).size(), 2) << "the note and the outside link reach into [6, 9)";
    // The continuous reader shows the next section below this one: its links are there too, and open as its own.
    const QList<BookLinkScope::Link> next = scope->linksIn(1, 0, 17);
    ASSERT_EQ(next.size(), 1);
    EXPECT_EQ(next.first().chapterIdx, 1);
    EXPECT_TRUE(scope->linksIn(2, 0, 17).isEmpty()) << "a section without links";

    QList<QUrl> opened;
    c->sheets()->browserOpener = [&](const QString &address) {
        opened.append(QUrl(address));
        return true;
    };
    QSignalSpy ask(c->sheets(), &ReaderScreenSheets::bookLinkConfirmRequested);
    QSignalSpy peek(c->sheets(), &ReaderScreenSheets::footnotePeekRequested);
    scope->open(scope->links().at(0));
    ASSERT_EQ(m_session->highlightJumps.size(), 1);
    EXPECT_EQ(m_session->highlightJumps.first(), std::make_tuple(2, 150, true));
    scope->open(scope->links().at(1));
    EXPECT_EQ(peek.size(), 1) << "a footnote shows its note first";
    scope->open(scope->links().at(2));
    EXPECT_EQ(ask.size(), 1) << "\"chapter\" does not name example.org";
    EXPECT_TRUE(opened.isEmpty());
    scope->open(next.first());
    ASSERT_EQ(m_session->highlightJumps.size(), 2) << "a link below the shown section follows it as well";
    EXPECT_EQ(m_session->highlightJumps.last(), std::make_tuple(2, 150, true));

    scope->openWebLink(QStringLiteral("https://a.b/c"), false);
    EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("https://a.b/c"))});
    scope->openWebLink(QStringLiteral("quillnest://novel/abc"), true);
    EXPECT_EQ(ask.size(), 2) << "the application's own links ask first";
    EXPECT_EQ(opened.size(), 1);

    // The next section shows its own links.
    m_session->showChapter(1);
    ASSERT_TRUE(waitUntil([&] { return scope->chapterIdx() == 1; }));
    EXPECT_EQ(scope->links().size(), 1);
    EXPECT_EQ(scope->linksIn(0, 6, 9).size(), 2) << "and the section above keeps its links";
}

// With the text rules changing some lines of the shown section, the links of the lines they left alone stay,
// moved by what the rules did to the lines above; the links of a changed line go.
TEST_F(ReaderScreenControllerTest, TheLinksOfLinesTheRulesLeftAloneStay)
{
    BookNav nav;
    BookLink first{0, 4, 2, 150, std::nullopt, true};    // "Jump" on the first line
    BookLink changed{22, 30, 2, 10, std::nullopt, false}; // "lanterns" on the second line
    BookLink below{39, 43, std::nullopt, std::nullopt, QStringLiteral("https://example.org/x"), false}; // "note"
    nav.links.insert(0, {first, changed, below});
    BookStorage::setRootForTests(m_data.filePath("books"));
    struct RootReset {
        ~RootReset() { BookStorage::setRootForTests(QString()); }
    } rootReset;
    runTask(BookStorage::writeNav(QStringLiteral("b1"), nav.toJson()));
    ReaderScreenHooks::instance().textRulesFor.install([](const QString &) {
        return ReaderTextRules{1, [](const QString &t) { return QString(t).replace(QStringLiteral("lantern"), QStringLiteral("lamp")); }};
    });
    m_session->content = QStringLiteral("Jump. No outside\nVeyl lanterns\nThe end note");

    auto c = open({{"bookKey", "b1"}, {"index", 0}});
    m_session->showChapter(0);
    BookLinkScope *scope = c->bookLinks();
    ASSERT_TRUE(waitUntil([&] { return scope->links().size() == 2; }));
    EXPECT_EQ(scope->links().at(0).start, 0);
    EXPECT_EQ(scope->links().at(0).end, 4);
    EXPECT_EQ(scope->links().at(1).start, 36) << "three units shorter above it";
    EXPECT_EQ(scope->links().at(1).end, 40);
    EXPECT_EQ(scope->links().at(1).id, 2) << "it still opens the outside link";
    ReaderScreenHooks::instance().textRulesFor.reset();
}

// The screen follows whether a screen reader is attached: from the start, and as one comes and goes (what it
// turns off is tested with each behaviour).
TEST_F(ReaderScreenControllerTest, TheScreenFollowsTheScreenReaderAsItComesAndGoes)
{
    UiSwitches::instance().setScreenReader(true);
    auto c = open();
    EXPECT_TRUE(c->screenReader());
    UiSwitches::instance().setScreenReader(false);
    EXPECT_FALSE(c->screenReader());
    UiSwitches::instance().setScreenReader(true);
    EXPECT_TRUE(c->screenReader());
    UiSwitches::instance().setScreenReader(false);
}

// The paginated reader turns its pages with the spoken words, so while it is open the speech side reports every
// word; the continuous reader does not ask, and a reader that closes says it no longer follows.
TEST_F(ReaderScreenControllerTest, ThePaginatedReaderAsksSpeechForItsWords)
{
    QList<bool> told;
    m_speech.pageFollowerHandler = [&](bool on) { told << on; };
    ReaderPrefs paged;
    paged.scrollMode = QStringLiteral("paginated");
    {
        auto c = open({}, paged);
        EXPECT_EQ(told, QList<bool>{true});
        ReaderPrefs scrolled = paged;
        scrolled.scrollMode = QStringLiteral("continuous");
        c->setPrefs(scrolled);
        c->setPrefs(scrolled);
        c->setPrefs(paged);
        EXPECT_EQ(told, (QList<bool>{true, false, true}));
    }
    EXPECT_EQ(told, (QList<bool>{true, false, true, false})) << "closing ends the follow";
    ReaderPrefs scrolled;
    scrolled.scrollMode = QStringLiteral("continuous");
    auto c = open({}, scrolled);
    EXPECT_EQ(told.size(), 4) << "the continuous reader asks nothing";
    m_speech.pageFollowerHandler = {};
}

// A novel has no stored navigation: its chapters show no book links, and web addresses still open.
TEST_F(ReaderScreenControllerTest, ANovelsChaptersCarryNoBookLinks)
{
    auto c = open();
    m_session->showChapter(0);
    frame();
    EXPECT_TRUE(c->bookLinks()->links().isEmpty());
    EXPECT_EQ(c->bookLinks()->chapterIdx(), -1);
}

// A book is a book whichever route opened it: through the novel route ("book:" and its key where the novel key
// goes) it is read as a book, as from its own route, so the settings offer no web novel's reload or report.
TEST_F(ReaderScreenControllerTest, ABookOpenedThroughTheNovelRouteIsABook)
{
    struct Case {
        const char *location;
        bool book;
        const char *family;
    };
    for (const Case c : {Case{"/novel/book%3Ab1/reader/0", true, "book:b1"}, Case{"/book/b1?idx=0", true, "book:b1"},
                         Case{"/novel/n1/reader/0", false, "n1"}}) {
        SCOPED_TRACE(c.location);
        const std::optional<RouteMatch> route = RouteTable::match(QString::fromLatin1(c.location));
        ASSERT_TRUE(route);
        auto screen = open(RouteTable::screenArguments(*route));
        EXPECT_EQ(screen->isBook(), c.book);
        EXPECT_EQ(screen->familyKey(), QString::fromLatin1(c.family));
    }
}

// The speed the bar shows and the surface scrolls at follows the preferences when they arrive after the commit:
// the committed speed is not left behind by the old one until something else changes.
TEST_F(ReaderScreenControllerTest, ACommittedAutoScrollSpeedIsAnnouncedWhenThePreferencesArrive)
{
    ReaderPrefs prefs;
    prefs.autoScrollSpeed = 30;
    auto c = open({}, prefs);
    c->autoScroll()->speedWriter = [](double) -> QCoro::Task<> { co_return; };
    c->autoScroll()->pickSpeed(55);
    c->autoScroll()->commitSpeed();
    // The write is done and the pending speed cleared before the new preferences reach the screen.
    ASSERT_TRUE(waitUntil([&] { return c->autoScroll()->speed() == 30; }));
    int announced = 0;
    QObject::connect(c->autoScroll(), &ReaderAutoScroll::changed, c.get(), [&] { ++announced; });
    prefs.autoScrollSpeed = 55;
    c->setPrefs(prefs);
    EXPECT_EQ(c->autoScroll()->speed(), 55);
    EXPECT_GE(announced, 1);
}

TEST_F(ReaderScreenControllerTest, AutoScrollSpeedAndSleepTimer)
{
    ReaderPrefs prefs;
    prefs.autoScrollSpeed = 30;
    auto c = open({}, prefs);
    QList<double> stored;
    bool fail = false;
    // The write lands one turn of the event loop later, as the preference store's does.
    c->autoScroll()->speedWriter = [&](double v) -> QCoro::Task<> {
        QTimer landed;
        landed.setSingleShot(true);
        landed.start(0);
        auto landing = nextSignal(&landed, &QTimer::timeout);
        co_await landing;
        if (fail)
            throw std::runtime_error("disk full");
        stored.append(v);
    };
    c->autoScroll()->pickSpeed(55); // applied at once, stored on close
    EXPECT_EQ(c->autoScroll()->speed(), 55);
    EXPECT_TRUE(stored.isEmpty());
    c->autoScroll()->commitSpeed();
    EXPECT_EQ(c->autoScroll()->speed(), 55); // still in force while the write is on its way
    ASSERT_TRUE(waitUntil([&] { return !stored.isEmpty(); }));
    EXPECT_EQ(stored, QList<double>{55});
    prefs.autoScrollSpeed = 55;
    c->setPrefs(prefs);
    EXPECT_EQ(c->autoScroll()->speed(), 55);
    c->autoScroll()->pickSpeed(55); // the stored speed: nothing written
    c->autoScroll()->commitSpeed();
    QCoreApplication::processEvents();
    EXPECT_EQ(stored.size(), 1);
    // A failed write is logged and the stored speed comes back.
    LogCapture log;
    fail = true;
    c->autoScroll()->pickSpeed(90);
    c->autoScroll()->commitSpeed();
    ASSERT_TRUE(waitUntil([&] { return log.contains(QStringLiteral("[Reader] auto-scroll speed not saved: disk full")); }));
    EXPECT_EQ(c->autoScroll()->speed(), 55);
    // A speed picked again while the last one is written stays in force.
    fail = false;
    c->autoScroll()->pickSpeed(15);
    c->autoScroll()->commitSpeed();
    c->autoScroll()->pickSpeed(20);
    ASSERT_TRUE(waitUntil([&] { return stored.size() == 2; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(c->autoScroll()->speed(), 20);

    c->autoScroll()->toggle();
    c->autoScroll()->startSleepTimer(5);
    m_clock->advance(std::chrono::seconds(299));
    EXPECT_TRUE(c->autoScroll()->running());
    EXPECT_EQ(c->autoScroll()->sleepSecondsLeft(), 1);
    m_clock->advance(std::chrono::seconds(1));
    EXPECT_FALSE(c->autoScroll()->running());
    EXPECT_EQ(c->autoScroll()->sleepTimerMinutes(), 0);

    // Stopping by hand cancels the countdown; the 0 choice cancels a running one.
    c->autoScroll()->toggle();
    c->autoScroll()->startSleepTimer(5);
    m_clock->advance(std::chrono::seconds(120));
    c->autoScroll()->toggle();
    EXPECT_EQ(c->autoScroll()->sleepSecondsLeft(), 0);
    c->autoScroll()->startSleepTimer(10);
    c->autoScroll()->startSleepTimer(0);
    m_clock->advance(std::chrono::minutes(11));
    EXPECT_EQ(c->autoScroll()->sleepSecondsLeft(), 0);
}

TEST_F(ReaderScreenControllerTest, AReaderThatCannotOpenShowsTheErrorView)
{
    // No database in this scope: the reader state cannot be made.
    ReaderScreenController c;
    c.setArgs({{"novelKey", "n1"}, {"index", 6}});
    c.setSpeech(&m_speech);
    c.setWakeLock(&m_lock);
    c.setPrefs({});
    c.start();
    EXPECT_EQ(c.statusText(), "error");
    EXPECT_EQ(c.statusViews()->errorView().value("headline").toString(), "Chapter 7 failed to load");
    c.statusViews()->errorNext(); // nothing to move
    c.end();
}

} // namespace

TEST_F(ReaderScreenControllerTest, ChapterMetricLabelCountsWordsOnceAndShowsMinutesLeft)
{
    const auto words = [](int n) {
        QStringList w;
        for (int i = 0; i < n; ++i)
            w << QStringLiteral("word");
        return w.join(QLatin1Char(' '));
    };
    struct Case {
        const char *metric;
        QString content;
        double progress;
        QString label;
    };
    const QList<Case> cases{
        {"off", words(500), 0, ""},
        {"words", "", 0, ""},
        {"words", QStringLiteral("\u2026 ,. !"), 0, ""},
        {"words", words(950), 0, "950 words"},
        {"words", words(12345), 0, "12k words"},
        {"time", words(1000), 0.5, "2 min left"},
        {"time", words(9), 0, "1 min left"},
    };
    for (const Case &k : cases) {
        ReaderPrefs prefs;
        prefs.chapterMetric = QString::fromLatin1(k.metric);
        auto c = open({}, prefs);
        c->readingClock()->setWordsPerMinute(250);
        m_session->showChapter(0);
        const_cast<ReaderChapterState &>(*m_session->state()).content = k.content;
        emit m_session->changed();
        c->surfaces()->setProgress(k.progress);
        EXPECT_EQ(c->readingClock()->chapterMetricLabel(), k.label) << k.metric << " " << k.content.size();
    }

    // The same text is counted once, however often the label is asked for; a new text is counted again.
    ReaderPrefs prefs;
    prefs.chapterMetric = QStringLiteral("words");
    auto c = open({}, prefs);
    m_session->showChapter(1);
    c->readingClock()->chapterMetricLabel();
    const int runs = c->readingClock()->wordCountRuns();
    c->readingClock()->chapterMetricLabel();
    c->surfaces()->setProgress(0.3);
    c->readingClock()->chapterMetricLabel();
    EXPECT_EQ(c->readingClock()->wordCountRuns(), runs);
    m_session->showChapter(2);
    c->readingClock()->chapterMetricLabel();
    EXPECT_EQ(c->readingClock()->wordCountRuns(), runs + 1);

    // The label counts the words the page shows, here the text after the rules.
    ReaderScreenHooks::instance().textRulesFor.install([](const QString &) {
        return ReaderTextRules{1, [](const QString &) { return QStringLiteral("one two three"); }};
    });
    m_session->showChapter(0);
    EXPECT_EQ(c->readingClock()->chapterMetricLabel(), "3 words");
    ReaderScreenHooks::instance().textRulesFor.reset();
}

TEST_F(ReaderScreenControllerTest, ReadingSpeedSumsTheLastThirtyDaysOfStatistics)
{
    AppPaths::resetForTests();
    runTask(DatabaseService::instance().init());
    const QDateTime now(QDate(2026, 3, 31), QTime(12, 0));
    EXPECT_EQ(ReaderWpm::dayKeyOf(now), 20260331);
    auto none = ReaderWpm::load(now);
    EXPECT_EQ(runTask(none), 220); // nothing read yet

    const auto insert = [](qint64 day, const QString &device, qint64 seconds, qint64 words) {
        auto write = DatabaseService::instance().db().execute(
            QStringLiteral("INSERT INTO daily_stats (device_id, day_key, novel_key, seconds_read, words_read) "
                           "VALUES (?, ?, 'n', ?, ?)"),
            {device, day, seconds, words});
        runTask(write);
    };
    insert(20260331, QStringLiteral("a"), 400, 4000);
    insert(20260301, QStringLiteral("b"), 200, 1000); // 30 days back: counted, other device too
    insert(20260228, QStringLiteral("a"), 5000, 5);   // 31 days back: not counted
    auto speed = ReaderWpm::load(now);
    EXPECT_EQ(runTask(speed), 500); // 5,000 words in 600 s
    insert(20260315, QStringLiteral("a"), 0, 10000);
    auto capped = ReaderWpm::load(now);
    EXPECT_EQ(runTask(capped), 600);
}

TEST_F(ReaderScreenControllerTest, BackgroundNamesAKnownPresetOrAPicture)
{
    AppPaths::resetForTests();
    runTask(ReaderBackgroundStorage::init());
    struct Case {
        QString bgImage;
        double opacity;
        QString kind;
        QString presetId;
        double shownOpacity;
    };
    const QList<Case> cases{
        {"", 0.18, "none", "", 0.18},
        {"preset:linen", 0, "preset", "linen", 0},
        {"preset:nowhere", 0.2, "none", "", 0.2},
        {"file:", 0.2, "none", "", 0.2},
        {"file:bg_1.jpg", 1.5, "file", "", 1.0},
        {"http://example.org/x.png", 0.2, "none", "", 0.2},
    };
    for (const Case &k : cases) {
        ReaderPrefs prefs;
        prefs.bgImage = k.bgImage;
        prefs.bgOpacity = k.opacity;
        auto c = open({}, prefs);
        const QVariantMap bg = c->surfaces()->background();
        EXPECT_EQ(bg.value("kind").toString(), k.kind) << k.bgImage.toStdString();
        EXPECT_EQ(bg.value("presetId").toString(), k.presetId) << k.bgImage.toStdString();
        EXPECT_DOUBLE_EQ(bg.value("opacity").toDouble(), k.shownOpacity) << k.bgImage.toStdString();
        if (k.kind == "file") {
            EXPECT_TRUE(bg.value("fileUrl").toUrl().toLocalFile().endsWith("/bg_1.jpg"));
        }
    }
}

namespace {

struct FakeTranslation final : ReaderTranslationView {
    std::optional<QString> contentFor(int idx) const override
    {
        return translated.contains(idx) ? std::optional<QString>(translated.value(idx)) : std::nullopt;
    }
    std::optional<QString> titleFor(int idx) const override
    {
        return titles.contains(idx) ? std::optional<QString>(titles.value(idx)) : std::nullopt;
    }
    std::optional<QString> storedTitleFor(int idx) const override
    {
        return storedTitles.contains(idx) ? std::optional<QString>(storedTitles.value(idx)) : std::nullopt;
    }
    bool bilingualLayout() const override { return bilingual; }
    std::optional<QString> interleave(const QString &source, const QString &translation, bool) const override
    {
        if (!pairable)
            return std::nullopt;
        return source + QLatin1Char('\n') + translation;
    }
    QList<int> bilingualReaderToSource(const QString &, bool) const override { return readerToSource; }
    QHash<int, QString> translated, titles, storedTitles;
    QList<int> readerToSource;
    bool bilingual = false;
    bool pairable = false;
};

} // namespace

TEST_F(ReaderScreenControllerTest, DisplayedTextIsTheTranslationViewThenTheRulesAppliedOnce)
{
    auto view = std::make_shared<FakeTranslation>();
    int revision = 1;
    ReaderScreenHooks &hooks = ReaderScreenHooks::instance();
    hooks.translationViewFor.install([&](const QString &) { return view; });
    hooks.textRulesFor.install([&](const QString &) {
        return ReaderTextRules{revision, [](const QString &t) { return t.toUpper(); }};
    });
    auto c = open();
    QSignalSpy snacks(c.get(), &ReaderScreenController::snackRequested);

    // No translation: the loaded text through the rules; titles from the stored translated titles.
    view->storedTitles.insert(0, QStringLiteral("Stored title"));
    m_session->showChapter(0);
    const_cast<ReaderChapterState &>(*m_session->state()).highlights = {HighlightLocal{}};
    emit m_session->changed();
    EXPECT_EQ(c->content(), "TEXT OF CHAPTER 0");
    EXPECT_EQ(c->viewedContent(), "Text of chapter 0");
    EXPECT_EQ(c->chapterTitle(), "Stored title");
    EXPECT_FALSE(c->showingTranslation());
    EXPECT_EQ(c->surfaces()->highlights().size(), 1);
    EXPECT_TRUE(c->surfaces()->mayAddHighlight());
    // The same text and revision are not ruled again, however often the screen rebuilds.
    const int runs = c->displayedText().ruleRuns();
    emit m_session->changed();
    c->surfaces()->setProgress(0.4);
    EXPECT_EQ(c->displayedText().ruleRuns(), runs);
    revision = 2;
    emit hooks.textViewsChanged();
    EXPECT_EQ(c->displayedText().ruleRuns(), runs + 1);

    // A (partial) translation replaces the text and the title; highlights are withheld and refused.
    view->translated.insert(0, QStringLiteral("Texte du chapitre"));
    view->titles.insert(0, QStringLiteral("Titre"));
    emit hooks.textViewsChanged();
    EXPECT_TRUE(c->showingTranslation());
    EXPECT_EQ(c->viewedContent(), "Texte du chapitre");
    EXPECT_EQ(c->content(), "TEXTE DU CHAPITRE");
    EXPECT_EQ(c->chapterTitle(), "Titre");
    EXPECT_TRUE(c->surfaces()->highlights().isEmpty());
    EXPECT_FALSE(c->surfaces()->mayAddHighlight());
    EXPECT_EQ(snacks.size(), 1);
    EXPECT_EQ(snacks.first().first().toString(), "Highlights are only available on the original text.");
    // The continuous reader reports no chapter change under a translation.
    c->surfaces()->continuousActiveChapter(1, "Title 1", "Text of chapter 1", true);
    EXPECT_TRUE(m_session->activeChapters.isEmpty());

    // Bilingual: interleaved when the texts pair, else the translation alone without the bilingual flag.
    view->bilingual = true;
    emit hooks.textViewsChanged();
    EXPECT_FALSE(c->bilingualView());
    EXPECT_EQ(c->viewedContent(), "Texte du chapitre");
    view->pairable = true;
    emit hooks.textViewsChanged();
    EXPECT_TRUE(c->bilingualView());
    EXPECT_EQ(c->viewedContent(), "Text of chapter 0\nTexte du chapitre");

    // Without rules the text is shown as it is.
    hooks.textRulesFor.reset();
    hooks.translationViewFor.reset();
    emit hooks.textViewsChanged();
    EXPECT_EQ(c->content(), "Text of chapter 0");
    EXPECT_EQ(c->chapterTitle(), "Title 0");
    c->end();
}

// A novel's rules made as its reader opens come with the first text, unannounced: the continuous column, which
// rules its chapters itself, gets them then too (it kept showing the text unruled until the rules changed).
TEST_F(ReaderScreenControllerTest, RulesThatComeWithTheFirstTextReachTheContinuousColumn)
{
    ReaderScreenHooks &hooks = ReaderScreenHooks::instance();
    hooks.textRulesFor.install([](const QString &) {
        return ReaderTextRules{7, [](const QString &t) { return t.toUpper(); }};
    });
    auto c = open();
    ContinuousReaderColumn column;
    c->surfaces()->attachContinuousColumn(&column);
    column.open(0, QStringLiteral("Title 0"), QStringLiteral("Text of chapter 0"), 1, 0);
    m_session->showChapter(0);
    emit m_session->changed();
    ASSERT_EQ(column.blockCount(), 1);
    EXPECT_EQ(column.blocks().first().content, QStringLiteral("TEXT OF CHAPTER 0"));
    hooks.textRulesFor.reset();
    c->end();
}

TEST_F(ReaderScreenControllerTest, AFlatChapterIsOfferedForReloadOncePerScreen)
{
    const QString flat = QString(2500, QLatin1Char('a'));
    struct Case {
        QVariantMap args;
        QString content;
        int offers;
    };
    const QList<Case> cases{
        {{{"novelKey", "n1"}}, flat, 1},
        {{{"novelKey", "n1"}}, flat.left(1200) + "\n" + flat.left(1200), 0},
        {{{"novelKey", "n1"}}, flat.left(1999), 0},
        {{{"novelKey", "local:mine"}}, flat, 0},
        {{{"bookKey", "b1"}}, flat, 0},
    };
    for (const Case &k : cases) {
        m_session = std::make_shared<FakeReaderSession>();
        auto c = open(k.args);
        QSignalSpy offers(c->sheets(), &ReaderScreenSheets::reloadOffered);
        m_session->showChapter(3);
        const_cast<ReaderChapterState &>(*m_session->state()).content = k.content;
        emit m_session->changed();
        emit m_session->changed();
        m_session->showChapter(4);
        m_session->showChapter(3); // seen again, and still flat: not offered again
        const_cast<ReaderChapterState &>(*m_session->state()).content = k.content;
        emit m_session->changed();
        ASSERT_EQ(offers.size(), k.offers) << k.args.keys().first().toStdString() << " " << k.content.size();
        if (k.offers) {
            EXPECT_EQ(offers.first().at(0).toInt(), 3);
            EXPECT_EQ(offers.first().at(1).toString(), "This chapter lost its paragraph breaks. Download it again?");
            EXPECT_EQ(offers.first().at(2).toString(), "Reload chapter");
            c->sheets()->reloadChapterAt(3);
            EXPECT_EQ(m_session->reloads, QList<int>{3});
        }
    }
}

TEST_F(ReaderScreenControllerTest, ChaptersReadForwardCountTowardsTheFullScreenAdOnce)
{
    AdsFrequencyGuard &guard = AdsFrequencyGuard::instance();
    auto c = open();
    m_session->showChapter(3); // the first chapter shown is no boundary
    const qint64 start = guard.chaptersSinceInterstitial();
    m_session->showLoading();
    m_session->showChapter(4, true);
    EXPECT_EQ(guard.chaptersSinceInterstitial(), start + 1);
    EXPECT_TRUE(c->adsDisabled());
    m_session->showLoading();
    m_session->showChapter(2, true); // backwards
    EXPECT_EQ(guard.chaptersSinceInterstitial(), start + 1);

    // Scrolled into by the continuous reader: its boundary report counts, the chapter change does not again.
    m_session->echoActive = true;
    c->surfaces()->continuousActiveChapter(3, "Title 3", "Text of chapter 3", true);
    ASSERT_EQ(m_session->state()->chapterIdx, 3);
    EXPECT_EQ(guard.chaptersSinceInterstitial(), start + 1);
    c->surfaces()->continuousBoundary(3);
    EXPECT_EQ(guard.chaptersSinceInterstitial(), start + 2);
    // The next move forward by the bars counts again.
    m_session->showLoading();
    m_session->showChapter(4, true);
    EXPECT_EQ(guard.chaptersSinceInterstitial(), start + 3);
    frame(); // the ad's turn after the frame: ads are off for every user, so nothing shows
    EXPECT_FALSE(guard.lastInterstitialAt());
}

TEST_F(ReaderScreenControllerTest, SpeechNavigatorsListenedChaptersAndChapterTexts)
{
    auto c = open();
    m_session->showChapter(4, false, 6);
    frame();
    ASSERT_TRUE(m_speech.previousChapter);
    ASSERT_TRUE(m_speech.nextChapter);
    m_speech.nextChapter();
    EXPECT_EQ(m_session->moves.last().idx, 5);
    m_session->showChapter(5, false, 6);
    frame();
    EXPECT_FALSE(m_speech.nextChapter); // the last chapter

    // Stored chapters are read without opening them; outside the book nothing; another chapter opens on screen.
    m_session->stored.insert(2, CachedChapter{QStringLiteral("stored two"), true, {}, QStringLiteral("Two")});
    auto stored = m_speech.chapterText(2);
    const auto two = runTask(stored);
    ASSERT_TRUE(two);
    EXPECT_EQ(two->content, "stored two");
    auto outside = m_speech.chapterText(6);
    EXPECT_FALSE(runTask(outside));
    m_session->followMoves = true;
    auto opened = m_speech.chapterText(1);
    const auto one = runTask(opened);
    ASSERT_TRUE(one);
    EXPECT_EQ(one->content, "Text of chapter 1");

    // Speech going from 4 to 5 records 4 as listened; a jump from 5 to 7, or a start, records nothing.
    speech(ReaderSpeechState::Status::playing, "n1", 4);
    speech(ReaderSpeechState::Status::playing, "n1", 5);
    speech(ReaderSpeechState::Status::playing, "n1", 7);
    EXPECT_EQ(m_session->listened, QList<int>{4});

    // Speech reading ahead of the chapter at the top of the screen moves from the chapter it reads aloud.
    m_session->followMoves = false;
    m_session->showChapter(1, false, 6);
    frame();
    speech(ReaderSpeechState::Status::playing, "n1", 2);
    ASSERT_TRUE(m_speech.previousChapter);
    m_speech.previousChapter();
    EXPECT_EQ(m_session->moves.last().idx, 1);
    m_speech.nextChapter();
    EXPECT_EQ(m_session->moves.last().idx, 3);
    // Paused, too, a move speech asked for takes speech into the chapter the reader opens.
    QList<int> started;
    m_speech.startHandler = [&](const ReaderSpeech::StartRequest &r) { started.append(r.chapterIdx); };
    speech(ReaderSpeechState::Status::paused, "n1", 2);
    m_session->followMoves = true;
    m_speech.previousChapter();
    EXPECT_EQ(started, QList<int>{1});
    // Once speech is there the surfaces seek the spoken paragraph, in place of the chapter's saved place.
    const int recenters = c->listening()->speechPosition()->recenterSerial();
    speech(ReaderSpeechState::Status::playing, "n1", 1);
    EXPECT_EQ(c->listening()->speechPosition()->recenterSerial(), recenters + 1);
    m_speech.startHandler = {};

    c->end();
    EXPECT_FALSE(m_speech.chapterText);
    EXPECT_FALSE(m_speech.previousChapter);
}

TEST_F(ReaderScreenControllerTest, TheTapToJumpHintShowsOnceWhereItIsPendingAndTheSettingIsOn)
{
    ReaderScreenHooks &hooks = ReaderScreenHooks::instance();
    bool pending = false;
    QStringList asked;
    QList<std::pair<QString, QString>> marked;
    hooks.hintPending.install([&](const QString &id) -> QCoro::Task<bool> {
        asked << id;
        co_return pending;
    });
    hooks.markHintShown.install([&](const QString &id, const QString &screen) {
        marked.append({id, screen});
        pending = false;
    });
    struct Case {
        bool tapToJump;
        bool pending;
        int shown;
    };
    // This platform never has the hint pending; where it is, it shows once.
    for (const Case k : {Case{true, false, 0}, Case{false, true, 0}, Case{true, true, 1}}) {
        ReaderPrefs prefs;
        prefs.ttsTapToJump = k.tapToJump;
        m_session = std::make_shared<FakeReaderSession>();
        auto c = open({}, prefs);
        m_session->showChapter(2);
        QSignalSpy hints(c->listening(), &ReaderScreenListening::tapToJumpHintShown);
        asked.clear();
        marked.clear();
        pending = k.pending;
        c->listening()->speak();
        frame();
        ASSERT_EQ(hints.size(), k.shown) << k.tapToJump << k.pending;
        EXPECT_EQ(asked.size(), k.tapToJump ? 1 : 0);
        if (k.shown) {
            EXPECT_EQ(hints.first().first().toString(), "Click a paragraph to carry on reading from there");
            ASSERT_EQ(marked.size(), 1);
            EXPECT_EQ(marked.first().first, "reader_tts_tap_to_jump");
            EXPECT_EQ(marked.first().second, "reader_screen_first_open");
            speech(ReaderSpeechState::Status::idle, "", 0);
            c->listening()->speak();
            frame();
            EXPECT_EQ(hints.size(), 1);
        }
        speech(ReaderSpeechState::Status::idle, "", 0);
    }
    hooks.hintPending.reset();
    hooks.markHintShown.reset();
}

TEST_F(ReaderScreenControllerTest, SpeedSheetMeasuresTheChapterAndLabelsTheSpeed)
{
    auto c = open();
    EXPECT_EQ(c->autoScroll()->measureWordsPerPixel(800), -1); // no chapter yet
    m_session->showChapter(0);
    QStringList p;
    for (int i = 0; i < 40; ++i)
        p << QStringLiteral("The river fog came in over the lanterns while the ferryman waited by the steps.");
    const_cast<ReaderChapterState &>(*m_session->state()).content = p.join(QLatin1Char('\n'));
    emit m_session->changed();
    const double wpp = c->autoScroll()->measureWordsPerPixel(800);
    EXPECT_GT(wpp, 0);
    EXPECT_TRUE(c->autoScroll()->speedLabel(30, wpp).startsWith("30 px/s \u00B7 \u2248")) << c->autoScroll()->speedLabel(30, wpp).toStdString();
    EXPECT_EQ(c->autoScroll()->speedLabel(400, -1), "400 px/s");
    EXPECT_EQ(c->autoScroll()->sliderValue(400), 300);
    EXPECT_EQ(c->autoScroll()->sliderValue(4), 10);
    EXPECT_EQ(c->autoScroll()->sleepTimerChoices().size(), 7);
}

TEST_F(ReaderScreenControllerTest, BarActionsFollowTheKindOfWorkAndTheirHandlers)
{
    ReaderPrefs prefs;
    prefs.visibleReaderActions = {ReaderAction::comments, ReaderAction::download, ReaderAction::ai, ReaderAction::display};
    auto book = open({{"bookKey", "b1"}}, prefs);
    EXPECT_FALSE(book->actions()->availableReaderActions().contains("comments"));
    EXPECT_FALSE(book->actions()->availableReaderActions().contains("download"));
    EXPECT_EQ(book->actions()->availableReaderActions().size(), 10);
    EXPECT_EQ(book->actions()->visibleReaderActions(), (QStringList{"ai", "display"}));
    auto novel = open({}, prefs);
    EXPECT_EQ(novel->actions()->availableReaderActions().size(), 12);
    EXPECT_EQ(novel->actions()->visibleReaderActions(), (QStringList{"comments", "download", "ai", "display"}));

    // Nothing runs before a chapter; the contents action shows the bars and opens the drawer.
    QSignalSpy drawer(novel->sheets(), &ReaderScreenSheets::chaptersRequested);
    EXPECT_FALSE(novel->actions()->runReaderAction("toc"));
    m_session->showChapter(0);
    EXPECT_TRUE(novel->actions()->runReaderAction("toc"));
    EXPECT_EQ(drawer.size(), 1);

    // "ai" needs text and an installed handler; a blank chapter has none.
    QStringList ran;
    ReaderScreenHooks::instance().setActionHandler("ai", [&](const QVariantMap &) { ran << "ai"; });
    EXPECT_TRUE(novel->actions()->runReaderAction("ai"));
    const_cast<ReaderChapterState &>(*m_session->state()).content = QStringLiteral(" \n\t ");
    emit m_session->changed();
    EXPECT_FALSE(novel->actions()->readerActionEnabled("ai"));
    EXPECT_FALSE(novel->actions()->runReaderAction("ai"));
    EXPECT_EQ(ran, QStringList{"ai"});
    EXPECT_FALSE(novel->actions()->runReaderAction("rsvp")); // no speed reading installed
    EXPECT_FALSE(novel->actions()->runReaderAction("nonsense"));
}

TEST_F(ReaderScreenControllerTest, SpeechInABilingualViewPointsAtTheFirstReaderParagraphOfItsPair)
{
    auto view = std::make_shared<FakeTranslation>();
    view->translated.insert(0, QStringLiteral("Un\nDeux"));
    view->bilingual = true;
    view->pairable = true;
    view->readerToSource = {0, 0, 1, 1};
    ReaderScreenHooks::instance().translationViewFor.install([&](const QString &) { return view; });
    auto c = open();
    m_session->showChapter(0);
    ASSERT_TRUE(c->bilingualView());
    speech(ReaderSpeechState::Status::playing, "n1", 0);
    m_speech.setState({ReaderSpeechState::Status::playing, "n1", 0, 1});
    EXPECT_EQ(c->listening()->speechPosition()->paragraphIdx(), 2);
    m_speech.setState({ReaderSpeechState::Status::playing, "n1", 0, 5}); // past the end: itself
    EXPECT_EQ(c->listening()->speechPosition()->paragraphIdx(), 5);
    // A tap on a reader paragraph (here the translation line of the second pair) reads from its source paragraph.
    QList<int> startedAt;
    m_speech.startHandler = [&](const ReaderSpeech::StartRequest &r) { startedAt.append(r.paragraphIdx); };
    c->listening()->readFromSurfaceParagraph(0, 3);
    EXPECT_EQ(startedAt, QList<int>{1});
    m_speech.startHandler = {};
    // Rebuilds with the same text keep the map.
    const int builds = c->displayedText().mapBuilds();
    emit m_session->changed();
    emit m_session->changed();
    EXPECT_EQ(c->displayedText().mapBuilds(), builds);
    // Without a bilingual view the index is its own.
    view->bilingual = false;
    emit ReaderScreenHooks::instance().textViewsChanged();
    EXPECT_EQ(c->listening()->speechPosition()->paragraphIdx(), 5);
    c->end();
}

TEST_F(ReaderScreenControllerTest, TheSpokenWordBecomesChapterOffsetsOfTheShownWord)
{
    m_session->content = QStringLiteral("First line here.\n\nShe didn\u2019t stop, not once.");
    auto c = open();
    m_session->showChapter(2);
    ReaderSpeechState s{ReaderSpeechState::Status::playing, QStringLiteral("n1"), 2, 1};
    // The voice's words of the second paragraph; "stop" is word 2.
    s.spokenWords = {"she", "didn't", "stop", "not", "once"};
    s.spokenWordIndex = 2;
    m_speech.setState(s);
    const int stop = int(m_session->content.indexOf(QStringLiteral("stop")));
    EXPECT_EQ(c->listening()->speechPosition()->paragraphIdx(), 1);
    EXPECT_EQ(c->listening()->speechPosition()->wordStart(), stop);
    EXPECT_EQ(c->listening()->speechPosition()->wordEnd(), stop + 4);
    // Words that do not match what is shown give no word, only the paragraph.
    s.spokenWords = {"q", "r", "s", "t", "u", "v"};
    s.spokenWordIndex = 1;
    m_speech.setState(s);
    EXPECT_EQ(c->listening()->speechPosition()->paragraphIdx(), 1);
    EXPECT_EQ(c->listening()->speechPosition()->wordStart(), -1);
    c->end();
}

TEST_F(ReaderScreenControllerTest, SpeechGetsTheMediaHeaderOfABook)
{
    QList<ReaderSpeech::StartRequest> started;
    m_speech.startHandler = [&](const ReaderSpeech::StartRequest &r) { started.append(r); };
    auto book = open({{"bookKey", "b1"}});
    m_session->showChapter(2, false, 5, QStringLiteral("Part Three"));
    auto &state = const_cast<ReaderChapterState &>(*m_session->state());
    state.coverUri = QStringLiteral("file:///covers/b1.jpg");
    book->listening()->speak();
    state.bookTitle = QStringLiteral("The Lantern Keeper");
    book->listening()->readFromParagraph(3);
    ASSERT_EQ(started.size(), 2);
    EXPECT_EQ(started[0].coverUri, "file:///covers/b1.jpg");
    EXPECT_EQ(started[0].workTitle, "Part Three"); // no book title: the chapter's
    EXPECT_EQ(started[1].workTitle, "The Lantern Keeper");
    EXPECT_EQ(started[1].paragraphIdx, 3);
    book->end();

    auto novel = open();
    novel->listening()->speak();
    ASSERT_EQ(started.size(), 3);
    EXPECT_EQ(started[2].coverUri, ""); // the novel's row has not arrived
    EXPECT_EQ(started[2].workTitle, "");

    // The row: the user's own title wins; the CDN cover before the source's; no CDN cover, the source's.
    NovelLocal row;
    row.novelKey = QStringLiteral("n1");
    row.title = QStringLiteral("Source Title");
    row.customTitle = QStringLiteral("  My Title ");
    row.coverUrl = QStringLiteral("https://example.org/c.jpg");
    row.cdnCoverUrl = QStringLiteral("https://cdn.example.org/c.webp");
    novel->setNovelRow(row);
    m_speech.setState({});
    novel->listening()->speak();
    row.cdnCoverUrl.reset();
    row.customTitle = QStringLiteral("   ");
    novel->setNovelRow(row);
    m_speech.setState({});
    novel->listening()->speak();
    ASSERT_EQ(started.size(), 5);
    EXPECT_EQ(started[3].coverUri, "https://cdn.example.org/c.webp");
    EXPECT_EQ(started[3].workTitle, "My Title");
    EXPECT_EQ(started[4].coverUri, "https://example.org/c.jpg");
    EXPECT_EQ(started[4].workTitle, "Source Title");
}

// Automatic translation switched on while a chapter shows tells the translation area of that chapter at once;
// another novel's switch, or one before any chapter shows, tells it nothing.
TEST_F(ReaderScreenControllerTest, AutomaticTranslationSwitchedOnReportsTheShownChapter)
{
    ReaderScreenHooks &hooks = ReaderScreenHooks::instance();
    auto c = open();
    QList<std::tuple<QString, int, QString>> shown;
    QObject::connect(&hooks, &ReaderScreenHooks::chapterShown, c.get(),
                     [&](const QString &key, int idx, int, const QString &content, ReaderScreenHooks::StoredChapterLoader) {
                         shown.append({key, idx, content});
                     });
    emit hooks.autoTranslateTurnedOn(QStringLiteral("n1"));
    EXPECT_TRUE(shown.isEmpty()) << "no chapter shows yet";
    m_session->showChapter(3);
    ASSERT_EQ(shown.size(), 1) << "the chapter shown anew";
    emit hooks.autoTranslateTurnedOn(QStringLiteral("other"));
    EXPECT_EQ(shown.size(), 1);
    emit hooks.autoTranslateTurnedOn(QStringLiteral("n1"));
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown.last(), (std::tuple{QStringLiteral("n1"), 3, QStringLiteral("Text of chapter 3")}));
}

// The novel's row arriving while its speech reads on gives the media controls the row's cover and title;
// speech of another work, or none, is not told.
TEST_F(ReaderScreenControllerTest, TheNovelsRowReachesTheNowPlayingDetailsOfItsSpeech)
{
    QList<std::pair<QString, QString>> told;
    m_speech.metadataHandler = [&](const QString &cover, const QString &title) { told.append({cover, title}); };
    auto novel = open();
    NovelLocal row;
    row.novelKey = QStringLiteral("n1");
    row.title = QStringLiteral("Source Title");
    row.cdnCoverUrl = QStringLiteral("https://cdn.example.org/c.webp");
    novel->setNovelRow(row);
    EXPECT_TRUE(told.isEmpty()) << "no speech";
    ReaderSpeechState speaking;
    speaking.status = ReaderSpeechState::Status::playing;
    speaking.novelKey = QStringLiteral("other");
    speaking.chapterIdx = 0;
    m_speech.setState(speaking);
    novel->setNovelRow(row);
    EXPECT_TRUE(told.isEmpty()) << "another work's speech";
    speaking.novelKey = QStringLiteral("n1");
    m_speech.setState(speaking);
    row.customTitle = QStringLiteral("My Title");
    novel->setNovelRow(row);
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told.first(), (std::pair<QString, QString>{QStringLiteral("https://cdn.example.org/c.webp"), QStringLiteral("My Title")}));
    // The listening bar hands the player the row's cover as it is now, not the one speech started with.
    EXPECT_EQ(novel->listening()->coverAddress(), QStringLiteral("https://cdn.example.org/c.webp"));
    row.cdnCoverUrl = QStringLiteral("https://cdn.example.org/new.webp");
    novel->setNovelRow(row);
    EXPECT_EQ(novel->listening()->coverAddress(), QStringLiteral("https://cdn.example.org/new.webp"));
    novel->end();

    // The stored row is followed while the reader is open: a rename reaches speech without another start.
    AppPaths::resetForTests();
    runTask(DatabaseService::instance().init());
    runTask(DatabaseService::instance().db().execute(
        QStringLiteral("INSERT INTO novels (novel_key, title, author, added_at, last_read_at) VALUES ('n1', 'Stored', 'A', 0, 0)")));
    told.clear();
    auto live = open();
    settleUntil([&] { return !told.isEmpty(); });
    ASSERT_FALSE(told.isEmpty());
    EXPECT_EQ(told.last().second, QStringLiteral("Stored"));
    runTask(DatabaseService::instance().db().execute(QStringLiteral("UPDATE novels SET custom_title = 'Renamed' WHERE novel_key = 'n1'")));
    settleUntil([&] { return told.last().second == QStringLiteral("Renamed"); });
    EXPECT_EQ(told.last().second, QStringLiteral("Renamed"));
    m_speech.setState({});
    live->end();
    runTask(DatabaseService::instance().closeForExit());
}

TEST_F(ReaderScreenControllerTest, TheNovelsRowSetsTheDirectionSample)
{
    auto c = open();
    m_session->showChapter(0);
    EXPECT_FALSE(c->textRightToLeft());
    NovelLocal row;
    row.title = QStringLiteral("\u0627\u0644\u0646\u0647\u0631");
    row.synopsis = QStringLiteral("\u0642\u0635\u0629 \u0639\u0646 \u0627\u0644\u0646\u0647\u0631");
    c->setNovelRow(row);
    EXPECT_TRUE(c->textRightToLeft()); // English chapter text, Arabic work
}

TEST_F(ReaderScreenControllerTest, TextDirectionComesFromTheSampleElseTheTextAndIsDetectedOncePerSample)
{
    auto c = open();
    m_session->showChapter(0);
    const_cast<ReaderChapterState &>(*m_session->state()).content = QStringLiteral("\u0643\u0627\u0646 \u064A\u0627 \u0645\u0627 \u0643\u0627\u0646");
    emit m_session->changed();
    EXPECT_TRUE(c->textRightToLeft()); // no sample: the chapter's text
    const int runs = c->displayedText().directionRuns();
    emit m_session->changed();
    c->surfaces()->setProgress(0.2);
    EXPECT_EQ(c->displayedText().directionRuns(), runs);
    // A work whose title and synopsis are left to right stays so whatever the chapter text.
    c->setDirectionSample(QStringLiteral("The Ferryman\nA river story."));
    EXPECT_FALSE(c->textRightToLeft());
    m_session->showChapter(1);
    EXPECT_FALSE(c->textRightToLeft());
    EXPECT_EQ(c->displayedText().directionRuns(), runs + 1);
}

TEST_F(ReaderScreenControllerTest, EndNoteCardReadsTheChaptersLiveNoteAndFollowsChanges)
{
    AppPaths::resetForTests();
    runTask(DatabaseService::instance().init());
    const auto exec = [](const QString &sql, QList<SqlValue> args) {
        auto write = DatabaseService::instance().db().execute(sql, args);
        runTask(write);
    };
    exec(QStringLiteral("INSERT INTO chapter_notes (novel_key, chapter_idx, body, created_at) VALUES (?, ?, ?, 0)"),
         {QStringLiteral("n1"), qint64(2), QStringLiteral("Who sent the letter?")});
    exec(QStringLiteral("INSERT INTO chapter_notes (novel_key, chapter_idx, body, created_at, deleted_at) "
                        "VALUES (?, ?, ?, 0, 5)"),
         {QStringLiteral("n1"), qint64(3), QStringLiteral("gone")});

    ChapterEndNoteSource source;
    QSignalSpy changed(&source, &ChapterEndNoteSource::noteChanged);
    source.setFamilyKey(QStringLiteral("n1"));
    source.setChapterIdx(2);
    ASSERT_TRUE(changed.wait(kPatienceMs));
    EXPECT_TRUE(source.hasNote());
    EXPECT_EQ(source.body(), "Who sent the letter?");

    // A deleted note counts as none; another novel's chapter 2 has none either.
    source.setChapterIdx(3);
    ASSERT_TRUE(changed.wait(kPatienceMs));
    EXPECT_FALSE(source.hasNote());
    source.setChapterIdx(2);
    ASSERT_TRUE(changed.wait(kPatienceMs));
    source.setFamilyKey(QStringLiteral("n2"));
    ASSERT_TRUE(changed.wait(kPatienceMs));
    EXPECT_FALSE(source.hasNote());

    // The notes area reports a change: the card reads again, only for its own novel.
    source.setFamilyKey(QStringLiteral("n1"));
    ASSERT_TRUE(changed.wait(kPatienceMs));
    exec(QStringLiteral("UPDATE chapter_notes SET body = ? WHERE novel_key = 'n1' AND chapter_idx = 2"),
         {QStringLiteral("The aunt sent it.")});
    emit ReaderScreenHooks::instance().chapterNotesChanged(QStringLiteral("n9"));
    EXPECT_FALSE(changed.wait(200));
    emit ReaderScreenHooks::instance().chapterNotesChanged(QStringLiteral("n1"));
    ASSERT_TRUE(changed.wait(kPatienceMs));
    EXPECT_EQ(source.body(), "The aunt sent it.");

    // A tap opens the note sheet with the chapter's particulars.
    QVariantMap opened;
    ReaderScreenHooks::instance().setActionHandler(QStringLiteral("chapterNote"),
                                                   [&](const QVariantMap &ctx) { opened = ctx; });
    EXPECT_TRUE(source.open(QStringLiteral("The Letter")));
    EXPECT_EQ(opened.value("chapterIdx").toInt(), 2);
    EXPECT_EQ(opened.value("chapterTitle").toString(), "The Letter");
    EXPECT_EQ(opened.value("familyKey").toString(), "n1");
}

TEST_F(ReaderScreenControllerTest, SpeechNoticesShowOnceWhenTheyAppearOrChange)
{
    auto c = open();
    m_session->showChapter(1);
    QSignalSpy banner(c->listening(), &ReaderScreenListening::heavyVoiceNoticeShown);
    QSignalSpy language(c->listening(), &ReaderScreenListening::languageNoticeShown);
    m_speech.languageDisplayName = [](const QString &code) { return code == "sv" ? QStringLiteral("Swedish") : code; };

    ReaderSpeechState s{ReaderSpeechState::Status::playing, QStringLiteral("n1"), 1, 0};
    s.heavyVoiceNotice = QStringLiteral("Aria");
    m_speech.setState(s);
    s.paragraphIdx = 4; // the same notice again: nothing new
    m_speech.setState(s);
    ASSERT_EQ(banner.size(), 1);
    EXPECT_TRUE(banner[0][0].toString().startsWith("Aria is heavy for this computer."));

    s.languageNotice = QStringLiteral("sv");
    m_speech.setState(s);
    s.paragraphIdx = 5;
    m_speech.setState(s);
    ASSERT_EQ(language.size(), 1);
    EXPECT_EQ(language[0][0].toString(), "No offline voice reads Swedish \u2014 using a device voice.");
    EXPECT_EQ(language[0][1].toString(), "Get one");
    EXPECT_EQ(language[0][2].toString(), "sv");
    EXPECT_EQ(banner.size(), 1);

    // Dismissing the banner ends the notice; the same voice named again later shows it again.
    c->listening()->dismissHeavyVoiceNotice();
    EXPECT_TRUE(m_speech.state().heavyVoiceNotice.isEmpty());
    s.heavyVoiceNotice = QStringLiteral("Aria");
    m_speech.setState(s);
    EXPECT_EQ(banner.size(), 2);
}

TEST_F(ReaderScreenControllerTest, TwoFingerGesturesRunTheChosenActionsAndNothingUnderAScreenReader)
{
    ReaderPrefs prefs;
    prefs.twoFingerTapAction = QStringLiteral("toolbar");
    prefs.twoFingerSwipeAction = QStringLiteral("chapter");
    prefs.fontSize = 18;
    auto c = open({}, prefs);
    m_session->showChapter(0, false, 3);

    // A second finger cancels the chapter swipe under way: no hint, no change on release.
    c->gestures()->dragStart(200, 800);
    c->gestures()->dragUpdate(-50, 0);
    c->gestures()->twoFingerStarted();
    c->gestures()->dragUpdate(-60, 0);
    EXPECT_TRUE(c->gestures()->swipeHint().isEmpty());
    c->gestures()->dragEnd(-900);
    c->gestures()->twoFingerEnded();
    EXPECT_TRUE(m_session->moves.isEmpty());

    const bool shown = c->bars()->visible();
    EXPECT_TRUE(c->gestures()->twoFingerTap());
    EXPECT_NE(c->bars()->visible(), shown);
    EXPECT_FALSE(c->gestures()->twoFingerSwipe(false)); // first chapter: nowhere back
    EXPECT_TRUE(c->gestures()->twoFingerSwipe(true));
    ASSERT_EQ(m_session->moves.size(), 1);
    EXPECT_EQ(m_session->moves[0].idx, 1);
    EXPECT_TRUE(c->gestures()->pinchFontSize(72));
    EXPECT_EQ(m_fontWrites, QList<double>{60}); // held to the pinch's range

    // Handlers that belong to other areas: the action runs when installed, else nothing.
    bool bookmarked = false;
    ReaderScreenHooks::instance().setActionHandler(QStringLiteral("bookmarkHere"), [&](const QVariantMap &) { bookmarked = true; });
    prefs.twoFingerTapAction = QStringLiteral("bookmark");
    c->setPrefs(prefs);
    EXPECT_TRUE(c->gestures()->twoFingerTap());
    EXPECT_TRUE(bookmarked);
    ReaderScreenHooks::instance().setActionHandler(QStringLiteral("bookmarkHere"), {});
    prefs.twoFingerTapAction = QStringLiteral("rsvp");
    c->setPrefs(prefs);
    EXPECT_FALSE(c->gestures()->twoFingerTap());

    // With a screen reader every two-finger gesture is off, and the detector is told so.
    prefs.twoFingerTapAction = QStringLiteral("toolbar");
    c->setPrefs(prefs);
    c->setScreenReader(true);
    EXPECT_FALSE(c->gestures()->twoFingerTap());
    EXPECT_FALSE(c->gestures()->twoFingerSwipe(true));
    EXPECT_FALSE(c->gestures()->pinchFontSize(20));
    EXPECT_EQ(m_session->moves.size(), 1);
    EXPECT_EQ(m_fontWrites.size(), 1);
    const QVariantMap settings = c->gestures()->twoFingerSettings();
    EXPECT_FALSE(settings.value("pinch").toBool());
    EXPECT_EQ(settings.value("tapAction").toString(), "off");
    EXPECT_EQ(settings.value("swipeAction").toString(), "off");

    // Swipe action "brightness" is the detector's own: never a chapter change.
    c->setScreenReader(false);
    prefs.twoFingerSwipeAction = QStringLiteral("brightness");
    c->setPrefs(prefs);
    EXPECT_FALSE(c->gestures()->twoFingerSwipe(true));
}

struct FakeBattery final : ReaderBatteryBackend {
    void read() override
    {
        ++reads;
        if (percent)
            emit levelRead(*percent);
        else
            emit readFailed();
    }
    std::optional<int> percent;
    int reads = 0;
};

TEST(ReaderBatteryTest, LevelStateAndLowMarkFollowTheBackend)
{
    FakeBattery *fake = nullptr;
    std::optional<int> first; // none: a machine without a battery
    ReaderBatteryBackend::factory() = [&] {
        auto b = std::make_unique<FakeBattery>();
        b->percent = first;
        fake = b.get();
        return b;
    };
    {
        ReaderBattery none;
        EXPECT_FALSE(none.hasLevel()); // the band shows the clock alone
        EXPECT_FALSE(none.low());
    }

    first = 15;
    ReaderBattery battery;
    EXPECT_EQ(battery.level(), 15);
    EXPECT_TRUE(battery.low()); // 15 % while discharging
    // Charging or full is never low; each state change reads the level again.
    fake->percent = 16;
    emit fake->stateChanged(ReaderBatteryBackend::State::charging);
    EXPECT_EQ(fake->reads, 2);
    EXPECT_TRUE(battery.charging());
    EXPECT_EQ(battery.level(), 16);
    fake->percent = 15;
    emit fake->stateChanged(ReaderBatteryBackend::State::full);
    EXPECT_TRUE(battery.charging());
    EXPECT_FALSE(battery.low());
    emit fake->stateChanged(ReaderBatteryBackend::State::discharging);
    EXPECT_TRUE(battery.low());
    fake->percent = 16;
    battery.refresh();
    EXPECT_FALSE(battery.low());
    // A failed read keeps the last level.
    fake->percent.reset();
    battery.refresh();
    EXPECT_EQ(battery.level(), 16);
    ReaderBatteryBackend::factory() = nullptr;
}

TEST(ReaderBatteryTest, ChargeBarWidthFollowsTheLevel)
{
    // A 24 px canvas: body 21 px, charge up to 16.6 px; nothing at 0 or below half a pixel.
    EXPECT_EQ(ReaderBatteryGlyph::chargeWidth(24, 0), 0);
    EXPECT_EQ(ReaderBatteryGlyph::chargeWidth(24, 0.02), 0);
    EXPECT_NEAR(ReaderBatteryGlyph::chargeWidth(24, 1), 16.6, 1e-9);
    EXPECT_NEAR(ReaderBatteryGlyph::chargeWidth(24, 1.5), 16.6, 1e-9);
    EXPECT_NEAR(ReaderBatteryGlyph::chargeWidth(24, 0.5), 8.3, 1e-9);
}

namespace {

// Records what the screen tells the cultivation stopwatch.
struct RecordingTracker final : CultivationTracker {
    QList<bool> active;
    int takes = 0;
    qint64 take() override
    {
        ++takes;
        return 7;
    }
    void setReaderActive(bool on) override { active << on; }
};

} // namespace

// The cultivation stopwatch: paused in the background and on again in front; at the end the time it banked is
// dropped unless speech plays on (that time is listening, credited with the chapter speech finishes).
TEST_F(ReaderScreenControllerTest, TheCultivationStopwatchFollowsTheScreenAndKeepsListeningTime)
{
    auto owned = std::make_unique<RecordingTracker>();
    RecordingTracker *tracker = owned.get();
    m_scope.scope().set<CultivationTracker>(std::move(owned));
    auto c = open();
    m_session->showChapter(1);
    tracker->active.clear();
    c->setAppState(QStringLiteral("hidden"));
    c->setAppState(QStringLiteral("resumed"));
    EXPECT_EQ(tracker->active, (QList<bool>{false, true}));
    speech(ReaderSpeechState::Status::playing, "n1", 1);
    c->end();
    EXPECT_EQ(tracker->active.last(), false);
    EXPECT_EQ(tracker->takes, 0);

    speech(ReaderSpeechState::Status::paused, "n1", 1);
    auto other = open();
    m_session->showChapter(1);
    other->end();
    EXPECT_EQ(tracker->takes, 1);
}

// The window's title: the work (a novel's from its library row) and the chapter, joined with " — ", blank parts
// left out. Speech that moved on while the app was away has the surfaces follow it again once it is back.
TEST_F(ReaderScreenControllerTest, WindowTitleAndSpeechThatMovedWhileAway)
{
    auto c = open();
    EXPECT_EQ(c->windowTitle(), "");
    m_session->showChapter(3, false, 250, QStringLiteral("The Ferry"));
    EXPECT_EQ(c->windowTitle(), "The Ferry");
    NovelLocal row;
    row.novelKey = QStringLiteral("n1");
    row.title = QStringLiteral("The Long Road");
    c->setNovelRow(row);
    EXPECT_EQ(c->windowTitle(), QString::fromUtf8("The Long Road \u2014 The Ferry"));
    m_session->showChapter(4, false, 250, QStringLiteral("  "));
    EXPECT_EQ(c->windowTitle(), "The Long Road");

    SpeechPosition *position = c->listening()->speechPosition();
    m_speech.setState({ReaderSpeechState::Status::playing, QStringLiteral("n1"), 4, 2});
    const int serial = position->recenterSerial();
    c->setAppState(QStringLiteral("hidden"));
    c->setAppState(QStringLiteral("paused")); // the place was noted when the app first went away
    m_speech.setState({ReaderSpeechState::Status::playing, QStringLiteral("n1"), 4, 5});
    c->setAppState(QStringLiteral("resumed"));
    EXPECT_EQ(position->recenterSerial(), serial + 1);
    c->setAppState(QStringLiteral("hidden"));
    c->setAppState(QStringLiteral("resumed")); // speech did not move
    EXPECT_EQ(position->recenterSerial(), serial + 1);
    c->setAppState(QStringLiteral("hidden"));
    m_speech.setState({ReaderSpeechState::Status::paused, QStringLiteral("n1"), 4, 9});
    c->setAppState(QStringLiteral("resumed")); // paused speech is not followed
    EXPECT_EQ(position->recenterSerial(), serial + 1);
}

// A reader closed by the user clears its stored session; one ended by the application's quit keeps it, so the
// next start can open the reader again.
TEST_F(ReaderScreenControllerTest, QuittingKeepsTheReaderSessionClosingClearsIt)
{
    PreferenceStore &store = AppScope::instance().prefs();
    const auto stored = [&] { return ReaderSessionStore::read(store).value_or(QString()); };
    auto c = open();
    m_session->showChapter(1);
    ASSERT_TRUE(waitUntil([&] { return stored() == "n1"; }));
    ReaderScreenController::endAll();
    frame();
    frame();
    EXPECT_EQ(stored(), "n1");

    auto other = open();
    m_session->showChapter(1);
    other->end();
    ASSERT_TRUE(waitUntil([&] { return stored().isEmpty(); }));

    // A reader of the same novel that replaced the first one (a link to another chapter opens before the old
    // page goes) is still open when the first ends: the session stays until the last of them closes.
    auto first = open();
    m_session->showChapter(1);
    auto replacing = open({{"novelKey", "n1"}, {"index", 2}});
    ASSERT_TRUE(waitUntil([&] { return stored() == "n1"; }));
    first->end();
    frame();
    frame();
    EXPECT_EQ(stored(), "n1");
    replacing->end();
    ASSERT_TRUE(waitUntil([&] { return stored().isEmpty(); }));
}

namespace {

class ChipTranslation final : public ReaderTranslationView
{
public:
    std::optional<ReaderTranslationChip> chipFor(int chapterIdx, const QString &) const override
    {
        return chapterIdx == 1 ? chip : std::nullopt;
    }
    void viewOriginal() override { ++originals; }
    std::optional<ReaderTranslationChip> chip;
    int originals = 0;
};

} // namespace

// The translation chip of the shown chapter comes from the translation view; its "View original" turns the
// view off, except while the first translated text is still awaited.
TEST_F(ReaderScreenControllerTest, TheTranslationChipAndItsWayBack)
{
    auto view = std::make_shared<ChipTranslation>();
    ReaderScreenHooks::instance().translationViewFor.install([&](const QString &) { return view; });
    view->chip = ReaderTranslationChip{QStringLiteral("AI \u00B7 French \u00B7 translating 0/4"), false, true, true, true, 0, 4};
    auto c = open();
    m_session->showChapter(1);
    QVariantMap chip = c->translationChip();
    EXPECT_EQ(chip.value("label").toString(), QString::fromUtf8("AI \u00B7 French \u00B7 translating 0/4"));
    EXPECT_TRUE(chip.value("awaiting").toBool());
    c->viewOriginal();
    EXPECT_EQ(view->originals, 0);
    view->chip->awaiting = false;
    emit ReaderScreenHooks::instance().textViewsChanged();
    c->viewOriginal();
    EXPECT_EQ(view->originals, 1);
    m_session->showChapter(2);
    EXPECT_TRUE(c->translationChip().isEmpty());
    ReaderScreenHooks::instance().translationViewFor.reset();
}

TEST_F(ReaderScreenControllerTest, TheInterstitialFlowsMessagesKeepTheirDuration)
{
    // The skip confirmation of the ad flow asks for five seconds; a message without a time of its own gets the
    // screen's usual one.
    auto c = open();
    const std::shared_ptr<PrePromptHost> host = c->adHost();
    QSignalSpy usual(c.get(), &ReaderScreenController::snackRequested);
    QSignalSpy timed(c.get(), &ReaderScreenController::timedSnackRequested);
    host->snack(QStringLiteral("No full-screen ads for 30 min."), 5000);
    host->snack(QStringLiteral("Daily limit reached"));
    ASSERT_EQ(timed.count(), 1);
    EXPECT_EQ(timed.at(0).at(0).toString(), QStringLiteral("No full-screen ads for 30 min."));
    EXPECT_EQ(timed.at(0).at(1).toInt(), 5000);
    ASSERT_EQ(usual.count(), 1);
    EXPECT_EQ(usual.at(0).at(0).toString(), QStringLiteral("Daily limit reached"));
}
