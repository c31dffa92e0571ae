#include "features/reader/rsvp/rsvp_controller.h"

#include <QObject>
#include <coroutine>
#include <gtest/gtest.h>
#include <map>

namespace {

// A clock whose one-shot waits fire only when the test says, at whatever time it has set: a timer can be
// made late, or the UI thread blocked, without sleeping.
class ManualClock final : public Clock
{
public:
    ~ManualClock() override
    {
        for (auto &w : m_waits)
            QObject::disconnect(w.second.gone);
    }
    QDateTime nowUtc() const override { return QDateTime::fromMSecsSinceEpoch(m_ms, Qt::UTC); }
    qint64 monotonicMs() const override { return m_ms; }
    qint64 monotonicUs() const override { return m_ms * 1000 + m_extraUs; }
    // Moves the time by less than a millisecond, which the millisecond reading does not show.
    void advanceUs(qint64 us) { m_extraUs += us; }

    int pending() const { return int(m_waits.size()); }
    // The earliest deadline of a pending wait.
    qint64 nextDue() const { return m_waits.begin()->first; }
    // Sets the time to the next deadline plus `lateMs` and fires that wait.
    void fireLate(qint64 lateMs)
    {
        auto it = m_waits.begin();
        m_ms = it->first + lateMs;
        const auto handle = it->second.handle;
        QObject::disconnect(it->second.gone);
        m_waits.erase(it);
        handle.resume();
    }
    void fire() { fireLate(0); }
    // Fires waits in deadline order until the time reaches `ms`.
    void runTo(qint64 ms)
    {
        while (!m_waits.empty() && m_waits.begin()->first <= ms)
            fire();
        m_ms = ms;
    }

protected:
    QCoro::Task<> timedWait(std::chrono::milliseconds duration, const QObject *until) override
    {
        Awaiter wait{this, m_ms + duration.count(), until};
        co_await wait;
    }

private:
    struct Wait {
        std::coroutine_handle<> handle;
        QMetaObject::Connection gone;
    };
    struct Awaiter {
        ManualClock *clock;
        qint64 due;
        const QObject *until;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle)
        {
            auto it = clock->m_waits.emplace(due, Wait{handle, {}});
            if (until)
                it->second.gone = QObject::connect(until, &QObject::destroyed, [c = clock, handle] {
                    for (auto w = c->m_waits.begin(); w != c->m_waits.end(); ++w)
                        if (w->second.handle == handle) {
                            c->m_waits.erase(w);
                            handle.resume();
                            return;
                        }
                });
        }
        void await_resume() const noexcept {}
    };
    qint64 m_ms = 1000;
    qint64 m_extraUs = 0;
    std::multimap<qint64, Wait> m_waits;
};

// n words of weight 1.0 in one paragraph, the last a sentence end: "word" x (n - 1) then "done."
RsvpDocument plainWords(int n)
{
    QString text;
    for (int i = 0; i < n - 1; ++i)
        text += QStringLiteral("word ");
    return RsvpDocument::build(text + QStringLiteral("done. after"), 1);
}

// Mean weight 1.0: twenty words of weight 1.0, nine of 0.8 and a last word whose paragraph pause gives 2.8.
RsvpDocument meanOneDocument()
{
    QString text;
    for (int i = 0; i < 20; ++i)
        text += QStringLiteral("word ");
    for (int i = 0; i < 9; ++i)
        text += QStringLiteral("ab ");
    return RsvpDocument::build(text + QStringLiteral("word"), 1);
}

// The time the current token stays, measured by firing on time.
qint64 nextFlashMs(ManualClock &clock)
{
    const qint64 start = clock.monotonicMs();
    return clock.nextDue() - start;
}

} // namespace

TEST(RsvpTiming, RatesRampAndFloors)
{
    EXPECT_EQ(clampRsvpWpm(310), 300);
    EXPECT_EQ(clampRsvpWpm(313), 325);
    EXPECT_EQ(clampRsvpWpm(40), 100);
    EXPECT_EQ(clampRsvpWpm(1500), 1000);

    const RsvpDocument doc = meanOneDocument();
    ASSERT_NEAR(doc.meanWeight(), 1.0, 1e-12);
    const int shortWord = 20; // "ab", weight 0.8
    EXPECT_EQ(rsvpTokenMs(doc, 0, 300, 8), 200);
    EXPECT_EQ(rsvpTokenMs(doc, shortWord, 1000, 8), 50);
    EXPECT_EQ(rsvpTokenMs(doc, shortWord, 100, 8), 480);
    const RsvpDocument image = RsvpDocument::build(QStringLiteral("a\n\uFFFCimg.png"), 1);
    ASSERT_TRUE(image.tokens()[1].isImage);
    EXPECT_EQ(rsvpTokenMs(image, 1, 300, 0), 600);
    EXPECT_EQ(rsvpTokenMs(image, 1, 1000, 8), 600);

    EXPECT_EQ(rsvpMinutesLeft(doc, doc.size(), 300), 0);
    EXPECT_EQ(rsvpMinutesLeft(RsvpDocument(), 0, 300), 0);
    // 601 words at 300 wpm: a little over two minutes, rounded up; an image adds its 600 ms.
    EXPECT_EQ(rsvpMinutesLeft(plainWords(600), 0, 300), 3);
    EXPECT_EQ(rsvpMinutesLeft(plainWords(300), 0, 300), 2);
    EXPECT_EQ(rsvpMinutesLeft(image, 1, 300), 1);
}

TEST(RsvpController, PlaysOnAbsoluteDeadlinesWithTheStartingRamp)
{
    ManualClock clock;
    RsvpController player(clock, meanOneDocument(), 0, 300);
    int told = 0;
    QObject::connect(&player, &RsvpController::changed, [&] { ++told; });
    player.play();
    EXPECT_TRUE(player.playing());
    EXPECT_EQ(told, 1);
    QList<qint64> lengths;
    for (int i = 0; i < 10; ++i) {
        lengths << nextFlashMs(clock);
        clock.fire();
    }
    EXPECT_EQ(lengths, (QList<qint64>{333, 308, 286, 267, 250, 235, 222, 211, 200, 200}));
    EXPECT_EQ(player.index(), 10);
    EXPECT_EQ(player.wordsShown(), 10);
    EXPECT_EQ(told, 11);

    // A timer 30 ms late leaves the next flash 30 ms shorter; the deadline after it is unmoved.
    const qint64 due = clock.nextDue();
    clock.fireLate(30);
    EXPECT_EQ(clock.nextDue(), due + 200);
    EXPECT_EQ(nextFlashMs(clock), 170);
    // Blocked for seconds: the next flash gets its full time from the firing instead of racing to catch up.
    clock.fireLate(5000);
    EXPECT_EQ(nextFlashMs(clock), 200);
    EXPECT_EQ(clock.pending(), 1);
    EXPECT_EQ(player.index(), 12);
}

TEST(RsvpController, PauseResumeSeekAndTheEnd)
{
    ManualClock clock;
    // 0 One 1 two 2 three, 3 four 4 five 5 six 6 seven. | 7 Eight 8 nine.
    const RsvpDocument doc =
        RsvpDocument::build(QStringLiteral("One two three, four five six seven. Eight nine."), 1);
    RsvpController player(clock, doc, 0, 300);
    int told = 0;
    QObject::connect(&player, &RsvpController::changed, [&] { ++told; });
    player.pause();
    EXPECT_EQ(told, 0);
    player.seek(6);
    EXPECT_FALSE(player.playing());
    EXPECT_EQ(clock.pending(), 0);
    EXPECT_EQ(told, 1);
    // Resuming in mid-clause goes back to the clause's start.
    player.resume();
    EXPECT_EQ(player.index(), 3);
    EXPECT_EQ(told, 2);
    clock.runTo(clock.monotonicMs() + 100);
    player.pause();
    EXPECT_EQ(clock.pending(), 0);
    EXPECT_EQ(player.played(), std::chrono::milliseconds(100));
    clock.runTo(clock.monotonicMs() + 1000);
    EXPECT_EQ(player.played(), std::chrono::milliseconds(100));

    player.seek(7);
    player.forwardSentence();
    EXPECT_EQ(player.index(), 8);
    // From the second token of a sentence back to the start of the one before.
    player.backSentence();
    EXPECT_EQ(player.index(), 0);
    player.seek(5);
    player.backSentence();
    EXPECT_EQ(player.index(), 0);

    player.seek(8);
    player.play();
    clock.fire();
    EXPECT_TRUE(player.finished());
    EXPECT_FALSE(player.playing());
    EXPECT_EQ(player.index(), 8);
    ASSERT_TRUE(player.token());
    EXPECT_EQ(player.token()->text, QStringLiteral("nine."));
    const auto playedAtEnd = player.played();
    clock.runTo(clock.monotonicMs() + 500);
    EXPECT_EQ(player.played(), playedAtEnd);
    player.toggle();
    EXPECT_TRUE(player.playing());
    EXPECT_EQ(player.index(), 0);
}

TEST(RsvpController, PlayTimeIsMeasuredInMicroseconds)
{
    ManualClock clock;
    RsvpController player(clock, plainWords(4), 0, 300);
    player.play();
    clock.advanceUs(400);
    EXPECT_EQ(player.played(), std::chrono::microseconds(400));
    player.pause();
    player.play();
    clock.advanceUs(350);
    player.pause();
    EXPECT_EQ(player.played(), std::chrono::microseconds(750));
    EXPECT_EQ(player.playedSinceNudge(), std::chrono::microseconds(750));
}

TEST(RsvpController, RateChangeKeepsTheArmedFlash)
{
    ManualClock clock;
    RsvpController player(clock, plainWords(20), 0, 300);
    player.play();
    const qint64 due = clock.nextDue();
    int told = 0;
    QObject::connect(&player, &RsvpController::changed, [&] { ++told; });
    player.setWpm(1000);
    player.setWpm(990); // the same rate after rounding: nobody is told
    EXPECT_EQ(told, 1);
    EXPECT_EQ(clock.nextDue(), due);
    clock.fire();
    EXPECT_EQ(nextFlashMs(clock), rsvpTokenMs(player.document(), 1, 1000, 1));
}

TEST(RsvpController, LoadReplaceAndNudge)
{
    ManualClock clock;
    QString para;
    for (int i = 0; i < 10; ++i)
        para += QStringLiteral("w%1 ").arg(i);
    RsvpController player(clock, RsvpDocument::build(QStringLiteral("Intro.\n") + para, 1), 0, 300);
    player.seek(1 + 4); // 40 % into the second paragraph
    player.play();
    clock.runTo(clock.monotonicMs() + 150);
    // Cut again two words a flash: 5 flashes, 40 % is the third.
    player.replaceDocument(RsvpDocument::build(QStringLiteral("Intro.\n") + para, 2));
    EXPECT_EQ(player.index(), 1 + 2);
    EXPECT_TRUE(player.playing());
    EXPECT_EQ(clock.pending(), 1);

    player.load(RsvpDocument::build(QStringLiteral("Next chapter"), 1));
    EXPECT_FALSE(player.playing());
    EXPECT_EQ(player.played(), std::chrono::microseconds(0));
    EXPECT_EQ(player.wordsShown(), 0);
    EXPECT_EQ(player.playedSinceNudge(), std::chrono::milliseconds(150));
    player.resetNudge();
    EXPECT_EQ(player.playedSinceNudge(), std::chrono::microseconds(0));

    // A replacement without tokens leaves nothing to play.
    player.replaceDocument(RsvpDocument());
    EXPECT_FALSE(player.token());
    EXPECT_EQ(player.paragraph(), 0);
    EXPECT_EQ(player.minutesLeft(), 0);
    player.play();
    player.seek(3);
    EXPECT_FALSE(player.playing());
    EXPECT_EQ(clock.pending(), 0);
}

TEST(RsvpController, ADisposedOrPausedControllerTakesNoTimer)
{
    ManualClock clock;
    auto player = std::make_unique<RsvpController>(clock, plainWords(5), 0, 300);
    int told = 0;
    QObject::connect(player.get(), &RsvpController::changed, [&] { ++told; });
    player->play();
    EXPECT_EQ(clock.pending(), 1);
    player->dispose();
    EXPECT_EQ(clock.pending(), 0);
    player->seek(3);
    player->play();
    EXPECT_EQ(clock.pending(), 0);
    EXPECT_EQ(told, 1);
    player.reset();

    // A destroyed controller leaves no pending wait behind.
    auto other = std::make_unique<RsvpController>(clock, plainWords(5), 0, 300);
    other->play();
    EXPECT_EQ(clock.pending(), 1);
    other.reset();
    EXPECT_EQ(clock.pending(), 0);
}
