/*
 * Checks the saved words from the review schedule up to the watched lists, against a database in a
 * temporary directory and a clock the tests move by hand. The schedule and swipe rules are tested
 * as plain functions. The other tests build a WordsFixture, change words through SavedWordActions,
 * and then read either the raw table rows, which include removed words, or the queries and
 * watchers, which leave them out. Watchers deliver their values later, so their results are waited
 * for and not read at once.
 */
#include "core/database/app_database_jobs.h"
#include "core/database/database_service.h"
#include "core/database/tables/generated/saved_words_table.h"
#include "core/database/query_watcher.h"
#include "core/state/app_scope.h"
#include "core/storage/app_paths.h"
#include "features/dictionary/data/saved_words.h"
#include "support/database_closer.h"
#include "support/fake_clock.h"
#include "support/run_task.h"
#include "support/temp_data_dir.h"
#include "support/wait_until.h"

#include <QCoreApplication>
#include <QThread>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// The order of the members matters, because they are destroyed from last to first: closer goes
// before the scope that owns the clock and before the data directory.
struct WordsFixture {
    TempDataDir data;
    ScopedAppScope scope;
    // Not owned: it points into the clock that the scope holds and is usable only as long as the
    // scope keeps it.
    FakeClock *clock = nullptr;
    // Optional so that it can be made after the database has been opened, at the end of the
    // constructor, and not together with the other members.
    std::optional<DatabaseCloser> closer;
    SavedWordActions actions;

    WordsFixture()
    {
        auto owned = std::make_unique<FakeClock>();
        // The plain pointer has to be taken before the move in the next line, which leaves "owned"
        // empty.
        clock = owned.get();
        scope.scope().set<Clock>(std::move(owned));
        AppPaths::resetForTests();
        runTask(DatabaseService::instance().init());
        closer.emplace();
    }
    // Reads the table without a filter, so removed words appear too, with deletedAt set. Sorting
    // by id gives the words in the order of their first saving, which the tests rely on when they
    // index the list.
    QList<SavedWordLocal> rows()
    {
        return runTask(DatabaseService::instance().db().run(
            [](SqlConnection &c) { return c.selectRows(SavedWordsTable(), "SELECT * FROM saved_words ORDER BY id"); }));
    }
    SavedWordItem item(qint64 id)
    {
        for (const SavedWordLocal &row : rows()) {
            if (row.id == id)
                return SavedWordItem::of(row);
        }
        // An unknown id gives a default item and no failure, so a wrong id shows up only in the
        // values checked afterwards.
        return {};
    }
    // The watched value once it equals `want` (or the last one after a second).
    template <class T>
    static T settled(QueryWatcher<T> &watcher, const T &want)
    {
        // A timeout is no failure here. The last value is returned, and the caller's comparison
        // then reports what it was.
        settleUntil([&] { return watcher.hasValue() && watcher.value() == want; });
        return watcher.value();
    }
};

// The word "w" in this result is of no consequence: what gets stored is the word passed to save,
// as the first saving test shows with "hello".
DictionaryResult meaning(const QString &definition)
{
    return DictionaryResult::fromTranslation("w", definition);
}

} // namespace

TEST(ReviewSchedule, GradesMoveWordsThroughTheBoxes)
{
    const QDateTime now(QDate(2026, 3, 1), QTime(10, 0), Qt::UTC);
    struct Case {
        int box;
        FlashcardGrade grade;
        SrsSchedule want;
    };
    // "Again" leads to box 1 and 600 seconds from any box, "good" moves up one box and "easy" two,
    // but never beyond 6. The wait belongs to the box reached: 1 day for box 1, 3 for box 2, 14
    // for box 4. Box 6 is the end and has no next date.
    const Case cases[] = {
        {0, FlashcardGrade::easy, {2, now.addDays(3)}},
        {0, FlashcardGrade::good, {1, now.addDays(1)}},
        {0, FlashcardGrade::again, {1, now.addSecs(600)}},
        {4, FlashcardGrade::easy, {6, std::nullopt}},
        {5, FlashcardGrade::good, {6, std::nullopt}},
        {6, FlashcardGrade::again, {1, now.addSecs(600)}},
        {3, FlashcardGrade::good, {4, now.addDays(14)}},
        {2, FlashcardGrade::easy, {4, now.addDays(14)}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(nextSchedule(c.box, c.grade, now), c.want) << c.box << " " << int(c.grade);

    // With equal distances the sideways direction wins. A mostly downward move has no direction,
    // and neither does no move at all.
    EXPECT_EQ(swipeDirectionOf(30, -30), SwipeDir::right);
    EXPECT_EQ(swipeDirectionOf(-10, -40), SwipeDir::up);
    EXPECT_FALSE(swipeDirectionOf(5, 40));
    EXPECT_FALSE(swipeDirectionOf(0, 0));
    EXPECT_EQ(resolveSwipe(140, 0, 600, 0, 0, 400), SwipeDir::right);
    // The limit is inclusive: 140 counts and 139 does not. That also explains the progress of 0.5
    // below, which is 70 / 140.
    EXPECT_FALSE(resolveSwipe(139, 0, 600, 0, 0, 400));
    EXPECT_EQ(resolveSwipe(0, -150, 600, 0, 0, 400), SwipeDir::up);
    // A distance of 10 is far below the limit, but the -900 in the fourth argument is enough to
    // settle the swipe to the left.
    EXPECT_EQ(resolveSwipe(-10, 0, 600, -900, 0, 400), SwipeDir::left);
    EXPECT_DOUBLE_EQ(swipeProgress(70, 0, 600, 400), 0.5);
}

TEST(SavedWords, SavingKeepsOneRowPerWordAndLanguage)
{
    WordsFixture f;
    runTask(f.actions.save("en", meaning("greeting"), " Hello ", "src:n", 3, "Hello there."));
    const QList<SavedWordLocal> first = f.rows();
    ASSERT_EQ(first.size(), 1);
    EXPECT_EQ(first[0].word, QStringLiteral("hello"));
    EXPECT_EQ(first[0].definition, QStringLiteral("greeting"));
    EXPECT_EQ(first[0].chapterIdx, 3);
    EXPECT_FALSE(first[0].uuid.isEmpty());
    EXPECT_TRUE(first[0].clientUpdatedAt);

    // Moves the time on so that the second save happens at another moment. Without it, a createdAt
    // that was wrongly rewritten would still look the same.
    f.clock->advance(60s);
    runTask(f.actions.grade(first[0].id, FlashcardGrade::good));
    runTask(f.actions.save("en", meaning("salutation"), "HELLO"));
    QList<SavedWordLocal> rows = f.rows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].createdAt, first[0].createdAt);
    EXPECT_EQ(rows[0].uuid, first[0].uuid);
    EXPECT_EQ(rows[0].definition, QStringLiteral("salutation"));
    EXPECT_EQ(rows[0].contextSentence, QString()); // an empty context overwrites the earlier one
    // The grade took the word from box 0 to box 1, and saving the word again replaces the meaning
    // but not the review state.
    EXPECT_EQ(rows[0].box, 1);

    runTask(f.actions.save("de", meaning("Gruß"), "hello"));
    // A word that is blank after trimming is not stored. The two rows are the English and the
    // German "hello", since the language is part of what makes a word unique.
    runTask(f.actions.save("en", meaning("x"), "   "));
    EXPECT_EQ(f.rows().size(), 2);

    // Removed and saved again: live, with its earlier review state.
    runTask(f.actions.removeByWord(" Hello", "en"));
    // Removing only marks the row. That is what allows the next save to bring it back with its box
    // and review count.
    EXPECT_TRUE(f.rows()[0].deletedAt);
    runTask(f.actions.save("en", meaning("again"), "hello"));
    rows = f.rows();
    EXPECT_FALSE(rows[0].deletedAt);
    EXPECT_EQ(rows[0].box, 1);
    EXPECT_EQ(rows[0].reviewCount, 1);
}

TEST(SavedWords, GradesUndoAndTheDueQueries)
{
    WordsFixture f;
    for (const char *word : {"alpha", "beta", "gamma", "delta"})
        runTask(f.actions.save("en", meaning(word), word));
    const QList<SavedWordLocal> rows = f.rows();
    const qint64 alpha = rows[0].id, beta = rows[1].id, gamma = rows[2].id, delta = rows[3].id;

    auto dueCount = f.actions.watchDueCount();
    // New words are due from the start, so all four count before any of them has been graded.
    EXPECT_EQ(WordsFixture::settled(*dueCount, 4), 4);

    const SavedWordItem before = f.item(alpha);
    runTask(f.actions.grade(alpha, FlashcardGrade::again));
    SavedWordItem graded = f.item(alpha);
    EXPECT_EQ(graded.box, 1);
    EXPECT_EQ(graded.reviewCount, 1);
    EXPECT_EQ(graded.correctCount, 0);
    runTask(f.actions.restoreSrs(before));
    // The review fields are blanked on both sides, so this compares everything else in the item.
    // The restored fields are checked on their own in the next two lines.
    EXPECT_EQ(f.item(alpha).withSrs(0, 0, {}, {}, 0), before.withSrs(0, 0, {}, {}, 0));
    EXPECT_EQ(f.item(alpha).box, 0);
    EXPECT_FALSE(f.item(alpha).lastReviewedAt);

    runTask(f.actions.grade(beta, FlashcardGrade::easy));  // box 2, due in 3 days
    runTask(f.actions.grade(gamma, FlashcardGrade::easy)); // box 2
    runTask(f.actions.grade(gamma, FlashcardGrade::easy)); // box 4
    runTask(f.actions.grade(gamma, FlashcardGrade::easy)); // retired
    EXPECT_EQ(f.item(gamma).box, 6);
    EXPECT_EQ(f.item(gamma).correctCount, 3);
    runTask(f.actions.remove(delta));
    runTask(f.actions.grade(9999, FlashcardGrade::good)); // no such word: nothing

    QList<SavedWordItem> due = runTask(f.actions.dueFlashcards());
    // Of the four, beta is due only in three days, gamma is in the last box and delta is removed,
    // which leaves alpha.
    ASSERT_EQ(due.size(), 1);
    EXPECT_EQ(due[0].id, alpha);
    EXPECT_EQ(WordsFixture::settled(*dueCount, 1), 1);
    // Three days is the wait that beta got with box 2, so beta joins the due words, while gamma
    // has no date that could be reached.
    f.clock->advance(std::chrono::hours(24 * 3));
    due = runTask(f.actions.dueFlashcards());
    ASSERT_EQ(due.size(), 2);
    EXPECT_EQ(due[0].id, alpha); // never reviewed first
    EXPECT_EQ(due[1].id, beta);
    EXPECT_EQ(runTask(f.actions.dueFlashcards(1)).size(), 1);

    runTask(f.actions.resetProgress(gamma));
    EXPECT_EQ(f.item(gamma).box, 0);
    EXPECT_EQ(f.item(gamma).reviewCount, 0);

    auto list = f.actions.watchList();
    settleUntil([&] { return list->hasValue(); });
    ASSERT_EQ(list->value().size(), 3);
    EXPECT_EQ(list->value().first().word, QStringLiteral("gamma")); // newest first, removed ones left out
    auto saved = f.actions.watchIsSaved(" DELTA ", "en");
    EXPECT_FALSE(WordsFixture::settled(*saved, false));
    runTask(f.actions.save("en", meaning("d"), "delta"));
    // The watcher created before the save turns to true by itself. It was asked for " DELTA ", so
    // it must clean the word up in the same way as save does.
    EXPECT_TRUE(WordsFixture::settled(*saved, true));
}
