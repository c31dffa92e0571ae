/*
 * Exercises the desktop services with their platform ends swapped for lambdas or left without one:
 * export delivery, brightness, the wake lock, menu anchors, wheel scrolling and the settings pane.
 * Coroutines are run to the end by runTask, except in the last test, which checks that they are
 * ready without it. The save dialog and download folder are set through static functions, so a
 * fixture installs them before each delivery test and puts them back after it.
 */
#include "core/desktop/exported_file_delivery.h"
#include "core/desktop/screen_services.h"
#include "core/logging/log.h"
#include "core/state/app_scope.h"
#include "support/run_task.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

void touch(const QString &path, const QByteArray &bytes = "x")
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

TEST(ExportedFilesTest, NamesFoldersAndExtensions)
{
    EXPECT_EQ(ExportedFiles::fileNameOf("a/b\\c.txt"), QStringLiteral("c.txt"));
    EXPECT_EQ(ExportedFiles::fileNameOf("/home/a/"), QString());
    EXPECT_EQ(ExportedFiles::folderOf("/home/a/Downloads/b.epub"), QStringLiteral("/home/a/Downloads"));
    EXPECT_EQ(ExportedFiles::folderOf("/b.epub"), QStringLiteral("/"));
    EXPECT_EQ(ExportedFiles::folderOf("b.epub"), QString());
    // The last dot counts, and a leading dot begins a hidden file's name, not an extension.
    EXPECT_EQ(ExportedFiles::extensionOf("archive.tar.gz"), QStringLiteral("gz"));
    EXPECT_EQ(ExportedFiles::extensionOf(".profile"), QString());
    EXPECT_EQ(ExportedFiles::extensionOf("notes"), QString());
}

// Stands in for the save dialog: each request is kept in asked as name|folder|extension, then the
// dialog throws if dialogFails is set, or returns answer, where nullopt is a cancel.
struct DeliveryTest : ::testing::Test {
    QTemporaryDir work, downloads;
    QStringList asked;
    std::optional<QString> answer;
    bool dialogFails = false;

    DeliveryTest()
    {
        ExportedFiles::setDownloadsDirectory(downloads.path());
        ExportedFiles::setSaveDialog([this](QString name, QString folder, QString ext) -> QCoro::Task<std::optional<QString>> {
            asked << name + "|" + folder + "|" + ext;
            if (dialogFails)
                throw std::runtime_error("no portal");
            co_return answer;
        });
    }
    ~DeliveryTest() override
    {
        // The dialog lambda captures this fixture, so it must be taken out before the fixture
        // goes. The temporary folders are deleted only after this body.
        ExportedFiles::setSaveDialog({});
        ExportedFiles::useSystemFolders();
    }
};

TEST_F(DeliveryTest, ChosenPlaceExtensionCancelAndOwnPath)
{
    const QString book = work.filePath("Book.epub");
    touch(book, "epub bytes");
    // The answer has no extension, so the one asked for is added: Mine becomes Mine.epub.
    answer = work.filePath("Mine");
    const auto delivered = runTask(ExportedFiles::deliverExportedFile("application/epub+zip", book));
    EXPECT_EQ(delivered, work.filePath("Mine.epub"));
    EXPECT_EQ(asked, QStringList{"Book.epub|" + downloads.path() + "|epub"});
    EXPECT_FALSE(QFile::exists(book)) << "the working file is moved";

    const QString notes = work.filePath("notes");
    touch(notes);
    answer = work.filePath("kept");
    EXPECT_EQ(runTask(ExportedFiles::deliverExportedFile("text/plain", notes)), work.filePath("kept"))
        << "no extension is appended to a name that had none";

    const QString again = work.filePath("again.txt");
    touch(again);
    answer = std::nullopt;
    EXPECT_EQ(runTask(ExportedFiles::deliverExportedFile("text/plain", again)), std::nullopt);
    EXPECT_TRUE(QFile::exists(again)) << "cancelled: the file stays";
    // The chosen place is the working file itself. It must stay on disk: copying it onto itself
    // and then removing the source would lose the export.
    answer = again;
    EXPECT_EQ(runTask(ExportedFiles::deliverExportedFile("text/plain", again)), again);
    EXPECT_TRUE(QFile::exists(again));
}

TEST_F(DeliveryTest, WithoutADialogTheFileGoesToDownloadsUnderAFreeName)
{
    LogCapture log;
    // A throwing dialog must not fail the delivery: the error is logged and the download folder is
    // used. Book.epub is taken there, so the file becomes Book (2).epub.
    dialogFails = true;
    touch(downloads.filePath("Book.epub"));
    const QString book = work.filePath("Book.epub");
    touch(book);
    EXPECT_EQ(runTask(ExportedFiles::deliverExportedFile("application/epub+zip", book)), downloads.filePath("Book (2).epub"));
    EXPECT_TRUE(log.contains("[ExportedFile] save dialog unavailable: no portal"));
    touch(downloads.filePath("notes"));
    EXPECT_EQ(ExportedFiles::uniquePath(downloads.path(), "notes"), downloads.filePath("notes (2)"));

    // No download folder either: home, never a failure for want of a folder.
    QTemporaryDir home;
    const QByteArray savedHome = qgetenv("HOME");
    qputenv("HOME", home.path().toUtf8());
    // nullopt means there is no download folder; dialogFails is still set, so the file falls
    // through to HOME.
    ExportedFiles::setDownloadsDirectory(std::nullopt);
    const QString other = work.filePath("Other.epub");
    touch(other, "other bytes");
    EXPECT_EQ(runTask(ExportedFiles::deliverExportedFile("application/epub+zip", other)), home.filePath("Other.epub"));
    qputenv("HOME", savedHome);
    EXPECT_FALSE(QFile::exists(other));
}

TEST_F(DeliveryTest, TheOfferedNameAndAFailureThatNamesTheFile)
{
    const QString work1 = work.filePath("velmora-export-1234.tmp");
    touch(work1, "book");
    answer = work.filePath("Shelf/Chosen.epub"); // a folder that is not there
    // The error has to carry the name the user chose, since the working file's name would mean
    // nothing to them. An exception of another type passes this catch and fails the test.
    try {
        runTask(ExportedFiles::deliverExportedFile("application/epub+zip", work1, "The Lantern Keeper.epub"));
        ADD_FAILURE() << "a missing folder took the file";
    } catch (const ExportNotSavedError &error) {
        EXPECT_EQ(error.name(), QStringLiteral("Chosen.epub"));
        EXPECT_FALSE(QString::fromUtf8(error.what()).contains("velmora-export-1234")) << error.what();
    }
    EXPECT_EQ(asked, QStringList{"The Lantern Keeper.epub|" + downloads.path() + "|epub"});
    EXPECT_TRUE(QFile::exists(work1)) << "a failed copy keeps the working file";
}

TEST(ScreenServicesTest, BrightnessClampsQueuesAndResetsOnce)
{
    QStringList calls;
    ReaderBrightness brightness([] { return 0.5; },
                                [&](double v) -> QCoro::Task<> { calls << QString::number(v); co_return; },
                                [&]() -> QCoro::Task<> { calls << "reset"; co_return; });
    runTask(brightness.reset());
    EXPECT_TRUE(calls.isEmpty());
    // Values are clamped before they are sent: 0.0 becomes 0.02 and 1.5 becomes 1. A reset reaches
    // the platform only when something was set since the last one, hence a single "reset" in the
    // list.
    runTask(brightness.set(0.0));
    runTask(brightness.set(1.5));
    runTask(brightness.reset());
    runTask(brightness.reset());
    EXPECT_EQ(calls, (QStringList{"0.02", "1", "reset"}));

    LogCapture log;
    // The co_return after the throw is not reached, but it makes the lambda a coroutine, so the
    // exception is stored in the task and surfaces when awaited, not at the call.
    ReaderBrightness failing([]() -> double { throw std::runtime_error("no screen"); },
                             [](double) -> QCoro::Task<> { throw std::runtime_error("refused"); co_return; },
                             []() -> QCoro::Task<> { co_return; });
    // Both failures are logged and kept from the caller: the read gives nullopt, the set finishes
    // normally.
    EXPECT_EQ(failing.current(), std::nullopt);
    EXPECT_NO_THROW(runTask(failing.set(0.5)));
    EXPECT_TRUE(log.contains("[ReaderBrightness] read failed: no screen"));
    EXPECT_TRUE(log.contains("[ReaderBrightness] platform call failed: refused"));

    // The window's own layer reads back as the value set.
    ScopedAppScope scope;
    runTask(ReaderBrightness::instance().set(0.4));
    EXPECT_DOUBLE_EQ(*ReaderBrightness::instance().current(), 0.4);
    EXPECT_DOUBLE_EQ(ReaderBrightness::instance().dimming(), 0.6);
}

TEST(ScreenServicesTest, WakeLockSwitchesOnceForManyHoldersAndRetriesAfterAFailure)
{
    LogCapture log;
    QStringList calls;
    bool fail = false;
    // Notes the call before it may throw, so a failed switch shows up in calls too.
    ScreenWakeLock lock([&](bool on) -> QCoro::Task<> {
        calls << (on ? "on" : "off");
        if (fail)
            throw std::runtime_error("bus gone");
        co_return;
    });
    int a = 0, b = 0, stranger = 0;
    // Holders are told apart by address, and one that holds nothing changes nothing. a acquires
    // twice but counts once, so a single release frees it; "off" waits for b.
    runTask(lock.release(&stranger));
    runTask(lock.acquire(&a));
    runTask(lock.acquire(&a));
    runTask(lock.acquire(&b));
    runTask(lock.release(&a));
    EXPECT_EQ(calls, QStringList{"on"});
    runTask(lock.release(&b));
    EXPECT_EQ(calls, (QStringList{"on", "off"}));

    fail = true;
    // Unlike brightness, a failed switch reaches the caller as well as the log. The lock stays
    // unapplied, so the next acquire, by b, sends "on" again.
    EXPECT_THROW(runTask(lock.acquire(&a)), std::runtime_error);
    EXPECT_FALSE(lock.applied());
    EXPECT_TRUE(log.contains("[ScreenWakeLock] toggle failed: bus gone"));
    fail = false;
    runTask(lock.acquire(&b));
    EXPECT_TRUE(lock.applied());
    EXPECT_EQ(calls, (QStringList{"on", "off", "on", "on"}));
}

} // namespace

#include "core/desktop/desktop_menu.h"

namespace {

TEST(DesktopMenusTest, AnchorsAndWheelScrolling)
{
    ScopedAppScope scope;
    EXPECT_EQ(DesktopMenus::pointerAnchor(), QRectF(0, 0, 0, 0)) << "before any press: the origin";
    DesktopMenus::recordPointerDown(QPointF(120, 340));
    EXPECT_EQ(DesktopMenus::pointerAnchor(), QRectF(120, 340, 0, 0));
    EXPECT_EQ(DesktopMenus::anchorOf(nullptr), QRectF());

    // Position, lower and upper bound, then horizontal and vertical movement. The target is
    // position plus vertical movement, held in the bounds: 290 + 40 = 330 stops at 300, and 10 -
    // 40 = -30 stops at 0.
    EXPECT_EQ(DesktopMenus::wheelTarget(100, 0, 300, 0, 40), 140.0);
    EXPECT_EQ(DesktopMenus::wheelTarget(290, 0, 300, 0, 40), 300.0);
    EXPECT_EQ(DesktopMenus::wheelTarget(10, 0, 300, 0, -40), 0.0);
    EXPECT_EQ(DesktopMenus::wheelTarget(100, 0, 300, 30, 10), std::nullopt) << "mostly horizontal: the strip's own";
}

} // namespace

#include "core/desktop/settings_nav.h"
#include "shared/components/notification_count.h"

namespace {

TEST(SettingsNavTest, AppliesAndSelects)
{
    // The rule the settings pages' scaffold asks.
    EXPECT_FALSE(NavigationQml::desktopSettingsNavApplies("/settings/storage", 1279));
    // The width limit is inclusive, and the /settings root is refused even at 1600.
    EXPECT_TRUE(NavigationQml::desktopSettingsNavApplies("/settings/storage", 1280));
    EXPECT_FALSE(NavigationQml::desktopSettingsNavApplies("/settings", 1600));
    // A page below a row's route selects that row, but the match must end at a slash:
    // /settings/accounts merely begins with the same letters as /settings/account. An empty route
    // selects nothing.
    EXPECT_TRUE(DesktopSettingsNavModel::isSelected("/settings/feedback/thread-1", "/settings/feedback"));
    EXPECT_FALSE(DesktopSettingsNavModel::isSelected("/settings/accounts", "/settings/account"));
    EXPECT_FALSE(DesktopSettingsNavModel::isSelected("/settings/account", ""));
}

// The pane's AI, shortcuts, notifications and feedback rows name their outlined icons; the others the font's.
TEST(SettingsNavTest, OutlinedRowsAreTheOnesNamedSo)
{
    ScopedAppScope scope;
    QStringList outlined;
    for (const QVariant &item : AppScope::instance().get<DesktopSettingsNavModel>().items()) {
        const QVariantMap row = item.toMap();
        if (row.value(QStringLiteral("outlined")).toBool())
            outlined << row.value(QStringLiteral("route")).toString();
    }
    // The comparison is ordered, so it also pins the order of these rows.
    EXPECT_EQ(outlined, (QStringList{"/settings/ai", "/settings/shortcuts", "/settings/notifications",
                                     "/settings/feedback"}));
}

} // namespace

// The device services with nothing behind them on this platform finish at once, so callers never wait.
TEST(ScreenServicesTest, InertDeviceServicesFinishAtOnce)
{
    ScopedAppScope scope;
    // QCoro tasks start at the call, so one with nothing to wait for is ready on return. Running
    // them through runTask first would hide a wait.
    auto cookies = flushWebViewCookies();
    auto tile = HomeWidgetService::instance().update();
    auto actions = QuickActionsService::instance().refresh();
    auto volume = VolumeKeyService::instance().stop();
    EXPECT_TRUE(cookies.isReady() && tile.isReady() && actions.isReady() && volume.isReady());
    auto registering = QuickActionsService::instance().init([](const QString &) {});
    EXPECT_TRUE(registering.isReady());
    EXPECT_TRUE(QuickActionsService::instance().initialised());
}
