// The hit bar as the reader screen loads it: stepping by its buttons, and with VELMORA_BOOK_SEARCH_SHOTS_DIR set,
// screenshots at three widths in the sepia and dark reader themes (run under xvfb-run).
#include "core/database/database_service.h"
#include "core/storage/app_paths.h"
#include "core/theme/theme_qml.h"
#include "features/book_search/data/book_search.h"
#include "features/book_search/presentation/book_search_qml.h"
#include "features/reader/presentation/providers/reader_prefs_notifier.h"
#include "features/reader/presentation/sheets/reader_settings_sheet_model.h"
#include "features/reader/presentation/sheets/reader_sheets_qml.h"
#include "features/reader/screen/reader_screen_seams.h"
#include "l10n/localizations.h"
#include "shared/navigation/navigation_requests.h"
#include "shared/components/ui_switches.h"
#include "support/database_closer.h"
#include "support/find_named.h"
#include "support/qml_fixture.h"
#include "support/quick_items.h"
#include "support/reader_sheet_fill.h"
#include "support/run_task.h"
#include "support/shot_directory.h"
#include "support/wait_until.h"

#include <QPointer>
#include <QQuickWindow>
#include <QTest>
#include <algorithm>
#include <functional>

namespace {

// What the bar asks of the reader: the novel, and the hits to show.
class HitBarReader : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString familyKey MEMBER familyKey CONSTANT)
    // The screen's actions and navigation are parts of its own; this one stands in for both.
    Q_PROPERTY(QObject *actions READ self CONSTANT)
    Q_PROPERTY(QObject *navigation READ self CONSTANT)
public:
    QObject *self() { return this; }
    QString familyKey = QStringLiteral("src:veyl");
    QList<int> starts;
    Q_INVOKABLE void showSearchHit(int, int start, int, bool) { starts << start; }
    Q_INVOKABLE void clearSearchMark() {}
    Q_INVOKABLE bool runAction(const QString &) { return true; }
};

class HitBarView : public QmlFixture
{
protected:
    void registerModules() override
    {
        registerThemeQml();
        registerL10nQml();
        registerComponentsQml();
        registerReaderSheetsQml();
        registerBookSearchQml();
    }
    void SetUp() override
    {
        QmlFixture::SetUp();
        AppPaths::resetForTests();
        runTask(DatabaseService::instance().init());
        runTask(ReaderPrefsNotifier::instance().whenLoaded());
        UiSwitches::instance().setAnimationsDisabled(true);
        session = BookSearchSessions::instance().hold(reader.familyKey);
    }
    void TearDown() override
    {
        BookSearchSessions::instance().releaseHeld();
        session.reset();
        QmlFixture::TearDown();
        closeAppDatabase();
    }
    QQuickWindow *show(int width)
    {
        auto *window = qobject_cast<QQuickWindow *>(loadObject(
            "import QtQuick\nimport Velmora.BookSearch\n"
            "Window { width: " + QByteArray::number(width) + "; height: 120; visible: true; color: '#8a8a8a'\n"
            "  property alias bar: bar\n"
            "  BookSearchHitBar { id: bar; width: Math.min(480, parent.width - 32); x: (parent.width - width) / 2; y: 32 }\n"
            "}"));
        EXPECT_TRUE(window);
        if (window) {
            window->property("bar").value<QObject *>()->setProperty("controller", QVariant::fromValue<QObject *>(&reader));
            EXPECT_TRUE(QTest::qWaitForWindowExposed(window, kPatienceMs));
        }
        return window;
    }
    // The search page over a plain window, as a door opens it; `result` holds what it closed with.
    QQuickWindow *showPage(bool canDownload, const QByteArray &moreOptions = {})
    {
        auto *window = qobject_cast<QQuickWindow *>(loadObject(
            "import QtQuick\nimport Velmora.BookSearch\n"
            "Window { id: w; width: 800; height: 700; visible: true\n"
            "  property var result: 'open'\n"
            "  Component.onCompleted: BookSearchSheets.showBookSearch(contentItem, 'src:veyl', 5,"
            " { canDownload: " + QByteArray(canDownload ? "true" : "false") + (moreOptions.isEmpty() ? "" : ", " + moreOptions)
            + " }).finished.connect(r => w.result = r)\n"
            "}"));
        EXPECT_TRUE(window);
        if (window)
            EXPECT_TRUE(QTest::qWaitForWindowExposed(window, kPatienceMs));
        return window;
    }
    static void click(QQuickItem *item)
    {
        ASSERT_TRUE(item);
        QTest::mouseClick(item->window(), Qt::LeftButton, {}, item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    }
    HitBarReader reader;
    std::shared_ptr<BookSearchSession> session;
};

} // namespace

TEST_F(HitBarView, ShowsThePickedHitAndStepsByItsButtons)
{
    QQuickWindow *window = show(800);
    ASSERT_TRUE(window);
    EXPECT_FALSE(waitForShownItem(window, "searchHitBar", 200)); // no hit picked
    session->adopt(false, 12, {{0, 4, 9, "a", 0, 1}, {1, 40, 45, "b", 0, 1}}, "ferry");
    session->select(0);
    QQuickItem *position = waitForShownItem(window, "hitBarPosition");
    ASSERT_TRUE(position);
    EXPECT_EQ(position->property("text").toString(), QString::fromUtf8("“ferry” · 1 of 2"));
    click(waitForShownItem(window, "hitBarNext"));
    EXPECT_EQ(reader.starts, QList<int>{40});
    EXPECT_EQ(position->property("text").toString(), QString::fromUtf8("“ferry” · 2 of 2"));
    click(waitForShownItem(window, "hitBarClose"));
    EXPECT_TRUE(waitUntil([&] { return !shownOnScreen(position); }));

    // One hit: both chevrons off.
    session->adopt(false, 12, {{0, 4, 9, "a", 0, 1}}, "rare");
    session->select(0);
    ASSERT_TRUE(waitForShownItem(window, "hitBarPosition"));
    EXPECT_FALSE(waitForShownItem(window, "hitBarNext")->isEnabled());
    EXPECT_FALSE(waitForShownItem(window, "hitBarPrev")->isEnabled());
}

// The search is a page over the whole window. An outside look-up with nothing typed says so on the page's own
// bar; Escape closes the page without a result.
TEST_F(HitBarView, TheSearchPageCoversTheWindowAsksForAQueryOnItsOwnBarAndClosesOnEscape)
{
    QQuickWindow *window = showPage(false);
    ASSERT_TRUE(window);
    QQuickItem *field = waitForShownItem(window, "bookSearchField");
    ASSERT_TRUE(field);
    QQuickItem *page = field;
    while (page->parentItem() && page->parentItem() != window->contentItem() && !page->property("sheetPopup").isValid())
        page = page->parentItem();
    EXPECT_NEAR(page->height(), window->height(), 1) << "a page, not a sheet";
    click(waitForShownItem(window, "bookSearchTab1")); // Web
    QQuickItem *notice = waitForShownItem(window, "bookSearchNotice");
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->property("message").toString(), QStringLiteral("Type something to search for first"));
    EXPECT_TRUE(field->hasActiveFocus());
    QTest::keyClick(window, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return window->property("result").toString() != QStringLiteral("open"); }));
    EXPECT_TRUE(window->property("result").isNull());
}

// Over an AI translation the idle page says that the search looks in the original text, under the recent queries.
TEST_F(HitBarView, TheOriginalTextNoteComesAfterTheRecentQueries)
{
    QQuickWindow *window = showPage(false, "initialQuery: 'ferry', showingTranslation: true");
    ASSERT_TRUE(window);
    click(waitForShownItem(window, "bookSearchClear"));
    // Both found by what they show: the remembered query's row and the note.
    const auto shownText = [&](const QString &text) {
        QQuickItem *found = nullptr;
        const std::function<void(QQuickItem *)> visit = [&](QQuickItem *item) {
            if (!found && item->property("text").toString() == text && shownOnScreen(item))
                found = item;
            for (QQuickItem *child : item->childItems())
                visit(child);
        };
        visit(window->contentItem());
        return found;
    };
    QQuickItem *row = nullptr;
    QQuickItem *note = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        row = shownText(QStringLiteral("ferry"));
        note = shownText(QStringLiteral("You're reading an AI translation. Search looks in the original text."));
        return row && note;
    }));
    EXPECT_GE(note->mapToScene(QPointF(0, 0)).y(), row->mapToScene(QPointF(0, row->height())).y() - 1)
        << "the note follows the recent rows";
}

// The Translate tab opens the translation sheet for the query over the page, which stays open beneath it.
TEST_F(HitBarView, TheTranslateTabKeepsTheSearchPageUnderTheTranslationSheet)
{
    QStringList asked;
    ReaderScreenHooks::instance().setActionHandler(QStringLiteral("selectionTranslate"),
                                                   [&](const QVariantMap &c) { asked << c.value("text").toString(); });
    QQuickWindow *window = showPage(false, "initialQuery: '  ferry  '");
    ASSERT_TRUE(window);
    ASSERT_TRUE(waitForShownItem(window, "bookSearchField"));
    click(waitForShownItem(window, "bookSearchTab3")); // Translate
    EXPECT_EQ(asked, QStringList{QStringLiteral("ferry")});
    QTest::qWait(200);
    EXPECT_EQ(window->property("result").toString(), QStringLiteral("open")) << "the page stays";
    EXPECT_TRUE(waitForShownItem(window, "bookSearchField"));
    ReaderScreenHooks::instance().setActionHandler(QStringLiteral("selectionTranslate"), {});
}

// Web and Wikipedia open the in-app browser over the page: the page steps aside without closing and is there
// again, with its query, once the browser is closed and the page it was opened from shows again.
TEST_F(HitBarView, TheWebTabsComeBackToTheSearchPageWhenTheBrowserCloses)
{
    NavigationRequests &navigation = NavigationRequests::instance();
    navigation.setCurrentLocation(QStringLiteral("/reader?key=veyl"));
    for (const char *tab : {"bookSearchTab1", "bookSearchTab2"}) {
        QStringList pushed;
        const QMetaObject::Connection watch = QObject::connect(&navigation, &NavigationRequests::pushOnRootRequested,
                                                               [&](const QString &location) {
                                                                   pushed << location;
                                                                   navigation.setCurrentLocation(location); // as the router does
                                                               });
        QQuickWindow *window = showPage(false, "initialQuery: 'ferry'");
        ASSERT_TRUE(window);
        QQuickItem *field = waitForShownItem(window, "bookSearchField");
        ASSERT_TRUE(field);
        click(waitForShownItem(window, tab));
        QObject::disconnect(watch);
        ASSERT_EQ(pushed.size(), 1) << tab;
        EXPECT_TRUE(pushed.first().startsWith(QStringLiteral("/discover/browser?"))) << pushed.first().toStdString();
        QTest::qWait(100);
        EXPECT_EQ(window->property("result").toString(), QStringLiteral("open")) << tab << ": the page did not close";
        EXPECT_TRUE(waitUntil([&] { return !field->isVisible(); })) << tab << ": the page steps aside under the browser";
        navigation.setCurrentLocation(QStringLiteral("/reader?key=veyl"));
        ASSERT_TRUE(waitUntil([&] { return field->isVisible(); })) << tab << ": the page is back";
        EXPECT_EQ(field->property("text").toString(), QStringLiteral("ferry"));
        QTest::keyClick(window, Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] { return window->property("result").toString() != QStringLiteral("open"); }));
        EXPECT_TRUE(window->property("result").isNull()) << "Escape still closes it without a result";
        window->close();
    }
}

// Chapters not downloaded were not searched: over the reader the footer offers to download them, and the page
// closes asking for it.
TEST_F(HitBarView, TheSearchPageOffersToDownloadWhatWasNotSearched)
{
    session->adopt(false, 3, {{0, 4, 9, "a ferry b", 2, 7}}, "ferry");
    for (const bool canDownload : {false, true}) {
        QQuickWindow *window = showPage(canDownload);
        ASSERT_TRUE(window);
        ASSERT_TRUE(waitForShownItem(window, "bookSearchHits"));
        QQuickItem *download = waitForShownItem(window, "bookSearchDownload", canDownload ? kPatienceMs : 300);
        if (!canDownload) {
            EXPECT_FALSE(download);
            window->close();
            continue;
        }
        click(download);
        ASSERT_TRUE(waitUntil([&] { return window->property("result").toMap().value("download").toBool(); }));
    }
}

// Opened from the novel page, the search outlives its page: the reader opened at the pick finds the same hits
// with the picked one selected and its bar on.
TEST_F(HitBarView, APickFromTheNovelPageKeepsTheSearchForTheReadersBar)
{
    BookSearchSessions::instance().releaseHeld();
    session.reset();
    std::weak_ptr<BookSearchSession> watched;
    {
        // What the page's own model holds while it is open.
        const std::shared_ptr<BookSearchSession> live = BookSearchSessions::instance().acquire(reader.familyKey);
        watched = live;
        live->adopt(false, 3, {{0, 4, 9, "a ferry b", 2, 7}, {2, 40, 45, "c ferry d", 2, 7}}, "ferry");
        auto *window = qobject_cast<QQuickWindow *>(loadObject(
            "import QtQuick\n"
            "Window { width: 800; height: 700; visible: true\n"
            "  Component.onCompleted: {\n"
            "    const door = Qt.createComponent('qrc:/qt/qml/Velmora/BookSearch/BookSearchDoor.qml')"
            ".createObject(contentItem, { objectName: 'searchDoor', novelKey: 'src:veyl', chapterCount: 3 })\n"
            "    door.open()\n  }\n}"));
        ASSERT_TRUE(window);
        QQuickItem *list = waitForShownItem(window, "bookSearchHits");
        ASSERT_TRUE(list);
        auto *rows = list->property("contentItem").value<QQuickItem *>();
        ASSERT_TRUE(rows);
        QQuickItem *second = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            QList<QQuickItem *> shown;
            for (QQuickItem *row : rows->childItems())
                if (row->inherits("QQuickItemDelegate") && shownOnScreen(row))
                    shown << row;
            std::sort(shown.begin(), shown.end(), [](QQuickItem *a, QQuickItem *b) { return a->y() < b->y(); });
            second = shown.size() == 2 ? shown.at(1) : nullptr;
            return second != nullptr;
        }));
        QTest::qWait(300); // the page has finished sliding in
        QPointer<QQuickItem> page(list);
        click(second);
        // The door goes once the page has answered; the page itself goes with its popup.
        ASSERT_TRUE(waitUntil([&] { return !findNamed(window->contentItem(), "searchDoor"); }));
        const bool gone = waitUntil([&] { return page.isNull(); }, 3000);
        ASSERT_TRUE(gone) << "page shown " << (page ? shownOnScreen(page) : false);
    }
    QTest::qWait(50);
    ASSERT_FALSE(watched.expired()) << "the search went with its page";
    const std::shared_ptr<BookSearchSession> kept = watched.lock();
    EXPECT_TRUE(kept->barVisible());
    EXPECT_EQ(kept->selected(), std::optional<int>(1));
    EXPECT_EQ(kept->hits().size(), 2);
}

// Opened from the reader, the search page is in the reader's sheet colours and takes a new reader theme (one
// following the system look, say) while it is open, its fill and its content alike.
TEST_F(HitBarView, TheSearchPageFromTheReaderTakesANewReaderThemeWhileOpen)
{
    const QColor light = useReaderTheme("light");
    auto *window = qobject_cast<QQuickWindow *>(loadObject("import QtQuick\nWindow { width: 800; height: 700; visible: true }"));
    ASSERT_TRUE(window && QTest::qWaitForWindowExposed(window, kPatienceMs));
    openBookSearchSheet(window->contentItem(), qmlEngine(window), QStringLiteral("src:veyl"), 5, QString(), false,
                        readerSheetColorsNow(), [](const QVariantMap &) {}, false);
    QQuickItem *field = waitForShownItem(window, "bookSearchField");
    ASSERT_TRUE(field);
    QObject *page = sheetShowing(field);
    ASSERT_TRUE(page);
    QQuickItem *content = field;
    while (content && !content->property("readerColors").isValid())
        content = content->parentItem();
    ASSERT_TRUE(content);
    const auto contentBg = [&] { return content->property("c").toMap().value("bg").value<QColor>(); };
    EXPECT_EQ(contentBg(), light);
    EXPECT_TRUE(fillFollowsTheReaderTheme(page, light));
    EXPECT_EQ(contentBg(), useReaderTheme("dark"));
}

TEST_F(HitBarView, Screenshots)
{
    if (!qEnvironmentVariableIsSet("VELMORA_BOOK_SEARCH_SHOTS_DIR"))
        GTEST_SKIP() << "VELMORA_BOOK_SEARCH_SHOTS_DIR not set";
    const QString dir = shotDirectory("VELMORA_BOOK_SEARCH_SHOTS_DIR", QStringLiteral("book-search-shots"));
    QList<SearchHit> hits;
    for (int i = 0; i < 12; ++i)
        hits.append({i, 10 * i, 10 * i + 5, "x", 0, 1});
    session->adopt(false, 12, hits, QStringLiteral("the ferryman of the northern crossing"));
    session->select(3);
    for (const char *theme : {"sepia", "dark"}) {
        runTask(ReaderPrefsNotifier::instance().updatePrefs([theme](const ReaderPrefs &p) {
            ReaderPrefs next = p;
            next.theme = QString::fromLatin1(theme);
            return next;
        }));
        for (int width : {420, 800, 1400}) {
            QQuickWindow *window = show(width);
            ASSERT_TRUE(waitForShownItem(window, "searchHitBar"));
            QTest::qWait(200);
            saveShot(*window, QStringLiteral("%1/hitbar-%2-%3.png").arg(dir).arg(width).arg(theme));
            window->close();
        }
    }
}

#include "book_search_hit_bar_view_test.moc"

// A reader opened at the search's selected hit asks for that hit's end to mark it; any other place is no hit.
TEST_F(HitBarView, TheSelectedHitIsNamedToAReaderOpenedAtItsStart)
{
    installBookSearch();
    ReaderScreenHooks &hooks = ReaderScreenHooks::instance();
    ASSERT_TRUE(bool(hooks.selectedSearchHitEnd));
    const QString key = reader.familyKey;
    EXPECT_EQ(hooks.selectedSearchHitEnd(key, 1, 40), std::nullopt) << "nothing selected yet";
    session->adopt(false, 12, {{0, 4, 9, "a", 0, 1}, {1, 40, 45, "b", 0, 1}}, "ferry");
    session->select(1);
    for (const auto &[chapter, start, end] : std::vector<std::tuple<int, int, std::optional<int>>>{
             {1, 40, 45}, {1, 41, std::nullopt}, {0, 4, std::nullopt}, {2, 40, std::nullopt}})
        EXPECT_EQ(hooks.selectedSearchHitEnd(key, chapter, start), end) << chapter << " " << start;
    EXPECT_EQ(hooks.selectedSearchHitEnd(QStringLiteral("src:other"), 1, 40), std::nullopt);
    hooks.selectedSearchHitEnd.reset();
}
