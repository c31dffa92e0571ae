/*
 * Exercises speech from the reader's side down to the database, with a fake engine and a fake
 * clock in place of sound and time. Most service tests start a chapter through `ReaderSpeech`,
 * pump the clock until the engine has been given text, then end utterances or change something and
 * watch the controller's state, the log or stored rows. `ReaderAndSpeechTest` adds the reader's
 * listening part on a fake reader session, so that both sides move between chapters together. The
 * registry and reconciler tests at the end use the database and real directories without a speech
 * service. Many of the seams are singletons, so tests that install a callback or source there take
 * it out again before they end.
 */
#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/database_service.h"
#include "core/database/sql_connection.h"
#include "core/logging/log.h"
#include "core/database/tables/generated/reader_prefs_table.h"
#include "core/state/app_scope.h"
#include "core/storage/app_paths.h"
#include "features/auth/data/progress_flusher.h"
#include "features/auth/domain/account_state.h"
#include "features/reader/domain/tts_progress_owner.h"
#include "features/reader/screen/displayed_text.h"
#include "features/reader/screen/listening/reader_screen_listening.h"
#include "features/reader/screen/reader_screen_seams.h"
#include "features/reader_screen/fake_reader_session.h"
#include "features/settings/seams/settings_neighbours.h"
#include "features/tts/data/installed_model_registry.h"
#include "features/tts/data/tts_startup_reconciler.h"
#include "features/tts/domain/voice_plan.h"
#include "features/reader/presentation/providers/reader_prefs_notifier.h"
#include "features/tts/presentation/media_session.h"
#include "features/tts/presentation/speech_service.h"
#include "features/tts/speech_service_support.h"
#include "shared/components/now_playing.h"
#include "support/database_closer.h"
#include "support/await_task.h"
#include "support/run_task.h"
#include "support/temp_data_dir.h"
#include "support/wait_until.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

struct SpeechServiceTest : WiredSpeechTest {
    // This object is a singleton that outlives the fixture: a callback a test stores in it stays
    // for the next test unless it is cleared.
    ReaderSpeech &speech() { return ReaderSpeech::instance(); }
};

TEST_F(SpeechServiceTest, TheReaderSeamTheMiniPlayersAndProgressOwnershipFollowTheController)
{
    EXPECT_EQ(speech().displayNameOf(QStringLiteral("de")), QStringLiteral("Deutsch")) << "the language notice's name";
    ReaderSpeech::StartRequest request;
    request.familyKey = QStringLiteral("local:welcome");
    request.chapterIdx = 2;
    request.content = QStringLiteral("The first paragraph is here.\nThe second one follows it.");
    request.title = QStringLiteral("Chapter 3");
    request.workTitle = QStringLiteral("Ondrel's Night Library");
    speech().startChapter(request);
    // The engine does not exist until the factory's task has run, so the condition tests the
    // pointer before reading from it. It is an ASSERT because the rest of the test means nothing
    // without a spoken paragraph.
    ASSERT_TRUE(pumpUntil(*clock, [&] { return engine && !engine->spoken.isEmpty(); }));
    EXPECT_EQ(speech().state().status, ReaderSpeechState::Status::playing);
    EXPECT_EQ(speech().state().novelKey, QStringLiteral("local:welcome"));
    EXPECT_EQ(speech().state().chapterIdx, 2);
    // Ownership is per novel and lasts only while speech plays: it holds for the spoken key, not
    // for another, and further down it is gone once speech is paused.
    EXPECT_TRUE(TtsProgressOwner::owns(QStringLiteral("local:welcome")));
    EXPECT_FALSE(TtsProgressOwner::owns(QStringLiteral("other")));
    const SpeechSnapshot snapshot = NowPlayingHub::instance().speech();
    EXPECT_EQ(snapshot.status, SpeechStatus::playing);
    EXPECT_EQ(snapshot.novelTitle, QStringLiteral("Ondrel's Night Library"));

    // The mini player's pause reaches the controller, and the reader sees it.
    ASSERT_NE(NowPlayingHub::instance().speechControls(), nullptr);
    NowPlayingHub::instance().speechControls()->pause();
    // The pause is carried out by queued work, so events have to run before the state shows it.
    // The EXPECT after the wait gives the verdict.
    settleEvents();
    settleUntil([&] { return speech().state().status == ReaderSpeechState::Status::paused; });
    EXPECT_EQ(speech().state().status, ReaderSpeechState::Status::paused);
    EXPECT_FALSE(TtsProgressOwner::owns(QStringLiteral("local:welcome")));

    // The pause wrote the listening place of the chapter.
    const SqlValue place = runTask(DatabaseService::instance().db().run([](SqlConnection &conn) {
        return conn.selectValue(QStringLiteral("SELECT chapter_idx FROM reading_progress WHERE novel_key = 'local:welcome'"));
    }));
    // A missing row would give a value that holds no integer, so this check keeps the dereference
    // on the next line from following a null pointer.
    ASSERT_NE(std::get_if<qint64>(&place), nullptr) << "a row was written";
    EXPECT_EQ(*std::get_if<qint64>(&place), 2);

    speech().stop();
    settleEvents();
    settleUntil([&] { return speech().state().idle(); });
    EXPECT_TRUE(speech().state().idle());
    EXPECT_EQ(NowPlayingHub::instance().speech().status, SpeechStatus::idle);
}

// A view that shows what is spoken (the pill, the mini player) follows the novel's library row while it shows:
// the row's cover and display title, and each later change of them, reach what plays; once it no longer shows,
// a change stays in the library.
TEST_F(SpeechServiceTest, ShownListeningViewsGiveWhatPlaysTheNovelsRow)
{
    AppDatabase &db = DatabaseService::instance().db();
    runTask(db.execute(QStringLiteral("INSERT INTO novels (novel_key, title, author, added_at, last_read_at, cdn_cover_url) "
                                      "VALUES ('novel-9', 'Stored Title', 'A', 0, 0, 'https://cdn.example.org/9.webp')")));
    ReaderSpeech::StartRequest request;
    request.familyKey = QStringLiteral("novel-9");
    request.content = QStringLiteral("One paragraph.");
    request.workTitle = QStringLiteral("Title at the start");
    speech().startChapter(request);
    ASSERT_TRUE(pumpUntil(*clock, [&] { return engine && !engine->spoken.isEmpty(); }));
    // Bound as a reference because the waits below read the title again on each turn. A copy would
    // stay at the title the chapter was started with.
    const TtsState &state = service->notifier().state();
    EXPECT_EQ(state.novelTitle, QStringLiteral("Title at the start"));

    NowPlayingModel pill;
    // Following is what brings the row in: until here the title is the one from the request,
    // although the row existed before speech began.
    pill.setFollowSpokenNovel(true);
    EXPECT_TRUE(pumpUntil(*clock, [&] { return state.novelTitle == QStringLiteral("Stored Title"); }));
    EXPECT_EQ(state.coverUrl, QStringLiteral("https://cdn.example.org/9.webp"));
    // The stored `title` is left as it is. The new name goes into `custom_title`, which takes
    // precedence over it for display.
    runTask(db.execute(QStringLiteral("UPDATE novels SET custom_title = 'Renamed' WHERE novel_key = 'novel-9'")));
    EXPECT_TRUE(pumpUntil(*clock, [&] { return state.novelTitle == QStringLiteral("Renamed"); }));

    pill.setFollowSpokenNovel(false);
    runTask(db.execute(QStringLiteral("UPDATE novels SET custom_title = 'Later' WHERE novel_key = 'novel-9'")));
    // That something does not happen cannot be waited for by condition, so the clock is run on for
    // a fixed 500 ms to give a wrong update time to arrive.
    pumpClockFor(*clock, 500);
    settleEvents();
    EXPECT_EQ(state.novelTitle, QStringLiteral("Renamed"));
    speech().stop();
    settleEvents();
}

// Counts the casts asked for; gives none (the chapter stays in one voice).
struct CountingPlanSource : VoicePlanSource {
    // The hub takes ownership of the source, so the count lives with the test, which can still
    // read it. The int has to outlive the source's installation in the hub.
    int *calls;
    explicit CountingPlanSource(int *to) : calls(to) {}
    QCoro::Task<std::shared_ptr<const ChapterVoicePlan>> planFor(int, std::function<bool(const QString &)>, QString, QString,
                                                                QStringList, TtsService *) override
    {
        ++*calls;
        // A null plan is a valid answer here, so each preference change can be counted without a
        // second voice entering the test.
        co_return std::shared_ptr<const ChapterVoicePlan>();
    }
};

TEST_F(SpeechServiceTest, SpeechFollowsTheSoundAndCharacterVoicePreferencesWhileAChapterIsSpoken)
{
    int casts = 0;
    VoicePlanHub::instance().setSource(std::make_unique<CountingPlanSource>(&casts));
    ReaderSpeech::StartRequest request;
    request.familyKey = QStringLiteral("local:welcome");
    request.content = QStringLiteral("\"Run,\" she said.");
    speech().startChapter(request);
    ASSERT_TRUE(pumpUntil(*clock, [&] { return engine && !engine->spoken.isEmpty(); }));
    // The baseline for the counts below: one cast for the start, then one for each change of the
    // character voice preference.
    EXPECT_EQ(casts, 1) << "the chapter start";
    const bool before = ReaderPrefsNotifier::instance().state().ttsMultiVoice;
    // The new value is the opposite of the current one, so the update is a real change whatever
    // the default is.
    const bool highlight = !ReaderPrefsNotifier::instance().state().ttsWordHighlight;
    ReaderPrefsNotifier::instance().update(QVariantMap{{"ttsWordHighlight", highlight}});
    ASSERT_TRUE(pumpUntil(*clock, [&] { return ReaderPrefsNotifier::instance().state().ttsWordHighlight == highlight; }));
    settleEvents();
    EXPECT_EQ(casts, 1) << "another preference leaves the cast alone";
    ReaderPrefsNotifier::instance().update(QVariantMap{{"ttsMultiVoice", !before}});
    ASSERT_TRUE(pumpUntil(*clock, [&] { return casts == 2; }));
    // Switching back is a change too, so turning the preference over and back takes the count from
    // 1 to 2 and then to 3.
    ReaderPrefsNotifier::instance().update(QVariantMap{{"ttsMultiVoice", before}});
    ASSERT_TRUE(pumpUntil(*clock, [&] { return casts == 3; }));
    // Mixing with and ducking other sound follow the preferences too.
    const bool mix = !ReaderPrefsNotifier::instance().state().ttsMixWithOtherAudio;
    const bool duck = !ReaderPrefsNotifier::instance().state().ttsDuckOtherAudio;
    // Both values travel in one update, so once the mixing flag has arrived the ducking flag can
    // be checked without a wait of its own.
    ReaderPrefsNotifier::instance().update(QVariantMap{{"ttsMixWithOtherAudio", mix}, {"ttsDuckOtherAudio", duck}});
    ASSERT_TRUE(pumpUntil(*clock, [&] { return TtsAudioSession::instance().mixWithOthers() == mix; }));
    EXPECT_EQ(TtsAudioSession::instance().duckOthers(), duck);
    // The sound preferences reached the audio session without asking for another cast.
    EXPECT_EQ(casts, 3);
    speech().stop();
    settleEvents();
    // The installed source points at `casts` on this stack frame, so it has to leave the hub
    // before the test returns.
    VoicePlanHub::instance().setSource(nullptr);
}

// The reader replaces its chapter moves as it and speech move on; the controller makes the one installed when the
// move is made, not the one it saw first.
TEST_F(SpeechServiceTest, ChapterMovesAreTheReadersAsTheyAreWhenMade)
{
    QStringList moves;
    // Both moves are in place before speech starts, so the controller has had the chance to see
    // them. Only the previous one is replaced later, which separates a lookup at the time of the
    // move from a remembered callback.
    speech().previousChapter = [&moves] { moves << QStringLiteral("from chapter 2"); };
    speech().nextChapter = [&moves] { moves << QStringLiteral("next from 2"); };
    ReaderSpeech::StartRequest request;
    request.familyKey = QStringLiteral("local:welcome");
    request.chapterIdx = 2;
    request.content = QStringLiteral("One paragraph.");
    speech().startChapter(request);
    ASSERT_TRUE(pumpUntil(*clock, [&] { return engine && !engine->spoken.isEmpty(); }));
    // Chapter index 2 has chapters before it. Without this flag the call below would have no move
    // to make.
    ASSERT_TRUE(service->notifier().state().hasPrevChapter);
    speech().previousChapter = [&moves] { moves << QStringLiteral("from chapter 3"); };
    runTask(service->notifier().prevChapter());
    // Comparing the whole list also shows that the move was made once and that the next-chapter
    // callback was not touched.
    EXPECT_EQ(moves, QStringList{QStringLiteral("from chapter 3")});
    // The callbacks hold a reference to the local `moves`, so they must not stay in the singleton
    // after the test ends.
    speech().previousChapter = {};
    speech().nextChapter = {};
}

// Back in front, a move to the next chapter that could not be made while away is tried again.
TEST_F(SpeechServiceTest, BackInFrontAPendingMoveToTheNextChapterIsTriedAgain)
{
    // Capturing starts before the chapter does, so the later check that no resume was logged
    // covers the whole run.
    LogCapture log;
    ReaderSpeech::StartRequest request;
    request.familyKey = QStringLiteral("local:welcome");
    request.chapterIdx = 0;
    request.content = QStringLiteral("The only paragraph.");
    speech().startChapter(request);
    ASSERT_TRUE(pumpUntil(*clock, [&] { return engine && !engine->spoken.isEmpty(); }));
    // The text is a single paragraph, so ending its utterance ends the chapter and sets off the
    // automatic move.
    engine->finish(true);
    // No chapter after the first is known: the move stays pending.
    ASSERT_TRUE(pumpUntil(*clock, [&] {
        // The 0 is the index of the chapter the move starts from, not a sign that nothing is
        // pending. The log line waited for below carries the same number as `from=0`.
        return service->notifier().state().status == TtsStatus::idle && service->notifier().state().pendingAutoAdvanceFrom == 0;
    }));
    ASSERT_FALSE(log.contains(QStringLiteral("resumePendingAutoAdvance")));
    // `SetUp` collected these steps through `wire`. Running them by hand stands for the
    // application coming back to the front.
    for (const auto &step : resumeSteps)
        step();
    EXPECT_TRUE(pumpUntil(*clock, [&] { return log.contains(QStringLiteral("resumePendingAutoAdvance from=0")); }));
}

// A next section the book store cannot give (its row names two, none is stored): the move tries three times,
// 2 s and then 4 s apart, logging each failure, and then stays pending.
TEST_F(SpeechServiceTest, AFailingFetchOfTheNextChapterIsTriedThreeTimes)
{
    AppDatabase &db = DatabaseService::instance().db();
    // The count of 2 tells the controller that a next section exists, so it tries to fetch it.
    // With no section stored, each fetch fails.
    runTask(db.execute(QStringLiteral("INSERT INTO user_books (book_key, title, format, section_count, created_at) "
                                      "VALUES ('bk-1', 'Two Sections', 'epub', 2, 0)")));
    LogCapture log;
    ReaderSpeech::StartRequest request;
    request.familyKey = QStringLiteral("book:bk-1");
    request.chapterIdx = 0;
    request.content = QStringLiteral("The only paragraph of the first section.");
    speech().startChapter(request);
    ASSERT_TRUE(pumpUntil(*clock, [&] { return engine && !engine->spoken.isEmpty(); }));
    engine->finish(true);
    ASSERT_TRUE(pumpUntil(*clock, [&] { return log.contains(QStringLiteral("[AutoAdvance] fetch attempt 1/3 failed: ")); }));
    // The second attempt is due only after 2 s on the fake clock, so right after the first failure
    // it must not have been logged.
    EXPECT_FALSE(log.contains(QStringLiteral("fetch attempt 2/3")));
    // The waits between the attempts add up to 2 + 4 = 6 s, hence a limit given explicitly for
    // this wait.
    EXPECT_TRUE(pumpUntil(*clock, [&] { return log.contains(QStringLiteral("[AutoAdvance] fetch attempt 3/3 failed: ")); }, 10000));
    EXPECT_TRUE(log.contains(QStringLiteral("[AutoAdvance] fetch attempt 2/3 failed: ")));
    // Giving up keeps the move: the pending index is still 0, so coming back to the front can try
    // it once more.
    EXPECT_TRUE(pumpUntil(*clock, [&] {
        return service->notifier().state().status == TtsStatus::idle && service->notifier().state().pendingAutoAdvanceFrom == 0;
    }));
}

// The reader's translations: chapter 3 is translated, with its title; chapter 4 has no translation.
class TranslatedChapters final : public ReaderTranslationView
{
public:
    QCoro::Task<std::optional<QString>> translationForTts(int idx) override
    {
        // Only index 3 has an answer. The empty optional for the others is what sends the loader
        // back to the stored text.
        co_return idx == 3 ? std::optional<QString>(QStringLiteral("Drei.\nVier.")) : std::nullopt;
    }
    QCoro::Task<std::optional<QString>> translatedTitleForTts(int idx) override
    {
        co_return idx == 3 ? std::optional<QString>(QStringLiteral("Kapitel 4")) : std::nullopt;
    }
};

TEST_F(SpeechServiceTest, ChaptersLoadedFromTheReaderAreReadInTheirTranslation)
{
    ReaderScreenHooks &hooks = ReaderScreenHooks::instance();
    const auto view = std::make_shared<TranslatedChapters>();
    // The callback holds its own shared pointer, so the view stays alive for as long as it is
    // installed.
    hooks.translationViewFor.install([view](const QString &) -> std::shared_ptr<ReaderTranslationView> { return view; });
    hooks.setReaderActive(true);
    speech().chapterText = [](int idx) -> QCoro::Task<std::optional<ReaderSpeech::ChapterText>> {
        // Indices count from 0 and titles from 1, so index 4 gives "Chapter 5". The content is the
        // same for each index, which makes a translated answer easy to tell from a stored one.
        co_return ReaderSpeech::ChapterText{QStringLiteral("Three.\nFour."), QStringLiteral("Chapter %1").arg(idx + 1)};
    };
    ReaderSpeech::StartRequest request;
    request.familyKey = QStringLiteral("local:welcome");
    request.content = QStringLiteral("One.");
    speech().startChapter(request);
    ASSERT_TRUE(pumpUntil(*clock, [&] { return engine && !engine->spoken.isEmpty(); }));
    TtsNotifier &notifier = service->notifier();
    // Calls the controller's loader directly, so the test needs no playback up to chapter 3.
    const std::optional<TtsChapterText> translated = runTask(notifier.chapterLoader(3));
    ASSERT_TRUE(translated);
    EXPECT_EQ(translated->content, QStringLiteral("Drei.\nVier."));
    EXPECT_EQ(translated->title, QStringLiteral("Kapitel 4"));
    const std::optional<TtsChapterText> stored = runTask(notifier.chapterLoader(4));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->content, QStringLiteral("Three.\nFour.")) << "no translation: the stored text";
    EXPECT_EQ(stored->title, QStringLiteral("Chapter 5"));
    // A closed reader shows no translation.
    hooks.setReaderActive(false);
    // The same index that gave the translation above now gives the stored text, although the view
    // is still installed: the active flag decides.
    EXPECT_EQ(runTask(notifier.chapterLoader(3))->content, QStringLiteral("Three.\nFour."));
    speech().stop();
    settleEvents();
    // Hooks and `chapterText` belong to singletons, so both are emptied here or the next test
    // would read this one's chapters.
    hooks.translationViewFor.reset();
    speech().chapterText = nullptr;
}

// Records the positions sent to the server.
class RecordingProgressSync : public ProgressSyncService
{
public:
    // The app scope owns the service, so the record is kept in the test's list, which the test can
    // read without a pointer to the service.
    explicit RecordingProgressSync(QList<std::tuple<QString, int, double>> *sent) : m_sent(sent) {}
    QCoro::Task<bool> postProgress(int chapterIdx, QDateTime, QString novelKey, double fraction) override
    {
        m_sent->append({novelKey, chapterIdx, fraction});
        // Reports success, so a recorded position counts as delivered and nothing calls for it to
        // be sent again.
        co_return true;
    }

private:
    QList<std::tuple<QString, int, double>> *m_sent;
};

TEST_F(SpeechServiceTest, ASignedInAccountsWebNovelPlacesReachTheServerAtMostOnceAMinutePerChapter)
{
    QList<std::tuple<QString, int, double>> sent;
    scope.scope().set<ProgressSyncService>(std::make_unique<RecordingProgressSync>(&sent));
    // The test calls the controller's dependencies directly, as playback would, which gives it
    // exact control over each place that is saved.
    TtsNotifierDeps deps = SpeechService::applicationDeps(DatabaseService::instance().db());
    auto settle = [&](qsizetype count) {
        // Ends as soon as enough positions have arrived. When none come it runs out its 200 turns,
        // and the extra spin after the loop lets a surplus send show up.
        for (int i = 0; i < 200 && sent.size() < count; ++i)
            spinEventLoop(5);
        spinEventLoop(20);
    };
    // A guest sends nothing.
    deps.saveProgress(QStringLiteral("novel-1"), 2, 1, 4, true);
    // Nothing is expected for a guest, so this waits the full loop before the list is found empty.
    settle(1);
    EXPECT_TRUE(sent.isEmpty());

    AppAuthState member;
    member.loaded = true;
    member.isGuest = false;
    AccountStateSource::instance().setState(member);
    // Paragraph 1 of 4 gives the fraction 0.25, and paragraph 2 of 4 gives 0.5. Both are exact as
    // doubles, so the tuples below can be compared for equality.
    deps.saveProgress(QStringLiteral("novel-1"), 2, 1, 4, true);
    settle(1);
    deps.saveProgress(QStringLiteral("novel-1"), 2, 2, 4, true);
    deps.saveProgress(QStringLiteral("book:b1"), 0, 1, 2, true); // books go with the book sync
    settle(2);
    settleUntil([&] { return sent.size() == 1; });
    ASSERT_EQ(sent.size(), 1) << "the second place of the chapter waits";
    EXPECT_EQ(sent.first(), std::make_tuple(QStringLiteral("novel-1"), 2, 0.25));
    // The held place is the later one, so what goes out now is 0.5. A flush does not wait for the
    // minute to pass.
    deps.flushProgressPush(); // a pause or a stop
    settle(2);
    settleUntil([&] { return sent.size() == 2; });
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent.last(), std::make_tuple(QStringLiteral("novel-1"), 2, 0.5));
    // The limit is kept per chapter: chapter 3 has sent nothing yet, so its first place is not
    // held back by those of chapter 2.
    deps.saveProgress(QStringLiteral("novel-1"), 3, 0, 4, true); // another chapter goes at once
    settle(3);
    settleUntil([&] { return sent.size() == 3; });
    EXPECT_EQ(sent.size(), 3);
}

// A listening place moves the novel's last-read time only when it says so (the first of a chapter); either way
// the place itself is written.
TEST_F(SpeechServiceTest, APlaceMovesTheLastReadTimeOnlyWhenItTouches)
{
    AppDatabase &db = DatabaseService::instance().db();
    // The last-read time starts at 0, so any write to it shows as a value other than 0.
    runTask(db.execute(QStringLiteral("INSERT INTO novels (novel_key, title, author, added_at, last_read_at) VALUES ('novel-7', 'T', 'A', 0, 0)")));
    TtsNotifierDeps deps = SpeechService::applicationDeps(db);
    const auto stored = [&](const char *sql) {
        const QList<SqlRow> rows = runTask(db.select(QString::fromLatin1(sql)));
        // A query with no row gives an empty value, so a missing row fails the comparison instead
        // of reading past an empty list.
        return rows.isEmpty() ? SqlValue() : rows.first().values().first();
    };
    // The last argument says whether the save touches the last-read time. The save without it
    // comes first, while the column still holds the 0 it would otherwise lose.
    runTask(deps.saveProgress(QStringLiteral("novel-7"), 3, 1, 4, false));
    EXPECT_EQ(stored("SELECT chapter_idx FROM reading_progress WHERE novel_key = 'novel-7'"), SqlValue(qint64(3)));
    EXPECT_EQ(stored("SELECT last_read_at FROM novels WHERE novel_key = 'novel-7'"), SqlValue(qint64(0)));
    runTask(deps.saveProgress(QStringLiteral("novel-7"), 3, 2, 4, true));
    EXPECT_NE(stored("SELECT last_read_at FROM novels WHERE novel_key = 'novel-7'"), SqlValue(qint64(0)));
}

// The reader's listening part over the real controller: a reader state that opens each chapter it is asked for
// after `loadMs` of real time, each chapter of three paragraphs and stored (as a book's sections are), followed
// as the reader screen follows it (speech into a newly loaded chapter, the navigators installed after).
struct ReaderAndSpeechTest : SpeechServiceTest {
    // Shared because the listening part asks for the session through `Host::session`, which hands
    // out a shared pointer.
    std::shared_ptr<FakeReaderSession> session = std::make_shared<FakeReaderSession>();
    std::optional<DisplayedTextPipeline::Result> displayed;
    ReaderPrefs prefs;
    std::unique_ptr<ReaderScreenListening> listening;
    // These four fields remember the session as the last change left it. `onSessionChanged`
    // compares against them, and `prevKnown` stays false until the first change has been seen.
    bool prevKnown = false;
    ReaderScreenSession::Status prevStatus = ReaderScreenSession::Status::loading;
    std::optional<int> prevIdx;

    void SetUp() override
    {
        // The base comes first: it creates the clock and the speech service that the host
        // callbacks below reach through this fixture.
        SpeechServiceTest::SetUp();
        session->followMoves = true;
        session->content = QStringLiteral("First.\n\nSecond.\n\nThird.");
        // Five chapters are stored, indices 0 to 4, so the chapters after the first are at hand
        // for both the reader and speech. Their paragraphs have the indices 0 to 2.
        for (int i = 0; i < 5; ++i)
            session->stored.insert(i, CachedChapter{session->content, true, {}, QStringLiteral("Title %1").arg(i)});
        // Several callbacks return references or pointers into this fixture rather than copies, so
        // the listening part sees changes at once and must not outlive the fixture. `afterFrame`
        // runs its work immediately, as no frames are drawn here.
        listening = std::make_unique<ReaderScreenListening>(ReaderScreenListening::Host{
            .clock = [this]() -> Clock & { return *clock; },
            .mounted = [] { return true; },
            .familyKey = [] { return QStringLiteral("n1"); },
            .state = [this]() -> const ReaderChapterState * { return session->state() ? &*session->state() : nullptr; },
            .session = [this]() -> std::shared_ptr<ReaderScreenSession> { return session; },
            .speech = [] { return &ReaderSpeech::instance(); },
            .displayed = [this]() -> const std::optional<DisplayedTextPipeline::Result> & { return displayed; },
            .prefs = [this]() -> const ReaderPrefs & { return prefs; },
            .backgrounded = [] { return false; },
            .header = [](const ReaderChapterState &) { return std::pair{QString(), QStringLiteral("Work")}; },
            .afterFrame = [](std::function<void()> work) { work(); },
            .speechChanged = [] {}});
        // The listening part is the connection's context object, so destroying it in `TearDown`
        // ends the connection too.
        QObject::connect(session.get(), &ReaderScreenSession::changed, listening.get(), [this] { onSessionChanged(); });
        listening->start(false);
    }
    void TearDown() override
    {
        // Speech stops while the listening part is still connected. Then the listening part goes,
        // and the base releases the service last, since the listening part works with it.
        runTask(service->notifier().stop());
        listening->stop();
        listening.reset();
        SpeechServiceTest::TearDown();
    }
    void onSessionChanged()
    {
        const ReaderScreenSession::Status status = session->status();
        const ReaderChapterState *s = session->state() ? &*session->state() : nullptr;
        const std::optional<int> idx = s ? std::optional<int>(s->chapterIdx) : std::nullopt;
        if (s) {
            // The displayed text is set before `followChapter` is called, because the listening
            // part reads it through the host while it follows the chapter.
            ReaderChapterState viewed = *s;
            displayed = DisplayedTextPipeline::Result{viewed, viewed.content};
        }
        // True when a chapter appears straight after loading and is not the one seen before.
        // Opening chapter 1 after chapter 0 qualifies whether `prevIdx` is still 0 or already
        // empty, as both differ from 1. The first change never counts, since `prevKnown` is false
        // then.
        const bool newlyLoaded = s && prevKnown && prevIdx != idx && prevStatus == ReaderScreenSession::Status::loading;
        // The order matters: speech is taken into the chapter first and the navigators are
        // installed after it. The remembered values are replaced only once this call has used
        // them.
        listening->followChapter(s, status, newlyLoaded, !prevKnown);
        if (s)
            listening->syncChapterNavigators();
        prevKnown = true;
        prevStatus = status;
        prevIdx = idx;
        listening->syncSpeechPosition();
    }
    const TtsState &spoken() { return service->notifier().state(); }
    // Lets the engine end each utterance until speech is on `paragraph` of `chapter`, speaking it.
    bool speakUntil(int chapter, int paragraph)
    {
        return pumpUntil(*clock, [&] {
            // With no engine yet, or no open utterance, there is nothing to end, so the clock
            // simply runs on.
            if (!engine || !engine->pending || engine->pending->isCompleted())
                return false;
            // The state alone can be ahead of the engine, so the last text spoken must also match
            // the paragraph. On success that utterance is left open, and the test decides when it
            // ends.
            if (spoken().status == TtsStatus::playing && spoken().chapterIdx == chapter && spoken().paragraphIdx == paragraph
                && engine->spoken.last() == spoken().paragraphs.value(paragraph))
                return true;
            engine->finish(true);
            return false;
        });
    }
};

// Next on a chapter's last paragraph goes on in the chapter after it, at its first paragraph, whether the
// paragraph being spoken ends before the reader has opened that chapter or not, and however long it takes.
TEST_F(ReaderAndSpeechTest, NextOnTheLastParagraphGoesOnInTheChapterAfter)
{
    struct Case {
        bool endsBeforeTheMove;
        int loadMs;
        bool rowKnown; // the novel's row gives its chapter count (the automatic move checks it)
    };
    // The cases cross the order of events with the loading time, with and without a known chapter
    // count. The 400 ms case gives speech and the reader the longest time to be in different
    // chapters.
    for (const Case c : {Case{false, 0, false}, Case{true, 0, false}, Case{false, 40, false}, Case{true, 40, false},
                         Case{true, 0, true}, Case{true, 40, true}, Case{true, 400, true}}) {
        SCOPED_TRACE(testing::Message() << "ends first " << c.endsBeforeTheMove << ", load " << c.loadMs << " ms, row "
                                        << c.rowKnown);
        runTask(DatabaseService::instance().db().execute(
            c.rowKnown ? QStringLiteral("INSERT OR REPLACE INTO novels (novel_key, title, author, added_at, last_read_at, chapter_count) VALUES ('n1', 'T', 'A', 0, 0, 5)")
                       : QStringLiteral("DELETE FROM novels WHERE novel_key = 'n1'")));
        runTask(service->notifier().stop());
        // The first chapter opens without delay. The case's own loading time is set only after
        // speech has reached the last paragraph, so it applies to the move under test.
        session->loadMs = 0;
        session->showLoading();
        session->showChapter(0);
        // Forgets the moves made while setting up, so the check at the end of the case sees those
        // from the Next press.
        session->moves.clear();
        listening->speak();
        ASSERT_TRUE(speakUntil(0, 2));
        session->loadMs = c.loadMs;
        // Well after the paragraph began: a press just after an advance counts from the paragraph before.
        clock->advance(std::chrono::milliseconds(1000));
        // Speech is on paragraph 2, the last of three, so one paragraph further lies outside the
        // chapter and turns into a move to the next one.
        service->notifier().skipParagraphs(1);
        // Ending the utterance now gives a second reason to leave the chapter, on top of the
        // press. The two together must still lead to chapter 1 and not on to chapter 2.
        if (c.endsBeforeTheMove)
            engine->finish(true);
        EXPECT_TRUE(pumpUntil(*clock, [&] { return session->state()->chapterIdx == 1 && spoken().chapterIdx == 1 && spoken().status == TtsStatus::playing; }))
            << "reader " << session->state()->chapterIdx << " speech " << spoken().chapterIdx << ":" << spoken().paragraphIdx
            << " status " << int(spoken().status) << " moves " << session->moves.size();
        // Runs 4 s further, because a second move or a jump within the chapter could follow after
        // the first wait was already satisfied.
        pumpClockFor(*clock, 4000);
        EXPECT_EQ(spoken().chapterIdx, 1);
        EXPECT_EQ(spoken().paragraphIdx, 0);
        EXPECT_EQ(session->state()->chapterIdx, 1);
        for (const FakeReaderSession::Move &m : session->moves)
            EXPECT_EQ(m.idx, 1);
    }
}

// In scroll mode the chapter at the top of the screen may already be the next one while speech ends the one
// before. Spoken to its end with no automatic move made (the novel's chapter count is not known), speech keeps
// its chapter: the player's Next, with its counter at the last paragraph, goes on in the chapter after the spoken
// one, not the one after the chapter on screen.
TEST_F(ReaderAndSpeechTest, NextAfterTheSpokenChapterEndedCountsFromTheSpokenChapter)
{
    session->showChapter(0);
    listening->speak();
    ASSERT_TRUE(speakUntil(0, 2));
    session->echoActive = true;
    // Puts chapter 1 on screen while speech is still on the last paragraph of chapter 0, so the
    // two now disagree about which chapter comes next.
    session->setActiveChapter(1, session->stored.value(1));
    engine->finish(true);
    ASSERT_TRUE(pumpUntil(*clock, [&] { return spoken().pendingAutoAdvanceFrom == 0 && spoken().status == TtsStatus::idle; }));
    pumpClockFor(*clock, 2000);
    ASSERT_EQ(spoken().status, TtsStatus::idle);
    // One past the last index: paragraphs 0, 1 and 2 are done, so 3 marks the end of the chapter
    // and no paragraph.
    EXPECT_EQ(spoken().paragraphIdx, 3) << "the chapter is spoken to its end";
    service->notifier().skipParagraphs(1);
    // Waits for any later chapter rather than exactly 1, so a wrong move to chapter 2 ends the
    // wait and is caught by the checks below.
    ASSERT_TRUE(pumpUntil(*clock, [&] { return spoken().chapterIdx >= 1 && spoken().status == TtsStatus::playing; }));
    pumpClockFor(*clock, 4000);
    EXPECT_EQ(spoken().chapterIdx, 1);
    EXPECT_EQ(spoken().paragraphIdx, 0);
    for (const FakeReaderSession::Move &m : session->moves)
        EXPECT_EQ(m.idx, 1);
}

// A jump through the contents while speech is paused leaves both where they are: the reader on the chapter it
// opened, speech on its paragraph of the chapter it paused in, where Resume goes on (not from that chapter's
// start). Playing, the same jump takes speech along to the chapter opened.
TEST_F(ReaderAndSpeechTest, AContentsJumpTakesPlayingSpeechAlongAndLeavesPausedSpeechWhereItIs)
{
    // Both cases share one fixture, so each turn stops speech and opens chapter 0 afresh before it
    // begins.
    for (const bool paused : {true, false}) {
        SCOPED_TRACE(paused ? "paused" : "playing");
        runTask(service->notifier().stop());
        session->showLoading();
        session->showChapter(0);
        listening->speak();
        // Paragraph 1 is chosen because it differs from a chapter's start: resuming at paragraph 0
        // would then show as a lost place.
        ASSERT_TRUE(speakUntil(0, 1));
        if (paused)
            runTask(service->notifier().pause());
        session->goToChapter(2, std::nullopt, true);
        pumpClockFor(*clock, 1000);
        EXPECT_EQ(session->state()->chapterIdx, 2);
        if (paused) {
            EXPECT_EQ(spoken().status, TtsStatus::paused);
            service->notifier().resume();
        }
        // An open utterance is required as well as the playing status, so the positions below are
        // those of text the engine really has in hand.
        ASSERT_TRUE(pumpUntil(*clock, [&] { return spoken().status == TtsStatus::playing && engine->pending && !engine->pending->isCompleted(); }));
        // Paused, speech resumes at chapter 0, paragraph 1, while the reader stays on chapter 2.
        // Playing, it has moved to chapter 2, paragraph 0.
        EXPECT_EQ(spoken().chapterIdx, paused ? 0 : 2);
        EXPECT_EQ(spoken().paragraphIdx, paused ? 1 : 0);
        EXPECT_EQ(session->state()->chapterIdx, 2);
    }
}

TEST_F(SpeechServiceTest, TheSpeechPreferencesPageStoresTheEngineChoice)
{
    SpeechSettingsSource &source = SpeechSettingsSource::instance();
    settleEvents();
    // The stored preferences reach the source through events, so the first reading has to wait for
    // them.
    settleUntil([&] { return source.preferredEngine() == QStringLiteral("device"); });
    EXPECT_EQ(source.preferredEngine(), QStringLiteral("device"));
    EXPECT_TRUE(source.installedModels().isEmpty());
    source.choosePreferredEngine(QStringLiteral("offline"));
    // Reads the column itself, so the test passes only when the choice has been written and not
    // merely held in memory.
    ASSERT_TRUE(pumpUntil(*clock, [&] {
        const SqlValue stored = runTask(DatabaseService::instance().db().run([](SqlConnection &conn) {
            return conn.selectValue(QStringLiteral("SELECT tts_preferred_engine FROM reader_prefs WHERE id = 1"));
        }));
        // The pointer is null when the column holds no text, in which case the wait goes on.
        const QString *text = std::get_if<QString>(&stored);
        return text && *text == QLatin1String("offline");
    }));
    EXPECT_EQ(source.preferredEngine(), QStringLiteral("offline"));
}

} // namespace

namespace {

struct RegistryTest : ::testing::Test {
    TempDataDir data;
    ScopedAppScope scope;
    std::unique_ptr<InstalledModelRegistry> registry;
    void SetUp() override
    {
        AppPaths::resetForTests();
        runTask(DatabaseService::instance().init());
        // The registry works on the open database, so it is created after `init` has finished.
        registry = std::make_unique<InstalledModelRegistry>(DatabaseService::instance().db());
    }
    // Builds a row as an installed voice would have it, without touching the disk. Voices with
    // equal checksums get the same directory, and the day in January sets their order by
    // installation time.
    InstalledModel voice(const QString &id, const QString &checksum, int installedDay)
    {
        InstalledModel m;
        m.id = id;
        m.name = id;
        m.language = QStringLiteral("en-US");
        m.checksumSha256 = checksum;
        m.localPath = ttsModelsDirPath() + QLatin1Char('/') + sharedArchiveDirName(checksum);
        m.installedAt = QDateTime(QDate(2026, 1, installedDay), QTime(9, 0));
        return m;
    }
    static QStringList ids(const QList<InstalledModel> &models)
    {
        QStringList out;
        for (const InstalledModel &m : models)
            out << m.id;
        return out;
    }
};

TEST_F(RegistryTest, VoicesAreListedLastUsedFirstAndShareTheirArchiveDirectory)
{
    const QString shared = QStringLiteral("ABCDEF0123456789ffff");
    runTask(registry->registerModel(voice("old", shared, 1)));
    runTask(registry->registerModel(voice("new", shared, 3)));
    runTask(registry->registerModel(voice("mid", "99999999999999", 2)));
    // None has been used yet, so the installation days decide: 3, 2, 1 gives new, mid, old. The
    // use recorded below then moves the oldest to the front.
    EXPECT_EQ(ids(runTask(registry->listInstalled())), (QStringList{"new", "mid", "old"}));
    runTask(registry->touchLastUsed(QStringLiteral("old")));
    EXPECT_EQ(ids(runTask(registry->listInstalled())), (QStringList{"old", "new", "mid"}));

    const std::optional<InstalledModel> got = runTask(registry->get(QStringLiteral("new")));
    ASSERT_TRUE(got.has_value());
    // The directory name takes the first 12 characters of the checksum in lower case, so
    // ABCDEF0123456789ffff becomes archive-abcdef012345.
    EXPECT_EQ(got->localPath, ttsModelsDirPath() + QStringLiteral("/archive-abcdef012345"));
    EXPECT_EQ(got->languages(), QStringList{"en"});

    // The archive's directory stays while another voice of it remains, and goes with the last one.
    QDir().mkpath(got->localPath);
    runTask(registry->unregister(QStringLiteral("new")));
    EXPECT_TRUE(QDir(got->localPath).exists());
    runTask(registry->unregister(QStringLiteral("old")));
    EXPECT_FALSE(QDir(got->localPath).exists());
    EXPECT_EQ(ids(runTask(registry->listInstalled())), QStringList{"mid"});
}

TEST_F(RegistryTest, AChecksumThatPointsOutsideTheModelsDirectoryDeletesNothing)
{
    // A row from a restored backup whose checksum would name a directory above the models directory.
    const QString outside = QDir(ttsModelsDirPath()).filePath(QStringLiteral("../keep"));
    // The directory has to exist beforehand, or its presence after the removal would prove
    // nothing.
    QDir().mkpath(outside);
    runTask(registry->registerModel(voice("odd", QStringLiteral("../keep"), 1)));
    runTask(registry->unregister(QStringLiteral("odd")));
    EXPECT_TRUE(QDir(outside).exists());
    // The row itself still goes: refusing to delete the directory does not keep the voice listed.
    EXPECT_TRUE(runTask(registry->listInstalled()).isEmpty());
}

TEST_F(RegistryTest, DisplayNamesComeFromTheCatalogueOnlyWhereTheyDiffer)
{
    runTask(registry->registerModel(voice("amy", "aaaaaaaaaaaaaaaa", 1)));
    runTask(registry->registerModel(voice("ben", "bbbbbbbbbbbbbbbb", 1)));
    QList<InstalledModelRegistry::DisplayRecord> records = {{"en-US", "amy", "amy"}, {"en-GB", "ben", "Ben"}, {"fr-FR", "zoe", "Zoé"}};
    // Of the three records one leads to a change: amy already has that name, ben becomes Ben, and
    // zoe is not installed. The result counts updated rows, not records received.
    EXPECT_EQ(runTask(registry->syncDisplayMetadata(records)), 1);
    EXPECT_EQ(runTask(registry->get(QStringLiteral("ben")))->name, QStringLiteral("Ben"));
    EXPECT_EQ(runTask(registry->syncDisplayMetadata({})), 0);
}

} // namespace

namespace {

struct ReconcilerTest : RegistryTest {
    // Handed to the reconciler and also used by `oldFile` to date files, so a file's age depends
    // on this clock and not on the day the test runs.
    FakeClock clock;
    TtsReconcileReport run()
    {
        // Each run gets a new reconciler, as each start of the application would, so nothing
        // carries over except the database and the files.
        TtsStartupReconciler reconciler(DatabaseService::instance().db(), *registry, clock);
        return runTask(reconciler.run());
    }
    // A voice with these files in its archive directory.
    void install(const QString &id, TtsModelEngine engine, const QString &checksum, const QStringList &files, const QString &dir = {})
    {
        InstalledModel m = voice(id, checksum, 1);
        m.engine = engine;
        // `dir` changes only where the files are put. The row still names the archive directory,
        // which is how a voice from an earlier layout is set up.
        const QString target = dir.isEmpty() ? m.localPath : dir;
        QDir().mkpath(target);
        for (const QString &file : files) {
            QFile f(target + QLatin1Char('/') + file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("x");
        }
        runTask(registry->registerModel(m));
    }
    void oldFile(const QString &name, int daysAgo)
    {
        QDir().mkpath(TtsStartupReconciler::downloadsDirPath());
        QFile f(TtsStartupReconciler::downloadsDirPath() + QLatin1Char('/') + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
        f.flush(); // a later flush would stamp the file again
        ASSERT_TRUE(f.setFileTime(clock.nowUtc().addDays(-daysAgo), QFileDevice::FileModificationTime));
    }
};

TEST_F(ReconcilerTest, IncompleteVoicesGoEarlierLayoutsMoveAndWeekOldDownloadsAreSwept)
{
    // The upper-case file name is deliberate: this voice must survive, so the token file is
    // recognised regardless of case.
    install("piper-ok", TtsModelEngine::piper, "1111111111111111", {"TOKENS.TXT", "voice.onnx"});
    // This voice and the two after it have some of their files but not the full set their engine
    // needs, so all three should be reported and removed.
    install("kokoro-bad", TtsModelEngine::kokoro, "2222222222222222", {"tokens.txt", "model.onnx"});
    install("matcha-bad", TtsModelEngine::matcha, "3333333333333333", {"tokens.txt", "model.onnx", "hifigan.bin"});
    install("st-bad", TtsModelEngine::supertonic, "4444444444444444",
            {"a.onnx", "b.onnx", "c.onnx", "d.onnx", "tts.json", "unicode_indexer.bin"});
    install("legacy", TtsModelEngine::piper, "5555555555555555", {"tokens.txt", "en.onnx"}, ttsModelsDirPath() + "/legacy");
    oldFile("amy.tar.bz2", 10);
    oldFile(".amy.part", 10);
    // As old as the swept files but of another kind, so age alone must not remove it. The one
    // after it is a download archive that is only a day old.
    oldFile("kept.zip", 10);
    oldFile("fresh.tar.bz2", 1);

    const TtsReconcileReport report = run();
    QStringList corrupt = report.corrupt;
    // Sorted here and below so that the comparison does not depend on the order in which the run
    // came across the entries.
    corrupt.sort();
    EXPECT_EQ(corrupt, (QStringList{"kokoro-bad", "matcha-bad", "st-bad"}));
    EXPECT_EQ(report.migrated, QStringList{"legacy"});
    QStringList swept = report.sweptOrphans;
    swept.sort();
    EXPECT_EQ(swept, (QStringList{".amy.part", "amy.tar.bz2"}));
    // The files moved to the directory named after the first 12 digits of the checksum, and the
    // old directory went with the move. The voice itself stays registered.
    EXPECT_TRUE(QDir(ttsModelsDirPath() + "/archive-555555555555").exists());
    EXPECT_FALSE(QDir(ttsModelsDirPath() + "/legacy").exists());
    QStringList left = ids(runTask(registry->listInstalled()));
    left.sort();
    EXPECT_EQ(left, (QStringList{"legacy", "piper-ok"}));
    EXPECT_EQ(report.toString(), QStringLiteral("TtsReconcileReport(corrupt=3, migrated=1, sweptOrphans=2, clearedActive=-, errors=0)"));
}

TEST_F(ReconcilerTest, AnActiveVoiceThatIsNotInstalledIsCleared)
{
    // A run over an empty registry reports nothing, which gives the later runs a known starting
    // point. The dash stands for no cleared voice.
    EXPECT_EQ(run().toString(), QStringLiteral("TtsReconcileReport(corrupt=0, migrated=0, sweptOrphans=0, clearedActive=-, errors=0)"));
    // No installed voice has the id "gone", so the preference names something the registry cannot
    // find.
    runTask(DatabaseService::instance().db().run([](SqlConnection &conn) {
        conn.execute(QStringLiteral("UPDATE reader_prefs SET tts_offline_active_model_id = 'gone' WHERE id = 1"));
    }));
    const TtsReconcileReport report = run();
    EXPECT_EQ(report.clearedActive, QStringLiteral("gone"));
    // The report says what was cleared. Reading the column checks that the preference was really
    // changed in the database.
    const SqlValue now = runTask(DatabaseService::instance().db().run([](SqlConnection &conn) {
        return conn.selectValue(QStringLiteral("SELECT tts_offline_active_model_id FROM reader_prefs WHERE id = 1"));
    }));
    ASSERT_NE(std::get_if<QString>(&now), nullptr);
    EXPECT_TRUE(std::get_if<QString>(&now)->isEmpty());
    EXPECT_FALSE(run().clearedActive.has_value()) << "an empty active id is left alone";
}

// A row the registry cannot read ends the run: one error, logged with where it was thrown.
TEST_F(ReconcilerTest, AnUnreadableRowEndsTheRunWithItsStackLogged)
{
    runTask(DatabaseService::instance().db().run([](SqlConnection &conn) {
        // Written with plain SQL because `registerModel` takes a typed engine. The name "cloud"
        // matches none of the engine values used in these tests.
        conn.execute(QStringLiteral("INSERT INTO installed_tts_models (model_id, engine, name, language, local_path, size_bytes, "
                                    "catalog_version, checksum_sha256, installed_at) VALUES ('odd', 'cloud', 'Odd', 'en', '', 1, 0, 'c', 0)"));
    }));
    LogCapture log;
    EXPECT_EQ(run().errors, 1);
    QString line;
    // Keeps the whole log entry, since the trace is part of the same entry as the message.
    for (const QString &l : log.lines())
        if (l.contains(QStringLiteral("[TtsStartupReconciler] unexpected error: ")))
            line = l;
    ASSERT_FALSE(line.isEmpty());
    const qsizetype lineBreak = line.indexOf(QLatin1Char('\n'));
    // `indexOf` gives -1 when there is no line break, so this fails if the message was logged
    // without anything after it.
    ASSERT_GT(lineBreak, 0) << qPrintable(line);
    EXPECT_FALSE(line.mid(lineBreak + 1).trimmed().isEmpty()) << "the stack trace, or the note that none was recorded";
}

} // namespace
