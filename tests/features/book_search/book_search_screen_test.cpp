#include "core/database/database_service.h"
#include "core/state/app_scope.h"
#include "core/storage/app_paths.h"
#include "features/book_search/data/book_search.h"
#include "features/book_search/presentation/book_search_hit_bar.h"
#include "features/book_search/presentation/book_search_screen_model.h"
#include "support/database_closer.h"
#include "support/run_task.h"
#include "support/temp_data_dir.h"
#include "support/wait_until.h"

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
    static void waitUntil(const std::function<bool()> &done)
    {
        static_cast<void>(::waitUntil(done));
    }
};

} // namespace

TEST(BookSearchScreen, OutsideLookUpsAddressTheQueryAndNeedSomethingTyped)
{
    ScreenFixture f;
    BookSearchScreenModel screen;
    screen.setNovelKey("book:b1");
    screen.start(QString());
    // Nothing typed: nothing to open, nothing remembered.
    screen.setText("  \n ");
    for (int tab : {0, 1, 2})
        EXPECT_EQ(screen.outsideLookup(tab, "en"), QString()) << tab;
    EXPECT_TRUE(screen.recent().isEmpty());

    screen.setText(" Ye Fan\n&co ");
    EXPECT_EQ(screen.outsideLookup(0, "en"), QStringLiteral("https://www.google.com/search?q=Ye%20Fan%20%26co"));
    EXPECT_EQ(screen.outsideLookup(2, "en"), QStringLiteral("Ye Fan &co"));
    EXPECT_EQ(screen.recent(), QStringList{"Ye Fan &co"});
    const struct {
        const char *locale;
        const char *host;
    } editions[] = {{"de", "de"}, {"pt_BR", "pt"}, {"zh-TW", "zh"}, {"in", "id"}, {"iw", "he"},
                    {"jw", "jv"}, {"mo", "ro"}, {"", "en"}, {"x.evil.org/", "en"}};
    for (const auto &e : editions)
        EXPECT_EQ(screen.outsideLookup(1, QString::fromLatin1(e.locale)),
                  QStringLiteral("https://%1.wikipedia.org/w/index.php?search=Ye%20Fan%20%26co").arg(QLatin1String(e.host)))
            << e.locale;
    EXPECT_EQ(screen.outsideLookup(3, "en"), QString());
}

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

namespace {

// The reader screen's controller as the hit bar calls it: the novel, and the hits it was asked to show.
class FakeReaderController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString familyKey MEMBER familyKey NOTIFY argsChanged)
    // The screen's actions and navigation are parts of its own; this one stands in for both.
    Q_PROPERTY(QObject *actions READ self CONSTANT)
    Q_PROPERTY(QObject *navigation READ self CONSTANT)
public:
    QObject *self() { return this; }
    QString familyKey;
    QList<QList<int>> shown; // chapter, start, end, keepPlace
    int cleared = 0;
    QStringList actions;
    Q_INVOKABLE void showSearchHit(int chapterIdx, int start, int end, bool keepPlace)
    {
        shown.append({chapterIdx, start, end, keepPlace ? 1 : 0});
    }
    Q_INVOKABLE void clearSearchMark() { ++cleared; }
    Q_INVOKABLE bool runAction(const QString &action)
    {
        actions << action;
        return true;
    }

signals:
    void argsChanged();
};

} // namespace

TEST(BookSearchHitBar, StepsThroughTheHitsWithWrapAroundAndClosesWithoutLosingThem)
{
    ScreenFixture f;
    FakeReaderController reader;
    BookSearchHitBarModel bar;
    bar.setController(&reader);
    EXPECT_FALSE(bar.shown());
    reader.familyKey = QStringLiteral("src:n1");
    emit reader.argsChanged(); // the screen has its novel

    const std::shared_ptr<BookSearchSession> session = BookSearchSessions::instance().hold("src:n1");
    const QList<SearchHit> hits = {{0, 5, 8, "a", 0, 1}, {2, 10, 14, "b", 0, 1}, {3, 1, 2, "c", 0, 1}};
    session->adopt(false, 4, hits, "needle");
    EXPECT_FALSE(bar.shown()); // nothing picked yet
    session->select(0);
    ASSERT_TRUE(bar.shown());
    EXPECT_EQ(bar.query(), QStringLiteral("needle"));
    EXPECT_EQ(bar.count(), 3);

    bar.prev(); // from the first to the last
    EXPECT_EQ(bar.index(), 2);
    bar.next();
    bar.next();
    EXPECT_EQ(bar.index(), 1);
    EXPECT_EQ(reader.shown, (QList<QList<int>>{{3, 1, 2, 0}, {0, 5, 8, 0}, {2, 10, 14, 0}}));

    bar.showAll();
    EXPECT_EQ(reader.actions, QStringList{"search"});
    bar.close();
    EXPECT_FALSE(bar.shown());
    EXPECT_EQ(reader.cleared, 1);
    EXPECT_EQ(session->hits().size(), 3); // the list stays for the search reopened
    EXPECT_EQ(session->selected(), 1);

    // One hit: nothing to step to.
    session->adopt(false, 4, {hits[0]}, "rare");
    session->select(0);
    bar.next();
    EXPECT_EQ(reader.shown.size(), 3);
    BookSearchSessions::instance().releaseHeld();
}

#include "book_search_screen_test.moc"
