#include "shared/components/cover_source_chain.h"
#include "shared/components/generated_book_cover.h"

#include <QImage>
#include <QPainter>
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

namespace {
QImage paintCover(double w, double h, const QString &title, const QString &author, bool eink = false)
{
    GeneratedBookCover cover;
    cover.setSize(QSizeF(w, h));
    cover.setTitle(title);
    cover.setAuthor(author);
    cover.setEink(eink);
    QImage image(int(w), int(h), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    cover.paint(&painter);
    return image;
}

// Whether any pixel of a row band is close to a colour.
bool bandHas(const QImage &image, int top, int bottom, QRgb rgb, int tolerance = 40)
{
    for (int y = std::max(0, top); y < std::min(image.height(), bottom); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (std::abs(qRed(p) - qRed(rgb)) + std::abs(qGreen(p) - qGreen(rgb)) + std::abs(qBlue(p) - qBlue(rgb))
                < tolerance)
                return true;
        }
    return false;
}
} // namespace

TEST(GeneratedCoverPainting, ToneFrameAndSmallCovers)
{
    const QImage cover = paintCover(130, 195, QStringLiteral("abc"), QStringLiteral("Someone"));
    EXPECT_EQ(cover.pixel(2, 2), 0xFF8A6A2Eu); // the tone fills the cover outside the frame
    // The author sits in the band above the 18-unit bottom margin, in cream ink.
    EXPECT_TRUE(bandHas(cover, 195 - 18 - 11, 195 - 18, 0xFFF1E7D6, 160));
    EXPECT_FALSE(bandHas(cover, 195 - 17, 195 - 8, 0xFFF1E7D6, 120)); // nothing below the margin but the frame

    // Below 72 wide only the initial is drawn: the author band stays plain.
    const QImage small = paintCover(71, 106, QStringLiteral("abc"), QStringLiteral("Someone"));
    EXPECT_FALSE(bandHas(small, 106 - 18, 106 - 8, 0xFFF1E7D6, 120));
    EXPECT_TRUE(bandHas(small, 35, 70, 0xFFF1E7D6, 160)); // the initial, centred

    const QImage eink = paintCover(130, 195, QStringLiteral("abc"), QString(), true);
    EXPECT_EQ(eink.pixel(2, 2), 0xFFFFFFFFu);
    EXPECT_TRUE(bandHas(eink, 40, 120, 0xFF000000, 60)); // black ink on white
}
