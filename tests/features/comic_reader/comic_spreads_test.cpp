/*
 * Checks how comic pages are grouped into sheets and where those sheets are drawn, with plain
 * numbers and no window. An aspect here is height over width, so 1.5 is a tall page and 0.7 a wide
 * one. The first test covers the grouping and the way back from a page to its sheet; the second
 * covers the geometry, from the trim aspect to the rectangle of each leaf.
 */
#include "features/reader/comic/comic_spreads.h"

#include <gtest/gtest.h>

namespace {

// Leaves out an unset second page, so a lone page compares as a list of one.
QList<QList<int>> pagesOf(const QList<ComicSheet> &sheets)
{
    QList<QList<int>> out;
    for (const ComicSheet &s : sheets)
        out.append(s.second ? QList<int>{s.first, *s.second} : QList<int>{s.first});
    return out;
}

}  // namespace

TEST(ComicSheets, PairsAfterTheCoverAndAroundWidePages)
{
    EXPECT_EQ(pagesOf(comicSheets({1.5, 1.5, 1.5, 1.5}, true)), (QList<QList<int>>{{0}, {1, 2}, {3}}));
    EXPECT_EQ(pagesOf(comicSheets({1.5, 1.5, 0.7, 1.5, 1.5}, true)), (QList<QList<int>>{{0}, {1}, {2}, {3, 4}}));
    EXPECT_EQ(pagesOf(comicSheets({1.5, 1.0, 0.9, 1.5}, true)), (QList<QList<int>>{{0}, {1, 2}, {3}}));  // square and 0.9 pair
    EXPECT_EQ(pagesOf(comicSheets({1.5, 1.5, 1.5}, false)), (QList<QList<int>>{{0}, {1}, {2}}));
    EXPECT_TRUE(comicSheets({}, true).isEmpty());

    const QList<ComicSheet> sheets = comicSheets({1.5, 1.5, 1.5, 1.5}, true);
    struct Case { int page, sheet; };
    // Pages out of range clamp to the nearest sheet: 99 gives the last one, 2, and -5 the first,
    // 0.
    for (const Case c : {Case{0, 0}, Case{1, 1}, Case{2, 1}, Case{3, 2}, Case{99, 2}, Case{-5, 0}})
        EXPECT_EQ(comicSheetOf(sheets, c.page), c.sheet) << c.page;
    EXPECT_EQ(comicSheetOf({}, 3), 0);
}

TEST(ComicSheets, TrimFitBookAndSpreadLayout)
{
    EXPECT_DOUBLE_EQ(comicTrimAspect({0.7, 0.6}), 1.5);
    EXPECT_DOUBLE_EQ(comicTrimAspect({1.4, 1.6}), 1.6);
    EXPECT_DOUBLE_EQ(comicTrimAspect({1.2, 1.4, 1.6}), 1.4);

    const QRectF fit = comicFitRect(QRectF(0, 0, 100, 100), 1.5);
    EXPECT_NEAR(fit.x(), 16.667, 0.01);
    EXPECT_NEAR(fit.width(), 66.667, 0.01);
    EXPECT_DOUBLE_EQ(fit.height(), 100);

    // Each leaf is 600 / 1.5 = 400 wide, so the book is 800 wide and starts at x = 100.
    EXPECT_EQ(comicBookRect(QSizeF(1000, 600), std::nullopt, 1.5), QRectF(100, 0, 800, 600));
    EXPECT_EQ(comicBookRect(QSizeF(1000, 600), 300, 1.5), QRectF(0, 75, 600, 450));

    const auto aspect = [](int page) { return page == 2 ? 1.6 : 1.5; };
    const QList<ComicPlacedLeaf> pair = comicSpreadLayout({1, 2}, 1, QSizeF(800, 900), aspect);
    ASSERT_EQ(pair.size(), 2);
    EXPECT_EQ(pair[0].leaf, ComicLeaf::verso);
    EXPECT_DOUBLE_EQ(pair[0].rect.right(), 400);  // both meet at the spine, each with its own shape
    EXPECT_EQ(pair[1].leaf, ComicLeaf::recto);
    EXPECT_DOUBLE_EQ(pair[1].rect.left(), 400);
    // Both leaves are 400 wide, which makes them 400 * 1.5 = 600 and 400 * 1.6 = 640 high.
    EXPECT_NE(pair[0].rect.height(), pair[1].rect.height());
    const QList<ComicPlacedLeaf> cover = comicSpreadLayout({0}, 0, QSizeF(800, 600), aspect);
    EXPECT_EQ(cover[0].leaf, ComicLeaf::recto);
    EXPECT_DOUBLE_EQ(cover[0].rect.left(), 400);
    EXPECT_EQ(comicSpreadLayout({5}, 3, QSizeF(800, 600), aspect)[0].leaf, ComicLeaf::verso);
    const QList<ComicPlacedLeaf> wide = comicSpreadLayout({4}, 2, QSizeF(800, 600), [](int) { return 0.5; });
    EXPECT_EQ(wide[0].leaf, ComicLeaf::both);
    EXPECT_EQ(wide[0].rect, QRectF(0, 100, 800, 400));
}
