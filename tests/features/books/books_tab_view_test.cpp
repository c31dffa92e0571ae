// Renders the Books tab at 420, 800 and 1400 logical pixels wide in dark and light: the grid, the list, the
// selection bar, a filtered shelf with nothing in it, the empty shelf with its actions, and the imports in
// progress on an empty and on a filled shelf; fails on any QML warning. The
// pictures land in $VELMORA_SHELL_DIR (default: books-tab/ beside the test binary); run under xvfb-run.
#include "core/database/app_database.h"
#include "core/logging/log.h"
#include "core/router/onboarding_status.h"
#include "core/database/app_database_jobs.h"
#include "core/network/http_client.h"
#include "core/platform/signal_wait.h"
#include "core/storage/book_storage.h"
#include "features/books/data/comic/comic_manifest.h"
#include "core/storage/chapter_storage.h"
#include "core/theme/active_theme.h"
#include "core/theme/app_colors.h"
#include "core/theme/theme_mode.h"
#include "core/theme/theme_qml.h"
#include "features/auth/domain/account_state.h"
#include "features/book_cloud/data/book_cloud_runs.h"
#include "features/book_cloud/presentation/book_cloud_service.h"
#include "features/book_cloud/presentation/book_cloud_views.h"
#include "features/book_intake/presentation/book_intake_hub.h"
#include "features/books/data/book_repository.h"
#include "features/books/data/local_book_importer.h"
#include "features/books/domain/local_import_queue.h"
#include "features/books/presentation/books_shelf_state.h"
#include "features/books/presentation/screens/books_qml.h"
#include "features/library/presentation/library_qml.h"
#include "features/library/presentation/providers/shelf_notifiers.h"
#include "features/library/presentation/providers/library_shelf_preferences.h"
#include "features/books/presentation/screens/book_detail_controller.h"
#include "features/books/presentation/screens/books_tab_controller.h"
#include "features/library/data/library_service.h"
#include "features/library/presentation/providers/pending_novel_removals.h"
#include "features/books/presentation/screens/book_category_rail.h"
#include "features/library/presentation/providers/library_view_options.h"
#include "shared/components/shelf_cards_model.h"
#include "core/router/app_router.h"
#include "l10n/gen/keys/books.h"
#include "l10n/app_localizations_qml.h"
#include "l10n/localizations.h"
#include "shared/components/ui_switches.h"
#include "shared/layout/cover_grid_metrics.h"
#include "support/database_closer.h"
#include "support/qml_fixture.h"
#include "support/quick_items.h"
#include "support/signed_in_book_cloud.h"
#include "support/run_task.h"
#include "support/shot_directory.h"
#include "support/wait_until.h"

#include <algorithm>
#include <QCoreApplication>
#include <QDir>
#include <QQuickItem>
#include <functional>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QTest>

extern void qml_register_types_Velmora_BookIntake();
extern void qml_register_types_Velmora_BookCloud();
extern void qml_register_types_Velmora_Shortcuts();

namespace {

QString shotDirectory()
{
    return shotDirectory("VELMORA_SHELL_DIR", QStringLiteral("books-tab"));
}

class BooksTabViewTest : public QmlFixture
{
protected:
    void SetUp() override
    {
        QmlFixture::SetUp();
        // The shelf's tests count every book in the grid; the featured book's own rule is tested on its own.
        LibraryShelfPreferences::instance().setKeepCurrentOnShelf(true);
    }
    void registerModules() override
    {
        registerThemeQml();
        registerL10nQml();
        registerComponentsQml();
        registerBooksQml();
        registerLibraryQml();
        qml_register_types_Velmora_BookIntake();
        qml_register_types_Velmora_BookCloud();
        qml_register_types_Velmora_Shortcuts();
    }

    void seed(AppDatabase &db)
    {
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        struct B {
            const char *key, *title, *author, *format;
            int sections;
            qint64 readAgo;  // seconds; -1 never opened
            int section;
            double scroll;
        } books[] = {
            {"local-1", "The Lantern Keeper", "Mira Sol", "epub", 24, 3600, 9, 0.4},
            {"local-2", "A Field Guide to Northern Rivers", "Oskar Lind", "pdf", 12, 3 * 86400, 2, 0.1},
            {"local-3", "Salt and Iron", "", "epub", 40, -1, 0, 0},
            {"local-4", "Night Train Letters", "Hana Oda", "m4b", 18, 40 * 86400, 17, 0.9},
            {"local-5", "The Quiet Orchard", "Leah Brandt", "txt", 8, -1, 0, 0},
            {"local-6", "Glass Cities", "R. Okafor", "epub", 30, 400 * 86400, 1, 0.0},
        };
        for (const B &b : books) {
            runTask(db.execute(
                QStringLiteral("INSERT INTO user_books (book_key, title, author, format, section_count, source, "
                               "created_at, last_read_at) VALUES (?, ?, ?, ?, ?, 'local', ?, ?)"),
                {sqlText(QString::fromLatin1(b.key)), sqlText(QString::fromUtf8(b.title)),
                 *b.author ? sqlText(QString::fromUtf8(b.author)) : SqlValue{}, sqlText(QString::fromLatin1(b.format)),
                 sqlInt(b.sections), sqlInt(now - 100000), b.readAgo < 0 ? SqlValue{} : sqlInt(now - b.readAgo)}));
            if (b.readAgo >= 0)
                runTask(db.execute(QStringLiteral("INSERT INTO book_progresses (book_key, section_idx, scroll_pct, "
                                                  "updated_at) VALUES (?, ?, ?, 0)"),
                                   {sqlText(QString::fromLatin1(b.key)), sqlInt(b.section), sqlReal(b.scroll)}));
        }
    }

    // The screen in dark and light at 420, 800 and 1400 wide: `pattern` takes the width and the theme.
    // A shelf grid laid out as the shared cover grid is for its width: the count the width adapts to, each cell
    // a 2:3 cover over a caption for 10-point meta text.
    static void expectCoverGridLayout(QQuickItem *grid, QQuickItem *cell)
    {
        const auto expectedNow = [grid] { return coverGridCell(grid->width(), 12, 16, 1.0, std::nullopt, 0, true, 10); };
        // The layout hands the grid its width a polish later than the cells follow a new window width.
        waitFor([&] {
            const CoverGridCell e = expectedNow();
            return grid->property("columns").toInt() == e.columns && std::abs(cell->width() - e.cellWidth) < 0.5
                   && std::abs(cell->height() - e.cellHeight) < 0.5;
        });
        const CoverGridCell expected = expectedNow();
        EXPECT_EQ(grid->property("columns").toInt(), expected.columns);
        EXPECT_NEAR(cell->width(), expected.cellWidth, 0.5);
        EXPECT_NEAR(cell->height(), expected.cellHeight, 0.5);
    }

    static void shootEveryLayout(QQuickWindow &window, QQuickItem *screen, const QString &pattern)
    {
        for (const char *theme : {"dark", "light"}) {
            AppThemeModeNotifier::instance().setMode(QLatin1String(theme) == QLatin1String("dark")
                                                         ? AppThemeModeNotifier::Dark
                                                         : AppThemeModeNotifier::Light);
            QTest::qWait(400);
            for (int width : {420, 800, 1400}) {
                window.resize(width, 820);
                screen->setSize(QSizeF(width, 820));
                QTest::qWait(150);
                saveShot(window, pattern.arg(width).arg(QLatin1String(theme)));
            }
        }
    }

    // The books' and the chapters' folders inside the test's data directory.
    void useDataRoots()
    {
        QDir(dataDir.path()).mkpath(QStringLiteral("books"));
        BookStorage::setRootForTests(dataDir.filePath(QStringLiteral("books")));
        ChapterStorage::setRootForTests(dataDir.filePath(QStringLiteral("chapters")));
    }

    // The Books tab, made from its module; nothing (and a failure) when it does not load.
    std::unique_ptr<QObject> createTab()
    {
        QQmlComponent component(engine.get());
        component.setData("import QtQuick\nimport Velmora.Books\nBooksTabScreen {}", QUrl(QStringLiteral("qrc:/test/Tab.qml")));
        std::unique_ptr<QObject> object(component.create());
        EXPECT_TRUE(object) << component.errorString().toStdString();
        return object;
    }

    static bool waitFor(const std::function<bool()> &done) { return waitUntil(done); }

    // The download of the book's cloud copy never ends (the sign-in's download pass waits there).
    static void hangDownloadOf(FakeBookCloudService &service, const QString &bookKey)
    {
        service.apiAnswer = [bookKey](const FakeHttpRequest &request) -> std::optional<FakeHttpReply> {
            if (request.path.endsWith(u'/' + bookKey + QStringLiteral("/download")))
                return FakeHttpReply::hangForever();
            return std::nullopt;
        };
    }

    // A book's page over a database of the test's, shown at 420 × 820 (the page's menu takes the shelf state
    // of that database); it goes before its database, as the program's screens do.
    struct ShownPage {
        explicit ShownPage(AppDatabase &db, QQmlEngine &engine) : component(&engine), repository(db, client), closer(db) {}
        ~ShownPage()
        {
            if (screen)
                screen->setParentItem(nullptr);
            object.reset();
        }
        QQuickWindow window;
        QQmlComponent component;
        HttpClient client;
        BookRepository repository;
        DatabaseCloser closer;
        BookDetailController controller;
        std::unique_ptr<QObject> object;
        QQuickItem *screen = nullptr;
    };
    std::unique_ptr<ShownPage> showPage(AppDatabase &db, const QString &bookKey)
    {
        auto page = std::make_unique<ShownPage>(db, *engine);
        page->window.resize(420, 820);
        page->component.setData("import QtQuick\nimport Velmora.Books\nBookDetailScreen {}",
                                QUrl(QStringLiteral("qrc:/test/Page.qml")));
        scope.scope().set<BooksShelfState>(std::make_unique<BooksShelfState>(db, page->repository, BooksSort::instance()));
        page->controller.setDatabase(&db);
        page->controller.setBookKey(bookKey);
        page->object.reset(page->component.beginCreate(engine->rootContext()));
        EXPECT_TRUE(page->object) << page->component.errorString().toStdString();
        if (!page->object)
            return nullptr;
        page->object->setProperty("controller", QVariant::fromValue(&page->controller));
        page->component.completeCreate();
        page->screen = qobject_cast<QQuickItem *>(page->object.get());
        page->screen->setParentItem(page->window.contentItem());
        page->screen->setSize(QSizeF(420, 820));
        page->window.show();
        const bool shown = QTest::qWaitForWindowExposed(&page->window, kPatienceMs)
                           && waitFor([&] { return page->controller.found(); });
        EXPECT_TRUE(shown) << "the page did not show its book";
        return shown ? std::move(page) : nullptr;
    }

    // The tab shown at 800 × 820 over a seeded database of its own with the given reading statuses, its six
    // books loaded; it goes before its database, as the program's screens do.
    struct ShownTab {
        explicit ShownTab(const QString &path) : db(path), repository(db, client), closer(db) {}
        ~ShownTab()
        {
            if (screen)
                screen->setParentItem(nullptr);
            object.reset();
        }
        AppDatabase db;
        HttpClient client;
        BookRepository repository;
        DatabaseCloser closer;
        QQuickWindow window;
        std::unique_ptr<QObject> object;
        QQuickItem *screen = nullptr;
        BooksTabController *controller = nullptr;
    };
    std::unique_ptr<ShownTab> showTab(const QString &name, const QList<QPair<QString, QString>> &statuses)
    {
        useDataRoots();
        auto tab = std::make_unique<ShownTab>(dataDir.filePath(name));
        BooksTabController::resetSessionForTests();
        seed(tab->db);
        for (const auto &[status, keys] : statuses)
            runTask(tab->db.execute(QStringLiteral("UPDATE user_books SET reading_status = '%1' WHERE book_key IN (%2)").arg(status, keys)));
        scope.scope().set<BooksShelfState>(std::make_unique<BooksShelfState>(tab->db, tab->repository, BooksSort::instance()));
        tab->window.resize(800, 820);
        tab->object = createTab();
        if (!tab->object)
            return nullptr;
        tab->screen = qobject_cast<QQuickItem *>(tab->object.get());
        tab->controller = tab->object->property("controller").value<BooksTabController *>();
        tab->screen->setParentItem(tab->window.contentItem());
        tab->screen->setSize(QSizeF(800, 820));
        tab->window.show();
        const bool shown = QTest::qWaitForWindowExposed(&tab->window, kPatienceMs)
                           && waitFor([&] { return !tab->controller->loading() && tab->controller->books().size() == 6; });
        EXPECT_TRUE(shown) << "the tab did not show its six books";
        return shown ? std::move(tab) : nullptr;
    }
};

TEST_F(BooksTabViewTest, RendersTheShelfInEveryLayout)
{
    useDataRoots();
    AppDatabase db(dataDir.filePath(QStringLiteral("shelf.sqlite")));
    HttpClient client;
    BookRepository repository(db, client);
    DatabaseCloser closer(db);
    BooksTabController::resetSessionForTests();
    const QString outDir = shotDirectory();

    for (const bool empty : {false, true}) {
        if (!empty)
            seed(db);
        else
            runTask(db.execute(QStringLiteral("DELETE FROM user_books")));
        scope.scope().set<BooksShelfState>(std::make_unique<BooksShelfState>(db, repository, BooksSort::instance()));

        QQuickWindow window;
        window.resize(420, 820);
        std::unique_ptr<QObject> object = createTab();
        ASSERT_TRUE(object);
        auto *screen = qobject_cast<QQuickItem *>(object.get());
        ASSERT_TRUE(screen);
        auto &controller = *object->property("controller").value<BooksTabController *>();
        ASSERT_TRUE(waitFor([&] { return !controller.loading(); }));
        if (!empty) {
            ASSERT_EQ(controller.books().size(), 6);
            ASSERT_TRUE(waitFor([&] { return controller.filters()->facets().size() == 4; }));  // facets arrive on their own
            EXPECT_EQ(controller.filters()->sortSheetButtonLabel({}, {}), QStringLiteral("Show 6 books"));
            EXPECT_EQ(controller.filters()->sortSheetButtonLabel({QStringLiteral("epub")}, {}), QStringLiteral("Show 3 books"));
            EXPECT_EQ(controller.filters()->sortSheetButtonLabel({}, {QStringLiteral("finished")}), QStringLiteral("Done"));
            EXPECT_EQ(controller.featured().value(QStringLiteral("key")).toString(), QStringLiteral("local-1"));
            EXPECT_EQ(controller.featured().value(QStringLiteral("sectionLine")).toString(), QStringLiteral("SEC 10 / 24"));
            EXPECT_FALSE(controller.showEmpty());
            // The featured book stands above the shelf; the grid repeats it only when asked to keep it.
            const auto shelfKeys = [&] {
                QStringList keys;
                for (const QVariant &card : controller.shelf())
                    keys << card.toMap().value(QStringLiteral("key")).toString();
                return keys;
            };
            LibraryShelfPreferences &switches = LibraryShelfPreferences::instance();
            switches.setKeepCurrentOnShelf(false);
            EXPECT_FALSE(shelfKeys().contains(QStringLiteral("local-1")));
            EXPECT_EQ(shelfKeys().size(), 5);
            // The sheet's switches are stored only when changed, before the sort lands.
            controller.filters()->applySortSheet(controller.filters()->sortKey(), {}, {},
                                      {{QStringLiteral("showRibbons"), false}, {QStringLiteral("keepCurrentOnShelf"), true}});
            EXPECT_FALSE(switches.showRibbons());
            EXPECT_TRUE(switches.keepCurrentOnShelf());
            EXPECT_TRUE(shelfKeys().contains(QStringLiteral("local-1")));
            controller.filters()->applySortSheet(controller.filters()->sortKey(), {}, {},
                                      {{QStringLiteral("showRibbons"), true}, {QStringLiteral("keepCurrentOnShelf"), false}});
            EXPECT_EQ(shelfKeys().size(), 5);
            switches.setKeepCurrentOnShelf(true);
        } else {
            EXPECT_TRUE(controller.showEmpty());
        }
        screen->setParentItem(window.contentItem());
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, kPatienceMs));

        for (const char *theme : {"dark", "light"}) {
            AppThemeModeNotifier::instance().setMode(QLatin1String(theme) == QLatin1String("dark")
                                                         ? AppThemeModeNotifier::Dark
                                                         : AppThemeModeNotifier::Light);
            QTest::qWait(400);  // the palette change settles
            for (int width : {420, 800, 1400}) {
                window.resize(width, 820);
                screen->setSize(QSizeF(width, 820));
                auto shot = [&](const QString &what) {
                    QTest::qWait(120);
                    saveShot(window, outDir + QStringLiteral("/books-%1-%2-%3.png")
                                                  .arg(what)
                                                  .arg(width)
                                                  .arg(QLatin1String(theme)));
                };
                if (empty) {
                    shot(QStringLiteral("empty"));
                    continue;
                }
                controller.setViewMode(QStringLiteral("grid"));
                shot(QStringLiteral("grid"));
                controller.setViewMode(QStringLiteral("list"));
                shot(QStringLiteral("list"));
                controller.selection()->toggle(QStringLiteral("local-2"));
                controller.selection()->toggle(QStringLiteral("local-4"));
                controller.setViewMode(QStringLiteral("grid"));
                shot(QStringLiteral("selection"));
                controller.selection()->clear();
                controller.setSearchQuery(QStringLiteral("zzz"));
                shot(QStringLiteral("filtered-empty"));
                controller.setSearchQuery(QString());
                auto *sheet = screen->findChild<QObject *>(QStringLiteral("booksSortSheet"));
                ASSERT_TRUE(sheet);
                QMetaObject::invokeMethod(sheet, "openWithCurrent");
                shot(QStringLiteral("sort-sheet"));
                QMetaObject::invokeMethod(sheet, "close");
                QTest::qWait(300);
            }
        }
        screen->setParentItem(nullptr);
        object.reset();
    }
    BookStorage::setRootForTests(QString());
    ChapterStorage::setRootForTests(QString());
}

// Hidden statuses stand above the shelf as pills in the statuses' order; a pill's tap shows its status again,
// and a filter that hides every book says so and offers to show them all.
TEST_F(BooksTabViewTest, HiddenStatusesShowAsPillsAndAShelfTheyEmptySaysSo)
{
    std::unique_ptr<ShownTab> tab = showTab(QStringLiteral("pills.sqlite"),
        {{QStringLiteral("finished"), QStringLiteral("'local-2', 'local-6'")}, {QStringLiteral("reading"), QStringLiteral("'local-1'")}});
    ASSERT_TRUE(tab);
    QQuickItem *screen = tab->screen;
    BooksTabController &controller = *tab->controller;
    auto visibleNamed = [&](const QString &name) {
        QQuickItem *item = findItemByName(screen, name);
        return item && item->isVisible();
    };

    EXPECT_EQ(controller.headerCounter(), QStringLiteral("IMPORTS · 6 books"));
    {
        // The books tab stays alive under Settings: a language chosen there rewords its cards and chips.
        QSignalSpy changed(&controller, &BooksTabController::changed);
        QSignalSpy chips(controller.rail(), &BookCategoryRail::changed);
        const QString was = CurrentLocalizations::instance().chosenLanguage();
        CurrentLocalizations::instance().setChosenLanguage(QStringLiteral("fr"));
        const QString french = controller.headerCounter();
        CurrentLocalizations::instance().setChosenLanguage(was);
        EXPECT_GE(changed.count(), 1);
        EXPECT_GE(chips.count(), 1);
        EXPECT_EQ(french, QStringLiteral("IMPORTS · 6 livres"));
    }
    controller.filters()->applySortSheet(QStringLiteral("lastRead"), {}, {QStringLiteral("none"), QStringLiteral("finished")});
    ASSERT_TRUE(waitFor([&] { return controller.books().size() == 1; }));
    EXPECT_EQ(controller.headerCounter(), QStringLiteral("IMPORTS · 1 of 6 books")) << "filtered: shown of all";
    EXPECT_EQ(controller.filters()->statusPills(), (QStringList{QStringLiteral("finished"), QStringLiteral("none")}));
    EXPECT_TRUE(waitFor([&] { return visibleNamed(QStringLiteral("booksStatusPill_finished")) && visibleNamed(QStringLiteral("booksStatusPill_none")); }));
    {
        // The pills stand in one row that scrolls sideways, however many there are and however narrow the tab.
        const qreal wide = screen->width();
        screen->setWidth(320);
        controller.filters()->applySortSheet(QStringLiteral("lastRead"), {},
            {QStringLiteral("reading"), QStringLiteral("marinating"), QStringLiteral("plan"), QStringLiteral("finished"),
             QStringLiteral("dropped"), QStringLiteral("none")});
        ASSERT_TRUE(waitFor([&] { return visibleNamed(QStringLiteral("booksStatusPill_reading")); }));
        QQuickItem *row = findItemByName(screen, QStringLiteral("booksStatusPills"));
        ASSERT_TRUE(row);
        EXPECT_TRUE(row->inherits("QQuickFlickable")) << row->metaObject()->className();
        EXPECT_LE(row->height(), 28.0);
        QQuickItem *first = findItemByName(screen, QStringLiteral("booksStatusPill_reading"));
        QQuickItem *second = findItemByName(screen, QStringLiteral("booksStatusPill_marinating"));
        ASSERT_TRUE(first && second);
        EXPECT_EQ(first->y(), second->y());
        EXPECT_GT(second->x(), first->x());
        controller.filters()->applySortSheet(QStringLiteral("lastRead"), {}, {QStringLiteral("none"), QStringLiteral("finished")});
        ASSERT_TRUE(waitFor([&] { return controller.books().size() == 1 && !visibleNamed(QStringLiteral("booksStatusPill_reading")); }));
        screen->setWidth(wide);
    }
    controller.filters()->showStatus(QStringLiteral("none"));
    ASSERT_TRUE(waitFor([&] { return controller.books().size() == 4; }));
    EXPECT_EQ(controller.filters()->statusPills(), QStringList{QStringLiteral("finished")});
    EXPECT_FALSE(visibleNamed(QStringLiteral("booksFilteredEmpty")));

    controller.filters()->applySortSheet(QStringLiteral("lastRead"), {}, {QStringLiteral("none"), QStringLiteral("finished"), QStringLiteral("reading")});
    ASSERT_TRUE(waitFor([&] { return controller.books().isEmpty(); }));
    EXPECT_TRUE(waitFor([&] { return visibleNamed(QStringLiteral("booksFilteredEmpty")); })) << "the shelf says why it is empty";
    EXPECT_FALSE(controller.showEmpty()) << "not the empty library";
    controller.filters()->clearStatuses();
    EXPECT_TRUE(waitFor([&] { return controller.books().size() == 6 && controller.filters()->statusPills().isEmpty(); }));
    EXPECT_FALSE(visibleNamed(QStringLiteral("booksFilteredEmpty")));

    // The search button opens the field; closing it clears the text. One match reads in the singular.
    controller.toggleSearch();
    EXPECT_TRUE(controller.searchActive());
    controller.setSearchQuery(QStringLiteral("lantern"));
    EXPECT_EQ(controller.headerCounter(), QStringLiteral("IMPORTS · 1 match"));
    // A search that finds nothing says so and suggests another.
    controller.setSearchQuery(QStringLiteral("  nothing like it "));
    EXPECT_TRUE(waitFor([&] { return visibleNamed(QStringLiteral("booksNoMatches")); }));
    EXPECT_EQ(findItemByName(screen, QStringLiteral("booksNoMatchesText"))->property("text").toString(),
              QStringLiteral("No matches for \"nothing like it\""));
    EXPECT_EQ(findItemByName(screen, QStringLiteral("booksNoMatchesHint"))->property("text").toString(),
              QStringLiteral("Try a different title or author."));
    controller.toggleSearch();
    EXPECT_FALSE(controller.searchActive());
    EXPECT_EQ(controller.searchQuery(), QString());

    // Chosen formats are pills sorted by name whatever order they were chosen in, with "Clear" once there are
    // two; the filter itself keeps the order it was given.
    const auto pillLabels = [&] {
        QStringList out;
        for (const QVariant &pill : controller.filters()->formatPills())
            out << pill.toMap().value(QStringLiteral("label")).toString();
        return out;
    };
    controller.filters()->toggleFormat(QStringLiteral("pdf"));
    EXPECT_EQ(pillLabels(), QStringList{QStringLiteral("PDF")});
    controller.filters()->toggleFormat(QStringLiteral("epub"));
    EXPECT_EQ(pillLabels(), (QStringList{QStringLiteral("EPUB"), QStringLiteral("PDF"), QStringLiteral("Clear")}));
    controller.filters()->toggleFormat(QStringLiteral("txt"));
    controller.filters()->toggleFormat(QStringLiteral("m4b"));
    EXPECT_EQ(pillLabels(), (QStringList{QStringLiteral("EPUB"), QStringLiteral("M4B"), QStringLiteral("PDF"),
                                         QStringLiteral("TXT"), QStringLiteral("Clear")}));
    controller.filters()->toggleFormat(QStringLiteral("txt"));
    controller.filters()->toggleFormat(QStringLiteral("m4b"));
    controller.filters()->toggleFormat(QStringLiteral("pdf"));
    controller.filters()->toggleFormat(QStringLiteral("pdf"));
    EXPECT_EQ(pillLabels(), (QStringList{QStringLiteral("EPUB"), QStringLiteral("PDF"), QStringLiteral("Clear")}));
    controller.filters()->applySortSheet(controller.filters()->sortKey(), {QStringLiteral("pdf"), QStringLiteral("epub")},
                                         controller.filters()->hiddenStatuses());
    EXPECT_EQ(controller.filters()->formats(), (QStringList{QStringLiteral("pdf"), QStringLiteral("epub")}));
    controller.filters()->clearFormats();
    EXPECT_TRUE(controller.filters()->formatPills().isEmpty());
    tab.reset();
    BookStorage::setRootForTests(QString());
    ChapterStorage::setRootForTests(QString());
}

// A shelf that cannot be read says so with a retry, in place of the shelf; the retry reads it again.
TEST_F(BooksTabViewTest, AShelfThatCannotBeReadOffersARetry)
{
    std::unique_ptr<ShownTab> tab = showTab(QStringLiteral("unreadable.sqlite"), {});
    ASSERT_TRUE(tab);
    BooksTabController &controller = *tab->controller;
    auto visibleNamed = [&](const QString &name) {
        QQuickItem *item = findItemByName(tab->screen, name);
        return item && item->isVisible();
    };
    runTask(tab->db.execute(QStringLiteral("ALTER TABLE book_progresses RENAME TO book_progresses_away")));
    controller.retryLoad();
    ASSERT_TRUE(waitFor([&] { return !controller.error().isEmpty(); }));
    EXPECT_TRUE(waitFor([&] { return visibleNamed(QStringLiteral("booksLoadError")); }));
    EXPECT_FALSE(visibleNamed(QStringLiteral("booksFlick"))) << "no stale shelf under the message";
    QStringList texts;
    for (QQuickItem *child : findItemByName(tab->screen, QStringLiteral("booksLoadError"))->childItems())
        texts << child->property("text").toString();
    EXPECT_EQ(texts, (QStringList{QStringLiteral("Couldn't load your imports"), QStringLiteral("Retry")}));

    runTask(tab->db.execute(QStringLiteral("ALTER TABLE book_progresses_away RENAME TO book_progresses")));
    QQuickItem *retry = findItemByName(tab->screen, QStringLiteral("booksLoadRetry"));
    ASSERT_TRUE(retry);
    QMetaObject::invokeMethod(retry, "clicked");
    EXPECT_TRUE(waitFor([&] { return controller.error().isEmpty() && visibleNamed(QStringLiteral("booksFlick")); }));
    EXPECT_FALSE(visibleNamed(QStringLiteral("booksLoadError")));
    EXPECT_EQ(controller.books().size(), 6);
    tab.reset();
    BookStorage::setRootForTests(QString());
    ChapterStorage::setRootForTests(QString());
}

// By status: the statuses being read get rails of covers in the statuses' order, the others one line each (no
// status last) that opens their own page.
TEST_F(BooksTabViewTest, TheStatusViewGroupsTheShelfByReadingStatus)
{
    std::unique_ptr<ShownTab> tab = showTab(QStringLiteral("byStatus.sqlite"),
        {{QStringLiteral("finished"), QStringLiteral("'local-2', 'local-6'")}, {QStringLiteral("plan"), QStringLiteral("'local-3'")},
         {QStringLiteral("reading"), QStringLiteral("'local-1'")}});
    ASSERT_TRUE(tab);
    QQuickItem *screen = tab->screen;
    BooksTabController &controller = *tab->controller;

    QStringList order;
    for (const QVariant &row : controller.statusRows()) {
        const QVariantMap map = row.toMap();
        order << map.value(QStringLiteral("status")).toString() + QLatin1Char(':') + map.value(QStringLiteral("count")).toString()
                     + (map.value(QStringLiteral("folded")).toBool() ? QStringLiteral(" folded") : QString());
    }
    EXPECT_EQ(order, (QStringList{"reading:1", "plan:1", "finished:2 folded", "none:2 folded"}));
    // The featured book (local-1, reading) stands above the shelf and is not repeated in its status row, unless
    // the user keeps it on the shelf.
    ASSERT_EQ(controller.featured().value(QStringLiteral("key")).toString(), QStringLiteral("local-1"));
    LibraryShelfPreferences::instance().setKeepCurrentOnShelf(false);
    const QVariantMap firstRow = controller.statusRows().value(0).toMap();
    EXPECT_NE(firstRow.value(QStringLiteral("status")).toString(), QStringLiteral("reading"))
        << "the reading row held only the featured book";
    LibraryShelfPreferences::instance().setKeepCurrentOnShelf(true);
    EXPECT_EQ(controller.statusRows().value(0).toMap().value(QStringLiteral("status")).toString(), QStringLiteral("reading"));

    controller.setViewMode(QStringLiteral("status"));
    auto shown = [&](const QString &name) {
        QQuickItem *item = findItemByName(screen, name);
        return item && item->isVisible();
    };
    EXPECT_TRUE(waitFor([&] { return shown(QStringLiteral("booksStatusRow_reading")) && shown(QStringLiteral("booksStatusFolded_none")); }));
    EXPECT_FALSE(shown(QStringLiteral("booksGrid")));
    EXPECT_TRUE(shown(QStringLiteral("shelfViewMode_status")));
    controller.setViewMode(QStringLiteral("grid"));
    tab.reset();
    BookStorage::setRootForTests(QString());
    ChapterStorage::setRootForTests(QString());
}

// The tab's selection is the Books shelf's one: it says what it does in the log, and the app clearing the
// books selection (leaving the branch) ends it on the tab too.
TEST_F(BooksTabViewTest, TheTabsSelectionIsTheBooksShelfSelection)
{
    std::unique_ptr<ShownTab> tab = showTab(QStringLiteral("selection.sqlite"), {});
    ASSERT_TRUE(tab);
    BooksTabController &controller = *tab->controller;
    LogCapture log;
    controller.selection()->toggle(QStringLiteral("local-3"));
    EXPECT_EQ(LibrarySelections::instance().books()->keys(), QStringList{QStringLiteral("local-3")});
    controller.selection()->selectAll();
    EXPECT_EQ(LibrarySelections::instance().books()->count(), 6);
    EXPECT_TRUE(log.lines().contains(QStringLiteral("[LibrarySelection] toggle(local-3) → 1 selected")));
    EXPECT_TRUE(log.lines().contains(QStringLiteral("[LibrarySelection] selectAll → 6 selected")));

    // Select all takes exactly the books listed now: one picked earlier that the search hides is let go.
    LibrarySelections::instance().books()->clear();
    controller.selection()->toggle(QStringLiteral("local-3"));
    controller.setSearchQuery(QStringLiteral("ORCHARD"));
    controller.selection()->selectAll();
    QStringList picked = LibrarySelections::instance().books()->keys();
    picked.sort();
    EXPECT_EQ(picked, QStringList{QStringLiteral("local-5")});
    controller.setSearchQuery(QString());

    LibrarySelections::instance().books()->clear();
    EXPECT_FALSE(controller.selection()->active());
    EXPECT_TRUE(log.lines().contains(QStringLiteral("[LibrarySelection] clear")));
    const auto anySelected = [&] {
        for (const QVariant &v : controller.books())
            if (v.toMap().value(QStringLiteral("selected")).toBool())
                return true;
        return false;
    };
    EXPECT_FALSE(anySelected()) << "the cards are made again without the ticks";
}

// While books are selected the shelf's header gives way to the selection's (close, the count in large
// type, "Select all" until everything listed is selected) and the bar offers status, category and remove.
TEST_F(BooksTabViewTest, SelectingShowsItsHeaderAndTheThreeBulkActions)
{
    std::unique_ptr<ShownTab> tab = showTab(QStringLiteral("selection-chrome.sqlite"), {});
    ASSERT_TRUE(tab);
    BooksTabController &controller = *tab->controller;
    QQuickItem *header = findItemByName(tab->screen, QStringLiteral("booksSelectionHeader"));
    QQuickItem *bar = findItemByName(tab->screen, QStringLiteral("booksSelectionBar"));
    ASSERT_TRUE(header && bar);
    EXPECT_FALSE(shownOnScreen(header));
    EXPECT_FALSE(shownOnScreen(bar));

    controller.selection()->toggle(QStringLiteral("local-3"));
    ASSERT_TRUE(waitFor([&] { return shownOnScreen(header) && shownOnScreen(bar); }));
    EXPECT_FALSE(shownOnScreen(findItemByName(tab->screen, QStringLiteral("booksHeader"))));
    EXPECT_EQ(findItemByName(header, QStringLiteral("booksSelectionCount"))->property("text").toString(),
              QStringLiteral("1 selected"));
    QQuickItem *selectAll = findItemByName(header, QStringLiteral("booksSelectAll"));
    EXPECT_TRUE(selectAll->isEnabled());
    EXPECT_EQ(selectAll->property("text").toString(), QStringLiteral("Select All"));
    QStringList actions;
    for (const QVariant &action : bar->property("actions").toList()) {
        const QVariantMap a = action.toMap();
        actions << a.value("label").toString() + u'/' + a.value("icon").toString()
                       + (a.value("destructive").toBool() ? QStringLiteral("/destructive") : QString());
    }
    EXPECT_EQ(actions, (QStringList{QStringLiteral("Status/bookmark"), QStringLiteral("Add to category/folder"),
                                    QStringLiteral("Remove/delete/destructive")}));

    QMetaObject::invokeMethod(selectAll, "clicked");
    ASSERT_TRUE(waitFor([&] { return controller.selection()->count() == 6; }));
    EXPECT_TRUE(waitFor([&] { return !selectAll->isEnabled(); })) << "everything listed is selected";

    QMetaObject::invokeMethod(findItemByName(header, QStringLiteral("booksSelectionClose")), "clicked");
    EXPECT_TRUE(waitFor([&] { return !controller.selection()->active() && !shownOnScreen(header); }));
}

// The category chips count books and speak of books; choosing one narrows the shelf and ends a selection.
TEST_F(BooksTabViewTest, CategoryChipsNarrowTheShelfAndEndTheSelection)
{
    std::unique_ptr<ShownTab> tab = showTab(QStringLiteral("rail.sqlite"), {});
    ASSERT_TRUE(tab);
    BooksTabController &controller = *tab->controller;
    runTask(tab->db.execute(QStringLiteral("INSERT INTO library_categories (uuid, name, color, position, is_hidden, created_at) "
                                           "VALUES ('c1', 'Fiction', '#D4A574', 0, 0, 0)")));
    runTask(tab->db.execute(QStringLiteral("INSERT INTO book_categories (book_key, category_uuid, created_at) VALUES ('local-2', 'c1', 0)")));
    const auto chip = [&](const QString &id) {
        for (const QVariant &v : controller.rail()->chips())
            if (v.toMap().value(QStringLiteral("id")).toString() == id)
                return v.toMap();
        return QVariantMap();
    };
    ASSERT_TRUE(waitFor([&] { return chip(QStringLiteral("c1")).value(QStringLiteral("count")).toInt() == 1; }));
    EXPECT_EQ(chip(QStringLiteral("c1")).value(QStringLiteral("a11y")).toString(), QStringLiteral("Fiction, 1 book"));
    EXPECT_EQ(chip(QStringLiteral("__uncategorized__")).value(QStringLiteral("count")).toInt(), 5);

    controller.selection()->toggle(QStringLiteral("local-3"));
    ASSERT_TRUE(controller.selection()->active());
    controller.rail()->select(QStringLiteral("c1"));
    ASSERT_TRUE(waitFor([&] { return controller.books().size() == 1; }));
    EXPECT_EQ(controller.books().first().toMap().value(QStringLiteral("key")).toString(), QStringLiteral("local-2"));
    EXPECT_FALSE(controller.selection()->active()) << "a new category ends the selection";
    EXPECT_EQ(controller.rail()->selectedName(), QStringLiteral("Fiction"));
    EXPECT_EQ(controller.rail()->pickShelfName(), QStringLiteral("Fiction")) << "the pick's eyebrow names it";
    EXPECT_EQ(chip(QStringLiteral("c1")).value(QStringLiteral("selected")).toBool(), true);

    // The rail reads All, Uncategorized (no anchor: first), Fiction. Past the last chip a swipe belongs to the
    // home tabs; back from Fiction it goes to Uncategorized, then to All.
    EXPECT_EQ(controller.rail()->swipe(-80, 0, false), 1);
    EXPECT_EQ(controller.rail()->swipeAnnouncement(), QString()) << "a swipe handed to the home tabs tells nothing";
    EXPECT_EQ(controller.rail()->swipe(80, 0, false), 0);
    EXPECT_EQ(controller.rail()->selectedId(), QStringLiteral("__uncategorized__"));
    // Each move is told to screen readers: the category with its count, as its chip is spoken.
    EXPECT_EQ(controller.rail()->swipeAnnouncement(), QStringLiteral("Uncategorized, 5 books"));
    ASSERT_TRUE(waitFor([&] { return controller.books().size() == 5; }));
    EXPECT_EQ(controller.pickRandom().value(QStringLiteral("shelfName")).toString(), QStringLiteral("Uncategorized"));
    EXPECT_EQ(controller.rail()->swipe(0, 300, false), 0) << "a fling to the right alone is a step back";
    EXPECT_EQ(controller.rail()->selectedId(), QString());
    EXPECT_EQ(controller.rail()->swipeAnnouncement(), QStringLiteral("All"));
    EXPECT_TRUE(waitFor([&] { return controller.books().size() == 6; }));
    EXPECT_EQ(controller.pickRandom().value(QStringLiteral("shelfName")).toString(), QString()) << "All: the whole shelf";
    EXPECT_FALSE(controller.rail()->pickShelfName().has_value());
    tab.reset();
    BookStorage::setRootForTests(QString());
    ChapterStorage::setRootForTests(QString());
}

// Hidden categories: off the rail (and a swipe goes to the home tabs when nothing else is left) until they are
// revealed in the manage sheet, which reveals them on every shelf's rail.
TEST_F(BooksTabViewTest, HiddenCategoriesFollowTheRevealOfTheManageSheet)
{
    std::unique_ptr<ShownTab> tab = showTab(QStringLiteral("hiddenRail.sqlite"), {});
    ASSERT_TRUE(tab);
    BooksTabController &controller = *tab->controller;
    LibraryViewOptions &options = LibraryViewOptions::shared(tab->db);
    options.setHiddenRevealed(false);
    runTask(tab->db.execute(QStringLiteral("INSERT INTO library_categories (uuid, name, color, position, is_hidden, created_at) "
                                           "VALUES ('h1', 'Secret', '#D4A574', 0, 1, 0)")));
    runTask(tab->db.execute(QStringLiteral("INSERT INTO book_categories (book_key, category_uuid, created_at) VALUES ('local-2', 'h1', 0)")));
    const auto ids = [&] {
        QStringList out;
        for (const QVariant &v : controller.rail()->chips())
            out << v.toMap().value(QStringLiteral("id")).toString();
        return out;
    };
    ASSERT_TRUE(waitFor([&] { return ids() == QStringList{QStringLiteral("__all__"), QStringLiteral("__uncategorized__")}; }))
        << ids().join(u',').toStdString();
    EXPECT_EQ(controller.rail()->swipe(-80, 0, false), 1) << "no category to move to: the swipe is the home tabs'";
    EXPECT_EQ(controller.rail()->selectedId(), QString());
    EXPECT_EQ(controller.rail()->swipe(80, 0, false), -1);

    options.setHiddenRevealed(true);
    ASSERT_TRUE(waitFor([&] { return ids().contains(QStringLiteral("h1")); })) << ids().join(u',').toStdString();
    for (const QVariant &v : controller.rail()->chips())
        if (v.toMap().value(QStringLiteral("id")).toString() == QStringLiteral("h1"))
            EXPECT_TRUE(v.toMap().value(QStringLiteral("hidden")).toBool()) << "a revealed chip carries its eye-off mark";
    EXPECT_EQ(controller.rail()->swipe(-80, 0, false), 0);
    EXPECT_EQ(controller.rail()->selectedId(), QStringLiteral("__uncategorized__"));
    options.setHiddenRevealed(false);
    tab.reset();
    BookStorage::setRootForTests(QString());
    ChapterStorage::setRootForTests(QString());
}

// The card of one book: the first item of `type` whose `book` record carries that key.
static QQuickItem *cardOf(QQuickItem *item, const char *type, const QString &key)
{
    if (QString::fromLatin1(item->metaObject()->className()).startsWith(QLatin1String(type))
        && item->property("book").toMap().value(QStringLiteral("key")).toString() == key)
        return item;
    for (QQuickItem *child : item->childItems())
        if (QQuickItem *found = cardOf(child, type, key))
            return found;
    return nullptr;
}

// A progress save redraws the book's card in place: the shelf model announces the changed row, never a reset,
// and the card (with its cover) stays the same item, in the grid and in the list.
TEST_F(BooksTabViewTest, AProgressSaveUpdatesTheShownCardInPlace)
{
    const struct {
        const char *view;
        const char *card;
    } cases[] = {{"grid", "BookGridCard"}, {"list", "ListCard"}};
    std::unique_ptr<ShownTab> tab = showTab(QStringLiteral("inPlace.sqlite"), {});
    ASSERT_TRUE(tab);
    BooksTabController &controller = *tab->controller;
    int section = 10;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.view);
        controller.setViewMode(QString::fromLatin1(c.view));
        QPointer<QQuickItem> card;
        ASSERT_TRUE(waitFor([&] { return bool(card = cardOf(tab->screen, c.card, QStringLiteral("local-1"))); }));
        const double before = card->property("book").toMap().value(QStringLiteral("progress")).toDouble();
        QSignalSpy resets(controller.shelfModel(), &QAbstractItemModel::modelReset);
        QSignalSpy removed(controller.shelfModel(), &QAbstractItemModel::rowsRemoved);
        QSignalSpy changedRows(controller.shelfModel(), &QAbstractItemModel::dataChanged);
        runTask(tab->db.execute(QStringLiteral("UPDATE book_progresses SET section_idx = ?, updated_at = 1 WHERE book_key = 'local-1'"),
                                {sqlInt(++section)}));
        ASSERT_TRUE(waitFor([&] {
            return card && card->property("book").toMap().value(QStringLiteral("progress")).toDouble() != before;
        })) << "the card was made again or never showed the new progress";
        EXPECT_EQ(card, cardOf(tab->screen, c.card, QStringLiteral("local-1")));
        EXPECT_EQ(resets.count(), 0);
        EXPECT_EQ(removed.count(), 0);
        ASSERT_EQ(changedRows.count(), 1);
        EXPECT_EQ(changedRows.first().at(0).toModelIndex().row(), 0);
    }
    controller.setViewMode(QStringLiteral("grid"));
    tab.reset();
    BookStorage::setRootForTests(QString());
    ChapterStorage::setRootForTests(QString());
}

// The list's rows are parted by hairlines that start past the list cover (86 px in from the row's inset), one
// between each two rows and none under the last.
TEST_F(BooksTabViewTest, TheListPartsItsRowsWithIndentedHairlines)
{
    std::unique_ptr<ShownTab> tab = showTab(QStringLiteral("listRules.sqlite"), {});
    ASSERT_TRUE(tab);
    BooksTabController &controller = *tab->controller;
    controller.setViewMode(QStringLiteral("list"));
    QList<QQuickItem *> rules;
    const std::function<void(QQuickItem *)> collect = [&](QQuickItem *item) {
        if (item->objectName() == QLatin1String("booksListRule") && item->isVisible())
            rules << item;
        for (QQuickItem *child : item->childItems())
            collect(child);
    };
    ASSERT_TRUE(waitFor([&] {
        rules.clear();
        collect(tab->screen);
        return rules.size() == 5 && rules.first()->parentItem()->width() > 0;
    })) << "six rows want five hairlines between them, found " << rules.size();
    const double gutter = tab->screen->property("gutter").toDouble();
    for (QQuickItem *rule : rules) {
        EXPECT_DOUBLE_EQ(rule->x(), gutter + 86);
        EXPECT_DOUBLE_EQ(rule->height(), 0.5);
        EXPECT_DOUBLE_EQ(rule->x() + rule->width(), rule->parentItem()->width() - gutter);
    }

    // A row (of a book with progress): 20 at its sides inside the gutter, so the text starts at the hairline; title,
    // author line and sections line spread over the 78-high column, the bar 5 under the sections line.
    QQuickItem *card = cardOf(tab->screen, "ListCard", QStringLiteral("local-1"));
    ASSERT_TRUE(card);
    const std::function<QQuickItem *(QQuickItem *, const QString &)> part = [&part](QQuickItem *item, const QString &name) -> QQuickItem * {
        if (item->objectName() == name)
            return item;
        for (QQuickItem *child : item->childItems())
            if (QQuickItem *found = part(child, name))
                return found;
        return nullptr;
    };
    QQuickItem *title = part(card, QStringLiteral("bookListTitle"));
    QQuickItem *author = part(card, QStringLiteral("bookListAuthorLine"));
    QQuickItem *sections = part(card, QStringLiteral("bookListSectionsLine"));
    QQuickItem *bar = part(card, QStringLiteral("bookListBar"));
    ASSERT_TRUE(title && author && sections && bar);
    ASSERT_TRUE(bar->isVisible()) << "the seeded book has progress";
    const auto box = [&](QQuickItem *item) { return item->mapRectToItem(card, QRectF(0, 0, item->width(), item->height())); };
    EXPECT_DOUBLE_EQ(card->mapToItem(rules.first()->parentItem(), box(title).topLeft()).x(), gutter + 86);
    EXPECT_NEAR(box(bar).bottom() - box(title).top(), 78, 0.5); // the layout rounds the 2.5 px bar
    EXPECT_NEAR(box(author).top() - box(title).bottom(), box(sections).top() - box(author).bottom(), 0.5);
    EXPECT_DOUBLE_EQ(box(bar).top() - box(sections).bottom(), 5);

    // A grid card's title block is the shared two-line height (30 at the base text size).
    controller.setViewMode(QStringLiteral("grid"));
    QQuickItem *gridCard = nullptr;
    ASSERT_TRUE(waitFor([&] { return (gridCard = cardOf(tab->screen, "BookGridCard", QStringLiteral("local-1"))) != nullptr; }));
    QQuickItem *gridTitle = part(gridCard, QStringLiteral("bookGridTitle"));
    ASSERT_TRUE(gridTitle);
    EXPECT_DOUBLE_EQ(gridTitle->height(), 30);
    controller.setViewMode(QStringLiteral("grid"));
    tab.reset();
    BookStorage::setRootForTests(QString());
    ChapterStorage::setRootForTests(QString());
}

// The shelf's search is the pill-shaped list-header field: its hint, typing narrows the shelf, and its close
// action first empties it, then ends the search (active off, the text empty).
TEST_F(BooksTabViewTest, TheShelfSearchIsTheInlineFieldWithItsCloseAction)
{
    std::unique_ptr<ShownTab> tab = showTab(QStringLiteral("inlineSearch.sqlite"), {});
    ASSERT_TRUE(tab);
    BooksTabController &controller = *tab->controller;
    controller.toggleSearch();
    QQuickItem *field = nullptr;
    ASSERT_TRUE(waitFor([&] {
        field = tab->screen->findChild<QQuickItem *>(QStringLiteral("booksSearchField"));
        return field && field->isVisible();
    }));
    EXPECT_TRUE(QString::fromLatin1(field->metaObject()->className()).startsWith(QLatin1String("InlineSearchField")))
        << field->metaObject()->className();
    EXPECT_EQ(field->property("hint").toString(), QStringLiteral("Search by title or author"));
    QMetaObject::invokeMethod(field, "textEdited", Q_ARG(QString, QStringLiteral("zzz-none")));
    EXPECT_EQ(controller.searchQuery(), QStringLiteral("zzz-none"));
    QMetaObject::invokeMethod(field, "closeRequested");
    EXPECT_FALSE(controller.searchActive());
    EXPECT_EQ(controller.searchQuery(), QString());
    tab.reset();
    BookStorage::setRootForTests(QString());
    ChapterStorage::setRootForTests(QString());
}

// The sort sheet is one sheet opened again and again: each opening starts at its top, whatever the last one
// was scrolled to.
TEST_F(BooksTabViewTest, TheSortSheetOpensAtItsTopEachTime)
{
    std::unique_ptr<ShownTab> tab = showTab(QStringLiteral("sortSheetTop.sqlite"), {});
    ASSERT_TRUE(tab);
    tab->window.resize(800, 420);
    tab->screen->setSize(QSizeF(800, 420));
    auto *sheet = tab->screen->findChild<QObject *>(QStringLiteral("booksSortSheet"));
    ASSERT_TRUE(sheet);
    QMetaObject::invokeMethod(sheet, "openWithCurrent");
    auto *content = sheet->property("contentItem").value<QQuickItem *>();
    ASSERT_TRUE(content);
    QQuickItem *scroll = nullptr;
    const std::function<void(QQuickItem *)> find = [&](QQuickItem *item) {
        if (!scroll && item->inherits("QQuickFlickable"))
            scroll = item;
        for (QQuickItem *child : item->childItems())
            find(child);
    };
    ASSERT_TRUE(waitFor([&] {
        find(content);
        return scroll && scroll->property("contentHeight").toDouble() > scroll->height() && scroll->height() > 0;
    })) << "the sheet's body should be taller than the sheet";
    scroll->setProperty("contentY", scroll->property("contentHeight").toDouble() - scroll->height());
    ASSERT_GT(scroll->property("contentY").toDouble(), 0.0);
    QMetaObject::invokeMethod(sheet, "close");
    ASSERT_TRUE(waitFor([&] { return !sheet->property("visible").toBool(); }));
    QMetaObject::invokeMethod(sheet, "openWithCurrent");
    ASSERT_TRUE(waitFor([&] { return sheet->property("opened").toBool(); }));
    EXPECT_DOUBLE_EQ(scroll->property("contentY").toDouble(), 0.0);
    QMetaObject::invokeMethod(sheet, "close");
    QTest::qWait(300);
    tab.reset();
    BookStorage::setRootForTests(QString());
    ChapterStorage::setRootForTests(QString());
}

// The sort sheet is the centred sheet dialog on the page's colour, 72 % of the window high with several formats on
// the shelf; every opening the same. The shelf kind, offered inside the library, comes before the sort keys'
// title.
TEST_F(BooksTabViewTest, TheSortSheetIsTheCentredDialog)
{
    std::unique_ptr<ShownTab> tab = showTab(QStringLiteral("sortSheetDialog.sqlite"), {});
    ASSERT_TRUE(tab);
    auto *sheet = tab->screen->findChild<QObject *>(QStringLiteral("booksSortSheet"));
    ASSERT_TRUE(sheet);
    for (int opening = 0; opening < 2; ++opening) {
        SCOPED_TRACE(opening);
        QMetaObject::invokeMethod(sheet, "openWithCurrent");
        ASSERT_TRUE(waitFor([&] { return sheet->property("opened").toBool(); }));
        const double room = sheet->property("roomHeight").toDouble();
        const double high = sheet->property("height").toDouble(), top = sheet->property("y").toDouble();
        EXPECT_NEAR(high, std::round(0.72 * room), 1);
        EXPECT_NEAR(top - UiSwitches::instance().windowTopInset(), (room - high) / 2, 1) << "not on the bottom edge";
        QQuickItem *fill = findItemByName(tab->window.contentItem(), QStringLiteral("booksSortSheetFill"));
        ASSERT_TRUE(fill);
        EXPECT_EQ(fill->property("color").value<QColor>(), ActiveTheme::instance().shownColors().background);
        {
            // A format row: its count, then 10 px on, the 20 px check box.
            QQuickItem *count = findItemByName(tab->window.contentItem(), QStringLiteral("booksFormatRowCount_epub"));
            QQuickItem *check = findItemByName(tab->window.contentItem(), QStringLiteral("booksFormatRowCheck_epub"));
            ASSERT_TRUE(count && check);
            EXPECT_TRUE(waitFor([&] { return count->width() > 0; }));
            const qreal countEnd = count->mapToScene(QPointF(count->width(), 0)).x();
            EXPECT_NEAR(check->mapToScene(QPointF()).x() - countEnd, 10.0, 0.5);
            EXPECT_EQ(check->width(), 20.0);
        }
        sheet->setProperty("kind", QStringLiteral("books"));
        QQuickItem *chips = findItemByName(tab->window.contentItem(), QStringLiteral("booksSortKindChips"));
        QQuickItem *title = findItemByName(tab->window.contentItem(), QStringLiteral("booksSortTitle"));
        ASSERT_TRUE(chips && title);
        EXPECT_TRUE(waitFor([&] {
            return chips->isVisible() && chips->mapToScene(QPointF()).y() < title->mapToScene(QPointF()).y();
        })) << "the kind chips come before the sort keys' title";
        // The current kind's chip is filled with the accent, with the accent's text colour; the others are
        // outlined only.
        QQuickItem *onChip = findItemByName(chips, QStringLiteral("shelfKindChip_books"));
        QQuickItem *offChip = findItemByName(chips, QStringLiteral("shelfKindChip_all"));
        ASSERT_TRUE(onChip && offChip);
        EXPECT_TRUE(waitFor([&] { return onChip->property("color").value<QColor>() == AppColors::accent(); }));
        EXPECT_EQ(offChip->property("color").value<QColor>().alpha(), 0);
        QQuickItem *onLabel = findItemByName(onChip, QStringLiteral("shelfKindChipLabel_books"));
        ASSERT_TRUE(onLabel);
        EXPECT_TRUE(waitFor([&] { return onLabel->property("color").value<QColor>() == QColor::fromRgba(AppInk::onAccent); }))
            << "dark text on the accent";
        EXPECT_GT(offChip->property("border").value<QObject *>()->property("width").toReal(), 0);
        QMetaObject::invokeMethod(sheet, "close");
        ASSERT_TRUE(waitFor([&] { return !sheet->property("visible").toBool(); }));
    }
    tab.reset();
    BookStorage::setRootForTests(QString());
    ChapterStorage::setRootForTests(QString());
}

// A book's page opens once its record has been read (or after at most 150 ms), and has the record from its first
// frame: a page made the moment the route is pushed already shows the book, not its loading state. Opened after
// the shelf was left, nothing is pushed.
TEST_F(BooksTabViewTest, TheBookPageHasItsRecordFromItsFirstFrame)
{
    std::unique_ptr<ShownTab> tab = showTab(QStringLiteral("detailFirstFrame.sqlite"), {});
    ASSERT_TRUE(tab);
    AppRouter &router = AppRouter::instance();
    router.go(QStringLiteral("/tab/books"));
    std::optional<bool> foundAtPush;
    QMetaObject::Connection watching = QObject::connect(&router, &AppRouter::locationChanged, [&] {
        if (router.location() != QLatin1String("/books/local-1") || foundAtPush)
            return;
        BookDetailController page;
        page.setDatabase(&tab->db);
        page.setBookKey(QStringLiteral("local-1"));
        foundAtPush = page.found();
    });
    QElapsedTimer clock;
    clock.start();
    tab->controller->openDetail(QStringLiteral("local-1"));
    ASSERT_TRUE(waitFor([&] { return foundAtPush.has_value(); })) << "the page was not pushed";
    EXPECT_LT(clock.elapsed(), 1000);
    EXPECT_TRUE(*foundAtPush) << "the page's first frame shows it loading";
    QObject::disconnect(watching);

    router.go(QStringLiteral("/tab/books"));
    tab->controller->openDetail(QStringLiteral("local-2"));
    tab.reset();
    QTest::qWait(300);
    EXPECT_EQ(router.location(), QStringLiteral("/tab/books")) << "a shelf that was left still opened the page";
    BookStorage::setRootForTests(QString());
    ChapterStorage::setRootForTests(QString());
}

// A book just opened (read now, not yet started) is the featured one, ahead of older started books; a web
// novel read since hands the place back to the latest started book.
TEST_F(BooksTabViewTest, TheBookReadNowIsFeatured)
{
    std::unique_ptr<ShownTab> tab = showTab(QStringLiteral("current.sqlite"), {});
    ASSERT_TRUE(tab);
    BooksTabController &controller = *tab->controller;
    LibraryService service(tab->db, [] { return nullptr; });
    PendingNovelRemovals pending{service, [] { return std::optional<bool>(true); }};
    controller.watchCurrentRead(tab->db, pending);
    const auto featuredKey = [&] { return controller.featured().value(QStringLiteral("key")).toString(); };
    EXPECT_EQ(featuredKey(), QStringLiteral("local-1"));
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    runTask(tab->db.execute(QStringLiteral("UPDATE user_books SET last_read_at = ? WHERE book_key = 'local-5'"), {sqlInt(now)}));
    runTask(tab->db.execute(QStringLiteral("INSERT INTO book_progresses (book_key, section_idx, scroll_pct, updated_at) "
                                           "VALUES ('local-5', 0, 0, 0)")));
    EXPECT_TRUE(waitFor([&] { return featuredKey() == QLatin1String("local-5"); })) << featuredKey().toStdString();
    runTask(tab->db.execute(QStringLiteral("INSERT INTO novels (novel_key, title, author, added_at, last_read_at) "
                                           "VALUES ('rr:9', 'Web Serial', 'K. Ames', 0, ?)"), {sqlInt(now + 60)}));
    runTask(tab->db.execute(QStringLiteral("INSERT INTO reading_progress (novel_key, chapter_idx, updated_at) "
                                           "VALUES ('rr:9', 3, ?)"), {sqlInt(now + 60)}));
    EXPECT_TRUE(waitFor([&] { return featuredKey() == QLatin1String("local-1"); })) << featuredKey().toStdString();
    tab.reset();
    BookStorage::setRootForTests(QString());
    ChapterStorage::setRootForTests(QString());
}

// The featured card says where the book stands and offers to go on; while selecting it stays, with its tick.
TEST_F(BooksTabViewTest, TheFeaturedCardNamesItsPlaceAndOffersToGoOn)
{
    std::unique_ptr<ShownTab> tab = showTab(QStringLiteral("featuredCard.sqlite"), {});
    ASSERT_TRUE(tab);
    BooksTabController &controller = *tab->controller;
    ASSERT_EQ(controller.featured().value(QStringLiteral("key")).toString(), QStringLiteral("local-1"));
    const auto item = [&](const char *name) { return findItemByName(tab->screen, QString::fromLatin1(name)); };
    const auto textOf = [&](const char *name) {
        QQuickItem *found = item(name);
        return found ? found->property("text").toString() : QString();
    };
    ASSERT_TRUE(waitFor([&] { return item("booksFeaturedCard") && item("booksFeaturedCard")->isVisible(); }));
    EXPECT_EQ(textOf("booksFeaturedLabel"), QStringLiteral("PICKING UP WHERE YOU LEFT OFF"));
    EXPECT_EQ(textOf("booksFeaturedSectionLine"), QStringLiteral("SEC 10 / 24"));
    EXPECT_EQ(textOf("booksFeaturedPercent"), QStringLiteral("39%")) << "(9 + 0.4) / 24 sections";
    ASSERT_TRUE(item("booksFeaturedResume"));
    EXPECT_EQ(item("booksFeaturedResume")->property("label").toString(), QStringLiteral("Resume reading"));
    EXPECT_FALSE(item("booksFeaturedTick")->isVisible());

    controller.selection()->toggle(QStringLiteral("local-2"));
    ASSERT_TRUE(waitFor([&] { return item("booksFeaturedTick")->isVisible(); }));
    EXPECT_TRUE(item("booksFeaturedCard")->isVisible()) << "the card stays while selecting";
    EXPECT_EQ(item("booksFeaturedCard")->property("border").value<QObject *>()->property("width").toReal(), 0.5);
    QMetaObject::invokeMethod(item("booksFeaturedResume"), "clicked");
    EXPECT_TRUE(waitFor([&] {
        return item("booksFeaturedCard")->property("border").value<QObject *>()->property("width").toReal() == 1.5;
    })) << "its button toggles it into the selection";
    controller.selection()->clear();
    tab.reset();
    BookStorage::setRootForTests(QString());
    ChapterStorage::setRootForTests(QString());
}

// The grid's covers stand 12 px apart in a row and 16 px apart between rows.
TEST_F(BooksTabViewTest, TheGridSpacesItsColumnsAndRowsApart)
{
    std::unique_ptr<ShownTab> tab = showTab(QStringLiteral("gridGaps.sqlite"), {});
    ASSERT_TRUE(tab);
    tab->screen->setWidth(500);
    QTest::qWait(200); // the new width laid out
    QQuickItem *grid = nullptr;
    QList<QQuickItem *> cells;
    ASSERT_TRUE(waitFor([&] {
        grid = findItemByName(tab->screen, QStringLiteral("booksGrid"));
        cells.clear();
        if (grid)
            for (QQuickItem *child : grid->childItems())
                if (child->isVisible() && child->width() > 0)
                    cells << child;
        return cells.size() >= 4;
    }));
    QQuickItem *first = cells.at(0), *second = cells.at(1);
    QQuickItem *below = nullptr;
    for (QQuickItem *cell : cells)
        if (cell->y() > first->y() && qFuzzyCompare(cell->x(), first->x()))
            below = cell;
    ASSERT_TRUE(below) << "a second row";
    EXPECT_NEAR(second->x() - (first->x() + first->width()), 12.0, 0.5);
    EXPECT_NEAR(below->y() - (first->y() + first->height()), 16.0, 0.5);
    // Wide, the covers per row are the count the shared cover grid adapts to (no covers-per-row setting).
    tab->screen->setWidth(1100);
    EXPECT_TRUE(waitFor([&] { return grid->width() > 900; }));
    expectCoverGridLayout(grid, first);
    tab.reset();
    BookStorage::setRootForTests(QString());
    ChapterStorage::setRootForTests(QString());
}

TEST(FeaturedProgressLine, ChapterPageOrSectionOfTheCountWhenKnown)
{
    CurrentLocalizations::instance().setChosenLanguage(QStringLiteral("en"));
    struct Case {
        const char *format;
        int current, count;
        const char *line;
    };
    for (const Case c : {Case{"m4b", 2, 10, "CH 3 / 10"}, Case{"mp3", 0, 0, "CH 1"}, Case{"cbz", 2, 24, "PAGE 3 / 24"},
                         Case{"cbr", 0, 0, "SEC 1"}, Case{"epub", 4, 12, "SEC 5 / 12"}, Case{"pdf", 0, 0, "SEC 1"}}) {
        EXPECT_EQ(featuredProgressLine(QString::fromLatin1(c.format), c.current, c.count), QString::fromUtf8(c.line)) << c.format;
    }
}

// Beneath the reader the tab works out nothing; shown again it has the new progress and the new order of the
// books read last.
TEST_F(BooksTabViewTest, AHiddenTabCatchesUpWhenShownAgain)
{
    std::unique_ptr<ShownTab> tab = showTab(QStringLiteral("hidden.sqlite"), {});
    ASSERT_TRUE(tab);
    BooksTabController &controller = *tab->controller;
    BooksShelfState &state = BooksShelfState::instance();
    tab->screen->setVisible(false);
    ASSERT_FALSE(controller.shown());
    QSignalSpy changed(&controller, &BooksTabController::changed);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    runTask(tab->db.execute(QStringLiteral("UPDATE user_books SET last_read_at = ? WHERE book_key = 'local-6'"), {sqlInt(now)}));
    runTask(tab->db.execute(QStringLiteral("UPDATE book_progresses SET section_idx = 20, updated_at = 1 WHERE book_key = 'local-6'")));
    ASSERT_TRUE(waitFor([&] {
        const QList<BookLibraryItem> items = state.items();
        return !items.isEmpty() && items.first().book.bookKey == QStringLiteral("local-6");
    }));
    QTest::qWait(50);
    EXPECT_EQ(changed.count(), 0) << "a hidden tab rebuilt its shelf";
    EXPECT_NE(controller.shelf().first().toMap().value(QStringLiteral("key")).toString(), QStringLiteral("local-6"));

    tab->screen->setVisible(true);
    EXPECT_TRUE(controller.shown());
    EXPECT_EQ(changed.count(), 1);
    ASSERT_FALSE(controller.shelf().isEmpty());
    const QVariantMap first = controller.shelf().first().toMap();
    EXPECT_EQ(first.value(QStringLiteral("key")).toString(), QStringLiteral("local-6"));
    EXPECT_EQ(controller.shelfModel()->rowCount(), controller.shelf().size());
    QQuickItem *card = nullptr;
    EXPECT_TRUE(waitFor([&] { return bool(card = cardOf(tab->screen, "BookGridCard", QStringLiteral("local-6"))); }));
    // The title under a book's cover is as large as a novel's on the same shelf: 12 px, two lines in its block.
    const std::function<QQuickItem *(QQuickItem *)> titleIn = [&](QQuickItem *item) -> QQuickItem * {
        if (item->property("text").toString() == QStringLiteral("Glass Cities"))
            return item;
        for (QQuickItem *child : item->childItems())
            if (QQuickItem *found = titleIn(child))
                return found;
        return nullptr;
    };
    QQuickItem *title = card ? titleIn(card) : nullptr;
    ASSERT_TRUE(title);
    const QFont font = title->property("font").value<QFont>();
    EXPECT_EQ(font.pixelSize() > 0 ? double(font.pixelSize()) : font.pointSizeF() / 0.75, 12.0);
    tab.reset();
    BookStorage::setRootForTests(QString());
    ChapterStorage::setRootForTests(QString());
}

TEST_F(BooksTabViewTest, PlacesTheAccountsOtherBooksAmongItsOwn)
{
    useDataRoots();
    AppDatabase db(dataDir.filePath(QStringLiteral("shelf.sqlite")));
    HttpClient client;
    BookRepository repository(db, client);
    DatabaseCloser closer(db);
    BooksTabController::resetSessionForTests();
    seed(db);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    struct R {
        const char *key, *title, *author, *format, *origin, *url;
        qint64 addedAgo;
    } rows[] = {
        {"local-r1", "The Harbour Clock", "Ines Varga", "epub", "file", "", 50000},
        {"local-r2", "Letters from the Glass Coast", "", "pdf", "file", "", 60000},
        {"gutenberg-84", "Frankenstein", "Mary Shelley", "epub", "catalog", "https://www.gutenberg.org/ebooks/84", 70000},
        {"local-r4", "A Winter in Lisbon", "Tomas Reyes", "", "file", "", 80000},
    };
    for (const R &r : rows)
        runTask(db.execute(QStringLiteral("INSERT INTO remote_books (book_key, title, author, format, origin, source_url, added_at, "
                                          "client_updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                           {sqlText(QString::fromLatin1(r.key)), sqlText(QString::fromUtf8(r.title)), sqlText(QString::fromUtf8(r.author)),
                            sqlText(QString::fromLatin1(r.format)), sqlText(QString::fromLatin1(r.origin)), sqlText(QString::fromLatin1(r.url)),
                            sqlInt(now - r.addedAgo), sqlInt(now)}));
    runTask(db.execute(QStringLiteral("UPDATE remote_books SET file_size = 1572864 WHERE book_key = 'local-r2'")));
    FakeBookCloudService cloudService;
    cloudService.addCopy(QStringLiteral("local-r2"), "x");
    cloudService.addCopy(QStringLiteral("local-r4"), "x");
    cloudService.addCopy(QStringLiteral("gutenberg-84"), "x");
    hangDownloadOf(cloudService, QStringLiteral("local-r4"));
    SignedInBookCloud signedIn(cloudService, db);
    BookCloud &cloud = BookCloud::instance();
    cloud.watchRemoteBooks();
    ASSERT_TRUE(waitFor([&] { return cloud.remoteBooks().size() == 4 && cloud.listing().has_value(); }));
    scope.scope().set<BooksShelfState>(std::make_unique<BooksShelfState>(db, repository, BooksSort::instance()));

    QQuickWindow window;
    window.resize(420, 820);
    std::unique_ptr<QObject> object = createTab();
    ASSERT_TRUE(object);
    auto *screen = qobject_cast<QQuickItem *>(object.get());
    auto &controller = *object->property("controller").value<BooksTabController *>();
    ASSERT_TRUE(waitFor([&] { return controller.shelf().size() == 10; }));
    // Read books first, then the unread ones by their added time: the remote books (added after the unread own
    // ones) go before those.
    QStringList order;
    for (const QVariant &slot : controller.shelf())
        order << slot.toMap().value(QStringLiteral("key")).toString();
    EXPECT_EQ(order, (QStringList{"local-1", "local-2", "local-4", "local-6", "local-r1", "local-r2", "gutenberg-84", "local-r4",
                                  "local-3", "local-5"}));
    EXPECT_FALSE(controller.showEmpty());
    // A selection keeps the other device's books off the shelf, as every filter but the search does.
    controller.selection()->toggle(QStringLiteral("local-1"));
    EXPECT_EQ(controller.shelf().size(), 6);
    controller.selection()->clear();
    EXPECT_EQ(controller.shelf().size(), 10);

    // The pass that began at sign-in fetches the cloud's copies newest first: local-r2 (a corrupt copy, skipped),
    // then local-r4, whose download hangs. Once it is at local-r4, local-r2 is ready again.
    ASSERT_TRUE(waitFor([&] { return cloud.downloader().isDownloading(QStringLiteral("local-r4")); }));
    auto download = cloud.downloader().download(QStringLiteral("local-r4"));
    ASSERT_TRUE(waitFor([&] { return cloud.downloader().isDownloading(QStringLiteral("local-r4")); }));
    BookCloudViews &views = BookCloudViews::instance();
    // Each card by its book.
    const auto cardOf = [&](const char *key) {
        for (const QVariant &slot : controller.shelf())
            if (slot.toMap().value(QStringLiteral("key")).toString() == QLatin1String(key))
                return views.card(slot.toMap());
        return QVariantMap();
    };
    const auto stateOf = [&](const char *key) { return cardOf(key).value(QStringLiteral("state")).toString(); };
    EXPECT_EQ(stateOf("local-r1"), QStringLiteral("waiting"));
    EXPECT_EQ(stateOf("local-r2"), QStringLiteral("ready"));
    EXPECT_EQ(stateOf("gutenberg-84"), QStringLiteral("free")); // a free-catalogue book, whatever the cloud holds
    EXPECT_EQ(stateOf("local-r4"), QStringLiteral("downloading"));
    EXPECT_EQ(cardOf("local-r4").value(QStringLiteral("statusText")).toString(), QStringLiteral("Downloading…"));
    EXPECT_EQ(views.menuActions(QStringLiteral("local-r1")), (QStringList{"importFile", "remove"}));
    EXPECT_EQ(views.menuActions(QStringLiteral("local-r2")), (QStringList{"download", "importFile", "remove"}));

    // Any filter but the search keeps them off the shelf.
    controller.filters()->toggleFormat(QStringLiteral("epub"));
    ASSERT_TRUE(waitFor([&] { return controller.shelf().size() == 3; }));
    controller.filters()->clearFormats();
    ASSERT_TRUE(waitFor([&] { return controller.shelf().size() == 10; }));

    screen->setParentItem(window.contentItem());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, kPatienceMs));
    // A download without a known size spins its badge's ring while motion is allowed; with reduced motion asked
    // for (as in e-ink) the badge holds the still downloading icon instead.
    {
        controller.setViewMode(QStringLiteral("grid"));
        window.resize(1400, 820);
        screen->setSize(QSizeF(1400, 820));
        QQuickItem *downloading = nullptr;
        ASSERT_TRUE(waitFor([&] { return (downloading = findItemByName(screen, QStringLiteral("remote:local-r4"))); }));
        QQuickItem *badge = findItemByName(downloading, QStringLiteral("remoteBadge"));
        ASSERT_TRUE(badge);
        QQuickItem *spinner = findItemByName(badge, QStringLiteral("remoteBadgeSpinner"));
        QQuickItem *icon = findItemByName(badge, QStringLiteral("remoteBadgeIcon"));
        ASSERT_TRUE(spinner && icon);
        EXPECT_TRUE(spinner->isVisible());
        EXPECT_FALSE(icon->isVisible());
        UiSwitches::instance().setAnimationsDisabled(true);
        EXPECT_FALSE(spinner->isVisible());
        EXPECT_TRUE(icon->isVisible());
        EXPECT_EQ(icon->property("name").toString(), QStringLiteral("downloading"));
        settleForShot(150);
        saveShot(window, shotDirectory() + QStringLiteral("/books-remote-grid-reduced-motion.png"));
        UiSwitches::instance().setAnimationsDisabled(false);
        EXPECT_TRUE(spinner->isVisible());
        // The other states' badges, drawn with the outline glyph where the icon font has one.
        const struct
        {
            const char *key;
            const char *icon;
        } badges[] = {{"local-r1", "cloud_queue"}, {"local-r2", "cloud_download"}, {"gutenberg-84", "download"}};
        for (const auto &expected : badges) {
            QQuickItem *card = findItemByName(screen, QStringLiteral("remote:") + QLatin1String(expected.key));
            ASSERT_TRUE(card) << expected.key;
            QQuickItem *glyph = findItemByName(findItemByName(card, QStringLiteral("remoteBadge")), QStringLiteral("remoteBadgeIcon"));
            ASSERT_TRUE(glyph) << expected.key;
            EXPECT_EQ(glyph->property("name").toString(), QLatin1String(expected.icon)) << expected.key;
            // The waiting cloud is an outline in the icon font itself; the others need their outlined face.
            if (QLatin1String(expected.icon) != QLatin1String("cloud_queue")) {
                QQuickItem *outline = findItemByName(glyph, QStringLiteral("glyphOutlined"));
                EXPECT_TRUE(outline && outline->isVisible()) << expected.key << ": the badge's icon is outlined";
            }
        }
    }
    const QString outDir = shotDirectory();
    QObject *sheets = screen->findChild<QObject *>(QStringLiteral("remoteBookSheets"));
    ASSERT_TRUE(sheets);
    // The actions of a book ready in the cloud: the download row's cloud is drawn in its outlined face.
    {
        QVariantMap ready;
        for (const QVariant &slot : controller.shelf())
            if (slot.toMap().value(QStringLiteral("key")).toString() == QLatin1String("local-r2"))
                ready = slot.toMap();
        ASSERT_FALSE(ready.isEmpty());
        QMetaObject::invokeMethod(sheets, "showMenu", Q_ARG(QVariant, ready));
        QObject *shown = sheets->findChild<QObject *>(QStringLiteral("remoteBookSheet"));
        ASSERT_TRUE(shown);
        QQuickItem *downloadRow = nullptr;
        ASSERT_TRUE(waitFor([&] {
            auto *content = shown->property("contentItem").value<QQuickItem *>();
            downloadRow = content ? findItemByName(content, QStringLiteral("remoteAction_download")) : nullptr;
            return downloadRow && downloadRow->isVisible();
        }));
        QQuickItem *downloadGlyph = findItemByName(downloadRow, QStringLiteral("glyphOutlined"));
        EXPECT_TRUE(downloadGlyph && downloadGlyph->isVisible()) << "the download action's cloud is outlined";
        QMetaObject::invokeMethod(shown, "close");
        QTest::qWait(200);
    }
    for (const auto &[action, icon] : {std::pair{"download", "cloud_download"}, {"importFile", "file_open"}, {"remove", "delete_outline"}}) {
        QVariant glyph;
        ASSERT_TRUE(QMetaObject::invokeMethod(sheets, "iconOf", Q_RETURN_ARG(QVariant, glyph), Q_ARG(QVariant, QString::fromLatin1(action))));
        EXPECT_EQ(glyph.toString(), QLatin1String(icon)) << action;
    }
    for (const char *theme : {"dark", "light"}) {
        AppThemeModeNotifier::instance().setMode(QLatin1String(theme) == QLatin1String("dark") ? AppThemeModeNotifier::Dark : AppThemeModeNotifier::Light);
        QTest::qWait(400);
        for (int width : {420, 800, 1400}) {
            window.resize(width, 820);
            screen->setSize(QSizeF(width, 820));
            auto *flick = screen->findChild<QQuickItem *>(QStringLiteral("booksFlick"));
            const auto shot = [&](const QString &what, qreal contentY) {
                QTest::qWait(200);
                if (flick)
                    flick->setProperty("contentY", std::max<qreal>(0, std::min(contentY, flick->property("contentHeight").toReal() - flick->height())));
                QTest::qWait(150);
                saveShot(window, outDir + QStringLiteral("/books-remote-%1-%2-%3.png").arg(what).arg(width).arg(QLatin1String(theme)));
            };
            controller.setViewMode(QStringLiteral("list"));
            shot(QStringLiteral("list"), 420);
            if (flick)
                flick->setProperty("contentY", 0);
            controller.setViewMode(QStringLiteral("grid"));
            shot(QStringLiteral("grid"), width < 600 ? 560 : 0);
            if (flick)
                flick->setProperty("contentY", 0);
            QMetaObject::invokeMethod(sheets, "showMenu", Q_ARG(QVariant, controller.shelf().at(5)));
            shot(QStringLiteral("actions"), 0);
            QObject *sheet = sheets->findChild<QObject *>(QStringLiteral("remoteBookSheet"));
            ASSERT_TRUE(sheet);
            QMetaObject::invokeMethod(sheet, "close");
            QTest::qWait(200);
            QMetaObject::invokeMethod(sheets, "showNotReady", Q_ARG(QVariant, controller.shelf().at(4)));
            shot(QStringLiteral("not-ready"), 0);
            QMetaObject::invokeMethod(sheet, "close");
            QTest::qWait(200);
        }
    }
}

// Books of another device alone are a shelf, not the empty library: a search that matches none of them
// narrows that shelf to nothing and keeps its search field, never swapping it for the first-run view.
TEST_F(BooksTabViewTest, OnlyAnotherDevicesBooksAreNoEmptyShelfWhateverTheSearch)
{
    useDataRoots();
    ShownTab tab(dataDir.filePath(QStringLiteral("cloud-only.sqlite")));  // its own books: none
    AppDatabase &db = tab.db;
    BooksTabController::resetSessionForTests();
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    runTask(db.execute(QStringLiteral("INSERT INTO remote_books (book_key, title, author, format, origin, source_url, added_at, "
                                      "client_updated_at) VALUES ('local-c1', 'The Harbour Clock', 'Ines Varga', 'epub', "
                                      "'file', '', ?, ?)"),
                       {sqlInt(now - 5000), sqlInt(now)}));
    // Its copy's download never ends: the sign-in's download pass waits there, and the book stays the other
    // device's for the whole test.
    FakeBookCloudService cloudService;
    cloudService.addCopy(QStringLiteral("local-c1"), "x");
    hangDownloadOf(cloudService, QStringLiteral("local-c1"));
    SignedInBookCloud signedIn(cloudService, db);
    BookCloud &cloud = BookCloud::instance();
    cloud.watchRemoteBooks();
    ASSERT_TRUE(waitFor([&] { return cloud.remoteBooks().size() == 1 && cloud.listing().has_value(); }));
    ASSERT_TRUE(waitFor([&] { return cloud.downloader().isDownloading(QStringLiteral("local-c1")); }));
    scope.scope().set<BooksShelfState>(std::make_unique<BooksShelfState>(db, tab.repository, BooksSort::instance()));

    tab.object = createTab();
    ASSERT_TRUE(tab.object);
    auto &controller = *tab.object->property("controller").value<BooksTabController *>();
    ASSERT_TRUE(waitFor([&] { return !controller.loading() && controller.shelf().size() == 1; }));
    EXPECT_FALSE(controller.showEmpty());
    controller.setSearchQuery(QStringLiteral("lighthouse"));
    ASSERT_TRUE(waitFor([&] { return controller.shelf().isEmpty(); }));
    EXPECT_FALSE(controller.showEmpty()) << "the search plays no part in whether the shelf is empty";
    controller.setSearchQuery(QString());
    EXPECT_TRUE(waitFor([&] { return controller.shelf().size() == 1; }));
    tab.object.reset();  // before the account it shows
}

TEST_F(BooksTabViewTest, RendersTheStatusShelf)
{
    QDir(dataDir.path()).mkpath(QStringLiteral("books"));
    BookStorage::setRootForTests(dataDir.filePath(QStringLiteral("books")));
    AppDatabase db(dataDir.filePath(QStringLiteral("status.sqlite")));
    HttpClient client;
    BookRepository repository(db, client);
    DatabaseCloser closer(db);
    seed(db);
    runTask(db.execute(QStringLiteral("UPDATE user_books SET reading_status = 'finished' WHERE book_key IN ('local-2', 'local-6')")));
    scope.scope().set<BooksShelfState>(std::make_unique<BooksShelfState>(db, repository, BooksSort::instance()));
    const QString outDir = shotDirectory();

    QQuickWindow window;
    window.resize(420, 820);
    QQmlComponent component(engine.get());
    component.setData("import QtQuick\nimport Velmora.Books\nBookStatusShelfScreen { args: ({ status: \"finished\" }); canGoBack: true }",
                      QUrl(QStringLiteral("qrc:/test/Status.qml")));
    std::unique_ptr<QObject> object(component.create());
    ASSERT_TRUE(object) << component.errorString().toStdString();
    auto &controller = *object->property("controller").value<BooksTabController *>();
    ASSERT_TRUE(waitFor([&] { return !controller.loading() && controller.books().size() == 2; }));
    EXPECT_EQ(controller.statusTitle(), QStringLiteral("Finished"));
    EXPECT_FALSE(controller.hasFeatured());
    auto *screen = qobject_cast<QQuickItem *>(object.get());
    screen->setParentItem(window.contentItem());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, kPatienceMs));
    shootEveryLayout(window, screen, outDir + QStringLiteral("/status-shelf-%1-%2.png"));
    // A pushed page: the header names the status and leads back; the status's mark heads the grid.
    EXPECT_EQ(screen->property("title").toString(), QStringLiteral("Finished"));
    auto *back = screen->findChild<QQuickItem *>(QStringLiteral("scaffoldBack"));
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->isVisible());
    auto *mark = screen->findChild<QQuickItem *>(QStringLiteral("statusShelfMark"));
    ASSERT_TRUE(mark);
    EXPECT_EQ(mark->property("statusKey").toString(), QStringLiteral("finished"));
    auto *grid = screen->findChild<QQuickItem *>(QStringLiteral("statusShelfGrid"));
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->property("rowSpacing").toReal(), 16);
    EXPECT_EQ(grid->property("columnSpacing").toReal(), 12);
    ASSERT_GT(grid->width(), 600) << "laid out wide by the last shot";
    QQuickItem *card = nullptr;
    for (QQuickItem *child : grid->childItems())
        if (child->isVisible() && child->width() > 0)
            card = child;
    ASSERT_TRUE(card);
    expectCoverGridLayout(grid, card);
    // The sheet's result: statuses, then sort, then formats.
    controller.filters()->applySortSheet(QStringLiteral("titleAZ"), {}, {QStringLiteral("none")});
    ASSERT_TRUE(waitFor([&] { return controller.filters()->sortKey() == QStringLiteral("titleAZ") && controller.filters()->hiddenStatuses() == QStringList{QStringLiteral("none")}; }));
    controller.filters()->applySortSheet(QStringLiteral("lastRead"), {}, {});
    controller.setOnlyStatus(QStringLiteral(" finished"));
    EXPECT_EQ(controller.statusTitle(), QStringLiteral("No status"));
    EXPECT_TRUE(controller.books().isEmpty());
    controller.setOnlyStatus(QStringLiteral("none"));
    EXPECT_TRUE(waitFor([&] { return controller.books().size() == 4; }));
    screen->setParentItem(nullptr);
    object.reset();
    BookStorage::setRootForTests(QString());
}

TEST_F(BooksTabViewTest, RendersTheBookPageInOneAndTwoPanes)
{
    QDir(dataDir.path()).mkpath(QStringLiteral("books"));
    BookStorage::setRootForTests(dataDir.filePath(QStringLiteral("books")));
    AppDatabase db(dataDir.filePath(QStringLiteral("page.sqlite")));
    runTask(db.execute(QStringLiteral(
        "INSERT INTO user_books (book_key, title, author, format, section_count, source, created_at, last_read_at, "
        "custom_synopsis, custom_tags) VALUES ('local-1', 'The Lantern Keeper', 'Mira Sol', 'epub', 20, 'local', 0, 0, ?, ?)"),
        {sqlText(QStringLiteral("A keeper of the last lighthouse on a drowned coast counts the ships that never come. "
                                "When one does, it carries a letter addressed to her, written in her own hand, dated "
                                "forty years from now. What follows is a slow, luminous story about time, tides and "
                                "the people we keep waiting for, told across one long winter.")),
         sqlText(QStringLiteral("[\"fantasy\",\"sea\",\"lighthouse\",\"letters\",\"winter\",\"time\",\"tides\","
                                "\"waiting\",\"ninth\"]"))}));
    runTask(db.execute(QStringLiteral("INSERT INTO book_progresses (book_key, section_idx, scroll_pct, updated_at) "
                                      "VALUES ('local-1', 3, 0.5, 0)")));
    for (int i = 0; i < 20; ++i)
        runTask(db.execute(QStringLiteral("INSERT INTO book_sections (book_key, section_idx, title, content_path, "
                                          "is_downloaded, cached_at) VALUES ('local-1', ?, ?, 'x', 1, 0)"),
                           {sqlInt(i), sqlText(QStringLiteral("Chapter %1: The Tide Turns").arg(i + 1))}));
    const QString outDir = shotDirectory();

    const std::unique_ptr<ShownPage> page = showPage(db, QStringLiteral("local-1"));
    ASSERT_TRUE(page);
    QQuickWindow &window = page->window;
    QQuickItem *screen = page->screen;
    BookDetailController &controller = page->controller;
    EXPECT_EQ(controller.book().value(QStringLiteral("progressLine")).toString(), QStringLiteral("18% · section 4 of 20"));
    EXPECT_EQ(controller.book().value(QStringLiteral("actionLabel")).toString(), QStringLiteral("Continue reading"));
    // The page stays in the stack while Settings changes the language: its lines follow at once.
    CurrentLocalizations::instance().setChosenLanguage(QStringLiteral("ru"));
    EXPECT_EQ(controller.book().value(QStringLiteral("actionLabel")).toString(),
              AppLocalizationsQml::text(QStringLiteral("booksDetailContinue"), {}));
    EXPECT_EQ(controller.book().value(QStringLiteral("progressLine")).toString(),
              AppLocalizationsQml::text(QStringLiteral("booksDetailProgress"), {18, 4, 20}));
    CurrentLocalizations::instance().setChosenLanguage(QStringLiteral("en"));
    EXPECT_EQ(controller.book().value(QStringLiteral("actionLabel")).toString(), QStringLiteral("Continue reading"));
    EXPECT_EQ(controller.readerRoute(7), QStringLiteral("/book/local-1?idx=7"));
    EXPECT_TRUE(controller.showSectionSearch());
    EXPECT_EQ(controller.sections().value(3).toMap().value(QStringLiteral("current")).toBool(), true);
    controller.toggleSearch();
    controller.setQuery(QStringLiteral("  CHAPTER 1"));
    EXPECT_EQ(controller.sections().size(), 11);  // 1 and 10 to 19
    EXPECT_EQ(controller.book().value(QStringLiteral("sectionCount")).toInt(), 20)
        << "the story so far and the in-book search take the whole book, not the sections the search lists";
    // A query nothing matches says so, 32 from the sides and 40 above and below.
    controller.setQuery(QStringLiteral("no such section"));
    EXPECT_TRUE(controller.sections().isEmpty());
    {
        QQuickItem *message = nullptr;
        ASSERT_TRUE(waitFor([&] {
            for (QQuickItem *m : screen->findChildren<QQuickItem *>(QStringLiteral("bookDetailNoMatch")))
                if (m->isVisible())
                    message = m;
            return message != nullptr;
        }));
        EXPECT_EQ(message->property("text").toString(), QStringLiteral("No section matches that."));
        QQuickItem *column = message->parentItem();
        ASSERT_TRUE(column);
        waitFor([&] { return message->x() > 0; }); // the column lays the message out in its next polish
        EXPECT_DOUBLE_EQ(message->x(), 32);
        EXPECT_DOUBLE_EQ(column->width() - message->x() - message->width(), 32);
        EXPECT_DOUBLE_EQ(column->height() - message->y() - message->height(), 40);
    }
    controller.toggleSearch();
    EXPECT_EQ(controller.sections().size(), 20);

    // The header's status button asks for the book's status; the primary button reads as the catalogue writes it.
    auto *statusButton = screen->findChild<QQuickItem *>(QStringLiteral("bookDetailStatusButton"));
    ASSERT_TRUE(statusButton);
    ASSERT_TRUE(waitFor([&] { return statusButton->isVisible() && statusButton->width() > 0; }));
    QMetaObject::invokeMethod(statusButton, "clicked");
    auto *sheets = screen->findChild<QObject *>(QStringLiteral("bookDetailSheets"));
    ASSERT_TRUE(sheets);
    EXPECT_TRUE(waitFor([&] {
        auto *item = sheets->property("item").value<QObject *>();
        auto *picker = item ? item->property("status").value<QObject *>() : nullptr;
        return picker && picker->property("opened").toBool();
    })) << "the status picker opens";
    auto *bar = screen->findChild<QQuickItem *>(QStringLiteral("bookDetailActionBar"));
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->property("label").toString(), QStringLiteral("Continue reading"));
    auto *sidePane = screen->findChild<QQuickItem *>(QStringLiteral("bookDetailSidePane"));
    ASSERT_TRUE(sidePane);
    auto *mainPane = screen->findChild<QQuickItem *>(QStringLiteral("bookDetailMainPane"));
    ASSERT_TRUE(mainPane);
    QTest::keyClick(&window, Qt::Key_Escape);
    QTest::qWait(300);

    for (const char *theme : {"dark", "light"}) {
        AppThemeModeNotifier::instance().setMode(QLatin1String(theme) == QLatin1String("dark")
                                                     ? AppThemeModeNotifier::Dark
                                                     : AppThemeModeNotifier::Light);
        QTest::qWait(400);
        for (const QSize size : {QSize(420, 820), QSize(800, 820), QSize(1400, 820)}) {
            window.resize(size);
            screen->setSize(size);
            QTest::qWait(150);
            saveShot(window, outDir + QStringLiteral("/book-page-%1-%2.png").arg(size.width()).arg(QLatin1String(theme)));
            // The header's tags: the first eight, 6 apart, 4 between their lines, 10 above the title.
            {
                QList<QRectF> chips;
                for (QQuickItem *flow : screen->findChildren<QQuickItem *>(QStringLiteral("bookDetailTags"))) {
                    if (!flow->isVisible())
                        continue;
                    // A repeater's chips are the flow's visual children, not its object children.
                    for (QQuickItem *slot : flow->childItems())
                        for (QQuickItem *chip : slot->childItems())
                            if (chip->objectName() == QLatin1String("bookDetailTag"))
                                chips << chip->mapRectToItem(screen, QRectF(0, 0, chip->width(), chip->height()));
                }
                std::sort(chips.begin(), chips.end(), [](const QRectF &a, const QRectF &b) {
                    return a.top() != b.top() ? a.top() < b.top() : a.left() < b.left();
                });
                ASSERT_EQ(chips.size(), 8) << size.width();
                bool wrapped = false;
                for (int i = 1; i < chips.size(); ++i) {
                    if (chips[i].top() == chips[i - 1].top())
                        EXPECT_DOUBLE_EQ(chips[i].left() - chips[i - 1].right(), 6) << size.width() << " chip " << i;
                    else {
                        wrapped = true;
                        EXPECT_DOUBLE_EQ(chips[i].top() - chips[i - 1].bottom(), 4) << size.width() << " chip " << i;
                    }
                }
                if (size.width() == 420)
                    EXPECT_TRUE(wrapped) << "eight tags take two lines in a narrow window";
                QQuickItem *title = nullptr;
                for (QQuickItem *t : screen->findChildren<QQuickItem *>(QStringLiteral("bookDetailTitle")))
                    if (t->isVisible())
                        title = t;
                ASSERT_TRUE(title);
                EXPECT_DOUBLE_EQ(title->mapRectToItem(screen, QRectF(0, 0, 1, 1)).top() - chips.last().bottom(), 10)
                    << size.width();
            }
            // The page's top stays in view while the header changes height (narrower, wider, the synopsis
            // opened and closed), as a page's would.
            EXPECT_EQ(screen->property("pageOffset").toReal(), 0) << size.width();
            // The action bar spans the page in one pane; in two it lines up under the contents on the right,
            // beside the header's pane of the layout's width on the left (0.48 of the page, at most 460).
            const QRectF barRect = bar->mapRectToItem(screen, QRectF(0, 0, bar->width(), bar->height()));
            EXPECT_DOUBLE_EQ(barRect.bottom(), size.height()) << size.width();
            EXPECT_DOUBLE_EQ(barRect.right(), size.width()) << size.width();
            if (screen->property("twoPanes").toBool()) {
                const QRectF headerRect = mainPane->mapRectToItem(screen, QRectF(0, 0, mainPane->width(), mainPane->height()));
                EXPECT_DOUBLE_EQ(headerRect.left(), 0) << size.width();
                EXPECT_DOUBLE_EQ(headerRect.width(), 460) << size.width();
                const QRectF paneRect = sidePane->mapRectToItem(screen, QRectF(0, 0, sidePane->width(), sidePane->height()));
                EXPECT_GT(paneRect.width(), 460) << size.width();
                EXPECT_DOUBLE_EQ(paneRect.right(), size.width()) << size.width();
                auto *paneFooter = sidePane->property("footerItem").value<QQuickItem *>();
                ASSERT_TRUE(paneFooter);
                EXPECT_DOUBLE_EQ(paneFooter->height(), 80) << "the contents end clear of the action bar, no further";
                auto *paneHeader = mainPane->findChild<QQuickItem *>(QStringLiteral("bookDetailPaneHeader"));
                ASSERT_TRUE(paneHeader);
                EXPECT_DOUBLE_EQ(mainPane->property("contentHeight").toReal(), 64 + paneHeader->implicitHeight() + 80)
                    << "the header's pane has the same bands above and below as the page in one pane";
                EXPECT_DOUBLE_EQ(barRect.left(), paneRect.left()) << size.width();
                EXPECT_DOUBLE_EQ(barRect.width(), paneRect.width()) << size.width();
            } else {
                EXPECT_DOUBLE_EQ(barRect.left(), 0) << size.width();
            }
            if (!screen->property("twoPanes").toBool()) {
                for (bool expanded : {true, false}) {
                    screen->setProperty("synopsisExpanded", expanded);
                    QTest::qWait(100);
                    EXPECT_EQ(screen->property("pageOffset").toReal(), 0) << size.width() << " expanded " << expanded;
                }
            }
            if (size.width() == 800)
                continue;
            // Its more-actions menu (no "Select" on the page).
            QMetaObject::invokeMethod(screen, "openMore");
            QTest::qWait(300);
            saveShot(window, outDir + QStringLiteral("/book-page-menu-%1-%2.png").arg(size.width()).arg(QLatin1String(theme)));
            auto *menu = screen->findChild<QObject *>(QStringLiteral("bookDetailMenu"));
            ASSERT_TRUE(menu);
            QMetaObject::invokeMethod(menu, "close");
            QTest::qWait(200);
        }
    }
    BookStorage::setRootForTests(QString());
}

// The contents search takes the keyboard when it opens and keeps it while the list narrows with every key; its
// close icon empties it, then closes the search, and the next opening starts empty.
TEST_F(BooksTabViewTest, TheContentsSearchKeepsTheKeyboardWhileTheListNarrows)
{
    AppDatabase db(dataDir.filePath(QStringLiteral("search.sqlite")));
    runTask(db.execute(QStringLiteral("INSERT INTO user_books (book_key, title, author, format, section_count, source, "
                                      "created_at) VALUES ('find-1', 'The Long Tide', 'Mira Sol', 'epub', 20, 'local', 0)")));
    runTask(db.run([](SqlConnection &c) {
        for (int i = 0; i < 20; ++i)
            c.execute(QStringLiteral("INSERT INTO book_sections (book_key, section_idx, title, content_path, "
                                     "is_downloaded, cached_at) VALUES ('find-1', ?, ?, 'x', 1, 0)"),
                      {sqlInt(i), sqlText(i == 0 ? QStringLiteral("Title Page") : QStringLiteral("Part %1 Title").arg(i))});
    }));
    const std::unique_ptr<ShownPage> page = showPage(db, QStringLiteral("find-1"));
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitFor([&] { return page->controller.sections().size() == 20; }));
    page->window.requestActivate();
    // The search box shown, and its text input (which holds the keyboard).
    const auto openField = [&]() -> std::pair<QQuickItem *, QQuickItem *> {
        QQuickItem *box = nullptr;
        waitFor([&] {
            for (QQuickItem *item : page->screen->findChildren<QQuickItem *>(QStringLiteral("bookDetailSectionSearch")))
                if (item->isVisible())
                    box = item;
            return box != nullptr;
        });
        QQuickItem *input = nullptr;
        if (box)
            for (QQuickItem *item : box->findChildren<QQuickItem *>())
                if (item->inherits("QQuickTextInput"))
                    input = item;
        return {box, input};
    };
    page->controller.toggleSearch();
    auto [field, input] = openField();
    ASSERT_TRUE(field && input);
    ASSERT_TRUE(waitFor([&] { return input->hasActiveFocus(); })) << "the box takes the keyboard when it opens";
    for (const char c : QByteArray(" PART 1"))
        QTest::keyClick(&page->window, c);
    EXPECT_EQ(field->property("text").toString(), QStringLiteral(" PART 1"));
    EXPECT_TRUE(input->hasActiveFocus());
    // Part 1 and Part 10 to 19.
    EXPECT_EQ(page->controller.sections().size(), 11);

    // The close icon: the first tap empties the box (every row again), the second closes the search.
    QMetaObject::invokeMethod(field, "closeTapped");
    EXPECT_TRUE(page->controller.searching());
    EXPECT_EQ(page->controller.sections().size(), 20);
    QMetaObject::invokeMethod(field, "closeTapped");
    ASSERT_TRUE(waitFor([&] { return !page->controller.searching(); }));

    // Closed from the header's button with text in it, the next opening starts from the empty query.
    page->controller.toggleSearch();
    std::tie(field, input) = openField();
    ASSERT_TRUE(field && input);
    ASSERT_TRUE(waitFor([&] { return input->hasActiveFocus(); }));
    QTest::keyClick(&page->window, 'x');
    EXPECT_EQ(page->controller.sections().size(), 0);
    page->controller.toggleSearch();
    page->controller.toggleSearch();
    std::tie(field, input) = openField();
    ASSERT_TRUE(field);
    EXPECT_EQ(field->property("text").toString(), QString());
    EXPECT_EQ(page->controller.sections().size(), 20);
}

// A long book opens with only the rows in view made; scrolling makes the rest as they come, and the title
// capsule, shown once the header is gone, takes the page back to its top.
TEST_F(BooksTabViewTest, TheBookPageMakesOnlyTheSectionRowsInView)
{
    QDir(dataDir.path()).mkpath(QStringLiteral("books"));
    BookStorage::setRootForTests(dataDir.filePath(QStringLiteral("books")));
    AppDatabase db(dataDir.filePath(QStringLiteral("long.sqlite")));
    constexpr int kSections = 320;
    runTask(db.execute(QStringLiteral(
        "INSERT INTO user_books (book_key, title, author, format, section_count, source, created_at) "
        "VALUES ('long-1', 'The Long Tide', 'Mira Sol', 'epub', %1, 'local', 0)").arg(kSections)));
    runTask(db.run([](SqlConnection &c) {
        for (int i = 0; i < kSections; ++i)
            c.execute(QStringLiteral("INSERT INTO book_sections (book_key, section_idx, title, content_path, "
                                     "is_downloaded, cached_at) VALUES ('long-1', ?, ?, 'x', 1, 0)"),
                      {sqlInt(i), sqlText(i < 150 ? QStringLiteral("Section %1: a title long enough to take two lines "
                                                                   "of the narrow window").arg(i + 1)
                                                  : QStringLiteral("Section %1").arg(i + 1))});
    }));

    const std::unique_ptr<ShownPage> page = showPage(db, QStringLiteral("long-1"));
    ASSERT_TRUE(page);
    QQuickWindow &window = page->window;
    QQuickItem *screen = page->screen;
    ASSERT_TRUE(waitFor([&] { return page->controller.sections().size() == kSections; }));

    auto *list = screen->findChild<QQuickItem *>(QStringLiteral("bookDetailList"));
    ASSERT_TRUE(list);
    // The rows made: the list's visual children of that name (a view's rows are not its QObject children).
    auto *content = list->property("contentItem").value<QQuickItem *>();
    ASSERT_TRUE(content);
    const auto rows = [&] {
        QList<QQuickItem *> out;
        for (QQuickItem *child : content->childItems())
            if (child->objectName() == QLatin1String("bookSectionRow") && child->isVisible())
                out << child;
        return out;
    };
    ASSERT_TRUE(waitFor([&] { return !rows().isEmpty(); }));
    EXPECT_LT(rows().size(), 40) << "only the rows near the window are made";

    QMetaObject::invokeMethod(list, "positionViewAtEnd");
    const auto madeLast = [&] {
        for (QQuickItem *row : rows()) {
            if (row->property("modelData").toMap().value(QStringLiteral("index")).toInt() == kSections - 1)
                return true;
        }
        return false;
    };
    ASSERT_TRUE(waitFor(madeLast)) << "scrolling to the end makes the last row";
    // Under the last row the page leaves the action bar's height and no more.
    auto *footer = list->property("footerItem").value<QQuickItem *>();
    ASSERT_TRUE(footer);
    EXPECT_DOUBLE_EQ(footer->height(), 80);
    EXPECT_LT(rows().size(), 60) << "rows scrolled away are let go";

    // The page's chrome is the detail pages' shared one: glass buttons, and the backdrop that fades in once the
    // page has scrolled.
    auto *chrome = screen->findChild<QQuickItem *>(QStringLiteral("bookDetailChrome"));
    ASSERT_TRUE(chrome);
    QObject *chromeScroll = chrome->property("scroll").value<QObject *>();
    ASSERT_TRUE(chromeScroll);
    EXPECT_DOUBLE_EQ(chromeScroll->property("titleTuckAt").toDouble(), 200);
    EXPECT_TRUE(waitFor([&] { return chromeScroll->property("scrolled").toBool(); }));
    auto *more = screen->findChild<QQuickItem *>(QStringLiteral("bookDetailMore"));
    ASSERT_TRUE(more);
    EXPECT_TRUE(QString::fromLatin1(more->metaObject()->className()).startsWith(QLatin1String("GlassIconButton")))
        << more->metaObject()->className();

    auto *capsule = screen->findChild<QQuickItem *>(QStringLiteral("bookDetailCapsule"));
    ASSERT_TRUE(capsule);
    // Each glass surface of the chrome frosts the page scrolling under it: it is given the page's content (which
    // holds the list, never the chrome itself) to blur.
    for (QQuickItem *button : {more, capsule}) {
        QQuickItem *surface = nullptr;
        for (QQuickItem *child : button->childItems())
            if (QString::fromLatin1(child->metaObject()->className()).startsWith(QLatin1String("GlassSurface")))
                surface = child;
        ASSERT_TRUE(surface);
        auto *backdrop = surface->property("backdrop").value<QQuickItem *>();
        ASSERT_TRUE(backdrop) << qPrintable(button->objectName());
        EXPECT_TRUE(backdrop->isAncestorOf(list));
        EXPECT_FALSE(backdrop->isAncestorOf(chrome));
    }
    ASSERT_TRUE(waitFor([&] { return capsule->isVisible(); })) << "the capsule shows once the header is gone";
    QTest::mouseClick(&window, Qt::LeftButton, {}, capsule->mapToScene(QPointF(capsule->width() / 2, 20)).toPoint());
    // The first rows are taller than those in view at the end, so the list's first guess of its top is short.
    EXPECT_TRUE(waitFor([&] {
        return list->property("atYBeginning").toBool()
               && qAbs(list->property("contentY").toReal() - list->property("originY").toReal()) < 0.5;
    })) << "a tap on the capsule goes back to the top";
    EXPECT_TRUE(waitFor([&] {
        for (QQuickItem *row : rows())
            if (row->property("modelData").toMap().value(QStringLiteral("index")).toInt() == 0)
                return true;
        return false;
    })) << "the first section is in view again";
    EXPECT_TRUE(waitFor([&] { return !capsule->isVisible(); }));
    BookStorage::setRootForTests(QString());
}

} // namespace

namespace {

// A release the test gives an import that waits for it.
class Gate : public QObject
{
    Q_OBJECT
signals:
    void opened();
};

// Parameters, not captures: the coroutine outlives the lambda that starts it.
QCoro::Task<Book> importAfterGate(Gate *gate, AppDatabase *db, QString key, ImportOnProgress onProgress)
{
    onProgress(0.42);
    auto opening = signalWithin(gate, &Gate::opened, std::chrono::seconds(60));
    co_await opening;
    const QString sql = QStringLiteral("INSERT INTO user_books (book_key, title, author, format, section_count, source, "
                                       "created_at) VALUES (?, 'The Lantern Keeper', 'Mira Sol', 'epub', 12, 'local', 0)");
    const QList<SqlValue> params{sqlText(key)};
    auto storing = db->execute(sql, params);
    co_await storing;
    Book book;
    book.bookKey = key;
    book.title = QStringLiteral("The Lantern Keeper");
    co_return book;
}

} // namespace

// The tab's own ways in: the header's add button and the empty shelf's two actions open the import sheet and
// the free sources; an import running on an empty shelf shows its card (not the empty view, not "no matches"),
// and once the book is stored the shelf shows it.
TEST_F(BooksTabViewTest, AComicPageListsItsChapterMarks)
{
    QDir(dataDir.path()).mkpath(QStringLiteral("books"));
    BookStorage::setRootForTests(dataDir.filePath(QStringLiteral("books")));
    AppDatabase db(dataDir.filePath(QStringLiteral("comic.sqlite")));
    DatabaseCloser closer(db);
    runTask(db.execute(QStringLiteral("INSERT INTO user_books (book_key, title, format, section_count, source, created_at, "
                                      "last_read_at) VALUES ('local-c', 'Harbour', 'cbz', 30, 'local', 0, 0)")));
    runTask(db.execute(QStringLiteral("INSERT INTO book_progresses (book_key, section_idx, scroll_pct, updated_at) "
                                      "VALUES ('local-c', 12, 0, 0)")));
    ComicManifest manifest;
    for (int i = 0; i < 30; ++i)
        manifest.pages.append(QStringLiteral("local-c/pages/%1.png").arg(i));
    manifest.chapters = {{"Arrival", 0}, {"Night Market", 10}};
    runTask(manifest.save(QStringLiteral("local-c")));
    BookDetailController controller;
    // The contents spin while the marks are read, and stop once they are known.
    // While the marks are read the comic is not yet one without marks: a wide window keeps its two panes.
    bool spun = false, onePaneWhileLoading = false;
    QObject::connect(&controller, &BookDetailController::changed, &controller, [&] {
        const bool loading = controller.contentsLoading() && controller.sections().isEmpty();
        spun = spun || loading;
        if (loading && controller.found())
            onePaneWhileLoading = onePaneWhileLoading
                || !controller.layoutFor(900, 1400, 900).value(QStringLiteral("twoPanes")).toBool();
    });
    controller.setDatabase(&db);
    controller.setBookKey(QStringLiteral("local-c"));
    ASSERT_TRUE(waitFor([&] { return controller.sections().size() == 2; }));
    EXPECT_TRUE(spun);
    EXPECT_FALSE(onePaneWhileLoading);
    EXPECT_FALSE(controller.contentsLoading());
    const QVariantMap second = controller.sections().value(1).toMap();
    EXPECT_EQ(second.value(QStringLiteral("title")).toString(), QStringLiteral("Night Market"));
    EXPECT_EQ(second.value(QStringLiteral("index")).toInt(), 10);  // opens the reader at the chapter's first page
    EXPECT_TRUE(second.value(QStringLiteral("current")).toBool());
    EXPECT_EQ(controller.readerRoute(10), QStringLiteral("/book/local-c?idx=10"));
    EXPECT_TRUE(controller.layoutFor(900, 1400, 900).value(QStringLiteral("twoPanes")).toBool());
    // The contents search narrows a comic's marks as it narrows a book's sections.
    controller.setQuery(QStringLiteral("  NIGHT "));
    ASSERT_EQ(controller.sections().size(), 1);
    EXPECT_EQ(controller.sections().value(0).toMap().value(QStringLiteral("title")).toString(), QStringLiteral("Night Market"));
    EXPECT_TRUE(controller.sections().value(0).toMap().value(QStringLiteral("current")).toBool());
    controller.setQuery(QStringLiteral("zzz"));
    EXPECT_TRUE(controller.sections().isEmpty());
    controller.setQuery(QString());
    EXPECT_EQ(controller.sections().size(), 2);

    // On the tab, the comic in progress counts pages, not sections.
    HttpClient client;
    BookRepository repository(db, client);
    BooksTabController::resetSessionForTests();
    scope.scope().set<BooksShelfState>(std::make_unique<BooksShelfState>(db, repository, BooksSort::instance()));
    BooksTabController tab;
    tab.setState(&BooksShelfState::instance());
    ASSERT_TRUE(waitFor([&] { return !tab.loading() && tab.hasFeatured(); }));
    EXPECT_EQ(tab.featured().value(QStringLiteral("sectionLine")).toString(), QStringLiteral("PAGE 13 / 30"));
    BookStorage::setRootForTests(QString());
}

// The tab in a window over a database of its own, its import cards fed by a queue of their own.
class BooksTabImportsTest : public BooksTabViewTest
{
protected:
    void open(const QString &dbName)
    {
        useDataRoots();
        database = std::make_unique<AppDatabase>(dataDir.filePath(dbName));
        repository = std::make_unique<BookRepository>(*database, client);
        BooksTabController::resetSessionForTests();
        scope.scope().set<BooksShelfState>(std::make_unique<BooksShelfState>(*database, *repository, BooksSort::instance()));
        importer = std::make_unique<LocalBookImporter>(*database);
        scope.scope().set<LocalImportQueue>(std::make_unique<LocalImportQueue>(*importer));
        closer = std::make_unique<DatabaseCloser>(*database);
        window.resize(420, 820);
        object = createTab();
        ASSERT_TRUE(object);
        screen = qobject_cast<QQuickItem *>(object.get());
        controller = object->property("controller").value<BooksTabController *>();
        ASSERT_TRUE(waitFor([&] { return !controller->loading(); }));
        // The application's database service is not open here.
        controller->setImportSources(nullptr, &LocalImportQueue::instance());
        screen->setParentItem(window.contentItem());
        screen->setSize(QSizeF(420, 820));
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, kPatienceMs));
    }

    void TearDown() override
    {
        if (screen)
            screen->setParentItem(nullptr);
        object.reset();
        closer.reset();
        BookStorage::setRootForTests(QString());
        ChapterStorage::setRootForTests(QString());
        BooksTabViewTest::TearDown();
    }

    std::unique_ptr<AppDatabase> database;
    HttpClient client;
    std::unique_ptr<BookRepository> repository;
    std::unique_ptr<LocalBookImporter> importer;
    std::unique_ptr<DatabaseCloser> closer;
    QQuickWindow window;
    std::unique_ptr<QObject> object;
    QQuickItem *screen = nullptr;
    BooksTabController *controller = nullptr;
};

// Something shared before the onboarding is done waits for it, and runs once it is done.
TEST_F(BooksTabImportsTest, ContentSharedBeforeTheOnboardingRunsOnceItIsDone)
{
    open(QStringLiteral("parked.sqlite"));
    OnboardingStatus::instance().setRow(false);
    LogCapture log;
    SharedContent words;
    words.text = QStringLiteral("moonlit harbour");
    BookIntakeHub::instance().shares().handle(words);
    QCoreApplication::processEvents();
    EXPECT_FALSE(log.contains(QStringLiteral("ShareSearch"))) << "parked while the onboarding runs";
    OnboardingStatus::instance().setRow(true);
    EXPECT_TRUE(waitFor([&] { return log.contains(QStringLiteral("ShareSearch")); }));
}

TEST_F(BooksTabImportsTest, OffersImportsAndShowsThemRunning)
{
    ASSERT_NO_FATAL_FAILURE(open(QStringLiteral("imports.sqlite")));
    AppDatabase &db = *database;
    LocalImportQueue &queue = LocalImportQueue::instance();
    const QString outDir = shotDirectory();

    auto item = [&](const char *name) { return screen->findChild<QQuickItem *>(QLatin1String(name)); };
    auto click = [&](QQuickItem *target) {
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(&window, Qt::LeftButton, {}, centre.toPoint());
    };
    QSignalSpy sheetAsked(&BookIntakeHub::instance(), &BookIntakeHub::importSheetRequested);
    QSignalSpy sourcesAsked(&BookIntakeHub::instance(), &BookIntakeHub::freeSourcesSheetRequested);
    auto shots = [&](const QString &what) {
        shootEveryLayout(window, screen, outDir + QStringLiteral("/books-") + what + QStringLiteral("-%1-%2.png"));
    };

    // Empty: both actions and the header's button.
    ASSERT_TRUE(controller->showEmpty());
    ASSERT_TRUE(item("booksEmptyAdd") && item("booksEmptyBrowseFree") && item("libraryToolbarAdd"));
    EXPECT_TRUE(shownOnScreen(item("booksEmptyAdd")));
    // Its counter, the two-line title and the drawing of a shelf with an empty slot above the description.
    ASSERT_TRUE(item("booksEmptyCounter") && item("booksEmptyTitle") && item("booksEmptyShelf"));
    EXPECT_EQ(item("booksEmptyCounter")->property("text").toString(), QStringLiteral("IMPORTS · 0 books"));
    const QString emptyTitle = item("booksEmptyTitle")->property("text").toString();
    EXPECT_TRUE(emptyTitle.startsWith(QStringLiteral("<span>Bring your</span><br><i>"))
                && emptyTitle.contains(QStringLiteral("<span>own books</span></font></i>")))
        << emptyTitle.toStdString();
    EXPECT_TRUE(shownOnScreen(item("booksEmptyShelf")));
    EXPECT_EQ(item("booksEmptyShelf")->width(), 200);
    EXPECT_EQ(item("booksEmptyShelf")->height(), 150);
    click(item("booksEmptyAdd"));
    click(item("booksEmptyBrowseFree"));
    click(item("libraryToolbarAdd"));
    EXPECT_EQ(sheetAsked.count(), 2);
    // The button's tooltip names the key that does the same: the message, two spaces, the first chord.
    QObject *addTip = screen->findChild<QObject *>(QStringLiteral("booksAddBookTip"));
    ASSERT_TRUE(addTip);
    EXPECT_EQ(addTip->property("text").toString(), QStringLiteral("Add a book  Ctrl+O"));
    ASSERT_EQ(sourcesAsked.count(), 1);
    EXPECT_EQ(sourcesAsked.first().first().toInt(), 0);
    shots(QStringLiteral("empty-actions"));

    // An import running on the empty shelf: its card, neither the empty view nor "no matches".
    Gate gate;
    const QString key = QStringLiteral("local-0123456789abcdef0123456789abcdef");
    LocalImportQueue::Work work = [&gate, &db, key](ImportOnProgress onProgress, ImportIsCancelled, CancelToken *) {
        return importAfterGate(&gate, &db, key, std::move(onProgress));
    };
    queue.enqueueWork(QStringLiteral("The Lantern Keeper.epub"), LocalImportKind::file, work);
    ASSERT_TRUE(waitFor([&] { return !controller->showEmpty(); }));
    QTest::qWait(100);
    settleUntil([&] { return shownOnScreen(item("booksImportsInProgress")); });
    EXPECT_TRUE(shownOnScreen(item("booksImportsInProgress")));
    EXPECT_FALSE(shownOnScreen(item("booksEmptyView")));
    EXPECT_FALSE(shownOnScreen(item("booksNoMatches")));
    shots(QStringLiteral("importing"));

    // Stored: the book on the shelf, its card saying so until dismissed.
    emit gate.opened();
    ASSERT_TRUE(waitFor([&] { return controller->books().size() == 1; }));
    shots(QStringLiteral("imported"));
}

// A new list of cards changes the rows that differ: a view keeps the delegates of the cards that stay.
TEST(ShelfCardsModelTest, ChangesOnlyWhatDiffersAndResetsOnlyForAMove)
{
    const auto cards = [](const QString &spec) {
        // "a b2 c": keys a, b, c; a digit after the key is the card's version.
        QVariantList out;
        for (const QString &word : spec.split(u' ', Qt::SkipEmptyParts))
            out << QVariantMap{{QStringLiteral("id"), word.left(1)}, {QStringLiteral("v"), word.mid(1)}};
        return out;
    };
    struct Case {
        const char *before, *after;
        int inserted, removed, changed;
        bool reset;
    } cases[] = {
        {"a", "a b c", 2, 0, 0, false},         // files queued behind one running
        {"a b c", "a c", 0, 1, 0, false},       // one dismissed
        {"a b c d", "b d e", 1, 2, 0, false},   // removed around the ones that stay, one added at the end
        {"b c", "a b x c", 2, 0, 0, false},     // added in front and between
        {"a b", "a2 b", 0, 0, 1, false},        // a progress step
        {"a b c", "", 0, 3, 0, false},
        {"a b", "b a", 0, 0, 0, true},          // a move
        {"a b", "a b b", 0, 0, 0, true},        // a key twice
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.before) + " -> " + c.after);
        ShelfCardsModel model(QStringLiteral("id"), nullptr);
        model.setCards(cards(QString::fromLatin1(c.before)));
        int inserted = 0, removed = 0, changed = 0, resets = 0;
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, [&](const QModelIndex &, int first, int last) {
            inserted += last - first + 1;
        });
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved, [&](const QModelIndex &, int first, int last) {
            removed += last - first + 1;
        });
        QObject::connect(&model, &QAbstractItemModel::dataChanged, [&] { ++changed; });
        QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { ++resets; });
        const QVariantList after = cards(QString::fromLatin1(c.after));
        model.setCards(after);
        EXPECT_EQ(model.cards(), after);
        for (int row = 0; row < model.rowCount(); ++row)
            EXPECT_EQ(model.data(model.index(row), Qt::UserRole + 1), after.at(row));
        EXPECT_EQ(resets, c.reset ? 1 : 0);
        if (!c.reset) {
            EXPECT_EQ(inserted, c.inserted);
            EXPECT_EQ(removed, c.removed);
            EXPECT_EQ(changed, c.changed);
        }
    }
}

// Files handed over while the tab is shown: each new task adds its own card, the cards already there (and the
// page itself) stay as they are.
TEST_F(BooksTabImportsTest, FilesArrivingKeepTheCardsAndThePageAlreadyShown)
{
    ASSERT_NO_FATAL_FAILURE(open(QStringLiteral("arrivals.sqlite")));
    AppDatabase &db = *database;
    LocalImportQueue &queue = LocalImportQueue::instance();

    auto *block = screen->findChild<QQuickItem *>(QStringLiteral("booksImportsInProgress"));
    ASSERT_TRUE(block);
    auto cardCount = [&] {
        const QList<QQuickItem *> children = block->childItems();
        return std::count_if(children.cbegin(), children.cend(),
                             [](QQuickItem *child) { return child->property("info").isValid(); });
    };
    auto cardNamed = [&](const QString &name) -> QQuickItem * {
        for (QQuickItem *child : block->childItems())
            if (child->property("info").isValid() && child->property("name").toString() == name)
                return child;
        return nullptr;
    };

    Gate gate;
    const QString key = QStringLiteral("local-0123456789abcdef0123456789abcdef");
    LocalImportQueue::Work work = [&gate, &db, key](ImportOnProgress onProgress, ImportIsCancelled, CancelToken *) {
        return importAfterGate(&gate, &db, key, std::move(onProgress));
    };
    queue.enqueueWork(QStringLiteral("The Lantern Keeper.epub"), LocalImportKind::file, work);
    ASSERT_TRUE(waitFor([&] { return cardNamed(QStringLiteral("The Lantern Keeper.epub")) != nullptr; }));
    const QPointer<QQuickItem> first = cardNamed(QStringLiteral("The Lantern Keeper.epub"));

    // A hand-over of real files while the tab is shown: queued, no new page.
    AppRouter &router = AppRouter::instance();
    router.go(QStringLiteral("/tab/books"));
    const QString shownAt = router.location();
    QSignalSpy resets(&router, &AppRouter::stackReset);
    QTemporaryDir files;
    QStringList paths;
    for (int i = 0; i < 5; ++i) {
        const QString path = files.filePath(QStringLiteral("arrival%1.txt").arg(i));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("Chapter 1\n\nA short text.\n");
        paths << path;
    }
    EXPECT_EQ(BookIntakeHub::instance().shares().importDesktopBookFiles(paths).size(), 5);
    ASSERT_TRUE(waitFor([&] { return cardCount() == 6; }));
    QTest::qWait(50);
    ASSERT_EQ(shownAt, QStringLiteral("/tab/books"));
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(router.location(), shownAt);
    EXPECT_TRUE(first);
    EXPECT_EQ(first.data(), cardNamed(QStringLiteral("The Lantern Keeper.epub")));

    // The first one settles: its own card says so, the same item as before.
    emit gate.opened();
    ASSERT_TRUE(waitFor([&] {
        const QList<LocalImportTask> tasks = queue.tasks();
        return std::all_of(tasks.cbegin(), tasks.cend(), [](const LocalImportTask &t) { return t.isTerminal(); });
    }));
    QTest::qWait(50);
    EXPECT_TRUE(first);
    EXPECT_EQ(first.data(), cardNamed(QStringLiteral("The Lantern Keeper.epub")));
}

// A card already shown speaks the language chosen afterwards, not the one it was made in.
TEST_F(BooksTabImportsTest, ImportCardsFollowTheLanguage)
{
    ASSERT_NO_FATAL_FAILURE(open(QStringLiteral("language.sqlite")));
    AppDatabase &db = *database;
    LocalImportQueue &queue = LocalImportQueue::instance();
    auto *block = screen->findChild<QQuickItem *>(QStringLiteral("booksImportsInProgress"));
    ASSERT_TRUE(block);
    auto shownLabel = [&]() -> QString {
        for (QQuickItem *child : block->childItems())
            if (child->property("info").isValid())
                return child->property("info").toMap().value(QStringLiteral("label")).toString();
        return {};
    };
    Gate gate;
    const QString key = QStringLiteral("local-00112233445566778899aabbccddeeff");
    queue.enqueueWork(QStringLiteral("Tidewater.epub"), LocalImportKind::file,
                      [&gate, &db, key](ImportOnProgress onProgress, ImportIsCancelled, CancelToken *) {
                          return importAfterGate(&gate, &db, key, std::move(onProgress));
                      });
    emit gate.opened();
    const QString english = AppLocalizations::of().text(L10n::booksStatusAddedToLibrary);
    ASSERT_TRUE(waitFor([&] { return shownLabel() == english; })) << shownLabel().toStdString();

    const QString chosenBefore = CurrentLocalizations::instance().chosenLanguage();
    CurrentLocalizations::instance().setChosenLanguage(QStringLiteral("fr"));
    const QString french = AppLocalizations::of().text(L10n::booksStatusAddedToLibrary);
    ASSERT_NE(french, english);
    EXPECT_TRUE(waitFor([&] { return shownLabel() == french; })) << shownLabel().toStdString();
    CurrentLocalizations::instance().setChosenLanguage(chosenBefore);
}

#include "books_tab_view_test.moc"
