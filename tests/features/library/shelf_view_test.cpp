// Renders the library tab through the root view at 420, 800 and 1400 logical pixels wide in dark and light:
// grid, list and status views, a selection, the status shelf screen and the empty library, and the books of the
// account's shelf that live on another device among the novels; fails on any QML warning. The pictures land in
// $VELMORA_SHELF_DIR (default: shelf/ beside the test binary); run under xvfb-run.
#include "app/root_view.h"
#include "app/splash_gate.h"
#include "core/database/app_database_jobs.h"
#include "core/database/app_database.h"
#include "core/database/database_service.h"
#include "core/router/app_router.h"
#include "core/router/onboarding_status.h"
#include "core/state/close_work.h"
#include "core/state/app_scope.h"
#include "core/storage/app_paths.h"
#include "core/storage/book_storage.h"
#include "core/storage/chapter_storage.h"
#include "core/storage/cover_storage.h"
#include "core/theme/theme_mode.h"
#include "features/book_cloud/presentation/book_cloud_service.h"
#include "features/book_cloud/presentation/book_cloud_views.h"
#include "features/books/presentation/screens/library_remote_shelf.h"
#include "features/library/presentation/providers/library_banners.h"
#include "features/library/presentation/providers/library_view_options.h"
#include "features/library/presentation/providers/shelf_notifiers.h"
#include "features/library/presentation/screens/library_shelf_controller.h"
#include "features/library/presentation/screens/library_add_panel.h"
#include "features/library/presentation/screens/category_sheets.h"
#include "features/library/presentation/screens/library_shelf_parts.h"
#include "shared/components/cover_zoom.h"
#include "shared/layout/cover_grid_metrics.h"
#include "support/database_closer.h"
#include "support/signed_in_book_cloud.h"
#include "support/message_collector.h"
#include "support/plain_picture.h"
#include "support/pointer_drag.h"
#include "support/pull_refresh.h"
#include "support/quick_items.h"
#include "support/shown_root.h"
#include "support/run_task.h"
#include "support/shot_directory.h"
#include "support/temp_data_dir.h"
#include "support/wait_until.h"

#include <QJSValue>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QQmlComponent>
#include <QSignalSpy>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QElapsedTimer>
#include <QTest>
#include <functional>
#include <optional>
#include <gtest/gtest.h>

namespace {

QString shotDirectory()
{
    return shotDirectory("VELMORA_SHELF_DIR", QStringLiteral("shelf"));
}

QObject *shelfController(QQuickItem *root)
{
    QQuickItem *shelf = findItemByName(root, QStringLiteral("libraryShelf"));
    for (QQuickItem *p = shelf; p; p = p->parentItem())
        if (QObject *c = p->property("controller").value<QObject *>())
            return c;
    return nullptr;
}

QStringList keysOf(const QVariantList &items)
{
    QStringList keys;
    for (const QVariant &item : items)
        keys << item.toMap().value(QStringLiteral("key")).toString();
    return keys;
}

void addNovels(AppDatabase &db)
{
    const char *titles[][3] = {
        {"lantern", "The Lantern Keeper", "reading"},     {"tide", "Salt and Tide", "plan"},
        {"ember", "Ember Court", "finished"},             {"crane", "A Crane in Winter", "reading"},
        {"harbor", "Dragon Harbor", ""},                  {"quiet", "The Quiet River Inn", "marinating"},
        {"glass", "Glass Orchard", "dropped"},            {"moth", "Moth and Lamplight", ""},
        {"north", "North of the Ninth Star", "plan"},     {"vale", "Vale of Small Gods", "reading"},
    };
    int i = 0;
    for (const auto &t : titles) {
        ++i;
        runTask(db.execute(QStringLiteral("INSERT INTO novels (novel_key, title, author, cover_url, source_url, chapter_count, "
                                          "new_chapter_count, status, added_at, last_read_at, reading_status) "
                                          "VALUES (?, ?, 'Mira Sol', '', ?, ?, ?, ?, ?, ?, ?)"),
                           {sqlText(QString::fromLatin1(t[0])), sqlText(QString::fromLatin1(t[1])),
                            sqlText(QStringLiteral("https://www.site%1.com/n/%2").arg(i % 3).arg(i)), sqlInt(40 + i),
                            sqlInt(i % 4 == 0 ? 3 : 0), sqlText(i == 3 ? "completed" : "ongoing"), sqlInt(1000 + i),
                            sqlInt(5000 - i * 10),
                            *t[2] ? SqlValue{QString::fromLatin1(t[2])} : SqlValue{}}));
        runTask(db.execute(QStringLiteral("INSERT INTO reading_progress (novel_key, chapter_idx, scroll_percent, updated_at) "
                                          "VALUES (?, ?, 0, 0)"),
                           {sqlText(QString::fromLatin1(t[0])), sqlInt((i * 7) % 40)}));
    }
}

} // namespace

TEST(LibraryShelfView, RendersTheShelfInEveryViewWidthAndThemeWithoutWarnings)
{
    TempDataDir dataDir;
    ScopedAppScope scope;
    const QString outDir = shotDirectory();
    runTask(DatabaseService::instance().init());
    DatabaseCloser closer;
    OnboardingStatus::instance().setRow(true);
    AppRouter::instance().go(QStringLiteral("/"));

    MessageCollector collector;
    QQuickWindow window;
    window.resize(420, 820);
    RootView view(&window);
    ASSERT_TRUE(showRootView(window, view, 500));

    // Nothing in the library yet.
    QQuickItem *empty = findItemByName(view.rootItem(), QStringLiteral("libraryEmptyState"));
    ASSERT_TRUE(empty);
    ASSERT_TRUE(waitUntil([&] { return bool(empty->isVisible()); }));
    saveShot(window, outDir + QStringLiteral("/empty-420-dark.png"));
    QQuickItem *libraryScreen = findItemByName(view.rootItem(), QStringLiteral("libraryScreen"));
    ASSERT_TRUE(libraryScreen);
    QMetaObject::invokeMethod(libraryScreen, "openAddPanel");
    settleForShot(400);
    saveShot(window, outDir + QStringLiteral("/add-panel-420-dark.png"));
    QObject *addPanel = libraryScreen->findChild<QObject *>(QStringLiteral("libraryAddPanel"));
    ASSERT_TRUE(addPanel);
    // Behind each door, that flow laid out for the panel: the add-novel body and the book import.
    for (const char *door : {"novel", "book"}) {
        addPanel->setProperty("door", QString::fromLatin1(door));
        QTest::qWait(600);
        const char *type = QLatin1String(door) == QLatin1String("novel") ? "AddNovelPanelDoor" : "BookImportPanelDoor";
        QQuickItem *flow = nullptr;
        for (QQuickItem *item : addPanel->findChildren<QQuickItem *>())
            if (QString::fromLatin1(item->metaObject()->className()).startsWith(QLatin1String(type)))
                flow = item;
        EXPECT_TRUE(flow) << door;
        saveShot(window, outDir + QStringLiteral("/add-panel-%1-420-dark.png").arg(QLatin1String(door)));
    }
    // A book imported from the panel closes it: the reader it opens must not sit under the panel.
    QQuickItem *importSheet = nullptr;
    for (QQuickItem *item : addPanel->findChildren<QQuickItem *>())
        if (QString::fromLatin1(item->metaObject()->className()).startsWith(QLatin1String("ImportSheet")))
            importSheet = item;
    ASSERT_TRUE(importSheet);
    ASSERT_TRUE(addPanel->property("opened").toBool());
    QMetaObject::invokeMethod(importSheet, "closeRequested");
    EXPECT_TRUE(waitUntil([&] { return !addPanel->property("visible").toBool(); }));
    addPanel->setProperty("door", QString());
    QTest::qWait(250);

    addNovels(DatabaseService::instance().db());
    LibraryUpdateStatus::instance().setStaleCount(120);
    LibraryBanners::instance().setUpdateOffer(OptionalUpdateOffer{QStringLiteral("1.3.0"), QStringLiteral("https://example.com"),
                                                                  QStringLiteral("A new version is ready"),
                                                                  QStringLiteral("Update"), QStringLiteral("both")});
    AppDatabase &db = DatabaseService::instance().db();
    runTask(db.execute(QStringLiteral("INSERT INTO library_categories (uuid, name, color, position, created_at) VALUES "
                                      "('c1', 'Cosy', '#7FB77E', 0, 0), ('c2', 'Epic fantasy', '#D4A574', 1, 0)")));
    runTask(db.execute(QStringLiteral("INSERT INTO novel_categories (novel_key, category_uuid, created_at) VALUES "
                                      "('tide', 'c1', 0), ('quiet', 'c1', 0), ('ember', 'c2', 0)")));
    // The shell may build the page again when the layout changes: always ask for the live controller.
    const auto controller = [&view] { return shelfController(view.rootItem()); };
    ASSERT_TRUE(controller());
    ASSERT_TRUE(waitUntil([&] { return controller()->property("state").toString() == QStringLiteral("content"); }));
    ASSERT_TRUE(waitUntil([&] { return bool(controller()->property("featured").toMap().contains("key")); }));

    for (const char *theme : {"dark", "light"}) {
        AppThemeModeNotifier::instance().setMode(QLatin1String(theme) == QLatin1String("dark") ? AppThemeModeNotifier::Dark
                                                                                                 : AppThemeModeNotifier::Light);
        for (int width : {420, 800, 1400}) {
            window.resize(width, 820);
            QTest::qWait(300);
            settleUntil([&] { return controller(); });
            ASSERT_TRUE(controller());
            ASSERT_TRUE(waitUntil([&] { return controller()->property("state").toString() == QStringLiteral("content"); }));
            for (const char *mode : {"grid", "list", "status"}) {
                QMetaObject::invokeMethod(controller(), "setViewMode", Q_ARG(QString, QString::fromLatin1(mode)));
                settleForShot(250);
                saveShot(window,
                    outDir + QStringLiteral("/%1-%2-%3.png").arg(QLatin1String(mode)).arg(width).arg(QLatin1String(theme)));
            }
            QMetaObject::invokeMethod(controller(), "setViewMode", Q_ARG(QString, QStringLiteral("grid")));
            QQuickItem *screen = findItemByName(view.rootItem(), QStringLiteral("libraryScreen"));
            ASSERT_TRUE(screen);
            QQuickItem *columns = findItemByName(view.rootItem(), QStringLiteral("libraryColumnsButton"));
            ASSERT_TRUE(columns);
            QMetaObject::invokeMethod(columns, "toggle");
            settleForShot(300);
            saveShot(window, outDir + QStringLiteral("/columns-%1-%2.png").arg(width).arg(QLatin1String(theme)));
            QMetaObject::invokeMethod(columns, "toggle");
            QTest::qWait(200);
            QMetaObject::invokeMethod(screen, "openSortSheet");
            settleForShot(350);
            saveShot(window, outDir + QStringLiteral("/sort-sheet-%1-%2.png").arg(width).arg(QLatin1String(theme)));
            QObject *sheet = findItemByName(window.contentItem(), QStringLiteral("librarySortSheet"));
            if (!sheet)
                sheet = screen->findChild<QObject *>(QStringLiteral("librarySortSheet"));
            ASSERT_TRUE(sheet);
            QMetaObject::invokeMethod(sheet, "close");
            QTest::qWait(250);
            QMetaObject::invokeMethod(screen, "openCategoryManager");
            settleForShot(400);
            saveShot(window, outDir + QStringLiteral("/manage-sheet-%1-%2.png").arg(width).arg(QLatin1String(theme)));
            QObject *manage = screen->findChild<QObject *>(QStringLiteral("libraryManageSheet"));
            ASSERT_TRUE(manage);
            QMetaObject::invokeMethod(manage, "close");
            QTest::qWait(250);
            const QVariant firstItem = controller()->property("items").toList().value(0);
            QMetaObject::invokeMethod(screen, "longPress", Q_ARG(QVariant, firstItem));
            settleForShot(350);
            saveShot(window, outDir + QStringLiteral("/item-menu-%1-%2.png").arg(width).arg(QLatin1String(theme)));
            QObject *menu = screen->findChild<QObject *>(QStringLiteral("libraryItemMenu"));
            ASSERT_TRUE(menu);
            QMetaObject::invokeMethod(menu, "close");
            QTest::qWait(250);
            QMetaObject::invokeMethod(screen, "openArrange", Q_ARG(QVariant, QVariant()));
            settleForShot(450);
            saveShot(window, outDir + QStringLiteral("/arrange-%1-%2.png").arg(width).arg(QLatin1String(theme)));
            QObject *arrange = screen->findChild<QObject *>(QStringLiteral("libraryArrangePopup"));
            ASSERT_TRUE(arrange);
            if (width == 420 && QLatin1String(theme) == QLatin1String("dark")) {
                // Held and dragged past its neighbour, the first cover lands in the second slot.
                QQuickItem *arrangeGrid = findItemByName(window.contentItem(), QStringLiteral("arrangeGrid"));
                ASSERT_TRUE(arrangeGrid);
                ASSERT_TRUE(waitUntil([&] { return arrangeGrid->property("tiles").toList().size() >= 3; }));
                const QVariantList tiles = arrangeGrid->property("tiles").toList();
                const QString firstKey = tiles.at(0).toMap().value("key").toString();
                QQuickItem *first = findItemByName(arrangeGrid, QStringLiteral("arrangeTile_") + firstKey);
                QQuickItem *second = findItemByName(arrangeGrid, QStringLiteral("arrangeTile_") + tiles.at(1).toMap().value("key").toString());
                ASSERT_TRUE(first && second);
                const QPoint from = first->mapToScene(QPointF(first->width() / 2, 40)).toPoint();
                const QPoint to = second->mapToScene(QPointF(second->width() / 2 + 10, 40)).toPoint();
                QTest::mousePress(&window, Qt::LeftButton, {}, from);
                QTest::qWait(450);
                for (int step = 1; step <= 8; ++step) {
                    QTest::mouseMove(&window, from + (to - from) * step / 8);
                    QTest::qWait(20);
                }
                EXPECT_EQ(arrangeGrid->property("dragKey").toString(), firstKey) << "the held cover is lifted";
                saveShot(window, outDir + QStringLiteral("/arrange-drag-420-dark.png"));
                QTest::mouseRelease(&window, Qt::LeftButton, {}, to);
                EXPECT_TRUE(waitUntil([&] {
                    const QVariantList now = arrangeGrid->property("tiles").toList();
                    return now.size() >= 2 && now.at(1).toMap().value("key").toString() == firstKey;
                })) << "the drop moved it one place on";
            }
            QMetaObject::invokeMethod(arrange, "close");
            QTest::qWait(250);
            QMetaObject::invokeMethod(screen, "pickRandom");
            settleForShot(400);
            saveShot(window, outDir + QStringLiteral("/pick-%1-%2.png").arg(width).arg(QLatin1String(theme)));
            QObject *pick = screen->findChild<QObject *>(QStringLiteral("libraryShelfPick"));
            ASSERT_TRUE(pick);
            EXPECT_TRUE(pick->property("visible").toBool());
            QMetaObject::invokeMethod(pick, "close");
            QTest::qWait(400);
            QMetaObject::invokeMethod(controller(), "pressNovel", Q_ARG(QString, QStringLiteral("tide")));
            QMetaObject::invokeMethod(controller(), "pressNovel", Q_ARG(QString, QStringLiteral("ember")));
            QTest::qWait(300);
            settleUntil([&] { return bool(findItemByName(view.rootItem(), QStringLiteral("librarySelectionBar"))); });
            QQuickItem *bar = findItemByName(view.rootItem(), QStringLiteral("librarySelectionBar"));
            ASSERT_TRUE(bar);
            EXPECT_TRUE(bar->isVisible());
            saveShot(window, outDir + QStringLiteral("/selection-%1-%2.png").arg(width).arg(QLatin1String(theme)));
            QMetaObject::invokeMethod(screen, "openBulkCategories");
            settleForShot(400);
            saveShot(window, outDir + QStringLiteral("/bulk-sheet-%1-%2.png").arg(width).arg(QLatin1String(theme)));
            QObject *bulk = screen->findChild<QObject *>(QStringLiteral("libraryCategorySheet"));
            ASSERT_TRUE(bulk);
            QMetaObject::invokeMethod(bulk, "close");
            QTest::qWait(250);
            bool mayPop = true;
            QMetaObject::invokeMethod(controller(), "handleBack", Q_RETURN_ARG(bool, mayPop));
            EXPECT_FALSE(mayPop);

            AppRouter::instance().push(QStringLiteral("/shelf/reading"));
            settleForShot(450);
            saveShot(window, outDir + QStringLiteral("/status-shelf-%1-%2.png").arg(width).arg(QLatin1String(theme)));
            AppRouter::instance().pop();
            QTest::qWait(300);

            // A status shelf's cells show the cover and its progress only (the finished "Ember Court" is a
            // completed novel, whose shelf card says "Full"), in a column at most 760 wide.
            AppRouter::instance().push(QStringLiteral("/shelf/finished"));
            settleForShot(450);
            saveShot(window, outDir + QStringLiteral("/status-shelf-finished-%1-%2.png").arg(width).arg(QLatin1String(theme)));
            QQuickItem *grid = findItemByName(view.rootItem(), QStringLiteral("statusShelfGrid"));
            ASSERT_TRUE(grid);
            EXPECT_LE(grid->width(), 760) << width;
            QQuickItem *badge = nullptr;
            ASSERT_TRUE(waitUntil([&] { return (badge = findItemByName(grid, QStringLiteral("novelCardBadge"))); }))
                << "the finished novel's cell";
            EXPECT_FALSE(badge->isVisible()) << width;
            AppRouter::instance().pop();
            QTest::qWait(300);
        }
    }
    // The novel page's frame with the library beside it, and the finished prompt as the reader shows it.
    runTask(db.execute(QStringLiteral("UPDATE novels SET reading_status = NULL WHERE novel_key = 'ember'")));
    QQmlComponent frame(view.engine());
    frame.setData(R"(
        import QtQuick
        import Velmora.Theme
        import Velmora.Library
        Rectangle {
            width: parent ? parent.width : 0
            height: parent ? parent.height : 0
            z: 100
            color: AppColors.background
            DesktopLibraryMasterDetail {
                objectName: "frame"
                anchors.fill: parent
                novelKey: "tide"
                Rectangle {
                    anchors.fill: parent
                    color: AppColors.surface
                    FinishedPromptCard {
                        x: 40; y: 60
                        width: Math.min(parent.width - 80, 460)
                        novelKey: "ember"
                    }
                }
            }
        })", QUrl(QStringLiteral("qrc:/test/Frame.qml")));
    std::unique_ptr<QObject> framed(frame.create());
    ASSERT_TRUE(framed) << frame.errorString().toStdString();
    auto *frameItem = qobject_cast<QQuickItem *>(framed.get());
    frameItem->setParentItem(window.contentItem());
    for (const char *theme : {"dark", "light"}) {
        AppThemeModeNotifier::instance().setMode(QLatin1String(theme) == QLatin1String("dark") ? AppThemeModeNotifier::Dark
                                                                                                 : AppThemeModeNotifier::Light);
        for (int width : {420, 1279, 1400}) {
            window.resize(width, 820);
            QTest::qWait(500);
            QQuickItem *pane = findItemByName(frameItem, QStringLiteral("desktopLibraryPane"));
            EXPECT_EQ(pane != nullptr && pane->isVisible(), width >= 1280) << width;
            saveShot(window, outDir + QStringLiteral("/pane-%1-%2.png").arg(width).arg(QLatin1String(theme)));
        }
    }
    QQuickItem *prompt = findItemByName(frameItem, QStringLiteral("finishedPromptCard"));
    ASSERT_TRUE(prompt);
    EXPECT_TRUE(prompt->isVisible());
    framed.reset();

    window.close();
    EXPECT_TRUE(collector.messages().isEmpty()) << collector.messages().join('\n').toStdString();
}

// Books of the account that live on another device: placed among the novels by the shelf's order, drawn dimmed
// with their state, brought back from a tap and offered their actions from a right click.
TEST(LibraryShelfView, BooksOnAnotherDeviceTakeTheirPlacesAmongTheNovels)
{
    TempDataDir dataDir;
    ScopedAppScope scope;
    // Another test of this program may have remembered its own data folder.
    AppPaths::resetForTests();
    const QString outDir = shotDirectory();
    runTask(DatabaseService::instance().init());
    DatabaseCloser closer;
    OnboardingStatus::instance().setRow(true);
    AppDatabase &db = DatabaseService::instance().db();
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const qint64 day = 86400;
    struct N {
        const char *key, *title;
        qint64 added, read;
        int chapter;
    } novels[] = {
        {"lantern", "The Lantern Keeper", now - 90 * day, now - 3600, 4}, // the current read: featured
        {"tide", "Salt and Tide", now - 80 * day, now - 7 * day, 2},
        {"ember", "Ember Court", now - 60 * day, now - 60 * day, 0},
    };
    for (const N &n : novels) {
        runTask(db.execute(QStringLiteral("INSERT INTO novels (novel_key, title, author, cover_url, source_url, chapter_count, status, "
                                          "added_at, last_read_at) VALUES (?, ?, 'Mira Sol', '', ?, 40, 'ongoing', ?, ?)"),
                           {sqlText(QString::fromLatin1(n.key)), sqlText(QString::fromLatin1(n.title)),
                            sqlText(QStringLiteral("https://www.site.com/n/") + QString::fromLatin1(n.key)), sqlInt(n.added),
                            sqlInt(n.read)}));
        runTask(db.execute(QStringLiteral("INSERT INTO reading_progress (novel_key, chapter_idx, scroll_percent, updated_at) VALUES (?, ?, 0, 0)"),
                           {sqlText(QString::fromLatin1(n.key)), sqlInt(n.chapter)}));
    }
    struct R {
        const char *key, *title, *author, *format;
        qint64 added, read;
    } remote[] = {
        {"local-new", "The Harbour Clock", "Ines Varga", "epub", now - 600, 0},
        {"local-read", "Letters from the Glass Coast", "", "pdf", now - 40 * day, now - 2 * day},
        {"local-old", "A Winter in Lisbon", "Tomas Reyes", "", now - 100 * day, 0},
    };
    for (const R &r : remote)
        runTask(db.execute(QStringLiteral("INSERT INTO remote_books (book_key, title, author, format, origin, source_url, added_at, "
                                          "last_read_at, client_updated_at) VALUES (?, ?, ?, ?, 'file', '', ?, ?, ?)"),
                           {sqlText(QString::fromLatin1(r.key)), sqlText(QString::fromUtf8(r.title)), sqlText(QString::fromUtf8(r.author)),
                            sqlText(QString::fromLatin1(r.format)), sqlInt(r.added), r.read ? SqlValue{r.read} : SqlValue{}, sqlInt(now)}));
    runTask(db.execute(QStringLiteral("UPDATE remote_books SET file_size = 1572864 WHERE book_key = 'local-read'")));
    // Only the book read two days ago has a cloud copy yet.
    FakeBookCloudService cloudService;
    cloudService.addCopy(QStringLiteral("local-read"), "x");
    SignedInBookCloud signedIn(cloudService, db);
    BookCloud &cloud = BookCloud::instance();
    scope.scope().set<LibraryRemoteBooks>(std::make_unique<BookCloudLibraryShelf>());
    AppRouter::instance().go(QStringLiteral("/"));

    MessageCollector collector;
    QQuickWindow window;
    window.resize(420, 820);
    RootView view(&window);
    ASSERT_TRUE(showRootView(window, view, 500));
    const auto controller = [&view] { return shelfController(view.rootItem()); };
    ASSERT_TRUE(controller());
    const auto items = [&] { return keysOf(controller()->property("items").toList()); };
    const auto waitForItems = [&](const QStringList &expected) {
        EXPECT_TRUE(waitUntil([&] { return items() == expected; }));
        EXPECT_EQ(items(), expected);
    };
    ASSERT_TRUE(waitUntil([&] { return controller()->property("state").toString() == QLatin1String("content"); }));
    ASSERT_TRUE(waitUntil([&] { return cloud.listing().has_value(); }));
    // The shelf's "lastRead" order counts a never-read book's adding as its activity: the book added ten minutes
    // ago goes first, the one read two days ago between the novels read an hour and a week ago.
    waitForItems({"local-new", "local-read", "tide", "ember", "local-old"});
    EXPECT_EQ(controller()->property("featured").toMap().value(QStringLiteral("key")).toString(), QStringLiteral("lantern"));
    BookCloudViews &views = BookCloudViews::instance();
    const auto stateOf = [&](int at) {
        return views.card(controller()->property("items").toList().at(at).toMap()).value(QStringLiteral("state")).toString();
    };
    EXPECT_EQ(stateOf(0), QStringLiteral("waiting"));
    EXPECT_EQ(stateOf(1), QStringLiteral("ready"));

    // The shelf's own sheets answer its cards: a tap on a book its other device has not uploaded yet shows the
    // not-ready sheet; a right click shows the actions.
    QQuickItem *screen = findItemByName(view.rootItem(), QStringLiteral("libraryScreen"));
    ASSERT_TRUE(screen);
    QObject *sheets = screen->findChild<QQuickItem *>(QStringLiteral("libraryRemoteSheets"))->property("item").value<QObject *>();
    ASSERT_TRUE(sheets);
    QObject *sheet = sheets->findChild<QObject *>(QStringLiteral("remoteBookSheet"));
    ASSERT_TRUE(sheet);
    const auto clickCard = [&](const QString &key, Qt::MouseButton button) {
        QQuickItem *card = findItemByName(view.rootItem(), QStringLiteral("remote:") + key);
        EXPECT_TRUE(card) << key.toStdString();
        if (!card)
            return;
        const QPoint at = card->mapToScene(QPointF(card->width() / 2, card->height() / 3)).toPoint();
        QTest::mouseClick(&window, button, {}, at);
    };
    clickCard(QStringLiteral("local-new"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return sheet->property("opened").toBool(); }));
    EXPECT_EQ(sheets->property("actions").toStringList(), QStringList{"importFile"});
    EXPECT_EQ(sheets->property("row").toMap().value(QStringLiteral("key")).toString(), QStringLiteral("local-new"));
    saveShot(window, outDir + QStringLiteral("/remote-not-ready-420-dark.png"));
    QMetaObject::invokeMethod(sheet, "close");
    ASSERT_TRUE(waitUntil([&] { return !sheet->property("visible").toBool(); }));
    clickCard(QStringLiteral("local-read"), Qt::RightButton);
    ASSERT_TRUE(waitUntil([&] { return sheet->property("opened").toBool(); }));
    EXPECT_EQ(sheets->property("actions").toStringList(), (QStringList{"download", "importFile", "remove"}));
    QMetaObject::invokeMethod(sheet, "close");
    ASSERT_TRUE(waitUntil([&] { return !sheet->property("visible").toBool(); }));

    // Any filter but the search keeps them off the shelf; the search finds them by title.
    qobject_cast<LibraryShelfController *>(controller())->options().setStatusFilter({QStringLiteral("plan")});
    waitForItems({"tide", "ember"});
    LibraryShelfFilters *filters = qobject_cast<LibraryShelfController *>(controller())->filters();
    filters->clearStatuses();
    filters->toggleSearch();
    filters->setSearchQuery(QStringLiteral("LISBON"));
    waitForItems({"local-old"});
    filters->toggleSearch();
    waitForItems({"local-new", "local-read", "tide", "ember", "local-old"});

    for (const char *theme : {"dark", "light"}) {
        AppThemeModeNotifier::instance().setMode(QLatin1String(theme) == QLatin1String("dark") ? AppThemeModeNotifier::Dark
                                                                                                 : AppThemeModeNotifier::Light);
        for (int width : {420, 800, 1400}) {
            window.resize(width, 820);
            QTest::qWait(300);
            for (const char *mode : {"grid", "list"}) {
                QMetaObject::invokeMethod(controller(), "setViewMode", Q_ARG(QString, QString::fromLatin1(mode)));
                settleForShot(300);
                saveShot(window,
                    outDir + QStringLiteral("/remote-%1-%2-%3.png").arg(QLatin1String(mode)).arg(width).arg(QLatin1String(theme)));
            }
            QMetaObject::invokeMethod(sheets, "showMenu", Q_ARG(QVariant, controller()->property("items").toList().at(1)));
            settleForShot(350);
            saveShot(window, outDir + QStringLiteral("/remote-actions-%1-%2.png").arg(width).arg(QLatin1String(theme)));
            QMetaObject::invokeMethod(sheet, "close");
            QTest::qWait(250);
        }
    }
    QMetaObject::invokeMethod(controller(), "setViewMode", Q_ARG(QString, QStringLiteral("grid")));
    window.close();
    EXPECT_TRUE(collector.messages().isEmpty()) << collector.messages().join('\n').toStdString();
}

// A fresh library of the sample novels with the categories "First" (holding "tide") and "Last" (holding
// "ember"), the library at "/". Declare it before the window, which then goes first.
struct CategorisedLibrary
{
    CategorisedLibrary()
    {
        AppPaths::resetForTests();
        runTask(DatabaseService::instance().init());
        closer.emplace();
        OnboardingStatus::instance().setRow(true);
        addNovels(db());
        runTask(db().execute(QStringLiteral("INSERT INTO library_categories (uuid, name, color, position, created_at) VALUES "
                                            "('first', 'First', '#D4A574', 0, 0), ('last', 'Last', '#7FB77E', 1, 0)")));
        runTask(db().execute(QStringLiteral("INSERT INTO novel_categories (novel_key, category_uuid, created_at) VALUES "
                                            "('tide', 'first', 0), ('ember', 'last', 0)")));
        AppRouter::instance().go(QStringLiteral("/"));
    }
    AppDatabase &db() { return DatabaseService::instance().db(); }

    TempDataDir dataDir;
    ScopedAppScope scope;
    std::optional<DatabaseCloser> closer;
};

// A categorised library on its shelf in a window of its own, active, once the shelf's controller is there.
struct ShownLibrary
{
    ShownLibrary()
    {
        window.resize(1000, 820);
        view = std::make_unique<RootView>(&window);
    }
    // Shows the window and answers the library screen's object of that name (none when anything is missing).
    QObject *showWith(const QString &name)
    {
        if (!showRootView(window, *view, 500))
            return nullptr;
        window.requestActivate();
        screen = findItemByName(view->rootItem(), QStringLiteral("libraryScreen"));
        if (!screen || !waitUntil([&] { return shelfController(view->rootItem()) != nullptr; }))
            return nullptr;
        return screen->findChild<QObject *>(name);
    }

    CategorisedLibrary library;
    QQuickWindow window;
    std::unique_ptr<RootView> view;
    QQuickItem *screen = nullptr;
};

// A pull at the top of the shelf runs the shelf's refresh, its indicator shown until the refresh has ended.
TEST(LibraryShelfView, PullingTheShelfRefreshesItWithItsIndicator)
{
    ShownLibrary shown;
    QObject *pull = shown.showWith(QStringLiteral("shelfPull"));
    ASSERT_TRUE(pull);
    auto *controller = qobject_cast<PullActionsController *>(pull->property("controller").value<QObject *>());
    ASSERT_TRUE(controller);
    ASSERT_TRUE(waitUntil([&] { return pull->property("refreshEnabled").toBool(); }));
    QSignalSpy refreshed(shelfController(shown.view->rootItem()), SIGNAL(refreshed(QString)));
    const PullRefreshSeen seen = pullToRefresh(*controller, [&] { return refreshed.size() == 1; });
    EXPECT_TRUE(seen.ended);
    EXPECT_TRUE(seen.indicatorShown);
    EXPECT_TRUE(seen.indicatorGone) << "the indicator goes once the refresh ended";
}

// A novel's link typed into the add panel opens the web-novel door with that link in the door's own field; the
// way back and every new opening show the doors with an empty link field again.
TEST(LibraryShelfView, TheAddPanelHandsATypedLinkToTheNovelDoorAndStartsEmptyEachTime)
{
    CategorisedLibrary library;
    QQuickWindow window;
    window.resize(1000, 820);
    RootView view(&window);
    ASSERT_TRUE(showRootView(window, view, 500));
    window.requestActivate();
    QQuickItem *screen = findItemByName(view.rootItem(), QStringLiteral("libraryScreen"));
    ASSERT_TRUE(screen);
    QObject *panel = screen->findChild<QObject *>(QStringLiteral("libraryAddPanel"));
    ASSERT_TRUE(panel);
    const QString address = QStringLiteral("https://www.example.com/novel/the-long-road");
    const auto linkField = [&]() -> QQuickItem * {
        for (QQuickItem *item : panel->findChildren<QQuickItem *>(QStringLiteral("libraryAddLink")))
            return item;
        return nullptr;
    };
    const auto doorField = [&]() -> QQuickItem * {
        for (QQuickItem *item : panel->findChildren<QQuickItem *>(QStringLiteral("addNovelAddress")))
            if (item->isVisible())
                return item;
        return nullptr;
    };
    for (int opening = 0; opening < 2; ++opening) {
        SCOPED_TRACE(opening);
        QMetaObject::invokeMethod(screen, "openAddPanel");
        ASSERT_TRUE(waitUntil([&] { return panel->property("opened").toBool() && linkField() && linkField()->isVisible(); }));
        EXPECT_EQ(panel->property("door").toString(), QString());
        EXPECT_EQ(linkField()->property("text").toString(), QString()) << "the doors start with an empty link field";
        linkField()->forceActiveFocus();
        for (const QChar ch : address)
            QTest::keyClick(&window, ch.toLatin1());
        QTest::keyClick(&window, Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return panel->property("door").toString() == QLatin1String("novel") && doorField(); }));
        EXPECT_EQ(doorField()->property("text").toString(), address) << "the door's field holds the link";
        if (opening == 0) {
            // Back to the doors: the link field is empty again.
            panel->setProperty("door", QString());
            ASSERT_TRUE(waitUntil([&] { return linkField() && linkField()->isVisible(); }));
            EXPECT_EQ(linkField()->property("text").toString(), QString());
            // The link went with the way back: the book door opens on its own menu, not on a link form
            // holding the novel's address.
            panel->setProperty("door", QStringLiteral("book"));
            const auto bookHeader = [&]() -> QQuickItem * {
                for (QQuickItem *item : panel->findChildren<QQuickItem *>(QStringLiteral("importPanelHeader")))
                    if (item->isVisible())
                        return item;
                return nullptr;
            };
            ASSERT_TRUE(waitUntil([&] { return bookHeader() != nullptr; }));
            for (QQuickItem *field : panel->findChildren<QQuickItem *>(QStringLiteral("importLinkField")))
                EXPECT_FALSE(field->isVisible() && !field->property("text").toString().isEmpty())
                    << field->property("text").toString().toStdString();
            panel->setProperty("door", QString());
            ASSERT_TRUE(waitUntil([&] { return linkField() && linkField()->isVisible(); }));
        }
        QMetaObject::invokeMethod(panel, "close");
        ASSERT_TRUE(waitUntil([&] { return !panel->property("visible").toBool(); }));
    }
    // Text typed but never submitted is not kept for the next opening either.
    QMetaObject::invokeMethod(screen, "openAddPanel");
    ASSERT_TRUE(waitUntil([&] { return panel->property("opened").toBool() && linkField() && linkField()->isVisible(); }));
    linkField()->forceActiveFocus();
    for (const QChar ch : QStringLiteral("half a title"))
        QTest::keyClick(&window, ch.toLatin1());
    ASSERT_EQ(linkField()->property("text").toString(), QStringLiteral("half a title"));
    QMetaObject::invokeMethod(panel, "close");
    ASSERT_TRUE(waitUntil([&] { return !panel->property("visible").toBool(); }));
    QMetaObject::invokeMethod(screen, "openAddPanel");
    ASSERT_TRUE(waitUntil([&] { return panel->property("opened").toBool() && linkField() && linkField()->isVisible(); }));
    EXPECT_EQ(linkField()->property("text").toString(), QString()) << "a new opening starts with an empty link field";
}

// Going through a door cross-fades the faces (the doors fade while the flow comes in) and the panel's height
// follows the new face over a short glide instead of jumping to it.
TEST(LibraryShelfView, TheAddPanelCrossFadesItsFacesAndGlidesToTheNewHeight)
{
    ShownLibrary shown;
    QObject *panelObject = shown.showWith(QStringLiteral("libraryAddPanel"));
    ASSERT_TRUE(panelObject);
    QQuickItem *doors = nullptr;
    for (QQuickItem *item : panelObject->findChildren<QQuickItem *>(QStringLiteral("libraryAddDoorsFace")))
        doors = item;
    ASSERT_TRUE(doors);
    QMetaObject::invokeMethod(shown.screen, "openAddPanel");
    ASSERT_TRUE(waitUntil([&] { return panelObject->property("opened").toBool() && doors->isVisible(); }));
    settleForShot(300);
    const qreal before = panelObject->property("height").toReal();
    panelObject->setProperty("door", QStringLiteral("book"));
    bool doorsFading = false;
    QList<qreal> heights;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 600) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QTest::qWait(5);
        const qreal fade = doors->opacity();
        doorsFading = doorsFading || (doors->isVisible() && fade > 0.02 && fade < 0.98);
        heights << panelObject->property("height").toReal();
    }
    const qreal after = heights.last();
    ASSERT_GT(std::abs(after - before), 20) << "the book face stands at another height than the doors";
    EXPECT_TRUE(doorsFading) << "the doors fade out as the book face comes in";
    EXPECT_TRUE(std::any_of(heights.cbegin(), heights.cend(), [&](qreal h) {
        return std::abs(h - before) > 2 && std::abs(h - after) > 2;
    })) << "the height passes through the values between the two faces";
    EXPECT_FALSE(doors->isVisible()) << "the doors are gone once faded";
    panelObject->setProperty("door", QString());
    EXPECT_TRUE(waitUntil([&] { return doors->isVisible() && doors->opacity() > 0.99; })) << "back to the doors";
    QMetaObject::invokeMethod(panelObject, "close");
    ASSERT_TRUE(waitUntil([&] { return !panelObject->property("visible").toBool(); }));
}

// The shelf toolbar's add button stands 8 after the notification bell.
TEST(LibraryShelfView, TheToolbarsAddButtonStandsEightAfterTheBell)
{
    ShownLibrary shown;
    ASSERT_TRUE(shown.showWith(QStringLiteral("libraryAddPanel")));
    QQuickItem *bell = nullptr;
    QQuickItem *add = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        bell = findItemByName(shown.window.contentItem(), QStringLiteral("libraryToolbarBell"));
        add = findItemByName(shown.window.contentItem(), QStringLiteral("libraryToolbarAdd"));
        return bell && add && add->isVisible() && add->width() > 0;
    }));
    const qreal bellEnd = bell->mapToScene(QPointF(bell->width(), 0)).x();
    EXPECT_NEAR(add->mapToScene(QPointF(0, 0)).x() - bellEnd, 8, 0.5);
}

// Paste takes the clipboard's plain text, trimmed, into the link field and submits it; an empty clipboard
// does nothing, so a link typed meanwhile stays in the field.
TEST(LibraryShelfView, TheAddPanelsPasteSubmitsTheClipboardAndAnEmptyOneLeavesTheField)
{
    CategorisedLibrary library;
    QQuickWindow window;
    window.resize(1000, 820);
    RootView view(&window);
    ASSERT_TRUE(showRootView(window, view, 500));
    window.requestActivate();
    QQuickItem *screen = findItemByName(view.rootItem(), QStringLiteral("libraryScreen"));
    ASSERT_TRUE(screen);
    QObject *panel = screen->findChild<QObject *>(QStringLiteral("libraryAddPanel"));
    ASSERT_TRUE(panel);
    const auto named = [&](const char *name) -> QQuickItem * {
        for (QQuickItem *item : panel->findChildren<QQuickItem *>(QLatin1String(name)))
            if (item->isVisible())
                return item;
        return nullptr;
    };
    QMetaObject::invokeMethod(screen, "openAddPanel");
    ASSERT_TRUE(waitUntil([&] { return panel->property("opened").toBool() && named("libraryAddLink") && popupsAtRest(&window); }));
    QGuiApplication::clipboard()->clear();
    named("libraryAddLink")->setProperty("text", QStringLiteral("https://www.example.com/nov"));
    QMetaObject::invokeMethod(named("libraryAddPaste"), "clicked");
    QTest::qWait(50);
    EXPECT_EQ(named("libraryAddLink")->property("text").toString(), QStringLiteral("https://www.example.com/nov"));
    EXPECT_EQ(panel->property("door").toString(), QString());

    const QString address = QStringLiteral("https://www.example.com/novel/the-long-road");
    QGuiApplication::clipboard()->setText(QStringLiteral("  ") + address + QStringLiteral("\n"));
    QMetaObject::invokeMethod(named("libraryAddPaste"), "clicked");
    ASSERT_TRUE(waitUntil([&] { return panel->property("door").toString() == QLatin1String("novel") && named("addNovelAddress"); }));
    EXPECT_EQ(named("addNovelAddress")->property("text").toString(), address);
    QGuiApplication::clipboard()->clear();
    QMetaObject::invokeMethod(panel, "close");
    ASSERT_TRUE(waitUntil([&] { return !panel->property("visible").toBool(); }));
}

// The categories manager is the adaptive sheet's dialog (no handle drawn there); deleting a category asks in a
// dialog of its own first: Cancel keeps it, Delete removes it.
TEST(LibraryShelfView, TheCategoryManagerAsksBeforeDeletingACategory)
{
    CategorisedLibrary library;
    AppDatabase &db = library.db();
    QQuickWindow window;
    window.resize(1000, 820);
    RootView view(&window);
    ASSERT_TRUE(showRootView(window, view, 500));
    QQuickItem *screen = findItemByName(view.rootItem(), QStringLiteral("libraryScreen"));
    ASSERT_TRUE(screen);
    ASSERT_TRUE(waitUntil([&] { return shelfController(view.rootItem()) != nullptr; }));
    QMetaObject::invokeMethod(screen, "openCategoryManager");
    QObject *manage = screen->findChild<QObject *>(QStringLiteral("libraryManageSheet"));
    ASSERT_TRUE(manage);
    QQuickItem *bin = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        bin = findItemByName(window.contentItem(), QStringLiteral("categoryDelete"));
        return manage->property("opened").toBool() && bin && bin->isVisible();
    }));
    bool inDialog = false;
    for (QQuickItem *p = bin; p && !inDialog; p = p->parentItem())
        inDialog = QByteArray(p->metaObject()->className()).startsWith("AdaptiveSheetScope");
    EXPECT_TRUE(inDialog);
    const auto live = [&] {
        return std::get<qint64>(runTask(db.run([](SqlConnection &conn) {
            return conn.selectValue(QStringLiteral("SELECT COUNT(*) FROM library_categories WHERE deleted_at IS NULL"));
        })));
    };
    const auto clickOn = [&](QQuickItem *item) {
        QTest::mouseClick(&window, Qt::LeftButton, {}, item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    };
    QObject *confirm = screen->findChild<QObject *>(QStringLiteral("categoryDeleteDialog"));
    ASSERT_TRUE(confirm);
    clickOn(bin);
    ASSERT_TRUE(waitUntil([&] { return confirm->property("opened").toBool(); })) << "the bin asks first";
    settleForShot(200);
    saveShot(window, shotDirectory() + QStringLiteral("/category-delete-dialog.png"));
    EXPECT_EQ(live(), 2);
    QTest::keyClick(&window, Qt::Key_Escape);
    // Closed to its end: while it still closes it takes the next click itself.
    ASSERT_TRUE(waitUntil([&] { return !confirm->property("visible").toBool() && popupsAtRest(&window); }));
    EXPECT_EQ(live(), 2) << "dismissing answers no";
    clickOn(bin);
    ASSERT_TRUE(waitUntil([&] { return confirm->property("opened").toBool(); }));
    QQuickItem *yes = findItemByName(window.contentItem(), QStringLiteral("categoryDeleteConfirm"));
    ASSERT_TRUE(yes);
    clickOn(yes);
    EXPECT_TRUE(waitUntil([&] { return live() == 1; }));
}

// A category row's name and its novel count both open the rename dialog, started from that category's name.
TEST(LibraryShelfView, TheCategoryManagersNameAndCountBothOpenTheRenameDialog)
{
    ShownLibrary shown;
    QObject *manage = shown.showWith(QStringLiteral("libraryManageSheet"));
    ASSERT_TRUE(manage);
    QQuickWindow &window = shown.window;
    QObject *rename = shown.screen->findChild<QObject *>(QStringLiteral("categoryRenameDialog"));
    ASSERT_TRUE(rename);
    for (const QString &part : {QStringLiteral("categoryName"), QStringLiteral("categoryCount")}) {
        QMetaObject::invokeMethod(shown.screen, "openCategoryManager");
        QQuickItem *target = nullptr;
        // The first category row's (the Uncategorized row has neither).
        std::function<QQuickItem *(QQuickItem *)> shown_ = [&](QQuickItem *item) -> QQuickItem * {
            if (item->objectName() == part && item->isVisible())
                return item;
            for (QQuickItem *child : item->childItems())
                if (QQuickItem *found = shown_(child))
                    return found;
            return nullptr;
        };
        ASSERT_TRUE(waitUntil([&] {
            target = shown_(window.contentItem());
            return manage->property("opened").toBool() && target;
        })) << part.toStdString();
        QTest::mouseClick(&window, Qt::LeftButton, {},
                          target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
        EXPECT_TRUE(waitUntil([&] { return rename->property("opened").toBool(); }))
            << "a click on " << part.toStdString() << " renames the category";
        if (QQuickItem *field = findItemByName(sceneRootOf(&window), QStringLiteral("categoryRenameField")))
            EXPECT_EQ(unfilledFieldReason(field).toStdString(), "") << "the rename field is a filled field";
        else
            ADD_FAILURE() << "no rename field";
        QTest::keyClick(&window, Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] { return !rename->property("visible").toBool() && popupsAtRest(&window); }));
        QTest::keyClick(&window, Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] { return !manage->property("visible").toBool() && popupsAtRest(&window); }));
    }
}

// A category's colour dot opens the recolour sheet with the eight swatches to click, the present colour marked;
// a click stores the swatch's colour and closes the sheet.
TEST(LibraryShelfView, TheCategoryManagersColourDotOffersTheSwatchesAndStoresTheOnePicked)
{
    ShownLibrary shown;
    QObject *manage = shown.showWith(QStringLiteral("libraryManageSheet"));
    ASSERT_TRUE(manage);
    QQuickWindow &window = shown.window;
    QMetaObject::invokeMethod(shown.screen, "openCategoryManager");
    QQuickItem *dot = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        dot = findItemByName(window.contentItem(), QStringLiteral("categoryColourDot"));
        return manage->property("opened").toBool() && dot && dot->isVisible() && popupsAtRest(&window);
    }));
    QObject *sheet = shown.screen->findChild<QObject *>(QStringLiteral("categoryRecolourSheet"));
    ASSERT_TRUE(sheet);
    QTest::mouseClick(&window, Qt::LeftButton, {}, dot->mapToScene(QPointF(dot->width() / 2, dot->height() / 2)).toPoint());
    QQuickItem *palette = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        palette = findItemByName(window.contentItem(), QStringLiteral("categoryRecolourPalette"));
        return sheet->property("opened").toBool() && palette && popupsAtRest(&window);
    }));
    settleForShot(100);
    saveShot(window, shotDirectory() + QStringLiteral("/category-recolour-sheet.png"));
    EXPECT_EQ(palette->property("selected").toString(), QStringLiteral("#D4A574")) << "the present colour is marked";
    // The swatches stand in the sheet, each a 32 wide circle, all eight within the visible row.
    ASSERT_GE(palette->height(), 32.0);
    const QPointF third = palette->mapToScene(QPointF(2 * (32 + 12) + 16, palette->height() / 2));
    QTest::mouseClick(&window, Qt::LeftButton, {}, third.toPoint());
    ASSERT_TRUE(waitUntil([&] { return !sheet->property("visible").toBool(); })) << "a click on a swatch closes the sheet";
    EXPECT_TRUE(waitUntil([&] {
        return std::get<QString>(runTask(shown.library.db().run([](SqlConnection &conn) {
                   return conn.selectValue(QStringLiteral("SELECT color FROM library_categories WHERE uuid = 'first'"));
               }))) == QStringLiteral("#7FB77E");
    })) << "the third swatch's colour is stored";
}

// The manager opens ready for a new category's name, in the proposed colour, the second time as the first:
// typed letters and Enter create it.
TEST(LibraryShelfView, TheCategoryManagerOpensWithTheKeyboardInTheNewNameField)
{
    ShownLibrary shown;
    QObject *manage = shown.showWith(QStringLiteral("libraryManageSheet"));
    ASSERT_TRUE(manage);
    QQuickWindow &window = shown.window;
    const auto named = [&](const QString &name) {
        return std::get<qint64>(runTask(shown.library.db().run([name](SqlConnection &conn) {
            return conn.selectValue(
                QStringLiteral("SELECT COUNT(*) FROM library_categories WHERE deleted_at IS NULL AND name = ?"), {name});
        })));
    };
    for (const QString &name : {QStringLiteral("Faves"), QStringLiteral("Later")}) {
        QMetaObject::invokeMethod(shown.screen, "openCategoryManager");
        QQuickItem *field = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            field = findItemByName(window.contentItem(), QStringLiteral("categoryNewName"));
            return manage->property("opened").toBool() && field && field->hasActiveFocus();
        })) << "the new-name field has the keyboard as the manager opens (" << name.toStdString() << ")";
        EXPECT_EQ(unfilledFieldReason(field).toStdString(), "") << "the new-name field is a filled field";
        QQuickItem *colours = findItemByName(window.contentItem(), QStringLiteral("categoryNewColour"));
        ASSERT_TRUE(colours);
        EXPECT_EQ(colours->property("selected").toString(), QStringLiteral("#D4A574"))
            << "a new category is offered the proposed colour at every opening (" << name.toStdString() << ")";
        // A colour chosen and left unused (the sheet closed) is not offered at the next opening.
        if (name == QStringLiteral("Faves")) {
            const QStringList palette = colours->property("colours").toStringList();
            ASSERT_GE(palette.size(), 2);
            QMetaObject::invokeMethod(colours, "picked", Q_ARG(QString, palette.last()));
            ASSERT_EQ(colours->property("selected").toString(), palette.last());
            QTest::keyClick(&window, Qt::Key_Escape);
            ASSERT_TRUE(waitUntil([&] { return !manage->property("visible").toBool() && popupsAtRest(&window); }));
            QMetaObject::invokeMethod(shown.screen, "openCategoryManager");
            ASSERT_TRUE(waitUntil([&] {
                field = findItemByName(window.contentItem(), QStringLiteral("categoryNewName"));
                return manage->property("opened").toBool() && field && field->hasActiveFocus();
            }));
            colours = findItemByName(window.contentItem(), QStringLiteral("categoryNewColour"));
            ASSERT_TRUE(colours);
            EXPECT_EQ(colours->property("selected").toString(), QStringLiteral("#D4A574"))
                << "the last opening's unused choice came back";
        }
        for (const QChar letter : name)
            QTest::keyClick(&window, letter.toLatin1());
        QTest::keyClick(&window, Qt::Key_Return);
        EXPECT_TRUE(waitUntil([&] { return named(name) == 1; }));
        QTest::keyClick(&window, Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] { return !manage->property("visible").toBool() && popupsAtRest(&window); }));
    }

    // The reorder hint explains the list above it: it stands below the last category.
    QMetaObject::invokeMethod(shown.screen, "openCategoryManager");
    QQuickItem *hint = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        hint = findItemByName(window.contentItem(), QStringLiteral("categoryReorderHint"));
        return manage->property("opened").toBool() && hint && hint->isVisible();
    }));
    QList<QQuickItem *> names;
    std::function<void(QQuickItem *)> collect = [&](QQuickItem *item) {
        if (item->objectName() == QLatin1String("categoryName") && item->isVisible())
            names << item;
        for (QQuickItem *child : item->childItems())
            collect(child);
    };
    ASSERT_TRUE(waitUntil([&] {
        names.clear();
        collect(window.contentItem());
        return names.size() >= 2;
    }));
    for (QQuickItem *name : names)
        EXPECT_GT(hint->mapToScene({0, 0}).y(), name->mapToScene({0, name->height()}).y())
            << name->property("text").toString().toStdString();
    QTest::keyClick(&window, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !manage->property("visible").toBool() && popupsAtRest(&window); }));
}

// The series group sheet is declared once in the library and opened for each group: every opening starts at
// its top, not where the last one was scrolled to.
TEST(LibraryShelfView, TheGroupSheetOpensAtItsTopEveryTime)
{
    ShownLibrary shown;
    QObject *group = shown.showWith(QStringLiteral("libraryGroupSheet"));
    ASSERT_TRUE(group);
    QQuickWindow &window = shown.window;
    QQuickItem *scroll = nullptr;
    for (int round = 0; round < 2; ++round) {
        QMetaObject::invokeMethod(group, "open");
        ASSERT_TRUE(waitUntil([&] {
            scroll = findItemByName(window.contentItem(), QStringLiteral("groupSheetScroll"));
            return group->property("opened").toBool() && scroll;
        })) << "round " << round;
        EXPECT_EQ(scroll->property("contentY").toDouble(), 0.0) << "round " << round;
        scroll->setProperty("contentY", 60);
        QMetaObject::invokeMethod(group, "close");
        ASSERT_TRUE(waitUntil([&] { return !group->property("visible").toBool() && popupsAtRest(&window); }));
    }
}

// A group's badge, on the featured card and on a shelf card, opens the group sheet and nothing else: the tap
// does not reach the card beneath it, which would open the novel behind the sheet.
TEST(LibraryShelfView, AGroupBadgeOpensTheGroupSheetWithoutOpeningTheNovel)
{
    ShownLibrary shown;
    shown.window.resize(1280, 1200);
    AppDatabase &db = shown.library.db();
    // A second source of the most recent novel (the featured one) and of the next (the first shelf card).
    runTask(db.execute(QStringLiteral("INSERT INTO novels (novel_key, title, author, source_url, chapter_count, status, added_at, "
                                      "last_read_at) VALUES ('lantern-b', 'The Lantern Keeper', 'Mira Sol', "
                                      "'https://other.example/l', 30, 'ongoing', 1, 10), ('tide-b', 'Salt and Tide', "
                                      "'Mira Sol', 'https://other.example/t', 30, 'ongoing', 1, 10)")));
    LibraryViewOptions::shared(db).setGroupSeries(true);
    QObject *group = shown.showWith(QStringLiteral("libraryGroupSheet"));
    ASSERT_TRUE(group);
    QQuickWindow &window = shown.window;
    const std::function<QQuickItem *(QQuickItem *, const QString &)> shownNamed = [&](QQuickItem *item, const QString &name) -> QQuickItem * {
        if (item->objectName() == name && item->isVisible() && item->width() > 0) {
            const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
            if (centre.y() > 0 && centre.y() < window.height() && centre.x() > 0 && centre.x() < window.width())
                return item;
        }
        for (QQuickItem *child : item->childItems())
            if (QQuickItem *found = shownNamed(child, name))
                return found;
        return nullptr;
    };
    for (const QString &name : {QStringLiteral("featuredGroupBadge"), QStringLiteral("novelCardGroupBadge")}) {
        QQuickItem *badge = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            badge = shownNamed(shown.view->rootItem(), name);
            return badge && popupsAtRest(&window);
        })) << name.toStdString();
        QTest::mouseClick(&window, Qt::LeftButton, {}, badge->mapToScene(QPointF(badge->width() / 2, badge->height() / 2)).toPoint());
        ASSERT_TRUE(waitUntil([&] { return group->property("opened").toBool(); })) << name.toStdString();
        QTest::qWait(400);
        EXPECT_EQ(AppRouter::instance().location(), QStringLiteral("/")) << name.toStdString();
        QMetaObject::invokeMethod(group, "close");
        ASSERT_TRUE(waitUntil([&] { return !group->property("visible").toBool() && popupsAtRest(&window); }));
    }
}

// A novel's own cover (its file in the cover folder) is its cover wherever the library shows it: on the featured
// card, in its series group sheet and in the library pane beside its page.
TEST(LibraryShelfView, ANovelsOwnCoverShowsOnTheFeaturedCardTheGroupSheetAndThePane)
{
    ShownLibrary shown;
    shown.window.resize(1400, 900);
    AppDatabase &db = shown.library.db();
    QTemporaryDir covers;
    NovelCoverStorage::setRootForTests(covers.path());
    const QString own = covers.path() + QStringLiteral("/own.png");
    QImage picture(20, 30, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(own));
    const QString remote = QStringLiteral("https://covers.example/lantern.jpg");
    runTask(db.execute(QStringLiteral("UPDATE novels SET custom_cover_path = 'own.png', cover_url = ? WHERE novel_key = 'lantern'"),
                       {sqlText(remote)}));
    // A second source of the featured novel, so that it has a group sheet.
    runTask(db.execute(QStringLiteral("INSERT INTO novels (novel_key, title, author, source_url, chapter_count, status, added_at, "
                                      "last_read_at) VALUES ('lantern-b', 'The Lantern Keeper', 'Mira Sol', "
                                      "'https://other.example/l', 30, 'ongoing', 1, 10)")));
    LibraryViewOptions::shared(db).setGroupSeries(true);
    QObject *group = shown.showWith(QStringLiteral("libraryGroupSheet"));
    ASSERT_TRUE(group);
    QQuickWindow &window = shown.window;
    // The file each shown cover view of the novel draws from, by where it stands.
    const std::function<void(QQuickItem *, QStringList &)> ownPaths = [&](QQuickItem *item, QStringList &paths) {
        if (item->isVisible() && item->property("coverUrl").toString() == remote && item->property("localPath").isValid())
            paths << item->property("localPath").toString();
        for (QQuickItem *child : item->childItems())
            ownPaths(child, paths);
    };
    const auto shownPaths = [&] {
        QStringList paths;
        ownPaths(window.contentItem(), paths);
        return paths;
    };
    ASSERT_TRUE(waitUntil([&] { return !shownPaths().isEmpty() && popupsAtRest(&window); }));
    EXPECT_EQ(shownPaths(), QStringList{own}) << "the featured card";

    QMetaObject::invokeMethod(shown.screen, "openGroup", Q_ARG(QVariant, QStringLiteral("lantern")));
    ASSERT_TRUE(waitUntil([&] { return group->property("opened").toBool(); }));
    EXPECT_EQ(shownPaths(), (QStringList{own, own})) << "the featured card and the group sheet";
    QMetaObject::invokeMethod(group, "close");
    ASSERT_TRUE(waitUntil([&] { return !group->property("visible").toBool() && popupsAtRest(&window); }));

    AppRouter::instance().go(QStringLiteral("/novel/lantern"));
    QQuickItem *pane = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        pane = findItemByName(shown.view->rootItem(), QStringLiteral("desktopLibraryPane"));
        if (!pane || !pane->isVisible())
            return false;
        QStringList paths;
        ownPaths(pane, paths);
        return !paths.isEmpty();
    }));
    QStringList inPane;
    ownPaths(pane, inPane);
    EXPECT_EQ(inPane, QStringList{own}) << "the library pane";
    AppRouter::instance().go(QStringLiteral("/"));
    NovelCoverStorage::setRootForTests(QString());
}

// In the group sheet the pin of the default copy is filled in the accent, the others' pins outlined in the
// secondary text colour; pinning a copy fills its pin.
TEST(LibraryShelfView, TheGroupSheetsPinIsOutlinedUntilItsCopyIsTheDefault)
{
    ShownLibrary shown;
    AppDatabase &db = shown.library.db();
    runTask(db.execute(QStringLiteral("INSERT INTO novels (novel_key, title, author, source_url, chapter_count, status, added_at, "
                                      "last_read_at) VALUES ('lantern-b', 'The Lantern Keeper', 'Mira Sol', "
                                      "'https://other.example/l', 30, 'ongoing', 1, 10)")));
    LibraryViewOptions::shared(db).setGroupSeries(true);
    QObject *group = shown.showWith(QStringLiteral("libraryGroupSheet"));
    ASSERT_TRUE(group);
    QQuickWindow &window = shown.window;
    ASSERT_TRUE(waitUntil([&] { return popupsAtRest(&window); }));
    QMetaObject::invokeMethod(shown.screen, "openGroup", Q_ARG(QVariant, QStringLiteral("lantern")));
    QList<QQuickItem *> pins;
    const std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
        if (item->objectName() == QLatin1String("groupRowPin") && item->isVisible())
            pins << item;
        for (QQuickItem *child : item->childItems())
            walk(child);
    };
    const auto collect = [&] {
        pins.clear();
        walk(window.contentItem());
        return pins.size() == 2;
    };
    ASSERT_TRUE(waitUntil([&] { return group->property("opened").toBool() && collect(); }));
    for (QQuickItem *pin : pins)
        EXPECT_TRUE(pin->property("drawnOutlined").toBool()) << "nothing pinned yet: every pin is outlined";
    QTest::mouseClick(&window, Qt::LeftButton, {}, pins.last()->mapToScene(QPointF(9, 9)).toPoint());
    ASSERT_TRUE(waitUntil([&] { return collect() && !pins.last()->property("drawnOutlined").toBool(); }))
        << "the pinned copy's pin is filled";
    EXPECT_TRUE(pins.first()->property("drawnOutlined").toBool());
    EXPECT_NE(pins.first()->property("color").value<QColor>(), pins.last()->property("color").value<QColor>())
        << "the default's pin stands in the accent";
    QMetaObject::invokeMethod(group, "close");
    ASSERT_TRUE(waitUntil([&] { return !group->property("visible").toBool() && popupsAtRest(&window); }));
}

// The first-novel invitation above the shelf stays away once a novel from a source is on the shelf, and shows
// while every novel there is a local one.
TEST(LibraryShelfView, TheFirstNovelInvitationLeavesOnceASourceNovelIsOnTheShelf)
{
    ShownLibrary shown;
    ASSERT_TRUE(shown.showWith(QStringLiteral("libraryGroupSheet")));
    QQuickItem *slot = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        slot = findItemByName(shown.view->rootItem(), QStringLiteral("libraryShelfBanner"));
        return slot && shelfController(shown.view->rootItem())->property("state").toString() == QStringLiteral("content");
    }));
    QTest::qWait(300);
    EXPECT_FALSE(slot->property("item").value<QObject *>()) << "novels from sources are on the shelf";
    AppDatabase &db = shown.library.db();
    runTask(db.execute(QStringLiteral("DELETE FROM novels WHERE novel_key NOT IN ('lantern', 'tide')")));
    runTask(db.execute(QStringLiteral("UPDATE novels SET novel_key = 'local:' || novel_key")));
    EXPECT_TRUE(waitUntil([&] {
        slot = findItemByName(shown.view->rootItem(), QStringLiteral("libraryShelfBanner"));
        return slot && slot->property("item").value<QObject *>();
    })) << "only local novels: the invitation shows";
    // It stands below the category rail, under the filters and the account banner.
    QQuickItem *rail = findItemByName(shown.view->rootItem(), QStringLiteral("libraryCategoryRail"));
    ASSERT_TRUE(rail && rail->isVisible());
    // The column lays the invitation out in its next polish after the item is set.
    const auto gap = [&] { return slot->mapToScene(QPointF(0, 0)).y() - rail->mapToScene(QPointF(0, rail->height())).y(); };
    EXPECT_TRUE(waitUntil([&] { return gap() >= 8; })) << "the invitation's top is " << gap() << " below the rail's bottom";
}

// The arrange chip on the shelf bar opens the arrange popup, grown from the chip, every time it is pressed.
TEST(LibraryShelfView, TheArrangeChipOpensTheArrangePopup)
{
    ShownLibrary shown;
    QObject *arrange = shown.showWith(QStringLiteral("libraryArrangePopup"));
    ASSERT_TRUE(arrange);
    QQuickWindow &window = shown.window;
    for (int round = 0; round < 2; ++round) {
        // Covers per row chosen while the popup already exists: its next opening counts them.
        if (round == 1) {
            ShelfColumnsNotifier::instance().set(ShelfColumns::Orientation::portrait, 4);
            ShelfColumnsNotifier::instance().set(ShelfColumns::Orientation::landscape, 4);
        }
        QQuickItem *chip = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            chip = findItemByName(shown.view->rootItem(), QStringLiteral("shelfArrangeChip"));
            return chip && chip->isVisible() && popupsAtRest(&window);
        }));
        QTest::mouseClick(&window, Qt::LeftButton, {}, chip->mapToScene(QPointF(chip->width() / 2, chip->height() / 2)).toPoint());
        ASSERT_TRUE(waitUntil([&] { return arrange->property("opened").toBool(); })) << "round " << round;
        EXPECT_GT(arrange->property("shelfWidth").toDouble(), 0) << "its columns follow the shelf's width";
        if (round == 0) {
            // The dimmed backdrop is named by the way out for a screen reader, and a click on it leaves the popup
            // open; the card stands raised on its shadow.
            QQuickItem *backdrop = findItemByName(window.contentItem(), QStringLiteral("arrangeBackdrop"));
            ASSERT_TRUE(backdrop);
            QAccessibleInterface *named = QAccessible::queryAccessibleInterface(backdrop);
            ASSERT_TRUE(named);
            EXPECT_EQ(named->text(QAccessible::Name), QStringLiteral("Done"));
            QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(3, window.height() - 3));
            EXPECT_TRUE(arrange->property("opened").toBool());
            QQuickItem *shadow = findItemByName(window.contentItem(), QStringLiteral("arrangeShadow"));
            EXPECT_TRUE(shadow && shadow->isVisible());
        }
        if (round == 1) {
            EXPECT_EQ(arrange->property("columns").toInt(), 4);
            EXPECT_DOUBLE_EQ(arrange->property("width").toDouble(), 4 * 84 + 3 * 10 + 28);
        }
        // A tile is its cover alone, so the rows of covers, 10 apart, never overlap.
        QQuickItem *grid = findItemByName(window.contentItem(), QStringLiteral("arrangeGrid"));
        ASSERT_TRUE(grid);
        const QVariantList tiles = grid->property("tiles").toList();
        ASSERT_FALSE(tiles.isEmpty());
        for (const QVariant &tile : tiles) {
            QQuickItem *item = findItemByName(grid, QStringLiteral("arrangeTile_") + tile.toMap().value("key").toString());
            ASSERT_TRUE(item);
            EXPECT_DOUBLE_EQ(item->childrenRect().height(), grid->property("tileH").toDouble());
        }
        QTest::keyClick(&window, Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] { return !arrange->property("visible").toBool(); }));
    }
}

// A screen reader meets each arrange cover as a button named by its title, placed "n / count", with the moves
// that lead somewhere: the first cover cannot go up or to the start, the last not down or to the end; a move
// is reported like a drop and the covers take their new order.
TEST(LibraryShelfView, ArrangeCoversOfferTheirMovesToScreenReaders)
{
    ShownLibrary shown;
    QObject *arrange = shown.showWith(QStringLiteral("libraryArrangePopup"));
    ASSERT_TRUE(arrange);
    QQuickWindow &window = shown.window;
    QQuickItem *chip = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        chip = findItemByName(shown.view->rootItem(), QStringLiteral("shelfArrangeChip"));
        return chip && chip->isVisible() && popupsAtRest(&window);
    }));
    QTest::mouseClick(&window, Qt::LeftButton, {}, chip->mapToScene(QPointF(chip->width() / 2, chip->height() / 2)).toPoint());
    ASSERT_TRUE(waitUntil([&] { return arrange->property("opened").toBool(); }));
    QQuickItem *grid = findItemByName(window.contentItem(), QStringLiteral("arrangeGrid"));
    ASSERT_TRUE(grid);
    const auto keys = [&] { return keysOf(grid->property("tiles").toList()); };
    const QStringList before = keys();
    ASSERT_GE(before.size(), 3);
    const auto access = [&](const QString &key) -> QAccessibleInterface * {
        QQuickItem *tile = findItemByName(grid, QStringLiteral("arrangeTile_") + key);
        return tile ? QAccessible::queryAccessibleInterface(tile) : nullptr;
    };
    const struct {
        int at;
        QStringList actions;
    } cases[] = {
        {0, {QStringLiteral("Press"), QStringLiteral("moveDown"), QStringLiteral("moveToEnd")}},
        {1, {QStringLiteral("Press"), QStringLiteral("moveToStart"), QStringLiteral("moveUp"), QStringLiteral("moveDown"),
             QStringLiteral("moveToEnd")}},
        {int(before.size()) - 1, {QStringLiteral("Press"), QStringLiteral("moveToStart"), QStringLiteral("moveUp")}},
    };
    for (const auto &c : cases) {
        QAccessibleInterface *tile = access(before.at(c.at));
        ASSERT_TRUE(tile && tile->actionInterface()) << c.at;
        EXPECT_EQ(tile->role(), QAccessible::Button);
        EXPECT_FALSE(tile->text(QAccessible::Name).isEmpty());
        EXPECT_EQ(tile->text(QAccessible::Value), QStringLiteral("%1 / %2").arg(c.at + 1).arg(before.size()));
        EXPECT_EQ(tile->actionInterface()->actionNames(), c.actions) << c.at;
    }
    EXPECT_EQ(access(before.first())->actionInterface()->localizedActionName(QStringLiteral("moveToEnd")),
              QStringLiteral("Move to the end"));

    access(before.first())->actionInterface()->doAction(QStringLiteral("moveToEnd"));
    ASSERT_TRUE(waitUntil([&] { return keys().last() == before.first(); }));
    EXPECT_EQ(keys().first(), before.at(1));
    QTest::keyClick(&window, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !arrange->property("visible").toBool(); }));
}

// An action of the selection bar is the bar's alone: the click that opens the status sheet does not also
// select the card under the bar, so the sheet acts on the novels it was opened for.
TEST(LibraryShelfView, ASelectionBarActionDoesNotReachTheCardUnderTheBar)
{
    ShownLibrary shown;
    QObject *statusSheet = shown.showWith(QStringLiteral("libraryStatusSheet"));
    ASSERT_TRUE(statusSheet);
    QObject *c = shelfController(shown.view->rootItem());
    ASSERT_TRUE(waitUntil([&] { return c->property("items").toList().size() >= 2; }));
    LibrarySelection &novels = *LibrarySelections::instance().novels();
    novels.clear();
    // The last listed novel, so that the covers standing under the bar are others.
    const QString chosen = keysOf(c->property("items").toList()).last();
    novels.toggle(chosen);
    QQuickItem *bar = findItemByName(shown.view->rootItem(), QStringLiteral("librarySelectionBar"));
    ASSERT_TRUE(bar);
    ASSERT_TRUE(waitUntil([&] { return bar->isVisible() && bar->opacity() == 1.0; }));
    // the bar's glass, its first third the Status action
    QQuickItem *glass = bar->childItems().value(1);
    ASSERT_TRUE(glass);
    for (int x : {1, 3}) {
        // across the action, over whatever cover lies beneath it
        const QPointF at = glass->mapToScene(QPointF(glass->width() / 3 * x / 4, glass->height() / 2));
        QTest::mouseClick(&shown.window, Qt::LeftButton, {}, at.toPoint());
        ASSERT_TRUE(waitUntil([&] { return statusSheet->property("opened").toBool(); }));
        EXPECT_EQ(novels.keys(), QStringList{chosen});
        QTest::keyClick(&shown.window, Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] { return !statusSheet->property("visible").toBool(); }));
    }
    novels.clear();
}

// A swipe over the shelf moves along the categories; past the last one it belongs to the home tabs, so the shelf
// hands it to the gesture layer around the page, which moves to the next tab.
TEST(LibraryShelfView, ASwipePastTheLastCategoryMovesToTheNextTab)
{
    CategorisedLibrary library;

    QQuickWindow window;
    window.resize(420, 820);
    RootView view(&window);
    ASSERT_TRUE(showRootView(window, view, 500));
    QObject *c = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        c = shelfController(view.rootItem());
        return c && qobject_cast<LibraryShelfController *>(c)->categories()->railChips().size() == 4; // All, Uncategorized, First, Last
    }));
    LibraryViewOptions &options = LibraryViewOptions::shared(library.db());
    options.selectCategory(QStringLiteral("first"));
    const auto swipeLeft = [&] {
        QPoint at(360, 520);
        QTest::mousePress(&window, Qt::LeftButton, {}, at);
        for (int i = 0; i < 14; ++i) {
            at.rx() -= 20;
            QTest::mouseMove(&window, at, 8);
        }
        QTest::mouseRelease(&window, Qt::LeftButton, {}, at, 8);
    };
    const int branch = AppRouter::instance().currentBranch();
    swipeLeft();
    ASSERT_TRUE(waitUntil([&] { return options.selectedCategory() == std::optional<QString>(QStringLiteral("last")); }));
    EXPECT_EQ(AppRouter::instance().currentBranch(), branch);
    settleForShot(300);
    swipeLeft();
    EXPECT_TRUE(waitUntil([&] { return AppRouter::instance().currentBranch() != branch; }));
    EXPECT_EQ(options.selectedCategory(), std::optional<QString>(QStringLiteral("last")));
}

// The mixed shelf over a fresh data folder: the novel "tide" and the given imported books, read by the books
// area's own feed, with the library at "/". Declare it before the window, which then goes first.
struct MixedShelf
{
    struct Book
    {
        const char *key;
        const char *title;
        const char *status;
    };
    explicit MixedShelf(std::initializer_list<Book> books)
    {
        AppPaths::resetForTests();
        runTask(DatabaseService::instance().init());
        closer.emplace();
        // Removing a book also clears its stored files.
        BookStorage::setRootForTests(dataDir.filePath(QStringLiteral("books")));
        ChapterStorage::setRootForTests(dataDir.filePath(QStringLiteral("chapters")));
        OnboardingStatus::instance().setRow(true);
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        runTask(db().execute(QStringLiteral("INSERT INTO novels (novel_key, title, author, cover_url, source_url, chapter_count, "
                                            "status, added_at, last_read_at) VALUES ('tide', 'Salt and Tide', 'Mira Sol', '', "
                                            "'https://www.site.com/n/tide', 40, 'ongoing', ?, 0)"),
                             {sqlInt(now - 86400)}));
        for (const Book &book : books)
            runTask(db().execute(QStringLiteral("INSERT INTO user_books (book_key, title, author, format, section_count, source, "
                                                "created_at, reading_status) VALUES (?, ?, 'Ines Varga', 'epub', 12, 'local', ?, ?)"),
                                 {sqlText(QString::fromLatin1(book.key)), sqlText(QString::fromLatin1(book.title)),
                                  sqlInt(now - 600), *book.status ? SqlValue{QString::fromLatin1(book.status)} : SqlValue{}}));
        scope.scope().set<LibraryShelfBooksFeed>(std::make_unique<BooksLibraryShelfFeed>());
        LibraryShelfKindNotifier::instance().selectId(QStringLiteral("all"));
        AppRouter::instance().go(QStringLiteral("/"));
    }
    ~MixedShelf()
    {
        BookStorage::setRootForTests({});
        ChapterStorage::setRootForTests({});
    }
    AppDatabase &db() { return DatabaseService::instance().db(); }

    TempDataDir dataDir;
    ScopedAppScope scope;
    std::optional<DatabaseCloser> closer;
};

// An imported book on the mixed shelf: a right click opens the Books tab's own menu for it, whose "Select"
// starts this shelf's selection with the book; while selecting, a right click toggles the book instead.
TEST(LibraryShelfView, ABooksRightClickOpensItsMenuAndSelectsOnTheShelf)
{
    MixedShelf shelf({{"local-1", "The Harbour Clock", "reading"}});

    QQuickWindow window;
    window.resize(800, 820);
    RootView view(&window);
    ASSERT_TRUE(showRootView(window, view, 500));
    const auto controller = [&view] { return shelfController(view.rootItem()); };
    ASSERT_TRUE(controller());
    ASSERT_TRUE(waitUntil([&] { return keysOf(controller()->property("items").toList()).contains("local-1"); }));
    QQuickItem *screen = findItemByName(view.rootItem(), QStringLiteral("libraryScreen"));
    ASSERT_TRUE(screen);
    QQuickItem *card = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        card = findItemByName(view.rootItem(), QStringLiteral("book:local-1"));
        return card && card->isVisible() && card->width() > 0;
    }));
    auto *actions = screen->findChild<QQuickItem *>(QStringLiteral("libraryBookActions"))->property("item").value<QObject *>();
    ASSERT_TRUE(actions) << "the books area's actions are loaded";
    QObject *menu = actions->findChild<QObject *>(QStringLiteral("libraryBookMenu"));
    ASSERT_TRUE(menu);

    const QPoint at = card->mapToScene(QPointF(card->width() / 2, card->height() / 3)).toPoint();
    QTest::mouseClick(&window, Qt::RightButton, {}, at);
    ASSERT_TRUE(waitUntil([&] { return menu->property("opened").toBool(); })) << "the book's menu, not only Select";
    EXPECT_EQ(menu->property("entries").toList().size(), 10);  // eight entries and two dividers
    EXPECT_EQ(menu->property("book").toMap().value(QStringLiteral("statusLabel")).toString(), QStringLiteral("Reading"));

    QJSValue select;
    for (const QVariant &entry : menu->property("entries").toList())
        if (entry.toMap().value(QStringLiteral("label")).toString() == QLatin1String("Select"))
            select = entry.toMap().value(QStringLiteral("action")).value<QJSValue>();
    ASSERT_TRUE(select.isCallable());
    select.call();
    LibrarySelection &books = *LibrarySelections::instance().books();
    EXPECT_EQ(books.keys(), QStringList{"local-1"});
    QMetaObject::invokeMethod(menu, "close");
    ASSERT_TRUE(waitUntil([&] { return !menu->property("visible").toBool(); }));

    QTest::mouseClick(&window, Qt::RightButton, {}, at);
    EXPECT_TRUE(waitUntil([&] { return books.count() == 0; })) << "while selecting, a right click toggles the book";
    EXPECT_FALSE(menu->property("opened").toBool());
}

// The arrange popup of the mixed shelf: the shelf bar's chip counts the books too (one novel and one book are
// enough) and arranges novels and books together, while a novel's own "Move…" (its right-click menu) places it
// among the novels alone.
TEST(LibraryShelfView, TheMixedShelfArrangesBooksFromItsChipAndNovelsAloneFromAMove)
{
    MixedShelf shelf({{"local-1", "The Harbour Clock", ""}});
    QQuickWindow window;
    window.resize(1200, 820);
    RootView view(&window);
    ASSERT_TRUE(showRootView(window, view, 500));
    const auto shelfSize = [&] {
        QObject *c = shelfController(view.rootItem());
        return c ? keysOf(c->property("items").toList()).size() : qsizetype(-1);
    };
    ASSERT_TRUE(waitUntil([&] { return shelfSize() == 2; }));
    QQuickItem *screen = findItemByName(view.rootItem(), QStringLiteral("libraryScreen"));
    ASSERT_TRUE(screen);
    QObject *menu = screen->findChild<QObject *>(QStringLiteral("libraryItemMenu"));
    QObject *arrange = screen->findChild<QObject *>(QStringLiteral("libraryArrangePopup"));
    ASSERT_TRUE(menu && arrange);
    const std::function<QQuickItem *(QQuickItem *, const QString &)> textItem = [&](QQuickItem *item, const QString &text) -> QQuickItem * {
        if (item->isVisible() && item->property("text").toString() == text)
            return item;
        for (QQuickItem *child : item->childItems())
            if (QQuickItem *found = textItem(child, text))
                return found;
        return nullptr;
    };
    const auto arrangedKeys = [&] {
        QStringList keys;
        if (QQuickItem *grid = findItemByName(window.contentItem(), QStringLiteral("arrangeGrid")))
            for (const QVariant &tile : grid->property("tiles").toList())
                keys << tile.toMap().value(QStringLiteral("key")).toString();
        return keys;
    };
    const auto clickOn = [&](QQuickItem *item, Qt::MouseButton button, double atHeight) {
        QTest::mouseClick(&window, button, {}, item->mapToScene(QPointF(item->width() / 2, item->height() * atHeight)).toPoint());
    };
    const auto closeArrange = [&] {
        QTest::keyClick(&window, Qt::Key_Escape);
        return waitUntil([&] { return !arrange->property("visible").toBool() && popupsAtRest(&window); });
    };

    QQuickItem *chip = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        chip = findItemByName(view.rootItem(), QStringLiteral("shelfArrangeChip"));
        return chip && chip->isVisible() && chip->width() > 0 && popupsAtRest(&window);
    })) << "a novel and a book make a shelf of two";
    clickOn(chip, Qt::LeftButton, 0.5);
    ASSERT_TRUE(waitUntil([&] { return arrange->property("opened").toBool() && arrangedKeys().size() == 2; }))
        << "the chip arranges the novel and the book: " << arrangedKeys().join(u',').toStdString();
    ASSERT_TRUE(closeArrange());

    runTask(shelf.db().execute(QStringLiteral("INSERT INTO novels (novel_key, title, author, cover_url, source_url, chapter_count, "
                                              "status, added_at, last_read_at) VALUES ('reef', 'Reef Lights', 'Ana Rhee', '', "
                                              "'https://www.site.com/n/reef', 12, 'ongoing', ?, 0)"),
                               {sqlInt(QDateTime::currentSecsSinceEpoch() - 7200)}));
    ASSERT_TRUE(waitUntil([&] { return shelfSize() == 3; }));
    QQuickItem *cover = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        cover = findItemByName(view.rootItem(), QStringLiteral("novelCardGridCover"));
        return cover && cover->isVisible() && cover->width() > 0 && popupsAtRest(&window);
    }));
    clickOn(cover, Qt::RightButton, 1.0 / 3);
    ASSERT_TRUE(waitUntil([&] { return menu->property("opened").toBool(); }));
    QQuickItem *move = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (move = textItem(window.contentItem(), QStringLiteral("Move…"))) != nullptr; }));
    clickOn(move, Qt::LeftButton, 0.5);
    ASSERT_TRUE(waitUntil([&] { return arrange->property("opened").toBool() && !arrangedKeys().isEmpty(); }));
    QTest::qWait(300);
    const QStringList arranged = arrangedKeys();
    EXPECT_EQ(QSet<QString>(arranged.begin(), arranged.end()), (QSet<QString>{"tide", "reef"}))
        << "the novels alone, without the book: " << arranged.join(u',').toStdString();
    EXPECT_TRUE(closeArrange());
}

// The shelf pick hides the pick's cover on the shelf while its result is up; closing moves the hero back onto that
// cover when it is on screen (else it shrinks in place), "Another" shrinks it and runs a new pick, and reading it
// opens its page out of the hero.
TEST(LibraryShelfView, TheShelfPickHoldsItsShelfCoverAndLeavesOntoIt)
{
    TempDataDir dataDir;
    ScopedAppScope scope;
    AppPaths::resetForTests();
    runTask(DatabaseService::instance().init());
    DatabaseCloser closer;
    OnboardingStatus::instance().setRow(true);
    AppRouter::instance().go(QStringLiteral("/"));
    addNovels(DatabaseService::instance().db());
    QQuickWindow window;
    window.resize(1200, 820);
    RootView view(&window);
    ASSERT_TRUE(showRootView(window, view, 500));
    QQuickItem *screen = findItemByName(view.rootItem(), QStringLiteral("libraryScreen"));
    ASSERT_TRUE(screen);
    ASSERT_TRUE(waitUntil([&] { return shelfController(view.rootItem())
                                       && qobject_cast<LibraryShelfController *>(shelfController(view.rootItem()))->pick()->available(); }));
    QObject *pick = screen->findChild<QObject *>(QStringLiteral("libraryShelfPick"));
    ASSERT_TRUE(pick);
    CoverZoomRegistry &zoom = CoverZoomRegistry::instance();
    auto item = [&] { return pick->property("item").toMap(); };
    auto phase = [&] { return pick->property("phase").toString(); };
    const QString outDir = shotDirectory();
    int shots = 0;
    auto shot = [&](const char *what) {
        saveShot(window, outDir + QStringLiteral("/pick-show-%1-%2.png").arg(shots++).arg(QLatin1String(what)));
    };
    auto toResult = [&] {
        QMetaObject::invokeMethod(screen, "pickRandom");
        EXPECT_EQ(phase(), QStringLiteral("spin"));
        QTest::qWait(300);
        settleForShot(900);
        shot("spin");
        QMetaObject::invokeMethod(pick, "skip");
        EXPECT_EQ(phase(), QStringLiteral("fly"));
        settleForShot(200);
        shot("pop");
        settleForShot(250);
        shot("swing");
        EXPECT_TRUE(waitUntil([&] { return phase() == QStringLiteral("result"); }));
        shot("landed");
        settleForShot(700);
        shot("result");
    };

    toResult();
    {
        // On a window this size the stage is drawn larger, and the result card with it: the close button and
        // the column of lines take the stage's scale as the lines and pills do.
        const double s = pick->property("s").toDouble();
        ASSERT_GT(s, 1.1);
        QQuickItem *close = findItemByName(window.contentItem(), QStringLiteral("shelfPickClose"));
        QQuickItem *eyebrow = findItemByName(window.contentItem(), QStringLiteral("shelfPickEyebrow"));
        ASSERT_TRUE(close && eyebrow);
        ASSERT_TRUE(waitUntil([&] { return close->opacity() == 1.0; })) << "every beat has shown";
        QQuickItem *card = close->parentItem();
        EXPECT_NEAR(close->width(), 36 * s, 0.01);
        EXPECT_NEAR(card->width() - close->x() - close->width(), 12 * s, 0.01);
        EXPECT_NEAR(close->y(), 8 * s, 0.01);
        QQuickItem *column = eyebrow->parentItem();
        EXPECT_NEAR(column->width(), 420 * s, 0.01);
        const QRectF hero = pick->property("heroRect").toRectF();
        EXPECT_NEAR(column->mapToItem(card, QPointF(0, 0)).y(), hero.y() + hero.height() + 20 * s, 0.01);
    }
    EXPECT_EQ(pick->property("announcement").toString(),
              QStringLiteral("Picked: ") + item().value(QStringLiteral("title")).toString())
        << "a screen reader is told which title landed";
    QQuickItem *announcer = findItemByName(window.contentItem(), QStringLiteral("shelfPickAnnouncer"));
    ASSERT_TRUE(announcer);
    if (QAccessibleInterface *told = QAccessible::queryAccessibleInterface(announcer)) {
        EXPECT_EQ(told->role(), QAccessible::AlertMessage);
        EXPECT_EQ(told->text(QAccessible::Name), pick->property("announcement").toString());
    }
    const QString tag = item().value(QStringLiteral("zoomTag")).toString();
    EXPECT_EQ(tag, QStringLiteral("novel:") + item().value(QStringLiteral("key")).toString());
    EXPECT_EQ(zoom.holdCount(tag), 1) << "the pick's cover on the shelf is hidden under the hero";
    QQuickItem *eyebrow = findItemByName(window.contentItem(), QStringLiteral("shelfPickEyebrow"));
    ASSERT_TRUE(eyebrow);
    EXPECT_EQ(eyebrow->property("text").toString(), QStringLiteral("PICKED FOR YOU")) << "no category: the whole shelf";
    const bool onScreen = !zoom.rectOf(tag, QRectF(0, 0, window.width(), window.height())).isEmpty();
    QMetaObject::invokeMethod(pick, "close2");
    EXPECT_EQ(phase(), QStringLiteral("leaving"));
    settleForShot(150);
    shot("leaving");
    EXPECT_EQ(!pick->property("leaveRect").isNull() && pick->property("leaveRect").isValid(), onScreen);
    EXPECT_TRUE(waitUntil([&] { return !pick->property("visible").toBool(); }));
    EXPECT_EQ(zoom.holdCount(tag), 0) << "the cover shows again as the show goes";

    toResult();
    const QString shown = item().value(QStringLiteral("key")).toString();
    const QString shownTag = item().value(QStringLiteral("zoomTag")).toString();
    QMetaObject::invokeMethod(pick, "another");
    EXPECT_EQ(phase(), QStringLiteral("leaving"));
    EXPECT_FALSE(pick->property("leaveRect").isValid() && !pick->property("leaveRect").isNull())
        << "another shrinks the hero in place";
    EXPECT_TRUE(waitUntil([&] { return phase() == QStringLiteral("spin"); }));
    EXPECT_NE(item().value(QStringLiteral("key")).toString(), shown);
    EXPECT_EQ(zoom.holdCount(shownTag), 0);
    QMetaObject::invokeMethod(pick, "skip");
    ASSERT_TRUE(waitUntil([&] { return phase() == QStringLiteral("result"); }));

    // Escape is asked of the show, which leaves its own way.
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_EQ(phase(), QStringLiteral("leaving"));
    EXPECT_TRUE(waitUntil([&] { return !pick->property("visible").toBool(); }));
    toResult();

    // Read: the overlay goes and the pick's page opens with the zoom's tag.
    const QString key = item().value(QStringLiteral("key")).toString();
    QMetaObject::invokeMethod(pick, "act", Q_ARG(QVariant, true));
    EXPECT_TRUE(waitUntil([&] { return AppRouter::instance().location().startsWith(QStringLiteral("/novel/") + key); }));
    const QVariantList entries = AppRouter::instance().entries(AppRouter::instance().location().contains(QStringLiteral("/reader/"))
                                                                   ? AppRouter::kRootStack : 0);
    ASSERT_FALSE(entries.isEmpty());
    EXPECT_EQ(entries.last().toMap().value(QStringLiteral("extra")).toMap().value(QStringLiteral("coverZoomTag")).toString(),
              QStringLiteral("novel:") + key);
    EXPECT_TRUE(waitUntil([&] { return !pick->property("visible").toBool(); }));
}

// On the mixed shelf the pick draws from the books beside the novel too: their covers stand in the ring, a picked
// book's result reads its own lines, and its read pill opens the book's reader out of the hero.
// The shelf's search keeps the keyboard while the mixed shelf below it narrows with every letter: each key typed
// lands in the field, and the shelf ends on the one title that matches.
TEST(LibraryShelfView, TheSearchFieldKeepsTheKeyboardWhileTheMixedShelfNarrows)
{
    MixedShelf shelf({{"local-1", "The Open Charter", ""}, {"local-2", "Paper Lanterns", ""}, {"local-3", "Comic Days", ""}});
    QQuickWindow window;
    window.resize(1200, 820);
    RootView view(&window);
    ASSERT_TRUE(showRootView(window, view, 500));
    window.requestActivate();
    const auto controller = [&view] { return qobject_cast<LibraryShelfController *>(shelfController(view.rootItem())); };
    ASSERT_TRUE(waitUntil([&] { return controller() && keysOf(controller()->property("items").toList()).size() == 4; }));
    controller()->filters()->toggleSearch();
    const std::function<QQuickItem *(QQuickItem *)> findBox = [&](QQuickItem *item) -> QQuickItem * {
        if (QString::fromLatin1(item->metaObject()->className()).startsWith(QLatin1String("InlineSearchField")))
            return item;
        for (QQuickItem *child : item->childItems())
            if (QQuickItem *found = findBox(child))
                return found;
        return nullptr;
    };
    QQuickItem *box = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        box = findBox(view.rootItem());
        return box && box->isVisible() && window.activeFocusItem() && box->isAncestorOf(window.activeFocusItem());
    })) << "the field takes the keyboard as it shows";
    const QString word = QStringLiteral("charter");
    for (int i = 0; i < word.size(); ++i) {
        QTest::keyClick(&window, word.at(i).toLatin1());
        // The shelf narrows after each key, before the next one comes.
        ASSERT_TRUE(waitUntil([&] { return controller()->filters()->searchQuery() == word.left(i + 1); }))
            << "letter " << i;
        QTest::qWait(60);
    }
    EXPECT_EQ(box->property("text").toString(), word);
    EXPECT_TRUE(window.activeFocusItem() && box->isAncestorOf(window.activeFocusItem())) << "the field lost the keyboard";
    EXPECT_EQ(keysOf(controller()->property("items").toList()), QStringList{"local-1"});
}

TEST(LibraryShelfView, TheMixedShelfsPickOffersItsBooksAndReadsOne)
{
    MixedShelf shelf({{"local-1", "The Harbour Clock", ""}, {"local-2", "Paper Lanterns", ""}});
    QQuickWindow window;
    window.resize(1200, 820);
    RootView view(&window);
    ASSERT_TRUE(showRootView(window, view, 500));
    QQuickItem *screen = findItemByName(view.rootItem(), QStringLiteral("libraryScreen"));
    ASSERT_TRUE(screen);
    ASSERT_TRUE(waitUntil([&] {
        QObject *c = shelfController(view.rootItem());
        return c && keysOf(c->property("items").toList()).size() == 3 && qobject_cast<LibraryShelfController *>(c)->pick()->available();
    }));
    QObject *pick = screen->findChild<QObject *>(QStringLiteral("libraryShelfPick"));
    ASSERT_TRUE(pick);
    auto item = [&] { return pick->property("item").toMap(); };
    auto inPhase = [&](const char *phase) {
        return waitUntil([&] { return pick->property("phase").toString() == QLatin1String(phase); });
    };

    QMetaObject::invokeMethod(screen, "pickRandom");
    ASSERT_TRUE(pick->property("visible").toBool()) << "two books and a novel are enough for a pick";
    QSet<QString> ringTitles;
    for (const QVariant &slot : item().value(QStringLiteral("ring")).toList())
        ringTitles << slot.toMap().value(QStringLiteral("title")).toString();
    EXPECT_EQ(ringTitles, (QSet<QString>{"Salt and Tide", "The Harbour Clock", "Paper Lanterns"}));
    // A pick never repeats the one before it, so a book comes up by the second pick at the latest.
    for (int tries = 0; tries < 2 && !item().value(QStringLiteral("book")).toBool(); ++tries) {
        QMetaObject::invokeMethod(pick, "skip");
        ASSERT_TRUE(inPhase("result"));
        QMetaObject::invokeMethod(pick, "another");
        ASSERT_TRUE(inPhase("spin"));
    }
    ASSERT_TRUE(item().value(QStringLiteral("book")).toBool());
    const QString key = item().value(QStringLiteral("key")).toString();
    EXPECT_EQ(item().value(QStringLiteral("zoomTag")).toString(), QStringLiteral("book:") + key);
    QMetaObject::invokeMethod(pick, "skip");
    ASSERT_TRUE(inPhase("result"));
    EXPECT_EQ(CoverZoomRegistry::instance().holdCount(QStringLiteral("book:") + key), 1)
        << "the book's card on the shelf is hidden under the hero";
    settleForShot(900);
    saveShot(window, shotDirectory() + QStringLiteral("/pick-book-result.png"));
    QQuickItem *title = findItemByName(window.contentItem(), QStringLiteral("shelfPickTitleLine"));
    QQuickItem *read = findItemByName(window.contentItem(), QStringLiteral("shelfPickRead"));
    ASSERT_TRUE(title && read);
    EXPECT_TRUE(title->property("text").toString() == QLatin1String("The Harbour Clock")
                || title->property("text").toString() == QLatin1String("Paper Lanterns"));
    EXPECT_EQ(read->property("label").toString(), QStringLiteral("Start reading"));

    QTest::mouseClick(&window, Qt::LeftButton, {}, read->mapToScene(QPointF(read->width() / 2, read->height() / 2)).toPoint());
    EXPECT_TRUE(waitUntil([&] { return AppRouter::instance().location() == QStringLiteral("/book/") + key; }))
        << AppRouter::instance().location().toStdString();
    QString zoomTag;
    for (int stack : {int(AppRouter::kRootStack), 0}) {
        const QVariantList entries = AppRouter::instance().entries(stack);
        if (!entries.isEmpty())
            zoomTag = entries.last().toMap().value(QStringLiteral("extra")).toMap().value(QStringLiteral("coverZoomTag")).toString();
        if (!zoomTag.isEmpty())
            break;
    }
    EXPECT_EQ(zoomTag, QStringLiteral("book:") + key) << "the reader grows out of the hero";
    EXPECT_TRUE(waitUntil([&] { return !pick->property("visible").toBool(); }));
}

// Books selected on the mixed shelf are this selection's kind: the header counts them, Select All takes every
// listed book (not the novels), and the bar runs the Books tab's own status, category and removal actions over
// them; a dismissed sheet or dialog keeps the selection, a finished action ends it.
TEST(LibraryShelfView, SelectedBooksOnTheMixedShelfAreCountedSelectedAllAndActedOn)
{
    MixedShelf shelf({{"local-1", "The Harbour Clock", "reading"}, {"local-2", "Paper Lanterns", ""}});
    AppDatabase &db = shelf.db();
    runTask(db.execute(QStringLiteral("INSERT INTO library_categories (uuid, name, color, position, created_at) VALUES "
                                      "('c1', 'Shelf one', '#D4A574', 0, 0)")));

    QQuickWindow window;
    window.resize(800, 820);
    RootView view(&window);
    ASSERT_TRUE(showRootView(window, view, 500));
    QObject *c = shelfController(view.rootItem());
    ASSERT_TRUE(c);
    ASSERT_TRUE(waitUntil([&] {
        const QStringList keys = keysOf(c->property("items").toList());
        return keys.contains("local-1") && keys.contains("local-2");
    }));
    QQuickItem *screen = findItemByName(view.rootItem(), QStringLiteral("libraryScreen"));
    ASSERT_TRUE(screen);
    QObject *actions = screen->findChild<QQuickItem *>(QStringLiteral("libraryBookActions"))->property("item").value<QObject *>();
    ASSERT_TRUE(actions);
    QQuickItem *bar = findItemByName(view.rootItem(), QStringLiteral("librarySelectionBar"));
    ASSERT_TRUE(bar);
    LibrarySelection &books = *LibrarySelections::instance().books();
    LibrarySelection &novels = *LibrarySelections::instance().novels();
    const auto header = [&] {
        QQuickItem *row = findItemByName(view.rootItem(), QStringLiteral("librarySelectionHeader"));
        return row && row->isVisible() ? row : nullptr;
    };
    const auto headerText = [&] {
        for (QQuickItem *child : header()->childItems())
            if (child->property("text").toString().endsWith(QLatin1String("selected")))
                return child->property("text").toString();
        return QString();
    };
    const auto selectAllButton = [&]() -> QQuickItem * {
        for (QQuickItem *child : header()->childItems())
            if (child->property("text").toString() == QLatin1String("Select all"))
                return child;
        return nullptr;
    };
    const auto runBarAction = [&](int index) { QMetaObject::invokeMethod(bar, "triggered", Q_ARG(int, index)); };

    // The categories manager opened from this shelf counts novels and books together, as its rail does.
    {
        const auto total = [&](const char *table) {
            return int(std::get<qint64>(runTask(db.run([table](SqlConnection &conn) {
                return conn.selectValue(QStringLiteral("SELECT COUNT(*) FROM ") + QString::fromLatin1(table));
            }))));
        };
        std::unique_ptr<CategoryManager> manager(qobject_cast<LibraryShelfController *>(c)->categories()->openManager(nullptr));
        ASSERT_TRUE(waitUntil([&] { return manager->rows().size() == 2; }));
        const QVariantMap loose = manager->rows().first().toMap();
        EXPECT_EQ(loose.value("uuid").toString(), QStringLiteral("__uncategorized__"));
        EXPECT_EQ(loose.value("count").toInt(), total("novels") + total("user_books"));
        EXPECT_EQ(total("user_books"), 2);
    }

    // A novel selected: all of the shelf's novels are selected, whatever the books.
    novels.toggle(QStringLiteral("tide"));
    ASSERT_TRUE(waitUntil([&] { return header() != nullptr; }));
    EXPECT_EQ(qobject_cast<LibraryShelfController *>(c)->selection()->kind(), QStringLiteral("novels"));
    EXPECT_TRUE(qobject_cast<LibraryShelfController *>(c)->selection()->allSelected());
    novels.clear();

    // One book selected: the header counts it; Select All takes both books and no novel, then is disabled.
    books.toggle(QStringLiteral("local-1"));
    ASSERT_TRUE(waitUntil([&] { return header() != nullptr && bar->isVisible(); }));
    EXPECT_EQ(qobject_cast<LibraryShelfController *>(c)->selection()->kind(), QStringLiteral("books"));
    EXPECT_EQ(headerText(), QStringLiteral("1 selected"));
    QQuickItem *selectAll = selectAllButton();
    ASSERT_TRUE(selectAll);
    ASSERT_TRUE(selectAll->isEnabled());
    QTest::mouseClick(&window, Qt::LeftButton, {},
                      selectAll->mapToScene(QPointF(selectAll->width() / 2, selectAll->height() / 2)).toPoint());
    ASSERT_TRUE(waitUntil([&] { return books.count() == 2; }));
    EXPECT_EQ(books.keys(), (QStringList{"local-1", "local-2"}));
    EXPECT_EQ(novels.count(), 0);
    EXPECT_TRUE(waitUntil([&] { return headerText() == QLatin1String("2 selected") && !selectAll->isEnabled(); }));

    // Status: the sheet counts the selected books per status; dismissed, the selection stays; a pick ends the
    // selection and stores the status of both.
    QObject *statusSheet = actions->findChild<QObject *>(QStringLiteral("libraryBookStatusSheet"));
    ASSERT_TRUE(statusSheet);
    runBarAction(0);
    ASSERT_TRUE(waitUntil([&] { return statusSheet->property("opened").toBool(); }));
    EXPECT_EQ(statusSheet->property("count").toInt(), 2);
    const QVariantMap counts = statusSheet->property("counts").toMap();
    EXPECT_EQ(counts.value(QStringLiteral("reading")).toInt(), 1);
    EXPECT_EQ(counts.value(QString()).toInt(), 1);
    QMetaObject::invokeMethod(statusSheet, "close");
    ASSERT_TRUE(waitUntil([&] { return !statusSheet->property("visible").toBool(); }));
    EXPECT_EQ(books.count(), 2);
    runBarAction(0);
    ASSERT_TRUE(waitUntil([&] { return statusSheet->property("opened").toBool(); }));
    QMetaObject::invokeMethod(statusSheet, "picked", Q_ARG(QString, QStringLiteral("finished")));
    EXPECT_EQ(books.count(), 0);
    const auto count = [&db](const char *sql) {
        return std::get<qint64>(runTask(db.select(QString::fromLatin1(sql))).first().values().first());
    };
    EXPECT_TRUE(waitUntil([&] { return count("SELECT COUNT(*) FROM user_books WHERE reading_status = 'finished'") == 2; }));
    QMetaObject::invokeMethod(statusSheet, "close");

    // Categories: the bulk sheet of the selected books; saving ends the selection.
    books.selectAll({QStringLiteral("local-1"), QStringLiteral("local-2")});
    runBarAction(1);
    QObject *categoryView = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        categoryView = actions->findChild<QObject *>(QStringLiteral("booksCategorySheet"));
        return categoryView && categoryView->property("opened").toBool();
    }));
    QObject *sheet = categoryView->property("sheet").value<QObject *>();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->property("itemCount").toInt(), 2);
    ASSERT_TRUE(waitUntil([&] { return sheet->property("loaded").toBool(); }));
    QMetaObject::invokeMethod(sheet, "toggle", Q_ARG(QString, QStringLiteral("c1")));
    QMetaObject::invokeMethod(sheet, "save");
    EXPECT_TRUE(waitUntil([&] { return books.count() == 0; }));
    EXPECT_EQ(count("SELECT COUNT(*) FROM book_categories WHERE category_uuid = 'c1' AND deleted_at IS NULL"), 2);

    // A selected book that leaves the shelf leaves the selection.
    books.selectAll({QStringLiteral("local-1"), QStringLiteral("local-2")});
    runTask(db.execute(QStringLiteral("DELETE FROM user_books WHERE book_key = 'local-2'")));
    ASSERT_TRUE(waitUntil([&] { return books.keys() == QStringList{"local-1"}; }));

    // Remove: asked first (the count of selected books); Cancel keeps the book and the selection, Remove ends
    // the selection and deletes the book.
    QObject *removeDialog = actions->findChild<QObject *>(QStringLiteral("libraryBookRemoveDialog"));
    ASSERT_TRUE(removeDialog);
    runBarAction(2);
    ASSERT_TRUE(waitUntil([&] { return removeDialog->property("opened").toBool(); }));
    EXPECT_TRUE(removeDialog->property("selection").toBool());
    EXPECT_EQ(removeDialog->property("keys").toStringList(), QStringList{"local-1"});
    QMetaObject::invokeMethod(removeDialog, "reject");
    ASSERT_TRUE(waitUntil([&] { return !removeDialog->property("visible").toBool(); }));
    EXPECT_EQ(books.count(), 1);
    runBarAction(2);
    ASSERT_TRUE(waitUntil([&] { return removeDialog->property("opened").toBool(); }));
    QMetaObject::invokeMethod(removeDialog, "accept");
    EXPECT_TRUE(waitUntil([&] { return books.count() == 0 && !bar->isVisible(); }));
    // The removal runs to its end (files too) before the test's folders go.
    EXPECT_TRUE(waitUntil([&] { return CloseWork::instance().idle() && count("SELECT COUNT(*) FROM user_books") == 0; }));
}

// With the shelf kind "books" the library shows the Books shelf itself beneath its toolbar (never the novels'
// empty state): its books listed, its own toolbar hidden, the library toolbar's search opening the books' search,
// and its sort sheet offering the shelf kind, whose choice is stored when the sheet is applied.
TEST(LibraryShelfView, TheBooksKindShowsTheBooksShelfInsideTheLibrary)
{
    MixedShelf shelf({{"local-1", "The Harbour Clock", ""}, {"local-2", "Winter Lanterns", ""}});
    LibraryShelfKindNotifier::instance().selectId(QStringLiteral("books"));

    QQuickWindow window;
    window.resize(800, 820);
    RootView view(&window);
    ASSERT_TRUE(showRootView(window, view, 500));
    QQuickItem *screen = findItemByName(view.rootItem(), QStringLiteral("libraryScreen"));
    ASSERT_TRUE(screen);
    QQuickItem *loader = findItemByName(screen, QStringLiteral("libraryBooksShelf"));
    ASSERT_TRUE(loader);
    QQuickItem *tab = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        tab = loader->property("item").value<QQuickItem *>();
        return tab != nullptr;
    })) << "the Books shelf is loaded";
    QObject *books = tab->property("controller").value<QObject *>();
    ASSERT_TRUE(books);
    ASSERT_TRUE(waitUntil([&] { return keysOf(books->property("books").toList()).size() == 2; }));
    EXPECT_EQ(keysOf(books->property("books").toList()), (QStringList{"local-1", "local-2"}));
    EXPECT_TRUE(tab->isVisible());
    EXPECT_TRUE(tab->property("inLibrary").toBool());
    QQuickItem *empty = findItemByName(screen, QStringLiteral("libraryEmptyState"));
    ASSERT_TRUE(empty);
    EXPECT_FALSE(empty->isVisible()) << "not the novels' empty state";
    QQuickItem *ownToolbar = findItemByName(tab, QStringLiteral("booksToolbar"));
    ASSERT_TRUE(ownToolbar);
    EXPECT_FALSE(ownToolbar->isVisible()) << "the library's toolbar serves the shelf";

    // The library toolbar's search toggle opens the books' search.
    QQuickItem *toolbar = findItemByName(screen, QStringLiteral("libraryToolbar"));
    ASSERT_TRUE(toolbar);
    // The reading lamp belongs to the library's toolbar, not to the books tab's own one.
    QQuickItem *libraryLamp = findItemByName(toolbar, QStringLiteral("libraryToolbarLamp"));
    QQuickItem *booksLamp = findItemByName(ownToolbar, QStringLiteral("libraryToolbarLamp"));
    ASSERT_TRUE(libraryLamp && booksLamp);
    EXPECT_TRUE(libraryLamp->property("active").toBool());
    EXPECT_FALSE(booksLamp->property("active").toBool());
    QMetaObject::invokeMethod(toolbar, "searchToggled");
    EXPECT_TRUE(waitUntil([&] { return books->property("searchActive").toBool(); }));
    EXPECT_TRUE(toolbar->property("searchActive").toBool());
    books->setProperty("searchQuery", QStringLiteral("harbour"));

    // The sort sheet opens on the library's kind; a new kind is stored when the sheet is applied.
    QObject *sheet = tab->findChild<QObject *>(QStringLiteral("booksSortSheet"));
    ASSERT_TRUE(sheet);
    QMetaObject::invokeMethod(sheet, "openWithCurrent");
    EXPECT_EQ(sheet->property("kind").toString(), QStringLiteral("books"));
    QQuickItem *chips = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        chips = findItemByName(window.contentItem(), QStringLiteral("booksSortKindChips"));
        return chips && chips->isVisible();
    })) << "the shelf kind chips are offered inside the library";
    sheet->setProperty("kind", QStringLiteral("novels"));
    EXPECT_EQ(LibraryShelfKindNotifier::instance().kindId(), QStringLiteral("books")) << "the sheet stores nothing itself";
    QMetaObject::invokeMethod(sheet, "apply", Q_ARG(QVariant, false));
    EXPECT_EQ(LibraryShelfKindNotifier::instance().kindId(), QStringLiteral("novels"));
    EXPECT_TRUE(waitUntil([&] { return loader->property("item").value<QQuickItem *>() == nullptr; }));

    // The change of kind closed the books' search: back on books, it is closed and empty.
    LibraryShelfKindNotifier::instance().selectId(QStringLiteral("books"));
    ASSERT_TRUE(waitUntil([&] { return loader->property("item").value<QQuickItem *>() != nullptr; }));
    books = loader->property("item").value<QQuickItem *>()->property("controller").value<QObject *>();
    EXPECT_FALSE(books->property("searchActive").toBool());
    EXPECT_EQ(books->property("searchQuery").toString(), QString());
    LibraryShelfKindNotifier::instance().selectId(QStringLiteral("all"));
}

// Every active filter stands as a pill above the shelf and a tap on a pill lifts that filter alone: a source
// pill drops its source and keeps the other, a status pill shows its status again, the downloaded pill ends
// downloaded-only; the clear pill is there only while more than one filter is on.
TEST(LibraryShelfView, ATappedFilterPillLiftsItsOwnFilter)
{
    ShownLibrary shown;
    ASSERT_TRUE(shown.showWith(QStringLiteral("libraryShelf")) || shown.screen);
    LibraryViewOptions &options = LibraryViewOptions::shared(shown.library.db());
    options.replaceSources({QStringLiteral("site1.com"), QStringLiteral("site2.com")});
    options.setStatusFilter({QStringLiteral("dropped")});
    const std::function<QQuickItem *(QQuickItem *, const QString &)> pillUnder = [&](QQuickItem *item, const QString &label) -> QQuickItem * {
        if (item->property("label").toString() == label && item->property("plain").isValid() && item->isVisible() && item->width() > 0)
            return item;
        for (QQuickItem *child : item->childItems())
            if (QQuickItem *found = pillUnder(child, label))
                return found;
        return nullptr;
    };
    const auto pill = [&](const QString &label) { return pillUnder(shown.screen, label); };
    const QString clear = QStringLiteral("Clear");
    // The pill's own tap, as its tap handler sends it.
    const auto tap = [&](QQuickItem *item) { QMetaObject::invokeMethod(item, "tapped"); };
    ASSERT_TRUE(waitUntil([&] { return pill(QStringLiteral("site1.com")) && pill(QStringLiteral("site2.com")) && pill(clear); }));
    tap(pill(QStringLiteral("site1.com")));
    ASSERT_TRUE(waitUntil([&] { return options.sourceFilter() == QSet<QString>{QStringLiteral("site2.com")}; }))
        << "the tapped source leaves the filter, the other stays";
    ASSERT_TRUE(waitUntil([&] { return pill(QStringLiteral("Hiding Dropped")) != nullptr; }));
    tap(pill(QStringLiteral("Hiding Dropped")));
    ASSERT_TRUE(waitUntil([&] { return options.statusFilter().isEmpty(); })) << "the status shows again";
    EXPECT_TRUE(waitUntil([&] { return pill(QStringLiteral("site2.com")) && !pill(clear); })) << "one filter left: no clear pill";
    tap(pill(QStringLiteral("site2.com")));
    ASSERT_TRUE(waitUntil([&] { return options.sourceFilter().isEmpty(); }));
    options.setDownloadedOnly(true);
    ASSERT_TRUE(waitUntil([&] { return pill(QStringLiteral("Downloaded only")) != nullptr; }));
    tap(pill(QStringLiteral("Downloaded only")));
    EXPECT_TRUE(waitUntil([&] { return !options.downloadedOnly(); }));
}

// A card's cover picture is cut to its frame's rounded corners (an item's clip is square): just inside each
// corner of the frame the card's background shows, not the picture, on the shelf's cards and the books' ones,
// a picture file (shown fitted) and a picture address (shown cropped) alike. The progress strip along the
// bottom edge is cut to the same corners (a read-through item, so the strip spans the whole edge).
TEST(LibraryShelfView, CoverPicturesKeepTheirFramesRoundedCorners)
{
    QTemporaryDir dir;
    const QString path = savePlainPicture(dir.path(), 200, 300, QColor(200, 30, 40));
    ASSERT_FALSE(path.isEmpty());
    const QString url = QUrl::fromLocalFile(path).toString();

    ShownLibrary shown;
    ASSERT_TRUE(shown.showWith(QStringLiteral("libraryShelf")));
    QQmlComponent cards(shown.view->engine());
    cards.setData(QStringLiteral(R"(
        import QtQuick
        import Velmora.Library
        import Velmora.Books
        Rectangle {
            width: 1000; height: 820
            color: "#00FF00"
            readonly property var novel: ({ key: "k", title: "A Title", author: "Someone", coverPath: "%1", progress: 1 })
            readonly property var book: ({ key: "b", title: "A Book", author: "Someone", coverUrl: "%2", progress: 1 })
            NovelCard { objectName: "tile"; x: 20; y: 20; width: 120; mode: "grid"; item: parent.novel }
            FeaturedCard { x: 180; y: 20; width: 400; item: parent.novel; showRibbon: false }
            BookGridCard { x: 20; y: 300; width: 120; height: 230; book: parent.book }
            FeaturedBookCard { x: 180; y: 300; width: 400; book: parent.book; showRibbon: false }
        })").arg(path, url).toUtf8(), QUrl(QStringLiteral("qrc:/test/CoverCorners.qml")));
    std::unique_ptr<QObject> made(cards.create());
    ASSERT_TRUE(made) << cards.errorString().toStdString();
    auto *root = qobject_cast<QQuickItem *>(made.get());
    root->setParentItem(shown.window.contentItem());
    root->setZ(1000);

    const QColor red(200, 30, 40);
    for (const char *name : {"novelCardGridCover", "featuredCardCover", "bookGridCover", "booksFeaturedCover"}) {
        SCOPED_TRACE(name);
        QQuickItem *frame = findItemByName(root, QString::fromLatin1(name));
        ASSERT_TRUE(frame);
        const QRect box = frame->mapRectToScene(QRectF(0, 0, frame->width(), frame->height())).toRect();
        QImage shot;
        ASSERT_TRUE(waitUntil([&] {
            shot = shown.window.grabWindow();
            return coloursNear(shot.pixelColor(box.center()), red);
        })) << "the picture shows";
        EXPECT_TRUE(coloursNear(shot.pixelColor(box.left() + 3, box.center().y()), red)) << "it reaches the frame's sides";
        // The card's background beside each corner: 2 px out of the frame on the same row.
        for (const auto &[corner, beside] :
             {std::pair{box.topLeft(), box.topLeft() + QPoint(-2, 0)},
              std::pair{box.topRight(), box.topRight() + QPoint(2, 0)},
              std::pair{box.bottomLeft(), box.bottomLeft() + QPoint(-2, 0)},
              std::pair{box.bottomRight(), box.bottomRight() + QPoint(2, 0)}}) {
            EXPECT_FALSE(coloursNear(shot.pixelColor(corner), red)) << "the picture stands out of the corner at "
                                                             << corner.x() << "," << corner.y();
            EXPECT_TRUE(coloursNear(shot.pixelColor(corner), shot.pixelColor(beside)))
                << "inside the corner at " << corner.x() << "," << corner.y() << " the background shows, not "
                << shot.pixelColor(corner).name().toStdString();
        }
    }
}

// The list row of a novel card keeps its own gaps: 12 between the selection tick and the cover, 8 before the
// source tag and 6 before the series badge; the grid tile's source tag shrinks to fit a narrow tile rather than
// running past it.
TEST(LibraryShelfView, ANovelCardKeepsItsGapsAndFitsItsSourceTag)
{
    ShownLibrary shown;
    ASSERT_TRUE(shown.showWith(QStringLiteral("libraryShelf")));
    QQmlComponent cards(shown.view->engine());
    cards.setData(R"(
        import QtQuick
        import Velmora.Library
        Item {
            width: 900; height: 600
            readonly property var novel: ({ key: "k", title: "A Title", author: "Someone", chapterText: "CH 2/9",
                                            sourceTag: "averyveryverylongsitename", sourceHost: "averyveryverylongsitename.com",
                                            grouped: true, groupCount: 2, status: "reading" })
            NovelCard { objectName: "row"; width: 600; mode: "list"; selecting: true; item: parent.novel }
            NovelCard { objectName: "tile"; y: 200; width: 90; mode: "grid"; item: parent.novel }
        })", QUrl(QStringLiteral("qrc:/test/Cards.qml")));
    std::unique_ptr<QObject> made(cards.create());
    ASSERT_TRUE(made) << cards.errorString().toStdString();
    auto *root = qobject_cast<QQuickItem *>(made.get());
    root->setParentItem(shown.window.contentItem());
    QTest::qWait(100);
    const auto box = [&](QQuickItem *in, const char *name) {
        QQuickItem *item = findItemByName(in, QString::fromLatin1(name));
        EXPECT_TRUE(item) << name;
        return item ? item->mapRectToItem(root, QRectF(0, 0, item->width(), item->height())) : QRectF();
    };
    QQuickItem *row = findItemByName(root, QStringLiteral("row"));
    ASSERT_TRUE(row);
    EXPECT_DOUBLE_EQ(box(row, "novelCardListCover").left() - box(row, "novelCardListTick").right(), 12);
    EXPECT_DOUBLE_EQ(box(row, "novelCardListSource").left() - box(row, "novelCardListProgress").right(), 8);
    // the selection hides the series badge on the row; without it the badge stands 6 after the tag
    row->setProperty("selecting", false);
    QTest::qWait(50);
    EXPECT_DOUBLE_EQ(box(row, "novelCardListBadge").left() - box(row, "novelCardListSource").right(), 6);
    // the new-chapters badge follows the title itself, 8 after its text, not the far end of the row
    QVariantMap withNew = row->property("item").toMap();
    withNew.insert(QStringLiteral("newCount"), 3);
    row->setProperty("item", withNew);
    QTest::qWait(50);
    QQuickItem *title = findItemByName(row, QStringLiteral("novelCardListTitle"));
    ASSERT_TRUE(title);
    const double textRight = box(row, "novelCardListTitle").left() + title->property("contentWidth").toDouble();
    EXPECT_NEAR(box(row, "novelCardListNewBadge").left() - textRight, 8, 2); // the text box rounds up a pixel or two

    QQuickItem *tile = findItemByName(root, QStringLiteral("tile"));
    ASSERT_TRUE(tile);
    const QRectF cover = box(tile, "novelCardGridCover");
    const QRectF tag = box(tile, "novelCardSourceTagText");
    EXPECT_LE(tag.right(), cover.right() - 6 + 0.5);
    EXPECT_GE(tag.left(), cover.left() + 6 - 0.5);
}

// A grid shelf that holds books keeps the room of their larger meta line in every cell (meta size 10), while a
// shelf of novels alone keeps that of size 9.
TEST(LibraryShelfView, AGridWithBooksKeepsRoomForTheirLargerMetaLine)
{
    MixedShelf shelf({{"local-1", "The Harbour Clock", ""}, {"local-2", "Paper Lanterns", ""}});
    QQuickWindow window;
    window.resize(1200, 820);
    RootView view(&window);
    ASSERT_TRUE(showRootView(window, view, 500));
    QQuickItem *row = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (row = findItemByName(view.rootItem(), QStringLiteral("libraryGridRow"))); }));
    const double cell = row->property("cellWidth").toDouble();
    EXPECT_NEAR(row->height(), cell * 1.5 + gridCaptionHeight(1, 10) + 16, 0.01);
}

// The novels' grid and a status shelf are laid out as the shared cover grid is for their widths: the column count
// the width adapts to (3 below 600, then one per 150 up to 8), each cell a 2:3 cover over its caption (the status
// shelf's with room for its since line), 12 between columns and 16 between rows.
TEST(LibraryShelfView, TheShelfGridsTakeTheSharedCoverGridLayout)
{
    ShownLibrary shown;
    ASSERT_TRUE(shown.showWith(QStringLiteral("libraryShelf")));
    for (const int width : {420, 712, 1200}) {
        shown.window.resize(width, 820);
        const auto expected = [&] { return coverGridCell(shown.screen->width() - 40, 12, 16, 1.0); };
        QQuickItem *row = nullptr;
        const auto cellsIn = [](QQuickItem *r) {
            int n = 0;
            for (QQuickItem *cell : r->childItems().value(0) ? r->childItems().first()->childItems() : QList<QQuickItem *>())
                n += cell->inherits("QQuickLoader") ? 1 : 0;
            return n;
        };
        EXPECT_TRUE(waitUntil([&] {
            row = findItemByName(shown.view->rootItem(), QStringLiteral("libraryGridRow"));
            return row && std::abs(row->property("cellWidth").toDouble() - expected().cellWidth) < 0.01
                   && cellsIn(row) == expected().columns;
        })) << width << ": " << (row ? row->property("cellWidth").toDouble() : -1) << " wide, " << (row ? cellsIn(row) : 0)
            << " cells for " << expected().columns << " columns";
        ASSERT_TRUE(row);
        EXPECT_NEAR(row->height(), expected().cellHeight + 16, 0.01) << width;
        QQuickItem *cover = findItemByName(row, QStringLiteral("novelCardGridCover"));
        ASSERT_TRUE(cover);
        EXPECT_NEAR(cover->height(), expected().cellWidth * 1.5, 0.5) << width;
    }

    AppRouter::instance().push(QStringLiteral("/shelf/reading"));
    for (const int width : {420, 712, 1200}) {
        shown.window.resize(width, 820);
        QQuickItem *grid = nullptr;
        const auto expected = [&] { return coverGridCell(grid->width() - 40, 12, 16, 1.0, std::nullopt, 10 * 1.4 + 2); };
        EXPECT_TRUE(waitUntil([&] {
            grid = findItemByName(shown.view->rootItem(), QStringLiteral("statusShelfGrid"));
            return grid && grid->property("cellWidth").toDouble() > 0
                   && std::abs(grid->property("cellWidth").toDouble() - (expected().cellWidth + 12)) < 0.01;
        })) << width;
        ASSERT_TRUE(grid);
        EXPECT_NEAR(grid->property("cellHeight").toDouble(), expected().cellHeight + 16, 0.01) << width;
        EXPECT_EQ(int(grid->width() / grid->property("cellWidth").toDouble()), expected().columns) << width;
        QQuickItem *cover = nullptr;
        EXPECT_TRUE(waitUntil([&] {
            cover = findItemByName(grid, QStringLiteral("novelCardGridCover"));
            return cover && std::abs(cover->height() - expected().cellWidth * 1.5) < 0.5;
        })) << width << ": a cover " << (cover ? cover->height() : -1) << " high";
    }
    AppRouter::instance().pop();
}

// A shelf emptied by its status filter says so with its own measures: padded 48 above, a 36 icon, the title 14
// below it and the show-all button 12 below the title.
TEST(LibraryShelfView, AShelfEmptiedByAFilterKeepsItsMeasures)
{
    ShownLibrary shown;
    ASSERT_TRUE(shown.showWith(QStringLiteral("libraryShelf")));
    LibraryViewOptions::shared(shown.library.db())
        .setStatusFilter({QStringLiteral("reading"), QStringLiteral("marinating"), QStringLiteral("plan"),
                          QStringLiteral("finished"), QStringLiteral("dropped"), QStringLiteral("none")});
    QQuickItem *empty = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        empty = findItemByName(shown.view->rootItem(), QStringLiteral("libraryFilteredEmpty"));
        return empty && empty->isVisible();
    }));
    QTest::qWait(100);
    const auto box = [&](const char *name) {
        QQuickItem *item = findItemByName(empty, QString::fromLatin1(name));
        EXPECT_TRUE(item) << name;
        return item ? item->mapRectToItem(empty, QRectF(0, 0, item->width(), item->height())) : QRectF();
    };
    const QRectF icon = box("libraryFilteredEmptyIcon");
    EXPECT_DOUBLE_EQ(icon.top(), 48);
    EXPECT_DOUBLE_EQ(icon.height(), 36);
    const QRectF title = box("libraryFilteredEmptyTitle");
    EXPECT_DOUBLE_EQ(title.top() - icon.bottom(), 14);
    EXPECT_DOUBLE_EQ(box("libraryFilteredEmptyButton").top() - title.bottom(), 12);
    // The button's pressed face starts there too, not the control style's inset lower.
    auto *face = findItemByName(empty, QStringLiteral("libraryFilteredEmptyButton"))->property("background").value<QQuickItem *>();
    ASSERT_TRUE(face);
    EXPECT_DOUBLE_EQ(face->mapToItem(empty, QPointF(0, 0)).y() - title.bottom(), 12);
    EXPECT_DOUBLE_EQ(face->height(), 36);
}

// A shelf that cannot load says so and nothing more: "Error loading library" in the muted colour and, 12 below it,
// the retry button.
TEST(LibraryShelfView, TheLoadErrorIsItsTextAndRetry)
{
    ShownLibrary shown;
    ASSERT_TRUE(shown.showWith(QStringLiteral("libraryShelf")));
    QQuickItem *screen = shown.screen;
    ASSERT_TRUE(screen);
    screen->setProperty("unavailable", true);
    QQuickItem *error = findItemByName(screen, QStringLiteral("libraryLoadError"));
    ASSERT_TRUE(error);
    ASSERT_TRUE(waitUntil([&] { return error->isVisible(); }));
    QQuickItem *text = findItemByName(error, QStringLiteral("libraryLoadErrorText"));
    QQuickItem *retry = findItemByName(error, QStringLiteral("libraryLoadErrorRetry"));
    ASSERT_TRUE(text && retry);
    EXPECT_DOUBLE_EQ(text->y(), 0) << "nothing stands above the text";
    // Measured to the button's drawn face: the control style's inset is not part of the gap.
    auto *face = retry->property("background").value<QQuickItem *>();
    ASSERT_TRUE(face);
    EXPECT_DOUBLE_EQ(face->mapToItem(error, QPointF(0, 0)).y() - (text->y() + text->height()), 12);
    EXPECT_DOUBLE_EQ(face->height(), 36) << "the face keeps the style's height";
    QQmlComponent muted(shown.view->engine());
    muted.setData("import QtQuick\nimport Velmora.Theme\nQtObject { property color c: AppColors.textMuted }",
                  QUrl(QStringLiteral("qrc:/test/Muted.qml")));
    std::unique_ptr<QObject> colours(muted.create());
    ASSERT_TRUE(colours) << muted.errorString().toStdString();
    EXPECT_EQ(text->property("color").value<QColor>(), colours->property("c").value<QColor>());
}

// The add panel's doors keep their gaps: 12 under the link row, 16 under the door tiles, 10 under the free-to-read
// label; inside a door tile the title stands 12 below its icon circle.
TEST(LibraryShelfView, TheAddPanelKeepsItsGaps)
{
    CategorisedLibrary library;
    QQuickWindow window;
    window.resize(1000, 820);
    RootView view(&window);
    ASSERT_TRUE(showRootView(window, view, 500));
    QQuickItem *screen = findItemByName(view.rootItem(), QStringLiteral("libraryScreen"));
    ASSERT_TRUE(screen);
    QObject *panel = screen->findChild<QObject *>(QStringLiteral("libraryAddPanel"));
    ASSERT_TRUE(panel);
    QMetaObject::invokeMethod(screen, "openAddPanel");
    ASSERT_TRUE(waitUntil([&] { return panel->property("opened").toBool(); }));
    QTest::qWait(400);
    const auto box = [&](const char *name) {
        QQuickItem *item = nullptr;
        for (QQuickItem *found : panel->findChildren<QQuickItem *>(QString::fromLatin1(name)))
            item = found;
        EXPECT_TRUE(item) << name;
        return item ? item->mapRectToScene(QRectF(0, 0, item->width(), item->height())) : QRectF();
    };
    const QRectF link = box("libraryAddLinkRow");
    const QRectF tiles = box("libraryAddDoors");
    const QRectF label = box("libraryAddFreeLabel");
    const QRectF chips = box("libraryAddFreeChips");
    EXPECT_DOUBLE_EQ(tiles.top() - link.bottom(), 12);
    EXPECT_DOUBLE_EQ(label.top() - tiles.bottom(), 16);
    EXPECT_DOUBLE_EQ(chips.top() - label.bottom(), 10);
    EXPECT_DOUBLE_EQ(box("libraryAddDoorTitle").top() - box("libraryAddDoorCircle").bottom(), 12);
    // The two doors stand equally high, whichever hint runs longer; "Free to read" is the dock panel's divider
    // (its label between two rules), not a bare label.
    EXPECT_DOUBLE_EQ(box("libraryAddDoorNovel").height(), box("libraryAddDoorBook").height());
    QObject *divider = nullptr;
    for (QObject *found : panel->findChildren<QObject *>(QStringLiteral("libraryAddFreeLabel")))
        divider = found;
    ASSERT_TRUE(divider);
    EXPECT_TRUE(QString::fromLatin1(divider->metaObject()->className()).startsWith(QLatin1String("DockPanelDivider")))
        << divider->metaObject()->className();
    // It is shown as every sheet is: the adaptive sheet's dialog, 560 wide at most and never within 24 of the
    // window's sides, its corners at 16.
    EXPECT_DOUBLE_EQ(panel->property("width").toReal(), 560);
    EXPECT_DOUBLE_EQ(panel->property("cornerRadius").toReal(), 16);
    window.resize(520, 820);
    EXPECT_TRUE(waitUntil([&] { return panel->property("width").toReal() == 520 - 48; }));
}

// The shelf of novels and books lists the book imports under way, as the Books tab does; a novels-only shelf
// has no such block.
TEST(LibraryShelfView, TheMixedShelfListsTheImportsUnderWay)
{
    CategorisedLibrary library;
    QQuickWindow window;
    window.resize(1000, 820);
    RootView view(&window);
    ASSERT_TRUE(showRootView(window, view, 500));
    QQuickItem *screen = findItemByName(view.rootItem(), QStringLiteral("libraryScreen"));
    ASSERT_TRUE(screen);
    const auto imports = [&]() -> QQuickItem * {
        return findItemByName(screen, QStringLiteral("libraryImportsInProgress"));
    };
    LibraryShelfKindNotifier::instance().selectId(QStringLiteral("all"));
    ASSERT_TRUE(waitUntil([&] { return imports() && imports()->property("item").value<QObject *>(); }));
    EXPECT_TRUE(imports()->property("active").toBool());
    LibraryShelfKindNotifier::instance().selectId(QStringLiteral("novels"));
    ASSERT_TRUE(waitUntil([&] { return imports() && !imports()->property("active").toBool(); }));
    LibraryShelfKindNotifier::instance().selectId(QStringLiteral("all"));
}

// The lamps' tonight card stands back while the library is searched; a search text of blanks is no search.
TEST(LibraryShelfView, TheLampCardLeavesOnlyForARealSearch)
{
    CategorisedLibrary library;
    QQuickWindow window;
    window.resize(1000, 820);
    RootView view(&window);
    ASSERT_TRUE(showRootView(window, view, 500));
    QQuickItem *screen = findItemByName(view.rootItem(), QStringLiteral("libraryScreen"));
    ASSERT_TRUE(screen);
    auto *shelf = qobject_cast<LibraryShelfController *>(shelfController(view.rootItem()));
    ASSERT_TRUE(shelf);
    const auto lamp = [&]() -> QQuickItem * { return findItemByName(screen, QStringLiteral("libraryLampCard")); };
    ASSERT_TRUE(waitUntil([&] { return lamp() != nullptr; }));
    EXPECT_TRUE(lamp()->property("active").toBool());
    shelf->filters()->toggleSearch();
    shelf->filters()->setSearchQuery(QStringLiteral("   "));
    QTest::qWait(50);
    EXPECT_TRUE(lamp()->property("active").toBool()) << "blanks are no search";
    shelf->filters()->setSearchQuery(QStringLiteral("tide"));
    EXPECT_TRUE(waitUntil([&] { return !lamp()->property("active").toBool(); }));
    shelf->filters()->toggleSearch();
}

// The sort and filter sheet and the series group sheet are shown as every sheet is: the adaptive sheet's
// dialog, 560 wide at most and never within 24 of the window's sides, corners at 16.
TEST(LibraryShelfView, TheShelfSheetsTakeTheSheetDialogsMeasures)
{
    CategorisedLibrary library;
    QQuickWindow window;
    window.resize(1000, 820);
    RootView view(&window);
    ASSERT_TRUE(showRootView(window, view, 500));
    QQuickItem *screen = findItemByName(view.rootItem(), QStringLiteral("libraryScreen"));
    ASSERT_TRUE(screen);
    QMetaObject::invokeMethod(screen, "openSortSheet");
    for (const char *name : {"librarySortSheet", "libraryGroupSheet"}) {
        SCOPED_TRACE(name);
        QObject *sheet = screen->findChild<QObject *>(QString::fromLatin1(name));
        ASSERT_TRUE(sheet);
        EXPECT_DOUBLE_EQ(sheet->property("width").toReal(), 560);
        EXPECT_DOUBLE_EQ(sheet->property("cornerRadius").toReal(), 16);
    }
    QObject *sort = screen->findChild<QObject *>(QStringLiteral("librarySortSheet"));
    ASSERT_TRUE(waitUntil([&] { return sort->property("opened").toBool(); }));
    EXPECT_LE(sort->property("height").toReal(), 0.88 * 820);
}

// The shelf names a novel by its translated title where one is known, but the confirmation of its removal, like
// the notice that follows, names it by its own (display) title.
TEST(LibraryShelfView, RemovingANovelFromItsMenuAsksWithItsOwnTitle)
{
    ShownLibrary shown;
    ASSERT_TRUE(shown.showWith(QStringLiteral("libraryRemoveConfirm")));
    AppDatabase &db = shown.library.db();
    runTask(db.execute(QStringLiteral("INSERT INTO novel_ai_prefs (novel_key, auto_translate, updated_at) VALUES ('tide', 1, 0)")));
    runTask(db.execute(QStringLiteral("INSERT INTO ai_chapter_artifacts (novel_key, chapter_idx, kind, lang, content_text, "
                                      "source_hash, created_at) VALUES ('tide', -1, 'novel_title', 'de', 'Salz und Gezeiten', '', 0)")));
    runTask(db.execute(QStringLiteral("UPDATE reader_prefs SET translate_target_lang = 'de' WHERE id = 1")));
    QObject *controller = shelfController(shown.view->rootItem());
    QVariant tide;
    ASSERT_TRUE(waitUntil([&] {
        for (const QVariant &item : controller->property("items").toList())
            if (item.toMap().value(QStringLiteral("key")).toString() == QLatin1String("tide")
                && item.toMap().value(QStringLiteral("title")).toString() == QLatin1String("Salz und Gezeiten"))
                tide = item;
        return tide.isValid();
    })) << "the card shows the translated title";
    QMetaObject::invokeMethod(shown.screen, "runItemMenu", Q_ARG(QVariant, QStringLiteral("remove")), Q_ARG(QVariant, tide));
    QObject *dialog = shown.screen->findChild<QObject *>(QStringLiteral("libraryRemoveConfirm"));
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(waitUntil([&] { return dialog->property("opened").toBool(); }));
    QQuickItem *body = findItemByName(shown.window.contentItem(), QStringLiteral("libraryRemoveConfirmBody"));
    ASSERT_TRUE(body);
    EXPECT_EQ(body->property("text").toString().toStdString(),
              "\"Salt and Tide\" will be removed from your library. Downloaded chapters will also be deleted.");
    QMetaObject::invokeMethod(dialog, "close");
}

// In a manager long enough to scroll, a category dragged by its handle lands two rows further down, where it is
// let go, and the stored order follows; a drag one row up moves it back by one.
TEST(LibraryShelfView, ACategoryDraggedByItsHandleMovesInTheStoredOrder)
{
    ShownLibrary shown;
    for (int i = 2; i < 14; ++i)
        runTask(shown.library.db().execute(QStringLiteral("INSERT INTO library_categories (uuid, name, color, position, created_at) "
                                                          "VALUES ('c%1', 'Shelf %1', '#7FB77E', %1, 0)").arg(i)));
    QObject *manage = shown.showWith(QStringLiteral("libraryManageSheet"));
    ASSERT_TRUE(manage);
    QQuickWindow &window = shown.window;
    QMetaObject::invokeMethod(shown.screen, "openCategoryManager");
    const auto handles = [&] { return shownTopToBottom(window.contentItem(), QStringLiteral("categoryDragHandle")); };
    ASSERT_TRUE(waitUntil([&] { return manage->property("opened").toBool() && handles().size() >= 4 && popupsAtRest(&window); }));
    const auto stored = [&] {
        return runTask(shown.library.db().run([](SqlConnection &conn) {
            QStringList order;
            for (const SqlRow &row : conn.select(QStringLiteral("SELECT uuid FROM library_categories ORDER BY position")))
                order << std::get<QString>(row.value(u"uuid"));
            return order;
        }));
    };
    const auto shownOrder = [&] {
        QStringList order;
        QObject *manager = manage->property("manager").value<QObject *>();
        for (const QVariant &row : manager ? manager->property("rows").toList() : QVariantList())
            if (!row.toMap().value("uncategorized").toBool())
                order << row.toMap().value("uuid").toString();
        return order;
    };
    ASSERT_EQ(stored().first(), QStringLiteral("first"));
    ASSERT_EQ(shownOrder(), stored());
    std::vector<QQuickItem *> h = handles();
    const double pitch = sceneCentreY(h[1]) - sceneCentreY(h[0]);
    // The Uncategorized row stands first; the first category's row is the second.
    QStringList expected = stored();
    expected.move(0, 2);
    dragByPointer(h[1], QPointF(0, 2 * pitch));
    EXPECT_TRUE(waitUntil([&] { return stored() == expected; })) << stored().join(", ").toStdString();

    ASSERT_TRUE(waitUntil([&] { return shownOrder() == expected; }));
    QTest::qWait(50);
    h = handles();
    // A quick drag up, where the sheet could scroll: few pointer moves, each longer than its drag threshold.
    dragByPointer(h[3], QPointF(0, -pitch), 3);
    expected.move(2, 1);
    EXPECT_TRUE(waitUntil([&] { return stored() == expected; })) << stored().join(", ").toStdString();
}
