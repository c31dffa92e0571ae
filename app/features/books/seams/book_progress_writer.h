#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>

class AppDatabase;
class SqlConnection;
struct UserBookLocal;

// The shelf stamps of a local book's entry, shared by the place writer and the shelf sync.
namespace BookShelfStamps {
// When the entry last changed in a way the server must learn: entry_updated_at, else created_at (UTC).
QDateTime entryStamp(const UserBookLocal &row);
// No acknowledged stamp yet, or one before the entry stamp.
bool isEntryPending(const UserBookLocal &row);
} // namespace BookShelfStamps

// The one writer of book reading places (book_progresses) and last-read times, for the text reader, the comic
// reader and the audiobook player. A place that moved is stamped for the sync and the book sync scheduler is
// told (a new section soon, scrolling later); a last-read time the shelf has not heard of for half an hour of
// reading makes the shelf entry pending again.
class BookProgressWriter
{
public:
    struct Options
    {
        // A book whose user_books row is gone gets no place (a player that outlived a deleted book).
        bool requireBook = false;
        // Whether the write counts as reading (moves the last-read time).
        bool touchLastRead = true;
    };
    // Moves below this within one section are written but not stamped, so never pushed on their own.
    static constexpr double kUnstampedScroll = 0.0005;
    // The shelf learns a new last-read time at most this often per book.
    static constexpr qint64 kReadResendSecs = 1800;

    // False only when the book is required and missing (nothing is written then).
    static QCoro::Task<bool> write(AppDatabase &db, QString bookKey, QDateTime at, int sectionIdx, double scrollPct,
                                   Options options);
    static QCoro::Task<bool> write(AppDatabase &db, QString bookKey, QDateTime at, int sectionIdx, double scrollPct)
    {
        return write(db, std::move(bookKey), std::move(at), sectionIdx, scrollPct, Options{});
    }
    // The last-read time, never moved back; false when the book has no user_books row.
    static QCoro::Task<bool> markRead(AppDatabase &db, QDateTime at, QString bookKey);
    // Whether the shelf should hear of this last-read time: not while the entry is pending anyway; always when
    // it never heard one; otherwise once the time is half an hour past the one it holds.
    static bool entryReadDue(const UserBookLocal &row, const QDateTime &lastRead);
};
