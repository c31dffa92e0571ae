#pragma once

#include "features/marks/domain/marks_model.h"

#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>
#include <optional>

class AppDatabase;
class SqlConnection;

// The tables each list reads; a watched list re-runs when one of them changes.
QSet<QString> markTablesOf(MarksKind kind);

// Reads of the marks tables. Each runs on the database worker inside a job; tombstones never come back.
namespace MarksQueries {
// One owner's live bookmarks, newest first.
QList<BookmarkItem> bookmarksOf(SqlConnection &conn, const QString &ownerKey);
// One owner's live chapter notes in chapter order, each with its chapter title (a book's section title as
// stored; a novel's custom chapter title when not blank, else its stored title).
QList<ChapterNoteItem> chapterNotesOf(SqlConnection &conn, const QString &ownerKey);
// The chapter indexes of one owner that have a live note.
QSet<int> chapterNoteIndexesOf(SqlConnection &conn, const QString &ownerKey);
// The live note of one chapter (without title), or none.
std::optional<ChapterNoteItem> chapterNoteOf(SqlConnection &conn, const QString &ownerKey, int chapterIdx);
// One owner's live highlights, in reading order.
QList<MarkHighlightItem> highlightsOf(SqlConnection &conn, const QString &ownerKey);
// One live highlight by its row id, with its chapter title; none when it is gone.
std::optional<MarkHighlightItem> highlightById(SqlConnection &conn, qint64 id);

// What a share card names of its book: title, author and cover addresses. A book shows the user's own title and
// author when not blank; a novel the source's. All empty when the owner is not in the library.
struct ShareOwner
{
    QString title;
    QString author;
    QString coverUrl;
    QString cdnCoverUrl;
};
ShareOwner shareOwnerOf(SqlConnection &conn, const QString &ownerKey);

// Every live mark of the library with its owner ("book:" owners from user_books; a novel row wins a tie).
QList<MarkEntry<MarkHighlightItem>> allHighlights(SqlConnection &conn);
QList<MarkEntry<BookmarkItem>> allBookmarks(SqlConnection &conn);
QList<MarkEntry<ChapterNoteItem>> allChapterNotes(SqlConnection &conn);

// The display title of a novel or imported book, none when it is not in the library.
std::optional<QString> libraryTitleOf(SqlConnection &conn, const QString &ownerKey);
} // namespace MarksQueries

// The one note per chapter: saved trimmed and cut to 5,000 UTF-16 units, the same text writes nothing, an empty
// text soft-deletes a live note, and a save over a deleted note revives its row as new. Notes stay on this
// device: nothing here starts a sync.
class ChapterNoteActions
{
public:
    static constexpr int maxBodyUnits = 5000;
    explicit ChapterNoteActions(AppDatabase &db) : m_db(db) {}
    QCoro::Task<> save(QString body, int chapterIdx, QString ownerKey);
    QCoro::Task<> remove(int chapterIdx, QString ownerKey) { return save(QString(), chapterIdx, std::move(ownerKey)); }
    QCoro::Task<QString> bodyOf(int chapterIdx, QString ownerKey);

    // The body as stored: trimmed, then at most 5,000 units without leaving half of a surrogate pair.
    static QString storedBody(const QString &body);

private:
    AppDatabase &m_db;
};
