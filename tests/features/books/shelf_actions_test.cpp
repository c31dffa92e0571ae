// The Books shelf's actions: reading status with undo (one book, the selection), the per-status counts, the
// random pick's candidates, and the menus, sheets and overlay rendered at 420 and 1400 in both themes
// (pictures in $VELMORA_SHELL_DIR, default books-tab/ beside the binary).
#include "shared/components/app_notices.h"
#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/network/http_client.h"
#include "core/state/close_work.h"
#include "core/storage/book_storage.h"
#include "core/storage/chapter_storage.h"
#include "core/theme/theme_mode.h"
#include "core/theme/theme_qml.h"
#include "features/book_intake/data/import_jobs.h"
#include "features/books/data/book_repository.h"
#include "features/books/presentation/books_shelf_state.h"
#include "features/library/presentation/providers/shelf_notifiers.h"
#include "features/books/presentation/screens/books_qml.h"
#include "features/books/presentation/screens/books_tab_controller.h"
#include "features/library/data/category_queries.h"
#include "features/library/data/library_service.h"
#include "features/library/presentation/library_qml.h"
#include "features/library/presentation/screens/category_sheets.h"
#include "features/library/presentation/screens/shelf_arrange.h"
#include "l10n/localizations.h"
#include "shared/components/ui_switches.h"
#include "support/database_closer.h"
#include "support/qml_fixture.h"
#include "support/run_task.h"
#include "support/shot_directory.h"
#include "support/wait_until.h"

#include <QCoreApplication>
#include <QJSValue>
#include <QDir>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

namespace {

// Passes the outcome back instead of asserting. Callers can then choose between a fatal
// ASSERT_TRUE and an EXPECT_TRUE that lets the test go on, and can use it inside lambdas that
// return a value.
bool waitFor(const std::function<bool()> &done)
{
    return waitUntil(done);
}

// Gives each test the same three local books on a fresh database. One is an epub in progress, one
// an m4b with no status and no progress, and one a pdf marked finished that was never opened. Many
// expected numbers below (three tiles, one book per status, "3 novels") depend on exactly this
// set.
class ShelfActionsTest : public QmlFixture
{
protected:
    // The tests build their screens from inline QML that imports Velmora.Books, so the modules
    // must be registered before any such component is compiled.
    void registerModules() override
    {
        registerThemeQml();
        registerL10nQml();
        registerComponentsQml();
        registerBooksQml();
        registerLibraryQml();
    }

    void SetUp() override
    {
        QmlFixture::SetUp();
        QDir(dataDir.path()).mkpath(QStringLiteral("books"));
        // The storage roots are static and outlive the test, so they point into this test's own
        // data directory here and are reset in TearDown.
        BookStorage::setRootForTests(dataDir.filePath(QStringLiteral("books")));
        ChapterStorage::setRootForTests(dataDir.filePath(QStringLiteral("chapters")));
        db = std::make_unique<AppDatabase>(dataDir.filePath(QStringLiteral("actions.sqlite")));
        repository = std::make_unique<BookRepository>(*db, client);
        // The library service is given a provider that returns a null HTTP client, so nothing
        // exercised here may depend on a network call through it.
        library = std::make_unique<LibraryService>(*db, [] { return static_cast<HttpClient *>(nullptr); });
        // key, title, format, status, section, scroll (section < 0: never opened), synopsis
        struct B { const char *key, *title, *format, *status; int section; double scroll; const char *synopsis; } books[] = {
            {"local-1", "The Lantern Keeper", "epub", "reading", 0, 0.125 * 8, "A keeper\n\nof the   last\tlighthouse."},
            {"local-2", "Night Train Letters", "m4b", nullptr, -1, 0, ""},
            {"local-3", "Salt and Iron", "pdf", "finished", -1, 0, ""},
        };
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        for (const B &b : books) {
            // A null status and a book never opened are stored as SQL NULL, not as empty text or
            // zero. The status() helper and the "Not started" line depend on that difference.
            runTask(db->execute(QStringLiteral("INSERT INTO user_books (book_key, title, author, format, section_count, "
                                               "source, created_at, last_read_at, reading_status, custom_synopsis) "
                                               "VALUES (?, ?, 'A. Writer', ?, 8, 'local', ?, ?, ?, ?)"),
                                {sqlText(QString::fromLatin1(b.key)), sqlText(QString::fromLatin1(b.title)),
                                 sqlText(QString::fromLatin1(b.format)), sqlInt(now - 1000),
                                 b.section < 0 ? SqlValue{} : sqlInt(now - 10),
                                 b.status ? sqlText(QString::fromLatin1(b.status)) : SqlValue{},
                                 sqlText(QString::fromUtf8(b.synopsis))}));
            // The section value only says whether the book was opened; the row itself stores index
            // 0. With scroll_pct 0.125 * 8 = 1.0, the first of eight sections is read to its end.
            // That makes 1 / 8 = 12.5 %, which the pick test expects to see as "13% read".
            if (b.section >= 0)
                runTask(db->execute(QStringLiteral("INSERT INTO book_progresses (book_key, section_idx, scroll_pct, "
                                                   "updated_at) VALUES (?, 0, ?, 0)"),
                                    {sqlText(QString::fromLatin1(b.key)), sqlReal(b.scroll)}));
        }
        // The scope owns the shelf state, and the tests reach the same object through
        // BooksShelfState::instance(). It therefore lives on when a test drops its controller,
        // which two of the tests make use of.
        scope.scope().set<BooksShelfState>(std::make_unique<BooksShelfState>(*db, *repository, BooksSort::instance()));
        // The session is reset through a static call because it belongs to no single controller;
        // otherwise an earlier test could influence this one.
        BooksTabController::resetSessionForTests();
    }
    void TearDown() override
    {
        // Work the menus started and the close would wait for (a removal still deleting its files) ends here, as
        // at a quit: left running, it would resume in the next test against a repository that is gone.
        EXPECT_TRUE(waitFor([] { return CloseWork::instance().idle(); })) << CloseWork::instance().runningLabels().join(", ").toStdString();
        // The database is closed while the objects built on it still exist. The service and the
        // repository then go before the database object they were constructed with.
        closeDatabase(*db);
        library.reset();
        repository.reset();
        db.reset();
        BookStorage::setRootForTests(QString());
        ChapterStorage::setRootForTests(QString());
        QmlFixture::TearDown();
    }

    // Builds a controller on the shared shelf state and returns once all three books have arrived.
    // It uses EXPECT because ASSERT macros can't be used in a function that returns a value. Call
    // it only while the database holds exactly three books, or the wait fails.
    std::unique_ptr<BooksTabController> controller()
    {
        auto c = std::make_unique<BooksTabController>();
        c->setLibraryService(library.get());
        c->setState(&BooksShelfState::instance());
        EXPECT_TRUE(waitFor([&] { return c->books().size() == 3; }));
        return c;
    }

    // Reads the stored value directly from the table, so a check proves that the write was made
    // and not just that the shelf looks right. The key must exist, because first() is taken
    // without a check.
    QString status(const QString &key)
    {
        const QList<SqlRow> rows = runTask(db->select(QStringLiteral("SELECT reading_status FROM user_books WHERE book_key = ?"),
                                                      {sqlText(key)}));
        const SqlValue value = rows.first().value(u"reading_status");
        return isSqlNull(value) ? QStringLiteral("<none>") : sqlValueText(value);
    }

    // Members are destroyed in reverse order, so the client and the database are declared ahead of
    // the repository and library that were constructed from them.
    HttpClient client;
    std::unique_ptr<AppDatabase> db;
    std::unique_ptr<BookRepository> repository;
    std::unique_ptr<LibraryService> library;
};

// The steps build on each other. local-1 goes from reading to finished and back, then all three
// books go to dropped and back, and last local-3 loses its status for good. A step that leaves a
// wrong status behind breaks the counts of the next.
TEST_F(ShelfActionsTest, StatusChangesOfferAnUndoThatRestoresEveryBook)
{
    auto c = controller();
    QSignalSpy snacks(c.get(), &BooksTabController::snack);

    // The status the book already has: nothing stored, no snack.
    c->setStatusWithUndo({QStringLiteral("local-1")}, QStringLiteral("reading"));
    // Nothing signals that no change took place, so a fixed wait gives an unwanted snack time to
    // show up.
    QTest::qWait(100);
    EXPECT_TRUE(snacks.isEmpty());

    // The notice goes to the application's bar, above every page and clear of the shell's bottom pill, and its
    // Undo restores the status from there.
    QSignalSpy notices(&AppNotices::instance(), &AppNotices::shown);
    // Marking one book names it by its title. The same sentence must reach both the controller's
    // snack signal and the application's notice, whose arguments are read here as id, text and
    // action label.
    c->setStatusWithUndo({QStringLiteral("local-1")}, QStringLiteral("finished"));
    ASSERT_TRUE(waitFor([&] { return !snacks.isEmpty(); }));
    EXPECT_EQ(snacks.takeFirst().value(0).toString(), QStringLiteral("The Lantern Keeper marked Finished"));
    EXPECT_EQ(status(QStringLiteral("local-1")), QStringLiteral("finished"));
    // This one is fatal because the lines below take first() from the list, which must not be
    // empty.
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices.first().value(1).toString(), QStringLiteral("The Lantern Keeper marked Finished"));
    EXPECT_EQ(notices.first().value(2).toString(), QStringLiteral("Undo"));
    // The undo is the notice's own: the menu or page that made the change may be gone when it is pressed.
    const int firstNotice = notices.first().value(0).toInt();
    c.reset();
    AppNotices::instance().runAction(firstNotice);
    // The undo is written asynchronously, so the table is polled instead of being read once.
    ASSERT_TRUE(waitFor([&] { return status(QStringLiteral("local-1")) == QStringLiteral("reading"); }));
    // The first spy watched the controller that was just deleted, so the new controller needs a
    // spy of its own.
    c = controller();
    QSignalSpy moreSnacks(c.get(), &BooksTabController::snack);

    // The selection: counted per status (none under ""), cleared before the write, each restored by undo.
    for (const char *key : {"local-1", "local-2", "local-3"})
        c->selection()->toggle(QString::fromLatin1(key));
    // The table already holds the restored status, but the counts come from the shelf, which
    // catches up later. Read too early, they could still show local-1 as finished, giving 0
    // reading and 2 finished.
    ASSERT_TRUE(waitFor([&] {
        return c->statusCounts(c->selection()->keys()).value(QStringLiteral("reading")).toInt() == 1;  // the undo arrived
    }));
    // One book falls under each key: local-1 under reading, local-3 under finished and local-2,
    // which has no status, under the empty key.
    const QVariantMap counts = c->statusCounts(c->selection()->keys());
    EXPECT_EQ(counts.value(QStringLiteral("reading")).toInt(), 1);
    EXPECT_EQ(counts.value(QStringLiteral("finished")).toInt(), 1);
    EXPECT_EQ(counts.value(QString()).toInt(), 1);
    c->selection()->setStatus(QStringLiteral("dropped"));
    EXPECT_FALSE(c->selection()->active());
    ASSERT_TRUE(waitFor([&] { return !moreSnacks.isEmpty(); }));
    // With several books the message gives their number instead of a title.
    EXPECT_EQ(moreSnacks.takeFirst().value(0).toString(), QStringLiteral("3 novels marked Dropped"));
    for (const char *key : {"local-1", "local-2", "local-3"})
        EXPECT_EQ(status(QString::fromLatin1(key)), QStringLiteral("dropped"));
    AppNotices::instance().runAction(AppNotices::instance().current());
    // Only local-2 is waited for, and the other two are read straight after. The test thus also
    // requires that all three are restored by the time local-2 shows its NULL again.
    ASSERT_TRUE(waitFor([&] { return status(QStringLiteral("local-2")) == QStringLiteral("<none>"); }));
    EXPECT_EQ(status(QStringLiteral("local-1")), QStringLiteral("reading"));
    EXPECT_EQ(status(QStringLiteral("local-3")), QStringLiteral("finished"));

    // A dismissed snack forgets its undo.
    c->setStatusWithUndo({QStringLiteral("local-3")}, QString());
    // Passing no status takes the mark off, which gets its own wording and ends up as NULL in the
    // table.
    ASSERT_TRUE(waitFor([&] { return !moreSnacks.isEmpty(); }));
    EXPECT_EQ(moreSnacks.takeFirst().value(0).toString(), QStringLiteral("Status removed from Salt and Iron"));
    // current() is asked again after the expiry, so the second call acts on whatever the notice
    // bar reports then. If the undo had survived, local-3 would go back to finished.
    AppNotices::instance().expired(AppNotices::instance().current());
    AppNotices::instance().runAction(AppNotices::instance().current());
    // The pause gives a wrongly surviving undo time to write before the status is checked.
    QTest::qWait(100);
    settleUntil([&] { return status(QStringLiteral("local-3")) == QStringLiteral("<none>"); });
    EXPECT_EQ(status(QStringLiteral("local-3")), QStringLiteral("<none>"));
}

// Draws often enough to see each of the three books, then checks the text the overlay would show
// for each, and last how picks behave across reopened overlays and on a shelf filtered down to one
// book.
TEST_F(ShelfActionsTest, ThePickDrawsListedBooksWithTheirLines)
{
    auto c = controller();
    // Keyed by book, so repeated draws overwrite each other and the size is the number of
    // different books seen.
    QHash<QString, QVariantMap> seen;
    QString last;
    for (int i = 0; i < 30; ++i) {
        const QVariantMap item = c->pickRandom();
        const QString key = item.value(QStringLiteral("key")).toString();
        EXPECT_NE(key, last);  // never the same book twice in a row
        last = key;
        seen.insert(key, item);
    }
    ASSERT_EQ(seen.size(), 3);
    const QVariantMap started = seen.value(QStringLiteral("local-1"));
    // The stored synopsis has a blank line, a run of spaces and a tab; each run of whitespace must
    // come out as a single space.
    EXPECT_EQ(started.value(QStringLiteral("synopsis")).toString(), QStringLiteral("A keeper of the last lighthouse."));
    // One finished section of eight is 12.5 %, shown rounded up to 13.
    EXPECT_EQ(started.value(QStringLiteral("progressLine")).toString(), QStringLiteral("13% read"));
    EXPECT_EQ(started.value(QStringLiteral("actionLabel")).toString(), QStringLiteral("Continue reading"));
    const QVariantMap audio = seen.value(QStringLiteral("local-2"));
    // The label depends on the format as well as the progress: an m4b offers "Listen" where an
    // unopened pdf offers "Start reading".
    EXPECT_EQ(audio.value(QStringLiteral("progressLine")).toString(), QStringLiteral("Not started"));
    EXPECT_EQ(audio.value(QStringLiteral("actionLabel")).toString(), QStringLiteral("Listen"));
    // local-3 is marked finished but has no progress row, and its label is still "Start reading":
    // the label goes by progress here, not by the status.
    EXPECT_EQ(seen.value(QStringLiteral("local-3")).value(QStringLiteral("actionLabel")).toString(),
              QStringLiteral("Start reading"));

    // Each new overlay starts its own cycle: its first pick may be the book the last overlay ended on (one time
    // in three here; never once in sixty openings only if the old cycle carried over).
    int reopenedOnTheLast = 0;
    // Each round opens an overlay with pickRandom(true) and draws once more, so last holds the
    // book that overlay ended on. With a one in three chance per opening, sixty openings without a
    // match have odds of about (2/3)^60, roughly 3 in 100 billion, so a failure by bad luck is not
    // a concern.
    for (int i = 0; i < 60; ++i) {
        const QString first = c->pickRandom(true).value(QStringLiteral("key")).toString();
        reopenedOnTheLast += first == last ? 1 : 0;
        last = c->pickRandom().value(QStringLiteral("key")).toString();
    }
    EXPECT_GT(reopenedOnTheLast, 0);

    // With one book listed there is nothing to pick from.
    c->setSearchQuery(QStringLiteral("salt"));
    // "salt" leaves only Salt and Iron. Nothing is waited for in between, so the search has to
    // apply to the pick at once.
    EXPECT_TRUE(c->pickRandom().isEmpty());
}

// The empty view depends on two things, no books and no running import. The test removes the books
// first, so that afterwards only the job's status can switch the view.
TEST_F(ShelfActionsTest, AnUnfinishedServerImportKeepsTheEmptyViewAway)
{
    auto c = controller();
    // The rows are deleted by plain SQL, without telling the controller; the shelf has to notice
    // the change by itself.
    runTask(db->execute(QStringLiteral("DELETE FROM user_books")));
    ASSERT_TRUE(waitFor([&] { return c->books().isEmpty() && c->showEmpty(); }));
    runTask(db->execute(QStringLiteral("INSERT INTO import_jobs (job_id, status, created_at, updated_at) "
                                       "VALUES ('j1', 'processing', 0, 0)")));
    ActiveImportJobs jobs(*db);
    // Only the server jobs are passed, so the change seen below can only come from the import_jobs
    // row.
    c->setImportSources(&jobs, nullptr);
    EXPECT_TRUE(waitFor([&] { return !c->showEmpty(); }));
    // There are still no books, so once the job is done the empty view has to come back.
    runTask(db->execute(QStringLiteral("UPDATE import_jobs SET status = 'done'")));
    EXPECT_TRUE(waitFor([&] { return c->showEmpty(); }));
}

// Follows one set of memberships through the single sheet, the bulk sheet in both modes and the
// manager's counts, then checks the custom order. The expected sets depend on the saves before
// them, so the order of the steps matters.
TEST_F(ShelfActionsTest, CategoriesAndArrangeFromTheShelf)
{
    auto c = controller();
    CategoryService categories(*db);
    const QString fiction = runTask(categories.createCategory(QStringLiteral("Fiction"), QStringLiteral("#7FB77E")));
    const QString later = runTask(categories.createCategory(QStringLiteral("Later"), QStringLiteral("#6B9AC4")));
    // Reads the memberships from the database each time, so it reflects what was saved and not
    // what a sheet has ticked.
    const auto of = [&](const char *key) { return runTask(categories.categoriesForBook(QString::fromLatin1(key))); };

    // One book: its categories start ticked and Done replaces them.
    runTask(categories.setBookCategories(QStringLiteral("local-1"), {later}));
    // The sheet is opened with a null parent, so the unique_ptr is its only owner. The other
    // sheets, the manager and the arrange model in this test are held the same way.
    std::unique_ptr<CategorySheet> one(c->openCategorySheet(QStringLiteral("local-1"), nullptr));
    ASSERT_TRUE(waitFor([&] { return one->loaded(); }));
    EXPECT_EQ(one->mode(), QStringLiteral("assign"));
    EXPECT_EQ(one->ticked(), QSet<QString>{later});
    // The ticks go from {later} through the empty set to {fiction}, so the save must drop one
    // category and add another.
    one->toggle(later);
    one->toggle(fiction);
    QSignalSpy saved(one.get(), &CategorySheet::saved);
    one->save();
    ASSERT_TRUE(waitFor([&] { return saved.count() == 1; }));
    EXPECT_EQ(of("local-1"), QSet<QString>{fiction});
    EXPECT_TRUE(runTask(db->select(QStringLiteral("SELECT novel_key FROM novel_categories"))).isEmpty()) << "no novel membership is written";

    // The selection: "add" keeps what the books had, "move" replaces it; a save clears the selection.
    EXPECT_EQ(c->selection()->openCategorySheet(nullptr), nullptr) << "nothing selected";
    c->selection()->toggle(QStringLiteral("local-1"));
    c->selection()->toggle(QStringLiteral("local-2"));
    std::unique_ptr<CategorySheet> bulk(c->selection()->openCategorySheet(nullptr));
    ASSERT_TRUE(waitFor([&] { return bulk->loaded(); }));
    EXPECT_EQ(bulk->itemCount(), 2);
    // The mode is left as it opens, which adds. local-1 goes from {fiction} to {fiction, later},
    // and local-2 from nothing to {later}.
    bulk->toggle(later);
    bulk->save();
    // A cleared selection is the sign that the save went through, so the memberships are read only
    // after it.
    ASSERT_TRUE(waitFor([&] { return !c->selection()->active(); }));
    EXPECT_EQ(of("local-1"), (QSet<QString>{fiction, later}));
    EXPECT_EQ(of("local-2"), QSet<QString>{later});
    // The last save emptied the selection, so the book has to be selected again.
    c->selection()->toggle(QStringLiteral("local-1"));
    std::unique_ptr<CategorySheet> move(c->selection()->openCategorySheet(nullptr));
    ASSERT_TRUE(waitFor([&] { return move->loaded(); }));
    // Replacing turns {fiction, later} into {later}. Adding would have left both, so the result
    // tells the two modes apart.
    move->setMode(QStringLiteral("move"));
    move->toggle(later);
    move->save();
    ASSERT_TRUE(waitFor([&] { return !c->selection()->active(); }));
    EXPECT_EQ(of("local-1"), QSet<QString>{later});
    EXPECT_EQ(of("local-3"), QSet<QString>{});

    // The manage sheet opened from this shelf counts its books, as the rail does (there are no novels at all).
    std::unique_ptr<CategoryManager> manager(c->openCategoryManager(nullptr));
    // Returns -1 when the category has no row at all, so a missing row can't pass for a count of
    // zero.
    const auto countOf = [&](const QString &id) {
        for (const QVariant &row : manager->rows())
            if (row.toMap().value(QStringLiteral("uuid")).toString() == id)
                return row.toMap().value(QStringLiteral("count")).toInt();
        return -1;
    };
    // The three rows are the two categories and the uncategorized entry. local-1 and local-2 are
    // in Later, no book is in Fiction, and local-3 has no category.
    ASSERT_TRUE(waitFor([&] { return manager->rows().size() == 3; }));
    EXPECT_EQ(countOf(later), 2);
    EXPECT_EQ(countOf(fiction), 0);
    EXPECT_EQ(countOf(QStringLiteral("__uncategorized__")), 1);

    // Move…: the book starts picked up; a tap on another swaps them and the shelf turns to the custom sort.
    std::unique_ptr<ShelfArrangeModel> arrange(c->openArrange(QStringLiteral("local-3"), nullptr));
    ASSERT_TRUE(waitFor([&] { return arrange->loaded(); }));
    EXPECT_EQ(arrange->selectedKey(), QStringLiteral("local-3"));
    EXPECT_EQ(arrange->tiles().size(), 3);
    const QString firstBefore = arrange->tiles().first().toMap().value(QStringLiteral("key")).toString();
    // If local-3 already came first, the swap would prove nothing, so the test stops here in that
    // case.
    ASSERT_NE(firstBefore, QStringLiteral("local-3"));
    // The model swaps its tiles and the sort key changes at once, so both are checked without a
    // wait. The shelf's own list follows later and is waited for.
    arrange->tap(firstBefore);
    EXPECT_EQ(arrange->tiles().first().toMap().value(QStringLiteral("key")).toString(), QStringLiteral("local-3"));
    EXPECT_EQ(c->filters()->sortKey(), BookShelf::kSortCustom);
    ASSERT_TRUE(waitFor([&] { return !c->books().isEmpty() && c->books().first().toMap().value(QStringLiteral("key")) == QStringLiteral("local-3"); }));
}

// The arrange popup's model belongs to the view and may outlive the tab that opened it, while the shelf state is
// shared: a later change of the shelf leaves the model as it was instead of refilling it through the gone tab.
TEST_F(ShelfActionsTest, AnArrangeModelOutlivesTheTabThatOpenedIt)
{
    // This controller stands for the tab; it is deleted while the model it opened lives on.
    auto c = controller();
    std::unique_ptr<ShelfArrangeModel> arrange(c->openArrange(QString(), nullptr));
    ASSERT_TRUE(waitFor([&] { return arrange->loaded(); }));
    const QVariantList before = arrange->tiles();
    c.reset();
    // The spy watches the shared state and not the tab, since the state is what still changes
    // after the tab is gone.
    QSignalSpy changed(&BooksShelfState::instance(), &BooksShelfState::itemsChanged);
    runTask(db->execute(QStringLiteral("UPDATE user_books SET title = 'Renamed' WHERE book_key = 'local-1'")));
    ASSERT_TRUE(waitFor([&] { return !changed.isEmpty(); }));
    // itemsChanged has been seen, and this pause lets any refill queued behind it run before the
    // tiles are compared.
    QTest::qWait(50);
    EXPECT_EQ(arrange->tiles(), before);
}

// Opens each menu, sheet and dialog in both themes and widths and saves a picture of it. The
// pictures are not compared with anything; the checks cover cancelled removals, which must change
// nothing, and a confirmed one at the end.
TEST_F(ShelfActionsTest, RendersTheMenusSheetsAndPick)
{
    const QString outDir = shotDirectory("VELMORA_SHELL_DIR", QStringLiteral("books-tab"));
    QQuickWindow window;
    window.resize(420, 820);
    QQmlComponent component(engine.get());
    component.setData("import QtQuick\nimport Velmora.Books\nBooksTabScreen {}", QUrl(QStringLiteral("qrc:/test/Actions.qml")));
    std::unique_ptr<QObject> object(component.create());
    ASSERT_TRUE(object) << component.errorString().toStdString();
    auto *screen = qobject_cast<QQuickItem *>(object.get());
    // The screen brings its own controller, so the fixture's controller() is not used; only the
    // library service has to be set by hand.
    auto &c = *object->property("controller").value<BooksTabController *>();
    c.setLibraryService(library.get());
    ASSERT_TRUE(waitFor([&] { return c.books().size() == 3; }));
    // This sets only the visual parent. The item is still owned by object, which is why it is
    // detached and deleted explicitly at the end.
    screen->setParentItem(window.contentItem());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, kPatienceMs));
    auto *menu = screen->findChild<QObject *>(QStringLiteral("booksItemMenu"));
    auto *statusSheet = screen->findChild<QObject *>(QStringLiteral("booksStatusSheet"));
    auto *pick = screen->findChild<QObject *>(QStringLiteral("booksPickOverlay"));
    auto *remove = screen->findChild<QObject *>(QStringLiteral("booksRemoveDialog"));
    auto *shelfSheets = screen->findChild<QObject *>(QStringLiteral("booksShelfSheets"));
    ASSERT_TRUE(menu && statusSheet && pick && remove && shelfSheets);
    CategoryService categories(*db);
    // Without categories the sheets would have no rows of their own to show in the pictures.
    for (const char *name : {"Fiction", "Later", "Classics"})
        runTask(categories.createCategory(QString::fromLatin1(name), QStringLiteral("#7FB77E")));

    for (const char *theme : {"dark", "light"}) {
        AppThemeModeNotifier::instance().setMode(QLatin1String(theme) == QLatin1String("dark") ? AppThemeModeNotifier::Dark
                                                                                             : AppThemeModeNotifier::Light);
        QTest::qWait(300);
        for (int width : {420, 1400}) {
            window.resize(width, 820);
            // The screen is not tied to the window's size, so both are resized, or the layout
            // would stay at the old width.
            screen->setSize(QSizeF(width, 820));
            // Waits for opening animations to end before the picture is taken. A name comes out as
            // actions-menu-420-dark.png; eight pictures for each width and theme make 32.
            auto shot = [&](const QString &what) {
                QTest::qWait(300);
                saveShot(window, outDir + QStringLiteral("/actions-%1-%2-%3.png").arg(what).arg(width).arg(QLatin1String(theme)));
            };
            // Functions written in QML with untyped parameters take QVariant, so each argument is
            // wrapped as one; another type would not match the method.
            QMetaObject::invokeMethod(screen, "openActions", Q_ARG(QVariant, QStringLiteral("local-1")));
            shot(QStringLiteral("menu"));
            QMetaObject::invokeMethod(menu, "close");
            QMetaObject::invokeMethod(shelfSheets, "openCategories", Q_ARG(QVariant, QStringLiteral("local-1")));
            shot(QStringLiteral("category-sheet"));
            QMetaObject::invokeMethod(shelfSheets->findChild<QObject *>(QStringLiteral("booksCategorySheet")), "close");
            QMetaObject::invokeMethod(shelfSheets, "openArrange", Q_ARG(QVariant, QStringLiteral("local-2")));
            shot(QStringLiteral("arrange"));
            QMetaObject::invokeMethod(shelfSheets->findChild<QObject *>(QStringLiteral("booksArrangePopup")), "close");
            // The arguments are the books, the status to show as current, and whether the sheet is
            // for a selection. The bulk call further down passes no current status and true.
            QMetaObject::invokeMethod(statusSheet, "openFor", Q_ARG(QVariant, QStringList{QStringLiteral("local-1")}),
                                      Q_ARG(QVariant, QStringLiteral("reading")), Q_ARG(QVariant, false));
            shot(QStringLiteral("status-sheet"));
            QMetaObject::invokeMethod(statusSheet, "close");
            c.selection()->toggle(QStringLiteral("local-2"));
            c.selection()->toggle(QStringLiteral("local-3"));
            QMetaObject::invokeMethod(screen, "confirmRemoveSelected");
            shot(QStringLiteral("remove-selected"));
            QMetaObject::invokeMethod(remove, "reject");
            QTest::qWait(200);
            // Rejecting the dialog has left both books selected, and this call depends on that.
            QMetaObject::invokeMethod(shelfSheets, "openSelectionCategories");
            shot(QStringLiteral("category-sheet-bulk"));
            QMetaObject::invokeMethod(shelfSheets->findChild<QObject *>(QStringLiteral("booksCategorySheet")), "close");
            QTest::qWait(200);
            QMetaObject::invokeMethod(screen, "confirmRemoveSelected");
            QMetaObject::invokeMethod(remove, "reject");  // cancelling removes nothing and keeps the selection
            QTest::qWait(200);
            settleUntil([&] { return c.selection()->count() == 2; });
            EXPECT_EQ(c.selection()->count(), 2);
            QMetaObject::invokeMethod(statusSheet, "openFor", Q_ARG(QVariant, c.selection()->keys()),
                                      Q_ARG(QVariant, QString()), Q_ARG(QVariant, true));
            shot(QStringLiteral("status-sheet-bulk"));
            QMetaObject::invokeMethod(statusSheet, "close");
            // The next round toggles the same two books again; if they were still selected, that
            // would deselect them.
            c.selection()->clear();
            QMetaObject::invokeMethod(pick, "start");
            shot(QStringLiteral("pick"));
            QMetaObject::invokeMethod(pick, "close");
            QTest::qWait(400);
        }
    }
    // Each of the four rounds opened the remove dialog twice and rejected it, and all three books
    // must still be there.
    EXPECT_EQ(runTask(db->select(QStringLiteral("SELECT book_key FROM user_books"))).size(), 3);
    // Confirming removes the books selected when the dialog opened, even if the selection changed meanwhile.
    c.selection()->toggle(QStringLiteral("local-2"));
    c.selection()->toggle(QStringLiteral("local-3"));
    QMetaObject::invokeMethod(screen, "confirmRemoveSelected");
    // The dialog was opened for local-2 and local-3, while the selection now holds only local-2.
    // One row left proves that both were removed; going by the current selection would leave two.
    c.selection()->toggle(QStringLiteral("local-3"));
    QMetaObject::invokeMethod(remove, "accept");
    settleUntil([&] { return runTask(db->select(QStringLiteral("SELECT book_key FROM user_books"))).size() == 1; });
    EXPECT_EQ(runTask(db->select(QStringLiteral("SELECT book_key FROM user_books"))).size(), 1);
    EXPECT_EQ(c.selection()->count(), 0);
    // The item is taken out of the window before it is deleted. The reference c points into this
    // object and must not be used after the reset.
    screen->setParentItem(nullptr);
    object.reset();
}

} // namespace

// The library's mixed shelf opens a book's menu with the Books tab's own entries: "Select" and "Move" go back to
// the shelf that asked, the status entry opens the status sheet, and removing asks first and then removes.
TEST_F(ShelfActionsTest, TheLibrarysBookMenuIsTheBooksTabs)
{
    QQuickWindow window;
    window.resize(800, 820);
    QQmlComponent component(engine.get());
    component.setData("import QtQuick\nimport Velmora.Books\nLibraryBookActions {}", QUrl(QStringLiteral("qrc:/test/LibraryActions.qml")));
    std::unique_ptr<QObject> object(component.create());
    ASSERT_TRUE(object) << component.errorString().toStdString();
    auto *actions = qobject_cast<QQuickItem *>(object.get());
    actions->setParentItem(window.contentItem());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, kPatienceMs));
    auto &c = *object->property("controller").value<BooksTabController *>();
    c.setLibraryService(library.get());
    ASSERT_TRUE(waitFor([&] { return c.books().size() == 3; }));
    // The card the library shelf draws carries what the menu shows.
    const QVariantMap card = BooksTabController::cardMap(BooksShelfState::instance().items().value(0), false);
    ASSERT_EQ(card.value(QStringLiteral("key")).toString(), QStringLiteral("local-1"));
    EXPECT_EQ(card.value(QStringLiteral("statusLabel")).toString(), QStringLiteral("Reading"));
    EXPECT_EQ(card.value(QStringLiteral("importedTitle")).toString(), QStringLiteral("The Lantern Keeper"));

    auto *menu = actions->findChild<QObject *>(QStringLiteral("libraryBookMenu"));
    ASSERT_TRUE(menu);
    // Each chosen entry closes the menu, so it is opened anew before every choice. The result is
    // returned so that the caller can stop when the menu doesn't open.
    const auto open = [&] {
        QMetaObject::invokeMethod(actions, "openFor", Q_ARG(QVariant, card));
        return waitFor([&] { return menu->property("opened").toBool(); });
    };
    // The shared desktop menu: its entries in order, a divider being anything without a label.
    const auto entries = [&] { return menu->property("entries").toList(); };
    // An unknown label gives an empty map. Its action is then not callable, so choose() returns
    // false instead of failing inside the call.
    const auto entry = [&](const QString &label) -> QVariantMap {
        for (const QVariant &e : entries())
            if (e.toMap().value(QStringLiteral("label")).toString() == label)
                return e.toMap();
        return {};
    };
    // Chooses an entry as a click does: the menu closes, then the entry's action runs.
    const auto choose = [&](const QString &label) {
        // The action is taken before the menu closes, so running it doesn't depend on what the
        // closed menu still lists.
        const QJSValue action = entry(label).value(QStringLiteral("action")).value<QJSValue>();
        if (!action.isCallable())
            return false;
        QMetaObject::invokeMethod(menu, "close");
        // A script error is returned as a value and not thrown in C++, so it has to be checked for
        // here.
        return !action.call().isError();
    };
    ASSERT_TRUE(open());
    QStringList labels;
    // A divider has no label and appears as "|", so the one string compared below covers the
    // entries, their order and where the dividers stand.
    for (const QVariant &e : entries())
        labels << e.toMap().value(QStringLiteral("label"), QStringLiteral("|")).toString();
    EXPECT_EQ(labels.join(QLatin1Char(',')),
              QStringLiteral("Bookmarks,Notebook,|,Status,Select,Move…,Edit details,Add to category,|,Remove from library"));
    EXPECT_EQ(entry(QStringLiteral("Status")).value(QStringLiteral("trailing")).toString(), QStringLiteral("Reading"));
    EXPECT_TRUE(entry(QStringLiteral("Remove from library")).value(QStringLiteral("destructive")).toBool());
    const qreal width = menu->property("width").toReal();
    EXPECT_TRUE(width >= 220 && width <= 320) << width;

    // These signals are declared in QML and have no C++ member to point at, so the spies use the
    // string form.
    QSignalSpy selected(actions, SIGNAL(selectRequested(QString)));
    QSignalSpy moved(actions, SIGNAL(moveRequested(QString)));
    ASSERT_TRUE(choose(QStringLiteral("Select")));
    // The signal is emitted while the action runs, so no wait is needed before counting.
    ASSERT_EQ(selected.count(), 1);
    EXPECT_EQ(selected.first().first().toString(), QStringLiteral("local-1"));
    ASSERT_TRUE(open());
    ASSERT_TRUE(choose(QStringLiteral("Move…")));
    ASSERT_EQ(moved.count(), 1);
    EXPECT_EQ(moved.first().first().toString(), QStringLiteral("local-1"));

    ASSERT_TRUE(open());
    ASSERT_TRUE(choose(QStringLiteral("Status")));
    QObject *statusSheet = nullptr;
    // The sheet is found by its type. The class name of a QML type carries a generated suffix, so
    // only its beginning is compared.
    for (QObject *child : actions->findChildren<QObject *>())
        if (QByteArray(child->metaObject()->className()).startsWith("BookStatusSheet"))
            statusSheet = child;
    ASSERT_TRUE(statusSheet);
    EXPECT_TRUE(waitFor([&] { return statusSheet->property("opened").toBool(); })) << "the status sheet opens";
    QMetaObject::invokeMethod(statusSheet, "close");

    ASSERT_TRUE(open());
    ASSERT_TRUE(choose(QStringLiteral("Remove from library")));
    auto *remove = actions->findChild<QObject *>(QStringLiteral("libraryBookRemoveDialog"));
    ASSERT_TRUE(remove);
    ASSERT_TRUE(waitFor([&] { return remove->property("opened").toBool(); })) << "removing asks first";
    // The dialog is open but not confirmed, so the row must still be there; this shows that
    // choosing the entry alone removes nothing.
    EXPECT_EQ(runTask(db->select(QStringLiteral("SELECT book_key FROM user_books WHERE book_key = 'local-1'"))).size(), 1);
    QMetaObject::invokeMethod(remove, "accept");
    // Removal runs asynchronously after the dialog is accepted, so the table is queried until the
    // row is gone.
    EXPECT_TRUE(waitFor([&] {
        return runTask(db->select(QStringLiteral("SELECT book_key FROM user_books WHERE book_key = 'local-1'"))).isEmpty();
    })) << "and then removes the book";
    actions->setParentItem(nullptr);
    object.reset();
}
