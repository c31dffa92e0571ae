#include "features/audiobooks/player/audiobook_player.h"
#include "support/books/audio_fixtures.h"
#include "support/fake_http_server.h"
#include "support/run_task.h"
#include "support/wait_until.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>

namespace {

// Frames of silence for about `seconds`.
int framesFor(double seconds) { return int(std::ceil(seconds * 44100 / 1152)); }

class EnginePlayer : public ::testing::Test
{
protected:
    EnginePlayer() { qputenv("VELMORA_AUDIO_OUTPUT", "null"); }

    AudiobookPart localPart(const QString &name, double seconds, qint64 startMs)
    {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        const int frames = framesFor(seconds);
        f.write(mpegFrames(frames));
        return {path, startMs, std::llround(mpegFramesMs(frames)), std::nullopt};
    }
    static bool waitFor(const std::function<bool()> &done) { return waitUntil(done); }

    QTemporaryDir m_dir;
};

}  // namespace

TEST_F(EnginePlayer, OnePartOpensAtItsOffsetAndPlaysToTheEnd)
{
    EngineAudiobookPlayer player;
    const AudiobookPart part = localPart("a.mp3", 2.0, 0);
    QSignalSpy playing(&player, &AudiobookPlayer::playingChanged);
    QSignalSpy buffering(&player, &AudiobookPlayer::bufferingChanged);
    QSignalSpy completed(&player, &AudiobookPlayer::completed);
    QSignalSpy errors(&player, &AudiobookPlayer::playbackError);
    runTask(player.open({part}, 1200));
    EXPECT_NEAR(double(player.position()), 1200, 60);
    EXPECT_TRUE(playing.isEmpty());  // opened, not started
    player.setSpeed(2.0);
    player.play();
    ASSERT_TRUE(waitFor([&] { return completed.size() == 1; }));
    EXPECT_EQ(playing.value(0).value(0).toBool(), true);
    EXPECT_EQ(buffering.value(0).value(0).toBool(), true);
    EXPECT_EQ(buffering.value(1).value(0).toBool(), false);
    EXPECT_NEAR(player.speed(), 2.0, 1e-9);
    EXPECT_TRUE(errors.isEmpty());
    QTest::qWait(100);
    settleUntil([&] { return completed.size() == 1; });
    EXPECT_EQ(completed.size(), 1);
}

// A paused book sent to its very end (forward 30 s in its last seconds) has finished, not failed: the engine
// finds no audio left to play there, which is no playback error.
TEST_F(EnginePlayer, ASeekToTheEndWhilePausedCompletesWithoutAnError)
{
    EngineAudiobookPlayer player;
    const QString path = m_dir.filePath(QStringLiteral("end.mp3"));
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), {"-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=300:duration=3",
                                            "-c:a", "libmp3lame", path});
    ASSERT_TRUE(ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0)
        << ffmpeg.readAllStandardError().toStdString();
    const AudiobookPart part{path, 0, 3041, std::nullopt};
    QSignalSpy completed(&player, &AudiobookPlayer::completed);
    QSignalSpy errors(&player, &AudiobookPlayer::playbackError);
    runTask(player.open({part}, 0));
    player.seek(part.durationMs - 41);
    QTest::qWait(400);
    player.seek(part.durationMs);
    settleUntil([&] { return !errors.isEmpty() || !completed.isEmpty(); });
    QTest::qWait(300);
    EXPECT_TRUE(errors.isEmpty()) << errors.value(0).value(0).toString().toStdString();
    EXPECT_GE(completed.size(), 1);
}

// A book that played to its end starts again when asked: the engine has let go of its last source by then,
// so a seek back must load it again rather than seek in nothing.
TEST_F(EnginePlayer, AFinishedBookPlaysAgainFromWhereItIsSent)
{
    for (const bool twoParts : {false, true}) {
        SCOPED_TRACE(twoParts ? "two parts" : "one part");
        EngineAudiobookPlayer player;
        QList<AudiobookPart> parts{localPart("again-a.mp3", 0.6, 0)};
        if (twoParts)
            parts.append(localPart("again-b.mp3", 0.6, parts[0].durationMs));
        QSignalSpy completed(&player, &AudiobookPlayer::completed);
        runTask(player.open(parts, 0));
        player.setSpeed(2.0);
        player.play();
        ASSERT_TRUE(waitFor([&] { return completed.size() == 1; }));
        const qint64 from = parts.last().startMs + 100;
        player.seek(from);
        player.play();
        ASSERT_TRUE(waitFor([&] { return completed.size() == 2; })) << "stayed at " << player.position();
    }
}

TEST_F(EnginePlayer, PartsAreOneTimeline)
{
    EngineAudiobookPlayer player;
    const AudiobookPart first = localPart("1.mp3", 2.0, 0);
    const AudiobookPart second = localPart("2.mp3", 2.0, first.durationMs);
    QSignalSpy positions(&player, &AudiobookPlayer::positionChanged);
    // Inside the second part: book time is its start plus the place in it.
    runTask(player.open({first, second}, first.durationMs + 500));
    ASSERT_TRUE(waitFor([&] { return !positions.isEmpty(); }));
    EXPECT_NEAR(double(player.position()), first.durationMs + 500, 60);
    EXPECT_NEAR(double(positions.last().value(0).toLongLong()), first.durationMs + 500, 60);
    // Back into the first part, then within it.
    player.seek(700);
    ASSERT_TRUE(waitFor([&] { return std::abs(player.position() - 700) < 60; }));
    player.seek(1500);
    ASSERT_TRUE(waitFor([&] { return std::abs(player.position() - 1500) < 60; }));
    // Played across the boundary, the next part's time continues the book's.
    player.seek(first.durationMs - 300);
    player.setSpeed(2.0);
    player.play();
    ASSERT_TRUE(waitFor([&] { return player.position() > first.durationMs + 200; }));
    EXPECT_LT(player.position(), first.durationMs + 1500);
    player.pause();
    // Past the book's end: the end of the last part.
    QSignalSpy completed(&player, &AudiobookPlayer::completed);
    player.seek(60000);
    player.play();
    ASSERT_TRUE(waitFor([&] { return completed.size() == 1; }));
}

TEST_F(EnginePlayer, AStartPlaceNeverCarriesIntoTheNextOpen)
{
    // A start inside a file that then fails to open leaves the engine's start place set; the next open from the
    // beginning must not inherit it.
    EngineAudiobookPlayer player;
    EXPECT_THROW(runTask(player.open({{m_dir.filePath("none.mp3"), 0, 3000, std::nullopt}}, 1500)),
                 std::runtime_error);
    const AudiobookPart part = localPart("a.mp3", 3.0, 0);
    QSignalSpy positions(&player, &AudiobookPlayer::positionChanged);
    runTask(player.open({part}, 0));
    player.play();
    ASSERT_TRUE(waitFor([&] { return !positions.isEmpty(); }));
    EXPECT_LT(positions.first().value(0).toLongLong(), 1000);
}

TEST_F(EnginePlayer, APausedSeekReportsThePlaceAskedFor)
{
    // Chapter starts rarely fall on a frame's start: the position reported after the seek (and after changes
    // of speed, each of which lays the engine's audio out again) must not fall back into the chapter before.
    // An MP3 of silence, and an M4B of AAC at 22,050 Hz (frames of 46 ms, as a spoken book has them).
    QList<AudiobookPart> parts{localPart("a.mp3", 4.0, 0)};
    const QString m4b = m_dir.filePath(QStringLiteral("a.m4b"));
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), {"-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=300:duration=4:sample_rate=22050",
                                            "-c:a", "aac", "-b:a", "48k", "-f", "mp4", m4b});
    if (ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0)
        parts.append({m4b, 0, 4000, std::nullopt});
    else
        ADD_FAILURE() << "ffmpeg could not make the M4B: " << ffmpeg.readAllStandardError().toStdString();
    for (const AudiobookPart &part : parts) {
    SCOPED_TRACE(part.path.toStdString());
    EngineAudiobookPlayer player;
    QSignalSpy positions(&player, &AudiobookPlayer::positionChanged);
    runTask(player.open({part}, 0));
    for (const qint64 target : {1013, 2089, 3111}) {
        positions.clear();
        player.seek(target);
        ASSERT_TRUE(waitFor([&] { return !positions.isEmpty(); }));
        QTest::qWait(150);
        // The speed popup's slider sets the speed at every step of a drag.
        for (int step = 21; step <= 40; ++step) {
            player.setSpeed(step / 20.0);
            QTest::qWait(10);
        }
        QTest::qWait(300);
        for (const QList<QVariant> &p : positions)
            EXPECT_GE(p.value(0).toLongLong(), target) << target;
        EXPECT_GE(player.position(), target);
        player.setSpeed(1.0);
        // The engine's reports arrive from its own thread: let this place's last ones land before the next seek,
        // so none of them is taken for a report of the next place.
        for (qsizetype seen = -1; seen != positions.size();) {
            seen = positions.size();
            QTest::qWait(150);
        }
    }
    }
}

TEST_F(EnginePlayer, RemoteStartsDoNotWaitAndFailuresAreReported)
{
    FakeHttpServer server;
    server.route("GET", "/gone.mp3", [](const FakeHttpRequest &) { return FakeHttpReply::text("gone", 404); });
    EngineAudiobookPlayer player;
    QSignalSpy errors(&player, &AudiobookPlayer::playbackError);
    const AudiobookPart remote{m_dir.filePath("missing.mp3"), 0, 5000, server.origin() + "gone.mp3"};
    runTask(player.open({remote}, 1000));  // returns without the network
    player.play();
    ASSERT_TRUE(waitFor([&] { return !errors.isEmpty(); }));

    // Only http(s) addresses and absolute files are handed to the engine.
    EngineAudiobookPlayer other;
    EXPECT_THROW(runTask(other.open({{"/x.mp3", 0, 10, QStringLiteral("file:///etc/passwd")}}, 0)),
                 std::runtime_error);
    EXPECT_THROW(runTask(other.open({{"relative.mp3", 0, 10, std::nullopt}}, 0)), std::runtime_error);
    EXPECT_THROW(runTask(other.open({{m_dir.filePath("none.mp3"), 0, 10, std::nullopt}}, 0)), std::runtime_error);
}

// A player that goes while its file opens ends the open as failed instead of leaving it (and whoever awaits it)
// suspended for good.
TEST_F(EnginePlayer, APlayerThatGoesWhileItsFileOpensEndsTheOpen)
{
    const AudiobookPart part = localPart("a.mp3", 2.0, 0);
    auto player = std::make_unique<EngineAudiobookPlayer>();
    auto opening = player->open({part}, 0); // waits for the engine to report the file
    player.reset();
    const TaskOutcome<void> outcome = awaitTask(std::move(opening), 5000);
    EXPECT_FALSE(outcome.timedOut) << "the open stayed suspended behind the player";
    EXPECT_TRUE(outcome.error);
}
