/*
 * Runs the cloud backup code from its records up to the automatic scheduler against a fake HTTP
 * service and a fake clock, so retries, session expiry and intervals need no real waiting.
 * CloudSetup builds one installation per test: its constructor puts the clock and the preference
 * store into the application scope, then makes the HTTP client and the backup client that use
 * them. Tests hand a coroutine to drive(), which moves the fake clock past its waits, and then
 * compare the outcome with what the service recorded. Upload sessions live in the preference
 * store, which is how a second upload finds the parts a first one left. The job folder tests work
 * on real directories and redirect them through environment variables, which must be put back at
 * the end.
 */
#include "core/platform/app_data_dir.h"
#include "backup_fixture.h"

#include "core/config/preference_store.h"
#include "core/network/http_client.h"
#include "core/state/app_scope.h"
#include "features/backup/data/auto_backup.h"
#include "features/backup/data/cloud_backup_client.h"
#include "features/backup/data/presigned_transfer.h"
#include "features/backup/domain/cloud_backup.h"
#include "features/backup/presentation/backup_notifiers.h"
#include "support/fake_backup_service.h"
#include "support/fake_clock.h"
#include "support/fake_clock_drive.h"
#include "support/wait_until.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QThread>
#include <QTimeZone>
#include <QTimer>

#include "core/logging/log.h"

namespace {

// Typed qint64 so that qMakePair(10 * MiB, 12 * MiB) has the same pair type as the recorded
// progress and compares with it directly.
constexpr qint64 MiB = 1024 * 1024;

// One installation with a fake clock, its preference file and a client of the backups stand-in.
struct CloudSetup
{
    // Members are destroyed in reverse order, so the scope with its clock and preferences outlives
    // the service, the HTTP client and the backup client declared below it.
    ScopedAppScope scope;
    // Borrowed: the scope owns the clock once the constructor has handed it over, and this pointer
    // lets tests advance it and count its pending delays.
    FakeClock *clock = nullptr;
    BackupInstall lib;
    FakeBackupService service;
    // Declared before client, which is built from *api, so that it is destroyed after it.
    std::unique_ptr<HttpClient> api;
    std::unique_ptr<CloudBackupClient> client;

    CloudSetup()
    {
        // Starting at the real time keeps the fake clock comparable with times the tests take from
        // the system, such as file times and the scheduler test's dayAgo. The raw pointer is taken
        // before the move, which leaves fake null.
        auto fake = std::make_unique<FakeClock>(QDateTime::currentDateTimeUtc());
        clock = fake.get();
        scope.scope().set<Clock>(std::move(fake));
        scope.scope().set<PreferenceStore>(std::make_unique<PreferenceStore>(lib.path(QStringLiteral("prefs.ini"))));
        BaseOptions options;
        options.baseUrl = service.apiBase();
        // Set on the account's own API client. The transfer tests look for this header in storage
        // requests, where it must not turn up.
        options.headers.set(QStringLiteral("Authorization"), QStringLiteral("Bearer account-token"));
        options.receiveTimeout = std::chrono::seconds(5);
        api = std::make_unique<HttpClient>(options);
        // prefs() reads from the scope, so this has to come after the store was set there.
        client = std::make_unique<CloudBackupClient>(*api, prefs());
    }
    PreferenceStore &prefs() { return AppScope::instance().prefs(); }

    // Runs the task; each wait on the fake clock is passed in whole seconds and recorded.
    template <class T>
    TaskOutcome<T> drive(QCoro::Task<T> task, QList<int> *waits = nullptr)
    {
        return driveOnFakeClock(*clock, std::move(task), waits);
    }

    // Writes size bytes in blocks of 1 MiB, the last one cut short: 3000 bytes take one short
    // write, 12 MiB take twelve full ones. The first byte of each 4096 byte page holds the low
    // eight bits of the page number, so offset 8192 holds 2; the rest is zero. Returns the full
    // path inside the installation.
    QString writeFile(const QString &name, qint64 size)
    {
        const QString path = lib.path(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        QByteArray chunk(int(MiB), '\0');
        for (qint64 written = 0; written < size; written += chunk.size()) {
            for (int i = 0; i < chunk.size(); i += 4096)
                chunk[i] = char((written + i) / 4096);
            file.write(chunk.constData(), std::min<qint64>(chunk.size(), size - written));
        }
        return path;
    }
};

// E comes first because callers name it, while T is deduced from the outcome. The result is empty
// when the task succeeded, which lets callers compare has_value() with whether a failure was
// expected.
template <class E, class T>
std::optional<E> failureOf(const TaskOutcome<T> &outcome)
{
    // The template keyword is required because the type of outcome depends on T; without it the <
    // would be parsed as a comparison.
    return outcome.template errorAs<E>();
}

} // namespace

TEST(CloudBackupRecords, ReadingRulesAndErrorMapping)
{
    // Each member probes one reading rule: a fractional size, a count given as text, a fractional
    // count, and no scope or device label at all.
    const QJsonObject item = QJsonDocument::fromJson(R"({"id":"x","bytes":12.9,"created_at":"2026-01-10T08:00:00Z",
        "counts":{"novels":3,"chapters":"7","books":2.5}})").object();
    const CloudBackup backup = CloudBackup::fromJson(item);
    // Fractions are cut off, not rounded: 12.9 gives 12, and below the books count 2.5 gives 2.
    EXPECT_EQ(backup.bytes, 12);
    EXPECT_EQ(backup.scope, CloudBackupScope::full);
    EXPECT_EQ(backup.deviceLabel, QString());
    EXPECT_EQ(backup.createdAt, QDateTime(QDate(2026, 1, 10), QTime(8, 0), QTimeZone::utc()));
    // The instant is that of 08:00 UTC, but it is held as local time. The equality above compares
    // instants, so it would pass for either form and the time spec needs its own check.
    EXPECT_EQ(backup.createdAt.timeSpec(), Qt::LocalTime);
    // The counts come back in name order, not in the order of the text, and the string "7" reads
    // as 0 without failing the record.
    const QList<QPair<QString, qint64>> counts{{"books", 2}, {"chapters", 0}, {"novels", 3}};
    EXPECT_EQ(backup.counts, counts);
    // Scope names are matched with their case, and an unknown one falls back to full.
    EXPECT_EQ(CloudBackup::fromJson(QJsonObject{{"scope", "STANDARD"}}).scope, CloudBackupScope::full);
    EXPECT_EQ(CloudBackup::fromJson(QJsonObject{{"scope", "standard"}}).scope, CloudBackupScope::standard);
    // An unreadable date becomes the epoch and the record survives, whereas an id of the wrong
    // type rejects the whole record.
    EXPECT_EQ(CloudBackup::fromJson(QJsonObject{{"created_at", "soon"}}).createdAt.toMSecsSinceEpoch(), 0);
    EXPECT_THROW(CloudBackup::fromJson(QJsonObject{{"id", 5}}), std::runtime_error);

    // The bare number among the items is dropped and the object beside it kept. The missing quota
    // reads as zeros, but an items member that is not an array throws.
    const CloudBackupList list = CloudBackupList::fromJson(QJsonObject{{"items", QJsonArray{1, QJsonObject{{"id", "a"}}}}});
    ASSERT_EQ(list.items.size(), 1);
    EXPECT_EQ(list.quota.keepCount, 0);
    EXPECT_EQ(list.quota.maxBytesPerBackup, 0);
    EXPECT_THROW(CloudBackupList::fromJson(QJsonObject{{"items", "no"}}), std::runtime_error);
    // With keepCount 3, five items give index 3, the first entry beyond the kept ones counting
    // from 0. Exactly three items leave none beyond, hence -1.
    CloudBackupList five;
    five.quota.keepCount = 3;
    for (int i = 0; i < 5; ++i)
        five.items << CloudBackup{};
    EXPECT_EQ(five.milestoneIndex(), 3);
    five.items.resize(3);
    EXPECT_EQ(five.milestoneIndex(), -1);

    // Builds the error for an HTTP answer that carries nothing but its status, so the mapping can
    // be tested without a server.
    const auto statusError = [](int status) {
        HttpResponse response;
        response.statusCode = status;
        return HttpRequestError(HttpErrorKind::BadResponse, {}, response, QStringLiteral("bad"));
    };
    EXPECT_EQ(mapRequestError(statusError(413)).toString(), "CloudBackupException(tooLarge)");
    // This is the mapping for the account API. A 403 from storage during an upload is a different
    // case and gives storageRejected in the PresignedTransfer test.
    EXPECT_EQ(mapRequestError(statusError(403)).kind(), CloudBackupErrorKind::unauthorized);
    EXPECT_EQ(mapRequestError(statusError(500)).toString(), "CloudBackupException(network: HTTP 500: bad)");
    // With no response there is no status to print, so the detail says null in its place and keeps
    // the kind network family of text, "HTTP ...: message".
    EXPECT_EQ(mapRequestError(HttpRequestError(HttpErrorKind::ConnectionError, {}, std::nullopt, "refused")).detail(),
              QStringLiteral("HTTP null: refused"));

    // https passes for a named host, plain http passes for the loopback address but not for a
    // named host, and a file address does not pass.
    EXPECT_TRUE(isAllowedStorageAddress("https://store.example/x"));
    EXPECT_TRUE(isAllowedStorageAddress("http://127.0.0.1:9/x"));
    EXPECT_FALSE(isAllowedStorageAddress("http://store.example/x"));
    EXPECT_FALSE(isAllowedStorageAddress("file:///etc/passwd"));
}

// The last-backup lines speak the catalogue's language whatever the system's locale is.
TEST(BackupTimes, AbbreviatedDateThenHourAndMinuteInTheCataloguesLanguage)
{
    // A local time with 42 seconds, which must not show in either language.
    const QDateTime at(QDate(2026, 12, 31), QTime(16, 5, 42));
    const QString english = formatBackupTime(at, QStringLiteral("en"));
    // Only the two ends of the English text are compared, because the space before PM is an
    // ordinary or a narrow no-break one depending on the locale data.
    EXPECT_TRUE(english.startsWith(QStringLiteral("Dec 31, 2026 4:05"))) << english.toStdString();
    EXPECT_TRUE(english.endsWith(QStringLiteral("PM"))) << english.toStdString();
    EXPECT_EQ(formatBackupTime(at, QStringLiteral("de")), QStringLiteral("31. Dez. 2026 16:05"));
    // The local wall clock of an instant, not its UTC reading.
    const QDateTime utc = at.toUTC();
    EXPECT_EQ(formatBackupTime(utc, QStringLiteral("de")), QStringLiteral("31. Dez. 2026 16:05"));
}

TEST(PresignedTransfer, RetriesOnTheClockAndMapsRefusals)
{
    CloudSetup s;
    const QString file = s.writeFile("part.bin", 1000);
    const QString url = s.service.storage().origin() + QStringLiteral("raw");
    PresignedTransfer transfer;
    const TransferHeaders headers{{"x-amz-meta-kind", "backup"}};
    // Storage answers 200 with an empty body and no ETag once the queued faults are used up. That
    // is enough for putWhole, but not for putPart further down.
    s.service.storageFilter = [](const FakeHttpRequest &) { return FakeHttpReply::empty(200); };

    // One row: the answers storage gives first, the waits in seconds expected on the fake clock,
    // the failure kind (empty when the transfer should succeed) and the number of requests storage
    // should see.
    struct Case
    {
        const char *name;
        QList<FakeHttpReply> faults;
        QList<int> waits;
        std::optional<CloudBackupErrorKind> kind;
        QString detailStart;
        int requests;
    };
    // The waits are 2 s after the first failed attempt and 8 s after the second; a third failure
    // gives up without waiting again. So two 503s and a success make 3 requests and waits of 2 and
    // 8, while a 400 or 403 ends after 1 request with no wait. The dropped connection shows 2
    // requests but no wait, since the resend does not come from the retry loop.
    const QList<Case> cases = {
        {"two 503 then 200", {FakeHttpReply::empty(503), FakeHttpReply::empty(503)}, {2, 8}, std::nullopt, {}, 3},
        {"503 three times", {FakeHttpReply::empty(503), FakeHttpReply::empty(503), FakeHttpReply::empty(503)}, {2, 8},
         CloudBackupErrorKind::network, "gave up after 3 attempts: HTTP 503", 3},
        {"429 is retried", {FakeHttpReply::empty(429)}, {2}, std::nullopt, {}, 2},
        {"400 at once", {FakeHttpReply::text("no", 400)}, {}, CloudBackupErrorKind::network, "storage HTTP 400: ", 1},
        {"403 at once", {FakeHttpReply::text("denied", 403)}, {}, CloudBackupErrorKind::storageRejected, "storage HTTP 403", 1},
        // The network stack sends an idempotent PUT again by itself when its connection drops unanswered.
        {"a dropped connection is sent again", {FakeHttpReply::dropConnection()}, {}, std::nullopt, {}, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each row so that the request count below belongs to this row alone.
        s.service.storage().clearRequests();
        s.service.storageFaults = c.faults;
        QList<int> waits;
        const auto outcome = s.drive(transfer.putWhole(file, 1000, {}, headers, url), &waits);
        ASSERT_FALSE(outcome.timedOut);
        EXPECT_EQ(waits, c.waits);
        EXPECT_EQ(s.service.storage().requestCount(), c.requests);
        const auto failure = failureOf<CloudBackupException>(outcome);
        EXPECT_EQ(failure.has_value(), c.kind.has_value());
        // Both are tested before being dereferenced; a mismatch between them was already reported
        // by the line above.
        if (failure && c.kind) {
            EXPECT_EQ(failure->kind(), *c.kind);
            EXPECT_TRUE(failure->detail().value_or(QString()).startsWith(c.detailStart)) << failure->toString().toStdString();
        }
    }
    // What storage saw: the service's headers and the length, never the account's token.
    const FakeHttpRequest sent = s.service.storage().requests().last();
    // The last recorded request belongs to the dropped connection row, so this also shows that the
    // resent PUT carries its headers.
    EXPECT_EQ(sent.header("x-amz-meta-kind"), "backup");
    EXPECT_EQ(sent.header("content-length"), "1000");
    EXPECT_FALSE(sent.hasHeader("authorization"));

    // A part accepted without an ETag is not tried again.
    s.service.storage().clearRequests();
    // Offset 0 and length 500 select the first half of the 1000 byte file. The bare 200 counts as
    // a failure here because an upload is completed from the ETags of its parts.
    const auto noEtag = s.drive(transfer.putPart(url, file, 0, 500, headers));
    ASSERT_TRUE(failureOf<CloudBackupException>(noEtag));
    EXPECT_EQ(failureOf<CloudBackupException>(noEtag)->kind(), CloudBackupErrorKind::unknown);
    EXPECT_EQ(s.service.storage().requestCount(), 1);
    EXPECT_EQ(s.service.storage().requests().first().body.size(), 500);

    // A cancelled token ends a hanging part within a quarter second, without another attempt.
    s.service.storage().clearRequests();
    s.service.storageFaults = {FakeHttpReply::hangForever()};
    BackupCancelToken token;
    // Copies of the token share one state: cancelling the lambda's copy ends the transfer holding
    // another. The timer runs in real time on the event loop, since no clock wait is involved in a
    // hanging request.
    QTimer::singleShot(300, [token] { token.cancel(); });
    const auto cancelled = s.drive(transfer.putPart(url, file, 0, 500, headers, token));
    ASSERT_TRUE(failureOf<CloudBackupException>(cancelled));
    EXPECT_EQ(failureOf<CloudBackupException>(cancelled)->kind(), CloudBackupErrorKind::cancelled);
    EXPECT_EQ(s.service.storage().requestCount(), 1);

    // Cancelling while the transfer waits to try again ends the wait: the clock does not move here, so only the
    // token can end it, and no further attempt is sent.
    s.service.storage().clearRequests();
    // The second 503 is there for an attempt that must not happen; if it were sent, the request
    // count below would be 2.
    s.service.storageFaults = {FakeHttpReply::empty(503), FakeHttpReply::empty(503)};
    BackupCancelToken pausing;
    std::optional<CloudBackupErrorKind> pausedEnd;
    bool pausedDone = false;
    // The coroutine captures nothing and takes its inputs as parameters. Captures would live in
    // the lambda object, a temporary that is gone after this statement, while by-value parameters
    // are copied into the coroutine's own frame. The three references point to locals of this
    // test, which must therefore outlive the coroutine.
    auto waiting = [](PresignedTransfer &t, QString u, QString f, TransferHeaders h, BackupCancelToken k,
                      std::optional<CloudBackupErrorKind> &end, bool &finished) -> QCoro::Task<> {
        try {
            auto put = t.putPart(u, f, 0, 500, h, k);
            co_await put;
        } catch (const CloudBackupException &e) {
            end = e.kind();
        }
        finished = true;
    }(transfer, url, file, headers, pausing, pausedEnd, pausedDone);
    // A pending delay on the clock shows that the first 503 has been answered and the transfer is
    // now waiting to retry, which is the moment the cancel has to hit.
    settleUntil([&] { return s.clock->pendingDelays() > 0; });
    ASSERT_GT(s.clock->pendingDelays(), 0) << "the first 503 is waited out";
    pausing.cancel();
    settleUntil([&] { return pausedDone; });
    EXPECT_TRUE(pausedDone);
    EXPECT_EQ(pausedEnd, std::optional(CloudBackupErrorKind::cancelled));
    EXPECT_EQ(s.service.storage().requestCount(), 1);
    // Reached only when the cancel did not end the wait. Moving the clock on by 10 s, more than
    // either retry wait, lets the coroutine finish before the locals it refers to go out of scope.
    if (!pausedDone) {
        while (!pausedDone && s.clock->pendingDelays() > 0) {
            s.clock->advance(std::chrono::seconds(10));
            QCoreApplication::processEvents();
        }
        settleUntil([&] { return pausedDone; });
    }

    // Plain http to another host is refused before anything is sent.
    const auto refused = s.drive(transfer.putWhole(file, 1000, {}, headers, QStringLiteral("http://store.example/x")));
    ASSERT_TRUE(failureOf<CloudBackupException>(refused));
    EXPECT_EQ(failureOf<CloudBackupException>(refused)->kind(), CloudBackupErrorKind::unknown);
}

TEST(CloudBackupClient, WholeAndMultipartUploads)
{
    CloudSetup s;
    BackupManifest manifest;
    manifest.appVersion = QStringLiteral("1.0+1");
    manifest.counts.novels = 2;

    // Small: one PUT, completed with an empty parts list and no upload id.
    const QString small = s.writeFile("small.ondrelbak", 3000);
    // Below the service's multipart threshold the offer is a single address, so the upload ends in
    // one PUT of the whole file.
    const auto whole = s.drive(s.client->upload({}, small, manifest, {}, CloudBackupScope::full));
    ASSERT_TRUE(whole.ok()) << describeException(whole.error).toStdString();
    EXPECT_EQ(whole.value->bytes, 3000);
    const QJsonObject completeWhole = s.service.completeBodies.last();
    EXPECT_FALSE(completeWhole.contains("upload_id"));
    EXPECT_EQ(completeWhole.value("parts").toArray().size(), 0);
    EXPECT_EQ(s.service.initBodies.last().value("scope").toString(), "full");
    EXPECT_EQ(s.service.initBodies.last().value("counts").toObject().value("novels").toInt(), 2);

    // 12 MiB in 5 MiB parts with a spare fourth address: 0-5, 5-10, 10-12, progress at the start and after each.
    s.service.multipartFrom = 1;
    // 12 MiB in parts of 5 MiB rounds up to three parts, the last holding 2 MiB. The extra address
    // must stay unused, as the received parts 1, 2, 3 confirm.
    s.service.spareAddress = true;
    const QString big = s.writeFile("big.ondrelbak", 12 * MiB);
    QList<QPair<qint64, qint64>> progress;
    const auto multi = s.drive(s.client->upload({}, big, manifest, [&](qint64 d, qint64 t) { progress << qMakePair(d, t); },
                                                CloudBackupScope::standard));
    ASSERT_TRUE(multi.ok()) << describeException(multi.error).toStdString();
    // The first number is the running total of bytes done. The last step adds only the 2 MiB left,
    // so it ends at 12 MiB and not at 15.
    const QList<QPair<qint64, qint64>> expected{{0, 12 * MiB}, {5 * MiB, 12 * MiB}, {10 * MiB, 12 * MiB}, {12 * MiB, 12 * MiB}};
    EXPECT_EQ(progress, expected);
    EXPECT_EQ(s.service.partsReceived, (QList<int>{1, 2, 3}));
    EXPECT_EQ(s.service.backups.value(multi.value->id).bytes.size(), 12 * MiB);
    // A finished upload removes its session; a later upload of the same file would otherwise try
    // to continue it.
    EXPECT_FALSE(s.prefs().containsKey(CloudUploadSessionStore::kKey));
    // Storage gets the offer's headers, never the account's token.
    for (const FakeHttpRequest &request : s.service.storage().requests()) {
        // Storage requests have not been cleared in this test, so the loop covers the single PUT
        // of the small file as well as the three parts.
        EXPECT_FALSE(request.hasHeader("authorization"));
        EXPECT_EQ(request.header("x-amz-meta-kind"), "backup");
    }
    // The counterpart: the account's API does receive the token, so its absence at storage is not
    // just a token that was never set.
    EXPECT_TRUE(s.service.api().requests().first().hasHeader("authorization"));

    // The part size counts only when written as a JSON integer: a real, even a whole one, offers no parts.
    struct Offer
    {
        const char *name;
        QByteArray written; // empty: no "part_size" member
        bool usable;
    };
    // 5242880 is 5 MiB, and the decimal and exponent rows have the same numeric value. What
    // decides is how the number is written, so a reader that turns it into a double first could
    // not tell these rows apart.
    const QList<Offer> offers = {
        {"an integer", "5242880", true},
        {"a decimal point", "5242880.0", false},
        {"an exponent", "5.24288e6", false},
        {"zero", "0", false},
        {"absent", "", false},
    };
    for (const Offer &offer : offers) {
        SCOPED_TRACE(offer.name);
        // The part size goes into the reply as raw text; building it through a JSON value would
        // lose the difference between 5242880 and 5242880.0.
        s.service.partSizeWritten = offer.written;
        s.service.partsReceived.clear();
        s.service.storage().clearRequests();
        const auto result = s.drive(s.client->upload({}, big, manifest, {}, CloudBackupScope::full));
        if (offer.usable) {
            ASSERT_TRUE(result.ok()) << describeException(result.error).toStdString();
            EXPECT_EQ(s.service.partsReceived, (QList<int>{1, 2, 3}));
            continue;
        }
        // An unusable offer must fail before anything reaches storage and before a session is
        // saved, since the next row uploads the same file and could pick that session up.
        const auto failure = failureOf<CloudBackupException>(result);
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->kind(), CloudBackupErrorKind::unknown);
        EXPECT_EQ(failure->detail(), QStringLiteral("server offered neither a put url nor usable parts"));
        EXPECT_EQ(s.service.storage().requestCount(), 0);
        EXPECT_FALSE(s.prefs().containsKey(CloudUploadSessionStore::kKey));
    }
}

// Where each member first appears in a JSON text; -1 when absent.
static QList<qsizetype> memberPlaces(const QByteArray &text, const QStringList &names)
{
    // The search text is the quoted name directly followed by a colon, so it fits JSON written
    // without spaces. The quotes matter for part numbers: "1": is not found inside "11":.
    QList<qsizetype> places;
    for (const QString &name : names)
        places << text.indexOf('"' + name.toUtf8() + "\":");
    return places;
}

// True when each place is found and lies strictly after the one before. A -1 for an absent member
// fails even in first position; an empty list passes.
static bool ascending(const QList<qsizetype> &places)
{
    for (qsizetype i = 0; i < places.size(); ++i)
        if (places[i] < 0 || (i > 0 && places[i] <= places[i - 1]))
            return false;
    return true;
}

// The stored session and the two upload requests keep their members in their documented order (the toolkit's
// JSON objects would sort them), the ETags by part number even past part 9.
TEST(CloudBackupClient, TheSessionAndTheUploadRequestsKeepTheirMemberOrder)
{
    CloudSetup s;
    s.service.multipartFrom = 1;
    // Parts of 1 MiB turn the 12 MiB file into twelve, enough to reach two-digit part numbers.
    s.service.partSize = 1024 * 1024;
    BackupManifest manifest;
    manifest.appVersion = QStringLiteral("1.0+1");
    manifest.counts.novels = 2;
    manifest.counts.bookFiles = 1;
    const QString file = s.writeFile("twelve.ondrelbak", 12 * MiB);
    // Part 12 fails whenever it is sent, so parts 1 to 11 end up in the session. Returning nullopt
    // leaves the other requests to the service's normal handling.
    s.service.storageFilter = [](const FakeHttpRequest &request) -> std::optional<FakeHttpReply> {
        if (request.path.endsWith(QLatin1String("/12")))
            return FakeHttpReply::dropConnection();
        return std::nullopt;
    };
    const auto first = s.drive(s.client->upload({}, file, manifest, {}, CloudBackupScope::full));
    ASSERT_TRUE(failureOf<CloudBackupException>(first));
    // The raw stored text is examined, not the loaded session, because parsing it would lose the
    // order being tested.
    const QByteArray stored = s.prefs().getString(CloudUploadSessionStore::kKey).value_or(QString()).toUtf8();
    EXPECT_TRUE(ascending(memberPlaces(stored, {"backupId", "uploadId", "filePath", "fileLength", "fileModifiedMs", "partSize",
                                                "etags", "createdAt"})))
        << stored.toStdString();
    // Sorted as text the keys would run 1, 10, 11, 2, 9; by number 9 comes before 10.
    EXPECT_TRUE(ascending(memberPlaces(stored, {"1", "2", "9", "10", "11"}))) << stored.toStdString();

    s.service.storageFilter = {};
    const auto second = s.drive(s.client->upload({}, file, manifest, {}, CloudBackupScope::full));
    ASSERT_TRUE(second.ok()) << describeException(second.error).toStdString();
    QByteArray init;
    QByteArray complete;
    // Later requests overwrite earlier ones, so these end up as the bodies of the second run. That
    // is the one that resumes and therefore sends resume_backup_id.
    for (const FakeHttpRequest &request : s.service.api().requests()) {
        if (request.path.endsWith(QLatin1String("/upload-init")))
            init = request.body;
        if (request.path.endsWith(QLatin1String("/upload-complete")))
            complete = request.body;
    }
    EXPECT_TRUE(ascending(memberPlaces(init, {"scope", "bytes", "counts", "device_label", "app_version", "resume_backup_id"})))
        << init.toStdString();
    // The counts must appear exactly as the manifest writes them, which pins their inner order
    // too.
    EXPECT_TRUE(init.contains("\"counts\":" + manifest.counts.toJsonText())) << init.toStdString();
    EXPECT_TRUE(ascending(memberPlaces(complete, {"backup_id", "upload_id", "parts"}))) << complete.toStdString();
    EXPECT_TRUE(complete.contains("{\"n\":1,\"etag\":")) << complete.toStdString();
    // The completion list joins ETags from both runs, and here as well part 9 has to precede part
    // 10.
    EXPECT_LT(complete.indexOf("{\"n\":9,"), complete.indexOf("{\"n\":10,"));
}

TEST(CloudBackupClient, ADroppedUploadResumesWithItsSession)
{
    // One row: how far the clock moves between the two uploads, whether the file's modification
    // time changes, and whether the second upload should continue the first.
    struct Case
    {
        const char *name;
        int hoursLater;
        bool touch;
        bool resumed;
    };
    // The age limit of a session lies between 3 and 25 hours. The touched file is only 1 hour
    // later, so there the changed file time alone must prevent the resume.
    const QList<Case> cases = {{"3 hours later", 3, false, true}, {"25 hours later", 25, false, false}, {"file touched", 1, true, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new setup per row, so no session, backup or clock position carries over.
        CloudSetup s;
        s.service.multipartFrom = 1;
        BackupManifest manifest;
        const QString big = s.writeFile("big.ondrelbak", 12 * MiB);
        // Part 3's connection drops on every attempt: the run gives up with parts 1 and 2 stored.
        s.service.storageFilter = [](const FakeHttpRequest &request) -> std::optional<FakeHttpReply> {
            if (request.path.endsWith(QLatin1String("/3")))
                return FakeHttpReply::dropConnection();
            return std::nullopt;
        };
        const auto first = s.drive(s.client->upload({}, big, manifest, {}, CloudBackupScope::full));
        ASSERT_TRUE(failureOf<CloudBackupException>(first));
        EXPECT_EQ(failureOf<CloudBackupException>(first)->kind(), CloudBackupErrorKind::network);
        // The session survives the failed upload in the preferences, with the ETags of the two
        // parts that got through.
        const std::optional<CloudUploadSession> stored = CloudUploadSessionStore::load(s.prefs());
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->etags.keys(), (QList<int>{1, 2}));

        s.service.storageFilter = {};
        s.service.partsReceived.clear();
        // Only the fake clock moves; the file on disk keeps its modification time unless the row
        // touches it.
        s.clock->advance(std::chrono::hours(c.hoursLater));
        if (c.touch) {
            QFile file(big);
            // ReadWrite does not truncate, so content and length stay the same and the
            // modification time is the one thing that differs from the stored session.
            file.open(QIODevice::ReadWrite);
            file.setFileTime(QDateTime::currentDateTime().addSecs(-7), QFileDevice::FileModificationTime);
        }
        QList<QPair<qint64, qint64>> progress;
        const auto second = s.drive(s.client->upload({}, big, manifest, [&](qint64 d, qint64 t) { progress << qMakePair(d, t); },
                                                     CloudBackupScope::full));
        ASSERT_TRUE(second.ok()) << describeException(second.error).toStdString();
        const QJsonObject init = s.service.initBodies.last();
        // The client asks for a resume by naming the old backup in its init request; a session
        // that no longer fits is left out of it.
        EXPECT_EQ(init.contains("resume_backup_id"), c.resumed);
        if (c.resumed) {
            // Parts 1 and 2 are not sent again, and progress starts at their 2 x 5 = 10 MiB
            // instead of 0.
            EXPECT_EQ(s.service.partsReceived, (QList<int>{3}));
            EXPECT_EQ(progress.first(), qMakePair(10 * MiB, 12 * MiB));
            const QJsonObject complete = s.service.completeBodies.last();
            // Completion uses the upload id from the first run and lists the parts of both runs,
            // though this run sent just part 3.
            EXPECT_EQ(complete.value("upload_id").toString(), stored->uploadId.value_or(QString()));
            QList<int> numbers;
            for (const QJsonValue &part : complete.value("parts").toArray())
                numbers << part.toObject().value("n").toInt();
            EXPECT_EQ(numbers, (QList<int>{1, 2, 3}));
        } else {
            EXPECT_EQ(s.service.partsReceived, (QList<int>{1, 2, 3}));
        }
        EXPECT_FALSE(s.prefs().containsKey(CloudUploadSessionStore::kKey));
    }
}

TEST(CloudBackupClient, DownloadsListAndDelete)
{
    CloudSetup s;
    // A second installation produces the archive, so s.lib stays a separate library in which a
    // failed restore would show.
    BackupInstall source;
    fillLibrary(source);
    const QString archive = source.exportTo(source.path("lib.ondrelbak"));
    QFile in(archive);
    in.open(QIODevice::ReadOnly);
    const QByteArray bytes = in.readAll();
    s.service.addBackup(QStringLiteral("c1"), bytes);
    // An id with slashes and dots, used below to see how ids are put into the address.
    s.service.addBackup(QStringLiteral("gone/../x"), "nothing");

    const auto list = s.drive(s.client->list());
    ASSERT_TRUE(list.ok());
    EXPECT_EQ(list.value->items.size(), 2);
    EXPECT_EQ(list.value->quota.keepCount, 3);

    // A good copy arrives whole and opens.
    const QString target = s.lib.path("restore.ondrelbak");
    const auto good = s.drive(s.client->download(QStringLiteral("c1"), {}, target, {}));
    ASSERT_TRUE(good.ok()) << describeException(good.error).toStdString();
    EXPECT_EQ(QFileInfo(target).size(), bytes.size());

    // An altered copy is refused before anything is restored; the library is untouched.
    s.lib.exec("INSERT INTO novels (novel_key, title, author, added_at, last_read_at) VALUES ('mine:1', 'Mine', '', 1, 1)");
    s.lib.writeFile("chapters/mine_1/0.txt", "kept");
    const QString tablesBefore = s.lib.tablesText();
    const auto filesBefore = s.lib.files();
    // Inside the stored data of a table entry and of a chapter text (found through their local headers).
    const auto dataOffset = [&](const QByteArray &name) {
        // In a ZIP local header the name comes right after the two-byte, little-endian length of
        // the extra field, so at - 2 reads that length. Name and extra field are skipped, and 2
        // more lands on the third byte of the entry's data. The casts to quint8 stop bytes above
        // 127 from turning negative: 0x80 0x01 gives 128 + 256 = 384. The name must occur in the
        // archive, and its first occurrence is taken.
        const qint64 at = bytes.indexOf(name);
        const auto u16 = [&](qint64 i) { return qint64(quint8(bytes[i])) | qint64(quint8(bytes[i + 1])) << 8; };
        return at + name.size() + u16(at - 2) + 2;
    };
    for (const qint64 offset : {dataOffset("data/novels.ndjson"), dataOffset("chapters/royal:abc/1.txt")}) {
        SCOPED_TRACE(offset);
        s.service.corruptAt = offset;
        const auto altered = s.drive(s.client->download(QStringLiteral("c1"), {}, target, {}));
        // The download itself reports success for the altered copy; the damage comes to light when
        // the archive is restored.
        ASSERT_TRUE(altered.ok());
        EXPECT_THROW(s.lib.restoreFrom(target, BackupRestoreMode::replace), BackupException);
        // Tables and files are compared with the state taken before the loop, so the check for the
        // second offset also covers what the first restore might have left.
        EXPECT_EQ(s.lib.tablesText(), tablesBefore);
        EXPECT_EQ(s.lib.files(), filesBefore);
    }
    s.service.corruptAt.reset();

    // Storage refusing the download: unauthorized, nothing left behind; a download past its cap likewise.
    QFile::remove(target);
    // The target of the earlier downloads was removed just before, so a file found afterwards
    // could only come from the refused one.
    s.service.storageFaults = {FakeHttpReply::text("denied", 403)};
    const auto refused = s.drive(s.client->download(QStringLiteral("c1"), {}, target, {}));
    ASSERT_TRUE(failureOf<CloudBackupException>(refused));
    EXPECT_EQ(failureOf<CloudBackupException>(refused)->kind(), CloudBackupErrorKind::unauthorized);
    EXPECT_FALSE(QFile::exists(target));
    // The cap of 100 bytes is smaller than the archive, and the partly received file must not stay
    // behind.
    const auto tooBig = s.drive(s.client->download(QStringLiteral("c1"), {}, target, {}, 100));
    EXPECT_TRUE(failureOf<CloudBackupException>(tooBig));
    EXPECT_FALSE(QFile::exists(target));

    // Ids travel as one encoded path segment; a copy already gone counts as deleted.
    EXPECT_TRUE(s.drive(s.client->remove(QStringLiteral("gone/../x"))).ok());
    // The slashes are encoded as %2F and the dots left alone. Sent as they are, they would split
    // the id into segments, and resolving the .. would lead to /backups/x.
    EXPECT_EQ(s.service.api().requests().last().path, "/backups/gone%2F..%2Fx");
    EXPECT_TRUE(s.drive(s.client->remove(QStringLiteral("never-there"))).ok());
    EXPECT_TRUE(s.drive(s.client->remove(QStringLiteral("c1"))).ok());
    EXPECT_FALSE(s.service.backups.contains("c1"));
}

TEST(AutoBackupScheduler, WhenARunIsDue)
{
    const QDateTime now(QDate(2026, 3, 1), QTime(12, 0));
    // Returns an optional because the last attempt and the last success may each be missing, as in
    // the first rows.
    const auto ago = [&](qint64 hours) { return std::optional<QDateTime>(now.addSecs(-hours * 3600)); };
    const auto weekly = intervalDuration(AutoBackupInterval::weekly);
    const auto daily = intervalDuration(AutoBackupInterval::daily);
    struct Case
    {
        const char *name;
        bool enabled;
        std::chrono::hours interval;
        std::optional<QDateTime> attempt, success;
        bool due;
    };
    // 167 hours is one short of 7 days and 168 is exactly 7, so the limit itself counts as due. In
    // the failure rows the last success is 240 hours old, well past a daily interval, and only the
    // recent attempt holds the run back: 5 hours is too soon, 6 is enough.
    const QList<Case> cases = {
        {"never run", true, weekly, std::nullopt, std::nullopt, true},
        {"off", false, weekly, std::nullopt, std::nullopt, false},
        {"6 d 23 h after a success", true, weekly, ago(167), ago(167), false},
        {"7 d after a success", true, weekly, ago(168), ago(168), true},
        {"a failure 5 h ago", true, daily, ago(5), ago(240), false},
        {"a failure 6 h ago", true, daily, ago(6), ago(240), true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(AutoBackupScheduler::isDue(c.enabled, c.interval, c.attempt, c.success, now), c.due) << c.name;

    ScopedAppScope scope;
    QTemporaryDir dir;
    PreferenceStore prefs(dir.filePath("prefs.ini"));
    // An unknown word gives weekly. The caller's default below applies when the key is absent, and
    // weekly is what remains without one.
    prefs.setString("auto_backup_interval", "fortnightly");
    EXPECT_EQ(AutoBackupSettingsStore::load(prefs).interval, AutoBackupInterval::weekly);
    prefs.remove("auto_backup_interval");
    EXPECT_EQ(AutoBackupSettingsStore::load(prefs, AutoBackupInterval::daily).interval, AutoBackupInterval::daily);
    const AutoBackupSettings defaults = AutoBackupSettingsStore::load(prefs);
    // Automatic backup is off until the user turns it on. The last value decides whether books are
    // included.
    EXPECT_EQ(defaults, (AutoBackupSettings{false, AutoBackupInterval::weekly, true, true}));
}

// An upload that broke off at part 3 leaves no archive behind: the cloud copy is the only one kept. Its session
// may stay, but the next run exports afresh (the library may have grown since, in ways the change test does not
// see), so the session names no file of that run and the upload starts over from part 1 without a resume.
TEST(AutoBackupScheduler, ABrokenOffUploadLeavesNoArchiveAndTheNextRunExportsAfresh)
{
    CloudSetup s;
    fillLibrary(s.lib);
    // A chapter that does not compress, so the archive takes several small parts.
    QByteArray noise(200000, Qt::Uninitialized);
    // A fixed seed gives the same bytes in each run. The unsigned product wraps at 32 bits by
    // definition, and the top byte is used because the low bits of such a generator repeat after
    // short periods.
    quint32 x = 7;
    for (char &c : noise) {
        x = x * 1103515245u + 12345u;
        c = char(x >> 24);
    }
    s.lib.writeFile("chapters/royal_abc/1.txt", noise);
    s.service.multipartFrom = 1;
    // The 200000 noise bytes alone need seven parts of 32768 bytes, so part 3 exists and is not
    // the last.
    s.service.partSize = 32 * 1024;
    const QString jobs = s.lib.path("jobs");
    int made = 0;
    AutoBackupEnvironment env;
    env.db = s.lib.db.get();
    env.prefs = &s.prefs();
    env.client = s.client.get();
    env.appVersion = QStringLiteral("1.0+1");
    // Numbers the folders run1, run2 and so on, which gives each archive its own path and lets the
    // test count how often a run exported.
    env.makeJobDir = [&] {
        const QString d = jobs + QStringLiteral("/run%1").arg(++made);
        QDir().mkpath(d);
        return d;
    };
    // Joins what is left in the jobs folder, so a failed comparison with the empty text names the
    // leftovers.
    const auto leftovers = [&] { return QDir(jobs).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(' ').toStdString(); };
    AutoBackupScheduler scheduler(env);
    s.service.storageFilter = [](const FakeHttpRequest &request) -> std::optional<FakeHttpReply> {
        if (request.path.endsWith(QLatin1String("/3")))
            return FakeHttpReply::dropConnection();
        return std::nullopt;
    };
    const auto first = s.drive(scheduler.runNow({}, {}, AutoBackupSettings{}));
    // The coroutine itself completes normally: a failed upload comes back as an AutoBackupFailed
    // value, not as an exception.
    ASSERT_TRUE(first.ok());
    ASSERT_TRUE(std::holds_alternative<AutoBackupFailed>(*first.value));
    const std::optional<CloudUploadSession> session = CloudUploadSessionStore::load(s.prefs());
    ASSERT_TRUE(session);
    EXPECT_EQ(session->etags.keys(), (QList<int>{1, 2}));
    // The session still names the archive, but the file is gone, so the next run has nothing on
    // disk to continue from.
    EXPECT_FALSE(QFileInfo::exists(session->filePath)) << "the archive outlived its run: " << session->filePath.toStdString();
    EXPECT_EQ(leftovers(), "");

    s.service.storageFilter = {};
    s.service.partsReceived.clear();
    const auto second = s.drive(scheduler.runNow({}, {}, AutoBackupSettings{}));
    ASSERT_TRUE(second.ok());
    ASSERT_TRUE(std::holds_alternative<AutoBackupSucceeded>(*second.value));
    EXPECT_EQ(made, 2) << "a new archive for the second run";
    EXPECT_FALSE(s.service.initBodies.last().contains("resume_backup_id"));
    ASSERT_FALSE(s.service.partsReceived.isEmpty());
    EXPECT_EQ(s.service.partsReceived.first(), 1);
    EXPECT_EQ(leftovers(), "");
    // Success clears the stored session, including what was left of the broken-off run.
    EXPECT_FALSE(s.prefs().containsKey(CloudUploadSessionStore::kKey));
}

// The start-up sweep of job folders takes every job of its data folder, also one that an earlier version left
// beside a live upload session: no archive outlives its run.
TEST(BackupJobDirs, TheSweepTakesEveryJobAlsoOneBesideAnUploadSession)
{
    // Needed for the preference store and the clock that the saved session uses.
    CloudSetup s;
    QTemporaryDir cache;
    // Kept so the variable can be restored. A null array means it was not set, in which case it is
    // unset again at the end and not left as an empty value.
    const QByteArray previous = qgetenv("XDG_CACHE_HOME");
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));
    // Asserted before any folder is made or swept: if the redirection did not take effect, the
    // sweep would delete jobs in the user's real cache.
    ASSERT_TRUE(BackupJobDirs::root().startsWith(cache.path())) << "the sweep stays in the test's own folder";
    const QString kept = BackupJobDirs::makeJobDir();
    const QString abandoned = BackupJobDirs::makeJobDir();
    const QString archive = kept + "/backup.ondrelbak";
    {
        QFile file(archive);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("archive");
    }
    // Read after the inner block has closed the file, so size and modification time are final and
    // the session matches the archive.
    const QFileInfo info(archive);
    // A half-done upload: the archive has 7 bytes, the part size is 4, and the ETag of part 1 is
    // known, so 3 bytes are still to be sent. The sweep has to take the folder all the same.
    CloudUploadSessionStore::save(s.prefs(), CloudUploadSession{"b1", QString("u1"), archive, info.size(),
                                                                info.lastModified().toMSecsSinceEpoch(), 4, {{1, "e1"}},
                                                                AppScope::instance().clock().now()});
    BackupJobDirs::sweepAbandoned();
    EXPECT_FALSE(QFileInfo::exists(kept));
    EXPECT_FALSE(QFileInfo::exists(abandoned));
    if (previous.isNull())
        qunsetenv("XDG_CACHE_HOME");
    else
        qputenv("XDG_CACHE_HOME", previous);
}

// Copies of the program on other data folders share the user's cache: a start-up's sweep takes only its own
// data folder's jobs (and the jobs earlier versions left in the shared folder), never a job another copy runs.
TEST(BackupJobDirs, TheSweepLeavesTheJobsOfOtherDataFolders)
{
    CloudSetup s;
    QTemporaryDir cache, otherData;
    const QByteArray previousCache = qgetenv("XDG_CACHE_HOME");
    const QByteArray previousData = qgetenv(kDataDirEnvVar);
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));
    // Made while the original data folder is in force, so this job belongs to the first copy of
    // the program.
    const QString ours = BackupJobDirs::makeJobDir();
    // Lies in the parent of root(), directly in the folder that the data folders share, where it
    // belongs to none of them.
    const QString legacy = QFileInfo(BackupJobDirs::root()).absolutePath() + "/0123456789abcdef0123456789abcdef";
    ASSERT_TRUE(QDir().mkpath(legacy));

    qputenv(kDataDirEnvVar, QFile::encodeName(otherData.path()));
    // The reset goes with each change of the variable, so that the job root is worked out anew for
    // the folder now named.
    resetAppDataDirectoryForTests();
    const QString theirs = BackupJobDirs::makeJobDir();
    EXPECT_NE(QFileInfo(theirs).absolutePath(), QFileInfo(ours).absolutePath());
    // Runs on behalf of the other data folder, which is why it takes theirs and the legacy job but
    // leaves ours.
    BackupJobDirs::sweepAbandoned();
    EXPECT_FALSE(QFileInfo::exists(theirs));
    EXPECT_TRUE(QFileInfo::exists(ours)) << "a job of another data folder is not this start's to take";
    EXPECT_FALSE(QFileInfo::exists(legacy));

    if (previousData.isNull())
        qunsetenv(kDataDirEnvVar);
    else
        qputenv(kDataDirEnvVar, previousData);
    resetAppDataDirectoryForTests();
    // Back on the first data folder the same sweep does take ours, so it was spared for its owner
    // and not overlooked. The cache variable is still redirected at this point and must be
    // restored after this call, not before.
    BackupJobDirs::sweepAbandoned();
    EXPECT_FALSE(QFileInfo::exists(ours));
    if (previousCache.isNull())
        qunsetenv("XDG_CACHE_HOME");
    else
        qputenv("XDG_CACHE_HOME", previousCache);
}

TEST(AutoBackupScheduler, RunsSkipsAndFailures)
{
    CloudSetup s;
    fillLibrary(s.lib);
    // A book of 100 KB beside the small one, and a cap that keeps only the small one.
    s.lib.exec("INSERT INTO user_books (book_key, title, format, created_at) VALUES ('book:big', 'Big', 'epub', 1)");
    s.lib.writeFile("books/book_big/sections/0.txt", QByteArray(100000, 'b'));
    // The environment's callback captures this by reference, so changing it later changes the
    // answer for the scheduler already built.
    bool wifi = false;
    const QString jobs = s.lib.path("jobs");
    AutoBackupEnvironment env;
    env.db = s.lib.db.get();
    env.prefs = &s.prefs();
    env.client = s.client.get();
    env.appVersion = QStringLiteral("1.0+1");
    env.booksCapBytes = 50000;
    env.isOnUnmeteredNetwork = [&] { return wifi; };
    // The same folder is used for each run, so checking that it is gone shows whether the latest
    // run cleaned up.
    env.makeJobDir = [&] {
        const QString d = jobs + QStringLiteral("/run");
        QDir().mkpath(d);
        return d;
    };
    // Gives the reason of a skipped run, or nothing when the run succeeded or failed, so a run
    // that went ahead cannot pass for a skip.
    const auto skipReason = [](const AutoBackupOutcome &o) {
        const auto *skipped = std::get_if<AutoBackupSkipped>(&o);
        return skipped ? std::optional<AutoBackupSkipReason>(skipped->reason) : std::nullopt;
    };

    AutoBackupScheduler scheduler(env);
    // There is no Wi-Fi at this point either, so the answer disabled shows that the setting is
    // looked at before the network.
    EXPECT_EQ(skipReason(*s.drive(scheduler.maybeRun()).value), AutoBackupSkipReason::disabled);
    AutoBackupSettingsStore::save(s.prefs(), AutoBackupSettings{true, AutoBackupInterval::daily, true, true});
    EXPECT_EQ(skipReason(*s.drive(scheduler.maybeRun()).value), AutoBackupSkipReason::noWifi);
    // Neither skip got as far as asking the service for an upload.
    EXPECT_TRUE(s.service.initBodies.isEmpty());

    // Due, on Wi-Fi: the big book is left out, so the scope is "standard" and the count is kept.
    wifi = true;
    // Goes ahead at once, so the skip for missing Wi-Fi was not recorded as an attempt; a recent
    // attempt would have held this run back for six hours.
    const auto first = s.drive(scheduler.maybeRun());
    ASSERT_TRUE(first.ok());
    ASSERT_TRUE(std::holds_alternative<AutoBackupSucceeded>(*first.value));
    EXPECT_EQ(s.service.initBodies.last().value("scope").toString(), "standard");
    EXPECT_EQ(AutoBackupSettingsStore::lastSkippedBooks(s.prefs()), 1);
    EXPECT_TRUE(AutoBackupSettingsStore::lastSuccessAt(s.prefs()));
    EXPECT_FALSE(QDir(jobs + "/run").exists());

    // A day later with nothing read since: no upload, the success time moves on.
    const QDateTime dayAgo = QDateTime::currentDateTime().addDays(-1).addSecs(-60);
    AutoBackupSettingsStore::markAttempt(s.prefs(), dayAgo);
    // Records one skipped book, so that the 0 expected below shows the skip itself rewrote the
    // count.
    AutoBackupSettingsStore::markSuccess(s.prefs(), dayAgo, 1);
    const qsizetype uploads = s.service.initBodies.size();
    EXPECT_EQ(skipReason(*s.drive(scheduler.maybeRun()).value), AutoBackupSkipReason::nothingChanged);
    EXPECT_EQ(s.service.initBodies.size(), uploads);
    // The success time has moved from a day ago to the present, although nothing was uploaded.
    EXPECT_GT(*AutoBackupSettingsStore::lastSuccessAt(s.prefs()), dayAgo.addSecs(3600));
    EXPECT_EQ(AutoBackupSettingsStore::lastSkippedBooks(s.prefs()), 0);

    // By hand, books left out: scope "full"; an upload refused for the day fails with its kind, archive gone.
    const auto manual = s.drive(scheduler.runNow({}, {}, AutoBackupSettings{true, AutoBackupInterval::daily, true, false}));
    // A run by hand does not look at the interval or at whether anything changed; maybeRun would
    // have skipped here.
    ASSERT_TRUE(std::holds_alternative<AutoBackupSucceeded>(*manual.value));
    // Leaving books out by choice still counts as full, while dropping one for its size made the
    // scope standard above.
    EXPECT_EQ(s.service.initBodies.last().value("scope").toString(), "full");
    // This 429 comes from the account's API when the upload is announced and ends the run as
    // rateLimited, unlike a 429 from storage, which the transfer retries.
    s.service.api().setFilter([](const FakeHttpRequest &request) -> std::optional<FakeHttpReply> {
        if (request.path == u"/backups/upload-init")
            return FakeHttpReply::json(QJsonObject{{"error", "daily limit"}}, 429);
        return std::nullopt;
    });
    const QDateTime attemptBefore = *AutoBackupSettingsStore::lastAttemptAt(s.prefs());
    const auto limited = s.drive(scheduler.runNow({}, {}, AutoBackupSettings{}));
    // Points into limited, so that outcome has to stay alive while failed is used.
    const auto *failed = std::get_if<AutoBackupFailed>(&*limited.value);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->kind, CloudBackupErrorKind::rateLimited);
    EXPECT_FALSE(QDir(jobs + "/run").exists());
    // Not strictly greater, because the fake clock may stand still between two runs.
    EXPECT_GE(*AutoBackupSettingsStore::lastAttemptAt(s.prefs()), attemptBefore);

    // A second run of the same scheduler while one is under way touches nothing.
    s.service.api().setFilter({});
    // The upload hangs at storage, which keeps the first run under way while the second is tried.
    s.service.storageFaults = {FakeHttpReply::hangForever()};
    s.api->options().receiveTimeout = std::chrono::seconds(30);
    s.service.storage().clearRequests();
    BackupCancelToken token;
    // A QCoro task starts when it is called, without being awaited. The task object is kept so
    // that its outcome can be collected after the cancel.
    auto running = scheduler.runNow(token, {}, AutoBackupSettings{});
    ASSERT_TRUE(waitUntil([&] { return scheduler.isRunning(); }));
    // Removed once the first run has begun, so a value found afterwards would have been written by
    // the refused second run.
    s.prefs().remove("auto_backup_last_attempt_at");
    EXPECT_EQ(skipReason(*s.drive(scheduler.runNow({}, {}, AutoBackupSettings{})).value), AutoBackupSkipReason::alreadyRunning);
    EXPECT_FALSE(s.prefs().containsKey("auto_backup_last_attempt_at"));
    // Cancelled while its archive goes up (a cancel during the export fails as unknown instead).
    const int storageBefore = s.service.storage().requestCount();
    settleUntil([&] { return s.service.storage().requestCount() != storageBefore; });
    token.cancel();
    const auto cancelled = s.drive(std::move(running));
    // A cancelled run also completes normally and reports its kind in the outcome, and its job
    // folder is removed as after the other endings.
    ASSERT_TRUE(cancelled.ok());
    ASSERT_TRUE(std::get_if<AutoBackupFailed>(&*cancelled.value));
    EXPECT_EQ(std::get<AutoBackupFailed>(*cancelled.value).kind, CloudBackupErrorKind::cancelled);
    EXPECT_FALSE(QDir(jobs + "/run").exists());
}
