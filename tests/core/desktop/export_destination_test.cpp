// Where exported files go, through the toolkit's own save dialog (no portal, no session bus): a home without a
// download folder, the backup archive and the notes export saved where the dialog says, the dialog's starting
// folder, and a place that cannot take the file. Pictures of the dialog over a window of 420, 800 and 1400
// pixels in both palettes go to $VELMORA_SAVE_DIALOG_SHOTS (else "save_dialog_shots" beside the test program).
#include "core/config/preference_store.h"
#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/sql_connection.h"
#include "core/database/database_service.h"
#include "core/desktop/exported_file_delivery.h"
#include "core/desktop/file_dialogs.h"
#include "core/desktop/screen_services.h"
#include "core/logging/log.h"
#include "core/state/app_scope.h"
#include "core/storage/app_paths.h"
#include "core/theme/theme_mode.h"
#include "features/backup/presentation/backup_notifiers.h"
#include "features/marks/presentation/marks_export.h"
#include "support/run_task.h"
#include "support/shot_directory.h"
#include "support/temp_data_dir.h"
#include "support/wait_until.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>

inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

// A fresh home: no download folder, no user-dirs file, nothing under it.
class FreshHome
{
public:
    FreshHome()
    {
        for (const char *name : {"HOME", "XDG_CONFIG_HOME"})
            m_saved.append({name, qgetenv(name)});
        qputenv("HOME", m_home.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", m_home.filePath(".config").toUtf8());
        ExportedFiles::useSystemFolders();
        ExportedFiles::setSaveDialog({});
        FileDialogs::setRunnerForTests({});
    }
    ~FreshHome()
    {
        for (const auto &[name, value] : m_saved)
            qputenv(name, value);
    }
    QString path() const { return m_home.path(); }
    QString filePath(const QString &name) const { return m_home.filePath(name); }

private:
    QTemporaryDir m_home;
    QList<std::pair<const char *, QByteArray>> m_saved;
};

// Waits for the toolkit's file dialog to be shown and hands it to `act` (once), while the caller's task runs.
class DialogAnswer
{
public:
    explicit DialogAnswer(std::function<void(QFileDialog *)> act) : m_act(std::move(act))
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                auto *dialog = qobject_cast<QFileDialog *>(widget);
                if (!dialog || !dialog->isVisible())
                    continue;
                m_timer.stop();
                seen = true;
                m_act(dialog);
                return;
            }
        });
        m_timer.start(20);
    }
    bool seen = false;

private:
    std::function<void(QFileDialog *)> m_act;
    QTimer m_timer;
};

struct ExportDestinationTest : ::testing::Test {
    TempDataDir data;
    ScopedAppScope scope;
    FreshHome home;

    ExportDestinationTest()
    {
        AppPaths::resetForTests();
        runTask(DatabaseService::instance().init());
        runTask(DatabaseService::instance().db().run([](SqlConnection &c) {
            c.execute(QStringLiteral("INSERT INTO novels (novel_key, title, author, added_at, last_read_at) VALUES "
                                     "('a:1', 'The Lantern Keeper', '', 1, 1)"));
            c.execute(QStringLiteral("INSERT INTO user_books (book_key, title, source, format, created_at) VALUES "
                                     "('moon', 'Moon: Part 2', 'local', 'epub', 0)"));
            c.execute(QStringLiteral("INSERT INTO highlights (novel_key, chapter_idx, start_offset, end_offset, color, note, "
                                     "created_at, snippet, uuid) VALUES ('book:moon', 0, 0, 9, 'gold', 'mine', 1, "
                                     "'quiet water', 'a')"));
        }));
    }
};

TEST_F(ExportDestinationTest, WithoutADownloadFolderBackupAndNotesAreSavedWhereTheDialogSays)
{
    ASSERT_FALSE(QFileInfo::exists(home.filePath("Downloads")));
    EXPECT_EQ(ExportedFiles::downloadsDirectory(), std::nullopt) << "a download folder that does not exist is none";
    EXPECT_EQ(FileDialogs::saveStartFolder(), home.path());

    // The backup: the dialog opens in home with the archive's name filled in; accepting it saves there.
    QString offered;
    QString startedIn;
    DialogAnswer backupAnswer([&](QFileDialog *dialog) {
        startedIn = dialog->directory().absolutePath();
        offered = QFileInfo(dialog->selectedFiles().value(0)).fileName();
        EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
        static_cast<QDialog *>(dialog)->accept(); // as the Save button does
    });
    BackupExportNotifier &backup = BackupExportNotifier::instance();
    runTask(backup.exportAndShare(std::nullopt));
    ASSERT_TRUE(backupAnswer.seen) << "the save dialog was shown";
    EXPECT_EQ(startedIn, home.path());
    EXPECT_EQ(backup.state(), QStringLiteral("succeeded")) << backup.errorKey().toStdString();
    EXPECT_EQ(backup.savedPath(), home.filePath(offered));
    EXPECT_TRUE(QFileInfo(backup.savedPath()).size() > 0);
    EXPECT_TRUE(offered.startsWith(QStringLiteral("Velmora-backup-")) && offered.endsWith(QStringLiteral(".ondrelbak")))
        << offered.toStdString();

    // The notes: into a folder the user makes and picks in the dialog.
    QDir(home.path()).mkpath("Notes");
    DialogAnswer notesAnswer([&](QFileDialog *dialog) {
        EXPECT_EQ(dialog->directory().absolutePath(), home.path());
        dialog->setDirectory(home.filePath("Notes"));
        // As typed by the user: the focused name field keeps its text over selectFile.
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        ASSERT_TRUE(name);
        name->setText(QStringLiteral("moon.md"));
        static_cast<QDialog *>(dialog)->accept(); // as the Save button does
    });
    const std::optional<QString> notes = runTask(exportNotes(DatabaseService::instance().db(), QStringLiteral("book:moon"),
                                                             std::nullopt, NotesExportFormat::markdown, std::nullopt));
    ASSERT_TRUE(notesAnswer.seen);
    ASSERT_EQ(notes, home.filePath("Notes/moon.md"));
    QFile saved(*notes);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_TRUE(saved.readAll().contains("> quiet water"));
    EXPECT_EQ(QDir(home.filePath("Notes")).entryList(QDir::Files | QDir::Hidden), QStringList{"moon.md"})
        << "no temporary file is left beside it";

    // Cancelling leaves nothing anywhere.
    DialogAnswer cancel([](QFileDialog *dialog) { dialog->reject(); });
    EXPECT_EQ(runTask(exportNotes(DatabaseService::instance().db(), QStringLiteral("book:moon"), 0,
                                  NotesExportFormat::markdown, std::nullopt)),
              std::nullopt);
    EXPECT_TRUE(cancel.seen);
}

// Without a wake lock (no session bus) the backup runs anyway and the log names the job that went without it.
TEST_F(ExportDestinationTest, AnExportWithoutAWakeLockGoesOnAndSaysSoUnderItsOwnName)
{
    AppScope::instance().set(std::make_unique<ScreenWakeLock>([](bool) -> QCoro::Task<> {
        throw std::runtime_error("no session bus");
        co_return;
    }));
    LogCapture log;
    DialogAnswer dismiss([](QFileDialog *dialog) { dialog->reject(); });
    BackupExportNotifier &backup = BackupExportNotifier::instance();
    runTask(backup.exportAndShare(std::nullopt));
    EXPECT_TRUE(dismiss.seen) << "the archive was made and offered";
    EXPECT_EQ(backup.state(), QStringLiteral("idle"));
    EXPECT_TRUE(log.contains(QStringLiteral("[BackupExport] wakelock unavailable: no session bus"))) << log.lines().join('\n').toStdString();
}

TEST_F(ExportDestinationTest, TheDownloadFolderWhenThereIsOneAndAFailureNamesTheFile)
{
    QDir(home.path()).mkpath("Downloads");
    EXPECT_EQ(ExportedFiles::downloadsDirectory(), home.filePath("Downloads"));
    EXPECT_EQ(FileDialogs::saveStartFolder(), home.filePath("Downloads"));

    // The toolkit's dialog refuses a folder that does not exist, so the places below are answered by a stand-in
    // that says what the dialog was offered.
    QString offeredFolder;
    const auto exportInto = [&](const QString &target) {
        ExportedFiles::setSaveDialog([&, target](QString, QString folder, QString) -> QCoro::Task<std::optional<QString>> {
            offeredFolder = folder;
            co_return target;
        });
        const auto reset = qScopeGuard([] { ExportedFiles::setSaveDialog({}); });
        runTask(exportNotes(DatabaseService::instance().db(), QStringLiteral("book:moon"), std::nullopt,
                            NotesExportFormat::markdown, std::nullopt));
        EXPECT_EQ(offeredFolder, home.filePath("Downloads"));
    };
    const auto expectNamed = [](const ExportNotSavedError &error) {
        EXPECT_EQ(error.name(), QStringLiteral("Moon Part 2 notes.md"));
        const QString told = ExportedFiles::notSavedText(error).value_or(QString());
        EXPECT_TRUE(told.contains(QStringLiteral("“Moon Part 2 notes.md”"))) << told.toStdString();
        EXPECT_FALSE(told.contains(QDir::tempPath())) << told.toStdString();
        EXPECT_FALSE(QString::fromUtf8(error.what()).contains(QDir::tempPath())) << error.what();
    };

    // A place that cannot be a folder (its parent is a file): the error names the file, not the working copy.
    QFile blocker(home.filePath("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    try {
        exportInto(home.filePath("blocker/Moon Part 2 notes.md"));
        ADD_FAILURE() << "a path under a file took the export";
    } catch (const ExportNotSavedError &error) {
        expectNamed(error);
    }

    // Replacing an earlier file goes through a temporary file beside it: the new text, nothing else left.
    QDir(home.path()).mkpath("kept");
    QFile before(home.filePath("kept/Moon Part 2 notes.md"));
    ASSERT_TRUE(before.open(QIODevice::WriteOnly));
    before.write("earlier notes");
    before.close();
    exportInto(home.filePath("kept/Moon Part 2 notes.md"));
    QFile replaced(home.filePath("kept/Moon Part 2 notes.md"));
    ASSERT_TRUE(replaced.open(QIODevice::ReadOnly));
    EXPECT_TRUE(replaced.readAll().contains("> quiet water"));
    EXPECT_EQ(QDir(home.filePath("kept")).entryList(QDir::Files | QDir::Hidden), QStringList{"Moon Part 2 notes.md"});

    // A folder that refuses new files (only where folder rights apply, not to root): the earlier file stays whole.
    ASSERT_EQ(::chmod(QFile::encodeName(home.filePath("kept")).constData(), 0500), 0);
    if (!QFileInfo(home.filePath("kept")).isWritable()) {
        try {
            exportInto(home.filePath("kept/Moon Part 2 notes.md"));
            ADD_FAILURE() << "a folder without write access took the file";
        } catch (const ExportNotSavedError &error) {
            expectNamed(error);
        }
        QFile after(home.filePath("kept/Moon Part 2 notes.md"));
        ASSERT_TRUE(after.open(QIODevice::ReadOnly));
        EXPECT_TRUE(after.readAll().contains("> quiet water"));
    }
    ::chmod(QFile::encodeName(home.filePath("kept")).constData(), 0700);
}

// The dialog over the application's window at three widths in both palettes: it fits the window and takes its
// colours.
TEST_F(ExportDestinationTest, TheDialogOverTheWindowAtEveryWidthInBothPalettes)
{
    const QString dir = shotDirectory("VELMORA_SAVE_DIALOG_SHOTS", "save_dialog_shots");
    QDir(home.path()).mkpath("Downloads");
    for (const auto mode : {AppThemeModeNotifier::Light, AppThemeModeNotifier::Dark}) {
        AppThemeModeNotifier::instance().setMode(mode);
        const QString palette = mode == AppThemeModeNotifier::Dark ? "dark" : "light";
        for (const QSize size : {QSize(420, 820), QSize(800, 800), QSize(1400, 900)}) {
            SCOPED_TRACE((palette + QString::number(size.width())).toStdString());
            QQuickWindow window;
            window.resize(size);
            window.setColor(mode == AppThemeModeNotifier::Dark ? QColor(0x14, 0x13, 0x12) : QColor(0xf6, 0xf3, 0xee));
            window.show();
            window.requestActivate();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, kPatienceMs));
            QSize shown;
            QColor background;
            DialogAnswer answer([&](QFileDialog *dialog) {
                QTest::qWait(50);
                shown = dialog->size();
                background = dialog->palette().color(QPalette::Window);
                saveShot(*dialog, dir + QStringLiteral("/save-%1-%2.png").arg(palette).arg(size.width()));
                dialog->reject();
            });
            EXPECT_EQ(runTask(FileDialogs::pickSaveFile(QStringLiteral("Velmora-backup-2026-12-29.ondrelbak"), QString(),
                                                        QStringLiteral("ondrelbak"))),
                      std::nullopt);
            ASSERT_TRUE(answer.seen);
            EXPECT_LE(shown.width(), std::max(size.width(), 420)) << "the dialog fits the window";
            EXPECT_EQ(background.lightness() < 128, mode == AppThemeModeNotifier::Dark) << "the dialog takes the palette";
        }
    }
}

} // namespace

namespace {

// The book picker opens where books are: the documents folder (home without one), then the folder of the last
// file picked, also in the next run (kept in the preferences), passing over a folder that has gone.
TEST_F(ExportDestinationTest, TheOpenDialogStartsInDocumentsThenInTheLastFolderUsed)
{
    EXPECT_EQ(FileDialogs::openStartFolder(), home.path());
    QDir(home.path()).mkpath("Documents");
    EXPECT_EQ(FileDialogs::openStartFolder(), home.filePath("Documents"));

    QDir(home.path()).mkpath("Shelf");
    QFile book(home.filePath("Shelf/The Cross Check.epub"));
    ASSERT_TRUE(book.open(QIODevice::WriteOnly));
    book.close();
    QString startedIn;
    DialogAnswer answer([&](QFileDialog *dialog) {
        startedIn = dialog->directory().absolutePath();
        dialog->setDirectory(home.filePath("Shelf"));
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        ASSERT_TRUE(name);
        name->setText(QStringLiteral("The Cross Check.epub"));
        static_cast<QDialog *>(dialog)->accept();
    });
    EXPECT_EQ(runTask(FileDialogs::pickFiles(QStringLiteral("Pick a file"), {QStringLiteral("epub")}, true)),
              QStringList{home.filePath("Shelf/The Cross Check.epub")});
    EXPECT_EQ(startedIn, home.filePath("Documents"));
    EXPECT_EQ(FileDialogs::openStartFolder(), home.filePath("Shelf"));
    EXPECT_EQ(AppScope::instance().prefs().getString(QStringLiteral("desktop_last_open_folder")), home.filePath("Shelf"));

    QDir(home.filePath("Shelf")).removeRecursively();
    EXPECT_EQ(FileDialogs::openStartFolder(), home.filePath("Documents")) << "a folder that has gone is passed over";
}

// A backup the chosen place cannot take fails naming the file, and its log line ends with the stack where the
// failure was thrown.
TEST_F(ExportDestinationTest, ABackupThePlaceCannotTakeIsLoggedWithItsStack)
{
    QFile blocker(home.filePath("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    ExportedFiles::setSaveDialog([&](QString name, QString, QString) -> QCoro::Task<std::optional<QString>> {
        co_return home.filePath("blocker/") + name;
    });
    const auto reset = qScopeGuard([] { ExportedFiles::setSaveDialog({}); });
    LogCapture log;
    BackupExportNotifier &backup = BackupExportNotifier::instance();
    runTask(backup.exportAndShare(std::nullopt));
    EXPECT_EQ(backup.state(), QStringLiteral("failed"));
    const QStringList failed = log.lines().filter("[BackupExport] failed: ");
    ASSERT_EQ(failed.size(), 1) << log.lines().join('\n').toStdString();
    EXPECT_TRUE(failed.first().contains("\n#0 ")) << failed.first().toStdString();
}

// "Choose a backup file" opens where backups are saved (not where books are picked), and then where the last
// backup saved or chosen here was.
TEST_F(ExportDestinationTest, ChoosingABackupFileStartsWhereBackupsGo)
{
    QDir(home.path()).mkpath("Documents");
    QDir(home.path()).mkpath("Backups");
    BackupRestoreNotifier &restore = BackupRestoreNotifier::instance();
    const auto startOfPick = [&] {
        QString startedIn;
        DialogAnswer answer([&](QFileDialog *dialog) {
            startedIn = dialog->directory().absolutePath();
            dialog->reject();
        });
        restore.pickFile();
        EXPECT_TRUE(waitUntil([&] { return answer.seen; }));
        return startedIn;
    };
    EXPECT_EQ(startOfPick(), home.path()) << "where the save dialog puts a backup (no download folder here)";

    DialogAnswer save([&](QFileDialog *dialog) {
        dialog->setDirectory(home.filePath("Backups"));
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        ASSERT_TRUE(name);
        name->setText(QStringLiteral("mine.ondrelbak"));
        static_cast<QDialog *>(dialog)->accept();
    });
    BackupExportNotifier &backup = BackupExportNotifier::instance();
    runTask(backup.exportAndShare(std::nullopt));
    ASSERT_TRUE(save.seen);
    ASSERT_EQ(backup.savedPath(), home.filePath("Backups/mine.ondrelbak"));
    EXPECT_EQ(startOfPick(), home.filePath("Backups"));
    // The books' last folder is another matter.
    EXPECT_EQ(FileDialogs::openStartFolder(), home.filePath("Documents"));
}

} // namespace
