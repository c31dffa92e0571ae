/*
 * Checks the Pepper&Carrot catalogue from its two index files to a finished comic archive. The
 * parsers are first fed fixed JSON in which some entries are broken on purpose; the fixture then
 * serves the same JSON from a fake server, so the client tests see the same index. A download
 * takes an episode and a language from that index, fetches the pictures and writes a CBZ, which
 * the test opens again with libzip. Failed and cancelled downloads are judged by what they leave
 * in a temporary folder.
 */
#include "features/discover/catalogs/pepper_carrot_catalog.h"

#include "core/network/http_types.h"
#include "support/await_task.h"
#include "support/fake_clock.h"
#include "support/fake_http_server.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>
#include <zip.h>

using namespace std::chrono_literals;

namespace {

// QJsonDocument has separate constructors for lists and objects, so the kind is chosen here. A
// value that is neither becomes an empty object.
QString json(const QJsonValue &v)
{
    return QString::fromUtf8(v.isArray() ? QJsonDocument(v.toArray()).toJson() : QJsonDocument(v.toObject()).toJson());
}

// Only ep07 and ep123 are usable. The stray 3 among the languages of ep07 must be dropped without
// losing the episode.
const QJsonArray kEpisodes{
    QJsonObject{{"name", "ep07_The-Cat-s-Hat"}, {"total_pages", 8}, {"translated_languages", QJsonArray{"fr", "en", 3}}},
    QJsonObject{{"name", "ep12_Lorem"}, {"total_pages", 0}, {"translated_languages", QJsonArray{"en"}}},
    QJsonObject{{"name", "extra_episode"}, {"total_pages", 3}, {"translated_languages", QJsonArray{"en"}}},
    QJsonObject{{"name", "ep13_Carrot-sleeps"}, {"total_pages", 2}, {"translated_languages", "en"}},
    QJsonObject{{"name", "ep14_Huge"}, {"total_pages", 100000}, {"translated_languages", QJsonArray{"en"}}},
    QJsonObject{{"name", "ep123_Carrot-sleeps"}, {"total_pages", 1}, {"translated_languages", QJsonArray{"en", "sv"}}},
};
// sv has nothing but its code, which then serves as both names. xx has no code and is left out, so
// three of the four remain.
const QJsonObject kLanguages{
    {"en", QJsonObject{{"iso_code", "en"}, {"name", "English"}, {"translators", QJsonArray{}}}},
    {"fr", QJsonObject{{"iso_code", "fr"}, {"name", "French"}, {"local_name", "Français"},
                       {"translators", QJsonArray{"Ann & Bo", "Cy"}}}},
    {"sv", QJsonObject{{"iso_code", "sv"}}},
    {"xx", QJsonObject{{"name", "No code"}}},
};

PepperCarrotIndex fixtureIndex()
{
    return {parsePepperCarrotEpisodes(json(kEpisodes)), parsePepperCarrotLanguages(json(kLanguages))};
}

TEST(PepperCarrotIndexFiles, EpisodesLanguagesAndOffers)
{
    const PepperCarrotIndex index = fixtureIndex();
    ASSERT_EQ(index.episodes.size(), 2);  // pages 0, a bad name, languages not a list, over the page limit: left out
    // A lone s between hyphens becomes an apostrophe and s, and other hyphens become spaces. The s
    // of "sleeps" begins a longer word and is left alone.
    EXPECT_EQ(index.episodes[0].title, QStringLiteral("The Cat's Hat"));
    EXPECT_EQ(index.episodes[0].number, 7);
    EXPECT_EQ(index.episodes[0].languages, (QStringList{"fr", "en"}));
    EXPECT_EQ(index.episodes[1].title, QStringLiteral("Carrot sleeps"));
    EXPECT_EQ(index.languages.size(), 3);
    EXPECT_EQ(index.languages.value("sv").name, QStringLiteral("sv"));
    EXPECT_EQ(index.languages.value("sv").localName, QStringLiteral("sv"));
    EXPECT_EQ(index.languages.value("fr").localName, QStringLiteral("Français"));

    // en is in two episodes; fr and sv in one each, ordered by name ("French" < "sv").
    QStringList offered;
    for (const PepperCarrotLanguage &l : index.offered())
        offered << l.code;
    EXPECT_EQ(offered, (QStringList{"en", "fr", "sv"}));
    // A remembered language wins if it is offered, then the locale's language, then English.
    EXPECT_EQ(defaultPepperCarrotLanguage(index, QStringLiteral("fr"), QStringLiteral("sv_SE")), QStringLiteral("fr"));
    EXPECT_EQ(defaultPepperCarrotLanguage(index, std::nullopt, QStringLiteral("sv_SE")), QStringLiteral("sv"));
    EXPECT_EQ(defaultPepperCarrotLanguage(index, QStringLiteral("ja"), QStringLiteral("ko_KR")), QStringLiteral("en"));

    const QStringList urls = index.episodes[0].imageUrls(QStringLiteral("https://pc.test"), QStringLiteral("fr"));
    // The cover and 8 pages. The cover comes first, so the position in the list equals the page
    // number and urls[3] is page 3.
    ASSERT_EQ(urls.size(), 9);
    EXPECT_EQ(urls[0], QStringLiteral("https://pc.test/0_sources/ep07_The-Cat-s-Hat/low-res/fr_Pepper-and-Carrot_by-David-Revoy_E07.jpg"));
    EXPECT_TRUE(urls[3].endsWith(QStringLiteral("_E07P03.jpg")));
    // Episode numbers are padded to two digits only, so 7 gives E07 while 123 stays as it is.
    EXPECT_TRUE(index.episodes[1].imageUrls(QStringLiteral("https://pc.test"), QStringLiteral("en"))[0].endsWith(QStringLiteral("_E123.jpg")));

    // Valid JSON of the wrong shape and text that isn't JSON end in the same message.
    for (const auto &[text, message] : {std::pair{"{}", "not the episode index"}, std::pair{"nope", "not the episode index"}}) {
        try {
            parsePepperCarrotEpisodes(QString::fromLatin1(text));
            ADD_FAILURE();
        } catch (const CatalogFormatError &e) {
            EXPECT_STREQ(e.what(), message);
        }
    }
    EXPECT_THROW(parsePepperCarrotLanguages(QStringLiteral("[]")), CatalogFormatError);
    // A name of the wrong type spoils the whole file, whereas a missing one is just replaced by
    // the code.
    EXPECT_THROW(parsePepperCarrotLanguages(QStringLiteral("{\"en\": {\"iso_code\": \"en\", \"name\": 5}}")), CatalogFormatError);
}

class PepperCarrotServer : public ::testing::Test
{
protected:
    PepperCarrotServer()
    {
        server.setFallback([this](const FakeHttpRequest &r) {
            if (r.path == QLatin1String("/0_sources/episodes.json"))
                return FakeHttpReply::text(json(kEpisodes).toUtf8());
            if (r.path == QLatin1String("/0_sources/langs.json"))
                return FakeHttpReply::text(json(kLanguages).toUtf8());
            // Stands ahead of the general .jpg branch, which would otherwise answer page 5 too.
            // failPage is read at each request, so a test can switch it between downloads.
            if (r.path.contains(QLatin1String("P05")) && failPage)
                return FakeHttpReply::empty(500);
            // The body is plain text and no real picture, but differs for each path. A download
            // that tried to decode its pages would fail on it.
            if (r.path.endsWith(QLatin1String(".jpg")))
                return FakeHttpReply::text("JPEG" + r.path.toUtf8(), 200, "image/jpeg");
            return FakeHttpReply::empty(404);
        });
    }
    int imageRequests() const
    {
        int n = 0;
        // The comparison adds 1 for a picture and 0 for anything else, so the two index requests
        // aren't counted.
        for (const FakeHttpRequest &r : server.requests())
            n += r.path.endsWith(QLatin1String(".jpg"));
        return n;
    }

    FakeHttpServer server;
    FakeClock clock;
    // Members are built in the order they are declared, and this one uses server and clock, so it
    // has to stay below them.
    PepperCarrotCatalog catalog{server.origin(), clock};
    QTemporaryDir dir;
    bool failPage = false;
};

TEST_F(PepperCarrotServer, TheIndexIsRememberedTenMinutes)
{
    ASSERT_TRUE(awaitTask(catalog.index()).ok());
    // One index takes two requests, the episodes and the languages.
    EXPECT_EQ(server.requestCount(), 2);
    EXPECT_EQ(server.requests().at(0).header("User-Agent"), QByteArray("Velmora (comic reader)"));
    clock.advance(9min);
    ASSERT_TRUE(awaitTask(catalog.index()).ok());
    EXPECT_EQ(server.requestCount(), 2);
    // Now 11 minutes old, the index is past its ten, and both files are fetched again: 2 + 2 = 4.
    clock.advance(2min);
    ASSERT_TRUE(awaitTask(catalog.index()).ok());
    EXPECT_EQ(server.requestCount(), 4);
}

TEST_F(PepperCarrotServer, AnEpisodeBecomesAStoredComicArchive)
{
    const PepperCarrotIndex index = *awaitTask(catalog.index()).value;
    const PepperCarrotEpisode episode = index.episodes[0];
    const QString target = dir.filePath(QStringLiteral("ep07.cbz"));
    QList<double> progress;
    const auto done = awaitTask(catalog.downloadEpisode(episode, index.languages.value("fr"), target, [] { return false; },
                                                        [&](double f) { progress << f; }));
    ASSERT_TRUE(done.ok());
    // Progress is reported once for each of the 9 pictures and ends at exactly 1.
    ASSERT_EQ(progress.size(), 9);
    EXPECT_DOUBLE_EQ(progress.last(), 1.0);

    int error = 0;
    zip_t *zip = zip_open(QFile::encodeName(target).constData(), ZIP_RDONLY, &error);
    ASSERT_TRUE(zip);
    // The 9 pictures and ComicInfo.xml, which comes last.
    ASSERT_EQ(zip_get_num_entries(zip, 0), 10);
    for (zip_int64_t i = 0; i < 10; ++i) {
        zip_stat_t st;
        zip_stat_index(zip, zip_uint64_t(i), 0, &st);
        // Names run from 000.jpg to 008.jpg. The padding keeps the pages in order for a reader
        // that sorts them by name.
        EXPECT_EQ(QString::fromUtf8(st.name), i < 9 ? QStringLiteral("%1.jpg").arg(i, 3, 10, QLatin1Char('0')) : QStringLiteral("ComicInfo.xml"));
        // Entries are stored without compression; JPEG data is already compressed and would hardly
        // shrink.
        EXPECT_EQ(st.comp_method, ZIP_CM_STORE);
        EXPECT_EQ(QDateTime::fromSecsSinceEpoch(st.mtime, QTimeZone::utc()).date(), QDate(2026, 1, 1));
    }
    zip_file_t *info = zip_fopen(zip, "ComicInfo.xml", 0);
    QByteArray xml(4096, 0);
    // Cuts the buffer to the bytes really read. Without that the zero bytes behind the text would
    // break the endsWith check below.
    xml.truncate(int(zip_fread(info, xml.data(), 4096)));
    zip_fclose(info);
    zip_close(zip);
    EXPECT_TRUE(xml.contains("  <Title>The Cat's Hat</Title>\n"));
    // Names are joined by a comma, and the & inside one of them is escaped, as XML requires.
    EXPECT_TRUE(xml.contains("<Translator>Ann &amp; Bo, Cy</Translator>"));
    EXPECT_TRUE(xml.contains("<Series>Pepper&amp;Carrot</Series>\n  <Number>7</Number>"));
    EXPECT_TRUE(xml.endsWith("</ComicInfo>\n"));
    // English has an empty translator list, and the element is then left out, not written empty.
    EXPECT_FALSE(pepperCarrotComicInfo(episode, index.languages.value("en"), server.origin()).contains(QStringLiteral("Translator")));
    // The finished archive is the only thing in the folder, so nothing used on the way to it may
    // stay behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{"ep07.cbz"});
}

TEST_F(PepperCarrotServer, AFailedOrCancelledDownloadLeavesNothing)
{
    const PepperCarrotIndex index = *awaitTask(catalog.index()).value;
    const QString target = dir.filePath(QStringLiteral("ep07.cbz"));
    failPage = true;
    // Both callbacks are left empty here, so a download has to work without a cancel check or a
    // progress listener.
    EXPECT_FALSE(awaitTask(catalog.downloadEpisode(index.episodes[0], index.languages.value("fr"), target, {}, {})).ok());
    EXPECT_EQ(imageRequests(), 6);  // cover and pages 1 to 5, one after another; nothing retried
    // With the server working again, only the cancel can stop the second download.
    failPage = false;
    int asked = 0;
    const auto cancelled = awaitTask(catalog.downloadEpisode(index.episodes[0], index.languages.value("fr"), target,
                                                             [&] { return ++asked > 2; }, {}));
    ASSERT_FALSE(cancelled.ok());
    // A cancel arrives as the same error type as a failed request, and isCancelled() is what tells
    // them apart.
    EXPECT_TRUE(cancelled.errorAs<HttpRequestError>()->isCancelled());
    EXPECT_EQ(cancelled.errorAs<HttpRequestError>()->message(), QStringLiteral("cancelled"));
    // Checked after both attempts, so neither the failed nor the cancelled one may leave a partial
    // archive or another file.
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

}  // namespace
