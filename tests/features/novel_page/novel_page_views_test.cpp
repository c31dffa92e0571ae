// The novel page rendered at 420, 1000 × 800 and 1400 px in both palettes: one and two panes, the library pane,
// the chapter groups, the actions menu and the removal dialog. Fails on any QML warning. Pictures go to
// $VELMORA_NOVEL_PAGE_SHOTS (else "novel_page_shots" beside the test program).
#include "alternate_of.h"
#include "../novel_chapters/chapters_fixture.h"

#include "core/config/preference_store.h"
#include "core/database/app_database_jobs.h"
#include "core/theme/theme_mode.h"
#include "features/byo/domain/client_fetch.h"
#include "features/downloads/presentation/downloads_presentation.h"
#include "features/library/presentation/library_qml.h"
#include "features/library/presentation/providers/pending_novel_removals.h"
#include "features/novel/chapters/presentation/novel_chapters_qml.h"
#include "features/novel/meta/presentation/novel_meta_qml.h"
#include "features/novel/page/data/novel_quick_links.h"
#include "features/novel/page/presentation/novel_detail_state.h"
#include "features/novel/page/presentation/novel_page_doors.h"
#include "shared/components/app_notices.h"
#include "shared/components/ui_switches.h"
#include "support/design_system_qml.h"
#include "support/fake_api_server.h"
#include "support/message_collector.h"
#include "support/quick_clicks.h"
#include "support/quick_items.h"
#include "support/shared_client_setup.h"
#include "support/shot_directory.h"
#include "support/wait_until.h"
#include "l10n/localizations.h"

#include <QFont>
#include <QJsonArray>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// Declared at global scope, outside the unnamed namespaces: inside one the names would mean other
// functions with internal linkage, and the calls in SetUp would not link.
void qml_register_types_Velmora_Desktop();
void qml_register_types_Velmora_Novel_Page();

namespace {

// Returns the QML source of a whole window. The key is pasted between quotes as it stands, so it
// must hold no quote or backslash. windowQml("novel-1", true) gives args the object { novelKey:
// "novel-1", scrollToFirstNew: true }; the round brackets around it make QML read an object and
// not a block of statements.
QByteArray windowQml(const QByteArray &key, bool scrollToFirstNew = false)
{
    return R"(
import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.Novel.Page
import Velmora.Components
ApplicationWindow {
    color: AppColors.background
    NovelDetailScreen {
        objectName: "screen"
        anchors.fill: parent
        args: ({ novelKey: ")" + key + R"(", scrollToFirstNew: )" + (scrollToFirstNew ? "true" : "false") + R"( })
    }
    // The root window's notice host, as the application has it.
    AppSnackBar {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 96
    }
}
)";
}

// Comments and another source with more chapters, so the pictures show both quick links and a highlighted badge.
class ShownQuickLinks : public NovelQuickLinkSources
{
public:
    QCoro::Task<NovelCommentCount> commentCount(QString) override { co_return NovelCommentCount{12, true}; }
    QCoro::Task<QList<NovelAlternate>> alternates(QString) override
    {
        // SetUp gives novel-1 250 chapters, so the two figures fall on either side of that count:
        // 300 above it, 90 below it.
        co_return QList<NovelAlternate>{alternateOf(300, QStringLiteral("ok")), alternateOf(90, QStringLiteral("broken"))};
    }
};

// Fixture that fills the database and the fake server with two novels, "novel-1" for the full page
// and "local:welcome" for the sparse one, and fails a test that left a message behind. Tests load
// a page through showPage or showPageMenus and then work on the live QML objects, found by object
// name.
class NovelPageViewTest : public ChaptersFixture
{
protected:
    void SetUp() override
    {
        startSharedClientAgainst(m_api, {}, std::chrono::milliseconds(1500));
        // Both keys need routes, as a test may open either novel. The answers carry empty chapter
        // arrays, so the chapters that the tests count come from the rows inserted below and not
        // from the server.
        for (const char *key : {"novel-1", "local:welcome"}) {
            m_api.on("GET", QStringLiteral("/novels/%1/chapters").arg(QString::fromUtf8(key)), [](const FakeHttpRequest &) {
                return FakeHttpReply::json(QJsonObject{{"chapter_count", 0}, {"chapters", QJsonArray{}}});
            });
            m_api.on("GET", QStringLiteral("/novels/%1/chapter-listing").arg(QString::fromUtf8(key)), [](const FakeHttpRequest &) {
                return FakeHttpReply::json(QJsonObject{{"chapter_count", 250}, {"chapters", QJsonArray{}}});
            });
        }
        // Handed over before a page exists, so that the page finds these sources when it first
        // asks. The scope takes ownership.
        m_scope.scope().set<NovelQuickLinkSources>(std::make_unique<ShownQuickLinks>());
        // Doors are set through a static call and so outlive a single test; setting this one for
        // each test keeps the tests independent of their order.
        NovelPageDoors::setDoor(QStringLiteral("category"),
                                QUrl(QStringLiteral("qrc:/qt/qml/Velmora/Library/NovelCategoryDoor.qml")));
        // The QML modules have to be registered before an engine compiles windowQml, whose imports
        // would otherwise not resolve.
        registerDesignSystemQml();
        registerDownloadsQml();
        qml_register_types_Velmora_Desktop();
        registerLibraryQml();
        registerNovelChaptersQml();
        registerNovelMetaQml();
        qml_register_types_Velmora_Novel_Page();
        // Without animations sizes and pictures are final soon after a change. The switch belongs
        // to a shared instance, so a test that turns animations on has to turn them off again.
        UiSwitches::instance().setAnimationsDisabled(true);
        // The values are picked for the checks: nine tags pass the hero's limit of eight, the
        // synopsis is long enough to be cut, two new chapters light the badge, and 'reading' is
        // the status that the sheet must mark as present.
        addNovel("novel-1", 250,
                 "new_chapter_count = 2, status = 'completed', cover_url = '', "
                 "tags = '[\"Fantasy\",\"Slow burn\",\"Found family\",\"Magic\",\"Lanterns\",\"Sea\",\"Quiet\",\"Mystery\",\"Ninth\"]', "
                 "synopsis = 'On the windward cliffs of Veyl a keeper tends the lanterns that guide the night ships home. "
                 "When one lantern goes dark and will not be lit again, she follows its failing light down into the drowned "
                 "quarter of the old city, where the tide keeps the names of everyone it has taken and the sea asks for one more.', "
                 "source_url = 'https://site.example/novel/lantern', source_variants = '[\"web\",\"webplus\",\"ai\"]', "
                 "content_variant = 'webplus', reading_status = 'reading', author = 'Ada Veyl', title = 'The Lantern Keeper of Veyl'");
        // One transaction for the 250 inserts, so they are committed once and not one by one. idx
        // counts from 0 and the titles from 1: idx 104 is "The road to Veyl, part 105".
        runTask(db().run([](SqlConnection &conn) {
            conn.transaction([&] {
                for (int i = 0; i < 250; ++i)
                    conn.execute(QStringLiteral("INSERT INTO chapters (novel_key, idx, title, cached_at) VALUES ('novel-1', ?, ?, 100)"),
                                 {qint64(i), QStringLiteral("The road to Veyl, part %1").arg(i + 1)});
            });
        }));
        // Index 104 is the 105th chapter, hence the "Continue Ch.105" that a later test expects.
        // Chapter 110 is marked apart, beyond the reading position, so the read count cannot be
        // taken from the position alone.
        setReadingIndex("novel-1", 104);
        mark("novel-1", 110, true);
        addNovel("local:welcome", 3, "title = 'Welcome to Velmora', author = 'Velmora', synopsis = ''");
        addChapters("local:welcome", 3);
        // Made last, so that messages from the preparation above do not count against the test.
        m_messages = std::make_unique<MessageCollector>();
    }
    void TearDown() override
    {
        // The list is copied out first because reset() destroys the collector that holds it.
        const QStringList messages = m_messages->messages();
        m_messages.reset();
        EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
    }

    // What show() hands back. root owns the window, and the other three point into it, so they are
    // valid only as long as root is. A Shown must also go before the engine that made it: tests
    // keep it as a local, while the engine is a fixture member or a local declared earlier.
    struct Shown {
        std::unique_ptr<QObject> root;
        QQuickWindow *window = nullptr;
        QQuickItem *screen = nullptr;
        NovelDetailState *state = nullptr;
    };
    // Loads the window, sizes it, and returns once the page has reached its "shown" phase. It
    // returns void and fills `out` because the ASSERT macros need a void function. A failed
    // assertion leaves only this function, with `out` perhaps half filled, so callers look at
    // HasFatalFailure() before they use it.
    void show(QQmlEngine &engine, const QByteArray &key, int w, int h, Shown &out, bool scrollToFirstNew = false)
    {
        QQmlComponent component(&engine);
        component.setData(windowQml(key, scrollToFirstNew), QUrl(QStringLiteral("qrc:/test/PageWindow.qml")));
        out.root.reset(component.create());
        // create() gives null when the QML does not compile; errorString() then names the place.
        ASSERT_TRUE(out.root) << component.errorString().toStdString();
        out.window = qobject_cast<QQuickWindow *>(out.root.get());
        out.window->resize(w, h);
        out.window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(out.window, kPatienceMs));
        out.screen = out.window->findChild<QQuickItem *>("screen");
        out.state = qvariant_cast<NovelDetailState *>(out.screen->property("pageState"));
        ASSERT_TRUE(out.state);
        ASSERT_TRUE(waitUntil([&] { return out.state->phase() == QLatin1String("shown"); }));
        // The phase tells that the novel's row is there, not that the lists and pictures below it
        // have settled, hence a fixed pause on top.
        QTest::qWait(400);
    }

    // The page of `key` in a window of its own, on an engine the fixture keeps until the test ends.
    void showPage(const QByteArray &key, int w, int h, Shown &out)
    {
        // Assigning here destroys the engine of an earlier call. A test that shows several pages
        // must let the previous Shown go first, which the loops do by declaring it inside their
        // body.
        m_engine = std::make_unique<QQmlEngine>();
        m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        show(*m_engine, key, w, h, out);
    }
    // The page of `key` at 1000 × 800 and the object that opens its menus and doors; none when it did not show.
    QObject *showPageMenus(const QByteArray &key, Shown &out)
    {
        showPage(key, 1000, 800, out);
        // The window is set only after the component was created, so a null here means the QML
        // failed. Callers assert on the returned object.
        if (!out.window)
            return nullptr;
        QQuickItem *page = out.window->findChild<QQuickItem *>("novelDetailPage");
        return page ? qvariant_cast<QObject *>(page->property("menus")) : nullptr;
    }

    FakeApiServer m_api{1};
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<MessageCollector> m_messages;
    QString m_dir = shotDirectory("VELMORA_NOVEL_PAGE_SHOTS", "novel_page_shots");
};

// Six rounds, three sizes in each of two palettes, share one database. Each round therefore has to
// leave novel-1 as it found it: the dialog is rejected and the confirmed removal is undone before
// the next window opens.
TEST_F(NovelPageViewTest, PageAtEveryWidthInBothPalettes)
{
    // A window size with the layout expected there: 420 has one pane, 1000 has two, and 1400 adds
    // the library pane beside them.
    struct Size {
        int w, h;
        bool twoPanes;
        bool libraryPane;
    };
    for (const auto mode : {AppThemeModeNotifier::Light, AppThemeModeNotifier::Dark}) {
        AppThemeModeNotifier::instance().setMode(mode);
        const QString palette = mode == AppThemeModeNotifier::Dark ? "dark" : "light";
        for (const Size size : {Size{420, 820, false, false}, Size{1000, 800, true, false}, Size{1400, 900, true, true}}) {
            // Names the round in a failure, for example "dark1000".
            SCOPED_TRACE((palette + QString::number(size.w)).toStdString());
            QQmlEngine engine;
            engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
            Shown shown;
            show(engine, "novel-1", size.w, size.h, shown);
            // An assertion that failed inside show() does not end this test by itself; going on
            // would use null pointers.
            if (HasFatalFailure())
                return;
            auto *page = shown.window->findChild<QQuickItem *>("novelDetailPage");
            ASSERT_TRUE(page);
            EXPECT_EQ(page->property("twoPane").toBool(), size.twoPanes);
            if (size.w == 1000)
                EXPECT_DOUBLE_EQ(page->property("leftWidth").toDouble(), 460);
            auto *masterDetail = shown.window->findChild<QQuickItem *>("desktopLibraryMasterDetail");
            ASSERT_TRUE(masterDetail);
            EXPECT_EQ(masterDetail->property("paneShown").toBool(), size.libraryPane);
            const QString base = m_dir + QStringLiteral("/%1-%2").arg(palette).arg(size.w);
            saveShot(*shown.window, base + "-page.png");

            // The hero: 8 of 9 tags, "Complete", "Show more" for a long synopsis.
            auto *chips = shown.window->findChild<QQuickItem *>("heroTags");
            ASSERT_TRUE(chips);
            EXPECT_EQ(chips->property("count").toInt(), 8);
            auto *status = shown.window->findChild<QQuickItem *>("statusChipText");
            // The stored status is 'completed'. The capitals are in the text property itself, so
            // this compares the worded and upper-cased result.
            EXPECT_EQ(status->property("text").toString(), "COMPLETE");
            auto *more = shown.window->findChild<QQuickItem *>("synopsisMore");
            ASSERT_TRUE(more);
            EXPECT_TRUE(more->property("visible").toBool());
            auto *stats = shown.window->findChild<QQuickItem *>("statsRow");
            ASSERT_TRUE(stats);
            // The reading position at index 104 covers 105 chapters, 0 to 104, and the separately
            // marked chapter 110 makes 106.
            EXPECT_EQ(stats->property("readCount").toInt(), 106);
            auto *share = shown.window->findChild<QQuickItem *>("shareButton");
            ASSERT_TRUE(share);
            EXPECT_TRUE(share->isVisible());
            // The button's left edge in window coordinates has to lie in the right half, beyond
            // 210 in the 420 window and beyond 500 in the 1000 one.
            EXPECT_GT(share->mapToScene(QPointF(0, 0)).x(), size.w / 2.0) << share->width() << " " << (share->parentItem() ? 1 : 0);

            // The chapter list scrolled to the reading position's group.
            auto *list = shown.window->findChild<QQuickItem *>("novelChapterList");
            ASSERT_TRUE(list);
            // Called by name because the list is known here only as a QQuickItem. It moves to the
            // very end, so the picture shows the last chapters.
            QMetaObject::invokeMethod(list, "positionViewAtEnd");
            QTest::qWait(250);
            saveShot(*shown.window, base + "-chapters.png");

            // The actions menu and the removal dialog.
            QObject *pageMenus = qvariant_cast<QObject *>(page->property("menus"));
            ASSERT_TRUE(pageMenus);
            QVariant menu;
            // Functions written in QML take and return QVariant, so the rectangle is wrapped and
            // the result comes back in one. The rectangle is the place the menu opens from, 240 px
            // off the right edge: x is 760 in the 1000 window.
            QMetaObject::invokeMethod(pageMenus, "showActionsMenu", Q_RETURN_ARG(QVariant, menu),
                                      Q_ARG(QVariant, QVariant::fromValue(QRectF(size.w - 240, 60, 40, 0))));
            QTest::qWait(250);
            saveShot(*shown.window, base + "-menu.png");
            // Closed before the dialog opens, so that the next picture shows the dialog alone.
            QMetaObject::invokeMethod(qvariant_cast<QObject *>(menu), "close");
            QTest::qWait(150);
            QVariant dialog;
            QMetaObject::invokeMethod(pageMenus, "confirmRemove", Q_RETURN_ARG(QVariant, dialog));
            QTest::qWait(250);
            saveShot(*shown.window, base + "-remove.png");
            // Its buttons read as the catalogue writes them ("Remove", "Cancel"), not in capitals.
            for (const char *button : {"removeConfirm", "removeCancel"}) {
                auto *item = qvariant_cast<QObject *>(dialog)->findChild<QQuickItem *>(button);
                ASSERT_TRUE(item) << button;
                EXPECT_EQ(item->property("font").value<QFont>().capitalization(), QFont::MixedCase) << button;
            }
            QMetaObject::invokeMethod(qvariant_cast<QObject *>(dialog), "reject");
            QTest::qWait(150);
            // Rejecting must leave the row in place. The fixed wait just above gives a wrongly
            // started deletion time to reach the table before the count is taken.
            settleUntil([&] { return one("SELECT COUNT(*) FROM novels WHERE novel_key = 'novel-1'") == "1"; });
            EXPECT_EQ(one("SELECT COUNT(*) FROM novels WHERE novel_key = 'novel-1'"), "1");

            // A confirmed removal: the application's snack bar offers Undo (the page asks to close meanwhile);
            // Undo keeps the novel.
            QSignalSpy notices(&AppNotices::instance(), &AppNotices::shown);
            // The spy has to exist before this call: the notice is announced during it, and the
            // count is checked right after with no wait between.
            shown.state->removeWithUndo();
            ASSERT_EQ(notices.count(), 1);
            QTest::qWait(250);
            settleUntil([&] { return bool(shown.window->findChild<QQuickItem *>("appSnackMessage")); });
            auto *snack = shown.window->findChild<QQuickItem *>("appSnackMessage");
            ASSERT_TRUE(snack);
            EXPECT_TRUE(snack->isVisible());
            EXPECT_EQ(snack->property("text").toString(), QStringLiteral("Removed “The Lantern Keeper of Veyl”"));
            saveShot(*shown.window, base + "-undo.png");
            // The notice's first signal argument is the number that runAction takes, so Undo runs
            // here without a click on the bar.
            AppNotices::instance().runAction(notices.last().at(0).toInt());
            QTest::qWait(100);
            // Until Undo has worked through, the novel is listed among the pending removals. Were
            // it to stay there, the following rounds would open a novel that is on its way out.
            settleUntil([&] { return !(PendingNovelRemovals::instance().state().contains("novel-1")); });
            EXPECT_FALSE(PendingNovelRemovals::instance().state().contains("novel-1"));

            // The categories entry opens the library's sheet for this novel through its door.
            QVariant opener;
            QMetaObject::invokeMethod(pageMenus, "openDoor", Q_RETURN_ARG(QVariant, opener),
                                      Q_ARG(QVariant, QStringLiteral("category")), Q_ARG(QVariant, QVariant()));
            ASSERT_TRUE(qvariant_cast<QObject *>(opener));
            auto *categories = shown.window->findChild<QObject *>("novelCategorySheet");
            ASSERT_TRUE(categories);
            // A popup's `opened` turns true only when it has fully opened, later than `visible`,
            // so the picture does not catch it half way.
            ASSERT_TRUE(waitUntil([&] { return bool(categories->property("opened").toBool()); }));
            QTest::qWait(150);
            saveShot(*shown.window, base + "-categories.png");
            QMetaObject::invokeMethod(categories, "close");
            QTest::qWait(200);
            shown.window->close();
        }
    }
}

// "Term replacement" trails the number of the novel's rules, none while there are none (or they load), and the
// number follows the rules while the menu stays open.
TEST_F(NovelPageViewTest, TheTermReplacementEntryShowsTheRuleCountWhileOpen)
{
    // The test writes a small door of its own into this directory, so that it can set the rule
    // count directly. The directory removes itself at the end of the test and must stay until the
    // engine has loaded the file.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile door(dir.filePath("CountingDoor.qml"));
    ASSERT_TRUE(door.open(QIODevice::WriteOnly));
    door.write("import QtQuick\nItem { property string novelKey; property string title; property int chapterCount\n"
               "    property int count: 0\n    function open() {} }\n");
    // Closing flushes the text to disk; the engine reads the file by its path and would otherwise
    // find it empty or cut short.
    door.close();
    NovelPageDoors::setDoor(QStringLiteral("termRules"), QUrl::fromLocalFile(door.fileName()));
    Shown shown;
    QObject *pageMenus = showPageMenus("novel-1", shown);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(pageMenus);
    QVariant opened;
    QMetaObject::invokeMethod(pageMenus, "showActionsMenu", Q_RETURN_ARG(QVariant, opened),
                              Q_ARG(QVariant, QVariant::fromValue(QRectF(760, 60, 40, 0))));
    auto *menu = qvariant_cast<QObject *>(opened);
    ASSERT_TRUE(menu);
    // Reads the menu's entries afresh on each call, so it sees changes made while the menu is
    // open. A missing entry yields "(no entry)" and not an empty string, which would pass for an
    // entry without a number.
    const auto trailing = [&] {
        for (const QVariant &entry : menu->property("entries").toList()) {
            const QVariantMap e = entry.toMap();
            if (e.value("label").toString() == QLatin1String("Term replacement"))
                return e.value("trailing").toString();
        }
        return QStringLiteral("(no entry)");
    };
    EXPECT_EQ(trailing(), QString());
    QObject *counter = nullptr;
    // The door has no object name, so it is recognised by having both `count` and `chapterCount`,
    // the two properties declared in the file above.
    for (QObject *o : shown.window->findChildren<QObject *>())
        if (o->metaObject()->indexOfProperty("count") >= 0 && o->metaObject()->indexOfProperty("chapterCount") >= 0)
            counter = o;
    ASSERT_TRUE(counter);
    // Checked without a wait: the entry has to follow the property at once. Two rules show as "2",
    // and going back to 0 shows nothing rather than "0".
    counter->setProperty("count", 2);
    EXPECT_EQ(trailing(), QStringLiteral("2"));
    counter->setProperty("count", 0);
    EXPECT_EQ(trailing(), QString());
    QMetaObject::invokeMethod(menu, "close");
    QTest::qWait(150);
    // The door registry outlives this test while the file does not, so the address is emptied
    // again.
    NovelPageDoors::setDoor(QStringLiteral("termRules"), QUrl());
    shown.window->close();
}

// The hero's status button asks through the library's reading-status sheet: the present status marked, a
// tapped row stored; the status the novel already has changes nothing.
TEST_F(NovelPageViewTest, TheStatusButtonAsksThroughTheReadingStatusSheet)
{
    Shown shown;
    showPage("novel-1", 1000, 800, shown);
    if (HasFatalFailure())
        return;
    auto *button = shown.window->findChild<QQuickItem *>("heroStatusButton");
    auto *sheet = shown.window->findChild<QObject *>("novelReadingStatusSheet");
    ASSERT_TRUE(button && sheet);
    // Searches the tree of visual items from the window's content down. It is called again for
    // each use, so a row made anew when the sheet reopens is still found.
    const auto rowNamed = [&](const char *name) {
        return findItemByName(shown.window->contentItem(), QString::fromLatin1(name));
    };
    // Sends a real mouse press and release to the item's centre in window coordinates. An item of
    // 80 × 40 whose corner is at (100, 60) is clicked at (140, 80).
    const auto clickOn = [&](QQuickItem *item) {
        QTest::mouseClick(shown.window, Qt::LeftButton, {},
                          item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    };
    clickOn(button);
    ASSERT_TRUE(waitUntil([&] { return sheet->property("opened").toBool(); }));
    EXPECT_EQ(sheet->property("current").toString(), "reading");
    QQuickItem *reading = rowNamed("novelReadingStatus_reading");
    QQuickItem *finished = rowNamed("novelReadingStatus_finished");
    ASSERT_TRUE(reading && finished);
    EXPECT_TRUE(reading->property("selected").toBool());
    EXPECT_FALSE(finished->property("selected").toBool());
    bool inDialog = false;
    // Climbs the parents until one is of the wanted type. QML types get a generated suffix on
    // their class name, so only the beginning is compared.
    for (QQuickItem *p = reading; p && !inDialog; p = p->parentItem())
        inDialog = QByteArray(p->metaObject()->className()).startsWith("AdaptiveSheetScope");
    EXPECT_TRUE(inDialog) << "shown as the adaptive sheet's dialog, where the handle draws nothing";
    saveShot(*shown.window, m_dir + "/dark-1000-status-sheet.png");

    clickOn(reading);
    ASSERT_TRUE(waitUntil([&] { return !sheet->property("visible").toBool(); }));
    // Choosing the present status gives no change to wait for; the pause leaves time for an
    // unwanted write to show up before the row is read.
    QTest::qWait(100);
    EXPECT_EQ(one("SELECT reading_status FROM novels WHERE novel_key = 'novel-1'"), "reading");
    clickOn(button);
    ASSERT_TRUE(waitUntil([&] { return sheet->property("opened").toBool(); }));
    clickOn(rowNamed("novelReadingStatus_finished"));
    // The write ends some time after the click, so the row is polled until it holds the new
    // status.
    EXPECT_TRUE(waitUntil([&] { return one("SELECT reading_status FROM novels WHERE novel_key = 'novel-1'") == "finished"; }));
    shown.window->close();
}

// The client-side page fetcher as far as the picker's sign-in uses it: counts the sign-in pages opened.
class SignInCounter : public HtmlFetcher
{
public:
    explicit SignInCounter(int &opened) : m_opened(opened) {}
    QCoro::Task<bool> openWtrLabLogin() override
    {
        ++m_opened;
        co_return false;
    }

private:
    // Refers to the test's own variable, so the test can read the count although the scope owns
    // the fetcher.
    int &m_opened;
};

// With the AI translation chosen the picker offers the wtr-lab sign-in, which opens the site's sign-in page; the
// other variants do not offer it.
TEST_F(NovelPageViewTest, TheAiVariantOffersTheWtrLabSignIn)
{
    int opened = 0;
    // Both the fetcher and the 'ai' variant have to be in place before the page is shown, since
    // the page takes them up as it opens.
    m_scope.scope().set<HtmlFetcher>(std::make_unique<SignInCounter>(opened));
    runTask(db().execute(QStringLiteral("UPDATE novels SET content_variant = 'ai' WHERE novel_key = 'novel-1'")));
    Shown shown;
    showPage("novel-1", 1000, 1000, shown);
    if (HasFatalFailure())
        return;
    QQuickItem *signIn = findItemByName(shown.window->contentItem(), QStringLiteral("wtrLabSignIn"));
    ASSERT_TRUE(signIn);
    ASSERT_TRUE(waitUntil([&] { return shownOnScreen(signIn); }));
    // The scroll view that holds the picker, scrolled so that the sign-in stands inside it.
    QQuickItem *pane = signIn->parentItem();
    // inherits() also accepts subclasses, so any kind of flickable view ends the climb; the null
    // check ends it at the top of the tree.
    while (pane && !pane->inherits("QQuickFlickable"))
        pane = pane->parentItem();
    ASSERT_TRUE(pane);
    // How far the button's bottom edge lies below the visible part of the pane. With the edge at
    // 1050 in a pane 900 high this is 150, and contentY grows by 170, which leaves 20 px of room
    // under the button. Zero or less means that it already fits.
    const qreal below = signIn->mapToItem(pane, QPointF(0, signIn->height())).y() - pane->height();
    if (below > 0)
        pane->setProperty("contentY", pane->property("contentY").toReal() + below + 20);
    QTest::qWait(50);
    QTest::mouseClick(shown.window, Qt::LeftButton, {},
                      signIn->mapToScene(QPointF(signIn->width() / 2, signIn->height() / 2)).toPoint());
    EXPECT_TRUE(waitUntil([&] { return opened == 1; }));
    saveShot(*shown.window, m_dir + "/dark-1000-ai-variant.png");

    // The same item is watched after the change, so the sign-in has to be hidden by the new
    // variant, not just scrolled away.
    runTask(shown.state->switchVariant(QStringLiteral("web")));
    EXPECT_TRUE(waitUntil([&] { return !signIn->isVisible(); }));
    shown.window->close();
}

// With no categories yet, the category door's "Create a category" leaves the novel's sheet for the manage
// sheet, which stays open: the door is still there for it.
TEST_F(NovelPageViewTest, CreateACategoryFromTheCategoryDoorOpensTheManageSheet)
{
    Shown shown;
    QObject *pageMenus = showPageMenus("novel-1", shown);
    ASSERT_TRUE(pageMenus);
    QMetaObject::invokeMethod(pageMenus, "openDoor", Q_ARG(QVariant, QStringLiteral("category")), Q_ARG(QVariant, QVariant()));
    // Guarded pointers, because the sheets belong to a door that can be destroyed while the test
    // waits. They turn null then, where plain pointers would be left dangling.
    QPointer<QObject> categories = shown.window->findChild<QObject *>("novelCategorySheet");
    ASSERT_TRUE(categories);
    ASSERT_TRUE(waitUntil([&] { return categories->property("opened").toBool(); }));
    QQuickItem *create = nullptr;
    // The button is looked up on each try, as it may be created only once the sheet knows that
    // there are no categories.
    ASSERT_TRUE(waitUntil([&] {
        create = shown.window->findChild<QQuickItem *>("categorySheetCreate");
        return create && create->isVisible();
    }));
    clickCentre(*shown.window, create);
    QPointer<QObject> manage = shown.window->findChild<QObject *>("novelCategoryManageSheet");
    ASSERT_TRUE(manage);
    // Ends the wait as well when the sheet has been destroyed, which also keeps the null pointer
    // from being used; the assertion after it then fails at once instead of after the full waiting
    // time.
    ASSERT_TRUE(waitUntil([&] { return !manage || manage->property("opened").toBool(); }));
    ASSERT_TRUE(manage);
    // Past the turns in which the door used to go away with both sheets.
    QTest::qWait(200);
    ASSERT_TRUE(manage);
    EXPECT_TRUE(manage->property("visible").toBool());
    // Either outcome will do for the first sheet, destroyed or merely hidden.
    EXPECT_FALSE(categories && categories->property("visible").toBool());
    saveShot(*shown.window, m_dir + "/category-door-manage.png");
    QMetaObject::invokeMethod(manage, "close");
    // Once the manage sheet closes nothing needs the door any more, and both sheets are expected
    // to go with it.
    settleUntil([&] { return !categories && !manage; });
    EXPECT_FALSE(manage);
    shown.window->close();
}

// ShownQuickLinks answers for whatever key it is asked, so links missing here are the page's
// decision for a local novel and not a lack of data. No reading position was set for it either, so
// the main button says "Read" and names no chapter.
TEST_F(NovelPageViewTest, LocalNovelHasNoQuickLinksAndNoDownloadButton)
{
    AppThemeModeNotifier::instance().setMode(AppThemeModeNotifier::Light);
    Shown shown;
    showPage("local:welcome", 420, 820, shown);
    if (HasFatalFailure())
        return;
    EXPECT_FALSE(shown.window->findChild<QQuickItem *>("quickLinks")->property("visible").toBool());
    EXPECT_FALSE(shown.window->findChild<QQuickItem *>("novelActionBar")->property("hasSecondary").toBool());
    EXPECT_EQ(shown.window->findChild<QQuickItem *>("novelActionBar")->property("label").toString(), "Read");
    saveShot(*shown.window, m_dir + "/light-420-local.png");
    shown.window->close();
}

// The page's notices (a cover refresh's "Refresh failed", a chapter action's undo bar) stand above the action
// bar while they show, so its Download and Read stay in reach; at both widths (the bar under the side pane too).
TEST_F(NovelPageViewTest, NoticesStandClearOfTheActionBar)
{
    AppThemeModeNotifier::instance().setMode(AppThemeModeNotifier::Light);
    // One width with a single pane and one with two, since the bar sits in a different place in
    // each.
    for (const QSize size : {QSize(420, 820), QSize(1000, 800)}) {
        SCOPED_TRACE(size.width());
        Shown shown;
        showPage("novel-1", size.width(), size.height(), shown);
        if (HasFatalFailure())
            return;
        auto *bar = shown.window->findChild<QQuickItem *>("novelActionBar");
        ASSERT_TRUE(bar && bar->isVisible());
        // Taken in window coordinates, as the notices are below; the two live in different
        // parents, so their own positions could not be compared.
        const QRectF barBox = bar->mapRectToScene(QRectF(0, 0, bar->width(), bar->height()));
        QList<QObject *> notices;
        // Gathered by name from the whole window, because findChild would return just one object
        // for each name.
        for (QObject *o : shown.window->findChildren<QObject *>())
            if (o->objectName() == QLatin1String("metaSnackBar") || o->objectName() == QLatin1String("chapterSnackBar"))
                notices << o;
        ASSERT_GE(notices.size(), 2);
        for (QObject *notice : notices) {
            // The two bars' `show` functions take different numbers of arguments, four with an
            // action and two without, and a call by name has to match the function's own count.
            if (notice->objectName() == QLatin1String("chapterSnackBar"))
                QMetaObject::invokeMethod(notice, "show", Q_ARG(QVariant, QStringLiteral("Chapter marked read")),
                                          Q_ARG(QVariant, 6000), Q_ARG(QVariant, QStringLiteral("Undo")), Q_ARG(QVariant, QVariant()));
            else
                QMetaObject::invokeMethod(notice, "show", Q_ARG(QVariant, QStringLiteral("Refresh failed")), Q_ARG(QVariant, 6000));
            ASSERT_TRUE(waitUntil([&] { return notice->property("opened").toBool(); }));
            // A popup is not an item itself. The parent of its content item is the item that draws
            // the whole popup, padding and background included, so that one is measured.
            auto *item = notice->property("contentItem").value<QQuickItem *>()->parentItem();
            ASSERT_TRUE(item);
            const QRectF box = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
            // y grows downwards: a notice clear of the bar ends at or above the bar's top edge.
            // With the bar's top at 740, a bottom of 740 passes and 741 fails.
            EXPECT_LE(box.bottom(), barBox.top()) << notice->objectName().toStdString() << " reaches "
                                                  << box.bottom() << " over the bar at " << barBox.top();
            // Closed before the next one is shown, so that each is measured without the other.
            QMetaObject::invokeMethod(notice, "close");
        }
        shown.window->close();
    }
}

// "Show more" and "Show less" cross-fade the cut and the whole synopsis while the box follows, in 200 ms.
TEST_F(NovelPageViewTest, TheSynopsisCrossFadesBetweenCutAndWhole)
{
    Shown shown;
    showPage("novel-1", 1000, 800, shown);
    if (HasFatalFailure())
        return;
    auto *synopsis = shown.window->findChild<QQuickItem *>("synopsis");
    auto *text = shown.window->findChild<QQuickItem *>("synopsisText");
    ASSERT_TRUE(synopsis && text && text->parentItem());
    QQuickItem *box = text->parentItem();
    // The height of the shortened text, measured while nothing moves; the second pass has to
    // return to exactly this value.
    const double cut = box->height();
    // Turned on only now, so that the page's own opening ran without animations.
    UiSwitches::instance().setAnimationsDisabled(false);
    for (const bool expand : {true, false}) {
        SCOPED_TRACE(expand);
        const double from = box->height();
        synopsis->setProperty("expanded", expand);
        // 80 ms falls inside the 200 ms change, so the box has to be under way and at neither end.
        QTest::qWait(80);
        const double whole = text->height();
        // Strictly between the two heights with 1 px to spare on each side: for 60 and 120 the box
        // must be above 61 and below 119. min and max let the same check serve both directions.
        EXPECT_GT(box->height(), std::min(cut, whole) + 1);
        EXPECT_LT(box->height(), std::max(cut, whole) - 1) << from;
        // 380 ms have passed by the end of this wait, well beyond the 200, so the final height is
        // exact.
        QTest::qWait(300);
        EXPECT_DOUBLE_EQ(box->height(), expand ? whole : cut);
    }
    UiSwitches::instance().setAnimationsDisabled(true);
    shown.window->close();
}

// Opening sets the stored count from 2 to 0, while the state still remembers that there were new
// chapters when the page opened.
TEST_F(NovelPageViewTest, OpeningClearsTheNewChapterBadge)
{
    Shown shown;
    showPage("novel-1", 420, 820, shown);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(waitUntil([&] { return one("SELECT new_chapter_count FROM novels WHERE novel_key = 'novel-1'") == "0"; }));
    EXPECT_TRUE(shown.state->hadNewChapters());
    EXPECT_EQ(shown.state->primaryLabel(), "Continue Ch.105");
    shown.window->close();
}

// Opened from a new-chapter notice: the oldest-first chapter list scrolls to its end, in one pane and in two. The
// decision is the page's, taken from the row it opened with; the badge is cleared right after (here before the
// list's own first read, as a busy window's first frame can do), which must not undo it.
// The title capsule brings the page back to its top, also from the end of a long list in one pane.
TEST_F(NovelPageViewTest, TheTitleCapsuleScrollsBackToTheTop)
{
    Shown shown;
    showPage("novel-1", 420, 820, shown);
    auto *list = shown.window->findChild<QQuickItem *>("novelChapterList");
    ASSERT_TRUE(list);
    QMetaObject::invokeMethod(list, "positionViewAtEnd");
    QTest::qWait(300);
    // contentY is measured from originY, because a ListView can shift its origin as it estimates
    // the heights of rows it has not built. The large distance makes sure that there is something
    // to scroll back from.
    ASSERT_GT(list->property("contentY").toDouble() - list->property("originY").toDouble(), 2000.0);
    QQuickItem *page = shown.window->findChild<QQuickItem *>("novelDetailPage");
    ASSERT_TRUE(page);
    QMetaObject::invokeMethod(page, "scrollToTop");
    EXPECT_TRUE(waitUntil([&] { return list->property("atYBeginning").toBool(); }));
}

// Builds the window itself instead of calling show(), which returns only after the page is shown:
// the handler that clears the badge has to be connected before that.
TEST_F(NovelPageViewTest, OpenedFromANewChapterNoticeScrollsTheListToItsEnd)
{
    struct Size {
        int w, h;
    };
    for (const Size size : {Size{420, 820}, Size{1000, 800}}) {
        SCOPED_TRACE(size.w);
        // The round before cleared the badge, so it is set again; otherwise the second window
        // would open with no new chapters.
        exec("UPDATE novels SET new_chapter_count = 2 WHERE novel_key = 'novel-1'");
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        component.setData(windowQml("novel-1", true), QUrl(QStringLiteral("qrc:/test/PageWindow.qml")));
        std::unique_ptr<QObject> root(component.create());
        ASSERT_TRUE(root) << component.errorString().toStdString();
        auto *window = qobject_cast<QQuickWindow *>(root.get());
        auto *state = qvariant_cast<NovelDetailState *>(window->findChild<QQuickItem *>("screen")->property("pageState"));
        ASSERT_TRUE(state);
        // Holds the running update, so that it can be awaited at the end, and tells by being empty
        // that it has not started yet.
        std::optional<QCoro::Task<int>> clearing;
        // Starts the update at the first row change in the "shown" phase. The update may itself
        // change the row and bring the handler back, so `clearing` is checked first to start it
        // just once.
        QObject::connect(state, &NovelDetailState::rowChanged, state, [&] {
            if (!clearing && state->phase() == QLatin1String("shown"))
                clearing.emplace(db().execute(QStringLiteral("UPDATE novels SET new_chapter_count = 0 WHERE novel_key = 'novel-1'")));
        });
        window->resize(size.w, size.h);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window, kPatienceMs));
        ASSERT_TRUE(waitUntil([&] { return bool(window->findChild<QQuickItem *>("novelChapterList")); }));
        auto *list = window->findChild<QQuickItem *>("novelChapterList");
        {
            // A language chosen while the novel page stays in the stack: its status word is worded again.
            QSignalSpy reread(state, &NovelDetailState::rowChanged);
            // The same state is asked in two languages. The earlier language is put back before
            // the results are checked, so a failed check does not leave the shared instance in
            // French.
            const QString english = state->statusWord();
            const QString was = CurrentLocalizations::instance().chosenLanguage();
            CurrentLocalizations::instance().setChosenLanguage(QStringLiteral("fr"));
            const QString french = state->statusWord();
            CurrentLocalizations::instance().setChosenLanguage(was);
            EXPECT_GE(reread.count(), 1);
            EXPECT_NE(french, english);
        }
        // True although the count in the database is being set to 0: the answer comes from the row
        // the page opened with.
        EXPECT_TRUE(state->hadNewChapters());
        EXPECT_TRUE(waitUntil([&] { return list->property("scrolledToFirstNew").toBool(); }));
        // The new chapters are the last two of the 250, indices 248 and 249, so in an oldest-first
        // list the scroll has to stop at the very end.
        EXPECT_TRUE(waitUntil([&] { return list->property("atYEnd").toBool(); }));
        // Without this a handler that never ran would go unnoticed, and the scroll would have been
        // tested without the clearing. The update is then awaited while the window still exists.
        ASSERT_TRUE(clearing);
        runTask(std::move(*clearing));
        window->close();
    }
}

} // namespace

namespace {

// Walks the visual children and not the QObject children, since an item can be shown under one
// parent and owned by another. It goes on below a match, so glass inside glass is collected too.
void collectGlass(QQuickItem *item, QList<QQuickItem *> &out)
{
    if (QString::fromLatin1(item->metaObject()->className()).startsWith(QLatin1String("GlassSurface")))
        out << item;
    for (QQuickItem *child : item->childItems())
        collectGlass(child, out);
}

// An item counts as its own ancestor, so isAncestorOf(x, x) is true. The glass test relies on it:
// a surface given itself as backdrop is caught by the same check as one given its parent. A null
// item gives false.
bool isAncestorOf(const QQuickItem *ancestor, const QQuickItem *item)
{
    for (; item; item = item->parentItem())
        if (item == ancestor)
            return true;
    return false;
}

} // namespace

// The chrome's glass floats over the page; each surface frosts what scrolls under it, so it is given the page's
// content (never an item holding the chrome itself) to blur, in one pane and in two.
TEST_F(NovelPageViewTest, TheChromeGlassBlursThePageUnderIt)
{
    for (const QSize size : {QSize(420, 820), QSize(1200, 800)}) {
        Shown shown;
        showPage("novel-1", size.width(), size.height(), shown);
        auto *chrome = shown.window->findChild<QQuickItem *>("novelTopChrome");
        auto *list = shown.window->findChild<QQuickItem *>("novelChapterList");
        ASSERT_TRUE(chrome && list);
        QList<QQuickItem *> glass;
        collectGlass(chrome, glass);
        ASSERT_GE(glass.size(), 4) << "back, actions and the title capsule";
        for (QQuickItem *surface : glass) {
            // Null when the property is unset or holds something other than an item.
            auto *backdrop = surface->property("backdrop").value<QQuickItem *>();
            ASSERT_TRUE(backdrop) << "no backdrop at " << size.width();
            // The two checks bound the choice from both sides: the backdrop must be high enough in
            // the tree to contain the chapter list, yet not so high that it contains the surface,
            // which would then feed on its own picture.
            EXPECT_TRUE(isAncestorOf(backdrop, list)) << "the backdrop holds the chapters";
            EXPECT_FALSE(isAncestorOf(backdrop, surface)) << "a surface never blurs itself";
        }
    }
}
