/*
 * Drives ReaderScreenPlaces against a fake session and a clock moved by hand. Everything it needs
 * comes through callbacks into the fixture, so changing a field between calls changes what it sees
 * next. Places go in through the remember calls and come out newest first through returnFromJump,
 * whose effect is read from the moves and scrolls the fake session records.
 */
#include "fake_reader_session.h"
#include "features/reader/screen/places/reader_screen_places.h"
#include "support/fake_clock.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

struct PlacesFixture {
    FakeClock clock;
    std::shared_ptr<FakeReaderSession> session = std::make_shared<FakeReaderSession>();
    bool open = true;
    bool screenReader = false;
    double progress = 0.25;
    ReaderScreenPlaces places{{.clock = [this]() -> Clock & { return clock; },
                               .mounted = [this] { return open; },
                               .screenReader = [this] { return screenReader; },
                               .state = [this]() -> const ReaderChapterState * {
                                   return session->state() ? &*session->state() : nullptr;
                               },
                               .progress = [this] { return progress; },
                               .session = [this]() -> std::shared_ptr<ReaderScreenSession> { return session; }}};
};

} // namespace

// Built alone, without a screen: the way back scrolls within the shown chapter and opens another as a jump;
// under a screen reader neither chip goes by itself, and nothing is offered once the screen has closed.
TEST(ReaderScreenPlacesTest, TheWayBackAndTheServersPlaceWithoutAScreen)
{
    PlacesFixture f;
    f.session->showChapter(2);
    f.places.rememberShown();
    // The newer place is offered first. Its chapter is not the shown one, so the chip names it by
    // number: index 5 gives Chapter 6.
    f.places.remember({5, 0.75, {}});
    EXPECT_EQ(f.places.returnChipText(), "Back to Chapter 6");
    f.places.returnFromJump();
    ASSERT_EQ(f.session->moves.size(), 1);
    EXPECT_EQ(f.session->moves.first().idx, 5);
    EXPECT_TRUE(f.session->moves.first().jump);
    EXPECT_EQ(f.places.returnChipText(), "Back to Title 2");
    // Chapter 2 is still the shown one, so its place at 0.25 becomes a scroll, not another move,
    // and the list ends empty.
    f.places.returnFromJump();
    EXPECT_EQ(f.session->scrollJumps, QList<double>{0.25});
    EXPECT_TRUE(f.places.returnPlaces().isEmpty());

    f.screenReader = true;
    f.places.rememberShown();
    f.session->remote = RemoteReadingPosition{9, 0.1, {}};
    f.places.checkRemote();
    QCoreApplication::processEvents();
    f.clock.advance(10min);
    EXPECT_EQ(f.places.returnPlaces().size(), 1);
    EXPECT_EQ(f.places.remoteChipText(), "Continue from Chapter 10");

    f.places.dismissRemoteChip();
    f.open = false;
    f.clock.advance(15s);
    f.places.checkRemote();
    QCoreApplication::processEvents();
    // The count stays at the earlier check's 1: after closing, the session is not even asked.
    EXPECT_EQ(f.session->remoteChecks, 1);
    EXPECT_TRUE(f.places.remoteChipText().isEmpty());
}
