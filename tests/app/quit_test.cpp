// Quitting with a sheet or panel of the root open: the view is torn down in the order the application's
// shut-down uses (the root view, then the database, then the services), once with the popup still entering
// and once fully open. A crash or a sanitizer report fails the run. And removals confirmed just before the
// window closes are carried out before the database closes.
#include "shared/app_info/language_sheet.h"
#include "app/root_view.h"
#include "shared/app_info/whats_new_sheet.h"
#include "core/app_update/desktop/desktop_update_center.h"
#include "core/app_update/presentation/optional_update_sheet.h"
#include "core/database/app_database_jobs.h"
#include "core/database/database_service.h"
#include "core/desktop/desktop_window.h"
#include "core/logging/log.h"
#include "core/platform/clock.h"
#include "core/state/close_work.h"
#include "core/storage/app_paths.h"
#include "core/storage/book_storage.h"
#include "core/network/http_client.h"
#include "features/books/data/book_repository.h"
#include "features/books/presentation/books_shelf_state.h"
#include "features/library/presentation/providers/shelf_notifiers.h"
#include "features/books/presentation/screens/books_tab_controller.h"
#include "features/library/presentation/providers/pending_novel_removals.h"
#include "support/fake_clock.h"
#include "core/config/preference_store.h"
#include "support/shared_client_setup.h"
#include "core/router/app_router.h"
#include "core/router/onboarding_status.h"
#include "core/state/app_scope.h"
#include "features/book_intake/presentation/book_intake_hub.h"
#include "features/command_palette/command_palette.h"
#include "support/quick_items.h"
#include "support/run_task.h"
#include "support/shown_root.h"
#include "support/temp_data_dir.h"
#include "support/wait_until.h"

#include <QCoro/QCoroTimer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

namespace {

struct Opener {
    const char *name;
    std::function<void(RootView &)> open;
};

// Popups shown on the window's overlay.
int shownPopups(QQuickWindow &window)
{
    int count = 0;
    for (QQuickItem *child : window.contentItem()->childItems())
        if (child->inherits("QQuickOverlay"))
            for (QQuickItem *item : child->childItems())
                if (item->parent() && item->parent()->inherits("QQuickPopup") && item->isVisible())
                    ++count;
    return count;
}

const Opener kOpeners[] = {
    {"import sheet", [](RootView &) { BookIntakeHub::instance().showImportSheet(); }},
    {"add-novel sheet resolving a pasted address",
     [](RootView &) { BookIntakeHub::instance().showAddNovelSheet(QStringLiteral("https://novels.invalid/book/7")); }},
    {"book sources", [](RootView &) { BookIntakeHub::instance().showFreeSources(0); }},
    {"audiobook sources", [](RootView &) { BookIntakeHub::instance().showFreeSources(1); }},
    {"comic sources", [](RootView &) { BookIntakeHub::instance().showFreeSources(2); }},
    {"what's new", [](RootView &) { emit WhatsNewSheet::instance().openRequested(); }},
    {"language sheet", [](RootView &) { AppLanguage::instance().openSheet(); }},
    {"command palette", [](RootView &) { CommandPaletteLauncher::instance().show(); }},
    {"library add panel",
     [](RootView &view) {
         QQuickItem *library = findItemByName(view.rootItem(), QStringLiteral("libraryScreen"));
         ASSERT_TRUE(library);
         QMetaObject::invokeMethod(library, "openAddPanel");
     }},
};

} // namespace

TEST(Quit, WithEachRootSheetOrPanelOpen)
{
    TempDataDir dataDir; // one for the run: some paths are kept for the process
    for (const Opener &opener : kOpeners) {
        for (const int settleMs : {60, 600}) {
            SCOPED_TRACE(std::string(opener.name) + ", after " + std::to_string(settleMs) + " ms");
            {
                ScopedAppScope scope;
                runTask(DatabaseService::instance().init());
                OnboardingStatus::instance().setRow(true);
                AppRouter::instance().go(QStringLiteral("/"));
                auto window = std::make_unique<QQuickWindow>();
                window->resize(1400, 860);
                auto view = std::make_unique<RootView>(window.get());
                ASSERT_TRUE(showRootView(*window, *view, 300));
                opener.open(*view);
                QTest::qWait(settleMs);
                EXPECT_GT(shownPopups(*window), 0) << "the popup opened";
                // The application's shut-down: the view, then the database, then the scope's services.
                view.reset();
                runTask(DatabaseService::instance().closeForExit());
                window.reset();
            }
        }
    }
}

// A sheet still up when its object goes (the quit): whatever waits for it to close ends too, instead of staying
// suspended with its callers' frames (the sanitizer's leak at the exit). A second request queued behind the
// first ends as well.
TEST(Quit, AWaitForASheetEndsWhenTheSheetGoes)
{
    struct Case {
        const char *name;
        std::function<std::unique_ptr<QObject>()> make;
        std::function<QCoro::Task<>(QObject *)> wait;
        int waits; // a second request waits behind the first, or ends at once where one is already up
    };
    const WhatsNewRelease release{QStringLiteral("9.9.9"), QStringLiteral("What's New"), {}};
    const Case cases[] = {
        {"what's new", [] { return std::unique_ptr<QObject>(WhatsNewSheet::create(AppScope::instance())); },
         [release](QObject *sheet) { return static_cast<WhatsNewSheet *>(sheet)->show({release}); }, 2},
        {"language sheet",
         [] {
             std::unique_ptr<AppLanguage> sheet = AppLanguage::create(AppScope::instance());
             QObject::connect(sheet.get(), &AppLanguage::sheetRequested, sheet.get(), [] {}); // a view is there
             return std::unique_ptr<QObject>(std::move(sheet));
         },
         [](QObject *sheet) { return static_cast<AppLanguage *>(sheet)->showSheet(); }, 1},
        {"optional update", [] { return std::unique_ptr<QObject>(OptionalUpdateSheet::create(AppScope::instance())); },
         [](QObject *sheet) { return static_cast<OptionalUpdateSheet *>(sheet)->show(OptionalUpdate{}); }, 2},
        {"desktop update dialog",
         [] {
             std::unique_ptr<DesktopUpdateCenter> center = DesktopUpdateCenter::create(AppScope::instance());
             center->setPresenterReady(true);
             return std::unique_ptr<QObject>(std::move(center));
         },
         [](QObject *center) { return static_cast<DesktopUpdateCenter *>(center)->showDialog(); }, 1},
    };
    ScopedAppScope scope;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<QObject> sheet = c.make();
        int ended = 0;
        const auto follow = [&ended](QCoro::Task<> waiting) -> QCoro::Task<> {
            co_await waiting;
            ++ended;
        };
        {
            auto first = follow(c.wait(sheet.get()));
            auto second = follow(c.wait(sheet.get()));
        }
        QTest::qWait(20);
        ASSERT_EQ(ended, 2 - c.waits) << "the sheet is still up";
        sheet.reset();
        EXPECT_TRUE(QTest::qWaitFor([&] { return ended == 2; }, 2000)) << ended << " of 2 requests ended";
    }
}

// A novel removed inside its undo window and a book removed a moment before the window's close button: the
// close sequence carries both out before it closes the database, so the next start finds them gone.
TEST(Quit, RemovalsConfirmedBeforeTheWindowClosesAreCarriedOut)
{
    TempDataDir dataDir;
    const auto keys = [](const QString &sql) {
        QStringList out;
        for (const SqlRow &row : runTask(DatabaseService::instance().db().select(sql)))
            out << sqlValueText(row.values().at(0));
        out.sort();
        return out;
    };
    {
        ScopedAppScope scope;
        scope.scope().set<Clock>(std::make_unique<FakeClock>()); // the undo window never ends by itself
        AppPaths::resetForTests();
        runTask(DatabaseService::instance().init());
        runTask(DatabaseService::instance().db().run([](SqlConnection &c) {
            for (const char *key : {"src:gone", "src:kept"})
                c.execute(QStringLiteral("INSERT INTO novels (novel_key, title, author, added_at, last_read_at) VALUES (?, ?, '', 0, 0)"),
                          {sqlText(QLatin1String(key)), sqlText(QLatin1String(key))});
            for (const char *key : {"book-gone", "book-kept"})
                c.execute(QStringLiteral("INSERT INTO user_books (book_key, title, format, source, created_at) VALUES (?, ?, 'epub', 'local', 0)"),
                          {sqlText(QLatin1String(key)), sqlText(QLatin1String(key))});
        }));
        HttpClient client; // local books: nothing is asked of the service
        BookRepository repository(DatabaseService::instance().db(), client);
        scope.scope().set<BooksShelfState>(std::make_unique<BooksShelfState>(DatabaseService::instance().db(), repository, BooksSort::instance()));
        LogCapture log;
        PendingNovelRemovals::instance().schedule({QStringLiteral("src:gone")});
        BooksTabController books;
        books.setState(&BooksShelfState::instance());
        books.removeBook(QStringLiteral("book-gone"));

        // The window closes at once, through the application's close sequence.
        QWindow window;
        DesktopWindow &desktop = DesktopWindow::instance();
        desktop.setCloseDatabase([] { return DatabaseService::instance().closeForExit(); });
        runTask(desktop.init(&window));
        window.show();
        window.close();
        ASSERT_TRUE(waitUntil([&] { return !window.isVisible(); }));
        EXPECT_FALSE(log.contains(QStringLiteral("the database connection is closed")));
        EXPECT_TRUE(CloseWork::instance().idle());
    }
    // The next start.
    ScopedAppScope scope;
    AppPaths::resetForTests();
    runTask(DatabaseService::instance().init());
    EXPECT_EQ(keys(QStringLiteral("SELECT novel_key FROM novels")), QStringList{"src:kept"});
    EXPECT_EQ(keys(QStringLiteral("SELECT book_key FROM user_books")), QStringList{"book-kept"});
    runTask(DatabaseService::instance().closeForExit());
}

// The close waits for confirmed work within its bound, logs what it could not finish, and then closes.
TEST(Quit, CloseWorkIsWaitedForWithinItsBound)
{
    TempDataDir dataDir;
    ScopedAppScope scope;
    LogCapture log;
    CloseWork &work = CloseWork::instance();
    bool waitingStarted = false;
    work.addWaiting(QStringLiteral("undo window"), [&]() -> QCoro::Task<> {
        waitingStarted = true;
        co_return;
    });
    const int dropped = work.addWaiting(QStringLiteral("undone"), []() -> QCoro::Task<> { co_return; });
    work.removeWaiting(dropped);
    bool slowEnded = false;
    work.hold(QStringLiteral("slow write"), [](bool &ended) -> QCoro::Task<> {
        co_await QCoro::sleepFor(std::chrono::milliseconds(200));
        ended = true;
    }(slowEnded));
    bool stuckEnded = false;
    work.hold(QStringLiteral("stuck write"), [](bool &ended) -> QCoro::Task<> {
        co_await QCoro::sleepFor(std::chrono::milliseconds(1500));
        ended = true;
    }(stuckEnded));
    work.hold(QStringLiteral("failing write"), []() -> QCoro::Task<> {
        throw std::runtime_error("disk full");
        co_return;
    }());
    const QStringList unfinished = runTask(work.finish(std::chrono::milliseconds(600)));
    EXPECT_TRUE(waitingStarted);
    EXPECT_TRUE(slowEnded) << "waited for";
    EXPECT_EQ(unfinished, QStringList{"stuck write"});
    EXPECT_TRUE(log.contains(QStringLiteral("[CloseWork] not finished before close: stuck write")));
    EXPECT_TRUE(log.contains(QStringLiteral("[CloseWork] failing write failed: disk full")));
    EXPECT_FALSE(log.contains(QStringLiteral("undone")));
    // What was given up runs on by itself.
    EXPECT_TRUE(waitUntil([&] { return stuckEnded; }));
    EXPECT_TRUE(work.idle());
}

// A server import still running at the end of the run: it is no longer followed (no poll goes out after), and
// its row stays for the next start, which follows it again.
TEST(Quit, AServerImportIsLetGoAtTheEndAndFollowedAgainAtTheNextStart)
{
    TempDataDir dataDir;
    FakeApiServer api(1);
    int polls = 0;
    api.on("GET", QStringLiteral("/books/import/j1"), [&polls](const FakeHttpRequest &) {
        ++polls;
        return FakeHttpReply{200, "application/json", R"({"job_id":"j1","status":"processing"})", {}};
    });
    for (int run = 0; run < 2; ++run) {
        ScopedAppScope scope;
        auto clock = std::make_unique<FakeClock>();
        FakeClock &time = *clock;
        scope.scope().set<Clock>(std::move(clock));
        AppPaths::resetForTests();
        runTask(DatabaseService::instance().init());
        if (run == 0)
            runTask(DatabaseService::instance().db().execute(
                QStringLiteral("INSERT INTO import_jobs (job_id, status, created_at, updated_at) VALUES ('j1', 'processing', 0, 0)")));
        startSharedClientAgainst(api);
        const int before = polls;
        BookIntakeHub &hub = BookIntakeHub::instance();
        // The card's first look starts following the job.
        ASSERT_TRUE(waitUntil([&] { return hub.jobCards().size() == 1; })) << "run " << run;
        ASSERT_TRUE(waitUntil([&] { return polls == before + 1; })) << "run " << run;
        EXPECT_TRUE(hub.followsJob(QStringLiteral("j1")));
        hub.stopFollowingJobs();
        EXPECT_FALSE(hub.followsJob(QStringLiteral("j1")));
        time.advance(std::chrono::seconds(10));
        QTest::qWait(100);
        EXPECT_EQ(polls, before + 1) << "no poll after the end";
        runTask(DatabaseService::instance().closeForExit());
    }
}

// A server import that fails keeps its card with the job's error text (and "Import failed" without one) after its
// row has left the unfinished jobs, until its close icon takes it away; one that ends without a book goes at once.
TEST(ServerImportCards, AFailedJobKeepsItsCardAndItsErrorUntilDismissed)
{
    TempDataDir dataDir;
    FakeApiServer api(1);
    api.on("GET", QStringLiteral("/books/import/j1"), [](const FakeHttpRequest &) {
        return FakeHttpReply{200, "application/json", R"({"job_id":"j1","status":"failed","error_msg":"That file is not a book."})", {}};
    });
    api.on("GET", QStringLiteral("/books/import/j2"), [](const FakeHttpRequest &) {
        return FakeHttpReply{200, "application/json", R"({"job_id":"j2","status":"failed"})", {}};
    });
    api.on("GET", QStringLiteral("/books/import/j3"), [](const FakeHttpRequest &) {
        return FakeHttpReply{200, "application/json", R"({"job_id":"j3","status":"done"})", {}};
    });
    ScopedAppScope scope;
    scope.scope().set<Clock>(std::make_unique<FakeClock>());
    AppPaths::resetForTests();
    runTask(DatabaseService::instance().init());
    runTask(DatabaseService::instance().db().execute(QStringLiteral(
        "INSERT INTO import_jobs (job_id, status, source_name, created_at, updated_at) VALUES "
        "('j1', 'processing', 'Atlas.epub', 0, 0), ('j2', 'pending', NULL, 0, 0), ('j3', 'pending', 'Gone.epub', 0, 0)")));
    startSharedClientAgainst(api);
    BookIntakeHub &hub = BookIntakeHub::instance();
    const auto rowsLeft = [] {
        return runTask(DatabaseService::instance().db().select(
                           QStringLiteral("SELECT job_id FROM import_jobs WHERE status IN ('pending', 'processing')")))
            .size();
    };
    ASSERT_TRUE(waitUntil([&] { return hub.jobCards().size() == 3 || rowsLeft() == 0; }));
    ASSERT_TRUE(waitUntil([&] { return rowsLeft() == 0; })) << "every job ended";
    QTest::qWait(200);
    QVariantList cards = hub.jobCards();
    ASSERT_EQ(cards.size(), 2);
    const QVariantMap first = cards.at(0).toMap();
    const QVariantMap second = cards.at(1).toMap();
    QVariantMap atlas = first.value("id") == "j1" ? first : second;
    QVariantMap untitled = first.value("id") == "j1" ? second : first;
    EXPECT_EQ(atlas.value("name").toString(), QStringLiteral("Atlas.epub"));
    EXPECT_EQ(atlas.value("label").toString(), QStringLiteral("That file is not a book."));
    EXPECT_EQ(atlas.value("tone").toString(), QStringLiteral("failed"));
    EXPECT_TRUE(atlas.value("canDismiss").toBool());
    EXPECT_EQ(untitled.value("id").toString(), QStringLiteral("j2"));
    EXPECT_EQ(untitled.value("label").toString(), QStringLiteral("Import failed"));
    hub.dismissJob(QStringLiteral("j1"));
    cards = hub.jobCards();
    ASSERT_EQ(cards.size(), 1);
    EXPECT_EQ(cards.first().toMap().value("id").toString(), QStringLiteral("j2"));
    hub.dismissJob(QStringLiteral("j2"));
    EXPECT_TRUE(hub.jobCards().isEmpty());
    hub.stopFollowingJobs();
    runTask(DatabaseService::instance().closeForExit());
}
