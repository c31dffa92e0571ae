/*
 * Feeds literal catalogue text to the OPDS parser and checks the entries, links and labels that
 * come out. Small helpers assemble Atom feeds from links and entries, while the JSON catalogue is
 * written out whole; both forms end in the same feed type. Links are resolved against the address
 * the feed came from, and those that do not lead to a web address are dropped. Search templates
 * and the ranking of book formats are checked on their own at the end.
 */
#include "features/book_servers/domain/opds_feed.h"

#include <gtest/gtest.h>

namespace {

// Relative links replace the last path segment: "a" becomes /opds/a, while "/a" starts again at
// the host root.
const QUrl kBase(QStringLiteral("http://lib.local:8080/opds/root.xml"));

// The text begins with white space before the XML declaration, which strict XML does not allow, so
// feeds built here parse only if that space is skipped. The `a:` prefix means elements must be
// recognised by namespace or local name, not by the bare tag. `head` holds links of the feed
// itself and `body` its entries.
OpdsFeed atom(const QString &body, const QString &head = QString())
{
    return parseOpdsFeed(QStringLiteral("\n  <?xml version=\"1.0\"?>\n"
                                        "<a:feed xmlns:a=\"http://www.w3.org/2005/Atom\" "
                                        "xmlns:pse=\"http://vaemendis.net/opds-pse/ns\"><a:title>Shelf</a:title>")
                             + head + body + QStringLiteral("</a:feed>"),
                         kBase);
}

// There is no id unless `extra` supplies one, so entries built with links alone exercise the
// fallback to the title.
QString entry(const QString &links, const QString &extra = QString())
{
    return QStringLiteral("<a:entry><a:title>T</a:title>") + extra + links + QStringLiteral("</a:entry>");
}

// Values go into the XML unescaped, so an ampersand in `href` has to be passed as &amp;. The
// four-argument arg() fills the markers in one pass, so a percent sign inside one value is not
// taken for a marker.
QString link(const QString &rel, const QString &href, const QString &type = QString(), const QString &more = QString())
{
    return QStringLiteral("<a:link rel=\"%1\" href=\"%2\" type=\"%3\" %4/>").arg(rel, href, type, more);
}

const QString kAcq = QStringLiteral("http://opds-spec.org/acquisition");

TEST(OpdsFeedParse, NotAFeedIsRefused)
{
    // Markup that is cut off before its closing tag is refused whole instead of yielding a partial
    // feed. JSON with metadata alone or with an empty navigation list is refused as well, whereas
    // an Atom feed without entries is accepted further down.
    const QStringList bad = {
        QStringLiteral("<!DOCTYPE html><html><body>Login</body></html>"),
        QStringLiteral("<html><body>Login</body></html>"),
        QStringLiteral("<feed><title>x</title>"),
        QStringLiteral("plain text"),
        QStringLiteral("{\"metadata\":{}}"),
        QStringLiteral("{\"navigation\":[]}"),
        // A document type could define entities that multiply; feeds never need one.
        QStringLiteral("<?xml version=\"1.0\"?><!DOCTYPE feed [<!ENTITY a \"aaaa\"><!ENTITY b \"&a;&a;\">]>"
                       "<feed><title>&b;</title></feed>"),
        QStringLiteral("<feed><title>Hi!</title><entry><title>x</title></entry><!doctype feed></feed>"),
    };
    for (const QString &text : bad)
        EXPECT_THROW(parseOpdsFeed(text, kBase), NotOpdsFeed) << text.toStdString();
    // The padding alone is as long as the limit, and the two tags add 13 characters, so the text
    // is just over it.
    EXPECT_THROW(parseOpdsFeed(QStringLiteral("<feed>") + QString(kMaxOpdsFeedBytes, u' ') + QStringLiteral("</feed>"), kBase),
                 NotOpdsFeed);
}

TEST(OpdsFeedParse, AtomEntriesLinksAndText)
{
    // The first entry carries five acquisition links besides its two images. Dropping the buy,
    // file and javascript ones leaves the PDF and the EPUB. The second entry has just a cover and
    // the third just a link to another feed.
    const OpdsFeed feed = atom(
        entry(link(QStringLiteral("http://opds-spec.org/image"), QStringLiteral("img.jpg"))
                  + link(QStringLiteral("http://opds-spec.org/image/thumbnail"), QStringLiteral("/thumb.jpg"))
                  + link(kAcq + QStringLiteral("/buy"), QStringLiteral("buy.epub"), QStringLiteral("application/epub+zip"))
                  + link(kAcq, QStringLiteral("book.pdf"), QStringLiteral("application/pdf"))
                  + link(kAcq + QStringLiteral("/open-access"), QStringLiteral(" book.epub "), QStringLiteral("application/epub+zip"))
                  + link(kAcq, QStringLiteral("file:///etc/passwd"), QStringLiteral("application/epub+zip"))
                  + link(kAcq, QStringLiteral("javascript:alert(1)"), QStringLiteral("application/epub+zip")),
              QStringLiteral("<a:id>urn:1</a:id><a:author><a:name>Ann</a:name></a:author><a:author><a:name>Bo</a:name></a:author>"
                             "<a:summary>One.&lt;br/&gt;Two &amp;amp;  three.</a:summary>"))
        + entry(link(QStringLiteral("http://opds-spec.org/image"), QStringLiteral("only.jpg")))
        + entry(link(QStringLiteral("subsection"), QStringLiteral("sub"), QStringLiteral("application/atom+xml;profile=opds-catalog"))));

    EXPECT_EQ(feed.title, QStringLiteral("Shelf"));
    ASSERT_EQ(feed.entries.size(), 3);
    const OpdsEntry &book = feed.entries[0];
    EXPECT_EQ(book.id, QStringLiteral("urn:1"));
    EXPECT_EQ(book.author, QStringLiteral("Ann, Bo"));
    // Two layers are undone in turn. The XML parser yields "One.<br/>Two &amp;  three.", then the
    // HTML step turns the break into a newline, decodes the ampersand and folds the double space.
    EXPECT_EQ(book.summary, QStringLiteral("One.\nTwo & three."));
    // The thumbnail is preferred although the full image is listed first; the second entry shows
    // the full image standing in when there is no thumbnail.
    EXPECT_EQ(book.thumbnail, QUrl(QStringLiteral("http://lib.local:8080/thumb.jpg")));
    // The bought copy and the links that lead off the web are dropped.
    ASSERT_EQ(book.acquisitions.size(), 2);
    // The EPUB wins by format rank although the PDF comes first. The spaces around its href are
    // trimmed before it is resolved.
    EXPECT_EQ(book.bestAcquisition()->url, QUrl(QStringLiteral("http://lib.local:8080/opds/book.epub")));
    EXPECT_EQ(book.formatLabel(), QStringLiteral("EPUB"));
    EXPECT_FALSE(book.isNavigation());

    // Without an id the title takes its place, so two untitled-by-id entries with the same title
    // would share one.
    EXPECT_EQ(feed.entries[1].id, QStringLiteral("T"));
    EXPECT_EQ(feed.entries[1].thumbnail, QUrl(QStringLiteral("http://lib.local:8080/opds/only.jpg")));
    EXPECT_FALSE(feed.entries[1].isDownloadable());
    EXPECT_TRUE(feed.entries[2].isNavigation());
    // One navigation entry among books does not make the whole feed a navigation feed.
    EXPECT_FALSE(feed.isNavigation());
}

TEST(OpdsFeedParse, LinksResolveOnlyToWebAddresses)
{
    const QUrl fileBase(QStringLiteral("file:///srv/opds/root.xml"));
    // A query alone keeps the file name, and "//cdn.example" takes just the scheme from the base.
    // "///a.epub" names no host and is dropped. What counts is the resolved address: from a file
    // base, "/get/a.epub" stays a file address and goes, while a full http link is kept.
    const struct
    {
        QUrl base;
        const char *href, *expected;  // expected null: the link is dropped
    } cases[] = {
        {kBase, "/get/a.epub", "http://lib.local:8080/get/a.epub"},
        {kBase, "../get/a.epub?x=1", "http://lib.local:8080/get/a.epub?x=1"},
        {kBase, "?page=2", "http://lib.local:8080/opds/root.xml?page=2"},
        {kBase, "//cdn.example/a.epub", "http://cdn.example/a.epub"},
        {kBase, "///a.epub", nullptr},
        {kBase, "https://other.example/a.epub", "https://other.example/a.epub"},
        {kBase, "ftp://other.example/a.epub", nullptr},
        {fileBase, "/get/a.epub", nullptr},
        {fileBase, "http://lib.local/a.epub", "http://lib.local/a.epub"},
    };
    for (const auto &c : cases) {
        const OpdsFeed feed = parseOpdsFeed(QStringLiteral("<feed><entry><title>T</title><link rel=\"%1\" href=\"%2\" "
                                                           "type=\"application/epub+zip\"/></entry></feed>")
                                                .arg(kAcq, QString::fromUtf8(c.href)),
                                            c.base);
        // The entry itself survives even when its one link is dropped.
        ASSERT_EQ(feed.entries.size(), 1);
        if (c.expected) {
            ASSERT_EQ(feed.entries[0].acquisitions.size(), 1) << c.href;
            EXPECT_EQ(feed.entries[0].acquisitions[0].url, QUrl(QString::fromUtf8(c.expected))) << c.href;
        } else {
            EXPECT_TRUE(feed.entries[0].acquisitions.isEmpty()) << c.href;
        }
    }
}

TEST(OpdsFeedParse, NavigationFeedAndFeedLinks)
{
    const QString sub = QStringLiteral("application/atom+xml;profile=opds-catalog");
    // The second link has no rel, so its catalogue type alone marks the entry as navigation. The
    // third has a sort rel and counts as well.
    const OpdsFeed feed = atom(entry(link(QStringLiteral("subsection"), QStringLiteral("a"), sub))
                                   + entry(link(QString(), QStringLiteral("b"), sub))
                                   + entry(link(QStringLiteral("http://opds-spec.org/sort/new"), QStringLiteral("c"), sub)),
                               link(QStringLiteral("next"), QStringLiteral("p1")) + link(QStringLiteral("next"), QStringLiteral("p2"))
                                   + link(QStringLiteral("search"), QStringLiteral("search.xml"),
                                          QStringLiteral("application/opensearchdescription+xml"))
                                   + link(QStringLiteral("search"), QStringLiteral("s?q={searchTerms}&amp;p={startPage?}")));
    EXPECT_TRUE(feed.isNavigation());
    // Of two next links the later one is used.
    EXPECT_EQ(feed.next, QUrl(QStringLiteral("http://lib.local:8080/opds/p2")));
    // The two search links fill different fields. One points to a description document that must
    // be fetched to learn the template; the other is already a template.
    EXPECT_EQ(feed.searchDescription, QUrl(QStringLiteral("http://lib.local:8080/opds/search.xml")));
    // {searchTerms} stays for searchUri() to fill in, while the optional {startPage?} is replaced
    // by nothing, leaving "p=".
    EXPECT_EQ(feed.searchTemplate, QStringLiteral("http://lib.local:8080/opds/s?q={searchTerms}&p="));
    EXPECT_FALSE(atom(QString()).isNavigation());
}

TEST(OpdsFeedParse, PageStreams)
{
    const QString stream = QStringLiteral("http://vaemendis.net/opds-pse/stream");
    // The page count decides whether there is a stream: 24 is accepted, while 0 and text that is
    // not a number leave the entry without one.
    const OpdsFeed feed = atom(
        entry(link(stream, QStringLiteral("p/{pageNumber}?w={maxWidth}"), QStringLiteral("image/jpeg"), QStringLiteral("pse:count=\"24\"")))
        + entry(link(stream, QStringLiteral("p/{pageNumber}"), QStringLiteral("image/jpeg"), QStringLiteral("pse:count=\"0\"")))
        + entry(link(stream, QStringLiteral("p/{pageNumber}"), QStringLiteral("image/jpeg"), QStringLiteral("pse:count=\"many\""))));
    ASSERT_EQ(feed.entries.size(), 3);
    ASSERT_TRUE(feed.entries[0].pageStream);
    EXPECT_EQ(feed.entries[0].pageStream->count, 24);
    // The address is resolved against the base, yet the braces must come through unencoded or the
    // placeholders could no longer be found and replaced.
    EXPECT_EQ(feed.entries[0].pageStream->urlTemplate, QStringLiteral("http://lib.local:8080/opds/p/{pageNumber}?w={maxWidth}"));
    // A page stream is labelled as a comic archive, not by the image type of its link, and it
    // makes the entry downloadable without any acquisition.
    EXPECT_EQ(feed.entries[0].formatLabel(), QStringLiteral("CBZ"));
    EXPECT_TRUE(feed.entries[0].isDownloadable());
    EXPECT_FALSE(feed.entries[1].pageStream);
    EXPECT_FALSE(feed.entries[2].pageStream);
}

TEST(OpdsFeedParse, JsonCatalogue)
{
    const QString text = QStringLiteral(R"({
      "metadata": {"title": "Komga"},
      "links": [{"rel": "next", "href": "?page=2"}, {"rel": ["search"], "href": "/search{?query}"}],
      "navigation": [{"href": "/series", "title": "Series"}, {"title": "no href"}],
      "publications": [
        {"metadata": {"title": "Dune", "identifier": "urn:d", "author": [{"name": "Frank"}, "Brian"],
                      "description": "<p>Sand</p>"},
         "links": [{"rel": "http://opds-spec.org/acquisition/sample", "href": "/s.epub", "type": "application/epub+zip"},
                   {"rel": "http://opds-spec.org/acquisition/buy", "href": "/b.epub", "type": "application/epub+zip"},
                   {"rel": "self", "href": "/pub/1", "type": "application/opds-publication+json"}],
         "images": [{"href": ""}, {"href": "/c.jpg"}]},
        {"links": []}
      ],
      "groups": [{"navigation": [{"href": "/g", "title": 3}]}]
    })");
    const OpdsFeed feed = parseOpdsFeed(text, QUrl(QStringLiteral("http://10.0.0.2/opds/v2/catalog")));
    EXPECT_EQ(feed.title, QStringLiteral("Komga"));
    EXPECT_EQ(feed.next, QUrl(QStringLiteral("http://10.0.0.2/opds/v2/catalog?page=2")));
    // The {?query} form expands to a whole query part, so it is rewritten as
    // "?query={searchTerms}" to match the templates from Atom feeds.
    EXPECT_EQ(feed.searchTemplate, QStringLiteral("http://10.0.0.2/search?query={searchTerms}"));
    // One entry each comes from navigation, publications and groups, in that order. The navigation
    // item without an href and the publication with empty links are left out.
    ASSERT_EQ(feed.entries.size(), 3);
    // A JSON navigation entry without an identifier takes its resolved address as id, unlike the
    // Atom entry above, which falls back to its title.
    EXPECT_EQ(feed.entries[0].id, QStringLiteral("http://10.0.0.2/series"));
    EXPECT_TRUE(feed.entries[0].isNavigation());
    const OpdsEntry &pub = feed.entries[1];
    EXPECT_EQ(pub.id, QStringLiteral("urn:d"));
    // Authors may be objects with a name or plain strings, and the two kinds can be mixed in one
    // list.
    EXPECT_EQ(pub.author, QStringLiteral("Frank, Brian"));
    EXPECT_EQ(pub.summary, QStringLiteral("Sand"));
    ASSERT_EQ(pub.acquisitions.size(), 1);  // the sample stays, the bought copy goes
    EXPECT_EQ(pub.acquisitions[0].url.path(), QStringLiteral("/s.epub"));
    EXPECT_FALSE(pub.navigation);
    // The first image has an empty href, which would resolve to the feed's own address, so it is
    // skipped for the next one.
    EXPECT_EQ(pub.thumbnail, QUrl(QStringLiteral("http://10.0.0.2/c.jpg")));
    // A title given as a number is turned into text instead of costing the entry.
    EXPECT_EQ(feed.entries[2].title, QStringLiteral("3"));
}

TEST(OpdsFeedParse, OpenSearchAndSearchAddress)
{
    const QString description = QStringLiteral(
        "<OpenSearchDescription xmlns=\"http://a9.com/-/spec/opensearch/1.1/\">"
        "<Url type=\"text/html\" template=\"/html?q={searchTerms}\"/>"
        "<Url type=\"application/atom+xml\" template=\"/atom?q={searchTerms}&amp;n={count?}\"/>"
        "</OpenSearchDescription>");
    const QUrl base(QStringLiteral("http://192.168.1.4/opds/search.xml"));
    // The Atom template is chosen although the HTML one stands first, and the optional {count?} is
    // emptied.
    EXPECT_EQ(parseOpenSearchTemplate(description, base), QStringLiteral("http://192.168.1.4/atom?q={searchTerms}&n="));
    // A template without a type is still accepted when nothing better is offered.
    EXPECT_EQ(parseOpenSearchTemplate(QStringLiteral("<x><Url template=\"/h?q={searchTerms}\"/></x>"), base),
              QStringLiteral("http://192.168.1.4/h?q={searchTerms}"));
    // Without {searchTerms} there is nowhere to put the query, so no template is returned. Broken
    // XML also gives an empty result here, where parseOpdsFeed() throws.
    EXPECT_FALSE(parseOpenSearchTemplate(QStringLiteral("<x><Url template=\"/h\"/></x>"), base));
    EXPECT_FALSE(parseOpenSearchTemplate(QStringLiteral("<x"), base));
    // The query is form-encoded: spaces become plus signs, the ampersand becomes %26 so that it
    // cannot start a new parameter, and é becomes its two UTF-8 bytes.
    EXPECT_EQ(searchUri(QStringLiteral("http://h/s?q={searchTerms}"), QStringLiteral("war & peace é")).toString(QUrl::FullyEncoded),
              QStringLiteral("http://h/s?q=war+%26+peace+%C3%A9"));
}

TEST(OpdsFeedParse, FormatRanksAndLabels)
{
    struct Case {
        const char *type;
        // A lower rank is preferred, and no value means the type is not one of the ranked book
        // formats.
        std::optional<int> rank;
        const char *label;
    };
    // Types are compared without case, outer spaces or parameters, so " Application/X-CBZ;
    // charset=binary" still ranks 1. A label does not imply a rank: image/jpeg is labelled from
    // its subtype and audio/ogg shares the audiobook label, yet neither is ranked.
    const Case cases[] = {
        {"application/epub+zip", 0, "EPUB"},
        {" Application/X-CBZ; charset=binary", 1, "CBZ"},
        {"application/vnd.comicbook-rar", 3, "CBR"},
        {"application/x-tar", 4, "CBT"},
        {"application/pdf", 5, "PDF"},
        {"application/x-mobipocket-ebook", 6, "MOBI"},
        {"application/vnd.openxmlformats-officedocument.wordprocessingml.document", 7, "DOCX"},
        {"audio/x-m4b", 8, "M4B"},
        {"audio/mpeg", 9, "MP3"},
        {"text/plain", 10, "TXT"},
        {"application/vnd.comicbook+zip", 1, "CBZ"},
        {"application/zip", 2, "CBZ"},
        {"application/x-zip-compressed", 2, "CBZ"},
        {"application/x-cbr", 3, "CBR"},
        {"application/x-rar-compressed", 3, "CBR"},
        {"application/vnd.rar", 3, "CBR"},
        {"application/x-cbt", 4, "CBT"},
        {"application/vnd.amazon.ebook", 6, "MOBI"},
        {"application/x-mobi8-ebook", 6, "MOBI"},
        {"audio/mp4", 8, "M4B"},
        {"audio/m4b", 8, "M4B"},
        {"audio/x-m4a", 8, "M4B"},
        {"audio/mp3", 9, "MP3"},
        {"image/jpeg", std::nullopt, "JPEG"},
        {"application/x-fictionbook+xml", std::nullopt, "X-FICTIONBOOK+XML"},
        {"audio/ogg", std::nullopt, "M4B"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(opdsFormatRank(QString::fromUtf8(c.type)), c.rank) << c.type;
        EXPECT_EQ(opdsFormatLabel(QString::fromUtf8(c.type)), QString::fromUtf8(c.label)) << c.type;
    }
}

}  // namespace
