#include "features/audiobooks/presentation/audiobook_player_rules.h"

#include <gtest/gtest.h>

TEST(AudiobookPlayerRules, TimeAndSpeedLabels)
{
    const std::pair<qint64, const char *> times[] = {
        {59900, "0:59"}, {7000, "0:07"}, {725000, "12:05"}, {3599000, "59:59"},
        {3600000, "1:00:00"}, {3723000, "1:02:03"}, {-75000, "1:15"}, {0, "0:00"},
    };
    for (const auto &[ms, text] : times)
        EXPECT_EQ(formatAudioDuration(ms), QString::fromUtf8(text)) << ms;
    const std::pair<double, const char *> speeds[] = {
        {1.0, "1×"}, {1.004, "1×"}, {1.5, "1.5×"}, {1.25, "1.25×"}, {2.0, "2×"}, {0.55, "0.55×"}, {3.0, "3×"},
    };
    for (const auto &[speed, text] : speeds)
        EXPECT_EQ(audiobookSpeedLabel(speed), QString::fromUtf8(text)) << speed;
    EXPECT_FALSE(audiobookSpeedChanged(1.0));
    EXPECT_FALSE(audiobookSpeedChanged(1.004));
    EXPECT_TRUE(audiobookSpeedChanged(1.05));
}

TEST(AudiobookPlayerRules, LayoutByTheSpaceGiven)
{
    // Narrow and tall: one chapter gets a large cover and no list, more get a smaller cover and the list.
    AudiobookPlayerLayout one = audiobookPlayerLayout(420, 900, 1);
    EXPECT_FALSE(one.wide);
    EXPECT_EQ(one.coverSide, 340);
    EXPECT_FALSE(one.chapterList);
    AudiobookPlayerLayout two = audiobookPlayerLayout(420, 800, 2);
    EXPECT_NEAR(two.coverSide, 176, 1e-9);
    EXPECT_TRUE(two.chapterList);
    EXPECT_NEAR(audiobookPlayerLayout(420, 600, 1).coverSide, 252, 1e-9);
    EXPECT_EQ(audiobookPlayerLayout(420, 400, 5).coverSide, 0);  // no cover below 560 (and wide here: 420 > 400)
    EXPECT_EQ(audiobookPlayerLayout(500, 559, 5).coverSide, 0);
    EXPECT_NEAR(audiobookPlayerLayout(500, 560, 5).coverSide, 123.2, 1e-9);
    // Wide: a 440 panel beside the list.
    AudiobookPlayerLayout wide = audiobookPlayerLayout(1000, 800, 1);
    EXPECT_TRUE(wide.wide);
    EXPECT_EQ(wide.panelWidth, 440);
    EXPECT_TRUE(wide.chapterList);
    EXPECT_NEAR(audiobookPlayerLayout(800, 900, 3).panelWidth, 352, 1e-9);
    EXPECT_TRUE(audiobookPlayerLayout(650, 600, 3).wide);
    EXPECT_EQ(audiobookWideCoverSide(400), 0);  // 70 is under 90
    EXPECT_EQ(audiobookWideCoverSide(420), 90);
    EXPECT_EQ(audiobookWideCoverSide(900), 240);
}

TEST(AudiobookPlayerRules, DismissPopupsAndTheChapterList)
{
    EXPECT_TRUE(audiobookDragDismisses(300));
    EXPECT_FALSE(audiobookDragDismisses(200));
    EXPECT_FALSE(audiobookDragDismisses(250));
    EXPECT_FALSE(audiobookDragDismisses(-900));

    const QSizeF screen(420, 900);
    const QMarginsF safe(0, 24, 0, 0);
    // Centred 8 above its control.
    EXPECT_EQ(audiobookPopupRect(QRectF(100, 600, 100, 50), QSizeF(200, 150), screen, safe), QRectF(50, 442, 200, 150));
    // Near the right edge: moved left to keep 12 inside; never wider than 300.
    EXPECT_EQ(audiobookPopupRect(QRectF(380, 600, 40, 50), QSizeF(400, 150), screen, safe), QRectF(108, 442, 300, 150));
    // Near the top: moved down below the safe area.
    EXPECT_EQ(audiobookPopupRect(QRectF(100, 60, 100, 50), QSizeF(200, 150), screen, safe).top(), 36);

    EXPECT_EQ(audiobookChapterScroll(0, 52), 0);
    EXPECT_EQ(audiobookChapterScroll(1, 52), 0);
    EXPECT_EQ(audiobookChapterScroll(7, 52), 5 * 52);
}
