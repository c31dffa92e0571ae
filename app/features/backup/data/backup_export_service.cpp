/*
 * Writes a backup archive in three steps: planBooks chooses which books go in, gatherCounts counts
 * the rows, and exportArchive uses both to fill a BackupWriter with tables, reader preferences,
 * content files and last the manifest. Database reads run through db.run, while calls on the
 * writer go through one BackupJobThread, and the coroutine awaits each piece before starting the
 * next, so entries go in in the order written here. An absent selection, or an absent key set
 * within it, means no filter, whereas an empty set matches nothing. Progress passes through
 * ProgressRelay, and a failure after the writer exists aborts it and is then rethrown.
 */
#include "features/backup/data/backup_export_service.h"

#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/sql_connection.h"
#include "core/logging/log.h"
#include "core/storage/app_paths.h"
#include "core/storage/book_storage.h"
#include "core/storage/chapter_storage.h"
#include "core/storage/reader_background_storage.h"
#include "core/storage/reader_font_storage.h"
#include "features/backup/data/backup_sql.h"
#include "features/backup/data/backup_writer.h"
#include "features/backup/domain/backup_error.h"
#include "features/backup/domain/backup_tables.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMetaObject>
#include <QPointer>
#include <QCoreApplication>

#include <limits>

namespace {

// Both paged loops in exportArchive use this as the page size and as the end test: a page with
// fewer rows is taken as the last one, so the limit in a query and the comparison after it must
// stay the same number.
constexpr int kPage = 500;

void logExport(const QString &message)
{
    logLine(QStringLiteral("BackupExport"), message);
}

// "?, ?, ?" bound to the selection's keys, for the IN conditions of the counts and file passes.
struct KeyList
{
    QString placeholders;
    QList<SqlValue> args;
};

// Each key adds one mark and one argument in the same pass, so the two always match in number. The
// set's iteration order is unspecified, which does no harm since the marks are all alike. An empty
// set would give an empty list of marks, so callers deal with that case before they come here.
KeyList keyList(const QSet<QString> &keys)
{
    KeyList out;
    QStringList marks;
    for (const QString &key : keys) {
        marks << QStringLiteral("?");
        out.args << sqlText(key);
    }
    out.placeholders = marks.join(QStringLiteral(", "));
    return out;
}

// " AND <column> IN (...)" for a selection with novel keys (a condition nothing meets for an empty set).
QString novelCondition(const std::optional<BackupSelection> &selection, const QString &column, QList<SqlValue> &args)
{
    // No selection and a selection without novel keys both return an empty string and leave args
    // alone, so the query covers all novels.
    if (!selection || !selection->novelKeys)
        return {};
    if (selection->novelKeys->isEmpty())
        return QStringLiteral(" AND 0");
    const KeyList keys = keyList(*selection->novelKeys);
    // The keys are appended behind whatever args already holds, so the caller must place this
    // fragment after its own "?" marks. The chapter query relies on that: the row id is bound
    // first for "id > ?", then the keys for the IN list.
    args += keys.args;
    return QStringLiteral(" AND %1 IN (%2)").arg(column, keys.placeholders);
}

// Progress from the job's thread reaches the caller on the UI thread, in order.
class ProgressRelay
{
public:
    explicit ProgressRelay(BackupProgressCallback callback) : m_callback(std::move(callback)) {}
    // On the application's thread, or with no application object, the callback runs at once inside
    // this call. From another thread it is posted to the application's event loop, with callback
    // and progress copied because the job carries on meanwhile. The operator is const so that the
    // copies captured in the job lambdas, which are not mutable, can call it.
    void operator()(const BackupProgress &progress) const
    {
        if (!m_callback)
            return;
        QObject *app = QCoreApplication::instance();
        if (!app || QThread::currentThread() == app->thread()) {
            m_callback(progress);
            return;
        }
        QMetaObject::invokeMethod(app, [callback = m_callback, progress] { callback(progress); }, Qt::QueuedConnection);
    }

private:
    BackupProgressCallback m_callback;
};

// The novels whose chapter texts went in, in the order they first did.
struct RememberedKeys
{
    QStringList inOrder;
    QSet<QString> seen;
    // The set answers whether a key is known and the list keeps the order, so a novel with
    // hundreds of chapters still yields one entry.
    void add(const QString &key)
    {
        if (!seen.contains(key)) {
            seen.insert(key);
            inOrder << key;
        }
    }
};

// Thins out progress reports to one in 25 files plus the final one: with a total of 60, it is true
// at 25, 50 and 60.
bool every25(qint64 n, qint64 total)
{
    return n % 25 == 0 || n == total;
}

// Works on the path text alone: root "/data/covers" and path "/data/covers/a/b.jpg" give
// "a/b.jpg". A path outside the root comes back starting with "..", which the caller then puts to
// isSafeRelativePath.
QString entryRelative(const QString &root, const QString &path)
{
    return QDir(root).relativeFilePath(path);
}

} // namespace

// Builds one candidate per selected book, with its files and their total size, and leaves the
// choice under capBytes to planBookCopies. The database is held by reference and must outlive the
// task; the other parameters are copies kept in the coroutine's frame.
QCoro::Task<BookCopyPlan> BackupExportService::planBooks(AppDatabase &db, std::optional<BackupSelection> selection,
                                                         std::optional<qint64> capBytes, bool includeAudiobookFiles,
                                                         QString booksRoot)
{
    struct BookRow
    {
        QString key;
        QString title;
        QString format;
    };
    QList<SqlValue> args;
    QString where;
    if (selection && selection->bookKeys) {
        if (selection->bookKeys->isEmpty())
            co_return BookCopyPlan{};
        const KeyList keys = keyList(*selection->bookKeys);
        args = keys.args;
        where = QStringLiteral(" WHERE book_key IN (%1)").arg(keys.placeholders);
    }
    // The order matters beyond display: candidates reach planBookCopies with the latest read book
    // first, and books with equal reading times follow by newest creation.
    const QString sql = QStringLiteral("SELECT book_key, title, custom_title, format FROM user_books%1 "
                                       "ORDER BY last_read_at DESC, created_at DESC")
                            .arg(where);
    auto task = db.run([sql, args](SqlConnection &conn) {
        QList<BookRow> rows;
        for (const SqlRow &row : conn.select(sql, args)) {
            const QString custom = sqlTextOf(row, u"custom_title");
            const QString title = sqlTextOf(row, u"title");
            const QString key = sqlTextOf(row, u"book_key");
            const QString format = sqlTextOf(row, u"format");
            rows << BookRow{key, custom.isEmpty() ? title : custom, format};
        }
        return rows;
    });
    const QList<BookRow> rows = co_await task;
    QList<BookCandidate> candidates;
    for (const BookRow &row : rows) {
        // With an empty booksRoot no listing is made, so the book stays a candidate with no files
        // and 0 bytes, and exportArchive later skips the copying of books altogether.
        BookCandidate candidate{row.key, row.title, {}, 0};
        QStringList files;
        if (!booksRoot.isEmpty()) {
            auto listing = BookStorage::listFiles(row.key);
            files = co_await listing;
        }
        const bool audiobook = row.format == u"m4b" || row.format == u"mp3";
        for (const QString &path : std::as_const(files)) {
            // Only the audio itself is left out of an m4b or mp3 book; its other files are still
            // listed and still count towards its size.
            if (audiobook && !includeAudiobookFiles && BookStorage::isAudioFile(row.key, path))
                continue;
            candidate.files << path;
            const QFileInfo info(booksRoot + QLatin1Char('/') + path);
            // A listed file that is missing on disk adds nothing to the size but remains in the
            // candidate's list, so it still figures in the plan; the log line records the gap.
            if (info.exists())
                candidate.bytes += info.size();
            else
                logExport(QStringLiteral("cannot size ") + path + QStringLiteral(": no such file"));
        }
        candidates << candidate;
    }
    co_return planBookCopies(candidates, capBytes);
}

// Fills every count that comes from rows. The book figures are left for exportArchive, which takes
// them from the plan. All the queries run inside one db.run call.
QCoro::Task<BackupCounts> BackupExportService::gatherCounts(AppDatabase &db, std::optional<BackupSelection> selection)
{
    auto task = db.run([selection](SqlConnection &conn) {
        // "WHERE 1" lets both optional fragments start with " AND ", whether one, both or neither
        // is present. Table names and extra conditions are literals from the calls below, while
        // the novel keys are bound as arguments.
        const auto count = [&](const QString &table, const QString &extra, bool emptyKeyCounts = false) -> qint64 {
            QList<SqlValue> args;
            QString condition = novelCondition(selection, QStringLiteral("novel_key"), args);
            // Rows with an empty novel key belong to no selected novel but are still counted. For
            // two keys, " AND novel_key IN (?, ?)" becomes " AND (novel_key = '' OR novel_key IN
            // (?, ?))", and the " AND 0" of an empty set becomes " AND (novel_key = '' OR 0)".
            // Without a filter the condition is empty and those rows are counted already.
            if (emptyKeyCounts && !condition.isEmpty())
                condition = QStringLiteral(" AND (novel_key = ''") + condition.replace(QStringLiteral(" AND "), QStringLiteral(" OR ")) + QLatin1Char(')');
            const SqlValue v = conn.selectValue(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE 1%2%3").arg(table, extra, condition), args);
            const qint64 *n = std::get_if<qint64>(&v);
            return n ? *n : 0;
        };
        BackupCounts c;
        c.novels = count(QStringLiteral("novels"), {});
        c.chapters = count(QStringLiteral("chapters"), {});
        c.downloadedChapters = count(QStringLiteral("chapters"), QStringLiteral(" AND is_downloaded = 1"));
        c.bookmarks = count(QStringLiteral("bookmarks"), {});
        c.highlights = count(QStringLiteral("highlights"), {});
        c.chapterNotes = count(QStringLiteral("chapter_notes"), {});
        c.savedWords = count(QStringLiteral("saved_words"), {}, true);
        // Categories carry no novel filter: the full number is counted whatever the selection.
        const SqlValue categories = conn.selectValue(QStringLiteral("SELECT COUNT(*) FROM library_categories"));
        c.categories = std::get_if<qint64>(&categories) ? std::get<qint64>(categories) : 0;
        return c;
    });
    co_return co_await task;
}

QCoro::Task<QString> BackupExportService::exportArchive(AppDatabase &db, BackupExportRequest request)
{
    const std::optional<BackupSelection> selection = request.selection;
    // Refused before any thread or writer is created, so nothing needs undoing.
    if (selection && selection->selectsNothing())
        throw BackupException(BackupErrorKind::io,
                              QStringLiteral("selection was empty on both sides; pass null to back up everything"));
    const ProgressRelay report(request.onProgress);
    const BackupCancelToken token = request.token;
    const BackupRoots roots = request.roots;
    report(BackupProgress::at(BackupStage::preparing));

    const BookCopyPlan plan = co_await planBooks(db, selection, request.booksCapBytes, request.includeAudiobookFiles, roots.books);
    token.check();
    BackupCounts counts = co_await gatherCounts(db, selection);
    // Both figures come from the plan, so they describe the books chosen under the cap; the ones
    // left out are named in the manifest's skippedBooks.
    counts.books = plan.books.size();
    counts.bookFiles = plan.fileCount();
    token.check();

    BackupJobThread job;
    const QString target = request.target;
    const QString staging = request.stagingDir;
    auto work1 = [target, staging] {
        return std::shared_ptr<BackupWriter>(BackupWriter::create(target, staging));
    };
    auto task1 = job.run(std::move(work1));
    // The writer is created on the job's thread and held by shared pointer, so each later job can
    // capture its own share. This stands before the try because a failed creation leaves no writer
    // to abort.
    std::shared_ptr<BackupWriter> writer = co_await task1;

    std::exception_ptr failure;
    QString path;
    try {
        // Tables, page by page: the database reads a page and joins its selected rows into lines, the job's
        // thread compresses them.
        const QList<BackupTableSpec> &tables = backupTables();
        const qint64 n = tables.size();
        for (qint64 i = 0; i < n; ++i) {
            token.check();
            const BackupTableSpec &spec = tables[i];
            // The total is one more than the number of tables, the extra step being the reader
            // preferences. With 3 tables the reports read 0, 1 and 2 of 4, then 4 of 4 once the
            // preferences are in.
            report(BackupProgress{BackupStage::writingData, i, n + 1, spec.tableName});
            auto work2 = [writer, name = spec.entryName] { writer->beginNdjson(name); };
            auto task2 = job.run(std::move(work2));
            co_await task2;
            // The mark is all that carries the reading position from one page to the next. It is
            // shared because each page is read by a fresh lambda, and a new one is made per table
            // so that reading starts from the beginning.
            auto mark = std::make_shared<BackupPageMark>();
            for (;;) {
                token.check();
                struct Page
                {
                    QByteArray lines;
                    qsizetype rows = 0;
                };
                auto pageTask = db.run([&spec, selection, mark](SqlConnection &conn) {
                    Page page;
                    const QList<BackupExportRow> rows = spec.fetchPage(conn, kPage, *mark);
                    // Counts the rows fetched, not the rows selected. A full page in which no row
                    // matches the selection writes nothing, yet must not end the loop, since later
                    // pages may hold matches.
                    page.rows = rows.size();
                    for (const BackupExportRow &row : rows) {
                        if (spec.rowIsSelected(row, selection)) {
                            page.lines += row.json;
                            page.lines += '\n';
                        }
                    }
                    return page;
                });
                const Page page = co_await pageTask;
                if (!page.lines.isEmpty()) {
                    auto work3 = [writer, lines = page.lines] { writer->appendNdjson(lines); };
                    auto task3 = job.run(std::move(work3));
                    co_await task3;
                }
                // A table of 1200 rows is read as 500, 500 and 200, and the last page ends the
                // loop. With exactly 1000 rows, a third, empty page does so.
                if (page.rows < kPage)
                    break;
            }
            auto work4 = [writer] { writer->endNdjson(); };
            auto task4 = job.run(std::move(work4));
            co_await task4;
        }
        token.check();
        auto prefsTask = db.run([](SqlConnection &conn) { return readerPrefsJson(conn); });
        const std::optional<QByteArray> prefs = co_await prefsTask;
        if (prefs) {
            auto work5 = [writer, json = *prefs] { writer->addJsonObject(BackupEntry::readerPrefs, json); };
            auto task5 = job.run(std::move(work5));
            co_await task5;
        }
        report(BackupProgress{BackupStage::writingData, n + 1, n + 1, {}});

        // Content files.
        auto titlesTask = db.run([](SqlConnection &conn) {
            QHash<QString, QString> titles;
            for (const SqlRow &row : conn.select(QStringLiteral("SELECT novel_key, title FROM novels"))) {
                titles.insert(sqlTextOf(row, u"novel_key"), sqlTextOf(row, u"title"));
            }
            return titles;
        });
        const QHash<QString, QString> titles = co_await titlesTask;
        const qint64 chapterTotal = counts.downloadedChapters;
        auto remembered = std::make_shared<RememberedKeys>();
        // Shared because each page of chapters runs as its own job, while the running number must
        // continue across pages.
        auto counted = std::make_shared<qint64>(0);
        // Pages continue after the last row id read: one index seek per page, however far into the table.
        for (qint64 afterId = std::numeric_limits<qint64>::min(); !roots.chapters.isEmpty();) {
            token.check();
            struct ChapterFile
            {
                qint64 id = 0;
                QString novelKey;
                qint64 idx = 0;
                QString contentPath;
            };
            QList<SqlValue> args{sqlInt(afterId)};
            const QString condition = novelCondition(selection, QStringLiteral("novel_key"), args);
            const QString sql = QStringLiteral("SELECT id, novel_key, idx, content_path FROM chapters WHERE is_downloaded = 1 AND id > ?%1 "
                                               "ORDER BY id LIMIT %2")
                                    .arg(condition)
                                    .arg(kPage);
            auto pageTask = db.run([sql, args](SqlConnection &conn) {
                QList<ChapterFile> files;
                for (const SqlRow &row : conn.select(sql, args)) {
                    files << ChapterFile{sqlIntOf(row, u"id"), sqlTextOf(row, u"novel_key"), sqlIntOf(row, u"idx"),
                                         sqlTextOf(row, u"content_path")};
                }
                return files;
            });
            const QList<ChapterFile> files = co_await pageTask;
            if (files.isEmpty())
                break;
            // Rows arrive ordered by id, so the last one holds the highest and the next page
            // starts just behind it. The selection is part of the query here, so a short page does
            // mean that no matching rows remain.
            afterId = files.last().id;
            QList<QPair<QString, QString>> resolved; // entry, source ("" when the row is passed over)
            QStringList keys;
            for (const ChapterFile &file : files) {
                QString source;
                if (!file.contentPath.isEmpty()) {
                    try {
                        source = ChapterStorage::resolve(file.contentPath);
                    } catch (const std::exception &) {
                        source = QStringLiteral("\x01"); // outside the chapter store: never copied
                    }
                }
                // Every row adds one element to resolved and one to keys, even if it has no
                // source, because the job looks up both with the same index.
                resolved.append({BackupEntry::chapterText(file.novelKey, file.idx), source});
                keys << file.novelKey;
            }
            auto work6 = [writer, resolved, keys, token, remembered, counted, chapterTotal, titles, report] {
                for (qsizetype i = 0; i < resolved.size(); ++i) {
                    token.check();
                    const QString &source = resolved[i].second;
                    // A row without a content path is passed over before the counter. A row whose
                    // path was refused is counted for progress but not copied.
                    if (source.isEmpty())
                        continue;
                    // A novel is remembered only once addFileAt has returned true for one of its
                    // chapters, so the next job adds meta.json only for novels with chapter text
                    // in the archive.
                    if (source != QStringLiteral("\x01") && writer->addFileAt(resolved[i].first, source))
                        remembered->add(keys[i]);
                    ++*counted;
                    if (every25(*counted, chapterTotal))
                        report(BackupProgress{BackupStage::copyingFiles, *counted, chapterTotal,
                                              titles.contains(keys[i]) ? titles.value(keys[i]) : keys[i]});
                }
            };
            auto task6 = job.run(std::move(work6));
            co_await task6;
            if (files.size() < kPage)
                break;
        }
        const QString chaptersRoot = roots.chapters;
        auto work7 = [writer, remembered, token, chaptersRoot] {
            for (const QString &key : remembered->inOrder) {
                token.check();
                writer->addFileAt(BackupEntry::chapterMeta(key),
                                  chaptersRoot + QLatin1Char('/') + AppPaths::dirName(key) + QStringLiteral("/meta.json"));
            }
        };
        auto task7 = job.run(std::move(work7));
        co_await task7;

        const qint64 fileCount = plan.fileCount();
        if (!plan.books.isEmpty() && !roots.books.isEmpty()) {
            const QString booksRoot = roots.books;
            auto work8 = [writer, plan, token, booksRoot, fileCount, report] {
                qint64 m = 0;
                for (const BookCandidate &book : plan.books) {
                    token.check();
                    for (const QString &path : book.files) {
                        token.check();
                        const QString source = QDir::cleanPath(booksRoot + QLatin1Char('/') + path);
                        if (AppPaths::isStrictlyInside(booksRoot, source))
                            writer->addFileAt(BackupEntry::bookFile(path), source, [&token] { token.check(); });
                        // Counts each planned path, including one that the directory check above
                        // kept out, so progress keeps moving towards fileCount.
                        ++m;
                        if (every25(m, fileCount))
                            report(BackupProgress{BackupStage::copyingFiles, m, fileCount, book.title});
                    }
                }
            };
            auto task8 = job.run(std::move(work8));
            co_await task8;
        }

        // Covers and portraits named by rows; backgrounds and fonts whatever the selection.
        const auto namedFiles = [&](const QString &sql, const QString &column) -> QCoro::Task<QStringList> {
            QList<SqlValue> args;
            const QString query = sql + novelCondition(selection, QStringLiteral("novel_key"), args);
            auto task = db.run([query, args, column](SqlConnection &conn) {
                QStringList names;
                for (const SqlRow &row : conn.select(query, args)) {
                    if (const QString name = sqlTextOf(row, column); !name.isEmpty())
                        names << name;
                }
                return names;
            });
            co_return co_await task;
        };
        QList<QPair<QString, QString>> images; // entry, source
        if (!roots.covers.isEmpty()) {
            const QString sql = QStringLiteral("SELECT custom_cover_path FROM novels WHERE custom_cover_path IS NOT NULL");
            const QString column = QStringLiteral("custom_cover_path");
            auto task = namedFiles(sql, column);
            for (const QString &name : co_await task)
                images.append({QStringLiteral("covers/") + name, roots.covers + QLatin1Char('/') + name});
        }
        if (!roots.portraits.isEmpty()) {
            const QString sql = QStringLiteral("SELECT portrait_path FROM novel_cast_members WHERE portrait_path IS NOT NULL");
            const QString column = QStringLiteral("portrait_path");
            auto task = namedFiles(sql, column);
            for (const QString &name : co_await task)
                images.append({QStringLiteral("portraits/") + name, roots.portraits + QLatin1Char('/') + name});
        }
        if (!roots.backgrounds.isEmpty()) {
            QStringList names;
            // A failed listing costs the archive its backgrounds, not the whole export: names
            // stays empty and the loop below adds nothing. Fonts are treated the same way.
            try {
                auto listing = ReaderBackgroundStorage::list();
                names = co_await listing;
            } catch (const std::exception &error) {
                logExport(QStringLiteral("skipping backgrounds: ") + QString::fromUtf8(error.what()));
            }
            for (const QString &name : std::as_const(names))
                images.append({QStringLiteral("backgrounds/") + name, roots.backgrounds + QLatin1Char('/') + name});
        }
        if (request.includeFonts && !roots.fonts.isEmpty()) {
            QStringList fonts;
            try {
                fonts = co_await ReaderFontStorage::listFiles();
            } catch (const std::exception &error) {
                logExport(QStringLiteral("skipping fonts: ") + QString::fromUtf8(error.what()));
            }
            for (const QString &path : std::as_const(fonts))
                images.append({QStringLiteral("fonts/") + path, roots.fonts + QLatin1Char('/') + path});
        }
        const BackupRoots confined = roots;
        auto work9 = [writer, images, token, confined] {
            for (const auto &[entry, source] : images) {
                token.check();
                // The root is derived from the entry's prefix, with fonts as the fallback, so a
                // new kind of image needs its own branch here. For the covers root "/c", a stored
                // name "../x.png" cleans to "/x.png", which is not inside "/c" and is left out.
                const QString root = entry.startsWith(u"covers/")       ? confined.covers
                                     : entry.startsWith(u"portraits/")  ? confined.portraits
                                     : entry.startsWith(u"backgrounds/") ? confined.backgrounds
                                                                         : confined.fonts;
                // A name from a row or a listing is copied only from inside its own directory.
                if (AppPaths::isStrictlyInside(root, QDir::cleanPath(source)) && isSafeRelativePath(entryRelative(root, source)))
                    writer->addFileAt(entry, source, [&token] { token.check(); });
            }
        };
        auto task9 = job.run(std::move(work9));
        co_await task9;

        report(BackupProgress::at(BackupStage::finalizing));
        BackupManifest manifest;
        manifest.appVersion = request.appVersion;
        manifest.deviceLabel = request.deviceLabel;
        manifest.crossDeviceId = request.crossDeviceId;
        manifest.includesAllNovels = !selection || !selection->novelKeys;
        manifest.includesAllBooks = !selection || !selection->bookKeys;
        manifest.skippedBooks = plan.skipped;
        manifest.counts = counts;
        auto work10 = [writer, manifest] {
            // Checksums and total size are known only once the content is written, so the writer
            // calls back for the manifest with them. The captured manifest is const inside the
            // lambda, hence the copy that receives the last fields.
            return writer->finish([manifest](const BackupChecksums &sums, qint64 total) {
                BackupManifest m = manifest;
                m.createdAt = QDateTime::currentDateTime();
                m.checksums = sums;
                m.totalBytes = total;
                return m;
            });
        };
        auto task10 = job.run(std::move(work10));
        path = co_await task10;
    } catch (...) {
        // C++ does not allow co_await inside a catch handler, so the exception is kept here and
        // the abort is awaited after the block. Cancellation takes the same path when
        // token.check() throws, on this side or within an awaited job.
        failure = std::current_exception();
    }
    if (failure) {
        auto work11 = [writer] { writer->abort(); };
        auto task11 = job.run(std::move(work11));
        co_await task11;
        // Rethrown only after the abort has finished on the job's thread, so the caller sees the
        // original error once the writer is no longer in use. The done report below is reached
        // only on success.
        std::rethrow_exception(failure);
    }
    report(BackupProgress::at(BackupStage::done));
    co_return path;
}
