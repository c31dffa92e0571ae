/*
 * Writes chapter files to temporary directories and searches them twice over: through a bare
 * BookSearchRun, then through the BookSearchSession that wraps a search with stored state. Runs
 * report by signal, so the helpers start a search and then wait until it has settled before
 * anything is checked. The session gets its files and term rules from two coroutines, and counting
 * the calls to the first shows whether a query was really searched again or answered from what was
 * already held.
 */
#include "core/logging/log.h"
#include "features/book_search/data/book_search.h"
#include "support/run_task.h"
#include "support/wait_until.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace {

// `count` chapter files, each holding `perFile` times the word "needle" among other words.
QList<ChapterFile> writeChapters(QTemporaryDir &dir, int count, int perFile, const QString &extra = {})
{
    // File names restart at c0.txt on each call, so two sets need two directories, or the second
    // overwrites the first. `extra` goes in front of the needle lines. The QFile is local to the
    // loop body, so it is closed and flushed before the next file is begun and before a search can
    // read it.
    QList<ChapterFile> files;
    for (int i = 0; i < count; ++i) {
        const QString path = dir.filePath(QStringLiteral("c%1.txt").arg(i));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        QString text = extra;
        for (int k = 0; k < perFile; ++k)
            text += QStringLiteral("A needle lies here.\n");
        f.write(text.toUtf8());
        files.append({i, path});
    }
    return files;
}

// The coroutines capture `this`, so a fixture must stay where it was built. `files`, `rules` and
// `listings` are declared before `session` because members are destroyed in reverse order, which
// keeps them alive for as long as the session can call back.
struct SessionFixture {
    QList<ChapterFile> files;
    QList<TermRule> rules;
    int listings = 0;
    BookSearchSession session{[this]() -> QCoro::Task<QList<ChapterFile>> {
                                  ++listings;
                                  const QList<ChapterFile> listed = files; // a copy: the members stay
                                  co_return listed;
                              },
                              [this]() -> QCoro::Task<QList<TermRule>> {
                                  const QList<TermRule> loaded = rules;
                                  co_return loaded;
                              }};

    // Waits for the search to stop running, then turns the event loop once more so that signals
    // already queued are delivered before the caller checks state.
    void settle()
    {
        settleUntil([&] { return !session.running(); });
        QCoreApplication::processEvents();
    }
};

// The slot is connected before start(), so the first report cannot be missed. Waiting on `done`
// rather than on a number of reports lets the same helper serve runs of one batch or several.
QList<BookSearchProgress> reportsOf(const QList<ChapterFile> &files, const QString &query, const QList<TermRule> &rules = {})
{
    BookSearchRun run(files, SearchMatchMode::anyCase, query, rules);
    QList<BookSearchProgress> reports;
    QObject::connect(&run, &BookSearchRun::progress, [&reports](const BookSearchProgress &p) { reports.append(p); });
    run.start();
    settleUntil([&] { return !reports.isEmpty() && reports.last().done; });
    return reports;
}

} // namespace

TEST(BookSearchRunTest, ReportsEachBatchAndStopsAtTheHitCap)
{
    QTemporaryDir dir;
    // Files are scanned in batches of 40 with one report per batch, so 90 files give reports at
    // 40, 80 and 90. `scanned` and `hits` are running totals, not the share of one batch.
    QList<BookSearchProgress> reports = reportsOf(writeChapters(dir, 90, 1), "needle");
    ASSERT_EQ(reports.size(), 3);
    EXPECT_EQ(reports[0].scanned, 40);
    EXPECT_EQ(reports[1].scanned, 80);
    EXPECT_EQ(reports[2].scanned, 90);
    EXPECT_FALSE(reports[1].done);
    EXPECT_TRUE(reports[2].done);
    EXPECT_EQ(reports[2].hits.size(), 90);
    EXPECT_EQ(reports[2].total, 90);

    QTemporaryDir many;
    // The first batch finds 40 × 15 = 600 hits. The second would bring that to 1,200, so it is cut
    // at 1,000 and marked both capped and done, and the last 20 files get no report.
    reports = reportsOf(writeChapters(many, 100, 15), "needle"); // 1,500 matches
    ASSERT_EQ(reports.size(), 2);
    EXPECT_EQ(reports[0].hits.size(), 600);
    EXPECT_TRUE(reports[1].capped);
    EXPECT_TRUE(reports[1].done);
    EXPECT_EQ(reports[1].hits.size(), 1000);
    EXPECT_EQ(reports[1].hits.last().chapterIndex, 66); // 1,000 hits of 15 a file end in the 67th

    // With no files there is still one final report, so a caller waiting for `done` is not left
    // hanging.
    reports = reportsOf({}, "needle");
    ASSERT_EQ(reports.size(), 1);
    EXPECT_TRUE(reports[0].done);
    EXPECT_EQ(reports[0].total, 0);

    // A renaming rule changes what is found; disabled and empty rules are not applied.
    QTemporaryDir named;
    const QList<ChapterFile> files = writeChapters(named, 3, 1, QStringLiteral("Fan spoke.\n"));
    // The files say only "Fan", so "ye fan" can match only after the first rule has rewritten the
    // text: one hit in each of three files.
    reports = reportsOf(files, "ye fan", {{"Fan", "Ye Fan", true, {}}, {"needle", "", false, {}}, {"", "x", true, {}}});
    ASSERT_FALSE(reports.isEmpty());
    EXPECT_EQ(reports.last().hits.size(), 3);
    // Were the disabled rule applied, "needle" would have become "pin" and nothing would be found.
    EXPECT_EQ(reportsOf(files, "needle", {{"needle", "pin", false, {}}}).last().hits.size(), 3);
}

TEST(BookSearchSessionTest, RunsOnceForTheSameQueryAndKeepsOnlyTheLatestSearch)
{
    QTemporaryDir dir;
    SessionFixture f;
    f.files = writeChapters(dir, 50, 2);
    int notifications = 0;
    QObject::connect(&f.session, &BookSearchSession::changed, [&notifications] { ++notifications; });

    // The query is kept trimmed, which is why the later run with plain "needle" counts as the same
    // search and leaves `listings` at 1.
    runTask(f.session.run("  needle ", SearchMatchMode::anyCase));
    f.settle();
    settleUntil([&] { return f.session.query() == QStringLiteral("needle"); });
    EXPECT_EQ(f.session.query(), QStringLiteral("needle"));
    EXPECT_EQ(f.session.hits().size(), 100);
    EXPECT_EQ(f.session.fileCount(), 50);
    EXPECT_EQ(f.session.scanned(), 50);
    EXPECT_FALSE(f.session.running());
    runTask(f.session.run("needle", SearchMatchMode::anyCase)); // same search, already done
    EXPECT_EQ(f.listings, 1);
    // The mode is part of what makes a search the same. The text is written in lower case, so
    // exact matching still finds 50 × 2 = 100 hits.
    runTask(f.session.run("needle", SearchMatchMode::exact)); // another mode starts over
    f.settle();
    settleUntil([&] { return f.listings == 2; });
    EXPECT_EQ(f.listings, 2);
    EXPECT_EQ(f.session.hits().size(), 100);

    // A search replaced before its reports arrive leaves nothing behind.
    runTask(f.session.run("lies", SearchMatchMode::anyCase));
    runTask(f.session.run("A needle", SearchMatchMode::wholeWord));
    f.settle();
    settleUntil([&] { return f.session.query() == QStringLiteral("A needle"); });
    EXPECT_EQ(f.session.query(), QStringLiteral("A needle"));
    EXPECT_EQ(f.session.hits().size(), 100);
    // "lies" would also give 100 hits, so the count cannot tell the two searches apart. The length
    // can: "A needle" spans 8 characters and "lies" 4.
    EXPECT_EQ(f.session.hits().first().end - f.session.hits().first().start, 8);

    // Valid picks are 0 to 99 here, so this index is one past the end and must not bring up the
    // bar.
    f.session.select(int(f.session.hits().size()));
    EXPECT_FALSE(f.session.barVisible());
    f.session.select(3);
    EXPECT_TRUE(f.session.barVisible());
    // Hiding the bar leaves the pick alone, so the place in the list survives.
    f.session.hideBar();
    EXPECT_FALSE(f.session.barVisible());
    EXPECT_EQ(f.session.selected(), 3);

    // A query that cannot run clears the hits and says so once.
    notifications = 0;
    // A single letter is too short to search for. The old search had 50 files and a pick of 3, and
    // both must be gone afterwards along with its hits.
    runTask(f.session.run("n", SearchMatchMode::anyCase));
    EXPECT_EQ(notifications, 1);
    EXPECT_TRUE(f.session.hits().isEmpty());
    EXPECT_FALSE(f.session.fileCount());
    EXPECT_FALSE(f.session.selected());
}

TEST(BookSearchSessionTest, AdoptsAResultFoundElsewhere)
{
    SessionFixture f;
    const QList<SearchHit> hits{{2, 5, 11, "x", 0, 1}, {4, 0, 6, "y", 0, 1}};
    // The 7 fills the scanned, total and file counts alike, since an adopted search is already
    // complete. The first argument comes back as capped().
    f.session.adopt(true, 7, hits, " Needle\n");
    EXPECT_FALSE(f.session.running());
    EXPECT_EQ(f.session.scanned(), 7);
    EXPECT_EQ(f.session.total(), 7);
    EXPECT_EQ(f.session.fileCount(), 7);
    EXPECT_TRUE(f.session.capped());
    EXPECT_FALSE(f.session.barVisible());
    // The adopted query was trimmed to "Needle", so this run matches it. The fixture has no files,
    // so a real search would list once and lose the two hits.
    runTask(f.session.run("Needle", SearchMatchMode::anyCase)); // keeps the adopted result
    EXPECT_EQ(f.listings, 0);
    EXPECT_EQ(f.session.hits(), hits);
}

TEST(BookSearchSessionTest, AFailedListingEndsTheSearchAndReachesTheCaller)
{
    // The co_return after the throw is never reached, but it makes the lambda a coroutine. The
    // exception is therefore stored in the task and rethrown where the session awaits it, not
    // thrown by the call itself.
    BookSearchSession session([]() -> QCoro::Task<QList<ChapterFile>> {
        throw std::runtime_error("disk gone");
        co_return QList<ChapterFile>();
    },
                              []() -> QCoro::Task<QList<TermRule>> { co_return QList<TermRule>(); });
    EXPECT_THROW(runTask(session.run("needle", SearchMatchMode::anyCase)), std::runtime_error);
    EXPECT_FALSE(session.running());
}
