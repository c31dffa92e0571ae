// The chapter list, its actions sheet and menu, and the rename dialog rendered at the page's widths in both
// palettes; fails on any QML warning. Pictures go to $VELMORA_NOVEL_CHAPTER_SHOTS (else "novel_chapter_shots"
// beside the test program).
#include "chapters_fixture.h"

#include "core/database/app_database_jobs.h"
#include "core/theme/theme_mode.h"
#include "features/downloads/presentation/downloads_presentation.h"
#include "features/novel/chapters/presentation/novel_chapter_list_model.h"
#include "features/novel/chapters/presentation/novel_chapters_qml.h"
#include "features/reader/screen/chapter_drawer_model.h"
#include "features/reader/screen/reader_screen_seams.h"
#include "core/config/preference_store.h"
#include "support/design_system_qml.h"
#include "support/fake_api_server.h"
#include "support/shared_client_setup.h"
#include "support/opens_twice.h"
#include "support/shot_directory.h"
#include "support/wait_until.h"
#include "support/message_collector.h"

#include <QFile>
#include <QFont>
#include <QScreen>
#include <QJsonArray>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

// Qt generates this function for a QML module and no header declares it. The declaration has to
// stand at global scope; inside the unnamed namespace it would name another function.
void qml_register_types_Velmora_Desktop();

namespace {

// A Qt message handler is a plain function without a context pointer, so what it collects has to
// live in globals.
QStringList g_messages;
QtMessageHandler g_previous = nullptr;

// Collects warnings and worse, leaving out notes about the GL context and the toolkit's timer
// noise, which depend on the platform and not on the QML. What is left out here is still passed on
// to the previous handler, so the log stays complete.
void collectWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type != QtDebugMsg && type != QtInfoMsg && !message.contains(QLatin1String("GL context"))
        && !isToolkitTimerNoise(message))
        g_messages << message;
    if (g_previous)
        g_previous(type, context, message);
}

// Delegates of a list hang in the item tree, not always under their window as QObject children.
QQuickItem *findItem(QQuickItem *item, const QString &name)
{
    // Searches depth first, starting with the item itself, and returns the first match or null. It
    // follows the visual children, so delegates a list hasn't created aren't found.
    if (item->objectName() == name)
        return item;
    for (QQuickItem *child : item->childItems())
        if (QQuickItem *found = findItem(child, name))
            return found;
    return nullptr;
}

// The window shared by the list tests. They find the list by its objectName, and the scroll test
// replaces the exact text of the novelKey line to add properties, so a change in its spelling or
// spacing would leave that test with the plain list.
const QByteArray kWindow = R"(
import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.Novel.Chapters
ApplicationWindow {
    id: window
    color: AppColors.background
    property alias list: list
    NovelChapterListView {
        id: list
        objectName: "chapterList"
        anchors.fill: parent
        novelKey: "novel-1"
        header: Rectangle {
            width: list.width; height: 120; color: AppColors.surfaceRaised
            Text { anchors.centerIn: parent; text: "The Lantern Keeper of Veyl"; color: AppColors.text; font.pixelSize: 22 }
        }
    }
}
)";

// Seeds one large novel with read, unread, current and downloaded chapters, and turns a warning
// collected during a test into a failure.
class ChapterListViewTest : public ChaptersFixture
{
protected:
    void SetUp() override
    {
        startSharedClientAgainst(m_api, {}, std::chrono::milliseconds(1500));
        // The answer agrees with the stored count of 250 and brings no chapters, so a sync started
        // by the list leaves the seeded titles as they are.
        m_api.on("GET", "/novels/novel-1/chapters", [](const FakeHttpRequest &) {
            return FakeHttpReply::json(QJsonObject{{"chapter_count", 250}, {"chapters", QJsonArray{}}});
        });
        registerDesignSystemQml();
        registerDownloadsQml();
        qml_register_types_Velmora_Desktop();
        registerNovelChaptersQml();
        // Without animations a popup or a scroll reaches its final state at once, which keeps the
        // pictures from showing it halfway.
        UiSwitches::instance().setAnimationsDisabled(true);
        addNovel("novel-1", 250, "last_checked_at = 1768305600");
        runTask(db().run([](SqlConnection &conn) {
            conn.transaction([&] {
                // Rows exist for 240 of the 250 chapters, so the last ten show what a chapter
                // without a stored title looks like. Every seventh title is overlong: index 108 is
                // one (108 % 7 = 3), and it is the chapter whose sheet, menu and rename dialog are
                // opened later.
                for (int i = 0; i < 240; ++i)
                    conn.execute(QStringLiteral("INSERT INTO chapters (novel_key, idx, title, cached_at) VALUES ('novel-1', ?, ?, 100)"),
                                 {qint64(i), i % 7 == 3 ? QStringLiteral("A chapter whose title runs on well past the edge of a narrow window")
                                                        : QStringLiteral("The road to Veyl, part %1").arg(i + 1)});
            });
        }));
        // Index 104 opens the second group, indexes 100 to 199. The marks and the downloaded files
        // are placed close to it, so that one picture shows the states together: 110 is read ahead
        // of the index and 101 is unread behind it.
        setReadingIndex("novel-1", 104);
        mark("novel-1", 110, true);
        mark("novel-1", 101, false);
        QDir().mkpath(ChapterStorage::root() + "/novel-1");
        for (int i : {102, 106, 108}) {
            QFile file(ChapterStorage::root() + QStringLiteral("/novel-1/%1.txt").arg(i));
            file.open(QIODevice::WriteOnly);
            // The lengths differ with the index, 2940 words for 102 and 3060 for 108, and each
            // file is written before its row names it as downloaded.
            file.write(QString("word ").repeated(900 + i * 20).toUtf8());
            exec("UPDATE chapters SET is_downloaded = 1, content_path = ? WHERE idx = ?",
                 {QStringLiteral("novel-1/%1.txt").arg(i), qint64(i)});
        }
        g_messages.clear();
        // Installed last, after the list is cleared, so that neither the setup nor an earlier test
        // counts against this one.
        g_previous = qInstallMessageHandler(collectWarnings);
    }
    void TearDown() override
    {
        // Runs when the locals of the test body are already destroyed, so warnings from closing
        // the window and taking down its engine are collected too. The old handler is back before
        // the result is judged.
        qInstallMessageHandler(g_previous);
        EXPECT_TRUE(g_messages.isEmpty()) << g_messages.join('\n').toStdString();
    }

    FakeApiServer m_api{1};
    QString m_dir = shotDirectory("VELMORA_NOVEL_CHAPTER_SHOTS", "novel_chapter_shots");
};

TEST_F(ChapterListViewTest, ListSheetsAndDialogAtEveryWidthInBothPalettes)
{
    struct Size {
        int w, h;
    };
    for (const auto mode : {AppThemeModeNotifier::Light, AppThemeModeNotifier::Dark}) {
        // The palette is chosen before the window is built, so its first frame already has the
        // right colours.
        AppThemeModeNotifier::instance().setMode(mode);
        const QString palette = mode == AppThemeModeNotifier::Dark ? "dark" : "light";
        for (const Size size : {Size{420, 820}, Size{1000, 800}, Size{1400, 900}}) {
            SCOPED_TRACE((palette + QString::number(size.w)).toStdString());
            // A new engine for each size keeps one run's QML state out of the next. It is declared
            // before the objects it creates, so they are destroyed first.
            QQmlEngine engine;
            engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
            QQmlComponent component(&engine);
            component.setData(kWindow, QUrl(QStringLiteral("qrc:/test/ChapterWindow.qml")));
            std::unique_ptr<QObject> root(component.create());
            ASSERT_TRUE(root) << component.errorString().toStdString();
            auto *window = qobject_cast<QQuickWindow *>(root.get());
            window->resize(size.w, size.h);
            window->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(window, kPatienceMs));
            auto *list = window->findChild<QQuickItem *>("chapterList");
            auto *model = qvariant_cast<NovelChapterListModel *>(list->property("chapters"));
            ASSERT_TRUE(model);
            // The page header, three groups and the open group's 100 chapters come to 104 rows, so
            // more than 100 means that a group has been opened.
            ASSERT_TRUE(waitUntil([&] { return model->listReady() && model->rowCount() > 100; }));
            // The update status line is set at 11.5 logical pixels, between two whole sizes.
            if (auto *status = findItem(window->contentItem(), "updateStatusText")) {
                // A QFont holds its pixel size as a whole number and gives -1 if the size was set
                // in points, which is the way to get 11.5. The points are turned back into pixels
                // with the screen's density: size * dpi / 72.
                const QFont font = status->property("font").value<QFont>();
                const double px = font.pixelSize() > 0 ? font.pixelSize()
                                                       : font.pointSizeF() * window->screen()->logicalDotsPerInchY() / 72;
                EXPECT_NEAR(px, 11.5, 0.01);
            } else {
                ADD_FAILURE() << "no update status text";
            }
            // Scroll to the reading index's row; the downloaded rows get their reading times.
            QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, model->rowOfChapter(100)),
                                      Q_ARG(int, 1 /* Beginning */));
            // The word counts arrive after the list, so the picture has to wait for the first of
            // them or it would lack the reading times.
            EXPECT_TRUE(waitUntil([&] { return model->index(model->rowOfChapter(102)).data(NovelChapterListModel::ReadMinutesRole).toInt() > 0; }));
            QTest::qWait(150);
            const QString base = m_dir + QStringLiteral("/%1-%2").arg(palette).arg(size.w);
            saveShot(*window, base + "-list.png");
            EXPECT_EQ(model->index(model->rowOfChapter(104)).data(NovelChapterListModel::CurrentRole).toBool(), true);

            // The actions sheet (long press) and the menu (right click).
            QQmlComponent sheets(&engine);
            // ChapterSheets is reached from QML, so small functions stand between it and the C++
            // test. The same call gives the sheet when no rectangle is passed and the menu when it
            // gets one to open at.
            sheets.setData(R"(
import QtQuick
import Velmora.Novel.Chapters
QtObject {
    function sheet(list, ctx) { return ChapterSheets.showChapterActions(list, ctx, null, null, null) }
    function menu(list, ctx) { return ChapterSheets.showChapterActions(list, ctx, Qt.rect(200, 300, 0, 0), null, null) }
    function rename(list, ctx) { return ChapterSheets.showChapterRenameDialog(list, ctx.title, ctx.chapterIdx, ctx.novelKey) }
}
)", QUrl(QStringLiteral("qrc:/test/Opener.qml")));
            std::unique_ptr<QObject> opener(sheets.create());
            ASSERT_TRUE(opener) << sheets.errorString().toStdString();
            // One context serves all three popups. The rename function takes its title, index and
            // novel key out of the same map.
            const QVariant context = model->actionContext(108);
            QVariant popup;
            // Functions written in QML without types take and return QVariant, so the list is
            // wrapped in one as well, and the popup comes back the same way for closing it later.
            QMetaObject::invokeMethod(opener.get(), "sheet", Q_RETURN_ARG(QVariant, popup),
                                      Q_ARG(QVariant, QVariant::fromValue<QObject *>(list)), Q_ARG(QVariant, context));
            QTest::qWait(250);
            saveShot(*window, base + "-actions.png");
            QMetaObject::invokeMethod(qvariant_cast<QObject *>(popup), "close");
            // Gives the closed popup time to leave the window, or it would still be seen in the
            // next picture.
            QTest::qWait(150);
            QMetaObject::invokeMethod(opener.get(), "menu", Q_RETURN_ARG(QVariant, popup),
                                      Q_ARG(QVariant, QVariant::fromValue<QObject *>(list)), Q_ARG(QVariant, context));
            QTest::qWait(250);
            saveShot(*window, base + "-menu.png");
            QMetaObject::invokeMethod(qvariant_cast<QObject *>(popup), "close");
            QTest::qWait(150);
            QMetaObject::invokeMethod(opener.get(), "rename", Q_RETURN_ARG(QVariant, popup),
                                      Q_ARG(QVariant, QVariant::fromValue<QObject *>(list)), Q_ARG(QVariant, context));
            // A popup can be returned before it is shown, so the picture waits until it is
            // visible.
            EXPECT_TRUE(waitUntil([&] { return qvariant_cast<QObject *>(popup)->property("visible").toBool(); }));
            QTest::qWait(200);
            saveShot(*window, base + "-rename.png");
            // The dialog is ended through its answer. An invalid QVariant gives no title, so the
            // chapter's name stays as it was for the next size.
            QMetaObject::invokeMethod(qvariant_cast<QObject *>(popup), "answer", Q_ARG(QVariant, QVariant()));
            QTest::qWait(100);
            window->close();
        }
    }
}

} // namespace

namespace {

// The actions sheet and the rename dialog a second time in one session: they opened empty.
TEST_F(ChapterListViewTest, TheActionsSheetAndTheRenameDialogOpenAgain)
{
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData(kWindow, QUrl(QStringLiteral("qrc:/test/ChapterWindow.qml")));
    std::unique_ptr<QObject> root(component.create());
    ASSERT_TRUE(root) << component.errorString().toStdString();
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    window->resize(1000, 800);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    auto *list = window->findChild<QQuickItem *>("chapterList");
    auto *model = qvariant_cast<NovelChapterListModel *>(list->property("chapters"));
    ASSERT_TRUE(model);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->listReady() && model->rowCount() > 100; }, 20000));
    QQmlComponent sheets(&engine);
    sheets.setData(R"(
import QtQuick
import Velmora.Novel.Chapters
QtObject {
    function sheet(list, ctx) { return ChapterSheets.showChapterActions(list, ctx, null, null, null) }
    function rename(list, ctx) { return ChapterSheets.showChapterRenameDialog(list, ctx.title, ctx.chapterIdx, ctx.novelKey) }
}
)", QUrl(QStringLiteral("qrc:/test/Opener.qml")));
    std::unique_ptr<QObject> opener(sheets.create());
    ASSERT_TRUE(opener) << sheets.errorString().toStdString();
    const QVariant context = model->actionContext(108);
    // Makes a function that opens one popup and hands it back, so that it can be called more than
    // once. The name is copied into the inner lambda because the parameter is gone when the outer
    // one returns; the rest is captured by reference and lives until the end of the test.
    const auto opening = [&](const char *function) {
        return [&, function] {
            QVariant popup;
            QMetaObject::invokeMethod(opener.get(), function, Q_RETURN_ARG(QVariant, popup),
                                      Q_ARG(QVariant, QVariant::fromValue<QObject *>(list)), Q_ARG(QVariant, context));
            return qvariant_cast<QObject *>(popup);
        };
    };
    // Both popups come from the same engine and window, since the point is the second opening
    // within one session. The sheet is dismissed with close and the dialog with an answer that
    // gives no title.
    EXPECT_TRUE(opensTwice(engine, *window, opening("sheet"),
                           [](QObject *popup) { QMetaObject::invokeMethod(popup, "close"); }, "sheetChapterNumber"));
    EXPECT_TRUE(opensTwice(engine, *window, opening("rename"),
                           [](QObject *popup) { QMetaObject::invokeMethod(popup, "answer", Q_ARG(QVariant, QVariant())); },
                           "renameField"));
    window->close();
}

// Opened from a new-chapter notice: an oldest-first list scrolls once to its end, a newest-first list stays. The
// page says the novel had new chapters; its badge is already cleared.
TEST_F(ChapterListViewTest, ScrollToFirstNewOnlyWhenOldestFirst)
{
    for (const bool descending : {false, true}) {
        SCOPED_TRACE(descending ? "newest first" : "oldest first");
        // Set before the window is built, so that the list is laid out in this order from the
        // beginning and decides on its one scroll with it.
        ChapterSortDescNotifier::instance().setDescending(descending);
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        // Works on a copy, because replace changes the array in place and the shared text is
        // const. The added properties go on the same line, separated by semicolons.
        component.setData(QByteArray(kWindow).replace("novelKey: \"novel-1\"", "novelKey: \"novel-1\"; scrollToFirstNew: true; hadNewChapters: true"),
                          QUrl(QStringLiteral("qrc:/test/ChapterWindow.qml")));
        std::unique_ptr<QObject> root(component.create());
        ASSERT_TRUE(root) << component.errorString().toStdString();
        auto *window = qobject_cast<QQuickWindow *>(root.get());
        window->resize(420, 820);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window, kPatienceMs));
        auto *list = window->findChild<QQuickItem *>("chapterList");
        // Turns true in both orders, so it says that the list has made its decision and not that
        // it has moved. The position is checked separately below.
        ASSERT_TRUE(waitUntil([&] { return list->property("scrolledToFirstNew").toBool(); }));
        // The scroll settles as the rows below are laid out (slower where the scene graph draws with OpenGL).
        EXPECT_TRUE(waitUntil([&] { return list->property("atYEnd").toBool() == !descending; }));
        // Checked as well as the end, so a list stuck somewhere in the middle fails in either
        // order.
        EXPECT_EQ(list->property("atYBeginning").toBool(), descending);
        window->close();
    }
    // The order is shared by the process, so the tests that follow get the oldest-first order
    // back.
    ChapterSortDescNotifier::instance().setDescending(false);
}

} // namespace

namespace {

// The reader's drawer asks through its hooks; the sheet opens over the reader with the reader's own reload.
TEST_F(ChapterListViewTest, ReaderDrawerOpensTheSameActionsWithItsOwnReload)
{
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData(R"(
import QtQuick
import QtQuick.Controls
import Velmora.Novel.Chapters
ApplicationWindow {
    property int reloaded: -1
    property var sheets: ChapterSheets
    function reloadFromSheet(host) {
        ChapterSheets.runAction(host, ChapterSheets.pending.chapter, "reload", ChapterSheets.pending.onReloadChapter)
    }
    Item {
        objectName: "screen"
        anchors.fill: parent
        property QtObject controller: QtObject {
            objectName: "controller"
            property QtObject sheets: QtObject {
                function reloadChapterAt(i) { reloaded = i }
            }
        }
    }
}
)", QUrl(QStringLiteral("qrc:/test/Reader.qml")));
    std::unique_ptr<QObject> root(component.create());
    ASSERT_TRUE(root) << component.errorString().toStdString();
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    window->resize(800, 700);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, kPatienceMs));
    auto *screen = window->findChild<QQuickItem *>("screen");
    auto *controller = qvariant_cast<QObject *>(screen->property("controller"));
    ASSERT_TRUE(controller);
    // The drawer uses its own names, such as familyKey, chapterTitle and readingIdx, where the
    // list's context has novelKey, title and readingIndex. The title read back below shows that
    // the names were translated on the way.
    const QVariantMap context{{"familyKey", "novel-1"}, {"chapterIdx", 7},    {"chapterTitle", "Seven"},
                              {"read", false},          {"readingIdx", 9},    {"chapterCount", 20},
                              {"controller", QVariant::fromValue(controller)}};
    ASSERT_TRUE(ReaderScreenHooks::instance().runAction("chapterActions", context));
    QTest::qWait(200);
    auto *sheets = qvariant_cast<QObject *>(root->property("sheets"));
    const QVariantMap pending = sheets->property("pending").toMap();
    EXPECT_EQ(pending.value("chapter").toMap().value("title").toString(), "Seven");
    // Passes the callback stored with the open sheet. If it had been lost, the reload wouldn't
    // reach the controller and the value would stay at -1 instead of becoming 7.
    QMetaObject::invokeMethod(root.get(), "reloadFromSheet", Q_ARG(QVariant, QVariant::fromValue<QObject *>(screen)));
    EXPECT_EQ(root->property("reloaded").toInt(), 7);
    window->close();
}

} // namespace
