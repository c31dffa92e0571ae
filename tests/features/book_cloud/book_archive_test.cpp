/*
 * Tests packing one book into an archive file and restoring it into another install. Real archives
 * come from an install with an imported book, while crafted ones go straight through the backup
 * writer so that they can hold entries and manifests the packer would not produce. Restores run
 * against a fresh install, and the tests then look at its rows, its book folder and its hidden
 * directories. Failures are expected as one exception type, whose kind and message are both
 * checked.
 */
#include "book_cloud_fixture.h"

#include "features/backup/data/backup_reader.h"
#include "features/backup/data/backup_writer.h"
#include "features/book_cloud/data/book_archive.h"
#include "features/book_cloud/domain/book_cloud_types.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <filesystem>

namespace {

const QString kKey = QStringLiteral("local-7f3a");

// Activates the given install first, because a test can hold two at once. The book must already
// exist there, as the row is dereferenced unchecked.
QString packed(CloudInstall &lib, const QString &key, const QString &target)
{
    lib.activate();
    const UserBookLocal row = *lib.book(key);
    return runTask(packBookArchive(row, target, lib.sections(key)));
}

// An archive in the per-book layout with the given manifest text and entries.
void craftArchive(const QString &target, const QByteArray &manifest, const QList<QPair<QString, QByteArray>> &entries, const QString &scratch)
{
    // The bytes are written to plainly named files (src0, src1) and get their entry name only
    // inside the archive. An entry such as "books/x/../evil.txt" therefore never becomes a path on
    // disk here.
    std::unique_ptr<BackupWriter> writer = BackupWriter::create(target, target + QStringLiteral(".staging"));
    writer->addJsonObject(QStringLiteral("data/cloud_book.json"), manifest);
    int n = 0;
    for (const auto &[name, bytes] : entries) {
        const QString file = scratch + QStringLiteral("/src%1").arg(n++);
        QFile f(file);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        f.close();
        writer->addFileAt(name, file);
    }
    // The manifest takes its checksums and total from the writer, so the archive agrees with
    // itself and a refusal comes from its entries or its book manifest.
    writer->finish([](const BackupChecksums &sums, qint64 total) {
        BackupManifest m;
        m.createdAt = QDateTime::currentDateTimeUtc();
        m.checksums = sums;
        m.totalBytes = total;
        return m;
    });
}

// Both arguments are filled in one pass, and the key goes into every %1. The extra text lands
// after the sections array, so it has to start with a comma, as in ,"cover_path":"...".
QByteArray manifestFor(const QString &key, const QString &extra = {})
{
    return QStringLiteral(R"({"version":1,"book_key":"%1","title":"T","format":"txt","created_at":"2026-03-01T09:30:00.000Z",)"
                          R"("sections":[{"idx":0,"title":"One","content_path":"%1/sections/0.txt"}]%2})")
        .arg(key, extra)
        .toUtf8();
}

// Awaits the outcome instead of letting the error end the test. Callers check that the optional
// holds a value before reading the kind.
std::optional<BookArchiveException> restoreFailure(CloudInstall &lib, const QString &archive, const QString &key)
{
    lib.activate();
    return awaitTask(restoreBookArchive(*lib.db, archive, key)).errorAs<BookArchiveException>();
}

} // namespace

TEST(BookArchive, ManifestReadingRules)
{
    const QJsonObject base = QJsonDocument::fromJson(manifestFor(kKey)).object();
    const BookArchiveManifest plain = BookArchiveManifest::fromJson(base);
    // The base text names no origin and no section count, so these are the defaults. The count
    // stays 0 although one section is listed: it is not worked out from the list.
    EXPECT_EQ(plain.origin, QStringLiteral("file"));
    EXPECT_EQ(plain.sectionCount, 0);
    EXPECT_EQ(plain.createdAt, QDateTime(QDate(2026, 3, 1), QTime(9, 30), Qt::UTC));
    EXPECT_EQ(plain.createdAt.timeSpec(), Qt::UTC);
    EXPECT_EQ(BookArchiveManifest::fromJson(QJsonDocument::fromJson(plain.toJsonText()).object()), plain);

    struct Case
    {
        const char *name;
        QString key;
        QJsonValue value;
        QString message; // empty: reads
    };
    // Fractions are treated differently by field: version 1.5 is refused rather than cut to 1,
    // while a section count of 3.9 reads as 3.
    const QList<Case> cases{
        {"newer version", "version", 2, "archive version 2"},
        {"fractional version", "version", 1.5, "archive version 1.5"},
        {"no title", "title", QJsonValue(QJsonValue::Undefined), "manifest fields"},
        {"numeric author", "author", 7, "manifest fields"},
        {"unsafe key", "book_key", "../etc", "manifest fields"},
        {"bad date", "created_at", "someday", "manifest fields"},
        {"negative section", "sections", QJsonArray{QJsonObject{{"idx", -1}}}, "section idx"},
        {"empty cover", "cover_path", "", ""},
        {"count truncated", "section_count", 3.9, ""},
        {"non-object sections skipped", "sections", QJsonArray{1, "x"}, ""},
    };
    for (const Case &c : cases) {
        QJsonObject json = base;
        // An undefined value stands for a missing field, so the key is taken out rather than set
        // to null.
        if (c.value.isUndefined())
            json.remove(c.key);
        else
            json.insert(c.key, c.value);
        // Both branches check the expected message. A case that should fail but reads trips the
        // first expectation, and one that should read but throws is compared with an empty message
        // in the catch.
        try {
            const BookArchiveManifest m = BookArchiveManifest::fromJson(json);
            EXPECT_TRUE(c.message.isEmpty()) << c.name;
            EXPECT_FALSE(m.coverPath.has_value()) << c.name;
            if (c.key == u"section_count")
                EXPECT_EQ(m.sectionCount, 3);
            if (c.key == u"sections")
                EXPECT_TRUE(m.sections.isEmpty());
        } catch (const BookArchiveException &e) {
            EXPECT_EQ(e.kind(), BookArchiveErrorKind::corrupt) << c.name;
            EXPECT_EQ(e.message(), c.message) << c.name;
        }
    }
    EXPECT_EQ(BookArchiveException(BookArchiveErrorKind::corrupt, "another book").toString(), QStringLiteral("BookArchiveException(corrupt: another book)"));
}

TEST(BookArchive, SelectionEligibilityAndPaths)
{
    const QStringList listed{kKey + "/sections/0.txt", kKey + "/audio.m4a", kKey + "/audio.mp3", kKey + "/parts/01.mp3",
                             kKey + "/audio.json", kKey + "/custom_cover_17.jpg", kKey + "/cover.jpg", kKey + "/x.tmp",
                             kKey + "/images/audio.json"};
    // Audio files, the parts folder, the custom cover and the .tmp file are left out. audio.json
    // is dropped only directly under the book: the one in images/ stays. The listed order is kept.
    EXPECT_EQ(bookArchiveFiles(kKey, listed), (QStringList{kKey + "/sections/0.txt", kKey + "/cover.jpg", kKey + "/images/audio.json"}));
    EXPECT_EQ(relativeBookPath("/home/u/.local/share/app/books/k/cover.jpg"), QStringLiteral("k/cover.jpg"));
    // With two "books" folders in the path the last one counts, so the result is k/c.png and not
    // b/books/k/c.png.
    EXPECT_EQ(relativeBookPath("/a/books/b/books/k/c.png"), QStringLiteral("k/c.png"));
    EXPECT_EQ(relativeBookPath("k/cover.jpg"), QStringLiteral("k/cover.jpg"));

    UserBookLocal row;
    row.source = "local";
    row.origin = "file";
    row.format = "epub";
    row.textRev = "abc";
    // The unchanged row must pass first. Each case below alters one field of a fresh copy, so a
    // refusal can only come from that field.
    EXPECT_TRUE(isBookCloudEligible(row));
    struct Case
    {
        const char *name;
        std::function<void(UserBookLocal &)> change;
    };
    const QList<Case> refused{{"server book", [](UserBookLocal &r) { r.source = "server"; }},
                              {"catalogue book", [](UserBookLocal &r) { r.origin = "catalog"; }},
                              {"audiobook", [](UserBookLocal &r) { r.format = "m4b"; }},
                              {"mp3", [](UserBookLocal &r) { r.format = "mp3"; }},
                              {"no revision", [](UserBookLocal &r) { r.textRev.reset(); }}};
    for (const Case &c : refused) {
        UserBookLocal r = row;
        c.change(r);
        EXPECT_FALSE(isBookCloudEligible(r)) << c.name;
    }
}

TEST(BookArchive, RoundTripCarriesTheBookAndItsShelfFacts)
{
    CloudInstall a;
    a.addImportedBook(kKey);
    // Files in the folder that the book's rows do not make: packed as they lie, never restored.
    a.writeBookFile(kKey + "/images/0_9.png", "a picture no text shows");
    a.writeBookFile(kKey + "/comic.json", "{\"pages\":[]}");
    const QString archive = a.path("out/" + kKey + ".ondrelbook");
    QDir().mkpath(a.path("out"));
    packed(a, kKey, archive);
    // Hidden entries are listed as well, so this also shows that packing left no staging next to
    // the archive.
    EXPECT_EQ(QDir(a.path("out")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{kKey + ".ondrelbook"});

    {
        std::unique_ptr<BackupReader> reader = BackupReader::open(archive);
        QStringList entries = reader->entriesUnder("books/");
        entries.sort();
        EXPECT_EQ(entries, (QStringList{"books/" + kKey + "/comic.json", "books/" + kKey + "/cover.jpg", "books/" + kKey + "/images/0_1.png",
                                        "books/" + kKey + "/images/0_9.png", "books/" + kKey + "/nav.json",
                                        "books/" + kKey + "/sections/0.txt", "books/" + kKey + "/sections/1.txt"}));
        const QJsonObject manifest = *reader->readJsonObject("data/cloud_book.json");
        EXPECT_EQ(manifest.value("cover_path").toString(), kKey + "/cover.jpg");
        // The third section has no text. It still appears in the manifest, with an empty path, so
        // that the restore can recreate its row.
        EXPECT_EQ(manifest.value("sections").toArray().at(2).toObject().value("content_path").toString(), QString());
        // Seven counts everything in the folder, including the two files that no row refers to.
        // The single checksum two lines below shows that the book files are not listed there one
        // by one.
        EXPECT_EQ(reader->manifest().counts.bookFiles, 7);
        EXPECT_EQ(reader->manifest().counts.books, 1);
        EXPECT_EQ(reader->manifest().checksums.size(), 1);
    }

    CloudInstall b;
    b.activate();
    // The remote row carries the shelf facts, with a different date in each field, so that a
    // mix-up between them would show in the checks below.
    RemoteBooksCompanion remote = RemoteBooksCompanion::insert(kKey, "The Glass Orchard", QDateTime::currentDateTime(),
                                                               QDateTime(QDate(2026, 4, 2), QTime(8, 0), Qt::UTC));
    remote.lastReadAt = QDateTime(QDate(2026, 4, 1), QTime(21, 15), Qt::UTC);
    remote.shelfPosition = 2.5;
    remote.shelfPositionAt = QDateTime(QDate(2026, 3, 30), QTime(7, 0), Qt::UTC);
    b.insertRemote(remote);
    // Already in the book's folder before the restore. It must be gone afterwards, since the
    // folder is replaced and not merged into.
    b.writeBookFile(kKey + "/stale-from-before.txt", "old");
    const BookArchiveManifest restored = runTask(restoreBookArchive(*b.db, archive, kKey));
    EXPECT_EQ(restored.title, QStringLiteral("The Glass Orchard"));

    // Five of the seven packed files come back: 0_9.png and comic.json are in the archive but stay
    // out.
    EXPECT_EQ(b.bookFiles(), (QStringList{kKey + "/cover.jpg", kKey + "/images/0_1.png", kKey + "/nav.json", kKey + "/sections/0.txt",
                                          kKey + "/sections/1.txt"}));
    const UserBookLocal row = *b.book(kKey);
    EXPECT_EQ(row.source, QStringLiteral("local"));
    // The manifest holds a path relative to the books folder. The row gets an absolute one,
    // rebuilt under the install that restores.
    EXPECT_EQ(row.coverUrl, b.books() + "/" + kKey + "/cover.jpg");
    EXPECT_EQ(row.textRev, QStringLiteral("0123456789abcdef"));
    // The creation time comes from the archive, while the reading time and shelf position come
    // from the remote row.
    EXPECT_EQ(row.createdAt, QDateTime(QDate(2026, 3, 1), QTime(9, 30), Qt::UTC));
    EXPECT_EQ(row.lastReadAt, QDateTime(QDate(2026, 4, 1), QTime(21, 15), Qt::UTC));
    // The read time is also recorded as sent, because it came from the remote side. The shelf
    // position's sync time below follows the same idea.
    EXPECT_EQ(row.entryReadSentAt, row.lastReadAt);
    EXPECT_EQ(row.shelfPosition, 2.5);
    EXPECT_EQ(row.shelfPositionSyncedAt, QDateTime(QDate(2026, 3, 30), QTime(7, 0), Qt::UTC));
    EXPECT_EQ(row.entrySyncedAt, QDateTime(QDate(2026, 4, 2), QTime(8, 0), Qt::UTC));
    EXPECT_FALSE(row.coverUploadedAt.has_value());
    const QList<BookSectionLocal> sections = b.sections(kKey);
    ASSERT_EQ(sections.size(), 3);
    EXPECT_EQ(sections[1].contentPath, kKey + "/sections/1.txt");
    EXPECT_TRUE(sections[1].isDownloaded);
    // Without a text the section keeps its row but does not count as downloaded.
    EXPECT_EQ(sections[2].contentPath, QString());
    EXPECT_FALSE(sections[2].isDownloaded);
    // The remote row is consumed by the restore, so the book is not present both as remote and as
    // local.
    EXPECT_EQ(b.count("remote_books"), 0);
    EXPECT_TRUE(b.hiddenDirs().isEmpty());

    // Here now: a second restore is refused before anything is unpacked.
    const std::optional<BookArchiveException> again = restoreFailure(b, archive, kKey);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->kind(), BookArchiveErrorKind::alreadyHere);
}

TEST(BookArchive, CoversFromTheWebOrOutsideTheBookRestoreWithoutOne)
{
    CloudInstall a;
    a.addImportedBook(kKey);
    runTask(a.db->execute("UPDATE user_books SET cover_url = 'https://covers.example/x.jpg'"));
    const QString web = a.path(kKey + ".ondrelbook");
    packed(a, kKey, web);
    // isNull is true only for a JSON null and not for an absent key, so the manifest has to write
    // the field out.
    EXPECT_TRUE(BackupReader::open(web)->readJsonObject("data/cloud_book.json")->value("cover_path").isNull());

    CloudInstall b;
    // No remote row was inserted in this install, so a restore must also work without one.
    runTask(restoreBookArchive(*b.db, web, kKey));
    EXPECT_FALSE(b.book(kKey)->coverUrl.has_value());

    // A cover of another book, an escaping path, or one the archive does not hold: the book comes without one.
    const QList<QString> covers{"other-book/cover.jpg", kKey + "/../other-book/cover.jpg", "/etc/passwd", kKey + "/missing.jpg"};
    for (const QString &cover : covers) {
        CloudInstall c;
        // This file really exists, so the first two covers point at something on disk. They must
        // be dropped because they lie outside the book, not because nothing is found.
        c.writeBookFile("other-book/cover.jpg", "someone else's");
        const QString crafted = c.path("crafted.ondrelbook");
        craftArchive(crafted, manifestFor(kKey, ",\"cover_path\":\"" + cover + "\""), {{"books/" + kKey + "/sections/0.txt", "text"}}, c.path(""));
        // A bad cover is not an error: the task has to succeed, and only the cover is lost.
        runTask(restoreBookArchive(*c.db, crafted, kKey));
        EXPECT_FALSE(c.book(kKey)->coverUrl.has_value()) << cover.toStdString();
    }
}

TEST(BookArchive, UnsafeOrForeignArchivesFailCorruptAndLeaveNothing)
{
    struct Case
    {
        const char *name;
        QByteArray manifest;
        QList<QPair<QString, QByteArray>> entries;
        QString message;
    };
    const QString own = "books/" + kKey;
    // For entries the message is the name of the offending one. The two "another key" cases show
    // the order of checks: foreign entries are reported by name first, and the manifest's key is
    // compared only when the entries belong to the requested book.
    const QList<Case> cases{
        {"dot-dot part", manifestFor(kKey), {{own + "/sections/0.txt", "t"}, {own + "/../evil.txt", "x"}}, own + "/../evil.txt"},
        {"another book's entry", manifestFor(kKey), {{own + "/sections/0.txt", "t"}, {"books/local-other/sections/0.txt", "x"}}, "books/local-other/sections/0.txt"},
        {"backslash", manifestFor(kKey), {{own + "/sections/0.txt", "t"}, {own + "/a\\b.txt", "x"}}, own + "/a\\b.txt"},
        {"another key's manifest", manifestFor("local-other"), {{"books/local-other/sections/0.txt", "t"}}, "books/local-other/sections/0.txt"},
        {"another key, own entries", manifestFor("local-other"), {{own + "/sections/0.txt", "t"}}, "another book"},
        {"section text missing", manifestFor(kKey), {{own + "/nav.json", "{}"}}, "section 0 missing"},
    };
    for (const Case &c : cases) {
        CloudInstall lib;
        RemoteBooksCompanion remote = RemoteBooksCompanion::insert(kKey, "T", QDateTime::currentDateTime(), QDateTime::currentDateTime());
        // The row must outlive the failed restore (count 1 below), so that the book can still be
        // fetched again.
        lib.insertRemote(remote);
        const QString archive = lib.path("hostile.ondrelbook");
        craftArchive(archive, c.manifest, c.entries, lib.path(""));
        const std::optional<BookArchiveException> failure = restoreFailure(lib, archive, kKey);
        ASSERT_TRUE(failure) << c.name;
        EXPECT_EQ(failure->kind(), BookArchiveErrorKind::corrupt) << c.name;
        EXPECT_EQ(failure->message(), c.message) << c.name;
        // The book folder and the hidden directories are checked separately, so neither a
        // half-placed book nor leftover staging can pass.
        EXPECT_TRUE(lib.bookFiles().isEmpty()) << c.name;
        EXPECT_TRUE(lib.hiddenDirs().isEmpty()) << c.name;
        EXPECT_FALSE(QFileInfo::exists(lib.path("evil.txt"))) << c.name;
        EXPECT_EQ(lib.count("user_books"), 0) << c.name;
        EXPECT_EQ(lib.count("remote_books"), 1) << c.name;
    }

    CloudInstall lib;
    QFile junk(lib.path("junk.ondrelbook"));
    junk.open(QIODevice::WriteOnly);
    junk.write("not a zip at all");
    junk.close();
    const std::optional<BookArchiveException> failure = restoreFailure(lib, junk.fileName(), kKey);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), BookArchiveErrorKind::corrupt);
    // The reader's own error is wrapped: its text becomes the message and the kind is corrupt, so
    // callers need to handle one exception type only.
    EXPECT_TRUE(failure->message().startsWith("BackupException(")) << failure->message().toStdString();
}

TEST(BookArchive, APackMissingASectionFailsWithoutLeftovers)
{
    CloudInstall a;
    a.addImportedBook(kKey);
    // The row still lists section 1, so the packer finds a book whose text is gone. That is
    // reported as incomplete, whereas the same gap inside an archive is corrupt.
    QFile::remove(a.books() + "/" + kKey + "/sections/1.txt");
    QDir().mkpath(a.path("out"));
    // Awaited directly, because packed() would not hand back the error.
    const TaskOutcome<QString> outcome = awaitTask(packBookArchive(*a.book(kKey), a.path("out/x.ondrelbook"), a.sections(kKey)));
    const std::optional<BookArchiveException> failure = outcome.errorAs<BookArchiveException>();
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), BookArchiveErrorKind::incomplete);
    EXPECT_EQ(failure->message(), QStringLiteral("section 1 missing"));
    // The folder was made for this one call, so anything in it, hidden or not, would be left over
    // from the failed pack.
    EXPECT_TRUE(QDir(a.path("out")).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

TEST(BookArchive, OldRestoreStagingIsSweptAndALinkInPlaceIsNotFollowed)
{
    CloudInstall a;
    a.addImportedBook(kKey);
    const QString archive = a.path(kKey + ".ondrelbook");
    packed(a, kKey, archive);

    CloudInstall b;
    // A stale staging directory from a killed restore, and the book's directory replaced by a link elsewhere.
    b.writeBookFile(".cloud-restore-1-2/sections/0.txt", "stale");
    const QString stale = b.books() + "/.cloud-restore-1-2";
    // Set after the file inside is written, since creating entries renews a directory's time. Two
    // hours back makes it look abandoned rather than in use by a running restore.
    std::filesystem::last_write_time(stale.toStdString(), std::filesystem::file_time_type::clock::now() - std::chrono::hours(2));
    QDir().mkpath(b.path("elsewhere"));
    QFile keep(b.path("elsewhere/keep.txt"));
    keep.open(QIODevice::WriteOnly);
    keep.write("keep");
    keep.close();
    // The second argument is the link's own path, so the book's folder name now leads to
    // "elsewhere". Clearing the old folder through it would delete keep.txt.
    QFile::link(b.path("elsewhere"), b.books() + "/" + kKey);
    runTask(restoreBookArchive(*b.db, archive, kKey));
    EXPECT_TRUE(b.hiddenDirs().isEmpty());
    EXPECT_TRUE(QFileInfo::exists(b.path("elsewhere/keep.txt")));
    // The link itself is replaced by a real directory, and the texts land there and not in the
    // folder it pointed to.
    EXPECT_FALSE(QFileInfo(b.books() + "/" + kKey).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(b.books() + "/" + kKey + "/sections/0.txt"));
}
