#include "features/backup/data/backup_restore_service.h"

#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/sql_connection.h"
#include "core/logging/log.h"
#include "core/storage/app_paths.h"
#include "core/storage/book_storage.h"
#include "core/storage/chapter_storage.h"
#include "features/backup/data/backup_reader.h"
#include "features/backup/data/backup_sql.h"
#include "features/backup/data/restore_journal.h"
#include "features/backup/domain/backup_error.h"
#include "features/backup/domain/backup_tables.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMetaObject>
#include <QStorageInfo>
#include <QThread>

#include <limits>

namespace {

void logRestore(const QString &message)
{
    logLine(QStringLiteral("BackupRestore"), message);
}

// The run ids of committed restores, written inside the restore's own transaction.
const QString kRunsTable = QStringLiteral("backup_restore_runs");

void reportOnUi(const BackupProgressCallback &callback, const BackupProgress &progress)
{
    if (!callback)
        return;
    QObject *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) {
        callback(progress);
        return;
    }
    QMetaObject::invokeMethod(app, [callback, progress] { callback(progress); }, Qt::QueuedConnection);
}

QString chapterKey(const QString &novelKey, qint64 idx)
{
    return novelKey + QChar(0) + QString::number(idx);
}

bool isPresent(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

bool isFatal(const BackupException &error)
{
    return error.kind() == BackupErrorKind::diskFull || error.kind() == BackupErrorKind::cancelled
        || error.kind() == BackupErrorKind::notAnArchive;
}

struct FilePhase
{
    qint64 chapterFiles = 0;
    qint64 skippedFiles = 0;
    QStringList oversized;
};

using References = BackupRestoreService::ArchiveReferences;

// Which file entries a restore writes, and how large each kind may be.
struct EntryRules
{
    const References &refs;

    // The largest size of the entry's kind; no limit for book files (an audiobook's parts are as large as
    // the reader allows), nothing for entries that are never written as files.
    std::optional<qint64> limitFor(const QString &name) const
    {
        if (name.startsWith(u"chapters/"))
            return RestoreLimits::kMaxChapterBytes;
        if (name.startsWith(u"covers/") || name.startsWith(u"portraits/") || name.startsWith(u"backgrounds/"))
            return RestoreLimits::kMaxImageBytes;
        if (name.startsWith(u"fonts/"))
            return RestoreLimits::kMaxFontBytes;
        if (name.startsWith(u"books/"))
            return std::numeric_limits<qint64>::max();
        return std::nullopt;
    }
    // Covers and portraits are written only when a restored row names them, book files only inside the
    // directory of a restored book; backgrounds and fonts are collections of their own.
    bool referenced(const QString &name) const
    {
        if (name.startsWith(u"covers/"))
            return refs.covers.contains(name.mid(7));
        if (name.startsWith(u"portraits/"))
            return refs.portraits.contains(name.mid(10));
        if (name.startsWith(u"books/"))
            return refs.bookDirs.contains(name.mid(6).section(QLatin1Char('/'), 0, 0));
        return true;
    }
    // What the restore may write at most: the declared sizes of the entries it would write.
    qint64 neededBytes(const BackupReader &reader) const
    {
        qint64 total = 0;
        reader.forEachEntry([&](const QString &name, qint64 size) {
            const std::optional<qint64> limit = limitFor(name);
            if (limit && size <= *limit && referenced(name))
                total += size;
        });
        return total;
    }
};

// Chapter texts, meta files, book files, then images and fonts; every change goes through the journal.
FilePhase restoreFiles(BackupReader &reader, RestoreJournal &journal, const BackupRoots &roots, BackupRestoreMode mode,
                       const QStringList &existingNovels, const QSet<QString> &keepChapters, const References &refs,
                       const BackupCancelToken &token, const BackupProgressCallback &report)
{
    FilePhase phase;
    const EntryRules rules{refs};
    // An entry over its kind's limit is left out, named in the report and counted as skipped.
    const auto tooLarge = [&](const QString &entry) {
        const std::optional<qint64> limit = rules.limitFor(entry);
        const qint64 size = reader.declaredSize(entry);
        if (!limit || size <= *limit)
            return false;
        const QString line = QStringLiteral("%1: %2 bytes, over the limit of %3").arg(entry).arg(size).arg(*limit);
        logRestore(QStringLiteral("skipped ") + line);
        phase.oversized << line;
        ++phase.skippedFiles;
        return true;
    };
    // A chapter's novel must be one that the restore brings or the library keeps.
    QSet<QString> novelsKept = refs.novels;
    if (mode == BackupRestoreMode::merge)
        novelsKept.unite(QSet<QString>(existingNovels.begin(), existingNovels.end()));
    token.check();
    if (mode == BackupRestoreMode::replace && !roots.chapters.isEmpty()) {
        for (const QString &key : existingNovels) {
            journal.moveAside(roots.chapters + QLatin1Char('/') + AppPaths::dirName(key));
            journal.moveAside(roots.chapters + QLatin1Char('/') + ChapterStorage::aiDirName(key));
        }
    }

    QStringList novels; // whose texts came in, in the order they first did
    QSet<QString> novelsSeen;
    if (!roots.chapters.isEmpty()) {
        const qint64 total = reader.manifest().counts.downloadedChapters;
        qint64 n = 0;
        reader.readNdjson(backupTableSpec(QStringLiteral("chapters")).entryName, [&](const QJsonObject &row) {
            token.check();
            const QJsonValue keyValue = row.value(QStringLiteral("novelKey"));
            const QJsonValue idxValue = row.value(QStringLiteral("idx"));
            if (!keyValue.isString() || !idxValue.isDouble())
                return;
            const QString key = keyValue.toString();
            const qint64 idx = idxValue.toInteger();
            const QString entry = BackupEntry::chapterText(key, idx);
            if (!reader.hasEntry(entry) || keepChapters.contains(chapterKey(key, idx)) || !novelsKept.contains(key))
                return;
            const QString rel = AppPaths::dirName(key) + QLatin1Char('/') + QString::number(idx) + QStringLiteral(".txt");
            const QString target = roots.chapters + QLatin1Char('/') + rel;
            // A device-local novel's rows never come back; its texts are only filled in where they are missing.
            if (isSafeRelativePath(rel) && !(key.startsWith(QStringLiteral("local:")) && isPresent(target)) && !tooLarge(entry)) {
                try {
                    if (journal.writeEntry(reader, entry, roots.chapters, target, RestoreJournal::Existing::moveAside)) {
                        ++phase.chapterFiles;
                        if (!novelsSeen.contains(key)) {
                            novelsSeen.insert(key);
                            novels << key;
                        }
                    }
                } catch (const BackupException &error) {
                    if (isFatal(error))
                        throw;
                    logRestore(QStringLiteral("skipped ") + entry + QStringLiteral(": ") + error.toString());
                    ++phase.skippedFiles;
                }
            }
            ++n;
            if (n % 25 == 0 || n == total)
                reportOnUi(report, BackupProgress{BackupStage::copyingFiles, n, total, key});
        });
        for (const QString &key : std::as_const(novels)) {
            const QString target = roots.chapters + QLatin1Char('/') + AppPaths::dirName(key) + QStringLiteral("/meta.json");
            if (isPresent(target) || !reader.hasEntry(BackupEntry::chapterMeta(key)) || tooLarge(BackupEntry::chapterMeta(key)))
                continue;
            try {
                journal.writeEntry(reader, BackupEntry::chapterMeta(key), roots.chapters, target);
            } catch (const BackupException &error) {
                if (error.kind() == BackupErrorKind::cancelled || error.kind() == BackupErrorKind::notAnArchive)
                    throw;
                logRestore(QStringLiteral("meta for ") + key + QStringLiteral(" skipped: ") + error.toString());
            }
        }
    }

    if (roots.books.isEmpty()) {
        logRestore(QStringLiteral("book storage not ready; skipping book files"));
    } else {
        const QStringList entries = reader.entriesUnder(QStringLiteral("books/"));
        qint64 m = 0;
        for (const QString &entry : entries) {
            token.check();
            const QString rel = entry.mid(6);
            if (rel.isEmpty())
                continue;
            if (isSafeRelativePath(rel) && rules.referenced(entry)) {
                const QString target = roots.books + QLatin1Char('/') + rel;
                if (!isPresent(target)) {
                    try {
                        journal.writeEntry(reader, entry, roots.books, target);
                    } catch (const BackupException &error) {
                        if (isFatal(error))
                            throw;
                        logRestore(QStringLiteral("book file ") + entry + QStringLiteral(" skipped: ") + error.toString());
                        ++phase.skippedFiles;
                    }
                }
            }
            ++m;
            if (m % 25 == 0 || m == entries.size())
                reportOnUi(report, BackupProgress{BackupStage::copyingFiles, m, entries.size(), {}});
        }
    }

    const QList<QPair<QString, QString>> passes = {{QStringLiteral("covers/"), roots.covers},
                                                   {QStringLiteral("portraits/"), roots.portraits},
                                                   {QStringLiteral("backgrounds/"), roots.backgrounds},
                                                   {QStringLiteral("fonts/"), roots.fonts}};
    for (const auto &[prefix, root] : passes) {
        if (root.isEmpty())
            continue;
        for (const QString &entry : reader.entriesUnder(prefix)) {
            token.check();
            const QString rel = entry.mid(prefix.size());
            if (!isSafeRelativePath(rel) || !rules.referenced(entry))
                continue;
            const QString target = root + QLatin1Char('/') + rel;
            if (isPresent(target) || tooLarge(entry))
                continue;
            try {
                journal.writeEntry(reader, entry, root, target);
            } catch (const BackupException &error) {
                if (error.kind() == BackupErrorKind::cancelled || error.kind() == BackupErrorKind::notAnArchive)
                    throw;
                logRestore(QStringLiteral("image ") + entry + QStringLiteral(" skipped: ") + error.toString());
            }
        }
    }
    return phase;
}

QStringList ttsModelNames(BackupReader &reader)
{
    QStringList names;
    reader.readNdjson(backupTableSpec(QStringLiteral("installed_tts_models")).entryName, [&](const QJsonObject &row) {
        const QJsonValue name = row.value(QStringLiteral("name"));
        if (name.isString() && !name.toString().isEmpty())
            names << name.toString();
    });
    return names;
}

bool runCommitted(SqlConnection &conn, const QString &runId)
{
    const SqlValue exists = conn.selectValue(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = ?"),
                                             {sqlText(kRunsTable)});
    if (std::get_if<qint64>(&exists) == nullptr || std::get<qint64>(exists) == 0)
        return false;
    const SqlValue found = conn.selectValue(QStringLiteral("SELECT COUNT(*) FROM \"%1\" WHERE run_id = ?").arg(kRunsTable), {sqlText(runId)});
    return std::get_if<qint64>(&found) && std::get<qint64>(found) > 0;
}

void forgetRun(SqlConnection &conn, const QString &runId)
{
    const SqlValue exists = conn.selectValue(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = ?"),
                                             {sqlText(kRunsTable)});
    if (std::get_if<qint64>(&exists) && std::get<qint64>(exists) > 0)
        conn.execute(QStringLiteral("DELETE FROM \"%1\" WHERE run_id = ?").arg(kRunsTable), {sqlText(runId)});
}

} // namespace

QCoro::Task<BackupRestorePreview> BackupRestoreService::preview(AppDatabase &db, std::shared_ptr<BackupReader> reader)
{
    auto keysTask = db.run([](SqlConnection &conn) {
        return std::make_pair(conn.selectTextSet(QStringLiteral("SELECT novel_key FROM novels")),
                              conn.selectTextSet(QStringLiteral("SELECT book_key FROM user_books")));
    });
    const auto [novels, books] = co_await keysTask;
    BackupJobThread job;
    auto work1 = [reader, novels, books] {
        BackupRestorePreview p;
        p.manifest = reader->manifest();
        reader->readNdjson(backupTableSpec(QStringLiteral("novels")).entryName, [&](const QJsonObject &row) {
            const QJsonValue key = row.value(QStringLiteral("novel_key"));
            if (!key.isString())
                return;
            ++(novels.contains(key.toString()) ? p.existingNovels : p.newNovels);
        });
        reader->readNdjson(backupTableSpec(QStringLiteral("chapters")).entryName, [&](const QJsonObject &row) {
            const QJsonValue key = row.value(QStringLiteral("novelKey"));
            const QJsonValue idx = row.value(QStringLiteral("idx"));
            if (key.isString() && idx.isDouble() && reader->hasEntry(BackupEntry::chapterText(key.toString(), idx.toInteger())))
                ++p.chapterFiles;
        });
        reader->readNdjson(backupTableSpec(QStringLiteral("user_books")).entryName, [&](const QJsonObject &row) {
            const QJsonValue key = row.value(QStringLiteral("bookKey"));
            if (!key.isString() || key.toString().isEmpty())
                return;
            ++(books.contains(key.toString()) ? p.existingBooks : p.newBooks);
        });
        return p;
    };
    auto task1 = job.run(std::move(work1));
    co_return co_await task1;
}

QCoro::Task<BackupRestoreSummary> BackupRestoreService::restore(AppDatabase &db, std::shared_ptr<BackupReader> reader,
                                                                BackupRestoreRequest request)
{
    const BackupCancelToken token = request.token;
    const BackupProgressCallback report = request.onProgress;
    const BackupRoots roots = request.roots;
    const BackupRestoreMode mode = request.options.mode;
    reportOnUi(report, BackupProgress::at(BackupStage::preparing));
    token.check();

    auto localTask = db.run([](SqlConnection &conn) {
        QStringList novels;
        for (const SqlRow &row : conn.select(QStringLiteral("SELECT novel_key FROM novels ORDER BY id")))
            novels << sqlTextOf(row, u"novel_key");
        QSet<QString> downloaded;
        for (const SqlRow &row : conn.select(QStringLiteral("SELECT novel_key, idx FROM chapters WHERE is_downloaded = 1")))
            downloaded.insert(chapterKey(sqlTextOf(row, u"novel_key"), sqlIntOf(row, u"idx")));
        return std::make_pair(novels, downloaded);
    });
    auto [existingNovels, downloaded] = co_await localTask;
    const QSet<QString> keep = mode == BackupRestoreMode::merge ? downloaded : QSet<QString>();

    BackupJobThread job;
    const QString dataDir = request.dataDir;
    auto work2 = [dataDir] { return std::make_shared<RestoreJournal>(RestoreJournal::begin(dataDir)); };
    auto task2 = job.run(std::move(work2));
    const std::shared_ptr<RestoreJournal> journal = co_await task2;
    std::exception_ptr failure;
    BackupRestoreSummary summary;
    bool committed = false;
    try {
        const auto freeBytes = request.freeBytes;
        const QString spaceDir = dataDir.isEmpty() ? roots.chapters : dataDir;
        auto work3 = [reader, journal, roots, mode, existingNovels, keep, token, report, freeBytes, spaceDir] {
            const References refs = BackupRestoreService::archiveReferences(*reader);
            // Refused before anything is written: the files it would write must fit in the space there is.
            const qint64 needed = EntryRules{refs}.neededBytes(*reader);
            const qint64 free = freeBytes ? freeBytes(spaceDir) : QStorageInfo(spaceDir).bytesAvailable();
            if (free >= 0 && needed > free)
                throw BackupException(BackupErrorKind::diskFull,
                                      QStringLiteral("the archive's files take %1 bytes; %2 are free").arg(needed).arg(free));
            return restoreFiles(*reader, *journal, roots, mode, existingNovels, keep, refs, token, report);
        };
        auto task3 = job.run(std::move(work3));
        const FilePhase phase = co_await task3;
        summary.chapterFiles = phase.chapterFiles;
        summary.skippedFiles = phase.skippedFiles;
        summary.oversized = phase.oversized;
        auto work4 = [journal, roots] {
            journal->sync({roots.chapters, roots.books, roots.covers, roots.portraits, roots.backgrounds, roots.fonts});
        };
        auto task4 = job.run(std::move(work4));
        co_await task4;

        // The book step looks at what is on disk now for the archive's books.
        QSet<QString> inventory;
        if (!roots.books.isEmpty()) {
            auto work5 = [reader] {
                QStringList keys;
                reader->readNdjson(backupTableSpec(QStringLiteral("user_books")).entryName, [&](const QJsonObject &row) {
                    const QString key = row.value(QStringLiteral("bookKey")).toString();
                    if (!key.isEmpty() && !keys.contains(key))
                        keys << key;
                });
                return keys;
            };
            auto task5 = job.run(std::move(work5));
            const QStringList bookKeys = co_await task5;
            for (const QString &key : bookKeys) {
                auto listing = BookStorage::listFiles(key);
                const QStringList paths = co_await listing;
                for (const QString &path : paths)
                    inventory.insert(path);
            }
        }

        reportOnUi(report, BackupProgress::at(BackupStage::finalizing));
        TableContext context;
        context.mode = mode;
        context.restoreReaderPrefs = request.options.restoreReaderPrefs;
        context.ownId = request.ownCrossDeviceId;
        context.bookInventory = inventory;
        const QString runId = journal->runId();
        auto tablesTask = db.runInTransaction([reader, context, runId](SqlConnection &conn) mutable {
            restoreTables(conn, *reader, context);
            conn.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS \"%1\" (run_id TEXT NOT NULL PRIMARY KEY)").arg(kRunsTable));
            conn.execute(QStringLiteral("INSERT INTO \"%1\" (run_id) VALUES (?)").arg(kRunsTable), {sqlText(runId)});
            return context;
        });
        const TableContext done = co_await tablesTask;
        committed = true;
        summary.novelsAdded = done.novelsAdded;
        summary.booksRestored = done.booksRestored;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!committed) {
        auto work6 = [journal] { journal->rollBack(); };
        auto task6 = job.run(std::move(work6));
        co_await task6;
        std::rethrow_exception(failure);
    }
    auto work7 = [journal] { journal->finishCommitted(); };
    auto task7 = job.run(std::move(work7));
    co_await task7;
    const QString runId = journal->runId();
    auto forget = db.run([runId](SqlConnection &conn) { forgetRun(conn, runId); });
    co_await forget;
    auto work8 = [reader] { return ttsModelNames(*reader); };
    auto task8 = job.run(std::move(work8));
    summary.ttsModelNames = co_await task8;
    reportOnUi(report, BackupProgress::at(BackupStage::done));
    co_return summary;
}

QCoro::Task<> BackupRestoreService::recoverInterrupted(AppDatabase &db, QString dataDir)
{
    if (!QFileInfo::exists(RestoreJournal::journalPath(dataDir)))
        co_return;
    // The journal names its run; the database says whether that run committed.
    auto runsTask = db.run([](SqlConnection &conn) {
        QSet<QString> runs;
        const SqlValue exists = conn.selectValue(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = ?"),
                                                 {sqlText(kRunsTable)});
        if (std::get_if<qint64>(&exists) && std::get<qint64>(exists) > 0)
            runs = conn.selectTextSet(QStringLiteral("SELECT run_id FROM \"%1\"").arg(kRunsTable));
        return runs;
    });
    const QSet<QString> runs = co_await runsTask;
    BackupJobThread job;
    auto work9 = [dataDir, runs] {
        return RestoreJournal::recover(dataDir, [&runs](const QString &id) { return runs.contains(id); });
    };
    auto task9 = job.run(std::move(work9));
    const std::optional<QString> runId = co_await task9;
    if (runId) {
        auto forget = db.run([id = *runId](SqlConnection &conn) { forgetRun(conn, id); });
        co_await forget;
    }
}
