// A test view of the reading surfaces: shows the paginated reader over a sample chapter and writes a screenshot.
// Usage: reader_surface_view <width> <height> <sepia|dark> <sheet> <curl progress 0..1> <out.png>
//        (sheet "last": the last sheet, curling onto the next chapter's title sheet)
//        reader_surface_view <width> <height> <sepia|dark> continuous <scroll offset> <out.png> [screenreader]
#include "core/storage/book_storage.h"
#include "features/reader/surfaces/continuous/continuous_reader_column.h"
#include "features/reader/surfaces/curl/page_curl.h"
#include "l10n/localizations.h"
#include "features/reader/surfaces/paginated/paginated_reader_model.h"
#include "features/reader/surfaces/reader_surfaces_qml.h"
#include "reader_fonts.h"

#include <QDir>
#include <QGuiApplication>
#include <QPainter>
#include <QTemporaryDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

// Builds the chapter as one string with a paragraph per line. Both views use it, the continuous
// one also for each chapter its loader returns. Forty copies of one paragraph at the end give it
// length.
static QString sampleChapter()
{
    QStringList p;
    p << QStringLiteral("The lanterns of Veyl were lit one by one as the river fog came in, and Mara counted them the way her mother had taught her, under her breath, so that the night would not notice.");
    // The curly quotes and the dash below come from code points, so the text does not depend on
    // how this source file is encoded.
    p << QString(QChar(0x201C)) + QStringLiteral("You are late,") + QChar(0x201D) + QStringLiteral(" said the ferryman, without turning. ") + QChar(0x201C) + QStringLiteral("The tide does not wait for apprentices.") + QChar(0x201D);
    p << QString(QChar(0x2014)) + QStringLiteral("Then let it go without me, she answered, and stepped onto the boat anyway.");
    p << QStringLiteral("See https://velmora.app/notes. for the map of the old quarter; the bridges are marked in red.");
    // An image line is the marker followed by a path relative to the book root. The path has to
    // match the file that prepareSamplePicture saves.
    p << QString(kImageMarker) + QStringLiteral("view/images/bridges.png");
    for (int i = 0; i < 40; ++i)
        p << QStringLiteral("Far below, the water moved like a slow thought, carrying leaves and the reflections of windows where other people were still awake, still arguing, still writing letters they would never send. The boat rocked once, twice, and settled.");
    return p.join(QLatin1Char('\n'));
}

// The reader settings of the views, as the settings notifier publishes them.
static QVariantMap viewPrefs(bool dark)
{
    // Any theme argument other than "dark" ends up here as sepia. The paginated view adds
    // paragraphIndent to this map; the continuous view takes it as it is.
    return {{"theme", dark ? "dark" : "sepia"}, {"fontSize", 19.0}, {"fontFamily", "newsreader"}, {"dropCap", true}};
}

// Returns 1 when the QML does not load, 0 once the picture is taken and 2 on the time limit. The
// timers' lambdas hold references to this function's locals, which works because app.exec() keeps
// the function running until they are done.
static int showContinuous(QGuiApplication &app, QQmlEngine &engine, int w, int h, bool dark, double offset,
                          const QString &out, bool screenReader)
{
    QQmlComponent component(&engine);
    // The QML is compiled from this string. The URL at its end only names it, for error messages
    // and relative paths.
    component.setData(R"QML(
        import QtQuick
        import Velmora.Reader.Surfaces
        Window {
            property alias reader: reader
            visible: true
            ContinuousReader {
                id: reader; anchors.fill: parent; topPadding: 24
                familyKey: "view-novel"; showRecap: true
                // Sample cards in the slots the other areas fill.
                component SampleCard: Item {
                    property string label
                    implicitHeight: 84
                    Rectangle {
                        x: 24; y: 12; width: parent.width - 48; height: 60; radius: 14
                        color: Qt.rgba(reader.textColor.r, reader.textColor.g, reader.textColor.b, 0.06)
                        border.width: 0.5; border.color: Qt.rgba(reader.textColor.r, reader.textColor.g, reader.textColor.b, 0.2)
                        Text { anchors.centerIn: parent; text: parent.parent.label; color: reader.textColor; font.family: "Inter"; font.pixelSize: 13 }
                    }
                }
                lastTimeCard: Component { SampleCard { label: "Last time (chapter " + (chapterIdx + 1) + ")" } }
                endNoteCard: Component { SampleCard { label: "Your note on " + title } }
                endCommentsCard: Component { SampleCard { label: "Comments on chapter " + (chapterIdx + 1) } }
                finishedCard: Component { SampleCard { label: "Finished the novel?" } }
            }
        })QML", QUrl(QStringLiteral("qrc:/view/Continuous.qml")));
    QObject *root = component.create();
    if (!root) {
        qWarning("%s", qPrintable(component.errorString()));
        return 1;
    }
    auto *window = qobject_cast<QQuickWindow *>(root);
    window->resize(w, h);
    auto *reader = root->property("reader").value<QQuickItem *>();
    reader->setProperty("prefs", viewPrefs(dark));
    reader->setProperty("accessibleNavigation", screenReader);
    auto *column = reader->property("column").value<ContinuousReaderColumn *>();
    // The loader answers at once, as it awaits nothing, and captures nothing, so the coroutine
    // does not depend on the lambda's lifetime. Its index counts from zero: n = 3 gives "Chapter
    // 4: The Lower Bridges".
    column->setChapterLoader([](int n) -> QCoro::Task<std::optional<ContinuousChapterBody>> {
        co_return ContinuousChapterBody{QStringLiteral("Chapter %1: The Lower Bridges").arg(n + 1), sampleChapter()};
    });
    column->open(2, QStringLiteral("The Ferryman of Veyl"), sampleChapter(), 9, 0);
    // Scrolled in steps, so that chapters appended on the way are there for the next step.
    for (int step = 1; step <= 4; ++step)
        QTimer::singleShot(150 * step, [column, offset, step] { column->scrollTo(offset * step / 4); });
    // The last scroll step fires at 600 ms, so the column has 200 ms to settle before the grab.
    // For an offset of 2000 the steps go to 500, 1000, 1500 and 2000.
    QTimer::singleShot(800, [&] {
        window->grabWindow().save(out);
        app.quit();
    });
    QTimer::singleShot(15000, &app, [&] { app.exit(2); });
    return app.exec();
}

// A picture in a book root of its own, for the image line of the sample chapter.
static void prepareSamplePicture(const QString &root)
{
    // Moves the book root to the caller's directory, so that the relative path in the image line
    // resolves to the picture made here.
    BookStorage::setRootForTests(root);
    // QImage::save does not create directories, so the path has to exist first.
    QDir().mkpath(root + QStringLiteral("/view/images"));
    QImage picture(900, 420, QImage::Format_RGB32);
    QPainter painter(&picture);
    QLinearGradient sky(0, 0, 0, 420);
    sky.setColorAt(0, QColor("#6E8CA0"));
    sky.setColorAt(1, QColor("#D9C7A3"));
    painter.fillRect(picture.rect(), sky);
    painter.setPen(QPen(QColor("#3B2F25"), 6));
    // Four bridge arches, 200 apart: the last starts at 660 and ends at 840 of the 900 px width.
    // drawArc counts in sixteenths of a degree, so 180 * 16 from 0 is the upper half of each
    // ellipse.
    for (int i = 0; i < 4; ++i)
        painter.drawArc(QRect(60 + i * 200, 250, 180, 220), 0, 180 * 16);
    // Ends painting before the image is saved, while the painter is still in scope.
    painter.end();
    picture.save(root + QStringLiteral("/view/images/bridges.png"));
}

// Sets up fonts, QML types and the sample picture, then runs one of the two views. The exit codes
// are the same for both: 1 for QML that does not load, 2 for the time limit.
int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    // Lives until main returns, so the picture stays on disk while a view runs; the directory is
    // removed afterwards.
    QTemporaryDir books;
    prepareSamplePicture(books.path());
    loadReaderTestFonts();
    registerReaderSurfacesQml();
    const QStringList args = app.arguments();
    // A missing argument takes the default given here, while one that is present but not a number
    // becomes 0.
    const int w = args.value(1, "420").toInt();
    const int h = args.value(2, "820").toInt();
    const bool dark = args.value(3) == "dark";
    const bool lastSheet = args.value(4) == QLatin1String("last");
    // "last" parses to 0 here. The real index is filled in after the layout, when the number of
    // sheets is known.
    int sheet = args.value(4, "1").toInt();
    const double curlAt = args.value(5, "0").toDouble();
    const QString out = args.value(6, "surface.png");

    // The QML types and the import path have to be in place before a component that imports them
    // is compiled.
    registerL10nQml();
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    // In this mode the fifth argument is a scroll offset, not a curl progress.
    if (args.value(4) == QLatin1String("continuous"))
        return showContinuous(app, engine, w, h, dark, args.value(5, "0").toDouble(), out,
                              args.value(7) == QLatin1String("screenreader"));
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQuick
        import Velmora.Reader.Surfaces
        Window {
            property alias reader: reader
            property alias model: model
            visible: true
            PaginatedReaderModel { id: model; chapterTitle: "The Ferryman of Veyl"; chapterIdx: 2; chapterCount: 9 }
            PaginatedReader { id: reader; anchors.fill: parent; model: model }
        })", QUrl(QStringLiteral("qrc:/view/Main.qml")));
    QObject *root = component.create();
    if (!root) {
        qWarning("%s", qPrintable(component.errorString()));
        return 1;
    }
    auto *window = qobject_cast<QQuickWindow *>(root);
    window->resize(w, h);
    auto *reader = root->property("reader").value<QQuickItem *>();
    auto *model = root->property("model").value<PaginatedReaderModel *>();
    QVariantMap prefs = viewPrefs(dark);
    prefs.insert("paragraphIndent", true);
    model->setProperty("prefs", prefs);
    model->setContent(sampleChapter());
    model->setNextTitle(QStringLiteral("The Lower Bridges"));
    model->setViewSize(QSizeF(w, h));
    // Pages can change before the layout is complete, so such signals are passed over. Once it is
    // complete, nested timers select the sheet, start the curl and take the picture, about a
    // second in all.
    QObject::connect(model, &PaginatedReaderModel::pagesChanged, [&] {
        if (!model->laidOut())
            return;
        QTimer::singleShot(300, [&] {
            // Sheets count from zero, so with 12 sheets the last one is 11.
            if (lastSheet)
                sheet = model->sheetCount() - 1;
            model->setCurrentSheet(sheet);
            QTimer::singleShot(300, [&] {
                // With progress 0 no curl begins and the sheet is shown flat.
                if (curlAt > 0) {
                    auto *curl = reader->property("curl").value<PageCurl *>();
                    const bool two = model->columns() > 1;
                    // With two columns a leaf is half the window and starts at its middle, which
                    // is the offset passed to begin.
                    const double lw = two ? w / 2.0 : w;
                    curl->begin(true, sheet, lw, h, two ? w / 2.0 : 0, h * 0.85);
                    // The drag point runs from lw at progress 0 to -lw at progress 1. With a leaf
                    // 420 wide, 0.25 gives 210 and 0.5 gives 0.
                    curl->dragTo(lw - 2 * lw * curlAt, h * 0.7);
                }
                QTimer::singleShot(400, [&] {
                    window->grabWindow().save(out);
                    app.quit();
                });
            });
        });
    });
    // If the pages are never laid out nothing else ends the event loop, so this turns a hang into
    // exit code 2.
    QTimer::singleShot(15000, &app, [&] { app.exit(2); });
    return app.exec();
}
