#include "features/downloads/presentation/downloads_presentation.h"

#include <gtest/gtest.h>

TEST(DownloadsPresentation, OpensAsTabOnlyFromSlotOneOrTwo)
{
    EXPECT_TRUE(downloadsOpensAsTab(NavTabsConfig{AppTab::downloads, AppTab::stats}));
    EXPECT_TRUE(downloadsOpensAsTab(NavTabsConfig{AppTab::discover, AppTab::downloads}));
    EXPECT_FALSE(downloadsOpensAsTab(NavTabsConfig{}));
}

TEST(DownloadsPresentation, RangeChecksAndQuickPicks)
{
    struct Case {
        int from, to, max;
        const char *error;
    };
    const Case cases[] = {
        {1, 10, 10, ""},
        {0, 5, 10, "downloadsFromChapterRangeError"},
        {11, 11, 10, "downloadsFromChapterRangeError"},
        {2, 11, 10, "downloadsToChapterRangeError"},
        {5, 4, 10, "downloadsToMustBeAfterFrom"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DownloadSheetRules::rangeError(c.from, c.to, c.max), QString::fromLatin1(c.error)) << c.from << "-" << c.to;

    auto keys = [](const QVariantList &picks) {
        QStringList out;
        for (const QVariant &pick : picks) {
            const QVariantMap map = pick.toMap();
            out << QStringLiteral("%1 %2-%3").arg(map["key"].toString()).arg(map["from"].toInt()).arg(map["to"].toInt());
        }
        return out;
    };
    EXPECT_EQ(keys(DownloadSheetRules::quickPicks(60, 55)),
              (QStringList{"downloadsQuickFromReading 55-60", "downloadsQuickFirst 1-10", "downloadsQuickFirst 1-50",
                           "downloadsQuickLast 51-60", "downloadsQuickAll 1-60"}));
    EXPECT_EQ(keys(DownloadSheetRules::quickPicks(5, 0)), (QStringList{"downloadsQuickAll 1-5"}));
    EXPECT_TRUE(DownloadSheetRules::quickPicks(0, 0).isEmpty());
}
