// The pickers' dialog in a widget application (the host program's kind): "Pick a file" of the import sheet
// shows the toolkit's dialog with no session bus and no portal; a choice comes back as local paths, a
// cancel as nothing. A picture of the dialog lands in $VELMORA_DESKTOP_SHOTS (default: desktop/ beside the
// binary); run under xvfb-run for the real window system.
#include "core/desktop/file_dialogs.h"
#include "core/logging/log.h"
#include "core/state/app_scope.h"
#include "features/book_intake/presentation/import_sheet_controller.h"
#include "support/run_task.h"
#include "support/shot_directory.h"
#include "support/temp_data_dir.h"
#include "support/wait_until.h"

#include <QApplication>
#include <QFileDialog>
#include <QJSEngine>
#include <QScopeGuard>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>
#include <QTest>

namespace {

QFileDialog *shownDialog()
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *dialog = qobject_cast<QFileDialog *>(widget); dialog && dialog->isVisible())
            return dialog;
    return nullptr;
}

void writeFile(const QString &path)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("x");
}

} // namespace

class FileDialogsTest : public QObject
{
    Q_OBJECT

private slots:
    void answersAreLocalPathsOfTheAskedKinds()
    {
        LogCapture log;
        const QStringList paths = FileDialogs::localPathsOf(
            {QUrl::fromLocalFile("/books/a.epub"), QUrl("https://example.org/b.epub"), QUrl("smb://host/c.epub")});
        QCOMPARE(paths, QStringList{"/books/a.epub"});
        QCOMPARE(log.lines().size(), 2);
        QVERIFY(log.lines().first().startsWith("[FileDialog] ignored a picked address that is not a local file"));
        QCOMPARE(FileDialogs::withExtensions({"/a/b.EPUB", "/a/c.txt", "/a/epub", "/a/d.pdf"}, {"epub", "pdf"}),
                 (QStringList{"/a/b.EPUB", "/a/d.pdf"}));
    }

    // The font picker offers every file and hands back what was picked, a web font or a stray file included:
    // the import names what it refuses.
    void theFontPickerKeepsEveryPickedFile()
    {
        ScopedAppScope scope;
        auto asked = std::make_shared<FileDialogRequest>();
        FileDialogs::setRunnerForTests([asked](FileDialogRequest request) -> QCoro::Task<QList<QUrl>> {
            *asked = request;
            co_return QList<QUrl>{QUrl::fromLocalFile("/f/Serif.woff2"), QUrl::fromLocalFile("/f/Sans.ttf"),
                                  QUrl::fromLocalFile("/f/notes.txt")};
        });
        const auto reset = qScopeGuard([] { FileDialogs::setRunnerForTests({}); });
        QJSEngine engine;
        QJSValue dialogs = engine.newQObject(new FileDialogsQml);
        QJSValue box = engine.newObject();
        engine.globalObject().setProperty("box", box);
        dialogs.property("pick").call({QJSValue("font"), QJSValue(true),
                                       engine.evaluate("(function (paths) { box.paths = paths })")});
        QTRY_VERIFY_WITH_TIMEOUT(box.hasProperty("paths"), kPatienceMs);
        QCOMPARE(box.property("paths").toVariant().toStringList(),
                 (QStringList{"/f/Serif.woff2", "/f/Sans.ttf", "/f/notes.txt"}));
        QVERIFY(asked->extensions.isEmpty());
        QVERIFY(asked->multiple);
    }

    // The import sheet's "Pick a file" through the real dialog: it shows, a picked book comes back, a cancel
    // picks nothing.
    void pickAFileShowsTheToolkitsDialog()
    {
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        TempDataDir data;
        ScopedAppScope scope;
        const QString book = data.filePath("The Lantern Keeper.epub");
        writeFile(book);
        writeFile(data.filePath("notes.docx"));
        writeFile(data.filePath("photo.jpg"));

        QStringList picked;
        auto picking = FileDialogs::pickFiles("Pick a file", {"epub", "docx"}, true);
        auto collect = [](QCoro::Task<QStringList> task, QStringList *out) -> QCoro::Task<> { *out = co_await task; };
        auto collecting = collect(std::move(picking), &picked);
        QTRY_VERIFY_WITH_TIMEOUT(shownDialog(), kPatienceMs);
        QFileDialog *dialog = shownDialog();
        QCOMPARE(dialog->windowTitle(), QString("Pick a file"));
        dialog->setDirectory(data.path());
        QTest::qWait(400);
        const QString shots = shotDirectory("VELMORA_DESKTOP_SHOTS", QStringLiteral("desktop"));
        saveShot(*dialog, shots + "/file-dialog-pick-a-file.png");
        // As typed by the user (the focused name field keeps what selectFile would put there).
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(name);
        name->setText(QFileInfo(book).fileName());
        static_cast<QDialog *>(dialog)->done(QDialog::Accepted);
        runTask(std::move(collecting));
        QCOMPARE(picked, QStringList{book});

        // The sheet's own button runs the same dialog; cancelling it imports nothing.
        ImportSheetController sheet;
        sheet.pickFiles();
        QTRY_VERIFY_WITH_TIMEOUT(shownDialog(), kPatienceMs);
        QCOMPARE(shownDialog()->windowTitle(), QString("Pick a file"));
        shownDialog()->reject();
        QTRY_VERIFY_WITH_TIMEOUT(!shownDialog(), kPatienceMs);
        QCOMPARE(sheet.property("busy").toBool(), false);

        // A folder.
        std::optional<QString> folder;
        auto choosing = FileDialogs::pickFolder("Add a folder");
        auto keep = [](QCoro::Task<std::optional<QString>> task, std::optional<QString> *out) -> QCoro::Task<> {
            *out = co_await task;
        };
        auto keeping = keep(std::move(choosing), &folder);
        QTRY_VERIFY_WITH_TIMEOUT(shownDialog(), kPatienceMs);
        QVERIFY(shownDialog()->testOption(QFileDialog::ShowDirsOnly));
        shownDialog()->setDirectory(data.path());
        static_cast<QDialog *>(shownDialog())->done(QDialog::Accepted);
        runTask(std::move(keeping));
        QVERIFY(folder.has_value());
        QCOMPARE(QDir(*folder).canonicalPath(), QDir(data.path()).canonicalPath());
    }
};

QTEST_MAIN(FileDialogsTest)
#include "file_dialogs_test.moc"
