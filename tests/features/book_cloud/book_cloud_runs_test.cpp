/*
 * Runs the book cloud's client, uploader, downloader, restorer and service against a fake HTTP
 * service, a real temporary database and a clock the tests move by hand. CloudRig joins these
 * pieces, and the uploader and downloader rigs add callbacks that record what the run did. Waits
 * on the clock pass only when a test drives a task or advances the time, whereas socket traffic
 * takes real time and is awaited by processing events. Account state, network probes and catalogue
 * hooks are process-wide, so tests that end with such a change undo it. The order of members in
 * the rigs matters, because later ones refer to earlier ones.
 */
#include "book_cloud_fixture.h"

#include "core/logging/log.h"
#include "core/network/connectivity_guard.h"
#include "core/network/http_client.h"
#include "core/state/app_scope.h"
#include "features/auth/domain/account_state.h"
#include "features/book_cloud/data/book_archive.h"
#include "features/book_cloud/data/book_cloud_client.h"
#include "features/book_cloud/data/book_cloud_runs.h"
#include "features/book_cloud/presentation/book_cloud_service.h"
#include "features/book_cloud/presentation/book_cloud_views.h"
#include "features/books/domain/remote_shelf.h"
#include "features/reader/presentation/providers/reader_prefs_notifier.h"
#include "support/fake_book_cloud_service.h"
#include "support/fake_clock.h"
#include "support/fake_clock_drive.h"
#include "support/wait_until.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QScopeGuard>

#include <sys/stat.h>

namespace {

// An installation, a fake clock and a client of the book cloud stand-in.
struct CloudRig
{
    // Comes first so that it is destroyed last: it owns the clock, which the members below may use
    // until they are gone.
    ScopedAppScope scope;
    // Not owned; it stays valid as long as the scope keeps the clock it was given.
    FakeClock *clock = nullptr;
    CloudInstall lib;
    FakeBookCloudService service;
    std::unique_ptr<HttpClient> api;
    // Built on a reference to api, so it is declared after it and destroyed before it.
    std::unique_ptr<BookCloudClient> client;

    CloudRig()
    {
        auto fake = std::make_unique<FakeClock>(QDateTime::currentDateTimeUtc());
        // The raw pointer is taken before ownership moves into the scope. The database and the
        // fake service already exist here, since members are initialised before the constructor
        // body runs.
        clock = fake.get();
        scope.scope().set<Clock>(std::move(fake));
        BaseOptions options;
        options.baseUrl = service.apiBase();
        options.headers.set(QStringLiteral("Authorization"), QStringLiteral("Bearer account-token"));
        options.receiveTimeout = std::chrono::seconds(5);
        api = std::make_unique<HttpClient>(options);
        client = std::make_unique<BookCloudClient>(*api);
    }

    // Runs the task, letting every wait on the fake clock pass.
    template <class T>
    TaskOutcome<T> drive(QCoro::Task<T> task)
    {
        return driveOnFakeClock(*clock, std::move(task));
    }
    // Handles events that are already pending and does not move the fake clock. A round with
    // nothing pending returns at once, so tests that depend on socket or database work follow it
    // with settleUntil.
    void settle(int rounds = 30)
    {
        for (int i = 0; i < rounds; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    void advance(int seconds)
    {
        // Moves the clock first and then processes events, so that whatever became due can run
        // before the caller checks.
        clock->advance(std::chrono::seconds(seconds));
        settle();
    }
    QString writeFile(const QString &name, qint64 size)
    {
        QFile file(lib.path(name));
        file.open(QIODevice::WriteOnly);
        // Mostly zeros, with a changing byte every 997 positions so that stretches of the file
        // differ. In a file of 1000 bytes, offset 997 holds 1; the value wraps once it no longer
        // fits a char.
        QByteArray bytes(size, '\0');
        for (qint64 i = 0; i < size; i += 997)
            bytes[i] = char(i / 997);
        file.write(bytes);
        return file.fileName();
    }
    int storageRequests() { return service.storage().requestCount(); }
};

// A local eligible book row without files (the uploader's packing is replaced in its tests).
UserBooksCompanion eligibleRow(const QString &key, int daysAgoRead)
{
    // Hashes and revisions are derived from the key, so a test can write down the matching cloud
    // record by hand. A smaller daysAgoRead means a more recent reading, which decides the upload
    // order.
    UserBooksCompanion row = UserBooksCompanion::insert(key, key.toUpper(), QStringLiteral("txt"), QDateTime::currentDateTime().addDays(-30));
    row.source = QStringLiteral("local");
    row.contentSha = QStringLiteral("sha-") + key;
    row.textRev = QStringLiteral("rev-") + key;
    row.lastReadAt = QDateTime::currentDateTime().addDays(-daysAgoRead);
    return row;
}

} // namespace

TEST(BookCloudClient, UploadsInNumberedPartsWithoutTheAccountToken)
{
    // The file needs three parts. The first round offers exactly three addresses and the second
    // offers five, so surplus addresses must be left unused.
    for (int addresses : {3, 5}) {
        CloudRig rig;
        rig.service.multipartFrom = 1;
        rig.service.partSize = 4'194'304;
        rig.service.partAddresses = addresses;
        const QString archive = rig.writeFile("big.ondrelbook", 10'000'000);
        const BookCloudFile file = rig.drive(rig.client->upload("local-1", QStringLiteral("sha"), archive, QStringLiteral("rev"))).value.value();
        EXPECT_EQ(file.status, QStringLiteral("ready"));
        EXPECT_EQ(file.bytes, 10'000'000);
        // Two full parts take 8,388,608 of the 10,000,000 bytes, which leaves 1,611,392 for the
        // third.
        EXPECT_EQ(rig.service.partSizesReceived, (QList<qint64>{4'194'304, 4'194'304, 1'611'392})) << addresses;
        EXPECT_EQ(rig.service.partNumbers, (QList<int>{1, 2, 3}));
        EXPECT_EQ(rig.service.initBodies.first().value("text_rev").toString(), QStringLiteral("rev"));
        // The account token belongs to the service alone. Requests to storage must go out without
        // it, yet still carry the extra header that came with the upload.
        for (const FakeHttpRequest &request : rig.service.storage().requests()) {
            EXPECT_FALSE(request.hasHeader("authorization"));
            EXPECT_EQ(request.header("x-amz-meta-book"), QByteArray("1"));
        }
        EXPECT_EQ(rig.service.api().requests().first().header("authorization"), QByteArray("Bearer account-token"));
        // The bodies carry their members in the order the service reads them.
        int completes = 0;
        // The raw text is compared because a parsed QJsonObject sorts its keys and would hide the
        // order. In the parts list "n" has to precede "etag", which sorted keys would turn round.
        // Only the beginning is checked, as the etag itself varies.
        for (const FakeHttpRequest &request : rig.service.api().requests()) {
            if (request.path.endsWith(QLatin1String("/upload-init")))
                EXPECT_TRUE(request.body.startsWith(R"({"book_key":"local-1","bytes":10000000,"content_sha":"sha","text_rev":"rev"})"))
                    << request.body.toStdString();
            if (request.path.endsWith(QLatin1String("/upload-complete"))) {
                ++completes;
                EXPECT_TRUE(request.body.startsWith(R"({"book_key":"local-1","parts":[{"n":1,"etag":)")) << request.body.toStdString();
            }
        }
        // Without this count the test would also pass if no completing request had been sent,
        // since the check inside the loop would never run.
        EXPECT_EQ(completes, 1);
    }
}

TEST(BookCloudClient, AnswersAndFailuresOfTheService)
{
    CloudRig rig;
    const QString archive = rig.writeFile("small.ondrelbook", 1000);

    // Already held: nothing is sent to storage.
    rig.service.apiAnswer = [](const FakeHttpRequest &r) -> std::optional<FakeHttpReply> {
        // Overrides this one path only; for other requests nullopt means that this hook has no
        // answer.
        if (r.path == u"/books/cloud/upload-init")
            return FakeHttpReply::json(QJsonObject{{"exists", true}});
        return std::nullopt;
    };
    const BookCloudFile held = rig.drive(rig.client->upload("local-1", std::nullopt, archive, std::nullopt)).value.value();
    // The answer says only that the copy exists, so the size of 1000 has to come from the local
    // archive.
    EXPECT_EQ(held, (BookCloudFile{"local-1", "", "", 1000, "ready"}));
    EXPECT_EQ(rig.storageRequests(), 0);

    struct Case
    {
        const char *name;
        FakeHttpReply reply;
        BookCloudErrorKind kind;
        QString message;
    };
    // Both 413 answers share a status and are told apart by the code inside "detail": with
    // quota_exceeded the account is full, with plain text the book is too large. The last case
    // sets no error status; the client itself must reject an answer that gives it nowhere to send
    // the bytes.
    const QList<Case> cases{
        {"quota", FakeHttpReply::json(QJsonObject{{"detail", QJsonObject{{"code", "quota_exceeded"}}}}, 413), BookCloudErrorKind::quotaExceeded, "HTTP 413 quota_exceeded"},
        {"too large", FakeHttpReply::json(QJsonObject{{"detail", "too big"}}, 413), BookCloudErrorKind::bookTooLarge, "HTTP 413"},
        {"busy", FakeHttpReply::json(QJsonObject{}, 409), BookCloudErrorKind::busy, "HTTP 409"},
        {"off", FakeHttpReply::empty(503), BookCloudErrorKind::disabled, "HTTP 503"},
        {"signed out", FakeHttpReply::empty(401), BookCloudErrorKind::unauthorized, "HTTP 401"},
        {"no parts", FakeHttpReply::json(QJsonObject{{"part_size", 5}, {"part_urls", QJsonArray{}}}), BookCloudErrorKind::unknown, "neither a put url nor parts"},
    };
    for (const Case &c : cases) {
        // Capturing by reference works because the element lives in cases, which outlasts the loop
        // and the hook's use.
        rig.service.apiAnswer = [&c](const FakeHttpRequest &r) -> std::optional<FakeHttpReply> {
            if (r.path == u"/books/cloud/upload-init")
                return c.reply;
            return std::nullopt;
        };
        const std::optional<BookCloudException> failure = rig.drive(rig.client->upload("local-1", std::nullopt, archive, std::nullopt)).errorAs<BookCloudException>();
        // Stops here if the upload did not fail with this exception type, since the next lines
        // dereference the optional.
        ASSERT_TRUE(failure) << c.name;
        EXPECT_EQ(failure->kind(), c.kind) << c.name;
        EXPECT_EQ(failure->message(), c.message) << c.name;
    }
    // The counter runs from the start of the test, so this covers the held copy and all the
    // failures together.
    EXPECT_EQ(rig.storageRequests(), 0);
    // Status 0 stands for no HTTP answer at all: it maps to the network kind and is printed as
    // "null", not as a number.
    EXPECT_EQ(bookCloudApiError(0, std::nullopt).toString(), QStringLiteral("BookCloudException(network: HTTP null)"));

    // No address to download from: no file; a copy already gone deletes fine; keys are one encoded segment.
    rig.service.apiAnswer = [](const FakeHttpRequest &r) -> std::optional<FakeHttpReply> {
        if (r.path.endsWith(u"/download"))
            return FakeHttpReply::json(QJsonObject{{"url", QJsonValue::Null}});
        return std::nullopt;
    };
    const QString target = rig.lib.path("dl.ondrelbook");
    const std::optional<BookCloudException> noUrl = rig.drive(rig.client->download("local-1", target, {})).errorAs<BookCloudException>();
    ASSERT_TRUE(noUrl);
    EXPECT_EQ(noUrl->toString(), QStringLiteral("BookCloudException(unknown: no url)"));
    // A failed download must not leave an empty or partial file at the target path.
    EXPECT_FALSE(QFileInfo::exists(target));
    // Drops the hook, so the deletion below is answered by the fake service, which holds no copy
    // under that key.
    rig.service.apiAnswer = {};
    EXPECT_TRUE(rig.drive(rig.client->remove("gone/key?")).ok());
    // Left as it is, the slash would split the key into two path segments and the question mark
    // would start a query; encoded, they become %2F and %3F.
    EXPECT_EQ(rig.service.apiCalls("DELETE", "/books/cloud/gone%2Fkey%3F"), 1);

    // An empty listing answer is an enabled cloud without files.
    rig.service.apiAnswer = [](const FakeHttpRequest &) -> std::optional<FakeHttpReply> { return FakeHttpReply::empty(200); };
    // A success with no body must not be treated as a parsing failure; the listing falls back to
    // its defaults.
    const BookCloudListing empty = rig.drive(rig.client->list()).value.value();
    EXPECT_TRUE(empty.enabled);
    EXPECT_EQ(empty.usedBytes, 0);
    EXPECT_TRUE(empty.files.isEmpty());
}

namespace {

// An uploader over the rig whose packing writes an archive of a chosen size per book.
struct UploaderRig : CloudRig
{
    // The dependencies read these fields through this on each call, so a test can change them
    // after construction or even during a run. The rig must therefore stay where it was built.
    bool allowed = true;
    QSet<QString> excluded;
    QHash<QString, qint64> archiveSizes;
    QStringList packed;
    int uploadedCallbacks = 0;
    std::function<void(const QString &)> onPack;
    // Declared last so that it is destroyed first, while the fields its callbacks use still exist.
    std::unique_ptr<BookCloudUploader> uploader;

    UploaderRig()
    {
        BookCloudUploader::Deps deps;
        deps.allowed = [this] { return allowed; };
        deps.client = client.get();
        deps.db = lib.db.get();
        deps.excluded = [this]() -> QCoro::Task<QSet<QString>> { co_return QSet<QString>(excluded); };
        deps.networkAllowed = []() -> QCoro::Task<bool> { co_return true; };
        // Takes the place of real packing, so the rows need no book files. The key is recorded
        // before anything is written, which makes packed the order in which books were attempted.
        // The onPack hook runs at that point too, letting a test change the conditions in the
        // middle of a book. Without a chosen size the archive has 100 bytes.
        deps.pack = [this](UserBookLocal row, QList<BookSectionLocal>, QString target) -> QCoro::Task<QString> {
            packed << row.bookKey;
            if (onPack)
                onPack(row.bookKey);
            QFile file(target);
            file.open(QIODevice::WriteOnly);
            file.write(QByteArray(archiveSizes.value(row.bookKey, 100), 'z'));
            co_return target;
        };
        deps.tempDir = [this] { return lib.path("transit"); };
        deps.onUploaded = [this] { ++uploadedCallbacks; };
        uploader = std::make_unique<BookCloudUploader>(std::move(deps));
    }
    BookCloudRunResult run() { return drive(uploader->run()).value.value(); }
    // Hidden entries count as well, so a leftover temporary file with a leading dot would be
    // noticed.
    bool transitEmpty() const { return QDir(lib.path("transit")).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot); }
};

} // namespace

TEST(BookCloudUploader, StopsAtTheQuotaBeforeTheBookThatWouldNotFit)
{
    UploaderRig rig;
    rig.service.usedBytes = 900;
    rig.service.quotaBytes = 1000;
    rig.lib.insertBook(eligibleRow("local-a", 1));
    rig.lib.insertBook(eligibleRow("local-b", 2));
    // The book read last goes first: 900 + 60 = 960 fits in 1000, but 960 + 50 = 1010 does not.
    rig.archiveSizes = {{"local-a", 60}, {"local-b", 50}};
    QList<BookCloudUploadProgress> seen;
    QObject::connect(rig.uploader.get(), &BookCloudUploader::progressChanged, [&] { seen << rig.uploader->progress(); });

    EXPECT_EQ(rig.run(), (BookCloudRunResult{BookCloudRunOutcome::stopped, 1, BookCloudErrorKind::quotaExceeded}));
    EXPECT_EQ(rig.service.copies.keys(), QStringList{"local-a"});
    EXPECT_EQ(rig.service.copies["local-a"].record.value("content_sha").toString(), QStringLiteral("sha-local-a"));
    // One opening request for two books shows that the second was stopped by the uploader's own
    // sum and not by a refusal from the service.
    EXPECT_EQ(rig.service.initBodies.size(), 1);
    EXPECT_EQ(rig.uploadedCallbacks, 1);
    // Progress goes from 0 of 2 to 1 of 2 and then back to idle, even though the run stopped
    // early.
    EXPECT_EQ(seen, (QList<BookCloudUploadProgress>{{true, 0, 2}, {true, 1, 2}, {false, 0, 0}}));
    EXPECT_TRUE(rig.transitEmpty());
    // The archives hold the user's books, so the transit folder must be open to its owner only.
    // The stat call also proves that the folder is there, which an emptiness check alone would
    // not.
    struct stat info{};
    ASSERT_EQ(::stat(QFile::encodeName(rig.lib.path("transit")).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST(BookCloudUploader, UploadsOnlyTheBooksThatStillNeedACopy)
{
    UploaderRig rig;
    // The key's length serves as the days since reading: local-new has 9 and local-same 10, which
    // fixes the order expected below.
    for (const char *key : {"local-ready", "local-same", "local-other", "local-excluded", "local-new"})
        rig.lib.insertBook(eligibleRow(key, int(strlen(key))));
    // This book and the next are each unfit for one reason: the first came from a catalogue, the
    // second has no text revision.
    UserBooksCompanion catalog = eligibleRow("local-catalog", 1);
    catalog.origin = QStringLiteral("catalog");
    rig.lib.insertBook(catalog);
    UserBooksCompanion unrevised = eligibleRow("local-norev", 1);
    unrevised.textRev = std::nullopt;
    rig.lib.insertBook(unrevised);
    // Three states of an existing copy: a ready one needs nothing, a pending one with the same
    // hash and revision is uploaded again, and a pending one with another hash is left alone.
    rig.service.addCopy("local-ready", "x", "ready", "sha-local-ready", "rev-local-ready");
    rig.service.addCopy("local-same", "x", "pending", "sha-local-same", "rev-local-same");
    rig.service.addCopy("local-other", "x", "pending", "sha-changed", "rev-local-other");
    rig.excluded = {"local-excluded"};

    EXPECT_EQ(rig.run(), (BookCloudRunResult{BookCloudRunOutcome::finished, 2, std::nullopt}));
    EXPECT_EQ(rig.packed, (QStringList{"local-new", "local-same"})); // most recently read first
    EXPECT_EQ(rig.service.copies["local-same"].record.value("status").toString(), QStringLiteral("ready"));
    // The copy with the differing hash stays pending, so the run neither completed nor replaced
    // it.
    EXPECT_EQ(rig.service.copies["local-other"].record.value("status").toString(), QStringLiteral("pending"));

    // Nothing left to do: no progress, no refresh.
    rig.uploadedCallbacks = 0;
    bool progressed = false;
    // Connected only now, so the signals of the first run do not count.
    QObject::connect(rig.uploader.get(), &BookCloudUploader::progressChanged, [&] { progressed = true; });
    EXPECT_EQ(rig.run(), (BookCloudRunResult{BookCloudRunOutcome::finished, 0, std::nullopt}));
    EXPECT_FALSE(progressed);
    EXPECT_EQ(rig.uploadedCallbacks, 0);

    // Too large for the service: passed over and not tried again by this uploader.
    rig.lib.insertBook(eligibleRow("local-huge", 0));
    rig.archiveSizes["local-huge"] = 5000;
    rig.service.maxBookBytes = 4000;
    EXPECT_EQ(rig.run().uploaded, 0);
    EXPECT_TRUE(rig.uploader->skipped().contains("local-huge"));
    rig.service.maxBookBytes = 0;
    // The uploader remembers the key in skipped, so the next run leaves the book out before
    // packing. Clearing the list first is what makes an empty one meaningful here.
    rig.packed.clear();
    EXPECT_EQ(rig.run().uploaded, 0);
    EXPECT_TRUE(rig.packed.isEmpty());
    EXPECT_TRUE(rig.transitEmpty());
}

TEST(BookCloudUploader, SchedulesDebounceAndASignOutEndsTheRun)
{
    UploaderRig rig;
    rig.lib.insertBook(eligibleRow("local-a", 1));
    rig.lib.insertBook(eligibleRow("local-b", 2));
    // Requests come at 0, 10 and 20 seconds, and the clock stands at 30 after the loop. Had the
    // first request kept its own timer, a run would already have started by then.
    for (int i = 0; i < 3; ++i) {
        rig.uploader->schedule();
        rig.advance(10);
    }
    // This reaches 49 seconds, 29 after the last request, and nothing has been listed; one more
    // second completes the wait of 30.
    rig.advance(19);
    EXPECT_EQ(rig.service.apiCalls("GET", "/books/cloud"), 0);
    rig.advance(1);
    const auto listed = [&] { return rig.service.apiCalls("GET", "/books/cloud"); };
    QElapsedTimer timer;
    timer.start();
    // The upload now depends on socket traffic, so the loop is bounded by ten seconds of real time
    // and not by the fake clock.
    while (rig.service.copies.size() < 2 && timer.elapsed() < 10000)
        rig.settle(1);
        // Runs once after the loop has ended, giving the listing count time to settle.
        settleUntil([&] { return listed() == 1; });
    EXPECT_EQ(listed(), 1);
    EXPECT_EQ(rig.service.copies.size(), 2);

    // Signed out while the first book is packed: the run ends before the next one.
    UploaderRig second;
    second.lib.insertBook(eligibleRow("local-a", 1));
    second.lib.insertBook(eligibleRow("local-b", 2));
    // Permission is withdrawn while the first book is being packed. That book is still finished
    // and counted, and the check before the second one ends the run.
    second.onPack = [&](const QString &) { second.allowed = false; };
    EXPECT_EQ(second.run(), (BookCloudRunResult{BookCloudRunOutcome::notAllowed, 1, std::nullopt}));
    EXPECT_EQ(second.uploadedCallbacks, 1);

    // Two runs asked together share one.
    UploaderRig third;
    third.lib.insertBook(eligibleRow("local-a", 1));
    // Both calls are made before either task is driven, so the second finds the first still in
    // progress. Each caller gets the full result, while the single listing shows that the work was
    // done once.
    auto one = third.uploader->run();
    auto two = third.uploader->run();
    EXPECT_EQ(third.drive(std::move(one)).value->uploaded, 1);
    EXPECT_EQ(third.drive(std::move(two)).value->uploaded, 1);
    EXPECT_EQ(third.service.apiCalls("GET", "/books/cloud"), 1);
}

namespace {

// A downloader whose restoring step only records keys unless a test replaces it. No book row is
// written by default, so the remote books stay waiting after a pass.
struct DownloaderRig : CloudRig
{
    bool allowed = true;
    int networkTests = 0;
    int afterDownloads = 0;
    QStringList restored;
    std::function<QCoro::Task<>(QString, std::function<void(double)>)> restore;
    std::unique_ptr<BookCloudDownloader> downloader;

    DownloaderRig()
    {
        // A coroutine lambda keeps its captures in the lambda object, so do not assign a new
        // restore while a call to the old one is still suspended.
        restore = [this](QString key, std::function<void(double)>) -> QCoro::Task<> {
            restored << key;
            co_return;
        };
        BookCloudDownloader::Deps deps;
        deps.allowed = [this] { return allowed; };
        deps.client = client.get();
        deps.db = lib.db.get();
        // Counted so that a test can show that a pass with nothing to fetch does not even ask
        // about the network.
        deps.networkAllowed = [this]() -> QCoro::Task<bool> {
            ++networkTests;
            co_return true;
        };
        deps.afterDownloads = [this] { ++afterDownloads; };
        // Goes through the restore field at call time, so replacing that field later takes effect
        // without rebuilding the downloader.
        deps.restore = [this](QString key, std::function<void(double)> progress) { return restore(std::move(key), std::move(progress)); };
        downloader = std::make_unique<BookCloudDownloader>(std::move(deps));
    }
    void addRemote(const QString &key, int daysAgoAdded, const QString &origin = QStringLiteral("file"))
    {
        // A smaller daysAgoAdded means a newer book, and passes take the newest first.
        RemoteBooksCompanion row = RemoteBooksCompanion::insert(key, key, QDateTime::currentDateTime().addDays(-daysAgoAdded), QDateTime::currentDateTime());
        row.origin = origin;
        lib.insertRemote(row);
    }
};

} // namespace

TEST(BookCloudDownloader, APassFetchesOnlyReadyBooksStillWaiting)
{
    DownloaderRig rig;
    // With an empty table the pass ends early: it finishes without a network test and without a
    // request.
    EXPECT_EQ(rig.drive(rig.downloader->run()).value, BookCloudDownloadOutcome::finished);
    EXPECT_EQ(rig.networkTests, 0);
    EXPECT_EQ(rig.service.api().requestCount(), 0);

    rig.addRemote("local-r1", 3);
    rig.addRemote("local-r2", 1);
    rig.addRemote("local-r3", 2);
    // The next three must be left out, each for its own reason: the copy is still pending, the
    // book comes from a catalogue, or it is already in the local library.
    rig.addRemote("local-pending", 1);
    rig.addRemote("local-catalog", 1, "catalog");
    rig.addRemote("local-here", 1);
    rig.lib.insertBook(eligibleRow("local-here", 1));
    for (const char *key : {"local-r1", "local-r2", "local-r3", "local-catalog", "local-here"})
        rig.service.addCopy(key, "x");
    rig.service.addCopy("local-pending", "x", "pending");

    EXPECT_EQ(rig.drive(rig.downloader->run()).value, BookCloudDownloadOutcome::finished);
    EXPECT_EQ(rig.restored, (QStringList{"local-r2", "local-r3", "local-r1"})); // newest added first
    EXPECT_EQ(rig.afterDownloads, 1);

    // A missing copy skips the book; any other service failure ends the pass.
    rig.restored.clear();
    rig.afterDownloads = 0;
    // The earlier pass wrote no book rows, so the same three are waiting again. The first is
    // missing and is skipped, the second is rate limited and ends the pass, and local-r1 is never
    // reached.
    rig.restore = [&rig](QString key, std::function<void(double)>) -> QCoro::Task<> {
        rig.restored << key;
        if (key == u"local-r2")
            throw BookCloudException(BookCloudErrorKind::notFound, "HTTP 404");
        throw BookCloudException(BookCloudErrorKind::rateLimited, "HTTP 429");
        // Never reached, but it makes the lambda a coroutine. Without it the exception would leave
        // the call itself and not travel through the returned task.
        co_return;
    };
    EXPECT_EQ(rig.drive(rig.downloader->run()).value, BookCloudDownloadOutcome::stopped);
    EXPECT_EQ(rig.restored, (QStringList{"local-r2", "local-r3"}));
    // No book came through, so no follow-up pull is requested.
    EXPECT_EQ(rig.afterDownloads, 0);
    EXPECT_TRUE(rig.downloader->progress().isEmpty());

    rig.allowed = false;
    EXPECT_EQ(rig.drive(rig.downloader->run()).value, BookCloudDownloadOutcome::notAllowed);
}

TEST(BookCloudDownloader, ASingleDownloadPublishesItsProgressAndIsShared)
{
    DownloaderRig rig;
    std::function<void(double)> report;
    bool release = false;
    bool fail = false;
    int calls = 0;
    // Holds the download open until release is set, waiting on the fake clock, and hands the
    // progress callback to the test so that it can report fractions itself.
    rig.restore = [&](QString, std::function<void(double)> progress) -> QCoro::Task<> {
        ++calls;
        report = progress;
        while (!release) {
            auto wait = AppScope::instance().clock().delay(std::chrono::seconds(1));
            co_await std::move(wait);
        }
        if (fail)
            throw BookArchiveException(BookArchiveErrorKind::corrupt, "broken");
    };
    // Neither task is driven yet, and settle does not move the clock, so both stay in flight while
    // the progress is examined.
    auto first = rig.downloader->download("local-1");
    auto second = rig.downloader->download("local-1");
    rig.settle();
    settleUntil([&] { return rig.downloader->isDownloading("local-1"); });
    ASSERT_TRUE(rig.downloader->isDownloading("local-1"));
    // Before the first report the fraction is unknown. A key that is absent would give the same
    // nullopt, which is why isDownloading is checked first.
    EXPECT_EQ(rig.downloader->progress().value("local-1"), std::nullopt);
    report(0.424);
    EXPECT_EQ(rig.downloader->progress().value("local-1"), 0.424);
    // Values above 1 are capped, so 1.7 is published as 1.0.
    report(1.7);
    EXPECT_EQ(rig.downloader->progress().value("local-1"), 1.0);
    release = true;
    EXPECT_TRUE(rig.drive(std::move(first)).ok());
    EXPECT_TRUE(rig.drive(std::move(second)).ok());
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(rig.downloader->isDownloading("local-1"));
    EXPECT_EQ(rig.afterDownloads, 1); // outside a pass the download asks for the pull itself

    // The release flag is still set, so this restore skips the waiting loop and throws straight
    // away.
    fail = true;
    const TaskOutcome<void> failed = rig.drive(rig.downloader->download("local-2"));
    EXPECT_TRUE(failed.errorAs<BookArchiveException>());
    EXPECT_TRUE(rig.downloader->progress().isEmpty());
    // Still the count from the successful download: a failed one asks for no pull and leaves no
    // progress entry behind.
    EXPECT_EQ(rig.afterDownloads, 1);
}

TEST(BookCloudRestorer, BringsABookBackAndLeavesNothingInTransit)
{
    CloudInstall source;
    source.addImportedBook("local-7f3a");
    const QString archive = source.path("a.ondrelbook");
    // The archive is packed before the second installation exists, because building that one moves
    // the books root away from the source's files.
    runTask(packBookArchive(*source.book("local-7f3a"), archive, source.sections("local-7f3a")));
    QFile file(archive);
    file.open(QIODevice::ReadOnly);
    const QByteArray bytes = file.readAll();

    CloudRig rig;
    // From here on restored files belong to the receiving installation, whose database has no row
    // for this book yet.
    rig.lib.activate();
    rig.service.addCopy("local-7f3a", bytes);
    BookCloudRestorer restorer(*rig.lib.db, *rig.client, [&rig] { return rig.lib.path("transit"); });
    QList<double> fractions;
    std::function<void(double)> onProgress = [&](double f) { fractions << f; };
    EXPECT_TRUE(rig.drive(restorer.restore("local-7f3a", onProgress)).ok());
    EXPECT_EQ(rig.lib.book("local-7f3a")->title, QStringLiteral("The Glass Orchard"));
    ASSERT_FALSE(fractions.isEmpty());
    // The last reported fraction must be exactly 1, so that a progress display does not stop short
    // of the end.
    EXPECT_EQ(fractions.last(), 1.0);
    EXPECT_TRUE(QDir(rig.lib.path("transit")).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));

    const std::optional<BookCloudException> missing = rig.drive(restorer.restore("local-none")).errorAs<BookCloudException>();
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->kind(), BookCloudErrorKind::notFound);
    // The transit folder has to be empty after a failure as well, not just after a successful
    // restore.
    EXPECT_TRUE(QDir(rig.lib.path("transit")).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

TEST(BookCloudPullDebouncer, ABurstGivesOnePullThreeSecondsAfterTheLast)
{
    CloudRig rig;
    int pulls = 0;
    BookCloudPullDebouncer debouncer([&pulls]() -> QCoro::Task<> {
        ++pulls;
        co_return;
    });
    // Calls come at 0, 2 and 4 seconds and the clock ends at 6, only two seconds after the last
    // one. A pull timed from the first call would have run at 3.
    for (int i = 0; i < 3; ++i) {
        debouncer.schedule();
        rig.advance(2);
    }
    EXPECT_EQ(pulls, 0);
    rig.advance(1);
    EXPECT_EQ(pulls, 1);
    // Ten quiet seconds more show that the earlier calls left no timers behind.
    rig.advance(10);
    EXPECT_EQ(pulls, 1);
}

TEST(BookCloudKicks, ResumedKicksAreSpacedAndPlainOnesAlwaysRun)
{
    CloudRig rig;
    AppAuthState signedIn;
    signedIn.loaded = true;
    signedIn.isGuest = false;
    signedIn.userId = QStringLiteral("u1");
    // Set before the cloud is created, so it starts with a signed-in account. The source is shared
    // by the whole process and is reset further down.
    AccountStateSource::instance().setState(signedIn);
    BookCloud cloud;
    cloud.useForTests(*rig.api, *rig.lib.db);
    const auto listings = [&] { return rig.service.apiCalls("GET", "/books/cloud"); };
    rig.settle();
    // Later checks compare with this count, so they hold whether or not signing in caused a
    // listing of its own.
    const int base = listings(); // the sign-in's own refresh, if any

    rig.drive(cloud.kickUpload(true));
    EXPECT_EQ(listings(), base + 1);
    // Ten minutes after the first resumed kick another one is still too early, while a plain kick
    // at the same moment goes through.
    rig.advance(600);
    rig.drive(cloud.kickUpload(true));
    EXPECT_EQ(listings(), base + 1);
    rig.drive(cloud.kickUpload(false));
    EXPECT_EQ(listings(), base + 2);
    // That makes 960 seconds since the first resumed kick but only 360 since the plain one. The
    // run shows that plain kicks do not restart the spacing.
    rig.advance(360);
    rig.drive(cloud.kickUpload(true));
    EXPECT_EQ(listings(), base + 3);

    // Signing out must drop the listing that was kept, and afterwards even plain kicks send
    // nothing.
    AccountStateSource::instance().setState(AppAuthState{});
    rig.settle();
    settleUntil([&] { return !(cloud.listing().has_value()); });
    EXPECT_FALSE(cloud.listing().has_value());
    const int after = listings();
    rig.drive(cloud.kickUpload(false));
    rig.drive(cloud.kickDownload(false));
    EXPECT_EQ(listings(), after);
}

TEST(BookCloudRemoteBooks, TheStreamLeavesOutBooksThatAreHereAndFollowsTheTables)
{
    CloudRig rig;
    const auto addRemote = [&](const QString &key, int daysAgo, const QString &origin, const QString &url) {
        RemoteBooksCompanion row = RemoteBooksCompanion::insert(key, key, QDateTime::currentDateTime().addDays(-daysAgo), QDateTime::currentDateTime());
        row.origin = origin;
        row.sourceUrl = url;
        rig.lib.insertRemote(row);
    };
    // The first three differ only in age and key, and one of them gets a local row below. The
    // catalogue books carry addresses because they are matched by source as well as by key.
    addRemote("local-old", 5, "file", "");
    addRemote("local-new", 1, "file", "");
    addRemote("local-here", 2, "file", "");
    addRemote("gutenberg-remote", 3, "catalog", "https://www.gutenberg.org/ebooks/84");
    addRemote("gutenberg-other", 4, "catalog", "https://www.gutenberg.org/ebooks/11");
    rig.lib.insertBook(eligibleRow("local-here", 1));
    UserBooksCompanion catalog = eligibleRow("gutenberg-local", 1);
    catalog.origin = QStringLiteral("catalog");
    // The key differs from gutenberg-remote but the address is the same, so that remote book
    // counts as being here.
    catalog.sourceUrl = QStringLiteral("https://www.gutenberg.org/ebooks/84");
    rig.lib.insertBook(catalog);

    AppAuthState signedIn;
    signedIn.loaded = true;
    signedIn.isGuest = false;
    AccountStateSource::instance().setState(signedIn);
    BookCloud cloud;
    cloud.useForTests(*rig.api, *rig.lib.db);
    cloud.watchRemoteBooks();
    const auto keys = [&] {
        QStringList out;
        for (const RemoteBookLocal &row : cloud.remoteBooks())
            out << row.bookKey;
        return out;
    };
    settleUntil([&] { return !keys().isEmpty(); });
    // Newest first, at 1, 4 and 5 days. One book is missing because its key is local, the other
    // because its source address is.
    EXPECT_EQ(keys(), (QStringList{"local-new", "gutenberg-other", "local-old"}));
    // Books found by the first reading are the starting point and do not set off a download pass.
    EXPECT_EQ(rig.service.apiCalls("GET", "/books/cloud"), 0);

    // A key that was not there before starts a download pass (which lists the cloud).
    addRemote("local-arrived", 0, "file", "");
    settleUntil([&] { return rig.service.apiCalls("GET", "/books/cloud") != 0; });
        // The listing request and the updated stream need not arrive in a fixed order, so each is
        // awaited separately.
        settleUntil([&] { return keys().first() == QStringLiteral("local-arrived"); });
    EXPECT_EQ(keys().first(), QStringLiteral("local-arrived"));
    EXPECT_EQ(rig.service.apiCalls("GET", "/books/cloud"), 1);
    AccountStateSource::instance().setState(AppAuthState{});
    rig.settle();
}

TEST(BookCloudRemoteBooks, ARowThatCannotBeReadIsToldInTheLog)
{
    CloudRig rig;
    // This row is valid by itself. It is here to show what one bad row does to the rest of the
    // reading.
    rig.lib.insertRemote(RemoteBooksCompanion::insert(QStringLiteral("readable"), QStringLiteral("Readable"),
                                                       QDateTime::currentDateTime(), QDateTime::currentDateTime()));
    // A hand-edited row whose times are text, as a date function of the database shell writes them.
    runTask(rig.lib.db->execute(QStringLiteral(
        "INSERT INTO remote_books (book_key, title, added_at, client_updated_at) "
        "VALUES ('hand-edited', 'Hand edited', '2026-12-30 10:00:00', '2026-12-30 10:00:00')")));
    // Capturing has to begin before the watch starts, or the message could be written before
    // anyone listens.
    LogCapture log;
    BookCloud cloud;
    cloud.useForTests(*rig.api, *rig.lib.db);
    cloud.watchRemoteBooks();
    settleUntil([&] { return log.contains(QStringLiteral("[BookCloud] remote books could not be read: ")); });
    EXPECT_TRUE(log.contains(QStringLiteral("[BookCloud] remote books could not be read: ")));
    // One unreadable row fails the whole reading, so the valid book is not shown either.
    EXPECT_TRUE(cloud.remoteBooks().isEmpty());
    rig.settle();
}

TEST(BookCloudViewsActions, AFreeCatalogueBookComesBackThroughItsCatalogueOnce)
{
    CloudRig rig;
    RemoteBooksCompanion row = RemoteBooksCompanion::insert("gutenberg-84", "Frankenstein", QDateTime::currentDateTime(), QDateTime::currentDateTime());
    row.origin = QStringLiteral("catalog");
    row.sourceUrl = QStringLiteral("https://www.gutenberg.org/ebooks/84");
    rig.lib.insertRemote(row);
    // The shared instance is used, not a local one as in the tests above, because the views are
    // reached through a shared instance too.
    BookCloud &cloud = BookCloud::instance();
    cloud.useForTests(*rig.api, *rig.lib.db);
    cloud.watchRemoteBooks();
    settleUntil([&] { return !cloud.remoteBooks().isEmpty(); });
    ASSERT_EQ(cloud.remoteBooks().size(), 1);

    int calls = 0;
    bool release = false;
    QList<RemoteBookSource> sources;
    RemoteCatalogDownloads &hooks = RemoteCatalogDownloads::instance();
    // Replaces the catalogue download with one that stays open until release is set, so the state
    // in between can be seen. It refers to local variables of this test.
    hooks.download = [&](RemoteBookSource source, RemoteBookLocal) -> QCoro::Task<> {
        ++calls;
        sources << source;
        while (!release) {
            auto wait = AppScope::instance().clock().delay(std::chrono::seconds(1));
            co_await std::move(wait);
        }
    };
    BookCloudViews &views = BookCloudViews::instance();
    const QVariantMap map = remoteBookMap(cloud.remoteBooks().first());
    EXPECT_EQ(views.card(map).value("state").toString(), QStringLiteral("free"));
    EXPECT_EQ(views.menuActions("gutenberg-84"), (QStringList{"download", "importFile", "remove"}));
    views.open("gutenberg-84");
    views.open("gutenberg-84"); // a second tap while it runs does nothing
    // The clock stands still here, so the download remains in its first one-second wait.
    rig.settle();
    settleUntil([&] { return calls == 1; });
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(sources, QList<RemoteBookSource>{RemoteBookSource::gutenberg});
    EXPECT_EQ(views.card(map).value("state").toString(), QStringLiteral("downloading"));
    release = true;
    // Ends that wait; the loop then sees release and the task completes. The card goes back to
    // "free" because the fake download added no book to the library.
    rig.advance(1);
    rig.settle();
    settleUntil([&] { return views.card(map).value("state").toString() == QStringLiteral("free"); });
    EXPECT_EQ(views.card(map).value("state").toString(), QStringLiteral("free"));
    EXPECT_EQ(rig.service.api().requestCount(), 0); // never through the cloud
    // The hooks are process-wide and this one refers to locals of the test, so it must be cleared
    // before they go out of scope.
    hooks = RemoteCatalogDownloads{};
}

// The cloud's runs follow the downloads' switch, "Download on unmetered networks only": with it on, a wired
// connection or one the platform cannot name moves books, a metered one does not; with it off any connection
// does; with no connection nothing moves.
TEST(BookCloudNetwork, TheDownloadSwitchHoldsBackOnlyMeteredConnections)
{
    // Declared before the scope, which holds a notifier using this database; the scope is
    // destroyed first, so the notifier never outlives it.
    CloudInstall install;
    ScopedAppScope scope;
    AppScope::instance().set<ReaderPrefsNotifier>(std::make_unique<ReaderPrefsNotifier>(install.db.get()));
    ConnectivityGuard::MediumProbe &medium = ConnectivityGuard::mediumProbe();
    ConnectivityGuard::Probe &network = ConnectivityGuard::probe();
    // The init captures copy the current probes before they are replaced. The guard puts them back
    // on every way out, including an early return from the ASSERT in the loop.
    const auto restore = qScopeGuard([&medium, &network, platformMedium = medium, platformNetwork = network] {
        medium = platformMedium;
        network = platformNetwork;
    });
    bool online = true;
    network = [&]() -> QCoro::Task<bool> { co_return online; };

    using Medium = ConnectivityGuard::Medium;
    struct Case { bool switchOn; bool online; Medium medium; bool allowed; };
    // Cellular appears with the switch on and off, which shows that the switch alone decides
    // there. The two offline rows are refused on wired and on wifi, so the kind of medium cannot
    // make up for a missing connection.
    const Case cases[] = {
        {true, true, Medium::wired, true},      {true, true, Medium::wifi, true},
        {true, true, Medium::unknown, true},    {true, true, Medium::cellular, false},
        {false, true, Medium::cellular, true},  {true, false, Medium::wired, false},
        {false, false, Medium::wifi, false},
    };
    for (const Case &c : cases) {
        ReaderPrefsNotifier::instance().update({{QStringLiteral("downloadWifiOnly"), c.switchOn}});
        // The notifier's state may follow the update with a delay, so the case waits for it;
        // otherwise it could be judged by the previous switch setting.
        ASSERT_TRUE(waitUntil([&] { return ReaderPrefsNotifier::instance().state().downloadWifiOnly == c.switchOn; }));
        online = c.online;
        // The medium is copied into the probe, so the probe does not refer to the loop's element.
        medium = [m = c.medium] { return m; };
        EXPECT_EQ(runTask(BookCloud::networkAllowed()), c.allowed)
            << "switch " << c.switchOn << ", online " << c.online << ", medium " << int(c.medium);
    }
}
