/*
 * Packs one book into a backup archive and restores such an archive as a local book. Packing
 * refuses a book whose stored section files are not all there, then writes the manifest and the
 * files on a worker thread. Restoring unpacks into a staging folder, checks the result, renames
 * the folder into place and only then writes the database rows in one transaction. A failure in
 * these steps removes what was put on disk and reaches the caller as an exception.
 */
#include "features/book_cloud/data/book_archive.h"

#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/sql_connection.h"
#include "core/database/tables/generated/book_sections_table.h"
#include "core/database/tables/generated/remote_books_table.h"
#include "core/database/tables/generated/user_books_table.h"
#include "core/logging/log.h"
#include "core/storage/app_paths.h"
#include "core/storage/book_storage.h"
#include "features/backup/data/backup_job.h"
#include "features/backup/data/backup_reader.h"
#include "features/backup/data/backup_writer.h"
#include "features/backup/data/restore_files.h"
#include "features/backup/domain/backup_error.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRandomGenerator>

namespace {

const QString kManifestEntry = QStringLiteral("data/cloud_book.json");

BookArchiveException fromBackup(const BackupException &failure)
{
    // Only a full disk and an I/O failure keep their meaning; every other kind is reported as
    // corrupt.
    const BookArchiveErrorKind kind = failure.kind() == BackupErrorKind::diskFull ? BookArchiveErrorKind::diskFull
                                      : failure.kind() == BackupErrorKind::io     ? BookArchiveErrorKind::io
                                                                                  : BookArchiveErrorKind::corrupt;
    return BookArchiveException(kind, failure.toString());
}

// Removes a directory without ever following a link in its place.
void removeTree(const QString &path)
{
    const QFileInfo info(path);
    // QFileInfo::isDir is also true for a link to a folder, so the link test has to come first.
    // QFile::remove then deletes the link and not its target. A path that does not exist is left
    // alone.
    if (info.isSymLink())
        QFile::remove(path);
    else if (info.isDir())
        QDir(path).removeRecursively();
}

bool isHere(SqlConnection &conn, const QString &bookKey)
{
    return !conn.select(QStringLiteral("SELECT 1 FROM user_books WHERE book_key = ?"), {sqlText(bookKey)}).isEmpty();
}

QCoro::Task<bool> isHereNow(AppDatabase &db, QString bookKey)
{
    auto job = [bookKey](SqlConnection &conn) { return isHere(conn, bookKey); };
    auto task = db.run(std::move(job));
    co_return co_await std::move(task);
}

void sweepStaging()
{
    try {
        if (!BookStorage::hasRoot())
            return;
        const QDir root(BookStorage::root());
        if (!root.exists())
            return;
        // Only folders unchanged for at least an hour go, since a younger one may belong to a
        // restore in progress. At 12:00 a folder last modified at 10:59 is removed and one from
        // 11:01 stays.
        const QDateTime cutoff = QDateTime::currentDateTimeUtc().addSecs(-3600);
        // QDir::Hidden is needed because names starting with a dot are hidden on Unix systems.
        for (const QFileInfo &child : root.entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks)) {
            if (child.fileName().startsWith(QLatin1String(".cloud-restore-")) && child.lastModified().toUTC() <= cutoff)
                QDir(child.filePath()).removeRecursively();
        }
    } catch (const std::exception &failure) {
        logLine(QStringLiteral("BookArchive"), QStringLiteral("staging sweep failed: ") + QString::fromUtf8(failure.what()));
    }
}

// Worker side of a restore: the book manifest's JSON, the book's files extracted into `staging`.
QJsonObject unpack(const QString &archivePath, const QString &staging, const QString &bookKey)
{
    std::unique_ptr<BackupReader> reader;
    try {
        // Any BackupException while opening or reading the manifest counts as corrupt. Extraction
        // below goes through fromBackup instead, so a full disk stays recognisable.
        reader = BackupReader::open(archivePath);
    } catch (const BackupException &failure) {
        throw BookArchiveException(BookArchiveErrorKind::corrupt, failure.toString());
    }
    std::optional<QJsonObject> manifest;
    try {
        manifest = reader->readJsonObject(kManifestEntry);
    } catch (const BackupException &failure) {
        throw BookArchiveException(BookArchiveErrorKind::corrupt, failure.toString());
    }
    if (!manifest)
        throw BookArchiveException(BookArchiveErrorKind::corrupt, QStringLiteral("no book manifest"));
    if (!QDir().mkpath(staging))
        throw BookArchiveException(BookArchiveErrorKind::io, QStringLiteral("creating ") + staging);
    const QString own = QStringLiteral("books/") + AppPaths::dirName(bookKey) + QLatin1Char('/');
    // The book's folder comes back as the book's row and sections make it; anything else in it is left out.
    const BookArchiveManifest described = BookArchiveManifest::fromJson(*manifest);
    UserBookLocal row;
    // The caller's key is used here; the manifest's own key is compared later, in
    // restoreBookArchive.
    row.bookKey = bookKey;
    row.format = described.format;
    row.sectionCount = described.sectionCount;
    row.coverUrl = described.coverPath;
    QSet<qint64> sections;
    for (const BookArchiveSection &s : described.sections)
        sections.insert(s.idx);
    try {
        const QHash<QString, qint64> named = RestoreFiles::bookFolderFiles(*reader, row, sections);
        reader->forEachEntry({BackupFolder::books}, [&](BackupReader::Entry &entry) {
            // For the folder name abc, books/abc/sections/3.txt gives sections/3.txt. An entry
            // outside the book's folder or with an unsafe path gives up the whole archive, unlike
            // the entries further down that are merely skipped.
            const QString rest = entry.name().startsWith(own) ? entry.name().mid(own.size()) : QString();
            if (rest.isEmpty() || !isSafeArchiveRelative(rest))
                throw BookArchiveException(BookArchiveErrorKind::corrupt, entry.name());
            // Drops the 6 characters of "books/", as the names in the table start at the book's
            // folder. The value found is the largest size allowed for that file.
            const auto limit = named.constFind(entry.name().mid(6));
            // If the file of a section with text is skipped here, restoreBookArchive finds it
            // missing and fails.
            if (limit == named.constEnd() || entry.size() > *limit) {
                logLine(QStringLiteral("BookArchive"), QStringLiteral("skipped ") + entry.name()
                                                           + (limit == named.constEnd() ? QStringLiteral(": not a file of the book")
                                                                                        : QStringLiteral(": larger than such a file may be")));
                return;
            }
            entry.extractTo(staging + QLatin1Char('/') + rest);
        });
    } catch (const BackupException &failure) {
        throw fromBackup(failure);
    }
    reader->close();
    return *manifest;
}

} // namespace

QString bookArchiveEntry(const QString &relativePath)
{
    return QStringLiteral("books/") + relativePath;
}

QCoro::Task<QString> packBookArchive(UserBookLocal row, QString target, QList<BookSectionLocal> sections)
{
    auto listing = BookStorage::listFiles(row.bookKey);
    const QStringList files = bookArchiveFiles(row.bookKey, co_await std::move(listing));
    const BookArchiveManifest manifest = BookArchiveManifest::of(row, sections);
    // Checked before anything is written. A section with an empty contentPath has no stored text
    // and does not count as missing.
    for (const BookArchiveSection &s : manifest.sections)
        if (!s.contentPath.isEmpty() && !files.contains(s.contentPath))
            throw BookArchiveException(BookArchiveErrorKind::incomplete, QStringLiteral("section %1 missing").arg(s.idx));
    QList<QPair<QString, QString>> sources;
    for (const QString &file : files)
        sources.append({file, BookStorage::resolve(file)});
    const QByteArray json = manifest.toJsonText();

    auto work = [target, json, sources]() {
        std::unique_ptr<BackupWriter> writer;
        try {
            writer = BackupWriter::create(target, target + QStringLiteral(".staging"));
            writer->addJsonObject(kManifestEntry, json);
            qint64 added = 0;
            for (const auto &[relative, absolute] : sources)
                if (writer->addFileAt(bookArchiveEntry(relative), absolute))
                    ++added;
            // The backup manifest is built in a callback because checksums and total size are
            // settled only once the entries are written. bookFiles counts the files for which
            // addFileAt reported success, not those listed.
            writer->finish([added](const BackupChecksums &checksums, qint64 totalBytes) {
                BackupManifest m;
                m.appVersion = QString();
                m.createdAt = QDateTime::currentDateTimeUtc();
                m.counts.books = 1;
                m.counts.bookFiles = added;
                m.totalBytes = totalBytes;
                m.checksums = checksums;
                return m;
            });
        } catch (const BackupException &failure) {
            // writer is still null when create itself threw, and then there is nothing to abort.
            if (writer)
                writer->abort();
            throw fromBackup(failure);
        } catch (...) {
            if (writer)
                writer->abort();
            throw;
        }
    };
    BackupJobThread thread;
    auto job = thread.run(std::move(work));
    co_await std::move(job);
    co_return target;
}

QCoro::Task<BookArchiveManifest> restoreBookArchive(AppDatabase &db, QString archivePath, QString bookKey)
{
    // First of three checks for the same key. This one saves the unpacking; the second keeps the
    // folder of a book added meanwhile from being deleted, and the third runs inside the
    // transaction that inserts the row.
    auto hereFirst = isHereNow(db, bookKey);
    if (co_await std::move(hereFirst))
        throw BookArchiveException(BookArchiveErrorKind::alreadyHere, QString());
    sweepStaging();
    // The time plus a random number below 1073741824 keeps apart two restores started in the same
    // millisecond.
    const QString name = QStringLiteral("cloud-restore-%1-%2")
                             .arg(QDateTime::currentDateTimeUtc().toMSecsSinceEpoch() * 1000)
                             .arg(QRandomGenerator::global()->bounded(1 << 30));
    const QString staging = BookStorage::stagingDirFor(name);
    const QString finalDir = BookStorage::dirFor(AppPaths::dirName(bookKey));
    // Tells the catch block whether finalDir came from this restore. Without it, a failure before
    // the rename would delete the folder of a book already there.
    bool moved = false;
    try {
        auto work = [archivePath, staging, bookKey]() { return unpack(archivePath, staging, bookKey); };
        BackupJobThread thread;
        auto job = thread.run(std::move(work));
        const QJsonObject json = co_await std::move(job);
        const BookArchiveManifest manifest = BookArchiveManifest::fromJson(json);
        if (manifest.bookKey != bookKey)
            throw BookArchiveException(BookArchiveErrorKind::corrupt, QStringLiteral("another book"));
        for (const BookArchiveSection &s : manifest.sections) {
            const QString file = staging + QStringLiteral("/sections/%1.txt").arg(s.idx);
            if (!s.contentPath.isEmpty() && !QFileInfo(file).isFile())
                throw BookArchiveException(BookArchiveErrorKind::corrupt, QStringLiteral("section %1 missing").arg(s.idx));
        }
        auto hereSecond = isHereNow(db, bookKey);
        if (co_await std::move(hereSecond))
            throw BookArchiveException(BookArchiveErrorKind::alreadyHere, QString());
        removeTree(finalDir);
        // QDir::rename does not replace an existing folder, hence the removal just before.
        // Renaming puts the files in place as a whole, so no half-extracted folder appears under
        // the final name.
        if (!QDir().rename(staging, finalDir))
            throw BookArchiveException(BookArchiveErrorKind::io, QStringLiteral("moving ") + staging);
        moved = true;

        std::optional<QString> cover;
        const QString ownPrefix = AppPaths::dirName(bookKey) + QLatin1Char('/');
        // The cover is optional: a path that is unsafe or outside the book's folder, or a file
        // that is missing or a link, leaves the book without a cover and the restore goes on.
        // isFile follows links, so isSymLink is asked as well.
        if (manifest.coverPath && isSafeArchiveRelative(*manifest.coverPath) && manifest.coverPath->startsWith(ownPrefix)) {
            const QString absolute = BookStorage::resolve(*manifest.coverPath);
            const QFileInfo info(absolute);
            if (info.isFile() && !info.isSymLink())
                cover = absolute;
        }
        const QDateTime cachedAt = QDateTime::currentDateTime();
        auto write = [manifest, cover, cachedAt](SqlConnection &conn) {
            if (isHere(conn, manifest.bookKey))
                throw BookArchiveException(BookArchiveErrorKind::alreadyHere, QString());
            const QList<RemoteBookLocal> remote = conn.selectRows(RemoteBooksTable(), QStringLiteral("SELECT * FROM remote_books WHERE book_key = ?"),
                                                                  {sqlText(manifest.bookKey)});
            UserBooksCompanion row = UserBooksCompanion::insert(manifest.bookKey, manifest.title, manifest.format, manifest.createdAt.toLocalTime());
            row.author = manifest.author;
            row.sectionCount = manifest.sectionCount;
            row.origin = manifest.origin;
            row.sourceUrl = manifest.sourceUrl;
            row.fileSize = manifest.fileSize;
            row.contentSha = manifest.contentSha;
            row.textRev = manifest.textRev;
            row.coverUrl = cover;
            row.source = QStringLiteral("local");
            if (!remote.isEmpty()) {
                const RemoteBookLocal &r = remote.first();
                // The entry, the last read time and the shelf position each get the same instant
                // as their sync mark, so the restored row shows no change newer than its last
                // sync. Without a remote row these fields stay unset.
                row.entryUpdatedAt = r.clientUpdatedAt.toUTC();
                row.entrySyncedAt = r.clientUpdatedAt.toUTC();
                row.lastReadAt = r.lastReadAt;
                row.entryReadSentAt = r.lastReadAt;
                if (r.shelfPosition && r.shelfPositionAt) {
                    row.shelfPosition = *r.shelfPosition;
                    row.shelfPositionAt = *r.shelfPositionAt;
                    row.shelfPositionSyncedAt = *r.shelfPositionAt;
                }
                if (r.coverUpdatedAt)
                    row.coverUploadedAt = QDateTime::currentDateTimeUtc();
            }
            conn.execute(UserBooksTable().insert(row));
            const BookSectionsTable sectionTable;
            for (const BookArchiveSection &s : manifest.sections) {
                BookSectionsCompanion section = BookSectionsCompanion::insert(manifest.bookKey, s.idx, s.title, cachedAt);
                // The path is rebuilt from the key and the index instead of taken from the
                // archive. A section without text gets an empty path and isDownloaded false.
                section.contentPath = s.contentPath.isEmpty() ? QString() : archiveSectionPath(manifest.bookKey, s.idx);
                section.isDownloaded = !s.contentPath.isEmpty();
                conn.execute(sectionTable.insert(section));
            }
            // In the same transaction as the insert, so the book moves from one table to the other
            // in one step. The remote row was read above, before it goes.
            conn.execute(QStringLiteral("DELETE FROM remote_books WHERE book_key = ?"), {sqlText(manifest.bookKey)});
        };
        auto transaction = db.runInTransaction(std::move(write));
        co_await std::move(transaction);
        removeTree(staging);
        co_return manifest;
    } catch (...) {
        if (moved)
            removeTree(finalDir);
        // After a successful rename nothing is left at staging, and removeTree then does nothing.
        removeTree(staging);
        throw;
    }
}
