/*
 * Builds backup archives in several ways, reads them back through BackupReader, and checks when
 * the backup reminder is shown. Archives come from the fixture's ArchiveBuilder, from RawZip byte
 * by byte, from the writers under test or from the zip command, and are written to a temporary
 * directory before they are opened. Opening checks the manifest and the entries; rows and files
 * are read from the open reader afterwards. Failures are caught by backupError and compared by
 * kind and detail. Several tests patch bytes at fixed ZIP header offsets, so the helpers that find
 * those headers must agree with the format.
 */
#include "backup_fixture.h"

#include "core/logging/log.h"
#include "features/backup/data/backup_reminder.h"
#include "features/backup/data/backup_writer.h"
#include "core/config/preference_store.h"
#include "core/notifications/notification_service.h"
#include "core/state/app_scope.h"
#include "features/backup/domain/backup_tables.h"
#include "core/database/tables/generated/chapters_table.h"

#include "features/backup/data/backup_zip.h"

#include <QJsonArray>
#include <QProcess>
#include <QStandardPaths>
#include <zlib.h>

#include <algorithm>

namespace {

// Appends the low byte first, as ZIP fields are stored, and drops everything above 16 bits: 0x0102
// becomes the bytes 02 01.
void le16(QByteArray &b, quint32 v)
{
    b.append(char(v & 0xff)).append(char((v >> 8) & 0xff));
}
// The low half goes first, so the signature 0x04034b50 comes out as 50 4b 03 04, the "PK\x03\x04"
// that the searches below look for.
void le32(QByteArray &b, quint32 v)
{
    le16(b, v & 0xffff);
    le16(b, v >> 16);
}
void le64(QByteArray &b, quint64 v)
{
    le32(b, quint32(v));
    le32(b, quint32(v >> 32));
}
// Replaces four bytes by four, so the length and all later offsets stay valid and several patches
// can follow one another. Four bytes must exist at `at`.
void patch32(QByteArray &b, qsizetype at, quint32 v)
{
    QByteArray field;
    le32(field, v);
    b.replace(at, 4, field);
}
// The bytes are read as unsigned because a plain char may be signed, and a value from 0x80 up
// would then fill the upper bits with ones.
quint32 read32(const QByteArray &b, qsizetype at)
{
    const auto *u = reinterpret_cast<const uchar *>(b.constData() + at);
    return quint32(u[0]) | (quint32(u[1]) << 8) | (quint32(u[2]) << 16) | (quint32(u[3]) << 24);
}

// Carries just the two fields that open insists on. It has no checksums, so archives made with it
// are not compared with any digests.
const QByteArray kManifest = R"({"formatVersion":1,"createdAt":"2025-03-01T08:15:30.000Z"})";

// A ZIP made byte by byte, stored entries only, for what neither writer makes: ZIP64 fields in every
// directory record with the ZIP64 end records, names given twice, data descriptors after the data.
struct RawZip
{
    struct Entry
    {
        QByteArray name;
        QByteArray data;
        // When set, the local header holds zeros for CRC and sizes and the real values follow the
        // data, as in an archive written to a pipe.
        bool descriptor = false;
        bool pointsNowhere = false; // its record says "see the ZIP64 field" and carries none
        // A Unix mode in octal: the leading 010 marks a regular file, the rest gives its
        // permissions. It is written to the directory record only, as a local header has no place
        // for it.
        quint32 mode = 0100644;
        bool listed = true; // false: the directory has no record of it
    };
    QList<Entry> entries;
    bool zip64 = false;

    // Local headers and data go straight to `out` while the matching records collect in
    // `directory`, which is appended once all entries are placed. Each offset is the size of `out`
    // before its header is added, so it has to be taken first.
    QByteArray bytes() const
    {
        QByteArray out;
        QByteArray directory;
        for (const Entry &e : entries) {
            const quint32 crc = quint32(crc32(0, reinterpret_cast<const Bytef *>(e.data.constData()), uInt(e.data.size())));
            const quint64 offset = quint64(out.size());
            // 0x0800 says that names are UTF-8, 0x0008 that CRC and sizes come after the data.
            const quint16 flags = 0x0800 | (e.descriptor ? 0x0008 : 0);
            le32(out, 0x04034b50);
            le16(out, 45);
            le16(out, flags);
            le16(out, 0);
            // The DOS time and date in one field: time 0 in the low half, 0x0021 in the high half,
            // which is 1 January 1980, the first day the format can hold.
            le32(out, 0x00210000);
            le32(out, e.descriptor ? 0 : crc);
            le32(out, e.descriptor ? 0 : quint32(e.data.size()));
            le32(out, e.descriptor ? 0 : quint32(e.data.size()));
            le16(out, quint16(e.name.size()));
            le16(out, 0);
            out += e.name;
            out += e.data;
            if (e.descriptor) {
                // The descriptor repeats the size because a stored entry is as long packed as
                // unpacked. Its sizes are 32 bits wide even when the directory uses ZIP64.
                le32(out, 0x08074b50);
                le32(out, crc);
                le32(out, quint32(e.data.size()));
                le32(out, quint32(e.data.size()));
            }
            // The entry's bytes stay in the file, but neither the directory nor the count in the
            // end records knows of it.
            if (!e.listed)
                continue;
            le32(directory, 0x02014b50);
            // The high byte 3 names Unix as the system that made the entry; it tells a reader to
            // take the upper half of the external attributes as a Unix mode.
            le16(directory, (3 << 8) | 45);
            le16(directory, 45);
            le16(directory, flags);
            le16(directory, 0);
            le32(directory, 0x00210000);
            le32(directory, crc);
            // All ones is the mark for a value kept in the ZIP64 extra field. The offset below
            // gets the same mark, so with `pointsNowhere` neither the sizes nor the place of the
            // entry can be found.
            le32(directory, zip64 ? 0xffffffffu : quint32(e.data.size()));
            le32(directory, zip64 ? 0xffffffffu : quint32(e.data.size()));
            le16(directory, quint16(e.name.size()));
            const bool field = zip64 && !e.pointsNowhere;
            // 28 bytes are 2 for the id, 2 for the length and three values of 8. The format fixes
            // their order as size, packed size, offset, and the 24 written below counts the values
            // alone.
            le16(directory, field ? 28 : 0);
            le16(directory, 0);
            le16(directory, 0);
            le16(directory, 0);
            le32(directory, e.mode << 16);
            le32(directory, zip64 ? 0xffffffffu : quint32(offset));
            directory += e.name;
            if (field) {
                le16(directory, 0x0001);
                le16(directory, 24);
                le64(directory, quint64(e.data.size()));
                le64(directory, quint64(e.data.size()));
                le64(directory, offset);
            }
        }
        const quint64 directoryAt = quint64(out.size());
        out += directory;
        const quint64 count = quint64(std::count_if(entries.begin(), entries.end(), [](const Entry &e) { return e.listed; }));
        if (zip64) {
            // Taken before the record is written, since the locator after it has to point at its
            // start.
            const quint64 end64At = quint64(out.size());
            le32(out, 0x06064b50);
            // The number of bytes that follow this field: 2 + 2 for the versions, 4 + 4 for the
            // disks and four values of 8 make 44.
            le64(out, 44);
            le16(out, 45);
            le16(out, 45);
            le32(out, 0);
            le32(out, 0);
            le64(out, count);
            le64(out, count);
            le64(out, quint64(directory.size()));
            le64(out, directoryAt);
            le32(out, 0x07064b50);
            le32(out, 0);
            le64(out, end64At);
            le32(out, 1);
        }
        le32(out, 0x06054b50);
        le16(out, 0);
        le16(out, 0);
        // The classic end record is written in both forms, and with ZIP64 its counts, size and
        // offset are all marks that send the reader to the ZIP64 record before it.
        le16(out, zip64 ? 0xffff : quint32(count));
        le16(out, zip64 ? 0xffff : quint32(count));
        le32(out, zip64 ? 0xffffffffu : quint32(directory.size()));
        le32(out, zip64 ? 0xffffffffu : quint32(directoryAt));
        le16(out, 0);
        return out;
    }
};

// Replaces an existing file and hands the path back, so that a call can stand where a path is
// needed. The folder has to exist, as QFile does not create it.
QString writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(bytes);
    return path;
}

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// The offset of the directory record that names `name`.
qsizetype directoryRecordOf(const QByteArray &zip, const QByteArray &name)
{
    for (qsizetype at = zip.indexOf("PK\x01\x02"); at >= 0; at = zip.indexOf("PK\x01\x02", at + 1)) {
        if (zip.mid(at + 46, name.size()) == name && quint8(zip[at + 28]) == (name.size() & 0xff))
            return at;
    }
    return -1;
}

// The offset of the local header of the entry named `name`.
qsizetype localHeaderOf(const QByteArray &zip, const QByteArray &name)
{
    // The four signature bytes can also turn up inside an entry's data, so a hit counts only if
    // the name at offset 30 and the low byte of its length at offset 26 fit too. Comparing the
    // length keeps a longer name with the same beginning from matching.
    for (qsizetype at = zip.indexOf("PK\x03\x04"); at >= 0; at = zip.indexOf("PK\x03\x04", at + 1)) {
        if (zip.mid(at + 30, name.size()) == name && quint8(zip[at + 26]) == (name.size() & 0xff))
            return at;
    }
    return -1;
}

// Every central directory record: (general-purpose flags, method, whether the extra field holds ZIP64 sizes).
struct DirectoryRecord
{
    QByteArray name;
    quint16 flags = 0;
    quint16 method = 0;
    bool zip64 = false;
};
QList<DirectoryRecord> directoryOf(const QByteArray &zip)
{
    QList<DirectoryRecord> out;
    // Only the first record is searched for; from there each step adds the fixed 46 bytes and the
    // three variable parts. The walk ends where the next four bytes are no record signature. Entry
    // data must not hold that signature, or the walk would start inside it.
    for (qsizetype at = zip.indexOf("PK\x01\x02"); at >= 0 && at + 46 <= zip.size();) {
        const auto u16 = [&](qsizetype o) { return quint16(quint8(zip[at + o]) | (quint8(zip[at + o + 1]) << 8)); };
        DirectoryRecord r;
        r.flags = u16(8);
        r.method = u16(10);
        const quint16 nameLength = u16(28), extraLength = u16(30), commentLength = u16(32);
        r.name = zip.mid(at + 46, nameLength);
        // The extra area is a row of blocks, each with a 2-byte id, a 2-byte length and its data.
        // Id 1 is ZIP64, and it may stand behind other blocks, so all of them are passed through.
        for (qsizetype e = at + 46 + nameLength; e + 4 <= at + 46 + nameLength + extraLength;) {
            const quint16 id = quint16(quint8(zip[e]) | (quint8(zip[e + 1]) << 8));
            const quint16 size = quint16(quint8(zip[e + 2]) | (quint8(zip[e + 3]) << 8));
            r.zip64 = r.zip64 || id == 0x0001;
            e += 4 + size;
        }
        out << r;
        at += 46 + nameLength + extraLength + commentLength;
        if (zip.mid(at, 4) != QByteArray("PK\x01\x02", 4))
            break;
    }
    return out;
}

// The manifest a writer's test finishes with: made now, with the writer's digests and byte total.
BackupManifest manifestNow(const BackupChecksums &sums, qint64 total)
{
    // Handed to the writer's finish() as a function, because the digests and the byte total are
    // complete only after the last entry.
    BackupManifest m;
    m.createdAt = QDateTime::currentDateTime();
    m.checksums = sums;
    m.totalBytes = total;
    return m;
}

} // namespace

// Archives that are no archive, or not ours, are refused at open with the file closed again.
TEST(BackupArchive, RefusalsAtOpen)
{
    QTemporaryDir dir;
    struct Case
    {
        const char *name;
        std::function<void(const QString &)> make;
        BackupErrorKind kind;
        QString detail; // empty: any
    };
    // The bytes are captured by copy: the returned function is kept in a case and runs long after
    // this call has ended.
    const auto raw = [](QByteArray bytes) {
        return [bytes](const QString &p) {
            QFile f(p);
            f.open(QIODevice::WriteOnly);
            f.write(bytes);
        };
    };
    const auto archive = [](std::function<void(ArchiveBuilder &)> fill) {
        return [fill](const QString &p) {
            ArchiveBuilder b;
            fill(b);
            b.write(p);
        };
    };
    const QList<Case> cases = {
        {"one byte", raw("P"), BackupErrorKind::notAnArchive, "missing PK signature"},
        {"empty", raw(""), BackupErrorKind::notAnArchive, "missing PK signature"},
        {"garbage after PK", raw("PK\x03\x04 this is not a zip at all"), BackupErrorKind::notAnArchive, {}},
        {"no manifest", archive([](ArchiveBuilder &b) { b.add("data/novels.ndjson", ""); }), BackupErrorKind::missingManifest, {}},
        {"manifest is a list", archive([](ArchiveBuilder &b) { b.add("manifest.json", "[]"); }), BackupErrorKind::malformedManifest, {}},
        {"empty manifest", archive([](ArchiveBuilder &b) { b.add("manifest.json", ""); }), BackupErrorKind::malformedManifest,
         "manifest entry is empty"},
        {"version 2", archive([](ArchiveBuilder &b) { b.addManifest({{"formatVersion", 2}}); }), BackupErrorKind::formatTooNew,
         "file is v2, this build reads up to v1"},
        {"version as text", archive([](ArchiveBuilder &b) { b.addManifest({{"formatVersion", "1"}}); }),
         BackupErrorKind::malformedManifest, "formatVersion missing or not an int"},
        {"version 1.0", archive([](ArchiveBuilder &b) {
             // Written as text because a QJsonObject would print 1.0 as plain 1, and the case
             // would then be a valid manifest.
             b.add("manifest.json", "{\"formatVersion\":1.0,\"createdAt\":\"2025-03-01T08:15:30Z\"}");
         }),
         BackupErrorKind::malformedManifest, "formatVersion missing or not an int"},
        {"bad createdAt", archive([](ArchiveBuilder &b) { b.addManifest({{"createdAt", "yesterday"}}); }),
         BackupErrorKind::malformedManifest, "createdAt missing or unparseable"},
        {"appVersion a number", archive([](ArchiveBuilder &b) { b.addManifest({{"appVersion", 5}}); }),
         BackupErrorKind::notAnArchive, {}},
        {"a stored entry whose header claims more than the file holds", [](const QString &p) {
             ArchiveBuilder b;
             b.addStored("books/big.bin", QByteArray(64, 'a'));
             b.addManifest();
             b.write(p);
             QFile f(p);
             f.open(QIODevice::ReadWrite);
             QByteArray bytes = f.readAll();
             // Offsets 18 and 22 of a local header hold the packed and the unpacked size. Both now
             // claim almost 2 GiB for an entry of 64 bytes, while the file keeps its length.
             const qsizetype at = localHeaderOf(bytes, "books/big.bin");
             patch32(bytes, at + 18, 0x7ffffff0u);
             patch32(bytes, at + 22, 0x7ffffff0u);
             // Reading everything left the position at the end, and without the seek the changed
             // bytes would be appended instead of replacing the old ones.
             f.seek(0);
             f.write(bytes);
         },
         BackupErrorKind::notAnArchive, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.name) + ".ondrelbak");
        c.make(path);
        const BackupException e = backupError([&] { BackupReader::open(path); });
        EXPECT_EQ(e.kind(), c.kind) << qPrintable(e.toString());
        if (!c.detail.isEmpty())
            EXPECT_EQ(e.detail().value_or(QString()), c.detail);
        // Checked after the exception has been caught, so it shows that a failed open gives up its
        // file handle and not only that it throws.
        EXPECT_FALSE(fileHeldOpen(path));
    }
    EXPECT_EQ(backupError([&] { BackupReader::open(dir.filePath("missing")); }).detail(), QStringLiteral("file does not exist"));

    // Caps: too many entries, and an entry that inflates far beyond its compressed size.
    ArchiveBuilder many;
    // With the manifest this makes 21 entries against a limit of 10.
    for (int i = 0; i < 20; ++i)
        many.add(QStringLiteral("backgrounds/%1").arg(i), "x");
    many.addManifest();
    const QString manyPath = many.write(dir.filePath("many.ondrelbak"));
    BackupReadLimits limits;
    limits.maxEntries = 10;
    EXPECT_EQ(backupError([&] { BackupReader::open(manyPath, limits); }).kind(), BackupErrorKind::notAnArchive);
    ArchiveBuilder bomb;
    // 8 MiB of zeros deflate to a few KiB, close to a thousand to one and far past the limit of
    // 100 set below.
    bomb.add("books/zeros.bin", QByteArray(8 << 20, '\0'));
    bomb.addManifest();
    const QString bombPath = bomb.write(dir.filePath("bomb.ondrelbak"));
    // Back to the defaults, so that the ratio is the only lowered limit and the entry count plays
    // no part.
    limits = {};
    limits.maxRatio = 100;
    EXPECT_EQ(backupError([&] { BackupReader::open(bombPath, limits); }).kind(), BackupErrorKind::notAnArchive);
}

TEST(BackupArchive, ManifestReadingRules)
{
    // fromJson takes the raw text beside the parsed object.
    const auto read = [](const QByteArray &json) {
        return BackupManifest::fromJson(QJsonDocument::fromJson(json).object(), json);
    };
    EXPECT_EQ(read(R"({"formatVersion":0,"createdAt":"2025-03-01T08:15:30Z"})").formatVersion, 0);
    // Wrong types inside the optional parts do not fail the manifest: the count given as text
    // becomes 0, the list item that is no object is dropped, and the book without title and size
    // gets empty and 0. A time without a zone is accepted as well.
    const BackupManifest m = read(R"({"formatVersion":1,"createdAt":"2025-03-01T08:15:30","dbSchemaVersion":400,)"
                                  R"("counts":{"novels":"3","chapters":7},"skippedBooks":[1,{"bookKey":"b1"}]})");
    EXPECT_EQ(m.dbSchemaVersion, 400); // a newer schema at format 1 is read
    EXPECT_EQ(m.counts.novels, 0);
    EXPECT_EQ(m.counts.chapters, 7);
    ASSERT_EQ(m.skippedBooks.size(), 1);
    EXPECT_EQ(m.skippedBooks[0], (SkippedBook{"b1", "", 0}));
    EXPECT_TRUE(m.checksums.isEmpty());
    EXPECT_TRUE(m.includesAllNovels);
    EXPECT_TRUE(read(R"({"formatVersion":1,"createdAt":"2025-03-01T08:15:30.250417Z"})").createdAt.isValid());

    // What the writer makes reads back as written, keys in order.
    BackupManifest w;
    w.appVersion = "2.1+7";
    w.createdAt = QDateTime(QDate(2025, 3, 1), QTime(8, 15, 30, 250), Qt::UTC);
    w.skippedBooks = {{"b", "Big", 60}};
    w.counts.books = 2;
    w.checksums = {{"data/novels.ndjson", QString(64, 'a')}};
    const QByteArray text = w.toJsonText();
    // Compared as text from its start because the order of keys matters here, and a QJsonObject
    // would have sorted them by name. 139 is the schema version a manifest has when none is set,
    // so a change of that default shows up in this line.
    EXPECT_TRUE(text.startsWith(R"({"formatVersion":1,"appVersion":"2.1+7","dbSchemaVersion":139,"createdAt":"2025-03-01T08:15:30.250Z","deviceLabel":"",)"))
        << text.constData();
    EXPECT_FALSE(text.contains("crossDeviceId"));
    EXPECT_TRUE(text.contains(R"("counts":{"novels":0,"chapters":0,"downloadedChapters":0,)"));
    const BackupManifest back = read(text);
    EXPECT_EQ(back.skippedBooks, w.skippedBooks);
    EXPECT_EQ(back.checksums, w.checksums);
    EXPECT_EQ(back.createdAt, w.createdAt);

    EXPECT_EQ(BackupException(BackupErrorKind::diskFull, QStringLiteral("d")).toString(), QStringLiteral("BackupException(diskFull: d)"));
    EXPECT_EQ(BackupException(BackupErrorKind::diskFull).toString(), QStringLiteral("BackupException(diskFull)"));
    // The year is padded to four digits, so 812 becomes 0812 and file names sort by date.
    EXPECT_EQ(backupFileName(QDateTime(QDate(812, 3, 9), QTime(23, 0))), QStringLiteral("Velmora-backup-0812-03-09.ondrelbak"));
}

TEST(BackupArchive, SmallRules)
{
    // These are the first 16 bytes of the SHA-256 digest of "abc" with the dashes of a UUID put
    // in; no version or variant bits are set. The same text gives the same id each time.
    EXPECT_EQ(stableUuid(QStringLiteral("abc")), QStringLiteral("ba7816bf-8f01-cfea-4141-40de5dae2223"));
    // Half of the files copied shows as 0.55 and not 0.5, because the stages share one bar and the
    // copying does not begin at its start.
    EXPECT_DOUBLE_EQ((BackupProgress{BackupStage::copyingFiles, 50, 100, {}}).fraction(), 0.55);
    EXPECT_DOUBLE_EQ(BackupProgress::at(BackupStage::writingData).fraction(), 0.02);
    EXPECT_DOUBLE_EQ(BackupProgress::at(BackupStage::done).fraction(), 1.0);
    // Books are taken in order while they fit into 100: a brings the sum to 60, b would make it
    // 110 and is skipped, and c still fits with 90. A skipped book does not end the plan. The
    // files kept are one of a and two of c.
    const BookCopyPlan plan = planBookCopies({{"a", "A", {"f"}, 60}, {"b", "B", {}, 50}, {"c", "C", {"g", "h"}, 30}}, 100);
    ASSERT_EQ(plan.books.size(), 2);
    EXPECT_EQ(plan.books[0].bookKey, QStringLiteral("a"));
    EXPECT_EQ(plan.books[1].bookKey, QStringLiteral("c"));
    EXPECT_EQ(plan.skipped, (QList<SkippedBook>{{"b", "B", 50}}));
    EXPECT_EQ(plan.fileCount(), 3);
    for (const char *bad : {"", "/abs", "a/../b", "..", "a//b", "a\\b", "./a", "a/"})
        EXPECT_FALSE(isSafeRelativePath(QString::fromLatin1(bad))) << bad;
    EXPECT_TRUE(isSafeRelativePath(QStringLiteral("royal_abc/0.txt")));
    // An empty set picks nothing, while a set that is not given is no such choice; only two empty
    // sets together make an empty selection.
    EXPECT_TRUE((BackupSelection{QSet<QString>{}, QSet<QString>{}}).selectsNothing());
    EXPECT_FALSE((BackupSelection{QSet<QString>{}, std::nullopt}).selectsNothing());

    // Decoding: defaults for missing plain values, a dirty flag forced on statistics, integer times.
    const BackupTableSpec &days = backupTableSpec(QStringLiteral("cultivation_days"));
    // The row says false, but its dirty flag must come out true.
    const QJsonObject day = days.prepare(QJsonObject{{"dayKey", 20250301}, {"dirty", false}});
    EXPECT_TRUE(day.value("dirty").toBool());
    EXPECT_EQ(day.value("deviceId").toString(), QString());
    // The number is read as milliseconds since the epoch in UTC. The time has no default: the same
    // row without it throws.
    const ChapterLocal chapter = ChapterLocal::fromJson(QJsonObject{{"novelKey", "k"}, {"idx", 0}, {"cachedAt", 1000}});
    EXPECT_EQ(chapter.cachedAt, QDateTime::fromMSecsSinceEpoch(1000, Qt::UTC));
    EXPECT_ANY_THROW(ChapterLocal::fromJson(QJsonObject{{"novelKey", "k"}, {"idx", 0}}));
}

// The writer streams entries and keeps the ZIP readable past the 65,535 entries a plain directory can count.
TEST(BackupArchive, WriterEntriesDigestsAndManyEntries)
{
    QTemporaryDir dir;
    const QString target = dir.filePath("out.ondrelbak");
    // Stands for an earlier run that was cut off. The writer works under this same name and must
    // start over it instead of failing or keeping its bytes.
    QFile leftover(target + ".partial");
    leftover.open(QIODevice::WriteOnly);
    leftover.write("debris");
    leftover.close();
    std::unique_ptr<BackupWriter> writer = BackupWriter::create(target, dir.filePath("job/staging"));
    writer->beginNdjson("data/empty.ndjson");
    writer->endNdjson();
    writer->beginNdjson("data/rows.ndjson");
    writer->appendNdjson("{\"a\":1}\n");
    writer->appendNdjson("{\"a\":2}\n");
    writer->endNdjson();
    QFile source(dir.filePath("file.bin"));
    source.open(QIODevice::WriteOnly);
    source.write(QByteArray(1 << 20, 'z'));
    source.close();
    EXPECT_TRUE(writer->addFileAt("books/file.bin", source.fileName()));
    // A source file that is not there gives false and adds nothing, and the archive can still be
    // finished; the totals below count no bytes for it.
    EXPECT_FALSE(writer->addFileAt("books/missing.bin", dir.filePath("missing")));
    // Enough entries to pass 65,535, the highest number that the 16-bit count of the classic end
    // record can express.
    for (int i = 0; i < 70000; ++i)
        writer->addJsonObject(QStringLiteral("data/o%1.json").arg(i), "{}");
    writer->addJsonObject(QStringLiteral("data/龍.json"), "{}");
    writer->finish(manifestNow);
    // After finish() the archive stands under its final name, and both the partial file and the
    // staging folder are gone.
    EXPECT_FALSE(QFileInfo::exists(target + ".partial"));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("job/staging")));

    std::unique_ptr<BackupReader> reader = BackupReader::open(target);
    EXPECT_EQ(reader->manifest().checksumOf("data/empty.ndjson"),
              QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
    // Two rows of 8 bytes with their line ends make 16, then the file of 1 MiB, then 70,001
    // objects of 2 bytes. The manifest is not in its own total.
    EXPECT_EQ(reader->manifest().totalBytes, 16 + (1 << 20) + 2 * 70001);
    EXPECT_TRUE(reader->hasEntry("data/o69999.json"));
    QList<int> values;
    reader->readNdjson("data/rows.ndjson", [&](const QJsonObject &o) { values << o.value("a").toInt(); });
    EXPECT_EQ(values, (QList<int>{1, 2}));
    EXPECT_EQ(reader->entriesUnder("books/"), QStringList{"books/file.bin"});
    EXPECT_TRUE(reader->extractTo("books/file.bin", dir.filePath("x/copy.bin")));
    EXPECT_EQ(QFileInfo(dir.filePath("x/copy.bin")).size(), 1 << 20);
    EXPECT_FALSE(reader->extractTo("books/none", dir.filePath("y/none")));
    // The missing entry is noticed before anything is created, so not even the target's folder
    // appears.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("y")));

    // Every entry deflated, in the order added, a name beyond ASCII flagged as UTF-8, ZIP64 sizes nowhere (no
    // entry needs them); past 65,535 entries the end records are ZIP64 ones.
    const QByteArray bytes = fileBytes(target);
    const QList<DirectoryRecord> records = directoryOf(bytes);
    // Two row files, one copied file, 70,001 small objects and the manifest.
    ASSERT_EQ(records.size(), 70005);
    EXPECT_EQ(records.first().name, "data/empty.ndjson");
    EXPECT_EQ(records.last().name, "manifest.json");
    for (const DirectoryRecord &r : records) {
        ASSERT_EQ(r.method, 8) << r.name.constData();
        ASSERT_FALSE(r.zip64) << r.name.constData();
    }
    // The manifest comes last, so the record before it is the one with the name beyond ASCII.
    EXPECT_TRUE(records[records.size() - 2].flags & 0x0800);
    EXPECT_TRUE(reader->hasEntry(QStringLiteral("data/龍.json")));
    // The signature of the ZIP64 end record.
    EXPECT_GE(bytes.indexOf(QByteArray("PK\x06\x06", 4)), 0);

    // Debris of interrupted writes goes; finished archives and directories stay.
    QFile(dir.filePath("a.ondrelbak.partial")).open(QIODevice::WriteOnly);
    // A directory whose name ends like a partial file: the sweep goes by the name but removes
    // files only.
    QDir().mkpath(dir.filePath("d.ondrelbak.partial"));
    BackupWriter::sweepPartials(dir.path());
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("a.ondrelbak.partial")));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("d.ondrelbak.partial")));
    EXPECT_TRUE(QFileInfo::exists(target));
}

// A file past 4 GiB (a long audiobook) goes in with the ZIP64 sizes it needs and nothing else takes any; the
// archive opens again with the entry's whole size. The file is sparse: its zeros cost no disk.
TEST(BackupArchive, AnEntryPastFourGiBTakesTheZip64FieldsItNeeds)
{
    QTemporaryDir dir;
    // 64 KiB more than 4 GiB, so the size no longer fits into the 32-bit fields of a plain record.
    const qint64 size = (4ll << 30) + 65536;
    QFile big(dir.filePath("part.m4b"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    ASSERT_TRUE(big.resize(size));
    big.close();
    const QString target = dir.filePath("big.ondrelbak");
    std::unique_ptr<BackupWriter> writer = BackupWriter::create(target, dir.filePath("job"));
    writer->beginNdjson("data/user_books.ndjson");
    writer->appendNdjson("{\"bookKey\":\"book:1\"}\n");
    writer->endNdjson();
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("job/data_user_books.ndjson"))) << "the staged rows go with their entry";
    ASSERT_TRUE(writer->addFileAt("books/book_1/parts/0.m4b", big.fileName()));
    writer->finish(manifestNow);

    // The comparison works both ways: the big entry must have a ZIP64 field, and the rows and the
    // manifest must have none.
    for (const DirectoryRecord &r : directoryOf(fileBytes(target)))
        EXPECT_EQ(r.zip64, r.name == "books/book_1/parts/0.m4b") << r.name.constData();
    std::unique_ptr<BackupReader> reader = BackupReader::open(target);
    // The staged row is 20 characters and a line end, which gives the 21.
    EXPECT_EQ(reader->manifest().totalBytes, 21 + size);
    EXPECT_EQ(reader->entriesUnder("books/"), QStringList{"books/book_1/parts/0.m4b"});
}

TEST(BackupArchive, DamagedJsonEntries)
{
    QTemporaryDir dir;
    ArchiveBuilder b;
    b.add("data/novels.ndjson", "{\"a\":1}\r\n\n[1]\n");
    b.add("data/chapters.ndjson", "{\"a\":1}\n");
    b.addManifest();
    b.add("data/chapters.ndjson", "{\"a\":2}\n"); // altered after its digest was taken
    const QString path = b.write(dir.filePath("d.ondrelbak"));
    std::unique_ptr<BackupReader> reader = BackupReader::open(path);
    int rows = 0;
    const BackupException line = backupError([&] { reader->readNdjson("data/novels.ndjson", [&](const QJsonObject &) { ++rows; }); });
    EXPECT_EQ(rows, 1);
    EXPECT_EQ(line.kind(), BackupErrorKind::malformedManifest);
    EXPECT_TRUE(line.detail()->startsWith("data/novels.ndjson line 3: ")) << qPrintable(*line.detail());
    const BackupException sum = backupError([&] { reader->readNdjson("data/chapters.ndjson", [](const QJsonObject &) {}); });
    EXPECT_EQ(sum.kind(), BackupErrorKind::checksumMismatch);
    EXPECT_EQ(sum.detail(), QStringLiteral("data/chapters.ndjson"));
    // An entry that does not exist gives an empty result here and no exception.
    EXPECT_FALSE(reader->readJsonObject("data/reader_prefs.json").has_value());

    // Entries that carry permission bits but no file type are files; a directory entry is not, and a pipe or a
    // device, whose type only the directory gives, is never read as the file its local header seems to be.
    ArchiveBuilder modes;
    // The digits before the last three give the type: none in 0600, 04 for a directory, 01 for a
    // pipe, 02 for a character device.
    modes.addWithMode("backgrounds/a.jpg", "a", 0600);
    modes.addWithMode("backgrounds/sub/", "", 040755);
    modes.addWithMode("backgrounds/pipe.jpg", "", 010644);
    modes.addWithMode("backgrounds/device.jpg", "d", 020644);
    modes.addManifest();
    const QString modesPath = modes.write(dir.filePath("modes.ondrelbak"));
    std::unique_ptr<BackupReader> modesReader = BackupReader::open(modesPath);
    EXPECT_EQ(modesReader->entriesUnder("backgrounds/"), QStringList{"backgrounds/a.jpg"});
    // The list is sorted by name and not in archive order, since the pipe was added before the
    // device.
    EXPECT_EQ(modesReader->irregularEntries(), (QStringList{"backgrounds/device.jpg", "backgrounds/pipe.jpg"}));
}

// The records' ZIP64 fields and end records, data descriptors, and a name given twice (the first entry counts).
TEST(BackupArchive, ReadsZip64RecordsDescriptorsAndRepeatedNames)
{
    QTemporaryDir dir;
    for (const bool zip64 : {false, true}) {
        SCOPED_TRACE(zip64 ? "ZIP64" : "plain");
        RawZip raw;
        raw.zip64 = zip64;
        raw.entries = {{"manifest.json", kManifest},
                       {"books/a.bin", "first"},
                       {"books/a.bin", "second one"},
                       {"books/b.bin", "described after its data", true},
                       {"books/empty.bin", ""}};
        const QString path = writeBytes(dir.filePath(zip64 ? "z64.ondrelbak" : "plain.ondrelbak"), raw.bytes());
        std::unique_ptr<BackupReader> reader = BackupReader::open(path);
        EXPECT_EQ(reader->entriesUnder("books/"), (QStringList{"books/a.bin", "books/b.bin", "books/empty.bin"}));
        EXPECT_EQ(reader->entrySize("books/a.bin"), 5);
        // The manifest, 5 bytes for "first" and 24 for the entry with a descriptor; the second
        // books/a.bin adds nothing.
        EXPECT_EQ(reader->totalSize(), kManifest.size() + 5 + 24);
        QStringList seen;
        // The visit passes over the repeated name as well, and the size it reports for the
        // described entry is the true one, not the zero in its local header.
        reader->forEachEntry({BackupFolder::other, BackupFolder::books}, [&](BackupReader::Entry &entry) {
            seen << QStringLiteral("%1=%2").arg(entry.name()).arg(entry.size());
        });
        EXPECT_EQ(seen, (QStringList{QStringLiteral("manifest.json=%1").arg(kManifest.size()), "books/a.bin=5", "books/b.bin=24", "books/empty.bin=0"}));
        for (const auto &[name, bytes] : QList<QPair<QString, QByteArray>>{{"books/a.bin", "first"}, {"books/b.bin", "described after its data"}, {"books/empty.bin", ""}}) {
            const QString out = dir.filePath("out/" + name);
            ASSERT_TRUE(reader->extractTo(name, out)) << qPrintable(name);
            EXPECT_EQ(fileBytes(out), bytes) << qPrintable(name);
        }
    }

    // Entries are read where their data lies, and their type is the one the directory gives their name: an
    // entry the directory does not list has no type to go by and is refused like a link, and a name that any
    // record gives another type is no file, whichever of its entries comes first.
    RawZip missing;
    missing.zip64 = true;
    // Entry a has data but no record, b is the plain file to compare with, and c and d mix a file
    // with a special type in either order.
    missing.entries = {{.name = "books/a.bin", .data = "unlisted", .listed = false},
                       {.name = "books/b.bin", .data = "second"},
                       {.name = "books/c.bin", .data = "", .mode = 010644},
                       {.name = "books/c.bin", .data = "a file behind the pipe"},
                       {.name = "books/d.bin", .data = "a file before the device"},
                       {.name = "books/d.bin", .data = "", .mode = 020644},
                       {.name = "manifest.json", .data = kManifest}};
    const QString path = writeBytes(dir.filePath("types.ondrelbak"), missing.bytes());
    std::unique_ptr<BackupReader> reader = BackupReader::open(path);
    EXPECT_EQ(reader->entriesUnder("books/"), QStringList{"books/b.bin"});
    EXPECT_EQ(reader->irregularEntries(), (QStringList{"books/a.bin", "books/c.bin", "books/d.bin"}));
    for (const char *name : {"books/a.bin", "books/c.bin", "books/d.bin"})
        EXPECT_FALSE(reader->extractTo(name, dir.filePath(QStringLiteral("out/") + name))) << name;

    // A record that says "see the ZIP64 field" and carries none points nowhere: the directory cannot be read,
    // and the archive is refused.
    RawZip dangling;
    // The marks for sizes and offset are written only in ZIP64 form, so without this flag
    // `pointsNowhere` would change nothing.
    dangling.zip64 = true;
    dangling.entries = {{.name = "books/a.bin", .data = "first", .pointsNowhere = true}, {.name = "manifest.json", .data = kManifest}};
    const QString danglingPath = writeBytes(dir.filePath("no-field.ondrelbak"), dangling.bytes());
    EXPECT_EQ(backupError([&] { BackupReader::open(danglingPath); }).kind(), BackupErrorKind::notAnArchive);
}

// Archives of another writer: extra fields before the ZIP64 one, a ZIP64 end record, data descriptors after
// streamed data, a directory entry that stays invisible and a link that is refused.
TEST(BackupArchive, ReadsArchivesOfTheZipCommand)
{
    const QString zip = QStandardPaths::findExecutable(QStringLiteral("zip"));
    if (zip.isEmpty())
        GTEST_SKIP() << "no zip command";
    QTemporaryDir dir;
    const QString src = dir.filePath("src");
    QDir().mkpath(src + "/books/sub");
    writeBytes(src + "/manifest.json", kManifest);
    QByteArray text;
    // Varied numbers that are the same in each run, with a line break after every thirteenth, so
    // that the text is compressed and a mismatch can be repeated.
    for (int i = 0; text.size() < 300'000; ++i)
        text += QByteArray::number(i * 7919 % 100'003) + (i % 13 ? ' ' : '\n');
    writeBytes(src + "/books/a.txt", text);
    // With -y the zip command stores the link itself. Followed or written out, it would lead to a
    // file outside the archive's folder.
    ASSERT_TRUE(QFile::link("/etc/passwd", src + "/books/link"));
    struct Case
    {
        const char *name;
        QStringList options;
        QStringList files;
        bool streamed; // written to a pipe, so each entry's sizes follow its data
    };
    const QStringList everything{"manifest.json", "books"};
    // zip stores a link uncompressed, which it cannot do on a pipe: the streamed archive names the files.
    const QList<Case> cases = {{"plain", {"-r", "-y"}, everything, false},
                               {"ZIP64 fields", {"-r", "-y", "-fz"}, everything, false},
                               {"streamed", {}, {"manifest.json", "books/a.txt"}, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString out = dir.filePath(QString::fromLatin1(c.name) + ".zip");
        QProcess process;
        process.setWorkingDirectory(src);
        // "-" as the archive's name sends it to standard output, where zip cannot go back to fill
        // in the sizes. "-q" keeps messages out of those bytes.
        process.start(zip, QStringList{"-q"} + c.options + QStringList{c.streamed ? QStringLiteral("-") : out} + c.files);
        ASSERT_TRUE(process.waitForFinished(30'000));
        ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().constData();
        if (c.streamed) {
            const QByteArray bytes = process.readAllStandardOutput();
            ASSERT_TRUE(bytes.startsWith("PK\x03\x04"));
            // Offset 6 is the low byte of the first entry's flags. This makes sure that zip did
            // write descriptors, or the case would test nothing new.
            ASSERT_TRUE(bytes[6] & 0x08); // the first entry's sizes come after its data
            writeBytes(out, bytes);
        }
        std::unique_ptr<BackupReader> reader = BackupReader::open(out);
        // A link's type is kept only in the directory: the link is no entry to read or write, neither as a
        // link nor as a file holding its target's name; it is only named, for the report.
        EXPECT_EQ(reader->entriesUnder("books/"), QStringList{"books/a.txt"});
        EXPECT_EQ(reader->irregularEntries(), c.streamed ? QStringList{} : QStringList{"books/link"});
        EXPECT_EQ(reader->entrySize("books/a.txt"), text.size());
        ASSERT_TRUE(reader->extractTo("books/a.txt", dir.filePath("out/a.txt")));
        EXPECT_EQ(fileBytes(dir.filePath("out/a.txt")), text);
        const QString link = dir.filePath(QString::fromLatin1(c.name) + "/link");
        EXPECT_FALSE(reader->extractTo("books/link", link));
        // exists() follows a link and is false when the target is missing, so the link itself is
        // asked for separately.
        EXPECT_FALSE(QFileInfo(link).exists() || QFileInfo(link).isSymLink());
    }
}

// Open reads every entry, so damage to any of them refuses the archive there, and the file is let go; an
// archive that changes after it was opened fails the read that meets the change.
TEST(BackupArchive, DamagedEntriesAreRefusedAtOpen)
{
    QTemporaryDir dir;
    // Letters whose pattern shifts every 97 bytes: the data packs well but leaves enough
    // compressed bytes for a change at offset 40 to hit them.
    QByteArray data(200'000, Qt::Uninitialized);
    for (qsizetype i = 0; i < data.size(); ++i)
        data[i] = char('a' + (i * 7 + i / 97) % 23);
    const QString goodPath = dir.filePath("good.ondrelbak");
    {
        // The block ends the writer's life before the finished file is read.
        BackupZipWriter writer(goodPath);
        writer.beginEntry("books/data.bin", data.size());
        writer.write(data.constData(), data.size());
        writer.endEntry();
        writer.beginEntry("manifest.json", kManifest.size());
        writer.write(kManifest.constData(), kManifest.size());
        writer.endEntry();
        writer.close();
    }
    const QByteArray good = fileBytes(goodPath);
    const qsizetype local = localHeaderOf(good, "books/data.bin");
    // The data begins after the fixed 30 bytes, the name and the extra field. The name is short,
    // so the low byte of its length is enough; the extra length is read in full.
    const qsizetype dataAt = local + 30 + quint8(good[local + 26]) + (quint8(good[local + 28]) | (quint8(good[local + 29]) << 8));
    const qsizetype descriptor = good.indexOf("PK\x07\x08", dataAt);
    // The damage below is done at these offsets, so they have to be right first; the unchanged
    // archive must also open, or the refusals would prove nothing.
    ASSERT_EQ(local, 0);
    ASSERT_GT(descriptor, dataAt);
    ASSERT_EQ(BackupReader::open(goodPath)->entrySize("books/data.bin"), data.size());

    struct Case
    {
        const char *name;
        std::function<void(QByteArray &)> damage;
    };
    // In the descriptor the CRC is at offset 4 and the unpacked size at 12, after the packed size
    // at 8. In the local header, bit 0 of the flags at 6 means encrypted, and the method is at 8.
    // The cut at 20 falls inside the header's 30 bytes.
    const QList<Case> cases = {
        {"cut inside the data", [&](QByteArray &b) { b.truncate(dataAt + 50); }},
        {"cut inside a header", [&](QByteArray &b) { b.truncate(20); }},
        {"compressed data altered", [&](QByteArray &b) { b[dataAt + 40] = char(b[dataAt + 40] ^ 0x55); }},
        {"a CRC that does not match", [&](QByteArray &b) { patch32(b, descriptor + 4, read32(b, descriptor + 4) ^ 1); }},
        {"a size that does not match", [&](QByteArray &b) { patch32(b, descriptor + 12, read32(b, descriptor + 12) + 1); }},
        {"encrypted", [&](QByteArray &b) { b[local + 6] = char(b[local + 6] | 1); }},
        {"another method", [&](QByteArray &b) { b[local + 8] = 12; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray bytes = good;
        c.damage(bytes);
        const QString path = writeBytes(dir.filePath(QString::fromLatin1(c.name) + ".ondrelbak"), bytes);
        const BackupException e = backupError([&] { BackupReader::open(path); });
        // Two kinds are accepted because the manifest comes after the data, so a cut file has lost
        // it too and may be refused for either reason.
        EXPECT_TRUE(e.kind() == BackupErrorKind::notAnArchive || e.kind() == BackupErrorKind::missingManifest) << qPrintable(e.toString());
        EXPECT_FALSE(fileHeldOpen(path));
    }

    // Changed on disk after it was opened: the entry's bytes no longer match what open measured.
    const QString changing = writeBytes(dir.filePath("changing.ondrelbak"), good);
    // Opened while the file is still whole, so the change below is met only by the later read.
    std::unique_ptr<BackupReader> reader = BackupReader::open(changing);
    {
        QFile f(changing);
        f.open(QIODevice::ReadWrite);
        f.seek(dataAt + 40);
        f.write(QByteArray(1, char(good[dataAt + 40] ^ 0x55)));
    }
    const QString out = dir.filePath("out/data.bin");
    EXPECT_EQ(backupError([&] { reader->extractTo("books/data.bin", out); }).kind(), BackupErrorKind::notAnArchive);
    // The failed read must not leave a half-written file under the target's name.
    EXPECT_FALSE(QFileInfo::exists(out));
}

// Table rows are split as their bytes come, however the pieces fall: CR LF across two pieces is one line end,
// a lone CR ends a line, blank lines count, the last line needs no end; a line past the limit is refused as
// soon as it is, and a cancel reaches a read that meets no line end at all.
TEST(BackupArchive, TableLinesAcrossPieces)
{
    // Each row ends in another way: CR LF, a lone CR, LF, and no end at all. An empty line and one
    // of spaces lie between them and give no rows.
    const QByteArray text = "{\"n\":1}\r\n\r\n{\"n\":2}\r{\"n\":3}\n   \n{\"n\":4}";
    // With pieces of one byte CR and LF always arrive apart; with 1000 the whole text comes in one
    // call.
    for (const qsizetype piece : {1, 2, 3, 7, 1000}) {
        SCOPED_TRACE(piece);
        QList<int> rows;
        BackupNdjsonLines lines(QStringLiteral("data/x.ndjson"), 64, [&](const QJsonObject &o) { rows << o.value("n").toInt(); });
        for (qsizetype at = 0; at < text.size(); at += piece)
            lines.feed(text.constData() + at, std::min(piece, text.size() - at));
        // The last row has no line end, so it is handed over only here.
        lines.finish();
        EXPECT_EQ(rows, (QList<int>{1, 2, 3, 4}));
    }
    BackupNdjsonLines numbered(QStringLiteral("data/x.ndjson"), 64, [](const QJsonObject &) {});
    // If CR LF counted as two line ends, the bad line would be number 4.
    const QByteArray bad = "{}\r\n\n[1]\n";
    EXPECT_EQ(backupError([&] { numbered.feed(bad.constData(), bad.size()); }).detail().value_or(QString()).left(22),
              QStringLiteral("data/x.ndjson line 3: "));

    // An escape in the entry name ("%2F") stays as it is: the line number goes after it, not into it.
    for (const QByteArray &broken : {QByteArray("[1]\n"), QByteArray("\xff\n"), QByteArray(70, 'a')}) {
        // The three inputs fail in different ways: JSON that is no object, a byte that is not
        // valid UTF-8, and 70 bytes against a limit of 64. Each message is built separately, and
        // QString::arg would take "%2" in the name for a place to fill.
        BackupNdjsonLines escaped(QStringLiteral("data/a%2Fb.ndjson"), 64, [](const QJsonObject &) {});
        const QString detail = backupError([&] {
                                   escaped.feed(broken.constData(), broken.size());
                                   escaped.finish();
                               }).detail().value_or(QString());
        EXPECT_TRUE(detail.startsWith(QStringLiteral("data/a%2Fb.ndjson line 1: "))) << detail.toStdString();
    }

    // A line longer than the limit, fed a piece at a time: refused once it passes the limit, not at its end.
    int fed = 0;
    BackupNdjsonLines capped(QStringLiteral("data/x.ndjson"), 1000, [](const QJsonObject &) {});
    const QByteArray piece(100, 'a');
    const BackupException longLine = backupError([&] {
        // These 6 bytes count towards the limit. Nine pieces make 906 and pass, and the tenth
        // makes 1006 and throws, with `fed` still at 9.
        capped.feed("{\"a\":\"", 6);
        for (fed = 0; fed < 1000; ++fed)
            capped.feed(piece.constData(), piece.size());
    });
    EXPECT_EQ(longLine.kind(), BackupErrorKind::malformedManifest);
    EXPECT_EQ(longLine.detail(), QStringLiteral("data/x.ndjson line 1: longer than 1000 bytes"));
    EXPECT_EQ(fed, 9);

    // Through the reader: one endless line is refused by the line limit, and a cancel stops it.
    QTemporaryDir dir;
    const QString path = dir.filePath("long.ondrelbak");
    {
        BackupZipWriter writer(path);
        // The size is left open, as for rows that are streamed. The entry becomes one line of 24
        // MiB, which has to be more than the default line limit.
        writer.beginEntry("data/novels.ndjson", std::nullopt);
        const QByteArray chunk(1 << 20, 'a');
        writer.write("{\"a\":\"", 6);
        for (int i = 0; i < 24; ++i)
            writer.write(chunk.constData(), chunk.size());
        writer.endEntry();
        writer.beginEntry("manifest.json", kManifest.size());
        writer.write(kManifest.constData(), kManifest.size());
        writer.endEntry();
        writer.close();
    }
    // Opening succeeds although the line is too long: rows are split only when they are read. The
    // default ratio limit has to let this very repetitive entry through as well.
    std::unique_ptr<BackupReader> reader = BackupReader::open(path);
    int rows = 0;
    const BackupException refused = backupError([&] { reader->readNdjson("data/novels.ndjson", [&](const QJsonObject &) { ++rows; }); });
    EXPECT_EQ(refused.kind(), BackupErrorKind::malformedManifest);
    EXPECT_EQ(refused.detail(), QStringLiteral("data/novels.ndjson line 1: longer than %1 bytes").arg(BackupReadLimits::defaults().maxLineBytes));
    BackupCancelToken token;
    // Cancelled before the read begins, so the read must report the cancel and not run on to the
    // line limit.
    token.cancel();
    EXPECT_EQ(backupError([&] { reader->readNdjson("data/novels.ndjson", [&](const QJsonObject &) { ++rows; }, &token); }).kind(),
              BackupErrorKind::cancelled);
    EXPECT_EQ(rows, 0);
}

// The monthly nudge: due after 30 days of no backup, never twice within 30 days, only with 5 novels downloaded.
TEST(BackupReminder, WhenItIsShown)
{
    const QDateTime now(QDate(2025, 5, 1), QTime(12, 0));
    const auto daysAgo = [&](int d) { return std::optional<QDateTime>(now.addDays(-d)); };
    struct Case
    {
        const char *name;
        bool enabled;
        std::optional<QDateTime> backup, nudge;
        bool shown;
    };
    // Exactly 30 days is already due. Without a backup the days are counted from the last nudge
    // time, and if that is missing too there is nothing to count from and no reminder. A recent
    // nudge holds it back however old the backup is.
    const QList<Case> cases = {
        {"due", true, daysAgo(31), daysAgo(31), true},
        {"switched off", false, daysAgo(31), daysAgo(31), false},
        {"nudged recently", true, daysAgo(40), daysAgo(10), false},
        {"switched on 29 days ago", true, std::nullopt, daysAgo(29), false},
        {"switched on 30 days ago", true, std::nullopt, daysAgo(30), true},
        {"no time at all", true, std::nullopt, std::nullopt, false},
        {"backup 30 days ago, never nudged", true, daysAgo(30), std::nullopt, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(BackupReminderService::shouldNudge(c.enabled, c.backup, c.nudge, now), c.shown) << c.name;

    struct Recording : NotificationFacility
    {
        QList<Notice> shown;
        void show(const Notice &notice) override { shown << notice; }
        void cancel(int) override {}
    };
    // One number on each side of the limit of 5.
    for (const int novels : {4, 6}) {
        SCOPED_TRACE(novels);
        ScopedAppScope scope;
        auto facility = std::make_unique<Recording>();
        // The service takes ownership in the next line; this pointer is kept to look at the
        // notices and is valid only while the service holds the facility.
        Recording *recording = facility.get();
        NotificationService::instance().setFacility(std::move(facility));
        BackupInstall lib;
        // Each novel gets two chapters, so 4 novels have 8 downloaded ones. Counting chapters
        // instead of novels would show the reminder in the first round and fail the test.
        for (int i = 0; i < novels; ++i)
            lib.exec("INSERT INTO chapters (novel_key, idx, title, content_path, is_downloaded, cached_at) VALUES (?, 0, 't', 'p', 1, 1), (?, 1, 't', 'p', 1, 1)",
                     {sqlText(QStringLiteral("n%1").arg(i)), sqlText(QStringLiteral("n%1").arg(i))});
        PreferenceStore prefs(lib.path("prefs.ini"));
        prefs.setBool("backup_reminder_enabled", true);
        prefs.setString("backup_last_at", now.addDays(-31).toString(Qt::ISODateWithMs));
        prefs.setString("backup_reminder_last_nudge_at", now.addDays(-31).toString(Qt::ISODateWithMs));
        runTask(BackupReminderService::checkOnLaunch(*lib.db, prefs, now));
        ASSERT_EQ(recording->shown.size(), novels >= 5 ? 1 : 0);
        if (novels >= 5) {
            EXPECT_EQ(recording->shown[0].id, 800000003);
            EXPECT_EQ(recording->shown[0].channel, NotificationChannel::ReadingReminder);
            // The time moves to now only when a notice was shown, which starts the next 30 days;
            // with too few novels the old time stays.
            EXPECT_EQ(prefs.getString("backup_reminder_last_nudge_at"), now.toString(Qt::ISODateWithMs));
        } else {
            EXPECT_EQ(prefs.getString("backup_reminder_last_nudge_at"), now.addDays(-31).toString(Qt::ISODateWithMs));
        }
    }

    // A notice the desktop could not show is no nudge: it is logged as skipped and the next start tries again.
    struct Refusing : NotificationFacility
    {
        void show(const Notice &) override { throw std::runtime_error("no session bus"); }
        void cancel(int) override {}
    };
    ScopedAppScope scope;
    NotificationService::instance().setFacility(std::make_unique<Refusing>());
    BackupInstall lib;
    // Exactly 5 novels are enough, so the reminder gets as far as showing its notice and the
    // refusal is the only thing that stops it.
    for (int i = 0; i < 5; ++i)
        lib.exec("INSERT INTO chapters (novel_key, idx, title, content_path, is_downloaded, cached_at) VALUES (?, 0, 't', 'p', 1, 1)",
                 {sqlText(QStringLiteral("n%1").arg(i))});
    PreferenceStore prefs(lib.path("prefs.ini"));
    prefs.setBool("backup_reminder_enabled", true);
    prefs.setString("backup_reminder_last_nudge_at", now.addDays(-31).toString(Qt::ISODateWithMs));
    LogCapture log;
    runTask(BackupReminderService::checkOnLaunch(*lib.db, prefs, now));
    EXPECT_TRUE(log.contains("[BackupReminder] skipped: no session bus")) << log.lines().join('\n').toStdString();
    EXPECT_EQ(prefs.getString("backup_reminder_last_nudge_at"), now.addDays(-31).toString(Qt::ISODateWithMs));
}
