/*
 * Checks how a bookmark's label is put together, then takes the notifier through adding, renaming
 * and deleting against a real database in a temporary directory. The rows are read back with plain
 * SQL after the calls, so the checks see what was stored and not what the notifier reports. The
 * paths are reset before the database is opened, and the notifier is built on the opened database.
 */
#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/database_service.h"
#include "core/database/tables/generated/bookmarks_table.h"
#include "core/state/app_scope.h"
#include "core/storage/app_paths.h"
#include "features/reader/presentation/providers/bookmark_notifier.h"
#include "support/run_task.h"
#include "support/temp_data_dir.h"

#include <gtest/gtest.h>

TEST(BookmarkLabel, TitleDashAndWholePercent)
{
    // The fraction becomes a whole percent: 0.456 is 45.6 and shows as 46, 0.004 is 0.4 and shows
    // as 0. At 0.125 the value is exactly 12.5, which tells rounding away from zero (13) from
    // rounding to even (12).
    struct Case {
        QString title;
        double fraction;
        QString label;
    } cases[] = {
        {QStringLiteral("Chapter 12"), 0.456, QStringLiteral("Chapter 12 \u2013 46%")},
        {QStringLiteral("Chapter 12"), 0.125, QStringLiteral("Chapter 12 \u2013 13%")}, // halves away from zero
        {QStringLiteral("Chapter 12"), 0.004, QStringLiteral("Chapter 12 \u2013 0%")},
        {QStringLiteral("Chapter 12"), 1.0, QStringLiteral("Chapter 12 \u2013 100%")},
        {QString(), 0.456, QStringLiteral(" \u2013 46%")},
        {QStringLiteral(" Prologue "), 0.5, QStringLiteral(" Prologue  \u2013 50%")}, // the title as passed
    };
    for (const Case &c : cases)
        EXPECT_EQ(bookmarkLabel(c.title, c.fraction), c.label);
}

TEST(BookmarkNotifier, AddsRenamesAndSoftDeletes)
{
    TempDataDir data;
    ScopedAppScope scope;
    AppPaths::resetForTests();
    runTask(DatabaseService::instance().init());
    AppDatabase &db = DatabaseService::instance().db();
    BookmarkNotifier bookmarks(db);
    runTask(bookmarks.addBookmark(11, QStringLiteral("Chapter 12"), QStringLiteral("book:moon"), 0.456));
    runTask(bookmarks.addBookmark(11, QStringLiteral("Chapter 12"), QStringLiteral("book:moon"), 0.456));
    // Reads without a filter on deletedAt, so soft-deleted rows still show up, and sorts by id, so
    // all[0] is the bookmark added first.
    const auto rows = [&] {
        auto task = db.run([table = db.bookmarks()](SqlConnection &c) {
            return c.selectRows(table, QStringLiteral("SELECT * FROM bookmarks ORDER BY id"));
        });
        return runTask(task);
    };
    QList<BookmarkLocal> all = rows();
    ASSERT_EQ(all.size(), 2); // no duplicate check
    EXPECT_EQ(all[0].label, QStringLiteral("Chapter 12 \u2013 46%"));
    EXPECT_EQ(all[0].novelKey, "book:moon");
    EXPECT_EQ(all[0].chapterIdx, 11);
    EXPECT_EQ(all[0].uuid.size(), 36);
    EXPECT_NE(all[0].uuid, all[1].uuid);
    EXPECT_TRUE(all[0].clientUpdatedAt.has_value());
    EXPECT_FALSE(all[0].deletedAt.has_value());

    // The new label is trimmed before it is stored, unlike the title given to bookmarkLabel, which
    // keeps its spaces.
    runTask(bookmarks.renameBookmark(all[0].id, QStringLiteral("  Low tide  ")));
    runTask(bookmarks.deleteBookmark(all[1].id));
    runTask(bookmarks.deleteBookmark(9999)); // nothing there: nothing changes
    all = rows();
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all[0].label, "Low tide");
    EXPECT_TRUE(all[1].deletedAt.has_value());
    EXPECT_EQ(all[1].label, QStringLiteral("Chapter 12 \u2013 46%")); // the tombstone keeps its columns
    EXPECT_EQ(all[1].uuid.size(), 36);
}
