/*
 * Pins down the small decisions behind a book's card, page and sheets by calling them with fixed
 * inputs and comparing exact results. The label, layout, route and sheet checks pass plain values
 * and need no set-up. The cover checks create real files in a temporary data directory and point
 * the book store's shared root at it, because the cover chain depends on what exists on disk.
 * Steps in that test must keep their order, since files made along the way change what later calls
 * find.
 */
#include "core/storage/book_storage.h"
#include "features/books/domain/book.h"
#include "features/books/domain/book_shelf.h"
#include "features/books/domain/book_view_rules.h"
#include "shared/utils/novel_utils.h"
#include "support/temp_data_dir.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace BookViewRules;

namespace {

TEST(BookIdentity, TagsAndDatesTakePart)
{
    Book a;
    a.bookKey = QStringLiteral("k");
    a.createdAt = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    Book b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    // customTags is optional: here a holds an empty list while b still holds nothing, and equality
    // keeps the two apart although displayTags gives an empty list for an absent value.
    a.customTags = QStringList{};
    EXPECT_NE(a, b);  // an empty list is not an absent one
    EXPECT_TRUE(b.displayTags().isEmpty());
    a.customTags = QStringList{QStringLiteral("x"), QStringLiteral("y")};
    b.customTags = QStringList{QStringLiteral("y"), QStringLiteral("x")};
    EXPECT_NE(a, b);
    // With the tags made equal again, the date is the sole difference left. QDateTime's own ==
    // compares instants and would call these two equal, so Book's equality has to look at the time
    // spec as well.
    b.customTags = a.customTags;
    b.createdAt = a.createdAt.toLocalTime();  // the same instant under another time-zone flag
    EXPECT_NE(a, b);
}

TEST(BookViewRules, CardLabels)
{
    // Percentages round half up and are clamped to 0..100: 0.025 is 2.5 and becomes 3%, 0.996 is
    // 99.6 and becomes 100%, while 1.7 and -0.2 stop at the ends.
    const std::pair<double, const char *> percents[] = {
        {0.004, "0%"}, {0.005, "1%"}, {0.025, "3%"}, {0.996, "100%"}, {1.7, "100%"}, {-0.2, "0%"}};
    for (const auto &[value, label] : percents)
        EXPECT_EQ(progressLabel(value), QString::fromLatin1(label)) << value;

    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000);
    // Ages are cut down to whole units, not rounded: 3 hours and 59 seconds is 3h, and 364 days is
    // 12 months of 30 days with 4 days dropped. Four minutes ago still reads now, as does a time
    // ten minutes ahead.
    const std::pair<qint64, const char *> times[] = {
        {29 * 86400, "29d"}, {30 * 86400, "1mo"}, {364 * 86400, "12mo"}, {365 * 86400, "1y"},
        {59 * 60, "59m"},    {4 * 60, "now"},     {-10 * 60, "now"},     {3 * 3600 + 59, "3h"}};
    for (const auto &[ago, label] : times)
        EXPECT_EQ(relativeTime(now.addSecs(-ago), now), QString::fromLatin1(label)) << ago;

    EXPECT_EQ(formatBadgeText(QStringLiteral("m4b")), QStringLiteral("M4B"));
    EXPECT_TRUE(formatBadgeHasHeadphones(QStringLiteral("m4b")));
    EXPECT_FALSE(formatBadgeHasHeadphones(QStringLiteral("epub")));
}

TEST(BookViewRules, CoverChainStaysInsideTheDataDirectory)
{
    TempDataDir data;
    const QString root = data.filePath(QStringLiteral("books"));
    // Opening a QFile for writing does not create missing directories, so the book's folder must
    // exist before touch runs.
    QDir().mkpath(root + QStringLiteral("/local-a"));
    BookStorage::setRootForTests(root);
    // ASSERT_TRUE returns from the lambda alone, so a failed open is reported but the test body
    // goes on. One byte is enough, as the chain lists these files without their being real
    // pictures.
    auto touch = [](const QString &path) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    };
    touch(root + QStringLiteral("/local-a/cover.jpg"));
    const QString inside = data.filePath(QStringLiteral("picture.png"));
    touch(inside);

    using CS = CoverSource;
    // A stored cover wins over the address and ends the chain.
    EXPECT_EQ(coverSources(QStringLiteral("https://x/c.jpg"), QStringLiteral("local-a"), std::nullopt, data.path()),
              (QList<CS>{{CS::File, root + QStringLiteral("/local-a/cover.jpg")}}));
    // Without the key (a server book's card) the address is used even though a stored cover exists.
    EXPECT_EQ(coverSources(QStringLiteral("https://x/c.jpg"), std::nullopt, std::nullopt, data.path()),
              (QList<CS>{{CS::Network, QStringLiteral("https://x/c.jpg")}}));
    // The custom cover is tried first.
    touch(root + QStringLiteral("/local-a/custom_cover_1.jpg"));
    EXPECT_EQ(coverSources(std::nullopt, QStringLiteral("local-a"), QStringLiteral("local-a/custom_cover_1.jpg"),
                           data.path())
                  .first(),
              (CS{CS::File, root + QStringLiteral("/local-a/custom_cover_1.jpg")}));
    // A custom cover whose file was deleted is passed over: the stored cover, else the address, shows instead.
    EXPECT_EQ(coverSources(QStringLiteral("https://x/c.jpg"), QStringLiteral("local-a"),
                           QStringLiteral("local-a/custom_cover_gone.jpg"), data.path()),
              (QList<CS>{{CS::File, root + QStringLiteral("/local-a/cover.jpg")}}));
    EXPECT_EQ(coverSources(QStringLiteral("https://x/c.jpg"), std::nullopt, QStringLiteral("local-a/custom_cover_gone.jpg"),
                           data.path()),
              (QList<CS>{{CS::Network, QStringLiteral("https://x/c.jpg")}}));
    // File addresses and bare paths: only inside the data directory.
    EXPECT_EQ(coverSources(QUrl::fromLocalFile(inside).toString(), std::nullopt, std::nullopt, data.path()),
              (QList<CS>{{CS::File, inside}}));
    EXPECT_EQ(coverSources(inside, std::nullopt, std::nullopt, data.path()), (QList<CS>{{CS::File, inside}}));
    EXPECT_TRUE(coverSources(QStringLiteral("/etc/passwd"), std::nullopt, std::nullopt, data.path()).isEmpty());
    EXPECT_TRUE(coverSources(QStringLiteral("file:///etc/passwd"), std::nullopt, std::nullopt, data.path()).isEmpty());
    // The text begins with the data directory's own path, so a plain prefix comparison would
    // accept it although the .. leads out again.
    EXPECT_TRUE(coverSources(data.path() + QStringLiteral("/../x.png"), std::nullopt, std::nullopt, data.path()).isEmpty());
    EXPECT_TRUE(coverSources(QStringLiteral("ftp://host/c.png"), std::nullopt, std::nullopt, data.path()).isEmpty());
    // The shared cover helpers see the same store; a stored path climbing out resolves to nothing.
    const CoverStorageAccess access = coverStorageAccess();
    EXPECT_TRUE(access.booksReady());
    EXPECT_EQ(access.bookCoverPathFor(QStringLiteral("local-a")), root + QStringLiteral("/local-a/cover.jpg"));
    EXPECT_EQ(access.resolveBookPath(QStringLiteral("../../etc/passwd")), QString());
    // The root is process-wide state; left set, it would still name this temporary directory when
    // later tests run.
    BookStorage::setRootForTests(QString());
}

TEST(BookViewRules, BookPage)
{
    // The pane width fits 48% of the page width capped at 460: 900 gives 432, while 1000 would
    // give 480 and is cut to 460.
    EXPECT_EQ(pageLayout(1000, 1000, 800, false), (PageLayout{true, 460}));
    EXPECT_EQ(pageLayout(1500, 1500, 1000, false), (PageLayout{true, 460}));
    EXPECT_EQ(pageLayout(900, 900, 800, false), (PageLayout{true, 432}));
    EXPECT_FALSE(pageLayout(700, 700, 900, false).twoPanes);
    EXPECT_FALSE(pageLayout(1000, 1000, 800, true).twoPanes);
    EXPECT_FALSE(pageLayout(800, 800, 1000, false).twoPanes);  // taller than wide

    EXPECT_EQ(readerRoute(QStringLiteral("local-1"), QStringLiteral("epub"), 7), QStringLiteral("/book/local-1?idx=7"));
    EXPECT_EQ(readerRoute(QStringLiteral("local-1"), QStringLiteral("cbz"), std::nullopt), QStringLiteral("/book/local-1"));
    // The key is percent-encoded, slash included, so it stays one path segment. Audio formats get
    // their own route, with ch for the position and play=1 added even when no position is given.
    EXPECT_EQ(readerRoute(QStringLiteral("a b/c"), QStringLiteral("m4b"), 4),
              QStringLiteral("/audiobook/a%20b%2Fc?ch=4&play=1"));
    EXPECT_EQ(readerRoute(QStringLiteral("k"), QStringLiteral("mp3"), std::nullopt), QStringLiteral("/audiobook/k?play=1"));

    // For epub the threshold lies between 1 and 2; the audio and comic formats stay off even at 5.
    EXPECT_FALSE(showsStorySoFar(QStringLiteral("epub"), 1));
    EXPECT_TRUE(showsStorySoFar(QStringLiteral("epub"), 2));
    EXPECT_FALSE(showsStorySoFar(QStringLiteral("m4b"), 5));
    EXPECT_FALSE(showsStorySoFar(QStringLiteral("cbz"), 5));
    EXPECT_FALSE(showsBookSearch(QStringLiteral("cbr")));
    EXPECT_TRUE(showsBookSearch(QStringLiteral("pdf")));

    // Either limit is enough to collapse: more than 280 characters, or more than four lines
    // however short they are.
    EXPECT_FALSE(synopsisCollapsible(QString(280, u'a')));
    EXPECT_TRUE(synopsisCollapsible(QString(281, u'a')));
    EXPECT_FALSE(synopsisCollapsible(QStringLiteral("1\n2\n3\n4")));
    EXPECT_TRUE(synopsisCollapsible(QStringLiteral("1\n2\n3\n4\n5")));
}

// The closing metadata cases compare typed text with the original title and author. "Dune" against
// "Dune" comes back absent, " Mine " is trimmed to "Mine", and an author emptied against "Frank"
// is kept as an empty string instead of being dropped.
TEST(BookViewRules, Sheets)
{
    const QList<BookFormatFacet> facets{{QStringLiteral("epub"), 3}, {QStringLiteral("pdf"), 2}};
    EXPECT_EQ(selectedFormatTotal(facets, {}), 5);
    EXPECT_EQ(selectedFormatTotal(facets, {QStringLiteral("pdf")}), 2);
    EXPECT_DOUBLE_EQ(sortSheetInitialSize(false), 0.62);
    EXPECT_FALSE(sortSheetShowsCount(false, {}));
    EXPECT_TRUE(sortSheetShowsCount(true, {}));
    const QList<std::pair<QString, QString>> icons{{"pdf", "picture_as_pdf"}, {"txt", "article"}, {"m4b", "headphones"},
                                                   {"MP3", "headphones"}, {"cbz", "collections_bookmark"},
                                                   {"cbt", "collections_bookmark"}, {"cbr", "collections_bookmark"},
                                                   {"epub", "menu_book"}, {"mobi", "menu_book"}, {"docx", "menu_book"}};
    for (const auto &[format, icon] : icons)
        EXPECT_EQ(formatIcon(format), icon) << format.toStdString();
    EXPECT_FALSE(sortSheetShowsCount(true, {QStringLiteral("finished")}));

    // The last suffix decides, in lower case; gif and a name without a suffix fall back to jpg.
    EXPECT_EQ(pickedImageExtension(QStringLiteral("Scan.PNG")), QStringLiteral("png"));
    EXPECT_EQ(pickedImageExtension(QStringLiteral("a.gif")), QStringLiteral("jpg"));
    EXPECT_EQ(pickedImageExtension(QStringLiteral("noext")), QStringLiteral("jpg"));
    EXPECT_EQ(pickedImageExtension(QStringLiteral("x.tar.webp")), QStringLiteral("webp"));

    // Untouched, uncustomised: nothing but the empty description.
    EXPECT_EQ(metadataToSave(QStringLiteral("Dune"), QStringLiteral("Frank"), QString(), {}, QStringLiteral("Dune"),
                             QStringLiteral("Frank")),
              (MetadataToSave{std::nullopt, std::nullopt, QString(), std::nullopt}));
    // Customised values go back as they are; a cleared title is absent.
    EXPECT_EQ(metadataToSave(QStringLiteral(" Mine "), QString(), QStringLiteral("s"), {QStringLiteral("t")},
                             QStringLiteral("Dune"), QStringLiteral("Frank")),
              (MetadataToSave{QStringLiteral("Mine"), QString(), QStringLiteral("s"), QStringList{QStringLiteral("t")}}));
}

} // namespace
