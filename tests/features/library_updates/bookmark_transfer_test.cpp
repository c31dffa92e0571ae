/*
 * Checks how bookmarks are carried from one novel to another, first as rules on plain values and
 * then through the service against a database. The rule tests read chapter numbers out of titles,
 * plan a target chapter for each bookmark and rebuild labels, with no database involved. The
 * service tests insert novels, chapters and bookmarks with SQL, then run the service's tasks to
 * the end with runTask. There a plan must come first, because its rows and target titles are what
 * the copy takes. SQL queries afterwards show what was written.
 */
#include "updates_fixture.h"

#include "core/database/app_database.h"
#include "core/database/database_service.h"
#include "core/database/tables/sql_value.h"
#include "core/platform/clock.h"
#include "core/state/app_scope.h"
#include "core/storage/app_paths.h"
#include "features/library_updates/bookmark_transfer.h"
#include "support/fake_clock.h"
#include "support/run_task.h"
#include "support/temp_data_dir.h"

#include <gtest/gtest.h>

namespace {

TEST(BookmarkTransferRules, ChapterNumbersFromTitles)
{
    // A chapter word beats an earlier number, so "Vol. 2 Chapter 5" gives 5, and a leading number
    // counts without any word. The word must stand on its own, which rules out "Subchapter 3". A
    // fraction is cut off, 12.5 to 12. Twenty nines don't fit a qint64 and give no number instead
    // of a wrapped one, and the Arabic-Indic digit isn't read as a number.
    const QList<std::pair<QString, std::optional<qint64>>> cases{
        {"Chapter 12: The Storm", 12}, {"Ch.7", 7}, {"ch 7", 7}, {"CHAPTER #15", 15}, {"Episode №3", 3},
        {"Глава 5", 5}, {"ГЛАВА 6", 6}, {"第12章 風", 12}, {"제3화", 3}, {"12话", 12}, {"42 - A New Day", 42},
        {"Prologue", std::nullopt}, {"Epilogue 2", std::nullopt}, {"Subchapter 3", std::nullopt},
        {"Vol. 2 Chapter 5", 5}, {"Chapter 12.5", 12}, {"Chapter One", std::nullopt}, {"   ", std::nullopt},
        {"Chapter 99999999999999999999", std::nullopt}, {"Chapter ٣", std::nullopt},
    };
    for (const auto &[title, number] : cases)
        EXPECT_EQ(chapterNumberOf(title), number) << title.toStdString();
}

QList<TransferChapter> chapters(int count, std::function<QString(int)> title)
{
    QList<TransferChapter> out;
    for (int i = 0; i < count; ++i)
        out.append({i, title(i)});
    return out;
}

TransferBookmark at(int idx, const QString &title, double percent = 0.5, const QString &label = {})
{
    // The index doubles as the bookmark's id, so two marks built at the same chapter would share
    // one.
    return TransferBookmark{idx, idx, percent, label, title};
}

TEST(BookmarkTransferRules, NearestNumberedTargetAndTheTypicalOffset)
{
    // Two chapters numbered 10 at 9 and 39: the nearest wins, a tie goes to the lower.
    const QList<TransferChapter> twice = chapters(50, [](int i) {
        return i == 9 || i == 39 ? QStringLiteral("Chapter 10") : QStringLiteral("Interlude");
    });
    // The marks are given out of order on purpose. Sorted, they sit at 11, 24 and 30: 11 is 2 from
    // index 9, 24 is 15 from both 9 and 39, and 30 is 9 from 39 but 21 from 9.
    const QList<TransferRow> rows = planBookmarkTransfer({at(30, "Chapter 10"), at(11, "Chapter 10"), at(24, "Chapter 10")}, twice);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows.at(0).bookmark.chapterIdx, 11); // sorted by source chapter
    EXPECT_EQ(rows.at(0).target, 9);
    EXPECT_EQ(rows.at(1).target, 9);
    EXPECT_EQ(rows.at(2).target, 39);
    EXPECT_EQ(rows.at(2).match, TransferMatch::number);

    // Offsets 2, 2, 5 give 2; 1, 3 give the upper middle, 3. Unnumbered rows move by it, kept in range.
    const QList<TransferChapter> numbered = chapters(20, [](int i) { return QStringLiteral("Chapter %1").arg(i + 1); });
    // Returns the offset given to an unnumbered bookmark at index 5. The marks passed in must sit
    // below 5, so that the added one sorts last and last() finds it.
    auto shiftOf = [&](QList<TransferBookmark> marks) {
        marks.append(at(5, "Side story"));
        const QList<TransferRow> planned = planBookmarkTransfer(marks, numbered);
        EXPECT_EQ(planned.last().match, TransferMatch::shifted);
        return planned.last().target - 5;
    };
    // A source chapter numbered n at index i lands at n - 1: the offset is n - 1 - i.
    EXPECT_EQ(shiftOf({at(0, "Chapter 3"), at(1, "Chapter 4"), at(2, "Chapter 8")}), 2); // offsets 2, 2, 5
    EXPECT_EQ(shiftOf({at(0, "Chapter 2"), at(1, "Chapter 5")}), 3);                     // offsets 1, 3
    // "Chapter 3" at index 0 lands at 2, an offset of 2. The afterword would go from 18 to 20,
    // past the last index, so it stops at 19.
    const QList<TransferRow> clamped = planBookmarkTransfer({at(0, "Chapter 3"), at(18, "Afterword")}, numbered);
    EXPECT_EQ(clamped.last().target, 19);

    // Nothing numbered: the same index, clamped to the last chapter.
    const QList<TransferRow> plain = planBookmarkTransfer({at(3, "Start"), at(40, "End")}, chapters(10, [](int) { return QString("Untitled"); }));
    EXPECT_EQ(plain.at(0).target, 3);
    EXPECT_EQ(plain.at(1).target, 9);
    EXPECT_EQ(plain.at(1).match, TransferMatch::position);
}

TEST(BookmarkTransferRules, LabelsFollowTheTargetOnlyWhenTheyWereTheDefault)
{
    // A label counts as the default when it equals "Ch", the index plus one and the rounded
    // percent. Index 2 at 0.40 gives "Ch 3 – 40%", so it is rebuilt from the target's title.
    EXPECT_EQ(transferredLabel(at(2, "", 0.40, QStringLiteral("Ch 3 \u2013 40%")), "Chapter 3: Rain"), QStringLiteral("Chapter 3: Rain \u2013 40%"));
    // At 0.55 the default would say 55%, so a label saying 40% is taken as the reader's own and
    // kept.
    EXPECT_EQ(transferredLabel(at(2, "", 0.55, QStringLiteral("Ch 3 \u2013 40%")), "Chapter 3: Rain"), QStringLiteral("Ch 3 \u2013 40%"));
    // A blank label is replaced like a default one, and 12.5% rounds up to 13%.
    EXPECT_EQ(transferredLabel(at(2, "", 0.125, QStringLiteral("  ")), "T"), QStringLiteral("T \u2013 13%"));
    EXPECT_EQ(transferredLabel(at(2, "", 0.5, QStringLiteral("My favourite scene")), "T"), QStringLiteral("My favourite scene"));
}

class BookmarkTransferTest : public UpdatesFixture
{
protected:
    void addNovel(const QString &key, const QString &title, const QString &url = {})
    {
        exec("INSERT INTO novels (novel_key, title, author, source_url, added_at, last_read_at) VALUES (?, ?, 'A', ?, 0, 0)",
             {key, title, url});
    }
    void addChapter(const QString &key, int idx, const QString &title)
    {
        exec("INSERT INTO chapters (novel_key, idx, title, cached_at) VALUES (?, ?, ?, 0)", {key, qint64(idx), title});
    }
    void addBookmark(const QString &key, int idx, double percent, bool deleted = false)
    {
        // A non-null deleted_at marks the bookmark as deleted while its row stays in the table.
        exec("INSERT INTO bookmarks (novel_key, chapter_idx, scroll_percent, created_at, deleted_at) VALUES (?, ?, ?, 0, ?)",
             {key, qint64(idx), percent, deleted ? SqlValue(qint64(5)) : sqlNull()});
    }

    BookmarkTransferService m_service;
};

TEST_F(BookmarkTransferTest, SourcesAreAlternatesOrSameTitledNovelsWithBookmarks)
{
    addNovel("target", "The Iron Tower!");
    addBookmark("target", 0, 0.1);
    addNovel("same", "the iron-tower", "https://www.site.example/n/1");
    addBookmark("same", 1, 0.2);
    addNovel("named", "Another Name");
    addBookmark("named", 1, 0.2);
    addBookmark("named", 2, 0.2);
    addNovel("other", "Something Else");
    addBookmark("other", 1, 0.2);
    addNovel("local:copy", "The Iron Tower");
    addBookmark("local:copy", 1, 0.2);
    addNovel("book:copy", "The Iron Tower");
    addBookmark("book:copy", 1, 0.2);
    addNovel("gone", "The Iron Tower");
    addBookmark("gone", 1, 0.2, true);
    const QList<TransferSource> sources = runTask(m_service.sources("target", {{"named", "Mirror site"}}));
    EXPECT_EQ(sources, (QList<TransferSource>{{"named", "Mirror site", 2}, {"same", "site.example", 1}}));
    // A "local:" novel gets no sources as a target either, though others here share its title and
    // have bookmarks.
    EXPECT_TRUE(runTask(m_service.sources("local:copy", {})).isEmpty());
}

TEST_F(BookmarkTransferTest, PlanThenCopyInOneTransactionSkippingPlacesAlreadyMarked)
{
    addNovel("src", "T");
    addNovel("dst", "T");
    EXPECT_FALSE(runTask(m_service.plan("src", "dst")).has_value()); // no target chapters yet
    for (int i = 0; i < 14; ++i)
        addChapter("dst", i, QStringLiteral("Chapter %1").arg(i + 1));
    // The custom title goes into the new label, trimmed, yet doesn't hide the chapter from
    // matching: "Chapter 12" must still land on index 11.
    exec("UPDATE chapters SET custom_title = ' Storm ' WHERE novel_key = 'dst' AND idx = 11");
    // A plan without rows means the source has no bookmarks, which differs from no plan at all,
    // the answer when the target has no chapters.
    EXPECT_TRUE(runTask(m_service.plan("src", "dst"))->rows.isEmpty());
    addChapter("src", 10, "Chapter 12");
    addBookmark("src", 10, 0.4053);
    addBookmark("src", 10, 0.42);
    addBookmark("src", 10, 0.425); // lands where the previous copy lands
    addBookmark("dst", 11, 0.41);
    const std::optional<TransferPlan> plan = runTask(m_service.plan("src", "dst"));
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->maxIdx(), 13);
    ASSERT_EQ(plan->rows.size(), 3);
    EXPECT_EQ(plan->rows.first().target, 11);
    // Of three rows one is written. 0.4053 is 0.0047 from the target's own mark at 0.41 and is
    // skipped, 0.42 is 0.01 away and goes in, and 0.425 is then 0.005 from that new one and is
    // skipped.
    EXPECT_EQ(runTask(m_service.copy(plan->rows, plan->targetTitles, "dst")), 1);
    EXPECT_EQ(one("SELECT label || '|' || (length(uuid) = 36) || '|' || (client_updated_at IS NOT NULL) FROM bookmarks "
                  "WHERE novel_key = 'dst' AND scroll_percent = 0.42"),
              QStringLiteral("Storm \u2013 42%|1|1"));
    EXPECT_EQ(one("SELECT COUNT(*) FROM bookmarks WHERE novel_key = 'src'"), "3"); // the source keeps its own

    // A failing insert writes none of the batch.
    exec("CREATE TRIGGER refuse BEFORE INSERT ON bookmarks WHEN NEW.scroll_percent > 0.9 BEGIN SELECT RAISE(ABORT, 'refused'); END");
    QList<TransferRow> rows{plan->rows.first().withTarget(2), plan->rows.first().withTarget(3)};
    // Only the second row trips the trigger, so the first has to be rolled back for the count to
    // stay at 2: the target's own mark and the one copied above.
    rows.last().bookmark.scrollPercent = 0.95;
    EXPECT_THROW(runTask(m_service.copy(rows, plan->targetTitles, "dst")), std::exception);
    EXPECT_EQ(one("SELECT COUNT(*) FROM bookmarks WHERE novel_key = 'dst'"), "2");
}

} // namespace
