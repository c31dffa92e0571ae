/*
 * Moves highlights that still carry a foreign text_rev onto the text stored on this device.
 * reanchorMarks reads the candidates in one database job, groups them by book and, for a book that
 * has a text revision itself, works out a place for each highlight and writes it back. The search
 * is done by reanchorMark, which touches neither database nor files and works on section texts
 * already in memory. A placed highlight gets text_rev NULL and so drops out of the next SELECT,
 * while a failed search is remembered in g_notFound, which every object shares.
 */
#include "features/books/sync/book_mark_anchors.h"

#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/tables/generated/user_books_table.h"
#include "core/logging/log.h"
#include "core/storage/book_storage.h"
#include "features/auth/data/sync_wire.h"
#include "features/books/data/book_fingerprint.h"

#include <QHash>
#include <QSet>
#include <cstdlib>

namespace {

const QString kAnchorsTag = QStringLiteral("BookMarkAnchors");
// Passed as the wished position, it lies far behind the end of an ordinary section, so the last
// occurrence is the nearest one.
constexpr int kFarEnd = 1'073'741'824;

// uuid|highlight revision|book revision of every highlight not found in this run.
QSet<QString> g_notFound;
// Counts loads per book, not files: one step covers all section files of a book.
int g_sectionReads = 0;

// One highlights row, reduced to what placing needs; the key is held without its "book:" prefix.
struct Mark
{
    qint64 id = 0;
    QString bookKey;
    int sectionIdx = 0;
    int start = 0;
    int end = 0;
    QString snippet;
    QString uuid;
    QString textRev;
};

// Picks the occurrence whose start is closest to `near`. Only a strictly smaller distance replaces
// the best, so the earlier one wins a tie: with matches at 10 and 50 and `near` 30, the result
// starts at 10.
std::optional<MarkPlace> findIn(const QList<std::optional<QString>> &sections, int idx, int near, const QString &snippet,
                                int span)
{
    // An index outside the list, a section without text and an empty one all count as no
    // occurrence, which lets reanchorMark pass the neighbouring indexes unchecked.
    if (idx < 0 || idx >= sections.size() || !sections.at(idx) || sections.at(idx)->isEmpty())
        return std::nullopt;
    const QString &text = *sections.at(idx);
    int best = -1;
    qint64 bestDistance = 0;
    // Overlapping occurrences count: each search resumes one position after the last match's start.
    for (qsizetype at = text.indexOf(snippet); at >= 0; at = text.indexOf(snippet, at + 1)) {
        const qint64 distance = std::llabs(qint64(at) - near);
        if (best < 0 || distance < bestDistance) {
            best = int(at);
            bestDistance = distance;
        }
    }
    if (best < 0)
        return std::nullopt;
    const int length = int(text.size());
    // The range keeps its old length but covers at least the snippet and ends with the text: best
    // 90, span 20 and a snippet of 8 in a text of 100 give the end 100, not 110.
    const int end = std::clamp(best + std::max(span, int(snippet.size())), best, length);
    return MarkPlace{idx, best, end};
}

} // namespace

QString MarkPlace::toString() const
{
    return QStringLiteral("MarkPlace(%1, %2–%3)").arg(sectionIdx).arg(start).arg(end);
}

std::optional<MarkPlace> reanchorMark(int sectionIdx, int start, int end, const QString &snippet,
                                      const QList<std::optional<QString>> &sections)
{
    // An empty snippet would match at position 0 and one of spaces almost anywhere, giving a place
    // without meaning.
    if (snippet.trimmed().isEmpty())
        return std::nullopt;
    // An empty or reversed stored range has no usable length, so the snippet's own length stands
    // in; 120 to 164 gives 44.
    const int span = start < end ? end - start : int(snippet.size());
    if (auto place = findIn(sections, sectionIdx, start, snippet, span))
        return place;
    if (auto place = findIn(sections, sectionIdx + 1, 0, snippet, span))
        return place;
    return findIn(sections, sectionIdx - 1, kFarEnd, snippet, span);
}

LiveBookMarkAnchors::LiveBookMarkAnchors(std::function<AppDatabase &()> db) : m_db(std::move(db)) {}

int LiveBookMarkAnchors::sectionReads() { return g_sectionReads; }

void LiveBookMarkAnchors::resetForTests()
{
    g_notFound.clear();
    g_sectionReads = 0;
}

QCoro::Task<> LiveBookMarkAnchors::reanchor(QString bookKey)
{
    auto placing = reanchorMarks(bookKey);
    co_await placing;
}

QCoro::Task<int> LiveBookMarkAnchors::reanchorMarks(QString bookKey)
{
    AppDatabase &db = m_db();
    auto reading = db.run([bookKey](SqlConnection &conn) {
        const QString base = QStringLiteral(
            "SELECT id, novel_key, chapter_idx, start_offset, end_offset, snippet, uuid, text_rev FROM highlights "
            "WHERE text_rev IS NOT NULL AND deleted_at IS NULL AND ");
        const QList<SqlRow> rows = bookKey.isEmpty()
                                       ? conn.select(base + QStringLiteral("novel_key LIKE 'book:%' ORDER BY id"))
                                       : conn.select(base + QStringLiteral("novel_key = ? ORDER BY id"),
                                                     {QStringLiteral("book:") + bookKey});
        QList<Mark> marks;
        for (const SqlRow &row : rows) {
            Mark mark;
            mark.id = SyncWire::intColumn(row.value(u"id")).value_or(0);
            // Both queries require the five characters "book:" in front, so "book:abc" becomes
            // "abc".
            mark.bookKey = SyncWire::textColumn(row.value(u"novel_key")).mid(5);
            mark.sectionIdx = int(SyncWire::intColumn(row.value(u"chapter_idx")).value_or(0));
            mark.start = int(SyncWire::intColumn(row.value(u"start_offset")).value_or(0));
            mark.end = int(SyncWire::intColumn(row.value(u"end_offset")).value_or(0));
            mark.snippet = SyncWire::textColumn(row.value(u"snippet"));
            mark.uuid = SyncWire::textColumn(row.value(u"uuid"));
            mark.textRev = SyncWire::textColumn(row.value(u"text_rev"));
            marks << mark;
        }
        return marks;
    });
    const QList<Mark> marks = co_await reading;
    if (marks.isEmpty())
        co_return 0;

    // A QHash has no dependable order; this list keeps the books in the order of their first
    // highlight id.
    QStringList order;
    QHash<QString, QList<Mark>> byBook;
    for (const Mark &mark : marks) {
        if (!byBook.contains(mark.bookKey))
            order << mark.bookKey;
        byBook[mark.bookKey] << mark;
    }

    int placed = 0;
    for (const QString &key : std::as_const(order)) {
        auto readingBook = db.run([key](SqlConnection &conn) {
            const QList<UserBookLocal> rows = conn.selectRows(
                UserBooksTable(), QStringLiteral("SELECT * FROM user_books WHERE book_key = ?"), {SqlValue{key}});
            return rows.isEmpty() ? std::nullopt : std::optional<UserBookLocal>(rows.first());
        });
        const std::optional<UserBookLocal> book = co_await readingBook;
        if (!book || !book->textRev || book->textRev->isEmpty())
            continue; // tried again at the next call
        const QString bookRev = *book->textRev;
        // Filled at the first highlight that needs a search, so a book whose highlights all match
        // its revision or are known misses costs no file reads.
        std::optional<QList<std::optional<QString>>> sections;
        for (const Mark &mark : byBook.value(key)) {
            MarkPlace place{mark.sectionIdx, mark.start, mark.end};
            // With equal revisions the stored offsets already fit this text, and the UPDATE below
            // changes nothing but text_rev.
            if (mark.textRev != bookRev) {
                const QString missKey = mark.uuid + u'|' + mark.textRev + u'|' + bookRev;
                if (g_notFound.contains(missKey))
                    continue;
                if (!sections) {
                    QStringList paths;
                    for (int i = 0; i < book->sectionCount; ++i)
                        paths << BookStorage::pathFor(key, i);
                    ++g_sectionReads;
                    auto readingSections = readSectionFiles(paths);
                    sections = co_await readingSections;
                }
                const std::optional<MarkPlace> found = reanchorMark(mark.sectionIdx, mark.start, mark.end, mark.snippet, *sections);
                if (!found) {
                    g_notFound.insert(missKey);
                    continue;
                }
                place = *found;
            }
            // A local correction: the change stamp stays, so nothing is sent back.
            auto writing = db.execute(QStringLiteral("UPDATE highlights SET chapter_idx = ?, start_offset = ?, end_offset = ?, "
                                                     "text_rev = NULL WHERE id = ?"),
                                      {qint64(place.sectionIdx), qint64(place.start), qint64(place.end), mark.id});
            // Each highlight is written by itself: if a later one fails, those before it stay
            // placed and the rest keep their text_rev for the next call.
            co_await writing;
            ++placed;
        }
    }
    if (placed > 0)
        logLine(kAnchorsTag, QStringLiteral("placed ") + QString::number(placed) + QStringLiteral(" marks"));
    co_return placed;
}
