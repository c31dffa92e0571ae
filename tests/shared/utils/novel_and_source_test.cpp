/*
 * Pins the string rules behind novel keys, display values, cover addresses, source links and image
 * lines by giving literal inputs to free functions and comparing the exact result. Nearly all
 * cases stand alone. The cover test is different: it fills one storage object with lambdas, asks
 * the cover helpers for addresses, then switches the storage to not ready step by step, so the
 * order of its checks matters. Paths there exist only in a list, not on disk. The display and
 * cover helpers accept structs made up here, so they bind to member names and not to a base type.
 */
#include "core/storage/app_paths.h"
#include "shared/utils/content_variant.h"
#include "shared/utils/novel_utils.h"
#include "shared/utils/source_url.h"

#include <gtest/gtest.h>

namespace {
// Filled by position in the display test, so the order of the members must be kept. The custom
// values are optional to tell a missing value from a blank one.
struct Row {
    QString title, author, status, synopsis;
    std::optional<QString> customTitle, customAuthor, customStatus, customSynopsis;
};

std::string s(const QString &text)
{
    return text.toStdString();
}
} // namespace

TEST(NovelKeys, Prefixes)
{
    EXPECT_TRUE(isLocalNovel("local:abc"));
    EXPECT_FALSE(isLocalNovel("book:abc"));
    // The book: and local: prefixes both keep a key out of sync, while a key with no colon at all,
    // such as royalroad-123, is syncable.
    EXPECT_FALSE(isSyncableNovelKey("book:1"));
    EXPECT_FALSE(isSyncableNovelKey("local:1"));
    EXPECT_TRUE(isSyncableNovelKey("novelupdates:x"));
    EXPECT_TRUE(isSyncableNovelKey("royalroad-123"));
    EXPECT_TRUE(isNovelUpdatesNovelKey("novelupdates:x"));
    EXPECT_EQ(assetCoverPath("asset://assets/welcome_novel/cover.png"), QString("assets/welcome_novel/cover.png"));
    EXPECT_FALSE(assetCoverPath("https://x/y.png").has_value());
}

TEST(NovelDisplayValues, CustomCountsOnlyWhenNotBlank)
{
    Row row{"Source", " Author ", "ongoing", "Syn", QString("   "), QString("  Me "), QString(" completed "), std::nullopt};
    EXPECT_EQ(NovelDisplay::displayTitle(row), "Source"); // three blanks are no custom title
    EXPECT_FALSE(NovelDisplay::hasCustomTitle(row));
    EXPECT_EQ(NovelDisplay::displayAuthor(row), "Me");
    EXPECT_EQ(NovelDisplay::displaySynopsis(row), "Syn");
    EXPECT_TRUE(NovelDisplay::isFinished(row));
    // The match is case-sensitive: the custom value passed above once trimmed, but the capital C
    // fails.
    row.customStatus = "Completed";
    EXPECT_FALSE(NovelDisplay::isFinished(row));
    row.customStatus.reset();
    row.status = " completed"; // source values are taken as stored
    EXPECT_FALSE(NovelDisplay::isFinished(row));
}

TEST(NovelDisplayValues, CoverPathsGoThroughTheStorage)
{
    // The existence lambdas hold this list by reference, also in a copy of the storage, so it has
    // to outlive both.
    QStringList existing = {"/covers/c1.jpg", "/books/k/custom.png"};
    CoverStorageAccess storage;
    storage.novelCoversReady = [] { return true; };
    storage.novelCoverPathFor = [](const QString &name) { return "/covers/" + name; };
    storage.novelCoverExistsAt = [&](const QString &p) { return existing.contains(p); };
    storage.booksReady = [] { return true; };
    storage.resolveBookPath = [](const QString &p) { return p.startsWith('/') ? p : "/books/" + p; };
    // This path is not in the list of existing files, yet the k2 check below expects it, so the
    // helper takes a returned path as it is.
    storage.bookCoverPathFor = [](const QString &key) -> std::optional<QString> {
        return key == "k2" ? std::optional<QString>("/books/k2/cover.jpg") : std::nullopt;
    };
    storage.fileExists = [&](const QString &p) { return existing.contains(p); };

    EXPECT_EQ(customCoverAbsPath("c1.jpg", storage), QString("/covers/c1.jpg"));
    EXPECT_FALSE(customCoverAbsPath("gone.jpg", storage).has_value());
    {
        // A stored name the cover folder refuses (a synced or restored row reaching outside it) is no cover.
        CoverStorageAccess refusing = storage;
        refusing.novelCoverPathFor = [](const QString &name) -> QString {
            if (name.contains('/'))
                throw StorageError(StorageErrorKind::InvalidName, QStringLiteral("invalid cover file name"));
            return "/covers/" + name;
        };
        // The helper has to catch the StorageError itself; if it got out, this check would fail on
        // the exception instead of seeing nullopt.
        EXPECT_FALSE(customCoverAbsPath("../c1.jpg", refusing).has_value());
        EXPECT_EQ(customCoverAbsPath("c1.jpg", refusing), QString("/covers/c1.jpg"));
    }
    // An existing custom cover comes first, as a file URI, then the CDN address, then the source
    // address.
    EXPECT_EQ(ttsCoverUriFor("c1.jpg", "https://cdn/c.jpg", QString("https://x/c.jpg"), storage),
              QString("file:///covers/c1.jpg"));
    EXPECT_EQ(ttsCoverUriFor("", "https://cdn/c.jpg", QString("https://x/c.jpg"), storage), QString("https://cdn/c.jpg"));
    EXPECT_EQ(ttsCoverUriFor("", "", std::nullopt, storage), std::nullopt);
    struct NovelRow {
        QString coverUrl;
        std::optional<QString> cdnCoverUrl, customCoverPath;
    };
    EXPECT_EQ(ttsCoverUriForRow(NovelRow{"https://x/c.jpg", std::nullopt, QString("c1.jpg")}, storage),
              QString("file:///covers/c1.jpg"));
    // An empty CDN address counts as missing, so the source address is used.
    EXPECT_EQ(ttsCoverUriForRow(NovelRow{"https://x/c.jpg", QString(""), std::nullopt}, storage),
              QString("https://x/c.jpg"));
    EXPECT_EQ(ttsCoverUriForBook("k", "k/custom.png", "", storage), "file:///books/k/custom.png");
    EXPECT_EQ(ttsCoverUriForBook("k2", "", "https://x", storage), "file:///books/k2/cover.jpg");
    EXPECT_EQ(ttsCoverUriForBook("k3", "", "content://x", storage), "");
    // k2 still has a cover path, so only the ready flag can make the helper fall back to the https
    // address.
    storage.booksReady = [] { return false; };
    EXPECT_EQ(ttsCoverUriForBook("k2", "", "https://x/c.jpg", storage), "https://x/c.jpg");
    storage.novelCoversReady = [] { return false; };
    EXPECT_FALSE(customCoverAbsPath("c1.jpg", storage).has_value());
}

TEST(ContentVariants, TokensParseAndQuery)
{
    EXPECT_EQ(tryParseContentVariant("webplus"), ContentVariant::webplus);
    EXPECT_FALSE(tryParseContentVariant("").has_value());
    EXPECT_FALSE(tryParseContentVariant("AI").has_value());
    // An unknown stored token falls back to web, whereas parsing reports it as no value.
    EXPECT_EQ(contentVariantFromStored("nope"), ContentVariant::web);
    EXPECT_EQ(contentVariantFromStored("ai"), ContentVariant::ai);
    EXPECT_TRUE(variantQuery(ContentVariant::web).isEmpty());
    EXPECT_TRUE(variantQuery(std::nullopt).isEmpty());
    const QMap<QString, QString> expected{{"variant", "webplus"}};
    EXPECT_EQ(variantQuery(ContentVariant::webplus), expected);
}

TEST(SourceNames, HostWithoutWww)
{
    EXPECT_EQ(sourceNameFromUrl("https://WWW.RoyalRoad.com/fiction/1"), "royalroad.com");
    EXPECT_EQ(sourceNameFromUrl(""), "");
    EXPECT_EQ(sourceNameFromUrl("not a url"), "");
    // Without a scheme there is no host to read, so the name is empty and not example.com.
    EXPECT_EQ(sourceNameFromUrl("example.com/path"), "");
    // A two-part ending gets no special treatment: example.co.uk is shortened to example.co, not
    // to example.
    EXPECT_EQ(shortSourceNameFromUrl("https://www.example.co.uk/x"), "example.co");
    EXPECT_EQ(shortSourceNameFromUrl("https://localhost/x"), "localhost");
    EXPECT_EQ(shortSourceNameFromUrl(""), "");
}

TEST(SourceSites, DomainOrSubdomainOnly)
{
    EXPECT_TRUE(isWtrLabUrl("https://m.wtr-lab.com/en/novel/1"));
    EXPECT_FALSE(isWtrLabUrl("https://notwtr-lab.com/x"));
    EXPECT_FALSE(isWtrLabUrl(""));
    EXPECT_TRUE(isNovelUpdatesUrl("https://www.novelupdates.com/series/x/"));
    EXPECT_TRUE(isEpubOnlySourceUrl("https://www.gutenberg.org/ebooks/1"));
    EXPECT_TRUE(isEpubOnlySourceUrl("https://comicbookplus.com/?dlid=1"));
    // The known domain has to be the end of the host, and here it is only its start.
    EXPECT_FALSE(isEpubOnlySourceUrl("https://gutenberg.org.evil.com/"));
}

TEST(SourceSites, NormalizeAddsServiceForWtrLab)
{
    EXPECT_EQ(normalizeSourceUrl("https://wtr-lab.com/en/novel/1?x=1"), "https://wtr-lab.com/en/novel/1?x=1&service=web");
    EXPECT_EQ(normalizeSourceUrl("https://wtr-lab.com/en/novel/1?service=google"),
              "https://wtr-lab.com/en/novel/1?service=google");
    // An empty service is filled in where it stands, so it stays ahead of a=b, while a missing one
    // is appended and a given one is kept.
    EXPECT_EQ(normalizeSourceUrl("https://wtr-lab.com/n?service=&a=b"), "https://wtr-lab.com/n?service=web&a=b");
    EXPECT_EQ(normalizeSourceUrl("https://royalroad.com/x"), "https://royalroad.com/x");
    EXPECT_EQ(normalizeSourceUrl(""), "");
}

TEST(SourceSites, RoyalRoadFictionPage)
{
    const std::pair<const char *, bool> cases[] = {
        {"https://www.royalroad.com/fiction/12345/some-title", true},
        {"https://www.royalroad.com/fiction/12345/some-title/chapter/678/x", false},
        {"https://www.royalroad.com/fiction/abc/x", false},
        {"https://www.royalroad.com/fiction", false},
        {"https://www.royalroad.com/FICTION/1/x", true},
        {"https://example.com/fiction/1/x", false},
    };
    for (const auto &[url, expected] : cases)
        EXPECT_EQ(isRoyalRoadFictionPage(url), expected) << url;
}

TEST(ChapterAddresses, IndexPageFromChapter)
{
    // Pairs of an address and the index page expected for it; an address that yields no index page
    // comes back unchanged. The path //novel//x/chapter-3#top becomes /novel/x: the last segment
    // and the fragment go, and doubled slashes collapse. /n/ep-4?ch=4 loses its query along with
    // the segment, but the port stays.
    const std::pair<const char *, const char *> cases[] = {
        // chapter number only in the query: same path, other parameters kept in order
        {"https://site.com/novel/foo?a=1&chapter=12&b=2", "https://site.com/novel/foo?a=1&b=2"},
        {"https://site.com/book/chapter/12", "https://site.com/book"},
        {"https://site.com/chapters/chapter-12", "https://site.com/chapters/chapter-12"},
        {"https://novelarrow.com/chapter/my-novel/chapter-3", "https://novelarrow.com/novel/my-novel"},
        {"https://site.com//novel//x/chapter-3#top", "https://site.com/novel/x"},
        {"https://site.com/chapter-1/more", "https://site.com/chapter-1/more"},
        {"https://site.com:8080/n/ep-4?ch=4", "https://site.com:8080/n"},
        {"https://site.com/novel/about", "https://site.com/novel/about"},
        {"https://site.com/n/%E7%AC%AC12%E7%AB%A0", "https://site.com/n/%E7%AC%AC12%E7%AB%A0"},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(s(novelIndexUrlFrom(in)), std::string(out)) << in;
    EXPECT_TRUE(looksLikeChapterUrl("https://x.com/n/第 12 章"));
    EXPECT_TRUE(looksLikeChapterUrl("https://x.com/n/zhang12"));
    EXPECT_FALSE(looksLikeChapterUrl(""));
    // The word chapter at the start of a longer word is no chapter mark.
    EXPECT_FALSE(looksLikeChapterUrl("https://x.com/chapterhouse"));
}

TEST(ChapterImages, LoneImageTagOnly)
{
    EXPECT_EQ(chapterImageUrlFromLine(R"(  <img src="https://cdn.x/a.png" alt="a"/> )"), QString("https://cdn.x/a.png"));
    EXPECT_EQ(chapterImageUrlFromLine(R"(<IMG SRC='asset://assets/a.png'>)"), QString("asset://assets/a.png"));
    EXPECT_FALSE(chapterImageUrlFromLine(R"(<img src="https://x/a.png"> A caption)").has_value());
    // A line of image tags and blanks only is an image line of its first tag, never prose showing the markup.
    EXPECT_EQ(chapterImageUrlFromLine(R"(<img src="https://x/a.png"> <img src="https://x/b.png">)"),
              QString("https://x/a.png"));
    EXPECT_FALSE(chapterImageUrlFromLine(R"(<img src="https://x/a.png"> and <img src="https://x/b.png">)").has_value());
    EXPECT_FALSE(chapterImageUrlFromLine(R"(<img src="data:image/png;base64,AAAA">)").has_value());
    EXPECT_FALSE(chapterImageUrlFromLine("plain prose").has_value());
}

TEST(ChapterImages, WelcomeNovelFallback)
{
    const QString cdn = "https://cdn.example.com";
    EXPECT_EQ(bundledFallbackForImageUrl(cdn + "/welcome_novel/img/map.webp", cdn),
              QString("assets/welcome_novel/img/map.webp"));
    // The language folder is swapped for en, while an image directly under img keeps its path.
    EXPECT_EQ(bundledFallbackForImageUrl(cdn + "/welcome_novel/img/de/map.webp", cdn),
              QString("assets/welcome_novel/img/en/map.webp"));
    EXPECT_FALSE(bundledFallbackForImageUrl(cdn + "/welcome_novel/img/../secret", cdn).has_value());
    EXPECT_FALSE(bundledFallbackForImageUrl(cdn + "/welcome_novel/img/a//b", cdn).has_value());
    // Two folders below img are one too many: de/map.webp has one and is accepted.
    EXPECT_FALSE(bundledFallbackForImageUrl(cdn + "/welcome_novel/img/a/b/c.png", cdn).has_value());
    EXPECT_FALSE(bundledFallbackForImageUrl("https://other.com/welcome_novel/img/map.webp", cdn).has_value());
    // An empty base must not match, because any address starts with an empty string and this one
    // would then pass.
    EXPECT_FALSE(bundledFallbackForImageUrl("/welcome_novel/img/map.webp", "").has_value());
}
