/*
 * Builds the lists of novels and books that can be picked for a backup, with their sizes on disk.
 * Both calls read titles from the database, work out the paths in the calling coroutine, and then
 * measure the files on a job thread of their own. Options and paths are parallel lists matched by
 * index until the measuring ends; sorting comes last because it breaks that match.
 */
#include "features/backup/data/backup_options.h"

#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/sql_connection.h"
#include "core/storage/book_storage.h"
#include "core/storage/chapter_storage.h"
#include "features/backup/data/backup_job.h"
#include "features/backup/data/backup_sql.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {

struct TitledRow
{
    QString key;
    QString title;
};

// The display title: the custom one, trimmed, when it is not empty.
QCoro::Task<QList<TitledRow>> titledRows(AppDatabase &db, QString sql)
{
    // The titles are settled inside the database job, so what comes back is plain rows. A custom
    // title of blanks trims to nothing and gives way to the stored title.
    auto task = db.run([sql](SqlConnection &conn) {
        QList<TitledRow> rows;
        for (const SqlRow &row : conn.select(sql)) {
            const QString custom = sqlTextOf(row, u"custom_title").trimmed();
            rows << TitledRow{sqlTextOf(row, u"k"), custom.isEmpty() ? sqlTextOf(row, u"title") : custom};
        }
        return rows;
    });
    co_return co_await task;
}

template <class Option>
void sortOptions(QList<Option> &options)
{
    // Rows equal in both size and title keep the order the database gave them.
    std::stable_sort(options.begin(), options.end(), [](const Option &a, const Option &b) {
        if (a.bytes != b.bytes)
            return a.bytes > b.bytes;
        return a.title.toLower() < b.title.toLower();
    });
}

} // namespace

QCoro::Task<QList<BackupNovelOption>> BackupOptions::novels(AppDatabase &db)
{
    auto read = titledRows(db, QStringLiteral("SELECT novel_key AS k, title, custom_title FROM novels"));
    const QList<TitledRow> rows = co_await read;
    QList<BackupNovelOption> options;
    QStringList dirs;
    for (const TitledRow &row : rows) {
        if (row.key.startsWith(QLatin1String("local:")))
            continue;
        options << BackupNovelOption{row.key, row.title, 0, 0};
        // Chapter number 0 serves only to get a path whose parent is the novel's directory; that
        // file need not exist.
        dirs << QFileInfo(ChapterStorage::pathFor(row.key, 0)).absolutePath();
    }
    BackupJobThread job;
    // The closure works on its own copies of both lists and returns the sorted one. A novel
    // without a directory stays in the list with zero files and zero bytes.
    auto measure = job.run([options, dirs]() mutable {
        for (qsizetype i = 0; i < options.size(); ++i) {
            const QDir dir(dirs[i]);
            if (!dir.exists())
                continue;
            // Direct entries only; the AI side files end in ".txt" too and count with the chapters.
            for (const QFileInfo &info : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot)) {
                if (!info.fileName().endsWith(QLatin1String(".txt")))
                    continue;
                const qint64 size = info.size();
                if (size < 0)
                    continue;
                ++options[i].chapterFiles;
                options[i].bytes += size;
            }
        }
        sortOptions(options);
        return options;
    });
    co_return co_await measure;
}

QCoro::Task<QList<BackupBookOption>> BackupOptions::books(AppDatabase &db)
{
    auto read = titledRows(db, QStringLiteral("SELECT book_key AS k, title, custom_title FROM user_books"));
    const QList<TitledRow> rows = co_await read;
    QList<BackupBookOption> options;
    QList<QStringList> paths;
    for (const TitledRow &row : rows) {
        options << BackupBookOption{row.key, row.title, 0, 0};
        QStringList files;
        // Without a root the book is still offered, with no files and 0 bytes.
        if (BookStorage::hasRoot()) {
            auto listing = BookStorage::listFiles(row.key);
            files = co_await listing;
        }
        QStringList absolute;
        for (const QString &file : std::as_const(files)) {
            // A section file raises the count and is also measured below: two sections and one
            // cover give sectionFiles 2 and the bytes of all three.
            if (file.contains(QLatin1String("/sections/")))
                ++options.last().sectionFiles;
            absolute << BookStorage::resolve(file);
        }
        paths << absolute;
    }
    BackupJobThread job;
    auto measure = job.run([options, paths]() mutable {
        for (qsizetype i = 0; i < options.size(); ++i) {
            for (const QString &path : paths[i]) {
                const QFileInfo info(path);
                // A path that resolves to nothing, or a file that is gone, adds no bytes and does
                // not fail the call.
                if (!path.isEmpty() && info.isFile())
                    options[i].bytes += info.size();
            }
        }
        sortOptions(options);
        return options;
    });
    co_return co_await measure;
}
