/*
 * Runs the voice download manager against a fake HTTP server, a temporary data directory and the
 * real database registry. Archives are packed in memory, served on a route and described by a
 * catalogue model whose checksum and address lead the manager to them. A task from enqueue can end
 * while the install is still going, so the tests collect the progress signal and wait until a
 * voice's id shows up among the ended ones. What is left on disk, in the registry and in the
 * request counters is compared after that. The last test calls the manager's static rules directly
 * and needs no fixture.
 */
#include "core/database/app_database.h"
#include "core/database/database_service.h"
#include "core/network/http_client.h"
#include "core/state/app_scope.h"
#include "core/storage/app_paths.h"
#include "features/tts/data/installed_model_registry.h"
#include "features/tts/data/offline/espeak_data_resolver.h"
#include "features/tts/data/tts_model_download_manager.h"
#include "features/tts/data/tts_startup_reconciler.h"
#include "features/tts/voice_archive_support.h"
#include "support/await_task.h"
#include "support/fake_http_server.h"
#include "support/run_task.h"
#include "support/temp_data_dir.h"
#include "support/wait_until.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using Entry = ArchiveEntry;

// One manager, registry and server for each test. The manager holds on to the registry and the
// client, so both are declared before it and outlive it.
struct DownloadTest : ::testing::Test {
    TempDataDir data;
    ScopedAppScope scope;
    FakeHttpServer cdn;
    HttpClient client;
    std::unique_ptr<InstalledModelRegistry> registry;
    std::unique_ptr<TtsModelDownloadManager> manager;
    // Progress events for each voice id, in the order they were emitted. The lists are not cleared
    // between two requests for the same id.
    QHash<QString, QList<DownloadProgress>> events;
    QStringList finished; // ids in the order they ended
    // Counts the archive requests the voice routes answer. A request to a path without a route is
    // not counted, and dictionary requests have a counter of their own.
    int requests = 0;

    void SetUp() override
    {
        AppPaths::resetForTests();
        runTask(DatabaseService::instance().init());
        // The registry takes the open database, so init() has to have run to its end before this
        // line.
        registry = std::make_unique<InstalledModelRegistry>(DatabaseService::instance().db());
        manager = std::make_unique<TtsModelDownloadManager>(*registry, client);
        // The connection has no receiver object and therefore lasts as long as the manager. An id
        // goes into `finished` only on the three phases that end a run; the event is stored first,
        // so a test woken by `finished` finds the closing event in `events`.
        QObject::connect(manager.get(), &TtsModelDownloadManager::progress, [this](const QString &id, const DownloadProgress &e) {
            events[id] << e;
            if (e.phase == DownloadPhase::installed || e.phase == DownloadPhase::failed || e.phase == DownloadPhase::cancelled)
                finished << id;
        });
    }
    void TearDown() override
    {
        // `events` and `finished` are declared after the manager and would be destroyed before it.
        // Ending the manager here means that no late signal can write into them.
        manager.reset();
    }
    // Serves `bytes` at /voices/<file> and answers the catalogue voice for it.
    CatalogModel serve(const QString &id, const QString &file, const QByteArray &bytes, QString checksum = {})
    {
        // The bytes are captured by value, because the route is asked long after the caller's
        // temporary archive is gone.
        cdn.route("GET", "/voices/" + file, [this, bytes](const FakeHttpRequest &) {
            ++requests;
            return FakeHttpReply::text(bytes, 200, "application/octet-stream");
        });
        CatalogModel m;
        m.id = id;
        m.name = id;
        m.language = QStringLiteral("en-US");
        m.sizeMb = 1;
        m.url = cdn.origin() + "voices/" + file;
        // Without an explicit checksum the model carries the true one and the check passes; a test
        // that wants a mismatch hands in its own.
        m.checksumSha256 = checksum.isEmpty() ? sha256(bytes) : checksum;
        return m;
    }
    bool waitFor(const std::function<bool()> &done) { return waitUntil(done); }
    // Folds neighbouring equal phases into one, since a download may report progress many times:
    // downloading, downloading, verifying becomes downloading, verifying. A phase that came back
    // later would be listed again. An unknown id gives an empty list.
    QList<DownloadPhase> phases(const QString &id) const
    {
        QList<DownloadPhase> out;
        for (const DownloadProgress &e : events.value(id))
            if (out.isEmpty() || out.last() != e.phase)
                out << e.phase;
        return out;
    }
};

TEST_F(DownloadTest, AVoiceIsDownloadedCheckedUnpackedSafelyAndRegistered)
{
    // Two ordinary files among entries that must not be installed: paths that climb out with "..",
    // a symbolic link, a "._" companion file and a file outside the leading folder. The leading
    // "amy/" is dropped on unpacking, so amy/tokens.txt becomes tokens.txt.
    const QByteArray archive = tarGz({{"amy/", {}, Entry::dir},
                                      {"amy/tokens.txt", "a b c"},
                                      {"amy/model.onnx", QByteArray(2048, 'm')},
                                      {"amy/../../escape.txt", "out"},
                                      {"amy/pack/../../x", "out"},
                                      {"amy/link", "/etc/passwd", Entry::symlink},
                                      {"amy/._model.onnx", "mac"},
                                      {"top.txt", "not installed"}});
    // The catalogue's checksum in capitals still matches.
    CatalogModel amy = serve("amy", "amy.tar.gz", archive, sha256(archive).toUpper());
    runTask(manager->enqueue(amy));
    ASSERT_TRUE(waitFor([&] { return finished.contains("amy"); }));
    EXPECT_EQ(phases("amy"), (QList<DownloadPhase>{DownloadPhase::queued, DownloadPhase::downloading, DownloadPhase::verifying,
                                                   DownloadPhase::extracting, DownloadPhase::installed}));
    // The folder is named after the archive's checksum and not after the voice, which lets several
    // voices share one unpacked archive.
    const QString dir = ttsModelsDirPath() + "/" + sharedArchiveDirName(amy.checksumSha256);
    // Hidden entries are listed too; otherwise an unpacked ._model.onnx would go unnoticed.
    QStringList files = QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    files.sort();
    EXPECT_EQ(files, (QStringList{"model.onnx", "tokens.txt"}));
    EXPECT_FALSE(QFile::exists(ttsModelsDirPath() + "/escape.txt"));
    // Without its leading folder the entry reads pack/../../x, which resolves to one level above
    // the folder it is unpacked into.
    EXPECT_FALSE(QFile::exists(ttsModelsDirPath() + "/x"));
    EXPECT_TRUE(QDir(TtsStartupReconciler::downloadsDirPath()).entryList(QDir::Files).isEmpty()) << "the archive is deleted";
    const std::optional<InstalledModel> row = runTask(registry->get("amy"));
    ASSERT_TRUE(row.has_value());
    // The unpacked size and not the archive's: 2048 bytes of model and the 5 characters of "a b
    // c".
    EXPECT_EQ(row->sizeBytes, 2048 + 5);

    // Another speaker of the same archive is registered without a download.
    CatalogModel ben = amy;
    // Only the id differs. The checksum is the same, so the folder amy left behind serves ben as
    // well.
    ben.id = "ben";
    runTask(manager->enqueue(ben));
    ASSERT_TRUE(waitFor([&] { return finished.contains("ben"); }));
    EXPECT_EQ(phases("ben"), (QList<DownloadPhase>{DownloadPhase::queued, DownloadPhase::installed}));
    EXPECT_EQ(requests, 1);
    // An installed voice asked again is only reported.
    runTask(manager->enqueue(amy));
    EXPECT_EQ(events.value("amy").last().phase, DownloadPhase::installed);
    // Still the single request of the first run: neither ben nor the repeated amy reached the
    // server.
    EXPECT_EQ(requests, 1);
}

// The cases go through one manager in turn, so each one also shows that the failure before it did
// not block the queue.
TEST_F(DownloadTest, FailuresEndTheRunAndLeaveNothingBehind)
{
    const QByteArray good = tarGz({{"v/tokens.txt", "t"}, {"v/m.onnx", "m"}});
    struct Case {
        CatalogModel model;
        QString error;
    };
    // The first case fails at the checksum. The next three carry a correct one and get as far as
    // unpacking: a gzip archive under an .xz name, an archive with nothing left once the leading
    // folder is required, and one that grows too much.
    QList<Case> cases = {
        {serve("bad-sum", "a.tar.gz", good, QString(64, QLatin1Char('0'))), "Checksum mismatch"},
        {serve("xz", "b.tar.xz", good), "Extraction failed"},
        {serve("empty", "c.tar.gz", tarGz({{"v/", {}, Entry::dir}, {"top-only.txt", "x"}})), "Extraction failed"},
        // 1 MiB of zeros packs into a few KiB: more than ten times the archive is refused.
        {serve("bomb", "d.tar.gz", tarGz({{"v/zeros.bin", QByteArray(1 << 20, '\0')}})), "Extraction failed"},
        // The archive is not there: the client's words for it, not the request line.
        {[&] {
             // The model is first made like the others and then pointed at a path without a route,
             // which the server answers with 404.
             CatalogModel gone = serve("gone", "e.tar.gz", good);
             gone.url = cdn.origin() + "voices/not-here.tar.gz";
             return gone;
         }(),
         "The request returned an invalid status code of 404."},
    };
    for (const Case &c : cases) {
        runTask(manager->enqueue(c.model));
        ASSERT_TRUE(waitFor([&] { return finished.contains(c.model.id); })) << c.model.id.toStdString();
        const DownloadProgress last = events.value(c.model.id).last();
        EXPECT_EQ(last.phase, DownloadPhase::failed) << c.model.id.toStdString();
        // A missing error reads as an empty text here, so it shows up as a plain mismatch with the
        // case's id beside it.
        EXPECT_EQ(last.error.value_or(QString()), c.error) << c.model.id.toStdString();
        EXPECT_FALSE(runTask(registry->get(c.model.id)).has_value());
    }
    // There is no further wait before these two checks, so the clean-up must be done by the time
    // the failed phase has been seen. They stand after the loop and cover all five cases.
    EXPECT_TRUE(QDir(TtsStartupReconciler::downloadsDirPath()).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(QDir(ttsModelsDirPath()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty())
        << "no staging or half-unpacked directory stays";
}

TEST_F(DownloadTest, InstallsRunOneAtATimeInTheOrderAsked)
{
    const QList<QString> ids = {"a", "b", "c"};
    QList<CatalogModel> models;
    QList<QByteArray> archives;
    // Each archive holds its own id as token text, so the checksums differ and no voice can be
    // registered from another one's folder.
    for (const QString &id : ids) {
        archives << tarGz({{id + "/tokens.txt", id.toUtf8()}, {id + "/m.onnx", "m"}});
        models << serve(id, id + ".tar.gz", archives.last());
    }
    // a's archive takes a while, so it is still the one running when the others have been asked for. The route
    // replaces the one `serve` made (an added one came second and was never asked, so a finished at once and a
    // loaded machine could already be on b). It answers the very bytes whose checksum the catalogue gives: gzip
    // writes the time into its header, so the same files packed a second later fail the check.
    const QByteArray first = archives.first();
    cdn.replaceRoute("GET", "/voices/a.tar.gz", [&](const FakeHttpRequest &) {
        ++requests;
        FakeHttpReply reply = FakeHttpReply::text(first, 200, "application/octet-stream");
        // The two remaining enqueue calls and the look at activeId() have to fit into these two
        // seconds.
        reply.delayMs = 2000;
        return reply;
    });
    for (const CatalogModel &m : models)
        runTask(manager->enqueue(m));
    EXPECT_EQ(manager->activeId(), QStringLiteral("a"));
    runTask(manager->enqueue(models[1])); // already waiting: nothing more
    ASSERT_TRUE(waitFor([&] { return finished.size() == 3; }));
    EXPECT_EQ(finished, (QStringList{"a", "b", "c"}));
    // b reports that it is queued while a is still downloading, not only when its turn comes.
    EXPECT_EQ(events.value("b").first().phase, DownloadPhase::queued);
    EXPECT_EQ(runTask(registry->listInstalled()).size(), 3);
}

TEST_F(DownloadTest, AVoiceAskedForAsTheRunEndsWaitsBehindTheQueue)
{
    QList<CatalogModel> models;
    for (const QString &id : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")})
        models << serve(id, id + ".tar.gz", tarGz({{id + "/tokens.txt", id.toUtf8()}, {id + "/m.onnx", "m"}}));
    // c is asked for the moment a is installed, before the queue's b has been looked up again.
    QObject::connect(manager.get(), &TtsModelDownloadManager::progress, [&](const QString &id, const DownloadProgress &e) {
        // Runs inside the manager's own signal, so the enqueue is started and not waited for. The
        // fixture's handler was connected first and has already noted a as finished.
        if (id == "a" && e.phase == DownloadPhase::installed)
            manager->enqueue(models[2]);
    });
    runTask(manager->enqueue(models[0]));
    runTask(manager->enqueue(models[1]));
    ASSERT_TRUE(waitFor([&] { return finished.size() == 3; }));
    // If c took the place that a has just left, the order would be a, c, b.
    EXPECT_EQ(finished, (QStringList{"a", "b", "c"}));
}

// Three voices need the same dictionary: the first expects a wrong checksum, the second the right
// one, and the third finds the file in place.
TEST_F(DownloadTest, AVoicesDictionaryComesFirstAndIsChecked)
{
    // Shipped phoneme data of one file, so the resolver has a folder to add dictionaries to.
    QTemporaryDir bundle;
    QDir().mkpath(bundle.filePath("assets/tts/espeak-ng-data"));
    QFile shipped(bundle.filePath("assets/tts/espeak-ng-data/phontab"));
    ASSERT_TRUE(shipped.open(QIODevice::WriteOnly));
    shipped.write("p");
    shipped.close();
    // The manifest names the shipped files, one path on each line, and the resolver goes by it.
    QFile manifest(bundle.filePath("assets/tts/asset_manifest.txt"));
    ASSERT_TRUE(manifest.open(QIODevice::WriteOnly));
    manifest.write("assets/tts/espeak-ng-data/phontab\n");
    manifest.close();
    EspeakDataResolver espeak(bundle.path(), AppPaths::documentsPath());
    manager->setEspeakResolver(&espeak);

    int dictRequests = 0;
    const QByteArray dictBytes("yue dictionary");
    cdn.route("GET", "/dicts/yue", [&](const FakeHttpRequest &) {
        ++dictRequests;
        return FakeHttpReply::text(dictBytes, 200, "application/octet-stream");
    });
    const QByteArray archive = tarGz({{"v/tokens.txt", "t"}, {"v/m.onnx", "m"}});
    CatalogModel wrong = serve("wrong", "w.tar.gz", archive);
    // A checksum of the proper length that does not fit the bytes, so the dictionary is fetched
    // and then refused.
    wrong.espeakDict = EspeakDict{"yue", cdn.origin() + "dicts/yue", QString(64, QLatin1Char('a')), 1};
    runTask(manager->enqueue(wrong));
    ASSERT_TRUE(waitFor([&] { return finished.contains("wrong"); }));
    // The dictionary's failure ends the whole run, and its own message follows the prefix.
    EXPECT_EQ(events.value("wrong").last().error.value_or(QString()),
              QStringLiteral("Language data download failed: Bad state: dict checksum mismatch"));
    EXPECT_EQ(requests, 0) << "no archive fetched";

    CatalogModel right = serve("right", "r.tar.gz", archive);
    // As with archives, a checksum in capitals matches.
    right.espeakDict = EspeakDict{"yue", cdn.origin() + "dicts/yue", sha256(dictBytes).toUpper(), 1};
    runTask(manager->enqueue(right));
    ASSERT_TRUE(waitFor([&] { return finished.contains("right"); }));
    EXPECT_EQ(events.value("right").last().phase, DownloadPhase::installed);
    QFile installed(AppPaths::documentsPath() + "/espeak-ng-data/yue_dict");
    ASSERT_TRUE(installed.open(QIODevice::ReadOnly));
    EXPECT_EQ(installed.readAll(), dictBytes);

    // Present now: the next voice needing it skips the step.
    CatalogModel again = serve("again", "g.tar.gz", tarGz({{"v/tokens.txt", "u"}, {"v/m.onnx", "n"}}));
    // This archive's contents differ from right's, so its checksum does too and the voice cannot
    // simply be registered from right's folder.
    again.espeakDict = right.espeakDict;
    runTask(manager->enqueue(again));
    ASSERT_TRUE(waitFor([&] { return finished.contains("again"); }));
    // One request for wrong and one for right; again added none.
    EXPECT_EQ(dictRequests, 2);
    // The resolver is a local and is gone before TearDown destroys the manager, so the manager has
    // to let go of the pointer first.
    manager->setEspeakResolver(nullptr);
}

TEST(DownloadRules, ArchiveNamesAndLimits)
{
    CatalogModel m;
    m.id = "amy";
    m.url = "https://cdn.example/voices/amy%20low.tar.bz2";
    // The name is the last part of the address with its percent codes decoded: %20 turns into a
    // space.
    EXPECT_EQ(TtsModelDownloadManager::archiveFileName(m), QStringLiteral("amy low.tar.bz2"));
    // Decoded, the last parts are "..", nothing at all and a name with a backslash. None of them
    // may become a file name, so the voice's id with .tar.bz2 is used.
    for (const char *url : {"https://cdn.example/voices/%2E%2E", "https://cdn.example/voices/", "https://cdn.example/a%5Cb"}) {
        m.url = QString::fromLatin1(url);
        EXPECT_EQ(TtsModelDownloadManager::archiveFileName(m), QStringLiteral("amy.tar.bz2")) << url;
    }
    m.sizeMb = 10;
    // A small voice gets 64 MiB, well above its listed 10, while one of 100 gets 200 MiB, twice
    // its size.
    EXPECT_EQ(TtsModelDownloadManager::downloadCap(m), 64LL * 1048576);
    m.sizeMb = 100;
    EXPECT_EQ(TtsModelDownloadManager::downloadCap(m), 200LL * 1048576);
    // A total of 0 gives 0.0 instead of a division by zero; 150 of 100 bytes is held at 1.0.
    EXPECT_DOUBLE_EQ((DownloadProgress{DownloadPhase::downloading, 50, 0, {}}).progressFraction(), 0.0);
    EXPECT_DOUBLE_EQ((DownloadProgress{DownloadPhase::downloading, 150, 100, {}}).progressFraction(), 1.0);
}

} // namespace
