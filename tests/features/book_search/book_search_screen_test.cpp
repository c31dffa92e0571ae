#include "core/database/database_service.h"
#include "core/state/app_scope.h"
#include "core/storage/app_paths.h"
#include "features/book_search/presentation/book_search_screen_model.h"
#include "support/database_closer.h"
#include "support/run_task.h"
#include "support/temp_data_dir.h"

#include <QCoreApplication>
#include <QThread>
#include <gtest/gtest.h>

namespace {

struct ScreenFixture {
    TempDataDir data;
    ScopedAppScope scope;
    std::optional<DatabaseCloser> closer;
    ScreenFixture()
    {
        AppPaths::resetForTests();
        runTask(DatabaseService::instance().init());
        closer.emplace();
    }
    static void waitUntil(const std::function<bool()> &done, int ms = 2000)
    {
        for (int i = 0; i < ms / 2 && !done(); ++i) {
            QCoreApplication::processEvents();
            QThread::msleep(2);
        }
    }
};

} // namespace

TEST(BookSearchScreen, TypingRunsAfterThePauseAndOnlySubmitsAreRemembered)
{
    ScreenFixture f;
    BookSearchScreenModel screen;
    screen.setProperty("chapterCount", 12);
    screen.setNovelKey("book:b1");
    screen.start(QString());
    EXPECT_EQ(screen.body(), QStringLiteral("idle"));
    EXPECT_TRUE(screen.recent().isEmpty());

    screen.setText("ab");
    EXPECT_EQ(screen.query(), QString()); // nothing before the pause
    ScreenFixture::waitUntil([&] { return screen.body() != QLatin1String("idle"); });
    EXPECT_EQ(screen.query(), QStringLiteral("ab"));
    EXPECT_EQ(screen.body(), QStringLiteral("nothingDownloaded")); // a book without stored sections
    EXPECT_EQ(screen.notDownloaded(), 0);
    EXPECT_TRUE(screen.recent().isEmpty());

    for (const char *q : {"one", "two", "three", "two", "four", "five", "six"}) {
        screen.setText(QString::fromLatin1(q));
        screen.submit();
    }
    EXPECT_EQ(screen.recent(), (QStringList{"six", "five", "four", "two", "three"}));
    EXPECT_EQ(BookSearchPrefs::recent(), screen.recent());

    // Another screen of the same novel opens on the search as it stands, in its mode.
    screen.setMode(int(SearchMatchMode::exact));
    ScreenFixture::waitUntil([&] { return !screen.running(); });
    BookSearchScreenModel reopened;
    reopened.setNovelKey("book:b1");
    reopened.start(QString());
    EXPECT_EQ(reopened.text(), QStringLiteral("six"));
    EXPECT_EQ(reopened.mode(), int(SearchMatchMode::exact));
    EXPECT_EQ(BookSearchPrefs::mode(), SearchMatchMode::exact);

    // Whole words cannot be asked for in a script without word breaks; a blank query clears the search.
    reopened.setText(QString::fromUtf16(u"日本"));
    EXPECT_FALSE(reopened.wholeWordAllowed());
    reopened.setText(" ");
    reopened.submit();
    EXPECT_EQ(reopened.body(), QStringLiteral("idle"));
    EXPECT_TRUE(reopened.pick(0).isEmpty());
    reopened.clearRecent();
    EXPECT_TRUE(BookSearchPrefs::recent().isEmpty());
}
