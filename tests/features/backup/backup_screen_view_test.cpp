// The backup screen at three widths in both palettes: the export card with its choice link, the automatic
// backup section signed out and signed in (settings, cloud copies with the milestone, an upload under way, a
// refused upload), and the selection sheet; fails on any QML warning. Pictures go to $VELMORA_BACKUP_SHOTS
// (else "backup_shots" beside the test program).
#include "app/qml_modules.h"
#include "core/config/preference_store.h"
#include "core/database/database_service.h"
#include "core/logging/log.h"
#include "core/network/http_client.h"
#include "core/state/app_scope.h"
#include "core/storage/app_paths.h"
#include "core/storage/book_storage.h"
#include "core/storage/chapter_storage.h"
#include "core/theme/theme_mode.h"
#include "features/auth/domain/account_state.h"
#include "features/backup/presentation/backup_notifiers.h"
#include "features/backup/presentation/cloud_backup_notifier.h"
#include "features/book_cloud/presentation/book_cloud_service.h"
#include "features/book_cloud/presentation/book_cloud_views.h"
#include "l10n/localizations.h"
#include "support/fake_book_cloud_service.h"
#include "shared/components/ui_switches.h"
#include "shared/navigation/navigation_requests.h"
#include "support/fake_backup_service.h"
#include "support/await_task.h"
#include "support/fake_clock.h"
#include "support/find_named.h"
#include "support/message_collector.h"
#include "support/opens_twice.h"
#include "support/run_task.h"
#include "support/shot_directory.h"
#include "support/temp_data_dir.h"
#include "support/wait_until.h"

#include <QDir>
#include <QFont>
#include <QFile>
#include <QFileInfo>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The root is an ApplicationWindow, so creating the component yields a QQuickWindow that C++ can
// size and show. Its openRestore function gives tests a way to call BackupSheets with the screen
// as its argument and get the opened sheet back.
const QByteArray kWindow = R"(
import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.Backup
ApplicationWindow {
    color: AppColors.background
    function openRestore() { return BackupSheets.showRestoreSheet(screen) }
    BackupScreen { id: screen; anchors.fill: parent }
}
)";

// Gives a test its own data directory, app scope, fake backup service and seeded library. The
// notifiers and storage classes it configures are process-wide singletons, so whatever a test
// leaves in them is still there for the next one unless the constructor, destructor or the test
// itself sets it again.
class BackupScreenViewTest : public ::testing::Test
{
protected:
    BackupScreenViewTest()
    {
        // The program's control style (it capitalises button texts unless told not to); it can be chosen only
        // before the first engine of the process loads controls.
        if (qEnvironmentVariableIsEmpty("QT_QUICK_CONTROLS_STYLE"))
            QQuickStyle::setStyle(QStringLiteral("Material"));
        // Runs before any engine exists, because the window's QML imports Velmora.Theme and
        // Velmora.Backup and could not be compiled without them.
        registerQmlModules();
        // With animations off, the short fixed waits before the pictures are enough for the screen
        // to come to rest.
        UiSwitches::instance().setAnimationsDisabled(true);
        AppPaths::resetForTests();
        // The database has to be up before the inserts below, as exec goes straight to its
        // connection.
        runTask(DatabaseService::instance().init());
        ChapterStorage::setRootForTests(m_data.filePath("chapters"));
        BookStorage::setRootForTests(m_data.filePath("books"));
        // Keys and folders go together: the key 'a:1' has its chapters under chapters/a_1, the
        // colon replaced by an underscore. The third novel gets no chapter files, so it counts as
        // an item in the selection but adds no bytes.
        exec("INSERT INTO novels (novel_key, title, author, added_at, last_read_at, custom_title) VALUES "
             "('a:1', 'The Lantern Keeper of Veyl', '', 1, 1, NULL), ('a:2', 'Ashes Over the Salt Road', '', 1, 1, NULL), "
             "('a:3', 'A Very Long Title That Goes On and On Past the Edge of a Narrow Window', '', 1, 1, NULL)");
        exec("INSERT INTO user_books (book_key, title, format, created_at) VALUES ('book:1', 'Owned Volume', 'epub', 1)");
        // The sizes written here decide the summary text of the selection sheet: 120000 + 90000 +
        // 4000 + 30000 = 244000 bytes, and 244000 / 1024 is about 238, shown as "238 KB". Changing
        // one of them changes that expectation.
        write("chapters/a_1/0.txt", 120000);
        write("chapters/a_1/1.txt", 90000);
        write("chapters/a_2/0.txt", 4000);
        write("books/book_1/sections/0.txt", 30000);

        BaseOptions options;
        // The client's base address is the fake's own, so backup calls made through it are
        // answered inside the test process.
        options.baseUrl = m_service.apiBase();
        m_api = std::make_unique<HttpClient>(options);
        // The notifier outlives the fixture, so each test hands it a new client bound to this
        // test's service and preferences.
        CloudBackupJobNotifier::instance().setClient(std::make_unique<CloudBackupClient>(*m_api, AppScope::instance().prefs()));
        // Three copies are kept as a matter of course. With five in the cloud, the fourth is the
        // first beyond that number, and the widths test expects it to carry the milestone mark.
        m_service.keepCount = 3;
        // Copies run from newest to oldest and grow in size: c0 is dated 2026-01-14 with 3145728
        // bytes, c3 is dated 2026-01-11, and c4 is dated 2026-01-10 with 5945728 bytes. The day is
        // padded to two digits to keep the timestamps well formed.
        for (int i = 0; i < 5; ++i)
            m_service.addBackup(QStringLiteral("c%1").arg(i), QByteArray(3 * 1048576 + i * 700000, 'z'),
                                QStringLiteral("2026-01-%1T09:30:00Z").arg(14 - i, 2, 10, QLatin1Char('0')));
    }
    // The account state is a singleton, so it is put back to its default here; otherwise the next
    // test would start with this one's user.
    ~BackupScreenViewTest() override { AccountStateSource::instance().setState(AppAuthState{}); }

    // Blocks until the statement has run, so a test may rely on the rows straight afterwards.
    void exec(const char *sql) { runTask(DatabaseService::instance().db().execute(QString::fromUtf8(sql))); }
    // Makes the missing parent folders first, since QFile does not create them. The content is
    // plain 'x' bytes, so the file is exactly as large as the size passed in.
    void write(const QString &rel, int size)
    {
        const QString path = m_data.filePath(rel);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray(size, 'x'));
    }
    // Sets the account state directly, with no login call. Both cases are marked as loaded: signed
    // out means a known guest with an empty user id, which differs from the default state the
    // destructor restores.
    void signIn(bool on)
    {
        AppAuthState state;
        state.loaded = true;
        state.isGuest = !on;
        state.userId = on ? QStringLiteral("u1") : QString();
        AccountStateSource::instance().setState(state);
    }

    // Members are destroyed in reverse order, so the HTTP client goes before the service it talks
    // to, and the data directory goes last, after the app scope.
    TempDataDir m_data;
    ScopedAppScope m_scope;
    FakeBackupService m_service;
    std::unique_ptr<HttpClient> m_api;
    QString m_dir = shotDirectory("VELMORA_BACKUP_SHOTS", "backup_shots");
};

// The screen in a window of that size, shown and exposed; null (with the failure added) when it is not.
std::unique_ptr<QObject> showScreen(QQmlEngine &engine, int width, int height)
{
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    // The address is only a label for error messages and a base for relative names; the QML itself
    // comes from the byte array.
    component.setData(kWindow, QUrl(QStringLiteral("qrc:/test/BackupWindow.qml")));
    std::unique_ptr<QObject> root(component.create());
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    // A compile error leaves the root null and the cast gives null as well, so this one check
    // covers both a broken component and a root of the wrong type. The component's error text says
    // which line of QML failed.
    if (!window) {
        ADD_FAILURE() << component.errorString().toStdString();
        return nullptr;
    }
    // Sized before it is shown, so the first exposed layout is already the one for the width under
    // test.
    window->resize(width, height);
    window->show();
    // Until the window is exposed nothing is sure to have been drawn, and a picture or a click
    // could come too early.
    if (!QTest::qWaitForWindowExposed(window, kPatienceMs)) {
        ADD_FAILURE() << "the window was never exposed";
        return nullptr;
    }
    // The caller owns the window and must destroy it before the engine. The tests get this by
    // declaring the engine first, so that it is destroyed last.
    return root;
}

// Brings the named item to 8 pixels below the top of the view, or as near as the content allows.
// With content 2000 high in a view of 800 the limit is 1200: an item at 300 scrolls to 292, one at
// 1500 stops at 1200. If the flickable or the item is not found it returns without scrolling, so
// callers check for the item themselves.
void scrollTo(QQuickWindow *window, const char *name)
{
    auto *flick = findNamed(window->contentItem(), "backupFlick");
    auto *target = qobject_cast<QQuickItem *>(findNamed(window->contentItem(), name));
    if (!flick || !target)
        return;
    const qreal max = std::max<qreal>(0, flick->property("contentHeight").toReal() - flick->property("height").toReal());
    // The position is measured against the flickable's content item, not the window, so it does
    // not depend on how far the screen is already scrolled.
    flick->setProperty("contentY", std::min(max, target->mapToItem(qobject_cast<QQuickItem *>(flick->property("contentItem").value<QObject *>()), QPointF()).y() - 8));
}

TEST_F(BackupScreenViewTest, CardsSectionAndSheetAtEveryWidthInBothPalettes)
{
    // Declared ahead of the engines, so that it collects from the first load to the last teardown;
    // the check comes once, after both palettes.
    MessageCollector messages;
    struct Size {
        int w, h;
    };
    // The notifier and the fake service are shared by all six passes (two palettes, three widths),
    // while engine and window are new in each. A pass therefore has to undo what it did to the
    // shared ones.
    CloudBackupJobNotifier &cloud = CloudBackupJobNotifier::instance();
    for (const auto mode : {AppThemeModeNotifier::Light, AppThemeModeNotifier::Dark}) {
        AppThemeModeNotifier::instance().setMode(mode);
        const QString palette = mode == AppThemeModeNotifier::Dark ? "dark" : "light";
        for (const Size size : {Size{420, 820}, Size{800, 800}, Size{1400, 900}}) {
            SCOPED_TRACE((palette + QString::number(size.w)).toStdString());
            const QString base = m_dir + QStringLiteral("/%1-%2").arg(palette).arg(size.w);
            // The previous pass ended signed in with the backup on, so both are reset before the
            // screen is built and it loads in its signed-out form.
            signIn(false);
            cloud.setEnabled(false);
            QQmlEngine engine;
            const std::unique_ptr<QObject> root = showScreen(engine, size.w, size.h);
            ASSERT_TRUE(root);
            auto *window = qobject_cast<QQuickWindow *>(root.get());
            QTest::qWait(150);
            saveShot(*window, base + "-cards.png");

            // Signed out: only the switch; the options, status and list are not there.
            auto *options = qobject_cast<QQuickItem *>(findNamed(window->contentItem(), "autoBackupOptions"));
            auto *status = qobject_cast<QQuickItem *>(findNamed(window->contentItem(), "autoBackupStatus"));
            // Both items exist even while hidden, which is why their visibility is what gets
            // checked. The same pointers are used again after signing in.
            ASSERT_TRUE(options && status);
            EXPECT_FALSE(options->isVisible());
            EXPECT_FALSE(status->isVisible());
            scrollTo(window, "autoBackupSection");
            QTest::qWait(150);
            saveShot(*window, base + "-auto-signed-out.png");

            // Signed in and on: every row, the copies with the fourth as the milestone.
            signIn(true);
            cloud.setEnabled(true);
            // The list arrives from the service asynchronously, so the test waits for the loading
            // to end and for the five seeded copies to be there.
            ASSERT_TRUE(waitUntil([&] { return !cloud.listLoading() && cloud.backups().size() == 5; }));
            EXPECT_TRUE(cloud.backups().at(3).toMap().value("milestone").toBool());
            EXPECT_TRUE(options->isVisible());
            EXPECT_TRUE(status->isVisible());
            // The options and the list make the content taller. scrollTo limits itself by the
            // content height, so the layout must settle first or the scroll could stop short.
            QTest::qWait(150);
            scrollTo(window, "autoBackupSection");
            QTest::qWait(100);
            saveShot(*window, base + "-auto-signed-in.png");

            // A copy's delete asks first; its buttons read as the catalogue writes them, and Cancel keeps the copy.
            QObject *remove = findNamed(window->contentItem(), "cloudBackupDelete");
            ASSERT_TRUE(remove);
            // Raises the item's own signal, so its handler runs wherever the item lies, even when
            // it is scrolled out of view.
            QMetaObject::invokeMethod(remove, "tapped");
            QObject *dialog = findNamed(window->contentItem(), "cloudBackupDeleteDialog");
            ASSERT_TRUE(dialog);
            ASSERT_TRUE(waitUntil([&] { return dialog->property("opened").toBool(); }));
            for (const char *button : {"cloudBackupDeleteCancel", "cloudBackupDeleteConfirm"}) {
                QObject *item = findNamed(dialog, button);
                ASSERT_TRUE(item) << button;
                // MixedCase means the font leaves the text as it is; a style that capitalises sets
                // AllUppercase on the font while the text property stays the same, so comparing
                // texts would not notice it.
                EXPECT_EQ(item->property("font").value<QFont>().capitalization(), QFont::MixedCase) << button;
            }
            // Turns the dialog down through its own reject method, without a click on the Cancel
            // button.
            QMetaObject::invokeMethod(dialog, "reject");
            ASSERT_TRUE(waitUntil([&] { return !dialog->property("visible").toBool(); }));
            EXPECT_EQ(cloud.backups().size(), 5);

            // An upload under way (its archive's PUT answered late), then one refused for the day.
            FakeHttpReply late = FakeHttpReply::empty(200);
            // The delay holds the job in "uploading" long enough for the checks, the two waits of
            // 250 ms together and the picture. A much shorter one could let the job end before the
            // picture is taken.
            late.delayMs = 2500;
            m_service.storageFaults = {late};
            cloud.startBackUpNow();
            ASSERT_TRUE(waitUntil([&] { return cloud.jobState() == "uploading"; }));
            auto *now = qobject_cast<QQuickItem *>(findNamed(window->contentItem(), "autoBackupNow"));
            ASSERT_TRUE(now);
            // The button is disabled while a job runs, so a second upload cannot be started from
            // the screen.
            EXPECT_FALSE(now->isEnabled());
            QTest::qWait(150);
            scrollTo(window, "autoBackupStatus");
            QTest::qWait(100);
            saveShot(*window, base + "-auto-uploading.png");
            // The slow upload must be over before the faults are changed and the next job is
            // started, so that the refusal meets a job of its own.
            ASSERT_TRUE(waitUntil([&] { return !cloud.isBusy(); }));
            m_service.storageFaults.clear();
            // Answers only the upload-init call, with status 429. Returning nullopt for other
            // paths leaves them to the fake's normal replies, so the failure can come only from
            // the start of the upload.
            m_service.api().setFilter([](const FakeHttpRequest &request) -> std::optional<FakeHttpReply> {
                if (request.path == u"/backups/upload-init")
                    return FakeHttpReply::json(QJsonObject{{"error", "limit"}}, 429);
                return std::nullopt;
            });
            cloud.startBackUpNow();
            ASSERT_TRUE(waitUntil([&] { return cloud.jobState() == "failed"; }));
            EXPECT_EQ(cloud.errorKey(), "cloudBackupErrorRateLimited");
            // An empty filter restores the normal replies; if it stayed, the first upload of the
            // next pass would be refused too.
            m_service.api().setFilter({});
            QTest::qWait(150);
            scrollTo(window, "autoBackupStatus");
            QTest::qWait(100);
            saveShot(*window, base + "-auto-failed.png");

            // The selection sheet, measured: largest first, everything ticked.
            scrollTo(window, "exportCard");
            auto *choose = findNamed(window->contentItem(), "exportChoose");
            ASSERT_TRUE(choose);
            QMetaObject::invokeMethod(choose, "clicked");
            QObject *sheet = nullptr;
            // The sheet is looked up afresh on each poll because it appears some time after the
            // click, and its summary becomes visible only later, when the sizes have been
            // measured.
            ASSERT_TRUE(waitUntil([&] {
                sheet = findNamed(window->contentItem(), "backupSelectionSheet");
                auto *summary = sheet ? findNamed(sheet, "selectionSummary") : nullptr;
                return summary && summary->property("visible").toBool();
            }));
            // Three novels and one book make four items; the size is the sum of the files the
            // fixture wrote.
            EXPECT_EQ(findNamed(sheet, "selectionSummary")->property("text").toString(), QString::fromUtf8("4 selected · 238 KB"));
            // The tabs and the footer's buttons read as the catalogue writes them ("Novels (4)", "Select all"), not in
            // the control style's capitals.
            for (const char *button : {"selectionTabNovels", "selectionTabBooks", "selectAll", "selectNone"}) {
                QObject *item = findNamed(sheet, button);
                ASSERT_TRUE(item) << button;
                EXPECT_EQ(item->property("font").value<QFont>().capitalization(), QFont::MixedCase) << button;
            }
            QTest::qWait(200);
            saveShot(*window, base + "-selection.png");
            // Index 1 is the books tab; it is switched on the tab bar itself so that the second
            // picture shows the other list.
            QMetaObject::invokeMethod(findNamed(sheet, "selectionTabs"), "setCurrentIndex", Q_ARG(int, 1));
            QTest::qWait(150);
            saveShot(*window, base + "-selection-books.png");
            window->close();
        }
    }
    EXPECT_TRUE(messages.messages().isEmpty()) << messages.messages().join('\n').toStdString();
}

TEST_F(BackupScreenViewTest, TheForegroundAsksTheSchedulerAtMostHourly)
{
    auto fake = std::make_unique<FakeClock>();
    // Ownership moves into the scope on the next line, so a plain pointer is kept to go on moving
    // the time.
    FakeClock *clock = fake.get();
    m_scope.scope().set<Clock>(std::move(fake));
    CloudBackupJobNotifier &cloud = CloudBackupJobNotifier::instance();
    signIn(true);
    // The Wi-Fi limit is lifted so that it cannot be what decides whether a run starts.
    cloud.setWifiOnly(false);
    cloud.setEnabled(true);
    // Uploads are counted by the init requests the fake has recorded, so a check that decides
    // against a backup leaves the number as it was.
    const auto uploads = [&] { return m_service.initBodies.size(); };
    // Success here means that the check ended without an error, not that a backup was made; it
    // holds for the checks that upload nothing as well.
    const auto check = [&] { return awaitTask(cloud.maybeRunAutoBackup()).ok(); };
    ASSERT_TRUE(check());
    // No success is stored yet, so the first check finds a backup due and makes it.
    EXPECT_EQ(uploads(), 1);
    // Within the hour nothing is asked, even though a failed run would be due again after 6 hours.
    clock->advance(std::chrono::minutes(59));
    ASSERT_TRUE(check());
    EXPECT_EQ(uploads(), 1);
    // An hour on, the scheduler is asked again and finds the weekly backup not due.
    clock->advance(std::chrono::minutes(1));
    ASSERT_TRUE(check());
    EXPECT_EQ(uploads(), 1);
    // A stored success shows that the first run went through, so the check at 60 minutes was
    // turned down because of the weekly interval and not because of a failed run.
    EXPECT_TRUE(AutoBackupSettingsStore::lastSuccessAt(AppScope::instance().prefs()));
    // Signed out: nothing at all.
    signIn(false);
    clock->advance(std::chrono::hours(2));
    // With the stored success gone a backup would be due again, and the two hours clear the hourly
    // limit. Being signed out is then the one reason left for the count to stay at 1.
    AppScope::instance().prefs().remove("auto_backup_last_success_at");
    ASSERT_TRUE(check());
    EXPECT_EQ(uploads(), 1);
}

// A chosen archive opens the restore sheet with its preview; a backup that names no device (as this program's
// do) is given by its date, never as "From —".
TEST_F(BackupScreenViewTest, AChosenArchiveOpensTheSheetWithItsDate)
{
    MessageCollector messages;
    QQmlEngine engine;
    const std::unique_ptr<QObject> root = showScreen(engine, 800, 800);
    ASSERT_TRUE(root);
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    BackupRestoreNotifier &restore = BackupRestoreNotifier::instance();
    // Only the notifier is called here. The sheet opens because the screen reacts to it, so the
    // window must be up before this line.
    runTask(restore.openPath(QStringLiteral(VELMORA_BACKUP_DATA_DIR "/old-format.ondrelbak")));
    ASSERT_EQ(restore.state(), QStringLiteral("ready"));
    QQuickItem *sheet = nullptr;
    // Being visible is not enough: the height check waits until the sheet has been laid out with
    // its content.
    ASSERT_TRUE(waitUntil([&] {
        sheet = qobject_cast<QQuickItem *>(findNamed(window->contentItem(), "backupRestoreSheet"));
        return sheet && sheet->isVisible() && sheet->height() > 100;
    }));
    // The archive names no device: a dash stands in its place.
    EXPECT_EQ(restore.sourceDevice(), QStringLiteral("—"));
    ASSERT_FALSE(restore.sourceDate().isEmpty());
    QObject *source = findNamed(sheet, "restoreSource");
    ASSERT_TRUE(source);
    EXPECT_EQ(source->property("text").toString().toStdString(), ("From — · " + restore.sourceDate()).toStdString());
    // A function written in QML takes its untyped parameters as QVariant, so an empty one has to
    // be passed for the call to find its match.
    QMetaObject::invokeMethod(sheet, "close", Q_ARG(QVariant, QVariant()));
    // Waits for the sheet to leave the item tree altogether, not just to be hidden.
    ASSERT_TRUE(waitUntil([&] { return !findNamed(window->contentItem(), "backupRestoreSheet"); }));
    window->close();
    EXPECT_TRUE(messages.messages().isEmpty()) << messages.messages().join('\n').toStdString();
}

// A downloaded copy that is no archive fails the preview and is deleted on the way out; one that cannot be
// deleted (here a folder with a file in it) says so in the log rather than going quietly.
TEST_F(BackupScreenViewTest, AFailedTemporaryArchiveIsDeletedOrItsCleanupFailureLogged)
{
    BackupRestoreNotifier &restore = BackupRestoreNotifier::instance();
    const QString broken = m_data.filePath(QStringLiteral("downloaded.ondrelbak"));
    {
        // The inner block closes the file, so its bytes are on disk before the notifier opens it.
        QFile file(broken);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a zip");
    }
    // One capture spans both runs. Since the message is checked to be absent after the first,
    // finding it later can only be due to the second.
    LogCapture log;
    // The second argument marks the file as a temporary download, which gives the notifier the
    // duty of deleting it when the preview fails.
    runTask(restore.openPath(broken, true));
    EXPECT_EQ(restore.state(), QStringLiteral("failed"));
    EXPECT_FALSE(QFileInfo::exists(broken));
    EXPECT_FALSE(log.contains(QStringLiteral("[BackupRestore] temp cleanup failed: ")));

    const QString stuck = m_data.filePath(QStringLiteral("stuck.ondrelbak"));
    // A folder stands where the archive should be. Removing it as a file or as an empty folder
    // fails because of the folder inside, which forces the cleanup error without touching
    // permissions.
    ASSERT_TRUE(QDir().mkpath(stuck + QStringLiteral("/inside")));
    runTask(restore.openPath(stuck, true));
    EXPECT_EQ(restore.state(), QStringLiteral("failed"));
    EXPECT_TRUE(log.contains(QStringLiteral("[BackupRestore] temp cleanup failed: "))) << log.lines().join('\n').toStdString();
}

// Signed out, a click on the automatic backup's switch opens the account screen and stores nothing: the
// switch is drawn off again, as the setting is.
TEST_F(BackupScreenViewTest, SignedOutTheAutoBackupSwitchIsDrawnAsStored)
{
    MessageCollector messages;
    signIn(false);
    CloudBackupJobNotifier::instance().setEnabled(false);
    QQmlEngine engine;
    const std::unique_ptr<QObject> root = showScreen(engine, 800, 800);
    ASSERT_TRUE(root);
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    scrollTo(window, "autoBackupToggle");
    QTest::qWait(100);
    auto *row = qobject_cast<QQuickItem *>(findNamed(window->contentItem(), "autoBackupToggle"));
    ASSERT_TRUE(row);
    QQuickItem *toggle = nullptr;
    // The switch is found among the row's direct children by its class name, so a control whose
    // class name lacks "Switch", or one nested deeper, would not be found and the assertion below
    // would fail.
    for (QQuickItem *child : row->childItems()) {
        if (QByteArray(child->metaObject()->className()).contains("Switch"))
            toggle = child;
    }
    ASSERT_TRUE(toggle);
    EXPECT_FALSE(toggle->property("checked").toBool());
    // Mouse events take window coordinates, so the centre is mapped from the switch to the scene.
    const QPointF centre = toggle->mapToScene(QPointF(toggle->width() / 2, toggle->height() / 2));
    // A real click matters here: the control flips its own checked state when pressed, and the
    // test is about that state going back to the stored one. Setting a property would pass over
    // this step.
    QTest::mouseClick(window, Qt::LeftButton, {}, centre.toPoint());
    QTest::qWait(50);
    EXPECT_FALSE(CloudBackupJobNotifier::instance().enabled());
    EXPECT_FALSE(toggle->property("checked").toBool());
    window->close();
}

// The automatic backup card carries the outlined cloud-upload icon, drawn as an outline (not the icon font's
// filled face); the export card keeps its filled backup icon.
TEST_F(BackupScreenViewTest, TheAutomaticBackupCardShowsTheOutlinedCloudUploadIcon)
{
    QQmlEngine engine;
    const std::unique_ptr<QObject> root = showScreen(engine, 800, 800);
    ASSERT_TRUE(root);
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    // Returns the icon's name and whether its outlined glyph is the one showing. If a part is
    // missing the name comes back empty, so a lost icon fails even for the export card, where
    // false is the expected second value.
    const auto face = [&](const char *card) -> std::pair<QString, bool> {
        QObject *section = findNamed(window->contentItem(), card);
        auto *icon = section ? findNamed(section, "backupCardIcon") : nullptr;
        auto *outlined = icon ? qobject_cast<QQuickItem *>(findNamed(icon, "glyphOutlined")) : nullptr;
        if (!outlined)
            return {QString(), false};
        return {icon->property("name").toString(), outlined->isVisible()};
    };
    EXPECT_EQ(face("autoBackupSection"), std::make_pair(QStringLiteral("cloud_upload"), true));
    EXPECT_EQ(face("exportCard"), std::make_pair(QStringLiteral("backup"), false));
    window->close();
}

TEST_F(BackupScreenViewTest, ImportedBooksCardAndCloudFilesSheet)
{
    MessageCollector messages;
    FakeBookCloudService books;
    // The usage figures are set by hand and are independent of the copies added below: 1536 / 1024
    // gives "1.5 KB", and 1073741824 is 1024 cubed, "1.0 GB".
    books.usedBytes = 1536;
    books.quotaBytes = 1073741824;
    // The three copies cover the three ways a title is found: book:1 is in user_books from the
    // fixture, local-pending gets a row in remote_books below, and local-gone is in neither table
    // and falls back to a fixed text.
    books.addCopy(QStringLiteral("book:1"), QByteArray(2'500'000, 'b'));
    books.addCopy(QStringLiteral("local-pending"), QByteArray(10, 'p'), QStringLiteral("pending"));
    books.addCopy(QStringLiteral("local-gone"), QByteArray(40'000, 'g'));
    exec("INSERT INTO remote_books (book_key, title, added_at, client_updated_at) VALUES ('local-pending', 'Tide Tables', 1, 1)");
    BaseOptions options;
    options.baseUrl = books.apiBase();
    HttpClient api(options);
    // Points the book cloud singleton at the fake through this client and at the fixture's
    // database, before the views are first asked for anything.
    BookCloud::instance().useForTests(api, DatabaseService::instance().db());
    BookCloudViews &state = BookCloudViews::instance();
    signIn(false);
    // Signed out, the section is hidden even though the service holds copies.
    EXPECT_FALSE(state.sectionVisible());

    for (const auto mode : {AppThemeModeNotifier::Light, AppThemeModeNotifier::Dark}) {
        AppThemeModeNotifier::instance().setMode(mode);
        const QString palette = mode == AppThemeModeNotifier::Dark ? "dark" : "light";
        for (const int width : {420, 800, 1400}) {
            SCOPED_TRACE((palette + QString::number(width)).toStdString());
            const QString base = m_dir + QStringLiteral("/%1-%2").arg(palette).arg(width);
            signIn(true);
            QQmlEngine engine;
            const std::unique_ptr<QObject> root = showScreen(engine, width, 860);
            ASSERT_TRUE(root);
            auto *window = qobject_cast<QQuickWindow *>(root.get());
            ASSERT_TRUE(waitUntil([&] { return state.listState() == "files"; }));
            EXPECT_TRUE(state.sectionVisible());
            EXPECT_EQ(state.usageText(), QStringLiteral("Books in the cloud · 1.5 KB of 1.0 GB"));
            if (width == 420 && mode == AppThemeModeNotifier::Light) {
                // A language chosen while the section shows: it re-reads its line.
                QSignalSpy changed(&state, &BookCloudViews::changed);
                // The chosen language is global, so it is saved and put back at once; the French
                // text is read in between and compared only afterwards, so a failed check cannot
                // leave the language changed.
                const QString was = CurrentLocalizations::instance().chosenLanguage();
                CurrentLocalizations::instance().setChosenLanguage(QStringLiteral("fr"));
                const QString french = state.usageText();
                CurrentLocalizations::instance().setChosenLanguage(was);
                EXPECT_GE(changed.count(), 1);
                EXPECT_TRUE(french.startsWith(QStringLiteral("Livres dans le cloud"))) << french.toStdString();
            }
            auto *section = qobject_cast<QQuickItem *>(findNamed(window->contentItem(), "bookCloudSection"));
            ASSERT_TRUE(section);
            EXPECT_TRUE(section->isVisible());
            scrollTo(window, "bookCloudSection");
            QTest::qWait(150);
            saveShot(*window, base + "-book-cloud.png");
            if (width == 420 && mode == AppThemeModeNotifier::Light) {
                // The upload line, once it has a text, stands 6 below the usage line.
                auto *usage = qobject_cast<QQuickItem *>(findNamed(section, "bookCloudUsageRow"));
                auto *uploading = qobject_cast<QQuickItem *>(findNamed(section, "bookCloudUploading"));
                ASSERT_TRUE(usage && uploading);
                // No upload runs in this test, so the text is set by hand. Setting it from C++
                // drops any binding on the property, which is harmless because this window is
                // thrown away at the end of the pass.
                uploading->setProperty("text", QStringLiteral("Uploading 1 of 2\u2026"));
                EXPECT_TRUE(waitUntil([&] { return uploading->isVisible(); }));
                QTest::qWait(50);
                // Subtracting the bottom edge of the usage row leaves the bare gap: a row at 40
                // with height 20 ends at 60, so the upload line has to start at 66.
                EXPECT_EQ(uploading->y() - (usage->y() + usage->height()), 6.0);
            }

            // If the search from the content item does not reach the sheet, it is looked for by
            // object name among the window's QObject children.
            QObject *sheet = findNamed(window->contentItem(), "bookCloudFilesSheet");
            if (!sheet)
                sheet = root->findChild<QObject *>("bookCloudFilesSheet");
            ASSERT_TRUE(sheet);
            ASSERT_TRUE(QMetaObject::invokeMethod(sheet, "openSheet"));
            // Titles are looked up in the database after the sheet opens, so the test waits for a
            // known one before reading the list.
            ASSERT_TRUE(waitUntil([&] { return state.titleOf("book:1") == "Owned Volume"; }));
            QTest::qWait(300);
            saveShot(*window, base + "-book-cloud-files.png");
            const QVariantList files = state.files();
            ASSERT_EQ(files.size(), 3);
            // 2500000 / 1048576 is about 2.38, shown with one decimal. The expected order is not
            // the order of adding: local-gone, added last, comes before the pending copy.
            EXPECT_EQ(files[0].toMap().value("detail").toString(), QStringLiteral("2.4 MB"));
            EXPECT_EQ(files[1].toMap().value("title").toString(), QStringLiteral("No longer on your shelf"));
            EXPECT_EQ(files[2].toMap().value("title").toString(), QStringLiteral("Tide Tables"));
            EXPECT_EQ(files[2].toMap().value("detail").toString(), QStringLiteral("Uploading…"));
            QMetaObject::invokeMethod(sheet, "close");
            QTest::qWait(200);
        }
    }

    // Removing a copy: excluded from uploads first (once, however often), then gone from the cloud; a copy the
    // service no longer has counts as removed.
    state.removeCopy(QStringLiteral("local-gone"));
    // The list dropping from three to two shows that the first removal has gone through, so the
    // next call really asks for a copy the service no longer has.
    ASSERT_TRUE(waitUntil([&] { return state.files().size() == 2; }));
    state.removeCopy(QStringLiteral("local-gone"));
    // The second removal's call to the service is a round trip of its own; on a busy machine it comes late.
    settleUntil([&] { return books.apiCalls("DELETE", "/books/cloud/local-gone") == 2; });
    // The setting is written asynchronously. The wait comes first, and the plain comparison after
    // it reports the actual list if it is still wrong.
    settleUntil([&] { return AppScope::instance().prefs().getStringList(BookCloudSettingsStore::kKey) == QStringList{"local-gone"}; });
    // One entry after two removals: the key is not added a second time.
    EXPECT_EQ(AppScope::instance().prefs().getStringList(BookCloudSettingsStore::kKey), QStringList{"local-gone"});
    EXPECT_EQ(books.apiCalls("DELETE", "/books/cloud/local-gone"), 2);

    // A cloud that is off and holds nothing shows no card; a guest never sees it.
    books.enabled = false;
    books.copies.clear();
    // The refresh is started and its handle kept, but the test follows its outcome through the
    // list state below, as the screen does.
    auto refreshing = BookCloud::instance().refreshListing();
    Q_UNUSED(refreshing);
    ASSERT_TRUE(waitUntil([&] { return state.listState() == "empty"; }));
    EXPECT_FALSE(state.sectionVisible());
    EXPECT_TRUE(messages.messages().isEmpty()) << messages.messages().join(QLatin1Char(10)).toStdString();
}

// The restore sheet a second time in one session (a second restore): it opened as an empty dimmed box.
TEST_F(BackupScreenViewTest, TheRestoreSheetOpensAgain)
{
    QQmlEngine engine;
    const std::unique_ptr<QObject> root = showScreen(engine, 800, 800);
    ASSERT_TRUE(root);
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    // QML hands its return value back as a QVariant, from which the sheet's object is taken; a
    // failed call would give null.
    const auto open = [&] {
        QVariant popup;
        QMetaObject::invokeMethod(root.get(), "openRestore", Q_RETURN_ARG(QVariant, popup));
        return popup.value<QObject *>();
    };
    const auto close = [](QObject *popup) { QMetaObject::invokeMethod(popup, "done", Q_ARG(QVariant, QVariant())); };
    EXPECT_TRUE(opensTwice(engine, *window, open, close, "backupRestoreSheet"));
}

// Needs no window or database, so it does without the fixture and sets up only an app scope.
TEST(BackupLeaveGuard, AHeldPageRefusesToBeLeft)
{
    ScopedAppScope scope;
    NavigationRequests &requests = NavigationRequests::instance();
    QSignalSpy refused(&requests, &NavigationRequests::leaveRefused);
    EXPECT_TRUE(requests.allowLeaving("/settings/backup"));
    requests.holdPage("/settings/backup", true);
    EXPECT_FALSE(requests.allowLeaving("/settings/backup"));
    // The hold applies to the exact page: the parent path stays free to leave.
    EXPECT_TRUE(requests.allowLeaving("/settings"));
    // One signal for three questions so far, so only the refusal was announced. The assertion also
    // protects the read of the first entry below.
    ASSERT_EQ(refused.size(), 1);
    EXPECT_EQ(refused.first().first().toString(), "/settings/backup");
    // The requests object is a singleton, so the release both shows that leaving works again and
    // keeps the hold from reaching later tests.
    requests.holdPage("/settings/backup", false);
    EXPECT_TRUE(requests.allowLeaving("/settings/backup"));
}

} // namespace
