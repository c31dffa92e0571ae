/*
 * Checks how catalogue JSON becomes tracks, how these are merged with the built-in ones, and how
 * the document is fetched, stored and revalidated. The parsing tests pass literal text straight to
 * the parser. CatalogueSite runs AmbienceCatalogService against a loopback server, with a
 * preference store that keeps the body, its tag and the fetch time from one tracks() call to the
 * next. Its counts of GET and HEAD requests show whether an answer came from the network or from
 * the store.
 */
#include "core/config/preference_store.h"
#include "core/logging/log.h"
#include "core/network/http_client.h"
#include "features/ambience/data/ambience_catalog_service.h"
#include "l10n/localizations.h"
#include "support/fake_clock.h"
#include "support/fake_http_server.h"
#include "support/run_task.h"

#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QList<AmbienceTrack> parse(const char *json) { return parseAmbienceCatalog(QString::fromUtf8(json)); }

const AppLocalizations &english() { return CurrentLocalizations::instance().catalogue(); }

TEST(AmbienceTracks, CatalogueEntriesFollowTheReadingRules)
{
    // Three of the eight entries survive. A numeric id becomes text and unknown keys are ignored.
    // Ids of one or two dots or with a slash are dropped, which matters because a download's path
    // is built from the id; a blank licence and a value that isn't an object are skipped as well.
    const QList<AmbienceTrack> tracks = parse(R"({"tracks": [
        {"id": "piano", "file": "m/piano.m4a", "bed": "music", "license": "CC-BY", "author": "A", "bytes": 3500000.9,
         "sha256": "ab", "genre": "Calm", "title": "Night Piano", "source_url": "https://x.test/p"},
        {"id": "hum", "file": "hum.m4a", "bed": "Music", "license": "CC0", "author": "B"},
        {"id": 42, "file": "n.m4a", "license": "CC0", "author": "C", "extra": true},
        {"id": ".", "file": "dot.m4a", "license": "CC0", "author": "D"},
        {"id": "a/b", "file": "slash.m4a", "license": "CC0", "author": "D"},
        {"id": "..", "file": "up.m4a", "license": "CC0", "author": "D"},
        {"id": "nolicense", "file": "x.m4a", "license": "  ", "author": "D"},
        "not an object"
    ]})");
    ASSERT_EQ(tracks.size(), 3);
    EXPECT_EQ(tracks[0].bed, AmbienceBed::music);
    // The fraction is cut off, not rounded: 3500000.9 would round to 3500001.
    EXPECT_EQ(tracks[0].bytes, 3500000);
    EXPECT_EQ(tracks[0].credit, (AmbienceCredit{"Night Piano", "CC-BY", "A", "https://x.test/p"}));
    EXPECT_EQ(tracks[0].icon, "music_note");
    EXPECT_FALSE(tracks[0].builtIn);
    // "Music" with a capital is not the music bed; a missing title is the id.
    EXPECT_EQ(tracks[1].bed, AmbienceBed::ambient);
    EXPECT_EQ(tracks[1].credit.title, "hum");
    EXPECT_EQ(tracks[1].icon, "spa");
    EXPECT_EQ(tracks[1].genreOf(english()), "Nature");
    EXPECT_EQ(tracks[2].id, "42");
}

TEST(AmbienceTracks, ABadDocumentEmptiesTheWholeList)
{
    LogCapture log;
    // A size given as text is an error for the whole document, unlike the unusable entries above,
    // which are skipped one by one.
    EXPECT_TRUE(parse(R"({"tracks": [{"id": "a", "file": "a", "license": "l", "author": "x", "bytes": "12"}]})").isEmpty());
    EXPECT_TRUE(log.contains("[AmbienceCatalog] parse failed: "));
    // Cleared so that the next check can't be met by the line already logged.
    log.clear();
    EXPECT_TRUE(parse("{not json").isEmpty());
    EXPECT_TRUE(log.contains("[AmbienceCatalog] parse failed: "));
    log.clear();
    // Other shapes are simply empty.
    EXPECT_TRUE(parse(R"([{"id": "a"}])").isEmpty());
    EXPECT_TRUE(parse(R"({"tracks": {"id": "a"}})").isEmpty());
    EXPECT_TRUE(parse("").isEmpty());
    // An array at the top, "tracks" as an object and an empty text give no tracks, but they don't
    // count as parse failures.
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST(AmbienceTracks, BuiltInsComeFirstAndHideCatalogueTracksOfTheirIds)
{
    const QList<AmbienceTrack> catalogue = parse(R"({"tracks": [
        {"id": "rain", "file": "rain2.m4a", "license": "CC0", "author": "x"},
        {"id": "rain", "file": "rain3.m4a", "bed": "music", "license": "CC0", "author": "x"},
        {"id": "sea", "file": "sea.m4a", "license": "CC0", "author": "x"},
        {"id": "lofi", "file": "lofi.m4a", "bed": "music", "license": "CC0", "author": "x"}]})");
    // The six built-in tracks keep their own order and "sea" follows them. The catalogue's "rain"
    // is left out here.
    const QList<AmbienceTrack> ambient = ambienceTracksForBed(AmbienceBed::ambient, catalogue);
    QStringList ids;
    for (const AmbienceTrack &t : ambient)
        ids << t.id;
    EXPECT_EQ(ids, QStringList({"rain", "wind", "breeze", "fireplace", "forest", "cave", "sea"}));
    EXPECT_TRUE(ambient.first().builtIn);
    const QList<AmbienceTrack> music = ambienceTracksForBed(AmbienceBed::music, catalogue);
    // "rain" is hidden in the music bed too, though the built-in track of that id is an ambient
    // one, so "lofi" alone remains.
    ASSERT_EQ(music.size(), 1);
    EXPECT_EQ(music.first().id, "lofi");
    EXPECT_TRUE(ambienceTracksForBed(AmbienceBed::music, {}).isEmpty());
    EXPECT_FALSE(findAmbienceTrack(ambient, QString()));
}

TEST(AmbienceTracks, BuiltInsAreGeneratedFreeTracksWithTheirOwnLabels)
{
    for (const AmbienceTrack &t : builtInAmbienceTracks()) {
        EXPECT_EQ(t.credit.author, "Velmora (generated)") << t.id.toStdString();
        EXPECT_EQ(t.credit.license, "CC0");
        EXPECT_EQ(t.credit.sourceUrl, ambienceCreditsPage());
        // The file is stored without a leading slash, so the resource prefix is put in front of
        // it.
        EXPECT_TRUE(QFile::exists(QStringLiteral(":/") + t.file)) << t.file.toStdString();
    }
    EXPECT_EQ(builtInAmbienceTracks()[0].labelOf(english()), "Gentle rain");
    EXPECT_EQ(builtInAmbienceTracks()[5].labelOf(english()), "Cave ambience");
}

TEST(AmbienceTracks, RowSubtitleShowsTheSizeOnlyBeforeADownload)
{
    // The optional is read unchecked, so the literal must stay a valid entry, with id, file,
    // licence and author. Its size is shown in units of 1024 x 1024: 3500000 / 1048576 is about
    // 3.34, hence "3.3 MB".
    AmbienceTrack t = *AmbienceTrack::fromCatalogJson(
        QJsonDocument::fromJson(R"({"id":"x","file":"x","license":"l","author":"a","genre":"Lo-fi","bytes":3500000})").object());
    EXPECT_EQ(ambienceTrackSubtitle(t, false, english()), QString::fromUtf8("Lo-fi \u00b7 3.3 MB"));
    EXPECT_EQ(ambienceTrackSubtitle(t, true, english()), "Lo-fi");
    // A built-in track shows no size even when it is passed as not downloaded.
    EXPECT_EQ(ambienceTrackSubtitle(builtInAmbienceTracks()[0], false, english()), "Nature");
    // The track's file takes the place of the last part of the catalogue's address.
    EXPECT_EQ(ambienceDownloadUrl("https://cdn.test/ambience/catalog-v1.json", t), "https://cdn.test/ambience/x");
}

// The order of the members matters: the store needs the directory, the address needs the running
// server, and the service is built from the address, client and clock above it.
struct CatalogueSite {
    QTemporaryDir dir;
    PreferenceStore store{dir.filePath("p.ini")};
    FakeClock clock;
    HttpClient client;
    FakeHttpServer server;
    QString url = server.origin() + "ambience/catalog-v1.json";
    AmbienceCatalogService service{url, client, [this]() -> PreferenceStore & { return store; }, clock};
    int gets = 0;
    int heads = 0;

    // Can be called again to change the answer. Body and tag are captured by value because the
    // handler runs after this call has returned. A HEAD gets the same tag without the body, and an
    // empty tag sends no ETag header at all.
    void serve(QByteArray body, QByteArray etag)
    {
        server.setFallback([this, body, etag](const FakeHttpRequest &r) {
            FakeHttpReply reply = FakeHttpReply::text(r.method == "HEAD" ? QByteArray() : body);
            if (!etag.isEmpty())
                reply.headers.append({"ETag", etag});
            (r.method == "HEAD" ? heads : gets)++;
            return reply;
        });
    }
    QList<AmbienceTrack> tracks() { return runTask(service.tracks()); }
};

// The two documents differ in their number of tracks, so the size of a result tells which one was
// served.
const QByteArray kOneTrack = R"({"tracks":[{"id":"sea","file":"sea.m4a","license":"CC0","author":"x"}]})";
const QByteArray kTwoTracks =
    R"({"tracks":[{"id":"sea","file":"sea.m4a","license":"CC0","author":"x"},{"id":"lofi","file":"l.m4a","bed":"music","license":"CC0","author":"x"}]})";

TEST(AmbienceCatalogue, FirstRunOfflineGivesOnlyTheBuiltIns)
{
    CatalogueSite site;
    // With the connection dropped and nothing stored yet, the service has no body to fall back on.
    // It logs the failure and gives an empty list instead of throwing.
    site.server.setFallback([](const FakeHttpRequest &) { return FakeHttpReply::dropConnection(); });
    LogCapture log;
    EXPECT_TRUE(site.tracks().isEmpty());
    EXPECT_TRUE(log.contains("[AmbienceCatalog] fetch failed: "));
    AmbienceTracks tracks;
    tracks.setCatalogue({});
    EXPECT_EQ(tracks.forBed(AmbienceBed::ambient).size(), 6);
    EXPECT_TRUE(tracks.forBed(AmbienceBed::music).isEmpty());
}

TEST(AmbienceCatalogue, TheStoredCopyIsRevalidatedByItsEtag)
{
    CatalogueSite site;
    site.serve(kOneTrack, "\"v1\"");
    EXPECT_EQ(site.tracks().size(), 1);
    EXPECT_EQ(site.gets, 1);
    EXPECT_EQ(site.store.getString(AmbienceCatalogService::kEtagKey), "\"v1\"");

    // The same tag: no GET, the stored body, the time rewritten.
    site.clock.advance(std::chrono::hours(1));
    EXPECT_EQ(site.tracks().size(), 1);
    EXPECT_EQ(site.gets, 1);
    EXPECT_EQ(site.heads, 1);
    // The fake clock has moved on an hour since the GET, so this holds only if the HEAD's success
    // wrote the time anew.
    EXPECT_EQ(site.store.getInt(AmbienceCatalogService::kFetchedAtKey), site.clock.nowUtc().toMSecsSinceEpoch());

    // A new tag: the whole document again.
    site.serve(kTwoTracks, "\"v2\"");
    // The HEAD reports "v2" against the stored "v1", so a second GET follows, and its tag replaces
    // the old one.
    EXPECT_EQ(site.tracks().size(), 2);
    EXPECT_EQ(site.gets, 2);
    EXPECT_EQ(site.store.getString(AmbienceCatalogService::kEtagKey), "\"v2\"");

    // The HEAD fails: the stored copy serves without a GET.
    site.server.setFallback([&](const FakeHttpRequest &r) {
        (r.method == "HEAD" ? site.heads : site.gets)++;
        return FakeHttpReply::empty(503);
    });
    // A failed check isn't taken as a changed document: the count of GETs stays at 2 and both
    // stored tracks are returned.
    EXPECT_EQ(site.tracks().size(), 2);
    EXPECT_EQ(site.gets, 2);
}

TEST(AmbienceCatalogue, AnEmptyAnswerKeepsTheStoredCopy)
{
    CatalogueSite site;
    site.serve(kTwoTracks, "");
    EXPECT_EQ(site.tracks().size(), 2);
    // Without a stored tag every run asks with a GET; an empty 200 leaves the body as it was.
    site.serve("", "\"e\"");
    EXPECT_EQ(site.tracks().size(), 2);
    EXPECT_EQ(site.store.getString(AmbienceCatalogService::kBodyKey), QString::fromUtf8(kTwoTracks));
    // The empty answer's tag isn't kept. Stored beside the older body, it would match at the next
    // HEAD and pass that body off as the current one.
    EXPECT_FALSE(site.store.getString(AmbienceCatalogService::kEtagKey));
}

}  // namespace
