/*
 * Stores books of audio and text formats in a temporary database, then checks which book locations
 * are redirected to the audiobook player, how `idx` becomes `ch`, and when there is no redirect.
 */
#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/tables/generated/user_books_table.h"
#include "features/books/presentation/screens/audiobook_routes.h"
#include "support/run_task.h"
#include "support/temp_data_dir.h"

#include <gtest/gtest.h>

TEST(AudiobookRoute, AudioBooksOpenOnTheirPlayer)
{
    TempDataDir data;
    AppDatabase db(data.filePath(AppDatabase::fileName()));
    const QDateTime now = QDateTime::currentDateTime();
    for (const auto &[key, format] : {std::pair{"local-mp3", "mp3"}, {"local-m4b", "m4b"}, {"local-epub", "epub"},
                                      {"local a/b?c", "m4b"}}) {
        const SqlStatement insert = db.userBooks().insert(UserBooksCompanion::insert(key, "T", format, now));
        runTask(db.runInTransaction([insert](SqlConnection &conn) {
            conn.execute(insert);
            return true;
        }));
    }
    const auto redirect = [&](const QString &key, const QString &location) {
        return runTask(audiobookRedirect(db, key, location));
    };
    // The number passes through unshifted: idx=2 becomes ch=2.
    EXPECT_EQ(redirect("local-mp3", "/book/local-mp3?idx=2"), QStringLiteral("/audiobook/local-mp3?ch=2"));
    EXPECT_EQ(redirect("local-m4b", "/book/local-m4b"), QStringLiteral("/audiobook/local-m4b"));
    EXPECT_EQ(redirect("local-m4b", "/book/local-m4b?idx=x"), QStringLiteral("/audiobook/local-m4b"));
    // Only a plain decimal index is carried over, as the book route itself reads it.
    EXPECT_EQ(redirect("local-m4b", "/book/local-m4b?idx=+3"), QStringLiteral("/audiobook/local-m4b"));
    // %20 decodes to a space, so the value " 3" is dropped as "+3" is, while the redirect itself
    // still happens.
    EXPECT_EQ(redirect("local-m4b", "/book/local-m4b?idx=%203"), QStringLiteral("/audiobook/local-m4b"));
    // The target is built from the key, not from the location's "x"; escaping the slash and
    // question mark keeps them from splitting the path or starting a query.
    EXPECT_EQ(redirect("local a/b?c", "/book/x"), QStringLiteral("/audiobook/local%20a%2Fb%3Fc"));
    EXPECT_EQ(redirect("local-epub", "/book/local-epub?idx=2"), std::nullopt);
    // No stored book has this key, so there is no format to redirect on.
    EXPECT_EQ(redirect("local-none", "/book/local-none"), std::nullopt);
}
