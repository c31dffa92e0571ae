// A test view of the marks tab, the notebook, the bookmark sheet and the chapter note editor, written as a
// screenshot. Usage: marks_view <width> <height> <light|dark>
//        <marks-highlights|marks-bookmarks|marks-notes|marks-empty|marks-search|notebook|bookmarks|bookmark-highlights|note> <out.png>
#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/database_service.h"
#include "core/state/app_scope.h"
#include "core/storage/app_paths.h"
#include "core/storage/chapter_storage.h"
#include "core/theme/theme_mode.h"
#include "core/theme/theme_qml.h"
#include "features/marks/presentation/marks_qml.h"
#include "l10n/localizations.h"
#include "shared/components/ui_switches.h"
#include "support/run_task.h"
#include "support/temp_data_dir.h"

#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTimer>

namespace {

// Stored as the text of chapter 2 of "veyl". The offsets below count its units, so an edit before
// the end of the marked passage has to move them too.
const QString kAshText = QStringLiteral(
    "Ash drifted over the water like slow snow. The keeper stood at the rail and watched the harbour go grey, "
    "counting the boats that did not come back.\n\nShe had stopped counting the years.");
// The first sentence and its space take 43 units, so 43 is the "T" of "The keeper". The end at 146
// falls just before the full stop after "come back". The QML scene repeats both numbers in
// ashItem, because its text cannot see these constants; change them together.
constexpr int kAshStart = 43;
constexpr int kAshEnd = 146;

// Fills the database with a small library covering the cases the screens must show: a novel, an
// imported book, an owner that no longer exists, and marks with and without text of their own. The
// paths, the database and the chapter storage must be initialised first.
void seed(AppDatabase &db)
{
    // Written before the database job, which needs the returned path for the chapter row.
    const QString ashPath = runTask(ChapterStorage::write(QStringLiteral("veyl"), 2, kAshText));
    runTask(db.run([ashPath](SqlConnection &c) {
        // One base time for the whole seed. Each mark is placed a number of seconds before it, so
        // the order stays the same on every run: h1 is the newest highlight at 50 seconds, h5 the
        // oldest at 900,000, a little over ten days.
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        c.execute(QStringLiteral("INSERT INTO novels (novel_key, title, cover_url, author, added_at, last_read_at) VALUES "
                                 "('veyl', 'The Lantern Keeper of Veyl', '', '', 0, 0), ('river', 'River of Quiet Names', '', '', 0, 0)"));
        // The key is stored bare here, while the marks of this book refer to it as "book:salt".
        c.execute(QStringLiteral("INSERT INTO user_books (book_key, title, source, format, created_at) VALUES ('salt', 'Salt & Iron', 'local', 'epub', 0)"));
        // idx counts from 0: the share data in the scene labels chapter index 2 as "Ch. 3".
        c.execute(QStringLiteral("INSERT INTO chapters (novel_key, idx, title, cached_at) VALUES ('veyl', 0, 'The Harbour Light', 0), "
                                 "('veyl', 2, 'Ash on the Water', 0), ('river', 11, 'A Name Forgotten', 0)"));
        // Must follow the insert, as an update of a row that is not there changes nothing.
        // Highlight h3 depends on this path.
        c.execute(QStringLiteral("UPDATE chapters SET content_path = ? WHERE novel_key = 'veyl' AND idx = 2"), {ashPath});
        const QString hl = QStringLiteral("INSERT INTO highlights (novel_key, chapter_idx, start_offset, end_offset, color, note, "
                                          "created_at, snippet, uuid) VALUES (?,?,?,?,?,?,?,?,?)");
        c.execute(hl, {QStringLiteral("veyl"), qint64(0), qint64(10), qint64(60), QStringLiteral("gold"),
                       QStringLiteral("The first time the lamp is named."), now - 50,
                       QStringLiteral("The lamp had burned for three hundred years, and no one remembered who lit it."), QStringLiteral("h1")});
        c.execute(hl, {QStringLiteral("veyl"), qint64(2), qint64(5), qint64(40), QStringLiteral("blue"), QString(), now - 400,
                       QStringLiteral("Ash drifted over the water like slow snow."), QStringLiteral("h2")});
        // No snippet: its passage comes from the stored chapter text.
        c.execute(hl, {QStringLiteral("veyl"), qint64(2), qint64(kAshStart), qint64(kAshEnd), QStringLiteral("rose"),
                       QStringLiteral("Who is she waiting for?"), now - 500, QString(), QStringLiteral("h3")});
        c.execute(hl, {QStringLiteral("book:salt"), qint64(3), qint64(0), qint64(20), QStringLiteral("green"),
                       QStringLiteral("Remember for the essay."), now - 90000, QStringLiteral("Iron remembers the fire."), QStringLiteral("h4")});
        // Neither table has a "gone" row, so this highlight shows how a mark without an owner is
        // listed.
        c.execute(hl, {QStringLiteral("gone"), qint64(0), qint64(0), qint64(20), QStringLiteral("gold"), QString(), now - 900000,
                       QStringLiteral("A line from a book no longer here."), QStringLiteral("h5")});
        const QString bm = QStringLiteral("INSERT INTO bookmarks (novel_key, chapter_idx, scroll_percent, label, created_at, uuid) "
                                          "VALUES (?,?,?,?,?,?)");
        // scroll_percent is a fraction from 0 to 1, so 0.46 belongs to the 46% in the label.
        c.execute(bm, {QStringLiteral("veyl"), qint64(0), 0.46, QStringLiteral("The Harbour Light \u2013 46%"), now - 100, QStringLiteral("b1")});
        // Has no label, to show how a bookmark without one is listed. It is 86400 * 3 seconds,
        // three days, old.
        c.execute(bm, {QStringLiteral("veyl"), qint64(2), 0.1, QString(), now - 86400 * 3, QStringLiteral("b2")});
        c.execute(bm, {QStringLiteral("river"), qint64(11), 0.9, QStringLiteral("Before the flood"), now - 86400 * 9, QStringLiteral("b3")});
        const QString note = QStringLiteral("INSERT INTO chapter_notes (novel_key, chapter_idx, body, created_at) VALUES (?,?,?,?)");
        // The line break shows how a note of more than one line is laid out in the list.
        c.execute(note, {QStringLiteral("veyl"), qint64(0), QStringLiteral("Keeper seems to know more than she says.\nWatch the lamp."), now - 60});
        c.execute(note, {QStringLiteral("river"), qint64(11), QStringLiteral("The naming scene mirrors chapter 2."), now - 3600});
    }));
}

} // namespace

// Sets up the data, loads the scene, lets the wanted view open and saves one grab of the window.
// Returns 0 after the grab, 1 if the QML cannot be created and 2 if nothing ended the run within
// 15 seconds.
int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    // The style has to be chosen before any QML that imports Qt Quick Controls is loaded; later
    // calls have no effect.
    QQuickStyle::setStyle(QStringLiteral("Material"));
    const QStringList args = app.arguments();
    // The defaults apply to arguments left out. Text that is not a number turns into 0.
    const int w = args.value(1, "420").toInt();
    const int h = args.value(2, "820").toInt();
    const bool dark = args.value(3) == "dark";
    // The scene's start() also knows bookmark-notes, detail, detail-missing, hl-note, colour,
    // delete, share-cover, share and share-long. A name nothing matches gives a bare window.
    const QString view = args.value(4, "marks-highlights");
    const QString out = args.value(5, "marks.png");

    // The fonts are read from the source tree and registered before the scene is built. If the
    // folder is missing the list is empty and the run goes on with other fonts.
    const QDir fonts(QStringLiteral(VELMORA_SOURCE_DIR "/app/assets/fonts/newsreader"));
    for (const QString &name : fonts.entryList({QStringLiteral("*.ttf")}))
        QFontDatabase::addApplicationFont(fonts.filePath(name));

    // The same order as in the test fixtures: directory, scope, path reset, database. Both locals
    // are declared before the engine, so they outlive the engine and the window.
    TempDataDir data;
    ScopedAppScope scope;
    AppPaths::resetForTests();
    runTask(DatabaseService::instance().init());
    runTask(ChapterStorage::init());
    // marks-empty keeps the fresh database as it is, which gives the screen its empty state.
    if (view != "marks-empty")
        seed(DatabaseService::instance().db());
    // The types must be registered before setData() below, which resolves the scene's Velmora
    // imports.
    registerThemeQml();
    registerL10nQml();
    registerComponentsQml();
    registerMarksQml();
    AppThemeModeNotifier::instance().setMode(dark ? AppThemeModeNotifier::Dark : AppThemeModeNotifier::Light);
    // The grab comes after fixed delays, so a running transition could otherwise be caught half
    // way.
    UiSwitches::instance().setAnimationsDisabled(true);

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    // Set before the scene is created, because its loaders read previewView in their first
    // bindings.
    engine.rootContext()->setContextProperty("previewView", view);
    engine.rootContext()->setContextProperty("sourceDir", QStringLiteral(VELMORA_SOURCE_DIR));
    QQmlComponent component(&engine);
    // The loaders build a full screen just for the views that need one, while start() opens the
    // sheets and dialogs over the window. The marks loader has to stay the first child, as start()
    // reaches its model through children[0]. For share and share-long, prepareShare() only begins
    // the work and the dialog opens when shareReady arrives. The text must not contain a closing
    // parenthesis followed directly by a double quote, which would end the raw string.
    component.setData(R"(
        import QtQuick
        import QtQuick.Controls
        import QtQuick.Controls.Material
        import Velmora.Theme
        import Velmora.Components
        import Velmora.Marks
        Window {
            id: window
            visible: true
            Material.theme: AppColors.dark ? Material.Dark : Material.Light
            Material.accent: AppColors.accent
            color: AppColors.background
            Loader {
                anchors.fill: parent
                active: previewView.startsWith("marks")
                sourceComponent: MarksScreen {}
            }
            Loader {
                anchors.fill: parent
                active: previewView === "notebook"
                sourceComponent: NotebookScreen { args: ({ novelKey: "veyl", chapter: null }) }
            }
            function start() {
                if (previewView === "marks-bookmarks" || previewView === "marks-notes" || previewView === "marks-highlights"
                        || previewView === "marks-search") {
                    const m = window.contentItem.children[0].item.model
                    m.kind = previewView === "marks-bookmarks" ? 1 : previewView === "marks-notes" ? 2 : 0
                    m.query = previewView === "marks-search" ? "  LAMP " : ""
                }
                if (previewView === "bookmarks" || previewView === "bookmark-highlights" || previewView === "bookmark-notes") {
                    MarksSheets.showBookmarkSheet(window.contentItem, { novelKey: "veyl", chapterIdx: 2, scrollPercent: 0.3,
                                                  chapterTitle: "Ash on the Water", inReader: true, onJump: null })
                }
                if (previewView === "note")
                    MarksSheets.showChapterNoteSheet(window.contentItem, 0, "The Harbour Light", "veyl", function () {})
                if (previewView === "detail" || previewView === "detail-missing")
                    MarksSheets.showHighlightDetail(window.contentItem, previewView === "detail" ? ashItem : missingItem, null)
                if (previewView === "hl-note")
                    MarksSheets.showHighlightNoteSheet(window.contentItem, snippetItem)
                if (previewView === "colour")
                    MarksSheets.pickHighlightColour(window.contentItem, edits.palette(), "rose", function () {})
                if (previewView === "delete")
                    MarksSheets.confirmDeleteHighlight(window.contentItem, function () {})
                if (previewView === "share-cover")
                    MarksSheets.showHighlightShare(window.contentItem, { quote: "The keeper stood at the rail and watched the harbour go grey.",
                        title: "The Lantern Keeper of Veyl", author: "Ida Marr", chapterIdx: 2, color: "#607FA8D4",
                        chapterLabel: "Ch. 3 \u00B7 Ash on the Water", note: "Who is she waiting for?",
                        cover: "file://" + sourceDir + "/app/assets/branding/app_icon.png" })
                if (previewView === "share" || previewView === "share-long")
                    edits.prepareShare(previewView === "share" ? ashItem : longItem)
            }
            // The stored highlights as the lists give them.
            readonly property var ashItem: ({ id: 3, novelKey: "veyl", chapterIdx: 2, startOffset: 43, endOffset: 146,
                                              color: "rose", note: "Who is she waiting for?", snippet: "",
                                              chapterTitle: "Ash on the Water", createdAt: new Date(), unanchored: false })
            readonly property var missingItem: ({ id: 3, novelKey: "veyl", chapterIdx: 7, startOffset: 0, endOffset: 9,
                                                  color: "#FF8844AA", note: "", snippet: "", chapterTitle: null,
                                                  createdAt: new Date(), unanchored: true })
            readonly property var snippetItem: ({ id: 1, novelKey: "veyl", chapterIdx: 0, startOffset: 10, endOffset: 60,
                                                  color: "gold", note: "The first time the lamp is named.",
                                                  snippet: "The lamp had burned for three hundred years,\n\tand no one remembered who lit it.",
                                                  chapterTitle: "The Harbour Light", createdAt: new Date() })
            readonly property var longItem: ({ id: 1, novelKey: "veyl", chapterIdx: 0, startOffset: 0, endOffset: 0,
                                               color: "nope", note: "", chapterTitle: "   ",
                                               snippet: Array(40).fill("The lamp had burned for three hundred years.").join(" ") })
            HighlightEdits {
                id: edits
                onShareReady: data => MarksSheets.showHighlightShare(window.contentItem, data)
            }
        })", QUrl(QStringLiteral("qrc:/view/Main.qml")));
    // create() leaves the object to the caller. Declared after the engine and the component, the
    // window is destroyed before them.
    std::unique_ptr<QObject> owner(component.create());
    QObject *root = owner.get();
    // A syntax error, an unknown import or a failed creation ends here, with the reason on the
    // error output.
    if (!root) {
        qWarning("%s", qPrintable(component.errorString()));
        return 1;
    }
    // Holds as long as the root element of the scene is a Window.
    auto *window = qobject_cast<QQuickWindow *>(root);
    window->resize(w, h);
    // The steps are spaced out so each can settle: start() at about 300 ms, the tab change at 600
    // and the grab at 1200. The lambdas refer to locals of main(), which stay alive because exec()
    // below does not return before the run is over.
    QTimer::singleShot(300, [&] {
        QMetaObject::invokeMethod(root, "start");
        QTimer::singleShot(300, [&] {
            // The tabs can be found only once start() has opened the sheet, hence the second
            // delay. Index 1 is the highlights tab and 2 the notes tab; if the object is not
            // found, the sheet keeps the tab it opened with.
            if (view == "bookmark-highlights" || view == "bookmark-notes")
                if (QObject *tabs = root->findChild<QObject *>(QStringLiteral("bookmarkSheetTabs")))
                    tabs->setProperty("currentIndex", view == "bookmark-notes" ? 2 : 1);
            QTimer::singleShot(600, [&] {
                window->grabWindow().save(out);
                app.quit();
            });
        });
    });
    // Ends a run whose grab never comes, so a script calling this does not wait for ever.
    QTimer::singleShot(15000, &app, [&] { app.exit(2); });
    return app.exec();
}
