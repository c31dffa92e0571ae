// The recorder's pieces: their lengths, which key takes them, the day and hour they are filed under, and what a
// changed wall clock does to them.

#include "core/logging/log.h"
#include "features/stats/data/reading_time_recorder.h"
#include "support/fake_clock.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

struct Piece {
    QString key;
    qint64 seconds = 0;
    qint64 listenSeconds = 0;
    QDateTime at;
};

class Recorder : public ::testing::Test
{
protected:
    explicit Recorder(QDateTime startLocal = QDateTime(QDate(2026, 3, 7), QTime(10, 0), Qt::LocalTime))
        : clock(startLocal.toUTC()),
          recorder(clock, [this](QString key, qint64 seconds, qint64 listen, QDateTime at) -> QCoro::Task<> {
              pieces.append(Piece{key, seconds, listen, at});
              if (failWrites)
                  throw std::runtime_error("disk full");
              co_return;
          })
    {
    }
    QList<qint64> secondsOf(const QString &key) const
    {
        QList<qint64> out;
        for (const Piece &p : pieces)
            if (p.key == key)
                out << p.seconds;
        return out;
    }
    void advance(qint64 ms) { clock.advance(std::chrono::milliseconds(ms)); }

    FakeClock clock;
    QList<Piece> pieces;
    bool failWrites = false;
    ReadingTimeRecorder recorder;
};

} // namespace

TEST_F(Recorder, ActiveTimeIsWrittenOnEveryTickAndAtTheEndWithoutTheLastFraction)
{
    recorder.setReaderActive("a", true);
    advance(75'400);
    recorder.setReaderActive("a", false);
    EXPECT_EQ(secondsOf("a"), (QList<qint64>{30, 30, 15}));
    EXPECT_FALSE(recorder.running());
    EXPECT_EQ(clock.pendingDelays(), 0);
    advance(60'000);
    EXPECT_EQ(pieces.size(), 3);
}

TEST_F(Recorder, ASwitchCarriesTheFractionAndKeepsTheTimersPhase)
{
    recorder.setReaderActive("a", true);
    advance(12'700);
    recorder.setReaderActive("b", true);
    EXPECT_EQ(secondsOf("a"), (QList<qint64>{12}));
    advance(17'300); // the tick at 30 s
    EXPECT_EQ(secondsOf("b"), (QList<qint64>{18}));
    EXPECT_EQ(pieces.last().at, pieces.first().at.addSecs(12));
}

TEST_F(Recorder, RepeatedOrForeignCallsChangeNothing)
{
    recorder.setReaderActive("a", true);
    advance(500);
    recorder.setReaderActive("a", true);
    EXPECT_EQ(clock.pendingDelays(), 1);
    recorder.setReaderActive("b", false); // a reader closing under another key
    EXPECT_TRUE(recorder.running());
    EXPECT_EQ(recorder.readerKey(), QString("a"));
    advance(400);
    recorder.setReaderActive("a", false); // 0.9 s in all
    EXPECT_TRUE(pieces.isEmpty());
}

TEST_F(Recorder, ListeningTakesAllTheTimeAsListenSecondsUntilItStops)
{
    recorder.setReaderActive("a", true);
    recorder.setListening(QString("b"));
    advance(30'000);
    recorder.setListening(std::nullopt);
    advance(30'000);
    ASSERT_EQ(pieces.size(), 2);
    EXPECT_EQ(pieces[0].key, "b");
    EXPECT_EQ(pieces[0].listenSeconds, 30);
    EXPECT_EQ(pieces[1].key, "a");
    EXPECT_EQ(pieces[1].listenSeconds, 0);
    // Listening to the open novel is one segment: both counters grow.
    recorder.setListening(QString("a"));
    advance(30'000);
    EXPECT_EQ(pieces.last().key, "a");
    EXPECT_EQ(pieces.last().listenSeconds, 30);
    EXPECT_EQ(pieces.size(), 3);
}

TEST_F(Recorder, AWallClockChangedMidPieceNeitherAddsHoursNorStopsTheCount)
{
    recorder.setReaderActive("a", true);
    advance(10'000);
    clock.setNowUtc(clock.nowUtc().addSecs(5 * 3600)); // set forward five hours
    advance(20'000);
    ASSERT_EQ(pieces.size(), 1);
    EXPECT_EQ(pieces[0].seconds, 30);
    EXPECT_EQ(pieces[0].at.time(), QTime(10, 0));
    clock.setNowUtc(clock.nowUtc().addSecs(-8 * 3600)); // and back by eight
    advance(30'000);
    ASSERT_EQ(pieces.size(), 2);
    EXPECT_EQ(pieces[1].seconds, 30);
    // The next piece began on the wall clock as it was then.
    EXPECT_EQ(pieces[1].at.time(), QTime(15, 0, 30));
}

TEST_F(Recorder, AFailedWriteIsLoggedAndLaterPiecesGoOn)
{
    LogCapture log;
    failWrites = true;
    recorder.setReaderActive("a", true);
    advance(30'000);
    EXPECT_TRUE(log.contains("[ReadingTimeRecorder] write failed: disk full"));
    failWrites = false;
    advance(30'000);
    EXPECT_EQ(secondsOf("a"), (QList<qint64>{30, 30}));
}

namespace {
class RecorderAtMidnight : public Recorder
{
protected:
    RecorderAtMidnight() : Recorder(QDateTime(QDate(2026, 3, 7), QTime(23, 59, 50), Qt::LocalTime)) {}
};
} // namespace

TEST_F(RecorderAtMidnight, APieceGoesWhollyToTheDayAndHourItBegan)
{
    recorder.setReaderActive("a", true);
    advance(30'000); // flushed at 00:00:20
    ASSERT_EQ(pieces.size(), 1);
    EXPECT_EQ(pieces[0].seconds, 30);
    EXPECT_EQ(pieces[0].at.date(), QDate(2026, 3, 7));
    EXPECT_EQ(pieces[0].at.time().hour(), 23);
}
