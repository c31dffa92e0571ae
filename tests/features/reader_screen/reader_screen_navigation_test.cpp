#include "fake_reader_session.h"
#include "features/reader/screen/navigation/reader_screen_navigation.h"
#include "features/reader/surfaces/paragraph/search_match_marks.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

struct NavigationFixture {
    FakeClock clock;
    std::shared_ptr<FakeReaderSession> session = std::make_shared<FakeReaderSession>();
    bool open = true;
    bool translated = false;
    double progress = 0.2;
    QList<double> remembered; // the fractions left as the way back, −1 for the shown place
    int seeks = 0;
    ReaderScreenNavigation navigation{
        {.clock = [this]() -> Clock & { return clock; },
         .mounted = [this] { return open; },
         .session = [this]() -> std::shared_ptr<ReaderScreenSession> { return session; },
         .showingTranslation = [this] { return translated; },
         .progress = [this] { return progress; },
         .setProgress = [this](double fraction) { progress = fraction; },
         .remember = [this](ReaderScreenRules::ReturnPlace place) { remembered << place.fraction; },
         .rememberShown = [this] { remembered << -1; },
         .seeked = [this] { ++seeks; }}};

    ~NavigationFixture() { SearchMatchMarks::instance().clear(); }
};

} // namespace

// Built alone, without a screen: chapter moves stay within the work and follow the chapter the pages show;
// the scrubber and the jumps leave their way back; a search hit and a place left by speed reading are marked
// for their moment, nothing under a translation or once the screen has closed.
TEST(ReaderScreenNavigationTest, MovesJumpsAndMarksWithoutAScreen)
{
    NavigationFixture f;
    f.navigation.goToAdjacentChapter(true); // nothing shown yet
    EXPECT_TRUE(f.session->moves.isEmpty());
    f.session->showChapter(4, false, 5);
    f.navigation.goToChapter(5); // past the last chapter
    f.navigation.goToChapter(-1);
    f.navigation.goToAdjacentChapter(true);
    EXPECT_TRUE(f.session->moves.isEmpty());
    f.navigation.goToAdjacentChapter(false);
    EXPECT_FALSE(f.navigation.turnOutOfChapter(4, true)); // no chapter after the last
    EXPECT_TRUE(f.navigation.turnOutOfChapter(4, false));
    EXPECT_FALSE(f.navigation.turnOutOfChapter(2, false)); // the pages no longer show chapter 2
    ASSERT_EQ(f.session->moves.size(), 2);
    EXPECT_EQ(f.session->moves[0].idx, 3);
    EXPECT_EQ(f.session->moves[0].pct, 1.0); // the previous chapter opens at its end
    EXPECT_EQ(f.session->moves[1].pct, 1.0); // turning back opens at the last page
    // The next chapter is given no place: the reader opens it where this session left it, else at its start.
    f.session->showChapter(1, false, 5);
    f.navigation.goToAdjacentChapter(true);
    ASSERT_EQ(f.session->moves.size(), 3);
    EXPECT_EQ(f.session->moves[2].idx, 2);
    EXPECT_FALSE(f.session->moves[2].pct.has_value());
    f.session->moves.clear();
    f.session->showChapter(0, false, 5);
    f.navigation.goToAdjacentChapter(false); // nothing before the first chapter
    EXPECT_TRUE(f.session->moves.isEmpty());
    f.session->showChapter(4, false, 5);

    f.navigation.seekInChapter(0.9);
    EXPECT_EQ(f.remembered, QList<double>{0.2});
    EXPECT_EQ(f.progress, 0.9);
    EXPECT_EQ(f.session->scrollJumps, QList<double>{0.9});
    EXPECT_EQ(f.seeks, 1);

    // A hit picked from the list leaves the way back; stepping on does not. Its mark goes after 4.5 s.
    f.navigation.showSearchHit(1, 30, 36, true);
    f.navigation.showSearchHit(2, 10, 14, false);
    EXPECT_EQ(f.remembered, (QList<double>{0.2, -1}));
    EXPECT_EQ(f.session->highlightJumps.last(), std::make_tuple(2, 10, true));
    EXPECT_EQ(SearchMatchMarks::instance().mark(), (SearchMatchMark{2, 10, 14}));
    f.clock.advance(4400ms);
    EXPECT_TRUE(SearchMatchMarks::instance().mark().has_value());
    f.clock.advance(100ms);
    EXPECT_FALSE(SearchMatchMarks::instance().mark().has_value());
    f.navigation.showSearchHit(2, 10, 14, false);
    f.navigation.clearSearchMark();
    EXPECT_FALSE(SearchMatchMarks::instance().mark().has_value());
    // Under a translation a hit still jumps, but its offsets are the original text's: nothing is marked, and
    // an earlier mark goes.
    f.navigation.showSearchHit(2, 10, 14, false);
    f.translated = true;
    f.session->highlightJumps.clear();
    f.navigation.showSearchHit(3, 20, 24, true);
    EXPECT_EQ(f.session->highlightJumps, (QList<std::tuple<int, int, bool>>{{3, 20, true}}));
    EXPECT_FALSE(SearchMatchMarks::instance().mark().has_value());
    f.navigation.markSearchHit(3, 20, 24);
    EXPECT_FALSE(SearchMatchMarks::instance().mark().has_value());
    f.translated = false;
    f.remembered.removeLast();

    // The place speed reading left: in the shown chapter only, not as a jump, and not under a translation.
    f.session->showChapter(2, false, 5);
    f.session->highlightJumps.clear();
    f.navigation.showPlace(3, 5, 9);
    f.translated = true;
    f.navigation.showPlace(2, 5, 9);
    EXPECT_TRUE(f.session->highlightJumps.isEmpty());
    f.translated = false;
    f.navigation.showPlace(2, 5, 9);
    EXPECT_EQ(f.session->highlightJumps, (QList<std::tuple<int, int, bool>>{{2, 5, false}}));
    EXPECT_EQ(SearchMatchMarks::instance().mark(), (SearchMatchMark{2, 5, 9}));
    f.clock.advance(1800ms);
    EXPECT_FALSE(SearchMatchMarks::instance().mark().has_value());

    // A mark: a highlight's offset, else a fraction in place in the open chapter, else another chapter.
    f.navigation.jumpToMark(4, QVariant(), 120);
    f.navigation.jumpToMark(2, 0.5, QVariant());
    f.navigation.jumpToMark(1, 0.25, QVariant());
    f.navigation.jumpToMark(0, QVariant(), QVariant());
    EXPECT_EQ(f.session->highlightJumps.last(), std::make_tuple(4, 120, false));
    EXPECT_EQ(f.session->scrollJumps.last(), 0.5);
    ASSERT_EQ(f.session->moves.size(), 2);
    EXPECT_EQ(f.session->moves[0].idx, 1);
    EXPECT_EQ(f.session->moves[0].pct, 0.25);
    EXPECT_EQ(f.session->moves[1].pct, std::nullopt);
    // The sheet's close reads the open chapter's highlights again.
    EXPECT_EQ(f.session->highlightRefreshes, 0);
    f.navigation.refreshHighlights();
    EXPECT_EQ(f.session->highlightRefreshes, 1);

    // Once the screen has closed a search hit moves nothing.
    f.open = false;
    f.session->highlightJumps.clear();
    f.navigation.showSearchHit(2, 1, 2, true);
    EXPECT_TRUE(f.session->highlightJumps.isEmpty());
    EXPECT_FALSE(f.navigation.goToChapterNumber("3"));
}

// A marked match drawn low on a paginated page sends the chips and the hit bar to the top: its bottom within
// 150 px above their place (screen height − (bottom limit + 16)), only with the hit bar up and only paginated;
// marking the next hit forgets the last rectangle until the page draws it again.
TEST(ReaderScreenNavigationTest, AMatchLowOnAPageSendsTheChipsToTheTop)
{
    NavigationFixture f;
    f.session->showChapter(2, false, 5);
    f.navigation.showSearchHit(2, 10, 14, false);
    EXPECT_TRUE(f.navigation.searchMatchRect().isEmpty());
    f.navigation.onSearchMatchShown(QRectF(40, 560, 60, 20)); // bottom at 580
    EXPECT_EQ(f.navigation.searchMatchRect(), QRectF(40, 560, 60, 20));
    struct Case {
        bool hitBar, paginated;
        double height, bottomLimit;
        bool top;
    };
    const QList<Case> cases = {
        {true, true, 800, 60, true},   // 580 > 800 − 76 − 150 = 574
        {true, true, 800, 50, false},  // 580 > 584 fails
        {false, true, 800, 60, false}, // no hit bar
        {true, false, 800, 60, false}, // the scrolling reader
    };
    for (const Case &c : cases)
        EXPECT_EQ(f.navigation.chipsAtTop(c.hitBar, c.paginated, c.height, c.bottomLimit), c.top)
            << c.hitBar << c.paginated << c.bottomLimit;
    f.navigation.showSearchHit(2, 30, 34, false);
    EXPECT_FALSE(f.navigation.chipsAtTop(true, true, 800, 60));
    f.navigation.onSearchMatchShown(QRectF(40, 700, 60, 20));
    f.navigation.clearSearchMark();
    EXPECT_TRUE(f.navigation.searchMatchRect().isEmpty());
    f.navigation.onSearchMatchShown(QRectF(40, 700, 60, 20)); // no mark any more: nothing is taken
    EXPECT_TRUE(f.navigation.searchMatchRect().isEmpty());
}
