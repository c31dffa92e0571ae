#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

class AppDatabase;

// The label of a new bookmark: the chapter title as passed, " – ", and the place in whole percent (halves away
// from zero, not clamped): "Chapter 12" at 0.456 gives "Chapter 12 – 46%".
QString bookmarkLabel(const QString &chapterTitle, double fraction);

// Adds, renames and soft-deletes bookmarks of one database; every write stamps `client_updated_at` (UTC) and,
// for a signed-in account, starts the annotation push without waiting for it. Deleted rows keep every column.
class BookmarkNotifier
{
public:
    explicit BookmarkNotifier(AppDatabase &db) : m_db(db) {}
    QCoro::Task<> addBookmark(int chapterIdx, QString chapterTitle, QString ownerKey, double fraction);
    QCoro::Task<> deleteBookmark(qint64 id);
    QCoro::Task<> renameBookmark(qint64 id, QString label);

private:
    AppDatabase &m_db;
};
