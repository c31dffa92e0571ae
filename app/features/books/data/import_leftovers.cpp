/*
 * Deletes what stopped imports left in the books root. The keys of imported books are read from
 * user_books first, so a failed query ends the sweep before anything is removed. The directory
 * walk then runs through StorageIo on copies of the root, the cut-off and the kept names, and
 * sorts each entry by its name into temporary file, book directory or staging folder. The counts
 * come back to the awaiting coroutine, which logs them.
 */
#include "features/books/data/import_leftovers.h"

#include "core/database/app_database.h"
#include "core/logging/log.h"
#include "core/storage/app_paths.h"
#include "core/storage/book_storage.h"
#include "core/storage/storage_io.h"
#include "features/books/data/local_book_importer.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

namespace {

// Set during static initialisation and constant from then on, so a sweep that starts late still
// spares everything this run has written.
const QDateTime g_processStart = QDateTime::currentDateTimeUtc();

// ".local-<hex>" or ".local-<hex>-stream": the key it stages for, or none.
std::optional<QString> stagingKey(const QString &name)
{
    static const QRegularExpression pattern(QStringLiteral("^\\.(local-[0-9a-f]{32})(-stream)?$"));
    const QRegularExpressionMatch match = pattern.match(name);
    // The capture leaves out the leading dot and the suffix: ".local-<hex>" and
    // ".local-<hex>-stream" both give "local-<hex>", the book's own key. Upper-case hex digits do
    // not match.
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1);
}

} // namespace

QDateTime importLeftoversCutoff() { return g_processStart; }

QCoro::Task<ImportLeftovers> sweepImportLeftovers(AppDatabase &db, QString booksRoot, QDateTime cutoff)
{
    const QString sql = QStringLiteral("SELECT book_key FROM user_books WHERE book_key LIKE 'local-%'");
    auto selecting = db.select(sql);
    const QList<SqlRow> rows = co_await selecting;
    // Holds directory names, not raw keys, because the walk compares them with entry names.
    QSet<QString> kept;
    for (const SqlRow &row : rows)
        if (!row.values().isEmpty())
        if (const QString *key = std::get_if<QString>(&row.values().first()))
            kept.insert(AppPaths::dirName(*key));

    const QString prefix = LocalBookImporter::tempFilePrefix();
    auto sweeping = StorageIo::run([booksRoot, cutoff, kept, prefix]() {
        ImportLeftovers removed;
        QDir dir(booksRoot);
        if (!dir.exists())
            return removed;
        // Hidden is needed for the staging folders, whose names start with a dot.
        const QFileInfoList entries =
            dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QFileInfo &entry : entries) {
            const QString name = entry.fileName();
            if (entry.lastModified().toUTC() >= cutoff)
                continue;
            // Caught per entry, so one that cannot be removed is logged and the walk goes on.
            try {
                if (name.startsWith(prefix) && (entry.isFile() || entry.isSymLink())) {
                    AppPaths::removeTree(entry.filePath());
                    ++removed.tempFiles;
                } else if (isImportedBookKey(name) && !kept.contains(name)) {
                    // A re-import started since the launch may be writing into it: then it is not a leftover.
                    const QString path = entry.filePath();
                    // Counted only when the removal really ran; a key being imported is passed
                    // over.
                    if (LocalBookImporter::unlessImporting(name, [&path] { AppPaths::removeTree(path); }))
                        ++removed.directories;
                } else if (const std::optional<QString> key = stagingKey(name); key && entry.isDir() && !entry.isSymLink()) {
                    const QString path = entry.filePath();
                    // Asks about the book's key, not the folder's name, since imports are known by
                    // key.
                    if (LocalBookImporter::unlessImporting(*key, [&path] { AppPaths::removeTree(path); }))
                        ++removed.stagingDirs;
                }
            } catch (const std::exception &e) {
                logLine(QStringLiteral("LocalBookImporter"),
                        QStringLiteral("leftover not removed: ") + name + QStringLiteral(": ") + e.what());
            }
        }
        return removed;
    });
    const ImportLeftovers removed = co_await sweeping;
    if (removed.tempFiles > 0 || removed.directories > 0 || removed.stagingDirs > 0)
        logLine(QStringLiteral("LocalBookImporter"),
                QStringLiteral("import leftovers removed: %1 temporary files, %2 book directories, %3 staging folders")
                    .arg(removed.tempFiles)
                    .arg(removed.directories)
                    .arg(removed.stagingDirs));
    co_return removed;
}

QCoro::Task<ImportLeftovers> sweepImportLeftovers(AppDatabase &db)
{
    const QString root = BookStorage::root();
    auto sweep = sweepImportLeftovers(db, root, importLeftoversCutoff());
    ImportLeftovers removed = co_await sweep;
    co_return removed;
}
