/*
 * Checks the rows the chapter drawer model produces: group headers, chapters, placeholders and
 * book contents, with their titles, read, download and note marks. Most tests hand a list straight
 * to the model; the loading ones install a coroutine as the model's static list source, call
 * load() and run the event loop so the result can arrive. The last test goes through a real
 * database instead. List source, hooks, language and sort order live in shared objects that
 * outlast a test, so tests that change them put them back before they end.
 */
#include "core/config/preference_store.h"
#include "core/state/app_scope.h"
#include "features/novel/seams/reader_chapter_marks.h"
#include "features/reader/screen/chapter_drawer_model.h"
#include "features/reader/screen/displayed_text.h"
#include "features/reader/screen/reader_screen_seams.h"
#include "core/database/app_database.h"
#include "core/database/database_service.h"
#include "core/storage/app_paths.h"
#include "l10n/localizations.h"
#include "support/run_task.h"
#include "support/temp_data_dir.h"
#include "support/wait_until.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// The list servedList hands out. It is read again at each request, so a test can edit an entry and
// have the model fetch the new state.
QList<ChapterInfo> g_list;
// The key is ignored: whichever family asks gets g_list. It completes without suspending.
QCoro::Task<QList<ChapterInfo>> servedList(QString)
{
    QList<ChapterInfo> out;
    for (const ChapterInfo &c : g_list)
        out.append(c);
    co_return out;
}

class ChapterDrawerTest : public ::testing::Test
{
protected:
    QList<ChapterInfo> chapters(int n)
    {
        QList<ChapterInfo> out;
        // The pattern gives each test known odd ones: indexes 3, 10, 17 and so on get a title of
        // spaces only, and even indexes are downloaded. Index 3 is therefore blank and not
        // downloaded, index 0 is "Named 1" and downloaded.
        for (int i = 0; i < n; ++i)
            out.append({i, i % 7 == 3 ? QStringLiteral("  ") : QStringLiteral("Named %1").arg(i + 1), i % 2 == 0});
        return out;
    }
    // Starts loading the list of a family key, with the given open chapter and chapter count.
    static void startLoad(ChapterDrawerModel &m, const QString &key, int current, int count)
    {
        // Key, open chapter and count are in place before load(), so the result arrives at a model
        // that already knows which group to open.
        m.setFamilyKey(key);
        m.setCurrentIndex(current);
        m.setChapterCount(count);
        m.load();
    }
    // The row kinds from top to bottom, for comparing the shape of the list without its titles.
    QStringList kinds(const ChapterDrawerModel &m)
    {
        QStringList out;
        for (int r = 0; r < m.rowCount(); ++r)
            out << m.rowAt(r).value("kind").toString();
        return out;
    }

    // Members are destroyed in reverse order, so the data directory outlives the scope declared
    // after it.
    TempDataDir m_data;
    ScopedAppScope m_scope;
};

TEST_F(ChapterDrawerTest, GroupsOfAHundredWithTheCurrentOneOpen)
{
    ChapterDrawerModel m;
    // Index 100 is the 101st chapter and falls into the second group (100 / 100 = 1), the one that
    // starts open; the first shows its header only.
    m.setCurrentIndex(100);
    m.setChapterCount(101);
    m.setChapters(chapters(101));
    EXPECT_EQ(m.groupCount(), 2);
    ASSERT_EQ(m.rowCount(), 3); // header, header, the one row of the open second group
    EXPECT_EQ(m.rowAt(0).value("title").toString(), "Ch 1 \u2013 100");
    EXPECT_EQ(m.rowAt(1).value("title").toString(), "Ch 101 \u2013 101");
    EXPECT_TRUE(m.rowAt(2).value("current").toBool());
    EXPECT_EQ(m.currentRow(), 2);

    // Opening the first group keeps the second open: 2 headers + 100 chapters + 1 chapter = 103
    // rows. Row 0 is now a header, so index n of the first group sits at row n + 1.
    m.toggleGroup(0);
    ASSERT_EQ(m.rowCount(), 103);
    // Blank titles fall back to the number; earlier chapters count as read, unless overridden.
    EXPECT_EQ(m.rowAt(4).value("title").toString(), "Chapter 4");
    EXPECT_EQ(m.rowAt(1).value("title").toString(), "Named 1");
    EXPECT_TRUE(m.rowAt(1).value("read").toBool());
    EXPECT_TRUE(m.rowAt(1).value("downloaded").toBool());
    // An override wins in both directions: index 0 lies before the current chapter yet turns
    // unread, and the current chapter itself turns read.
    m.setReadOverrides({{0, false}, {100, true}});
    EXPECT_FALSE(m.rowAt(1).value("read").toBool());
    EXPECT_TRUE(m.rowAt(m.currentRow()).value("read").toBool());

    // A change of the program's language rewords the headers and the numbered titles of a list already shown.
    CurrentLocalizations::instance().setChosenLanguage(QStringLiteral("de"));
    EXPECT_EQ(m.rowAt(0).value("title").toString(), "Kap. 1 \u2013 100");
    EXPECT_EQ(m.rowAt(4).value("title").toString(), "Kapitel 4");
    // The chosen language belongs to a shared instance, so it is put back here; the titles must
    // follow this change too.
    CurrentLocalizations::instance().setChosenLanguage(QString());
    EXPECT_EQ(m.rowAt(4).value("title").toString(), "Chapter 4");
}

// The drawer shows the work's stored marks as they change: a chapter a jump went over is marked unread there, so
// it shows no check mark for lying before the current chapter.
TEST_F(ChapterDrawerTest, StoredMarksDecideWhatShowsAsRead)
{
    // Stands in for the stored marks. It hands the model's callback out to the test, which then
    // plays the part of the store by calling it.
    struct Marks : ReaderChapterMarks {
        std::function<void(const QMap<int, bool> &)> *sink;
        std::unique_ptr<QObject> watchMarks(const QString &key, std::function<void(const QMap<int, bool> &)> changed) override
        {
            EXPECT_EQ(key, "book:b");
            *sink = std::move(changed);
            return std::make_unique<QObject>();
        }
    };
    std::function<void(const QMap<int, bool> &)> changed;
    auto marks = std::make_unique<Marks>();
    // The sink has to be set before the next line moves the object into the scope.
    marks->sink = &changed;
    m_scope.scope().set<ReaderChapterMarks>(std::move(marks));

    ChapterDrawerModel m;
    m.setFamilyKey("book:b");
    // With chapter 8 open, indexes 0 to 7 would count as read by position alone, so each false
    // below can only come from a stored mark.
    m.setCurrentIndex(8);
    m.setChapterCount(12);
    m.setChapters(chapters(12));
    ASSERT_TRUE(changed);
    changed({{0, true}, {1, false}, {2, false}, {7, false}});
    // Searches by chapter index because header rows shift the row numbers. A missing row is
    // reported as a failure, so the false returned then can't pass for an unread chapter.
    const auto readAt = [&](int idx) {
        for (int r = 0; r < m.rowCount(); ++r)
            if (m.rowAt(r).value("kind").toString() == "chapter" && m.rowAt(r).value("chapterIdx").toInt() == idx)
                return m.rowAt(r).value("read").toBool();
        ADD_FAILURE() << "no row " << idx;
        return false;
    };
    EXPECT_TRUE(readAt(0));
    EXPECT_FALSE(readAt(1));
    EXPECT_FALSE(readAt(7));
    EXPECT_TRUE(readAt(3)) << "an unmarked chapter before the current one still counts as read";
    // A later call of the same callback must reach the rows already built: index 1 goes from an
    // explicit false to true.
    changed({{0, true}, {1, true}});
    EXPECT_TRUE(readAt(1));
}

// The sort order is one shared setting: toggling it in the drawer stores it, and toggling it
// elsewhere reorders the drawer.
TEST_F(ChapterDrawerTest, DescendingOrderIsSharedAndStored)
{
    ChapterDrawerModel m;
    m.setCurrentIndex(230);
    m.setChapterCount(250);
    // The list is empty but the count is 250, so the rows are made from the count and titled by
    // number.
    m.setChapters({});
    m.toggleSort();
    EXPECT_TRUE(m.descending());
    EXPECT_EQ(AppScope::instance().prefs().getBool("chapter_sort_desc"), true);
    EXPECT_EQ(kinds(m).mid(0, 2), (QStringList{"header", "chapter"}));
    // Index 230 opens the group of 201 to 250. Descending, its header is row 0 and its 50 chapters
    // are rows 1 to 50, which puts the two closed headers at rows 51 and 52.
    EXPECT_EQ(m.rowAt(0).value("title").toString(), "Ch 250 \u2013 201");
    EXPECT_EQ(m.rowAt(1).value("title").toString(), "Chapter 250");
    EXPECT_EQ(m.rowAt(51).value("title").toString(), "Ch 200 \u2013 101");
    EXPECT_EQ(m.rowAt(52).value("title").toString(), "Ch 100 \u2013 1");

    // The novel page's toggle re-sorts the open drawer.
    ChapterSortDescNotifier::instance().toggle();
    // This second toggle also returns the shared order to ascending for the tests that follow.
    EXPECT_EQ(m.rowAt(0).value("title").toString(), "Ch 1 \u2013 100");
}

// The speech player's chapter sheet lists what the chapter list gives, as it gives it: no group headers, no
// placeholders, no numbers the list leaves out, the list's own order whatever the drawer's sort.
TEST_F(ChapterDrawerTest, APlainListIsTheChapterListAsGiven)
{
    ChapterDrawerModel m;
    m.setPlainList(true);
    m.setCurrentIndex(2);
    m.setChapterCount(8);
    // The count of 8 is known, yet a plain list shows no placeholders while it waits.
    EXPECT_EQ(m.status(), "loading");
    EXPECT_EQ(m.rowCount(), 0);

    ChapterSortDescNotifier::instance().setDescending(true);
    // The list has gaps, so row and chapter index differ: chapter 2 is at row 1, and indexes 1 and
    // 3 have no row at all.
    m.setChapters({{0, "Zero", true}, {2, "", false}, {4, "Four", true}});
    EXPECT_EQ(m.status(), "data");
    EXPECT_EQ(kinds(m), (QStringList{"chapter", "chapter", "chapter"}));
    QStringList titles;
    QList<int> indexes;
    for (int r = 0; r < m.rowCount(); ++r) {
        titles << m.rowAt(r).value("title").toString();
        indexes << m.rowAt(r).value("chapterIdx").toInt();
    }
    EXPECT_EQ(titles, (QStringList{"Zero", "", "Four"})); // the sheet shows its own fallback for the empty one
    EXPECT_EQ(indexes, (QList<int>{0, 2, 4}));
    EXPECT_EQ(m.currentRow(), 1);
    EXPECT_TRUE(m.rowAt(1).value("current").toBool());
    m.setCurrentIndex(3);
    EXPECT_EQ(m.currentRow(), -1); // not listed: nothing is marked
    ChapterSortDescNotifier::instance().setDescending(false);

    // For a plain list an empty result is final, so the status is "data"; the grouped drawer
    // reports "fetching" for an empty list without a count.
    ChapterDrawerModel empty;
    empty.setPlainList(true);
    empty.setChapters({});
    EXPECT_EQ(empty.status(), "data");
    EXPECT_EQ(empty.rowCount(), 0);
}

// The placeholders follow the chapter count up to a limit, so 500 chapters still give 20 rows.
TEST_F(ChapterDrawerTest, LoadingShowsAtMostTwentyPlaceholdersAndEmptyListsFetch)
{
    ChapterDrawerModel m;
    m.setChapterCount(500);
    EXPECT_EQ(m.status(), "loading");
    EXPECT_EQ(m.rowCount(), 20);
    EXPECT_EQ(m.rowAt(0).value("kind").toString(), "placeholder");

    ChapterDrawerModel empty;
    empty.setChapters({});
    EXPECT_EQ(empty.status(), "fetching");
    EXPECT_EQ(empty.rowCount(), 0);
    // A count arriving after an empty list is enough to leave "fetching": 250 chapters make groups
    // of 100, 100 and 50.
    empty.setChapterCount(250);
    EXPECT_EQ(empty.status(), "data");
    EXPECT_EQ(empty.groupCount(), 3);
}

// When a book brings its own table of contents, its entries become the rows in place of groups and
// chapters.
TEST_F(ChapterDrawerTest, BookContentsReplaceTheList)
{
    ChapterDrawerModel m;
    m.setFamilyKey("book:b1");
    m.setCurrentIndex(1);
    m.setChapterCount(3);
    BookNav nav;
    // Entries one and two lie in section 0, three and four in section 1. The second and fourth
    // start at offsets 500 and 80 inside their section. With chapter 1 open, the current row is
    // the entry at the section's start, row 2, and not the deeper one at row 3.
    nav.toc = {{"One", 0, 0, 0}, {"One, later", 1, 0, 500}, {"Two", 0, 1, 0}, {"Two, deep", 5, 1, 80}};
    m.setBookNav(nav);
    m.setChapters(chapters(3));
    ASSERT_TRUE(m.bookContents());
    ASSERT_EQ(m.rowCount(), 4);
    EXPECT_EQ(m.currentRow(), 2);
    // The last entry goes in with 5 and comes out with depth 3: the shown depth is capped.
    EXPECT_EQ(m.rowAt(3).value("depth").toInt(), 3);
    EXPECT_TRUE(m.rowAt(0).value("read").toBool());
    EXPECT_FALSE(m.rowAt(1).value("read").toBool()); // an entry inside a section is never marked
    EXPECT_FALSE(m.rowAt(3).value("current").toBool());
}

// A finished download must change the marks without rebuilding the rows.
TEST_F(ChapterDrawerTest, ADownloadRefreshesOnlyTheMarksAndBooksHaveNoDownloadKey)
{
    g_list = chapters(150);
    ChapterDrawerModel::listSource() = servedList;
    ChapterDrawerModel m;
    startLoad(m, QStringLiteral("n1"), 120, 150);
    // The load's result is delivered through the event loop, so the rows are checked only after it
    // has run.
    QCoreApplication::processEvents();
    ASSERT_EQ(m.status(), "data");
    EXPECT_EQ(m.downloadKey(), "n1");
    const int rows = m.rowCount();
    // The open chapter is index 120, so the next row is index 121, which is odd and therefore
    // starts out not downloaded.
    const int row = m.currentRow() + 1; // chapter 122
    EXPECT_FALSE(m.rowAt(row).value("downloaded").toBool());

    // The spies are made after the first load, so they count only what the refresh itself emits.
    QSignalSpy reset(&m, &QAbstractItemModel::modelReset);
    QSignalSpy rebuilt(&m, &ChapterDrawerModel::rowsRebuilt);
    QSignalSpy changed(&m, &QAbstractItemModel::dataChanged);
    g_list[121].isDownloaded = true;
    m.refreshDownloads();
    QCoreApplication::processEvents();
    EXPECT_TRUE(m.rowAt(row).value("downloaded").toBool());
    EXPECT_EQ(m.rowCount(), rows);
    EXPECT_EQ(changed.size(), 1);
    EXPECT_TRUE(reset.isEmpty());
    EXPECT_TRUE(rebuilt.isEmpty());
    m.refreshDownloads(); // nothing new: no change reported
    QCoreApplication::processEvents();
    EXPECT_EQ(changed.size(), 1);

    m.setFamilyKey(QStringLiteral("book:b1"));
    EXPECT_EQ(m.downloadKey(), "");
    // The source is static and shared by all models, so it is cleared for the next test.
    ChapterDrawerModel::listSource() = nullptr;
}

TEST_F(ChapterDrawerTest, ChaptersWithANoteAreMarkedAndFollowNoteChanges)
{
    g_list = chapters(5);
    ChapterDrawerModel::listSource() = servedList;
    // The hook below captures this set by reference, so assigning to it changes the next answer.
    // The hook has to be removed before the set goes out of scope.
    QSet<int> noted{1, 3};
    auto &hooks = ReaderScreenHooks::instance();
    hooks.chapterNoteIndexesFor.install([&noted](const QString &key) -> QCoro::Task<QSet<int>> {
        co_return key == QStringLiteral("n1") ? noted : QSet<int>();
    });
    ChapterDrawerModel m;
    m.setFamilyKey(QStringLiteral("n1"));
    m.setChapterCount(5);
    m.load();
    QCoreApplication::processEvents();
    const auto markedRows = [&] {
        QList<int> out;
        for (int r = 0; r < m.rowCount(); ++r)
            if (m.rowAt(r).value("noted").toBool())
                out << m.rowAt(r).value("chapterIdx").toInt();
        return out;
    };
    EXPECT_EQ(markedRows(), (QList<int>{1, 3}));

    // The set already differs when the signal for another key is sent, so a model that refetched
    // on any key would show 4 here.
    noted = {4};
    emit hooks.chapterNotesChanged(QStringLiteral("other"));
    QCoreApplication::processEvents();
    EXPECT_EQ(markedRows(), (QList<int>{1, 3}));
    emit hooks.chapterNotesChanged(QStringLiteral("n1"));
    QCoreApplication::processEvents();
    EXPECT_EQ(markedRows(), (QList<int>{4}));
    hooks.chapterNoteIndexesFor.reset();
    ChapterDrawerModel::listSource() = nullptr;
}


// The open reader's translated titles are the ones listed, and a change to them retitles the rows in place; a
// drawer with no reader open lists the stored titles.
TEST_F(ChapterDrawerTest, TheOpenReadersTranslatedTitlesAreListed)
{
    g_list = chapters(5);
    ChapterDrawerModel::listSource() = servedList;
    struct Titles : ReaderTranslationView {
        QHash<int, QString> stored;
        // No value means there is no translation for that chapter, and the row keeps the title
        // from the list.
        std::optional<QString> storedTitleFor(int idx) const override
        {
            return stored.contains(idx) ? std::optional<QString>(stored.value(idx)) : std::nullopt;
        }
    };
    auto view = std::make_shared<Titles>();
    view->stored = {{1, QStringLiteral("Zweiter")}};
    auto &hooks = ReaderScreenHooks::instance();
    QStringList asked;
    // Records each key asked for, so the test can tell a view that was never requested from one
    // that had no titles.
    hooks.translationViewFor.install([&](const QString &key) -> std::shared_ptr<ReaderTranslationView> {
        asked << key;
        return view;
    });
    const auto titleOf = [](const ChapterDrawerModel &m, int idx) {
        for (int r = 0; r < m.rowCount(); ++r)
            if (m.rowAt(r).value("kind").toString() == "chapter" && m.rowAt(r).value("chapterIdx").toInt() == idx)
                return m.rowAt(r).value("title").toString();
        return QString();
    };

    ChapterDrawerModel closed;
    closed.setFamilyKey(QStringLiteral("n1"));
    closed.setChapterCount(5);
    closed.load();
    QCoreApplication::processEvents();
    EXPECT_EQ(titleOf(closed, 1), "Named 2") << "no reader open: the stored titles";
    EXPECT_TRUE(asked.isEmpty());

    // Only from here on does a load ask for the translation view; the model above had the same key
    // and asked for nothing.
    hooks.setReaderActive(true);
    ChapterDrawerModel m;
    m.setFamilyKey(QStringLiteral("n1"));
    m.setChapterCount(5);
    m.load();
    QCoreApplication::processEvents();
    EXPECT_EQ(asked, QStringList{"n1"});
    EXPECT_EQ(titleOf(m, 1), "Zweiter");
    EXPECT_EQ(titleOf(m, 2), "Named 3");

    QSignalSpy reset(&m, &QAbstractItemModel::modelReset);
    QSignalSpy retitled(&m, &QAbstractItemModel::dataChanged);
    // Chapter 1 loses its translation and chapter 2 gains one, so exactly two rows change, each
    // with its own dataChanged.
    view->stored = {{2, QStringLiteral("Dritter")}};
    emit hooks.textViewsChanged();
    EXPECT_EQ(titleOf(m, 1), "Named 2");
    EXPECT_EQ(titleOf(m, 2), "Dritter");
    EXPECT_EQ(retitled.count(), 2);
    EXPECT_EQ(reset.count(), 0) << "the rows and the scroll position stay";

    // An imported book's contents are never translated.
    asked.clear();
    ChapterDrawerModel book;
    book.setFamilyKey(QStringLiteral("book:b"));
    book.load();
    QCoreApplication::processEvents();
    EXPECT_TRUE(asked.isEmpty());

    hooks.setReaderActive(false);
    hooks.translationViewFor.reset();
    ChapterDrawerModel::listSource() = nullptr;
}

} // namespace

// Without a list of its own the drawer shows the reader's chapter list: a novel's stored rows as they are, with
// their stored marks, also for a novel whose pages were cut on this device and whose novels row (with the
// chapter count the service list would be built from) is missing, where the service list is empty.
TEST_F(ChapterDrawerTest, TheDefaultListIsTheStoredRows)
{
    // The paths are reset before the database is opened.
    AppPaths::resetForTests();
    runTask(DatabaseService::instance().init());
    AppDatabase &db = DatabaseService::instance().db();
    // Only chapters rows are inserted. Index 1 is left out and index 2 has a custom title with
    // spaces around it.
    runTask(db.execute(QStringLiteral("INSERT INTO chapters (novel_key, idx, title, custom_title, content_path, is_downloaded, "
                                      "cached_at, source_chapter_url) VALUES ('site:cut', 0, 'Opening', NULL, 'a', 1, 0, "
                                      "'https://example.org/1'), ('site:cut', 2, 'Third', ' Renamed ', '', 0, 0, NULL)")));
    ChapterDrawerModel::listSource() = nullptr;
    ChapterDrawerModel m;
    startLoad(m, QStringLiteral("site:cut"), 0, 3);
    // The rows come from the database, so the test waits for the status to change instead of
    // running the event loop once.
    settleUntil([&] { return m.status() != "loading"; });
    ASSERT_EQ(m.status(), "data");
    QStringList titles;
    QList<bool> marks;
    for (int r = 0; r < m.rowCount(); ++r) {
        if (m.rowAt(r).value("kind").toString() != QLatin1String("chapter"))
            continue;
        titles << m.rowAt(r).value("title").toString();
        marks << m.rowAt(r).value("downloaded").toBool();
    }
    // The count of 3 fills the gap at index 1 with a numbered title, and the custom title,
    // trimmed, wins over "Third". The filled row counts as not downloaded.
    EXPECT_EQ(titles, (QStringList{"Opening", "Chapter 2", "Renamed"}));
    EXPECT_EQ(marks, (QList<bool>{true, false, false}));
    runTask(DatabaseService::instance().closeForExit());
}
