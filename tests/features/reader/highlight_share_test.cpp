/*
 * Checks the pieces behind sharing a highlight as a card: shortening the excerpt, the chapter
 * label and colour, the choice of cover, the private file the card is written to, and the guard
 * against a second share. The excerpt tests need no files, as atMost stands in for measuring a
 * laid-out text. The cover test points the book and cover stores at a temporary directory and
 * clears both roots at the end, because they are shared by the whole process.
 */
#include "core/state/app_scope.h"
#include "core/storage/app_paths.h"
#include "core/storage/book_storage.h"
#include "core/storage/cover_storage.h"
#include "features/reader/presentation/highlight_share.h"
#include "support/temp_data_dir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <gtest/gtest.h>

namespace {

// A fit test by length: what a laid-out passage does by height.
std::function<bool(const QString &)> atMost(int units)
{
    // The size is in UTF-16 units and includes the mark, which with its two spaces takes 5.
    return [units](const QString &s) { return s.size() <= units; };
}

} // namespace

TEST(ElideExcerptMiddle, ShortensByWordsOrByCharacters)
{
    // Exactly 8 words of at most 24 units each: by words.
    const QString eight = QStringLiteral("one two three four five six seven eight");
    // Two words at each end make 23 units. A fifth word, "three", would make 29, over the limit of
    // 26.
    EXPECT_EQ(elideExcerptMiddle(eight, atMost(26)), QStringLiteral("one two [\u2026] seven eight"));
    // 7 words: by characters, the kept ones split evenly with one more at the start.
    const QString seven = QStringLiteral("one two three four five six seven");
    const QString bySeven = elideExcerptMiddle(seven, atMost(15));
    // Five characters at each end and the 5 units of the mark fill the limit of 15 exactly.
    EXPECT_EQ(bySeven, QStringLiteral("one t [\u2026] seven"));
    // Text without spaces (CJK): by characters around the mark.
    const QString cjk = QStringLiteral("\u6708\u5149\u7167\u5728\u4E66\u67B6\u4E0A\u732B\u5934\u9E70\u63D0\u7740\u706F");
    EXPECT_EQ(elideExcerptMiddle(cjk, atMost(11)), QStringLiteral("\u6708\u5149\u7167 [\u2026] \u63D0\u7740\u706F"));
    // Long words (over 24 units each on average) count as text without spaces.
    const QString longWords = QString(30, QLatin1Char('a')) + QLatin1Char(' ') + QString(30, QLatin1Char('b'));
    // The first word alone has 30 units and cannot fit in 20, so a result that starts with its
    // letters shows that the word was cut inside.
    EXPECT_TRUE(elideExcerptMiddle(longWords, atMost(20)).startsWith(QStringLiteral("aaaa")));
}

TEST(ElideExcerptMiddle, EdgeCases)
{
    // With a limit of 0 even this text does not fit, but shortening needs a token to drop between
    // a first and a last one.
    EXPECT_EQ(elideExcerptMiddle(QStringLiteral("ab"), atMost(0)), QStringLiteral("ab")) << "under 3 tokens: unchanged";
    EXPECT_EQ(elideExcerptMiddle(QStringLiteral("a"), atMost(0)), QStringLiteral("a"));
    // Nothing fits: the two-token candidate anyway.
    EXPECT_EQ(elideExcerptMiddle(QStringLiteral("abcdef"), atMost(0)), QStringLiteral("a [\u2026] f"));
    // Everything fits: still one token dropped.
    EXPECT_EQ(elideExcerptMiddle(QStringLiteral("abcd"), atMost(1000)), QStringLiteral("ab [\u2026] d"));
    // A user-perceived character is never split (a letter with its combining accent).
    const QString accents = QStringLiteral("e\u0301a\u0301o\u0301");
    EXPECT_EQ(elideExcerptMiddle(accents, atMost(0)), QStringLiteral("e\u0301 [\u2026] o\u0301"));
}

TEST(HighlightShare, ChapterLabelAndColour)
{
    // The index counts from 0 and the label from 1. The title is trimmed, and a blank one drops
    // the separator too.
    EXPECT_EQ(highlightShareChapterLabel(11, QStringLiteral(" Tide ")), QStringLiteral("Ch. 12 \u00B7 Tide"));
    EXPECT_EQ(highlightShareChapterLabel(11, QStringLiteral("   ")), QStringLiteral("Ch. 12"));
    EXPECT_EQ(highlightShareChapterLabel(0, std::nullopt), QStringLiteral("Ch. 1"));
    // An unknown name falls back to an opaque default, while a hex value keeps its own alpha, here
    // 0x80.
    EXPECT_EQ(highlightShareColor(QStringLiteral("no-such-colour")), 0xFFD4A574u);
    EXPECT_EQ(highlightShareColor(QStringLiteral("#80112233")), 0x80112233u);
}

TEST(HighlightShare, CoverOnlyFromTheAppsStores)
{
    // Declared first and so destroyed last: the directory outlives the scope.
    TempDataDir data;
    ScopedAppScope scope;
    AppPaths::resetForTests();
    BookStorage::setRootForTests(data.filePath("books"));
    NovelCoverStorage::setRootForTests(data.filePath("novel_covers"));
    QDir().mkpath(data.filePath("novel_covers"));
    QDir().mkpath(data.filePath("books/moon"));
    QDir().mkpath(data.filePath("elsewhere"));
    // The assertion leaves only this lambda, not the test. One byte is enough content, since the
    // cover is expected back as a path and not as a picture.
    const auto touch = [](const QString &path) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    };
    touch(data.filePath("novel_covers/moon_1.png"));
    touch(data.filePath("elsewhere/secret.png"));

    using Cover = HighlightShareCover;
    EXPECT_EQ(resolveHighlightShareCover("moon", data.filePath("novel_covers/moon_1.png")),
              (Cover{QFileInfo(data.filePath("novel_covers/moon_1.png")).absoluteFilePath(), QString()}));
    EXPECT_EQ(resolveHighlightShareCover("moon", data.filePath("elsewhere/secret.png")), std::nullopt)
        << "a file outside the app's stores never leaves on a card";
    // The path begins with the cover store's directory but leads out of it, so comparing the
    // beginning of the text alone would accept it.
    EXPECT_EQ(resolveHighlightShareCover("moon", data.filePath("novel_covers/../elsewhere/secret.png")), std::nullopt);
    EXPECT_EQ(resolveHighlightShareCover("moon", QStringLiteral("file:///etc/passwd")), std::nullopt);
    EXPECT_EQ(resolveHighlightShareCover("moon", QStringLiteral("covers/missing.png")), std::nullopt);
    EXPECT_EQ(resolveHighlightShareCover("moon", QString()), std::nullopt);
    // With two addresses given, the last argument wins, and the local file stays empty.
    EXPECT_EQ(resolveHighlightShareCover("moon", "https://a.example/c.jpg", "https://cdn.example/c.jpg"),
              (Cover{QString(), QStringLiteral("https://cdn.example/c.jpg")}));

    // The book directory's own cover wins over any address (the store forgets its look-ups on a new root).
    touch(data.filePath("books/moon/cover.jpg"));
    BookStorage::setRootForTests(QString());
    BookStorage::setRootForTests(data.filePath("books"));
    const std::optional<Cover> own = resolveHighlightShareCover("moon", "https://a.example/c.jpg");
    ASSERT_TRUE(own.has_value());
    EXPECT_TRUE(own->localFile.endsWith(QStringLiteral("books/moon/cover.jpg")));
    BookStorage::setRootForTests(QString());
    NovelCoverStorage::setRootForTests(QString());
}

TEST(HighlightShare, CardPngGoesToAPrivateDirectoryAndSharesOnce)
{
    QImage card(360 * 3, 450 * 3, QImage::Format_ARGB32_Premultiplied);
    card.fill(0xFF14110E);
    // Copied out of the block, because the check that the directory is gone comes after the file
    // object's end.
    QString dirPath;
    {
        const PrivateCardFile file = writePrivateCardPng(card, QStringLiteral("velmora_reading_recap.png"));
        ASSERT_FALSE(file.path.isEmpty());
        dirPath = QFileInfo(file.path).absolutePath();
        EXPECT_NE(dirPath, QDir(QDir::tempPath()).absolutePath()) << "never a fixed name in the shared directory";
        // Masks out the owner's bits, so only access for group and others has to be absent.
        EXPECT_EQ(QFileInfo(dirPath).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther
                                                      | QFileDevice::WriteGroup | QFileDevice::WriteOther
                                                      | QFileDevice::ExeGroup | QFileDevice::ExeOther),
                  QFileDevice::Permissions());
        // Declared after the file object, so the reader is destroyed first and no longer holds the
        // file when the directory is removed.
        QImageReader reader(file.path);
        EXPECT_EQ(reader.size(), QSize(1080, 1350)) << "three times the card's size";
    }
    EXPECT_FALSE(QFileInfo::exists(dirPath)) << "the working file goes with its directory";

    ShareOnce once;
    EXPECT_TRUE(once.begin());
    EXPECT_FALSE(once.begin()) << "a second press while sharing does nothing";
    // Only end() opens the guard again; a refused begin() changes nothing.
    once.end();
    EXPECT_TRUE(once.begin());
}
