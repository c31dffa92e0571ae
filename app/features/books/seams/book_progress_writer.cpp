/*
 * Stores where a reader is in a book and when it was last read, and decides whether the sync has
 * to hear of it. markRead, and write when it counts as reading, go through markReadIn inside a
 * database transaction that hands back a small result struct. The BookSyncScheduler is called only
 * after that transaction has been awaited. The stamp helpers answer from a row alone and touch
 * neither the database nor the scheduler.
 */
#include "features/books/seams/book_progress_writer.h"

#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/tables/generated/book_progresses_table.h"
#include "core/database/tables/generated/user_books_table.h"
#include "features/books/seams/book_reader_links.h"

#include <cmath>
#include <optional>

namespace {

// What markReadIn carries out of the transaction: whether the user_books row exists, and whether
// its entry was just restamped so that a shelf push is due.
struct ReadMark
{
    bool found = false;
    bool shelfDue = false;
};

std::optional<UserBookLocal> userBook(SqlConnection &conn, const QString &key)
{
    const UserBooksTable table;
    const QList<UserBookLocal> rows =
        conn.selectRows(table, QStringLiteral("SELECT * FROM user_books WHERE book_key = ?"), {SqlValue{key}});
    return rows.isEmpty() ? std::nullopt : std::optional<UserBookLocal>(rows.first());
}

// Runs inside the caller's transaction, so the row it reads is the one it updates. A missing row
// gives both flags false and writes nothing.
ReadMark markReadIn(SqlConnection &conn, const QDateTime &at, const QString &key)
{
    const std::optional<UserBookLocal> row = userBook(conn, key);
    if (!row)
        return {};
    const QDateTime atUtc = at.toUTC();
    // The later time wins: with 1000 stored, a call at 900 keeps 1000, and the shelf check below
    // uses that value too.
    const QDateTime lastRead = row->lastReadAt && *row->lastReadAt > atUtc ? row->lastReadAt->toUTC() : atUtc;
    // Only a book whose source is "local" can fall due; for others the last-read time is still
    // stored.
    const bool due = row->source == QLatin1String("local") && BookProgressWriter::entryReadDue(*row, lastRead);
    UserBooksCompanion change;
    change.lastReadAt = lastRead;
    if (due) {
        // An entry synced at exactly its stamp counts as acknowledged, so the stamp must grow for
        // it to become pending again. With a stamp of 1000, a time of 990 or 1000 gives 1001, and
        // 1005 gives 1005.
        const QDateTime stamp = BookShelfStamps::entryStamp(*row);
        // Stamps are kept by the second: a time within the stamp's second still has to move it.
        change.entryUpdatedAt = atUtc.toSecsSinceEpoch() > stamp.toSecsSinceEpoch() ? atUtc : stamp.addSecs(1);
    }
    const UserBooksTable table;
    conn.execute(table.update(change, SqlFilter::equals(table.bookKey(), SqlValue{key})));
    return {true, due};
}

struct PlaceWrite
{
    bool written = false;
    bool changed = false;
    bool sectionChanged = false;
    bool shelfDue = false;
};

} // namespace

QDateTime BookShelfStamps::entryStamp(const UserBookLocal &row)
{
    return (row.entryUpdatedAt ? *row.entryUpdatedAt : row.createdAt).toUTC();
}

bool BookShelfStamps::isEntryPending(const UserBookLocal &row)
{
    return !row.entrySyncedAt || row.entrySyncedAt->toUTC() < entryStamp(row);
}

bool BookProgressWriter::entryReadDue(const UserBookLocal &row, const QDateTime &lastRead)
{
    if (BookShelfStamps::isEntryPending(row))
        return false;
    if (!row.entryReadSentAt)
        return true;
    // With 1000 as the time sent, 2799 is still too early and 2800 is due.
    return lastRead.toUTC() >= row.entryReadSentAt->toUTC().addSecs(kReadResendSecs);
}

QCoro::Task<bool> BookProgressWriter::markRead(AppDatabase &db, QDateTime at, QString bookKey)
{
    auto marking = db.runInTransaction([at, bookKey](SqlConnection &conn) { return markReadIn(conn, at, bookKey); });
    const ReadMark mark = co_await marking;
    if (mark.shelfDue)
        BookSyncScheduler::instance().scheduleShelf();
    co_return mark.found;
}

QCoro::Task<bool> BookProgressWriter::write(AppDatabase &db, QString bookKey, QDateTime at, int sectionIdx,
                                            double scrollPct, Options options)
{
    auto writing = db.runInTransaction([=](SqlConnection &conn) {
        PlaceWrite out;
        if (options.touchLastRead) {
            const ReadMark mark = markReadIn(conn, at, bookKey);
            // Without requireBook a missing row only means that no last-read time is stored; the
            // place is still written.
            if (!mark.found && options.requireBook)
                return out;
            out.shelfDue = mark.shelfDue;
        } else if (options.requireBook && !userBook(conn, bookKey)) {
            return out;
        }
        const BookProgressesTable table;
        const QList<BookProgressLocal> rows = conn.selectRows(
            table, QStringLiteral("SELECT * FROM book_progresses WHERE book_key = ?"), {SqlValue{bookKey}});
        const std::optional<BookProgressLocal> before =
            rows.isEmpty() ? std::nullopt : std::optional<BookProgressLocal>(rows.first());
        out.sectionChanged = !before || before->sectionIdx != sectionIdx;
        // A first place counts as a section change, so before is only dereferenced when it holds a
        // row. Within a section, 0.4000 to 0.4004 is no change, while 0.4000 to 0.4010 is.
        out.changed = out.sectionChanged || std::abs(before->scrollPct - scrollPct) > kUnstampedScroll;
        // An unchanged place keeps the client stamp it had, which may be none, while updated_at
        // takes the new time on each write.
        const std::optional<QDateTime> stamp =
            out.changed ? std::optional<QDateTime>(at.toUTC()) : before->clientUpdatedAt;
        conn.execute(QStringLiteral("INSERT INTO book_progresses (book_key, section_idx, scroll_pct, updated_at, "
                                    "client_updated_at) VALUES (?, ?, ?, ?, ?) ON CONFLICT(book_key) DO UPDATE SET "
                                    "section_idx = excluded.section_idx, scroll_pct = excluded.scroll_pct, "
                                    "updated_at = excluded.updated_at, client_updated_at = excluded.client_updated_at"),
                     {bookKey, qint64(sectionIdx), scrollPct, at.toSecsSinceEpoch(),
                      stamp ? SqlValue{stamp->toSecsSinceEpoch()} : SqlValue{}});
        out.written = true;
        return out;
    });
    const PlaceWrite result = co_await writing;
    if (!result.written)
        co_return false;
    BookSyncScheduler &scheduler = BookSyncScheduler::instance();
    if (result.changed)
        scheduler.progressChanged(result.sectionChanged);
    if (result.shelfDue)
        scheduler.scheduleShelf();
    co_return true;
}
