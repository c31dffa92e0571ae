/*
 * Checks highlights from the stored row to the text they are drawn on: cutting a passage, placing
 * marks over changed text, listing a novel's highlights live, editing and deleting them, and
 * reading the text they belong to. The first two are plain functions tested with tables of cases.
 * The others use HighlightDb, which sets up a real database and text stores in a temporary
 * directory for one test. Rows go in by plain SQL, so the lists and actions are tested against
 * data they did not write themselves.
 */
#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/database_service.h"
#include "core/state/app_scope.h"
#include "core/storage/app_paths.h"
#include "core/storage/book_storage.h"
#include "core/storage/chapter_storage.h"
#include "features/reader/presentation/providers/highlight_providers.h"
#include "support/run_task.h"
#include "support/temp_data_dir.h"
#include "support/wait_until.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The roots must be set before the database and stores are used, which the constructor does,
// running init to its end. The destructor body clears the roots first, then the members go in
// reverse order, so the directory is removed last.
struct HighlightDb {
    TempDataDir data;
    ScopedAppScope scope;
    HighlightDb()
    {
        AppPaths::resetForTests();
        ChapterStorage::setRootForTests(data.filePath("chapters"));
        BookStorage::setRootForTests(data.filePath("books"));
        runTask(DatabaseService::instance().init());
    }
    ~HighlightDb()
    {
        ChapterStorage::setRootForTests(QString());
        BookStorage::setRootForTests(QString());
    }
    AppDatabase &db() { return DatabaseService::instance().db(); }
    void exec(const QString &sql, const QList<SqlValue> &args = {})
    {
        // The job holds copies of the statement and its arguments, so it does not depend on how
        // long the caller's strings live.
        auto job = db().run([sql, args](SqlConnection &c) { c.execute(sql, args); });
        runTask(job);
    }
    // The uuid is made from chapter and start only: chapter 2 at 50 gives "uuid-2-50". The same
    // place in two novels therefore gets the same uuid. Columns not named here, such as deleted_at
    // and text_rev, are left to the table's defaults.
    qint64 addHighlight(const QString &key, int chapter, int start, int end, const QString &color = "gold",
                        const QString &note = QString())
    {
        auto job = db().run([=](SqlConnection &c) {
            return c.insert(QStringLiteral("INSERT INTO highlights (novel_key, chapter_idx, start_offset, end_offset, "
                                           "color, note, created_at, snippet, uuid) VALUES (?,?,?,?,?,?,?,?,?)"),
                            {key, qint64(chapter), qint64(start), qint64(end), color, note, qint64(1700000000),
                             QStringLiteral("snip"), QStringLiteral("uuid-%1-%2").arg(chapter).arg(start)});
        });
        return runTask(job);
    }
    // Reads by id with no filter on deleted_at, so a softly deleted row can still be inspected. If
    // no row has the id, the result is a default-built one.
    HighlightLocal row(qint64 id)
    {
        auto job = db().run([table = db().highlights(), id](SqlConnection &c) {
            return c.selectRows(table, QStringLiteral("SELECT * FROM highlights WHERE id = ?"), {id});
        });
        return runTask(job).value(0);
    }
};

// Chapter and start are enough to tell the rows of these tests apart and to check their order in
// one comparison.
QList<std::pair<int, int>> places(const NovelHighlights &list)
{
    QList<std::pair<int, int>> out;
    for (const HighlightItem &h : list.items())
        out.append({h.chapterIdx, h.startOffset});
    return out;
}

} // namespace

TEST(HighlightPassage, ClampsAndCuts)
{
    const QString text = QStringLiteral("The lantern swung.");
    // Offsets count from 0 and the end is exclusive: 4 to 11 is "lantern". Both are first brought
    // into the text, so 40 to 50 becomes 18 to 18 and 6 to 2 becomes 6 to 6. An empty cut gives no
    // passage rather than an empty string, and so do an empty and an absent text.
    struct Case {
        std::optional<QString> text;
        int start, end;
        std::optional<QString> cut;
    } cases[] = {
        {text, 4, 11, QStringLiteral("lantern")},
        {text, 12, 999, QStringLiteral("swung.")}, // the end is cut at the text's end
        {text, -5, 3, QStringLiteral("The")},
        {text, 40, 50, std::nullopt}, // past the end: nothing
        {text, 6, 2, std::nullopt},   // the end never falls before the start
        {QString(), 0, 3, std::nullopt},
        {std::nullopt, 0, 3, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(cutHighlightPassage(c.text, c.start, c.end), c.cut) << c.start << ".." << c.end;
}

// A highlight is drawn over the words it holds: at its offsets while they hold its text, else where that text
// now stands nearest them, else not at all. A stored text cut short is matched by its start; a highlight
// without one keeps its offsets.
TEST(HighlightPlacement, DrawnWhereItsTextStandsNearestItsOffsetsOrNotAtAll)
{
    const auto mark = [](int start, int end, const QString &text) {
        return QVariantMap{{"id", 1}, {"start", start}, {"end", end}, {"color", "yellow"}, {"text", text}};
    };
    // "Ye said no" stands at 0 and 25, and "Ye said yes" at 12. A mark at 28 is 3 away from 25 and
    // 28 away from 0, so it goes to 25.
    const QString shown = QStringLiteral("Ye said no. Ye said yes. Ye said no again.");
    // The same words in every line, each line shortened by a rule: the mark stays in its own line.
    const QString lines = QStringLiteral("Far below, the water.\nFar below, the water.\nFar below, the water.");
    // In the stored lines the second "water" is at 37, in the shortened ones the three are at 7,
    // 21 and 35. Searching near 37 would pick 35 in the third line, so the mark has to be carried
    // over by its line, which gives 21.
    const QString ruled = QStringLiteral("Below, water.\nBelow, water.\nBelow, water.");
    struct Case {
        const char *what;
        QVariantMap given;
        int start = -1; // -1: not drawn
        int end = -1;
        QString stored; // the chapter before the rules ("" when they change nothing the case needs)
        QString over;   // the text drawn on, when not `shown`
    };
    // The cut text "Ye said" has 7 units but its mark spans 13, so the mark moves from 14 to 12
    // and still ends 13 later, at 25. The last case holds its words in the drawn text already and
    // must stay, although the chapter before the rules is given too.
    const QList<Case> cases{
        {"in place", mark(12, 23, "Ye said yes"), 12, 23},
        {"moved back by a shortened word", mark(17, 28, "Ye said yes"), 12, 23},
        {"the nearest of several", mark(28, 38, "Ye said no"), 25, 35},
        {"the nearest of several, the first", mark(3, 13, "Ye said no"), 0, 10},
        {"its own words changed", mark(12, 24, "Fan said yes"), -1, -1},
        {"past the text's end", mark(80, 91, "Ye said yes"), 12, 23},
        {"a cut stored text keeps its length", mark(14, 27, "Ye said"), 12, 25},
        {"no stored text", mark(5, 9, ""), 5, 9},
        {"made before the rules, carried line by line", mark(37, 42, "water"), 21, 26, lines, ruled},
        {"made under the rules, in place", mark(21, 26, "water"), 21, 26, lines, ruled},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QVariantList drawn = placeHighlightsOver({c.given}, c.over.isEmpty() ? shown : c.over, c.stored);
        if (c.start < 0) {
            EXPECT_TRUE(drawn.isEmpty());
            continue;
        }
        ASSERT_EQ(drawn.size(), 1);
        // The id has to come through unchanged, since only the offsets are meant to be replaced.
        EXPECT_EQ(drawn.first().toMap().value("start").toInt(), c.start);
        EXPECT_EQ(drawn.first().toMap().value("end").toInt(), c.end);
        EXPECT_EQ(drawn.first().toMap().value("id").toInt(), 1);
    }
}

TEST(NovelHighlights, ListsLiveRowsInOrderWithJoinedTitlesAndFollowsEdits)
{
    HighlightDb h;
    h.exec(QStringLiteral("INSERT INTO chapters (novel_key, idx, title, cached_at) VALUES ('moon', 0, 'Dusk', 1), "
                          "('moon', 2, 'Tide', 1)"));
    // Rows are added out of reading order on purpose, so the order checked below cannot come from
    // the ids.
    const qint64 late = h.addHighlight(QStringLiteral("moon"), 2, 50, 60);
    const qint64 early = h.addHighlight(QStringLiteral("moon"), 2, 5, 9, QStringLiteral("green"), QStringLiteral("n"));
    h.addHighlight(QStringLiteral("moon"), 0, 30, 40);
    h.addHighlight(QStringLiteral("moon"), 1, 0, 4); // no chapter row: still listed, without a title
    h.addHighlight(QStringLiteral("sun"), 0, 0, 4);  // another novel
    const qint64 gone = h.addHighlight(QStringLiteral("moon"), 0, 1, 2);
    // A soft delete: the row stays in the table, but the list has to leave it out.
    h.exec(QStringLiteral("UPDATE highlights SET deleted_at = 5 WHERE id = ?"), {gone});
    h.exec(QStringLiteral("UPDATE highlights SET text_rev = 'r2' WHERE id = ?"), {late});

    NovelHighlights list(QStringLiteral("moon"), &h.db());
    // The list loads in the background, so its items mean nothing until the status says data.
    ASSERT_TRUE(waitUntil([&] { return list.status() == NovelHighlights::Status::data; }));
    // Sorted by chapter and then by start. The deleted row at 0, 1 and the other novel's row are
    // absent.
    EXPECT_EQ(places(list), (QList<std::pair<int, int>>{{0, 30}, {1, 0}, {2, 5}, {2, 50}}));
    const QList<HighlightItem> items = list.items();
    EXPECT_EQ(items[0].chapterTitle, QStringLiteral("Dusk"));
    EXPECT_EQ(items[1].chapterTitle, std::nullopt);
    EXPECT_EQ(items[2].color, QStringLiteral("green"));
    EXPECT_EQ(items[2].note, QStringLiteral("n"));
    EXPECT_FALSE(items[2].unanchored);
    EXPECT_TRUE(items[3].unanchored) << "a row of another text revision is listed, unanchored";
    EXPECT_TRUE(items[2].hasSnippet());

    // A delete made anywhere leaves the watching list at once; a chapter retitled shows too.
    HighlightActions actions(h.db());
    runTask(actions.deleteHighlight(early));
    h.exec(QStringLiteral("UPDATE chapters SET title = 'Ebb' WHERE idx = 2"));
    // Both changes reach the list later, through its watch on the database, so they are waited for
    // together. Of four rows three remain, and the last is the one at 50 in chapter 2, whose title
    // was changed.
    EXPECT_TRUE(waitUntil([&] { return list.count() == 3 && list.items().last().chapterTitle == QStringLiteral("Ebb"); }));
}

TEST(NovelHighlights, BookKeysJoinTheSectionsOfTheBookAfterThePrefix)
{
    HighlightDb h;
    // Sections are stored under the bare key "moon" while the highlights carry "book:moon". The
    // rows stored under the full key are decoys: a join that kept the prefix, or that went to the
    // chapters, would show "Wrong" or "Not this".
    h.exec(QStringLiteral("INSERT INTO book_sections (book_key, section_idx, title, cached_at) VALUES "
                          "('moon', 0, 'Opening', 1), ('book:moon', 1, 'Wrong', 1)"));
    h.exec(QStringLiteral("INSERT INTO chapters (novel_key, idx, title, cached_at) VALUES ('book:moon', 0, 'Not this', 1)"));
    h.addHighlight(QStringLiteral("book:moon"), 0, 3, 8);
    h.addHighlight(QStringLiteral("book:moon"), 1, 3, 8);
    h.addHighlight(QStringLiteral("moon"), 0, 3, 8); // the bare key is another owner
    NovelHighlights list(QStringLiteral("book:moon"), &h.db());
    ASSERT_TRUE(waitUntil([&] { return list.status() == NovelHighlights::Status::data; }));
    ASSERT_EQ(list.count(), 2);
    EXPECT_EQ(list.items()[0].chapterTitle, QStringLiteral("Opening"));
    EXPECT_EQ(list.items()[0].novelKey, QStringLiteral("book:moon"));
    // Section 1 exists only under the prefixed key, so no title is found and the highlight is
    // still listed.
    EXPECT_EQ(list.items()[1].chapterTitle, std::nullopt);
}

TEST(HighlightActions, EditsTouchOnlyTheirColumnsAndTheSoftDeleteKeepsTheRow)
{
    HighlightDb h;
    const qint64 id = h.addHighlight(QStringLiteral("moon"), 0, 3, 8, QStringLiteral("rose"), QStringLiteral("keep"));
    // Gives the row a sync time, so the checks below would notice an edit that cleared or renewed
    // it.
    h.exec(QStringLiteral("UPDATE highlights SET synced_at = 1600000000 WHERE id = ?"), {id});
    const HighlightLocal before = h.row(id);
    HighlightActions actions(h.db());

    runTask(actions.updateColor(id, QStringLiteral("#60FFC857")));
    HighlightLocal after = h.row(id);
    EXPECT_EQ(after.color, QStringLiteral("#60FFC857"));
    EXPECT_EQ(after.note, QStringLiteral("keep"));
    // The insert did not name this column; the edit has to stamp it, while the sync time stays as
    // it was.
    EXPECT_TRUE(after.clientUpdatedAt.has_value());
    EXPECT_EQ(after.syncedAt, before.syncedAt);
    EXPECT_FALSE(after.deletedAt.has_value());

    runTask(actions.updateNote(id, QStringLiteral("  as typed ")));
    // The spaces at both ends stay: notes are not trimmed.
    EXPECT_EQ(h.row(id).note, QStringLiteral("  as typed "));
    runTask(actions.updateNote(id, QString()));
    EXPECT_EQ(h.row(id).note, QString()) << "an empty note is stored empty";
    // Put back so that the delete below can be shown to leave the note alone.
    runTask(actions.updateNote(id, QStringLiteral("keep")));

    runTask(actions.deleteHighlight(id));
    after = h.row(id);
    // Deleting sets deletedAt and keeps the row with its colour, note, uuid and sync time.
    EXPECT_TRUE(after.deletedAt.has_value());
    EXPECT_TRUE(after.clientUpdatedAt.has_value());
    EXPECT_EQ(after.note, QStringLiteral("keep"));
    EXPECT_EQ(after.color, QStringLiteral("#60FFC857"));
    EXPECT_EQ(after.uuid, before.uuid);
    EXPECT_EQ(after.syncedAt, before.syncedAt);

    // An id that no longer exists: nothing changes, nothing fails (a guest sends nothing either way).
    EXPECT_NO_THROW(runTask(actions.updateColor(9999, QStringLiteral("blue"))));
}

TEST(ChapterContentForHighlights, ReadsStoredTextOnly)
{
    HighlightDb h;
    // The path returned by write goes into content_path below, as the reader finds the text
    // through that column.
    const QString chapterPath = runTask(ChapterStorage::write(QStringLiteral("moon"), 0, QStringLiteral("Night text")));
    const QString sectionPath = runTask(BookStorage::write(QStringLiteral("moon"), 2, QStringLiteral("Book text")));
    // The rows for chapters 1 and 2 exist but lead to no text, one by an empty path and one by a
    // file that is not there. Index 7 has no row at all.
    h.exec(QStringLiteral("INSERT INTO chapters (novel_key, idx, title, content_path, cached_at) VALUES "
                          "('moon', 0, 'A', ?, 1), ('moon', 1, 'B', '', 1), ('moon', 2, 'C', 'gone/nowhere.txt', 1)"),
           {chapterPath});
    h.exec(QStringLiteral("INSERT INTO book_sections (book_key, section_idx, title, content_path, cached_at) VALUES "
                          "('moon', 2, 'S', ?, 1)"),
           {sectionPath});
    const auto content = [&](const QString &key, int idx) {
        return runTask(chapterContentForHighlights(h.db(), key, idx));
    };
    EXPECT_EQ(content(QStringLiteral("moon"), 0), QStringLiteral("Night text"));
    EXPECT_EQ(content(QStringLiteral("book:moon"), 2), QStringLiteral("Book text"));
    EXPECT_EQ(content(QStringLiteral("moon"), 1), std::nullopt) << "empty content path";
    // Section 2 of the book has text under the same bare key, so this also shows that a missing
    // chapter file is not replaced by the book's section.
    EXPECT_EQ(content(QStringLiteral("moon"), 2), std::nullopt) << "missing file";
    EXPECT_EQ(content(QStringLiteral("moon"), 7), std::nullopt) << "no row";
    // Chapter 0 of "moon" has text, but the prefixed key looks only among the book's sections,
    // where index 0 has no row.
    EXPECT_EQ(content(QStringLiteral("book:moon"), 0), std::nullopt);
}
