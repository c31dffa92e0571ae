/*
 * Checks how Gutenberg's OPDS feeds are parsed and how the client requests and caches them. The
 * parser tests build small Atom documents from the helpers below and need no network. The client
 * tests serve the same kind of documents from a loopback server and judge the cache by the number
 * of requests that arrived, moving a fake clock to let entries expire.
 */
#include "features/discover/catalogs/gutenberg_catalog.h"

#include "core/network/http_types.h"
#include "support/await_task.h"
#include "support/fake_clock.h"
#include "support/fake_http_server.h"

#include <gtest/gtest.h>

namespace {

// The arguments go into the XML unescaped, so a test must pass text that is already valid as
// markup.
QByteArray searchEntry(const QByteArray &id, const QByteArray &title, const QByteArray &content)
{
    return "<entry><id>" + id + "</id><title>" + title + "</title><content type=\"text\">" + content
           + "</content></entry>";
}

// The default Atom namespace on the root also covers the links and entries placed inside it.
QByteArray feed(const QByteArray &body, const QByteArray &rootLinks = {})
{
    return "<?xml version=\"1.0\"?><feed xmlns=\"http://www.w3.org/2005/Atom\">" + rootLinks + body + "</feed>";
}

// An empty length leaves the attribute out altogether, which is how a link of unknown size is
// written.
QByteArray epubLink(const QByteArray &href, const QByteArray &length = {})
{
    return "<link type=\"application/epub+zip\" href=\"" + href + "\""
           + (length.isEmpty() ? QByteArray() : " length=\"" + length + "\"") + "/>";
}

QByteArray bookEntry(const QByteArray &links, const QByteArray &extra = {})
{
    // The run of spaces in the title is deliberate input: the parser has to reduce it to one.
    return "<entry><title>Harbour   Lights</title><author><name>Lane, Mira</name></author>" + links + extra
           + "</entry>";
}

TEST(GutenbergFeeds, SearchEntriesTitlesAuthorsAndPaging)
{
    // Of five entries three survive. The second has an id without an ebook number in the expected
    // form, and the last has a blank title. In the third and fourth the content is a download
    // count, which must not be taken for an author.
    const QByteArray body = feed(
        searchEntry("https://x/ebooks/84.opds", "Harbour\n  Lights (English)", "Lane, Mira")
            + searchEntry("urn:x:85", "Skipped", "")
            + searchEntry("https://x/ebooks/86.opds", "Old Stories (Abridged Version)", "35 downloads")
            + searchEntry("https://x/ebooks/87.opds", "Verses (EN)", "1 download")
            + searchEntry("https://x/ebooks/88.opds", "  ", "Nobody"),
        "<link rel=\"next\" href=\"/ebooks/search.opds/?start_index=26\"/>");
    // The flag says that the results are filtered by language. It removes the trailing "(English)"
    // as redundant, but leaves "(Abridged Version)" and the short code "(EN)" alone.
    const CatalogPage filtered = parseGutenbergSearchFeed(QString::fromUtf8(body), true);
    ASSERT_EQ(filtered.books.size(), 3);
    EXPECT_EQ(filtered.books[0].id, 84);
    EXPECT_EQ(filtered.books[0].title, QStringLiteral("Harbour Lights"));
    EXPECT_EQ(filtered.books[0].author, QStringLiteral("Lane, Mira"));  // as written in search hits
    EXPECT_EQ(filtered.books[1].title, QStringLiteral("Old Stories (Abridged Version)"));
    EXPECT_FALSE(filtered.books[1].author);
    EXPECT_EQ(filtered.books[2].title, QStringLiteral("Verses (EN)"));
    EXPECT_FALSE(filtered.books[2].author);
    EXPECT_EQ(filtered.nextStart, 26);
    EXPECT_EQ(parseGutenbergSearchFeed(QString::fromUtf8(body), false).books[0].title,
              QStringLiteral("Harbour Lights (English)"));

    // A next link without a start index (or a later one without) ends paging.
    const QByteArray noStart = feed({}, "<link rel=\"next\" href=\"/ebooks/search.opds/?start_index=26\"/>"
                                        "<link rel=\"next\" href=\"/ebooks/search.opds/?page=2\"/>");
    // The first link does have a start index of 26, but the later one decides, and it has none.
    EXPECT_FALSE(parseGutenbergSearchFeed(QString::fromUtf8(noStart), false).nextStart);

    // The second document is well-formed but brings a DTD with an entity. Both must end in the
    // same error, not in an empty page.
    for (const char *bad : {"not xml at all <", "<!DOCTYPE feed [<!ENTITY x \"y\">]><feed/>"}) {
        try {
            parseGutenbergSearchFeed(QString::fromUtf8(bad), false);
            ADD_FAILURE() << bad;
        } catch (const CatalogFormatError &e) {
            EXPECT_STREQ(e.what(), "not an OPDS feed");
        }
    }
}

TEST(GutenbergFeeds, BookFeedChoosesTheIllustratedEpub)
{
    const QString origin = QStringLiteral("https://books.test");
    // An empty chosen means that the entry offers no usable EPUB; empty bytes mean that the size
    // is unknown.
    struct Case {
        QByteArray links;
        std::optional<QString> chosen;
        std::optional<qint64> bytes;
    } cases[] = {
        {epubLink("/x.epub3.images", "1200") + epubLink("/x.epub.images") + epubLink("/x.epub.noimages"), "/x.epub3.images", 1200},
        {epubLink("/x.epub.noimages", "900") + epubLink("/x.epub3.images", "big") + epubLink("/x.epub.images"), "/x.epub3.images", {}},
        {epubLink("/x.epub.noimages", "900"), "/x.epub.noimages", 900},
        {"<link type=\"text/html\" href=\"/x.html\"/>" + epubLink(""), std::nullopt, {}},
    };
    // In the first two cases the EPUB 3 file with images wins, wherever its link stands. The
    // length "big" is no number, so that link is still chosen but without a size. The file without
    // images is the fallback, and an HTML link or an empty href does not count as an EPUB.
    for (const Case &c : cases) {
        const CatalogBookDetails d = parseGutenbergBookFeed(QString::fromUtf8(feed(bookEntry(c.links))), origin);
        EXPECT_EQ(d.hasEpub, c.chosen.has_value()) << c.links.constData();
        EXPECT_EQ(d.epubUrl, c.chosen ? std::optional<QString>(origin + *c.chosen) : std::nullopt);
        EXPECT_EQ(d.epubBytes, c.bytes) << c.links.constData();
    }

    // The entry with an EPUB decides every field; paragraphs, languages and LCSH subjects.
    const QByteArray rich = feed(
        "<entry><title>First</title></entry>"
        + bookEntry(epubLink("/b.epub.images"),
                    "<content type=\"xhtml\"><div xmlns=\"http://www.w3.org/1999/xhtml\">"
                    "<p>Summary:  A keeper's  year.</p><p>Downloads: 1234 downloads in the last 30 days.</p></div></content>"
                    "<dcterms:language xmlns:dcterms=\"http://purl.org/dc/terms/\">EN</dcterms:language>"
                    "<dcterms:language xmlns:dcterms=\"http://purl.org/dc/terms/\">en</dcterms:language>"
                    "<category scheme=\"http://purl.org/dc/terms/LCSH\" term=\"Lighthouses -- Fiction\"/>"
                    "<category scheme=\"http://purl.org/dc/terms/LCC\" term=\"PR\"/>"
                    "<category term=\"No scheme\"/>"));
    // The title comes from the second entry, because "First" has no EPUB link. The summary loses
    // its "Summary:" label and its doubled spaces, and the downloads figure is picked out of its
    // own paragraph. Languages are lowercased but repeats are kept, so EN and en give two entries.
    // Of the three categories only the one with the LCSH scheme becomes a subject.
    const CatalogBookDetails d = parseGutenbergBookFeed(QString::fromUtf8(rich), origin);
    EXPECT_EQ(d.title, QStringLiteral("Harbour Lights"));
    EXPECT_EQ(d.author, QStringLiteral("Mira Lane"));
    EXPECT_EQ(d.summary, QStringLiteral("A keeper's year."));
    EXPECT_EQ(d.downloads, 1234);
    EXPECT_EQ(d.languages, (QStringList{QStringLiteral("en"), QStringLiteral("en")}));
    EXPECT_EQ(d.subjects, QStringList{QStringLiteral("Lighthouses -- Fiction")});

    // A count that is no number leaves downloads empty and does not fail the parse.
    const QByteArray many = feed(bookEntry({}, "<content><p>Downloads: many</p></content>"));
    EXPECT_FALSE(parseGutenbergBookFeed(QString::fromUtf8(many), origin).downloads);
    // A valid feed without entries gives empty details and no exception, unlike a document that is
    // not a feed.
    const CatalogBookDetails empty = parseGutenbergBookFeed(QString::fromUtf8(feed({})), origin);
    EXPECT_FALSE(empty.hasEpub);
    EXPECT_FALSE(empty.title);
}

// The name is turned round only if one comma separates two non-empty parts. With dates there are
// two commas, and "Lane, " has nothing after its comma, so both stay as they are.
TEST(GutenbergFeeds, DisplayAuthor)
{
    EXPECT_EQ(gutenbergDisplayAuthor(QStringLiteral("Lane, Mira")), QStringLiteral("Mira Lane"));
    EXPECT_EQ(gutenbergDisplayAuthor(QStringLiteral("Lane, Mira, 1812-1870")), QStringLiteral("Lane, Mira, 1812-1870"));
    EXPECT_EQ(gutenbergDisplayAuthor(QStringLiteral("Anonymous")), QStringLiteral("Anonymous"));
    EXPECT_EQ(gutenbergDisplayAuthor(QStringLiteral("Lane, ")), QStringLiteral("Lane, "));
}

class GutenbergClient : public ::testing::Test
{
protected:
    // The handler reads failDetails at every request, so a test can switch the server from failing
    // to working between two calls. The catalogue is declared after server and clock because its
    // initializer uses both.
    GutenbergClient()
    {
        server.setFallback([this](const FakeHttpRequest &r) {
            if (r.path == QLatin1String("/ebooks/search.opds/"))
                return FakeHttpReply::text(feed(searchEntry("x/ebooks/84.opds", "Emma", "Austen, Jane")), 200,
                                           "application/atom+xml");
            if (r.path == QLatin1String("/ebooks/84.opds"))
                return failDetails ? FakeHttpReply::empty(503)
                                   : FakeHttpReply::text(feed(bookEntry(epubLink("/ebooks/84.epub3.images"))), 200,
                                                         "application/atom+xml");
            return FakeHttpReply::empty(404);
        });
    }
    // The index follows the order of arrival and must be below the request count, so the count is
    // asserted before this is used.
    QUrlQuery queryOf(int i) const { return server.requests().at(i).query; }

    FakeHttpServer server;
    FakeClock clock;
    GutenbergCatalog catalog{server.origin(), clock};
    bool failDetails = false;
};

TEST_F(GutenbergClient, SearchRequestsAndTheirCache)
{
    // A query of spaces counts as no query: the request carries just the sort order.
    ASSERT_TRUE(awaitTask(catalog.search({}, QStringLiteral("  "))).ok());
    ASSERT_TRUE(awaitTask(catalog.search({}, {}, 26)).ok());
    const auto emma = awaitTask(catalog.search(QStringLiteral("en"), QStringLiteral(" emma ")));
    ASSERT_TRUE(emma.ok());
    EXPECT_EQ(emma.value->books.value(0).title, QStringLiteral("Emma"));
    EXPECT_EQ(emma.value->books.value(0).author, QStringLiteral("Austen, Jane"));
    ASSERT_TRUE(awaitTask(catalog.search(QStringLiteral("de"), {})).ok());
    ASSERT_EQ(server.requestCount(), 4);
    EXPECT_EQ(queryOf(0).toString(), QStringLiteral("sort_order=downloads"));
    EXPECT_EQ(queryOf(1).queryItemValue(QStringLiteral("start_index")), QStringLiteral("26"));
    EXPECT_FALSE(queryOf(1).hasQueryItem(QStringLiteral("query")));
    // The text is trimmed and the language is added to it as a search term, giving "emma l.en".
    EXPECT_EQ(queryOf(2).queryItemValue(QStringLiteral("query"), QUrl::FullyDecoded), QStringLiteral("emma l.en"));
    EXPECT_FALSE(queryOf(2).hasQueryItem(QStringLiteral("sort_order")));
    EXPECT_EQ(queryOf(3).queryItemValue(QStringLiteral("query"), QUrl::FullyDecoded), QStringLiteral("l.de"));
    // Sorting by downloads applies whenever there is no search text, even with a language set;
    // with text the parameter is left out.
    EXPECT_TRUE(queryOf(3).hasQueryItem(QStringLiteral("sort_order")));

    // Within ten minutes the same page (pending or done) is not asked again; a page further on is its own key.
    auto first = catalog.search(QStringLiteral("en"), QStringLiteral("emma"), 26);
    // Started before the first is awaited, so it must join the pending request and not send its
    // own.
    auto second = catalog.search(QStringLiteral("en"), QStringLiteral("emma"), 26);
    EXPECT_TRUE(awaitTask(std::move(first)).ok());
    EXPECT_TRUE(awaitTask(std::move(second)).ok());
    EXPECT_TRUE(awaitTask(catalog.search(QStringLiteral("en"), QStringLiteral("emma"))).ok());
    // Four requests came before. The two calls for start 26 add one, and the plain "emma" search
    // adds none: it shares the entry stored for " emma ", so the cache key uses the trimmed text.
    EXPECT_EQ(server.requestCount(), 5);
    // Eleven minutes take the entry past its ten-minute life, so the next search goes out as the
    // sixth request.
    clock.advance(std::chrono::minutes(11));
    const auto again = awaitTask(catalog.search(QStringLiteral("en"), QStringLiteral("emma")));
    EXPECT_TRUE(again.ok()) << (again.errorAs<HttpRequestError>() ? again.errorAs<HttpRequestError>()->toString().toStdString() : "");
    EXPECT_EQ(server.requestCount(), 6);
    EXPECT_EQ(server.requests().last().header("User-Agent"), QByteArray("Velmora (OPDS reader)"));
}

// A remembered failure would make the second call fail too, although the server has recovered by
// then.
TEST_F(GutenbergClient, AFailedDetailsRequestIsNotRemembered)
{
    failDetails = true;
    const auto failed = awaitTask(catalog.details(84));
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.errorAs<HttpRequestError>()->statusCode(), 503);
    failDetails = false;
    const auto good = awaitTask(catalog.details(84));
    ASSERT_TRUE(good.ok());
    EXPECT_EQ(good.value->epubUrl, catalog.origin() + QStringLiteral("/ebooks/84.epub3.images"));
    EXPECT_TRUE(awaitTask(catalog.details(84)).ok());
    // One request failed and one succeeded; the third call was answered from the cache.
    EXPECT_EQ(server.requestCount(), 2);

    // The book's addresses need nothing but its id and the origin, so they can be built without
    // fetching any details.
    const CatalogBook book{1342, QStringLiteral("Pride"), {}};
    EXPECT_EQ(book.pageUrl(catalog.origin()), catalog.origin() + QStringLiteral("/ebooks/1342"));
    EXPECT_EQ(book.plainEpubUrl(catalog.origin()), catalog.origin() + QStringLiteral("/ebooks/1342.epub.noimages"));
    EXPECT_EQ(book.coverUrl(catalog.origin()), catalog.origin() + QStringLiteral("/cache/epub/1342/pg1342.cover.medium.jpg"));
}

}  // namespace
