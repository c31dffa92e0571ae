/*
 * Checks who owns the one media session and when the audio session's settings are applied again.
 * Speech and the audiobook publish into a handler, and the player that starts takes the session
 * and pauses the other through its callback. The owner and the audio session are shared by the
 * whole process, so the tests put them back.
 */
#include "features/tts/presentation/media_session.h"
#include "core/logging/log.h"
#include "support/await_task.h"

#include <gtest/gtest.h>

namespace {

TEST(MediaSession, TheDesktopHasNoHandlerAndTheOwnerStaysSpeech)
{
    EXPECT_EQ(*awaitTask(TtsAudioHandlerHost::ensure()).value, nullptr);
    EXPECT_EQ(*awaitTask(TtsAudioHandlerHost::ensure()).value, nullptr);
    EXPECT_EQ(TtsAudioHandlerHost::handler(), nullptr);
    EXPECT_EQ(TtsAudioHandlerHost::owner(), MediaOwner::tts);
}

TEST(MediaSession, ClaimsAndOptionsReapplyOnlyOnChange)
{
    TtsAudioSession &s = TtsAudioSession::instance();
    s.resetForTests();
    s.release(AudioClaim::audiobook);
    // Releasing a claim that was not held changes nothing and is not counted.
    EXPECT_EQ(s.reapplyCount(), 0);
    s.activate();
    s.claim(AudioClaim::ambience);
    EXPECT_EQ(s.claims(), (std::set<AudioClaim>{AudioClaim::tts, AudioClaim::ambience}));
    s.deactivate();
    s.deactivate();
    s.setMixWithOthers(false);
    s.setDuckOthers(true);
    s.setDuckOthers(true);
    // Seven calls make four reapplies. The second deactivate and the second duck repeat a value,
    // and one of the two options already had the value it was given.
    EXPECT_EQ(s.reapplyCount(), 4);
    EXPECT_FALSE(s.pauseNotice());

    auto removeA = s.addInterruptionListener([](bool) {});
    auto removeB = s.addInterruptionListener([](bool) {});
    auto removeC = s.addInterruptionListener([](bool) {});
    removeA();
    // A remover called twice must not take another listener with it: two of three remain.
    removeA();
    EXPECT_EQ(s.listenerCount(), 2);
    removeC();
    removeB();
    EXPECT_EQ(s.listenerCount(), 0);
    s.resetForTests();
}

// A platform with a media session: speech and the audiobook take the one session from each other.
TEST(MediaSession, StartingOnePlayerPausesTheOther)
{
    TtsAudioHandler h;
    int speechPauses = 0, bookPauses = 0;
    h.setCallbacks(MediaCallbacks{[&] { ++speechPauses; }, {}, {}, {}, {}});
    h.setAudiobookControls(AudiobookControls{[&] { ++bookPauses; }});
    h.setMediaItem(QString(), QStringLiteral("Novel"), QStringLiteral("Chapter 1"));
    EXPECT_EQ(h.mediaItem()->id, QStringLiteral("tts:Chapter 1"));
    EXPECT_FALSE(h.mediaItem()->artUri);

    MediaItem book;
    book.id = QStringLiteral("book:1");
    h.publishAudiobook(book, true, 5000, 1.5);
    EXPECT_EQ(h.owner(), MediaOwner::audiobook);
    EXPECT_EQ(TtsAudioHandlerHost::owner(), MediaOwner::audiobook);
    EXPECT_EQ(speechPauses, 0) << "speech was not active";
    h.notifyPaused(); // while the audiobook owns the session: only the flag
    EXPECT_TRUE(h.playbackState().playing);
    EXPECT_EQ(h.playbackState().speed, 1.5);

    // Preparing speech is enough to take the session back. The book is paused, and the speech item
    // set earlier returns.
    h.notifyPreparing();
    EXPECT_EQ(bookPauses, 1);
    EXPECT_EQ(h.owner(), MediaOwner::tts);
    EXPECT_EQ(h.mediaItem()->id, QStringLiteral("tts:Chapter 1"));
    EXPECT_EQ(h.playbackState().processing, MediaProcessing::loading);
    EXPECT_EQ(h.playbackState().compactIndices, (QList<int>{0, 1, 3}));

    h.publishAudiobook(book, true, 0, 1.0);
    // Speech was preparing this time, so it counts as active and is paused.
    EXPECT_EQ(speechPauses, 1);
    h.releaseAudiobook();
    EXPECT_EQ(h.owner(), MediaOwner::tts);
    EXPECT_FALSE(h.playbackState().playing);

    // Releasing while speech owns the session changes only the audiobook's side.
    h.notifyPlaying();
    // A book that is not playing does not take the session from speech.
    h.publishAudiobook(book, false, 0, 1.0);
    const MediaPlaybackState before = h.playbackState();
    h.releaseAudiobook();
    EXPECT_EQ(h.playbackState(), before);

    // A yield without a callback is logged.
    TtsAudioHandler bare;
    // The capture has to be in place before the yield that writes the line.
    LogCapture log;
    bare.notifyPlaying();
    bare.publishAudiobook(book, true, 0, 1.0);
    EXPECT_TRUE(log.contains(QStringLiteral("[TtsAudioHandler] yield to audiobook arrived with no callback wired")));
    // The owner outlives this test's handlers, and another test expects it to be speech.
    TtsAudioHandlerHost::setOwner(MediaOwner::tts);
}

} // namespace
