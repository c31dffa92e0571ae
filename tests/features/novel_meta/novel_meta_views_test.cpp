/*
 * Renders the novel covers and the customise sheet in real windows and checks their geometry,
 * scrolling and reopening, with pictures saved on request. A test adds a novel, builds a window
 * from inline QML, opens the sheet in it, and waits for the model or the items before it measures.
 * Warnings logged meanwhile go through a message handler into a shared list, which tests expect to
 * be empty at their end. The theme mode, the window inset and that list belong to the process, not
 * to one test.
 */
#include "core/theme/theme_mode.h"
#include "core/theme/theme_qml.h"
#include "features/byo/domain/client_fetch.h"
#include "features/novel/meta/data/cover_refresh.h"
#include "features/novel/meta/presentation/novel_customize_model.h"
#include "features/library/presentation/screens/novel_edit_door.h"
#include "features/novel/meta/presentation/novel_meta_qml.h"
#include "l10n/localizations.h"
#include "meta_fixture.h"
#include "shared/components/ui_switches.h"
#include "support/opens_twice.h"
#include "support/shot_directory.h"
#include "support/wait_until.h"
#include "support/message_collector.h"

#include <QBuffer>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

namespace {

// Kept across the tests of one run, so a message reported by a check may have been logged by an
// earlier test.
QStringList g_messages;
QtMessageHandler g_previous = nullptr;

// A message handler is a plain function without a context argument, which is why the list and the
// previous handler are globals.
void collectWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Debug and info messages are left out; a warning or anything graver counts unless it matches
    // one of the known harmless texts.
    if (type != QtDebugMsg && type != QtInfoMsg && !message.contains(QLatin1String("GL context"))
        && !message.contains(QLatin1String("Connection refused")) // the cover whose addresses fail on purpose
        && !isToolkitTimerNoise(message))
        g_messages << message;
    // Ignored messages are passed on too, so the normal log stays complete.
    if (g_previous)
        g_previous(type, context, message);
}

// No hosted back end and no web fetching in the views: every repair fails quietly.
class NoHosted : public HostedNovelCovers
{
public:
    bool isAvailable() const override { return false; }
};

class MetaViewsTest : public MetaFixture
{
protected:
    MetaViewsTest()
    {
        // Replaces the service in the scope before a window exists, so no cover can reach a hosted
        // back end.
        m_scope.scope().set<HostedNovelCovers>(std::make_unique<NoHosted>());
        registerThemeQml();
        registerL10nQml();
        registerComponentsQml();
        registerNovelMetaQml();
        // Installed last, after the database is open and the types are registered; messages from
        // that setup are not collected.
        g_previous = qInstallMessageHandler(collectWarnings);
    }
    // Runs before the base destructor, so closing the database is no longer listened to.
    ~MetaViewsTest() override { qInstallMessageHandler(g_previous); }

    // Builds a window from QML text and returns it once it is on screen. The caller owns it, and
    // the engine must outlive it, so tests declare the engine first. Broken QML records a failure
    // with the error text and returns null, so callers assert the result before using it.
    std::unique_ptr<QObject> window(QQmlEngine &engine, const QByteArray &qml, int width, int height)
    {
        QQmlComponent component(&engine);
        // The address is only a base URL and a name for error messages; the markup comes from the
        // bytes passed in.
        component.setData(qml, QUrl(QStringLiteral("qrc:/test/View.qml")));
        std::unique_ptr<QObject> object(component.create());
        // An ASSERT macro can't be used here because it returns without a value, hence the
        // expectation followed by an explicit return.
        EXPECT_TRUE(object) << component.errorString().toStdString();
        if (!object)
            return object;
        auto *w = qobject_cast<QQuickWindow *>(object.get());
        w->resize(width, height);
        w->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w, kPatienceMs));
        return object;
    }
    // The item of that object name anywhere in the window, popups included.
    static QQuickItem *namedIn(QQuickWindow *w, const char *name)
    {
        // Walks the QObject children instead of the visual ones. The first object of the name
        // decides: if it is not an item, the result is null, just as when nothing is found.
        for (QObject *o : w->findChildren<QObject *>())
            if (o->objectName() == QLatin1String(name))
                return qobject_cast<QQuickItem *>(o);
        return nullptr;
    }
    // Grabs the window on each run, so rendering is exercised even when no pictures are wanted;
    // only the saving depends on the switch.
    void shoot(QObject *object, const QString &name)
    {
        // Gives animations and late loading time to settle before the grab.
        QTest::qWait(400);
        const QImage shot = qobject_cast<QQuickWindow *>(object)->grabWindow();
        EXPECT_FALSE(shot.isNull());
        if (shotsWanted())
            shot.save(shotDirectory("VELMORA_NOVEL_META_SHOTS", QStringLiteral("novel_meta_shots")) + '/' + name + ".png");
    }
};

const AppThemeModeNotifier::Mode kModes[] = {AppThemeModeNotifier::Light, AppThemeModeNotifier::Dark};
const char *modeName(AppThemeModeNotifier::Mode m) { return m == AppThemeModeNotifier::Light ? "light" : "dark"; }

} // namespace

TEST_F(MetaViewsTest, CoversInTheirStates)
{
    // A local picture for the custom cover; a web address that cannot load shows the failed state.
    const QString picture = m_data.filePath("custom.png");
    QImage image(220, 316, QImage::Format_RGB32);
    image.fill(QColor("#3b6e8f"));
    ASSERT_TRUE(image.save(picture));
    for (const auto mode : kModes) {
        AppThemeModeNotifier::instance().setMode(mode);
        QTest::qWait(200);
        // A new engine for each mode, so the window is created from scratch with the mode already
        // set.
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        const QByteArray qml = QByteArray(R"(
import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.Novel.Meta
ApplicationWindow {
    color: AppColors.background
    Row {
        x: 20; y: 20; spacing: 20
        NovelCover { novelKey: "a"; title: "The Long Road Home"; author: "A. Writer" }
        NovelCover { novelKey: "b"; title: "  " }
        NovelCover { novelKey: "c"; title: "Broken Links"; author: "B. Writer"; coverUrl: "http://127.0.0.1:9/c.jpg"; cdnCoverUrl: "http://127.0.0.1:9/d.jpg" }
        NovelCover { novelKey: "d"; title: "Mine"; customCoverPath: ")") + picture.toUtf8() + R"(" }
    }
})";
        auto object = window(engine, qml, 600, 220);
        ASSERT_TRUE(object);
        // Refused connections are logged as warnings, which the message handler leaves out by
        // their text.
        QTest::qWait(1500); // the failing addresses give up
        shoot(object.get(), QStringLiteral("covers-%1").arg(modeName(mode)));
        // While refreshing, the ring takes the icon's place at the icon's size.
        auto *icon = object->findChild<QQuickItem *>("novelCoverRefreshIcon");
        auto *ring = object->findChild<QQuickItem *>("novelCoverRefreshRing");
        ASSERT_TRUE(icon && ring);
        // findChild returns the first item of the name, so one cover's icon and ring are compared.
        EXPECT_EQ(ring->width(), icon->width());
        EXPECT_EQ(ring->height(), icon->height());
        qobject_cast<QQuickWindow *>(object.get())->close();
    }
    EXPECT_TRUE(g_messages.isEmpty()) << g_messages.join('\n').toStdString();
}

// A window that opens the customise sheet of the novel "k".
const QByteArray kCustomizeWindow = R"(
import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.Novel.Meta
ApplicationWindow {
    id: win
    color: AppColors.background
    property var popup: null
    function openSheet() { popup = NovelCustomize.show(win.contentItem, "k") }
})";

// Two modes, three sizes and two states make twelve windows, each with its own engine. Apart from
// the saved pictures, the test proves that the sheet opens, loads and logs no warnings in each
// combination.
TEST_F(MetaViewsTest, CustomizeSheetInBothLayouts)
{
    addNovel("k", [](NovelsCompanion &n) {
        n.status = QStringLiteral("ongoing");
        n.tags = QStringList{"Fantasy", "Adventure", "Slow Burn"};
        n.synopsis = QStringLiteral("A traveller walks back across the mountains to the village she left as a child.");
        n.customTitle = QStringLiteral("My Road Home");
    });
    struct Size {
        int w, h;
    };
    // 420 is the width at which the cover and fields form one column, as the scrolling test
    // further down checks.
    const Size sizes[] = {{420, 820}, {1000, 800}, {1400, 900}};
    for (const auto mode : kModes) {
        AppThemeModeNotifier::instance().setMode(mode);
        QTest::qWait(200);
        for (const Size &size : sizes) {
            for (const bool linkError : {false, true}) {
                QQmlEngine engine;
                engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
                auto object = window(engine, kCustomizeWindow, size.w, size.h);
                ASSERT_TRUE(object);
                QMetaObject::invokeMethod(object.get(), "openSheet");
                auto *w = qobject_cast<QQuickWindow *>(object.get());
                QQuickItem *sheet = nullptr;
                // The popup may appear some time after the call, so the search repeats. It tries
                // the content item first and then the whole window, because a popup's parts need
                // not hang below the content item.
                ASSERT_TRUE(waitUntil([&] {
                    sheet = w->contentItem()->findChild<QQuickItem *>("novelCustomizeSheet");
                    if (!sheet)
                        for (QObject *o : w->findChildren<QObject *>())
                            if (o->objectName() == "novelCustomizeSheet")
                                sheet = qobject_cast<QQuickItem *>(o);
                    return sheet != nullptr;
                }));
                auto *model = sheet->property("customize").value<NovelCustomizeModel *>();
                ASSERT_TRUE(model);
                // Before loading ends the form would not yet show the novel's values, and the
                // edits below are meant to come on top of them.
                ASSERT_TRUE(waitUntil([&] { return model->loaded(); }));
                QString state = QStringLiteral("edit");
                // Edits the status and tags as well, so the second picture shows a changed form
                // together with the link field.
                if (linkError) {
                    model->setStatus("completed");
                    model->addTag("Found Family");
                    model->toggleLinkField();
                    model->setLinkText("ftp://example.org/cover.png");
                    // Runs the fetch to its end, so the picture shows the outcome and not a fetch
                    // in progress.
                    runTask(model->fetchCoverFromUrl());
                    state = QStringLiteral("link-error");
                }
                // The first picture is named "customize-light-420x820-edit".
                shoot(object.get(), QStringLiteral("customize-%1-%2x%3-%4").arg(modeName(mode)).arg(size.w).arg(size.h).arg(state));
                w->close();
            }
        }
    }
    EXPECT_TRUE(g_messages.isEmpty()) << g_messages.join('\n').toStdString();
}

// Under the window's own caption strip the sheet is shorter than the window's share; its footer (Cancel and
// Save) still stands inside it instead of below its lower edge.
TEST_F(MetaViewsTest, TheCustomizeSheetFitsBelowTheCaptionStrip)
{
    addNovel("k", [](NovelsCompanion &n) {
        n.status = QStringLiteral("ongoing");
        n.synopsis = QStringLiteral("A traveller walks back across the mountains.");
    });
    // Set before the window is created, so the sheet is laid out with the 32 pixel strip from the
    // start.
    UiSwitches::instance().setWindowTopInset(32);
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    auto object = window(engine, kCustomizeWindow, 1200, 820);
    ASSERT_TRUE(object);
    QMetaObject::invokeMethod(object.get(), "openSheet");
    auto *w = qobject_cast<QQuickWindow *>(object.get());
    QQuickItem *save = nullptr;
    // An item can exist before it has been laid out; a height above zero shows that the layout has
    // reached the button.
    ASSERT_TRUE(waitUntil([&] {
        for (QObject *o : w->findChildren<QObject *>())
            if (o->objectName() == "customizeSave")
                save = qobject_cast<QQuickItem *>(o);
        return save && save->height() > 0;
    }));
    ASSERT_TRUE(waitUntil([&] { return save->isVisible(); }));
    // Lets the opening movement finish, since the rectangles below are read only once.
    QTest::qWait(150);
    // The sheet's frame: the popup's own item, which holds every part of the sheet.
    QQuickItem *popupItem = save;
    // QQuickPopupItem is private to Qt Quick Controls, so it is recognised by class name. The
    // climb ends in null if the button is not inside a popup.
    while (popupItem && !popupItem->inherits("QQuickPopupItem"))
        popupItem = popupItem->parentItem();
    ASSERT_TRUE(popupItem);
    // Both rectangles are taken to scene coordinates, because the button and the frame have
    // different parents.
    const QRectF saveRect = save->mapRectToScene(QRectF(0, 0, save->width(), save->height()));
    const QRectF sheetRect = popupItem->mapRectToScene(QRectF(0, 0, popupItem->width(), popupItem->height()));
    // Half a pixel is allowed for fractional layout positions.
    EXPECT_LE(saveRect.bottom(), sheetRect.bottom() + 0.5) << saveRect.bottom() << " > " << sheetRect.bottom();
    EXPECT_GE(sheetRect.top(), 32);
    // The switches are a process-wide instance, so the inset goes back to zero for the tests that
    // follow.
    UiSwitches::instance().setWindowTopInset(0);
    w->close();
}

// Wide, the fields scroll on their own beside the cover column, which stays where it is; narrow, the cover and
// the fields scroll together as one column.
TEST_F(MetaViewsTest, TheCustomizeFieldsScrollBesideTheCoverWhenWide)
{
    // Seven tags and three lines of synopsis make the fields taller than their view; without that
    // there would be nothing to scroll.
    addNovel("k", [](NovelsCompanion &n) {
        n.tags = QStringList{"Fantasy", "Adventure", "Slow Burn", "Found Family", "Magic", "Sea", "Quiet"};
        n.synopsis = QStringLiteral("A traveller walks back across the mountains.\nShe left as a child.\nThe road is long.");
    });
    struct Case {
        int w, h;
        bool wide;
    };
    for (const Case c : {Case{1200, 620, true}, Case{420, 820, false}}) {
        // Names the window width in a failure message, as both cases run the same checks.
        SCOPED_TRACE(c.w);
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        auto object = window(engine, kCustomizeWindow, c.w, c.h);
        ASSERT_TRUE(object);
        QMetaObject::invokeMethod(object.get(), "openSheet");
        auto *w = qobject_cast<QQuickWindow *>(object.get());
        const auto named = [&](const char *name) { return namedIn(w, name); };
        QQuickItem *title = nullptr;
        QQuickItem *preview = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            title = named("customizeTitle");
            preview = named("customizePreviewImage");
            return title && preview && title->height() > 0;
        }));
        QTest::qWait(300);
        // Finds the nearest ancestor that the user can scroll. It starts at the parent, so a
        // scroller inside the field itself doesn't count, and it passes over flickables that are
        // not interactive.
        const auto flickableOf = [](QQuickItem *item) {
            QQuickItem *p = item->parentItem();
            while (p && !(p->inherits("QQuickFlickable") && p->property("interactive").toBool()))
                p = p->parentItem();
            return p;
        };
        QQuickItem *fields = flickableOf(title);
        ASSERT_TRUE(fields);
        // The furthest the content can move: 900 of content in a view of 600 leaves 300. More than
        // 20 is required so that the shifts of over 10 checked below are possible.
        const double room = fields->property("contentHeight").toDouble() - fields->height();
        ASSERT_GT(room, 20);
        // Scene positions are recorded before scrolling, so they can be compared even though the
        // title and the cover may have different parents.
        const double coverY = preview->mapToScene(QPointF(0, 0)).y();
        const double titleY = title->mapToScene(QPointF(0, 0)).y();
        // Scrolls straight to the end; content moves up, so scene positions get smaller.
        fields->setProperty("contentY", room);
        QTest::qWait(100);
        EXPECT_LT(title->mapToScene(QPointF(0, 0)).y(), titleY - 10);
        // Wide, the cover lies outside the scrolled area and must not move at all; narrow, it must
        // go up along with the title.
        if (c.wide)
            EXPECT_DOUBLE_EQ(preview->mapToScene(QPointF(0, 0)).y(), coverY);
        else
            EXPECT_LT(preview->mapToScene(QPointF(0, 0)).y(), coverY - 10);
        w->close();
    }
    EXPECT_TRUE(g_messages.isEmpty()) << g_messages.join('\n').toStdString();
}

// The title grows to two lines and the description to eight; text beyond scrolls inside the field, with the
// caret in view. They grew without end, and the description cut its lines off where the caret went on.
TEST_F(MetaViewsTest, CustomizeFieldsStayWithinTheirLines)
{
    // A one-word title keeps the field at a single line, which is the measure for the limits
    // below.
    addNovel("k", [](NovelsCompanion &n) { n.title = QStringLiteral("Short"); });
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    auto object = window(engine, kCustomizeWindow, 1200, 900);
    ASSERT_TRUE(object);
    QMetaObject::invokeMethod(object.get(), "openSheet");
    auto *w = qobject_cast<QQuickWindow *>(object.get());
    const auto named = [&](const char *name) { return namedIn(w, name); };
    QQuickItem *sheet = nullptr;
    QQuickItem *title = nullptr;
    QQuickItem *synopsis = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        sheet = named("novelCustomizeSheet");
        title = named("customizeTitle");
        synopsis = named("customizeSynopsis");
        return sheet && title && synopsis && title->height() > 0;
    }));
    auto *model = sheet->property("customize").value<NovelCustomizeModel *>();
    ASSERT_TRUE(model);
    ASSERT_TRUE(waitUntil([&] { return model->loaded(); }));
    QTest::qWait(100);
    // Read before the long texts go in, because the height grows with them.
    const double oneLine = title->height();
    // The fields' vertical padding: 10 above and 10 below.
    const double line = oneLine - 20;
    // Guards the arithmetic: with a field of 42 the line is 22, while a tiny or negative value
    // would make the limits meaningless.
    ASSERT_GT(line, 10);

    QStringList many;
    // Fourteen lines are six more than the description may show, which leaves enough to scroll.
    for (int i = 1; i <= 14; ++i)
        many << QStringLiteral("line %1").arg(i);
    model->setTitle(QStringLiteral("A title long enough to wrap over many lines of this narrow field, and longer "
                                   "still, so that it would take five or six lines to show it whole"));
    model->setSynopsis(many.join('\n'));
    // Growth by more than half a line means that the second line has arrived.
    ASSERT_TRUE(waitUntil([&] { return title->height() > oneLine + line / 2; }));
    QTest::qWait(100);
    // With a line of 22 the title may reach 2 * 22 + 20 = 64, and one pixel is allowed for
    // rounding.
    EXPECT_LE(title->height(), 2 * line + 20 + 1);
    // The limit is reckoned with the title's line height, so both fields must keep the same line
    // height and padding. With a line of 22 the description must stand between 195 and 197.
    EXPECT_GE(synopsis->height(), 8 * line + 20 - 1);
    EXPECT_LE(synopsis->height(), 8 * line + 20 + 1);

    // The caret at the end of the description: the field scrolls to show it.
    QQuickItem *editor = nullptr;
    // The field wraps Qt's own text editor, found by class name, since the caret belongs to that
    // inner item.
    for (QQuickItem *item : synopsis->findChildren<QQuickItem *>())
        if (item->inherits("QQuickTextEdit"))
            editor = item;
    ASSERT_TRUE(editor);
    auto *view = qvariant_cast<QQuickItem *>(synopsis->property("contentItem"));
    ASSERT_TRUE(view && view->inherits("QQuickFlickable"));
    // The caret is moved while the editor has focus, as it would be when someone types.
    editor->forceActiveFocus();
    editor->setProperty("cursorPosition", editor->property("length"));
    // Showing the last of fourteen lines in a view of eight takes a scroll of about six lines, so
    // four is a cautious bound: 88 against about 132 with a line of 22.
    EXPECT_TRUE(waitUntil([&] { return view->property("contentY").toDouble() > 4 * line; }));
    w->close();
    EXPECT_TRUE(g_messages.isEmpty()) << g_messages.join('\n').toStdString();
}

// The customise sheet a second time in one session: it opened as an empty dimmed box.
TEST_F(MetaViewsTest, TheCustomizeSheetOpensAgain)
{
    addNovel("k");
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    // Unlike the shared window text, openSheet returns the popup here, because the reopening check
    // needs a handle to close it.
    auto object = window(engine, R"(
import QtQuick
import QtQuick.Controls
import Velmora.Novel.Meta
ApplicationWindow {
    id: win
    function openSheet() { return NovelCustomize.show(win.contentItem, "k") }
})", 1000, 800);
    ASSERT_TRUE(object);
    // A QML function without type annotations takes and returns QVariant, so the popup is
    // unwrapped from one.
    const auto open = [&] {
        QVariant popup;
        QMetaObject::invokeMethod(object.get(), "openSheet", Q_RETURN_ARG(QVariant, popup));
        return popup.value<QObject *>();
    };
    // Ends the sheet through its own done function with an empty result, not by destroying the
    // popup.
    const auto close = [](QObject *popup) { QMetaObject::invokeMethod(popup, "done", Q_ARG(QVariant, QVariant())); };
    EXPECT_TRUE(opensTwice(engine, *qobject_cast<QQuickWindow *>(object.get()), open, close, "novelCustomizeSheet"));
    qobject_cast<QQuickWindow *>(object.get())->close();
    EXPECT_TRUE(g_messages.isEmpty()) << g_messages.join('\n').toStdString();
}

// The window does not import the novel module: the sheet is created from the door's address alone,
// with the key as an initial property, and then opened.
TEST_F(MetaViewsTest, ShelfDoorOpensTheSheetForTheKey)
{
    // The key holds a colon, so the check below also shows that it arrives unchanged.
    addNovel("shelf:1");
    ASSERT_FALSE(NovelEditDoor::opener().isEmpty());
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    auto object = window(engine, R"(
import QtQuick
import QtQuick.Controls
ApplicationWindow {
    id: win
    function openThrough(url, key) { Qt.createComponent(url).createObject(win.contentItem, { novelKey: key }).open() }
})", 1000, 800);
    ASSERT_TRUE(object);
    QMetaObject::invokeMethod(object.get(), "openThrough", Q_ARG(QVariant, NovelEditDoor::opener()),
                              Q_ARG(QVariant, QStringLiteral("shelf:1")));
    NovelCustomizeModel *model = nullptr;
    // The model is looked up anew on each pass, because it doesn't exist until the sheet has been
    // created.
    ASSERT_TRUE(waitUntil([&] {
        model = object->findChild<NovelCustomizeModel *>();
        return model && model->loaded();
    }));
    EXPECT_EQ(model->novelKey(), "shelf:1");
    // The fixture's default title shows that the row was really read, not just that the key was
    // handed over.
    EXPECT_EQ(model->sourceTitle(), "Source Title");
    qobject_cast<QQuickWindow *>(object.get())->close();
    EXPECT_TRUE(g_messages.isEmpty()) << g_messages.join('\n').toStdString();
}
