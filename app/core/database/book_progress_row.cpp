/*
 * Runs an optional existence check, an upsert of the place and an update of the book's last-read
 * time as one job on the database worker.
 */
#include "core/database/book_progress_row.h"

#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"

QCoro::Task<> writeBookProgressRow(AppDatabase &db, QString key, int idx, double fraction, qint64 now,
                                   BookProgressWrite mode)
{
    auto write = db.runInTransaction([key, idx, fraction, now, mode](SqlConnection &conn) {
        // Checked in the same transaction as the writes, so the book cannot vanish in between;
        // returning here skips both writes.
        if (mode == BookProgressWrite::bookMustExist
            && conn.select(QStringLiteral("SELECT 1 FROM user_books WHERE book_key = ?"), {key}).isEmpty())
            return;
        // The latest call wins, even with a smaller fraction or an earlier time.
        conn.execute(QStringLiteral("INSERT INTO book_progresses (book_key, section_idx, scroll_pct, updated_at, "
                                    "client_updated_at) VALUES (?, ?, ?, ?, ?) ON CONFLICT(book_key) DO UPDATE SET "
                                    "section_idx = excluded.section_idx, scroll_pct = excluded.scroll_pct, "
                                    "updated_at = excluded.updated_at, client_updated_at = excluded.client_updated_at"),
                     {key, qint64(idx), fraction, now, now});
        // Without a user_books row this matches nothing, and the place written above stays.
        conn.execute(QStringLiteral("UPDATE user_books SET last_read_at = ? WHERE book_key = ?"), {now, key});
    });
    co_await write;
}
