/*
 * Fetches tracks from a loopback HTTP server into a temporary directory and checks the files,
 * progress values and typed errors that result. DownloadSite holds both ends: the server's routes
 * and the downloader's callbacks read its members when called, so a test changes the conditions by
 * assigning a member between fetches. fetch() turns the downloader's exception into an optional
 * error, with nullopt for success, and filesOnDisk() tells what a fetch left. The listing, size
 * and clearing functions then work on the same directory.
 */
#include "core/logging/log.h"
#include "core/network/http_client.h"
#include "features/ambience/data/ambience_downloads.h"
#include "support/fake_http_server.h"
#include "support/run_task.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct DownloadSite {
    QTemporaryDir support;
    HttpClient client;
    FakeHttpServer server;
    // 500,000 bytes in two unlike runs, so a body cut short or with its parts swapped would give
    // another digest.
    QByteArray payload = QByteArray(300'000, 'a') + QByteArray(200'000, 'b');
    bool online = true;
    bool wifiOnly = false;
    bool onWifi = true;
    QList<double> progress;

    // Must stay below the client, since members are initialised in the order they are declared.
    AmbienceDownloader downloader{{&client, [this] { return support.path(); }, [this] { return wifiOnly; },
                                   [this]() -> QCoro::Task<bool> { co_return online; }, [this] { return onWifi; }}};

    DownloadSite()
    {
        server.route("GET", "/ambience/sea.m4a", [this](const FakeHttpRequest &) {
            return FakeHttpReply::text(payload, 200, "audio/mp4");
        });
        // A chunked HTTP reply carries no Content-Length, so the receiver can't work out a
        // fraction while it reads.
        server.route("GET", "/ambience/chunked.m4a", [this](const FakeHttpRequest &) {
            FakeHttpReply reply = FakeHttpReply::text(payload, 200, "audio/mp4");
            reply.chunked = true;
            return reply;
        });
        server.route("GET", "/ambience/gone.m4a", [](const FakeHttpRequest &) { return FakeHttpReply::empty(404); });
    }
    // By default there is no digest to compare and a size of 0. The file name follows the id, but
    // fetch() takes the requested name separately, so the two may differ.
    static AmbienceTrack track(QString id, AmbienceBed bed = AmbienceBed::ambient, QString sha = {}, qint64 bytes = 0)
    {
        AmbienceTrack t;
        t.id = id;
        t.bed = bed;
        t.file = id + ".m4a";
        t.sha256 = sha;
        t.bytes = bytes;
        return t;
    }
    QString digest() const { return QString::fromLatin1(QCryptographicHash::hash(payload, QCryptographicHash::Sha256).toHex()); }
    // Fractions are appended to progress and not cleared between calls. An exception of another
    // type isn't caught here and fails the test.
    std::optional<AmbienceDownloadError> fetch(const AmbienceTrack &t, const QString &file)
    {
        try {
            runTask(downloader.download(t, server.origin() + "ambience/" + file, [this](double f) { progress << f; }));
            return std::nullopt;
        } catch (const AmbienceDownloadException &e) {
            return e.error;
        }
    }
    // Searches the bed directories too and would also list a leftover partial file. Sorted because
    // a directory iterator promises no order.
    QStringList filesOnDisk() const
    {
        QStringList names;
        QDirIterator it(support.path() + "/ambience", QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            names << QDir(support.path()).relativeFilePath(it.next());
        names.sort();
        return names;
    }
};

TEST(AmbienceDownloads, AVerifiedTrackLandsUnderItsBedWithProgress)
{
    DownloadSite site;
    EXPECT_EQ(site.fetch(DownloadSite::track("sea", AmbienceBed::music, site.digest()), "sea.m4a"), std::nullopt);
    EXPECT_EQ(site.filesOnDisk(), QStringList({"ambience/music/sea.m4a"}));
    ASSERT_FALSE(site.progress.isEmpty());
    EXPECT_DOUBLE_EQ(site.progress.last(), 1.0);
    // Equal neighbours pass: the fraction may repeat but never fall.
    EXPECT_TRUE(std::is_sorted(site.progress.begin(), site.progress.end()));
    // An empty digest is accepted unverified.
    EXPECT_EQ(site.fetch(DownloadSite::track("sea"), "sea.m4a"), std::nullopt);
    EXPECT_EQ(downloadedAmbienceIds(site.support.path()), QSet<QString>({"sea"}));
    // The first fetch went to the music bed and this one to the ambient bed, so one id owns two
    // files: 2 x 500,000 bytes.
    EXPECT_EQ(ambienceDownloadedBytes(site.support.path()), 2 * site.payload.size());
}

TEST(AmbienceDownloads, FailuresAreTypedAndLeaveNothingBehind)
{
    DownloadSite site;
    LogCapture log;
    // An upper-case digest never matches the lower-case one computed.
    EXPECT_EQ(site.fetch(DownloadSite::track("sea", AmbienceBed::ambient, site.digest().toUpper()), "sea.m4a"),
              AmbienceDownloadError::checksum);
    EXPECT_EQ(site.fetch(DownloadSite::track("gone"), "gone.m4a"), AmbienceDownloadError::network);
    EXPECT_TRUE(log.contains("[AmbienceDownloader] gone: "));
    site.online = false;
    EXPECT_EQ(site.fetch(DownloadSite::track("sea"), "sea.m4a"), AmbienceDownloadError::offline);
    // Back online, so that the Wi-Fi rule alone can refuse the next fetch.
    site.online = true;
    site.wifiOnly = true;
    site.onWifi = false;
    EXPECT_EQ(site.fetch(DownloadSite::track("sea"), "sea.m4a"), AmbienceDownloadError::wifiOnly);
    // Holds after the checksum failure too, where the whole body had arrived before it was
    // rejected.
    EXPECT_TRUE(site.filesOnDisk().isEmpty());
    EXPECT_EQ(QString::fromUtf8(AmbienceDownloadException(AmbienceDownloadError::wifiOnly).what()),
              "AmbienceDownloadException(wifiOnly)");
}

TEST(AmbienceDownloads, AnAnswerFarLargerThanTheCatalogueSaysIsCutOff)
{
    DownloadSite site;
    // The cap is twice the catalogue's size but never under 64 MiB.
    EXPECT_EQ(ambienceDownloadCap(DownloadSite::track("a", AmbienceBed::ambient, {}, 1000)), 64LL * 1024 * 1024);
    EXPECT_EQ(ambienceDownloadCap(DownloadSite::track("a", AmbienceBed::ambient, {}, 50LL * 1024 * 1024)),
              100LL * 1024 * 1024);
    // Twice 1000 bytes is far below the floor, so the cap is 64 MiB and this body passes it by 1
    // MiB. The route reads payload at each request and so serves the new one.
    site.payload = QByteArray(65 * 1024 * 1024, 'x');
    EXPECT_EQ(site.fetch(DownloadSite::track("sea", AmbienceBed::ambient, {}, 1000), "sea.m4a"),
              AmbienceDownloadError::network);
    EXPECT_TRUE(site.filesOnDisk().isEmpty());
}

TEST(AmbienceDownloads, NoLengthMeansNoProgressAndListingCountsIdsOnce)
{
    DownloadSite site;
    EXPECT_EQ(site.fetch(DownloadSite::track("chunked"), "chunked.m4a"), std::nullopt);
    EXPECT_TRUE(site.progress.isEmpty());
    EXPECT_EQ(site.fetch(DownloadSite::track("chunked", AmbienceBed::music), "chunked.m4a"), std::nullopt);
    // Stands for an interrupted download: its 5 bytes count towards the size, 1,000,005 in all,
    // but it adds no id. Clearing has to remove it as well, or the final size would be 5.
    QFile part(site.support.path() + "/ambience/ambient/left.m4a.part");
    ASSERT_TRUE(part.open(QIODevice::WriteOnly));
    part.write("12345");
    part.close();
    EXPECT_EQ(downloadedAmbienceIds(site.support.path()), QSet<QString>({"chunked"}));
    EXPECT_EQ(ambienceDownloadedBytes(site.support.path()), 2 * site.payload.size() + 5);
    clearAmbienceDownloads(site.support.path());
    EXPECT_TRUE(downloadedAmbienceIds(site.support.path()).isEmpty());
    EXPECT_EQ(ambienceDownloadedBytes(site.support.path()), 0);
}

}  // namespace
