/*
 * Checks the LibriVox catalogue in two layers. The first tests call the functions that build
 * queries and read answers with hand-written text and JSON, without a network. The last one sends
 * real requests from the client to a fake server, with a fake clock in place of waiting, and
 * counts the requests to tell a remembered answer from a new one. Much of the input is malformed
 * on purpose, because one bad record must be skipped while a bad answer as a whole must raise
 * CatalogFormatError.
 */
#include "features/discover/catalogs/librivox_catalog.h"

#include "support/await_task.h"
#include "support/fake_clock.h"
#include "support/fake_http_server.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Only put in front of addresses or compared with them; no request is sent to it.
const QString kOrigin = QStringLiteral("https://archive.test");

QString json(const QJsonObject &o) { return QString::fromUtf8(QJsonDocument(o).toJson()); }

// Runs f and wants a CatalogFormatError with exactly this message. Returning normally is recorded
// as a failure, and an exception of another type isn't caught here, so GoogleTest reports it as a
// failure of the whole test.
template <class F>
void expectFormatError(F f, const char *message)
{
    try {
        f();
        ADD_FAILURE() << "no error, wanted " << message;
    } catch (const CatalogFormatError &e) {
        EXPECT_STREQ(e.what(), message);
    }
}

TEST(LibrivoxQuery, ExpressionsAndDurations)
{
    // Signs that could be read as query syntax don't reach the expression: the & goes and the
    // words close up to one space. A language is searched by its codes and its English name, since
    // records may use either.
    EXPECT_EQ(librivoxSearchQuery(QStringLiteral("Harbour & Lights"), QStringLiteral("en")),
              QStringLiteral("collection:librivoxaudio AND mediatype:audio AND (title:(Harbour Lights) OR "
                             "creator:(Harbour Lights)) AND language:(eng OR English)"));
    // Once the brackets are removed no words are left, so the whole title and creator clause is
    // dropped and not sent empty.
    EXPECT_EQ(librivoxSearchQuery(QStringLiteral("()"), QStringLiteral("de")),
              QStringLiteral("collection:librivoxaudio AND mediatype:audio AND language:(deu OR ger OR German)"));
    // Swedish gets no language clause here, so such a search covers all languages.
    EXPECT_EQ(librivoxSearchQuery(QStringLiteral(" "), QStringLiteral("sv")),
              QStringLiteral("collection:librivoxaudio AND mediatype:audio"));
    EXPECT_EQ(librivoxSearchQuery(QStringLiteral("a:b/c"), {}),
              QStringLiteral("collection:librivoxaudio AND mediatype:audio AND (title:(a b c) OR creator:(a b c))"));

    // The fields are read from the right as seconds, minutes and hours. Minutes may pass 59, so
    // 62:03 is 62 * 60 + 3 = 3723 seconds, and a lone number is seconds with a fraction. Four
    // fields, letters or a missing text give no duration instead of 0.
    const struct {
        std::optional<QString> text;
        std::optional<qint64> ms;
    } durations[] = {
        {QStringLiteral("01:05:00"), 3'900'000}, {QStringLiteral("12.5"), 12'500}, {QStringLiteral("1234.5"), 1'234'500},
        {QStringLiteral("62:03"), 3'723'000},    {QStringLiteral("1:02.5"), 3'725'000}, {QStringLiteral("1:2:3:4"), {}},
        {QStringLiteral("abc"), {}},             {std::nullopt, {}},
    };
    for (const auto &d : durations) {
        const auto got = parseArchiveDuration(d.text);
        EXPECT_EQ(got ? std::optional<qint64>(got->count()) : std::nullopt, d.ms) << d.text.value_or("none").toStdString();
    }
    // Entities are decoded twice: &amp;lt; becomes &lt; and then <, which stays as text and isn't
    // taken for the start of a tag. The advertising line and the summary credit are dropped, and
    // the run of line breaks left behind shrinks to one blank line.
    EXPECT_EQ(librivoxPlainDescription(QStringLiteral("<p>A <b>keeper</b>&amp;lt;s &nbsp;year.</p><br/>"
                                                       "For more free audiobooks visit\n\n\n\n(Summary by Ann)\nEnd")),
              QStringLiteral("A keeper<s year.\n\nEnd"));
}

TEST(LibrivoxAnswers, SearchPagesAndSkippedDocuments)
{
    // Builds an answer with count good documents behind the extra ones, so broken documents come
    // first and must not stop the reading. Runtime and creator are given as lists, a form the
    // parser has to accept besides plain text.
    const auto page = [](int count, int found, int pageNumber, QJsonArray extra = {}) {
        QJsonArray docs = extra;
        for (int i = 0; i < count; ++i)
            docs.append(QJsonObject{{"identifier", QStringLiteral("item%1").arg(i)}, {"title", "T"},
                                    {"runtime", QJsonArray{"01:05:00"}}, {"creator", QJsonArray{" Ann "}}});
        return parseLibrivoxSearch(json({{"response", QJsonObject{{"docs", docs}, {"numFound", found}}}}), pageNumber);
    };
    // Three extra documents are unusable: a number as identifier, a missing title and a plain
    // string. They are skipped, which leaves the 30 good ones.
    const AudiobookCatalogPage second = page(30, 61, 2, QJsonArray{QJsonObject{{"identifier", 5}, {"title", "x"}},
                                                                   QJsonObject{{"identifier", "no-title"}}, "text"});
    EXPECT_EQ(second.items.size(), 30);
    // With 30 to a page, two pages cover 60 of the 61 found, so a third is due. Page 3 reaches
    // past 61 and ends the list.
    EXPECT_EQ(second.nextPage, 3);
    EXPECT_EQ(second.items[0].author, QStringLiteral("Ann"));
    EXPECT_EQ(second.items[0].duration, 3'900'000ms);
    EXPECT_FALSE(page(1, 61, 3).nextPage);
    // 200 are said to be found, but the page has no usable document. No next page is offered then,
    // so paging can't run on through empty pages.
    EXPECT_FALSE(page(0, 200, 1, QJsonArray{QJsonObject{{"identifier", "x"}}}).nextPage);

    // Each call breaks one level: the top is a list, response is a list, the text isn't JSON, and
    // the record has no metadata, which is read as an unknown item.
    expectFormatError([] { parseLibrivoxSearch(QStringLiteral("[1]"), 1); }, "not a search response");
    expectFormatError([] { parseLibrivoxSearch(QStringLiteral("{\"response\": []}"), 1); }, "no response");
    expectFormatError([] { parseLibrivoxItem(QStringLiteral("oops"), "x", kOrigin); }, "not an item record");
    expectFormatError([] { parseLibrivoxItem(QStringLiteral("{\"files\": []}"), "x", kOrigin); }, "no such item");
}

TEST(LibrivoxAnswers, ItemPartsOrderAddressesAndCover)
{
    // The files are out of order and mixed on purpose: a thumbnail ahead of the cover, a second
    // MP3 format, track numbers as "2" and "2/12", sizes as text and as number, and an entry that
    // isn't an object.
    const QJsonArray files{
        QJsonObject{{"name", "x_thumb.jpg"}, {"format", "JPEG"}},
        QJsonObject{{"name", "vbr1.mp3"}, {"format", "VBR MP3"}, {"track", "1"}},
        QJsonObject{{"name", "ten.mp3"}, {"format", "64Kbps MP3"}, {"track", "10"}, {"length", "62:03"}, {"size", "1000"}},
        QJsonObject{{"name", "sub/part one.mp3"}, {"format", "64Kbps MP3"}, {"track", "2/12"}, {"length", "10"}, {"size", 20}},
        QJsonObject{{"name", "b.mp3"}, {"format", "64Kbps MP3"}, {"track", "2"}, {"title", "Chapter Two"}, {"length", "5"}},
        QJsonObject{{"name", "sub/cover.jpg"}, {"format", "JPEG"}},
        "not an object",
    };
    const QJsonObject item{{"files", files}, {"metadata", QJsonObject{{"language", "ger"}, {"description", "<p>Hi</p>"}}}};
    const AudiobookCatalogDetails d = parseLibrivoxItem(json(item), QStringLiteral("my item"), kOrigin);
    // Only the three 64Kbps files become parts. Taking the VBR file as well would mix two
    // encodings of a recording in one list.
    ASSERT_EQ(d.parts.size(), 3);
    // Tracks are ordered as numbers, so 2 comes before 10, and "2/12" counts as 2. Of the two
    // files with track 2, b.mp3 comes first although it is listed later.
    EXPECT_EQ(d.parts[0].title, QStringLiteral("Chapter Two"));
    // Spaces are escaped, but the slash in a part's name stays a path separator. In the cover
    // address below it is escaped as %2F.
    EXPECT_EQ(d.parts[1].url, kOrigin + QStringLiteral("/download/my%20item/sub/part%20one.mp3"));
    // Without a title of its own, a part is named after its file, less the folder and the
    // extension.
    EXPECT_EQ(d.parts[1].title, QStringLiteral("part one"));
    EXPECT_EQ(d.parts[1].size, 20);
    EXPECT_EQ(d.parts[2].duration, 3'723'000ms);
    EXPECT_EQ(d.coverUrl, kOrigin + QStringLiteral("/download/my%20item/sub%2Fcover.jpg"));
    EXPECT_EQ(d.language, QStringLiteral("ger"));
    EXPECT_EQ(d.description, QStringLiteral("Hi"));
    // 5 + 10 + 3723 seconds. A book without parts has no duration at all, which is not the same as
    // 0.
    EXPECT_EQ(d.duration(), 3'738'000ms);
    EXPECT_FALSE(d.bytes());  // one part has no size
    EXPECT_FALSE(AudiobookCatalogDetails{}.duration());

    // Only other formats: no parts.
    const QJsonObject other{{"files", QJsonArray{QJsonObject{{"name", "a.ogg"}, {"format", "Ogg Vorbis"}}}}, {"metadata", QJsonObject{}}};
    EXPECT_TRUE(parseLibrivoxItem(json(other), "x", kOrigin).parts.isEmpty());

    // Gives the identifier found in a page address, or "none" if the address is refused. What
    // follows the identifier is ignored; another host or an empty identifier is refused.
    const auto id = [](const QString &url) {
        const auto item = AudiobookCatalogItem::fromPageUrl(url, kOrigin, QStringLiteral("T"), std::nullopt);
        return item ? item->identifier : QStringLiteral("none");
    };
    EXPECT_EQ(id(kOrigin + "/details/abc/"), QStringLiteral("abc"));
    EXPECT_EQ(id(kOrigin + "/details/abc/more"), QStringLiteral("abc"));
    EXPECT_EQ(id(QStringLiteral("https://elsewhere.test/details/abc")), QStringLiteral("none"));
    EXPECT_EQ(id(kOrigin + "/details/"), QStringLiteral("none"));
}

TEST(LibrivoxClient, RequestsAndRememberedAnswers)
{
    FakeHttpServer server;
    FakeClock clock;
    int failures = 1;
    server.setFallback([&](const FakeHttpRequest &r) {
        if (r.path == QLatin1String("/advancedsearch.php"))
            return FakeHttpReply::json(QJsonObject{{"response", QJsonObject{{"docs", QJsonArray{}}, {"numFound", 0}}}});
        // The first request for the item fails and later ones succeed, because failures falls from
        // 1 to 0 as it is tested. The path is compared in its escaped form.
        if (r.path == QLatin1String("/metadata/my%20item"))
            return failures-- > 0 ? FakeHttpReply::empty(500)
                                  : FakeHttpReply::json(QJsonObject{{"files", QJsonArray{}}, {"metadata", QJsonObject{}}});
        return FakeHttpReply::empty(404);
    });
    LibrivoxCatalog catalog(server.origin(), clock);
    ASSERT_TRUE(awaitTask(catalog.search(QStringLiteral("fr"), QStringLiteral("Verne"), 2)).ok());
    const FakeHttpRequest search = server.requests().at(0);
    // fl%5B%5D is fl[] in escaped form. It is sent once for each wanted field, so all its values
    // are read, in order.
    EXPECT_EQ(search.query.allQueryItemValues(QStringLiteral("fl%5B%5D"), QUrl::FullyDecoded),
              (QStringList{"identifier", "title", "creator", "runtime"}));
    EXPECT_EQ(search.query.queryItemValue(QStringLiteral("sort%5B%5D"), QUrl::FullyDecoded), QStringLiteral("downloads desc"));
    EXPECT_EQ(search.query.queryItemValue(QStringLiteral("rows")), QStringLiteral("30"));
    EXPECT_EQ(search.query.queryItemValue(QStringLiteral("page")), QStringLiteral("2"));
    EXPECT_EQ(search.query.queryItemValue(QStringLiteral("output")), QStringLiteral("json"));
    EXPECT_TRUE(search.query.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded).endsWith(QStringLiteral("language:(fre OR fra OR French)")));
    EXPECT_EQ(search.header("User-Agent"), QByteArray("Velmora (audiobook catalogue)"));

    // The same call three times: the first fails, the second must ask again because a failure
    // isn't remembered, and the third is answered from memory. With the search that makes three
    // requests.
    EXPECT_FALSE(awaitTask(catalog.details(QStringLiteral("my item"))).ok());
    EXPECT_TRUE(awaitTask(catalog.details(QStringLiteral("my item"))).ok());
    EXPECT_TRUE(awaitTask(catalog.details(QStringLiteral("my item"))).ok());
    EXPECT_EQ(server.requestCount(), 3);
    // Nine minutes later the same language, words and page are still answered from memory, so the
    // count stays at 3.
    clock.advance(9min);
    EXPECT_TRUE(awaitTask(catalog.search(QStringLiteral("fr"), QStringLiteral("Verne"), 2)).ok());
    EXPECT_EQ(server.requestCount(), 3);
}

}  // namespace
