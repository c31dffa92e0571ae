#include "core/logging/log.h"
#include "features/ambience/data/ambience_downloads.h"
#include "features/ambience/presentation/ambience_controller.h"
#include "features/tts/presentation/media_session.h"
#include "support/fake_clock.h"
#include "support/run_task.h"
#include "support/wait_until.h"
#include "features/ambience/fake_ambience_audio.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>

namespace {

AmbienceTrack catalogueTrack(const char *id, const char *bed)
{
    return *AmbienceTrack::fromCatalogJson(QJsonDocument::fromJson(
        QStringLiteral(R"({"id":"%1","file":"%1.m4a","bed":"%2","license":"CC0","author":"x"})").arg(id, bed).toUtf8()).object());
}

// A controller over fake players, a fake clock, preferences in memory and a download that either writes
// nothing (and succeeds) or fails as told.
struct Soundscape {
    FakeClock clock;
    AmbienceTracks tracks;
    ReaderPrefs prefs;
    int prefWrites = 0;
    std::map<int, FakeBedAudio *> audios;  // by creation order: the first bed made, the second
    std::optional<AmbienceDownloadError> downloadFails;
    bool slowDownload = false;  // a download takes 10 s on the clock
    std::optional<bool> prefsRead;  // set: whether the stored preferences have been read (none: from the start)
    QStringList downloaded;
    std::unique_ptr<AmbienceController> controller;

    void build(TtsStatus speech = TtsStatus::idle)
    {
        AmbienceControllerDeps deps;
        deps.clock = &clock;
        deps.tracks = &tracks;
        deps.readPrefs = [this] { return prefs; };
        if (prefsRead)
            deps.prefsLoaded = [this] { return *prefsRead; };
        deps.updatePrefs = [this](std::function<ReaderPrefs(const ReaderPrefs &)> change) -> QCoro::Task<> {
            prefs = change(prefs);
            ++prefWrites;
            controller->onPrefsChanged(prefs);
            co_return;
        };
        deps.makeAudio = [this]() -> std::unique_ptr<BedAudio> {
            auto audio = std::make_unique<FakeBedAudio>(clock);
            audios[int(audios.size())] = audio.get();
            return audio;
        };
        deps.localPath = [](const AmbienceTrack &t) { return QStringLiteral("/nowhere/") + t.id + QStringLiteral(".m4a"); };
        deps.downloadUrl = [](const AmbienceTrack &t) { return QStringLiteral("https://cdn.test/ambience/") + t.file; };
        deps.download = [this](AmbienceTrack t, QString, std::function<void(double)> progress) -> QCoro::Task<> {
            if (downloadFails)
                throw AmbienceDownloadException(*downloadFails);
            progress(0.5);
            if (slowDownload) {
                auto waiting = clock.delay(std::chrono::seconds(10));
                co_await waiting;
            }
            downloaded << t.id;
            co_return;
        };
        deps.session = &TtsAudioSession::instance();
        deps.initialSpeech = speech;
        controller = std::make_unique<AmbienceController>(std::move(deps));
    }
    void settle(int ms = 2000)
    {
        for (int i = 0; i < ms / 10; ++i) {
            clock.advance(std::chrono::milliseconds(10));
            QCoreApplication::processEvents();
        }
    }
    template <class T>
    void run(QCoro::Task<T> &&task)
    {
        bool done = false;
        auto marked = [](QCoro::Task<T> t, bool &flag) -> QCoro::Task<> {
            co_await t;
            flag = true;
        }(std::move(task), done);
        for (int i = 0; i < 400 && !done; ++i) {
            clock.advance(std::chrono::milliseconds(10));
            QCoreApplication::processEvents();
        }
        ASSERT_TRUE(done);
    }
    // Both beds playing: the ambient bed's first built-in track and a catalogue music track.
    void playBoth()
    {
        tracks.setCatalogue({catalogueTrack("lofi", "music")});
        build();
        run(controller->setEnabled(AmbienceBed::ambient, true));
        run(controller->setEnabled(AmbienceBed::music, true));
    }
    const BedState &ambient() const { return controller->state().ambient; }
    const BedState &music() const { return controller->state().music; }
    FakeBedAudio *audio(AmbienceBed bed) const
    {
        AmbienceBedPlayer *player = controller->bedPlayer(bed);
        return player ? static_cast<FakeBedAudio *>(player->audio()) : nullptr;
    }
};

TEST(AmbienceController, WithoutAutoStartAStoredBedWaitsForTheUser)
{
    Soundscape s;
    s.prefs.ambientEnabled = true;
    s.prefs.ambientTrack = "rain";
    s.build();
    EXPECT_FALSE(s.ambient().enabled);
    EXPECT_TRUE(s.controller->startHeld());
    s.tracks.setCatalogue({});
    s.controller->onTracksChanged();
    s.settle();
    EXPECT_EQ(s.audio(AmbienceBed::ambient), nullptr);
    // The reader opening does not start it either while auto-start is off.
    s.run(s.controller->resumeIfAutoStart());
    EXPECT_EQ(s.audio(AmbienceBed::ambient), nullptr);

    s.run(s.controller->setEnabled(AmbienceBed::ambient, true));
    ASSERT_NE(s.audio(AmbienceBed::ambient), nullptr);
    EXPECT_EQ(s.audio(AmbienceBed::ambient)->sources, QStringList({":/assets/ambience/rain.m4a"}));
    EXPECT_TRUE(s.audio(AmbienceBed::ambient)->looping);
    EXPECT_TRUE(s.ambient().isPlaying);
    EXPECT_DOUBLE_EQ(s.audio(AmbienceBed::ambient)->gain(), 0.25);
    EXPECT_TRUE(TtsAudioSession::instance().claims().contains(AudioClaim::ambience));
}

// The controller can be made before the stored preferences are read (it is, at start-up): it waits for them,
// so a bed left on stays silent with auto-start off, and one left on plays with auto-start on. When the read
// finds nothing stored, the user's own switch afterwards is not taken back.
TEST(AmbienceController, PreferencesReadAfterTheBuildKeepTheStartHold)
{
    for (const bool autoStart : {false, true}) {
        SCOPED_TRACE(autoStart ? "auto-start on" : "auto-start off");
        Soundscape s;
        s.prefsRead = false;
        s.build();
        s.tracks.setCatalogue({});
        s.controller->onTracksChanged();
        s.settle();
        s.prefs.ambientEnabled = true;
        s.prefs.ambientTrack = "rain";
        s.prefs.ambienceAutoStart = autoStart;
        s.prefsRead = true;
        s.controller->onPrefsChanged(s.prefs);
        s.controller->onPrefsLoaded(s.prefs);
        s.settle();
        EXPECT_EQ(s.controller->startHeld(), !autoStart);
        EXPECT_EQ(s.ambient().enabled, autoStart);
        EXPECT_EQ(s.ambient().isPlaying, autoStart);
        EXPECT_EQ(s.audio(AmbienceBed::ambient) != nullptr, autoStart);
    }
    Soundscape s;
    s.prefsRead = false;
    s.build();
    s.prefsRead = true;
    s.controller->onPrefsLoaded(s.prefs);
    s.run(s.controller->setEnabled(AmbienceBed::ambient, true));
    EXPECT_TRUE(s.ambient().enabled);
    EXPECT_TRUE(s.ambient().isPlaying);
}

TEST(AmbienceController, AutoStartPlaysTheStoredCatalogueTrackOnceTheCatalogueArrives)
{
    Soundscape s;
    s.prefs.ambienceAutoStart = true;
    s.prefs.ambientEnabled = true;
    s.prefs.ambientTrack = "sea";
    s.build();
    EXPECT_TRUE(s.ambient().enabled);
    s.controller->onTracksChanged();  // still no catalogue: nothing resolves
    s.settle(100);
    EXPECT_EQ(s.audio(AmbienceBed::ambient), nullptr);
    s.tracks.setCatalogue({catalogueTrack("sea", "ambient")});
    s.controller->onTracksChanged();
    s.settle();
    settleUntil([&] { return s.downloaded == QStringList({"sea"}); });
    EXPECT_EQ(s.downloaded, QStringList({"sea"}));
    ASSERT_NE(s.audio(AmbienceBed::ambient), nullptr);
    EXPECT_EQ(s.audio(AmbienceBed::ambient)->sources, QStringList({"/nowhere/sea.m4a"}));
    EXPECT_TRUE(s.ambient().isPlaying);
    EXPECT_FALSE(s.ambient().progress);
}

TEST(AmbienceController, PausedSpeechFadesBothBedsOutAndDuckingFollowsPlayingSpeech)
{
    Soundscape s;
    s.playBoth();
    FakeBedAudio *ambient = s.audio(AmbienceBed::ambient);
    FakeBedAudio *music = s.audio(AmbienceBed::music);
    ASSERT_TRUE(ambient && music);
    EXPECT_DOUBLE_EQ(music->gain(), 0.15);

    s.controller->onSpeechStatus(TtsStatus::playing);
    s.settle(600);
    settleUntil([&] { return qAbs((ambient->gain()) - (0.15)) <= 1e-12; });
    EXPECT_NEAR(ambient->gain(), 0.15, 1e-12);
    EXPECT_NEAR(music->gain(), 0.09, 1e-12);

    ambient->steps.clear();
    s.controller->onSpeechStatus(TtsStatus::paused);
    s.settle(1300);
    settleUntil([&] { return ambient->steps.size() == 10; });
    ASSERT_EQ(ambient->steps.size(), 10);
    EXPECT_EQ(ambient->steps.last().atMs - ambient->steps.first().atMs, 1080);  // 120 ms apart
    EXPECT_EQ(ambient->gain(), 0);
    s.settle(1300);
    EXPECT_EQ(music->gain(), 0);
    EXPECT_FALSE(s.ambient().isPlaying);
    EXPECT_FALSE(s.music().isPlaying);
    EXPECT_FALSE(TtsAudioSession::instance().claims().contains(AudioClaim::ambience));

    // Choosing a track during the pause beats it; speech resuming restarts the other bed from its start.
    s.run(s.controller->selectTrack(AmbienceBed::ambient, "cave"));
    EXPECT_TRUE(s.ambient().isPlaying);
    EXPECT_EQ(ambient->sources.last(), ":/assets/ambience/cave.m4a");
    s.controller->onSpeechStatus(TtsStatus::playing);
    s.settle();
    settleUntil([&] { return s.music().isPlaying; });
    EXPECT_TRUE(s.music().isPlaying);
    EXPECT_EQ(music->sources.size(), 2);
}

// A bed switched off fades all the way down even when the other bed's level changes meanwhile: the level ramp
// would otherwise take over the fade and the pause would cut the sound off at once.
TEST(AmbienceController, ALevelChangeDuringAFadeOutLeavesTheFadeAlone)
{
    Soundscape s;
    s.playBoth();
    FakeBedAudio *ambient = s.audio(AmbienceBed::ambient);
    ASSERT_TRUE(ambient);
    ambient->steps.clear();
    auto switchingOff = s.controller->setEnabled(AmbienceBed::ambient, false);
    s.settle(300);
    s.run(s.controller->setVolume(AmbienceBed::music, 0.4));
    s.run(std::move(switchingOff));
    settleUntil([&] { return ambient->pauses == 1; });
    ASSERT_EQ(ambient->steps.size(), 10);
    for (qsizetype i = 1; i < ambient->steps.size(); ++i)
        EXPECT_LT(ambient->steps[i].gain, ambient->steps[i - 1].gain) << "step " << i;
    EXPECT_EQ(ambient->steps.last().atMs - ambient->steps.first().atMs, 1080);
    EXPECT_EQ(ambient->gain(), 0);
    EXPECT_NEAR(s.audio(AmbienceBed::music)->gain(), 0.4, 1e-12);
}

TEST(AmbienceController, PauseReasonsHoldTogether)
{
    Soundscape s;
    s.build();
    s.run(s.controller->setEnabled(AmbienceBed::ambient, true));
    s.run(s.controller->pauseForSystem("background"));
    s.run(s.controller->pauseForSystem("tts"));
    s.run(s.controller->resumeFromSystem("tts"));
    EXPECT_FALSE(s.ambient().isPlaying);
    s.run(s.controller->resumeFromSystem("background"));
    EXPECT_TRUE(s.ambient().isPlaying);
}

TEST(AmbienceController, ASceneAmbiencePlaysWithTheBedOffAndOnlyForBuiltIns)
{
    Soundscape s;
    s.tracks.setCatalogue({catalogueTrack("sea", "ambient")});
    s.build();
    s.run(s.controller->setSceneAmbient(QStringLiteral("sea")));
    EXPECT_FALSE(s.controller->sceneAmbient());
    s.run(s.controller->setSceneAmbient(QStringLiteral("nope")));
    EXPECT_EQ(s.audio(AmbienceBed::ambient), nullptr);
    s.run(s.controller->setSceneAmbient(QStringLiteral("forest")));
    ASSERT_NE(s.audio(AmbienceBed::ambient), nullptr);
    EXPECT_EQ(s.audio(AmbienceBed::ambient)->sources, QStringList({":/assets/ambience/forest.m4a"}));
    EXPECT_FALSE(s.ambient().enabled);
    EXPECT_TRUE(s.ambient().isPlaying);
    s.run(s.controller->setSceneAmbient(std::nullopt));
    EXPECT_FALSE(s.ambient().isPlaying);
    EXPECT_EQ(s.audio(AmbienceBed::ambient)->gain(), 0);
}

TEST(AmbienceController, OperationsSaveTheBedAndFailuresShowTheirCode)
{
    Soundscape s;
    s.build();
    // No catalogue music: switching the music bed on does nothing.
    s.run(s.controller->setEnabled(AmbienceBed::music, true));
    EXPECT_FALSE(s.music().enabled);
    EXPECT_EQ(s.prefWrites, 0);

    s.run(s.controller->setVolume(AmbienceBed::music, 0.4));
    EXPECT_DOUBLE_EQ(s.prefs.musicVolume, 0.15);  // not saved while dragging
    s.run(s.controller->resetVolume(AmbienceBed::music));
    EXPECT_DOUBLE_EQ(s.prefs.musicVolume, 0.15);
    EXPECT_DOUBLE_EQ(s.music().volume, 0.15);
    s.run(s.controller->setVolume(AmbienceBed::ambient, 1.7));
    s.run(s.controller->commitVolume(AmbienceBed::ambient));
    EXPECT_DOUBLE_EQ(s.prefs.ambientVolume, 1.0);

    s.tracks.setCatalogue({catalogueTrack("sea", "ambient")});
    s.downloadFails = AmbienceDownloadError::offline;
    LogCapture log;
    s.run(s.controller->selectTrack(AmbienceBed::ambient, "sea"));
    EXPECT_EQ(s.ambient().error, "offline");
    // The failure line carries where the error was thrown.
    const QStringList failed = log.lines().filter("[Ambience] sea failed to start: ");
    ASSERT_EQ(failed.size(), 1) << log.lines().join('\n').toStdString();
    EXPECT_TRUE(failed.first().contains("\n#0 ")) << failed.first().toStdString();
    EXPECT_FALSE(s.ambient().isLoading);
    EXPECT_FALSE(s.ambient().isPlaying);
    EXPECT_EQ(s.prefs.ambientTrack, "sea");

    // A player that refuses the file: "load". Any later save clears the error.
    s.downloadFails.reset();
    s.run(s.controller->selectTrack(AmbienceBed::ambient, "rain"));
    EXPECT_FALSE(s.ambient().error);
    s.run(s.controller->fadeOutAll());
    EXPECT_FALSE(s.prefs.ambientEnabled);
    s.audio(AmbienceBed::ambient)->failNext = true;
    s.run(s.controller->setEnabled(AmbienceBed::ambient, true));
    EXPECT_EQ(s.ambient().error, "load");
}

TEST(AmbienceController, StoppingWhileATrackDownloadsStopsBothBedsAndTheDownloadPlaysNothing)
{
    Soundscape s;
    s.tracks.setCatalogue({catalogueTrack("lofi", "music")});
    s.slowDownload = true;
    s.build();
    s.run(s.controller->setEnabled(AmbienceBed::ambient, true));
    auto choosing = s.controller->selectTrack(AmbienceBed::music, "lofi");
    QCoreApplication::processEvents();
    EXPECT_TRUE(s.music().isLoading);
    EXPECT_DOUBLE_EQ(*s.music().progress, 0.5);
    s.run(s.controller->fadeOutAll());  // does not wait for the download
    EXPECT_FALSE(s.prefs.ambientEnabled);
    EXPECT_FALSE(s.prefs.musicEnabled);
    s.settle(11000);
    settleUntil([&] { return s.downloaded == QStringList({"lofi"}); });
    EXPECT_EQ(s.downloaded, QStringList({"lofi"}));
    EXPECT_EQ(s.audio(AmbienceBed::music), nullptr);
    EXPECT_FALSE(s.music().isLoading);
    EXPECT_FALSE(s.music().isPlaying);
}

// A download that ends after its bed has moved on to another track keeps the file and plays nothing: the newer
// choice rules.
TEST(AmbienceController, ADownloadEndingAfterTheBedMovedOnPlaysNothing)
{
    Soundscape s;
    s.tracks.setCatalogue({catalogueTrack("sea", "ambient")});
    s.slowDownload = true;
    s.build();
    auto choosing = s.controller->selectTrack(AmbienceBed::ambient, "sea");
    s.settle(500);
    EXPECT_TRUE(s.ambient().isLoading);
    s.run(s.controller->setSceneAmbient(QStringLiteral("forest")));
    FakeBedAudio *ambient = s.audio(AmbienceBed::ambient);
    ASSERT_TRUE(ambient);
    s.settle(11000);
    s.run(std::move(choosing));
    EXPECT_EQ(s.downloaded, QStringList({"sea"}));
    EXPECT_EQ(ambient->sources, QStringList({":/assets/ambience/forest.m4a"}));
    EXPECT_TRUE(s.ambient().isPlaying);
    EXPECT_FALSE(s.ambient().isLoading);
    EXPECT_FALSE(s.ambient().progress);
}

TEST(AmbienceController, ShuffleMovesMusicToAnotherTrackWhenOneEnds)
{
    Soundscape s;
    s.prefs.musicShuffle = true;
    s.tracks.setCatalogue({catalogueTrack("a", "music"), catalogueTrack("b", "music")});
    s.build();
    s.run(s.controller->selectTrack(AmbienceBed::music, "a"));
    FakeBedAudio *music = s.audio(AmbienceBed::music);
    ASSERT_NE(music, nullptr);
    EXPECT_FALSE(music->looping);
    music->finish();
    s.settle();
    settleUntil([&] { return s.music().trackId == "b"; });
    EXPECT_EQ(s.music().trackId, "b");
    EXPECT_EQ(s.prefs.musicTrack, "b");
    EXPECT_TRUE(s.music().isPlaying);
}

}  // namespace

#include "features/ambience/presentation/ambience_rules.h"
#include "l10n/localizations.h"

namespace {

TEST(AmbienceRules, ThePillNamesTheEnabledBedsTracksAndTheResetTextFollowsTheDefault)
{
    const AppLocalizations &l10n = CurrentLocalizations::instance().catalogue();
    AmbienceTracks tracks;
    tracks.setCatalogue({catalogueTrack("lofi", "music")});
    AmbienceState state;
    state.music.enabled = true;
    state.music.trackId = "lofi";
    EXPECT_EQ(ambienceIndicatorText(state, tracks, l10n), "lofi");  // its credit title (the id when none)
    state.ambient.enabled = true;
    state.ambient.trackId = "rain";
    EXPECT_EQ(ambienceIndicatorText(state, tracks, l10n), QString::fromUtf8("Gentle rain \u00b7 lofi"));
    state.ambient.trackId = "gone";
    state.music.trackId = "";
    EXPECT_EQ(ambienceIndicatorText(state, tracks, l10n), "Audio experience");
    EXPECT_TRUE(ambienceIndicatorShown(state, "/settings", TtsStatus::playing));
    state.ambient.enabled = state.music.enabled = false;
    EXPECT_FALSE(ambienceIndicatorShown(state, "/settings", TtsStatus::idle));

    EXPECT_EQ(ambienceResetText(AmbienceBed::ambient, 0.25, l10n), "");
    EXPECT_EQ(ambienceResetText(AmbienceBed::ambient, 0.26, l10n), "Reset to 25%");
    EXPECT_EQ(ambienceResetText(AmbienceBed::music, 0.1505, l10n), "");
    EXPECT_EQ(ambienceResetText(AmbienceBed::music, 0.5, l10n), "Reset to 15%");
    EXPECT_EQ(ambienceVolumeText(0.255), "26%");
    EXPECT_EQ(ambienceErrorText(QStringLiteral("checksum"), l10n), "Couldn't play that sound");
    EXPECT_EQ(ambienceErrorText(QStringLiteral("wifiOnly"), l10n), QString::fromUtf8("Waiting for an unmetered network \u2014 downloads are set to skip metered ones"));
    EXPECT_TRUE(ambienceErrorText(std::nullopt, l10n).isEmpty());
}

}  // namespace

// A soundscape that lasts to the process's exit (a service of the process-wide scope, which goes in the exit
// handlers when something calls exit() before the shut-down, as Qt WebEngine does when it cannot start) still
// finds the audio session there when it lets go of it, though the session was made after it. The sanitizer
// build reports the use after free this was; elsewhere the child can end in a double free.
TEST(AmbienceControllerDeathTest, LetsGoOfTheSessionInTheExitHandlers)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            static std::unique_ptr<Soundscape> lastToGo;
            lastToGo = std::make_unique<Soundscape>();
            lastToGo->build(); // makes the session, after the soundscape's holder
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// The soundscape listens for audio interruptions for exactly its own lifetime (none are reported here), and lets
// go of the session when it goes.
TEST(AmbienceController, ListensForInterruptionsWhileItLives)
{
    TtsAudioSession &session = TtsAudioSession::instance();
    session.resetForTests();
    const auto other = session.addInterruptionListener([](bool) {});
    {
        Soundscape s;
        s.build();
        EXPECT_EQ(session.listenerCount(), 2);
        session.claim(AudioClaim::ambience);
    }
    EXPECT_EQ(session.listenerCount(), 1) << "only its own listener goes";
    EXPECT_FALSE(session.claims().count(AudioClaim::ambience));
    other();
    session.resetForTests();
}
