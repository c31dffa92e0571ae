#include "shared/components/cover_source_chain.h"
#include "shared/components/generated_book_cover.h"

#include <gtest/gtest.h>

TEST(GeneratedCoverTone, HashOfTrimmedUtf16Title)
{
    EXPECT_EQ(GeneratedBookCover::titleHash(QString()), 0x811C9DC5u);
    EXPECT_EQ(GeneratedBookCover::toneIndexFor(QStringLiteral("   ")), 5);
    EXPECT_EQ(GeneratedBookCover::toneFor(QString()), QColor::fromRgba(0xFF3D4650)); // slate
    EXPECT_EQ(GeneratedBookCover::titleHash(QStringLiteral("abc")), 0x1A47E90Bu);
    EXPECT_EQ(GeneratedBookCover::toneFor(QStringLiteral("abc")), QColor::fromRgba(0xFF8A6A2E)); // ochre
    EXPECT_EQ(GeneratedBookCover::toneIndexFor(QStringLiteral("  abc \n")), 3);

    // Beyond Latin-1 the full 16-bit units count (a surrogate pair is two units), not UTF-8 bytes.
    quint32 expected = 0x811C9DC5u;
    for (quint16 unit : {quint16(0xD83D), quint16(0xDCD6), quint16(0x4E66)})
        expected = (expected ^ unit) * 16777619u;
    EXPECT_EQ(GeneratedBookCover::titleHash(QString::fromUtf8("\xF0\x9F\x93\x96\xE4\xB9\xA6")), expected);
}

TEST(GeneratedCoverLayout, AuthorMarginAndTitleSizes)
{
    // A bottom inset of 22 wins over 18a below ~159 wide; wider covers keep 18a.
    EXPECT_DOUBLE_EQ(GeneratedBookCover::authorTop(QString(), 130, 195, 22), 195 - 22);
    EXPECT_DOUBLE_EQ(GeneratedBookCover::authorTop(QString(), 260, 390, 22), 390 - 36);
    EXPECT_NEAR(GeneratedBookCover::authorTop(QStringLiteral("A"), 130, 195, 0), 195 - 18 - 8.5 * 1.2, 1e-9);

    const double w = 130, h = 195;
    const double top = GeneratedBookCover::authorTop(QStringLiteral("Author"), w, h, 0);
    const auto shortTitle = GeneratedBookCover::layoutTitle(QStringLiteral("Dune"), w, h, top);
    EXPECT_DOUBLE_EQ(shortTitle.fontSize, 17);
    EXPECT_EQ(shortTitle.lines, QStringList{QStringLiteral("Dune")});
    EXPECT_FALSE(shortTitle.elided);

    const QString longTitle = QStringLiteral(
        "The Extraordinarily Long Chronicle of a Wandering Cultivator Who Refused Every Sect and Founded His Own "
        "Library Beneath the Mountains of the Eastern Continent");
    const auto cut = GeneratedBookCover::layoutTitle(longTitle, w, h, top);
    EXPECT_DOUBLE_EQ(cut.fontSize, 13.5); // 17 and 15 did not fit: the third size is used regardless
    EXPECT_TRUE(cut.elided);
    EXPECT_TRUE(cut.lines.last().endsWith(QChar(0x2026)));
}

TEST(CoverSourceChain, FallsBackStepByStep)
{
    CoverSourceChain chain;
    chain.setTitle(QStringLiteral("A Title"));
    chain.setCoverUrl(QStringLiteral("https://source.example/cover.jpg"));
    chain.setCdnCoverUrl(QStringLiteral("https://cdn.example/cover.webp"));
    chain.setLocalPath(QStringLiteral("/covers/custom.png"));
    EXPECT_EQ(chain.kind(), CoverSourceChain::LocalFile);
    EXPECT_FALSE(chain.coverFit());
    chain.reportFailure();
    EXPECT_EQ(chain.kind(), CoverSourceChain::Network);
    EXPECT_EQ(chain.source(), QUrl(QStringLiteral("https://cdn.example/cover.webp")));
    chain.reportFailure();
    EXPECT_EQ(chain.source(), QUrl(QStringLiteral("https://source.example/cover.jpg")));
    chain.reportFailure();
    EXPECT_EQ(chain.kind(), CoverSourceChain::Generated);
    EXPECT_TRUE(chain.brokenIcon());

    chain.setTitle(QStringLiteral("   "));
    chain.setLocalPath(QString());
    chain.reportFailure(); // primary (cdn) fails
    chain.reportFailure(); // fallback fails
    EXPECT_EQ(chain.kind(), CoverSourceChain::Placeholder);
    EXPECT_TRUE(chain.brokenIcon());
}

TEST(CoverSourceChain, NoAddressAndAssets)
{
    CoverSourceChain chain;
    chain.setTitle(QStringLiteral(" "));
    EXPECT_EQ(chain.kind(), CoverSourceChain::Placeholder);
    EXPECT_FALSE(chain.brokenIcon()); // the auto_stories placeholder
    chain.setTitle(QStringLiteral("Named"));
    EXPECT_EQ(chain.kind(), CoverSourceChain::Generated);

    chain.setCoverUrl(QStringLiteral("asset://assets/welcome_novel/img/cover.jpg"));
    EXPECT_EQ(chain.kind(), CoverSourceChain::Asset);
    EXPECT_EQ(chain.source(), QUrl(QStringLiteral("qrc:/assets/welcome_novel/img/cover.jpg")));
    EXPECT_TRUE(chain.coverFit());
    chain.reportFailure(); // an asset has no fallback
    EXPECT_EQ(chain.kind(), CoverSourceChain::Nothing);

    chain.setCoverUrl(QStringLiteral("https://only.example/c.jpg"));
    EXPECT_EQ(chain.source(), QUrl(QStringLiteral("https://only.example/c.jpg")));
    chain.reportFailure();
    EXPECT_EQ(chain.kind(), CoverSourceChain::Generated);
}
