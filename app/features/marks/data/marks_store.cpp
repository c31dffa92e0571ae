/*
 * Reads highlights, bookmarks and chapter notes from SQLite and writes the chapter notes. Small
 * readers turn loosely typed columns into plain values, row builders turn rows into items, and the
 * queries in MarksQueries choose the rows and supply the column aliases those builders look up by
 * name. The library-wide lists share one statement template that joins each mark to its novel or
 * imported book. Saving a note is a read and a conditional write inside one transaction, and rows
 * with deleted_at set stay in the table as tombstones.
 */
#include "features/marks/data/marks_store.h"

#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/sql_connection.h"
#include "shared/utils/novel_utils.h"
#include "shared/utils/text_utils.h"

#include <QDateTime>

namespace {

// SQLite types values rather than columns, so an integer is accepted too: a title held as the
// number 1984 reads as "1984". NULL, and a value that is neither text nor integer, gives an empty
// string.
QString text(const SqlRow &row, QStringView name)
{
    const SqlValue v = row.value(name);
    if (const auto *t = std::get_if<QString>(&v))
        return *t;
    if (const auto *n = std::get_if<qint64>(&v))
        return QString::number(*n);
    return {};
}

// Keeps NULL apart from an empty text, a difference that text() loses.
std::optional<QString> optText(const SqlRow &row, QStringView name)
{
    const SqlValue v = row.value(name);
    if (isSqlNull(v))
        return std::nullopt;
    return text(row, name);
}

qint64 integer(const SqlRow &row, QStringView name)
{
    const SqlValue v = row.value(name);
    if (const auto *n = std::get_if<qint64>(&v))
        return *n;
    // A real is cut toward zero, so 2.9 reads as 2. NULL and text read as 0; use optInteger where
    // NULL has a meaning of its own.
    if (const auto *d = std::get_if<double>(&v))
        return qint64(*d);
    return 0;
}

std::optional<qint64> optInteger(const SqlRow &row, QStringView name)
{
    if (isSqlNull(row.value(name)))
        return std::nullopt;
    return integer(row, name);
}

double real(const SqlRow &row, QStringView name)
{
    const SqlValue v = row.value(name);
    if (const auto *d = std::get_if<double>(&v))
        return *d;
    // A whole number may come back as an integer; without this branch a scroll_percent held that
    // way would read as 0.
    if (const auto *n = std::get_if<qint64>(&v))
        return double(*n);
    return 0;
}

QDateTime timeOf(qint64 seconds)
{
    // The time columns hold whole seconds since the epoch, not milliseconds. A NULL that integer()
    // turned into 0 becomes the start of 1970, not an invalid date.
    return QDateTime::fromSecsSinceEpoch(seconds);
}

// The chapter title of a joined row: a chapter's custom title when not blank, else its title, else the book
// section's title, else none.
std::optional<QString> chapterTitleOf(const SqlRow &row)
{
    const QString custom = text(row, u"ch_custom_title").trimmed();
    if (!custom.isEmpty())
        return custom;
    // Only NULL falls through to the section title; a chapter title stored as an empty text is
    // returned as it is.
    if (auto title = optText(row, u"ch_title"))
        return title;
    return optText(row, u"sec_title");
}

// Needs the aliases of ownerColumns. When neither join matched, the owner carries the key alone,
// so a mark whose novel or book has left the library still appears in the list.
MarkOwner ownerOf(const SqlRow &row)
{
    MarkOwner owner;
    owner.novelKey = text(row, u"novel_key");
    // The joined key tells whether the LEFT JOIN found a row. The title would not do, since it may
    // be empty in a row that exists.
    if (!isSqlNull(row.value(u"n_key"))) {
        const QString custom = text(row, u"n_custom_title");
        // Trimming only decides whether the custom title is blank; a novel's title is then shown
        // with its spaces, while a book's below is shown trimmed.
        owner.title = custom.trimmed().isEmpty() ? text(row, u"n_title") : custom;
        owner.coverUrl = text(row, u"n_cover_url");
        owner.cdnCoverUrl = optText(row, u"n_cdn_cover_url");
        // The column holds a file name in the cover folder; the owner carries the file itself, and only while it
        // is there (a name reaching outside that folder resolves to nothing).
        owner.customCoverPath = customCoverAbsPath(text(row, u"n_custom_cover_path"), coverStorageAccess());
    } else if (!isSqlNull(row.value(u"b_key"))) {
        const QString custom = text(row, u"b_custom_title").trimmed();
        owner.title = custom.isEmpty() ? text(row, u"b_title") : custom;
        owner.coverUrl = text(row, u"b_cover_url");
        owner.customCoverPath = optText(row, u"b_custom_cover_path");
        owner.source = optText(row, u"b_source");
    }
    return owner;
}

// The owner and chapter columns joined to a mark table `m` (aliased as such in the statement).
QString ownerJoins(bool withChapter)
{
    // LEFT joins keep marks without a matching row. Imported books store a bare key while marks
    // store a prefixed one: a book_key of "abc" matches a mark's novel_key "book:abc".
    QString sql = QStringLiteral(
        " LEFT JOIN novels n ON n.novel_key = m.novel_key"
        " LEFT JOIN user_books b ON 'book:' || b.book_key = m.novel_key");
    if (withChapter)
        sql += QStringLiteral(
            " LEFT JOIN chapters c ON c.novel_key = m.novel_key AND c.idx = m.chapter_idx"
            " LEFT JOIN book_sections s ON 'book:' || s.book_key = m.novel_key AND s.section_idx = m.chapter_idx");
    return sql;
}

QString ownerColumns(bool withChapter)
{
    // The leading comma continues "SELECT m.*". The aliases are needed because several joined
    // tables have a title or novel_key column, and the row builders find values by name.
    QString sql = QStringLiteral(
        ", n.novel_key AS n_key, n.title AS n_title, n.custom_title AS n_custom_title, n.cover_url AS n_cover_url,"
        " n.cdn_cover_url AS n_cdn_cover_url, n.custom_cover_path AS n_custom_cover_path,"
        " b.book_key AS b_key, b.title AS b_title, b.custom_title AS b_custom_title, b.cover_url AS b_cover_url,"
        " b.custom_cover_path AS b_custom_cover_path, b.source AS b_source");
    if (withChapter)
        sql += QStringLiteral(", c.title AS ch_title, c.custom_title AS ch_custom_title, s.title AS sec_title");
    return sql;
}

MarkHighlightItem highlightOf(const SqlRow &row)
{
    MarkHighlightItem h;
    h.id = integer(row, u"id");
    h.novelKey = text(row, u"novel_key");
    h.chapterIdx = int(integer(row, u"chapter_idx"));
    h.startOffset = int(integer(row, u"start_offset"));
    h.endOffset = int(integer(row, u"end_offset"));
    h.color = text(row, u"color");
    h.note = text(row, u"note");
    h.createdAt = timeOf(integer(row, u"created_at"));
    h.snippet = text(row, u"snippet");
    h.chapterTitle = chapterTitleOf(row);
    // A text_rev that is not NULL marks the highlight as unanchored, even when its value is 0.
    h.unanchored = !isSqlNull(row.value(u"text_rev"));
    return h;
}

BookmarkItem bookmarkOf(const SqlRow &row)
{
    // Filled by position, so the order here must follow the members of BookmarkItem; the same
    // holds for ChapterNoteItem in noteOf.
    return {integer(row, u"id"),        text(row, u"novel_key"), int(integer(row, u"chapter_idx")),
            real(row, u"scroll_percent"), text(row, u"label"),   timeOf(integer(row, u"created_at"))};
}

// The caller passes the title because chapterNoteOf selects no title columns. The item's time is
// the last edit, or the creation time when client_updated_at is NULL.
ChapterNoteItem noteOf(const SqlRow &row, std::optional<QString> title)
{
    const std::optional<qint64> updated = optInteger(row, u"client_updated_at");
    return {integer(row, u"id"), text(row, u"novel_key"), int(integer(row, u"chapter_idx")), text(row, u"body"),
            timeOf(updated.value_or(integer(row, u"created_at"))), std::move(title)};
}

// The table name and the order clause go into the SQL as text, so pass only fixed strings from
// this code. The order follows the WHERE clause directly: it must begin with a space, or be empty
// for no ordering.
template <class T, class Make>
QList<MarkEntry<T>> entries(SqlConnection &conn, const QString &table, bool withChapter, const QString &order, Make make)
{
    const QString sql = QStringLiteral("SELECT m.*") + ownerColumns(withChapter) + QStringLiteral(" FROM ") + table
                        + QStringLiteral(" m") + ownerJoins(withChapter) + QStringLiteral(" WHERE m.deleted_at IS NULL")
                        + order;
    QList<MarkEntry<T>> out;
    for (const SqlRow &row : conn.select(sql))
        out << MarkEntry<T>{ownerOf(row), make(row)};
    return out;
}

} // namespace

// Must stay in step with the joins of the lists: allBookmarks joins no chapter tables, so
// bookmarks leave them out. A joined table missing here would let a watched list go on showing old
// titles.
QSet<QString> markTablesOf(MarksKind kind)
{
    QSet<QString> tables{QStringLiteral("novels"), QStringLiteral("user_books")};
    switch (kind) {
    case MarksKind::highlights:
        tables << QStringLiteral("highlights") << QStringLiteral("chapters") << QStringLiteral("book_sections");
        break;
    case MarksKind::bookmarks:
        tables << QStringLiteral("bookmarks");
        break;
    case MarksKind::notes:
        tables << QStringLiteral("chapter_notes") << QStringLiteral("chapters") << QStringLiteral("book_sections");
        break;
    }
    return tables;
}

namespace MarksQueries {

QList<BookmarkItem> bookmarksOf(SqlConnection &conn, const QString &ownerKey)
{
    QList<BookmarkItem> out;
    // Times are whole seconds, so two bookmarks made within the same second tie on created_at; the
    // higher id then comes first.
    for (const SqlRow &row : conn.select(QStringLiteral("SELECT * FROM bookmarks WHERE novel_key = ? AND deleted_at IS "
                                                        "NULL ORDER BY created_at DESC, id DESC"),
                                         {ownerKey}))
        out << bookmarkOf(row);
    return out;
}

QList<ChapterNoteItem> chapterNotesOf(SqlConnection &conn, const QString &ownerKey)
{
    QList<ChapterNoteItem> out;
    const bool book = ownerKey.startsWith(QLatin1String("book:"));
    // Both statements yield the three title columns chapterTitleOf looks up, with NULL for those
    // that do not apply. Both also take two parameters in the same order, so one call can serve
    // them; the novel statement has no need of the first and uses it up in "? IS NOT NULL".
    const QString sql =
        book ? QStringLiteral("SELECT m.*, NULL AS ch_title, NULL AS ch_custom_title, s.title AS sec_title FROM "
                              "chapter_notes m LEFT JOIN book_sections s ON s.book_key = ? AND s.section_idx = "
                              "m.chapter_idx WHERE m.novel_key = ? AND m.deleted_at IS NULL ORDER BY m.chapter_idx")
             : QStringLiteral("SELECT m.*, c.title AS ch_title, c.custom_title AS ch_custom_title, NULL AS sec_title "
                              "FROM chapter_notes m LEFT JOIN chapters c ON c.novel_key = m.novel_key AND c.idx = "
                              "m.chapter_idx WHERE ? IS NOT NULL AND m.novel_key = ? AND m.deleted_at IS NULL ORDER BY "
                              "m.chapter_idx");
    // mid(5) drops the "book:" prefix for the section join: "book:abc" binds "abc" first and the
    // full "book:abc" second.
    for (const SqlRow &row : conn.select(sql, {book ? ownerKey.mid(5) : ownerKey, ownerKey}))
        out << noteOf(row, chapterTitleOf(row));
    return out;
}

QSet<int> chapterNoteIndexesOf(SqlConnection &conn, const QString &ownerKey)
{
    QSet<int> out;
    for (const SqlRow &row : conn.select(
             QStringLiteral("SELECT chapter_idx FROM chapter_notes WHERE novel_key = ? AND deleted_at IS NULL"), {ownerKey}))
        out.insert(int(integer(row, u"chapter_idx")));
    return out;
}

std::optional<ChapterNoteItem> chapterNoteOf(SqlConnection &conn, const QString &ownerKey, int chapterIdx)
{
    const QList<SqlRow> rows = conn.select(
        QStringLiteral("SELECT * FROM chapter_notes WHERE novel_key = ? AND chapter_idx = ? AND deleted_at IS NULL"),
        {ownerKey, qint64(chapterIdx)});
    if (rows.isEmpty())
        return std::nullopt;
    return noteOf(rows.first(), std::nullopt);
}

// Within a chapter, highlights follow their start offset, and those starting at the same place
// follow their creation time.
QList<MarkHighlightItem> highlightsOf(SqlConnection &conn, const QString &ownerKey)
{
    QList<MarkHighlightItem> out;
    // One book's own list names a chapter by its stored title; the user's renamed title is for the library-wide
    // list and the chapter notes.
    const QString sql = QStringLiteral("SELECT m.*, c.title AS ch_title, NULL AS ch_custom_title, s.title AS "
                                       "sec_title FROM highlights m"
                                       " LEFT JOIN chapters c ON c.novel_key = m.novel_key AND c.idx = m.chapter_idx"
                                       " LEFT JOIN book_sections s ON 'book:' || s.book_key = m.novel_key AND "
                                       "s.section_idx = m.chapter_idx"
                                       " WHERE m.novel_key = ? AND m.deleted_at IS NULL"
                                       " ORDER BY m.chapter_idx, m.start_offset, m.created_at");
    for (const SqlRow &row : conn.select(sql, {ownerKey}))
        out << highlightOf(row);
    return out;
}

// Unlike highlightsOf, this selects the chapter's custom title, so a renamed chapter shows its new
// name here.
std::optional<MarkHighlightItem> highlightById(SqlConnection &conn, qint64 id)
{
    const QString sql = QStringLiteral("SELECT m.*, c.title AS ch_title, c.custom_title AS ch_custom_title, s.title AS "
                                       "sec_title FROM highlights m"
                                       " LEFT JOIN chapters c ON c.novel_key = m.novel_key AND c.idx = m.chapter_idx"
                                       " LEFT JOIN book_sections s ON 'book:' || s.book_key = m.novel_key AND "
                                       "s.section_idx = m.chapter_idx"
                                       " WHERE m.id = ? AND m.deleted_at IS NULL");
    const QList<SqlRow> rows = conn.select(sql, {id});
    if (rows.isEmpty())
        return std::nullopt;
    return highlightOf(rows.first());
}

// The prefix of the key picks the table. For a book cdnCoverUrl stays empty, since user_books is
// not asked for such an address.
ShareOwner shareOwnerOf(SqlConnection &conn, const QString &ownerKey)
{
    ShareOwner out;
    if (ownerKey.startsWith(QLatin1String("book:"))) {
        const QList<SqlRow> rows = conn.select(QStringLiteral("SELECT title, custom_title, author, custom_author, "
                                                              "cover_url FROM user_books WHERE book_key = ?"),
                                               {ownerKey.mid(5)});
        if (rows.isEmpty())
            return out;
        const SqlRow &row = rows.first();
        const QString title = text(row, u"custom_title").trimmed();
        out.title = title.isEmpty() ? text(row, u"title") : title;
        const QString author = text(row, u"custom_author").trimmed();
        out.author = author.isEmpty() ? text(row, u"author").trimmed() : author;
        out.coverUrl = text(row, u"cover_url");
        return out;
    }
    const QList<SqlRow> rows = conn.select(
        QStringLiteral("SELECT title, author, cover_url, cdn_cover_url FROM novels WHERE novel_key = ?"), {ownerKey});
    if (rows.isEmpty())
        return out;
    // A novel's custom_title is not selected, so a novel the user renamed still goes out under its
    // stored title.
    const SqlRow &row = rows.first();
    out.title = text(row, u"title");
    out.author = text(row, u"author");
    out.coverUrl = text(row, u"cover_url");
    out.cdnCoverUrl = text(row, u"cdn_cover_url");
    return out;
}

QList<MarkEntry<MarkHighlightItem>> allHighlights(SqlConnection &conn)
{
    return entries<MarkHighlightItem>(conn, QStringLiteral("highlights"), true,
                                      QStringLiteral(" ORDER BY m.created_at DESC"), highlightOf);
}

QList<MarkEntry<BookmarkItem>> allBookmarks(SqlConnection &conn)
{
    return entries<BookmarkItem>(conn, QStringLiteral("bookmarks"), false, QStringLiteral(" ORDER BY m.created_at DESC"),
                                 bookmarkOf);
}

// The order clause is empty, so SQLite may return the notes in whatever order it likes; a caller
// that needs one must sort them. The lambda supplies the title that noteOf cannot read for itself.
QList<MarkEntry<ChapterNoteItem>> allChapterNotes(SqlConnection &conn)
{
    return entries<ChapterNoteItem>(conn, QStringLiteral("chapter_notes"), true, QString(),
                                    [](const SqlRow &row) { return noteOf(row, chapterTitleOf(row)); });
}

// Follows the same title choice as ownerOf, including the trimmed custom title for books and the
// untrimmed one for novels.
std::optional<QString> libraryTitleOf(SqlConnection &conn, const QString &ownerKey)
{
    if (ownerKey.startsWith(QLatin1String("book:"))) {
        const QList<SqlRow> rows = conn.select(
            QStringLiteral("SELECT title, custom_title FROM user_books WHERE book_key = ?"), {ownerKey.mid(5)});
        if (rows.isEmpty())
            return std::nullopt;
        const QString custom = text(rows.first(), u"custom_title").trimmed();
        return custom.isEmpty() ? text(rows.first(), u"title") : custom;
    }
    const QList<SqlRow> rows =
        conn.select(QStringLiteral("SELECT title, custom_title FROM novels WHERE novel_key = ?"), {ownerKey});
    if (rows.isEmpty())
        return std::nullopt;
    const QString custom = text(rows.first(), u"custom_title");
    return custom.trimmed().isEmpty() ? text(rows.first(), u"title") : custom;
}

} // namespace MarksQueries

QString ChapterNoteActions::storedBody(const QString &body)
{
    // Trimming comes first so that outer spaces do not use up the limit: three spaces followed by
    // 5,000 units of text keep the whole text.
    return leftWholeCharacters(body.trimmed(), maxBodyUnits);
}

QCoro::Task<> ChapterNoteActions::save(QString body, int chapterIdx, QString ownerKey)
{
    const QString stored = storedBody(body);
    // The job captures copies because it runs on the database's side, apart from this coroutine's
    // caller. The lookup and the write share one transaction, so the decision rests on the row
    // that is then changed.
    auto job = [stored, chapterIdx, ownerKey](SqlConnection &conn) {
        // The lookup does not filter on deleted_at, so a tombstone is found and its row reused
        // instead of a second one being inserted for the chapter.
        const QList<SqlRow> rows = conn.select(
            QStringLiteral("SELECT id, body, deleted_at FROM chapter_notes WHERE novel_key = ? AND chapter_idx = ?"),
            {ownerKey, qint64(chapterIdx)});
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        const bool exists = !rows.isEmpty();
        const bool live = exists && isSqlNull(rows.first().value(u"deleted_at"));
        // Clearing touches only a live note. With no row, or one already deleted, nothing is
        // written and the earlier deletion time stays.
        if (stored.isEmpty()) {
            if (live)
                conn.execute(QStringLiteral("UPDATE chapter_notes SET body = '', deleted_at = ?, client_updated_at = ? "
                                            "WHERE id = ?"),
                             {now, now, integer(rows.first(), u"id")});
            return;
        }
        if (!exists) {
            conn.insert(QStringLiteral("INSERT INTO chapter_notes (novel_key, chapter_idx, body, created_at, "
                                       "client_updated_at) VALUES (?,?,?,?,?)"),
                        {ownerKey, qint64(chapterIdx), stored, now, now});
            return;
        }
        // Saving the same text leaves client_updated_at alone, so the note does not look freshly
        // edited. The check for live matters: a deleted note must still be revived.
        if (live && text(rows.first(), u"body") == stored)
            return;
        const qint64 id = integer(rows.first(), u"id");
        // An edit keeps created_at. A note created at 100 and edited at 200 holds 100 and 200;
        // deleted and then saved again at 300, it holds 300 in both.
        if (live)
            conn.execute(QStringLiteral("UPDATE chapter_notes SET body = ?, client_updated_at = ? WHERE id = ?"),
                         {stored, now, id});
        else // a revived note counts as new
            conn.execute(QStringLiteral("UPDATE chapter_notes SET body = ?, client_updated_at = ?, deleted_at = NULL, "
                                        "created_at = ? WHERE id = ?"),
                         {stored, now, now, id});
    };
    auto run = m_db.runInTransaction(std::move(job));
    co_await run;
}

// No live note gives an empty string. Since save turns an empty text into a deletion, a note
// written through it never reads as empty while live.
QCoro::Task<QString> ChapterNoteActions::bodyOf(int chapterIdx, QString ownerKey)
{
    auto read = m_db.run([chapterIdx, ownerKey](SqlConnection &conn) {
        const auto note = MarksQueries::chapterNoteOf(conn, ownerKey, chapterIdx);
        return note ? note->body : QString();
    });
    co_return co_await read;
}
