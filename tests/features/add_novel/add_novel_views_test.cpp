#include "core/config/preference_store.h"
#include "core/database/database_service.h"
#include "core/platform/clock.h"
#include "core/state/app_scope.h"
#include "core/storage/app_paths.h"
#include "core/theme/theme_mode.h"
#include "core/theme/theme_qml.h"
#include "features/add_novel/presentation/add_novel_qml.h"
#include "features/add_novel/presentation/add_novel_sheet_model.h"
#include "features/add_novel/presentation/resolve_notifier.h"
#include "features/add_novel/presentation/source_picker_model.h"
#include "features/byo/domain/client_fetch.h"
#include "core/platform/signal_wait.h"
#include "l10n/localizations.h"
#include "shared/components/feedback_sheet_door.h"
#include "shared/components/ui_switches.h"
#include "support/fake_api_server.h"
#include "support/fake_clock.h"
#include "support/quick_items.h"
#include "support/run_task.h"
#include "support/shared_client_setup.h"
#include "support/shot_directory.h"
#include "support/temp_data_dir.h"
#include "support/wait_until.h"
#include "support/message_collector.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

QString shotDirectory()
{
    return shotDirectory("VELMORA_ADD_NOVEL_SHOTS", QStringLiteral("add_novel_shots"));
}

QStringList g_messages;
QtMessageHandler g_previous = nullptr;

void collectWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type != QtDebugMsg && type != QtInfoMsg && !message.contains(QLatin1String("GL context"))
        && !isToolkitTimerNoise(message))
        g_messages << message;
    if (g_previous)
        g_previous(type, context, message);
}

// Every item of that name in the tree under `item`.
QList<QQuickItem *> itemsNamed(QQuickItem *item, const QString &name)
{
    QList<QQuickItem *> found;
    if (item->objectName() == name)
        found << item;
    for (QQuickItem *child : item->childItems())
        found << itemsNamed(child, name);
    return found;
}

// A data folder, the database and the shared client on a fake service, and the sheet's QML types.
struct SheetWorld {
    TempDataDir dataDir;
    ScopedAppScope scope;
    FakeApiServer api{1};
    explicit SheetWorld(std::chrono::milliseconds timeouts = std::chrono::milliseconds(1500))
    {
        AppPaths::resetForTests();
        runTask(DatabaseService::instance().init());
        startSharedClientAgainst(api, {}, timeouts);
        registerThemeQml();
        registerL10nQml();
        registerComponentsQml();
        registerAddNovelQml();
    }
};

} // namespace

TEST(AddNovelViews, SheetStatesInBothLayoutsLightAndDark)
{
    SheetWorld world;
    FakeApiServer &api = world.api;

    bool hang = false;
    bool fail = false;
    bool incomplete = false;
    api.on("POST", "/novels/resolve", [&](const FakeHttpRequest &) {
        if (hang)
            return FakeHttpReply::hangForever();
        if (fail)
            return FakeHttpReply::json(QJsonObject{{"detail", "boom"}}, 500);
        if (incomplete)
            return FakeHttpReply::json(QJsonObject{{"novel_key", "k2"}, {"author", "A. Writer"}});
        return FakeHttpReply::json(QJsonObject{{"novel_key", "k1"}, {"title", "The Long Road Home"}, {"author", "A. Writer"},
                                               {"chapter_count", 125}, {"synopsis", "A traveller walks back across the mountains."}});
    });
    api.on("GET", "/novels/k1/chapters", [](const FakeHttpRequest &) {
        QJsonArray chapters;
        for (int i = 1; i <= 120; ++i)
            chapters.append(QJsonObject{{"idx", i}, {"title", QStringLiteral("Chapter %1").arg(i)}});
        return FakeHttpReply::json(QJsonObject{{"chapter_count", 125}, {"chapters", chapters}});
    });
    api.on("GET", "/novels/k2/chapters", [](const FakeHttpRequest &) {
        return FakeHttpReply::json(QJsonObject{{"chapter_count", 0}, {"chapters", QJsonArray()}});
    });
    // The report buttons open the feedback sheet (a stand-in here).
    QStringList reports;
    const auto savedOpener = feedbackSheetOpener();
    feedbackSheetOpener() = [&reports](const FeedbackSheetRequest &request) { reports << request.contextSummary; };

    // The first-novel reward: the dialog's adds earn it, the panel's fail to ask; only an earned one shows its chip.
    bool payReward = false;
    AddNovelSheetHooks::instance().afterAdded = [&payReward](QString) -> QCoro::Task<bool> {
        if (!payReward)
            throw std::runtime_error("wallet unavailable");
        co_return true;
    };

    // The library's category door, stood in for: it records what it was opened for.
    const QString doorPath = QDir(world.dataDir.path()).filePath(QStringLiteral("CategoryDoor.qml"));
    {
        QFile door(doorPath);
        ASSERT_TRUE(door.open(QIODevice::WriteOnly));
        door.write("import QtQuick\nItem { objectName: \"standInCategoryDoor\"; property string novelKey; property bool opened: false;"
                   " function open() { opened = true } }\n");
    }
    AddNovelSheetHooks::instance().categoryDoor = QUrl::fromLocalFile(doorPath);

    g_previous = qInstallMessageHandler(collectWarnings);
    const QString dir = shotDirectory();
    struct Palette {
        const char *name;
        AppThemeModeNotifier::Mode mode;
    };
    const Palette palettes[] = {{"light", AppThemeModeNotifier::Light}, {"dark", AppThemeModeNotifier::Dark}};
    for (const Palette &palette : palettes) {
        AppThemeModeNotifier::instance().setMode(palette.mode);
        QTest::qWait(300);
        for (const int width : {420, 800, 1400}) {
            for (const bool panel : {false, true}) {
                QQmlEngine engine;
                engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
                QQmlComponent component(&engine);
                const QByteArray qml = panel ? QByteArray(R"(
import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.AddNovel
ApplicationWindow {
    color: AppColors.background
    property alias body: body
    Rectangle {
        anchors { right: parent.right; top: parent.top; bottom: parent.bottom }
        width: Math.min(parent.width, 420)
        color: AppColors.surface
        AddNovelPanelBody { id: body; width: parent.width; panelLayout: true }
    }
})")
                                             : QByteArray(R"(
import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.AddNovel
ApplicationWindow {
    color: AppColors.background
    property alias sheet: sheet
    AddNovelSheet { id: sheet }
})");
                component.setData(qml, QUrl(QStringLiteral("qrc:/test/Sheet.qml")));
                std::unique_ptr<QObject> object(component.create());
                ASSERT_TRUE(object) << component.errorString().toStdString();
                auto *window = qobject_cast<QQuickWindow *>(object.get());
                window->resize(width, 820);
                window->show();
                ASSERT_TRUE(QTest::qWaitForWindowExposed(window, kPatienceMs));
                AddNovelSheetModel *model = nullptr;
                if (panel) {
                    model = object->property("body").value<QObject *>()->property("model").value<AddNovelSheetModel *>();
                } else {
                    QObject *sheet = object->property("sheet").value<QObject *>();
                    QMetaObject::invokeMethod(sheet, "open");
                    model = sheet->property("model").value<AddNovelSheetModel *>();
                }
                ASSERT_TRUE(model);
                // Drawn in each state (a frame that fails to paint warns); the picture is kept when asked for.
                const auto shoot = [&](const char *state) {
                    settleForShot(350);
                    const QImage shot = window->grabWindow();
                    EXPECT_FALSE(shot.isNull());
                    if (shotsWanted())
                        shot.save(QStringLiteral("%1/sheet-%2-%3-%4-%5.png")
                                      .arg(dir, panel ? QStringLiteral("panel") : QStringLiteral("dialog"))
                                      .arg(width)
                                      .arg(QLatin1String(palette.name), QLatin1String(state)));
                };
                model->reset();
                shoot("idle");
                // The dialog's Go: usable on an empty field, where it resolves nothing; off while loading (below).
                QQuickItem *go = panel ? nullptr : findItemByName(window->contentItem(), QStringLiteral("addNovelGo"));
                if (!panel) {
                    ASSERT_TRUE(go);
                    ASSERT_TRUE(waitUntil([&] { return shownOnScreen(go); }));
                    EXPECT_TRUE(go->isEnabled());
                    QTest::mouseClick(window, Qt::LeftButton, {}, go->mapToScene(QPointF(go->width() / 2, go->height() / 2)).toPoint());
                    QTest::qWait(50);
                    EXPECT_EQ(model->state(), "idle");
                }
                // A chapter's address in the field: the hint under it; typing resolves nothing.
                QQuickItem *field = findItemByName(window->contentItem(), QStringLiteral("addNovelAddress"));
                ASSERT_TRUE(field);
                field->setProperty("text", QStringLiteral("https://site.example/n/k1/chapter-3"));
                QQuickItem *inlineHint = findItemByName(window->contentItem(), QStringLiteral("chapterUrlInlineHint"));
                ASSERT_TRUE(inlineHint);
                EXPECT_TRUE(waitUntil([&] { return shownOnScreen(inlineHint); }));
                EXPECT_EQ(model->state(), "idle");
                field->setProperty("text", QStringLiteral("https://site.example/n/k1"));
                EXPECT_FALSE(inlineHint->isVisible());
                hang = true;
                model->resolve("https://site.example/n/k1");
                QTest::qWait(100);
                settleUntil([&] { return model->state() == "loading"; });
                EXPECT_EQ(model->state(), "loading");
                shoot("loading");
                if (go)
                    EXPECT_FALSE(go->isEnabled());
                QQuickItem *status = findItemByName(window->contentItem(), QStringLiteral("addNovelStatusLine"));
                ASSERT_TRUE(status && shownOnScreen(status));
                // Its spinner is a thin 14 px ring with a 2 px stroke.
                QQuickItem *ring = findItemByName(window->contentItem(), QStringLiteral("addNovelStatusRing"));
                ASSERT_TRUE(ring && shownOnScreen(ring));
                EXPECT_EQ(ring->width(), 14);
                EXPECT_DOUBLE_EQ(ring->property("strokeWidth").toDouble(), 2.0);
                hang = false;
                ASSERT_TRUE(waitUntil([&] { return model->state() == "error"; })); // the hung call times out
                fail = true;
                const QString chapterAddress = QStringLiteral("https://site.example/n/k1/chapter-3");
                model->resolve(chapterAddress);
                ASSERT_TRUE(waitUntil([&] { return model->state() == "error"; }));
                EXPECT_EQ(model->errorMessage(), "bad response");
                shoot("error");
                // A button of the state just reached may still be fading in.
                const auto shownButton = [&](const char *name) {
                    QQuickItem *button = nullptr;
                    (void)waitUntil([&] {
                        button = findItemByName(window->contentItem(), QString::fromLatin1(name));
                        return button && shownOnScreen(button);
                    });
                    return button;
                };
                const auto click = [&](const char *name) {
                    QQuickItem *button = shownButton(name);
                    ASSERT_TRUE(button && shownOnScreen(button)) << name;
                    reports.clear();
                    QTest::mouseClick(window, Qt::LeftButton, {},
                                      button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
                    ASSERT_TRUE(waitUntil([&] { return !reports.isEmpty(); })) << name;
                };
                // Where a button's drawn face stands (the control style's insets are no part of a gap).
                const auto face = [](QQuickItem *button) {
                    QQuickItem *drawn = button ? button->property("background").value<QQuickItem *>() : nullptr;
                    return drawn ? drawn->mapRectToScene(QRectF(0, 0, drawn->width(), drawn->height())) : QRectF();
                };
                const auto box = [](QQuickItem *item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); };
                // A chapter's address gets the tip to paste the novel's own page.
                QQuickItem *tip = shownButton("resolveErrorTip");
                ASSERT_TRUE(tip && shownOnScreen(tip));
                EXPECT_EQ(findItemByName(tip, QStringLiteral("resolveErrorTipTitle"))->property("text").toString(), "Wrong URL?");
                // Retry and report stand 20 below the tip, their outlines 40 high.
                for (const char *name : {"retryResolveButton", "reportResolveErrorButton"}) {
                    const QRectF drawn = face(shownButton(name));
                    EXPECT_NEAR(drawn.top() - box(tip).bottom(), 20, 0.5) << name;
                    EXPECT_NEAR(drawn.height(), 40, 0.5) << name;
                }
                click("reportResolveErrorButton");
                EXPECT_EQ(reports, QStringList{chapterAddress});
                fail = false;
                // Retry resolves the address that failed once more.
                QQuickItem *retry = shownButton("retryResolveButton");
                ASSERT_TRUE(retry && shownOnScreen(retry));
                QTest::mouseClick(window, Qt::LeftButton, {},
                                  retry->mapToScene(QPointF(retry->width() / 2, retry->height() / 2)).toPoint());
                ASSERT_TRUE(waitUntil([&] { return model->state() == "success" && !model->chaptersLoading(); }));
                EXPECT_EQ(model->novelKey(), "k1");
                incomplete = true;
                model->resolve("https://site.example/n/k2");
                ASSERT_TRUE(waitUntil([&] { return model->state() == "success" && !model->chaptersLoading(); }));
                EXPECT_EQ(model->missingParts(), "title and chapter list");
                shoot("incomplete");
                // The report button's outline stands 8 below the add button.
                EXPECT_NEAR(face(shownButton("reportIncompleteButton")).top()
                                - face(findItemByName(window->contentItem(), QStringLiteral("addToLibraryButton"))).bottom(),
                            8, 0.5);
                click("reportIncompleteButton");
                EXPECT_EQ(reports, QStringList{"k2"});
                incomplete = false;
                model->resolve("https://site.example/n/k1");
                ASSERT_TRUE(waitUntil([&] { return model->state() == "success" && !model->chaptersLoading(); }));
                EXPECT_EQ(model->chapterCount(), 125);
                QQuickItem *addButton = findItemByName(window->contentItem(), QStringLiteral("addToLibraryButton"));
                ASSERT_TRUE(addButton && shownOnScreen(addButton));
                EXPECT_EQ(addButton->property("text").toString(), "Add to Library");
                EXPECT_TRUE(addButton->isEnabled());
                shoot("preview");
                payReward = !panel;
                model->addToLibrary();
                ASSERT_TRUE(waitUntil([&] { return model->state() == "added"; }));
                EXPECT_EQ(model->title(), "The Long Road Home");
                EXPECT_EQ(model->rewarded(), !panel);
                QQuickItem *chip = findItemByName(window->contentItem(), QStringLiteral("firstNovelRewardChip"));
                ASSERT_TRUE(chip);
                shoot("added");
                // "Add to category" only while the library has a category; it opens the library's door for the novel.
                QQuickItem *categories = findItemByName(window->contentItem(), QStringLiteral("addedCategoryButton"));
                ASSERT_TRUE(categories);
                EXPECT_FALSE(categories->isVisible());
                runTask(DatabaseService::instance().db().execute(
                    "INSERT INTO library_categories (uuid, name, color, position, created_at) VALUES ('c1', 'Fantasy', '#aa6633', 0, 1)"));
                // Shown, and laid out before "Done" or, on a narrow sheet, wrapped below the row (the row places
                // it at its next polish): a click before that lands where the button is not yet.
                QQuickItem *doneBeside = findItemByName(window->contentItem(), QStringLiteral("addedDoneButton"));
                ASSERT_TRUE(doneBeside);
                ASSERT_TRUE(waitUntil([&] {
                    return shownOnScreen(categories)
                           && (doneBeside->x() > categories->x() || categories->y() >= doneBeside->y() + doneBeside->height());
                }));
                shoot("added-categories");
                QTest::mouseClick(window, Qt::LeftButton, {},
                                  categories->mapToScene(QPointF(categories->width() / 2, categories->height() / 2)).toPoint());
                QQuickItem *door = nullptr;
                ASSERT_TRUE(waitUntil([&] { return door = findItemByName(window->contentItem(), QStringLiteral("standInCategoryDoor")); }));
                EXPECT_EQ(door->property("novelKey").toString(), "k1");
                EXPECT_TRUE(door->property("opened").toBool());
                delete door;
                runTask(DatabaseService::instance().db().execute("DELETE FROM library_categories"));
                ASSERT_TRUE(waitUntil([&] { return !categories->isVisible(); }));
                // Both ways out of the added view: the novel (its titles are in) and "Done".
                QQuickItem *openNovel = shownButton("addedOpenNovelButton");
                ASSERT_TRUE(openNovel && shownOnScreen(openNovel));
                EXPECT_TRUE(openNovel->isEnabled());
                QQuickItem *done = shownButton("addedDoneButton");
                ASSERT_TRUE(done && shownOnScreen(done));
                // The row's faces stand 18 below the card and line up, 36 high.
                {
                    QQuickItem *row = openNovel->parentItem();
                    const QList<QQuickItem *> parts = row->parentItem()->childItems();
                    QQuickItem *above = nullptr;
                    for (qsizetype i = parts.indexOf(row) - 1; i >= 0 && !above; --i)
                        if (parts.at(i)->isVisible() && parts.at(i)->height() > 0)
                            above = parts.at(i);
                    ASSERT_TRUE(above);
                    EXPECT_NEAR(face(openNovel).top() - box(above).bottom(), 18, 0.5);
                    for (QQuickItem *button : {openNovel, done}) {
                        EXPECT_NEAR(face(button).height(), 36, 0.5);
                        EXPECT_NEAR(face(button).top(), face(openNovel).top(), 0.5);
                    }
                }
                // The dialog's chip fades in; the panel's must still be hidden once a fade would have ended.
                if (panel)
                    QTest::qWait(350);
                else
                    EXPECT_TRUE(waitUntil([&] { return shownOnScreen(chip); }));
                EXPECT_EQ(shownOnScreen(chip), !panel);
                if (!panel) {
                    QObject *sheet = object->property("sheet").value<QObject *>();
                    QTest::mouseClick(window, Qt::LeftButton, {},
                                      done->mapToScene(QPointF(done->width() / 2, done->height() / 2)).toPoint());
                    EXPECT_TRUE(waitUntil([&] { return !sheet->property("opened").toBool(); }));
                }
                // A new preview clears the earned flag.
                model->reset();
                EXPECT_FALSE(model->rewarded());
                runTask(DatabaseService::instance().db().execute("DELETE FROM novels"));
                if (QQuickItem *focused = window->activeFocusItem())
                    focused->setFocus(false);
                window->close();
            }
        }
    }
    qInstallMessageHandler(g_previous);
    AddNovelSheetHooks::instance().afterAdded = nullptr;
    AddNovelSheetHooks::instance().categoryDoor = QUrl();
    feedbackSheetOpener() = savedOpener;
    EXPECT_TRUE(g_messages.isEmpty()) << g_messages.join('\n').toStdString();
}

// The library panel's novel door opens on the idle view, not on what the last resolve left behind.
TEST(AddNovelViews, PanelDoorStartsFromTheIdleView)
{
    SheetWorld world;
    FakeApiServer &api = world.api;
    api.on("POST", "/novels/resolve", [](const FakeHttpRequest &) { return FakeHttpReply::json(QJsonObject{{"detail", "boom"}}, 500); });
    AddNovelSheetModel earlier;
    earlier.resolve("https://site.example/n/k1");
    ASSERT_TRUE(waitUntil([&] { return earlier.state() == "error"; }));

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Velmora/AddNovel/AddNovelPanelDoor.qml")));
    std::unique_ptr<QObject> door(component.create());
    ASSERT_TRUE(door) << component.errorString().toStdString();
    EXPECT_EQ(earlier.state(), "idle");
}

// The panel layout's door in a window of the panel's width, shown; null (and a failure) when it cannot be made.
// Every resolve the door asks for is refused (404); `asked` keeps each request's body.
static void refuseResolvesNoting(SheetWorld &world, QList<QString> &asked)
{
    world.api.on("POST", "/novels/resolve", [&asked](const FakeHttpRequest &request) {
        asked << QString::fromUtf8(request.body);
        return FakeHttpReply::json(QJsonObject{{"detail", "no"}}, 404);
    });
}

static std::unique_ptr<QObject> showPanelDoor(QQmlEngine &engine)
{
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData(R"(
import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.AddNovel
ApplicationWindow {
    width: 480; height: 820
    color: AppColors.surface
    property alias door: door
    AddNovelPanelDoor { id: door; width: parent.width; height: parent.height }
})",
                      QUrl(QStringLiteral("qrc:/test/PanelDoor.qml")));
    std::unique_ptr<QObject> object(component.create());
    auto *window = qobject_cast<QQuickWindow *>(object.get());
    if (!window) {
        ADD_FAILURE() << component.errorString().toStdString();
        return nullptr;
    }
    window->show();
    if (!QTest::qWaitForWindowExposed(window, kPatienceMs)) {
        ADD_FAILURE() << "the panel door's window was never exposed";
        return nullptr;
    }
    return object;
}

// A link handed to the novel door (typed into the library add panel) is in the door's field while it resolves
// and stays there on the error view, where retry asks for the same address again.
TEST(AddNovelViews, PanelDoorShowsTheHandedAddressInItsField)
{
    SheetWorld world;
    QList<QString> asked;
    refuseResolvesNoting(world, asked);
    QQmlEngine engine;
    std::unique_ptr<QObject> object = showPanelDoor(engine);
    ASSERT_TRUE(object);
    auto *window = qobject_cast<QQuickWindow *>(object.get());
    QObject *door = object->property("door").value<QObject *>();
    auto *model = door->findChild<AddNovelSheetModel *>();
    QQuickItem *field = findItemByName(window->contentItem(), QStringLiteral("addNovelAddress"));
    QQuickItem *paste = findItemByName(window->contentItem(), QStringLiteral("addNovelPanelPaste"));
    ASSERT_TRUE(model && field && paste);

    const QString address = QStringLiteral("https://www.example.com/novel/the-long-road");
    // As the add panel hands it over: after the door is made.
    door->setProperty("initialUrl", address);
    EXPECT_EQ(field->property("text").toString(), address) << "in the field while resolving";
    ASSERT_TRUE(waitUntil([&] { return asked.size() == 1; }));
    EXPECT_TRUE(asked.first().contains(address));
    ASSERT_TRUE(waitUntil([&] { return model->state() == "error"; }));
    EXPECT_EQ(field->property("text").toString(), address) << "and on the error view";
    EXPECT_TRUE(waitUntil([&] { return !paste->isVisible(); })) << "the pill is Go, not paste";

    QQuickItem *retry = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        retry = findItemByName(window->contentItem(), QStringLiteral("retryResolveButton"));
        return retry && shownOnScreen(retry);
    }));
    QTest::mouseClick(window, Qt::LeftButton, {}, retry->mapToScene(QPointF(retry->width() / 2, retry->height() / 2)).toPoint());
    ASSERT_TRUE(waitUntil([&] { return asked.size() == 2; }));
    EXPECT_TRUE(asked.last().contains(address));
    EXPECT_TRUE(waitUntil([&] { return model->state() == "error"; }));
    EXPECT_EQ(field->property("text").toString(), address);

    // Emptied, the field gives retry nothing to resolve.
    field->setProperty("text", QStringLiteral("   "));
    QTest::mouseClick(window, Qt::LeftButton, {}, retry->mapToScene(QPointF(retry->width() / 2, retry->height() / 2)).toPoint());
    QTest::qWait(300);
    EXPECT_EQ(asked.size(), 2);
    EXPECT_EQ(model->state(), "error");
}

// The panel layout has its own head (the tab, "Add Novel" and a way back) and its own field: a paste pill while
// empty, Go once something is typed; Go lets the keyboard go and resolves what was typed.
TEST(AddNovelViews, ThePanelHasItsHeadAndAFieldWhosePillIsPasteThenGo)
{
    SheetWorld world;
    QList<QString> asked;
    refuseResolvesNoting(world, asked);
    QQmlEngine engine;
    std::unique_ptr<QObject> object = showPanelDoor(engine);
    ASSERT_TRUE(object);
    auto *window = qobject_cast<QQuickWindow *>(object.get());
    QObject *door = object->property("door").value<QObject *>();
    EXPECT_TRUE(door->property("ownsBackButton").toBool()); // the panel draws no second back button
    QSignalSpy back(door, SIGNAL(back()));

    QQuickItem *header = findItemByName(window->contentItem(), QStringLiteral("addNovelPanelHeader"));
    ASSERT_TRUE(header && shownOnScreen(header));
    EXPECT_EQ(header->property("title").toString(), "Add Novel");
    EXPECT_EQ(header->property("eyebrow").toString(), "Library");
    QMetaObject::invokeMethod(header, "back");
    EXPECT_EQ(back.count(), 1);

    QQuickItem *field = findItemByName(window->contentItem(), QStringLiteral("addNovelAddress"));
    QQuickItem *panelField = findItemByName(window->contentItem(), QStringLiteral("addNovelPanelField"));
    QQuickItem *paste = findItemByName(window->contentItem(), QStringLiteral("addNovelPanelPaste"));
    QQuickItem *go = findItemByName(window->contentItem(), QStringLiteral("addNovelPanelGo"));
    ASSERT_TRUE(field && panelField && paste && go);
    EXPECT_TRUE(panelField->isAncestorOf(field)); // the panel's own field, not the dialog's
    EXPECT_EQ(panelField->height(), 52);
    EXPECT_TRUE(waitUntil([&] { return paste->isVisible() && !go->isVisible(); }));
    field->forceActiveFocus();
    field->setProperty("text", QStringLiteral("  https://site.example/n/k1 "));
    EXPECT_TRUE(waitUntil([&] { return go->isVisible() && !paste->isVisible(); }));
    EXPECT_TRUE(asked.isEmpty()); // typing resolves nothing
    QTest::mouseClick(window, Qt::LeftButton, {}, go->mapToScene(QPointF(go->width() / 2, go->height() / 2)).toPoint());
    ASSERT_TRUE(waitUntil([&] { return !asked.isEmpty(); }));
    EXPECT_TRUE(asked.first().contains(QLatin1String("https://site.example/n/k1")));
    EXPECT_FALSE(field->hasActiveFocus());
    auto *model = door->findChild<AddNovelSheetModel *>();
    ASSERT_TRUE(model);
    EXPECT_TRUE(waitUntil([&] { return model->state() == "error"; })); // the answer is in before the world goes
}

// The dialog's idle view offers the picker, the search and the browser only when its opener asks; a resolve
// that succeeds with the field empty shows the novel's page address in it, and a typed address stays.
TEST(AddNovelViews, DialogOffersFollowTheOpenerAndAnEmptyFieldGetsThePageAddress)
{
    SheetWorld world;
    world.api.on("POST", "/novels/resolve", [](const FakeHttpRequest &) {
        return FakeHttpReply::json(QJsonObject{{"novel_key", "k1"}, {"title", "The Long Road Home"}, {"chapter_count", 3},
                                               {"source_url", "https://site.example/n/the-long-road"}});
    });
    world.api.on("GET", "/novels/k1/chapters", [](const FakeHttpRequest &) {
        return FakeHttpReply::json(QJsonObject{{"chapter_count", 3}, {"chapters", QJsonArray()}});
    });
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData(R"(
import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.AddNovel
ApplicationWindow {
    width: 800; height: 820
    color: AppColors.background
    property alias sheet: sheet
    AddNovelSheet { id: sheet }
})",
                      QUrl(QStringLiteral("qrc:/test/Sheet.qml")));
    std::unique_ptr<QObject> object(component.create());
    ASSERT_TRUE(object) << component.errorString().toStdString();
    auto *window = qobject_cast<QQuickWindow *>(object.get());
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, kPatienceMs));
    QObject *sheet = object->property("sheet").value<QObject *>();
    auto *model = sheet->property("model").value<AddNovelSheetModel *>();
    ASSERT_TRUE(model);
    const auto shown = [&](const char *name) {
        QQuickItem *item = findItemByName(window->contentItem(), QString::fromLatin1(name));
        return item && shownOnScreen(item);
    };
    for (const bool browse : {false, true}) {
        QMetaObject::invokeMethod(sheet, "openWith", Q_ARG(QVariant, QString()), Q_ARG(QVariant, browse));
        ASSERT_TRUE(waitUntil([&] { return shown("addNovelHintContent"); }));
        QTest::qWait(300);
        EXPECT_EQ(shown("hintPickSourceButton"), browse);
        EXPECT_EQ(shown("searchNovelsButton"), browse);
        EXPECT_EQ(shown("hintOpenBrowserButton"), browse);
        if (browse) {
            // The ways on, measured by their drawn faces (the control style's insets are no part of a gap): the
            // two outlined buttons 48 high, 16 under the divider row and 10 apart, the text button 14 under them.
            QQuickItem *hint = findItemByName(window->contentItem(), QStringLiteral("addNovelHintContent"));
            const auto face = [&](const char *name) {
                QQuickItem *button = findItemByName(hint, QString::fromLatin1(name));
                QQuickItem *drawn = button ? button->property("background").value<QQuickItem *>() : nullptr;
                EXPECT_TRUE(drawn) << name;
                return drawn ? drawn->mapRectToItem(hint, QRectF(0, 0, drawn->width(), drawn->height())) : QRectF();
            };
            QQuickItem *pick = findItemByName(hint, QStringLiteral("hintPickSourceButton"));
            ASSERT_TRUE(pick);
            QQuickItem *divider = nullptr;
            const QList<QQuickItem *> rows = pick->parentItem()->childItems();
            const qsizetype at = rows.indexOf(pick);
            for (qsizetype i = at - 1; i >= 0 && !divider; --i)
                if (rows.at(i)->isVisible())
                    divider = rows.at(i);
            ASSERT_TRUE(divider);
            const QRectF pickFace = face("hintPickSourceButton");
            const QRectF searchFace = face("searchNovelsButton");
            EXPECT_DOUBLE_EQ(pickFace.height(), 48);
            EXPECT_DOUBLE_EQ(searchFace.height(), 48);
            EXPECT_DOUBLE_EQ(pickFace.top() - divider->mapRectToItem(hint, QRectF(0, 0, divider->width(), divider->height())).bottom(), 16);
            EXPECT_DOUBLE_EQ(searchFace.top() - pickFace.bottom(), 10);
            EXPECT_DOUBLE_EQ(face("hintOpenBrowserButton").top() - searchFace.bottom(), 14);
            EXPECT_DOUBLE_EQ(face("hintOpenBrowserButton").height(), 36);
        }
        QMetaObject::invokeMethod(sheet, "close");
        ASSERT_TRUE(waitUntil([&] { return !sheet->property("opened").toBool(); }));
    }

    // Opened for a page the browser captured: its address is in the field, and the sheet resolves nothing
    // itself (the browser hands the captured page over).
    QMetaObject::invokeMethod(sheet, "openForPage", Q_ARG(QVariant, QStringLiteral("https://site.example/n/a-page")));
    QQuickItem *pageField = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        pageField = findItemByName(window->contentItem(), QStringLiteral("addNovelAddress"));
        return pageField && shownOnScreen(pageField);
    }));
    EXPECT_EQ(pageField->property("text").toString(), "https://site.example/n/a-page");
    QTest::qWait(200);
    EXPECT_EQ(model->state(), "idle");
    QMetaObject::invokeMethod(sheet, "close");
    ASSERT_TRUE(waitUntil([&] { return !sheet->property("opened").toBool(); }));

    QMetaObject::invokeMethod(sheet, "openWith", Q_ARG(QVariant, QString()), Q_ARG(QVariant, false));
    QQuickItem *field = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (field = findItemByName(window->contentItem(), QStringLiteral("addNovelAddress"))); }));
    model->resolve(QStringLiteral("k1")); // a discover card's key: the field was empty
    ASSERT_TRUE(waitUntil([&] { return model->state() == "success"; }));
    EXPECT_EQ(field->property("text").toString(), "https://site.example/n/the-long-road");
    field->setProperty("text", QStringLiteral("  k1 "));
    model->resolve(QStringLiteral("k1"));
    ASSERT_TRUE(waitUntil([&] { return model->state() == "success"; }));
    QTest::qWait(100);
    EXPECT_EQ(field->property("text").toString(), "  k1 ");
}

// The loading skeleton's status line: the four lines in order every 1.8 s, then the first again, and the first
// once more each time the skeleton appears.
TEST(AddNovelViews, LoadingStatusLinesCycle)
{
    TempDataDir dataDir;
    ScopedAppScope scope;
    registerThemeQml();
    registerL10nQml();
    registerComponentsQml();
    registerAddNovelQml();
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData(R"(
import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.AddNovel
ApplicationWindow {
    width: 420; height: 400
    color: AppColors.background
    property alias skeleton: skeleton
    AddNovelLoadingSkeleton { id: skeleton; x: 20; y: 20; width: 380 }
})",
                      QUrl(QStringLiteral("qrc:/test/Skeleton.qml")));
    std::unique_ptr<QObject> object(component.create());
    ASSERT_TRUE(object) << component.errorString().toStdString();
    auto *window = qobject_cast<QQuickWindow *>(object.get());
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, kPatienceMs));
    QQuickItem *status = findItemByName(window->contentItem(), QStringLiteral("addNovelStatusLine"));
    ASSERT_TRUE(status);
    const auto text = [&] { return status->property("text").toString(); };
    const QStringList cycle{"Connecting to the source…", "Fetching novel info…", "Reading metadata…", "Almost done…"};
    QStringList seen{text()};
    EXPECT_TRUE(waitUntil([&] {
        if (text() != seen.last())
            seen << text();
        return seen.size() >= 5;
    })) << seen.join(" | ").toStdString();
    EXPECT_EQ(seen, cycle + QStringList{cycle.first()});
    // A new line cross-fades in over the one it replaces (every step of the fade is recorded, so a slow frame
    // cannot hide the moment both are half there).
    QQuickItem *previous = findItemByName(window->contentItem(), QStringLiteral("addNovelPreviousStatusLine"));
    ASSERT_TRUE(previous);
    QList<QPair<qreal, qreal>> steps;
    const auto note = [&] {
        if (text() == cycle.at(1) && previous->property("text").toString() == cycle.first())
            steps.append({previous->opacity(), status->opacity()});
    };
    QObject::connect(previous, &QQuickItem::opacityChanged, previous, note);
    QObject::connect(status, &QQuickItem::opacityChanged, status, note);
    EXPECT_TRUE(waitUntil([&] { return text() == cycle.at(1); }));
    EXPECT_TRUE(waitUntil([&] { return previous->opacity() == 0 && status->opacity() == 1; }));
    EXPECT_TRUE(std::any_of(steps.cbegin(), steps.cend(), [](const QPair<qreal, qreal> &s) {
        return s.first > 0 && s.first < 1 && s.second > 0 && s.second < 1;
    }));
    // Shown again after it was hidden: from the first line.
    QQuickItem *skeleton = object->property("skeleton").value<QQuickItem *>();
    ASSERT_TRUE(waitUntil([&] { return text() == cycle.at(1); }));
    skeleton->setVisible(false);
    skeleton->setVisible(true);
    EXPECT_EQ(text(), cycle.first());
}

namespace {
// The page check of a site the service cannot read: the visible page never arrives.
class HangingFetcher : public HtmlFetcher
{
public:
    QCoro::Task<QString> fetchVisible(QString) override
    {
        QTimer never;
        co_await nextSignal(&never, &QTimer::timeout);
        co_return QString();
    }
};

// The add-novel body alone in a window of 420 × 820, in the panel or the dialog layout (null when it failed).
std::unique_ptr<QObject> bodyWindow(QQmlEngine &engine, bool panel)
{
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData(QByteArray(R"(
import QtQuick
import QtQuick.Controls
import Velmora.AddNovel
ApplicationWindow {
    width: 420; height: 820
    property alias body: body
    AddNovelPanelBody { id: body; width: parent.width; panelLayout: )") + (panel ? "true" : "false") + " } }",
                      QUrl(QStringLiteral("qrc:/test/Body.qml")));
    std::unique_ptr<QObject> object(component.create());
    auto *window = qobject_cast<QQuickWindow *>(object.get());
    if (!window)
        return nullptr;
    window->show();
    if (!QTest::qWaitForWindowExposed(window, kPatienceMs))
        return nullptr;
    return object;
}
} // namespace

// The panel builds its content anew for each kind of state: from loading to the page check, the skeleton's
// status lines start again at the first (the dialog keeps one skeleton across both, and its cycle runs on).
TEST(AddNovelViews, ThePanelStartsTheStatusLinesAgainForThePageCheck)
{
    // The service answers once the sheet shows its second status line: it asks for the page.
    SheetWorld world(std::chrono::milliseconds(20000));
    FakeApiServer &api = world.api;
    world.scope.scope().set<HtmlFetcher>(std::make_unique<HangingFetcher>());
    QPointer<QQuickItem> status;
    const auto line = [&] { return status ? status->property("text").toString() : QString(); };
    api.on("POST", "/novels/resolve", [&](const FakeHttpRequest &) {
        EXPECT_TRUE(waitUntil([&] { return line() == "Fetching novel info…"; }));
        return FakeApiServer::needsClientHtml(QJsonObject{{"code", "needs_client_html"}, {"source_url", "https://site.example/n/k1"}});
    });
    for (const bool panel : {true, false}) {
        QQmlEngine engine;
        std::unique_ptr<QObject> object = bodyWindow(engine, panel);
        ASSERT_TRUE(object);
        auto *window = qobject_cast<QQuickWindow *>(object.get());
        auto *model = object->property("body").value<QObject *>()->property("model").value<AddNovelSheetModel *>();
        ASSERT_TRUE(model);
        status = findItemByName(window->contentItem(), QStringLiteral("addNovelStatusLine"));
        ASSERT_TRUE(status);
        model->resolve("https://site.example/n/k1");
        ASSERT_TRUE(waitUntil([&] { return model->state() == "needsHtml"; }, 20000));
        // The panel shows a new state once it has a picture of the old one to fade out.
        QObject *body = object->property("body").value<QObject *>();
        ASSERT_TRUE(waitUntil([&] { return body->property("viewState").toString() == "needsHtml"; }));
        EXPECT_EQ(line() == "Connecting to the source…", panel) << panel;
        model->reset();
    }
}

// In the panel a change of view is a cross-fade: a picture of the view that leaves fades out over the one that comes
// in (every step is recorded, so a slow frame cannot hide the moment both are half there).
TEST(AddNovelViews, ThePanelCrossFadesFromOneViewToTheNext)
{
    SheetWorld world;
    world.api.on("POST", "/novels/resolve", [](const FakeHttpRequest &) {
        return FakeHttpReply::json(QJsonObject{{"detail", "boom"}}, 500);
    });
    QQmlEngine engine;
    std::unique_ptr<QObject> object = bodyWindow(engine, true);
    ASSERT_TRUE(object);
    auto *window = qobject_cast<QQuickWindow *>(object.get());
    QObject *body = object->property("body").value<QObject *>();
    auto *model = body->property("model").value<AddNovelSheetModel *>();
    ASSERT_TRUE(model);
    QQuickItem *leaving = findItemByName(window->contentItem(), QStringLiteral("addNovelLeavingContent"));
    ASSERT_TRUE(leaving);
    QList<QPair<qreal, qreal>> steps;
    const auto note = [&] { steps.append({leaving->opacity(), body->property("contentFade").toReal()}); };
    // Both fades run on the same frames: each step of the picture's fade notes the new view's as well.
    QObject::connect(leaving, &QQuickItem::opacityChanged, leaving, note);
    model->resolve("https://site.example/n/k1");
    EXPECT_TRUE(waitUntil([&] { return body->property("viewState").toString() == "error"; }));
    EXPECT_TRUE(waitUntil([&] { return !leaving->isVisible() && body->property("contentFade").toReal() == 1; }));
    EXPECT_TRUE(std::any_of(steps.cbegin(), steps.cend(), [](const QPair<qreal, qreal> &s) {
        return s.first > 0 && s.first < 1 && s.second > 0 && s.second < 1;
    })) << steps.size();
}

TEST(AddNovelViews, SourcePickerSectionsLightAndDark)
{
    TempDataDir dataDir;
    ScopedAppScope scope;
    registerThemeQml();
    registerL10nQml();
    registerComponentsQml();
    registerAddNovelQml();

    QList<PickerSource> sources;
    const auto add = [&](const QString &host, const QString &name, const QString &language, bool top) {
        PickerSource s;
        s.host = host;
        s.baseUrl = "https://" + host + "/";
        s.displayName = name;
        s.language = language;
        s.isTop = top;
        sources << s;
    };
    add("stories.example", "Story Garden", "en", true);
    add("lanterns.example", "Lantern Tales", "en", true);
    add("ink.example", "Ink & Paper", "en", false);
    add("romans.example", "Romans du soir", "fr", false);
    add("erzaehl.example", "Erzählwelt", "de", false);
    add("mori.example", "", "ja", false);
    // A site icon on disk stands in for a favicon address.
    QImage icon(16, 16, QImage::Format_ARGB32);
    icon.fill(Qt::darkGreen);
    const QString iconPath = QDir(dataDir.path()).filePath(QStringLiteral("favicon.png"));
    ASSERT_TRUE(icon.save(iconPath));
    sources[0].faviconUrl = QUrl::fromLocalFile(iconPath).toString();
    SourcePickerCatalogue &catalogue = SourcePickerCatalogue::instance();
    catalogue.setServer(SourcePickerCatalogue::ServerState::Data, sources);
    catalogue.setCustom({{"https://mysite.example/", "mysite.example", "My site"}});
    catalogue.toggleFavorite("ink.example");

    g_messages.clear();
    // The first-novel reward: the dialog's adds earn it, the panel's fail to ask; only an earned one shows its chip.
    bool payReward = false;
    AddNovelSheetHooks::instance().afterAdded = [&payReward](QString) -> QCoro::Task<bool> {
        if (!payReward)
            throw std::runtime_error("wallet unavailable");
        co_return true;
    };

    g_previous = qInstallMessageHandler(collectWarnings);
    const QString dir = shotDirectory();
    for (const auto mode : {AppThemeModeNotifier::Light, AppThemeModeNotifier::Dark}) {
        AppThemeModeNotifier::instance().setMode(mode);
        QTest::qWait(300);
        for (const int width : {420, 800, 1400}) {
            QQmlEngine engine;
            engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
            QQmlComponent component(&engine);
            component.setData(R"(
import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.AddNovel
ApplicationWindow {
    color: AppColors.background
    property alias picker: picker
    SourcePickerSheet { id: picker }
})",
                              QUrl(QStringLiteral("qrc:/test/Picker.qml")));
            std::unique_ptr<QObject> object(component.create());
            ASSERT_TRUE(object) << component.errorString().toStdString();
            auto *window = qobject_cast<QQuickWindow *>(object.get());
            window->resize(width, 820);
            window->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(window, kPatienceMs));
            QObject *picker = object->property("picker").value<QObject *>();
            QMetaObject::invokeMethod(picker, "open");
            QTest::qWait(400);
            // The picker opens three quarters of the window high, whatever its content, and scrolls inside.
            EXPECT_NEAR(picker->property("height").toDouble(), 0.75 * picker->property("roomHeight").toDouble(), 1.0)
                << width;
            saveShot(*window, QStringLiteral("%1/picker-%2-%3.png")
                                  .arg(dir)
                                  .arg(width)
                                  .arg(mode == AppThemeModeNotifier::Light ? "light" : "dark"));
            auto *model = picker->property("model").value<SourcePickerModel *>();
            ASSERT_TRUE(model);
            const QVariantList sections = model->sections();
            ASSERT_EQ(sections.size(), 6);
            EXPECT_EQ(sections[0].toMap().value("titleKey").toString(), "discoverSectionFavorites");
            EXPECT_EQ(sections[1].toMap().value("count").toInt(), 2);
            // The site's icon is loaded from its address; the custom source carries its badge.
            EXPECT_TRUE(waitUntil([&] {
                for (QQuickItem *item : itemsNamed(sceneRootOf(window), QStringLiteral("pickerSourceIcon")))
                    if (item->property("status").toInt() == 1 /* Image.Ready */ && shownOnScreen(item))
                        return true;
                return false;
            }));
            bool badgeShown = false;
            for (QQuickItem *badge : itemsNamed(sceneRootOf(window), QStringLiteral("pickerCustomBadge")))
                badgeShown = badgeShown || (shownOnScreen(badge) && badge->property("text").toString() == "CUSTOM");
            EXPECT_TRUE(badgeShown);
            if (QQuickItem *focused = window->activeFocusItem())
                focused->setFocus(false);
            window->close();
        }
    }
    qInstallMessageHandler(g_previous);
    EXPECT_TRUE(g_messages.isEmpty()) << g_messages.join('\n').toStdString();
}
