/*
 * Joins a book's database row, its saved place and its stored manifest into the ComicSession a
 * reader starts from, and writes the place back as pages turn. open queries the row first and
 * loads the manifest only when there is one; either of them missing gives nothing. Database access
 * goes through the AppDatabase reference held by the repository, so the database must outlive it.
 */
#include "features/books/data/comic/comic_repository.h"

#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "features/books/seams/book_progress_writer.h"
#include "core/database/database_service.h"
#include "core/platform/clock.h"
#include "core/state/app_scope.h"
#include "features/books/seams/book_reader_links.h"

#include <QDateTime>

#include <algorithm>

namespace {

std::optional<QString> textOf(const SqlRow &row, const QString &column)
{
    const SqlValue value = row.value(column);
    // A column holding anything but text, such as a database null, gives nothing.
    if (const QString *text = std::get_if<QString>(&value))
        return *text;
    return std::nullopt;
}

}  // namespace

ComicRepository &ComicRepository::instance()
{
    static ComicRepository repository(DatabaseService::instance().db());
    return repository;
}

QCoro::Task<std::optional<ComicSession>> ComicRepository::open(QString bookKey, std::optional<int> startPage)
{
    // The left join keeps a book that has no saved place; its section_idx then holds no integer
    // and the page stays 0.
    const QString sql = QStringLiteral(
        "SELECT b.title AS title, b.custom_title AS custom_title, p.section_idx AS section_idx FROM user_books b "
        "LEFT JOIN book_progresses p ON p.book_key = b.book_key WHERE b.book_key = ?");
    const QList<SqlValue> args{SqlValue{bookKey}};
    auto selecting = m_db.select(sql, args);
    const QList<SqlRow> rows = co_await selecting;
    if (rows.isEmpty())
        co_return std::nullopt;
    auto loading = ComicManifest::load(bookKey);
    const std::optional<ComicManifest> manifest = co_await loading;
    if (!manifest || manifest->pages.isEmpty())
        co_return std::nullopt;
    const SqlRow &row = rows.first();
    int page = 0;
    if (startPage && *startPage >= 0) {
        page = *startPage;
    } else {
        const SqlValue saved = row.value(QStringLiteral("section_idx"));
        // Clamped in 64 bits first, so a huge stored index cannot wrap when narrowed to int.
        if (const qint64 *index = std::get_if<qint64>(&saved))
            page = int(std::clamp<qint64>(*index, 0, INT_MAX));
    }
    ComicSession session;
    // A custom title of nothing but spaces counts as none, and the book's own title is used.
    const QString custom = textOf(row, QStringLiteral("custom_title")).value_or(QString()).trimmed();
    session.title = custom.isEmpty() ? textOf(row, QStringLiteral("title")).value_or(QString()) : custom;
    // The check for empty pages above keeps the upper bound from falling below 0. A saved page 40
    // in a comic of 30 pages opens at 29.
    session.startPage = std::clamp(page, 0, int(manifest->pages.size()) - 1);
    session.manifest = *manifest;
    co_return session;
}

QCoro::Task<> ComicRepository::savePage(QString bookKey, int page, int pageCount)
{
    // Pages count from 0: of 20 pages, page 19 gives 1.0 and page 18 gives 0.0.
    const double fraction = page >= pageCount - 1 ? 1.0 : 0.0;
    // The writer tells the book sync that the place moved; the push follows on the sync's own clock, so a run
    // of page turns is one request.
    auto writing = BookProgressWriter::write(m_db, bookKey, AppScope::instance().clock().nowUtc(), page, fraction);
    co_await writing;
}

QCoro::Task<std::optional<QString>> ComicRepository::formatOf(QString bookKey)
{
    const QString sql = QStringLiteral("SELECT format FROM user_books WHERE book_key = ?");
    const QList<SqlValue> args{SqlValue{bookKey}};
    auto selecting = m_db.select(sql, args);
    const QList<SqlRow> rows = co_await selecting;
    if (rows.isEmpty())
        co_return std::nullopt;
    co_return textOf(rows.first(), QStringLiteral("format"));
}
