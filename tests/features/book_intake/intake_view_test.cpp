// Renders the import views (drop zone, import cards, linked folders, a free-sources sheet) in the light and
// dark palettes at 420, 800 and 1400 wide and fails on any QML warning. The pictures land in
// $VELMORA_INTAKE_SHOTS (default: intake/ beside the test binary); run under xvfb-run to look at them.
#include "core/theme/theme_mode.h"
#include "core/theme/theme_qml.h"
#include "core/database/app_database.h"
#include "core/storage/book_storage.h"
#include "features/book_intake/data/import_jobs.h"
#include "features/book_intake/domain/import_card_state.h"
#include "features/book_intake/presentation/import_sheet_controller.h"
#include <QCoro/QCoroTimer>
#include <QFont>
#include "features/books/domain/local_import_queue.h"
#include "l10n/localizations.h"
#include "shared/components/ui_switches.h"
#include "support/qml_fixture.h"
#include "support/quick_items.h"
#include "support/design_system_qml.h"
#include "support/shot_directory.h"
#include "support/wait_until.h"

#include <QCoreApplication>
#include <QDir>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>

#include <functional>

extern void qml_register_types_Velmora_BookIntake();

namespace {

QString shotDirectory()
{
    return shotDirectory("VELMORA_INTAKE_SHOTS", QStringLiteral("intake"));
}

QVariantMap card(const QString &name, const LocalImportTask &task, bool cancelling)
{
    const auto en = lookupAppLocalizations(L10nLocale{QStringLiteral("en"), {}, {}});
    QVariantMap map = localImportCardState(*en, task, cancelling).toMap();
    map.insert(QStringLiteral("name"), name);
    return map;
}

QVariantList cards()
{
    LocalImportTask running;
    running.status = LocalImportStatus::running;
    running.progress = 0.42;
    LocalImportTask cancelling = running;
    LocalImportTask failed;
    failed.status = LocalImportStatus::failed;
    failed.kind = LocalImportKind::url;
    failed.error = std::make_exception_ptr(UnsupportedFormatError());
    LocalImportTask done;
    done.status = LocalImportStatus::done;
    done.progress = 1;
    done.book = Book();
    return {card(QStringLiteral("The Left Hand of Darkness.epub"), running, false),
            card(QStringLiteral("Collected Letters, Volume Two.pdf"), cancelling, true),
            card(QStringLiteral("download.php"), failed, false),
            card(QStringLiteral("Middlemarch.epub"), done, false)};
}

QVariantMap folder(const QString &name, const QString &status, bool warn, bool syncing, bool relink, int failed)
{
    return {{"uuid", name}, {"name", name}, {"status", status}, {"warn", warn}, {"syncing", syncing}, {"needsRelink", relink},
            {"failedCount", failed}, {"failedText", failed ? QStringLiteral("%1 files couldn't be imported").arg(failed) : QString()},
            {"includeSubfolders", true}};
}

class IntakeViews : public QmlFixture
{
protected:
    void registerModules() override
    {
        registerDesignSystemQml();
        qml_register_types_Velmora_BookIntake();
    }
    void TearDown() override
    {
        QmlFixture::TearDown(); // the views go before their window and the controllers they show
        window.reset();
        if (queue) {
            const QList<LocalImportTask> tasks = queue->tasks();
            for (const LocalImportTask &task : tasks)
                queue->cancel(task.id);
            settleUntil([&] { return !(*sheets)[1]->busy(); });
        }
        sheets.reset();
        queue.reset();
        importer.reset();
        db.reset();
        BookStorage::setRootForTests(QString());
    }

    // A books root, a database, the importer, the queue and three import sheets on it (the tear-down expects
    // three).
    void makeSheets()
    {
        QDir(dataDir.path()).mkpath(QStringLiteral("books"));
        BookStorage::setRootForTests(dataDir.filePath(QStringLiteral("books")));
        db = std::make_unique<AppDatabase>(dataDir.filePath(AppDatabase::fileName()));
        importer = std::make_unique<LocalBookImporter>(*db);
        queue = std::make_unique<LocalImportQueue>(*importer);
        for (int i = 0; i < 3; ++i) {
            sheets->push_back(std::make_unique<ImportSheetController>());
            sheets->back()->setQueueForTests(queue.get());
        }
    }

    // Puts the loaded view in a window of its own, `width` wide, and shows it.
    bool showInWindow(QObject *root, int width)
    {
        window = std::make_unique<QQuickWindow>();
        qobject_cast<QQuickItem *>(root)->setParentItem(window->contentItem());
        window->resize(width, 820);
        window->show();
        window->requestActivate();
        return QTest::qWaitForWindowExposed(window.get());
    }

    std::unique_ptr<QQuickWindow> window;
    std::unique_ptr<AppDatabase> db;
    std::unique_ptr<LocalBookImporter> importer;
    std::unique_ptr<LocalImportQueue> queue;
    std::unique_ptr<std::vector<std::unique_ptr<ImportSheetController>>> sheets =
        std::make_unique<std::vector<std::unique_ptr<ImportSheetController>>>();
};

TEST_F(IntakeViews, RenderInBothPalettesAtThreeWidths)
{
    // Three sheets: the menu, a link import that hangs (busy), and a failed batch (banner).
    makeSheets();
    ImportSheetController &menuSheet = *(*sheets)[0];
    ImportSheetController &busySheet = *(*sheets)[1];
    ImportSheetController &bannerSheet = *(*sheets)[2];
    QFile broken(dataDir.filePath(QStringLiteral("notes.epub")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write(QByteArray("\x00\x01\x02", 3));
    broken.close();
    bannerSheet.importPaths({broken.fileName()});
    settleUntil([&] { return !(bannerSheet.bannerMessage().isEmpty()); });
    // An import ahead in the queue keeps the sheet's link waiting (busy) until it is cancelled.
    queue->enqueueWork(QStringLiteral("ahead"), LocalImportKind::file,
                       [](ImportOnProgress, ImportIsCancelled isCancelled, CancelToken *) -> QCoro::Task<Book> {
                           while (!isCancelled())
                               co_await QCoro::sleepFor(std::chrono::milliseconds(20));
                           throw ImportCancelledError();
                       });
    busySheet.showLinkForm();
    busySheet.setUrlText(QStringLiteral("https://books.example.org/Wuthering%20Heights.epub"));
    busySheet.submitUrl();
    engine->rootContext()->setContextProperty(QStringLiteral("menuSheet"), &menuSheet);
    engine->rootContext()->setContextProperty(QStringLiteral("busySheet"), &busySheet);
    engine->rootContext()->setContextProperty(QStringLiteral("bannerSheet"), &bannerSheet);

    engine->rootContext()->setContextProperty(QStringLiteral("fakeCards"), cards());
    {
        const auto en = lookupAppLocalizations(L10nLocale{QStringLiteral("en"), {}, {}});
        QVariantMap job = serverImportCardState(*en, ImportJobStatus::processing, QString(), false).toMap();
        job.insert(QStringLiteral("name"), QStringLiteral("Importing book"));
        engine->rootContext()->setContextProperty(QStringLiteral("fakeJobCards"), QVariantList{job});
    }
    engine->rootContext()->setContextProperty(
        QStringLiteral("fakeFolders"),
        QVariantList{folder(QStringLiteral("Calibre Library"), QStringLiteral("Importing 3 of 12"), false, true, false, 0),
                     folder(QStringLiteral("Dropbox Books"), QStringLiteral("Can't open this folder any more"), true, false, true, 0),
                     folder(QStringLiteral("Downloads"), QStringLiteral("14 books · Last sync: 5m"), false, false, false, 2)});
    QObject *root = loadObject(R"(
import QtQuick
import QtQuick.Controls.Material
import Velmora.Theme
import Velmora.BookIntake
Rectangle {
    id: page
    property string view: "cards"
    color: AppColors.background
    Material.theme: AppTheme.materialTheme
    Material.accent: AppColors.accent
    Material.primary: AppColors.accent
    Material.background: AppColors.background
    Material.foreground: AppColors.text
    Column {
        visible: page.view === "cards"
        x: 16; y: 16; width: page.width - 32
        BookImportsInProgress { cards: fakeCards; jobCards: fakeJobCards }
    }
    Item {
        visible: page.view === "dropzone"
        anchors.fill: parent
        Text { x: 24; y: 60; text: "Library"; font.pixelSize: 28; color: AppColors.text }
        DropZone { anchors.fill: parent }
    }
    LinkedFoldersScreen {
        objectName: "foldersScreen"
        visible: page.view === "folders" || page.view === "folders-empty" || page.view === "folders-unlink"
        anchors.fill: parent
        folders: page.view === "folders" || page.view === "folders-unlink" ? fakeFolders : []
        loaded: true
        anySyncing: true
    }
    Item {
        visible: page.view.startsWith("sheet")
        anchors.fill: parent
        ImportSheet {
            width: Math.min(page.width, 560)
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            controller: page.view === "sheet-menu" ? menuSheet : page.view === "sheet-link" ? busySheet : bannerSheet
        }
    }
    Item {
        visible: page.view === "sources" || page.view === "audio-sources"
        anchors.fill: parent
        PublicDomainSourcesSheet {
            width: Math.min(page.width, 560)
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            variant: page.view === "sources" ? 0 : 1
        }
    }
    ComicPasswordDialog {
        id: password
        objectName: "shownPasswordDialog"
        anchors.centerIn: parent
    }
    onViewChanged: {
        if (view.startsWith("password"))
            password.ask("Harbour Lights #3 — The Night Market, a Very Long Name.cbz", view === "password-wrong")
        else
            password.close()
    }
}
)");
    ASSERT_TRUE(root);
    auto *item = qobject_cast<QQuickItem *>(root);
    ASSERT_TRUE(showInWindow(root, 800));
    const QString outDir = shotDirectory();
    const struct {
        const char *name;
        AppThemeModeNotifier::Mode mode;
    } themes[] = {{"light", AppThemeModeNotifier::Light}, {"dark", AppThemeModeNotifier::Dark}};
    for (const auto &theme : themes) {
        AppThemeModeNotifier::instance().setMode(theme.mode);
        QTest::qWait(800); // the palette change settles
        for (int width : {420, 800, 1400}) {
            window->resize(width, 820);
            item->setSize(QSizeF(width, 820));
            for (const char *view : {"cards", "dropzone", "folders", "folders-empty", "folders-unlink", "sources", "audio-sources",
                                     "sheet-menu", "sheet-link", "sheet-banner", "password", "password-wrong"}) {
                root->setProperty("view", QString::fromLatin1(view));
                QObject *unlink = root->findChild<QObject *>(QStringLiteral("unlinkFolderDialog"));
                ASSERT_TRUE(unlink);
                if (QByteArray(view) == "folders-unlink") {
                    QMetaObject::invokeMethod(unlink, "askFor", Q_ARG(QVariant, QStringLiteral("f1")));
                    QTest::qWait(300);
                    // Unlinking is confirmed with the filled button, beside a flat Cancel.
                    QObject *confirm = unlink->findChild<QObject *>(QStringLiteral("unlinkFolderConfirm"));
                    ASSERT_TRUE(confirm);
                    EXPECT_TRUE(confirm->property("highlighted").toBool());
                } else {
                    QMetaObject::invokeMethod(unlink, "close");
                }
                QTest::qWait(QByteArray(view).startsWith("password") ? 400 : 120);
                if (QByteArray(view).startsWith("password")) {
                    // Unlock stays off for an empty field; the hint shows only after a wrong password.
                    QObject *dialog = root->findChild<QObject *>(QStringLiteral("shownPasswordDialog"));
                    ASSERT_TRUE(dialog);
                    QObject *unlock = dialog->findChild<QObject *>(QStringLiteral("comicPasswordUnlock"));
                    QObject *wrong = dialog->findChild<QObject *>(QStringLiteral("comicPasswordWrong"));
                    ASSERT_TRUE(unlock && wrong);
                    EXPECT_FALSE(unlock->property("enabled").toBool());
                    EXPECT_EQ(wrong->property("visible").toBool(), QByteArray(view) == "password-wrong");
                    for (const char *button : {"comicPasswordCancel", "comicPasswordUnlock"}) {
                        QObject *shown = dialog->findChild<QObject *>(QString::fromLatin1(button));
                        ASSERT_TRUE(shown) << button;
                        EXPECT_EQ(shown->property("font").value<QFont>().capitalization(), QFont::MixedCase)
                            << button << " reads as the catalogue writes it";
                    }
                }
                saveShot(*window,
                    outDir + QStringLiteral("/%1-%2-%3.png").arg(QLatin1String(view)).arg(width).arg(QLatin1String(theme.name)));
            }
        }
    }
}

// The panel body enters piece by piece: the header first, the choices after it in order, the footnote last;
// once the opening is over every piece stands in place. The bottom sheet shows everything at once. The panel's
// header names the library it adds to; the sheet's, its step.
TEST_F(IntakeViews, ThePanelBodyEntersStaggered)
{
    makeSheets();
    engine->rootContext()->setContextProperty(QStringLiteral("menuSheet"), (*sheets)[0].get());
    QObject *root = loadObject(R"(
import QtQuick
import Velmora.BookIntake
Item {
    width: 480; height: 820
    property bool showPanel: false
    property bool showSheet: false
    Loader { id: panelLoader; objectName: "panelLoader"; width: 460; active: parent.showPanel
             sourceComponent: ImportSheet { panel: true; controller: menuSheet } }
    Loader { id: sheetLoader; objectName: "sheetLoader"; width: 460; active: parent.showSheet
             sourceComponent: ImportSheet { panel: false; controller: menuSheet } }
}
)");
    ASSERT_TRUE(root);
    ASSERT_TRUE(showInWindow(root, 480));

    // Repeater delegates are child items, not child objects: walk the item tree.
    std::function<QQuickItem *(QQuickItem *, const QString &)> findItem = [&](QQuickItem *from, const QString &name) -> QQuickItem * {
        for (QQuickItem *child : from->childItems()) {
            if (child->objectName() == name)
                return child;
            if (QQuickItem *found = findItem(child, name))
                return found;
        }
        return nullptr;
    };
    auto opacityOf = [&](const char *loader, const QString &name) {
        auto *body = root->findChild<QObject *>(QString::fromLatin1(loader))->property("item").value<QQuickItem *>();
        QQuickItem *piece = body ? findItem(body, name) : nullptr;
        return piece ? piece->opacity() : -1.0;
    };
    // The body runs its own opening when shown (no dock panel around it) and ends with every piece in place.
    root->setProperty("showPanel", true);
    auto *panelBody = root->findChild<QObject *>(QStringLiteral("panelLoader"))->property("item").value<QQuickItem *>();
    ASSERT_TRUE(panelBody);
    settleUntil([&] { return !(panelBody->property("entrance").toDouble() < 1.0); });
    for (const QString &name : {QStringLiteral("importPanelHeader"), QStringLiteral("importChoice_0"),
                                QStringLiteral("importChoice_8"), QStringLiteral("importFootnote")})
        EXPECT_DOUBLE_EQ(opacityOf("panelLoader", name), 1.0) << name.toStdString();

    // Part way through the opening (set directly, so the check does not depend on timing): the header leads,
    // the choices follow in order, the last choice and the footnote have not started.
    panelBody->setProperty("entrance", 0.45);
    const double header = opacityOf("panelLoader", QStringLiteral("importPanelHeader"));
    const double first = opacityOf("panelLoader", QStringLiteral("importChoice_0"));
    const double third = opacityOf("panelLoader", QStringLiteral("importChoice_2"));
    const double last = opacityOf("panelLoader", QStringLiteral("importChoice_8"));
    const double footnote = opacityOf("panelLoader", QStringLiteral("importFootnote"));
    EXPECT_GT(header, first);
    EXPECT_GT(first, third);
    EXPECT_GE(third, last);
    EXPECT_DOUBLE_EQ(last, 0.0);
    EXPECT_DOUBLE_EQ(footnote, 0.0);
    panelBody->setProperty("entrance", 1.0);
    // The panel's page is headed by the tab it adds to, in the menu and in the link form alike.
    auto eyebrowOf = [&](const char *loader) {
        auto *body = root->findChild<QObject *>(QString::fromLatin1(loader))->property("item").value<QQuickItem *>();
        QQuickItem *eyebrow = body ? findItem(body, QStringLiteral("importEyebrow")) : nullptr;
        return eyebrow && eyebrow->isVisible() ? eyebrow->property("text").toString() : QString();
    };
    EXPECT_EQ(eyebrowOf("panelLoader"), "LIBRARY");
    (*sheets)[0]->showLinkForm();
    EXPECT_EQ(eyebrowOf("panelLoader"), "LIBRARY");
    (*sheets)[0]->backToMenu();

    root->setProperty("showSheet", true);
    QTest::qWait(20);
    settleUntil([&] { return qFuzzyCompare(opacityOf("sheetLoader", QStringLiteral("importChoice_8")), 1.0); });
    EXPECT_DOUBLE_EQ(opacityOf("sheetLoader", QStringLiteral("importChoice_8")), 1.0);
    EXPECT_DOUBLE_EQ(opacityOf("sheetLoader", QStringLiteral("importFootnote")), 1.0);
    EXPECT_EQ(eyebrowOf("sheetLoader"), "INTAKE");
}

// Opening the link form puts the caret in its field, so the link can be typed or pasted at once; back in the menu
// and into the form again, it has it again.
TEST_F(IntakeViews, TheLinkFormTakesTheKeyboardFocus)
{
    makeSheets();
    ImportSheetController &sheet = *(*sheets)[0];
    engine->rootContext()->setContextProperty(QStringLiteral("menuSheet"), &sheet);
    QObject *root = loadObject(R"(
import QtQuick
import Velmora.BookIntake
Item {
    width: 480; height: 820
    ImportSheet { width: 460; controller: menuSheet }
}
)");
    ASSERT_TRUE(root);
    ASSERT_TRUE(showInWindow(root, 480));
    auto *field = root->findChild<QQuickItem *>(QStringLiteral("importLinkField"));
    ASSERT_TRUE(field);
    EXPECT_FALSE(field->hasActiveFocus());
    EXPECT_EQ(unfilledFieldReason(field).toStdString(), "") << "the link field is a filled field";
    for (int round = 0; round < 2; ++round) {
        sheet.showLinkForm();
        settleUntil([&] { return field->hasActiveFocus(); });
        EXPECT_TRUE(field->hasActiveFocus()) << "round " << round;
        sheet.backToMenu();
        settleUntil([&] { return !field->isVisible(); });
    }
}

// A folder card's menu opens below its button and ends at the button's right edge, inside the window, and is wide
// enough for "Include subfolders" (it ran past the window's edge with that entry cut short).
TEST_F(IntakeViews, AFolderMenuStaysInTheWindowAndShowsItsEntriesWhole)
{
    engine->rootContext()->setContextProperty(
        QStringLiteral("fakeFolders"), QVariantList{folder(QStringLiteral("Downloads"), QStringLiteral("14 books"), false, false, false, 0)});
    QObject *root = loadObject(R"(
import QtQuick
import Velmora.BookIntake
LinkedFoldersScreen { width: 1000; height: 600; folders: fakeFolders; loaded: true }
)");
    ASSERT_TRUE(root);
    ASSERT_TRUE(showInWindow(root, 1000));
    std::function<QQuickItem *(QQuickItem *)> findButton = [&](QQuickItem *from) -> QQuickItem * {
        for (QQuickItem *child : from->childItems()) {
            if (child->objectName() == QLatin1String("folderMenuButton"))
                return child;
            if (QQuickItem *found = findButton(child))
                return found;
        }
        return nullptr;
    };
    QQuickItem *button = findButton(qobject_cast<QQuickItem *>(root));
    ASSERT_TRUE(button);
    auto *menu = button->findChild<QObject *>(QStringLiteral("folderMenu"));
    ASSERT_TRUE(menu);
    QMetaObject::invokeMethod(button, "clicked");
    settleUntil([&] { return menu->property("opened").toBool(); });
    ASSERT_TRUE(menu->property("opened").toBool());
    const QPointF topLeft = button->mapToScene(QPointF(menu->property("x").toReal(), menu->property("y").toReal()));
    const qreal width = menu->property("width").toReal();
    EXPECT_NEAR(topLeft.x() + width, button->mapToScene(QPointF(button->width(), 0)).x(), 1.0);
    EXPECT_LE(topLeft.x() + width, window->width());
    EXPECT_GE(topLeft.y(), button->mapToScene(QPointF(0, button->height())).y() - 1.0);
    QQuickItem *content = menu->property("contentItem").value<QQuickItem *>();
    ASSERT_TRUE(content);
    std::function<qreal(QQuickItem *)> widestEntry = [&](QQuickItem *from) -> qreal {
        qreal widest = 0;
        for (QQuickItem *child : from->childItems()) {
            if (child->inherits("QQuickMenuItem"))
                widest = std::max(widest, child->implicitWidth());
            widest = std::max(widest, widestEntry(child));
        }
        return widest;
    };
    EXPECT_GT(widestEntry(content), 0.0);
    EXPECT_GE(menu->property("availableWidth").toReal() + 0.5, widestEntry(content));
}

} // namespace

// A card's text actions are small outlined buttons, and a settled card's badge shows the book in outline.
TEST_F(IntakeViews, ACardsActionsAreOutlinedAndItsIdleBadgeShowsABookOutline)
{
    engine->rootContext()->setContextProperty(QStringLiteral("fakeCards"), cards());
    QObject *root = loadObject(R"(
import QtQuick
import Velmora.BookIntake
Item {
    width: 800; height: 820
    BookImportsInProgress { width: 780; cards: fakeCards; jobCards: [] }
}
)");
    ASSERT_TRUE(root);
    ASSERT_TRUE(showInWindow(root, 800));
    // Repeater delegates are items of the view, not children in the object tree: walk the items.
    const std::function<QList<QQuickItem *>(QQuickItem *, const QString &)> named =
        [&named](QQuickItem *item, const QString &name) {
            QList<QQuickItem *> out;
            for (QQuickItem *child : item->childItems()) {
                if (child->objectName() == name)
                    out << child;
                out << named(child, name);
            }
            return out;
        };
    auto *top = qobject_cast<QQuickItem *>(root);
    const QList<QQuickItem *> buttons = named(top, QStringLiteral("importCardAction"));
    int shown = 0;
    for (QQuickItem *button : buttons) {
        if (!button->isVisible())
            continue;
        ++shown;
        auto *outline = qvariant_cast<QQuickItem *>(button->property("background"));
        ASSERT_TRUE(outline) << button->property("text").toString().toStdString();
        EXPECT_EQ(outline->objectName(), QStringLiteral("outline"));
        EXPECT_GE(outline->property("border").value<QObject *>()->property("width").toReal(), 1.0);
    }
    // Cancel on the running card; Retry and OK on the settled ones.
    EXPECT_EQ(shown, 3);
    int outlinedBadges = 0;
    for (QQuickItem *glyph : named(top, QStringLiteral("glyphOutlined")))
        if (glyph->isVisible())
            ++outlinedBadges;
    // The failed and the finished card; the running and the cancelling ones turn their arc.
    EXPECT_EQ(outlinedBadges, 2);
    for (QQuickItem *glyph : named(top, QStringLiteral("glyphFilled")))
        EXPECT_FALSE(glyph->isVisible());
}
