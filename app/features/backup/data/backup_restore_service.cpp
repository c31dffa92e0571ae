/*
 * Previews an archive against the library, restores it, and settles a restore that was cut short.
 * Database work goes through AppDatabase, while archive and file work runs on a BackupJobThread,
 * so each coroutine passes copies and shared pointers between the two. A restore begins a journal,
 * places the files, syncs them, then writes the tables and its run id in one transaction. That run
 * id is the mark of success: until it is committed the journal is rolled back, afterwards it is
 * finished. recoverInterrupted asks the same question at the next start, with the journal's id
 * against the ids in the database.
 */
#include "features/backup/data/backup_restore_service.h"

#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/database_error.h"
#include "core/database/sql_connection.h"
#include "core/logging/log.h"
#include "core/storage/app_paths.h"
#include "core/storage/book_storage.h"
#include "core/storage/chapter_storage.h"
#include "features/backup/data/backup_reader.h"
#include "features/backup/data/backup_sql.h"
#include "features/backup/data/restore_files.h"
#include "features/backup/data/restore_journal.h"
#include "features/backup/domain/backup_error.h"
#include "features/backup/domain/backup_tables.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMetaObject>
#include <QStorageInfo>
#include <QThread>

#include <limits>

#include <sqlite3.h>

namespace {

// The run ids of committed restores, written inside the restore's own transaction.
const QString kRunsTable = QStringLiteral("backup_restore_runs");

// Names come back in archive order, repeats included; rows without a usable name are passed over.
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

// The table is looked up first because a DELETE on a missing table is an error, and a first
// restore that was rolled back takes its CREATE TABLE with it. The name is put into the text since
// SQL parameters can stand only for values.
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
    // Both key sets are read up front, so the job thread can compare rows with them and never
    // touches the database.
    auto keysTask = db.run([](SqlConnection &conn) {
        return std::make_pair(conn.selectTextSet(QStringLiteral("SELECT novel_key FROM novels")),
                              conn.selectTextSet(QStringLiteral("SELECT book_key FROM user_books")));
    });
    const auto [novels, books] = co_await keysTask;
    BackupJobThread job;
    auto work1 = [reader, novels, books] {
        BackupRestorePreview p;
        p.manifest = reader->manifest();
        // The field names differ by table: novel_key here, but novelKey in chapters and bookKey in
        // user_books. A misspelt one reads as undefined, and its rows would drop out of the counts
        // without an error.
        reader->readNdjson(backupTableSpec(QStringLiteral("novels")).entryName, [&](const QJsonObject &row) {
            const QJsonValue key = row.value(QStringLiteral("novel_key"));
            if (!key.isString())
                return;
            ++(novels.contains(key.toString()) ? p.existingNovels : p.newNovels);
        });
        reader->readNdjson(backupTableSpec(QStringLiteral("chapters")).entryName, [&](const QJsonObject &row) {
            const QJsonValue key = row.value(QStringLiteral("novelKey"));
            const QJsonValue idx = row.value(QStringLiteral("idx"));
            // Only chapters whose text is in the archive count; a row alone may describe a chapter
            // that was never downloaded.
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
    RestoreFiles::reportOnUi(report, BackupProgress::at(BackupStage::preparing));
    token.check();

    // What the library holds is recorded before any file moves, since the file plan is built from
    // it. Without a reader_prefs row the settings stay at their defaults.
    auto localTask = db.run([](SqlConnection &conn) {
        QStringList novels;
        for (const SqlRow &row : conn.select(QStringLiteral("SELECT novel_key FROM novels ORDER BY id")))
            novels << sqlTextOf(row, u"novel_key");
        QSet<QString> downloaded;
        for (const SqlRow &row : conn.select(QStringLiteral("SELECT novel_key, idx FROM chapters WHERE is_downloaded = 1")))
            downloaded.insert(RestoreFiles::chapterKey(sqlTextOf(row, u"novel_key"), sqlIntOf(row, u"idx")));
        RestoreFiles::SettingsInUse settings;
        const QList<SqlRow> prefs = conn.select(QStringLiteral("SELECT font_family, bg_image FROM reader_prefs WHERE id = 1"));
        if (!prefs.isEmpty())
            settings = {sqlTextOf(prefs.first(), u"font_family"), sqlTextOf(prefs.first(), u"bg_image")};
        return std::make_tuple(novels, downloaded, settings);
    });
    auto [existingNovels, downloaded, settings] = co_await localTask;
    // In merge mode the chapters already downloaded here are passed on as ones to keep; in any
    // other mode the set is empty.
    const QSet<QString> keep = mode == BackupRestoreMode::merge ? downloaded : QSet<QString>();

    BackupJobThread job;
    const QString dataDir = request.dataDir;
    // Begun outside the try: if this fails, no restore step has run, so the exception leaves
    // without a rollback.
    auto work2 = [dataDir] { return std::make_shared<RestoreJournal>(RestoreJournal::begin(dataDir)); };
    auto task2 = job.run(std::move(work2));
    const std::shared_ptr<RestoreJournal> journal = co_await task2;
    // A coroutine may not await inside a catch handler, and the rollback has to be awaited. The
    // handlers therefore only store the exception, and it is rethrown once the rollback is done.
    std::exception_ptr failure;
    BackupRestoreSummary summary;
    bool committed = false;
    try {
        const auto freeBytes = request.freeBytes;
        // Space is measured on one file system only: that of the data directory, or of the
        // chapters root when no data directory is given.
        const QString spaceDir = dataDir.isEmpty() ? roots.chapters : dataDir;
        const bool restorePrefs = request.options.restoreReaderPrefs;
        auto work3 = [reader, journal, roots, mode, existingNovels, keep, token, report, freeBytes, spaceDir, restorePrefs, settings] {
            const RestoreFiles::References refs = RestoreFiles::references(*reader, restorePrefs, settings, &token);
            const RestoreFiles::Request files{mode, roots, existingNovels, keep, token, report};
            RestoreFiles::Plan plan(*reader, refs, files);
            // Refused before anything is written: the files the rows name must fit in the space there is.
            const qint64 free = freeBytes ? freeBytes(spaceDir) : QStorageInfo(spaceDir).bytesAvailable();
            // A negative figure means the free space is unknown, and the check is passed over.
            // Otherwise a need equal to the free space is accepted, and one byte more is refused.
            if (free >= 0 && plan.neededBytes() > free)
                throw BackupException(BackupErrorKind::diskFull,
                                      QStringLiteral("the archive's files take %1 bytes; %2 are free").arg(plan.neededBytes()).arg(free));
            return plan.run(*reader, *journal);
        };
        auto task3 = job.run(std::move(work3));
        const RestoreFiles::Outcome phase = co_await task3;
        summary.chapterFiles = phase.chapterFiles;
        summary.skippedFiles = phase.skippedFiles;
        summary.skipped = phase.skipped;
        // The files must be on disk before the rows that name them are committed. The other way
        // round, a power cut could leave committed rows pointing at files that were lost.
        auto work4 = [journal, roots] {
            journal->sync({roots.chapters, roots.books, roots.covers, roots.portraits, roots.backgrounds, roots.fonts});
        };
        auto task4 = job.run(std::move(work4));
        co_await task4;

        // The book step looks at what is on disk now for the archive's books.
        QSet<QString> inventory;
        if (!roots.books.isEmpty()) {
            auto work5 = [reader] {
                // Each book key is kept once, so its directory is listed once below.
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

        RestoreFiles::reportOnUi(report, BackupProgress::at(BackupStage::finalizing));
        TableContext context;
        context.mode = mode;
        context.restoreReaderPrefs = request.options.restoreReaderPrefs;
        context.ownId = request.ownCrossDeviceId;
        context.bookInventory = inventory;
        const QString runId = journal->runId();
        // The lambda works on its own copy of the context and returns it with the counts filled
        // in. The outer context keeps its zeros, so the summary has to read the returned one.
        auto tablesTask = db.runInTransaction([reader, context, runId](SqlConnection &conn) mutable {
            restoreTables(conn, *reader, context);
            conn.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS \"%1\" (run_id TEXT NOT NULL PRIMARY KEY)").arg(kRunsTable));
            // In the same transaction as the tables, so that the id and the restored rows appear
            // together or not at all.
            conn.execute(QStringLiteral("INSERT INTO \"%1\" (run_id) VALUES (?)").arg(kRunsTable), {sqlText(runId)});
            return context;
        });
        const TableContext done = co_await tablesTask;
        committed = true;
        summary.novelsAdded = done.novelsAdded;
        summary.booksRestored = done.booksRestored;
    } catch (const DatabaseError &error) {
        // The database file could not grow: the same want of space as a chapter that does not fit.
        failure = error.sqliteCode() == SQLITE_FULL
            ? std::make_exception_ptr(BackupException(BackupErrorKind::diskFull, error.message()))
            : std::current_exception();
    } catch (...) {
        failure = std::current_exception();
    }
    // Only the files need undoing here, as the table transaction did not commit.
    if (!committed) {
        auto work6 = [journal] { journal->rollBack(); };
        auto task6 = job.run(std::move(work6));
        co_await task6;
        std::rethrow_exception(failure);
    }
    // The journal is finished before the run id is forgotten. A kill between the two leaves a
    // spare id, which nothing asks about once the journal is gone. In the opposite order, a
    // journal without its id would make the next start undo the files of a committed restore.
    auto work7 = [journal] { journal->finishCommitted(); };
    auto task7 = job.run(std::move(work7));
    co_await task7;
    const QString runId = journal->runId();
    auto forget = db.run([runId](SqlConnection &conn) { forgetRun(conn, runId); });
    co_await forget;
    auto work8 = [reader] { return ttsModelNames(*reader); };
    auto task8 = job.run(std::move(work8));
    summary.ttsModelNames = co_await task8;
    RestoreFiles::reportOnUi(report, BackupProgress::at(BackupStage::done));
    co_return summary;
}

QCoro::Task<> BackupRestoreService::recoverInterrupted(AppDatabase &db, QString dataDir)
{
    // Without a journal nothing was cut short, so an ordinary start costs one file test and no
    // query.
    if (!QFileInfo::exists(RestoreJournal::journalPath(dataDir)))
        co_return;
    // The journal names its run; the database says whether that run committed.
    auto runsTask = db.run([](SqlConnection &conn) {
        // Stays empty when the table does not exist, so the journal's run then counts as not
        // committed.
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
        // With a journal of run A, a set holding A means its tables were committed and the files
        // stay; a set without A means the files go back.
        return RestoreJournal::recover(dataDir, [&runs](const QString &id) { return runs.contains(id); });
    };
    auto task9 = job.run(std::move(work9));
    const std::optional<QString> runId = co_await task9;
    if (runId) {
        // Harmless for a run that was undone: the DELETE then matches no row.
        auto forget = db.run([id = *runId](SqlConnection &conn) { forgetRun(conn, id); });
        co_await forget;
    }
}
